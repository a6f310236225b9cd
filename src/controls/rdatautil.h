// What the result frame's files share while a command runs: the wait cursor and the
// progress shown in the frame window's status bar.
#pragma once

#include "core/fmain.h"

#include <QGuiApplication>

namespace rdata {

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

inline void loopMessage(int now, int max)
{
    if (frmMain)
        frmMain->SetLoopMessage(now, max);
}

inline void defMessage()
{
    if (frmMain)
        frmMain->SetDefMessage();
}

} // namespace rdata
