// The records of the program's windows as every folder registers them: each window once,
// its command and key named once, the stored shortcut values in the order the settings
// have always held them, and the frame placing each command as its record says.
#include "programframe.h"
#include "support/framerecords.h"

#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/kthhelp.h"
#include "core/ktoptions.h"

#include <QAction>
#include <QComboBox>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace {

class ProgramWindowRecords : public ProgramFrameTest {};

TEST_F(ProgramWindowRecords, EveryWindowIsRegisteredOnceInTheStoredOrder)
{
    // Each window and the name of its stored shortcut value, in the order the values are
    // stored: the settings file and the options dialog's key list keep this order.
    const struct {
        const char *Window;
        const char *KeyName;
    } expected[] = {
        {"TfrmSQL", "ViewSQL"},
        {"TfrmExecScript", "ViewScript"},
        {"TfrmField", "ViewField"},
        {"TfrmTemplate", "ViewTemplate"},
        {"TfrmSQLCatch", "ViewSQLCatch"},
        {"TfrmSQLCRUD", "ViewSQLCRUD"},
        {"TfrmUserList", "AdminUser"},
        {"TfrmStorage", "AdminStorage"},
        {"TfrmSession", "AdminSession"},
        {"TfrmLock", "AdminLock"},
        {"TfrmDB", "AdminDatabase"},
        {"TfrmPerform", "AdminPerform"},
        {"TfrmExp", "AdminExport"},
        {"TfrmImp", "AdminImport"},
        {"TfrmLoader", "AdminLoad"},
        {"TfrmUserCommand", "ToolCommandSetup"},
        {"TfrmXLSSetup", "ToolReportSetup"},
        {"TfrmOption", "ToolOption"},
        {"TfrmComp", "ViewComp"},
        {"TfrmIndexAdviser", "ToolIndexAdviser"},
        {"TfrmEditorOption", "ToolEditorOption"},
        {"TfrmScriptOption", "ToolScriptOption"},
        {"TfrmDBLinkList", ""},
        {"TfrmEventList", ""},
        {"TfrmDBTest", ""},
        {"hlpMain", ""},
        {"TfrmSupport", ""},
        {"TfrmGrant", ""},
        {"TfrmComment", ""},
        {"TfrmAnalyze", ""},
        {"TfrmPrint", ""},
        {"TfrmDataGenerate", ""},
        {"TfrmExpdp", ""},
        {"TfrmImpdp", ""},
        {"TfrmMatrix", ""},
    };
    // Registering again (every test's start does) changes nothing.
    RegisterProgramParts();
    QStringList windows, keys;
    for (const TWindowDef &d : FrameWindows()) {
        windows.append(QString::fromLatin1(d.Window));
        keys.append(QString::fromLatin1(d.KeyName));
    }
    QStringList expectedWindows, expectedKeys;
    for (const auto &e : expected) {
        expectedWindows.append(QString::fromLatin1(e.Window));
        expectedKeys.append(QString::fromLatin1(e.KeyName));
    }
    // Compared as text, so that a failure reads as names.
    EXPECT_EQ(windows.join(u' ').toStdString(), expectedWindows.join(u' ').toStdString());
    EXPECT_EQ(keys.join(u' ').toStdString(), expectedKeys.join(u' ').toStdString());
    // The windows' values close the table of stored shortcut values, in the same order.
    QStringList stored;
    for (const TShortcutDef &d : ShortcutTable())
        stored.append(QString::fromLatin1(d.Name));
    expectedKeys.removeAll(QString());
    EXPECT_EQ(stored.size(), 67);
    EXPECT_EQ(stored.mid(stored.size() - expectedKeys.size()).join(u' ').toStdString(),
              expectedKeys.join(u' ').toStdString());
    // The orders are unique, so no registration order can change this one.
    QSet<int> orders;
    for (const TWindowDef &d : FrameWindows()) {
        EXPECT_FALSE(orders.contains(d.Order)) << d.Window;
        orders.insert(d.Order);
    }
}

TEST_F(ProgramWindowRecords, NameTheirWindowCommandAndKeyOnce)
{
    QSet<QString> windows, actions, keys, objectActions;
    for (const TWindowDef &d : FrameWindows()) {
        const QString window = QString::fromLatin1(d.Window);
        EXPECT_FALSE(windows.contains(window)) << d.Window;
        windows.insert(window);
        if (*d.Action) {
            EXPECT_FALSE(actions.contains(QLatin1String(d.Action))) << d.Action;
            actions.insert(QLatin1String(d.Action));
            EXPECT_NE(d.Menu, wgNone) << d.Action;
        }
        if (*d.KeyName) {
            EXPECT_FALSE(keys.contains(QLatin1String(d.KeyName))) << d.KeyName;
            keys.insert(QLatin1String(d.KeyName));
        }
        if (*d.ObjectAction) {
            EXPECT_FALSE(objectActions.contains(QLatin1String(d.ObjectAction))) << d.ObjectAction;
            objectActions.insert(QLatin1String(d.ObjectAction));
        }
        // A window's help context has a page of its own.
        if (d.HelpContext != 0) {
            EXPECT_NE(HelpPageOfContext(d.HelpContext), HelpContentsPage()) << d.Window;
        }
    }
    // A folder below a window's own reaches it through its id: one record carries each.
    for (TWindowId id : {TWindowId::SQL, TWindowId::Field, TWindowId::Export, TWindowId::Loader, TWindowId::Analyze,
                         TWindowId::Print, TWindowId::DataGenerate, TWindowId::ExportDp, TWindowId::ImportDp}) {
        const auto carried = std::count_if(FrameWindows().begin(), FrameWindows().end(),
                                           [id](const TWindowDef &d) { return d.Id == id; });
        EXPECT_EQ(carried, 1) << int(id);
        EXPECT_EQ(FrameWindowOfId(id)->Id, id) << int(id);
    }
    EXPECT_EQ(FrameWindowOfId(TWindowId::None), nullptr);
    // The stored shortcut values stay unique with the windows' ones among them.
    QSet<QString> stored;
    for (const TShortcutDef &d : ShortcutTable()) {
        EXPECT_FALSE(stored.contains(QString::fromLatin1(d.Name).toCaseFolded())) << d.Name;
        stored.insert(QString::fromLatin1(d.Name).toCaseFolded());
    }
}

TEST_F(ProgramWindowRecords, TheFramePlacesEachCommandAsItsRecordSays)
{
    testsupport::expectFramePlacesEveryRecord(makeFrame());
}

// The reference window belongs to no connection: its command is enabled while the
// connection box has items, and opens with none of them selected.
TEST_F(ProgramWindowRecords, TheReferenceWindowOpensWithNoConnectionSelected)
{
    QStringList opened;
    const TWindowOpener previous = RegisterWindowOpener(QStringLiteral("TfrmTemplate"),
                                                        [&opened](const TWindowOpenArgs &) { opened.append("TfrmTemplate"); });
    const auto restore = qScopeGuard([&previous] { RegisterWindowOpener(QStringLiteral("TfrmTemplate"), previous); });
    TfrmMain &f = makeFrame();
    f.cmbDBNameChange();
    QAction *reference = f.Action(QStringLiteral("actViewTemplate"));
    EXPECT_FALSE(reference->isEnabled());
    connect("u", "db1");
    f.cmbDBName->setCurrentIndex(-1);
    f.cmbDBNameChange();
    ASSERT_EQ(f.CurrentForm(), nullptr);
    EXPECT_TRUE(reference->isEnabled());
    EXPECT_FALSE(f.Action(QStringLiteral("actAdminSession"))->isEnabled());
    reference->trigger();
    EXPECT_EQ(opened, QStringList({"TfrmTemplate"}));
}

} // namespace
