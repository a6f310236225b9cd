// The execution patterns of an editor's compile against the test server: the order of
// their steps on success and failure, a unit inside the user's open transaction kept to a
// savepoint, and a unit whose transaction failed never counted as committed; and the
// compile around them on a connection window: empty scripts, the preview, source copies.
#include "relations/ddlexecfixture.h"
#include "platform/db/dbtestutil.h"
#include "support/messagesink.h"
#include "support/scopedvalue.h"

#include "core/ktapp.h"
#include "core/ktoptions.h"
#include "relations/compilerun.h"
#include "relations/fddlexec.h"
#include "relations/fddlprev.h"

#include <QBuffer>
#include <QPushButton>

namespace {

class CompileRun : public dbtest::DbTest {
protected:
    static void SetUpTestSuite() { createDatabase(QStringLiteral("compilerun")); }

    testsupport::MessageRecorder sink;
    QStringList steps;

    // Steps that record themselves; Run creates the table, or fails with the silent abort
    // as the execution window does at a failed statement.
    TCompileSteps recorded(const QString &table, bool runFails)
    {
        TCompileSteps s;
        s.Run = [this, table, runFails] {
            steps << QStringLiteral("run");
            db.ExecSQL(QStringLiteral("CREATE TABLE %1 (x int)").arg(table));
            if (runFails)
                throw EAbort();
        };
        // What another session sees while the execution window stands.
        s.Wait = [this, table] { steps << (committed(table) ? QStringLiteral("wait, committed") : QStringLiteral("wait")); };
        s.Finish = [this] { steps << QStringLiteral("finish"); };
        s.Show = [this](const std::exception &e) { steps << QStringLiteral("show ") + ExceptionMessage(e); };
        s.RolledBack = [this] { steps << QStringLiteral("rolled back"); };
        return s;
    }
    bool committed(const QString &table) const
    {
        return s_fresh->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = '%1'").arg(table)) == u"1";
    }
};

TEST_F(CompileRun, EachPatternOrdersItsSteps)
{
    const struct {
        const char *what;
        TCompilePattern pattern;
        bool runFails;
        bool result;
        QStringList steps;
    } cases[] = {
        {"A", TCompilePattern::A, false, true, {"run", "finish", "wait, committed"}},
        {"A failing: no wait, no message", TCompilePattern::A, true, false, {"run", "rolled back"}},
        {"B1", TCompilePattern::B1, false, true, {"run", "wait, committed", "finish"}},
        {"B1 failing: the wait comes first", TCompilePattern::B1, true, false, {"run", "wait", "rolled back"}},
        {"B2", TCompilePattern::B2, false, true, {"run", "finish", "wait, committed"}},
        {"B2 failing: rolled back before the wait", TCompilePattern::B2, true, false, {"run", "rolled back", "wait"}},
        // Committed once the run is done, while the window still stands; a stopped run keeps
        // its unit open until the window closes, for 継続.
        {"C", TCompilePattern::C, false, true, {"run", "wait, committed", "finish"}},
        {"C failing", TCompilePattern::C, true, false, {"run", "wait", "rolled back"}},
        {"D", TCompilePattern::D, false, true, {"run", "wait, committed", "finish"}},
        {"D failing: nothing to roll back", TCompilePattern::D, true, false, {"run", "wait, committed"}},
        {"E", TCompilePattern::E, false, true, {"run", "finish"}},
        {"E failing", TCompilePattern::E, true, false, {"run", "rolled back"}},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString table = QStringLiteral("order_%1").arg(++n);
        steps.clear();
        EXPECT_EQ(RunCompilePattern(c.pattern, db, recorded(table, c.runFails)), c.result) << c.what;
        EXPECT_EQ(steps, c.steps) << c.what;
        // D runs without a transaction, so its statement stays even when a later one fails.
        EXPECT_EQ(committed(table), !c.runFails || c.pattern == TCompilePattern::D) << c.what;
        EXPECT_FALSE(db.InTransaction()) << c.what;
    }
    // E tells the user of its success; its failure was the silent abort, which says nothing.
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("コンパイルは正常に終了しました。"));
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONINFORMATION);
}

TEST_F(CompileRun, InsideTheUsersTransactionTheUnitIsASavepoint)
{
    ASSERT_TRUE(s_fresh->exec(QStringLiteral("CREATE TABLE user_work (x int)")));
    db.ExecSQL(QStringLiteral("BEGIN"));
    db.ExecSQL(QStringLiteral("INSERT INTO user_work VALUES (1)"));

    EXPECT_FALSE(RunCompilePattern(TCompilePattern::A, db, recorded(QStringLiteral("sp_failed"), true)));
    // The failed unit is undone, the user's row and transaction are not.
    EXPECT_TRUE(db.InTransaction());
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM user_work")).toInt(), 1);
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'sp_failed'")).toInt(), 0);

    EXPECT_TRUE(RunCompilePattern(TCompilePattern::A, db, recorded(QStringLiteral("sp_done"), false)));
    // Done, but committed only with the user's transaction.
    EXPECT_TRUE(db.InTransaction());
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'sp_done'")).toInt(), 1);
    EXPECT_FALSE(committed(QStringLiteral("sp_done")));
    EXPECT_EQ(s_fresh->scalar(QStringLiteral("SELECT count(*) FROM user_work")), QStringLiteral("0"));
    db.ExecSQL(QStringLiteral("COMMIT"));
    EXPECT_TRUE(committed(QStringLiteral("sp_done")));
    EXPECT_EQ(s_fresh->scalar(QStringLiteral("SELECT count(*) FROM user_work")), QStringLiteral("1"));
}

TEST_F(CompileRun, AUnitWhoseTransactionFailedIsNeverASuccess)
{
    // The execution window with stopping off returns normally after a failed statement:
    // the transaction is aborted, and its COMMIT would be answered with ROLLBACK.
    for (const bool userTransaction : {false, true}) {
        steps.clear();
        if (userTransaction) {
            db.ExecSQL(QStringLiteral("BEGIN"));
            db.ExecSQL(QStringLiteral("CREATE TEMP TABLE pending (x int)"));
        }
        TCompileSteps s = recorded(QStringLiteral("aborted_%1").arg(userTransaction), false);
        const auto run = s.Run;
        s.Run = [this, run] {
            run();
            try {
                db.ExecSQL(QStringLiteral("SELECT nope FROM nowhere"));
            } catch (const EDBError &) {
            }
        };
        EXPECT_FALSE(RunCompilePattern(TCompilePattern::A, db, s)) << userTransaction;
        EXPECT_FALSE(steps.contains(QStringLiteral("finish"))) << userTransaction;
        EXPECT_TRUE(steps.contains(QStringLiteral("rolled back"))) << userTransaction;
        EXPECT_FALSE(committed(QStringLiteral("aborted_%1").arg(userTransaction)));
        EXPECT_EQ(db.InTransaction(), userTransaction);
        if (userTransaction) {
            // The user's transaction is usable again and still holds its work.
            EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM pending")).toInt(), 0);
            db.ExecSQL(QStringLiteral("ROLLBACK"));
        }
    }
}

TEST_F(CompileRun, AFailedStartIsShown)
{
    db.ExecSQL(QStringLiteral("BEGIN"));
    try {
        db.ExecSQL(QStringLiteral("SELECT nope FROM nowhere"));
    } catch (const EDBError &) {
    }
    // In an aborted transaction not even the savepoint can be set.
    EXPECT_FALSE(RunCompilePattern(TCompilePattern::A, db, recorded(QStringLiteral("start_failed"), false)));
    ASSERT_EQ(steps.size(), 1);
    EXPECT_TRUE(steps.first().startsWith(QStringLiteral("show "))) << steps.first().toStdString();
    db.ExecSQL(QStringLiteral("ROLLBACK"));
}

} // namespace

namespace {

TEST_F(CompileRun, PatternEShowsTheStatementsError)
{
    TCompileSteps s = recorded(QStringLiteral("e_error"), false);
    s.Run = [this] { db.ExecSQL(QStringLiteral("CREATE TABLE e_error (x nosuchtype)")); };
    EXPECT_FALSE(RunCompilePattern(TCompilePattern::E, db, s));
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("nosuchtype"))) << sink.last().Text.toStdString();
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
    EXPECT_EQ(steps, QStringList({"rolled back"}));
    EXPECT_FALSE(db.InTransaction());
}

} // namespace

namespace {

class CompileObjectTest : public DDLExecTest {
protected:
    QStringList steps;

    TCompileRequest request(const QStringList &script, bool isNew)
    {
        TCompileRequest r;
        r.IsNew = isNew;
        r.Schema = QStringLiteral("public");
        r.ObjName = QStringLiteral("obj");
        r.Validate = [this] { steps << QStringLiteral("validate"); };
        r.BuildScript = [this, script] {
            steps << QStringLiteral("script");
            return script;
        };
        r.NothingChanged = [this] { steps << QStringLiteral("nothing changed"); };
        r.SaveBefore = [this] { steps << QStringLiteral("save before"); };
        r.Finish = [this] { steps << QStringLiteral("finish"); };
        return r;
    }
};

TEST_F(CompileObjectTest, RunsTheScriptInTheExecutionWindowAndFinishes)
{
    EXPECT_TRUE(CompileObject(conn, request({"CREATE TABLE co_a (x int)", ";"}, false)));
    EXPECT_EQ(steps, QStringList({"validate", "script", "save before", "finish"}));
    EXPECT_TRUE(committed(QStringLiteral("co_a")));
    EXPECT_EQ(TfrmDDLExec::Current(), nullptr);
    EXPECT_FALSE(conn->dbsMain.InTransaction());
}

TEST_F(CompileObjectTest, AFailedStatementRollsBackAndTheRestCannotBeContinued)
{
    EXPECT_FALSE(CompileObject(conn, request({"CREATE TABLE co_b (x int)", ";", "CREATE TABLE co_b (x int)", ";",
                                              "CREATE TABLE co_c (x int)", ";"}, true)));
    // A new object has no source copy before the change.
    EXPECT_EQ(steps, QStringList({"validate", "script"}));
    EXPECT_FALSE(committed(QStringLiteral("co_b")));
    TfrmDDLExec *w = TfrmDDLExec::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->RolledBack());
    EXPECT_FALSE(w->btnOK->isEnabled());
    w->btnOKClick();
    EXPECT_FALSE(committed(QStringLiteral("co_c")));
}

TEST_F(CompileObjectTest, AnEmptyScriptChangesNothing)
{
    EXPECT_FALSE(CompileObject(conn, request({"  ", "\t"}, false)));
    EXPECT_EQ(steps, QStringList({"validate", "script", "nothing changed"}));
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("変更箇所が見つかりませんでした。"));
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING);
}

TEST_F(CompileObjectTest, ACancelledPreviewRunsNothingAndCopiesNoSource)
{
    testsupport::ScopedValue<bool> showDDL(Option.ShowDDL, true);
    testsupport::whenModalShows<TfrmDDLPreview>([](TfrmDDLPreview *dialog) { dialog->close(); });
    EXPECT_FALSE(CompileObject(conn, request({"CREATE TABLE co_d (x int)", ";"}, false)));
    EXPECT_EQ(steps, QStringList({"validate", "script"}));
    EXPECT_FALSE(committed(QStringLiteral("co_d")));
    EXPECT_FALSE(conn->dbsMain.InTransaction());
}

TEST_F(CompileObjectTest, PatternEReportsInABox)
{
    TCompileRequest r = request({"CREATE TABLE co_e (x int)", " ; ", "CREATE TABLE co_f (x int)", ";"}, false);
    r.Pattern = TCompilePattern::E;
    r.Preview = false;
    EXPECT_TRUE(CompileObject(conn, r));
    EXPECT_EQ(sink.last().Text, QStringLiteral("コンパイルは正常に終了しました。"));
    EXPECT_TRUE(committed(QStringLiteral("co_e")));
    EXPECT_TRUE(committed(QStringLiteral("co_f")));
    EXPECT_EQ(TfrmDDLExec::Current(), nullptr);
}

} // namespace

namespace {

TEST(WriteEditorScript, MemoryStreamsGetUtf16AndFilesTheOptionsEncoding)
{
    const struct {
        const char *what;
        bool memory;
        int encoding;
        bool nullLine;
        QByteArray expected;
    } cases[] = {
        {"memory: UTF-16 LE without a mark", true, 2, false, QByteArray("C\0\r\0\n\0\r\0\n\0", 10)},
        {"file: UTF-8", false, 2, false, QByteArray("C\r\n\r\n")},
        {"file: UTF-16 BE without a mark", false, 4, false, QByteArray("\0C\0\r\0\n\0\r\0\n", 10)},
        {"NullLine drops the empty lines", false, 2, true, QByteArray("C\r\n")},
    };
    for (const auto &c : cases) {
        testsupport::ScopedValue<int> encoding(Option.Encoding, c.encoding);
        testsupport::ScopedValue<bool> nullLine(ScriptOption.NullLine, c.nullLine);
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        EXPECT_THROW(WriteEditorScript({"C", ""}, stream, c.memory), EAbort) << c.what;
        EXPECT_EQ(stream.data(), c.expected) << c.what;
        // The window-less editors end their script with a return: the same bytes.
        QBuffer returned;
        returned.open(QIODevice::WriteOnly);
        EXPECT_NO_THROW(PutEditorScript({"C", ""}, returned, c.memory)) << c.what;
        EXPECT_EQ(returned.data(), c.expected) << c.what;
    }
}

} // namespace
