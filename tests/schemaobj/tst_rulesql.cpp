// The rule editor's statements without a server: the condition and action read out of the
// server's rule text (parentheses, quoted names and literals that look like keywords), and
// the CREATE OR REPLACE RULE and DROP RULE texts.
#include "schemaobj/rulesql.h"

#include "core/ktoptions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// SplitRuleDefinition is given the rule text and two flags, and has to find the WHERE and DO that
// belong to the rule itself, skipping the same words inside literals and quoted names.
TEST(RuleSql, ConditionAndActionComeOutOfTheServersText)
{
    const struct {
        const char *what;
        const char *definition;
        // The caller passes this flag in. In the CREATE RULE rows it agrees with whether INSTEAD
        // follows DO in the text.
        bool instead;
        // True for a bare query with no CREATE RULE around it. The condition is then empty and the
        // query becomes the action, with its inner line breaks kept.
        bool select;
        // Just the outermost pair of parentheses goes: (new.a > 0) gives new.a > 0, while ((old.a
        // > 0) AND (old.b < 5)) keeps the pair round each term.
        const char *where;
        // The closing semicolon of the statement is dropped, but one inside a literal such as 'x;'
        // stays, as do those inside a parenthesised group of actions.
        const char *action;
    } cases[] = {
        {"no condition, nothing", "CREATE RULE r AS\n    ON INSERT TO s.t DO INSTEAD NOTHING;", true, false, "",
         "NOTHING"},
        {"condition in parentheses",
         "CREATE RULE r AS\n    ON UPDATE TO s.t\n   WHERE (new.a > 0) DO  INSERT INTO s.log (a) VALUES (new.a);",
         false, false, "new.a > 0", "INSERT INTO s.log (a) VALUES (new.a)"},
        {"two parenthesised terms keep theirs",
         "CREATE RULE r AS\n    ON DELETE TO s.t\n   WHERE ((old.a > 0) AND (old.b < 5)) DO INSTEAD NOTHING;", true,
         false, "(old.a > 0) AND (old.b < 5)", "NOTHING"},
        {"words and parentheses inside literals and quoted names",
         "CREATE RULE \"DO WHERE\" AS\n    ON INSERT TO s.\" DO \"\n   WHERE (new.b = ' DO ) WHERE (') DO  "
         "UPDATE s.\" DO \" SET b = 'x;';",
         false, false, "new.b = ' DO ) WHERE ('", "UPDATE s.\" DO \" SET b = 'x;'"},
        {"several actions", "CREATE RULE r AS\n    ON INSERT TO s.t DO INSTEAD ( INSERT INTO s.a VALUES (1); "
                            "DELETE FROM s.b; );",
         true, false, "", "( INSERT INTO s.a VALUES (1); DELETE FROM s.b; )"},
        {"a view's query", " SELECT t.a,\n    t.b\n   FROM s.t;", true, true, "", "SELECT t.a,\n    t.b\n   FROM s.t"},
    };
    for (const auto &c : cases) {
        const TRuleParts parts = SplitRuleDefinition(QString::fromUtf8(c.definition), c.instead, c.select);
        EXPECT_EQ(parts.Where, QString::fromUtf8(c.where)) << c.what;
        EXPECT_EQ(parts.Action, QString::fromUtf8(c.action)) << c.what;
    }
}

TEST(RuleSql, CreateAndDropTexts)
{
    // Option is shared by the whole program, so the setting is fixed before names such as "Keep"
    // are compared with their quotes.
    Option.UseLowerName = false;
    TRuleForm f;
    f.Name = u"Keep"_s;
    f.Schema = u"s"_s;
    f.TablePrefix = u"s."_s;
    f.Table = u"t"_s;
    f.Event = u"INSERT"_s;
    // An empty Action is written as NOTHING. Without Instead the line is "DO " with its trailing
    // blank, which the exact comparison needs.
    EXPECT_EQ(RuleCreateLines(f), QStringList({u"CREATE OR REPLACE RULE \"Keep\" AS"_s, u"ON INSERT TO s.t"_s,
                                               u"DO "_s, u"NOTHING"_s, u";"_s}));
    f.Event = u"UPDATE"_s;
    f.Instead = true;
    f.Where = {u"new.a > 0"_s, u"AND new.b IS NULL"_s};
    f.Action = {u"UPDATE s.t SET b = 1"_s};
    EXPECT_EQ(RuleCreateLines(f),
              QStringList({u"CREATE OR REPLACE RULE \"Keep\" AS"_s, u"ON UPDATE TO s.t"_s, u"WHERE"_s,
                           u"new.a > 0"_s, u"AND new.b IS NULL"_s, u"DO INSTEAD"_s, u"UPDATE s.t SET b = 1"_s,
                           u";"_s}));
    // What the rule carries follows its CREATE; an empty comment is still a comment.
    f.Comment = u""_s;
    f.Enabled = u'R';
    // The CREATE takes the first eight entries, its closing semicolon included, so mid(8) starts
    // at the comment. The 'R' state becomes ENABLE REPLICA RULE and comes after it.
    EXPECT_EQ(RuleCreateLines(f).mid(8),
              QStringList({u"COMMENT ON RULE \"Keep\" ON s.t IS ''"_s, u";"_s,
                           u"ALTER TABLE s.t ENABLE REPLICA RULE \"Keep\""_s, u";"_s}));
    EXPECT_EQ(RuleDropStatement(u"s"_s, u"T"_s, u"r"_s, false), u"DROP RULE r ON s.\"T\""_s);
    EXPECT_EQ(RuleDropStatement(u"s"_s, u"t"_s, u"r"_s, true), u"DROP RULE r ON s.t CASCADE"_s);
    // The digits are those of PostgreSQL's pg_rewrite.ev_type, where 1 is SELECT and 4 is DELETE.
    EXPECT_EQ(RuleEventWord(u"1"_s), u"SELECT"_s);
    EXPECT_EQ(RuleEventWord(u"4"_s), u"DELETE"_s);
}

} // namespace
