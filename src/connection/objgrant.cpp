// The grant statements of the script outputs: catalog queries over aclexplode and the
// statements of their rows.
#include "connection/objgrant.h"

#include "connection/carried.h"
#include "connection/fobject.h"
#include "core/ktconst.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <algorithm>
#include <QMap>
#include <QScopeGuard>
#include <QStringBuilder>

namespace {

// The privileges written, in the order of their statements. CREATE belongs to
// tablespaces only, and tablespaces take nothing else.
const char *const kPrivilegeOrder[] = {"DELETE",  "EXECUTE", "INSERT", "REFERENCES", "SELECT",
                                       "TRIGGER", "TRUNCATE", "UPDATE", "USAGE",      "CREATE"};

// The default privileges of a kind whose ACL is NULL: first those of PUBLIC, then the
// owner's.
struct TDefaultGrants {
    // Matched against the kind word of the query's rows, where views appear as TABLE. PACKAGE and
    // TABLESPACE have no entry, so nothing is derived from defaults for them.
    const char *Kind;
    QStringList Public;
    QStringList Owner;
};
// The order inside each list is the order in which the default grants are written.
const TDefaultGrants kDefaults[] = {
    {"TABLE", {}, {"DELETE", "INSERT", "REFERENCES", "SELECT", "TRIGGER", "TRUNCATE", "UPDATE"}},
    {"FUNCTION", {"EXECUTE"}, {"EXECUTE"}},
    {"SEQUENCE", {}, {"SELECT", "UPDATE", "USAGE"}},
    {"TYPE", {"USAGE"}, {"USAGE"}},
};

// The underscore is a LIKE wildcard, hence the escape: "pg_toast" is excluded and "pgdata" stays.
// The text begins with AND and needs a WHERE in front of it.
const QString kSystemSchemas =
    QStringLiteral("AND NOT(na.nspname LIKE 'pg#_%' escape '#') AND na.nspname <> 'information_schema' ");

// One member of a query: the select list of TGrantColumn over From (Kind an expression),
// each privilege of Acl a row of its own, and Where.
QString part(const QString &Kind, const QString &Schema, const QString &Name, const QString &Acl, const QString &Oid,
             const QString &From, const QString &Where, const QString &Column = QStringLiteral("NULL::name"),
             const QString &Whole = QStringLiteral("NULL::name"))
{
    // The select list is a contract: rows are read by TGrantColumn position, kOrder sorts by
    // position, and UNION ALL needs the same columns and types in each member, hence the typed
    // NULL defaults. The LEFT JOIN keeps an object whose ACL is NULL or empty as one row with a
    // NULL grantee. Grantee 0 is PUBLIC. The ordinality preserves the order of the ACL, which
    // GrantStatements depends on.
    return QStringLiteral("SELECT ") + Kind + QStringLiteral(" AS cls, ") + Schema
           + QStringLiteral(" AS nspname, ") + Name + QStringLiteral(" AS objname, au.rolname, ") + Acl
           + QStringLiteral(" IS NULL AS defacl, ") + Oid
           + QStringLiteral(" AS oid, pg_get_userbyid(ax.grantor) AS grantor, "
                            "CASE WHEN ax.grantee = 0 THEN 'public'::name ELSE pg_get_userbyid(ax.grantee) END AS grantee, "
                            "ax.privilege_type, ax.is_grantable, ax.aclno, ")
           + Column + QStringLiteral(" AS colname, ") + Whole + QStringLiteral(" AS whole FROM ")
           + From + QStringLiteral(" LEFT JOIN LATERAL aclexplode(") + Acl
           + QStringLiteral(") WITH ORDINALITY AS ax(grantor, grantee, privilege_type, is_grantable, aclno) ON true ")
           + Where;
}

QString relkinds(int DBVer)
{
    // Supplies the WHERE itself, so conditions appended to it must begin with AND.
    return ServerHas(TServerFeature::MaterializedViews, DBVer)
        ? QStringLiteral("WHERE cl.relkind IN ('r', 'p', 'f', 'v', 'm') ")
        : QStringLiteral("WHERE cl.relkind IN ('r', 'p', 'f', 'v') ");
}

// The aliases cl, na and au are the ones the conditions are written against; a member that renames
// them breaks the shared conditions.
const QString kClassFrom = QStringLiteral(
    "pg_class cl LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid LEFT JOIN pg_roles au ON cl.relowner = au.oid");
// No WHERE is added for routines: the condition must bring its own, as kByOid does.
const QString kProcFrom = QStringLiteral(
    "pg_proc pr LEFT JOIN pg_namespace na ON pr.pronamespace = na.oid LEFT JOIN pg_roles au ON pr.proowner = au.oid");
// Here cl is the class row behind a composite type and is NULL for other types, not the object
// itself as in kClassFrom.
const QString kTypeFrom =
    QStringLiteral("pg_type ty LEFT JOIN pg_namespace na ON ty.typnamespace = na.oid LEFT JOIN pg_class cl ON "
                   "ty.typrelid = cl.oid LEFT JOIN pg_roles au ON ty.typowner = au.oid");
// The types of the list: composite, enum, range, base types of the user's, and domains,
// which GRANT ... ON TYPE takes as well.
const QString kTypeWhere = QStringLiteral(
    "WHERE (cl.relkind = 'c' OR ty.typtype IN ('d', 'e', 'r') OR (ty.typtype = 'b' AND ty.typcategory NOT "
    "IN('A','B','C','D','E','G','I','N','P','R','S','T','V','X'))) ");

QString tablePart(int DBVer, const QString &Cond)
{
    // Kind is an SQL expression, so the word carries its own quotes. Views and materialized views
    // come out as TABLE too, the word GRANT takes for them.
    return part(QStringLiteral("'TABLE'"), QStringLiteral("na.nspname"), QStringLiteral("cl.relname"), QStringLiteral("cl.relacl"),
                QStringLiteral("NULL::int8"), kClassFrom, relkinds(DBVer) + Cond);
}

// The privileges granted on the columns of the tables of Cond, a member of their tables'
// query.
QString columnPart(int DBVer, const QString &Cond)
{
    // System columns have numbers below 1 and are left out with the dropped ones. Columns without
    // an ACL give no row, so a column object never has DefaultAcl set.
    return part(QStringLiteral("'TABLE'"), QStringLiteral("na.nspname"), QStringLiteral("cl.relname"),
                QStringLiteral("at.attacl"), QStringLiteral("NULL::int8"),
                kClassFrom + QStringLiteral(" JOIN pg_attribute at ON at.attrelid = cl.oid"),
                relkinds(DBVer) + QStringLiteral("AND at.attnum > 0 AND NOT at.attisdropped AND at.attacl IS NOT NULL ")
                    + Cond,
                QStringLiteral("at.attname"));
}

// The privileges granted on the sequences of the identity columns of the tables of Cond:
// no object of the list of their own, they are made by their table's script.
QString identityPart(int DBVer, const QString &Cond)
{
    // Here cl and na remain the table, so Cond selects by the table's name, while the object
    // reported is the sequence sq in its own schema sn. Dependency type 'i' marks identity
    // sequences; a serial column's sequence has type 'a' and does not match. The table's name goes
    // into the column whole, by which the rows are sorted and stored with their table.
    return part(QStringLiteral("'SEQUENCE'"), QStringLiteral("sn.nspname"), QStringLiteral("sq.relname"),
                QStringLiteral("sq.relacl"), QStringLiteral("NULL::int8"),
                QStringLiteral("pg_class cl LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid "
                               "JOIN pg_depend dp ON dp.refclassid = 'pg_class'::regclass AND dp.refobjid = cl.oid "
                               "AND dp.classid = 'pg_class'::regclass AND dp.deptype = 'i' "
                               "JOIN pg_class sq ON sq.oid = dp.objid AND sq.relkind = 'S' "
                               "JOIN pg_namespace sn ON sn.oid = sq.relnamespace "
                               "LEFT JOIN pg_roles au ON sq.relowner = au.oid"),
                relkinds(DBVer) + QStringLiteral("AND sq.relacl IS NOT NULL ") + Cond, QStringLiteral("NULL::name"),
                QStringLiteral("cl.relname"));
}

// The query of tables: each table's own privileges, then its columns' by name, then its
// identity sequences'.
QString tableQuery(int DBVer, const QString &Cond)
{
    QStringList parts = {tablePart(DBVer, Cond), columnPart(DBVer, Cond)};
    // Servers without identity columns have no such dependencies to look for.
    if (ServerHas(TServerFeature::IdentityColumns, DBVer))
        parts << identityPart(DBVer, Cond);
    // For a table orders with a column grant and the identity sequence orders_id_seq,
    // coalesce(whole, objname) is "orders" in all rows, which keeps them together. False sorts
    // before true, so the sequence comes last, and NULLS FIRST puts the table's own privileges
    // ahead of its columns'.
    return QStringLiteral("SELECT * FROM (") + parts.join(QStringLiteral(" UNION ALL "))
           + QStringLiteral(") acl_tbl ORDER BY nspname, coalesce(whole, objname), whole IS NOT NULL, "
                            "colname NULLS FIRST, objname, aclno");
}

QString routinePart(const QString &Kind, const QString &Cond)
{
    // Overloads share schema and name; the oid column is what separates them when the rows are
    // grouped.
    return part(Kind, QStringLiteral("na.nspname"), QStringLiteral("pr.proname"), QStringLiteral("pr.proacl"),
                QStringLiteral("pr.oid::int8"), kProcFrom, Cond);
}

QString sequencePart(const QString &Cond)
{
    return part(QStringLiteral("'SEQUENCE'"), QStringLiteral("na.nspname"), QStringLiteral("cl.relname"), QStringLiteral("cl.relacl"),
                QStringLiteral("NULL::int8"), kClassFrom, QStringLiteral("WHERE cl.relkind = 'S' ") + Cond);
}

QString typePart(const QString &Cond)
{
    // The WHERE already stands in kTypeWhere, so Cond continues it with AND.
    return part(QStringLiteral("'TYPE'"), QStringLiteral("na.nspname"), QStringLiteral("ty.typname"), QStringLiteral("ty.typacl"),
                QStringLiteral("NULL::int8"), kTypeFrom, kTypeWhere + Cond);
}

QString packagePart(const QString &PackageSelect, const QString &Cond)
{
    // PackageSelect is used as a FROM item and must offer oid, pkgname, pkgnamespace, pkgowner and
    // pkgacl. Cond has to begin with WHERE.
    return part(QStringLiteral("'PACKAGE'"), QStringLiteral("na.nspname"), QStringLiteral("pkg.pkgname"), QStringLiteral("pkg.pkgacl"),
                QStringLiteral("pkg.oid::int8"),
                PackageSelect + QStringLiteral(" pkg LEFT JOIN pg_namespace na ON pkg.pkgnamespace = na.oid "
                                               "LEFT JOIN pg_roles au ON pkg.pkgowner = au.oid"),
                Cond);
}

QString tablespacePart(const QString &Cond)
{
    // A tablespace lies in no schema, hence the NULL in that place; Cond brings its own WHERE.
    return part(QStringLiteral("'TABLESPACE'"), QStringLiteral("NULL::name"), QStringLiteral("tbs.spcname"),
                QStringLiteral("tbs.spcacl"), QStringLiteral("NULL::int8"),
                QStringLiteral("pg_tablespace tbs LEFT JOIN pg_roles au ON tbs.spcowner = au.oid"), Cond);
}

// The %1 is filled by arg with the name column of the kind, such as cl.relname.
const QString kByName = QStringLiteral("AND na.nspname = :SCHEMA AND %1 = :OBJNAME ");
// Starts with WHERE, not AND, because kProcFrom is followed directly by the condition.
const QString kByOid = QStringLiteral("WHERE pr.oid = :FUNCOID ");
// The names travel as one array parameter, but the schema is a single value, so a read-ahead needs
// at least one statement per schema.
const QString kByNames = QStringLiteral("AND na.nspname = :SCHEMA AND %1 = ANY (CAST(:OBJNAMES AS name[])) ");
const QString kByOids = QStringLiteral("WHERE pr.oid = ANY (CAST(:FUNCOIDS AS oid[])) ");
// Schema, name, oid and ACL position. Rows of one object must be adjacent for ReadGrantObjects,
// and the privileges of one ACL item adjacent for GrantStatements; a change of the select list in
// part has to be followed here.
const QString kOrder = QStringLiteral(" ORDER BY 2, 3, 6, 11");

// A role's objects: those it owns and those whose ACL names it as grantee.
QString roleCondition(const QString &Acl)
{
    // A NULL ACL explodes into no rows, so such an object is found through its owner alone. Grants
    // to PUBLIC (grantee 0) do not make an object the role's.
    return QStringLiteral("AND (au.rolname = :UNAME OR EXISTS (SELECT 1 FROM aclexplode(") + Acl
           + QStringLiteral(") e WHERE e.grantee <> 0 AND pg_get_userbyid(e.grantee) = :UNAME)) ") + kSystemSchemas;
}

// A role's routines: from server 11 on a procedure is granted as one (GRANT ... ON
// FUNCTION refuses it), every other routine as a function.
QString roleRoutineKind(int DBVer)
{
    // The kind is decided per row, since one query covers both sorts of routine; the column
    // prokind may be named only where the server has it.
    return ServerHas(TServerFeature::ProcedureKind, DBVer)
        ? QStringLiteral("CASE WHEN pr.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END")
        : QStringLiteral("'FUNCTION'");
}

// The query of one object of a kind (or of many: ByName and ByOid say which).
QString objectQuery(const QString &Kind, int DBVer, const QString &PackageSelect, const QString &ByName,
                    const QString &ByOid)
{
    // Names still contain %1 and are completed per kind, while routines use ByOid as it stands. An
    // empty result tells the caller there is nothing to query for this kind on this server.
    switch (ObjTypeFromName(Kind)) {
    case otTable:
    case otView:
    case otMView:
        // tableQuery ends in an ORDER BY of its own, so kOrder must not be appended.
        return tableQuery(DBVer, ByName.arg(QStringLiteral("cl.relname")));
    case otProcedure:
        return routinePart(QStringLiteral("'PROCEDURE'"), ByOid) + kOrder;
    case otFunction:
    case otAggregate:
        return routinePart(QStringLiteral("'FUNCTION'"), ByOid) + kOrder;
    case otPackageBody:
        // The "WHERE true" is there because the name condition begins with AND. Without a package
        // select there is no source to read from.
        return PackageSelect.isEmpty() ? QString()
                                       : packagePart(PackageSelect, QStringLiteral("WHERE true ")
                                                                        + ByName.arg(QStringLiteral("pkg.pkgname")))
                                             + kOrder;
    case otType:
        // Before this feature the ACL column of types cannot be queried, so no text is built.
        return !ServerHas(TServerFeature::TypePrivileges, DBVer)
            ? QString()
            : typePart(ByName.arg(QStringLiteral("ty.typname"))) + kOrder;
    case otSequence:
        return sequencePart(ByName.arg(QStringLiteral("cl.relname"))) + kOrder;
    default:
        return QString();
    }
}

} // namespace

QString GrantQuery(TGrantMode Mode, const QString &Kind, int DBVer, const QString &PackageSelect)
{
    // Decided by the mode alone: Kind, DBVer and PackageSelect play no part, and the name is bound
    // as TBSNM.
    if (Mode == gmTablespace)
        return tablespacePart(QStringLiteral("WHERE tbs.spcname = :TBSNM")) + kOrder;
    if (Mode == gmRole) {
        // One union over the kinds, each member with the role condition on its own ACL column;
        // routines need "WHERE true" in front of it. The caller binds UNAME.
        QStringList parts = {tablePart(DBVer, roleCondition(QStringLiteral("cl.relacl"))),
                             routinePart(roleRoutineKind(DBVer), QStringLiteral("WHERE true ")
                                                         + roleCondition(QStringLiteral("pr.proacl"))),
                             sequencePart(roleCondition(QStringLiteral("cl.relacl")))};
        if (ServerHas(TServerFeature::TypePrivileges, DBVer))
            parts.append(typePart(roleCondition(QStringLiteral("ty.typacl"))));
        // The union is wrapped so that the ordering applies to the whole result and not to its
        // last member.
        return QStringLiteral("SELECT * FROM (") + parts.join(QStringLiteral(" UNION ALL "))
               + QStringLiteral(") acl_tbl") + kOrder;
    }
    return objectQuery(Kind, DBVer, PackageSelect, kByName, kByOid);
}

QString GrantAheadQuery(const QString &Kind, int DBVer, const QString &PackageSelect)
{
    // Same text as for one object except for the array conditions, so the rows have the same
    // columns and order and ReadGrantObjects serves both.
    return objectQuery(Kind, DBVer, PackageSelect, kByNames, kByOids);
}

QString GrantAheadGroup(const QString &Kind)
{
    // The group has two uses: it is part of the key, so a view asked for as VIEW or TABLE meets
    // the same entry, and TGrantPrefetch::read passes it back as Kind, so each word must be one
    // objectQuery understands.
    switch (ObjTypeFromName(Kind)) {
    case otTable:
    case otView:
    case otMView:
        return QStringLiteral("TABLE");
    case otProcedure:
        return QStringLiteral("PROCEDURE");
    case otFunction:
    case otAggregate:
        return QStringLiteral("FUNCTION");
    case otPackageBody:
        return QStringLiteral("PACKAGE BODY");
    case otType:
        return QStringLiteral("TYPE");
    case otSequence:
        return QStringLiteral("SEQUENCE");
    default:
        // An empty group means no read-ahead; read skips the object and Take finds nothing for it.
        return QString();
    }
}

QStringList GrantQueryParts(int DBVer, const QString &PackageSelect)
{
    // Eight members in a fixed order, built with empty conditions. Types and identity sequences
    // are included without a version test; DBVer acts only through relkinds.
    return {tablePart(DBVer, QString()),          columnPart(DBVer, QString()),
            identityPart(DBVer, QString()),       routinePart(QStringLiteral("'FUNCTION'"), QString()),
            sequencePart(QString()),              typePart(QString()),
            packagePart(PackageSelect, QString()), tablespacePart(QString())};
}

QList<TGrantObject> ReadGrantObjects(TDBQuery &Query)
{
    // Starts at the query's current row and groups by comparing with the last object, so the query
    // must be open and sorted: three rows of orders followed by one of its column price give two
    // objects, with three privileges and one.
    QList<TGrantObject> objects;
    for (; !Query.Eof(); Query.Next()) {
        auto field = [&Query](TGrantColumn c) { return Query.Fields(c); };
        // A NULL oid becomes -1, the mark for objects that are identified by name.
        const qint64 rowOid = field(gcOid)->IsNull() ? -1 : field(gcOid)->AsLargeInt();
        if (objects.isEmpty() || objects.last().Kind != field(gcKind)->AsString()
            || objects.last().Schema != field(gcSchema)->AsString() || objects.last().Name != field(gcName)->AsString()
            || objects.last().Oid != rowOid || objects.last().Column != field(gcColumn)->AsString()) {
            // Filled by position, in the field order of TGrantObject. Owner and default flag are
            // taken from the first row, as they are equal on all rows of one object.
            objects.append({field(gcKind)->AsString(), field(gcSchema)->AsString(), field(gcName)->AsString(),
                            field(gcOwner)->AsString(), field(gcDefaultAcl)->AsBoolean(), rowOid, {},
                            field(gcColumn)->AsString(), field(gcWhole)->AsString()});
        }
        // A NULL grantee is the row the outer join leaves for a NULL or empty ACL. The object is
        // kept without privileges, and DefaultAcl tells the two cases apart.
        if (!field(gcGrantee)->IsNull())
            objects.last().Privileges.append({field(gcGrantor)->AsString(), field(gcGrantee)->AsString(),
                                              field(gcPrivilege)->AsString(), field(gcGrantable)->AsBoolean()});
    }
    return objects;
}

QString GrantTargetText(const QString &Kind, const QString &Prefix, const QString &Name, const QString &Args)
{
    // Prefix is ignored here, as a tablespace takes no schema.
    if (Kind == QLatin1String("TABLESPACE"))
        return Kind + QLatin1Char(' ') + QuoteCatalogName(Name);
    // Prefix is joined as it is and must contain its own dot: "app." and orders give TABLE
    // app.orders.
    QString text = Kind + QLatin1Char(' ') + Prefix + QuoteCatalogName(Name);
    // The parentheses are written even for empty Args, which then names the overload without
    // parameters.
    if (Kind == QLatin1String("FUNCTION") || Kind == QLatin1String("PROCEDURE"))
        text += QLatin1Char('(') + Args + QLatin1Char(')');
    return text;
}

QStringList GrantStatements(const TGrantObject &Object, const QString &Target, TGrantMode Mode, const QString &Role)
{
    // Each statement takes two entries, its text and a separate ";". Default grants and revokes
    // are collected here directly; grants from the ACL are gathered apart with their grantors and
    // added at the end.
    QStringList lines;
    // Built in place: a script writes a few of these for every object it holds.
    const QString column =
        Object.Column.isEmpty() ? QString() : QStringLiteral(" (") + QuoteCatalogName(Object.Column) + QLatin1Char(')');
    // Gives for example GRANT SELECT (price) ON TABLE app.orders TO bob WITH GRANT OPTION. The
    // return type is spelled out so that the % expression becomes a QString while its temporaries
    // still exist.
    auto grantText = [&](const QString &Privilege, const QString &Grantee, bool Grantable) -> QString {
        return QLatin1StringView("GRANT ") % Privilege % column % QLatin1StringView(" ON ") % Target
               % QLatin1StringView(" TO ") % QuoteCatalogName(Grantee)
               % (Grantable ? QLatin1StringView(" WITH GRANT OPTION") : QLatin1StringView());
    };
    auto grant = [&](const QString &Privilege, const QString &Grantee, bool Grantable) {
        lines << grantText(Privilege, Grantee, Grantable) << QStringLiteral(";");
    };
    const bool tablespace = Object.Kind == QLatin1String("TABLESPACE");
    // A NULL ACL has no rows to write from, so the built-in defaults are spelled out: a function
    // of alice gives EXECUTE to public, then to alice. A tablespace with a NULL ACL writes
    // nothing.
    if (Object.DefaultAcl && !tablespace) {
        for (const TDefaultGrants &d : kDefaults) {
            if (Object.Kind != QLatin1String(d.Kind))
                continue;
            // A role's script takes the defaults just of objects the role owns; what PUBLIC holds
            // is not the role's.
            if (Mode == gmRole) {
                if (Object.Owner == Role)
                    for (const QString &p : d.Owner)
                        grant(p, Role, false);
            } else {
                for (const QString &p : d.Public)
                    grant(p, QStringLiteral("public"), false);
                for (const QString &p : d.Owner)
                    grant(p, Object.Owner, false);
            }
        }
    }
    // An object whose privileges were changed holds exactly its ACL: what the defaults of a
    // new object give PUBLIC or the owner and the ACL no longer holds is taken away first,
    // or it would stay. Only then, so that a script run where the object already holds its
    // grants keeps their order. A new column holds nothing of its own.
    if (!Object.DefaultAcl && !tablespace && Mode == gmObject && Object.Column.isEmpty()) {
        // Procedures have the same defaults as functions and no entry of their own in kDefaults.
        const QString kind = Object.Kind == QLatin1String("PROCEDURE") ? QStringLiteral("FUNCTION") : Object.Kind;
        // Looks at grantee and privilege, whoever granted it and with or without grant option.
        // PUBLIC is found under 'public', the name the query gives grantee 0.
        const auto holds = [&Object](const QString &Grantee, const QString &Privilege) {
            return std::any_of(Object.Privileges.cbegin(), Object.Privileges.cend(), [&](const TAclPrivilege &p) {
                return p.Grantee == Grantee && p.Privilege == Privilege;
            });
        };
        // False for an empty list, so a table, which gives PUBLIC nothing by default, never gets a
        // REVOKE from PUBLIC.
        const auto lacksAny = [&holds](const QString &Grantee, const QStringList &Defaults) {
            return std::any_of(Defaults.cbegin(), Defaults.cend(),
                               [&](const QString &Privilege) { return !holds(Grantee, Privilege); });
        };
        for (const TDefaultGrants &d : kDefaults) {
            if (kind != QLatin1String(d.Kind))
                continue;
            // A function whose ACL holds EXECUTE for its owner alone gets this REVOKE and not the
            // next one.
            if (lacksAny(QStringLiteral("public"), d.Public))
                lines << QStringLiteral("REVOKE ALL ON ") + Target + QStringLiteral(" FROM PUBLIC") << QStringLiteral(";");
            // One missing privilege takes all of them away, and the grants below give back those
            // still held: an owner without DELETE on a table loses everything and regains the
            // other six. The revokes must therefore stay ahead of the grants.
            if (lacksAny(Object.Owner, d.Owner))
                lines << QStringLiteral("REVOKE ALL ON ") + Target + QStringLiteral(" FROM ") + QuoteCatalogName(Object.Owner)
                      << QStringLiteral(";");
        }
    }
    // One ACL item is a run of privileges of one grantor to one grantee; its statements
    // follow the fixed order of the privileges, granted by the item's grantor.
    QList<TGrantorStatement> granted;
    // Has no step of its own; begin moves to end at the bottom. The privileges alice to bob, alice
    // to bob, bob to carol make the runs 0 to 2 and 2 to 3.
    for (qsizetype begin = 0; begin < Object.Privileges.size();) {
        const TAclPrivilege &first = Object.Privileges.at(begin);
        qsizetype end = begin;
        // The first privilege matches itself, so end passes begin and the outer loop advances.
        while (end < Object.Privileges.size() && Object.Privileges.at(end).Grantor == first.Grantor
               && Object.Privileges.at(end).Grantee == first.Grantee)
            ++end;
        // In role mode, items granted to others on the same object are passed over.
        if (Mode != gmRole || first.Grantee == Role) {
            // The outer loop is over the words, so INSERT comes before SELECT however the ACL
            // lists them. A privilege whose word is not in kPrivilegeOrder gets no statement; a
            // new one has to be added there.
            for (const char *word : kPrivilegeOrder) {
                const bool create = qstrcmp(word, "CREATE") == 0;
                // Lets CREATE through for tablespaces alone and the other words for everything
                // else.
                if (create != tablespace)
                    continue;
                for (qsizetype i = begin; i < end; ++i)
                    if (Object.Privileges.at(i).Privilege == QLatin1String(word)) {
                        granted.append({first.Grantor, grantText(QLatin1String(word), first.Grantee,
                                                                 Object.Privileges.at(i).Grantable)});
                        // One statement per word and item, taken from the first match.
                        break;
                    }
            }
        }
        begin = end;
    }
    // Revokes and default grants go first. The grants are handed over with the owner and their
    // grantors, because a privilege passed on by someone else is not the owner's grant.
    return lines + CarriedByGrantors(Object.Owner, granted);
}

// ---- Read-ahead ---------------------------------------------------------------------------

namespace {

// The key of an object of a read-ahead: routines by oid, the others by schema and name.
QString aheadKey(const QString &Group, const QString &Schema, const QString &Name, qint64 Oid)
{
    // Gives "FUNCTION\n16412" for a routine and "TABLE\napp\norders" for a table, with real line
    // feeds. The separator keeps schema "ab" with name "c" apart from "a" with "bc".
    if (Oid >= 0)
        return Group % QLatin1Char('\n') % QString::number(Oid);
    return Group % QLatin1Char('\n') % Schema % QLatin1Char('\n') % Name;
}

bool isRoutineGroup(const QString &Group)
{
    return Group == QLatin1String("FUNCTION") || Group == QLatin1String("PROCEDURE");
}

// The objects of one statement.
constexpr qsizetype kAheadChunk = 2000;

} // namespace

TGrantPrefetch::TGrantPrefetch(TfrmObject *Owner, const QList<TGrantRequest> &Objects) : FOwner(Owner)
{
    // Without an owner there is no session to read from, and this object does not become the
    // current one.
    if (!Owner)
        return;
    try {
        read(Objects);
    } catch (...) {
        // Only a shortcut: OutputGrant then reads each object for itself and reports what fails.
        FObjects.clear();
    }
    // Set even after a failed read, when the table is empty and Take finds nothing. A later
    // prefetch takes the place of an earlier one, which is not put back afterwards.
    s_current = this;
}

TGrantPrefetch::~TGrantPrefetch()
{
    // A prefetch that has been replaced must not clear its successor's registration.
    if (s_current == this)
        s_current = nullptr;
}

void TGrantPrefetch::read(const QList<TGrantRequest> &Objects)
{
    // The objects by kind, then by schema (names) or as one list (routines' oids).
    QMap<QString, QMap<QString, QStringList>> byGroup;
    for (const TGrantRequest &object : Objects) {
        const QString group = GrantAheadGroup(object.Kind);
        if (group.isEmpty())
            continue;
        if (isRoutineGroup(group)) {
            bool ok = false;
            // Parsed and printed again, so " 16412" and "16412" lead to one key. Text that is no
            // number gets no entry, and Take then reports the routine as not read.
            const qint64 oid = object.Oid.trimmed().toLongLong(&ok);
            if (ok)
                byGroup[group][QString()] << QString::number(oid);
        } else
            byGroup[group][object.Schema] << object.Name;
    }
    // Left empty on other servers, which makes the query for packages empty and skips that group
    // below.
    const QString packageSelect = FOwner->g_bPostgresPlus ? GetPackageSelect(FOwner->DBVer) : QString();
    TDBQuery query(&FOwner->dbsMain);
    query.SetReadOnly(true);
    // Collects the oids over the whole run, so that the argument lists can be read together at the
    // end.
    QList<quint32> routines;
    for (auto group = byGroup.cbegin(); group != byGroup.cend(); ++group) {
        const QString sql = GrantAheadQuery(group.key(), FOwner->DBVer, packageSelect);
        // Skipped before any entry is made: an empty entry would claim that these objects have no
        // grants, when they were never read.
        if (sql.isEmpty())
            continue;
        const bool routine = isRoutineGroup(group.key());
        // One pass per schema, since the schema is a single parameter; routines sit together under
        // an empty schema name.
        for (auto schema = group->cbegin(); schema != group->cend(); ++schema) {
            // Every object asked for has an entry: one the server does not return has no grants.
            for (const QString &item : schema.value())
                FObjects.insert(routine ? aheadKey(group.key(), QString(), QString(), item.toLongLong())
                                        : aheadKey(group.key(), schema.key(), item, -1),
                                {});
            // 4500 names make statements of 2000, 2000 and 500.
            for (qsizetype from = 0; from < schema->size(); from += kAheadChunk) {
                const QStringList chunk = schema->mid(from, kAheadChunk);
                // The query is reused, so it is closed before its text changes, and the parameters
                // are filled after SetSQL has brought the new text.
                query.Close();
                query.SetParamCreate(true);
                query.SetSQL(sql);
                // Numbers can be joined into an array literal as they are, such as {16412,16500};
                // names may contain anything and go through TextArrayLiteral.
                if (routine)
                    query.ParamByName(QStringLiteral("FUNCOIDS"))
                        .SetAsString(QLatin1Char('{') + chunk.join(QLatin1Char(',')) + QLatin1Char('}'));
                else {
                    query.ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema.key());
                    query.ParamByName(QStringLiteral("OBJNAMES")).SetAsString(TextArrayLiteral(chunk));
                }
                // Closes at the end of each chunk and also when opening or reading throws, which
                // leaves the query free for the next use.
                const auto close = qScopeGuard([&query] { query.Close(); });
                query.Open();
                for (const TGrantObject &object : ReadGrantObjects(query)) {
                    // An identity sequence's privileges are its table's.
                    FObjects[aheadKey(group.key(), object.Schema, object.Whole.isEmpty() ? object.Name : object.Whole,
                                      routine ? object.Oid : -1)]
                        .Objects.append(object);
                    // Gathered from the returned rows, so routines that no longer exist are not
                    // asked for again.
                    if (routine)
                        routines << quint32(object.Oid);
                }
            }
        }
    }
    // Borrows the same query object, which the guard has closed by now.
    const QHash<quint32, FncArgArray> arguments = GetFunctionArgsOf(routines, query, FOwner->DBVer);
    // Entries without objects keep an empty argument list, as do those of other kinds.
    for (TGrantsOfObject &entry : FObjects)
        for (const TGrantObject &object : std::as_const(entry.Objects))
            if (isRoutineGroup(object.Kind))
                entry.Arguments = arguments.value(quint32(object.Oid));
}

std::optional<TGrantsOfObject> TGrantPrefetch::Take(const TfrmObject *Owner, const QString &Kind,
                                                    const QString &Schema, const QString &Name, qint64 Oid)
{
    // Entries belong to one connection window; the same schema and name elsewhere may be a
    // different object.
    if (!s_current || s_current->FOwner != Owner)
        return std::nullopt;
    const QString group = GrantAheadGroup(Kind);
    if (group.isEmpty())
        return std::nullopt;
    // The key must be formed as in read: the oid counts for routines alone. A routine asked for
    // with -1 yields a key by name, which matches no entry read for an oid.
    const auto found = s_current->FObjects.find(aheadKey(group, Schema, Name, isRoutineGroup(group) ? Oid : -1));
    // No value means "not read ahead", and the caller has to query; an entry with an empty object
    // list means there are no grants.
    if (found == s_current->FObjects.end())
        return std::nullopt;
    // Moved out before the erase destroys it. Each entry is handed out once, which frees its
    // memory during a long run; asking again finds nothing.
    std::optional<TGrantsOfObject> grants = std::move(*found);
    s_current->FObjects.erase(found);
    return grants;
}
