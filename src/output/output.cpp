// Registration of the print service and the script output options with the frame window.
#include "output/output.h"

#include "core/fmainservices.h"
#include "core/ktfiles.h"
#include "output/fprint.h"
#include "output/printsource.h"

void RegisterOutputWindows()
{
    // An editor's print command: the text of its source page under its object's name.
    RegisterWindowOpener(QStringLiteral("TfrmPrint"), [](const TWindowOpenArgs &Args) {
        const QString title = Args.Schema;
        const QStringList lines = TextToLines(Args.Text);
        TfrmPrint::ShowWindow(title, [&] {
            BeginPrint();
            const auto end = qScopeGuard([] { EndPrint(); });
            PrintSource(title, lines, true);
        });
    });
}
