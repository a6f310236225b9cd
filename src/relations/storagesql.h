// What the storage page of the relation editors reads and writes, as plain functions
// over plain values: its catalog statements, the reading of a relation's reloptions, and
// the storage clauses and ALTER statements built from the loaded and the edited state.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The storage method chosen in the page's type list.
enum TStorageType { ptNormal = 0, ptPartition = 1, ptTemp = 2 };

// The texts of the type list, in the order of TStorageType.
QString StorageTypeText(TStorageType Type);
// The mode of a list text; any other text (an empty selection) is ptNormal.
TStorageType StorageTypeOfText(const QString &Text);

// The autovacuum parameters besides the enabled flag, in the order the page shows and
// writes them.
enum TVacuumParam {
    vpVacuumThreshold,
    vpAnalyzeThreshold,
    vpVacuumFactor,
    vpAnalyzeFactor,
    vpVacuumDelay,
    vpVacuumLimit,
    vpFreezeMin,
    vpFreezeMax,
    vpFreezeTable,
    vpCount
};

struct TVacuumParamInfo {
    const char *Keyword;      // as written into DDL (upper case)
    const char *Label;
    const char *RelControl;   // the edit of the relation's value
    const char *ToastControl; // the edit of the TOAST table's value
    bool ForToast;            // a TOAST table has the parameter (it is never analysed)
};
extern const std::array<TVacuumParamInfo, vpCount> VacuumParams;
inline constexpr const char *VacuumEnabledKeyword = "AUTOVACUUM_ENABLED";

// ---- reloptions

// The options of a relation as the server keeps them (array_to_string(reloptions, ',')):
// names in lower case, values as text.
QMap<QString, QString> ParseRelOptions(const QString &Joined);
// A boolean option value as the server reads one: on/off, true/false, yes/no, 1/0 in any
// case, and the unique beginnings of true, false, yes and no ("t", "of"); nullopt for
// anything else.
std::optional<bool> ParseRelOptionBool(const QString &Value);
// A numeric option value as a numeric edit can hold it: digits with at most one decimal
// point stay exactly as stored; another spelling of a non-negative number (1e3) becomes
// its plain decimal form; anything else is empty.
QString RelOptionNumberText(const QString &Value);

// One target's autovacuum settings as stored.
struct TVacuumSettings {
    bool EnabledSet = false; // autovacuum_enabled is among the options
    bool Enabled = false;    // ...and reads as on
    std::array<QString, vpCount> Values;
};
TVacuumSettings VacuumSettingsOf(const QString &JoinedRelOptions);

// ---- catalog statements (parameters :SCHEMA and :TBLNAME)

// The parents of one table, each with its load position (1, 2, ... in inheritance order).
QString StorageParentsSQL(int DBVer);
// Both targets' reloptions (REL_OPTIONS, TOAST_OPTIONS) of a table or materialized view.
QString StorageVacuumSQL(int DBVer);
QString StoragePersistenceSQL();
// The tables a table can inherit from (schema, name), for the parent cell's pick list.
QString StorageParentPickSQL();

// ---- clauses and statements

// One target's edited state beside the loaded one.
struct TVacuumTarget {
    bool Enabled = false;
    bool SavedEnabled = false;
    std::array<QString, vpCount> Values;
    std::array<QString, vpCount> Saved;
};
struct TVacuumState {
    bool AutoVacuum = false; // the page's autovacuum switch
    bool SavedAutoVacuum = false;
    TVacuumTarget Rel;
    TVacuumTarget Toast;
};

// The page's state right after it loads Rel and Toast: the switch is on when either target
// names its enabled flag, and then every stored value shows (the TOAST table's only where
// it has the parameter); the loaded state is the shown one.
TVacuumState LoadedVacuumState(const TVacuumSettings &Rel, const TVacuumSettings &Toast);

// A stored option a CREATE writes as the server holds it: name ("toast." before the TOAST
// table's) and value.
struct TStorageOption {
    QString Name;
    QString Value;
};
// The options of a relation and of its TOAST table (array_to_string(reloptions, ',') each)
// that the page loaded as Loaded does not show, and that a CREATE must carry all the same:
// fillfactor, toast_tuple_target, parallel_workers and the like, autovacuum settings
// without the enabled flag the page needs, autovacuum_enabled = false.
QList<TStorageOption> StorageKeptOptions(const QString &RelJoined, const QString &ToastJoined,
                                         const TVacuumState &Loaded);

// The WITH clause of a CREATE: "WITH (", one line per set value, then every Kept option
// the page does not write itself, ")"; empty without any.
QStringList StorageWithClause(const TVacuumState &State, const QList<TStorageOption> &Kept = {});
// The SET and RESET statements for what the user changed, each followed by a line ";".
// Head is "ALTER TABLE t" or "ALTER MATERIALIZED VIEW t". Only changed values that are
// not empty are set; only values the user emptied, or all of them once the switch was
// turned off, are reset.
QStringList StorageVacuumAlter(const TVacuumState &State, const QString &Head);

// A loaded parent as the grid shows it, as SQL: each name through QuoteCatalogName.
QString StorageParentText(const QString &Schema, const QString &Name);
// A grid cell as SQL: each part of a qualified name through QuoteIdent, the cell being
// SQL text (loaded parents are written quoted, a typed one as the user wrote it).
QString StorageParentSQLName(const QString &Cell);
// "INHERITS (" + the non-empty cells + ")", or empty without any.
QString StorageInheritsClause(const QStringList &Cells);

// What the storage clauses of a CREATE are written from: the page's controls, or the
// catalogs where no page is built.
struct TStorageCreate {
    bool Table = false;         // parents and ON COMMIT belong to tables
    bool Vacuum = false;        // the WITH clause: tables and materialized views
    bool HasTablespace = false; // the kinds with a tablespace box that shows
    QStringList Parents;        // the parent cells (StorageParentText)
    TVacuumState VacuumState;
    QList<TStorageOption> KeptOptions; // StorageKeptOptions of the loaded relation
    QString OnCommit;           // "ON COMMIT DELETE ROWS", "ON COMMIT PRESERVE ROWS" or empty
    QString Tablespace;         // the exact name (BoxExactName); a null text writes none
};
// INHERITS, WITH, ON COMMIT and TABLESPACE in that order; all but ON COMMIT only when
// Wanted (the source mode and the script option Storage say so).
QStringList StorageCreateClauses(const TStorageCreate &Storage, bool Wanted);

struct TStorageParentRow {
    QString Cell;
    int LoadPos = 0;      // the position of the loaded parent the row holds; 0 for a row the user added
    bool Changed = false; // the cell differs from what the grid held after loading
};
struct TStorageParent {
    QString Schema;
    QString Name;
    int LoadPos = 0;
};
// The INHERIT and NO INHERIT statements that turn the server's Current parents into the
// grid's Rows, for Table (already quoted), each followed by a line ";".
QStringList StorageParentAlter(const QString &Table, const QList<TStorageParentRow> &Rows,
                               const QList<TStorageParent> &Current);
