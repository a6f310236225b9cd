// The dependency frame's catalog reads and the two trees it builds from pg_depend: the
// objects an object refers to and the objects that refer to it, read a whole level at a time.
#pragma once

#include "core/ktconst.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDBQuery;

// The server the statements are written for.
struct TCrossServer {
    int DBVer = 0;      // major * 10000 + minor * 100 + patch
    bool IsEDB = false; // Advanced Server
};

// One object of a level being resolved.
struct TRefObj {
    QString sCatalog;    // the system catalog that holds nOid: "pg_class", "pg_proc", ...
    qint64 nOid = -1;    // a column default's entry continues as its table once resolved
    QString sType;       // "TABLE", "FUNCTION", ...; empty while it cannot be shown
    QString sName;
    QString sSchema;
    QString sParent;     // the table of a trigger or rule; the package of a package member
    QString sFncArg;     // the argument types of a routine
    // The other half of a view: a view's "_RETURN" rule, or that rule's view (0: none).
    // A view's dependencies are recorded on its rule, what depends on it on the view.
    qint64 nPairOid = 0;
};
using TAryRefObj = QList<TRefObj>;

// A node's caption by kind: routines "schema.name(args)", package members
// "schema.package.name(args)", triggers and rules "schema.table.name", every other kind
// "schema.name"; names as the catalogs hold them.
QString MakeNodeText(TObjType Kind, const QString &Schema, const QString &Name, const QString &Parent,
                     const QString &Args);
// The inverse by kind: the schema up to the first ".", then the table or package of kinds
// 54, 57 and 127, then the name (routines: up to the first "(", the argument list after it
// without ")"). Names holding "." or "(" cannot be split back: the frame keeps each node's
// names beside its caption and never splits a caption to find its object.
struct TNodeName {
    QString Schema;
    QString Name;
    QString Parent;
    QString Args;
};
TNodeName SplitNodeText(TObjType Kind, const QString &Text);

// The catalog that holds an object of a kind: "pg_proc" for routines, "pg_type",
// "pg_trigger", "pg_rewrite", "pg_namespace" for a package, else "pg_class".
QString CrossCatalogOfKind(TObjType Kind);

// ---- Statements (each with its :NAME parameters)

// The OID of an object by its names (-1 without a row). Parameters by kind: types
// :schema :objname; triggers and rules :schema :table :objname; packages (Advanced Server)
// :schema :objname; relations :nspname :relname. Routines go through FindRoutineOid.
QString CrossObjectOidSQL(TObjType Kind, const TCrossServer &Server);
// A view's "_RETURN" rule from the view (:view_oid).
QString CrossViewRuleSQL();
// Every routine of a schema and name (:SCHEMA, :NAME), or of a list of OIDs (:OIDS), with
// the names of its argument types in order: one row per argument (oid, pos, typname) and
// one row with pos NULL for a routine without arguments.
QString CrossRoutineArgsSQL(bool ByName);
// The dependencies of a level: a row per (node's catalog and OID, catalog and OID of an
// object it refers to, or with Referencing that refers to it), for the catalogs given
// (each with its parameter of OIDs), and with WithDefaults those of the column defaults
// of the relations in :ADREL, which count as the relation's own.
QString CrossDependSQL(bool Referencing, const QStringList &Catalogs, bool WithDefaults);
// The names and kinds of a level's entries, one UNION ALL part per catalog given (each
// with its parameter of OIDs); entries of other catalogs cannot be shown. Columns:
// catalog, oid, nspname, objname, objtype, objsubtype, add_info, add_oid, pair_oid.
QString CrossResolveSQL(const QStringList &Catalogs, const TCrossServer &Server);
// The catalogs CrossResolveSQL can resolve on the server.
QStringList CrossResolvableCatalogs(const TCrossServer &Server);
// The parameter that carries a catalog's OIDs in the two statements above.
QString CrossCatalogParam(const QString &Catalog);

// ---- Reads (through the caller's query, bound to its session; errors reach the caller)

// The root's OID by kind; -1 when no row comes back (a package off Advanced Server too).
qint64 GetObjectOid(TDBQuery &Query, const TCrossServer &Server, TObjType Kind, const QString &Schema,
                    const QString &Name, const QString &Table, const QString &Args);
// The routine of a schema and name whose argument list equals Args; the only one when
// the name is not overloaded; 0 when none matches.
qint64 FindRoutineOid(TDBQuery &Query, const QString &Schema, const QString &Name, const QString &Args);
// The argument lists of routines by OID: type names, each through QuoteCatalogName, joined by
// ",". One statement for all of them.
QHash<qint64, QString> GetRoutineArgTypes(TDBQuery &Query, const QList<qint64> &Oids);

// ---- The trees

struct TCrossNode {
    int Parent = -1;        // index of the parent node; -1 for the root
    int Level = 0;          // the root is level 0
    TObjType Kind = 0;      // also the node's image
    QString Caption;
    TRefObj Obj;
    // The object is already on the path above the node (pg_depend holds cycles, a view
    // and its rule, a table and the sequence its default uses): shown, not read again.
    bool Repeated = false;
};

// A tree in the order its nodes were added: parents before their children, the root first.
struct TCrossTree {
    QList<TCrossNode> Nodes;
};

struct TCrossRequest {
    TObjType Kind = 0;      // the root's kind (a package body counts as its package)
    QString Schema;
    QString Name;
    QString Table;          // of a trigger or rule
    QString Args;           // of a routine
    qint64 Oid = -1;        // from GetObjectOid
    int Depth = 3;          // nodes reach this level below the root; at least 1
    QStringList ShownKinds; // kind words of the filter buttons that are down
};

// The root's node alone.
TCrossNode CrossRootNode(const TCrossRequest &Request);
// Fills Tree (emptied first) with the root and, level by level, the objects it refers to
// (Referencing false) or that refer to it: per level one dependency statement, one
// resolving statement and, when routines came up, one for their argument lists. An entry
// is added when it resolves to a kind that is shown and is not the parent's own object;
// a node is read further while its level is below Depth and it is not Repeated. Stop is
// asked between levels: true ends the fill with what was added. Errors reach the caller;
// Tree keeps what was added before.
void BuildCrossTree(TDBQuery &Query, const TCrossServer &Server, const TCrossRequest &Request, bool Referencing,
                    TCrossTree &Tree, const std::function<bool()> &Stop = {});
