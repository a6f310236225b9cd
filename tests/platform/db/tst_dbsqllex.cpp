// The server's lexical rules as the shared scanner reads them: each kind of token, where
// it ends, and the places where a quote, a "$" or an operator character reads in more
// than one way.
#include "platform/db/dbsqllex.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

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
    return "?";
}

// The tokens of a text other than blanks, as "kind:text", an open one marked "(open)".
QStringList tokens(const QString &text)
{
    QStringList out;
    TSQLLexer lexer(text);
    TSQLToken t;
    while (lexer.Next(t)) {
        if (t.Kind == TSQLTokenKind::Space)
            continue;
        out.append(QString::fromLatin1(kindName(t.Kind)) + u':' + text.mid(t.Pos, t.Len)
                   + (t.Closed ? QString() : u"(open)"_s));
    }
    return out;
}

TEST(SQLLexer, ReadsEachTokenAsTheServerDoes)
{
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
        EXPECT_EQ(t.Len == 0 ? c.pos : t.End(), c.end) << c.name;
    }
}

} // namespace
