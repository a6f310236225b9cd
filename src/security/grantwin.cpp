// Grant window rules: kinds, the catalog query, the three-state lines and the run.
#include "security/grantwin.h"

#include "core/ktcatalog.h"
#include "core/ktconst.h"
#include "core/ktsub.h"
#include "platform/db/serverfeature.h"
#include "security/aclsql.h"

using namespace Qt::StringLiterals;

namespace {

// Works out what a grant window shows and runs for a selection of objects and one grantee.
// GrantObjectsSQL asks for the privileges of the whole selection, ReadGrantRow files each returned
// row under its object, GrantLineStates sums them up into three-state lines, and
// GrantRunStatements turns the lines that were changed into GRANT and REVOKE statements. A line's
// number is shared by the enumeration, the words, the captions and the states, so their orders
// must stay the same. The rows have to be read in first, since the statements depend on the
// privileges held and on the routines' arguments.
enum { lnDelete, lnExecute, lnInsert, lnReferences, lnSelect, lnTrigger, lnTruncate, lnUpdate, lnUsage };

bool IsRelation(int Type)
{
    return Type == otTable || Type == otView || Type == otMView;
}

bool IsRoutine(int Type)
{
    return Type == otProcedure || Type == otFunction || Type == otAggregate;
}

// A package body counts as its package: both are looked up by the package's name and granted with
// PACKAGE.
bool IsPackage(int Type)
{
    return Type == otPackage || Type == otPackageBody;
}

} // namespace

// The words serve both as SQL and as keys: they are compared with the privilege_type that the
// catalog reports, so they must match its spelling.
const QStringList &GrantWindowWords()
{
    static const QStringList words{u"DELETE"_s, u"EXECUTE"_s, u"INSERT"_s,   u"REFERENCES"_s, u"SELECT"_s,
                                   u"TRIGGER"_s, u"TRUNCATE"_s, u"UPDATE"_s, u"USAGE"_s};
    return words;
}

const QStringList &GrantWindowCaptions()
{
    static const QStringList captions{u"DELETE(データ削除権)"_s,   u"EXECUTE(プログラム実行権)"_s, u"INSERT(データ追加権)"_s,
                                      u"REFERENCES(制約作成権)"_s, u"SELECT(データ問合せ権)"_s,    u"TRIGGER(トリガ作成権)"_s,
                                      u"TRUNCATE(データ消去権)"_s, u"UPDATE(データ更新権)"_s,      u"USAGE(関数作成権)"_s};
    return captions;
}

// Tells which objects get neither a query row nor statements: types where the server has no
// privileges on them or whose kind is "p", and any kind not named here. Synonyms are not skipped.
bool GrantSkipped(const TGrantSelection &Object, int DBVer)
{
    const int t = Object.Type;
    if (t == otType)
        return !ServerHas(TServerFeature::TypePrivileges, DBVer) || Object.TypeKind == u"p"_s;
    return !(IsRelation(t) || IsRoutine(t) || IsPackage(t) || t == otSequence || t == otSynonym);
}

bool GrantLineEnabled(int Type, int Line)
{
    if (Type == otSynonym)
        return true;
    if (IsRelation(Type))
        return Line != lnExecute && Line != lnUsage;
    if (IsRoutine(Type) || IsPackage(Type))
        return Line == lnExecute;
    if (Type == otType)
        return Line == lnUsage;
    if (Type == otSequence)
        return Line == lnSelect || Line == lnUpdate || Line == lnUsage;
    return false;
}

// Decides whether a statement is written, where GrantLineEnabled tells which lines are open. The
// two part only for a synonym, whose EXECUTE line is enabled but yields nothing.
bool GrantLineApplies(int Type, int Line)
{
    // A synonym takes every privilege of what it stands for but EXECUTE.
    if (Type == otSynonym)
        return Line != lnExecute;
    return GrantLineEnabled(Type, Line);
}

QString GrantObjectText(const TGrantSelection &Object)
{
    return QuoteCatalogName(Object.Schema) + u"."_s + QuoteCatalogName(Object.Name);
}

// Names the object as GRANT and REVOKE want it. For a routine the arguments must already have been
// read: "integer, text" gives FUNCTION s.f(integer, text).
QString GrantClause(const TGrantSelection &Object)
{
    const QString object = GrantObjectText(Object);
    const int t = Object.Type;
    if (IsRelation(t))
        return u"TABLE "_s + object;
    // Tested before IsRoutine, which is true for a procedure too; functions and aggregates both go
    // out as FUNCTION.
    if (t == otProcedure)
        return u"PROCEDURE "_s + object + u"("_s + Object.Args + u")"_s;
    if (IsRoutine(t))
        return u"FUNCTION "_s + object + u"("_s + Object.Args + u")"_s;
    if (IsPackage(t))
        return u"PACKAGE "_s + object;
    if (t == otType)
        return u"TYPE "_s + object;
    if (t == otSequence)
        return u"SEQUENCE "_s + object;
    // What is left, such as a synonym, goes out under its bare name without a keyword.
    return object;
}

QString GrantObjectsSQL(const QList<TGrantSelection> &Objects, int DBVer, bool Edb)
{
    // The selection goes in as one VALUES list, so that a thousand objects cost one round
    // trip; each branch finds the objects of its kind by name (routines by oid).
    QStringList rows;
    for (int i = 0; i < Objects.size(); ++i) {
        const TGrantSelection &o = Objects.at(i);
        // Synonyms are not asked about, so nothing is ever filed as held for them.
        if (GrantSkipped(o, DBVer) || o.Type == otSynonym)
            continue;
        const char *kind = IsRelation(o.Type) ? "r" : o.Type == otSequence ? "S" : IsRoutine(o.Type) ? "f"
                                                   : IsPackage(o.Type)       ? "k"
                                                                             : "T";
        // The ordinal is the place in the whole selection, gaps included: if the second of three
        // is skipped, the rows are numbered 1 and 3. The texts are filled in by a single arg call,
        // so a name that contains %4 is not taken for a placeholder.
        rows << u"(%1, '%2', %3, %4, %5::oid)"_s.arg(i + 1)
                    .arg(QLatin1String(kind), QuoteLiteral(o.Schema), QuoteLiteral(o.Name),
                         IsRoutine(o.Type) ? QString::number(o.Oid) : u"NULL"_s);
    }
    // An empty VALUES list is not valid SQL; the empty string tells the caller that there is
    // nothing to ask.
    if (rows.isEmpty())
        return QString();
    // A null ACL in the catalog means the built-in defaults, which acldefault spells out. The
    // first branch gives the columns of the union their names, and acl and args are used by name
    // below.
    QStringList branches{
        u"SELECT cl.relowner AS ownerid, coalesce(cl.relacl, acldefault((CASE WHEN cl.relkind = 'S' THEN 's' ELSE 'r' "
        "END)::\"char\", cl.relowner)) AS acl, NULL::text AS args FROM pg_class cl JOIN pg_namespace na ON na.oid = "
        "cl.relnamespace WHERE sel.kind IN ('r', 'S') AND na.nspname = sel.nsp AND cl.relname = sel.nam"
        " AND (cl.relkind = 'S') = (sel.kind = 'S')"_s,
        u"SELECT pr.proowner, coalesce(pr.proacl, acldefault('f', pr.proowner)), oidvectortypes(pr.proargtypes)"
        " FROM pg_proc pr WHERE sel.kind = 'f' AND pr.oid = sel.fid"_s,
        u"SELECT ty.typowner, coalesce(ty.typacl, acldefault('T', ty.typowner)), NULL FROM pg_type ty"
        " JOIN pg_namespace na ON na.oid = ty.typnamespace WHERE sel.kind = 'T' AND na.nspname = sel.nsp"
        " AND ty.typname = sel.nam"_s};
    // Added only when Edb is set; without this branch the package rows simply match nothing.
    if (Edb)
        branches << u"SELECT pkg.pkgowner, coalesce(pkg.pkgacl, acldefault('f', pkg.pkgowner)), NULL FROM "_s
                        + GetPackageSelect(DBVer)
                        + u" pkg JOIN pg_namespace na ON na.oid = pkg.pkgnamespace WHERE sel.kind = 'k'"
                          " AND na.nspname = sel.nsp AND pkg.pkgname = sel.nam"_s;
    // PUBLIC is stored as grantee 0 and has no row in pg_roles, so the outer join leaves its name
    // null and it is reported as public.
    return u"SELECT sel.ord, e.grantee_name, e.privilege_type, e.is_grantable, o.args FROM (VALUES "_s
        + rows.join(u", "_s) + u") AS sel(ord, kind, nsp, nam, fid) CROSS JOIN LATERAL ("_s
        + branches.join(u" UNION ALL "_s) + u") o"_s
        + u" CROSS JOIN LATERAL (SELECT x.privilege_type, x.is_grantable, coalesce(gr.rolname, 'public') AS grantee_name"
          " FROM aclexplode(o.acl) x LEFT JOIN pg_roles gr ON gr.oid = x.grantee) e ORDER BY 1"_s;
}

void ReadGrantRow(QList<TGrantSelection> &Objects, int Ordinal, const QString &Grantee, const QString &Privilege,
                  bool Grantable, const QString &Args)
{
    // The ordinal counts from 1, as GrantObjectsSQL numbered it; one outside the selection is
    // ignored.
    if (Ordinal < 1 || Ordinal > Objects.size())
        return;
    TGrantSelection &o = Objects[Ordinal - 1];
    // A routine's arguments are stored even when empty, which is right for one that takes none;
    // for other kinds an empty text changes nothing.
    if (!Args.isEmpty() || IsRoutine(o.Type))
        o.Args = Args;
    // Looking the privilege up creates its entry as false. The entry's presence means held, and
    // its value means held with grant option.
    bool &held = o.Held[Grantee][Privilege];
    // A grantee may hold a privilege from several grantors; the grant option of any counts.
    held = held || Grantable;
}

// Counts for each word how many objects the grantee holds it on, and on how many with grant
// option. With three objects, 0 gives unchecked, 3 checked, and 1 or 2 partially checked.
QList<TGrantLineState> GrantLineStates(const QList<TGrantSelection> &Objects, const QString &Grantee, int DBVer)
{
    QList<TGrantLineState> states;
    const QStringList &words = GrantWindowWords();
    for (int line = 0; line < words.size(); ++line) {
        int held = 0;
        int option = 0;
        for (const TGrantSelection &o : Objects) {
            if (GrantSkipped(o, DBVer))
                continue;
            const auto privileges = o.Held.value(Grantee);
            const auto it = privileges.constFind(words.at(line));
            if (it == privileges.cend())
                continue;
            ++held;
            option += it.value() ? 1 : 0;
        }
        // Every selected object counts, also those passed over.
        const auto state = [&Objects](int n) {
            return n == 0 ? int(Qt::Unchecked) : n == Objects.size() ? int(Qt::Checked) : int(Qt::PartiallyChecked);
        };
        states << TGrantLineState{state(held), state(option)};
    }
    return states;
}

// Returns one list for each object in the order of the selection, empty where nothing is to be
// done, so that a result can be matched to its object by index.
QList<QStringList> GrantRunStatements(const QList<TGrantSelection> &Objects, const QString &Grantee,
                                      const QList<TGrantLineState> &Loaded, const QList<TGrantLineState> &Now,
                                      int DBVer)
{
    QList<QStringList> runs;
    const QStringList &words = GrantWindowWords();
    const QString grantee = Grantee == u"public"_s ? QuoteIdent(u"public"_s) : QuoteCatalogName(Grantee);
    // PostgreSQL does not let PUBLIC hold grant options, so the option is never asked for on its
    // behalf.
    const bool isPublic = Grantee == u"public"_s;
    for (const TGrantSelection &o : Objects) {
        QStringList S;
        if (!GrantSkipped(o, DBVer)) {
            const QString clause = GrantClause(o);
            const auto privileges = o.Held.value(Grantee);
            for (int line = 0; line < words.size() && line < Now.size() && line < Loaded.size(); ++line) {
                const TGrantLineState &now = Now.at(line);
                const TGrantLineState &was = Loaded.at(line);
                // A line left as it was loaded writes nothing, so mixed privileges survive unless
                // the user touched that line.
                if ((now.Left == was.Left && now.Right == was.Right) || !GrantLineApplies(o.Type, line))
                    continue;
                const QString &word = words.at(line);
                const bool holds = privileges.contains(word);
                const bool holdsOption = holds && privileges.value(word);
                const QString grant = u"GRANT "_s + word + u" ON "_s + clause + u" TO "_s + grantee;
                const QString revoke = u"REVOKE "_s + word + u" ON "_s + clause + u" FROM "_s + grantee;
                const QString revokeOption =
                    u"REVOKE GRANT OPTION FOR "_s + word + u" ON "_s + clause + u" FROM "_s + grantee;
                const bool wantOption = now.Right == Qt::Checked && !isPublic;
                // The option is taken away only if its box was cleared since the load; a mixed box
                // neither gives nor takes it.
                const bool dropOption = now.Right == Qt::Unchecked && now.Right != was.Right;
                // Clearing the left box revokes the privilege itself, and the grant option goes
                // with it, so the right box is not looked at.
                if (now.Left == Qt::Unchecked) {
                    if (holds)
                        S << revoke;
                } else if (now.Left == Qt::Checked || holds) {
                    // Checked: every object gets the privilege; left mixed: only those that
                    // hold it have their grant option changed.
                    if (wantOption && !holdsOption)
                        S << grant + u" WITH GRANT OPTION"_s;
                    else if (!holds)
                        S << grant;
                    else if (dropOption && holdsOption)
                        S << revokeOption;
                }
            }
        }
        // Added for skipped objects too, which keeps the indexes in step.
        runs << S;
    }
    return runs;
}
