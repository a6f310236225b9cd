// A frame window whose connection windows log on to a scripted Advanced Server (a fake
// session of the data-access layer) rather than to a real server.
#pragma once

#include "core/framefixture.h"

#include "connection/fobject.h"
#include "connection/fobjectsql.h"
#include "platform/db/dbfake.h"

#include <memory>

inline const QString kEdb14 = QStringLiteral("PostgreSQL 14.5 (EnterpriseDB Advanced Server 14.5.0) on "
                                             "x86_64-pc-linux-gnu, compiled by gcc (GCC) 8.5.0, 64-bit");

inline const QString kEdb91 =
    QStringLiteral("EnterpriseDB 9.1.2.3 on x86_64-unknown-linux-gnu, compiled by GCC gcc 4.1.2");

class AdvancedServer : public FrameTest {
protected:
    std::shared_ptr<TDBFakeServer> server = std::make_shared<TDBFakeServer>();
    TfrmObject::TConnectOpener previous;

    void SetUp() override
    {
        FrameTest::SetUp();
        makeFrame();
        previous = TfrmObject::SetConnectOpener([this](TDBConnection &c) { c.OpenFake(server); });
    }
    void TearDown() override
    {
        TfrmObject::SetConnectOpener(previous);
        FrameTest::TearDown();
    }
    // The answers every logon needs, for a version text.
    void script(const QString &versionText, int dbVer)
    {
        server->On("SELECT pg_backend_pid()").Columns({"pg_backend_pid:int4"}).Row({"4242"});
        server->On("SELECT version()").Columns({"version:text"}).Row({versionText});
        server->On(SchemaInfoSQL(true, true, dbVer)).Columns({"schema_name:name"}).Rows({{"enterprisedb"}, {"public"}});
        server->OnMatch("^set search_path to ").Affects(0);
        server->OnMatch("^SELECT set_config").Columns({"set_config:text"}).Row({"x"});
    }
    TfrmObject *logon()
    {
        return TfrmObject::Create(frame.get(), "edb.example", "5444", "edb", "public", "enterprisedb", "pw");
    }
};
