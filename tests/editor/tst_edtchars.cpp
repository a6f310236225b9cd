// Character classes, surrogates and the small string routines of the editor.
#include "editor/edtchars.h"
#include "editor/hestrlist.h"

#include <gtest/gtest.h>

namespace {

// The name serves as the test's suffix as well, so it has to stay unique once its blanks and signs
// have become underscores.
struct WidthCase {
    const char* name;
    char32_t code;
    TEastAsianWidth expected;
};

// Neighbouring codes pin the edges of the Unicode 5.1 table: 0x9FC3 is wide and 0x9FC4 neutral.
// Tables of later versions class some of these codes differently, 0x1F600 for one, so replacing
// the data with newer tables fails here. Private use is ambiguous at 0xE000 but neutral in planes
// 15 and 16.
const WidthCase kWidths[] = {
    {"ascii letter narrow", U'A', eawNarrow},
    {"ascii blank narrow", 0x20, eawNarrow},
    {"tilde narrow", 0x7E, eawNarrow},
    {"hiragana wide", 0x3042, eawWide},
    {"ideographic space fullwidth", 0x3000, eawFullwidth},
    {"fullwidth exclamation", 0xFF01, eawFullwidth},
    {"fullwidth right white paren", 0xFF60, eawFullwidth},
    {"fullwidth won", 0xFFE6, eawFullwidth},
    {"halfwidth katakana", 0xFF71, eawHalfwidth},
    {"halfwidth won sign", 0x20A9, eawHalfwidth},
    {"halfwidth forms end", 0xFFEE, eawHalfwidth},
    {"plus-minus ambiguous", 0x00B1, eawAmbiguous},
    {"private use ambiguous", 0xE000, eawAmbiguous},
    {"variation selector ambiguous", 0xFE00, eawAmbiguous},
    {"replacement ambiguous", 0xFFFD, eawAmbiguous},
    {"variation selector supplement ambiguous", 0xE0100, eawAmbiguous},
    {"latin extended neutral", 0x0100, eawNeutral},
    {"last 5.1 ideograph wide", 0x9FC3, eawWide},
    {"first ideograph after 5.1 neutral", 0x9FC4, eawNeutral},
    {"hangul filler wide", 0x115F, eawWide},
    {"hangul choseong 115A neutral in 5.1", 0x115A, eawNeutral},
    {"hangul syllable wide", 0xAC00, eawWide},
    {"astral ideograph wide", 0x20000, eawWide},
    {"plane 3 wide", 0x30000, eawWide},
    {"plane 15 private use neutral", 0xF0000, eawNeutral},
    {"plane 16 private use neutral", 0x10FFFD, eawNeutral},
    {"emoji of a later version neutral", 0x1F600, eawNeutral},
};

class EastAsianWidthTest : public testing::TestWithParam<WidthCase> {};

TEST_P(EastAsianWidthTest, ClassOfUnicode51)
{
    EXPECT_EQ(EastAsianWidth(GetParam().code), GetParam().expected);
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so every other
// character is replaced: "hangul choseong 115A neutral in 5.1" becomes
// "hangul_choseong_115A_neutral_in_5_1".
INSTANTIATE_TEST_SUITE_P(Classes, EastAsianWidthTest, testing::ValuesIn(kWidths),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // The cast inside the loop matters because isalnum is undefined for
                             // negative values, which a plain char can hold.
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(CombiningMark, Unicode51Marks)
{
    EXPECT_TRUE(IsCombiningMark(0x0301));   // Mn
    EXPECT_TRUE(IsCombiningMark(0x0903));   // Mc
    EXPECT_TRUE(IsCombiningMark(0x20DD));   // Me
    EXPECT_TRUE(IsCombiningMark(0x19B0));   // Mc in 5.1, a letter since
    EXPECT_TRUE(IsCombiningMark(0xE0100));  // variation selector
    EXPECT_FALSE(IsCombiningMark(u'e'));
    EXPECT_FALSE(IsCombiningMark(0x1885));  // a letter in 5.1
    EXPECT_FALSE(IsCombiningMark(0x1AB0));  // added after 5.1
}

TEST(Surrogates, KindAndConversion)
{
    // The string has four units: "a", the high half 0xD840, the low half 0xDC00 and "b". The
    // QString overload counts positions from 1, so position 2 is the high half (kind 1) and
    // position 3 the low half (kind 2). Positions 0 and 5 lie outside and give 0 instead of
    // failing.
    const QString s = QStringLiteral("a") + QString::fromUcs4(U"\U00020000") + QStringLiteral("b");
    EXPECT_EQ(SurrogateKindAt(s, 0), 0);
    EXPECT_EQ(SurrogateKindAt(s, 1), 0);
    EXPECT_EQ(SurrogateKindAt(s, 2), 1);
    EXPECT_EQ(SurrogateKindAt(s, 3), 2);
    EXPECT_EQ(SurrogateKindAt(s, 5), 0);
    // The cast picks the pointer overload, which accepts null. That overload counts from 0, so the
    // high half found at position 2 above is at index 1 here.
    EXPECT_EQ(SurrogateKindAt(static_cast<const QChar*>(nullptr), 0), 0);
    EXPECT_EQ(SurrogateKindAt(s.constData(), 1), 1);

    // Positions count from 1. A wide pair answers true at its high half only, so code that adds up
    // columns unit by unit does not count it twice. The last argument decides whether ambiguous
    // characters such as "±" are wide.
    EXPECT_TRUE(IsWideCharAt(s, 2, false));
    EXPECT_FALSE(IsWideCharAt(s, 3, false));
    EXPECT_FALSE(IsWideCharAt(s, 4, false));
    EXPECT_FALSE(IsWideCharAt(QString(), 1, true));
    EXPECT_TRUE(IsWideCharAt(QStringLiteral("±"), 1, true));
    EXPECT_FALSE(IsWideCharAt(QStringLiteral("±"), 1, false));

    const QString loneLow = QString(QChar(0xDC00)) + QStringLiteral("x");
    // The result ends with a 0 element, so its size is one more than the number of characters. A
    // lone surrogate is dropped, while a pair becomes a single code.
    EXPECT_EQ(StringToUCS4(loneLow), (std::vector<char32_t>{U'x', 0}));
    EXPECT_EQ(StringToUCS4(s), (std::vector<char32_t>{U'a', 0x20000, U'b', 0}));
}

TEST(ColumnWidth, FullWidthTakesTwoColumnsAmbiguousByTheLocale)
{
    // The two numbers are the widths with the flag for wide ambiguous characters off and on. Only
    // the ambiguous rows differ, as with plus-minus, which takes 1 or 2 columns. A tab counts as
    // one column here, so expanding it to a tab stop is not part of this function.
    const struct {
        const char* name;
        char32_t code;
        int narrowAmbiguous;
        int wideAmbiguous;
    } cases[] = {
        {"ASCII letter", U'a', 1, 1},
        {"tab", U'\t', 1, 1},
        {"hiragana (wide)", U'あ', 2, 2},
        {"ideographic space (fullwidth)", 0x3000, 2, 2},
        {"fullwidth A", 0xFF21, 2, 2},
        {"half-width katakana", 0xFF71, 1, 1},
        {"plus-minus (ambiguous)", 0xB1, 1, 2},
        {"Greek alpha (ambiguous)", 0x3B1, 1, 2},
        {"astral ideograph (wide)", 0x20000, 2, 2},
        {"astral mathematical letter", 0x1D400, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColumnWidth(c.code, false), c.narrowAmbiguous) << c.name;
        EXPECT_EQ(ColumnWidth(c.code, true), c.wideAmbiguous) << c.name;
    }
}

TEST(ColumnWidth, CharacterUnitsJoinPairsAndDropLoneSurrogates)
{
    const QString pair = QString::fromUcs4(U"\U00020000");
    // The index counts from 0 here, unlike in SurrogateKindAt for a QString. A lone surrogate
    // reports its code but 0 units, so a loop that advances by Units has to treat that case itself
    // or it stays where it is.
    const struct {
        const char* name;
        QString text;
        qsizetype at;
        char32_t code;
        int units;
    } cases[] = {
        {"plain unit", "ab", 1, U'b', 1},
        {"surrogate pair", "a" + pair, 1, 0x20000, 2},
        {"lone high surrogate at the end", "a" + pair.first(1), 1, 0xD840, 0},
        {"lone low surrogate", pair.mid(1) + "a", 0, 0xDC00, 0},
    };
    for (const auto& c : cases) {
        const TCharUnits got = CharUnitsAt(c.text, c.at);
        EXPECT_EQ(got.Code, c.code) << c.name;
        EXPECT_EQ(got.Units, c.units) << c.name;
    }
}

TEST(LeadBytes, NoUnitTakesTheNextOne)
{
    // Only surrogate pairs are two-unit characters: "?" is an ordinary unit.
    EXPECT_FALSE(IsLeadByteAt(QStringLiteral("?a"), 1));
    EXPECT_FALSE(IsTrailByteAt(QStringLiteral("?a"), 2));
    // The text looked for comes first and the text searched second. An empty search text counts as
    // not included.
    EXPECT_TRUE(TextIncludes(QStringLiteral("a"), QStringLiteral("?a")));
    EXPECT_FALSE(TextIncludes(QString(), QStringLiteral("?a")));
}

TEST(CharLocale, TablesOfCharsetsAndLocales)
{
    for (int charset : {128, 129, 130, 134, 136})
        EXPECT_TRUE(IsDBCSCharset(charset)) << charset;
    EXPECT_FALSE(IsDBCSCharset(1));
    for (int lcid : {1028, 1041, 1042, 2052, 3076, 4100})
        EXPECT_TRUE(IsCJKLocale(lcid)) << lcid;
    EXPECT_FALSE(IsCJKLocale(1033));
}

TEST(StringRoutines, BlanksAndChars)
{
    // The width is 4 for two blanks, the middle dot and the "@". A tab or a full-width space ends
    // the count at once, and an empty string gives -1, which tells it apart from a text without
    // leading blanks.
    EXPECT_EQ(LeadingBlankWidth(QStringLiteral("  ・@x")), 4);
    EXPECT_EQ(LeadingBlankWidth(QStringLiteral("\tx")), 0);
    EXPECT_EQ(LeadingBlankWidth(QString()), -1);
    EXPECT_EQ(LeadingBlankWidth(QStringLiteral("　x")), 0);
    // Trimming goes further than the width above: the tab is removed too. The blank between "x"
    // and "y" stays, since only the leading run is cut.
    EXPECT_EQ(TrimLeadingBlanks(QStringLiteral(" \t・@x y")), QStringLiteral("x y"));
    // Positions count from 1, so 2 is "b". One past the end gives a nul character and not an
    // error.
    EXPECT_EQ(CharAt(QStringLiteral("ab"), 2), QChar(u'b'));
    EXPECT_EQ(CharAt(QStringLiteral("ab"), 3), QChar(0));
    // The last argument limits the count to the first three units, "a,b", which hold one comma.
    // The second comma is the fourth unit.
    EXPECT_EQ(CountChar(QStringLiteral("a,b,c"), u',', 3), 1);
}

struct LinesCase {
    const char* name;
    QString text;
    QStringList lines;
    QStringList ends; // the kinds of line break met, in the order of the first of each
};

TEST(SetTextToStrings, SplitsAtEveryLineBreakAndSaysWhichKindsItMet)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString cr = QStringLiteral("\r");
    const QString lf = QStringLiteral("\n");
    // A break ends a line and does not open another, so "\n" gives one empty line and "ab" needs
    // no break at all. In "a\r\r\nb" the first carriage return stands alone and the second joins
    // the line feed, which makes three lines. Each kind of break is listed once, however often it
    // occurs. Text after a nul is ignored, breaks included.
    const LinesCase cases[] = {
        {"empty", QString(), {}, {}},
        {"no line break", QStringLiteral("ab"), {"ab"}, {}},
        {"single line feed", QStringLiteral("\n"), {QString()}, {lf}},
        {"two line feeds", QStringLiteral("a\n\n"), {QStringLiteral("a"), QString()}, {lf}},
        {"crlf cr lf", QStringLiteral("a\r\nb\rc\nd"), {"a", "b", "c", "d"}, {crlf, cr, lf}},
        {"lf then crlf", QStringLiteral("a\nb\r\nc\nd\r\n"), {"a", "b", "c", "d"}, {lf, crlf}},
        {"lone cr", QStringLiteral("\r"), {QString()}, {cr}},
        {"lone cr before an empty line", QStringLiteral("a\r\r\nb"), {"a", QString(), "b"}, {cr, crlf}},
        {"stops at nul", QStringLiteral("ab\r\n") + QChar(0) + QStringLiteral("cd\ne"), {"ab"}, {crlf}},
    };
    for (const LinesCase& c : cases) {
        // Both outputs are new for each case, so lines and kinds of the previous text cannot enter
        // the comparison.
        TheStringList list;
        QStringList ends;
        SetTextToStrings(c.text, &list, &ends);
        QStringList got;
        for (int i = 0; i < list.Count(); ++i)
            got << list.Get(i);
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_EQ(ends, c.ends) << c.name;
    }
}

} // namespace
