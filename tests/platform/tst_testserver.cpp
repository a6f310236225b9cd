// The test server runs with the debugger and statement-statistics libraries preloaded.
#include "support/testdb.h"

#include <gtest/gtest.h>

// The settings string is compared whole, so the order of the two libraries and the lack of a space
// after the comma count as well as the names.
TEST(TestServer, PreloadsDebuggerAndStatementStatistics)
{
    testdb::FreshDatabase db(QStringLiteral("testserver"));
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(db.scalar(QStringLiteral("SHOW shared_preload_libraries")),
              QStringLiteral("plugin_debugger,pg_stat_statements"));
    EXPECT_TRUE(db.exec(QStringLiteral("CREATE EXTENSION pldbgapi")));
    EXPECT_TRUE(db.exec(QStringLiteral("CREATE EXTENSION pg_stat_statements")));
    // WHERE false keeps the count at 0 whatever statements the server has recorded, so this checks
    // only that the view can be queried.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_statements WHERE false")),
              QStringLiteral("0"));
    // Integer division drops the minor version: 150004 / 10000 gives 15.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT current_setting('server_version_num')::int / 10000")),
              QStringLiteral("15"));
}
