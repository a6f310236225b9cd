// The table editor's form as plain data: what the CREATE, ALTER and DROP scripts of a table
// are written from. The window fills it from its controls; tests fill it by hand or from the
// catalogs, so the DDL text is checked without a window.
// Every name in it is an exact name (sqlname.h): the window turns what the user typed into
// the name it stands for, so that a table or column named '"x"' is never taken for x.
#pragma once

#include "connection/carried.h"
#include "core/ktforms.h"
#include "relations/storagesql.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class TfraStorage;

// The cells of one row of the column grid grdColumn.
struct TTableColumnCells {
    bool Key = false;      // col 0 "主キー"
    QString Name;          // col 1 "項目名"
    QString Type;          // col 2 "型": the type as shown (format_type, or FormatTypeName with its precision)
    QString Length;        // col 3 "長さ": length, or precision "," scale
    bool NotNull = false;  // col 4 "必須"
    QString Default;       // col 5 "省略時値"; for a generated column its expression
    QString Comment;       // col 6 "コメント"

    bool operator==(const TTableColumnCells &) const = default;
};

// What the server stores for a column beyond the grid's cells. The load fills these from
// ColumnExtrasSQL (tableddl.h); the CREATE script writes them back, so a re-created or
// copied table keeps them. A row added in the window leaves them empty.
struct TTableColumnExtras {
    QString Collation;        // "schema"."name" of a collation other than the type's own; else empty
    char Identity = 0;        // attidentity: 'a' GENERATED ALWAYS, 'd' BY DEFAULT, 0 none
    QString IdentityOptions;  // the identity sequence's options, e.g. "START WITH 1 INCREMENT BY 1 ..."
    char Generated = 0;       // attgenerated: 's' stored (the Default cell holds the expression), 0 none
    int ArrayDims = 0;        // attndims: dimensions declared, which format_type writes as one "[]"
    QString IdentitySchema;   // the identity's sequence, its schema and name
    QString IdentitySequence;
    QString Compression;      // attcompression set on the column: "pglz" or "lz4"; else empty
    QString Storage;          // attstorage where it differs from the type's: PLAIN, EXTERNAL, EXTENDED or MAIN
    bool Inherited = false;   // the column comes from a parent (attinhcount > 0)
    bool InheritedOnly = false; // ...and the table does not define it itself (not attislocal)
    QStringList Options;      // attoptions as the server keeps them ("n_distinct=100")
    QList<std::pair<QString, QString>> FdwOptions;   // a foreign table's column: its options, name and value

    bool operator==(const TTableColumnExtras &) const = default;
};

// One data row of the column grid, in grid order.
struct TTableColumn {
    TTableColumnCells Cells;   // as the grid shows them now
    TTableColumnCells Saved;   // as the last load left them (TktStringGrid.Save); empty for a new row
    int Ordinal = 0;           // the row's cell object: column position at load (1, 2, ...), 0 added in the window
    TTableColumnExtras Extras;
};

// A re-creation's CREATE written as CREATE TABLE ... AS over the rows' source, for a table
// whose every column is one the rows already have: the table comes with its rows through the
// server's bulk path. Head is the CREATE line and Clauses what follows the column list
// (storage parameters, tablespace); the caller writes the column names and the SELECT. Before
// holds the statements ahead of the CREATE, After the ALTER TABLE of what CREATE TABLE AS
// cannot say and the statements that followed the CREATE.
struct TCreateAs {
    QStringList Before;
    QString Head;
    QStringList Columns;   // the new table's columns in order, as the server names them
    QStringList Clauses;
    QStringList After;
};

// One level-1 node under "CONSTRAINT" of the constraint list lstConst, in list order.
struct TTableConstraint {
    QString Name;       // node text
    QString Kind;       // item 0: "PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "EXCLUDE" or "CHECK"
    QString Parameter;  // item 1
    QString Schema;     // item 2 (foreign key, exclusion constraint)
    QString Definition; // pg_get_constraintdef as loaded, for what the parameter leaves out (NO INHERIT)
    // A foreign key read from the catalogs: the referenced table as the definition names
    // it, and whether that is the key's own table (a copy then refers to itself).
    QString References = QString();
    bool SelfReference = false;
    // A CHECK that calls a function of the user's, which may in turn take the table's row:
    // the two then need each other, and a script of both adds the CHECK after the function.
    bool CallsRoutine = false;
};

// One level-1 node under "INDEX" of the constraint list, in list order.
struct TTableIndex {
    QString Name;       // node text
    QString Kind;       // "UNIQUE INDEX" or "NONUNIQUE INDEX"
    QString Parameter;  // the index's column list
    QString Schema;     // item 2
};

// A sequence a serial column owns: it and its table need each other, so the table's
// script makes it before the table and gives it to its column after.
struct TTableSequence {
    // Named as the table is: its schema prefix follows the same rule.
    QString Schema;
    QString Name;
    QString Column;
    QString Options;   // "AS integer START WITH 1 INCREMENT BY 1 ..." as CREATE SEQUENCE takes them
    bool Unlogged = false;
};

// One row-level security policy of the table, as CREATE POLICY writes it.
struct TTablePolicy {
    QString Name;
    bool Restrictive = false;
    QString Command;        // polcmd
    bool Public = false;
    QStringList Roles;
    QString Using;          // empty: none
    QString WithCheck;      // empty: none
    // Its expressions read another object (a table, a view, a function of the user's),
    // which a script of several objects may make after the table.
    bool ReadsOthers = false;
    QString Comment = QString();   // null: none
};

// What the server holds for the table beyond its CREATE TABLE statement, written after it
// (ReadTableAttached): its serial sequences, its owner, row-level security and policies,
// and the comments of its constraints. Empty for a new table or a form read without them.
struct TTableAttached {
    bool Read = false;
    QString Owner;
    bool RowSecurity = false;
    bool ForceRowSecurity = false;
    QList<TTablePolicy> Policies;
    QList<TTableSequence> Sequences;
    // Constraint name and comment (also the comment of the index that backs it).
    QList<std::pair<QString, QString>> ConstraintComments;
    QList<std::pair<QString, QString>> IndexComments;   // the constraint's index name and comment
    QList<std::pair<QString, QString>> KeyIndexExtensions;   // a key's index and an extension it depends on
    // A partition's indexes attached to its parent's index (pg_get_indexdef), other than a
    // constraint's: made before the partition is attached, they keep their names and are
    // attached to the parent's instead of being made anew.
    QStringList PartitionIndexes;
    // ...and those made ON ONLY and still waiting for an index of one of the partition's own
    // partitions: made before those are attached, they would have the server make one on
    // each, so a run over several objects leaves them to their parent's index.
    QStringList PartitionOnlyIndexes;
    // What it carries on its indexes and columns that no CREATE says: the index it is
    // clustered on, its replica identity, its publications, its columns' statistics targets.
    TCarried Carried;
};

struct TTableDef {
    // cmbSchema, txtName and txtComment with its saved value.
    QString Schema;
    QString Name;
    QString Comment;
    QString SavedComment;
    bool IsNew = false;

    // From the storage frame: type box "一時表", logged box unchecked, and the tablespace box
    // (empty when hidden or empty).
    bool Temporary = false;
    bool Unlogged = false;
    QString Tablespace;
    // A partitioned table's key as pg_get_partkeydef writes it ("RANGE (a)"); a partition's
    // partitioned table and bound ("FOR VALUES ..."). Empty for other tables. The load fills
    // them with ReadTablePartition (tablecatalog.h).
    QString PartitionKey;
    QString PartitionOfSchema;
    QString PartitionOfName;
    QString PartitionBound;
    // A foreign table's server and options (name and value); an empty server for others.
    QString ForeignServer;
    QList<std::pair<QString, QString>> ForeignOptions;
    // A typed table's type, quoted "schema"."name"; empty for others.
    QString OfType;
    // Constraints that belong to another table: checks an inheriting table does not define
    // itself, foreign keys the server cloned onto a partition from its partitioned table.
    QStringList ForeignConstraints;
    TTableAttached Attached;
    // What must not check the rows (constraints NOT VALID, row-level security) is written
    // apart, after the rows, by AfterRowsScript (tableddl.h).
    bool AfterRowsApart = false;
    // The foreign keys are left out of the CREATE script, to be written apart where every
    // table they may reference is there (WriteTableScript, tableddl.h).
    // So are the checks that call a function of the user's (TTableConstraint::CallsRoutine)
    // and the policies that read another object (TTablePolicy::ReadsOthers), and a
    // partition's indexes made ON ONLY are left to its parent's index's script.
    bool ForeignKeysApart = false;
    // The columns' options a statement may set (statistics hints such as n_distinct) are
    // written: a script of the table keeps them, while the editor's pages and its
    // re-creation, which replays them itself, leave them out.
    bool ColumnOptions = false;
    // A re-creation that copies the rows in: the keys (primary, unique, exclusion) and the
    // foreign keys are left out of the CREATE, so that each is built once over all the rows
    // rather than kept up row by row. GetCreateScript writes them into ApartKeys as ALTER
    // TABLE statements, the keys before the foreign keys that may need them.
    bool KeysApart = false;
    QStringList ApartKeys;

    // The storage frame itself for its clauses and ALTERs; null writes none of them.
    TfraStorage *Storage = nullptr;
    // Without a frame: the clauses as the frame would load them, read from the catalogs
    // (ReadTableDefs with its storage); CREATE writes them as the frame does.
    std::optional<TStorageCreate> CatalogStorage;

    // Every data row of grdColumn (rows 1 to the last; rows without a name are passed over).
    QList<TTableColumn> Columns;
    QList<TTableConstraint> Constraints;
    QList<TTableIndex> Indexes;

    // The window's SourceMode; Recreate: the definition page is active and the compile
    // re-creates the table (then the primary key is written from the key boxes).
    TSourceMode SourceMode = smShow;
    bool Recreate = false;

    // A copy under a new name (script output): target schema and table, and whether the key
    // and unique constraints keep the source's names.
    QString CopySchema;
    QString CopyTable;
    bool CopyIndex = false;

    // The window's PKCol: in and out. The window copies it back after each script.
    QString PKCol;

    // The connection's "MetaDefSchema" parameter (schema prefix rule).
    QString MetaDefSchema;

    // Options read: general ShowStorageSource, script output Storage and Owner.
    bool ShowStorageSource = true;
    bool ScriptStorage = true;
    int ScriptOwner = 1;

    // TfrmConst::GetStorageScript for a constraint of this table by name: appends onto the
    // last line of S the storage text of a primary or unique key. Null appends nothing.
    std::function<void(const QString &ConstraintName, QStringList &S)> GetStorageScript;

    bool IsCopy() const { return !CopySchema.isEmpty() && !CopyTable.isEmpty(); }
    bool IsForeign() const { return !ForeignServer.isEmpty(); }
};
