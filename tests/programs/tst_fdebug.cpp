// The debugger of a debug run on the test server's debugger extension: attach through
// the call's own notice, the stop shown (source line, log, variables), step over and
// into a nested call, breakpoints and continue, a changed value that changes the result,
// abort and the close of the window during a run, a normal end without a stray error,
// a second session's call at a stop of its own that is never touched, and the frame's
// status once a run has ended.
#include "connection/connfixture.h"
#include "support/trace.h"

#include "controls/ktgrid.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "programs/debugsql.h"
#include "programs/fdebug.h"
#include "programs/fexecprc.h"
#include "programs/programs.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QTreeWidgetItemIterator>

#include <libpq-fe.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The source of d.f as the debugger numbers it: line 1 is the empty line after "$$".
constexpr int LineInner = 5, LineDouble = 6, LineReturn = 7;

class Debug : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;

    static void SetUpTestSuite()
    {
        ConnectionTest::SetUpTestSuite();
        db->exec(uR"sql(
            CREATE EXTENSION pldbgapi;
            CREATE SCHEMA d;
            CREATE FUNCTION d.inner(y int4) RETURNS int4 LANGUAGE plpgsql AS $$
BEGIN
  RETURN y + 1;
END $$;
            CREATE FUNCTION d.f(x int4) RETURNS int4 LANGUAGE plpgsql AS $$
DECLARE
  r int4;
BEGIN
  r := d.inner(x);
  r := r * 2;
  RETURN r;
END $$;
            CREATE FUNCTION d.twice(x int4) RETURNS int4 LANGUAGE plpgsql AS $$
BEGIN
  RETURN x * 2;
END $$;
            CREATE FUNCTION d.slow(x int4) RETURNS int4 LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_sleep(30);
  RETURN x;
END $$;
            CREATE FUNCTION d.boom(x int4) RETURNS int4 LANGUAGE plpgsql AS $$
BEGIN
  RETURN x / 0;
END $$;
            CREATE PROCEDURE d.note(t text) LANGUAGE plpgsql AS $$
BEGIN
  RAISE NOTICE '%', t;
END $$;
            CREATE FUNCTION d."""g"""(x int4) RETURNS int4 LANGUAGE plpgsql AS $$
BEGIN
  RETURN x * 3;
END $$;
            CREATE FUNCTION d.g(x int4) RETURNS int4 LANGUAGE plpgsql AS $$
BEGIN
  RETURN x * 2;
END $$;
            CREATE FUNCTION d.nap(x int4) RETURNS int4 LANGUAGE plpgsql AS $$
DECLARE
  s int4;
BEGIN
  PERFORM pg_sleep(0.5);
  s := x + 1;
  PERFORM pg_sleep(0.5);
  s := s * 2;
  RETURN s;
END $$;
            CREATE FUNCTION d.path() RETURNS text LANGUAGE plpgsql AS $$
BEGIN
  RETURN current_setting('search_path');
END $$;
        )sql"_s);
    }
    void SetUp() override
    {
        ConnectionTest::SetUp();
        conn = logon();
        ASSERT_NE(conn, nullptr);
        RegisterProgramEditors();
    }
    void TearDown() override
    {
        if (frame)
            for (TktMDIChild *child : frame->MDIChildList())
                if (auto *w = qobject_cast<TfrmExecProc *>(child))
                    w->Release();
        ConnectionTest::TearDown();
    }
    TfrmExecProc *open(const QString &name, const QString &signature, int code = otFunction)
    {
        const qint64 oid = db->scalar(u"SELECT '%1'::regprocedure::oid"_s.arg(signature)).toLongLong();
        return TfrmExecProc::Create(conn, u"d"_s, name, code, oid, true);
    }
    // Types the value of the first argument row.
    static void setArgument(TfrmExecProc *w, const QString &value)
    {
        QTreeWidgetItemIterator it(w->lstParam);
        while (*it && (*it)->text(0) == u"RESULT")
            ++it;
        w->lstParam->setCurrentItem(*it);
        w->txtParam->setText(value);
        w->lstParam->setCurrentItem(nullptr);
    }
    // Types the value of the first argument row and starts the debug run; the debugger
    // window once it has attached.
    static void start(TfrmExecProc *w, const QString &value)
    {
        setArgument(w, value);
        w->btnDebugClick();
    }
    TfrmDebug *debug(TfrmExecProc *w, const QString &value)
    {
        start(w, value);
        if (!QTest::qWaitFor([w] { return w->FDebug != nullptr; }, 10000))
            return nullptr;
        return w->FDebug;
    }
    // Waits until the run has ended (its end handler has run).
    static bool ended(TfrmExecProc *w)
    {
        return QTest::qWaitFor([w] { return !w->DebugRunning() && w->FDebug == nullptr && frmMain->isEnabled(); },
                               15000);
    }
    static QStringList log(TfrmDebug *d)
    {
        QStringList lines;
        for (int i = 0; i < d->txtLog->Lines()->Count(); ++i)
            lines << d->txtLog->Lines()->Get(i);
        return lines;
    }
    static QString variable(TfrmDebug *d, const QString &name)
    {
        for (int row = 1; row < d->grdVariable->RowCount(); ++row)
            if (d->grdVariable->Cells(0, row) == name)
                return d->grdVariable->Cells(2, row);
        return u"<none>"_s;
    }
    static bool marked(TfrmDebug *d, int line, TRowMark mark)
    {
        return d->txtSource->ListRowMarks(line - 1) & RowMark(mark);
    }
    static QStringList output(TfrmExecProc *w) { return w->txtOutput->toPlainText().split(u'\n'); }
    int backends(const QList<int> &pids) const
    {
        QStringList list;
        for (int pid : pids)
            list << QString::number(pid);
        return db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE pid IN (%1)"_s.arg(list.join(u','))).toInt();
    }
    // No warning or error box since `from`.
    QStringList complaints(qsizetype from) const
    {
        QStringList texts;
        for (qsizetype i = from; i < sink.requests().size(); ++i)
            if ((sink.requests().at(i).Flags & 0x70) == MB_ICONWARNING || (sink.requests().at(i).Flags & 0x70) == MB_ICONERROR)
                texts << sink.requests().at(i).Text;
        return texts;
    }
};

TEST_F(Debug, AttachesStepsAndEndsNormally)
{
    TfrmExecProc *w = open(u"f"_s, u"d.f(int4)"_s);
    ASSERT_NE(w, nullptr);
    const qsizetype asked = sink.requests().size();
    TfrmDebug *d = debug(w, u"20"_s);
    ASSERT_NE(d, nullptr) << (sink.requests().isEmpty() ? std::string() : sink.last().Text.toStdString());
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(frmMain->isEnabled());
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esRunning);
    EXPECT_EQ(log(d), (QStringList{u"<プログラム実行情報>"_s, u"Name : d.f(integer)"_s, u"Line : 5"_s, u"Args : x=20"_s}))
        << log(d).join(u"|"_s).toStdString();
    EXPECT_EQ(d->txtSource->Lines()->Get(LineInner - 1), u"  r := d.inner(x);"_s);
    EXPECT_TRUE(marked(d, LineInner, rm1));
    EXPECT_EQ(d->txtSource->Row(), LineInner - 1);
    EXPECT_EQ(variable(d, u"x"_s), u"20"_s);
    EXPECT_EQ(d->grdVariable->Cells(1, 1), u"integer"_s);

    // A stop in the same routine is shown from two statements on the debugger's session,
    // the stack and the variables: the source is not read again (bench_debugger measures
    // the refresh beside those two statements alone).
    EXPECT_EQ(testsupport::StatementsSent(conn->dbsBG2, [d] { d->RefreshDebugInfo(); }),
              (QStringList{QString::fromUtf16(debugsql::Stack), QString::fromUtf16(debugsql::Variables)}));

    d->ContinueProgram(2);
    EXPECT_EQ(d->FStackInfo.Line, LineDouble);
    EXPECT_FALSE(marked(d, LineInner, rm1));
    EXPECT_TRUE(marked(d, LineDouble, rm1));
    EXPECT_EQ(variable(d, u"r"_s), u"21"_s);

    d->ContinueProgram(2);
    EXPECT_EQ(d->FStackInfo.Line, LineReturn);
    EXPECT_EQ(variable(d, u"r"_s), u"42"_s);

    d->ContinueProgram(1);
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esComplete);
    EXPECT_EQ(output(w), (QStringList{u"【 実行後パラメータ値 】"_s, u"RESULT : 42"_s, u"x : 20"_s}));
    EXPECT_EQ(sink.last().Text, u"プログラムを実行しました。"_s);
    EXPECT_EQ(complaints(asked), QStringList());
    EXPECT_FALSE(conn->dbsBG.Connected());
    EXPECT_FALSE(conn->dbsBG2.Connected());

    // The window's layout is kept for the next run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(RegRoot + u"\\GUI\\DEBUG"_s));
    EXPECT_GT(reg.GetInteger(u"BottomHeight"_s, -1), 0);
    EXPECT_GT(reg.GetInteger(u"LogWidth"_s, -1), 0);
}

TEST_F(Debug, AnErrorOfTheCallIsShownWhenTheRunEnds)
{
    TfrmExecProc *w = open(u"boom"_s, u"d.boom(int4)"_s);
    ASSERT_NE(w, nullptr);
    TfrmDebug *d = debug(w, u"1"_s);
    ASSERT_NE(d, nullptr);
    d->actExec->trigger();
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esError);
    EXPECT_EQ(sink.last().Text, u"ERROR: division by zero\nCONTEXT:  PL/pgSQL function d.boom(integer) line 3 at RETURN"_s);
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONWARNING);
    EXPECT_EQ(output(w), (QStringList{u"【 実行はエラーで終了しました 】"_s, u"ERROR: division by zero"_s,
                                      u"CONTEXT:  PL/pgSQL function d.boom(integer) line 3 at RETURN"_s}));
    EXPECT_FALSE(conn->dbsBG.Connected());
}

TEST_F(Debug, StepIntoEntersTheNestedProgram)
{
    TfrmExecProc *w = open(u"f"_s, u"d.f(int4)"_s);
    ASSERT_NE(w, nullptr);
    TfrmDebug *d = debug(w, u"1"_s);
    ASSERT_NE(d, nullptr);
    const qint64 caller = d->FCurrentOid;
    d->ContinueProgram(3);
    EXPECT_EQ(log(d).value(1), u"Name : d.\"inner\"(integer)"_s);
    // The caller's frame is shown below the stopped program's.
    EXPECT_EQ(log(d).mid(4), (QStringList{QString(), u"<呼び出し元 1>"_s, u"Name : d.f(integer)"_s,
                                          u"Line : %1"_s.arg(LineInner), u"Args : x=1"_s}))
        << log(d).join(u"|"_s).toStdString();
    EXPECT_NE(d->FCurrentOid, caller);
    EXPECT_EQ(d->txtSource->Lines()->Get(d->FStackInfo.Line - 1), u"  RETURN y + 1;"_s);
    EXPECT_EQ(variable(d, u"y"_s), u"1"_s);
    // Run to return stays at the first stop after the return, back in the caller.
    d->ContinueProgram(2);
    d->ContinueProgram(4);
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(output(w).value(1), u"RESULT : 4"_s);
}

TEST_F(Debug, BreakpointsStopTheContinueAndAreMarked)
{
    TfrmExecProc *w = open(u"f"_s, u"d.f(int4)"_s);
    ASSERT_NE(w, nullptr);
    TfrmDebug *d = debug(w, u"3"_s);
    ASSERT_NE(d, nullptr);
    d->txtSource->SetRowCol(LineReturn - 1, 0);
    d->actSetBreakPoint->trigger();
    EXPECT_EQ(d->FBreak, QStringList{debugsql::BreakKey(d->FCurrentOid, LineReturn)});
    EXPECT_TRUE(marked(d, LineReturn, rm2));
    EXPECT_EQ(db->scalar(u"SELECT 1"_s), u"1"_s);

    d->actExec->trigger();
    EXPECT_EQ(d->FStackInfo.Line, LineReturn);
    EXPECT_TRUE(marked(d, LineReturn, rm1));
    EXPECT_TRUE(marked(d, LineReturn, rm2));
    EXPECT_EQ(variable(d, u"r"_s), u"8"_s);

    d->txtSource->SetRowCol(LineReturn - 1, 0);
    d->actDeleteBreakPoint->trigger();
    EXPECT_TRUE(d->FBreak.isEmpty());
    EXPECT_FALSE(marked(d, LineReturn, rm2));

    // Remove-all leaves the breakpoints of other programs alone.
    d->txtSource->SetRowCol(LineReturn - 1, 0);
    d->actSetBreakPoint->trigger();
    d->FBreak << debugsql::BreakKey(1, 3);
    sink.answerWith(IDYES);
    d->actDeleteBreakPointAll->trigger();
    EXPECT_EQ(d->FBreak, QStringList{debugsql::BreakKey(1, 3)});
    EXPECT_FALSE(marked(d, LineReturn, rm2));

    // A click in the left margin toggles the breakpoint of its row.
    QWidget *view = d->txtSource->viewport();
    const QPoint margin(1, d->txtSource->TopMargin() + (LineInner - 1 - d->txtSource->TopRow()) * d->txtSource->RowHeight() + 2);
    ASSERT_TRUE(testsupport::activateWindow(d));
    for (const bool set : {true, false}) {
        QTest::mouseMove(testsupport::windowOf(view), view->mapTo(view->window(), margin));
        testsupport::click(view, margin);
        EXPECT_EQ(marked(d, LineInner, rm2), set);
        EXPECT_EQ(d->FBreak.contains(debugsql::BreakKey(d->FCurrentOid, LineInner)), set);
    }

    d->actExec->trigger();
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(output(w).value(1), u"RESULT : 8"_s);
}

TEST_F(Debug, AChangedValueChangesTheResult)
{
    TfrmExecProc *w = open(u"twice"_s, u"d.twice(int4)"_s);
    ASSERT_NE(w, nullptr);
    TfrmDebug *d = debug(w, u"20"_s);
    ASSERT_NE(d, nullptr);
    int row = 1;
    while (row < d->grdVariable->RowCount() && d->grdVariable->Cells(0, row) != u"x")
        ++row;
    ASSERT_LT(row, d->grdVariable->RowCount());
    // The value is stored once the grid's editor has closed; the grid then shows what the
    // server holds, also after a value the variable's type refuses.
    d->grdVariable->SetEditText(2, row, u"41"_s);
    QTest::qWait(20);
    d->grdVariable->SetEditText(2, row, u"abc"_s);
    EXPECT_EQ(variable(d, u"x"_s), u"abc"_s);
    QTest::qWait(20);
    EXPECT_EQ(variable(d, u"x"_s), u"41"_s);
    EXPECT_FALSE(d->Busy());

    d->actExec->trigger();
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(output(w), (QStringList{u"【 実行後パラメータ値 】"_s, u"RESULT : 82"_s, u"x : 20"_s}));
}

// A value typed into its cell and entered as the user does: once the rows are read again
// the user is still on that value, and a name cell never takes typing.
TEST_F(Debug, AfterAValueChangeOnlyValuesTakeTyping)
{
    TfrmExecProc *w = open(u"twice"_s, u"d.twice(int4)"_s);
    ASSERT_NE(w, nullptr);
    TfrmDebug *d = debug(w, u"20"_s);
    ASSERT_NE(d, nullptr);
    TktStringGrid *grid = d->grdVariable;
    int row = 1;
    while (row < grid->RowCount() && grid->Cells(0, row) != u"x")
        ++row;
    ASSERT_LT(row, grid->RowCount());
    ASSERT_TRUE(testsupport::activateWindow(d));
    const auto clickCell = [grid](int Col, int Row) {
        const QModelIndex cell = grid->model()->index(Row - grid->FixedRows(), Col - grid->FixedCols());
        testsupport::click(grid->viewport(), grid->visualRect(cell).center());
        return grid->Col() == Col && grid->Row() == Row;
    };
    ASSERT_TRUE(clickCell(2, row));
    QTRY_VERIFY(grid->InplaceEditor() != nullptr);
    grid->InplaceEditor()->selectAll();
    testsupport::typeTextTo(d, u"41"_s);
    testsupport::keyTo(d, Qt::Key_Return);
    QTRY_COMPARE(variable(d, u"x"_s), u"41"_s);
    QTRY_VERIFY(!d->Busy());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->Row(), row);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_FALSE(grid->InplaceEditor() && grid->Col() != 2) << "an editor open on column " << grid->Col();
    // The name cell of the same row, chosen as a click chooses it, takes no typing.
    ASSERT_TRUE(clickCell(0, row));
    EXPECT_FALSE(grid->Options() & goEditing);
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
    testsupport::typeTextTo(d, u"zz"_s);
    EXPECT_EQ(grid->Cells(0, row), u"x"_s);

    d->actExec->trigger();
    ASSERT_TRUE(ended(w));
}

TEST_F(Debug, AbortAndCloseEndTheCallAndLeaveNoSessionBehind)
{
    struct Case {
        const char *name;
        bool viaClose;
    } cases[] = {{"abort action", false}, {"closing the window", true}};
    for (const Case &c : cases) {
        TfrmExecProc *w = open(u"f"_s, u"d.f(int4)"_s);
        ASSERT_NE(w, nullptr);
        TfrmDebug *d = debug(w, u"5"_s);
        ASSERT_NE(d, nullptr) << c.name;
        const QList<int> pids{conn->dbsBG2.BackendPID(),
                              db->scalar(u"SELECT pid FROM pg_stat_activity WHERE query LIKE '%\"f\"($1)%' AND pid <> pg_backend_pid()"_s).toInt()};
        ASSERT_EQ(backends(pids), 2) << c.name;

        // No keeps the run going.
        sink.answerWith(IDNO);
        c.viaClose ? (void)d->close() : d->actAbort->trigger();
        EXPECT_EQ(sink.last().Text, u"デバッグを終了しますか？"_s);
        EXPECT_TRUE(d->isVisible()) << c.name;
        EXPECT_EQ(w->wExecStatus, TfrmExecProc::esRunning) << c.name;

        const qsizetype asked = sink.requests().size();
        sink.answerWith(IDYES);
        c.viaClose ? (void)d->close() : d->actAbort->trigger();
        ASSERT_TRUE(ended(w)) << c.name;
        EXPECT_EQ(w->wExecStatus, TfrmExecProc::esCancel) << c.name;
        EXPECT_EQ(output(w).first(), u"【 実行は中断されました 】"_s) << c.name;
        EXPECT_EQ(complaints(asked + 1), QStringList()) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return backends(pids) == 0; }, 5000)) << c.name;
        w->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// はい to 「デバッグを終了しますか？」 at a stop, given by clicks: the run window says that the
// run was cancelled, in place of the values the plain run before it listed, and the server
// runs the call no more.
TEST_F(Debug, AnAbortedRunSaysItWasCancelledInPlaceOfTheLastValues)
{
    TfrmExecProc *w = open(u"f"_s, u"d.f(int4)"_s);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(activate(w));
    setArgument(w, u"5"_s);
    testsupport::click(w->btnExec);
    ASSERT_TRUE(output(w).contains(u"RESULT : 12"_s)) << output(w).join(u'\n').toStdString();
    testsupport::click(w->btnDebug);
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->FDebug != nullptr; }, 10000));
    TfrmDebug *d = w->FDebug;
    ASSERT_TRUE(testsupport::activateWindow(d));
    const qsizetype asked = sink.requests().size();
    sink.answerWith(IDYES);
    testsupport::click(d->tolCmd->widgetForAction(d->actAbort));
    ASSERT_TRUE(ended(w));
    ASSERT_GT(sink.requests().size(), asked);
    EXPECT_EQ(sink.requests().at(asked).Text, u"デバッグを終了しますか？"_s);
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esCancel);
    EXPECT_EQ(output(w), (QStringList{u"【 実行は中断されました 】"_s,
                                      u"サーバーは呼び出しをキャンセルしました。実行後パラメータ値はありません。"_s}));
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%\"f\"($1)%' AND state = 'active' "
                         "AND pid <> pg_backend_pid()"_s),
              u"0"_s);
}

TEST_F(Debug, AbortWhileTheCallRunsCancelsIt)
{
    TfrmExecProc *w = open(u"slow"_s, u"d.slow(int4)"_s);
    ASSERT_NE(w, nullptr);
    TfrmDebug *d = debug(w, u"1"_s);
    ASSERT_NE(d, nullptr);
    // While the step waits for the 30-second sleep the window answers; the abort cancels
    // the call, and the step returns at once.
    QTimer::singleShot(300, d, [this, d] {
        EXPECT_TRUE(d->Busy());
        sink.answerWith(IDYES);
        d->actAbort->trigger();
    });
    d->ContinueProgram(2);
    ASSERT_TRUE(ended(w));
    // The call ended with the server's cancel, not after its 30-second sleep.
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esCancel);
}

TEST_F(Debug, AnotherSessionsCallIsNeverTouched)
{
    // A call of the same function by another session, stopped for a debugger of its own.
    PGconn *other = PQconnectdb(db->conninfo().constData());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    static int otherId = 0;
    otherId = 0;
    PQsetNoticeProcessor(other, [](void *, const char *message) {
        if (const int id = debugsql::ParseBreakNotice(QString::fromUtf8(message).section(u"  "_s, 1).trimmed()))
            otherId = id;
    }, nullptr);
    PQclear(PQexec(other, "SELECT plpgsql_oid_debug('d.f(int4)'::regprocedure::oid)"));
    ASSERT_EQ(PQsendQuery(other, "SELECT d.f(99)"), 1);
    ASSERT_TRUE(QTest::qWaitFor([other] {
        PQconsumeInput(other);
        PQisBusy(other);
        return otherId > 0;
    }, 10000));
    const int otherPid = PQbackendPID(other);

    TfrmExecProc *w = open(u"f"_s, u"d.f(int4)"_s);
    ASSERT_NE(w, nullptr);
    TfrmDebug *d = debug(w, u"20"_s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(log(d).value(3), u"Args : x=20"_s);
    d->actExec->trigger();
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(output(w).value(1), u"RESULT : 42"_s);
    EXPECT_EQ(db->scalar(u"SELECT state FROM pg_stat_activity WHERE pid = %1"_s.arg(otherPid)), u"active"_s);

    // The other call still waits for its own debugger; it is ended from here.
    PGconn *debugger = PQconnectdb(db->conninfo().constData());
    PGresult *attach = PQexec(debugger, QByteArray("SELECT pldbg_attach_to_port(" + QByteArray::number(otherId) + ")").constData());
    ASSERT_EQ(PQresultStatus(attach), PGRES_TUPLES_OK) << PQerrorMessage(debugger);
    const QByteArray session = PQgetvalue(attach, 0, 0);
    PQclear(attach);
    PGresult *stack = PQexec(debugger, QByteArray("SELECT args FROM pldbg_get_stack(" + session + ")").constData());
    EXPECT_EQ(QString::fromUtf8(PQgetvalue(stack, 0, 0)), u"x=99"_s);
    PQclear(stack);
    PQclear(PQexec(debugger, QByteArray("SELECT pldbg_abort_target(" + session + ")").constData()));
    while (PGresult *r = PQgetResult(other))
        PQclear(r);
    PQfinish(debugger);
    PQfinish(other);
}

TEST_F(Debug, AProgramMadeAnewSinceTheWindowOpenedIsToldAsNotFound)
{
    db->exec(u"CREATE FUNCTION d.gone(x int4) RETURNS int4 LANGUAGE plpgsql AS $$ BEGIN RETURN x; END $$"_s);
    TfrmExecProc *w = open(u"gone"_s, u"d.gone(int4)"_s);
    ASSERT_NE(w, nullptr);
    db->exec(u"DROP FUNCTION d.gone(int4); "
             u"CREATE FUNCTION d.gone(x int4) RETURNS int4 LANGUAGE plpgsql AS $$ BEGIN RETURN x; END $$"_s);
    start(w, u"1"_s);
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esError);
    EXPECT_TRUE(sink.last().Text.startsWith(u"対象のプログラムが見つかりません。"_s)) << sink.last().Text.toStdString();
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONWARNING);
    EXPECT_FALSE(conn->dbsBG.Connected());
}

TEST_F(Debug, WhenTheDebuggerCannotAttachTheCallIsEndedFirst)
{
    TfrmExecProc *w = open(u"f"_s, u"d.f(int4)"_s);
    ASSERT_NE(w, nullptr);
    // The debugger's session is refused; the call's own session had connected already.
    const QString password = conn->dbsMain.Param(u"Password"_s);
    start(w, u"20"_s);
    conn->dbsMain.SetParam(u"Password"_s, u"wrong"_s);
    const auto restore = qScopeGuard([&] { conn->dbsMain.SetParam(u"Password"_s, password); });
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(sink.last().Text, u"デバッグセッションの接続に失敗しました。"_s);
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esCancel);
    EXPECT_EQ(w->FDebug, nullptr);
    EXPECT_FALSE(conn->dbsBG.Connected());
    // Left alone, the call would wait for a debugger for ever; ended, its server process
    // goes a moment after its session closed.
    EXPECT_TRUE(QTest::qWaitFor([] {
        return db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%\"f\"($1)%' "
                          "AND pid <> pg_backend_pid()"_s) == u"0"_s;
    }, 10000));
}

TEST_F(Debug, WithoutTheExtensionNothingStarts)
{
    db->exec(u"DROP EXTENSION pldbgapi"_s);
    const auto restore = qScopeGuard([] { db->exec(u"CREATE EXTENSION pldbgapi"_s); });
    TfrmExecProc *w = open(u"f"_s, u"d.f(int4)"_s);
    ASSERT_NE(w, nullptr);
    w->btnDebugClick();
    EXPECT_EQ(sink.last().Text, u"デバッグ実行に必要なパッケージが見つかりません。"_s);
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONERROR);
    EXPECT_FALSE(w->DebugRunning());
    EXPECT_EQ(w->FDebug, nullptr);
    EXPECT_TRUE(frmMain->isEnabled());
    EXPECT_FALSE(conn->dbsBG.Connected());
}

TEST_F(Debug, ARefusedValueStartsNothing)
{
    TfrmExecProc *w = open(u"f"_s, u"d.f(int4)"_s);
    ASSERT_NE(w, nullptr);
    QTreeWidgetItemIterator it(w->lstParam);
    ++it;
    w->lstParam->setCurrentItem(*it);
    w->txtParam->setText(u"abc"_s);
    w->btnDebugClick();
    EXPECT_EQ(sink.last().Text, u"'abc' は有効な整数値ではありません。"_s);
    EXPECT_FALSE(w->DebugRunning());
    EXPECT_FALSE(conn->dbsBG.Connected());
}

TEST_F(Debug, AProcedureWithoutOutputRunsAsADoBlock)
{
    TfrmExecProc *w = open(u"note"_s, u"d.note(text)"_s, otProcedure);
    ASSERT_NE(w, nullptr);
    TfrmDebug *d = debug(w, u"'日本語 $$ \\'"_s);
    ASSERT_NE(d, nullptr) << sink.last().Text.toStdString();
    EXPECT_EQ(log(d).value(1), u"Name : d.note(text)"_s) << log(d).join(u"|"_s).toStdString();
    EXPECT_EQ(log(d).value(3), u"Args : t=日本語 $$ \\"_s);
    d->actExec->trigger();
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esComplete);
}

// A function named '"g"' beside one named g: the run calls the one being debugged, so the
// debugger stops in it and the result is its own.
TEST_F(Debug, AFunctionNamedInQuotesIsTheOneCalledAndDebugged)
{
    TfrmExecProc *w = open(u"\"g\""_s, u"d.\"\"\"g\"\"\"(int4)"_s);
    ASSERT_NE(w, nullptr);
    TfrmDebug *d = debug(w, u"5"_s);
    ASSERT_NE(d, nullptr) << (sink.requests().isEmpty() ? std::string() : sink.last().Text.toStdString());
    d->actExec->trigger();
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esComplete);
    EXPECT_EQ(output(w), (QStringList{u"【 実行後パラメータ値 】"_s, u"RESULT : 15"_s, u"x : 5"_s}));
}

// Whichever way a run ends, the frame's status stops saying that the program runs as soon
// as it has ended: also while the box that tells its end waits for the user.
TEST_F(Debug, TheStatusSaysTheRunIsOverWhenItsEndIsTold)
{
    const QString runningText = u"ストアドプログラム実行中..."_s;
    struct Case {
        const char *name;
        const char *program;
        const char *signature;
        bool debugged;
        const char *told;
    } cases[] = {
        {"debug run to its end", "f", "d.f(int4)", true, "プログラムを実行しました。"},
        {"debug run ended by an error", "boom", "d.boom(int4)", true,
         "ERROR: division by zero\nCONTEXT:  PL/pgSQL function d.boom(integer) line 3 at RETURN"},
        {"run to its end", "f", "d.f(int4)", false, "プログラムを実行しました。"},
        {"run ended by an error", "boom", "d.boom(int4)", false,
         "ERROR: division by zero\nCONTEXT:  PL/pgSQL function d.boom(integer) line 3 at RETURN"},
    };
    for (const Case &c : cases) {
        TfrmExecProc *w = open(QString::fromUtf8(c.program), QString::fromUtf8(c.signature));
        ASSERT_NE(w, nullptr) << c.name;
        QStringList statusAtBoxes;
        TMessageSink recorder;
        recorder = SetMessageSink([&](TMessageRequest &request) {
            statusAtBoxes << request.Text + u" | "_s + frmMain->stsMain->PanelText(2);
            return recorder(request);
        });
        const auto restore = qScopeGuard([&] { SetMessageSink(std::move(recorder)); });
        if (c.debugged) {
            TfrmDebug *d = debug(w, u"1"_s);
            ASSERT_NE(d, nullptr) << c.name;
            EXPECT_EQ(frmMain->stsMain->PanelText(2), runningText) << c.name;
            testsupport::click(d->tolCmd->widgetForAction(d->actExec));
            ASSERT_TRUE(ended(w)) << c.name;
        } else {
            setArgument(w, u"1"_s);
            w->btnExecClick();
        }
        const QString told = QString::fromUtf8(c.told);
        EXPECT_TRUE(std::any_of(statusAtBoxes.cbegin(), statusAtBoxes.cend(), [&](const QString &box) {
            return box.startsWith(told + u" | "_s) && !box.endsWith(runningText);
        }))
            << c.name << ": " << statusAtBoxes.join(u'\n').toStdString();
        EXPECT_NE(frmMain->stsMain->PanelText(2), runningText) << c.name;
        w->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Closing the program while the debugger holds the call at a stop, by its close box or by
// SIGTERM: the run ends before the connection window closes the sessions it stands on,
// and the program's sessions leave the server.
TEST_F(Debug, ClosingTheProgramDuringARunEndsTheRunFirst)
{
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "close box");
        // The program as it starts: the frame shown, logged on from the command line.
        frame.reset();
        const TLogonValues v = values();
        makeFrame({u"/H="_s + v.Host, u"/P="_s + v.Port, u"/D="_s + v.DBName, u"/U="_s + v.UserID, u"/PS="_s + v.Password});
        showFrame();
        ASSERT_TRUE(QTest::qWaitFor([this] { return current() != nullptr; }, 15000));
        conn = current();
        std::unique_ptr<TktTerminationSignals> terminations;
        if (bySignal)
            terminations = std::make_unique<TktTerminationSignals>(frame.get());
        TfrmExecProc *w = open(u"f"_s, u"d.f(int4)"_s);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(debug(w, u"5"_s), nullptr);
        const QString own = QString::number(conn->dbsMain.BackendPID());
        const QList<int> pids{conn->dbsBG2.BackendPID(),
                              db->scalar(u"SELECT pid FROM pg_stat_activity WHERE query LIKE '%\"f\"($1)%' AND pid <> pg_backend_pid()"_s).toInt()};
        ASSERT_EQ(backends(pids), 2);

        if (bySignal)
            ::kill(::getpid(), SIGTERM);
        else
            QTimer::singleShot(0, frame.get(), [this] { frame->close(); });
        EXPECT_TRUE(QTest::qWaitFor([this] { return !frame->isVisible(); }, 15000)) << "the frame is still open";
        EXPECT_TRUE(QTest::qWaitFor([&] { return backends(pids) == 0; }, 5000)) << "the run's sessions are still there";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE pid = "_s + own) == u"0"; }, 5000))
            << "the program's session is still there";
        terminations.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    frame.reset();
    conn = nullptr;
}

// A signal that reaches the debugger's session while it waits for a step (another
// session's DROP DATABASE does, a statistics timer does) cuts the wait short; the step's
// answer still comes. Breakpoints and steps follow each other with no pause, each wait cut
// by a signal: every stop is read as the stop it is, and the call ends with its result.
TEST_F(Debug, AStepWhoseWaitASignalCutsShortKeepsTheExchange)
{
    TfrmExecProc *w = open(u"nap"_s, u"d.nap(int4)"_s);
    ASSERT_NE(w, nullptr);
    const qsizetype asked = sink.requests().size();
    TfrmDebug *d = debug(w, u"4"_s);
    ASSERT_NE(d, nullptr) << (sink.requests().isEmpty() ? std::string() : sink.last().Text.toStdString());
    ASSERT_EQ(d->FStackInfo.Line, 5);
    const QString debugger = QString::number(conn->dbsBG2.BackendPID());
    // While the call sleeps on its way to the next stop, the debugger's backend is signalled.
    const auto interrupted = [&](auto &&Send) {
        QTimer::singleShot(150, [debugger] {
            db->scalar(u"SELECT pg_log_backend_memory_contexts(%1)"_s.arg(debugger));
        });
        Send();
    };
    interrupted([d] { d->ContinueProgram(2); });
    EXPECT_EQ(d->FStackInfo.Line, 6);
    EXPECT_EQ(variable(d, u"s"_s), u"NULL"_s);
    d->ContinueProgram(2);
    EXPECT_EQ(d->FStackInfo.Line, 7);
    EXPECT_EQ(variable(d, u"s"_s), u"5"_s);
    d->txtSource->SetRowCol(9 - 1, 0);
    d->actSetBreakPoint->trigger();
    interrupted([d] { d->actExec->trigger(); });
    EXPECT_EQ(d->FStackInfo.Line, 9);
    EXPECT_TRUE(marked(d, 9, rm1));
    EXPECT_EQ(variable(d, u"s"_s), u"10"_s);
    EXPECT_EQ(log(d).value(2), u"Line : 9"_s);
    EXPECT_EQ(complaints(asked), QStringList());
    d->actExec->trigger();
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esComplete);
    EXPECT_EQ(output(w), (QStringList{u"【 実行後パラメータ値 】"_s, u"RESULT : 10"_s, u"x : 4"_s}));
    EXPECT_EQ(complaints(asked), QStringList());
}

// The call runs under the search path of the user's session, not under the logon schema.
TEST_F(Debug, TheCallRunsUnderTheUsersSearchPath)
{
    conn->dbsMain.ExecSQL(u"SET search_path TO d, pg_temp"_s);
    const auto restore = qScopeGuard([this] { conn->dbsMain.ExecSQL(u"RESET search_path"_s); });
    TfrmExecProc *w = TfrmExecProc::Create(conn, u"d"_s, u"path"_s, otFunction,
                                           db->scalar(u"SELECT 'd.path()'::regprocedure::oid"_s).toLongLong(), true);
    ASSERT_NE(w, nullptr);
    w->btnDebugClick();
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->FDebug != nullptr; }, 10000));
    w->FDebug->actExec->trigger();
    ASSERT_TRUE(ended(w));
    EXPECT_EQ(output(w), (QStringList{u"【 実行後パラメータ値 】"_s, u"RESULT : d, pg_temp"_s}));
}

TEST(DebugNotices, TheBreakNoticeAndTheEndOfACall)
{
    struct Case {
        QString message;
        int id;
    } notices[] = {{u"PLDBGBREAK:3"_s, 3}, {u"PLDBGBREAK:117"_s, 117}, {u"PLDBGBREAK:"_s, 0},
                   {u"some PLDBGBREAK:3"_s, 0}, {u"PLDBGBREAK:3x"_s, 0}};
    for (const Case &c : notices)
        EXPECT_EQ(debugsql::ParseBreakNotice(c.message), c.id) << c.message.toStdString();
    EXPECT_TRUE(debugsql::IsTargetGone(u"ERROR: debugger connection terminated"_s));
    EXPECT_FALSE(debugsql::IsTargetGone(u"ERROR: division by zero"_s));
    // A wait cut short is no end of the call: the request's answer is still to come.
    EXPECT_FALSE(debugsql::IsTargetGone(u"ERROR: select() failed waiting for target"_s));
    EXPECT_TRUE(debugsql::IsWaitInterrupted(u"ERROR: select() failed waiting for target"_s));
    EXPECT_TRUE(debugsql::RegistrationErrorText(u"ERROR: Inaccessible value"_s).startsWith(u"対象のプログラムが見つかりません。"_s));
    EXPECT_TRUE(debugsql::RegistrationErrorText(u"ERROR: cache lookup failed for function 1"_s)
                    .startsWith(u"対象のプログラムが見つかりません。"_s));
    EXPECT_EQ(debugsql::RegistrationErrorText(u"ERROR: permission denied"_s), u"パッケージの実行権限がありません。"_s);
}

} // namespace
