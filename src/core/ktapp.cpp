// Exceptions on their way to the user, the application event filter, and the orderly
// end on a termination signal.
#include "core/ktapp.h"

#include "core/fmain.h"
#include "core/ktaccel.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/ktforms.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktplace.h"
#include "platform/db/dberror.h"
#include "platform/errors.h"

#include <QAction>
#include <QLibraryInfo>
#include <QShortcutEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

void Abort()
{
    throw EAbort();
}

QString UncommittedWorkLostText()
{
    return QStringLiteral("前回のコミット以降にこの接続で行った変更（データの編集、SQL とスクリプトの実行、"
                          "オブジェクトの作成・変更）はすべて取り消され、データベースに保存されていません。");
}

QString ConnectionLostText(bool TransactionLost)
{
    QString text = dbmsg::connectionLost();
    if (TransactionLost)
        text += QStringLiteral("\n接続が切れた時点で開いていたトランザクションは、サーバーで取り消されました。")
            + UncommittedWorkLostText();
    return text
        + QStringLiteral("\n作業を続けるには、ファイル → データベース切断 でこの接続を閉じ、"
                         "ファイル → データベース接続 でログオンし直してください。");
}

QString ExceptionMessage(const std::exception &e)
{
    return ExceptionMessage(e, QStringLiteral("この文"));
}

QString ExceptionMessage(const std::exception &e, const QString &What)
{
    if (const auto *db = dynamic_cast<const EDBError *>(&e)) {
        if (db->IsSessionLost()) {
            // The server's words (an administrator's terminate) or libpq's follow the
            // program's, which say what became of the work; the layer's own first line is
            // the program's already.
            QString server = db->FullMessage();
            if (db->Message() == dbmsg::connectionLost())
                server = server.section(u'\n', 1);
            return ConnectionLostText(db->TransactionLost())
                + (server.isEmpty() ? QString() : QStringLiteral("\n\n") + server);
        }
        const QString note = TransactionNote(e, What);
        return note.isEmpty() ? db->FullMessage() : db->FullMessage() + QStringLiteral("\n\n") + note;
    }
    if (const auto *own = dynamic_cast<const EktError *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

void ShowException(const std::exception &e)
{
    if (dynamic_cast<const EAbort *>(&e))
        return;
    ShowMessageBox(ExceptionMessage(e), MB_OK | MB_ICONERROR);
}

void ShowCurrentException()
{
    try {
        throw;
    } catch (const std::exception &e) {
        ShowException(e);
    } catch (...) {
        ShowMessageBox(QStringLiteral("Unknown error"), MB_OK | MB_ICONERROR);
    }
}

TktApplication::TktApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    InstallQtTranslation();
    InstallApplicationFilter();
    setStyle(CreateLazyIconStyle());
}

bool TktApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

// ---- Qt's own texts -------------------------------------------------------------------

bool InstallQtTranslation()
{
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    if (!qApp)
        return false;
    auto translator = std::make_unique<QTranslator>();
    // The program's texts are Japanese whatever the desktop's language is.
    const QString name = QStringLiteral("qtbase_ja");
    const QString folders[] = {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString &folder : folders) {
        if (translator->load(name, folder)) {
            translator->setParent(qApp);
            QCoreApplication::installTranslator(translator.get());
            installed = translator.release();
            return true;
        }
    }
    return false;
}

// ---- The application event filter ---------------------------------------------------

namespace {

// A key two actions carry, a window's own (the object list's copy) and the frame's (the
// Edit menu's copy), is ambiguous to Qt, which then runs neither. The action nearest the
// focused control runs: a window's own keys come before the frame's.
bool RunNearestShortcut(QShortcutEvent *Event)
{
    if (!Event->isAmbiguous())
        return false;
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        for (QAction *action : w->actions()) {
            if (!action->isEnabled() || !action->isVisible() || !action->shortcuts().contains(Event->key()))
                continue;
            if (action->shortcutContext() == Qt::WidgetShortcut && w != focus)
                continue;
            action->trigger();
            return true;
        }
        if (w->isWindow())
            break;
    }
    return false;
}

class TApplicationFilter : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::ContextMenu:
            // The commands' states are whole before the user's input meets them.
            if (frmMain)
                frmMain->EndClipboardDeferral();
            break;
        default:
            break;
        }
        if (EscapePollFilter(watched, e) || CaptionAcceleratorFilter(watched, e))
            return true;
        switch (e->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            return TktForm::PreviewKey(watched, static_cast<QKeyEvent *>(e));
        case QEvent::Shortcut:
            return (frmMain && frmMain->AppHook(watched, e)) || RunNearestShortcut(static_cast<QShortcutEvent *>(e));
        case QEvent::Show:
            // Every dialog and window of its own, the program's and Qt's, opens with its
            // caption and buttons in reach; the frame places itself.
            if (auto *window = qobject_cast<QWidget *>(watched); window && window->isWindow() && window != frmMain
                && (window->windowType() == Qt::Dialog || window->windowType() == Qt::Window))
                KeepInsideScreen(*window);
            return false;
        default:
            return false;
        }
    }
};

} // namespace

void InstallApplicationFilter()
{
    static QPointer<QObject> filter;
    if (filter || !qApp)
        return;
    filter = new TApplicationFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

// ---- Termination signals -------------------------------------------------------------

namespace {

constexpr int TerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_signalPipe[2] = {-1, -1};
struct sigaction g_previous[std::size(TerminationSignals)];

// Only what is safe in a signal handler: the signal's number goes down the pipe, and
// the event loop reads it.
extern "C" void onTerminationSignal(int sig)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TktTerminationSignals::TktTerminationSignals(QWidget *Window, QObject *parent)
    : QObject(parent), m_window(Window)
{
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TktTerminationSignals::received);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(TerminationSignals); ++i)
        sigaction(TerminationSignals[i], &action, &g_previous[i]);
}

TktTerminationSignals::~TktTerminationSignals()
{
    if (!m_notifier)
        return;
    for (size_t i = 0; i < std::size(TerminationSignals); ++i)
        sigaction(TerminationSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void TktTerminationSignals::received()
{
    unsigned char sig = 0;
    while (::read(g_signalPipe[0], &sig, 1) == 1) {
    }
    // Every signal is the same word: close as the user would. One that comes while a
    // close is on its way only keeps that close from waiting for anybody (the user's
    // close leaves the stopped work's message up until it is read); one that comes after
    // a refused close, or while a close's question is up, closes again.
    if (!m_window)
        return;
    if (CloseAfterWaitPending(m_window)) {
        CloseAfterWait(m_window, -1, TCloseAsker::System);
        return;
    }
    // The signal is the word to stop: nobody is asked whether the wait should end.
    if (InWait())
        StopWait();
    EndWindowWaits(false);
    // A modal dialog's own event loop would keep the program alive behind a closed
    // frame: cancel them first, the innermost first, as the user would.
    int closed = 0;
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (!modal->close())
            return;
        ++closed;
    }
    // A dialog's loop ends only once this returns, and what opened it (a run telling its
    // end) goes on below it: the frame closes when the program is back in the loop it
    // was in before the dialogs, with that work done. During a wait the frame's close
    // comes once the wait has ended.
    if (closed > 0)
        CloseAfterWait(m_window, QThread::currentThread()->loopLevel() - closed, TCloseAsker::System);
    else
        m_window->close();
}
