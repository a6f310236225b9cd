// Opening a large SQL file in the SQL window: from the file chosen to its text in the
// editor, painted, beside the same file read and decoded alone (what every open pays before
// the editor), run by run in one process. The file is the script the editor benchmarks load
// (lines of about 35 characters), its line ends CR LF, LF or mixed.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_sqlfileopen [megabytes] [runs] [crlf|lf|mixed]
//
// Prints one line: the open's median (lowest .. highest) in ms, the read's, and the ratio's,
// so that a driver alternating builds of the program can take the open's figure; then the
// CPU time the program spent on each, which a machine busy with other work disturbs less
// than the time on the clock.
#include "benchsupport.h"
#include "core/fmain.h"
#include "core/ktfiles.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "sqlwork/fsql.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QByteArray fileBytes(qsizetype bytes, const QByteArray &ends)
{
    QByteArray text = bench::SqlScript(bytes);
    if (ends == "lf") {
        text.replace("\r\n", "\n");
    } else if (ends == "mixed") {
        // Every third line ends in LF alone.
        QByteArray mixed;
        mixed.reserve(text.size());
        int line = 0;
        for (qsizetype from = 0; from < text.size();) {
            const qsizetype end = text.indexOf("\r\n", from);
            const qsizetype to = end < 0 ? text.size() : end;
            mixed += QByteArrayView(text).sliced(from, to - from);
            if (end >= 0)
                mixed += ++line % 3 == 0 ? QByteArrayView("\n") : QByteArrayView("\r\n");
            from = end < 0 ? text.size() : end + 2;
        }
        text = mixed;
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 20;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const QByteArray ends = argc > 3 ? QByteArray(argv[3]) : QByteArrayLiteral("crlf");
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("script.sql"));
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(fileBytes(qsizetype(megabytes) << 20, ends)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    std::vector<double> open, read, openCpu, readCpu;
    const int status = bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        TfrmSQL *window = TfrmSQL::Create(conn);
        window->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        // The first of each warms the page cache and the allocator.
        for (int i = 0; i <= runs; ++i) {
            clock.start();
            double cpu = bench::ProcessCpuMs();
            QString text;
            if (!ReadUserTextFile(name, text, TTextFileUse::Open, GetFileEncoding()))
                return 1;
            const double readMs = clock.nsecsElapsed() / 1e6;
            const double readCpuMs = bench::ProcessCpuMs() - cpu;
            text.clear();
            window->txtSQL->Lines()->SetText(QString());
            QCoreApplication::processEvents();
            clock.start();
            cpu = bench::ProcessCpuMs();
            window->LoadFiles({name});
            window->txtSQL->repaint();
            QCoreApplication::processEvents();
            const double openMs = clock.nsecsElapsed() / 1e6;
            const double openCpuMs = bench::ProcessCpuMs() - cpu;
            if (i == 0)
                continue;
            read.push_back(readMs);
            open.push_back(openMs);
            readCpu.push_back(readCpuMs);
            openCpu.push_back(openCpuMs);
        }
        window->SetModified(false);
        window->Release();
        return 0;
    });
    if (status != 0)
        return status;
    std::printf("open of a %d MB file (%s): %s ms   file read alone: %s ms   ratio %s   load %s\n"
                "CPU time: open %s ms   file read alone %s ms   ratio %s\n",
                megabytes, ends.constData(), bench::Spread(open).constData(), bench::Spread(read).constData(),
                bench::RatioSpread(open, read).constData(), bench::LoadAverage().constData(),
                bench::Spread(openCpu).constData(), bench::Spread(readCpu).constData(),
                bench::RatioSpread(openCpu, readCpu).constData());
    return 0;
}
