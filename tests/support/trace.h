// The statements a piece of work sends on a session: the measure of its cost that holds on
// any machine, where the time it takes does not.
#pragma once

#include "platform/db/dbconnection.h"

#include <QStringList>

#include <functional>

namespace testsupport {

// Every statement Work sends on Session, the layer's own housekeeping included, in order.
inline QStringList StatementsSent(TDBConnection &Session, const std::function<void()> &Work)
{
    Session.ClearTrace();
    Session.SetTraceEnabled(true);
    struct Off {
        TDBConnection &session;
        ~Off() { session.SetTraceEnabled(false); }
    } off{Session};
    Work();
    return Session.TraceTexts(true);
}

} // namespace testsupport
