// Source printing: a 20,000-line (1 MB) SQL text laid out and written to PDF, beside
// enscript writing the same file as PostScript in the same run, and the time at a quarter
// and at half the length to show that it grows linearly; and one line of 800,000
// characters wrapped into rows beside one of 100,000, the time per character of each.
#include "benchsupport.h"

#include "core/ktoptions.h"
#include "output/fprint.h"
#include "output/ktprinter.h"
#include "output/printsource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Lines of about 50 bytes: statements with tab indents and comments, a few long lines.
QStringList MakeSource(int Lines)
{
    QStringList out;
    out.reserve(Lines);
    for (int i = 0; i < Lines; ++i) {
        // The eight line shapes repeat as a block, and every size used is a multiple of eight, so
        // each text ends on a whole block.
        switch (i % 8) {
        case 0: out.append(QStringLiteral("-- block %1: totals of the day per customer, region and channel").arg(i)); break;
        case 1: out.append(QStringLiteral("SELECT\tc.customer_id, sum(o.amount) AS total_%1").arg(i)); break;
        case 2: out.append(QStringLiteral("FROM\tpublic.customers AS c -- active and dormant customers")); break;
        case 3: out.append(QStringLiteral("JOIN\tpublic.orders AS o ON o.customer_id = c.customer_id")); break;
        case 4: out.append(QStringLiteral("WHERE\to.ordered_at >= date '2024-01-01' + %1").arg(i % 365)); break;
        case 5: out.append(QStringLiteral("GROUP BY c.customer_id, c.region_code, c.sales_channel_code")); break;
        // Subtracting 5 gives back the number from case 1 of the same block: for i = 14 this
        // orders by total_9, the alias written at i = 9.
        case 6: out.append(QStringLiteral("ORDER BY total_%1 DESC;").arg(i - 5)); break;
        default: out.append(QStringLiteral("\t\t-- returns are counted on the day they are booked, not ordered")); break;
        }
    }
    return out;
}

// Set by each PrintOurs call as a side result, because Timed carries only the returned total;
// after three runs it holds the last run's layout time, not a median.
double LayoutMs = 0;

// Lays the source out between BeginPrint and EndPrint, then has the dialog print the pages. The
// clock is never restarted, so the returned milliseconds include the layout part kept in LayoutMs.
double PrintOurs(const QStringList &Source, const QString &Pdf)
{
    GlobalPrinter().OutputFileName = Pdf;
    QElapsedTimer t;
    t.start();
    BeginPrint();
    PrintSource(QStringLiteral("bench.source"), Source, true);
    EndPrint();
    LayoutMs = t.nsecsElapsed() / 1e6;
    TfrmPrint dialog(QStringLiteral("bench.source"));
    dialog.PrintPages();
    return t.nsecsElapsed() / 1e6;
}

// Times the whole life of the child process, its start included, as the peer figure. A non-zero
// exit code is reported on stderr, but the time is still returned.
double PrintEnscript(const QString &Enscript, const QString &Text, const QString &Ps)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(Enscript, {QStringLiteral("-q"), QStringLiteral("-p"), Ps, Text});
    // -1 lifts QProcess's default 30-second limit, so a slow run is timed to its end.
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "enscript failed: %s\n", p.readAllStandardError().constData());
    return t.nsecsElapsed() / 1e6;
}

// The median of three runs.
template <class F>
double Timed(F Run)
{
    // A braced list is evaluated left to right, so the three runs follow one another and never
    // overlap.
    return bench::Median({Run(), Run(), Run()});
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is read when QApplication is constructed, so this has to come first; a value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    GlobalPrinter().SetPrinterIndex(int(TktPrinter::PrinterNames().size()) - 1);
    PrintOption = TktPrintOption();
    const QString enscript = QStandardPaths::findExecutable(QStringLiteral("enscript"));

    std::printf("%-28s %10s %10s %8s %8s\n", "source", "ours ms", "enscript", "ratio", "pages");
    double perLine[3] = {0, 0, 0};
    const int sizes[3] = {5000, 10000, 20000};
    for (int k = 0; k < 3; ++k) {
        const QStringList source = MakeSource(sizes[k]);
        const QString textFile = dir.filePath(QStringLiteral("source%1.sql").arg(k));
        QFile f(textFile);
        f.open(QIODevice::WriteOnly);
        // join puts newlines only between lines, so the last one gets its own here.
        const QByteArray bytes = source.join(u'\n').toUtf8() + '\n';
        f.write(bytes);
        f.close();
        const QString pdf = dir.filePath(QStringLiteral("out%1.pdf").arg(k));
        const double ours = Timed([&] { return PrintOurs(source, pdf); });
        // Read after the timed runs, so it counts the pages left by the last of them.
        const int pages = prtData().PageCount();
        perLine[k] = ours / sizes[k];
        const QString label = QStringLiteral("%1 lines (%2 KB)").arg(sizes[k]).arg(bytes.size() / 1024);
        if (enscript.isEmpty()) {
            std::printf("%-28s %10.1f %10s %8s %8d\n", qPrintable(label), ours, "n/a", "n/a", pages);
        } else {
            const double peer = Timed([&] { return PrintEnscript(enscript, textFile, dir.filePath("out.ps")); });
            std::printf("%-28s %10.1f %10.1f %8.2f %8d  (layout %.1f)\n", qPrintable(label), ours, peer, ours / peer, pages, LayoutMs);
        }
    }
    std::printf("time per line, 20,000 lines against 5,000: %.2f (1.00 is linear)\n", perLine[2] / perLine[0]);
    const QFont font = PrinterFont(QStringLiteral(u"ＭＳ ゴシック"), 10, 600);
    TPrintWrapper wrapper(font, QFontMetricsF(font).horizontalAdvance(QStringLiteral("a")) * 80, 8);
    const auto wrapMs = [&wrapper](int length) {
        // The repeated piece is 10 characters long, so length / 10 copies give exactly length:
        // 10,000 copies for 100,000. The line is built outside the timed part.
        const QString line = QString(QStringLiteral("select x, ")).repeated(length / 10);
        return Timed([&] {
            QElapsedTimer clock;
            clock.start();
            wrapper.Wrap(line);
            return clock.nsecsElapsed() / 1e6;
        });
    };
    const double small = wrapMs(100000), large = wrapMs(800000);
    // The long line has 8 times the characters, so its time is divided by 8 first: 80 ms against
    // 10 ms gives 80 / 8 / 10 = 1.00.
    std::printf("one line wrapped: 800,000 characters %.1f ms, 100,000 %.1f ms; per character %.2f (1.00 is linear)\n",
                large, small, large / 8 / small);
    if (enscript.isEmpty())
        std::printf("enscript is not installed: no peer figure\n");
    return 0;
}
