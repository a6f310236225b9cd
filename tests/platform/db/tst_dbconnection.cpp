// Sessions against the test server: connecting, statements with parameters, error
// texts, notices, cancel, a lost connection, threads and client encodings.
#include "dbtestutil.h"
#include "support/silentserver.h"
#include "support/slowrelay.h"

#include "platform/db/dbfake.h"
#include "platform/db/dbquery.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>
#include <libpq-fe.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::string_view_literals;

namespace {

using testsupport::SilentServer;

// Counts the sleeps still running on the server in Database (other test programs sleep on
// the same server at the same time, each in a database of its own).
QString sleepersSQL(const QString &Database)
{
    return u"SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'SELECT pg_sleep(30)%' "
           "AND state = 'active' AND datname = '"_s
           + Database + u"'"_s;
}

class Connection : public dbtest::DbTest {
protected:
    static void SetUpTestSuite() { createDatabase(u"dbconnection"_s); }
};

TEST(ConnectionParams, NamesCompareWithoutCaseAndKeepTheirOrder)
{
    TDBConnectionParams p;
    p.SetValue(u"Server"_s, u"h"_s);
    p.Add(u"CharacterSet=UTF8"_s);
    p.SetValue(u"server"_s, u"h2"_s);
    EXPECT_EQ(p.Value(u"SERVER"_s), u"h2"_s);
    EXPECT_EQ(p.Lines(), (QStringList{u"Server=h2"_s, u"CharacterSet=UTF8"_s}));
    p.Remove(u"characterset"_s);
    EXPECT_FALSE(p.Has(u"CharacterSet"_s));
}

// What the activity view shows of a session of this program: the user's statement, never
// the marks sent in the same text or a text of bookkeeping alone.
TEST(ActivityQuery, TheUsersStatementWithoutTheMarks)
{
    const struct {
        const char16_t *shown;
        const char16_t *users;
    } cases[] = {
        {u"insert into t values (1)\n;SAVEPOINT tessaly_done", u"insert into t values (1)"},
        {u"select 1 -- x\n;SAVEPOINT tessaly_done", u"select 1 -- x"},
        {u"SAVEPOINT tessaly_done", u""},
        {u"RELEASE SAVEPOINT tessaly_base\n;SET TRANSACTION READ ONLY\n;SAVEPOINT tessaly_base", u""},
        {u"RELEASE SAVEPOINT tessaly_base\n;SAVEPOINT tessaly_base", u""},
        {u"ROLLBACK TO SAVEPOINT tessaly_unit_2", u""},
        {u"savepoint tessaly_done", u"savepoint tessaly_done"}, // the user's, refused or not
        {u"select 'x\n;SAVEPOINT tessaly_done'", u"select 'x\n;SAVEPOINT tessaly_done'"},
        {u"select 1", u"select 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDBConnection::UsersQueryText(QString::fromUtf16(c.shown)), QString::fromUtf16(c.users))
            << QString::fromUtf16(c.shown).toStdString();
}

TEST_F(Connection, ConnectsWithNamedParametersAndCopiesThem)
{
    EXPECT_TRUE(db.Connected());
    EXPECT_GE(db.ServerVersion(), 150000);
    EXPECT_EQ(db.ClientEncoding(), u"UTF8"_s);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT current_database()"_s).toString(), s_fresh->name());

    // The background sessions take the main session's parameters.
    TDBConnection background;
    background.SetParams(db.Params());
    background.SetParam(u"ApplicationName"_s, u"tessaly-bg"_s);
    background.Open();
    EXPECT_NE(background.BackendPID(), db.BackendPID());
    EXPECT_EQ(background.ExecSQLScalar(u"SHOW application_name"_s).toString(), u"tessaly-bg"_s);
}

TEST_F(Connection, WrongPasswordIsAConnectionError)
{
    TDBConnection other;
    other.SetParams(db.Params());
    other.SetParam(u"Password"_s, u"wrong"_s);
    try {
        other.Open();
        FAIL() << "connected with a wrong password";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Kind(), TDBErrorKind::Connection);
        EXPECT_TRUE(e.Message().contains(u"password authentication failed"_s)) << e.what();
        // A logon that failed lost no session.
        EXPECT_FALSE(e.IsSessionLost());
    }
    EXPECT_FALSE(other.Connected());
}

TEST_F(Connection, LoginTimeoutEndsAConnectThatGetsNoAnswer)
{
    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    TDBConnection other;
    other.SetParams(db.Params());
    other.SetParam(u"Port"_s, QString::number(silent.port()));
    other.SetParam(u"LoginTimeout"_s, u"1"_s);
    // A guard that gives up after about 10 s of asks: a time-out that never fired would
    // end with the hook's message instead of hanging.
    int asks = 0;
    other.SetWaitHook([&] { return ++asks > 200; });
    try {
        other.Open();
        FAIL() << "connected to a silent server";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.Message().contains(u"timeout"_s) && e.Message().contains(u"expired"_s))
            << e.what();
    }
}

TEST_F(Connection, AHostNameIsLookedUpAndReachesTheServer)
{
    TDBConnection other;
    other.SetParams(db.Params());
    other.SetParam(u"Server"_s, u"localhost"_s);
    ASSERT_NO_THROW(other.Open());
    EXPECT_EQ(other.ExecSQLScalar(u"SELECT host(inet_server_addr())"_s).toString(), u"127.0.0.1"_s);
}

// A connect to a listener that never answers: the wait hook is asked all along, and
// the attempt ends at the time-out, or when the hook gives up (the time-out's accuracy and
// the longest gap between asks are measured by bench_waits).
TEST_F(Connection, AConnectWithoutAnswerAsksTheWaitHookUntilItEnds)
{
    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    const struct {
        const char *what;
        int timeoutSeconds;
        int giveUpAtCall;      // never: a guard of about 10 s that the time-out must beat
        const char16_t *message;
    } cases[] = {
        {"the time-out", 1, 200, u"timeout expired"},
        {"the hook gives up", 30, 5, u"接続を中止しました。"},
    };
    for (const auto &c : cases) {
        TDBConnection other;
        other.SetParams(db.Params());
        other.SetParam(u"Server"_s, u"localhost"_s);
        other.SetParam(u"Port"_s, QString::number(silent.port()));
        other.SetParam(u"LoginTimeout"_s, QString::number(c.timeoutSeconds));
        int calls = 0;
        other.SetWaitHook([&] { return ++calls == c.giveUpAtCall; });
        try {
            other.Open();
            ADD_FAILURE() << c.what << ": connected to a silent server";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf16(c.message)) << c.what;
        }
        // Asked while the connect waited, not only once before or after it.
        EXPECT_GE(calls, c.giveUpAtCall < 200 ? c.giveUpAtCall : 2) << c.what;
        EXPECT_FALSE(other.Connected()) << c.what;
    }
}

struct ErrorCase {
    const char *name;
    const char16_t *sql;
    const char16_t *message;  // Message() exactly
    const char *sqlState;
    int position;             // 0: none
    const char16_t *detail;   // part of the detail, or empty
    const char16_t *hint;     // part of the hint, or empty
};

class ErrorTexts : public Connection, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTexts, CarryTheServersFieldsAndLeaveTheSessionUsable)
{
    const ErrorCase &c = GetParam();
    ASSERT_NO_THROW(db.ExecSQL(u"CREATE TABLE IF NOT EXISTS uq (id int PRIMARY KEY)"_s));
    ASSERT_NO_THROW(db.ExecSQL(u"INSERT INTO uq VALUES (1) ON CONFLICT DO NOTHING"_s));
    try {
        db.ExecSQL(QString::fromUtf16(c.sql), {});
        FAIL() << "no error for " << c.name;
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf16(c.message));
        EXPECT_EQ(e.SQLState(), QLatin1String(c.sqlState));
        EXPECT_EQ(e.Position(), c.position);
        EXPECT_TRUE(e.Detail().contains(QString::fromUtf16(c.detail))) << e.Detail().toStdString();
        EXPECT_TRUE(e.Hint().contains(QString::fromUtf16(c.hint))) << e.Hint().toStdString();
        EXPECT_EQ(e.SQL(), QString::fromUtf16(c.sql));
        EXPECT_EQ(e.Kind(), TDBErrorKind::Server);
    }
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT 41 + 1"_s).toString(), u"42"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Server, ErrorTexts,
    ::testing::Values(
        ErrorCase{"Syntax", u"SELEC 1", u"ERROR: syntax error at or near \"SELEC\"", "42601", 1,
                  u"", u""},
        ErrorCase{"UndefinedTable", u"SELECT * FROM nosuch", u"ERROR: relation \"nosuch\" does not exist",
                  "42P01", 15, u"", u""},
        ErrorCase{"DivisionByZero", u"SELECT 1/0", u"ERROR: division by zero", "22012", 0, u"", u""},
        ErrorCase{"UniqueViolation", u"INSERT INTO uq VALUES (1)",
                  u"ERROR: duplicate key value violates unique constraint \"uq_pkey\"", "23505", 0,
                  u"Key (id)=(1) already exists.", u""},
        ErrorCase{"DetailAndHint",
                  u"DO $$ BEGIN RAISE EXCEPTION 'boom' USING DETAIL = 'd1', HINT = 'h1'; END $$",
                  u"ERROR: boom", "P0001", 0, u"d1", u"h1"},
        ErrorCase{"SeveralCommands", u"SELECT 1; SELECT 2",
                  u"ERROR: cannot insert multiple commands into a prepared statement", "42601", 0,
                  u"", u""},
        ErrorCase{"MissingPreparedStatement", u"EXECUTE nosuch",
                  u"ERROR: prepared statement \"nosuch\" does not exist", "26000", 0, u"", u""},
        ErrorCase{"MissingCursorInAUsersStatement", u"FETCH 1 FROM nosuch",
                  u"ERROR: cursor \"nosuch\" does not exist", "34000", 0, u"", u""},
        ErrorCase{"NulByteStillRaised", u"SELECT E'a\\000b'",
                  u"ERROR: invalid byte sequence for encoding \"UTF8\": 0x00", "22021", 0, u"", u""}),
    [](const auto &info) { return std::string(info.param.name); });

// The text users see of a server error: the first line as Message(), then the lines
// psql prints for the DETAIL, the HINT, the statement inside a function that failed, where
// the error arose, and the objects the server named.
TEST_F(Connection, AServerErrorsFullTextReadsAsPsqlPrintsIt)
{
    ASSERT_NO_THROW(db.ExecSQL(u"CREATE TABLE IF NOT EXISTS full_uq (id int PRIMARY KEY, a int NOT NULL)"_s));
    ASSERT_NO_THROW(db.ExecSQL(u"INSERT INTO full_uq VALUES (1, 1) ON CONFLICT DO NOTHING"_s));
    ASSERT_NO_THROW(db.ExecSQL(u"CREATE OR REPLACE FUNCTION full_div(d int) RETURNS int LANGUAGE plpgsql AS $$\n"
                               "BEGIN\n"
                               "  RETURN 10 / d;\n"
                               "END$$"_s));
    ASSERT_NO_THROW(db.ExecSQL(u"CREATE OR REPLACE FUNCTION full_missing() RETURNS void LANGUAGE plpgsql AS $$\n"
                               "BEGIN\n"
                               "  PERFORM * FROM full_no_such_table;\n"
                               "END$$"_s));
    const struct {
        const char *what;
        QString sql;
        QString full;
    } cases[] = {
        {"no detail", u"SELECT 1/0"_s, u"ERROR: division by zero"_s},
        {"detail and hint", u"DO $$ BEGIN RAISE EXCEPTION 'boom' USING DETAIL = 'd1', HINT = 'h1'; END $$"_s,
         u"ERROR: boom\nDETAIL:  d1\nHINT:  h1\nCONTEXT:  PL/pgSQL function inline_code_block line 1 at RAISE"_s},
        {"a function's line", u"SELECT full_div(0)"_s,
         u"ERROR: division by zero\nCONTEXT:  PL/pgSQL function full_div(integer) line 3 at RETURN"_s},
        {"the statement inside a function", u"SELECT full_missing()"_s,
         u"ERROR: relation \"full_no_such_table\" does not exist\nQUERY:  SELECT * FROM full_no_such_table\n"
         "CONTEXT:  PL/pgSQL function full_missing() line 3 at PERFORM"_s},
        {"a constraint", u"INSERT INTO full_uq VALUES (1, 2)"_s,
         u"ERROR: duplicate key value violates unique constraint \"full_uq_pkey\"\n"
         "DETAIL:  Key (id)=(1) already exists.\nSCHEMA NAME:  public\nTABLE NAME:  full_uq\n"
         "CONSTRAINT NAME:  full_uq_pkey"_s},
        {"a column", u"INSERT INTO full_uq VALUES (2, NULL)"_s,
         u"ERROR: null value in column \"a\" of relation \"full_uq\" violates not-null constraint\n"
         "DETAIL:  Failing row contains (2, null).\nSCHEMA NAME:  public\nTABLE NAME:  full_uq\n"
         "COLUMN NAME:  a"_s},
    };
    for (const auto &c : cases) {
        try {
            db.ExecSQL(c.sql);
            ADD_FAILURE() << "no error for " << c.what;
        } catch (const EDBError &e) {
            EXPECT_EQ(e.FullMessage(), c.full) << c.what;
            EXPECT_EQ(e.Message(), c.full.section(u'\n', 0, 0)) << c.what;
        }
    }
}

// Line ends reach the server as LF whatever the caller's text holds, and an error's
// position still points into the text as the caller wrote it.
TEST_F(Connection, LineEndsReachTheServerAsLf)
{
    const struct {
        const char *what;
        QString sql;
        QVariantList params;
    } cases[] = {
        {"plain", u"SELECT concat_ws(',', length('a\r\nb'), 'a\r\nb' = E'a\\nb', $x$c\r\nd$x$ = E'c\\nd')"_s, {}},
        {"with a parameter",
         u"SELECT concat_ws(',', length('a\r\nb' || :P), 'a\r\nb' = E'a\\nb', :P || $x$c\r\nd$x$ = E'c\\nd')"_s,
         {u""_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db.ExecSQLScalar(c.sql, c.params).toString(), u"3,t,t"_s) << c.what;
    try {
        db.ExecSQL(u"SELECT 1,\r\n\r\n :P::int +\r\n nosuch"_s, {5});
        FAIL();
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Position(), 27); // "nosuch" in the text as written
    }
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT length('a\r\r\nb\rc')"_s).toInt(), 5);
    try {
        db.ExecSQL(u"SELECT '\r'\r\r\n,\r\n nosuch"_s);
        FAIL();
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Position(), 18); // without parameters too
    }
}

TEST_F(Connection, PositionsPointIntoTheTextTheCallerWrote)
{
    try {
        db.ExecSQL(u"SELECT :longname::int + nosuch"_s, {5});
        FAIL();
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Message(), u"ERROR: column \"nosuch\" does not exist"_s);
        EXPECT_EQ(e.Position(), 25); // "nosuch" in the text as written, not in "$1::int + nosuch"
    }
}

struct ClientErrorCase {
    const char *name;
    std::u16string_view sql; // may hold U+0000
    QVariantList params;
    const char16_t *contains;
};

class LayerErrors : public Connection, public ::testing::WithParamInterface<ClientErrorCase> {};

TEST_P(LayerErrors, AreRaisedBeforeSendingAndLeaveTheSessionUsable)
{
    const ClientErrorCase &c = GetParam();
    db.SetTraceEnabled(true);
    try {
        db.ExecSQL(QString::fromUtf16(c.sql.data(), qsizetype(c.sql.size())), c.params);
        FAIL() << "no error";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Kind(), TDBErrorKind::Client);
        EXPECT_TRUE(e.Message().contains(QString::fromUtf16(c.contains))) << e.what();
    }
    EXPECT_TRUE(db.Trace().isEmpty()); // nothing reached the server
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT 'ok'"_s).toString(), u"ok"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Client, LayerErrors,
    ::testing::Values(
        ClientErrorCase{"MissingValue", u"SELECT :a, :b"sv, {1}, u":B"},
        ClientErrorCase{"NulInParameter", u"SELECT :a"sv, {QStringView(u"x\u0000y"sv).toString()}, u"NUL"},
        ClientErrorCase{"NulInText", u"SELECT 'x\u0000y'"sv, {}, u"NUL"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Connection, TypedParametersReachTheServerWithTheirTypes)
{
    struct Case {
        QVariant value;
        QString type;
        QString text;
    };
    const QList<Case> cases = {
        {QVariant(42), u"integer"_s, u"42"_s},
        {QVariant(qint64(9007199254740993)), u"bigint"_s, u"9007199254740993"_s},
        {QVariant(1.25), u"double precision"_s, u"1.25"_s},
        {QVariant(true), u"boolean"_s, u"true"_s},
        {QVariant(QDate(2024, 2, 29)), u"date"_s, u"2024-02-29"_s},
        {QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 600))),
         u"timestamp without time zone"_s, u"2024-01-02 03:04:05.6"_s},
    };
    for (const Case &c : cases) {
        const QVariant type = db.ExecSQLScalar(u"SELECT pg_typeof(:v)::text || '|' || :v::text"_s,
                                               {c.value});
        EXPECT_EQ(type.toString(), c.type + u"|"_s + c.text) << c.type.toStdString();
    }
    // Text goes untyped: it takes the type the statement needs.
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT 40 + :n"_s, {u"2"_s}).toString(), u"42"_s);
    EXPECT_TRUE(db.ExecSQLScalar(u"SELECT :n::int IS NULL"_s, {QVariant()}).toString()
                == u"t"_s);
}

// With the transaction left to the user, every statement of the user's goes after a mark of
// where the transaction stood, and the mark of where it leaves the transaction follows it in
// the same exchange: a good one reports its own rows and tag; a failing one (also one that
// fails to parse, or among its rows) takes the session back to the mark before it, so the
// work before it stays pending, and the error says so and still points into the caller's
// text. The first statement of a transaction sets the base mark in its exchange; the later
// ones go in one text with their mark when they can, else in one exchange still.
TEST_F(Connection, TheUsersStatementsGoBetweenMarksSentWithThem)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS insp_t (a int)"_s);
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);
    const QString base = u"SAVEPOINT tessaly_base"_s;
    const QString done = u"SAVEPOINT tessaly_done"_s;
    const struct {
        const char *name;
        const char *statement;
        qint64 affected;   // -1: fails
        bool query;        // opened, its rows read to the end
        QVariantList params;
    } cases[] = {
        {"good", "insert into insp_t select g from generate_series(2, 3) g", 2, false, {}},
        {"ends in a comment", "insert into insp_t select g from generate_series(2, 3) g -- two rows", 2, false, {}},
        {"ends with its semicolon", "insert into insp_t select g from generate_series(2, 3) g;", 2, false, {}},
        {"ends in an open comment", "insert into insp_t select g from generate_series(2, 3) g /* two", -1, false, {}},
        {"ends in an open literal", "insert into insp_t values ('2", -1, false, {}},
        {"two statements", "insert into insp_t values (2); insert into insp_t values (3)", -1, false, {}},
        {"with a parameter", "insert into insp_t select g from generate_series(:A, 3) g", 2, false, {2}},
        {"fails when it runs", "insert into insp_t values (1 / 0)", -1, false, {}},
        {"fails to parse", "insert into insp_t valuse (2)", -1, false, {}},
        {"a query", "select g from generate_series(1, 3) g", 3, true, {}},
        {"a query failing among its rows", "select 1 / (g - 250) from generate_series(1, 300) g", -1, true, {}},
    };
    for (const bool first : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (first ? ", first in its transaction" : ", after another"));
            const QString statement = QString::fromUtf8(c.statement);
            const bool pending = !first;
            if (pending)
                db.ExecSQL(u"insert into insp_t values (1)"_s);
            db.ClearTrace();
            TDBQuery q(&db);
            const QStringList sent = first ? QStringList{u"BEGIN"_s, base, statement, done} : QStringList{statement, done};
            try {
                if (c.query) {
                    q.SetReadOnly(true);
                    q.Open(statement);
                    q.FetchAll();
                    EXPECT_EQ(q.RecordCount(), c.affected);
                } else {
                    EXPECT_EQ(c.params.isEmpty() ? db.ExecSQL(statement) : db.ExecSQL(statement, c.params), c.affected);
                    EXPECT_EQ(db.LastCommandTag(), u"INSERT 0 2"_s);
                }
                EXPECT_GE(c.affected, 0) << "no error";
                EXPECT_EQ(db.TraceTexts(true), sent);
            } catch (const EDBError &e) {
                EXPECT_LT(c.affected, 0) << e.what();
                EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone);
                EXPECT_EQ(e.SQL(), statement);
                if (statement.contains(u"valuse"_s)) {
                    EXPECT_EQ(statement.mid(e.Position() - 1, 6), u"valuse"_s);
                }
                // Nothing of ours shows in the server's words.
                EXPECT_FALSE(QString::fromUtf8(e.what()).contains(u"tessaly"_s)) << e.what();
                EXPECT_EQ(db.TraceTexts(true),
                          sent + QStringList{first ? u"ROLLBACK TO SAVEPOINT tessaly_base"_s
                                                   : u"ROLLBACK TO SAVEPOINT tessaly_done"_s});
            }
            // The statement and its marks in one exchange (BEGIN first, in one of its own), one
            // more only to go back.
            EXPECT_EQ(db.TraceExchanges(), (first ? 2 : 1) + (c.affected < 0 ? 1 : 0));
            if (!first) {
                const QList<TDBTraceEntry> &trace = db.Trace();
                EXPECT_EQ(trace.value(0).exchange, trace.value(1).exchange);
            }
            EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
            const QString kept = c.affected >= 0 && !c.query ? u"2,3"_s : QString();
            const QString rows = pending ? (kept.isEmpty() ? u"1"_s : u"1,"_s + kept) : kept;
            EXPECT_EQ(db.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM insp_t"_s).toString(), rows);
            db.RollbackWork();
        }
    }
}

// A later statement goes with its mark in one text, the cheapest exchange, only when the
// text ends where it seems to, as the server reads it: another session sees the text the
// server last took from this one.
TEST_F(Connection, AStatementGoesInOneTextWithItsMarkOnlyWhenItEndsWhereItSeems)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS text_t (a text)"_s);
    db.SetManualTransactions(true);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    const auto lastText = [&] {
        return watch.ExecSQLScalar(u"SELECT query FROM pg_stat_activity WHERE pid = :PID"_s, {db.BackendPID()})
            .toString();
    };
    const QString mark = u"\n;SAVEPOINT tessaly_done"_s;
    const struct {
        const char *name;
        const char *setting; // set for the session first
        const char *statement;
        QVariantList params;
        bool oneText;
    } cases[] = {
        {"plain", nullptr, "insert into text_t values ('a;b')", {}, true},
        {"ends in a comment", nullptr, "insert into text_t values ($$a$$) -- done", {}, true},
        {"ends with its semicolon", nullptr, "insert into text_t values ('a');", {}, true},
        {"with a parameter", nullptr, "insert into text_t values (:V)", {u"a"_s}, false},
        {"a body with semicolons", nullptr, "do $$ begin perform 1; end $$", {}, true},
        {"a standard function body", nullptr,
         "create or replace function text_f() returns int language sql begin atomic select 1; end", {}, true},
        {"empty statements around it", nullptr, ";insert into text_t values ('a');;", {}, true},
        // Backslashes escape in every literal then: the text is read otherwise than ours.
        {"literals read the old way", "set standard_conforming_strings = off",
         "insert into text_t values ('a')", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting)
            db.ExecSQL(QString::fromUtf8(c.setting));
        db.ExecSQL(u"insert into text_t values ('pending')"_s);
        const QString statement = QString::fromUtf8(c.statement);
        if (c.params.isEmpty())
            db.ExecSQL(statement);
        else
            db.ExecSQL(statement, c.params);
        if (c.oneText)
            EXPECT_EQ(lastText(), statement + mark);
        else
            EXPECT_EQ(lastText(), u"SAVEPOINT tessaly_done"_s);
        db.RollbackWork();
        db.ExecSQL(u"reset standard_conforming_strings"_s);
        db.RollbackWork();
    }
}

// A text cut short, sent with its mark after it in one text, would be reported at the mark:
// the user gets the server's error for the text alone, in the server's words, pointing into
// the text, and it goes back alone as any failing statement does.
TEST_F(Connection, AStatementCutShortReportsTheErrorOfItsOwnText)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS short_t (a int)"_s);
    db.SetManualTransactions(true);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    const auto errorOf = [](const std::function<void()> &run) {
        try {
            run();
        } catch (const EDBError &e) {
            return std::optional<EDBError>(e);
        }
        return std::optional<EDBError>();
    };
    const char *const statements[] = {
        "insert into short_t values (1 +",
        "insert into short_t values (1,",
        "select * from",
        "update short_t set a =",
        "select 1 + -- the rest is missing",
        "select 'ｶﾅ' ||",
    };
    for (const bool viaQuery : {false, true}) {
        for (const char *statement : statements) {
            const QString sql = QString::fromUtf8(statement);
            SCOPED_TRACE(std::string(statement) + (viaQuery ? ", a query's Open" : ", the session's ExecSQL"));
            // What the server says for the text alone.
            const std::optional<EDBError> expected = errorOf([&] { watch.ExecSQL(sql); });
            ASSERT_TRUE(expected.has_value());
            db.ExecSQL(u"insert into short_t values (7)"_s);
            const std::optional<EDBError> error = errorOf([&] {
                if (viaQuery) {
                    TDBQuery q(&db);
                    q.SetReadOnly(true);
                    q.Open(sql);
                } else
                    db.ExecSQL(sql);
            });
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->Message(), expected->Message());
            EXPECT_EQ(error->Position(), expected->Position());
            EXPECT_EQ(error->Position(), sql.size() + 1) << "the end of the text";
            EXPECT_EQ(error->SQL(), sql);
            EXPECT_EQ(error->TxOutcome(), TDBTxOutcome::Undone);
            EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
            db.ExecSQL(u"commit"_s);
            EXPECT_EQ(watch.ExecSQLScalar(u"SELECT count(*) FROM short_t"_s).toInt(), 1);
            db.ExecSQL(u"delete from short_t"_s);
            db.ExecSQL(u"commit"_s);
        }
    }
}

// An editable result asks the server to describe its statement before it runs it: a text the
// server cannot read fails there, and goes back alone like the statement itself would.
TEST_F(Connection, AnEditableResultsWrongTextGoesBackAlone)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS described_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    const struct {
        const char *name;
        const char *sql;
        bool firstOfTransaction; // a typed BEGIN, no mark standing yet
    } cases[] = {
        {"a column that does not exist", "select * from described_t where nosuch = 1", false},
        {"a syntax error", "select * from described_t where", false},
        {"first of its transaction", "select * from described_t where nosuch = 1", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db.ExecSQL(c.firstOfTransaction ? u"begin"_s : u"insert into described_t values (1)"_s);
        TDBQuery q(&db);
        try {
            q.Open(QString::fromUtf8(c.sql));
            ADD_FAILURE() << "no error";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone) << e.what();
            EXPECT_EQ(e.SQL(), QString::fromUtf8(c.sql));
        }
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
        db.ExecSQL(u"insert into described_t values (2)"_s);
        db.ExecSQL(u"commit"_s);
        EXPECT_EQ(watch.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM described_t"_s).toString(),
                  c.firstOfTransaction ? u"2"_s : u"1,2"_s);
        db.ExecSQL(u"delete from described_t"_s);
        db.ExecSQL(u"commit"_s);
    }
}

// The marks of the user's statements never stand below a savepoint of the user's or of the
// program's (a unit, a write), whose release or rollback would else take them, or theirs be
// taken; and they are folded into one every few dozen statements. Whatever came between,
// a failing statement goes back alone and the rest stays as it was.
TEST_F(Connection, TheMarksStandAboveEverySavepointAndAFailureGoesBackAlone)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS marks_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    const auto ins = [this](int a) { db.ExecSQL(u"insert into marks_t values (%1)"_s.arg(a)); };
    const auto fails = [this] {
        try {
            db.ExecSQL(u"insert into marks_t values (1 / 0)"_s);
            ADD_FAILURE() << "no error";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone) << e.what();
        }
    };
    const struct {
        const char *name;
        std::function<void()> run;
        const char *rows;
    } cases[] = {
        {"the user's savepoint, rolled back to", [&] {
             ins(1);
             db.ExecSQL(u"savepoint mine"_s);
             ins(2);
             fails();
             ins(3);
             db.ExecSQL(u"rollback to savepoint mine"_s);
             ins(4);
             fails();
         }, "1,4"},
        {"the user's savepoint, released", [&] {
             ins(1);
             db.ExecSQL(u"savepoint mine"_s);
             ins(2);
             db.ExecSQL(u"release savepoint mine"_s);
             fails();
             ins(3);
         }, "1,2,3"},
        {"a unit of the program's, rolled back", [&] {
             ins(1);
             db.StartTransaction();
             ins(2);
             db.Rollback();
             fails();
             ins(3);
         }, "1,3"},
        {"a unit whose statements go apart, committed", [&] {
             ins(1);
             db.StartTransaction(true);
             ins(2);
             fails();
             ins(3);
             db.Commit();
             fails();
             ins(4);
         }, "1,2,3,4"},
        {"a unit whose statements go apart, rolled back", [&] {
             ins(1);
             db.StartTransaction(true);
             ins(2);
             fails();
             db.Rollback();
             fails();
             ins(3);
         }, "1,3"},
        {"a write of an editable query", [&] {
             ins(1);
             TDBQuery q(&db);
             q.Open(u"SELECT a FROM marks_t"_s);
             q.Edit();
             q.FieldByName(u"a"_s)->SetAsInteger(2);
             q.Post();
             q.Close();
             fails();
             ins(3);
         }, "2,3"},
        {"a hundred statements, failing around a fold", [&] {
             for (int i = 1; i <= 100; ++i) {
                 ins(i);
                 if (i % 64 == 0 || i % 64 == 1)
                     fails();
             }
         }, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
        const QString rows = db.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM marks_t"_s).toString();
        if (c.rows) {
            EXPECT_EQ(rows, QString::fromUtf8(c.rows));
        } else {
            QStringList all;
            for (int i = 1; i <= 100; ++i)
                all << QString::number(i);
            EXPECT_EQ(rows, all.join(u','));
        }
        db.RollbackWork();
    }
}

// The user's RELEASE and ROLLBACK TO go after a mark of their own, set in their exchange: a
// misspelt savepoint name goes back alone and every pending change stays, while a good one
// does exactly what the server does, in one exchange, and takes the mark with it.
TEST_F(Connection, AMisspeltSavepointNameGoesBackAloneAndTheGoodOnesWorkAsEver)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS sp_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    const auto rows = [](TDBConnection &session) {
        return session.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM sp_t"_s).toString();
    };
    // Runs the statement; the exchanges it took, its outcome when it failed.
    const auto exchanges = [this](const QString &sql, std::optional<TDBTxOutcome> *failed = nullptr) {
        db.ClearTrace();
        try {
            db.ExecSQL(sql);
        } catch (const EDBError &e) {
            if (!failed)
                ADD_FAILURE() << e.what();
            else
                *failed = e.TxOutcome();
        }
        return db.TraceExchanges();
    };
    const auto goesBackAlone = [&](const QString &sql) {
        std::optional<TDBTxOutcome> outcome;
        EXPECT_EQ(exchanges(sql, &outcome), 2) << "its exchange, and one to go back";
        EXPECT_EQ(outcome, TDBTxOutcome::Undone) << sql.toStdString();
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
    };
    for (const char *misspelt : {"rollback to nosuch", "release nosuch", "ROLLBACK WORK TO SAVEPOINT nosuch",
                                 "release savepoint s"}) {
        SCOPED_TRACE(misspelt);
        db.ExecSQL(u"insert into sp_t values (201)"_s);
        db.ExecSQL(u"savepoint s"_s);
        db.ExecSQL(u"insert into sp_t values (202)"_s);
        db.ExecSQL(u"insert into sp_t values (203)"_s);
        EXPECT_EQ(exchanges(u"rollback to s"_s), 1);
        EXPECT_EQ(rows(db), u"201"_s);
        // The savepoint is still there after a rollback to it, and stands below the marks.
        db.ExecSQL(u"insert into sp_t values (210)"_s);
        goesBackAlone(u"insert into sp_t values (1 / 0)"_s);
        EXPECT_EQ(exchanges(u"rollback to savepoint s"_s), 1);
        EXPECT_EQ(rows(db), u"201"_s);
        EXPECT_EQ(exchanges(u"release s"_s), 1);
        db.ExecSQL(u"insert into sp_t values (204)"_s);
        goesBackAlone(u"insert into sp_t values (1 / 0)"_s);
        db.ExecSQL(u"insert into sp_t values (205)"_s);
        goesBackAlone(QString::fromUtf8(misspelt));
        goesBackAlone(u"insert into sp_t values (1 / 0)"_s);
        EXPECT_EQ(rows(db), u"201,204,205"_s);
        db.ExecSQL(u"commit"_s);
        EXPECT_EQ(rows(watch), u"201,204,205"_s);
        db.ExecSQL(u"delete from sp_t"_s);
        db.ExecSQL(u"commit"_s);
    }
}

// The user's savepoint commands never reach the program's marks, whatever the spelling of
// their names: they are refused before they are sent, and the transaction and its pending
// work stay as they were. A name that only looks alike is the user's.
TEST_F(Connection, TheUsersSavepointCommandsNeverReachTheProgramsMarks)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS own_sp_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);
    const auto rows = [this] {
        return db.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM own_sp_t"_s).toString();
    };
    for (const char *refused : {"rollback to tessaly_base", "rollback to savepoint tessaly_done",
                                "ROLLBACK WORK TO SAVEPOINT TESSALY_DONE", "release \"tessaly_base\"",
                                "release savepoint tessaly_done", "savepoint tessaly_done",
                                "savepoint U&\"tessaly\\005fdone\"", "rollback to tessaly_statement",
                                "release tessaly_write", "rollback to tessaly_unit_1",
                                "rollback to U&\"!0074essaly_done\" UESCAPE '!'",
                                "release U&\"!0074essaly_base\" UESCAPE $$!$$"}) {
        SCOPED_TRACE(refused);
        db.ExecSQL(u"insert into own_sp_t values (208)"_s);
        db.ExecSQL(u"insert into own_sp_t values (209)"_s);
        db.ClearTrace();
        try {
            db.ExecSQL(QString::fromUtf8(refused));
            ADD_FAILURE() << "not refused";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.Kind(), TDBErrorKind::Client);
            EXPECT_TRUE(e.Message().contains(u"セーブポイント名"_s)) << e.what();
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::None);
        }
        EXPECT_EQ(db.TraceExchanges(), 0) << "nothing sent";
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
        EXPECT_EQ(rows(), u"208,209"_s);
        db.RollbackWork();
    }
    // The user's own names, however alike, are the user's.
    db.ExecSQL(u"savepoint \"Tessaly_done\""_s);
    db.ExecSQL(u"insert into own_sp_t values (207)"_s);
    db.ExecSQL(u"savepoint tessaly_doner"_s);
    db.ExecSQL(u"insert into own_sp_t values (206)"_s);
    db.ExecSQL(u"rollback to tessaly_doner"_s);
    EXPECT_EQ(rows(), u"207"_s);
    db.ExecSQL(u"rollback to \"Tessaly_done\""_s);
    EXPECT_EQ(rows(), QString());
    // An escape spelled as any plain string of one character names the same savepoint.
    db.ExecSQL(u"savepoint U&\"#0075ser_sp\" UESCAPE E'#'"_s);
    db.ExecSQL(u"insert into own_sp_t values (205)"_s);
    db.ExecSQL(u"rollback to U&\"!0075ser_sp\" UESCAPE $t$!$t$"_s);
    EXPECT_EQ(rows(), QString());
    db.RollbackWork();
}

// Every COPY whose data would go through the client is refused before it is sent, in every
// spelling the server takes: it would run whole (a COPY (INSERT ... RETURNING) writes) before
// the client could refuse its data. The transaction is as it was, and its commit stores no row
// of the COPY.
TEST_F(Connection, EveryCopyThroughTheClientIsRefusedBeforeItIsSent)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS copy_t (id int)"_s);
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);
    for (const char *text : {"copy (insert into copy_t values (571) returning id) to stdin",
                             "COPY (INSERT INTO copy_t VALUES (572) RETURNING id) TO STDOUT",
                             ";copy (insert into copy_t values (573) returning id) to /* c */ StdOut",
                             "copy copy_t from stdout", "Copy copy_t From StdIn With (Format csv)"}) {
        SCOPED_TRACE(text);
        db.ExecSQL(u"insert into copy_t values (1)"_s);
        db.ClearTrace();
        try {
            db.ExecSQL(QString::fromUtf8(text));
            ADD_FAILURE() << "not refused";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.Kind(), TDBErrorKind::Client);
            EXPECT_TRUE(e.Message().contains(u"文はサーバーに送信していません"_s)) << e.what();
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::None);
        }
        EXPECT_EQ(db.TraceExchanges(), 0) << "nothing sent";
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
        db.ExecSQL(u"commit"_s);
        EXPECT_EQ(db.ExecSQLScalar(u"SELECT string_agg(id::text, ',') FROM copy_t"_s).toString(), u"1"_s);
        db.ExecSQL(u"delete from copy_t"_s);
        db.ExecSQL(u"commit"_s);
    }
}

// A savepoint command after an empty statement is read as the server reads it: one that names
// a mark of the program's is refused, and the user's own lands below the marks, where the
// user's ROLLBACK TO reaches it after the marks were folded.
TEST_F(Connection, EmptyStatementsHideNoSavepointCommand)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS empty_sp_t (a int)"_s);
    db.SetManualTransactions(true);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    const auto rows = [this] {
        return db.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM empty_sp_t"_s).toString();
    };
    db.ExecSQL(u"insert into empty_sp_t values (1)"_s);
    db.ExecSQL(u"insert into empty_sp_t values (2)"_s);
    for (const char *refused : {";rollback to tessaly_base", " ; /* x */ ;\nrelease tessaly_done",
                                "select 1; rollback to tessaly_base"}) {
        SCOPED_TRACE(refused);
        try {
            db.ExecSQL(QString::fromUtf8(refused));
            ADD_FAILURE() << "not refused";
        } catch (const EDBError &e) {
            EXPECT_TRUE(e.Message().contains(u"セーブポイント名"_s)) << e.what();
        }
        EXPECT_EQ(rows(), u"1,2"_s);
    }
    db.ExecSQL(u";savepoint s1"_s);
    db.ExecSQL(u"insert into empty_sp_t values (3)"_s);
    for (int i = 0; i < 70; ++i)
        db.ExecSQL(u"select 1"_s);
    db.ExecSQL(u";;rollback to s1"_s);
    db.ExecSQL(u"insert into empty_sp_t values (4)"_s);
    db.ExecSQL(u"commit"_s);
    EXPECT_EQ(watch.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM empty_sp_t"_s).toString(),
              u"1,2,4"_s);
}

// READ ONLY in every spelling the server takes stays in force through the user's savepoints
// and their release; one the server ended with the user's own RELEASE or ROLLBACK TO (set after
// that savepoint) is not set again, so that the next write goes through as the server's own
// client's does.
TEST_F(Connection, ReadOnlyLastsAsLongAsTheServerKeepsIt)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS ro2_t (a int)"_s);
    db.SetManualTransactions(true);
    const auto writes = [this](int a) {
        try {
            db.ExecSQL(u"insert into ro2_t values (%1)"_s.arg(a));
            return true;
        } catch (const EDBError &e) {
            EXPECT_EQ(e.SQLState(), u"25006"_s) << e.what();
            return false;
        }
    };
    for (const char *set : {"set transaction read only;;", "set transaction_read_only = on -- mine",
                            "set transaction_read_only = tru", "set transaction_read_only = 'yes' /* c */",
                            "SET LOCAL \"Transaction_Read_Only\" TO +1"}) {
        SCOPED_TRACE(set);
        ASSERT_TRUE(writes(1));
        db.ExecSQL(QString::fromUtf8(set));
        db.ExecSQL(u"savepoint u0"_s);
        EXPECT_FALSE(writes(2));
        db.ExecSQL(u"release u0"_s);
        EXPECT_FALSE(writes(3));
        EXPECT_EQ(db.ExecSQLScalar(u"show transaction_read_only"_s).toString(), u"on"_s);
        db.RollbackWork();
    }
    for (const char *end : {"rollback to savepoint a", "release a", "rollback to a; release a", "rollback and chain"}) {
        SCOPED_TRACE(end);
        ASSERT_TRUE(writes(1));
        db.ExecSQL(u"savepoint a"_s);
        db.ExecSQL(u"set transaction read only"_s);
        EXPECT_FALSE(writes(2));
        for (const QString &statement : QString::fromUtf8(end).split(u"; "_s))
            db.ExecSQL(statement);
        EXPECT_TRUE(writes(4));
        EXPECT_EQ(db.ExecSQLScalar(u"show transaction_read_only"_s).toString(), u"off"_s);
        db.RollbackWork();
    }
    // A commit's chain takes the READ ONLY in force, set inside a savepoint too.
    ASSERT_TRUE(writes(1));
    db.ExecSQL(u"savepoint a"_s);
    db.ExecSQL(u"set transaction read only"_s);
    db.ExecSQL(u"commit and chain"_s);
    EXPECT_FALSE(writes(5));
    db.RollbackWork();
}

// What the server takes at the start of a transaction still goes first after statements that
// take no snapshot, as the server's own client sends it.
TEST_F(Connection, WhatMustComeFirstGoesFirstAfterStatementsThatTakeNoSnapshot)
{
    db.SetManualTransactions(true);
    for (const QStringList &before : {QStringList{u"set local work_mem='2MB'"_s}, QStringList{u"show work_mem"_s, u"set search_path = public"_s},
                                      QStringList{u"set local work_mem='2MB'"_s, u"set transaction read only"_s}}) {
        SCOPED_TRACE(before.join(u" / "_s).toStdString());
        for (const QString &statement : before)
            db.ExecSQL(statement);
        EXPECT_NO_THROW(db.ExecSQL(u"set transaction isolation level serializable"_s));
        EXPECT_EQ(db.ExecSQLScalar(u"show transaction_isolation"_s).toString(), u"serializable"_s);
        db.RollbackWork();
    }
}

// A user's text that the server refuses as text goes back alone, every pending change kept:
// a mistyped SAVEPOINT, and a SET of the transaction with another statement after it.
TEST_F(Connection, AUsersTextTheServerRefusesGoesBackAlone)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS refused_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    const auto rows = [this] {
        return db.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM refused_t"_s).toString();
    };
    const auto undone = [this](const QString &sql) {
        try {
            db.ExecSQL(sql);
            ADD_FAILURE() << "no error";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone) << e.what();
        }
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
    };
    for (const char *text : {"savepoint 1", "savepoint", "savepoint s1; select 1", "SAVEPOINT select",
                             "set transaction read only; delete from refused_t"}) {
        SCOPED_TRACE(text);
        // At the start of a transaction, and after work.
        db.ExecSQL(u"commit"_s);
        undone(QString::fromUtf8(text));
        db.ExecSQL(u"insert into refused_t values (761)"_s);
        undone(QString::fromUtf8(text));
        EXPECT_EQ(rows(), u"761"_s);
        // The savepoints and marks after it work as ever.
        db.ExecSQL(u"savepoint ok"_s);
        db.ExecSQL(u"insert into refused_t values (762)"_s);
        undone(u"insert into refused_t values (1 / 0)"_s);
        db.ExecSQL(u"rollback to ok"_s);
        undone(u"insert into refused_t values (1 / 0)"_s);
        db.ExecSQL(u"insert into refused_t values (763)"_s);
        EXPECT_EQ(rows(), u"761,763"_s);
        db.ExecSQL(u"delete from refused_t"_s);
    }
    db.RollbackWork();
}

// A text that would have to come first in the transaction but that the server cannot read (a
// time zone named by one of its keywords) goes back alone: what the statements before it
// that took no snapshot did (a lock, a setting) stays.
TEST_F(Connection, ATextTheServerCannotReadGoesBackAloneAfterALock)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS refused_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    for (const char *text : {"set transaction read only; set time zone int", "set time zone zone",
                             "set transaction isolation level serializable; set time zone nulls"}) {
        SCOPED_TRACE(text);
        db.ExecSQL(u"set local work_mem = '2MB'"_s);
        db.ExecSQL(u"lock table refused_t in share mode"_s);
        try {
            db.ExecSQL(QString::fromUtf8(text));
            ADD_FAILURE() << "no error";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.SQLState(), u"42601"_s);
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone) << e.what();
        }
        ASSERT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
        EXPECT_EQ(db.ExecSQLScalar(u"show work_mem"_s).toString(), u"2MB"_s);
        EXPECT_EQ(db.ExecSQLScalar(u"select count(*) from pg_locks where pid = pg_backend_pid() and "
                                   "relation = 'refused_t'::regclass and mode = 'ShareLock' and granted"_s)
                      .toInt(),
                  1);
        db.RollbackWork();
    }
}

// READ ONLY set in the middle of a transaction stays in force until the transaction ends,
// wherever the program's marks are released or folded and over AND CHAIN.
TEST_F(Connection, ReadOnlySetInsideTheTransactionLastsUntilItEnds)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS ro_t (a int PRIMARY KEY)"_s);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    db.SetManualTransactions(true);
    const auto ins = [this](int a) { db.ExecSQL(u"insert into ro_t values (%1)"_s.arg(a)); };
    const auto refused = [this](int a) {
        try {
            db.ExecSQL(u"insert into ro_t values (%1)"_s.arg(a));
            ADD_FAILURE() << "stored " << a;
        } catch (const EDBError &e) {
            EXPECT_EQ(e.SQLState(), u"25006"_s) << e.what();
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone);
        }
    };
    const struct {
        const char *name;
        const char *set;
        std::function<void()> then; // what ends the subtransactions the setting was made in
    } cases[] = {
        {"a savepoint of the user's", "set transaction read only", [this] { db.ExecSQL(u"savepoint u0"_s); }},
        {"the savepoint released", "set transaction read only", [this] {
             db.ExecSQL(u"savepoint u0"_s);
             db.ExecSQL(u"release u0"_s);
         }},
        {"a fold of the marks", "SET LOCAL transaction_read_only = on", [this] {
             for (int i = 0; i < 70; ++i)
                 db.ExecSQL(u"select 1"_s);
         }},
        {"a unit of the program's", "set session transaction_read_only to true", [this] {
             db.StartTransaction();
             db.Commit();
         }},
        {"commit and chain", "set transaction read only", [this] { db.ExecSQL(u"commit and chain"_s); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ins(1);
        db.ExecSQL(QString::fromUtf8(c.set));
        refused(2);
        c.then();
        refused(3);
        EXPECT_EQ(db.ExecSQLScalar(u"show transaction_read_only"_s).toString(), u"on"_s);
        db.ExecSQL(u"commit"_s);
        // The next transaction writes again.
        ins(4);
        db.ExecSQL(u"commit"_s);
        EXPECT_EQ(watch.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM ro_t"_s).toString(),
                  u"1,4"_s);
        db.ExecSQL(u"delete from ro_t"_s);
        db.ExecSQL(u"commit"_s);
    }
    // An isolation level the server took between the marks changed nothing: the next
    // transaction's own level, set first in it, stays when the marks are released.
    db.ExecSQL(u"insert into ro_t values (5)"_s);
    db.ExecSQL(u"set transaction isolation level read committed"_s);
    db.ExecSQL(u"commit and chain"_s);
    db.ExecSQL(u"set transaction isolation level repeatable read"_s);
    ins(6);
    db.ExecSQL(u"savepoint s2"_s);
    ins(7);
    EXPECT_EQ(db.ExecSQLScalar(u"show transaction_isolation"_s).toString(), u"repeatable read"_s);
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
    db.RollbackWork();
}

// What the server takes only at the start of a transaction goes first, before the marks,
// while the transaction has run nothing else, however it began: it then works as the
// server's own client sends it, and the statements after it run in that transaction with
// their marks. Elsewhere it keeps its marks and fails alone; a failure of its own at the
// start aborts a transaction that holds nothing yet, and says so.
TEST_F(Connection, WhatMustComeFirstInATransactionGoesFirst)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS first_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    const QString isolation = u"SHOW transaction_isolation"_s;
    const QString readOnly = u"SHOW transaction_read_only"_s;
    const QString deferrable = u"SHOW transaction_deferrable"_s;
    const struct {
        QStringList statements; // run in turn at the start of the transaction
        QString show;
        const char *value;
        bool writes;   // the transaction may still write
        QString later; // what the server then refuses, for a change once the transaction has run
    } cases[] = {
        {{u"set transaction isolation level serializable"_s}, isolation, "serializable", true,
         u"set transaction isolation level read committed"_s},
        {{u"SET  TRANSACTION ISOLATION LEVEL REPEATABLE READ"_s}, isolation, "repeatable read", true,
         u"set transaction isolation level serializable"_s},
        {{u"/* ro */ set transaction read only"_s}, readOnly, "on", false, u"set transaction read write"_s},
        {{u"set transaction isolation level serializable"_s, u"set transaction read only, deferrable"_s},
         deferrable, "on", false, u"set transaction not deferrable"_s},
        {{u"set local transaction_isolation = 'repeatable read'"_s}, isolation, "repeatable read", true,
         u"set local transaction_isolation = 'serializable'"_s},
        {{u"set session transaction_read_only = on"_s}, readOnly, "on", false,
         u"set session transaction_read_only = off"_s},
        {{u"set transaction_deferrable to on"_s}, deferrable, "on", true, u"set transaction_deferrable to off"_s},
        {{u"set transaction isolation level repeatable read"_s, u"set transaction snapshot"_s}, isolation,
         "repeatable read", true, u"set transaction isolation level read committed"_s},
    };
    // How the transaction began.
    const struct {
        const char *what;
        std::function<void()> run;
    } starts[] = {
        {"after a commit", [this] { db.ExecSQL(u"commit"_s); }},
        {"after a typed begin", [this] {
             db.ExecSQL(u"commit"_s);
             db.ExecSQL(u"begin"_s);
         }},
        {"after a commit and chain", [this] {
             db.ExecSQL(u"select 1"_s);
             db.ExecSQL(u"commit and chain"_s);
         }},
    };
    const auto failsWith = [this](const QString &sql) {
        try {
            db.ExecSQL(sql);
            ADD_FAILURE() << "no error";
        } catch (const EDBError &e) {
            return e.TxOutcome();
        }
        return TDBTxOutcome::None;
    };
    for (const auto &start : starts) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.statements.join(u"; "_s).toStdString() + ", " + start.what);
            start.run();
            watch.ExecSQL(u"begin isolation level repeatable read"_s);
            const QString snapshot = watch.ExecSQLScalar(u"select pg_export_snapshot()"_s).toString();
            db.ClearTrace();
            for (QString statement : c.statements) {
                if (statement.endsWith(u"snapshot"_s))
                    statement += u" '"_s + snapshot + u"'"_s;
                EXPECT_NO_THROW(db.ExecSQL(statement));
                EXPECT_EQ(db.TraceTexts(true).constLast(), statement) << "no mark after it";
            }
            EXPECT_EQ(db.ExecSQLScalar(c.show).toString(), QString::fromUtf8(c.value));
            // Elsewhere (once a query took the transaction's snapshot; SHOW takes none) it keeps
            // its marks: the server refuses it, and it goes back alone.
            db.ExecSQL(u"select 1"_s);
            EXPECT_EQ(failsWith(c.later), TDBTxOutcome::Undone);
            if (c.writes) {
                db.ExecSQL(u"insert into first_t values (1)"_s);
                EXPECT_EQ(failsWith(u"insert into first_t values (1 / 0)"_s), TDBTxOutcome::Undone);
                db.ExecSQL(u"insert into first_t values (2)"_s);
            }
            EXPECT_EQ(db.ExecSQLScalar(c.show).toString(), QString::fromUtf8(c.value));
            EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
            db.ExecSQL(u"commit"_s);
            watch.ExecSQL(u"commit"_s);
            EXPECT_EQ(watch.ExecSQLScalar(u"SELECT count(*) FROM first_t"_s).toInt(), c.writes ? 2 : 0);
            db.ExecSQL(u"delete from first_t"_s);
        }
    }
    // Its own failure at the start aborts the transaction, which holds nothing yet; a text the
    // server refuses as text is none that must come first, and goes back alone.
    db.ExecSQL(u"commit"_s);
    EXPECT_EQ(failsWith(u"set transaction isolation level serialisable"_s), TDBTxOutcome::Undone);
    EXPECT_EQ(failsWith(u"set transaction snapshot '00000003-0000001B-1'"_s), TDBTxOutcome::Aborted);
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Failed);
    db.ExecSQL(u"rollback"_s);
    db.ExecSQL(u"insert into first_t values (3)"_s);
    EXPECT_EQ(failsWith(u"insert into first_t values (1 / 0)"_s), TDBTxOutcome::Undone);
    db.ExecSQL(u"commit"_s);
    EXPECT_EQ(watch.ExecSQLScalar(u"SELECT count(*) FROM first_t"_s).toInt(), 1);
}

// What must come first in a transaction still goes first after a statement that took no
// snapshot on the server, failed or not: one the server never parsed (a syntax error, a text
// cut short, several statements where one is prepared), a FETCH of a missing cursor. After one
// that did (a failing query, a missing table, a CLOSE) the server refuses it, and it goes back
// alone. In a savepoint of the user's the server refuses it too, and it goes back alone.
TEST_F(Connection, WhatMustComeFirstFollowsTheServersSnapshot)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS snap_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);
    const struct {
        const char *name;
        QStringList before; // each fails and goes back alone
        bool snapshot;      // the server took the snapshot for one of them
    } cases[] = {
        {"a syntax error", {u"selec 1"_s}, false},
        {"a misspelt word", {u"insert into snap_t valuse (1)"_s}, false},
        {"a cut statement", {u"insert into snap_t values ("_s}, false},
        {"several statements", {u"insert into snap_t values (1); select 1"_s}, false},
        {"a fetch of a missing cursor", {u"fetch 1 from nosuch"_s}, false},
        {"all of them", {u"selec 1"_s, u"select 1; select 2"_s, u"move next in nosuch"_s}, false},
        {"a failing query", {u"select 1 / 0"_s}, true},
        {"a missing table", {u"insert into nosuch values (1)"_s}, true},
        {"a close of a missing cursor", {u"close nosuch"_s}, true},
    };
    const auto outcome = [this](const QString &sql) {
        try {
            db.ExecSQL(sql);
        } catch (const EDBError &e) {
            EXPECT_EQ(e.SQLState(), u"25001"_s) << e.what();
            return e.TxOutcome();
        }
        return TDBTxOutcome::None;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *first : {"set transaction isolation level serializable", "set transaction read write"}) {
            SCOPED_TRACE(first);
            db.ExecSQL(u"commit"_s);
            const bool readWrite = QByteArray(first).endsWith("write");
            // READ WRITE changes something only where the transaction is read only.
            if (readWrite)
                db.ExecSQL(u"set transaction read only"_s);
            for (const QString &sql : c.before) {
                try {
                    db.ExecSQL(sql);
                    ADD_FAILURE() << "no error: " << sql.toStdString();
                } catch (const EDBError &e) {
                    EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone) << e.what();
                }
            }
            EXPECT_EQ(outcome(QString::fromUtf8(first)), c.snapshot ? TDBTxOutcome::Undone : TDBTxOutcome::None);
            EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
            const QString show = readWrite ? u"show transaction_read_only"_s : u"show transaction_isolation"_s;
            const QString taken = readWrite ? u"off"_s : u"serializable"_s;
            const QString kept = readWrite ? u"on"_s : u"read committed"_s;
            EXPECT_EQ(db.ExecSQLScalar(show).toString(), c.snapshot ? kept : taken);
        }
    }
    // In a savepoint of the user's.
    for (const char *first : {"set transaction isolation level serializable", "set transaction read write"}) {
        SCOPED_TRACE(first);
        db.ExecSQL(u"commit"_s);
        if (QByteArray(first).endsWith("write"))
            db.ExecSQL(u"set transaction read only"_s);
        db.ExecSQL(u"set local work_mem = '2MB'"_s);
        db.ExecSQL(u"savepoint a"_s);
        EXPECT_EQ(outcome(QString::fromUtf8(first)), TDBTxOutcome::Undone);
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
        EXPECT_EQ(db.ExecSQLScalar(u"show work_mem"_s).toString(), u"2MB"_s);
        // Once it is released, nothing stands in the way.
        db.ExecSQL(u"release a"_s);
        EXPECT_EQ(outcome(QString::fromUtf8(first)), TDBTxOutcome::None);
    }
    db.RollbackWork();
}

// READ WRITE set where the server takes it lasts: after a chain that began the transaction
// READ ONLY, the layer sets READ ONLY again nowhere, and the transaction writes, as the
// server's own client's does.
TEST_F(Connection, ReadWriteSetAfterAChainLasts)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS rw_t (a int PRIMARY KEY)"_s);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    db.SetManualTransactions(true);
    for (const char *chain : {"commit and chain", "rollback and chain"}) {
        for (const char *readWrite : {"set transaction read write", "set local transaction_read_only = off",
                                      "reset transaction_read_only"}) {
            SCOPED_TRACE(std::string(chain) + ", " + readWrite);
            db.ExecSQL(u"insert into rw_t values (1)"_s);
            // Between the marks, after a write: the layer keeps it through the chain.
            db.ExecSQL(u"set transaction read only"_s);
            db.ExecSQL(QString::fromUtf8(chain));
            EXPECT_EQ(db.ExecSQLScalar(u"show transaction_read_only"_s).toString(), u"on"_s);
            db.ExecSQL(QString::fromUtf8(readWrite));
            db.ExecSQL(u"insert into rw_t values (2)"_s);
            db.ExecSQL(u"savepoint a"_s);
            db.ExecSQL(u"insert into rw_t values (3)"_s);
            db.ExecSQL(u"release a"_s);
            for (int i = 0; i < 70; ++i) // a fold of the marks
                db.ExecSQL(u"select 1"_s);
            db.ExecSQL(u"insert into rw_t values (4)"_s);
            EXPECT_EQ(db.ExecSQLScalar(u"show transaction_read_only"_s).toString(), u"off"_s);
            db.ExecSQL(u"commit"_s);
            EXPECT_EQ(watch.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM rw_t"_s).toString(),
                      QString::fromUtf8(QByteArray(chain).startsWith("commit") ? "1,2,3,4" : "2,3,4"));
            db.ExecSQL(u"delete from rw_t"_s);
            db.ExecSQL(u"commit"_s);
        }
    }
}

// One exchange a statement, as before the marks: a fold of them every few dozen statements
// takes one more of bookkeeping.
// A statement sent between checks goes with them in one text: outside a transaction the
// server runs it as one, so a failed check before the statement keeps it from running and
// one after it undoes it; under the rule of the user's statements the marks go in the same
// text, and a failure goes back to the mark. The checks' rows are never the caller's, their
// failure says it is theirs, and the statement's own error points into its own text.
TEST_F(Connection, AStatementBetweenChecksRunsOnlyWhenTheyHold)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS chk_t (a int)"_s);
    const QString pass = u"SELECT 1 / 1 FROM generate_series(1, 3)"_s;
    const QString fail = u"SELECT 1 / 0"_s;
    // A check that locks, as only a transaction block allows.
    const QString lock = u"LOCK TABLE chk_t IN ACCESS EXCLUSIVE MODE"_s;
    const struct {
        const char *name;
        QStringList before;
        const char *statement;
        QStringList after;
        bool kept;        // the row stays
        int failedCheck;  // 0: no error; 1: a check's; 2: the statement's
    } cases[] = {
        {"every check holds", {lock, pass}, "INSERT INTO chk_t VALUES (1)", {pass}, true, 0},
        {"a check before fails", {fail}, "INSERT INTO chk_t VALUES (1)", {pass}, false, 1},
        {"a check after fails", {pass}, "INSERT INTO chk_t VALUES (1)", {fail}, false, 1},
        {"the statement fails", {pass}, "INSERT INTO chk_t valuse (1)", {pass}, false, 2},
        {"only a check after", {}, "INSERT INTO chk_t VALUES (1) -- one row", {pass}, true, 0},
    };
    for (const bool manual : {false, true}) {
        db.SetManualTransactions(manual);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (manual ? ", the user commits by hand" : ", auto-commit"));
            if (manual)
                db.ExecSQL(u"INSERT INTO chk_t VALUES (7)"_s);
            db.SetTraceEnabled(true);
            db.ClearTrace();
            const QString statement = QString::fromUtf8(c.statement);
            try {
                EXPECT_EQ(db.ExecSQLChecked(c.before, statement, c.after), 1);
                EXPECT_EQ(c.failedCheck, 0);
            } catch (const EDBError &e) {
                EXPECT_EQ(e.IsFailedCheck() ? 1 : 2, c.failedCheck) << e.what();
                EXPECT_EQ(e.SQL(), statement);
                if (c.failedCheck == 2) {
                    EXPECT_EQ(statement.mid(e.Position() - 1, 6), u"valuse"_s);
                }
                EXPECT_EQ(e.TxOutcome(), manual ? TDBTxOutcome::Undone : TDBTxOutcome::None);
            }
            EXPECT_EQ(db.TraceTexts(), QStringList{statement});
            EXPECT_EQ(db.TraceExchanges(), 1 + (manual && c.failedCheck ? 1 : 0));
            EXPECT_EQ(db.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM chk_t"_s).toString(),
                      QString(c.kept ? u"1"_s : QString()) + (manual ? (c.kept ? u",7"_s : u"7"_s) : QString()));
            if (manual)
                db.RollbackWork();
            else
                db.ExecSQL(u"DELETE FROM chk_t"_s);
        }
    }
    db.SetManualTransactions(false);
    // What cannot go between checks is refused before anything is sent.
    db.ClearTrace();
    for (const QString &text : {u"INSERT INTO chk_t VALUES (1); INSERT INTO chk_t VALUES (2)"_s,
                                u"INSERT INTO chk_t VALUES ('1"_s}) {
        EXPECT_FALSE(db.TakesChecks(text));
        EXPECT_THROW(db.ExecSQLChecked({pass}, text, {}), EDBError);
    }
    EXPECT_EQ(db.TraceExchanges(), 0);
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle);
}

// Runs the statements in one run as the case says it ends: all through (FailedUnit -1), or
// failing at FailedUnit, by its check or not, with Done through before it, the server telling
// which. The trace then holds the caller's texts that ran: not those after a failure, nor any
// of a text the server could not read but the one it stopped at.
void expectRun(TDBConnection &db, const QList<TDBConnection::TChecked> &Run, int FailedUnit, bool FailedCheck, int Done,
               std::optional<TDBTxOutcome> Outcome = std::nullopt)
{
    try {
        EXPECT_EQ(db.ExecSQLCheckedRun(Run), Run.size());
        EXPECT_EQ(FailedUnit, -1);
    } catch (const EDBError &e) {
        EXPECT_EQ(e.FailedUnit(), FailedUnit) << e.what();
        EXPECT_EQ(e.UnitsDone(), Done);
        EXPECT_EQ(e.IsFailedCheck(), FailedCheck);
        EXPECT_EQ(e.SQL(), Run.at(e.FailedUnit()).sql);
        if (e.SQL().contains(u"valuse"_s)) {
            EXPECT_EQ(e.SQL().mid(e.Position() - 1, 6), u"valuse"_s);
        }
        if (Outcome) {
            EXPECT_EQ(e.TxOutcome(), *Outcome);
        }
    }
    QStringList ran;
    for (int i = 0; i < Run.size(); ++i)
        if (FailedUnit < 0 || i < Done || i == FailedUnit)
            ran << Run.at(i).sql;
    EXPECT_EQ(db.TraceTexts(), ran);
}

// Statements between their checks in one run: one exchange, each committed on its own, so
// that those before one that fails stay and nothing after it runs; the error says which
// one failed and whether its check or the statement itself, and the session is back outside
// any transaction. Each unit's COMMIT ends a BEGIN of its own: the server warns of none.
// Only outside a transaction.
TEST_F(Connection, AStatementsRunCommitsEachAndStopsAtTheFirstFailure)
{
    QStringList notices;
    db.SetNoticeReceiver([&notices](const TDBNotice &n) { notices << n.severity + u": "_s + n.message; });
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS run_t (a int)"_s);
    const QString pass = u"SELECT 1 / 1"_s;
    const QString fail = u"SELECT 1 / 0"_s;
    const auto insert = [](int a) { return u"INSERT INTO run_t VALUES (%1)"_s.arg(a); };
    const struct {
        const char *name;
        QList<TDBConnection::TChecked> run;
        const char *kept;
        int failedUnit;  // -1: none
        bool failedCheck;
        int done;        // committed before the failure
    } cases[] = {
        {"all hold", {{{pass}, insert(1), {pass}}, {{pass}, insert(2), {}}, {{}, insert(3), {pass}}}, "1,2,3", -1, false, 3},
        {"the second's check fails", {{{pass}, insert(1), {}}, {{fail}, insert(2), {}}, {{pass}, insert(3), {}}}, "1",
         1, true, 1},
        {"the second's check after it fails", {{{pass}, insert(1), {}}, {{pass}, insert(2), {fail}}, {{}, insert(3), {}}},
         "1", 1, true, 1},
        {"the third itself fails", {{{}, insert(1), {}}, {{}, insert(2), {}}, {{pass}, u"INSERT INTO run_t VALUES (1 / 0)"_s, {}}},
         "1,2", 2, false, 2},
        // The server reads the whole text first: nothing runs.
        {"the third is misspelt", {{{}, insert(1), {}}, {{}, insert(2), {}}, {{pass}, u"INSERT INTO run_t valuse (3)"_s, {}}},
         "", 2, false, 0},
    };
    db.SetTraceEnabled(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db.TakesCheckedRun());
        db.ClearTrace();
        expectRun(db, c.run, c.failedUnit, c.failedCheck, c.done);
        // A unit that failed as it ran is rolled back in an exchange of its own.
        const bool textUnread = c.failedUnit > 0 && c.done == 0;
        EXPECT_EQ(db.TraceExchanges(), c.failedUnit < 0 || textUnread ? 1 : 2);
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle);
        EXPECT_EQ(db.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM run_t"_s).toString(),
                  QString::fromLatin1(c.kept));
        db.ExecSQL(u"DELETE FROM run_t"_s);
    }
    EXPECT_EQ(notices, QStringList());
    // Inside a transaction of the program's no run is taken.
    db.StartTransaction();
    EXPECT_FALSE(db.TakesCheckedRun());
    db.Rollback();
}

// Where the user commits by hand, a run goes into the user's transaction, each statement as
// the user's own go: those before one that fails stay pending, the one that fails is undone
// alone, none after it runs, and the transaction stays sound for the next statement. Nothing
// is committed. A run longer than the marks that may stand leaves one mark: a statement failing
// after it still goes back alone.
TEST_F(Connection, AStatementsRunWhereTheUserCommitsByHandStaysInTheUsersTransaction)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS runm_t (a int PRIMARY KEY)"_s);
    TDBConnection other;
    other.SetParams(db.Params());
    other.Open();
    const QString pass = u"SELECT 1 / 1"_s;
    const QString fail = u"SELECT 1 / 0"_s;
    const auto insert = [](int a) { return u"INSERT INTO runm_t VALUES (%1)"_s.arg(a); };
    const auto inserts = [&](int from, int to) {
        QList<TDBConnection::TChecked> run;
        for (int a = from; a <= to; ++a)
            run.append({{pass}, insert(a), {pass}});
        return run;
    };
    const auto with = [](QList<TDBConnection::TChecked> run, int at, const TDBConnection::TChecked &unit) {
        run[at] = unit;
        return run;
    };
    const struct {
        const char *name;
        QList<TDBConnection::TChecked> run;
        int failedUnit; // -1: none
        bool failedCheck;
        int done;       // pending before the failure
    } cases[] = {
        {"all hold", inserts(1, 3), -1, false, 3},
        {"the second's check fails", with(inserts(1, 3), 1, {{fail}, insert(2), {}}), 1, true, 1},
        {"the second's check after it fails", with(inserts(1, 3), 1, {{pass}, insert(2), {fail}}), 1, true, 1},
        {"the third is a key already there", with(inserts(1, 3), 2, {{pass}, insert(0), {}}), 2, false, 2},
        // The server reads the whole text first: nothing runs.
        {"the third is misspelt", with(inserts(1, 3), 2, {{}, u"INSERT INTO runm_t valuse (3)"_s, {}}), 2, false, 0},
        {"longer than the marks that may stand", inserts(1, 150), -1, false, 150},
        {"the 140th of them fails", with(inserts(1, 150), 139, {{pass}, insert(0), {}}), 139, false, 139},
        {"the 140th's check fails", with(inserts(1, 150), 139, {{fail}, insert(140), {}}), 139, true, 139},
    };
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The user's own work before it, and the run's inside the same transaction.
        db.ExecSQL(insert(0));
        ASSERT_TRUE(db.TakesCheckedRun());
        db.ClearTrace();
        expectRun(db, c.run, c.failedUnit, c.failedCheck, c.done, TDBTxOutcome::Undone);
        // One text, however long the run: a BEGIN and the base mark before it, and the way back
        // to the mark where one failed.
        EXPECT_LE(db.TraceExchanges(), 4);
        ASSERT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
        // The next statement that fails goes back alone, the run's work kept.
        EXPECT_THROW(db.ExecSQL(insert(0)), EDBError);
        ASSERT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
        const int kept = c.failedUnit < 0 ? int(c.run.size()) : c.done;
        EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM runm_t"_s).toInt(), 1 + kept);
        EXPECT_EQ(other.ExecSQLScalar(u"SELECT count(*) FROM runm_t"_s).toInt(), 0);
        db.CommitWork();
        EXPECT_EQ(other.ExecSQLScalar(u"SELECT count(*) FROM runm_t"_s).toInt(), 1 + kept);
        db.ExecSQL(u"DELETE FROM runm_t"_s);
        db.CommitWork();
    }
    // A transaction that failed takes no run.
    EXPECT_THROW(db.ExecSQL(u"set transaction snapshot '00000003-0000001B-1'"_s), EDBError);
    ASSERT_EQ(db.TransactionStatus(), TDBTxStatus::Failed);
    EXPECT_FALSE(db.TakesCheckedRun());
    db.RollbackWork();
    db.SetManualTransactions(false);
}

TEST_F(Connection, AScriptOfStatementsTakesOneExchangeEach)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS exch_t (a int)"_s);
    db.SetManualTransactions(true);
    db.ExecSQL(u"insert into exch_t values (0)"_s);
    db.SetTraceEnabled(true);
    for (int i = 1; i <= 320; ++i)
        db.ExecSQL(u"insert into exch_t values (%1)"_s.arg(i));
    EXPECT_LE(db.TraceExchanges(), 320 + 6);
    EXPECT_EQ(db.TraceTexts().size(), 320);
    db.RollbackWork();
}

// Right after the transaction ended, however it ended, the BEGIN the session sends is
// followed by the statement's savepoint like any other: a failing statement leaves the
// transaction it began usable.
TEST_F(Connection, TheStatementAfterAnEndedTransactionKeepsItsSavepoint)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS after_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);
    for (const char *end : {"commit", "rollback", "end", "abort", "commit and chain"}) {
        SCOPED_TRACE(end);
        db.ExecSQL(u"insert into after_t values (1)"_s);
        db.ExecSQL(QString::fromUtf8(end));
        db.ExecSQL(u"insert into after_t values (2)"_s);
        db.ClearTrace();
        try {
            db.ExecSQL(u"select 1/0"_s);
            ADD_FAILURE() << "no error";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone);
        }
        EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM after_t WHERE a = 2"_s).toInt(), 1);
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
        db.RollbackWork();
        db.ExecSQL(u"DELETE FROM after_t"_s);
        db.CommitWork();
    }
}

// Statements as the rule reads them, each sent in the user's transaction with pending work
// before it on the real server: what goes without the statement's savepoint is exactly what
// ends the transaction or moves savepoints; everything else that fails goes back alone.
// Keywords are ASCII in either case, and options in brackets are options.
TEST_F(Connection, TheRuleReadsStatementsAsTheServerDoes)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS rule_t (a int PRIMARY KEY)"_s);
    db.ExecSQL(u"ALTER TABLE rule_t CLUSTER ON rule_t_pkey"_s);
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);
    enum Outcome { Runs, Undone, Aborts, Ends };
    const struct {
        const char16_t *statement;
        bool savepoint;   // sent in a savepoint of its own
        Outcome outcome;
        bool noBegin;     // outside a transaction, no BEGIN goes before it
    } cases[] = {
        {u"insert into rule_t values (2)", true, Runs, false},
        {u"PREPARE q AS SELECT * FROM nosuchtable", true, Undone, false},
        {u"prepare q2 as select 1", true, Runs, false},
        {u"commıt", true, Undone, false},                  // dotless i: a name, no keyword
        {u"ſelect 1", true, Undone, false},                // long s
        {u"ＣＯＭＭＩＴ", true, Undone, false},            // full-width letters
        {u"REINDEX (VERBOSE) DATABASE nosuchdb", true, Undone, true},
        {u"REINDEX (CONCURRENTLY) TABLE rule_t", true, Undone, true},
        {u"REINDEX (CONCURRENTLY false) TABLE rule_t", true, Runs, false},
        {u"reindex (verbose) schema public", true, Undone, true},
        {u"CLUSTER (VERBOSE) rule_t", true, Runs, false},
        {u"cluster verbose", true, Undone, true},
        {u"vacuum rule_t", true, Undone, true},
        {u"commit prepared 'nosuch'", true, Undone, true},
        {u"create index concurrently rule_i on rule_t (a)", true, Undone, true},
        {u"begin", true, Runs, true},
        {u"savepoint mine", false, Runs, false},
        {u"savepoint 1", false, Undone, false},
        {u"release savepoint nosuch", false, Undone, false},
        {u"rollback to nosuch", false, Undone, true},
        {u"set transaction isolation level serializable", true, Undone, false},
        {u"COMMIT", false, Ends, true},
        {u"Rollback Work", false, Ends, true},
        {u"abort", false, Ends, true},
    };
    for (const auto &c : cases) {
        const QString statement = QString::fromUtf16(c.statement);
        SCOPED_TRACE(statement.toStdString());
        EXPECT_EQ(BeginsNoTransaction(statement), c.noBegin);
        db.ExecSQL(u"insert into rule_t values (1)"_s); // the user's pending work
        db.ClearTrace();
        TDBTxOutcome outcome = TDBTxOutcome::None;
        bool failed = false;
        try {
            db.ExecSQL(statement);
        } catch (const EDBError &e) {
            failed = true;
            outcome = e.TxOutcome();
        }
        const QStringList sent = db.TraceTexts(true);
        // Between the mark the pending work left and one of its own.
        EXPECT_EQ(sent.value(sent.indexOf(statement) + 1) == u"SAVEPOINT tessaly_done"_s, c.savepoint)
            << sent.join(u" | ").toStdString();
        switch (c.outcome) {
        case Runs:
            EXPECT_FALSE(failed);
            break;
        case Undone:
            EXPECT_TRUE(failed);
            EXPECT_EQ(outcome, TDBTxOutcome::Undone);
            break;
        case Aborts:
            EXPECT_TRUE(failed);
            EXPECT_EQ(outcome, TDBTxOutcome::Aborted);
            EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Failed);
            break;
        case Ends:
            EXPECT_FALSE(failed);
            EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle);
            break;
        }
        if (c.outcome == Runs || c.outcome == Undone) {
            EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
            EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM rule_t WHERE a = 1"_s).toInt(), 1);
        }
        db.RollbackWork();
        db.ExecSQL(u"DEALLOCATE ALL"_s);
        db.ExecSQL(u"DELETE FROM rule_t"_s);
        db.CommitWork();
    }
}

// The program's own reads of the catalogs in the user's transaction (a result's key, a list
// of tables) go in a savepoint that is rolled back with them: no lock stays behind.
TEST_F(Connection, TheProgramsCatalogReadsLeaveNoLocks)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS locks_t (a int PRIMARY KEY, b text)"_s);
    db.SetManualTransactions(true);
    db.ExecSQL(u"insert into locks_t values (1, 'x')"_s);
    // Another session looks: a read of the session's own would hold locks itself.
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    const auto catalogLocks = [&] {
        return watch
            .ExecSQLScalar(u"SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                           "WHERE l.pid = :PID AND c.relnamespace = 'pg_catalog'::regnamespace"_s,
                           {db.BackendPID()})
            .toInt();
    };
    ASSERT_EQ(catalogLocks(), 0);
    TDBQuery list(&db);
    list.SetCatalogRead(true);
    list.Open(u"SELECT schemaname, tablename FROM pg_tables ORDER BY 1, 2"_s);
    list.FetchAll();
    list.Close();
    TDBQuery keyed(&db);
    keyed.SetDeferKeyLookup(true);
    keyed.Open(u"SELECT * FROM locks_t"_s);
    keyed.LookUpKey();
    EXPECT_TRUE(keyed.CanModify());
    EXPECT_EQ(catalogLocks(), 0);
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
    db.RollbackWork();
}

TEST_F(Connection, TextGoesToTheServerUnchangedWithoutParameters)
{
    // No parameter markers are read: casts and ":x" in bodies stay as written.
    db.ExecSQL(u"CREATE FUNCTION colon(x int) RETURNS int LANGUAGE plpgsql AS "
               "'DECLARE y int; BEGIN y := x::int; RETURN y; END'"_s);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT colon(7)"_s).toString(), u"7"_s);
}

TEST_F(Connection, NoticesReachTheReceiver)
{
    QList<TDBNotice> notices;
    db.SetNoticeReceiver([&](const TDBNotice &n) { notices.append(n); });
    db.ExecSQL(u"DO $$ BEGIN RAISE NOTICE 'PLDBGBREAK:%', 4711; RAISE WARNING 'careful'; END $$"_s);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].severity, u"NOTICE"_s);
    EXPECT_EQ(notices[0].Text(), u"NOTICE: PLDBGBREAK:4711"_s);
    EXPECT_EQ(notices[1].Text(), u"WARNING: careful"_s);
}

TEST_F(Connection, TheWaitHookCancelsALongStatement)
{
    int calls = 0;
    db.SetWaitHook([&] { return ++calls >= 4; }); // "Esc" after about 200 ms
    try {
        db.ExecSQL(u"SELECT pg_sleep(30)"_s);
        FAIL() << "not cancelled";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsCancelled());
        EXPECT_EQ(e.Message(), u"ERROR: canceling statement due to user request"_s);
    }
    EXPECT_GE(calls, 4);
    EXPECT_EQ(db.CancelsSent(), 1);
    db.SetWaitHook({});
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT 'usable'"_s).toString(), u"usable"_s);
}

TEST_F(Connection, TheWaitHookIsAskedWhileAnAnswerComesInSmallPieces)
{
    // Rows 30 ms apart: no single wait reaches the hook's 50 ms, the statement's 600 ms
    // do. A hook asked per wait would never be asked.
    int calls = 0;
    db.SetWaitHook([&] {
        ++calls;
        return false;
    });
    db.ExecSQL(u"SELECT pg_sleep(0.03) FROM generate_series(1, 20)"_s);
    EXPECT_GT(calls, 0);
}

// What the code that a wait hook lets run does to the session under the statement.
struct HookIntrusion {
    const char *name;
    std::function<void(TDBConnection &)> intrude;
    bool closes;
};

class HookIntrudes : public dbtest::DbTest, public ::testing::WithParamInterface<HookIntrusion> {
protected:
    static void SetUpTestSuite() { createDatabase(u"dbconnection_hook"_s); }
};

TEST_P(HookIntrudes, TheRunningStatementEndsCleanlyAndTheSessionIsKnown)
{
    // Each way a statement waits: run to its end, a query that reads ahead, a scalar.
    const std::function<void()> statements[] = {
        [&] { db.ExecSQL(u"SELECT pg_sleep(30)"_s); },
        [&] {
            TDBQuery q(&db);
            q.Open(u"SELECT pg_sleep(30)"_s);
        },
        [&] { db.ExecSQLScalar(u"SELECT pg_sleep(30)::text"_s); },
    };
    for (const auto &statement : statements) {
        if (!db.Connected()) {
            ASSERT_TRUE(dbtest::open(db, *s_fresh));
        }
        int calls = 0;
        std::optional<EDBError> intruderError;
        bool busyInside = false;
        db.SetWaitHook([&] {
            if (++calls == 3) {
                busyInside = db.Busy() && db.Waiting();
                try {
                    GetParam().intrude(db);
                } catch (const EDBError &e) {
                    intruderError = e;
                }
            }
            return calls >= 6;
        });
        try {
            statement();
            ADD_FAILURE() << "the statement reported success";
        } catch (const EDBError &e) {
            EXPECT_TRUE(GetParam().closes ? e.IsConnectionLost() : e.IsCancelled()) << e.what();
        }
        db.SetWaitHook({});
        EXPECT_TRUE(busyInside);
        EXPECT_FALSE(db.Waiting());
        EXPECT_EQ(db.Connected(), !GetParam().closes);
        if (!GetParam().closes) {
            ASSERT_TRUE(intruderError);
            EXPECT_EQ(intruderError->Message(), dbmsg::sessionBusy());
            EXPECT_EQ(db.ExecSQLScalar(u"SELECT 'usable'"_s).toString(), u"usable"_s);
        } else {
            EXPECT_THROW(db.ExecSQL(u"SELECT 1"_s), EDBError);
        }
    }
    // Nothing of ours still runs on the server (a closed session's statement was
    // cancelled too: the server would not notice the closed socket while it sleeps).
    QString running;
    for (int i = 0; i < 100 && running != u"0"_s; ++i) {
        if (i > 0)
            QThread::msleep(50);
        running = s_fresh->scalar(sleepersSQL(s_fresh->name()));
    }
    EXPECT_EQ(running, u"0"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Connection, HookIntrudes,
    ::testing::Values(
        HookIntrusion{"AStatementIsRefused", [](TDBConnection &c) { c.ExecSQL(u"SELECT 1"_s); }, false},
        HookIntrusion{"AQueryIsRefused",
                      [](TDBConnection &c) {
                          TDBQuery q(&c);
                          q.Open(u"SELECT 1"_s);
                      },
                      false},
        HookIntrusion{"TheSessionCloses", [](TDBConnection &c) { c.Close(); }, true},
        HookIntrusion{"TheSessionClosesWhileACancelIsUnderWay",
                      [](TDBConnection &c) {
                          c.Cancel();
                          c.Close();
                      },
                      true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Connection, CancelFromAnotherThreadWhileTheSessionClosesAndReopens)
{
    // Another thread asks to cancel all the time while the owning thread runs,
    // closes and reopens the session: no request may reach a freed session.
    std::atomic<bool> stop = false;
    std::atomic<int> requests = 0;
    std::thread ui([&] {
        while (!stop) {
            db.Cancel();
            ++requests;
            QThread::msleep(15); // each request is a thread and a connection of its own
        }
    });
    for (int round = 0; round < 20; ++round) {
        try {
            db.ExecSQL(u"SELECT pg_sleep(0.02)"_s);
        } catch (const EDBError &e) {
            EXPECT_TRUE(e.IsCancelled()) << e.what();
        }
        db.Close();
        ASSERT_TRUE(dbtest::open(db, *s_fresh));
    }
    stop = true;
    ui.join();
    EXPECT_GT(requests.load(), 0);
}

// A statement stopped by Esc right after one cancelled from another thread goes back alone and
// says so, as the first did, whether Esc met it running or still waiting for the first cancel to
// reach the server: the transaction's work before them stays.
TEST_F(Connection, EscAfterACancelFromAnotherThreadSaysTheStatementWentBack)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS esc_t (a int)"_s);
    db.SetManualTransactions(true);
    db.ExecSQL(u"insert into esc_t values (1)"_s);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        std::thread ui([&] {
            for (int i = 0; i < 200 && s_fresh->scalar(sleepersSQL(s_fresh->name())) != u"1"_s; ++i)
                QThread::msleep(10);
            db.Cancel();
        });
        try {
            db.ExecSQL(u"SELECT pg_sleep(30)"_s);
            ADD_FAILURE() << "not cancelled";
        } catch (const EDBError &e) {
            EXPECT_TRUE(e.IsCancelled()) << e.what();
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone);
        }
        ui.join();
        // Esc at once.
        db.SetWaitHook([] { return true; });
        try {
            db.ExecSQL(u"SELECT pg_sleep(30)"_s);
            ADD_FAILURE() << "not cancelled";
        } catch (const EDBError &e) {
            EXPECT_TRUE(e.IsCancelled()) << e.what();
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone) << e.what();
        }
        db.SetWaitHook({});
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
        EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM esc_t"_s).toInt(), 1);
        db.ExecSQL(u"insert into esc_t values (2)"_s);
        db.ExecSQL(u"delete from esc_t where a = 2"_s);
    }
    db.RollbackWork();
}

TEST_F(Connection, CancelFromAnotherThreadEndsTheStatementOnTheServer)
{
    // The other thread cancels once the server runs the sleep: a request before that finds
    // no statement to cancel and is not sent.
    std::thread ui([&] {
        for (int i = 0; i < 200 && s_fresh->scalar(sleepersSQL(s_fresh->name())) != u"1"_s; ++i)
            QThread::msleep(50);
        db.Cancel();
    });
    // A cancel that never reached the statement would let it sleep its 30 s and succeed.
    try {
        db.ExecSQL(u"SELECT pg_sleep(30)"_s);
        ADD_FAILURE() << "not cancelled";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsCancelled()) << e.what();
    }
    ui.join();
    // The server no longer runs it (the backend reports its new state a moment later).
    QString running;
    for (int i = 0; i < 100 && running != u"0"_s; ++i) {
        if (i > 0)
            QThread::msleep(50);
        running = db.ExecSQLScalar(sleepersSQL(s_fresh->name())).toString();
    }
    EXPECT_EQ(running, u"0"_s);
}

// The next statement waits until an earlier cancel request has reached the server, so that
// the request cannot stop it; a stop asked during that wait is meant for the statement
// waiting and stops it once it is sent, not lost because none was running yet.
TEST_F(Connection, AStopAskedWhileAnEarlierCancelIsUnderWayStopsTheNextStatement)
{
    const testsupport::SlowRelay relay(s_fresh->server().port, std::chrono::milliseconds(1000));
    ASSERT_NE(relay.port(), 0);
    TDBConnection slow;
    dbtest::setParams(slow, s_fresh->server(), s_fresh->name());
    slow.SetParam(u"Server"_s, u"127.0.0.1"_s);
    slow.SetParam(u"Port"_s, QString::number(relay.port()));
    ASSERT_NO_THROW(slow.Open());
    std::atomic<bool> armed = false;
    int asksWhileArmed = 0;
    slow.SetWaitHook([&] {
        if (armed && ++asksWhileArmed == 1)
            slow.Cancel();
        return false;
    });
    // The first statement ends before its cancel, held by the relay, reaches the server.
    std::thread ui([&] {
        QThread::msleep(20);
        slow.Cancel();
    });
    try {
        slow.ExecSQL(u"SELECT pg_sleep(0.2)"_s);
    } catch (const EDBError &) {
    }
    ui.join();
    armed = true;
    try {
        slow.ExecSQL(u"SELECT pg_sleep(8)"_s);
        ADD_FAILURE() << "the stop asked while the statement waited to be sent was lost";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsCancelled()) << e.what();
    }
    EXPECT_GE(asksWhileArmed, 1);
    slow.SetWaitHook({});
    slow.Close();
}

// A unit of work inside the user's open transaction, as the windows run their reads there:
// a savepoint, the read, then the savepoint released or rolled back. Every statement takes
// a while (the scripted session asks the wait hook in between, the way a statement of a
// loaded server does), and the hook answers as the case says. Whatever it answers, and
// whenever a cancel is asked, the layer's own savepoint statements run to their end, so
// the user's transaction is never aborted by a cancel of ours; only the read may be
// cancelled. On a server a cancel that lands on a savepoint statement aborts the
// transaction; the scripted session does the same.
TEST(CancelTarget, OnlyTheStatementMeantIsCancelledAndTheUsersTransactionGoesOn)
{
    enum Ask { EscAllAlong, EscAsABookkeepingStatementEnds, CancelDuringBookkeeping, CancelWhileIdle };
    const struct {
        const char *what;
        Ask ask;
        bool readCancelled;
        int cancelsSent;
    } cases[] = {
        {"Esc held all along", EscAllAlong, true, 1},
        {"Esc just as each savepoint statement finishes", EscAsABookkeepingStatementEnds, false, 0},
        {"Cancel() from elsewhere while a savepoint statement runs", CancelDuringBookkeeping, false, 0},
        {"Cancel() while the session waits for nothing", CancelWhileIdle, false, 0},
    };
    for (const auto &c : cases) {
        auto server = std::make_shared<TDBFakeServer>();
        server->OnMatch(u"^(SAVEPOINT|RELEASE|ROLLBACK TO) "_s).Waits(3);
        server->On(u"SELECT users_work"_s).Affects(1).Waits(3);
        server->On(u"SELECT catalog_read"_s).Columns({u"n:int4"_s}).Row({u"7"_s}).Waits(3);
        server->On(u"SELECT 1"_s).Columns({u"n:int4"_s}).Row({u"1"_s});
        TDBConnection db;
        db.OpenFake(server);
        db.ExecSQL(u"BEGIN"_s);
        db.ExecSQL(u"SELECT users_work"_s);
        if (c.ask == CancelWhileIdle)
            db.Cancel();
        int asks = 0;
        db.SetWaitHook([&] {
            const QString running = server->Received().last();
            const bool bookkeeping = !running.startsWith(u"SELECT"_s);
            const bool lastAsk = ++asks % 3 == 0;
            switch (c.ask) {
            case EscAllAlong:
                return true;
            case EscAsABookkeepingStatementEnds:
                return bookkeeping && lastAsk;
            case CancelDuringBookkeeping:
                if (bookkeeping)
                    db.Cancel();
                return false;
            case CancelWhileIdle:
                break;
            }
            return false;
        });
        bool cancelled = false;
        db.StartTransaction();
        try {
            EXPECT_EQ(db.ExecSQLScalar(u"SELECT catalog_read"_s).toInt(), 7) << c.what;
            db.Commit();
        } catch (const EDBError &e) {
            cancelled = e.IsCancelled();
            EXPECT_TRUE(cancelled) << c.what << ": " << e.what();
            db.Rollback();
        }
        db.SetWaitHook({});
        EXPECT_EQ(cancelled, c.readCancelled) << c.what;
        EXPECT_EQ(db.CancelsSent(), c.cancelsSent) << c.what;
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction) << c.what;
        EXPECT_EQ(db.TransactionDepth(), 0) << c.what;
        EXPECT_NO_THROW(EXPECT_EQ(db.ExecSQLScalar(u"SELECT 1"_s).toInt(), 1)) << c.what;
    }
}

// Another thread may ask for a cancel while the statement is still being sent: the server
// may run it already, so the request is for it and goes out once the send is done. A
// bookkeeping statement sent meanwhile still runs to its end, and nothing is left over
// for the statement after it.
TEST(CancelTarget, ACancelAskedWhileTheStatementIsSentReachesIt)
{
    const struct {
        const char *what;
        QString cancelledOnArrival;
        bool readCancelled;
        int cancelsSent;
    } cases[] = {
        {"the read itself", u"SELECT long_read"_s, true, 1},
        {"the savepoint before it", u"SAVEPOINT"_s, false, 0},
    };
    for (const auto &c : cases) {
        auto server = std::make_shared<TDBFakeServer>();
        server->OnMatch(u"^(SAVEPOINT|RELEASE|ROLLBACK TO) "_s).Waits(1);
        server->On(u"SELECT long_read"_s).Columns({u"n:int4"_s}).Row({u"7"_s}).Waits(3);
        TDBConnection db;
        db.OpenFake(server);
        server->SetOnArrival([&](const QString &folded) {
            if (folded.startsWith(c.cancelledOnArrival))
                db.Cancel();
        });
        db.ExecSQL(u"BEGIN"_s);
        db.StartTransaction();
        bool cancelled = false;
        try {
            EXPECT_EQ(db.ExecSQLScalar(u"SELECT long_read"_s).toInt(), 7) << c.what;
            db.Commit();
        } catch (const EDBError &e) {
            cancelled = e.IsCancelled();
            EXPECT_TRUE(cancelled) << c.what << ": " << e.what();
            db.Rollback();
        }
        EXPECT_EQ(cancelled, c.readCancelled) << c.what;
        EXPECT_EQ(db.CancelsSent(), c.cancelsSent) << c.what;
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction) << c.what;
    }
}

// Esc while an earlier cancel is still on its way to the server gives the statement up before
// it is sent: nothing of it ran, and the transaction's work stays pending, which the error says.
TEST_F(Connection, AStatementGivenUpBeforeItWasSentSaysItWentBack)
{
    auto server = std::make_shared<TDBFakeServer>();
    server->SetFailUnscripted(false);
    TDBConnection session;
    session.OpenFake(server);
    session.SetManualTransactions(true);
    server->SetOnArrival([](const QString &folded) {
        if (folded.startsWith(u"SELECT pg_sleep"_s))
            throw EDBError::cancelledByUser();
    });
    session.ExecSQL(u"insert into t values (1)"_s);
    try {
        session.ExecSQL(u"SELECT pg_sleep(30)"_s);
        ADD_FAILURE() << "not given up";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsCancelled()) << e.what();
        EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone);
    }
    EXPECT_EQ(session.TransactionStatus(), TDBTxStatus::InTransaction);
    EXPECT_NO_THROW(session.ExecSQL(u"insert into t values (2)"_s));
}

// The user commits by hand: whatever ended the last transaction, the next statement that
// needs one begins it, and the program's own units and writes stay inside it.
TEST_F(Connection, ManualTransactionsBeginBeforeTheNextStatementThatNeedsOne)
{
    db.ExecSQL(u"CREATE TABLE manual_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);
    const auto sent = [this](const std::function<void()> &Run) {
        db.ClearTrace();
        Run();
        return db.TraceTexts(true);
    };
    const struct {
        const char *what;
        std::function<void()> run;
        QStringList sent;
    } cases[] = {
        {"a statement", [this] { db.ExecSQL(u"INSERT INTO manual_t VALUES (1)"_s); },
         {u"BEGIN"_s, u"SAVEPOINT tessaly_base"_s, u"INSERT INTO manual_t VALUES (1)"_s,
          u"SAVEPOINT tessaly_done"_s}},
        {"a query", [this] { db.ExecSQLScalar(u"SELECT count(*) FROM manual_t"_s); },
         {u"BEGIN"_s, u"SAVEPOINT tessaly_base"_s, u"SELECT count(*) FROM manual_t"_s,
          u"SAVEPOINT tessaly_done"_s}},
        {"a unit of the program's", [this] {
             db.StartTransaction();
             db.ExecSQL(u"INSERT INTO manual_t VALUES (2)"_s);
             db.Commit();
         },
         {u"BEGIN"_s, u"SAVEPOINT tessaly_unit_1"_s, u"INSERT INTO manual_t VALUES (2)"_s,
          u"RELEASE SAVEPOINT tessaly_unit_1"_s}},
        {"a statement that cannot run inside one", [this] { db.ExecSQL(u"VACUUM manual_t"_s); },
         {u"VACUUM manual_t"_s}},
        // Outside a transaction there is no savepoint to go back to: a BEGIN would only be
        // aborted by it.
        {"a rollback to a savepoint",
         [this] { EXPECT_THROW(db.ExecSQL(u"ROLLBACK TO SAVEPOINT nosuch"_s), EDBError); },
         {u"ROLLBACK TO SAVEPOINT nosuch"_s}},
    };
    // What ended the last transaction: a statement, or a connection made again.
    const struct {
        const char *what;
        std::function<void()> run;
    } ends[] = {
        {"COMMIT", [this] { db.ExecSQL(u"COMMIT"_s); }},
        {"ROLLBACK", [this] { db.ExecSQL(u"ROLLBACK"_s); }},
        {"END", [this] { db.ExecSQL(u"END"_s); }},
        {"ABORT", [this] { db.ExecSQL(u"ABORT"_s); }},
        {"a new connection", [this] {
             db.Close();
             ASSERT_TRUE(dbtest::open(db, *s_fresh));
             db.SetTraceEnabled(true);
         }},
    };
    for (const auto &c : cases) {
        for (const auto &end : ends) {
            end.run();
            ASSERT_EQ(db.TransactionStatus(), TDBTxStatus::Idle) << end.what;
            EXPECT_EQ(sent(c.run), c.sent) << c.what << " after " << end.what;
            db.RollbackWork();
        }
    }
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM manual_t"_s).toInt(), 0);
}

// A COMMIT of a failed transaction is rolled back by the server: the commit says so, and
// until then the session names the statement that failed it.
TEST_F(Connection, CommitWorkOfAFailedTransactionSaysItRolledBack)
{
    db.ExecSQL(u"CREATE TABLE failed_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    db.ExecSQL(u"INSERT INTO failed_t VALUES (1)"_s);
    EXPECT_EQ(db.AbortingStatement(), QString());
    // Inside a unit of the program's a statement has no mark of its own: its failure fails
    // the transaction until the unit's owner rolls it back.
    db.StartTransaction();
    EXPECT_THROW(db.ExecSQL(u"SELECT 1 / 0"_s), EDBError);
    EXPECT_EQ(db.AbortingStatement(), u"SELECT 1 / 0"_s);
    EXPECT_THROW(db.ExecSQL(u"SELECT 1"_s), EDBError);
    EXPECT_EQ(db.AbortingStatement(), u"SELECT 1 / 0"_s);
    try {
        db.CommitWork();
        ADD_FAILURE() << "the commit reported success";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Message(), dbmsg::rolledBack());
    }
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle);
    EXPECT_EQ(db.AbortingStatement(), QString());
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM failed_t"_s).toInt(), 0);
    db.RollbackWork();
}

// A statement of the user's that ends a failed transaction without asking for a rollback
// (COMMIT, END, COMMIT AND CHAIN, PREPARE TRANSACTION) is answered by the server with one:
// whichever way it was sent, it fails and says the transaction was rolled back, naming the
// statement that had failed it. Another session finds the work gone, and the session goes on.
TEST_F(Connection, AUsersCommitOfAFailedTransactionSaysItRolledBack)
{
    db.ExecSQL(u"CREATE TABLE gone_t (a int PRIMARY KEY)"_s);
    db.SetManualTransactions(true);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    const QString culprit = u"select 1 / 0"_s; // inside a unit of the program's: aborts
    enum Path { SessionExec, Scalar, QueryExec, QueryOpen };
    const std::pair<Path, const char *> paths[] = {
        {SessionExec, "the session's ExecSQL"}, {Scalar, "a scalar"},
        {QueryExec, "a query's ExecSQL"}, {QueryOpen, "a query's Open"},
    };
    const struct {
        const char *statement;
        bool rolledBack; // false: the rollback was asked for
        TDBTxStatus after;
    } cases[] = {
        {"commit", true, TDBTxStatus::Idle},
        {"END", true, TDBTxStatus::Idle},
        {"commit and chain", true, TDBTxStatus::InTransaction},
        {"prepare transaction 'x'", true, TDBTxStatus::Idle},
        {"rollback", false, TDBTxStatus::Idle},
        {"abort", false, TDBTxStatus::Idle},
        {"rollback and chain", false, TDBTxStatus::InTransaction},
    };
    for (const auto &[path, pathName] : paths) {
        for (const auto &c : cases) {
            const QString statement = QString::fromUtf8(c.statement);
            SCOPED_TRACE(std::string(c.statement) + " through " + pathName);
            db.ExecSQL(u"insert into gone_t values (1), (2)"_s);
            db.StartTransaction();
            EXPECT_THROW(db.ExecSQL(culprit), EDBError);
            ASSERT_EQ(db.TransactionStatus(), TDBTxStatus::Failed);
            const quint64 serial = db.TransactionSerial();
            std::optional<EDBError> error;
            try {
                TDBQuery q(&db);
                switch (path) {
                case SessionExec: db.ExecSQL(statement); break;
                case Scalar: db.ExecSQLScalar(statement); break;
                case QueryExec: q.ExecSQL(statement); break;
                case QueryOpen: q.Open(statement); break;
                }
            } catch (const EDBError &e) {
                error = e;
            }
            if (c.rolledBack) {
                ASSERT_TRUE(error.has_value()) << "reported as done";
                EXPECT_EQ(error->Message(), dbmsg::rolledBack());
                EXPECT_EQ(error->Kind(), TDBErrorKind::Client);
                EXPECT_EQ(error->SQL(), statement);
                EXPECT_EQ(error->TxOutcome(), TDBTxOutcome::RolledBack);
                EXPECT_EQ(error->AbortedBy(), culprit);
            } else {
                EXPECT_FALSE(error.has_value()) << error->what();
            }
            EXPECT_EQ(db.TransactionStatus(), c.after);
            EXPECT_EQ(db.TransactionSerial(), serial + 1);
            EXPECT_EQ(db.TransactionDepth(), 0);
            EXPECT_EQ(db.AbortingStatement(), QString());
            EXPECT_EQ(watch.ExecSQLScalar(u"SELECT count(*) FROM gone_t"_s).toInt(), 0);
            // The session goes on: the next statement runs, and a failing one goes back alone.
            EXPECT_EQ(db.ExecSQL(u"insert into gone_t values (3)"_s), 1);
            try {
                db.ExecSQL(u"insert into gone_t values (1 / 0)"_s);
                ADD_FAILURE() << "no error";
            } catch (const EDBError &e) {
                EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone);
            }
            db.RollbackWork();
        }
    }
    // Outside a transaction nothing was rolled back, whatever tag the server answers with.
    ASSERT_EQ(db.TransactionStatus(), TDBTxStatus::Idle);
    for (const QString &statement : {u"prepare transaction 'x'"_s, u"commit"_s, u"end"_s}) {
        EXPECT_NO_THROW(db.ExecSQL(statement)) << statement.toStdString();
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle);
    }
}

// On a server that takes no prepared transactions (the test server's max_prepared_transactions
// is 0) PREPARE TRANSACTION would only roll the transaction back: it is refused before it is
// sent, whichever way it comes and however its name is spelt, and the transaction stays open
// and sound with its work. The setting is read once a session.
TEST_F(Connection, PrepareTransactionIsRefusedWhereTheServerTakesNone)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS prep_t (a int PRIMARY KEY)"_s);
    ASSERT_EQ(db.ExecSQLScalar(u"SHOW max_prepared_transactions"_s).toString(), u"0"_s);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    db.SetTraceEnabled(true);
    bool settingRead = false;
    for (const QString &statement : {u"PREPARE TRANSACTION 'tessaly_x'"_s, u"prepare transaction $$a$$"_s,
                                     u"prepare transaction $t$a$t$"_s, u"prepare transaction E'a'"_s,
                                     u"prepare transaction U&'\\0061'"_s}) {
        SCOPED_TRACE(statement.toStdString());
        const struct {
            const char *what;
            bool manual;
            std::function<void()> run;
        } cases[] = {
            {"the session's ExecSQL, committed by hand", true, [&] { db.ExecSQL(statement); }},
            {"a query's Open, committed by hand", true, [&] { TDBQuery(&db).Open(statement); }},
            {"a query's ExecSQL after a typed BEGIN", false, [&] { TDBQuery(&db).ExecSQL(statement); }},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            db.SetManualTransactions(c.manual);
            if (!c.manual)
                db.ExecSQL(u"begin"_s);
            db.ExecSQL(u"insert into prep_t values (1)"_s);
            db.ClearTrace();
            try {
                c.run();
                ADD_FAILURE() << "no error";
            } catch (const EDBError &e) {
                EXPECT_EQ(e.Message(), dbmsg::preparedTransactionsOff());
                EXPECT_EQ(e.Kind(), TDBErrorKind::Client);
                EXPECT_EQ(e.SQL(), statement);
                EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::None);
            }
            EXPECT_FALSE(db.TraceTexts(true).contains(statement)) << "sent";
            EXPECT_EQ(db.TraceTexts(true).count(u"SHOW max_prepared_transactions"_s), settingRead ? 0 : 1);
            settingRead = true;
            EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
            db.ExecSQL(u"insert into prep_t values (2)"_s);
            db.ExecSQL(u"commit"_s);
            EXPECT_EQ(watch.ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM prep_t"_s).toString(),
                      u"1,2"_s);
            db.ExecSQL(u"delete from prep_t"_s);
            db.ExecSQL(u"commit"_s);
        }
    }
    EXPECT_TRUE(dbmsg::preparedTransactionsOff().contains(u"max_prepared_transactions"_s));
}

// A statement of the user's that fails and takes the transaction with it (a COMMIT whose
// deferred check fails) says the transaction was rolled back, not merely that it failed.
TEST_F(Connection, AFailureThatEndsTheTransactionSaysItRolledBack)
{
    db.ExecSQL(u"CREATE TABLE deferred_t (a int UNIQUE DEFERRABLE INITIALLY DEFERRED)"_s);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    for (const bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "committed by hand" : "begun by a typed BEGIN");
        db.SetManualTransactions(manual);
        if (!manual)
            db.ExecSQL(u"begin"_s);
        db.ExecSQL(u"insert into deferred_t values (1), (1)"_s);
        try {
            db.ExecSQL(u"commit"_s);
            ADD_FAILURE() << "committed";
        } catch (const EDBError &e) {
            EXPECT_EQ(e.SQLState(), u"23505"_s) << e.what();
            EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::RolledBack);
            EXPECT_EQ(e.AbortedBy(), QString());
        }
        EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle);
        EXPECT_EQ(watch.ExecSQLScalar(u"SELECT count(*) FROM deferred_t"_s).toInt(), 0);
    }
}

TEST_F(Connection, ALostConnectionIsReportedAndCanBeReopened)
{
    const int pid = db.BackendPID();
    TDBConnection admin;
    admin.SetParams(db.Params());
    admin.Open();
    admin.ExecSQL(u"SELECT pg_terminate_backend(:pid)"_s, {pid});
    try {
        db.ExecSQL(u"SELECT 1"_s);
        FAIL() << "the lost connection went unnoticed";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsConnectionLost()) << e.what();
    }
    EXPECT_FALSE(db.Connected());
    try {
        db.ExecSQL(u"SELECT 1"_s);
        FAIL();
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsConnectionLost());
        EXPECT_EQ(e.Message(), dbmsg::connectionLost());
    }
    db.Open();
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT 'back'"_s).toString(), u"back"_s);
}

// The session remembers whether the connection took an open transaction with it, and
// its errors say so, from the first that met the loss to the last before a new logon.
TEST_F(Connection, ALostConnectionRemembersTheTransactionItTook)
{
    ASSERT_NO_THROW(db.ExecSQL(u"CREATE TABLE IF NOT EXISTS lost_t (a int)"_s));
    const struct {
        const char *what;
        QStringList before;
        bool lost;
    } cases[] = {
        {"no transaction", {}, false},
        {"an open transaction", {u"BEGIN"_s, u"INSERT INTO lost_t VALUES (1)"_s}, true},
        {"a failed transaction", {u"BEGIN"_s, u"INSERT INTO lost_t VALUES (1)"_s, u"SELECT 1/0"_s}, true},
        {"a committed one", {u"BEGIN"_s, u"INSERT INTO lost_t VALUES (1)"_s, u"COMMIT"_s}, false},
    };
    TDBConnection admin;
    admin.SetParams(db.Params());
    admin.Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &sql : c.before)
            try {
                db.ExecSQL(sql);
            } catch (const EDBError &) {
            }
        EXPECT_FALSE(db.TransactionLost());
        admin.ExecSQL(u"SELECT pg_terminate_backend(:pid)"_s, {db.BackendPID()});
        for (const char *attempt : {"the statement that meets the loss", "a later one"}) {
            try {
                db.ExecSQL(u"SELECT 1"_s);
                ADD_FAILURE() << attempt << ": the lost connection went unnoticed";
            } catch (const EDBError &e) {
                EXPECT_TRUE(e.IsSessionLost()) << attempt << ": " << e.what();
                EXPECT_EQ(e.TransactionLost(), c.lost) << attempt;
            }
        }
        EXPECT_EQ(db.TransactionLost(), c.lost);
        db.Open();
        EXPECT_FALSE(db.TransactionLost());
    }
    EXPECT_EQ(admin.ExecSQLScalar(u"SELECT count(*) FROM lost_t"_s).toInt(), 1);
}

// The settings the program made at logon outlive a reset of the user's, whatever comes after
// it, as the server's own client keeps what its user set: a failure after the reset goes back
// to where the reset left the session, a rollback of the user's takes the reset and the
// settings made again together, and a setting the user chose stays the user's.
TEST_F(Connection, TheLogonSettingsOutliveAResetWhateverFollowsIt)
{
    db.ExecSQL(u"CREATE SCHEMA IF NOT EXISTS \"Sales\""_s);
    db.ExecSQL(u"CREATE SCHEMA IF NOT EXISTS mine"_s);
    const struct {
        const char *what;
        QStringList steps;  // "!" before a statement that fails, which goes back alone
        const char *path;   // the search path then
        const char *kept;   // and once the transaction has ended (COMMIT, or ROLLBACK below)
        bool rollback = false;
    } cases[] = {
        {"a reset, then a failure", {u"reset all"_s, u"!select 1/0"_s}, "\"Sales\"", "\"Sales\""},
        {"a reset of the path, then a failure", {u"reset search_path"_s, u"!select 1/0"_s}, "\"Sales\"",
         "\"Sales\""},
        {"a reset and a failure in a savepoint the user goes back to",
         {u"set search_path to mine"_s, u"savepoint a"_s, u"RESET ALL"_s, u"!select 1/0"_s, u"rollback to a"_s},
         "mine", "mine"},
        {"a reset of another setting", {u"set search_path to mine"_s, u"reset work_mem"_s, u"!select 1/0"_s}, "mine",
         "mine"},
        {"the user's path reset, then rolled back",
         {u"set search_path to mine"_s, u"commit"_s, u"reset all"_s, u"!select 1/0"_s}, "\"Sales\"", "mine", true},
        {"the user's path after the reset", {u"reset all"_s, u"set search_path = mine"_s, u"!select 1/0"_s}, "mine",
         "mine"},
        {"the path set to its default", {u"set search_path to mine"_s, u"set search_path to default"_s,
                                         u"!select 1/0"_s}, "\"Sales\"", "\"Sales\""},
        {"the path set to its default for the transaction",
         {u"set search_path to mine"_s, u"commit"_s, u"SET LOCAL search_path = DEFAULT"_s, u"!select 1/0"_s},
         "\"Sales\"", "mine"},
        {"a discard outside the transaction", {u"set search_path to mine"_s, u"commit"_s, u"discard all"_s},
         "\"Sales\"", "\"Sales\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db.Close();
        ASSERT_TRUE(dbtest::open(db, *s_fresh));
        db.ExecSQL(u"set search_path to \"Sales\""_s);
        db.SetSessionSettings({{u"search_path"_s, u"set search_path to \"Sales\""_s, u"set local search_path to \"Sales\""_s}});
        db.SetManualTransactions(true);
        for (QString step : c.steps) {
            const bool fails = step.startsWith(u'!');
            if (!fails) {
                EXPECT_NO_THROW(db.ExecSQL(step)) << step.toStdString();
                continue;
            }
            step.remove(0, 1);
            try {
                db.ExecSQL(step);
                ADD_FAILURE() << step.toStdString() << " went through";
            } catch (const EDBError &e) {
                EXPECT_EQ(e.TxOutcome(), TDBTxOutcome::Undone) << step.toStdString();
            }
        }
        EXPECT_EQ(db.ExecSQLScalar(u"show search_path"_s).toString(), QString::fromUtf8(c.path));
        // What a table made now is made in.
        db.ExecSQL(u"create table probe_t as select current_schema()::text s"_s);
        EXPECT_EQ(db.ExecSQLScalar(u"select s from probe_t"_s).toString(),
                  QString::fromUtf8(c.path).remove(u'"'));
        db.ExecSQL(u"drop table probe_t"_s);
        db.ExecSQL(c.rollback ? u"rollback"_s : u"commit"_s);
        EXPECT_EQ(db.ExecSQLScalar(u"show search_path"_s).toString(), QString::fromUtf8(c.kept));
        db.RollbackWork();
    }
}

// The program's own reads never begin the user's transaction, leave nothing in it and never
// wait on it: outside one they run here and begin none; inside one the user's statements ran in,
// here in a savepoint rolled back in the same exchange, seeing what those statements made; in one
// that has run nothing but what must come first, a failed one, or while a result streams, on the
// second session of the logon.
TEST_F(Connection, TheProgramsOwnReadsLeaveTheUsersTransactionAsItWas)
{
    db.ExecSQL(u"CREATE TABLE own_t (a int)"_s);
    db.SetManualTransactions(true);
    const int main = db.BackendPID();
    TDBQuery rows(&db);
    const struct {
        const char *what;
        std::function<void()> before;
        bool apart;
        bool here;
        QStringList sent; // on this session, the read's
        TDBTxStatus status;
    } cases[] = {
        {"nothing run yet", [] {}, false, true, {u"SELECT pg_backend_pid(), (SELECT count(*) FROM pg_class WHERE relname = 'own_new')"_s},
         TDBTxStatus::Idle},
        {"what must come first alone", [this] { db.ExecSQL(u"set transaction isolation level serializable"_s); },
         false, false, {}, TDBTxStatus::InTransaction},
        {"a setting of the transaction's, which takes no snapshot",
         [this] { db.ExecSQL(u"set local work_mem = '2MB'"_s); }, false, false, {}, TDBTxStatus::InTransaction},
        {"the user's work", [this] { db.ExecSQL(u"create table own_new (a int)"_s); }, false, true,
         {u"SAVEPOINT tessaly_statement"_s, u"SELECT pg_backend_pid(), (SELECT count(*) FROM pg_class WHERE relname = 'own_new')"_s,
          u"ROLLBACK TO SAVEPOINT tessaly_statement"_s, u"RELEASE SAVEPOINT tessaly_statement"_s},
         TDBTxStatus::InTransaction},
        {"the user's work, read apart", [this] { db.ExecSQL(u"insert into own_t values (1)"_s); }, true, false, {},
         TDBTxStatus::InTransaction},
        {"a failed transaction", [this] {
             db.SetManualTransactions(false);
             db.ExecSQL(u"begin"_s);
             EXPECT_THROW(db.ExecSQL(u"select 1/0"_s), EDBError);
             db.SetManualTransactions(true);
         }, false, false, {}, TDBTxStatus::Failed},
        {"a result still streaming", [&] {
             db.SetManualTransactions(false);
             rows.Open(u"SELECT g FROM generate_series(1, 2000000) g"_s);
             db.SetManualTransactions(true);
         }, false, false, {}, TDBTxStatus::Idle},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        const TDBTxStatus before = db.TransactionStatus();
        ASSERT_EQ(before, c.status);
        const QString locks = u"SELECT string_agg(l.mode || ' ' || coalesce(c.relname, l.locktype), ', ' ORDER BY 1)"
                              " FROM pg_locks l LEFT JOIN pg_class c ON c.oid = l.relation WHERE l.pid = %1"_s.arg(main);
        const QString held = s_fresh->scalar(locks);
        db.SetTraceEnabled(true);
        db.ClearTrace();
        QList<QVariant> read;
        {
            const TDBConnection::TOwnReads own(&db, c.apart);
            TDBQuery q(&db);
            q.Open(u"SELECT pg_backend_pid(), (SELECT count(*) FROM pg_class WHERE relname = 'own_new')"_s);
            read = {q.Fields(0)->Value(), q.Fields(1)->Value()};
            EXPECT_FALSE(q.CanModify());
        }
        EXPECT_EQ(db.TraceTexts(true), c.sent);
        db.SetTraceEnabled(false);
        EXPECT_EQ(read.value(0).toInt() == main, c.here);
        // What the user's transaction made is seen where the read runs inside it.
        EXPECT_EQ(read.value(1).toInt(), c.here && before == TDBTxStatus::InTransaction ? 1 : 0);
        EXPECT_EQ(db.TransactionStatus(), before);
        // The read left no lock of its own in the transaction.
        EXPECT_EQ(s_fresh->scalar(locks), held);
        if (QString::fromUtf8(c.what).startsWith(u"what must come first"_s)) {
            EXPECT_NO_THROW(db.ExecSQL(u"set transaction read only"_s));
            EXPECT_EQ(db.ExecSQLScalar(u"select current_setting('transaction_isolation')"_s).toString(), u"serializable"_s);
        }
        if (rows.Active()) {
            EXPECT_FALSE(rows.FetchedAll());
            rows.Close();
        }
        db.RollbackWork();
    }
}

// Inside the user's transaction a read of the program's own that opens while another still
// streams is undone as the first is: it reads to its end, and the transaction stays sound with
// the user's work in it.
TEST_F(Connection, AnOwnReadOpenedWhileAnotherStreamsLeavesTheTransactionSound)
{
    db.SetManualTransactions(true);
    db.ExecSQL(u"create table own_two (a int)"_s);
    ASSERT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
    {
        const TDBConnection::TOwnReads own(&db);
        TDBQuery first(&db);
        first.Open(u"SELECT g FROM generate_series(1, 200000) g"_s);
        ASSERT_FALSE(first.FetchedAll());
        TDBQuery second(&db);
        ASSERT_NO_THROW(second.Open(u"SELECT g FROM generate_series(1, 1000) g"_s));
        ASSERT_NO_THROW(second.FetchAll());
        EXPECT_EQ(second.RecordCount(), 1000);
    }
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
    EXPECT_EQ(db.ExecSQLScalar(u"select count(*) from pg_class where relname = 'own_two'"_s).toInt(), 1);
    db.RollbackWork();
}

// The session's search path as the server holds it for the user's next statement, read on the
// road of the program's own reads: outside a transaction and inside one that has its snapshot by
// a query of its own here (the user's uncommitted schema seen, the read undone); inside one that
// has taken none by SHOW here, which takes none either, the schemas looked up on the second
// session ("$user" as the role the user set); while the transaction has failed, as read last.
// No read leaves a lock, and what must come first in a transaction still may.
TEST_F(Connection, TheSearchPathIsReadAsTheServerHoldsItWithoutTouchingTheTransaction)
{
    // A role of its own, and a schema of the role's, the role kept out of another.
    const QString role = u"sp_role_%1"_s.arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(s_fresh->exec(u"DROP ROLE IF EXISTS %1; CREATE ROLE %1;"
                              " CREATE SCHEMA IF NOT EXISTS sp_a; CREATE SCHEMA IF NOT EXISTS \"Sp B\";"
                              " CREATE SCHEMA %1 AUTHORIZATION %1; CREATE SCHEMA IF NOT EXISTS sp_closed;"
                              " REVOKE ALL ON SCHEMA sp_closed FROM PUBLIC"_s.arg(role)));
    const auto dropRole = qScopeGuard([&] { s_fresh->exec(u"DROP OWNED BY %1; DROP ROLE %1"_s.arg(role)); });
    db.SetManualTransactions(true);
    const int main = db.BackendPID();
    const QString read = u"SELECT pg_catalog.current_setting('search_path'), pg_catalog.current_schema()"_s;
    const struct {
        const char *what;
        QStringList typed; // by the user, one by one
        QString setting;
        QString current; // null: none
        QStringList sent; // on this session, for the read
    } cases[] = {
        {"outside a transaction", {u"set search_path to nosuch, \"Sp B\", public"_s, u"commit"_s},
         u"nosuch, \"Sp B\", public"_s, u"Sp B"_s, {read}},
        {"a transaction that has run only a SET", {u"set search_path to sp_a, public"_s}, u"sp_a, public"_s, u"sp_a"_s,
         {u"SHOW search_path"_s}},
        {"the user's role, by $user", {u"set role %1"_s.arg(role), u"set search_path to sp_closed, \"$user\", public"_s},
         u"sp_closed, \"$user\", public"_s, role, {u"SHOW search_path"_s, u"SHOW role"_s}},
        {"the user's work", {u"create schema sp_new"_s, u"set search_path to sp_new, public"_s}, u"sp_new, public"_s,
         u"sp_new"_s,
         {u"SAVEPOINT tessaly_statement"_s, read, u"ROLLBACK TO SAVEPOINT tessaly_statement"_s,
          u"RELEASE SAVEPOINT tessaly_statement"_s}},
        {"no schema of it there", {u"set search_path to nosuch"_s, u"commit"_s}, u"nosuch"_s, QString(), {read}},
    };
    const QString locks = u"SELECT count(*) FROM pg_locks WHERE pid = %1 AND locktype = 'relation'"_s.arg(main);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &statement : c.typed)
            db.ExecSQL(statement);
        const TDBTxStatus status = db.TransactionStatus();
        const QString held = s_fresh->scalar(locks);
        db.SetTraceEnabled(true);
        db.ClearTrace();
        const std::optional<TDBConnection::TSearchPath> path = db.SearchPath();
        const QStringList sent = db.TraceTexts(true);
        db.SetTraceEnabled(false);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->setting, c.setting);
        EXPECT_EQ(path->current, c.current);
        EXPECT_EQ(path->current.isNull(), c.current.isNull());
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(db.TransactionStatus(), status);
        EXPECT_EQ(s_fresh->scalar(locks), held);
        // Asked again with nothing sent meanwhile, the session is asked nothing.
        db.SetTraceEnabled(true);
        db.ClearTrace();
        EXPECT_EQ(db.SearchPath()->current, path->current);
        EXPECT_TRUE(db.TraceTexts(true).isEmpty());
        db.SetTraceEnabled(false);
        if (status == TDBTxStatus::InTransaction && sent.constFirst().startsWith(u"SHOW"_s)) {
            EXPECT_NO_THROW(db.ExecSQL(u"set transaction isolation level serializable"_s));
            EXPECT_EQ(db.ExecSQLScalar(u"show transaction_isolation"_s).toString(), u"serializable"_s);
            // The server's own answer, now that a query may run.
            EXPECT_EQ(db.ExecSQLScalar(u"select current_schema()"_s).toString(), path->current);
        }
        db.RollbackWork();
        db.ExecSQL(u"reset search_path"_s);
        db.ExecSQL(u"commit"_s);
    }
    // A failed transaction answers nothing: the path read last, and nothing sent.
    db.ExecSQL(u"set search_path to sp_a"_s);
    ASSERT_EQ(db.SearchPath()->current, u"sp_a"_s);
    db.SetManualTransactions(false);
    EXPECT_THROW(db.ExecSQL(u"select 1/0"_s), EDBError);
    db.SetManualTransactions(true);
    ASSERT_EQ(db.TransactionStatus(), TDBTxStatus::Failed);
    db.SetTraceEnabled(true);
    db.ClearTrace();
    const std::optional<TDBConnection::TSearchPath> failed = db.SearchPath();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->current, u"sp_a"_s);
    EXPECT_TRUE(db.TraceTexts(true).isEmpty());
    db.SetTraceEnabled(false);
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Failed);
}

// A path read back gives another session the same schemas, however it was written: through
// set_config (kept as written), with names that must be quoted, empty.
TEST_F(Connection, ASearchPathReadBackGivesAnotherSessionTheSameSchemas)
{
    ASSERT_TRUE(s_fresh->exec(u"CREATE SCHEMA IF NOT EXISTS \"a;b\"; CREATE SCHEMA IF NOT EXISTS \"x\"\"y\";"
                              " CREATE SCHEMA IF NOT EXISTS sales"_s));
    TDBConnection other;
    ASSERT_TRUE(dbtest::open(other, *s_fresh));
    const QString schemas = u"SELECT pg_catalog.current_schemas(false)::text"_s;
    for (const char *given : {"a;b, public", "\"x\"\"y\", Sales", "", "\"$user\", public", "\"\""}) {
        SCOPED_TRACE(given);
        db.ExecSQLScalar(u"SELECT pg_catalog.set_config('search_path', :P, false)"_s, {QString::fromUtf8(given)});
        const std::optional<TDBConnection::TSearchPath> path = db.SearchPath();
        ASSERT_TRUE(path.has_value());
        other.ExecSQL(path->Statement());
        EXPECT_EQ(other.ExecSQLScalar(schemas).toString(), db.ExecSQLScalar(schemas).toString());
    }
    db.ExecSQL(u"reset search_path"_s);
}

// A query read for the program on the second session still belongs to its own: its next read
// goes where the road then decides, never as the user's statement there.
TEST_F(Connection, AQueryReadOnTheSecondSessionBelongsToItsOwnForItsNextRead)
{
    db.SetManualTransactions(true);
    const int main = db.BackendPID();
    db.ExecSQL(u"set transaction isolation level serializable"_s);
    TDBQuery q(&db);
    {
        const TDBConnection::TOwnReads own(&db);
        q.Open(u"SELECT pg_backend_pid()"_s);
        EXPECT_NE(q.Fields(0)->AsInteger(), main);
    }
    EXPECT_EQ(q.Connection(), &db);
    db.ExecSQL(u"commit"_s);
    ASSERT_EQ(db.TransactionStatus(), TDBTxStatus::Idle);
    {
        const TDBConnection::TOwnReads own(q.Connection());
        q.Open(u"SELECT pg_backend_pid()"_s);
        EXPECT_EQ(q.Fields(0)->AsInteger(), main);
    }
    q.Close();
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle);
}

TEST_F(Connection, ASessionRefusesAThreadThatDoesNotOwnIt)
{
    std::atomic<bool> refused = false;
    std::thread other([&] {
        try {
            db.ExecSQL(u"SELECT 1"_s);
        } catch (const EDBError &e) {
            refused = e.Message() == dbmsg::wrongThread();
        }
    });
    other.join();
    EXPECT_TRUE(refused);
    EXPECT_NO_THROW(db.ExecSQL(u"SELECT 1"_s));
}

TEST_F(Connection, AnotherThreadCanOwnASessionItOpened)
{
    TDBConnectionParams params = db.Params();
    QString answer;
    std::thread worker([&] {
        TDBConnection bg;
        bg.SetParams(params);
        bg.Open();
        answer = bg.ExecSQLScalar(u"SELECT 'from the worker'"_s).toString();
    });
    worker.join();
    EXPECT_EQ(answer, u"from the worker"_s);
}

TEST_F(Connection, InvalidUtf8FromTheServerIsAClearErrorAndTheSessionStaysUsable)
{
    // A SQL_ASCII database hands out its bytes unchecked.
    const QString name = s_fresh->name() + u"_ascii"_s;
    {
        PGconn *admin = PQconnectdb(testdb::conninfo(s_fresh->server(), u"postgres"_s).constData());
        const QByteArray create = "CREATE DATABASE \"" + name.toUtf8()
            + "\" ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0";
        PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS \"" + name.toUtf8() + "\"").constData()));
        PGresult *r = PQexec(admin, create.constData());
        ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(admin);
    }
    {
        TDBConnection ascii;
        ascii.SetParams(db.Params());
        ascii.SetParam(u"Database"_s, name);
        ascii.SetParam(u"CharacterSet"_s, u"SQL_ASCII"_s);
        ascii.Open();
        TDBQuery q(&ascii);
        q.Open(u"SELECT E'\\xff'::text AS bad, 'fine' AS good"_s);
        EXPECT_EQ(q.FieldByName(u"good"_s)->AsString(), u"fine"_s);
        try {
            q.FieldByName(u"bad"_s)->AsString();
            FAIL() << "invalid UTF-8 was accepted";
        } catch (const EDBError &e) {
            EXPECT_TRUE(e.Message().contains(u"UTF-8"_s)) << e.what();
        }
        EXPECT_EQ(ascii.ExecSQLScalar(u"SELECT 'still usable'"_s).toString(), u"still usable"_s);
    }
    db.ExecSQL(u"DROP DATABASE \"%1\""_s.arg(name));
}

TEST_F(Connection, AnotherClientEncodingIsConvertedBothWays)
{
    TDBConnection sjis;
    sjis.SetParams(db.Params());
    sjis.SetParam(u"CharacterSet"_s, u"SJIS"_s);
    sjis.Open();
    EXPECT_EQ(sjis.ClientEncoding(), u"SJIS"_s);
    EXPECT_EQ(sjis.ExecSQLScalar(u"SELECT :t || '表示'"_s, {u"漢字かな"_s}).toString(),
              u"漢字かな表示"_s);
    // A SET of the encoding within the session is followed.
    sjis.ExecSQL(u"SET client_encoding TO 'UTF8'"_s);
    EXPECT_EQ(sjis.ClientEncoding(), u"UTF8"_s);
    EXPECT_EQ(sjis.ExecSQLScalar(u"SELECT '日本'"_s).toString(), u"日本"_s);
}

} // namespace
