// The connection window on an Advanced Server, played by a scripted fake session: the
// server kind from its version text, the statements its logon and pickers send, and the
// frame's tool bars that follow it.
#include "connection/advancedserver.h"
#include "support/qtprint.h"

#include "connection/fobject.h"
#include "connection/fobjectsql.h"
#include "core/ktmsg.h"
#include "platform/db/dbfake.h"

#include <QAction>
#include <QCoreApplication>
#include <QToolButton>

namespace {

std::string joined(const QStringList &texts)
{
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// The logon derives both the number and the kind from the scripted version reply: the 14 text must
// end as DBVer 140500 with g_bPostgresPlus set. Those two values then choose the schema statement,
// which is why the same pair is passed to SchemaInfoSQL in the expectation.
TEST_F(AdvancedServer, LogonLearnsTheServerKindAndHidesPackageNamespaces)
{
    script(kEdb14, 140500);
    TfrmObject *w = logon();
    EXPECT_TRUE(w->g_bPostgresPlus);
    EXPECT_EQ(w->DBVer, 140500);
    EXPECT_TRUE(w->g_Linux_Ver);
    EXPECT_EQ(w->MYSID, 4242);
    const QStringList received = server->Received();
    EXPECT_TRUE(received.contains(FoldStatement(SchemaInfoSQL(true, true, 140500)))) << joined(received);
    EXPECT_TRUE(received.contains("set search_path to \"public\"")) << joined(received);
    // The application name is the last path component of the running binary, since section('/',
    // -1) turns "/a/b/tst" into "tst". It is quoted as a literal before it goes into the
    // statement.
    EXPECT_TRUE(received.contains(FoldStatement("SELECT set_config('application_name',"
                                                + QuoteLiteral(QCoreApplication::applicationFilePath().section('/', -1))
                                                + ",false)")))
        << joined(received);
    EXPECT_EQ(sink.requests().size(), 0);
}

// Each argument is a different short text, so a swapped pair would show in the key: user "u",
// database "d", host "h" and port "1" give "u @ d/h:1". Schema and password stay out of it.
TEST_F(AdvancedServer, TheTaskBarNamesTheDatabaseAndTheCaptionTheWholeKey)
{
    script(kEdb14, 140500);
    TfrmObject *w = TfrmObject::Create(frame.get(), "h", "1", "d", "public", "u", "pw");
    EXPECT_EQ(w->ConnectionKey(), QStringLiteral("u @ d/h:1"));
    EXPECT_EQ(w->TaskButton()->text(), QStringLiteral("d"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("オブジェクトリスト - u @ d/h:1"));
}

TEST_F(AdvancedServer, OldReleasesUseTheirOwnSchemaTestAndNoApplicationName)
{
    script(kEdb91, 90102);
    TfrmObject *w = logon();
    EXPECT_EQ(w->DBVer, 90102);
    EXPECT_TRUE(w->g_bPostgresPlus);
    const QStringList received = server->Received();
    EXPECT_TRUE(received.contains(FoldStatement(SchemaInfoSQL(true, true, 90102)))) << joined(received);
    // The check above builds its expected text with the same function as the window, so it would
    // pass with any wording. This line pins the actual nspparent condition used for 90102.
    EXPECT_TRUE(FoldStatement(SchemaInfoSQL(true, true, 90102)).contains("AND ( NOT(nspparent != 0) ) ORDER BY 1"));
    EXPECT_TRUE(received.filter("set_config").isEmpty()) << joined(received);
}

TEST_F(AdvancedServer, PickersOfItsOwnObjects)
{
    script(kEdb14, 140500);
    server->On("select lnkname from edb_dblink order by 1").Columns({"lnkname:name"}).Rows({{"hq"}, {"remote"}});
    server->On(ObjectNamesSQL("SYNONYM", true, 140500)).WithParams({"public"}).Columns({"synname:name"}).Row({"syn1"});
    server->On(ObjectNamesSQL("FUNCTION", true, 140500)).WithParams({"public"}).Columns({"proname:name"}).Row({"f1"});
    server->On(ObjectNamesSQL("PACKAGE BODY", true, 140500)).WithParams({"public"}).Columns({"pkgname:name"}).Row({"pk"});
    TfrmObject *w = logon();
    QStringList list;
    // One list serves all the pickers, and the exact comparisons require each call to replace its
    // content: after "hq" and "remote", the synonym call must leave only "syn1".
    w->GetDBLink(list);
    EXPECT_EQ(list, QStringList({"hq", "remote"}));
    w->GetObject(list, "public", "SYNONYM");
    EXPECT_EQ(list, QStringList{"syn1"});
    w->GetObject(list, "public", "FUNCTION");
    EXPECT_EQ(list, QStringList{"f1"});
    EXPECT_TRUE(ObjectNamesSQL("FUNCTION", true, 140500).contains("Prc.protype = '0'"));
    w->GetObject(list, "public", "PACKAGE BODY");
    EXPECT_EQ(list, QStringList{"pk"});
    w->GetSchemaInfo(list, true);
    EXPECT_EQ(list, QStringList({"enterprisedb", "public"}));
}

// The answers are set one by one here, because both reads have to fail. The window then keeps
// MYSID -1, DBVer 0 and a plain server kind, and still gets its entry in cmbDBName.
TEST_F(AdvancedServer, FailingVersionAndBackendReadsDoNotStopTheLogon)
{
    server->On("SELECT pg_backend_pid()").Fails("42501", "permission denied");
    server->On("SELECT version()").Fails("42501", "permission denied");
    // DBVer 0: the schema list of a server of unknown version.
    server->On(SchemaInfoSQL(true, false, 0)).Columns({"schema_name:name"}).Row({"public"});
    server->OnMatch("^set search_path to ").Fails("3F000", "no schema");
    TfrmObject *w = logon();
    EXPECT_EQ(w->MYSID, -1);
    EXPECT_EQ(w->DBVer, 0);
    EXPECT_FALSE(w->g_bPostgresPlus);
    EXPECT_EQ(frame->cmbDBName->count(), 1);
    EXPECT_EQ(sink.requests().size(), 0);
}

TEST_F(AdvancedServer, AFailingSchemaListEndsTheLogonWithoutATrace)
{
    server->On("SELECT pg_backend_pid()").Columns({"pg_backend_pid:int4"}).Row({"1"});
    server->On("SELECT version()").Columns({"version:text"}).Row({kEdb14});
    server->On(SchemaInfoSQL(true, true, 140500)).Fails("42501", "permission denied for table pg_namespace");
    EXPECT_THROW(logon(), EDBError);
    // Deferred deletions run only when their event is delivered, and no event loop is running
    // here. Without this call, a window released through deleteLater could still be counted as a
    // child below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->MDIChildCount(), 0);
    EXPECT_EQ(frame->cmbDBName->count(), 0);
}

} // namespace
