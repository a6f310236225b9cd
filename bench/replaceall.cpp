// Replace All of the frame's replace dialog on a 1 MB SQL text with 10,000 hits: the
// editor's one-edit pass (TktMemo through the frame's command interface, shown offscreen)
// and the text pass alone, beside QString::replace on the same text, and beside the
// search-and-replace loop the command ran before (one Search and one edit per hit),
// measured on a smaller text because it grows with the square of the hits.
// Run by hand: build/bench/bench_replaceall
#include "editor/edtsearch.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

// About 1 MB of SQL lines with `hits` occurrences of "needle" spread evenly.
QString MakeText(qsizetype bytes, int hits)
{
    const QString filler = QStringLiteral("select c.id, c.name, o.total from customer c join orders o on o.id = c.id\r\n");
    QString text;
    text.reserve(bytes + hits * 8);
    const qsizetype stride = bytes / std::max(hits, 1);
    int placed = 0;
    while (text.size() < bytes || placed < hits) {
        if (placed < hits && text.size() >= placed * stride) {
            text += QStringLiteral("needle ");
            ++placed;
        }
        text += filler;
    }
    return text;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template<class F>
double Time(F &&f, int rounds = 5)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return Median(ms);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString text = MakeText(1 << 20, 10000);

    TktMemo memo;
    memo.resize(800, 600);
    memo.show();
    int count = 0;
    const double editor = Time([&] {
        memo.Lines()->SetText(text);
        count = memo.EditorReplaceAll(QStringLiteral("needle"), QStringLiteral("haystack"), false);
    });
    // The load is part of each round above; measured alone to take it out.
    const double load = Time([&] { memo.Lines()->SetText(text); });
    TReplaceAllResult result;
    const double pass = Time([&] { ReplaceAllText(text, QStringLiteral("needle"), QStringLiteral("haystack"), 0, result); });
    QString copy;
    const double peer = Time([&] {
        copy = text;
        copy.replace(QStringLiteral("needle"), QStringLiteral("haystack"), Qt::CaseInsensitive);
    });

    // The loop of one search and one edit per hit, on a tenth of the hits.
    const QString small = MakeText(1 << 17, 1000);
    const double loop = Time(
        [&] {
            memo.Lines()->SetText(small);
            memo.EditorCaretToStart();
            while (memo.EditorSearch(QStringLiteral("needle"), true, false))
                memo.EditorReplaceSel(QStringLiteral("haystack"));
        },
        1);
    const double smallPass = Time([&] {
        memo.Lines()->SetText(small);
        memo.EditorReplaceAll(QStringLiteral("needle"), QStringLiteral("haystack"), false);
    });

    std::printf("text %lld units, %d hits replaced\n", static_cast<long long>(text.size()), count);
    std::printf("%-52s %9.2f ms\n", "load of the text (taken out below)", load);
    std::printf("%-52s %9.2f ms   (limit 100 ms)\n", "Replace All in the editor (one edit)", editor - load);
    std::printf("%-52s %9.2f ms\n", "the text pass alone (ReplaceAllText)", pass);
    std::printf("%-52s %9.2f ms   ratio %.2f\n", "peer: QString::replace, case-insensitive", peer, pass / peer);
    std::printf("%-52s %9.2f ms   ratio to peer %.2f\n", "editor Replace All against the peer", editor - load,
                (editor - load) / peer);
    std::printf("%-52s %9.2f ms\n", "128 KB, 1,000 hits, with its load: one edit", smallPass);
    std::printf("%-52s %9.2f ms   ratio %.1f\n", "128 KB, 1,000 hits: a search and an edit per hit", loop,
                loop / smallPass);
    return 0;
}
