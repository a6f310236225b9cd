// The server-information window's texts: categories, search patterns, the database
// properties by server version and the parameter statements with their quoting.
#include "monitor/serverinfosql.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the texts behind the server-information window without a server: each call takes plain
// strings or a version number and gives back a string, a list or a flag. The statements are
// compared as text and never run. Version numbers are in PostgreSQL's integer form, where 140005
// is 14.5 and 150002 is 15.2. The tests share no state.
TEST(ServerInfoSql, CategoriesAreCutAtTheSlashAndTakenOnce)
{
    const QStringList raw = {u"Autovacuum"_s, u"Client Connection Defaults / Locale and Formatting"_s,
                             u"Client Connection Defaults / Other Defaults"_s, u"Customized Options"_s,
                             u"Resource Usage / Memory"_s};
    EXPECT_EQ(CategoryItems(raw), (QStringList{u"(全て)"_s, u"Autovacuum"_s, u"Client Connection Defaults"_s,
                                               u"Customized Options"_s, u"Resource Usage"_s}));
}

TEST(ServerInfoSql, SearchAndCategoryPatterns)
{
    // Both patterns put the text between percent signs, so an empty text leaves %%. Only the
    // category pattern turns the all-categories item into %%; as a search text the same word is
    // looked for literally.
    const struct {
        const char *name;
        QString text;
        QString search;
        QString category;
    } cases[] = {
        {"empty matches all", u""_s, u"%%"_s, u"%%"_s},
        {"text anywhere", u"mem"_s, u"%mem%"_s, u"%mem%"_s},
        {"the all-categories item removes the filter", u"(全て)"_s, u"%(全て)%"_s, u"%%"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ParameterSearchPattern(c.text), c.search) << c.name;
        EXPECT_EQ(ParameterCategoryPattern(c.text), c.category) << c.name;
    }
}

TEST(ServerInfoSql, LastSystemOidOnlyBeforeFifteen)
{
    EXPECT_TRUE(DatabaseInfoSQL(140005).contains(u"datlastsysoid"_s));
    EXPECT_FALSE(DatabaseInfoSQL(150002).contains(u"datlastsysoid"_s));
    // Nine items against eight: the column that version 15 lacks is the last one of the older
    // list.
    EXPECT_EQ(DatabaseInfoItems(140005).size(), 9);
    EXPECT_EQ(QString::fromLatin1(DatabaseInfoItems(140005).last().Column), u"datlastsysoid"_s);
    EXPECT_EQ(DatabaseInfoItems(150002).size(), 8);
}

TEST(ServerInfoSql, ParameterStatementsQuoteNamesAndValues)
{
    // A quote inside a value is doubled, so a'b becomes 'a''b'. The name work_mem stays bare,
    // while the dot in ext.flag puts the whole name between double quotes as one identifier.
    const struct {
        const char *name;
        QString sql;
        QString expected;
    } cases[] = {
        {"session", SetConfigSQL(u"work_mem"_s, u"8MB"_s), u"SELECT set_config( 'work_mem','8MB',False )"_s},
        {"session, quote in value", SetConfigSQL(u"application_name"_s, u"a'b"_s),
         u"SELECT set_config( 'application_name','a''b',False )"_s},
        {"server", AlterSystemSetSQL(u"work_mem"_s, u"8MB"_s), u"ALTER SYSTEM SET work_mem = '8MB'"_s},
        {"server, dotted name", AlterSystemSetSQL(u"ext.flag"_s, u"on"_s), u"ALTER SYSTEM SET \"ext.flag\" = 'on'"_s},
        {"server default", AlterSystemDefaultSQL(u"work_mem"_s), u"ALTER SYSTEM SET work_mem = DEFAULT"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.sql, c.expected) << c.name;
}

TEST(ServerInfoSql, SessionChangeOnlyForUserContexts)
{
    for (const QString &context : {u"user"_s, u"superuser"_s})
        EXPECT_TRUE(SessionSettable(context)) << context.toStdString();
    // The comparison is by exact case: user is accepted above, User is refused here.
    for (const QString &context : {u"postmaster"_s, u"sighup"_s, u"backend"_s, u"internal"_s, u"User"_s})
        EXPECT_FALSE(SessionSettable(context)) << context.toStdString();
}

} // namespace
