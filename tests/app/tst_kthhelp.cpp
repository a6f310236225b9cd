// The help window in the running program: it never keeps the program alive once the
// frame has closed, whichever way the frame closes.
#include "programfixture.h"

#include "core/ktapp.h"
#include "core/kthhelp.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTextBrowser>

#include <csignal>

#include <signal.h>
#include <unistd.h>

namespace {

using namespace testsupport;

enum class EndBy { ExitItem, Sigterm };

class HelpWindow : public ProgramTest, public ::testing::WithParamInterface<EndBy> {
protected:
    static void SetUpTestSuite() { StartDatabase(QStringLiteral("helpwindow"), QString()); }
};

// A fresh start, F1 in the connection window, then ファイル → 終了 or SIGTERM: the event
// loop the program runs ends with the frame while the help window is still open.
TEST_P(HelpWindow, TheProgramEndsWithItsFrame)
{
    QApplication::setQuitOnLastWindowClosed(true);
    const auto restore = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(false); });
    TktTerminationSignals terminations(frame.get());
    keyTo(conn, Qt::Key_F1);
    QPointer<QWidget> help;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        help = HelpBrowser() ? HelpBrowser()->window() : nullptr;
        return help && help->isVisible();
    }, kActiveWaitMs));
    const auto closeHelp = qScopeGuard([&help] { delete help.data(); });

    const bool ended = runProgramUntilItEnds([this] {
        if (GetParam() == EndBy::ExitItem) {
            if (activateWindow(frame.get()))
                chooseMenuItem(*frame, QStringLiteral("actFileExit"));
        } else {
            ::kill(::getpid(), SIGTERM);
        }
    });
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(ended) << "the program still ran after its frame closed";
}

INSTANTIATE_TEST_SUITE_P(By, HelpWindow, ::testing::Values(EndBy::ExitItem, EndBy::Sigterm),
                         [](const auto &Info) {
                             return std::string(Info.param == EndBy::ExitItem ? "ExitItem" : "Sigterm");
                         });

} // namespace
