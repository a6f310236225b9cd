// The orderly end on a termination signal: the frame closes as the user would close it,
// open modal dialogs first, and its layout and settings are written.
#include "framefixture.h"

#include "core/ktapp.h"
#include "core/ktmsg.h"

#include <QDialog>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

class TerminationSignals : public FrameTest {
protected:
    QString mainKey() const { return key(QStringLiteral("GUI\\MAIN")); }
};

TEST_F(TerminationSignals, CloseTheFrameAsTheUserWouldAndWriteTheSettings)
{
    const struct {
        const char *name;
        int signal;
        bool modalDialogUp;
    } cases[] = {
        {"SIGTERM", SIGTERM, false},
        {"Ctrl+C", SIGINT, false},
        {"SIGTERM behind a message box", SIGTERM, true},
    };
    for (const auto &c : cases) {
        TfrmMain &f = makeFrame();
        showFrame();
        // Whatever the start wrote goes; the close must write it again.
        QFile::remove(settingsFile());
        TktTerminationSignals terminations(&f);
        if (c.modalDialogUp) {
            // A real box, so that its own event loop runs when the signal comes.
            const TMessageSink recorder = SetMessageSink({});
            QTimer::singleShot(0, [&] { std::raise(c.signal); });
            ShowMessageBox(QStringLiteral("question"), MB_YESNO | MB_ICONQUESTION);
            SetMessageSink(recorder);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
        } else {
            std::raise(c.signal);
        }
        QTRY_VERIFY2(!f.isVisible(), c.name);
        EXPECT_TRUE(QFile::exists(settingsFile())) << c.name;
        EXPECT_TRUE(Registry.KeyExists(mainKey())) << c.name;
        frame.reset();
    }
}

} // namespace
