// Line ends kept through the program's editor. Each change of the editor's text is cut
// down to the lines it touched (the text before and after it share a beginning and an
// end); those lines before and after the change are matched as a comparison of two
// files matches them, and a line end between lines that are still there is the one the
// text had.
#include "controls/lineends.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using TEnd = TLineEndKeeper::TEnd;

// Between the common first and last lines, the longest common run of the lines in between
// is looked for only up to this many pairs of lines; beyond it those lines count as one
// changed block.
constexpr qint64 kMaxComparedPairs = qint64(1) << 20;

// Texts the editor held before, kept to return to on an undo: at most this many, with at
// most this many line ends between them (the first text is always kept).
constexpr size_t kRecentStates = 256;
constexpr size_t kRecentEnds = size_t(1) << 22;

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

qsizetype countEnds(QStringView text)
{
    return text.count(u'\n') + text.count(u'\r') - text.count(u"\r\n");
}

TEnd kindOf(QStringView end)
{
    if (end == u"\r\n")
        return TEnd::CrLf;
    return end == u"\r" ? TEnd::Cr : TEnd::Lf;
}

QStringView textOf(TEnd end)
{
    switch (end) {
    case TEnd::CrLf:
        return u"\r\n";
    case TEnd::Cr:
        return u"\r";
    case TEnd::Lf:
        break;
    }
    return u"\n";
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

// Whether a line end of a changed run of lines is one the run had: it stands where it
// stood, from the run's start and from its end (the lines around it were retyped in
// place), or beside a character that was beside it (the line before or after it was
// changed, not the line end). A line end with new characters on both sides that stands
// where the old one stood from one side only is one typed over a selection that held
// the old one. The run's edges are lines that did not change.
bool sameLineEnd(QStringView oldRun, qsizetype oldAt, QStringView newRun, qsizetype newAt)
{
    if (oldAt == newAt && oldRun.size() - oldAt == newRun.size() - newAt)
        return true;
    if (oldAt > 0 && newAt > 0 && oldRun[oldAt - 1] == newRun[newAt - 1])
        return true;
    return oldAt + 1 < oldRun.size() && newAt + 1 < newRun.size() && oldRun[oldAt + 1] == newRun[newAt + 1];
}

// The line ends of After, changed from Before whose line ends are BeforeEnds: Before's
// where its lines are still there, LF where they were made. The lines before the first and
// after the last of both are the same.
std::vector<TEnd> runEnds(const TLines &before, const TEnd *beforeEnds, const TLines &after)
{
    const int n = before.Count();
    const int m = after.Count();
    std::vector<TEnd> ends(size_t(m - 1), TEnd::Lf);
    std::vector<std::pair<int, int>> anchors = matchedLines(before, after);
    anchors.insert(anchors.begin(), {-1, -1});
    anchors.emplace_back(n, m);
    for (size_t k = 0; k + 1 < anchors.size(); ++k) {
        const auto [i0, j0] = anchors[k];
        const auto [i1, j1] = anchors[k + 1];
        // The line ends from the one after a kept line to the one before the next kept
        // line.
        std::vector<qsizetype> oldEnds, newEnds;
        const QString oldRun = runText(before, i0, i1, oldEnds);
        const QString newRun = runText(after, j0, j1, newEnds);
        const auto oldEnd = [&](size_t index) { return beforeEnds[size_t(std::max(i0, 0)) + index]; };
        const auto newIndex = [&](size_t index) { return size_t(std::max(j0, 0)) + index; };
        if (oldEnds.size() == newEnds.size()) {
            // As many before as after: the lines between were changed in place, unless a
            // line end stands among characters that are all new.
            for (size_t e = 0; e < newEnds.size(); ++e)
                if (sameLineEnd(oldRun, oldEnds[e], newRun, newEnds[e]))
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
    return ends;
}

// The line ends of After, one change from Before whose line ends are BeforeEnds.
std::vector<TEnd> changedEnds(QStringView before, const std::vector<TEnd> &beforeEnds, QStringView after)
{
    // The change lies between the texts' common beginning and common end.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // A CR LF is one line end: neither side keeps half of it.
    const auto lfAt = [](QStringView text, qsizetype i) { return i < text.size() && text[i] == u'\n'; };
    if (prefix > 0 && before[prefix - 1] == u'\r' && (lfAt(before, prefix) || lfAt(after, prefix)))
        --prefix;
    const auto crBefore = [](QStringView text, qsizetype i) { return i > 0 && text[i - 1] == u'\r'; };
    if (suffix > 0 && before[before.size() - suffix] == u'\n'
        && (crBefore(before, before.size() - suffix) || crBefore(after, after.size() - suffix)))
        --suffix;

    // The lines whose line ends lie in the common beginning, and the lines after the
    // line ends that lie in the common end, are untouched.
    qsizetype start = 0;
    size_t head = 0;
    for (qsizetype i = 0; i < prefix; ++i) {
        const QChar c = before[i];
        if (c == u'\n' || (c == u'\r' && !lfAt(before, i + 1))) {
            ++head;
            start = i + 1;
        }
    }
    qsizetype firstTail = before.size();
    size_t tail = 0;
    for (qsizetype i = before.size() - suffix; i < before.size(); ++i) {
        const QChar c = before[i];
        if (c != u'\r' && c != u'\n')
            continue;
        if (tail++ == 0)
            firstTail = i;
        if (c == u'\r' && lfAt(before, i + 1))
            ++i;
    }
    const TLines oldLines = splitLines(before.sliced(start, firstTail - start));
    const TLines newLines = splitLines(after.sliced(start, firstTail + after.size() - before.size() - start));
    if (head + size_t(oldLines.Count() - 1) + tail != beforeEnds.size())
        return std::vector<TEnd>(size_t(countEnds(after)), TEnd::Lf);
    std::vector<TEnd> ends(beforeEnds.begin(), beforeEnds.begin() + qsizetype(head));
    const std::vector<TEnd> middle = runEnds(oldLines, beforeEnds.data() + head, newLines);
    ends.insert(ends.end(), middle.begin(), middle.end());
    ends.insert(ends.end(), beforeEnds.end() - qsizetype(tail), beforeEnds.end());
    return ends;
}

// The line ends of a text, in order.
std::vector<TEnd> endsOf(QStringView text)
{
    const TLines lines = splitLines(text);
    std::vector<TEnd> ends;
    ends.reserve(size_t(lines.Count() - 1));
    for (int i = 0; i + 1 < lines.Count(); ++i)
        ends.push_back(kindOf(lines.End[size_t(i)]));
    return ends;
}

// The line ends of After, made from Before (whose line ends are BeforeEnds) by putting
// a piece in place of Before's text from From up to To; empty when After is no such
// change. The piece's line ends are those of the text pasted there (Pasted, when it is
// a paste; From == To for one at the caret) or the user's, unless it is the text it
// replaced with only the case of its letters changed.
std::optional<std::vector<TEnd>> replacedEnds(QStringView before, const std::vector<TEnd> &beforeEnds,
                                              QStringView after, qsizetype from, qsizetype to,
                                              const std::vector<TEnd> *pasted)
{
    const qsizetype kept = before.size() - to;
    if (from < 0 || to > before.size() || from > to || (from == to && !pasted) || after.size() < from + kept
        || after.first(from) != before.first(from) || after.last(kept) != before.last(kept))
        return std::nullopt;
    const QStringView oldPiece = before.sliced(from, to - from);
    const QStringView newPiece = after.sliced(from, after.size() - kept - from);
    // A CR LF is one line end: a piece that starts or ends inside one is no piece the
    // editor replaced.
    const auto splits = [](QStringView text, qsizetype at) {
        return at > 0 && at < text.size() && text[at - 1] == u'\r' && text[at] == u'\n';
    };
    if (splits(before, from) || splits(before, to) || splits(after, from) || splits(after, after.size() - kept))
        return std::nullopt;
    const size_t head = size_t(countEnds(before.first(from)));
    const size_t oldCount = size_t(countEnds(oldPiece));
    if (head + oldCount > beforeEnds.size())
        return std::nullopt;
    std::vector<TEnd> ends(beforeEnds.begin(), beforeEnds.begin() + qsizetype(head));
    // The editor splits a pasted text into lines where it has line ends: one apiece.
    if (pasted && size_t(countEnds(newPiece)) == pasted->size())
        ends.insert(ends.end(), pasted->begin(), pasted->end());
    else if (oldPiece.compare(newPiece, Qt::CaseInsensitive) == 0)
        ends.insert(ends.end(), beforeEnds.begin() + qsizetype(head), beforeEnds.begin() + qsizetype(head + oldCount));
    else
        ends.insert(ends.end(), size_t(countEnds(newPiece)), TEnd::Lf);
    ends.insert(ends.end(), beforeEnds.begin() + qsizetype(head + oldCount), beforeEnds.end());
    return ends;
}

} // namespace

TLineEndKeeper::TLineEndKeeper(const QString &Original)
    : m_following(Original.contains(u'\r'))
{
    if (!m_following)
        return;
    // The text as the editor gives it back unchanged.
    const TLines lines = splitLines(Original);
    m_text.reserve(Original.size() + lines.Count());
    for (int i = 0; i + 1 < lines.Count(); ++i) {
        m_text += lines.Text[size_t(i)];
        m_text += u"\r\n";
        m_ends.push_back(kindOf(lines.End[size_t(i)]));
    }
    m_text += lines.Text.back();
    m_original = {qHash(m_text), m_text.size(), m_ends};
}

const TLineEndKeeper::TState *TLineEndKeeper::remembered(size_t hash, qsizetype size) const
{
    if (m_original.Hash == hash && m_original.Size == size)
        return &m_original;
    for (auto state = m_recent.rbegin(); state != m_recent.rend(); ++state)
        if (state->Hash == hash && state->Size == size)
            return &*state;
    return nullptr;
}

void TLineEndKeeper::remember(size_t hash, qsizetype size)
{
    m_recent.push_back({hash, size, m_ends});
    m_recentEnds += m_ends.size();
    while (m_recent.size() > 1 && (m_recent.size() > kRecentStates || m_recentEnds > kRecentEnds)) {
        m_recentEnds -= m_recent.front().Ends.size();
        m_recent.pop_front();
    }
}

void TLineEndKeeper::Replacing(qsizetype From, qsizetype To)
{
    m_replaceFrom = From;
    m_replaceTo = To;
    if (From < 0)
        m_pastedEnds.reset();
}

void TLineEndKeeper::Pasting(const QString &Current, qsizetype From, qsizetype To, const QString &Pasted)
{
    if (!m_following) {
        // Until now every line end was LF, as the user makes them: there was nothing to
        // follow, and a paste without a CR brings nothing else.
        if (!Pasted.contains(u'\r'))
            return;
        m_following = true;
        m_text = Current;
        m_ends.assign(size_t(countEnds(Current)), TEnd::Lf);
        remember(qHash(m_text), m_text.size());
    }
    m_replaceFrom = From;
    m_replaceTo = To;
    m_pastedEnds = endsOf(Pasted);
}

void TLineEndKeeper::Follow(const QString &Edited)
{
    const qsizetype from = std::exchange(m_replaceFrom, -1);
    const qsizetype to = std::exchange(m_replaceTo, -1);
    const std::optional<std::vector<TEnd>> pasted = std::exchange(m_pastedEnds, std::nullopt);
    // A paste may leave the editor's text as it was, not the line ends.
    if (!m_following || (Edited == m_text && !pasted))
        return;
    const size_t hash = qHash(Edited);
    // A paste brings its own line ends, also into a text the editor held before.
    std::optional<std::vector<TEnd>> replaced;
    if (pasted)
        replaced = replacedEnds(m_text, m_ends, Edited, from, to, &*pasted);
    // A text the editor held before (an undo, a change taken back) has the line ends it
    // had then.
    const TState *state = replaced ? nullptr : remembered(hash, Edited.size());
    if (state && state->Ends.size() == size_t(countEnds(Edited))) {
        m_ends = state->Ends;
    } else {
        if (!replaced)
            replaced = replacedEnds(m_text, m_ends, Edited, from, to, nullptr);
        m_ends = replaced ? *std::move(replaced) : changedEnds(m_text, m_ends, Edited);
        remember(hash, Edited.size());
    }
    m_text = Edited;
}

QString TLineEndKeeper::Value(const QString &Edited)
{
    if (!m_following) {
        QString text = Edited;
        return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    }
    Follow(Edited);
    const TLines lines = splitLines(m_text);
    QString text;
    text.reserve(m_text.size());
    TEnd previous = TEnd::Lf;
    for (int j = 0; j < lines.Count(); ++j) {
        text += lines.Text[size_t(j)];
        if (j + 1 == lines.Count())
            break;
        TEnd end = size_t(j) < m_ends.size() ? m_ends[size_t(j)] : TEnd::Lf;
        // A lone CR, an empty line and an LF would read back as one CR LF, a line lost:
        // the LF takes a CR of its own.
        if (j > 0 && previous == TEnd::Cr && end == TEnd::Lf && lines.Text[size_t(j)].isEmpty())
            end = TEnd::CrLf;
        text += textOf(end);
        previous = end;
    }
    return text;
}

QString TLineEndKeeper::ValueOf(const QString &Edited, qsizetype From, qsizetype To)
{
    const QString value = Value(Edited);
    // The value has the editor's lines, only their ends differ: an offset in a line is
    // that far from the line's start in both.
    const TLines shown = splitLines(Edited);
    const TLines held = splitLines(value);
    const auto mapped = [&](qsizetype at) {
        qsizetype shownStart = 0;
        qsizetype heldStart = 0;
        for (int j = 0; j < shown.Count() && j < held.Count(); ++j) {
            const qsizetype length = shown.Text[size_t(j)].size();
            if (at <= shownStart + length)
                return heldStart + (at - shownStart);
            shownStart += length + shown.End[size_t(j)].size();
            heldStart += length + held.End[size_t(j)].size();
            if (at < shownStart)
                return heldStart;
        }
        return value.size();
    };
    const qsizetype from = mapped(std::max<qsizetype>(From, 0));
    return value.mid(from, std::max<qsizetype>(mapped(std::max(From, To)) - from, 0));
}
