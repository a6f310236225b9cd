// The server-feature table at the boundaries that matter: the last version without a
// feature and the first with it, on PostgreSQL and on Advanced Server where they differ.
#include "platform/db/serverfeature.h"

#include <gtest/gtest.h>

namespace {

struct FeatureCase {
    const char *name;
    TServerFeature feature;
    int version;
    bool advancedServer;
    bool expected;
};

void PrintTo(const FeatureCase &c, std::ostream *os)
{
    *os << c.name;
}

// Materialized views were written both as "above 90299" and as "from 90300": the two
// rows around 9.3.0 hold both spellings to the same boundary.
const FeatureCase kCases[] = {
    {"NoServerHasNothing", TServerFeature::InternalTriggers, 0, false, false},
    {"MaterializedViewsNotOnLast92", TServerFeature::MaterializedViews, 90299, false, false},
    {"MaterializedViewsFrom930", TServerFeature::MaterializedViews, 90300, false, true},
    {"MaterializedViewsOnAPatchRelease", TServerFeature::MaterializedViews, 90324, false, true},
    {"AggregatesNotOnLast93", TServerFeature::AggregateObjects, 90399, false, false},
    {"AggregatesFrom940", TServerFeature::AggregateObjects, 90400, false, true},
    {"ActivityColumnsOldOn91", TServerFeature::ActivityStateColumns, 90124, false, false},
    {"ActivityColumnsNewFrom92", TServerFeature::ActivityStateColumns, 90200, false, true},
    {"CatupdateStillOn94", TServerFeature::RoleCatupdateRemoved, 90499, false, false},
    {"CatupdateGoneFrom95", TServerFeature::RoleCatupdateRemoved, 90500, false, true},
    {"ParallelAggregatesNotOn95", TServerFeature::ParallelAggregates, 90599, false, false},
    {"ParallelAggregatesFrom96", TServerFeature::ParallelAggregates, 90600, false, true},
    {"PartitionsNotOn96", TServerFeature::PartitionedTables, 90624, false, false},
    {"PartitionsFrom10", TServerFeature::PartitionedTables, 100000, false, true},
    // Procedures: PostgreSQL from 11 on, Advanced Server always.
    {"ProceduresNotOnPostgreSQL10", TServerFeature::Procedures, 109999, false, false},
    {"ProceduresFromPostgreSQL11", TServerFeature::Procedures, 110000, false, true},
    {"ProceduresOnOldAdvancedServer", TServerFeature::Procedures, 90600, true, true},
    // The catalog column that tells procedures apart came with 11 on both servers.
    {"ProcedureKindNotOnAdvancedServer10", TServerFeature::ProcedureKind, 109999, true, false},
    {"ProcedureKindNotOnPostgreSQL10", TServerFeature::ProcedureKind, 109999, false, false},
    {"ProcedureKindFromAdvancedServer11", TServerFeature::ProcedureKind, 110000, true, true},
    {"ProcedureKindFromPostgreSQL11", TServerFeature::ProcedureKind, 110000, false, true},
    // The recycle-bin entries go by version alone.
    {"RecycleBinNotOn96", TServerFeature::RecycleBin, 99999, false, false},
    {"RecycleBinFromPostgreSQL10", TServerFeature::RecycleBin, 100000, false, true},
    {"RecycleBinFromAdvancedServer10", TServerFeature::RecycleBin, 100000, true, true},
    // The name set again after logon from 12 on (the connect has carried it since 9.0).
    {"ApplicationNameAgainNotOn11", TServerFeature::ApplicationNameAtLogon, 119999, false, false},
    {"ApplicationNameAgainFrom12", TServerFeature::ApplicationNameAtLogon, 120000, false, true},
    // Wait states: Advanced Server from 11 on, never PostgreSQL.
    {"WaitStatesNotOnAdvancedServer10", TServerFeature::WaitStates, 109999, true, false},
    {"WaitStatesFromAdvancedServer11", TServerFeature::WaitStates, 110000, true, true},
    {"WaitStatesNeverOnPostgreSQL", TServerFeature::WaitStates, 150004, false, false},
    // Features written the same for both servers ignore which one it is.
    {"GeneratedColumnsNotOnAdvancedServer11", TServerFeature::GeneratedColumns, 110000, true, false},
    {"GeneratedColumnsFromAdvancedServer12", TServerFeature::GeneratedColumns, 120000, true, true},
    {"OidsStillOn11", TServerFeature::TableOidsRemoved, 119999, false, false},
    {"OidsGoneFrom12", TServerFeature::TableOidsRemoved, 120000, false, true},
    {"TriggerParentsNotOn12", TServerFeature::TriggerParents, 129999, false, false},
    {"TriggerParentsFrom13", TServerFeature::TriggerParents, 130000, false, true},
    {"CompressionNotOn13", TServerFeature::ColumnCompression, 139999, false, false},
    {"CompressionFrom14", TServerFeature::ColumnCompression, 140000, false, true},
    {"LastSysOidStillOn14", TServerFeature::DatabaseLastSysOidRemoved, 140011, false, false},
    {"LastSysOidGoneFrom15Beta", TServerFeature::DatabaseLastSysOidRemoved, 150000, false, true},
    // The statistics snapshots were gated "above 80106": 8.1.7 is the first that has them.
    {"StatsPackNotOn816", TServerFeature::StatsPack, 80106, true, false},
    {"StatsPackFrom817", TServerFeature::StatsPack, 80107, true, true},
};

class ServerFeatureBoundary : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(ServerFeatureBoundary, IsWhereTheServerGainedIt)
{
    const FeatureCase &c = GetParam();
    EXPECT_EQ(ServerHas(c.feature, c.version, c.advancedServer), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerFeatureBoundary, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FeatureCase> &info) { return std::string(info.param.name); });

} // namespace
