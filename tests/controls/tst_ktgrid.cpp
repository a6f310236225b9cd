// The string grid driven with keys and mouse offscreen: Enter and Esc in the three
// modes, check cells, the snapshot tests, row operations, pick lists with type-ahead,
// the ellipsis button, half-page scrolling.
#include "controls/ktgrid.h"
#include "core/ktforms.h"
#include "core/ktoptions.h"
#include "support/activeframe.h"
#include "support/cellink.h"
#include "support/qtprint.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <gtest/gtest.h>

#include <utility>

namespace {

// A window with a line edit and a grid of four columns, a title row and three rows.
class GridFixture : public ::testing::Test
{
protected:
    // The line edit gives the focus a place outside the grid. Without fixed columns, grid columns
    // equal model columns, while the row count of 4 includes the title row and leaves three rows
    // of data. Editing is added to the default options, and the window must be active because the
    // key helpers send to the focused widget.
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&form);
        before = new QLineEdit(&form);
        before->setObjectName("before");
        grid = new TktStringGrid(&form);
        grid->setObjectName("grdColumn");
        layout->addWidget(before);
        layout->addWidget(grid);
        grid->SetFixedCols(0);
        grid->SetColCount(4);
        grid->SetRowCount(4);
        grid->SetHeader({"名前", "型", "NULL", "既定値"});
        grid->SetOptions(grid->Options() | goEditing);
        form.resize(500, 300);
        ASSERT_TRUE(testsupport::activateWindow(&form));
    }

    // Keys go where the focus is: the grid, its cell editor once that is open, or the
    // pick list while that is shown.
    static QWidget *KeyTarget()
    {
        // An open pick list is a pop-up and takes the keys before the focused widget. Looking this
        // up for each key and not once per test matters, because a single key can open or close
        // the editor or the list.
        QWidget *popup = QApplication::activePopupWidget();
        return popup ? popup : QApplication::focusWidget();
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        testsupport::keyTo(KeyTarget(), key, modifiers);
    }

    void Type(const QString &text)
    {
        // One character at a time, because the first may open the cell's editor, which then has to
        // receive the rest. An empty text sends nothing.
        for (QChar c : text)
            testsupport::typeTextTo(KeyTarget(), QString(c));
    }

    // Makes the cell current before the grid gets the focus, then lets pending events run so that
    // an editor the mode keeps open is there on return. The assertion ends this helper only; a
    // test goes on after it.
    void Enter(int col, int row)
    {
        ASSERT_TRUE(grid->FocusCell(col, row));
        grid->setFocus();
        QApplication::processEvents();
    }

    QPoint CellCenter(int col, int row) const
    {
        // Takes grid coordinates, which count the title row, whereas the model does not: cell 1,1
        // is model row 0, column 1.
        return grid->visualRect(grid->model()->index(row - grid->FixedRows(), col - grid->FixedCols())).center();
    }

    void Click(int col, int row)
    {
        testsupport::click(grid->viewport(), CellCenter(col, row));
    }

    // Held by value and the parent of both widgets below, so destroying the fixture deletes them
    // and no TearDown is needed.
    QWidget form;
    QLineEdit *before;
    TktStringGrid *grid;
};

TEST_F(GridFixture, ShapeAndTitles)
{
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->ColCount(), 4);
    // The title row is part of RowCount but not of the model, hence 4 against 3. Its texts reach
    // the view as the model's horizontal header.
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->Header(), QStringList({"名前", "型", "NULL", "既定値"}));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "型");
    EXPECT_EQ(grid->GridMode(), geNormal);
    EXPECT_FALSE(grid->Options() & goAlwaysShowEditor);
    // Access mode is what turns the always-shown editor on, and leaving the mode turns it off
    // again, so the option follows the mode in both directions.
    grid->SetGridMode(geAccess);
    EXPECT_TRUE(grid->Options() & goAlwaysShowEditor);
    grid->SetGridMode(geExcel);
    EXPECT_FALSE(grid->Options() & goAlwaysShowEditor);
}

struct KeyStep {
    QString typed; // typed first, character by character
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// One walk through the grid: text put into a cell, steps sent to it, then the place of the current
// cell, the text of the cell that was entered and whether an editor is open.
struct ModeCase {
    const char *name;
    TktGridEditorMode mode;
    int col, row;           // the cell entered
    QString before;         // its text beforehand
    QList<KeyStep> steps;
    int colAfter, rowAfter; // the current cell afterwards
    QString after;          // the entered cell's text afterwards
    bool editorOpen;
};

// In access mode the editor is open after each step, so a finished entry shows as a move: Enter
// goes right and stops at the last column without wrapping. In excel mode Enter goes down,
// Shift+Enter up, both stopping at the ends, with the editor closed. In normal mode Enter opens or
// closes the editor in place. Left leaves a cell while its whole text is selected; after End has
// removed the selection it only moves the caret.
const ModeCase modeCases[] = {
    {"access: Enter stores and moves to the next column", geAccess, 1, 1, "", {{"x", Qt::Key_Return}}, 2, 1, "x", true},
    {"access: Enter in the last column stays there", geAccess, 3, 1, "", {{"y", Qt::Key_Return}}, 3, 1, "y", true},
    {"access: Esc restores the text", geAccess, 0, 1, "old", {{"abc", Qt::Key_Escape}}, 0, 1, "old", true},
    {"access: Tab stores and moves to the next column", geAccess, 0, 1, "", {{"id", Qt::Key_Tab}}, 1, 1, "id", true},
    {"access: Shift+Tab stores and moves to the previous column", geAccess, 1, 1, "", {{"x", Qt::Key_Backtab, Qt::ShiftModifier}}, 0, 1, "x", true},
    {"access: Down stores and moves down", geAccess, 0, 1, "", {{"d", Qt::Key_Down}}, 0, 2, "d", true},
    {"access: Left with the whole text selected moves left", geAccess, 2, 1, "ab", {{"", Qt::Key_Left}}, 1, 1, "ab", true},
    {"access: Left inside the text moves the caret", geAccess, 2, 1, "ab", {{"", Qt::Key_End}, {"", Qt::Key_Left}}, 2, 1, "ab", true},
    {"access: Right on an empty cell moves right", geAccess, 1, 1, "", {{"", Qt::Key_Right}}, 2, 1, "", true},
    {"excel: Enter stores and moves down", geExcel, 0, 1, "", {{"v", Qt::Key_Return}}, 0, 2, "v", false},
    {"excel: Enter in the last row stays there", geExcel, 0, 3, "", {{"w", Qt::Key_Return}}, 0, 3, "w", false},
    {"excel: Shift+Enter in row 1 stays there", geExcel, 0, 1, "", {{"", Qt::Key_Return, Qt::ShiftModifier}}, 0, 1, "", false},
    {"excel: Shift+Enter moves up", geExcel, 0, 2, "", {{"", Qt::Key_Return, Qt::ShiftModifier}}, 0, 1, "", false},
    {"excel: Esc restores the text", geExcel, 0, 1, "old", {{"new", Qt::Key_Escape}}, 0, 1, "old", false},
    {"normal: Enter opens the editor", geNormal, 1, 1, "t", {{"", Qt::Key_Return}}, 1, 1, "t", true},
    {"normal: Enter closes the editor storing the text", geNormal, 1, 1, "", {{"q", Qt::Key_Return}}, 1, 1, "q", false},
    {"normal: Esc restores the text", geNormal, 0, 1, "old", {{"abc", Qt::Key_Escape}}, 0, 1, "old", false},
};

TEST_F(GridFixture, EnterAndEscByGridMode)
{
    for (const ModeCase &c : modeCases) {
        grid->SetGridMode(c.mode);
        // Leaves the grid before the cells are rewritten, so that an editor still open from the
        // case before cannot store its text into the new contents. It also makes the later Enter a
        // real change of focus.
        before->setFocus();
        grid->Clear();
        // Clear has left the titles and one empty row, so the rows must be added again before a
        // cell in row 2 or 3 can be entered.
        grid->SetRowCount(4);
        grid->SetCells(c.col, c.row, c.before);
        grid->SetCells(c.col + 1, c.row, "next"); // a neighbour that must stay as it is
        Enter(c.col, c.row);
        for (const KeyStep &step : c.steps) {
            Type(step.typed);
            Key(step.key, step.modifiers);
        }
        EXPECT_EQ(grid->Col(), c.colAfter) << c.name;
        EXPECT_EQ(grid->Row(), c.rowAfter) << c.name;
        EXPECT_EQ(grid->Cells(c.col, c.row), c.after) << c.name;
        EXPECT_EQ(grid->EditorMode(), c.editorOpen) << c.name;
        // A cell in column 3 has no right neighbour, which the second half of the condition allows
        // for.
        EXPECT_TRUE(grid->Cells(c.col + 1, c.row) == "next" || c.col + 1 >= grid->ColCount()) << c.name;
    }
}

TEST_F(GridFixture, EditedTextGoesThroughTheEditTextStep)
{
    QStringList steps;
    // The handler reads the cell while it is called and finds it still empty: this step comes
    // before the text is stored, and OnSetEditText follows with the same text.
    grid->OnBeforeSetEditText = [&](TktStringGrid *, int col, int row, const QString &value) {
        steps.append(QString("before %1,%2 %3 (cell '%4')").arg(col).arg(row).arg(value, grid->Cells(col, row)));
    };
    grid->OnSetEditText = [&](TktStringGrid *, int col, int row, const QString &value) {
        steps.append(QString("set %1,%2 %3").arg(col).arg(row).arg(value));
    };
    grid->SetGridMode(geAccess);
    Enter(0, 1);
    Type("id");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return); // nothing typed in the next cell: nothing stored
    EXPECT_EQ(steps, QStringList({"before 0,1 id (cell '')", "set 0,1 id"}));
}

TEST_F(GridFixture, TabMovesBetweenCellsAndNeverLeavesTheGrid)
{
    // The option makes no difference here: with or without goTabs, Tab steps to the next cell and
    // Shift+Tab back, and the focus stays on the grid.
    for (const bool tabs : {false, true}) {
        SCOPED_TRACE(tabs ? "with goTabs" : "without goTabs");
        grid->SetOptions(tabs ? grid->Options() | goTabs : grid->Options() & ~TGridOptions(goTabs));
        Enter(0, 1);
        Key(Qt::Key_Tab);
        EXPECT_TRUE(grid->hasFocus());
        EXPECT_EQ(grid->Col(), 1);
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(grid->Col(), 0);
        EXPECT_TRUE(grid->hasFocus());
    }
}

TEST_F(GridFixture, TabInAnOpenEditorStoresTheTextAndMovesToTheNextCell)
{
    for (const bool tabs : {false, true}) {
        for (const TktGridEditorMode mode : {geAccess, geExcel, geNormal}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (tabs ? " with goTabs" : " without goTabs"));
            grid->SetOptions(tabs ? grid->Options() | goTabs : grid->Options() & ~TGridOptions(goTabs));
            grid->SetGridMode(mode);
            grid->Clear();
            grid->SetRowCount(4);
            Enter(0, 1);
            Type("ab");
            // In normal mode no open editor is demanded at this point, but the typed text has to
            // be in the cell after Tab all the same.
            ASSERT_TRUE(grid->EditorMode() || mode == geNormal);
            Key(Qt::Key_Tab);
            EXPECT_EQ(grid->Cells(0, 1), "ab");
            EXPECT_EQ(grid->Col(), 1);
            EXPECT_EQ(grid->Row(), 1);
            // The focus may lie on the grid or on a widget inside it, such as the editor of the
            // next cell. It must not have gone to another field of the window.
            EXPECT_TRUE(grid->isAncestorOf(QApplication::focusWidget()) || grid->hasFocus());
        }
    }
}

TEST_F(GridFixture, SelectCellMayRefuseACell)
{
    // Refuses column 2 in every row. Right from column 1 does not jump over it to column 3 but
    // stays put, and a refused click changes the row as little as the column. FocusCell tells its
    // caller by returning false.
    grid->OnSelectCell = [](TktStringGrid *, int col, int, bool &canSelect) { canSelect = col != 2; };
    Enter(1, 1);
    Key(Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 1);
    Click(2, 2);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    Click(3, 2);
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_FALSE(grid->FocusCell(2, 1));
}

TEST_F(GridFixture, EnteringTheGridRaisesEnterSelectCellAndShowEditor)
{
    QStringList events;
    grid->OnEnter = [&](QObject *) { events.append("enter"); };
    grid->OnSelectCell = [&](TktStringGrid *, int col, int row, bool &) {
        events.append(QString("select %1,%2").arg(col).arg(row));
    };
    grid->OnShowEditor = [&](TktStringGrid *, int col, int row, TktInplaceEditor *editor) {
        events.append(QString("show %1,%2 %3").arg(col).arg(row).arg(editor ? "editor" : "none"));
    };
    grid->SetCells(1, 2, "x");
    grid->FocusCell(1, 2);
    // Making the cell current may itself raise events while the grid is still without focus. They
    // are dropped so that the list holds only what entering the grid causes, in that order: enter,
    // select, show.
    events.clear();
    grid->SetGridMode(geAccess);
    grid->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(events, QStringList({"enter", "select 1,2", "show 1,2 editor"}));
}

// ---------------------------------------------------------------------------------

class CheckCells : public GridFixture
{
protected:
    void SetUp() override
    {
        // The base has to run first, since it creates the grid whose columns get their styles
        // here. Column 1 is for the user to toggle, column 2 only displays its state.
        GridFixture::SetUp();
        grid->SetEditStyles(1, geCheckBox);
        grid->SetEditStyles(2, geViewCheckBox);
    }
};

TEST_F(CheckCells, ClicksAndKeysToggleOnlyUserCheckBoxes)
{
    // The state is kept as the cell's text: "1" is checked, empty is unchecked, "2" is grayed. A
    // toggle turns checked into unchecked and the other two into checked, so a grayed cell becomes
    // "1" first and then empty, and no toggle leads back to grayed.
    Click(1, 1);
    EXPECT_EQ(grid->Cells(1, 1), "1") << "the first click makes the cell current and toggles it";
    Click(1, 1);
    EXPECT_EQ(grid->Cells(1, 1), "");
    grid->SetCells(1, 2, "2");
    EXPECT_FALSE(grid->Checked(1, 2)) << "grayed reads unchecked";
    Click(1, 2);
    EXPECT_EQ(grid->Cells(1, 2), "1") << "grayed becomes checked";
    Key(Qt::Key_Space);
    EXPECT_EQ(grid->Cells(1, 2), "");
    Click(2, 1);
    EXPECT_EQ(grid->Cells(2, 1), "") << "a view-only check box";
    Click(0, 1);
    EXPECT_EQ(grid->Cells(0, 1), "");
    EXPECT_FALSE(grid->EditorMode()) << "check cells get no text editor";
}

TEST_F(CheckCells, DoubleClickTogglesTwice)
{
    // Counted through the edit step, because two toggles bring the text back to empty and the text
    // alone could not tell them from none.
    int toggles = 0;
    grid->OnBeforeSetEditText = [&](TktStringGrid *, int, int, const QString &) { ++toggles; };
    // A double-click arrives as a press and release, then the double-click press.
    testsupport::doubleClick(grid->viewport(), CellCenter(1, 1));
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(grid->Cells(1, 1), "");
}

struct CheckedWriteCase {
    const char *name;
    int col;
    bool value;
    QString before, after;
    // How often OnBeforeSetEditText must be raised by the write.
    int steps;
};

// A plain column ignores the write and keeps "x" without raising a step. The view-only column
// refuses the user's click in the test above, but a write from code goes through.
const CheckedWriteCase checkedWrites[] = {
    {"plain column unchanged", 0, true, "x", "x", 0},
    {"check box checked", 1, true, "", "1", 1},
    {"check box unchecked", 1, false, "1", "", 1},
    {"view-only check box written", 2, true, "", "1", 1},
};

TEST_F(CheckCells, WritingCheckedGoesThroughTheEditTextStep)
{
    for (const CheckedWriteCase &c : checkedWrites) {
        // Set to zero before SetCells and not after it, so an expected count of 1 also shows that
        // putting a text in directly raises no step.
        int steps = 0;
        grid->OnBeforeSetEditText = [&](TktStringGrid *, int, int, const QString &) { ++steps; };
        grid->SetCells(c.col, 3, c.before);
        grid->SetChecked(c.col, 3, c.value);
        EXPECT_EQ(grid->Cells(c.col, 3), c.after) << c.name;
        EXPECT_EQ(steps, c.steps) << c.name;
        // Column 0 reads unchecked whatever its text is, as being checked has a meaning only in
        // the two check styles.
        EXPECT_EQ(grid->Checked(c.col, 3), c.col != 0 && c.after == "1") << c.name;
    }
}

TEST_F(CheckCells, StylesBelongToTheColumnPosition)
{
    grid->SetCells(1, 1, "1");
    // The texts move right but the styles stay at their positions: the "1" from column 1 lands in
    // column 2 and is now shown by the view-only box, while the new empty column 1 takes the
    // user's check box. The fifth column has the simple style.
    grid->InsertCol(1);
    EXPECT_EQ(grid->EditStyles(1), geCheckBox);
    EXPECT_EQ(grid->EditStyles(2), geViewCheckBox);
    EXPECT_EQ(grid->EditStyles(4), geSimple);
    EXPECT_EQ(grid->Cells(1, 1), "");
    EXPECT_EQ(grid->Cells(2, 1), "1");
    EXPECT_EQ(grid->Col(), 1);
    grid->SetEditStyles(9, geCheckBox); // beyond the columns: ignored
    EXPECT_EQ(grid->EditStyles(9), geSimple);
}

// ---------------------------------------------------------------------------------

TEST_F(GridFixture, SnapshotTestsAfterSave)
{
    grid->SetRows(1, {"id", "integer", "", ""});
    grid->SetRows(2, {"name", "text", "1", "'x'"});
    // Takes the texts and the row count as the state that the IsChanged family compares with. The
    // title row belongs to it, so the count is 4 and SaveRows(0) equals the header, and the empty
    // row 3 shows as the last entry of SaveCols(0).
    grid->Save();
    EXPECT_EQ(grid->SaveRowCount(), 4);
    EXPECT_FALSE(grid->IsChanged());
    EXPECT_EQ(grid->SaveCells(1, 2), "text");
    EXPECT_EQ(grid->SaveRows(0), grid->Header());
    EXPECT_EQ(grid->SaveCols(0), QStringList({"名前", "id", "name", ""}));

    // One differing cell marks its row, its column and the grid as changed and leaves the
    // neighbouring row, column and cell unchanged.
    grid->SetCells(1, 1, "bigint");
    EXPECT_TRUE(grid->IsChanged());
    EXPECT_TRUE(grid->IsChangedRow(1));
    EXPECT_FALSE(grid->IsChangedRow(2));
    EXPECT_TRUE(grid->IsChangedCol(1));
    EXPECT_FALSE(grid->IsChangedCol(0));
    EXPECT_TRUE(grid->IsChangedCell(1, 1));
    EXPECT_FALSE(grid->IsChangedCell(0, 1));
    grid->SetCells(1, 1, "INTEGER");
    EXPECT_TRUE(grid->IsChangedCell(1, 1)) << "case counts";
    // Putting the old text back makes the grid unchanged again, so the answer comes from comparing
    // texts and not from a flag set by writing.
    grid->SetCells(1, 1, "integer");
    EXPECT_FALSE(grid->IsChanged()) << "changed back";

    // Row 4 has no counterpart in the snapshot, so the row counts as changed although it is empty,
    // and a different row count alone marks even column 0. An empty cell outside the snapshot
    // still equals what would be read there and is not changed.
    grid->SetRowCount(5);
    EXPECT_TRUE(grid->IsChanged()) << "an empty row added";
    EXPECT_TRUE(grid->IsChangedRow(4));
    EXPECT_FALSE(grid->IsChangedCell(0, 4)) << "empty cell beyond the snapshot";
    EXPECT_TRUE(grid->IsChangedCol(0)) << "the row count differs";
    EXPECT_TRUE(grid->IsChangedCol(7)) << "beyond the columns";

    grid->SetRowCount(3);
    // A second Save replaces the first completely. Rows kept from the larger state would make the
    // smaller grid look changed.
    grid->Save();
    EXPECT_EQ(grid->SaveRowCount(), 3) << "saved rows beyond the row count are dropped";
    EXPECT_FALSE(grid->IsChanged());
}

TEST_F(GridFixture, NeverSavedGridIsChanged)
{
    // Without a snapshot nothing counts as equal, not even the title row, so a caller cannot take
    // a grid that was never saved for an unchanged one.
    EXPECT_TRUE(grid->IsChanged());
    EXPECT_TRUE(grid->IsChangedCol(0));
    EXPECT_TRUE(grid->IsChangedRow(0));
}

TEST_F(GridFixture, IsNullTrimsUpToTheBlank)
{
    grid->SetCells(0, 1, " \t ");
    // The ideographic space U+3000 is no blank for this test, although Unicode and
    // QString::trimmed class it as a space. A cell holding just that character is not null,
    // whereas blanks and tabs are cut away.
    grid->SetCells(1, 1, QString(QChar(0x3000)));
    EXPECT_TRUE(grid->IsNull(0, 1));
    EXPECT_FALSE(grid->IsNull(1, 1));
    EXPECT_TRUE(grid->IsNull(2, 1));
}

// ---------------------------------------------------------------------------------

TEST_F(GridFixture, ClearKeepsTheTitlesAndOneEmptyRow)
{
    grid->SetRows(1, {"a", "b"});
    grid->SetRows(3, {"c", "d"});
    grid->SetObjects(0, 1, 7);
    // The current cell lies in a row that Clear removes, so it has to move: it ends at column 0 of
    // the one row left.
    grid->FocusCell(2, 3);
    grid->Clear();
    // The title row and one empty row. Objects are not part of what Clear empties, so the 7
    // attached to cell 0,1 is still there.
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Header(), QStringList({"名前", "型", "NULL", "既定値"}));
    EXPECT_EQ(grid->Rows(1), QStringList({"", "", "", ""}));
    EXPECT_EQ(grid->Objects(0, 1).toInt(), 7) << "objects stay";
    EXPECT_EQ(grid->Col(), 0);
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(GridFixture, RowCountOneLeavesOnlyTheTitles)
{
    // The smallest count leaves a model without rows, and the titles must outlive it because they
    // are kept as row 0.
    grid->SetRowCount(1);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(grid->Header().first(), "名前");
}

TEST_F(GridFixture, InsertRowEmptiesTheNewRowWherever)
{
    grid->SetRows(1, {"a"});
    grid->SetRows(2, {"b"});
    grid->SetRows(3, {"c"});
    // Row 3 gets both a text and an object, so that the two insertions can be followed for each.
    grid->SetCells(0, 3, "old");
    grid->SetObjects(0, 3, 5);
    grid->InsertRow(2);
    EXPECT_EQ(grid->Cols(0), QStringList({"名前", "a", "", "b", "old"}));
    // The row index counts the title row and nothing protects it: the new empty row becomes the
    // title row and the header turns blank.
    grid->InsertRow(0); // at the title row's place: the titles become row 1
    EXPECT_EQ(grid->Cols(0), QStringList({"", "名前", "a", "", "b", "old"}));
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "");
    // The object moved with its text from row 3 over 4 to 5. The row inserted first, now row 3,
    // has none, so a new row does not inherit what stood at its place.
    EXPECT_EQ(grid->Objects(0, 5).toInt(), 5);
    EXPECT_FALSE(grid->Objects(0, 3).isValid());
}

struct DeleteCase {
    const char *name;
    int current, index;
    int currentAfter;
};

// Three outcomes from four rows including the titles. Deleting row 1 makes row 1 current although
// row 3 was. Deleting row 3, the last, leaves 2 as the highest row possible. Deleting row 2, the
// second to last, does not pull the current row along: it stays at 1.
const DeleteCase deleteCases[] = {
    {"a row before the last becomes current", 3, 1, 1},
    {"the last row: the current row stays where it can", 3, 3, 2},
    {"deleting the second to last keeps the current row", 1, 2, 1},
};

TEST_F(GridFixture, DeleteRowMovesTheCurrentRow)
{
    for (const DeleteCase &c : deleteCases) {
        // Each deletion leaves three rows, so the fourth is put back and all are numbered again.
        // The number as text tells afterwards which row has gone.
        grid->SetRowCount(4);
        for (int r = 1; r < 4; ++r)
            grid->SetCells(0, r, QString::number(r));
        grid->FocusCell(0, c.current);
        grid->DeleteRow(c.index);
        EXPECT_EQ(grid->RowCount(), 3) << c.name;
        EXPECT_EQ(grid->Row(), c.currentAfter) << c.name;
        EXPECT_FALSE(grid->Cols(0).contains(QString::number(c.index))) << c.name;
    }
}

TEST_F(GridFixture, DeleteRowReopensAnOpenEditor)
{
    grid->SetGridMode(geAccess);
    grid->SetCells(0, 2, "second");
    Enter(0, 3);
    ASSERT_TRUE(grid->EditorMode());
    // The current row becomes 1, which now holds the text that was in row 2. The editor has to be
    // loaded again, because the one open on the old row 3 was showing an empty text.
    grid->DeleteRow(1);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->text(), "second");
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(GridFixture, MoveRowCarriesTextsAndObjects)
{
    grid->SetRows(1, {"a"});
    grid->SetRows(3, {"c"});
    grid->SetObjects(0, 1, 1);
    // Row 1 is taken out and put in at 3, and the rows between close up: "a", "", "c" becomes "",
    // "c", "a". This is a move and not an exchange of the two rows.
    grid->MoveRow(1, 3);
    EXPECT_EQ(grid->Cols(0), QStringList({"名前", "", "c", "a"}));
    EXPECT_EQ(grid->Objects(0, 3).toInt(), 1);
}

// ---------------------------------------------------------------------------------

class PickList : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        grid->SetEditStyles(1, gePickList);
        grid->SetEditStyles(3, geEllipsis);
        // The list is fetched through this event, so a test changes the choices by assigning
        // pickItems. The column check fails if a column without a pick list, such as the ellipsis
        // column 3, should ask for items.
        grid->OnGetPickListitems = [this](TktStringGrid *, int col, int row, QStringList &items) {
            EXPECT_EQ(col, 1);
            items = pickItems;
            lastRow = row;
        };
    }

    // Asked for anew at each use, since closing the editor makes it null and moving to another
    // cell may change it.
    TktInplaceEditor *Editor() const { return grid->InplaceEditor(); }

    QStringList pickItems = {"integer", "interval"};
    // -1 until a list has been asked for; afterwards the row of the last request.
    int lastRow = -1;
};

struct TypeAheadCase {
    const char *name;
    QString typed;
    QString text;
    QString selected;
};

// The part that was added is left selected, so the next letter typed replaces it. After "int" the
// cell shows integer with "eger" selected; "v" then gives "intv", which no item begins with, and
// stays as typed. Matching ignores case and the completed text takes the item's spelling, so "IN"
// turns into integer.
const TypeAheadCase typeAheadCases[] = {
    {"i completes to the first item", "i", "integer", "nteger"},
    {"int leaves the last four letters selected", "int", "integer", "eger"},
    {"a letter no item continues with is typed as it is", "intv", "intv", ""},
    {"inter completes to interval", "inter", "interval", "val"},
    {"upper-case letters match", "IN", "integer", "teger"},
    {"no match types normally", "x", "x", ""},
};

TEST_F(PickList, TypeAheadCompletesFromTheList)
{
    grid->SetGridMode(geAccess);
    for (const TypeAheadCase &c : typeAheadCases) {
        Enter(1, 2);
        ASSERT_NE(Editor(), nullptr) << c.name;
        Editor()->clear();
        Type(c.typed);
        EXPECT_EQ(Editor()->text(), c.text) << c.name;
        EXPECT_EQ(Editor()->selectedText(), c.selected) << c.name;
        EXPECT_EQ(lastRow, 2) << c.name;
        // Drops the typed text, so the next case finds the cell as it was.
        Key(Qt::Key_Escape);
    }
}

TEST_F(PickList, DownOpensTheListByModeAndEnterAcceptsAnItem)
{
    QList<int> accepted;
    grid->OnSelectListItems = [&](TktStringGrid *, int col, int row, int index) {
        EXPECT_EQ(col, 1);
        EXPECT_EQ(row, 1);
        accepted.append(index);
    };
    grid->SetGridMode(geAccess);
    Enter(1, 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2) << "access mode: Down moves to the next row";
    // Back to row 1, the row that the handler above expects for the accepted item.
    Key(Qt::Key_Up);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Editor() && Editor()->ListVisible()) << "Alt+Down opens the list in any mode";
    // These keys go to the pop-up list: Down moves from the first item to the second, and Enter
    // reports index 1 and puts its text into the editor.
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_FALSE(Editor()->ListVisible());
    EXPECT_EQ(Editor()->text(), "interval");
    EXPECT_EQ(accepted, QList<int>{1});

    // The offscreen platform does not give the window back after a pop-up on its own.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    grid->SetGridMode(geNormal);
    // Closes the editor left over from access mode, so that F2 opens one under the rules of normal
    // mode. There Down opens the list instead of moving to the next row.
    Key(Qt::Key_Escape);
    ASSERT_EQ(Editor(), nullptr);
    Key(Qt::Key_F2);
    ASSERT_NE(Editor(), nullptr);
    Key(Qt::Key_Down);
    EXPECT_TRUE(Editor()->ListVisible()) << "normal mode: Down opens the list";
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Editor()->ListVisible());
    EXPECT_EQ(accepted, QList<int>{1}) << "Esc accepts nothing";
}

TEST_F(PickList, DoubleClickStepsThroughTheListWhenThereIsAChoice)
{
    grid->SetGridMode(geAccess);
    Enter(1, 1);
    // With a single item there is nothing to step to, so even the empty text is not filled in.
    pickItems = {"only"};
    testsupport::doubleClick(Editor());
    EXPECT_EQ(Editor()->text(), "") << "one item: nothing happens";
    pickItems = {"integer", "interval", "text"};
    // The step starts from the item equal to the editor's text and wraps round at the end:
    // interval, text, integer.
    Editor()->setText("interval");
    testsupport::doubleClick(Editor());
    EXPECT_EQ(Editor()->text(), "text");
    testsupport::doubleClick(Editor());
    EXPECT_EQ(Editor()->text(), "integer");
}

// The button's handler finds in the cell what the user typed there: the dialog it opens
// opens on that text.
TEST_F(PickList, EllipsisButtonRaisesEditButtonClick)
{
    int clicks = 0;
    QString cell;
    grid->OnEditButtonClick = [&](QObject *sender) {
        EXPECT_EQ(sender, grid);
        ++clicks;
        // Read while the handler runs and not after it. The typed text is in the cell only if the
        // grid stored the open editor's text before it raised the event.
        cell = grid->Cells(3, 1);
    };
    grid->SetGridMode(geAccess);
    Enter(3, 1);
    ASSERT_NE(Editor(), nullptr);
    ASSERT_TRUE(Editor()->Button() && Editor()->Button()->isVisible());
    Type("typed");
    testsupport::click(Editor()->Button());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(cell, "typed");
    Enter(0, 1);
    EXPECT_FALSE(Editor()->Button() && Editor()->Button()->isVisible()) << "a plain column";
}

TEST_F(PickList, TheButtonStandsAtTheRightEndOfTheCell)
{
    for (const TktGridEditorMode mode : {geAccess, geExcel, geNormal}) {
        for (const int col : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", column " << col);
            grid->SetGridMode(mode);
            // Leaves the column of the round before, so the click makes the cell current anew
            // instead of hitting one that already is.
            Enter(0, 1);
            Click(col, 2);
            // A click does not open an editor in every mode; where it has not, F2 does.
            if (!Editor())
                Key(Qt::Key_F2);
            ASSERT_NE(Editor(), nullptr);
            QApplication::processEvents();
            const QToolButton *button = Editor()->Button();
            ASSERT_TRUE(button && button->isVisible());
            // QRect::right() is left + width - 1, so a button flush with the editor's edge has its
            // right at width - 1. The next check keeps it within the right half, so it cannot lie
            // over the whole text.
            EXPECT_EQ(button->geometry().right(), Editor()->width() - 1);
            EXPECT_GT(button->geometry().left(), Editor()->width() / 2 - 1);
            EXPECT_EQ(button->height(), Editor()->height());
            Key(Qt::Key_Escape);
        }
    }
}

TEST_F(PickList, DropListEditorHasNoLengthLimit)
{
    grid->SetEditStyles(1, geDropList);
    // The handler limits whichever editor it is given. In the drop-list column the limit is gone
    // afterwards, so it is lifted after the event or overrides it; in the plain column the 3
    // stays.
    grid->OnShowEditor = [](TktStringGrid *, int, int, TktInplaceEditor *editor) { editor->setMaxLength(3); };
    grid->SetGridMode(geAccess);
    Enter(1, 1);
    EXPECT_GT(Editor()->maxLength(), 1000);
    Enter(0, 1);
    EXPECT_EQ(Editor()->maxLength(), 3);
}

// ---------------------------------------------------------------------------------

TEST_F(GridFixture, PageStepsMoveTheTopRowByHalfTheVisibleRows)
{
    grid->SetRowCount(100);
    grid->SetDefaultRowHeight(20);
    grid->resize(grid->width(), grid->height());
    form.resize(500, 10 * 20 + 20 + 2 * grid->frameWidth() + grid->horizontalScrollBar()->sizeHint().height() + 40);
    QApplication::processEvents();
    // Fit exactly ten rows under the title row.
    const int extra = grid->viewport()->height() - 10 * 20;
    grid->setFixedHeight(grid->height() - extra);
    QApplication::processEvents();
    ASSERT_EQ(grid->VisibleRowCount(), 10);
    ASSERT_EQ(grid->TopRow(), 1);
    QScrollBar *bar = grid->verticalScrollBar();
    // Half of ten visible rows is 5, so the top goes 1 to 6, a line step makes it 7, and a page
    // back 2. The next page back would reach -3 and stops at 1, the first row below the titles.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(grid->TopRow(), 6);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(grid->TopRow(), 7);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(grid->TopRow(), 2);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(grid->TopRow(), 1);
    // 88 + 5 would be 93, but ten visible rows out of 100 allow 90 at most, which shows rows 90 to
    // 99.
    grid->SetTopRow(88);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(grid->TopRow(), 90) << "the last page";
}

// With room for ten and a half rows, the last page starts at row count - visible rows
// and its top row is whole; the half row of room stays empty below the last row.
TEST_F(GridFixture, AtTheEndTheTopRowIsRowCountLessTheVisibleRowsAndWhole)
{
    grid->SetRowCount(100);
    grid->SetDefaultRowHeight(20);
    QApplication::processEvents();
    // The inner bracket is the surplus over 210 pixels, ten rows of 20 and half a row. Taking it
    // from the grid's height leaves exactly that room for rows.
    grid->setFixedHeight(grid->height() - (grid->viewport()->height() - (10 * 20 + 10)));
    QApplication::processEvents();
    ASSERT_EQ(grid->viewport()->height(), 210);
    QScrollBar *bar = grid->verticalScrollBar();
    const struct {
        const char *what;
        std::function<void()> toEnd;
    } cases[] = {
        {"the scroll bar's end", [&] { bar->triggerAction(QAbstractSlider::SliderToMaximum); }},
        {"page steps", [&] {
             // Far more steps than needed: 40 pages of 5 rows for a way of 89, so the later ones
             // press against the end and must not shift the top row.
             for (int i = 0; i < 40; ++i)
                 bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
         }},
        {"line steps", [&] {
             for (int i = 0; i < 120; ++i)
                 bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
         }},
        {"a top row beyond the end", [&] { grid->SetTopRow(500); }},
        {"the last row made current", [&] { grid->FocusCell(1, 99); }},
    };
    for (const auto &c : cases) {
        // Each case starts at the top again, so that reaching the end is its own doing.
        grid->SetTopRow(1);
        QApplication::processEvents();
        c.toEnd();
        QApplication::processEvents();
        EXPECT_EQ(grid->VisibleRowCount(), 10) << c.what;
        EXPECT_EQ(grid->TopRow(), grid->RowCount() - grid->VisibleRowCount()) << c.what;
        // The top row without the title row is model row 89, and its upper edge has to lie exactly
        // at 0. Scrolling to the very bottom would instead align the last row with the lower edge
        // and cut the top one in half.
        EXPECT_EQ(grid->rowViewportPosition(grid->TopRow() - grid->FixedRows()), 0) << c.what << ": a cut top row";
    }
    // A resize at the end keeps the top row whole as well.
    grid->setFixedHeight(grid->height() + 5);
    QApplication::processEvents();
    EXPECT_EQ(grid->rowViewportPosition(grid->TopRow() - grid->FixedRows()), 0);
    EXPECT_EQ(grid->TopRow(), grid->RowCount() - grid->VisibleRowCount());
}

TEST_F(GridFixture, LeavingTheGridStoresTheTypedText)
{
    grid->SetGridMode(geAccess);
    Enter(2, 2);
    Type("kept");
    // No key ends the entry here; the loss of focus alone has to store the text.
    before->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(grid->Cells(2, 2), "kept");
}

TEST_F(GridFixture, DrawCellIsRaisedForEveryCellDrawn)
{
    // A set, because a cell may be drawn more than once, while each one has to be there at least
    // once.
    QSet<QPair<int, int>> drawn;
    grid->OnDrawCell = [&](TktStringGrid *sender, QPainter *canvas, int col, int row, const QRect &rect,
                           QStyle::State) {
        EXPECT_EQ(sender, grid);
        EXPECT_NE(canvas, nullptr);
        // The event counts the title row and the model does not, so 1 is taken off the row. There
        // are no fixed columns and the column is the same in both.
        EXPECT_EQ(rect, grid->visualRect(grid->model()->index(row - 1, col)));
        drawn.insert({col, row});
    };
    // Renders the grid into a picture at once, so the handler has been called for the visible
    // cells when the loops check them.
    grid->grab();
    for (int row = 1; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_TRUE(drawn.contains({col, row})) << col << "," << row;
}

TEST_F(CheckCells, TheThreeStatesAreDrawnApart)
{
    // The same cell is painted onto equal white images with only its text changed, so differing
    // images can come only from the state. A text that is none of the three states must look like
    // the unchecked box.
    auto draw = [this](const QString &text) {
        grid->SetCells(1, 1, text);
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        grid->DrawCheck(&painter, 1, 1, image.rect(), true);
        return image;
    };
    const QImage unchecked = draw(""), checked = draw("1"), grayed = draw("2"), other = draw("x");
    EXPECT_NE(unchecked, checked);
    EXPECT_NE(unchecked, grayed);
    EXPECT_NE(checked, grayed);
    EXPECT_EQ(other, unchecked);
}

// A row is never lower than a line of the grid's font: a font given after the grid was
// made, or a row height a window asks for, still leaves the tails of g, j, p, q, y and of
// the comma whole, at the screens' usual device pixel ratios.
TEST_F(GridFixture, ARowHoldsTheWholeHeightOfItsText)
{
    const QString text = "a,b gjpqy 日本語";
    // Cell 1,2 is model row 1, column 1, the index measured below. The wide column makes sure that
    // only the row's height could cut the text.
    grid->SetCells(1, 2, text);
    grid->SetColWidths(1, 400);
    QFont larger = QApplication::font();
    larger.setPointSize(larger.pointSize() + 6);
    const struct {
        const char *what;
        QFont font;
        int windowsRowHeight; // 0: none asked for
        qreal ratio;
    } cases[] = {
        {"the grid's own font", QApplication::font(), 0, 1},
        {"a larger font set later", larger, 0, 1},
        {"a larger font at twice the pixels", larger, 0, 2},
        {"a window's low rows with the larger font", larger, 16, 1},
        {"the same at twice the pixels", larger, 16, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        grid->setFont(c.font);
        // A height once asked for stays in force for the cases after it, so those without a
        // request have to come first in the table.
        if (c.windowsRowHeight > 0)
            grid->SetDefaultRowHeight(c.windowsRowHeight);
        QCoreApplication::processEvents();
        const QRect inView = grid->visualRect(grid->model()->index(1, 1));
        const QRect cell(grid->viewport()->mapTo(grid, inView.topLeft()), inView.size());
        const QImage image = testsupport::picture(*grid, c.ratio);
        const testsupport::InkRows ink = testsupport::inkRows(image, testsupport::devicePixels(cell, c.ratio));
        // As many pixel rows with ink inside the cell as the text has by freeInkHeight at the same
        // font and ratio; fewer would mean that tails are cut off.
        EXPECT_EQ(ink.height(), testsupport::freeInkHeight(c.font, text, c.ratio))
            << "row of " << cell.height() << " pixels, ink rows " << ink.top << " to " << ink.bottom;
    }
}

TEST_F(GridFixture, CopyPutsTheCurrentCellOnTheClipboard)
{
    grid->SetCells(2, 2, "コピー");
    Enter(2, 2);
    // Nothing is marked and no editor is open in the default mode, so the whole text of the
    // current cell is what gets copied.
    grid->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "コピー");
}

// Every string grid of a window keeps its cell editor shown; a plain table view of the
// same window gets the data-grid font instead.
TEST(GridSetup, StringGridsOfAWindowGoToAccessMode)
{
    auto *form = new TktForm(nullptr);
    auto *grid = new TktStringGrid(form);
    // Set to another mode than the expected one, so that access mode afterwards can only come from
    // showing the window.
    grid->SetGridMode(geNormal);
    const QFont gridFont = grid->font();
    auto *table = new QTableView(form);
    // The option belongs to the whole process. 17 is put in only for the time of Show, and the old
    // size is back before the checks, so a failing one cannot leave it changed for other tests.
    const int savedSize = std::exchange(Option.DataFontSize, 17);
    form->Show();
    Option.DataFontSize = savedSize;
    EXPECT_EQ(grid->GridMode(), geAccess);
    // The string grid keeps its own font although the data font size was changed, whereas the
    // plain table takes the 17 points.
    EXPECT_EQ(grid->font(), gridFont);
    EXPECT_EQ(table->font().pointSize(), 17);
    // The grid and the table are children of the window and go with it.
    delete form;
}

} // namespace
