// The server's lexical rules as the shared scanner reads them: each kind of token, where
// it ends, and the places where a quote, a "$" or an operator character reads in more
// than one way.
#include "platform/db/dbsqllex.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Runs the SQL scanner over short texts and compares what it reads with hand-written expectations.
// One helper turns a whole text into a list of strings, so the first test checks kind, extent and
// closure of the tokens in a single comparison. The second test enters a text at a given offset,
// where the scanner has to look back at what stands before it. The third reads string constants
// from offset 0 and checks both the decoded value and the place where reading stopped. No state
// passes between the tests, and offsets are UTF-16 units counted from zero.
const char *kindName(TSQLTokenKind kind)
{
    switch (kind) {
    case TSQLTokenKind::Space: return "space";
    case TSQLTokenKind::LineComment: return "line comment";
    case TSQLTokenKind::BlockComment: return "block comment";
    case TSQLTokenKind::String: return "string";
    case TSQLTokenKind::QuotedName: return "quoted name";
    case TSQLTokenKind::DollarBody: return "dollar body";
    case TSQLTokenKind::Name: return "name";
    case TSQLTokenKind::Number: return "number";
    case TSQLTokenKind::Param: return "param";
    case TSQLTokenKind::Operator: return "operator";
    case TSQLTokenKind::Punct: return "punct";
    case TSQLTokenKind::Other: return "other";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point at
    // a newly added kind. Until it has a case here, such a token shows up as "?" and matches no
    // expectation.
    return "?";
}

// The tokens of a text other than blanks, as "kind:text", an open one marked "(open)".
QStringList tokens(const QString &text)
{
    QStringList out;
    TSQLLexer lexer(text);
    TSQLToken t;
    while (lexer.Next(t)) {
        // Blanks are left out to keep the expected lists short. Their effect still shows in the
        // tokens around them: "2. 1e10" must give two numbers, and "$ $x" must give two lone
        // dollars and a name.
        if (t.Kind == TSQLTokenKind::Space)
            continue;
        // The text is cut from the source by position and length, so a token that ends one unit
        // too early or too late fails by its text. The first colon is the separator added here:
        // "operator::=" is the operator ":=", and "punct:::" is the cast "::".
        out.append(QString::fromLatin1(kindName(t.Kind)) + u':' + text.mid(t.Pos, t.Len)
                   + (t.Closed ? QString() : u"(open)"_s));
    }
    return out;
}

TEST(SQLLexer, ReadsEachTokenAsTheServerDoes)
{
    // Many rows sit where two readings compete. In "1..2" the dots must stay together as one
    // token, not give "1." and ".2". In "b@-1" the minus stays in the operator because of the "@",
    // while "a=-1" is cut into "=" and "-". In "1e+x" the exponent has no digits, so the number
    // ends after the "e" and the plus is an operator of its own.
    const struct {
        const char *name;
        QString text;
        QStringList expected;
    } cases[] = {
        {"a dollar body right after [", u"array[$$ a ; b $$]"_s,
         {u"name:array"_s, u"punct:["_s, u"dollar body:$$ a ; b $$"_s, u"punct:]"_s}},
        {"an exponent right after [", u"array[1.5e-3]"_s,
         {u"name:array"_s, u"punct:["_s, u"number:1.5e-3"_s, u"punct:]"_s}},
        {"a Unicode literal and name", u"U&'\\0041' u&\"d\\0061t\""_s,
         {u"string:U&'\\0041'"_s, u"quoted name:u&\"d\\0061t\""_s}},
        {"U& before anything else is a name and an operator", u"u&x"_s,
         {u"name:u"_s, u"operator:&"_s, u"name:x"_s}},
        {"named arguments", u"f(x := 2, y => 3)"_s,
         {u"name:f"_s, u"punct:("_s, u"name:x"_s, u"operator::="_s, u"number:2"_s, u"punct:,"_s, u"name:y"_s,
          u"operator:=>"_s, u"number:3"_s, u"punct:)"_s}},
        {"a dollar tag beyond ASCII", u"$a・b$ x ; $$ y $a・b$ z"_s,
         {u"dollar body:$a・b$ x ; $$ y $a・b$"_s, u"name:z"_s}},
        {"a tag does not begin with a digit", u"$1a$ $_1$x$_1$"_s,
         {u"param:$1a$"_s, u"dollar body:$_1$x$_1$"_s}},
        {"a dollar inside a name", u"a$$b$$ c"_s, {u"name:a$$b$$"_s, u"name:c"_s}},
        {"a body after a parameter", u"$1$$x$$"_s, {u"param:$1"_s, u"dollar body:$$x$$"_s}},
        {"a lone dollar", u"$ $x"_s, {u"other:$"_s, u"other:$"_s, u"name:x"_s}},
        {"an open body", u"$q$ x"_s, {u"dollar body:$q$ x(open)"_s}},
        {"escape strings", u"E'a\\'b' e'\\\\' 'c\\'"_s,
         {u"string:E'a\\'b'"_s, u"string:e'\\\\'"_s, u"string:'c\\'"_s}},
        {"bit and national strings", u"B'01' x'1F' N'n''o'"_s,
         {u"string:B'01'"_s, u"string:x'1F'"_s, u"string:N'n''o'"_s}},
        {"a bit string ends at its first quote", u"B'01''1'"_s, {u"string:B'01'"_s, u"string:'1'"_s}},
        {"parts of one literal over line ends", u"'a'\r\n  -- c\r\n'b' 'c'"_s,
         {u"string:'a'\r\n  -- c\r\n'b'"_s, u"string:'c'"_s}},
        {"no joining on one line", u"'a' /* c */\n'b'"_s,
         {u"string:'a'"_s, u"block comment:/* c */"_s, u"string:'b'"_s}},
        {"numbers", u"1 1.5 .5 2. 1e10 1E+2 1.5e-3 0x1F 1_000 1..2"_s,
         {u"number:1"_s, u"number:1.5"_s, u"number:.5"_s, u"number:2."_s, u"number:1e10"_s, u"number:1E+2"_s,
          u"number:1.5e-3"_s, u"number:0x1F"_s, u"number:1_000"_s, u"number:1"_s, u"punct:.."_s,
          u"number:2"_s}},
        {"an exponent without digits", u"1e+x"_s, {u"number:1e"_s, u"operator:+"_s, u"name:x"_s}},
        {"casts, slices and fields", u"a::int[1:2].b"_s,
         {u"name:a"_s, u"punct:::"_s, u"name:int"_s, u"punct:["_s, u"number:1"_s, u"punct::"_s, u"number:2"_s,
          u"punct:]"_s, u"punct:."_s, u"name:b"_s}},
        {"operators as the server cuts them", u"a=-1 b@-1 c<=>d e*/f g+--h"_s,
         {u"name:a"_s, u"operator:="_s, u"operator:-"_s, u"number:1"_s, u"name:b"_s, u"operator:@-"_s,
          u"number:1"_s, u"name:c"_s, u"operator:<=>"_s, u"name:d"_s, u"name:e"_s, u"operator:*/"_s, u"name:f"_s,
          u"name:g"_s, u"operator:+"_s, u"line comment:--h"_s}},
        {"nested comments", u"/* a /* b */ c */ d /* e"_s,
         {u"block comment:/* a /* b */ c */"_s, u"name:d"_s, u"block comment:/* e(open)"_s}},
        {"a line comment stops before the line end", u"-- x\r\ny"_s, {u"line comment:-- x"_s, u"name:y"_s}},
        {"names beyond ASCII", u"日本語 x・y straße"_s, {u"name:日本語"_s, u"name:x・y"_s, u"name:straße"_s}},
        {"quoted names", u"\"a\"\"b\" \"c"_s, {u"quoted name:\"a\"\"b\""_s, u"quoted name:\"c(open)"_s}},
        {"stray characters", u"\\ { }"_s, {u"other:\\"_s, u"other:{"_s, u"other:}"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tokens(c.text), c.expected) << c.name;
}

// Read from the middle of a text, a quote or a "$" takes what stands before it into
// account the way reading from the start would.
TEST(SQLLexer, NonCodeFromAnywhere)
{
    // The quote in "date'a\' x" stands at 4 after a name that merely ends in e, so the backslash
    // is plain and the string ends at 8. In "E'a\'b' x" the same letter stands alone before the
    // quote at 1, the backslash escapes, and the end is 7. Looking at just the one character
    // before the quote would confuse the two.
    const struct {
        const char *name;
        QString text;
        qsizetype pos;
        qsizetype end; // pos: nothing starts there
    } cases[] = {
        {"an escape string's quote", u"E'a\\'b' x"_s, 1, 7},
        {"a name ending in e", u"date'a\\' x"_s, 4, 8},
        {"a bit string's quote", u"B'01''1'"_s, 1, 5},
        {"a tag beyond ASCII", u"x $a・b$ ; $a・b$ y"_s, 2, 15},
        {"a dollar inside a name", u"a$$b$$"_s, 1, 1},
        {"a dollar after a name with digits", u"a1$$b$$"_s, 2, 2},
        {"a dollar after a parameter", u"$1$$x$$"_s, 2, 7},
        {"a dollar after a number", u"1$$x$$"_s, 1, 6},
        {"a line comment", u"a -- b\nc"_s, 2, 6},
        {"a minus", u"a - b"_s, 2, 2},
        {"a quoted name", u"x \"a\"\"b\""_s, 2, 8},
    };
    for (const auto &c : cases) {
        const TSQLToken t = SQLNonCodeAt(c.text, c.pos);
        // A token of length 0 means that nothing starts at the offset, and the offset itself is
        // then compared. In "a$$b$$" the dollar at 1 belongs to the name, so the expected end is
        // again 1; in "$1$$x$$" the one at 2 opens a body that runs to 7.
        EXPECT_EQ(t.Len == 0 ? c.pos : t.End(), c.end) << c.name;
    }
}

// A string constant's value as the server reads it: every escape form of E'', U&'' with
// its UESCAPE, standard_conforming_strings on and off, doubled quotes, parts over line
// ends; what the server refuses, and what cannot be told without its encoding, has none.
TEST(SQLLexer, StringValues)
{
    // The first flag tells whether a backslash is plain in an ordinary '...' string, the second
    // whether bytes beyond ASCII may be read as UTF-8. The rows rely on the default having the
    // first on and the second off: '\xc3\xa9' in an E'' string has a value with utf8 and none with
    // scs.
    constexpr TSQLLiteralRules scs{};
    constexpr TSQLLiteralRules noScs{false, false};
    constexpr TSQLLiteralRules utf8{true, true};
    // An empty optional says that the constant has no readable value, which is not the same as the
    // value of an empty string.
    const std::optional<QString> none;
    // Octal escapes take at most three digits: in '\0618' the first three give 061, the character
    // "1", and the 8 stays as text. Octal 501 is 0x141, whose low byte 0x41 is "A". A UESCAPE that
    // is not followed by a usable string leaves the constant without a value, and its end stays at
    // the closing quote: 10 for U&'d!0061', before the clause.
    const struct {
        const char *name;
        QString text;
        TSQLLiteralRules rules;
        std::optional<QString> value;
        qsizetype end; // -1: the whole text
    } cases[] = {
        {"plain", u"'a''b'"_s, scs, u"a'b"_s, -1},
        {"a backslash is plain with standard strings", u"'a\\nb'"_s, scs, u"a\\nb"_s, -1},
        {"and an escape without them", u"'a\\nb\\'c'"_s, noScs, u"a\nb'c"_s, -1},
        {"national likewise", u"N'a\\tb'"_s, noScs, u"a\tb"_s, -1},
        {"the letter escapes", u"E'\\b\\f\\n\\r\\t'"_s, scs, u"\b\f\n\r\t"_s, -1},
        {"hex", u"E'\\x61\\x4a\\xg'"_s, scs, u"aJxg"_s, -1},
        {"octal", u"E'\\101\\61\\0618'"_s, scs, u"A118"_s, -1},
        {"octal keeps the low byte", u"E'\\501'"_s, scs, u"A"_s, -1},
        {"any other character stands for itself", u"E'\\q\\\\\\'\\\"'"_s, scs, u"q\\'\""_s, -1},
        {"four and eight digit code points", u"E'\\u00e9\\U0001F600'"_s, scs, u"é😀"_s, -1},
        {"a surrogate pair", u"e'\\ud83d\\ude00'"_s, scs, u"😀"_s, -1},
        {"U+FEFF is a character, not a byte-order mark", u"E'\\ufeffa'"_s, scs, u"\ufeffa"_s, -1},
        {"so are its bytes", u"E'\\xef\\xbb\\xbf'"_s, utf8, u"\ufeff"_s, -1},
        {"a lone surrogate", u"E'\\ud83d'"_s, scs, none, -1},
        {"a short code point", u"E'\\u00e'"_s, scs, none, -1},
        {"code point zero", u"E'\\u0000'"_s, scs, none, -1},
        {"past the last plane", u"E'\\U00110000'"_s, scs, none, -1},
        {"a zero byte", u"E'a\\000'"_s, scs, none, -1},
        {"bytes beyond ASCII in an unknown encoding", u"E'\\xc3\\xa9'"_s, scs, none, -1},
        {"the same bytes in UTF-8", u"E'\\xc3\\xa9\\303\\251'"_s, utf8, u"éé"_s, -1},
        {"bytes that are no UTF-8", u"E'\\xc3('"_s, utf8, none, -1},
        {"an escaped quote does not end it", u"E'it\\'s' x"_s, scs, u"it's"_s, 8},
        {"parts over line ends", u"'a' -- one\n  'b'\r\n'c' 'd'"_s, scs, u"abc"_s, 21},
        {"escapes go on in the next part", u"E'a'\n'\\n'"_s, scs, u"a\n"_s, -1},
        {"no part on the same line", u"'a' 'b'"_s, scs, u"a"_s, 3},
        {"form feeds around the line end", u"'a' \f\n\f'b'"_s, scs, u"ab"_s, -1},
        {"a vertical tab before the line end ends it", u"'a'\v\n'b'"_s, scs, u"a"_s, 3},
        {"and after it", u"'a'\n\v'b'"_s, scs, u"a"_s, 3},
        {"unicode escapes", u"U&'d\\0061t\\+000061\\\\'"_s, scs, u"data\\"_s, -1},
        {"a surrogate pair of unicode escapes", u"u&'\\D83D\\DE00'"_s, scs, u"😀"_s, -1},
        {"UESCAPE", u"U&'d!0061t!!' UESCAPE '!' x"_s, scs, u"dat!"_s, 25},
        {"UESCAPE after a comment and a line end", u"U&'d!0061' /* c */\n uescape\n'!'"_s, scs, u"da"_s, -1},
        {"a hex digit cannot be the escape", u"U&'d!0061' UESCAPE 'a'"_s, scs, none, -1},
        {"nor a form feed", u"U&'d\f0061' UESCAPE '\f'"_s, scs, none, -1},
        {"a vertical tab is no blank to the server, so it can be", u"U&'d\v0061' UESCAPE '\v'"_s, scs, u"da"_s, -1},
        {"UESCAPE takes an escape string", u"U&'d!0061' UESCAPE E'!'"_s, scs, u"da"_s, -1},
        {"and a dollar body", u"U&'d!0061' UESCAPE $$!$$"_s, scs, u"da"_s, -1},
        {"and a literal in parts", u"U&'d!0061' UESCAPE '!'\n''"_s, scs, u"da"_s, -1},
        {"but no national string", u"U&'d!0061' UESCAPE N'!'"_s, scs, none, 10},
        {"nor a bit string", u"U&'d!0061' UESCAPE B'1'"_s, scs, none, 10},
        {"nor a literal after a vertical tab", u"U&'d!0061' UESCAPE\v'!'"_s, scs, none, 10},
        {"a bad unicode escape", u"U&'\\00g1'"_s, scs, none, -1},
        {"unicode escapes need standard strings", u"U&'\\0061'"_s, noScs, none, -1},
        {"a dollar body", u"$q$a'\\b$q$ x"_s, scs, u"a'\\b"_s, 10},
        {"an empty tag", u"$$x$$"_s, scs, u"x"_s, -1},
        {"a bit string has no text", u"B'01' x"_s, scs, none, 5},
        {"unclosed", u"'abc"_s, scs, none, -1},
        {"a backslash before the end without standard strings", u"'a\\'"_s, noScs, none, -1},
    };
    for (const auto &c : cases) {
        const TSQLString s = SQLStringAt(c.text, 0, c.rules);
        EXPECT_EQ(s.Value, c.value) << c.name;
        // The end is checked for constants without a value too, since a caller must be able to go
        // on behind a string that it cannot decode. The bit string B'01' has no text, yet it ends
        // at 5.
        EXPECT_EQ(s.End, c.end < 0 ? c.text.size() : c.end) << c.name;
    }
    // Nothing starts at a name, and an open literal is said to be open.
    EXPECT_EQ(SQLStringAt(u"abc"_s, 0).End, 0);
    // An open literal and a refused escape both come back without a value; Closed is what tells
    // the open one apart.
    EXPECT_FALSE(SQLStringAt(u"'abc"_s, 0).Closed);
    EXPECT_TRUE(SQLStringAt(u"'abc'"_s, 0).Closed);
}

} // namespace
