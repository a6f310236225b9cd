// The security lists filled with 10,000 rows (the role page by default; the user or the
// schema page on request), timed in the program's user list window beside psql printing
// the same rows with the statement the page reads. Both run in turn in every round; each
// figure is the median of the rounds with the fastest and slowest beside it. The window's
// figure runs from the read's start until the filled list has painted; the window shows
// rows as they come (option Progress, on by default).
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_rolelist [runs] [rows] [roles|users|schemas]
#include "benchsupport.h"
#include "security/flists.h"

#include <QElapsedTimer>
#include <QTabWidget>

#include <cstdio>
#include <cstring>

namespace {

// The rows each page lists, made once, and the statement psql prints them with (the
// page's own columns, in its order).
struct TPage {
    const char *Name;
    const char *Make;      // %1: first number, %2: last
    const char *Drop;
    const char *Peer;
};

constexpr TPage Pages[] = {
    {"roles", "CREATE ROLE rolebench_%s NOLOGIN", "DROP ROLE IF EXISTS rolebench_%s",
     "SELECT rolname, oid, rolsuper, rolcreatedb, rolcreaterole, rolinherit, NULL, rolreplication"
     " FROM pg_roles WHERE rolcanlogin = False ORDER BY rolname"},
    {"users", "CREATE ROLE rolebench_%s LOGIN", "DROP ROLE IF EXISTS rolebench_%s",
     "SELECT rolname, oid, rolsuper, rolcreatedb, rolcreaterole, rolinherit, NULL,"
     " TO_CHAR(rolvaliduntil, 'YYYY/MM/DD') || ' ' || TO_CHAR(rolvaliduntil, 'HH24:MI:SS') AS rolvaliduntil,"
     " rolreplication FROM pg_roles WHERE rolcanlogin = True ORDER BY rolname"},
    {"schemas", "CREATE SCHEMA rolebench_%s", "DROP SCHEMA IF EXISTS rolebench_%s",
     "SELECT NS.nspname, RO.rolname FROM pg_namespace NS LEFT JOIN pg_roles RO ON RO.oid = NS.nspowner"
     " WHERE (NOT(NS.nspname LIKE 'pg#_%' escape '#') OR NS.nspname = 'pg_catalog') ORDER BY 1"},
};

bool eachRow(const char *Statement, int Rows)
{
    // In batches: one transaction cannot lock thousands of new objects.
    for (int first = 1; first <= Rows; first += 1000)
        if (!bench::RawExec(QStringLiteral("DO $$BEGIN FOR i IN %1..%2 LOOP EXECUTE format('%3', lpad(i::text, 5, '0'));"
                                           " END LOOP; END$$")
                                .arg(first)
                                .arg(std::min(Rows, first + 999))
                                .arg(QString::fromLatin1(Statement))))
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 7, 1);
    const int rows = std::max(argc > 2 ? std::atoi(argv[2]) : 10000, 1);
    const TPage *page = &Pages[0];
    for (const TPage &p : Pages)
        if (argc > 3 && std::strcmp(argv[3], p.Name) == 0)
            page = &p;
    if (!eachRow(page->Drop, rows) || !eachRow(page->Make, rows))
        return 2;
    const int status = bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        auto *w = qobject_cast<TfrmUserList *>(TfrmUserList::Create(conn));
        if (!w) {
            std::fprintf(stderr, "no user list window\n");
            return 1;
        }
        QWidget *tab = std::strcmp(page->Name, "roles") == 0 ? w->tabRole
            : std::strcmp(page->Name, "users") == 0          ? w->tabUser
                                                             : w->tabSchema;
        w->pagUsrList->setCurrentWidget(tab);
        QCoreApplication::processEvents();
        std::vector<double> window, psql;
        int listed = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            w->Reload(w);
            w->lstObject->viewport()->repaint();
            window.push_back(clock.nsecsElapsed() / 1e6);
            listed = w->lstObject->topLevelItemCount();
            psql.push_back(bench::RunPsql({QStringLiteral("-X")}, QString::fromLatin1(page->Peer)));
        }
        std::printf("user list window, %s page of %d rows (%d of them made here), %d rounds, ms: median (fastest .. "
                    "slowest); load %s\n",
                    page->Name, listed, rows, runs, bench::LoadAverage().constData());
        std::printf("list filled and painted %s   psql printing the page's rows %s   ratio %s\n",
                    bench::Spread(window).constData(), bench::Spread(psql).constData(),
                    bench::RatioSpread(window, psql).constData());
        return 0;
    });
    eachRow(page->Drop, rows);
    return status;
}
