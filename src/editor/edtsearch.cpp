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

} // namespace

const QChar* SearchTextPtr(QStringView buffer, TSearchPosition& pos, const QString& searchValue, TSearchOptions options)
{
    const qsizetype nul = buffer.indexOf(QChar(0));
    const QStringView text = nul >= 0 ? buffer.first(nul) : buffer;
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

    auto matchAt = [&](int start) -> int {
        int i = 0;
        int j = start;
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
        return j - start;
    };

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
