// Statements of the ANALYZE dialog.
#include "monitor/analyzesql.h"

#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

using namespace Qt::StringLiterals;

namespace {

// The fragment starts with OR and names the alias C, so it must be spliced inside the parentheses
// around the relkind tests; outside them the OR would bypass the schema and name conditions.
QString matViewKind(int DBVer)
{
    return ServerHas(TServerFeature::MaterializedViews, DBVer) ? u" OR C.relkind = 'm'"_s : QString();
}

} // namespace

QString AnalyzeColumnListSQL(int DBVer)
{
    // atttypmod holds the length plus 4 for varchar, and precision * 65536 + scale + 4 for
    // numeric: numeric(10,2) is stored as 655366, giving col_length 10 and small_length 2. Types
    // outside the CASE get a NULL col_length.
    return u"SELECT A.attname, T.typname, A.atttypmod, CASE T.typname WHEN 'bit' THEN A.atttypmod WHEN 'varbit' THEN "
           "A.atttypmod WHEN 'char' THEN A.atttypmod-4 WHEN 'bpchar' THEN A.atttypmod-4 WHEN 'varchar' THEN "
           "A.atttypmod-4 WHEN 'numeric' THEN A.atttypmod/65536 END AS col_length, CASE T.typname WHEN 'numeric' THEN "
           "(A.atttypmod-4)%65536 ELSE 0 END AS small_length, D.description FROM pg_class C LEFT JOIN pg_namespace N "
           "ON C.relnamespace = N.oid LEFT JOIN pg_attribute A ON C.oid = A.attrelid LEFT JOIN pg_type T ON "
           "A.atttypid = T.oid LEFT JOIN pg_description D ON A.attrelid = D.objoid AND A.attnum =D.objsubid WHERE "
           "(C.relkind = 'r' OR C.relkind = 'v'"_s
           + matViewKind(DBVer)
           + u") AND N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0 ORDER BY A.attnum"_s;
}

QString AnalyzeTableExistsSQL(int DBVer)
{
    // Plain views do not count here, though the column list accepts them, and the parameters have
    // other names than there.
    return u"  SELECT relname, nspname FROM pg_class c LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace "
           "WHERE 0 = 0 AND (c.relkind = 'r'"_s
           + matViewKind(DBVer) + u") AND nspname = :SCHEMA_NAME AND relname = :TBL_NAME"_s;
}

QString AnalyzeSQL(const QString &Schema, const QString &Table, const QStringList &Columns)
{
    // Names are quoted into the text because ANALYZE takes no bound parameters for them. The dot
    // is written regardless, so Schema must not be empty.
    QString sql = u"ANALYZE "_s + QuoteCatalogName(Schema) + u"."_s + QuoteCatalogName(Table);
    if (Columns.isEmpty())
        return sql;
    QStringList quoted;
    for (const QString &column : Columns)
        quoted << QuoteCatalogName(column);
    return sql + u" ("_s + quoted.join(u',') + u")"_s;
}
