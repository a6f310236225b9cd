// Definition documents of tables, views and materialized views: the hidden editors' values
// placed by a report definition into a template (body block repeated, columns and then
// constraints and indexes), read back with openpyxl; the report menu's per-object and
// per-sheet outputs.
#include "output/defdoc.h"
#include "output/objreport.h"
#include "output/output.h"
#include "platform/xlsxtemplate.h"
#include "platform/xlsxwriter.h"
#include "sheetendcases.h"

#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "relations/ddlexecfixture.h"
#include "relations/fobjeditor.h"
#include "relations/relations.h"
#include "schemaobj/schemaobj.h"
#include "support/activeframe.h"
#include "support/xlsxread.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QFileDialog>
#include <QMenu>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A template: a label in A1, a three-row body block from row 4 in bold, a footer at row 30.
void makeTemplate(const QString &fileName)
{
    const char *script = R"PY(
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'form'
ws['A1'] = 'スキーマ'
for r in (4, 5, 6):
    ws.cell(row=r, column=1).font = Font(bold=True)
ws['A30'] = 'footer'
wb.save(sys.argv[1])
)PY";
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(script), fileName});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

QString cell(const QJsonObject &cells, const QString &address)
{
    return cells[address].toArray().at(1).toString();
}

// Answers the next file or folder dialog with Path, once it shows: typed into its name box
// as a user does. A shown dialog's box has the focus, and selectFile leaves a focused box
// as it is: the dialog would end with the name it offered.
void answerDialog(const char *Name, const QString &Path, QString *Offered = nullptr)
{
    testsupport::whenModalShows<QFileDialog>([=](QFileDialog *dialog) {
        EXPECT_EQ(dialog->objectName(), QString::fromLatin1(Name));
        if (Offered)
            *Offered = dialog->selectedFiles().value(0);
        auto *box = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        ASSERT_NE(box, nullptr);
        box->setFocus();
        box->setText(Path);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
}

TEST(DefinitionSheetEnd, PositionsAtTheSheetsEndStopWithTheSheetError)
{
    QTemporaryDir dir;
    const QString form = dir.filePath(u"form.xlsx"_s);
    makeTemplate(form);
    TDefinitionDocument document;
    for (int i = 0; i < 3; ++i)
        document.Body.append({{riColumnName, u"c%1"_s.arg(i)}});
    for (const SheetEndCase &c : kSheetEndCases) {
        const TReportDefinition def = c.definition(riTable, riColumnName);
        for (const bool copyable : {false, true}) {
            TXlsxTemplate book(form);
            TXlsxTemplateSheet &sheet = book.ActiveSheet();
            EXPECT_THROW(FillReportSheet(sheet, copyable ? &sheet : nullptr, def, document), EXlsxError)
                << c.what << (copyable ? " (template)" : "");
        }
    }
}

class DefinitionDocument : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        db->exec(u"CREATE SCHEMA doc;"
                 "CREATE TABLE doc.parent (id int PRIMARY KEY);"
                 "CREATE TABLE doc.t (id int, code varchar(20) NOT NULL DEFAULT 'x', amount numeric(10,2),"
                 " note text, parent_id int REFERENCES doc.parent, PRIMARY KEY (code, id));"
                 "CREATE INDEX t_amount ON doc.t (amount);"
                 "COMMENT ON TABLE doc.t IS '明細';"
                 "COMMENT ON COLUMN doc.t.note IS '=1+1';"
                 "CREATE VIEW doc.v AS SELECT id, code FROM doc.t;"
                 "COMMENT ON VIEW doc.v IS '一覧';"
                 "CREATE MATERIALIZED VIEW doc.mv AS SELECT amount FROM doc.t;"_s);
    }
    static void TearDownTestSuite()
    {
        db->exec(u"DROP SCHEMA doc CASCADE"_s);
        DDLExecTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterOutputWindows();
        RegisterRelationEditors();
        RegisterSchemaObjectEditors();
    }
    static TReportDefinition tableDefinition()
    {
        TReportDefinition def;
        def.Type = riTable;
        def.BodyTop = 4;
        def.BodyCount = 3;
        def.Header = {{riSchema, 1, 2}, {riTableName, 1, 4}, {riComment, 2, 2}, {riCross, 2, 4}, {riCoverCross, 2, 5}};
        def.Body1 = {{riSeq, 1, 1},    {riColumnName, 1, 2}, {riDType, 1, 3},   {riLength, 1, 4}, {riScale, 1, 5},
                     {riNotNull, 1, 6}, {riDefault, 1, 7},    {riPK, 1, 8},      {riComment, 1, 9}};
        def.Body2 = {{riSeq, 1, 1}, {riConstName, 1, 2}, {riConstValue, 1, 3}};
        return def;
    }
    // The report 表 of the report menu: tableDefinition over a template of its own.
    void saveTableReport()
    {
        const QString folder = DataDir + ktdir::XlsDef;
        QDir().mkpath(folder);
        makeTemplate(folder + u"form.xlsx"_s);
        TReportDefinition def = tableDefinition();
        def.XlsFile = u"form.xlsx"_s;
        SaveReportDefinition(ReportDefinitionFile(u"表"_s), def);
    }
};

TEST_F(DefinitionDocument, TableColumnsThenConstraintsThenIndexesInRepeatedBlocks)
{
    const QString form = tmp.filePath(u"form.xlsx"_s);
    makeTemplate(form);
    const QString out = tmp.filePath(u"out/t.xlsx"_s);
    WriteReportFile(tableDefinition(), form, ObjectDefinitionDocument(conn, otTable, u"doc"_s, u"t"_s), out);

    const QJsonArray sheets = testsupport::ReadXlsx(out);
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject c = testsupport::XlsxCells(sheets);
    EXPECT_EQ(cell(c, u"A1"_s), u"スキーマ"_s);
    EXPECT_EQ(cell(c, u"B1"_s), u"doc"_s);
    EXPECT_EQ(cell(c, u"D1"_s), u"t"_s);
    EXPECT_EQ(cell(c, u"B2"_s), u"明細"_s);
    // What refers to the table: its index and the materialized view, one a line.
    EXPECT_TRUE(cell(c, u"E2"_s).split(u'\n').contains(u"doc.mv"_s)) << cell(c, u"E2"_s).toStdString();

    // Columns in grid order from row 4: number, name, type, size split at ",", NOT NULL,
    // default, position in the primary key, comment.
    const QStringList columns = {cell(c, u"B4"_s), cell(c, u"B5"_s), cell(c, u"B6"_s), cell(c, u"B7"_s),
                                 cell(c, u"B8"_s)};
    EXPECT_EQ(columns, (QStringList{u"id"_s, u"code"_s, u"amount"_s, u"note"_s, u"parent_id"_s}));
    EXPECT_EQ(cell(c, u"A8"_s), u"5"_s);
    EXPECT_EQ(c[u"A8"_s].toArray().at(0).toString(), u"n"_s);
    EXPECT_EQ(cell(c, u"D5"_s), u"20"_s);
    EXPECT_FALSE(c.contains(u"E5"_s));
    EXPECT_EQ(cell(c, u"D6"_s), u"10"_s);
    EXPECT_EQ(cell(c, u"E6"_s), u"2"_s);
    EXPECT_EQ(cell(c, u"F5"_s), u"Y"_s);
    EXPECT_FALSE(c.contains(u"F6"_s));
    EXPECT_TRUE(cell(c, u"G5"_s).contains(u"'x'"_s));
    EXPECT_EQ(cell(c, u"H4"_s), u"2"_s);
    EXPECT_EQ(cell(c, u"H5"_s), u"1"_s);
    EXPECT_FALSE(c.contains(u"H6"_s));
    // A comment that looks like a formula stays text.
    EXPECT_EQ(c[u"I7"_s].toArray().at(0).toString(), u"s"_s);
    EXPECT_EQ(cell(c, u"I7"_s), u"=1+1"_s);

    // An empty record, the constraints (primary key first), an empty record, the index;
    // the numbers run on across both.
    EXPECT_FALSE(c.contains(u"B9"_s));
    EXPECT_EQ(cell(c, u"B10"_s), u"t_pkey"_s);
    EXPECT_EQ(cell(c, u"A10"_s), u"1"_s);
    EXPECT_TRUE(cell(c, u"C10"_s).contains(u"code"_s));
    EXPECT_EQ(cell(c, u"A11"_s), u"2"_s);
    EXPECT_FALSE(c.contains(u"B12"_s));
    EXPECT_EQ(cell(c, u"B13"_s), u"t_amount"_s);
    EXPECT_EQ(cell(c, u"A13"_s), u"3"_s);
    EXPECT_TRUE(cell(c, u"C13"_s).contains(u"amount"_s));
    // Ten records need four blocks of three: rows 4 to 15 carry the block's style.
    EXPECT_TRUE(c[u"A13"_s].toArray().at(3).toBool());
    EXPECT_EQ(cell(c, u"A30"_s), u"footer"_s);
}

TEST_F(DefinitionDocument, ViewsGiveTheirDDLAndColumnsButNoSecondBody)
{
    TReportDefinition def;
    def.Type = riView;
    def.BodyTop = 3;
    def.Header = {{riViewName, 1, 1}, {riComment, 1, 2}, {riDDL, 1, 3}, {riCross, 2, 1}};
    def.Body1 = {{riSeq, 1, 1}, {riColumnName, 1, 2}, {riDType, 1, 3}};
    def.Body2 = {{riConstName, 1, 4}};
    const QString out = tmp.filePath(u"views.xlsx"_s);
    WriteReportSheets(def, QString(),
                      {ObjectDefinitionDocument(conn, otView, u"doc"_s, u"v"_s),
                       ObjectDefinitionDocument(conn, otMView, u"doc"_s, u"mv"_s)},
                      {u"doc.v"_s, u"doc.mv"_s}, out);
    const QJsonArray sheets = testsupport::ReadXlsx(out);
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject v = testsupport::XlsxCells(sheets, u"doc.v"_s);
    EXPECT_EQ(cell(v, u"A1"_s), u"v"_s);
    EXPECT_EQ(cell(v, u"B1"_s), u"一覧"_s);
    EXPECT_TRUE(cell(v, u"C1"_s).contains(u"CREATE OR REPLACE VIEW"_s)) << cell(v, u"C1"_s).toStdString();
    EXPECT_TRUE(cell(v, u"C1"_s).contains(u"COMMENT ON"_s));
    EXPECT_TRUE(cell(v, u"A2"_s).split(u'\n').contains(u"doc.t"_s)) << cell(v, u"A2"_s).toStdString();
    EXPECT_EQ(cell(v, u"B3"_s), u"id"_s);
    EXPECT_EQ(cell(v, u"B4"_s), u"code"_s);
    EXPECT_EQ(cell(v, u"A4"_s), u"2"_s);
    for (auto it = v.begin(); it != v.end(); ++it)
        EXPECT_FALSE(it.key().startsWith(u'D')) << it.key().toStdString();
    const QJsonObject mv = testsupport::XlsxCells(sheets, u"doc.mv"_s);
    EXPECT_TRUE(cell(mv, u"C1"_s).contains(u"MATERIALIZED VIEW"_s)) << cell(mv, u"C1"_s).toStdString();
    EXPECT_EQ(cell(mv, u"B3"_s), u"amount"_s);
}

TEST_F(DefinitionDocument, ReportMenuWritesAWorkbookPerObjectOrASheetPerObject)
{
    saveTableReport();
    ASSERT_TRUE(showObjects(conn, {u"doc"_s, u"TABLE"_s}));
    ASSERT_EQ(conn->lstObject->topLevelItemCount(), 2);
    // A rebuild of the list the tree asked for would drop the selection: it ends first.
    ASSERT_TRUE(QTest::qWaitFor([this] { return conn->ObjectListSettled(); }));
    const auto selectAll = [&] {
        QCoreApplication::processEvents();
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            conn->lstObject->topLevelItem(i)->setSelected(true);
        ASSERT_EQ(conn->SelectedObjectCount(), 2);
    };

    // One workbook per table in the chosen folder; a second run takes the next free names.
    const QString dir = tmp.filePath(u"each"_s);
    QDir().mkpath(dir);
    for (const QString &suffix : {u""_s, u"01"_s}) {
        selectAll();
        answerDialog("dlgFolder", dir);
        const qsizetype shown = sink.requests().size();
        RunObjectReport(*conn, u"表"_s, 1);
        ASSERT_EQ(sink.requests().size(), shown + 1);
        EXPECT_EQ(sink.last().Text, u"表 の出力が完了しました。"_s);
        EXPECT_TRUE(conn->lstObject->selectedItems().isEmpty());
        for (const QString &name : {u"t"_s, u"parent"_s})
            EXPECT_TRUE(QFile::exists(dir + u'/' + name + suffix + u".xlsx"_s))
                << QDir(dir).entryList(QDir::Files).join(u' ').toStdString();
    }
    EXPECT_EQ(Option.ExcelDir, dir + u'/');
    EXPECT_EQ(cell(testsupport::XlsxCells(testsupport::ReadXlsx(dir + u"/parent.xlsx"_s)), u"B4"_s), u"id"_s);

    // One sheet per table in one workbook, the template's sheet not among them.
    selectAll();
    const QString book = tmp.filePath(u"book.xlsx"_s);
    QString offered;
    answerDialog("dlgSave", book, &offered);
    RunObjectReport(*conn, u"表"_s, 2);
    EXPECT_EQ(offered, dir + u"/表.xlsx"_s);
    const QJsonArray sheets = testsupport::ReadXlsx(book);
    QStringList names;
    for (const auto &s : sheets)
        names << s.toObject()[u"name"_s].toString();
    names.sort();
    EXPECT_EQ(names, (QStringList{u"doc.parent"_s, u"doc.t"_s}));
    EXPECT_EQ(cell(testsupport::XlsxCells(sheets, u"doc.t"_s), u"B8"_s), u"parent_id"_s);
    EXPECT_EQ(cell(testsupport::XlsxCells(sheets, u"doc.parent"_s), u"A1"_s), u"スキーマ"_s);
}

// A table dropped and made anew after it was chosen gets no document: the other's is
// written, and the end names the one left out, which stays selected.
TEST_F(DefinitionDocument, ReportOfATableMadeAnewSinceItWasChosenNamesIt)
{
    saveTableReport();
    ASSERT_TRUE(db->exec(u"CREATE TABLE doc.rep_a (x int); CREATE TABLE doc.rep_b (x int)"_s));
    const auto drop = qScopeGuard([this] { db->exec(u"DROP TABLE IF EXISTS doc.rep_a, doc.rep_b"_s); });
    ASSERT_TRUE(showObjects(conn, {u"doc"_s, u"TABLE"_s}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return conn->ObjectListSettled(); }));
    conn->lstObject->clearSelection();
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
        if (conn->lstObject->topLevelItem(i)->text(0).startsWith(u"rep_"_s))
            conn->lstObject->topLevelItem(i)->setSelected(true);
    ASSERT_EQ(conn->SelectedObjectCount(), 2);
    ASSERT_TRUE(db->exec(u"DROP TABLE doc.rep_a; CREATE TABLE doc.rep_a (y int)"_s));
    const QString dir = tmp.filePath(u"anew"_s);
    QDir().mkpath(dir);
    answerDialog("dlgFolder", dir);
    RunObjectReport(*conn, u"表"_s, 1);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{u"rep_b.xlsx"_s});
    EXPECT_EQ(sink.last().Text, u"1 個のオブジェクトの定義書を出力しました。1 個のオブジェクトは選択した後に削除されたか"
                                u"作り直されていたため、処理しませんでした。\r\n\r\n選択した後に削除されたか作り直されて"
                                u"いたオブジェクト: \"doc\".\"rep_a\""_s);
    ASSERT_EQ(conn->lstObject->selectedItems().size(), 1);
    EXPECT_EQ(conn->lstObject->selectedItems().first()->text(0), u"rep_a"_s);
}

// The table and view editors offer in their object menu and output drop-down the
// definitions of their kind; an item writes the open object's document.
TEST_F(DefinitionDocument, EditorsOfferTheirKindsDefinitionsAndWriteTheOpenObject)
{
    TReportDefinition tableDef = tableDefinition();
    SaveReportDefinition(ReportDefinitionFile(u"テーブル定義"_s), tableDef);
    TReportDefinition viewDef;
    viewDef.Type = riView;
    viewDef.Header = {{riViewName, 1, 1}, {riDDL, 1, 2}};
    viewDef.Body1 = {{riColumnName, 1, 1}};
    viewDef.BodyTop = 3;
    SaveReportDefinition(ReportDefinitionFile(u"ビュー定義"_s), viewDef);
    TReportDefinition listDef;
    listDef.Type = riObject;
    SaveReportDefinition(ReportDefinitionFile(u"一覧"_s), listDef);
    QFile damaged(ReportDefinitionFile(u"壊れた"_s));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<KTDOC");
    damaged.close();

    const auto reportItems = [](QMenu *Menu) {
        emit Menu->aboutToShow();
        QList<QAction *> items;
        for (QAction *a : Menu->actions())
            if (a->objectName() == u"mnuReport"_s)
                items << a;
        return items;
    };
    const auto captions = [](const QList<QAction *> &Items) {
        QStringList names;
        for (const QAction *a : Items)
            names << a->text() + (a->isEnabled() ? u""_s : u" (off)"_s);
        return names;
    };

    struct Case {
        int Type;
        const char *Name;
        const char *Offered;
        const char *Address, *Cell;   // a header cell of the written document
    } cases[] = {
        {otTable, "t", "テーブル定義", "B1", "doc"},
        {otView, "v", "ビュー定義", "A1", "v"},
        {otMView, "mv", "ビュー定義", "A1", "mv"},
    };
    Option.ExcelDir = tmp.path() + u'/';
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto *editor = qobject_cast<TfrmObjectEditor *>(
            conn->OpenObject(c.Type, u"doc"_s, QString::fromUtf8(c.Name), omDefine, false, 0, -1, QString()));
        ASSERT_NE(editor, nullptr);
        auto *objectMenu = editor->findChild<QMenu *>(c.Type == otTable ? u"mnuTable"_s : u"mnuTool"_s);
        auto *outputMenu = editor->findChild<QMenu *>(u"popOutput"_s);
        ASSERT_TRUE(objectMenu && outputMenu);
        const QList<QAction *> items = reportItems(objectMenu);
        EXPECT_EQ(captions(items), QStringList{QString::fromUtf8(c.Offered)});
        // Opening the menu again builds the items anew instead of adding to them.
        EXPECT_EQ(captions(reportItems(outputMenu)), QStringList{QString::fromUtf8(c.Offered)});
        EXPECT_EQ(captions(reportItems(outputMenu)), QStringList{QString::fromUtf8(c.Offered)});

        // Twice: the second file gets the counter before the extension.
        for (const QString &suffix : {u""_s, u"01"_s}) {
            QString offered;
            answerDialog("dlgSave", tmp.filePath(QString::fromUtf8(c.Name) + suffix + u".xlsx"_s), &offered);
            reportItems(objectMenu).value(0)->trigger();
            EXPECT_EQ(offered, tmp.filePath(QString::fromUtf8(c.Name) + suffix + u".xlsx"_s));
            EXPECT_EQ(sink.last().Text, u"ファイルが出力されました。"_s);
        }
        const QJsonObject cells = testsupport::XlsxCells(testsupport::ReadXlsx(tmp.filePath(QString::fromUtf8(c.Name) + u".xlsx"_s)));
        EXPECT_EQ(cell(cells, QString::fromLatin1(c.Address)), QString::fromUtf8(c.Cell));
        if (c.Type == otTable)
            EXPECT_EQ(cell(cells, u"B4"_s), u"id"_s);
        else
            EXPECT_EQ(cell(cells, u"A3"_s), c.Type == otView ? u"id"_s : u"amount"_s);
        editor->Release();
    }

    // A new table offers the item in the drop-down only.
    auto *fresh = qobject_cast<TfrmObjectEditor *>(
        conn->OpenObject(otTable, u"doc"_s, QString(), omDefine, false, 0, -1, QString()));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(captions(reportItems(fresh->findChild<QMenu *>(u"mnuTable"_s))), QStringList{u"テーブル定義 (off)"_s});
    EXPECT_EQ(captions(reportItems(fresh->findChild<QMenu *>(u"popOutput"_s))), QStringList{u"テーブル定義"_s});
    fresh->Release();
}

} // namespace
