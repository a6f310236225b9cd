// The result frame's outputs of a large result beside psql writing the same result as
// CSV to a file: the copy to the clipboard and the .xlsx output, each from the statement
// to the finished text or file, with their peak memory. The .xlsx output is also run on
// half the rows: in constant memory the memory it adds above the fetched result stays
// the same however many rows it writes. Each run is a child process of its own (peak
// memory is per process); each figure is the median of the runs.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_resultoutput [rows] [runs]
#include "benchsupport.h"
#include "controls/rdata.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::Median;
using bench::peakKb;
using bench::residentKb;

struct Figures {
    double ms = 0;        // statement sent to text or file complete
    double outputMs = 0;  // the output alone, after every row was read
    long memKb = 0;       // peak resident memory above the level before the statement
    long outputKb = 0;    // peak above the level once every row was read
    qint64 bytes = 0;     // of the text or file
};

// Twenty columns of the common kinds.
QString statement(long rows)
{
    return QStringLiteral(
               "SELECT g, g::bigint * 3 AS big, md5(g::text) AS hash, now() AS stamp, g::numeric / 7 AS ratio, "
               "g % 2 = 0 AS even, 'text ' || g AS label, current_date + g % 1000 AS day, g::float8 / 3 AS third, "
               "CASE WHEN g % 5 = 0 THEN NULL ELSE 'x' END AS maybe, g % 100 AS small, "
               "'日本語 ' || g AS jp, repeat('y', g % 40) AS pad, (g % 7)::int2 AS tiny, "
               "ARRAY[g, g + 1] AS arr, ('\\x' || lpad(to_hex(g), 8, '0'))::bytea AS bin, "
               "g::numeric * 1.25 AS money, 'line ' || g || E'\\nnext' AS multi, "
               "make_interval(secs => g) AS span, g::text AS digits "
               "FROM generate_series(1, %1) g")
        .arg(rows);
}

Figures runPsql(long rows, const QString &file)
{
    Figures f;
    f.ms = bench::RunPsql({QStringLiteral("--csv"), QStringLiteral("-o"), file}, statement(rows));
    // psql's own peak memory, read from the kernel's account of the finished child.
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    f.memKb = u.ru_maxrss;
    f.bytes = QFileInfo(file).size();
    return f;
}

enum class Output { Clipboard, Xlsx };

Figures runFrame(Output output, long rows, const QString &file, int argc, char **argv)
{
    QApplication app(argc, argv);
    TDBConnection db;
    bench::LayerConnect(db);
    Option.UpdateMode = false;
    Option.PasteTitle = tmColumnName;
    Option.ExcelMode = 0;
    Option.ExcelTitle = tmColumnName;
    QWidget host;
    host.setObjectName(QStringLiteral("frmSQL"));
    auto *frame = new TfraData(&host);
    frame->SetConnection(&db);
    Figures f;
    const long base = residentKb();
    QElapsedTimer clock;
    clock.start();
    frame->SetSQL(statement(rows));
    frame->Prepare();
    frame->Open();
    frame->qryData->FetchAll();
    const double fetched = clock.nsecsElapsed() / 1e6;
    const long afterFetch = residentKb();
    bench::ResetPeak();
    bool interrupted = false;
    int done = 0;
    int total = 0;
    if (output == Output::Clipboard) {
        const QString text = frame->ResultText(tmColumnName, u'\t', &interrupted, &done, &total);
        QGuiApplication::clipboard()->setText(text);
        f.bytes = text.size() * qint64(sizeof(QChar));
    } else {
        frame->WriteSpreadsheet({file, QStringLiteral("SQL"), {}, 0, 0}, &done, &total);
        f.bytes = QFileInfo(file).size();
    }
    f.ms = clock.nsecsElapsed() / 1e6;
    f.outputMs = f.ms - fetched;
    f.memKb = peakKb() - base;
    // The output's own growth above the fetched result.
    f.outputKb = std::max(0L, bench::PeakSinceResetKb() - afterFetch);
    if (done != rows)
        std::fprintf(stderr, "output: %d of %ld rows\n", done, rows);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("psql.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("frame.xlsx"));
    std::vector<double> psqlMs, psqlKb, copyMs, copyOut, copyKb, xlsxMs, xlsxOut, xlsxKb, xlsxGrowKb, halfGrowKb;
    qint64 csvBytes = 0, xlsxBytes = 0;
    for (int i = 0; i < runs; ++i) {
        const Figures psql = bench::InChild<Figures>([&] { return runPsql(rows, csv); });
        const Figures copy = bench::InChild<Figures>([&] { return runFrame(Output::Clipboard, rows, {}, argc, argv); });
        const Figures book = bench::InChild<Figures>([&] { return runFrame(Output::Xlsx, rows, xlsx, argc, argv); });
        const Figures half = bench::InChild<Figures>([&] { return runFrame(Output::Xlsx, rows / 2, xlsx, argc, argv); });
        psqlMs.push_back(psql.ms);
        psqlKb.push_back(double(psql.memKb));
        copyMs.push_back(copy.ms);
        copyOut.push_back(copy.outputMs);
        copyKb.push_back(double(copy.memKb));
        xlsxMs.push_back(book.ms);
        xlsxOut.push_back(book.outputMs);
        xlsxKb.push_back(double(book.memKb));
        xlsxGrowKb.push_back(double(book.outputKb));
        halfGrowKb.push_back(double(half.outputKb));
        csvBytes = psql.bytes;
        xlsxBytes = book.bytes;
    }
    std::printf("%ld rows x 20 columns, median of %d runs; psql --csv file %lld bytes, .xlsx %lld bytes\n", rows, runs,
                static_cast<long long>(csvBytes), static_cast<long long>(xlsxBytes));
    const double psqlTime = Median(psqlMs);
    std::printf("psql --csv to a file:        %9.1f ms   peak %8.0f kB\n", psqlTime, Median(psqlKb));
    std::printf("copy to the clipboard:       %9.1f ms   ratio to psql %.2f   (the copy alone %.1f ms)   peak %8.0f kB   ratio %.2f\n",
                Median(copyMs), Median(copyMs) / psqlTime, Median(copyOut), Median(copyKb),
                Median(copyKb) / Median(psqlKb));
    std::printf(".xlsx output:                %9.1f ms   ratio to psql %.2f   (the output alone %.1f ms)   peak %8.0f kB   ratio %.2f\n",
                Median(xlsxMs), Median(xlsxMs) / psqlTime, Median(xlsxOut), Median(xlsxKb),
                Median(xlsxKb) / Median(psqlKb));
    std::printf(".xlsx memory above the fetched result: %ld rows %8.0f kB   %ld rows %8.0f kB   ratio %.2f (flat: ~1)\n",
                rows, Median(xlsxGrowKb), rows / 2, Median(halfGrowKb),
                Median(halfGrowKb) > 0 ? Median(xlsxGrowKb) / Median(halfGrowKb) : 0.0);
    return 0;
}
