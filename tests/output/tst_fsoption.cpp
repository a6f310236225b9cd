// Script output: the options dialog's enabling and storing, and runs of the object list
// through it on the test server, read back byte for byte.
#include "output/fsoption.h"
#include "output/output.h"

#include "connection/fobject.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/settingsfixture.h"
#include "relations/ddlexecfixture.h"
#include "relations/relations.h"
#include "support/scopedvalue.h"

#include <QTest>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// ScriptOption is global and SaveOptions writes to it, so the fixture keeps a copy and puts it
// back after each test, before the base class takes down its own part.
class ScriptOptionDialog : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        saved = ScriptOption;
    }
    void TearDown() override
    {
        ScriptOption = saved;
        SettingsTest::TearDown();
    }
    TScriptOption saved;
};

TEST_F(ScriptOptionDialog, EnablingFollowsOneScriptInsertAndGrant)
{
    // The first four values are stored options, the last four the state expected after loading. In
    // the first row everything is stored as on, yet one script disables all of it and clears the
    // folder box.
    const struct {
        bool OneScript, Dir, Insert, Grant;
        bool DirEnabled, DirChecked, InsertEnabled, GrantEnabled;
    } cases[] = {
        {true, true, true, true, false, false, false, false},
        {false, true, true, false, true, true, true, false},
        {false, false, false, true, true, false, false, true},
    };
    for (const auto &c : cases) {
        ScriptOption.OneScript = c.OneScript;
        ScriptOption.Dir = c.Dir;
        ScriptOption.Insert = c.Insert;
        ScriptOption.Grant = c.Grant;
        // Both modes are stored as non-zero, so the index 0 expected below under one script can
        // only come from the dialog resetting the groups.
        ScriptOption.InsertMode = 2;
        ScriptOption.GrantMode = 1;
        // Built without an object window, the dialog has no database to take name tables from, and
        // those two controls stay disabled in every row.
        TfrmScriptOption dialog(nullptr, nullptr);
        dialog.LoadOptions();
        EXPECT_EQ(dialog.chkDir->isEnabled(), c.DirEnabled);
        EXPECT_EQ(dialog.chkDir->isChecked(), c.DirChecked);
        EXPECT_EQ(dialog.rdoInsert->isEnabled(), c.InsertEnabled);
        EXPECT_EQ(dialog.rdoGrant->isEnabled(), c.GrantEnabled);
        EXPECT_EQ(dialog.rdoInsert->ItemIndex(), c.OneScript ? 0 : 2);
        EXPECT_EQ(dialog.rdoGrant->ItemIndex(), c.OneScript ? 0 : 1);
        EXPECT_FALSE(dialog.cmbNameTable->isEnabled());
        EXPECT_FALSE(dialog.btnNameTable->isEnabled());
        // One script off again: the groups follow their boxes.
        dialog.chkOneScript->click();
        // Only the first row has gone from on to off here; in the others the click has just turned
        // one script on. The stored Insert and Grant decide again which groups are enabled, so one
        // script has not lost them.
        if (c.OneScript) {
            EXPECT_TRUE(dialog.chkDir->isEnabled());
            EXPECT_EQ(dialog.rdoInsert->isEnabled(), c.Insert);
            EXPECT_EQ(dialog.rdoGrant->isEnabled(), c.Grant);
        }
    }
}

TEST_F(ScriptOptionDialog, StoresTheControlsAndLeavesNameTablesAlone)
{
    ScriptOption.OneScript = true;
    ScriptOption.Path = QStringLiteral("/out/all.sql");
    ScriptOption.NameTable = {QStringLiteral("db1=s.names")};
    TfrmScriptOption dialog(nullptr, nullptr);
    dialog.LoadOptions();
    dialog.SaveOptions();
    // With one script the path names a file and is stored unchanged.
    EXPECT_EQ(ScriptOption.Path, QStringLiteral("/out/all.sql"));

    dialog.chkOneScript->click();
    dialog.chkDir->click();
    dialog.rdoOwner->SetItemIndex(2);
    dialog.chkNullLine->setChecked(true);
    dialog.chkStorage->setChecked(false);
    dialog.SaveOptions();
    EXPECT_FALSE(ScriptOption.OneScript);
    EXPECT_TRUE(ScriptOption.Dir);
    // Without one script the same path is taken as a folder and gets a closing slash, in the
    // stored option and in the text box alike.
    EXPECT_EQ(ScriptOption.Path, QStringLiteral("/out/all.sql/"));
    EXPECT_EQ(dialog.txtDir->text(), QStringLiteral("/out/all.sql/"));
    EXPECT_EQ(ScriptOption.Owner, 2);
    EXPECT_TRUE(ScriptOption.NullLine);
    EXPECT_FALSE(ScriptOption.Storage);
    // The dialog has no database here, so saving must not touch the entries kept for others.
    EXPECT_EQ(ScriptOption.NameTable, QStringList{QStringLiteral("db1=s.names")});
}

TEST_F(ScriptOptionDialog, NameTableEntriesPerDatabase)
{
    // Each entry reads database=table. A second value for db1 replaces the first in its old place,
    // the name db does not match the entries db1 and db2 although they begin with it, and an empty
    // value removes the entry.
    TScriptOption o;
    SetNameTableOf(o, QStringLiteral("db1"), QStringLiteral("s.names"));
    SetNameTableOf(o, QStringLiteral("db2"), QStringLiteral("t"));
    SetNameTableOf(o, QStringLiteral("db1"), QStringLiteral("x.y"));
    EXPECT_EQ(o.NameTable, (QStringList{QStringLiteral("db1=x.y"), QStringLiteral("db2=t")}));
    EXPECT_EQ(NameTableOf(o, QStringLiteral("db2")), QStringLiteral("t"));
    EXPECT_EQ(NameTableOf(o, QStringLiteral("db")), QString());
    SetNameTableOf(o, QStringLiteral("db1"), QString());
    EXPECT_EQ(o.NameTable, QStringList{QStringLiteral("db2=t")});
}

// Runs on the test server.
class ScriptRun : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // The schema is made once and shared by all tests of the suite, so a test that adds rows
        // must remove them. The names table gives t a script name that climbs two folders up and
        // gives u a plain one; only t has a privilege granted.
        db->exec(QStringLiteral(
            "CREATE SCHEMA s; CREATE TABLE s.t (a int PRIMARY KEY, b text); CREATE INDEX i_b ON s.t (b);"
            "CREATE TABLE s.u (x int); CREATE ROLE script_reader; GRANT SELECT ON s.t TO script_reader;"
            "CREATE TABLE s.names (owner varchar(255), object_name varchar(255), object_type varchar(255),"
            " script_name varchar(255));"
            "INSERT INTO s.names VALUES ('s', 't', 'TABLE', '../../escape.sql'), ('s', 'u', 'TABLE', 'U.txt')"));
    }
    static void TearDownTestSuite()
    {
        // The schema goes first because PostgreSQL refuses to drop a role that still holds
        // privileges, here the one on s.t. A role belongs to the whole server and would otherwise
        // remain after the schema.
        db->exec(QStringLiteral("DROP SCHEMA s CASCADE; DROP ROLE script_reader"));
        DDLExecTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterRelationEditors();
        RegisterOutputWindows();
        saved = ScriptOption;
        savedEncoding = Option.Encoding;
        // The closing slash lets the tests append file names directly. The folder itself is not
        // created here.
        out = tmp.filePath(QStringLiteral("out")) + u'/';
    }
    void TearDown() override
    {
        ScriptOption = saved;
        Option.Encoding = savedEncoding;
        DDLExecTest::TearDown();
    }
    // Selects the named objects of a list and runs the script output with the dialog's
    // controls set by Setup.
    void run(const QStringList &path, const QStringList &names, std::function<void(TfrmScriptOption *)> Setup,
             bool Succeeds = true)
    {
        ASSERT_TRUE(showObjects(conn, path));
        // A rebuild of the list the tree asked for comes a moment later and would drop the
        // selection: let it pass first.
        QTest::qWait(100);
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = conn->lstObject->topLevelItem(i);
            // Every item is set either way, so a selection left from an earlier run is cleared as
            // well.
            item->setSelected(names.contains(item->text(0)));
        }
        ASSERT_GT(conn->SelectedObjectCount(), 0);
        // Triggering the action blocks in the modal dialog, so the answer has to come from a timer
        // that fires inside the dialog's event loop. The timer has no parent and deletes itself
        // once it has found the dialog.
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, Setup] {
            if (auto *dialog = qobject_cast<TfrmScriptOption *>(QApplication::activeModalWidget())) {
                // Stopped before Setup runs and OK is clicked, so the dialog is answered only
                // once.
                poll->stop();
                poll->deleteLater();
                Setup(dialog);
                dialog->btnOk->click();
            }
        });
        poll->start();
        conn->Action(QStringLiteral("actScript"))->trigger();
        // A run that is meant to fail leaves the check of the message to its caller.
        if (Succeeds) {
            EXPECT_EQ(sink.last().Text, QStringLiteral("スクリプトが出力されました。"));
        }
    }
    // What the writer gives an object on its own, and its privileges.
    QByteArray script(int code, const QString &name)
    {
        QTemporaryFile file;
        // gtest's ASSERT macros return without a value and cannot be used in a function that
        // returns one, hence EXPECT here.
        EXPECT_TRUE(file.open());
        conn->OutputScript(code, QStringLiteral("s"), name, file, QString(), QString(), -1, QString());
        // Writing leaves the position at the end of the file, and reading from there would give
        // nothing.
        file.seek(0);
        return file.readAll();
    }
    // The counterpart of script for privileges. Together they supply the expected bytes by calling
    // the connection's own writers, so the tests check how a run arranges and stores the pieces,
    // not the SQL text itself.
    QByteArray grant(int code, const QString &name)
    {
        QTemporaryFile file;
        EXPECT_TRUE(file.open());
        conn->OutputGrant(QStringLiteral("s"), name, file, 1, GetObjTypeName(code), QString());
        file.seek(0);
        return file.readAll();
    }
    static QStringList files(const QString &folder)
    {
        QStringList list;
        QDir dir(folder);
        // Hidden files are listed too, so a leftover temporary file would show up. Folders are
        // not, and the order is by name.
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            list << info.fileName();
        return list;
    }
    TScriptOption saved;
    int savedEncoding = 2;
    QString out;
    QTemporaryDir tmp;
};

TEST_F(ScriptRun, OneFilePerObjectInSubFoldersOverwrittenOrAppended)
{
    Option.Encoding = 2;
    auto options = [this](bool sameName) {
        return [this, sameName](TfrmScriptOption *d) {
            // setChecked does not emit clicked, so the box is put into a known state and then
            // clicked twice. It goes off, on, off, and whatever depends on the click has been
            // updated for separate files.
            d->chkOneScript->setChecked(false);
            d->chkOneScript->click();
            d->chkOneScript->click();
            d->chkDir->setChecked(true);
            d->txtDir->setText(out);
            d->chkSameName->setChecked(sameName);
            d->chkGrant->setChecked(false);
            d->cmbNameTable->setEditText(QString());
        };
    };
    run({QStringLiteral("s"), QStringLiteral("INDEX")}, {QStringLiteral("t_pkey"), QStringLiteral("i_b")},
        options(true));
    // The key's index comes with its table and is left out.
    EXPECT_EQ(files(out + QStringLiteral("s/INDEX")), QStringList{QStringLiteral("i_b.SQL")});
    const QByteArray index = script(otIndex, QStringLiteral("i_b"));
    ASSERT_FALSE(index.isEmpty());
    EXPECT_EQ(LoadBinaryFile(out + QStringLiteral("s/INDEX/i_b.SQL")), index);

    run({QStringLiteral("s"), QStringLiteral("INDEX")}, {QStringLiteral("i_b")}, options(true));
    EXPECT_EQ(LoadBinaryFile(out + QStringLiteral("s/INDEX/i_b.SQL")), index);
    run({QStringLiteral("s"), QStringLiteral("INDEX")}, {QStringLiteral("i_b")}, options(false));
    // With the same-name box off, the run adds to the existing file, which now holds the script
    // twice; the run before it had replaced the content.
    EXPECT_EQ(LoadBinaryFile(out + QStringLiteral("s/INDEX/i_b.SQL")), index + index);
    // A finished run also clears the selection in the object list.
    EXPECT_EQ(conn->SelectedObjectCount(), 0);
}

TEST_F(ScriptRun, OneScriptHoldsEveryObjectWithItsPrivilegesInTheEncoding)
{
    Option.Encoding = 3;   // UTF-16 little-endian
    const QString file = tmp.filePath(QStringLiteral("all.sql"));
    // The old content must be gone afterwards, which the comparison of the whole file below
    // covers.
    SaveBinaryFile(file, "old text");
    run({QStringLiteral("s"), QStringLiteral("TABLE")}, {QStringLiteral("t"), QStringLiteral("u")},
        [&](TfrmScriptOption *d) {
            d->chkOneScript->setChecked(false);
            d->chkOneScript->click();
            d->txtDir->setText(file);
            d->chkSameName->setChecked(true);
            d->chkGrant->setChecked(true);
            // Insert and index output are turned off so that the file holds nothing but the table
            // scripts and their privileges.
            d->chkInsert->setChecked(false);
            d->chkIndex->setChecked(false);
        });
    const QByteArray grantT = grant(otTable, QStringLiteral("t"));
    const QString grants = DecodeText(grantT, TTextEncoding::UTF16LE);
    EXPECT_TRUE(grants.contains(QStringLiteral("GRANT SELECT ON TABLE \"s\".\"t\" TO \"script_reader\""))) << grants.toStdString();
    // The pieces are interleaved by object: the script of t, its grants, then the script of u and
    // its grants. The helpers run after the output, while the options it stored are still in
    // place.
    const QByteArray expected =
        script(otTable, QStringLiteral("t")) + grantT + script(otTable, QStringLiteral("u")) + grant(otTable, QStringLiteral("u"));
    EXPECT_EQ(LoadBinaryFile(file), expected) << DecodeText(LoadBinaryFile(file), TTextEncoding::UTF16LE).toStdString();
}

TEST_F(ScriptRun, ScriptNamesFromTheTableStayInTheOutputFolder)
{
    Option.Encoding = 2;
    run({QStringLiteral("s"), QStringLiteral("TABLE")}, {QStringLiteral("t"), QStringLiteral("u")},
        [&](TfrmScriptOption *d) {
            // Checked and then clicked, the box ends up off, and the click handler has run.
            d->chkOneScript->setChecked(true);
            d->chkOneScript->click();
            d->chkDir->setChecked(false);
            d->txtDir->setText(out);
            d->chkGrant->setChecked(false);
            d->cmbNameTable->setEditText(QStringLiteral("s.names"));
        });
    // The table typed into the dialog is stored under the name of the connected database.
    EXPECT_EQ(NameTableOf(ScriptOption, db->name()), QStringLiteral("s.names"));
    // A stored name with a path in it stays a file of the output folder.
    const QStringList written = files(out);
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written.contains(QStringLiteral("U.txt")));
    // Only the end of the name is fixed by the test; what the path part turns into is left open,
    // as long as a single file in the folder carries it.
    EXPECT_TRUE(written.filter(QStringLiteral("escape.sql")).size() == 1);
    // The output folder is out below the temporary folder, so ../../escape.sql taken literally
    // would land beside the temporary folder. That place is checked next, and this line checks the
    // folder between the two.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("escape.sql"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(tmp.path()).absoluteFilePath(QStringLiteral("../escape.sql"))));
    EXPECT_EQ(LoadBinaryFile(out + QStringLiteral("U.txt")), script(otTable, QStringLiteral("u")));
}

TEST_F(ScriptRun, AnInvalidNameTableKeepsTheDialogOpen)
{
    ASSERT_TRUE(showObjects(conn, {QStringLiteral("s"), QStringLiteral("TABLE")}));
    ScriptOption.OneScript = false;
    TfrmScriptOption dialog(conn, conn);
    dialog.LoadOptions();
    dialog.cmbNameTable->setEditText(QStringLiteral("s.missing"));
    EXPECT_TRUE(dialog.btnNameTable->isEnabled());
    // The handler is called directly and the dialog is never shown, so result tells the outcome: 0
    // while it has not been accepted, 1 once the name table is found valid. The second try uses
    // the same dialog, which must still work after the refusal.
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(sink.last().Text.startsWith(QStringLiteral("名前TBL名が無効です。\r\nERROR:")))
        << sink.last().Text.toStdString();
    dialog.cmbNameTable->setEditText(QStringLiteral("s.names"));
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), 1);
}

TEST_F(ScriptRun, AnInvalidNameTableLeavesTheUsersOpenTransactionUsable)
{
    // With this option off, the insert below stays in an open transaction until Commit is called.
    testsupport::ScopedValue<bool> inTransaction(Option.UpdateToCommit, false);
    TfrmObject *tx = logon();
    ASSERT_NE(tx, nullptr);
    tx->dbsMain.ExecSQL(QStringLiteral("INSERT INTO s.u VALUES (4242)"));   // the user's pending work
    ScriptOption.OneScript = false;
    TfrmScriptOption dialog(tx, tx);
    dialog.LoadOptions();
    dialog.cmbNameTable->setEditText(QStringLiteral("s.missing"));
    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(sink.last().Text.startsWith(QStringLiteral("名前TBL名が無効です。"))) << sink.last().Text.toStdString();
    // In PostgreSQL an error inside a transaction makes it refuse further commands, and its commit
    // turns into a rollback. The failed check of s.missing must therefore leave the status at
    // InTransaction and not at an error.
    EXPECT_EQ(tx->dbsMain.TransactionStatus(), TDBTxStatus::InTransaction);
    tx->dbsMain.Commit();
    // Counted through db and not through tx, so the row shows up only if the commit really went
    // through.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM s.u WHERE x = 4242")), QStringLiteral("1"));
    // The table is shared by the suite and is emptied again for the other tests.
    db->exec(QStringLiteral("DELETE FROM s.u"));
}

TEST_F(ScriptRun, ARunThatFailsLeavesEveryEarlierFileAsItWas)
{
    Option.Encoding = 2;
    const auto options = [this](TfrmScriptOption *d) {
        d->chkOneScript->setChecked(true);
        d->chkOneScript->click();
        d->chkDir->setChecked(false);
        d->txtDir->setText(out);
        d->chkSameName->setChecked(true);
        d->chkGrant->setChecked(false);
        d->cmbNameTable->setEditText(QString());
    };
    ASSERT_TRUE(QDir().mkpath(out));
    SaveBinaryFile(out + QStringLiteral("t.SQL"), "-- the earlier script of t\n");
    // The second object's file cannot be written: a folder has its name.
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("u.SQL")));
    run({QStringLiteral("s"), QStringLiteral("TABLE")}, {QStringLiteral("t"), QStringLiteral("u")}, options,
        false);
    EXPECT_NE(sink.last().Text, QStringLiteral("スクリプトが出力されました。"));
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("u.SQL"))) << sink.last().Text.toStdString();
    // The script of t could be written without trouble, but the failure at u must also keep it
    // from replacing the earlier t.SQL. The outcome is all files or none.
    EXPECT_EQ(LoadBinaryFile(out + QStringLiteral("t.SQL")), QByteArray("-- the earlier script of t\n"));
    // The folder u.SQL is not in this list, which holds files only, so t.SQL stands alone.
    EXPECT_EQ(files(out), QStringList{QStringLiteral("t.SQL")}) << "nothing half-written is left";

    // Once the way is free the same run replaces the file.
    ASSERT_TRUE(QDir(out + QStringLiteral("u.SQL")).removeRecursively());
    run({QStringLiteral("s"), QStringLiteral("TABLE")}, {QStringLiteral("t"), QStringLiteral("u")}, options);
    EXPECT_EQ(LoadBinaryFile(out + QStringLiteral("t.SQL")), script(otTable, QStringLiteral("t")));
    EXPECT_EQ(files(out), QStringList({QStringLiteral("t.SQL"), QStringLiteral("u.SQL")}));
}

} // namespace
