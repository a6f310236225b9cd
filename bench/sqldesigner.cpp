// The visual SQL designer on its two goals: a design of 30 tables and 40 joins written
// again after one change (goal 20 ms), beside a plain text editor taking the same text;
// and a 200-line SELECT over those tables read back into a design (goal 50 ms), beside
// the server itself parsing and planning the statement (EXPLAIN through raw libpq).
//
//   build/bench/bench_sqldesigner [runs]
#include "benchsupport.h"

#include "controls/ktgrid.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "sqlwork/ktsqlbld.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdio>
#include <vector>

namespace {

// With 125 fixed lines in longSelect, kTables and kJoins may add up to 75 at most before the
// statement outgrows its 200 lines.
constexpr int kTables = 30;
constexpr int kJoins = 40;

// One string of statements, so a single RawExec builds the schema. The leading DROP clears what an
// interrupted run left behind.
QString fixture()
{
    QString sql = QStringLiteral("DROP SCHEMA IF EXISTS bench_design CASCADE; CREATE SCHEMA bench_design;");
    for (int i = 0; i < kTables; ++i)
        sql += QStringLiteral("CREATE TABLE bench_design.big%1(id int PRIMARY KEY, ref int, v%1 text, w int);").arg(i);
    return sql;
}

QString longSelect()
{
    QStringList lines{QStringLiteral("SELECT")};
    // The first arg fills both %1 places, so table and column numbers agree: i = 35 gives "t5.v5
    // c35,". The alias takes i itself and stays unique while columns repeat.
    for (int i = 0; i < 120; ++i)
        lines.append(QStringLiteral("  t%1.v%1 c%2,").arg(i % kTables).arg(i));
    lines.append(QStringLiteral("  t0.id"));
    lines.append(QStringLiteral("FROM"));
    for (int i = 0; i < kTables; ++i)
        lines.append(QStringLiteral("  bench_design.big%1 t%1%2").arg(i).arg(i < kTables - 1 ? "," : ""));
    lines.append(QStringLiteral("WHERE"));
    // i = 5 gives "t5.ref = t6.id AND". No table is joined to itself, since 6i + 1 is never a
    // multiple of 30. The last AND needs the condition appended after the loop.
    for (int i = 0; i < kJoins; ++i)
        lines.append(QStringLiteral("  t%1.ref = t%2.id AND").arg(i % kTables).arg((i * 7 + 1) % kTables));
    lines.append(QStringLiteral("  t0.w > 0"));
    // The parts above make 195 lines, so five are added. They go in right after SELECT, where an
    // item ending in a comma is valid.
    while (lines.size() < 200)
        lines.insert(1, QStringLiteral("  t1.w,"));
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 21, 1);
    if (!bench::RawExec(fixture()))
        return 2;
    Option.UseLowerName = false;
    TDBConnection db;
    try {
        bench::LayerConnect(db);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "connect: %s\n", e.what());
        return 2;
    }
    // Memo and grid are declared before the designer that is given their addresses, so they are
    // destroyed after it.
    TktMemo memo;
    TktStringGrid grid;
    TktSQLDesigner designer;
    designer.resize(1200, 800);
    designer.SetDatabase(&db);
    designer.SetGrid(&grid);
    designer.SetSQLText(&memo);
    const QString select = longSelect();
    PGconn *raw = PQconnectdb(bench::rawConnInfo().constData());
    QPlainTextEdit plain;
    std::vector<double> write, peerWrite, read, peerRead;
    for (int run = 0; run < runs; ++run) {
        // DesignToSQL replaced the memo's text in the previous run, so the long SELECT is put
        // back. Odd runs add a trailing space.
        memo.SetText(select + (run % 2 ? QStringLiteral(" ") : QString()));
        QElapsedTimer clock;
        clock.start();
        designer.SQLToDesign();
        read.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        // EXPLAIN plans the statement without running it; the figure includes the round trip.
        PQclear(PQexec(raw, ("EXPLAIN " + select).toUtf8().constData()));
        peerRead.push_back(clock.nsecsElapsed() / 1e6);

        // The value differs in each run (x0, x1, ...), so there is a change to write. It is set
        // before the clock restarts and is not timed.
        grid.SetCells(dgCondition, 1, QStringLiteral("<> 'x%1'").arg(run));
        clock.restart();
        designer.DesignToSQL();
        write.push_back(clock.nsecsElapsed() / 1e6);
        // Fetched before the restart, so the peer's figure covers setPlainText alone.
        const QString text = memo.Lines()->Text();
        clock.restart();
        plain.setPlainText(text);
        peerWrite.push_back(clock.nsecsElapsed() / 1e6);
    }
    PQfinish(raw);
    std::printf("visual SQL designer, %d tables, %lld joins, %d runs (median, min .. max)\n", kTables,
                static_cast<long long>(designer.Connects().size()), runs);
    std::printf("  design to SQL after one change  %s ms (goal 20)   QPlainTextEdit same text %s ms   ratio %s\n",
                bench::Spread(write, "%.2f").constData(), bench::Spread(peerWrite, "%.2f").constData(),
                bench::RatioSpread(write, peerWrite).constData());
    std::printf("  200-line SELECT to design       %s ms (goal 50)   server EXPLAIN same text %s ms   ratio %s\n",
                bench::Spread(read, "%.2f").constData(), bench::Spread(peerRead, "%.2f").constData(),
                bench::RatioSpread(read, peerRead).constData());
    bench::RawExec(QStringLiteral("DROP SCHEMA IF EXISTS bench_design CASCADE"));
    return 0;
}
