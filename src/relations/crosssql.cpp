// The dependency frame's catalog reads and trees. Every id in pg_depend is read together
// with the catalog it belongs to: OIDs are unique only within one catalog, so a pg_proc
// row and a pg_class row may carry the same number.
#include "relations/crosssql.h"

#include "core/ktcatalog.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace {

const QString kClass = QStringLiteral("pg_class");
const QString kRewrite = QStringLiteral("pg_rewrite");
const QString kAttrDef = QStringLiteral("pg_attrdef");

// The catalogs whose entries the frame can show, with the parameter that carries their
// OIDs through the dependency and the resolving statements.
struct CatalogParam {
    const char *catalog;
    const char *param;
};
// Each catalog has its own parameter name, so one statement can bind several OID arrays side by
// side. A catalog that is not listed gets an empty name from CrossCatalogParam and is left out of
// the dependency statement.
constexpr CatalogParam CatalogParams[] = {
    {"pg_attrdef", "ADF"}, {"pg_class", "CLS"},   {"pg_namespace", "NSP"}, {"pg_proc", "PRC"},
    {"pg_rewrite", "RUL"}, {"pg_trigger", "TRG"}, {"pg_type", "TYP"},
};

// relkind to kind word; partitioned tables and indexes count as tables and indexes.
struct RelKindWord {
    char relkind;
    const char *word;
};
constexpr RelKindWord RelKindWords[] = {
    {'r', "TABLE"}, {'t', "TABLE"}, {'f', "TABLE"}, {'p', "TABLE"},    {'i', "INDEX"},
    {'I', "INDEX"}, {'S', "SEQUENCE"}, {'v', "VIEW"}, {'c', "TYPE"}, {'m', "MATERIALIZED VIEW"},
};

// An unlisted relkind gives an empty word. resolve() stores that as the node's sType, and
// addChildren() then drops the entry.
QString relKindWord(const QString &relkind)
{
    for (const RelKindWord &r : RelKindWords)
        if (relkind == QLatin1Char(r.relkind))
            return QLatin1String(r.word);
    return QString();
}

// The words for objects that come from pg_proc and so have an argument list. PACKAGE BODY belongs
// here because pgProcPart gives that word to a routine inside a package.
bool isRoutineWord(const QString &word)
{
    return word == u"FUNCTION" || word == u"AGGREGATE" || word == u"PROCEDURE" || word == u"PACKAGE BODY";
}

bool isViewKind(TObjType kind)
{
    return kind == otView || kind == otMView;
}

// Kinds whose names share one namespace per schema: a name there names one object.
int nameFamily(TObjType kind)
{
    // A root may be opened under one kind while the server reports a sibling kind, for instance a
    // function that resolves as PROCEDURE. Grouping the kinds lets sameObject still match them.
    // Kinds without a shared namespace get a number of their own above the group numbers.
    switch (kind) {
    case otTable: case otIndex: case otView: case otType: case otSequence: case otMView:
        return 1;
    case otProcedure: case otFunction: case otAggregate:
        return 2;
    case otPackage: case otPackageBody:
        return 3;
    default:
        return 100 + kind;
    }
}

// Two nodes name the same object: same namespace, schema, names and signature.
bool sameObject(const TCrossNode &a, const TCrossNode &b)
{
    // OIDs and catalogs are left out on purpose of the comparison: a view reached through pg_class
    // and the same view reached through its pg_rewrite rule carry different ids but must count as
    // one object. The argument list keeps overloads of one routine name apart.
    return nameFamily(a.Kind) == nameFamily(b.Kind) && a.Obj.sSchema == b.Obj.sSchema && a.Obj.sName == b.Obj.sName
        && a.Obj.sParent == b.Obj.sParent && a.Obj.sFncArg == b.Obj.sFncArg;
}

// Writes the list as a PostgreSQL array literal, so 16385 and 16390 become "{16385,16390}" and an
// empty list becomes "{}". The statements cast this text to oid[], which lets one text parameter
// carry any number of ids.
QString oidArray(const QList<qint64> &oids)
{
    QStringList items;
    items.reserve(oids.size());
    for (qint64 oid : oids)
        items << QString::number(oid);
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

using Key = QPair<QString, qint64>;

// Where a node's dependencies are recorded: a view's that it refers to on its rule, those
// that refer to it on the view itself.
Key expansionKey(const TCrossNode &node, bool referencing)
{
    // For a view with OID 400 whose _RETURN rule has OID 401, reading what it refers to uses
    // pg_rewrite 401, and reading what refers to it uses pg_class 400. The node may hold either id
    // as its own, with the other in nPairOid. Without a pair id the node's own id is used.
    const TRefObj &o = node.Obj;
    if (isViewKind(node.Kind) && o.nPairOid > 0) {
        if (!referencing && o.sCatalog == kClass)
            return {kRewrite, o.nPairOid};
        if (referencing && o.sCatalog == kRewrite)
            return {kClass, o.nPairOid};
    }
    return {o.sCatalog, o.nOid};
}

// The relation whose column defaults count as the node's own (0: none).
qint64 relationOid(const TCrossNode &node)
{
    // The result is a pg_class OID whichever way the node was found. A view that came in through
    // its rule has the rule in nOid, so the relation has to be taken from nPairOid.
    if (node.Obj.sCatalog == kClass)
        return node.Obj.nOid;
    if (isViewKind(node.Kind) && node.Obj.sCatalog == kRewrite)
        return node.Obj.nPairOid;
    return 0;
}

QString pgProcPart(const TCrossServer &s)
{
    // The parts of the statement grow with the server's features: joins go into from, while nsp,
    // addInfo and kind are column expressions that may use the aliases joined there. A join and
    // the expressions that name its alias must therefore be changed together.
    QString from = QStringLiteral(" FROM pg_proc x LEFT JOIN pg_namespace nsp ON nsp.oid = x.pronamespace");
    QString nsp = QStringLiteral("nsp.nspname::text");
    QString addInfo = QStringLiteral("''::text");
    QString kind;
    if (s.IsEDB) {
        // The condition that tells a package member from a plain routine. A package is a namespace
        // with a parent, and where the server has the PackageNamespaceType feature nspobjecttype
        // must be 0 as well.
        const QString member = ServerHas(TServerFeature::PackageNamespaceType, s.DBVer)
            ? QStringLiteral("(nsp.nspparent <> 0 AND nsp.nspobjecttype = 0)")
            : QStringLiteral("nsp.nspparent <> 0");
        from += QStringLiteral(" LEFT JOIN pg_namespace psp ON psp.oid = nsp.nspparent");
        // For a member the namespace of the routine is the package, so the schema has to come from
        // the package's parent. Function f in package p of schema s gives nspname "s", objname "f"
        // and add_info "p", which later becomes the caption "s.p.f(...)".
        nsp = QStringLiteral("CASE WHEN %1 THEN psp.nspname ELSE nsp.nspname END::text").arg(member);
        addInfo = QStringLiteral("CASE WHEN %1 THEN nsp.nspname::text ELSE '' END").arg(member);
        if (ServerHas(TServerFeature::AggregateObjects, s.DBVer)) {
            from += QStringLiteral(" LEFT JOIN pg_aggregate agg ON agg.aggfnoid = x.oid");
            // The order of the branches matters: package membership is tested first, so an
            // aggregate or a procedure inside a package is still reported as PACKAGE BODY.
            kind = QStringLiteral("CASE WHEN %1 THEN 'PACKAGE BODY' WHEN agg.aggfnoid IS NOT NULL THEN 'AGGREGATE'"
                                  " WHEN x.protype = '1' THEN 'PROCEDURE' ELSE 'FUNCTION' END")
                       .arg(member);
        } else {
            kind = QStringLiteral("CASE WHEN x.protype = '1' THEN 'PROCEDURE' ELSE 'FUNCTION' END");
        }
    } else if (ServerHas(TServerFeature::AggregateObjects, s.DBVer)) {
        from += QStringLiteral(" LEFT JOIN pg_aggregate agg ON agg.aggfnoid = x.oid");
        // From 11 on a procedure is told apart by prokind, as the object list does.
        kind = ServerHas(TServerFeature::ProcedureKind, s.DBVer)
            ? QStringLiteral("CASE WHEN agg.aggfnoid IS NOT NULL THEN 'AGGREGATE'"
                             " WHEN x.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END")
            : QStringLiteral("CASE WHEN agg.aggfnoid IS NOT NULL THEN 'AGGREGATE'"
                             " ELSE 'FUNCTION' END");
    } else {
        kind = QStringLiteral("'FUNCTION'");
    }
    // The column list has to stay in step with the parts built in resolvePart, because
    // CrossResolveSQL joins them by UNION ALL, which matches columns by position.
    return QStringLiteral("SELECT 'pg_proc'::text AS catalog, x.oid::int8 AS oid, %1 AS nspname,"
                          " x.proname::text AS objname, %2::text AS objtype, ''::text AS objsubtype,"
                          " %3 AS add_info, 0::int8 AS add_oid, 0::int8 AS pair_oid")
               .arg(nsp, kind, addInfo)
        + from + QStringLiteral(" WHERE x.oid = ANY (CAST(:PRC AS oid[]))");
}

// The "_RETURN" rule of the relation c (0 for one that is no view).
const QString kReturnRuleOfC = QStringLiteral(
    "COALESCE((SELECT r.oid::int8 FROM pg_rewrite r WHERE r.ev_class = c.oid AND r.rulename = '_RETURN'), 0)");

// Builds the SELECT that turns OIDs of one catalog into names. Each part returns the same columns
// in the same order and filters by its catalog's parameter from CatalogParams. An empty result
// means the catalog cannot be resolved on this server, which is how CrossResolvableCatalogs finds
// out.
QString resolvePart(const QString &catalog, const TCrossServer &s)
{
    // objtype is only the marker CLASS here. resolve() replaces it with the word for the relkind
    // in objsubtype. pair_oid carries the view's rule, so that expansionKey can switch to it
    // without another query.
    if (catalog == kClass)
        return QStringLiteral("SELECT 'pg_class'::text AS catalog, c.oid::int8 AS oid, ns.nspname::text AS nspname,"
                              " c.relname::text AS objname, 'CLASS'::text AS objtype, c.relkind::text AS objsubtype,"
                              " ''::text AS add_info, 0::int8 AS add_oid, ")
            + kReturnRuleOfC
            + QStringLiteral(" AS pair_oid FROM pg_class c LEFT JOIN pg_namespace ns ON ns.oid = c.relnamespace"
                             " WHERE c.relkind <> 't' AND c.oid = ANY (CAST(:CLS AS oid[]))");
    // A column default is shown as the relation it belongs to. add_oid hands over that relation's
    // OID, and resolve() puts it in place of the default's own, so a table whose default uses a
    // sequence appears as the table.
    if (catalog == kAttrDef)
        return QStringLiteral("SELECT 'pg_attrdef'::text AS catalog, x.oid::int8 AS oid, ns.nspname::text AS nspname,"
                              " c.relname::text AS objname, 'CLASS'::text AS objtype, c.relkind::text AS objsubtype,"
                              " ''::text AS add_info, c.oid::int8 AS add_oid, ")
            + kReturnRuleOfC
            + QStringLiteral(" AS pair_oid FROM pg_attrdef x JOIN pg_class c ON c.oid = x.adrelid"
                             " LEFT JOIN pg_namespace ns ON ns.oid = c.relnamespace"
                             " WHERE c.relkind <> 't' AND x.oid = ANY (CAST(:ADF AS oid[]))");
    if (catalog == u"pg_trigger")
        // The triggers the server makes for foreign keys are no objects of the user's.
        return QStringLiteral("SELECT 'pg_trigger'::text AS catalog, x.oid::int8 AS oid, ns.nspname::text AS nspname,"
                              " x.tgname::text AS objname, 'TRIGGER'::text AS objtype, ''::text AS objsubtype,"
                              " c.relname::text AS add_info, 0::int8 AS add_oid, 0::int8 AS pair_oid"
                              " FROM pg_trigger x LEFT JOIN pg_class c ON c.oid = x.tgrelid"
                              " LEFT JOIN pg_namespace ns ON ns.oid = c.relnamespace"
                              " WHERE x.oid = ANY (CAST(:TRG AS oid[]))")
            + (ServerHas(TServerFeature::InternalTriggers, s.DBVer) ? QStringLiteral(" AND NOT x.tgisinternal")
                                                                    : QString());
    // Composite types count only when they stand alone (relkind c), because each table and view
    // also has a row type in pg_type. Enum, range and pseudo types pass as they are, and a base
    // type passes only when its category is not in the list, which keeps out the usual numeric,
    // string and array types.
    if (catalog == u"pg_type")
        return QStringLiteral("SELECT 'pg_type'::text AS catalog, x.oid::int8 AS oid, ns.nspname::text AS nspname,"
                              " x.typname::text AS objname, 'TYPE'::text AS objtype, ''::text AS objsubtype,"
                              " ''::text AS add_info, 0::int8 AS add_oid, 0::int8 AS pair_oid"
                              " FROM pg_type x LEFT JOIN pg_namespace ns ON ns.oid = x.typnamespace"
                              " LEFT JOIN pg_class c ON c.oid = x.typrelid"
                              " WHERE ((x.typtype = 'c' AND c.relkind = 'c') OR x.typtype IN ('e', 'r', 'p')"
                              " OR (x.typtype = 'b' AND x.typcategory NOT IN"
                              " ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')))"
                              " AND x.oid = ANY (CAST(:TYP AS oid[]))");
    // A _RETURN rule stands for its view, so it takes the view's name and kind and hands over the
    // view's OID in pair_oid. Another rule keeps its own name, is a RULE with its table in
    // add_info, and has no pair.
    if (catalog == kRewrite)
        return QStringLiteral("SELECT 'pg_rewrite'::text AS catalog, x.oid::int8 AS oid, ns.nspname::text AS nspname,"
                              " CASE WHEN x.rulename = '_RETURN' THEN c.relname ELSE x.rulename END::text AS objname,"
                              " CASE WHEN x.rulename <> '_RETURN' THEN 'RULE' WHEN c.relkind = 'v' THEN 'VIEW'"
                              " WHEN c.relkind = 'm' THEN 'MATERIALIZED VIEW' ELSE 'RULE' END::text AS objtype,"
                              " ''::text AS objsubtype, c.relname::text AS add_info, 0::int8 AS add_oid,"
                              " CASE WHEN x.rulename = '_RETURN' THEN x.ev_class::int8 ELSE 0 END AS pair_oid"
                              " FROM pg_rewrite x LEFT JOIN pg_class c ON c.oid = x.ev_class"
                              " LEFT JOIN pg_namespace ns ON ns.oid = c.relnamespace"
                              " WHERE x.oid = ANY (CAST(:RUL AS oid[]))");
    // Packages are namespaces with a parent, and the nspparent column is read only on an EDB
    // server. On other servers this branch is passed over and the catalog ends at the empty result
    // below.
    if (catalog == u"pg_namespace" && s.IsEDB)
        return QStringLiteral("SELECT 'pg_namespace'::text AS catalog, pac.oid::int8 AS oid,"
                              " nsp.nspname::text AS nspname, pac.nspname::text AS objname,"
                              " 'PACKAGE'::text AS objtype, ''::text AS objsubtype, ''::text AS add_info,"
                              " 0::int8 AS add_oid, 0::int8 AS pair_oid"
                              " FROM pg_namespace pac LEFT JOIN pg_namespace nsp ON nsp.oid = pac.nspparent"
                              " WHERE pac.nspparent <> 0")
            + (ServerHas(TServerFeature::PackageNamespaceType, s.DBVer) ? QStringLiteral(" AND pac.nspobjecttype = 0")
                                                                        : QString())
            + QStringLiteral(" AND pac.oid = ANY (CAST(:NSP AS oid[]))");
    if (catalog == u"pg_proc")
        return pgProcPart(s);
    // Reached for a catalog this code does not know, and for pg_namespace on a server without
    // packages.
    return QString();
}

void setOids(TDBQuery &query, const QString &param, const QList<qint64> &oids)
{
    query.ParamByName(param).SetAsString(oidArray(oids));
}

} // namespace

// The caption is also the form SplitNodeText takes apart, so the two must change together. A
// function gives "s.f(int4,text)", a trigger "s.table.trg", a package routine "s.p.f(int4)" and a
// table "s.t".
QString MakeNodeText(TObjType Kind, const QString &Schema, const QString &Name, const QString &Parent,
                     const QString &Args)
{
    const QChar dot = QLatin1Char('.');
    switch (Kind) {
    case otProcedure: case otFunction: case otAggregate:
        return Schema + dot + Name + QLatin1Char('(') + Args + QLatin1Char(')');
    case otPackageBody:
        return Schema + dot + Parent + dot + Name + QLatin1Char('(') + Args + QLatin1Char(')');
    case otTrigger: case otRule:
        return Schema + dot + Parent + dot + Name;
    default:
        return Schema + dot + Name;
    }
}

TNodeName SplitNodeText(TObjType Kind, const QString &Text)
{
    // Works from left to right: the schema up to the first dot, then for kinds with a parent the
    // part up to the next dot, then for routines the argument list, and what is left is the name.
    // A missing dot leaves the schema or parent empty, so "t" gives only a name.
    TNodeName n;
    QString rest = Text;
    const qsizetype firstDot = rest.indexOf(QLatin1Char('.'));
    n.Schema = rest.left(firstDot < 0 ? 0 : firstDot);
    rest = firstDot < 0 ? rest : rest.mid(firstDot + 1);
    // Kinds without a parent keep later dots in the name: the text "s.a.b" of a table gives schema
    // "s" and name "a.b", while for a trigger it gives parent "a" and name "b".
    if (Kind == otPackageBody || Kind == otTrigger || Kind == otRule) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        n.Parent = rest.left(dot < 0 ? 0 : dot);
        rest = dot < 0 ? rest : rest.mid(dot + 1);
    }
    if (Kind == otProcedure || Kind == otFunction || Kind == otPackageBody || Kind == otAggregate) {
        const qsizetype open = rest.indexOf(QLatin1Char('('));
        if (open >= 0) {
            n.Args = rest.mid(open + 1).remove(QLatin1Char(')'));
            rest = rest.left(open);
        }
    }
    n.Name = rest;
    return n;
}

// The result becomes the sCatalog of the root node and so decides which pg_depend rows the first
// level reads. Views give pg_class here, and expansionKey switches to the rule where needed.
QString CrossCatalogOfKind(TObjType Kind)
{
    switch (Kind) {
    case otProcedure: case otFunction: case otAggregate: case otPackageBody:
        return QStringLiteral("pg_proc");
    case otPackage:
        return QStringLiteral("pg_namespace");
    case otType:
        return QStringLiteral("pg_type");
    case otTrigger:
        return QStringLiteral("pg_trigger");
    case otRule:
        return kRewrite;
    default:
        return kClass;
    }
}

QString CrossObjectOidSQL(TObjType Kind, const TCrossServer &Server)
{
    // The parameter names differ by case: triggers and rules also need :table, and the default
    // uses :nspname and :relname. GetObjectOid therefore sets only the parameters it finds.
    // Routines have no case of their own, as a name alone does not identify an overload;
    // GetObjectOid sends them to FindRoutineOid instead.
    switch (Kind) {
    case otPackage:
        return QStringLiteral(" SELECT x.oid::int8 AS oid FROM") + GetPackageSelect(Server.DBVer)
            + QStringLiteral("x LEFT OUTER JOIN pg_namespace ns ON ns.oid = x.pkgnamespace"
                             " WHERE 0 = 0 AND ns.nspname = :schema AND x.pkgname = :objname");
    case otType:
        return QStringLiteral(" SELECT x.oid FROM pg_type x LEFT OUTER JOIN pg_namespace ns ON ns.oid = x.typnamespace"
                              " WHERE 0 = 0 AND ns.nspname = :schema AND x.typname = :objname");
    case otTrigger:
        return QStringLiteral(" SELECT x.oid FROM pg_trigger x LEFT OUTER JOIN pg_class c ON c.oid = x.tgrelid"
                              " LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace"
                              " WHERE 0 = 0 AND ns.nspname = :schema AND c.relname = :table AND x.tgname = :objname");
    case otRule:
        return QStringLiteral(" SELECT re.oid FROM pg_rewrite re LEFT JOIN pg_class c ON re.ev_class = c.oid"
                              " LEFT JOIN pg_namespace ns ON c.relnamespace = ns.oid"
                              " WHERE 0 = 0 AND ns.nspname = :schema AND c.relname = :table AND re.rulename = :objname");
    default:
        return QStringLiteral(" SELECT c.oid FROM pg_class c LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace"
                              " WHERE 0 = 0 AND nspname  = :nspname AND relname  = :relname");
    }
}

QString CrossViewRuleSQL()
{
    // PostgreSQL keeps a view's query as a rule named _RETURN, and the objects the query uses are
    // recorded in pg_depend under that rule's OID, not the view's.
    return QStringLiteral(" SELECT r.oid FROM pg_rewrite r LEFT JOIN pg_class c ON r.ev_class = c.oid"
                          " WHERE 0 = 0 AND rulename  = '_RETURN' AND ev_class  = :view_oid");
}

QString CrossRoutineArgsSQL(bool ByName)
{
    // The same statement serves both callers: all overloads of a name for FindRoutineOid, or a set
    // of OIDs for GetRoutineArgTypes. Both read the columns oid, pos and typname.
    const QString where = ByName ? QStringLiteral(" LEFT JOIN pg_namespace ns ON ns.oid = p.pronamespace"
                                                  " WHERE ns.nspname = :SCHEMA AND p.proname = :NAME")
                                 : QStringLiteral(" WHERE p.oid = ANY (CAST(:OIDS AS oid[]))");
    // proallargtypes holds the output arguments too; without them it is null.
    return QStringLiteral("WITH r AS (SELECT p.oid, COALESCE(p.proallargtypes, CAST(p.proargtypes AS oid[])) AS types"
                          " FROM pg_proc p")
        + where
        + QStringLiteral("), a AS (SELECT r.oid, r.types, generate_subscripts(r.types, 1) AS n FROM r)"
                         " SELECT r.oid::int8 AS oid, a.n::int4 AS pos, t.typname::text AS typname"
                         " FROM r LEFT JOIN a ON a.oid = r.oid LEFT JOIN pg_type t ON t.oid = a.types[a.n]"
                         " ORDER BY r.oid, a.n");
}

QString CrossCatalogParam(const QString &Catalog)
{
    for (const CatalogParam &c : CatalogParams)
        if (Catalog == QLatin1String(c.catalog))
            return QLatin1String(c.param);
    return QString();
}

QString CrossDependSQL(bool Referencing, const QStringList &Catalogs, bool WithDefaults)
{
    // The node's side and the other side of a pg_depend row.
    const QString nodeClass = Referencing ? QStringLiteral("d.refclassid") : QStringLiteral("d.classid");
    const QString nodeId = Referencing ? QStringLiteral("d.refobjid") : QStringLiteral("d.objid");
    const QString otherClass = Referencing ? QStringLiteral("d.classid") : QStringLiteral("d.refclassid");
    const QString otherId = Referencing ? QStringLiteral("d.objid") : QStringLiteral("d.refobjid");
    QStringList parts;
    QStringList conditions;
    for (const QString &catalog : Catalogs) {
        const QString param = CrossCatalogParam(catalog);
        if (param.isEmpty())
            continue;
        // The class is tested together with the id, since the same number can occur in another
        // catalog. For pg_class and the forward direction this gives "(d.classid =
        // 'pg_catalog.pg_class'::regclass AND d.objid = ANY (CAST(:CLS AS oid[])))".
        conditions << QStringLiteral("(%1 = 'pg_catalog.%2'::regclass AND %3 = ANY (CAST(:%4 AS oid[])))")
                          .arg(nodeClass, catalog, nodeId, param);
    }
    if (!conditions.isEmpty())
        parts << QStringLiteral("SELECT kc.relname::text AS node_catalog, %1::int8 AS node_oid,"
                                " c.relname::text AS catalog, %2::int8 AS oid FROM pg_depend d"
                                " LEFT JOIN pg_class kc ON kc.oid = %3 LEFT JOIN pg_class c ON c.oid = %4 WHERE ")
                         .arg(nodeId, otherId, nodeClass, otherClass)
                + conditions.join(QStringLiteral(" OR "));
    // Dependencies of a column default are recorded under pg_attrdef, not under the table. This
    // part finds the defaults of the relations in :ADREL and reports their entries with the table
    // as the node, so the caller needs no separate step from default to table.
    if (WithDefaults)
        parts << QStringLiteral("SELECT 'pg_class'::text AS node_catalog, ad.adrelid::int8 AS node_oid,"
                                " c.relname::text AS catalog, %1::int8 AS oid FROM pg_attrdef ad"
                                " JOIN pg_depend d ON %2 = 'pg_catalog.pg_attrdef'::regclass AND %3 = ad.oid"
                                " LEFT JOIN pg_class c ON c.oid = %4 WHERE ad.adrelid = ANY (CAST(:ADREL AS oid[]))")
                         .arg(otherId, nodeClass, nodeId, otherClass);
    // UNION also removes duplicates. pg_depend has a row per column, so a view using three columns
    // of a table would otherwise report that table three times. With neither conditions nor
    // defaults the result is empty, and the caller must not open it.
    return parts.join(QStringLiteral(" UNION "));
}

QStringList CrossResolvableCatalogs(const TCrossServer &Server)
{
    // Asks resolvePart itself instead of keeping a second list, so a catalog counts as resolvable
    // exactly when CrossResolveSQL writes a part with its parameter.
    QStringList list;
    for (const CatalogParam &c : CatalogParams)
        if (!resolvePart(QLatin1String(c.catalog), Server).isEmpty())
            list << QLatin1String(c.catalog);
    return list;
}

QString CrossResolveSQL(const QStringList &Catalogs, const TCrossServer &Server)
{
    QStringList parts;
    for (const QString &catalog : Catalogs) {
        const QString part = resolvePart(catalog, Server);
        if (!part.isEmpty())
            parts << part;
    }
    // UNION ALL is enough, because each part yields a different value in the catalog column and
    // rows of two parts cannot be equal.
    return parts.join(QStringLiteral(" UNION ALL "));
}

QHash<qint64, QString> GetRoutineArgTypes(TDBQuery &Query, const QList<qint64> &Oids)
{
    // Gives each routine its argument type names, quoted by QuoteCatalogName and joined by commas
    // without blanks. FindRoutineOid compares against the same form, so the two must build it
    // alike. Query must be free for use: its statement is replaced and it is closed on return.
    QHash<qint64, QString> lists;
    if (Oids.isEmpty())
        return lists;
    Query.SetSQL(CrossRoutineArgsSQL(false));
    setOids(Query, QStringLiteral("OIDS"), Oids);
    Query.Open();
    const auto close = qScopeGuard([&Query] { Query.Close(); });
    QHash<qint64, QStringList> names;
    for (; !Query.Eof(); Query.Next()) {
        // Taking the list by reference creates the entry even for a routine without arguments,
        // which thus ends with an empty string. An OID the server no longer knows has no entry at
        // all.
        QStringList &list = names[Query.FieldByName(QStringLiteral("oid"))->AsLargeInt()];
        if (!Query.FieldByName(QStringLiteral("pos"))->IsNull())
            list << QuoteCatalogName(Query.FieldByName(QStringLiteral("typname"))->AsString());
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        lists.insert(it.key(), it.value().join(QLatin1Char(',')));
    return lists;
}

qint64 FindRoutineOid(TDBQuery &Query, const QString &Schema, const QString &Name, const QString &Args)
{
    Query.SetSQL(CrossRoutineArgsSQL(true));
    Query.ParamByName(QStringLiteral("SCHEMA")).SetAsString(Schema);
    Query.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    Query.Open();
    const auto close = qScopeGuard([&Query] { Query.Close(); });
    // A hash has no fixed order, so the OIDs are also kept in the order read, and the search for a
    // match below goes through them that way.
    QList<qint64> order;
    QHash<qint64, QStringList> names;
    for (; !Query.Eof(); Query.Next()) {
        const qint64 oid = Query.FieldByName(QStringLiteral("oid"))->AsLargeInt();
        if (!names.contains(oid))
            order << oid;
        QStringList &list = names[oid];
        if (!Query.FieldByName(QStringLiteral("pos"))->IsNull())
            list << QuoteCatalogName(Query.FieldByName(QStringLiteral("typname"))->AsString());
    }
    // A name without overloads is accepted whatever Args says, so a caller with a differently
    // written or empty list still finds it. Only with several overloads must the text agree
    // exactly: "int4,text" does not match "int4, text". No match and no routine at all both give
    // 0.
    if (order.size() == 1)
        return order.first();
    for (qint64 oid : order)
        if (names.value(oid).join(QLatin1Char(',')) == Args)
            return oid;
    return 0;
}

qint64 GetObjectOid(TDBQuery &Query, const TCrossServer &Server, TObjType Kind, const QString &Schema,
                    const QString &Name, const QString &Table, const QString &Args)
{
    switch (Kind) {
    case otProcedure: case otFunction: case otAggregate:
        return FindRoutineOid(Query, Schema, Name, Args);
    case otPackage:
    case otPackageBody:
        // Packages exist only on EDB servers, so elsewhere the answer is "not found" without a
        // query.
        if (!Server.IsEDB)
            return -1;
        break;
    default:
        break;
    }
    // A package body has no OID of its own here and is looked up as its package. CrossRootNode
    // makes the same change of kind, so the root's OID and its catalog pg_namespace belong
    // together.
    const TObjType kind = Kind == otPackageBody ? otPackage : Kind;
    Query.SetSQL(CrossObjectOidSQL(kind, Server));
    if (TDBParam *p = Query.FindParam(QStringLiteral("schema")))
        p->SetAsString(Schema);
    if (TDBParam *p = Query.FindParam(QStringLiteral("objname")))
        p->SetAsString(Name);
    if (TDBParam *p = Query.FindParam(QStringLiteral("table")))
        p->SetAsString(Table);
    if (TDBParam *p = Query.FindParam(QStringLiteral("nspname")))
        p->SetAsString(Schema);
    if (TDBParam *p = Query.FindParam(QStringLiteral("relname")))
        p->SetAsString(Name);
    Query.Open();
    const auto close = qScopeGuard([&Query] { Query.Close(); });
    return Query.Eof() ? -1 : Query.Fields(0)->AsLargeInt();
}

TCrossNode CrossRootNode(const TCrossRequest &Request)
{
    TCrossNode root;
    // Must agree with GetObjectOid, which looks up the package for a package body. Request.Table
    // serves as the parent name, so it holds the table of a trigger or rule.
    root.Kind = Request.Kind == otPackageBody ? otPackage : Request.Kind;
    root.Caption = MakeNodeText(root.Kind, Request.Schema, Request.Name, Request.Table, Request.Args);
    root.Obj.sCatalog = CrossCatalogOfKind(root.Kind);
    root.Obj.nOid = Request.Oid;
    root.Obj.sType = GetObjTypeName(root.Kind);
    root.Obj.sSchema = Request.Schema;
    root.Obj.sName = Request.Name;
    root.Obj.sParent = Request.Table;
    root.Obj.sFncArg = Request.Args;
    return root;
}

namespace {

// One level of a tree: what the nodes of the frontier refer to (or what refers to them),
// added as their children; returns the children to read at the next level.
class LevelReader {
public:
    LevelReader(TDBQuery &query, const TCrossServer &server, const TCrossRequest &request, bool referencing,
                TCrossTree &tree)
        : m_query(query), m_server(server), m_request(request), m_referencing(referencing), m_tree(tree)
    {
    }

    QList<int> read(const QList<int> &frontier, int depth)
    {
        // Each level costs a fixed number of statements however wide it is: one for the
        // dependencies of the whole frontier, one to resolve what they name, and one for routine
        // arguments, each only if there is something to ask.
        const QHash<Key, QList<Key>> entries = dependencies(frontier);
        const QHash<Key, TRefObj> resolved = resolve(entries);
        QList<int> next;
        for (int index : frontier) {
            // This reference holds only until addChildren, which appends to the same list and may
            // move its elements. The keys are therefore worked out first, and children are reached
            // by index.
            const TCrossNode &node = m_tree.Nodes[index];
            const Key key = expansionKey(node, m_referencing);
            QList<Key> own = entries.value(key);
            // A view read through its rule has its column defaults on the view.
            const Key relation{kClass, relationOid(node)};
            // When the node is read under its own pg_class key, the entries from its defaults are
            // already in that list, as both parts of the statement report the same node. Only a
            // view read through its rule has them under a second key.
            if (relation.second > 0 && relation != key)
                own += entries.value(relation);
            // Children that have reached the requested depth stay in the tree but are not read
            // further. Repeated ones are left out too, which ends cycles such as two tables whose
            // defaults and functions use each other.
            for (int child : addChildren(index, own, resolved))
                if (m_tree.Nodes[child].Level < depth && !m_tree.Nodes[child].Repeated)
                    next << child;
        }
        return next;
    }

private:
    // The entries by node key; a relation's column defaults report theirs under it.
    QHash<Key, QList<Key>> dependencies(const QList<int> &frontier)
    {
        QHash<QString, QList<qint64>> ids;
        QList<qint64> relations;
        QSet<Key> seen;
        for (int index : frontier) {
            const TCrossNode &node = m_tree.Nodes[index];
            const Key key = expansionKey(node, m_referencing);
            // The same object can stand in several branches of a level. Its key is asked for once,
            // and read() gives each of those nodes the same entries.
            if (!CrossCatalogParam(key.first).isEmpty() && !seen.contains(key)) {
                seen.insert(key);
                ids[key.first] << key.second;
            }
            const qint64 relation = relationOid(node);
            if (relation > 0 && !relations.contains(relation))
                relations << relation;
        }
        QStringList catalogs = ids.keys();
        // The key order of a QHash is not fixed, so sorting makes the statement text the same for
        // the same set of catalogs.
        catalogs.sort();
        QHash<Key, QList<Key>> entries;
        if (catalogs.isEmpty() && relations.isEmpty())
            return entries;
        m_query.SetSQL(CrossDependSQL(m_referencing, catalogs, !relations.isEmpty()));
        for (const QString &catalog : catalogs)
            setOids(m_query, CrossCatalogParam(catalog), ids.value(catalog));
        if (!relations.isEmpty())
            setOids(m_query, QStringLiteral("ADREL"), relations);
        m_query.Open();
        const auto close = qScopeGuard([this] { m_query.Close(); });
        for (; !m_query.Eof(); m_query.Next()) {
            const Key node{m_query.FieldByName(QStringLiteral("node_catalog"))->AsString(),
                           m_query.FieldByName(QStringLiteral("node_oid"))->AsLargeInt()};
            entries[node] << Key{m_query.FieldByName(QStringLiteral("catalog"))->AsString(),
                                 m_query.FieldByName(QStringLiteral("oid"))->AsLargeInt()};
        }
        return entries;
    }

    QHash<Key, TRefObj> resolve(const QHash<Key, QList<Key>> &entries)
    {
        QHash<QString, QList<qint64>> ids;
        QSet<Key> seen;
        // Entries of other catalogs, constraints for instance, are dropped here. Thus every
        // catalog left in ids has a part in the statement, and its parameter exists when setOids
        // binds it.
        const QStringList resolvable = CrossResolvableCatalogs(m_server);
        auto collect = [&](const QList<Key> &list) {
            for (const Key &e : list)
                if (resolvable.contains(e.first) && !seen.contains(e)) {
                    seen.insert(e);
                    ids[e.first] << e.second;
                }
        };
        for (const QList<Key> &list : entries)
            collect(list);
        QHash<Key, TRefObj> resolved;
        if (ids.isEmpty())
            return resolved;
        QStringList catalogs = ids.keys();
        catalogs.sort();
        m_query.SetSQL(CrossResolveSQL(catalogs, m_server));
        for (const QString &catalog : catalogs)
            setOids(m_query, CrossCatalogParam(catalog), ids.value(catalog));
        m_query.Open();
        QList<qint64> routines;
        {
            // The inner block closes the query before GetRoutineArgTypes puts another statement
            // into the same object. Moving that call into the block would replace the statement
            // while its rows are still being read.
            const auto close = qScopeGuard([this] { m_query.Close(); });
            for (; !m_query.Eof(); m_query.Next()) {
                auto text = [this](const char *name) { return m_query.FieldByName(QLatin1String(name))->AsString(); };
                auto number = [this](const char *name) {
                    return m_query.FieldByName(QLatin1String(name))->AsLargeInt();
                };
                // The result is stored under the id pg_depend named, even if the node's own
                // identity changes below. A default with OID 500 of table 400 is found under
                // pg_attrdef 500 but describes pg_class 400.
                const Key key{text("catalog"), number("oid")};
                TRefObj o;
                o.sCatalog = key.first;
                o.nOid = key.second;
                o.nPairOid = number("pair_oid");
                const QString objtype = text("objtype");
                if (objtype == u"CLASS") {
                    if (number("add_oid") > 0) {
                        o.sCatalog = kClass;
                        o.nOid = number("add_oid");
                    }
                    o.sType = relKindWord(text("objsubtype"));
                } else {
                    o.sType = objtype;
                }
                o.sName = text("objname");
                o.sSchema = text("nspname");
                // A view found through its rule also has its name in add_info, but it must not get
                // a parent: the same view found through pg_class has none, and sameObject compares
                // parents.
                if (objtype == u"TRIGGER" || objtype == u"RULE" || objtype == u"PACKAGE BODY")
                    o.sParent = text("add_info");
                if (isRoutineWord(o.sType))
                    routines << o.nOid;
                resolved.insert(key, o);
            }
        }
        const QHash<qint64, QString> args = GetRoutineArgTypes(m_query, routines);
        // The argument lists come from a second statement, so they are filled in after all rows
        // are read. A routine without an entry keeps an empty list.
        for (TRefObj &o : resolved)
            if (isRoutineWord(o.sType))
                o.sFncArg = args.value(o.nOid);
        return resolved;
    }

    QList<int> addChildren(int parent, const QList<Key> &entries, const QHash<Key, TRefObj> &resolved)
    {
        // Children are gathered in a list of their own, so they can be compared and sorted before
        // they get their final places in the tree. The parent is read by index each time.
        QList<TCrossNode> children;
        for (const Key &e : entries) {
            const auto found = resolved.constFind(e);
            if (found == resolved.cend())
                continue;
            TCrossNode child;
            child.Parent = parent;
            child.Level = m_tree.Nodes[parent].Level + 1;
            child.Obj = *found;
            const TRefObj &o = child.Obj;
            // Entries that lack a name, schema or known kind cannot be shown. A kind the user has
            // hidden is not only left out but also not followed, so objects reachable only through
            // it do not appear.
            if (o.sType.isEmpty() || o.sName.isEmpty() || o.sSchema.isEmpty() || o.sType == u"SYNONYM"
                || !m_request.ShownKinds.contains(o.sType))
                continue;
            child.Kind = ObjTypeFromName(o.sType);
            // A view's _RETURN rule depends on the view itself, and both resolve to the same
            // object, so without this test a view would be listed as its own child.
            if (sameObject(child, m_tree.Nodes[parent]))
                continue;
            // One object can arrive by several ids, such as a table itself and two of its column
            // defaults. The first one is kept and the others are dropped.
            if (std::any_of(children.cbegin(), children.cend(),
                            [&child](const TCrossNode &c) { return sameObject(c, child); }))
                continue;
            child.Caption = MakeNodeText(child.Kind, o.sSchema, o.sName, o.sParent, o.sFncArg);
            // Walks from the grandparent up to the root, the parent having been ruled out above.
            // In a chain A, B, A the second A is kept and marked Repeated, so the user sees the
            // cycle but read() does not follow it.
            for (int up = m_tree.Nodes[parent].Parent; up >= 0 && !child.Repeated; up = m_tree.Nodes[up].Parent)
                child.Repeated = sameObject(child, m_tree.Nodes[up]);
            children << child;
        }
        // Groups by catalog name and then orders by caption. The rows come without ORDER BY, so
        // this step gives the tree its order.
        std::stable_sort(children.begin(), children.end(), [](const TCrossNode &a, const TCrossNode &b) {
            return a.Obj.sCatalog != b.Obj.sCatalog ? a.Obj.sCatalog < b.Obj.sCatalog : a.Caption < b.Caption;
        });
        QList<int> added;
        for (const TCrossNode &child : children) {
            // A child's index is the size of the list just before it is appended. Nodes are only
            // ever added at the end, so indexes held in Parent and in the frontier stay valid.
            added << int(m_tree.Nodes.size());
            m_tree.Nodes << child;
        }
        return added;
    }

    TDBQuery &m_query;
    const TCrossServer &m_server;
    const TCrossRequest &m_request;
    const bool m_referencing;
    TCrossTree &m_tree;
};

} // namespace

void BuildCrossTree(TDBQuery &Query, const TCrossServer &Server, const TCrossRequest &Request, bool Referencing,
                    TCrossTree &Tree, const std::function<bool()> &Stop)
{
    Tree.Nodes.clear();
    // The root is added before the OID is checked, so the tree has its root node even when the
    // object was not found.
    Tree.Nodes << CrossRootNode(Request);
    // -1: not found; 0: a routine whose argument list matched no overload.
    if (Request.Oid <= 0)
        return;
    // The reference is good only until nodes are appended, so root must not be used once the
    // reader runs.
    TCrossNode &root = Tree.Nodes.first();
    // The root comes from pg_class without its rule, while views found later bring theirs in
    // pair_oid. Only the forward direction needs the rule. If none is found, nPairOid stays as it
    // was, and expansionKey falls back to the view's own id.
    if (isViewKind(root.Kind) && !Referencing) {
        Query.SetSQL(CrossViewRuleSQL());
        Query.ParamByName(QStringLiteral("view_oid")).SetAsLargeInt(Request.Oid);
        Query.Open();
        const auto close = qScopeGuard([&Query] { Query.Close(); });
        if (!Query.Eof())
            root.Obj.nPairOid = Query.Fields(0)->AsLargeInt();
    }
    // A depth of 0 or less still reads one level.
    const int depth = std::max(1, Request.Depth);
    LevelReader reader(Query, Server, Request, Referencing, Tree);
    QList<int> frontier{0};
    for (int level = 0; level < depth && !frontier.isEmpty(); ++level) {
        // Stop is asked between levels only, so the first level is read in any case and a running
        // statement is not interrupted. On a stop the nodes read so far remain in Tree.
        if (level > 0 && Stop && Stop())
            return;
        frontier = reader.read(frontier, depth);
    }
}
