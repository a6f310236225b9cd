// Program entry of Tessaly for Postgres: the core library's process-wide state first,
// then the application title; the frame window follows here once it exists.
#include "core/ktglobals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Folders, lists, the system's version and the regional formats, read once: later
    // changes of the desktop's regional settings do not reach the running program.
    InitializeCoreGlobals();
    QApplication::setApplicationDisplayName(ApplicationTitle);
    const int result = 0;
    FinalizeCoreGlobals();
    return result;
}
