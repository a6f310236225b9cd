// Checks that the frame places every registered window record's command as the record
// says: the core's tests run it over records of their own, the program's over the real ones.
#pragma once

#include "core/fmain.h"
#include "core/fmainwindows.h"
#include "core/ktctlbar.h"
#include "core/ktmenubar.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QStringList>
#include <QToolButton>

#include <gtest/gtest.h>

#include <initializer_list>

namespace testsupport {

// Registers records of a test's own for as long as it lives.
class ScopedFrameWindows {
public:
    explicit ScopedFrameWindows(std::initializer_list<TWindowDef> Defs) : m_defs(Defs)
    {
        for (const TWindowDef &d : m_defs)
            RegisterFrameWindow(d);
    }
    ~ScopedFrameWindows()
    {
        for (const TWindowDef &d : m_defs)
            UnregisterFrameWindow(d.Window);
    }
    ScopedFrameWindows(const ScopedFrameWindows &) = delete;
    ScopedFrameWindows &operator=(const ScopedFrameWindows &) = delete;

private:
    QList<TWindowDef> m_defs;
};

// Every menu item of a menu, submenus included, by object name.
inline void collectMenuItems(const QMenu *menu, QStringList &items)
{
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            items.append(a->objectName());
        if (a->menu())
            collectMenuItems(a->menu(), items);
    }
}

inline void expectFramePlacesEveryRecord(TfrmMain &f)
{
    QStringList items;
    for (QAction *a : f.mnuMain->actions())
        collectMenuItems(a->menu(), items);
    QStringList popup;
    collectMenuItems(f.popEditor, popup);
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

} // namespace testsupport
