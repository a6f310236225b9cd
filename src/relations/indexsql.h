// The index editor's catalog statements and the CREATE, ALTER and DROP INDEX text it
// writes, as plain functions over plain values, so tests check them without a window.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TDBQuery;

// Columns of IndexDefinitionSQL, named once for the statement and its reader.
enum TIndexDefCol {
    idcName,            // the index
    idcTable,           // its table
    idcMethod,          // pg_am.amname
    idcUnique,          // indisunique
    idcDefinition,      // pg_get_indexdef(indexrelid)
    idcTablespaceOid,   // reltablespace, 0 for the database's default
    idcTablespace,      // spcname
    idcTableKind,       // the table's relkind ("t": the index of a TOAST table)
    idcOid,             // the index's oid
    idcValid,           // indisvalid: false for a partitioned index made ON ONLY and not yet complete
    idcComment,         // obj_description, NULL without one
    idcPartitions,      // a partitioned index's partitions' indexes, theirs too, nearest first: JSON array of
                        // [parent's schema, parent's name, schema, name, pg_get_indexdef of one made ON ONLY
                        // and incomplete, else null], NULL without
    idcStatistics,      // the statistics targets of its columns (IndexStatisticsColumn)
    idcClustered,       // indisclustered: the table's CLUSTER mark
    idcReplicaIdentity, // indisreplident
    idcExtensions,      // the extensions it depends on (CarriedExtensionDependencesColumn)
    idcCount
};

// The index by :SCHEMA and :IDXNAME; plain and partitioned indexes alike.
QString IndexDefinitionSQL();
// The same for the indexes of :SCHEMA named in the text array :IDXNAMES.
QString IndexDefinitionsSQL();
// A row when any key of the index (:SCHEMA, :IDXNAME) is an expression.
QString IndexExpressionSQL();
// The key columns of the index (:SCHEMA, :IDXNAME) in key order, each as the server
// writes its name (attnum, index_colname); included (non-key) columns from 11 on are left
// out, since they are no keys.
QString IndexKeyColumnsSQL(int DBVer);
// The tablespace of the database :DATABASE.
QString DefaultTablespaceSQL();
// The columns of the table (:SCHEMA, :TBLNAME) in column order: tables, TOAST tables,
// materialized views from 9.3, partitioned tables from 10.
QString TableColumnsSQL(int DBVer);

// A server definition taken apart where the form needs it. Ok is false when the text
// is not of the form "CREATE ... ON ... USING method (keys) ...".
struct TIndexDefParts {
    bool Ok = false;
    bool Only = false;    // "ON ONLY": a partitioned table's index that does not recurse
    QString Keys;         // the text between the key list's parentheses
    QString Tail;         // INCLUDE, NULLS NOT DISTINCT and WITH, as the server wrote them
    QString Where;        // "WHERE ..." of a partial index
};
// Definition: pg_get_indexdef's text. Names in double quotes and literals are passed
// over, so a table named like a clause cannot mislead it.
TIndexDefParts SplitIndexDefinition(const QString &Definition);
// Text from the opening parenthesis of a key list on: the keys, the clauses after them
// and the WHERE clause (the first WHERE outside quotes and parentheses).
TIndexDefParts SplitIndexKeys(const QString &Text);
// The items of a comma list outside quotes and parentheses, trimmed.
QStringList SplitTopLevel(const QString &Text);
// A letter, digit, "_" or "$": a character of an unquoted name.
bool IsIdentifierChar(QChar c);
// The first position from From on that holds no white space (the text's length if none).
qsizetype SkipSpaces(const QString &Text, qsizetype From);
// In a server's definition text: the first whole word Word (any case) outside quotes and
// parentheses from From on, and the parenthesis that closes the one at Open; -1 for none.
qsizetype FindTopLevelWord(const QString &Text, QStringView Word, qsizetype From);
qsizetype MatchingParen(const QString &Text, qsizetype Open);

// The options the server wrote after each key column (collation, operator class,
// DESC, NULLS FIRST/LAST), by the column's unquoted name. KeyItems are the key list's
// items, ColumnTexts the key columns as pg_get_indexdef(oid, n) writes them.
QHash<QString, QString> KeyColumnOptions(const QStringList &KeyItems, const QStringList &ColumnTexts);

// The key list of the column kind: each column through QuoteCatalogName, followed by the
// options it had when it was loaded.
QString ColumnKeyList(const QStringList &Columns, const QHash<QString, QString> &Options);
// The key list of the expression kind: the lines trimmed, empty ones left out, ", "
// before a line unless the text so far is empty or ends with ",".
QString ExpressionKeyList(const QStringList &Lines);

// What a CREATE INDEX is made of; the names are exact (sqlname.h).
struct TIndexCreate {
    QString Name;
    QString TablePrefix;  // the table's schema prefix ("" or QuoteCatalogName(schema) + ".")
    QString Table;
    bool Unique = false;
    bool Only = false;
    QString Method;       // written as it stands after USING
    QString Keys;         // inside the parentheses
    QString Tail;         // one line, may be empty
    QStringList Storage;  // the storage clauses ("TABLESPACE ...")
    QString Where;        // the last line before ";", may be empty
};
// "CREATE [UNIQUE ]INDEX name", "ON [ONLY ]prefix table", "USING method", "(keys)", the
// tail, the storage clauses, the WHERE clause, then ";". The name is never schema-qualified.
QStringList IndexCreateLines(const TIndexCreate &Create);
// "ALTER INDEX prefix name SET TABLESPACE tbs", ";".
QStringList IndexAlterTablespaceLines(const QString &Prefix, const QString &Name, const QString &Tablespace);
// The DROP always names the schema; the names are the catalog's.
QString IndexDropStatement(const QString &Schema, const QString &Name);
QStringList IndexDropLines(const QString &Schema, const QString &Name);

// ---- What an index carries beyond its definition -----------------------------------------
// A DROP and CREATE makes a new index: what the old one carried is given back by statements
// of their own, and what cannot be given back is named before anything is sent.

// The statistics target of one column of an index (only an expression column takes one).
struct TIndexColumnStatistics {
    int Column = 0;     // its position in the index
    QString Text;       // the column as pg_get_indexdef(oid, Column, false) writes it
    int Target = -1;

    bool operator==(const TIndexColumnStatistics &) const = default;
};

struct TIndexTies {
    bool Found = false;
    QString Comment;            // null: none
    bool Clustered = false;     // the table's CLUSTER mark
    bool ReplicaIdentity = false;
    QList<TIndexColumnStatistics> Statistics;
    QStringList ExtensionDependences;
    // What the index belongs to, which a DROP INDEX refuses to take from it (the constraint
    // it backs, the partitioned index it is a partition of), and what uses it, which a DROP
    // without CASCADE refuses to drop (a foreign key), in the program's words (DescribedObject).
    QStringList Owners;
    QStringList Dependants;
    // The partitions' indexes of a partitioned index, theirs too: the DROP takes them and the
    // CREATE makes new ones, named by the server. Each schema.name, quoted.
    QStringList Partitions;
    // The table's columns that take no NULL: those alone can key a replica identity.
    QStringList NotNullColumns;
};

// One row of the index (:SCHEMA, :IDXNAME) with all of it, NULL for a list without items.
QString IndexTiesSQL();
// The column of a statement that reads the statistics targets of the index Oid (an SQL
// expression), and what it holds read back.
QString IndexStatisticsColumn(const QString &Oid);
QList<TIndexColumnStatistics> IndexStatisticsOf(const QString &Column);
// That row; Found is false without one.
TIndexTies ReadIndexTies(TDBQuery &Query, const QString &Schema, const QString &Name);

// The old columns' statistics targets taken over by a new key list (its items, as
// SplitTopLevel gives them): a column goes to the new column written the same (options after
// it aside), the first such not yet taken. Those no new column is written like are Lost.
struct TIndexStatisticsMap {
    QList<TIndexColumnStatistics> Kept;   // with the new positions
    QList<TIndexColumnStatistics> Lost;
};
TIndexStatisticsMap MapIndexStatistics(const QList<TIndexColumnStatistics> &Old, const QStringList &NewKeyItems);

// The statements that give a made index what it carries beyond its CREATE, as the carried
// table writes them: its comment, the statistics targets Kept, the table's CLUSTER mark and
// replica identity. Schema, Name and Table are exact names; an empty Schema is not written.
QStringList IndexTiesLines(const QString &Schema, const QString &Name, const QString &Table, const TIndexTies &Ties,
                           const QList<TIndexColumnStatistics> &Kept);

// The refusal when the index cannot be dropped and made again (its owners or dependants),
// empty when it can.
QString IndexRecreateRefusal(const TIndexTies &Ties);
// Why a re-made index cannot identify the rows of its table (empty when it can): Moved to
// another table, not Unique, keyed by an Expression, or keyed by columns of KeyColumns
// (exact names) that take NULL.
QString IndexReplicaIdentityUnfit(bool Moved, bool Unique, bool Expression, const QStringList &KeyColumns,
                                  const QStringList &NotNullColumns);
// The refusal when the replica identity of Table cannot stay with the re-made index, and Why.
QString IndexReplicaIdentityRefusal(const QString &Table, const QString &Why);
// The question before a re-creation that loses Losses (one line each): continue?
QString IndexLossQuestion(const QStringList &Losses);
// The lines of that question.
QString IndexStatisticsLoss(const TIndexColumnStatistics &Lost);
QString IndexClusterLoss(const QString &Table);
// A mark of Table (its replica identity, else its CLUSTER mark) that the source page's text
// no longer sets.
QString IndexSourceMarkLoss(const QString &Table, bool ReplicaIdentity);
// Index: the index quoted with its schema.
QString IndexCommentLoss(const QString &Index, const QString &Comment);
QString IndexExtensionLoss(const QString &Index, const QString &Extension);
QString IndexPartitionsLoss(const QStringList &Partitions);
