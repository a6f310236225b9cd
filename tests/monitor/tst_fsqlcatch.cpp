// The statement statistics and table access windows against the test server: the missing
// view, the rows of the connection's database filtered by text and user, the reset, the
// matrix's marks for the four kinds of statement, and the unchecked table list.
#include "monitorfixture.h"

#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "editor/ktmemo.h"
#include "monitor/findexadviser.h"
#include "monitor/fsqlcatch.h"
#include "sqlwork/fsql.h"
#include "sqlwork/rexplan.h"
#include "support/activeframe.h"
#include "monitor/fsqlcrud.h"
#include "monitor/statstatements.h"

#include <QListWidget>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Each test starts with a newly created extension, runs its statements on a session of its own and
// then finds rows by the statement text, which both windows show in column 5. The helpers look at
// top-level items only.
class StatStatementsTest : public MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        // A test may stand its own view of fixed rows in for the extension's.
        ASSERT_TRUE(db->exec(u"DROP EXTENSION IF EXISTS pg_stat_statements; DROP VIEW IF EXISTS public.pg_stat_statements; "
                             "DROP SCHEMA IF EXISTS stats CASCADE; CREATE EXTENSION pg_stat_statements SCHEMA public"_s));
    }
    // Runs the statements on another session of the test database.
    void workload(const QList<const char *> &Statements)
    {
        // An ASSERT in this helper returns from the helper only. After a failure the test itself
        // goes on, and later checks fail for want of the rows.
        PGconn *c = otherSession(u"stat_work"_s);
        ASSERT_NE(c, nullptr);
        // The statements run in list order, so the reset that the tests put first takes effect
        // before the statements whose figures they check.
        for (const char *sql : Statements)
            ASSERT_TRUE(run(c, sql));
    }
    static QStringList column(const TktListView *List, int Column)
    {
        QStringList texts;
        for (int i = 0; i < List->topLevelItemCount(); ++i)
            texts.append(List->topLevelItem(i)->text(Column));
        return texts;
    }
    // Compares the whole cell exactly and returns the first match, or -1 when there is none.
    // QTreeWidget gives null for index -1, so check the result before using the item.
    static int rowOf(const TktListView *List, int Column, const QString &Text)
    {
        for (int i = 0; i < List->topLevelItemCount(); ++i)
            if (List->topLevelItem(i)->text(Column) == Text)
                return i;
        return -1;
    }
};

// Both windows need the view in the public schema. Without it ShowWindow gives one warning, throws
// EAbort and leaves no window behind.
TEST_F(StatStatementsTest, MissingViewWarnsAndOpensNoWindow)
{
    // A database holds an extension once only, so it must be dropped before it can be created in
    // another schema. It is then installed but not in public, which shows that the schema decides
    // and not the mere presence of the extension.
    ASSERT_TRUE(db->exec(u"DROP EXTENSION pg_stat_statements"_s));
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA stats; CREATE EXTENSION pg_stat_statements SCHEMA stats"_s));
    EXPECT_THROW(TfrmSQLCatch::ShowWindow(conn), EAbort);
    EXPECT_THROW(TfrmSQLCRUD::ShowWindow(conn), EAbort);
    ASSERT_EQ(sink.requests().size(), 2);
    for (const TMessageRequest &r : sink.requests()) {
        EXPECT_TRUE(r.Text.startsWith(u"pg_stat_statementsがpublicスキーマに存在しない為、"_s)) << r.Text.toStdString();
        EXPECT_TRUE(r.Text.endsWith(u"表示する事が出来ません。"_s)) << r.Text.toStdString();
        // The mask 0xF0 keeps the icon bits of the message box flags, so the check does not depend
        // on the buttons, which are in the low four bits.
        EXPECT_EQ(r.Flags & 0xF0, MB_ICONWARNING);
    }
    EXPECT_TRUE(windowsOf<TfrmSQLCatch>().isEmpty());
    EXPECT_TRUE(windowsOf<TfrmSQLCRUD>().isEmpty());
}

// Follows one window through its filters, the selection and the reset. The filters take effect on
// actRefresh, so each change of the search text or user is followed by a trigger.
TEST_F(StatStatementsTest, ListsTheDatabaseStatementsFilteredByTextAndUser)
{
    ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS stat_emp; CREATE TABLE stat_emp (id int, name text)"_s));
    workload({testdb::kResetThisDatabasesStatements, "INSERT INTO stat_emp VALUES (1, 'a'), (2, 'b')",
              "SELECT * FROM stat_emp WHERE id = 1", "SELECT * FROM stat_emp WHERE id = 2",
              "UPDATE stat_emp SET name = 'c' WHERE id = 1"});
    // A statement of another database is never listed.
    PGconn *elsewhere = PQconnectdb(testdb::conninfo(db->server(), u"postgres"_s));
    others.append(elsewhere);
    ASSERT_TRUE(run(elsewhere, "SELECT 4711 AS stat_elsewhere"));

    TfrmSQLCatch *w = TfrmSQLCatch::ShowWindow(conn);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u"SQLキャッチ - "_s + conn->ConnectionKey());
    EXPECT_EQ(w->cmbUser->itemText(0), u"(全て)"_s);
    EXPECT_EQ(w->cmbUser->currentText(), conn->ConnectionParam(u"User_Name"_s));
    // The connection's own user is chosen: every row is its.
    const int select = rowOf(w->lstTrace, 5, u"SELECT * FROM stat_emp WHERE id = $1"_s);
    ASSERT_GE(select, 0) << column(w->lstTrace, 5).join(u'\n').toStdString();
    QTreeWidgetItem *item = w->lstTrace->topLevelItem(select);
    EXPECT_EQ(item->text(0), conn->ConnectionParam(u"User_Name"_s));
    EXPECT_EQ(item->text(1), db->name());
    // The server replaces constants by numbered places, so the SELECTs with id = 1 and id = 2
    // share one entry. It has 2 calls, and 1 + 1 = 2 rows returned, hence "2" in both counter
    // columns.
    EXPECT_EQ(item->text(2), u"2"_s);
    EXPECT_EQ(item->text(4), u"2"_s);
    // The measured time differs from run to run, so only its form is checked: digits, a point or
    // comma, and six decimals.
    EXPECT_TRUE(QRegularExpression(u"^\\d+[.,]\\d{6}$"_s).match(item->text(3)).hasMatch()) << item->text(3).toStdString();
    // The text is sought with $1 because the constant 4711 is replaced in the statistics. A search
    // for the literal number would find nothing even if the row were listed.
    EXPECT_EQ(rowOf(w->lstTrace, 5, u"SELECT $1 AS stat_elsewhere"_s), -1);
    for (const QString &database : column(w->lstTrace, 1))
        EXPECT_EQ(database, db->name());

    // The search text is a case-insensitive substring of any column.
    w->txtFind->setText(u"update STAT_emp"_s);
    w->actRefresh->trigger();
    EXPECT_EQ(column(w->lstTrace, 5), QStringList{u"UPDATE stat_emp SET name = $1 WHERE id = $2"_s});

    // A user that matches no role lists nothing; "(全て)" lists the rows again.
    w->txtFind->setText(QString());
    // QComboBox takes a text that is not among its items only when it is editable. Otherwise this
    // call would change nothing and the rows would stay listed.
    w->cmbUser->setCurrentText(u"no_such_role_x"_s);
    w->actRefresh->trigger();
    EXPECT_EQ(w->lstTrace->topLevelItemCount(), 0);
    EXPECT_FALSE(w->actCopy->isEnabled());
    w->cmbUser->setCurrentIndex(0);
    w->actRefresh->trigger();
    EXPECT_GE(rowOf(w->lstTrace, 5, u"SELECT * FROM stat_emp WHERE id = $1"_s), 0);

    // Selecting a row shows its statement; the reset after Yes empties the statistics.
    w->lstTrace->topLevelItem(rowOf(w->lstTrace, 5, u"SELECT * FROM stat_emp WHERE id = $1"_s))->setSelected(true);
    EXPECT_EQ(w->txtQuery->GetText(), u"SELECT * FROM stat_emp WHERE id = $1"_s);
    EXPECT_TRUE(w->actExplan->isEnabled());
    // The answer is given before the trigger, since the question is answered while the action
    // runs. After No the statement must still be listed.
    sink.answerWith(IDNO);
    w->actSQLClear->trigger();
    EXPECT_GE(rowOf(w->lstTrace, 5, u"SELECT * FROM stat_emp WHERE id = $1"_s), 0);
    // Two answers are needed: Yes for the question and OK for the message that reports the reset.
    sink.answerWith(IDYES);
    sink.answerWith(IDOK);
    w->actSQLClear->trigger();
    ASSERT_GE(sink.requests().size(), 3);
    // The last three messages are the question answered No, the question answered Yes and the
    // report. Size - 3 is therefore the first question; the ASSERT above keeps the index from
    // going below zero.
    EXPECT_EQ(sink.requests()[sink.requests().size() - 3].Text, u"pg_stat_statementsの情報をクリアしますか？"_s);
    EXPECT_EQ(sink.last().Text, u"クリアしました。"_s);
    EXPECT_EQ(rowOf(w->lstTrace, 5, u"SELECT * FROM stat_emp WHERE id = $1"_s), -1);
    // Asks the server itself, so that a list emptied only in the window would not pass. The join
    // limits the count to this database.
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_stat_statements s JOIN pg_database d ON d.oid = s.dbid "
                         "WHERE d.datname = current_database() AND query LIKE '%stat_emp%'"_s),
              u"0"_s);
}

// The server keeps total_exec_time in milliseconds while the window shows seconds. The sleep of
// 1.1 s gives a total of at least 1100 ms, large enough to tell the two units apart.
TEST_F(StatStatementsTest, TimeIsShownAndSearchedInSeconds)
{
    workload({testdb::kResetThisDatabasesStatements, "SELECT pg_sleep(1.1) AS stat_sleep"});
    const QString statement = u"SELECT pg_sleep($1) AS stat_sleep"_s;
    const double ms = db->scalar(u"SELECT total_exec_time FROM public.pg_stat_statements WHERE query = "_s
                                 + u"'SELECT pg_sleep($1) AS stat_sleep'"_s)
                          .toDouble();
    ASSERT_GE(ms, 1100);
    TfrmSQLCatch *w = TfrmSQLCatch::ShowWindow(conn);
    const int row = rowOf(w->lstTrace, 5, statement);
    ASSERT_GE(row, 0);
    const QString shown = w->lstTrace->topLevelItem(row)->text(3);
    EXPECT_EQ(shown, StatementTimeText(ms / 1000)) << ms;
    EXPECT_TRUE(shown.startsWith(u"1"_s)) << shown.toStdString();

    // The search finds the seconds as shown (the server's decimal point), its milliseconds no longer.
    w->txtFind->setText(u"1."_s + shown.mid(2, 2));
    w->actRefresh->trigger();
    EXPECT_GE(rowOf(w->lstTrace, 5, statement), 0);
    // The whole milliseconds with a point, such as "1104.", would match only the unconverted
    // figure; 1.104200 does not contain it.
    w->txtFind->setText(QString::number(qint64(ms)) + u'.');
    w->actRefresh->trigger();
    EXPECT_EQ(rowOf(w->lstTrace, 5, statement), -1);
}

// Searches for each figure exactly as the list shows it, so that the formatting of the list and
// that of the search cannot drift apart for large values.
TEST_F(StatStatementsTest, EveryFigureIsFoundAsShownWhateverItsSize)
{
    // Totals the server could not have measured in a test: a view of fixed rows in the
    // extension's place, read by the window exactly as the real one.
    struct Case {
        // The figures are kept as text because they are pasted into the SQL as they stand. The
        // name becomes part of a quoted literal there, so it must not contain a quote.
        const char *Name;
        const char *Calls;
        const char *TotalMs;
        const char *Rows;
    };
    // The times lie around a million seconds: 999999999.5 ms is 999999.9995 s and 1000000000 ms is
    // exactly 1000000 s. 3456789012.345678 ms is about 3456789 s, or 40 days. The last case has
    // counters beyond 32 bits.
    const Case cases[] = {
        {"small", "3", "1100.25", "2"},
        {"just_below_a_million_seconds", "4", "999999999.5", "5"},
        {"a_million_seconds", "6", "1000000000", "7"},
        {"forty_days", "8", "3456789012.345678", "9"},
        {"huge_time", "10", "1.5e15", "11"},
        {"huge_counters", "1234567890123", "42.5", "98765432109876"},
    };
    QStringList values;
    // The casts give the columns the types of the extension's own view: bigint for the counters
    // and float8 for the time.
    for (const Case &c : cases)
        values.append(QStringLiteral("(%1::bigint, %2::float8, %3::bigint, 'SELECT stat_fig_%4')")
                          .arg(QString::fromLatin1(c.Calls), QString::fromLatin1(c.TotalMs),
                               QString::fromLatin1(c.Rows), QString::fromLatin1(c.Name)));
    // The extension must go first, as its view holds the name. The current role and database are
    // filled in as userid and dbid so that the window's filters keep the rows. A view of fixed
    // rows records nothing, so the exact row count below holds.
    ASSERT_TRUE(db->exec(u"DROP EXTENSION pg_stat_statements; CREATE VIEW public.pg_stat_statements AS "
                         "SELECT (SELECT oid FROM pg_roles WHERE rolname = current_user) AS userid, "
                         "(SELECT oid FROM pg_database WHERE datname = current_database()) AS dbid, "
                         "v.calls, v.total_exec_time, v.rows, v.query FROM (VALUES "_s
                         + values.join(u", "_s) + u") v(calls, total_exec_time, rows, query)"_s));
    TfrmSQLCatch *w = TfrmSQLCatch::ShowWindow(conn);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->lstTrace->topLevelItemCount(), int(std::size(cases)));
    EXPECT_EQ(w->lstTrace->topLevelItem(rowOf(w->lstTrace, 5, u"SELECT stat_fig_a_million_seconds"_s))->text(3),
              StatementTimeText(1000000));

    for (const Case &c : cases) {
        const QString statement = u"SELECT stat_fig_"_s + QString::fromLatin1(c.Name);
        // The search text left by the previous figure would still filter the list, so it is
        // cleared before the row is looked up.
        w->txtFind->setText(QString());
        w->actRefresh->trigger();
        const int row = rowOf(w->lstTrace, 5, statement);
        ASSERT_GE(row, 0) << c.Name;
        QTreeWidgetItem *item = w->lstTrace->topLevelItem(row);
        // The texts are copied before the searches because a refresh refills the list, after which
        // the item may no longer exist.
        const QString shown[] = {item->text(2), item->text(3), item->text(4)};
        EXPECT_EQ(shown[1], StatementTimeText(QString::fromLatin1(c.TotalMs).toDouble() / 1000)) << c.Name;
        for (const QString &figure : shown) {
            w->txtFind->setText(figure);
            w->actRefresh->trigger();
            // Checks for containment and not for a single row, since a short figure such as "3"
            // also occurs within the figures of other rows.
            EXPECT_TRUE(column(w->lstTrace, 5).contains(statement)) << c.Name << ": " << figure.toStdString();
        }
    }
}

// The statement has no constants, so its recorded text has no numbered places and can be planned
// and analysed without asking for values.
TEST_F(StatStatementsTest, AStatementGoesToThePlanAndToTheIndexAdviser)
{
    ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS stat_plan; CREATE TABLE stat_plan (id int)"_s));
    workload({testdb::kResetThisDatabasesStatements, "SELECT * FROM stat_plan"});
    TfrmSQLCatch *w = TfrmSQLCatch::ShowWindow(conn);
    const int row = rowOf(w->lstTrace, 5, u"SELECT * FROM stat_plan"_s);
    ASSERT_GE(row, 0);
    w->lstTrace->topLevelItem(row)->setSelected(true);

    w->actExplan->trigger();
    const QList<TfrmSQL *> sqlWindows = windowsOf<TfrmSQL>();
    ASSERT_EQ(sqlWindows.size(), 1);
    EXPECT_EQ(sqlWindows.first()->txtSQL->GetText(), u"SELECT * FROM stat_plan"_s);
    EXPECT_TRUE(sqlWindows.first()->btnExplan->isChecked());

    w->actIndexAdviser->trigger();
    const QList<TfrmIndexAdviser *> advisers = windowsOf<TfrmIndexAdviser>();
    ASSERT_EQ(advisers.size(), 1);
    EXPECT_EQ(advisers.first()->txtSQL->GetText(), u"SELECT * FROM stat_plan"_s);
    // The analysis ran at once: the table is listed, without indexes.
    ASSERT_EQ(advisers.first()->lstIndex->topLevelItemCount(), 1);
    EXPECT_EQ(advisers.first()->lstIndex->topLevelItem(0)->child(0)->text(0), u"(インデックスがありません)"_s);
}

// The recorded text has $1 and $2 in place of the constants, so the adviser must show a grid for
// the values before it can analyse the statement.
TEST_F(StatStatementsTest, TheAdviserAsksForTheValuesOfTheNumberedPlaces)
{
    // Of the 1000 rows, g % 100 gives each value of a 10 rows, while each b is unique. ANALYZE
    // makes this distribution known to the planner.
    ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS stat_adv; CREATE TABLE stat_adv (a int, b text); "
                         "INSERT INTO stat_adv SELECT g % 100, g::text FROM generate_series(1, 1000) g; ANALYZE stat_adv"_s));
    workload({testdb::kResetThisDatabasesStatements, "SELECT * FROM stat_adv WHERE a = 5 AND b = '7'"});
    TfrmSQLCatch *w = TfrmSQLCatch::ShowWindow(conn);
    const QString statement = u"SELECT * FROM stat_adv WHERE a = $1 AND b = $2"_s;
    const int row = rowOf(w->lstTrace, 5, statement);
    ASSERT_GE(row, 0) << column(w->lstTrace, 5).join(u'\n').toStdString();
    w->lstTrace->topLevelItem(row)->setSelected(true);

    w->actIndexAdviser->trigger();
    const QList<TfrmIndexAdviser *> advisers = windowsOf<TfrmIndexAdviser>();
    ASSERT_EQ(advisers.size(), 1);
    TfrmIndexAdviser *adviser = advisers.first();
    // The streamed text is evaluated only when the check fails, so sink.last() is not called on an
    // empty list.
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    ASSERT_FALSE(adviser->grdParam->isHidden());
    // Three rows are the heading and one for each of $1 and $2.
    ASSERT_EQ(adviser->grdParam->RowCount(), 3);
    EXPECT_EQ(adviser->grdParam->Cells(0, 1), u"$1"_s);
    EXPECT_EQ(adviser->grdParam->Cells(0, 2), u"$2"_s);

    // The cells are addressed by column, then row: column 1 takes the value and column 2 the type.
    // $1 is given a type and $2 is left without one, and the analysis must accept both.
    adviser->grdParam->SetCells(1, 1, u"5"_s);
    adviser->grdParam->SetCells(2, 1, u"integer"_s);
    adviser->grdParam->SetCells(1, 2, u"7"_s);
    adviser->actExec->trigger();
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    ASSERT_EQ(adviser->lstNewIndex->topLevelItemCount(), 1);
    EXPECT_EQ(adviser->lstNewIndex->topLevelItem(0)->text(0), u"stat_adv"_s);
}

TEST_F(StatStatementsTest, ThePlanAsksForTheValuesOfTheNumberedPlaces)
{
    // Done before any SQL window opens, since the cast further down expects that window's
    // fraExplan to be a TfraExplan.
    InstallPlanFrame();
    ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS stat_emp; CREATE TABLE stat_emp (id int PRIMARY KEY, name text)"_s));
    workload({testdb::kResetThisDatabasesStatements, "SELECT name FROM stat_emp WHERE id = 7"});
    TfrmSQLCatch *w = TfrmSQLCatch::ShowWindow(conn);
    ASSERT_TRUE(activate(w));
    const QString statement = u"SELECT name FROM stat_emp WHERE id = $1"_s;
    const int row = rowOf(w->lstTrace, 5, statement);
    ASSERT_GE(row, 0) << column(w->lstTrace, 5).join(u'\n').toStdString();

    // The user double-clicks the statement: the SQL window opens in plan mode and asks
    // for the value of $1 instead of sending the statement without it.
    QTreeWidgetItem *item = w->lstTrace->topLevelItem(row);
    // visualItemRect gives a position within the viewport, so the row must be scrolled into view
    // for the double-click to hit it.
    w->lstTrace->scrollToItem(item);
    testsupport::doubleClick(w->lstTrace->viewport(), w->lstTrace->visualItemRect(item).center());
    const QList<TfrmSQL *> sqlWindows = windowsOf<TfrmSQL>();
    ASSERT_EQ(sqlWindows.size(), 1);
    TfrmSQL *sql = sqlWindows.first();
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    ASSERT_FALSE(sql->grdParam->isHidden());
    ASSERT_EQ(sql->grdParam->RowCount(), 2);
    EXPECT_EQ(sql->grdParam->Cells(0, 1), u"$1"_s);
    auto *plan = qobject_cast<TfraExplan *>(sql->fraExplan);
    ASSERT_NE(plan, nullptr);
    // The plan must stay empty until a value is given; the grid alone asks for it.
    EXPECT_EQ(plan->lstPlan->topLevelItemCount(), 0);

    // With the value given, the run shows the plan.
    sql->grdParam->SetCells(1, 1, u"7"_s);
    ASSERT_TRUE(activate(sql));
    // Clicks the action's button on the toolbar instead of triggering the action, so the path of a
    // real user is tested.
    testsupport::click(sql->tolCmd->widgetForAction(sql->actExec));
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    ASSERT_EQ(plan->lstPlan->topLevelItemCount(), 1);
    ASSERT_GT(plan->lstPlan->topLevelItem(0)->childCount(), 0);
    EXPECT_TRUE(plan->lstPlan->topLevelItem(0)->child(0)->text(0).contains(u"stat_emp"_s))
        << plan->lstPlan->topLevelItem(0)->child(0)->text(0).toStdString();
}

// Checks the matrix for one table with all four kinds of statement and uses a second table to show
// that unchecked tables are left out.
TEST_F(StatStatementsTest, MatrixMarksEachStatementOfTheCheckedTables)
{
    ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS crud_emp, crud_dept; CREATE TABLE crud_emp (id int, name text); CREATE TABLE crud_dept (id int)"_s));
    workload({testdb::kResetThisDatabasesStatements, "INSERT INTO crud_emp VALUES (1, 'a')",
              "SELECT * FROM crud_emp WHERE id = 1", "UPDATE crud_emp SET name = 'b' WHERE id = 1",
              "DELETE FROM crud_emp WHERE id = 2", "SELECT * FROM crud_dept WHERE id = 1"});

    TfrmSQLCRUD *w = TfrmSQLCRUD::ShowWindow(conn);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u"テーブルアクセス表 - "_s + conn->ConnectionKey());
    EXPECT_EQ(w->cmbSchema->currentText(), u"public"_s);
    // At least three entries are expected: "*" and the two tables created above.
    ASSERT_GE(w->lstTable->count(), 3);
    EXPECT_EQ(w->lstTable->item(0)->text(), u"*"_s);
    EXPECT_EQ(w->lstTable->item(0)->checkState(), Qt::Checked);
    // Opening the window fills only the table list. The matrix stays empty until a refresh, even
    // with "*" checked.
    EXPECT_EQ(w->lstCRUD->topLevelItemCount(), 0);

    // Only crud_emp checked.
    w->lstTable->item(0)->setCheckState(Qt::Unchecked);
    // Starts at 1 because item 0 is "*", which has just been unchecked.
    for (int i = 1; i < w->lstTable->count(); ++i)
        if (w->lstTable->item(i)->text() == u"crud_emp")
            w->lstTable->item(i)->setCheckState(Qt::Checked);
    w->actRefresh->trigger();
    const struct {
        const char *Statement;
        const char *Marks;
    } expected[] = {
        {"INSERT INTO crud_emp VALUES ($1, $2)", "C"},
        {"SELECT * FROM crud_emp WHERE id = $1", "R"},
        {"UPDATE crud_emp SET name = $1 WHERE id = $2", "U"},
        {"DELETE FROM crud_emp WHERE id = $1", "D"},
    };
    // The exact count shows that nothing else is listed. The DELETE counts although it matched no
    // row, as the server records it all the same.
    EXPECT_EQ(w->lstCRUD->topLevelItemCount(), int(std::size(expected)));
    for (const auto &e : expected) {
        const int row = rowOf(w->lstCRUD, 5, QString::fromUtf8(e.Statement));
        ASSERT_GE(row, 0) << e.Statement;
        QTreeWidgetItem *item = w->lstCRUD->topLevelItem(row);
        EXPECT_EQ(item->text(0), u"crud_emp"_s);
        const QString marks = QString::fromLatin1(e.Marks);
        // Column 1 + c belongs to the letter c of "CRUD". For "U" the mark is in column 3 and
        // columns 1, 2 and 4 must be empty.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(item->text(1 + c), marks.contains(u"CRUD"_s[c]) ? u"*"_s : QString()) << e.Statement << c;
    }
    EXPECT_EQ(rowOf(w->lstCRUD, 5, u"SELECT * FROM crud_dept WHERE id = $1"_s), -1);

    // With nothing checked the window says so and the matrix stays empty.
    for (int i = 0; i < w->lstTable->count(); ++i)
        w->lstTable->item(i)->setCheckState(Qt::Unchecked);
    // The four rows of the previous refresh are still listed here, so the empty matrix below
    // proves that the refused refresh clears them.
    w->actRefresh->trigger();
    EXPECT_EQ(sink.last().Text, u"対象テーブルを選択して下さい。"_s);
    EXPECT_EQ(w->lstCRUD->topLevelItemCount(), 0);
}

} // namespace
