// The row-policy page's catalog statements and the row-level security switch.
#include "relations/policysql.h"

#include "core/ktconst.h"
#include "core/ktsub.h"

using namespace Qt::StringLiterals;

// Builds the SQL text and small derived values of the row-policy page without touching a
// connection. The list statement returns a policy's roles as comma text; PolicyRoleOids turns that
// into numbers, and PolicyRoleNamesSQL puts them into its IN list. Schema and table reach the list
// statement as bound parameters, while role names go through QuoteLiteral and the names in the
// ALTER through QuoteCatalogName.
QString PolicyListSQL()
{
    return u"SELECT  CLS.relrowsecurity, POL.polname, POL.polcmd, array_to_string(POL.polroles , ',' ) AS ROLEOID, "
           "pg_get_expr(POL.polqual, POL.polrelid) AS Qual, pg_get_expr(POL.polwithcheck, POL.polrelid) AS WithCheck "
           "FROM pg_class CLS LEFT JOIN pg_namespace NMS ON CLS.relnamespace = NMS.oid "
           "LEFT JOIN pg_policy POL ON CLS.oid = POL.polrelid "
           "WHERE NMS.nspname = :SCHEMA AND CLS.relname = :TBLNAME"_s;
}

QList<quint32> PolicyRoleOids(const QString &RoleOids)
{
    QList<quint32> oids;
    for (const QString &item : RoleOids.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const quint32 oid = item.trimmed().toUInt(&ok);
        // A failed conversion drops just that item, while 0 converts and stays: "0,abc,16384"
        // gives 0 and 16384.
        if (ok)
            oids << oid;
    }
    return oids;
}

QString PolicyRoleNamesSQL(const QList<quint32> &Oids)
{
    QStringList list;
    for (quint32 oid : Oids)
        if (oid != 0)
            list << QString::number(oid);
    // PostgreSQL rejects "IN ()", so a list such as {0} must end here as an empty statement, which
    // callers have to check for before running it.
    if (list.isEmpty())
        return {};
    return u"SELECT rolname FROM pg_roles WHERE OID IN ("_s + list.join(u',') + u") ORDER BY rolname"_s;
}

std::array<QString, 4> PolicyCommandMarks(const QString &PolCmd)
{
    // The order here is the column order of the result: "a" marks index 1 alone, "*" marks all
    // four. An empty PolCmd, as in the row of a table without policies, marks nothing.
    static constexpr char16_t Commands[4] = {u'r', u'a', u'w', u'd'};
    std::array<QString, 4> marks;
    for (size_t i = 0; i < marks.size(); ++i)
        if (PolCmd == u"*" || (PolCmd.size() == 1 && PolCmd[0] == Commands[i]))
            marks[i] = u"*"_s;
    return marks;
}

QString PolicyRoleDetailSQL(const QStringList &RoleNames)
{
    if (RoleNames.isEmpty())
        return {};
    QStringList names;
    for (const QString &name : RoleNames)
        names << QuoteLiteral(name);
    const QStringList parts{u"SELECT CASE rolcanlogin"_s,
                            u"         WHEN TRUE THEN 'USER'"_s,
                            u"         ELSE 'ROLE'"_s,
                            u"       END AS OBJTYPE"_s,
                            u","_s + u"       rolname"_s,
                            u"FROM   pg_roles"_s,
                            u"WHERE  rolname IN  ("_s + names.join(u", "_s) + u')',
                            u"ORDER"_s,
                            u"BY     rolname"_s};
    QString sql;
    for (const QString &part : parts)
        sql += u' ' + part;
    return sql;
}

int PolicyRoleImage(const QString &ObjType, const QString &RoleName, const QString &UserName)
{
    // The kind is tested first, so a group role gets otRole even if it bears the connection user's
    // name.
    if (ObjType == u"ROLE")
        return otRole;
    return RoleName == UserName ? otOwnUser : otUser;
}

QStringList RowSecurityAlterLines(const QString &Schema, const QString &Table, bool Enable)
{
    return {u"ALTER TABLE "_s + QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Table) + u' '
                + (Enable ? u"ENABLE"_s : u"DISABLE"_s) + u" ROW LEVEL SECURITY"_s,
            u";"_s};
}
