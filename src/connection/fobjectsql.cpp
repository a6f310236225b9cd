// The connection window's SQL texts and its reading of version() texts.
#include "connection/fobjectsql.h"

#include "core/ktcatalog.h"
#include "core/ktconst.h"
#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

#include <array>

namespace {

// The whole token as a decimal integer, or nothing.
bool readNumber(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    // toInt takes a leading sign, so "+5" and "-5" would read as numbers; a version part must not
    // carry one, and both are refused here.
    return ok && !text.isEmpty() && !text.startsWith(QLatin1Char('+')) && !text.startsWith(QLatin1Char('-'));
}

// "15beta2" and "16rc1": the pre-release counts as release 0 of its major version.
void cutPreRelease(QString &token, QLatin1String marker)
{
    const qsizetype at = token.indexOf(marker);
    if (at < 0)
        return;
    // Putting a dot where the marker stood and cutting right after it drops the pre-release
    // number: "15beta2" becomes "15.2", then "15." and finally "15.0". A token such as "9.5rc1"
    // ends as "9.5.0".
    token.replace(marker, QStringLiteral("."));
    token = token.left(at + 1) + QLatin1Char('0');
}

} // namespace

// Takes the word after the first blank of a version() text, or the first word if there is no
// blank, and weighs its dotted parts into one comparable number: "PostgreSQL 9.6.24 on ..." gives
// 9 * 10000 + 6 * 100 + 24 = 90624. A part that is not a plain number, as in "17devel", makes the
// whole version UnknownServerVersion.
int ParseServerVersion(const QString &VersionText, bool *LinuxVer)
{
    // Set before any of the early returns, so the caller gets the platform answer even when the
    // version itself is unknown. The match is case-sensitive.
    if (LinuxVer)
        *LinuxVer = VersionText.contains(QLatin1String("linux"));
    const qsizetype blank = VersionText.indexOf(QLatin1Char(' '));
    const qsizetype start = blank < 0 ? 0 : blank + 1;
    qsizetype end = start;
    while (end < VersionText.size() && VersionText.at(end) != QLatin1Char(' ')
           && VersionText.at(end) != QLatin1Char(','))
        ++end;
    // A number that runs to the end of the text is not trusted to be complete.
    if (end >= VersionText.size())
        return UnknownServerVersion;
    QString token = VersionText.mid(start, end - start);
    cutPreRelease(token, QLatin1String("beta"));
    cutPreRelease(token, QLatin1String("rc"));
    QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() > 3)
        parts = parts.mid(0, 3);
    // The weights go by position from the left, so a missing part adds nothing: "15.4" gives
    // 150000 + 400 = 150400 and "16rc1", cut to "16.0", gives 160000. The sum is 64 bits wide
    // because one large part times 10000 would overflow an int before the range check below.
    static constexpr std::array<qint64, 3> weights = {10000, 100, 1};
    qint64 version = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        int value = 0;
        if (!readNumber(parts.at(i), value))
            return UnknownServerVersion;
        version += value * weights[size_t(i)];
    }
    // A number too large for the version scheme is no version we know.
    return version < UnknownServerVersion ? int(version) : UnknownServerVersion;
}

// A separator is a line holding nothing but the semicolon; "select 1;" is not one under either
// rule. Exact also refuses blanks around it, which the other rule trims away first.
bool IsStatementSeparator(const QString &Line, TSeparatorRule Rule)
{
    return (Rule == TSeparatorRule::Exact ? Line : TrimText(Line)) == QLatin1String(";");
}

// Reads one statement from Pos on and leaves Pos behind its separator, which is not returned, or
// at the end of Lines. An empty result may mean two separators in a row as well as the end, so a
// caller has to loop on Pos and not on the result. Pos must not be negative.
QStringList TakeStatementLines(const QStringList &Lines, qsizetype &Pos, TSeparatorRule Rule)
{
    QStringList statement;
    while (Pos < Lines.size()) {
        // Pos moves before the line is tested, so a separator is consumed too; without that, a
        // caller looping on Pos would meet the same separator forever.
        const QString &line = Lines.at(Pos++);
        if (IsStatementSeparator(line, Rule))
            break;
        statement.append(line);
    }
    return statement;
}

// Splits at separator lines only and does not look at quotes or comments. The lines "select 1",
// ";", ";", "select 2" give two statements: the blank one between the separators is dropped, and
// the last needs no separator. The text kept is the untrimmed one.
QStringList SplitSQLScript(const QStringList &Lines)
{
    QStringList statements;
    qsizetype pos = 0;
    while (pos < Lines.size()) {
        const QStringList lines = TakeStatementLines(Lines, pos, TSeparatorRule::Trimmed);
        const QString statement = LinesToText(lines, QStringLiteral("\r\n"));
        if (!TrimText(statement).isEmpty())
            statements.append(statement);
    }
    return statements;
}

QString SchemaInfoSQL(bool ObjList, bool PostgresPlus, int DBVer)
{
    QString sql;
    if (ObjList) {
        // The numbered temporary schemas of the sessions fold into one row each: pg_temp_3 and
        // pg_temp_7 both become pg_temp, and DISTINCT leaves one. The escape makes the underscore
        // a literal character instead of LIKE's single-character wildcard.
        sql = QStringLiteral(" SELECT DISTINCT CASE WHEN nspname LIKE 'pg#_temp%' escape '#' THEN 'pg_temp'"
                             " WHEN nspname LIKE 'pg#_toast#_temp%' escape '#' THEN 'pg_toast_temp'"
                             " ELSE nspname END \"schema_name\"")
              + QStringLiteral(" FROM pg_namespace WHERE (NOT(nspname LIKE 'pg#_%' escape '#')"
                               " OR (nspname = 'pg_catalog')"
                               " OR (nspname LIKE 'pg#_temp%' escape '#')"
                               " OR (nspname LIKE 'pg#_toast' escape '#')"
                               " OR (nspname LIKE 'pg#_toast#_temp%' escape '#'))");
    } else {
        sql = QStringLiteral(" SELECT nspname AS \"schema_name\" FROM pg_namespace"
                             " WHERE ( NOT(nspname LIKE 'pg#_%' escape '#') OR nspname = 'pg_catalog' )");
    }
    // These conditions are appended with AND, which is why both WHERE clauses above keep their OR
    // terms in parentheses. Plain PostgreSQL has no nspparent column, so the test may be added for
    // the Advanced Server only.
    if (PostgresPlus)
        sql += !ServerHas(TServerFeature::PackageNamespaceType, DBVer)
            ? QStringLiteral(" AND ( NOT(nspparent != 0)  )")
            : QStringLiteral(" AND ( NOT((nspparent != 0) AND (nspobjecttype = 0)) )");
    return sql + QStringLiteral(" ORDER BY 1");
}

namespace {

struct TObjectNamesDef {
    const char *Word;
    TObjType Fragment;     // the catalog fragment the names come from
    bool FollowsServer;    // the Advanced Server flag reaches the fragment
    // Both columns are written with the table aliases of the fragment that GetCatalogFromWhere
    // returns for this row; an alias renamed there must be renamed here too.
    const char *NameColumn;
    const char *SchemaColumn;
};

constexpr TObjectNamesDef kObjectNames[] = {
    {"TABLE", otTable, false, "TblInf.relname", "TblNsp.nspname"},
    {"VIEW", otView, false, "TblInf.relname", "TblNsp.nspname"},
    {"MATERIALIZED VIEW", otMView, false, "TblInf.relname", "TblNsp.nspname"},
    {"PROCEDURE", otProcedure, false, "Prc.proname", "Nms.nspname"},
    {"FUNCTION", otFunction, true, "Prc.proname", "Nms.nspname"},
    {"AGGREGATE", otAggregate, false, "Prc.proname", "Nms.nspname"},
    // The body's own fragment would leave out packages without a body.
    {"PACKAGE BODY", otPackage, false, "pac.pkgname", "Nms.nspname"},
    {"TYPE", otType, false, "t.typname", "n.nspname"},
    {"SEQUENCE", otSequence, false, "c.relname", "n.nspname"},
    {"SYNONYM", otSynonym, false, "Syn.synname", "Nms.nspname"},
    {"DATABASE LINK", otDBLink, false, "Lnk.lnkname", "Nms.nspname"},
};

} // namespace

// Builds the query for the names of one kind of object in one schema; the caller binds :SCHEMA. A
// kind without a row in the table gives an empty string, which the caller has to check before
// running it.
QString ObjectNamesSQL(const QString &ObjectType, bool PostgresPlus, int DBVer)
{
    const TObjType code = ObjTypeFromName(ObjectType);
    for (const TObjectNamesDef &d : kObjectNames) {
        // Both words go through ObjTypeFromName and the codes are compared, so the kind is matched
        // by its code and not by its spelling.
        if (ObjTypeFromName(QLatin1String(d.Word)) != code)
            continue;
        QString from, where;
        GetCatalogFromWhere(d.Fragment, from, where, DBVer, d.FollowsServer && PostgresPlus);
        const QString name = QLatin1String(d.NameColumn);
        const QString condition = QLatin1String(d.SchemaColumn) + QStringLiteral(" = :SCHEMA");
        where = where.isEmpty() ? QStringLiteral(" WHERE ") + condition
                                : where + QStringLiteral(" AND   ") + condition;
        return QStringLiteral("SELECT  ") + name + from + where + QStringLiteral(" ORDER BY      ") + name;
    }
    return {};
}

namespace {

// Relations whose row types the picker leaves out of the built-in types. Only the
// server's own relations count: a user table named like a built-in type ("point",
// "money") must not hide that type.
QString rowTypesOf(const char *relkinds)
{
    // The result is a subquery to stand inside NOT IN (...). The argument brings its own operator
    // along, as in "= 'S'" or "IN  ('v')".
    return QStringLiteral("SELECT Cls.relname FROM pg_class AS Cls LEFT JOIN pg_namespace AS Nms"
                          " ON Cls.relnamespace = Nms.oid WHERE Cls.relkind %1"
                          " AND Nms.nspname = 'pg_catalog'")
        .arg(QLatin1String(relkinds));
}

constexpr const char *kIntervalFields[] = {
    "YEAR",           "MONTH",          "DAY",           "HOUR",           "MINUTE",
    "SECOND",         "YEAR TO MONTH",  "DAY TO HOUR",   "DAY TO MINUTE",  "DAY TO SECOND",
    "HOUR TO MINUTE", "HOUR TO SECOND", "MINUTE TO SECOND",
};

// Types a column or argument cannot be declared with.
const QStringList kExcludedTypeNames = {
    QStringLiteral("any"),         QStringLiteral("anyarray"),         QStringLiteral("anyelement"),
    QStringLiteral("anyenum"),     QStringLiteral("anynonarray"),      QStringLiteral("cstring"),
    QStringLiteral("cstring[]"),   QStringLiteral("internal"),         QStringLiteral("language_handler"),
    QStringLiteral("opaque"),      QStringLiteral("record"),           QStringLiteral("record[]"),
    QStringLiteral("trigger"),
};

// Time types offered with their usual precision (the array of timestamp without time
// zone is offered as the server names it).
const QStringList kTimeTypeNames = {
    QStringLiteral("time with time zone"),         QStringLiteral("time with time zone[]"),
    QStringLiteral("time without time zone"),      QStringLiteral("time without time zone[]"),
    QStringLiteral("timestamp with time zone"),    QStringLiteral("timestamp with time zone[]"),
    QStringLiteral("timestamp without time zone"),
};

} // namespace

// Joins three sources into one list: the types of pg_catalog (OrdNo1 0), the user types (OrdNo1 1)
// and fixed rows for spellings that pg_type does not hold. Sorting by OrdNo1 puts the user types
// last.
QString DataTypeSQL()
{
    const QString typeColumns =
        QStringLiteral("SELECT Typ.OID, Typ.typname, Typ.typtype, Typ.typcategory, Typ.typelem, Typ.typarray, %1 AS OrdNo1,"
                       " CASE WHEN Typ.typarray = 0 THEN 1 ELSE 0 END AS OrdNo2, Nms.nspname"
                       " FROM pg_type AS Typ LEFT JOIN pg_namespace AS Nms ON Typ.typnamespace = Nms.oid");
    // Leaves out domains and names beginning with pg_, for built-in and user types alike.
    const QString common = QStringLiteral(" AND    Typ.typtype                   <>  'd'"
                                          " AND    substring(Typ.typname, 1, 3)  <>  'pg_'");
    const QString builtIn = typeColumns.arg(0)
                            + QStringLiteral(" WHERE  Nms.nspname                   IN  ('pg_catalog')") + common
                            + QStringLiteral(" AND Typ.typname NOT IN (%1) AND Typ.typname NOT IN (%2)"
                                             " AND Typ.typname NOT IN (%3)")
                                  .arg(rowTypesOf("IN  ('r', 'p', 'f', 't')"), rowTypesOf("IN  ('v')"),
                                       rowTypesOf("= 'S'"));
    // Composite types, enums, ranges, pseudo-types and base types outside the listed categories.
    // The join to pg_class is an outer one because only types with a row structure have an entry
    // there; an inner join would lose the enums and ranges.
    const QString userTypeNames =
        QStringLiteral("SELECT Typ.typname FROM pg_type AS Typ LEFT JOIN pg_namespace AS Nms ON Typ.typnamespace = Nms.oid"
                       " LEFT JOIN pg_class AS Cls ON Typ.typrelid = Cls.oid"
                       " WHERE Cls.relkind = 'c' OR Typ.typtype = 'e' OR Typ.typtype = 'r' OR Typ.typtype = 'p'"
                       " OR (Typ.typtype = 'b' AND Typ.typcategory NOT IN  ('A', 'B', 'C', 'D', 'E', 'G', 'I', 'N', 'P', 'R', 'S', 'T', 'V', 'X'))");
    // An array type is not among the names above; it gets in by its name without the first
    // character: "_mood" is accepted because "mood" is a user type. Both placeholders take the
    // same subquery.
    const QString userTypes = typeColumns.arg(1)
                              + QStringLiteral(" WHERE  Nms.nspname                   NOT IN  ('pg_catalog')") + common
                              + QStringLiteral(" AND (Typ.typname IN (%1) OR substring(Typ.typname, 2, char_length(Typ.typname)) IN  (%1))")
                                    .arg(userTypeNames);
    QString literals;
    auto literalRow = [&](const QString &name, const QString &realName, int ordNo2) {
        // Each row must keep the five columns of the SELECT it is joined to by UNION ALL: shown
        // name, catalog name, OrdNo1, OrdNo2 and schema.
        literals += QStringLiteral(" UNION ALL SELECT %1, %2, 0, %3, 'pg_catalog'")
                        .arg(QuoteLiteral(name), QuoteLiteral(realName))
                        .arg(ordNo2);
    };
    for (const char *serial : {"smallserial", "serial", "bigserial"})
        literalRow(QLatin1String(serial), QLatin1String(serial), 0);
    for (const char *field : kIntervalFields) {
        const QString name = QStringLiteral("interval ") + QLatin1String(field);
        literalRow(name, name, 0);
        // Follows the way pg_type records an array: an underscore before the element's name, and
        // OrdNo2 1 as for a type that has no array type of its own.
        literalRow(name + QStringLiteral("[]"), QLatin1Char('_') + name, 1);
    }
    // format_type adds the schema only when the type is not visible on the search path, so a user
    // type without a dot gets its schema here: mood becomes public.mood. The sort uses the name
    // before that change.
    return QStringLiteral("SELECT CASE WHEN position('.' in TLst.TypNm) > 0 THEN replace(TLst.TypNm, '\"', '')"
                          " WHEN TLst.OrdNo1 = 1 THEN replace(TLst.nspname || '.' || TLst.TypNm, '\"', '')"
                          " ELSE replace(TLst.TypNm, '\"', '') END AS TypNm"
                          " FROM (SELECT  DISTINCT format_type(TLst.oid, NULL) AS TypNm, TLst.typname AS RealNm,"
                          " TLst.OrdNo1, TLst.OrdNo2, TLst.nspname FROM (")
           + builtIn + QStringLiteral(" UNION ALL ") + userTypes + QStringLiteral(") AS TLst") + literals
           + QStringLiteral(") AS TLst ORDER BY TLst.OrdNo1, TLst.TypNm");
}

// An empty result means that the type is not to be offered; other names come back as they are,
// except the time types, which are formatted with precision 6.
QString DataTypeDisplayName(const QString &Name)
{
    if (IsTextInList(Name, kExcludedTypeNames))
        return {};
    if (IsTextInList(Name, kTimeTypeNames))
        return FormatTypeName(Name, 6);
    return Name;
}

// This list and the next divide the roles by their login right, so a role appears in exactly one
// of them.
const QString UserListSQL = QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = True ORDER BY 1");
const QString RoleListSQL = QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = False ORDER BY 1");
// pg_global holds the shared catalogs only: the server refuses it for any table or index.
const QString TablespaceListSQL = QStringLiteral("SELECT spcname FROM pg_tablespace WHERE spcname <> 'pg_global' ORDER BY 1");
// edb_dblink is a catalog of the Advanced Server; plain PostgreSQL answers this query with an
// error.
const QString DBLinkListSQL = QStringLiteral("select lnkname from edb_dblink order by 1");
