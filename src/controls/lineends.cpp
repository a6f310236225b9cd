// Line ends kept through the program's editor: the lines of the text before and after the
// edit are matched as a comparison of two files matches them, and a line end between lines
// that are still there is the one the text had.
#include "controls/lineends.h"

#include <QStringView>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Between the common first and last lines, the longest common run of the lines in between
// is looked for only up to this many pairs of lines; beyond it those lines count as one
// changed block.
constexpr qint64 kMaxComparedPairs = qint64(1) << 20;

// A text cut into lines: each line and the line end after it (empty after the last).
struct TLines {
    std::vector<QStringView> Text;
    std::vector<QStringView> End;
    int Count() const { return int(Text.size()); }
};

TLines splitLines(QStringView text)
{
    TLines lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        const qsizetype endSize = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
        lines.Text.push_back(text.sliced(start, i - start));
        lines.End.push_back(text.sliced(i, endSize));
        i += endSize - 1;
        start = i + 1;
    }
    lines.Text.push_back(text.sliced(start));
    lines.End.push_back({});
    return lines;
}

// The lines of After that are lines of Before, as pairs of line numbers in ascending order.
std::vector<std::pair<int, int>> matchedLines(const TLines &before, const TLines &after)
{
    const int n = before.Count();
    const int m = after.Count();
    int head = 0;
    while (head < n && head < m && before.Text[head] == after.Text[head])
        ++head;
    int tail = 0;
    while (tail < n - head && tail < m - head && before.Text[n - 1 - tail] == after.Text[m - 1 - tail])
        ++tail;
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < head; ++i)
        pairs.emplace_back(i, i);
    const int rows = n - head - tail;
    const int cols = m - head - tail;
    if (rows > 0 && cols > 0 && qint64(rows + 1) * (cols + 1) <= kMaxComparedPairs) {
        // common[i][j]: the longest common run of before's lines from head + i and after's
        // from head + j.
        std::vector<int> common(size_t(rows + 1) * size_t(cols + 1), 0);
        const auto at = [cols](int i, int j) { return size_t(i) * size_t(cols + 1) + size_t(j); };
        for (int i = rows - 1; i >= 0; --i)
            for (int j = cols - 1; j >= 0; --j)
                common[at(i, j)] = before.Text[head + i] == after.Text[head + j]
                    ? common[at(i + 1, j + 1)] + 1
                    : std::max(common[at(i + 1, j)], common[at(i, j + 1)]);
        for (int i = 0, j = 0; i < rows && j < cols;) {
            if (before.Text[head + i] == after.Text[head + j]) {
                pairs.emplace_back(head + i, head + j);
                ++i;
                ++j;
            } else if (common[at(i + 1, j)] >= common[at(i, j + 1)]) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    for (int k = tail - 1; k >= 0; --k)
        pairs.emplace_back(n - 1 - k, m - 1 - k);
    return pairs;
}

// The lines after line First up to line Last (neither included) as one text, each line end
// after First up to Last - 1 written as LF, and where those line ends stand in it.
QString runText(const TLines &lines, int first, int last, std::vector<qsizetype> &ends)
{
    QString text;
    for (int i = first; i < last; ++i) {
        if (i > first)
            text += lines.Text[size_t(i)];
        if (i >= 0 && i < lines.Count() - 1) {
            ends.push_back(text.size());
            text += u'\n';
        }
    }
    return text;
}

} // namespace

QString KeepLineEnds(const QString &Original, const QString &Edited)
{
    const TLines after = splitLines(Edited);
    const int m = after.Count();
    // Each line end is LF unless it is found to be one of Original's.
    std::vector<QStringView> ends(size_t(m - 1), QStringView(u"\n"));
    // A text of LF line ends only, the usual value, has nothing else to keep.
    if (Original.contains(u'\r')) {
        const TLines before = splitLines(Original);
        const int n = before.Count();
        std::vector<std::pair<int, int>> anchors = matchedLines(before, after);
        anchors.insert(anchors.begin(), {-1, -1});
        anchors.emplace_back(n, m);
        for (size_t k = 0; k + 1 < anchors.size(); ++k) {
            const auto [i0, j0] = anchors[k];
            const auto [i1, j1] = anchors[k + 1];
            // The line ends from the one after a kept line to the one before the next kept
            // line: as many before as after, the lines between were changed in place.
            std::vector<qsizetype> oldEnds, newEnds;
            const QString oldRun = runText(before, i0, i1, oldEnds);
            const QString newRun = runText(after, j0, j1, newEnds);
            const auto oldEnd = [&](size_t index) { return before.End[size_t(std::max(i0, 0)) + index]; };
            const auto newIndex = [&](size_t index) { return size_t(std::max(j0, 0)) + index; };
            if (oldEnds.size() == newEnds.size()) {
                for (size_t e = 0; e < newEnds.size(); ++e)
                    ends[newIndex(e)] = oldEnd(e);
                continue;
            }
            // Lines split or joined: the line ends within the common start and the common end
            // of the two runs are the text's own, the others were made.
            qsizetype same = 0;
            while (same < oldRun.size() && same < newRun.size() && oldRun[same] == newRun[same])
                ++same;
            qsizetype sameEnd = 0;
            const qsizetype shorter = std::min(oldRun.size(), newRun.size()) - same;
            while (sameEnd < shorter && oldRun[oldRun.size() - 1 - sameEnd] == newRun[newRun.size() - 1 - sameEnd])
                ++sameEnd;
            for (size_t e = 0; e < newEnds.size(); ++e) {
                if (newEnds[e] < same)
                    ends[newIndex(e)] = oldEnd(e);
                else if (newEnds[e] >= newRun.size() - sameEnd)
                    ends[newIndex(e)] = oldEnd(oldEnds.size() - (newEnds.size() - e));
            }
        }
    }
    QString text;
    text.reserve(Edited.size());
    for (int j = 0; j < m; ++j) {
        text += after.Text[size_t(j)];
        if (j < m - 1)
            text += ends[size_t(j)];
    }
    return text;
}
