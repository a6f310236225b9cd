// Tablespace editor reads and statements.
#include "security/tbssql.h"

#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

// Builds the load query for one tablespace, bound through :spcname. The left join keeps the row
// even when the owner has no row in pg_roles; rolname is then null.
QString TablespaceSQL(int DBVer)
{
    // Servers with the location function are asked through it, others through the catalog column.
    // The alias gives both forms the field name spclocation, so the reader of the result need not
    // know the version.
    const QString location = ServerHas(TServerFeature::TablespaceLocationFunction, DBVer)
        ? u" pg_tablespace_location(t.oid) AS \"spclocation\","_s
        : u" t.spclocation,"_s;
    return u" SELECT a.rolname,"_s + location
        + u" array_to_string(t.spcacl, E'\\r\\n') AS \"role_grant\","
          " array_to_string(t.spcoptions, E'\\r\\n') AS \"tbs_option\","
          " shobj_description(t.oid, 'pg_tablespace') AS \"comment\""
          " FROM pg_tablespace t LEFT OUTER JOIN pg_roles a ON a.oid = t.spcowner"
          " WHERE 0 = 0 AND t.spcname = :spcname ORDER BY t.spcname ASC"_s;
}

// The last condition drops rows without a privilege, so a tablespace with no ACL entries to list
// adds no blank grant.
QString TablespaceGrantsSQL()
{
    return u"SELECT e.grantee_name, e.privilege_type, e.is_grantable FROM pg_tablespace t"_s
        + AclExplodeJoin(u"t.spcacl"_s, 't', u"t.spcowner"_s)
        + u" WHERE t.spcname = :spcname AND e.privilege_type IS NOT NULL"_s;
}

QString TablespaceOwnersSQL()
{
    return u"SELECT usename FROM pg_user ORDER BY 1"_s;
}

// Takes only the style of the path from the data directory, not the directory itself. The result
// is a bare root to type on from, or a null string when the text shows neither a drive nor a
// leading slash, as with empty input.
QString ProposeLocationFor(const QString &DataDirectory, int DBVer)
{
    const QString dir = DataDirectory.trimmed();
    const qsizetype colon = dir.indexOf(u':');
    const qsizetype slash = dir.indexOf(u'/');
    // A colon ahead of the first slash means a drive letter: C:/data has the colon at 1 and the
    // slash at 2, while /data:x has them at 5 and 0 and counts as a Unix path. Without standard
    // conforming strings a backslash in a plain literal is an escape, so the forward slash is
    // proposed.
    if (colon >= 0 && (slash < 0 || colon < slash))
        return !ServerHas(TServerFeature::StandardConformingStrings, DBVer) ? u"C:/"_s : u"C:\\"_s;
    if (dir.startsWith(u'/'))
        return u"/"_s;
    return QString();
}

bool TablespaceOptionValueValid(const QString &Value)
{
    const QString value = Value.trimmed();
    if (value.isEmpty())
        return true;
    // The server reads the costs with strtod: plain decimal or exponent notation.
    static const QRegularExpression number(u"^[0-9]*\\.?[0-9]*([eE][-+]?[0-9]+)?$"_s);
    if (!number.match(value).hasMatch() || !value.contains(QRegularExpression(u"[0-9]"_s)))
        return false;
    bool ok = false;
    const double cost = value.toDouble(&ok);
    return ok && std::isfinite(cost) && cost >= 0;
}

namespace {

// The options a statement sets and resets, each "name = 'value'".
struct TOptionLists {
    QStringList Set;
    QStringList Reset;
};

// Decides for all rows together: one changed row is enough to write every row. With
// random_page_cost changed from 4 to 2 and seq_page_cost still 1, both go into Set. An empty row
// goes into Reset, except under All, where it is left out.
TOptionLists optionLists(const TTbsForm &Form, bool All)
{
    TOptionLists lists;
    bool changed = false;
    for (const TTbsOption &o : Form.Options)
        changed |= o.Value != o.Saved;
    if (!changed && !All)
        return lists;
    const auto item = [](const QString &Name, const QString &Value) {
        return QuoteCatalogName(Name) + u" = "_s + QuoteLiteral(Value);
    };
    for (const TTbsOption &o : Form.Options) {
        if (!o.Value.trimmed().isEmpty())
            lists.Set << item(o.Name, o.Value.trimmed());
        else if (!All)
            lists.Reset << QuoteCatalogName(o.Name);
    }
    // The split is at the first equal sign, so a=b=c gives the name a and the value b=c. An entry
    // that starts with the sign has no name and is skipped.
    if (All)
        for (const QString &other : Form.OtherOptions)
            if (const qsizetype equal = other.indexOf(u'='); equal > 0)
                lists.Set << item(other.left(equal), other.mid(equal + 1));
    return lists;
}

bool optionsInCreate(const TTbsForm &Form)
{
    return ServerHas(TServerFeature::TablespaceOptionsInCreate, Form.DBVer);
}

} // namespace

// Returns script lines in which a Semicolon item closes each statement. Set and reset are separate
// statements, and an empty list adds no statement, so unchanged options give an empty script.
QStringList TablespaceOptionScript(const TTbsForm &Form, bool All)
{
    const TOptionLists lists = optionLists(Form, All);
    QStringList S;
    const QString head = u"ALTER TABLESPACE "_s + QuoteCatalogName(Form.Name);
    if (!lists.Set.isEmpty())
        S << head << u" SET ("_s + lists.Set.join(u" , "_s) + u")"_s << Semicolon;
    if (!lists.Reset.isEmpty())
        S << head << u" RESET ("_s + lists.Reset.join(u" , "_s) + u")"_s << Semicolon;
    return S;
}

namespace {

// The role lines' statements: every held line in create mode, the changed ones in alter
// mode (a line that lost its grant option is revoked whole and granted again).
QStringList PrivilegeScript(const TTbsForm &Form, bool Create)
{
    if (Create)
        return AclFullScript(Form.Roles, TablespaceShape(Form.Name));
    if (!Form.RolesChanged)
        return {};
    return AclChangeScript(Form.Roles, TablespaceShape(Form.Name));
}

} // namespace

// Privileges come last because the tablespace must exist before anything can be granted on it.
// CarryOptions is passed on as All: it writes the options even where no row differs from its
// loaded value.
QStringList TablespaceCreateScript(const TTbsForm &Form, bool CarryOptions)
{
    QStringList S{u"CREATE TABLESPACE "_s + QuoteCatalogName(Form.Name), u"  OWNER "_s + QuoteCatalogName(Form.Owner),
                  u"  LOCATION "_s + QuoteLiteral(Form.Dir)};
    if (optionsInCreate(Form)) {
        // A new tablespace has nothing to reset.
        const QStringList set = optionLists(Form, CarryOptions).Set;
        if (!set.isEmpty())
            S << u"  WITH ("_s + set.join(u" , "_s) + u")"_s;
        S << Semicolon;
    } else {
        S << Semicolon << TablespaceOptionScript(Form, CarryOptions);
    }
    S << PrivilegeScript(Form, true);
    return S;
}

// Compares the form with what was loaded; an untouched form gives an empty list. Name and Dir are
// not compared here: a new directory needs TablespaceRecreateScript.
QStringList TablespaceAlterScript(const TTbsForm &Form)
{
    QStringList S;
    if (Form.Owner != Form.OwnerSaved)
        S << u"ALTER TABLESPACE "_s + QuoteCatalogName(Form.Name) << u" OWNER TO "_s + QuoteCatalogName(Form.Owner)
          << Semicolon;
    S << TablespaceOptionScript(Form, false);
    S << PrivilegeScript(Form, false);
    return S;
}

QStringList TablespaceDropScript(const QString &Name)
{
    return {u"DROP TABLESPACE "_s + QuoteCatalogName(Name), Semicolon};
}

QStringList TablespaceProbeScript(const QString &Dir, const QString &ProbeName)
{
    const QString probe = QuoteCatalogName(ProbeName);
    return {u"CREATE TABLESPACE "_s + probe, u"  LOCATION "_s + QuoteLiteral(Dir), Semicolon,
            u"DROP TABLESPACE "_s + probe, Semicolon};
}

// Undoes the quoting of the literal: doubled quotes become one, and after an E prefix doubled
// backslashes become one as well. E'C:\\it''s' therefore gives C:\it's, while the same text
// without the E keeps both backslashes.
QString TablespaceLocationOf(const QString &Text)
{
    static const QRegularExpression location(u"\\bLOCATION\\s+(E?)'((?:[^']|'')*)'"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = location.match(Text);
    if (!m.hasMatch())
        return QString();
    QString dir = m.captured(2).replace(u"''"_s, u"'"_s);
    if (!m.captured(1).isEmpty())
        dir.replace(u"\\\\"_s, u"\\"_s);
    return dir;
}

QString TablespaceProbeName(const QString &Name, quint32 Salt)
{
    Q_UNUSED(Name);
    return u"tessaly_probe_"_s + QString::number(Salt, 16);
}

// The statements must run in this order and stop at the first failure, or the drop would follow a
// failed probe. The server refuses to drop a tablespace that still holds objects, so that case
// also ends before the new CREATE.
QStringList TablespaceRecreateScript(const TTbsForm &Form, const QString &ProbeName)
{
    // Tablespace statements cannot run in a transaction: each takes effect at once. The
    // probe fails where the new CREATE would (a missing, foreign or non-empty directory)
    // while the old tablespace still stands, and leaves the directory empty again.
    QStringList S = TablespaceProbeScript(Form.Dir, ProbeName);
    S << TablespaceDropScript(Form.Name);
    S << TablespaceCreateScript(Form, true);
    const QString tbs = QuoteCatalogName(Form.Name);
    // PUBLIC has to stay an unquoted keyword; quoted, it would be read as the name of a role.
    for (const TAclGrant &g : Form.OtherGrants)
        S << u"GRANT "_s + g.Privilege + u" ON TABLESPACE "_s + tbs + u" TO "_s
                 + (g.Grantee == u"public"_s ? u"PUBLIC"_s : QuoteCatalogName(g.Grantee))
                 + (g.Grantable ? u" WITH GRANT OPTION"_s : QString())
          << Semicolon;
    if (Form.HasComment)
        S << u"COMMENT ON TABLESPACE "_s + tbs + u" IS "_s + QuoteLiteral(Form.Comment) << Semicolon;
    return S;
}

QString TablespaceSizeSQL()
{
    return u" SELECT pg_tablespace_size(t.oid) AS \"all_db_size\" FROM pg_tablespace t WHERE t.spcname = :TBS_NAME"_s;
}

// A relation in the database's default tablespace has reltablespace 0, which joins to nothing, so
// coalesce takes the name from pg_database instead. The outer SELECT lets the WHERE test that
// computed name. Sizes count 8192 bytes for each page in relpages, an estimate the server
// refreshes on maintenance; NUMERIC avoids the integer overflow that 262144 pages would reach.
QString TablespaceContentsSQL()
{
    return u" SELECT * FROM ( SELECT coalesce(t.spcname, ( SELECT t.spcname FROM pg_database d"
           " LEFT JOIN pg_tablespace t ON d.dattablespace = t.oid WHERE d.datname = :DB_NAME) ) AS tblsp_name,"
           " c.relname, CASE WHEN relkind='r' THEN 'TABLE' WHEN relkind='p' THEN 'TABLE'"
           " WHEN relkind='i' THEN 'INDEX' WHEN relkind='I' THEN 'INDEX'"
           " WHEN relkind='S' THEN 'SEQUENCE' WHEN relkind='v' THEN 'VIEW' WHEN relkind='c' THEN 'TYPE'"
           " WHEN relkind='t' THEN 'TABLE' WHEN relkind='f' THEN 'TABLE' WHEN relkind='m' THEN 'MATERIALIZED VIEW'"
           " ELSE cast ( relkind as varchar ) END AS \"type_name\" , n.nspname, a.rolname,"
           " (CAST(c.relpages AS NUMERIC) * CAST(8192 AS NUMERIC)) as use_size, c.oid"
           " FROM pg_class c LEFT OUTER JOIN pg_namespace n ON n.oid = c.relnamespace"
           " LEFT OUTER JOIN pg_roles a ON a.oid = c.relowner"
           " LEFT OUTER JOIN pg_tablespace t ON t.oid = c.reltablespace ) x"
           " WHERE 0 = 0 AND x.tblsp_name = :TBL_SPACE"_s;
}

QString TablespaceListSQL()
{
    return u"SELECT spcname FROM pg_tablespace ORDER BY 1"_s;
}

// Blank owner names are skipped. When none remain the OWNED BY clause is left out, and the
// statement covers the relations of all owners. The text comes back without a semicolon.
QString TablespaceMoveStatement(const QString &Kind, const QString &Tablespace, const QStringList &Owners,
                                const QString &Target)
{
    QString S = u"ALTER "_s + Kind + u" ALL IN TABLESPACE "_s + QuoteCatalogName(Tablespace);
    QStringList roles;
    for (const QString &owner : Owners)
        if (!owner.trimmed().isEmpty())
            roles << QuoteIdent(owner.trimmed());
    if (!roles.isEmpty())
        S += u" OWNED BY "_s + roles.join(u","_s);
    return S + u" SET TABLESPACE "_s + QuoteCatalogName(Target);
}

// Expects a figure already in KB. Text shorter than 12 characters is padded on the left and longer
// text is not cut: 1234567 with comma grouping becomes 1,234,567 behind three blanks.
QString FormatKB(double KB)
{
    return QLocale::system().toString(KB, 'f', 0).rightJustified(12);
}
