// The statement splitter on a megabyte: the text preparation (TrimStatementText), the
// lenient parse (ParseSQL) and its table list alone (ParseSQLTables, what code completion
// reads of the statement around the caret) of one 1 MB statement without ";", beside one pass of the data-access layer's lexer reading
// (MaskNonCode) over the same text, the least any reader that respects literals must do.
#include "core/ktparse.h"
#include "platform/db/dbsqltext.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRounds = 15;

// About 1 MB of one statement: many SELECTs one after another, none ended by ";".
QString MegabyteStatement()
{
    const QString statement = QStringLiteral("SELECT e.id, e.name, d.dname FROM bench_ca.emp e, bench_ca.dept d\r\n"
                                             " WHERE e.dept_id = d.id AND e.name LIKE 'x%'\r\n");
    QString text;
    while (text.size() < 1000000)
        text += statement;
    return text + QStringLiteral("select * from bench_ca.emp e where e.");
}

struct Figure {
    double median = 0;
    double spread = 0; // the median's distance to the slowest and fastest run, the larger
};

Figure Time(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    Figure f;
    f.median = times[times.size() / 2];
    f.spread = std::max(times.back() - f.median, f.median - times.front());
    return f;
}

void Print(const char* what, Figure ours, Figure peer)
{
    std::printf("  %-44s %8.2f ms (±%.2f)   lexer pass %6.2f ms (±%.2f)   ratio %5.2f\n", what, ours.median,
                ours.spread, peer.median, peer.spread, ours.median / peer.median);
}

} // namespace

int main()
{
    const QString text = MegabyteStatement();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    volatile qsizetype sink = 0;

    const Figure lexer = Time([&] { sink = sink + MaskNonCode(text).size(); });
    const Figure trim = Time([&] {
        QStringList copy = lines;
        TrimStatementText(copy, false);
        sink = sink + copy.size();
    });
    int tableCount = 0;
    const Figure parse = Time([&] {
        TktParseList items, tables, orderBy;
        QStringList where, groupBy, having;
        QString viewName;
        try {
            ParseSQL(text, items, tables, orderBy, where, groupBy, having, QString(), viewName);
        } catch (const ESQLParseError&) {
            // A lenient parse keeps what it read; the figure is the same either way.
        }
        tableCount = tables.Count();
    });
    const Figure tablesOnly = Time([&] {
        TktParseList tables;
        try {
            ParseSQLTables(text, tables, QString());
        } catch (const ESQLParseError&) {
        }
        sink = sink + tables.Count();
    });
    const Figure both = Time([&] {
        QStringList copy = lines;
        TrimStatementText(copy, false);
        TktParseList tables;
        try {
            ParseSQLTables(copy.join(QStringLiteral("\r\n")), tables, QString());
        } catch (const ESQLParseError&) {
        }
        sink = sink + tables.Count();
    });

    std::printf("SQL parser, one statement of %lld characters in %lld lines (%d tables read), %d rounds\n",
                static_cast<long long>(text.size()), static_cast<long long>(lines.size()), tableCount, kRounds);
    Print("TrimStatementText", trim, lexer);
    Print("ParseSQL (lenient)", parse, lexer);
    Print("ParseSQLTables (lenient)", tablesOnly, lexer);
    Print("TrimStatementText + ParseSQLTables", both, lexer);
    return 0;
}
