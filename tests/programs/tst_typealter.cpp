// The type editor's in-place changes without a server: the edited CREATE text beside the
// loaded one gives the ALTER statements the server can run, and a change it cannot make in
// place is left to the re-creation.
#include "programs/typealter.h"
#include "support/scopedvalue.h"

#include "core/ktoptions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Splits a UTF-8 literal at its line feeds and keeps empty parts, which gives the list of lines
// TypeAlterScript takes. The text of s.mood below becomes six entries, the last one being the lone
// semicolon.
QStringList lines(const char *Text)
{
    return QString::fromUtf8(Text).split(u'\n');
}

// Compares a loaded CREATE text with an edited one row by row. The rows cover domains, enums,
// composites and a range, and pair edits that have an ALTER form with edits that have none, such
// as a new base type, a removed label or another order of labels.
TEST(TypeAlter, EditsBecomeAlterStatementsWhereTheServerCanAlter)
{
    // Option is global, so the value is set through a local object that stays alive for the whole
    // test.
    const testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    // Holds a base type, a default and a named check but no NOT NULL, so one row can add NOT NULL
    // while others change or remove the parts already there.
    const char *domain = "CREATE DOMAIN s.posint\n    AS integer\n    DEFAULT 1\n"
                         "    CONSTRAINT posint_check CHECK (VALUE > 0)\n;";
    // Two labels are enough to try a place before, between and after. A new label is anchored to
    // the one in front of it: 'mid''s' goes AFTER 'sad'. Only 'first', with nothing in front, is
    // written BEFORE 'sad'.
    const char *mood = "CREATE TYPE s.mood\nAS ENUM (\n    'sad',\n    'ok'\n)\n;";
    // An attribute can only be added at the end of a composite type, so the row that puts z before
    // a expects no change in place, while c after the kept b is an ordinary ADD ATTRIBUTE.
    const char *pair = "CREATE TYPE s.pair\nAS (\n    a                             integer,\n"
                       "    b                             character varying(10)\n)\n;";
    const struct {
        const char *what;
        const char *loaded;
        const char *edited;
        // An empty script alone is ambiguous, and this flag settles it: true with no statements
        // means the texts say the same, false means the type has to be created anew.
        bool inPlace;
        // A statement and its semicolon are separate entries, so two statements make four. Order
        // counts too: a changed check is dropped before it is added again, because the domain
        // cannot hold two constraints of one name.
        QStringList script;
    } cases[] = {
        {"a check's condition", domain,
         "CREATE DOMAIN s.posint\n    AS integer\n    DEFAULT 1\n    CONSTRAINT posint_check CHECK (VALUE > 1)\n;", true,
         {u"ALTER DOMAIN s.posint DROP CONSTRAINT posint_check"_s, u";"_s,
          u"ALTER DOMAIN s.posint ADD CONSTRAINT posint_check CHECK (VALUE > 1)"_s, u";"_s}},
        {"spacing, case and comments change nothing", domain,
         "create domain s.posint as INTEGER -- the key\n default 1 constraint posint_check check (value>0);", true, {}},
        {"default, NOT NULL and a check without a name", domain,
         "CREATE DOMAIN s.posint AS integer DEFAULT (2 + 3) NOT NULL\n"
         "    CONSTRAINT posint_check CHECK (VALUE > 0) CHECK (VALUE < 100)\n;",
         true,
         {u"ALTER DOMAIN s.posint SET DEFAULT (2 + 3)"_s, u";"_s, u"ALTER DOMAIN s.posint SET NOT NULL"_s, u";"_s,
          u"ALTER DOMAIN s.posint ADD CHECK (VALUE < 100)"_s, u";"_s}},
        {"the default and the check taken away", domain, "CREATE DOMAIN s.posint AS integer;", true,
         {u"ALTER DOMAIN s.posint DROP CONSTRAINT posint_check"_s, u";"_s, u"ALTER DOMAIN s.posint DROP DEFAULT"_s,
          u";"_s}},
        {"a domain's base type", domain, "CREATE DOMAIN s.posint AS bigint DEFAULT 1 CONSTRAINT posint_check CHECK (VALUE > 0);",
         false, {}},
        {"labels added at either end and between", mood,
         "CREATE TYPE s.mood AS ENUM ('first', 'sad', 'mid''s', 'ok', E'back\\\\slash');", true,
         {u"ALTER TYPE s.mood ADD VALUE 'first' BEFORE 'sad'"_s, u";"_s,
          u"ALTER TYPE s.mood ADD VALUE 'mid''s' AFTER 'sad'"_s, u";"_s,
          u"ALTER TYPE s.mood ADD VALUE E'back\\\\slash' AFTER 'ok'"_s, u";"_s}},
        {"a label renamed where it stands", mood, "CREATE TYPE s.mood AS ENUM ('sad', 'fine');", true,
         {u"ALTER TYPE s.mood RENAME VALUE 'ok' TO 'fine'"_s, u";"_s}},
        {"a label taken away", mood, "CREATE TYPE s.mood AS ENUM ('sad');", false, {}},
        {"labels in another order", mood, "CREATE TYPE s.mood AS ENUM ('ok', 'sad');", false, {}},
        {"attributes added, dropped and retyped", pair,
         "CREATE TYPE s.pair AS (b text COLLATE \"C\", \"New\" numeric(5,2), c int);", true,
         {u"ALTER TYPE s.pair DROP ATTRIBUTE a"_s, u";"_s, u"ALTER TYPE s.pair ALTER ATTRIBUTE b TYPE text COLLATE \"C\""_s,
          u";"_s, u"ALTER TYPE s.pair ADD ATTRIBUTE \"New\" numeric(5,2)"_s, u";"_s,
          u"ALTER TYPE s.pair ADD ATTRIBUTE c int"_s, u";"_s}},
        {"an attribute added before the others", pair, "CREATE TYPE s.pair AS (z int, a integer, b varchar(10));", false,
         {}},
        {"another name", mood, "CREATE TYPE s.mood2 AS ENUM ('sad', 'ok', 'new');", false, {}},
        {"another kind", mood, "CREATE TYPE s.mood AS (sad int);", false, {}},
        {"a second statement", mood, "CREATE TYPE s.mood AS ENUM ('sad', 'ok', 'x');\nDROP TABLE t;", false, {}},
        {"a range cannot be altered", "CREATE TYPE s.fr\nAS RANGE (\n    SUBTYPE = double precision\n)\n;",
         "CREATE TYPE s.fr AS RANGE (SUBTYPE = numeric);", false, {}},
    };
    for (const auto &c : cases) {
        // The type's name is cut from the loaded text: the first line "CREATE DOMAIN s.posint"
        // gives "posint" after its first dot. A new loaded text must therefore end its first line
        // right after the name, with no earlier dot, and use the schema s.
        const TTypeAlter alter = TypeAlterScript(lines(c.loaded), lines(c.edited), u"s"_s,
                                                 QString::fromUtf8(c.loaded).section(u'\n', 0, 0).section(u'.', 1));
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
        // description tells which one failed.
        EXPECT_EQ(alter.InPlace, c.inPlace) << c.what;
        EXPECT_EQ(alter.Script, c.script) << c.what;
    }
}

// The statements name the type and its parts as the server holds them, whatever they look like.
TEST(TypeAlter, NamesAreWrittenExactly)
{
    const testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    // Schema and name are passed bare, without SQL quoting: the name is "x" with its two quotes as
    // part of it, which the CREATE text spells """x""". The semicolon inside the quoted schema
    // must not be taken for the end of the statement.
    const TTypeAlter alter = TypeAlterScript(
        {u"CREATE DOMAIN \"a;drop\".\"\"\"x\"\"\" AS int CONSTRAINT \"日本 語\" CHECK (VALUE > 0);"_s},
        {u"CREATE DOMAIN \"a;drop\".\"\"\"x\"\"\" AS int;"_s}, u"a;drop"_s, u"\"x\""_s);
    EXPECT_TRUE(alter.InPlace);
    // Quotes inside the name are doubled again on output, and the constraint's name keeps the
    // quotes its space requires.
    EXPECT_EQ(alter.Script, QStringList({u"ALTER DOMAIN \"a;drop\".\"\"\"x\"\"\" DROP CONSTRAINT \"日本 語\""_s, u";"_s}));
}

// An attribute whose name alone changed where it stands is renamed, its values kept; an
// edit that cannot be told from a drop is a drop, and the attribute is named so that the
// user is asked first.
TEST(TypeAlter, AttributesRenamedWhereTheyStandAndDroppedOnesNamed)
{
    const testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    // The two attributes differ in type, so a type alone can show where a new name came from: bb
    // integer is the former a, and "B b" text is the former b.
    const QStringList pair = lines("CREATE TYPE s.pair\nAS (\n    a                             integer,\n"
                                   "    b                             text\n)\n;");
    const struct {
        const char *what;
        const char *edited;
        bool inPlace;
        // Renames come first, then drops, retypes and additions. In the row that keeps only bb
        // integer, a is renamed to bb before b is dropped.
        QStringList script;
        // The bare names of the attributes whose values would be lost, in the order of the loaded
        // type. It stays empty for the swapped names, where no script is made at all.
        QStringList dropped;
    } cases[] = {
        {"one name changed", "CREATE TYPE s.pair AS (a integer, \"bb\" text);", true,
         {u"ALTER TYPE s.pair RENAME ATTRIBUTE b TO bb"_s, u";"_s}, {}},
        {"both names changed, one more added", "CREATE TYPE s.pair AS (\"A\" integer, \"日本\" text, c date);", true,
         {u"ALTER TYPE s.pair RENAME ATTRIBUTE a TO \"A\""_s, u";"_s, u"ALTER TYPE s.pair RENAME ATTRIBUTE b TO 日本"_s,
          u";"_s, u"ALTER TYPE s.pair ADD ATTRIBUTE c date"_s, u";"_s},
         {}},
        {"a name and its type changed: not sure, a drop", "CREATE TYPE s.pair AS (a integer, bb varchar(5));", true,
         {u"ALTER TYPE s.pair DROP ATTRIBUTE b"_s, u";"_s, u"ALTER TYPE s.pair ADD ATTRIBUTE bb varchar(5)"_s, u";"_s},
         {u"b"_s}},
        {"one renamed and the other dropped", "CREATE TYPE s.pair AS (bb integer);", true,
         {u"ALTER TYPE s.pair RENAME ATTRIBUTE a TO bb"_s, u";"_s, u"ALTER TYPE s.pair DROP ATTRIBUTE b"_s, u";"_s},
         {u"b"_s}},
        {"the other renamed, the first dropped", "CREATE TYPE s.pair AS (\"B b\" text);", true,
         {u"ALTER TYPE s.pair RENAME ATTRIBUTE b TO \"B b\""_s, u";"_s, u"ALTER TYPE s.pair DROP ATTRIBUTE a"_s, u";"_s},
         {u"a"_s}},
        {"fewer attributes, no type of the old: a drop, not a rename", "CREATE TYPE s.pair AS (bb date);", true,
         {u"ALTER TYPE s.pair DROP ATTRIBUTE a"_s, u";"_s, u"ALTER TYPE s.pair DROP ATTRIBUTE b"_s, u";"_s,
          u"ALTER TYPE s.pair ADD ATTRIBUTE bb date"_s, u";"_s},
         {u"a"_s, u"b"_s}},
        {"a new name that was another's: dropped, retyped and added", "CREATE TYPE s.pair AS (b integer, c text);",
         true,
         {u"ALTER TYPE s.pair DROP ATTRIBUTE a"_s, u";"_s, u"ALTER TYPE s.pair ALTER ATTRIBUTE b TYPE integer"_s, u";"_s,
          u"ALTER TYPE s.pair ADD ATTRIBUTE c text"_s, u";"_s},
         {u"a"_s}},
        {"two names swapped", "CREATE TYPE s.pair AS (b integer, a text);", false, {}, {}},
    };
    for (const auto &c : cases) {
        const TTypeAlter alter = TypeAlterScript(pair, lines(c.edited), u"s"_s, u"pair"_s);
        EXPECT_EQ(alter.InPlace, c.inPlace) << c.what;
        EXPECT_EQ(alter.Script, c.script) << c.what;
        EXPECT_EQ(alter.DroppedAttributes, c.dropped) << c.what;
    }

    // Between the attributes kept where they stand, the way to pair new names with old ones
    // of the same type whose names are the nearest edits is a rename; where two ways are as
    // near, neither is taken.
    const QStringList four = lines("CREATE TYPE s.four AS (k int, a integer, b text, m date, c integer, d integer);");
    // k and m split the type into two stretches, a and b between them, c and d after m. In the
    // second, cc is one edit from c and two from d, so c is renamed; "d 2" is two edits from d and
    // three from c, so d is. The name y is one edit from both, so neither is renamed and both are
    // dropped.
    const struct {
        const char *what;
        const char *edited;
        // Pairs of old and new name, both bare: the attribute written "d 2" in the edited text is
        // expected here without its quotes.
        QList<std::pair<QString, QString>> renamed;
        QStringList dropped;
    } around[] = {
        {"renamed and dropped between kept ones", "CREATE TYPE s.four AS (k int, x integer, m date, c integer, d integer);",
         {{u"a"_s, u"x"_s}}, {u"b"_s}},
        {"two ways to pair after the last kept one", "CREATE TYPE s.four AS (k int, a integer, b text, m date, y integer);",
         {}, {u"c"_s, u"d"_s}},
        {"the first of two of a type renamed, the other dropped",
         "CREATE TYPE s.four AS (k int, a integer, b text, m date, cc integer);", {{u"c"_s, u"cc"_s}}, {u"d"_s}},
        {"the second of two of a type renamed, the first dropped",
         "CREATE TYPE s.four AS (k int, a integer, b text, m date, \"d 2\" integer);", {{u"d"_s, u"d 2"_s}}, {u"c"_s}},
        {"renamed in two stretches, one dropped", "CREATE TYPE s.four AS (k int, x integer, m date, y integer);",
         {{u"a"_s, u"x"_s}}, {u"b"_s, u"c"_s, u"d"_s}},
    };
    for (const auto &c : around) {
        const TTypeAlter alter = TypeAlterScript(four, lines(c.edited), u"s"_s, u"four"_s);
        // A tie between two pairings still counts as in place, since dropping the old attributes
        // and adding the new one needs no re-creation.
        EXPECT_TRUE(alter.InPlace) << c.what;
        EXPECT_EQ(alter.RenamedAttributes, c.renamed) << c.what;
        EXPECT_EQ(alter.DroppedAttributes, c.dropped) << c.what;
    }
}

// The question before a drop names what the same edit renames, and advises a rename only
// to an edit that made none.
TEST(TypeAlter, TheDropQuestionTellsRenamesFromDrops)
{
    const testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    // With no renames passed, the text has to carry the advice to rewrite only the name.
    const QString alone = TypeDropAttributesQuestion({u"b"_s}, {u"s.t.c"_s});
    EXPECT_TRUE(alone.contains(u"名前だけを書き換えてください"_s)) << alone.toStdString();
    const QString renamed = TypeDropAttributesQuestion({u"b"_s}, {u"s.t.c"_s}, {{u"a"_s, u"Bb"_s}});
    EXPECT_TRUE(renamed.startsWith(u"この変更は属性 b を削除します。"_s)) << renamed.toStdString();
    // The new name is passed bare as Bb but shown in quotes, as its capital letter requires in
    // SQL.
    EXPECT_TRUE(renamed.contains(u"a → \"Bb\""_s)) << renamed.toStdString();
    EXPECT_FALSE(renamed.contains(u"名前だけを書き換えてください"_s)) << renamed.toStdString();
    EXPECT_TRUE(renamed.endsWith(u"削除を続行しますか？"_s));
}

// A label is read as the server reads it, whatever the spelling; what cannot be told for
// sure is left to the re-creation rather than written in place.
TEST(TypeAlter, LabelsAreReadAsTheServerReadsThem)
{
    const testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    const QStringList ab = lines("CREATE TYPE s.l\nAS ENUM (\n    'a',\n    'b'\n)\n;");
    // The default rules take a backslash in a plain literal as itself and do not presume a UTF-8
    // server. The first flag of the next two sets turns standard strings off or on, the second
    // says whether the server is UTF-8.
    constexpr TSQLLiteralRules scs{};
    constexpr TSQLLiteralRules noScs{false, false};
    constexpr TSQLLiteralRules utf8{true, true};
    const struct {
        const char *what;
        // The text passes through two readings: C++ turns the doubled backslash into one, then the
        // SQL literal is decoded. E'\x61' is thus the letter a and changes nothing, while octal
        // 101 is 65, the letter A, and makes a rename.
        const char *labels;
        TSQLLiteralRules rules;
        bool inPlace;
        // Labels are written afresh from their decoded value, not copied from the edit: 'it\'s'
        // comes out as 'it''s', and a label holding a backslash or a control character as an E
        // literal.
        QStringList script;
    } cases[] = {
        {"a hex escape of the same letter", "E'\\x61', 'b'", scs, true, {}},
        {"an octal escape", "E'\\101', 'b'", scs, true, {u"ALTER TYPE s.l RENAME VALUE 'a' TO 'A'"_s, u";"_s}},
        {"a code point", "'a', 'b', E'\\u00e9'", scs, true, {u"ALTER TYPE s.l ADD VALUE 'é' AFTER 'b'"_s, u";"_s}},
        {"a backspace, written as its escape", "'a', 'b', E'c\\bd'", scs, true,
         {u"ALTER TYPE s.l ADD VALUE E'c\\bd' AFTER 'b'"_s, u";"_s}},
        {"control characters renamed, with a quote and a backslash", "E'\\t\\x01''\\\\', 'b'", scs, true,
         {u"ALTER TYPE s.l RENAME VALUE 'a' TO E'\\t\\x01''\\\\'"_s, u";"_s}},
        {"unicode escapes with UESCAPE", "U&'\\0061', U&'!0062' UESCAPE '!'", scs, true, {}},
        {"dollar quotes", "$$a$$, $q$b$q$", scs, true, {}},
        {"parts over a line end", "'a', 'b', 'x'\n  'y'", scs, true, {u"ALTER TYPE s.l ADD VALUE 'xy' AFTER 'b'"_s, u";"_s}},
        {"a backslash without standard strings", "'a', 'b', 'it\\'s'", noScs, true,
         {u"ALTER TYPE s.l ADD VALUE 'it''s' AFTER 'b'"_s, u";"_s}},
        {"the same with standard strings is another label", "'a', 'b', 'c\\d'", scs, true,
         {u"ALTER TYPE s.l ADD VALUE E'c\\\\d' AFTER 'b'"_s, u";"_s}},
        {"bytes in a UTF-8 server", "'a', 'b', E'\\xc3\\xa9'", utf8, true,
         {u"ALTER TYPE s.l ADD VALUE 'é' AFTER 'b'"_s, u";"_s}},
        {"bytes in an encoding not known", "'a', 'b', E'\\xc3\\xa9'", scs, false, {}},
        {"an escape the server refuses", "'a', 'b', E'\\u00e'", scs, false, {}},
        {"unicode escapes without standard strings", "U&'\\0061', 'b'", noScs, false, {}},
    };
    for (const auto &c : cases) {
        const QString edited = u"CREATE TYPE s.l AS ENUM ("_s + QString::fromUtf8(c.labels) + u");"_s;
        // The temporary byte array lives until the end of this full expression, so the pointer
        // stays valid while lines() copies from it. A label broken over a line end arrives as two
        // entries and must still be joined, 'x' and 'y' giving 'xy'.
        const TTypeAlter alter = TypeAlterScript(ab, lines(edited.toUtf8().constData()), u"s"_s, u"l"_s, c.rules);
        // The bytes C3 A9 show why the rules matter: they are é under the UTF-8 rules, but under
        // the default ones the same label is left to the re-creation.
        EXPECT_EQ(alter.InPlace, c.inPlace) << c.what;
        EXPECT_EQ(alter.Script, c.script) << c.what;
    }
}

} // namespace
