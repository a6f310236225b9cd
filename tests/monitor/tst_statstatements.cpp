// The access matrix: which statements name a table and their marks, the reset's tolerated
// errors and the statistics statement by server version.
#include "monitor/statstatements.h"
#include "support/bounded.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Tests the access matrix, which pairs tables with the statements that name them, and two helpers
// for the statement statistics. Each NameCase goes through TableNameInQuery and then through
// BuildAccessMatrix, so the single check and the bulk search must agree. Further tests fix the
// marks and row order, the cost with many tables, the reset errors that are tolerated and the time
// column by version. No server is needed, since statements and messages are plain text.
struct NameCase {
    const char *Table;
    const char *Statement;
    bool Found;
};

// The rows fix which characters may stand beside a name, not what SQL would mean by it. A blank, a
// dot before or double quotes around the name are accepted; a following comma, parenthesis,
// semicolon or lone line feed is not. CR LF is accepted on either side, but not on both at once.
// Case is ignored for ASCII letters and counts for full-width ones.
const NameCase kNameCases[] = {
    {"emp", "SELECT * FROM emp WHERE id = $1", true},
    {"emp", "SELECT * FROM employee", false},
    {"emp", "SELECT * FROM public.emp WHERE id = $1", true},
    {"emp", "DELETE FROM emp", true},
    {"emp", "SELECT * FROM emp2 JOIN emp", false},
    {"emp", "INSERT INTO emp(id) VALUES ($1)", false},
    {"emp", "SELECT * FROM emp, dept", false},
    {"emp", "emp ", false},
    {"EMP", "select * from Emp where id = $1", true},
    {"emp", "SELECT *\r\nFROM\r\nemp WHERE x", true},
    {"emp", "SELECT * FROM emp\r\nWHERE x", true},
    {"emp", "SELECT * FROM\r\nemp\r\nWHERE x", false},
    {"emp", "SELECT * FROM public.emp\r\n", true},
    {"emp", "SELECT * FROM \"emp\" e", true},
    {"emp", "SELECT * FROM x.emp;", false},
    {"emp", "UPDATE emp\nSET a = 1", false},
    {"my table", "SELECT * FROM \"my table\" t", true},
    {"my table", "SELECT * FROM \"other\" t", false},
    {"ｅｍｐ", "SELECT * FROM ＥＭＰ x", false},
};

TEST(AccessMatrix, FindsTableNamesOnlyInTheirAcceptedSurroundings)
{
    for (const NameCase &c : kNameCases) {
        const QString table = QString::fromUtf8(c.Table);
        const QString statement = QString::fromUtf8(c.Statement);
        EXPECT_EQ(TableNameInQuery(table, statement), c.Found) << c.Table << " in " << c.Statement;
        // The matrix, which reads each statement once for all tables, finds the same.
        const QString upper = statement.toUpper();
        const bool marked = upper.contains(u"SELECT"_s) || upper.contains(u"INSERT"_s) || upper.contains(u"UPDATE"_s)
                            || upper.contains(u"DELETE"_s);
        // The matrix lists a statement only if it holds one of the four words, so being found is
        // not enough for a row. The table zzz occurs in no statement and must add none.
        EXPECT_EQ(BuildAccessMatrix({u"zzz"_s, table}, {statement}).size(), marked && c.Found ? 1 : 0)
            << c.Table << " in " << c.Statement;
    }
}

TEST(AccessMatrix, MarksByTheWordsAnywhereAndKeepsTableThenStatementOrder)
{
    // The marks belong to the whole statement, not to the table's part in it: the first one only
    // reads dept, yet dept gets U and R. FOR UPDATE counts as U as well. VACUUM holds none of the
    // words, so it gives no row although it names emp.
    const QStringList statements = {
        u"UPDATE emp SET sal = (SELECT max(sal) FROM dept WHERE x = 1)"_s,
        u"SELECT * FROM dept FOR UPDATE"_s,
        u"INSERT INTO emp SELECT * FROM dept "_s,
        u"VACUUM emp "_s,
        u"delete from emp"_s,
        u"  select 1 from dept "_s,
    };
    const QList<TAccessRow> rows = BuildAccessMatrix({u"dept"_s, u"emp"_s, u"none"_s}, statements);
    struct Expected {
        const char *Table;
        const char *Marks;
        // Index into statements; 3 does not occur, being the VACUUM.
        int Statement;
    };
    const Expected expected[] = {
        {"dept", "UR", 0}, {"dept", "RU", 1}, {"dept", "CR", 2}, {"dept", "R", 5},
        {"emp", "UR", 0},  {"emp", "CR", 2},  {"emp", "D", 4},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the row number.
    ASSERT_EQ(rows.size(), qsizetype(std::size(expected)));
    for (int i = 0; i < int(rows.size()); ++i) {
        const TAccessRow &r = rows[i];
        const QString marks = QString::fromLatin1(expected[i].Marks);
        EXPECT_EQ(r.Table, QString::fromUtf8(expected[i].Table)) << i;
        EXPECT_EQ(r.C, marks.contains(u'C')) << i;
        EXPECT_EQ(r.R, marks.contains(u'R')) << i;
        EXPECT_EQ(r.U, marks.contains(u'U')) << i;
        EXPECT_EQ(r.D, marks.contains(u'D')) << i;
        // The statement is kept as given, with its leading and trailing blanks and its case.
        EXPECT_EQ(r.Statement, statements[expected[i].Statement]) << i;
    }
}

TEST(AccessMatrix, ThousandsOfStatementsAndTables)
{
    QStringList tables, statements;
    for (int t = 0; t < 1000; ++t)
        tables.append(u"table_%1"_s.arg(t));
    // Names such as table_1 and table_10 begin alike, so a match on part of a name would raise the
    // row count.
    for (int s = 0; s < 5000; ++s)
        statements.append(u"SELECT a, b, c, d FROM public.table_%1 t JOIN table_%2 u ON t.id = u.id "
                          "WHERE t.name LIKE $1 AND u.value > $2 ORDER BY t.name"_s.arg(s % 1000).arg((s * 7) % 1000));
    // A guard against a search of every table in every statement gone quadratic; the time
    // itself (well under a second) is bench_monitors' access matrix figure.
    auto rows = std::make_shared<QList<TAccessRow>>();
    // The closure holds copies of the lists and a share of the result, so it refers to no local of
    // this test.
    ASSERT_TRUE(testsupport::EndsWithin([rows, tables, statements] { *rows = BuildAccessMatrix(tables, statements); },
                                        60000));
    // Two tables a statement, one where both are the same (s a multiple of 500).
    EXPECT_EQ(rows->size(), 9990);
}

TEST(StatStatements, ResetErrorsThatStillCleared)
{
    // Both tolerated errors are known in English and Japanese wording. The same cursor name with
    // "does not exist" is refused, so the phrase decides and not the word cursor.
    const struct {
        const char *Message;
        bool Tolerated;
    } cases[] = {
        {"ERROR: no binary output function available for type void", true},
        {"ERROR: 型voidにはバイナリ出力関数がありません", true},
        {"ERROR: cursor \"c1\" already exists", true},
        {"ERROR: カーソル\"c1\"はすでに存在します", true},
        {"ERROR: cursor \"c1\" does not exist", false},
        {"ERROR: permission denied for function pg_stat_statements_reset", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsTolerableResetError(QString::fromUtf8(c.Message)), c.Tolerated) << c.Message;
}

TEST(StatStatements, TimeColumnFollowsTheServerVersion)
{
    // pg_stat_statements renamed total_time to total_exec_time in version 13, so 129999 and 130000
    // are the two sides of the change. A statement naming the wrong column would fail on the
    // server.
    for (const auto &[ver, column, other] : {std::tuple{130000, "total_exec_time", "total_time,"},
                                             std::tuple{129999, "total_time", "total_exec_time"}}) {
        const QString sql = StatementListSQL(ver);
        EXPECT_TRUE(sql.contains(u"s."_s + QString::fromLatin1(column))) << ver;
        EXPECT_TRUE(sql.contains(u"round("_s + QString::fromLatin1(column) + u"::text"_s)) << ver;
        EXPECT_FALSE(sql.contains(QString::fromLatin1(other))) << ver;
    }
}

} // namespace
