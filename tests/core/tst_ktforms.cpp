// The work-window base: owner binding, object type and icon, the new-object flag, task
// captions, the close question with its three answers, the TOAST flag per window, the
// schema prefix, page switching from the keyboard, the window messages and modal use.
#include "framefixture.h"
#include "support/activeframe.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktforms.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/kttaskbar.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

using testsupport::FakeDBForm;

// A TktForm whose overridden hooks only record that they ran. Hooks whose sender matters keep a
// list of senders, the others a counter, so a test can check how often a hook was called as well
// as whether it was called.
class WorkWindow : public TktForm {
public:
    explicit WorkWindow(QObject *owner, bool mdi = true)
        : TktForm(owner, mdi)
    {
        setWindowTitle(QStringLiteral("work"));
    }
    void ChangedIsNew() override { ++changedIsNew; }
    // The modified flag is how a compile reports its outcome. With compileSucceeds set to false
    // the flag stays on, and a close answered with Yes then has to keep the window open.
    void Compile(QObject *) override
    {
        ++compiles;
        if (compileSucceeds)
            SetModified(false);
    }
    void DBChange(QObject *sender) override { dbChanges.append(sender); }
    void Reload(QObject *sender) override { reloads.append(sender); }
    void LoadFormLayout() override { ++layoutLoads; }
    void SaveFormLayout() override { ++layoutSaves; }
    void FirstShown() override { ++firstShown; }

    int changedIsNew = 0;
    int compiles = 0;
    bool compileSucceeds = true;
    QList<QObject *> dbChanges;
    QList<QObject *> reloads;
    int layoutLoads = 0;
    int layoutSaves = 0;
    int firstShown = 0;
};

// Delivers the pending deleteLater requests of all objects. Until that happens such an object
// still exists and a QPointer to it is not null, so tests call this before they check whether a
// window is gone.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each test starts with a shown frame and one connection window, db. That window has a task button
// of its own, which the button counts below include.
class WorkWindowTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        makeFrame();
        showFrame();
        db = connect("u", "db");
    }
    // Without an owner the window belongs to db. The task button is made before the window is
    // shown, and tests that need a window without a button, or one not shown yet, construct
    // WorkWindow themselves.
    WorkWindow *open(QObject *owner = nullptr)
    {
        auto *w = new WorkWindow(owner ? owner : db);
        w->CreateTaskButton();
        w->Show();
        return w;
    }
    FakeDBForm *db = nullptr;
};

// The creator decides the owner: a connection window is the owner itself, the frame passes on its
// current connection, a work window passes on its own owner, and any other object gives none.
TEST_F(WorkWindowTest, OwnerComesFromTheCreator)
{
    FakeDBForm *other = connect("v", "db2");
    WorkWindow *byConnection = open(db);
    EXPECT_EQ(byConnection->OwnerForm(), db);
    // Makes the current connection differ from db, so the next check can tell the frame's choice
    // from the default owner.
    frame->ActivateMDIChild(other);
    EXPECT_EQ(open(frame.get())->OwnerForm(), other);   // the current connection window
    EXPECT_EQ(open(byConnection)->OwnerForm(), db);
    QObject stranger;
    EXPECT_EQ(open(&stranger)->OwnerForm(), nullptr);
    // With nothing selected in the connection box, the frame has no current connection to pass on.
    frame->cmbDBName->setCurrentIndex(-1);
    EXPECT_EQ(open(frame.get())->OwnerForm(), nullptr);
}

// Binding has to reach queries at any depth below the window, here one direct child and one under
// a plain QObject. A change of owner must rebind them without another call of BindQueries.
TEST_F(WorkWindowTest, QueriesUseTheOwnersSession)
{
    TDBConnection first, second;
    db->connection = &first;
    FakeDBForm *other = connect("v", "db2");
    other->connection = &second;
    WorkWindow *w = open(db);
    auto *query = new TDBQuery(w);
    auto *nested = new TDBQuery(new QObject(w));
    w->BindQueries();
    EXPECT_EQ(query->Connection(), &first);
    EXPECT_EQ(nested->Connection(), &first);
    w->SetOwnerForm(other);
    EXPECT_EQ(query->Connection(), &second);
    EXPECT_EQ(nested->Connection(), &second);
    // The two connections are locals and end with this function, before the fixture is torn down.
    // The window and its queries have to go first, or the queries would outlive the connections
    // they point to.
    delete w->SubWindow();
}

// QIcon has no comparison operator, so icons are compared by cacheKey, which copies of the same
// icon share.
TEST_F(WorkWindowTest, ObjectTypeSetsIconAndTaskImageOnChangeOnly)
{
    WorkWindow *w = open();
    const QIcon own = frame->imgMain->Icon(0);
    w->setWindowIcon(own);
    w->SetObjType(0);
    EXPECT_EQ(w->windowIcon().cacheKey(), own.cacheKey());
    w->SetObjType(otTable);
    EXPECT_EQ(w->ObjType(), otTable);
    EXPECT_EQ(w->windowIcon().cacheKey(), frame->imgMain->Icon(otTable).cacheKey());
    EXPECT_EQ(w->TaskButton()->icon().cacheKey(), frame->imgMain->Icon(otTable).cacheKey());
}

// The hook runs on every write, even one that repeats the current value: false, true and true
// again make three calls.
TEST_F(WorkWindowTest, WritingIsNewAlwaysTellsTheWindow)
{
    WorkWindow *w = open();
    w->SetIsNew(false);
    w->SetIsNew(true);
    w->SetIsNew(true);
    EXPECT_EQ(w->changedIsNew, 3);
    EXPECT_TRUE(w->IsNew());
}

// A task button shows its caption whole, growing from its standard width up to the room
// the bar has for it; only a caption wider than that gives way, in its middle, so that its
// start and its end stay. The room follows the frame's width and the other buttons.
TEST_F(WorkWindowTest, TaskCaptions)
{
    const QString ellipsis(QChar(0x2026));
    // Fifteen characters repeated twelve times give 180, too many for the bar even in a frame 1200
    // pixels wide.
    const QString tooWide = QStringLiteral("テーブル定義情報の編集画面です").repeated(12);
    struct {
        const char *what;
        QString caption;
        bool whole;
    } cases[] = {
        {"twelve characters stay whole", "123456789012", true},
        {"thirteen stay whole too", "1234567890123", true},
        {"a tool window on a connection", "セッション情報 tessaly_demo", true},
        {"a caption wider than two standard buttons, with room for it",
         "パフォーマンス情報 tessaly_demo@127.0.0.1:5432", true},
        {"a caption wider than the bar keeps its start and its end", tooWide, false},
        {"an empty caption", "", true},
    };
    // The room for a button depends on the frame's width, so the width is fixed first and the
    // layout gets a chance to settle before ButtonRoom is read.
    frame->resize(1200, frame->height());
    QApplication::processEvents();
    WorkWindow *w = open();
    const int room = frame->tolTask->ButtonRoom();
    // Checks the table's premise: there has to be more room than the standard maximum, or the long
    // captions marked as whole could not be shown whole.
    EXPECT_GT(room, TktTaskBar::MaxButtonWidth);
    for (const auto &c : cases) {
        w->SetTaskCaption(c.caption);
        const QString shown = w->TaskCaption();
        QToolButton *button = w->TaskButton();
        EXPECT_GE(button->width(), TktTaskBar::ButtonWidth) << c.what;
        EXPECT_LE(button->width(), room) << c.what;
        // The button has room for what it shows.
        EXPECT_GE(button->width(), button->sizeHint().width()) << c.what;
        if (c.whole) {
            EXPECT_EQ(shown, c.caption) << c.what;
        } else {
            EXPECT_TRUE(shown.contains(ellipsis)) << c.what;
            // Three characters at each end are enough to show that the cut is in the middle. For
            // the wide caption these are テーブ at the start and 面です at the end.
            EXPECT_TRUE(shown.startsWith(c.caption.left(3))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(c.caption.right(3))) << shown.toStdString();
        }
    }
    // A narrower frame leaves less room: the caption gives way, and comes back whole.
    const QString wide = QStringLiteral("パフォーマンス情報 tessaly_demo@127.0.0.1:5432 ").repeated(3);
    w->SetTaskCaption(wide);
    EXPECT_EQ(w->TaskCaption(), wide);
    frame->resize(400, frame->height());
    QApplication::processEvents();
    EXPECT_TRUE(w->TaskCaption().contains(ellipsis));
    // In a very narrow frame the visible bar can be smaller than the standard maximum width, so
    // the larger of the two is the limit.
    EXPECT_LE(w->TaskButton()->width(), std::max(int(TktTaskBar::MaxButtonWidth), frame->scrTask->width()));
    frame->resize(1200, frame->height());
    QApplication::processEvents();
    // No caption is set again after the resize, so the full text must be kept apart from the
    // shortened one on the button.
    EXPECT_EQ(w->TaskCaption(), wide);
    // CreateTaskButton was not called for this window. There is no button to carry a caption, so
    // setting one has no effect and reading it gives an empty text.
    auto *plain = new WorkWindow(db);
    plain->SetTaskCaption(QStringLiteral("anything"));
    EXPECT_TRUE(plain->TaskCaption().isEmpty());
}

TEST_F(WorkWindowTest, TaskButtonIsCreatedOnceAndMovesToTheEnd)
{
    WorkWindow *first = open();
    WorkWindow *second = open();
    QToolButton *button = first->TaskButton();
    // A second call keeps the existing button and moves it to the end: the order db, first, second
    // becomes db, second, first. That is why second is expected at index 1.
    first->CreateTaskButton();
    EXPECT_EQ(first->TaskButton(), button);
    const QList<QToolButton *> buttons = frame->tolTask->Buttons();
    // The two work windows and the connection window db.
    EXPECT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons.last(), button);
    EXPECT_EQ(buttons.indexOf(second->TaskButton()), 1);
    EXPECT_EQ(button->size(), QSize(104, 24));
    // The hint follows the caption.
    first->setWindowTitle(QStringLiteral("new caption"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("new caption"));
    // Clicking it brings its window to the front.
    button->click();
    EXPECT_EQ(frame->ActiveMDIChild(), first);
    // Deleting the subwindow takes the work window and its task button along, which leaves db and
    // first.
    delete second->SubWindow();
    EXPECT_EQ(frame->tolTask->Buttons().size(), 2);
}

// Each row opens a fresh window, sets its state, closes it through its subwindow as a user would,
// and compares the questions asked and whether the window survived.
TEST_F(WorkWindowTest, CloseQuestion)
{
    struct {
        const char *what;
        bool modified;
        bool toast;
        // Zero means that no answer is queued, for the rows in which no question may appear.
        int answer;
        bool compileSucceeds;
        bool asked;
        int compiles;
        bool closes;
    } cases[] = {
        {"unchanged: no question", false, false, 0, true, false, 0, true},
        {"TOAST object: no question", true, true, 0, true, false, 0, true},
        {"Yes compiles and closes", true, false, IDYES, true, true, 1, true},
        {"Yes with a failing compile keeps it open", true, false, IDYES, false, true, 1, false},
        {"No closes without compiling", true, false, IDNO, true, true, 0, true},
        {"Cancel keeps it open", true, false, IDCANCEL, true, true, 0, false},
    };
    for (const auto &c : cases) {
        WorkWindow *w = open();
        QPointer<WorkWindow> alive(w);
        w->SetModified(c.modified);
        w->ToastObjectOpen = c.toast;
        w->compileSucceeds = c.compileSucceeds;
        // The sink collects requests over all rows, so each row counts only those added since this
        // point.
        const qsizetype before = sink.requests().size();
        if (c.answer)
            sink.answerWith(c.answer);
        w->SubWindow()->close();
        flushDeletes();
        EXPECT_EQ(sink.requests().size() - before, c.asked ? 1 : 0) << c.what;
        if (c.asked) {
            EXPECT_EQ(sink.last().Text, QStringLiteral("情報が変更されています。コンパイルしますか？")) << c.what;
            EXPECT_EQ(sink.last().Flags, MB_YESNOCANCEL | MB_ICONQUESTION) << c.what;
        }
        EXPECT_EQ(alive.isNull(), c.closes) << c.what;
        // The counters live in the window and can be read only while it exists, so they are
        // compared in the rows that keep it open.
        if (alive) {
            EXPECT_EQ(alive->compiles, c.compiles) << c.what;
            // A refused close must not save the layout, because the window stays in use.
            EXPECT_EQ(alive->layoutSaves, 0) << c.what;
            // An unchanged window closes without a question, so this clean-up needs no queued
            // answer and leaves none for the next row.
            alive->SetModified(false);
            alive->SubWindow()->close();
            flushDeletes();
        }
    }
}

// Loading belongs to the first Show, so constructing the window loads nothing and a second Show
// does not load again. Saving already happens in CloseQuery, before the window really closes.
TEST_F(WorkWindowTest, LayoutIsLoadedBeforeShowingAndSavedOnClosing)
{
    auto *w = new WorkWindow(db);
    EXPECT_EQ(w->layoutLoads, 0);
    w->Show();
    w->Show();
    EXPECT_EQ(w->layoutLoads, 1);
    EXPECT_TRUE(w->CloseQuery());
    EXPECT_EQ(w->layoutSaves, 1);
}

TEST_F(WorkWindowTest, FirstShowWidensTheCommandBarOnce)
{
    auto *w = new WorkWindow(db);
    auto *bar = new QToolBar(w);
    // The object name selects the bar to widen. The second bar has no such name, and its button
    // must stay narrower than 78.
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *ok = bar->addAction(QStringLiteral("OK"));
    auto *other = new QToolBar(w);
    QAction *elsewhere = other->addAction(QStringLiteral("X"));
    EXPECT_EQ(w->firstShown, 0);
    w->Show();
    EXPECT_EQ(bar->widgetForAction(ok)->minimumWidth(), 78);
    EXPECT_LT(other->widgetForAction(elsewhere)->minimumWidth(), 78);
    // Showing the window again after hiding it must not count as a first show.
    w->hide();
    w->Show();
    EXPECT_EQ(w->firstShown, 1);
}

// Both windows are modified but only one carries the flag. If the flag were shared, the other
// window would close without asking.
TEST_F(WorkWindowTest, TheToastFlagBelongsToItsWindow)
{
    WorkWindow *toast = open();
    WorkWindow *other = open();
    toast->ToastObjectOpen = true;
    toast->SetModified(true);
    other->SetModified(true);
    // One answer is enough, since only the window without the flag asks. The request count
    // therefore stays at one after the second CloseQuery.
    sink.answerWith(IDCANCEL);
    EXPECT_FALSE(other->CloseQuery());
    EXPECT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(toast->CloseQuery());
    EXPECT_EQ(sink.requests().size(), 1);
}

TEST_F(WorkWindowTest, SchemaPrefix)
{
    // Has to be set before the window is made, because a window keeps the value this option had at
    // its construction.
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, true);
    struct {
        const char *what;
        TSourceMode mode;
        // The owner setting for script text: 0 always writes the prefix, 1 only when the two
        // schemas differ, 2 never. It counts in smText mode only, so the first row gets its prefix
        // despite a 2.
        int owner;
        QString schema, other, expected;
    } cases[] = {
        {"shown: always the prefix", smShow, 2, "public", "public", "\"public\"."},
        {"shown: blanks only give none", smShow, 0, "  ", "x", ""},
        {"text, setting 0: always", smText, 0, "sales", "sales", "\"sales\"."},
        {"text, setting 1: equal schemas give none", smText, 1, "sales", "sales", ""},
        {"text, setting 1: equal after trimming give none", smText, 1, " sales", "sales ", ""},
        {"text, setting 1: different schemas give the prefix", smText, 1, "sales", "hr", "\"sales\"."},
        {"text, setting 2: never", smText, 2, "sales", "hr", ""},
        {"quoting keeps the untrimmed text", smShow, 0, "my schema", "", "\"my schema\"."},
    };
    WorkWindow *w = open();
    for (const auto &c : cases) {
        testsupport::ScopedValue<int> owner(ScriptOption.Owner, c.owner);
        w->SourceMode = c.mode;
        EXPECT_EQ(w->SchemaPrefix(c.schema, c.other), c.expected) << c.what;
    }
    testsupport::ScopedValue<int> owner(ScriptOption.Owner, 1);
    w->SourceMode = smText;
    EXPECT_EQ(w->SchemaPrefix(QStringLiteral("sales")), QString());
}

// Counts the keys that reach it.
class KeyCounter : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int keys = 0;

protected:
    // Keys other than the modifiers, which come on their own before the key they go with.
    void keyPressEvent(QKeyEvent *e) override
    {
        static const QList<int> modifiers = {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta};
        // Adds one for an ordinary key and nothing for a modifier, so Ctrl+Right counts as one key
        // although two key presses arrive.
        keys += !modifiers.contains(e->key());
        QLineEdit::keyPressEvent(e);
    }
};

// A key as the window system delivers it: to the window, which hands it to the control
// that has the focus now.
void press(QWidget *inWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    testsupport::keyTo(inWindow, key, modifiers);
}

// Ctrl+PageUp and Ctrl+PageDown belong to the window. They never reach the focused control, even
// where there is no other page to switch to or no page control at all.
TEST_F(WorkWindowTest, CtrlPageKeysSwitchPagesAndAreSwallowed)
{
    struct {
        const char *what;
        int pages;   // 0: no page control
    } cases[] = {{"three pages", 3}, {"one page", 1}, {"no page control", 0}};
    for (const auto &c : cases) {
        WorkWindow *w = open();
        QTabWidget *tabs = nullptr;
        KeyCounter *edit = nullptr;
        if (c.pages) {
            tabs = new QTabWidget(w);
            for (int i = 0; i < c.pages; ++i)
                tabs->addTab(new QWidget, QString::number(i));
            edit = new KeyCounter(tabs->widget(0));
        } else {
            edit = new KeyCounter(w);
        }
        w->resize(300, 200);
        tabs ? tabs->resize(280, 180) : void();
        // A control receives the keyboard focus only in an active window, so setFocus below
        // depends on this.
        ASSERT_TRUE(testsupport::activateWindow(frame.get()));
        edit->show();
        edit->setFocus();
        // Two presses take three pages from index 0 to 2. The edit's own page is hidden after the
        // first, so the second shows that switching does not depend on the edit keeping the focus.
        press(edit, Qt::Key_PageDown, Qt::ControlModifier);
        press(edit, Qt::Key_PageDown, Qt::ControlModifier);
        if (c.pages == 3) {
            EXPECT_EQ(tabs->currentIndex(), 2) << c.what;
            // The edit now sits on a hidden page, so this key goes in through the tab bar. One
            // step back leads from index 2 to 1.
            press(tabs->tabBar(), Qt::Key_PageUp, Qt::ControlModifier);
            EXPECT_EQ(tabs->currentIndex(), 1) << c.what;
        } else if (tabs) {
            EXPECT_EQ(tabs->currentIndex(), 0) << c.what;
        }
        EXPECT_EQ(edit->keys, 0) << c.what;
        // Back on the edit's page, a plain key reaches it.
        if (tabs)
            tabs->setCurrentIndex(0);
        edit->setFocus();
        press(edit, Qt::Key_A);
        EXPECT_EQ(edit->keys, 1) << c.what;
        w->SetModified(false);
        delete w->SubWindow();
    }
}

// Counts the keys its key handler is asked about; takes F2.
class KeyTakingWindow : public WorkWindow {
public:
    using WorkWindow::WorkWindow;
    // Returning true means the window has taken the key and the control must not see it. Every
    // other key is left to the base class, which handles the page keys among others.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift) override
    {
        // Recorded before the decision, so a key that is offered twice shows up twice in the list.
        asked.append(Key);
        if (Key == Qt::Key_F2)
            return true;
        return WorkWindow::FormKeyDown(Key, Shift);
    }
    QList<int> asked;
};

// Qt sends a ShortcutOverride event ahead of the key press to the focused control. A handler that
// reacted to both would be asked twice, which is why a Ctrl combination is among the cases.
TEST_F(WorkWindowTest, EachKeyReachesTheWindowsHandlerOnce)
{
    struct {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int reachesControl;
    } cases[] = {
        {"a key the window takes", Qt::Key_F2, Qt::NoModifier, 0},
        {"a key the window leaves", Qt::Key_A, Qt::NoModifier, 1},
        {"a shortcut key the window leaves", Qt::Key_Right, Qt::ControlModifier, 1},
    };
    for (const auto &c : cases) {
        auto *w = new KeyTakingWindow(db);
        w->CreateTaskButton();
        w->Show();
        auto *edit = new KeyCounter(w);
        w->resize(300, 200);
        ASSERT_TRUE(testsupport::activateChild(*frame, w));
        edit->show();
        edit->setFocus();
        // Forgets whatever arrived during activation and focusing, so that only the key under test
        // is compared.
        w->asked.clear();
        press(edit, c.key, c.modifiers);
        // The modifier comes on its own first, and is asked about once too.
        const QList<int> once = c.modifiers ? QList<int>{Qt::Key_Control, c.key} : QList<int>{c.key};
        EXPECT_EQ(w->asked, once) << c.what;
        EXPECT_EQ(edit->keys, c.reachesControl) << c.what;
        w->SetModified(false);
        delete w->SubWindow();
    }
}

TEST_F(WorkWindowTest, WindowMessagesReachEveryWindow)
{
    WorkWindow *a = open();
    WorkWindow *b = open(frame.get());
    frame->BroadcastDBChange();
    // Each window is its own sender, and the one-element list also proves that the message came
    // exactly once.
    EXPECT_EQ(a->dbChanges, QList<QObject *>{a});
    EXPECT_EQ(b->dbChanges, QList<QObject *>{b});
    a->WMKtReload();
    EXPECT_EQ(a->reloads, QList<QObject *>{a});
    // A new connection window tells every window.
    connect("x", "y");
    // One message from the broadcast and one from the new connection window.
    EXPECT_EQ(a->dbChanges.size(), 2);
}

TEST_F(WorkWindowTest, ActivationSelectsTheOwnersConnection)
{
    FakeDBForm *other = connect("v", "db2");
    WorkWindow *w = open(db);
    EXPECT_EQ(frame->CurrentForm(), db);
    frame->ActivateMDIChild(other);
    EXPECT_EQ(frame->CurrentForm(), other);
    frame->ActivateMDIChild(w);
    // Activating a work window selects its owner again, although the other connection was current
    // just before. The checked task button is that of the work window itself.
    EXPECT_EQ(frame->CurrentForm(), db);
    EXPECT_TRUE(w->TaskButton()->isChecked());
    EXPECT_FALSE(other->TaskButton()->isChecked());
}

// The windows form a chain: db owns w, and child was created from w. Closing db first has to ask
// the work windows, and any refusal stops the whole close.
TEST_F(WorkWindowTest, ConnectionWindowAnswersForItsWorkWindowsAndTakesThemAlong)
{
    WorkWindow *w = open(db);
    WorkWindow *child = open(w);
    QPointer<WorkWindow> alive(w), aliveChild(child);
    // Only this window is modified, so each attempt to close the connection asks exactly one
    // question.
    w->SetModified(true);
    sink.answerWith(IDCANCEL);
    db->SubWindow()->close();
    EXPECT_EQ(db->closes, 0);
    EXPECT_EQ(sink.requests().size(), 1);

    // The refused attempt left everything open, so the second one asks again. No lets the close
    // proceed, and all three windows and their task buttons disappear.
    sink.answerWith(IDNO);
    QPointer<FakeDBForm> aliveDB(db);
    db->SubWindow()->close();
    flushDeletes();
    EXPECT_TRUE(aliveDB.isNull());
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(aliveChild.isNull());
    EXPECT_EQ(frame->MDIChildCount(), 0);
    EXPECT_TRUE(frame->tolTask->Buttons().isEmpty());
}

TEST_F(WorkWindowTest, ModalUseReturnsTheResult)
{
    auto *w = new WorkWindow(db, false);
    // ShowModal blocks until the run ends, so the result has to be set from inside its event loop.
    // A timer of zero fires as soon as that loop runs.
    QTimer::singleShot(0, w, [w] { w->SetModalResult(1); });
    EXPECT_EQ(w->ShowModal(), 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->layoutLoads, 1);
    // The same window can be run again, because ShowModal hides it without deleting it. Closing it
    // without a result makes the run return 2.
    QTimer::singleShot(0, w, [w] { w->close(); });
    EXPECT_EQ(w->ShowModal(), 2);
    delete w;
}

TEST_F(WorkWindowTest, ModalUseRunsInADialogWhoseEscAsksTheWindow)
{
    auto *w = new WorkWindow(db, false);
    w->setObjectName(QStringLiteral("frmProbe"));
    w->SetModified(true);
    QWidget *modal = nullptr;
    bool windowInside = false;
    // Runs while ShowModal is blocking, so the locals captured by reference are still alive.
    // During the run w sits inside a dialog, so its window() is that dialog and not w itself.
    QTimer::singleShot(0, w, [&] {
        modal = w->window();
        windowInside = modal != w && qobject_cast<QDialog *>(modal) && modal->isModal() && modal->isVisible();
        // Esc in the dialog asks the window, whose close question is answered Cancel:
        // the run goes on; then No closes it without a result.
        sink.answerWith(IDCANCEL);
        sink.answerWith(IDNO);
        testsupport::keyTo(modal, Qt::Key_Escape);
        EXPECT_TRUE(modal->isVisible());
        testsupport::keyTo(modal, Qt::Key_Escape);
    });
    // The second Esc closed the window without setting a result, which ShowModal reports as
    // IDCANCEL.
    EXPECT_EQ(w->ShowModal(), IDCANCEL);
    EXPECT_TRUE(windowInside);
    EXPECT_EQ(sink.requests().size(), 2);
    // The window is its own top-level window again, for the caller to free.
    EXPECT_TRUE(w->isWindow());
    delete w;
}

TEST_F(WorkWindowTest, ControlSetupRunsOnceBeforeTheFirstShow)
{
    // Static because the rule is not removed at the end of this test and may still be called
    // later, when a local counter would be gone.
    static int seen = 0;
    AddControlSettingsRule([](QWidget *control) {
        if (control->objectName() != QLatin1String("txtProbe"))
            return false;
        ++seen;
        return true;
    });
    // The edit is added between construction and the first Show, so the count of one also shows
    // that the setup runs at the show and not in the constructor.
    auto *w = new WorkWindow(db);
    (new QLineEdit(w))->setObjectName(QStringLiteral("txtProbe"));
    w->Show();
    w->Show();
    EXPECT_EQ(seen, 1);
}

TEST_F(WorkWindowTest, ControlsTakeLettersAsTypedExactlyWhileUseLowerNameIsOn)
{
    static QList<bool> asked;
    // The static initializer registers the rule only once per process. Were the test repeated, a
    // second registration could record each control twice.
    static const bool registered = [] {
        AddControlSettingsRule([](QWidget *control, const TControlSetup &setup) {
            if (control->objectName() != QLatin1String("txtCase"))
                return false;
            asked.append(setup.NormalCharCase);
            return true;
        });
        return true;
    }();
    ASSERT_TRUE(registered);
    for (const bool useLowerName : {false, true}) {
        asked.clear();
        // The window keeps the option as it was when the window was made.
        testsupport::ScopedValue<bool> lower(Option.UseLowerName, useLowerName);
        auto *w = new WorkWindow(db);
        // Reversing the option after construction separates the two possible sources. With
        // useLowerName false the option is true by the time of Show, yet the rule must still be
        // given false.
        Option.UseLowerName = !useLowerName;
        (new QLineEdit(w))->setObjectName(QStringLiteral("txtCase"));
        w->Show();
        EXPECT_EQ(asked, QList<bool>{useLowerName}) << useLowerName;
        w->Release();
    }
}

} // namespace
