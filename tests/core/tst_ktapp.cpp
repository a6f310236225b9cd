// The orderly end on a termination signal: the frame closes as the user would close it,
// open modal dialogs first, and its layout and settings are written. A signal's guarded
// handler shows what it throws and lets the sender go on.
#include "framefixture.h"

#include "core/ktapp.h"
#include "core/ktforms.h"
#include "core/ktmsg.h"
#include "platform/db/dberror.h"
#include "platform/errors.h"
#include "support/activeframe.h"
#include "support/messagesink.h"

#include <QColorDialog>
#include <QDialog>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

// The text every box and log shows of an exception: a lost session first in the program's
// words (what became of the open transaction, how to log on again), then the server's;
// any other error as the layer gives it.
TEST(ExceptionText, ALostSessionIsSaidInTheProgramsWordsFirst)
{
    const auto fatal = [](bool transactionLost) {
        EDBError e;
        e.setServerFields(QStringLiteral("FATAL"), QStringLiteral("57P01"),
                          QStringLiteral("terminating connection due to administrator command"), {}, {}, {});
        e.setKind(TDBErrorKind::Connection);
        e.setTransactionLost(transactionLost);
        return e;
    };
    EDBError broken = EDBError::connection(dbmsg::connectionLost(), QStringLiteral("server closed the connection unexpectedly"));
    broken.setTransactionLost(true);
    EDBError context;
    context.setServerFields(QStringLiteral("ERROR"), QStringLiteral("22008"),
                            QStringLiteral("date/time field value out of range: \"2024-01-32\""), {}, {},
                            QStringLiteral("COPY ld, line 33, column d: \"2024-01-32\""));
    const QString logOnAgain =
        QStringLiteral("作業を続けるには、ファイル → データベース切断 でこの接続を閉じ、ファイル → データベース接続 でログオンし直してください。");
    const QString workLost = QStringLiteral("接続が切れた時点で開いていたトランザクションは、サーバーで取り消されました。")
        + UncommittedWorkLostText();
    const struct {
        const char *what;
        EDBError error;
        QString text;
    } cases[] = {
        {"the server ended the session outside a transaction", fatal(false),
         QStringLiteral("データベースとの接続が切断されました。\n") + logOnAgain
             + QStringLiteral("\n\nFATAL: terminating connection due to administrator command")},
        {"the server ended the session and its transaction", fatal(true),
         QStringLiteral("データベースとの接続が切断されました。\n") + workLost + u'\n' + logOnAgain
             + QStringLiteral("\n\nFATAL: terminating connection due to administrator command")},
        {"the connection broke under a transaction", broken,
         QStringLiteral("データベースとの接続が切断されました。\n") + workLost + u'\n' + logOnAgain
             + QStringLiteral("\n\nDETAIL:  server closed the connection unexpectedly")},
        {"a logon that failed", EDBError::connection(QStringLiteral("password authentication failed for user \"x\"")),
         QStringLiteral("password authentication failed for user \"x\"")},
        {"a server error that says where", context,
         QStringLiteral("ERROR: date/time field value out of range: \"2024-01-32\"\n"
                        "CONTEXT:  COPY ld, line 33, column d: \"2024-01-32\"")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExceptionMessage(c.error), c.text) << c.what;
}

class TerminationSignals : public FrameTest {
protected:
    QString mainKey() const { return key(QStringLiteral("GUI\\MAIN")); }
    // A real box, so that its own event loop runs when the signal comes.
    static void signalBehindABox(int Signal)
    {
        const TMessageSink recorder = SetMessageSink({});
        QTimer::singleShot(0, [Signal] { std::raise(Signal); });
        ShowMessageBox(QStringLiteral("question"), MB_YESNO | MB_ICONQUESTION);
        SetMessageSink(recorder);
    }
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
        const auto signal = [&] {
            if (c.modalDialogUp)
                signalBehindABox(c.signal);
            else
                std::raise(c.signal);
        };
        EXPECT_TRUE(testsupport::runEventLoop(signal, [&] { return !f.isVisible(); })) << c.name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
        EXPECT_TRUE(QFile::exists(settingsFile())) << c.name;
        EXPECT_TRUE(Registry.KeyExists(mainKey())) << c.name;
        frame.reset();
    }
}

// An editor with changes not compiled: its close asks the editor's question. Once, when
// told, the question is a real modal box, and a signal comes while it is up.
class ModifiedEditor : public TktForm {
public:
    explicit ModifiedEditor(QObject *owner) : TktForm(owner)
    {
        setWindowTitle(QStringLiteral("edit"));
        Show();
        SetModified(true);
    }
    bool CloseQuery() override
    {
        ++asked;
        if (!signalWhileAsking)
            return TktForm::CloseQuery();
        signalWhileAsking = false;
        QDialog question(window());
        QTimer::singleShot(0, &question, [] { std::raise(SIGTERM); });
        return question.exec() == QDialog::Accepted;
    }

    int asked = 0;
    bool signalWhileAsking = false;
};

// Every signal is the first: a close the user refused (on a signal that came while a
// question was up), or one whose question a signal cancels, leaves the program as it
// was, and the next signal asks again; the close the user then allows writes the settings.
TEST_F(TerminationSignals, AfterARefusedCloseTheNextSignalAsksAgain)
{
    TfrmMain &f = makeFrame();
    showFrame();
    QFile::remove(settingsFile());
    TktTerminationSignals terminations(&f);
    auto *editor = new ModifiedEditor(&f);
    const QString question = QStringLiteral("情報が変更されています。コンパイルしますか？");

    // SIGTERM behind a box the user had open; the editor's question, キャンセル.
    sink.answerWith(IDCANCEL);
    ASSERT_TRUE(testsupport::runEventLoop([] { signalBehindABox(SIGTERM); }, [&] { return editor->asked == 1; }));
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, question);
    EXPECT_TRUE(f.isVisible());

    // The next SIGTERM asks again; one more while that question is up cancels it and asks
    // once more; いいえ closes.
    editor->signalWhileAsking = true;
    sink.answerWith(IDNO);
    ASSERT_TRUE(testsupport::runEventLoop([] { std::raise(SIGTERM); }, [&] { return !f.isVisible(); }));
    EXPECT_EQ(editor->asked, 3);
    ASSERT_EQ(sink.requests().size(), 2);
    EXPECT_EQ(sink.last().Text, question);
    EXPECT_TRUE(QFile::exists(settingsFile()));
    EXPECT_TRUE(Registry.KeyExists(mainKey()));
}

// A receiver whose member handler fails the way Fail says.
class Receiver : public QObject {
public:
    enum TFailure { None, Error, Silent };
    TFailure Fail = None;
    int Runs = 0;
    void Handle()
    {
        ++Runs;
        if (Fail == Error)
            throw EktError(QStringLiteral("handler failed"));
        if (Fail == Silent)
            Abort();
    }
};

TEST(ConnectGuarded, ShowsWhatTheHandlerThrowsAndTheSenderGoesOn)
{
    const struct {
        const char *name;
        Receiver::TFailure fail;
        bool member;
        int messages;
    } cases[] = {
        {"member, no error", Receiver::None, true, 0},
        {"member, error shown", Receiver::Error, true, 1},
        {"member, silent abort", Receiver::Silent, true, 0},
        {"callable, error shown", Receiver::Error, false, 1},
    };
    for (const auto &c : cases) {
        testsupport::MessageRecorder messages;
        QAction action;
        Receiver receiver;
        receiver.Fail = c.fail;
        if (c.member)
            ConnectGuarded(&action, &QAction::triggered, &receiver, &Receiver::Handle);
        else
            ConnectGuarded(&action, &QAction::triggered, &receiver, [&receiver] { receiver.Handle(); });
        action.trigger();
        action.trigger();
        EXPECT_EQ(receiver.Runs, 2) << c.name;
        ASSERT_EQ(messages.requests().size(), 2 * c.messages) << c.name;
        if (c.messages > 0) {
            EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("handler failed"))) << c.name;
        }
    }
}

TEST(ConnectGuarded, EndsWithTheReceiver)
{
    QAction action;
    int runs = 0;
    {
        QObject receiver;
        ConnectGuarded(&action, &QAction::triggered, &receiver, [&runs] { ++runs; });
        action.trigger();
    }
    action.trigger();
    EXPECT_EQ(runs, 1);
}

// Qt's own dialogs and fields speak Japanese like the rest of the program, from the copy
// of Qt's translation that ships beside the program.
TEST(QtTranslation, QtsOwnDialogsAndFieldsSpeakJapanese)
{
    EXPECT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/translations/qtbase_ja.qm")));
    ASSERT_TRUE(InstallQtTranslation());
    EXPECT_TRUE(InstallQtTranslation()) << "a second call keeps the one translation";

    QFileDialog files(nullptr);
    files.setOption(QFileDialog::DontUseNativeDialog);
    const auto *fileType = files.findChild<QLabel *>(QStringLiteral("fileTypeLabel"));
    ASSERT_NE(fileType, nullptr);
    EXPECT_EQ(fileType->text(), QStringLiteral("ファイルの種類:"));

    QColorDialog colours;
    colours.setOption(QColorDialog::DontUseNativeDialog);
    QStringList captions;
    for (const QPushButton *button : colours.findChildren<QPushButton *>())
        captions << button->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("キャンセル"))) << captions.join(u'|').toStdString();
    EXPECT_FALSE(captions.contains(QStringLiteral("Cancel")));

    QKeySequenceEdit keys;
    const auto *prompt = keys.findChild<QLineEdit *>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->placeholderText(), QStringLiteral("ショートカットを押してください"));
}

} // namespace
