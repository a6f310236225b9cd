// The row-level security policy statements and CREATE POLICY text.
#include "relations/policyscript.h"

#include "connection/carried.h"
#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

using namespace Qt::StringLiterals;

namespace {

// Pairs the codes of pg_policy.polcmd with the words of the FOR clause. PolicyTakesUsing and
// PolicyTakesWithCheck compare with these same upper-case words.
const struct {
    const char *Code;
    const char *Word;
} Commands[] = {{"*", "ALL"}, {"r", "SELECT"}, {"a", "INSERT"}, {"w", "UPDATE"}, {"d", "DELETE"}};

// Keeps only items that read as whole numbers, because PolicyRolesSQL puts them straight into its
// statement: "10, x,20" gives 10 and 20.
QStringList oidList(const QString &RoleOids)
{
    QStringList oids;
    for (const QString &item : RoleOids.split(u',', Qt::SkipEmptyParts)) {
        const QString oid = item.trimmed();
        bool ok = false;
        oid.toULongLong(&ok);
        if (ok)
            oids << oid;
    }
    return oids;
}

// A blank expression adds nothing, since empty parentheses would be a syntax error.
void addExpression(QStringList &Lines, const QString &Opening, const QStringList &Expression)
{
    if (TrimBlanks(Expression.join(u'\n')).isEmpty())
        return;
    Lines << Opening << Expression << u")"_s;
}

} // namespace

// Despite the LEFT JOINs, a missing policy gives no row, as the test on polname drops it. Servers
// without polpermissive get a constant True, so the column positions stay the same.
QString PolicyDefinitionSQL(int DBVer)
{
    return u"SELECT PolInf.polname, PolInf.polcmd, array_to_string(PolInf.polroles , ',' )         AS RoleOID, "
           "pg_get_expr(PolInf.polqual, PolInf.polrelid)      AS Qual, "
           "pg_get_expr(PolInf.polwithcheck, PolInf.polrelid) AS WithCheck, "_s
        + (ServerHas(TServerFeature::PermissivePolicies, DBVer) ? u"PolInf.polpermissive"_s : u"True"_s)
        + u", obj_description(PolInf.oid, 'pg_policy') FROM pg_class            AS TblInf "
          "LEFT JOIN pg_namespace     AS TblNms ON TblNms.oid = TblInf.relnamespace "
          "LEFT JOIN pg_policy        AS PolInf ON TblInf.oid          = PolInf.polrelid "
          "WHERE TblNms.nspname    = :OWNER AND TblInf.relname    = :TBLNM AND PolInf.polname    = :POLNM"_s;
}

// Lists all roles and marks those of the policy. An empty list needs its own branch because IN ()
// is not valid SQL.
QString PolicyRolesSQL(const QString &RoleOids)
{
    const QStringList oids = oidList(RoleOids);
    const QString checked = oids.isEmpty()
                                ? u" False AS Checkd"_s
                                : u" CASE WHEN oid IN ("_s + oids.join(u","_s) + u")  THEN True ELSE False END AS Checkd"_s;
    return u"SELECT rolname,"_s + checked
           + u", CASE rolcanlogin WHEN TRUE THEN 'USER' ELSE 'ROLE' END AS OBJTYPE FROM   pg_roles ORDER BY rolname"_s;
}

// In polroles the oid 0 stands for PUBLIC, which has no row in pg_roles and so cannot show up as
// marked there.
bool PolicyForPublic(const QString &RoleOids)
{
    return oidList(RoleOids).contains(u"0"_s);
}

QString PolicyCommandWord(const QString &PolCmd)
{
    for (const auto &c : Commands)
        if (PolCmd == QLatin1String(c.Code))
            return QString::fromLatin1(c.Word);
    return u"ALL"_s;
}

// An INSERT has no existing row for USING to test, and the server refuses the clause.
bool PolicyTakesUsing(const QString &Command)
{
    return Command != u"INSERT"_s;
}

// SELECT and DELETE write no new row that WITH CHECK could test.
bool PolicyTakesWithCheck(const QString &Command)
{
    return Command != u"SELECT"_s && Command != u"DELETE"_s;
}

// The clauses must come in this order, which the server's grammar fixes.
QStringList PolicyCreateLines(const TPolicyCreate &Create)
{
    QStringList lines;
    lines << u"CREATE POLICY "_s + QuoteCatalogName(Create.Name) + u" ON "_s + QuoteCatalogName(Create.Schema)
                 + u"."_s + QuoteCatalogName(Create.Table);
    // Permissive is the server's default, so nothing is written for it.
    if (Create.Restrictive)
        lines << u"AS RESTRICTIVE"_s;
    lines << u"FOR "_s + Create.Command;
    QStringList roles;
    if (Create.Public)
        roles << u"PUBLIC"_s;
    for (const QString &role : Create.Roles)
        roles << QuoteCatalogName(role);
    // Without a TO clause the server applies the policy to PUBLIC.
    if (!roles.isEmpty())
        lines << u"TO "_s + roles.join(u", "_s);
    // An expression the command does not take is left out without notice.
    if (PolicyTakesUsing(Create.Command))
        addExpression(lines, u"USING ("_s, Create.Using);
    if (PolicyTakesWithCheck(Create.Command))
        addExpression(lines, u"WITH CHECK ("_s, Create.WithCheck);
    // Ends CREATE POLICY on a line of its own, so that the comment's lines form a separate
    // statement.
    lines << u";"_s;
    TCarried carried;
    carried.Comment = Create.Comment;
    lines << CarriedLines({TCarriedKind::Policy, Create.Schema, Create.Name, Create.Table, {}}, carried,
                          TCarriedItem::Comment);
    return lines;
}
