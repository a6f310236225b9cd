// Program entry of Tessaly for Postgres: the core library's process-wide state, the
// frame window, its orderly close on a termination signal, and the event loop.
#include "app/program.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktglobals.h"

int main(int argc, char *argv[])
{
    TktApplication app(argc, argv);
    StartProgramParts();
    int result = 0;
    {
        TfrmMain frame;
        // Ctrl+C, or a request of the system to end, closes the frame as the user would.
        TktTerminationSignals terminations(&frame);
        frame.show();
        result = app.exec();
    }
    FinalizeCoreGlobals();
    return result;
}
