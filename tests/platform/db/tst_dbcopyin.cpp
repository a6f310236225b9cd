// Rows loaded through COPY ... FROM STDIN: the text format's escapes, the server's
// errors with its message, abandoning, waits and the session afterwards.
#include "dbtestutil.h"

#include "platform/db/dbfake.h"
#include "platform/db/dbquery.h"

#include <QScopeGuard>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Loads rows through TDBCopyIn into a database and reads them back with ordinary queries. The
// first tests check AppendField's escaping alone; the CopyIn fixture then recreates table t before
// each of its tests, so each starts empty, and rows() and expectUsable() inspect the table and the
// session afterwards. CopyInFails runs failing statements on the same fixture. A copy holds the
// session from its construction until End() or its destruction, so results are read only after one
// of these. The last test works on a fake server instead.
struct FieldCase {
    const char *what;
    QString value;
    QString line;
};

class CopyField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CopyField, IsEscapedForTheTextFormat)
{
    QString line;
    TDBCopyIn::AppendField(line, GetParam().value);
    EXPECT_EQ(line, GetParam().line);
}

// A null QString becomes the bare marker \N, while a value consisting of those two characters has
// its backslash doubled and becomes three characters, so the two can't be confused. The same
// doubling keeps \. from reading as the end of the data. Tests are named by index because the
// descriptions contain spaces and commas, which gtest doesn't accept in names.
INSTANTIATE_TEST_SUITE_P(
    Values, CopyField,
    ::testing::Values(FieldCase{"NULL", QString(), u"\\N"_s},
                      FieldCase{"the empty string", u""_s, u""_s},
                      FieldCase{"backslash", u"a\\b"_s, u"a\\\\b"_s},
                      FieldCase{"tab, newline, carriage return", u"a\tb\nc\rd"_s, u"a\\tb\\nc\\rd"_s},
                      FieldCase{"a text that reads like NULL stays text", u"\\N"_s, u"\\\\N"_s},
                      FieldCase{"the end marker stays data", u"\\."_s, u"\\\\."_s},
                      FieldCase{"Japanese is kept", u"日本語"_s, u"日本語"_s}),
    [](const auto &info) { return std::to_string(info.index); });

class CopyIn : public dbtest::DbTest {
protected:
    static void SetUpTestSuite() { createDatabase(u"dbcopyin"_s); }
    void SetUp() override
    {
        DbTest::SetUp();
        // The database is created once for the suite, so the table of the previous test is still
        // there; IF EXISTS covers the first test.
        db.ExecSQL(u"DROP TABLE IF EXISTS t"_s);
        db.ExecSQL(u"CREATE TABLE t (id int PRIMARY KEY, s text, b bytea, n numeric(6,2))"_s);
    }
    // Returns the table ordered by id, with SQL NULL as a null QString, so callers must use
    // isNull() to tell it from an empty text.
    QList<QStringList> rows()
    {
        QList<QStringList> out;
        TDBQuery q(&db);
        // encode() gives the hex digits without the leading \x, and numeric(6,2) fills up to two
        // decimals, so 1.5 reads back as 1.50.
        q.Open(u"SELECT id::text, s, encode(b, 'hex'), n::text FROM t ORDER BY id"_s);
        for (; !q.Eof(); q.Next()) {
            QStringList r;
            for (int c = 0; c < 4; ++c)
                r << (q.Fields(c)->IsNull() ? QString() : q.Fields(c)->AsString());
            out << r;
        }
        return out;
    }
    void expectUsable()
    {
        EXPECT_EQ(db.ExecSQLScalar(u"SELECT 41 + 1"_s).toInt(), 42) << "the session goes on";
    }
};

TEST_F(CopyIn, AwkwardValuesComeBackAsTheyWent)
{
    // A null QString stands for NULL. Row 3 holds an empty text and, as \x, an empty bytea; rows 2
    // and 4 hold a NULL bytea.
    const QList<QStringList> sent = {
        {u"1"_s, u"tab\there\nnewline\rreturn"_s, u"\\x00ff5c09"_s, u"1.5"_s},
        {u"2"_s, u"back\\slash \\N \\."_s, QString(), QString()},
        {u"3"_s, u""_s, u"\\x"_s, u"-0.25"_s},
        {u"4"_s, QString(), QString(), u"9999.99"_s},
        {u"5"_s, u"日本語のテキスト"_s, u"\\xe697a5"_s, u"0"_s},
    };
    TDBCopyIn copy(db, u"COPY t (id, s, b, n) FROM STDIN"_s);
    for (const QStringList &row : sent)
        copy.PutRow(row);
    EXPECT_EQ(copy.End(), sent.size());
    const QList<QStringList> back = rows();
    ASSERT_EQ(back.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(back[i][1], sent[i][1]) << i;
        // QString's == treats null and empty as equal, so the comparison above would pass even if
        // NULL had turned into an empty text.
        EXPECT_EQ(back[i][1].isNull(), sent[i][1].isNull()) << "NULL and the empty string stay apart: " << i;
        // The \x that encode() leaves out is put back, but not for NULL: otherwise NULL would read
        // as \x, the empty bytea of row 3.
        EXPECT_EQ(back[i][2].isNull() ? QString() : u"\\x"_s + back[i][2], sent[i][2]) << i;
    }
    EXPECT_EQ(back[1][3], QString());
    // The largest value numeric(6,2) can hold; its text comes back unchanged, unlike 1.5 or 0,
    // which gain decimals.
    EXPECT_EQ(back[3][3], u"9999.99"_s);
}

TEST_F(CopyIn, ManyRowsGoInPieces)
{
    const QString big(1000, u'x');
    {
        TDBCopyIn copy(db, u"COPY t (id, s) FROM STDIN"_s);
        for (int i = 0; i < 2000; ++i)
            copy.PutRow({QString::number(i), big});
        EXPECT_EQ(copy.End(), 2000);
    }
    // 2000 rows of 1000 characters make 2000000, so a lost, repeated or shortened piece changes
    // one of the two numbers.
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) || '/' || sum(length(s)) FROM t"_s).toString(), u"2000/2000000"_s);
}

TEST_F(CopyIn, RowsGivenAsTextGoBesideSingleRows)
{
    // With rows given as text the caller writes the separators itself. A tab inside a value is
    // escaped by AppendField, so only the raw tab splits columns: the first row has two fields
    // although its second value contains a tab.
    QString text;
    for (const QStringList &row : {QStringList{u"1"_s, u"a\tb"_s}, QStringList{u"2"_s, QString()}}) {
        TDBCopyIn::AppendField(text, row[0]);
        text += u'\t';
        TDBCopyIn::AppendField(text, row[1]);
        text += u'\n';
    }
    {
        TDBCopyIn copy(db, u"COPY t (id, s) FROM STDIN"_s);
        copy.PutRows(text);
        copy.PutRow({u"3"_s, u"c"_s});
        // After C++ unescaping this is 4, a tab, two backslashes and a newline; the text format
        // reads the pair as one backslash.
        copy.PutRows(u"4\t\\\\\n"_s);
        // The count covers both ways of sending: two rows from the first text, one from PutRow and
        // one from the second text.
        EXPECT_EQ(copy.End(), 4);
    }
    const QList<QStringList> back = rows();
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back[0][1], u"a\tb"_s);
    EXPECT_TRUE(back[1][1].isNull());
    EXPECT_EQ(back[2][1], u"c"_s);
    EXPECT_EQ(back[3][1], u"\\"_s);
}

struct FailCase {
    const char *what;
    QString sql;
    QList<QStringList> rows;
    QString message; // part of the server's message
};

class CopyInFails : public CopyIn, public ::testing::WithParamInterface<FailCase> {};

TEST_P(CopyInFails, WithTheServersMessageAndLeavesTheSessionUsable)
{
    const FailCase &c = GetParam();
    // Row 7 collides with the second row of the duplicate key case, and it is the single row that
    // must remain after each pass.
    db.ExecSQL(u"INSERT INTO t (id) VALUES (7)"_s);
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a savepoint of an open transaction" : "alone");
        if (inTransaction) {
            db.ExecSQL(u"BEGIN"_s);
            db.ExecSQL(u"INSERT INTO t (id) VALUES (100)"_s);
            // BEGIN was sent as plain SQL, so this call nests inside the open transaction, and the
            // Rollback() below undoes only what came after it.
            db.StartTransaction(); // a savepoint
        }
        std::optional<EDBError> error;
        // Construction, rows and End() share one try block, so the test doesn't depend on which of
        // them reports the error.
        try {
            TDBCopyIn copy(db, c.sql);
            for (const QStringList &row : c.rows)
                copy.PutRow(row);
            copy.End();
        } catch (const EDBError &e) {
            error = e;
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->Message().contains(c.message)) << error->Message().toStdString();
        EXPECT_EQ(error->SQL(), c.sql);
        if (inTransaction) {
            db.Rollback(); // back to the savepoint
            EXPECT_TRUE(db.InTransaction());
            EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM t WHERE id = 100"_s).toInt(), 1)
                << "the work before the savepoint stays";
            // Ends the outer transaction and drops row 100, so the count below is 1 in this pass
            // as well.
            db.ExecSQL(u"ROLLBACK"_s);
        }
        expectUsable();
        EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM t"_s).toInt(), 1) << "nothing of the COPY stays";
    }
}

// In the first case row 1 is valid and 7 collides, yet row 1 must vanish too. The last two cases
// send no rows, so their error can come only from the constructor or End().
INSTANTIATE_TEST_SUITE_P(
    Errors, CopyInFails,
    ::testing::Values(
        FailCase{"a duplicate key in a later row", u"COPY t (id, s) FROM STDIN"_s,
                 {{u"1"_s, u"a"_s}, {u"7"_s, u"b"_s}, {u"2"_s, u"c"_s}}, u"duplicate key value violates unique constraint"_s},
        FailCase{"a value of the wrong type", u"COPY t (id) FROM STDIN"_s, {{u"x"_s}},
                 u"invalid input syntax for type integer"_s},
        FailCase{"a table that does not exist", u"COPY nowhere FROM STDIN"_s, {}, u"\"nowhere\" does not exist"_s},
        FailCase{"not a COPY FROM STDIN", u"SELECT 1"_s, {}, dbmsg::notCopyIn()}),
    [](const auto &info) { return std::to_string(info.index); });

TEST_F(CopyIn, AnAbandonedCopyLeavesNothingAndTheSessionUsable)
{
    {
        TDBCopyIn copy(db, u"COPY t (id) FROM STDIN"_s);
        copy.PutRow({u"1"_s});
        // gone without End(), as on an exception of the caller
    }
    expectUsable();
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM t"_s).toInt(), 0);
}

TEST_F(CopyIn, NoOtherStatementRunsWhileTheCopyHoldsTheSession)
{
    TDBCopyIn copy(db, u"COPY t (id) FROM STDIN"_s);
    EXPECT_TRUE(db.Busy()) << "housekeeping such as a keep-alive stands aside";
    // The refused statement must not disturb the copy: the row put next still arrives and End()
    // counts it.
    EXPECT_THROW(db.ExecSQL(u"SELECT 1"_s), EDBError);
    copy.PutRow({u"1"_s});
    EXPECT_EQ(copy.End(), 1);
    EXPECT_FALSE(db.Busy());
    expectUsable();
}

TEST_F(CopyIn, TheWaitHookCancelsACopyThatWaitsForALock)
{
    TDBConnection other;
    ASSERT_TRUE(dbtest::open(other, *s_fresh));
    other.ExecSQL(u"BEGIN"_s);
    // The lock lasts until the other session's ROLLBACK, so the COPY on db has to wait for it.
    other.ExecSQL(u"LOCK TABLE t IN ACCESS EXCLUSIVE MODE"_s);
    int calls = 0;
    // The first three calls let the wait go on and the fourth asks to cancel. From then on the
    // hook would cancel any wait, so it is removed before the session is used again.
    db.SetWaitHook([&] { return ++calls >= 4; });
    // Covers an early return from a failed ASSERT, so that db doesn't keep a hook referring to the
    // local counter.
    const auto unhook = qScopeGuard([&] { db.SetWaitHook({}); });
    std::optional<EDBError> error;
    try {
        TDBCopyIn copy(db, u"COPY t (id) FROM STDIN"_s);
        copy.PutRow({u"1"_s});
        copy.End();
    } catch (const EDBError &e) {
        error = e;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->IsCancelled()) << error->Message().toStdString();
    db.SetWaitHook({});
    other.ExecSQL(u"ROLLBACK"_s);
    expectUsable();
}

// On a session committed by hand a COPY is one of the user's statements like any other: once
// it went through, a later failure goes back to where the COPY left the transaction and
// keeps its rows; a COPY that fails goes back alone.
TEST_F(CopyIn, ACopyOnASessionCommittedByHandKeepsItsRowsAndFailsAlone)
{
    db.SetManualTransactions(true);
    // A second session sees only committed rows, so it shows what the commit really kept.
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    // Expects an error that undid only its own statement and left the surrounding transaction
    // open.
    const auto fails = [&](const std::function<void()> &run) {
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone) << e.what();
        }
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
    };
    // In the first case 1, the copied 2 and 3, and 4 are committed. In the second, the copied 1
    // collides with the inserted one, so 2 is lost with it and 1 and 4 remain.
    const struct {
        const char *what;
        QList<QStringList> rows;
        bool fails;
        const char *committed;
    } cases[] = {
        {"rows that go in", {{u"2"_s}, {u"3"_s}}, false, "1,2,3,4"},
        {"a duplicate key", {{u"2"_s}, {u"1"_s}}, true, "1,4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db.ExecSQL(u"insert into t (id) values (1)"_s);
        const auto copy = [&] {
            TDBCopyIn in(db, u"COPY t (id) FROM STDIN"_s);
            for (const QStringList &row : c.rows)
                in.PutRow(row);
            EXPECT_EQ(in.End(), c.rows.size());
        };
        if (c.fails)
            fails(copy);
        else
            copy();
        // Fails right after the COPY: going back too far would lose 2 and 3. The second failure,
        // after row 4, checks the same for an ordinary statement.
        fails([&] { db.ExecSQL(u"insert into t (id) values (1 / 0)"_s); });
        db.ExecSQL(u"insert into t (id) values (4)"_s);
        fails([&] { db.ExecSQL(u"insert into t (id) values (1 / 0)"_s); });
        db.ExecSQL(u"commit"_s);
        EXPECT_EQ(watch.ExecSQLScalar(u"SELECT string_agg(id::text, ',' ORDER BY id) FROM t"_s).toString(),
                  QString::fromUtf8(c.committed));
        // The next case inserts id 1 again and would collide with what is left here.
        db.ExecSQL(u"delete from t"_s);
        db.ExecSQL(u"commit"_s);
    }
}

TEST(CopyInFake, ASessionWithoutCopyRefusesIt)
{
    TDBConnection db;
    db.OpenFake(std::make_shared<TDBFakeServer>());
    EXPECT_FALSE(db.SupportsCopyIn());
    EXPECT_THROW(TDBCopyIn(db, u"COPY t FROM STDIN"_s), EDBError);
    // The refused constructor must not leave a transaction open behind it.
    EXPECT_EQ(db.TransactionDepth(), 0);
}

} // namespace
