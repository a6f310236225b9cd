// The user, role and schema list and the tablespace list on the test server: opened from
// the connection window's actions, one per connection, their rows, rename, deletes that
// go on past a failing row, script output with grants, and the tablespace usage texts.
#include "relations/ddlexecfixture.h"
#include "support/barfit.h"

#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "controls/rowloop.h"
#include "core/fmainservices.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"
#include "security/flists.h"
#include "security/frole.h"
#include "security/fschema.h"
#include "security/security.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// The expected texts pin down the rounding and the special cases: 50 KB is about 0.00005 GB, too
// little for one decimal, so it shows as "0.1未満" and not as 0.0. Exactly 0 stays "0", and a
// negative size shows as "(非表示)". Bytes are shown whole, the larger units with one decimal.
TEST(TablespaceUsage, TextsFollowTheUnit)
{
    // 256 * 1024 bytes are 0.25 MB and come out as 0.3. 1023.96 KB rounds up to 1024.0 and stays
    // in KB, since the unit is the caller's choice and does not move on to MB.
    const struct {
        double bytes;
        const char *unit;
        const char *text;
    } cases[] = {
        {50 * 1024, "GB", "0.1未満"}, {50 * 1024, "KB", "50.0"}, {50 * 1024, "B", "51200"},
        {0, "MB", "0"},               {-1, "MB", "(非表示)"},    {3.5 * 1024 * 1024, "MB", "3.5"},
        // "##0.0": halves round away from zero, no digit grouping.
        {256 * 1024, "MB", "0.3"},    {256, "KB", "0.3"},         {1234567.0 * 1024, "KB", "1234567.0"},
        {1023.96 * 1024, "KB", "1024.0"},
    };
    // The loop has no trace of its own, so the byte count and the unit are streamed to tell which
    // case failed.
    for (const auto &c : cases)
        EXPECT_EQ(TablespaceUsageText(c.bytes, QString::fromUtf8(c.unit)).toStdString(), c.text) << c.bytes << c.unit;
}

// The tests share the roles and the schema made once for the suite and run in order on the same
// server state. The first one renames lst_c and drops lst_a and lst_b, so later tests may count
// only on lst_busy, lst_s and what they create themselves.
class SecurityLists : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // Roles belong to the whole server and not to one database, so roles left by an earlier
        // run would make the CREATE ROLE below fail. lst_renamed is in the list because the first
        // test turns lst_c into it.
        db->exec(u"DROP ROLE IF EXISTS lst_a, lst_b, lst_c, lst_renamed, lst_busy"_s);
        // Each role has its part in the delete test: lst_busy owns a table and cannot be dropped,
        // lst_a holds a grant that must be revoked first, and nothing stands in the way of lst_b
        // and lst_c.
        db->exec(u"CREATE ROLE lst_a NOLOGIN; CREATE ROLE lst_b NOLOGIN; CREATE ROLE lst_busy NOLOGIN;"
                 "CREATE ROLE lst_c NOLOGIN; CREATE SCHEMA lst_s; CREATE TABLE lst_s.t (a int);"
                 "GRANT SELECT ON lst_s.t TO lst_a; ALTER TABLE lst_s.t OWNER TO lst_busy"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        Option.UseLowerName = false;
        RegisterSecurityEditors();
    }
    void TearDown() override
    {
        // The lists and the editors they may have opened go before the base class takes down what
        // it set up.
        releaseAll<TfrmUserList>();
        releaseAll<TfrmStorage>();
        releaseAll<TfrmRole>();
        releaseAll<TfrmSchema>();
        DDLExecTest::TearDown();
    }
    // Finds a top-level row whose first column equals the name exactly, case included, and gives
    // null when there is none. Tests look a row up again after an action that may read the list
    // anew, because the items of a cleared QTreeWidget are deleted.
    static QTreeWidgetItem *row(TktListView *list, const QString &name)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name)
                return list->topLevelItem(i);
        return nullptr;
    }
};

TEST_F(SecurityLists, TheUserListShowsRenamesAndDropsRoles)
{
    // Triggered twice on purpose: the second call has to come back to the window of the first,
    // which the count of one below proves.
    conn->Action(u"actUser"_s)->trigger();
    conn->Action(u"actUser"_s)->trigger();
    ASSERT_EQ(windowsOf<TfrmUserList>().size(), 1);
    TfrmUserList *w = windowsOf<TfrmUserList>().first();
    EXPECT_TRUE(w->windowTitle().startsWith(u"ユーザー情報 - "_s)) << w->windowTitle().toStdString();
    ASSERT_NE(row(w->lstObject, db->server().user), nullptr);
    // The kind of a row is kept in the user data of its first column. The logged-on user has a
    // kind of its own, apart from that of the other login users.
    EXPECT_EQ(row(w->lstObject, db->server().user)->data(0, Qt::UserRole).toInt(), otOwnUser);

    // The pages share one list widget: turning to a tab fills lstObject with other rows and gives
    // it another header, so rows must be looked up after the turn.
    w->pagUsrList->setCurrentWidget(w->tabRole);
    QTreeWidgetItem *c = row(w->lstObject, u"lst_c"_s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(w->lstObject->headerItem()->text(0), u"ロール名"_s);
    // Setting the text of the item reports a changed item just as an edit in the cell does, and
    // the list answers that by renaming the role on the server.
    c->setText(0, u"lst_renamed"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_roles WHERE rolname = 'lst_renamed'"_s), u"1"_s);

    // lst_busy owns a table: with errors passed over, the others go and it stays selected,
    // named with its error in the end message.
    for (const QString &name : {u"lst_a"_s, u"lst_busy"_s, u"lst_b"_s})
        row(w->lstObject, name)->setSelected(true);
    // A role that still holds a privilege cannot be dropped. Without this revoke lst_a would fail
    // as well, and the counts in the end message would be 1 and 2 instead of 2 and 1.
    ASSERT_TRUE(db->exec(u"REVOKE SELECT ON lst_s.t FROM lst_a"_s));
    // The true goes along with the Yes as the answer to pass over errors. Without it the delete
    // would not go on past lst_busy.
    sink.answerWith(IDYES, QString(), {true});
    w->DeleteSelected();
    EXPECT_TRUE(sink.last().Text.startsWith(u"2 個のオブジェクトを削除しました。1 個のオブジェクトは削除できませんでした。"
                                            u"\r\n\r\nlst_busy: ERROR: role \"lst_busy\" cannot be dropped"_s))
        << sink.last().Text.toStdString();
    // The pattern takes in every role on the server that begins with lst, so it shows in one go
    // that lst_a and lst_b are gone, that lst_c lives on under its new name, and that no other
    // test left a role behind.
    EXPECT_EQ(db->scalar(u"SELECT string_agg(rolname, ',' ORDER BY rolname) FROM pg_roles WHERE rolname LIKE 'lst%'"_s),
              u"lst_busy,lst_renamed"_s);
    ASSERT_NE(row(w->lstObject, u"lst_busy"_s), nullptr);
    EXPECT_TRUE(row(w->lstObject, u"lst_busy"_s)->isSelected());
    // Option is global and outlives the test, so passing over errors is switched off again for the
    // tests that follow.
    Option.DelErr = false;

    w->pagUsrList->setCurrentWidget(w->tabSchema);
    EXPECT_NE(row(w->lstObject, u"lst_s"_s), nullptr);
    // The second column of the schema page is the owner. The suite created lst_s without
    // AUTHORIZATION, so it belongs to the user the test connection logs on with.
    EXPECT_EQ(row(w->lstObject, u"lst_s"_s)->text(1), db->server().user);
}

// A schema made from the list's 新規 shows in the list behind the editor at once, and goes when it is dropped.
TEST_F(SecurityLists, TheSchemaListFollowsASchemaMadeOrDroppedFromIt)
{
    conn->Action(u"actUser"_s)->trigger();
    TfrmUserList *w = windowsOf<TfrmUserList>().first();
    w->pagUsrList->setCurrentWidget(w->tabSchema);
    // The row must be missing at first, or finding it after the compile would prove nothing.
    ASSERT_EQ(row(w->lstObject, u"lst_new"_s), nullptr);
    w->actNew->trigger();
    ASSERT_EQ(windowsOf<TfrmSchema>().size(), 1);
    TfrmSchema *e = windowsOf<TfrmSchema>().first();
    e->txtName->setText(u"lst_new"_s);
    // The name was set by code and not typed, so the editor is marked as modified by hand before
    // it compiles.
    e->SetModified(true);
    e->Compile(nullptr);
    // Waits until the started run has ended. Without it the query below could reach the server
    // before the CREATE SCHEMA.
    TfrmDDLExec::WaitProc();
    ASSERT_EQ(db->scalar(u"SELECT count(*) FROM pg_namespace WHERE nspname = 'lst_new'"_s), u"1"_s);
    // Nothing in the test refreshes the list between the compile and this check, so the row can
    // only come from the editor telling the list about the new schema.
    EXPECT_NE(row(w->lstObject, u"lst_new"_s), nullptr);
    // The box in the question stays unticked: the new schema is empty and can be dropped without
    // taking anything else along.
    sink.answerWith(IDYES, QString(), {false});
    e->actDeleteExecute();
    ASSERT_EQ(db->scalar(u"SELECT count(*) FROM pg_namespace WHERE nspname = 'lst_new'"_s), u"0"_s);
    EXPECT_EQ(row(w->lstObject, u"lst_new"_s), nullptr);
}

// A role that owns objects cannot go: the box says which objects, as the server's
// DETAIL names them, under the server's first line.
TEST_F(SecurityLists, DroppingARoleThatOwnsObjectsNamesTheObjects)
{
    // This role is not among those the suite drops at its start, so the test clears away one left
    // by a run that ended early.
    db->exec(u"DROP ROLE IF EXISTS lst_owner"_s);
    ASSERT_TRUE(db->exec(u"CREATE ROLE lst_owner NOLOGIN; CREATE TABLE lst_s.owned (a int);"
                         "ALTER TABLE lst_s.owned OWNER TO lst_owner"_s));
    conn->Action(u"actUser"_s)->trigger();
    TfrmUserList *w = windowsOf<TfrmUserList>().first();
    w->pagUsrList->setCurrentWidget(w->tabRole);
    ASSERT_NE(row(w->lstObject, u"lst_owner"_s), nullptr);
    row(w->lstObject, u"lst_owner"_s)->setSelected(true);
    // With errors not passed over, the server's error is shown as a message of its own, without
    // the counts and the role name in front that the end message of the first test has.
    Option.DelErr = false;
    sink.answerWith(IDYES);
    w->DeleteSelected();
    // The whole text is compared, so both the first line and the DETAIL line have to arrive,
    // parted by a single line feed.
    EXPECT_EQ(sink.last().Text,
              u"ERROR: role \"lst_owner\" cannot be dropped because some objects depend on it\n"
              "DETAIL:  owner of table lst_s.owned"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_roles WHERE rolname = 'lst_owner'"_s), u"1"_s);
    // The table has to go first, since the server refuses to drop a role while it owns something.
    ASSERT_TRUE(db->exec(u"DROP TABLE lst_s.owned; DROP ROLE lst_owner"_s));
}

// Every row shows the picture of its kind; the logged-on user's own.
TEST_F(SecurityLists, RowsShowThePictureOfTheirKind)
{
    // QIcon has no comparison, so both icons are drawn at the same size and compared pixel by
    // pixel.
    const auto picture = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
    conn->Action(u"actUser"_s)->trigger();
    TfrmUserList *w = windowsOf<TfrmUserList>().first();
    const struct {
        QWidget *page;
        int kind;
    } pages[] = {{w->tabUser, otUser}, {w->tabRole, otRole}, {w->tabSchema, otSchema}};
    for (const auto &p : pages) {
        w->pagUsrList->setCurrentWidget(p.page);
        // An empty page would pass the loop below without checking a single row.
        ASSERT_GT(w->lstObject->topLevelItemCount(), 0);
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = w->lstObject->topLevelItem(i);
            const int kind = item->text(0) == db->server().user ? otOwnUser : p.kind;
            // Checked apart from the comparison: two null icons both give an empty image and would
            // count as equal.
            EXPECT_FALSE(item->icon(0).isNull()) << item->text(0).toStdString();
            EXPECT_EQ(picture(item->icon(0)), picture(ObjectImage(kind))) << item->text(0).toStdString();
        }
    }
    conn->Action(u"actStorage"_s)->trigger();
    TfrmStorage *s = windowsOf<TfrmStorage>().first();
    ASSERT_NE(row(s->lstObject, u"pg_default"_s), nullptr);
    EXPECT_EQ(picture(row(s->lstObject, u"pg_default"_s)->icon(0)), picture(ObjectImage(otTablespace)));
}

// At their first size both lists show every command and their boxes: what does not fit
// beside the bar goes onto a row below it.
TEST_F(SecurityLists, EveryControlOfTheBarShowsAtTheFirstSize)
{
    // Set up before the frame is shown, so that a logon dialog coming up with it is closed at once
    // and does not hold up the test.
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    conn->Action(u"actUser"_s)->trigger();
    conn->Action(u"actStorage"_s)->trigger();
    TfrmUserList *users = windowsOf<TfrmUserList>().first();
    TfrmStorage *storage = windowsOf<TfrmStorage>().first();
    for (TfrmSecList *w : {static_cast<TfrmSecList *>(users), static_cast<TfrmSecList *>(storage)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(testsupport::OverflowingBars(w), QStringList());
        // Both lists have the database box, while the size box belongs to the tablespace list
        // alone and is added only for that window.
        QList<QWidget *> controls{w->cmbDBName};
        if (w == storage)
            controls << storage->cmbSize;
        // widgetForAction gives null for an action that has no widget on the bar, and such an
        // action is left out.
        for (QAction *action : w->tolCmd->actions())
            if (QWidget *button = w->tolCmd->widgetForAction(action))
                controls << button;
        for (QWidget *control : controls) {
            EXPECT_TRUE(control->isVisibleTo(w)) << control->objectName().toStdString();
            // The controls have different parents, so each rectangle is mapped into the window
            // before the comparison. isVisibleTo only tells that a control is not hidden; one cut
            // off at the edge is caught by the rectangle alone.
            const QRect at(control->mapTo(w, QPoint(0, 0)), control->size());
            EXPECT_TRUE(w->rect().contains(at)) << control->objectName().toStdString();
        }
    }
}

// F2, the new name and Enter, as the user renames a role in the list: the Enter that ends
// the rename opens no editor, and an editor already open on the role follows it to its
// new name instead of staying on a name that no longer exists.
TEST_F(SecurityLists, EnterThatEndsARenameOpensNothingAndAnOpenEditorFollows)
{
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    // Key presses and QApplication::focusWidget need an active window, so the test stops here if
    // the frame does not become active.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    conn->Action(u"actUser"_s)->trigger();
    TfrmUserList *w = windowsOf<TfrmUserList>().first();
    w->pagUsrList->setCurrentWidget(w->tabRole);
    const auto editors = [this] {
        QStringList titles;
        for (TfrmRole *e : windowsOf<TfrmRole>())
            titles << e->windowTitle();
        return titles;
    };
    // Builds the caption with the editors' own function, so that the whole title can be compared
    // and not just the role name in it.
    const auto caption = [this](const QString &name) {
        return TfrmObjectEditor::EditorCaption(conn, u"ROLE - "_s, 7, QString(), name);
    };
    for (const bool editorOpen : {false, true}) {
        SCOPED_TRACE(editorOpen ? "an editor open on the role" : "no editor open");
        // Each round starts from a fresh lst_edit. Both names are dropped, because the first round
        // leaves its role behind as lst_edited.
        ASSERT_TRUE(db->exec(u"DROP ROLE IF EXISTS lst_edit, lst_edited; CREATE ROLE lst_edit NOLOGIN"_s));
        // The role was made past the list, so the list has to read the server again before it can
        // show it.
        w->actRefresh->trigger();
        QTreeWidgetItem *item = row(w->lstObject, u"lst_edit"_s);
        ASSERT_NE(item, nullptr);
        if (editorOpen) {
            ASSERT_TRUE(pickItem(w, w->lstObject, item));
            // Enter on a row that is not being renamed opens its editor. This is the very effect
            // that the Enter ending a rename must not have.
            testsupport::keyTo(w, Qt::Key_Return);
            ASSERT_EQ(editors(), QStringList({caption(u"lst_edit"_s)}));
        }
        ASSERT_TRUE(pickItem(w, w->lstObject, item));
        testsupport::keyTo(w, Qt::Key_F2);
        // The cell's line edit gets the focus through the event loop, so the test waits for it
        // before it types; keys sent too early would go to the list.
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        // The edit starts with the old name in it; selected as a whole, it is replaced by the
        // typed text instead of being added to.
        edit->selectAll();
        testsupport::typeTextTo(w, u"lst_edited"_s);
        testsupport::keyTo(w, Qt::Key_Return);
        // The pattern matches the old name as well as the new one, so getting only lst_edited back
        // also shows that lst_edit is gone.
        QTRY_COMPARE(db->scalar(u"SELECT string_agg(rolname, ',') FROM pg_roles WHERE rolname LIKE 'lst_edit%'"_s),
                     u"lst_edited"_s);
        QTRY_COMPARE(editors(), editorOpen ? QStringList({caption(u"lst_edited"_s)}) : QStringList());
        // With no editor expected, the comparison above holds at once. The extra wait gives an
        // editor opened by a late event time to appear before the second look.
        QTest::qWait(50);
        EXPECT_EQ(editors(), editorOpen ? QStringList({caption(u"lst_edited"_s)}) : QStringList());
        releaseAll<TfrmRole>();
        // Runs the deletions put off by deleteLater, so that no editor of this round is still
        // counted in the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A role dropped after the list was read writes nothing: its file from an earlier run keeps
// its bytes, and the end names the role.
TEST_F(SecurityLists, ScriptOutputOfARoleGoneMeanwhileLeavesItsFile)
{
    ASSERT_TRUE(db->exec(u"DROP ROLE IF EXISTS lst_gone; CREATE ROLE lst_gone"_s));
    QTemporaryDir out;
    ASSERT_TRUE(QDir(out.path()).mkpath(u"ROLE"_s));
    // The content is nothing like a script, so any write to the file would show in the comparison
    // at the end.
    const QByteArray before(278, 'x');
    {
        // The inner block closes the file, which puts its bytes on disk before the script output
        // runs.
        QFile file(out.path() + u"/ROLE/lst_gone.SQL"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    // ScriptOption is global, so a copy is kept and put back once the output is done.
    const TScriptOption saved = ScriptOption;
    // One file for each object, with a folder for the kind: the role's script belongs in
    // ROLE/lst_gone.SQL below the chosen path.
    ScriptOption.OneScript = false;
    ScriptOption.Dir = true;
    ScriptOption.Grant = false;
    // Stands in for the options dialog: it hands over the temporary folder and returns true, as if
    // the user had confirmed. The function set before is kept and put back later.
    const auto previous = SetScriptOptionDialog([&out](TktDBForm *, QString &path, QString &) {
        path = out.path() + u"/"_s;
        return true;
    });
    conn->Action(u"actUser"_s)->trigger();
    TfrmUserList *w = windowsOf<TfrmUserList>().first();
    w->pagUsrList->setCurrentWidget(w->tabRole);
    ASSERT_NE(row(w->lstObject, u"lst_gone"_s), nullptr);
    row(w->lstObject, u"lst_gone"_s)->setSelected(true);
    // Dropped only after its row was selected: the list still shows the role, and the script
    // output is the first to find it missing.
    ASSERT_TRUE(db->exec(u"DROP ROLE lst_gone"_s));
    w->actScriptExecute();
    SetScriptOptionDialog(previous);
    ScriptOption = saved;
    EXPECT_EQ(sink.last().Text, u"次のオブジェクトのスクリプトは出力されませんでした。\nlst_gone"_s);
    QFile file(out.path() + u"/ROLE/lst_gone.SQL"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(SecurityLists, ScriptOutputWritesEachRoleWithItsGrants)
{
    // The doubled quotes put one apostrophe into each comment, so the scripts below have to double
    // it again to be valid SQL.
    ASSERT_TRUE(db->exec(u"GRANT USAGE ON SCHEMA lst_s TO lst_busy; COMMENT ON ROLE lst_busy IS 'busy''s role';"
                         "COMMENT ON SCHEMA lst_s IS 'the list''s schema'"_s));
    QTemporaryDir out;
    const TScriptOption saved = ScriptOption;
    ScriptOption.OneScript = false;
    ScriptOption.Dir = true;
    ScriptOption.Grant = true;
    ScriptOption.GrantMode = 0;
    const auto previous = SetScriptOptionDialog([&out](TktDBForm *, QString &path, QString &) {
        path = out.path() + u"/"_s;
        return true;
    });
    conn->Action(u"actUser"_s)->trigger();
    TfrmUserList *w = windowsOf<TfrmUserList>().first();
    w->pagUsrList->setCurrentWidget(w->tabRole);
    row(w->lstObject, u"lst_busy"_s)->setSelected(true);
    w->actScriptExecute();
    // A schema's script as well, which keeps its comment like the role's.
    w->pagUsrList->setCurrentWidget(w->tabSchema);
    // The schema's file is expected directly below the path as lst_s.SQL, while the role's goes
    // into the folder ROLE.
    row(w->lstObject, u"lst_s"_s)->setSelected(true);
    w->actScriptExecute();
    SetScriptOptionDialog(previous);
    ScriptOption = saved;
    EXPECT_EQ(sink.last().Text, u"スクリプトが出力されました。"_s);
    QFile file(out.path() + u"/ROLE/lst_busy.SQL"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(u"CREATE ROLE lst_busy"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"COMMENT ON ROLE lst_busy IS 'busy''s role'"_s)) << text.toStdString();
    QFile schema(out.path() + u"/lst_s.SQL"_s);
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    const QString schemaText = QString::fromUtf8(schema.readAll());
    EXPECT_TRUE(schemaText.contains(u"CREATE SCHEMA lst_s"_s)) << schemaText.toStdString();
    EXPECT_TRUE(schemaText.contains(u"COMMENT ON SCHEMA lst_s IS 'the list''s schema'"_s)) << schemaText.toStdString();
}

// On Advanced Server the lists read the database-link rights and leave package
// namespaces out of the schemas (text only: no such server here).
TEST_F(SecurityLists, AdvancedServerListsReadTheirOwnColumns)
{
    conn->Action(u"actUser"_s)->trigger();
    ASSERT_EQ(windowsOf<TfrmUserList>().size(), 1);
    TfrmUserList *w = windowsOf<TfrmUserList>().first();
    // Puts the flag back however the test ends, as the connection and its windows are still in use
    // during TearDown.
    const auto guard = qScopeGuard([this] { conn->g_bPostgresPlus = false; });
    for (const bool edb : {true, false}) {
        conn->g_bPostgresPlus = edb;
        for (QWidget *page : {w->tabUser, w->tabRole}) {
            // With its signals blocked the tab turns without filling the list. ListSQL then only
            // gives the text, and columns this server does not have are never asked for.
            const QSignalBlocker block(w->pagUsrList);
            w->pagUsrList->setCurrentWidget(page);
            EXPECT_EQ(w->ListSQL().contains(u" , rolcreatedblink , rolcreatepublicdblink , roldroppublicdblink FROM pg_roles"_s),
                      edb);
        }
        const QSignalBlocker block(w->pagUsrList);
        w->pagUsrList->setCurrentWidget(w->tabSchema);
        EXPECT_EQ(w->ListSQL().contains(u" AND ( NOT((NS.nspparent != 0) AND (NS.nspobjecttype = 0)) ) ORDER BY 1"_s), edb)
            << w->ListSQL().toStdString();
    }
}

// The role page of thousands of roles, turned to by a click on its tab: the list paints by
// batches of rows, not once a row, and from the first row on the status says what the
// program does (the rows read so far), not that it waits for the server.
TEST_F(SecurityLists, ThousandsOfRolesFillByBatchesSayingWhatIsDone)
{
    constexpr int Roles = 2000;
    // QString::arg fills %1 with the count and %2 with the statement. The %s inside that statement
    // is no marker for arg, so it is left for the server's format, which puts the number there.
    const QString each = u"DO $$BEGIN FOR i IN 1..%1 LOOP EXECUTE format('%2', i); END LOOP; END$$"_s;
    ASSERT_TRUE(db->exec(each.arg(Roles).arg(u"CREATE ROLE lst_many_%s NOLOGIN"_s)));
    // Drops the roles on every way out of the test, also after a failed assertion; left on the
    // server, they would make the next run's CREATE ROLE fail.
    const auto drop = qScopeGuard([&] { db->exec(each.arg(Roles).arg(u"DROP ROLE lst_many_%s"_s)); });
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    conn->Action(u"actUser"_s)->trigger();
    TfrmUserList *w = windowsOf<TfrmUserList>().first();
    ASSERT_TRUE(testsupport::activateChild(*frame, w));
    // Counts and collects only while filling is set, so the painting of the window before and
    // after the turn of the page stays out. It returns false to let every event through to the
    // list.
    struct Watch : QObject {
        bool filling = false;
        int paints = 0;
        QStringList statuses;   // the status whenever rows went into the list
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (filling && e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } watch;
    // An item view draws on its viewport, so that is where the paint events arrive.
    w->lstObject->viewport()->installEventFilter(&watch);
    // The slot runs directly inside the insertion and so reads the status as the user would see it
    // at that moment.
    QObject::connect(w->lstObject->model(), &QAbstractItemModel::rowsInserted, &watch, [&] {
        if (watch.filling)
            watch.statuses << frame->stsMain->PanelText(2);
    });
    watch.filling = true;
    testsupport::showPageOf(w->tabRole);
    watch.filling = false;
    EXPECT_NE(row(w->lstObject, u"lst_many_%1"_s.arg(Roles)), nullptr);
    // More than the 2000 new roles, since the server's other roles are on the page too.
    EXPECT_GT(w->lstObject->topLevelItemCount(), Roles);
    // Fewer than one paint for every 20 rows: with 2000 roles the list may be painted at most 99
    // times.
    EXPECT_LT(watch.paints * 20, Roles) << watch.paints;
    // Without any recorded status the loop below would pass without checking anything.
    ASSERT_FALSE(watch.statuses.isEmpty());
    for (const QString &status : std::as_const(watch.statuses))
        ASSERT_TRUE(status.contains(u"件処理中..."_s)) << status.toStdString();
}

TEST_F(SecurityLists, TheTablespaceListSearchesAndShowsUsage)
{
    conn->Action(u"actStorage"_s)->trigger();
    ASSERT_EQ(windowsOf<TfrmStorage>().size(), 1);
    TfrmStorage *w = windowsOf<TfrmStorage>().first();
    ASSERT_NE(row(w->lstObject, u"pg_default"_s), nullptr);
    // The fourth column holds the usage. The hidden text would mean that the size could not be
    // shown to this user.
    EXPECT_NE(row(w->lstObject, u"pg_default"_s)->text(3), u"(非表示)"_s);
    w->txtFind->setText(u"global"_s);
    w->actFind->trigger();
    // Of the tablespaces every server has, only pg_global contains the searched text; pg_default
    // has to drop out.
    EXPECT_EQ(w->lstObject->topLevelItemCount(), 1);
    EXPECT_NE(row(w->lstObject, u"pg_global"_s), nullptr);
    w->actRefreshExecute();
    EXPECT_TRUE(w->txtFind->text().isEmpty());
    // The refresh empties the search box and with it the filter, so at least pg_default and
    // pg_global are back.
    EXPECT_GE(w->lstObject->topLevelItemCount(), 2);
}

} // namespace
