// What a server of a given version offers: every branch on the server's version asks
// this table by the feature's name, so each boundary is written once and both ways of
// asking ("has it" / "has it not yet") meet at the same number.
#pragma once

#include <array>
#include <cstddef>

// Versions are the server's version number (server_version_num: 90300 is 9.3.0,
// 150004 is 15.4); Advanced Server numbers its releases as PostgreSQL does.
enum class TServerFeature {
    // 8.x
    TypeEditor, // the type window's forms of CREATE TYPE
    StatsPack,  // Advanced Server's statement statistics snapshots
    // 9.0
    InternalTriggers, // pg_trigger.tgisinternal
    // 9.1
    UnloggedTables,             // relpersistence, pg_dump --no-unlogged-table-data
    StandardConformingStrings,  // on by default: a backslash in a literal is a plain character
    CopyEncoding,               // COPY ... ENCODING
    ViewTriggers,               // INSTEAD OF triggers on views
    ReplicationRoles,           // the REPLICATION role attribute
    SecurityLabels,             // pg_dump/pg_restore --no-security-labels
    DirectoryDumpFormat,        // pg_dump/pg_restore format "directory"
    QuoteAllIdentifiers,        // pg_dump --quote-all-identifiers
    SerializableDeferrable,     // pg_dump --serializable-deferrable
    DatabaseConflictStatistics, // pg_stat_database.conflicts and stats_reset
    VacuumCounts,               // pg_stat_all_tables.vacuum_count and the other counts
    // 9.2
    TypePrivileges,             // GRANT ... ON TYPE, pg_type.typacl
    TablespaceLocationFunction, // pg_tablespace_location() in place of spclocation
    ActivityStateColumns,       // pg_stat_activity.pid, query, state (was procpid, current_query, waiting)
    DumpSections,               // pg_dump/pg_restore --section
    DatabaseIoStatistics,       // pg_stat_database.temp_files, deadlocks, blk_read_time ...
    RenameConstraint,           // ALTER TABLE ... RENAME CONSTRAINT
    PackageNamespaceType,       // Advanced Server's pg_namespace.nspobjecttype
    // 9.3
    MaterializedViews, // relkind 'm', CREATE MATERIALIZED VIEW
    UpdatableViews,    // simple views take INSERT, UPDATE and DELETE
    // 9.4
    AggregateObjects,          // aggregates listed as objects of their own (moving-aggregate columns)
    DumpIfExists,              // pg_dump/pg_restore --if-exists
    AlterSystem,               // ALTER SYSTEM
    ExplainExecutionTime,      // EXPLAIN ANALYZE says "Execution time:" (was "Total runtime:")
    ViewOptions,               // WITH CHECK OPTION and the view options of the view window
    TablespaceMove,            // ALTER TABLESPACE ... MOVE
    TablespaceOptionsInCreate, // CREATE TABLESPACE ... WITH (options)
    ModifiedSinceAnalyze,      // pg_stat_all_tables.n_mod_since_analyze
    // 9.5
    RowSecurity,          // row-level security and policies
    BrinIndexes,          // USING brin
    RoleCatupdateRemoved, // pg_authid lost rolcatupdate
    AlterTableSetLogged,  // ALTER TABLE ... SET LOGGED / UNLOGGED
    SettingsPendingRestart, // pg_settings.pending_restart
    ObjectAddresses,        // pg_get_object_address(), pg_identify_object_as_address()
    // 9.6
    ParallelAggregates,      // aggcombinefn, aggserialfn, aggdeserialfn, proparallel
    AccessMethodHandlers,    // pg_am.amhandler in place of the amgettuple columns
    TransactionIdIfAssigned, // txid_current_if_assigned()
    ActivityWaitEvents,      // pg_stat_activity.wait_event_type, wait_event; pg_blocking_pids()
    // 10
    IdentityColumns,    // attidentity
    PartitionedTables,  // relkind 'p', relispartition, pg_partitioned_table
    TransitionTables,   // REFERENCING OLD/NEW TABLE of triggers
    PermissivePolicies, // pg_policy.polpermissive
    SequenceCatalog,    // pg_sequence and the pg_sequences view
    RecycleBin,         // the recycle-bin entries: the dust-box action, the data-pump table list
    // 11
    Procedures,            // CREATE PROCEDURE (Advanced Server: its own procedures, always)
    ProcedureKind,         // pg_proc.prokind, on both servers (before: proisagg, proiswindow)
    CoveringIndexes,       // INCLUDE columns, pg_index.indnkeyatts
    PartitionedIndexes,    // indexes of partitions attached to their parent's (relispartition)
    ConstraintParents,     // pg_constraint.conparentid
    PartitionDependencies, // pg_depend.deptype 'P' and 'S'
    AggregateFinalModify,  // pg_aggregate.aggfinalmodify and aggmfinalmodify
    InfiniteCacheRemoved,  // Advanced Server's pg_stat_database lost blks_icache_hit
    WaitStates,            // Advanced Server's wait states (Advanced Server only)
    // 12
    GeneratedColumns,          // attgenerated
    TableOidsRemoved,          // WITH OIDS and COPY/pg_dump OIDS are gone
    ChecksumFailureStatistics, // pg_stat_database.checksum_failures
    ApplicationNameAtLogon,    // the connection window sets application_name again after logon
                               // (the session has carried it from its connect on since 9.0)
    // 13
    TriggerParents,     // pg_trigger.tgparentid
    StatementExecTime,  // pg_stat_statements.total_exec_time (was total_time)
    InsertsSinceVacuum, // pg_stat_all_tables.n_ins_since_vacuum
    // 14
    ColumnCompression,  // pg_attribute.attcompression
    Multiranges,        // pg_range.rngmultitypid
    OutArgumentsInCall, // CALL takes a procedure's OUT arguments
    SessionStatistics,  // pg_stat_database.session_time and the other session figures
    MissingObjectsDescribed, // pg_describe_object() answers NULL for an object that is not there
    // 15
    DatabaseLastSysOidRemoved, // pg_database lost datlastsysoid
    ForeignKeySetColumns,      // ON DELETE SET NULL / SET DEFAULT (columns)
    Count
};

// How Advanced Server differs from PostgreSQL for a feature.
enum class TServerFeatureOn {
    Both,                 // from the version on, on either server
    AdvancedServerAlways, // PostgreSQL from the version on; Advanced Server whatever its version
    AdvancedServerOnly,   // Advanced Server from the version on; never PostgreSQL
};

struct TServerFeatureRow {
    TServerFeature Feature;
    int Version;
    TServerFeatureOn On = TServerFeatureOn::Both;
};

// In the order of TServerFeature (a static_assert below keeps it so).
inline constexpr std::array<TServerFeatureRow, static_cast<std::size_t>(TServerFeature::Count)> ServerFeatures {{
    {TServerFeature::TypeEditor, 80000},
    {TServerFeature::StatsPack, 80107},
    {TServerFeature::InternalTriggers, 90000},
    {TServerFeature::UnloggedTables, 90100},
    {TServerFeature::StandardConformingStrings, 90100},
    {TServerFeature::CopyEncoding, 90100},
    {TServerFeature::ViewTriggers, 90100},
    {TServerFeature::ReplicationRoles, 90100},
    {TServerFeature::SecurityLabels, 90100},
    {TServerFeature::DirectoryDumpFormat, 90100},
    {TServerFeature::QuoteAllIdentifiers, 90100},
    {TServerFeature::SerializableDeferrable, 90100},
    {TServerFeature::DatabaseConflictStatistics, 90100},
    {TServerFeature::VacuumCounts, 90100},
    {TServerFeature::TypePrivileges, 90200},
    {TServerFeature::TablespaceLocationFunction, 90200},
    {TServerFeature::ActivityStateColumns, 90200},
    {TServerFeature::DumpSections, 90200},
    {TServerFeature::DatabaseIoStatistics, 90200},
    {TServerFeature::RenameConstraint, 90200},
    {TServerFeature::PackageNamespaceType, 90200},
    {TServerFeature::MaterializedViews, 90300},
    {TServerFeature::UpdatableViews, 90300},
    {TServerFeature::AggregateObjects, 90400},
    {TServerFeature::DumpIfExists, 90400},
    {TServerFeature::AlterSystem, 90400},
    {TServerFeature::ExplainExecutionTime, 90400},
    {TServerFeature::ViewOptions, 90400},
    {TServerFeature::TablespaceMove, 90400},
    {TServerFeature::TablespaceOptionsInCreate, 90400},
    {TServerFeature::ModifiedSinceAnalyze, 90400},
    {TServerFeature::RowSecurity, 90500},
    {TServerFeature::BrinIndexes, 90500},
    {TServerFeature::RoleCatupdateRemoved, 90500},
    {TServerFeature::AlterTableSetLogged, 90500},
    {TServerFeature::SettingsPendingRestart, 90500},
    {TServerFeature::ObjectAddresses, 90500},
    {TServerFeature::ParallelAggregates, 90600},
    {TServerFeature::AccessMethodHandlers, 90600},
    {TServerFeature::TransactionIdIfAssigned, 90600},
    {TServerFeature::ActivityWaitEvents, 90600},
    {TServerFeature::IdentityColumns, 100000},
    {TServerFeature::PartitionedTables, 100000},
    {TServerFeature::TransitionTables, 100000},
    {TServerFeature::PermissivePolicies, 100000},
    {TServerFeature::SequenceCatalog, 100000},
    {TServerFeature::RecycleBin, 100000},
    {TServerFeature::Procedures, 110000, TServerFeatureOn::AdvancedServerAlways},
    {TServerFeature::ProcedureKind, 110000},
    {TServerFeature::CoveringIndexes, 110000},
    {TServerFeature::PartitionedIndexes, 110000},
    {TServerFeature::ConstraintParents, 110000},
    {TServerFeature::PartitionDependencies, 110000},
    {TServerFeature::AggregateFinalModify, 110000},
    {TServerFeature::InfiniteCacheRemoved, 110000},
    {TServerFeature::WaitStates, 110000, TServerFeatureOn::AdvancedServerOnly},
    {TServerFeature::GeneratedColumns, 120000},
    {TServerFeature::TableOidsRemoved, 120000},
    {TServerFeature::ChecksumFailureStatistics, 120000},
    {TServerFeature::ApplicationNameAtLogon, 120000},
    {TServerFeature::TriggerParents, 130000},
    {TServerFeature::StatementExecTime, 130000},
    {TServerFeature::InsertsSinceVacuum, 130000},
    {TServerFeature::ColumnCompression, 140000},
    {TServerFeature::Multiranges, 140000},
    {TServerFeature::OutArgumentsInCall, 140000},
    {TServerFeature::SessionStatistics, 140000},
    {TServerFeature::MissingObjectsDescribed, 140000},
    {TServerFeature::DatabaseLastSysOidRemoved, 150000},
    {TServerFeature::ForeignKeySetColumns, 150000},
}};

constexpr bool ServerFeaturesInOrder()
{
    for (std::size_t i = 0; i < ServerFeatures.size(); ++i)
        if (static_cast<std::size_t>(ServerFeatures[i].Feature) != i || ServerFeatures[i].Version <= 0)
            return false;
    return true;
}
static_assert(ServerFeaturesInOrder(), "ServerFeatures must list every feature once, in enum order");

// The first server version that has the feature.
constexpr int ServerFeatureVersion(TServerFeature Feature)
{
    return ServerFeatures[static_cast<std::size_t>(Feature)].Version;
}

// Whether a server of Version (AdvancedServer: its version text names Advanced Server)
// has the feature. Without AdvancedServer the answer is PostgreSQL's, which is also
// Advanced Server's for every feature that does not say otherwise.
constexpr bool ServerHas(TServerFeature Feature, int Version, bool AdvancedServer = false)
{
    const TServerFeatureRow &row = ServerFeatures[static_cast<std::size_t>(Feature)];
    const bool reached = Version >= row.Version;
    switch (row.On) {
    case TServerFeatureOn::AdvancedServerAlways:
        return AdvancedServer || reached;
    case TServerFeatureOn::AdvancedServerOnly:
        return AdvancedServer && reached;
    case TServerFeatureOn::Both:
        break;
    }
    return reached;
}
