// The frame's workspace of favourite objects: what it lists for the open connections,
// rename and delete of the right stored entry, the stored order across restarts, the
// open commands with their row-count question, and the OID check of program entries
// against the test server.
#include "framefixture.h"
#include "support/activeframe.h"
#include "support/scopedvalue.h"
#include "../platform/db/dbtestutil.h"

#include "core/fmainworkspace.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"

#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

// Builds an entry in schema s. Kind, name, schema, connection, oid and table together identify an
// entry, with -1 for no oid. The title is what the list shows and is not part of that key; when
// none is given, t becomes "t (s)".
TktWorkSpace entry(TObjType kind, const QString &name, const QString &connect, qint64 oid = -1,
                   const QString &table = QString(), const QString &title = QString())
{
    TktWorkSpace w;
    w.ObjectType = kind;
    w.ObjectName = name;
    w.Schema = QStringLiteral("s");
    w.Connect = connect;
    w.oid = oid;
    w.TableName = table;
    w.Title = title.isEmpty() ? name + QStringLiteral(" (s)") : title;
    return w;
}

// A connection window that records what it is asked to open or run, and offers given
// entries as its object list's selection.
class WorkSpaceWindow : public testsupport::FakeDBForm {
public:
    using FakeDBForm::FakeDBForm;
    // The oid is written in full here, because the tests with overloaded functions tell the
    // programs apart by it.
    QWidget *OpenObject(int type, const QString &schema, const QString &name, TOpenMode mode, bool showRef,
                        int defTop, qint64 oid, const QString &table) override
    {
        opened.append(QStringLiteral("%1 %2.%3 mode=%4 ref=%5 top=%6 oid=%7 table=%8")
                          .arg(type)
                          .arg(schema, name)
                          .arg(int(mode))
                          .arg(int(showRef))
                          .arg(defTop)
                          .arg(oid)
                          .arg(table));
        return nullptr;
    }
    // Goes into the same list as the opened objects but with "run" in front, so a test sees which
    // of the two commands reached the window.
    void ExecProgram(int type, const QString &schema, const QString &name, qint64 oid) override
    {
        opened.append(QStringLiteral("run %1 %2.%3 oid=%4").arg(type).arg(schema, name).arg(oid));
    }
    // Appends those entries of selection that the list does not hold yet and returns how many
    // there were. The search runs over the growing list, so an entry that selection holds twice is
    // added once. A negative result of FindWorkSpaceEntry means not found.
    int AddSelectedToWorkSpace(QList<TktWorkSpace> &list) const override
    {
        int added = 0;
        for (const TktWorkSpace &w : selection)
            if (FindWorkSpaceEntry(list, w.ObjectType, w.ObjectName, w.Schema, w.Connect, QString::number(w.oid),
                                   w.TableName)
                < 0) {
                list.append(w);
                ++added;
            }
        return added;
    }
    QStringList opened;
    QList<TktWorkSpace> selection;
};

class WorkSpace : public FrameTest {
protected:
    // The frame is handed to the window, so makeFrame() has to come first.
    WorkSpaceWindow *open(const QString &user, const QString &db)
    {
        return new WorkSpaceWindow(frame.get(), user, db);
    }
    // Gives the captions in the order shown, which makes the sorting part of what a test compares.
    QStringList captions() const
    {
        QStringList texts;
        for (int i = 0; i < frame->lstWorkSpace->topLevelItemCount(); ++i)
            texts.append(frame->lstWorkSpace->topLevelItem(i)->text(0));
        return texts;
    }
    // Returns null when no caption matches exactly. Captions can repeat, for example for one table
    // on two connections, and then the first row is returned.
    QTreeWidgetItem *item(const QString &caption) const
    {
        const QList<QTreeWidgetItem *> found = frame->lstWorkSpace->findItems(caption, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The frame shown and active with the list holding the focus, as after a click into it.
    void focusList()
    {
        showFrame();
        // Activation and focus may arrive with a delay, hence the wait below. A failed ASSERT
        // leaves this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(testsupport::activateWindow(frame.get()));
        frame->lstWorkSpace->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return frame->lstWorkSpace->hasFocus(); }, testsupport::kActiveWaitMs));
    }
    // Sets every row one way or the other, so nothing of an earlier selection remains and an empty
    // list clears it. A title that matches no row is passed over without a failure.
    void select(const QStringList &titles)
    {
        for (int i = 0; i < frame->lstWorkSpace->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = frame->lstWorkSpace->topLevelItem(i);
            it->setSelected(titles.contains(it->text(0)));
        }
    }
    // Loads the list again, so the result is what was saved and not what memory held.
    // WorkSpaceList is replaced on the way.
    static QStringList storedTitles()
    {
        LoadWorkSpace();
        QStringList titles;
        for (const TktWorkSpace &w : std::as_const(WorkSpaceList))
            titles.append(w.Title);
        return titles;
    }
    // Replaces the whole stored list. The tests call it before makeFrame(), so that the frame
    // starts from these entries.
    static void store(const QList<TktWorkSpace> &entries)
    {
        WorkSpaceList = entries;
        SaveWorkSpace();
    }
    QAction *menuItem(const char *name) const { return frame->popWorkSpace->findChild<QAction *>(name); }
    // These keys have to match the ones of the windows made by open("u", "db1") and open("u",
    // "db2"), apart from case; entries under another key are not listed.
    static const inline QString k1 = QStringLiteral("u @ db1/localhost:5432");
    static const inline QString k2 = QStringLiteral("u @ db2/localhost:5432");
};

// The last argument adds the condition on the oid. With it the statement looks for the stored
// program itself, without it for the programs of that name, so no :OID parameter may be left over.
// The aggregate's expected tail starts at Nms, which leaves open how the condition is joined to
// what comes before.
TEST(WorkSpaceRules, OidQueryFollowsTheCatalogFragment)
{
    const QString exists = WorkSpaceOidSQL(otFunction, 150000, false, true);
    EXPECT_TRUE(exists.startsWith(QStringLiteral("SELECT Prc.OID, Nms.nspname, Prc.proname FROM pg_proc")));
    EXPECT_TRUE(exists.endsWith(QStringLiteral(" AND Nms.nspname = :OWNER AND Prc.proname = :FNCNM AND Prc.OID = :OID")));
    const QString all = WorkSpaceOidSQL(otAggregate, 150000, false, false);
    EXPECT_TRUE(all.endsWith(QStringLiteral(" Nms.nspname = :OWNER AND Prc.proname = :FNCNM"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral(":OID")));
}

TEST_F(WorkSpace, ListsTheEntriesOfOpenConnectionsSortedByTitle)
{
    // mid carries its key in capitals and is still expected in the list. The entry called other
    // belongs to a connection that is not opened here, so it is missing from the captions but
    // counts among the four stored ones.
    store({entry(otTable, "zeta", k1), entry(otView, "alpha", k2), entry(otTable, "mid", k1.toUpper()),
           entry(otTable, "other", "x @ y/z:1")});
    makeFrame();
    EXPECT_TRUE(captions().isEmpty());
    WorkSpaceWindow *w1 = open("u", "db1");
    // The connection key compares without regard to case.
    EXPECT_EQ(captions(), QStringList({"mid (s)", "zeta (s)"}));
    WorkSpaceWindow *w2 = open("u", "db2");
    EXPECT_EQ(captions(), QStringList({"alpha (s)", "mid (s)", "zeta (s)"}));
    QTreeWidgetItem *alpha = item("alpha (s)");
    EXPECT_EQ(alpha->text(1), QStringLiteral("alpha"));
    EXPECT_EQ(alpha->text(2), QStringLiteral("s"));
    EXPECT_EQ(alpha->text(3), k2);

    // Closing a window takes its entries off at once; they stay stored for the next time.
    w1->CloseWithoutQuery();
    // Lets whatever the close has queued run before the list is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(captions(), QStringList({"alpha (s)"}));
    EXPECT_EQ(storedTitles().size(), 4);
    open("u", "db1");
    EXPECT_EQ(captions(), QStringList({"alpha (s)", "mid (s)", "zeta (s)"}));
    Q_UNUSED(w2);
}

TEST_F(WorkSpace, ManyEntriesKeepTheirOrderAcrossRestarts)
{
    QList<TktWorkSpace> entries;
    // Thirteen entries reach two-digit positions. If positions were compared as text, 10 would
    // come before 2 and t10 would stand at index 2.
    for (int i = 0; i < 13; ++i)
        entries.append(entry(otTable, QStringLiteral("t%1").arg(i), k1));
    store(entries);
    const QStringList saved = storedTitles();
    ASSERT_EQ(saved.size(), 13);
    EXPECT_EQ(saved[2], QStringLiteral("t2 (s)"));
    EXPECT_EQ(saved[10], QStringLiteral("t10 (s)"));

    // Delete one through the frame, then start again: the rest come back in their order.
    makeFrame();
    open("u", "db1");
    ASSERT_NO_FATAL_FAILURE(focusList());
    select({"t3 (s)"});
    testsupport::keyTo(frame->lstWorkSpace, Qt::Key_Delete);
    // The frame goes first, then the globals and the settings, and after that everything is set up
    // again. The list checked below therefore has to come from what was stored.
    frame.reset();
    FinalizeCoreGlobals();
    SettingsHive::resetUser();
    InitializeCoreGlobals();
    makeFrame();
    open("u", "db1");
    QStringList expected;
    for (int i = 0; i < 13; ++i)
        if (i != 3)
            expected.append(QStringLiteral("t%1 (s)").arg(i));
    EXPECT_EQ(storedTitles(), expected);
    // The frame lists by title and not in stored order, so the captions are compared by number
    // alone: 13 less the deleted one.
    EXPECT_EQ(captions().size(), 12);
}

// A search by kind and name alone would stop at f(int) when f(text) is renamed, and at the trigger
// on a when the one on b is meant.
TEST_F(WorkSpace, RenameAndDeleteActOnTheEntryWithAllSixKeys)
{
    // Overloads of one function and triggers of one name on two tables: the entries
    // differ only by oid or by table.
    store({entry(otFunction, "f", k1, 100, {}, "f(int)"), entry(otFunction, "f", k1, 200, {}, "f(text)"),
           entry(otTrigger, "tr", k1, -1, "a", "tr on a"), entry(otTrigger, "tr", k1, -1, "b", "tr on b")});
    makeFrame();
    open("u", "db1");
    // Setting the text makes the tree report a changed item, as an edit in place does. The new
    // title is expected in the store at once, and the stored order stays as it was.
    item("f(text)")->setText(0, "text version");
    item("tr on b")->setText(0, "trigger of b");
    EXPECT_EQ(storedTitles(), QStringList({"f(int)", "text version", "tr on a", "trigger of b"}));

    // For both selected rows an entry with the same kind and name must survive, so the deletion
    // has to go by oid for f and by table for tr.
    select({"text version", "tr on a"});
    frame->findChild<QAction *>("mnuWorkSpaceDelete")->trigger();
    EXPECT_EQ(storedTitles(), QStringList({"f(int)", "trigger of b"}));
    EXPECT_EQ(captions(), QStringList({"f(int)", "trigger of b"}));
}

TEST_F(WorkSpace, RenamingToTheSameTextOrToNothingWritesNothing)
{
    store({entry(otTable, "t", k1)});
    makeFrame();
    open("u", "db1");
    // A save that puts a new file in the place of the old one changes the inode number, so an
    // equal number stands for no write. This holds as long as saves replace the file rather than
    // write into it. If the file cannot be examined, the result is 0.
    auto inode = [this] {
        struct stat st {};
        return ::stat(settingsFile().toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    item("t (s)")->setText(0, "t (s)");
    // Blanks count as an empty title: the old caption comes back and the store stays untouched.
    item("t (s)")->setText(0, "  ");
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(captions(), QStringList({"t (s)"}));
    EXPECT_EQ(storedTitles(), QStringList({"t (s)"}));
}

TEST_F(WorkSpace, DeleteWhileEditingACaptionEditsTheCaption)
{
    store({entry(otTable, "t", k1)});
    makeFrame();
    showFrame();
    open("u", "db1");
    select({"t (s)"});
    frame->findChild<QAction *>("mnuWorkSpaceRename")->trigger();
    // The editor is a child of the list while a caption is being edited; null here means that the
    // rename command did not start an edit.
    auto *editor = frame->lstWorkSpace->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // Setting the cursor also drops the selection with which the edit starts; with the whole text
    // selected, Delete would clear the caption. As it is, one character goes and "t (s)" becomes "
    // (s)".
    editor->setCursorPosition(0);
    testsupport::keyTo(editor, Qt::Key_Delete);
    // The key must reach the editor and not the list, whose own Delete would remove the entry.
    // Nothing is stored while the edit is open.
    EXPECT_EQ(storedTitles(), QStringList({"t (s)"}));
    // The edit ends (the list commits it once the key is handled).
    testsupport::keyTo(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // The title holds more than blanks, so it is accepted, and its leading space is kept.
    EXPECT_EQ(storedTitles(), QStringList({" (s)"}));
    EXPECT_EQ(captions(), QStringList({" (s)"}));
}

TEST_F(WorkSpace, OpenCommandsUseTheirModes)
{
    store({entry(otTable, "t", k1), entry(otIndex, "i", k1), entry(otView, "v", k2)});
    makeFrame();
    WorkSpaceWindow *w1 = open("u", "db1");
    WorkSpaceWindow *w2 = open("u", "db2");
    ASSERT_NO_FATAL_FAILURE(focusList());
    // Puts the global option back when the test ends, also after a failed ASSERT.
    testsupport::ScopedValue<TOpenMode> mode(Option.OpenMode, omSource);
    // The mode is 1 for the option's omSource, 0 for the definition and 2 for the data. The double
    // click is sent for i but opens the whole selection, with i in the window of db1 and v in that
    // of db2. The commands are lambdas so that they act after select() has set the row's
    // selection.
    const struct {
        const char *What;
        QStringList Selected;
        std::function<void()> Command;
        QStringList Opened1, Opened2;
    } cases[] = {
        {"double click: the option's mode",
         {"i (s)", "v (s)"},
         [this] { emit frame->lstWorkSpace->itemDoubleClicked(item("i (s)"), 0); },
         {"46 s.i mode=1 ref=1 top=0 oid=-1 table="},
         {"47 s.v mode=1 ref=1 top=0 oid=-1 table="}},
        {"Enter", {"t (s)"}, [this] { testsupport::keyTo(frame->lstWorkSpace, Qt::Key_Return); },
         {"45 s.t mode=1 ref=1 top=0 oid=-1 table="}, {}},
        {"definition", {"t (s)"}, [this] { menuItem("mnuWorkSpaceOpenDefine")->trigger(); },
         {"45 s.t mode=0 ref=1 top=0 oid=-1 table="}, {}},
        {"data", {"t (s)"}, [this] { menuItem("mnuWorkSpaceOpenData")->trigger(); },
         {"45 s.t mode=2 ref=1 top=0 oid=-1 table="}, {}},
        {"run: only programs run", {"t (s)"}, [this] { menuItem("mnuWorkSpaceExec")->trigger(); }, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // Both windows are emptied, so an object that opens in the wrong one is noticed.
        w1->opened.clear();
        w2->opened.clear();
        select(c.Selected);
        c.Command();
        EXPECT_EQ(w1->opened, c.Opened1);
        EXPECT_EQ(w2->opened, c.Opened2);
    }
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(WorkSpace, RowCountIsAskedPerItemAndCancelStopsTheRest)
{
    store({entry(otTable, "a", k1), entry(otTable, "b", k1), entry(otTable, "c", k1)});
    makeFrame();
    WorkSpaceWindow *w = open("u", "db1");
    // The first answer below changes this option, so the scoped value has to restore it for later
    // tests.
    testsupport::ScopedValue<int> top(Option.DefTopRecord, 1000);
    select({"a (s)", "b (s)", "c (s)"});
    sink.answerWith(IDOK, "25", {true});
    // Cancelling the question for b ends the command: b does not open and c is not asked about,
    // which leaves two requests for three selected rows.
    sink.answerWith(IDCANCEL);
    menuItem("mnuWorkSpaceOpenDataTop")->trigger();
    EXPECT_EQ(w->opened, QStringList({"45 s.a mode=2 ref=1 top=25 oid=-1 table="}));
    ASSERT_EQ(sink.requests().size(), 2);
    EXPECT_EQ(sink.requests()[0].Text, QStringLiteral("レコード件数"));
    EXPECT_EQ(sink.requests()[0].Value, QStringLiteral("1000"));
    // The ticked box made 25 the default, which the second question offered.
    EXPECT_EQ(Option.DefTopRecord, 25);
    EXPECT_EQ(sink.requests()[1].Value, QStringLiteral("25"));

    // An empty answer is no limit; the box unticked keeps the default.
    w->opened.clear();
    select({"b (s)"});
    sink.answerWith(IDOK, "", {false});
    menuItem("mnuWorkSpaceOpenDataTop")->trigger();
    EXPECT_EQ(w->opened, QStringList({"45 s.b mode=2 ref=1 top=0 oid=-1 table="}));
    EXPECT_EQ(Option.DefTopRecord, 25);
}

TEST_F(WorkSpace, MenuFollowsTheSelectionAndTheView)
{
    store({entry(otTable, "t", k1), entry(otIndex, "i", k1), entry(otFunction, "f", k1, 5)});
    makeFrame();
    showFrame();
    open("u", "db1");
    // In these rows the data commands need the table and the run command needs the function, while
    // opening and deleting need just a selection. The null row selects nothing and expects the
    // commands to be disabled.
    const struct {
        const char *Selected;
        bool Data, Exec, Open;
    } cases[] = {
        {"t (s)", true, false, true},
        {"i (s)", false, false, true},
        {"f (s)", false, true, true},
        {nullptr, false, false, false},
    };
    for (const auto &c : cases) {
        select(c.Selected ? QStringList{QString::fromUtf8(c.Selected)} : QStringList());
        // Called directly in place of opening the menu, because the enabled states, and further
        // down the check marks, are brought up to date here.
        frame->popWorkSpacePopup();
        EXPECT_EQ(menuItem("mnuWorkSpaceOpenData")->isEnabled(), c.Data) << c.Selected;
        EXPECT_EQ(menuItem("mnuWorkSpaceOpenDataTop")->isEnabled(), c.Data) << c.Selected;
        EXPECT_EQ(menuItem("mnuWorkSpaceExec")->isEnabled(), c.Exec) << c.Selected;
        EXPECT_EQ(menuItem("mnuWorkSpaceOpenDefine")->isEnabled(), c.Open) << c.Selected;
        EXPECT_EQ(menuItem("mnuWorkSpaceDelete")->isEnabled(), c.Open) << c.Selected;
    }
    menuItem("mnuWorkSpaceLeft")->trigger();
    menuItem("mnuWorkSpaceIcon")->trigger();
    frame->popWorkSpacePopup();
    EXPECT_TRUE(menuItem("mnuWorkSpaceLeft")->isChecked());
    EXPECT_FALSE(menuItem("mnuWorkSpaceTop")->isChecked());
    EXPECT_TRUE(menuItem("mnuWorkSpaceIcon")->isChecked());
    EXPECT_FALSE(menuItem("mnuWorkSpaceList")->isChecked());
    // 3 is the value expected after docking on the left.
    EXPECT_EQ(frame->WorkSpaceAlign(), 3);
    EXPECT_TRUE(frame->lstWorkSpace->isHeaderHidden());
    menuItem("mnuWorkSpaceList")->trigger();
    EXPECT_FALSE(frame->lstWorkSpace->isHeaderHidden());
    // Docking again lists the entries anew.
    EXPECT_EQ(captions().size(), 3);
}

// The result tells whether something was added, so a second call with the same selection gives
// false. The table t under k2 is an entry of its own, since the connection belongs to the key, and
// the list then shows two equal captions.
TEST_F(WorkSpace, AddingKeepsEachObjectOncePerConnection)
{
    makeFrame();
    WorkSpaceWindow *w1 = open("u", "db1");
    WorkSpaceWindow *w2 = open("u", "db2");
    w1->selection = {entry(otTable, "t", k1)};
    w2->selection = {entry(otTable, "t", k2)};
    EXPECT_TRUE(frame->AddWorkSpaceItems(w1));
    EXPECT_FALSE(frame->AddWorkSpaceItems(w1));
    EXPECT_TRUE(frame->AddWorkSpaceItems(w2));
    EXPECT_EQ(captions(), QStringList({"t (s)", "t (s)"}));
    // Reading the store again shows that adding also saves, in the order in which the entries
    // came.
    LoadWorkSpace();
    ASSERT_EQ(WorkSpaceList.size(), 2);
    EXPECT_EQ(WorkSpaceList[1].Connect, k2);
}

class WorkSpaceOids : public WorkSpace {
protected:
    // Runs once for the suite. The two overloads of f share kind, name and schema, so their
    // workspace entries differ by oid; g exists once and serves as the program whose stored oid is
    // out of date.
    static void SetUpTestSuite()
    {
        db = new testdb::FreshDatabase(QStringLiteral("fmainworkspace"));
        if (db->ok())
            db->exec(QStringLiteral("CREATE SCHEMA s;"
                                    "CREATE FUNCTION s.f(int) RETURNS int LANGUAGE sql AS 'select 1';"
                                    "CREATE FUNCTION s.f(text) RETURNS int LANGUAGE sql AS 'select 2';"
                                    "CREATE FUNCTION s.g() RETURNS int LANGUAGE sql AS 'select 3';"));
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    static inline testdb::FreshDatabase *db = nullptr;
};

TEST_F(WorkSpaceOids, AChangedOidOpensEveryProgramOfTheNameAndWarns)
{
    TDBConnection connection;
    ASSERT_TRUE(dbtest::open(connection, *db));
    // The cast to regprocedure picks the overload by its argument types and fails if there is no
    // such function.
    const qint64 fInt = db->scalar("SELECT 's.f(int)'::regprocedure::oid").toLongLong();
    const qint64 fText = db->scalar("SELECT 's.f(text)'::regprocedure::oid").toLongLong();
    const qint64 g = db->scalar("SELECT 's.g()'::regprocedure::oid").toLongLong();
    // f(text) is stored with its true oid. g gets 1, which is not its oid, as if it had been
    // created again after being stored.
    store({entry(otFunction, "f", k1, fText, {}, "f(text)"), entry(otFunction, "g", k1, 1, {}, "g stale")});
    makeFrame();
    WorkSpaceWindow *w = open("u", "db1");
    // The oid is checked on the server, so the window needs the open connection and its version
    // before the first command runs.
    w->connection = &connection;
    w->DBVer = connection.ServerVersion();

    select({"f(text)"});
    menuItem("mnuWorkSpaceOpenSource")->trigger();
    // The stored oid still exists, so this overload opens alone and there is no warning.
    EXPECT_EQ(w->opened, QStringList({QStringLiteral("52 s.f mode=1 ref=1 top=0 oid=%1 table=").arg(fText)}));
    EXPECT_TRUE(sink.requests().isEmpty());

    // g was created again since it was stored: it opens by name, with its new oid.
    w->opened.clear();
    select({"g stale"});
    menuItem("mnuWorkSpaceExec")->trigger();
    EXPECT_EQ(w->opened, QStringList({QStringLiteral("run 52 s.g oid=%1").arg(g)}));
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().Text.startsWith(QStringLiteral("OID番号が一致するオブジェクトが見つからなかった為、")));

    // Both overloads open when the stored one is gone.
    db->exec(QStringLiteral("DROP FUNCTION s.f(text); CREATE FUNCTION s.f(text) RETURNS int LANGUAGE sql AS 'select 4'"));
    // A function that is dropped and created again gets a new oid, while the stored entry still
    // has the old one.
    const qint64 fText2 = db->scalar("SELECT 's.f(text)'::regprocedure::oid").toLongLong();
    w->opened.clear();
    select({"f(text)"});
    menuItem("mnuWorkSpaceOpenDefine")->trigger();
    // Both sides are sorted, as neither the order of the rows nor the order of the oids as text is
    // known in advance.
    QStringList got = w->opened;
    got.sort();
    QStringList expected = {QStringLiteral("52 s.f mode=0 ref=1 top=0 oid=%1 table=").arg(fInt),
                            QStringLiteral("52 s.f mode=0 ref=1 top=0 oid=%1 table=").arg(fText2)};
    expected.sort();
    EXPECT_EQ(got, expected);
    // One more message than before, although two programs opened.
    EXPECT_EQ(sink.requests().size(), 2);
}

} // namespace
