// The aggregate editor's texts without a server: the header's argument list (ORDER BY
// after the direct arguments, VARIADIC, names, no arguments), the CREATE AGGREGATE lines
// of each kind, DROP, the template and the CREATE lines following the name boxes.
#include "programs/aggregatesql.h"

#include "core/ktoptions.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// The defaults describe a plain unnamed input argument. Setting order marks an argument as
// belonging behind ORDER BY; the direct ones come first in the array.
TFuncArgument arg(const char *type, bool order = false, const char *mode = "i", const char *name = "")
{
    TFuncArgument a;
    a.strTypeNaCon = QString::fromUtf8(type);
    a.blnOrder = order;
    a.strMode = QString::fromLatin1(mode);
    a.strArgName = QString::fromUtf8(name);
    return a;
}

// Names are quoted only where they must be, so the expected texts read plainly.
class AggregateSql : public ::testing::Test {
protected:
    // A fixture member is constructed before the test body runs, so the setting already holds when
    // a test builds its first text.
    ScopedValue<bool> lower{Option.UseLowerName, false};
};

TEST_F(AggregateSql, HeaderArgumentsPlaceOrderByAfterTheDirectOnes)
{
    // The flags in the array decide where ORDER BY goes, and the kind decides whether a list is
    // repeated. With no direct argument the text is "( ORDER BY anyelement)", because ORDER BY
    // brings its own leading space. One variadic argument of a hypothetical-set aggregate stands
    // for both lists and is written on both sides, while the same array with kind "n" is written
    // once.
    const struct {
        const char *what;
        FncArgArray args;
        const char *kind;
        const char *expected;
    } cases[] = {
        {"no arguments", {}, "n", "(*)"},
        {"one", {arg("integer")}, "n", "(integer)"},
        {"two", {arg("integer"), arg("text")}, "n", "(integer, text)"},
        {"named", {arg("integer", false, "i", "Qty")}, "n", "(\"Qty\" integer)"},
        {"variadic", {arg("text[]", false, "v", "items")}, "n", "(VARIADIC items text[])"},
        {"one direct, one aggregated", {arg("double precision"), arg("anyelement", true)}, "o",
         "(double precision ORDER BY anyelement)"},
        {"aggregated only", {arg("anyelement", true)}, "o", "( ORDER BY anyelement)"},
        {"two direct, one aggregated", {arg("integer"), arg("text"), arg("text", true)}, "o",
         "(integer, text ORDER BY text)"},
        {"one direct, two aggregated", {arg("integer"), arg("text", true), arg("text", true)}, "o",
         "(integer ORDER BY text, text)"},
        {"hypothetical over one variadic list", {arg("\"any\"", false, "v")}, "h",
         "(VARIADIC \"any\" ORDER BY VARIADIC \"any\")"},
        {"a normal variadic aggregate stays one list", {arg("\"any\"", false, "v")}, "n", "(VARIADIC \"any\")"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AggregateArgumentText(c.args, QString::fromLatin1(c.kind)), QString::fromUtf8(c.expected))
            << c.what;
}

TEST_F(AggregateSql, CreateLinesOfEachKind)
{
    // Sets nearly everything, so the expected lines show what is left out as well as what is
    // written. The names and the initial condition also exercise quoting: "Fin" needs double
    // quotes for its capital, and "it's" is written 'it''s'.
    TRecAgrInf moving;
    moving.Kind = u"n"_s;
    moving.SfuncNm = u"add"_s;
    moving.SfuncSchema = u"s"_s;
    moving.SType = u"bigint"_s;
    moving.SSpace = 16;
    moving.FinalFuncNm = u"fin"_s;
    moving.FinalFuncSchema = u"s"_s;
    moving.FinalFuncExtra = true;
    // Read-only is the server's default for a normal aggregate, so no FINALFUNC_MODIFY line is
    // expected; the same goes for MFinalModify below.
    moving.FinalModify = u"r"_s;
    moving.InitCond = u"it's"_s;
    moving.InitCondSet = true;
    moving.MsFuncNm = u"add"_s;
    moving.MsFuncSchema = u"s"_s;
    moving.MinVFuncNm = u"sub"_s;
    moving.MinVFuncSchema = u"s"_s;
    moving.MSType = u"bigint"_s;
    moving.MSSpace = 8;
    moving.MFinalFuncNm = u"Fin"_s;
    moving.MFinalFuncSchema = u"s"_s;
    moving.MFinalFuncExtra = true;
    moving.MFinalModify = u"r"_s;
    moving.MInitCond = u"0"_s;
    moving.MInitCondSet = true;
    moving.SortOption = u">"_s;
    // Unsafe is the default of CREATE AGGREGATE and gives no PARALLEL line. The value "s" in the
    // last case gives PARALLEL = SAFE.
    moving.Parallel = u"u"_s;

    // A copy that keeps the moving-aggregate fields and the sort operator filled in, so the test
    // shows that the kind suppresses those lines and not empty fields.
    TRecAgrInf ordered = moving;
    ordered.Kind = u"o"_s;
    // Read-write is the default for ordered-set aggregates, so this value also gives no line,
    // whereas the hypothetical copy with "s" gets FINALFUNC_MODIFY = SHAREABLE.
    ordered.FinalModify = u"w"_s;
    TRecAgrInf hypothetical = ordered;
    hypothetical.Kind = u"h"_s;
    hypothetical.FinalModify = u"s"_s;

    // The transition function has no schema here and is expected bare, as textcat, without a
    // leading dot.
    TRecAgrInf bare;
    bare.Kind = u"n"_s;
    bare.SfuncNm = u"textcat"_s;
    bare.SType = u"text"_s;
    // An empty initial condition is one: a missing one starts the state as NULL.
    bare.InitCondSet = true;
    bare.CombineFuncNm = u"comb"_s;
    bare.CombineFuncSchema = u"s"_s;
    bare.Parallel = u"s"_s;
    bare.FinalModify = u"r"_s;

    // SORTOP stands in this list although it is no moving option, because of these cases the
    // normal kind alone writes it.
    const QStringList movingOptions = {u", MSFUNC        = s.add"_s,         u", MINVFUNC      = s.sub"_s,
                                       u", MSTYPE        = bigint"_s,        u", MSSPACE       = 8"_s,
                                       u", MFINALFUNC    = s.\"Fin\""_s,     u", MFINALFUNC_EXTRA"_s,
                                       u", MINITCOND     = '0'"_s,           u", SORTOP        = '>'"_s};
    // The first option starts with two spaces where the others have a comma and a space, which
    // keeps the names in one column. The lines shared by the three larger cases come before
    // FINALFUNC_MODIFY and INITCOND, so the order of the options is checked too.
    const QStringList common = {u"  SFUNC         = s.add"_s, u", STYPE         = bigint"_s,
                                u", SSPACE        = 16"_s,    u", FINALFUNC     = s.fin"_s,
                                u", FINALFUNC_EXTRA"_s};
    const struct {
        const char *what;
        TRecAgrInf info;
        FncArgArray args;
        QStringList expected;
    } cases[] = {
        {"moving aggregate", moving, {arg("integer")},
         QStringList{u"CREATE AGGREGATE s.agg(integer)"_s, u"("_s} + common
             + QStringList{u", INITCOND      = 'it''s'"_s} + movingOptions + QStringList{u")"_s, u";"_s}},
        {"ordered-set: no moving options", ordered, {arg("double precision"), arg("anyelement", true)},
         QStringList{u"CREATE AGGREGATE s.agg(double precision ORDER BY anyelement)"_s, u"("_s} + common
             + QStringList{u", INITCOND      = 'it''s'"_s, u")"_s, u";"_s}},
        {"hypothetical-set with a shareable final function", hypothetical,
         {arg("integer"), arg("integer", true)},
         QStringList{u"CREATE AGGREGATE s.agg(integer ORDER BY integer)"_s, u"("_s} + common
             + QStringList{u", FINALFUNC_MODIFY = SHAREABLE"_s, u", INITCOND      = 'it''s'"_s,
                           u", HYPOTHETICAL"_s, u")"_s, u";"_s}},
        {"empty initial condition, combine function, parallel safe", bare, {},
         {u"CREATE AGGREGATE s.agg(*)"_s, u"("_s, u"  SFUNC         = textcat"_s, u", STYPE         = text"_s,
          u", INITCOND      = ''"_s, u", COMBINEFUNC   = s.comb"_s, u", PARALLEL      = SAFE"_s, u")"_s, u";"_s}},
    };
    // The schema is passed as a finished prefix with its dot, "s.", and the name bare. The drop
    // function below takes the schema without the dot.
    for (const auto &c : cases)
        EXPECT_EQ(AggregateCreateLines(u"s."_s, u"agg"_s, c.args, c.info), c.expected) << c.what;
}

TEST_F(AggregateSql, DropNamesTheSignatureAsTheCaptionDoes)
{
    // The type list is placed between the parentheses as it is given, leading space included. Only
    // an empty list is replaced, by the star that an aggregate without arguments needs.
    const struct {
        const char *typLst;
        const char *expected;
    } cases[] = {
        {"int4", " DROP AGGREGATE s.\"Agg\"(int4)"},
        {"", " DROP AGGREGATE s.\"Agg\"(*)"},
        {"float8 ORDER BY anyelement", " DROP AGGREGATE s.\"Agg\"(float8 ORDER BY anyelement)"},
        {" ORDER BY anyelement", " DROP AGGREGATE s.\"Agg\"( ORDER BY anyelement)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AggregateDropStatement(u"s"_s, u"Agg"_s, QString::fromUtf8(c.typLst)), QString::fromUtf8(c.expected));
}

TEST_F(AggregateSql, TemplateOffersThreeForms)
{
    // The name arrives already quoted and must not be quoted a second time.
    const QStringList lines = AggregateTemplateLines(u"s"_s, u"\"N\""_s);
    // Indexes 0 to 18 hold the plain form, 20 onwards the ORDER BY form and 33 to 52 the old
    // syntax. A line added to one form shifts the positions checked after it.
    EXPECT_EQ(lines.size(), 53);
    EXPECT_EQ(lines.at(0), u"-- ORDER BYなしの場合"_s);
    EXPECT_EQ(lines.at(1), u"CREATE AGGREGATE s.\"N\"() /* (引数, 引数...) */"_s);
    EXPECT_EQ(lines.at(3), u"   SFUNC             = sfunc"_s);
    EXPECT_EQ(lines.at(5), u"   -- 以下、必要な項目のみ設定し、不要な項目は削除して下さい。"_s);
    EXPECT_EQ(lines.at(18), u")"_s);
    EXPECT_EQ(lines.at(19), QString());
    EXPECT_EQ(lines.at(20), u"-- ORDER BYありの場合"_s);
    EXPECT_EQ(lines.at(30), u",  HYPOTHETICAL"_s);
    EXPECT_EQ(lines.at(33), u"-- 旧構文の場合"_s);
    EXPECT_EQ(lines.at(34), u"CREATE AGGREGATE s.\"N\""_s);
    EXPECT_EQ(lines.at(36), u"   BASETYPE          = base_type"_s);
    EXPECT_EQ(lines.last(), u")"_s);
    // Guidance only: no statement ends in a separator line.
    EXPECT_FALSE(lines.contains(u";"_s));
}

TEST_F(AggregateSql, CreateLinesFollowTheNameBoxes)
{
    // One replacement is made per line: of ".a(int) -- .A .a" just the first match changes, so a
    // comment further along stays as it was. The lower-case "create aggregate" line shows that
    // these keywords are matched with regard to case.
    const struct {
        const char *what;
        QStringList lines;
        const char *from;
        const char *to;
        QStringList expected;
        bool changed;
    } cases[] = {
        {"schema, every CREATE line", {u"CREATE AGGREGATE old.a(int)"_s, u"(x)"_s, u"CREATE AGGREGATE old.a"_s},
         "old.", "new.", {u"CREATE AGGREGATE new.a(int)"_s, u"(x)"_s, u"CREATE AGGREGATE new.a"_s}, true},
        {"name, found without regard to case once the line holds it",
         {u"CREATE AGGREGATE s.a(int) -- .A .a"_s}, ".a", ".b", {u"CREATE AGGREGATE s.b(int) -- .A .a"_s}, true},
        {"a line without CREATE AGGREGATE stays", {u"-- old.a"_s, u"create aggregate old.a"_s}, "old.", "new.",
         {u"-- old.a"_s, u"create aggregate old.a"_s}, false},
        {"nothing to follow", {u"CREATE AGGREGATE s.a"_s}, "x.", "y.", {u"CREATE AGGREGATE s.a"_s}, false},
    };
    for (const auto &c : cases) {
        // A copy, because the function edits the list in place and returns whether something
        // changed. The result and the list are both compared, so a false return must go with an
        // untouched list.
        QStringList lines = c.lines;
        EXPECT_EQ(ReplaceInCreateLines(lines, QString::fromUtf8(c.from), QString::fromUtf8(c.to)), c.changed)
            << c.what;
        EXPECT_EQ(lines, c.expected) << c.what;
    }
}

} // namespace
