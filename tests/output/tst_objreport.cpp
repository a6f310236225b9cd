// The object-list report: records grouped into one sheet per kind and schema of a
// template, its body block repeated as the records need, read back with openpyxl; the
// template chosen for an output file; the connection window's report menu.
#include "output/objreport.h"
#include "output/output.h"
#include "sheetendcases.h"

#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/settingsfixture.h"
#include "relations/ddlexecfixture.h"
#include "platform/xlsxwriter.h"
#include "support/xlsxread.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A template: labels in row 1, a styled two-record body block from row 3 with a merge.
void makeTemplate(const QString &fileName)
{
    // With -c the file name passed after the script arrives as sys.argv[1]. Rows 3 and 4 are the
    // block to be repeated: column A bold, columns C and D merged in each. The footer in row 8 and
    // the width of column B are there to show that what lies outside the block survives.
    const char *script = R"PY(
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'form'
ws['A1'] = '種別'
ws['C1'] = 'スキーマ'
for r in (3, 4):
    ws.cell(row=r, column=1).font = Font(bold=True)
    ws.merge_cells(start_row=r, start_column=3, end_row=r, end_column=4)
ws['A8'] = 'footer'
ws.column_dimensions['B'].width = 30
wb.save(sys.argv[1])
)PY";
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(script), fileName});
    // ASSERT_ macros return without a value, so this helper has to stay void; a failure leaves
    // only the helper, not the test that called it.
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// Each cell is an array whose element 1 is the value as text, numbers included. A missing address
// yields an empty string rather than an error, so a cell's absence has to be tested with
// contains() instead.
QString cell(const QJsonObject &cells, const QString &address)
{
    return cells[address].toArray().at(1).toString();
}

class ObjectListReport : public SettingsTest {
protected:
    // Each entry is an item, a row and a column, counted from 1. Header rows are those of the
    // sheet, so {riSchema, 1, 4} is D1; body rows count within a record, so {riObjectName, 1, 2}
    // lands in B3 for the first record when BodyTop is 3.
    TReportDefinition definition() const
    {
        TReportDefinition def;
        def.BodyTop = 3;
        def.BodyCount = 2;
        def.Header = {{riObjectType, 1, 2}, {riSchema, 1, 4}};
        def.Body1 = {{riSeq, 1, 1}, {riObjectName, 1, 2}, {riComment, 1, 3}};
        return def;
    }
    // Deliberately out of order, with the FUNCTION between the TABLE records, so that both the
    // grouping into sheets and the order of names within a sheet show in the result.
    QList<TObjectReportRecord> records() const
    {
        return {{u"TABLE"_s, u"a"_s, u"t3"_s, u"o"_s, u"三"_s},
                {u"FUNCTION"_s, u"b"_s, u"f"_s, u"o"_s, {}},
                {u"TABLE"_s, u"a"_s, u"T1"_s, u"o"_s, u"一"_s},
                {u"TABLE"_s, u"a"_s, u"t2"_s, u"o"_s, u"二"_s}};
    }
};

TEST_F(ObjectListReport, OneSheetPerKindAndSchemaWithTheBodyBlockRepeated)
{
    const QString form = tmp.filePath(u"form.xlsx"_s);
    makeTemplate(form);
    const QByteArray before = LoadBinaryFile(form);
    const QString out = tmp.filePath(u"out/list.xlsx"_s);
    WriteObjectListReport(definition(), form, records(), out);
    // The template is only read: its bytes are the same after the report is written.
    EXPECT_EQ(LoadBinaryFile(form), before);

    const QJsonArray sheets = testsupport::ReadXlsx(out);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].toObject()[u"name"_s].toString(), u"FUNCTION.b"_s);
    EXPECT_EQ(sheets[1].toObject()[u"name"_s].toString(), u"TABLE.a"_s);
    EXPECT_TRUE(sheets[0].toObject()[u"active"_s].toBool());

    const QJsonObject fn = testsupport::XlsxCells(sheets, u"FUNCTION.b"_s);
    EXPECT_EQ(cell(fn, u"A1"_s), u"種別"_s);
    EXPECT_EQ(cell(fn, u"B1"_s), u"FUNCTION"_s);
    EXPECT_EQ(cell(fn, u"D1"_s), u"b"_s);
    // Numbering starts again on each sheet: this is the second record handed in, yet it gets 1.
    EXPECT_EQ(cell(fn, u"A3"_s), u"1"_s);
    EXPECT_EQ(cell(fn, u"B3"_s), u"f"_s);
    // One record fills only the first of the block's two rows; the spare row 4 gets no value.
    EXPECT_FALSE(fn.contains(u"B4"_s));
    EXPECT_EQ(cell(fn, u"A8"_s), u"footer"_s);

    // Three records need a second block: rows 5 and 6 copy rows 3 and 4 with their
    // styles and merges, over what stood there.
    const QJsonObject t = testsupport::XlsxCells(sheets, u"TABLE.a"_s);
    EXPECT_EQ(cell(t, u"B1"_s), u"TABLE"_s);
    EXPECT_EQ(cell(t, u"D1"_s), u"a"_s);
    const QStringList names = {cell(t, u"B3"_s), cell(t, u"B4"_s), cell(t, u"B5"_s)};
    EXPECT_EQ(names, (QStringList{u"T1"_s, u"t2"_s, u"t3"_s}));
    EXPECT_EQ(cell(t, u"A5"_s), u"3"_s);
    // The sequence number is stored as a number, not as text, and the cell carries the bold font
    // copied from row 3.
    EXPECT_EQ(t[u"A5"_s].toArray().at(0).toString(), u"n"_s);
    EXPECT_TRUE(t[u"A5"_s].toArray().at(3).toBool());
    EXPECT_EQ(cell(t, u"C5"_s), u"三"_s);
    // The template's two merges plus two from the copied block make four; the sheet with a single
    // record keeps just the two.
    EXPECT_EQ(sheets[1].toObject()[u"merges"_s].toArray().size(), 4);
    EXPECT_EQ(sheets[0].toObject()[u"merges"_s].toArray().size(), 2);
    EXPECT_EQ(sheets[1].toObject()[u"widths"_s].toObject()[u"B"_s].toDouble(), 30);
}

// The largest row in Body1 is 2, so each record takes two rows: from BodyTop 2 the names fall in
// A2, A4 and A6, and the first record's maker in B3.
TEST_F(ObjectListReport, TwoRowRecordsWithoutATemplate)
{
    TReportDefinition def;
    def.BodyTop = 2;
    def.Body1 = {{riObjectName, 1, 1}, {riMaker, 2, 2}};
    const QString out = tmp.filePath(u"new.xlsx"_s);
    WriteObjectListReport(def, QString(), records(), out);
    const QJsonArray sheets = testsupport::ReadXlsx(out);
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject t = testsupport::XlsxCells(sheets, u"TABLE.a"_s);
    EXPECT_EQ(cell(t, u"A2"_s), u"T1"_s);
    EXPECT_EQ(cell(t, u"B3"_s), u"o"_s);
    EXPECT_EQ(cell(t, u"A4"_s), u"t2"_s);
    EXPECT_EQ(cell(t, u"A6"_s), u"t3"_s);
    // The old format is refused whatever the case of its extension, and no file is left behind.
    EXPECT_THROW(WriteObjectListReport(def, QString(), records(), tmp.filePath(u"old.XLS"_s)), EXlsxError);
    EXPECT_FALSE(QFile::exists(tmp.filePath(u"old.XLS"_s)));
}

TEST_F(ObjectListReport, PositionsAtTheSheetsEndStopWithTheSheetError)
{
    const QString form = tmp.filePath(u"form.xlsx"_s);
    makeTemplate(form);
    for (const SheetEndCase &c : kSheetEndCases) {
        const TReportDefinition def = c.definition(riObject, riObjectName);
        // Both ways of starting a sheet, blank and from a template, must stop alike. The output
        // name can be reused because each failed run leaves no file.
        for (const QString &templ : {QString(), form}) {
            const QString out = tmp.filePath(u"far.xlsx"_s);
            EXPECT_THROW(WriteObjectListReport(def, templ, records(), out), EXlsxError) << c.what;
            EXPECT_FALSE(QFile::exists(out)) << c.what;
        }
    }
}

TEST_F(ObjectListReport, TheTemplateOfAnOutputFile)
{
    const QString folder = DataDir + ktdir::XlsDef;
    QDir().mkpath(folder);
    // The content is no workbook: the lookup goes by file name alone.
    SaveBinaryFile(folder + u"form.xlsx"_s, "x");
    EXPECT_EQ(ReportTemplateFile(u"form.xlsx"_s, u"/o/a.xlsx"_s), folder + u"form.xlsx"_s);
    // A definition naming an .xls template finds the .xlsx of the same base name when the output
    // is .xlsx.
    EXPECT_EQ(ReportTemplateFile(u"form.xls"_s, u"/o/a.xlsx"_s), folder + u"form.xlsx"_s);
    EXPECT_EQ(ReportTemplateFile(u"none.xlsx"_s, u"/o/a.xlsx"_s), QString());
    EXPECT_EQ(ReportTemplateFile(QString(), u"/o/a.xlsx"_s), QString());
    const QString own = tmp.filePath(u"mine.xlsx"_s);
    SaveBinaryFile(own, "x");
    // A template given by its full path is taken from there, outside the templates folder.
    EXPECT_EQ(ReportTemplateFile(own, u"/o/a.xlsx"_s), own);
}

// The connection window's report menu follows the frame's and hands its clicks on.
class ReportMenu : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // Exactly one table, because the test expects a single row in the object list.
        db->exec(u"CREATE SCHEMA rep; CREATE TABLE rep.r1 (a int)"_s);
    }
    static void TearDownTestSuite()
    {
        db->exec(u"DROP SCHEMA rep CASCADE"_s);
        DDLExecTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterOutputWindows();
    }
};

TEST_F(ReportMenu, CopiesTheFramesDefinitionsAndRunsTheChosenOne)
{
    TReportDefinition def;
    def.Type = riTable;
    def.OutputType = 1;
    SaveReportDefinition(ReportDefinitionFile(u"表"_s), def);
    // OutputType stays 1 from the definition above, yet this one's menu tag is 0 while the table
    // definition's is 2.
    def.Type = riObject;
    SaveReportDefinition(ReportDefinitionFile(u"一覧"_s), def);
    // The definitions must be saved before this call, which fills the menu; its order is not the
    // order of saving.
    frame->SetReportList();
    QStringList captions;
    for (QAction *a : conn->mnuReport->actions())
        captions << a->text() + u':' + a->property("Tag").toString();
    EXPECT_EQ(captions, (QStringList{u"一覧:0"_s, u"表:2"_s}));

    QStringList runs;
    const TObjectReportRunner previous = SetObjectReportRunner([&](TktDBForm *form, const QString &name, int code) {
        EXPECT_EQ(form, conn);
        runs << name + u':' + QString::number(code);
    });
    conn->mnuReport->actions().at(1)->trigger();
    EXPECT_TRUE(runs.isEmpty());   // nothing selected
    ASSERT_TRUE(showObjects(conn, {u"rep"_s, u"TABLE"_s}));
    ASSERT_EQ(conn->lstObject->topLevelItemCount(), 1);
    conn->lstObject->topLevelItem(0)->setSelected(true);
    // With one object selected, the same action now reaches the runner once, with the definition's
    // name and the tag of its menu item.
    conn->mnuReport->actions().at(1)->trigger();
    EXPECT_EQ(runs, QStringList{u"表:2"_s});
    SetObjectReportRunner(previous);
}

} // namespace
