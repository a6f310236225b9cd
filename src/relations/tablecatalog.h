// The table form (tabledef.h) read from the catalogs without a window: for script output of
// many tables in a few statements whatever their number, and the column facts beyond the
// grid (collation, identity, generation, dimensions) for the editor's own load.
#pragma once

#include "core/ktcatalog.h"
#include "relations/tabledef.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDBConnection;

// What the server stores for each column beyond the grid: by :SCHEMA and :TBLNAME, one row
// per live column in column order. The positions are named once for statement and reader.
enum TColumnExtrasCol {
    cecName,             // attname
    cecCollation,        // quoted schema "." collation when not the type's own, else ''
    cecIdentity,         // attidentity ('' before 10)
    cecIdentityOptions,  // the identity sequence's options as CREATE writes them
    cecGenerated,        // attgenerated ('' before 12)
    cecArrayDims,        // attndims
    cecIdentitySchema,   // the identity's sequence: its schema ('' without)
    cecIdentitySequence, // ...and its name
    cecCompression,      // attcompression as its method's name ('' the default, and before 14)
    cecStorage,          // attstorage where it differs from the type's, as SET STORAGE names it
    cecInherited,        // attinhcount > 0
    cecInheritedOnly,    // ...and not attislocal
    cecOptions,          // attoptions, one "name=value" a line ('' without)
    cecFdwOptions,       // a foreign table's column options, a JSON array of [name, value] (null without)
    cecCount
};
QString ColumnExtrasSQL(int DBVer);
// A column's storage where it is not its type's (PLAIN, EXTERNAL, EXTENDED or MAIN), else
// '', and its compression (pglz or lz4, '' for the default or before 14): expressions over
// pg_attribute A joined to its pg_type T.
QString ColumnStorageSQL();
QString ColumnCompressionSQL(int DBVer);
// Of a column's options (attoptions, "name=value") those a statement may set: some server
// releases keep options of their own on every column, which ALTER COLUMN ... SET refuses.
QStringList SettableColumnOptions(const QStringList &Options);
// The condition that the options array Options (attoptions) holds one of those.
QString SettableColumnOptionsCondition(const QString &Options);
// Those of the options array Options as one text, in order ("n_distinct=100").
QString SettableColumnOptionsText(const QString &Options);
// Fills the extras of the loaded rows (Ordinal = the row's position in the result).
void ReadColumnExtras(TDBConnection &Connection, const QString &Schema, const QString &Table,
                      QList<TTableColumn> &Columns);

// What the table holds beyond its CREATE TABLE (tabledef.h TTableAttached), its typed
// table's type and the constraints it has from elsewhere, read into Def for the table
// (:SCHEMA, :TBLNAME) as it now is. Nothing is read for a table that is gone.
void ReadTableAttached(TDBConnection &Connection, const QString &Schema, const QString &Table, TTableDef &Def);

// The partition facts of the table (:SCHEMA, :TBLNAME), one row: the partition key of a
// partitioned table, the schema and name of a partition's partitioned table and its bound;
// empty texts for other tables and before server 10.
QString TablePartitionSQL(int DBVer);
void ReadTablePartition(TDBConnection &Connection, const QString &Schema, const QString &Table, TTableDef &Def);

// The tables of Schema as the editor loads them (columns with their cells saved, key marks,
// comments and what the grid does not show, constraint nodes with the key first, index
// nodes of the indexes that back no key, unique or exclusion constraint and are no
// partition of their parent's, persistence, tablespace, partitioning and what the table
// holds beyond its definition), in smText, in the order of Tables, with catalog texts
// qualified (TQualifiedCatalogTexts); a table that does not exist gives a form with an empty
// Name. Four statements for any number of tables, and one each to set and give back the
// search path. The
// storage clauses (INHERITS, WITH, ON COMMIT, TABLESPACE) are the storage page's: a form
// read here has no page (Storage null); WithStorage reads what the page would load into
// CatalogStorage (one statement more), so that CREATE writes the clauses as the page does;
// otherwise none are written. Throws EDBError.
QList<TTableDef> ReadTableDefs(TDBConnection &Connection, const QString &Schema, const QStringList &Tables,
                               bool WithStorage = false);
TTableDef ReadTableDef(TDBConnection &Connection, const QString &Schema, const QString &Table,
                       bool WithStorage = false);
