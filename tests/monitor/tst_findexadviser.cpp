// The index adviser against the test server: its proposals and the indexes the plan used
// on a table of 100,000 rows, data-changing statements leaving the rows as they were and
// the user's own transaction open, and the statements it refuses.
#include "monitorfixture.h"

#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktstsbar.h"
#include "core/ktapp.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "monitor/findexadviser.h"
#include "support/twins.h"

using namespace Qt::StringLiterals;

namespace {

// Each test starts from tables built afresh in SetUp. analyse() opens a window and runs one
// statement in it, and nodes() flattens a tree of that window into lines of text, so that a test
// can compare a whole tree as one value. rowsDigest() stands for the content of adv_big and is
// taken before and after whatever must not change the rows.
class IndexAdviserTest : public MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        // With g from 1 to 100000, a = g % 1000 gives each value of a exactly 100 rows, while b
        // has just seven values. The index covers (a, b) in that order, which the tests on column
        // order rely on. adv_small stays empty and without an index. ANALYZE gives the planner
        // statistics on adv_big, so that its choice of index does not depend on when the server
        // gathers them itself.
        ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS adv_big, adv_small CASCADE; DROP VIEW IF EXISTS adv_view; "
                             "CREATE TABLE adv_big (id int PRIMARY KEY, a int, b int, c text); "
                             "INSERT INTO adv_big SELECT g, g % 1000, g % 7, md5(g::text) FROM generate_series(1, 100000) g; "
                             "CREATE INDEX adv_big_ab ON adv_big (a, b); "
                             "CREATE TABLE adv_small (x int, y int); CREATE VIEW adv_view AS SELECT * FROM adv_small; "
                             "ANALYZE adv_big"_s));
    }
    QString rowsDigest() const
    {
        // Joins the rows in id order, because an UPDATE or a rollback may change the order in
        // which the server reads them. A NULL in a column would make its row's text NULL and
        // string_agg would leave the row out; the rows made in SetUp hold no NULL.
        return db->scalar(u"SELECT md5(string_agg(id || ':' || a || ':' || b || ':' || c, ',' ORDER BY id)) FROM adv_big"_s);
    }
    // Name, kind, columns and mark of every index node, table by table.
    static QStringList nodes(const TktTreeView *Tree)
    {
        // One entry per child of a top-level item, in tree order, for example
        // "adv_big/adv_big_ab|NONUNIQUE INDEX|a, b|使用". A table item without children adds
        // nothing, and an empty tree gives an empty list.
        QStringList out;
        for (int t = 0; t < Tree->topLevelItemCount(); ++t)
            for (int c = 0; c < Tree->topLevelItem(t)->childCount(); ++c) {
                // Columns 0 to 3 of a child hold the name, kind, index columns and mark.
                const QTreeWidgetItem *n = Tree->topLevelItem(t)->child(c);
                out.append(Tree->topLevelItem(t)->text(0) + u'/' + n->text(0) + u'|' + n->text(1) + u'|' + n->text(2)
                           + u'|' + n->text(3));
            }
        return out;
    }
    TfrmIndexAdviser *analyse(const QString &Statement, int Limit = 2)
    {
        // Opens a further window at each call, so windows from earlier calls in the same test stay
        // open beside it. The limit and the statement have to be set before the action is
        // triggered, since the run reads both; the callers read the trees right after the return.
        TfrmIndexAdviser *w = TfrmIndexAdviser::ShowWindow(conn);
        w->txtColCount->setText(QString::number(Limit));
        w->txtSQL->SetText(Statement);
        w->actExec->trigger();
        return w;
    }
};

// The box lists every connection with its schema; the one chosen there gets the window's
// statements, and the caption names it. Every opening makes a window of its own.
TEST_F(IndexAdviserTest, TheStatementsGoToTheConnectionChosenInTheBox)
{
    // EXPLAIN ANALYZE really runs the query, so the new role needs SELECT on the table.
    TfrmObject *second = logonAsNewRole(u"adv_second"_s, u"GRANT SELECT ON adv_big TO %1"_s);
    ASSERT_NE(second, nullptr);

    TfrmIndexAdviser *w = TfrmIndexAdviser::ShowWindow(conn);
    // A second opening for the same connection must not hand back the first window. The test goes
    // on with w, the first of the two.
    EXPECT_NE(TfrmIndexAdviser::ShowWindow(conn), w);
    EXPECT_EQ(windowsOf<TfrmIndexAdviser>().size(), 2);
    EXPECT_EQ(w->OwnerForm(), conn);
    // One entry for conn and one for the second role's connection.
    ASSERT_EQ(w->cmbDBName->count(), 2);
    const int target = IndexOfConnection(w->cmbDBName, second);
    ASSERT_GE(target, 0);
    EXPECT_EQ(w->cmbDBName->itemText(target), RecParamCaption(second->RecParam(), 2));
    // The box has the focus as after a Tab to it (a click would open its list).
    ASSERT_TRUE(activate(w));
    w->cmbDBName->setFocus(Qt::TabFocusReason);
    // With two entries a single arrow key reaches the other one: Down when the target is 1 and the
    // box stands on 0, Up the other way round. Going through the keyboard changes the choice as a
    // user would.
    testsupport::keyTo(w, target > w->cmbDBName->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(w->cmbDBName->currentIndex(), target);
    // The choice alone moves the window to the other owner and rewrites the caption, before
    // anything is run.
    EXPECT_EQ(w->OwnerForm(), second);
    EXPECT_EQ(w->windowTitle(), u"インデックスアドバイザ - "_s + second->ConnectionKey());

    for (TfrmObject *c : {conn, second}) {
        // Cleared on both connections just before the run, so that statements from the logon or
        // from switching the box are not counted.
        c->dbsMain.ClearTrace();
        c->dbsMain.SetTraceEnabled(true);
    }
    w->txtSQL->SetText(u"SELECT * FROM adv_big WHERE a = 5"_s);
    w->actExec->trigger();
    for (TfrmObject *c : {conn, second})
        c->dbsMain.SetTraceEnabled(false);
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    // The query must have reached the second connection exactly once. The check after it is
    // stricter: the first connection must have run nothing at all, so catalog reads belong to the
    // chosen connection too.
    EXPECT_TRUE(second->dbsMain.TraceTexts().filter(u"EXPLAIN ANALYZE SELECT * FROM adv_big"_s).size() == 1)
        << second->dbsMain.TraceTexts().join(u'\n').toStdString();
    EXPECT_TRUE(conn->dbsMain.TraceTexts().isEmpty()) << conn->dbsMain.TraceTexts().join(u'\n').toStdString();
    EXPECT_EQ(w->lstNewIndex->topLevelItemCount(), 1);
}

TEST_F(IndexAdviserTest, ProposesIndexesAndMarksTheOnesThePlanUsed)
{
    // Both conditions are equalities that the existing index on (a, b) covers, so the plan uses
    // that index and leaves the primary key alone.
    TfrmIndexAdviser *w = analyse(u"SELECT * FROM adv_big WHERE a = 5 AND b = 3"_s);
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    QStringList existing = nodes(w->lstIndex);
    // Sorted because the order in which existing indexes are listed is not part of what is tested.
    existing.sort();
    EXPECT_EQ(existing.join(u'\n').toStdString(), u"adv_big/adv_big_ab|NONUNIQUE INDEX|a, b|使用\n"
                                                   "adv_big/adv_big_pkey|UNIQUE INDEX|id|未使用"_s.toStdString());
    // With a limit of two columns both orders are proposed. (a, b) is already there, so it carries
    // the existing index's name and the mark 作成済; (b, a) gets a generated name and the mark 未作成.
    EXPECT_EQ(nodes(w->lstNewIndex).join(u'\n').toStdString(), u"adv_big/adv_big_ab|NONUNIQUE INDEX|a, b|作成済\n"
                                                              "adv_big/IDX_adv_big|NONUNIQUE INDEX|b, a|未作成"_s.toStdString());
    // The proposal that already exists is shown in grey.
    EXPECT_EQ(w->lstNewIndex->topLevelItem(0)->child(0)->foreground(0).color(), QColor(128, 128, 128));
    for (int c = 0; c < w->lstIndex->topLevelItem(0)->childCount(); ++c) {
        const QTreeWidgetItem *index = w->lstIndex->topLevelItem(0)->child(c);
        // Compares two truth values, so it fails both when an unused index is not red and when a
        // used one is.
        EXPECT_EQ(index->foreground(0).color().rgb() == QColor(Qt::red).rgb(), index->text(3) == u"未使用"_s);
    }

    // OR groups propose apart; a limit of one column proposes single columns.
    w->txtColCount->setText(u"1"_s);
    // The alias x and the unqualified upper-case B both have to lead back to columns of adv_big.
    // The two proposals are for the same table, so the second generated name takes a number:
    // IDX_adv_big, then IDX_adv_big2.
    w->txtSQL->SetText(u"SELECT * FROM adv_big x WHERE x.c = 'q' OR B = 2"_s);
    w->actExec->trigger();
    EXPECT_EQ(nodes(w->lstNewIndex).join(u'\n').toStdString(), u"adv_big/IDX_adv_big|NONUNIQUE INDEX|c|未作成\n"
                                                              "adv_big/IDX_adv_big2|NONUNIQUE INDEX|b|未作成"_s.toStdString());
}

TEST_F(IndexAdviserTest, DataChangingStatementsLeaveTheRowsAndTheUsersTransaction)
{
    const QString before = rowsDigest();
    // The user's own transaction holds a change of its own.
    conn->dbsMain.ExecSQL(u"BEGIN"_s);
    // Row 1 has a = 1 and b = 1, so neither statement in the loop touches it. Its text can be lost
    // only if more than the analysis is undone.
    conn->dbsMain.ExecSQL(u"UPDATE adv_big SET c = 'mine' WHERE id = 1"_s);
    for (const QString &sql : {u"DELETE FROM adv_big WHERE a = 5"_s, u"UPDATE adv_big SET c = 'x' WHERE b = 3"_s}) {
        // Analysed while the user's transaction is open, so the change made by the analysis has to
        // be taken back without ending that transaction.
        TfrmIndexAdviser *w = analyse(sql);
        EXPECT_FALSE(nodes(w->lstNewIndex).isEmpty()) << sql.toStdString();
        EXPECT_TRUE(conn->dbsMain.InTransaction()) << sql.toStdString();
        // Read in the user's own session, where rows deleted by the analysis would be missing. The
        // hundred rows are those with ids 5, 1005 and so on up to 99005.
        EXPECT_EQ(conn->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM adv_big WHERE a = 5"_s).toInt(), 100);
        // Shows that the analysis undid its own work and not the change made before it in the same
        // transaction.
        EXPECT_EQ(conn->dbsMain.ExecSQLScalar(u"SELECT c FROM adv_big WHERE id = 1"_s).toString(), u"mine"_s);
    }
    // The user's change has to go before the digest can equal the one taken at the start.
    conn->dbsMain.ExecSQL(u"ROLLBACK"_s);
    EXPECT_EQ(rowsDigest(), before);

    // Outside a transaction the session is left without one.
    TfrmIndexAdviser *w = analyse(u"DELETE FROM adv_big WHERE b = 1"_s);
    // A transaction the analysis needs for itself must be over when it returns.
    EXPECT_FALSE(conn->dbsMain.InTransaction());
    EXPECT_FALSE(nodes(w->lstIndex).isEmpty());
    EXPECT_EQ(rowsDigest(), before);
}

TEST_F(IndexAdviserTest, RefusesWhatItCannotAnalyseAndKeepsTheTrees)
{
    // A successful run first, so that the trees have content that the refusals below could wrongly
    // clear.
    TfrmIndexAdviser *w = analyse(u"SELECT * FROM adv_big WHERE a = 5"_s);
    const QStringList shown = nodes(w->lstNewIndex);
    const QString before = rowsDigest();
    // The second statement begins with SELECT and still creates a table, so the first word does
    // not settle whether a statement may run. The INSERT moves the id past 100000 to 200001, so it
    // would break no key and would show in the digest if it ran.
    for (const QString &sql : {u"INSERT INTO adv_big SELECT id + 200000, a, b, c FROM adv_big WHERE id = 1"_s,
                               u"SELECT * INTO adv_copy FROM adv_big WHERE a = 1"_s}) {
        w->txtSQL->SetText(sql);
        w->actExec->trigger();
        EXPECT_EQ(sink.last().Text, u"この SQL を解析することが出来ません。"_s) << sql.toStdString();
        EXPECT_EQ(nodes(w->lstNewIndex), shown);
    }
    EXPECT_EQ(rowsDigest(), before);
    // Looks the name up in the whole catalog, so a copy created in another schema would be found
    // as well.
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname = 'adv_copy'"_s), u"0"_s);

    // A plan error is told and the trees stay.
    w->txtSQL->SetText(u"SELECT * FROM adv_missing WHERE a = 1"_s);
    w->actExec->trigger();
    // Just the table name is looked for, since the rest of the server's message depends on its
    // language.
    EXPECT_TRUE(sink.last().Text.contains(u"adv_missing"_s)) << sink.last().Text.toStdString();
    EXPECT_EQ(nodes(w->lstNewIndex), shown);

    // A view has no table to advise on.
    w->txtSQL->SetText(u"SELECT * FROM adv_view WHERE x = 1"_s);
    w->actExec->trigger();
    // Unlike the refusals above, this outcome empties the tree of existing indexes.
    EXPECT_EQ(sink.last().Text, u"対象のテーブルが見つかりません。"_s);
    EXPECT_EQ(w->lstIndex->topLevelItemCount(), 0);

    // A column limit of 0 is refused before anything runs.
    w->txtColCount->setText(u"0"_s);
    // The editor still holds the statement on the view. Getting the message about the limit
    // instead of the one about the missing table shows that the limit is checked first.
    w->actExec->trigger();
    EXPECT_EQ(sink.last().Text, u"作成するインデックス列の上限数は1以上の整数で入力して下さい。"_s);
}

TEST_F(IndexAdviserTest, TestsAProposalWithoutKeepingItAndCreatesIt)
{
    // The create action further down is triggered with no answer queued for it.
    Option.ShowDDL = false;
    const QString before = rowsDigest();
    TfrmIndexAdviser *w = analyse(u"DELETE FROM adv_big WHERE c = 'x' AND b = 3"_s);
    QTreeWidgetItem *proposal = w->lstNewIndex->topLevelItem(0)->child(0);
    // The columns stand in the order of the conditions, c before b.
    ASSERT_EQ(proposal->text(2), u"c, b"_s);
    // The test, rename and create actions work on the current item of the lower tree, so a
    // proposal has to be chosen before each of them.
    w->lstNewIndex->setCurrentItem(proposal);
    EXPECT_TRUE(w->actTest->isEnabled());

    // The user's transaction holds a change; the test leaves it and the rows as they were.
    conn->dbsMain.ExecSQL(u"BEGIN"_s);
    // Row 2 has b = 2, so the DELETE under test, which wants b = 3, does not reach it.
    conn->dbsMain.ExecSQL(u"UPDATE adv_big SET c = 'mine' WHERE id = 2"_s);
    // Both answers are queued before the trigger, because the question and the result message come
    // up while the action runs. Yes starts the test and OK closes the result.
    sink.answerWith(IDYES);
    sink.answerWith(IDOK);
    w->actTest->trigger();
    ASSERT_EQ(sink.requests().size(), 2) << sink.last().Text.toStdString();
    const QString result = sink.last().Text;
    EXPECT_TRUE(result.contains(u"【テスト結果】"_s)) << result.toStdString();
    // Timings differ from run to run, so just the form is checked: a signed number such as -12.5,
    // or ±0 when there is no difference, followed by ms at the very end.
    EXPECT_TRUE(QRegularExpression(u"\\[　　　結果　　　\\]　　　([-+][0-9.]+| ±0) ms$"_s).match(result).hasMatch())
        << result.toStdString();
    EXPECT_TRUE(conn->dbsMain.InTransaction());
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(u"SELECT c FROM adv_big WHERE id = 2"_s).toString(), u"mine"_s);
    conn->dbsMain.ExecSQL(u"ROLLBACK"_s);
    // The primary key and adv_big_ab; the index made for the test must be gone.
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_indexes WHERE tablename = 'adv_big'"_s), u"2"_s);
    EXPECT_EQ(rowsDigest(), before);

    // Created under a new upper-case name, the proposal comes back as an existing index.
    w->lstNewIndex->setCurrentItem(w->lstNewIndex->topLevelItem(0)->child(0));
    // Answers the rename prompt with OK and the new name.
    sink.answerWith(IDOK, u"IDX_Mine"_s);
    w->actNameChange->trigger();
    EXPECT_EQ(w->lstNewIndex->topLevelItem(0)->child(0)->text(0), u"IDX_Mine"_s);
    w->actCreate->trigger();
    // The lookup is case-sensitive. Without quotes in the CREATE INDEX the server would fold the
    // name to idx_mine and this query would find nothing.
    EXPECT_EQ(db->scalar(u"SELECT indexdef FROM pg_indexes WHERE indexname = 'IDX_Mine'"_s),
              u"CREATE INDEX \"IDX_Mine\" ON public.adv_big USING btree (c, b)"_s);
    // Creating the index analyses the statement again without a further trigger, so the proposal
    // now bears the mark 作成済.
    EXPECT_TRUE(nodes(w->lstNewIndex).contains(u"adv_big/IDX_Mine|NONUNIQUE INDEX|c, b|作成済"_s))
        << nodes(w->lstNewIndex).join(u'\n').toStdString();
    EXPECT_EQ(rowsDigest(), before);

    // Dropping it from the upper tree asks, drops and analyses again.
    QTreeWidgetItem *created = nullptr;
    // Found by name, so the test does not depend on the order of the indexes.
    for (int c = 0; c < w->lstIndex->topLevelItem(0)->childCount(); ++c)
        if (w->lstIndex->topLevelItem(0)->child(c)->text(0) == u"IDX_Mine")
            created = w->lstIndex->topLevelItem(0)->child(c);
    ASSERT_NE(created, nullptr);
    w->lstIndex->setCurrentItem(created);
    // Yes confirms the drop and OK closes the message that reports it.
    sink.answerWith(IDYES);
    sink.answerWith(IDOK);
    w->mnuIndexDelete->trigger();
    EXPECT_EQ(sink.last().Text, u"インデックスが削除されました。"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_indexes WHERE indexname = 'IDX_Mine'"_s), u"0"_s);
    // With the index gone, the same columns are proposed again under the generated name; the name
    // typed earlier is not kept.
    EXPECT_TRUE(nodes(w->lstNewIndex).contains(u"adv_big/IDX_adv_big|NONUNIQUE INDEX|c, b|未作成"_s));
}

// A schema and a table whose names hold dots, beside the pair whose names join to the same
// text, and a column whose name holds a comma: the proposal names its own table and its
// whole column, and is made on that table alone.
TEST_F(IndexAdviserTest, DottedNamesStandForTheirOwnTable)
{
    Option.ShowDDL = false;
    // "adv.s".t and adv."s.t" both read adv.s.t once schema and name are joined by a dot. Both
    // have the column "k,1", so an index sent to the wrong table would be created without an
    // error; just the first table gets rows.
    ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS \"adv.s\" CASCADE; DROP SCHEMA IF EXISTS adv CASCADE; "
                         "CREATE SCHEMA \"adv.s\"; CREATE SCHEMA adv; "
                         "CREATE TABLE \"adv.s\".t (\"k,1\" int, v int); CREATE TABLE adv.\"s.t\" (\"k,1\" int, v int); "
                         "INSERT INTO \"adv.s\".t SELECT g, g FROM generate_series(1, 1000) g; ANALYZE \"adv.s\".t"_s));
    TfrmIndexAdviser *w = analyse(u"SELECT * FROM \"adv.s\".t WHERE \"k,1\" = 5"_s);
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    // A table without an index still has one child, a placeholder whose other three columns are
    // empty.
    EXPECT_EQ(nodes(w->lstIndex), QStringList({u"adv.s.t/(インデックスがありません)|||"_s}));
    // The name is built from the table alone, without its schema. The column has to come through
    // as one name, not split at its comma into k and 1.
    ASSERT_EQ(nodes(w->lstNewIndex), QStringList({u"adv.s.t/IDX_t|NONUNIQUE INDEX|k,1|未作成"_s}));
    w->lstNewIndex->setCurrentItem(w->lstNewIndex->topLevelItem(0)->child(0));

    sink.answerWith(IDYES);
    sink.answerWith(IDOK);
    w->actTest->trigger();
    EXPECT_TRUE(sink.last().Text.contains(u"【テスト結果】"_s)) << sink.last().Text.toStdString();

    w->lstNewIndex->setCurrentItem(w->lstNewIndex->topLevelItem(0)->child(0));
    w->actCreate->trigger();
    // Joins the indexes of both schemas into one text, so an index on the twin table would appear
    // as a second entry and fail the comparison.
    EXPECT_EQ(db->scalar(u"SELECT string_agg(schemaname || ' ' || indexdef, ',') FROM pg_indexes "
                         "WHERE schemaname IN ('adv.s', 'adv')"_s),
              u"adv.s CREATE INDEX \"IDX_t\" ON \"adv.s\".t USING btree (\"k,1\")"_s);
    EXPECT_TRUE(nodes(w->lstNewIndex).contains(u"adv.s.t/IDX_t|NONUNIQUE INDEX|k,1|作成済"_s))
        << nodes(w->lstNewIndex).join(u'\n').toStdString();
}

// An existing index is dropped by its catalog name: the one named '"x"' goes, its twin x
// stays.
TEST_F(IndexAdviserTest, DroppingAnExistingIndexDropsThatIndexNotItsTwin)
{
    // In SQL a doubled quote inside a quoted name is one quote, so the first index is named "x"
    // with the quotes as part of the name. The twin lies on y, which keeps the two apart.
    ASSERT_TRUE(db->exec(u"CREATE INDEX \"\"\"x\"\"\" ON adv_small (x); CREATE INDEX x ON adv_small (y)"_s));
    TfrmIndexAdviser *w = analyse(u"SELECT * FROM adv_small WHERE x = 1"_s);
    // Checked first because the loop below takes item 0 without a test.
    ASSERT_GT(w->lstIndex->topLevelItemCount(), 0);
    QTreeWidgetItem *quoted = nullptr;
    for (int c = 0; c < w->lstIndex->topLevelItem(0)->childCount(); ++c)
        if (w->lstIndex->topLevelItem(0)->child(c)->text(0) == u"\"x\"")
            quoted = w->lstIndex->topLevelItem(0)->child(c);
    ASSERT_NE(quoted, nullptr) << nodes(w->lstIndex).join(u'\n').toStdString();
    w->lstIndex->setCurrentItem(quoted);
    // Taken right before the drop, so the comparison shows the effect of the drop alone.
    const testdb::CatalogSnapshot before = testdb::catalogSnapshot(*db);
    sink.answerWith(IDYES);
    sink.answerWith(IDOK);
    w->mnuIndexDelete->trigger();
    EXPECT_EQ(sink.last().Text, u"インデックスが削除されました。"_s);
    // The whole difference has to be this one line. Had the name been used unquoted, the line
    // would name public.x instead.
    EXPECT_EQ(testdb::catalogChanges(before, testdb::catalogSnapshot(*db)),
              QStringList{u"- relation public.\"\"\"x\"\"\""_s});
}

TEST_F(IndexAdviserTest, BindVariablesAreAskedForThenBound)
{
    // The first run stops at the variables: it fills the grid, shows a hint in the status bar and
    // proposes nothing.
    TfrmIndexAdviser *w = analyse(u"SELECT * FROM adv_big WHERE a = :a AND b = :b"_s);
    EXPECT_TRUE(sink.requests().isEmpty());
    EXPECT_FALSE(w->grdParam->isHidden());
    // A heading row and one row per variable. Column 0 holds the name, column 1 the value and
    // column 2 the type.
    EXPECT_EQ(w->grdParam->RowCount(), 3);
    EXPECT_EQ(w->grdParam->Cells(0, 1).toLower(), u"a"_s);
    EXPECT_EQ(w->grdParam->Cells(0, 2).toLower(), u"b"_s);
    EXPECT_EQ(frame->stsMain->PanelText(2), u"バインド変数値を入力して下さい。"_s);
    EXPECT_EQ(w->lstNewIndex->topLevelItemCount(), 0);

    w->grdParam->SetCells(1, 1, u"5"_s);
    // One variable gets an array type and the other a plain one, so both kinds go through the
    // binding.
    w->grdParam->SetCells(2, 1, u"integer[]"_s);
    w->grdParam->SetCells(1, 2, u"3"_s);
    w->grdParam->SetCells(2, 2, u"integer"_s);
    w->actExec->trigger();
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    // Bound, the statement gives the same two column orders as it does with literal values.
    EXPECT_EQ(nodes(w->lstNewIndex).size(), 2) << nodes(w->lstNewIndex).join(u'\n').toStdString();

    // A renamed variable loses its value and is asked for again.
    w->txtSQL->SetText(u"SELECT * FROM adv_big WHERE a = :a AND b = :c"_s);
    w->actExec->trigger();
    EXPECT_EQ(w->grdParam->Cells(0, 2).toLower(), u"c"_s);
    EXPECT_EQ(w->grdParam->Cells(1, 2), QString());
    // Values belong to names, not to rows as a whole: a is still in the statement and keeps its 5,
    // while the row now named c is empty.
    EXPECT_EQ(w->grdParam->Cells(1, 1), u"5"_s);

    // A value that is no integer is refused.
    w->grdParam->SetCells(1, 2, u"x"_s);
    w->grdParam->SetCells(2, 2, u"integer"_s);
    w->actExec->trigger();
    // Asserted before last() is read, since the runs before this one raised no message.
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_TRUE(sink.last().Text.contains(u"'x'"_s)) << sink.last().Text.toStdString();
}

} // namespace
