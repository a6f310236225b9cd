// Sorting 50,000 rows of a TktListView by a text column and by a right-aligned numeric
// column, beside a plain QTreeWidget sorting the same rows in the same run.
#include "controls/ktcomctrls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>

#include <cstdio>
#include <functional>

namespace {

constexpr int kRows = 50000;
constexpr int kRuns = 5;

struct RowData {
    QString name, count, note;
};

QList<RowData> MakeRows()
{
    QRandomGenerator rng(20240601);
    const QLocale english(QLocale::English);
    static const char *const syllables[] = {"ka", "to", "ri", "ne", "su", "mo", "ha", "yu", "pg", "tbl"};
    QList<RowData> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        QString name;
        const int parts = 2 + int(rng.bounded(4));
        for (int p = 0; p < parts; ++p)
            name += QString::fromLatin1(syllables[rng.bounded(10)]);
        name += QString::number(rng.bounded(1000));
        rows.append({name, english.toString(qint64(rng.bounded(100000000))),
                     QStringLiteral("note %1").arg(rng.bounded(500))});
    }
    return rows;
}

void Fill(QTreeWidget &tree, const QList<RowData> &rows)
{
    tree.clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const RowData &r : rows)
        items.append(new QTreeWidgetItem(QStringList{r.name, r.count, r.note}));
    tree.addTopLevelItems(items);
}

// The best of kRuns sorts, each from the same unsorted rows.
double BestMs(QTreeWidget &tree, const QList<RowData> &rows, const std::function<void()> &prepare,
              const std::function<void()> &sort)
{
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        Fill(tree, rows);
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        sort();
        QApplication::processEvents();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An optional locale name (e.g. ja_JP) makes the text sort use its collation.
    if (argc > 1)
        QLocale::setDefault(QLocale(QString::fromLocal8Bit(argv[1])));
    const QList<RowData> rows = MakeRows();

    TktListView list;
    list.setColumnCount(3);
    list.SetColumnAlignment(1, Qt::AlignRight);
    list.resize(600, 400);
    list.show();
    QTreeWidget plain;
    plain.setColumnCount(3);
    plain.setRootIsDecorated(false);
    plain.setUniformRowHeights(true);
    plain.resize(600, 400);
    plain.show();

    struct Case {
        const char *name;
        int column;
    } cases[] = {{"text column", 2}, {"numeric column", 1}};

    std::printf("sorting %d rows, best of %d runs, locale %s\n", kRows, kRuns,
                qPrintable(QLocale().name()));
    for (const Case &c : cases) {
        // A click on another title first, so that every timed click sorts ascending.
        const double ours = BestMs(
            list, rows, [&] { list.ColumnClick(c.column == 0 ? 1 : 0); },
            [&] { list.ColumnClick(c.column); });
        const double peer = BestMs(
            plain, rows, [] {}, [&] { plain.sortItems(c.column, Qt::AscendingOrder); });
        std::printf("%-15s TktListView %8.1f ms   QTreeWidget %8.1f ms   ratio %.2f\n", c.name, ours,
                    peer, ours / peer);
    }
    return 0;
}
