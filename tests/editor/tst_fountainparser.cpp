// The tokenizer: token kinds, brackets, quotes, mail and URL recognisers, reserved words
// and the carrying of state from row to row.
#include "editor/fountainparser.h"

#include <gtest/gtest.h>

namespace {

using Tokens = std::vector<std::pair<int, QString>>;

// Collects kind and text pairs until the parser reports tokEnd, which is not stored itself, so
// text without tokens gives an empty list. The default data describes a row that continues
// nothing; pass a carried state to read the text as a later row.
Tokens Tokenize(TEditorFountain& fountain, const QString& text, TRowAttributeData data = {})
{
    TEditorParser parser(&fountain);
    parser.NewData(text, data);
    Tokens tokens;
    for (int kind = parser.NextToken(); kind != tokEnd; kind = parser.NextToken())
        tokens.emplace_back(kind, parser.TokenString());
    return tokens;
}

struct TokenCase {
    const char* name;
    QString text;
    Tokens expected;
};

class ParserTest : public testing::Test {
protected:
    // The TEST_F cases share these quotes and the comment mark. The plain TEST cases further down
    // build a scheme of their own and set just what they need.
    void SetUp() override
    {
        fountain.FQuotation = QStringLiteral("'");
        fountain.FDoubleQuotation = QStringLiteral("\"");
        fountain.FCommenter = QStringLiteral("--");
    }
    void Check(const std::vector<TokenCase>& cases)
    {
        for (const TokenCase& c : cases)
            EXPECT_EQ(Tokenize(fountain, c.text), c.expected) << c.name;
    }
    TEditorFountain fountain;
};

TEST_F(ParserTest, NumbersWordsAndSymbols)
{
    // Kind and text can differ from what the eye expects. "12.)" gives a tokFloat whose text is
    // only "12", with the dot following as a symbol, and "7E" is a float without any exponent
    // digits. A combining mark stays with its letter but closes the word, so the x after it starts
    // a new one.
    Check({
        {"float with exponent", "12.5E+3", {{tokFloat, "12.5E+3"}}},
        {"dot before a parenthesis", "12.)", {{tokFloat, "12"}, {tokSymbol, "."}, {tokSymbol, ")"}}},
        {"bare exponent letter", "7E", {{tokFloat, "7E"}}},
        {"integer", "42", {{tokInteger, "42"}}},
        {"dot and exponent", "1.e5", {{tokFloat, "1.e5"}}},
        {"identifier", "ab1_c", {{tokWord, "ab1_c"}}},
        {"combining mark ends the word", QStringLiteral("e\u0301x"), {{tokWord, QStringLiteral("e\u0301")}, {tokWord, "x"}}},
        {"wide run", QStringLiteral("日本語a"), {{tokWideRun, QStringLiteral("日本語")}, {tokWord, "a"}}},
        {"tab", "\ta", {{tokTab, "\t"}, {tokWord, "a"}}},
        {"blanks skipped", "  a  b", {{tokWord, "a"}, {tokWord, "b"}}},
        {"line comment", "a -- rest", {{tokWord, "a"}, {tokComment, "-- rest"}}},
    });
}

TEST_F(ParserTest, QuotedStrings)
{
    // Either quote character closes a string, whichever one opened it. In 'a"b' the string ends at
    // the double quote, b is a plain word, and the last single quote opens a string that runs to
    // the row's end.
    Check({
        {"doubled quote", "'it''s' x", {{tokQuoted, "'it''s'"}, {tokWord, "x"}}},
        {"closed by the other quote", "'a\"b'", {{tokQuoted, "'a\""}, {tokWord, "b"}, {tokQuoted, "'"}}},
        {"double quoted", "\"ab\"", {{tokQuoted, "\"ab\""}}},
        {"open at the end", "'abc", {{tokQuoted, "'abc"}}},
    });
    fountain.FDoubleQuotation.clear();
    EXPECT_EQ(Tokenize(fountain, "a 'b' c"), (Tokens{{tokWord, "a"}}));
}

TEST_F(ParserTest, MailAndUrlOnlyWhenSwitchedOn)
{
    const QString mail = QStringLiteral("john.doe@example.com next");
    EXPECT_EQ(Tokenize(fountain, mail).front().first, tokWord);
    fountain.FMail = true;
    EXPECT_EQ(Tokenize(fountain, mail), (Tokens{{tokMailAddress, "john.doe@example.com"}, {tokWord, "next"}}));
    // Being switched on is not enough: a@b still falls apart into word, symbol and word, while the
    // longer address above is one token.
    EXPECT_EQ(Tokenize(fountain, "a@b"), (Tokens{{tokWord, "a"}, {tokSymbol, "@"}, {tokWord, "b"}}));

    const QString url = QStringLiteral("https://example.com/p?q=12");
    EXPECT_NE(Tokenize(fountain, url).front().first, tokUrl);
    fountain.FUrl = true;
    EXPECT_EQ(Tokenize(fountain, url), (Tokens{{tokUrl, url}}));
    EXPECT_NE(Tokenize(fountain, QStringLiteral("HTTPS://example.com")).front().first, tokUrl);
    EXPECT_EQ(Tokenize(fountain, "www.a.jp").front(), (std::pair<int, QString>{tokUrl, "www.a.jp"}));
}

TEST_F(ParserTest, CharacterCodesAndHexNumbers)
{
    // FControlCode enables the # codes, where #$ introduces hexadecimal digits. The prefix 0x also
    // matches 0X, and the digits may mix upper and lower case.
    fountain.FControlCode = true;
    fountain.FHexPrefix = QStringLiteral("0x");
    Check({
        {"decimal code", "#13", {{tokCharCode, "#13"}}},
        {"hex code", "#$0D", {{tokCharCodeHex, "#$0D"}}},
        {"hex number any case", "0XfF", {{tokHexNumber, "0XfF"}}},
    });
}

TEST_F(ParserTest, BracketOrderDecides)
{
    TFountainBracketItem* comment = fountain.Brackets()->Add();
    comment->LeftBracket = QStringLiteral("/*");
    comment->RightBracket = QStringLiteral("*/");
    TFountainBracketItem* slash = fountain.Brackets()->Add();
    slash->LeftBracket = QStringLiteral("/");
    slash->RightBracket = QStringLiteral("/");
    EXPECT_EQ(Tokenize(fountain, "/* a */ b"), (Tokens{{tokBracket, "/* a */"}, {tokWord, "b"}}));

    TEditorFountain reversed;
    reversed.Brackets()->Add()->Assign(*slash);
    reversed.Brackets()->Add()->Assign(*comment);
    TEditorParser parser(&reversed);
    parser.NewData("/* a */ b", {});
    EXPECT_EQ(parser.NextToken(), tokBracket);
    EXPECT_EQ(parser.DrawBracketIndex(), 0);
    EXPECT_EQ(parser.TokenString(), QStringLiteral("/* a */"));
}

TEST_F(ParserTest, ReservedWordsAndTheStatsPackMode)
{
    // Ordinary reserved words match in any letter case: select finds SELECT and FROM finds from,
    // while x and t stay plain.
    fountain.SetReserveWordList(QStringList{"SELECT", "from"});
    TEditorParser parser(&fountain);
    parser.NewData("select x FROM t", {});
    std::vector<bool> reserved;
    while (parser.NextToken() != tokEnd)
        reserved.push_back(parser.TokenToFountainColor() == fountain.Reserve());
    EXPECT_EQ(reserved, (std::vector<bool>{true, false, true, false}));

    // The same parser goes on with the new list, so it must not keep words from its construction.
    // The first entry is KTSTS followed by the token's text, and this is how "(Snap Id)" counts as
    // reserved. With such a list a plain SELECT is no longer reserved, although it is listed.
    fountain.SetReserveWordList(QStringList{"KTSTS(Snap Id)", "SELECT"});
    parser.NewData("(Snap Id);", {});
    parser.NextToken();
    EXPECT_EQ(parser.TokenStringStatsPack(), QStringLiteral("(Snap Id)"));
    EXPECT_TRUE(parser.IsReserveWord());
    parser.NewData("SELECT", {});
    parser.NextToken();
    EXPECT_FALSE(parser.IsReserveWord());
}

TEST(FountainParserCreate, NeedsAScheme)
{
    // Stays empty if the constructor throws nothing, so the comparison at the end also fails when
    // the exception is missing.
    QString message;
    try {
        TEditorParser parser(nullptr);
    } catch (const EEditorError& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, QStringLiteral("TFountainParser.Create need instance of TFountain"));
}

// Runs the carry-over over the rows of a list, as the row store does.
std::vector<TRowAttributeData> Carry(TEditorFountain& fountain, const std::vector<std::pair<QString, TRowAttribute>>& rows)
{
    TRowAttributeStringList list;
    // Add returns the new row's index, and SetRows stores at that index how the row ends: wrapped
    // into the next one or closed by a line break.
    for (const auto& [text, end] : rows)
        list.SetRows(list.Add(text), end);
    TEditorParser parser(&fountain);
    std::vector<TRowAttributeData> starts;
    TRowAttributeData data;
    for (int i = 0; i < list.Count(); ++i) {
        // The row's own ending has to be in data before the state is recorded and before
        // LastTokenBracket runs. The previous row's ending is set after the call, ready for the
        // next pass.
        data.RowAttribute = list.Rows(i);
        starts.push_back(data);
        parser.LastTokenBracket(i, list, data);
        data.PrevRowAttribute = list.Rows(i);
    }
    // One entry more than there are rows: starts[i] is the state before row i, and the last entry
    // is the state after the final row.
    starts.push_back(data);
    return starts;
}

TEST(LastTokenBracket, BlockCommentCarriesOverRows)
{
    TEditorFountain fountain;
    TFountainBracketItem* comment = fountain.Brackets()->Add();
    comment->LeftBracket = QStringLiteral("/*");
    comment->RightBracket = QStringLiteral("*/");
    std::vector<std::pair<QString, TRowAttribute>> rows;
    for (int i = 0; i < 11; ++i)
        rows.emplace_back(i == 5 ? "a /* b" : i == 9 ? "c */ d" : "x", raCrlf);
    const auto starts = Carry(fountain, rows);
    // Row 5 opens the comment, but its own start state is still outside, so the index is 0 from
    // row 6. Row 9 closes the comment and still starts inside it; row 10 starts outside again.
    for (int i = 0; i <= 11; ++i)
        EXPECT_EQ(starts[i].BracketIndex, i >= 6 && i <= 9 ? 0 : -1) << "row " << i;

    // Rows inside the pair are one bracket token.
    TEditorParser parser(&fountain);
    parser.NewData("x", starts[7]);
    EXPECT_EQ(parser.NextToken(), tokBracket);
    EXPECT_EQ(parser.TokenToFountainColor(), comment->ItemColor());
}

TEST(LastTokenBracket, RightBracketCutByTheWrap)
{
    TEditorFountain fountain;
    TFountainBracketItem* comment = fountain.Brackets()->Add();
    comment->LeftBracket = QStringLiteral("/*");
    comment->RightBracket = QStringLiteral("*/");
    // The wrap falls between the star and the slash. The second row therefore still starts in pair
    // 0, and WrappedByte is 1 because one character of the right bracket is left over.
    const auto starts = Carry(fountain, {{"/* a *", raWrapped}, {"/ b", raCrlf}});
    EXPECT_EQ(starts[1].BracketIndex, 0);
    EXPECT_EQ(starts[1].StartToken, tokBracket);
    EXPECT_EQ(starts[1].WrappedByte, 1);
    EXPECT_EQ(starts[2].BracketIndex, -1);

    // The tail of the right bracket keeps the pair's colour; the row goes on outside it.
    TEditorParser parser(&fountain);
    parser.NewData("/ b", starts[1]);
    EXPECT_EQ(parser.NextToken(), tokBracket);
    EXPECT_EQ(parser.TokenString(), QStringLiteral("/"));
    EXPECT_EQ(parser.TokenToFountainColor(), comment->ItemColor());
    EXPECT_EQ(parser.NextToken(), tokWord);
}

TEST(LastTokenBracket, WordCutByTheWrapContinues)
{
    TEditorFountain fountain;
    fountain.SetReserveWordList(QStringList{"SELECT"});
    // "abc" and "de" are one word cut by the wrap, so two characters of the next row belong to it.
    // In the second list "SEL" and "ECT" are joined before the lookup, which makes the start kind
    // tokReserveWord with three characters left.
    const auto word = Carry(fountain, {{"ab abc", raWrapped}, {"de fg", raCrlf}});
    EXPECT_EQ(word[1].StartToken, tokWord);
    EXPECT_EQ(word[1].WrappedByte, 2);
    const auto reserved = Carry(fountain, {{"a SEL", raWrapped}, {"ECT b", raCrlf}});
    EXPECT_EQ(reserved[1].StartToken, tokReserveWord);
    EXPECT_EQ(reserved[1].WrappedByte, 3);

    // The continuation is one token of the carried kind, never a reserved word itself.
    TEditorParser parser(&fountain);
    parser.NewData("ECT b", reserved[1]);
    EXPECT_EQ(parser.NextToken(), tokReserveWord);
    EXPECT_EQ(parser.TokenString(), QStringLiteral("ECT"));
    EXPECT_FALSE(parser.IsReserveWord());
    EXPECT_EQ(parser.TokenToFountainColor(), fountain.Reserve());
    EXPECT_EQ(parser.NextToken(), tokWord);
}

TEST(LastTokenBracket, CommentCutByTheWrapTakesTheNextRow)
{
    TEditorFountain fountain;
    fountain.FCommenter = QStringLiteral("--");
    // A wrapped comment covers the whole next row, and row 1, being wrapped too, hands it on to
    // row 2. The line break after "e" ends it, so row 3 starts with kind 0. WrappedByte stays 0,
    // since no count of leftover characters limits the comment.
    const auto starts = Carry(fountain, {{"a -- b", raWrapped}, {"c d", raWrapped}, {"e", raCrlf}, {"f", raCrlf}});
    EXPECT_EQ(starts[1].StartToken, tokComment);
    EXPECT_EQ(starts[2].StartToken, tokComment);
    EXPECT_EQ(starts[3].StartToken, 0);
    EXPECT_EQ(starts[1].WrappedByte, 0);
}

} // namespace
