// Catalog query skeletons per object kind and server version, package sub-selects and
// function argument lists.
#include "core/ktcatalog.h"

#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QScopeGuard>
#include <QSet>
#include <initializer_list>

namespace {

// Each fragment follows one blank, so every part begins with a blank and a caller can
// write select + from + where with nothing between.
QString fragments(std::initializer_list<const char *> parts)
{
    QString text;
    for (const char *part : parts)
        text += QLatin1Char(' ') + QLatin1String(part);
    return text;
}

// Partitioned tables ('p') and partitioned indexes ('I') are listed with the plain ones:
// from PostgreSQL 10 on they would otherwise be invisible.
struct StaticFragment {
    // Kinds whose text depends on the server version (functions, procedures, packages and package
    // bodies) have no entry, because GetCatalogFromWhere answers for them before it searches the
    // table.
    TObjType code;
    // An initializer_list doesn't own its elements. The arrays behind these live as long as the
    // table, because it is initialised from braces at namespace scope; assigning a braced list to
    // an entry later would leave it dangling.
    std::initializer_list<const char *> from;
    // An empty string means the kind needs no condition. A null pointer stands only in the otType
    // entry, whose condition typeWhere() writes, so this must not be dereferenced before that kind
    // is sorted out.
    const char *where;
};

// The aliases are shared with other code: typeWhere() relies on C and T,
// ServerOwnObjectsExcluded() on TrgInf and r, so an alias renamed here must be renamed there too.
// The LEFT JOINs keep an object whose partner row is absent, such as a table in the database's
// default tablespace, where reltablespace is 0 and matches no pg_tablespace row.
const StaticFragment StaticFragments[] = {
    {otTable,
     {"FROM pg_class            AS TblInf",
      "LEFT JOIN pg_namespace   AS TblNsp",
      " ON  TblNsp.oid          =   TblInf.relnamespace",
      "LEFT JOIN pg_tablespace  AS TblSpe",
      " ON  TblSpe.oid          =   TblInf.reltablespace",
      "LEFT JOIN pg_roles       AS TblRol",
      " ON  TblRol.oid          =  TblInf.relowner"},
     "WHERE  TblInf.relkind    IN  ('r', 'f', 't', 'p')"},
    {otIndex,
     {"FROM pg_class            AS C",
      "LEFT JOIN pg_namespace   AS N",
      " ON  C.relnamespace      =   N.oid",
      "LEFT JOIN pg_index       AS I",
      " ON  C.oid               =   I.indexrelid",
      "LEFT JOIN pg_am          AS AM",
      " ON  C.relam             =   AM.oid",
      "LEFT JOIN pg_tablespace  AS T",
      " ON  C.reltablespace     =   T.oid",
      "LEFT JOIN pg_class       AS C2",
      " ON  I.indrelid          =   C2.oid",
      "LEFT JOIN pg_namespace   AS N2",
      " ON  C2.relnamespace     =   N2.oid",
      "LEFT JOIN pg_description AS D",
      " ON  C.oid               =   D.objoid",
      "LEFT JOIN pg_roles       AS TblRol",
      " ON  TblRol.oid          =  C.relowner"},
     "WHERE  C.relkind         IN  ('i', 'I')"},
    {otView,
     {"FROM pg_class            AS TblInf",
      "LEFT JOIN pg_namespace   AS TblNsp",
      " ON  TblNsp.oid          =   TblInf.relnamespace",
      "LEFT JOIN pg_roles       AS TblRol",
      " ON  TblRol.oid          =  TblInf.relowner"},
     "WHERE  TblInf.relkind    IN  ('v')"},
    {otType,
     {"FROM pg_type             AS T",
      "LEFT JOIN pg_namespace   AS N",
      " ON  T.typnamespace      =   N.oid",
      "LEFT JOIN pg_class       AS C",
      " ON  T.typrelid          =   c.oid",
      "LEFT JOIN pg_roles       AS TblRol",
      " ON  TblRol.oid          =  T.typowner"},
     nullptr},
    {otTrigger,
     {"FROM pg_trigger            AS TrgInf",
      "LEFT JOIN pg_class         AS TblInf",
      "  ON  TrgInf.tgrelid       =   TblInf.oid",
      "LEFT JOIN pg_class         AS RefTblInf",
      "  ON  TrgInf.tgconstrrelid =   RefTblInf.oid",
      "LEFT JOIN pg_proc          AS FncInf",
      "  ON  TrgInf.tgfoid        =   FncInf.oid",
      "LEFT JOIN pg_namespace     AS Nms",
      "  ON  TblInf.relnamespace  =   Nms.oid",
      "LEFT JOIN pg_tables        AS TblShe",
      "  ON  TblInf.relname       =   TblShe.tablename",
      "  AND Nms.nspname          =   TblShe.schemaname",
      "LEFT JOIN pg_views         AS VieShe",
      "  ON  TblInf.relname       =   VieShe.viewname",
      "  AND Nms.nspname          =   VieShe.schemaname",
      "LEFT JOIN pg_namespace     AS FncNms",
      "  ON  FncInf.pronamespace  =   FncNms.oid",
      "LEFT JOIN pg_description   AS TrgCom",
      "  ON  TrgInf.oid           =   TrgCom.Objoid",
      "LEFT JOIN pg_roles         AS TblRol",
      " ON  TblRol.oid            =  TblInf.relowner"},
     ""},
    {otSequence,
     {"FROM pg_class            AS C",
      "LEFT JOIN pg_namespace   AS N",
      " ON  C.relnamespace      =  N.oid",
      "LEFT JOIN pg_roles       AS TblRol",
      " ON  TblRol.oid          =  C.relowner"},
     "WHERE  C.relkind         = 'S'"},
    {otSynonym,
     {"FROM pg_synonym          AS Syn",
      "LEFT JOIN pg_namespace   AS Nms",
      " ON  Syn.synnamespace    =  Nms.oid",
      "LEFT JOIN pg_roles       AS TblRol",
      " ON  TblRol.oid          =  Syn.synowner"},
     ""},
    {otMView,
     {"FROM pg_class            AS TblInf",
      "LEFT JOIN pg_namespace   AS TblNsp",
      " ON  TblNsp.oid          =   TblInf.relnamespace",
      "LEFT JOIN pg_roles       AS TblRol",
      " ON  TblRol.oid          =  TblInf.relowner"},
     "WHERE  TblInf.relkind    IN  ('m')"},
    {otDBLink,
     {"FROM edb_dblink          AS Lnk",
      "LEFT JOIN pg_roles       AS Rol",
      " ON  Rol.oid             =  Lnk.lnkowner",
      "LEFT JOIN pg_namespace   AS Nsp",
      " ON  Nsp.nspowner        = Rol.oid"},
     ""},
    {otConstraint,
     {"FROM pg_constraint       AS ConInf",
      "LEFT JOIN pg_namespace   AS ConNsp",
      " ON  ConNsp.oid          =   ConInf.connamespace",
      "LEFT JOIN pg_class       AS TblInf",
      " ON  TblInf.oid          =   ConInf.conrelid",
      "LEFT JOIN pg_namespace   AS TblNsp",
      " ON  TblNsp.oid          =   TblInf.relnamespace",
      "LEFT JOIN pg_roles       AS TblRol",
      " ON  TblRol.oid          =  TblInf.relowner"},
     "WHERE  ConInf.contype    <>  't'"},
    {otRule,
     {"FROM pg_rewrite          AS r",
      "LEFT JOIN pg_class       AS c",
      " ON  c.oid               =   r.ev_class",
      "LEFT JOIN pg_namespace   AS ns",
      " ON  ns.oid              =   c.relnamespace",
      "LEFT JOIN pg_description AS cm",
      " ON  r.oid               =   cm.Objoid",
      "LEFT JOIN pg_roles       AS TblRol",
      " ON  TblRol.oid          =  c.relowner"},
     ""},
    {otAggregate,
     {"FROM pg_proc             AS Prc",
      "LEFT JOIN pg_namespace   AS Nms",
      " ON  Prc.pronamespace    =   Nms.oid",
      "LEFT JOIN pg_type        AS Typ",
      " ON  Prc.prorettype      =   Typ.oid",
      "LEFT JOIN pg_roles       AS TblRol",
      " ON  TblRol.oid          =  Prc.proowner",
      "LEFT JOIN pg_aggregate   AS Agr",
      " ON  Prc.oid             =  Agr.aggfnoid"},
     "WHERE  Agr.aggfnoid      IS NOT NULL"},
};

// Composite types, enums, ranges, domains, pseudo-types and base types of the user's own
// categories; the server's built-in base types are left out by their category, and a
// multirange, which its range makes, by its kind.
QString typeWhere()
{
    // Composite types are recognised by relkind and not by typtype, since the row type of every
    // table has typtype 'c' as well. For a type without a relation C.relkind is null, and the
    // typtype tests decide. Array types are base types of category 'A' and so drop out. The outer
    // parentheses let a caller append AND conditions without splitting the ORs.
    return fragments({"WHERE  (",
                      "             C.relkind = 'c'",
                      "         OR  T.typtype = 'e'",
                      "         OR  T.typtype = 'r'",
                      "         OR  T.typtype = 'd'",
                      "         OR  T.typtype = 'p'",
                      "         OR  (",
                      "                   T.typtype     =       'b'",
                      "               AND T.typcategory NOT IN  ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')",
                      "             )",
                      "       )"});
}

// Functions and procedures: pg_aggregate (9.4) tells aggregates apart, prokind (11)
// functions from procedures, protype the same on Advanced Server before 11.
QString procFrom(int serverVersion)
{
    QString from = fragments({"FROM pg_proc             AS Prc",
                              "LEFT JOIN pg_namespace   AS Nms",
                              " ON  Prc.pronamespace    =   Nms.oid",
                              "LEFT JOIN pg_type        AS Typ",
                              " ON  Prc.prorettype      =   Typ.oid",
                              "LEFT JOIN pg_roles       AS TblRol",
                              " ON  TblRol.oid          =  Prc.proowner"});
    // The alias Agr exists only under this test. Every condition that names it has to make the
    // same test with the same version, as procedureWhere() and functionWhere() do, or the server
    // rejects the query for an unknown alias.
    if (ServerHas(TServerFeature::AggregateObjects, serverVersion))
        from += fragments({"LEFT JOIN pg_aggregate   AS Agr",
                           " ON  Prc.oid             =  Agr.aggfnoid"});
    return from;
}

QString procedureWhere(int serverVersion, bool isEDB)
{
    // The condition that is true for each row lets every following one begin with AND, and keeps
    // the text valid when none is added.
    QString where = QStringLiteral(" WHERE 1 = 1");
    if (ServerHas(TServerFeature::ProcedureKind, serverVersion))
        where += fragments({"AND  Prc.prokind = 'p'"});
    if (isEDB)
        where += fragments({"AND Prc.protype = '1'"});
    // pg_aggregate is joined with a LEFT JOIN in procFrom(), so a null aggfnoid means that the
    // routine is not an aggregate.
    if (ServerHas(TServerFeature::AggregateObjects, serverVersion))
        where += fragments({"AND Agr.aggfnoid IS NULL"});
    return where;
}

QString functionWhere(int serverVersion, bool isEDB)
{
    // The constructors the server makes for a range or multirange type depend on it
    // internally: they come and go with their type, which writes them.
    QString where = QStringLiteral(" WHERE 1 = 1 AND NOT EXISTS (SELECT FROM pg_catalog.pg_depend AS PrcDep"
                                   " WHERE PrcDep.classid = 'pg_catalog.pg_proc'::regclass"
                                   " AND PrcDep.objid = Prc.oid AND PrcDep.deptype = 'i')");
    // A window function is a function of its own as much as any other ('w').
    if (ServerHas(TServerFeature::ProcedureKind, serverVersion))
        where += QLatin1String(" AND Prc.prokind IN ('f', 'w')");
    // protype exists only on Advanced Server, so it may be named only when isEDB is set; '0' is a
    // function here and '1' a procedure in procedureWhere().
    if (isEDB) {
        where += QLatin1String(" AND Prc.protype = '0'");
        if (ServerHas(TServerFeature::AggregateObjects, serverVersion))
            where += fragments({" AND  Agr.aggfnoid IS NULL"});
    } else if (ServerHas(TServerFeature::AggregateObjects, serverVersion)) {
        where += fragments({" AND Agr.aggfnoid IS NULL"});
    }
    return where;
}

QString packageFrom(int serverVersion)
{
    // GetPackageSelect() returns a parenthesised sub-select without an alias, and PostgreSQL
    // before 16 demands one in FROM. The name pac given here is the one the package body condition
    // in GetCatalogFromWhere() uses.
    return QLatin1String(" FROM ") + GetPackageSelect(serverVersion) + QLatin1String("         AS pac")
        + fragments({"LEFT JOIN pg_namespace   AS Nms",
                     " ON  pac.pkgnamespace    = Nms.oid",
                     "LEFT JOIN pg_roles       AS TblRol",
                     " ON  pac.pkgowner        = TblRol.oid"});
}

// The argument arrays of the functions Condition picks, one element per line.
QString functionArgsSQL(int serverVersion, const QString &Condition = QStringLiteral("Prc.oid = :OID"))
{
    // Escaped: a CR LF sent as it is reaches the server as LF.
    const QString lineBreakLiteral = QStringLiteral("E'\\r\\n'");
    QString sql;
    // The separator goes before the piece: a comma opens the next result column, a blank continues
    // the current one. A column added with a blank would run into the one before it.
    auto add = [&sql](QChar separator, const QString &piece) { sql += separator + piece; };
    const QChar blank = QLatin1Char(' ');
    const QChar comma = QLatin1Char(',');
    add(blank, QStringLiteral("SELECT Prc.oid"));
    // proallargtypes is null when the function has input arguments only, and proargtypes then
    // holds them all. Otherwise proallargtypes has to be used, because its positions, output
    // arguments included, are those of proargmodes and proargnames.
    add(comma, QStringLiteral("       CASE"));
    add(blank, QStringLiteral("         WHEN Prc.proallargtypes IS NULL"));
    add(blank, QStringLiteral("           THEN  array_to_string(Prc.proargtypes, ") + lineBreakLiteral + QStringLiteral(")"));
    add(blank, QStringLiteral("         ELSE    array_to_string(Prc.proallargtypes, ") + lineBreakLiteral + QStringLiteral(")"));
    add(blank, QStringLiteral("       END AS AryType"));
    // Null modes mean that every argument is an input; the empty string sent for them is turned
    // into mode "i" by argumentsOfRow().
    add(comma, QStringLiteral("       CASE"));
    add(blank, QStringLiteral("         WHEN Prc.proargmodes IS NULL THEN ''"));
    add(blank, QStringLiteral("         ELSE array_to_string(Prc.proargmodes, ") + lineBreakLiteral + QStringLiteral(")"));
    add(blank, QStringLiteral("       END AS AryMode"));
    add(comma, QStringLiteral("       CASE"));
    // An unnamed argument among named ones is an empty string in proargnames, which
    // array_to_string keeps as an empty line, so the names stay in step with the types.
    add(blank, QStringLiteral("         WHEN Prc.proargnames IS NULL THEN ''"));
    add(blank, QStringLiteral("         ELSE array_to_string(Prc.proargnames, ") + lineBreakLiteral + QStringLiteral(")"));
    add(blank, QStringLiteral("       END AS AryNm"));
    if (!ServerHas(TServerFeature::AggregateObjects, serverVersion)) {
        // The column is there on these servers too, since argumentsOfRow() reads OrderNum by name
        // whatever the version.
        add(comma, QStringLiteral("       0                                     AS OrderNum"));
    } else {
        // The aggregated arguments of an ordered-set or hypothetical-set aggregate are
        // those after its aggnumdirectargs direct ones; every other function has none.
        add(comma, QStringLiteral("       CASE WHEN Agr.aggkind IN ('o', 'h')"));
        // For percentile_cont(float8 ORDER BY float8) pronargs is 2 and aggnumdirectargs 1, which
        // gives one aggregated argument.
        add(blank, QStringLiteral("            THEN Prc.pronargs - Agr.aggnumdirectargs"));
        add(blank, QStringLiteral("            ELSE 0"));
        add(blank, QStringLiteral("       END                                   AS OrderNum"));
    }
    add(blank, QStringLiteral("FROM   pg_proc           AS Prc"));
    // This must be joined under the same test as the CASE above that names Agr. The LEFT JOIN
    // keeps ordinary functions in the result: their aggkind is null, so the CASE falls to its ELSE
    // and gives 0.
    if (ServerHas(TServerFeature::AggregateObjects, serverVersion)) {
        add(blank, QStringLiteral("LEFT JOIN pg_aggregate   AS Agr"));
        add(blank, QStringLiteral(" ON  Prc.oid             =   Agr.aggfnoid"));
    }
    // Condition becomes part of the SQL text as it is. It must be fixed SQL with parameters, as
    // both callers pass it, and not a value.
    add(blank, QStringLiteral("WHERE  ") + Condition);
    add(blank, QStringLiteral("ORDER"));
    add(blank, QStringLiteral("BY     Prc.proname"));
    return sql;
}

// Splits what array_to_string joined in functionArgsSQL(), so the separator must match the one
// written there: "23\r\n25" gives "23" and "25". Empty text needs its own case, because split()
// would return one empty line and a function without arguments would seem to have one.
QStringList argumentLines(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}

// Opens the query with the given parameter values and closes it again whatever happens.
template<typename Read>
void readOnce(TDBQuery &query, const QString &sql, const QStringList &paramNames,
              const QStringList &values, Read read)
{
    // Callers use one query object for several statements in turn, so it is closed before its text
    // changes.
    query.Close();
    query.SetParamCreate(true);
    query.SetSQL(sql);
    // paramNames and values run in parallel: values must hold at least one entry for each name.
    for (qsizetype i = 0; i < paramNames.size(); ++i)
        query.ParamByName(paramNames[i]).SetAsString(values[i]);
    // The guard is set before Open(), so the query is closed also when opening it or reading from
    // it throws. The rows are gone once this function returns, so read has to copy out what it
    // needs.
    const auto close = qScopeGuard([&query] { query.Close(); });
    query.Open();
    read();
}

// The arguments of the function on the query's current row of functionArgsSQL, their
// types not yet filled in.
FncArgArray argumentsOfRow(const TDBQuery &query)
{
    const QStringList types = argumentLines(query.FieldByName(QStringLiteral("AryType"))->AsString());
    const QStringList modes = argumentLines(query.FieldByName(QStringLiteral("AryMode"))->AsString());
    const QStringList names = argumentLines(query.FieldByName(QStringLiteral("AryNm"))->AsString());
    const int orderNum = query.FieldByName(QStringLiteral("OrderNum"))->AsInteger();
    // The types decide how many arguments there are. The lists of modes and names may be empty or
    // shorter, which is why they are read with value(), which gives an empty string past the end.
    const qsizetype count = types.size();
    // The aggregated arguments are the last ones: with 3 types and an OrderNum of 1, direct is 2
    // and only index 2 is marked as aggregated. The bounds keep direct between 0 and count
    // whatever number the server sends.
    const qsizetype direct = count - qBound(qsizetype(0), qsizetype(orderNum), count);
    FncArgArray args;
    for (qsizetype i = 0; i < count; ++i) {
        TFuncArgument arg;
        arg.intOid = types[i].toUInt();
        arg.strMode = modes.isEmpty() ? QStringLiteral("i") : modes.value(i);
        arg.blnOrder = i >= direct;
        // An aggregated argument is left without a name even if the catalog has one.
        if (!arg.blnOrder)
            arg.strArgName = names.value(i);
        args.append(arg);
    }
    return args;
}

// The text form of a PostgreSQL array, for example {23,25}, or {} for an empty list. It travels as
// one parameter that the query casts to oid[], so the SQL stays the same for any number of oids.
QString oidArrayLiteral(const QList<quint32> &oids)
{
    QStringList items;
    for (quint32 oid : oids)
        items << QString::number(oid);
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

// Works in two steps on the same query object: first the oids, modes and names of the arguments,
// then the names of their types. An oid that matches no function leaves args empty and still gives
// true, just as a function without arguments does.
bool GetFunctionArgs(quint32 oid, TDBQuery &query, FncArgArray &args, int serverVersion)
{
    args.clear();
    readOnce(query, functionArgsSQL(serverVersion), {QStringLiteral("OID")}, {QString::number(oid)}, [&] {
        if (!query.IsEmpty())
            args = argumentsOfRow(query);
    });
    if (args.isEmpty())
        return true;

    QString sql;
    QStringList paramNames;
    QStringList values;
    // One SELECT per argument, each with its own parameter. UNION ALL keeps repeated types: for
    // f(integer, integer) it returns two rows, where UNION would fold them into one and leave the
    // second argument without a type.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (i > 0)
            sql += QLatin1String(" UNION ALL");
        sql += QStringLiteral(" SELECT NA.nspname"
                              "      , TY.typname"
                              "      , format_type(TY.oid, null)"
                              " FROM pg_type TY"
                              " LEFT JOIN pg_namespace NA ON TY.typnamespace = NA.oid"
                              " WHERE TY.oid = :OID%1").arg(i);
        // The number in the name is the argument's index, so two arguments give OID0 and OID1,
        // matching the placeholders written into the SELECTs.
        paramNames << QStringLiteral("OID%1").arg(i);
        values << QString::number(args[i].intOid);
    }
    readOnce(query, sql, paramNames, values, [&] {
        // Rows and arguments are paired by position, so the SELECTs above must stand in the order
        // of args and return one row each.
        for (qsizetype i = 0; i < args.size() && !query.Eof(); ++i, query.Next()) {
            args[i].strSchema = query.Fields(0)->AsString();
            args[i].strTypeNaOri = query.Fields(1)->AsString();
            args[i].strTypeNaCon = query.Fields(2)->AsString();
        }
    });
    return true;
}

// Builds a scalar sub-select that yields the comment of an object, or null when it has none. Oid
// and SubId are SQL expressions, such as a column of the outer query, and go into the text
// unquoted. The classoid test is needed because oids are unique only within one catalog. SubId is
// 0 for the object itself and the column number for a column of a table.
QString DescriptionOf(const QString &Oid, const QString &SubId, const char *Catalog)
{
    // The three-argument arg() replaces all markers in one pass, so a percent sign with a digit
    // inside Oid or SubId is not taken for a marker.
    return QStringLiteral("(SELECT Dsc.description FROM pg_catalog.pg_description AS Dsc WHERE Dsc.objoid = %1"
                          " AND Dsc.classoid = 'pg_catalog.%3'::pg_catalog.regclass AND Dsc.objsubid = %2)")
        .arg(Oid, SubId, QLatin1String(Catalog));
}

// The counterpart of GetFunctionArgs() for many functions: at most two queries, however many oids
// are given. A function without arguments gets an entry with an empty list; an oid that matches no
// function gets no entry, so callers can tell the two apart.
QHash<quint32, FncArgArray> GetFunctionArgsOf(const QList<quint32> &oids, TDBQuery &query, int serverVersion)
{
    QHash<quint32, FncArgArray> byOid;
    if (oids.isEmpty())
        return byOid;
    readOnce(query, functionArgsSQL(serverVersion, QStringLiteral("Prc.oid = ANY (CAST(:OIDS AS oid[]))")),
             {QStringLiteral("OIDS")}, {oidArrayLiteral(oids)}, [&] {
                 // Column 0 is Prc.oid. It is read as a large integer because an oid is unsigned
                 // with 32 bits, and values from 2147483648 on don't fit a signed int.
                 for (; !query.Eof(); query.Next())
                     byOid.insert(quint32(query.Fields(0)->AsLargeInt()), argumentsOfRow(query));
             });
    // Collects each type once, as many functions share a few types: f(integer, text) and
    // g(integer) ask for two types, not three.
    QList<quint32> typeOids;
    QSet<quint32> seen;
    for (const FncArgArray &args : std::as_const(byOid))
        for (const TFuncArgument &arg : args)
            if (!seen.contains(arg.intOid)) {
                seen.insert(arg.intOid);
                typeOids << arg.intOid;
            }
    // Reached when none of the functions was found or none has arguments; there is no type left to
    // look up.
    if (typeOids.isEmpty())
        return byOid;
    // TFuncArgument serves here only as a holder for the three type names. Its mode, name and
    // aggregated mark stay unset and must not be copied to the arguments below.
    QHash<quint32, TFuncArgument> types;
    readOnce(query,
             QStringLiteral("SELECT TY.oid, NA.nspname, TY.typname, format_type(TY.oid, null) FROM pg_type TY"
                            " LEFT JOIN pg_namespace NA ON TY.typnamespace = NA.oid"
                            " WHERE TY.oid = ANY (CAST(:OIDS AS oid[]))"),
             {QStringLiteral("OIDS")}, {oidArrayLiteral(typeOids)}, [&] {
                 for (; !query.Eof(); query.Next()) {
                     // Rows are filed under their own oid, so unlike in GetFunctionArgs() the
                     // order in which the server returns them doesn't matter.
                     TFuncArgument &type = types[quint32(query.Fields(0)->AsLargeInt())];
                     type.strSchema = query.Fields(1)->AsString();
                     type.strTypeNaOri = query.Fields(2)->AsString();
                     type.strTypeNaCon = query.Fields(3)->AsString();
                 }
             });
    for (FncArgArray &args : byOid)
        for (TFuncArgument &arg : args) {
            // A type the server did not return comes out of value() as a default one, so its
            // argument keeps its oid but has empty names.
            const TFuncArgument type = types.value(arg.intOid);
            arg.strSchema = type.strSchema;
            arg.strTypeNaOri = type.strTypeNaOri;
            arg.strTypeNaCon = type.strTypeNaCon;
        }
    return byOid;
}

// Gives the FROM and WHERE parts for a kind of object, each beginning with a blank so that they
// can follow a select list directly. whereText stays empty for kinds without a condition, so a
// caller that adds its own has to choose between WHERE and AND. A kind that is neither in the
// switch nor in the table leaves both texts empty.
void GetCatalogFromWhere(TObjType objType, QString &fromText, QString &whereText,
                         int serverVersion, bool isEDB)
{
    fromText.clear();
    whereText.clear();
    switch (objType) {
    case otProcedure:
        fromText = procFrom(serverVersion);
        whereText = procedureWhere(serverVersion, isEDB);
        return;
    case otFunction:
        fromText = procFrom(serverVersion);
        whereText = functionWhere(serverVersion, isEDB);
        return;
    case otPackage:
        fromText = packageFrom(serverVersion);
        return;
    case otPackageBody:
        fromText = packageFrom(serverVersion);
        whereText = QStringLiteral(" WHERE pac.pkgbodysrc IS NOT null");
        return;
    default:
        break;
    }
    for (const StaticFragment &fragment : StaticFragments) {
        if (fragment.code != objType)
            continue;
        for (const char *part : fragment.from)
            fromText += QLatin1Char(' ') + QLatin1String(part);
        // The test for otType must come first: its entry has a null where, which the next test
        // would dereference.
        if (objType == otType)
            whereText = typeWhere();
        else if (*fragment.where)
            whereText = QLatin1Char(' ') + QLatin1String(fragment.where);
        return;
    }
}

// Returns a bare condition, without WHERE or AND, to be combined with the texts of
// GetCatalogFromWhere() for the same kind, whose aliases it uses. The result is empty when there
// is nothing to exclude.
QString ServerOwnObjectsExcluded(TObjType objType, int serverVersion)
{
    // The column tgisinternal may be named only on servers that have it; on others the query would
    // fail, so no condition is given.
    if (objType == otTrigger && ServerHas(TServerFeature::InternalTriggers, serverVersion))
        return QStringLiteral("NOT TrgInf.tgisinternal");
    // '_RETURN' is the rule by which the server implements a view; without this condition every
    // view would add a rule nobody wrote.
    if (objType == otRule)
        return QStringLiteral("r.rulename <> '_RETURN'");
    return {};
}

// Presents packages as if they had a catalog table of their own. The text is a parenthesised
// sub-select without an alias, which the caller adds, and it calls functions that only Advanced
// Server has.
QString GetPackageSelect(int serverVersion)
{
    // Packages are namespaces with a parent; from 9.2 on other kinds of child namespace
    // exist, told apart by nspobjecttype.
    return QStringLiteral(" ( SELECT oid AS \"oid\""
                          " , nspname AS \"pkgname\""
                          " , nspparent AS \"pkgnamespace\""
                          " , nspowner AS \"pkgowner\""
                          " , pg_catalog.edb_get_packageheaddef(oid) AS \"pkgheadsrc\""
                          " , pg_catalog.edb_get_packagebodydef(oid) AS \"pkgbodysrc\""
                          " , 'P'::char AS pkgproperties"
                          " , nspacl AS \"pkgacl\""
                          " FROM pg_namespace WHERE")
        + (!ServerHas(TServerFeature::PackageNamespaceType, serverVersion)
               ? QStringLiteral(" nspparent != 0")
               : QStringLiteral(" (nspparent != 0) AND (nspobjecttype = 0)"))
        + QStringLiteral(" ) ");
}

// Lists the variables, functions and procedures of all packages as one set, told apart by
// eltclass: 'V', 'F' or 'P'. Variables have no arguments, so their half fills those columns with
// NULL to match the other half of the UNION. Unlike GetPackageSelect(), the text ends with AS, so
// the caller must put an alias right after it.
QString GetPackageElementSelect(int)
{
    return QStringLiteral(
        " ( SELECT varpackage::int8 AS \"packageoid\""
        " , varname AS \"eltname\""
        " , varaccess AS \"visibilty\""
        " , 'V' AS \"eltclass\""
        " , vartype::int8 AS \"eltdatatype\""
        " , NULL AS \"nargs\""
        " , NULL AS \"argtypes\""
        " , NULL AS \"argmodes\""
        " , NULL AS \"argnames\""
        " FROM edb_variable"
        " UNION"
        " SELECT pronamespace::int8 AS \"packageoid\""
        " , proname AS \"eltname\""
        " , proaccess AS \"visibility\""
        " , DECODE(protype,'0','F','1','P' ) AS \"eltclass\""
        " , prorettype::int4 AS \"eltdatatype\""
        " , pronargs AS \"nargs\""
        " , proargtypes AS \"argtypes\""
        " , proargmodes AS \"argmodes\""
        " , proargnames AS \"argnames\""
        " FROM pg_proc"
        " WHERE pg_proc.pronamespace IN (SELECT oid FROM pg_namespace WHERE nspparent != 0)"
        " ) AS ");
}

namespace {

// Which modes each Mode of GetFunctionArgsText includes: 5 is the signature that names the
// routine (the result columns of RETURNS TABLE are no part of it, as out arguments are
// not), 6 every mode.
bool modeIncluded(const QString &argMode, int mode)
{
    // Pairs a letter of proargmodes with the values of mode that let it through. Modes 0 to 4 each
    // pick a single letter; 5 takes 'i', 'b' and 'v' but neither 'o' nor 't'.
    struct ModeSet {
        QChar letter;
        std::initializer_list<int> modes;
    };
    static const ModeSet modeSets[] = {
        {QLatin1Char('i'), {0, 5, 6}},
        {QLatin1Char('o'), {1, 6}},
        {QLatin1Char('b'), {2, 5, 6}},
        {QLatin1Char('v'), {3, 5, 6}},
        {QLatin1Char('t'), {4, 6}},
    };
    // Only a text of exactly one known letter can match. An empty mode gives false here, so
    // IsSignatureArgumentMode() deals with it before calling.
    for (const ModeSet &set : modeSets)
        if (argMode.size() == 1 && argMode[0] == set.letter)
            return std::find(set.modes.begin(), set.modes.end(), mode) != set.modes.end();
    return false;
}

// Joins the types of the chosen arguments with commas. For percentile_cont, with one direct and
// one aggregated float8, the result is "float8 ORDER BY float8" when orderBy is set and
// "float8,float8" when it is not.
QString argsText(const FncArgArray &args, int mode, const QString &defaultSchema, bool orderBy)
{
    auto included = [mode](const QString &argMode) { return modeIncluded(argMode, mode); };

    // An aggregated argument's type needs its schema as much as a direct one's does.
    auto typeText = [&defaultSchema](const TFuncArgument &arg) {
        QString type;
        // The schema is left out where the name is found without it. The type name itself is the
        // catalog's own (int4, _int4 for its array) and not the format_type() spelling held in
        // strTypeNaCon.
        if (arg.strSchema != QLatin1String("pg_catalog") && arg.strSchema != defaultSchema)
            type = QuoteCatalogName(arg.strSchema) + QLatin1Char('.');
        return type + QuoteCatalogName(arg.strTypeNaOri);
    };

    QString text;
    bool ordered = false;
    for (const TFuncArgument &arg : args) {
        // Aggregated arguments are written whatever mode asks for. argumentsOfRow() marks only the
        // last ones, so no direct argument can follow the ORDER BY.
        if (arg.blnOrder) {
            // The first aggregated argument brings the keyword, later ones a comma. The keyword is
            // written even when no direct argument came before it, and the text then begins with a
            // blank.
            if (orderBy)
                text += ordered ? QStringLiteral(",") : QStringLiteral(" ORDER BY ");
            else if (!text.isEmpty())
                text += QLatin1Char(',');
            text += typeText(arg);
            ordered = true;
            continue;
        }
        if (!included(arg.strMode))
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += typeText(arg);
    }
    return text;
}

} // namespace

// An empty mode counts as an input argument, in line with the catalog, which stores no modes when
// all arguments are inputs.
bool IsSignatureArgumentMode(const QString &Mode)
{
    return Mode.isEmpty() || modeIncluded(Mode, 5);
}

QString GetFunctionArgsText(const FncArgArray &args, int mode, const QString &defaultSchema)
{
    return argsText(args, mode, defaultSchema, true);
}

// The plain list of types that identifies a routine, with aggregated arguments following the
// direct ones after a comma. GetFunctionArgsText() with mode 5 differs only in writing ORDER BY
// before them.
QString GetRoutineSignatureText(const FncArgArray &args, const QString &defaultSchema)
{
    return argsText(args, 5, defaultSchema, false);
}
