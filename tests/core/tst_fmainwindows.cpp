// The records of the frame's windows: each is whole and names its window, command and
// key once, and the frame places every command where its record says, so that adding
// a window is adding a record.
#include "framefixture.h"

#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktctlbar.h"
#include "core/kthhelp.h"
#include "core/ktmenubar.h"
#include "core/ktoptions.h"

#include <QAction>
#include <QComboBox>
#include <QScopeGuard>
#include <QMenu>
#include <QSet>
#include <QToolButton>

#include <algorithm>

namespace {

class WindowRecords : public FrameTest {};

// Every menu item of the menu bar, submenus included, by object name.
void collectItems(const QMenu *menu, QStringList &items)
{
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            items.append(a->objectName());
        if (a->menu())
            collectItems(a->menu(), items);
    }
}

TEST_F(WindowRecords, NameTheirWindowCommandAndKeyOnce)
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
    for (TWindowId id : {TWindowId::SQL, TWindowId::Export, TWindowId::Loader, TWindowId::Analyze, TWindowId::Print,
                           TWindowId::DataGenerate, TWindowId::ExportDp, TWindowId::ImportDp}) {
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

TEST_F(WindowRecords, TheFramePlacesEachCommandAsItsRecordSays)
{
    TfrmMain &f = makeFrame();
    QStringList items;
    for (QAction *a : f.mnuMain->actions())
        collectItems(a->menu(), items);
    QStringList popup;
    collectItems(f.popEditor, popup);
    for (const TWindowDef &d : FrameWindows()) {
        if (!*d.Action)
            continue;
        const QString name = QString::fromLatin1(d.Action);
        QAction *a = f.Action(name);
        ASSERT_NE(a, nullptr) << d.Action;
        EXPECT_EQ(a->text(), QString::fromUtf8(d.Caption)) << d.Action;
        EXPECT_EQ(a->property("ImageIndex").toInt(), d.Image) << d.Action;
        EXPECT_EQ(a->property("Category").toString(), ActionCategoryText(d.Category)) << d.Action;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(d.Key))) << d.Action;
        // The report menu shows its setup through an item of its own.
        const QString item = d.Menu == wgToolsReport ? QStringLiteral("mnuReportSetup") : name;
        EXPECT_EQ(items.count(item), 1) << d.Action;
        EXPECT_EQ(popup.contains(name), d.EditorMenu) << d.Action;
    }
    // Within a group the commands follow their order, whatever order the records are in.
    const TWindowGroup groups[] = {wgView, wgAdminInfo, wgAdminTransfer, wgTools, wgToolsOptions};
    for (TWindowGroup g : groups) {
        qsizetype last = -1;
        for (const TWindowDef *d : FrameWindowsOf(g)) {
            const qsizetype at = items.indexOf(QString::fromLatin1(d->Action));
            EXPECT_GT(at, last) << d->Action;
            last = at;
        }
    }
    // The tool bars end in their windows' buttons, in the same order.
    const std::pair<TktToolBar *, TWindowBar> bars[] = {{f.pnlTool, wbTool}, {f.pnlAdmin, wbAdmin}, {f.pnlTool2, wbTool2}};
    for (const auto &[bar, which] : bars) {
        QStringList buttons;
        for (QToolButton *b : bar->findChildren<QToolButton *>())
            if (b->defaultAction())
                buttons.append(b->defaultAction()->objectName());
        QStringList expected;
        for (const TWindowDef *d : FrameWindowsOf(which)) {
            expected.append(QString::fromLatin1(d->Action));
            if (*d->Button) {
                EXPECT_NE(bar->findChild<QToolButton *>(QString::fromLatin1(d->Button)), nullptr) << d->Button;
            }
        }
        EXPECT_EQ(buttons.mid(buttons.size() - expected.size()), expected) << bar->objectName().toStdString();
    }
}

// The reference window belongs to no connection: its command is enabled while the
// connection box has items, and opens with none of them selected.
TEST_F(WindowRecords, TheReferenceWindowOpensWithNoConnectionSelected)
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
