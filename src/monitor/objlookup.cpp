// The statements of the object lookup and the dependency resolution.
#include "monitor/objlookup.h"

#include "core/ktcatalog.h"
#include "core/ktconst.h"
#include "core/ktsub.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbparam.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QHash>
#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Finds the OID of an object given by name, and the names of objects given by OID, with catalog
// statements run on the connection it was constructed with. GetObjectOID picks the catalog by
// object type and returns -1 when nothing matches; routines go on to GetProcOID, which tells
// overloads apart by their argument type names. In the other direction ResolveObjects runs the one
// statement that ResolveSQL builds for all entries, matches the rows back by catalog and OID, and
// fetches the routines' argument types in a second statement. The server version and the
// PostgresPlus flag choose the SQL.
const QString kCrLf = u"\r\n"_s;

// The OIDs written as lines of an array_to_string result, in order.
QList<quint32> oidLines(const QString &Text)
{
    QList<quint32> oids;
    // The separator must stay the one the statements pass to array_to_string, E'\r\n'. Otherwise
    // the whole list would be read as one line, which toUInt turns into 0. A routine without
    // arguments gives an empty text and so an empty list.
    for (const QString &line : Text.split(kCrLf, Qt::SkipEmptyParts))
        oids.append(line.trimmed().toUInt());
    return oids;
}

const QHash<QString, QString> &relationTypes()
{
    // Keyed by pg_class.relkind, where case counts: "S" is a sequence. A letter that is not listed
    // gives an empty type name through value(). The table is built once, on the first call.
    static const QHash<QString, QString> types = {
        {u"r"_s, u"TABLE"_s}, {u"i"_s, u"INDEX"_s}, {u"S"_s, u"SEQUENCE"_s}, {u"v"_s, u"VIEW"_s},
        {u"c"_s, u"TYPE"_s},  {u"t"_s, u"TABLE"_s}, {u"f"_s, u"TABLE"_s},    {u"m"_s, u"MATERIALIZED VIEW"_s},
    };
    return types;
}

} // namespace

// The connection is kept as a pointer and handed to every query made here, so it must outlive this
// object.
TObjectLookup::TObjectLookup(TDBConnection *Connection, int DBVer, bool PostgresPlus)
    : FConnection(Connection), FDBVer(DBVer), FPostgresPlus(PostgresPlus)
{
}

qint64 TObjectLookup::FirstOid(const QString &SQL, const QList<std::pair<QString, QString>> &Params) const
{
    TDBQuery query(FConnection);
    query.SetSQL(SQL);
    // Values are bound by name, not pasted into the text, so a name with quotes in it needs no
    // escaping. Each name in Params must occur in SQL as a parameter.
    for (const auto &[name, value] : Params)
        query.ParamByName(name).SetAsString(value);
    query.Open();
    if (query.Eof())
        return -1;
    // An OID is unsigned 32-bit: read it wide so none above 2^31 wraps.
    return query.Fields(0)->AsString().toLongLong();
}

qint64 TObjectLookup::GetObjectOID(int ObjType, const QString &Schema, const QString &Name, const QString &Table,
                                   const QString &Args) const
{
    switch (ObjType) {
    case otProcedure:
    case otFunction:
    case otAggregate:
        // All three kinds live in pg_proc, where schema and name may fit several overloads; Args
        // decides between them.
        return GetProcOID(Schema, Name, Args);
    case otPackage:
        // Packages are looked up on a PostgresPlus server alone; elsewhere the answer is -1
        // without a query.
        if (!FPostgresPlus)
            return -1;
        return FirstOid(u" SELECT x.oid::int8 FROM "_s + GetPackageSelect(FDBVer)
                            + u" x LEFT OUTER JOIN pg_namespace ns ON ns.oid = x.pkgnamespace WHERE 0 = 0 AND "
                              "ns.nspname = :schema AND x.pkgname = :objname"_s,
                        {{u"schema"_s, Schema}, {u"objname"_s, Name}});
    case otType:
        return FirstOid(u" SELECT x.oid FROM pg_type x LEFT OUTER JOIN pg_namespace ns ON ns.oid = x.typnamespace "
                        "WHERE 0 = 0 AND ns.nspname = :schema AND x.typname = :objname"_s,
                        {{u"schema"_s, Schema}, {u"objname"_s, Name}});
    case otTrigger:
        // A trigger name is unique only within its table, so Table has to be given here, and
        // likewise for rules below. The other kinds do not use it.
        return FirstOid(u" SELECT x.oid FROM pg_trigger x LEFT OUTER JOIN pg_class c ON c.oid = x.tgrelid LEFT OUTER "
                        "JOIN pg_namespace ns ON ns.oid = c.relnamespace WHERE 0 = 0 AND ns.nspname = :schema AND "
                        "c.relname = :table AND x.tgname = :objname"_s,
                        {{u"schema"_s, Schema}, {u"table"_s, Table}, {u"objname"_s, Name}});
    case otRule:
        return FirstOid(u" SELECT re.oid FROM pg_rewrite re LEFT JOIN pg_class c ON re.ev_class = c.oid LEFT JOIN "
                        "pg_namespace ns ON c.relnamespace = ns.oid WHERE 0 = 0 AND ns.nspname = :schema AND "
                        "c.relname = :table AND re.rulename = :objname"_s,
                        {{u"schema"_s, Schema}, {u"table"_s, Table}, {u"objname"_s, Name}});
    default:
        // Every other type code is taken for a relation. The relkind is not compared with ObjType;
        // name and schema are enough, because tables, views, indexes and sequences of one schema
        // share a single set of names.
        return FirstOid(u" SELECT c.oid FROM pg_class c LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace "
                        "WHERE 0 = 0 AND nspname  = :nspname AND relname  = :relname"_s,
                        {{u"nspname"_s, Schema}, {u"relname"_s, Name}});
    }
}

qint64 TObjectLookup::GetProcOID(const QString &Schema, const QString &Name, const QString &Args) const
{
    TDBQuery query(FConnection);
    // proallargtypes is NULL when a routine has input arguments only; otherwise it lists the
    // output arguments too. Args must therefore name those as well when overloads are compared.
    query.SetSQL(u" SELECT p.oid, CASE WHEN proallargtypes IS NULL THEN  array_to_string(proargtypes, E'\\r\\n')"
                 u" ELSE  array_to_string(proallargtypes, E'\\r\\n')"
                 u" END AS ary_types FROM pg_proc p LEFT JOIN pg_namespace ns ON ns.oid = p.pronamespace WHERE "
                   "0 = 0 AND ns.nspname = :SCHEMA AND p.proname = :NAME"_s);
    query.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
    query.ParamByName(u"NAME"_s).SetAsString(Name);
    query.Open();
    // The rows are collected and the query closed first, since comparing them makes
    // GetTypeNameList run queries of its own.
    QList<std::pair<qint64, QString>> rows;
    for (; !query.Eof(); query.Next())
        rows.append({query.Fields(0)->AsString().toLongLong(), query.Fields(1)->AsString()});
    query.Close();
    // A single candidate is returned even when its arguments differ from Args, so a caller that
    // must have that exact signature has to check it.
    if (rows.size() == 1)
        return rows.first().first;
    // The type OIDs "23" and "25" on two lines become "int4,text", and Args must have the same
    // form: catalog type names, commas, no blanks. An overload without arguments matches an empty
    // Args. With no candidates at all the loop does not run and the result is -1.
    for (const auto &[oid, types] : rows)
        if (GetTypeNameList(oidLines(types)) == Args)
            return oid;
    return -1;
}

QString TObjectLookup::GetTypeNameList(const QList<quint32> &OIDs) const
{
    if (OIDs.isEmpty())
        return QString();
    QStringList parts;
    // One sub-select per position, with parameters OID0, OID1 and so on, joined by UNION ALL so
    // that a type used twice is named twice; an IN list would return it once. An OID that pg_type
    // does not hold adds no name, which makes the list shorter.
    for (qsizetype k = 0; k < OIDs.size(); ++k)
        parts.append(u" SELECT typname FROM pg_type WHERE oid = :OID"_s + QString::number(k));
    TDBQuery query(FConnection);
    query.SetSQL(parts.join(u" UNION ALL"_s));
    for (qsizetype k = 0; k < OIDs.size(); ++k)
        query.ParamByName(u"OID"_s + QString::number(k)).SetAsLargeInt(OIDs.at(k));
    query.Open();
    QStringList names;
    for (; !query.Eof(); query.Next())
        names.append(query.Fields(0)->AsString());
    return names.join(u',');
}

QString TObjectLookup::GetProcArgTypes(quint32 OID) const
{
    TDBQuery query(FConnection);
    query.SetSQL(u" SELECT  CASE           WHEN proallargtypes IS NULL             THEN  array_to_string(proargtypes, E'\\r\\n')"
                 u"           ELSE    array_to_string(proallargtypes, E'\\r\\n')"
                 u"         END AS AryType FROM    pg_proc WHERE   oid = :OID"_s);
    query.ParamByName(u"OID"_s).SetAsLargeInt(OID);
    query.Open();
    // An unknown routine and one without arguments both give an empty string.
    if (query.Eof())
        return QString();
    const QList<quint32> types = oidLines(query.Fields(0)->AsString());
    query.Close();
    QStringList names;
    TDBQuery type(FConnection);
    type.SetSQL(u" SELECT  oid,        typname FROM    pg_type WHERE   oid = :OID"_s);
    // The statement is set once and run again for each argument, closed before its parameter
    // changes.
    for (quint32 oid : types) {
        type.Close();
        type.ParamByName(u"OID"_s).SetAsLargeInt(oid);
        type.Open();
        // A type that is not found leaves an empty name, so the later ones keep their positions:
        // "int4,,text". GetTypeNameList drops such an entry instead.
        names.append(type.Eof() ? QString() : type.FieldByName(u"typname"_s)->AsString());
    }
    return names.join(u',');
}

QString TObjectLookup::ProcSelect() const
{
    // The variants are tested from the richest server downwards; with the next test first, this
    // one would not be reached where both features exist. All five return the same seven columns
    // in the same order, as the UNION ALL in ResolveSQL needs, and end before any WHERE, which
    // ResolveSQL appends. A routine whose namespace has a parent belongs to a package: nspname is
    // then the parent schema and add_info the package.
    if (FPostgresPlus && ServerHas(TServerFeature::AggregateObjects, FDBVer))
        return u" SELECT x.oid , CASE WHEN ((nsp.nspparent != 0) AND (nsp.nspobjecttype = 0)) THEN psp.nspname ELSE "
               "nsp.nspname END AS \"nspname\" , proname AS \"objname\" , CASE WHEN ((nsp.nspparent != 0) AND "
               "(nsp.nspobjecttype = 0)) THEN 'PACKAGE BODY' WHEN agg.aggfnoid IS NOT NULL THEN 'AGGREGATE' WHEN "
               "x.protype = '1' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS \"objtype\" , '' AS \"objsubtype\" , CASE WHEN "
               "((nsp.nspparent != 0) AND (nsp.nspobjecttype = 0)) THEN nsp.nspname ELSE '' END AS \"add_info\" , 0      "
               "         AS \"add_oid\" FROM pg_proc x LEFT JOIN pg_namespace nsp ON x.pronamespace = nsp.oid LEFT JOIN "
               "pg_namespace psp ON nsp.nspparent = psp.oid LEFT JOIN pg_aggregate agg ON x.oid  = agg.aggfnoid"_s;
    if (FPostgresPlus && ServerHas(TServerFeature::PackageNamespaceType, FDBVer))
        return u" SELECT x.oid , CASE WHEN ((nsp.nspparent != 0) AND (nsp.nspobjecttype = 0)) THEN psp.nspname ELSE "
               "nsp.nspname END AS \"nspname\" , proname AS \"objname\" , CASE WHEN x.protype = '1' THEN 'PROCEDURE' "
               "ELSE 'FUNCTION' END AS \"objtype\" , '' AS \"objsubtype\" , CASE WHEN ((nsp.nspparent != 0) AND "
               "(nsp.nspobjecttype = 0)) THEN nsp.nspname ELSE '' END AS \"add_info\" , 0               AS \"add_oid\" "
               "FROM pg_proc x LEFT JOIN pg_namespace nsp ON x.pronamespace = nsp.oid LEFT JOIN pg_namespace psp ON "
               "nsp.nspparent = psp.oid"_s;
    // Without the namespace type column, any namespace that has a parent counts as a package.
    if (FPostgresPlus)
        return u" SELECT x.oid , CASE WHEN (nsp.nspparent != 0) THEN psp.nspname ELSE nsp.nspname END AS \"nspname\" "
               ", proname AS \"objname\" , CASE WHEN x.protype = '1' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS "
               "\"objtype\" , '' AS \"objsubtype\" , CASE WHEN (nsp.nspparent != 0) THEN nsp.nspname ELSE '' END AS "
               "\"add_info\" , 0               AS \"add_oid\" FROM pg_proc x LEFT JOIN pg_namespace nsp ON "
               "x.pronamespace = nsp.oid LEFT JOIN pg_namespace psp ON nsp.nspparent = psp.oid"_s;
    // An aggregate is recognised by its row in pg_aggregate; the outer join leaves aggfnoid NULL
    // for other routines. There are no packages here, so add_info stays empty.
    if (ServerHas(TServerFeature::AggregateObjects, FDBVer))
        return u" SELECT x.oid , nsp.nspname , proname AS \"objname\" , CASE WHEN agg.aggfnoid IS NOT NULL THEN "
               "'AGGREGATE' ELSE 'FUNCTION' END AS \"objtype\" , '' AS \"objsubtype\" , '' AS \"add_info\" , 0  AS "
               "\"add_oid\" FROM pg_proc x LEFT JOIN pg_namespace nsp ON x.pronamespace = nsp.oid LEFT JOIN "
               "pg_aggregate agg ON x.oid  = agg.aggfnoid"_s;
    return u" SELECT x.oid , nsp.nspname , proname AS \"objname\" , 'FUNCTION' AS \"objtype\" , '' AS \"objsubtype\" , "
           "'' AS \"add_info\" , 0  AS \"add_oid\" FROM pg_proc x LEFT JOIN pg_namespace nsp ON x.pronamespace = "
           "nsp.oid"_s;
}

QString TObjectLookup::ResolveSQL(const QList<TRefObj> &Refs) const
{
    // One sub-select per catalog over all of its OIDs: a sub-select per entry made a
    // statement the server took seconds to plan once a matrix held a few thousand entries.
    QStringList catalogs;
    // A hash has no fixed order, so the catalogs are also listed in order of first appearance,
    // which keeps the statement the same for the same entries.
    QHash<QString, QStringList> oids;
    QSet<std::pair<QString, quint32>> seen;
    for (const TRefObj &ref : Refs) {
        // Entries may repeat, but each OID is asked for once per catalog. The entries pg_class 10,
        // pg_proc 10, pg_class 10 and pg_class 12 give {10,12} for pg_class and {10} for pg_proc.
        if (seen.contains({ref.sCatalog, ref.nOid}))
            continue;
        seen.insert({ref.sCatalog, ref.nOid});
        if (!oids.contains(ref.sCatalog))
            catalogs.append(ref.sCatalog);
        oids[ref.sCatalog].append(QString::number(ref.nOid));
    }
    QStringList parts;
    for (const QString &catalog : std::as_const(catalogs)) {
        // The list can be pasted in unquoted because it is made of numbers printed from quint32.
        const QString any = u"ANY ('{"_s + oids.value(catalog).join(u',') + u"}'::oid[])"_s;
        QString part;
        if (catalog == u"pg_class"_s) {
            // TOAST tables are left out, so an entry that names one gets no row and keeps its
            // fields as they were.
            part = u" SELECT x.oid , nsp.nspname , relname AS \"objname\" , 'CLASS' AS \"objtype\" , relkind::text AS "
                   "\"objsubtype\" , '' AS \"add_info\", 0 AS \"add_oid\" FROM pg_class x  LEFT JOIN pg_namespace "
                   "nsp ON x.relnamespace= nsp.oid  WHERE x.oid = "_s
                + any + u" AND relkind NOT IN ('t')"_s;
        } else if (catalog == u"pg_attrdef"_s) {
            // A column default is reported as the table it belongs to. The oid column stays that
            // of the default, so that the row still finds its entry, and add_oid carries the
            // table's.
            part = u" SELECT x.oid , nsp.nspname , c.relname AS \"objname\" , 'CLASS' AS \"objtype\" , c.relkind::text "
                   "AS \"objsubtype\" , '' AS \"add_info\", c.oid AS \"add_oid\" FROM pg_attrdef x  LEFT JOIN "
                   "pg_class c ON x.adrelid = c.oid  LEFT JOIN pg_namespace nsp ON c.relnamespace= nsp.oid  WHERE "
                   "x.oid = "_s
                + any + u" AND relkind NOT IN ('t')"_s;
        } else if (catalog == u"pg_proc"_s) {
            part = ProcSelect() + u" WHERE  x.oid           =   "_s + any;
        } else if (catalog == u"pg_trigger"_s) {
            part = u" SELECT x.oid , nsp.nspname , tgname AS \"objname\" , 'TRIGGER' AS \"objtype\", '' AS "
                   "\"objsubtype\", c.relname AS \"add_info\", 0 AS \"add_oid\" FROM pg_trigger x  LEFT JOIN "
                   "pg_class c ON x.tgrelid= c.oid  LEFT JOIN pg_namespace nsp ON c.relnamespace= nsp.oid  WHERE "
                   "x.oid = "_s
                + any;
        } else if (catalog == u"pg_type"_s) {
            // The filter admits standalone composite types, enums, ranges, pseudo-types and base
            // types outside the listed categories. The row type of a table does not pass, because
            // its relation is not of kind "c", and arrays fall under category "A".
            part = u" SELECT x.oid , nsp.nspname , typname AS \"objname\" , 'TYPE' AS \"objtype\", '' AS "
                   "\"objsubtype\", '' AS \"add_info\", 0 AS \"add_oid\" FROM pg_type x  LEFT JOIN pg_namespace "
                   "nsp ON x.typnamespace= nsp.oid  LEFT JOIN pg_class C ON x.typrelid = c.oid WHERE  (          "
                   "   C.relkind = 'c'         OR  x.typtype = 'e'         OR  x.typtype = 'r'         OR  "
                   "x.typtype = 'p'         OR  (                   x.typtype     =       'b'               AND "
                   "x.typcategory NOT IN  ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')             ) "
                   "      ) AND x.oid = "_s
                + any;
        } else if (catalog == u"pg_rewrite"_s) {
            // A view is stored with a rewrite rule named _RETURN. A dependency on that rule is
            // really one on the view, so it is reported under the view's name and type.
            part = u" SELECT x.oid , nsp.nspname , CASE x.rulename WHEN '_RETURN' THEN relname ELSE x.rulename "
                   "END AS \"objname\", CASE x.rulename WHEN '_RETURN' THEN CASE c.relkind WHEN 'v' THEN 'VIEW' "
                   "WHEN 'm' THEN 'MATERIALIZED VIEW' ELSE 'RULE'END ELSE 'RULE' END AS \"objtype\", '' AS "
                   "\"objsubtype\", c.relname AS \"add_info\", 0 AS \"add_oid\" FROM pg_rewrite x  LEFT JOIN "
                   "pg_class c ON x.ev_class = c.oid  LEFT JOIN pg_namespace nsp ON c.relnamespace= nsp.oid  "
                   "WHERE x.oid = "_s
                + any;
        } else if (catalog == u"pg_namespace"_s && FPostgresPlus) {
            // A package is a namespace with a parent, which gives its schema. The version test
            // matches the one in ProcSelect, so both must agree on what a package is.
            part = u" SELECT pac.oid::int8 AS \"oid\" , nsp.nspname AS \"nspname\" , pac.nspname AS \"objname\" , "
                   "'PACKAGE' AS \"objtype\" , ''        AS \"objsubtype\" , ''        AS \"add_info\" , 0        "
                   "   AS \"add_oid\" FROM pg_namespace pac LEFT JOIN pg_namespace nsp ON pac.nspparent = "
                   "nsp.oid WHERE"_s
                + (ServerHas(TServerFeature::PackageNamespaceType, FDBVer)
                       ? u" (pac.nspparent != 0) AND (pac.nspobjecttype = 0)"_s
                       : u" pac.nspparent != 0"_s)
                + u" AND pac.oid = "_s + any;
        } else {
            // Entries of other catalogs are passed over and stay unresolved. When no catalog is
            // left the result is an empty string, on which ResolveObjects stops before opening a
            // query.
            continue;
        }
        // An OID names an object only within its catalog: each row says which one it came from.
        parts.append(u" SELECT "_s + QuoteLiteral(catalog) + u"::text AS \"catalog\", r.* FROM ("_s + part
                     + u") r"_s);
    }
    return parts.join(u" UNION ALL "_s);
}

void TObjectLookup::ResolveObjects(QList<TRefObj> &Refs) const
{
    const QString sql = ResolveSQL(Refs);
    if (sql.isEmpty())
        return;
    // The entries by what names them, taken before a column default's entry becomes its table.
    QHash<std::pair<QString, quint32>, QList<qsizetype>> entries;
    // Several entries may name the same object, so each key holds a list of positions and one row
    // fills them all. Entries for which no row comes back keep what they had.
    for (qsizetype k = 0; k < Refs.size(); ++k)
        entries[{Refs.at(k).sCatalog, Refs.at(k).nOid}].append(k);
    TDBQuery query(FConnection);
    query.SetSQL(sql);
    query.Open();
    for (; !query.Eof(); query.Next()) {
        const quint32 rowOid = query.FieldByName(u"oid"_s)->AsString().toUInt();
        const QString objType = query.FieldByName(u"objtype"_s)->AsString();
        const TDBField *addOid = query.FieldByName(u"add_oid"_s);
        for (const qsizetype k : entries.value({query.FieldByName(u"catalog"_s)->AsString(), rowOid})) {
            TRefObj &ref = Refs[k];
            if (objType != u"CLASS"_s) {
                ref.sType = objType;
            } else {
                // Of the sub-selects, the one for pg_attrdef alone gives a non-zero add_oid, so
                // this is where a default's entry takes the OID of its table. sCatalog is left
                // unchanged, so afterwards the pair no longer names a row of that catalog.
                if (!addOid->IsNull() && addOid->AsString().toLongLong() > 0)
                    ref.nOid = addOid->AsString().toUInt();
                ref.sType = relationTypes().value(query.FieldByName(u"objsubtype"_s)->AsString());
            }
            ref.sName = query.FieldByName(u"objname"_s)->AsString();
            ref.sSchema = query.FieldByName(u"nspname"_s)->AsString();
            // add_info holds the relation of a trigger or rule and, below, the package of a
            // routine. For other types sParent is not touched; a view found through its _RETURN
            // rule is one of them.
            if (ref.sType == u"TRIGGER"_s || ref.sType == u"RULE"_s)
                ref.sParent = query.FieldByName(u"add_info"_s)->AsString();
            if (ref.sType == u"PACKAGE BODY"_s)
                ref.sParent = query.FieldByName(u"add_info"_s)->AsString();
        }
    }
    // The argument type names of all routines among them in one more statement.
    QStringList routines;
    // "PACKAGE BODY" counts as well, since ProcSelect gives that type to a routine inside a
    // package and the entry's OID is the routine's own. The test goes by sType, so it also takes
    // in an unresolved entry that arrived with such a type.
    const auto isRoutine = [](const TRefObj &Ref) {
        return Ref.sType == u"FUNCTION"_s || Ref.sType == u"AGGREGATE"_s || Ref.sType == u"PROCEDURE"_s
            || Ref.sType == u"PACKAGE BODY"_s;
    };
    for (const TRefObj &ref : std::as_const(Refs))
        if (isRoutine(ref))
            routines.append(QString::number(ref.nOid));
    if (routines.isEmpty())
        return;
    TDBQuery argQuery(FConnection);
    // WITH ORDINALITY numbers the arguments and string_agg sorts by that number, so the names keep
    // the declared order. COALESCE keeps an empty name for a missing type, which string_agg would
    // otherwise skip. The cast to oid[] is there because proargtypes is an oidvector and COALESCE
    // needs one common type.
    argQuery.SetSQL(u" SELECT p.oid::int8, (SELECT string_agg(COALESCE(t.typname, ''), ',' ORDER BY u.n) FROM "
                 "unnest(COALESCE(p.proallargtypes, p.proargtypes::oid[])) WITH ORDINALITY AS u(o, n) LEFT JOIN "
                 "pg_type t ON t.oid = u.o) FROM pg_proc p WHERE p.oid = ANY ('{"_s
                 + routines.join(u',') + u"}'::oid[])"_s);
    argQuery.Open();
    QHash<quint32, QString> args;
    for (; !argQuery.Eof(); argQuery.Next())
        args.insert(quint32(argQuery.Fields(0)->AsLargeInt()), argQuery.Fields(1)->AsString());
    // A routine that the second statement did not return gets an empty argument list.
    for (TRefObj &ref : Refs)
        if (isRoutine(ref))
            ref.sFncArg = args.value(ref.nOid);
}
