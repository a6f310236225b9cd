// The dependency page beside psql: a table referenced by 200 views and 50 functions, with
// views and functions on those views below them, filled on an editor page to depth 3 (both
// trees), and one recursive query over pg_depend for the same table and depth (both
// directions, views through their rules, every object named) run by psql. The two run in
// turn in every round; each figure is the median of the rounds with the fastest and
// slowest beside it, and the ratio is taken round by round.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_crossframe [runs]
#include "benchsupport.h"
#include "controls/ktcomctrls.h"
#include "core/ktforms.h"
#include "core/ktoptions.h"
#include "relations/fracross.h"

#include <QElapsedTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <libpq-fe.h>

namespace {

constexpr int Views = 200;
constexpr int Functions = 50;
constexpr int Depth = 3;

// Level 1: 200 views and 50 functions on the table; level 2: a view and a function on
// every second view; level 3: a view on every fourth of those.
QString fixture()
{
    QString sql = QStringLiteral("DROP SCHEMA IF EXISTS crossbench CASCADE; CREATE SCHEMA crossbench;"
                                 " CREATE SEQUENCE crossbench.s;"
                                 " CREATE TABLE crossbench.t (id int DEFAULT nextval('crossbench.s'), v text);");
    for (int i = 0; i < Views; ++i) {
        sql += QStringLiteral(" CREATE VIEW crossbench.v%1 AS SELECT id, v FROM crossbench.t WHERE id > %1;").arg(i);
        if (i % 2 == 0) {
            sql += QStringLiteral(" CREATE VIEW crossbench.w%1 AS SELECT id FROM crossbench.v%1;").arg(i);
            sql += QStringLiteral(" CREATE FUNCTION crossbench.g%1(a int) RETURNS bigint LANGUAGE sql"
                                  " BEGIN ATOMIC SELECT count(*) + a FROM crossbench.v%1; END;")
                       .arg(i);
        }
        if (i % 8 == 0)
            sql += QStringLiteral(" CREATE VIEW crossbench.x%1 AS SELECT id FROM crossbench.w%1;").arg(i);
    }
    for (int i = 0; i < Functions; ++i)
        sql += QStringLiteral(" CREATE FUNCTION crossbench.f%1(a int, b text) RETURNS bigint LANGUAGE sql"
                              " BEGIN ATOMIC SELECT count(*) + a FROM crossbench.t WHERE v <> b; END;")
                   .arg(i);
    return sql;
}

// Both directions from the table in one statement: what refers to it (a view's rule
// counts as its view) and what it refers to (a view through its rule, the column
// defaults as the table's own), each object named by pg_describe_object.
QString recursiveQuery()
{
    return QStringLiteral(
               "WITH RECURSIVE"
               " down(classid, objid, lvl) AS ("
               "  SELECT 'pg_class'::regclass::oid, 'crossbench.t'::regclass::oid, 0"
               "  UNION"
               "  SELECT CASE WHEN r.oid IS NULL THEN d.classid ELSE 'pg_class'::regclass::oid END,"
               "         COALESCE(r.ev_class, d.objid), down.lvl + 1"
               "  FROM down JOIN pg_depend d ON d.refclassid = down.classid AND d.refobjid = down.objid"
               "  LEFT JOIN pg_rewrite r ON d.classid = 'pg_rewrite'::regclass AND r.oid = d.objid"
               "   AND r.rulename = '_RETURN'"
               "  WHERE down.lvl < %1),"
               " up(classid, objid, lvl) AS ("
               "  SELECT 'pg_class'::regclass::oid, 'crossbench.t'::regclass::oid, 0"
               "  UNION"
               "  SELECT d.refclassid, d.refobjid, up.lvl + 1"
               "  FROM up LEFT JOIN pg_rewrite r ON up.classid = 'pg_class'::regclass AND r.ev_class = up.objid"
               "   AND r.rulename = '_RETURN'"
               "  LEFT JOIN pg_attrdef ad ON up.classid = 'pg_class'::regclass AND ad.adrelid = up.objid"
               "  CROSS JOIN LATERAL (VALUES (CASE WHEN r.oid IS NULL THEN up.classid"
               "                             ELSE 'pg_rewrite'::regclass::oid END, COALESCE(r.oid, up.objid)),"
               "                            ('pg_attrdef'::regclass::oid, ad.oid)) k (classid, objid)"
               "  JOIN pg_depend d ON d.classid = k.classid AND d.objid = k.objid"
               "  WHERE up.lvl < %1)"
               " SELECT 'down', lvl, pg_describe_object(classid, objid, 0) FROM down"
               " UNION ALL SELECT 'up', lvl, pg_describe_object(classid, objid, 0) FROM up ORDER BY 1, 2, 3")
        .arg(Depth);
}

class Host : public TktForm {
public:
    explicit Host(QObject *owner) : TktForm(owner)
    {
        SetObjType(otTable);
        auto *layout = new QVBoxLayout(this);
        fraCross = new TfraCross(this);
        layout->addWidget(fraCross);
    }
    TfraCross *fraCross = nullptr;
};

int countNodes(const QTreeWidget *tree)
{
    int n = 0;
    std::function<void(const QTreeWidgetItem *)> walk = [&](const QTreeWidgetItem *item) {
        ++n;
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 15, 1);
    if (!bench::RawExec(fixture()))
        return 2;
    const QString peer = recursiveQuery();
    const int status = bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        Option.CrossLevel = Depth;
        Option.UseLowerName = false;
        auto *host = new Host(conn);
        host->resize(1000, 700);
        host->Show();
        QCoreApplication::processEvents();
        TfraCross *f = host->fraCross;
        // One fill to warm both sides and count the statements a fill sends.
        f->ShowData(QStringLiteral("crossbench"), QStringLiteral("t"), QString(), QString());
        bench::RunPsqlTimed(peer);
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        f->ShowData(QStringLiteral("crossbench"), QStringLiteral("t"), QString(), QString());
        conn->dbsMain.SetTraceEnabled(false);
        const qsizetype statements = conn->dbsMain.TraceTexts().size();
        std::vector<double> frame, psql, psqlProcess;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            f->ShowData(QStringLiteral("crossbench"), QStringLiteral("t"), QString(), QString());
            QCoreApplication::processEvents();
            frame.push_back(clock.nsecsElapsed() / 1e6);
            const bench::PsqlFigures p = bench::RunPsqlTimed(peer);
            psql.push_back(p.statementMs);
            psqlProcess.push_back(p.processMs);
        }
        std::printf("table referenced by %d views and %d functions, depth %d, %d rounds, ms: median "
                    "(fastest .. slowest)\n",
                    Views, Functions, Depth, runs);
        std::printf("nodes: referred to %d, referring %d; statements per fill: %lld\n", countNodes(f->lstTree1),
                    countNodes(f->lstTree2), static_cast<long long>(statements));
        std::printf("dependency page %s   psql recursive query (its \\timing) %s   ratio %s (limit 2)\n",
                    bench::Spread(frame).constData(), bench::Spread(psql).constData(),
                    bench::RatioSpread(frame, psql).constData());
        std::printf("dependency page %s   psql run of it (process wall time) %s   ratio %s\n",
                    bench::Spread(frame).constData(), bench::Spread(psqlProcess).constData(),
                    bench::RatioSpread(frame, psqlProcess).constData());
        delete host;
        return 0;
    });
    bench::RawExec(QStringLiteral("DROP SCHEMA IF EXISTS crossbench CASCADE"));
    return status;
}
