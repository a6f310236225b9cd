// The editor's search routine.
#include "editor/edtsearch.h"

#include <vector>

namespace {

bool IsPairAt(QStringView s, qsizetype i)
{
    return i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate();
}

// The character at i (a pair counts as one) and its length in units.
char32_t CodeAt(QStringView s, qsizetype i, int* units)
{
    if (IsPairAt(s, i)) {
        *units = 2;
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    }
    *units = 1;
    return s[i].unicode();
}

char32_t Fold(char32_t c)
{
    return QChar::toUpper(c);
}

// The units of text from start that match the whole pattern, or -1.
int MatchLength(QStringView text, int start, QStringView pattern, bool matchCase)
{
    const qsizetype length = text.size();
    const qsizetype m = pattern.size();
    qsizetype i = 0;
    qsizetype j = start;
    while (i < m) {
        if (j >= length)
            return -1;
        int pUnits = 0;
        int tUnits = 0;
        const char32_t p = CodeAt(pattern, i, &pUnits);
        const char32_t t = CodeAt(text, j, &tUnits);
        if (matchCase ? p != t : Fold(p) != Fold(t))
            return -1;
        i += pUnits;
        j += tUnits;
    }
    return static_cast<int>(j - start);
}

// The text up to its first #0.
QStringView UpToNul(QStringView buffer)
{
    const qsizetype nul = buffer.indexOf(QChar(0));
    return nul >= 0 ? buffer.first(nul) : buffer;
}

} // namespace

const QChar* SearchTextPtr(QStringView buffer, TSearchPosition& pos, const QString& searchValue, TSearchOptions options)
{
    const QStringView text = UpToNul(buffer);
    const int length = static_cast<int>(text.size());
    if (searchValue.isEmpty() || length == 0)
        return nullptr;
    if (pos.SelStart < 0 || pos.SelStart > length || pos.SelLength < 0)
        return nullptr;
    const bool matchCase = options & sfrMatchCase;
    const QStringView pattern = searchValue;
    const int m = static_cast<int>(pattern.size());

    // Which units are the second half of a pair, marked in one pass.
    std::vector<bool> second(length + 1, false);
    for (int i = 0; i < length; ++i)
        if (IsPairAt(text, i))
            second[++i] = true;

    auto matchAt = [&](int start) { return MatchLength(text, start, pattern, matchCase); };

    const bool down = options & sfrDown;
    int start;
    int remaining;
    if (down) {
        start = pos.SelStart + pos.SelLength;
        if (start < length && second[start])
            ++start;
        remaining = length - start - m;
    } else {
        start = pos.SelStart - m;
        if (start >= 0 && second[start])
            --start;
        remaining = start;
    }
    if (remaining < 0 || start < 0)
        return nullptr;
    for (int at = start; remaining >= 0 && at >= 0 && at < length; --remaining) {
        const int covered = matchAt(at);
        if (covered >= 0) {
            pos.SelStart = at;
            pos.SelLength = covered;
            return text.data() + at;
        }
        at += down ? 1 : -1;
        if (at >= 0 && at < length && second[at]) {
            at += down ? 1 : -1;
            --remaining;
        }
    }
    return nullptr;
}

bool SearchText(QStringView buffer, TSearchPosition& pos, const QString& searchValue, TSearchOptions options)
{
    return SearchTextPtr(buffer, pos, searchValue, options) != nullptr;
}

QString ReplaceAllText(QStringView buffer, const QString& searchValue, const QString& replaceValue,
                       TSearchOptions options, TReplaceAllResult& result)
{
    result = {};
    const QStringView text = UpToNul(buffer);
    const qsizetype length = text.size();
    const bool matchCase = options & sfrMatchCase;
    QString replaced;
    if (searchValue.isEmpty())
        return text.toString();
    // Hits are taken from the original text only, so a replacement that contains the
    // search text is never searched again and the pass ends.
    // A cheap look at the first unit passes over most positions: the fold of an ASCII
    // unit is plain arithmetic, and only other units need the full rule.
    const char16_t first = searchValue.front().unicode();
    const char16_t firstFolded = matchCase ? first : char16_t(Fold(first));
    const auto asciiFold = [matchCase](char16_t c) { return !matchCase && c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < length) {
        const char16_t unit = text[at].unicode();
        if ((matchCase || unit < 0x80) && asciiFold(unit) != firstFolded) {
            at += IsPairAt(text, at) ? 2 : 1;
            continue;
        }
        const int covered = MatchLength(text, static_cast<int>(at), searchValue, matchCase);
        if (covered > 0) {
            if (result.Count == 0) {
                replaced.reserve(length + std::max<qsizetype>(0, replaceValue.size() - searchValue.size()) * 16);
                result.FirstHit = static_cast<int>(at);
            }
            replaced.append(text.sliced(copied, at - copied));
            replaced.append(replaceValue);
            at += covered;
            copied = at;
            ++result.Count;
            result.LastHitEnd = static_cast<int>(at);
            result.ReplacedEnd = static_cast<int>(replaced.size());
            continue;
        }
        at += IsPairAt(text, at) ? 2 : 1;
    }
    if (result.Count == 0)
        return text.toString();
    replaced.append(text.sliced(copied));
    return replaced;
}
