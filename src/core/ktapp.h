// The application object and the program's exceptions as the UI sees them: a silent
// abort that ends an operation without a message, and the error box that shows any
// other exception that reaches the event loop, after which the loop goes on.
#pragma once

#include <QApplication>
#include <exception>

// Ends the current operation without a message (a refused window creation, a
// cancelled dialog, a swallowed key).
class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] void Abort();

// The text of an exception as the error box shows it.
QString ExceptionMessage(const std::exception &e);
// The standard error box: the exception's text with the error icon; nothing for EAbort.
void ShowException(const std::exception &e);
// The same for whatever is being thrown right now; call it inside a catch block.
void ShowCurrentException();

// Delivers events like QApplication; an exception leaving an event handler is shown in
// the error box (a silent abort is dropped) and the event loop goes on.
class TktApplication : public QApplication {
    Q_OBJECT
public:
    TktApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
