// Access-privilege reads, check-list lines and their statements.
#include "security/aclsql.h"

#include "core/ktsub.h"

using namespace Qt::StringLiterals;

namespace {

// Writes the SQL around access privileges: a join that unpacks an ACL column, and the GRANT and
// REVOKE scripts for the lines of a check list. A shape supplies the wording for one kind of line,
// and the two script functions decide which lines are written and in what order. The suffixes here
// build the schema lines and are cut off again by length, so both must stay equally long.
const QString CreateSuffix = u" [CREATE]"_s;
const QString UsageSuffix = u" [USAGE] "_s;

} // namespace

// PUBLIC has the grantee oid 0, which matches no role, so coalesce supplies its name. The outer
// join keeps a row with nulls in e when the list is empty.
QString AclExplodeJoin(const QString &Acl, char DefaultKind, const QString &Owner)
{
    // aclexplode reads the items as the server keeps them (grantee and grantor by oid), so
    // no name is ever cut out of the text form; a NULL list means the kind's defaults,
    // which acldefault gives exactly as the server applies them.
    return u" LEFT JOIN LATERAL (SELECT x.grantee, x.privilege_type, x.is_grantable,"
           " coalesce(gr.rolname, 'public') AS grantee_name"
           " FROM aclexplode(coalesce(%1, acldefault('%2', %3))) x"
           " LEFT JOIN pg_roles gr ON gr.oid = x.grantee) e ON true"_s
        .arg(Acl, QChar::fromLatin1(DefaultKind), Owner);
}

// The quoted name is captured by value because the shape is used after this call has returned.
TAclShape SchemaShapeForGrantee(const QString &Grantee)
{
    const QString grantee = QuoteCatalogName(Grantee);
    return {[grantee](const TAclLine &l) {
                return u"GRANT "_s + l.Privilege + u" ON SCHEMA "_s + QuoteCatalogName(l.Name) + u" TO "_s + grantee;
            },
            [grantee](const TAclLine &l) {
                return u"REVOKE "_s + l.Privilege + u" ON SCHEMA "_s + QuoteCatalogName(l.Name) + u" FROM "_s
                    + grantee;
            },
            u" WITH GRANT OPTION"_s};
}

TAclShape SchemaShapeForSchema(const QString &Schema)
{
    const QString schema = QuoteCatalogName(Schema);
    return {[schema](const TAclLine &l) {
                return u"GRANT "_s + l.Privilege + u" ON SCHEMA "_s + schema + u" TO "_s + QuoteCatalogName(l.Name);
            },
            [schema](const TAclLine &l) {
                return u"REVOKE "_s + l.Privilege + u" ON SCHEMA "_s + schema + u" FROM "_s + QuoteCatalogName(l.Name);
            },
            u" WITH GRANT OPTION"_s};
}

TAclShape MembershipShape(const QString &Member)
{
    const QString member = QuoteCatalogName(Member);
    return {[member](const TAclLine &l) { return u"GRANT "_s + QuoteCatalogName(l.Name) + u" TO "_s + member; },
            [member](const TAclLine &l) { return u"REVOKE "_s + QuoteCatalogName(l.Name) + u" FROM "_s + member; },
            u" WITH ADMIN OPTION"_s};
}

// The lines of this shape need no Privilege: CREATE is written into both statements.
TAclShape TablespaceShape(const QString &Tablespace)
{
    const QString tbs = QuoteCatalogName(Tablespace);
    return {[tbs](const TAclLine &l) {
                return u"GRANT CREATE ON TABLESPACE "_s + tbs + u" TO "_s + QuoteCatalogName(l.Name);
            },
            [tbs](const TAclLine &l) {
                return u"REVOKE CREATE ON TABLESPACE "_s + tbs + u" FROM "_s + QuoteCatalogName(l.Name);
            },
            u" WITH GRANT OPTION"_s};
}

QStringList AclFullScript(const QList<TAclLine> &Lines, const TAclShape &Shape)
{
    QStringList S;
    for (const TAclLine &line : Lines)
        if (line.Left)
            S << Shape.Grant(line) + (line.Right ? Shape.Option : QString()) << Semicolon;
    return S;
}

QStringList AclChangeScript(const QList<TAclLine> &Lines, const TAclShape &Shape)
{
    QStringList S;
    for (const TAclLine &line : Lines) {
        if (!line.Changed)
            continue;
        // A line loaded with its option and now without it yields REVOKE, ";", GRANT, ";". A plain
        // GRANT alone would leave the option in place, as the server only adds to what is held.
        if (line.Left) {
            // A grant option goes only with the privilege itself: revoked whole, granted again.
            if (!line.Right && line.LoadedRight)
                S << Shape.Revoke(line) << Semicolon;
            S << Shape.Grant(line) + (line.Right ? Shape.Option : QString());
        } else {
            S << Shape.Revoke(line);
        }
        S << Semicolon;
    }
    return S;
}

QString SchemaLineText(const QString &Name, bool Usage)
{
    return Name + (Usage ? UsageSuffix : CreateSuffix);
}

QString SchemaLineName(const QString &Text)
{
    // Cuts nine characters whichever suffix is there: "app [USAGE] " has twelve, which leaves
    // "app". The name itself may hold brackets or spaces.
    return Text.left(Text.size() - CreateSuffix.size());
}

QString SchemaLinePrivilege(int Index)
{
    return Index % 2 == 0 ? u"CREATE"_s : u"USAGE"_s;
}
