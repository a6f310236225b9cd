// The database link editor and list on an Advanced Server, played by a scripted fake
// session: the export that never invents a password, the checks of the compile (another
// owner's link, the hidden password, a source text without one), DROP and CREATE in one
// transaction, the kind templates of a new link, the connection test, drop; the list's two
// pages, one list per connection, opening, new on the libpq page, deleting past failures,
// script files appended to, and a link made anew since the list was read left alone.
#include "schemaobj/edbfixture.h"
#include "support/activeframe.h"
#include "support/scopedvalue.h"

#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/fmainservices.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "platform/db/dbfake.h"
#include "relations/fddlexec.h"
#include "schemaobj/dblinksql.h"
#include "schemaobj/fdblink.h"
#include "schemaobj/fdblinklist.h"
#include "schemaobj/schemaobj.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// Every answer these tests depend on is scripted in SetUp for three definitions and four list
// rows, whose OIDs 17001 to 17004 tie the list, the looks and renewLink together. A test adds its
// own failures on top and compares what was sent from a mark taken in server->Received().
class DBLinkEdb : public SchemaEdbTest {
protected:
    void SetUp() override
    {
        SchemaEdbTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the scripting below would go on after a failed logon.
        if (HasFatalFailure())
            return;
        // Owner, name and PUBLIC flag together find a definition. LNK2 is left out on purpose of
        // this table: it exists as a list row only, so no test can open an editor on it with data.
        const struct {
            const char *owner;
            const char *name;
            bool isPublic;
            int kind;
            const char *user;
            const char *connstr;
        } links[] = {
            {"enterprisedb", "LNK1", false, 0, "scott", "//db:1521/orcl"},
            {"enterprisedb", "PUBLNK", true, 1, "app", "host=pg port=5432 dbname=x"},
            {"other", "THEIRS", false, 0, "x", "//h:1/d"},
        };
        // The flag goes out as the parameter "true" or "false" but comes back in the row as "t" or
        // "f". For PUBLNK the parameters are enterprisedb, PUBLNK, true; the same name asked for
        // with false does not match here.
        for (const auto &l : links)
            server->On(DBLinkDefinitionSQL())
                .WithParams({QString::fromLatin1(l.owner), QString::fromLatin1(l.name),
                             l.isPublic ? u"true"_s : u"false"_s})
                .Columns({"lnkispublic:bool", "lnktype:int8", "lnkuser:text", "lnkconnstr:text"})
                .Row({l.isPublic ? u"t"_s : u"f"_s, QString::number(l.kind), QString::fromLatin1(l.user),
                      QString::fromLatin1(l.connstr)});
        // Catches the lookups that match none of the three above: the columns without a row, so an
        // unknown link reads as not found and not as a failed statement.
        server->On(DBLinkDefinitionSQL()).Columns({"lnkispublic:bool", "lnktype:int8", "lnkuser:text", "lnkconnstr:text"});
        // The second column repeats the name of the first but holds the owner, as the rows below
        // show. The result has seven columns while the list widget shows five, so the order here
        // matters more than the names.
        const QStringList columns{"dblink_name:text", "dblink_name:text", "public:bool", "connect_user:text",
                                  "connect:text", "dblink_oid:int8", "dblink_type:int8"};
        server->On(DBLinkKindListSQL(ptOci))
            .Columns(columns)
            .Rows({{u"LNK1"_s, u"enterprisedb"_s, u"f"_s, u"scott"_s, u"//db:1521/orcl"_s, u"17001"_s, u"0"_s},
                   {u"LNK2"_s, u"enterprisedb"_s, u"f"_s, u"scott"_s, u"//db:1521/orcl"_s, u"17002"_s, u"0"_s},
                   {u"THEIRS"_s, u"other"_s, u"f"_s, u"x"_s, u"//h:1/d"_s, u"17003"_s, u"0"_s}});
        server->On(DBLinkKindListSQL(ptLibpq))
            .Columns(columns)
            .Rows({{u"PUBLNK"_s, u"enterprisedb"_s, u"t"_s, u"app"_s, u"host=pg port=5432 dbname=x"_s, u"17004"_s,
                    u"1"_s}});
        // Kept so that renewLink can retire this answer later; at the start all four links are
        // still found under their OIDs.
        look = &answerLooks({17001, 17002, 17003, 17004});
        // One link that connects and one that does not, for the two outcomes of the connection
        // test.
        server->On(DBLinkTestSQL(u"LNK1"_s, ptOci)).Columns({"dummy:text"}).Row({u"X"_s});
        server->On(DBLinkTestSQL(u"PUBLNK"_s, ptLibpq)).Fails("08001", "could not connect to server");
        // From here a statement without an answer succeeds, which is how BEGIN, DROP, CREATE and
        // COMMIT pass. A test that wants one to fail scripts it afterwards.
        AnswerTheRest();
    }
    void TearDown() override
    {
        // Tests leave editors open with edits in them. The modified flag is cleared before the
        // release so that no window goes down with unsaved changes, and the deferred deletes are
        // run while the frame and the connection of the base fixture still exist.
        for (TktMDIChild *child : frame->MDIChildList()) {
            if (auto *w = qobject_cast<TktForm *>(child)) {
                w->SetModified(false);
                w->Release();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SchemaEdbTest::TearDown();
    }
    // The looks at what the links' names name find the links of these OIDs, each under the
    // name the list reads.
    TDBFakeAnswer &answerLooks(const QList<int> &oids)
    {
        // Must agree with the OIDs and names of the list rows in SetUp: a different name for an
        // OID would make an untouched link look like another one.
        static const QMap<int, QString> names{
            {17001, u"LNK1"_s}, {17002, u"LNK2"_s}, {17003, u"THEIRS"_s}, {17004, u"PUBLNK"_s}};
        QList<QStringList> rows;
        // For 17002 the row is 0, 17002, no schema, LNK2, no table; a link has neither schema nor
        // table.
        for (const int oid : oids)
            rows.append({u"0"_s, QString::number(oid), QString(), names.value(oid), QString()});
        // Matched on the text of the statement alone, so a look gets the same rows whichever OIDs
        // it asks about. A link is missing only when its OID was left out of the list given here.
        return server->OnMatch(u"FROM edb_dblink AS X WHERE X\\.oid = ANY"_s)
            .Columns({"branch:int4", "oid:int8", "schema:text", "name:text", "table:text"})
            .Rows(rows);
    }
    // Another session drops the link of Oid and makes it anew under its name: the looks no
    // longer find that OID, and the check that goes with a statement over it fails as the
    // server's does.
    void renewLink(int Oid, const QList<int> &Others)
    {
        // Both answers match the same statement text, so the earlier one is set to serve no more
        // times before the new one takes over.
        look->Times(0);
        look = &answerLooks(Others);
        // Only the check that carries this OID fails. With 17002 the pattern holds CAST('17002' AS
        // pg_catalog.oid), and a statement over LNK1, checked with 17001, still goes through.
        server->OnCheck(u"FROM edb_dblink AS X WHERE X\\.oid = CAST\\('%1' AS pg_catalog\\.oid\\) AND"_s.arg(Oid))
            .Fails(u"22012"_s, u"division by zero"_s);
    }
    // The answer to the looks now in force. It belongs to the fake server and is only pointed to
    // here; renewLink moves the pointer on.
    TDBFakeAnswer *look = nullptr;
    // The script output's dialog answers with the folder Path until the guard goes.
    [[nodiscard]] static auto scriptsInto(const QString &Path)
    {
        // Setting the handler hands back the one before it, which the guard puts back. Returning
        // true stands for a confirmed dialog, and the third argument is left as it came.
        const TScriptOptionDialog previous = SetScriptOptionDialog([Path](TktDBForm *, QString &ScriptPath, QString &) {
            ScriptPath = Path;
            return true;
        });
        // The caller has to keep this guard in a variable; a discarded one would restore the old
        // dialog at once, before any script is written.
        return qScopeGuard([previous] { SetScriptOptionDialog(previous); });
    }

    // Gives nullptr when the creation is aborted, so a test can expect a refused window with a
    // plain comparison and needs no exception handling of its own.
    TfrmDBLink *open(const QString &owner, const QString &name, TDbLinkKind kind, bool isPublic,
                     TOpenMode mode = omDefine)
    {
        try {
            return qobject_cast<TfrmDBLink *>(TfrmDBLink::Create(conn, owner, name, kind, isPublic, mode));
        } catch (const EAbort &) {
            return nullptr;
        }
    }
    // An abort is swallowed and whatever reached the buffer is returned, so a link that is not
    // found gives an empty string. The script is written as UTF-16, hence two bytes to a character
    // in the length.
    QString exported(const QString &owner, const QString &name, TDbLinkKind kind, bool isPublic)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        try {
            TfrmDBLink::GetScript(conn, owner, name, kind, isPublic, buffer);
        } catch (const EAbort &) {
        }
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
};

TEST_F(DBLinkEdb, ExportNeverCarriesAMadeUpPassword)
{
    // The comment after IDENTIFIED BY marks the place of the password, which the definition lookup
    // does not return. The last two cases end at the answer without rows in SetUp and export
    // nothing.
    const struct {
        const char *name;
        TDbLinkKind kind;
        bool isPublic;
        const char *expected;
    } cases[] = {
        {"LNK1", ptOci, false,
         "CREATE DATABASE LINK \"LNK1\"\r\nCONNECT TO scott\r\nIDENTIFIED BY /* 接続先パスワード */\r\n"
         "USING OCI'//db:1521/orcl'\r\n;\r\n"},
        {"PUBLNK", ptLibpq, true,
         "CREATE PUBLIC DATABASE LINK \"PUBLNK\"\r\nCONNECT TO app\r\nIDENTIFIED BY /* 接続先パスワード */\r\n"
         "USING LIBPQ'host=pg port=5432 dbname=x'\r\n;\r\n"},
        // The PUBLIC flag it is asked for is part of the link's identity.
        {"PUBLNK", ptLibpq, false, ""},
        {"NONE", ptOci, false, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exported(u"enterprisedb"_s, QString::fromLatin1(c.name), c.kind, c.isPublic),
                  QString::fromUtf8(c.expected))
            << c.name << " " << c.isPublic;
}

TEST_F(DBLinkEdb, CompileChecksThenDropsAndCreatesInOneTransaction)
{
    TfrmDBLink *e = open(u"enterprisedb"_s, u"LNK1"_s, ptOci, false);
    ASSERT_NE(e, nullptr);
    // An existing link opens with blanks in the password box, which stand for a password that is
    // there but not known.
    EXPECT_EQ(e->txtPassword->text(), u"          "_s);
    EXPECT_TRUE(e->rdoOci->isChecked());
    EXPECT_FALSE(e->cmbOwner->isEnabled());
    EXPECT_TRUE(e->windowTitle().startsWith(u"DATABASE LINK - enterprisedb.LNK1"_s));
    // A link has one editor at a time: a second request for the same link yields no new window.
    EXPECT_EQ(open(u"enterprisedb"_s, u"LNK1"_s, ptOci, false), nullptr);

    // The mark is taken after the editor has read its definition. sentSince also drops everything
    // that starts with SELECT, so only changes to the server are compared.
    const qsizetype from = server->Received().size();
    // Changing just the user still means making the link anew, and CREATE needs the password. With
    // the blanks untouched the compile stops at the message and sends nothing.
    e->txtUser->setText(u"tiger_owner"_s);
    e->SetModified(true);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"接続先パスワードを入力して下さい。"_s);
    EXPECT_TRUE(sentSince(from).isEmpty());

    // The quote in the password checks the literal: ti'ger has to arrive as 'ti''ger'.
    e->txtPassword->setText(u"ti'ger"_s);
    e->Compile(nullptr);
    // The statements run in the execution window; the sent list is complete only once it has
    // finished.
    TfrmDDLExec::WaitProc();
    // DROP and CREATE stand between one BEGIN and one COMMIT, so a CREATE that fails does not cost
    // the user the old link. The list starts at the mark before the refused compile, which
    // therefore added nothing.
    EXPECT_EQ(sentSince(from), QStringList({u"BEGIN"_s, u"DROP DATABASE LINK \"LNK1\""_s,
                                            u"CREATE DATABASE LINK \"LNK1\" CONNECT TO tiger_owner IDENTIFIED BY "
                                            "'ti''ger' USING OCI'//db:1521/orcl'"_s,
                                            u"COMMIT"_s}));
    EXPECT_FALSE(e->Modified());
}

TEST_F(DBLinkEdb, RefusalsSendNothing)
{
    TfrmDBLink *theirs = open(u"other"_s, u"THEIRS"_s, ptOci, false);
    ASSERT_NE(theirs, nullptr);
    const qsizetype from = server->Received().size();
    // The password is filled in so that ownership is the only reason left to refuse: the session
    // is enterprisedb, the link belongs to other.
    theirs->txtPassword->setText(u"pw"_s);
    theirs->SetModified(true);
    theirs->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"他ユーザー所有のデータベースリンクは変更できません。"_s);

    // Opened on its source text, where the compile takes the password from the text and not from
    // the box.
    TfrmDBLink *e = open(u"enterprisedb"_s, u"PUBLNK"_s, ptLibpq, true, omSource);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(TextToLines(e->txtSource->GetText()).contains(u"IDENTIFIED BY /* 接続先パスワード */"_s));
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"パスワード（IDENTIFIED BY句）を入力してください。"_s);
    // The mark lies before both refused compiles, so this covers the two together.
    EXPECT_TRUE(sentSince(from).isEmpty());

    // Putting a literal in place of the marker is all the text needs; the same editor then
    // compiles.
    QStringList text = TextToLines(e->txtSource->GetText());
    text.replaceInStrings(u"/* 接続先パスワード */"_s, u"'secret'"_s);
    e->txtSource->SetText(text.join(u'\n'));
    e->Compile(nullptr);
    TfrmDDLExec::WaitProc();
    // Only the first three statements are compared, enough to show that the PUBLIC keyword is in
    // both the DROP and the CREATE.
    EXPECT_EQ(sentSince(from).mid(0, 3),
              QStringList({u"BEGIN"_s, u"DROP PUBLIC DATABASE LINK \"PUBLNK\""_s,
                           u"CREATE PUBLIC DATABASE LINK \"PUBLNK\" CONNECT TO app IDENTIFIED BY 'secret' USING "
                           "LIBPQ'host=pg port=5432 dbname=x'"_s}));
}

TEST_F(DBLinkEdb, ANewLinkFollowsTheKindTemplates)
{
    // An empty name opens the editor for a new link.
    TfrmDBLink *e = open(u"enterprisedb"_s, QString(), ptOci, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), u"DATABASE LINK - 新規"_s);
    EXPECT_EQ(e->txtUsing->text(), u"//ホスト名:ポート/データベース名"_s);
    // The connection text is still the untouched OCI template, so changing the kind swaps it for
    // the libpq one.
    e->rdoLibpq->click();
    EXPECT_FALSE(e->rdoOci->isChecked());
    EXPECT_EQ(e->txtUsing->text(), u"host=ホスト名 port=ポート dbname=データベース名"_s);
    // Text the user has typed is no template any more and survives the change of kind.
    e->txtUsing->setText(u"host=h"_s);
    e->rdoOci->click();
    EXPECT_EQ(e->txtUsing->text(), u"host=h"_s);
    EXPECT_TRUE(e->Modified());

    e->txtName->setText(u"NEWLNK"_s);
    e->txtUser->setText(u"u"_s);
    e->txtPassword->setText(u"p"_s);
    // The kind comes from the radio button alone: the libpq-looking host=h is written after OCI as
    // it stands. Each clause is a line of its own, and the semicolon is the last.
    EXPECT_EQ(e->BuildScript(), QStringList({u"CREATE DATABASE LINK \"NEWLNK\""_s, u"CONNECT TO u"_s,
                                             u"IDENTIFIED BY 'p'"_s, u"USING OCI'host=h'"_s, u";"_s}));
}

TEST_F(DBLinkEdb, ConnectionTestAndDrop)
{
    TfrmDBLink *ok = open(u"enterprisedb"_s, u"LNK1"_s, ptOci, false);
    ASSERT_NE(ok, nullptr);
    // In the editor this action tests the connection; in the list the action of the same name
    // opens the chosen links.
    ok->actOpen->trigger();
    EXPECT_EQ(sink.last().Text, u"接続可能です。"_s);
    TfrmDBLink *bad = open(u"enterprisedb"_s, u"PUBLNK"_s, ptLibpq, true);
    ASSERT_NE(bad, nullptr);
    bad->actOpen->trigger();
    EXPECT_TRUE(sink.last().Text.startsWith(u"下記エラーにより接続に失敗しました。\n\nERROR: could not connect"_s))
        << sink.last().Text.toStdString();

    const qsizetype from = server->Received().size();
    // The answer is queued before the action, since the question is asked while the action runs.
    sink.answerWith(IDYES);
    bad->actDelete->trigger();
    // A drop goes out without a BEGIN before it, unlike the compile. value(0) gives an empty
    // string if nothing was sent, so the test fails cleanly instead of reading past the end.
    EXPECT_EQ(sentSince(from).value(0), u"DROP PUBLIC DATABASE LINK \"PUBLNK\""_s);
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
}

TEST_F(DBLinkEdb, TheListShowsBothKindsOncePerConnection)
{
    conn->findChild<QAction *>(u"actDBLink"_s)->trigger();
    QList<TfrmDBLinkList *> lists = windowsOf<TfrmDBLinkList>();
    ASSERT_EQ(lists.size(), 1);
    TfrmDBLinkList *l = lists.first();
    EXPECT_TRUE(l->windowTitle().startsWith(u"データベースリンク情報 - enterprisedb @ edb"_s))
        << l->windowTitle().toStdString();
    ASSERT_EQ(l->lstObject->topLevelItemCount(), 3);
    EXPECT_EQ(l->lstObject->topLevelItem(0)->text(0), u"LNK1"_s);
    EXPECT_EQ(l->lstObject->topLevelItem(2)->text(1), u"other"_s);
    EXPECT_EQ(l->lstObject->topLevelItem(0)->text(2), u"False"_s);
    EXPECT_EQ(l->lstObject->columnCount(), 5);
    EXPECT_FALSE(l->actOpen->isEnabled());

    // The same command again finds the list of this connection and makes no second one.
    conn->findChild<QAction *>(u"actDBLink"_s)->trigger();
    EXPECT_EQ(windowsOf<TfrmDBLinkList>().size(), 1);

    // Both pages share one tree widget, which moves to the page shown and is filled with that
    // kind: three rows for OCI, one for libpq.
    l->pagDBLinkList->setCurrentWidget(l->tabLibpq);
    EXPECT_EQ(l->lstObject->parentWidget(), l->tabLibpq);
    ASSERT_EQ(l->lstObject->topLevelItemCount(), 1);
    EXPECT_EQ(l->lstObject->topLevelItem(0)->text(2), u"True"_s);

    // A new link takes its kind from the page in front, here libpq with its template.
    l->actNew->trigger();
    QList<TfrmDBLink *> editors = windowsOf<TfrmDBLink>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_TRUE(editors.first()->rdoLibpq->isChecked());
    EXPECT_EQ(editors.first()->txtUsing->text(), u"host=ホスト名 port=ポート dbname=データベース名"_s);

    l->lstObject->topLevelItem(0)->setSelected(true);
    l->actOpen->trigger();
    editors = windowsOf<TfrmDBLink>();
    ASSERT_EQ(editors.size(), 2);
    // Looked up by name because the editor of the new link is open as well.
    const auto opened = std::find_if(editors.begin(), editors.end(),
                                     [](TfrmDBLink *e) { return e->txtName->text() == u"PUBLNK"_s; });
    ASSERT_NE(opened, editors.end());
    EXPECT_TRUE((*opened)->chkPublic->isChecked());
    // A row that was opened loses its selection; the last test shows that one passed over keeps
    // it.
    EXPECT_FALSE(l->lstObject->topLevelItem(0)->isSelected());

    // The frame's command of the same caption opens the list of the current connection.
    l->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(windowsOf<TfrmDBLinkList>().isEmpty());
    QAction *frameCommand = frame->Action(u"actAdminDBLink"_s);
    // Brings the enabled state of the frame's commands up to date before it is checked.
    frame->UpdateActions();
    ASSERT_TRUE(frameCommand->isEnabled());
    frameCommand->trigger();
    ASSERT_EQ(windowsOf<TfrmDBLinkList>().size(), 1);
    EXPECT_EQ(windowsOf<TfrmDBLinkList>().first()->OwnerForm(), conn);
}

TEST_F(DBLinkEdb, TheListFollowsItsBoxAndClosesWithItsConnection)
{
    TfrmObject *second = logon();
    ASSERT_NE(second, nullptr);
    // The QPointer turns null when the list is deleted, which is how the end of this test sees it
    // close.
    QPointer<TfrmDBLinkList> l = TfrmDBLinkList::Create(conn);
    ASSERT_EQ(l->cmbDBName->count(), 2);
    EXPECT_EQ(l->OwnerForm(), conn);
    // With two entries, one minus the index picks the other: 0 becomes 1 and 1 becomes 0.
    l->cmbDBName->setCurrentIndex(1 - l->cmbDBName->currentIndex());
    l->cmbDBNameChange();
    EXPECT_EQ(l->OwnerForm(), second);
    EXPECT_EQ(l->lstObject->topLevelItemCount(), 3);

    // Another connection going leaves it; its own going closes it.
    conn->SubWindow()->close();
    // Windows go only when the deferred deletes run. conn must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->cmbDBName->count(), 1);
    second->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(l);
}

TEST_F(DBLinkEdb, DeletingPassesOverFailuresWhenAskedTo)
{
    // Scripted after SetUp, these two override the general success; the DROP of LNK1 still works.
    server->On(u"DROP DATABASE LINK \"LNK2\""_s).Fails("2BP01", "cannot drop");
    server->On(u"DROP DATABASE LINK \"THEIRS\""_s).Fails("42501", "must be owner");
    // The question's check box writes its state to Option.DelErr, as the check further down shows,
    // so the value is restored for the tests that follow.
    const ScopedValue<bool> delErr(Option.DelErr, false);
    TfrmDBLinkList *l = TfrmDBLinkList::Create(conn);
    const auto selectAll = [l] {
        for (int i = 0; i < l->lstObject->topLevelItemCount(); ++i)
            l->lstObject->topLevelItem(i)->setSelected(true);
    };

    // Errors not ignored: the deletion stops at the first failure, which the end names.
    selectAll();
    sink.answerWith(IDYES, {}, {false});
    l->actDelete->trigger();
    // Of three rows LNK1 is deleted, LNK2 fails and THEIRS is never tried: one, one and one. Two
    // rows remain.
    EXPECT_EQ(sink.last().Text, u"1 個のオブジェクトを削除しました。1 個のオブジェクトは削除できませんでした。"
                                u"1 個のオブジェクトは削除していません。\r\n\r\nLNK2: ERROR: cannot drop"_s)
        << sink.last().Text.toStdString();
    EXPECT_EQ(l->lstObject->topLevelItemCount(), 2);

    // Ignored: both failures are passed over and named, and their rows stay selected.
    l->Reload(l);
    // The reload reads the same scripted answer, so LNK1 is back and the second round starts from
    // three rows again.
    selectAll();
    sink.answerWith(IDYES, {}, {true});
    l->actDelete->trigger();
    EXPECT_TRUE(Option.DelErr);
    EXPECT_EQ(sink.last().Text, u"1 個のオブジェクトを削除しました。2 個のオブジェクトは削除できませんでした。"
                                u"\r\n\r\nLNK2: ERROR: cannot drop\r\n\r\nTHEIRS: ERROR: must be owner"_s)
        << sink.last().Text.toStdString();
    EXPECT_EQ(l->lstObject->topLevelItemCount(), 2);
    EXPECT_EQ(l->lstObject->selectedItems().size(), 2);
}

TEST_F(DBLinkEdb, ScriptFilesAreAppendedToUnlessMadeAnew)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/"_s;
    const auto restore = scriptsInto(path);
    // With SameName off an existing file is added to, with OneScript off each link gets its own
    // file, and with Dir on it lies in a folder named after the kind.
    const ScopedValue<bool> sameName(ScriptOption.SameName, false);
    const ScopedValue<bool> oneScript(ScriptOption.OneScript, false);
    const ScopedValue<bool> subDir(ScriptOption.Dir, true);
    TfrmDBLinkList *l = TfrmDBLinkList::Create(conn);
    for (int run = 0; run < 2; ++run) {
        // Selected anew in each run, since a row that was dealt with does not stay selected.
        l->lstObject->topLevelItem(0)->setSelected(true);
        l->actScript->trigger();
        EXPECT_EQ(sink.last().Text, u"スクリプトが出力されました。"_s);
    }
    QFile file(path + u"DATABASE LINK/LNK1.SQL"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two statements mean that the second run was appended; one would mean that it replaced the
    // first.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(u"CREATE DATABASE LINK \"LNK1\""_s), 2);
}

// A link dropped and made anew under its name by another session since the list was read
// is not the one chosen: open, script output and delete each act on the other chosen link,
// pass it over, name it in their end message and leave its row selected; nothing is sent
// over it.
TEST_F(DBLinkEdb, ALinkMadeAnewSinceTheListWasReadIsLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/"_s;
    const auto restore = scriptsInto(path);
    const ScopedValue<bool> oneScript(ScriptOption.OneScript, false);
    const ScopedValue<bool> subDir(ScriptOption.Dir, false);
    const ScopedValue<bool> delErr(Option.DelErr, false);
    TfrmDBLinkList *l = TfrmDBLinkList::Create(conn);
    showFrame();
    // The keys sent below reach the list only while it is the active window.
    ASSERT_TRUE(testsupport::activateChild(*frame, l));
    ASSERT_EQ(l->lstObject->topLevelItemCount(), 3);
    QTreeWidgetItem *lnk1 = l->lstObject->topLevelItem(0);
    QTreeWidgetItem *lnk2 = l->lstObject->topLevelItem(1);
    ASSERT_EQ(lnk2->text(0), u"LNK2"_s);
    // Has to come after the list was read: its row still carries 17002, which the looks no longer
    // find.
    renewLink(17002, {17001, 17003, 17004});
    const auto pickBoth = [&] {
        // Activated each time because the editor opened in the first round takes the front. The
        // second row is added to the selection after the first is picked.
        ASSERT_TRUE(testsupport::activateChild(*frame, l));
        ASSERT_TRUE(testsupport::pickRow(l->lstObject, lnk1));
        lnk2->setSelected(true);
    };
    const QString renewed = u"1 個のオブジェクトは選択した後に削除されたか作り直されていたため、処理しませんでした。"_s;
    const QString named = u"\r\n\r\n選択した後に削除されたか作り直されていたオブジェクト: \"LNK2\""_s;

    pickBoth();
    testsupport::keyTo(l, Qt::Key_Return);
    QStringList opened;
    for (TfrmDBLink *e : windowsOf<TfrmDBLink>())
        opened << e->txtName->text();
    // No editor for LNK2, although a link of that name exists again: the OID decides, not the
    // name.
    EXPECT_EQ(opened, QStringList({u"LNK1"_s}));
    EXPECT_EQ(sink.last().Text, u"1 個のオブジェクトを開きました。"_s + renewed + named) << sink.last().Text.toStdString();
    EXPECT_EQ(l->lstObject->selectedItems(), QList<QTreeWidgetItem *>({lnk2}));

    pickBoth();
    l->actScript->trigger();
    EXPECT_EQ(sink.last().Text, u"次のオブジェクトのスクリプトは出力されませんでした。\n\"LNK2\""_s)
        << sink.last().Text.toStdString();
    EXPECT_TRUE(QFile::exists(path + u"LNK1.SQL"_s));
    EXPECT_FALSE(QFile::exists(path + u"LNK2.SQL"_s));
    EXPECT_EQ(l->lstObject->selectedItems(), QList<QTreeWidgetItem *>({lnk2}));

    pickBoth();
    const qsizetype from = server->Received().size();
    sink.answerWith(IDYES, {}, {false});
    testsupport::keyTo(l, Qt::Key_Delete);
    // The whole list is compared, so any statement over LNK2 would show up here.
    EXPECT_EQ(sentSince(from), QStringList({u"DROP DATABASE LINK \"LNK1\""_s}));
    EXPECT_EQ(sink.last().Text, u"1 個のオブジェクトを削除しました。"_s + renewed + named) << sink.last().Text.toStdString();
    ASSERT_EQ(l->lstObject->topLevelItemCount(), 2);
    // The row of LNK1 is gone by now, so only the pointer to the row of LNK2 may still be used.
    EXPECT_EQ(l->lstObject->selectedItems(), QList<QTreeWidgetItem *>({lnk2}));
}

} // namespace
