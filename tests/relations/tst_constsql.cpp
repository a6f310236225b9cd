// The constraint editor's DDL text without a server: the bodies of each kind, the
// referential actions, EXCLUDE elements by method, server definitions taken apart with
// their trailing attributes, the WITH clause of an index's options, and the exact lines of
// ADD and DROP CONSTRAINT with the USING INDEX part written whole or not at all.
#include "relations/constsql.h"

#include "core/ktoptions.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Names are quoted only where they must be, so the expected texts read plainly.
class ConstSql : public ::testing::Test {
protected:
    // The SQL builders read this shared flag when they quote a name, so it has to be off before a
    // test asks for text. With it on, even a plain lower-case name comes out in quotes and the
    // expected strings no longer match.
    void SetUp() override { Option.UseLowerName = false; }
    // Sets true outright instead of putting back a saved value, so whatever runs later in the same
    // program finds the flag on.
    void TearDown() override { Option.UseLowerName = true; }
};

// Goes from the catalog letter to the item number and from the number to its label. The label is
// not always SQL: UNIQUE KEY names the kind, while the body sent to the server starts with UNIQUE
// alone.
TEST_F(ConstSql, KindsByItemAndByCatalogLetter)
{
    const struct {
        const char *letter;
        int kind;
        const char *text;
    } cases[] = {
        {"p", ckPrimary, "PRIMARY KEY"}, {"u", ckUnique, "UNIQUE KEY"}, {"f", ckForeign, "FOREIGN KEY"},
        {"c", ckCheck, "CHECK"},         {"x", ckExclude, "EXCLUDE"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ConstKindOfType(QString::fromLatin1(c.letter)), c.kind) << c.letter;
        EXPECT_EQ(ConstKindText(c.kind), QString::fromLatin1(c.text)) << c.letter;
    }
    // A trigger constraint (t) and anything else select no kind.
    EXPECT_EQ(ConstKindOfType(u"t"_s), -1);
    // An empty letter gives -1 as well, so a caller has to test the result before using it as an
    // item number.
    EXPECT_EQ(ConstKindOfType(QString()), -1);
}

// Parentheses are added only when the first one does not close at the very end. In "(a > 0) OR (b
// > 0)" it closes before OR, so an outer pair is still needed. Each line break becomes one blank,
// and \r\n counts as one break. Blanks around an enclosed text stay: CHECK, its own blank and two
// leading ones give three.
TEST_F(ConstSql, CheckBodyIsOneLineInOnePairOfParentheses)
{
    const struct {
        const char *what;
        const char *text;
        const char *body;
    } cases[] = {
        {"bare", "a > 0", "CHECK (a > 0)"},
        {"as loaded from the catalog", "(a > 0)", "CHECK (a > 0)"},
        {"surrounding blanks kept", "  (a > 0) ", "CHECK   (a > 0) "},
        {"several lines", "a > 0\r\nAND b > 0\nOR c IS NULL", "CHECK (a > 0 AND b > 0 OR c IS NULL)"},
        {"two pairs are no enclosing pair", "(a > 0) OR (b > 0)", "CHECK ((a > 0) OR (b > 0))"},
        {"a parenthesis inside a literal", "(a <> ')') AND (b > 0)", "CHECK ((a <> ')') AND (b > 0))"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckBody(QString::fromUtf8(c.text)), QString::fromUtf8(c.body)) << c.what;
}

// The words before the column list are passed in and written as they are, which is how NULLS NOT
// DISTINCT gets through. The columns are quoted one by one, and a quote inside a name is doubled:
// q"uote becomes "q""uote".
TEST_F(ConstSql, KeyAndForeignKeyBodies)
{
    EXPECT_EQ(KeyBody(u"PRIMARY KEY"_s, {u"a"_s, u"Mixed Case"_s, u"q\"uote"_s}),
              u"PRIMARY KEY (a, \"Mixed Case\", \"q\"\"uote\")"_s);
    EXPECT_EQ(KeyBody(u"UNIQUE NULLS NOT DISTINCT"_s, {u"b"_s}), u"UNIQUE NULLS NOT DISTINCT (b)"_s);

    const struct {
        const char *what;
        // Filled by position: columns, schema, table, referenced columns, update action, delete
        // action, match letter, columns of the delete action. The two numbers are easy to swap: 0,
        // 2 means NO ACTION on update and CASCADE on delete. The match letter s and an empty one
        // both write no MATCH. The last field is used only with action 3, SET NULL.
        TForeignKey key;
        const char *body;
    } cases[] = {
        {"two columns, no action on update and cascade on delete",
         {{u"b"_s, u"c"_s}, u"s"_s, u"p"_s, {u"x"_s, u"y"_s}, 0, 2, u"s"_s, QString()},
         "FOREIGN KEY (b, c) REFERENCES s.p(x, y) ON UPDATE NO ACTION ON DELETE CASCADE"},
        {"every other action",
         {{u"a"_s}, u"s"_s, u"p"_s, {u"a"_s}, 1, 4, QString(), QString()},
         "FOREIGN KEY (a) REFERENCES s.p(a) ON UPDATE RESTRICT ON DELETE SET DEFAULT"},
        {"match full kept",
         {{u"a"_s}, u"s"_s, u"p"_s, {u"a"_s}, 2, 3, u"f"_s, QString()},
         "FOREIGN KEY (a) REFERENCES s.p(a) MATCH FULL ON UPDATE CASCADE ON DELETE SET NULL"},
        {"the columns of SET NULL kept",
         {{u"a"_s, u"b"_s}, u"s"_s, u"p"_s, {u"a"_s, u"b"_s}, 0, 3, u"p"_s, u"(b)"_s},
         "FOREIGN KEY (a, b) REFERENCES s.p(a, b) MATCH PARTIAL ON UPDATE NO ACTION ON DELETE SET NULL (b)"},
        {"...but not after another delete action",
         {{u"a"_s, u"b"_s}, u"s"_s, u"p"_s, {u"a"_s, u"b"_s}, 0, 2, QString(), u"(b)"_s},
         "FOREIGN KEY (a, b) REFERENCES s.p(a, b) ON UPDATE NO ACTION ON DELETE CASCADE"},
        {"hostile names",
         {{u"a;b"_s}, u"S\"x"_s, u"t;drop"_s, {u"日本"_s}, 0, 0, QString(), QString()},
         "FOREIGN KEY (\"a;b\") REFERENCES \"S\"\"x\".\"t;drop\"(日本) ON UPDATE NO ACTION ON DELETE NO ACTION"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ForeignKeyBody(c.key), QString::fromUtf8(c.body)) << c.what;

    // The position of a letter is its action number, the same number the keys above carry: a is 0
    // for NO ACTION, c is 2 for CASCADE, d is 4 for SET DEFAULT. Changing the order on one side
    // alone would save a different action than the one chosen.
    const char letters[] = {'a', 'r', 'c', 'n', 'd'};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReferentialActionItem(QString(QLatin1Char(letters[i]))), i);
    EXPECT_EQ(ReferentialActionItem(u"z"_s), -1);
}

TEST_F(ConstSql, ExcludeElementsByMethod)
{
    const struct {
        const char *what;
        const char *method;
        // Filled by position: column, order, NULLS placement, operator class, operator. The text
        // has another order, with the operator class straight after the column: "a int4_ops DESC
        // NULLS LAST WITH =".
        TExcludeElement element;
        // Lets the operator class through for a method that otherwise drops it. With GIST,
        // range_ops is written when this is true, and gist_int4_ops is left out when it is false.
        bool keep;
        const char *text;
    } cases[] = {
        {"gist ignores order, NULLS and the operator class", "GIST",
         {u"room"_s, u"DESC"_s, u"FIRST"_s, u"gist_int4_ops"_s, u"="_s}, false, "room WITH ="},
        {"gist keeps a loaded operator class that is not the default", "GIST",
         {u"r"_s, QString(), QString(), u"range_ops"_s, u"&&"_s}, true, "r range_ops WITH &&"},
        {"btree writes everything given", "BTREE", {u"a"_s, u"DESC"_s, u"LAST"_s, u"int4_ops"_s, u"="_s}, false,
         "a int4_ops DESC NULLS LAST WITH ="},
        {"btree leaves out the empty cells", "BTREE", {u"a"_s, QString(), QString(), QString(), u"="_s}, false,
         "a WITH ="},
        {"names through QuoteIdent", "HASH", {u"Mixed Case"_s, QString(), QString(), QString(), u"="_s}, false,
         "\"Mixed Case\" WITH ="},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExcludeElementText(QString::fromLatin1(c.method), c.element, c.keep), QString::fromUtf8(c.text))
            << c.what;
}

// Trailing attributes are cut off first, which leaves Core. For key and exclusion constraints Core
// is then divided around the key list: Head before it, Keys without the outer parentheses, Tail up
// to the predicate, and Where. For check and foreign keys only Core is filled.
TEST_F(ConstSql, ServerDefinitionsTakenApart)
{
    const struct {
        const char *what;
        const char *definition;
        const char *type;
        // These come from the caller and are not worked out from the text. They say which words
        // the definition must end with, so a column named "x DEFERRABLE" is not mistaken for an
        // attribute.
        bool deferrable, deferred, notValid, noInherit;
        // False when a flag announces words the text does not end with, as for PRIMARY KEY (a)
        // with deferrable set.
        bool ok;
        const char *core;
        const char *head;
        const char *keys;
        const char *tail;
        const char *where;
    } cases[] = {
        {"primary key with include, deferred", "PRIMARY KEY (a) INCLUDE (c) DEFERRABLE INITIALLY DEFERRED", "p", true,
         true, false, false, true, "PRIMARY KEY (a) INCLUDE (c)", "PRIMARY KEY", "a", "INCLUDE (c)", ""},
        {"unique nulls not distinct", "UNIQUE NULLS NOT DISTINCT (b)", "u", false, false, false, false, true,
         "UNIQUE NULLS NOT DISTINCT (b)", "UNIQUE NULLS NOT DISTINCT", "b", "", ""},
        {"exclude with options, where and deferrable",
         "EXCLUDE USING gist (r WITH &&, ((c + 1)) WITH =) WITH (fillfactor='80') WHERE ((a > 0)) DEFERRABLE", "x",
         true, false, false, false, true,
         "EXCLUDE USING gist (r WITH &&, ((c + 1)) WITH =) WITH (fillfactor='80') WHERE ((a > 0))", "EXCLUDE USING gist",
         "r WITH &&, ((c + 1)) WITH =", "WITH (fillfactor='80')", "WHERE ((a > 0))"},
        {"check no inherit not valid", "CHECK ((b > 0)) NO INHERIT NOT VALID", "c", false, false, true, true, true,
         "CHECK ((b > 0))", "", "", "", ""},
        {"foreign key, match full, deferrable",
         "FOREIGN KEY (b, c) REFERENCES s.p(b, c) MATCH FULL ON DELETE SET NULL (b) DEFERRABLE", "f", true, false,
         false, false, true, "FOREIGN KEY (b, c) REFERENCES s.p(b, c) MATCH FULL ON DELETE SET NULL (b)", "", "", "",
         ""},
        {"a quoted name ending like an attribute", "UNIQUE (\"x DEFERRABLE\")", "u", false, false, false, false, true,
         "UNIQUE (\"x DEFERRABLE\")", "UNIQUE", "\"x DEFERRABLE\"", "", ""},
        {"an attribute the text does not end with", "PRIMARY KEY (a)", "p", true, false, false, false, false, "", "",
         "", "", ""},
    };
    for (const auto &c : cases) {
        const TConstDefParts parts =
            SplitConstraintDefinition(QString::fromUtf8(c.definition), QString::fromLatin1(c.type), c.deferrable,
                                      c.deferred, c.notValid, c.noInherit);
        EXPECT_EQ(parts.Ok, c.ok) << c.what;
        // After a refusal the other fields are not compared, so the empty strings in that row say
        // nothing about what they hold.
        if (!c.ok)
            continue;
        EXPECT_EQ(parts.Core, QString::fromUtf8(c.core)) << c.what;
        EXPECT_EQ(parts.Head, QString::fromUtf8(c.head)) << c.what;
        EXPECT_EQ(parts.Keys, QString::fromUtf8(c.keys)) << c.what;
        EXPECT_EQ(parts.Tail, QString::fromUtf8(c.tail)) << c.what;
        EXPECT_EQ(parts.Where, QString::fromUtf8(c.where)) << c.what;
    }
    // INITIALLY DEFERRED follows DEFERRABLE, and no flags give an empty text, so no blank
    // attribute line comes from it.
    EXPECT_EQ(ConstraintAttributes(true, true, false), u"DEFERRABLE INITIALLY DEFERRED"_s);
    EXPECT_EQ(ConstraintAttributes(false, false, true), u"NOT VALID"_s);
    EXPECT_EQ(ConstraintAttributes(false, false, false), QString());
    // The values are put in quotes and the input order is not kept: deduplicate_items comes before
    // fillfactor although it was given second.
    EXPECT_EQ(IndexWithClause(u"fillfactor=70,deduplicate_items=off"_s),
              u"WITH (deduplicate_items='off', fillfactor='70')"_s);
    EXPECT_EQ(IndexWithClause(QString()), QString());
}

TEST_F(ConstSql, AddAndDropLines)
{
    // The same object serves both halves of the test, so the second half adds to the fields set
    // here. TablePrefix already includes its dot.
    TConstraintAdd add;
    add.TablePrefix = u"s."_s;
    add.Table = u"t"_s;
    add.Name = u"t_pk"_s;
    add.Body = u"PRIMARY KEY (a)"_s;
    // One list entry is one line, and the semicolon is a line of its own at the end. Fields left
    // empty add no line.
    EXPECT_EQ(ConstraintAddLines(add),
              QStringList({u"ALTER TABLE s.t ADD CONSTRAINT t_pk"_s, u"PRIMARY KEY (a)"_s, u";"_s}));
    // Without a clause to follow it, USING INDEX is not written at all.
    EXPECT_EQ(ConstraintStorageText(add), QString());

    add.With = u"WITH (fillfactor='70')"_s;
    add.Storage = {u"TABLESPACE \"Fast ts\""_s};
    add.Attributes = u"DEFERRABLE"_s;
    EXPECT_EQ(ConstraintAddLines(add),
              QStringList({u"ALTER TABLE s.t ADD CONSTRAINT t_pk"_s, u"PRIMARY KEY (a)"_s, u"WITH (fillfactor='70')"_s,
                           u"USING INDEX"_s, u"TABLESPACE \"Fast ts\""_s, u"DEFERRABLE"_s, u";"_s}));
    // Returns the storage clauses alone. The words USING INDEX belong to the ADD lines, which put
    // them before the first clause.
    EXPECT_EQ(ConstraintStorageText(add), u"TABLESPACE \"Fast ts\""_s);

    // With no TablePrefix the table is written without a schema.
    TConstraintAdd x;
    x.Table = u"t"_s;
    x.Name = u"t_x"_s;
    x.Body = u"EXCLUDE USING gist (r WITH &&)"_s;
    x.Storage = {u"TABLESPACE pg_default"_s};
    x.Where = u"WHERE (a > 0)"_s;
    // The server takes the index's tablespace only before the predicate.
    EXPECT_EQ(ConstraintAddLines(x),
              QStringList({u"ALTER TABLE t ADD CONSTRAINT t_x"_s, u"EXCLUDE USING gist (r WITH &&)"_s, u"USING INDEX"_s,
                           u"TABLESPACE pg_default"_s, u"WHERE (a > 0)"_s, u";"_s}));

    // Here the schema is passed as a bare name and quoted by the function, unlike the ready-made
    // prefix of the ADD lines. The semicolon inside the name stays within the quotes and does not
    // end the statement.
    EXPECT_EQ(ConstraintDropLines(u"S;\"x"_s, u"t"_s, u"日本"_s),
              QStringList({u"ALTER TABLE \"S;\"\"x\".t DROP CONSTRAINT 日本"_s, u";"_s}));
}

} // namespace
