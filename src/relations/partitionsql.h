// What the inheritance page of the table editor reads and runs, as plain functions over
// plain values: its catalog statements with their column positions, the walk that turns
// pg_inherits into families of tables, the texts of its tree rows and the statements of
// its create and drop actions.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// ---- the upper tree: the inheritance families

// The oid of an ordinary or partitioned table (:nspname, :relname).
QString PartitionTableOidSQL();
// Every pg_inherits link (inhrelid, inhparent) among the tables linked to :MY_OID through
// any chain of parents and children, by child and inhseqno: the whole neighbourhood in one
// statement, however many partitions a table has.
QString PartitionLinksSQL();

// Columns of PartitionTableInfoSQL, named once for the statement and its reader.
enum TPartTableInfoCol {
    ptiOid,
    ptiRelName,
    ptiNspName,
    ptiIndexCount,      // indexes of the table that no constraint of the table is built on
    ptiHasPrimaryKey,
    ptiConstraintCount,
    ptiTriggerCount,    // triggers the user made (internal ones left out)
    ptiTablespace,      // its own, or the default tablespace of the current database
    ptiLeafPartition,   // a partition of a partitioned table that is not partitioned itself
    ptiCount
};
// One row per table of :OIDS (an oid array as text, "{1,2}").
QString PartitionTableInfoSQL();
// An oid array as PartitionTableInfoSQL takes it.
QString OidArrayText(const QList<quint32> &Oids);

// A table in the family trees: its oid, the node it hangs under (-1 for the top of a
// family) and its depth below that top.
struct TFamilyNode {
    quint32 Oid = 0;
    int Parent = -1;
    int Level = 0;
};
using TInheritLookup = std::function<QList<quint32>(quint32 Oid)>;

// Walks the inheritance of Oid into families: the topmost parent reached by following
// each table's first parent, with every descendant below it (children by oid, none below
// depth 64); then, as long as a table of the trees has a parent that is not itself in
// them (a child of several parents), the family of that parent's top as well. A table
// may therefore appear in more than one family. At most 101 steps upwards and 101
// families, so a damaged catalog cannot keep the walk going.
QList<TFamilyNode> BuildInheritanceFamilies(quint32 Oid, const TInheritLookup &ParentsOf,
                                            const TInheritLookup &ChildrenOf);

// QuoteCatalogName(schema) + "." + QuoteCatalogName(table): the node text of a table and
// the label of the selected one.
QString PartitionTableText(const QString &Schema, const QString &Table);

// ---- the lower tree: constraints, indexes and triggers of one table

// Columns of PartitionConstraintsSQL.
enum TPartConstCol { pccName, pccType, pccOid, pccDefinition, pccCheck, pccCount };
// The constraints of the table (:SCHEMA, :TABNAME) by name, with what the table editor's
// constraint list makes its kind and parameter texts of (ConstraintNode).
QString PartitionConstraintsSQL();

// Columns of PartitionIndexesSQL.
enum TPartIndexCol { pixName, pixUnique, pixOid, pixTableOid, pixKeys, pixExpressions, pixCount };
// The indexes of the table (:SCHEMA, :TBLNAME) that no constraint of the table is built on.
QString PartitionIndexesSQL();
// The columns of the table :TABLE_OID (attnum, attname) in column order.
QString PartitionTableColumnsSQL();

struct TPartitionColumn {
    int AttNum = 0;
    QString Name;
};
// The key text of an index: the table's columns that are among KeyNumbers (indkey, one
// number a line), in the table's column order, each through QuoteCatalogName, joined with ",";
// the expressions of the index (pg_get_expr of indexprs) for its expression keys, after
// the columns.
QString IndexKeyText(const QList<TPartitionColumn> &Columns, const QString &KeyNumbers, const QString &Expressions);

// Columns of PartitionTriggersSQL.
enum TPartTriggerCol {
    ptgName,
    ptgOid,
    ptgFunctionOid,
    ptgFunctionName,
    ptgFunctionSchema,
    ptgCount
};
// The triggers the user made on the table (:SCHEMA, :TBLNAME), by name, with their functions.
QString PartitionTriggersSQL();

// ---- the actions

// The CREATE TABLE of the inherited-table dialog for a parent that is not partitioned: a
// copy of the parent's definition that inherits from it. Every name is exact (sqlname.h).
// Not for a partition: the server lets nothing inherit from one.
QString InheritedTableCreateSQL(const QString &Schema, const QString &Name, const QString &ParentSchema,
                                const QString &ParentTable);

// The partition strategy ('r' range, 'l' list, 'h' hash) and the key definition
// (pg_get_partkeydef) of the table (:SCHEMA, :TABNAME); no row when it is not partitioned.
QString PartitionedParentSQL();

// The bounds of a new partition as the user gives them: each value text is SQL as typed
// (a literal in quotes, MINVALUE, several values with ","), the way the server's own
// FOR VALUES clause reads it.
struct TPartitionBound {
    QChar Strategy;            // 'r', 'l' or 'h', the parent's
    bool IsDefault = false;    // the partition of every row no other takes (not for hash)
    QString From, To;          // range
    QString Values;            // list
    QString Modulus, Remainder;// hash
};
// "FOR VALUES ..." or "DEFAULT".
QString PartitionBoundClause(const TPartitionBound &Bound);
// What the bounds lack before the server is asked, as the message the dialog shows; empty
// when they are complete.
QString PartitionBoundProblem(const TPartitionBound &Bound);
// The CREATE TABLE of a new partition of a partitioned table. Every name is exact.
QString PartitionOfCreateSQL(const QString &Schema, const QString &Name, const QString &ParentSchema,
                             const QString &ParentTable, const TPartitionBound &Bound);

// A function's own schema, name and identity arguments (:OID), for its DROP.
QString FunctionIdentitySQL();

// What a drop of the lower or upper tree names.
struct TPartitionDrop {
    int ObjType = -1;      // 45 table, 46 index, 52 function, 57 trigger, 66 constraint
    QString Schema;        // the selected table's schema; for a function its own schema
    QString Table;         // the selected table
    QString Name;          // the object's name (the table's for 45)
    QString Arguments;     // a function's identity arguments (pg_get_function_identity_arguments)
    bool Cascade = false;
};
// Why nothing can be made below a partition that is not partitioned itself: the server
// lets no table inherit from it, and only a partitioned table takes partitions.
QString NoTableBelowPartitionText();

// The one DROP statement of the object; empty for a kind the page cannot drop.
QString PartitionDropStatement(const TPartitionDrop &Drop);
