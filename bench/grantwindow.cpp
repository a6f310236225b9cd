// The grant window's lines for a role over 1,000 selected tables (a third of them granted
// to it), beside psql running the one statement the window sends, its parameters written
// in. The two run in turn in every round; each figure is the median of the rounds with the
// fastest and slowest beside it. The limit: 300 ms.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_grantwindow [runs]
#include "benchsupport.h"
#include "controls/ktcomctrls.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/db/dbsqltext.h"
#include "security/fgrant.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int Tables = 1000;

QString fixture()
{
    return QStringLiteral("DROP SCHEMA IF EXISTS grantbench CASCADE; DROP ROLE IF EXISTS grantbench_user;"
                          " CREATE ROLE grantbench_user; CREATE SCHEMA grantbench;"
                          " DO $$ BEGIN FOR i IN 1..%1 LOOP EXECUTE format('CREATE TABLE grantbench.t%s (a int)', i);"
                          " IF i % 3 = 0 THEN EXECUTE format('GRANT SELECT ON grantbench.t%s TO grantbench_user', i);"
                          " END IF; END LOOP; END $$")
        .arg(Tables);
}

// The traced statement with its parameters as literals, for psql.
QString withValues(const TDBTraceEntry &entry)
{
    QString sql = ParseParams(entry.sql).server;
    for (qsizetype i = entry.params.size(); i > 0; --i)
        sql.replace(QLatin1Char('$') + QString::number(i),
                    entry.params[i - 1].isNull() ? QStringLiteral("NULL") : QuoteLiteral(entry.params[i - 1]));
    return sql;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 11, 1);
    if (!bench::RawExec(fixture()))
        return 2;
    const int status = bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        Option.UseLowerName = false;
        auto *w = new TfrmGrant(conn);
        for (int i = 1; i <= Tables; ++i) {
            TGrantSelection o;
            o.Type = otTable;
            o.Schema = QStringLiteral("grantbench");
            o.Name = QStringLiteral("t") + QString::number(i);
            w->FItems << o;
        }
        for (int i = 0; i < w->lstUser->topLevelItemCount(); ++i)
            if (w->lstUser->topLevelItem(i)->text(0) == QLatin1String("grantbench_user"))
                w->lstUser->setCurrentItem(w->lstUser->topLevelItem(i));
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        w->ShowGrantList();
        conn->dbsMain.SetTraceEnabled(false);
        if (conn->dbsMain.Trace().size() != 1) {
            std::fprintf(stderr, "the window sent %lld statements, not one\n",
                         static_cast<long long>(conn->dbsMain.Trace().size()));
            return 1;
        }
        const QString peer = withValues(conn->dbsMain.Trace().first());
        std::vector<double> window, psql;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            w->ShowGrantList();
            QCoreApplication::processEvents();
            window.push_back(clock.nsecsElapsed() / 1e6);
            psql.push_back(bench::RunPsqlTimed(peer).statementMs);
        }
        std::printf("grant window lines over %d tables, %d rounds, ms: median (fastest .. slowest)\n", Tables, runs);
        std::printf("lines shown %s (limit 300)   psql of its statement (its \\timing) %s   ratio %s\n",
                    bench::Spread(window).constData(), bench::Spread(psql).constData(),
                    bench::RatioSpread(window, psql).constData());
        w->SetModified(false);
        w->Release();
        return 0;
    });
    bench::RawExec(QStringLiteral("DROP SCHEMA IF EXISTS grantbench CASCADE; DROP ROLE IF EXISTS grantbench_user"));
    return status;
}
