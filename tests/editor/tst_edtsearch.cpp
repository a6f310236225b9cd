// The search routine: case, direction, pairs and empty inputs.
#include "editor/edtsearch.h"

#include <gtest/gtest.h>

namespace {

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
    const QString sql = QStringLiteral("SELECT select SeLeCt");
    const QString astral = QStringLiteral("a") + QString::fromUcs4(U"\U00020000") + QStringLiteral("b");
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
        TSearchPosition pos{c.selStart, c.selLength};
        EXPECT_EQ(SearchText(c.buffer, pos, c.pattern, c.options), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(pos.SelStart, c.hitStart) << c.name;
            EXPECT_EQ(pos.SelLength, c.hitLength) << c.name;
        }
    }
}

} // namespace
