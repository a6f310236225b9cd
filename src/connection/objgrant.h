// GRANT statements that re-create the privileges of objects as their access-control
// lists hold them: the catalog queries (each ACL decoded by the server's aclexplode, so
// that no role name can be mistaken for privilege letters) and the statements of the
// rows they return. TfrmObject::OutputGrant runs them for the script outputs.
#pragma once

#include "core/ktcatalog.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TDBQuery;
class TfrmObject;

// What the statements are for: one object, every object of a role, one tablespace.
enum TGrantMode { gmObject = 1, gmRole = 2, gmTablespace = 3 };

// The query of a mode; for gmObject the kind is the object list's type word ("TABLE",
// "FUNCTION", "PACKAGE BODY" ...). Empty when the kind has no privileges to write (or,
// for types, the server is older than 9.2). The parameters: FUNCOID (routines and
// aggregates), else SCHEMA and OBJNAME; UNAME for gmRole; TBSNM for a tablespace.
// Every query returns one row per privilege of an object's ACL (one row without a
// privilege for an object whose ACL is NULL or empty), objects in name order and an
// object's privileges in ACL order, with the columns of TGrantColumn. A table's (or
// view's) query also returns the privileges of its columns and of its identity columns'
// sequences that were granted, after the table's own: the table's script makes them.
QString GrantQuery(TGrantMode Mode, const QString &Kind, int DBVer, const QString &PackageSelect);
enum TGrantColumn {
    gcKind,          // TABLE, FUNCTION, PROCEDURE, PACKAGE, TYPE, SEQUENCE, TABLESPACE
    gcSchema,
    gcName,
    gcOwner,
    gcDefaultAcl,    // the ACL is NULL: the object still has its default privileges
    gcOid,           // routines and packages; NULL otherwise
    gcGrantor,
    gcGrantee,       // "public" for PUBLIC; NULL on the row of an object without privileges
    gcPrivilege,     // the privilege's word (SELECT, EXECUTE ...)
    gcGrantable,
    gcAclNo,         // the place of the privilege in the ACL
    gcColumn,        // the column of a column's privileges; NULL for the object's own
    gcWhole,         // the table whose script writes an identity sequence's privileges; NULL otherwise
    gcColumnCount
};
// The gmObject query for many objects of one kind at once: the parameters SCHEMA and
// OBJNAMES (a name array literal), or FUNCOIDS (an oid array literal) for routines.
QString GrantAheadQuery(const QString &Kind, int DBVer, const QString &PackageSelect);
// The kind word of the objects that one such query reads together: "TABLE" for tables,
// views and materialized views, "FUNCTION" for functions and aggregates; empty for a kind
// without privileges.
QString GrantAheadGroup(const QString &Kind);
// The query's members: a test checks each has gcColumnCount columns.
QStringList GrantQueryParts(int DBVer, const QString &PackageSelect);

// One privilege of one ACL item.
struct TAclPrivilege {
    QString Grantor;
    QString Grantee;
    QString Privilege;
    bool Grantable = false;
};

// An object as its rows describe it.
struct TGrantObject {
    QString Kind;
    QString Schema;
    QString Name;
    QString Owner;
    bool DefaultAcl = false;
    qint64 Oid = -1;
    QList<TAclPrivilege> Privileges;   // in ACL order
    QString Column;   // a column's privileges on the table Name
    QString Whole;    // the table whose identity column owns the sequence Name
};

// The objects of a grant query's rows, read from the open query to its end.
QList<TGrantObject> ReadGrantObjects(TDBQuery &Query);

// The statements for one object: Target is what they name ("TABLE s.t", "FUNCTION
// s.f(integer)"); Role is the role of gmRole. Each statement is one line followed by
// the line ";". A column's privileges name it after each privilege ("SELECT (c)").
QStringList GrantStatements(const TGrantObject &Object, const QString &Target, TGrantMode Mode,
                            const QString &Role = QString());

// "TABLE " + name and so on; Prefix is the schema prefix ("s." or empty) and Args the
// argument type list of a routine.
QString GrantTargetText(const QString &Kind, const QString &Prefix, const QString &Name, const QString &Args);

// One object whose grants the script output writes: OutputGrant's arguments for it
// (Oid for routines and aggregates).
struct TGrantRequest {
    QString Schema;
    QString Name;
    QString Kind;
    QString Oid;
};

// What OutputGrant reads for one object: the object, none when it does not exist, and
// a routine's arguments.
struct TGrantsOfObject {
    QList<TGrantObject> Objects;
    FncArgArray Arguments;
};

// While it lives, the grants of all Objects, read ahead in a few statements per kind and
// schema, for OutputGrant of Owner: it takes an object's from here once and reads for
// itself what is not here. A failing read-ahead leaves it empty.
class TGrantPrefetch {
public:
    TGrantPrefetch(TfrmObject *Owner, const QList<TGrantRequest> &Objects);
    ~TGrantPrefetch();
    TGrantPrefetch(const TGrantPrefetch &) = delete;
    TGrantPrefetch &operator=(const TGrantPrefetch &) = delete;

    // The grants of an object read ahead for Owner (Oid for routines, -1 otherwise),
    // handed over once.
    static std::optional<TGrantsOfObject> Take(const TfrmObject *Owner, const QString &Kind, const QString &Schema,
                                               const QString &Name, qint64 Oid);

private:
    void read(const QList<TGrantRequest> &Objects);
    TfrmObject *FOwner;
    QHash<QString, TGrantsOfObject> FObjects;
    inline static TGrantPrefetch *s_current = nullptr;
};
