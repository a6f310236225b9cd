// The script execution window against the test server: the statements it sends and
// logs, its stop, continue and close, the caller's rollback, the frame window disabled
// while it exists, a wait that costs no processor time, and a long script's log.
#include "relations/ddlexecfixture.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "core/ktapp.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "relations/fddlexec.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QPushButton>


namespace {

using testsupport::ScopedValue;

class DDLExec : public DDLExecTest {
protected:
    // ShowWindow: true when it returned, false when it raised the silent abort.
    bool run(const QStringList &script)
    {
        try {
            TfrmDDLExec::ShowWindow(conn, script);
            return true;
        } catch (const EAbort &) {
            return false;
        }
    }
    static TfrmDDLExec *window() { return TfrmDDLExec::Current(); }
    static QStringList log() { return window()->txtLog->Lines()->ToStringList(); }
    QStringList questions() const
    {
        QStringList texts;
        for (const TMessageRequest &r : sink.requests())
            texts.append(r.Text);
        return texts;
    }
};

TEST_F(DDLExec, RunsTheScriptAndClosesItselfWhenNothingFailed)
{
    ASSERT_TRUE(Option.CloseDDL);
    const QStringList script{"CREATE TABLE ok_a (x int)", ";", "CREATE TABLE ok_b (", "  y int)", ";"};
    QStringList caller = script;
    conn->dbsMain.SetTraceEnabled(true);
    EXPECT_TRUE(run(caller));
    // The statements went through the connection window's main session.
    EXPECT_TRUE(conn->dbsMain.TraceTexts().contains(QStringLiteral("CREATE TABLE ok_b (\r\n  y int)")))
        << conn->dbsMain.TraceTexts().join(u'|').toStdString();
    EXPECT_TRUE(committed(QStringLiteral("ok_a")));
    EXPECT_TRUE(committed(QStringLiteral("ok_b")));
    // The window has closed itself; it is gone once the events have run.
    ASSERT_NE(window(), nullptr);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_TRUE(frame->isEnabled());
    TfrmDDLExec::WaitProc();
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(caller, script);
    EXPECT_EQ(TfrmDDLExec::ErrorCount(), 0);
    EXPECT_TRUE(sink.requests().isEmpty()) << questions().join(u'\n').toStdString();
}

TEST_F(DDLExec, IsBuiltAsDesigned)
{
    ScopedValue<bool> closeDDL(Option.CloseDDL, false);
    EXPECT_TRUE(run({}));
    TfrmDDLExec *w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), QStringLiteral("frmDDLExec"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("スクリプト実行"));
    EXPECT_EQ(w->property("HelpContext").toInt(), 50700);
    EXPECT_TRUE(w->txtLog->ReadOnly());
    EXPECT_EQ(w->chkErrorStop->text(), QStringLiteral("エラー発生時に処理を中断する"));
    EXPECT_TRUE(w->chkErrorStop->isChecked());
    EXPECT_EQ(w->btnOK->text(), QStringLiteral("継続(&U)"));
    // The log is plain text: a keyword has the colour of any other word.
    EXPECT_EQ(w->txtLog->View()->Colors()->Reserve()->Color(), w->txtLog->FontColor());
    EXPECT_EQ(w->txtLog->View()->Colors()->Str()->Color(), w->txtLog->FontColor());
    EXPECT_EQ(w->txtLog->View()->Brackets()->Count(), 0);
}

TEST_F(DDLExec, AnEmptyScriptEndsAtOnce)
{
    {
        ScopedValue<bool> closeDDL(Option.CloseDDL, false);
        EXPECT_TRUE(run({}));
        TfrmDDLExec *w = window();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(log(), QStringList({"スクリプト実行が完了しました。", "エラー: 0 件"}));
        // Ended: only closing is left, and it asks nothing.
        EXPECT_TRUE(w->EndProc());
        EXPECT_FALSE(w->btnOK->isEnabled());
        EXPECT_EQ(w->btnCancel->text(), QStringLiteral("終了(&X)"));
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(frame->isEnabled());
        w->btnCancelClick();
        EXPECT_TRUE(sink.requests().isEmpty());
        TfrmDDLExec::WaitProc();
        EXPECT_EQ(window(), nullptr);
        EXPECT_TRUE(frame->isEnabled());
    }
    // With CloseDDL the window is gone by itself.
    EXPECT_TRUE(run({}));
    TfrmDDLExec::WaitProc();
    EXPECT_EQ(window(), nullptr);
}

TEST_F(DDLExec, OnlyALineThatIsExactlyASemicolonSeparates)
{
    ScopedValue<bool> closeDDL(Option.CloseDDL, false);
    // " ;" joins two statements into one text, which the server refuses; two ";" lines in a
    // row send nothing; ";;" stays in its statement; the last statement needs no ";".
    const QStringList script{"CREATE TABLE sep_a (x int)", " ;", "CREATE TABLE sep_b (x int)", ";", ";",
                             "SELECT 1", ";;", ";", "CREATE TABLE sep_c (x int)"};
    EXPECT_FALSE(run(script));
    window()->btnOKClick();
    const QStringList lines = log();
    ASSERT_EQ(lines.size(), 15) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.mid(0, 4), QStringList({"CREATE TABLE sep_a (x int)", " ;", "CREATE TABLE sep_b (x int)", "《エラー》"}));
    EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("ERROR:"))) << lines.at(4).toStdString();
    EXPECT_EQ(lines.mid(5), QStringList({"", "SELECT 1", ";;", "《正常終了》", "", "CREATE TABLE sep_c (x int)", "《正常終了》",
                                         "", "スクリプト実行が完了しました。", "エラー: 1 件"}));
    EXPECT_FALSE(committed(QStringLiteral("sep_a")));
    EXPECT_FALSE(committed(QStringLiteral("sep_b")));
    EXPECT_TRUE(committed(QStringLiteral("sep_c")));
}

TEST_F(DDLExec, AStopHandsTheAbortBackAndContinueRunsTheRestOnce)
{
    const QStringList script{"CREATE TABLE sc_a (x int)", ";", "CREATE TABLE sc_a (x int)", ";",
                             "CREATE TABLE sc_b (x int)", ";"};
    QStringList caller = script;
    const Qt::CursorShape frameCursor = frame->cursor().shape();
    EXPECT_FALSE(run(caller));
    TfrmDDLExec *w = window();
    ASSERT_NE(w, nullptr);
    // Stopped.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->btnOK->isEnabled());
    EXPECT_EQ(w->btnCancel->text(), QStringLiteral("中止(&A)"));
    EXPECT_FALSE(w->EndProc());
    EXPECT_EQ(w->RemainingSQL(), QStringList({"CREATE TABLE sc_b (x int)", ";"}));
    EXPECT_EQ(caller, script);
    EXPECT_EQ(TfrmDDLExec::ErrorCount(), 1);
    EXPECT_TRUE(committed(QStringLiteral("sc_a")));
    EXPECT_FALSE(committed(QStringLiteral("sc_b")));
    // The frame window takes no input meanwhile and shows the hourglass.
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_EQ(frame->cursor().shape(), Qt::WaitCursor);

    ASSERT_TRUE(testsupport::activateWindow(w));
    testsupport::click(w->btnOK);
    EXPECT_TRUE(committed(QStringLiteral("sc_b")));
    EXPECT_TRUE(w->RemainingSQL().isEmpty());
    const QStringList lines = log();
    EXPECT_EQ(lines.count(QStringLiteral("CREATE TABLE sc_a (x int)")), 2);
    EXPECT_EQ(lines.count(QStringLiteral("CREATE TABLE sc_b (x int)")), 1);
    EXPECT_EQ(lines.mid(lines.size() - 3), QStringList({"", "スクリプト実行が完了しました。", "エラー: 1 件"}));
    // Ended with a failure: it stays open though CloseDDL is on.
    EXPECT_TRUE(Option.CloseDDL);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->EndProc());
    EXPECT_FALSE(w->btnOK->isEnabled());
    EXPECT_EQ(w->btnCancel->text(), QStringLiteral("終了(&X)"));
    w->btnCancelClick();
    TfrmDDLExec::WaitProc();
    EXPECT_TRUE(sink.requests().isEmpty()) << questions().join(u'\n').toStdString();
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(frame->cursor().shape(), frameCursor);
}

TEST_F(DDLExec, WithStoppingOffFailuresAreCountedAndTheRunGoesOn)
{
    // The box is read after each failure: the user clears it while the first statement runs.
    QTimer::singleShot(50, [] { window()->chkErrorStop->setChecked(false); });
    EXPECT_TRUE(run({"SELECT pg_sleep(0.3)", ";", "SELECT nope FROM nowhere", ";", "CREATE TABLE off_a (x int)", ";",
                     "DROP TABLE nowhere", ";"}));
    EXPECT_EQ(TfrmDDLExec::ErrorCount(), 2);
    EXPECT_TRUE(committed(QStringLiteral("off_a")));
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(log().mid(log().size() - 3), QStringList({"", "スクリプト実行が完了しました。", "エラー: 2 件"}));
    EXPECT_EQ(log().count(QStringLiteral("《エラー》")), 2);
}

TEST_F(DDLExec, AfterTheCallersRollbackTheRestCanNeverRun)
{
    ScopedValue<bool> closeDDL(Option.CloseDDL, false);
    conn->dbsMain.StartTransaction();
    EXPECT_FALSE(run({"CREATE TABLE rb_a (x int)", ";", "CREATE TABLE rb_a (x int)", ";", "CREATE TABLE rb_b (x int)", ";"}));
    conn->dbsMain.Rollback();
    TfrmDDLExec::UnitRolledBack();
    TfrmDDLExec *w = window();
    EXPECT_TRUE(w->RolledBack());
    EXPECT_FALSE(w->btnOK->isEnabled());
    w->btnOKClick();
    EXPECT_EQ(w->RemainingSQL(), QStringList({"CREATE TABLE rb_b (x int)", ";"}));
    EXPECT_FALSE(committed(QStringLiteral("rb_a")));
    EXPECT_FALSE(committed(QStringLiteral("rb_b")));
    EXPECT_EQ(log().last(), QStringLiteral("トランザクションはロールバックされました。"));
    // Only closing is left, and it asks nothing.
    EXPECT_EQ(w->btnCancel->text(), QStringLiteral("終了(&X)"));
    w->btnCancelClick();
    TfrmDDLExec::WaitProc();
    EXPECT_TRUE(sink.requests().isEmpty()) << questions().join(u'\n').toStdString();
    EXPECT_EQ(window(), nullptr);
}

// The caller's rollback undoes the whole transaction when its unit began one; inside the
// user's open transaction only the unit's savepoint, and the log says the user's earlier
// work is still there, not committed.
TEST_F(DDLExec, ARolledBackUnitSaysWhetherTheUsersEarlierWorkIsKept)
{
    ScopedValue<bool> closeDDL(Option.CloseDDL, false);
    TDBConnection &session = conn->dbsMain;
    const struct {
        const char *what;
        bool usersTransaction;
        QStringList said;
    } cases[] = {
        {"a unit of its own", false, {QStringLiteral("トランザクションはロールバックされました。")}},
        {"inside the user's transaction", true,
         {QStringLiteral("このスクリプトの変更だけを取り消しました。トランザクション全体はロールバックしていません。"),
          QStringLiteral("それより前の変更はコミットされないまま残っています（ファイル → コミットで確定、"
                         "ロールバックで破棄します）。")}},
    };
    for (const auto &c : cases) {
        if (c.usersTransaction) {
            session.ExecSQL(QStringLiteral("BEGIN"));
            session.ExecSQL(QStringLiteral("CREATE TABLE users_work (x int)"));
        }
        session.StartTransaction();
        EXPECT_FALSE(run({"CREATE TABLE unit_t (x int)", ";", "CREATE TABLE unit_t (x int)", ";"})) << c.what;
        session.Rollback();
        TfrmDDLExec::UnitRolledBack();
        const QStringList lines = log();
        EXPECT_EQ(lines.mid(lines.size() - c.said.size()), c.said) << c.what;
        EXPECT_EQ(session.InTransaction(), c.usersTransaction) << c.what;
        EXPECT_EQ(session.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'users_work'"))
                      .toInt(),
                  c.usersTransaction ? 1 : 0)
            << c.what;
        if (c.usersTransaction)
            session.ExecSQL(QStringLiteral("ROLLBACK"));
        window()->btnCancelClick();
        TfrmDDLExec::WaitProc();
    }
}

TEST_F(DDLExec, ClosingDuringARunStopsAfterTheStatementAndAbortsTheCaller)
{
    sink.answerWith(IDYES);
    QTimer::singleShot(100, [this] {
        EXPECT_TRUE(window()->Running());
        EXPECT_FALSE(frame->isEnabled());
        window()->btnCancelClick();
    });
    EXPECT_FALSE(run({"SELECT pg_sleep(0.5)", ";", "CREATE TABLE cl_a (x int)", ";"}));
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("処理を中断しますか？"));
    EXPECT_EQ(sink.last().Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_FALSE(committed(QStringLiteral("cl_a")));
    EXPECT_TRUE(frame->isEnabled());
    TfrmDDLExec::WaitProc();
    EXPECT_EQ(window(), nullptr);
}

TEST_F(DDLExec, NoToTheCloseQuestionKeepsTheWindow)
{
    EXPECT_FALSE(run({"SELECT nope FROM nowhere", ";", "SELECT 1", ";"}));
    TfrmDDLExec *w = window();
    w->btnCancelClick();   // answered with the default button, No
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(window(), w);
    EXPECT_FALSE(frame->isEnabled());
    sink.answerWith(IDYES);
    w->btnCancelClick();
    TfrmDDLExec::WaitProc();
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(frame->isEnabled());
}

TEST_F(DDLExec, EscCancelsTheRunningStatement)
{
    bool pressed = false;
    QTimer::singleShot(300, [&] {
        window()->activateWindow();
        pressed = true;
        testsupport::keyTo(window(), Qt::Key_Escape);
    });
    EXPECT_FALSE(run({"SELECT pg_sleep(30)", ";", "CREATE TABLE esc_a (x int)", ";"}));
    ASSERT_TRUE(pressed);
    // The sleep ended with the cancel's error, not after its 30 s.
    EXPECT_EQ(log().value(1), QStringLiteral("《エラー》"));
    EXPECT_FALSE(committed(QStringLiteral("esc_a")));
}

TEST_F(DDLExec, TheWaitSleepsUntilTheWindowIsGone)
{
    ScopedValue<bool> closeDDL(Option.CloseDDL, false);
    EXPECT_TRUE(run({"SELECT 1", ";"}));
    bool closed = false;
    QTimer::singleShot(600, [&closed] {
        closed = true;
        window()->close();
    });
    // The times the thread woke from a wait for events: a loop that kept asking for events
    // would wake thousands of times in the 600 ms, a sleeping one for each event only.
    int wakes = 0;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const QMetaObject::Connection counting =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&wakes] { ++wakes; });
    TfrmDDLExec::WaitProc();
    QObject::disconnect(counting);
    EXPECT_TRUE(closed);
    EXPECT_EQ(window(), nullptr);
    EXPECT_LT(wakes, 200);
}

TEST_F(DDLExec, ALongScriptsLogIsCompleteInOrderAndPaintedByTheInterval)
{
    ScopedValue<bool> closeDDL(Option.CloseDDL, false);
    constexpr int Count = 3000;
    QStringList script, expected;
    for (int i = 0; i < Count; ++i) {
        script << QStringLiteral("SELECT %1").arg(i) << QStringLiteral(";");
        expected << QStringLiteral("SELECT %1").arg(i) << QStringLiteral("《正常終了》") << QString();
    }
    expected << QStringLiteral("スクリプト実行が完了しました。") << QStringLiteral("エラー: 0 件");

    int paints = 0;
    struct PaintCounter : QObject {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    };
    PaintCounter counter(&paints);
    bool watching = false;
    // The counter is the timer's context: a run that ends before the timer fires leaves no
    // call behind into this test's frame.
    QTimer::singleShot(0, &counter, [&] {
        if (TfrmDDLExec *w = window()) {
            w->txtLog->viewport()->installEventFilter(&counter);
            watching = true;
        }
    });
    EXPECT_TRUE(run(script));
    const QStringList lines = log();
    EXPECT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < std::min(lines.size(), expected.size()); ++i)
        if (lines.at(i) != expected.at(i)) {
            ADD_FAILURE() << "line " << i << ": " << lines.at(i).toStdString();
            break;
        }
    if (TfrmDDLExec *w = window(); watching && w)
        w->txtLog->viewport()->removeEventFilter(&counter);
    // Painted by the interval, not per statement: a run of 3,000 statements would have to
    // take over 100 s for a paint every 100 ms to reach a third of them.
    EXPECT_LT(paints, Count / 3);
}

TEST_F(DDLExec, KeepsItsPlaceUnderItsOwnKey)
{
    ScopedValue<bool> closeDDL(Option.CloseDDL, false);
    // A frame inside the test screen: a window is never placed beyond the screen's edge.
    frame->setGeometry(10, 10, 780, 580);
    EXPECT_TRUE(run({}));
    // Without a kept place it opens centred on the frame window.
    EXPECT_LE((window()->frameGeometry().center() - frame->frameGeometry().center()).manhattanLength(), 8);
    window()->setGeometry(140, 130, 480, 321);
    window()->close();
    TfrmDDLExec::WaitProc();
    {
        TktRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(RegRoot + QStringLiteral("\\GUI\\LOG")));
        EXPECT_EQ(reg.GetInteger(QStringLiteral("Width"), 0), 480);
        EXPECT_EQ(reg.GetInteger(QStringLiteral("Height"), 0), 321);
    }
    EXPECT_TRUE(run({}));
    EXPECT_EQ(window()->size(), QSize(480, 321));
}

} // namespace
