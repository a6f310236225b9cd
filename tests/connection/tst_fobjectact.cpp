// The connection window's object-list actions on a logged-on window: the action list,
// the menus and their order, the menu in the frame's bar, the shortcut keys taken from
// the frame, and the handlers over the list's selection as an editor registered for a
// type code sees them.
#include "connfixture.h"

#include "support/scopedvalue.h"

#include "connection/fobjectact.h"
#include "connection/objeditors.h"
#include "connection/objlistitem.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "core/ktapp.h"
#include "core/ktmenubar.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <stdexcept>

namespace {

// Fixture for the tests that look at the actions and menus themselves. It adds no database
// objects; each test calls logon() on its own, since one of them needs two windows side by side.
class ObjectActions : public ConnectionTest {
protected:
    // Reads the bar afresh on each call and keeps its order, so positions in the result can be
    // compared to find neighbours. A list taken earlier does not follow a later change of the
    // active window.
    QStringList menuBarTitles() const
    {
        QStringList titles;
        for (QAction *a : frame->mnuMain->actions())
            titles << a->text();
        return titles;
    }
};

TEST_F(ObjectActions, EveryActionCarriesItsNameCaptionHintImageAndCategory)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    // The count is pinned by hand: adding or removing a table entry has to change this number too.
    // The loop then checks each entry against the action the window built from it.
    ASSERT_EQ(ObjectActionTable().size(), 47);
    for (const TObjectActionDef &d : ObjectActionTable()) {
        SCOPED_TRACE(d.Name);
        auto *a = w->findChild<QAction *>(QString::fromLatin1(d.Name));
        ASSERT_NE(a, nullptr);
        // Action() and a search by object name must lead to the same QAction, because the tests
        // below use both ways to reach one.
        EXPECT_EQ(a, w->Action(QString::fromLatin1(d.Name)));
        EXPECT_EQ(a->text(), QString::fromUtf8(d.Caption));
        const QString hint = a->property("Hint").toString();
        // A hint is two texts joined by one bar: the part before it becomes the tool tip, the part
        // after it the status tip. For actOpen that gives 開く and 選択中のオブジェクトを開きます。 A second bar
        // inside either text would make the split ambiguous.
        EXPECT_EQ(hint.count(QLatin1Char('|')), 1);
        EXPECT_EQ(a->toolTip() + QStringLiteral("|") + a->statusTip(), hint);
        EXPECT_TRUE(a->statusTip().endsWith(QStringLiteral("。")));
        EXPECT_EQ(a->property("ImageIndex").toInt(), d.Image);
        // The Tree flag of the table entry alone decides the category, so a wrong flag shows up
        // here as the wrong one of the two captions.
        EXPECT_EQ(a->property("Category").toString(),
                  d.Tree ? QStringLiteral("オブジェクトツリー") : QStringLiteral("オブジェクトリスト"));
    }
    // One hint is written out in full, because the checks in the loop compare the action's own
    // properties with each other and would also pass on a wrong text.
    EXPECT_EQ(w->Action("actOpen")->property("Hint").toString(), QStringLiteral("開く|選択中のオブジェクトを開きます。"));
}

TEST_F(ObjectActions, NewObjectSubmenuHoldsTheFourteenKindsByTheirCodes)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    // The rows stand in menu order, since the loop below compares by position. Code is the number
    // the action carries in its ImageIndex property.
    const struct {
        const char *Name;
        const char *Caption;
        int Code;
    } rows[] = {
        {"actNewTable", "テーブル(&T)", 45},       {"actNewIndex", "インデックス(&I)", 46},
        {"actNewView", "ビュー(&V)", 47},          {"actNewProc", "プロシージャ(&P)", 51},
        {"actNewFunc", "ファンクション(&F)", 52},  {"actNewPack", "パッケージ(&K)", 53},
        {"actNewType", "タイプ(&O)", 55},          {"actNewTrigger", "トリガー(&G)", 57},
        {"actNewSeq", "シーケンス(&Q)", 58},       {"actNewSynonym", "シノニム(&S)", 60},
        {"actNewMView", "マテリアライズドビュー(&M)", 61}, {"actNewConst", "制約(&N)", 66},
        {"actNewRule", "ルール(&R)", 127},         {"actNewAgrg", "集約関数(&H)", 128},
    };
    auto *menu = w->findChild<QMenu *>("mnuNew1");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("新規作成(&N)"));
    // Separators are actions of a QMenu as well, so an equal count also rules those out. It has to
    // be an ASSERT: the loop indexes the menu's actions by row and would run past the end of a
    // shorter menu.
    ASSERT_EQ(menu->actions().size(), int(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        QAction *a = menu->actions().at(int(i));
        EXPECT_EQ(a->objectName(), QLatin1String(rows[i].Name));
        EXPECT_EQ(a->text(), QString::fromUtf8(rows[i].Caption));
        EXPECT_EQ(a->property("ImageIndex").toInt(), rows[i].Code);
    }
}

TEST_F(ObjectActions, ListMenuStandsInTheFrameBarWhileItsWindowIsActive)
{
    TfrmObject *first = logon();
    ASSERT_NE(first, nullptr);
    const QString title = QStringLiteral("オブジェクトリスト(&O)");
    QStringList titles = menuBarTitles();
    // indexOf() finds the first match only, so the neighbour checks below mean something just when
    // the title stands in the bar once.
    ASSERT_EQ(titles.count(title), 1);
    // Between Edit and View, where the menus of a child window merge.
    EXPECT_EQ(titles.indexOf(title) - 1, titles.indexOf(QStringLiteral("編集(&E)")));
    EXPECT_EQ(titles.indexOf(title) + 1, titles.indexOf(QStringLiteral("表示(&V)")));
    // The windows' menus share one title, so the title cannot tell whose menu is in the bar. The
    // menu's own action can, and the checks after each change of window go by it.
    EXPECT_TRUE(frame->mnuMain->actions().contains(first->mnuObject->menuAction()));

    TfrmObject *second = logon();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    // The window is activated explicitly, so that the checks do not depend on whether logging on
    // already did so. The title count must stay 1: the second menu replaces the first and is not
    // put beside it.
    frame->ActivateMDIChild(second);
    EXPECT_EQ(menuBarTitles().count(title), 1);
    EXPECT_TRUE(frame->mnuMain->actions().contains(second->mnuObject->menuAction()));
    EXPECT_FALSE(frame->mnuMain->actions().contains(first->mnuObject->menuAction()));

    frame->ActivateMDIChild(first);
    EXPECT_TRUE(frame->mnuMain->actions().contains(first->mnuObject->menuAction()));
    // Closing the active window shows the menu of the one activated next; with the
    // last window closed no such menu is left.
    first->SubWindow()->close();
    // Deletions put off with deleteLater() wait for an event loop, and none runs here. This
    // delivers them at once, so that the bar is read after the closed window is gone; first must
    // not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menuBarTitles().count(title), 1);
    EXPECT_TRUE(frame->mnuMain->actions().contains(second->mnuObject->menuAction()));
    second->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menuBarTitles().count(title), 0);
}

TEST_F(ObjectActions, ShortcutsFollowTheFrameActions)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    const QList<TShortCutPair> &pairs = ObjectShortCutTable();
    // The count also bounds the keys made below: Qt::Key_A + i runs from A for pair 0 to S for
    // pair 18. More than 26 pairs would leave the letters.
    ASSERT_EQ(pairs.size(), 19);
    // Every pair gets a key of its own, so a swapped pair would show.
    for (int i = 0; i < pairs.size(); ++i)
        frame->Action(QString::fromLatin1(pairs[i].Frame))
            ->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key(Qt::Key_A + i))));
    // Called after the loop has set the keys of all pairs, so that the window's actions are
    // compared with a complete set. Calling it inside the loop would hide a pair that is
    // overwritten by a later one.
    frame->SetShortCut();
    for (int i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(pairs[i].Own);
        EXPECT_EQ(w->Action(QString::fromLatin1(pairs[i].Own))->shortcut(),
                  QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key(Qt::Key_A + i))));
    }
    // Delete and Rename are compared with whatever key the frame's action has at this moment. Copy
    // and Paste are held to fixed keys instead, Ctrl+C and Ctrl+V.
    EXPECT_EQ(w->Action("actDelete")->shortcut(), frame->Action("actEditDelete")->shortcut());
    EXPECT_EQ(w->Action("actRename")->shortcut(), frame->Action("actEditRename")->shortcut());
    EXPECT_EQ(w->Action("actCopy")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(w->Action("actPaste")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
}

TEST_F(ObjectActions, HandlersOfOtherUnitsRunWhenFilledInAndNothingOtherwise)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    const struct {
        const char *Name;
        // A pointer to a data member: each handler is a field of the window that other code
        // assigns a callable to, so the loop can fill it in through w->*r.Handler.
        TfrmObject::TActionHandler TfrmObject::*Handler;
    } rows[] = {
        {"actCopy", &TfrmObject::actCopyExecute},     {"actPaste", &TfrmObject::actPasteExecute},
        {"actDelete", &TfrmObject::actDeleteExecute}, {"actScript", &TfrmObject::actScriptExecute},
        {"actPrint", &TfrmObject::actPrintExecute},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        QAction *a = w->Action(QString::fromLatin1(r.Name));
        // Whether the action is offered is the state rules' business (tst_objliststate).
        a->setEnabled(true);
        // The first trigger comes before the test has filled in the handler and must pass without
        // effect; a message shown here would be found by the check of the sink after the loop.
        a->trigger();
        QObject *sender = nullptr;
        w->*r.Handler = [&sender](QObject *s) { sender = s; };
        // Enabled once more because QAction::trigger() does nothing on a disabled action, and the
        // first trigger may have led to the states being worked out again.
        a->setEnabled(true);
        a->trigger();
        // The handler receives the QAction that was triggered, so one function can serve several
        // actions and tell them apart.
        EXPECT_EQ(sender, a);
    }
    EXPECT_TRUE(sink.requests().isEmpty());
}

// ---- The handlers on a list of real objects -------------------------------------------------

// What the editor registered for a code was asked to open.
struct TOpened {
    int ObjectType;
    QString Schema;
    QString ObjectName;
    TOpenMode OpenMode;
    // The row count handed over with the open. It is 0 for the opens that ask for no count, which
    // leaves the number to the editor.
    int DefTopRecord;
    // The server's OID for a function, which tells overloads of one name apart; -1 for tables,
    // indexes and views, and for a new object.
    qint64 OID;
    QString TableName;
};

// Fixture with real objects in schema acts and a recording editor registered for four kinds. A
// test logs on with logonActs(), picks rows with item() or function(), selects them and triggers
// an action; opened then tells what the editors were asked for, and the sink which messages came
// up.
class ListActions : public ConnectionTest {
protected:
    static void SetUpTestSuite()
    {
        // The base class goes first, because the statements below run on the db connection it
        // provides.
        ConnectionTest::SetUpTestSuite();
        // Created once for the whole suite, so tests must leave acts as they found it; those that
        // drop and recreate objects make a schema of their own. f1 exists twice on purpose: its
        // overloads can be told apart by OID but not by name. Schema other is empty and serves as
        // a second node in the tree.
        ASSERT_TRUE(db->exec(QStringLiteral(
            "CREATE SCHEMA acts;"
            " CREATE TABLE acts.t1 (id int PRIMARY KEY, x int);"
            " CREATE TABLE acts.t2 (id int);"
            " CREATE INDEX t1_x ON acts.t1 (x);"
            " CREATE VIEW acts.v1 AS SELECT id FROM acts.t1;"
            " CREATE FUNCTION acts.f1(a int) RETURNS int LANGUAGE sql AS 'SELECT 1';"
            " CREATE FUNCTION acts.f1(a text) RETURNS int LANGUAGE sql AS 'SELECT 2';"
            " CREATE SCHEMA other;")));
    }

    // Filled by the editors registered in SetUp() in the order of the calls. It is not emptied
    // between the actions of one test, so a loop over cases has to clear it.
    QList<TOpened> opened;
    // Runs inside the editor call, after the entry was added to opened. During the first open
    // opened.size() is therefore already 1, which the tests use to act on the first object alone.
    std::function<void()> onOpen;
    // The objects whose window does not come up: the editor has said why.
    QStringList refused;
    // SetUp() registers and TearDown() clears by this one list. A test that registers another
    // kind, such as otSynonym, has to clear it itself.
    static inline const QList<int> kCodes = {otTable, otIndex, otView, otFunction};

    void SetUp() override
    {
        ConnectionTest::SetUp();
        for (int code : kCodes)
            RegisterObjectEditor(
                code,
                [this](TfrmObject *Owner, const TObjectEditorArgs &a) -> QWidget * {
                    // Recorded before anything can refuse the open, so a name listed in refused
                    // still appears in opened as asked for.
                    opened.append({a.ObjectType, a.Schema, a.ObjectName, a.OpenMode, a.DefTopRecord, a.OID,
                                   a.TableName});
                    if (onOpen)
                        onOpen();
                    if (refused.contains(a.ObjectName))
                        Abort();
                    // Some window came up; which one the loop does not ask.
                    return Owner;
                },
                {});
    }
    void TearDown() override
    {
        // The registered lambdas hold a pointer to this fixture, and the registry is not part of
        // it. They are replaced by empty ones here, before the fixture is destroyed.
        for (int code : kCodes)
            RegisterObjectEditor(code, {}, {});
        ConnectionTest::TearDown();
    }

    // A window on schema acts whose list shows every object of the schema.
    TfrmObject *logonActs()
    {
        // Both options are set for the time of the logon and the reading of the list; ScopedValue
        // puts the old values back when this function returns. Later code in a test therefore runs
        // with the options it set itself.
        testsupport::ScopedValue<int> order(Option.TreeSort, 0);
        testsupport::ScopedValue<bool> level(Option.ShowLevel1, true);
        TfrmObject *w = logon(values(QStringLiteral("acts")));
        // The caller has to check for null as well: its own ASSERT on the result is what ends the
        // test when the logon fails.
        if (!w)
            return nullptr;
        w->lstTreeChange();
        return w;
    }
    // Returns the first row with this name, or null when there is none; a code below 0 accepts any
    // kind. For f1 it would give whichever overload comes first, so functions with overloads are
    // looked up with function().
    static QTreeWidgetItem *item(TfrmObject *w, const QString &name, int code = -1)
    {
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = w->lstObject->topLevelItem(i);
            if (it->text(0) == name && (code < 0 || ItemImageIndex(it) == code))
                return it;
        }
        return nullptr;
    }
    // Selects exactly the named items (an overload by its argument text, "f1(integer)").
    static void select(TfrmObject *w, const QList<QTreeWidgetItem *> &items)
    {
        // Cleared first, so that rows left selected by an earlier step do not join the new choice.
        // The items must not be null, which callers check after looking them up.
        w->lstObject->clearSelection();
        for (QTreeWidgetItem *it : items)
            it->setSelected(true);
    }
    static QStringList selectedNames(TfrmObject *w)
    {
        QStringList names;
        for (QTreeWidgetItem *it : w->SelectedItems())
            names << it->text(0);
        return names;
    }
    QString oid(const QString &regprocedure) const
    {
        // The server resolves the signature, so any spelling it accepts will do: int and integer
        // give the same OID. The result is text, as the list keeps it; the tests turn it into a
        // number where they compare with an editor's argument.
        return db->scalar(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(regprocedure));
    }
    QTreeWidgetItem *function(TfrmObject *w, const QString &argType) const
    {
        // Both overloads show the name f1, so the row is found by OID. The schema is fixed to
        // acts; the result is null when the list does not show the function.
        const QString wanted = oid(QStringLiteral("acts.f1(%1)").arg(argType));
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = w->lstObject->topLevelItem(i);
            if (ItemImageIndex(it) == otFunction && ItemSubItem(it, siOid) == wanted)
                return it;
        }
        return nullptr;
    }
    // The frame shown and active, so that Esc reaches the loops.
    void activeFrame()
    {
        // Set up before the frame is shown, so that a logon dialog opening along with it is
        // rejected and does not wait for an answer.
        whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
        showFrame();
        frame->activateWindow();
        // An ASSERT leaves only the function it stands in. When the frame does not become active,
        // the failure is recorded here and the calling test still goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
};

TEST_F(ListActions, OpenActionsOpenEverySelectedItemInTheirModeAndDeselectIt)
{
    // actOpen takes its mode from this option, while the other three actions carry their own. That
    // is why its row expects omSource.
    testsupport::ScopedValue<TOpenMode> openMode(Option.OpenMode, omSource);
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem *t1 = item(w, "t1"), *v1 = item(w, "v1"), *f1 = function(w, "int");
    ASSERT_TRUE(t1 && v1 && f1);
    const struct {
        const char *Action;
        TOpenMode Mode;
    } rows[] = {
        {"actOpen", omSource}, {"actOpenDefine", omDefine}, {"actOpenSource", omSource}, {"actOpenData", omData},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Action);
        opened.clear();
        // Selected anew for each action, because the action before has deselected what it opened.
        select(w, {t1, v1, f1});
        QStringList progress;
        // Panel 2 is read while an editor is being called, so this records what the user sees
        // during each open. With three objects the texts must count 1 / 3, 2 / 3 and 3 / 3, which
        // means the panel is written before the window opens.
        onOpen = [&] { progress << frame->stsMain->PanelText(2); };
        w->findChild<QAction *>(r.Action)->trigger();
        ASSERT_EQ(opened.size(), 3);
        for (const TOpened &o : opened) {
            EXPECT_EQ(o.Schema, QStringLiteral("acts"));
            EXPECT_EQ(o.OpenMode, r.Mode);
            EXPECT_EQ(o.DefTopRecord, 0);
            EXPECT_TRUE(o.TableName.isEmpty());
            // The OID goes along for functions only. For t1 and v1 the editor must get -1 and find
            // the object by schema and name.
            EXPECT_EQ(o.OID, o.ObjectType == otFunction ? oid("acts.f1(int)").toInt() : -1);
        }
        EXPECT_EQ(progress, (QStringList{"1 / 3 [ESC]キーを押すと処理を中断", "2 / 3 [ESC]キーを押すと処理を中断",
                                         "3 / 3 [ESC]キーを押すと処理を中断"}));
        EXPECT_TRUE(w->SelectedItems().isEmpty());
        // Once the loop is over the panel must show the object count again and not keep the last
        // progress text.
        EXPECT_EQ(frame->stsMain->PanelText(2), QStringLiteral("%1個のオブジェクトがあります。").arg(w->ObjectCount()));
    }
    // When everything was opened there is nothing to report: an end message appears only if
    // something was left over.
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(ListActions, EscAfterTheFirstItemLeavesTheOthersSelected)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    activeFrame();
    select(w, {item(w, "t1"), item(w, "t2"), item(w, "v1")});
    onOpen = [&] {
        // Esc is sent during the first open alone. The key is queued while the editor is still
        // being called, and the sleep lets enough time pass for the loop to look for it before it
        // takes the next object.
        if (opened.size() == 1) {
            testsupport::keyToSoon(w, Qt::Key_Escape);
            QThread::msleep(150);
        }
    };
    w->findChild<QAction *>("actOpenDefine")->trigger();
    EXPECT_EQ(opened.size(), 1);
    // Of the three selected objects the first was finished and deselected, so 3 - 1 = 2 stay
    // selected. The message gives the same two numbers.
    EXPECT_EQ(w->SelectedItems().size(), 2);
    // The end says what was opened as well as what was not.
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_EQ(sink.last().Text,
              QStringLiteral("処理を中断しました。1 個のオブジェクトを開きました。2 個のオブジェクトは開いていません。"));
}

// A table dropped and made anew since the list was read is not the one chosen: Enter opens
// its twin "t" alone, and one message names the one not opened, which stays selected.
TEST_F(ListActions, AnObjectMadeAnewSinceTheListWasReadIsNotOpenedAndIsNamed)
{
    // The second name contains the quotation marks: in SQL the quoted name \"\"\"t\"\"\" stands
    // for the three characters \"t\". Code that mixes up a name with its quoted form would take
    // one table for the other.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA actw; CREATE TABLE actw.t (x int);"
                                        " CREATE TABLE actw.\"\"\"t\"\"\" (x int)")));
    testsupport::ScopedValue<int> order(Option.TreeSort, 0);
    testsupport::ScopedValue<bool> level(Option.ShowLevel1, true);
    TfrmObject *w = logon(values(QStringLiteral("actw")));
    ASSERT_NE(w, nullptr);
    w->lstTreeChange();
    activeFrame();
    QTreeWidgetItem *plain = item(w, "t"), *quoted = item(w, "\"t\"");
    ASSERT_TRUE(plain && quoted);
    select(w, {plain, quoted});
    // The new table has the old name but another OID, and the list still holds the row read
    // before. A check by name alone would not notice the difference.
    ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE actw.t; CREATE TABLE actw.t (y int)")));
    opened.clear();
    w->lstObject->setFocus();
    testsupport::keyTo(w, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().ObjectName, QStringLiteral("\"t\""));
    // The message gives schema and name in quoted form, so \"actw\".\"t\" is the plain table. The
    // twin would appear with its own quotation marks doubled.
    EXPECT_EQ(sink.last().Text, QStringLiteral("1 個のオブジェクトを開きました。1 個のオブジェクトは選択した後に削除されたか"
                                               "作り直されていたため、処理しませんでした。\r\n\r\n選択した後に削除"
                                               "されたか作り直されていたオブジェクト: \"actw\".\"t\""));
    EXPECT_EQ(selectedNames(w), QStringList{QStringLiteral("t")});
}

// What an open did not open stays chosen, and what the list draws selected is what the
// next action takes: a kind without its window and an object whose window failed stay
// selected, and so does a row the user Ctrl+clicked while the loop's message was up; the
// next Enter opens exactly the rows drawn selected.
TEST_F(ListActions, WhatWasNotOpenedStaysChosenAndTheNextOpenTakesWhatIsDrawn)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    activeFrame();
    // Clears the editor that SetUp() registered for views, so that v1 is of a kind without a
    // window. Together with the refused f1, t1 is the only one of the three that opens.
    RegisterObjectEditor(otView, {}, {});
    refused = {QStringLiteral("f1")};
    QTreeWidgetItem *t1 = item(w, "t1"), *t2 = item(w, "t2"), *v1 = item(w, "v1"), *f1 = function(w, "int");
    ASSERT_TRUE(t1 && t2 && v1 && f1);
    select(w, {t1, v1, f1});
    TktListView *list = w->lstObject;
    // The next box is the one about VIEW, which comes up in the middle of the loop. The Ctrl+click
    // adds t2 to the selection at that moment, although t2 is not among the objects the loop was
    // started with.
    sink.whileNextBoxWaits([&] {
        testsupport::click(list->viewport(), list->visualItemRect(t2).center(), Qt::LeftButton, Qt::ControlModifier);
    });
    list->setFocus();
    testsupport::keyTo(w, Qt::Key_Return);
    ASSERT_EQ(sink.requests().size(), 2);
    EXPECT_EQ(sink.requests().first().Text, QStringLiteral("VIEW の編集画面はまだ用意されていません。"));
    EXPECT_EQ(sink.last().Text, QStringLiteral("1 個のオブジェクトを開きました。1 個のオブジェクトは開いていません。"));
    // Asks the selection model and not the items, because the model is what the view paints from.
    // isRowSelected() wants the row selected in full, so a row with a single cell left selected
    // would not count.
    const auto drawn = [list] {
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->selectionModel()->isRowSelected(i, QModelIndex()))
                names << list->topLevelItem(i)->text(0);
        names.sort();
        return names;
    };
    // t1 was opened and dropped out, v1 and f1 were not opened and stayed, and t2 came in by the
    // click. t2 must survive the end of the loop, which may deselect only what it opened itself.
    EXPECT_EQ(drawn(), (QStringList{"f1", "t2", "v1"}));
    QStringList flagged = selectedNames(w);
    flagged.sort();
    EXPECT_EQ(flagged, drawn());
    opened.clear();
    testsupport::keyTo(w, Qt::Key_Return);
    QStringList names;
    for (const TOpened &o : std::as_const(opened))
        names << o.ObjectName;
    names.sort();
    // Three rows are selected but two names are recorded: v1 still has no editor that could record
    // it. f1 appears because it is noted before it is refused, and t1 must not be opened a second
    // time.
    EXPECT_EQ(names, (QStringList{"f1", "t2"}));
}

// The list built anew while an open waits (as a re-read after a rollback or a refresh
// builds it): every chosen object opens, by its own kind, name and OID, whether the list
// is built while an object's window opens or from the event loop between two objects.
TEST_F(ListActions, AnOpenFinishesOnTheChosenObjectsWhenTheListIsBuiltAnew)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    activeFrame();
    const struct {
        const char *Name;
        bool FromEventLoop;
    } cases[] = {
        {"while the first window opens", false},
        {"from the event loop after the first", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The case before has had the list built anew, so the next one starts once that has
        // settled. The rows are then looked up again, since pointers into the old list no longer
        // hold.
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->ObjectListSettled(); }));
        opened.clear();
        select(w, {item(w, "t1"), function(w, "int"), item(w, "v1")});
        onOpen = [&] {
            // Acts on the first object alone; otherwise every further open would build the list
            // again.
            if (opened.size() != 1)
                return;
            if (!c.FromEventLoop) {
                // Here the list is replaced inside the editor call, while the loop is still busy
                // with the current object. Its row may be gone by the time the editor returns.
                w->ShowObject(false);
                return;
            }
            // With a delay of 0 the call waits until events are next processed, so the list is
            // replaced between two objects and not during one. With w as context the call is
            // dropped if the window is destroyed first.
            QTimer::singleShot(0, w, [w] { w->ShowObject(false); });
            // The loop's next look for Esc lets events through.
            QThread::msleep(150);
        };
        w->findChild<QAction *>("actOpenDefine")->trigger();
        onOpen = {};
        QStringList names;
        for (const TOpened &o : std::as_const(opened)) {
            names << o.ObjectName;
            EXPECT_EQ(o.Schema, QStringLiteral("acts"));
            // Kind and OID are checked per name, so an object mixed up with another row of the new
            // list would show even though the three names are right.
            EXPECT_EQ(o.ObjectType, o.ObjectName == u"f1" ? otFunction : o.ObjectName == u"t1" ? otTable : otView);
            EXPECT_EQ(o.OID, o.ObjectType == otFunction ? oid("acts.f1(int)").toInt() : -1);
        }
        names.sort();
        EXPECT_EQ(names, (QStringList{"f1", "t1", "v1"}));
        EXPECT_TRUE(sink.requests().isEmpty());
    }
}

// A loop that takes the selection in an order of its own (the script output into one
// file) leaves the list selected as the loop in list order does: the items it finished
// deselected, the rest (stopped by Esc, not done, or cut off by an error) still selected,
// and an item outside the selection untouched.
TEST_F(ListActions, ALoopInAnOrderOfItsOwnDeselectsExactlyTheItemsItFinished)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    activeFrame();
    // An order that differs from the one the other tests rely on, where t1 comes before v1. With
    // it, deselecting by list position instead of by object would hit the wrong rows.
    const QStringList order{"v1", "t2", "t1_x", "t1"};
    const struct {
        const char *Name;
        int EscAfter;        // Esc pressed during the n-th item's work; 0: never
        int ThrowAt;         // the n-th item's work fails; 0: never
        const char *NotDone; // an item whose work says it is not done
        int BuiltAfter;      // the list is built anew during the n-th item's work; 0: never
        QStringList Selected;
        int Worked;
    } cases[] = {
        {"every item done", 0, 0, "", 0, {}, 4},
        {"Esc after the second", 2, 0, "", 0, {"t1", "t1_x"}, 2},
        {"one not done", 0, 0, "t2", 0, {"t2"}, 4},
        {"an error at the third", 0, 3, "", 0, {"t1", "t1_x"}, 3},
        // The new list has no selection; the loop goes on with the objects chosen.
        {"the list built anew at the second", 0, 0, "", 2, {}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->ObjectListSettled(); }));
        QList<QTreeWidgetItem *> items;
        for (const QString &name : order)
            items << item(w, name);
        ASSERT_FALSE(items.contains(nullptr));
        select(w, items);
        QStringList worked;
        // The return value tells the loop whether the item is done; only then is it deselected.
        // The name is noted first, so the size is at least 1 when it is compared and a 0 in the
        // table never matches.
        const auto work = [&](QTreeWidgetItem *it) {
            worked << it->text(0);
            if (worked.size() == c.ThrowAt)
                throw std::runtime_error("failed");
            if (worked.size() == c.EscAfter) {
                // postEvent() takes ownership of the event and deletes it after delivery, so it
                // must come from new and must not be deleted here.
                QCoreApplication::postEvent(w->lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                QThread::msleep(150);
            }
            if (worked.size() == c.BuiltAfter)
                w->ShowObject(false);
            return it->text(0) != QLatin1String(c.NotDone);
        };
        // Takes the chosen objects before the loop starts. The loop works on these, which is why
        // it can finish after the list and its selection have been replaced.
        TfrmObject::TSelectedObjects chosen(w);
        // The order's names by their positions among the chosen.
        QList<qsizetype> positions;
        // The loop wants indexes into chosen and not names. If chosen held t1, t1_x, t2 and v1 in
        // that order, the positions would be 3, 2, 1, 0.
        for (const QString &name : order)
            for (qsizetype i = 0; i < chosen.size(); ++i)
                if (chosen.at(i)->text(0) == name)
                    positions << i;
        ASSERT_EQ(positions.size(), order.size());
        // The error must reach the caller and not end in the loop, and the selection must still be
        // right afterwards: the item that failed counts as unfinished, like those after it.
        if (c.ThrowAt > 0)
            EXPECT_THROW(w->SelectionLoopUntilDone(chosen, work, false, positions), std::runtime_error);
        else
            w->SelectionLoopUntilDone(chosen, work, false, positions);
        // The failing item is included: its name was noted before the throw, so an error at the
        // third gives 3 names.
        EXPECT_EQ(worked, order.mid(0, c.Worked));
        QStringList selected = selectedNames(w);
        selected.sort();
        EXPECT_EQ(selected, c.Selected);
        // The number of rows in the selection model must agree with the items the window reports,
        // so that a row cannot look selected without being counted, or the other way round.
        EXPECT_EQ(w->lstObject->selectionModel()->selectedRows().size(), c.Selected.size());
        // This function was never part of the selection. It is looked up again here because in the
        // last case the list was built anew.
        EXPECT_FALSE(function(w, "int")->isSelected());
    }
}

// The count of selected objects (which the frame asks for every 100 ms) counts each
// selected, shown row once however the selection's ranges lie, as the list's own
// selectedItems() does.
TEST_F(ListActions, SelectedObjectCountCountsEachSelectedRowOnce)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    QTreeWidget *list = w->lstObject;
    // The ranges below reach down to row 3, so the list needs at least four rows.
    ASSERT_GE(list->topLevelItemCount(), 4);
    const QAbstractItemModel *model = list->model();
    const int last = list->columnCount() - 1;
    // The arguments are rows first, then columns; both ends are included. range(0, 2, 0, last)
    // covers three whole rows.
    const auto range = [&](int Top, int Bottom, int Left, int Right) {
        return QItemSelectionRange(model->index(Top, Left), model->index(Bottom, Right));
    };
    // Adding up the heights of the ranges would be wrong in two cases: the overlapping runs have 3
    // + 3 rows but cover only rows 0 to 3, so 4; rows 1 and 2 selected in two columns are still 2.
    // With row 2 hidden, four selected rows count as 3.
    const struct {
        const char *What;
        QList<QItemSelectionRange> Ranges;
        int HiddenRow; // -1: none
        int Expected;
    } cases[] = {
        {"nothing", {}, -1, 0},
        {"one run", {range(0, 2, 0, last)}, -1, 3},
        {"two runs apart", {range(0, 0, 0, last), range(2, 3, 0, last)}, -1, 3},
        {"overlapping runs", {range(0, 2, 0, last), range(1, 3, 0, 0)}, -1, 4},
        {"the same rows in two columns", {range(1, 2, 0, 0), range(1, 2, last, last)}, -1, 2},
        {"a hidden row", {range(0, 3, 0, last)}, 2, 3},
    };
    for (const auto &c : cases) {
        QItemSelection selection;
        // append() keeps the ranges as they are given. merge() would cut them so that they no
        // longer overlap, and the case of the overlapping runs would be lost.
        for (const QItemSelectionRange &r : c.Ranges)
            selection.append(r);
        list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        if (c.HiddenRow >= 0)
            list->setRowHidden(c.HiddenRow, QModelIndex(), true);
        EXPECT_EQ(w->SelectedObjectCount(), c.Expected) << c.What;
        EXPECT_EQ(w->SelectedObjectCount(), list->selectedItems().size()) << c.What;
        // Shown again, because select() in the next case replaces the selection but not the hidden
        // state of a row.
        if (c.HiddenRow >= 0)
            list->setRowHidden(c.HiddenRow, QModelIndex(), false);
    }
}

TEST_F(ListActions, DataWithARowCountAsksAndMayKeepTheCountAsDefault)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    // The rows below build on each other: the default starts at 1000, becomes 500 in the third row
    // and stays there, so their order matters. ScopedValue puts the real setting back at the end.
    testsupport::ScopedValue<int> defTop(Option.DefTopRecord, 1000);
    const struct {
        const char *Name;
        int Answer;
        const char *Value;
        bool Ticked;
        // The count the editors must receive, where 0 stands for an empty or zero answer. -1 marks
        // the cancelled box, after which no editor may be called and even a ticked default is
        // ignored.
        int Opened;          // -1: nothing opens
        int DefaultAfter;
    } rows[] = {
        {"cancel opens nothing", IDCANCEL, "500", true, -1, 1000},
        {"empty keeps the editor's count", IDOK, "", false, 0, 1000},
        {"500 ticked becomes the default", IDOK, "500", true, 500, 500},
        {"0 ticked leaves the default", IDOK, "0", true, 0, 500},
        {"300 unticked opens 300 only", IDOK, "300", false, 300, 500},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        opened.clear();
        select(w, {item(w, "t1"), item(w, "t2")});
        // Read before the action runs, because the action may change the option. In the third row
        // the box offers 1000, and afterwards the default is 500.
        const QString shownValue = QString::number(Option.DefTopRecord);
        // The answer is laid down in advance, since the box comes up and is answered within
        // trigger().
        sink.answerWith(r.Answer, QString::fromUtf8(r.Value), {r.Ticked});
        w->findChild<QAction *>("actOpenDataTop")->trigger();
        const TMessageRequest &asked = sink.last();
        EXPECT_EQ(asked.Kind, TMessageKind::Input);
        EXPECT_EQ(asked.Caption, QStringLiteral("データを開く(件数指定)"));
        EXPECT_EQ(asked.Text, QStringLiteral("レコード件数"));
        EXPECT_EQ(asked.Value, shownValue);
        EXPECT_EQ(asked.CheckCaptions, QStringList{QStringLiteral("既定値にする")});
        EXPECT_TRUE(asked.Numeric);
        if (r.Opened < 0) {
            EXPECT_TRUE(opened.isEmpty());
        } else {
            ASSERT_EQ(opened.size(), 2);
            for (const TOpened &o : opened) {
                EXPECT_EQ(o.OpenMode, omData);
                EXPECT_EQ(o.DefTopRecord, r.Opened);
            }
        }
        EXPECT_EQ(Option.DefTopRecord, r.DefaultAfter);
    }
    // Without a selection nothing is asked.
    const qsizetype asked = sink.requests().size();
    w->lstObject->clearSelection();
    w->findChild<QAction *>("actOpenDataTop")->trigger();
    EXPECT_EQ(sink.requests().size(), asked);
}

TEST_F(ListActions, NewObjectOpensAnEmptyEditorInTheSchemaChosenInTheTree)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    QToolButton *button = frame->findChild<QToolButton *>("btnNewView");
    ASSERT_NE(button, nullptr);
    // The first top-level node is the database, and the schemas are its children. The search below
    // therefore needs just one level.
    QTreeWidgetItem *root = w->lstTree->topLevelItem(0);
    QTreeWidgetItem *other = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == QLatin1String("other"))
            other = root->child(i);
    ASSERT_NE(other, nullptr);
    // Another schema's node is chosen in the tree: its schema; the database node: the login schema.
    const struct {
        QTreeWidgetItem *node;
        QString schema;
    } cases[] = {{other, QStringLiteral("other")}, {root, QStringLiteral("acts")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.schema.toStdString());
        opened.clear();
        w->lstTree->setCurrentItem(c.node);
        w->findChild<QAction *>("actNewTable")->trigger();
        // The same request by another way: the frame's button is passed as sender and leads to a
        // new view in the window's schema. The action gives the first entry in opened, the button
        // the second.
        frame->btnNewClick(button);
        ASSERT_EQ(opened.size(), 2);
        EXPECT_EQ(opened[0].ObjectType, otTable);
        EXPECT_EQ(opened[1].ObjectType, otView);
        for (const TOpened &o : opened) {
            EXPECT_EQ(o.Schema, c.schema);
            // An empty name together with OID -1 is what tells the editor to start a new object
            // and not to load one. Define mode is asked for whatever the open option says.
            EXPECT_TRUE(o.ObjectName.isEmpty());
            EXPECT_EQ(o.OpenMode, omDefine);
            EXPECT_EQ(o.OID, -1);
        }
    }
}

TEST_F(ListActions, ExecutionSaysItsWindowIsNotThereAndKeepsTheProgramSelected)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem *t1 = item(w, "t1"), *f1 = function(w, "int");
    select(w, {t1, f1});
    w->findChild<QAction *>("actExec")->trigger();
    // Two objects are selected but one message comes, since the table is passed over and only the
    // function gets as far as the window.
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("実行 はまだ用意されていません。"));
    EXPECT_TRUE(f1->isSelected());
    // A table is only passed over (the action is not offered for it; its handler still
    // checks the kind).
    select(w, {t1});
    EXPECT_FALSE(w->findChild<QAction *>("actExec")->isEnabled());
    // Called directly, because trigger() on the disabled action would do nothing and the handler's
    // own check would go untested.
    w->actExecExecute(w->findChild<QAction *>("actExec"));
    EXPECT_EQ(sink.requests().size(), 1);
    // An object that is passed over counts as dealt with and is deselected, unlike the function
    // above, whose window was not there.
    EXPECT_FALSE(t1->isSelected());
}

TEST_F(ListActions, DependencyPageOpensTablesAndViewsAndSkipsIndexes)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    select(w, {item(w, "t1"), item(w, "t1_x"), item(w, "v1"), function(w, "text")});
    w->findChild<QAction *>("actCross")->trigger();
    ASSERT_EQ(opened.size(), 3);
    QStringList names;
    for (const TOpened &o : opened) {
        EXPECT_EQ(o.OpenMode, omCross);
        names << o.ObjectName;
        // The overload with the text argument was selected, so its OID must arrive and not that of
        // f1(int), which has the same name.
        EXPECT_EQ(o.OID, o.ObjectType == otFunction ? oid("acts.f1(text)").toInt() : -1);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"f1", "t1", "v1"}));
    // The index is deselected as well, although no window opened for it, so nothing of the
    // selection is left and no message is due.
    EXPECT_TRUE(w->SelectedItems().isEmpty());
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(ListActions, SynonymDoesNothingOffAdvancedServerAlsoByItsKey)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->g_bPostgresPlus);
    select(w, {item(w, "t1")});
    // The key is set on the frame's action and handed on by SetShortCut(). That opens a second way
    // to the handler besides the trigger below, and both must do nothing here.
    frame->Action("actSynonym")->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y));
    frame->SetShortCut();
    w->findChild<QAction *>("actSynonym")->trigger();
    ASSERT_TRUE(pickObject(w, item(w, "t1")));
    testsupport::keyTo(w, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(sink.requests().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(item(w, "t1")->isSelected());
}

// On Advanced Server each selected object of a kind a synonym can name gets a new synonym
// in the logon's schema, named after it and pointing at it; other kinds are passed over.
TEST_F(ListActions, SynonymOpensANewSynonymForEachObjectOnAdvancedServer)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    // Set by hand after the list has been read, so the test needs no Advanced Server and the list
    // itself is that of a plain PostgreSQL.
    w->g_bPostgresPlus = true;
    QList<TObjectEditorArgs> asked;
    RegisterObjectEditor(
        otSynonym,
        [&asked](TfrmObject *, const TObjectEditorArgs &a) -> QWidget * {
            asked << a;
            return nullptr;
        },
        {});
    // TearDown() clears just the kinds in kCodes, and the lambda refers to the local list asked.
    // The guard is declared after asked and so runs before asked is destroyed, also when an ASSERT
    // leaves the test early.
    const auto unregister = qScopeGuard([] { RegisterObjectEditor(otSynonym, {}, {}); });
    select(w, {item(w, "t1"), item(w, "t1_x"), item(w, "v1")});
    w->findChild<QAction *>("actSynonym")->trigger();
    // Three objects are selected and two are asked for: the index is skipped. The entries are
    // compared by position, so t1 must come before v1 as it does in the list.
    ASSERT_EQ(asked.size(), 2);
    const struct {
        const char *name;
        const char *kind;
    } expected[] = {{"t1", "TABLE"}, {"v1", "VIEW"}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(asked[i].ObjectType, otSynonym);
        // The synonym is a new object, so its own name is empty; the name to start from and the
        // target travel in separate fields.
        EXPECT_TRUE(asked[i].ObjectName.isEmpty());
        EXPECT_EQ(asked[i].Schema, QStringLiteral("acts"));
        EXPECT_EQ(asked[i].TableName, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(asked[i].TargetSchema, QStringLiteral("acts"));
        EXPECT_EQ(asked[i].TargetKind, QString::fromLatin1(expected[i].kind));
    }
    EXPECT_TRUE(sink.requests().isEmpty());
}

// The loops that open a window per chosen program: 実行, 依存関係 and シノニム作成. A
// function dropped and made anew since it was chosen gets no window and is named, its twin
// "g" still gets one; Esc after the first ends the loop; each end says what was not done.
TEST_F(ListActions, WindowLoopsPassOverObjectsMadeAnewAndSayWhatAStopLeft)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA actx;"
                                        " CREATE FUNCTION actx.g() RETURNS int LANGUAGE sql AS 'SELECT 1';"
                                        " CREATE FUNCTION actx.\"\"\"g\"\"\"() RETURNS int LANGUAGE sql AS 'SELECT 2'")));
    testsupport::ScopedValue<int> order(Option.TreeSort, 0);
    testsupport::ScopedValue<bool> level(Option.ShowLevel1, true);
    TfrmObject *w = logon(values(QStringLiteral("actx")));
    ASSERT_NE(w, nullptr);
    w->lstTreeChange();
    activeFrame();
    // One record for all three actions, although each reaches the test by another way: actExec
    // through the program runner, actSynonym through the synonym editor, actCross through the
    // function editor of SetUp(), which calls onOpen.
    QStringList acted;
    std::function<void()> onAct;
    RegisterProgramRunner([&](TfrmObject *, const TProgramRunArgs &a) {
        acted << a.Name;
        if (onAct)
            onAct();
    });
    RegisterObjectEditor(
        otSynonym,
        [&](TfrmObject *, const TObjectEditorArgs &a) -> QWidget * {
            // A new synonym has no name of its own yet, so the chosen function is recognised by
            // TableName.
            acted << a.TableName;
            if (onAct)
                onAct();
            return nullptr;
        },
        {});
    const auto unregister = qScopeGuard([] {
        RegisterProgramRunner({});
        RegisterObjectEditor(otSynonym, {}, {});
    });
    onOpen = [&] {
        // opened keeps growing over the whole test, so the entry just added is the last one.
        acted << opened.last().ObjectName;
        if (onAct)
            onAct();
    };
    const struct {
        const char *Action, *Verb, *NotTried;
    } actions[] = {
        {"actExec", "を実行しました。", "は実行していません。"},
        {"actCross", "の依存関係を開きました。", "の依存関係は開いていません。"},
        {"actSynonym", "のシノニム作成画面を開きました。", "のシノニム作成画面は開いていません。"},
    };
    for (const auto &a : actions) {
        SCOPED_TRACE(a.Action);
        const QString verb = QString::fromUtf8(a.Verb), notTried = QString::fromUtf8(a.NotTried);
        // Made anew: the twin alone is acted on, the other named and left selected.
        w->ShowObject(false);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->ObjectListSettled(); }));
        // Advanced Server for the choice and the action alone: the list is read as on PostgreSQL.
        std::optional<testsupport::ScopedValue<bool>> plus(std::in_place, w->g_bPostgresPlus, true);
        select(w, {item(w, "g"), item(w, "\"g\"")});
        ASSERT_TRUE(db->exec(QStringLiteral("DROP FUNCTION actx.g(); CREATE FUNCTION actx.g() RETURNS int"
                                            " LANGUAGE sql AS 'SELECT 3'")));
        acted.clear();
        // Messages add up over the three actions, so they are counted from here: one more after
        // the first half, two after the second.
        const qsizetype asked = sink.requests().size();
        w->findChild<QAction *>(a.Action)->trigger();
        // Put back before the next ShowObject(), so that the list is read again as on PostgreSQL.
        // emplace() below sets the flag once more for the second half.
        plus.reset();
        EXPECT_EQ(acted, QStringList{QStringLiteral("\"g\"")});
        ASSERT_EQ(sink.requests().size(), asked + 1);
        EXPECT_EQ(sink.last().Text, QStringLiteral("1 個のオブジェクト") + verb
                                        + QStringLiteral("1 個のオブジェクトは選択した後に削除されたか作り直されていたため、"
                                                         "処理しませんでした。\r\n\r\n選択した後に削除されたか作り直されていた"
                                                         "オブジェクト: \"actx\".\"g\"()"));
        EXPECT_EQ(selectedNames(w), QStringList{QStringLiteral("g")});
        // Esc while the first window opens: the second is never tried, and stays selected.
        w->ShowObject(false);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->ObjectListSettled(); }));
        plus.emplace(w->g_bPostgresPlus, true);
        select(w, {item(w, "g"), item(w, "\"g\"")});
        acted.clear();
        onAct = [&] {
            testsupport::keyToSoon(w, Qt::Key_Escape);
            QThread::msleep(150);
        };
        w->findChild<QAction *>(a.Action)->trigger();
        plus.reset();
        // Cleared before the next action, whose first half would otherwise receive an Esc as well.
        onAct = {};
        // Which of the two functions goes first is left open; what counts is that one was acted on
        // and the other was not.
        EXPECT_EQ(acted.size(), 1);
        ASSERT_EQ(sink.requests().size(), asked + 2);
        EXPECT_EQ(sink.last().Text, QStringLiteral("処理を中断しました。1 個のオブジェクト") + verb
                                        + QStringLiteral("1 個のオブジェクト") + notTried);
        EXPECT_EQ(w->SelectedItems().size(), 1);
    }
}

TEST_F(ListActions, WindowsNotBuiltYetSaySoWhenTheirPreconditionHolds)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    // Each row is tried twice: first with neither a selection nor a node, then with both.
    // NeedsSelection and NeedsNode say what the action requires, so the first try must show a
    // message exactly where both are false.
    const struct {
        const char *Action;
        const char *Shown;
        bool NeedsSelection;
        bool NeedsNode;
    } rows[] = {
        {"actMatrix", "マトリックス表", true, false},
        {"actGrant", "権限", true, false},
        {"actComment", "コメントチェック", true, false},
        {"actAnalyze", "統計情報", true, false},
        {"actExport", "バックアップ", true, false},
        {"actLoad", "ロード", true, false},
        {"actUser", "ユーザー情報", false, false},
        {"actStorage", "テーブルスペース情報", false, false},
        {"actSession", "セッション情報", false, false},
        {"actLock", "ロック情報", false, false},
        {"actDatabase", "サーバ情報", false, false},
        {"actPerform", "パフォーマンス情報", false, false},
        {"actDBLink", "データベースリンク情報", false, false},
        {"actDBExport", "バックアップ", false, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Action);
        const qsizetype before = sink.requests().size();
        w->lstObject->clearSelection();
        // TreePopupNode is the node the tree's pop-up menu was opened on. The test sets it by hand
        // in place of opening the menu.
        w->TreePopupNode = nullptr;
        w->findChild<QAction *>(r.Action)->trigger();
        EXPECT_EQ(sink.requests().size(), before + ((r.NeedsSelection || r.NeedsNode) ? 0 : 1));
        // The comment check is offered for programs only.
        QTreeWidgetItem *chosen = QByteArray(r.Action) == "actComment" ? function(w, "int") : item(w, "t1");
        select(w, {chosen});
        w->TreePopupNode = w->lstTree->topLevelItem(0);
        w->findChild<QAction *>(r.Action)->trigger();
        ASSERT_GT(sink.requests().size(), before);
        EXPECT_EQ(sink.last().Text, QString::fromUtf8(r.Shown) + QStringLiteral(" はまだ用意されていません。"));
        // These windows read the selection themselves: it stays.
        EXPECT_TRUE(chosen->isSelected());
    }
    // Cleared so that the window does not keep a node that the test, and not a menu, has put
    // there.
    w->TreePopupNode = nullptr;
}

TEST_F(ListActions, LogonOnASchemaNodeOffersTheConnectionWithThatSchema)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    QList<std::pair<TLogonValues, bool>> asked;
    // The handler takes the place of the logon window, records what it is offered and returns
    // false, so no second connection is made. The previous handler is kept and put back by the
    // guard.
    const TLogonWindowHandler previous = SetLogonWindowHandler([&](const TLogonValues &v, bool autoPass) {
        asked.append({v, autoPass});
        return false;
    });
    const auto restore = qScopeGuard([&] { SetLogonWindowHandler(previous); });
    w->findChild<QAction *>("actLogon")->trigger();
    // Without a node under the menu there is no schema to offer, so the handler must not be
    // called.
    EXPECT_TRUE(asked.isEmpty());
    QTreeWidgetItem *root = w->lstTree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == QLatin1String("other"))
            w->TreePopupNode = root->child(i);
    ASSERT_NE(w->TreePopupNode, nullptr);
    w->findChild<QAction *>("actLogon")->trigger();
    w->TreePopupNode = nullptr;
    ASSERT_EQ(asked.size(), 1);
    // Built from the values of the test connection, with the schema exchanged and no password. The
    // password has to be typed again, and the false in the last check shows that no automatic
    // logon is asked for.
    const TLogonValues expected = values(QStringLiteral("other"), QString());
    EXPECT_EQ(asked[0].first.Host, expected.Host);
    EXPECT_EQ(asked[0].first.Port, expected.Port);
    EXPECT_EQ(asked[0].first.DBName, expected.DBName);
    EXPECT_EQ(asked[0].first.Schema, QStringLiteral("other"));
    EXPECT_EQ(asked[0].first.UserID, expected.UserID);
    EXPECT_TRUE(asked[0].first.Password.isEmpty());
    EXPECT_FALSE(asked[0].second);
}

// The tree built anew while its pop-up menu waits for a choice (a refresh, a re-read after
// a rollback): the item chosen acts on the node the menu was opened on, found again.
TEST_F(ListActions, TheTreePopupActsOnItsNodeWhenTheTreeIsBuiltAnew)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(activate(w));
    // The window as a user works in it: the tree wide enough to show its nodes.
    w->SubWindow()->showMaximized();
    w->splTree->setSizes({250, 700});
    QCoreApplication::processEvents();
    QList<TLogonValues> asked;
    const TLogonWindowHandler previous = SetLogonWindowHandler([&](const TLogonValues &v, bool) {
        asked.append(v);
        return false;
    });
    const auto restore = qScopeGuard([&] { SetLogonWindowHandler(previous); });
    QTreeWidgetItem *root = w->lstTree->topLevelItem(0), *other = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == QLatin1String("other"))
            other = root->child(i);
    ASSERT_NE(other, nullptr);
    // A node outside the visible part of the tree has no usable rectangle to click on, so it is
    // scrolled into view first.
    w->lstTree->scrollToItem(other);
    // Once the menu shows: the tree is built anew, then 接続 is chosen by its key.
    bool built = false;
    // The menu may hold the click below until a choice is made, so the choice has to come from a
    // timer that was started before. It looks every 10 ms whether the menu has appeared.
    QTimer choose;
    choose.setInterval(10);
    QObject::connect(&choose, &QTimer::timeout, w, [&] {
        if (!w->popTree->isVisible())
            return;
        // Stopped before anything else, so that events processed during the next steps cannot run
        // the same steps again.
        choose.stop();
        // From here on the pointer other no longer holds, as its node went with the old tree. The
        // window has to find the schema's new node for the action to work.
        w->ShowTree();
        built = true;
        w->popTree->setActiveAction(w->Action(QStringLiteral("actLogon")));
        testsupport::keyTo(w->popTree, Qt::Key_Return);
    });
    choose.start();
    testsupport::click(w->lstTree->viewport(), w->lstTree->visualItemRect(other).center(), Qt::RightButton);
    // Both conditions are needed: before the menu opens it is not visible either, and built tells
    // that state from the menu having closed after the choice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return built && !w->popTree->isVisible(); }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Schema, QStringLiteral("other"));
    EXPECT_EQ(w->TreePopupNode, nullptr);
}

TEST_F(ListActions, AddToWorkspaceStoresEachObjectOnce)
{
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    WorkSpaceList.clear();
    select(w, {item(w, "t1"), function(w, "int")});
    w->findChild<QAction *>("actAddWorkSpace")->trigger();
    // Triggered twice with the same selection, which the action leaves as it is. The second run
    // finds both entries there already and must add nothing.
    w->findChild<QAction *>("actAddWorkSpace")->trigger();
    EXPECT_EQ(selectedNames(w).size(), 2);
    // Replaces the list in memory by what was stored, so the checks below look at the saved
    // entries and not at those the action left behind.
    LoadWorkSpace();
    ASSERT_EQ(WorkSpaceList.size(), 2);
    // In list order.
    const TktWorkSpace &f1 = WorkSpaceList[0], &t1 = WorkSpaceList[1];
    EXPECT_EQ(f1.ObjectName, QStringLiteral("f1"));
    EXPECT_EQ(f1.oid, oid("acts.f1(int)").toInt());
    EXPECT_EQ(t1.Title, QStringLiteral("t1 (acts)"));
    EXPECT_EQ(t1.Connect, w->ConnectionKey());
    EXPECT_EQ(t1.Schema, QStringLiteral("acts"));
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(ListActions, DoubleClickOpensInTheChosenMode)
{
    testsupport::ScopedValue<TOpenMode> openMode(Option.OpenMode, omData);
    TfrmObject *w = logonActs();
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem *t2 = item(w, "t2");
    select(w, {t2});
    // The signal is sent directly, which tests the window's reaction without depending on the
    // position of the row or the timing of a double click.
    emit w->lstObject->itemDoubleClicked(t2, 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].ObjectName, QStringLiteral("t2"));
    EXPECT_EQ(opened[0].OpenMode, omData);
    EXPECT_EQ(opened[0].DefTopRecord, 0);
}

// ---- The rules as plain functions ----------------------------------------------------------

QTreeWidgetItem *listItem(TObjType code, const QString &name, const QString &schema, const QString &third = {},
                          const QString &oidText = {}, const QString &table = {})
{
    // Column 0 holds the name, and sub-item n stands in column n + 1, hence the 1 + in the lines
    // below. Columns that are not set stay empty.
    QStringList texts(16);
    texts[0] = name;
    texts[1 + siSchema] = schema;
    // Sub-item 2 holds the argument text of a function. It goes into the workspace title, where
    // integer gives f1(integer) (s).
    texts[1 + 2] = third;
    texts[1 + siOid] = oidText;
    texts[1 + siTable] = table;
    // The item belongs to no list, so the caller owns it; the tests below hold each one in a
    // unique_ptr.
    return new TObjectListItem(texts, code, {});
}

TEST(ObjectActionRules, WorkspaceEntriesMatchByKindNameSchemaConnectionAndOidOrTable)
{
    std::unique_ptr<QTreeWidgetItem> f1(listItem(otFunction, "f1", "s", "integer", "100"));
    std::unique_ptr<QTreeWidgetItem> f1b(listItem(otFunction, "f1", "s", "text", "101"));
    std::unique_ptr<QTreeWidgetItem> t1(listItem(otTable, "t1", "s"));
    std::unique_ptr<QTreeWidgetItem> trg(listItem(otTrigger, "tr", "s", {}, {}, "t1"));
    std::unique_ptr<QTreeWidgetItem> trgOther(listItem(otTrigger, "tr", "s", {}, {}, "t2"));

    // The list grows step by step: f1 makes 1, its repeat adds nothing, the overload with OID 101
    // makes 2, t1 makes 3, t1 on connection k2 makes 4, and the two triggers make 6.
    QList<TktWorkSpace> list;
    EXPECT_EQ(AddWorkSpaceItems(list, {f1.get()}, "k1"), 1);
    EXPECT_EQ(AddWorkSpaceItems(list, {f1.get()}, "k1"), 0);
    EXPECT_EQ(AddWorkSpaceItems(list, {f1b.get()}, "k1"), 1);
    // The same item twice in one call is added once, so new entries are compared with those added
    // earlier in the same call too.
    EXPECT_EQ(AddWorkSpaceItems(list, {t1.get(), t1.get()}, "k1"), 1);
    EXPECT_EQ(AddWorkSpaceItems(list, {t1.get()}, "k2"), 1);
    // Triggers of one name are told apart by their table, since these carry no OID.
    EXPECT_EQ(AddWorkSpaceItems(list, {trg.get(), trgOther.get()}, "k1"), 2);
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list[0].Title, QStringLiteral("f1(integer) (s)"));
    EXPECT_EQ(list[0].oid, 100);
    EXPECT_EQ(list[1].Title, QStringLiteral("f1(text) (s)"));
    EXPECT_EQ(list[2].Title, QStringLiteral("t1 (s)"));
    // An item with empty OID text gets -1 and not 0.
    EXPECT_EQ(list[2].oid, -1);
    EXPECT_EQ(list[3].Connect, QStringLiteral("k2"));
    EXPECT_EQ(list[4].Title, QStringLiteral("tr (s.t1)"));
    EXPECT_EQ(list[4].TableName, QStringLiteral("t1"));
    // Names compare exactly.
    std::unique_ptr<QTreeWidgetItem> upper(listItem(otTable, "T1", "s"));
    EXPECT_EQ(AddWorkSpaceItems(list, {upper.get()}, "k1"), 1);
}

TEST(ObjectActionRules, EditorArgumentsAndExportListsOfItems)
{
    // The spaces in name and schema are there for the name lists below, the OID 55 and table x for
    // the checks that a table hands neither of them to its editor.
    std::unique_ptr<QTreeWidgetItem> t1(listItem(otTable, "t1 ", " s", {}, "55", "x"));
    std::unique_ptr<QTreeWidgetItem> t2(listItem(otTable, "t2", "s"));
    std::unique_ptr<QTreeWidgetItem> agg(listItem(otAggregate, "a", "s", {}, "77"));
    std::unique_ptr<QTreeWidgetItem> rule(listItem(otRule, "r", "s", {}, "78", "t9"));
    EXPECT_EQ(ItemEditorOID(t1.get()), -1);
    EXPECT_EQ(ItemEditorTable(t1.get()), QString());
    EXPECT_EQ(ItemEditorOID(agg.get()), 77);
    // A rule is identified by its table: the OID 78 in the row is not passed on, but t9 is. For
    // the aggregate it is the OID that counts.
    EXPECT_EQ(ItemEditorOID(rule.get()), -1);
    EXPECT_EQ(ItemEditorTable(rule.get()), QStringLiteral("t9"));

    QString schemas, names;
    ItemNameLists({t1.get(), t2.get()}, schemas, names);
    // Each entry ends with a line break, the last one too. The two lists run in step, so line n of
    // one belongs to line n of the other, and the spaces around t1 and s are trimmed.
    EXPECT_EQ(schemas, QStringLiteral("s\r\ns\r\n"));
    EXPECT_EQ(names, QStringLiteral("t1\r\nt2\r\n"));
}

} // namespace
