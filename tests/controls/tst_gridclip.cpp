// The grids' clipboard form: how copied values are quoted and how a pasted text splits
// into records and fields.
#include "controls/gridclip.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct QuoteCase {
    const char *name;
    const char16_t *value;
    const char16_t *quoted;
};

class Quote : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Quote, FollowsTheClipboardRule)
{
    EXPECT_EQ(QuoteClipValue(QString::fromUtf16(GetParam().value)), QString::fromUtf16(GetParam().quoted));
}

INSTANTIATE_TEST_SUITE_P(
    Values, Quote,
    ::testing::Values(QuoteCase{"Plain", u"abc", u"abc"},
                      QuoteCase{"Empty", u"", u""},
                      QuoteCase{"CommaIsNotQuoted", u"a,b", u"a,b"},
                      QuoteCase{"Tab", u"a\tb", u"\"a\tb\""},
                      QuoteCase{"CrLfBecomesLf", u"a\r\nb", u"\"a\nb\""},
                      QuoteCase{"LoneCrBecomesLf", u"a\rb", u"\"a\nb\""},
                      QuoteCase{"QuoteIsDoubled", u"say \"hi\"", u"\"say \"\"hi\"\"\""},
                      QuoteCase{"Japanese", u"日本語", u"日本語"}),
    [](const auto &info) { return std::string(info.param.name); });

// A copy separated by commas or tabs is what COPY ... CSV reads back as it was written.
TEST(CommaQuote, KeepsEmptyTextsAndNullsApart)
{
    const struct {
        const char *what;
        QString value;
        bool isNull;
        QChar separator;
        QString quoted;
    } cases[] = {
        {"an empty text", u""_s, false, u',', u"\"\""_s},
        {"NULL", QString(), true, u',', u""_s},
        {"a comma", u"a,b"_s, false, u',', u"\"a,b\""_s},
        {"a quote", u"say \"hi\""_s, false, u',', u"\"say \"\"hi\"\"\""_s},
        {"a plain text", u"abc"_s, false, u',', u"abc"_s},
        {"a line end", u"a\r\nb"_s, false, u',', u"\"a\nb\""_s},
        {"tab separated: an empty text as \"\" too", u""_s, false, u'\t', u"\"\""_s},
        {"tab separated: NULL as nothing", QString(), true, u'\t', u""_s},
        {"tab separated: a comma as it is", u"a,b"_s, false, u'\t', u"a,b"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuoteClipValue(c.value, c.separator, c.isNull), c.quoted) << c.what;
}

struct PasteCase {
    const char *name;
    const char16_t *text;
    QList<QStringList> records;
};

class Paste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(Paste, SplitsIntoRecordsAndFields)
{
    EXPECT_EQ(ParseClipRecords(QString::fromUtf16(GetParam().text)), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Paste,
    ::testing::Values(
        PasteCase{"OneLineWithoutLineEnd", u"1\tx", {{"1", "x"}}},
        PasteCase{"TwoLinesCrLf", u"1\tx\r\n2\ty\r\n", {{"1", "x"}, {"2", "y"}}},
        PasteCase{"LfAlone", u"1\tx\n2\ty", {{"1", "x"}, {"2", "y"}}},
        PasteCase{"EmptyLineGivesOneEmptyField", u"1\r\n\r\n2\r\n", {{"1"}, {""}, {"2"}}},
        PasteCase{"QuotedTabAndLineEndStayInTheValue", u"\"a\tb\r\nc\"\tz\r\n", {{"a\tb\r\nc", "z"}}},
        PasteCase{"DoubledQuoteInsideQuotesIsOneQuoteAndStaysQuoted",
                  u"\"a \"\"b\"\"\nc\"\r\n", {{"a \"b\"\nc"}}},
        PasteCase{"DoubledQuoteThenTabInsideQuotes", u"\"x\"\"\ty\"\tz", {{"x\"\ty", "z"}}},
        PasteCase{"TextAfterTheClosingQuoteIsDropped", u"\"ab\"cd\tz", {{"ab", "z"}}},
        PasteCase{"QuoteInsideAFieldIsLiteral", u"a\"b\tc", {{"a\"b", "c"}}},
        PasteCase{"EmptyQuotedValue", u"\"\"\t1", {{"", "1"}}},
        PasteCase{"TrailingTabGivesAnEmptyLastField", u"a\t\r\n", {{"a", ""}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClipRecords, AreTextsWithCrLfOrTab)
{
    EXPECT_FALSE(IsClipRecords(u"one\ntwo"_s));
    EXPECT_TRUE(IsClipRecords(u"one\ntw\to"_s));
    EXPECT_TRUE(IsClipRecords(u"one\r\n"_s));
}

using TKind = TClipValue::TKind;

// Records put on the clipboard as a copy of them puts them.
void copyRecords(const QString &text, const QList<TClipRecord> &records)
{
    TClipValues values;
    for (const TClipRecord &record : records) {
        for (const TClipValue &value : record)
            values.Add(value);
        values.EndRecord();
    }
    CopyClipRecords(text, std::move(values));
}

// The records a copy of the program puts on the clipboard come back from it as they were
// copied, NULL, '', line ends and bytes included, while the clipboard's text is theirs;
// a text from elsewhere, or one put there since beside the old values, is read from the
// text, every field typed.
TEST(ClipValues, ComeBackAsCopiedWhileTheTextIsTheCopys)
{
    const QList<TClipRecord> copied = {
        {{TKind::Null, QString()}, {TKind::Text, u""_s}, {TKind::Text, u"a\r\nb\rc"_s}},
        {{TKind::Bytes, QString()}, {TKind::Bytes, u"0D0A"_s}, {TKind::Text, u"say \"hi\"\t"_s}},
    };
    const QString text = u"\t\"\"\t\"a\nb\nc\"\r\n\t0D0A\t\"say \"\"hi\"\"\t\"\r\n"_s;
    const QList<TClipRecord> typed = {
        {{TKind::Typed, u""_s}, {TKind::Typed, u""_s}, {TKind::Typed, u"a\nb\nc"_s}},
        {{TKind::Typed, u""_s}, {TKind::Typed, u"0D0A"_s}, {TKind::Typed, u"say \"hi\"\t"_s}},
    };
    QClipboard *clipboard = QGuiApplication::clipboard();
    const struct {
        const char *what;
        std::function<void()> put;
        QList<TClipRecord> records;
    } cases[] = {
        {"the copy", [&] { copyRecords(text, copied); }, copied},
        {"a text from elsewhere", [&] { clipboard->setText(text); }, typed},
        {"a text put beside the copy's values since",
         [&] {
             copyRecords(u"x"_s, copied);
             auto *data = new QMimeData;
             const QString format = QString::fromLatin1(ClipValuesFormat);
             data->setData(format, clipboard->mimeData()->data(format));
             data->setText(text);
             clipboard->setMimeData(data);
         },
         typed},
    };
    for (const auto &c : cases) {
        c.put();
        EXPECT_TRUE(IsClipRecords(clipboard->mimeData())) << c.what;
        EXPECT_EQ(clipboard->text(), text) << c.what;
        EXPECT_EQ(ClipRecords(clipboard->mimeData()), c.records) << c.what;
    }
}

// A copy of one cell's value is that value, pasted into a cell or as a record, whatever
// tabs or line ends it holds; so is a copy of one record's one field, whose text is
// quoted. Any other text pasted into a cell is that text, typed.
TEST(ClipValues, OneValuePastesAsThatValue)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const struct {
        const char *what;
        std::function<void()> put;
        bool records;
        TClipValue value;
    } cases[] = {
        {"a cell's text", [] { CopyClipValue({TKind::Text, u"a\r\nb\tc"_s}); }, false, {TKind::Text, u"a\r\nb\tc"_s}},
        {"a cell's NULL", [] { CopyClipValue({TKind::Null, QString()}); }, false, {TKind::Null, QString()}},
        {"a cell's empty bytes", [] { CopyClipValue({TKind::Bytes, u""_s}); }, false, {TKind::Bytes, u""_s}},
        {"one record's one field", [] { copyRecords(u"\"a\nb\""_s, {{{TKind::Text, u"a\rb"_s}}}); }, false,
         {TKind::Text, u"a\rb"_s}},
        {"a text from elsewhere", [&] { clipboard->setText(u"a\nb"_s); }, false, {TKind::Typed, u"a\nb"_s}},
    };
    for (const auto &c : cases) {
        c.put();
        EXPECT_EQ(IsClipRecords(clipboard->mimeData()), c.records) << c.what;
        EXPECT_EQ(ClipValue(clipboard->mimeData()), c.value) << c.what;
        if (c.value.Kind != TKind::Typed) {
            EXPECT_EQ(ClipRecords(clipboard->mimeData()), QList<TClipRecord>{{c.value}}) << c.what;
        }
    }
}

} // namespace
