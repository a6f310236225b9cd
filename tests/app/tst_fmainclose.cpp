// The program's real exit with a settings file no user can write, root included: the
// frame closes through every step as the user ends it, the connection window storing its
// tree's display choice on its way out, and the user hears once what was not saved and why.
#include "programfixture.h"

#include "core/ktglobals.h"
#include "core/ktoptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

namespace {

using namespace testsupport;

class ExitWithUnwritableSettings : public ProgramTest {
protected:
    static void SetUpTestSuite() { StartDatabase(QStringLiteral("settingsexit"), QString()); }
};

// ファイル → 終了 after the settings folder became a plain file (the start found it
// writable): the event loop the program runs ends with the frame, the SQL history index
// (the step after the settings) is written, and one box names the folder and the reason.
TEST_F(ExitWithUnwritableSettings, TheFrameClosesInOrderAndSaysOnceWhy)
{
    QApplication::setQuitOnLastWindowClosed(true);
    const auto restore = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(false); });
    QPointer<TfrmObject> connection(conn);
    SQLLogList = QStringList{QStringLiteral("SQL0007.sql")};
    const QString index = Option.TempDir + QStringLiteral("SQLLOG.IDX");
    QFile::remove(index);
    const QString folder = QFileInfo(settingsFile()).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const qsizetype before = sink.requests().size();

    QTimer::singleShot(0, frame.get(), [this] {
        if (activateWindow(frame.get()))
            chooseMenuItem(*frame, QStringLiteral("actFileExit"));
    });
    const bool ended = runProgramLoop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(ended) << "the program still ran after its frame closed";
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(connection.isNull()) << "the connection window stayed";
    QFile written(index);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the close stopped before the history index";
    EXPECT_EQ(written.readAll(), QByteArray("SQL0007.sql\n"));
    const QList<TMessageRequest> boxes = sink.requests().mid(before);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().Flags, MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(boxes.first().Text.startsWith(QStringLiteral("設定を保存できませんでした。\n")))
        << boxes.first().Text.toStdString();
    EXPECT_TRUE(boxes.first().Text.contains(QStringLiteral("設定フォルダ %1 を作成できません: %2")
                                                .arg(folder, QString::fromLocal8Bit(std::strerror(ENOTDIR)))))
        << boxes.first().Text.toStdString();
}

} // namespace
