// The scripted fake session: code written for a server we do not run answers
// through the same sessions and queries.
#include "platform/db/dbconnection.h"
#include "platform/db/dbfake.h"
#include "platform/db/dbquery.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs ordinary connections and queries on answers scripted in a TDBFakeServer. A test registers a
// rule for a statement, by its text or by a pattern, and gives it columns and rows, a row count, a
// notice or an error; then it sends the statement through the usual calls. The rule must exist
// before the statement is sent, since one without a rule fails. Fixture and connection use the
// same server object, so rules can be added after the connection is open, and the statements that
// arrived can be read back.
class Fake : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_shared<TDBFakeServer>();
        // PostgreSQL's numeric form of a version: 14 * 10000 + 5 stands for 14.5.
        server->SetServerVersion(140005);
        server->On(u"SELECT version()"_s)
            .Columns({u"version:text"_s})
            .Row({u"PostgreSQL 14.5 (EnterpriseDB Advanced Server 14.5.0) on x86_64-pc-linux-gnu"_s});
        db.SetTraceEnabled(true);
        db.OpenFake(server);
    }

    std::shared_ptr<TDBFakeServer> server;
    TDBConnection db;
};

TEST_F(Fake, AnswersScriptedQueriesWithRows)
{
    TDBQuery q(&db);
    q.Open(u"SELECT version()"_s);
    EXPECT_TRUE(q.Fields(0)->AsString().contains(u"EnterpriseDB"_s));
    EXPECT_EQ(db.ServerVersion(), 140005);

    // The rule is on one line while the query below breaks its text and indents it, so differences
    // in white space do not keep a rule from matching. Columns are given as name:type, and a null
    // QString in a row stands for NULL.
    server->On(u"SELECT synname, synowner FROM edb_synonym WHERE synnamespace = :SCHEMA"_s)
        .WithParams({u"public"_s})
        .Columns({u"synname:name"_s, u"synowner:oid"_s})
        .Rows({{u"s1"_s, u"10"_s}, {u"s2"_s, QString()}});
    q.SetSQL(u"SELECT synname, synowner\n  FROM edb_synonym WHERE synnamespace = :SCHEMA"_s);
    // The statement says :SCHEMA, so parameter names are found whatever their case.
    q.ParamByName(u"schema"_s).SetAsString(u"public"_s);
    q.Open();
    EXPECT_EQ(q.Fields(0)->DataType(), ftWideString);
    EXPECT_EQ(q.Fields(1)->DataType(), ftLongWord);
    q.Last();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.Fields(0)->AsString(), u"s2"_s);
    EXPECT_TRUE(q.Fields(1)->IsNull());
    EXPECT_FALSE(q.CanModify());
    EXPECT_EQ(db.Trace().last().params, QStringList{u"public"_s});
}

TEST_F(Fake, FieldIndexPastTheAnswersColumnsIsAnError)
{
    // A scripted answer without columns, read as if it had some, fails cleanly.
    server->On(u"SELECT oid, typname FROM pg_type"_s).Affects(0);
    TDBQuery q(&db);
    q.Open(u"SELECT oid, typname FROM pg_type"_s);
    EXPECT_EQ(q.FieldCount(), 0);
    EXPECT_THROW(q.Fields(0), EDBError);
    // The same query object is opened again with a one-column answer. The valid indexes follow the
    // new result, so 0 now works while 1 and -1 are still refused.
    q.Open(u"SELECT version()"_s);
    EXPECT_NO_THROW(q.Fields(0));
    EXPECT_THROW(q.Fields(1), EDBError);
    EXPECT_THROW(q.Fields(-1), EDBError);
}

TEST_F(Fake, AnswersWithErrorsAndRowCounts)
{
    // Takes the SQLSTATE and the bare message; the "ERROR: " in front of the caught text is added
    // on the way.
    server->On(u"DROP SYNONYM public.s1"_s).Fails(u"42704"_s, u"synonym \"s1\" does not exist"_s);
    server->On(u"DELETE FROM edb_dblink"_s).Affects(3);
    try {
        db.ExecSQL(u"DROP SYNONYM public.s1"_s);
        FAIL();
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Message(), u"ERROR: synonym \"s1\" does not exist"_s);
        EXPECT_EQ(e.SQLState(), u"42704"_s);
    }
    EXPECT_EQ(db.ExecSQL(u"DELETE FROM edb_dblink"_s), 3);
    // A statement without a rule is an error and not an empty result, so a forgotten script cannot
    // pass unnoticed.
    EXPECT_THROW(db.ExecSQL(u"SELECT unscripted"_s), EDBError);
}

TEST_F(Fake, AnswerCountsAndOrderOfRules)
{
    // Rules with the same text are tried in the order they were added. Once() uses this one up
    // with the first call, and the second rule answers from then on, giving 1, 2, 2.
    server->On(u"SELECT nextval('s')"_s).Columns({u"n:int8"_s}).Row({u"1"_s}).Once();
    server->On(u"SELECT nextval('s')"_s).Columns({u"n:int8"_s}).Row({u"2"_s});
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT nextval('s')"_s).toString(), u"1"_s);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT nextval('s')"_s).toString(), u"2"_s);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT nextval('s')"_s).toString(), u"2"_s);
    // The pattern's middle group is optional, so this one rule answers both CREATE PACKAGE and
    // CREATE OR REPLACE PACKAGE.
    server->OnMatch(u"^CREATE (OR REPLACE )?PACKAGE"_s).Affects(0);
    EXPECT_NO_THROW(db.ExecSQL(u"CREATE OR REPLACE PACKAGE pk IS END"_s));
}

// The checks that go with a statement answer their own scripts: an unscripted one passes;
// one that fails fails the statement as a check's failure, which then is not run; the
// statement's own scripts never answer a check.
TEST_F(Fake, ChecksWithAStatementAnswerTheirOwnScripts)
{
    server->On(u"DROP DATABASE LINK a"_s).Affects(0);
    server->On(u"DROP DATABASE LINK b"_s).Affects(0);
    // This pattern also fits the text of the check SELECT 'b'. Getting 22012 below and not 42704
    // shows that the check passed it over.
    server->OnMatch(u"'b'"_s).Fails(u"42704"_s, u"not a check's answer"_s);
    server->OnCheck(u"'b'"_s).Fails(u"22012"_s, u"division by zero"_s);
    // Neither 'a' nor 'c' has a check script, so both checks pass and the statement between them
    // runs.
    EXPECT_NO_THROW(db.ExecSQLChecked({u"SELECT 'a'"_s}, u"DROP DATABASE LINK a"_s, {u"SELECT 'c'"_s}));
    try {
        db.ExecSQLChecked({u"SELECT 'b'"_s}, u"DROP DATABASE LINK b"_s, {});
        FAIL();
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsFailedCheck());
        EXPECT_EQ(e.SQLState(), u"22012"_s);
    }
    EXPECT_TRUE(server->Received().contains(u"DROP DATABASE LINK a"_s));
    // The first list of checks runs ahead of the statement, so after the failure the DROP is not
    // sent at all.
    EXPECT_FALSE(server->Received().contains(u"DROP DATABASE LINK b"_s));
}

TEST_F(Fake, TransactionsAndNoticesBehaveLikeAServer)
{
    QStringList notices;
    db.SetNoticeReceiver([&](const TDBNotice &n) { notices.append(n.Text()); });
    server->On(u"CALL edb_util()"_s).Notice(u"PLDBGBREAK:5"_s).Affects(0);
    db.ExecSQL(u"BEGIN"_s);
    EXPECT_TRUE(db.InTransaction());
    TDBQuery q(&db); // inside a transaction too, the script answers the statement itself
    q.Open(u"SELECT version()"_s);
    EXPECT_EQ(q.RecordCount(), 1);
    // Within the BEGIN sent by hand this unit becomes a savepoint. Its number is 1 because only
    // units are counted, not the user's own transaction.
    db.StartTransaction();
    db.ExecSQL(u"CALL edb_util()"_s);
    db.Rollback();
    db.ExecSQL(u"COMMIT"_s);
    EXPECT_FALSE(db.InTransaction());
    // The notice reached the receiver although its unit was rolled back, since notices are not
    // part of a transaction's work.
    EXPECT_EQ(notices, QStringList{u"NOTICE: PLDBGBREAK:5"_s});
    EXPECT_EQ(db.TraceTexts(), (QStringList{u"BEGIN"_s, u"SELECT version()"_s,
                                            u"SAVEPOINT tessaly_unit_1"_s,
                                            u"CALL edb_util()"_s,
                                            u"ROLLBACK TO SAVEPOINT tessaly_unit_1"_s,
                                            u"RELEASE SAVEPOINT tessaly_unit_1"_s, u"COMMIT"_s}));
    // BEGIN, the savepoint statements and COMMIT have no rules, yet they reach the server and are
    // answered. The count equals the seven texts in the trace.
    EXPECT_EQ(server->Received().size(), 7);
}

} // namespace
