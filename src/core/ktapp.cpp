// Exceptions on their way to the user.
#include "core/ktapp.h"

#include "core/ktmsg.h"
#include "platform/errors.h"

void Abort()
{
    throw EAbort();
}

QString ExceptionMessage(const std::exception &e)
{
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
