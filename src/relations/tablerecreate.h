// A table made anew with its rows kept, for the changes ALTER cannot make (a column moved
// or removed, a column added in the middle, a new tablespace). The facts of the table as the
// server holds it are read first; the script then keeps the rows in a backup table (the old
// table itself, renamed, where it can), creates the table, copies the rows in once (a plain
// table is made with them, by CREATE TABLE ... AS), drops the backup without CASCADE,
// builds the keys and replays what hung on the old table. The
// caller runs the whole script as one unit of work: a failure anywhere leaves the old table,
// its oid, rows and dependants as they were, and no backup table behind.
#pragma once

#include "relations/tabledef.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDBConnection;

// A foreign key of another table that points at this one: dropped before the table and
// made again after it, by its own editor's DDL.
struct TReferencingKey {
    QString Schema;   // the referencing table's schema
    QString Table;
    QString Name;
};

// A sequence a column owns (serial): detached before the drop, owned again after.
struct TOwnedSequence {
    QString Schema;
    QString Name;
    QString Column;   // the owning column's name before the change
};

// One privilege as aclexplode() gives it. An empty grantee is PUBLIC; Column names the
// column of a column privilege (its name before the change), empty for the table's own.
// A privilege on an identity column's sequence names the sequence (qualified, quoted) and
// the column (its name before the change).
struct TTableGrant {
    QString Grantor;
    QString Grantee;
    QString Privilege;
    bool Grantable = false;
    QString Column;
    QString Sequence = QString();

    bool operator==(const TTableGrant &) const = default;
};

// A sub-object whose DDL its editor writes for the replay (index 46, trigger 57, the
// referencing foreign keys 66, policy 129).
struct TRecreateDependant {
    int ObjType = 0;
    QString Schema;
    QString Name;
    QString Table;    // the table the editor reads it by
};

// What the server keeps for a column beyond its definition: set only where it differs
// from the default (statistics target -1, the type's own storage, the default compression).
struct TColumnSettings {
    QString Column;          // its name before the change
    int Statistics = -1;
    QString Storage;         // PLAIN, EXTERNAL, EXTENDED or MAIN
    QString Compression;     // pglz or lz4
    QStringList Options;     // the options a statement sets, as the server holds them: "n_distinct=100"
};

struct TRecreateFacts {
    qint64 Oid = 0;
    QString Owner;
    QString CurrentUser;
    // The live columns in attnum order: Columns[n - 1] is the column the load showed in
    // position n (the grid row's cell object).
    QStringList Columns;
    QList<TOwnedSequence> OwnedSequences;
    // Identity columns by their name before the change, each with its sequence (qualified,
    // quoted), whose position is carried over the drop.
    QList<std::pair<QString, QString>> Identities;
    QList<TReferencingKey> ReferencingKeys;
    // What else depends on the table and a drop would take with it (views, rules, functions
    // of its row type, inheritance children, ...), in the program's words (DescribedObject).
    QStringList Blockers;
    // Of a table that inherits (not a partition, which its ATTACH sets right): the columns
    // that come from its parents (attinhcount > 0) in attnum order, and those of them and
    // the CHECK constraints it does not define itself, which INHERITS alone brings back.
    QStringList InheritedColumns;
    QStringList InheritedOnlyColumns;
    QStringList InheritedOnlyChecks;
    // Of a typed table: its type, as format_type names it; empty for any other table.
    QString OfType;
    // Indexes that back no constraint, triggers of its own, policies: replayed in this order.
    QList<TRecreateDependant> Indexes;
    QList<TRecreateDependant> Triggers;
    QList<TRecreateDependant> Policies;
    bool AclNull = true;
    QList<TTableGrant> Grants;
    // Roles (empty for PUBLIC) that default privileges may grant to a new table.
    QStringList DefaultGrantees;
    // The privileges every owner of a table holds on it (acldefault).
    QStringList OwnerPrivileges;
    bool RowSecurity = false;
    bool ForceRowSecurity = false;
    // Storage parameters ("fillfactor=70"), replica identity ('d' default, 'n' nothing,
    // 'f' full, 'i' the index ReplicaIndex), the index the table is clustered on, and the
    // columns' own settings.
    QStringList RelOptions;
    char ReplicaIdentity = 'd';
    QString ReplicaIndex;
    QString ClusterIndex;
    QList<TColumnSettings> ColumnSettings;
    // Comments the replay would lose: of the table's constraints and indexes, of its
    // policies and of the foreign keys that point at it. Each is the object as COMMENT ON
    // names it (CONSTRAINT "c" ON "s"."t", INDEX "s"."i", POLICY "p" ON "s"."t") and its text.
    QList<std::pair<QString, QString>> Comments;
    // The extensions the indexes of its keys depend on (index name, extension): the CREATE
    // makes those indexes without the mark. Indexes of their own write theirs in their DDL.
    QList<std::pair<QString, QString>> KeyIndexExtensions;
};

// Reads the facts of Schema.Table. Throws EDBError; a table that is gone gives Oid 0.
TRecreateFacts ReadRecreateFacts(TDBConnection &Connection, const QString &Schema, const QString &Table);

// The backup table's name: the first 19 characters of the table's name (18 when the 19th
// would split a character), "_" and the time as month, day, hour, minute and second.
QString BackupTableName(const QString &Table, const QDateTime &Now);

// The message that stops a re-creation that would take other objects with it, or an empty
// text when nothing stands in the way.
QString RecreateBlockedMessage(const TRecreateFacts &Facts);

// The message that stops a re-creation whose new columns the server cannot give the table:
// INHERITS puts the inherited columns first, in their parents' order, and keeps every one of
// them; OF a type gives a typed table exactly the type's attributes, in their order. Empty
// when the columns can be had.
QString FixedColumnsMessage(const TRecreateFacts &Facts, const QList<TTableColumn> &Columns);
// The form the new table's CREATE is written from: what it inherits without defining it
// itself is left to INHERITS, so that it stays inherited only.
TTableDef WithoutInheritedOnly(const TRecreateFacts &Facts, TTableDef Def);
// What those columns had of their own: default, NOT NULL and comment, after the CREATE.
QStringList InheritedColumnsScript(const TRecreateFacts &Facts, const QString &Schema, const QString &Name,
                                   const QList<TTableColumn> &Columns);

// Old column name to new, in the new table's order, for every kept column a value can be
// inserted into (generated columns compute their own).
QList<std::pair<QString, QString>> CopyBackPairs(const TRecreateFacts &Facts, const QList<TTableColumn> &Columns);

struct TRecreateRequest {
    QString Schema;
    QString Name;
    // Empty: the rows are not kept (the user agreed to lose them).
    QString BackupName;
    // The rows go back from the backup table, which is dropped at the end (definition and
    // storage pages); otherwise they stay in it for the user (source page).
    bool CopyBack = false;
    // The new table's CREATE script (the page's, or the source page's text).
    QStringList CreateScript;
    // The same CREATE as CREATE TABLE ... AS (CreateAsScript, tableddl.h), where the table can
    // be made so. Taken with MoveToBackup when nothing else the script writes before the rows
    // would shape them; the rows then come with the table, in the order the backup holds them.
    std::optional<TCreateAs> CreateAs;
    // Its keys and foreign keys when the CREATE leaves them out, built once the rows are in.
    QStringList Keys;
    // With the rows copied back: the old table itself becomes the backup table, renamed, so
    // that the rows are copied once, into the new table. It is dropped as soon as they are
    // in, which frees the names of its indexes for the new table's. A partition cannot: the
    // new one takes the old one's bound while the backup still holds it.
    bool MoveToBackup = false;
    // The new form's rows; Ordinal is the column's position at load, 0 for an added one.
    QList<TTableColumn> Columns;
    // The DDL of the indexes, triggers, referencing foreign keys and policies, in order.
    QStringList Dependants;
    // Columns renamed by the change (old name, new name). They are renamed first, so that
    // the server carries the new names into every expression that uses them; the facts,
    // the CREATE and the dependants' DDL are then those of the renamed table.
    QList<std::pair<QString, QString>> Renames;
    // The CREATE script is the source page's text, which shows what the table carried after
    // its CREATE (RecreateCarriedLines): the re-creation writes none of it again.
    bool CarriedOnPage = false;
};

// The columns a change renames: old name and new, for the loaded rows still there.
QList<std::pair<QString, QString>> RenamedColumns(const QList<TTableColumn> &Columns);
// The statements that rename them.
QStringList RenameScript(const QString &Schema, const QString &Name, const QList<std::pair<QString, QString>> &Renames);

// The columns the first CREATE TABLE of a script defines, as the server will name them (a
// quoted name as written, any other with its ASCII letters in lower case), in order; none
// when the script holds no CREATE TABLE with a column list of its own (PARTITION OF, OF a
// type: the columns are the parent's or the type's).
std::optional<QStringList> CreatedColumns(const QStringList &Script);

// The whole re-creation as one script, each statement followed by a line ";".
QStringList RecreateScript(const TRecreateFacts &Facts, const TRecreateRequest &Request);
// What the re-creation from a source page writes after the page's CREATE (Request's
// CreateScript, the rows not copied back) to give the new table what the old one carried:
// its owner and settings, what hung on it, its marks, privileges and comments, less what
// that CREATE text says already. The source page shows them there.
QStringList RecreateCarriedLines(const TRecreateFacts &Facts, const TRecreateRequest &Request);

// The REVOKE and GRANT statements that give the new table exactly the privileges of Facts
// (the owner's rights first, then each grantor's once it holds the grant option, granted as
// that grantor: CarriedByGrantors).
// Renamed maps a column's old name to its new one; a column no longer there loses its grants.
// An identity column's sequence, which the new table makes anew under its old name, is
// given its privileges again after the table's.
QStringList GrantReplayScript(const TRecreateFacts &Facts, const QString &Table,
                              const std::function<QString(const QString &)> &Renamed);
