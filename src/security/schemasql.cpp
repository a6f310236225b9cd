// Schema editor reads and statements.
#include "security/schemasql.h"

#include "core/ktsub.h"
#include "security/rolesql.h"

using namespace Qt::StringLiterals;

namespace {

// Grant switches both words, giving GRANT … TO or REVOKE … FROM. Privilege goes in unquoted and
// must be a keyword.
QString PublicStatement(const QString &Privilege, const QString &Schema, bool Grant)
{
    return (Grant ? u"GRANT "_s : u"REVOKE "_s) + Privilege + u" ON SCHEMA "_s + QuoteCatalogName(Schema)
        + (Grant ? u" TO "_s : u" FROM "_s) + QuoteIdent(u"public"_s);
}

} // namespace

// The LEFT JOIN keeps the schema's row even if its owner has no entry in pg_roles; the name is
// then null, which differs from no row for no such schema.
QString SchemaOwnerSQL(bool Edb, int DBVer)
{
    QString sql = u" SELECT ro.rolname FROM pg_namespace \"ns\" LEFT JOIN pg_roles \"ro\" ON ns.nspowner = ro.oid"
                  " WHERE ns.nspname = :SCHEMA"_s;
    return sql + SchemaFilter(Edb, DBVer, u"ns."_s);
}

// The test on privilege_type drops rows for which the ACL join yields no privilege. Grantees of
// all kinds come back together; sorting them into roles, users and public is left to the caller.
QString SchemaGrantsSQL()
{
    return u"SELECT e.grantee_name, e.privilege_type, e.is_grantable FROM pg_namespace ns"_s
        + AclExplodeJoin(u"ns.nspacl"_s, 'n', u"ns.nspowner"_s)
        + u" WHERE ns.nspname = :SCHEMA AND e.privilege_type IS NOT NULL"_s;
}

QString LoginRolesSQL()
{
    return u"SELECT rolname FROM pg_roles WHERE rolcanlogin = True ORDER BY 1"_s;
}

QString AllRolesSQL()
{
    return u"SELECT rolname FROM pg_roles ORDER BY 1"_s;
}

// The first two lines form one statement, ended by the Semicolon. A new schema gives PUBLIC
// nothing, so unticked boxes need no REVOKE.
QStringList SchemaFullScript(const TSchemaForm &Form)
{
    QStringList S{u"CREATE SCHEMA "_s + QuoteCatalogName(Form.Name), u"AUTHORIZATION "_s + QuoteCatalogName(Form.Owner),
                  Semicolon};
    if (Form.PublicCreate)
        S << PublicStatement(u"CREATE"_s, Form.Name, true) << Semicolon;
    if (Form.PublicUsage)
        S << PublicStatement(u"USAGE"_s, Form.Name, true) << Semicolon;
    S << AclFullScript(Form.Roles, SchemaShapeForSchema(Form.Name));
    S << AclFullScript(Form.Users, SchemaShapeForSchema(Form.Name));
    return S;
}

// Each part is written only if it differs from its saved value: PublicUsage going from true to
// false gives REVOKE USAGE. Name serves every statement and has no saved counterpart, so a rename
// is not expressed here.
QStringList SchemaChangeScript(const TSchemaForm &Form)
{
    QStringList S;
    if (Form.Owner != Form.OwnerSaved)
        S << u"ALTER SCHEMA "_s + QuoteCatalogName(Form.Name) << u"OWNER TO "_s + QuoteCatalogName(Form.Owner)
          << Semicolon;
    if (Form.PublicCreate != Form.PublicCreateSaved)
        S << PublicStatement(u"CREATE"_s, Form.Name, Form.PublicCreate) << Semicolon;
    if (Form.PublicUsage != Form.PublicUsageSaved)
        S << PublicStatement(u"USAGE"_s, Form.Name, Form.PublicUsage) << Semicolon;
    S << AclChangeScript(Form.Roles, SchemaShapeForSchema(Form.Name));
    S << AclChangeScript(Form.Users, SchemaShapeForSchema(Form.Name));
    return S;
}

QStringList SchemaDropScript(const QString &Name)
{
    return {u"DROP SCHEMA "_s + QuoteCatalogName(Name), Semicolon};
}

QString SchemaCommentSQL()
{
    return u"SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = :SCHEMA"_s;
}

// One row for each privilege of each grantee. The inner join on the namespace leaves out defaults
// that apply to the whole database, as their defaclnamespace is 0. Grantee 0 finds no role in the
// LEFT JOIN, and coalesce turns it into 'public'.
QString SchemaDefaultPrivilegesSQL()
{
    return u"SELECT r.rolname, d.defaclobjtype, e.grantee_name, e.privilege_type, e.is_grantable"
           " FROM pg_default_acl d JOIN pg_namespace ns ON ns.oid = d.defaclnamespace"
           " JOIN pg_roles r ON r.oid = d.defaclrole"
           " CROSS JOIN LATERAL (SELECT x.privilege_type, x.is_grantable,"
           " coalesce(gr.rolname, 'public') AS grantee_name FROM aclexplode(d.defaclacl) x"
           " LEFT JOIN pg_roles gr ON gr.oid = x.grantee) e"
           " WHERE ns.nspname = :SCHEMA ORDER BY 1, 2, 3, 4"_s;
}

QStringList SchemaReplayScript(const QString &Name, const QString &Comment, bool HasComment,
                               const QList<TDefaultPrivilege> &Defaults)
{
    // The letters are case-sensitive catalog codes.
    static const QHash<QString, QString> kinds{{u"r"_s, u"TABLES"_s},
                                               {u"S"_s, u"SEQUENCES"_s},
                                               {u"f"_s, u"FUNCTIONS"_s},
                                               {u"T"_s, u"TYPES"_s}};
    QStringList S;
    const QString schema = QuoteCatalogName(Name);
    for (const TDefaultPrivilege &d : Defaults) {
        const QString kind = kinds.value(d.ObjectType);
        // An object letter missing from the table gives an empty kind, and the entry is skipped
        // because no valid ON clause could be written.
        if (kind.isEmpty())
            continue;
        // The query's 'public' becomes the bare keyword PUBLIC; other grantees are quoted as role
        // names.
        const QString grantee = d.Grantee == u"public"_s ? u"PUBLIC"_s : QuoteCatalogName(d.Grantee);
        // FOR ROLE is needed because default privileges belong to the role that creates the
        // objects; without it they would be set for the user running the script. Letter r with
        // SELECT for public ends in GRANT SELECT ON TABLES TO PUBLIC.
        S << u"ALTER DEFAULT PRIVILEGES FOR ROLE "_s + QuoteCatalogName(d.Role) + u" IN SCHEMA "_s + schema
                 + u" GRANT "_s + d.Privilege + u" ON "_s + kind + u" TO "_s + grantee
                 + (d.Grantable ? u" WITH GRANT OPTION"_s : QString())
          << Semicolon;
    }
    // HasComment decides, not the text, so a schema without a comment gets no COMMENT statement.
    if (HasComment)
        S << u"COMMENT ON SCHEMA "_s + schema + u" IS "_s + QuoteLiteral(Comment) << Semicolon;
    return S;
}
