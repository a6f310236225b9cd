// The keyboard in the program's grids as a keyboard user meets it, every key handed to the
// active top-level window: a posted row leaves the keys with the grid that posted it, and
// in the grids of texts Tab stores the edit and moves on while Esc gives the text back.
#include "programfixture.h"

#include "controls/ktdbgrid.h"
#include "controls/ktgrid.h"
#include "controls/rdata.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "relations/ftable.h"
#include "relations/tabledata.h"
#include "relations/tablesql.h"
#include "sqlwork/fsql.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

using namespace testsupport;

class GridKeys : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("gridkeys"),
                      QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, name text);"
                                     "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');"));
    }
    void TearDown() override
    {
        if (!Option.UpdateToCommit) {
            Option.UpdateToCommit = true;
            frame->UpdateToCommitChanged(false);
        }
        ProgramTest::TearDown();
    }
    static QString nameOf(int Id) { return db->scalar(QStringLiteral("SELECT name FROM t WHERE id = %1").arg(Id)); }
    static void hit(Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}) { pressKeys(QKeySequence(Key | Modifiers)); }

    // Clicks the cell of Grid at column Col, row Row, counted as the grid counts them.
    static void clickCell(TktStringGrid *Grid, int Col, int Row)
    {
        const QModelIndex index = Grid->model()->index(Row - Grid->FixedRows(), Col - Grid->FixedCols());
        Grid->scrollTo(index);
        click(Grid->viewport(), Grid->visualRect(index).center());
    }

    // A new SQL window with Text run from the menu bar, its result shown.
    TfrmSQL *runInSqlWindow(const QString &Text)
    {
        if (!chooseMenuItem(*frame, QStringLiteral("actViewSQL")))
            return nullptr;
        TfrmSQL *sql = waitForActiveChild<TfrmSQL>(*frame);
        if (!sql || !activateChild(*frame, sql))
            return nullptr;
        sql->txtSQL->setFocus();
        typeText(Text);
        if (!chooseMenuItem(*frame, QStringLiteral("actExec"))
            || !QTest::qWaitFor([sql] { return !sql->Running() && sql->fraData->qryData->Active(); }, kActiveWaitMs))
            return nullptr;
        sql->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        return sql;
    }
};

// The user's path: a cell of the first row clicked, a word typed, Down posts the row;
// then Up, a word typed and Down again must reach the same grid, which posts the row
// again. With the focus lost to the frame the second word would go nowhere.
TEST_F(GridKeys, APostedRowLeavesTheKeysWithItsGrid)
{
    const struct {
        const char *name;
        bool sqlWindow;
        bool autoCommit;
    } cases[] = {
        {"data page, auto-commit on", false, true},
        {"data page, auto-commit off", false, false},
        {"SQL window's editable result, auto-commit on", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool wasAutoCommit = Option.UpdateToCommit;
        Option.UpdateToCommit = c.autoCommit;
        frame->UpdateToCommitChanged(wasAutoCommit);
        TktMDIChild *window = nullptr;
        TfraData *data = nullptr;
        if (c.sqlWindow) {
            TfrmSQL *sql = runInSqlWindow(QStringLiteral("select id, name from t order by id"));
            ASSERT_NE(sql, nullptr);
            data = sql->fraData;
            ASSERT_TRUE(data->btnUpdate->isChecked());
            click(data->grdData1->viewport(), data->grdData1->GetCellRect(1, 1).center());
            window = sql;
        } else {
            TfrmTable *table = clickDataCell(QStringLiteral("t"), 1, 1);
            ASSERT_NE(table, nullptr);
            data = table->fraTableData->fraData;
            window = table;
        }
        TktDBGrid *grid = data->grdData1;
        // The data page reads the rows in the table's order, not by key.
        const int id = data->qryData->Fields(0)->AsStringAt(1).toInt();
        typeText(QStringLiteral("ONE"));
        hit(Qt::Key_Down);
        ASSERT_EQ(data->qryData->State(), dsBrowse);
        ASSERT_EQ(data->qryData->RecNo(), 2);
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == grid || grid->isAncestorOf(focus))
            << "the keys go to " << (focus ? focus->metaObject()->className() : "no control");

        hit(Qt::Key_Up);
        EXPECT_EQ(data->qryData->RecNo(), 1);
        typeText(QStringLiteral("UNO"));
        hit(Qt::Key_Down);
        EXPECT_EQ(data->qryData->RecNo(), 2);
        if (!c.autoCommit) {
            ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actDBCommit")));
        }
        EXPECT_EQ(nameOf(id), QStringLiteral("UNO"));
        ASSERT_TRUE(db->exec(QStringLiteral("UPDATE t SET name = 'one' WHERE id = %1").arg(id)));
        if (auto *sql = qobject_cast<TfrmSQL *>(window))
            sql->SetModified(false);
        window->CloseWithoutQuery();
    }
}

// A table's 定義情報, new and existing: a name typed, Tab, a type typed lands in the type
// cell, and Shift+Tab goes back. Esc in the name cell gives back its text.
TEST_F(GridKeys, TheDefinitionGridTakesTabAndEsc)
{
    const struct {
        const char *name;
        bool existing;
    } cases[] = {{"new table", false}, {"existing table", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmTable *table = nullptr;
        if (c.existing) {
            table = openTable(QStringLiteral("t"), "actOpenDefine");
        } else {
            ASSERT_TRUE(activateChild(*frame, conn));
            click(frame->findChild<QToolButton *>(QStringLiteral("btnNewTable")));
            table = waitForActiveChild<TfrmTable>(*frame);
        }
        ASSERT_NE(table, nullptr);
        table->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        TktStringGrid *grid = table->grdColumn;
        // The row for a new column: the first of a new table, the empty one after the columns.
        const int row = c.existing ? 3 : 1;
        ASSERT_EQ(grid->Cells(cgName, row), QString());
        clickCell(grid, cgName, row);
        typeText(QStringLiteral("code"));
        hit(Qt::Key_Tab);
        EXPECT_EQ(grid->Col(), cgType);
        typeText(QStringLiteral("integer"));
        EXPECT_EQ(grid->Cells(cgName, row), QStringLiteral("code"));
        hit(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(grid->Col(), cgName);
        EXPECT_EQ(grid->Cells(cgType, row), QStringLiteral("integer"));
        EXPECT_EQ(grid->Row(), row);

        typeText(QStringLiteral("other"));
        hit(Qt::Key_Escape);
        EXPECT_EQ(grid->Cells(cgName, row), QStringLiteral("code"));
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == grid || grid->isAncestorOf(focus));
        table->CloseWithoutQuery();
    }
}

// The data page's WHERE grid: 2 typed for = of id, Tab, 9 goes to <>; Esc then gives the
// <> cell back its text from before.
TEST_F(GridKeys, TheWhereGridTakesTabAndEsc)
{
    TfrmTable *table = openTable(QStringLiteral("t"), "actOpenData");
    ASSERT_NE(table, nullptr);
    table->SubWindow()->showMaximized();
    QCoreApplication::processEvents();
    TfraTableData *page = table->fraTableData;
    if (!page->btnWhere->isChecked())
        click(page->btnWhere);
    TktStringGrid *grid = page->grdWhere;
    ASSERT_TRUE(grid->isVisible());
    ASSERT_EQ(grid->Cells(wcName, 1), QStringLiteral("id"));
    clickCell(grid, wcEqual, 1);
    typeText(QStringLiteral("2"));
    hit(Qt::Key_Tab);
    typeText(QStringLiteral("9"));
    EXPECT_EQ(grid->Cells(wcEqual, 1), QStringLiteral("2"));
    EXPECT_EQ(grid->Col(), wcNotEqual);
    hit(Qt::Key_Escape);
    EXPECT_EQ(grid->Cells(wcNotEqual, 1), QString());
    EXPECT_EQ(grid->Cells(wcEqual, 1), QStringLiteral("2"));
    hit(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(grid->Col(), wcEqual);
    table->CloseWithoutQuery();
}

// F12 in the SQL window: from the editor to the result grid, whose keys then walk the
// rows, and from the grid (its cell editor included) back to the editor, which types.
TEST_F(GridKeys, F12MovesBetweenTheSqlEditorAndItsResult)
{
    TfrmSQL *sql = runInSqlWindow(QStringLiteral("select id, name from t order by id"));
    ASSERT_NE(sql, nullptr);
    TfraData *data = sql->fraData;
    TktDBGrid *grid = data->grdData1;
    const auto inGrid = [grid] {
        QWidget *focus = QApplication::focusWidget();
        return focus == grid || grid->isAncestorOf(focus);
    };
    click(sql->txtSQL);
    ASSERT_EQ(QApplication::focusWidget(), sql->txtSQL);
    const int first = data->qryData->RecNo();

    hit(Qt::Key_F12);
    EXPECT_TRUE(inGrid());
    hit(Qt::Key_Down);
    EXPECT_EQ(data->qryData->RecNo(), first + 1);
    hit(Qt::Key_F12);
    EXPECT_EQ(QApplication::focusWidget(), sql->txtSQL);
    typeText(QStringLiteral(" "));
    EXPECT_EQ(sql->txtSQL->GetText(), QStringLiteral("select id, name from t order by id "));

    // From a cell being edited: the edit stays in the record for the row to post.
    click(grid->viewport(), grid->GetCellRect(1, 1).center());
    click(grid->viewport(), grid->GetCellRect(1, 1).center());
    ASSERT_TRUE(inGrid());
    hit(Qt::Key_F12);
    EXPECT_EQ(QApplication::focusWidget(), sql->txtSQL);
    hit(Qt::Key_F12);
    EXPECT_TRUE(inGrid());
    sql->SetModified(false);
    sql->CloseWithoutQuery();
}

} // namespace
