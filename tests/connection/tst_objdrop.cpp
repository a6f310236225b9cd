// Deleting the object list's selection: the DROP statement of each kind, the
// confirmation's check boxes, passes in dependency order, the closing message that counts
// what was dropped and what failed, savepoints inside an open transaction, and objects
// another session dropped meanwhile.
#include "connfixture.h"
#include "support/qtprint.h"

#include "support/scopedvalue.h"
#include "support/twinkinds.h"

#include "connection/objdrop.h"
#include "connection/objlistitem.h"
#include "controls/ktcomctrls.h"
#include "core/ktoptions.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QRegularExpression>
#include <QTreeWidget>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(DropStatement, EveryKind)
{
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    const struct {
        TObjType Code;
        const char *Schema, *Name, *Table, *Args;
        bool Cascade;
        int DBVer;
        const char *Expected;
        bool ForeignTable = false;
    } cases[] = {
        {otTable, "s", "t", "", "", false, 150000, "DROP TABLE s.t"},
        {otTable, "s", "t", "", "", true, 150000, "DROP TABLE s.t CASCADE"},
        {otTable, "s", "f", "", "", true, 150000, "DROP FOREIGN TABLE s.f CASCADE", true},
        {otIndex, "s", "i", "", "", true, 150000, "DROP INDEX s.i"},
        {otView, "S", "v w", "", "", true, 150000, "DROP VIEW \"S\".\"v w\""},
        {otProcedure, "s", "p", "", "integer", true, 100000, "DROP PROCEDURE s.p CASCADE"},
        {otProcedure, "s", "p", "", "integer", false, 110000, "DROP PROCEDURE s.p(integer)"},
        {otFunction, "s", "f", "", "integer, text", true, 120000, "DROP FUNCTION s.f(integer, text) CASCADE"},
        {otPackage, "s", "k", "", "", false, 150000, "DROP PACKAGE s.k"},
        {otType, "s", "ty", "", "", true, 150000, "DROP TYPE s.ty CASCADE"},
        {otTrigger, "s", "tg", "x", "", true, 150000, "DROP TRIGGER tg ON s.x"},
        {otSequence, "s", "q", "", "", true, 150000, "DROP SEQUENCE s.q"},
        {otSynonym, "s", "y", "", "", false, 150000, "DROP SYNONYM s.y"},
        {otMView, "s", "m", "", "", true, 150000, "DROP MATERIALIZED VIEW s.m CASCADE"},
        {otConstraint, "s", "c", "x", "", true, 150000, "ALTER TABLE s.x DROP CONSTRAINT c"},
        {otRule, "s", "r", "x", "", false, 150000, "DROP RULE r ON s.x"},
        {otAggregate, "s", "a", "", "numeric", true, 150000, "DROP AGGREGATE s.a(numeric) CASCADE"},
        // An aggregate of no argument is named so only by "*".
        {otAggregate, "s", "a", "", "", false, 150000, "DROP AGGREGATE s.a(*)"},
        {otTrigger, "s", "t\"; DROP TABLE x; --", "x", "", false, 150000,
         "DROP TRIGGER \"t\"\"; DROP TABLE x; --\" ON s.x"},
        {otDatabase, "s", "d", "", "", false, 150000, ""},
        // Names from the list are the objects' own, however they look.
        {otTable, "s", "\"x\"", "", "", false, 150000, "DROP TABLE s.\"\"\"x\"\"\""},
        {otSequence, "\"s\"", "\"lead", "", "", false, 150000, "DROP SEQUENCE \"\"\"s\"\"\".\"\"\"lead\""},
        {otTrigger, "s", "\"t\"", "\"x\"", "", false, 150000, "DROP TRIGGER \"\"\"t\"\"\" ON s.\"\"\"x\"\"\""},
        {otConstraint, "s", "\"c\"", "\"x\"", "", false, 150000,
         "ALTER TABLE s.\"\"\"x\"\"\" DROP CONSTRAINT \"\"\"c\"\"\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DropStatement(c.Code, c.Schema, c.Name, c.Table, c.Args, c.Cascade, c.DBVer, c.ForeignTable),
                  QString::fromUtf8(c.Expected))
            << c.Expected;
}

class DeleteObjects : public ConnectionTest {
protected:
    TfrmObject *window = nullptr;
    void SetUp() override
    {
        ConnectionTest::SetUp();
        // Names are written quoted only where they must be, as the expectations read.
        Option.UseLowerName = false;
    }

    // A schema of its own per test, its objects listed and those named selected.
    void prepare(const QString &schema, const QString &sql, const QStringList &selected)
    {
        ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA %1; SET search_path = %1; %2").arg(schema, sql)));
        window = logon();
        ASSERT_TRUE(window);
        ASSERT_TRUE(showObjects(window, {schema}));
        for (int i = 0; i < window->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = window->lstObject->topLevelItem(i);
            item->setSelected(selected.contains(item->text(0)));
        }
        ASSERT_EQ(window->SelectedObjectCount(), selected.size());
    }
    // The frame shown active (Esc and timers reach the loops) and, once the list has
    // settled, exactly the objects named Selected selected.
    void selectWhenSettled(const QStringList &Selected)
    {
        ASSERT_TRUE(window);
        whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
        showFrame();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        // A build of the list still under way or asked for ends before the selection is made.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->ObjectListSettled(); }));
        for (int i = 0; i < window->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = window->lstObject->topLevelItem(i);
            item->setSelected(Selected.contains(item->text(0)));
        }
        ASSERT_EQ(window->SelectedObjectCount(), Selected.size());
    }
    // Count tables Prefix001, Prefix002, ... in Schema beside what Extra makes, selected as
    // selectWhenSettled selects them.
    void prepareTables(const QString &Schema, const QString &Prefix, int Count, const QString &Extra = QString())
    {
        QStringList names;
        for (int i = 1; i <= Count; ++i)
            names << Prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        prepare(Schema,
                QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP EXECUTE format('CREATE TABLE %2.%3%s (x int)', "
                               "lpad(i::text, 3, '0')); END LOOP; END $$; %4")
                    .arg(Count)
                    .arg(Schema, Prefix, Extra),
                names);
        selectWhenSettled(names);
    }
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < window->lstObject->topLevelItemCount(); ++i)
            names << window->lstObject->topLevelItem(i)->text(0);
        return names;
    }
    QStringList drops() const
    {
        QStringList sent;
        for (const QString &text : window->dbsMain.TraceTexts())
            if (text.startsWith(QLatin1String("DROP")) || text.startsWith(QLatin1String("ALTER")))
                sent << text;
        return sent;
    }
    QString count(const QString &sql) const { return db->scalar(sql); }
    void run()
    {
        window->dbsMain.SetTraceEnabled(true);
        window->Action(QStringLiteral("actDelete"))->trigger();
    }
};

TEST_F(DeleteObjects, PassesDropInDependencyOrder)
{
    // Inside an open transaction too: each DROP is its own savepoint, so the failed first
    // try of the table does not doom the rest.
    for (bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit);
        testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, autoCommit);
        testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
        const QString schema = autoCommit ? QStringLiteral("d_auto") : QStringLiteral("d_tx");
        prepare(schema, QStringLiteral("CREATE TABLE a_base (x int); CREATE VIEW b_view AS SELECT x FROM a_base;"),
                {"a_base", "b_view"});
        sink.answerWith(IDYES, QString(), {true, false});
        run();
        const TMessageRequest &asked = sink.requests().first();
        EXPECT_EQ(asked.Text, QStringLiteral("オブジェクトを削除しますか？"));
        EXPECT_EQ(asked.CheckCaptions, QStringList({"削除時のエラーを無視する", "CASCADE オプション"}));
        EXPECT_EQ(asked.defaultButton(), IDNO);
        EXPECT_TRUE(Option.DelErr);
        EXPECT_EQ(drops(), QStringList({"DROP TABLE " + schema + ".a_base", "DROP VIEW " + schema + ".b_view",
                                        "DROP TABLE " + schema + ".a_base"}));
        EXPECT_FALSE(listed().contains("a_base"));
        EXPECT_FALSE(listed().contains("b_view"));
        EXPECT_EQ(sink.last().Text, QStringLiteral("オブジェクトが削除されました。"));
        if (!autoCommit)
            window->dbsMain.Commit();
        EXPECT_EQ(count("SELECT count(*) FROM pg_class WHERE relnamespace = '" + schema + "'::regnamespace"), "0");
    }
}

TEST_F(DeleteObjects, WithoutIgnoringErrorsTheFirstFailureEndsTheRunAndIsCounted)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    prepare(QStringLiteral("d_stop"),
            QStringLiteral("CREATE TABLE a_base (x int); CREATE VIEW b_view AS SELECT x FROM a_base;"
                           "CREATE TABLE c_free (x int)"),
            {"a_base", "b_view", "c_free"});
    sink.answerWith(IDYES);
    run();
    EXPECT_EQ(drops(), QStringList({"DROP TABLE d_stop.a_base"}));
    EXPECT_EQ(listed().filter(QRegularExpression("^[a-z]_")), QStringList({"a_base", "b_view", "c_free"}));
    EXPECT_TRUE(sink.last().Text.startsWith(
        QStringLiteral("0 個のオブジェクトを削除しました。1 個のオブジェクトは削除できませんでした。")))
        << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("a_base")));
}

TEST_F(DeleteObjects, AnObjectDroppedMeanwhileIsReported)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, true);
    prepare(QStringLiteral("d_gone"), QStringLiteral("CREATE TABLE gone (x int); CREATE TABLE kept (x int);"),
            {"gone", "kept"});
    ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE d_gone.gone; CREATE TABLE d_gone.other (x int)")));
    sink.answerWith(IDYES);
    run();
    EXPECT_EQ(count("SELECT string_agg(relname, ',') FROM pg_class WHERE relnamespace = 'd_gone'::regnamespace"),
              "other");
    EXPECT_EQ(listed(), QStringList({"gone"}));
    EXPECT_TRUE(window->lstObject->topLevelItem(0)->isSelected());
    EXPECT_EQ(sink.last().Text, QStringLiteral("1 個のオブジェクトを削除しました。1 個のオブジェクトは選択した後に削除されたか"
                                               "作り直されていたため、処理しませんでした。\r\n\r\n選択した後に削除されたか"
                                               "作り直されていたオブジェクト: d_gone.gone"));
}

// A table dropped and made anew by another session while the question is open is not the
// table the user chose: it and its rows stay, it is named, and its twin "t" chosen beside
// it is dropped. The delete goes by the Delete key to the active window.
TEST_F(DeleteObjects, AnObjectMadeAnewUnderTheChosenNameIsPassedOverAndNamed)
{
    prepare(QStringLiteral("d_anew"), QStringLiteral("CREATE TABLE t (x int); CREATE TABLE \"\"\"t\"\"\" (x int);"),
            {"t", "\"t\""});
    selectWhenSettled({"t", "\"t\""});
    if (HasFatalFailure())
        return;
    window->lstObject->setFocus();
    sink.whileNextBoxWaits([] {
        ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE d_anew.t; CREATE TABLE d_anew.t (x int);"
                                            " INSERT INTO d_anew.t VALUES (1)")));
    });
    sink.answerWith(IDYES);
    window->dbsMain.SetTraceEnabled(true);
    testsupport::keyTo(window, Qt::Key_Delete);
    ASSERT_EQ(sink.requests().first().Text, QStringLiteral("オブジェクトを削除しますか？"));
    EXPECT_EQ(count("SELECT string_agg(relname, ',') FROM pg_class WHERE relnamespace = 'd_anew'::regnamespace"), "t");
    EXPECT_EQ(count("SELECT count(*) FROM d_anew.t"), "1");
    EXPECT_EQ(sink.last().Text, QStringLiteral("1 個のオブジェクトを削除しました。1 個のオブジェクトは選択した後に削除されたか"
                                               "作り直されていたため、処理しませんでした。\r\n\r\n選択した後に削除されたか"
                                               "作り直されていたオブジェクト: d_anew.t"));
}

// rt and t chosen; while the question is open another session moves t to another schema
// and makes a new t with a row in its place. The new t is not the table the user chose: it
// keeps its row; the moved one is not confused with it either: it is left where it went,
// and the end names it with where it is now. rt goes, and so does nothing else (not the
// twin "t"). Whether the user commits by hand or not; the delete goes by the Delete key.
TEST_F(DeleteObjects, AChosenTableMovedToAnotherSchemaLeavesItsNamesakeAndIsNamed)
{
    for (const bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit ? "auto-commit" : "the user commits by hand");
        testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, autoCommit);
        testsupport::ScopedValue<bool> ignore(Option.DelErr, true);
        const QString schema = autoCommit ? QStringLiteral("lp_a") : QStringLiteral("lp_m");
        prepare(schema, QStringLiteral("CREATE TABLE rt (x int); CREATE TABLE t (id int);"
                                       "CREATE TABLE \"\"\"t\"\"\" (id int); INSERT INTO t VALUES (1)"),
                {"rt", "t"});
        selectWhenSettled({"rt", "t"});
        if (HasFatalFailure())
            return;
        window->lstObject->setFocus();
        sink.whileNextBoxWaits([schema] {
            ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA %1_o; ALTER TABLE %1.t SET SCHEMA %1_o;"
                                                " CREATE TABLE %1.t (id int, v text); INSERT INTO %1.t VALUES (3, 'new')")
                                     .arg(schema)));
        });
        sink.answerWith(IDYES);
        testsupport::keyTo(window, Qt::Key_Delete);
        ASSERT_EQ(sink.requests().first().Text, QStringLiteral("オブジェクトを削除しますか？"));
        if (!autoCommit)
            window->dbsMain.CommitWork();
        EXPECT_EQ(count("SELECT string_agg(N.nspname || '.' || C.relname, ',' ORDER BY N.nspname || '.' || C.relname COLLATE \"C\") FROM pg_class C JOIN "
                        "pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname LIKE '" + schema + "%'"),
                  schema + ".\"t\"," + schema + ".t," + schema + "_o.t");
        EXPECT_EQ(count("SELECT v FROM " + schema + ".t"), "new");
        EXPECT_EQ(count("SELECT id FROM " + schema + "_o.t"), "1");
        EXPECT_EQ(sink.last().Text, QStringLiteral("1 個のオブジェクトを削除しました。1 個のオブジェクトは選択した後に移動されたか"
                                                   "名前が変更されていたため、処理しませんでした。\r\n\r\n選択した後に移動"
                                                   "されたか名前が変更されていたオブジェクト: %1.t → %1_o.t")
                                        .arg(schema));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Another user's session beside a delete, at work in a thread of its own from Start until
// Stop. It connects at once: on a crowded machine a logon may take seconds, which the session
// must not spend while the delete runs.
class TOtherSession {
public:
    explicit TOtherSession(const QByteArray &Conninfo)
        : FConn(PQconnectdb((Conninfo + " connect_timeout=120").constData()))
    {
    }
    virtual ~TOtherSession() { PQfinish(FConn); }
    // Begins, and returns once the session is ready for the delete.
    void Start()
    {
        FThread = std::thread([this] {
            const auto end = qScopeGuard([this] { FEnded = true; });
            if (PQstatus(FConn) != CONNECTION_OK)
                Error = QString::fromUtf8(PQerrorMessage(FConn));
            else
                run();
        });
        while (!FReady && !FEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Every derived session calls it in its destructor: the thread ends before its state goes.
    void Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    QString Error; // a step that failed other than as it may; read once stopped

protected:
    virtual void run() = 0;
    bool exec(const QString &Sql, QString *Value = nullptr)
    {
        PGresult *r = PQexec(FConn, Sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(r);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (ok && Value && PQntuples(r) > 0)
            *Value = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        return ok;
    }
    QString lastError() const { return QString::fromUtf8(PQerrorMessage(FConn)); }
    std::atomic<bool> FStop{false}, FReady{false};

private:
    PGconn *FConn;
    std::thread FThread;
    std::atomic<bool> FEnded{false};
};

// From the moment the question shows it moves one chosen table to another schema (a namesake
// made in its place), then makes the other chosen tables it is given anew as fast as it can. A
// chosen table still there the first time it comes is dropped and a new one with a row made in
// one transaction; later it moves its own table aside under another name and makes another, so
// that it never drops a table it made itself: one of them missing was dropped by the delete.
// Ready once the move is done.
class TRemaker : public TOtherSession {
public:
    TRemaker(const QByteArray &Conninfo, const QString &Schema, const QString &Moved, const QStringList &Names)
        : TOtherSession(Conninfo), FSchema(Schema), FMoved(Moved), FNames(Names)
    {
    }
    ~TRemaker() override { Stop(); }
    // Read once stopped.
    QStringList Made;            // the OIDs of the tables it made
    QSet<QString> DroppedChosen; // the names whose chosen table it dropped itself

private:
    QString FSchema, FMoved;
    QStringList FNames;

    // Makes Name anew in the open transaction and commits.
    void makeAnew(const QString &Name)
    {
        const QString table = FSchema + QLatin1Char('.') + Name;
        QString oid;
        if (!exec("CREATE TABLE " + table + " (x int)") || !exec("INSERT INTO " + table + " VALUES (1)")
            || !exec("SELECT '" + table + "'::regclass::oid", &oid) || !exec(QStringLiteral("COMMIT"))) {
            Error = QStringLiteral("making %1 anew: %2").arg(table, lastError());
            exec(QStringLiteral("ROLLBACK"));
            return;
        }
        Made << oid;
    }
    void run() override
    {
        exec(QStringLiteral("BEGIN"));
        if (!exec("CREATE SCHEMA " + FSchema + "_o") || !exec("ALTER TABLE " + FSchema + "." + FMoved + " SET SCHEMA " + FSchema + "_o")) {
            Error = lastError();
            return;
        }
        makeAnew(FMoved);
        FReady = true;
        QSet<QString> remade;
        for (int round = 1; !FStop; ++round)
            for (const QString &name : std::as_const(FNames)) {
                if (FStop)
                    break;
                exec(QStringLiteral("BEGIN"));
                if (remade.contains(name)) {
                    if (!exec(QStringLiteral("ALTER TABLE %1.%2 RENAME TO %2_%3").arg(FSchema, name).arg(round))) {
                        Error = lastError();
                        exec(QStringLiteral("ROLLBACK"));
                        continue;
                    }
                } else if (exec("DROP TABLE " + FSchema + "." + name)) {
                    DroppedChosen.insert(name);
                } else {
                    // The delete dropped it first.
                    exec(QStringLiteral("ROLLBACK"));
                    exec(QStringLiteral("BEGIN"));
                }
                makeAnew(name);
                remade.insert(name);
            }
    }
};

// Kinds whose DROP another session keeps waiting by a lock of its own while it drops the
// object and makes it anew. In the templates %S is the schema and %N the name; an index is
// made on a table of its own, %S.b_%N, so that a wait for that table is a wait for it alone.
struct TLockedKind {
    const char *Label;
    const char *Catalog; // that keeps its OID
    const char *Make;
    const char *Hold;    // the other session's lock that the object's DROP waits for; fails once it is gone
    const char *Remake;  // drops it and makes it anew
    const char *Oid;     // its OID now
    const char *Caption; // how the end message names it
};

const TLockedKind kLockedKinds[] = {
    {"index", "pg_class", "CREATE TABLE %S.b_%N (b int); CREATE INDEX %N ON %S.b_%N (b)",
     "SELECT '%S.%N'::regclass; LOCK TABLE %S.b_%N IN ACCESS SHARE MODE",
     "DROP INDEX %S.%N; CREATE INDEX %N ON %S.b_%N (b)", "SELECT '%S.%N'::regclass::oid", "%S.%N"},
    {"sequence", "pg_class", "CREATE SEQUENCE %S.%N", "SELECT nextval('%S.%N')",
     "DROP SEQUENCE %S.%N; CREATE SEQUENCE %S.%N START 500", "SELECT '%S.%N'::regclass::oid", "%S.%N"},
    {"view", "pg_class", "CREATE VIEW %S.%N AS SELECT 1 AS a", "LOCK TABLE %S.%N IN ACCESS SHARE MODE",
     "DROP VIEW %S.%N; CREATE VIEW %S.%N AS SELECT 2 AS a", "SELECT '%S.%N'::regclass::oid", "%S.%N"},
    {"materialized view", "pg_class", "CREATE MATERIALIZED VIEW %S.%N AS SELECT 1 AS a", "SELECT FROM %S.%N",
     "DROP MATERIALIZED VIEW %S.%N; CREATE MATERIALIZED VIEW %S.%N AS SELECT 2 AS a", "SELECT '%S.%N'::regclass::oid",
     "%S.%N"},
    {"function", "pg_proc", "CREATE FUNCTION %S.%N() RETURNS int LANGUAGE sql AS 'SELECT 1'",
     "COMMENT ON FUNCTION %S.%N() IS 'busy'",
     "DROP FUNCTION %S.%N(); CREATE FUNCTION %S.%N() RETURNS int LANGUAGE sql AS 'SELECT 2'",
     "SELECT '%S.%N()'::regprocedure::oid", "%S.%N()"},
    {"type", "pg_type", "CREATE TYPE %S.%N AS (a int)", "COMMENT ON TYPE %S.%N IS 'busy'",
     "DROP TYPE %S.%N; CREATE TYPE %S.%N AS (b text)", "SELECT '%S.%N'::regtype::oid", "%S.%N"},
};

QString lockedSql(const char *Template, const QString &Schema, const QString &Name)
{
    return QString::fromLatin1(Template).replace(QStringLiteral("%S"), Schema).replace(QStringLiteral("%N"), Name);
}

// Over objects of the kinds above: a group at a time it locks them as TLockedKind::Hold says,
// waits until the delete's session waits for it (or the delete has ended), then drops them and
// makes them anew and lets go. An object the delete dropped first is passed over. Ready once
// the first group is held.
class TLockRemaker : public TOtherSession {
public:
    struct TObject {
        const TLockedKind *Kind;
        QString Name;
    };
    TLockRemaker(const QByteArray &Conninfo, const QString &Schema, const QList<QList<TObject>> &Groups, int DeletePid)
        : TOtherSession(Conninfo), FSchema(Schema), FGroups(Groups), FDeletePid(DeletePid)
    {
    }
    ~TLockRemaker() override { Stop(); }
    // Read once stopped.
    QStringList Made;   // the OIDs of the objects it made
    QStringList Remade; // the captions of the objects it made anew
    int Waited = 0;     // the groups the delete waited for

private:
    QString FSchema;
    QList<QList<TObject>> FGroups;
    int FDeletePid;

    // A step that may fail, as one of the delete's drops makes it fail, undone alone.
    bool tryStep(const QString &Sql, QString *Value = nullptr)
    {
        exec(QStringLiteral("SAVEPOINT step"));
        if (exec(Sql, Value)) {
            exec(QStringLiteral("RELEASE SAVEPOINT step"));
            return true;
        }
        exec(QStringLiteral("ROLLBACK TO SAVEPOINT step"));
        return false;
    }
    void run() override
    {
        for (const QList<TObject> &group : std::as_const(FGroups)) {
            if (FStop)
                break;
            exec(QStringLiteral("BEGIN"));
            QList<TObject> held;
            for (const TObject &o : group)
                if (tryStep(lockedSql(o.Kind->Hold, FSchema, o.Name)))
                    held << o;
            FReady = true;
            // Until the delete's session waits for this one.
            QString blocked;
            while (!held.isEmpty() && !FStop
                   && (!exec(QStringLiteral("SELECT pg_backend_pid() = ANY (pg_blocking_pids(%1))").arg(FDeletePid),
                             &blocked)
                       || blocked != QLatin1String("t")))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (blocked == QLatin1String("t"))
                ++Waited;
            QStringList made, remade;
            for (const TObject &o : std::as_const(held)) {
                QString oid;
                if (tryStep(lockedSql(o.Kind->Remake, FSchema, o.Name)) && exec(lockedSql(o.Kind->Oid, FSchema, o.Name), &oid)) {
                    made << oid;
                    remade << lockedSql(o.Kind->Caption, FSchema, o.Name);
                }
            }
            if (!exec(QStringLiteral("COMMIT"))) {
                Error = lastError();
                return;
            }
            Made << made;
            Remade << remade;
        }
    }
};

// The delete of 100 chosen tables while TRemaker works on the second half of them, and of six
// chosen objects of each of the kinds of kLockedKinds while a TLockRemaker for each of the last
// three of each (a session of its own, so that it holds the object until the delete reaches
// it) makes it anew as its DROP waits for the lock, errors ignored and not: not one object the
// user did not choose is dropped (an event trigger records what the delete's session drops:
// none the other sessions made, nor the moved one, nor the twin and the table left out of the
// choice), each chosen object passed over is named (the moved one with where it went), and
// the counts of the end add up to the choice, the objects dropped counted exactly.
TEST_F(DeleteObjects, ASecondSessionMakingTheChosenTablesAnewLosesNothingToTheDelete)
{
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE TABLE public.drop_log (pid int, classid oid, objid oid);"
        "CREATE TABLE public.chosen_log (classid oid, objid oid);"
        "CREATE FUNCTION public.log_drop() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
        "INSERT INTO public.drop_log SELECT pg_backend_pid(), classid, objid FROM pg_event_trigger_dropped_objects() "
        "WHERE original; END $$;"
        "CREATE EVENT TRIGGER log_drop ON sql_drop EXECUTE FUNCTION public.log_drop()")));
    const auto dropLog = qScopeGuard([] {
        db->exec(QStringLiteral("DROP EVENT TRIGGER log_drop; DROP FUNCTION public.log_drop();"
                                "DROP TABLE public.drop_log, public.chosen_log"));
    });
    const QStringList prefixes = {"ix", "sq", "vw", "mv", "fn", "ty"};
    static_assert(std::size(kLockedKinds) == 6);
    for (const bool ignoreErrors : {true, false}) {
        SCOPED_TRACE(ignoreErrors ? "errors ignored" : "errors not ignored");
        testsupport::ScopedValue<bool> ignore(Option.DelErr, ignoreErrors);
        const QString schema = ignoreErrors ? QStringLiteral("hm_i") : QStringLiteral("hm_s");
        QString others = QStringLiteral("CREATE TABLE %1.keep (x int); CREATE TABLE %1.\"\"\"h070\"\"\" (x int);").arg(schema);
        QStringList names;
        // The objects made anew while the delete waits for them, each held by a session of its own.
        QList<TLockRemaker::TObject> raced;
        for (int k = 0; k < prefixes.size(); ++k)
            for (int i = 1; i <= 6; ++i) {
                const QString name = prefixes.at(k) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
                others += lockedSql(kLockedKinds[k].Make, schema, name) + QLatin1Char(';');
                names << name;
                if (i > 3)
                    raced << TLockRemaker::TObject{&kLockedKinds[k], name};
            }
        prepareTables(schema, QStringLiteral("h"), 100, others);
        if (HasFatalFailure())
            return;
        for (int i = 1; i <= 100; ++i)
            names << QStringLiteral("h%1").arg(i, 3, 10, QLatin1Char('0'));
        selectWhenSettled(names);
        if (HasFatalFailure())
            return;
        const QString chosenOids =
            count("SELECT string_agg(oid::text, ',') FROM pg_class WHERE relnamespace = '" + schema
                  + "'::regnamespace AND relname ~ '^h[0-9]+$'");
        ASSERT_EQ(chosenOids.count(QLatin1Char(',')), 99);
        const QString nsp = "'" + schema + "'::regnamespace";
        ASSERT_TRUE(db->exec("DELETE FROM public.drop_log; DELETE FROM public.chosen_log;"
                             "INSERT INTO public.chosen_log SELECT 'pg_class'::regclass, oid FROM pg_class WHERE relnamespace = "
                             + nsp + " AND relname ~ '^(h|ix|sq|vw|mv)[0-9]+$';"
                             "INSERT INTO public.chosen_log SELECT 'pg_proc'::regclass, oid FROM pg_proc WHERE pronamespace = "
                             + nsp + " AND proname ~ '^fn[0-9]+$';"
                             "INSERT INTO public.chosen_log SELECT 'pg_type'::regclass, oid FROM pg_type WHERE typnamespace = "
                             + nsp + " AND typname ~ '^ty[0-9]+$'"));
        ASSERT_EQ(count(QStringLiteral("SELECT count(*) FROM public.chosen_log")), QString::number(names.size()));
        QStringList remade;
        // From the end, so that the delete and the other session meet half-way.
        for (int i = 100; i >= 51; --i)
            if (i != 60)
                remade << QStringLiteral("h%1").arg(i, 3, 10, QLatin1Char('0'));
        TRemaker other(db->conninfo(), schema, QStringLiteral("h060"), remade);
        std::vector<std::unique_ptr<TLockRemaker>> lockers;
        for (const TLockRemaker::TObject &o : std::as_const(raced))
            lockers.push_back(std::make_unique<TLockRemaker>(db->conninfo(), schema, QList<QList<TLockRemaker::TObject>>{{o}},
                                                             window->MYSID));
        sink.whileNextBoxWaits([&] {
            other.Start();
            for (const auto &locker : lockers)
                locker->Start();
        });
        sink.answerWith(IDYES, QString(), {ignoreErrors, false});
        window->lstObject->setFocus();
        testsupport::keyTo(window, Qt::Key_Delete);
        other.Stop();
        QStringList lockerMade, lockerRemade;
        int waited = 0;
        for (const auto &locker : lockers) {
            locker->Stop();
            EXPECT_EQ(locker->Error, QString());
            lockerMade << locker->Made;
            lockerRemade << locker->Remade;
            waited += locker->Waited;
        }
        EXPECT_GT(waited, 0);
        ASSERT_EQ(sink.requests().first().Text, QStringLiteral("オブジェクトを削除しますか？"));
        const QString shown = sink.last().Text;
        SCOPED_TRACE(shown.toStdString());

        // Nothing the user did not choose is gone: the delete's session dropped chosen objects
        // alone, and whatever the other sessions made is there.
        const QString byDelete = QStringLiteral("FROM public.drop_log AS L WHERE L.pid = %1").arg(window->MYSID);
        EXPECT_EQ(count("SELECT count(*) " + byDelete
                        + " AND NOT EXISTS (SELECT 1 FROM public.chosen_log AS C WHERE C.classid = L.classid AND "
                          "C.objid = L.objid)"),
                  "0");
        EXPECT_EQ(count("SELECT count(*) FROM unnest('{" + (other.Made + lockerMade).join(QLatin1Char(',')) + "}'::oid[]) AS M (o)"
                        " WHERE NOT EXISTS (SELECT 1 FROM pg_class WHERE oid = M.o) AND NOT EXISTS (SELECT 1 FROM pg_proc "
                        "WHERE oid = M.o) AND NOT EXISTS (SELECT 1 FROM pg_type WHERE oid = M.o)"),
                  "0");
        EXPECT_EQ(count("SELECT count(*) FROM pg_class WHERE relnamespace = '" + schema
                        + "'::regnamespace AND relname IN ('keep', '\"h070\"', 'b_ix01', 'b_ix06')"),
                  "4");
        EXPECT_EQ(count("SELECT count(*) FROM " + schema + "_o.h060"), "0");
        // The counts: what the delete dropped, exactly; the rest passed over, failed or not tried.
        const auto counted = [&shown](const QString &Words) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) ") + Words).match(shown);
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        const int done = counted(QStringLiteral("個のオブジェクトを削除しました。"));
        const int failed = counted(QStringLiteral("個のオブジェクトは削除できませんでした。"));
        const int renewed = counted(QStringLiteral("個のオブジェクトは選択した後に削除されたか作り直されていた"));
        const int moved = counted(QStringLiteral("個のオブジェクトは選択した後に移動されたか名前が変更されていた"));
        const int notTried = counted(QStringLiteral("個のオブジェクトは削除していません。"));
        const int gone = count("SELECT count(*) FROM unnest('{" + chosenOids + "}'::oid[]) AS C (o)"
                               " WHERE NOT EXISTS (SELECT 1 FROM pg_class WHERE oid = C.o)")
                             .toInt();
        EXPECT_EQ(done, count("SELECT count(*) " + byDelete).toInt());
        EXPECT_EQ(count("SELECT count(*) " + byDelete + " AND L.objid = ANY ('{" + chosenOids + "}'::oid[])").toInt(),
                  gone - other.DroppedChosen.size());
        EXPECT_EQ(done + failed + renewed + moved + notTried, names.size());
        EXPECT_EQ(moved, 1);
        EXPECT_TRUE(shown.contains(QStringLiteral("選択した後に移動されたか名前が変更されていたオブジェクト: %1.h060 → %1_o.h060")
                                       .arg(schema)));
        // Each one passed over as made anew is named, and is one another session remade.
        const QString list = QStringLiteral("選択した後に削除されたか作り直されていたオブジェクト: ");
        QStringList named;
        if (const qsizetype at = shown.indexOf(list); at >= 0)
            named = shown.mid(at + list.size()).section(QStringLiteral("\r\n"), 0, 0).split(QStringLiteral(", "));
        EXPECT_EQ(named.size(), renewed);
        for (const QString &name : std::as_const(named))
            EXPECT_TRUE(remade.contains(name.section(QLatin1Char('.'), 1)) || lockerRemade.contains(name))
                << name.toStdString();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A DROP waits for another session's lock, and that session drops and makes anew a table
// chosen after it before letting go: the table made anew is not the one chosen, even though
// the run was well under way when it changed. It keeps its row and is named.
TEST_F(DeleteObjects, AnObjectMadeAnewWhileAnEarlierDropWaitsIsPassedOver)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    const QString schema = QStringLiteral("d_late");
    prepareTables(schema, QStringLiteral("w"), 3);
    if (HasFatalFailure())
        return;
    PGconn *other = PQconnectdb(db->conninfo().constData());
    const auto finish = qScopeGuard([other] { PQfinish(other); });
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    PQclear(PQexec(other, "BEGIN; LOCK TABLE d_late.w001 IN ACCESS SHARE MODE"));
    sink.answerWith(IDYES);
    QTimer remake;
    remake.setInterval(5);
    QObject::connect(&remake, &QTimer::timeout, window->lstObject, [&] {
        if (drops().isEmpty() || !window->dbsMain.Busy())
            return;
        remake.stop();
        PQclear(PQexec(other, "DROP TABLE d_late.w003; CREATE TABLE d_late.w003 (x int);"
                              " INSERT INTO d_late.w003 VALUES (1)"));
        // The lock is held a while longer, as another user's work holds it.
        QTimer::singleShot(400, window->lstObject, [other] { PQclear(PQexec(other, "COMMIT")); });
    });
    remake.start();
    run();
    EXPECT_EQ(count("SELECT string_agg(relname, ',') FROM pg_class WHERE relnamespace = 'd_late'::regnamespace"),
              "w003");
    EXPECT_EQ(count("SELECT count(*) FROM d_late.w003"), "1");
    EXPECT_EQ(sink.last().Text, QStringLiteral("2 個のオブジェクトを削除しました。1 個のオブジェクトは選択した後に削除されたか"
                                               "作り直されていたため、処理しませんでした。\r\n\r\n選択した後に削除されたか"
                                               "作り直されていたオブジェクト: d_late.w003"));
}

// x2 and x3 of one kind chosen; another session holds a lock that the DROP of x2 waits for,
// and meanwhile drops x2 and makes it anew. The x2 made anew is not the one chosen, though the
// name its DROP waited on names it by the time the DROP goes on: it stays, x3 goes, and the end
// names x2 as made anew. For each kind, whether the user commits by hand or not; the delete
// goes by the Delete key.
TEST_F(DeleteObjects, AnObjectOfEveryKindMadeAnewWhileItsDropWaitsIsPassedOver)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    int made = 0;
    for (const TLockedKind &kind : kLockedKinds)
        for (const bool autoCommit : {true, false}) {
            SCOPED_TRACE(std::string(kind.Label) + (autoCommit ? ", auto-commit" : ", the user commits by hand"));
            testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, autoCommit);
            const QString schema = QStringLiteral("lw%1").arg(made++);
            prepare(schema,
                    lockedSql(kind.Make, schema, "x2")
                        + QLatin1Char(';') + lockedSql(kind.Make, schema, "x3"),
                    {"x2", "x3"});
            selectWhenSettled({"x2", "x3"});
            if (HasFatalFailure())
                return;
            const QString x3 = count(lockedSql(kind.Oid, schema, "x3"));
            PGconn *other = PQconnectdb(db->conninfo().constData());
            const auto finish = qScopeGuard([other] { PQfinish(other); });
            ASSERT_EQ(PQstatus(other), CONNECTION_OK);
            const auto otherExec = [other](const QString &Sql) {
                PGresult *r = PQexec(other, Sql.toUtf8().constData());
                const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
                const QString value = ok && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
                PQclear(r);
                return ok ? value : QStringLiteral("failed: ") + QString::fromUtf8(PQerrorMessage(other));
            };
            ASSERT_FALSE(otherExec("BEGIN; " + lockedSql(kind.Hold, schema, "x2")).startsWith(QLatin1String("failed")));
            const QString otherPid = QString::number(PQbackendPID(other));
            QString remade;
            QTimer remake;
            remake.setInterval(5);
            QObject::connect(&remake, &QTimer::timeout, window->lstObject, [&] {
                if (count(QStringLiteral("SELECT %1 = ANY (pg_blocking_pids(%2))").arg(otherPid).arg(window->MYSID)) != "t")
                    return;
                remake.stop();
                otherExec(lockedSql(kind.Remake, schema, "x2"));
                remade = otherExec(lockedSql(kind.Oid, schema, "x2"));
                otherExec(QStringLiteral("COMMIT"));
            });
            remake.start();
            sink.answerWith(IDYES);
            window->lstObject->setFocus();
            testsupport::keyTo(window, Qt::Key_Delete);
            if (!autoCommit)
                window->dbsMain.CommitWork();
            ASSERT_FALSE(remade.isEmpty());
            ASSERT_FALSE(remade.startsWith(QLatin1String("failed"))) << remade.toStdString();
            const auto there = [&](const QString &Oid) {
                return count(QStringLiteral("SELECT count(*) FROM pg_catalog.%1 WHERE oid = %2").arg(QLatin1String(kind.Catalog), Oid));
            };
            EXPECT_EQ(there(remade), "1");
            EXPECT_EQ(there(x3), "0");
            // The delete's failed unit left no transaction open behind it.
            EXPECT_EQ(count(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(window->MYSID)), "idle");
            EXPECT_EQ(sink.last().Text, QStringLiteral("1 個のオブジェクトを削除しました。1 個のオブジェクトは選択した後に削除されたか"
                                                       "作り直されていたため、処理しませんでした。\r\n\r\n選択した後に削除されたか"
                                                       "作り直されていたオブジェクト: ")
                                            + lockedSql(kind.Caption, schema, "x2"));
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
}

// With auto-commit on the delete commits each DROP on its own, several in one exchange; the
// server hears a BEGIN for each, so that no COMMIT of them leaves a warning that no
// transaction was in progress (a line in the server's log for each table).
TEST_F(DeleteObjects, ADeleteWithAutoCommitLeavesNoWarningForTheServersLog)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    prepareTables(QStringLiteral("d_warn"), QStringLiteral("w"), 40);
    if (HasFatalFailure())
        return;
    QStringList notices;
    window->dbsMain.SetNoticeReceiver([&notices](const TDBNotice &n) { notices << n.severity + QStringLiteral(": ") + n.message; });
    sink.answerWith(IDYES);
    window->dbsMain.SetTraceEnabled(true);
    window->lstObject->setFocus();
    testsupport::keyTo(window, Qt::Key_Delete);
    EXPECT_EQ(sink.last().Text, QStringLiteral("オブジェクトが削除されました。"));
    EXPECT_EQ(drops().size(), 40);
    EXPECT_LT(window->dbsMain.TraceExchanges(), 40);
    EXPECT_EQ(count("SELECT count(*) FROM pg_class WHERE relnamespace = 'd_warn'::regnamespace"), "0");
    EXPECT_EQ(notices, QStringList());
}

// Where the user commits by hand, the chosen tables go into the user's transaction a text of
// many at a time: one the server refuses (a view rests on it) is undone alone and named, the
// rest are dropped, nothing is committed until the user commits, and then exactly that.
TEST_F(DeleteObjects, WhereTheUserCommitsByHandTheDropsStayInTheUsersTransaction)
{
    testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, false);
    testsupport::ScopedValue<bool> ignore(Option.DelErr, true);
    prepareTables(QStringLiteral("d_hand"), QStringLiteral("h"), 150, QStringLiteral("CREATE VIEW v_on AS SELECT x FROM h070"));
    if (HasFatalFailure())
        return;
    const QString tables = QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'd_hand'::regnamespace AND relkind = 'r'");
    sink.answerWith(IDYES);
    window->dbsMain.SetTraceEnabled(true);
    window->lstObject->setFocus();
    testsupport::keyTo(window, Qt::Key_Delete);
    EXPECT_TRUE(sink.last().Text.startsWith(
        QStringLiteral("149 個のオブジェクトを削除しました。1 個のオブジェクトは削除できませんでした。")))
        << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("h070"))) << sink.last().Text.toStdString();
    // The refused one is tried again once the rest are gone, as the order of dependencies asks.
    EXPECT_EQ(drops().size(), 151);
    EXPECT_LT(window->dbsMain.TraceExchanges(), 20);
    EXPECT_EQ(listed().filter(QRegularExpression(QStringLiteral("^h"))), QStringList({"h070"}));
    EXPECT_EQ(window->dbsMain.TransactionStatus(), TDBTxStatus::InTransaction);
    EXPECT_EQ(count(tables), "150");
    frame->actDBCommitExecute();
    EXPECT_EQ(count(tables), "1");
    EXPECT_EQ(count("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class WHERE relnamespace = 'd_hand'::regnamespace"),
              "h070,v_on");
}

TEST_F(DeleteObjects, EscStopsALongDeleteWithTheRestSelected)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    prepareTables(QStringLiteral("d_esc"), QStringLiteral("e"), 600);
    if (HasFatalFailure())
        return;
    sink.answerWith(IDYES);
    // Esc once the delete is under way, whenever the loop lets the timer through: a fixed
    // time may come after the end of a fast delete.
    QTimer press;
    press.setInterval(1);
    QObject::connect(&press, &QTimer::timeout, window->lstObject, [this, &press] {
        if (window->SelectedObjectCount() == 600)
            return;
        press.stop();
        testsupport::keyTo(window, Qt::Key_Escape);
    });
    press.start();
    run();
    const int left = window->SelectedObjectCount();
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 600);
    EXPECT_EQ(listed().size(), left);
    EXPECT_EQ(count("SELECT count(*) FROM pg_class WHERE relnamespace = 'd_esc'::regnamespace"), QString::number(left));
    // What was not dropped is said.
    EXPECT_EQ(sink.last().Text, QStringLiteral("処理を中断しました。%1 個のオブジェクトを削除しました。"
                                               "%2 個のオブジェクトは削除していません。")
                                    .arg(600 - left)
                                    .arg(left));
}

// The list built anew while a delete goes on (a re-read after a rollback, a refresh),
// between two DROPs: every chosen table is dropped all the same, the twin left out of the
// choice stays, and the new list shows what the server holds.
TEST_F(DeleteObjects, TheListBuiltAnewBetweenTwoDropsStopsNothing)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    prepareTables(QStringLiteral("d_reread"), QStringLiteral("r"), 300,
                  QStringLiteral("CREATE TABLE d_reread.\"\"\"r001\"\"\" (x int)"));
    if (HasFatalFailure())
        return;
    sink.answerWith(IDYES);
    // Built anew once the delete is under way, whenever the loop lets the timer through
    // while no statement waits.
    int built = 0;
    QTimer reread;
    reread.setInterval(1);
    QObject::connect(&reread, &QTimer::timeout, window->lstObject, [&] {
        if (drops().isEmpty() || window->dbsMain.Busy())
            return;
        reread.stop();
        ++built;
        window->ShowObject(false);
    });
    reread.start();
    run();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(drops().size(), 300);
    EXPECT_EQ(count("SELECT string_agg(relname, ',') FROM pg_class WHERE relnamespace = 'd_reread'::regnamespace"),
              QStringLiteral("\"r001\""));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("\"r001\"")});
    EXPECT_EQ(sink.last().Text, QStringLiteral("オブジェクトが削除されました。"));
}

// Esc while a DROP waits for the server cancels that DROP and stops the delete as well:
// the objects after it stay, selected, even with errors ignored.
TEST_F(DeleteObjects, EscDuringAWaitingDropStopsTheDelete)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, true);
    prepare(QStringLiteral("d_wait"),
            QStringLiteral("CREATE TABLE a_slow (x int); CREATE TABLE b (x int); CREATE TABLE c (x int);"
                           "CREATE FUNCTION slow_drop() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "IF EXISTS (SELECT 1 FROM pg_event_trigger_dropped_objects() WHERE object_name = 'a_slow') "
                           "THEN PERFORM pg_sleep(20); END IF; END $$;"
                           "CREATE EVENT TRIGGER d_wait_slow ON sql_drop EXECUTE FUNCTION slow_drop()"),
            {QStringLiteral("a_slow"), QStringLiteral("b"), QStringLiteral("c")});
    const auto dropTrigger = qScopeGuard([] { db->exec(QStringLiteral("DROP EVENT TRIGGER d_wait_slow")); });
    selectWhenSettled({QStringLiteral("a_slow"), QStringLiteral("b"), QStringLiteral("c")});
    if (HasFatalFailure())
        return;
    sink.answerWith(IDYES);
    // Esc once the first DROP waits.
    QTimer press;
    press.setInterval(1);
    QObject::connect(&press, &QTimer::timeout, window->lstObject, [this, &press] {
        if (drops().isEmpty())
            return;
        press.stop();
        testsupport::keyTo(window, Qt::Key_Escape);
    });
    press.start();
    run();
    EXPECT_EQ(drops(), QStringList{QStringLiteral("DROP TABLE d_wait.a_slow")});
    EXPECT_EQ(count("SELECT count(*) FROM pg_class WHERE relnamespace = 'd_wait'::regnamespace AND relkind = 'r'"),
              "3");
    EXPECT_EQ(window->SelectedObjectCount(), 3);
    EXPECT_EQ(sink.last().Text, QStringLiteral("処理を中断しました。0 個のオブジェクトを削除しました。"
                                               "3 個のオブジェクトは削除していません。"));
}

// The close box of the connection window while a DROP waits for another session's lock,
// answered はい: that DROP is cancelled and nothing after it is sent, errors ignored or not;
// the end message says what was dropped and what was not. (Unticked, the cancelled DROP
// ended the run as any failure does.)
TEST_F(DeleteObjects, TheCloseQuestionStopsADeleteWithErrorsIgnored)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, true);
    const QString schema = QStringLiteral("d_close");
    prepareTables(schema, QStringLiteral("c"), 10);
    if (HasFatalFailure())
        return;
    PGconn *other = PQconnectdb(db->conninfo().constData());
    const auto finish = qScopeGuard([other] { PQfinish(other); });
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    PQclear(PQexec(other, ("BEGIN; LOCK TABLE " + schema + ".c003 IN ACCESS SHARE MODE").toUtf8().constData()));
    sink.answerWith(IDYES);
    sink.answerWith(IDYES);
    QMdiSubWindow *sub = window->SubWindow();
    QTimer close;
    close.setInterval(5);
    QObject::connect(&close, &QTimer::timeout, sub, [&] {
        if (drops().size() < 3 || !window->dbsMain.Busy())
            return;
        close.stop();
        testsupport::click(sub, testsupport::closeButtonOf(sub));
    });
    close.start();
    run();
    const QString prefix = "DROP TABLE " + schema + ".c00";
    EXPECT_EQ(drops(), QStringList({prefix + "1", prefix + "2", prefix + "3"}));
    EXPECT_EQ(sink.requests().at(1).Text, QStringLiteral("処理を中断しますか？"));
    EXPECT_EQ(sink.last().Text, QStringLiteral("処理を中断しました。2 個のオブジェクトを削除しました。"
                                               "8 個のオブジェクトは削除していません。"));
    EXPECT_EQ(sink.last().Flags & 0x00F0, MB_ICONWARNING);
    PQclear(PQexec(other, "ROLLBACK"));
    EXPECT_EQ(count("SELECT count(*) FROM pg_class WHERE relnamespace = '" + schema + "'::regnamespace"), "8");
}

TEST_F(DeleteObjects, TheConfirmation)
{
    const struct {
        const char *What;
        QString Schema, Sql;
        QStringList Selected;
        QStringList Checks;
    } cases[] = {
        {"one object: no ignore-errors box", "c_one", "CREATE TABLE t (x int)", {"t"}, {"CASCADE オプション"}},
        {"functions alone: no CASCADE box",
         "c_fn",
         "CREATE FUNCTION f(a int, OUT b text) LANGUAGE sql AS 'SELECT a::text';"
         "CREATE FUNCTION g() RETURNS int LANGUAGE sql AS 'SELECT 1'",
         {"f", "g"},
         {"削除時のエラーを無視する"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        prepare(c.Schema, c.Sql, c.Selected);
        testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
        // No, with the ignore box ticked: nothing dropped, the tick kept.
        sink.answerWith(IDNO, QString(), QList<bool>(c.Checks.size(), true));
        run();
        EXPECT_EQ(sink.last().CheckCaptions, c.Checks);
        EXPECT_TRUE(drops().isEmpty());
        EXPECT_EQ(window->SelectedObjectCount(), c.Selected.size());
        EXPECT_EQ(Option.DelErr, c.Checks.size() == 1 && c.Selected.size() > 1);
    }
    // A function is dropped by its input arguments.
    sink.answerWith(IDYES);
    run();
    EXPECT_EQ(drops(), QStringList({"DROP FUNCTION c_fn.f(int4)", "DROP FUNCTION c_fn.g()"}));
}

// An ordered-set aggregate is named by its argument types one after another, and a window
// function is listed with the functions and dropped as one.
TEST_F(DeleteObjects, AnOrderedSetAggregateAndAWindowFunction)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    prepare(QStringLiteral("d_agg"),
            QStringLiteral("CREATE AGGREGATE pct(float8 ORDER BY anyelement) (sfunc = ordered_set_transition, "
                           "stype = internal, finalfunc = percentile_disc_final, finalfunc_extra);"
                           "CREATE FUNCTION nth_def(val anyelement, n integer = 1) RETURNS anyelement "
                           "LANGUAGE internal WINDOW IMMUTABLE STRICT AS 'window_nth_value'"),
            {"pct", "nth_def"});
    sink.answerWith(IDYES);
    run();
    EXPECT_EQ(sink.last().Text, QStringLiteral("オブジェクトが削除されました。"));
    QStringList sent = drops();
    sent.sort();
    EXPECT_EQ(sent, QStringList({"DROP AGGREGATE d_agg.pct(float8,anyelement)",
                                 "DROP FUNCTION d_agg.nth_def(anyelement,int4)"}));
    EXPECT_EQ(count("SELECT count(*) FROM pg_proc WHERE pronamespace = 'd_agg'::regnamespace"), "0");
}

// Every kind the list drops, beside the twins of each name and a table victim, under
// either string setting: the object chosen in the list is the one that goes, and nothing
// else of the catalog changes.
TEST_F(DeleteObjects, EveryKindDropsExactlyTheChosenObjectBesideItsTwin)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    const QList<testdb::TwinKind> &kinds = testdb::twinKinds();
    auto schemaOf = [](qsizetype k) { return QStringLiteral("tw%1").arg(k); };
    for (const char *conforming : {"on", "off"}) {
        ASSERT_TRUE(db->exec(QStringLiteral("ALTER DATABASE %1 SET standard_conforming_strings = %2")
                                 .arg(testdb::exactIdent(db->name()), QLatin1String(conforming))));
        window = logon();
        ASSERT_TRUE(window);
        ASSERT_EQ(window->dbsMain.ExecSQLScalar(QStringLiteral("SHOW standard_conforming_strings")).toString(),
                  QLatin1String(conforming));
        for (qsizetype k = 0; k < kinds.size(); ++k) {
            const testdb::TwinKind &kind = kinds[k];
            // One kind at a time: the fewer objects, the quicker each look at the catalog.
            ASSERT_TRUE(testdb::makeTwinObjects(*db, kind, schemaOf(k)));
            const auto dropKind = qScopeGuard([&] { db->exec("DROP SCHEMA " + schemaOf(k) + " CASCADE"); });
            for (const testdb::TwinName &t : testdb::twinNames()) {
                SCOPED_TRACE(std::string(kind.label) + ", " + t.label + ", standard_conforming_strings " + conforming);
                const testdb::TwinObject object = testdb::remakeTwinObject(*db, kind, schemaOf(k), t.name);
                ASSERT_FALSE(object.keys.isEmpty());
                // The kind's schema is newer than the tree.
                window->ShowTree();
                ASSERT_TRUE(showObjects(window, {schemaOf(k)}));
                ASSERT_NE(testdb::chooseTwinItem(window->lstObject, *db, kind, schemaOf(k), t.name), nullptr);
                ASSERT_EQ(window->SelectedObjectCount(), 1);
                sink.answerWith(IDYES);
                run();
                EXPECT_EQ(sink.last().Text, QStringLiteral("オブジェクトが削除されました。"));
                EXPECT_EQ(testdb::catalogChanges(object.snapshot, testdb::catalogSnapshot(*db)),
                          testdb::removedKeys(object.keys));
            }
        }
        window->close();
    }
}

// Every kind the list drops, under names that are hard to write: an object dropped and made
// anew by another session while the question waits is not the one chosen. The delete changes
// nothing of the catalog, and names it.
TEST_F(DeleteObjects, EveryKindMadeAnewWhileTheQuestionWaitsIsPassedOverBesideItsTwin)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    const QList<testdb::TwinKind> &kinds = testdb::twinKinds();
    const QStringList names = {QStringLiteral("\"x\""), QStringLiteral("日本語"), QStringLiteral("select")};
    window = logon();
    ASSERT_TRUE(window);
    for (qsizetype k = 0; k < kinds.size(); ++k) {
        const testdb::TwinKind &kind = kinds[k];
        const QString schema = QStringLiteral("tn%1").arg(k);
        ASSERT_TRUE(testdb::makeTwinObjects(*db, kind, schema));
        const auto dropKind = qScopeGuard([&] { db->exec("DROP SCHEMA " + schema + " CASCADE"); });
        window->ShowTree();
        ASSERT_TRUE(showObjects(window, {schema}));
        for (const QString &name : names) {
            SCOPED_TRACE(std::string(kind.label) + ", " + name.toStdString());
            ASSERT_NE(testdb::chooseTwinItem(window->lstObject, *db, kind, schema, name), nullptr);
            testdb::CatalogSnapshot remade;
            sink.whileNextBoxWaits([&] { remade = testdb::remakeTwinObject(*db, kind, schema, name).snapshot; });
            sink.answerWith(IDYES);
            run();
            EXPECT_EQ(testdb::catalogChanges(remade, testdb::catalogSnapshot(*db)), QStringList());
            EXPECT_TRUE(sink.last().Text.startsWith(QStringLiteral(
                "0 個のオブジェクトを削除しました。1 個のオブジェクトは選択した後に削除されたか作り直されていたため")))
                << sink.last().Text.toStdString();
            // The list shows what the server holds now.
            ASSERT_TRUE(showObjects(window, {schema}));
        }
    }
}

// The list shows foreign tables among the tables: a foreign table of each twin name, beside
// a plain table of its twin's, is dropped as a foreign table, and only it goes.
TEST_F(DeleteObjects, AForeignTableDropsAsOneBesideItsTwin)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    const testdb::TwinKind foreign{"foreign table", otTable,
                                   "CREATE EXTENSION IF NOT EXISTS file_fdw; "
                                   "CREATE SERVER IF NOT EXISTS drop_fs FOREIGN DATA WRAPPER file_fdw",
                                   "",
                                   "CREATE FOREIGN TABLE %S.%N (%N int) SERVER drop_fs OPTIONS (filename '/dev/null')",
                                   "DROP FOREIGN TABLE %S.%N", "%N", ""};
    const QString schema = QStringLiteral("tw_foreign");
    ASSERT_TRUE(testdb::makeTwinObjects(*db, foreign, schema));
    window = logon();
    ASSERT_TRUE(window);
    for (const testdb::TwinName &t : testdb::twinNames()) {
        SCOPED_TRACE(t.label);
        // The twin is a plain table: a DROP of the wrong kind or of the wrong name fails or
        // takes it.
        ASSERT_TRUE(db->exec(testdb::twinSql("DROP FOREIGN TABLE IF EXISTS %S.%W; CREATE TABLE %S.%W (w int)", schema,
                                             t.name, t.twin)));
        const testdb::TwinObject object = testdb::remakeTwinObject(*db, foreign, schema, t.name);
        ASSERT_FALSE(object.keys.isEmpty());
        ASSERT_TRUE(showObjects(window, {schema}));
        ASSERT_NE(testdb::chooseTwinItem(window->lstObject, *db, foreign, schema, t.name), nullptr);
        sink.answerWith(IDYES);
        run();
        EXPECT_EQ(sink.last().Text, QStringLiteral("オブジェクトが削除されました。"));
        EXPECT_EQ(testdb::catalogChanges(object.snapshot, testdb::catalogSnapshot(*db)),
                  testdb::removedKeys(object.keys));
        ASSERT_TRUE(db->exec(testdb::twinSql("DROP TABLE %S.%W", schema, t.name, t.twin)));
    }
}

} // namespace
