// The privilege page's kinds, ACL queries, ACL reading, check-list rules and statements.
#include "relations/grantsql.h"

#include "core/ktcatalog.h"
#include "core/ktconst.h"
#include "core/ktsub.h"

namespace {

// Letters, Words and Items run in parallel: index i is one privilege in all three and also the
// cell index in TGrantRow. Here d is DELETE, a is INSERT, x is REFERENCES, r is SELECT, t is
// TRIGGER, D is TRUNCATE and w is UPDATE. Reordering one list alone would read an ACL letter as
// another privilege. The letters are case-sensitive, as d and D show.
const TGrantKind RelationGrantKind{
    QStringLiteral("daxrtDw"),
    {QStringLiteral("DELETE"), QStringLiteral("INSERT"), QStringLiteral("REFERENCES"), QStringLiteral("SELECT"),
     QStringLiteral("TRIGGER"), QStringLiteral("TRUNCATE"), QStringLiteral("UPDATE")},
    {QStringLiteral("DELETE(データ削除権)"), QStringLiteral("INSERT(データ追加権)"),
     QStringLiteral("REFERENCES(制約作成権)"), QStringLiteral("SELECT(データ問合せ権)"),
     QStringLiteral("TRIGGER(トリガ作成権)"), QStringLiteral("TRUNCATE(データ消去権)"),
     QStringLiteral("UPDATE(データ更新権)")}};
const TGrantKind RoutineKind{QStringLiteral("X"), {QStringLiteral("EXECUTE")}, {QStringLiteral("EXECUTE(関数実行権)")}};
const TGrantKind TypeKind{QStringLiteral("U"), {QStringLiteral("USAGE")}, {QStringLiteral("USAGE(関数実行権)")}};
const TGrantKind SequenceKind{
    QStringLiteral("rwU"),
    {QStringLiteral("SELECT"), QStringLiteral("UPDATE"), QStringLiteral("USAGE")},
    {QStringLiteral("SELECT(データ問合せ権)"), QStringLiteral("UPDATE(データ更新権)"), QStringLiteral("USAGE(関数実行権)")}};
// Its empty Letters make Count() 0, so loops over the privileges of an unlisted object type do
// nothing.
const TGrantKind NoKind;

// Ties an object type to its privileges and to the way GrantTarget names it in a statement.
// Several types may share one Kind through the pointer.
struct TKindEntry {
    TObjType ObjType;
    const TGrantKind *Kind;
    const char *TargetWord;
    bool WithArguments;
    bool PublicByDefault;   // PUBLIC holds the privileges while the ACL is the default
};

// Views and materialized views are granted as TABLE and aggregates as FUNCTION, because the GRANT
// syntax has no words of their own for them here. PublicByDefault must match the server's built-in
// defaults, since ReadGrantAcl fills PUBLIC's row from it when there is no ACL to read.
const TKindEntry GrantKindTable[] = {
    {otTable, &RelationGrantKind, "TABLE", false, false},
    {otView, &RelationGrantKind, "TABLE", false, false},
    {otMView, &RelationGrantKind, "TABLE", false, false},
    {otProcedure, &RoutineKind, "PROCEDURE", true, true},
    {otFunction, &RoutineKind, "FUNCTION", true, true},
    {otAggregate, &RoutineKind, "FUNCTION", true, true},
    {otPackage, &RoutineKind, "PACKAGE", false, true},
    {otPackageBody, &RoutineKind, "PACKAGE", false, true},
    {otType, &TypeKind, "TYPE", false, true},
    {otSequence, &SequenceKind, "SEQUENCE", false, false},
};

// Returns null for a type that the table does not list, so callers test the result before using
// it.
const TKindEntry *EntryOf(int ObjType)
{
    for (const TKindEntry &entry : GrantKindTable)
        if (entry.ObjType == ObjType)
            return &entry;
    return nullptr;
}

// Must stay the same separator that AclQuery puts into array_to_string, or ReadGrantAcl would take
// the whole ACL for one item.
const QString CRLF = QStringLiteral("\r\n");

// An ACL query: the owner's name, the ACL's items joined by CR LF, their number (NULL
// while the object has its default privileges) and any further columns, from a FROM text.
QString AclQuery(const QString &Owner, const QString &Acl, const QString &More, const QString &From)
{
    // %2 occurs twice, so the same ACL column gives both the text and the length. More has to
    // bring its own leading comma, as the type query does.
    return QStringLiteral("SELECT %1, array_to_string(%2, E'\\r\\n'), array_length(%2, 1)%3 FROM ")
               .arg(Owner, Acl, More)
        + From;
}

// Ends in WHERE, so the caller appends its conditions directly. The left joins keep the relation's
// row even when no owner role matches.
const QString ClassFrom = QStringLiteral("pg_class cl LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid"
                                         " LEFT JOIN pg_roles ro ON cl.relowner = ro.oid WHERE ");

// The stronger of two cell values: an item with the grant option wins over one without
// (a grantee may appear once per grantor).
QString Stronger(const QString &a, const QString &b)
{
    // The result does not depend on the order of the items: "*" with "G" gives "G" either way, and
    // an empty value with "*" gives "*".
    if (a == GrantWithOption || b == GrantWithOption)
        return GrantWithOption;
    return a.isEmpty() ? b : a;
}

Qt::CheckState StateOf(int count, int total)
{
    // Zero is tested before the total, so an empty selection (0 of 0) shows as unchecked and not
    // as checked.
    if (count == 0)
        return Qt::Unchecked;
    return count == total ? Qt::Checked : Qt::PartiallyChecked;
}

QString Revoke(const QString &Word, const QString &Target, const QString &Grantee)
{
    return QStringLiteral("REVOKE %1 ON %2 FROM %3").arg(Word, Target, Grantee);
}

QString Grant(const QString &Word, const QString &Target, const QString &Grantee)
{
    return QStringLiteral("GRANT %1 ON %2 TO %3").arg(Word, Target, Grantee);
}

// The statements of one cell; Always writes them for an unchanged cell too.
void CellStatements(QStringList &S, const TGrantRow &Row, int Index, const QString &Word, const QString &Target,
                    bool Always)
{
    const QString &shown = Row.Shown.at(Index);
    const QString &loaded = Row.Loaded.at(Index);
    // Loaded is read at the same index as Shown, so both lists of a row must have the same length.
    if (!Always && shown == loaded)
        return;
    const QString grantee = QuoteCatalogName(Row.Role);
    const bool isPublic = Row.Role == GrantPublic;
    auto add = [&S](const QString &statement) { S << statement << QStringLiteral(";"); };
    // With Always this also revokes a privilege that was never loaded as held, which takes away
    // what a newly created object grants by default.
    if (shown.isEmpty()) {
        // Revoking the privilege itself takes its grant option along, so one statement serves for
        // a loaded "*" and a loaded "G".
        add(Revoke(Word, Target, grantee));
    } else if (shown == GrantHeld || isPublic) {
        // PUBLIC cannot hold a grant option: what it is shown holding is the privilege.
        if (loaded == GrantWithOption)
            add(Revoke(Word, Target, grantee));
        // A plain GRANT does not remove an existing grant option, so going from "G" to "*" needs
        // the REVOKE above first and then this GRANT. For PUBLIC shown as "G" but loaded as "*",
        // nothing is written, because the privilege is already there.
        if (Always || shown == GrantHeld || loaded.isEmpty())
            add(Grant(Word, Target, grantee));
    } else {
        // Granting again with the option upgrades a privilege already held, so no REVOKE comes
        // first.
        add(Grant(Word, Target, grantee) + QStringLiteral(" WITH GRANT OPTION"));
    }
}

QStringList Statements(const QList<const TGrantRow *> &Rows, const TGrantKind &Kind, const QString &Target,
                       bool Always)
{
    QStringList S;
    // The second bound on i keeps a row with fewer cells than the kind has privileges from being
    // read past its end.
    for (const TGrantRow *row : Rows)
        for (int i = 0; i < Kind.Count() && i < row->Shown.size(); ++i)
            CellStatements(S, *row, i, Kind.Words.at(i), Target, Always);
    return S;
}

} // namespace

const TGrantKind &GrantKindOf(int ObjType)
{
    const TKindEntry *entry = EntryOf(ObjType);
    // Both results are constants of this file, so the returned reference stays valid after the
    // call.
    return entry ? *entry->Kind : NoKind;
}

bool GrantQueryByOid(int ObjType)
{
    // Overloaded routines share schema and name, so only the oid picks one out. This list must
    // agree with the cases of GrantQuerySQL that use :FUNCTION.
    return ObjType == otProcedure || ObjType == otFunction || ObjType == otAggregate;
}

QString GrantQuerySQL(int ObjType, int DBVer)
{
    const QString owner = QStringLiteral("ro.rolname");
    // The parameter names differ by kind (:TABLE, :FUNCTION, :OBJECT_NAME, :TYPE, :SEQUENCE), and
    // packages use :SCHEMA_NAME instead of :SCHEMA. Code that binds by name has to follow them. An
    // unlisted kind gives an empty string.
    switch (ObjType) {
    case otTable:
    case otView:
    case otMView:
        // Partitioned and foreign tables open in the table editor as well.
        return AclQuery(owner, QStringLiteral("cl.relacl"), QString(),
                        ClassFrom
                            + QStringLiteral("(cl.relkind = 'r' or cl.relkind = 'p' or cl.relkind = 'f'"
                                             " or cl.relkind = 'v' or cl.relkind = 'm')"
                                             " AND na.nspname = :SCHEMA AND cl.relname = :TABLE"));
    case otProcedure:
    case otFunction:
    case otAggregate:
        return AclQuery(owner, QStringLiteral("pr.proacl"), QString(),
                        QStringLiteral("pg_proc pr LEFT JOIN pg_namespace na ON pr.pronamespace = na.oid"
                                       " LEFT JOIN pg_roles ro ON pr.proowner = ro.oid WHERE pr.oid = :FUNCTION"));
    // A package body has no ACL query of its own: it reads pkgacl of the package, just as both
    // share the target word PACKAGE.
    case otPackage:
    case otPackageBody:
        return AclQuery(QStringLiteral("rol.rolname"), QStringLiteral("pkg.pkgacl"), QString(),
                        GetPackageSelect(DBVer)
                            + QStringLiteral(" pkg LEFT JOIN pg_namespace nsp ON pkg.pkgnamespace = nsp.oid"
                                             " LEFT JOIN pg_roles rol ON pkg.pkgowner = rol.oid"
                                             " WHERE nsp.nspname = :SCHEMA_NAME AND pkg.pkgname = :OBJECT_NAME"));
    // The join to pg_class keeps standalone composite types (relkind 'c') and leaves out the row
    // types of tables. Enums and ranges pass by typtype, and base types only when their category
    // is not listed, which also drops array types (category 'A').
    case otType:
        return AclQuery(owner, QStringLiteral("ty.typacl"), QStringLiteral(", ty.typtype"),
                        QStringLiteral("pg_type ty LEFT JOIN pg_namespace na ON ty.typnamespace = na.oid"
                                       " LEFT JOIN pg_class cl ON ty.typrelid = cl.oid"
                                       " LEFT JOIN pg_roles ro ON ty.typowner = ro.oid"
                                       " WHERE (cl.relkind = 'c' OR ty.typtype = 'e' OR ty.typtype = 'r' OR"
                                       " ( ty.typtype = 'b' AND ty.typcategory NOT IN"
                                       "('A','B','C','D','E','G','I','N','P','R','S','T','V','X')) )"
                                       "AND na.nspname = :SCHEMA AND ty.typname = :TYPE"));
    case otSequence:
        return AclQuery(owner, QStringLiteral("cl.relacl"), QString(),
                        ClassFrom
                            + QStringLiteral(" cl.relkind = 'S' AND na.nspname = :SCHEMA AND cl.relname = :SEQUENCE"));
    default:
        return QString();
    }
}

QString GrantTarget(int ObjType, const QString &Schema, const QString &Name, const QString &TypLst)
{
    const TKindEntry *entry = EntryOf(ObjType);
    if (!entry)
        return QString();
    QString target = QString::fromLatin1(entry->TargetWord) + QLatin1Char(' ') + QuoteCatalogName(Schema)
        + QLatin1Char('.') + QuoteCatalogName(Name);
    if (!entry->WithArguments)
        return target;
    // An ordered-set aggregate's list marks its aggregated arguments with ORDER BY, which
    // a function signature does not take: there they simply follow the direct ones.
    QStringList parts = TypLst.split(QStringLiteral(" ORDER BY "));
    // Without arguments the split yields one empty part; removing it gives "()". A list "a ORDER
    // BY b" becomes "(a,b)".
    parts.removeAll(QString());
    return target + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

QList<TGrantRow> GrantRows(const QStringList &Users, const QStringList &Roles, const QString &LoginUser, int Count)
{
    QList<TGrantRow> rows;
    auto add = [&](const QString &role, int image) {
        TGrantRow row;
        row.Role = role;
        row.Image = image;
        // Shown and Loaded grow together, which keeps them equally long for the code that indexes
        // both.
        for (int i = 0; i < Count; ++i) {
            row.Shown << QString();
            row.Loaded << QString();
        }
        rows << row;
    };
    // PUBLIC is excluded from giSelf, so its row keeps the login role image even if LoginUser has
    // the same text.
    for (const QString &user : Users)
        add(user, user == LoginUser && user != GrantPublic ? giSelf : giLoginRole);
    for (const QString &role : Roles)
        add(role, giGroupRole);
    return rows;
}

void ReadGrantAcl(QList<TGrantRow> &Rows, int ObjType, const QString &Owner, const QString &AclText,
                  const QVariant &AclLength)
{
    // The rows need at least Count() cells for this kind and should be fresh from GrantRows:
    // values are merged into what is loaded, never cleared first.
    const TGrantKind &kind = GrantKindOf(ObjType);
    auto give = [&](TGrantRow &row, int index, const QString &value) {
        // Setting both lists to the same value leaves no difference after a load, so GrantSource
        // writes nothing until a check is applied.
        row.Shown[index] = row.Loaded[index] = Stronger(row.Loaded.at(index), value);
        row.Holds = true;
    };
    if (AclLength.isNull()) {
        const TKindEntry *entry = EntryOf(ObjType);
        for (TGrantRow &row : Rows) {
            // For a table only the owner's row passes; for a function PUBLIC's row passes too.
            if (row.Role != Owner && !(entry && entry->PublicByDefault && row.Role == GrantPublic))
                continue;
            for (int i = 0; i < kind.Count(); ++i)
                give(row, i, GrantHeld);
        }
        return;
    }
    for (const QString &item : AclText.split(CRLF, Qt::SkipEmptyParts)) {
        QString grantee;
        QString letters;
        SplitAclItem(item, grantee, letters);
        for (TGrantRow &row : Rows) {
            if (row.Role != grantee)
                continue;
            for (int i = 0; i < kind.Count(); ++i) {
                const qsizetype at = letters.indexOf(kind.Letters.at(i));
                if (at < 0)
                    continue;
                // For the letters "r*w" on a table, r is followed by a star, so SELECT becomes
                // "G", while w ends the text and UPDATE becomes "*". The size test keeps the
                // look-ahead inside the string.
                const bool option = at + 1 < letters.size() && letters.at(at + 1) == QLatin1Char('*');
                give(row, i, option ? GrantWithOption : GrantHeld);
            }
        }
    }
}

TGrantChecks GrantChecksOf(const QList<const TGrantRow *> &Selected, int Count)
{
    TGrantChecks checks;
    for (int i = 0; i < Count; ++i) {
        int held = 0;
        int withOption = 0;
        for (const TGrantRow *row : Selected) {
            const QString &cell = row->Shown.value(i);
            // A cell with "G" counts in both sums. Rows holding "*", "G" and nothing give 2 of 3
            // held and 1 of 3 with the option, so both checks are grayed.
            held += cell == GrantHeld || cell == GrantWithOption;
            withOption += cell == GrantWithOption;
        }
        checks.Left << StateOf(held, int(Selected.size()));
        checks.Right << StateOf(withOption, int(Selected.size()));
    }
    return checks;
}

void ApplyGrantChecks(TGrantRow &Row, const TGrantChecks &Checks)
{
    // Only Shown changes here; Loaded keeps the server's state, which CellStatements needs to find
    // the difference.
    for (int i = 0; i < Row.Shown.size() && i < Checks.Left.size() && i < Checks.Right.size(); ++i) {
        QString &cell = Row.Shown[i];
        const Qt::CheckState right = Checks.Right.at(i);
        // The left check is applied first and the right one after it, so a checked right side
        // gives the privilege even when the left is unchecked. With left checked and right
        // unchecked, a "G" falls back to "*".
        switch (Checks.Left.at(i)) {
        case Qt::Unchecked:
            cell.clear();
            break;
        case Qt::Checked:
            // A grayed grant option stays as each row has it: a click on another
            // privilege must not take it away.
            if (right != Qt::PartiallyChecked || cell.isEmpty())
                cell = GrantHeld;
            break;
        // A grayed left check keeps the cell, even a "G" while the right check is unchecked.
        default:
            break;
        }
        if (right == Qt::Checked)
            cell = Row.Role == GrantPublic ? GrantHeld : GrantWithOption;
    }
}

QStringList GrantSource(const QList<const TGrantRow *> &Rows, const TGrantKind &Kind, const QString &Target)
{
    return Statements(Rows, Kind, Target, false);
}

QStringList GrantSourceReregist(const QList<const TGrantRow *> &Rows, const TGrantKind &Kind,
                                const QString &Target)
{
    // Cells that show nothing produce a REVOKE here, which matters for a type created again, where
    // PUBLIC starts with USAGE by default.
    return Statements(Rows, Kind, Target, true);
}
