// The logon dialog: its checks, the registered connections under DATABASE (order, the
// scrambled password, matching, numbering, deletion) and the import of the lists of
// earlier versions; with the test server, the logons that use them.
#include "connfixture.h"
#include "core/settingsfixture.h"
#include "support/messagesink.h"
#include "support/qtprint.h"

#include "connection/connlist.h"
#include "connection/fconnection.h"
#include "connection/flogon.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "core/ktreg.h"
#include "support/scopedvalue.h"
#include "support/silentserver.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

using Entry = TConnectionEntry;

class Logon : public SettingsTest {
protected:
    testsupport::MessageRecorder sink;

    // Writes entries under a DATABASE key (this version's unless told) and Sort.
    static void store(const QList<Entry> &entries, const QStringList &sort = {},
                      const QString &listKey = ConnectionListKey())
    {
        // One registry object serves every entry, so each key is closed before the next is opened.
        TktRegistry reg;
        for (const Entry &e : entries) {
            // A failed ASSERT leaves only this helper; the calling test goes on with whatever was
            // stored so far.
            ASSERT_TRUE(reg.OpenKey(listKey + QLatin1Char('\\') + e.Key, true));
            WriteConnectionEntry(reg, e);
            reg.CloseKey();
        }
        // Without a sort list no Sort value is written, which leaves the entries unnamed there.
        if (!sort.isEmpty()) {
            ASSERT_TRUE(reg.OpenKey(listKey, true));
            reg.WriteString(QStringLiteral("Sort"), SortText(sort));
            reg.CloseKey();
        }
    }
    static QStringList subKeys()
    {
        TktRegistry reg;
        // A missing list key gives an empty list, so callers cannot tell it from a key without
        // entries.
        if (!reg.OpenKeyReadOnly(ConnectionListKey()))
            return {};
        return reg.GetKeyNames();
    }
    static QString value(const QString &sub, const QString &name)
    {
        TktRegistry reg;
        // An empty sub reads the list key itself, where Sort and the last used UserID and Database
        // are kept. A missing key and a missing value both come back as an empty string.
        if (!reg.OpenKeyReadOnly(sub.isEmpty() ? ConnectionListKey() : ConnectionListKey() + QLatin1Char('\\') + sub))
            return {};
        return reg.GetString(name, QString());
    }
    static QStringList listKeys(const TfrmLogon &dialog)
    {
        QStringList keys;
        // The keys in the order shown, which may differ from the stored order that subKeys
        // returns.
        for (int i = 0; i < dialog.lstUserID->topLevelItemCount(); ++i)
            keys.append(TfrmLogon::ItemEntry(dialog.lstUserID->topLevelItem(i)).Key);
        return keys;
    }
    static void select(TfrmLogon &dialog, int index)
    {
        QTreeWidgetItem *item = dialog.lstUserID->topLevelItem(index);
        // The item is made both current and selected, so it does not matter which of the two the
        // dialog's code asks for.
        dialog.lstUserID->setCurrentItem(item);
        item->setSelected(true);
    }
};

// The order is key, user, host, database, schema, port, password. TLogonValues has another one:
// host, port, database, schema, user, password.
const Entry kAlice{"DB000", "alice", "db1.example", "sales", "public", "5432", "secret-a"};
const Entry kBob{"DB001", "bob", "db2.example", "hr", "hr", "5433", "secret-b"};
const Entry kCarol{"DB002", "carol", "db3.example", "ops", "", "5434", "secret-c"};

TEST_F(Logon, TheListFollowsSortAndShowsUnnamedEntriesLast)
{
    // Sort names DB002 twice and DB009, which has no entry. The last mention of DB002 counts, so
    // it comes after DB000; DB009 is skipped, and DB001, not named at all, goes to the end.
    store({kAlice, kBob, kCarol}, {"DB002", "DB000", "DB009", "DB002"});
    TfrmLogon dialog;
    dialog.LoadConnectionList();
    EXPECT_EQ(listKeys(dialog), QStringList({"DB000", "DB002", "DB001"}));
    const QTreeWidgetItem *first = dialog.lstUserID->topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("alice"));
    EXPECT_EQ(first->text(1), QStringLiteral("db1.example"));
    EXPECT_EQ(first->text(2), QStringLiteral("sales"));
    EXPECT_EQ(first->text(3), QStringLiteral("public"));
    EXPECT_EQ(first->text(4), QStringLiteral("5432"));
    // Only the five values are shown; the password and the key stay hidden.
    EXPECT_TRUE(dialog.lstUserID->isColumnHidden(5));
    EXPECT_TRUE(dialog.lstUserID->isColumnHidden(6));
    EXPECT_EQ(TfrmLogon::ItemEntry(first).Password, QStringLiteral("secret-a"));

    // Saving writes Sort anew from the list as shown, one key to a line ended by CR LF, so the
    // duplicate and the key without an entry are gone.
    dialog.SaveConnectionList(false);
    EXPECT_EQ(value({}, "Sort"), QStringLiteral("DB000\r\nDB002\r\nDB001\r\n"));
}

TEST_F(Logon, PasswordsAreStoredScrambled)
{
    TfrmLogon dialog;
    dialog.SetValues({"db1.example", "5432", "sales", "public", "alice", "secret-a"});
    dialog.chkSave->setChecked(true);
    // With true the logon's values are saved: the ticked box registers an entry, and user and
    // database also go to the list key itself as the last ones used.
    dialog.SaveConnectionList(true);
    ASSERT_EQ(subKeys(), QStringList{"DB000"});
    const QString stored = value("DB000", "Password");
    EXPECT_FALSE(stored.isEmpty());
    // Being different from the password is not enough; no readable part of it may be left in the
    // stored text.
    EXPECT_FALSE(stored.contains(QLatin1String("secret")));
    EXPECT_EQ(UnscramblePassword(stored), QStringLiteral("secret-a"));
    EXPECT_EQ(value("DB000", "Host"), QStringLiteral("db1.example"));
    EXPECT_EQ(value({}, "UserID"), QStringLiteral("alice"));
    EXPECT_EQ(value({}, "Database"), QStringLiteral("sales"));
    // The new entry is not in Sort yet; the next load shows it.
    EXPECT_EQ(value({}, "Sort"), QString());
    TfrmLogon next;
    next.LoadConnectionList();
    EXPECT_EQ(listKeys(next), QStringList{"DB000"});
}

TEST_F(Logon, NewEntriesTakeTheFirstFreeNumber)
{
    // Each call is one logon with a dialog of its own. The values are set before the list is
    // loaded, because loading compares the entries with the fields.
    auto logonWith = [](const QString &user) {
        TfrmLogon dialog;
        dialog.SetValues({"h", "5432", "d", "s", user, "pw"});
        dialog.LoadConnectionList();
        dialog.chkSave->setChecked(true);
        dialog.SaveConnectionList(true);
    };
    logonWith("u1");
    // Only the user differs from the first logon. That is enough for no match, so a second entry
    // is made.
    logonWith("u2");
    EXPECT_EQ(subKeys(), QStringList({"DB000", "DB001"}));
    {
        TfrmLogon dialog;
        dialog.LoadConnectionList();
        select(dialog, 0);
        // Deleting removes the entry from the list and from the registry at once. Sort follows
        // only with the save below.
        dialog.actDel->trigger();
        EXPECT_EQ(listKeys(dialog), QStringList{"DB001"});
        EXPECT_EQ(subKeys(), QStringList{"DB001"});
        dialog.SaveConnectionList(false);
    }
    EXPECT_EQ(value({}, "Sort"), QStringLiteral("DB001\r\n"));
    // DB000 is free again while DB001 is in use. The new entry fills the gap instead of taking the
    // highest number plus one, DB002.
    logonWith("u3");
    EXPECT_EQ(subKeys(), QStringList({"DB000", "DB001"}));
    EXPECT_EQ(value("DB000", "UserID"), QStringLiteral("u3"));
}

TEST_F(Logon, MatchingEntriesSupplyThePasswordAndTakeANewOne)
{
    // Three entries for nearly the same connection, told apart by their passwords: the first
    // differs from the typed values in the case of the host, the second not at all, the third in
    // the case of the database.
    Entry upperHost = kAlice;
    upperHost.Host = QStringLiteral("DB1.Example");
    upperHost.Password = QStringLiteral("first");
    Entry second = kAlice;
    second.Key = QStringLiteral("DB001");
    second.Password = QStringLiteral("second");
    Entry otherCase = kAlice;
    otherCase.Key = QStringLiteral("DB002");
    otherCase.Database = QStringLiteral("Sales");
    otherCase.Password = QStringLiteral("never");
    store({upperHost, second, otherCase}, {"DB000", "DB001", "DB002"});

    TfrmLogon dialog;
    // The password is left empty so that whatever the field holds after loading came from an
    // entry.
    dialog.SetValues({"db1.example", "5432", "sales", "public", "alice", ""});
    dialog.LoadConnectionList();
    // Host in another case matches; database in another case does not; the last match wins.
    EXPECT_EQ(dialog.txtPassword->text(), QStringLiteral("second"));

    dialog.txtPassword->setText(QStringLiteral("changed"));
    dialog.chkSave->setChecked(true);
    // Loading takes the password of the last match, but saving writes the new one to the first
    // match: DB000 gets "changed" and DB001 keeps "second".
    dialog.SaveConnectionList(true);
    EXPECT_EQ(UnscramblePassword(value("DB000", "Password")), QStringLiteral("changed"));
    EXPECT_EQ(UnscramblePassword(value("DB001", "Password")), QStringLiteral("second"));
    // The typed values match an entry, so no fourth one is made.
    EXPECT_EQ(subKeys().size(), 3);
}

TEST_F(Logon, WithoutTheTickNothingIsRegistered)
{
    TfrmLogon dialog;
    dialog.SetValues({"h", "5432", "d", "s", "u", "pw"});
    // The box is left unticked. The last used values are still written to the list key, only no
    // entry is made below it.
    dialog.SaveConnectionList(true);
    EXPECT_TRUE(subKeys().isEmpty());
    EXPECT_EQ(value({}, "UserID"), QStringLiteral("u"));
}

TEST_F(Logon, TheChecksOfOK)
{
    // An empty server or port is libpq's own default (the local socket, 5432), not a refusal.
    const struct {
        // An empty message means the row is accepted. host is then the server expected back from
        // Values, "h" unless the row says otherwise.
        const char *what;
        TLogonValues values;
        const char *message;
        const char *host = "h";
    } cases[] = {
        {"no user", {"h", "5432", "d", "s", "  ", "pw"}, "ユーザー名を入力して下さい。"},
        {"no database", {"h", "5432", "", "s", "u", "pw"}, "データベースを入力して下さい。"},
        {"no host: the local socket", {" ", "5432", "d", "s", "u", "pw"}, "", ""},
        {"no port: libpq's default", {"h", "", "d", "s", "u", "pw"}, ""},
        {"port 0", {"h", "0", "d", "s", "u", "pw"}, "ポートの範囲は1～65535です。"},
        {"port 70000", {"h", "70000", "d", "s", "u", "pw"}, "ポートの範囲は1～65535です。"},
        {"negative port", {"h", "-1", "d", "s", "u", "pw"}, "ポートの範囲は1～65535です。"},
        {"no password", {"h", "5432", "d", "s", "u", ""}, ""},
        {"all there", {" h ", "65535", " d ", "", " u ", "pw"}, ""},
    };
    for (const auto &c : cases) {
        TfrmLogon dialog;
        dialog.SetValues(c.values);
        // The recorder is shared by all rows, so the count is compared with the one before this
        // row.
        const qsizetype before = sink.requests().size();
        // trigger does nothing on a disabled action. Enabling it first lets every row reach the
        // checks, whatever the dialog made of a missing user.
        dialog.actOk->setEnabled(true);
        dialog.actOk->trigger();
        // A dialog's result stays Rejected until it is accepted, so a refused row reads as false
        // here.
        const bool accepted = dialog.result() == QDialog::Accepted;
        if (*c.message) {
            ASSERT_EQ(sink.requests().size(), before + 1) << c.what;
            EXPECT_EQ(sink.last().Text, QString::fromUtf8(c.message)) << c.what;
            // Only the icon bits are compared; the buttons of the box are left out.
            EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING) << c.what;
            EXPECT_FALSE(accepted) << c.what;
        } else {
            EXPECT_EQ(sink.requests().size(), before) << c.what;
            EXPECT_TRUE(accepted) << c.what;
            // The values come back trimmed: " h " gives "h", " u " gives "u", and a server of one
            // space gives the empty string that stands for the local socket.
            EXPECT_EQ(dialog.Values().Host, QString::fromUtf8(c.host)) << c.what;
            EXPECT_EQ(dialog.Values().UserID, QStringLiteral("u")) << c.what;
        }
    }
}

TEST_F(Logon, OKNeedsAUserButNoPassword)
{
    // .pgpass, trust and peer logons have no password to type.
    TfrmLogon dialog;
    // Server and password are both empty here, yet OK is enabled: only the user field decides.
    dialog.SetValues({"", "5432", "d", "s", "u", ""});
    EXPECT_TRUE(dialog.actOk->isEnabled());
    EXPECT_TRUE(dialog.findChild<QPushButton *>("btnOk")->isEnabled());
    // The action and the button have to change together, since Enter and the mouse may use either.
    dialog.txtUserID->setText(QString());
    EXPECT_FALSE(dialog.actOk->isEnabled());
    EXPECT_FALSE(dialog.findChild<QPushButton *>("btnOk")->isEnabled());

    // An entry without a stored password logs on by Enter in the list all the same.
    Entry noPassword = kAlice;
    noPassword.Password.clear();
    // No Sort is stored, so this also relies on unnamed entries being listed.
    store({noPassword});
    TfrmLogon listed;
    listed.LoadConnectionList();
    select(listed, 0);
    EXPECT_EQ(listed.Values().UserID, QStringLiteral("alice"));
    EXPECT_TRUE(listed.actOk->isEnabled());
    // Keys go to the widget with the focus, which needs an active window; the click below then
    // puts the focus into the list.
    ASSERT_TRUE(testsupport::activateWindow(&listed));
    // An item view takes its mouse events on the viewport, and visualItemRect is given in the
    // viewport's coordinates.
    testsupport::click(listed.lstUserID->viewport(), listed.lstUserID->visualItemRect(listed.lstUserID->topLevelItem(0)).center());
    testsupport::keyTo(&listed, Qt::Key_Return);
    EXPECT_EQ(listed.result(), QDialog::Accepted);
}

// Enter in any field logs on, as a click on 接続 does, and only while 接続 can be pressed
// (that is, once a user is named).
TEST_F(Logon, EnterInAnyFieldLogsOnWhenConnectIsEnabled)
{
    // Object names, not captions. The check box is among them because Return must not merely be
    // swallowed there.
    const char *const fields[] = {"txtUserID", "txtPassword", "txtDatabase", "txtHost", "txtPort", "txtSchema", "chkSave"};
    for (const bool withUser : {true, false}) {
        for (const char *field : fields) {
            SCOPED_TRACE(std::string(field) + (withUser ? " with a user" : " without one"));
            TfrmLogon dialog;
            dialog.SetValues({"h", "5432", "d", "s", withUser ? "u" : "", "pw"});
            dialog.show();
            dialog.activateWindow();
            // Until the window is active no widget has the application's focus, and the check of
            // focusWidget below would fail.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            auto *control = dialog.findChild<QWidget *>(QString::fromLatin1(field));
            ASSERT_NE(control, nullptr);
            control->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), control);
            // The key is sent to the window, not to the control, so it takes Qt's usual way
            // through the focus widget to the dialog.
            QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
            // With a user the dialog is accepted and closes; without one Return changes nothing
            // and the dialog stays.
            EXPECT_EQ(dialog.result() == QDialog::Accepted, withUser);
            EXPECT_EQ(dialog.isVisible(), !withUser);
        }
    }
}

TEST_F(Logon, TheLocalServersDefaultsAreLibpqs)
{
    const char *const names[] = {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE"};
    // The name of the effective user, looked up as the value expected when PGUSER is not set.
    const QString login = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const struct {
        const char *what;
        // This list follows the order of names, while expected follows TLogonValues. In the second
        // row user and database therefore change places: "alice", "sales" here, "sales", "",
        // "alice" there.
        QList<const char *> environment;   // PGHOST, PGPORT, PGUSER, PGDATABASE; null: unset
        TLogonValues expected;
    } cases[] = {
        {"nothing set: the socket, 5432, the login user", {nullptr, nullptr, nullptr, nullptr},
         {"", "5432", "postgres", "", login, ""}},
        {"the environment libpq reads", {"db.example", "5433", "alice", "sales"},
         {"db.example", "5433", "sales", "", "alice", ""}},
    };
    for (const auto &c : cases) {
        // Created anew in each round, so the variables of one row do not reach the next. All four
        // are set or unset each time, which keeps the caller's own environment out.
        testsupport::ScopedEnvironment environment;
        for (int i = 0; i < 4; ++i)
            environment.Set(names[i], c.environment[i]);
        // With nothing set the host stays empty, while the port becomes 5432 and the database
        // "postgres".
        const TLogonValues v = TfrmLogon::LocalServerDefaults();
        EXPECT_EQ(v.Host, c.expected.Host) << c.what;
        EXPECT_EQ(v.Port, c.expected.Port) << c.what;
        EXPECT_EQ(v.DBName, c.expected.DBName) << c.what;
        EXPECT_EQ(v.UserID, c.expected.UserID) << c.what;
        EXPECT_TRUE(v.Password.isEmpty()) << c.what;
    }
}

TEST_F(Logon, SelectingAnEntryFillsTheFieldsAndTheEntriesMove)
{
    store({kAlice, kBob, kCarol}, {"DB000", "DB001", "DB002"});
    TfrmLogon dialog;
    dialog.LoadConnectionList();
    // Loading alone selects nothing here, so there is no entry to move or delete yet.
    EXPECT_FALSE(dialog.actUp->isEnabled());
    EXPECT_FALSE(dialog.actDel->isEnabled());
    // The middle entry is used because it can move both ways.
    select(dialog, 1);
    const TLogonValues v = dialog.Values();
    EXPECT_EQ(v.UserID, QStringLiteral("bob"));
    EXPECT_EQ(v.Host, QStringLiteral("db2.example"));
    EXPECT_EQ(v.DBName, QStringLiteral("hr"));
    EXPECT_EQ(v.Schema, QStringLiteral("hr"));
    EXPECT_EQ(v.Port, QStringLiteral("5433"));
    EXPECT_EQ(v.Password, QStringLiteral("secret-b"));
    EXPECT_TRUE(dialog.actUp->isEnabled());
    EXPECT_TRUE(dialog.actDown->isEnabled());

    // bob goes from second to first place, and Up has nowhere left to go.
    dialog.actUp->trigger();
    EXPECT_EQ(listKeys(dialog), QStringList({"DB001", "DB000", "DB002"}));
    EXPECT_FALSE(dialog.actUp->isEnabled());
    // Two steps down from the top: bob, alice, carol becomes alice, bob, carol and then alice,
    // carol, bob. The moved entry has to stay selected, or the second step would have nothing to
    // act on.
    dialog.actDown->trigger();
    dialog.actDown->trigger();
    EXPECT_EQ(listKeys(dialog), QStringList({"DB000", "DB002", "DB001"}));
    EXPECT_FALSE(dialog.actDown->isEnabled());
    // Only the list changed; Sort follows at the next save.
    EXPECT_EQ(value({}, "Sort"), QStringLiteral("DB000\r\nDB001\r\nDB002\r\n"));
    dialog.SaveConnectionList(false);
    EXPECT_EQ(value({}, "Sort"), QStringLiteral("DB000\r\nDB002\r\nDB001\r\n"));

    // The Delete key removes the selected entry at once.
    ASSERT_TRUE(testsupport::activateWindow(&dialog));
    // The click gives the list the focus, so that the key reaches it. The current entry is still
    // bob, now in the last row.
    testsupport::click(dialog.lstUserID->viewport(), dialog.lstUserID->visualItemRect(dialog.lstUserID->currentItem()).center());
    testsupport::keyTo(&dialog, Qt::Key_Delete);
    EXPECT_EQ(listKeys(dialog), QStringList({"DB000", "DB002"}));
    // Unlike a move, which waits for the save, a deletion is in the registry at once.
    EXPECT_EQ(subKeys(), QStringList({"DB000", "DB002"}));
}

TEST_F(Logon, TheDialogKeepsItsSize)
{
    {
        TfrmLogon dialog;
        // Larger than the minimum size both ways, so the size read back is not one the minimum
        // forced. The first dialog is gone before the second loads the layout.
        dialog.resize(500, 480);
        dialog.SaveLayout();
    }
    TfrmLogon dialog;
    dialog.LoadLayout();
    EXPECT_EQ(dialog.size(), QSize(500, 480));
    EXPECT_EQ(dialog.minimumSize(), QSize(220, 400));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ログオン"));
}

// ---- import of earlier versions' lists

TEST_F(Logon, ImportOffersEarlierVersionsOnly)
{
    // The number is taken from the digits in the name: none means 1, and a trailing R does not
    // count.
    EXPECT_EQ(TfrmConnection::VersionNumber("KVQ"), 1);
    EXPECT_EQ(TfrmConnection::VersionNumber("KVQR"), 1);
    EXPECT_EQ(TfrmConnection::VersionNumber("KVQ21R"), 21);
    EXPECT_EQ(TfrmConnection::Versions.last(), QStringLiteral("KVQ22R"));

    // Version 3 must come before version 22 in the list. Sorted as text, "KVQ22" would come first.
    store({kAlice}, {}, VersionConnectionListKey("KVQ22"));
    store({kBob}, {}, VersionConnectionListKey("KVQ3R"));
    store({kCarol});   // this version's own list
    TfrmConnection dialog;
    ASSERT_TRUE(dialog.LoadCandidates());
    // Two rows, not three: carol is stored in this version's own list and is not offered.
    ASSERT_EQ(dialog.lstUserID->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.lstUserID->topLevelItem(0)->text(0), QStringLiteral("KVQ3R"));
    EXPECT_EQ(dialog.lstUserID->topLevelItem(0)->text(1), QStringLiteral("bob"));
    EXPECT_EQ(dialog.lstUserID->topLevelItem(1)->text(0), QStringLiteral("KVQ22"));
}

TEST_F(Logon, ImportAddsNewEntriesUnderFreeNumbers)
{
    // carol is stored as DB003, which leaves DB002 free as a gap for the import to fill.
    Entry d3 = kCarol;
    d3.Key = QStringLiteral("DB003");
    store({kAlice, kBob, d3}, {"DB000", "DB001", "DB003"});
    // Differs from the stored bob only in the password. The password is not part of the match, so
    // this entry counts as already held.
    Entry same = kBob;
    same.Password = QStringLiteral("other password");
    // Keys such as X1 do not survive the import; each new entry gets a number of this list.
    Entry dave{"X1", "dave", "db4", "d", "", "5432", "secret-d"};
    Entry erin{"X2", "erin", "db5", "e", "", "5432", "secret-e"};
    Entry fred{"X3", "fred", "db6", "f", "", "5432", "secret-f"};
    store({same, dave, erin, fred}, {}, VersionConnectionListKey("KVQ21"));

    TfrmLogon logon;
    logon.LoadConnectionList();
    TfrmConnection dialog;
    ASSERT_TRUE(dialog.LoadCandidates());
    // The entry already held is selected as well, so skipping it is the work of the import.
    dialog.lstUserID->selectAll();
    // dave takes the gap DB002, erin and fred the next free numbers DB004 and DB005. New entries
    // are put at the end of the list whatever their number, so DB002 stands after DB003.
    dialog.ImportSelected(logon.lstUserID);
    EXPECT_EQ(listKeys(logon), QStringList({"DB000", "DB001", "DB003", "DB002", "DB004", "DB005"}));
    // The import writes Sort itself; no SaveConnectionList is called here.
    EXPECT_EQ(value({}, "Sort"), QStringLiteral("DB000\r\nDB001\r\nDB003\r\nDB002\r\nDB004\r\nDB005\r\n"));
    EXPECT_EQ(value("DB002", "UserID"), QStringLiteral("dave"));
    EXPECT_EQ(UnscramblePassword(value("DB002", "Password")), QStringLiteral("secret-d"));
    // The entry the list held already is left as it was.
    EXPECT_EQ(UnscramblePassword(value("DB001", "Password")), QStringLiteral("secret-b"));
    // The selection is cleared, so pressing import again does not take the same entries a second
    // time.
    EXPECT_TRUE(dialog.lstUserID->selectedItems().isEmpty());
    // The imported entries reach the next logon dialog with their passwords.
    TfrmLogon next;
    next.LoadConnectionList();
    EXPECT_EQ(TfrmLogon::ItemEntry(next.lstUserID->topLevelItem(5)).Password, QStringLiteral("secret-f"));
}

TEST_F(Logon, ImportWithNothingToImport)
{
    TktListView list;
    // With no candidates the user is told by a box, and EAbort then ends the action instead of a
    // return value.
    EXPECT_THROW(TfrmConnection::ShowWindow(&list), EAbort);
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("取込可能な接続情報が見つかりません。"));
    TfrmConnection dialog;
    // Nothing has been loaded into this dialog, so nothing is selected, which also ends in EAbort.
    EXPECT_THROW(dialog.ImportSelected(&list), EAbort);
}

// ---- with the test server

class LogonToServer : public ConnectionTest {
};

TEST_F(LogonToServer, TheDialogRegistersTheConnection)
{
    const TLogonValues v = values(QStringLiteral("public"));
    // Armed before the logon starts, because actDBLogonExecute returns only after the modal dialog
    // has closed.
    whenLogonDialogShows([&](TfrmLogon *dialog) {
        dialog->SetValues(v);
        dialog->chkSave->setChecked(true);
        dialog->findChild<QPushButton *>("btnOk")->click();
    });
    frame->actDBLogonExecute();
    ASSERT_NE(current(), nullptr);
    const QList<TConnectionEntry> entries = LoadConnectionEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].Key, QStringLiteral("DB000"));
    EXPECT_TRUE(EntryMatches(entries[0], v));
    // LoadConnectionEntries gives the password back readable, although it is stored scrambled.
    EXPECT_EQ(entries[0].Password, v.Password);
}

TEST_F(LogonToServer, TheCommandLineUsesTheStoredPasswordOfItsEntry)
{
    const TLogonValues right = values(QStringLiteral("public"));
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKey(ConnectionListKey() + QStringLiteral("\\DB000"), true));
    // The host is stored in capitals, so the entry is found only if the comparison ignores the
    // case of the host.
    WriteConnectionEntry(reg, {"DB000", right.UserID, right.Host.toUpper(), right.DBName, right.Schema, right.Port,
                               right.Password});
    reg.CloseKey();
    TLogonValues typed = right;
    // A wrong password on purpose: the logon can succeed only with the stored one.
    typed.Password = QStringLiteral("not the password");
    EXPECT_TRUE(ShowLogonWindow(typed, true));
    EXPECT_NE(current(), nullptr);
    // No box at all, so the user is not told of a failed try with the typed password.
    EXPECT_EQ(sink.requests().size(), 0);
}

// The dialog as a first start shows it, answered by a click on 接続 through its window.
TEST_F(LogonToServer, AFirstStartShowsTheLocalDefaultsAndLogsOnWithoutAPassword)
{
    const testdb::ServerParams &s = db->server();
    const struct {
        const char *what;
        QString host;          // typed into サーバー
        bool pgpass;           // the password comes from a .pgpass file
    } cases[] = {
        {"an empty server is the local socket (trust)", QString(), false},
        {"a TCP server with the password in .pgpass", s.host, true},
    };
    // Lives as long as the loop; both rows write the same file in it.
    QTemporaryDir home;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // libpq's own defaults: the test server's socket and port stand for the usual ones.
        testsupport::ScopedEnvironment environment;
        environment.Set("PGHOST", s.socketDir.toLocal8Bit().constData());
        const QString passFile = home.filePath(QStringLiteral("pgpass"));
        QFile file(passFile);
        // Truncated in each round. The first row leaves the file empty, so its logon cannot get a
        // password from it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (c.pgpass)
            file.write(QStringLiteral("%1:%2:*:%3:%4\n").arg(s.host).arg(s.port).arg(s.user, s.password).toUtf8());
        file.close();
        // libpq ignores a password file that group or others can read, so the rights are cut down
        // to the owner's.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Set in both rows, which also keeps libpq away from the password file of whoever runs the
        // tests.
        environment.Set("PGPASSFILE", passFile.toLocal8Bit().constData());

        TLogonValues shown;
        bool okEnabled = false;
        whenLogonDialogShows([&](TfrmLogon *dialog) {
            // Read before the fields are filled, since these are the defaults the dialog came up
            // with.
            shown = dialog->Values();
            dialog->txtUserID->setText(s.user);
            dialog->txtDatabase->setText(db->name());
            dialog->txtHost->setText(c.host);
            dialog->txtPort->setText(QString::number(s.port));
            auto *ok = dialog->findChild<QPushButton *>("btnOk");
            // Noted for a check after the logon: the password field is still empty at this point.
            okEnabled = ok->isEnabled();
            // The click goes to the window at the button's centre, mapped to the dialog's
            // coordinates, so a covered or disabled button would not log on.
            QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, ok->mapTo(dialog, ok->rect().center()));
            // A click the disabled button did not take leaves the dialog for the watchdog.
            if (dialog->isVisible())
                dialog->reject();
        });
        frame->actDBLogonExecute();
        // Only the first row: by the second a logon has taken place, and the dialog may show its
        // values instead of the defaults.
        if (&c == &cases[0]) {
            // Nothing stored yet: the fields show where an empty logon goes.
            EXPECT_EQ(shown.Host, s.socketDir);
            EXPECT_FALSE(shown.Port.isEmpty());
            EXPECT_FALSE(shown.UserID.isEmpty());
            EXPECT_TRUE(shown.Password.isEmpty());
        }
        EXPECT_TRUE(okEnabled) << "接続 waited for a password";
        ASSERT_NE(current(), nullptr) << (sink.requests().isEmpty() ? std::string() : sink.last().Text.toStdString());
        // The connection holds no password, so the server trusted the socket or libpq read the
        // file itself.
        EXPECT_EQ(current()->ConnectionParam(QStringLiteral("Password")), QString());
        EXPECT_EQ(current()->ConnectionParam(QStringLiteral("Server")), c.host);
        current()->CloseWithoutQuery();
        // No event loop runs between the rows, so objects waiting for deleteLater have to be
        // deleted here before the next logon.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---- while the server is reached

class LogonWaits : public ConnectionTest {
protected:
    testsupport::SilentServer silent;

    void SetUp() override
    {
        // The base comes first; if the silent server has no port, the ASSERT ends the set-up
        // before the test body runs.
        ConnectionTest::SetUp();
        ASSERT_NE(silent.port(), 0);
    }
    void TearDown() override
    {
        // The timer goes before the base is taken down, so it cannot fire into objects being
        // destroyed. If answerDialogs was not called, the pointer is null and delete does nothing.
        delete m_poll;
        ConnectionTest::TearDown();
    }
    TLogonValues silentValues() const
    {
        // The test server's values with only host and port replaced, so the connect goes over TCP
        // to the server that never answers.
        TLogonValues v = values();
        v.Host = QStringLiteral("127.0.0.1");
        v.Port = QString::number(silent.port());
        return v;
    }
    // Answers each showing of the logon dialog in turn, once it is ready for input.
    void answerDialogs(QList<std::function<void(TfrmLogon *)>> answers)
    {
        // Call this once in a test and before the dialog is shown: m_poll holds one timer, and
        // TearDown deletes just that one.
        m_poll = new QTimer;
        m_poll->setInterval(10);
        QObject::connect(m_poll, &QTimer::timeout, [this, answers]() mutable {
            auto *dialog = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
            // A tick is passed over while no logon dialog is modal, when this dialog has had its
            // answer, while it is still connecting, and once the answers are used up.
            if (!dialog || dialog == m_answered || dialog->Connecting() || answers.isEmpty())
                return;
            // Marked before the answer runs: the answer may close the dialog, and one it leaves
            // open must not be answered twice.
            m_answered = dialog;
            ++shown;
            // Taken off the lambda's own copy of the list, hence mutable; the next dialog gets the
            // next answer.
            answers.takeFirst()(dialog);
        });
        m_poll->start();
    }
    static QPushButton *button(TfrmLogon *dialog, const char *name)
    {
        return dialog->findChild<QPushButton *>(QLatin1String(name));
    }

    // Counts the dialogs that were given an answer.
    int shown = 0;

private:
    QTimer *m_poll = nullptr;
    // Becomes null when the dialog is destroyed, so a new dialog at the same address is not
    // mistaken for the one already answered.
    QPointer<TfrmLogon> m_answered;
};

TEST_F(LogonWaits, CancelGivesUpTheConnectAtOnce)
{
    // Far longer than the test needs, so that it is Cancel and not the time-out that ends the
    // connect.
    testsupport::ScopedValue<int> timeout(TfrmObject::LoginTimeout, 30);
    const TLogonValues v = silentValues();
    bool visible = false, locked = false, cancelReady = false, cancelled = false;
    answerDialogs({[&](TfrmLogon *dialog) {
        // Only a dialog that answers while it connects gets this far.
        QTimer::singleShot(300, dialog, [&, dialog] {
            // This runs 300 ms later, from within the click on OK further down, which does not
            // return until the connect has ended. The states are read before Cancel is pressed, as
            // that ends them.
            visible = dialog->isVisible() && dialog->Connecting();
            locked = !dialog->txtUserID->isEnabled() && !button(dialog, "btnOk")->isEnabled()
                     && !dialog->lstUserID->isEnabled();
            cancelReady = button(dialog, "btnCancel")->isEnabled();
            cancelled = true;
            button(dialog, "btnCancel")->click();
        });
        // Pressed only after the timer above is set, since nothing after this line runs while the
        // connect lasts.
        button(dialog, "btnOk")->click();
    }});
    EXPECT_FALSE(TfrmLogon::ShowWindow(v.Host, v.Port, v.DBName, v.Schema, v.UserID, v.Password, false));
    ASSERT_TRUE(cancelled) << "no event came through while connecting";
    EXPECT_TRUE(visible);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(cancelReady);
    EXPECT_EQ(shown, 1) << "the dialog came back";
    // Cancel ended the connect: its 30-second time-out would have said so in a box.
    EXPECT_EQ(sink.requests().size(), 0) << sink.last().Text.toStdString();
    // Objects given up with deleteLater are deleted now; otherwise the child window of the
    // abandoned connect could still be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->MDIChildCount(), 0);
    EXPECT_EQ(frame->cmbDBName->count(), 0);
}

TEST_F(LogonWaits, TheTimeOutCountsFromTheStartAndTheDialogAnswersMeanwhile)
{
    // One second, to let the time-out itself end the connect.
    testsupport::ScopedValue<int> timeout(TfrmObject::LoginTimeout, 1);
    const TLogonValues v = silentValues();
    bool connected = false;
    int ticks = 0;
    TLogonValues again;
    answerDialogs({[&](TfrmLogon *dialog) {
                       // Local to the answer, so it ticks only while the click on OK is processing
                       // events.
                       QTimer tick;
                       QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
                       tick.start(50);
                       button(dialog, "btnOk")->click();
                       // Reached only when the click has come back, that is, when the connect is
                       // over.
                       connected = true;
                   },
                   [&](TfrmLogon *dialog) {
                       // The second dialog has to offer the values of the failed try again;
                       // rejecting it makes ShowWindow return false.
                       again = dialog->Values();
                       dialog->reject();
                   }});
    EXPECT_FALSE(TfrmLogon::ShowWindow(v.Host, v.Port, v.DBName, v.Schema, v.UserID, v.Password, false));
    // The time-out's accuracy is bench_waits' figure; here it ends the connect, and the
    // dialog kept answering meanwhile.
    EXPECT_TRUE(connected);
    // At 50 ms a second has room for about 20 ticks. Asking for two leaves room for a slow
    // machine, while a blocked event loop would give none.
    EXPECT_GE(ticks, 2) << "the dialog was frozen while connecting";
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("タイムアウト時間が過ぎました。"));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(again.Port, v.Port);
    EXPECT_EQ(again.Host, v.Host);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->MDIChildCount(), 0);
}

// The command line's logon makes its connection while the frame is drawn: the frame is
// painted before the logon ends, here at a server that never answers, and the time-out
// is still told, then the dialog offers the values again.
TEST_F(LogonWaits, TheFramePaintsWhileTheCommandLineLogonWaits)
{
    testsupport::ScopedValue<int> timeout(TfrmObject::LoginTimeout, 1);
    const TLogonValues v = silentValues();
    // Builds the frame with the logon values as command line switches. The watch and the answer
    // below are set up before showFrame, which starts the logon.
    makeFrame({QStringLiteral("/U=") + v.UserID, QStringLiteral("/PS=") + v.Password,
               QStringLiteral("/H=") + v.Host, QStringLiteral("/P=") + v.Port, QStringLiteral("/D=") + v.DBName});
    // The frame's widgets painted before the time-out's box, by name.
    struct PaintWatch : QObject {
        TfrmMain *Frame;
        const testsupport::MessageRecorder &Sink;
        QStringList Painted;
        PaintWatch(TfrmMain *F, const testsupport::MessageRecorder &S) : Frame(F), Sink(S) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *w = qobject_cast<QWidget *>(watched);
            // Counts paint events of widgets in the frame's window, and only until the first box
            // is recorded, so a repaint after the time-out proves nothing here.
            if (event->type() == QEvent::Paint && w && w->window() == Frame && Sink.requests().isEmpty())
                Painted.append(w->objectName());
            // The filter only looks on; true would keep the event from its widget.
            return false;
        }
    } watch(frame.get(), sink);
    qApp->installEventFilter(&watch);
    // Removes the filter on every way out, also when an ASSERT returns early. Declared after
    // watch, the guard runs before watch is destroyed.
    const auto removeWatch = qScopeGuard([&watch] { qApp->removeEventFilter(&watch); });
    // A reference, not a copy: the list is still empty and fills while the frame is shown.
    const QStringList &paintedBeforeTheBox = watch.Painted;
    TLogonValues again;
    answerDialogs({[&](TfrmLogon *dialog) {
        again = dialog->Values();
        dialog->reject();
    }});
    showFrame();
    // The frame itself and two of its widgets, by object name; a frame that is only partly drawn
    // does not pass.
    for (const char *name : {"frmMain", "ctlTop", "stsMain"})
        EXPECT_TRUE(paintedBeforeTheBox.contains(QLatin1String(name))) << name;
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("タイムアウト時間が過ぎました。"));
    // One dialog, and only after the time-out: the first try comes from the command line without
    // one.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(again.Port, v.Port);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->MDIChildCount(), 0);
}

TEST_F(LogonWaits, TheDialogIsCentredOnTheFrameWithoutTitleBarButtonsAndShowsThePort)
{
    // Inside the screen, so centring on the frame keeps the dialog inside it too.
    frame->setGeometry(20, 40, 720, 520);
    // Lets the new geometry take effect before the dialog is centred on it.
    QCoreApplication::processEvents();
    QRect geometry;
    Qt::WindowFlags flags;
    int portWidth = 0, portRight = 0, viewport = 0;
    answerDialogs({[&](TfrmLogon *dialog) {
        // Everything is measured while the dialog is shown, because it is closed at the end of
        // this answer.
        geometry = dialog->frameGeometry();
        flags = dialog->windowFlags();
        const QHeaderView *header = dialog->lstUserID->header();
        portWidth = header->sectionSize(4);
        // The right edge of the port column in the viewport's coordinates, comparable with the
        // viewport's width.
        portRight = header->sectionViewportPosition(4) + portWidth;
        viewport = dialog->lstUserID->viewport()->width();
        dialog->reject();
    }});
    EXPECT_FALSE(TfrmLogon::ShowWindow({}, {}, {}, {}, {}, {}, false));
    // Up to two pixels off, both directions added, since centring rounds when the sizes differ by
    // an odd number.
    EXPECT_LE((geometry.center() - frame->frameGeometry().center()).manhattanLength(), 2);
    for (const Qt::WindowType button : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                        Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
                                        Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags.testFlag(button)) << button;
    // Without this flag Qt puts the default title bar buttons back for a dialog.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_GE(portWidth, QFontMetrics(frame->font()).horizontalAdvance(QStringLiteral("65535")) + 12);
    // Holds exactly when the column's right edge is not short of the viewport's: 300 in a viewport
    // of 280 passes, 260 fails as max gives 280.
    EXPECT_EQ(portRight, std::max(viewport, portRight)) << "the port column takes the rest";
}

} // namespace
