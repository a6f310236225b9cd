// The table editor's catalog reads (the table row, its columns, its constraints, indexes
// and triggers) and the texts the window derives from them, as plain functions over plain
// values, so tests check them without a window. Each statement reads a whole list at once,
// so a table of 1,600 columns and hundreds of sub-objects opens in a few round trips.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TDBConnection;

// ---- The table row

// Columns of TableRowSQL, named once for the statement and its reader.
enum TTableRowCol {
    trcDescription,  // pg_description.description (one row per described column, 0 the table)
    trcTablespace,   // spcname, empty for the database's default
    trcObjSubId,     // objsubid of the description
    trcPersistence,  // relpersistence ("t" temporary, "u" unlogged, "p" permanent)
    trcShared,       // relisshared
    trcToastRelid,   // reltoastrelid, 0 without a TOAST table
    trcRelKind,      // relkind ("t": a TOAST table)
    trcCount
};

// The table (:SCHEMA, :TBLNAME): ordinary, TOAST, foreign and partitioned tables; one row
// per description, the table's own (objsubid 0) first.
QString TableRowSQL(int DBVer);

// ---- The columns

// Columns of TableColumnGridSQL.
enum TTableColumnCol {
    tccName,        // attname
    tccType,        // format_type(atttypid, NULL)
    tccFullType,    // format_type(atttypid, atttypmod): the source of the size text
    tccTypMod,      // atttypmod
    tccNotNull,     // attnotnull
    tccDefault,     // pg_get_expr(adbin): the default, or a generated column's expression
    tccComment,     // col_description
    tccKey,         // the column belongs to the primary key
    tccCount
};

// The table's columns (:SCHEMA, :TBLNAME) in column order, dropped columns left out.
QString TableColumnGridSQL();

// The type cell of a column: time types with their precision inside the name, intervals
// with their fields, any other type as format_type wrote it.
QString ColumnTypeCell(const QString &TypeName, int TypMod);
// The size cell of a column: the length, or precision "," scale, taken from the type as
// format_type writes it with its modifier (FullType), for the types that take a size.
QString ColumnSizeCell(const QString &TypeCell, const QString &FullType);

// ---- Editing rules of the column grid

// Grid columns of grdColumn.
enum TColumnGridCol {
    cgKey = 0,      // "主キー"
    cgName = 1,     // "項目名"
    cgType = 2,     // "型"
    cgLength = 3,   // "長さ"
    cgNotNull = 4,  // "必須"
    cgDefault = 5,  // "省略時値"
    cgComment = 6,  // "コメント"
    cgCount = 7
};

// Whether a cell opens its editor: never the check boxes, the type only in a named row,
// the size only for a type that takes one.
bool ColumnCellEditable(int Col, const QString &Name, const QString &Type);

// One grid row's cells, cgCount of them.
using TColumnRow = QStringList;
// The row after Col was set to Value: a key makes the column NOT NULL, NOT NULL cannot be
// taken off a key column, a type without a size loses its size.
TColumnRow ApplyColumnCell(TColumnRow Row, int Col, const QString &Value);

// ---- Constraints, indexes and triggers

// Columns of TableConstraintsSQL.
enum TTableConstraintCol {
    tcoName,        // conname
    tcoType,        // contype
    tcoDefinition,  // pg_get_constraintdef(oid), read by the constraint's own oid; null for a check
    tcoCheck,       // a check's pg_get_expr(conbin, conrelid); null when not read yet
    tcoSchema,      // the table's schema
    tcoKeyColumns,  // the key's column names in key order, one per line
    tcoNoInherit,   // connoinherit
    tcoValidated,   // convalidated
    tcoOid,         // the constraint's oid
    tcoSelfReference, // a foreign key to its own table: the table as the definition names it
    tcoCount
};
// Every constraint of the table (:SCHEMA, :TBLNAME) by name. Deparsing a check costs the
// server time in proportion to the square of the table's column count, so only the first
// EagerChecks checks by name come with their expression; the others are read as they are
// shown or wanted (CheckExpressionsSQL).
constexpr int EagerChecks = 20;
QString TableConstraintsSQL();
// Columns of CheckExpressionsSQL.
enum TCheckExpressionCol { ckxOid, ckxExpression, ckxNoInherit, ckxValidated, ckxCount };
// The expressions of the checks whose oids :OIDS lists ("{1,2}").
QString CheckExpressionsSQL();

// Columns of TableIndexesSQL.
enum TTableIndexCol {
    tixSchema,      // the index's schema
    tixName,        // relname
    tixUnique,      // indisunique
    tixOid,         // indexrelid
    tixExpression,  // the index has expression keys
    tixColumns,     // pg_get_indexdef(oid, n, false) for each column, joined ", "
    tixAttNames,    // the index relation's attribute names, one per line
    tixCount
};
// The indexes of the table (:SCHEMA, :TBLNAME) that back no constraint, plain and
// partitioned alike, by name.
QString TableIndexesSQL();

// The triggers of the table (:SCHEMA, :TBLNAME) the user made (not internal), by name:
// schema, name.
QString TableTriggersSQL();

// A check's definition as pg_get_constraintdef writes it, from its expression.
QString CheckDefinition(const QString &Expression, bool NoInherit, bool Validated);

// The kinds of the constraint list's nodes, and the type codes of its three roots.
struct TConstNode {
    QString Name;
    QString Kind;       // "PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "EXCLUDE", "CHECK", an index or "TRIGGER"
    QString Parameter;
    QString Schema;
};

// The node of one constraint row; false for a kind the list does not show. Every CHECK is
// listed, also one whose expression says NOT NULL.
bool ConstraintNode(const QString &Name, const QString &Type, const QString &Definition, const QString &Check,
                    const QString &Schema, TConstNode &Node);
// The node of one index row: an expression index lists its attribute names, quoted.
TConstNode IndexNode(const QString &Schema, const QString &Name, bool Unique, bool Expression,
                     const QString &Columns, const QStringList &AttNames);

// The statements of the list's drop command; every name is the object's exact name as the
// catalog holds it.
QString DropIndexStatement(const QString &Schema, const QString &Name);
QString DropTriggerStatement(const QString &Name, const QString &Schema, const QString &Table);
QString DropConstraintStatement(const QString &Schema, const QString &Table, const QString &Name);
// The window's drop command (names as the catalog holds them); the server drops a foreign
// table only as one.
QString DropTableStatement(const QString &Schema, const QString &Name, bool Cascade, bool Foreign = false);
