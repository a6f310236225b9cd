// The DDL of views and materialized views as text: the column list's wrapping, the full
// CREATE with its options, comments and column defaults, the statements for each kind of change, the
// options read from the catalog, the type cells and the new one's template.
#include "support/scopedvalue.h"

#include "core/ktoptions.h"
#include "schemaobj/viewddl.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

class ViewDDL : public ::testing::Test {
protected:
    // A member of the fixture, so the setting is in place before each test body runs and names are
    // quoted as the expected texts show.
    ScopedValue<bool> lower{Option.UseLowerName, false};

    // The smallest view, s.v with one column a. Its definition has the leading blank and closing
    // semicolon with which the server returns a view's query. Prefix already contains its dot.
    static TViewText view(const QString &definition = u" SELECT t.a\n   FROM s.t;"_s)
    {
        TViewText v;
        v.Prefix = u"s."_s;
        v.Name = u"v"_s;
        // The order is name, comment and saved comment; a fourth value, where given, is the
        // column's default.
        v.Columns = {{u"a"_s, QString(), QString()}};
        v.Definition = definition;
        return v;
    }
    static TViewOptionEdit options(bool enable, bool barrier, bool check, const QString &b, const QString &c)
    {
        TViewOptionEdit o;
        // Stands for what was loaded: whether the server knows these options at all, and which of
        // them the view has.
        o.Loaded.bEnable = enable;
        o.Loaded.bUseSecurityBarrier = barrier;
        o.Loaded.bUseCheckOption = check;
        // Edited and saved value start out equal, so no option counts as changed until a test
        // overwrites one side.
        o.SecurityBarrier = o.SavedSecurityBarrier = b;
        o.CheckOption = o.SavedCheckOption = c;
        return o;
    }
};

TEST_F(ViewDDL, ColumnListWrapsOnceALineIsLongerThanSeventy)
{
    // The break is decided after a column has been added. Indent, parenthesis and two names of 25
    // with their commas make 57 characters, so the line goes on; the third name brings it to 81
    // and "last" moves to a new line. With no fourth column there is nothing to move, and the long
    // line stays.
    const struct {
        const char *what;
        QStringList columns;
        QStringList lines;
    } cases[] = {
        {"one column", {u"a"_s}, {u"    (a)"_s}},
        {"short list on one line", {u"a"_s, u"b"_s, u"Mixed"_s}, {u"    (a,b,\"Mixed\")"_s}},
        {"a long list breaks after the column that passes 70, never after the last",
         {u"column_number_one_is_long"_s, u"column_number_two_is_long"_s, u"column_number_three_long"_s,
          u"last"_s},
         {u"    (column_number_one_is_long,column_number_two_is_long,column_number_three_long,"_s,
          u"    last)"_s}},
        {"the column passing 70 being the last keeps the line whole",
         {u"column_number_one_is_long"_s, u"column_number_two_is_long"_s, u"column_number_three_long"_s},
         {u"    (column_number_one_is_long,column_number_two_is_long,column_number_three_long)"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewColumnListLines(c.columns), c.lines) << c.what;
}

TEST_F(ViewDDL, FullTextOfAView)
{
    TViewText v = view();
    v.ColumnList = true;
    v.Comment = u"it's"_s;
    // The comment of column a equals its saved one and is written all the same, because a CREATE
    // has to carry everything. The second column has no comment and gets no statement.
    v.Columns = {{u"a"_s, u"col a"_s, u"col a"_s}, {u"B b"_s, QString(), QString()}};
    const struct {
        const char *what;
        TViewOptionEdit options;
        // The lines expected between the column list and AS. The separator starts the second
        // option's line, so an option standing alone has no comma.
        QStringList withBlock;
    } cases[] = {
        {"no options", options(true, false, false, {}, {}), {}},
        {"both options", options(true, true, true, u"true"_s, u"local"_s),
         {u"WITH("_s, u" security_barrier = 'true'"_s, u" ,  check_option = 'local'"_s, u")"_s}},
        {"check option alone", options(true, false, true, {}, u"cascaded"_s),
         {u"WITH("_s, u" check_option = 'cascaded'"_s, u")"_s}},
        {"an option emptied in its box is left out", options(true, true, true, u""_s, u"local"_s),
         {u"WITH("_s, u" check_option = 'local'"_s, u")"_s}},
        {"a server before 9.4 writes none", options(false, true, true, u"true"_s, u"local"_s), {}},
    };
    for (const auto &c : cases) {
        // Comments follow the CREATE, the view's before the columns', each with a semicolon entry
        // of its own.
        const QStringList expected = QStringList{u"CREATE OR REPLACE VIEW s.v"_s, u"    (a,\"B b\")"_s} + c.withBlock
                                     + QStringList{u"AS"_s, u" SELECT t.a"_s, u"   FROM s.t;"_s, u";"_s,
                                                   u"COMMENT ON VIEW s.v IS 'it''s'"_s, u";"_s,
                                                   u"COMMENT ON COLUMN s.v.a IS 'col a'"_s, u";"_s};
        EXPECT_EQ(ViewCreateLines(v, c.options), expected) << c.what;
    }
}

// A view's column takes a default only once the view is there; a column without one and a
// column without a name write none.
TEST_F(ViewDDL, ColumnDefaultsFollowTheView)
{
    TViewText v = view();
    // Four columns for four outcomes: comment and default, default alone, neither, and a default
    // without a column name. The last two write nothing, and the comments come before the
    // defaults.
    v.Columns = {{u"a"_s, u"col a"_s, u"col a"_s, u"'x'::text"_s},
                 {u"B b"_s, QString(), QString(), u"s.next_code()"_s},
                 {u"select"_s, QString(), QString(), QString()},
                 {QString(), QString(), QString(), u"1"_s}};
    // ColumnList is not set in this form, so no list of names stands between the view's name and
    // AS.
    EXPECT_EQ(ViewCreateLines(v, options(true, false, false, {}, {})),
              QStringList({u"CREATE OR REPLACE VIEW s.v"_s, u"AS"_s, u" SELECT t.a"_s, u"   FROM s.t;"_s, u";"_s,
                           u"COMMENT ON COLUMN s.v.a IS 'col a'"_s, u";"_s,
                           u"ALTER VIEW s.v ALTER COLUMN a SET DEFAULT 'x'::text"_s, u";"_s,
                           u"ALTER VIEW s.v ALTER COLUMN \"B b\" SET DEFAULT s.next_code()"_s, u";"_s}));
}

// A view that reads itself is made first as a stand-in of typed NULLs under its columns'
// names, each name and collation as the catalog holds it.
TEST_F(ViewDDL, StandInOfAViewThatReadsItself)
{
    const struct {
        const char *what;
        // The raw catalog name, not a quoted one. A name that itself contains quotes, "sv", is
        // therefore quoted again with its own quotes doubled.
        QString name;
        // Each column gives name, type, collation schema and collation name. An empty collation
        // leaves out COLLATE; a given one is written after the cast and before AS.
        QList<TViewStandInColumn> columns;
        QStringList lines;
    } cases[] = {
        {"one column", u"sv"_s, {{u"x"_s, u"integer"_s, {}, {}}},
         {u"CREATE VIEW s.sv AS"_s, u"SELECT NULL::integer AS x"_s, u";"_s}},
        {"typed modifiers, a user's type and a collation other than the type's", u"sv"_s,
         {{u"Mixed"_s, u"numeric(5,2)"_s, {}, {}},
          {u"y"_s, u"text"_s, u"pg_catalog"_s, u"C"_s},
          {u"r"_s, u"rt.floatrange[]"_s, {}, {}}},
         {u"CREATE VIEW s.sv AS"_s,
          u"SELECT NULL::numeric(5,2) AS \"Mixed\", NULL::text COLLATE pg_catalog.\"C\" AS y, "
          "NULL::rt.floatrange[] AS r"_s,
          u";"_s}},
        {"names that look quoted or carry SQL stay the catalog's", u"\"sv\""_s,
         {{u"a;drop table victim;--"_s, u"integer"_s, {}, {}}, {u"select"_s, u"text"_s, {}, {}}},
         {u"CREATE VIEW s.\"\"\"sv\"\"\" AS"_s,
          u"SELECT NULL::integer AS \"a;drop table victim;--\", NULL::text AS \"select\""_s, u";"_s}},
    };
    for (const auto &c : cases) {
        TViewText v = view();
        v.Name = c.name;
        EXPECT_EQ(ViewStandInLines(v, c.columns), c.lines) << c.what;
    }
}

TEST_F(ViewDDL, ChangeStatementsForEachKindOfChange)
{
    // Every row is compared with the same saved state: comment "old", barrier "true", check option
    // "local" and column comment "c". Only fields that differ from it give a statement.
    const struct {
        const char *what;
        bool enable;
        QString comment;
        // For an option, emptying the box means RESET and any other change means SET. An emptied
        // comment is different: it is written as an empty literal.
        QString barrier;
        QString check;
        QString columnComment;
        QStringList lines;
    } cases[] = {
        {"nothing changed", true, u"old"_s, u"true"_s, u"local"_s, u"c"_s, {}},
        {"comment emptied gives an empty literal", true, u""_s, u"true"_s, u"local"_s, u"c"_s,
         {u"COMMENT ON VIEW s.v IS ''"_s, u";"_s}},
        {"check option emptied resets it", true, u"old"_s, u"true"_s, u""_s, u"c"_s,
         {u"ALTER VIEW s.v RESET ( check_option )"_s, u";"_s}},
        {"security barrier set", true, u"old"_s, u"false"_s, u"local"_s, u"c"_s,
         {u"ALTER VIEW s.v SET ( security_barrier = 'false' )"_s, u";"_s}},
        {"options on a server before 9.4 are never written", false, u"old"_s, u"false"_s, u""_s, u"c"_s, {}},
        {"all of them in order", true, u"new"_s, u""_s, u"cascaded"_s, u"d"_s,
         {u"COMMENT ON VIEW s.v IS 'new'"_s, u";"_s, u"ALTER VIEW s.v RESET ( security_barrier )"_s, u";"_s,
          u"ALTER VIEW s.v SET ( check_option = 'cascaded' )"_s, u";"_s, u"COMMENT ON COLUMN s.v.a IS 'd'"_s,
          u";"_s}},
    };
    for (const auto &c : cases) {
        TViewText v = view();
        v.SavedComment = u"old"_s;
        v.Comment = c.comment;
        v.Columns = {{u"a"_s, c.columnComment, u"c"_s}};
        TViewOptionEdit o = options(c.enable, true, true, u"true"_s, u"local"_s);
        // Only the edited side is replaced; the saved values set by options() remain as the
        // reference.
        o.SecurityBarrier = c.barrier;
        o.CheckOption = c.check;
        EXPECT_EQ(ViewChangeLines(v, o), c.lines) << c.what;
    }
}

TEST_F(ViewDDL, OptionsAreReadLineByLineInLowerCase)
{
    // The text has one option per line. Names are matched in any case, blanks round the equals
    // sign are ignored and the value comes back in lower case, so "SECURITY_BARRIER = TRUE" reads
    // as true.
    const struct {
        const char *what;
        QString text;
        bool enable;
        // These flags tell whether the option was present at all. When enable is false they stay
        // false even though the text names the option.
        bool barrier, check;
        QString barrierValue, checkValue;
    } cases[] = {
        {"both", u"security_barrier=true\r\ncheck_option=local"_s, true, true, true, u"true"_s, u"local"_s},
        {"upper case found and lowered", u"SECURITY_BARRIER = TRUE"_s, true, true, false, u"true"_s, QString()},
        {"none", QString(), true, false, false, QString(), QString()},
        {"not read before 9.4", u"check_option=local"_s, false, false, false, QString(), QString()},
    };
    for (const auto &c : cases) {
        const TViewOptions o = ReadViewOptions(c.text, c.enable);
        EXPECT_EQ(o.bUseSecurityBarrier, c.barrier) << c.what;
        EXPECT_EQ(o.bUseCheckOption, c.check) << c.what;
        EXPECT_EQ(o.SecurityBarrier, c.barrierValue) << c.what;
        EXPECT_EQ(o.CheckOption, c.checkValue) << c.what;
    }
}

TEST_F(ViewDDL, TypeCellsOfTheColumnGrid)
{
    const struct {
        QString plain, full;
        // The modifiers follow PostgreSQL's encoding, which adds 4. For numeric(10,2), 655366 less
        // 4 is 655362, with 10 in the upper 16 bits and 2 in the lower; for varchar, 24 less 4 is
        // 20. -1 means no modifier.
        int typmod;
        // The length normally gets a cell of its own, but a timestamp's precision sits in the
        // middle of the type's name and so stays in the type cell.
        QString type, length;
    } cases[] = {
        {u"timestamp without time zone"_s, u"timestamp(3) without time zone"_s, 3, u"timestamp(3) without time zone"_s, {}},
        {u"numeric"_s, u"numeric(10,2)"_s, (10 << 16) + 2 + 4, u"numeric"_s, u"10,2"_s},
        {u"character varying"_s, u"character varying(20)"_s, 24, u"character varying"_s, u"20"_s},
        {u"text"_s, u"text"_s, -1, u"text"_s, {}},
    };
    for (const auto &c : cases) {
        const TViewTypeCells cells = ViewColumnTypeCells(c.plain, c.full, c.typmod);
        EXPECT_EQ(cells.Type, c.type) << c.full.toStdString();
        EXPECT_EQ(cells.Length, c.length) << c.full.toStdString();
    }
}

TEST_F(ViewDDL, MaterializedViewText)
{
    // The semicolon inside the literal has to stay while the closing one goes, so the text cannot
    // simply be cut at the first semicolon.
    TViewText v = view(u" SELECT ';' AS semi,\n    t.a\n   FROM s.t;"_s);
    v.Prefix = u"s."_s;
    v.Name = u"m"_s;
    v.Comment = u"mv"_s;
    const QStringList head{u"CREATE MATERIALIZED VIEW s.m"_s, u"WITH (autovacuum_enabled = false)"_s, u"AS"_s,
                           u" SELECT ';' AS semi,"_s, u"    t.a"_s, u"   FROM s.t"_s};
    // Comment and privileges come after the statement's semicolon because they need the
    // materialized view to exist.
    const QStringList tail{u";"_s, u"COMMENT ON MATERIALIZED VIEW s.m IS 'mv'"_s, u";"_s, u"GRANT SELECT ON TABLE s.m TO r"_s,
                           u";"_s};
    EXPECT_EQ(MViewCreateLines(v, {u"WITH (autovacuum_enabled = false)"_s}, true, {u"GRANT SELECT ON TABLE s.m TO r"_s, u";"_s}),
              head + tail);
    // WITH NO DATA belongs to the CREATE itself and so stands between the query and the semicolon.
    // That is why the definition's own closing semicolon has to be removed.
    EXPECT_EQ(MViewCreateLines(v, {u"WITH (autovacuum_enabled = false)"_s}, false, {u"GRANT SELECT ON TABLE s.m TO r"_s, u";"_s}),
              head + QStringList{u"WITH NO DATA"_s} + tail);

    // Makes the comment count as unchanged, so that only the tablespace can give a statement
    // below.
    v.SavedComment = v.Comment;
    // The chosen tablespace comes first, the saved one second.
    EXPECT_EQ(MViewChangeLines(v, {}, u"fast"_s, u"pg_default"_s),
              QStringList({u"ALTER MATERIALIZED VIEW s.m SET TABLESPACE fast"_s, u";"_s}));
    // An empty choice writes nothing, even though it differs from the saved "fast".
    EXPECT_EQ(MViewChangeLines(v, {}, u""_s, u"fast"_s), QStringList());
    // The expected text starts with a blank, and the comparison is exact.
    EXPECT_EQ(MViewDropStatement(u"s."_s, u"m"_s), u" DROP MATERIALIZED VIEW s.m"_s);
    EXPECT_EQ(MViewRefreshStatement(u"s."_s, u"M m"_s, true), u"REFRESH MATERIALIZED VIEW s.\"M m\" WITH NO DATA"_s);
    EXPECT_EQ(MViewRefreshStatement(u"s."_s, u"m"_s, false), u"REFRESH MATERIALIZED VIEW s.m"_s);
}

TEST_F(ViewDDL, NewOnesTemplateAndItsRenaming)
{
    // The two templates break differently: a view has AS at the end of its first line, a
    // materialized view has it at the start of the second.
    QStringList lines = NewViewSourceLines(u"VIEW"_s, u"public"_s, u"orders"_s);
    EXPECT_EQ(lines, QStringList({u"CREATE VIEW public.orders AS"_s, u"SELECT"_s}));
    EXPECT_EQ(NewViewSourceLines(u"MATERIALIZED VIEW"_s, u"public"_s, u"Big"_s),
              QStringList({u"CREATE MATERIALIZED VIEW public.\"Big\""_s, u"AS SELECT"_s}));
    lines << u"FROM public.orders"_s;
    // Only the first match in the whole list changes. The FROM line added above also contains
    // .orders and has to keep it, since it names the table being read and not the new view.
    EXPECT_TRUE(ReplaceFirstOccurrence(lines, u".orders"_s, u".orders2"_s));
    EXPECT_EQ(lines, QStringList({u"CREATE VIEW public.orders2 AS"_s, u"SELECT"_s, u"FROM public.orders"_s}));
    // The search ignores case: PUBLIC. finds public. in the first line.
    EXPECT_TRUE(ReplaceFirstOccurrence(lines, u"PUBLIC."_s, u"s."_s));
    EXPECT_EQ(lines.first(), u"CREATE VIEW s.orders2 AS"_s);
    // False reports that the text was not found.
    EXPECT_FALSE(ReplaceFirstOccurrence(lines, u".nothing"_s, u".x"_s));
}

} // namespace
