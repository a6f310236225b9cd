// The trigger editor's text without a server: tgtype decoded, tgargs split and the
// argument box read and written, the WHEN condition found past names and literals that
// look like clauses, and the exact CREATE, DROP and state lines.
#include "core/ktoptions.h"
#include "relations/triggersql.h"
#include "support/scopedvalue.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// The expected values follow the bits of PostgreSQL's pg_trigger.tgtype: 1 row, 2 BEFORE, 4
// INSERT, 8 DELETE, 16 UPDATE, 32 TRUNCATE, 64 INSTEAD OF. AFTER has no bit of its own and is what
// remains when neither 2 nor 64 is set, so 16 alone reads as AFTER UPDATE for each statement.
TEST(TriggerSql, TypeBitsDecoded)
{
    const struct {
        int type;
        TTriggerTiming timing;
        // The rows below fill these flags by position. As they are all bool, a changed order would
        // still compile and test the wrong bits.
        bool row, ins, del, upd, trunc;
    } cases[] = {
        {7, ttBefore, true, true, false, false, false},    // BEFORE INSERT FOR EACH ROW
        {16, ttAfter, false, false, false, true, false},   // AFTER UPDATE statement
        {32, ttAfter, false, false, false, false, true},   // AFTER TRUNCATE
        {2 | 4 | 8 | 16 | 32, ttBefore, false, true, true, true, true},
        {64 | 1 | 4 | 8, ttInstead, true, true, true, false, false},
        {1 | 8, ttAfter, true, false, true, false, false},
    };
    for (const auto &c : cases) {
        const TTriggerType t = DecodeTriggerType(c.type);
        EXPECT_EQ(t.Timing, c.timing) << c.type;
        EXPECT_EQ(t.Row, c.row) << c.type;
        EXPECT_EQ(t.Insert, c.ins) << c.type;
        EXPECT_EQ(t.Delete, c.del) << c.type;
        EXPECT_EQ(t.Update, c.upd) << c.type;
        EXPECT_EQ(t.Truncate, c.trunc) << c.type;
    }
}

TEST(TriggerSql, ArgumentsSplitShownAndReadBack)
{
    // The length must be given, since the text holds NUL bytes and would otherwise end after "a".
    // The parts take 2 + 5 + 1 + 4 + 11 + 4 = 27 bytes. A NUL ends each argument rather than
    // separating two, so the last one opens no seventh argument, while the two in a row after
    // "it's" yield an empty third.
    const QByteArray raw("a\0it's\0\0x,y\0back\\slash\0\xe6\x97\xa5\0", 27);
    const QStringList args = SplitTriggerArgs(raw, u"UTF8"_s);
    EXPECT_EQ(args, QStringList({u"a"_s, u"it's"_s, QString(), u"x,y"_s, u"back\\slash"_s, u"日"_s}));
    const QString shown = FormatTriggerArgs(args);
    // Only the argument with a backslash gets the E prefix and has the backslash doubled; a quote
    // is doubled without it.
    EXPECT_EQ(shown, u"'a', 'it''s', '', 'x,y', E'back\\\\slash', '日'"_s);
    EXPECT_EQ(ParseTriggerArgs(shown), args);
    // Another server encoding is decoded as such.
    EXPECT_EQ(SplitTriggerArgs(QByteArray("\xe9\0", 2), u"LATIN1"_s), QStringList({u"é"_s}));
    // No bytes means no arguments, not one empty argument.
    EXPECT_TRUE(SplitTriggerArgs(QByteArray(), u"UTF8"_s).isEmpty());

    // Typed text counts as a list only if the whole of it reads as quoted literals with commas
    // between. Otherwise it is one argument, kept as typed: 'a', b stays a single string with its
    // quotes, and so does an unclosed literal. Blank text gives no argument.
    const struct {
        const char *text;
        QStringList args;
    } typed[] = {
        {"", {}},
        {"   ", {}},
        {"plain text", {u"plain text"_s}},
        {"it's", {u"it's"_s}},
        {"'); DROP TABLE t; --", {u"'); DROP TABLE t; --"_s}},
        {"'a','b'", {u"a"_s, u"b"_s}},
        {" 'a' ,  e'x\\ny' ", {u"a"_s, u"x\ny"_s}},
        {"'a', b", {u"'a', b"_s}},
        {"'unclosed", {u"'unclosed"_s}},
    };
    for (const auto &c : typed)
        EXPECT_EQ(ParseTriggerArgs(QString::fromUtf8(c.text)), c.args) << c.text;
}

TEST(TriggerSql, WhenConditionFoundPastNamesAndLiterals)
{
    // The expected condition keeps its outer parentheses as they stand in the definition, and is
    // empty when there is no WHEN clause. The closing parenthesis has to be matched by depth, as
    // in pg_trigger_depth(), and one inside a literal such as ')' must not count.
    const struct {
        const char *definition;
        const char *when;
    } cases[] = {
        {"CREATE TRIGGER t BEFORE UPDATE ON s.x FOR EACH ROW WHEN ((new.a > 0)) EXECUTE FUNCTION s.f()",
         "((new.a > 0))"},
        {"CREATE TRIGGER \"when\" BEFORE UPDATE ON s.execute FOR EACH ROW EXECUTE FUNCTION s.f('WHEN (x)')", ""},
        {"CREATE TRIGGER \"for each row when\" AFTER UPDATE OF \"when\" ON s.\"FOR EACH ROW\" FOR EACH STATEMENT "
         "WHEN (pg_trigger_depth() < 1) EXECUTE FUNCTION s.f()",
         "(pg_trigger_depth() < 1)"},
        {"CREATE TRIGGER t AFTER INSERT ON s.x FOR EACH ROW WHEN ((new.b <> ')'::text)) EXECUTE FUNCTION s.f()",
         "((new.b <> ')'::text))"},
        {"CREATE TRIGGER t AFTER INSERT ON s.x FOR EACH ROW EXECUTE FUNCTION s.f()", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TriggerWhenCondition(QString::fromUtf8(c.definition)).toStdString(), c.when) << c.definition;
}

TEST(TriggerSql, CreateDropAndStateLines)
{
    // The lines expected below are those for this option switched off: Tr keeps its capital and is
    // therefore quoted.
    const ScopedValue lower(Option.UseLowerName, false);
    TTriggerCreate c;
    c.Name = u"Tr"_s;
    c.Timing = ttBefore;
    c.Insert = c.Delete = c.Update = true;
    // The prefix carries its own dot, so the table name follows it directly.
    c.TablePrefix = u"s."_s;
    c.Table = u"t"_s;
    c.FunctionSchema = u"s"_s;
    c.Function = u"f"_s;
    // Row is left unset here, so no FOR EACH line appears. The space ending the event line and the
    // semicolon on a line of its own are part of the expected result.
    EXPECT_EQ(TriggerCreateLines(c), QStringList({u"CREATE TRIGGER \"Tr\""_s, u"BEFORE INSERT OR DELETE OR UPDATE "_s,
                                                  u"ON s.t"_s, u"EXECUTE PROCEDURE s.f()"_s, u";"_s}));

    // Update stays true from above, which is what lets the column list show up as UPDATE OF.
    c.Insert = c.Delete = false;
    c.Truncate = true;
    // The list goes into the statement as given, so its names must already be quoted where they
    // need it.
    c.UpdateColumns = u"a, \"B\""_s;
    EXPECT_EQ(TriggerCreateLines(c)[1], u"BEFORE UPDATE OF a, \"B\" OR TRUNCATE "_s);

    TTriggerCreate k;
    k.Name = u"k"_s;
    k.Constraint = true;
    k.Timing = ttAfter;
    k.Insert = true;
    k.TablePrefix = u"s."_s;
    k.Table = u"t"_s;
    k.RefSchema = u"s"_s;
    k.RefTable = u"r"_s;
    k.Deferrable = k.InitDeferred = true;
    k.Row = true;
    // A condition without parentheses gets them in the output; the one of r below already has them
    // and is not wrapped twice.
    k.When = u"new.a > 0"_s;
    k.FunctionSchema = u"s"_s;
    k.Function = u"f"_s;
    k.Args = {u"x"_s, u"it's"_s};
    EXPECT_EQ(TriggerCreateLines(k),
              QStringList({u"CREATE CONSTRAINT TRIGGER k"_s, u"AFTER INSERT "_s, u"ON s.t"_s, u"FROM s.r"_s,
                           u"DEFERRABLE "_s, u"INITIALLY DEFERRED"_s, u"FOR EACH ROW"_s, u"WHEN (new.a > 0)"_s,
                           u"EXECUTE PROCEDURE s.f('x', 'it''s')"_s, u";"_s}));

    TTriggerCreate r;
    r.Name = u"r"_s;
    r.Timing = ttAfter;
    r.Update = true;
    r.TablePrefix = u"s."_s;
    r.Table = u"t"_s;
    // Only the name with a space and capitals is quoted. The clause takes its place between the ON
    // line and the WHEN line.
    r.Referencing = TriggerReferencing(u"Old Rows"_s, u"n"_s);
    r.When = u"(true)"_s;
    r.FunctionSchema = u"s"_s;
    r.Function = u"f"_s;
    EXPECT_EQ(TriggerCreateLines(r),
              QStringList({u"CREATE TRIGGER r"_s, u"AFTER UPDATE "_s, u"ON s.t"_s,
                           u"REFERENCING OLD TABLE AS \"Old Rows\" NEW TABLE AS n"_s, u"WHEN (true)"_s,
                           u"EXECUTE PROCEDURE s.f()"_s, u";"_s}));
    EXPECT_TRUE(TriggerReferencing(QString(), QString()).isEmpty());
    EXPECT_EQ(TriggerReferencing(QString(), u"n"_s), u"REFERENCING NEW TABLE AS n"_s);

    // A double quote within a name is doubled inside the quoted identifier.
    EXPECT_EQ(TriggerDropStatement(u"S"_s, u"t"_s, u"x\"y"_s), u"DROP TRIGGER \"x\"\"y\" ON \"S\".t"_s);

    // O is the state a trigger has right after CREATE, so it needs no ALTER TABLE line, while D, R
    // and A each do. The comment line comes ahead of the state and extension lines, each statement
    // followed by its own semicolon, and prefixed decides whether the table is written as s.t or
    // t.
    const struct {
        const char *enabled;
        bool comment;
        QStringList extensions;
        bool prefixed;
        QStringList lines;
    } states[] = {
        {"O", false, {}, true, {}},
        {"D", false, {}, true, {u"ALTER TABLE s.t DISABLE TRIGGER k"_s, u";"_s}},
        {"R", false, {}, false, {u"ALTER TABLE t ENABLE REPLICA TRIGGER k"_s, u";"_s}},
        {"A", true, {}, true,
         {u"COMMENT ON TRIGGER k ON s.t IS 'it''s'"_s, u";"_s, u"ALTER TABLE s.t ENABLE ALWAYS TRIGGER k"_s, u";"_s}},
        {"O", true, {u"ltree"_s}, true,
         {u"COMMENT ON TRIGGER k ON s.t IS 'it''s'"_s, u";"_s, u"ALTER TRIGGER k ON s.t DEPENDS ON EXTENSION ltree"_s,
          u";"_s}},
    };
    for (const auto &s : states) {
        TTriggerRow row;
        row.Schema = u"s"_s;
        row.Table = u"t"_s;
        row.Name = u"k"_s;
        row.Enabled = QString::fromLatin1(s.enabled);
        row.HasComment = s.comment;
        // The text is set in each round, so the rows without a comment show that HasComment alone
        // decides whether the line is written.
        row.Comment = u"it's"_s;
        row.ExtensionDependences = s.extensions;
        EXPECT_EQ(TriggerStateLines(row, s.prefixed), s.lines) << s.enabled;
    }
}

} // namespace
