// The frame window with every window of the program registered: the commands' keys and
// enabling at the start, the tool bars' commands, and the enabling that follows the
// connection box.
#include "programframe.h"

#include "core/ktctlbar.h"
#include "core/ktglobals.h"
#include "core/ktimages.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QApplication>
#include <QToolTip>
#include <QHelpEvent>
#include <QToolButton>

namespace {

using testsupport::FakeDBForm;

// Neither fixture adds anything to ProgramFrameTest; they only put the tests under separate suite
// names.
class Creation : public ProgramFrameTest {};
class ConnectionBox : public ProgramFrameTest {};

TEST_F(Creation, LoadsSettingsHistoryAndShortcutsAndStartsWithoutConnection)
{
    // The history file and the shortcut values have to be in place before makeFrame, because the
    // checks read what the frame took over while it was built. The directory comes first, since
    // QFile creates a missing file but no missing directory.
    ASSERT_TRUE(QDir().mkpath(Option.TempDir));
    QFile idx(Option.TempDir + QStringLiteral("SQLLOG.IDX"));
    ASSERT_TRUE(idx.open(QIODevice::WriteOnly));
    idx.write("SQL0002.sql\r\nSQL0001.sql\r\n");
    idx.close();
    ASSERT_TRUE(Registry.OpenKey(RegRoot + QStringLiteral("\\SHORTCUT"), true));
    // Values are stored under the action's name without its "act", so DBCommit sets the key of
    // actDBCommit. The three cases are a stored key that replaces the default, a stored empty text
    // that takes the default Ctrl+S away from actViewSQL, and no stored value, which leaves
    // actEditFind its Ctrl+F.
    Registry.WriteString(QStringLiteral("DBCommit"), QStringLiteral("Ctrl+Shift+C"));
    Registry.WriteString(QStringLiteral("ViewSQL"), QString());
    Registry.CloseKey();

    TfrmMain &f = makeFrame();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Tessaly for Postgres"));
    // The order of the index file is kept, and the line break after the last name adds no empty
    // entry.
    EXPECT_EQ(SQLLogList, QStringList({"SQL0002.sql", "SQL0001.sql"}));
    EXPECT_EQ(f.Action("actDBCommit")->shortcut(), QKeySequence("Ctrl+Shift+C"));
    EXPECT_TRUE(f.Action("actViewSQL")->shortcut().isEmpty());
    EXPECT_EQ(f.Action("actEditFind")->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(Option.ExcelExt, QStringLiteral(".XLSX"));
    EXPECT_EQ(ExcelFilter, QStringLiteral("Excelファイル(*.xlsx)|*.xlsx"));
    EXPECT_EQ(f.imgButton->Count(), f.imgMain->Count());
    EXPECT_EQ(f.imgButton->Size(), QSize(20, 20));
    // The result frame's tool strip (edit, direction, spreadsheet, insert, delete, first,
    // last) shows pictures, not blank buttons.
    for (int image : {88, 87, 44, 39, 40, 37, 38})
        EXPECT_FALSE(f.imgMain->Icon(image).isNull()) << image;
    // No connection: every connection-dependent command is off, the command setup on.
    for (const char *name : {"actDBCommit", "actDBLogoff", "actViewSQL", "actAdminUser", "actAdminDBLink"})
        EXPECT_FALSE(f.Action(name)->isEnabled()) << name;
    EXPECT_TRUE(f.Action("actToolCommandSetup")->isEnabled());
    // This command is hidden altogether, not just greyed like the ones above.
    EXPECT_FALSE(f.Action("actAdminJob")->isVisible());
    for (QToolButton *b : f.NewObjectButtons())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(Creation, ToolBarsHoldTheirCommandsInOrder)
{
    TfrmMain &f = makeFrame();
    struct {
        TktToolBar *bar;
        QStringList names;
    } bars[] = {
        {f.pnlEdit, {"actEditUndo", "actEditCut", "actEditCopy", "actEditPaste"}},
        {f.pnlTool, {"actViewSQL", "actViewScript", "actViewField"}},
        {f.pnlTool2, {"actViewComp", "actToolIndexAdviser", "actViewSQLCatch", "actViewSQLCRUD"}},
    };
    // findChildren gives the buttons in the order they became children of the bar, so the
    // comparison covers order as well as membership. Each button found must have a default action,
    // because its name is read from there.
    for (const auto &b : bars) {
        QStringList got;
        for (QToolButton *button : b.bar->findChildren<QToolButton *>())
            got.append(button->defaultAction()->objectName());
        EXPECT_EQ(got, b.names) << b.bar->objectName().toStdString();
    }
    EXPECT_EQ(f.cmbDBName->parentWidget(), f.pnlDB);
    EXPECT_EQ(f.cmbDBName->width(), 340);
    QStringList newButtons;
    // Name and picture number are joined, as in "btnNewTable:45", so one list comparison checks
    // the order, the names and the pictures together.
    for (QToolButton *b : f.NewObjectButtons())
        newButtons.append(b->objectName() + QLatin1Char(':') + b->property("ImageIndex").toString());
    EXPECT_EQ(newButtons, QStringList({"btnNewTable:45", "btnNewIndex:46", "btnNewView:47", "btnNewFunc:52",
                                       "btnNewType:55", "btnNewTrigger:57", "btnNewSeq:58", "btnNewMView:61",
                                       "btnNewConst:66", "btnNewRule:127", "btnNewAgrg:128", "btnNewProc:51",
                                       "btnNewPack:53", "btnNewSynonym:60"}));
}

// A command of Advanced Server greyed on another server says why in its tip, which its
// menu shows; enabled, it keeps its usual tip and its menu shows none.
TEST_F(ConnectionBox, AGreyedAdvancedServerCommandSaysWhy)
{
    TfrmMain &f = makeFrame();
    FakeDBForm *a = connect("u", "db1");
    // The texts are compared as beginnings of the tips, so a row may stop before the end of the
    // sentence. DBVer counts as the server does: 90102 is 9.1.2, while 150004 is 15.4.
    const struct {
        const char *what;
        bool advanced;
        int ver;
        const char *dbLinkWhy;   // empty: enabled
        const char *eventsWhy;
    } cases[] = {
        {"PostgreSQL 15", false, 150004, "Advanced Server に接続しているときだけ使えます。",
         "Advanced Server 11 以降に接続しているときだけ使えます"},
        {"Advanced Server 9.1", true, 90102, "", "Advanced Server 11 以降でだけ使えます。"},
        {"Advanced Server 11", true, 110000, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        a->g_bPostgresPlus = c.advanced;
        a->DBVer = c.ver;
        // One connection plays all three servers; the call makes the frame work out the enabling
        // again after its fields have changed.
        f.cmbDBNameChange();
        // An empty reason has the terminating zero as its first character, so !*why is true just
        // when the command should be enabled.
        for (const auto &[name, why] : {std::pair{"actAdminDBLink", c.dbLinkWhy}, std::pair{"actAdminEventList", c.eventsWhy}}) {
            QAction *action = f.Action(QString::fromLatin1(name));
            EXPECT_EQ(action->isEnabled(), !*why) << name;
            if (*why)
                EXPECT_TRUE(action->toolTip().startsWith(QString::fromUtf8(why))) << name << ": " << action->toolTip().toStdString();
            else
                EXPECT_FALSE(action->toolTip().contains(QStringLiteral("Advanced Server"))) << name;
            EXPECT_EQ(action->statusTip(), action->toolTip()) << name;
        }
        QMenu *menu = nullptr;
        // An action is associated with every widget it was added to, tool bars included, so the
        // cast picks out the menu.
        for (QObject *holder : f.Action(QStringLiteral("actAdminEventList"))->associatedObjects())
            if (auto *m = qobject_cast<QMenu *>(holder))
                menu = m;
        ASSERT_NE(menu, nullptr);
        // A QMenu shows no tips unless told to. The event command's reason alone can decide here,
        // because in these cases it is greyed whenever the database link command is.
        EXPECT_EQ(menu->toolTipsVisible(), *c.eventsWhy != 0);
        if (!*c.eventsWhy)
            continue;
        // The mouse resting on the greyed item in the open menu shows the tip.
        QAction *events = f.Action(QStringLiteral("actAdminEventList"));
        // popup returns at once, unlike exec, and lays the menu out so that actionGeometry gives a
        // real place. The guard closes the menu before the next case.
        menu->popup(QPoint(0, 0));
        const auto closed = qScopeGuard([menu] { menu->hide(); });
        const QPoint at = menu->actionGeometry(events).center();
        // Sending the event directly spares the test the wait for the tip's timer. Its position is
        // needed both in the menu and on the screen.
        QHelpEvent rest(QEvent::ToolTip, at, menu->mapToGlobal(at));
        QApplication::sendEvent(menu, &rest);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), events->toolTip());
    }
}

TEST_F(ConnectionBox, EnablingFollowsItemsAndTheCurrentConnection)
{
    TfrmMain &f = makeFrame();
    FakeDBForm *a = connect("u", "db1");
    a->DBVer = 150004;
    f.cmbDBNameChange();
    for (const char *name : {"actDBCommit", "actViewSQL", "actAdminUser", "actAdminDustBox"})
        EXPECT_TRUE(f.Action(name)->isEnabled()) << name;
    EXPECT_TRUE(f.btnNewType->isEnabled());
    EXPECT_FALSE(f.Action("actAdminDBLink")->isEnabled());
    EXPECT_FALSE(f.Action("actAdminEventList")->isEnabled());

    a->g_bPostgresPlus = true;
    a->DBVer = 110000;
    f.cmbDBNameChange();
    EXPECT_TRUE(f.Action("actAdminDBLink")->isEnabled());
    EXPECT_TRUE(f.Action("actAdminEventList")->isEnabled());

    // 70400 is 7.4.0. The Advanced Server flag is still set, so the version alone turns the type
    // button off, while the first button, btnNewTable, stays on.
    a->DBVer = 70400;
    f.cmbDBNameChange();
    EXPECT_FALSE(f.btnNewType->isEnabled());
    EXPECT_TRUE(f.NewObjectButtons().first()->isEnabled());

    // Items but no selection: administration off, commit, rollback and SQL on.
    f.cmbDBName->setCurrentIndex(-1);
    // The connection still exists and keeps its item in the box; only the selection is gone, so
    // CurrentForm has nothing to return.
    f.cmbDBNameChange();
    EXPECT_EQ(f.CurrentForm(), nullptr);
    for (const char *name : {"actAdminUser", "actAdminSession", "actAdminExport"})
        EXPECT_FALSE(f.Action(name)->isEnabled()) << name;
    for (const char *name : {"actDBCommit", "actDBRollback", "actViewSQL"})
        EXPECT_TRUE(f.Action(name)->isEnabled()) << name;
}

} // namespace
