// The index editor's DDL text without a server: server definitions taken apart (quoted
// names and literals that look like clauses included), key options by column, key lists
// and the exact lines of CREATE, ALTER and DROP INDEX.
#include "relations/indexsql.h"

#include "core/ktoptions.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Names are quoted only where they must be, so the expected texts read plainly.
class IndexSql : public ::testing::Test {
protected:
    // Option is shared by the whole test program, so the flag is set before each test rather than
    // once. With it off, plain lower-case names such as t or public are expected bare, while "i x"
    // or "B" keep their quotes.
    void SetUp() override { Option.UseLowerName = false; }
    void TearDown() override { Option.UseLowerName = true; }
};

TEST_F(IndexSql, ServerDefinitionsTakenApart)
{
    // The texts must come back exactly as they stand in the definition. Keys loses only its outer
    // parentheses, as in "a DESC NULLS LAST, ..."; Tail holds whatever lies between the key list
    // and the condition; Where keeps its own keyword and parentheses.
    const struct {
        const char *what;
        const char *definition;
        bool only;
        const char *keys;
        const char *tail;
        const char *where;
    } cases[] = {
        {"plain", "CREATE INDEX i ON public.t USING btree (a)", false, "a", "", ""},
        {"options per key", "CREATE UNIQUE INDEX i ON s.t USING btree (a DESC NULLS LAST, b COLLATE \"C\" text_pattern_ops)",
         false, "a DESC NULLS LAST, b COLLATE \"C\" text_pattern_ops", "", ""},
        {"include, with and where",
         "CREATE INDEX i ON s.t USING btree (a) INCLUDE (b, c) WITH (fillfactor='70') WHERE (a > 0)", false, "a",
         "INCLUDE (b, c) WITH (fillfactor='70')", "WHERE (a > 0)"},
        {"nulls not distinct last", "CREATE UNIQUE INDEX i ON s.t USING btree (a) NULLS NOT DISTINCT", false, "a",
         "NULLS NOT DISTINCT", ""},
        {"expression with a literal holding ) and WHERE",
         "CREATE INDEX i ON s.t USING btree (lower(a), (a || ') WHERE x')) WHERE (b = 'USING (')", false,
         "lower(a), (a || ') WHERE x')", "", "WHERE (b = 'USING (')"},
        {"a table named like a clause",
         "CREATE INDEX \"x USING btree (y\" ON s.\"t USING btree (z\" USING gist (r)", false, "r", "", ""},
        {"on only", "CREATE INDEX pi ON ONLY s.p USING btree (a)", true, "a", "", ""},
        {"a table named only", "CREATE INDEX i ON s.\"only\" USING hash (a)", false, "a", "", ""},
    };
    // Every check carries the row's name and none of them is fatal, so one broken row neither
    // hides the rows after it nor leaves a failure without its case.
    for (const auto &c : cases) {
        const TIndexDefParts parts = SplitIndexDefinition(QString::fromUtf8(c.definition));
        EXPECT_TRUE(parts.Ok) << c.what;
        EXPECT_EQ(parts.Only, c.only) << c.what;
        EXPECT_EQ(parts.Keys, QString::fromUtf8(c.keys)) << c.what;
        EXPECT_EQ(parts.Tail, QString::fromUtf8(c.tail)) << c.what;
        EXPECT_EQ(parts.Where, QString::fromUtf8(c.where)) << c.what;
    }
    // Two texts that must be refused: one has no USING clause, the other a key list whose
    // parenthesis is never closed. Only Ok is checked here, so the other parts promise nothing
    // once it is false.
    EXPECT_FALSE(SplitIndexDefinition(u"CREATE INDEX i ON t"_s).Ok);
    EXPECT_FALSE(SplitIndexDefinition(u"CREATE INDEX i ON t USING btree (a"_s).Ok);
}

TEST_F(IndexSql, KeyOptionsFollowTheirColumnsByName)
{
    // Only commas outside quotes and parentheses split the list, which gives four items. The
    // doubled quote in "B""q" is one quote within the name and does not end it.
    const QStringList items = SplitTopLevel(u"a DESC, \"B\"\"q\" text_pattern_ops, c, d COLLATE \"C\""_s);
    ASSERT_EQ(items.size(), 4);
    // The column names go in quoted, as a definition writes them, but the result is keyed by the
    // bare name: "B""q" goes in and B"q is looked up. Each value keeps its leading space, so a
    // name and its options can be joined with nothing between them.
    const QHash<QString, QString> options =
        KeyColumnOptions(items, {u"a"_s, u"\"B\"\"q\""_s, u"c"_s, u"d"_s});
    EXPECT_EQ(options.value(u"a"_s), u" DESC"_s);
    EXPECT_EQ(options.value(u"B\"q"_s), u" text_pattern_ops"_s);
    // A column without options has no entry at all, and a lookup for it gives an empty text. That
    // is why c, and e which was never in the old list, come out below as bare names.
    EXPECT_FALSE(options.contains(u"c"_s));
    EXPECT_EQ(options.value(u"d"_s), u" COLLATE \"C\""_s);
    // Reordered, and a column without options added: each keeps its own.
    EXPECT_EQ(ColumnKeyList({u"c"_s, u"B\"q"_s, u"a"_s, u"e"_s}, options),
              u"c, \"B\"\"q\" text_pattern_ops, a DESC, e"_s);
}

TEST_F(IndexSql, ExpressionKeyLists)
{
    // Each line is trimmed and blank ones are dropped, so a lone tab adds no empty key. The
    // separator ", " is left out after a line that already ends with a comma: "lower(a)," and "b"
    // give "lower(a),b", not two commas in a row.
    const struct {
        const char *what;
        QStringList lines;
        const char *keys;
    } cases[] = {
        {"one line", {u"lower(a)"_s}, "lower(a)"},
        {"lines joined", {u"  lower(a)  "_s, u""_s, u"b"_s}, "lower(a), b"},
        {"a line ending with a comma", {u"lower(a),"_s, u"b"_s}, "lower(a),b"},
        {"blank", {u" "_s, u"\t"_s}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpressionKeyList(c.lines), QString::fromUtf8(c.keys)) << c.what;
}

TEST_F(IndexSql, ExactScriptLines)
{
    TIndexCreate plain;
    plain.Name = u"i x"_s;
    // The prefix is finished text with its dot and is written as given, and so is Keys, while Name
    // is a raw name quoted on the way out: i x becomes "i x".
    plain.TablePrefix = u"public."_s;
    plain.Table = u"t"_s;
    plain.Method = u"btree"_s;
    plain.Keys = u"a, \"B\""_s;
    EXPECT_EQ(IndexCreateLines(plain),
              QStringList({u"CREATE INDEX \"i x\""_s, u"ON public.t"_s, u"USING btree"_s, u"(a, \"B\")"_s, u";"_s}));

    // A copy of the plain index, so the lines that differ below come from the fields set here and
    // from nothing else.
    TIndexCreate full = plain;
    full.Unique = true;
    full.Only = true;
    full.Tail = u"INCLUDE (c)"_s;
    full.Storage = {u"TABLESPACE pg_default"_s};
    full.Where = u"WHERE (a > 0)"_s;
    // The tablespace goes before the WHERE, where the server takes it.
    EXPECT_EQ(IndexCreateLines(full),
              QStringList({u"CREATE UNIQUE INDEX \"i x\""_s, u"ON ONLY public.t"_s, u"USING btree"_s,
                           u"(a, \"B\")"_s, u"INCLUDE (c)"_s, u"TABLESPACE pg_default"_s, u"WHERE (a > 0)"_s,
                           u";"_s}));

    // This function takes a schema prefix with its dot, whereas the drop below takes the bare
    // schema name and quotes it itself. 日本 needs no quotes, but Fast has a capital that the server
    // would fold to lower case without them.
    EXPECT_EQ(IndexAlterTablespaceLines(u"s."_s, u"日本"_s, u"Fast"_s),
              QStringList({u"ALTER INDEX s.日本 SET TABLESPACE \"Fast\""_s, u";"_s}));
    // The quote in My"S is doubled, and the semicolon of a;b stays within the quoted name, so the
    // only terminator is the separate last line.
    EXPECT_EQ(IndexDropLines(u"My\"S"_s, u"a;b"_s),
              QStringList({u"DROP INDEX \"My\"\"S\".\"a;b\""_s, u";"_s}));
}

// A column's statistics target goes to the new column written the same, options aside, at
// its new place; a column written no more is lost and named.
TEST_F(IndexSql, StatisticsTargetsFollowTheirColumnsIntoTheNewKeyList)
{
    // Each entry is a column number counted from 1, the expression as the server writes it, and
    // its target. Only expression columns stand here; a plain column such as v in the first row
    // has no entry.
    const QList<TIndexColumnStatistics> old = {{1, u"((v + 1))"_s, 50}, {2, u"lower((v)::text)"_s, 70}};
    // Kept carries the new numbers in the order of the old list. In the swapped row ((v + 1))
    // moves from 1 to 2 and is still listed first. Lost keeps the old numbers, since those columns
    // have no new place.
    const struct {
        const char *what;
        const char *keys;
        QList<TIndexColumnStatistics> kept;
        QList<TIndexColumnStatistics> lost;
    } cases[] = {
        {"the same keys", "((v + 1)), lower((v)::text), v", old, {}},
        {"a key put before them", "w, ((v + 1)), lower((v)::text)",
         {{2, u"((v + 1))"_s, 50}, {3, u"lower((v)::text)"_s, 70}}, {}},
        {"options after a key, the keys swapped", "lower((v)::text) DESC NULLS LAST, ((v + 1)) text_pattern_ops",
         {{2, u"((v + 1))"_s, 50}, {1, u"lower((v)::text)"_s, 70}}, {}},
        {"one key gone", "lower((v)::text)", {{1, u"lower((v)::text)"_s, 70}}, {{1, u"((v + 1))"_s, 50}}},
        {"a key that only starts the same", "((v + 1)) + 2, lower((v)::text)x", {}, old},
        {"no keys read", "", {}, old},
    };
    for (const auto &c : cases) {
        const TIndexStatisticsMap map = MapIndexStatistics(old, SplitTopLevel(QString::fromUtf8(c.keys)));
        EXPECT_EQ(map.Kept, c.kept) << c.what;
        EXPECT_EQ(map.Lost, c.lost) << c.what;
    }
    // The same expression twice: each old column takes the next one written so.
    const TIndexStatisticsMap twice =
        MapIndexStatistics({{1, u"lower(a)"_s, 10}, {3, u"lower(a)"_s, 30}}, {u"b"_s, u"lower(a)"_s, u"lower(a)"_s});
    // Old column 1 takes position 2 and old column 3 takes position 3. If a position could be
    // taken twice, both targets would land on column 2.
    EXPECT_EQ(twice.Kept, (QList<TIndexColumnStatistics>{{2, u"lower(a)"_s, 10}, {3, u"lower(a)"_s, 30}}));
}

// What a re-made index is given back, after its CREATE: every name exact, the table's marks
// naming the index alone.
TEST_F(IndexSql, WhatTheIndexCarriedIsGivenBackByExactStatements)
{
    TIndexTies ties;
    ties.Comment = u"it's \\ 日本"_s;
    ties.Clustered = true;
    ties.ReplicaIdentity = true;
    // Schema, index and table are raw names. The index is called "x" with its quotes, so it is
    // written """x""". A backslash in the comment calls for the E'' form, where both the quote and
    // the backslash are doubled.
    EXPECT_EQ(IndexTiesLines(u"a;drop"_s, u"\"x\""_s, u"Mixed"_s, ties, {{2, u"lower(a)"_s, 70}}),
              QStringList({u"COMMENT ON INDEX \"a;drop\".\"\"\"x\"\"\" IS E'it''s \\\\ 日本'"_s, u";"_s,
                           u"ALTER INDEX \"a;drop\".\"\"\"x\"\"\" ALTER COLUMN 2 SET STATISTICS 70"_s, u";"_s,
                           u"ALTER TABLE \"a;drop\".\"Mixed\" CLUSTER ON \"\"\"x\"\"\""_s, u";"_s,
                           u"ALTER TABLE \"a;drop\".\"Mixed\" REPLICA IDENTITY USING INDEX \"\"\"x\"\"\""_s, u";"_s}));
    // Nothing carried, nothing written; an empty comment is a comment.
    EXPECT_EQ(IndexTiesLines(u"s"_s, u"i"_s, u"t"_s, {}, {}), QStringList());
    // A comment left unset is a null string and writes nothing, while this one is empty but not
    // null and must give IS ''. A test with isEmpty() would confuse the two. The null schema
    // leaves the index name without a prefix.
    TIndexTies empty;
    empty.Comment = u""_s;
    EXPECT_EQ(IndexTiesLines(QString(), u"i"_s, u"t"_s, empty, {}), QStringList({u"COMMENT ON INDEX i IS ''"_s, u";"_s}));
}

TEST_F(IndexSql, WhyAReMadeIndexCannotIdentifyTheRows)
{
    // Keys and this list hold raw names compared as they are; quoting happens only for the
    // message, where "w is shown as """w".
    const QStringList notNull = {u"id"_s, u"日本"_s};
    const struct {
        const char *what;
        bool moved, unique, expression;
        QStringList keys;
        const char *why;
    } cases[] = {
        {"fit", false, true, false, {u"id"_s, u"日本"_s}, ""},
        {"a column taking NULL", false, true, false, {u"id"_s, u"v"_s, u"\"w"_s}, "NULL を許す列 v, \"\"\"w\" を含む"},
        {"not unique", false, false, false, {u"id"_s}, "一意でない"},
        {"an expression", false, true, true, {}, "式を含む"},
        {"moved, not unique", true, false, false, {u"id"_s}, "別のテーブルの索引になる、一意でない"},
    };
    // An empty text means the index is fit. Several reasons are joined with 、 and the move to
    // another table is named first.
    for (const auto &c : cases)
        EXPECT_EQ(IndexReplicaIdentityUnfit(c.moved, c.unique, c.expression, c.keys, notNull), QString::fromUtf8(c.why))
            << c.what;
}

TEST_F(IndexSql, CatalogStatementsFollowTheServerVersion)
{
    EXPECT_TRUE(IndexDefinitionSQL().contains(u"C.relkind IN ('i', 'I')"_s));
    // The number is the server's version in its numeric form, 150000 for 15. Columns from INCLUDE
    // came with version 11, and indnkeyatts with them, so asking version 10 for that column would
    // make the whole statement fail.
    EXPECT_TRUE(IndexKeyColumnsSQL(150000).contains(u"A.attnum <= I.indnkeyatts"_s));
    EXPECT_FALSE(IndexKeyColumnsSQL(100000).contains(u"indnkeyatts"_s));
    // Materialized views exist from 9.3 and partitioned tables from 10. The closing parenthesis in
    // the two older texts shows that the list ends there and holds no later kind.
    EXPECT_TRUE(TableColumnsSQL(150000).contains(u"'r', 't', 'm', 'p'"_s));
    EXPECT_TRUE(TableColumnsSQL(90300).contains(u"'r', 't', 'm')"_s));
    EXPECT_TRUE(TableColumnsSQL(90200).contains(u"'r', 't')"_s));
}

} // namespace
