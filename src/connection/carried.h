// What an object carries beyond its definition, kind by kind, in one table: a road that
// drops an object and makes it again reads it here, writes it back from here, and names
// here what it cannot keep, so that no road forgets a comment or a grant the others keep.
#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

class TDBConnection;
class TDBQuery;

enum class TCarriedKind {
    Table,          // tables and partitioned tables
    Index,
    Constraint,     // a table's constraint (its index with it, for UNIQUE, PRIMARY KEY, EXCLUDE)
    Trigger,
    Policy,
    Rule,
    View,
    MatView,
    Function,       // functions and procedures
    Aggregate,
    Type,
    Domain,
    Sequence,
};

enum class TCarriedItem : unsigned {
    Comment = 0x1,
    Owner = 0x2,
    Grants = 0x4,
    Cluster = 0x8,             // the table's CLUSTER mark
    ReplicaIdentity = 0x10,    // the table's replica identity
    Statistics = 0x20,         // statistics targets of columns
    Publication = 0x40,        // membership of publications
    SecurityLabel = 0x80,
    Dependants = 0x100,        // objects that hang on it and a DROP without CASCADE refuses to take
    Extension = 0x200,         // membership of an extension
    Enabled = 0x400,           // a trigger's or rule's enabled state, a table's row security
    ExtensionDependence = 0x800, // DEPENDS ON EXTENSION: dropped with the extension
};
Q_DECLARE_FLAGS(TCarriedItems, TCarriedItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCarriedItems)

// What an object of Kind can carry.
TCarriedItems CarriedItemsOf(TCarriedKind Kind);
// Every kind of the table, in its order.
QList<TCarriedKind> CarriedKinds();
// The kind's word after COMMENT ON and SECURITY LABEL ... ON ("MATERIALIZED VIEW").
QString CarriedKindWord(TCarriedKind Kind);

// One object, by exact names as the server holds them.
struct TCarriedObject {
    TCarriedKind Kind = TCarriedKind::Table;
    QString Schema;
    QString Name;
    QString Table;       // the table of an index, constraint, trigger, policy or rule (in Schema)
    QString Arguments;   // a function's or aggregate's pg_get_function_identity_arguments
    bool Procedure = false;   // a function that is a procedure (GRANT and SECURITY LABEL say so)
};
// The routine of pg_proc row Oid as the table names it: a function, a procedure or an
// aggregate, with its identity arguments. Throws EDBError; Name is empty when it is gone.
TCarriedObject CarriedRoutine(TDBConnection &Connection, quint32 Oid);
// How COMMENT ON names the object: "s"."n", "c" ON "s"."t", "s"."f"(integer), "s"."agg"(*).
QString CarriedTarget(const TCarriedObject &Object);
// What GRANT names it by after ON, with its kind word: "TABLE "s"."t"", "FUNCTION "s"."agg"()"
// (GRANT knows no aggregate, and an aggregate of no arguments is no "(*)" to it). Empty for
// a kind without privileges.
QString CarriedGrantTarget(const TCarriedObject &Object);

// One privilege as aclexplode gives it; an empty Grantee is PUBLIC, Column names a column's
// privilege of a table.
struct TCarriedGrant {
    QString Grantor;
    QString Grantee;
    QString Privilege;
    bool Grantable = false;
    QString Column;

    bool operator==(const TCarriedGrant &) const = default;
};

// Statements run as Role, each a text without its ";": one DO block that sets the role for
// them alone and then gives the session back the role it had (SET ROLE of its own, SET
// LOCAL ROLE in its transaction, or none), so that a replay or a script never leaves the
// user working as another role; a failure rolls the switch back with the statement. The
// lines end with a line ";".
QStringList CarriedAsRole(const QString &Role, const QStringList &Statements);
// A GRANT statement (without its ";") and the role that granted it.
struct TGrantorStatement {
    QString Grantor;
    QString Statement;
};
// Grants in their order, each a line followed by a line ";", as they were granted: what
// Owner granted (or a superuser for it) as the session's own, what another role granted as
// that role (CarriedAsRole, one block for a run of one grantor), so that the grant chain
// and a later REVOKE ... CASCADE stay as they were.
QStringList CarriedByGrantors(const QString &Owner, const QList<TGrantorStatement> &Statements);

// CarriedByGrantors of Grants on On (CarriedGrantTarget).
QStringList CarriedGrantLines(const QString &On, const QString &Owner, const QList<TCarriedGrant> &Grants);

struct TCarriedStatistics {
    QString Column;      // a table's column by name; an index's by its number ("2")
    int Target = -1;

    bool operator==(const TCarriedStatistics &) const = default;
};

struct TCarriedPublication {
    QString Name;
    QString Columns;     // the column list as written after the table, "(a, b)"; empty for all
    QString Where;       // the row filter's expression, empty for none

    bool operator==(const TCarriedPublication &) const = default;
};

struct TCarriedLabel {
    QString Provider;
    QString Label;

    bool operator==(const TCarriedLabel &) const = default;
};

// What one object carries, as the server holds it.
struct TCarried {
    bool Found = false;
    QString Comment;                 // null: none
    QString Owner;                   // the owner's name (kinds with an owner)
    bool OtherOwner = false;         // the owner is not the session's user
    bool AclNull = true;             // the object keeps its default privileges
    QList<TCarriedGrant> Grants;
    // A constraint's index: its comment (null: none); the CLUSTER mark and replica identity
    // of a constraint or index are flags of the index.
    QString IndexComment;
    bool Clustered = false;
    bool ReplicaIdentity = false;
    // A table's: the index it is clustered on, its replica identity ('d' default, 'n'
    // nothing, 'f' full, 'i' the index ReplicaIndex).
    QString ClusterIndex;
    char ReplicaKind = 'd';
    QString ReplicaIndex;
    QList<TCarriedStatistics> Statistics;
    QList<TCarriedPublication> Publications;
    QList<TCarriedLabel> Labels;
    // Objects that hang on it (a foreign key on a constraint's index too), in the program's
    // own words (DescribedObject); and the extension it belongs to, empty for none.
    QStringList Dependants;
    QString Extension;
    // The extensions it depends on (ALTER ... DEPENDS ON EXTENSION), by name, a constraint's
    // index's for a constraint; a CREATE OR REPLACE of a function forgets them as well.
    QStringList ExtensionDependences;
    // A trigger's tgenabled or a rule's ev_enabled ('O' as made, 'D' disabled, 'R' replica,
    // 'A' always); a table's row security.
    char Enabled = 'O';
    bool RowSecurity = false;
    bool ForceRowSecurity = false;
    // The privileges the server gives an object of the kind owned by Owner when nobody has
    // granted or revoked any (acldefault), and the role the session acts as: what a new
    // object starts with.
    QList<TCarriedGrant> DefaultGrants;
    QString CurrentUser;
};

// Reads what Object carries, in one statement. Throws EDBError; an object that is gone
// gives Found false.
TCarried ReadCarried(TDBConnection &Connection, const TCarriedObject &Object);
// The statement that reads it (parameters :SCHEMA, :NAME, :TBLNAME, :ARGS), for tests.
QString CarriedSQL(TCarriedKind Kind, int DBVer);

// For a statement that reads many tables at once: the columns that read what a relation
// (Class: the alias of its pg_class row in the statement, which may be a row of NULLs)
// carries in its own catalog rows (the index it is clustered on, its replica identity and
// that index, its publications), then its columns' statistics targets
// (CarriedStatisticsColumn, or NULL where the statement reads them otherwise); and those
// read back from the column First on.
QString CarriedRelationColumns(const QString &Class, int DBVer);
QString CarriedStatisticsColumn(const QString &Rel, bool ByNumber);
inline constexpr int CarriedRelationColumnCount = 3;
void CarriedRelationAt(const TDBQuery &Query, int First, TCarried &Carried);

// For a statement that reads many objects at once: the column of the extensions an object
// depends on (Catalog: its catalog as an SQL regclass, Oid: an SQL expression of its oid),
// and those read back from it.
QString CarriedExtensionDependencesColumn(const QString &Catalog, const QString &Oid);
QStringList CarriedExtensionDependencesAt(const TDBQuery &Query, int Column);

// The statements that give the object made anew as Object what Carried holds, each followed
// by a line ";", in the order the server takes them (owner before grants, whose grantor is
// the owner). Items limits them (a road that writes some itself leaves those out); Dependants
// and Extension are never written: they are named by CarriedLosses. The owner's own rights
// are written only where they are not those every owner has: as they stand, the lines follow
// an owner the user changes, as ALTER ... OWNER TO carries them.
QStringList CarriedLines(const TCarriedObject &Object, const TCarried &Carried,
                         TCarriedItems Items = TCarriedItems::fromInt(~0u));
// The privilege lines of CarriedLines cut where one can stand while another changes: first
// what sets the object's privileges apart from a new object's (REVOKE ... FROM PUBLIC, and
// from the owner where it does not hold what every owner holds; Grants empty), then each
// GRANT of the owner and each block of another grantor (CarriedByGrantors). Reset takes back
// what a run gives: the first the whole list (CarriedResetLines), the others exactly their
// grants, as their grantor. Taken is what that Reset takes: the others' their grants and
// what was granted on from them, which a REVOKE ... CASCADE takes along. Empty for an
// object that keeps its default privileges.
struct TCarriedGrantRun {
    QStringList Lines;
    QStringList Reset;
    QList<TCarriedGrant> Grants;
    QList<TCarriedGrant> Taken;
};
QList<TCarriedGrantRun> CarriedGrantRuns(const TCarriedObject &Object, const TCarried &Carried);
// What a CREATE OR REPLACE of an object of Kind forgets of what it carries.
TCarriedItems CarriedReplaceForgets(TCarriedKind Kind);
// The statements that take what Object carries of Items (comment, owner, grants, security
// labels, extension marks) as Carried holds it back to what a new object made by the session
// has, each followed by a line ";": what runs before the lines of CarriedLines when they are
// run over the object that stands instead of a new one. The owner is taken back only with
// the grants, which would otherwise follow it.
QStringList CarriedResetLines(const TCarriedObject &Object, const TCarried &Carried, TCarriedItems Items);
// What a DROP and CREATE of the object cannot keep, one line each in the program's words:
// its dependants and its extension membership. Empty when nothing stands in the way.
QStringList CarriedLosses(const TCarried &Carried);
// The refusal that names them, empty without.
QString CarriedRefusal(const TCarried &Carried);

// An SQL expression that describes the object (classid, objid, objsubid: SQL expressions)
// so that DescribedObject can name it, and that naming: "テーブル ed.chi の制約 chi_pw_fkey",
// every name quoted as the catalog holds it. A kind it does not know keeps the server's word.
QString DescribedObjectColumn(const QString &ClassId, const QString &ObjId, const QString &ObjSubId);
QString DescribedObject(const QString &Column);
