// Every window of the program opened the way its user opens it, from a menu of the menu
// bar or a button, with the frame active: the window comes to the front, and while it is
// the active one the frame's menu bar shows its own menu between 編集 and 表示, and F1
// in it opens its own page of the help.
#include "programfixture.h"
#include "support/barfit.h"

#include "core/kthhelp.h"
#include "security/flists.h"

#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolBar>
#include <QTextBrowser>
#include <QToolButton>

namespace {

using namespace testsupport;

enum TOpener {
    byMenu,        // an item of the menu bar (the frame's menus and the active window's)
    byButton,      // a tool button of the frame
    byObject,      // an item of the connection window's menu, with Objects selected in its list
};

struct TWindowCase {
    const char *Window;     // the class of the window that opens
    TOpener By;
    const char *Opener;     // the menu item's or the button's object name
    const char *Menu;       // the caption of the window's own menu; "" for a window without one
    QList<const char *> Objects = {};   // {tree path..., object} for byObject
    const char *Before = "";            // a window to open first whose menu holds the opener
    const char *Page = "";              // a page of that window to show first
};

// The windows of Advanced Server alone (database links, synonyms, wait events) cannot
// open on PostgreSQL; their menus go the same way as every other window's.
const TWindowCase kWindows[] = {
    {"TfrmSQL", byMenu, "actViewSQL", "SQL実行(&O)"},
    {"TfrmExecScript", byMenu, "actViewScript", "スクリプト実行(&O)"},
    {"TfrmField", byMenu, "actViewField", ""},
    {"TfrmComp", byMenu, "actViewComp", ""},
    {"TfrmSQLCatch", byMenu, "actViewSQLCatch", "SQLキャッチ(&O)"},
    {"TfrmSQLCRUD", byMenu, "actViewSQLCRUD", "テーブルアクセス表(&O)"},
    {"TfrmIndexAdviser", byMenu, "actToolIndexAdviser", ""},
    {"TfrmDBTest", byMenu, "actToolDBTest", ""},
    {"TfrmUserList", byMenu, "actAdminUser", "ユーザー情報(&O)"},
    {"TfrmStorage", byMenu, "actAdminStorage", "テーブルスペース情報(&O)"},
    {"TfrmSession", byMenu, "actAdminSession", "セッション情報(&O)"},
    {"TfrmLock", byMenu, "actAdminLock", ""},
    {"TfrmDB", byMenu, "actAdminDatabase", ""},
    {"TfrmPerform", byMenu, "actAdminPerform", ""},
    {"TfrmExp", byMenu, "actAdminExport", ""},
    {"TfrmImp", byMenu, "actAdminImport", ""},
    {"TfrmLoader", byMenu, "actAdminLoad", ""},
    {"TfrmTable", byButton, "btnNewTable", "TABLE(&O)"},
    {"TfrmIndex", byButton, "btnNewIndex", "INDEX(&O)"},
    {"TfrmView", byButton, "btnNewView", "VIEW(&O)"},
    {"TfrmSource", byButton, "btnNewFunc", "FUNCTION(&O)"},
    {"TfrmSource", byButton, "btnNewProc", "PROCEDURE(&O)"},
    {"TfrmSource", byButton, "btnNewType", "TYPE(&O)"},
    {"TfrmTrigger", byButton, "btnNewTrigger", "TRIGGER(&O)"},
    {"TfrmSeq", byButton, "btnNewSeq", "SEQUENCE(&O)"},
    {"TfrmMView", byButton, "btnNewMView", "MATERIALIZED VIEW(&O)"},
    {"TfrmConst", byButton, "btnNewConst", "CONSTRAINT(&O)"},
    {"TfrmRule", byButton, "btnNewRule", "RULE(&O)"},
    {"TfrmAggregate", byButton, "btnNewAgrg", "AGGREGATE(&O)"},
    {"TfrmUser", byMenu, "actNew", "USER(&O)", {}, "actAdminUser", "tabUser"},
    {"TfrmRole", byMenu, "actNew", "ROLE(&O)", {}, "actAdminUser", "tabRole"},
    {"TfrmSchema", byMenu, "actNew", "SCHEMA(&O)", {}, "actAdminUser", "tabSchema"},
    {"TfrmTBS", byMenu, "actNew", "TABLESPACE(&O)", {}, "actAdminStorage"},
    {"TfrmGrant", byObject, "actGrant", "権限付与(&O)", {"public", "TABLE", "t"}},
    {"TfrmMatrix", byObject, "actMatrix", "マトリックス表(&O)", {"public", "TABLE", "t"}},
    {"TfrmAnalyze", byObject, "actAnalyze", "", {"public", "TABLE", "t"}},
    {"TfrmComment", byObject, "actComment", "", {"public", "FUNCTION", "f"}},
    {"TfrmExecProc", byObject, "actExec", "", {"public", "FUNCTION", "f"}},
};

// The help page of each window class, and of the connection window the others start from.
const struct {
    const char *Window;
    const char *Page;
} kHelpPages[] = {
    {"TfrmObject", "connection.html"},   {"TfrmSQL", "sql.html"},
    {"TfrmExecScript", "script.html"},   {"TfrmField", "field.html"},
    {"TfrmComp", "compare.html"},        {"TfrmSQLCatch", "sqlcatch.html"},
    {"TfrmSQLCRUD", "crud.html"},        {"TfrmIndexAdviser", "indexadviser.html"},
    {"TfrmDBTest", "loadtest.html"},     {"TfrmUserList", "userlist.html"},
    {"TfrmStorage", "storage.html"},     {"TfrmSession", "session.html"},
    {"TfrmLock", "lock.html"},           {"TfrmDB", "server.html"},
    {"TfrmPerform", "perform.html"},     {"TfrmExp", "backup.html"},
    {"TfrmImp", "restore.html"},         {"TfrmLoader", "load.html"},
    {"TfrmTable", "table.html"},         {"TfrmIndex", "indexeditor.html"},
    {"TfrmView", "view.html"},           {"TfrmSource", "source.html"},
    {"TfrmTrigger", "trigger.html"},     {"TfrmSeq", "sequence.html"},
    {"TfrmMView", "mview.html"},         {"TfrmConst", "constraint.html"},
    {"TfrmRule", "rule.html"},           {"TfrmAggregate", "aggregate.html"},
    {"TfrmUser", "role.html#user"},      {"TfrmRole", "role.html"},
    {"TfrmSchema", "schema.html"},       {"TfrmTBS", "tablespace.html"},
    {"TfrmGrant", "grant.html"},         {"TfrmMatrix", "matrix.html"},
    {"TfrmAnalyze", "analyze.html"},     {"TfrmComment", "comment.html"},
    {"TfrmExecProc", "execproc.html"},
};

// The controls of Window's shown command bars that lie on top of one another or outside
// their bar: a control the bar never placed covers the bar's first buttons.
QStringList overlappingBarControls(QWidget *Window)
{
    QStringList found;
    for (QToolBar *bar : Window->findChildren<QToolBar *>()) {
        if (!bar->isVisibleTo(Window))
            continue;
        QList<QWidget *> shown;
        for (QWidget *w : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(bar) && !w->objectName().startsWith(QLatin1String("qt_toolbar_ext")))
                shown.append(w);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QString name = bar->objectName() + QLatin1Char('.') + shown[i]->objectName();
            if (!bar->rect().contains(shown[i]->geometry()))
                found.append(name + QStringLiteral(" outside"));
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    found.append(name + QStringLiteral(" over ") + shown[j]->objectName());
        }
    }
    return found;
}

QString helpPageOf(const char *Window)
{
    for (const auto &h : kHelpPages)
        if (qstrcmp(h.Window, Window) == 0)
            return QString::fromLatin1(h.Page);
    return {};
}

// The page the help window shows ("sql.html", "role.html#user"), empty while it is closed.
QString shownHelpPage()
{
    QTextBrowser *browser = HelpBrowser();
    if (!browser || !browser->window()->isVisible())
        return {};
    const QUrl page = browser->source();
    return page.fileName() + (page.hasFragment() ? QLatin1Char('#') + page.fragment() : QString());
}

// Presses F1 in Window (or the window that holds it) and returns the page the help window
// then shows; the help window is closed again.
QString pageOfF1(QWidget *Window)
{
    keyTo(Window, Qt::Key_F1);
    QString shown;
    if (!QTest::qWaitFor([&] { return !(shown = shownHelpPage()).isEmpty(); }, kActiveWaitMs))
        return QStringLiteral("(no help window)");
    if (QTextBrowser *browser = HelpBrowser())
        delete browser->window();
    return shown;
}

class EveryWindow : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("windows"),
                      QStringLiteral("CREATE EXTENSION pg_stat_statements;"
                                     "CREATE TABLE t (id int PRIMARY KEY, v text);"
                                     "CREATE FUNCTION f(a int) RETURNS int LANGUAGE sql AS 'SELECT a';"));
    }

    // Opens the case's window: the window once it is in front, or the frame when the window
    // ran modally and was closed again.
    QWidget *open(const TWindowCase &c)
    {
        if (*c.Before) {
            if (!chooseMenuItem(*frame, QString::fromLatin1(c.Before)))
                return nullptr;
            TktMDIChild *list = waitForActiveChild<TktMDIChild>(*frame);
            if (list && *c.Page)
                if (auto *pages = list->findChild<QTabWidget *>())
                    pages->setCurrentWidget(list->findChild<QWidget *>(QString::fromLatin1(c.Page)));
        }
        if (c.By == byObject) {
            if (!activateChild(*frame, conn))
                return nullptr;
            QStringList path;
            for (const char *step : c.Objects)
                path.append(QString::fromUtf8(step));
            const QString object = path.takeLast();
            if (!showObjects(path) || !selectObject(object)) {
                ADD_FAILURE() << "no object " << object.toStdString();
                return nullptr;
            }
        }
        TktMDIChild *before = frame->ActiveMDIChild();
        // A window that runs modally (the statistics window) is seen and closed while it runs,
        // after F1 in it when asked.
        bool modal = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                for (TktMDIChild *w : dialog->findChildren<TktMDIChild *>())
                    if (w->metaObject()->className() == QByteArray(c.Window) && !modal) {
                        modal = true;
                        if (helpInModal && activateWindow(dialog))
                            modalHelpPage = pageOfF1(dialog);
                        w->CloseWithoutQuery();
                    }
        });
        watch.start();
        if (c.By == byButton) {
            auto *button = frame->findChild<QToolButton *>(QString::fromLatin1(c.Opener));
            if (!button || !button->isVisible() || !button->isEnabled()) {
                ADD_FAILURE() << "no button " << c.Opener;
                return nullptr;
            }
            click(button);
        } else if (!chooseMenuItem(*frame, QString::fromLatin1(c.Opener))) {
            return nullptr;
        }
        watch.stop();
        if (modal)
            return frame.get();
        // A tool window of its own (the table and column browser) comes to the front
        // above the frame; the others are the frame's active child.
        TktMDIChild *opened = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            opened = qobject_cast<TktMDIChild *>(QApplication::activeWindow());
            if (!opened)
                opened = frame->ActiveMDIChild();
            return opened && opened != before && opened->metaObject()->className() == QByteArray(c.Window);
        }, kActiveWaitMs);
        if (!shown)
            ADD_FAILURE() << "in front: " << (opened ? opened->metaObject()->className() : "nothing")
                          << (sink.requests().isEmpty() ? std::string() : "; said: " + sink.last().Text.toStdString());
        return shown ? opened : nullptr;
    }
    // Closes Window without its questions: a window of its own alone, a window of the
    // frame with every other one the case opened, all but the connection window.
    void closeOpened(TktMDIChild *Window)
    {
        if (!Window->SubWindow()) {
            Window->CloseWithoutQuery();
            return;
        }
        for (TktMDIChild *child : frame->MDIChildList())
            if (child != conn)
                child->CloseWithoutQuery();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Set, F1 is pressed in a modal window before it is closed, and its page kept here.
    bool helpInModal = false;
    QString modalHelpPage;

    // The captions of the menus the bar shows now.
    QStringList barCaptions() const
    {
        QStringList captions;
        for (QMenu *menu : barMenus(*frame))
            captions.append(menu->title());
        return captions;
    }
};

TEST_F(EveryWindow, OpensFromItsMenuOrButtonAndShowsItsMenuWhileActive)
{
    // The frame's own menus: the bar without the connection window's.
    QStringList frameMenus = barCaptions();
    for (QMenu *menu : conn->MergedMenus())
        frameMenus.removeAll(menu->title());
    for (const TWindowCase &c : kWindows) {
        SCOPED_TRACE(std::string(c.Window) + " from " + c.Opener);
        QWidget *opened = open(c);
        ASSERT_NE(opened, nullptr) << "did not open";
        auto *window = qobject_cast<TktMDIChild *>(opened);
        if (!window || !window->SubWindow()) {
            EXPECT_EQ(*c.Menu, '\0') << "a window of its own shows no menu";
            if (window)
                window->CloseWithoutQuery();
            continue;
        }
        ASSERT_TRUE(activateChild(*frame, window));
        QStringList expected = frameMenus;
        if (*c.Menu)
            expected.insert(expected.indexOf(QStringLiteral("表示(&V)")), QString::fromUtf8(c.Menu));
        EXPECT_EQ(barCaptions(), expected);
        // Every menu the window builds is on the bar, and only while it is active.
        for (QMenu *menu : window->MergedMenus())
            EXPECT_TRUE(barMenus(*frame).contains(menu)) << menu->title().toStdString();
        ASSERT_TRUE(activateChild(*frame, conn));
        for (QMenu *menu : window->MergedMenus())
            EXPECT_FALSE(barMenus(*frame).contains(menu)) << menu->title().toStdString();
        // Closed without its questions, with every window it opened before it.
        for (TktMDIChild *child : frame->MDIChildList())
            if (child != conn)
                child->CloseWithoutQuery();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// At the size it first shows with, every window lies inside the frame's work area and its
// command bars show all they hold: nothing behind a bar's overflow arrow, no control over
// another.
TEST_F(EveryWindow, CommandBarsShowEveryControlAtTheFirstSize)
{
    for (const TWindowCase &c : kWindows) {
        SCOPED_TRACE(std::string(c.Window) + " from " + c.Opener);
        QWidget *opened = open(c);
        ASSERT_NE(opened, nullptr) << "did not open";
        if (opened == frame.get())
            continue;
        auto *window = qobject_cast<TktMDIChild *>(opened);
        ASSERT_NE(window, nullptr);
        if (QMdiSubWindow *sub = window->SubWindow()) {
            ASSERT_FALSE(sub->isMaximized());
            // Caption and borders within the frame's work area: nothing to scroll to.
            const QRect area = sub->parentWidget()->rect();
            EXPECT_TRUE(area.contains(sub->geometry())) << "area " << area.width() << "x" << area.height()
                << ", window at " << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height();
        }
        EXPECT_EQ(OverflowingBars(window).join(u' ').toStdString(), "") << window->size().width();
        EXPECT_EQ(overlappingBarControls(window).join(u' ').toStdString(), "");
        closeOpened(window);
    }
}

TEST_F(EveryWindow, F1OpensTheActiveWindowsOwnHelpPage)
{
    ASSERT_TRUE(activateChild(*frame, conn));
    conn->pnlObject->lstObject->setFocus();
    EXPECT_EQ(pageOfF1(conn).toStdString(), helpPageOf("TfrmObject").toStdString());
    helpInModal = true;
    for (const TWindowCase &c : kWindows) {
        SCOPED_TRACE(std::string(c.Window) + " from " + c.Opener);
        ASSERT_TRUE(activateWindow(frame.get()));
        modalHelpPage.clear();
        QWidget *opened = open(c);
        ASSERT_NE(opened, nullptr) << "did not open";
        if (opened == frame.get()) {
            EXPECT_EQ(modalHelpPage.toStdString(), helpPageOf(c.Window).toStdString());
            continue;
        }
        auto *window = qobject_cast<TktMDIChild *>(opened);
        ASSERT_NE(window, nullptr);
        if (window->SubWindow())
            ASSERT_TRUE(activateChild(*frame, window));
        else
            ASSERT_TRUE(activateWindow(window));
        const QWidget *focus = QApplication::focusWidget();
        const std::string focused = focus ? focus->metaObject()->className() : "nothing";
        EXPECT_EQ(pageOfF1(window).toStdString(), helpPageOf(c.Window).toStdString()) << "F1 in " << focused;
        closeOpened(window);
    }
}

} // namespace
