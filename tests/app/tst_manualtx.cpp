// The user's transaction with auto-commit cleared, driven through the menus and windows as
// the user drives them: a commit the server turned into a rollback says so and what was
// lost, the session is inside a transaction again before the next statement whatever ended
// the last one, and turning auto-commit back on asks before it commits anybody's work.
#include "programfixture.h"

#include "connection/flogon.h"
#include "connection/foption.h"
#include "connection/objeditors.h"
#include "core/fmainwindows.h"
#include "core/ktconst.h"
#include "controls/ktgrid.h"
#include "core/ktdbform.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "relations/fddlexec.h"
#include "relations/tablesql.h"
#include "sqlwork/fexecscr.h"
#include "schemaobj/fview.h"
#include "sqlwork/codeassist.h"
#include "sqlwork/fsql.h"
#include "platform/db/dbtestutil.h"
#include "support/scopedvalue.h"
#include "support/trace.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

using namespace testsupport;
using namespace Qt::StringLiterals;

// The texts of the boxes shown since the first From were.
QStringList boxTextsSince(const testsupport::MessageRecorder &Sink, qsizetype From)
{
    QStringList texts;
    for (qsizetype i = From; i < Sink.requests().size(); ++i)
        texts << Sink.requests().at(i).Text;
    return texts;
}

class ManualTransaction : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("manualtx"),
                      QStringLiteral("CREATE TABLE k (id int PRIMARY KEY, v text);"
                                     "CREATE TABLE parent_t (id int PRIMARY KEY);"
                                     "CREATE TABLE child_t (id int REFERENCES parent_t DEFERRABLE INITIALLY DEFERRED);"
                                     "CREATE TABLE e_log (n int);"
                                     "CREATE FUNCTION ins_fail(n int) RETURNS int LANGUAGE plpgsql"
                                     " AS $$BEGIN INSERT INTO e_log VALUES (n); RETURN n; END$$;"
                                     // Writers the statement's text does not show: routines named by
                                     // words of the grammar, and a view that calls one. The last row
                                     // of big_t waits ten minutes: a read of it cannot end first.
                                     "CREATE FUNCTION public.partition(n int) RETURNS int LANGUAGE plpgsql AS $$"
                                     "BEGIN INSERT INTO e_log VALUES (n); IF n = 350000 THEN PERFORM pg_sleep(600);"
                                     " END IF; RETURN n; END$$;"
                                     "CREATE FUNCTION public.filter(n int) RETURNS int LANGUAGE sql"
                                     " AS 'SELECT public.partition(n)';"
                                     "CREATE TABLE big_t AS SELECT g, repeat('x', 200) AS pad"
                                     " FROM generate_series(50001, 350000) g;"
                                     "CREATE VIEW v_w AS SELECT public.partition(g) AS n, pad FROM big_t;"
                                     "CREATE VIEW v_logs AS SELECT ins_fail(g) AS n, pad FROM big_t WHERE g < 150000;"
                                     // Named by words of the grammar the server takes for names, and
                                     // past the 63 bytes it keeps of a name.
                                     "CREATE VIEW public.last AS SELECT public.partition(g) AS n, pad FROM big_t;"
                                     "CREATE FUNCTION public.by(n int) RETURNS int LANGUAGE sql AS 'SELECT public.partition(n)';"
                                     "CREATE FUNCTION public.fxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx(n int) RETURNS int LANGUAGE sql"
                                     " AS 'SELECT public.partition(n)';"
                                     // Writes, then returns its rows all at once: a result this
                                     // small is all on its way once the first row shows, the
                                     // server done with the statement.
                                     "CREATE FUNCTION public.log_then_rows(n int) RETURNS SETOF int LANGUAGE plpgsql AS $$"
                                     "BEGIN INSERT INTO e_log VALUES (n); RETURN QUERY SELECT g FROM generate_series(1, 3000) g;"
                                     " END$$;"
                                     // What the server ran, read from outside.
                                     "CREATE SCHEMA stats; CREATE EXTENSION pg_stat_statements SCHEMA stats;"));
    }
    void SetUp() override
    {
        // Completion gives up after two seconds, as the user would no longer wait for it; on a
        // crowded machine its reads (a second session's logon among them) may take that long,
        // and these tests ask where they ran, not how fast.
        assistLimit = SetCodeAssistTimeLimit(60000);
        ProgramTest::SetUp();
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM k; DELETE FROM child_t; DELETE FROM e_log;"
                                            "INSERT INTO k VALUES (1, 'one'), (2, 'two')")));
        // Auto-commit cleared in the options dialog, as the user clears it.
        ASSERT_TRUE(setAutoCommit(false));
    }
    void TearDown() override
    {
        Option.UpdateToCommit = true;
        SetCodeAssistTimeLimit(assistLimit);
        ProgramTest::TearDown();
    }
    int assistLimit = 0;

    // A new SQL window holding Text, run from the menu bar; the window, or null.
    TfrmSQL *runSQL(const QString &Text)
    {
        if (!activateWindow(frame.get()) || !chooseMenuItem(*frame, QStringLiteral("actViewSQL")))
            return nullptr;
        TfrmSQL *sql = waitForActiveChild<TfrmSQL>(*frame);
        return sql && runAgain(sql, Text) ? sql : nullptr;
    }
    // Text typed over the whole text of the SQL window Sql, run from the menu bar.
    bool runAgain(TfrmSQL *Sql, const QString &Text)
    {
        if (!activateWindow(frame.get()) || !activateChild(*frame, Sql))
            return false;
        Sql->txtSQL->setFocus();
        if (!QTest::qWaitFor([Sql] { return QApplication::focusWidget() == Sql->txtSQL; }, kActiveWaitMs)
            || !chooseMenuItem(*frame, QStringLiteral("actEditSelectAll")))
            return false;
        typeInFront(Text);
        return chooseMenuItem(*frame, QStringLiteral("actExec"))
            && QTest::qWaitFor([Sql] { return !Sql->Running(); }, kActiveWaitMs);
    }
    // The script window running a file of Lines on the current connection; its log (lines
    // ending in LF) and the status bar, when asked for, as the run left them.
    bool runScript(const QStringList &Lines, QString *Log = nullptr, QString *Status = nullptr)
    {
        if (!activateWindow(frame.get()) || !chooseMenuItem(*frame, QStringLiteral("actViewScript")))
            return false;
        auto *script = waitForActiveChild<TfrmExecScript>(*frame);
        if (!script)
            return false;
        QFile file(dir.filePath(QStringLiteral("s%1.sql").arg(++scripts)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(Lines.join(u'\n').toUtf8());
        file.close();
        script->AddScripts({file.fileName()});
        sink.answerWith(IDYES);
        const bool ran = chooseMenuItem(*frame, QStringLiteral("actExec"))
            && QTest::qWaitFor([script] { return !script->Running(); }, kActiveWaitMs);
        if (Log)
            *Log = script->txtLog->GetText().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (Status)
            *Status = frame->stsMain->PanelText(2);
        script->CloseWithoutQuery();
        return ran;
    }
    // Row 1 of k edited on a table editor's data page and posted by moving down.
    bool editOnDataPage(const QString &Value)
    {
        TfrmTable *table = clickDataCell(QStringLiteral("k"), 1, 1);
        if (!table)
            return false;
        typeInFront(Value);
        keyTo(inFront(), Qt::Key_Down);
        const bool posted = table->fraTableData->fraData->qryData->State() == dsBrowse;
        table->CloseWithoutQuery();
        return posted;
    }
    bool chooseOnFrame(const char *Item)
    {
        return activateWindow(frame.get()) && activateChild(*frame, conn)
            && chooseMenuItem(*frame, QString::fromLatin1(Item));
    }
    QString connectionCaption() const
    {
        return QStringLiteral("[ %1 @ %2 ]").arg(db->server().user, db->name());
    }
    TDBConnection &session() { return *conn->MainConnection(); }
    // Fails the transaction with its work pending, as no statement of the user's can any
    // longer (each goes back alone): Statement runs outside the rule of the user's statements.
    void abortByHand(const QString &Statement)
    {
        session().SetManualTransactions(false);
        EXPECT_THROW(session().ExecSQL(Statement), EDBError);
        session().SetManualTransactions(true);
        ASSERT_EQ(session().TransactionStatus(), TDBTxStatus::Failed);
    }

    // The fixture's connection (auto-commit on at its logon) logged off, and the logon made
    // again through the dialog with the schema "sales", auto-commit now off.
    void logonToSales()
    {
        whenModalShows<TfrmLogon>([](TfrmLogon *dialog) {
            const testdb::ServerParams &s = db->server();
            dialog->SetValues({s.host, QString::number(s.port), db->name(), QStringLiteral("sales"), s.user, s.password});
            keyTo(dialog, Qt::Key_Return);
        });
        ASSERT_TRUE(chooseOnFrame("actDBLogoff"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(activateWindow(frame.get()) && chooseMenuItem(*frame, QStringLiteral("actDBLogon")));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            conn = qobject_cast<TfrmObject *>(frame->ActiveMDIChild());
            return conn && conn->dbsMain.Param(QStringLiteral("MetaDefSchema")) == QStringLiteral("sales");
        }, kActiveWaitMs));
        ASSERT_FALSE(session().InTransaction()) << "the logon's own statements began no transaction";
    }
    // Text run in a new SQL window, closed again: no box told of an error.
    void ranClean(const QString &Text)
    {
        const qsizetype asked = sink.requests().size();
        TfrmSQL *sql = runSQL(Text);
        EXPECT_NE(sql, nullptr) << Text.toStdString();
        for (const QString &told : boxTextsSince(sink, asked))
            EXPECT_FALSE(told.contains(QStringLiteral("ERROR"))) << Text.toStdString() << ": " << told.toStdString();
        if (sql)
            sql->CloseWithoutQuery();
    }

    // ファイル → コミット after a statement that wrote was stopped and undone: another session
    // reads the work before it (the row of k with the id Key), and nothing of the statement's.
    void commitAndSeeOnlyTheWorkBefore(const QString &Key)
    {
        ASSERT_TRUE(chooseOnFrame("actDBCommit"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id::text, ',') FROM k WHERE id > 2")), Key);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM e_log")), QStringLiteral("0"));
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM k WHERE id > 2")));
    }
    // The state pg_stat_activity shows of the session of the connection window.
    QString serverState()
    {
        return db->scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(session().BackendPID()));
    }
    // How many times the server ran a return to the marks of the user's statements in this
    // database since forgetStatements.
    QString rollbacksTo()
    {
        return db->scalar(QStringLiteral("SELECT coalesce(sum(calls), 0) FROM stats.pg_stat_statements WHERE dbid = "
                                         "(SELECT oid FROM pg_database WHERE datname = current_database())"
                                         " AND query ~ '^ROLLBACK TO SAVEPOINT tessaly_(base|done)$'"));
    }
    bool forgetStatements()
    {
        return db->exec(QStringLiteral("SELECT stats.pg_stat_statements_reset(0, (SELECT oid FROM pg_database"
                                       " WHERE datname = current_database()), 0)"));
    }

    // Completion typed as the user types it over the whole text of the SQL window Sql: the
    // captions its list shows (none without a list), the list then closed by Esc.
    QStringList complete(TfrmSQL *Sql, const QString &Text)
    {
        if (!activateWindow(frame.get()) || !activateChild(*frame, Sql))
            return {};
        Sql->txtSQL->setFocus();
        if (!QTest::qWaitFor([Sql] { return QApplication::focusWidget() == Sql->txtSQL; }, kActiveWaitMs)
            || !chooseMenuItem(*frame, QStringLiteral("actEditSelectAll")))
            return {};
        typeInFront(Text);
        QStringList captions;
        if (TktCodeAssist *list = Sql->txtSQL->CodeAssist) {
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                captions.append(list->topLevelItem(i)->text(0));
            keyInFront(Qt::Key_Escape);
        }
        return captions;
    }
    // The session's state and its locks (of any kind), as another session sees them.
    QString stateOf(int Pid) const
    {
        return db->scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(Pid));
    }
    QString locksOf(int Pid) const
    {
        return db->scalar(QStringLiteral("SELECT string_agg(l.mode || ' ' || coalesce(c.relname, l.locktype), ', ' ORDER BY 1)"
                                         " FROM pg_locks l LEFT JOIN pg_class c ON c.oid = l.relation WHERE l.pid = %1")
                              .arg(Pid));
    }
    // Every window of the frame's commands opened from its menu, and every object editor on an
    // object of its kind (a new one where the database has none); in each window that holds an
    // editor the user may type in, completion typed; then the SQL window's completion. After
    // each, the session (backend Pid) is idle and holds no lock.
    void walkEveryWindow(int Pid, const QString &Role, const QString &User, TfrmSQL *Kept)
    {
        session().SetTraceEnabled(true);
        session().ClearTrace();
        const auto cleanup = qScopeGuard([this] { session().SetTraceEnabled(false); });
        int completed = 0;
        const auto leaveIdle = [&](const QString &What) {
            // Reads a window queues to its first events run too.
            QTest::qWait(100);
            // Completion typed where the window offers an editor to type in.
            if (auto *child = qobject_cast<TktMDIChild *>(frame->ActiveMDIChild()); child && child != conn) {
                for (TktMemo *memo : child->findChildren<TktMemo *>()) {
                    if (!memo->isVisible() || !memo->isEnabled() || memo->ReadOnly())
                        continue;
                    click(memo->viewport(), QPoint(4, 4));
                    typeTextTo(memo, QStringLiteral("public."));
                    if (memo->CodeAssist) {
                        ++completed;
                        keyInFront(Qt::Key_Escape);
                    }
                    break;
                }
            }
            const QString sent = session().TraceTexts(true).join(QStringLiteral(" | "));
            EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::Idle) << What.toStdString() << ": " << sent.toStdString();
            EXPECT_EQ(stateOf(Pid).toStdString(), "idle") << What.toStdString() << ": " << sent.toStdString();
            EXPECT_EQ(locksOf(Pid).toStdString(), "") << What.toStdString();
            session().ClearTrace();
            // Each window on its own.
            session().RollbackWork();
            for (TktMDIChild *child : frame->MDIChildList())
                if (child != conn && child != Kept)
                    child->CloseWithoutQuery();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(activateWindow(frame.get()) && activateChild(*frame, conn));
        };
        int opened = 0;
        for (const TWindowDef &d : FrameWindows()) {
            const QString action = QString::fromLatin1(d.Action);
            QAction *item = action.isEmpty() ? nullptr : menuBarItem(*frame, action);
            if (!item || !item->isEnabled() || !item->isVisible())
                continue;
            // From its menu as the user chooses it; one deeper in a menu that the frame builds as
            // it opens, by its command.
            if (menuBarPath(*frame, action).size() == 2)
                ASSERT_TRUE(chooseMenuItem(*frame, action)) << d.Window;
            else
                item->trigger();
            ++opened;
            ASSERT_NO_FATAL_FAILURE(leaveIdle(QString::fromLatin1(d.Window)));
        }
        EXPECT_GE(opened, 20);
        const auto oid = [&](const char *Object) {
            return db->scalar(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(QLatin1String(Object))).toLongLong();
        };
        const struct {
            int type;
            QString schema, name;
            qint64 oid = -1;
            QString table = {};
        } objects[] = {
            {otTable, u"public"_s, u"k"_s},
            {otIndex, u"public"_s, u"walk_idx"_s},
            {otConstraint, u"public"_s, u"k_pkey"_s, -1, u"k"_s},
            {otTrigger, u"public"_s, u"walk_t"_s, -1, u"e_log"_s},
            {otView, u"public"_s, u"walk_v"_s},
            {otMView, u"public"_s, u"walk_mv"_s},
            {otSequence, u"public"_s, u"walk_seq"_s},
            {otRule, u"public"_s, u"walk_r"_s, -1, u"e_log"_s},
            {otFunction, u"public"_s, u"ins_fail"_s, oid("ins_fail(int)")},
            {otProcedure, u"public"_s, u"walk_proc"_s, oid("walk_proc()")},
            {otType, u"public"_s, u"walk_type"_s},
            {otAggregate, u"public"_s, u"walk_agg"_s, oid("walk_agg(int)")},
            {otUser, QString(), User},
            {otOwnUser, QString(), User},
            {otRole, QString(), Role},
            {otSchema, QString(), u"public"_s},
            {otTablespace, QString(), u"pg_default"_s},
        };
        QSet<int> kinds;
        for (const auto &o : objects) {
            kinds.insert(o.type);
            EXPECT_NE(conn->OpenObject(o.type, o.schema, o.name, omDefine, false, 0, o.oid, o.table), nullptr)
                << "no editor of " << o.name.toStdString() << ", kind " << o.type;
            ASSERT_NO_FATAL_FAILURE(leaveIdle(QStringLiteral("editor %1 of %2").arg(o.type).arg(o.name)));
        }
        for (int type = 0; type < 1000; ++type) {
            if (!HasObjectEditor(type) || kinds.contains(type))
                continue;
            conn->OpenObject(type, u"public"_s, QString(), omDefine, false, 0, -1, QString());
            ASSERT_NO_FATAL_FAILURE(leaveIdle(QStringLiteral("new object of kind %1").arg(type)));
        }
        EXPECT_GE(completed, 1) << "no window showed a completion list";
        // Completion in the SQL window, typed as the user types: in the one whose last
        // completion went to the second session, where there is one.
        TfrmSQL *sql = Kept;
        if (!sql) {
            ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actViewSQL")));
            sql = waitForActiveChild<TfrmSQL>(*frame);
        }
        ASSERT_NE(sql, nullptr);
        EXPECT_GT(complete(sql, QStringLiteral("select * from public.")).size(), 0) << "completion showed no list";
        EXPECT_EQ(stateOf(Pid).toStdString(), "idle");
        EXPECT_EQ(locksOf(Pid).toStdString(), "");
        sql->SetModified(false);
        sql->CloseWithoutQuery();
    }

    QTemporaryDir dir;
    int scripts = 0;
};

// Work of a data page and of the SQL window, then what fails the transaction, then ファイル →
// コミット: nothing was committed, and the user is told so, why (the statement that had failed
// the transaction, or the server's refusal of the COMMIT), and what was lost; the session is
// in a transaction again for the next work. A statement the user runs is undone alone when it
// fails, so the transaction is failed by hand.
TEST_F(ManualTransaction, ACommitAfterAFailedStatementSaysNothingWasCommitted)
{
    const QString failing = QStringLiteral("select 1 / 0");
    const struct {
        const char *name;
        std::function<bool()> fail;
        TDBTxStatus before;  // the transaction at the commit
        QString told;        // what the box names as the cause
    } cases[] = {
        {"a statement that failed the transaction",
         [&] {
             abortByHand(failing);
             return true;
         },
         TDBTxStatus::Failed, failing},
        {"a COMMIT the server refuses",
         [this] { return runSQL(QStringLiteral("insert into child_t values (7)")) != nullptr; },
         TDBTxStatus::InTransaction, QStringLiteral("child_t_id_fkey")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(editOnDataPage(QStringLiteral("edited")));
        ASSERT_NE(runSQL(QStringLiteral("insert into k values (30, 'sql')")), nullptr);
        ASSERT_TRUE(c.fail());
        ASSERT_EQ(session().TransactionStatus(), c.before);

        const qsizetype asked = sink.requests().size();
        ASSERT_TRUE(chooseOnFrame("actDBCommit"));
        ASSERT_EQ(sink.requests().size(), asked + 1);
        const QString told = sink.last().Text;
        EXPECT_TRUE(told.startsWith(QStringLiteral("現行データベース ") + connectionCaption()
                                    + QStringLiteral(" のトランザクションはコミットされていません。")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(c.told)) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("すべて取り消され、データベースに保存されていません"))) << told.toStdString();
        EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONERROR);
        EXPECT_EQ(frame->stsMain->PanelText(2), QStringLiteral("現行データベース ") + connectionCaption()
                                                    + QStringLiteral(" のトランザクションはコミットされず、ロールバックされました。"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id || '=' || v, ',' ORDER BY id) FROM k")),
                  QStringLiteral("1=one,2=two"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM child_t")), QStringLiteral("0"));
        // The next statement of the user's begins the next transaction.
        EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::Idle);
    }
}

// A logon with 接続スキーマ sales and auto-commit cleared: the schema is the session's, so
// ファイル → ロールバック cannot take it back and the user's tables go where the window
// says; and the transaction begins with the user's first statement, so SET TRANSACTION
// ISOLATION LEVEL can come first in it, after the logon as after a rollback.
TEST_F(ManualTransaction, TheLogonSchemaOutlivesARollbackAndTheUserBeginsTheTransaction)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS sales;"
                                        "CREATE TABLE IF NOT EXISTS sales.customer (id int)")));
    ASSERT_NO_FATAL_FAILURE(logonToSales());
    for (const char *start : {"after the logon", "after a rollback"}) {
        SCOPED_TRACE(start);
        ranClean(QStringLiteral("set transaction isolation level serializable"));
        ranClean(QStringLiteral("insert into customer values (1)"));
        EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("show transaction_isolation")).toString(),
                  QStringLiteral("serializable"));
        ASSERT_TRUE(chooseOnFrame("actDBRollback"));
    }
    ranClean(QStringLiteral("create table probe_t as select current_schema()::text s"));
    ranClean(QStringLiteral("commit"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT s FROM sales.probe_t")), QStringLiteral("sales"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'probe_t'")),
              QStringLiteral("1"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM sales.customer")), QStringLiteral("0"));
}

// The states the user's session may be left in before the walk: what the user did, typed as
// the user types it, a completion among it, and the transaction ended as the user ends it.
// A state whose completion went to the second session keeps its SQL window (kept): the
// walk's last completion is typed there again.
struct TSessionState {
    const char *name;
    std::function<void(TfrmSQL *&kept)> reach;
};

// After each state a user meets, every window of the program opened, completion typed in each that
// offers it, and the SQL window's completion used leave the session idle with no lock: the
// program's own reads begin no transaction, and a SET TRANSACTION typed next is the transaction's
// first statement.
TEST_F(ManualTransaction, NoWindowOfTheProgramBeginsTheUsersTransactionWhateverCameBefore)
{
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SEQUENCE IF NOT EXISTS walk_seq; CREATE MATERIALIZED VIEW IF NOT EXISTS walk_mv AS SELECT 1 AS a;"
        "CREATE INDEX IF NOT EXISTS walk_idx ON k (v); CREATE OR REPLACE VIEW walk_v AS SELECT id FROM k;"
        "CREATE OR REPLACE FUNCTION walk_trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
        "CREATE OR REPLACE TRIGGER walk_t BEFORE INSERT ON e_log FOR EACH ROW EXECUTE FUNCTION walk_trg();"
        "CREATE OR REPLACE RULE walk_r AS ON UPDATE TO e_log DO ALSO NOTIFY walk;"
        "DROP TYPE IF EXISTS walk_type; CREATE TYPE walk_type AS (a int);"
        "DROP AGGREGATE IF EXISTS walk_agg(int); CREATE AGGREGATE walk_agg(int) (sfunc = int4pl, stype = int);"
        "CREATE OR REPLACE PROCEDURE walk_proc() LANGUAGE sql AS 'SELECT 1'")));
    const QString user = db->server().user;
    const QString role = u"walk_role_%1"_s.arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(db->exec(u"DROP ROLE IF EXISTS %1; CREATE ROLE %1"_s.arg(role)));
    const auto dropRole = qScopeGuard([&] { db->exec(u"DROP ROLE IF EXISTS %1"_s.arg(role)); });
    // Ends the transaction a state left open, from the menu as the user ends it.
    const auto rollback = [&] { ASSERT_TRUE(chooseOnFrame("actDBRollback")); };
    const auto inSQLWindow = [&](const QStringList &Typed) {
        TfrmSQL *sql = runSQL(Typed.constFirst());
        ASSERT_NE(sql, nullptr);
        for (qsizetype i = 1; i < Typed.size(); ++i)
            ASSERT_TRUE(runAgain(sql, Typed.at(i))) << Typed.at(i).toStdString();
        sql->SetModified(false);
        sql->CloseWithoutQuery();
    };
    const TSessionState states[] = {
        {"nothing run yet", [](TfrmSQL *&) {}},
        // What must come first alone: the completion goes to the second session.
        {"a completion on the second session, then a commit",
         [&](TfrmSQL *&kept) {
             kept = runSQL(u"set transaction isolation level serializable"_s);
             ASSERT_NE(kept, nullptr);
             EXPECT_FALSE(complete(kept, u"select * from public."_s).isEmpty());
             ASSERT_TRUE(runAgain(kept, u"commit"_s));
         }},
        {"the user's work rolled back", [&](TfrmSQL *&) {
             inSQLWindow({u"insert into k values (70, 'walk')"_s});
             rollback();
         }},
        {"a SET, then a commit", [&](TfrmSQL *&) { inSQLWindow({u"set work_mem = '8MB'"_s, u"commit"_s}); }},
        {"a RESET, then a commit", [&](TfrmSQL *&) { inSQLWindow({u"reset all"_s, u"commit"_s}); }},
        {"a statement that failed, then a rollback", [&](TfrmSQL *&) {
             inSQLWindow({u"select 1/0"_s});
             rollback();
         }},
        // The result still read while the completion asks: the second session answers.
        {"a completion while a result is half read, then a rollback",
         [&](TfrmSQL *&kept) {
             kept = runSQL(u"select g from generate_series(1, 2000000) g"_s);
             ASSERT_NE(kept, nullptr);
             ASSERT_TRUE(session().Busy());
             EXPECT_FALSE(complete(kept, u"select * from public."_s).isEmpty());
             ASSERT_TRUE(runAgain(kept, u"rollback"_s));
         }},
        {"a script run",
         [&](TfrmSQL *&) { ASSERT_TRUE(runScript({u"insert into e_log values (1)"_s, u";"_s, u"commit"_s})); }},
    };
    const int pid = session().BackendPID();
    // Any dialog a window opens is closed as the user would, by Esc.
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    for (const TSessionState &state : states) {
        SCOPED_TRACE(state.name);
        TfrmSQL *kept = nullptr;
        ASSERT_NO_FATAL_FAILURE(state.reach(kept));
        ASSERT_EQ(session().TransactionStatus(), TDBTxStatus::Idle);
        ASSERT_TRUE(activateWindow(frame.get()) && activateChild(*frame, conn));
        dialogs.start(20);
        ASSERT_NO_FATAL_FAILURE(walkEveryWindow(pid, role, user, kept));
        dialogs.stop();
        // The next statement typed may be one that must come first.
        const qsizetype asked = sink.requests().size();
        TfrmSQL *sql = runSQL(u"set transaction isolation level serializable"_s);
        ASSERT_NE(sql, nullptr);
        EXPECT_FALSE(boxTextsSince(sink, asked).join(u'\n').contains(u"ERROR"_s))
            << boxTextsSince(sink, asked).join(u'\n').toStdString();
        EXPECT_EQ(session().ExecSQLScalar(u"show transaction_isolation"_s).toString(), u"serializable"_s);
        sql->SetModified(false);
        sql->CloseWithoutQuery();
        rollback();
    }
}

// A completion that went to the second session (the transaction had run only what must come
// first), then a commit: the next completion in the same window is a read of the program's own
// again, on the session the road chooses now. The session stays idle with no lock, and the
// serializable-only insert typed next is stored.
TEST_F(ManualTransaction, ACompletionAfterOneOnTheSecondSessionBeginsNoTransaction)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE IF NOT EXISTS tx_ro (a int); DELETE FROM tx_ro"_s));
    const int pid = session().BackendPID();
    TfrmSQL *sql = runSQL(u"set transaction isolation level serializable"_s);
    ASSERT_NE(sql, nullptr);
    ASSERT_TRUE(complete(sql, u"select * from public."_s).contains(u"tx_ro"_s));
    ASSERT_TRUE(runAgain(sql, u"commit"_s));
    ASSERT_EQ(stateOf(pid).toStdString(), "idle");
    session().SetTraceEnabled(true);
    EXPECT_TRUE(complete(sql, u"select * from public."_s).contains(u"tx_ro"_s));
    EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::Idle)
        << session().TraceTexts(true).join(u" | "_s).toStdString();
    session().SetTraceEnabled(false);
    EXPECT_EQ(stateOf(pid).toStdString(), "idle");
    EXPECT_EQ(locksOf(pid).toStdString(), "");
    const qsizetype asked = sink.requests().size();
    ASSERT_TRUE(runAgain(sql, u"set transaction isolation level serializable"_s));
    ASSERT_TRUE(runAgain(sql, u"insert into public.tx_ro select 7 where current_setting('transaction_isolation') = 'serializable'"_s));
    ASSERT_TRUE(runAgain(sql, u"commit"_s));
    EXPECT_FALSE(boxTextsSince(sink, asked).join(u'\n').contains(u"ERROR"_s)) << boxTextsSince(sink, asked).join(u'\n').toStdString();
    EXPECT_EQ(db->scalar(u"SELECT string_agg(a::text, ',') FROM tx_ro"_s).toStdString(), "7");
    sql->SetModified(false);
    sql->CloseWithoutQuery();
}

// A script whose first statement must come first in the transaction runs as the server's own
// client runs it: the window asks for the session's schema without beginning the transaction.
TEST_F(ManualTransaction, AScriptMayBeginWithWhatMustComeFirstInTheTransaction)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE IF NOT EXISTS tx_ro (a int); DELETE FROM tx_ro"_s));
    QString log;
    ASSERT_TRUE(runScript({u"set transaction isolation level serializable"_s, u";"_s,
                           u"insert into public.tx_ro select 8 where current_setting('transaction_isolation') = 'serializable'"_s,
                           u";"_s, u"commit"_s},
                          &log));
    EXPECT_FALSE(log.contains(u"ERROR"_s)) << log.toStdString();
    EXPECT_EQ(db->scalar(u"SELECT string_agg(a::text, ',') FROM tx_ro"_s).toStdString(), "8");
    EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::Idle);
}

// Inside the user's transaction (its work pending), the program's own reads of a completion and
// of the sequence editor go back with the locks they took: only the user's locks stay, and
// another session's DDL on the sequence the editor read does not wait.
TEST_F(ManualTransaction, OwnReadsInsideTheTransactionLeaveOnlyTheUsersLocks)
{
    ASSERT_TRUE(db->exec(u"CREATE SEQUENCE IF NOT EXISTS lock_seq"_s));
    const int pid = session().BackendPID();
    TfrmSQL *sql = runSQL(u"insert into k values (80, 'pending')"_s);
    ASSERT_NE(sql, nullptr);
    ASSERT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
    const QString users = locksOf(pid);
    ASSERT_TRUE(users.contains(u"RowExclusiveLock k"_s)) << users.toStdString();
    const struct {
        const char *what;
        std::function<void()> read;
    } cases[] = {
        {"a completion", [&] { EXPECT_TRUE(complete(sql, u"select * from public."_s).contains(u"k"_s)); }},
        {"the sequence editor", [&] {
             QWidget *editor = conn->OpenObject(otSequence, u"public"_s, u"lock_seq"_s, omDefine, false, 0, -1, QString());
             ASSERT_NE(editor, nullptr);
             QTest::qWait(100);
             qobject_cast<TktMDIChild *>(editor)->CloseWithoutQuery();
         }},
    };
    session().SetTraceEnabled(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        session().ClearTrace();
        ASSERT_NO_FATAL_FAILURE(c.read());
        EXPECT_EQ(locksOf(pid).toStdString(), users.toStdString()) << session().TraceTexts(true).join(u"\n"_s).toStdString();
        EXPECT_EQ(stateOf(pid).toStdString(), "idle in transaction");
    }
    session().SetTraceEnabled(false);
    // Another session's DDL on the sequence goes through at once (each call of the helper's is
    // a fresh session: the timeout goes with the DDL).
    EXPECT_TRUE(db->exec(u"SET lock_timeout = '2s'; ALTER SEQUENCE lock_seq RESTART"_s));
    EXPECT_EQ(session().ExecSQLScalar(u"SELECT v FROM k WHERE id = 80"_s).toString().toStdString(), "pending");
    sql->SetModified(false);
    sql->CloseWithoutQuery();
    ASSERT_TRUE(chooseOnFrame("actDBRollback"));
}

// A search path the user set decides where completion looks a name up, as it decides for the
// user's next statement; inside a transaction that has run only the SET, the look leaves it
// so that what must come first still may. Auto-commit on and off.
TEST_F(ManualTransaction, CompletionLooksNamesUpWhereTheSearchPathTheUserSetSays)
{
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA IF NOT EXISTS sales; CREATE TABLE IF NOT EXISTS sales.orders (order_no int, placed date)"_s));
    for (const bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit ? "auto-commit on" : "auto-commit off");
        ASSERT_TRUE(setAutoCommit(autoCommit));
        TfrmSQL *sql = runSQL(u"set search_path to sales"_s);
        ASSERT_NE(sql, nullptr);
        EXPECT_EQ(complete(sql, u"select * from orders."_s).join(u' ').toStdString(), "* order_no placed");
        const qsizetype asked = sink.requests().size();
        ASSERT_TRUE(runAgain(sql, u"set transaction isolation level serializable"_s));
        EXPECT_FALSE(boxTextsSince(sink, asked).join(u'\n').contains(u"ERROR"_s))
            << boxTextsSince(sink, asked).join(u'\n').toStdString();
        ASSERT_TRUE(runAgain(sql, u"reset search_path"_s));
        ASSERT_TRUE(runAgain(sql, u"commit"_s));
        // Back where the logon put it, the names go there again.
        EXPECT_EQ(complete(sql, u"select * from orders."_s).join(u' ').toStdString(), "");
        sql->SetModified(false);
        sql->CloseWithoutQuery();
        session().RollbackWork();
    }
}

// The keep-alive between two statements that must come first in the transaction leaves
// both to run, as the server's own client does.
TEST_F(ManualTransaction, AKeepAliveTickLeavesWhatMustComeFirstInTheTransaction)
{
    testsupport::ScopedValue<int> interval(Option.KeepAliveInterval, 60);
    TfrmSQL *sql = runSQL(QStringLiteral("set transaction read only"));
    ASSERT_NE(sql, nullptr);
    ASSERT_TRUE(session().InTransaction());
    // The tick comes from the window's timer, as it does between the user's statements.
    conn->tmrKeepAlive->start(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return conn->tmrKeepAlive->interval() == 60000; }, kActiveWaitMs));
    const qsizetype asked = sink.requests().size();
    ASSERT_TRUE(runAgain(sql, QStringLiteral("set transaction isolation level serializable")));
    EXPECT_FALSE(boxTextsSince(sink, asked).join(u'\n').contains(QStringLiteral("ERROR")))
        << boxTextsSince(sink, asked).join(u'\n').toStdString();
    EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("select current_setting('transaction_isolation') || ' '"
                                                     " || current_setting('transaction_read_only')")).toString(),
              QStringLiteral("serializable on"));
    sql->SetModified(false);
    sql->CloseWithoutQuery();
}

// With auto-commit off, a table's rows shown on its data page begin no transaction; a view's rows
// that write while they are read do, as the user's own SELECT of the view would.
TEST_F(ManualTransaction, ADataPageBeginsTheTransactionOnlyWhereItsReadWrites)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE OR REPLACE VIEW page_w AS SELECT ins_fail(g) AS n FROM generate_series(1, 3) g")));
    const auto stateOfSession = [&] {
        return db->scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(session().BackendPID()));
    };
    const struct {
        int type;
        const char *name;
        const char *state;
    } cases[] = {{otTable, "k", "idle"}, {otView, "page_w", "idle in transaction"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *editor = conn->OpenObject(c.type, QStringLiteral("public"), QString::fromLatin1(c.name), omData, false,
                                           0, -1, QString());
        ASSERT_NE(editor, nullptr);
        auto *data = editor->findChild<TfraData *>();
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([data] { return data->qryData->Active(); }, kActiveWaitMs));
        EXPECT_EQ(stateOfSession(), QString::fromLatin1(c.state));
        qobject_cast<TktMDIChild *>(editor)->CloseWithoutQuery();
        session().RollbackWork();
    }
    // What the view wrote went back with the user's rollback.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM e_log")), QStringLiteral("0"));
}

// A reset of the user's, then a statement that fails: the schema the window shows is still the
// session's, for the statements after the failure and after the commit.
TEST_F(ManualTransaction, TheLogonSchemaOutlivesAResetAndAFailureAfterIt)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS sales; DROP TABLE IF EXISTS sales.probe_t")));
    ASSERT_NO_FATAL_FAILURE(logonToSales());
    for (const char *reset : {"reset all", "reset search_path"}) {
        SCOPED_TRACE(reset);
        ranClean(QString::fromLatin1(reset));
        const qsizetype asked = sink.requests().size();
        TfrmSQL *failing = runSQL(QStringLiteral("select 1/0"));
        ASSERT_NE(failing, nullptr);
        failing->CloseWithoutQuery();
        const QStringList told = boxTextsSince(sink, asked);
        EXPECT_TRUE(told.join(u'\n').contains(QStringLiteral("division by zero"))) << told.join(u'\n').toStdString();
        ranClean(QStringLiteral("create table probe_t as select current_schema()::text s"));
        ranClean(QStringLiteral("commit"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(schemaname, ',') FROM pg_tables WHERE tablename = 'probe_t'")),
                  QStringLiteral("sales"));
        EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("select current_schema()")).toString(), QStringLiteral("sales"));
        ASSERT_TRUE(chooseOnFrame("actDBRollback"));
        ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE IF EXISTS sales.probe_t; DROP TABLE IF EXISTS public.probe_t")));
    }
}

// The user's savepoint commands typed in the SQL window: one that names a mark of the
// program's is refused before it is sent, and a mistyped SAVEPOINT goes back alone; the
// pending work stays and the commit stores it.
TEST_F(ManualTransaction, TheUsersSavepointsNeverReachTheMarksAndAMistypedOneGoesBackAlone)
{
    ASSERT_NE(runSQL(QStringLiteral("insert into k values (208, 'a')")), nullptr);
    ASSERT_NE(runSQL(QStringLiteral("insert into k values (209, 'b')")), nullptr);
    for (const char *text : {"rollback to tessaly_base", "release savepoint tessaly_done", "savepoint 1",
                             "savepoint a /* note"}) {
        SCOPED_TRACE(text);
        const qsizetype asked = sink.requests().size();
        ASSERT_NE(runSQL(QString::fromLatin1(text)), nullptr);
        const QStringList told = boxTextsSince(sink, asked);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_FALSE(told.last().contains(QStringLiteral("SQLを実行しました"))) << told.last().toStdString();
        EXPECT_FALSE(told.last().contains(QStringLiteral("中断されました"))) << told.last().toStdString();
        EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
        EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM k")).toString(),
                  QStringLiteral("1,2,208,209"));
    }
    ASSERT_NE(runSQL(QStringLiteral("commit")), nullptr);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM k")),
              QStringLiteral("1,2,208,209"));
    // At the start of the next transaction, a SET of what must come first that the server
    // refuses as text goes back alone as well: the transaction it began stays sound.
    const qsizetype asked = sink.requests().size();
    ASSERT_NE(runSQL(QStringLiteral("SET transaction_deferrable = true , isolation level serializable")), nullptr);
    ASSERT_FALSE(boxTextsSince(sink, asked).isEmpty());
    EXPECT_TRUE(boxTextsSince(sink, asked).last().contains(QStringLiteral("syntax error"))) << boxTextsSince(sink, asked).last().toStdString();
    EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
}

// However the last transaction ended, typed in the SQL window or by a script, the next
// change waits for the user's commit: another session does not see it, and ファイル →
// ロールバック takes it back.
TEST_F(ManualTransaction, TheNextChangeWaitsForTheUsersCommitWhateverEndedTheLastTransaction)
{
    const struct {
        const char *name;
        QStringList typed;   // run one by one in SQL windows
        QStringList script;  // then run as a script, when given
    } cases[] = {
        {"typed rollback", {"rollback"}, {}},
        {"typed commit", {"commit"}, {}},
        {"typed end", {"end"}, {}},
        {"typed abort", {"abort"}, {}},
        {"failed typed commit", {"insert into child_t values (7)", "commit"}, {}},
        {"typed commit, then a script", {"commit"}, {"update k set v = 'script' where id = 2"}},
        {"a script that commits", {}, {"insert into k values (3, 'three')", ";", "commit"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &statement : c.typed) {
            ASSERT_NE(runSQL(statement), nullptr);
        }
        if (!c.script.isEmpty()) {
            ASSERT_TRUE(runScript(c.script));
        }
        ASSERT_NE(runSQL(QStringLiteral("update k set v = 'changed' where id = 1")), nullptr);
        EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT v FROM k WHERE id = 1")), QStringLiteral("one"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT v FROM k WHERE id = 2")), QStringLiteral("two"));

        ASSERT_TRUE(chooseOnFrame("actDBRollback"));
        EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("SELECT v FROM k WHERE id = 1")).toString(),
                  QStringLiteral("one"));
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM k WHERE id = 3")));
    }
}

// ファイル → ロールバック takes back a column and a value the session's table editor shows:
// the editor's definition and data pages show what the server holds afterwards.
TEST_F(ManualTransaction, AfterARollbackTheTableEditorShowsTheServersState)
{
    const auto columns = [](TfrmTable *Editor) {
        QStringList names;
        for (int row = 1; row < Editor->grdColumn->RowCount(); ++row)
            if (!Editor->grdColumn->Cells(cgName, row).isEmpty())
                names << Editor->grdColumn->Cells(cgName, row);
        return names.join(u',');
    };
    const auto valueOfRow1 = [](TfrmTable *Editor) {
        TDBQuery *rows = Editor->fraTableData->fraData->qryData;
        for (rows->First(); !rows->Eof(); rows->Next())
            if (rows->Fields(0)->AsString() == QLatin1String("1"))
                return rows->Fields(1)->AsString();
        return QString();
    };
    const struct {
        const char *name;
        const char *change;
        const char *item;
        std::function<QString(TfrmTable *)> shown;
        const char *before;
        const char *after;
    } cases[] = {
        {"definition page", "alter table k add column c3 int", "actOpenDefine", columns, "id,v,c3", "id,v"},
        {"data page", "update k set v = 'temp' where id = 1", "actOpenData", valueOfRow1, "temp", "one"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(runSQL(QString::fromLatin1(c.change)), nullptr);
        TfrmTable *editor = openTable(QStringLiteral("k"), c.item);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.shown(editor) == QLatin1String(c.before); }, kActiveWaitMs))
            << c.shown(editor).toStdString();
        const qsizetype asked = sink.requests().size();
        ASSERT_TRUE(chooseOnFrame("actDBRollback"));
        EXPECT_EQ(c.shown(editor), QString::fromLatin1(c.after));
        EXPECT_EQ(sink.requests().size(), asked);
        // The editor's reading again is its own: the next transaction is still the user's to
        // begin, also once the events after the rollback have run.
        QTest::qWait(50);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1")
                                 .arg(session().BackendPID())),
                  QStringLiteral("idle"));
        editor->CloseWithoutQuery();
    }
}

// A table editor's 作成 inside the user's transaction: a failed one undoes only its own
// statements and says the user's earlier work is still pending; a successful one says its
// DDL is not committed and keeps the table locked. Nothing of it reaches other sessions.
TEST_F(ManualTransaction, AnEditorsDDLSaysWhatIsUndoneAndWhatIsStillPending)
{
    ASSERT_NE(runSQL(QStringLiteral("insert into k values (60, 'earlier')")), nullptr);
    ASSERT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM k WHERE id = 60")), QStringLiteral("0"));
    const struct {
        const char *name;
        const char *type;
        bool fails;
    } cases[] = {
        {"a failed 作成", "no_such_type", true},
        {"a successful 作成", "integer", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmTable *editor = openTable(QStringLiteral("k"), "actOpenDefine");
        ASSERT_NE(editor, nullptr);
        const int row = editor->grdColumn->RowCount() - 1;
        editor->grdColumn->SetEditText(cgName, row, QStringLiteral("c9"));
        editor->grdColumn->SetEditText(cgType, row, QString::fromLatin1(c.type));
        QString log;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (TfrmDDLExec *w = TfrmDDLExec::Current(); w && w->RolledBack()) {
                poll.stop();
                log = w->txtLog->GetText();
                w->close();
            }
        });
        poll.start();
        ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actCompile")));
        poll.stop();
        if (c.fails) {
            EXPECT_TRUE(log.contains(QStringLiteral("このスクリプトの変更だけを取り消しました。"))) << log.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("それより前の変更はコミットされないまま残っています"))) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("トランザクションはロールバックされました。"))) << log.toStdString();
            editor->SetModified(false);
        } else {
            EXPECT_EQ(frame->stsMain->PanelText(2),
                      connectionCaption() + QStringLiteral(" 変更はまだコミットされていません。コミットかロールバックをするまで、"
                                                           "変更したオブジェクトはロックされたままで、それを使う他のセッションは"
                                                           "待たされます（ファイル → コミット / ロールバック）。"));
        }
        EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
        EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("SELECT count(*) FROM k WHERE id = 60")).toInt(), 1);
        // Another session reads the catalog alone: after the 作成 the table itself is locked.
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = 'k'::regclass"
                                            " AND attname = 'c9'")),
                  QStringLiteral("0"));
        editor->CloseWithoutQuery();
    }
    ASSERT_TRUE(chooseOnFrame("actDBRollback"));
}

// Turning auto-commit back on commits what the transactions hold: the options dialog's OK
// first asks, naming the connections; declined, auto-commit stays off and the work stays
// uncommitted; agreed, it is committed.
TEST_F(ManualTransaction, TurningAutoCommitOnAsksFirstNamingTheConnectionsWithWork)
{
    ASSERT_NE(runSQL(QStringLiteral("insert into k values (40, 'pending')")), nullptr);
    const struct {
        const char *name;
        int answer;
        bool autoCommit;
        const char *stored;
    } cases[] = {
        {"declined", IDNO, false, "0"},
        {"agreed", IDYES, true, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype asked = sink.requests().size();
        sink.answerWith(c.answer);
        ASSERT_TRUE(activateWindow(frame.get()));
        ASSERT_TRUE(setAutoCommit(true));
        ASSERT_EQ(sink.requests().size(), asked + 1);
        const QString told = sink.last().Text;
        EXPECT_TRUE(told.startsWith(QStringLiteral("自動コミットに切り替えると、次の接続のコミットしていない変更をコミットします。\n  ")
                                    + connectionCaption()))
            << told.toStdString();
        EXPECT_EQ(sink.last().defaultButton(), IDNO);
        EXPECT_EQ(Option.UpdateToCommit, c.autoCommit);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM k WHERE id = 40")), QString::fromLatin1(c.stored));
    }
    // Nothing held any more: the way back to manual and on again asks nothing.
    ASSERT_TRUE(setAutoCommit(false));
    const qsizetype asked = sink.requests().size();
    ASSERT_TRUE(setAutoCommit(true));
    EXPECT_EQ(sink.requests().size(), asked);
}

// An error met in the rows read after the Run (Ctrl+End over the result) goes back to the
// statement's savepoint like an error of the Run: the box says the work before it is still
// pending, the transaction takes the next statement, and ファイル → コミット stores the work.
TEST_F(ManualTransaction, AnErrorMetAfterTheRunGoesBackAlone)
{
    ASSERT_NE(runSQL(QStringLiteral("insert into k values (30, 'before')")), nullptr);
    TfrmSQL *sql = runSQL(QStringLiteral("select 1/(g-150) from generate_series(1,300) g"));
    ASSERT_NE(sql, nullptr);
    ASSERT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
    const qsizetype asked = sink.requests().size();
    // F12 from the editor to the result, Ctrl+End to its last row.
    keyTo(inFront(), Qt::Key_F12);
    keyTo(inFront(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(sink.requests().size(), asked + 1);
    const QString told = sink.last().Text;
    EXPECT_TRUE(told.contains(QStringLiteral("division by zero"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("この文による変更を取り消しました。それより前の変更はトランザクションに残っています")))
        << told.toStdString();
    EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
    sql->SetModified(false);
    sql->CloseWithoutQuery();
    ASSERT_NE(runSQL(QStringLiteral("insert into k values (31, 'after')")), nullptr);
    ASSERT_TRUE(chooseOnFrame("actDBCommit"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM k WHERE id > 2")),
              QStringLiteral("30,31"));
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM k WHERE id > 2")));
}

// Right after a typed COMMIT, ROLLBACK, END or ABORT the next statement is kept apart like any
// other: a failing one in the SQL window, or in a script that goes on after errors, leaves the
// transaction the session began usable, and ファイル → コミット stores the work after it.
TEST_F(ManualTransaction, TheStatementAfterATypedEndIsKeptApartLikeAnyOther)
{
    const struct {
        const char *name;
        QStringList typed;   // run one by one in SQL windows
        QStringList script;  // then run as a script that goes on after errors, when given
        const char *stored;  // what another session sees after the commit
    } cases[] = {
        {"typed commit", {"commit", "select 1/0", "insert into k values (95, 'x')"}, {}, "95"},
        {"typed rollback", {"rollback", "select 1/0", "insert into k values (95, 'x')"}, {}, "95"},
        {"typed end", {"end", "insert into k values ('bad')", "insert into k values (95, 'x')"}, {}, "95"},
        {"typed abort", {"abort", "insert into k values (1, 'taken')", "insert into k values (95, 'x')"}, {}, "95"},
        {"a script's commit",
         {},
         {"insert into k values (95, 'a')", ";", "commit", ";", "insert into k values ('bad')", ";",
          "insert into k values (96, 'b')"},
         "95,96"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList told;
        for (const QString &statement : c.typed) {
            const qsizetype asked = sink.requests().size();
            ASSERT_NE(runSQL(statement), nullptr);
            for (qsizetype i = asked; i < sink.requests().size(); ++i)
                told << sink.requests().at(i).Text;
        }
        if (!c.script.isEmpty()) {
            ASSERT_TRUE(runScript(c.script));
        }
        const QString boxes = told.join(u'\n');
        EXPECT_FALSE(boxes.contains(QStringLiteral("current transaction is aborted"))) << boxes.toStdString();
        if (!c.typed.isEmpty()) {
            EXPECT_TRUE(boxes.contains(QStringLiteral("この文による変更を取り消しました。"))) << boxes.toStdString();
        }
        EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
        ASSERT_TRUE(chooseOnFrame("actDBCommit"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM k WHERE id > 2")),
                  QString::fromLatin1(c.stored));
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM k WHERE id > 2")));
    }
}

// A statement that aborts the transaction itself (what must come first in it goes as it is: a
// snapshot no transaction exported, which the server takes as text and refuses as it runs) is
// told in the program's words at once: what is lost and that a rollback is
// needed. The status bar keeps saying it until the transaction ends, also after other
// texts, and データベース切断 says the pending work is lost.
TEST_F(ManualTransaction, AnAbortedTransactionIsToldUntilItEnds)
{
    qsizetype asked = sink.requests().size();
    ASSERT_NE(runSQL(QStringLiteral("set transaction snapshot '00000003-0000001B-1'")), nullptr);
    ASSERT_EQ(sink.requests().size(), asked + 1);
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("このエラーでトランザクションが中断されました。")))
        << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("ファイル → ロールバック"))) << sink.last().Text.toStdString();
    const QString aborted = AbortedTransactionText(connectionCaption());
    EXPECT_TRUE(QTest::qWaitFor([this, &aborted] { return frame->stsMain->PanelText(2) == aborted; }, kActiveWaitMs))
        << frame->stsMain->PanelText(2).toStdString();
    // Another statement is refused, and shows its time; the bar says it again.
    ASSERT_NE(runSQL(QStringLiteral("select 1")), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([this, &aborted] { return frame->stsMain->PanelText(2) == aborted; }, kActiveWaitMs))
        << frame->stsMain->PanelText(2).toStdString();

    asked = sink.requests().size();
    sink.answerWith(IDNO);
    ASSERT_TRUE(chooseOnFrame("actDBLogoff"));
    ASSERT_EQ(sink.requests().size(), asked + 1);
    EXPECT_TRUE(sink.last().Text.contains(connectionCaption()
                                          + QStringLiteral(" のトランザクションはエラーで中断されています。コミットしていない変更はコミットできず、失われます。")))
        << sink.last().Text.toStdString();
    ASSERT_TRUE(session().Connected());

    ASSERT_TRUE(chooseOnFrame("actDBRollback"));
    EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::Idle);
    EXPECT_TRUE(QTest::qWaitFor([this, &aborted] { return frame->stsMain->PanelText(2) != aborted; }, kActiveWaitMs));
}

struct LostConnectionCase {
    const char *name;
    bool dataPage; // the pending work is a data page's post, kept on screen; else an SQL window's insert
};

class LostConnection : public ManualTransaction, public testing::WithParamInterface<LostConnectionCase> {
protected:
    // The program's session ended from another session, as an administrator ends it.
    bool endProgramsSession()
    {
        const int pid = session().BackendPID();
        return db->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid))
            && QTest::qWaitFor(
                [pid] {
                    return db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid))
                        == QStringLiteral("0");
                },
                kActiveWaitMs);
    }
    // Says in the program's words that the connection and the transaction's work are lost,
    // and how to log on again.
    static bool saysWorkLost(const QString &Text)
    {
        return Text.contains(QStringLiteral("データベースとの接続が切断されました。\n接続が切れた時点で開いていたトランザクションは、"
                                            "サーバーで取り消されました。"))
            && Text.contains(QStringLiteral("データベースに保存されていません"))
            && Text.contains(QStringLiteral("ファイル → データベース接続 でログオンし直してください。"));
    }
};

// The program's session is ended from another session while the user's transaction holds
// work (a data page's posted value, an SQL window's insert). The window that meets the loss
// and ファイル → コミット say in the program's words that the uncommitted work is lost and how
// to log on again; the commit never says there was nothing to commit; the data page stops
// showing the value the server never stored.
TEST_P(LostConnection, SaysTheUncommittedWorkIsLostAndHowToLogOnAgain)
{
    const LostConnectionCase &c = GetParam();
    QPointer<TfrmTable> table;
    if (c.dataPage) {
        table = clickDataCell(QStringLiteral("k"), 1, 1);
        ASSERT_NE(table, nullptr);
        typeInFront(QStringLiteral("T1"));
        keyTo(inFront(), Qt::Key_Down);
        ASSERT_EQ(table->fraTableData->fraData->qryData->State(), dsBrowse);
    } else {
        ASSERT_NE(runSQL(QStringLiteral("insert into k values (50, 'pending')")), nullptr);
    }
    ASSERT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
    ASSERT_TRUE(endProgramsSession());

    if (c.dataPage) {
        // The user goes on editing: the next post meets the loss.
        TfraData *data = table->fraTableData->fraData;
        ASSERT_TRUE(activateChild(*frame, table));
        const qsizetype asked = sink.requests().size();
        click(data->grdData1->viewport(), data->grdData1->GetCellRect(2, 1).center());
        typeInFront(QStringLiteral("again"));
        keyTo(inFront(), Qt::Key_Up);
        const QStringList told = boxTextsSince(sink, asked);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(saysWorkLost(told.first())) << told.join(u'\n').toStdString();
        // Between the user's steps every window hears of it: the page shows no rows the
        // server never stored, and says why.
        ASSERT_TRUE(QTest::qWaitFor([data] { return !data->qryData->Active(); }, kActiveWaitMs));
        EXPECT_TRUE(data->lblFetchState->isVisible());
        EXPECT_TRUE(data->lblFetchState->text().contains(QStringLiteral("表示していた行を消しました"))) << data->lblFetchState->text().toStdString();
    }

    const qsizetype asked = sink.requests().size();
    ASSERT_TRUE(chooseOnFrame("actDBCommit"));
    const QStringList told = boxTextsSince(sink, asked);
    ASSERT_FALSE(told.isEmpty());
    const QString commitBox = told.last();
    EXPECT_TRUE(commitBox.startsWith(QStringLiteral("現行データベース ") + connectionCaption()
                                     + QStringLiteral(" のトランザクションはコミットされていません。")))
        << commitBox.toStdString();
    EXPECT_TRUE(saysWorkLost(commitBox)) << commitBox.toStdString();
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONERROR);
    const QString status = frame->stsMain->PanelText(2);
    EXPECT_EQ(status, QStringLiteral("現行データベース ") + connectionCaption()
                          + QStringLiteral(" との接続が切断されました。開いていたトランザクションは取り消され、"
                                           "コミットしていない変更は保存されていません。"));
    EXPECT_FALSE(status.contains(QStringLiteral("開いているトランザクションはありません"))) << status.toStdString();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id || '=' || v, ',' ORDER BY id) FROM k")),
              QStringLiteral("1=one,2=two"));
    if (table)
        table->CloseWithoutQuery();
}

INSTANTIATE_TEST_SUITE_P(Work, LostConnection,
                         testing::Values(LostConnectionCase{"DuringADataPageEdit", true},
                                         LostConnectionCase{"DuringAPendingInsert", false}),
                         [](const testing::TestParamInfo<LostConnectionCase> &info) { return std::string(info.param.name); });

// A data page's post that waits for a row another session holds, stopped with Esc, says
// as the SQL window does that only it was undone and the earlier work is still pending.
TEST_F(ManualTransaction, AStoppedLockWaitOnTheDataPageSaysTheEarlierWorkIsPending)
{
    TfrmTable *table = clickDataCell(QStringLiteral("k"), 1, 1);
    ASSERT_NE(table, nullptr);
    typeInFront(QStringLiteral("T1"));
    keyTo(inFront(), Qt::Key_Down);
    TfraData *data = table->fraTableData->fraData;
    ASSERT_EQ(data->qryData->State(), dsBrowse);

    // Another session holds the page's second row.
    TDBConnection holder;
    ASSERT_TRUE(dbtest::open(holder, *db));
    holder.ExecSQL(QStringLiteral("BEGIN"));
    holder.ExecSQL(QStringLiteral("SELECT * FROM k WHERE id = :ID FOR UPDATE"), {data->qryData->Fields(0)->AsStringAt(2).toInt()});
    bool stopped = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (stopped || !session().Waiting() || session().StatementWaitMs() < 300)
            return;
        stopped = true;
        keyTo(frame.get(), Qt::Key_Escape);
    });
    poll.start();
    const qsizetype asked = sink.requests().size();
    click(data->grdData1->viewport(), data->grdData1->GetCellRect(2, 1).center());
    typeInFront(QStringLiteral("waits"));
    keyTo(inFront(), Qt::Key_Up);
    poll.stop();
    holder.ExecSQL(QStringLiteral("ROLLBACK"));
    ASSERT_TRUE(stopped) << "the post did not wait";
    const QStringList told = boxTextsSince(sink, asked);
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("canceling statement due to user request"))) << told.first().toStdString();
    EXPECT_TRUE(told.first().endsWith(QStringLiteral("\n\nこの操作による変更を取り消しました。それより前の変更はトランザクションに"
                                                     "残っています（まだコミットされていません）。")))
        << told.first().toStdString();
    EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
    if (data->qryData->State() != dsBrowse)
        data->qryData->Cancel();
    table->CloseWithoutQuery();
    ASSERT_TRUE(chooseOnFrame("actDBCommit"));
    // The earlier post is committed, the stopped one is not.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM k WHERE v = 'T1'")), QStringLiteral("1"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM k WHERE v = 'waits'")), QStringLiteral("0"));
}

// ファイル → ロールバック, or a ROLLBACK typed in the SQL window or run by a script, takes back
// what the SQL window
// made and showed: the object list no longer lists a view the transaction created, a table's
// data page no longer shows a row it inserted, and the window's editable result says that it
// may show values the rollback undid.
TEST_F(ManualTransaction, ARollbackTakesUndoneObjectsOffTheListAndMarksTheSqlResult)
{
    enum Road { Menu, Typed, Script };
    for (const Road road : {Menu, Typed, Script}) {
        SCOPED_TRACE(road == Menu ? "from the menu" : road == Typed ? "typed" : "by a script");
        ASSERT_NE(runSQL(QStringLiteral("create view rb_view as select 1 as one")), nullptr);
        ASSERT_TRUE(activateChild(*frame, conn));
        ASSERT_TRUE(showObjects({QStringLiteral("public"), QStringLiteral("VIEW")}));
        ASSERT_TRUE(selectObject(QStringLiteral("rb_view")));
        ASSERT_NE(runSQL(QStringLiteral("insert into k values (81, 'undone')")), nullptr);
        TfrmTable *table = openTable(QStringLiteral("k"), "actOpenData");
        ASSERT_NE(table, nullptr);
        TDBQuery *page = table->fraTableData->fraData->qryData;
        ASSERT_TRUE(QTest::qWaitFor([page] { return page->Active() && page->RecordCount() == 3; }, kActiveWaitMs));
        ASSERT_NE(runSQL(QStringLiteral("update k set v = 'temp' where id = 1")), nullptr);
        TfrmSQL *sql = runSQL(QStringLiteral("select * from k order by id"));
        ASSERT_NE(sql, nullptr);
        TfraData *result = sql->fraDatas.isEmpty() ? nullptr : sql->fraDatas.constLast().data();
        ASSERT_NE(result, nullptr);
        ASSERT_TRUE(result->qryData->Active());
        EXPECT_FALSE(result->lblFetchState->isVisible());

        TfrmSQL *rollback = road == Typed ? runSQL(QStringLiteral("rollback")) : nullptr;
        if (road == Typed)
            ASSERT_NE(rollback, nullptr);
        else if (road == Script)
            ASSERT_TRUE(runScript({QStringLiteral("rollback")}));
        else
            ASSERT_TRUE(chooseOnFrame("actDBRollback"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return conn->ObjectListSettled(); }, kActiveWaitMs));
        EXPECT_TRUE(conn->pnlObject->lstObject->findItems(QStringLiteral("rb_view"), Qt::MatchExactly).isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->Active() && page->RecordCount() == 2; }, kActiveWaitMs))
            << page->RecordCount();
        EXPECT_TRUE(result->lblFetchState->isVisible());
        EXPECT_EQ(result->lblFetchState->text(),
                  QStringLiteral("この結果を読んだトランザクションはロールバックされました。表示している値には、"
                                 "取り消された変更が含まれている可能性があります（読み直すと現在の値を表示します）。"));
        for (TfrmSQL *window : {sql, rollback}) {
            if (!window)
                continue;
            window->SetModified(false);
            window->CloseWithoutQuery();
        }
        table->CloseWithoutQuery();
    }
}

// What failed the user's transaction (abortByHand).
const QString abortingStatement = QStringLiteral("select 1 / 0");

// A typed COMMIT or END of a transaction an earlier statement had aborted, which the server
// answers by rolling it back: the SQL window's box, the script's log and its final box, and
// the status bar say it was rolled back, which statement had aborted it, and that the work
// since the last commit is lost; no box says it ran or that work is still pending.
TEST_F(ManualTransaction, ATypedCommitOfAnAbortedTransactionSaysItWasRolledBack)
{
    const struct {
        const char *name;
        const char *end;
        bool script;
    } cases[] = {
        {"SQL window, commit", "commit", false},
        {"SQL window, end", "end", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString insert = QStringLiteral("insert into k values (760, 'x')");
        const qsizetype asked = sink.requests().size();
        QString log;
        QString status;
        ASSERT_NE(runSQL(insert), nullptr);
        abortByHand(abortingStatement);
        if (c.script) {
            ASSERT_TRUE(runScript({QString::fromLatin1(c.end)}, &log, &status));
        } else {
            ASSERT_NE(runSQL(QString::fromLatin1(c.end)), nullptr);
            status = frame->stsMain->PanelText(2);
        }
        const QStringList told = boxTextsSince(sink, asked);
        ASSERT_FALSE(told.isEmpty());
        const QString box = told.last();
        const QString lost = RolledBackWorkText(abortingStatement);
        EXPECT_TRUE(box.contains(lost)) << box.toStdString();
        EXPECT_FALSE(box.contains(QStringLiteral("SQLを実行しました"))) << box.toStdString();
        EXPECT_FALSE(box.contains(QStringLiteral("トランザクションに残っています"))) << box.toStdString();
        if (c.script) {
            const QString commitEntry = log.mid(log.lastIndexOf(QStringLiteral("《")));
            EXPECT_TRUE(commitEntry.startsWith(QStringLiteral("《エラー》"))) << log.toStdString();
            EXPECT_TRUE(commitEntry.contains(QStringLiteral("トランザクションはエラーのためコミットされず、ロールバックされました。")))
                << log.toStdString();
            EXPECT_TRUE(commitEntry.contains(lost)) << log.toStdString();
        } else {
            EXPECT_TRUE(box.contains(QStringLiteral("トランザクションはエラーのためコミットされず、ロールバックされました。")))
                << box.toStdString();
        }
        EXPECT_TRUE(status.contains(RolledBackStatusText(connectionCaption()))) << status.toStdString();
        EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("SELECT count(*) FROM k WHERE id = 760")).toInt(), 0);
        EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
        ASSERT_TRUE(chooseOnFrame("actDBRollback"));
    }
}

// A mistyped SAVEPOINT inside a script that goes on after errors goes back alone: nothing
// aborts, and the script's work and the work before it stay pending.
TEST_F(ManualTransaction, AScriptsMistypedSavepointGoesBackAlone)
{
    ASSERT_NE(runSQL(QStringLiteral("insert into k values (60, 'earlier')")), nullptr);
    QString log;
    ASSERT_TRUE(runScript({QStringLiteral("insert into k values (761, 'x')"), QStringLiteral(";"),
                           QStringLiteral("savepoint 1"), QStringLiteral(";"),
                           QStringLiteral("insert into k values (762, 'y')")},
                          &log));
    EXPECT_FALSE(log.contains(ScriptAbortedText())) << log.toStdString();
    EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
    EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM k WHERE id > 2")).toString(),
              QStringLiteral("60,761,762"));
    ASSERT_TRUE(chooseOnFrame("actDBRollback"));
}

// The note that the transaction a result was read in was rolled back belongs to that result:
// the window's next Run, whatever it runs, does not show it, nor does a commit after it.
TEST_F(ManualTransaction, TheRolledBackNoteGoesWithItsResult)
{
    const struct {
        const char *name;
        const char *next;
    } cases[] = {
        {"a statement without rows", "insert into k values (71, 'x')"},
        {"a typed commit", "commit"},
        {"a new query", "select 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(runSQL(QStringLiteral("update k set v = 'temp' where id = 1")), nullptr);
        TfrmSQL *sql = runSQL(QStringLiteral("select * from k order by id"));
        ASSERT_NE(sql, nullptr);
        TfraData *result = sql->fraData;
        ASSERT_TRUE(result->qryData->Active());
        ASSERT_TRUE(chooseOnFrame("actDBRollback"));
        ASSERT_TRUE(result->lblFetchState->isVisible());

        ASSERT_TRUE(runAgain(sql, QString::fromLatin1(c.next)));
        EXPECT_FALSE(result->lblFetchState->isVisible()) << result->lblFetchState->text().toStdString();
        ASSERT_TRUE(chooseOnFrame("actDBCommit"));
        EXPECT_FALSE(result->lblFetchState->isVisible()) << result->lblFetchState->text().toStdString();
        sql->SetModified(false);
        sql->CloseWithoutQuery();
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM k WHERE id > 2")));
    }
}

// A statement whose rows are still read, and whose function writes a row for every row read:
// the window's next Run asks before it stops it, since the stop undoes those rows. No leaves
// it reading and runs nothing; Yes stops it, and the status bar says what went back, while
// the work before it stays in the transaction. The same for writers the text does not show: a
// routine named by a word of the grammar, and a view whose column calls one.
TEST_F(ManualTransaction, ANewRunAsksBeforeItStopsAHalfReadStatementThatWrites)
{
    const struct {
        const char *name;
        const char *writing;
    } statements[] = {
        // Its last row waits: the statement cannot have ended by the time the next Run comes,
        // however slowly the rows before it were read.
        {"a routine in its list",
         "select ins_fail(g), repeat('x',200), case when g = 350000 then pg_sleep(600)::text end "
         "from generate_series(50001,350000) g"},
        {"a routine named partition", "select partition(g), pad from big_t"},
        {"a qualified routine named filter", "select public.filter(g), pad from big_t"},
        {"a view whose column calls a routine", "select * from v_w"},
        {"a view named by a grammar word", "select * from last"},
        {"table of a view named by a grammar word", "table last"},
        {"a view by a unicode name", "select * from U&\"v\\005fw\""},
        {"a routine named by", "select by(g), pad from big_t"},
        {"a routine by a name past 63 bytes",
         "select fxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx(g), pad from big_t"},
    };
    for (const auto &statement : statements) {
        SCOPED_TRACE(statement.name);
        const QString writing = QString::fromUtf8(statement.writing);
        ASSERT_NE(runSQL(QStringLiteral("insert into k values (30, 'before')")), nullptr);
        TfrmSQL *sql = runSQL(writing);
        ASSERT_NE(sql, nullptr);
        TDBQuery *rows = sql->fraData->qryData;
        ASSERT_TRUE(rows->Active());
        ASSERT_FALSE(rows->FetchedAll());
        const QString next = QStringLiteral("select count(*) from e_log");
        const struct {
            const char *name;
            int answer;
            bool stopped;
        } cases[] = {
            {"declined", IDNO, false},
            {"agreed", IDYES, true},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const qsizetype asked = sink.requests().size();
            sink.answerWith(c.answer);
            ASSERT_TRUE(runAgain(sql, next));
            const QStringList told = boxTextsSince(sink, asked);
            ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
            EXPECT_TRUE(told.first().contains(QStringLiteral("次の文は結果を読み込んでいる途中です。止めると、この文による変更は取り消されます（シーケンスの値の進みは戻りません）。\n  ")
                                              + writing))
                << told.first().toStdString();
            EXPECT_EQ(sink.last().defaultButton(), IDNO);
            if (!c.stopped) {
                EXPECT_EQ(rows->SQL(), writing);
                EXPECT_TRUE(rows->Active());
                EXPECT_FALSE(rows->FetchedAll());
                EXPECT_FALSE(rows->FetchStopped());
                continue;
            }
            ASSERT_EQ(rows->SQL(), next);
            ASSERT_TRUE(rows->Active());
            EXPECT_EQ(rows->Fields(0)->AsString(), QStringLiteral("0"));
            const QString status = frame->stsMain->PanelText(2);
            EXPECT_TRUE(status.contains(StoppedReadText(QStringLiteral("「結果」の文"), true))) << status.toStdString();
            EXPECT_TRUE(status.contains(QStringLiteral("処理時間"))) << status.toStdString();
        }
        EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
        sql->SetModified(false);
        sql->CloseWithoutQuery();
        commitAndSeeOnlyTheWorkBefore(QStringLiteral("30"));
    }
}

// A view's data page whose view calls a routine that writes: another window's statement on
// the session reads the rest of its rows first, as it does for such a statement of the SQL
// window, rather than stop the read and undo what the routine wrote without a word.
TEST_F(ManualTransaction, AnotherStatementReadsADataPageOfAViewThatWritesToItsEnd)
{
    ASSERT_TRUE(activateChild(*frame, conn));
    ASSERT_TRUE(showObjects({QStringLiteral("public"), QStringLiteral("VIEW")}));
    ASSERT_TRUE(selectObject(QStringLiteral("v_logs")));
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actOpenData")));
    TfrmView *view = waitForActiveChild<TfrmView>(*frame);
    ASSERT_NE(view, nullptr);
    TfraData *page = view->fraTableData->fraData;
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->qryData->Active(); }, kActiveWaitMs));
    ASSERT_FALSE(page->qryData->FetchedAll());
    const qsizetype asked = sink.requests().size();
    TfrmSQL *sql = runSQL(QStringLiteral("select 1"));
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(boxTextsSince(sink, asked), QStringList());
    EXPECT_FALSE(page->qryData->FetchStopped());
    EXPECT_TRUE(page->qryData->FetchedAll());
    EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("SELECT count(*) FROM e_log")).toInt(), 100000 - 1);
    sql->SetModified(false);
    sql->CloseWithoutQuery();
    view->CloseWithoutQuery();
    ASSERT_TRUE(chooseOnFrame("actDBRollback"));
}

// Closing the window over such a statement asks as the Run does, naming it and what the stop
// undoes: No keeps the window and the read; Yes closes it, the statement's rows go back and
// the work before it stays in the transaction.
TEST_F(ManualTransaction, ClosingTheWindowOverAHalfReadStatementThatWritesAsksFirst)
{
    ASSERT_NE(runSQL(QStringLiteral("insert into k values (32, 'before')")), nullptr);
    TfrmSQL *sql = runSQL(QStringLiteral("select * from v_w"));
    ASSERT_NE(sql, nullptr);
    QPointer<TfrmSQL> window(sql);
    TDBQuery *rows = sql->fraData->qryData;
    ASSERT_FALSE(rows->FetchedAll());
    sql->SetModified(false);
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "declined" : "agreed");
        const qsizetype asked = sink.requests().size();
        sink.answerWith(answer);
        ASSERT_TRUE(activateWindow(frame.get()) && activateChild(*frame, sql));
        ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actWindowClose")));
        QCoreApplication::processEvents();
        const QStringList told = boxTextsSince(sink, asked);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.first().contains(QStringLiteral("次の文は結果を読み込んでいる途中です。止めると、この文による変更は取り消されます（シーケンスの値の進みは戻りません）。\n  select * from v_w")))
            << told.first().toStdString();
        if (answer == IDNO) {
            ASSERT_FALSE(window.isNull());
            EXPECT_FALSE(rows->FetchedAll());
            EXPECT_FALSE(rows->FetchStopped());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, kActiveWaitMs));
            EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
        }
    }
    commitAndSeeOnlyTheWorkBefore(QStringLiteral("32"));
}

// A sort runs the statement again on the server, and so do the result's write switch and an
// aggregate of a column (its title's pop-up menu). One that writes, read to its end, is named
// first: No sends nothing and keeps the rows as they
// are; Yes runs it again, and its rows are written again, as the user was told.
TEST_F(ManualTransaction, ASortOfAStatementThatWritesSaysItRunsAgainAndAsks)
{
    TfrmSQL *sql = runSQL(QStringLiteral("select ins_fail(g) from generate_series(1,100) g"));
    ASSERT_NE(sql, nullptr);
    TfraData *result = sql->fraData;
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->qryData->FetchedAll(); }, kActiveWaitMs));
    ASSERT_EQ(session().ExecSQLScalar(QStringLiteral("SELECT count(*) FROM e_log")).toInt(), 100);
    TktDBGrid *grid = result->VisibleGrid();
    const QRect title(grid->fieldHeader()->sectionViewportPosition(0), 0, grid->fieldHeader()->sectionSize(0),
                      grid->fieldHeader()->height());
    enum Road { Sort, Switch, Count };
    const struct {
        const char *name;
        Road road;
        int answer;
    } cases[] = {
        {"sort declined", Sort, IDNO},
        {"sort agreed", Sort, IDYES},
        {"write switch declined", Switch, IDNO},
        {"write switch agreed", Switch, IDYES},
        {"count declined", Count, IDNO},
        {"count agreed", Count, IDYES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = session().ExecSQLScalar(QStringLiteral("SELECT count(*) FROM e_log")).toInt();
        const bool switched = result->btnUpdate->isChecked();
        const qsizetype asked = sink.requests().size();
        sink.answerWith(c.answer);
        const QStringList sent = StatementsSent(session(), [&] {
            switch (c.road) {
            case Sort:
                click(grid->fieldHeader()->viewport(), title.center());
                break;
            case Switch:
                click(result->btnUpdate);
                break;
            case Count:
                click(grid->fieldHeader()->viewport(), title.center(), Qt::RightButton);
                ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kActiveWaitMs));
                typeInFront(QStringLiteral("t"));
                ASSERT_TRUE(QTest::qWaitFor([result] { return QApplication::activePopupWidget() == result->mnugroup; },
                                            kActiveWaitMs));
                typeInFront(QStringLiteral("c"));
                break;
            }
        });
        const QStringList told = boxTextsSince(sink, asked);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.first().contains(QStringLiteral("次の文をもう一度実行します。この文はデータを変更する可能性があり、"
                                                         "実行すると、その変更がもう一度行われます。\n  select ins_fail(g)")))
            << told.first().toStdString();
        EXPECT_EQ(sink.requests().at(asked).defaultButton(), IDNO);
        EXPECT_EQ(sent.filter(QStringLiteral("ins_fail")).isEmpty(), c.answer == IDNO) << sent.join(u'\n').toStdString();
        if (c.road == Sort) {
            EXPECT_EQ(result->Sort().isEmpty(), c.answer == IDNO);
        } else if (c.road == Switch && c.answer == IDNO) {
            EXPECT_EQ(result->btnUpdate->isChecked(), switched);
        }
        EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("SELECT count(*) FROM e_log")).toInt(),
                  before + (c.answer == IDYES ? 100 : 0));
    }
    sql->SetModified(false);
    sql->CloseWithoutQuery();
    ASSERT_TRUE(chooseOnFrame("actDBRollback"));
}

// Esc while the rest of such a statement is read (Ctrl+End in its grid) is the user's own
// stop: nothing is asked, the statement stops and what it wrote goes back, and the result's
// label and the status bar say so; the work before it stays in the transaction. The Esc
// comes between rows already there, or while the read waits for the server's next rows
// (as on a busy machine), where it cancels the statement.
TEST_F(ManualTransaction, EscDuringTheReadOfAStatementThatWritesSaysWhatWentBack)
{
    const struct {
        const char *name;
        const char *statement; // its last row waits ten minutes: it cannot end by itself first
    } cases[] = {
        {"rows already there",
         "select ins_fail(g), repeat('x',200), case when g = 350000 then pg_sleep(600)::text end "
         "from generate_series(50001,350000) g"},
        {"rows still to come",
         "select ins_fail(g), repeat('x',200), pg_sleep(case when g = 2000 then 600 when g > 300 then 0.002 else 0 end) "
         "from generate_series(1,2000) g"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(runSQL(QStringLiteral("insert into k values (31, 'before')")), nullptr);
        TfrmSQL *sql = runSQL(QString::fromUtf8(c.statement));
        ASSERT_NE(sql, nullptr);
        TfraData *result = sql->fraData;
        TDBQuery *rows = result->qryData;
        ASSERT_FALSE(rows->FetchedAll());
        const qsizetype asked = sink.requests().size();
        // Esc is pressed, as the window system hands it, until the read has stopped.
        QTimer esc;
        esc.setInterval(20);
        QObject::connect(&esc, &QTimer::timeout, [&] {
            if (!rows->FetchStopped())
                keyTo(frame.get(), Qt::Key_Escape);
        });
        esc.start();
        TktDBGrid *grid = result->VisibleGrid();
        click(grid->viewport(), grid->GetCellRect(1, 0).center());
        keyTo(frame.get(), Qt::Key_End, Qt::ControlModifier);
        EXPECT_TRUE(runEventLoop([] {}, [&] { return rows->FetchStopped(); }));
        esc.stop();
        // No question; an Esc that met a wait has the server's word for the cancel shown.
        const QStringList told = boxTextsSince(sink, asked);
        EXPECT_LE(told.size(), 1) << told.join(u'\n').toStdString();
        for (const QString &box : told)
            EXPECT_TRUE(box.contains(QStringLiteral("canceling statement due to user request"))) << box.toStdString();
        EXPECT_TRUE(rows->Active());
        EXPECT_TRUE(result->lblFetchState->text().contains(StoppedReadText(QStringLiteral("この文"), true)))
            << result->lblFetchState->text().toStdString();
        const QString stopped = StoppedReadText(QStringLiteral("「結果」の文"), true);
        EXPECT_TRUE(runEventLoop([] {}, [&] { return frame->stsMain->PanelText(2).contains(stopped); }))
            << frame->stsMain->PanelText(2).toStdString();
        EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
        sql->SetModified(false);
        sql->CloseWithoutQuery();
        commitAndSeeOnlyTheWorkBefore(QStringLiteral("31"));
    }
}

// Re-reading such a statement (a title click that sorts it) asks the same question: No keeps
// it reading, Yes stops it and the status bar says what went back before it runs again.
TEST_F(ManualTransaction, ASortOfAHalfReadStatementThatWritesAsksFirst)
{
    // Wide rows, so that the first read has not ended by the click, and few of them, so that
    // the sorted read, which computes them all first, ends soon even on a crowded machine.
    TfrmSQL *sql = runSQL(QStringLiteral("select ins_fail(g), repeat('x',600) from generate_series(1,100000) g"));
    ASSERT_NE(sql, nullptr);
    TfraData *result = sql->fraData;
    ASSERT_FALSE(result->qryData->FetchedAll());
    TktDBGrid *grid = result->VisibleGrid();
    const QRect title(grid->fieldHeader()->sectionViewportPosition(0), 0, grid->fieldHeader()->sectionSize(0),
                      grid->fieldHeader()->height());
    const struct {
        const char *name;
        int answer;
    } cases[] = {
        {"declined", IDNO},
        {"agreed", IDYES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype asked = sink.requests().size();
        sink.answerWith(c.answer);
        click(grid->fieldHeader()->viewport(), title.center());
        const QStringList told = boxTextsSince(sink, asked);
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told.first().contains(QStringLiteral("止めると、この文による変更は取り消されます（シーケンスの値の進みは戻りません）。")))
            << told.first().toStdString();
        if (c.answer == IDNO) {
            EXPECT_TRUE(result->Sort().isEmpty());
            EXPECT_FALSE(result->qryData->FetchedAll());
            EXPECT_FALSE(result->qryData->FetchStopped());
        } else {
            EXPECT_EQ(result->Sort(), QStringLiteral("1"));
            // The wait of the new read has its own text, which goes once the program's loop
            // waits for input again.
            const QString stopped = StoppedReadText(QStringLiteral("「結果」の文"), true);
            EXPECT_TRUE(runEventLoop([] {}, [&] { return frame->stsMain->PanelText(2).contains(stopped); }))
                << frame->stsMain->PanelText(2).toStdString();
        }
    }
    sql->SetModified(false);
    sql->CloseWithoutQuery();
    ASSERT_TRUE(chooseOnFrame("actDBRollback"));
}

// A statement the server has already run to its end, whose rows are still being read, is the
// one the question is for: it wrote, and only its rows are still to come. Every road that
// stops it asks, promises the undo, and makes it: the server runs a ROLLBACK TO, the window
// says what went back, and the commit that follows stores the work before it, not its row.
TEST_F(ManualTransaction, AStopOfAStatementTheServerHadRunToItsEndUndoesWhatItWrote)
{
    enum Road { Run, CloseWindow, CloseFrame };
    const struct {
        const char *name;
        Road road;
    } roads[] = {
        {"another Run", Run},
        {"the window's close", CloseWindow},
        {"the frame's close", CloseFrame},
    };
    const QString statement = QStringLiteral("select log_then_rows(1)");
    for (const auto &r : roads) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(runSQL(QStringLiteral("insert into k values (33, 'before')")), nullptr);
        TfrmSQL *sql = runSQL(statement);
        ASSERT_NE(sql, nullptr);
        QPointer<TfrmSQL> window(sql);
        TDBQuery *rows = sql->fraData->qryData;
        ASSERT_FALSE(rows->FetchedAll());
        ASSERT_TRUE(QTest::qWaitFor([&] { return serverState() == QStringLiteral("idle in transaction"); }, kActiveWaitMs))
            << serverState().toStdString();
        sql->SetModified(false);
        ASSERT_TRUE(forgetStatements());
        const qsizetype asked = sink.requests().size();
        sink.answerWith(IDYES);
        switch (r.road) {
        case Run:
            ASSERT_TRUE(runAgain(sql, QStringLiteral("select count(*) from e_log")));
            break;
        case CloseWindow:
            ASSERT_TRUE(activateWindow(frame.get()) && activateChild(*frame, sql));
            ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actWindowClose")));
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, kActiveWaitMs));
            break;
        case CloseFrame:
            ASSERT_TRUE(activateWindow(frame.get()));
            ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actFileExit")));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, kActiveWaitMs));
            break;
        }
        const QStringList told = boxTextsSince(sink, asked);
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told.first().contains(StopQuestionText(statement, true))) << told.first().toStdString();
        // The server's own count: the session went back to the mark before the statement.
        EXPECT_EQ(rollbacksTo(), QStringLiteral("1"));
        if (r.road == CloseFrame) {
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM e_log")), QStringLiteral("0"));
            return; // the frame is gone, and the session with it
        }
        if (r.road == Run) {
            EXPECT_EQ(rows->SQL(), QStringLiteral("select count(*) from e_log"));
            EXPECT_EQ(rows->Fields(0)->AsString(), QStringLiteral("0"));
            const QString stopped = StoppedReadText(QStringLiteral("「結果」の文"), true);
            EXPECT_TRUE(frame->stsMain->PanelText(2).contains(stopped)) << frame->stsMain->PanelText(2).toStdString();
        }
        EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction);
        if (window) {
            window->SetModified(false);
            window->CloseWithoutQuery();
        }
        commitAndSeeOnlyTheWorkBefore(QStringLiteral("33"));
    }
}

// With auto-commit on the statement runs in a transaction of its own, which the server
// commits as soon as it has run it, well before its last rows are read: the question promises
// the undo only while the server still runs it. Stopped then, it goes back; stopped once the
// server had run it, its row stays, and the window says it was committed.
TEST_F(ManualTransaction, WithAutoCommitAStopUndoesOnlyWhatTheServerStillRuns)
{
    ASSERT_TRUE(setAutoCommit(true));
    const struct {
        const char *name;
        const char *statement;
        const char *serverState; // when the question comes
        bool committed;
    } cases[] = {
        {"run to its end on the server", "select log_then_rows(1)", "idle", true},
        // Its last row waits ten minutes.
        {"still running on the server",
         "select ins_fail(g), repeat('x',200), case when g = 350000 then pg_sleep(600)::text end "
         "from generate_series(50001,350000) g",
         "active", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString statement = QString::fromUtf8(c.statement);
        TfrmSQL *sql = runSQL(statement);
        ASSERT_NE(sql, nullptr);
        TDBQuery *rows = sql->fraData->qryData;
        ASSERT_FALSE(rows->FetchedAll());
        ASSERT_TRUE(QTest::qWaitFor([&] { return serverState() == QString::fromUtf8(c.serverState); }, kActiveWaitMs))
            << serverState().toStdString();
        const qsizetype asked = sink.requests().size();
        sink.answerWith(IDYES);
        ASSERT_TRUE(runAgain(sql, QStringLiteral("select 1")));
        const QStringList told = boxTextsSince(sink, asked);
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told.first().contains(StopQuestionText(statement, false))) << told.first().toStdString();
        const QString status = frame->stsMain->PanelText(2);
        const QString what = QStringLiteral("「結果」の文");
        EXPECT_TRUE(status.contains(c.committed ? StoppedCommittedText(what) : StoppedReadText(what, false)))
            << status.toStdString();
        EXPECT_EQ(serverState(), QStringLiteral("idle"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM e_log")), c.committed ? QStringLiteral("1") : QStringLiteral("0"));
        sql->SetModified(false);
        sql->CloseWithoutQuery();
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM e_log")));
    }
}

// A COPY whose data would go through the program, which takes none: it is refused before it
// is sent, so that the box's refusal is the truth (a COPY of an INSERT ... RETURNING to STDOUT
// ran whole on the server before the program could refuse its data), and the commit after it
// stores nothing of it.
TEST_F(ManualTransaction, ACopyThroughTheProgramIsRefusedBeforeItIsSent)
{
    const struct {
        const char *name;
        int id;
        const char *copy;
    } cases[] = {
        {"to stdout of a writing query", 570, "copy (insert into k values (570, 'via copy') returning id) to stdout"},
        {"to stdin of a writing query", 571, "copy (insert into k values (571, 'via copy') returning id) to stdin"},
        {"comments and case", 572, "COPY/* c */(INSERT INTO k VALUES (572, 'via copy') RETURNING id) To StdOut"},
        {"from stdin", 0, "COPY k FROM STDIN"},
        {"from stdout", 0, "copy k from stdout with (format csv)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = QString::fromLatin1(c.copy);
        const qsizetype asked = sink.requests().size();
        const QStringList sent = StatementsSent(session(), [&] { ASSERT_NE(runSQL(copy), nullptr); });
        EXPECT_FALSE(sent.join(u'\n').contains(QStringLiteral("copy"), Qt::CaseInsensitive)) << sent.join(u'\n').toStdString();
        const QStringList told = boxTextsSince(sink, asked);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.last().contains(dbmsg::copyNotSent())) << told.last().toStdString();
        EXPECT_TRUE(told.last().contains(QStringLiteral("文はサーバーに送信していません"))) << told.last().toStdString();
        ASSERT_TRUE(chooseOnFrame("actDBCommit"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM k WHERE id = %1").arg(c.id)), QStringLiteral("0"));
    }
}

// READ ONLY typed in any spelling the server takes holds through the user's savepoints and
// their release, as the server holds it; one set after a savepoint the user then releases or
// rolls back to is gone, as the server's own client finds it. Each is told as the server says.
TEST_F(ManualTransaction, ReadOnlyHoldsAsLongAsTheServerHoldsIt)
{
    const auto ranClean = [&](const QString &Text) {
        const qsizetype asked = sink.requests().size();
        TfrmSQL *sql = runSQL(Text);
        EXPECT_NE(sql, nullptr) << Text.toStdString();
        const QStringList told = boxTextsSince(sink, asked);
        for (const QString &box : told)
            EXPECT_FALSE(box.contains(QStringLiteral("ERROR"))) << Text.toStdString() << ": " << box.toStdString();
        if (sql)
            sql->CloseWithoutQuery();
        return told.join(u'\n');
    };
    const auto refused = [&](const QString &Text) {
        const qsizetype asked = sink.requests().size();
        TfrmSQL *sql = runSQL(Text);
        EXPECT_NE(sql, nullptr);
        const QString told = boxTextsSince(sink, asked).join(u'\n');
        EXPECT_TRUE(told.contains(QStringLiteral("read-only transaction"))) << Text.toStdString() << ": " << told.toStdString();
        if (sql)
            sql->CloseWithoutQuery();
    };
    for (const char *set : {"set transaction_read_only = tru", "set transaction_read_only = 'yes' /* c */"}) {
        SCOPED_TRACE(set);
        ranClean(QStringLiteral("insert into k values (300, 'before')"));
        ranClean(QString::fromLatin1(set));
        ranClean(QStringLiteral("savepoint u0"));
        refused(QStringLiteral("insert into k values (301, 'after')"));
        ranClean(QStringLiteral("release u0"));
        refused(QStringLiteral("insert into k values (302, 'after')"));
        ASSERT_TRUE(chooseOnFrame("actDBCommit"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM k WHERE id >= 300")),
                  QStringLiteral("300"));
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM k WHERE id >= 300")));
    }
    for (const char *end : {"release a", "rollback to savepoint a"}) {
        SCOPED_TRACE(end);
        ranClean(QStringLiteral("insert into k values (310, 'before')"));
        ranClean(QStringLiteral("savepoint a"));
        ranClean(QStringLiteral("set transaction read only"));
        refused(QStringLiteral("insert into k values (311, 'inside')"));
        ranClean(QString::fromLatin1(end));
        ranClean(QStringLiteral("insert into k values (312, 'after')"));
        ASSERT_TRUE(chooseOnFrame("actDBCommit"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM k WHERE id >= 300")),
                  QStringLiteral("310,312"));
        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM k WHERE id >= 300")));
    }
    // What only the start of a transaction takes still goes first after a setting that took
    // no snapshot.
    ranClean(QStringLiteral("set local work_mem = '2MB'"));
    ranClean(QStringLiteral("set transaction isolation level serializable"));
    EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("show transaction_isolation")).toString(), QStringLiteral("serializable"));
    ASSERT_TRUE(chooseOnFrame("actDBRollback"));
    // A ROLLBACK with no transaction open: the server's warning is shown with the result.
    EXPECT_TRUE(ranClean(QStringLiteral("rollback")).contains(QStringLiteral("WARNING:  there is no transaction in progress")));
}

// Typed in the SQL window and run from the menu bar: a PREPARE TRANSACTION whose name is a
// dollar-quoted string is refused before it is sent, where the server takes no prepared
// transactions, and the work stays; READ WRITE typed after a chain of a READ ONLY transaction
// lasts; SET TRANSACTION after a statement the server could not read goes first as ever.
TEST_F(ManualTransaction, WhatTheServerTakesOfTheTransactionIsWhatTheUserTyped)
{
    const auto told = [&](const QString &Text) {
        const qsizetype asked = sink.requests().size();
        TfrmSQL *sql = runSQL(Text);
        EXPECT_NE(sql, nullptr) << Text.toStdString();
        if (sql)
            sql->CloseWithoutQuery();
        return boxTextsSince(sink, asked).join(u'\n');
    };
    const auto rows = [&] {
        return db->scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM k WHERE id >= 300"));
    };
    ranClean(QStringLiteral("insert into k values (330, 'kept')"));
    for (const char *prepare : {"prepare transaction $$a$$", "PREPARE TRANSACTION $t$a$t$"}) {
        const QString box = told(QString::fromLatin1(prepare));
        EXPECT_TRUE(box.contains(QStringLiteral("max_prepared_transactions"))) << prepare << ": " << box.toStdString();
        EXPECT_EQ(session().TransactionStatus(), TDBTxStatus::InTransaction) << prepare;
    }
    ranClean(QStringLiteral("insert into k values (331, 'kept')"));
    ASSERT_TRUE(chooseOnFrame("actDBCommit"));
    EXPECT_EQ(rows(), QStringLiteral("330,331"));

    ranClean(QStringLiteral("insert into k values (340, 'kept')"));
    ranClean(QStringLiteral("set transaction read only"));
    ranClean(QStringLiteral("commit and chain"));
    ranClean(QStringLiteral("set transaction read write"));
    ranClean(QStringLiteral("savepoint a"));
    ranClean(QStringLiteral("insert into k values (341, 'written')"));
    ASSERT_TRUE(chooseOnFrame("actDBCommit"));
    EXPECT_EQ(rows(), QStringLiteral("330,331,340,341"));

    EXPECT_TRUE(told(QStringLiteral("selec 1")).contains(QStringLiteral("syntax error")));
    ranClean(QStringLiteral("set transaction isolation level serializable"));
    EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("show transaction_isolation")).toString(), QStringLiteral("serializable"));
    ASSERT_TRUE(chooseOnFrame("actDBRollback"));
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM k WHERE id >= 300")));
}

// A savepoint after an empty statement is the user's: it stands below the program's marks, and
// the user's ROLLBACK TO reaches it after another savepoint of the user's released the marks.
TEST_F(ManualTransaction, ASavepointAfterAnEmptyStatementIsTheUsers)
{
    for (const char *text : {"insert into k values (320, 'kept')", ";savepoint s1", "insert into k values (321, 'undone')",
                             "savepoint s2", "insert into k values (322, 'undone')", "rollback to s1"}) {
        SCOPED_TRACE(text);
        const qsizetype asked = sink.requests().size();
        TfrmSQL *sql = runSQL(QString::fromLatin1(text));
        ASSERT_NE(sql, nullptr);
        const QStringList told = boxTextsSince(sink, asked);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.last().contains(QStringLiteral("SQLを実行しました"))) << told.last().toStdString();
        sql->CloseWithoutQuery();
    }
    ASSERT_TRUE(chooseOnFrame("actDBCommit"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM k WHERE id >= 300")),
              QStringLiteral("320"));
}

// A statement that writes while its rows are read, left half read by the Run, is read to its
// end when a script runs on the session, rather than stopped and its work undone unasked.
TEST_F(ManualTransaction, AScriptReadsAHalfReadStatementThatWritesToItsEnd)
{
    TfrmSQL *sql = runSQL(QStringLiteral("select ins_fail(g), repeat('x',200) from generate_series(1,20000) g"));
    ASSERT_NE(sql, nullptr);
    TDBQuery *rows = sql->fraData->qryData;
    ASSERT_FALSE(rows->FetchedAll());
    ASSERT_TRUE(runScript({QStringLiteral("insert into k values (77, 'script')")}));
    EXPECT_TRUE(rows->FetchedAll());
    EXPECT_FALSE(rows->FetchStopped());
    EXPECT_FALSE(sql->fraData->lblFetchState->isVisible());
    sql->SetModified(false);
    sql->CloseWithoutQuery();
    ASSERT_TRUE(chooseOnFrame("actDBCommit"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM e_log")), QStringLiteral("20000"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM k WHERE id = 77")), QStringLiteral("1"));
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM k WHERE id > 2")));
}

// A table pasted in the object list with the transaction left to the user: its DDL is not
// committed, and the status bar says so in the words an editor's 作成 uses.
TEST_F(ManualTransaction, APastedTableSaysItsDDLIsNotCommitted)
{
    ASSERT_TRUE(activateChild(*frame, conn));
    ASSERT_TRUE(showObjects({QStringLiteral("public"), QStringLiteral("TABLE")}));
    ASSERT_TRUE(selectObject(QStringLiteral("k")));
    keyTo(inFront(), Qt::Key_C, Qt::ControlModifier);
    // The name asked, without the indexes and the rows.
    sink.answerWith(IDOK, QStringLiteral("k_pasted"), {false, false});
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (TfrmDDLExec *w = TfrmDDLExec::Current(); w && !w->Running() && w->isVisible())
            w->close();
    });
    closer.start();
    keyTo(inFront(), Qt::Key_V, Qt::ControlModifier);
    closer.stop();
    EXPECT_EQ(session().ExecSQLScalar(QStringLiteral("SELECT to_regclass('public.k_pasted') IS NOT NULL")).toBool(), true);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'k_pasted'")), QStringLiteral("0"));
    EXPECT_EQ(frame->stsMain->PanelText(2), connectionCaption() + QStringLiteral(" ") + PendingDDLText());
    ASSERT_TRUE(chooseOnFrame("actDBRollback"));
}

// Two connections to one database as one user, through 127.0.0.1 and localhost: the
// auto-commit question tells them apart.
TEST_F(ManualTransaction, TheAutoCommitQuestionTellsAlikeConnectionsApart)
{
    ASSERT_NE(runSQL(QStringLiteral("insert into k values (41, 'first')")), nullptr);
    ASSERT_TRUE(activateWindow(frame.get()));
    TfrmObject *second = logonAgain(QString(), QStringLiteral("localhost"));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(activateChild(*frame, second));
    ASSERT_NE(runSQL(QStringLiteral("insert into k values (42, 'second')")), nullptr);

    const qsizetype asked = sink.requests().size();
    sink.answerWith(IDNO);
    ASSERT_TRUE(activateWindow(frame.get()));
    ASSERT_TRUE(setAutoCommit(true));
    const QStringList told = boxTextsSince(sink, asked);
    ASSERT_EQ(told.size(), 1);
    const QString user = db->server().user, name = db->name(), port = QString::number(db->server().port);
    for (const QString &host : {db->server().host, QStringLiteral("localhost")})
        EXPECT_TRUE(told.first().contains(QStringLiteral("\n  [ %1 @ %2/%3:%4 ]\n").arg(user, name, host, port)))
            << told.first().toStdString();
    ASSERT_TRUE(activateChild(*frame, second));
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actDBRollback")));
}

} // namespace
