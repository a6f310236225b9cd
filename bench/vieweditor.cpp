// Opening the view editor on a view whose definition is 5,000 lines (on its definition
// page and on its source page), beside psql reading the same definition; and showing the
// plan page of a view joining 10 tables, beside the EXPLAIN of its SELECT sent through
// libpq. Each figure is the median of the rounds with the fastest and slowest beside it.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_vieweditor [runs]
#include "benchsupport.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "schemaobj/fview.h"
#include "sqlwork/rexplan.h"

#include <QElapsedTimer>
#include <QTabWidget>

#include <cstdio>
#include <libpq-fe.h>

namespace {

// Sizes of the two fixtures: Branches sets the length of the long view's definition, one WHEN to a
// line, and Tables counts t0 to t9, so the joined view has nine JOINs.
constexpr int Branches = 5000;
constexpr int Tables = 10;

// Builds the whole setup as one string of statements. The leading DROP makes a repeated run work,
// since main leaves the schema in place when it ends.
QString fixture()
{
    QString sql = QStringLiteral("DROP SCHEMA IF EXISTS viewbench CASCADE; CREATE SCHEMA viewbench;");
    // QString::arg does not treat "%%" as an escape, so the replace after it leaves the single
    // modulo operator. ref then runs from 1 to 100 (g = 99 gives 100, g = 100 gives 1), which are
    // all existing ids, so each join step finds exactly one row.
    for (int t = 0; t < Tables; ++t)
        sql += QStringLiteral(" CREATE TABLE viewbench.t%1 (id int PRIMARY KEY, ref int, v text);"
                              " INSERT INTO viewbench.t%1 SELECT g, g %% 100 + 1, 'v' || g FROM generate_series(1, 1000) g;"
                              " ANALYZE viewbench.t%1;")
                   .arg(t)
                   .replace(QStringLiteral("%%"), QStringLiteral("%"));
    // The server writes each WHEN of a CASE on a line of its own.
    sql += QStringLiteral(" CREATE VIEW viewbench.long AS SELECT id, CASE");
    for (int i = 0; i < Branches; ++i)
        sql += QStringLiteral(" WHEN id = %1 THEN 'w%1'").arg(i);
    sql += QStringLiteral(" ELSE 'other' END AS label FROM viewbench.t0;");
    sql += QStringLiteral(" CREATE VIEW viewbench.joined AS SELECT t0.id, t0.v");
    // The aliases v1 to v9 are needed because a view may not have two columns of one name, and
    // t0.v already takes "v".
    for (int t = 1; t < Tables; ++t)
        sql += QStringLiteral(", t%1.v AS v%1").arg(t);
    sql += QStringLiteral(" FROM viewbench.t0");
    // Chains each table to the one before it: t = 1 gives "JOIN viewbench.t1 ON t1.id = t0.ref".
    for (int t = 1; t < Tables; ++t)
        sql += QStringLiteral(" JOIN viewbench.t%1 ON t%1.id = t%2.ref").arg(t).arg(t - 1);
    return sql + QStringLiteral(";");
}

double psqlDefinition()
{
    // -X keeps a personal psqlrc from affecting the time, and the rows go to /dev/null so that no
    // terminal output is measured.
    return bench::RunPsql({QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-c"),
                           QStringLiteral("SELECT definition FROM pg_views WHERE schemaname = 'viewbench' AND viewname = 'long'")},
                          QString());
}

// The EXPLAIN the plan page asks for, timed on a libpq connection of its own.
double explainMs(PGconn *conn, const QString &select)
{
    QElapsedTimer clock;
    clock.start();
    // PQexec returns only once the whole result has arrived, so the clock covers the full round
    // trip; freeing the result is left out.
    PGresult *r = PQexec(conn, (QStringLiteral(" EXPLAIN (FORMAT TEXT) ") + select).toUtf8().constData());
    const double ms = clock.nsecsElapsed() / 1e6;
    PQclear(r);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // Without an argument 11 rounds are kept; zero, a negative number or text that is no number
    // gives 1.
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 11, 1);
    if (!bench::RawExec(fixture()))
        return 2;
    return bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        Option.UseLowerName = false;
        // Opened once, ahead of the rounds, so connecting never counts in the EXPLAIN figure.
        PGconn *raw = PQconnectdb(bench::rawConnInfo().constData());
        std::vector<double> define, source, psql, plan, explain;
        int lines = 0;
        // One round more than asked for: round 0 warms up and is thrown away below.
        for (int i = 0; i < runs + 1; ++i) {
            double ms[2] = {0, 0};
            for (const TOpenMode mode : {omDefine, omSource}) {
                QElapsedTimer clock;
                clock.start();
                QWidget *w = nullptr;
                try {
                    w = TfrmView::Create(conn, QStringLiteral("viewbench"), QStringLiteral("long"), mode, 0);
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "open: %s\n", e.what());
                    return 1;
                }
                // Events queued by the opening, such as painting, are handled before the clock is
                // read.
                QCoreApplication::processEvents();
                // The comparison serves as index: 0 for the definition page, 1 for the source
                // page.
                ms[mode == omSource] = clock.nsecsElapsed() / 1e6;
                auto *view = static_cast<TfrmView *>(w);
                if (mode == omSource)
                    lines = view->txtSource->GetLineCount();
                view->Release();
                // processEvents does not carry out deletions posted at this loop level, so they
                // are forced here, outside the timed span, and closed editors don't pile up over
                // the rounds.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            const double peerMs = psqlDefinition();

            // Opened on the definition page and untimed; the clock below covers only the switch to
            // the plan page.
            auto *joined = static_cast<TfrmView *>(
                TfrmView::Create(conn, QStringLiteral("viewbench"), QStringLiteral("joined"), omDefine, 0));
            QElapsedTimer clock;
            clock.start();
            joined->pagObject->setCurrentWidget(joined->tabExplan);
            QCoreApplication::processEvents();
            const double planMs = clock.nsecsElapsed() / 1e6;
            // Takes the statement from the plan page itself, so both sides explain the same text;
            // it has to be read before Release.
            const double explainPeer = explainMs(raw, joined->fraExplan->SQL());
            joined->Release();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (i == 0) {
                std::printf("source lines: %d\n", lines);
                continue;
            }
            define.push_back(ms[0]);
            source.push_back(ms[1]);
            psql.push_back(peerMs);
            plan.push_back(planMs);
            explain.push_back(explainPeer);
        }
        PQfinish(raw);
        std::printf("view of a %d-line definition, %d rounds, ms: median (fastest .. slowest)\n", lines, runs);
        std::printf("open on the definition page %s   on the source page %s (goal 150)   psql -c of its definition "
                    "(process wall time) %s   ratio (source page) %s\n",
                    bench::Spread(define).constData(), bench::Spread(source).constData(), bench::Spread(psql).constData(),
                    bench::RatioSpread(source, psql).constData());
        std::printf("plan page of a join of %d tables %s   its EXPLAIN through libpq %s (goal: EXPLAIN + 50)   ratio %s\n",
                    Tables, bench::Spread(plan).constData(), bench::Spread(explain).constData(),
                    bench::RatioSpread(plan, explain).constData());
        return 0;
    });
}
