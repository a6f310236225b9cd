// Character classes and small string routines of the editor.
#include "editor/edtchars.h"

#include "editor/hestrlist.h"
#include "editor/unicode51tables.h"

#include <QLocale>

#include <algorithm>

// Answers two kinds of question about UTF-16 text: how wide a character is drawn, and where lines,
// blanks and surrogate pairs lie. Binary searches over range tables give a code point its width
// class, which ColumnWidth reduces to one or two columns. The int positions of the string routines
// count from 1, while CharUnitsAt and the pointer overload of SurrogateKindAt count from 0. The
// double-byte walks all hinge on IsLeadByte, so its constant answer turns them into plain steps of
// one unit. SplitLines yields spans, not copies, which SetTextToStrings passes on together with
// the text.
TEastAsianWidth EastAsianWidth(char32_t codePoint)
{
    const auto* end = std::end(unicode51::kEastAsianWidths);
    // Finds the first range that starts after the code point, so the only range that can hold it
    // is the one before. This needs a table sorted by first, without overlaps.
    const auto* it = std::upper_bound(std::begin(unicode51::kEastAsianWidths), end, codePoint,
                                      [](char32_t c, const unicode51::WidthRange& r) { return c < r.first; });
    // The code point lies below the first range; stepping back from here would leave the array.
    if (it == std::begin(unicode51::kEastAsianWidths))
        return eawNeutral;
    --it;
    return codePoint <= it->last ? it->cls : eawNeutral;
}

bool IsCombiningMark(char32_t codePoint)
{
    const auto* end = std::end(unicode51::kCombiningMarks);
    const auto* it = std::upper_bound(std::begin(unicode51::kCombiningMarks), end, codePoint,
                                      [](char32_t c, const unicode51::CodeRange& r) { return c < r.first; });
    if (it == std::begin(unicode51::kCombiningMarks))
        return false;
    // A code point in the gap between two ranges passes the search but fails this upper bound.
    return codePoint <= (it - 1)->last;
}

int SurrogateKindAt(QStringView s, int index)
{
    if (index < 1 || index > s.size())
        return 0;
    const QChar c = s[index - 1];
    return IsHighSurrogate(c) ? 1 : IsLowSurrogate(c) ? 2 : 0;
}

int SurrogateKindAt(const QChar* p, int index)
{
    // The length is unknown here, so the caller must keep index inside the buffer.
    if (!p || index < 0)
        return 0;
    const QChar c = p[index];
    return IsHighSurrogate(c) ? 1 : IsLowSurrogate(c) ? 2 : 0;
}

std::vector<char32_t> StringToUCS4(QStringView s)
{
    std::vector<char32_t> result;
    // One entry more than the units, for the closing 0.
    result.reserve(s.size() + 1);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (IsHighSurrogate(c)) {
            if (i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
                // D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
                result.push_back((c.unicode() - 0xD800u) * 0x400u + (s[i + 1].unicode() - 0xDC00u) + 0x10000u);
                ++i;
            }
        } else if (!IsLowSurrogate(c)) {
            // The low half of a valid pair was already skipped above, so a low surrogate met by
            // this test is unpaired.
            result.push_back(c.unicode());
        }
    }
    result.push_back(0);
    return result;
}

bool IsWideCharAt(QStringView s, int index, bool ambiguousIsWide)
{
    if (s.isEmpty() || index < 1)
        return false;
    // The index counts code points, not units, so the text before it has to be decoded first. Each
    // call converts the whole string.
    const std::vector<char32_t> ucs4 = StringToUCS4(s);
    // The last entry is the terminator and is no valid position.
    if (index > static_cast<int>(ucs4.size()) - 1)
        return false;
    return ColumnWidth(ucs4[index - 1], ambiguousIsWide) == 2;
}

int ColumnWidth(char32_t codePoint, bool ambiguousIsWide)
{
    // No code point below U+0080 is full-width or ambiguous: the common case skips the table.
    if (codePoint < 0x80)
        return 1;
    switch (EastAsianWidth(codePoint)) {
    case eawFullwidth:
    case eawWide:
        return 2;
    case eawAmbiguous:
        return ambiguousIsWide ? 2 : 1;
    default:
        return 1;
    }
}

TCharUnits CharUnitsAt(QStringView s, qsizetype i)
{
    const QChar c = s[i];
    if (!c.isSurrogate())
        return {c.unicode(), 1};
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, s[i + 1]), 2};
    // With 0 units a loop that advances by Units would stand still, so the caller has to step over
    // this unit itself.
    return {c.unicode(), 0};
}

bool IsDBCSCharset(int charset)
{
    static constexpr int kCharsets[] = {128, 129, 130, 134, 136};
    return std::find(std::begin(kCharsets), std::end(kCharsets), charset) != std::end(kCharsets);
}

bool IsCJKLocale(int lcid)
{
    static constexpr int kLocales[] = {1028, 1041, 1042, 2052, 3076, 4100};
    return std::find(std::begin(kLocales), std::end(kLocales), lcid) != std::end(kLocales);
}

int UserDefaultLCID()
{
    // Worked out on the first call and kept; a later change of the system locale goes unnoticed.
    static const int lcid = [] {
        struct Entry { QLocale::Language language; QLocale::Territory territory; int lcid; };
        static constexpr Entry kTable[] = {
            {QLocale::Chinese, QLocale::Taiwan, 1028},    {QLocale::Japanese, QLocale::AnyTerritory, 1041},
            {QLocale::Korean, QLocale::AnyTerritory, 1042}, {QLocale::Chinese, QLocale::China, 2052},
            {QLocale::Chinese, QLocale::HongKong, 3076},  {QLocale::Chinese, QLocale::Singapore, 4100},
        };
        const QLocale locale = QLocale::system();
        // Japanese and Korean match in any territory, Chinese only in the four listed; everything
        // else ends at 1033.
        for (const Entry& e : kTable)
            if (locale.language() == e.language
                && (e.territory == QLocale::AnyTerritory || locale.territory() == e.territory))
                return e.lcid;
        return 1033;
    }();
    return lcid;
}

bool IsLeadByte(QChar)
{
    return false;
}

bool IsLeadByteAt(QStringView s, int index)
{
    // Whether a unit opens a pair depends on the units before it, so the walk starts at the
    // beginning, not at index.
    for (int i = 1; i <= s.size(); ++i) {
        // A lead byte in last place has no second half and does not count.
        const bool lead = IsLeadByte(s[i - 1]) && i < s.size();
        if (i == index)
            return lead;
        if (lead)
            ++i;
    }
    return false;
}

bool IsTrailByteAt(QStringView s, int index)
{
    for (int i = 1; i <= s.size() && i < index; ++i)
        if (IsLeadByte(s[i - 1]) && i < s.size()) {
            // The position asked for is the second half of the pair that starts at i.
            if (i + 1 == index)
                return true;
            ++i;
        }
    return false;
}

bool TextIncludes(QStringView subStr, QStringView s)
{
    if (subStr.isEmpty())
        return false;
    for (int i = 0; i + subStr.size() <= s.size(); ++i) {
        if (s.mid(i, subStr.size()) == subStr)
            return true;
        // Keeps a match from starting at the second half of a pair.
        if (IsLeadByte(s[i]))
            ++i;
    }
    return false;
}

QChar CharAt(QStringView s, int index)
{
    return index >= 1 && index <= s.size() ? s[index - 1] : QChar(0);
}

int CountChar(QStringView s, QChar c, int maxLen)
{
    // A negative maxLen counts nothing, and one beyond the end is cut to the length.
    const qsizetype n = std::min<qsizetype>(s.size(), std::max(maxLen, 0));
    return static_cast<int>(std::count(s.begin(), s.begin() + n, c));
}

static constexpr char16_t kNakaguro = 0x30FB;

int LeadingBlankWidth(QStringView s)
{
    // Tells an empty row from one that has text but no indent, which gives 0.
    if (s.isEmpty())
        return -1;
    int width = 0;
    for (qsizetype i = 0; i < s.size();) {
        if (s[i] == u' ') {
            ++width;
            ++i;
        } else if (s[i] == kNakaguro && i + 1 < s.size() && s[i + 1] == u'@') {
            // Two blanks followed by one such pair give 1 + 1 + 2 = 4. The first unit without its
            // partner ends the blanks.
            width += 2;
            i += 2;
        } else {
            break;
        }
    }
    return width;
}

QString TrimLeadingBlanks(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size()) {
        // Tabs and other control characters go too, although LeadingBlankWidth stops at them.
        if (s[i].unicode() <= 0x20)
            ++i;
        else if (s[i] == kNakaguro && i + 1 < s.size() && s[i + 1] == u'@')
            i += 2;
        else
            break;
    }
    return s.mid(i).toString();
}

std::vector<std::pair<int, int>> SplitLines(QStringView text, QStringList* lineEnds)
{
    // The order must match the kind numbers computed below.
    static const QString kinds[] = {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n")};
    unsigned met = 0; // one bit per kind of kinds
    std::vector<std::pair<int, int>> lines;
    const QChar* p = text.data();
    const int n = static_cast<int>(text.size());
    // Counts LF only, so a text broken by CR alone just makes the vector grow.
    lines.reserve(std::count(text.begin(), text.end(), u'\n') + 1);
    int i = 0;
    // "a\n\nb" gives (0,1), (2,0), (3,1); "a\n" gives (0,1) alone, and an empty text gives no
    // span.
    while (i < n && p[i] != u'\0') {
        const int start = i;
        while (i < n && p[i] != u'\0' && p[i] != u'\r' && p[i] != u'\n')
            ++i;
        lines.emplace_back(start, i - start);
        const int end = i;
        // Taking CR first and then LF makes CR LF one break, while LF CR makes two.
        if (i < n && p[i] == u'\r')
            ++i;
        if (i < n && p[i] == u'\n')
            ++i;
        if (lineEnds && i > end) {
            // Only CR LF takes two units; otherwise the unit at end tells which break it was.
            const int kind = i - end == 2 ? 0 : p[end] == u'\r' ? 1 : 2;
            if (!(met & (1u << kind))) {
                met |= 1u << kind;
                lineEnds->append(kinds[kind]);
            }
        }
    }
    return lines;
}

void SetTextToStrings(const QString& text, TheStringList* strings, QStringList* lineEnds)
{
    strings->BeginUpdate();
    strings->Clear();
    // The spans are offsets into text, so both must come from the same string.
    strings->AppendLinesOf(text, SplitLines(text, lineEnds));
    strings->EndUpdate();
}
