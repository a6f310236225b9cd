// What a tree node lists, and the find box's patterns and history.
#include "connection/objlistscope.h"

#include "connection/objtree.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// Short form for the literals compared below. An empty literal equals a default QString in Qt's
// comparison, so "" also stands for a schema that was not set.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(ObjectListScope, ScopeOfANode)
{
    // With schemaThenKind a schema node is at level 1 and its kinds are at level 2; without it the
    // two levels change places. The login schema "me" counts only where no schema node is on the
    // path: under tdLogin the node "app" still lists "app". level0 and level1 switch off their own
    // level alone, so the level 2 rows are listed with both false.
    const struct {
        const char *name;
        int level;
        const char *node;
        const char *parent;
        bool schemaThenKind;
        int disp;
        bool level0, level1;
        bool listed;
        const char *kind;
        bool allSchemas;
        const char *schema;
    } cases[] = {
        {"database", 0, "db", "", true, tdAll, true, true, true, "%", true, ""},
        {"database, login schema only", 0, "db", "", true, tdLogin, true, true, true, "%", false, "me"},
        {"database switched off", 0, "db", "", true, tdAll, false, true, false, "", true, ""},
        {"schema node", 1, "app", "db", true, tdLogin, true, true, true, "%", false, "app"},
        {"schema node switched off", 1, "app", "db", true, tdAll, true, false, false, "", true, ""},
        {"kind node above schemas", 1, "TABLE", "db", false, tdAll, true, true, true, "TABLE", true, ""},
        {"kind node above schemas, login schema", 1, "TABLE", "db", false, tdLogin, true, true, true, "TABLE", false,
         "me"},
        {"kind under a schema", 2, "VIEW", "app", true, tdAll, false, false, true, "VIEW", false, "app"},
        {"schema under a kind", 2, "app", "VIEW", false, tdAll, false, false, true, "VIEW", false, "app"},
    };
    for (const auto &c : cases) {
        const TObjectListScope s = ObjectListScope(c.level, q(c.node), q(c.parent), c.schemaThenKind, c.disp, q("me"),
                                                   c.level0, c.level1);
        EXPECT_EQ(s.Listed, c.listed) << c.name;
        // Only Listed is checked for a node that lists nothing; the kind and schema in those rows
        // are fillers.
        if (!c.listed)
            continue;
        EXPECT_EQ(s.Kind, q(c.kind)) << c.name;
        EXPECT_EQ(s.AllSchemas, c.allSchemas) << c.name;
        EXPECT_EQ(s.Schema, q(c.schema)) << c.name;
    }
}

TEST(ObjectListScope, RequestOfAScope)
{
    // The configured names narrow a scope of all schemas only under tdConfigured and only when
    // there are some. An empty list leaves every schema in, and tdAll ignores the list.
    TObjectListScope all{true, q("%"), true, QString()};
    EXPECT_TRUE(ObjectListRequest(all, tdConfigured, {}).AllSchemas);
    EXPECT_TRUE(ObjectListRequest(all, tdConfigured, {}).SchemaList.isEmpty());
    EXPECT_EQ(ObjectListRequest(all, tdConfigured, {q("a")}).SchemaList, QStringList{q("a")});
    EXPECT_TRUE(ObjectListRequest(all, tdAll, {q("a")}).SchemaList.isEmpty());

    // A schema named by its node wins over the configured list, so "a" is dropped. PostgreSQL
    // numbers its temporary schemas, as in pg_temp_3, so this name has to match as a prefix.
    const TObjectListRequest temp = ObjectListRequest({true, q("TABLE"), false, q("pg_temp")}, tdConfigured, {q("a")});
    EXPECT_FALSE(temp.AllSchemas);
    EXPECT_TRUE(temp.SchemaPrefix);
    EXPECT_TRUE(temp.SchemaList.isEmpty());
    EXPECT_TRUE(ObjectListRequest({true, q("%"), false, q("pg_toast_temp")}, tdAll, {}).SchemaPrefix);
    // pg_toast is a schema of its own; as a prefix it would also take in the pg_toast_temp
    // schemas.
    EXPECT_FALSE(ObjectListRequest({true, q("%"), false, q("pg_toast")}, tdAll, {}).SchemaPrefix);
}

TEST(ObjectListScope, FindPatterns)
{
    // With findAuto the text is trimmed and put between percent signs, unless it already holds
    // one: "ab%" keeps its meaning of "begins with ab". Without findAuto the text is the pattern
    // as typed.
    const struct {
        const char *text;
        bool findAuto;
        const char *pattern;
    } cases[] = {
        {"abc", true, "%abc%"},
        {"  abc ", true, "%abc%"},
        {"ab%", true, "ab%"},
        {"abc", false, "abc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindPattern(q(c.text), c.findAuto), q(c.pattern)) << c.text;
}

TEST(ObjectListScope, FindHistoryKeepsOneEntryPerText)
{
    // The newest text goes first. One that is already there moves up instead of being added again,
    // and the comparison respects case, so "A" and "a" are two entries.
    EXPECT_EQ(FindHistory({}, q("a")), QStringList{q("a")});
    EXPECT_EQ(FindHistory({q("b"), q("a")}, q("a")), (QStringList{q("a"), q("b")}));
    EXPECT_EQ(FindHistory({q("a")}, q("A")), (QStringList{q("A"), q("a")}));
}

} // namespace
