// The ANALYZE dialog's statements: names quoted as the catalog holds them, the column
// list, and materialized views only where the server has them.
#include "monitor/analyzesql.h"

#include "support/scopedvalue.h"

#include "core/ktoptions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct AnalyzeCase {
    const char *name;
    QString schema;
    QString table;
    // Left empty, the statement gets no column list at all.
    QStringList columns;
    QString expected;
};

// A plain lower-case name goes in bare; a capital, a blank or a quote puts it in double quotes,
// with inner quotes doubled. So a"b becomes "a""b", and a name that itself begins and ends with
// quotes is taken as raw text, not as already quoted.
const AnalyzeCase kAnalyzeCases[] = {
    {"plainNames", u"public"_s, u"orders"_s, {}, u"ANALYZE public.orders"_s},
    {"mixedCaseAndBlanks", u"Sales"_s, u"Order Items"_s, {}, u"ANALYZE \"Sales\".\"Order Items\""_s},
    {"columnsWithoutBlanks", u"s"_s, u"t"_s, {u"id"_s, u"Name"_s, u"a\"b"_s}, u"ANALYZE s.t (id,\"Name\",\"a\"\"b\")"_s},
    {"quotedLookingName", u"s"_s, u"\"x\""_s, {}, u"ANALYZE s.\"\"\"x\"\"\""_s},
};

class AnalyzeSQLTest : public ::testing::TestWithParam<AnalyzeCase> {};

TEST_P(AnalyzeSQLTest, Statement)
{
    // Names the server reads back unchanged stay as they are.
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    EXPECT_EQ(AnalyzeSQL(GetParam().schema, GetParam().table, GetParam().columns), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, AnalyzeSQLTest, ::testing::ValuesIn(kAnalyzeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AnalyzeSQL, MaterializedViewsFrom93)
{
    // 90300 is the server's number for PostgreSQL 9.3, the first release with materialized views,
    // relkind 'm'. Below it neither statement may ask for them.
    EXPECT_TRUE(AnalyzeColumnListSQL(90300).contains(u"(C.relkind = 'r' OR C.relkind = 'v' OR C.relkind = 'm')"_s));
    EXPECT_TRUE(AnalyzeColumnListSQL(90200).contains(u"(C.relkind = 'r' OR C.relkind = 'v')"_s));
    // The names stay parameters here, so they need no quoting, and plain views are not accepted as
    // they are in the column list.
    EXPECT_EQ(AnalyzeTableExistsSQL(150000),
              u"  SELECT relname, nspname FROM pg_class c LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace "
              "WHERE 0 = 0 AND (c.relkind = 'r' OR C.relkind = 'm') AND nspname = :SCHEMA_NAME AND relname = :TBL_NAME"_s);
    EXPECT_FALSE(AnalyzeTableExistsSQL(90200).contains(u"'m'"_s));
}

} // namespace
