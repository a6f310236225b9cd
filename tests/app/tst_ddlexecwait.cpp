// The program while an editor waits for the script execution window after a failed 作成:
// closing the program, by the frame's close box or by SIGTERM, ends that wait, the editor
// asks its question, and the program's loop ends. Driven as the user drives it: the grid's
// cell clicked and typed into, 作成 chosen from the menu bar.
#include "programfixture.h"

#include "controls/ktgrid.h"
#include "core/ktapp.h"
#include "core/ktmsg.h"
#include "relations/fddlexec.h"
#include "relations/ftable.h"
#include "relations/tablesql.h"

#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

using namespace testsupport;

enum class CloseBy { CloseBox, Sigterm };

const QString CompileQuestion = QStringLiteral("情報が変更されています。コンパイルしますか？");

// Ends the test program when the event loop under test never returns: a loop that spins
// takes no timer, so only another thread can tell.
class Watchdog {
public:
    explicit Watchdog(const char *What) : m_what(What)
    {
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(2 * kActiveWaitMs), [this] { return m_finished; })) {
                std::fprintf(stderr, "FAILED: %s\n", m_what);
                std::fflush(stderr);
                std::_Exit(1);
            }
        });
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    const char *m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

class DDLExecWait : public ProgramTest, public ::testing::WithParamInterface<CloseBy> {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("ddlexecwait"), QString());
    }

    static void clickCell(TktStringGrid *Grid, int Col, int Row)
    {
        const QModelIndex index = Grid->model()->index(Row - Grid->FixedRows(), Col - Grid->FixedCols());
        Grid->scrollTo(index);
        click(Grid->viewport(), Grid->visualRect(index).center());
    }

    // Table Name(id, a) made afresh, in its editor with Comment typed for a, the program
    // quitting when its last window closes and ending on SIGTERM as its main sets it up.
    TfrmTable *modifiedEditor(const QString &Name, const QString &Comment)
    {
        QApplication::setQuitOnLastWindowClosed(true);
        terminations = std::make_unique<TktTerminationSignals>(frame.get());
        if (!db->exec(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (id int PRIMARY KEY, a int)").arg(Name)))
            return nullptr;
        TfrmTable *table = openTable(Name, "actOpenDefine");
        if (!table)
            return nullptr;
        table->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        EXPECT_EQ(table->grdColumn->Cells(cgName, 2), QStringLiteral("a"));
        clickCell(table->grdColumn, cgComment, 2);
        typeInFront(Comment);
        pressInFront(QKeySequence(Qt::Key_Return));
        EXPECT_EQ(table->grdColumn->Cells(cgComment, 2), Comment);
        EXPECT_TRUE(table->Modified());
        return table;
    }
    void TearDown() override
    {
        terminations.reset();
        QApplication::setQuitOnLastWindowClosed(false);
        ProgramTest::TearDown();
    }

    std::unique_ptr<TktTerminationSignals> terminations;
};

// hx(id, a): a comment typed for a; another session drops a; 作成 fails and the execution
// window shows why. Then the program is closed: its question is answered いいえ, and the
// program's loop ends, with the frame and the execution window gone.
TEST_P(DDLExecWait, ClosingTheProgramEndsTheWaitForTheExecutionWindow)
{
    ASSERT_NE(modifiedEditor(QStringLiteral("hx"), QStringLiteral("newer")), nullptr);
    ASSERT_TRUE(db->exec(QStringLiteral("ALTER TABLE hx DROP COLUMN a")));

    const Watchdog watchdog("the program never ended after its frame was closed while 作成's window was waited for");
    bool closing = false;
    QString log;
    QTimer steps;
    steps.setInterval(20);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        TfrmDDLExec *w = TfrmDDLExec::Current();
        if (closing || !w || !w->RolledBack() || !w->isVisible())
            return;
        closing = true;
        log = w->txtLog->GetText();
        sink.answerWith(IDNO);
        if (GetParam() == CloseBy::CloseBox)
            // As the window system's close box does: the platform window's close.
            frame->windowHandle()->close();
        else
            ::kill(::getpid(), SIGTERM);
    });
    steps.start();
    QTimer::singleShot(0, frame.get(), [this] {
        if (activateWindow(frame.get()))
            chooseMenuItem(*frame, QStringLiteral("actCompile"));
    });
    EXPECT_TRUE(runProgramLoop()) << "the program still ran after its frame was closed";
    EXPECT_TRUE(closing) << "作成 did not fail in the execution window";
    EXPECT_TRUE(log.contains(QStringLiteral("《エラー》"))) << log.toStdString();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(TfrmDDLExec::Current(), nullptr);
    QStringList asked;
    for (const TMessageRequest &request : sink.requests())
        asked << request.Text;
    EXPECT_EQ(asked.count(CompileQuestion), 1) << asked.join(QLatin1Char('\n')).toStdString();
}

// A modified editor open, nothing waited for: SIGTERM asks the editor's question as the
// close box does, and once it is answered いいえ the program's loop ends with nothing sent.
TEST_F(DDLExecWait, SigtermWithAModifiedEditorOpenEndsTheProgramOnceAnswered)
{
    ASSERT_NE(modifiedEditor(QStringLiteral("hm"), QStringLiteral("unsaved")), nullptr);

    const Watchdog watchdog("the program never ended after SIGTERM with a modified editor open");
    sink.answerWith(IDNO);
    QTimer::singleShot(0, frame.get(), [] { ::kill(::getpid(), SIGTERM); });
    EXPECT_TRUE(runProgramLoop()) << "the program still ran after SIGTERM";
    EXPECT_FALSE(frame->isVisible());
    QStringList asked;
    for (const TMessageRequest &request : sink.requests())
        asked << request.Text;
    EXPECT_EQ(asked, QStringList{CompileQuestion});
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT coalesce(col_description('hm'::regclass, 2), 'none')")),
              QStringLiteral("none"));
}

INSTANTIATE_TEST_SUITE_P(By, DDLExecWait, ::testing::Values(CloseBy::CloseBox, CloseBy::Sigterm),
                         [](const auto &Info) {
                             return std::string(Info.param == CloseBy::CloseBox ? "CloseBox" : "Sigterm");
                         });

} // namespace
