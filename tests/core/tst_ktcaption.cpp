// Captions as running text.
#include "core/ktcaption.h"

#include <gtest/gtest.h>

// Runs PlainCaption over a table: "(&U)" goes whole, a lone "&" or closing "..." goes by itself,
// ordinary parentheses stay, and an empty caption stays empty.
TEST(PlainCaption, DropsTheAccessKeyAndTheEllipsis)
{
    const struct {
        const char *Caption;
        const char *Plain;
    } rows[] = {
        {"ユーザー情報(&U)", "ユーザー情報"},
        {"相関 - クロスリファレンス(&F)", "相関 - クロスリファレンス"},
        {"データを開く(件数指定)", "データを開く(件数指定)"},
        {"オプション(&P)...", "オプション"},
        {"&Open", "Open"},
        {"", ""},
    };
    for (const auto &r : rows)
        EXPECT_EQ(PlainCaption(QString::fromUtf8(r.Caption)), QString::fromUtf8(r.Plain)) << r.Caption;
}
