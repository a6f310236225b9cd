// Alt with a letter in the running program, the keys going to the frame's window as the
// window system hands them: the letter of a caption in the active window's command bar
// presses its button (before the frame's menu with the same letter), and a combination
// nothing takes types nothing into a grid cell or an editor.
#include "programfixture.h"

#include "controls/ktdbgrid.h"
#include "controls/ktgrid.h"
#include "controls/rdata.h"
#include "editor/ktmemo.h"
#include "relations/ftable.h"
#include "relations/tabledata.h"
#include "relations/tablesql.h"
#include "sqlwork/fsql.h"

#include <QTabWidget>

namespace {

using namespace testsupport;

class AltKeys : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("altkeys"), QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, name text);"
                                                                "INSERT INTO t VALUES (1, 'one'), (2, 'two');"));
    }
    QString nameOf(int Id) const
    {
        return db->scalar(QStringLiteral("SELECT name FROM t WHERE id = %1").arg(Id));
    }
};

const QKeySequence AltQ(Qt::ALT | Qt::Key_Q);   // no bar, no menu of these windows uses Q

TEST_F(AltKeys, AnAltLetterNothingTakesTypesNothing)
{
    // The data page's cell, left downwards: the row is written only if the key typed.
    {
        TfrmTable *table = clickDataCell(QStringLiteral("t"), 2, 1);
        ASSERT_NE(table, nullptr);
        pressInFront(AltQ);
        pressInFront(QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Q));
        pressInFront(QKeySequence(Qt::Key_Down));
        EXPECT_EQ(nameOf(2), QStringLiteral("two"));
        EXPECT_EQ(table->fraTableData->fraData->qryData->Fields(1)->AsStringAt(2), QStringLiteral("two"));
        table->CloseWithoutQuery();
    }
    // The definition page's name cell: the column keeps its name and the editor its state.
    {
        TfrmTable *table = openTable(QStringLiteral("t"), "actOpenDefine");
        ASSERT_NE(table, nullptr);
        TktStringGrid *grid = table->grdColumn;
        ASSERT_EQ(grid->Cells(cgName, 2), QStringLiteral("name"));
        click(grid->viewport(), grid->visualRect(grid->model()->index(2, cgName)).center());
        pressInFront(AltQ);
        pressInFront(QKeySequence(Qt::Key_Down));
        EXPECT_EQ(grid->Cells(cgName, 2), QStringLiteral("name"));
        EXPECT_FALSE(table->Modified());
        table->CloseWithoutQuery();
    }
    // The SQL editor keeps what was typed.
    pressInFront(QKeySequence(Qt::CTRL | Qt::Key_S));
    TfrmSQL *sql = waitForActiveChild<TfrmSQL>(*frame);
    ASSERT_NE(sql, nullptr);
    typeInFront(QStringLiteral("select 1"));
    pressInFront(AltQ);
    pressInFront(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q));
    EXPECT_EQ(sql->txtSQL->GetText(), QStringLiteral("select 1"));
    sql->SetModified(false);
    sql->CloseWithoutQuery();
}

TEST_F(AltKeys, TheActiveWindowsBarTakesItsLettersBeforeTheFramesMenu)
{
    // 実行(&E) runs the statement; the frame's 編集(&E) stays closed.
    pressInFront(QKeySequence(Qt::CTRL | Qt::Key_S));
    TfrmSQL *sql = waitForActiveChild<TfrmSQL>(*frame);
    ASSERT_NE(sql, nullptr);
    typeInFront(QStringLiteral("select 'ran'"));
    pressInFront(QKeySequence(Qt::ALT | Qt::Key_E));
    EXPECT_TRUE(QTest::qWaitFor([sql] { return sql->fraData->qryData->Active(); }, kActiveWaitMs));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(sql->txtSQL->GetText(), QStringLiteral("select 'ran'"));
    sql->SetModified(false);
    sql->CloseWithoutQuery();

    // A letter the window's bar does not use opens the frame's menu: ファイル(&F).
    ASSERT_TRUE(activateChild(*frame, conn));
    pressInFront(QKeySequence(Qt::ALT | Qt::Key_F));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("mnuFile"));
    menu->close();

    // 終了(&X) in a data cell closes the table's window and leaves the row as it was.
    QPointer<TfrmTable> table = clickDataCell(QStringLiteral("t"), 2, 1);
    ASSERT_FALSE(table.isNull());
    pressInFront(QKeySequence(Qt::ALT | Qt::Key_X));
    pressInFront(QKeySequence(Qt::Key_Down));
    EXPECT_TRUE(QTest::qWaitFor([&table] { return table.isNull(); }, kActiveWaitMs));
    EXPECT_EQ(nameOf(2), QStringLiteral("two"));
}

// The keys come up while the button's work still waits on the server, as a quick hand
// gives them under a window system: the frame's 編集(&E) stays closed all the same and the
// editor keeps the focus.
TEST_F(AltKeys, ABarLetterWhoseWorkWaitsLeavesTheFramesMenuClosed)
{
    pressInFront(QKeySequence(Qt::CTRL | Qt::Key_S));
    TfrmSQL *sql = waitForActiveChild<TfrmSQL>(*frame);
    ASSERT_NE(sql, nullptr);
    typeInFront(QStringLiteral("select pg_sleep(0.5) as x"));
    quickAltKey(frame.get(), Qt::Key_E);
    EXPECT_TRUE(QTest::qWaitFor([sql] { return !sql->Running() && sql->fraData->qryData->Active(); }, kActiveWaitMs));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(frame->mnuMain->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sql->txtSQL);
    typeInFront(QStringLiteral(" "));
    EXPECT_EQ(sql->txtSQL->GetText(), QStringLiteral("select pg_sleep(0.5) as x "));
    sql->SetModified(false);
    sql->CloseWithoutQuery();
}

} // namespace
