// The application object and the program's exceptions as the UI sees them: a silent
// abort that ends an operation without a message, and the error box that shows any
// other exception that reaches the event loop, after which the loop goes on.
#pragma once

#include <QApplication>
#include <QPointer>
#include <exception>
#include <type_traits>
#include <utility>

class QSocketNotifier;

// Ends the current operation without a message (a refused window creation, a
// cancelled dialog, a swallowed key).
class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] void Abort();

// The window an opening asked for was open already and has been brought to the front:
// the opening ends as by Abort, and the user has the window all the same.
class EBroughtForward : public EAbort {
public:
    explicit EBroughtForward(QWidget *Window) : FWindow(Window) {}
    QWidget *Window() const { return FWindow; }

private:
    QPointer<QWidget> FWindow;
};

// The text of an exception as every box and log shows it; a server error with its
// DETAIL, HINT, CONTEXT and the objects the server named, then what became of the user's
// transaction (TransactionNote; What names the statement there, "この文" by default). A
// lost session is said in the program's words first (ConnectionLostText), then the server's.
QString ExceptionMessage(const std::exception &e);
QString ExceptionMessage(const std::exception &e, const QString &What);
// What a lost connection means to the user: that it is lost, when a transaction was open
// that its uncommitted work is gone, and how to log on again.
QString ConnectionLostText(bool TransactionLost);
// The work that a transaction which ended without a commit took with it.
QString UncommittedWorkLostText();
// The standard error box: the exception's text with the error icon; nothing for EAbort.
void ShowException(const std::exception &e);
// The same for whatever is being thrown right now; call it inside a catch block.
void ShowCurrentException();

// Runs Work; what it throws is shown in the error box, and the caller goes on. A signal's
// handler must not let an exception pass back into Qt.
template <typename Work>
void RunGuarded(Work &&Handler)
{
    try {
        std::forward<Work>(Handler)();
    } catch (...) {
        ShowCurrentException();
    }
}

// Connects Signal of Sender to Handler (a member function of Receiver, or a callable) for
// Receiver's lifetime; the signal's arguments are dropped and errors shown by RunGuarded.
template <typename SenderType, typename Signal, typename ReceiverType, typename Handler>
QMetaObject::Connection ConnectGuarded(SenderType *Sender, Signal Sig, ReceiverType *Receiver, Handler Work)
{
    return QObject::connect(Sender, Sig, Receiver, [Receiver, Work] {
        if constexpr (std::is_member_function_pointer_v<Handler>)
            RunGuarded([&] { (Receiver->*Work)(); });
        else
            RunGuarded(Work);
    });
}

// Delivers events like QApplication; an exception leaving an event handler is shown in
// the error box (a silent abort is dropped) and the event loop goes on.
class TktApplication : public QApplication {
    Q_OBJECT
public:
    TktApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Loads Qt's own Japanese texts (file and colour dialogs, the key field's prompt, the
// standard buttons), so that nothing of the program speaks English: the copy shipped in
// the program's "translations" folder, else the one installed with Qt. Widgets take
// their texts when they are built, so this runs before the first one. True when loaded.
bool InstallQtTranslation();

// The program's one application event filter, installed on first use: while a long
// loop polls for Esc no other input gets through; Alt with a caption's letter presses
// the button of the focused window, and an Alt key nothing takes types nothing
// (ktaccel.h); a key pressed in a work window is shown to that window first; the frame
// holds its shortcut keys back while a modeless dialog of the program is up.
void InstallApplicationFilter();

// Ends the program on SIGINT (Ctrl+C), SIGTERM or SIGHUP the way the user would: the
// open modal dialogs are cancelled, then Window is closed, with every question and
// every write its close makes. A signal during a wait on the server stops the wait
// without asking, and the close comes once the wait has ended. Every signal is handled
// so: after a close the user refused, or while its question is up, the next one closes
// again; one that comes while a close is still on its way changes nothing. The previous
// handlers come back when the object goes.
class TktTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TktTerminationSignals(QWidget *Window, QObject *parent = nullptr);
    ~TktTerminationSignals() override;

private:
    void received();

    QPointer<QWidget> m_window;
    QSocketNotifier *m_notifier = nullptr;
};
