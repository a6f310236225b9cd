// The database link statements.
#include "schemaobj/dblinksql.h"

#include "core/ktsub.h"

using namespace Qt::StringLiterals;

namespace {

// DBLinkCreateLines writes this text and DBLinkLacksPassword searches for it, case-sensitively, so
// the writer and the check have to go on sharing the one constant.
const QString kIdentifiedBy = u"IDENTIFIED BY"_s;
const QString kPlaceholder = u"/* 接続先パスワード */"_s;

} // namespace

QString DBLinkDefinitionSQL()
{
    // The condition on Rol.rolname also drops links whose owner has no pg_roles row, in spite of
    // the LEFT JOIN. The editor reads the four columns by position.
    return u"SELECT Lnk.lnkispublic, CAST(Lnk.lnktype AS int8), Lnk.lnkuser, Lnk.lnkconnstr FROM edb_dblink AS Lnk"
           " LEFT JOIN pg_roles AS Rol ON Rol.oid = Lnk.lnkowner WHERE Rol.rolname = :OWNER AND Lnk.lnkname = :NAME"
           " AND Lnk.lnkispublic = :PUBLIC "_s;
}

QString DBLinkKindListSQL(TDbLinkKind Kind)
{
    // The list window reads these columns by position, so a new one belongs at the end. The kind
    // is written as 1 for libpq and 0 for OCI, and ORDER BY 1 sorts by link name.
    return u"SELECT Lnk.lnkname               AS DBLINK_NAME, Rol.rolname               AS DBLINK_NAME,"
           " Lnk.lnkispublic           AS PUBLIC, Lnk.lnkuser               AS CONNECT_USER, Lnk.lnkconnstr"
           "            AS CONNECT, CAST(Lnk.oid AS int8)     AS DBLINK_OID, CAST(Lnk.lnktype AS int8) AS"
           " DBLINK_TYPE FROM edb_dblink           AS Lnk LEFT JOIN pg_roles        AS Rol  ON  Rol.oid"
           "              =  Lnk.lnkowner WHERE Lnk.lnktype         =  "_s
        + QString::number(Kind == ptLibpq ? 1 : 0) + u" ORDER BY 1"_s;
}

QString DBLinkTemplate(TDbLinkKind Kind)
{
    return Kind == ptLibpq ? u"host=ホスト名 port=ポート dbname=データベース名"_s : u"//ホスト名:ポート/データベース名"_s;
}

QStringList DBLinkCreateLines(const TDBLinkForm &F)
{
    QStringList lines{(F.Public ? u"CREATE PUBLIC DATABASE LINK "_s : u"CREATE DATABASE LINK "_s) + QuoteCatalogName(F.Name)};
    if (!F.User.isEmpty()) {
        lines << u"CONNECT TO "_s + QuoteCatalogName(F.User);
        // The test trims but the literal does not: ten blanks give the placeholder, while " abc "
        // is quoted with its blanks.
        lines << kIdentifiedBy + u' ' + (F.Password.trimmed().isEmpty() ? kPlaceholder : QuoteLiteral(F.Password));
    }
    if (!F.Using.isEmpty())
        lines << (F.Kind == ptLibpq ? u"USING LIBPQ"_s : u"USING OCI"_s) + QuoteLiteral(F.Using);
    lines << u";"_s;
    return lines;
}

QString DBLinkDropStatement(const QString &Name, bool Public)
{
    return (Public ? u"DROP PUBLIC DATABASE LINK "_s : u"DROP DATABASE LINK "_s) + QuoteCatalogName(Name);
}

QString DBLinkTestSQL(const QString &Name, TDbLinkKind Kind)
{
    if (Kind == ptOci)
        return u"SELECT * FROM dual@"_s + QuoteCatalogName(Name);
    return u"SELECT * FROM pg_tables@"_s + QuoteCatalogName(Name) + u" WHERE 0 = 1"_s;
}

bool DBLinkLacksPassword(const QString &Line)
{
    if (!Line.contains(kIdentifiedBy))
        return false;
    // What is left beside the clause decides: "IDENTIFIED BY" plus the placeholder leaves nothing
    // and gives true, "IDENTIFIED BY 'x'" leaves 'x' and gives false.
    QString rest = Line;
    rest.remove(kIdentifiedBy);
    rest.remove(kPlaceholder);
    return rest.trimmed().isEmpty();
}
