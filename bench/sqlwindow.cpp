// The SQL window beside its peers, each figure the median of several runs in child
// processes of their own:
//  - a 1,000,000-row SELECT run from the window: the first rows painted, counted from the
//    moment raw libpq has the server's first row of the same statement; and the whole
//    result read and its last row on screen, beside psql printing it aligned to /dev/null;
//  - a script of 10,000 statements separated by ";" lines run from the window, beside
//    psql -f on the same file.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_sqlwindow [rows] [statements] [runs]
#include "benchsupport.h"
#include "connection/fobject.h"
#include "controls/rdata.h"
#include "core/fmain.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "sqlwork/fsql.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>

namespace {

using bench::env;

struct Figures {
    double firstRowMs = 0;    // raw libpq: statement sent to its first row
    double firstScreenMs = 0; // window: run started to the first rows painted
    double lastShownMs = 0;   // window: run started to the last row painted
    double scriptMs = 0;      // window: the whole script
    double psqlMs = 0;
};

QString selectStatement(long rows)
{
    return QStringLiteral("SELECT g, md5(g::text) AS hash, g::numeric / 7 AS ratio, now() AS stamp "
                          "FROM generate_series(1, %1) g")
        .arg(rows);
}

// One INSERT per statement, each ended by a ";" line: what the window and psql both read.
QString scriptText(int statements)
{
    QString text;
    for (int i = 1; i <= statements; ++i)
        text += QStringLiteral("INSERT INTO bench_sqlwindow VALUES (%1, 'row %1')\n;\n").arg(i);
    return text;
}

void rawExec(const char *sql)
{
    PGconn *conn = PQconnectdb(bench::rawConnInfo().constData());
    PQclear(PQexec(conn, sql));
    PQfinish(conn);
}

Figures runRawFirstRow(long rows)
{
    PGconn *conn = PQconnectdb(bench::rawConnInfo().constData());
    Figures f;
    QElapsedTimer clock;
    clock.start();
    PQsendQueryParams(conn, selectStatement(rows).toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsetSingleRowMode(conn);
    PGresult *first = PQgetResult(conn);
    f.firstRowMs = clock.nsecsElapsed() / 1e6;
    PQclear(first);
    PQrequestCancel(conn);
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
    PQfinish(conn);
    return f;
}

Figures runPsql(const QStringList &options, const QString &sql)
{
    Figures f;
    f.psqlMs = bench::RunPsql(QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"),
                                          QStringLiteral("/dev/null")}
                                  + options,
                              sql);
    return f;
}

void paintNow(QWidget *w)
{
    w->repaint();
    QCoreApplication::processEvents();
}

// A frame window logged on to the test server with an SQL window on its connection.
template <typename Body>
Figures inWindow(int argc, char **argv, Body body)
{
    QTemporaryDir home;
    qputenv("TESSALY_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    InitializeCoreGlobals();
    RegisterSqlEditorControl();
    Figures f;
    {
        TfrmMain frame;
        frame.resize(1400, 900);
        frame.show();
        QCoreApplication::processEvents();
        TfrmObject *conn = TfrmObject::Create(&frame, env("TESSALY_TEST_PGHOST", "127.0.0.1"),
                                              env("TESSALY_TEST_PGPORT", "5432"), QStringLiteral("postgres"),
                                              QString(), env("TESSALY_TEST_PGUSER", "postgres"),
                                              env("TESSALY_TEST_PGPASSWORD", ""));
        TfrmSQL *window = TfrmSQL::Create(conn);
        window->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        // Boxes answer at once; the first rows-affected box ends the others, as a user would.
        SetMessageSink([](TMessageRequest &request) {
            for (bool &check : request.Checks)
                check = true;
            if (!request.Text.contains(QStringLiteral("SQLを実行しました")))
                std::fprintf(stderr, "box: %s\n", qPrintable(request.Text));
            return IDOK;
        });
        f = body(*window);
        SetMessageSink({});
        window->Release();
    }
    FinalizeCoreGlobals();
    return f;
}

Figures runWindowSelect(long rows, int argc, char **argv)
{
    return inWindow(argc, argv, [rows](TfrmSQL &window) {
        Figures f;
        window.txtSQL->SetText(selectStatement(rows));
        TktDBGridV *grid = window.fraData->grdData1;
        QElapsedTimer clock;
        clock.start();
        window.actExecExecute();
        if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
            std::fprintf(stderr, "run returned %.1f ms\n", clock.nsecsElapsed() / 1e6);
        TktDBGrid *shown = window.fraData->VisibleGrid();
        paintNow(shown->viewport());
        f.firstScreenMs = clock.nsecsElapsed() / 1e6;
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(shown, &end);
        paintNow(shown->viewport());
        f.lastShownMs = clock.nsecsElapsed() / 1e6;
        if (window.fraData->qryData->RecordCount() != rows)
            std::fprintf(stderr, "window: %d of %ld rows\n", window.fraData->qryData->RecordCount(), rows);
        Q_UNUSED(grid);
        return f;
    });
}

Figures runWindowScript(const QString &script, int argc, char **argv)
{
    rawExec("TRUNCATE bench_sqlwindow");
    return inWindow(argc, argv, [&script](TfrmSQL &window) {
        Figures f;
        window.txtSQL->SetText(QString(script).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
        QElapsedTimer clock;
        clock.start();
        window.actExecExecute();
        f.scriptMs = clock.nsecsElapsed() / 1e6;
        return f;
    });
}

} // namespace

int main(int argc, char **argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int statements = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    rawExec("CREATE TABLE IF NOT EXISTS bench_sqlwindow (a int, b text)");
    QTemporaryDir dir;
    const QString scriptFile = dir.filePath(QStringLiteral("script.sql"));
    const QString script = scriptText(statements);
    {
        QFile file(scriptFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
            return 2;
    }
    std::vector<double> firstRow, firstScreen, lastShown, psqlSelect, scriptWindow, scriptPsql;
    for (int i = 0; i < runs; ++i) {
        const Figures raw = bench::InChild<Figures>([&] { return runRawFirstRow(rows); });
        const Figures win = bench::InChild<Figures>([&] { return runWindowSelect(rows, argc, argv); });
        const Figures psql = bench::InChild<Figures>([&] { return runPsql({}, selectStatement(rows)); });
        const Figures winScript = bench::InChild<Figures>([&] { return runWindowScript(script, argc, argv); });
        rawExec("TRUNCATE bench_sqlwindow");
        const Figures psqlScript =
            bench::InChild<Figures>([&] { return runPsql({QStringLiteral("-f"), scriptFile}, QString()); });
        firstRow.push_back(raw.firstRowMs);
        firstScreen.push_back(win.firstScreenMs);
        lastShown.push_back(win.lastShownMs);
        psqlSelect.push_back(psql.psqlMs);
        scriptWindow.push_back(winScript.scriptMs);
        scriptPsql.push_back(psqlScript.psqlMs);
    }
    rawExec("DROP TABLE IF EXISTS bench_sqlwindow");
    const double afterFirstRow = bench::Median(firstScreen) - bench::Median(firstRow);
    std::printf("SELECT of %ld rows, %d statements, median of %d runs\n", rows, statements, runs);
    std::printf("first rows on screen after the server's first row: %8.1f ms   (raw libpq first row %6.1f ms, "
                "window run to first screen %6.1f ms; limit 100 ms)\n",
                afterFirstRow, bench::Median(firstRow), bench::Median(firstScreen));
    std::printf("whole result, last row on screen:                   %8.1f ms   psql aligned to /dev/null %8.1f ms   "
                "ratio %.2f (limit 0.33)\n",
                bench::Median(lastShown), bench::Median(psqlSelect),
                bench::Median(lastShown) / bench::Median(psqlSelect));
    std::printf("script of %d statements:                         %8.1f ms   psql -f %8.1f ms   ratio %.2f (limit 1.5)\n",
                statements, bench::Median(scriptWindow), bench::Median(scriptPsql),
                bench::Median(scriptWindow) / bench::Median(scriptPsql));
    return 0;
}
