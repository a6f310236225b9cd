// The trigger editor's catalog statements, the reading of a trigger's catalog row (timing
// and events from tgtype, arguments from tgargs, the clauses the form has no control for)
// and the CREATE, DROP and state text it writes, as plain functions over plain values.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Columns of TriggerDefinitionSQL, named once for the statement and its reader.
enum TTriggerDefCol {
    tdcName,           // tgname
    tdcTable,          // the relation's name
    tdcConstraint,     // tgconstraint: not 0 for a constraint trigger
    tdcName3,
    tdcName4,
    tdcAttr,           // the UPDATE OF column numbers, one per line
    tdcName6,
    tdcRefTable,       // the relation a constraint trigger refers to (FROM)
    tdcDeferrable,     // tgdeferrable
    tdcInitDeferred,   // tginitdeferred
    tdcDefinition,     // pg_get_triggerdef(oid, true)
    tdcFunction,       // the trigger function's name
    tdcArgs,           // tgargs: each argument ended by a zero byte
    tdcTableOid,
    tdcSchema,         // the relation's schema
    tdcRefSchema,
    tdcFunctionSchema,
    tdcType,           // tgtype: row level, timing and events as bits
    tdcEnabled,        // tgenabled: 'O', 'D', 'R' or 'A'
    tdcEncoding,       // server_encoding: the encoding tgargs is stored in
    tdcComment,        // the trigger's comment, NULL without one
    tdcOldTable,       // tgoldtable (NULL before 10)
    tdcNewTable,       // tgnewtable (NULL before 10)
    tdcParent,         // tgparentid: the partitioned table's trigger a partition's clone comes from (0 before 13)
    tdcCloneStates,    // a partitioned table's trigger: its partitions' clones whose state is not their parent's,
                       // JSON array of [schema, table, tgenabled] parents first; NULL without
    tdcExtensions,     // the extensions it depends on (CarriedExtensionDependencesColumn)
    tdcCount
};

// The trigger by :OWNER (the relation's schema), :TRGNM and :TBLNM; only triggers of
// relations listed by pg_tables or pg_views.
QString TriggerDefinitionSQL(int DBVer);
// The triggers of relations of schema :OWNER listed by pg_tables or pg_views, named by the
// pairs of the text arrays :TABLES and :NAMES (the trigger of TABLES[i] named NAMES[i]):
// the columns of TriggerDefinitionSQL.
QString TriggersAheadSQL(int DBVer);
// The UPDATE OF columns of the same triggers: the relation's and the trigger's name and
// the column's name, in the trigger's column order.
QString TriggerColumnsAheadSQL();
// The name of column :COLNO of relation :TBLOID.
QString TriggerColumnNameSQL();
// The kind of relation :TBLNM in schema :OWNER: one row with TblType "TABLE", "VIEW" or
// "MATERIALIZED VIEW", none for an unknown name.
QString RelationKindSQL(int DBVer, bool IsEDB);
// The same for every relation of schema :OWNER whose name is in the text array :TABLES:
// TblNm and TblType per relation.
QString RelationKindsAheadSQL(int DBVer, bool IsEDB);
// The functions returning trigger in schema :SCHEMA (type :TYPENM), by name; with
// ByName only the one named :FNCNM.
QString TriggerFunctionsSQL(bool ByName);

enum TTriggerTiming { ttBefore, ttAfter, ttInstead };

// What tgtype says: timing, level and events.
struct TTriggerType {
    TTriggerTiming Timing = ttAfter;
    bool Row = false;
    bool Insert = false;
    bool Delete = false;
    bool Update = false;
    bool Truncate = false;
};
TTriggerType DecodeTriggerType(int TgType);

// tgargs split at the zero bytes that end each argument, each decoded from the server's
// encoding (PostgreSQL's name for it, as server_encoding says).
QStringList SplitTriggerArgs(const QByteArray &TgArgs, const QString &ServerEncoding);
// The arguments as the argument box shows them: each through QuoteLiteral, joined with ", ".
QString FormatTriggerArgs(const QStringList &Args);
// The arguments the box's text stands for: a comma list of string literals ('...' or
// E'...') is those strings; any other non-blank text is one argument, taken as it stands.
QStringList ParseTriggerArgs(const QString &Text);

// The WHEN condition of the server's definition text with the parentheses the server puts
// round it, empty without one. Names and literals in quotes are passed over, so a trigger,
// table or column named like a clause cannot mislead it.
QString TriggerWhenCondition(const QString &Definition);
// The transition tables of an AFTER trigger (tgoldtable, tgnewtable) as the REFERENCING
// clause, empty when neither is set.
QString TriggerReferencing(const QString &OldTable, const QString &NewTable);

// What a CREATE [CONSTRAINT] TRIGGER is made of. Names are written through QuoteIdent
// here; TablePrefix is the schema prefix of the relation ("" or QuoteIdent(schema) + ".").
// Names are exact (sqlname.h); TablePrefix is already SQL.
struct TTriggerCreate {
    QString Name;
    bool Constraint = false;
    TTriggerTiming Timing = ttBefore;
    bool Insert = false;
    bool Delete = false;
    bool Update = false;
    bool Truncate = false;
    QString UpdateColumns;   // the UPDATE OF list as typed
    QString TablePrefix;
    QString Table;
    QString RefSchema;       // FROM, written when RefTable is not empty
    QString RefTable;
    bool Deferrable = false;
    bool InitDeferred = false;
    QString Referencing;     // kept from the loaded trigger
    bool Row = false;
    QString When;            // written after "WHEN " as typed
    QString FunctionSchema;
    QString Function;
    QStringList Args;
};
// One clause a line: the CREATE line, the event line ("BEFORE INSERT OR UPDATE OF a, b OR
// TRUNCATE "), "ON ...", FROM, DEFERRABLE / INITIALLY DEFERRED, REFERENCING, FOR EACH ROW,
// WHEN, "EXECUTE PROCEDURE schema.function(args)", then ";". Each argument is written
// through QuoteLiteral.
QStringList TriggerCreateLines(const TTriggerCreate &Create);
// "DROP TRIGGER name ON schema.table"; the schema is always named.
QString TriggerDropStatement(const QString &Schema, const QString &Table, const QString &Name);

// What the load of one trigger reads from its catalog row (TriggerDefinitionSQL).
struct TTriggerRow {
    QString Name;
    QString Table;
    QString Schema;
    QString Parent;
    QString Constraint;
    QString RefSchema;
    QString RefTable;
    QString Definition;
    QString FunctionSchema;
    QString Function;
    QByteArray Args;
    QString Encoding;
    bool Deferrable = false;
    bool InitDeferred = false;
    int Type = 0;
    QString OldTable;
    QString NewTable;
    QString Enabled;
    bool HasComment = false;
    QString Comment;
    QString Attrs;
    QString TableOid;
    QStringList ExtensionDependences;
    // The clones of partitions whose state differs from their parent trigger's.
    struct TCloneState {
        QString Schema;
        QString Table;
        QString Enabled;
    };
    QList<TCloneState> CloneStates;
};
// The trigger a catalog row describes, as the editor's form loads it: Columns are the
// exact names of its UPDATE OF columns in order, TablePrefix as in TTriggerCreate.
TTriggerCreate TriggerCreateOf(const TTriggerRow &Row, const QStringList &Columns, const QString &TablePrefix);

// The statement that gives a partition's clone of a trigger its own state ('O', 'D', 'R' or
// 'A'), which a clone made with its parent's trigger does not have.
QStringList TriggerCloneStateLines(const QString &TablePrefix, const QString &Table, const QString &Name,
                                   const QString &Enabled);
// What a re-created trigger must get back besides its CREATE, as the carried table writes
// it: its comment, its enabled state when it is not the plain one ('D' disabled, 'R'
// replica, 'A' always) and the extensions it depends on. Row names the trigger, its table
// and its schema; Prefixed false writes the table without its schema.
QStringList TriggerStateLines(const TTriggerRow &Row, bool Prefixed);
// The whole text a loaded trigger is written with (its source page, script output): its
// CREATE, then its enabled state and comment.
QStringList TriggerScriptLines(const TTriggerRow &Row, const QStringList &Columns, const QString &TablePrefix);
