// The main road of the program as a user walks it, with the frame active and every key
// going through the frame's shortcut map: log on in the logon dialog, open an SQL window,
// run a query whose result is read-only, copy a cell with Ctrl+C, sort by a column, open a
// table's data from the object list through the connection window's merged menu, edit a
// cell there and close the window.
#include "programfixture.h"

#include "controls/ktdbgrid.h"
#include "controls/rdata.h"
#include "editor/ktmemo.h"
#include "relations/ftable.h"
#include "relations/tabledata.h"
#include "sqlwork/fsql.h"

#include <QClipboard>
#include <QHeaderView>
#include <QTabWidget>

namespace {

using namespace testsupport;

class MainRoad : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("mainroad"),
                      QStringLiteral("CREATE TABLE dept (id int PRIMARY KEY, name text);"
                                     "CREATE TABLE emp (id int PRIMARY KEY, name text, dept_id int REFERENCES dept);"
                                     "INSERT INTO dept VALUES (1, 'sales'), (2, 'research');"
                                     "INSERT INTO emp VALUES (1, 'ueda', 1), (2, 'abe', 2), (3, 'mori', 1);"));
    }

    // Clicks the cell of record RecNo (1-based) and field Position of a grid.
    static void clickCell(TktDBGrid *Grid, int RecNo, int Position)
    {
        const QRect cell = Grid->GetCellRect(RecNo, Position);
        click(Grid->viewport(), cell.center());
    }
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    // Waits until the frame's query is open and has read Count rows: they arrive a few
    // at a time, and a click on a row not read yet finds no cell.
    static bool waitForRows(TfraData *Data, int Count)
    {
        return QTest::qWaitFor(
            [Data, Count] { return Data->qryData->Active() && Data->qryData->RecordCount() >= Count; },
            kActiveWaitMs);
    }
};

TEST_F(MainRoad, FromLogonToAnEditedTable)
{
    // An SQL window from its key, a query typed and run from the window's merged menu.
    pressInFront(QKeySequence(Qt::CTRL | Qt::Key_S));
    TfrmSQL *sql = waitForActiveChild<TfrmSQL>(*frame);
    ASSERT_NE(sql, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), sql->txtSQL);
    typeInFront(QStringLiteral("select e.name, d.name as dept from emp e join dept d on d.id = e.dept_id"));
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actExec")));
    TfraData *result = sql->fraData;
    ASSERT_TRUE(waitForRows(result, 3));
    ASSERT_FALSE(result->qryData->CanModify()) << "a join's result is read-only";

    // Ctrl+C in the read-only grid copies the clicked cell.
    TktDBGridV *grid = result->grdData1;
    clickCell(grid, 1, 1);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    QGuiApplication::clipboard()->clear();
    pressInFront(QKeySequence::Copy);
    EXPECT_EQ(clipboardText(), result->qryData->Fields(1)->AsStringAt(1));
    // The Edit menu's copy does the same.
    clickCell(grid, 2, 0);
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actEditCopy")));
    EXPECT_EQ(clipboardText(), result->qryData->Fields(0)->AsStringAt(2));

    // A click on the first title sorts by it.
    const QRect title(grid->fieldHeader()->sectionViewportPosition(0), 0, grid->fieldHeader()->sectionSize(0),
                      grid->fieldHeader()->height());
    click(grid->fieldHeader()->viewport(), title.center());
    ASSERT_TRUE(waitForRows(result, 3));
    EXPECT_EQ(result->qryData->Fields(0)->AsStringAt(1), QStringLiteral("abe"));
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    clickCell(grid, 3, 0);
    pressInFront(QKeySequence::Copy);
    EXPECT_EQ(clipboardText(), QStringLiteral("ueda"));

    // The table's data from the object list, through the connection window's menu.
    ASSERT_TRUE(activateChild(*frame, conn));
    ASSERT_TRUE(showObjects({QStringLiteral("public"), QStringLiteral("TABLE")}));
    ASSERT_TRUE(selectObject(QStringLiteral("emp")));
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actOpenData")));
    TfrmTable *table = waitForActiveChild<TfrmTable>(*frame);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->pagObject->currentWidget(), table->tabData);
    TfraData *data = table->fraTableData->fraData;
    ASSERT_TRUE(waitForRows(data, 3));
    ASSERT_TRUE(data->qryData->CanModify());

    // A cell typed over and left downwards is written at once; maximized, the page's grid
    // lies inside the frame's window, where a click reaches it.
    table->SubWindow()->showMaximized();
    QCoreApplication::processEvents();
    clickCell(data->grdData1, 2, 1);
    ASSERT_TRUE(QApplication::focusWidget() == data->grdData1 || data->grdData1->isAncestorOf(QApplication::focusWidget()));
    pressInFront(QKeySequence::SelectAll);
    typeInFront(QStringLiteral("abe2"));

    pressInFront(QKeySequence(Qt::Key_Down));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT name FROM emp WHERE id = 2")), QStringLiteral("abe2"));

    // The window closes from the Window menu.
    QPointer<TfrmTable> closing = table;
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actWindowClose")));
    EXPECT_TRUE(QTest::qWaitFor([closing] { return closing.isNull(); }, kActiveWaitMs));
}

} // namespace
