// The report definition editor on a private data folder: tabs per file, the proposed
// names, the checks before a save, saving, renaming and replacing, and the questions
// about unsaved changes.
#include "output/defdoc.h"
#include "output/fxlssetup.h"

#include "controls/ktgrid.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/settingsfixture.h"
#include "support/activeframe.h"
#include "support/messagesink.h"
#include "support/xlsxread.h"

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QTabBar>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// The tests compare three things: the editor's widgets, the .def files in folder(), and the
// message that sink caught last. Handlers such as actAddExecute and cmbDataTypeSelect are called
// directly, so a window is activated just for the test that types and clicks.
class XLSSetup : public SettingsTest {
protected:
    // Holds the answer a question will get, so answerWith has to come before the call that asks.
    testsupport::MessageRecorder sink;

    QString folder() const { return DataDir + ktdir::XlsDef; }
    // Sorted by name, so tests can compare the whole list. A folder that does not exist yet gives
    // an empty list, which the tests of refused saves rely on.
    QStringList defFiles() const
    {
        return QDir(folder()).entryList({QStringLiteral("*.def")}, QDir::Files, QDir::Name);
    }
    // Writes a definition without going through the window, so it has to run before
    // ListDefinitions makes the tabs. A placement is item, row, column: {riColumnName, 1, 2} puts
    // the column name in row 1, column 2.
    static void define(const QString &name, int type, QList<TReportPlacement> body = {{riSeq, 1, 1}})
    {
        TReportDefinition def;
        def.Type = type;
        def.BodyTop = 3;
        def.Body1 = body;
        SaveReportDefinition(ReportDefinitionFile(name), def);
    }
    // QComboBox emits activated for a user's choice and not for an index set in code, so the
    // handler is called by hand. It proposes the name, raises FChanged and empties the grids.
    static void chooseType(TfrmXLSSetup &w, int index)
    {
        w.cmbDataType->setCurrentIndex(index);
        w.cmbDataTypeSelect();
    }
    static QStringList tabs(const TfrmXLSSetup &w)
    {
        QStringList list;
        for (int i = 0; i < w.tabReport->count(); ++i)
            list << w.tabReport->tabText(i);
        return list;
    }
};

TEST_F(XLSSetup, TheFirstDefinitionFromAnEmptyFolder)
{
    TfrmXLSSetup w;
    w.ListDefinitions();
    EXPECT_EQ(w.tabReport->count(), 0);
    EXPECT_TRUE(w.txtName->text().isEmpty());
    EXPECT_FALSE(w.actAdd->isEnabled());
    chooseType(w, 1);
    EXPECT_EQ(w.txtName->text(), QStringLiteral("テーブル定義"));
    EXPECT_TRUE(w.FChanged);
    EXPECT_TRUE(w.actOk->isEnabled());
    w.txtBodyTop->setText(QStringLiteral("4"));
    // SetEditText takes column, row and text. Grid row 0 is the heading; column 0 holds the
    // placement's row, column 1 its column and column 2 the item's label. One filled row therefore
    // makes a RowCount of 3: heading, item and empty row.
    w.txtBodyCount->setText(QStringLiteral("2"));
    w.grdBodyCol1->SetEditText(0, 1, QStringLiteral("1"));
    w.grdBodyCol1->SetEditText(1, 1, QStringLiteral("2"));
    w.grdBodyCol1->SetEditText(2, 1, QStringLiteral("カラム名"));
    EXPECT_EQ(w.grdBodyCol1->RowCount(), 3);   // one empty row stays at the end
    // A row with numbers but no item is neither checked nor written.
    w.grdHeaderCol->SetEditText(0, 1, QStringLiteral("0"));
    w.actOk->trigger();
    EXPECT_EQ(defFiles(), QStringList{QStringLiteral("テーブル定義.def")});
    EXPECT_EQ(tabs(w), QStringList{QStringLiteral("テーブル定義")});
    EXPECT_FALSE(w.FChanged);
    const TReportDefinition def = LoadReportDefinition(ReportDefinitionFile(QStringLiteral("テーブル定義")));
    EXPECT_EQ(def.Type, riTable);
    EXPECT_EQ(def.BodyTop, 4);
    EXPECT_EQ(def.BodyCount, 2);
    // The 0 typed into the header grid would be refused as a row number if its row had an item.
    // Without one the save passes and the header stays empty.
    EXPECT_TRUE(def.Header.isEmpty());
    ASSERT_EQ(def.Body1.size(), 1);
    EXPECT_EQ(def.Body1[0].Item, riColumnName);
    EXPECT_EQ(def.Body1[0].Col, 2);
}

// The user's way: items typed and picked in the grids with keys and clicks, 登録 clicked,
// and a report written with the saved definition holds them.
TEST_F(XLSSetup, ItemsTypedAndPickedInTheGridsReachTheReport)
{
    TfrmXLSSetup w;
    w.ListDefinitions();
    // The keys below are sent to the window and not to a named widget, so they depend on the
    // window being active and the focus being right.
    ASSERT_TRUE(testsupport::activateWindow(&w));
    chooseType(w, 1);
    const auto typeInto = [&w](QLineEdit *edit, const QString &text) {
        // Ctrl+A after the click selects what the field already holds, so the typed text replaces
        // it instead of being added to it.
        testsupport::click(edit);
        testsupport::keyTo(&w, Qt::Key_A, Qt::ControlModifier);
        testsupport::typeTextTo(&w, text);
    };
    typeInto(w.txtBodyTop, QStringLiteral("3"));
    typeInto(w.txtBodyCount, QStringLiteral("1"));
    // Row and column typed, Enter to the next cell, the item picked from the drop-down
    // list (Alt+Down, Down as often as Steps, Enter) and taken with Enter.
    const auto fillRow = [&w](TktStringGrid *grid, int row, const char *r, const char *c, int steps) {
        // The grid counts its heading as row 0 but the model does not, so grid row 1 is model row
        // 0.
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 0));
        testsupport::click(grid->viewport(), cell.center());
        ASSERT_EQ(grid->Row(), row);
        ASSERT_NE(grid->InplaceEditor(), nullptr) << "no cell editor opens";
        testsupport::typeTextTo(&w, QString::fromLatin1(r));
        testsupport::keyTo(&w, Qt::Key_Return);
        testsupport::typeTextTo(&w, QString::fromLatin1(c));
        testsupport::keyTo(&w, Qt::Key_Return);
        // The two Enters moved the editor from the row cell to the column cell and on to the item
        // cell, the one with the drop-down list.
        ASSERT_EQ(grid->Col(), 2);
        testsupport::keyTo(&w, Qt::Key_Down, Qt::AltModifier);
        auto *list = qobject_cast<QListWidget *>(QApplication::activePopupWidget());
        ASSERT_NE(list, nullptr) << "no pick list drops down";
        // The list opens with its first entry current: 0 steps take 連番, 2 steps take the third
        // entry.
        for (int i = 0; i < steps; ++i)
            testsupport::keyTo(&w, Qt::Key_Down);
        testsupport::keyTo(&w, Qt::Key_Return);
        testsupport::keyTo(&w, Qt::Key_Return);
    };
    fillRow(w.grdHeaderCol, 1, "1", "2", 2);   // スキーマ, コメント, テーブル名
    fillRow(w.grdBodyCol1, 1, "1", "1", 0);    // 連番
    fillRow(w.grdBodyCol1, 2, "1", "2", 2);    // 連番, コメント, カラム名
    EXPECT_EQ(w.grdBodyCol1->RowCount(), 4);   // the empty row at the end
    // Clicks the toolbar's own button for the action, so the way from the button to the save is
    // tested too. If the save is refused, the assertion below prints the message that says why.
    testsupport::click(w.tolCmd->widgetForAction(w.actOk));
    ASSERT_EQ(defFiles(), QStringList{QStringLiteral("テーブル定義.def")}) << sink.last().Text.toStdString();

    const TReportDefinition def = LoadReportDefinition(ReportDefinitionFile(QStringLiteral("テーブル定義")));
    TDefinitionDocument doc;
    doc.Header = {{riTableName, QStringLiteral("emp")}};
    // Body placements count from BodyTop, and each record moves down by BodyCount rows. With 3 and
    // 1, the first record fills A3 and B3 and the second A4 and B4. The header item at row 1,
    // column 2 is placed on the sheet itself, at B1.
    doc.Body = {{{riSeq, QStringLiteral("1")}, {riColumnName, QStringLiteral("id")}},
                {{riSeq, QStringLiteral("2")}, {riColumnName, QStringLiteral("名前")}}};
    const QString out = tmp.filePath(QStringLiteral("report.xlsx"));
    WriteReportFile(def, QString(), doc, out);
    const QJsonObject cells = testsupport::XlsxCells(testsupport::ReadXlsx(out));
    // The text is the second element of a cell's array. A cell that is not in the sheet gives an
    // empty string, so it shows up as a failed comparison and not as a crash.
    const auto value = [&cells](const char *address) {
        return cells[QLatin1String(address)].toArray().at(1).toString();
    };
    EXPECT_EQ(value("B1"), QStringLiteral("emp"));
    EXPECT_EQ(value("A3"), QStringLiteral("1"));
    EXPECT_EQ(value("B3"), QStringLiteral("id"));
    EXPECT_EQ(value("A4"), QStringLiteral("2"));
    EXPECT_EQ(value("B4"), QStringLiteral("名前"));
}

TEST_F(XLSSetup, ProposedNamesSkipTheTakenOnes)
{
    define(QStringLiteral("テーブル定義"), riTable);
    define(QStringLiteral("テーブル定義1"), riTable);
    TfrmXLSSetup w;
    w.ListDefinitions();
    // A new definition has no type yet, so there is nothing to propose a name from until one is
    // chosen.
    w.actAddExecute();
    EXPECT_TRUE(w.txtName->text().isEmpty());
    chooseType(w, 1);
    EXPECT_EQ(w.txtName->text(), QStringLiteral("テーブル定義2"));
    chooseType(w, 2);   // a name once proposed stays
    EXPECT_EQ(w.txtName->text(), QStringLiteral("テーブル定義2"));
}

TEST_F(XLSSetup, PickListsFollowTheTypeAndAChangedTypeEmptiesTheGrids)
{
    define(QStringLiteral("a"), riTable, {{riSeq, 1, 1}, {riColumnName, 1, 2}});
    TfrmXLSSetup w;
    w.ListDefinitions();
    EXPECT_EQ(w.grdBodyCol1->Cells(2, 2), QStringLiteral("カラム名"));
    // Heading, two items and the empty row make 4.
    EXPECT_EQ(w.grdBodyCol1->RowCount(), 4);
    QStringList items;
    // Calls the grid's callback directly, as if the list dropped down in the item column of row 1.
    w.grdBodyCol2->OnGetPickListitems(w.grdBodyCol2, 2, 1, items);
    EXPECT_EQ(items, (QStringList{QStringLiteral("連番"), QStringLiteral("制約・索引名"), QStringLiteral("制約・索引情報")}));
    EXPECT_TRUE(w.rdoOutputType->isEnabled());
    chooseType(w, 0);
    EXPECT_TRUE(w.FChanged);
    EXPECT_FALSE(w.rdoOutputType->isEnabled());
    // Just the heading and the empty row are left: items placed for a table need not exist for the
    // new type.
    for (TktStringGrid *g : {w.grdHeaderCol, w.grdBodyCol1, w.grdBodyCol2})
        EXPECT_EQ(g->RowCount(), 2);
    // The list still holds the three entries from the call above, so finding it empty shows that
    // the callback clears what it is given.
    w.grdBodyCol2->OnGetPickListitems(w.grdBodyCol2, 2, 1, items);
    EXPECT_TRUE(items.isEmpty());
    w.grdHeaderCol->OnGetPickListitems(w.grdHeaderCol, 2, 1, items);
    EXPECT_EQ(items, (QStringList{QStringLiteral("オブジェクトタイプ"), QStringLiteral("スキーマ")}));
}

TEST_F(XLSSetup, ChecksBeforeSaving)
{
    // Each case spoils one field and leaves the others valid, so the message names the check that
    // failed. Type -1 is a combo box with nothing chosen, a name of one blank counts as empty, and
    // rows and columns start at 1.
    const struct {
        const char *Name, *Top, *Count, *Row, *Col;
        int Type;
        const char *Message;
    } cases[] = {
        {"x", "1", "1", "1", "1", -1, "定義タイプを入力して下さい。"},
        {" ", "1", "1", "1", "1", 1, "Excel定義名を入力して下さい。"},
        {"x", "0", "1", "1", "1", 1, "行の指定が無効です。"},
        {"x", "1", "0", "1", "1", 1, "行の指定が無効です。"},
        {"x", "1", "1", "a", "1", 1, "行の指定が無効です。"},
        {"x", "1", "1", "1", "0", 1, "桁の指定が無効です。"},
    };
    for (const auto &c : cases) {
        TfrmXLSSetup w;
        w.ListDefinitions();
        w.cmbDataType->setCurrentIndex(c.Type);
        w.txtName->setText(QString::fromUtf8(c.Name));
        w.txtBodyTop->setText(QString::fromLatin1(c.Top));
        w.txtBodyCount->setText(QString::fromLatin1(c.Count));
        w.grdBodyCol1->SetEditText(0, 1, QString::fromLatin1(c.Row));
        w.grdBodyCol1->SetEditText(1, 1, QString::fromLatin1(c.Col));
        w.grdBodyCol1->SetEditText(2, 1, QStringLiteral("連番"));
        EXPECT_FALSE(w.SaveDefinition()) << c.Message;
        EXPECT_EQ(sink.last().Text, QString::fromUtf8(c.Message));
        // The folder is shared by all the cases, so a file left by an earlier refused save would
        // show here as well.
        EXPECT_TRUE(defFiles().isEmpty());
    }
}

TEST_F(XLSSetup, RenameLeavesOneFileAndAnotherDefinitionIsReplacedOnlyWhenAsked)
{
    define(QStringLiteral("a"), riTable);
    define(QStringLiteral("b"), riView);
    TfrmXLSSetup w;
    w.ListDefinitions();
    ASSERT_EQ(tabs(w), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    w.txtName->setText(QStringLiteral("c"));
    // The name was set in code and not typed, so the test raises the flag itself.
    w.FChanged = true;
    ASSERT_TRUE(w.SaveDefinition());
    // Saving a under the name c took a.def away, and b.def was not touched.
    EXPECT_EQ(defFiles(), (QStringList{QStringLiteral("b.def"), QStringLiteral("c.def")}));

    // Saving c under the name of b: the answer No keeps both.
    const QByteArray b = LoadBinaryFile(ReportDefinitionFile(QStringLiteral("b")));
    w.txtName->setText(QStringLiteral("b"));
    sink.answerWith(IDNO);
    EXPECT_FALSE(w.SaveDefinition());
    EXPECT_TRUE(sink.last().Text.startsWith(QStringLiteral("b はすでに存在します。")));
    // Comparing the bytes shows that b was not rewritten, which its presence in the folder would
    // not.
    EXPECT_EQ(LoadBinaryFile(ReportDefinitionFile(QStringLiteral("b"))), b);
    EXPECT_EQ(defFiles().size(), 2);
    sink.answerWith(IDYES);
    EXPECT_TRUE(w.SaveDefinition());
    EXPECT_EQ(defFiles(), QStringList{QStringLiteral("b.def")});
    // b.def was a view before, so riTable proves that it now holds the definition first saved as
    // a, while c.def is gone.
    EXPECT_EQ(LoadReportDefinition(ReportDefinitionFile(QStringLiteral("b"))).Type, riTable);
}

TEST_F(XLSSetup, UnsavedChangesAreAskedAboutBeforeTheTabChanges)
{
    define(QStringLiteral("a"), riTable);
    define(QStringLiteral("b"), riView);
    TfrmXLSSetup w;
    w.ListDefinitions();
    w.txtBodyTop->setText(QStringLiteral("9"));
    w.FChanged = true;
    sink.answerWith(IDCANCEL);
    w.tabReport->setCurrentIndex(1);
    // Cancel puts the tab back and keeps the typed 9.
    EXPECT_EQ(w.tabReport->currentIndex(), 0);
    EXPECT_EQ(w.txtBodyTop->text(), QStringLiteral("9"));
    EXPECT_EQ(sink.last().Text, QStringLiteral("情報が変更されています。保存しますか？"));

    sink.answerWith(IDYES);
    w.tabReport->setCurrentIndex(1);
    // Yes saves the 9 to a.def, but the first tab stays current, so the move has to be made again.
    EXPECT_EQ(w.tabReport->currentIndex(), 0);
    EXPECT_FALSE(w.FChanged);
    EXPECT_EQ(LoadReportDefinition(ReportDefinitionFile(QStringLiteral("a"))).BodyTop, 9);

    w.txtBodyTop->setText(QStringLiteral("7"));
    w.FChanged = true;
    sink.answerWith(IDNO);
    w.tabReport->setCurrentIndex(1);
    // No lets the move go on and drops the 7: a.def keeps the 9 from the save before.
    EXPECT_EQ(w.tabReport->currentIndex(), 1);
    EXPECT_EQ(w.txtName->text(), QStringLiteral("b"));
    EXPECT_EQ(LoadReportDefinition(ReportDefinitionFile(QStringLiteral("a"))).BodyTop, 9);
}

TEST_F(XLSSetup, GridRowsMoveAndDeleteActionsFollowTheCurrentRow)
{
    define(QStringLiteral("a"), riTable, {{riSeq, 1, 1}, {riColumnName, 1, 2}, {riDType, 1, 3}});
    TfrmXLSSetup w;
    w.ListDefinitions();
    TktStringGrid *g = w.grdBodyCol1;
    // The order is insert, delete, up, down, and the indexes below depend on it.
    const QList<QAction *> acts = w.GridActions(g);
    ASSERT_EQ(acts.size(), 4);
    g->SetRow(1);
    // The enabled states are worked out here, so it is called again after each SetRow before they
    // are read.
    w.UpdateActions();
    EXPECT_TRUE(acts[0]->isEnabled());
    EXPECT_FALSE(acts[2]->isEnabled());   // up from the first row
    acts[3]->trigger();                   // down
    // 連番 went from row 1 to row 2 and the current row went with it, so a repeated click would move
    // the same item on.
    EXPECT_EQ(g->Cells(2, 2), QStringLiteral("連番"));
    EXPECT_EQ(g->Row(), 2);
    EXPECT_TRUE(w.FChanged);
    g->SetRow(4);                          // the empty last row
    w.UpdateActions();
    EXPECT_FALSE(acts[0]->isEnabled());
    EXPECT_FALSE(acts[1]->isEnabled());
    g->SetRow(3);
    w.UpdateActions();
    EXPECT_FALSE(acts[3]->isEnabled());   // down onto the empty row
    acts[1]->trigger();
    EXPECT_EQ(g->RowCount(), 4);
    acts[0]->trigger();
    EXPECT_EQ(g->RowCount(), 5);
    EXPECT_TRUE(g->Cells(2, g->Row()).isEmpty());
    // The inserted row is blank but is not the last one: the closing empty row stays below it.
    EXPECT_LT(g->Row(), g->RowCount() - 1);
}

TEST_F(XLSSetup, DamagedAndNewerFilesAndDeletion)
{
    // Nothing has been saved yet, so the test makes the folder itself before it writes raw bytes
    // there.
    QDir().mkpath(folder());
    SaveBinaryFile(folder() + QStringLiteral("bad.def"), "<KTDOC");
    TfrmXLSSetup w;
    w.ListDefinitions();
    EXPECT_EQ(sink.last().Text, QStringLiteral("指定されたファイルの形式を認識できません。"));
    // 0xF0 masks the icon bits of the message box flags; the buttons are in the lowest four bits.
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(w.txtName->text().isEmpty());

    SaveBinaryFile(folder() + QStringLiteral("bad.def"), R"(<KTDOC KTDOC-VERSION="3"/>)");
    // A damaged file is reported in a message and the listing goes on, but for a file of a newer
    // version the exception reaches the caller.
    EXPECT_THROW(w.ListDefinitions(), EReportDefinition);

    sink.answerWith(IDYES);
    // The tab of a file that could not be read can still be deleted, once the question is answered
    // with Yes.
    w.actDeleteExecute();
    EXPECT_TRUE(defFiles().isEmpty());
    EXPECT_EQ(w.tabReport->count(), 0);
}

} // namespace
