// The search routine: case, direction, pairs and empty inputs; the replace-all pass.
#include "editor/edtsearch.h"

#include <gtest/gtest.h>

namespace {

// selStart and selLength describe the selection before the search, hitStart and hitLength the one
// after it. The hit values mean something only when found is true.
struct SearchCase {
    const char* name;
    QString buffer;
    int selStart;
    int selLength;
    QString pattern;
    TSearchOptions options;
    bool found;
    int hitStart;
    int hitLength;
};

TEST(SearchText, Cases)
{
    // The three words start at 0, 7 and 14. A downward search begins where the selection ends, so
    // the selection (0, 6) leads to the hit at 7.
    const QString sql = QStringLiteral("SELECT select SeLeCt");
    const QString astral = QStringLiteral("a") + QString::fromUcs4(U"\U00020000") + QStringLiteral("b");
    // Without sfrDown the search goes upwards, and a hit has to end at or before the selection's
    // start: from 7 in "abcabcabc" the word at 6 would end at 9, so the one at 3 is taken. A start
    // beyond the text or a negative length finds nothing instead of being clamped. A nul ends the
    // buffer, so "cd" behind it is not seen.
    const SearchCase cases[] = {
        {"any case finds upper", sql, 0, 0, "Select", sfrDown, true, 0, 6},
        {"any case finds lower next", sql, 0, 6, "Select", sfrDown, true, 7, 6},
        {"any case finds mixed", sql, 7, 6, "Select", sfrDown, true, 14, 6},
        {"match case finds only its own", sql, 0, 0, "Select", sfrDown | sfrMatchCase, false, 0, 0},
        {"match case exact", QStringLiteral("x Select"), 0, 0, "Select", sfrDown | sfrMatchCase, true, 2, 6},
        {"upwards from caret", QStringLiteral("abcabcabc"), 7, 0, "abc", 0, true, 3, 3},
        {"upwards hit ends before start", QStringLiteral("abcabc"), 5, 0, "abc", 0, true, 0, 3},
        {"upwards at start", QStringLiteral("abc"), 2, 0, "abc", 0, false, 0, 0},
        {"pattern longer than the rest", QStringLiteral("abc"), 1, 0, "abc", sfrDown, false, 0, 0},
        {"empty pattern", QStringLiteral("abc"), 0, 0, "", sfrDown, false, 0, 0},
        {"empty buffer", QString(), 0, 0, "a", sfrDown, false, 0, 0},
        {"bad start", QStringLiteral("abc"), 4, 0, "a", sfrDown, false, 0, 0},
        {"negative length", QStringLiteral("abc"), 0, -1, "a", sfrDown, false, 0, 0},
        {"full-width letters fold", QStringLiteral("ａｂｃ ＡＢＣ"), 0, 0, QStringLiteral("ＡＢＣ"), sfrDown, true, 0, 3},
        {"accented letters fold", QStringLiteral("x é"), 0, 0, QStringLiteral("É"), sfrDown, true, 2, 1},
        {"accented with match case", QStringLiteral("x é"), 0, 0, QStringLiteral("É"), sfrDown | sfrMatchCase, false, 0, 0},
        {"question mark is one unit", QStringLiteral("?a"), 0, 0, "a", sfrDown, true, 1, 1},
        {"question mark pattern", QStringLiteral("x?ab"), 0, 0, "?a", sfrDown, true, 1, 2},
        {"pair is found whole", astral, 0, 0, QString::fromUcs4(U"\U00020000"), sfrDown, true, 1, 2},
        {"no hit on a low surrogate", astral, 0, 0, QString(QChar(0xDC00)), sfrDown, false, 0, 0},
        {"buffer ends at nul", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), 0, 0, "cd", sfrDown, false, 0, 0},
    };
    for (const SearchCase& c : cases) {
        // SearchText reads the selection from pos and writes the hit back into it, so each case
        // builds its own.
        TSearchPosition pos{c.selStart, c.selLength};
        EXPECT_EQ(SearchText(c.buffer, pos, c.pattern, c.options), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(pos.SelStart, c.hitStart) << c.name;
            EXPECT_EQ(pos.SelLength, c.hitLength) << c.name;
        }
    }
}

TEST(ReplaceAllText, Cases)
{
    // The pass matches against the original text and never looks at what it has inserted: in "aaa"
    // each "a" becomes "aa" and the count stays 3. FirstHit is where the first match starts, and
    // ReplacedEnd is where the last replacement ends in the new text. For "a,b,,c" without its
    // commas these are 1 and 2. A long s also matches an ordinary "s", so folding has to work
    // between ASCII and other letters. Whatever follows a nul is missing from the result.
    const QString astral = QString::fromUcs4(U"\U00020000");
    const struct {
        const char* name;
        QString buffer;
        QString find;
        QString replace;
        TSearchOptions options;
        QString expected;
        int count;
        int firstHit;
        int replacedEnd;
    } cases[] = {
        {"a replacement holding the search text", "aaa", "a", "aa", 0, "aaaaaa", 3, 0, 6},
        {"hits do not overlap", "aaaa", "aa", "b", 0, "bb", 2, 0, 2},
        {"case folded", "Ab ab AB", "ab", "x", 0, "x x x", 3, 0, 5},
        {"match case", "Ab ab AB", "ab", "x", sfrMatchCase, "Ab x AB", 1, 3, 4},
        {"the replacement starts a match with what follows", "ab b", "b", "a", 0, "aa a", 2, 1, 4},
        {"across a line end", "x\r\ny", "\r\n", " ", 0, "x y", 1, 1, 2},
        {"empty replacement", "a,b,,c", ",", "", 0, "abc", 3, 1, 2},
        {"no match", "abc", "z", "y", 0, "abc", 0, 0, 0},
        {"empty pattern", "abc", "", "y", 0, "abc", 0, 0, 0},
        {"never on a low surrogate", "a" + astral, QString(QChar(0xDC00)), "y", 0, "a" + astral, 0, 0, 0},
        {"a pair whole", "a" + astral + "b", astral, "-", 0, "a-b", 1, 1, 2},
        {"a long s folds to an ASCII S", "is Is", QString(QChar(0x017F)), "z", 0, "iz Iz", 2, 1, 5},
        {"the buffer ends at nul", QStringLiteral("ab") + QChar(0) + QStringLiteral("ab"), "b", "c", 0, "ac", 1, 1, 2},
    };
    for (const auto& c : cases) {
        TReplaceAllResult result;
        EXPECT_EQ(ReplaceAllText(c.buffer, c.find, c.replace, c.options, result), c.expected) << c.name;
        EXPECT_EQ(result.Count, c.count) << c.name;
        // Without a match only the count and the unchanged text are checked, so the two positions
        // are not to be relied on then.
        if (c.count > 0) {
            EXPECT_EQ(result.FirstHit, c.firstHit) << c.name;
            EXPECT_EQ(result.ReplacedEnd, c.replacedEnd) << c.name;
        }
    }
}

// Every hit of the pass is the one a search from the end of the previous hit finds.
TEST(ReplaceAllText, AgreesWithRepeatedSearches)
{
    // Ignoring case there are four hits, two of them directly adjacent, and with sfrMatchCase only
    // the one at 16. The final "selec" is a letter short, which tests the end of the buffer.
    const QString text = QStringLiteral("Select sElect x selectSELECT selec");
    for (const TSearchOptions options : {TSearchOptions(0), TSearchOptions(sfrMatchCase)}) {
        TSearchPosition pos;
        int count = 0;
        // Each hit becomes the selection that the next search starts behind, so the loop moves on
        // and ends. sfrDown has to be added here because the search would otherwise run upwards,
        // whereas ReplaceAllText covers the whole text without it.
        while (SearchText(text, pos, QStringLiteral("select"), options | sfrDown))
            ++count;
        TReplaceAllResult result;
        ReplaceAllText(text, QStringLiteral("select"), QStringLiteral("?"), options, result);
        EXPECT_EQ(result.Count, count) << options;
    }
}

} // namespace
