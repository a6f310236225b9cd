// The SQL window against the test server: runs of scripts into result pages, binds from
// the parameter grid, the status texts, the error paths with the failing statement
// selected, partial runs, files, and the connection box following the connections.
#include "connection/connfixture.h"
#include "platform/db/dbtestutil.h"
#include "support/barfit.h"
#include "support/scopedvalue.h"
#include "support/trace.h"
#include "support/twinkinds.h"

#include "controls/ktdbgrid.h"
#include "controls/ktgrid.h"
#include "controls/rdata.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "editor/rowstore.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "sqlwork/fsql.h"
#include "sqlwork/fsqltext.h"
#include "sqlwork/rexplan.h"
#include "controls/ktcomctrls.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using testsupport::ScopedValue;

class SqlWindow : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;
    QPointer<TfrmSQL> win;

    void SetUp() override
    {
        // Before the frame, which reads the window's record.
        RegisterSqlWindow();
        ConnectionTest::SetUp();
        conn = logon();
        ASSERT_NE(conn, nullptr);
        win = TfrmSQL::Create(conn);
    }
    void TearDown() override
    {
        if (win)
            win->Release();
        ConnectionTest::TearDown();
    }

    void setText(const QString &text) { win->txtSQL->SetText(text); }
    QString text() const { return win->txtSQL->GetText(); }
    void run() { win->actExecExecute(); }
    QString status() const { return frame->stsMain->PanelText(2); }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const TMessageRequest &r : sink.requests())
            texts.append(r.Text);
        return texts;
    }
    QString firstValue(TfraData *frame) const
    {
        TDBQuery *q = frame->qryData;
        return q->Active() && !q->IsEmpty() ? q->Fields(0)->AsString() : QString();
    }
    // Enters the value and type of parameter row `row` (1-based).
    void bind(int row, const QString &value, const QString &type)
    {
        win->grdParam->SetCells(1, row, value);
        win->grdParam->SetCells(2, row, type);
    }
};

TEST_F(SqlWindow, IsBuiltOnItsConnection)
{
    EXPECT_EQ(win->objectName(), QStringLiteral("frmSQL"));
    EXPECT_EQ(win->OwnerForm(), conn);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("SQL 実行 - ") + conn->ConnectionKey());
    ASSERT_EQ(win->cmbDBName->count(), 1);
    EXPECT_EQ(win->cmbDBName->currentText(), RecParamCaption(conn->RecParam(), 2));
    EXPECT_EQ(win->pagData->count(), 1);
    EXPECT_EQ(win->pagData->tabText(0), QStringLiteral("結果"));
    EXPECT_TRUE(win->grdParam->isHidden());
    EXPECT_EQ(win->fraData->TableName(), QStringLiteral("SQL"));
    EXPECT_EQ(win->FLog, -1);
    EXPECT_FALSE(win->actExec->isEnabled());
    setText(QStringLiteral("\r\n"));
    win->UpdateActions();
    EXPECT_FALSE(win->actExec->isEnabled());
    setText(QStringLiteral("select 1"));
    win->UpdateActions();
    EXPECT_TRUE(win->actExec->isEnabled());
}

// What a new window prepares while it waits for its text (the grids' fonts, the pictures
// a Run draws) is done on drawings of its own: the window the user meets is untouched.
TEST_F(SqlWindow, WhileItWaitsForItsTextTheWindowStaysAsShown)
{
    const auto widgets = [this] {
        QList<QWidget *> all = win->findChildren<QWidget *>();
        std::sort(all.begin(), all.end());
        return all;
    };
    const QList<QWidget *> before = widgets();
    QWidget *focused = QApplication::focusWidget();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(widgets(), before);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_TRUE(win->cmbDBName->isEnabled());
    EXPECT_EQ(win->cmbDBName->count(), 1);
    setText(QStringLiteral("select 1"));
    run();
    EXPECT_EQ(firstValue(win->fraData), QStringLiteral("1"));
    EXPECT_TRUE(win->cmbDBName->isEnabled());
}

TEST_F(SqlWindow, TheFramesSQLCommandOpensOneOnTheCurrentConnection)
{
    const int before = int(frame->findChildren<TfrmSQL *>().size());
    frame->Action(QStringLiteral("actViewSQL"))->trigger();
    const QList<TfrmSQL *> windows = frame->findChildren<TfrmSQL *>();
    ASSERT_EQ(int(windows.size()), before + 1);
    TfrmSQL *opened = nullptr;
    for (TfrmSQL *w : windows)
        if (w != win)
            opened = w;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->OwnerForm(), conn);
    opened->txtSQL->SetText(QStringLiteral("select 'from the frame'"));
    opened->actExecExecute();
    EXPECT_EQ(firstValue(opened->fraData), QStringLiteral("from the frame"));
    opened->Release();
}

TEST_F(SqlWindow, PlanModeShowsThePlanOfTheFirstStatementWithItsBinds)
{
    InstallPlanFrame();
    QPointer<TfrmSQL> planned = TfrmSQL::Create(conn);
    auto *plan = qobject_cast<TfraExplan *>(planned->fraExplan);
    ASSERT_NE(plan, nullptr);
    planned->btnExplan->setChecked(true);
    planned->btnExplanClick();
    EXPECT_TRUE(planned->pagData->isHidden());
    EXPECT_FALSE(planned->pagExplan->isHidden());
    planned->txtSQL->SetText(QStringLiteral("select * from pg_class where relname = :N\r\n;\r\nselect nope"));
    planned->actExecExecute();
    EXPECT_EQ(status(), QStringLiteral("バインド変数値を入力して下さい。"));
    planned->grdParam->SetCells(1, 1, QStringLiteral("pg_class"));
    planned->grdParam->SetCells(2, 1, QStringLiteral("text"));
    planned->actExecExecute();
    EXPECT_TRUE(sink.requests().isEmpty()) << messageTexts().join(u'\n').toStdString();
    EXPECT_GT(plan->lstPlan->topLevelItemCount(), 0);
    EXPECT_TRUE(status().startsWith(QStringLiteral("処理時間(HH:MM:SS.Ms)：")));
    planned->Release();
}

TEST_F(SqlWindow, QueriesGetPagesOfTheirOwnAndOtherStatementsReportTheirRows)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE pages_t (a int); INSERT INTO pages_t VALUES (1), (2)")));
    setText(QStringLiteral("select 'one'\r\n;\r\nupdate pages_t set a = a\r\n;\r\nselect 'two'\r\n;\r\nselect 'three';"));
    run();
    ASSERT_EQ(win->pagData->count(), 3);
    EXPECT_EQ(win->pagData->tabText(0), QStringLiteral("結果"));
    EXPECT_EQ(win->pagData->tabText(1), QStringLiteral("結果2"));
    EXPECT_EQ(win->pagData->tabText(2), QStringLiteral("結果3"));
    ASSERT_EQ(win->fraDatas.size(), 4);
    EXPECT_EQ(win->fraDatas[0], win->fraData);
    EXPECT_EQ(firstValue(win->fraDatas[0]), QStringLiteral("one"));
    EXPECT_EQ(firstValue(win->fraDatas[2]), QStringLiteral("two"));
    EXPECT_EQ(firstValue(win->fraDatas[3]), QStringLiteral("three"));
    EXPECT_EQ(win->fraDatas[2]->TableName(), QStringLiteral("SQL(3)"));
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral(" SQLを実行しました。\n(対象：2 レコード )"));
    EXPECT_EQ(sink.last().CheckCaptions, QStringList{QStringLiteral("以降の結果ダイアログを表示しない")});
    EXPECT_TRUE(status().startsWith(QStringLiteral("処理時間(HH:MM:SS.Ms)：")));

    // The next run starts from the designed page alone.
    setText(QStringLiteral("select 'again'"));
    run();
    EXPECT_EQ(win->pagData->count(), 1);
    EXPECT_EQ(win->fraDatas.size(), 1);
    EXPECT_EQ(firstValue(win->fraData), QStringLiteral("again"));
}

TEST_F(SqlWindow, AResultFrameAskingForFreshRowsRunsTheWindowAgain)
{
    setText(QStringLiteral("select 'fresh'"));
    TResultHost *host = win;
    host->RereadResult(*win->fraData);
    EXPECT_EQ(firstValue(win->fraData), QStringLiteral("fresh"));
}

TEST_F(SqlWindow, TheQuietBoxEndsTheRowsAffectedBoxesOfTheRun)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE quiet_t (a int)")));
    setText(QStringLiteral("insert into quiet_t values (1)\r\n;\r\ninsert into quiet_t values (2)\r\n;\r\n"
                           "insert into quiet_t values (3)"));
    sink.answerWith(IDOK, QString(), {true});
    run();
    EXPECT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM quiet_t")), QStringLiteral("3"));
}

TEST_F(SqlWindow, RemarkOnlyStatementsAreSkipped)
{
    setText(QStringLiteral("REM nothing here\r\n\r\n;\r\nREMARK\r\nselect 5\r\nREM tail"));
    run();
    EXPECT_TRUE(sink.requests().isEmpty());
    ASSERT_EQ(win->fraDatas.size(), 1);
    EXPECT_EQ(firstValue(win->fraData), QStringLiteral("5"));
}

TEST_F(SqlWindow, TheFinalSemicolonFollowsTheStatementKind)
{
    conn->dbsMain.SetTraceEnabled(true);
    setText(QStringLiteral("select 1;\r\n;\r\n"
                           "CREATE FUNCTION semi_up() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql;\r\n;\r\n"
                           "create function semi_low() returns int as $$ select 1; $$ language sql;"));
    sink.answerWith(IDOK, QString(), {true});
    run();
    const QStringList sent = conn->dbsMain.TraceTexts();
    EXPECT_TRUE(sent.contains(QStringLiteral("select 1"))) << sent.join(u'\n').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("CREATE FUNCTION semi_up() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql;")));
    EXPECT_TRUE(sent.contains(QStringLiteral("create function semi_low() returns int as $$ select 1; $$ language sql")));
}

struct BindCase {
    const char *name;
    const char *type;
    const char *value;
    const char *serverType;
    const char *serverText;
};

class SqlWindowBinds : public SqlWindow, public testing::WithParamInterface<BindCase> {};

TEST_P(SqlWindowBinds, ValuesArriveAsTypedText)
{
    const BindCase &c = GetParam();
    setText(QStringLiteral("select :P::text as v, pg_typeof(:P)::text as t"));
    run();
    // The first run shows the grid and asks for the value.
    EXPECT_FALSE(win->grdParam->isHidden());
    EXPECT_EQ(win->grdParam->Cells(0, 1), QStringLiteral("P"));
    EXPECT_EQ(status(), QStringLiteral("バインド変数値を入力して下さい。"));
    EXPECT_FALSE(win->fraData->qryData->Active());
    bind(1, QString::fromUtf8(c.value), QString::fromUtf8(c.type));
    run();
    TDBQuery *q = win->fraData->qryData;
    ASSERT_TRUE(q->Active()) << messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(q->Fields(0)->AsString(), QString::fromUtf8(c.serverText));
    EXPECT_EQ(q->Fields(1)->AsString(), QString::fromUtf8(c.serverType));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SqlWindowBinds,
    testing::Values(
        BindCase{"Integer", "integer", "5", "integer", "5"},
        BindCase{"Bigint", "bigint", "9223372036854775807", "bigint", "9223372036854775807"},
        BindCase{"NumericExact", "numeric", "12345678901234567890.12", "numeric", "12345678901234567890.12"},
        BindCase{"Double", "double precision", "1.5", "double precision", "1.5"},
        BindCase{"Serial", "serial", "7", "bigint", "7"},
        BindCase{"Text", "text", "it's", "text", "it's"},
        BindCase{"UnknownTypeIsText", "uuid", "abc", "text", "abc"},
        BindCase{"Boolean", "boolean", "true", "boolean", "true"},
        BindCase{"Date", "date", "2024-01-02", "date", "2024-01-02"},
        BindCase{"Time", "time(6) without time zone", "12:34:56", "time without time zone", "12:34:56"},
        BindCase{"Timestamp", "timestamp(6) without time zone", "2024-01-02 03:04:05",
                 "timestamp without time zone", "2024-01-02 03:04:05"},
        BindCase{"ArrayBindsItsElement", "integer[]", "8", "integer", "8"}),
    [](const testing::TestParamInfo<BindCase> &info) { return std::string(info.param.name); });

TEST_F(SqlWindow, NumericBindReachesATableExactly)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE exact_t (n numeric)")));
    setText(QStringLiteral("insert into exact_t values (:N)"));
    run();
    bind(1, QStringLiteral("12345678901234567890.12"), QStringLiteral("numeric"));
    run();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT n::text FROM exact_t")), QStringLiteral("12345678901234567890.12"));
}

TEST_F(SqlWindow, AnEmptyOrChangedParameterStopsTheRun)
{
    conn->dbsMain.SetTraceEnabled(true);
    setText(QStringLiteral("select :A::int + 1"));
    run();
    conn->dbsMain.ClearTrace();
    // Left empty: nothing goes to the server.
    run();
    EXPECT_EQ(status(), QStringLiteral("バインド変数値を入力して下さい。"));
    EXPECT_TRUE(conn->dbsMain.TraceTexts().isEmpty());
    bind(1, QStringLiteral("5"), QStringLiteral("integer"));
    run();
    EXPECT_EQ(firstValue(win->fraData), QStringLiteral("6"));
    // The same statement again binds the kept value; a new name empties it and stops.
    run();
    EXPECT_EQ(firstValue(win->fraData), QStringLiteral("6"));
    setText(QStringLiteral("select :B::int"));
    run();
    EXPECT_EQ(win->grdParam->Cells(0, 1), QStringLiteral("B"));
    EXPECT_EQ(win->grdParam->Cells(1, 1), QString());
    EXPECT_EQ(status(), QStringLiteral("バインド変数値を入力して下さい。"));
    // Without parameters the grid goes.
    setText(QStringLiteral("select 1"));
    run();
    EXPECT_TRUE(win->grdParam->isHidden());
}

TEST_F(SqlWindow, TheBindRequestOutlastsTheTimeOfEarlierStatements)
{
    setText(QStringLiteral("select 1\r\n;\r\nselect :A"));
    run();
    EXPECT_EQ(status(), QStringLiteral("バインド変数値を入力して下さい。"));
    EXPECT_EQ(firstValue(win->fraData), QStringLiteral("1"));
}

TEST_F(SqlWindow, ABadValueIsTheStatementsError)
{
    setText(QStringLiteral("select :A"));
    run();
    bind(1, QStringLiteral("abc"), QStringLiteral("integer"));
    run();
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONWARNING);
    EXPECT_FALSE(win->fraData->qryData->Active());
}

struct ErrorCase {
    const char *name;
    const char *failing;  // the second of three statements
    const char *message;  // part of the error text
    const char *selected; // what the locator selects: the failing token, or the statement
};

class SqlWindowErrors : public SqlWindow, public testing::WithParamInterface<ErrorCase> {};

TEST_P(SqlWindowErrors, SelectTheFailingStatementAndKeepTheText)
{
    const ErrorCase &c = GetParam();
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS err_pk (a int PRIMARY KEY);"
                                        "INSERT INTO err_pk VALUES (1) ON CONFLICT DO NOTHING")));
    const QString failing = QString::fromUtf8(c.failing);
    const QString script = QStringLiteral("select 1\r\n;\r\n") + failing + QStringLiteral("\r\n;\r\nselect 3");
    setText(script);
    run();
    ASSERT_EQ(sink.requests().size(), 1) << messageTexts().join(u'\n').toStdString();
    const TMessageRequest &box = sink.last();
    EXPECT_EQ(box.Kind, TMessageKind::CheckMessage);
    EXPECT_EQ(box.Flags & 0x70, MB_ICONWARNING);
    EXPECT_TRUE(box.Text.contains(QString::fromUtf8(c.message))) << box.Text.toStdString();
    EXPECT_FALSE(box.Text.contains(QStringLiteral("SQLを実行しました")));
    EXPECT_EQ(box.CheckCaptions, QStringList{QStringLiteral("処理を続行する")});
    // Where the server says where the statement failed, the token there; else the lines.
    const QString selected = QString::fromUtf8(c.selected);
    if (selected.isEmpty()) {
        EXPECT_TRUE(win->txtSQL->SelText().startsWith(failing)) << win->txtSQL->SelText().toStdString();
        EXPECT_EQ(win->txtSQL->SelStart(), 13);
    } else {
        EXPECT_EQ(win->txtSQL->SelText(), selected);
        EXPECT_EQ(win->txtSQL->SelStart(), 13 + failing.indexOf(selected));
    }
    EXPECT_EQ(text(), script);
    // The run stopped: the third statement never ran.
    EXPECT_EQ(win->fraDatas.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Server, SqlWindowErrors,
    testing::Values(ErrorCase{"SyntaxError", "selec 2", "syntax error", "selec"},
                    ErrorCase{"SyntaxErrorInsideTheStatement", "select a frm err_pk", "syntax error", "err_pk"},
                    ErrorCase{"MissingTable", "select * from no_such_table", "no_such_table", "no_such_table"},
                    ErrorCase{"MissingColumn", "select a, nope_col from err_pk", "nope_col", "nope_col"},
                    ErrorCase{"ConstraintViolation", "insert into err_pk values (1)", "duplicate key", ""},
                    ErrorCase{"DivisionByZero", "select 1 / 0", "division by zero", ""},
                    ErrorCase{"DivisionByZeroAmongTheRows", "select 1 / (x - 50) from generate_series(1, 80) x",
                              "division by zero", ""},
                    ErrorCase{"UnterminatedQuote", "select 'abc", "unterminated", "'abc"},
                    ErrorCase{"UnterminatedDollarQuote", "select $$abc", "unterminated", "$$abc"},
                    ErrorCase{"UnterminatedComment", "select 1 /* abc", "unterminated", "/* abc"}),
    [](const testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); });

struct LocatorCase {
    const char *name;
    const char *error;
    const char *selected;
};

class SqlWindowLocator : public SqlWindow, public testing::WithParamInterface<LocatorCase> {};

// The locator's branches for the error texts of the other server kind: a named column,
// a missing table (checked in the ALL_TABLES catalog view of that kind), anything else.
TEST_P(SqlWindowLocator, SelectsWhatTheErrorNames)
{
    const LocatorCase &c = GetParam();
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS all_tables (owner text, table_name text);"
                                        "DELETE FROM all_tables;"
                                        "INSERT INTO all_tables VALUES (upper(current_user), 'EMP')")));
    const QStringList lines = {"select 1", ";", "select e.colx, d.id", "from emp e, dept d", ";", "select 2"};
    setText(lines.join(QStringLiteral("\r\n")));
    win->LocateError(QString::fromUtf8(c.error), 4, 2, lines);
    EXPECT_EQ(win->txtSQL->SelText(), QString::fromUtf8(c.selected));
}

INSTANTIATE_TEST_SUITE_P(
    Branches, SqlWindowLocator,
    testing::Values(LocatorCase{"NamedColumn", "ORA-00904: \"COLX\": invalid identifier", "colx"},
                    LocatorCase{"UnknownColumnSelectsTheStatement", "ORA-00904: \"NOPE\": invalid identifier",
                                "select e.colx, d.id\r\nfrom emp e, dept d\r\n;\r\n"},
                    LocatorCase{"MissingTable", "ORA-00942: table or view does not exist", "dept"},
                    LocatorCase{"OtherErrorSelectsTheStatement", "ERROR: boom",
                                "select e.colx, d.id\r\nfrom emp e, dept d\r\n;\r\n"}),
    [](const testing::TestParamInfo<LocatorCase> &info) { return std::string(info.param.name); });

TEST_F(SqlWindow, ContinuingAfterAnErrorRunsTheRest)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE cont_t (a int)")));
    setText(QStringLiteral("select * from nope_a\r\n;\r\ninsert into cont_t values (1)\r\n;\r\n"
                           "select * from nope_b\r\n;\r\ninsert into cont_t values (2)"));
    sink.answerWith(IDOK, QString(), {true});   // the first error: go on
    sink.answerWith(IDOK, QString(), {true});   // rows affected: quiet
    run();
    ASSERT_EQ(sink.requests().size(), 3) << messageTexts().join(u'\n').toStdString();
    // The flag stays set: the second error is offered checked and the run goes on.
    EXPECT_EQ(sink.requests()[2].Checks, QList<bool>{true});
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM cont_t")), QStringLiteral("2"));
}

TEST_F(SqlWindow, AnErrorInTheLastStatementOffersNoContinue)
{
    setText(QStringLiteral("select 1\r\n;\r\nselect * from nope_last"));
    run();
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().CheckCaptions.isEmpty());
}

TEST_F(SqlWindow, AServerThatGoesAwayIsReportedAndTheTextStays)
{
    const QString script = QStringLiteral("select pg_terminate_backend(pg_backend_pid())\r\n;\r\nselect 2");
    setText(script);
    run();
    ASSERT_GE(sink.requests().size(), 1);
    EXPECT_FALSE(sink.requests().first().Text.isEmpty());
    EXPECT_FALSE(sink.requests().first().Text.contains(QStringLiteral("SQLを実行しました")));
    EXPECT_EQ(text(), script);
    // A later run says so again instead of failing silently.
    setText(QStringLiteral("select 3"));
    run();
    EXPECT_FALSE(sink.last().Text.isEmpty());
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONWARNING);
}

TEST_F(SqlWindow, ASelectionRunsAloneAndKeepsItsSelection)
{
    ScopedValue<bool> partial(Option.UsePartial, true);
    setText(QStringLiteral("select 'first'\r\n;\r\nselect * from nope_partial"));
    win->txtSQL->SetSel(0, 14);
    run();
    EXPECT_TRUE(sink.requests().isEmpty());
    EXPECT_EQ(firstValue(win->fraData), QStringLiteral("first"));
    // An error inside a selection leaves the selection as it was.
    win->txtSQL->SetSel(19, 45);
    ASSERT_EQ(win->txtSQL->SelText(), QStringLiteral("select * from nope_partial"));
    run();
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(win->txtSQL->SelStart(), 19);
    EXPECT_EQ(win->txtSQL->SelLength(), 26);
    // With UsePartial off the whole text runs.
    ScopedValue<bool> whole(Option.UsePartial, false);
    win->txtSQL->SetSel(0, 14);
    run();
    EXPECT_EQ(sink.requests().size(), 2);
}

TEST_F(SqlWindow, FilesOpenInNameOrderAndSaveWithoutAMark)
{
    QTemporaryDir dir;
    SaveTextFile(dir.filePath(QStringLiteral("b.sql")), QStringLiteral("select 'b'\n"));
    SaveTextFile(dir.filePath(QStringLiteral("a.sql")), QStringLiteral("select 'a'\n"));
    win->LoadFiles({dir.filePath(QStringLiteral("b.sql")), dir.filePath(QStringLiteral("a.sql"))});
    EXPECT_EQ(win->txtSQL->Lines()->ToStringList(), (QStringList{"select 'a'", "select 'b'"}));

    // A file that cannot be read leaves the text the user had.
    setText(QStringLiteral("my unsaved work"));
    win->LoadFiles({dir.filePath(QStringLiteral("a.sql")), dir.filePath(QStringLiteral("missing.sql"))});
    EXPECT_EQ(text(), QStringLiteral("my unsaved work"));
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONERROR);

    ScopedValue<int> utf16(Option.Encoding, 3);
    const QString out = dir.filePath(QStringLiteral("out.sql"));
    ASSERT_TRUE(win->SaveToFile(out));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith("\xFF\xFE"));
    EXPECT_EQ(bytes.left(4), QByteArray("m\0y\0", 4));

    // A file that cannot be written says so.
    EXPECT_FALSE(win->SaveToFile(dir.filePath(QStringLiteral("no/such/folder/x.sql"))));
    EXPECT_EQ(text(), QStringLiteral("my unsaved work"));
}

// What opening gives the editor, byte for byte: every line ended by CR LF (whatever ended
// it in the file, a last line without a break included), the encoding read from the mark
// or the option, and several files one after another in name order.
TEST_F(SqlWindow, AnOpenedFileGivesTheSameTextWhateverItsLineEndsAndEncoding)
{
    struct Case {
        const char *name;
        QList<QByteArray> files; // contents of a.sql, b.sql ...
        int encoding;            // Option.Encoding
        QString expected;
    };
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(u"select '日本語'\r\nx"), 30);
    const Case cases[] = {
        {"lf", {"select 1\nfrom t\n"}, 2, u"select 1\r\nfrom t\r\n"_s},
        {"crlf without a last break", {"select 1\r\nfrom t"}, 2, u"select 1\r\nfrom t\r\n"_s},
        {"cr, mixed and empty lines", {"a\rb\n\r\n\r\r\nc"}, 2, u"a\r\nb\r\n\r\n\r\n\r\nc\r\n"_s},
        {"an empty file", {""}, 2, QString()},
        {"one line break", {"\n"}, 2, u"\r\n"_s},
        {"utf-16 by its mark", {utf16}, 2, u"select '日本語'\r\nx\r\n"_s},
        {"the ANSI code page", {QByteArray("select '\x93\xfa\x96\x7b'\n")}, 0, u"select '日本'\r\n"_s},
        {"files one after another", {"a", "", "\n", "b\r\nc\r\n"}, 2, u"a\r\n\r\nb\r\nc\r\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedValue<int> encoding(Option.Encoding, c.encoding);
        QTemporaryDir dir;
        QStringList names;
        for (qsizetype i = 0; i < c.files.size(); ++i) {
            names << dir.filePath(QString(QChar(char16_t(u'a' + i))) + u".sql"_s);
            SaveBinaryFile(names.last(), c.files.at(i));
        }
        setText(u"before"_s);
        win->LoadFiles(names);
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(win->txtSQL->Row(), 0);
    }
}

TEST_F(SqlWindow, TheEditorHeightIsKeptUnderItsKey)
{
    // Shown, so that the window is laid out; the frame's first paint asks for no logon.
    SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
    frame->resize(1200, 900);
    showFrame();
    win->SubWindow()->resize(800, 600);
    QCoreApplication::processEvents();
    const QList<int> sizes = win->splSQL->sizes();
    ASSERT_GE(sizes.size(), 2);
    const int wanted = sizes[0] + 40;
    win->splSQL->setSizes({wanted, sizes[1] - 40, 0});
    win->CloseWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(win);
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key(QStringLiteral("GUI\\EXECSQL")), false));
    EXPECT_EQ(reg.GetInteger(QStringLiteral("SQLHeight"), -1), wanted);
    win = TfrmSQL::Create(conn);
    QCoreApplication::processEvents();
    EXPECT_EQ(win->pnlSQL->height(), wanted);
}

// At its default size the window shows every control of its command row: what does not
// fit beside the bar goes onto a second row instead of behind the bar's overflow arrow;
// a wide window keeps them on one row.
TEST_F(SqlWindow, EveryControlOfTheCommandRowShowsAtTheDefaultSize)
{
    SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
    frame->resize(1400, 900);
    showFrame();
    QCoreApplication::processEvents();
    // The test screen is smaller than the frame asked for, so the frame and then the
    // window were fitted into it; the window is given its default size back in a frame
    // made large again, as on a screen that has the room.
    frame->resize(1400, 900);
    win->SubWindow()->resize(win->SubWindow()->size() + (QSize(640, 480) - win->size()));
    QCoreApplication::processEvents();
    ASSERT_EQ(win->size(), QSize(640, 480));
    EXPECT_EQ(testsupport::OverflowingBars(win), QStringList());
    QList<QWidget *> controls{win->cmbDBName, win->btnShowDesign, win->btnExplan};
    for (QAction *action : win->tolCmd->actions() + win->tolOption->actions())
        if (QWidget *w = win->tolCmd->widgetForAction(action) ? win->tolCmd->widgetForAction(action)
                                                               : win->tolOption->widgetForAction(action))
            if (action->isVisible() && !action->isSeparator())
                controls << w;
    for (QWidget *control : controls) {
        if (control == win->btnExplan && !win->btnExplan->isVisibleTo(win))
            continue;   // without the plan frame's unit
        EXPECT_TRUE(control->isVisibleTo(win)) << control->objectName().toStdString();
        const QRect at(control->mapTo(win, QPoint(0, 0)), control->size());
        EXPECT_TRUE(win->rect().contains(at)) << control->objectName().toStdString();
    }
    EXPECT_GE(win->cmbDBName->width(), 150);
    // The editor starts below the command row, whatever its height.
    EXPECT_GE(win->splSQL->mapTo(win, QPoint(0, 0)).y(), win->pnlName->mapTo(win, QPoint(0, 0)).y() + win->pnlName->height());

    win->SubWindow()->resize(1300, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(win->pnlName->y(), win->tolCmd->y()) << "one row in a wide window";
    EXPECT_EQ(testsupport::OverflowingBars(win), QStringList());
}

TEST_F(SqlWindow, TheBoxFollowsTheConnectionsByIdentity)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS other_s")));
    TfrmObject *second = logon(values(QStringLiteral("other_s")));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(win->cmbDBName->count(), 2);
    EXPECT_EQ(win->cmbDBName->itemText(1), RecParamCaption(second->RecParam(), 2));
    EXPECT_EQ(win->OwnerForm(), conn);
    setText(QStringLiteral("unsaved text"));

    // A caption that changes does not lose the window.
    conn->dbsMain.SetParam(QStringLiteral("MetaDefSchema"), QStringLiteral("renamed"));
    frame->BroadcastDBChange();
    ASSERT_TRUE(win);
    EXPECT_EQ(win->OwnerForm(), conn);
    EXPECT_EQ(win->SelectedConnection(), conn);
    EXPECT_EQ(text(), QStringLiteral("unsaved text"));

    // Another connection that goes leaves the window on its own.
    second->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(win);
    EXPECT_EQ(win->cmbDBName->count(), 1);
    EXPECT_EQ(win->SelectedConnection(), conn);

    // Its own connection going closes it.
    conn->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(win);
}

TEST_F(SqlWindow, TwoConnectionsWithOneCaptionStayApart)
{
    TfrmObject *twin = logon();
    ASSERT_NE(twin, nullptr);
    ASSERT_EQ(RecParamCaption(twin->RecParam(), 2), RecParamCaption(conn->RecParam(), 2));
    QPointer<TfrmSQL> onTwin = TfrmSQL::Create(twin);
    EXPECT_EQ(onTwin->OwnerForm(), twin);
    onTwin->txtSQL->SetText(QStringLiteral("select pg_backend_pid()"));
    onTwin->actExecExecute();
    EXPECT_EQ(firstValue(onTwin->fraData).toInt(), twin->dbsMain.BackendPID());
    // Switching in the box takes the chosen connection.
    onTwin->cmbDBName->setCurrentIndex(0);
    onTwin->cmbDBNameSelect();
    EXPECT_EQ(onTwin->OwnerForm(), conn);
    onTwin->Release();
}

TEST_F(SqlWindow, ClosingDuringARunWaitsForItsEnd)
{
    setText(QStringLiteral("select 1"));
    bool closed = false;
    bool boxEnabled = true;
    // The window asked to close while the run is on asks first, refuses and closes
    // afterwards; the connection cannot change under the run.
    sink.answerWith(IDYES);
    sink.answerWith(IDOK);
    QObject::connect(win->fraData->qryData, &TDBQuery::activeChanged, win, [&](bool active) {
        if (!active)
            return;
        boxEnabled = win->cmbDBName->isEnabled();
        closed = win->SubWindow()->close();
    });
    run();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(boxEnabled);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(win);
}

// The window shown and active, as the user works in it: titles are clicked with the mouse.
class ActiveSqlWindow : public SqlWindow {
protected:
    void SetUp() override
    {
        SqlWindow::SetUp();
        SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
        frame->resize(1200, 900);
        showFrame();
        win->SubWindow()->resize(900, 600);
        ASSERT_TRUE(testsupport::activateChild(*frame, win));
    }
    void clickTitle(TfraData *result, int column)
    {
        QHeaderView *header = result->grdData1->fieldHeader();
        const int logical = header->logicalIndex(column);
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                        header->height() / 2);
        testsupport::click(header->viewport(), at);
    }
    // Runs Text through the menu; how many records its result had read when the grid drew
    // its first record (-1 when it drew none).
    int readAtFirstPaint(const QString &Text)
    {
        setText(Text);
        win->UpdateActions();
        TktDBGrid *grid = win->fraData->VisibleGrid();
        int read = -1;
        grid->OnDrawCell = [&](QPainter &, const QRect &, int recNo, TColumn *, bool) {
            if (recNo >= 1 && read < 0)
                read = win->fraData->qryData->RecordCount();
        };
        const auto unhook = qScopeGuard([grid] { grid->OnDrawCell = nullptr; });
        if (!testsupport::chooseMenuItem(*frame, QStringLiteral("actExec"))
            || !QTest::qWaitFor([this] { return !win->Running(); }, testsupport::kActiveWaitMs)
            || !QTest::qWaitFor([&] { return read >= 0; }, testsupport::kActiveWaitMs))
            return -1;
        return read;
    }
    static QStringList column(TfraData *result, int field)
    {
        QStringList values;
        TDBQuery *q = result->qryData;
        q->FetchAll();
        for (int r = 1; r <= q->RecordCount(); ++r)
            values << q->Fields(field)->AsStringAt(r);
        return values;
    }
};

struct SortCase {
    const char *name;
    const char *statement;
};

class SqlWindowSorts : public ActiveSqlWindow, public testing::WithParamInterface<SortCase> {};

// A click on a title sorts whatever clauses end the statement; the rows stay those the
// statement reads.
TEST_P(SqlWindowSorts, AClickOnATitleSortsTheResult)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sort_t (id int PRIMARY KEY, name text);"
                                        "DELETE FROM sort_t;"
                                        "INSERT INTO sort_t VALUES (1, 'pear'), (2, 'apple'), (3, 'plum'), (4, 'fig')")));
    setText(QString::fromUtf8(GetParam().statement));
    run();
    ASSERT_TRUE(sink.requests().isEmpty()) << messageTexts().join(u'\n').toStdString();
    ASSERT_TRUE(win->fraData->qryData->Active());
    clickTitle(win->fraData, 1);
    EXPECT_TRUE(sink.requests().isEmpty()) << messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(column(win->fraData, 1), QStringList({"apple", "pear", "plum"}));
    clickTitle(win->fraData, 1);
    EXPECT_TRUE(sink.requests().isEmpty()) << messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(column(win->fraData, 1), QStringList({"plum", "pear", "apple"}));
}

INSTANTIATE_TEST_SUITE_P(
    Clauses, SqlWindowSorts,
    testing::Values(SortCase{"Plain", "select id, name from sort_t where id <= 3"},
                    SortCase{"Limit", "select id, name from sort_t where id <= 3 limit 10"},
                    SortCase{"Offset", "select id, name from sort_t where id <= 3 offset 0"},
                    SortCase{"Fetch", "select id, name from sort_t where id <= 3 fetch first 5 rows only"},
                    SortCase{"ForUpdate", "select id, name from sort_t where id <= 3 for update"},
                    SortCase{"ForShare", "select id, name from sort_t where id <= 3 for share"},
                    SortCase{"SemicolonThenComment", "select id, name from sort_t where id <= 3; -- three of them"},
                    SortCase{"LimitInALaterLine", "select id, name\r\nfrom sort_t where id <= 3\r\nlimit 3 -- at most"}),
    [](const testing::TestParamInfo<SortCase> &info) { return std::string(info.param.name); });

// 開く and 保存 as the user does them, through the menu and the file dialogs, on files that
// are not clean UTF-8: a Latin-1 script, one with a NUL byte, a binary file. Opening says
// which encoding and where the text ends before the editor changes; a No keeps the user's
// text. Saving over such a file asks before its bytes are replaced; a No keeps them.
class SqlWindowFiles : public ActiveSqlWindow {
protected:
    QTemporaryDir dir;

    bool open(const QString &Name)
    {
        testsupport::typeIntoFileDialog(Name);
        return testsupport::chooseMenuItem(*frame, u"actOpen"_s);
    }
    bool save(const QString &Name)
    {
        testsupport::typeIntoFileDialog(Name);
        return testsupport::chooseMenuItem(*frame, u"actSave"_s);
    }
    static QByteArray bytesOf(const QString &Name)
    {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(SqlWindowFiles, AFileThatIsNotTextIsToldAtOpenAndKeptAtSave)
{
    const QChar bad(QChar::ReplacementCharacter);
    struct {
        const char *what;
        QByteArray bytes;
        QStringList told;     // in the box at open
        QString shown;        // the editor's text after a yes
        int encoding = 2;     // Option.Encoding
    } cases[] = {
        {"Latin-1 letters", "select 1;\nselect 'caf\xE9', 'd\xE9j\xE0 vu';\n",
         {u"UTF-8 のテキストではありません（2 行目のバイト 0xE9）"_s},
         u"select 1;\r\nselect 'caf"_s + bad + u"', 'd"_s + bad + u"j"_s + bad + u" vu';\r\n"_s},
        {"a NUL byte", QByteArray("select 1;\nselect 2;\0select 3;\n", 30),
         {u"2 行目に NUL 文字があります（全 1 個）"_s},
         u"select 1;\r\nselect 2;"_s + bad + u"select 3;\r\n"_s},
        {"a binary file", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18),
         {u"UTF-8 のテキストではありません（1 行目のバイト 0x89）"_s, u"3 行目に NUL 文字があります（全 3 個）"_s}, {}},
        {"a file cut inside a character", "select '\xE6\x97\xA5\xE6",
         {u"UTF-8 のテキストではありません（1 行目のバイト 0xE6）"_s}, u"select '日"_s + bad + u"\r\n"_s},
        {"a file of one cut byte", "\xC3", {u"UTF-8 のテキストではありません（1 行目のバイト 0xC3）"_s},
         bad + u"\r\n"_s},
        {"a NUL byte and a cut character", QByteArray("select 1;\0\nselect '\xC3", 20),
         {u"UTF-8 のテキストではありません（2 行目のバイト 0xC3）"_s, u"1 行目に NUL 文字があります（全 1 個）"_s},
         u"select 1;"_s + bad + u"\r\nselect '"_s + bad + u"\r\n"_s},
        {"UTF-7 cut inside a character", "select 1;\nselect '+AG", {u"UTF-7 のテキストではありません（2 行目のバイト 0x41）"_s},
         u"select 1;\r\nselect '"_s + bad + u"\r\n"_s, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedValue<int> encoding(Option.Encoding, c.encoding);
        const QString file = dir.filePath(u"script.sql"_s);
        SaveBinaryFile(file, c.bytes);
        setText(u"my unsaved work"_s);
        win->UpdateActions();

        // 開く, いいえ: the editor keeps the user's text.
        qsizetype asked = sink.requests().size();
        sink.answerWith(IDNO);
        ASSERT_TRUE(open(file));
        ASSERT_EQ(sink.requests().size(), asked + 1) << "nothing was said at open";
        for (const QString &part : c.told)
            EXPECT_TRUE(sink.last().Text.contains(part)) << sink.last().Text.toStdString();
        EXPECT_EQ(text(), u"my unsaved work"_s);
        if (c.shown.isNull())
            continue;

        // 開く, はい: the whole file is in the editor, what it could not read marked.
        sink.answerWith(IDYES);
        ASSERT_TRUE(open(file));
        EXPECT_EQ(text(), c.shown);

        // 保存 over the same file, いいえ: its bytes stay as they were.
        asked = sink.requests().size();
        sink.answerWith(IDNO);
        ASSERT_TRUE(save(file));
        ASSERT_EQ(sink.requests().size(), asked + 1) << "the save asked nothing";
        EXPECT_TRUE(sink.last().Text.endsWith(u"保存しますか？"_s)) << sink.last().Text.toStdString();
        EXPECT_EQ(bytesOf(file), c.bytes);

        // 保存, はい: the text as shown is written.
        sink.answerWith(IDYES);
        ASSERT_TRUE(save(file));
        EXPECT_EQ(sink.last().Text, u"ファイルに出力しました。"_s);
        // With the file's line ends: LF, and none after a last line that had none.
        const QString written = TextToLines(c.shown).join(u'\n') + (c.bytes.endsWith('\n') ? u"\n"_s : QString());
        EXPECT_EQ(bytesOf(file), EncodeText(written, GetFileEncoding()));
    }
}

// A file that begins with a byte-order mark opens without a word and, saved over, begins
// with it again: its bytes come back as they were.
TEST_F(SqlWindowFiles, AFileSavedOverKeepsItsByteOrderMark)
{
    struct {
        const char *what;
        int encoding;         // Option.Encoding
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"UTF-8", 2, "\xEF\xBB\xBF" "select 'é';\n", u"select 'é';\r\n"_s},
        {"UTF-16 LE", 3, QByteArray("\xFF\xFE" "a\0\n\0", 6), u"a\r\n"_s},
        {"UTF-16 BE", 4, QByteArray("\xFE\xFF\0a\0\n", 6), u"a\r\n"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedValue<int> encoding(Option.Encoding, c.encoding);
        const QString file = dir.filePath(u"marked.sql"_s);
        SaveBinaryFile(file, c.bytes);
        const qsizetype asked = sink.requests().size();
        ASSERT_TRUE(open(file));
        EXPECT_EQ(sink.requests().size(), asked) << sink.last().Text.toStdString();
        EXPECT_EQ(text(), c.shown);
        win->UpdateActions();
        ASSERT_TRUE(save(file));
        ASSERT_EQ(sink.requests().size(), asked + 1);
        EXPECT_EQ(sink.last().Text, u"ファイルに出力しました。"_s);
        EXPECT_EQ(bytesOf(file), c.bytes);
    }
}

// A file opened and saved over, as it was or with a line typed at its end, comes back
// with its own line ends and bytes. Where the save cannot write what the file held (line
// ends of more than one kind, characters the encoding writes with other bytes), it asks
// first; a No keeps the file's bytes.
TEST_F(SqlWindowFiles, AFileSavedOverKeepsItsLineEndsAndBytes)
{
    struct {
        const char *what;
        int encoding;          // Option.Encoding
        QByteArray bytes;
        QByteArray typed;      // the file after a line "--x" is typed at its end; empty: not asked
        QString told;          // asked at the save; empty: saved without a word
        QByteArray saved;      // the file after a yes
    } cases[] = {
        {"CR LF", 2, "select 1\r\nfrom t\r\n", "select 1\r\nfrom t\r\n--x\r\n", {}, {}},
        {"CR LF without a last one", 2, "select 1\r\nfrom t", "select 1\r\nfrom t\r\n--x", {}, {}},
        {"lone CR", 2, "select 1\rfrom t\r", "select 1\rfrom t\r--x\r", {}, {}},
        {"CR LF in SHIFT-JIS", 0, "select '\x93\xFA'\r\n", "select '\x93\xFA'\r\n--x\r\n", {}, {}},
        {"mixed line ends", 2, "select 1\r\nfrom t\n", {},
         u"改行は CR LF と LF が混在しています。\n上書きすると改行はすべて CR LF になり、元の改行は戻りません。"_s,
         "select 1\r\nfrom t\r\n"},
        {"NEC-selected IBM characters", 0, "select '\xED\x40'\r\n", {},
         u"1 行目の文字「纊」は、SHIFT-JIS で書き直すと元と違うバイトになります。"_s, "select '\xFA\x5C'\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedValue<int> encoding(Option.Encoding, c.encoding);
        const QString file = dir.filePath(u"ends.sql"_s);
        SaveBinaryFile(file, c.bytes);
        qsizetype asked = sink.requests().size();
        ASSERT_TRUE(open(file));
        ASSERT_EQ(sink.requests().size(), asked) << sink.last().Text.toStdString();
        win->UpdateActions();
        if (c.told.isEmpty()) {
            ASSERT_TRUE(save(file));
            ASSERT_EQ(sink.requests().size(), asked + 1);
            EXPECT_EQ(sink.last().Text, u"ファイルに出力しました。"_s);
            EXPECT_EQ(bytesOf(file), c.bytes);

            // A line typed at the end ends as the file's lines do.
            testsupport::click(win->txtSQL, win->txtSQL->rect().center());
            testsupport::pressKeys(win, QKeySequence(Qt::CTRL | Qt::Key_End));
            testsupport::typeTextTo(win, u"--x"_s);
            if (c.bytes.endsWith('\r') || c.bytes.endsWith('\n'))
                testsupport::pressKeys(win, QKeySequence(Qt::Key_Return));
            ASSERT_TRUE(save(file));
            EXPECT_EQ(sink.last().Text, u"ファイルに出力しました。"_s);
            EXPECT_EQ(bytesOf(file), c.typed);
            continue;
        }
        // 保存, いいえ: the file keeps its bytes; はい: the text as shown is written.
        sink.answerWith(IDNO);
        ASSERT_TRUE(save(file));
        ASSERT_EQ(sink.requests().size(), asked + 1);
        EXPECT_TRUE(sink.last().Text.contains(c.told)) << sink.last().Text.toStdString();
        EXPECT_TRUE(sink.last().Text.endsWith(u"保存しますか？"_s));
        EXPECT_EQ(bytesOf(file), c.bytes);
        sink.answerWith(IDYES);
        ASSERT_TRUE(save(file));
        EXPECT_EQ(sink.last().Text, u"ファイルに出力しました。"_s);
        EXPECT_EQ(bytesOf(file), c.saved);
    }
}

TEST_F(ActiveSqlWindow, ASortTheServerRefusesKeepsTheRowsOnScreen)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE sort_work (id int)")));
    // A plain read of a table: the sort stops it without asking, as nothing it did goes back.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE sort_rows AS SELECT g FROM generate_series(1, 200000) g")));
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in the user's transaction" : "without a transaction");
        const qsizetype shown = sink.requests().size();
        // The user's own work, not committed yet, must outlive the refused sort.
        if (inTransaction) {
            conn->ExecuteSQL(QStringLiteral("BEGIN"));
            conn->ExecuteSQL(QStringLiteral("INSERT INTO sort_work VALUES (1)"));
        }
        // The rows come at once; sorted, the server must compute all of them and fails.
        setText(QStringLiteral("select g, 1 / (g - 150000) as boom from sort_rows"));
        run();
        ASSERT_EQ(sink.requests().size(), shown) << messageTexts().join(u'\n').toStdString();
        clickTitle(win->fraData, 1);
        ASSERT_EQ(sink.requests().size(), shown + 1);
        EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("division by zero"))) << sink.last().Text.toStdString();
        TDBQuery *q = win->fraData->qryData;
        ASSERT_TRUE(q->Active());
        EXPECT_GT(q->RecordCount(), 0);
        EXPECT_EQ(q->Fields(0)->AsString(), QStringLiteral("1"));
        EXPECT_TRUE(win->fraData->Sort().isEmpty());
        if (inTransaction) {
            TDBConnection *session = conn->MainConnection();
            EXPECT_EQ(session->TransactionStatus(), TDBTxStatus::InTransaction);
            auto *work = conn->OpenSQL(QStringLiteral("SELECT count(*) FROM sort_work"));
            EXPECT_EQ(work->Fields(0)->AsString(), QStringLiteral("1"));
            // A sort the server accepts reads its rows and leaves the transaction open.
            setText(QStringLiteral("select g from generate_series(1, 3) g"));
            run();
            clickTitle(win->fraData, 0);
            clickTitle(win->fraData, 0);
            EXPECT_EQ(sink.requests().size(), shown + 1) << messageTexts().join(u'\n').toStdString();
            EXPECT_EQ(column(win->fraData, 0), QStringList({"3", "2", "1"}));
            EXPECT_EQ(session->TransactionStatus(), TDBTxStatus::InTransaction);
            conn->ExecuteSQL(QStringLiteral("ROLLBACK"));
        }
    }
}

// SELECT ... INTO makes a table: typed into the window and run with its button, it
// reports the rows it wrote, as the other changing statements do, opens no empty result
// page, and makes exactly the table it names, never the name's twin.
TEST_F(ActiveSqlWindow, SelectIntoReportsItsRowsAndOpensNoResultPage)
{
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    QWidget *runButton = win->tolCmd->widgetForAction(win->actExec);
    ASSERT_NE(runButton, nullptr);
    for (const testdb::TwinName &t : testdb::twinNames()) {
        SCOPED_TRACE(t.label);
        const QString name = testdb::exactIdent(t.name);
        ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS %1; DROP TABLE IF EXISTS %2; CREATE TABLE %2 (n int)"_s.arg(
            name, testdb::exactIdent(t.twin))));
        const QString typed = db->scalar(u"SELECT quote_ident(%1)"_s.arg(testdb::exactLiteral(t.name)));
        const QString statement = u"select g as n, 'x' || g as s into "_s + typed + u" from generate_series(1, 3) g"_s;
        const testdb::CatalogSnapshot before = testdb::catalogSnapshot(*db);
        testsupport::click(win->txtSQL);
        testsupport::keyTo(win->txtSQL, Qt::Key_A, Qt::ControlModifier);
        testsupport::keyTo(win->txtSQL, Qt::Key_Delete);
        ASSERT_EQ(text(), QString());
        // The click may leave the caret past the end of the empty line.
        testsupport::keyTo(win->txtSQL, Qt::Key_Home, Qt::ControlModifier);
        testsupport::typeTextTo(win->txtSQL, statement);
        ASSERT_EQ(text(), statement);
        const qsizetype shown = sink.requests().size();
        sink.answerWith(IDOK);
        testsupport::click(runButton);
        EXPECT_EQ(messageTexts().mid(shown), QStringList{u" SQLを実行しました。\n(対象：3 レコード )"_s});
        EXPECT_EQ(db->scalar(u"SELECT string_agg(s, ',' ORDER BY n) FROM "_s + name), u"x1,x2,x3"_s);
        EXPECT_EQ(win->pagData->count(), 1);
        EXPECT_FALSE(win->fraData->qryData->Active());
        QStringList changes = testdb::catalogChanges(before, testdb::catalogSnapshot(*db));
        changes.sort();
        EXPECT_EQ(changes, (QStringList{u"+ column public.%1.n"_s.arg(typed), u"+ column public.%1.s"_s.arg(typed),
                                        u"+ relation public.%1"_s.arg(typed)}));
    }
}

// A line break typed inside a literal reaches the server as LF, as psql sends it: the
// value stored is the one psql would store.
TEST_F(ActiveSqlWindow, ALineBreakTypedInALiteralIsStoredAsLf)
{
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    QWidget *runButton = win->tolCmd->widgetForAction(win->actExec);
    ASSERT_NE(runButton, nullptr);
    ASSERT_TRUE(db->exec(u"CREATE TABLE crlf_t (v text)"_s));
    testsupport::click(win->txtSQL);
    testsupport::keyTo(win->txtSQL, Qt::Key_A, Qt::ControlModifier);
    testsupport::keyTo(win->txtSQL, Qt::Key_Delete);
    testsupport::keyTo(win->txtSQL, Qt::Key_Home, Qt::ControlModifier);
    testsupport::typeTextTo(win->txtSQL, u"insert into crlf_t values ('line1"_s);
    testsupport::keyTo(win->txtSQL, Qt::Key_Return);
    testsupport::typeTextTo(win->txtSQL, u"line2')"_s);
    sink.answerWith(IDOK);
    testsupport::click(runButton);
    EXPECT_EQ(db->scalar(u"SELECT string_agg((v = E'line1\\nline2')::text || length(v), ',') FROM crlf_t"_s),
              u"true11"_s);
}

struct LockWaitCase {
    const char *name;
    bool escape; // Esc ends the wait; else the other session lets the row go
};

class SqlWindowLockWaits : public ActiveSqlWindow, public testing::WithParamInterface<LockWaitCase> {};

// The time a status text shows, in milliseconds; -1 when it shows none.
qint64 shownMilliseconds(const QString &Text)
{
    static const QRegularExpression time(u"(\\d\\d):(\\d\\d):(\\d\\d)(?:\\.(\\d\\d\\d))?"_s);
    const QRegularExpressionMatch m = time.match(Text);
    if (!m.hasMatch())
        return -1;
    return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 + m.captured(3).toLongLong()) * 1000
           + m.captured(4).toLongLong();
}

// A statement that waits for a row another session has locked says that it waits, for
// how long and that Esc stops it, while the window keeps painting; afterwards the run's
// time is the time it took, whether Esc ended the wait or the lock went away.
TEST_P(SqlWindowLockWaits, AStatementWaitingForALockSaysSoAndReportsItsTime)
{
    ASSERT_TRUE(db->exec(
        u"DROP TABLE IF EXISTS lock_w; CREATE TABLE lock_w (id int PRIMARY KEY, v text); INSERT INTO lock_w VALUES (1, 'a')"_s));
    TDBConnection holder;
    ASSERT_TRUE(dbtest::open(holder, *db));
    holder.ExecSQL(u"BEGIN"_s);
    holder.ExecSQL(u"SELECT * FROM lock_w WHERE id = 1 FOR UPDATE"_s);
    setText(u"update lock_w set v = 'w' where id = 1"_s);
    win->UpdateActions();
    QString waitText;
    bool acted = false;
    // A wait that says nothing still ends, so that the test fails instead of hanging.
    const QDeadlineTimer silent(10000);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString shown = status();
        const bool says = shown.startsWith(u"サーバの応答を待っています"_s) && shownMilliseconds(shown) >= 1000;
        if (acted || (!says && !silent.hasExpired()))
            return;
        acted = true;
        if (says)
            waitText = shown;
        if (GetParam().escape)
            testsupport::keyTo(frame.get(), Qt::Key_Escape);
        else
            holder.ExecSQL(u"COMMIT"_s);
    });
    poll.start();
    sink.answerWith(IDOK);
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"actExec"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !win->Running(); }, testsupport::kActiveWaitMs));
    poll.stop();
    ASSERT_FALSE(waitText.isEmpty()) << "the wait said nothing: " << status().toStdString();
    EXPECT_TRUE(waitText.contains(u"[ESC]キーを押すと処理を中断"_s)) << waitText.toStdString();
    ASSERT_FALSE(sink.requests().isEmpty());
    if (GetParam().escape) {
        EXPECT_TRUE(sink.last().Text.contains(u"canceling statement due to user request"_s)) << sink.last().Text.toStdString();
        EXPECT_EQ(db->scalar(u"SELECT v FROM lock_w"_s), u"a"_s);
    } else {
        EXPECT_EQ(sink.last().Text, RowsAffectedText(1));
        EXPECT_EQ(db->scalar(u"SELECT v FROM lock_w"_s), u"w"_s);
    }
    const QString after = status();
    EXPECT_TRUE(after.startsWith(u"処理時間(HH:MM:SS.Ms)："_s)) << after.toStdString();
    EXPECT_GE(shownMilliseconds(after), shownMilliseconds(waitText)) << after.toStdString();
    if (GetParam().escape)
        holder.ExecSQL(u"ROLLBACK"_s);
}

INSTANTIATE_TEST_SUITE_P(Waits, SqlWindowLockWaits,
                         testing::Values(LockWaitCase{"StoppedByEsc", true}, LockWaitCase{"LockLetGo", false}),
                         [](const testing::TestParamInfo<LockWaitCase> &info) { return std::string(info.param.name); });

// A locking query shows the rows it locked, and the locks stay in the user's transaction.
// The colouring of a large text just opened goes on in short slices between which keys
// are handled: keys typed at its end right after opening are in the text while the scan
// has not reached it yet, and the scan then finishes by itself.
TEST_F(ActiveSqlWindow, KeysRightAfterOpeningALargeFileComeBeforeTheColouringEnds)
{
    QTemporaryDir dir;
    QByteArray script;
    for (int i = 0; i < 200000; ++i)
        script += "select " + QByteArray::number(i) + " from t /* note */\n";
    const QString file = dir.filePath(u"big.sql"_s);
    SaveBinaryFile(file, script);
    win->LoadFiles({file});
    TktMemo *memo = win->txtSQL;
    memo->setFocus();
    QWindow *window = frame->windowHandle();
    QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents(); // the end painted, one slice of the scan
    const TEditorScreenStrings *rows = memo->InternalList();
    EXPECT_LT(rows->ScannedCount(), rows->Count());
    for (const char c : {'-', '-', 'x'})
        QTest::keyClick(window, c);
    EXPECT_LT(rows->ScannedCount(), rows->Count());
    EXPECT_TRUE(memo->Lines()->Text().endsWith(u"\r\n--x"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows->ScannedCount() == rows->Count(); }, 120000));
}

// A Run paints its first rows once it has what they need: it does not first read a batch
// of the records the server has already sent.
TEST_F(ActiveSqlWindow, TheFirstRowsArePaintedBeforeTheRestIsRead)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS first_screen AS"
                                        " SELECT g AS id, md5(g::text) AS v FROM generate_series(1, 50000) g")));
    const int read = readAtFirstPaint(QStringLiteral("select * from first_screen"));
    EXPECT_GT(read, 0);
    // The Run's first hundred records, which make an error among them the statement's, and
    // no more than as many again that had arrived with them.
    EXPECT_LE(read, 200);
    EXPECT_FALSE(win->fraData->qryData->FetchedAll());
}

// A result of a few hundred rows is painted from its first records too, and then read to
// its end at once: its session is free and its key is looked up.
TEST_F(ActiveSqlWindow, ASmallResultEndsOnceItsFirstRowsArePainted)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS few_rows (id int PRIMARY KEY, v text);"
                                        " INSERT INTO few_rows SELECT g, md5(g::text) FROM generate_series(1, 400) g"
                                        " ON CONFLICT DO NOTHING")));
    const int read = readAtFirstPaint(QStringLiteral("select * from few_rows"));
    EXPECT_GT(read, 0);
    EXPECT_LE(read, 200);
    TDBQuery *query = win->fraData->qryData;
    ASSERT_TRUE(QTest::qWaitFor([query] { return query->FetchedAll() && !query->KeyLookupPending(); },
                                testsupport::kActiveWaitMs));
    EXPECT_EQ(query->RecordCount(), 400);
    EXPECT_TRUE(query->CanModify());
    EXPECT_FALSE(query->Connection()->Busy());
}

// The last rows of a small result may come well after its first (a busy server, a slow
// function): they are read once they come, however late, and the session is then free.
// Here the last row waits for a lock another session holds until the first rows are on
// screen.
TEST_F(ActiveSqlWindow, ASmallResultWhoseLastRowsComeLateIsReadToItsEnd)
{
    TDBConnection holder;
    ASSERT_TRUE(dbtest::open(holder, *db));
    holder.ExecSQL(u"SELECT pg_advisory_lock(7400)"_s);
    const int read = readAtFirstPaint(u"select g, repeat('x', 200) as pad,"
                                      u" case when g = 300 then pg_advisory_lock_shared(7400)::text end as late"
                                      u" from generate_series(1, 300) g"_s);
    EXPECT_GT(read, 0);
    TDBQuery *query = win->fraData->qryData;
    // The window has read what arrived and waits for nothing: the last row is still held.
    QTest::qWait(100);
    EXPECT_FALSE(query->FetchedAll());
    holder.ExecSQL(u"SELECT pg_advisory_unlock(7400)"_s);
    ASSERT_TRUE(QTest::qWaitFor([query] { return query->FetchedAll(); }, testsupport::kActiveWaitMs));
    EXPECT_EQ(query->RecordCount(), 300);
    EXPECT_FALSE(query->Connection()->Busy());
}

TEST_F(SqlWindow, AQueryThatLocksRowsShowsThemAndKeepsTheLocks)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE lock_t (id int PRIMARY KEY);"
                                        "INSERT INTO lock_t SELECT generate_series(1, 3)")));
    conn->ExecuteSQL(QStringLiteral("BEGIN"));
    for (const char *statement : {"select * from lock_t for update;", "select * from lock_t for share"}) {
        setText(QString::fromUtf8(statement));
        run();
        EXPECT_TRUE(sink.requests().isEmpty()) << messageTexts().join(u'\n').toStdString();
        ASSERT_TRUE(win->fraData->qryData->Active()) << statement;
        EXPECT_EQ(win->fraData->qryData->RecordCount(), 3) << statement;
        EXPECT_EQ(win->pagData->count(), 1);
    }
    TDBConnection other;
    ASSERT_TRUE(dbtest::open(other, *db));
    EXPECT_THROW(other.ExecSQL(QStringLiteral("SELECT * FROM lock_t WHERE id = 3 FOR UPDATE NOWAIT")), EDBError);
    conn->ExecuteSQL(QStringLiteral("ROLLBACK"));
    EXPECT_NO_THROW(other.ExecSQL(QStringLiteral("SELECT * FROM lock_t WHERE id = 3 FOR UPDATE NOWAIT")));
}

// Another window's statement on the same session does not take the rest of a large result
// into memory: the result keeps what it read and says the rest was not read. The run's own
// later statements still find every row of the earlier ones.
TEST_F(SqlWindow, AnotherWindowsStatementLeavesALargeResultUnread)
{
    setText(QStringLiteral("select g from generate_series(1, 30000) g\r\n;\r\nselect 'second'"));
    run();
    ASSERT_EQ(win->fraDatas.size(), 2);
    EXPECT_TRUE(win->fraData->qryData->FetchedAll());
    EXPECT_EQ(win->fraData->qryData->RecordCount(), 30000);

    // A plain read of a table, which a stop cannot undo anything of.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE large_rows AS SELECT g FROM generate_series(1, 2000000) g")));
    setText(QStringLiteral("select g from large_rows"));
    run();
    TDBQuery *large = win->fraData->qryData;
    ASSERT_FALSE(large->FetchedAll());
    const int read = large->RecordCount();
    QPointer<TfrmSQL> other = TfrmSQL::Create(conn);
    other->txtSQL->SetText(QStringLiteral("select 'other'"));
    other->actExecExecute();
    EXPECT_EQ(firstValue(other->fraData), QStringLiteral("other"));
    EXPECT_TRUE(large->Active());
    EXPECT_TRUE(large->FetchStopped());
    EXPECT_LT(large->RecordCount(), 2000000);
    EXPECT_GE(large->RecordCount(), read);
    EXPECT_FALSE(win->fraData->lblFetchState->isHidden());
    EXPECT_TRUE(win->fraData->lblFetchState->text().contains(QStringLiteral("残りの行は読み込まれていません")));
    other->Release();
}

} // namespace

namespace {

// How the user's transaction ends while a large result is still unread.
struct TransactionEndCase {
    const char *name;
    std::vector<const char *> menuItems; // chosen in order from the menu bar
};

class SqlWindowTransactionEnds : public ActiveSqlWindow, public testing::WithParamInterface<TransactionEndCase> {};

// With the transaction left to the user, a result reads its rows as they come, in a
// savepoint of its own. The end of the transaction, a commit as a rollback, stops the reading
// there: the result keeps its rows and says that the rest was not read, nothing more goes
// to the server for it, and the session's transaction stays usable. (A cursor held past the
// commit would have the server compute the whole rest at the commit, and an error in it
// fail the commit.)
TEST_P(SqlWindowTransactionEnds, AResultWhoseCursorEndedSaysSoAndSendsNothingToIt)
{
    const TransactionEndCase &c = GetParam();
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS big AS"
                                        " SELECT g AS id, 'row ' || g AS v FROM generate_series(1, 200000) g")));
    ScopedValue<bool> manual(Option.UpdateToCommit, false);
    frame->UpdateToCommitChanged(true);
    TDBConnection *session = conn->MainConnection();
    // The user's first statement begins the transaction.
    ASSERT_TRUE(session->ManualTransactions());

    setText(QStringLiteral("select * from big"));
    win->UpdateActions();
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, QStringLiteral("actExec")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !win->Running(); }, testsupport::kActiveWaitMs));
    ASSERT_TRUE(sink.requests().isEmpty()) << messageTexts().join(u'\n').toStdString();
    TfraData *result = win->fraData;
    TDBQuery *q = result->qryData;
    ASSERT_TRUE(q->Active());
    ASSERT_FALSE(q->FetchedAll());
    const int shown = q->RecordCount();

    QStringList sentAfterEnd;
    const QStringList sent = testsupport::StatementsSent(*session, [&] {
        for (const char *item : c.menuItems)
            ASSERT_TRUE(testsupport::chooseMenuItem(*frame, QString::fromLatin1(item))) << item;
        ASSERT_TRUE(testsupport::activateChild(*frame, win));
        testsupport::click(result->grdData1->viewport(), result->grdData1->GetCellRect(1, 0).center());
        testsupport::keyTo(result->grdData1, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
    });
    EXPECT_TRUE(sink.requests().isEmpty()) << messageTexts().join(u'\n').toStdString();
    // The last end of the transaction: a rollback with no transaction open sends nothing.
    const qsizetype end = std::max(sent.lastIndexOf(QStringLiteral("ROLLBACK")), sent.lastIndexOf(QStringLiteral("COMMIT")));
    ASSERT_GE(end, 0) << sent.join(u'\n').toStdString();
    const QStringList fetches = sent.mid(end).filter(QRegularExpression(QStringLiteral("^FETCH ")));
    EXPECT_TRUE(fetches.isEmpty()) << fetches.join(u'\n').toStdString();
    EXPECT_TRUE(q->Active());
    EXPECT_TRUE(q->FetchStopped());
    EXPECT_EQ(q->RecordCount(), shown);
    EXPECT_FALSE(result->lblFetchState->isHidden());
    EXPECT_EQ(result->lblFetchState->text(),
              u"結果の読み込みを %1 件で止めました。残りの行は読み込まれていません。"_s.arg(shown));
    // The user's next statement begins the next transaction.
    EXPECT_EQ(session->TransactionStatus(), TDBTxStatus::Idle);
    EXPECT_NO_THROW(conn->ExecuteSQL(QStringLiteral("select 1")));
    EXPECT_EQ(session->TransactionStatus(), TDBTxStatus::InTransaction);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SqlWindowTransactionEnds,
    testing::Values(TransactionEndCase{"Rollback", {"actDBRollback"}},
                    TransactionEndCase{"CommitThenRollback", {"actDBCommit", "actDBRollback"}}),
    [](const testing::TestParamInfo<TransactionEndCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// How a statement of the user's ends in a manual transaction.
enum class StatementEnd { ServerError, EscKey, OtherSessionCancel, ProcedureCommits };

struct ManualStatementCase {
    const char *name;
    StatementEnd end;
    const char *statement;
    const char *told; // a part of the box's text
};

// The window active on a table of the user's, driven through the menu.
class ManualSqlWindow : public ActiveSqlWindow {
protected:
    void SetUp() override
    {
        ActiveSqlWindow::SetUp();
        ASSERT_TRUE(db->exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS aud_t (a int, b text);"
            "CREATE OR REPLACE PROCEDURE commits_inside() LANGUAGE plpgsql"
            " AS $$BEGIN INSERT INTO aud_t VALUES (5, 'p'); COMMIT; END$$")));
    }
    // Runs Text through the menu, as the user does, until the run has ended.
    void runByMenu(const QString &Text)
    {
        setText(Text);
        win->UpdateActions();
        ASSERT_TRUE(testsupport::chooseMenuItem(*frame, QStringLiteral("actExec")));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !win->Running(); }, testsupport::kActiveWaitMs));
    }
    // Calls Work once, while the main session waits for the statement Text.
    void whileWaitingFor(const QString &Text, std::function<void()> Work)
    {
        auto *poll = new QTimer(win);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [this, poll, Text, Work] {
            TDBConnection *session = conn->MainConnection();
            if (!session->Waiting() || !session->TraceTexts().join(u'\n').contains(Text))
                return;
            poll->stop();
            Work();
        });
        poll->start();
    }
    QString inSession(const QString &sql) const { return conn->MainConnection()->ExecSQLScalar(sql).toString(); }
    // The texts of the boxes shown since the first From were.
    QStringList textsSince(qsizetype From) const { return messageTexts().mid(From); }
};

class SqlWindowManualStatements : public ManualSqlWindow, public testing::WithParamInterface<ManualStatementCase> {};

// With the transaction left to the user, a statement that fails or is cancelled goes back to
// where it began: the work before it stays pending in a transaction that still takes
// statements, the user is told what was undone, and a commit then stores the earlier work.
TEST_P(SqlWindowManualStatements, LeaveTheWorkBeforeThemPending)
{
    const ManualStatementCase &c = GetParam();
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM aud_t")));
    ScopedValue<bool> manual(Option.UpdateToCommit, false);
    frame->UpdateToCommitChanged(true);
    TDBConnection *session = conn->MainConnection();
    session->SetTraceEnabled(true);
    // The user's first statement begins the transaction.
    ASSERT_TRUE(session->ManualTransactions());

    sink.answerWith(IDOK);
    runByMenu(QStringLiteral("insert into aud_t values (77, 'keep me')"));
    qsizetype asked = sink.requests().size();

    const QString statement = QString::fromUtf8(c.statement);
    if (c.end == StatementEnd::EscKey)
        whileWaitingFor(statement, [this] { testsupport::keyToSoon(frame.get(), Qt::Key_Escape); });
    else if (c.end == StatementEnd::OtherSessionCancel)
        whileWaitingFor(statement, [this, session] {
            db->exec(QStringLiteral("SELECT pg_cancel_backend(%1)").arg(session->BackendPID()));
        });
    runByMenu(statement);

    ASSERT_EQ(textsSince(asked).size(), 1) << messageTexts().join(u'\n').toStdString();
    const QString told = sink.last().Text;
    EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("この文による変更を取り消しました。それより前の変更はトランザクションに残っています")))
        << told.toStdString();
    EXPECT_EQ(session->TransactionStatus(), TDBTxStatus::InTransaction);
    EXPECT_EQ(inSession(QStringLiteral("SELECT string_agg(a::text, ',') FROM aud_t")), QStringLiteral("77"));

    // The next statement works, and the frame's commit stores the work before the failure.
    asked = sink.requests().size();
    runByMenu(QStringLiteral("select 'usable'"));
    EXPECT_TRUE(textsSince(asked).isEmpty()) << messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(firstValue(win->fraData), QStringLiteral("usable"));
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, QStringLiteral("actDBCommit")));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(a::text, ',') FROM aud_t")), QStringLiteral("77"));
    session->SetTraceEnabled(false);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SqlWindowManualStatements,
    testing::Values(
        ManualStatementCase{"ServerError", StatementEnd::ServerError, "insert into aud_t values ('x', 'bad')",
                            "invalid input syntax for type integer"},
        ManualStatementCase{"EscKey", StatementEnd::EscKey, "select g, pg_sleep(0.01) from generate_series(1, 450) g",
                            "canceling statement due to user request"},
        ManualStatementCase{"OtherSessionCancel", StatementEnd::OtherSessionCancel,
                            "update aud_t set b = 'slow' where a = 77 and pg_sleep(30) is not null",
                            "canceling statement due to user request"},
        ManualStatementCase{"ProcedureCommits", StatementEnd::ProcedureCommits, "call commits_inside()",
                            "このプロシージャは内部で COMMIT または ROLLBACK を行うため、開いているトランザクションの中では実行できません。"
                            "「編集時に自動的に COMMIT する」がオフの間は、接続のトランザクションが常に開いています。"}),
    [](const testing::TestParamInfo<ManualStatementCase> &info) { return std::string(info.param.name); });

// The user's own savepoints keep their meaning around the window's own: a failed statement
// after SAVEPOINT goes back only to before itself, ROLLBACK TO and RELEASE reach the user's
// savepoint, and nothing meets an aborted transaction.
TEST_F(ManualSqlWindow, TheUsersOwnSavepointsKeepWorking)
{
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM aud_t")));
    ScopedValue<bool> manual(Option.UpdateToCommit, false);
    frame->UpdateToCommitChanged(true);
    sink.answerWith(IDOK, QString(), {true}); // the error: go on
    sink.answerWith(IDOK, QString(), {true}); // rows affected: quiet
    runByMenu(QStringLiteral("insert into aud_t values (1, 'before')\r\n;\r\nsavepoint mine\r\n;\r\n"
                             "insert into aud_t values (2, 'inside')\r\n;\r\nselect * from no_such_table\r\n;\r\n"
                             "insert into aud_t values (3, 'after the error')"));
    EXPECT_EQ(inSession(QStringLiteral("SELECT string_agg(a::text, ',' ORDER BY a) FROM aud_t")), QStringLiteral("1,2,3"));
    sink.answerWith(IDOK, QString(), {true});
    runByMenu(QStringLiteral("rollback to savepoint mine\r\n;\r\ninsert into aud_t values (4, 'again')\r\n;\r\n"
                             "release savepoint mine"));
    EXPECT_EQ(inSession(QStringLiteral("SELECT string_agg(a::text, ',' ORDER BY a) FROM aud_t")), QStringLiteral("1,4"));
    for (const QString &text : messageTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("current transaction is aborted"))) << text.toStdString();
    EXPECT_EQ(conn->MainConnection()->TransactionStatus(), TDBTxStatus::InTransaction);
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, QStringLiteral("actDBRollback")));
}

// An error inside a function says where, as psql does: the function and its line, and the
// statement inside it that failed.
TEST_F(ManualSqlWindow, AnErrorInsideAFunctionSaysWhereInTheBox)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE OR REPLACE FUNCTION ctx_div(d int) RETURNS int LANGUAGE plpgsql AS $$\n"
                                        "BEGIN\n"
                                        "  RETURN 10 / d;\n"
                                        "END$$;"
                                        "CREATE OR REPLACE FUNCTION ctx_missing() RETURNS void LANGUAGE plpgsql AS $$\n"
                                        "BEGIN\n"
                                        "  PERFORM 1;\n"
                                        "  PERFORM * FROM ctx_no_such_table;\n"
                                        "END$$")));
    const struct {
        const char *statement;
        const char *where;
    } cases[] = {
        {"select ctx_div(0)", "ERROR: division by zero\nCONTEXT:  PL/pgSQL function ctx_div(integer) line 3 at RETURN"},
        {"select ctx_missing()",
         "ERROR: relation \"ctx_no_such_table\" does not exist\nQUERY:  SELECT * FROM ctx_no_such_table\n"
         "CONTEXT:  PL/pgSQL function ctx_missing() line 4 at PERFORM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        const qsizetype asked = sink.requests().size();
        runByMenu(QString::fromUtf8(c.statement));
        const QStringList told = textsSince(asked);
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told.first().startsWith(QString::fromUtf8(c.where))) << told.first().toStdString();
    }
}

// With auto-commit on the window sends the user's statements as they are: no savepoint of
// its own, and a failed statement inside a BEGIN of the user's fails that transaction.
TEST_F(ManualSqlWindow, WithAutoCommitOnNothingIsAdded)
{
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM aud_t")));
    TDBConnection *session = conn->MainConnection();
    session->SetTraceEnabled(true);
    session->ClearTrace();
    sink.answerWith(IDOK, QString(), {true});
    sink.answerWith(IDOK, QString(), {true});
    runByMenu(QStringLiteral("begin\r\n;\r\ninsert into aud_t values (1, 'x')\r\n;\r\nselect 1/0\r\n;\r\nselect 2"));
    EXPECT_FALSE(session->TraceTexts(true).join(u'\n').contains(QStringLiteral("SAVEPOINT"))) << session->TraceTexts(true).join(u'\n').toStdString();
    EXPECT_EQ(session->TransactionStatus(), TDBTxStatus::Failed);
    conn->ExecuteSQL(QStringLiteral("ROLLBACK"));
    session->SetTraceEnabled(false);
}

// A lost connection (another session ends the backend) while a result is unfinished, read
// through a cursor of the user's transaction (auto-commit off) or streamed (on): the result
// keeps its rows, says that the rest was not read and why, and the box says in the
// program's words that the connection was lost.
class SqlWindowLostConnection : public ManualSqlWindow, public testing::WithParamInterface<bool> {};

TEST_P(SqlWindowLostConnection, EndsAnUnfinishedResultAndSaysSo)
{
    const bool autoCommit = GetParam();
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS big AS"
                                        " SELECT g AS id, 'row ' || g AS v FROM generate_series(1, 200000) g")));
    ScopedValue<bool> mode(Option.UpdateToCommit, autoCommit);
    if (!autoCommit)
        frame->UpdateToCommitChanged(true);
    runByMenu(QStringLiteral("select * from big"));
    ASSERT_TRUE(sink.requests().isEmpty()) << messageTexts().join(u'\n').toStdString();
    TfraData *result = win->fraData;
    TDBQuery *q = result->qryData;
    ASSERT_FALSE(q->FetchedAll());
    const int pid = conn->MainConnection()->BackendPID();
    ASSERT_TRUE(db->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == u"0"_s; },
        testsupport::kActiveWaitMs));
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    testsupport::click(result->grdData1->viewport(), result->grdData1->GetCellRect(1, 0).center());
    testsupport::keyTo(result->grdData1, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();

    ASSERT_FALSE(sink.requests().isEmpty());
    // The server's FATAL text follows when it reached the program before the socket closed.
    EXPECT_TRUE(sink.requests().first().Text.startsWith(QStringLiteral("データベースとの接続が切断されました。")))
        << sink.requests().first().Text.toStdString();
    EXPECT_TRUE(q->FetchStopped());
    EXPECT_LT(q->RecordCount(), 200000);
    EXPECT_FALSE(result->lblFetchState->isHidden());
    // The user's transaction went with the connection: between the user's steps the result
    // also says that what it shows may never have been stored.
    const QString stopped =
        u"結果の読み込みを %1 件で止めました。データベースとの接続が切断されたため、残りの行は読み込まれていません。"_s.arg(
            q->RecordCount());
    const QString shown = autoCommit ? stopped
                                     : stopped + u"\nデータベースとの接続が切断され、この結果を読んだトランザクションは取り消されました。"
                                                 u"表示している値には、データベースに保存されていない変更が含まれている可能性があります。"_s;
    EXPECT_TRUE(QTest::qWaitFor([&] { return result->lblFetchState->text() == shown; }, testsupport::kActiveWaitMs))
        << result->lblFetchState->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, SqlWindowLostConnection, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "StreamedWithAutoCommit" : "CursorOfTheUsersTransaction");
                         });

} // namespace
