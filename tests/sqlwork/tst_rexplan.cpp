// The execution-plan frame against the test server: the tree of a real plan, values
// bound by the host, server errors, the plan button, the copy and the workbook, and the
// frame on the SQL window's plan page, where the tree of plans with sub-plans, CTEs,
// many or parallel children is checked node for node against the server's own
// structure (EXPLAIN in JSON).
#include "connection/connfixture.h"
#include "support/activeframe.h"
#include "support/scopedvalue.h"
#include "support/xlsxread.h"

#include "controls/ktcomctrls.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "sqlwork/fsql.h"
#include "sqlwork/rexplan.h"
#include "sqlwork/rexplanparse.h"

#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

using testsupport::ScopedValue;

// One row of the tree flattened out. estimates holds the columns after the first, so the root line
// carries three empty texts rather than none, and index 0 is the cost.
struct PlanNode {
    int depth;
    QString text;
    QStringList estimates; // cost, rows, width
};

// The nodes of a plan tree, parents first.
QList<PlanNode> planNodes(TktTreeView *list)
{
    QList<PlanNode> nodes;
    // A std::function, because the walk has to call itself by name. It appends a node before its
    // children, the same order jsonNodes uses, so the two lists can be compared index by index.
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
        // The cast is unchecked: it relies on the plan tree holding nothing but TktTreeNode items,
        // whose SubItems give the estimate columns.
        auto *node = static_cast<TktTreeNode *>(item);
        nodes.append({depth, node->text(0), node->SubItems()});
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    // Top-level items get depth 0. In a filled tree that is the statement's line, so the server's
    // own nodes start at depth 1.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        walk(list->topLevelItem(i), 0);
    return nodes;
}

// The tables are made once for the suite, while each test gets its own logon and its own frame.
// Tests therefore must not change the tables, but may change session settings.
class PlanFrame : public ConnectionTest {
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the one of the base class, so it has to call it itself, and
        // first, because db is used right after.
        ConnectionTest::SetUpTestSuite();
        db->exec(u"CREATE TABLE t1 (id int PRIMARY KEY, kind int); CREATE TABLE t2 (id int, kind int);"_s);
        // t1.kind runs from 0 to 6. t2.id takes each value from 0 to 499 four times, with kind
        // from 0 to 4. parted stays empty but has twelve partitions, parted_0 to parted_11.
        // ANALYZE gives the planner real statistics, without which the choice of join and the
        // estimates would rest on defaults.
        db->exec(u"INSERT INTO t1 SELECT g, g % 7 FROM generate_series(1, 2000) g;"
                 u"INSERT INTO t2 SELECT g % 500, g % 5 FROM generate_series(1, 2000) g;"
                 u"CREATE TABLE docs (id int, body jsonb);"
                 u"INSERT INTO docs SELECT g, jsonb_build_object('a', g % 3, 'b', g) FROM generate_series(1, 500) g;"
                 u"CREATE TABLE parted (id int, kind int) PARTITION BY LIST (kind);"
                 u"DO $$ BEGIN FOR k IN 0..11 LOOP EXECUTE format("
                 u"'CREATE TABLE parted_%s PARTITION OF parted FOR VALUES IN (%s)', k, k); END LOOP; END $$;"
                 u"ANALYZE t1; ANALYZE t2; ANALYZE docs;"_s);
    }
    void SetUp() override
    {
        ConnectionTest::SetUp();
        conn = logon();
        // A fatal failure here returns from SetUp and the test body is skipped; TearDown still
        // runs and then resets an empty plan pointer.
        ASSERT_NE(conn, nullptr);
        plan = std::make_unique<TfraExplan>();
        plan->SetConnection(&conn->dbsMain);
    }
    void TearDown() override
    {
        // The frame was given a pointer to conn->dbsMain, so it is destroyed before the base class
        // takes the connection side down.
        plan.reset();
        ConnectionTest::TearDown();
    }

    // The tree as "depth|text|cost|rows|width" lines, parents first.
    QStringList tree() const
    {
        // The root comes out as "0|select STATEMENT|||": depth, text and three empty columns.
        // Tests that split such a line at "|" need statements whose plan text has no "|" of its
        // own, such as the operator ||.
        QStringList lines;
        for (const PlanNode &n : planNodes(plan->lstPlan))
            lines.append(QString::number(n.depth) + u'|' + n.text + u'|' + n.estimates.join(u'|'));
        return lines;
    }
    // Values for parameters must be set on qryPlan before this call. A refusal by the server
    // leaves it as an EDBError.
    void showPlan(const QString &sql)
    {
        plan->SetSQL(sql);
        plan->ShowPlan();
    }

    TfrmObject *conn = nullptr;
    std::unique_ptr<TfraExplan> plan;
};

TEST_F(PlanFrame, IsBuiltWithItsNamedParts)
{
    EXPECT_TRUE(plan->btnPlan->isCheckable());
    EXPECT_TRUE(plan->btnPlan->isChecked());
    EXPECT_EQ(plan->btnPlan->toolTip(), u"実行計画を表示する"_s);
    EXPECT_EQ(plan->btnExcel->toolTip(), u"結果をExcelファイルに出力する"_s);
    EXPECT_EQ(plan->btnCopy->toolTip(), u"結果をクリップボードにコピーする"_s);
    // The lookup goes by object name and asks just for a QObject, so it finds the two queries,
    // which are no widgets, as well as the panels.
    for (const char *name : {"tolLeft", "pnlBody", "pnlPlan", "hedPlan", "lstPlan", "qryData", "qryPlan"})
        EXPECT_NE(plan->findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
    // The order of the columns is fixed: the cost range stands under COST, the row estimate under
    // BYTE and the row width under WIDTH.
    const QStringList sections = {u"操作"_s, u"COST"_s, u"BYTE"_s, u"WIDTH"_s};
    for (int i = 0; i < sections.size(); ++i)
        EXPECT_EQ(plan->lstPlan->headerItem()->text(i), sections[i]);
}

TEST_F(PlanFrame, TheTreeFollowsTheServersPlan)
{
    showPlan(u"select a.id from t1 a join t2 b on a.id = b.id\r\nwhere b.kind > 1"_s);
    const QStringList lines = tree();
    // Four is the least a join can give: the statement, the join and a scan of each table. A hash
    // or sort step adds more.
    ASSERT_GE(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], u"0|select STATEMENT|||"_s);
    EXPECT_TRUE(lines[1].startsWith(u"1|"_s)) << lines[1].toStdString();
    // Hash Join and Merge Join both pass, but a nested loop is written "Nested Loop" and would
    // not. The 2000 analysed rows on each side matter here.
    EXPECT_TRUE(lines[1].contains(u"Join"_s)) << lines[1].toStdString();
    // The filter shows on its scan node, without the estimates in parentheses.
    const QStringList filtered = lines.filter(u"Filter: (kind > 1)"_s);
    // kind > 1 is asked of t2 alone, so exactly one node may carry it. Two hits would mean the
    // detail row was also kept as a node of its own.
    ASSERT_EQ(filtered.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(filtered[0].contains(u"cost="_s));
    EXPECT_TRUE(filtered[0].contains(u"Seq Scan on t2 b Filter: (kind > 1)"_s)) << filtered[0].toStdString();
    // Every plan node has its estimates; a child is one level below its parent.
    for (const QString &line : lines.mid(1)) {
        const QStringList parts = line.split(u'|');
        // The cost is a range, start-up to total, as in 0.00..32.60. An empty column fails here,
        // and toInt below sets number to false for an empty row count.
        EXPECT_TRUE(parts[2].contains(u".."_s)) << line.toStdString();
        bool number = false;
        parts[3].toInt(&number);
        EXPECT_TRUE(number) << line.toStdString();
        EXPECT_GE(parts[0].toInt(), 1);
    }
    EXPECT_TRUE(plan->lstPlan->topLevelItem(0)->isExpanded());
    // The rows are already in the tree, so the query must not stay open on the connection the
    // frame shares with its host.
    EXPECT_FALSE(plan->qryPlan->Active());
}

TEST_F(PlanFrame, ValuesTheHostBoundSurviveTheExplainText)
{
    const QString sql = u"select * from t1 where id = :ID"_s;
    plan->qryPlan->SetSQL(sql);
    // The host binds on the frame's own query before the frame puts its EXPLAIN text there. 4711
    // is beyond the ids 1 to 2000, which does not matter since the statement is planned and not
    // run; the number has to show in one condition.
    plan->qryPlan->ParamByName(u"ID"_s).SetAsInteger(4711);
    showPlan(sql);
    EXPECT_EQ(tree().filter(u"4711"_s).size(), 1) << tree().join(u'\n').toStdString();

    // Without a value the statement cannot be planned; the tree stays empty.
    plan->qryPlan->SetSQL(u"select 1"_s);
    // qryPlan held "select 1" in between, so the 4711 bound earlier no longer serves ID.
    EXPECT_THROW(showPlan(sql), EDBError);
    // Not even the statement's line may remain, although the plan shown before had filled the
    // tree.
    EXPECT_EQ(plan->lstPlan->topLevelItemCount(), 0);
}

TEST_F(PlanFrame, ServerErrorsReachTheHostWithAnEmptyTree)
{
    showPlan(u"select 1"_s);
    // The tree has to be full first; otherwise the count of 0 after the error would prove nothing
    // about clearing it.
    ASSERT_GT(plan->lstPlan->topLevelItemCount(), 0);
    try {
        showPlan(u"select * from no_such_table"_s);
        ADD_FAILURE() << "no error";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.Message().contains(u"no_such_table"_s)) << e.what();
    }
    EXPECT_EQ(plan->lstPlan->topLevelItemCount(), 0);
    EXPECT_FALSE(plan->qryPlan->Active());
    // The session goes on.
    showPlan(u"select 1"_s);
    // value(0) yields an empty text when the tree has no nodes, so a failure is reported as a
    // difference instead of an index out of range.
    EXPECT_EQ(tree().value(0), u"0|select STATEMENT|||"_s);
}

TEST_F(PlanFrame, ACreateStatementIsPlannedNotRun)
{
    // The quoted name holds a colon that a search for parameters could read as :b. The frame has
    // to switch ParamCreate off for this statement, or it would wait for a value nobody binds.
    showPlan(u"CREATE TABLE made AS SELECT id AS \"a:b\" FROM t1"_s);
    EXPECT_FALSE(plan->qryData->ParamCreate());
    EXPECT_EQ(tree().value(0), u"0|CREATE TABLE AS STATEMENT|||"_s);
    // EXPLAIN of CREATE TABLE AS plans the query without making the table, so the catalogue must
    // know no relation of that name.
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname = 'made'"_s), u"0"_s);
}

TEST_F(PlanFrame, ThePlanButtonShowsOrHidesThePlan)
{
    // isVisible is true only when the parents are shown too, so without this the panel would count
    // as hidden whatever the button does.
    plan->show();
    showPlan(u"select 1"_s);
    // The button starts pressed, so the first click releases it and the second presses it again.
    plan->btnPlan->click();
    EXPECT_FALSE(plan->pnlPlan->isVisible());
    EXPECT_FALSE(plan->btnCopy->isEnabled());
    EXPECT_FALSE(plan->btnExcel->isEnabled());
    // Released, the frame asks nothing of the server.
    plan->SetSQL(u"select * from no_such_table"_s);
    // The table does not exist, so any request would throw. The same text does throw at the end of
    // the test, once the button is pressed again.
    EXPECT_NO_THROW(plan->ShowData());
    plan->btnPlan->click();
    EXPECT_TRUE(plan->pnlPlan->isVisible());
    EXPECT_TRUE(plan->btnCopy->isEnabled());
    EXPECT_THROW(plan->ShowData(), EDBError);
}

TEST_F(PlanFrame, CopyWritesOneLinePerNode)
{
    showPlan(u"select * from t1 where kind > 1"_s);
    const QStringList lines = tree();
    // kind has no index, so the plan is one sequential scan under the statement's line, and the
    // expected text can be written for exactly two lines.
    ASSERT_EQ(lines.size(), 2);
    const QStringList node = lines[1].split(u'|');
    // mid(1) drops the depth, which the copy shows as two blanks and the mark. The root has three
    // tabs because its estimate columns are empty but still there.
    const QString expected = u"select STATEMENT\t\t\t\r\n  ┗"_s + node.mid(1).join(u'\t') + u"\r\n"_s;

    const struct {
        const char *name;
        bool dialog;
        int answer;
        // The state given to the check box. In the last case it is ticked but the answer is no, so
        // neither the clipboard nor Option.PasteColumn may change.
        bool comma;
        QString clipboard;
        int pasteColumn;
    } cases[] = {
        {"tabs without asking", false, 0, false, expected, 0},
        {"asked, commas chosen", true, IDYES, true, QString(expected).replace(u'\t', u','), 1},
        {"asked, no copy", true, IDNO, true, u"before"_s, 0},
    };
    for (const auto &c : cases) {
        ScopedValue<bool> dialog(Option.PasteDialog, c.dialog);
        ScopedValue<int> column(Option.PasteColumn, 0);
        QGuiApplication::clipboard()->setText(u"before"_s);
        // The sink keeps the requests of earlier rounds, so only those from this index on belong
        // to the current case.
        const qsizetype before = sink.requests().size();
        // The answer is laid ready before the click, because btnCopyClick does not return until
        // its question has been answered.
        if (c.dialog)
            sink.answerWith(c.answer, {}, {c.comma});
        plan->btnCopyClick();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard) << c.name;
        EXPECT_EQ(Option.PasteColumn, c.pasteColumn) << c.name;
        const QList<TMessageRequest> asked = sink.requests().mid(before);
        if (c.dialog) {
            ASSERT_FALSE(asked.isEmpty()) << c.name;
            EXPECT_EQ(asked[0].Text, u"結果をクリップボードにコピーしますか？"_s);
            EXPECT_EQ(asked[0].CheckCaptions, QStringList{u"カンマ区切りにする(非チェック時はタブ区切り)"_s});
        }
        // An answer of 0 stands for the case without a question. It still copies and must end with
        // the notice, while IDNO leaves the question as the only request.
        if (c.answer != IDNO) {
            ASSERT_FALSE(asked.isEmpty()) << c.name;
            EXPECT_EQ(asked.last().Text, u"クリップボードに出力しました。"_s) << c.name;
        } else {
            EXPECT_EQ(asked.size(), 1) << c.name;
        }
    }
}

TEST_F(PlanFrame, TheWorkbookHoldsTheTreeAndReplacesAnOldFile)
{
    QTemporaryDir out;
    ScopedValue<QString> dir(Option.ExcelDir, out.path() + u"/"_s);
    ScopedValue<QString> ext(Option.ExcelExt, u".XLSX"_s);
    showPlan(u"select * from t1 where kind > 1"_s);
    const QStringList node = tree().value(1).split(u'|');
    // Depth, text and three estimates. The test stops here if they are not all there, because
    // node[4] is read below.
    ASSERT_EQ(node.size(), 5);

    // The file goes into another folder than the one offered, so the test can see Option.ExcelDir
    // follow the choice, with its closing slash.
    const QString file = out.filePath(u"sub/plan.xlsx"_s);
    ASSERT_TRUE(QDir().mkpath(out.filePath(u"sub"_s)));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // These bytes are no workbook, so ReadXlsx succeeds only if the old file was replaced as a
    // whole.
    old.write("not a workbook");
    old.close();

    QString offered;
    // btnExcelClick blocks inside the modal dialog, so the timer is set first and fires in the
    // dialog's own event loop. The captured offered and file outlive it because both stand in the
    // test body.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), u"dlgSave"_s);
        offered = dialog->selectedFiles().value(0);
        dialog->selectFile(file);
        // done is protected in QFileDialog and public in QDialog, hence the cast. Calling it skips
        // accept, where the question about an existing file is asked.
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted); // no overwrite question
    });
    plan->btnExcelClick();
    EXPECT_EQ(offered, out.filePath(u"EXECUTEPLAN.XLSX"_s));
    EXPECT_EQ(sink.last().Text, u"ファイルに出力しました。"_s);
    EXPECT_EQ(Option.ExcelDir, out.filePath(u"sub"_s) + u"/"_s);

    const QJsonArray sheets = testsupport::ReadXlsx(file);
    const QJsonObject cells = testsupport::XlsxCells(sheets);
    // A cell is an array with its type at 0 and its text at 1.
    const auto cell = [&](const char *address) {
        return cells[QString::fromLatin1(address)].toArray().at(1).toString();
    };
    EXPECT_EQ(cell("A1"), u"操作"_s);
    EXPECT_EQ(cell("B1"), u"COST"_s);
    EXPECT_EQ(cell("C1"), u"BYTE"_s);
    EXPECT_EQ(cell("D1"), u"WIDTH"_s);
    EXPECT_EQ(cell("A2"), u"select STATEMENT"_s);
    EXPECT_EQ(cell("A3"), u"  ┗"_s + node[1]);
    EXPECT_EQ(cell("B3"), node[2]);
    EXPECT_EQ(cell("C3"), node[3]);
    // The row estimate is stored as a number, type "n", so the spreadsheet can calculate with it.
    EXPECT_EQ(cells[u"C3"_s].toArray().at(0).toString(), u"n"_s);
    EXPECT_EQ(cell("D3"), node[4]);
    const QJsonObject widths = sheets.at(0).toObject()[u"widths"_s].toObject();
    EXPECT_NEAR(widths[u"A"_s].toDouble(), 50, 1);
    EXPECT_NEAR(widths[u"B"_s].toDouble(), 50, 1);
}

TEST_F(PlanFrame, CancellingTheSaveDialogWritesNothing)
{
    QTemporaryDir out;
    ScopedValue<QString> dir(Option.ExcelDir, out.path() + u"/"_s);
    showPlan(u"select 1"_s);
    const qsizetype before = sink.requests().size();
    // Set up before the click for the same reason as any modal dialog here: the click returns only
    // after the dialog has closed.
    testsupport::whenModalShows<QFileDialog>([](QFileDialog *dialog) { dialog->close(); });
    plan->btnExcelClick();
    // Neither a success notice nor an error may appear after a cancel.
    EXPECT_EQ(sink.requests().size(), before);
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

// The frame on the plan page of an SQL window on the connection.
class PlanWindow : public PlanFrame {
protected:
    void SetUp() override
    {
        PlanFrame::SetUp();
        // The hooks must stand before the window is created, since the cast below expects
        // win->fraExplan to be this frame already. The plan member of the base class is a second,
        // separate frame.
        InstallPlanFrame();
        win = TfrmSQL::Create(conn);
        onPage = qobject_cast<TfraExplan *>(win->fraExplan);
        ASSERT_NE(onPage, nullptr);
    }
    void TearDown() override
    {
        // win is a QPointer, so it is null if the window has already been deleted. The hooks are
        // cleared after the window is gone and before the base class drops the connection.
        if (win)
            win->Release();
        SetPlanFrameHooks({});
        PlanFrame::TearDown();
    }

    QPointer<TfrmSQL> win;
    // Belongs to the window's page and is valid only as long as win is.
    TfraExplan *onPage = nullptr;
};

TEST_F(PlanWindow, TheSQLWindowShowsItsPlanInTheFrame)
{
    win->txtSQL->SetText(u"select * from t1 where kind > 1"_s);
    win->btnExplan->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand, after the state it reads
    // has been set.
    win->btnExplanClick();
    win->actExecExecute();
    ASSERT_EQ(onPage->lstPlan->topLevelItemCount(), 1);
    EXPECT_EQ(onPage->lstPlan->topLevelItem(0)->text(0), u"select STATEMENT"_s);
    EXPECT_TRUE(onPage->lstPlan->topLevelItem(0)->child(0)->text(0).contains(u"Filter: (kind > 1)"_s));
}

// A plan node as "depth|cost|rows|width", the depth counted from the statement's line.
QString estimates(int depth, const QString &cost, const QString &rows, const QString &width)
{
    return QStringList{QString::number(depth), cost, rows, width}.join(u'|');
}

// The nodes of the server's JSON plan, parents first, with the sub-plan names that lead
// the nodes they name.
void jsonNodes(const QJsonObject &plan, int depth, QStringList &nodes, QStringList &subPlans)
{
    // JSON drops trailing zeros, while the text plan writes costs with two decimals and rows and
    // width with none. Formatting both costs to two places makes 1.1 equal to "1.10".
    const auto number = [&](const char *key, int decimals) {
        return QString::number(plan[QLatin1String(key)].toDouble(), 'f', decimals);
    };
    nodes.append(estimates(depth, number("Startup Cost", 2) + u".."_s + number("Total Cost", 2),
                           number("Plan Rows", 0), number("Plan Width", 0)));
    // The node has just been appended, so size() - 1 is its own index. The list does not count the
    // statement's line, which the caller adds.
    if (plan.contains(u"Subplan Name"_s))
        subPlans.append(QString::number(nodes.size() - 1) + u'|' + plan[u"Subplan Name"_s].toString());
    // A node without "Plans" gives an empty array, and the recursion ends there.
    for (const QJsonValue &child : plan[u"Plans"_s].toArray())
        jsonNodes(child.toObject(), depth + 1, nodes, subPlans);
}

// The user types a statement into the SQL window, presses the plan button and runs it:
// every tree node stands where the server's JSON plan of the same statement, on the
// same session, has it.
TEST_F(PlanWindow, TheSQLWindowsTreeHasTheServersStructure)
{
    // Shown, the frame asks for no logon of its own.
    SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
    showFrame();
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    testsupport::click(win->btnExplan);
    ASSERT_TRUE(win->btnExplan->isChecked());
    // The widget the toolbar made for the action, so the run goes through a real mouse click
    // rather than a direct call.
    QWidget *run = win->tolCmd->widgetForAction(win->actExec);
    ASSERT_NE(run, nullptr);

    // Parallel plans on this session, whatever the tables' sizes.
    TDBQuery settings;
    // SET lasts for the session, so the settings have to be made on the connection that both the
    // window and the JSON query below use. Otherwise the two plans could differ.
    settings.SetConnection(&conn->dbsMain);
    for (const char *set : {"SET parallel_setup_cost = 0", "SET parallel_tuple_cost = 0",
                            "SET min_parallel_table_scan_size = 0", "SET max_parallel_workers_per_gather = 2"})
        settings.ExecSQL(QString::fromLatin1(set));

    const struct {
        const char *name;
        QString sql;
        // Guards the case itself: if the planner chose a shape without the construct, the trees
        // could still agree and the case would prove nothing.
        QString mustShow; // a text the tree holds somewhere
    } cases[] = {
        {"an init plan before the join's children",
         u"select * from t1 a join t2 b on a.id = b.id where a.kind > (select max(kind) - 3 from t2)"_s,
         u"InitPlan 1"_s},
        {"sub-plans in the select list",
         u"select id, (select count(*) from t2 where t2.id = t1.id), (select max(kind) from t2 where t2.kind = t1.kind) "
         u"from t1 where id < 50"_s,
         u"SubPlan 1 -> Aggregate"_s},
        {"common table expressions",
         u"with c as materialized (select id, kind from t1 where kind = 1), d as materialized (select * from c) "
         u"select * from c join d using (id)"_s,
         u"CTE Scan on d"_s},
        {"jsonb operators in the filter",
         u"select id from docs where body -> 'a' = '1' and (body ->> 'b')::int > 10"_s,
         u"Filter: (((body -> 'a'::text) = '1'::jsonb)"_s},
        {"an append with a child per partition", u"select * from parted where id > 3"_s, u"Append"_s},
        {"a parallel plan", u"select kind, count(*) from t1 group by kind"_s, u"Gather"_s},
    };
    for (const auto &c : cases) {
        win->txtSQL->Lines()->Clear();
        testsupport::click(win->txtSQL->viewport(), QPoint(2, 2));
        testsupport::typeTextTo(win->txtSQL, c.sql);
        // Anything the editor added or completed while typing would give the window another
        // statement than the JSON query gets.
        ASSERT_EQ(win->txtSQL->Lines()->Text(), c.sql) << c.name;
        testsupport::click(run);

        TDBQuery json;
        json.SetConnection(&conn->dbsMain);
        json.SetSQL(u"EXPLAIN (FORMAT JSON) "_s + c.sql);
        json.Open();
        // The server answers with an array of one object, whose "Plan" is the top node.
        const QJsonObject top = QJsonDocument::fromJson(json.Fields(0)->AsString().toUtf8())
                                    .array().at(0).toObject()[u"Plan"_s].toObject();
        QStringList expected, subPlans;
        // Depth starts at 1 because the tree has the statement's line above the top node.
        jsonNodes(top, 1, expected, subPlans);
        ASSERT_GE(expected.size(), 2) << c.name;

        QStringList got, texts;
        for (const PlanNode &n : planNodes(onPage->lstPlan)) {
            got.append(estimates(n.depth, n.estimates.value(0), n.estimates.value(1), n.estimates.value(2)));
            texts.append(n.text);
        }
        ASSERT_EQ(onPage->lstPlan->topLevelItemCount(), 1) << c.name;
        EXPECT_EQ(texts.value(0), PlanRootLine(c.sql)) << c.name;
        // One comparison covers number, order, depth and estimates of the nodes; the statement's
        // line is left out because JSON has no counterpart.
        EXPECT_EQ(got.mid(1), expected) << c.name << "\n" << texts.join(u'\n').toStdString();
        for (const QString &subPlan : subPlans) {
            // The index was counted without the statement's line, so 1 is added: the top node, 0
            // in the JSON list, is 1 in texts.
            const int at = subPlan.section(u'|', 0, 0).toInt() + 1;
            EXPECT_TRUE(texts.value(at).startsWith(subPlan.section(u'|', 1))) << c.name << texts.value(at).toStdString();
        }
        EXPECT_FALSE(texts.filter(c.mustShow).isEmpty()) << c.name << "\n" << texts.join(u'\n').toStdString();
    }
}

} // namespace
