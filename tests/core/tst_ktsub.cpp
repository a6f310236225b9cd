// Names, literals, type texts, text routines and connection captions, as tables of cases.
#include "core/ktsub.h"

#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/twins.h"
#include "platform/db/dbtestutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <climits>

namespace {

// Sets the option that decides whether every name is quoted, for one scope.
struct UseLowerName : testsupport::ScopedValue<bool> {
    // The value holds for the life of the object, so it must be a named local such as `option`. A
    // temporary would end with its own statement, and the call under test would then run with the
    // former setting.
    explicit UseLowerName(bool on) : ScopedValue(Option.UseLowerName, on) {}
};

// Reads the literal as UTF-8, which the Japanese and other non-ASCII cases need. The length comes
// from the terminating NUL, so a text with a NUL inside can't be made here. Such cases join pieces
// with QChar(0) instead.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// One input with an expected result for each state of the option. Where lowerOff equals an
// unquoted input, the name can stand bare in a statement. Where both results are the same, the
// option has no say.
struct QuoteCase {
    const char *name;
    QString input;
    QString lowerOn;   // with UseLowerName on
    QString lowerOff;  // with UseLowerName off
};

// With the option on, every name is wrapped unless it is already one well-formed quoted name. With
// it off, a name stays bare if it starts with an underscore or a letter without upper case, goes
// on with such letters, digits, underscores or dollar signs, and is no key word beyond the
// unreserved ones. Blanks, punctuation, control characters and characters outside the basic plane
// force quotes.
TEST(QuoteIdent, QuotesByOptionAndCharacters)
{
    // A name counts as already quoted when it has both outer quotes and each inner one is doubled.
    // Otherwise its quotes are plain characters of the name: `"abc` has no closing quote, so its
    // quote is doubled to `""abc` and the whole is wrapped, giving `"""abc"`. By the same rule
    // `"a"."b"` becomes one name, not two.
    const QuoteCase cases[] = {
        {"lower case", q("emp"), q("\"emp\""), q("emp")},
        {"upper case letter", q("Emp"), q("\"Emp\""), q("\"Emp\"")},
        {"all upper case", q("EMP"), q("\"EMP\""), q("\"EMP\"")},
        {"full-width upper case", q("Ｅｍｐ"), q("\"Ｅｍｐ\""), q("\"Ｅｍｐ\"")},
        {"kanji", q("社員"), q("\"社員\""), q("社員")},
        {"digits and underscore", q("t_01"), q("\"t_01\""), q("t_01")},
        {"minus", q("my-tab"), q("\"my-tab\""), q("\"my-tab\"")},
        {"inner blank", q("a b"), q("\"a b\""), q("\"a b\"")},
        {"trailing blank kept inside", q("emp "), q("\"emp \""), q("\"emp \"")},
        {"leading blank kept inside", q(" emp"), q("\" emp\""), q("\" emp\"")},
        {"brackets", q("f(x)"), q("\"f(x)\""), q("\"f(x)\"")},
        {"full-width brackets", q("表（１）"), q("\"表（１）\""), q("\"表（１）\"")},
        {"at sign", q("a@b"), q("\"a@b\""), q("\"a@b\"")},
        {"equal sign", q("a=b"), q("\"a=b\""), q("\"a=b\"")},
        {"blank placeholder", QStringLiteral("a") + QChar(0xF8F3) + QStringLiteral("b"),
         QStringLiteral("\"a") + QChar(0xF8F3) + QStringLiteral("b\""),
         QStringLiteral("\"a") + QChar(0xF8F3) + QStringLiteral("b\"")},
        {"inner double quote doubled", q("say\"Hi"), q("\"say\"\"Hi\""), q("\"say\"\"Hi\"")},
        {"already quoted", q("\"Emp\""), q("\"Emp\""), q("\"Emp\"")},
        {"already quoted with a blank", q("\"a b\""), q("\"a b\""), q("\"a b\"")},
        {"already quoted with doubled quotes", q("\"a\"\"(b)\""), q("\"a\"\"(b)\""), q("\"a\"\"(b)\"")},
        {"opening quote only", q("\"abc"), q("\"\"\"abc\""), q("\"\"\"abc\"")},
        {"opening quote and a blank", q("\"a b"), q("\"\"\"a b\""), q("\"\"\"a b\"")},
        {"empty name", q(""), q("\"\""), q("\"\"")},
        {"quoted name followed by SQL", q("\"a\";drop/**/table/**/t;--"), q("\"\"\"a\"\";drop/**/table/**/t;--\""),
         q("\"\"\"a\"\";drop/**/table/**/t;--\"")},
        {"two quoted names", q("\"a\".\"b\""), q("\"\"\"a\"\".\"\"b\"\"\""), q("\"\"\"a\"\".\"\"b\"\"\"")},
        {"inner quote not doubled", q("\"a\"b\""), q("\"\"\"a\"\"b\"\"\""), q("\"\"\"a\"\"b\"\"\"")},
        {"lone quote", q("\""), q("\"\"\"\""), q("\"\"\"\"")},
        {"semicolon and comments", q("a;drop/**/table/**/t"), q("\"a;drop/**/table/**/t\""), q("\"a;drop/**/table/**/t\"")},
        {"comment start", q("a--b"), q("\"a--b\""), q("\"a--b\"")},
        {"single quote", q("o'neil"), q("\"o'neil\""), q("\"o'neil\"")},
        {"backslash", q("zqL\\bs"), q("\"zqL\\bs\""), q("\"zqL\\bs\"")},
        {"dot", q("a.b"), q("\"a.b\""), q("\"a.b\"")},
        {"tab", q("a\tb"), q("\"a\tb\""), q("\"a\tb\"")},
        {"control character", q("a\x01b"), q("\"a\x01b\""), q("\"a\x01b\"")},
        {"line break", q("a\nb"), q("\"a\nb\""), q("\"a\nb\"")},
        {"ideographic blank", q("a\u3000b"), q("\"a\u3000b\""), q("\"a\u3000b\"")},
        {"leading digit", q("1abc"), q("\"1abc\""), q("\"1abc\"")},
        {"inner digit and dollar", q("a1$"), q("\"a1$\""), q("a1$")},
        {"leading dollar", q("$1"), q("\"$1\""), q("\"$1\"")},
        {"leading underscore", q("_x"), q("\"_x\""), q("_x")},
        {"hiragana and katakana", q("てすとテスト"), q("\"てすとテスト\""), q("てすとテスト")},
        {"accented lower case", q("café"), q("\"café\""), q("café")},
        {"accented upper case", q("CAFÉ"), q("\"CAFÉ\""), q("\"CAFÉ\"")},
        {"letter outside the basic plane", q("\U00020B9F"), q("\"\U00020B9F\""), q("\"\U00020B9F\"")},
        {"emoji", q("a😀"), q("\"a😀\""), q("\"a😀\"")},
        {"reserved key word", q("select"), q("\"select\""), q("\"select\"")},
        {"type-name key word", q("char"), q("\"char\""), q("\"char\"")},
        {"key word that cannot name a function", q("between"), q("\"between\""), q("\"between\"")},
        {"unreserved key word", q("abort"), q("\"abort\""), q("abort")},
        {"key word as part of a name", q("selection"), q("\"selection\""), q("selection")},
    };
    // Each state gets its own block, so the first option object is gone before the second is made,
    // and the next case starts from the value found at the beginning.
    for (const QuoteCase &c : cases) {
        {
            UseLowerName option(true);
            EXPECT_EQ(QuoteIdent(c.input), c.lowerOn) << c.name << " (UseLowerName on)";
        }
        {
            UseLowerName option(false);
            EXPECT_EQ(QuoteIdent(c.input), c.lowerOff) << c.name << " (UseLowerName off)";
        }
    }
}

// Shared by the tests of routines that turn one text into another and don't depend on UseLowerName
// here.
struct TextCase {
    const char *name;
    QString input;
    QString expected;
};

// The server reads a backslash in a plain literal in two ways, depending on
// standard_conforming_strings, but in an E'' literal in just one. A text with a backslash
// therefore gets the E form with each backslash doubled, and a text without one keeps the plain
// form, which reads the same under both settings.
TEST(QuoteLiteral, RightForAnyStringSetting)
{
    // Trace of the escaped quote: in `qzo\' OR` the backslash becomes two and the quote becomes
    // two, giving `E'qzo\\'' OR`. If the backslash were left single, it would take the first quote
    // as escaped and the second would end the literal early.
    const TextCase cases[] = {
        {"plain", q("abc"), q("'abc'")},
        {"single quote", q("it's"), q("'it''s'")},
        {"backslashes doubled in the escape form", q("C:\\temp\\"), q("E'C:\\\\temp\\\\'")},
        {"escaped quote cannot end the literal", q("qzo\\' OR 1=1 --zo"), q("E'qzo\\\\'' OR 1=1 --zo'")},
        {"trailing backslash", q("abc\\"), q("E'abc\\\\'")},
        {"double quote untouched", q("a\"b"), q("'a\"b'")},
        {"empty", q(""), q("''")},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(QuoteLiteral(c.input), c.expected) << c.name;
}

// The outer pair goes only when the whole text is one quoted name. `"a"."b"` also starts and ends
// with a quote, but its inner quotes are not doubled, so it comes back whole. Doubled quotes
// inside stay doubled, which is where this routine differs from UnquoteIdent.
TEST(StripQuotes, RemovesEnclosingQuotesOnly)
{
    const TextCase cases[] = {
        {"quoted", q("\"Emp\""), q("Emp")},
        {"doubled quotes stay doubled", q("\"a\"\"b\""), q("a\"\"b")},
        {"unquoted", q("emp"), q("emp")},
        {"opening quote only", q("\"emp"), q("\"emp")},
        {"one quote", q("\""), q("\"")},
        {"two quotes", q("\"\""), q("")},
        {"two quoted names", q("\"a\".\"b\""), q("\"a\".\"b\"")},
        {"quoted name followed by SQL", q("\"a\";drop table t;--\""), q("\"a\";drop table t;--\"")},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(StripQuotes(c.input), c.expected) << c.name;
}

// Gives the name that a typed text stands for: the outer quotes go and each doubled quote becomes
// one, so `"a""b"` is read as `a"b`. The closing quote must be the last character. If something
// follows it, or it is missing, the text is returned unchanged rather than cut.
TEST(UnquoteIdent, ReadsUpToTheClosingQuote)
{
    const TextCase cases[] = {
        {"quoted", q("\"Emp\""), q("Emp")},
        {"doubled quotes made single", q("\"a\"\"b\""), q("a\"b")},
        {"rest after the closing quote: no quoted name", q("\"Emp\".col"), q("\"Emp\".col")},
        {"no closing quote: no quoted name", q("\"open"), q("\"open")},
        {"lone quote", q("\""), q("\"")},
        {"empty quoted name", q("\"\""), q("")},
        {"unquoted unchanged", q("emp"), q("emp")},
        {"leading blank unchanged", q(" \"x\""), q(" \"x\"")},
        {"empty", q(""), q("")},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(UnquoteIdent(c.input), c.expected) << c.name;
}

// The text is split first, then each part loses its quotes if it has them and is quoted afresh. A
// delimiter inside quotes does not split.
TEST(QuoteQualifiedName, QuotesEveryPart)
{
    // The list cases split at commas whatever the delimiter argument is: one passes a dot and one
    // an empty text. With isList false the split is at the delimiter, and a text without it is one
    // single part.
    struct Case {
        const char *name;
        bool lowerName;
        QString text;
        bool isList;
        QString delimiter;
        QString expected;
    };
    // A NUL is an ordinary character of a part: it is kept, it forces quotes and it does not end
    // the text. In `s."""x"""` the second part is read as `"x"` with its quotes belonging to the
    // name, and quoting that again gives back the same seven characters.
    const Case cases[] = {
        {"schema and upper-case table", false, q("public.Emp"), false, q("."), q("public.\"Emp\"")},
        {"schema with a blank", false, q("my schema.t"), false, q("."), q("\"my schema\".t")},
        {"list", false, q("a,B"), true, q("."), q("a,\"B\"")},
        {"no delimiter", false, q("Emp"), false, q("."), q("\"Emp\"")},
        {"no delimiter with a blank", false, q("a b"), false, q("."), q("\"a b\"")},
        {"no delimiter, plain name", false, q("emp"), false, q("."), q("emp")},
        {"SQL in a part", false, q("public.t;drop table x"), false, q("."), q("public.\"t;drop table x\"")},
        {"blank placeholder character kept", false, QStringLiteral("s.a") + QChar(0xF8F3) + q("b"), false, q("."),
         QStringLiteral("s.\"a") + QChar(0xF8F3) + q("b\"")},
        {"NUL inside a part", false, QStringLiteral("s.a") + QChar(0) + q("b"), false, q("."),
         QStringLiteral("s.\"a") + QChar(0) + q("b\"")},
        {"NUL alone", false, QString(QChar(0)), true, q(","), QStringLiteral("\"") + QChar(0) + q("\"")},
        {"NUL after a delimiter", false, QStringLiteral("a.") + QChar(0), false, q("."),
         QStringLiteral("a.\"") + QChar(0) + q("\"")},
        {"quoted part loses and regains its quotes", false, q("public.\"My Tab\""), false, q("."),
         q("public.\"My Tab\"")},
        {"quoted list item with a comma", false, q("\"x,Y\",z"), true, q(","), q("\"x,Y\",z")},
        {"a quoted part that holds quotes names exactly that", false, q("s.\"\"\"x\"\"\""), false, q("."),
         q("s.\"\"\"x\"\"\"")},
        {"every part quoted with the option on", true, q("public.emp"), false, q("."),
         q("\"public\".\"emp\"")},
        {"list with the option on", true, q("a,b"), true, q(""), q("\"a\",\"b\"")},
    };
    for (const Case &c : cases) {
        // Made anew for each case, because lowerName differs between them. It ends with the loop
        // body, after the comparison.
        UseLowerName option(c.lowerName);
        EXPECT_EQ(QuoteQualifiedName(c.text, c.isList, c.delimiter), c.expected) << c.name;
    }
}

// Parts keep their quotes, lose the blanks around them, and are dropped when nothing is left.
TEST(SplitTypedNames, DelimitersInsideQuotesBelongToTheName)
{
    using namespace Qt::StringLiterals;
    // Trace of the third case: the quote before q opens a name, the next two quotes are one
    // doubled quote, the comma is still inside, and the quote after it closes. That gives the
    // single name `"q"","`, and the blank items after it vanish. An empty text gives an empty
    // list.
    const struct {
        const char *text;
        QChar delimiter;
        QStringList names;
    } cases[] = {
        {" a, B ,\"x,y\"", u',', {u"a"_s, u"B"_s, u"\"x,y\""_s}},
        {"\"a.b\".\"t.x\"", u'.', {u"\"a.b\""_s, u"\"t.x\""_s}},
        {"\"q\"\",\"  , ,", u',', {u"\"q\"\",\""_s}},
        {"s.t", u'.', {u"s"_s, u"t"_s}},
        {"", u',', {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitTypedNames(QString::fromUtf8(c.text), c.delimiter), c.names) << c.text;
}

// Follows what the server does with an unquoted name: with the option on names are going to be
// quoted, so their case must stay, and with it off they are folded.
TEST(FoldName, LowerCaseOnlyWithTheOptionOff)
{
    {
        UseLowerName option(true);
        EXPECT_EQ(FoldName(q("Emp")), q("Emp"));
    }
    // Starts after the block above has ended, so the two settings don't overlap. Folding covers
    // full-width letters too, not just ASCII.
    UseLowerName option(false);
    EXPECT_EQ(FoldName(q("Emp")), q("emp"));
    EXPECT_EQ(FoldName(q("ＥＭＰ")), q("ｅｍｐ"));
}

// An item reads grantee=privileges/grantor. Separators count only outside quotes, so a role name
// may hold = or / without shifting the split. The grantor is left out of both results.
TEST(SplitAclItem, GranteeAndPrivileges)
{
    // An empty grantee is reported as `public`. A role whose name really has quotes arrives as
    // `"""public"""` and comes out as `"public"`, quotes included, and PUBLIC keeps its case, so
    // neither is mistaken for the empty grantee.
    struct Case {
        const char *name;
        QString item;
        QString grantee;
        QString privileges;
    };
    // Trace of the quoted grantee: in `"a=""b"=rw/postgres` the first = is inside the quotes, the
    // doubled quote becomes one, and the = after the closing quote splits. The grantee is `a="b`
    // and the privileges are `rw`.
    const Case cases[] = {
        {"public", q("=r/postgres"), q("public"), q("r")},
        {"user", q("alice=arwdDxt/postgres"), q("alice"), q("arwdDxt")},
        {"grant option", q("bob=r*w/alice"), q("bob"), q("r*w")},
        {"granted by another role than the owner", q("bob=r/al"), q("bob"), q("r")},
        {"quoted grantee and grantor", q("\"Bob Smith\"=r/\"Admin User\""), q("Bob Smith"), q("r")},
        {"grantee holding = and a quote", q("\"a=\"\"b\"=rw/postgres"), q("a=\"b"), q("rw")},
        {"grantor holding / and =", q("bob=X*/\"x/y=z\""), q("bob"), q("X*")},
        {"grantee holding /", q("\"a/b\"=U/postgres"), q("a/b"), q("U")},
        {"Japanese grantee", q("\"権限太郎\"=D/postgres"), q("権限太郎"), q("D")},
        {"a role named PUBLIC is not public", q("PUBLIC=r/postgres"), q("PUBLIC"), q("r")},
        {"the name \"public\" in quotes", q("\"\"\"public\"\"\"=r/postgres"), q("\"public\""), q("r")},
    };
    for (const Case &c : cases) {
        // Declared inside the loop so that a result left over from the previous case can't make
        // this one pass.
        QString grantee;
        QString privileges;
        SplitAclItem(c.item, grantee, privileges);
        EXPECT_EQ(grantee, c.grantee) << c.name;
        EXPECT_EQ(privileges, c.privileges) << c.name;
    }
}

// Here a quote is always part of the name, even when the text looks like a quoted name. `"x"` has
// three characters, so both quotes are doubled and an outer pair is added: `"""x"""`. Names
// without quotes follow the same rules as in QuoteIdent.
TEST(QuoteCatalogName, ANameFromTheServerIsAlwaysThatName)
{
    const QuoteCase cases[] = {
        {"looks quoted: quoted again", q("\"x\""), q("\"\"\"x\"\"\""), q("\"\"\"x\"\"\"")},
        {"plain", q("x"), q("\"x\""), q("x")},
        {"leading quote", q("\"lead"), q("\"\"\"lead\""), q("\"\"\"lead\"")},
        {"trailing quote", q("tail\""), q("\"tail\"\"\""), q("\"tail\"\"\"")},
        {"SQL in the name", q("a;drop table victim;--"), q("\"a;drop table victim;--\""),
         q("\"a;drop table victim;--\"")},
        {"Japanese", q("日本語"), q("\"日本語\""), q("日本語")},
        {"Japanese that looks quoted", q("\"日本語\""), q("\"\"\"日本語\"\"\""), q("\"\"\"日本語\"\"\"")},
        {"mixed case", q("Mixed"), q("\"Mixed\""), q("\"Mixed\"")},
        {"key word", q("select"), q("\"select\""), q("\"select\"")},
        {"key word that looks quoted", q("\"select\""), q("\"\"\"select\"\"\""), q("\"\"\"select\"\"\"")},
        {"inner quote", q("a\"b"), q("\"a\"\"b\""), q("\"a\"\"b\"")},
        {"empty", q(""), q("\"\""), q("\"\"")},
    };
    for (const QuoteCase &c : cases) {
        {
            UseLowerName option(true);
            EXPECT_EQ(QuoteCatalogName(c.input), c.lowerOn) << c.name << " (UseLowerName on)";
            // The second argument overrides the option in both directions: false gives the bare
            // form although the option is on, and below true gives the quoted form although it is
            // off.
            EXPECT_EQ(QuoteCatalogName(c.input, false), c.lowerOff) << c.name << " (quoteAll off)";
        }
        UseLowerName option(false);
        EXPECT_EQ(QuoteCatalogName(c.input), c.lowerOff) << c.name << " (UseLowerName off)";
        EXPECT_EQ(QuoteCatalogName(c.input, true), c.lowerOn) << c.name << " (quoteAll on)";
    }
}

// The two routines differ only where a name looks quoted: there the typed one takes it as
// written, the server's one as the name it is.
TEST(QuoteCatalogName, DiffersFromTheTypedRoutineOnlyForAQuotedLook)
{
    // With the option off, plain names stay bare in both routines, so the comparison also covers
    // names that get no quotes at all.
    UseLowerName option(false);
    for (const testdb::TwinName &t : testdb::twinNames())
        for (const QString &name : {t.name, t.twin}) {
            // The size check keeps out a lone quote, which starts and ends with the same character
            // but is no quoted name. The test is a simple one: `"a"."b"` would count as looking
            // quoted, yet both routines treat it alike. It therefore fits only names whose inner
            // quotes are doubled.
            const bool looksQuoted = name.size() > 1 && name.startsWith(u'"') && name.endsWith(u'"');
            // The left side tells whether the routines agree, the right side whether they should.
            // A plain equality check would miss a typed name that is wrongly quoted a second time.
            EXPECT_EQ(QuoteIdent(name) == QuoteCatalogName(name), !looksQuoted) << name.toStdString();
            // Typed, a name stands for what UnquoteIdent makes of it.
            EXPECT_EQ(UnquoteIdent(QuoteIdent(name)), UnquoteIdent(name)) << name.toStdString();
        }
}

// The form with a schema quotes each name by itself and joins them with a dot. A dot inside a name
// does not split it, so schema `a.b` becomes `"a.b"`. A schema without text is left out together
// with its dot.
TEST(QuoteCatalogName, SchemaAndName)
{
    UseLowerName option(false);
    EXPECT_EQ(QuoteCatalogName(q("s"), q("\"x\"")), q("s.\"\"\"x\"\"\""));
    EXPECT_EQ(QuoteCatalogName(q("My S"), q("x")), q("\"My S\".x"));
    EXPECT_EQ(QuoteCatalogName(q("a.b"), q("c")), q("\"a.b\".c"));
    EXPECT_EQ(QuoteCatalogName(QString(), q("Mixed")), q("\"Mixed\""));
}

// The text alone can't tell whether `"x"` means x or a name that has quotes, so the saved value
// decides.
TEST(EditedName, TheSavedValueIsTheServersATypedTextIsTyped)
{
    // If the text equals the saved name, nothing was typed and it is returned as it is. Otherwise
    // it is read as UnquoteIdent would read it: `"x"` typed over y gives x, while `"lead`, having
    // no closing quote, stays as written.
    const struct {
        const char *name;
        QString text, saved, expected;
    } cases[] = {
        {"unchanged: the server's name, though it looks quoted", q("\"x\""), q("\"x\""), q("\"x\"")},
        {"typed in quotes: the name inside", q("\"x\""), q("y"), q("x")},
        {"typed with doubled quotes", q("\"a\"\"b\""), q("y"), q("a\"b")},
        {"typed plainly: as written", q("Mixed"), q("y"), q("Mixed")},
        {"typed with a lone quote: as written", q("\"lead"), q("y"), q("\"lead")},
        {"unchanged plain name", q("x"), q("x"), q("x")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditedName(c.text, c.saved), c.expected) << c.name;
}

TEST(ComboName, AnItemIsTheServersOtherTextIsTyped)
{
    QComboBox box;
    // Without this the box has no line edit, and setEditText below would have no effect.
    box.setEditable(true);
    box.addItems({q("\"x\""), q("Mixed")});
    const struct {
        const char *name;
        QString text, expected;
    } cases[] = {
        {"an item that looks quoted", q("\"x\""), q("\"x\"")},
        {"an item in mixed case", q("Mixed"), q("Mixed")},
        {"typed in quotes", q("\"y\""), q("y")},
        {"typed plainly", q("y"), q("y")},
    };
    for (const auto &c : cases) {
        // Changes the text without moving the current index, so whether the text is an item has to
        // be found by comparing texts, not from the index.
        box.setEditText(c.text);
        EXPECT_EQ(ComboName(&box), c.expected) << c.name;
    }
}

// Unlike QuoteQualifiedName this only cuts, and each part keeps its quotes for the caller to
// interpret.
TEST(SplitNameParts, AtDotsOutsideQuotesAsWritten)
{
    // In `"a"".b"."c"` the two quotes after a are one doubled quote, so the first dot is still
    // inside the name and the second one splits. An empty text gives one empty part, whereas
    // SplitTypedNames gives none.
    const struct {
        const char *name;
        QString text;
        QStringList expected;
    } cases[] = {
        {"plain", q("s.t"), {q("s"), q("t")}},
        {"dot inside quotes", q("\"my.s\".t"), {q("\"my.s\""), q("t")}},
        {"doubled quote inside", q("\"a\"\".b\".\"c\""), {q("\"a\"\".b\""), q("\"c\"")}},
        {"no dot", q("\"x\""), {q("\"x\"")}},
        {"empty", q(""), {q("")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitNameParts(c.text), c.expected) << c.name;
}

// A type name as the catalog writes it, with its packed modifier. A typMod of -1 means that the
// type has none.
struct TypeCase {
    const char *name;
    QString typeName;
    int typMod;
    QString expected;
};

// numeric(p,s) as the server packs it, the scale an 11-bit signed value.
constexpr int numericMod(int precision, int scale)
{
    // The mask keeps a negative scale out of the precision bits. For (5,-2): 5 << 16 is 327680, -2
    // & 0x7FF is 2046, and adding 4 gives 329730. The literal 655366 used below is 655360 + 2 + 4,
    // which is numeric(10,2).
    return ((precision << 16) | (scale & 0x7FF)) + 4;
}

constexpr int intervalMod(int fields, int precision)
{
    // Fields go in the upper 16 bits and precision in the lower 16. A precision of 0xFFFF means
    // none, and fields of 0x7FFF mean no restriction. Example: 0x1C08 with precision 3 gives
    // 470286339, the literal used below for DAY TO SECOND.
    return (fields << 16) | precision;
}

// The modifier goes behind the base word, before `with time zone` or `without time zone` and
// before the array brackets. For an interval it follows the field words. Length types and numeric
// carry an offset of 4, while bit and the time types hold the number itself.
TEST(FormatTypeName, TypesWithTheirModifiers)
{
    // The lowest int checks that the offset is taken off without overflow: -2147483648 - 4 is
    // -2147483652, which no int can hold. For numeric the low 32 bits of that are 0x7FFFFFFC, so
    // the precision is 0x7FFF = 32767 and the last 11 bits, 0x7FC, read as signed give -4.
    const TypeCase cases[] = {
        {"numeric", q("numeric"), 655366, q("numeric(10,2)")},
        {"numeric scale 0", q("numeric"), 655364, q("numeric(10,0)")},
        {"numeric negative scale", q("numeric"), numericMod(5, -2), q("numeric(5,-2)")},
        {"numeric lowest scale", q("numeric"), numericMod(3, -1000), q("numeric(3,-1000)")},
        {"numeric highest precision and scale", q("numeric"), numericMod(1000, 1000), q("numeric(1000,1000)")},
        {"numeric array", q("numeric[]"), 655366, q("numeric(10,2)[]")},
        {"varchar", q("character varying"), 14, q("character varying(10)")},
        {"char", q("character"), 5, q("character(1)")},
        {"bit array", q("bit[]"), 8, q("bit(8)[]")},
        {"bit varying", q("bit varying"), 16, q("bit varying(16)")},
        {"timestamp with precision", q("timestamp with time zone"), 3, q("timestamp(3) with time zone")},
        {"timestamp without time zone", q("timestamp without time zone"), 0, q("timestamp(0) without time zone")},
        {"time array", q("time without time zone[]"), 6, q("time(6) without time zone[]")},
        {"time with time zone", q("time with time zone"), 2, q("time(2) with time zone")},
        {"interval day to second", q("interval"), 470286339, q("interval DAY TO SECOND (3)")},
        {"interval all fields with precision", q("interval"), 2147418114, q("interval (2)")},
        {"interval all fields", q("interval"), intervalMod(0x7FFF, 0xFFFF), q("interval")},
        {"interval array", q("interval[]"), intervalMod(0x1000, 4), q("interval SECOND (4)[]")},
        {"no modifier", q("integer"), -1, q("integer")},
        {"no modifier, the server's own quoting kept", q("\"Mixed\""), -1, q("\"Mixed\"")},
        {"no modifier, a type whose name looks quoted", q("\"\"\"x\"\"\""), -1, q("\"\"\"x\"\"\"")},
        {"no modifier, qualified, quoted parts", q("\"my.s\".\"\"\"x\"\"\""), -1, q("\"my.s\".\"\"\"x\"\"\"")},
        {"no modifier, qualified", q("public.mytype"), -1, q("\"public\".\"mytype\"")},
        {"no modifier, array", q("text[]"), -1, q("text[]")},
        {"no modifier, quoted schema and name", q("\"My Schema\".\"T\""), -1, q("\"My Schema\".\"T\"")},
        {"modifier at the lowest int", q("character varying"), INT_MIN, q("character varying(-2147483652)")},
        {"numeric modifier at the lowest int", q("numeric"), INT_MIN, q("numeric(32767,-4)")},
        {"interval modifier at the lowest int", q("interval"), INT_MIN, q("interval")},
    };
    // With the option on, a name the routine quotes itself shows its quotes: `public.mytype` gains
    // them, while built-in names such as `integer` and `character varying` must stay bare, and
    // names quoted by the server must not be quoted twice.
    UseLowerName option(true);
    for (const TypeCase &c : cases)
        EXPECT_EQ(FormatTypeName(c.typeName, c.typMod), c.expected) << c.name;
}

// One field mask with its words; `seconds` tells whether the form can carry a precision. A range
// sets the bit of each field from the first to the last: DAY TO MINUTE is 0x0008 | 0x0400 | 0x0800
// = 0x0C08.
struct IntervalCase {
    int fields;
    const char *words;
    bool seconds;
};

// Every field form the server knows.
const IntervalCase IntervalForms[] = {
    {0x0002, "MONTH", false},        {0x0004, "YEAR", false},
    {0x0006, "YEAR TO MONTH", false}, {0x0008, "DAY", false},
    {0x0400, "HOUR", false},         {0x0408, "DAY TO HOUR", false},
    {0x0800, "MINUTE", false},       {0x0C00, "HOUR TO MINUTE", false},
    {0x0C08, "DAY TO MINUTE", false}, {0x1000, "SECOND", true},
    {0x1800, "MINUTE TO SECOND", true}, {0x1C00, "HOUR TO SECOND", true},
    {0x1C08, "DAY TO SECOND", true},
};

// Compares the two formatters over the whole table. They agree when there is no precision. With
// one, FormatTypeName appends it and FormatIntervalType leaves it out.
TEST(FormatTypeName, EveryIntervalFieldForm)
{
    for (const IntervalCase &c : IntervalForms) {
        const QString words = QLatin1String(c.words);
        EXPECT_EQ(FormatTypeName(q("interval"), intervalMod(c.fields, 0xFFFF)), q("interval ") + words);
        EXPECT_EQ(FormatIntervalType(q("interval"), intervalMod(c.fields, 0xFFFF)), q("interval ") + words);
        // A precision belongs to the seconds, so the forms that end before them have nothing more
        // to check.
        if (!c.seconds)
            continue;
        EXPECT_EQ(FormatTypeName(q("interval"), intervalMod(c.fields, 5)), q("interval ") + words + q(" (5)"));
        EXPECT_EQ(FormatIntervalType(q("interval[]"), intervalMod(c.fields, 5)), q("interval ") + words + q("[]"))
            << "no precision";
        EXPECT_EQ(GetTypeModifierText(q("interval"), intervalMod(c.fields, 5)), q("5"));
    }
    EXPECT_EQ(FormatIntervalType(q("interval"), 2147418114), q("interval"));
    // The upper 16 bits of 12345 are zero, so no field form matches and the plain type name is the
    // result.
    EXPECT_EQ(FormatIntervalType(q("interval"), 12345), q("interval"));
}

// Gives the bare numbers, without the type name or brackets. A numeric scale of 0 is left out
// here, so 655364 reads `10`, although FormatTypeName writes `(10,0)` for the same value.
TEST(GetTypeModifierText, ModifierForDisplay)
{
    // The case near the lowest int ends just outside the range: INT_MIN + 3 - 4 is -2147483649.
    // For intervals only the precision is shown, so 67174399, which is HOUR with 0xFFFF, gives an
    // empty text.
    const TypeCase cases[] = {
        {"no modifier", q("numeric"), -1, q("")},
        {"numeric scale 0", q("numeric"), 655364, q("10")},
        {"numeric with scale", q("numeric"), 655366, q("10,2")},
        {"numeric negative scale", q("numeric"), numericMod(5, -2), q("5,-2")},
        {"numeric array", q("numeric[]"), 655366, q("10,2")},
        {"interval hour", q("interval"), 67174399, q("")},
        {"interval day to second", q("interval"), 470286339, q("3")},
        {"interval all fields", q("interval"), 2147418114, q("2")},
        {"interval second without precision", q("interval"), intervalMod(0x1000, 0xFFFF), q("")},
        {"bit", q("bit"), 8, q("8")},
        {"bit varying array", q("bit varying[]"), 12, q("12")},
        {"timestamp", q("timestamp with time zone"), 3, q("3")},
        {"varchar", q("character varying"), 14, q("10")},
        {"varchar array", q("character varying[]"), 24, q("20")},
        {"modifier near the lowest int", q("character varying"), INT_MIN + 3, q("-2147483649")},
        {"numeric modifier at the lowest int", q("numeric"), INT_MIN, q("32767,-4")},
        {"interval modifier at the lowest int", q("interval"), INT_MIN, q("")},
    };
    for (const TypeCase &c : cases)
        EXPECT_EQ(GetTypeModifierText(c.typeName, c.typMod), c.expected) << c.name;
}

// The type name decides which field counts: length for the character types, precision for bit and
// interval, precision and scale for numeric.
TEST(GetColumnSizeText, SizeFromCatalogFields)
{
    struct Case {
        const char *name;
        QString typeName;
        QVariant length;
        QVariant precision;
        QVariant scale;
        QString expected;
    };
    // An invalid QVariant stands in for a field that is NULL in the catalog.
    const QVariant null;
    // A scale without a precision is ignored, and integer yields nothing although all three of its
    // fields are filled, so having values is not enough to show a size.
    const Case cases[] = {
        {"varchar", q("character varying"), 10, null, null, q("10")},
        {"char array", q("char[]"), 3, null, null, q("3")},
        {"varchar without length", q("varchar"), null, null, null, q("")},
        {"numeric", q("numeric"), null, 10, 2, q("10,2")},
        {"numeric without scale", q("numeric"), null, 10, null, q("10")},
        {"numeric without precision", q("numeric"), null, null, 2, q("")},
        {"numeric negative scale", q("numeric"), null, 5, -2, q("5,-2")},
        {"interval with precision", q("interval DAY TO SECOND"), null, 3, null, q("3")},
        {"bit", q("bit"), null, 8, null, q("8")},
        {"bit without precision", q("bit"), null, null, null, q("")},
        {"unsized type", q("integer"), 4, 32, 0, q("")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetColumnSizeText(c.typeName, c.length, c.precision, c.scale), c.expected) << c.name;
}

// ASCII from blank to tilde and half-width kana count one column, and each other UTF-16 unit
// counts two. `ｱA漢` is 1 + 1 + 2 = 4. A surrogate pair is two units and so counts 4, and tab and
// line feed count 2 each.
TEST(GetDisplayWidth, HalfWidthColumns)
{
    struct Case {
        const char *name;
        QString text;
        int width;
    };
    const Case cases[] = {
        {"half-width kana, ASCII and kanji", q("ｱA漢"), 4},
        {"ASCII", q("abc XYZ~"), 8},
        {"kanji", q("漢字"), 4},
        {"half-width punctuation", q("｡｢｣､･ﾟ"), 6},
        {"full-width letters", q("ＡＢ"), 4},
        {"tab and line end", q("\t\n"), 4},
        {"surrogate pair", q("😀"), 4},
        {"empty", q(""), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetDisplayWidth(c.text), c.width) << c.name;
}

// The index starts at 1, and an index outside the text gives false instead of reading past it. The
// expected values fit a code page in which kanji and hiragana take two bytes and half-width kana
// takes one.
TEST(IsDBCSChar, LeadBytesOfTheAnsiCodePage)
{
    struct Case {
        const char *name;
        QString text;
        int index;
        bool expected;
    };
    const Case cases[] = {
        {"kanji", q("漢A"), 1, true},
        {"ASCII", q("漢A"), 2, false},
        {"hiragana", q("あ"), 1, true},
        {"half-width kana is one byte", q("ｱ"), 1, false},
        {"not in the code page", q("😀"), 1, false},
        {"index before the text", q("漢"), 0, false},
        {"index after the text", q("漢"), 2, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsDBCSChar(c.text, c.index), c.expected) << c.name;
}

// Positions start at 1, and 0 means not found. The search begins one past the index, so passing
// the last hit finds the next one: in `aXa`, index 1 leads to 3 and index 3 to 0. Zero and
// negative indexes search the whole text, and an empty substring is not found.
TEST(PosFrom, SearchesAfterThePosition)
{
    struct Case {
        const char *name;
        QString sub;
        QString text;
        int index;
        int expected;
    };
    const Case cases[] = {
        {"after index 1", q("a"), q("aXa"), 1, 3},
        {"index 0 searches all", q("a"), q("aXa"), 0, 1},
        {"negative index searches all", q("X"), q("aXa"), -3, 2},
        {"nothing after", q("a"), q("aXa"), 3, 0},
        {"index beyond the text", q("a"), q("aXa"), 9, 0},
        {"absent", q("b"), q("aXa"), 0, 0},
        {"skips the second half of a surrogate pair", q("a"), q("😀a"), 1, 3},
        {"empty substring", q(""), q("abc"), 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PosFrom(c.sub, c.text, c.index), c.expected) << c.name;
}

// Unlike PosFrom, the start itself is searched: from 2 the b at 2 is found, and only from 3 the
// one at 4. A caller that loops must pass the last hit plus one. A start behind the last byte
// gives 0.
TEST(AnsiPosFrom, SearchesBytesAtOrAfterStart)
{
    EXPECT_EQ(AnsiPosFrom("b", "abcb", 2), 2);
    EXPECT_EQ(AnsiPosFrom("b", "abcb", 3), 4);
    EXPECT_EQ(AnsiPosFrom("b", "abcb", 5), 0);
    EXPECT_EQ(AnsiPosFrom("z", "abcb", 1), 0);
}

TEST(TextRoutines, CopyTrimAndLists)
{
    // Both ends are positions counted from 1 and both are included, so 2 to 4 is three characters.
    // The third argument is not a length. A range that runs backwards is empty, and an end beyond
    // the text is cut to it.
    EXPECT_EQ(CopyRange(q("abcdef"), 2, 4), q("bcd"));
    EXPECT_EQ(CopyRange(q("abcdef"), 4, 3), q(""));
    EXPECT_EQ(CopyRange(q("abcdef"), 5, 99), q("ef"));
    EXPECT_EQ(TrimBlanks(q(" \t a b \r\n")), q("a b"));
    // TrimBlanks takes off blanks, tabs and line ends and nothing else seen here: the ideographic
    // blank and the vertical tab stay. TrimText below also removes control characters, but it
    // keeps the ideographic blank too.
    EXPECT_EQ(TrimBlanks(q("\u3000a\u3000")), q("\u3000a\u3000"));
    EXPECT_EQ(TrimBlanks(q("\v a")), q("\v a"));
    EXPECT_EQ(TrimText(q("\v\x01 a b\t ")), q("a b"));
    EXPECT_EQ(TrimText(q("\u3000a")), q("\u3000a"));
    EXPECT_TRUE(IsTextInList(q("b"), {q("a"), q("b")}));
    EXPECT_FALSE(IsTextInList(q("B"), {q("a"), q("b")}));
    // The index counts from 0, the first of several equal entries wins, and case matters. No match
    // gives -1.
    EXPECT_EQ(StringsIndexOf({q("a"), q("b"), q("b")}, q("b")), 1);
    EXPECT_EQ(StringsIndexOf({q("a")}, q("A")), -1);
}

TEST(TextRoutines, ComboBoxItemsByText)
{
    QComboBox combo;
    combo.addItems({q("UTF8"), q("SJIS"), q("EUC_JP")});
    EXPECT_EQ(ComboIndexOf(&combo, q("SJIS")), 1);
    EXPECT_EQ(ComboIndexOf(&combo, q("sjis")), -1);
    SelectComboText(&combo, q("EUC_JP"));
    EXPECT_EQ(combo.currentIndex(), 2);
    // A text that is not in the list clears the selection, so the index becomes -1 instead of
    // staying on the entry chosen before.
    SelectComboText(&combo, q("LATIN1"));
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(TextRoutines, ExitActiveControlFinishesThePendingEntry)
{
    QWidget window;
    // The window is the parent and deletes the edit when it goes out of scope.
    auto *edit = new QLineEdit(&window);
    window.show();
    // A widget gets the focus only in an active window, and the change may need pending events to
    // be handled. Hence the order: show, activate, set the focus, process events.
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QApplication::processEvents();
    // Stops the test here if the focus did not arrive. ExitActiveControl would then have no edit
    // to leave, and the count below would say nothing about it.
    ASSERT_EQ(QApplication::focusWidget(), edit);
    // Connected after the focus has settled, so the one signal counted comes from
    // ExitActiveControl.
    QSignalSpy finished(edit, &QLineEdit::editingFinished);
    ExitActiveControl();
    EXPECT_EQ(finished.count(), 1);
}

// The low byte of each unit comes first: A is U+0041 and gives 4100, and あ is U+3042 and gives
// 4230.
TEST(TextToHex, Utf16LittleEndianBytes)
{
    // A maxBytes of -1 takes the text as long as it is. Otherwise the result has exactly that many
    // bytes: shorter text is filled with zeros, longer text is cut, even in the middle of a
    // character, as `AB` with 1 shows.
    const struct {
        QString text;
        int maxBytes;
        QString expected;
    } cases[] = {
        {q("A"), -1, q("4100")},
        {q("A"), 4, q("41000000")},
        {q("AB"), 1, q("41")},
        {q("あ"), -1, q("4230")},
        {q(""), 2, q("0000")},
        {q(""), -1, q("")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToHex(c.text, c.maxBytes), c.expected) << c.text.toStdString();
}

// Earlier points are dropped and the last one stays, so `1.2.3` becomes `12.3`. If a minus is
// allowed, one typed anywhere moves to the front and extra ones go. Full-width digits are removed.
// The result can still be no number, as the lone point shows.
TEST(FilterNumericText, DigitsAndTheLastPoint)
{
    struct Case {
        QString typed;
        bool allowMinus;
        QString kept;
    };
    const Case cases[] = {
        {q("1.2.3"), false, q("12.3")},
        {q("12-3"), true, q("-123")},
        {q("12-3"), false, q("123")},
        {q("--5"), true, q("-5")},
        {q("abc"), false, q("")},
        {q("１２3"), false, q("3")},
        {q("."), false, q(".")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FilterNumericText(c.typed, c.allowMinus), c.kept) << c.typed.toStdString();
}

TEST(FormatText, PrintfStyleSpecifiers)
{
    // Arguments are taken in order unless an index, counted from 0, is given: `%1:s %0:s` with a
    // and b is `b a`. A star takes its number from the next argument, before the value. For
    // integers a precision is the least number of digits, for strings the most characters. A
    // specifier without an argument is left in the text.
    const struct {
        const char *name;
        QString format;
        QVariantList args;
        QString expected;
    } cases[] = {
        {"string", q("同じ%sが既に存在しています。"), {q("ショートカット")}, q("同じショートカットが既に存在しています。")},
        {"integer", q("リストのインデックスが範囲を超えています (%d)"), {5}, q("リストのインデックスが範囲を超えています (5)")},
        {"width", q("[%4d]"), {42}, q("[  42]")},
        {"left aligned", q("[%-4s]"), {q("ab")}, q("[ab  ]")},
        {"integer precision", q("%.3d"), {7}, q("007")},
        {"hexadecimal", q("%x"), {255}, q("FF")},
        {"fixed", q("%.2f"), {3.14159}, q("3.14")},
        {"indexed", q("%1:s %0:s"), {q("a"), q("b")}, q("b a")},
        {"star width", q("[%*d]"), {3, 7}, q("[  7]")},
        {"string precision", q("%.2s"), {q("abcd")}, q("ab")},
        {"percent", q("100%%"), {}, q("100%")},
        {"missing argument stays", q("%s and %s"), {q("x")}, q("x and %s")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.name;
}

// Numbers in a format may be larger than an int, or come from arguments as negative values. None
// of them may wrap around or ask for a huge text.
TEST(FormatText, WidthsAndIndexesFromAnywhereStayBounded)
{
    // The width is capped at 4096, so a value of one character is padded with 4095 blanks.
    const QString widest(4095, u' ');
    const struct {
        const char *name;
        QString format;
        QVariantList args;
        // The star cases aim at conversions: INT_MIN has no positive counterpart in an int, and
        // the low 32 bits of 1 << 40 are zero, so narrowing it to an int would lose the width
        // altogether. Both must end at the cap, the negative one justified left.
        QString expected;
    } cases[] = {
        {"ten-digit width", q("[%2147483648d]"), {1}, q("[") + widest + q("1]")},
        {"huge width", q("%999999999999s"), {q("x")}, widest + q("x")},
        {"negative star width justifies left", q("[%*d]"), {-3, 7}, q("[7  ]")},
        {"star width at the lowest int", q("%*d"), {INT_MIN, 7}, q("7") + widest},
        {"star width beyond int", q("%*d"), {qint64(1) << 40, 7}, widest + q("7")},
        {"negative star index stays as written", q("%*:s"), {-1, q("a")}, q("%*:s")},
        {"index beyond the arguments stays as written", q("%99999999999:s"), {q("a")}, q("%99999999999:s")},
        {"huge precision", q("%.99999999999s"), {q("abc")}, q("abc")},
        {"negative star precision is none", q("%.*s"), {INT_MIN, q("abc")}, q("abc")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.name;
}

// Builds a condition that matches the name itself. Each `_`, `%` and `#` gets a # before it, and a
// prefix adds one bare % at the end. Since # is the escape, a backslash is ordinary in the pattern
// and is doubled only once, for the literal.
TEST(LikeName, EscapeAlwaysWritten)
{
    struct Case {
        const char *name;
        QString text;
        bool asPrefix;
        QString expected;
    };
    const Case cases[] = {
        {"plain name", q("public"), false, q("LIKE 'public' ESCAPE '#'")},
        {"wildcards stand for themselves", q("a_b%#"), false, q("LIKE 'a#_b#%##' ESCAPE '#'")},
        {"prefix", q("pg_temp"), true, q("LIKE 'pg#_temp%' ESCAPE '#'")},
        {"backslash", q("zqL\\bs"), false, q("LIKE E'zqL\\\\bs' ESCAPE '#'")},
        {"quote", q("o'neil"), false, q("LIKE 'o''neil' ESCAPE '#'")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LikeName(c.text, c.asPrefix), c.expected) << c.name;
    // Here the caller's wildcards stay active. ESCAPE '' turns escaping off, so a backslash in the
    // pattern matches a backslash instead of changing the character after it.
    EXPECT_EQ(LikePattern(q("%a_b%")), q("LIKE '%a_b%' ESCAPE ''"));
    EXPECT_EQ(LikePattern(q("%zqL\\b%")), q("LIKE E'%zqL\\\\b%' ESCAPE ''"));
}

TEST(VariantReaders, DefaultOnNullOrFailure)
{
    EXPECT_EQ(VarToIntDef(QVariant(), 9), 9);
    EXPECT_EQ(VarToIntDef(QVariant(42), 9), 42);
    EXPECT_EQ(VarToIntDef(QVariant(q("17")), 9), 17);
    EXPECT_EQ(VarToIntDef(QVariant(q("abc")), 9), 9);
    // Numeric, but far beyond the range of an int, so it counts as a failed conversion and gives
    // the default rather than a clipped value.
    EXPECT_EQ(VarToIntDef(QVariant(1e20), 9), 9);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(), 1.5), 1.5);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(q("2.25")), 1.5), 2.25);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(q("x")), 1.5), 1.5);
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    EXPECT_EQ(VarToDateTimeDef(QVariant(), fallback), fallback);
    EXPECT_EQ(VarToDateTimeDef(QVariant(when), fallback), when);
    // Text is accepted in ISO form and must give the same moment as the real date value above.
    EXPECT_EQ(VarToDateTimeDef(QVariant(q("2024-05-06T07:08:09")), fallback), when);
    EXPECT_EQ(VarToDateTimeDef(QVariant(q("not a date")), fallback), fallback);
    EXPECT_EQ(VarIIf(true, 1, q("b")), QVariant(1));
    EXPECT_EQ(VarIIf(false, 1, q("b")), QVariant(q("b")));
}

TEST(RecParamCaption, EveryStyle)
{
    // The arguments are nearly all texts, so a swapped pair would still compile. The distinct
    // values make each one traceable in the captions: db1 is the server, sales the database, and
    // they appear as database/server:port. `orders` shows up in style 6 alone.
    const TRecParam param = MakeRecParam(q("db1"), q("sales"), q("public"), q("5432"), q("alice"),
                                         q("secret"), q("emp"), q("integer, text"), q("orders"));
    // The password is kept in the record, but none of the captions below contains it.
    EXPECT_EQ(param.strPassword, q("secret"));
    // Style numbers run from 0 to 7, and a number on either side of that range gives an empty
    // caption.
    const struct {
        int style;
        QString caption;
    } cases[] = {
        {0, q("alice @ sales/db1:5432")},
        {1, q("alice.emp @ sales/db1:5432")},
        {2, q("alice @ sales/db1:5432:public")},
        {3, q("public @ sales/db1:5432")},
        {4, q("public.emp @ sales/db1:5432")},
        {5, q("public.emp(integer, text) @ sales/db1:5432")},
        {6, q("public.orders.emp @ sales/db1:5432")},
        {7, q("emp @ sales/db1:5432")},
        {8, q("")},
        {-1, q("")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecParamCaption(param, c.style, false), c.caption) << c.style;

    TRecParam noArgs = param;
    // Without parameter text style 5 drops its brackets as well, which makes it the same as style
    // 4.
    noArgs.strParamNm.clear();
    EXPECT_EQ(RecParamCaption(noArgs, 5, false), RecParamCaption(noArgs, 4, false));
}

// A caption of more than 12 characters is cut to its first 10 plus an ellipsis. `abcdef @ d/s:1`
// has 14 and becomes `abcdef @ d…`. The result of a cut has 11 characters, one fewer than the
// longest caption left whole.
TEST(RecParamCaption, Shortening)
{
    const struct {
        const char *name;
        QString object;
        QString caption;
    } cases[] = {
        {"14 characters", q("abcdef"), q("abcdef @ d…")},
        {"13 characters", q("abcde"), q("abcde @ d/…")},
        {"12 characters stay whole", q("abcd"), q("abcd @ d/s:1")},
        {"full-width characters count one each", q("社員マスタ表示"), q("社員マスタ表示 @ …")},
    };
    for (const auto &c : cases) {
        const TRecParam param = MakeRecParam(q("s"), q("d"), q("sc"), q("1"), q("u"), q(""), c.object);
        EXPECT_EQ(RecParamCaption(param, 7, true), c.caption) << c.name;
    }
}

// The text is user/password@database, followed by AS and the mode. A mode that is unset, empty or
// Normal adds nothing. Other modes are written in the case in which they were stored.
TEST(GetConnectString, UserPasswordDatabaseAndMode)
{
    const struct {
        const char *mode;
        QString text;
    } cases[] = {
        {nullptr, q("scott/tiger@orcl")},
        {"", q("scott/tiger@orcl")},
        {"Normal", q("scott/tiger@orcl")},
        {"SYSDBA", q("scott/tiger@orcl AS SYSDBA")},
        {"sysoper", q("scott/tiger@orcl AS sysoper")},
    };
    for (const auto &c : cases) {
        // A new object for each case, so an AuthMode set earlier does not carry over into the case
        // that has none. The connection only holds parameters here and is not opened.
        TDBConnection connection;
        connection.SetParam(q("User_Name"), q("scott"));
        connection.SetParam(q("Password"), q("tiger"));
        connection.SetParam(q("Database"), q("orcl"));
        if (c.mode)
            connection.SetParam(q("AuthMode"), QLatin1String(c.mode));
        // Streaming a null character pointer is undefined, so the case without a mode needs a text
        // of its own.
        EXPECT_EQ(GetConnectString(connection), c.text) << (c.mode ? c.mode : "(none)");
    }
}

// ---- against the server

// Names that put SQL into a statement, or break it, when quoted the wrong way.
const QString HostileNames[] = {
    q("\"a\";drop/**/table/**/t;--"),
    q("a;drop/**/table/**/t"),
    q("\"zq_quoted"),
    q("qzo\\' OR 1=1 --zo"),
    q("ends in a backslash\\"),
    q("zqL\\bs"),
    q("o'neil"),
    q(" blanks around "),
    q("MixedCase"),
    q("テーブル（１）"),
    q("テーブル"),
    q("tab\there"),
    q("bell\x07line\nbreak"),
    q("select"),
    q("plain_name$1"),
    q("%_#"),
    q("a.b"),
};

class QuotingServer : public dbtest::DbTest {
protected:
    // Runs once before the first test of the suite, so the tests work in one database. The schemas
    // they make have different names, `probe` and `twins`, and don't collide.
    static void SetUpTestSuite() { createDatabase(q("ktsub")); }
};

TEST_F(QuotingServer, KeyWordsQuotedAreThoseTheServerReserves)
{
    // Fetches all words in one row as word:category pairs. Key words contain neither commas nor
    // colons, so both splits are unambiguous.
    const QStringList words = db.ExecSQLScalar(q("SELECT string_agg(word || ':' || catcode::text, ',') FROM pg_get_keywords()"))
                                  .toString()
                                  .split(u',');
    // Guards the loop: an empty answer would otherwise leave almost nothing to compare and the
    // test would pass for no reason.
    ASSERT_GT(words.size(), 400);
    for (const QString &entry : words) {
        const QString word = entry.section(u':', 0, 0);
        // Category U is unreserved. The others, including words barred only as function or type
        // names, must be quoted. The words are plain lower-case names, so with quoteAll false
        // nothing but the key word check can add quotes.
        const bool reserved = entry.section(u':', 1) != q("U");
        EXPECT_EQ(QuoteIdent(word, false) != word, reserved) << word.toStdString();
    }
}

// Every name comes back from the catalog as it was given, as the only object made, under
// either string setting and either quoting option; every text comes back as written.
TEST_F(QuotingServer, NamesAndTextsReadBackUnchanged)
{
    db.ExecSQL(q("CREATE SCHEMA probe"));
    // Joins the names of all tables in the schema. The result equals a single name only if that
    // table is alone, and it is NULL when the schema is empty, so one query proves both creation
    // and removal.
    const QString tables = q("SELECT string_agg(relname, '|') FROM pg_class WHERE relnamespace = 'probe'::regnamespace");
    for (const char *conforming : {"on", "off"}) {
        // Changes the setting for the session, so it holds for the statements that follow until
        // the next round sets it again.
        db.ExecSQL(q("SET standard_conforming_strings = ") + q(conforming));
        for (const bool quoteAll : {true, false}) {
            UseLowerName option(quoteAll);
            for (const QString &name : HostileNames) {
                const std::string what = name.toStdString() + " standard_conforming_strings " + conforming
                    + (quoteAll ? " UseLowerName on" : " UseLowerName off");
                EXPECT_EQ(db.ExecSQLScalar(q("SELECT ") + QuoteLiteral(name)).toString(), name) << what;
                // An assertion, not an expectation, because the checks below need the table to
                // exist.
                ASSERT_NO_THROW(db.ExecSQL(q("CREATE TABLE probe.") + QuoteIdent(name) + q(" ()"))) << what;
                EXPECT_EQ(db.ExecSQLScalar(tables).toString(), name) << what;
                EXPECT_EQ(db.ExecSQLScalar(q("SELECT count(*) FROM pg_class WHERE relname = ") + QuoteLiteral(name)).toInt(), 1)
                    << what;
                // The name `%_#` shows why this matters: with its wildcards active, the pattern
                // would match other catalog entries as well and the count would not be 1.
                EXPECT_EQ(db.ExecSQLScalar(q("SELECT count(*) FROM pg_class WHERE relname ") + LikeName(name)).toInt(), 1)
                    << what;
                // The inner call quotes the name in any case, so the split at dots sees `a.b` as
                // one part. The outer call takes those quotes off and decides anew, and the bare
                // or quoted result must reach the same table.
                ASSERT_NO_THROW(db.ExecSQL(q("DROP TABLE ") + QuoteQualifiedName(q("probe.") + QuoteIdent(name, true), false, q("."))))
                    << what;
                EXPECT_TRUE(db.ExecSQLScalar(tables).isNull()) << what;
            }
        }
    }
}

// A statement built from the catalog's name reaches exactly that object, and one built from
// the name as typed reaches what the typed text names: under either string setting and
// either quoting option, beside every twin and a table victim.
TEST_F(QuotingServer, EachRoutineNamesExactlyItsObjectBesideItsTwin)
{
    db.ExecSQL(q("CREATE SCHEMA twins"));
    db.ExecSQL(q("CREATE TABLE public.victim (v int)"));
    const QString tables = q("SELECT string_agg(relname, '|' ORDER BY relname COLLATE \"C\") FROM pg_class "
                             "WHERE relnamespace = 'twins'::regnamespace");
    // Quotes by hand, independently of the routines under test, so that an error in them can't
    // hide in the setup or cleanup. The copy is needed because replace changes the string in
    // place.
    auto exact = [](const QString &name) { return q("\"") + QString(name).replace(u'"', q("\"\"")) + q("\""); };
    for (const char *conforming : {"on", "off"}) {
        db.ExecSQL(q("SET standard_conforming_strings = ") + q(conforming));
        for (const bool quoteAll : {true, false}) {
            UseLowerName option(quoteAll);
            for (const testdb::TwinName &t : testdb::twinNames()) {
                const std::string what = std::string(t.label) + " standard_conforming_strings " + conforming
                    + (quoteAll ? " UseLowerName on" : " UseLowerName off");
                db.ExecSQL(q("CREATE TABLE twins.") + exact(t.name) + q(" ()"));
                db.ExecSQL(q("CREATE TABLE twins.") + exact(t.twin) + q(" ()"));
                // The server's name is dropped while its twin stands beside it. If the routine
                // took the quotes in a name as syntax, the twin would go instead, and the next
                // check would find the wrong table left.
                db.ExecSQL(q("DROP TABLE ") + QuoteCatalogName(q("twins"), t.name));
                EXPECT_EQ(db.ExecSQLScalar(tables).toString(), t.twin) << what;
                EXPECT_EQ(db.ExecSQLScalar(q("SELECT count(*) FROM pg_class WHERE relname = 'victim'")).toInt(), 1)
                    << what;
                // Puts the dropped table back, so the typed routine also starts with both tables
                // present.
                db.ExecSQL(q("CREATE TABLE twins.") + exact(t.name) + q(" ()"));
                // Typed, '"x"' is x.
                db.ExecSQL(q("DROP TABLE twins.") + QuoteIdent(t.name));
                // The name the DROP above must have reached. It can be the twin rather than
                // t.name, so the check is that this name is gone, not that a certain one remains.
                const QString typedNames = UnquoteIdent(t.name);
                const QString left = db.ExecSQLScalar(tables).toString();
                EXPECT_FALSE(left.split(u'|').contains(typedNames)) << what;
                // Which of the two is left depends on the case, hence IF EXISTS for both. The
                // schema must be empty again, since the next round expects the twin to be the sole
                // table after its first DROP.
                db.ExecSQL(q("DROP TABLE IF EXISTS twins.") + exact(t.name) + q(", twins.") + exact(t.twin));
            }
        }
    }
}

} // namespace
