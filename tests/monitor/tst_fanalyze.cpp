// The ANALYZE dialog against the test server: the table and column choice, refusals
// before anything is sent, what the server then holds, the warnings of a user who may
// not analyse a table, and the run over the object list's selection.
#include "connection/connfixture.h"

#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "monitor/fanalyze.h"
#include "monitor/monitor.h"

#include <QCheckBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace {

// Drives the ANALYZE dialog against a live server and judges it from two sides: the last message
// caught in sink, and the statistics read back through db. SetUp builds schema s anew and logs on;
// a test then fills the object list with showObjects, selects entries and opens the dialog, either
// directly or through the actAnalyze command. Direct dialogs are answered by calling btnOkClick,
// while the command blocks in a modal dialog, so its answer must be registered before the command
// is triggered.
class AnalyzeDialog : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;

    void SetUp() override
    {
        // Before the frame, which reads the windows' records.
        RegisterMonitorWindows();
        ConnectionTest::SetUp();
        // The tables get rows but no ANALYZE, so statistics found later come from the dialog. The
        // view and the materialized view are there because ANALYZE accepts only the second.
        ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS s CASCADE; CREATE SCHEMA s;"
                             "CREATE TABLE s.\"Mixed\" (id int, \"Name\" text, note text);"
                             "INSERT INTO s.\"Mixed\" SELECT g, 'n' || g, 'x' FROM generate_series(1, 50) g;"
                             "CREATE TABLE s.plain (id int); INSERT INTO s.plain SELECT generate_series(1, 20);"
                             "CREATE VIEW s.v AS SELECT 1 AS one;"
                             "CREATE MATERIALIZED VIEW s.mv AS SELECT 1 AS one"_s));
        conn = logon();
        ASSERT_NE(conn, nullptr);
    }
    // Names the columns that have statistics, sorted and joined with commas, or gives '-' when
    // there are none. Upper case sorts first, hence "Name,id".
    QString stats(const QString &table) const
    {
        return db->scalar(u"SELECT coalesce(string_agg(attname, ',' ORDER BY attname), '-') FROM pg_stats "
                          "WHERE schemaname = 's' AND tablename = '%1'"_s.arg(table));
    }
    // reltuples is the planner's row estimate and stays -1 while the table has never been counted,
    // so -1 shows that no ANALYZE reached it.
    QString tuples(const QString &table) const
    {
        return db->scalar(
            u"SELECT reltuples::int FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = 's' AND c.relname = '%1'"_s.arg(table));
    }
    // Gives the first entry whose first column equals the name, or null. The list must already
    // show the right schema and kind, so showObjects comes first.
    QTreeWidgetItem *listItem(const QString &name) const
    {
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            if (conn->lstObject->topLevelItem(i)->text(0) == name)
                return conn->lstObject->topLevelItem(i);
        return nullptr;
    }
};

TEST_F(AnalyzeDialog, ChosenColumnsOfAMixedCaseTable)
{
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"TABLE"_s}));
    conn->lstObject->setCurrentItem(listItem(u"Mixed"_s));
    // QPointer turns null if the dialog deletes itself, which lets the test check below that it is
    // still there after a successful OK.
    QPointer<TfrmAnalyze> d = new TfrmAnalyze(conn, u"s"_s, u"Mixed"_s);
    QStringList items;
    for (int i = 0; i < d->cmbTableName->count(); ++i)
        items << d->cmbTableName->itemText(i);
    // The materialized view is offered beside the tables; the plain view v is not.
    EXPECT_EQ(items, QStringList({u"Mixed"_s, u"mv"_s, u"plain"_s}));
    EXPECT_EQ(d->cmbTableName->currentText(), u"Mixed"_s);
    EXPECT_TRUE(d->chkColumn->isEnabled());
    EXPECT_FALSE(d->lstColumn->isEnabled());

    d->chkColumn->click();
    ASSERT_EQ(d->lstColumn->topLevelItemCount(), 3);
    EXPECT_TRUE(d->lstColumn->isEnabled());
    EXPECT_EQ(d->lstColumn->topLevelItem(1)->text(0), u"Name"_s);
    // With the column box ticked but no column checked, OK is refused, and the missing statistics
    // show that the table was not analysed as a whole instead.
    d->btnOkClick();
    EXPECT_EQ(sink.last().Text, u"列を指定してください。"_s);
    EXPECT_EQ(stats(u"Mixed"_s), u"-"_s);

    // Columns stand in table order, so items 0 and 1 are id and Name. Name also needs quoting in
    // the statement, as the table does.
    d->lstColumn->topLevelItem(0)->setCheckState(0, Qt::Checked);
    d->lstColumn->topLevelItem(1)->setCheckState(0, Qt::Checked);
    d->btnOkClick();
    EXPECT_EQ(sink.last().Text, u"統計情報の収集が完了しました。"_s);
    // 0xF0 masks out the icon part of the message box flags; buttons and other bits are ignored.
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONINFORMATION);
    EXPECT_EQ(stats(u"Mixed"_s), u"Name,id"_s);
    ASSERT_TRUE(d);

    // Unchecking empties and disables the column list; the whole table is analysed.
    d->chkColumn->click();
    EXPECT_EQ(d->lstColumn->topLevelItemCount(), 0);
    EXPECT_FALSE(d->lstColumn->isEnabled());
    d->btnOkClick();
    EXPECT_EQ(stats(u"Mixed"_s), u"Name,id,note"_s);
    delete d.data();
}

TEST_F(AnalyzeDialog, RefusesBeforeSendingAnything)
{
    struct Case {
        const char *name;
        QString typed;
        QString message;
    };
    const Case cases[] = {
        {"empty", QString(), u"テーブルを指定してください。"_s},
        {"missing", u"nothere"_s, u"指定したテーブルは存在しません。"_s},
        {"view", u"v"_s, u"指定したテーブルは存在しません。"_s},
    };
    // A view selected in the list: no table is preselected.
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"VIEW"_s}));
    conn->lstObject->setCurrentItem(listItem(u"v"_s));
    QPointer<TfrmAnalyze> d = new TfrmAnalyze(conn, u"s"_s, u"v"_s);
    EXPECT_EQ(d->cmbTableName->currentIndex(), -1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d->cmbTableName->setEditText(c.typed);
        d->btnOkClick();
        EXPECT_EQ(sink.last().Text, c.message);
        EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING);
    }
    // None of the three refusals may have led to an ANALYZE.
    EXPECT_EQ(tuples(u"plain"_s), u"-1"_s);
    delete d.data();
}

TEST_F(AnalyzeDialog, ANonOwnerSeesTheServersWarning)
{
    // Roles belong to the whole server, not to one database, so the process id keeps simultaneous
    // runs apart.
    const QString role = u"ana_plain_%1"_s.arg(QCoreApplication::applicationPid());
    // USAGE and SELECT let the role see the table, but not analyse it. The server then skips the
    // table with a WARNING and reports no error, so the dialog has to pick up the notice.
    ASSERT_TRUE(db->exec(u"DROP ROLE IF EXISTS %1; CREATE ROLE %1 LOGIN PASSWORD 'pw'; GRANT USAGE ON SCHEMA s TO %1;"
                         "GRANT SELECT ON s.plain TO %1"_s.arg(role)));
    TLogonValues v = values();
    v.UserID = role;
    v.Password = u"pw"_s;
    TfrmObject *plain = logon(v);
    ASSERT_NE(plain, nullptr);
    QPointer<TfrmAnalyze> d = new TfrmAnalyze(plain, u"s"_s, u"plain"_s);
    d->cmbTableName->setEditText(u"plain"_s);
    d->btnOkClick();
    EXPECT_TRUE(sink.last().Text.startsWith(u"WARNING:"_s)) << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(u"plain"_s));
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING);
    EXPECT_EQ(tuples(u"plain"_s), u"-1"_s);
    delete d.data();
    plain->SubWindow()->close();
    // The closed window is freed by a deferred delete, which runs only when its event is
    // delivered; the test does not return to an event loop, so it delivers it here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // DROP ROLE fails while the role still holds grants; DROP OWNED takes them away first.
    db->exec(u"DROP OWNED BY %1; DROP ROLE %1"_s.arg(role));
}

TEST_F(AnalyzeDialog, SelectionRunAnalysesTablesFromTheConnectionCommand)
{
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"TABLE"_s}));
    conn->lstObject->clearSelection();
    listItem(u"Mixed"_s)->setSelected(true);
    listItem(u"plain"_s)->setSelected(true);
    // The command opens the dialog modally; the test answers it as soon as it shows.
    testsupport::whenModalShows<QWidget>([](QWidget *modal) {
        auto *d = modal->findChild<TfrmAnalyze *>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->cmbTableName->currentText(), u"(複数選択)"_s);
        EXPECT_FALSE(d->cmbTableName->isEnabled());
        d->btnOk->click();
    });
    // Returns only after the modal dialog has closed, so the checks below see the finished run.
    conn->Action(u"actAnalyze"_s)->trigger();
    EXPECT_EQ(sink.last().Text, u"統計情報の収集が完了しました。"_s);
    EXPECT_EQ(tuples(u"Mixed"_s), u"50"_s);
    EXPECT_EQ(tuples(u"plain"_s), u"20"_s);
    // Entries that were analysed leave the selection.
    EXPECT_TRUE(conn->lstObject->selectedItems().isEmpty());
}

// Four tables chosen: one made anew while the dialog is open, one analysed, one whose
// ANALYZE fails (its expression index raises then), one after it. The new table is left
// alone and named, the failure ends the run, and the end says what was done and what not.
TEST_F(AnalyzeDialog, ASelectionRunSaysWhatItDidAndWhatNot)
{
    // boom raises only once s.armed has a row. The index on a2 must therefore be created before
    // the INSERT; afterwards ANALYZE evaluates the index expression and fails. IMMUTABLE is
    // required for a function used in an index.
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.armed (on_ bool);"
                         "CREATE FUNCTION s.boom(n int) RETURNS int LANGUAGE plpgsql IMMUTABLE AS"
                         " $$BEGIN IF EXISTS (SELECT FROM s.armed) THEN RAISE EXCEPTION 'boom %', n; END IF;"
                         " RETURN n; END$$;"
                         "CREATE TABLE s.a0 AS SELECT generate_series(1, 10) AS id;"
                         "CREATE TABLE s.a1 AS SELECT generate_series(1, 11) AS id;"
                         "CREATE TABLE s.a2 AS SELECT generate_series(1, 12) AS id;"
                         "CREATE INDEX ON s.a2 (s.boom(id));"
                         "CREATE TABLE s.a3 AS SELECT generate_series(1, 13) AS id;"
                         "INSERT INTO s.armed VALUES (true)"_s));
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"TABLE"_s}));
    conn->lstObject->clearSelection();
    for (const QString &name : {u"a0"_s, u"a1"_s, u"a2"_s, u"a3"_s})
        listItem(name)->setSelected(true);
    testsupport::whenModalShows<QWidget>([this](QWidget *modal) {
        auto *d = modal->findChild<TfrmAnalyze *>();
        ASSERT_NE(d, nullptr);
        // The new a0 has the old name but is another object, so a run that went by name alone
        // would analyse it.
        ASSERT_TRUE(db->exec(u"DROP TABLE s.a0; CREATE TABLE s.a0 AS SELECT generate_series(1, 5) AS id"_s));
        testsupport::clickControl(d->btnOk);
    });
    conn->Action(u"actAnalyze"_s)->trigger();
    const QString text = sink.last().Text;
    // The four counts are a1 collected, a2 failed, a0 replaced and a3 not reached.
    EXPECT_TRUE(text.startsWith(u"1 個のテーブルの統計情報を収集しました。1 個のテーブルの統計情報は収集できませんでした。"
                                "1 個のオブジェクトは選択した後に削除されたか作り直されていたため、処理しませんでした。"
                                "1 個のテーブルの統計情報は収集していません。\r\n\r\n\"s\".\"a2\": "_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"boom"_s));
    EXPECT_TRUE(text.endsWith(u"選択した後に削除されたか作り直されていたオブジェクト: \"s\".\"a0\""_s)) << text.toStdString();
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING);
    EXPECT_EQ(tuples(u"a0"_s), u"-1"_s);
    EXPECT_EQ(tuples(u"a1"_s), u"11"_s);
    EXPECT_EQ(tuples(u"a3"_s), u"-1"_s);
    // What was not done stays chosen.
    QStringList left;
    for (const QTreeWidgetItem *item : conn->lstObject->selectedItems())
        left << item->text(0);
    // selectedItems promises no order, so the names are sorted before comparing.
    left.sort();
    EXPECT_EQ(left, QStringList({u"a0"_s, u"a2"_s, u"a3"_s}));
}

// Esc while an ANALYZE waits for another session's lock stops the run there: the waiting
// statement is cancelled, the rest never sent, and the end says so.
TEST_F(AnalyzeDialog, EscStopsASelectionRun)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.b1 AS SELECT generate_series(1, 11) AS id;"
                         "CREATE TABLE s.b2 AS SELECT generate_series(1, 12) AS id;"
                         "CREATE TABLE s.b3 AS SELECT generate_series(1, 13) AS id"_s));
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"TABLE"_s}));
    conn->lstObject->clearSelection();
    for (const QString &name : {u"b1"_s, u"b2"_s, u"b3"_s})
        listItem(name)->setSelected(true);
    // The lock has to belong to another session, since a session never waits for its own locks.
    PGconn *holder = PQconnectdb(db->conninfo().constData());
    // A failed ASSERT returns from the test at once; the guard still closes the connection, which
    // also releases the lock.
    const auto finish = qScopeGuard([holder] { PQfinish(holder); });
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
    // ACCESS EXCLUSIVE conflicts with the lock ANALYZE takes, so the run finishes b1 and then
    // hangs on b2.
    PQclear(PQexec(holder, "BEGIN; LOCK TABLE s.b2 IN ACCESS EXCLUSIVE MODE"));
    // The run goes on in the dialog after its OK: the dialog is the window in front, where
    // the user presses Esc once the statement waits.
    QPointer<QWidget> dialog;
    QTimer press;
    press.setInterval(20);
    // Polls until exactly one session waits for a lock with an ANALYZE of b2; Esc sent sooner
    // could arrive while b1 is running. The polling query contains the same words but is not
    // waiting for a lock, so it does not count itself.
    QObject::connect(&press, &QTimer::timeout, [this, &press, &dialog] {
        if (db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                       " AND query ILIKE '%analyze%b2%'"_s)
            != u"1"_s)
            return;
        // Stopping first makes sure Esc is sent only once.
        press.stop();
        ASSERT_TRUE(dialog) << "the dialog closed before the run";
        testsupport::keyToFront(dialog, Qt::Key_Escape);
    });
    testsupport::whenModalShows<QWidget>([&press, &dialog](QWidget *modal) {
        auto *d = modal->findChild<TfrmAnalyze *>();
        ASSERT_NE(d, nullptr);
        // Set before the timer starts, because the timer's handler needs the dialog to send the
        // key to.
        dialog = modal;
        press.start();
        testsupport::clickControl(d->btnOk);
    });
    conn->Action(u"actAnalyze"_s)->trigger();
    PQclear(PQexec(holder, "ROLLBACK"));
    // The 2 are b2, whose statement was cancelled, and b3, which was never sent.
    EXPECT_EQ(sink.last().Text, u"処理を中断しました。1 個のテーブルの統計情報を収集しました。"
                                "2 個のテーブルの統計情報は収集していません。"_s);
    EXPECT_EQ(tuples(u"b1"_s), u"11"_s);
    EXPECT_EQ(tuples(u"b2"_s), u"-1"_s);
    EXPECT_EQ(tuples(u"b3"_s), u"-1"_s);
}

TEST_F(AnalyzeDialog, SelectionWithoutTablesSendsNothing)
{
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"VIEW"_s}));
    conn->lstObject->clearSelection();
    listItem(u"v"_s)->setSelected(true);
    // No schema or table is given, so the dialog works on the list's selection, which holds only a
    // view.
    QPointer<TfrmAnalyze> d = new TfrmAnalyze(conn, QString(), QString());
    d->btnOkClick();
    EXPECT_EQ(sink.last().Text, u"テーブルを指定してください。"_s);
    EXPECT_TRUE(conn->lstObject->selectedItems().isEmpty());
    // Here the dialog closes itself after the message; delivering its deferred delete turns d
    // null, so the test has nothing to delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(d);
}

} // namespace
