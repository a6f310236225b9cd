// The statement splitter, its text preparation and its name/alias list, as tables of
// cases: what each statement kind leaves in the lists, where the strict parse fails, and
// literals, quoted names, dollar bodies and comments that must not cut a statement.
#include "core/ktparse.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Entries as "name/alias".
QStringList entries(const TktParseList &list)
{
    // The slash is there even without an alias, so "a/" in the tables below means the name a with
    // an empty alias, and "/1" an alias without a name.
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list.ObjectName(i) + u'/' + list.Alias(i);
    return out;
}

// Everything one parse leaves behind, with the three name and alias lists flattened to strings for
// comparison. After a failure kind keeps its starting value, as the exception prevents the
// assignment.
struct ParseResult {
    TktSQLType kind = sqltNone;
    bool failed = false;
    QString failure;
    QStringList selectItems, tables, orderBy, where, groupBy, having;
    QString viewName;
};

// Runs the full parse on empty lists and turns the exception into a flag and its text. The message
// also picks the mode: a filled one asks for the strict parse, an empty one for the lenient.
ParseResult parse(const QString &text, const QString &message)
{
    TktParseList selectItems, tables, orderBy;
    ParseResult r;
    // A marker the parser has to clear: statements that create no view are expected to leave an
    // empty name, and this text would show up if nothing were written.
    r.viewName = QStringLiteral("left over");
    try {
        r.kind = ParseSQL(text, selectItems, tables, orderBy, r.where, r.groupBy, r.having,
                          message, r.viewName);
    } catch (const ESQLParseError &e) {
        r.failed = true;
        r.failure = e.message();
    }
    // Converted after the try block, so the entries gathered before an error are reported as well.
    r.selectItems = entries(selectItems);
    r.tables = entries(tables);
    r.orderBy = entries(orderBy);
    return r;
}

const QString kStrict = QStringLiteral("この SQL を解析することは出来ません。");

// One statement with its mode and the expected contents of the lists. For failing rows the lists
// hold what had been read up to the error, while kind and viewName are not compared.
struct ParseCase {
    const char *name;
    QString text;
    bool strict;
    TktSQLType kind; // when the parse succeeds
    bool fails;
    QStringList selectItems, tables, where, orderBy;
    QString viewName;
};

// The lists are used differently by statement kind. INSERT and UPDATE put the column in the name
// and its value in the alias, so "(a, b) VALUES (1, 2)" gives "a/1" and "b/2"; a second row of
// values overwrites the first, leaving "a/2". Sorting directions also land in the alias.
// Conditions of ON and WHERE run into one list of words. A nested SELECT starts new select items
// in the lenient mode, whereas in the strict mode the words "SELECT" and "b" just join the
// condition.
TEST(ParseSQL, SplitsStatementsIntoTheirParts)
{
    const ParseCase cases[] = {
        {"plain select", "SELECT a, b FROM t", true, sqltSelect, false,
         {"a/", "b/"}, {"t/"}, {}, {}, {}},
        {"aliases, outer join mark and order",
         "SELECT a.id, b.name nm FROM t1 a, t2 b WHERE a.id = b.id(+) AND b.kind > 1 ORDER BY b.name DESC",
         true, sqltSelect, false, {"a.id/", "b.name/nm"}, {"t1/a", "t2/b"},
         {"a.id", "=", "b.id", "(+)", "AND", "b.kind", ">", "1"}, {"b.name/DESC"}, {}},
        {"having after order by", "SELECT a FROM t ORDER BY a HAVING x", true, sqltSelect, true,
         {"a/"}, {"t/"}, {}, {"a/"}, {}},
        {"insert with columns", "INSERT INTO t (a, b) VALUES (1, 2)", true, sqltInsert, false,
         {"a/1", "b/2"}, {"t/"}, {}, {}, {}},
        {"insert without columns", "INSERT INTO t VALUES (1, 2)", true, sqltInsert, false,
         {"/1", "/2"}, {"t/"}, {}, {}, {}},
        {"insert with fewer values", "INSERT INTO t (a, b, c) VALUES (1, 2)", true, sqltInsert,
         true, {"a/", "b/", "c/"}, {"t/"}, {}, {}, {}},
        {"insert without blanks", "INSERT INTO t(a,b) VALUES(1,'x, y')", true, sqltInsert,
         false, {"a/1", "b/'x, y'"}, {"t/"}, {}, {}, {}},
        {"insert keeps the last row", "INSERT INTO t (a) VALUES (1), (2)", true, sqltInsert,
         false, {"a/2"}, {"t/"}, {}, {}, {}},
        {"update", "UPDATE t x SET a = 1, b = 'y' WHERE c = 2", true, sqltUpdate, false,
         {"a/1", "b/'y'"}, {"t/x"}, {"c", "=", "2"}, {}, {}},
        {"update with an expression", "UPDATE t SET a = a + 1", true, sqltUpdate, false,
         {"a/a + 1"}, {"t/"}, {}, {}, {}},
        {"delete", "DELETE FROM t WHERE a = 1", true, sqltDelete, false,
         {}, {"t/"}, {"a", "=", "1"}, {}, {}},
        {"create view", "CREATE VIEW v AS SELECT a FROM t", true, sqltCreateView, false,
         {"a/"}, {"t/"}, {}, {}, "v"},
        {"create view: a later AS is no view name", "CREATE VIEW v AS SELECT a FROM t AS x",
         true, sqltCreateView, false, {"a/"}, {"t AS/x"}, {}, {}, "v"},
        {"create view with a quoted name", "create view \"my v\" as select a from t", true,
         sqltCreateView, false, {"a/"}, {"t/"}, {}, {}, "\"my v\""},
        {"left join", "SELECT * FROM a LEFT JOIN b ON a.k = b.k", true, sqltSelect, false,
         {"*/"}, {"a/", "b/"}, {"a.k", "=", "b.k"}, {}, {}},
        {"left outer join with aliases", "SELECT * FROM a x LEFT OUTER JOIN b y ON x.k = y.k",
         true, sqltSelect, false, {"*/"}, {"a/x", "b/y"}, {"x.k", "=", "y.k"}, {}, {}},
        {"inner join", "SELECT * FROM a INNER JOIN b ON a.k = b.k", true, sqltSelect, false,
         {"*/"}, {"a/", "b/"}, {"a.k", "=", "b.k"}, {}, {}},
        {"on and where run together", "SELECT * FROM a JOIN b ON a.k = b.k WHERE b.x = 1", true,
         sqltSelect, false, {"*/"}, {"a/", "b/"}, {"a.k", "=", "b.k", "b.x", "=", "1"}, {}, {}},
        {"subquery, strict", "SELECT x FROM t WHERE y IN (SELECT z FROM u)", true, sqltSelect,
         false, {"x/"}, {"t/"}, {"y", "IN", "(SELECT z FROM u)"}, {}, {}},
        {"nested statement, lenient", "SELECT a FROM t1 WHERE x = 1 SELECT b FROM t2", false,
         sqltSelect, false, {"a/", "b/"}, {"t1/", "t2/"}, {"x", "=", "1"}, {}, {}},
        {"nested statement, strict", "SELECT a FROM t1 WHERE x = 1 SELECT b FROM t2", true,
         sqltSelect, false, {"a/"}, {"t1/", "t2/"}, {"x", "=", "1", "SELECT", "b"}, {}, {}},
        {"table cut at its first blank", "SELECT a FROM t\n 'x'", true, sqltSelect, false,
         {"a/"}, {"t/'x'"}, {}, {}, {}},
        {"no statement word", "VACUUM t", true, sqltNone, false, {}, {}, {}, {}, {}},
        {"empty text", "", false, sqltNone, false, {}, {}, {}, {}, {}},
        {"lower case", "select a x from t where b <> 1", true, sqltSelect, false,
         {"a/x"}, {"t/"}, {"b", "<>", "1"}, {}, {}},
        {"function item with alias", "SELECT count(*) n, left(a, 2) FROM t", true, sqltSelect,
         false, {"count(*)/n", "left(a, 2)/"}, {"t/"}, {}, {}, {}},
        {"AS stays with the name", "SELECT a AS x FROM t", true, sqltSelect, false,
         {"a AS/x"}, {"t/"}, {}, {}, {}},
        {"Japanese names", "SELECT 名前 氏名 FROM 社員 s WHERE s.年齢 >= 20", true, sqltSelect,
         false, {"名前/氏名"}, {"社員/s"}, {"s.年齢", ">=", "20"}, {}, {}},
        {"quoted names with blanks", "SELECT \"a b\" c FROM \"my t\" x", true, sqltSelect, false,
         {"\"a b\"/c"}, {"\"my t\"/x"}, {}, {}, {}},
        {"qualified names with quoted parts and dots inside quotes",
         "SELECT \"s.x\".a FROM \"a.b\".\"t.x\" t, \"a.b\".u WHERE \"t.x\".c = 1 AND x.\"y z\" = 2", true, sqltSelect,
         false, {"\"s.x\".a/"}, {"\"a.b\".\"t.x\"/t", "\"a.b\".u/"},
         {"\"t.x\".c", "=", "1", "AND", "x.\"y z\"", "=", "2"}, {}, {}},
        {"doubled quote stays in one literal", "SELECT a FROM t WHERE b = 'it''s, ok'", true,
         sqltSelect, false, {"a/"}, {"t/"}, {"b", "=", "'it''s, ok'"}, {}, {}},
        {"escape string with its prefix", "SELECT a FROM t WHERE b = E'x\\'y' AND c = 1", true,
         sqltSelect, false, {"a/"}, {"t/"}, {"b", "=", "E'x\\'y'", "AND", "c", "=", "1"}, {}, {}},
        {"dollar body with commas", "SELECT $$a, b$$ x, 1 FROM t", true, sqltSelect, false,
         {"$$a, b$$/x", "1/"}, {"t/"}, {}, {}, {}},
        {"tagged dollar body in where", "SELECT a FROM t WHERE b = $q$x, y$q$", true, sqltSelect,
         false, {"a/"}, {"t/"}, {"b", "=", "$q$x, y$q$"}, {}, {}},
        {"a parameter opens no body", "SELECT $1$$ FROM t WHERE a = $1", true, sqltSelect, false,
         {"$1$$/"}, {"t/"}, {"a", "=", "$1"}, {}, {}},
        {"terminator between blanks, strict", "SELECT a FROM t ; DELETE FROM u", true, sqltSelect,
         false, {"a/"}, {"t/"}, {}, {}, {}},
        {"union", "SELECT a FROM t UNION SELECT b FROM u", true, sqltSelect, true,
         {"a/"}, {}, {}, {}, {}},
        {"for update", "SELECT a FROM t FOR UPDATE", true, sqltSelect, true, {"a/"}, {}, {}, {}, {}},
        {"where right after the select list", "SELECT 1 WHERE true", true, sqltSelect, true,
         {"1/"}, {}, {}, {}, {}},
        {"closing parenthesis without an opening one", "SELECT a) FROM t", false, sqltSelect,
         true, {}, {}, {}, {}, {}},
        {"comma of an IN list, lenient", "SELECT a FROM t WHERE b IN (1, 2)", false, sqltSelect,
         true, {"a/"}, {"t/"}, {"b", "IN"}, {}, {}},
        {"open parenthesis at the end, strict", "SELECT count(a FROM t", true, sqltSelect, true,
         {"count/(a FROM t"}, {}, {}, {}, {}},
        {"open parenthesis at the end, lenient", "SELECT count(a FROM t", false, sqltSelect,
         false, {"count/(a"}, {"t/"}, {}, {}, {}},
        {"open literal at the end", "SELECT a FROM t WHERE b = 'x", false, sqltSelect, true,
         {"a/"}, {"t/"}, {"b", "=", "'x"}, {}, {}},
        {"open dollar body at the end", "SELECT $$a FROM t", true, sqltSelect, true,
         {"$$a FROM t/"}, {}, {}, {}, {}},
        {"open quoted name at the end", "SELECT \"a FROM t", true, sqltSelect, true,
         {"\"a FROM t/"}, {}, {}, {}, {}},
    };
    for (const ParseCase &c : cases) {
        // Adds the row's name to each failure reported in this pass of the loop.
        SCOPED_TRACE(c.name);
        const ParseResult r = parse(c.text, c.strict ? kStrict : QString());
        EXPECT_EQ(r.failed, c.fails);
        if (c.fails) {
            // The error carries the caller's message unchanged, so a lenient failure has an empty
            // text.
            EXPECT_EQ(r.failure, c.strict ? kStrict : QString());
        } else {
            EXPECT_EQ(r.kind, c.kind);
        }
        // The lists are compared for failing rows too: what was stored before the error stays
        // there. "SELECT a FROM t UNION ..." for example has its item "a/" but no table yet.
        EXPECT_EQ(r.selectItems, c.selectItems);
        EXPECT_EQ(r.tables, c.tables);
        EXPECT_EQ(r.where, c.where);
        EXPECT_EQ(r.orderBy, c.orderBy);
        if (!c.fails) {
            EXPECT_EQ(r.viewName, c.viewName);
        }
        // The table list alone: the same entries, kind and error.
        TktParseList tables;
        bool failed = false;
        TktSQLType kind = sqltNone;
        try {
            kind = ParseSQLTables(c.text, tables, c.strict ? kStrict : QString());
        } catch (const ESQLParseError &e) {
            failed = true;
            EXPECT_EQ(e.message(), c.strict ? kStrict : QString());
        }
        EXPECT_EQ(failed, c.fails);
        // Checked outside the try block, so that the tables collected before an error are compared
        // as well.
        EXPECT_EQ(entries(tables), c.tables);
        if (!c.fails) {
            EXPECT_EQ(kind, c.kind);
        }
    }
}

// HAVING is split into words, so count(*) becomes "count" and "(*)", while the same call in the
// select list would stay one item. GROUP BY keeps whole items, and ORDER BY stores DESC as the
// alias of its item.
TEST(ParseSQL, GroupByAndHavingItems)
{
    const ParseResult r = parse(
        "SELECT a, count(*) n FROM t GROUP BY a, b HAVING count(*) > 1 ORDER BY a, 2 DESC",
        kStrict);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(r.groupBy, QStringList({"a", "b"}));
    EXPECT_EQ(r.having, QStringList({"count", "(*)", ">", "1"}));
    EXPECT_EQ(r.orderBy, QStringList({"a/", "2/DESC"}));
}

// The parser adds to the lists it is given and does not empty them, so a caller who reuses lists
// must clear them himself. The view name is the exception: it is reset even for a plain SELECT.
TEST(ParseSQL, AppendsToTheCallersListsAndClearsTheViewName)
{
    TktParseList selectItems, tables, orderBy;
    // One list of each type starts with an entry, to show that old entries stay in front of the
    // new ones.
    QStringList where{"w"}, groupBy, having;
    selectItems.Add("kept", "k");
    QString viewName = "old";
    EXPECT_EQ(ParseSQL("SELECT a FROM t WHERE b = 1", selectItems, tables, orderBy, where,
                       groupBy, having, kStrict, viewName),
              sqltSelect);
    EXPECT_EQ(entries(selectItems), QStringList({"kept/k", "a/"}));
    EXPECT_EQ(where, QStringList({"w", "b", "=", "1"}));
    EXPECT_TRUE(viewName.isEmpty());
}

// The lenient parse reads every nested statement word again; many of them must neither
// recurse deeply nor take quadratic time.
TEST(ParseSQL, ManyNestedStatementWords)
{
    // Builds 20000 statements in one text, each with its own column name and a blank at the end
    // that separates it from the next.
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("SELECT a%1 FROM t ").arg(i);
    // The empty message matters: only the lenient parse starts afresh at a nested SELECT. The
    // strict one would not give one select item per statement.
    const ParseResult r = parse(text, QString());
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.selectItems.size(), 20000);
    EXPECT_EQ(r.tables.size(), 20000);
}

// lines go in and expected must come out; cut says whether the text ends at the first terminator
// outside literals, quoted names, dollar bodies and comments.
struct TrimCase {
    const char *name;
    QStringList lines;
    bool cut;
    QStringList expected;
};

TEST(TrimStatementText, DropsRemarksAndCommentsAndCutsAtTheTerminator)
{
    const TrimCase cases[] = {
        {"semicolon in a literal", {"SELECT 'a;b' FROM t"}, true, {"SELECT 'a;b' FROM t"}},
        {"first statement only", {"SELECT 1; SELECT 2"}, true, {"SELECT 1"}},
        {"later lines go too", {"SELECT 1", "FROM t;", "SELECT 2"}, true, {"SELECT 1", "FROM t"}},
        {"no cut without the flag", {"SELECT 1; SELECT 2"}, false, {"SELECT 1; SELECT 2"}},
        {"remarks and blanks at both ends only",
         {"REM x", "remark", "  ", "SELECT 1", "-- c", "REM middle", "SELECT 2", "REM\tend", ""},
         false, {"SELECT 1", "", "REM middle", "SELECT 2"}},
        {"REM only as a whole word", {"REMX", "REMARKS", "SELECT 1"}, false,
         {"REMX", "REMARKS", "SELECT 1"}},
        {"lines trimmed", {"  SELECT 1 \t\r"}, false, {"SELECT 1"}},
        {"line comment", {"SELECT a -- note; more", "FROM t"}, true, {"SELECT a ", "FROM t"}},
        {"block comment over lines", {"SELECT a /* x", "y; z", "z */ , b", "FROM t"}, true,
         {"SELECT a ", "", " , b", "FROM t"}},
        {"nested block comment", {"SELECT /* a /* b */ c; */ 1; x"}, true, {"SELECT  1"}},
        {"open block comment", {"SELECT 1 /* x", "y"}, false, {"SELECT 1 ", ""}},
        {"literal over lines", {"SELECT 'a", "-- b;'", "FROM t"}, true,
         {"SELECT 'a", "-- b;'", "FROM t"}},
        {"quoted name", {"SELECT \"a--b;\" FROM t"}, true, {"SELECT \"a--b;\" FROM t"}},
        {"dollar body", {"SELECT $$a;b -- c$$, 1;", "x"}, true, {"SELECT $$a;b -- c$$, 1"}},
        {"tagged dollar body over lines", {"DO $f$ BEGIN", "NULL; -- x", "END $f$;", "y"}, true,
         {"DO $f$ BEGIN", "NULL; -- x", "END $f$"}},
        {"a parameter opens no body", {"SELECT $1$$;", "x"}, true, {"SELECT $1$$"}},
        {"escape string", {"SELECT E'\\';' FROM t; x"}, true, {"SELECT E'\\';' FROM t"}},
        {"Japanese text", {"SELECT '日本;語' -- コメント", "FROM 表"}, true,
         {"SELECT '日本;語' ", "FROM 表"}},
        {"comment only", {"-- a", "/* b */"}, true, {"", ""}},
        {"nothing", {}, true, {}},
    };
    for (const TrimCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The function edits the list in place, so it works on a copy and the table row stays
        // constant.
        QStringList lines = c.lines;
        TrimStatementText(lines, c.cut);
        EXPECT_EQ(lines, c.expected);
    }
}

// Shows the two steps in the order they are meant for: trim first, then parse. The strict parse
// gets no comments and only the first statement, so the DELETE adds no table.
TEST(TrimStatementText, PreparesTextForTheStrictParse)
{
    // After trimming the lines read "SELECT a, ", "b  nm" and "FROM t": the remark is gone, both
    // comments are cut out and the text stops before the semicolon.
    QStringList lines{"REM query", "SELECT a, -- the key", "  b /* name */ nm",
                      "FROM t; DELETE FROM t"};
    TrimStatementText(lines, true);
    // The line break used for joining also separates words, so the last word of one line does not
    // merge with the first of the next.
    const ParseResult r = parse(lines.join(u'\n'), kStrict);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(r.selectItems, QStringList({"a/", "b/nm"}));
    EXPECT_EQ(r.tables, QStringList({"t/"}));
}

// Add returns the index of the new entry. Insert moves later entries up and also accepts an index
// equal to the count, which appends: "t4" goes to 3 when there are three entries.
TEST(TktParseList, AddInsertDeleteAndFind)
{
    TktParseList list;
    EXPECT_EQ(list.Add("t1", "a"), 0);
    EXPECT_EQ(list.Add("t2", "b"), 1);
    list.Insert(1, "t3", "");
    list.Insert(3, "t4", "d");
    EXPECT_EQ(entries(list), QStringList({"t1/a", "t3/", "t2/b", "t4/d"}));
    // A match needs both the name and the alias, and letter case counts, so "T2" is not found and
    // neither is "t2" with an empty alias.
    EXPECT_EQ(list.IndexOf("t2", "b"), 2);
    EXPECT_EQ(list.IndexOf("T2", "b"), -1);
    EXPECT_EQ(list.IndexOf("t2", ""), -1);
    list.SetObjectName(0, "x");
    list.SetAlias(0, "y");
    list.Delete(1);
    EXPECT_EQ(entries(list), QStringList({"x/y", "t2/b", "t4/d"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clear gives the storage back too, so the next entry makes the list grow from zero again.
    EXPECT_EQ(list.Capacity(), 0);
}

// With one entry, 0 is the only index that can be read, written or deleted. Insert allows one
// more, the end position 1, so its first bad index is 2.
TEST(TktParseList, IndexOutOfRangeRaisesTheListError)
{
    TktParseList list;
    list.Add("a", "b");
    // Wrapped in functions so that each call runs inside the check and not while the table is
    // being built. They share the one list, which the last comparison relies on.
    const std::pair<const char *, std::function<void()>> calls[] = {
        {"read name", [&] { list.ObjectName(1); }},
        {"read alias", [&] { list.Alias(-1); }},
        {"write name", [&] { list.SetObjectName(1, "x"); }},
        {"write alias", [&] { list.SetAlias(5, "x"); }},
        {"delete", [&] { list.Delete(1); }},
        {"insert beyond the end", [&] { list.Insert(2, "x", "y"); }},
    };
    for (const auto &[name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_THROW(call(), EListError);
    }
    // A second attempt by hand, because the message has to be read from the exception. It must
    // name the index that was asked for.
    try {
        list.ObjectName(7);
        FAIL();
    } catch (const EListError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("リストのインデックスが範囲を超えています (7)"));
    }
    // None of the refused calls may have changed the list before raising its error.
    EXPECT_EQ(entries(list), QStringList({"a/b"}));
}

// A full list grows by 4 up to a capacity of 8, by 16 up to 64, and beyond that by a quarter,
// rounded down. So 8 becomes 12, 9 becomes 25, 65 becomes 65 + 16 = 81 and 100 becomes 125. The
// pairs sit on both sides of each limit.
TEST(TktParseList, CapacityGrowsInSteps)
{
    const std::pair<int, int> steps[] = {{0, 4}, {4, 8}, {8, 12}, {9, 25}, {64, 80}, {65, 81},
                                         {100, 125}};
    for (const auto &[full, grown] : steps) {
        TktParseList list;
        // Sets the exact starting capacity, which adding alone could not reach for values such as
        // 9 or 65.
        list.SetCapacity(full);
        for (int i = 0; i < full; ++i)
            list.Add(QString::number(i), QString());
        // Filling to the limit must not grow the list; only the entry after that does.
        EXPECT_EQ(list.Capacity(), full);
        // Inserted at the front, so growth is tested while the existing entries have to move as
        // well. The count afterwards shows that one entry was added.
        list.Insert(0, "new", QString());
        EXPECT_EQ(list.Capacity(), grown) << full;
        EXPECT_EQ(list.Count(), full + 1);
    }
}

// Setting a capacity below the count truncates the list. Here "c" is lost, and its old index 2 is
// then out of range like any other.
TEST(TktParseList, LoweringTheCapacityDropsTheEntriesBeyondIt)
{
    TktParseList list;
    for (const char *name : {"a", "b", "c"})
        list.Add(name, QString());
    list.SetCapacity(2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(entries(list), QStringList({"a/", "b/"}));
    EXPECT_THROW(list.ObjectName(2), EListError);
}

} // namespace
