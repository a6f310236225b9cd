// Stored colour values and font names mapped to what Qt draws with.
#include "platform/colors.h"
#include "platform/fonts.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredColors, PlainSystemAndNone)
{
    // Three different colours, none of them the result of another row, make a mix-up of palette
    // roles visible.
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Active, QPalette::Text, QColor(4, 5, 6));
    palette.setColor(QPalette::Active, QPalette::Button, QColor(7, 8, 9));
    struct {
        const char *what;
        // Plain values hold red in the low byte, then green, then blue: 0x00808000 gives red 0,
        // green 128 and blue 128. With 0xFF in the top byte the low byte selects a system colour,
        // which is looked up in the palette.
        quint32 stored;
        QColor expected;
    } cases[] = {
        {"red is the low byte", 0x000000FF, QColor(255, 0, 0)},
        {"blue is the high byte", 0x00FF0000, QColor(0, 0, 255)},
        {"a mark colour", 0x00808000, QColor(0, 128, 128)},
        {"window background", 0xFF000005, QColor(1, 2, 3)},
        {"window text", 0xFF000008, QColor(4, 5, 6)},
        {"button face", 0xFF00000F, QColor(7, 8, 9)},
        {"no colour", clNone, QColor()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ColorFromStored(c.stored, palette), c.expected) << c.what;
    EXPECT_EQ(StoredFromColor(QColor(0x12, 0x34, 0x56)), 0x00563412u);
    // An invalid QColor and clNone stand for each other, so having no colour survives both
    // directions.
    EXPECT_EQ(StoredFromColor(QColor()), clNone);
}

TEST(FontNames, JapaneseWindowsNamesMapToInstalledFonts)
{
    // Full-width and ASCII spellings lead to the same family, the proportional variant goes to the
    // proportional font, and a name without a mapping is returned unchanged.
    struct {
        QString name;
        QString family;
    } cases[] = {
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP")},
        {QStringLiteral("MS Gothic"), QStringLiteral("Noto Sans Mono CJK JP")},
        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("Noto Sans CJK JP")},
        {QStringLiteral("メイリオ"), QStringLiteral("Noto Sans CJK JP")},
        {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans Mono")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapFontFamily(c.name), c.family) << c.name.toStdString();
    const QFont font = MakeFont(QStringLiteral("ＭＳ ゴシック"), 12, true);
    // QFont::family() returns the requested name, not the font the system finally picks, so this
    // checks the mapping inside MakeFont.
    EXPECT_EQ(font.family(), QStringLiteral("Noto Sans Mono CJK JP"));
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_TRUE(font.fixedPitch());
}

} // namespace
