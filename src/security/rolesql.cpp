// Role editor reads and statements.
#include "security/rolesql.h"

#include "controls/ktstdctl.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// The trailing space lets callers append the name directly. The word matters in CREATE, where USER
// implies LOGIN and ROLE does not; RoleFullScript writes no LOGIN keyword of its own and relies on
// this.
QString RoleWord(bool Login)
{
    return Login ? u"USER "_s : u"ROLE "_s;
}

} // namespace

// The result starts with AND, so it can only follow an existing WHERE condition. Both forms put
// Alias before each column: "ns." gives ns.nspparent, an empty one the bare column. Where the
// server has the nspobjecttype column, a child namespace is left out only if that type is 0;
// otherwise every child is.
QString SchemaFilter(bool Edb, int DBVer, const QString &Alias)
{
    if (!Edb)
        return QString();
    // Package namespaces are no schemas.
    return !ServerHas(TServerFeature::PackageNamespaceType, DBVer)
        ? u" AND ( NOT(%1nspparent != 0) )"_s.arg(Alias)
        : u" AND ( NOT((%1nspparent != 0) AND (%1nspobjecttype = 0)) )"_s.arg(Alias);
}

// Starts with a comma because it is spliced in behind a finished select list.
QString DbLinkRightColumns(bool Edb)
{
    return Edb ? u" , rolcreatedblink , rolcreatepublicdblink , roldroppublicdblink"_s : QString();
}

// The columns must keep the order of TRoleAttrCol. A column the server version lacks is replaced
// by NULL rather than left out, so racConnLimit stays at 6 and racReplication at 9 on every
// version; the link rights follow from 10.
QString RoleAttributesSQL(bool Login, int DBVer, bool Edb)
{
    QString sql = u" SELECT rolname , rolinherit , rolcreaterole , rolcreatedb , rolsuper"_s;
    sql += !ServerHas(TServerFeature::RoleCatupdateRemoved, DBVer) ? u", rolcatupdate"_s : u", NULL"_s;
    sql += u" , rolconnlimit , TO_CHAR(rolvaliduntil, 'YYYY/MM/DD') AS \"rolvaliduntildate\""
           " , TO_CHAR(rolvaliduntil, 'HH24:MI:SS') AS \"rolvaliduntiltime\""_s;
    sql += ServerHas(TServerFeature::ReplicationRoles, DBVer) ? u", rolreplication "_s : u", NULL "_s;
    sql += DbLinkRightColumns(Edb);
    sql += u" FROM pg_roles WHERE rolcanlogin = "_s + (Login ? u"True"_s : u"False"_s)
        + u" AND rolname = :USERNAME"_s;
    return sql;
}

// Login describes the member (A2), not the groups. A1 is limited to roles that cannot log in, so a
// membership in a login role does not appear here.
QString RoleMembershipsSQL(bool Login)
{
    return u"SELECT A1.rolname, M.admin_option FROM pg_auth_members M"
           " JOIN pg_roles A1 ON M.roleid = A1.oid AND A1.rolcanlogin = False"
           " JOIN pg_roles A2 ON M.member = A2.oid AND A2.rolcanlogin = "_s
        + (Login ? u"True"_s : u"False"_s) + u" WHERE A2.rolname = :USERNAME ORDER BY 1"_s;
}

QString GroupRolesSQL()
{
    return u"SELECT rolname FROM pg_roles WHERE rolcanlogin = False ORDER BY 1"_s;
}

// Replaces the SQL of the caller's query, so whatever that query had open is lost.
bool IsSuperUserOn(TDBQuery *Query, const QString &User)
{
    // Set up before anything can throw, so the query is closed on a failed Open as well.
    const auto close = qScopeGuard([Query] { Query->Close(); });
    Query->Close();
    Query->SetSQL(u"SELECT usesuper FROM pg_user WHERE usename = :USER_NAME"_s);
    Query->ParamByName(u"USER_NAME"_s).SetAsString(User);
    Query->Open();
    // pg_user lists login roles only. An unknown name or a group role gives no row, and Eof is
    // tested first so that this reads as false.
    return !Query->Eof() && Query->Fields(0)->AsBoolean();
}

// With '#' as escape the underscore is literal: pg_toast is left out, while a user's schema pgdata
// stays. The outer parentheses keep the OR together when SchemaFilter adds its AND.
QString SchemaListSQL(bool Edb, int DBVer)
{
    return u"SELECT nspname FROM pg_namespace WHERE (NOT(nspname LIKE 'pg#_%' escape '#') OR nspname = 'pg_catalog') "_s
        + SchemaFilter(Edb, DBVer, QString()) + u" ORDER BY 1"_s;
}

// A grantee of 0 stands for PUBLIC in an ACL, so those entries are not taken for the role's own.
QString RoleSchemaGrantsSQL(bool Edb, int DBVer)
{
    return u"SELECT ns.nspname, e.privilege_type, e.is_grantable FROM pg_namespace ns"_s
        + AclExplodeJoin(u"ns.nspacl"_s, 'n', u"ns.nspowner"_s)
        + u" WHERE e.grantee_name = :USERNAME AND e.grantee <> 0"
          " AND (NOT(ns.nspname LIKE 'pg#_%' escape '#') OR ns.nspname = 'pg_catalog') "_s
        + SchemaFilter(Edb, DBVer, u"ns."_s) + u" ORDER BY 1"_s;
}

// The two shapes differ: with Login the whole attribute row comes back and rolcreaterole is column
// 2, without it there are three columns and rolcreaterole is column 0. Both look at login roles
// only.
QString LoginRightsSQL(bool Login, int DBVer)
{
    if (Login)
        return RoleAttributesSQL(true, DBVer, false);
    return u"SELECT rolcreaterole, rolsuper"_s
        + (!ServerHas(TServerFeature::RoleCatupdateRemoved, DBVer) ? u", rolcatupdate"_s : u", NULL"_s)
        + u" FROM pg_roles WHERE rolcanlogin = True AND rolname = :USERNAME"_s;
}

// The order is relied on elsewhere: both scripts take the first entry as SUPERUSER. Checked and
// Saved start false even for INHERIT, whose Default is true.
QList<TRoleAttr> RoleAttrList()
{
    return {{.On = u"SUPERUSER"_s, .Off = u"NOSUPERUSER"_s},
            {.On = u"CREATEDB"_s, .Off = u"NOCREATEDB"_s},
            {.On = u"CREATEROLE"_s, .Off = u"NOCREATEROLE"_s},
            {.On = u"INHERIT"_s, .Off = u"NOINHERIT"_s, .Default = true},
            {.On = u"REPLICATION"_s, .Off = u"NOREPLICATION"_s}};
}

namespace {

QString Keyword(const TRoleAttr &a)
{
    return a.Checked ? a.On : a.Off;
}

// The 'infinity' branch serves RoleChangeScript, where an expiry has to be overwritten; ALTER ROLE
// has no clause that removes one.
QString ValidUntilLine(const TRoleForm &Form)
{
    return u"VALID UNTIL "_s + (Form.Expires ? QuoteLiteral(Form.ValidUntil) : u"'infinity'"_s);
}

QString CatupdateStatement(const TRoleForm &Form, bool Value)
{
    // The name goes into a literal here, so it is written as one.
    return u"UPDATE pg_authid SET rolcatupdate = "_s + (Value ? u"TRUE"_s : u"FALSE"_s)
        + u" WHERE rolname = "_s + QuoteLiteral(Form.Name);
}

// Same order as TRoleForm::Links, since LinkStatement uses one index for both.
const char *const LinkWords[] = {"CREATE DATABASE LINK", "CREATE PUBLIC DATABASE LINK", "DROP PUBLIC DATABASE LINK"};

// Index must be valid in Links and in LinkWords; the callers' loops stop at the smaller of the
// two.
QString LinkStatement(const TRoleForm &Form, int Index)
{
    const QString word = QString::fromLatin1(LinkWords[Index]);
    return Form.Links.at(Index).Checked ? u"GRANT "_s + word + u" TO "_s + QuoteCatalogName(Form.Name)
                                        : u"REVOKE "_s + word + u" FROM "_s + QuoteCatalogName(Form.Name);
}

} // namespace

// Each entry is one line of the script, and a Semicolon entry ends a statement. CREATE comes first
// because all later statements name the role.
QStringList RoleFullScript(const TRoleForm &Form)
{
    QStringList S;
    S << u"CREATE "_s + RoleWord(Form.Login) + QuoteCatalogName(Form.Name);
    // Shown attributes are written either way, so an unticked CREATEDB appears as NOCREATEDB
    // instead of relying on the server's default.
    for (const TRoleAttr &a : Form.Attrs)
        if (a.Shown)
            S << Keyword(a);
    if (Form.Login) {
        if (!Form.PasswordHash.isEmpty())
            S << u"PASSWORD "_s + QuoteLiteral(Form.PasswordHash);
        // Without a clause the role never expires; 'infinity' would be stored as a date.
        if (Form.Expires)
            S << ValidUntilLine(Form);
        if (!IsNullText(Form.ConnLimit))
            S << u"CONNECTION LIMIT "_s + Form.ConnLimit.trimmed();
    }
    S << Semicolon;
    const bool super = !Form.Attrs.isEmpty() && Form.Attrs.first().Checked;
    // Servers that still have rolcatupdate turn it on together with SUPERUSER, so a superuser
    // without it needs this extra UPDATE.
    if (!ServerHas(TServerFeature::RoleCatupdateRemoved, Form.DBVer) && super && !Form.Catupdate)
        S << CatupdateStatement(Form, false) << Semicolon;
    if (Form.Edb)
        for (int i = 0; i < Form.Links.size() && i < 3; ++i)
            S << LinkStatement(Form, i) << Semicolon;
    S << AclFullScript(Form.Roles, MembershipShape(Form.Name));
    S << AclFullScript(Form.Schemas, SchemaShapeForGrantee(Form.Name));
    return S;
}

// Compares the current values with the saved ones and gives an empty list of attribute clauses
// when they agree, in which case no ALTER line is written at all.
QStringList RoleChangeScript(const TRoleForm &Form)
{
    QStringList S;
    QStringList clauses;
    for (const TRoleAttr &a : Form.Attrs)
        if (a.Shown && a.Checked != a.Saved)
            clauses << Keyword(a);
    if (Form.Login) {
        if (Form.PasswordChanged && !Form.PasswordHash.isEmpty())
            clauses << u"PASSWORD "_s + QuoteLiteral(Form.PasswordHash);
        // The two branches together cover an expiry switched on, one whose date changed while on,
        // and one switched off. The last writes VALID UNTIL 'infinity'; a date edited while
        // Expires is off and was off writes nothing.
        if ((Form.Expires != Form.ExpiresSaved || Form.ValidUntilChanged) && Form.Expires)
            clauses << ValidUntilLine(Form);
        else if (Form.Expires != Form.ExpiresSaved && !Form.Expires)
            clauses << ValidUntilLine(Form);
        // An emptied limit must be sent as -1, the server's value for no limit, since leaving the
        // clause out would keep the old number.
        if (Form.ConnLimit != Form.ConnLimitSaved)
            clauses << u"CONNECTION LIMIT "_s + (IsNullText(Form.ConnLimit) ? u"-1"_s : Form.ConnLimit.trimmed());
    }
    if (!clauses.isEmpty())
        S << u"ALTER "_s + RoleWord(Form.Login) + QuoteCatalogName(Form.Name) << clauses << Semicolon;
    if (!ServerHas(TServerFeature::RoleCatupdateRemoved, Form.DBVer) && !Form.Attrs.isEmpty()) {
        const TRoleAttr &super = Form.Attrs.first();
        // A role just made superuser gets the UPDATE even if Catupdate was off before and still
        // is, because the ALTER above turns the column on. Otherwise only a changed box writes
        // one.
        if (super.Checked != super.Saved && super.Checked && !Form.Catupdate)
            S << CatupdateStatement(Form, false) << Semicolon;
        else if (Form.Catupdate != Form.CatupdateSaved)
            S << CatupdateStatement(Form, Form.Catupdate) << Semicolon;
    }
    if (Form.Edb)
        for (int i = 0; i < Form.Links.size() && i < 3; ++i)
            if (Form.Links.at(i).Checked != Form.Links.at(i).Saved)
                S << LinkStatement(Form, i) << Semicolon;
    S << AclChangeScript(Form.Roles, MembershipShape(Form.Name));
    S << AclChangeScript(Form.Schemas, SchemaShapeForGrantee(Form.Name));
    return S;
}

QStringList RoleDropScript(bool Login, const QString &Name)
{
    return {u"DROP "_s + RoleWord(Login) + QuoteCatalogName(Name), Semicolon};
}

// The reverse of RoleMembershipsSQL: here the named role is the group. Members of both kinds are
// returned, with no rolcanlogin filter.
QString RoleMembersSQL()
{
    return u"SELECT m.rolname, am.admin_option FROM pg_auth_members am JOIN pg_roles r ON r.oid = am.roleid"
           " JOIN pg_roles m ON m.oid = am.member WHERE r.rolname = :USERNAME ORDER BY 1"_s;
}

// Roles are shared across databases, hence shobj_description. The settings arrive as one text with
// a line for each "name=value", or as null when the role has none.
QString RoleExtrasSQL()
{
    return u"SELECT shobj_description(r.oid, 'pg_authid'), array_to_string(r.rolconfig, E'\\n')"
           " FROM pg_roles r WHERE r.rolname = :USERNAME"_s;
}

// Reads pg_authid because pg_roles shows only asterisks in place of the password.
QString RolePasswordSQL()
{
    return u"SELECT rolpassword FROM pg_authid WHERE rolname = :USERNAME"_s;
}

// Setting must contain '='. The split is at the first one, so a value may hold more of them.
// "work_mem=64MB" gives TO '64MB', while search_path="$user", public keeps its value unquoted; as
// one literal it would name a single schema.
QString RoleSettingClause(const QString &Setting)
{
    const qsizetype eq = Setting.indexOf(u'=');
    const QString name = Setting.left(eq);
    const QString value = Setting.mid(eq + 1);
    // List settings are kept as the list's own text ("$user", public), which only reads
    // back the same written as it is; every other value is one literal.
    static const QStringList lists{u"search_path"_s, u"temp_tablespaces"_s, u"local_preload_libraries"_s,
                                   u"session_preload_libraries"_s};
    const QString written = lists.contains(name.toLower()) ? value : QuoteLiteral(value);
    return u"SET "_s + QuoteCatalogName(name) + u" TO "_s + written;
}

// The role is the group in these GRANTs and the members receive it. An empty PasswordHash writes
// no statement, and a setting without '=' is skipped because RoleSettingClause could not split it.
QStringList RoleReplayScript(const QString &Name, const QList<TRoleMember> &Members, const QString &Comment,
                             bool HasComment, const QStringList &Settings, const QString &PasswordHash)
{
    QStringList S;
    const QString role = QuoteCatalogName(Name);
    for (const TRoleMember &m : Members)
        S << u"GRANT "_s + role + u" TO "_s + QuoteCatalogName(m.Name) + (m.Admin ? u" WITH ADMIN OPTION"_s : QString())
          << Semicolon;
    if (!PasswordHash.isEmpty())
        S << u"ALTER ROLE "_s + role + u" PASSWORD "_s + QuoteLiteral(PasswordHash) << Semicolon;
    for (const QString &setting : Settings)
        if (setting.contains(u'='))
            S << u"ALTER ROLE "_s + role + u" "_s + RoleSettingClause(setting) << Semicolon;
    if (HasComment)
        S << u"COMMENT ON ROLE "_s + role + u" IS "_s + QuoteLiteral(Comment) << Semicolon;
    return S;
}
