// The table and column browser's texts.
#include "sqlwork/ffieldsql.h"

#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

namespace {

// The relation kinds whose columns can be listed. Partitioned tables are listed among
// the tables (pg_tables holds them), so their columns must be found too.
QString RelationKinds(int DBVer)
{
    // The outer parentheses matter: both callers join this text to other conditions with AND,
    // which binds tighter than OR. The text also counts on the query naming pg_class as C.
    QString kinds = QStringLiteral("(C.relkind = 'r' OR C.relkind = 'p' OR C.relkind = 'v'");
    if (ServerHas(TServerFeature::MaterializedViews, DBVer))
        kinds += QStringLiteral(" OR C.relkind = 'm'");
    return kinds + QLatin1Char(')');
}

QString QuotedList(const QStringList &Names)
{
    QStringList quoted;
    for (const QString &name : Names)
        quoted << QuoteCatalogName(name);
    return quoted.join(QLatin1Char(','));
}

} // namespace

// Each part returns two columns, and a UNION takes its column names from the first part, so the
// name column's title changes with the kinds chosen. With every kind off the result is an empty
// string, not a query.
QString FieldTableListSQL(const TFieldKinds &Kinds)
{
    QStringList parts;
    if (Kinds.Table)
        parts << QStringLiteral("SELECT tablename, 'TABLE' AS TYPE FROM PG_TABLES WHERE schemaname = :SCHEMA");
    if (Kinds.View)
        parts << QStringLiteral("SELECT viewname, 'VIEW' AS TYPE FROM pg_views WHERE schemaname = :SCHEMA");
    if (Kinds.MView)
        parts << QStringLiteral(
            "SELECT TblInf.relname, 'MATERIALIZED VIEW' AS TYPE FROM pg_class AS TblInf "
            "LEFT JOIN pg_namespace AS TblNsp ON TblNsp.oid = TblInf.relnamespace "
            "WHERE TblInf.relkind IN ('m') AND TblNsp.nspname = :SCHEMA");
    // pg_synonym exists only on Advanced Server, and a missing catalog fails the whole UNION, so
    // the caller must clear Synonym for other servers.
    if (Kinds.Synonym)
        parts << QStringLiteral(
            "SELECT Syn.synname, 'SYNONYM' AS TYPE FROM pg_synonym AS Syn "
            "LEFT JOIN pg_namespace AS Nms ON Nms.oid = Syn.synnamespace WHERE Nms.nspname = :SCHEMA");
    return parts.join(QStringLiteral(" UNION "));
}

QString FieldColumnSQL(int DBVer)
{
    // The lengths are unpacked from atttypmod: varchar(20) stores 24, giving 20; numeric(10,2)
    // stores 655366, giving 655366/65536 = 10 and 655362%65536 = 2. A column declared without a
    // length stores -1, so col_length is then no real length (-5 for varchar). Dropped columns
    // keep their pg_attribute row and must be filtered out.
    return QStringLiteral(
               "SELECT A.attname, format_type(T.oid, NULL), A.atttypmod, "
               "CASE T.typname WHEN 'bit' THEN A.atttypmod WHEN 'varbit' THEN A.atttypmod "
               "WHEN 'char' THEN A.atttypmod-4 WHEN 'bpchar' THEN A.atttypmod-4 "
               "WHEN 'varchar' THEN A.atttypmod-4 WHEN 'numeric' THEN A.atttypmod/65536 END AS col_length, "
               "CASE T.typname WHEN 'numeric' THEN (A.atttypmod-4)%65536 ELSE 0 END AS small_length, "
               "D.description "
               "FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
               "LEFT JOIN pg_attribute A ON C.oid = A.attrelid "
               "LEFT JOIN pg_type T ON A.atttypid = T.oid "
               "LEFT JOIN pg_description D ON A.attrelid = D.objoid AND A.attnum = D.objsubid "
               "WHERE ")
        + RelationKinds(DBVer)
        + QStringLiteral(" AND N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0 "
                         "AND A.attisdropped = False ORDER BY A.attnum");
}

QString FieldKeySQL()
{
    // The attributes read are those of the index behind the key, so the order is the key's, not
    // the table's: PRIMARY KEY (b, a) gives b, then a. A table without a primary key gives no
    // rows.
    return QStringLiteral(
        "SELECT pg_get_indexdef(CL.oid, A.attnum, false) AS index_colname FROM pg_constraint C "
        "LEFT JOIN pg_namespace N ON C.connamespace = N.oid LEFT JOIN pg_class CL ON C.conindid = CL.oid "
        "LEFT JOIN pg_attribute A ON CL.oid = A.attrelid LEFT JOIN pg_class CL2 ON C.conrelid = CL2.oid "
        "WHERE C.contype = 'p' AND A.attnum > 0 AND N.nspname = :SCHEMA AND CL2.relname = :TBLNAME "
        "ORDER BY A.attnum");
}

QString FieldSynonymSQL(int DBVer)
{
    // SN is the schema holding the synonym, N the one holding its target. The inner joins return
    // no row when the target does not exist or is of another relation kind.
    return QStringLiteral(
               "SELECT N.nspname, C.relname FROM pg_synonym S INNER JOIN pg_namespace SN ON S.synnamespace = SN.oid "
               "INNER JOIN pg_class C ON S.synobjname = C.relname "
               "INNER JOIN pg_namespace N ON C.relnamespace = N.oid AND S.synobjschema = N.nspname "
               "WHERE S.Synlink IS NULL AND ")
        + RelationKinds(DBVer) + QStringLiteral(" AND SN.nspname = :SCHEMA AND S.synname = :SYNNAME");
}

bool FieldNameMatches(const QString &Name, const QString &Find)
{
    const QString find = TrimText(Find);
    return find.isEmpty() || Name.contains(find, Qt::CaseInsensitive);
}

int FieldFindName(const QStringList &Names, const QString &Name)
{
    // The exact pass must come first: in ORDERS, orders a search for orders has to give 1, where
    // the loop below would stop at 0.
    const int exact = int(Names.indexOf(Name));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString FieldUserName(const QString &Text)
{
    // Trimming first lets a quoted name with blanks around it still be seen as quoted.
    return UnquoteIdent(TrimText(Text));
}

QString FieldSchemaPrefix(const QString &Schema, const QString &SessionSchema)
{
    return Schema == SessionSchema ? QString() : QuoteCatalogName(Schema) + QLatin1Char('.');
}

QString FieldTableNamesText(const QStringList &Tables)
{
    return QuotedList(Tables);
}

QString FieldColumnNamesText(const QList<TFieldColumn> &Columns, const QStringList &Aliases)
{
    QStringList items;
    for (const TFieldColumn &column : Columns) {
        // An index outside the list yields an empty alias, so the empty list passed for a single
        // table leaves its columns unqualified.
        const QString alias = Aliases.value(column.Table);
        items << (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) + QuoteCatalogName(column.Name);
    }
    return items.join(QLatin1Char(','));
}

QString FieldSelectSQL(const QString &Prefix, const QStringList &Tables, const QStringList &Aliases,
                       const QList<TFieldColumn> &Columns)
{
    QStringList from;
    for (int i = 0; i < Tables.size(); ++i) {
        QString item = Prefix + QuoteCatalogName(Tables[i]);
        // Tests the same condition under which aliases exist: orders and items with aliases a and
        // b give "orders a,items b".
        if (Tables.size() > 1)
            item += QLatin1Char(' ') + Aliases.value(i);
        from << item;
    }
    const QString columns = Columns.isEmpty() ? QStringLiteral("*") : FieldColumnNamesText(Columns, Aliases);
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + from.join(QLatin1Char(','));
}

QString FieldInsertSQL(const QString &Prefix, const QString &Table, const QStringList &Columns)
{
    const QString columns = Columns.isEmpty() ? QString() : QStringLiteral(" (") + QuotedList(Columns) + QLatin1Char(')');
    // Prefix arrives already quoted and ending in its dot, or empty, so it is joined on unchanged.
    return QStringLiteral("INSERT INTO ") + Prefix + QuoteCatalogName(Table) + columns + QStringLiteral(" VALUES()");
}

QString FieldUpdateSQL(const QString &Prefix, const QString &Table, const QStringList &Columns)
{
    QStringList items;
    for (const QString &column : Columns)
        items << QuoteCatalogName(column) + QStringLiteral("= ");
    // Columns id and name give "id= ," and "name= " on lines of their own; without columns the
    // text ends after SET and its line break.
    return QStringLiteral("UPDATE ") + Prefix + QuoteCatalogName(Table) + QStringLiteral(" SET\r\n")
        + items.join(QStringLiteral(",\r\n"));
}
