// The view editor on the test server: the load of columns, comment and options, the
// export replayed to the same view (copies under another name too), the define page's
// changes, a failing new definition rolled back, a new view from its name boxes, the data
// and plan pages under one set of conditions, delete and the one window per view.
#include "schemaobj/viewfixture.h"
#include "support/scopedvalue.h"
#include "support/trace.h"
#include "support/activeframe.h"

#include "connection/objeditors.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/tabledata.h"
#include "schemaobj/fview.h"
#include "sqlwork/rexplan.h"

#include <QAction>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

class ViewEditor : public ViewEditorTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        db->exec(uR"sql(
            CREATE SCHEMA s;
            CREATE SCHEMA s2;
            CREATE TABLE s.t (a int, b text, c numeric(10,2), d timestamp(3), "Mixed Col" varchar(20));
            INSERT INTO s.t SELECT g, 'row ' || g, g, now(), 'm' FROM generate_series(1, 30) g;
            CREATE TABLE s.u (a int, x text);
            INSERT INTO s.u SELECT g, 'x' || g FROM generate_series(1, 30) g;
            CREATE VIEW s.opts WITH (security_barrier = true, check_option = local) AS SELECT a, b FROM s.t WHERE a > 0;
            COMMENT ON VIEW s.opts IS 'options';
            COMMENT ON COLUMN s.opts.a IS 'the key';
        )sql"_s);
    }
    void TearDown() override
    {
        releaseAll<TfrmView>();
        ViewEditorTest::TearDown();
    }
    TfrmView *openView(const QString &name, TOpenMode mode = omDefine)
    {
        return open<TfrmView>(otView, u"s"_s, name, mode);
    }
    static int page(TfrmView *e, QWidget *tab) { return e->pagObject->indexOf(tab); }
};

TEST_F(ViewEditor, LoadShowsColumnsCommentAndOptions)
{
    ASSERT_TRUE(db->exec(u"CREATE VIEW s.cols AS SELECT a, c, d, \"Mixed Col\" FROM s.t"_s));
    TfrmView *e = openView(u"opts"_s);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle().left(13), u"VIEW - s.opts"_s);
    EXPECT_EQ(e->txtComment->text(), u"options"_s);
    EXPECT_EQ(e->cmbSecurityBarrier->currentText(), u"true"_s);
    EXPECT_EQ(e->cmbCheckOption->currentText(), u"local"_s);
    EXPECT_EQ(e->pnlFieldTop->height(), 48);
    EXPECT_EQ(e->grdColumn->Rows(1), QStringList({u"a"_s, u"integer"_s, QString(), u"the key"_s}));
    EXPECT_FALSE(e->Modified());
    e->btnOptionOpenerClick();
    EXPECT_EQ(e->pnlFieldTop->height(), 100);
    EXPECT_EQ(e->btnOptionOpener->text(), u"▲オプション"_s);

    TfrmView *c = openView(u"cols"_s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->grdColumn->RowCount(), 5);
    EXPECT_EQ(c->grdColumn->Rows(2), QStringList({u"c"_s, u"numeric"_s, u"10,2"_s, QString()}));
    EXPECT_EQ(c->grdColumn->Rows(3), QStringList({u"d"_s, u"timestamp(3) without time zone"_s, QString(), QString()}));
    EXPECT_EQ(c->grdColumn->Rows(4), QStringList({u"Mixed Col"_s, u"character varying"_s, u"20"_s, QString()}));
    EXPECT_EQ(c->cmbSecurityBarrier->currentText(), QString());

    // The same view again: its window comes forward, no second one.
    EXPECT_EQ(openView(u"cols"_s), c);
    EXPECT_EQ(windowsOf<TfrmView>().size(), 2);
}

// Exported, dropped and replayed, each view is what it was; a copy names the new view
// throughout and reads its definition from the original.
TEST_F(ViewEditor, ExportReplaysToTheSameView)
{
    const struct {
        const char *what;
        QString name;
        QString create;
    } cases[] = {
        {"plain", u"plain"_s, u"CREATE VIEW s.plain AS SELECT a, b FROM s.t"_s},
        {"options and comments", u"opts2"_s,
         u"CREATE VIEW s.opts2 WITH (security_barrier = false, check_option = cascaded) AS SELECT a FROM s.t WHERE a < 5; "
         "COMMENT ON VIEW s.opts2 IS 'it''s \\ here'; COMMENT ON COLUMN s.opts2.a IS '列'"_s},
        {"a hostile name and a literal with a semicolon", u"Odd \"name\""_s,
         u"CREATE VIEW s.\"Odd \"\"name\"\"\" AS SELECT a, ';' AS \"x;y\" FROM s.t"_s},
        {"many columns wrap their list", u"wide"_s,
         u"CREATE VIEW s.wide AS SELECT a AS first_long_column_name, b AS second_long_column_name, "
         "c AS third_long_column_name, d AS fourth_long_column_name FROM s.t"_s},
        {"a join", u"joined"_s, u"CREATE VIEW s.joined AS SELECT t.a, u.x FROM s.t JOIN s.u USING (a) ORDER BY 1"_s},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(db->exec(c.create)) << c.what;
        const QString before = held(u"s"_s, c.name);
        const QString script = exported(otView, u"s"_s, c.name);
        ASSERT_TRUE(script.startsWith(u"CREATE OR REPLACE VIEW "_s)) << c.what << script.toStdString();
        ASSERT_TRUE(db->exec(u"DROP VIEW s."_s + QuoteIdent(c.name, true))) << c.what;
        ASSERT_TRUE(db->exec(script)) << c.what << "\n" << script.toStdString();
        EXPECT_EQ(held(u"s"_s, c.name).toStdString(), before.toStdString()) << c.what << "\n" << script.toStdString();

        const QString copy = exported(otView, u"s"_s, c.name, u"s2"_s, u"copy of "_s + c.name);
        EXPECT_FALSE(copy.contains(u"\"s\".\""_s + c.name)) << c.what;
        ASSERT_TRUE(db->exec(copy)) << c.what << "\n" << copy.toStdString();
        EXPECT_EQ(db->scalar(u"SELECT pg_get_viewdef("_s + relation(u"s2"_s, u"copy of "_s + c.name) + u")"_s),
                  db->scalar(u"SELECT pg_get_viewdef("_s + relation(u"s"_s, c.name) + u")"_s))
            << c.what;
    }
    // A view that is gone writes nothing and says nothing.
    const qsizetype asked = sink.requests().size();
    EXPECT_EQ(exported(otView, u"s"_s, u"nothing here"_s), QString());
    EXPECT_EQ(sink.requests().size(), asked);
}

// The script output reads the catalogs without building the editor: its text is the one
// the editor's source page holds once loaded, byte for byte, under each column-list
// option and under another name.
TEST_F(ViewEditor, ScriptOutputIsTheLoadedSourcePage)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE VIEW s.same_plain AS SELECT a, b FROM s.t;
        CREATE VIEW s.same_on WITH (security_barrier = on) AS SELECT a FROM s.t;
        CREATE VIEW s.same_none AS SELECT;
        CREATE VIEW s."Same ""odd""" WITH (check_option = cascaded) AS SELECT a, 'x;y' AS "w'z" FROM s.t WHERE a > 1;
        COMMENT ON VIEW s."Same ""odd""" IS 'two
lines';
        COMMENT ON COLUMN s."Same ""odd""".a IS 'it''s';
    )sql"_s));
    const auto hiddenWindow = [this](const QString &name, const QString &newSchema, const QString &newName) {
        auto editor = std::make_unique<TfrmView>(conn, u"s"_s, name, 0, false);
        editor->CopySchema = newSchema;
        editor->CopyView = newName;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_THROW(TfrmObjectEditor::WriteScript(std::move(editor), buffer), EAbort);
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    };
    for (const bool columnList : {false, true}) {
        const testsupport::ScopedValue option(ScriptOption.ViewCol, columnList);
        for (const QString &name : {u"opts"_s, u"same_plain"_s, u"same_on"_s, u"same_none"_s, u"Same \"odd\""_s}) {
            const QString script = exported(otView, u"s"_s, name);
            EXPECT_TRUE(script.startsWith(u"CREATE OR REPLACE VIEW "_s)) << name.toStdString();
            EXPECT_EQ(script, hiddenWindow(name, QString(), QString())) << name.toStdString() << columnList;
            EXPECT_EQ(exported(otView, u"s"_s, name, u"s2"_s, u"copy"_s), hiddenWindow(name, u"s2"_s, u"copy"_s))
                << name.toStdString() << columnList;
        }
    }
    EXPECT_TRUE(exported(otView, u"s"_s, u"opts"_s).contains(u" security_barrier = 'true'"_s));
}

// Every option the server holds for a view comes back when its source page is compiled as
// loaded and when its export is replayed: CREATE OR REPLACE drops the options it does not
// name, and a view without security_invoker runs with its owner's rights. A boolean spelled
// otherwise comes back as the value it stood for.
TEST_F(ViewEditor, EveryStoredOptionSurvivesCompileAndExport)
{
    const struct {
        const char *what;
        QString name;
        QString options;
        QString held;
    } cases[] = {
        {"security_invoker alone", u"inv"_s, u"security_invoker = true"_s, u"security_invoker=true"_s},
        {"all three, in other spellings", u"Inv \"3\""_s,
         u"security_invoker = on, security_barrier = yes, check_option = CASCADED"_s,
         u"security_barrier=true,check_option=cascaded,security_invoker=on"_s},
    };
    const auto options = [](const QString &name) {
        return db->scalar(u"SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = "_s + relation(u"s"_s, name));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db->exec(u"CREATE VIEW s."_s + QuoteIdent(c.name, true) + u" WITH ("_s + c.options
                             + u") AS SELECT a, b FROM s.t WHERE a > 0"_s));
        TfrmView *e = openView(c.name, omSource);
        ASSERT_NE(e, nullptr);
        e->actCompile->trigger();
        TfrmDDLExec::WaitProc();
        EXPECT_FALSE(e->Modified());
        EXPECT_EQ(options(c.name), c.held) << e->txtSource->GetText().toStdString();

        const QString script = exported(otView, u"s"_s, c.name);
        ASSERT_TRUE(db->exec(u"DROP VIEW s."_s + QuoteIdent(c.name, true)));
        ASSERT_TRUE(db->exec(script)) << script.toStdString();
        EXPECT_EQ(options(c.name), c.held) << script.toStdString();
        e->SetModified(false);
        e->Release();
    }
}

TEST_F(ViewEditor, DefinePageChangesRunAndTheServerHoldsThem)
{
    ASSERT_TRUE(db->exec(u"CREATE VIEW s.chg WITH (check_option = local) AS SELECT a, b FROM s.t WHERE a > 0"_s));
    TfrmView *e = openView(u"chg"_s);
    ASSERT_NE(e, nullptr);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"変更箇所が見つかりませんでした。"_s);

    e->txtComment->setText(u"new comment"_s);
    e->cmbCheckOption->setCurrentText(QString());
    e->grdColumn->SetCells(vgComment, 2, u"column b"_s);
    e->SetModified(true);
    EXPECT_EQ(e->BuildScript(),
              QStringList({u"COMMENT ON VIEW \"s\".\"chg\" IS 'new comment'"_s, u";"_s,
                           u"ALTER VIEW \"s\".\"chg\" RESET ( check_option )"_s, u";"_s,
                           u"COMMENT ON COLUMN \"s\".\"chg\".\"b\" IS 'column b'"_s, u";"_s}));
    e->Compile(nullptr);
    TfrmDDLExec::WaitProc();
    EXPECT_FALSE(e->Modified());
    EXPECT_EQ(held(u"s"_s, u"chg"_s).section(u" | "_s, 2), u"- | true | - | - | new comment | b=column b"_s);
    EXPECT_EQ(e->txtComment->text(), u"new comment"_s);
}

// A new definition the server refuses (a missing column) is rolled back: the view keeps
// its old definition and the window its edited text.
TEST_F(ViewEditor, AFailingNewDefinitionRollsBackAndKeepsTheOld)
{
    ASSERT_TRUE(db->exec(u"CREATE VIEW s.keep AS SELECT a, b FROM s.t"_s));
    const QString before = held(u"s"_s, u"keep"_s);
    TfrmView *e = openView(u"keep"_s, omSource);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->txtSource->GetText().startsWith(u"CREATE OR REPLACE VIEW \"s\".\"keep\""_s));
    e->txtSource->SetText(u"CREATE OR REPLACE VIEW s.keep AS SELECT a, b, nosuchcolumn FROM s.t\n;\n"_s);
    e->SetModified(true);
    const QString log = compileFailing(e);
    EXPECT_TRUE(log.contains(u"nosuchcolumn"_s)) << log.toStdString();
    EXPECT_EQ(held(u"s"_s, u"keep"_s).toStdString(), before.toStdString());
    EXPECT_TRUE(e->Modified());
    EXPECT_TRUE(e->txtSource->GetText().contains(u"nosuchcolumn"_s));
}

// Inside the compile's transaction a failed statement leaves nothing that could still
// run: 継続 is not offered, and pressing it sends nothing.
TEST_F(ViewEditor, AfterAFailedStatementOnlyClosingIsOffered)
{
    ASSERT_TRUE(db->exec(u"CREATE VIEW s.cont AS SELECT a, b FROM s.t"_s));
    TfrmView *e = openView(u"cont"_s, omSource);
    ASSERT_NE(e, nullptr);
    e->txtSource->SetText(u"CREATE OR REPLACE VIEW s.cont AS SELECT a, b, nosuchcolumn FROM s.t\n;\n"
                          "COMMENT ON VIEW s.cont IS 'after'\n;\n"_s);
    e->SetModified(true);
    bool offered = true;
    int errorsAfterPress = -1;
    const QString log = compileFailing(e, [&](TfrmDDLExec *w) {
        offered = w->btnOK->isEnabled();
        if (testsupport::activateWindow(w))
            testsupport::click(w->btnOK);
        errorsAfterPress = TfrmDDLExec::ErrorCount();
    });
    EXPECT_FALSE(offered);
    EXPECT_EQ(errorsAfterPress, 1) << log.toStdString();
    EXPECT_FALSE(log.contains(u"current transaction is aborted"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"nosuchcolumn"_s)) << log.toStdString();
    EXPECT_EQ(db->scalar(u"SELECT coalesce(obj_description('s.cont'::regclass, 'pg_class'), '-')"_s), u"-"_s);
}

// With auto-commit on, the source page's compile is committed once the execution window
// says the run is complete, while the user still reads the window: another session then
// sees the editor's session idle, holding no lock on the view, and the new definition.
TEST_F(ViewEditor, TheRunIsCommittedWhenTheWindowSaysItIsComplete)
{
    ASSERT_TRUE(db->exec(u"CREATE VIEW s.held AS SELECT a, b FROM s.t"_s));
    const ScopedValue autoCommit(Option.UpdateToCommit, true);
    const ScopedValue keepOpen(Option.CloseDDL, false);
    TfrmView *e = openView(u"held"_s, omSource);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    const int pid = conn->dbsMain.BackendPID();
    testsupport::click(e->txtSource);
    testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
    testsupport::keyTo(e, Qt::Key_Return);
    testsupport::typeTextTo(e, u"COMMENT ON VIEW s.held IS 'typed';"_s);
    ASSERT_TRUE(e->Modified());
    QString log, state, locks, comment;
    QTimer poll;
    poll.setInterval(20);
    int looks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfrmDDLExec *w = TfrmDDLExec::Current();
        if (!w || w->Running() || !w->EndProc())
            return;
        // The COMMIT may still be on its way (the wait keeps events flowing); a unit left
        // open stays so however long the user reads.
        if (conn->dbsMain.InTransaction() && ++looks < 100)
            return;
        poll.stop();
        log = w->txtLog->GetText();
        state = db->scalar(u"SELECT state FROM pg_stat_activity WHERE pid = %1"_s.arg(pid));
        locks = db->scalar(u"SELECT count(*) FROM pg_locks WHERE pid = %1 AND relation = 's.held'::regclass"_s.arg(pid));
        comment = db->scalar(u"SELECT obj_description('s.held'::regclass, 'pg_class')"_s);
        w->close();
    });
    poll.start();
    compileFromMenu(true);
    EXPECT_TRUE(log.contains(u"スクリプト実行が完了しました"_s)) << log.toStdString();
    EXPECT_EQ(state, u"idle"_s);
    EXPECT_EQ(locks, u"0"_s);
    EXPECT_EQ(comment, u"typed"_s);
    EXPECT_FALSE(e->Modified());
}

TEST_F(ViewEditor, ANewViewFromItsNameBoxes)
{
    TfrmView *e = openView(QString());
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsNew());
    EXPECT_EQ(e->windowTitle(), u"VIEW - 新規"_s);
    for (int i = 0; i < e->pagObject->count(); ++i)
        EXPECT_EQ(e->pagObject->isTabVisible(i), e->pagObject->widget(i) == e->tabSource) << i;
    EXPECT_EQ(e->pagObject->currentWidget(), e->tabSource);

    e->txtName->setText(u"orders"_s);
    e->txtNameExit();
    EXPECT_EQ(TextToLines(e->txtSource->GetText()).mid(0, 2),
              QStringList({u"CREATE VIEW \"s\".\"orders\" AS"_s, u"SELECT"_s}));
    e->txtName->Save();
    e->txtName->setText(u"orders2"_s);
    e->txtNameExit();
    EXPECT_EQ(TextToLines(e->txtSource->GetText()).first(), u"CREATE VIEW \"s\".\"orders2\" AS"_s);

    e->txtSource->SetText(u"CREATE VIEW s.orders2 AS\nSELECT a FROM s.t\n;\n"_s);
    e->Compile(nullptr);
    TfrmDDLExec::WaitProc();
    EXPECT_FALSE(e->IsNew());
    EXPECT_FALSE(e->pnlName->isEnabled());
    EXPECT_EQ(e->windowTitle().left(16), u"VIEW - s.orders2"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_views WHERE viewname = 'orders2'"_s), u"1"_s);
}

// The result frame of the data page titles its columns with the column grid's comments.
TEST_F(ViewEditor, TheDataPagesCommentTitlesAreTheColumnGrids)
{
    TfrmView *e = openView(u"opts"_s, omData);
    ASSERT_NE(e, nullptr);
    TfraData *data = e->fraTableData->fraData;
    ASSERT_TRUE(data->qryData->Active());
    EXPECT_EQ(data->FieldTitle(*data->qryData->Fields(0), tmComment), u"the key"_s);
    EXPECT_EQ(data->FieldTitle(*data->qryData->Fields(1), tmComment), u"b"_s);
}

// The data page shows the rows under the conditions; the plan page shows the plan of the
// same SELECT, the conditions moving with the page; a compile shows all columns again.
TEST_F(ViewEditor, DataAndPlanPagesShareTheConditions)
{
    ASSERT_TRUE(db->exec(u"CREATE VIEW s.rows AS SELECT t.a, t.b, u.x FROM s.t JOIN s.u USING (a)"_s));
    TfrmView *e = openView(u"rows"_s, omData);
    ASSERT_NE(e, nullptr);
    TfraTableData *data = e->fraTableData;
    EXPECT_EQ(data->fraData->qryData->RecordCount(), 30);
    data->grdWhere->SetCells(wcEqual, 1, u"7"_s);
    e->Reload(nullptr);
    EXPECT_EQ(data->fraData->qryData->RecordCount(), 1);

    e->pagObject->setCurrentWidget(e->tabExplan);
    EXPECT_TRUE(e->tabExplan->isAncestorOf(data->pnlWhere));
    EXPECT_TRUE(e->tabExplan->isAncestorOf(data->grdWhere));
    EXPECT_EQ(data->grdWhere->Cells(wcEqual, 1), u"7"_s);
    EXPECT_TRUE(e->fraExplan->SQL().contains(u"WHERE"_s)) << e->fraExplan->SQL().toStdString();
    EXPECT_GT(e->fraExplan->lstPlan->topLevelItemCount(), 0);

    data->grdWhere->SetCells(wcEqual, 1, QString());
    data->OnRequery();
    EXPECT_FALSE(e->fraExplan->SQL().contains(u"WHERE"_s)) << e->fraExplan->SQL().toStdString();

    e->pagObject->setCurrentWidget(e->tabData);
    EXPECT_TRUE(e->tabData->isAncestorOf(data->pnlWhere));
    EXPECT_TRUE(e->tabData->isAncestorOf(data->grdWhere));

    data->FShowFld = {u"a"_s};
    e->pagObject->setCurrentWidget(e->tabDefine);
    e->txtComment->setText(u"c"_s);
    e->SetModified(true);
    e->Compile(nullptr);
    TfrmDDLExec::WaitProc();
    EXPECT_EQ(data->FShowFld, QStringList({u"a"_s, u"b"_s, u"x"_s}));
}

TEST_F(ViewEditor, DeleteAsksThenDrops)
{
    ASSERT_TRUE(db->exec(u"CREATE VIEW s.gone AS SELECT a FROM s.t"_s));
    TfrmView *e = openView(u"gone"_s);
    ASSERT_NE(e, nullptr);
    sink.answerWith(IDNO);
    e->actDeleteExecute();
    EXPECT_EQ(sink.last().Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_views WHERE viewname = 'gone'"_s), u"1"_s);
    sink.answerWith(IDYES);
    e->actDeleteExecute();
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_views WHERE viewname = 'gone'"_s), u"0"_s);
}

// A view whose definition is 5,000 lines opens on its source page with the statements of a
// one-line view (the definition is read once, whole), and the plan page of a join of 10
// tables with those of a one-table view. bench_vieweditor measures both: the open beside
// psql reading the definition (goal 150 ms), the plan page beside the EXPLAIN alone (goal:
// the EXPLAIN's own time and at most 50 ms more).
TEST_F(ViewEditor, ALongDefinitionIsReadOnceAndThePlanIsOneExplain)
{
    QString sql = u"CREATE VIEW s.long AS SELECT a, CASE"_s;
    for (int i = 0; i < 5000; ++i)
        sql += u" WHEN a = %1 THEN 'w%1'"_s.arg(i);
    sql += u" ELSE 'other' END AS label FROM s.t; CREATE VIEW s.short AS SELECT a FROM s.t;"
           " CREATE VIEW s.one AS SELECT t0.a FROM s.t t0; CREATE VIEW s.ten AS SELECT t0.a"_s;
    for (int t = 0; t < 10; ++t)
        sql += t == 0 ? QString() : u", t%1.b AS b%1"_s.arg(t);
    sql += u" FROM s.t t0"_s;
    for (int t = 1; t < 10; ++t)
        sql += u" JOIN s.t t%1 ON t%1.a = t%2.a"_s.arg(t).arg(t - 1);
    ASSERT_TRUE(db->exec(sql));

    TDBConnection &session = *conn->MainConnection();
    const auto statementsToOpen = [&](const QString &name) {
        TfrmView *e = nullptr;
        const QStringList sent = testsupport::StatementsSent(session, [&] {
            e = openView(name, omSource);
            QCoreApplication::processEvents();
        });
        EXPECT_NE(e, nullptr) << name.toStdString();
        return std::pair{e, sent};
    };
    statementsToOpen(u"short"_s).first->Release(); // what is read once per connection window
    const auto [shortView, onShort] = statementsToOpen(u"short"_s);
    const auto [e, onLong] = statementsToOpen(u"long"_s);
    ASSERT_NE(e, nullptr);
    EXPECT_GT(e->txtSource->GetLineCount(), 5000);
    EXPECT_FALSE(onLong.isEmpty());
    EXPECT_EQ(onLong, onShort);

    // The plan page of the 10-table join sends what the plan page of a one-table view sends,
    // one EXPLAIN among it: nothing per table or per plan line.
    const auto statementsForPlan = [&](const QString &name) {
        TfrmView *j = openView(name);
        EXPECT_NE(j, nullptr) << name.toStdString();
        if (!j)
            return QStringList();
        QStringList sent = testsupport::StatementsSent(session, [&] {
            j->pagObject->setCurrentWidget(j->tabExplan);
            QCoreApplication::processEvents();
        });
        EXPECT_GT(j->fraExplan->lstPlan->topLevelItemCount(), 0) << name.toStdString();
        EXPECT_EQ(sent.filter(u"EXPLAIN"_s).size(), 1) << sent.join(u'\n').toStdString();
        // The EXPLAIN names the view's own columns.
        sent.replaceInStrings(QRegularExpression(u"EXPLAIN.*"_s), u"EXPLAIN"_s);
        return sent;
    };
    const QStringList onOne = statementsForPlan(u"one"_s);
    EXPECT_EQ(statementsForPlan(u"ten"_s), onOne);
}

// The source page follows the option ShowColumnSource, script output the option ViewCol.
TEST_F(ViewEditor, ColumnListOptionsOfTheSourcePageAndOfExport)
{
    ASSERT_TRUE(db->exec(u"CREATE VIEW s.listed AS SELECT a, b FROM s.t"_s));
    const struct {
        const char *what;
        bool showColumnSource;
        bool viewCol;
    } cases[] = {{"source page without, export with", false, true}, {"source page with, export without", true, false}};
    for (const auto &c : cases) {
        testsupport::ScopedValue<bool> show(Option.ShowColumnSource, c.showColumnSource);
        testsupport::ScopedValue<bool> col(ScriptOption.ViewCol, c.viewCol);
        TfrmView *e = openView(u"listed"_s, omSource);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(TextToLines(e->txtSource->GetText()).contains(u"    (\"a\",\"b\")"_s), c.showColumnSource) << c.what;
        EXPECT_EQ(exported(otView, u"s"_s, u"listed"_s).contains(u"\r\n    (\"a\",\"b\")\r\n"_s), c.viewCol) << c.what;
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Older servers: before 9.4 no options are read or written, before 9.3 no data generation.
TEST_F(ViewEditor, OlderServersHideWhatTheyLack)
{
    const int version = conn->DBVer;
    const struct {
        int ver;
        bool options;
        bool generate;
    } cases[] = {{150000, true, true}, {90300, false, true}, {90200, false, false}};
    for (const auto &c : cases) {
        conn->DBVer = c.ver;
        TfrmView *e = openView(u"opts"_s);
        ASSERT_NE(e, nullptr) << c.ver;
        EXPECT_EQ(e->pnlFieldTop->height(), c.options ? 48 : 23) << c.ver;
        EXPECT_EQ(e->btnOptionOpener->isVisibleTo(e), c.options) << c.ver;
        EXPECT_EQ(e->cmbCheckOption->currentText(), c.options ? u"local"_s : QString()) << c.ver;
        EXPECT_EQ(e->actDataGenerate->isVisible(), c.generate) << c.ver;
        EXPECT_EQ(exported(otView, u"s"_s, u"opts"_s).contains(u"check_option"_s), c.options) << c.ver;
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    conn->DBVer = version;
}

// Read ahead for a run over many views (odd and Japanese names, comments on views and
// columns, column defaults, options, views over views, a view without columns, a view gone
// meanwhile, under each column-list option), each view writes the text it writes alone,
// without a statement of its own; so does a materialized view beside them.
TEST_F(ViewEditor, ReadAheadWritesTheSameTextWithoutStatementsPerView)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA "V;""x";
        CREATE VIEW "V;""x"."日本 ""ビュー""" WITH (security_barrier = true, check_option = cascaded)
            AS SELECT a AS "列""1", b FROM s.t WHERE a > 2;
        COMMENT ON VIEW "V;""x"."日本 ""ビュー""" IS 'it''s
two lines \ 注釈';
        COMMENT ON COLUMN "V;""x"."日本 ""ビュー"""."列""1" IS '列の注釈';
        ALTER VIEW "V;""x"."日本 ""ビュー""" ALTER COLUMN b SET DEFAULT 'x;y';
        CREATE VIEW "V;""x".local_check WITH (check_option = local, security_barrier = false)
            AS SELECT * FROM "V;""x"."日本 ""ビュー""";
        CREATE VIEW "V;""x".over_over AS SELECT v."列""1" + 1 AS n FROM "V;""x".local_check v;
        COMMENT ON COLUMN "V;""x".over_over.n IS '';
        CREATE VIEW "V;""x".no_columns AS SELECT;
        COMMENT ON VIEW "V;""x".no_columns IS '';
        CREATE VIEW s.ahead_plain AS SELECT a, "Mixed Col" FROM s.t;
        CREATE MATERIALIZED VIEW s.ahead_mat AS SELECT a FROM s.t;
        COMMENT ON MATERIALIZED VIEW s.ahead_mat IS 'kept';
    )sql"_s));
    const struct {
        int code;
        const char *schema;
        const char *name;
    } cases[] = {
        {otView, "V;\"x", "日本 \"ビュー\""}, {otView, "V;\"x", "local_check"}, {otView, "V;\"x", "over_over"},
        {otView, "V;\"x", "no_columns"},      {otView, "s", "opts"},             {otView, "s", "ahead_plain"},
        {otView, "s", "gone meanwhile"},      {otMView, "s", "ahead_mat"},
    };
    for (const bool columnList : {false, true}) {
        const testsupport::ScopedValue option(ScriptOption.ViewCol, columnList);
        QList<TObjectEditorArgs> objects;
        QStringList alone;
        for (const auto &c : cases) {
            TObjectEditorArgs args;
            args.ObjectType = c.code;
            args.Schema = QString::fromUtf8(c.schema);
            args.ObjectName = QString::fromUtf8(c.name);
            objects << args;
            alone << exported(c.code, args.Schema, args.ObjectName);
            EXPECT_EQ(alone.last().isEmpty(), args.ObjectName == u"gone meanwhile"_s) << c.name;
        }
        conn->dbsMain.SetTraceEnabled(true);
        conn->dbsMain.ClearTrace();
        {
            const TScriptPrefetch prefetch(conn, objects);
            const qsizetype ahead = conn->dbsMain.TraceTexts().size();
            // Two statements per schema, whatever the number of views, three for the
            // materialized view's schema, and the run's search path narrowed once (two
            // statements).
            EXPECT_LE(ahead, 9) << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
            for (qsizetype i = 0; i < objects.size(); ++i) {
                const qsizetype before = conn->dbsMain.TraceTexts().size();
                EXPECT_EQ(exported(objects[i].ObjectType, objects[i].Schema, objects[i].ObjectName), alone[i])
                    << cases[i].name << " " << columnList;
                // Only what was not read ahead asks the server: the view that is not there.
                const bool own = objects[i].ObjectName == u"gone meanwhile"_s;
                EXPECT_EQ(conn->dbsMain.TraceTexts().size() > before, own)
                    << cases[i].name << "\n" << conn->dbsMain.TraceTexts().mid(before).join(u"\n"_s).toStdString();
            }
            // A second script of the same view in the run reads it again, as before.
            const qsizetype before = conn->dbsMain.TraceTexts().size();
            EXPECT_EQ(exported(otView, u"s"_s, u"opts"_s), alone[4]);
            EXPECT_GT(conn->dbsMain.TraceTexts().size(), before);
        }
        conn->dbsMain.SetTraceEnabled(false);
    }
}

// The read-ahead of a large selection takes the same statements as that of a small one.
TEST_F(ViewEditor, ReadAheadStatementsDoNotGrowWithTheViews)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA many;
        DO $$ BEGIN FOR i IN 1..300 LOOP
            EXECUTE format('CREATE VIEW many.v%s AS SELECT a, b FROM s.t WHERE a > %s', i, i);
            EXECUTE format('COMMENT ON COLUMN many.v%s.a IS %L', i, 'c' || i);
        END LOOP; END $$;
    )sql"_s));
    const auto statements = [this](int views) {
        QList<TObjectEditorArgs> objects;
        for (int i = 1; i <= views; ++i) {
            TObjectEditorArgs args;
            args.ObjectType = otView;
            args.Schema = u"many"_s;
            args.ObjectName = u"v"_s + QString::number(i);
            objects << args;
        }
        conn->dbsMain.SetTraceEnabled(true);
        conn->dbsMain.ClearTrace();
        {
            const TScriptPrefetch prefetch(conn, objects);
            for (const TObjectEditorArgs &object : objects) {
                const QString script = exported(otView, object.Schema, object.ObjectName);
                EXPECT_TRUE(script.contains(u"WHERE (t.a > "_s + object.ObjectName.mid(1) + u")"_s))
                    << script.toStdString();
            }
        }
        conn->dbsMain.SetTraceEnabled(false);
        return conn->dbsMain.TraceTexts().size();
    };
    const qsizetype few = statements(3);
    // The read-ahead, and the run's search path narrowed and given back (three statements).
    EXPECT_LE(few, 5);
    EXPECT_EQ(statements(300), few);
}

} // namespace
