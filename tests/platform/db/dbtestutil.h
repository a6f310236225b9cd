// Shared by the data-access tests: a session on the suite's fresh database.
#pragma once

#include "platform/db/dbconnection.h"
#include "support/qtprint.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

namespace dbtest {

inline void setParams(TDBConnection &db, const testdb::ServerParams &server,
                      const QString &database)
{
    db.SetParam(QStringLiteral("Server"), server.host);
    db.SetParam(QStringLiteral("Port"), QString::number(server.port));
    db.SetParam(QStringLiteral("Database"), database);
    db.SetParam(QStringLiteral("User_Name"), server.user);
    db.SetParam(QStringLiteral("Password"), server.password);
    db.SetParam(QStringLiteral("LoginTimeout"), QStringLiteral("15"));
    db.SetParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
}

// Opens `db` on the fresh database; fails the test when that is impossible.
inline bool open(TDBConnection &db, const testdb::FreshDatabase &fresh)
{
    if (!fresh.ok()) {
        ADD_FAILURE() << "no fresh database";
        return false;
    }
    setParams(db, fresh.server(), fresh.name());
    try {
        db.Open();
    } catch (const EDBError &e) {
        ADD_FAILURE() << "cannot connect: " << e.what();
        return false;
    }
    return true;
}

// A suite with one database of its own and a session on it per test.
class DbTest : public ::testing::Test {
protected:
    static void createDatabase(const QString &name)
    {
        s_fresh = new testdb::FreshDatabase(name);
    }
    static void TearDownTestSuite()
    {
        delete s_fresh;
        s_fresh = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(open(db, *s_fresh)); }

    static inline testdb::FreshDatabase *s_fresh = nullptr;
    TDBConnection db;
};

} // namespace dbtest
