// What an object carries beyond its definition: the table of kinds, the one statement that
// reads it and the statements that give it back.
#include "connection/carried.h"

#include "connection/catalogtext.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using I = TCarriedItem;

// The columns of the locating statement every kind's row gives: the object's oid, its owner
// and ACL (NULL where the kind has none), its relation (the table itself, an index's or a
// table object's table) and its index (an index itself, a constraint's).
struct TKindRow {
    // The key rowOf searches by. Each kind has one row; with two, the second would never be
    // reached.
    TCarriedKind Kind;
    const char16_t *Word;        // COMMENT ON, ALTER ... OWNER TO, SECURITY LABEL ON
    const char16_t *GrantWord;   // GRANT ... ON; empty: no privileges
    // Zero makes CarriedSQL select NULL in place of the default privileges. DefaultGrants then
    // stays empty, and holdsTheDefault answers false for every grantee.
    char16_t AclKind;            // acldefault's letter of the kind's privileges (none without)
    // The catalog the oid from Locate belongs to. CarriedSQL compares it as a regclass with
    // classoid, classid and refclassid, because an oid is unique only within its own catalog; a
    // wrong name here would find another object's comment or dependants, or none.
    const char16_t *Catalog;
    // A mask of TCarriedItem bits. CarriedLines and CarriedResetLines cut the caller's request
    // down to it, so an item missing here is never written for the kind, even if the query read a
    // value for it.
    unsigned Items;
    // Becomes the body of the CTE O in CarriedSQL, so it must name its five columns oid, own, acl,
    // rel and idx. It may use the parameters SCHEMA, NAME, TBLNAME and ARGS, which ReadCarried
    // fills where they occur, and the mark %AGG%, which CarriedSQL replaces by a test that suits
    // the server version.
    const char16_t *Locate;
};

// What the kinds with an owner and an ACL of their own have in common. A row that uses it must
// select a real own and acl in Locate and needs a GrantWord, since the grant statements are built
// from that word.
constexpr unsigned kOwned = unsigned(I::Comment) | unsigned(I::Owner) | unsigned(I::Grants)
                            | unsigned(I::SecurityLabel) | unsigned(I::Dependants) | unsigned(I::Extension);

// The argument is joined to its neighbours as an adjacent literal, so it has to be a u"" literal
// holding quoted relkind letters: u"'r', 'p'" ends the statement with C.relkind IN ('r', 'p').
// Giving the relation's own oid as rel marks the object as a relation itself, which CarriedSQL
// tests as O.rel = O.oid; the 0 for idx matches no index.
#define REL_BY_NAME(kinds)                                                                                         \
    u"SELECT C.oid, C.relowner AS own, C.relacl AS acl, C.oid AS rel, 0::oid AS idx FROM pg_catalog.pg_class C "   \
    u"JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname = :SCHEMA AND C.relname = :NAME "   \
    u"AND C.relkind IN (" kinds u")"
// Finds a part of a table by the table's schema and name and then by its own name, because
// triggers, rules, policies and constraints of different tables may share a name. The alias must
// be the one the FROM clause before the macro introduced: with u"T", u"tgrelid" and u"tgname" it
// joins on C.oid = T.tgrelid and asks for T.tgname = :NAME.
#define ON_TABLE(alias, catalog, relcol, namecol)                                                                  \
    u"JOIN pg_catalog.pg_class C ON C.oid = " alias u"." relcol u" JOIN pg_catalog.pg_namespace N "                \
    u"ON N.oid = C.relnamespace WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME AND " alias u"." namecol        \
    u" = :NAME"

// The first row doubles as the answer of rowOf for a kind that has no row, and CarriedKinds hands
// the kinds out in this order. A new kind needs its row here, and also a place in onTable or
// relationKind if it is named through a table or has columns of its own.
const TKindRow kKinds[] = {
    {TCarriedKind::Table, u"TABLE", u"TABLE", u'r', u"pg_class",
     kOwned | unsigned(I::Cluster) | unsigned(I::ReplicaIdentity) | unsigned(I::Statistics) | unsigned(I::Publication)
         | unsigned(I::Enabled),
     REL_BY_NAME(u"'r', 'p'")},
    {TCarriedKind::Index, u"INDEX", u"", 0, u"pg_class",
     unsigned(I::Comment) | unsigned(I::Cluster) | unsigned(I::ReplicaIdentity) | unsigned(I::Statistics)
         | unsigned(I::Dependants) | unsigned(I::ExtensionDependence),
     u"SELECT C.oid, NULL::oid AS own, NULL::aclitem[] AS acl, X.indrelid AS rel, C.oid AS idx "
     u"FROM pg_catalog.pg_class C JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace "
     u"JOIN pg_catalog.pg_index X ON X.indexrelid = C.oid WHERE N.nspname = :SCHEMA AND C.relname = :NAME "
     u"AND C.relkind IN ('i', 'I')"},
    {TCarriedKind::Constraint, u"CONSTRAINT", u"", 0, u"pg_constraint",
     unsigned(I::Comment) | unsigned(I::Cluster) | unsigned(I::ReplicaIdentity) | unsigned(I::Dependants)
         | unsigned(I::ExtensionDependence),
     // A foreign key's conindid is the referenced key's index, not one of its own.
     u"SELECT K.oid, NULL::oid AS own, NULL::aclitem[] AS acl, K.conrelid AS rel, "
     u"CASE WHEN K.contype IN ('p', 'u', 'x') THEN K.conindid ELSE 0 END AS idx FROM pg_catalog.pg_constraint K "
     ON_TABLE(u"K", u"pg_constraint", u"conrelid", u"conname")},
    {TCarriedKind::Trigger, u"TRIGGER", u"", 0, u"pg_trigger",
     unsigned(I::Comment) | unsigned(I::Enabled) | unsigned(I::ExtensionDependence),
     u"SELECT T.oid, NULL::oid AS own, NULL::aclitem[] AS acl, T.tgrelid AS rel, 0::oid AS idx "
     u"FROM pg_catalog.pg_trigger T " ON_TABLE(u"T", u"pg_trigger", u"tgrelid", u"tgname")},
    {TCarriedKind::Policy, u"POLICY", u"", 0, u"pg_policy", unsigned(I::Comment),
     u"SELECT P.oid, NULL::oid AS own, NULL::aclitem[] AS acl, P.polrelid AS rel, 0::oid AS idx "
     u"FROM pg_catalog.pg_policy P " ON_TABLE(u"P", u"pg_policy", u"polrelid", u"polname")},
    {TCarriedKind::Rule, u"RULE", u"", 0, u"pg_rewrite", unsigned(I::Comment) | unsigned(I::Enabled),
     u"SELECT R.oid, NULL::oid AS own, NULL::aclitem[] AS acl, R.ev_class AS rel, 0::oid AS idx "
     u"FROM pg_catalog.pg_rewrite R " ON_TABLE(u"R", u"pg_rewrite", u"ev_class", u"rulename")},
    {TCarriedKind::View, u"VIEW", u"TABLE", u'r', u"pg_class", kOwned, REL_BY_NAME(u"'v'")},
    {TCarriedKind::MatView, u"MATERIALIZED VIEW", u"TABLE", u'r', u"pg_class",
     kOwned | unsigned(I::Cluster) | unsigned(I::Statistics) | unsigned(I::ExtensionDependence), REL_BY_NAME(u"'m'")},
    {TCarriedKind::Function, u"FUNCTION", u"FUNCTION", u'f', u"pg_proc", kOwned | unsigned(I::ExtensionDependence),
     u"SELECT P.oid, P.proowner AS own, P.proacl AS acl, 0::oid AS rel, 0::oid AS idx FROM pg_catalog.pg_proc P "
     u"JOIN pg_catalog.pg_namespace N ON N.oid = P.pronamespace WHERE N.nspname = :SCHEMA AND P.proname = :NAME "
     u"AND pg_catalog.pg_get_function_identity_arguments(P.oid) = :ARGS AND %AGG% IS NOT TRUE"},
    {TCarriedKind::Aggregate, u"AGGREGATE", u"FUNCTION", u'f', u"pg_proc", kOwned,
     u"SELECT P.oid, P.proowner AS own, P.proacl AS acl, 0::oid AS rel, 0::oid AS idx FROM pg_catalog.pg_proc P "
     u"JOIN pg_catalog.pg_namespace N ON N.oid = P.pronamespace WHERE N.nspname = :SCHEMA AND P.proname = :NAME "
     u"AND pg_catalog.pg_get_function_identity_arguments(P.oid) = :ARGS AND %AGG%"},
    {TCarriedKind::Type, u"TYPE", u"TYPE", u'T', u"pg_type", kOwned,
     u"SELECT T.oid, T.typowner AS own, T.typacl AS acl, 0::oid AS rel, 0::oid AS idx FROM pg_catalog.pg_type T "
     u"JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace WHERE N.nspname = :SCHEMA AND T.typname = :NAME "
     u"AND T.typtype <> 'd'"},
    {TCarriedKind::Domain, u"DOMAIN", u"DOMAIN", u'T', u"pg_type", kOwned,
     u"SELECT T.oid, T.typowner AS own, T.typacl AS acl, 0::oid AS rel, 0::oid AS idx FROM pg_catalog.pg_type T "
     u"JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace WHERE N.nspname = :SCHEMA AND T.typname = :NAME "
     u"AND T.typtype = 'd'"},
    {TCarriedKind::Sequence, u"SEQUENCE", u"SEQUENCE", u's', u"pg_class", kOwned, REL_BY_NAME(u"'S'")},
};

#undef REL_BY_NAME
#undef ON_TABLE

const TKindRow &rowOf(TCarriedKind Kind)
{
    for (const TKindRow &row : kKinds)
        if (row.Kind == Kind)
            return row;
    // A kind without a row is treated as a table. The reference is good for the whole run either
    // way, as it points into the static table.
    return kKinds[0];
}

// The kinds whose name means something only together with their table, written as "name ON
// schema.table". An index also belongs to a table but is absent, because it is addressed by its
// own schema and name.
bool onTable(TCarriedKind Kind)
{
    return Kind == TCarriedKind::Constraint || Kind == TCarriedKind::Trigger || Kind == TCarriedKind::Policy
           || Kind == TCarriedKind::Rule;
}

// The relations whose columns are looked at for privileges and statistics targets. Sequences and
// indexes are in pg_class too but stay out: their ALTER TABLE target is not taken from their own
// name, and a sequence's columns are not searched for grants.
bool relationKind(TCarriedKind Kind)
{
    return Kind == TCarriedKind::Table || Kind == TCarriedKind::View || Kind == TCarriedKind::MatView;
}

// The columns of CarriedSQL's row.
enum TCarriedCol {
    // The values are positions in the select list of CarriedSQL, counted from 0, and ReadCarried
    // reads by them alone. A column added or moved in one place must be added or moved at the same
    // place in the other, or every later field is read from its neighbour.
    ccComment,
    ccOwner,
    ccOtherOwner,
    ccAclNull,
    ccGrants,
    ccIndexComment,
    ccClustered,
    ccReplicaIdentity,
    ccClusterIndex,   // CarriedRelationColumns, then the statistics
    // Three columns start at ccClusterIndex: the two CarriedRelationColumns writes and the
    // statistics after them, which CarriedRelationAt reads as First, First + 1 and First + 2. With
    // ccClusterIndex at 8 the labels are therefore at 11, and the constant has to count the
    // statistics as well.
    ccLabels = ccClusterIndex + CarriedRelationColumnCount,
    ccDependants,
    ccExtension,
    ccEnabled,
    ccRowSecurity,
    ccForceRowSecurity,
    ccExtensionDependences,
    ccDefaultGrants,
    ccCurrentUser,
    ccCount
};

// The server's words for the kinds of pg_identify_object_as_address, in the program's.
struct TKindWord {
    const char16_t *Server;
    const char16_t *Ours;
};
// Matched on the whole word. Several server words share one of ours, such as all the column kinds
// of relations, so a translated word cannot be turned back into the server's; code that needs the
// kind must test the server's word first, as DescribedObject does.
const TKindWord kKindWords[] = {
    {u"table", u"テーブル"},
    {u"index", u"索引"},
    {u"sequence", u"シーケンス"},
    {u"view", u"ビュー"},
    {u"materialized view", u"マテリアライズドビュー"},
    {u"foreign table", u"外部テーブル"},
    {u"composite type", u"型"},
    {u"table column", u"列"},
    {u"index column", u"列"},
    {u"view column", u"列"},
    {u"materialized view column", u"列"},
    {u"foreign table column", u"列"},
    {u"composite type column", u"属性"},
    {u"table constraint", u"制約"},
    {u"domain constraint", u"制約"},
    {u"default value", u"デフォルト値"},
    {u"trigger", u"トリガー"},
    {u"policy", u"ポリシー"},
    {u"rule", u"ルール"},
    {u"function", u"関数"},
    {u"procedure", u"プロシージャ"},
    {u"aggregate", u"集約関数"},
    {u"type", u"型"},
    {u"domain", u"ドメイン"},
    {u"schema", u"スキーマ"},
    {u"extension", u"拡張"},
    {u"publication", u"パブリケーション"},
    {u"publication relation", u"パブリケーションのテーブル"},
    {u"statistics object", u"拡張統計"},
    {u"event trigger", u"イベントトリガー"},
    {u"operator", u"演算子"},
    {u"operator class", u"演算子クラス"},
    {u"operator family", u"演算子族"},
    {u"cast", u"キャスト"},
    {u"collation", u"照合順序"},
    {u"conversion", u"変換"},
    {u"language", u"言語"},
    {u"transform", u"変換"},
};

// The kinds named as a part of a relation: the last name is the object's, the two before
// it the relation's schema and name.
bool partOfRelation(const QString &Type)
{
    // The suffix with its leading space catches every column kind, from "table column" to
    // "composite type column". A domain's constraint is left out on purpose of this test, as it
    // has no relation; DescribedObject handles it in a branch of its own.
    return Type.endsWith(u" column"_s) || Type == u"table constraint"_s || Type == u"default value"_s
           || Type == u"trigger"_s || Type == u"policy"_s || Type == u"rule"_s;
}

QString ourWord(const QString &Type)
{
    for (const TKindWord &word : kKindWords)
        if (Type == QStringView(word.Server))
            return QString::fromUtf16(word.Ours);
    // A kind the table does not list keeps the server's word, so a dependant is still reported
    // instead of vanishing from the list.
    return Type;
}

// Text that is empty or no JSON array gives an empty array, not an error. Callers can loop over
// the result directly: a json_agg over no rows, which is NULL in SQL, simply yields no entries.
QJsonArray jsonArray(const TDBQuery &Query, int Column)
{
    return QJsonDocument::fromJson(Query.Fields(Column)->AsString().toUtf8()).array();
}

// Reads the server's one-letter codes. Default stands in where the column has no text, as for the
// kinds whose CarriedSQL selects NULL there.
char charOf(const TDBQuery &Query, int Column, char Default)
{
    const QString text = Query.Fields(Column)->AsString();
    return text.isEmpty() ? Default : text.at(0).toLatin1();
}

// The semicolon goes on a line of its own, which is where SplitSQLScript cuts a script. Text must
// come without a terminator.
QStringList statement(const QString &Text)
{
    return {Text, u";"_s};
}

// Schema is the table's schema here: for an object on a table, Locate looks the table up by the
// same SCHEMA value.
QString tableTarget(const TCarriedObject &Object)
{
    return QuoteCatalogName(Object.Schema, Object.Table);
}

// The relation the object's ALTER TABLE statements are about.
QString relationTarget(const TCarriedObject &Object)
{
    // For an index, a constraint, a trigger and the like this is the table in Object.Table, so a
    // caller that wants the CLUSTER ON or REPLICA IDENTITY lines of an index must fill Table,
    // although CarriedTarget names the index without it.
    return relationKind(Object.Kind) ? QuoteCatalogName(Object.Schema, Object.Name) : tableTarget(Object);
}

// A column privilege's column list after its privilege, " (c)"; empty for the object's own.
QString columnOf(const TCarriedGrant &Grant)
{
    // The leading space belongs to the result, so callers append it straight to the privilege:
    // SELECT with column c becomes SELECT (c), and without a column it stays SELECT.
    return Grant.Column.isEmpty() ? QString() : u" ("_s + QuoteCatalogName(Grant.Column) + u')';
}

// A grantee as GRANT and REVOKE name it; an empty name is PUBLIC.
QString granteeName(const QString &Role)
{
    // PUBLIC must stay unquoted: in quotes it would be taken for the name of a role. The empty
    // name comes from CarriedSQL, which turns grantee oid 0 into ''.
    return Role.isEmpty() ? u"PUBLIC"_s : QuoteCatalogName(Role);
}

// Gives the bare statement without a semicolon, since CarriedByGrantors terminates it differently
// inside and outside a DO block. A SELECT on column c for an empty grantee, with the option, reads
// GRANT SELECT (c) ON ... TO PUBLIC WITH GRANT OPTION, apart from how the names are quoted.
QString grantLine(const QString &On, const TCarriedGrant &Grant)
{
    return u"GRANT "_s + Grant.Privilege + columnOf(Grant) + u" ON "_s + On + u" TO "_s + granteeName(Grant.Grantee)
           + (Grant.Grantable ? u" WITH GRANT OPTION"_s : QString());
}

// Revoked and what a REVOKE ... CASCADE of them takes along of All: what their grantees
// granted on from them, down the chain, and a table privilege's revoke takes the grantee's
// column privileges of the same kind from the same grantor. The owner's grant options
// never go, so nothing hangs on the owner's own rights.
QList<TCarriedGrant> takenWith(const QList<TCarriedGrant> &Revoked, const QList<TCarriedGrant> &All, const QString &Owner)
{
    QList<TCarriedGrant> taken = Revoked;
    // The list grows while it is walked, so each grant added gets its own turn and the chain is
    // followed to its end. Say owner o granted SELECT to a, a to b and b to c, and o's grant is
    // revoked: turn 0 adds a's grant to b, turn 1 adds b's grant to c, turn 2 adds nothing. It
    // ends because a grant already in the list is never added again. The index is needed too, as
    // appending may move the elements and spoil an iterator.
    for (qsizetype i = 0; i < taken.size(); ++i) {
        // A copy, not a reference: the append below may reallocate the list while this grant is
        // still being compared.
        const TCarriedGrant revoked = taken.at(i);
        for (const TCarriedGrant &grant : All) {
            // A revoke reaches only grants of the same privilege. One at table level (empty
            // Column) reaches those on any column, while a column's revoke reaches only grants on
            // that same column.
            if (grant.Privilege != revoked.Privilege || taken.contains(grant)
                || !(revoked.Column.isEmpty() || grant.Column == revoked.Column))
                continue;
            // PUBLIC cannot grant anything on, hence the test for an empty grantee. Leaving out
            // the owner keeps a revoke of the owner's own entry from sweeping up every grant the
            // owner ever made.
            const bool onFrom = !revoked.Grantee.isEmpty() && revoked.Grantee != Owner && grant.Grantor == revoked.Grantee;
            // A revoke touches only what its own grantor gave, so the same column privilege
            // granted by another role survives.
            const bool itsColumns = grant.Grantor == revoked.Grantor && grant.Grantee == revoked.Grantee;
            if (onFrom || itsColumns)
                taken << grant;
        }
    }
    return taken;
}

// The table-level rights Grants give Grantee, as their grantors, privileges and grant options
// in one order, to be compared.
QStringList rightsOf(const QList<TCarriedGrant> &Grants, const QString &Grantee)
{
    QStringList rights;
    // Column grants are skipped because the default list has none to compare them with;
    // holdsTheDefault asks holdsColumns about them. The separator \x1f keeps grantor and privilege
    // from running together, so an entry with grant option is the grantor, \x1f, SELECT, \x1f and
    // a star.
    for (const TCarriedGrant &grant : Grants)
        if (grant.Grantee == Grantee && grant.Column.isEmpty())
            rights << grant.Grantor + u'\x1f' + grant.Privilege + (grant.Grantable ? u"\x1f*"_s : QString());
    // An ACL lists its entries in the order they were granted, which may differ from the default's
    // order although the rights are the same.
    rights.sort();
    return rights;
}

bool holdsColumns(const QList<TCarriedGrant> &Grants, const QString &Grantee)
{
    // Covers what rightsOf leaves out: without this check a grantee with the default table rights
    // plus an extra column privilege would pass as unchanged, and that privilege would be lost.
    return std::any_of(Grants.cbegin(), Grants.cend(),
                       [&Grantee](const TCarriedGrant &Grant) { return Grant.Grantee == Grantee && !Grant.Column.isEmpty(); });
}

// Whether the grantee holds exactly what the server gives it on a new object: then nothing
// needs saying of it, and what is said of the owner need not name it.
bool holdsTheDefault(const TCarried &Carried, const QString &Grantee)
{
    // An empty default list means that the defaults were not read, not that there are none, so the
    // answer is false and the callers spell every right out. An empty Grantee asks about PUBLIC;
    // on a table, where neither list gives PUBLIC anything, two empty lists compare equal and the
    // answer is true.
    return !Carried.DefaultGrants.isEmpty() && !holdsColumns(Carried.Grants, Grantee)
           && rightsOf(Carried.Grants, Grantee) == rightsOf(Carried.DefaultGrants, Grantee);
}

// The kind's word for ALTER, COMMENT ON and SECURITY LABEL: they refuse a procedure named a
// function.
QString alterWord(const TCarriedObject &Object)
{
    return Object.Kind == TCarriedKind::Function && Object.Procedure ? u"PROCEDURE"_s : CarriedKindWord(Object.Kind);
}

// What ALTER ... DEPENDS ON EXTENSION names: a constraint's index stands for it.
QString extensionMarked(const TCarriedObject &Object)
{
    return Object.Kind == TCarriedKind::Constraint ? u"INDEX "_s + QuoteCatalogName(Object.Schema, Object.Name)
                                                   : alterWord(Object) + u' ' + CarriedTarget(Object);
}

} // namespace

TCarriedItems CarriedItemsOf(TCarriedKind Kind)
{
    return TCarriedItems::fromInt(rowOf(Kind).Items);
}

// In the order of kKinds, which begins with tables.
QList<TCarriedKind> CarriedKinds()
{
    QList<TCarriedKind> kinds;
    for (const TKindRow &row : kKinds)
        kinds << row.Kind;
    return kinds;
}

// Knows the kind alone, so a procedure comes out as FUNCTION; statements about one object take
// their word from alterWord, which also looks at Procedure.
QString CarriedKindWord(TCarriedKind Kind)
{
    return QString::fromUtf16(rowOf(Kind).Word);
}

// Turns a routine's oid into the names by which the other functions address it. Arguments is the
// server's own identity text, which Locate later compares letter by letter with the same server
// function's result, so it must not be reformatted on the way.
TCarriedObject CarriedRoutine(TDBConnection &Connection, quint32 Oid)
{
    // proisagg gave way to prokind in PostgreSQL 11. The older expression yields the same letters,
    // 'a' and 'f', so the code below reads one column whatever the server; 'p' cannot come from
    // it, as procedures too arrived with 11.
    const QString kind = Connection.ServerVersion() >= 110000 ? u"P.prokind::text"_s
                                                              : u"CASE WHEN P.proisagg THEN 'a' ELSE 'f' END"_s;
    TDBQuery query(&Connection);
    query.SetReadOnly(true);
    query.SetSQL(u"SELECT N.nspname, P.proname, pg_catalog.pg_get_function_identity_arguments(P.oid), "_s + kind
                 + u" FROM pg_catalog.pg_proc P JOIN pg_catalog.pg_namespace N ON N.oid = P.pronamespace "
                   "WHERE P.oid = CAST(:OID AS oid)"_s);
    query.ParamByName(u"OID"_s).SetAsString(QString::number(Oid));
    query.Open();
    const auto close = qScopeGuard([&query] { query.Close(); });
    TCarriedObject routine;
    routine.Kind = TCarriedKind::Function;
    // An oid that matches no routine gives a Function with empty names. Nothing is thrown, so a
    // caller has to look at the name to notice.
    if (query.Eof())
        return routine;
    const QString prokind = query.Fields(3)->AsString();
    // Every letter but 'a' counts as a function, among them 'p', which the Procedure flag then
    // tells apart, and 'w' for window functions.
    routine.Kind = prokind == u"a"_s ? TCarriedKind::Aggregate : TCarriedKind::Function;
    routine.Procedure = prokind == u"p"_s;
    routine.Schema = query.Fields(0)->AsString();
    routine.Name = query.Fields(1)->AsString();
    routine.Arguments = query.Fields(2)->AsString();
    return routine;
}

QString CarriedTarget(const TCarriedObject &Object)
{
    // A trigger t on table x of schema s becomes t ON s.x, the order COMMENT ON TRIGGER expects.
    // The name before ON takes no schema.
    if (onTable(Object.Kind))
        return QuoteCatalogName(Object.Name) + u" ON "_s + tableTarget(Object);
    const QString name = QuoteCatalogName(Object.Schema, Object.Name);
    // An aggregate without arguments has to be written agg(*), while a function without arguments
    // is written f(). Arguments goes in as it stands, since the server has already quoted what
    // needs it.
    if (Object.Kind == TCarriedKind::Function || Object.Kind == TCarriedKind::Aggregate)
        return name + u'(' + (Object.Kind == TCarriedKind::Aggregate && Object.Arguments.isEmpty() ? u"*"_s : Object.Arguments) + u')';
    return name;
}

QString CarriedGrantTarget(const TCarriedObject &Object)
{
    const bool procedure = Object.Kind == TCarriedKind::Function && Object.Procedure;
    // An aggregate's GrantWord is FUNCTION, as GRANT has no word for aggregates. Only procedures
    // need a word that differs from their row's.
    const QString word = procedure ? u"PROCEDURE"_s : QString::fromUtf16(rowOf(Object.Kind).GrantWord);
    // An empty result tells the caller that the kind has no privileges to grant.
    if (word.isEmpty())
        return QString();
    const QString name = QuoteCatalogName(Object.Schema, Object.Name);
    // No star for an aggregate here, unlike in CarriedTarget: it is granted on as a function, and
    // a function's empty argument list is ().
    if (Object.Kind == TCarriedKind::Function || Object.Kind == TCarriedKind::Aggregate)
        return word + u' ' + name + u'(' + Object.Arguments + u')';
    return word + u' ' + name;
}

QStringList CarriedAsRole(const QString &Role, const QStringList &Statements)
{
    // The body is dollar-quoted by a tag that nothing in it holds.
    const QString joined = Statements.join(u'\n') + u'\n' + Role;
    // The first candidate is $as_role$; if the statements or the role's name contain it,
    // $as_role1$ is tried, then $as_role2$ and so on. The text is finite, so a free tag is found.
    // Without this check a tag inside the body would end the quoted block early.
    QString tag = u"$as_role$"_s;
    for (int n = 1; joined.contains(tag); ++n)
        tag = u"$as_role"_s + QString::number(n) + u'$';
    // SET LOCAL ends with a transaction the DO may not be alone in: the role the session
    // had is set back for the rest of it, which, local too, leaves what the session itself
    // holds as it was.
    QStringList lines{u"DO "_s + tag, u"DECLARE"_s, u"    role_before text := pg_catalog.current_setting('role');"_s,
                      u"BEGIN"_s, u"    SET LOCAL ROLE "_s + QuoteCatalogName(Role) + u';'};
    // The statements must come without a terminator. The semicolon is put at the end of the
    // statement's line, not on its own, so a script split at lines holding only ";" is not cut
    // inside the block.
    for (const QString &statement : Statements)
        lines << u"    "_s + statement + u';';
    // The true makes the setting local to the transaction. Where no role was set, current_setting
    // gives 'none', and set_config takes that back as no role.
    lines << u"    PERFORM pg_catalog.set_config('role', role_before, true);"_s << u"END"_s << tag << u";"_s;
    return lines;
}

QStringList CarriedByGrantors(const QString &Owner, const QList<TGrantorStatement> &Statements)
{
    // The owner's statements and those without a grantor both map to an empty name and are written
    // plainly. PostgreSQL records a grant run by a superuser as the owner's, so no change of role
    // is needed for them.
    const auto grantorOf = [&Owner](const TGrantorStatement &Statement) {
        return Statement.Grantor == Owner ? QString() : Statement.Grantor;
    };
    QStringList lines;
    // Only neighbours are grouped and the order is kept, because a role can grant on only what an
    // earlier statement gave it. With owner o, the grantors o, a, a, o give one plain statement,
    // one DO block of two statements and one more plain statement.
    for (qsizetype begin = 0; begin < Statements.size();) {
        const QString grantor = grantorOf(Statements.at(begin));
        QStringList run;
        // The first test compares a statement with its own grantor and always holds, so every
        // round of the outer loop takes at least one statement.
        for (; begin < Statements.size() && grantorOf(Statements.at(begin)) == grantor; ++begin)
            run << Statements.at(begin).Statement;
        if (!grantor.isEmpty()) {
            lines << CarriedAsRole(grantor, run);
            continue;
        }
        for (const QString &statement : std::as_const(run))
            lines << statement << u";"_s;
    }
    return lines;
}

QStringList CarriedGrantLines(const QString &On, const QString &Owner, const QList<TCarriedGrant> &Grants)
{
    QList<TGrantorStatement> statements;
    statements.reserve(Grants.size());
    for (const TCarriedGrant &grant : Grants)
        statements.append({grant.Grantor, grantLine(On, grant)});
    return CarriedByGrantors(Owner, statements);
}

// The parameters are SQL expressions such as column names, not values, and are pasted in as they
// stand. The result is a scalar subquery giving a JSON array of type, names and arguments, which
// DescribedObject turns into text.
QString DescribedObjectColumn(const QString &ClassId, const QString &ObjId, const QString &ObjSubId)
{
    // A view's "_RETURN" rule is the view itself to the user.
    const QString view = u"(SELECT VR.ev_class FROM pg_catalog.pg_rewrite VR WHERE %1 = 'pg_catalog.pg_rewrite'::regclass "
                         "AND VR.oid = %2 AND VR.rulename = '_RETURN')"_s.arg(ClassId, ObjId);
    // %4 is NULL for everything but a "_RETURN" rule, so the address is normally that of %1 and
    // %2. For such a rule both are swapped together: the class becomes pg_class and the oid that
    // of the view. Swapping one without the other would look up the wrong object.
    return u"(SELECT json_build_array(A.type, A.object_names, A.object_args) FROM "
           "pg_catalog.pg_identify_object_as_address(CASE WHEN %4 IS NULL THEN %1 ELSE 'pg_catalog.pg_class'::regclass END, "
           "coalesce(%4, %2), %3) A)"_s.arg(ClassId, ObjId, ObjSubId, view);
}

QString DescribedObject(const QString &Column)
{
    // Text that does not parse gives an empty array, and reading past its end gives empty strings,
    // so a malformed address leads to a poor description but never to a failure.
    const QJsonArray address = QJsonDocument::fromJson(Column.toUtf8()).array();
    const QString type = address.at(0).toString();
    QStringList names;
    for (const QJsonValue &value : address.at(1).toArray())
        names << value.toString();
    QStringList arguments;
    for (const QJsonValue &value : address.at(2).toArray())
        arguments << value.toString();
    const bool typeName = type == u"type"_s || type == u"domain"_s;
    const auto quoted = [typeName](const QStringList &Names) {
        // A type's address is its name as format_type writes it, quoted already.
        if (typeName)
            return Names.join(u'.');
        QStringList parts;
        for (const QString &name : Names)
            parts << QuoteCatalogName(name, false);
        return parts.join(u'.');
    };
    // With the type "table column" and the names s, t and c, everything but the last name is
    // joined to the owner, giving "テーブル s.t の列 c". An address with fewer than three names falls
    // through to the plain form below.
    if (partOfRelation(type) && names.size() >= 3) {
        // A constraint of a domain names the domain as a type.
        const QString owner = type == u"domain constraint"_s ? u"ドメイン"_s : u"テーブル"_s;
        return u"%1 %2 の%3 %4"_s.arg(owner, quoted(names.mid(0, names.size() - 1)), ourWord(type),
                                     QuoteCatalogName(names.last(), false));
    }
    if (type == u"domain constraint"_s && names.size() >= 2)
        return u"ドメイン %1 の制約 %2"_s.arg(names.mid(0, names.size() - 1).join(u'.'), QuoteCatalogName(names.last(), false));
    QString text = ourWord(type) + u' ' + quoted(names);
    // Only routines show their arguments, since they may be overloaded; without any, the empty
    // pair of brackets still marks a routine.
    if (type == u"function"_s || type == u"procedure"_s || type == u"aggregate"_s)
        text += u'(' + arguments.join(u", "_s) + u')';
    return text;
}

QString CarriedStatisticsColumn(const QString &Rel, bool ByNumber)
{
    // Only targets set on purpose are wanted. -1, or NULL on servers that store it so, means the
    // default and is dropped, while 0 is kept because it turns statistics off for the column. The
    // number is cast to text since CarriedRelationAt reads it with toString(), which gives an
    // empty string for a JSON number.
    return u"(SELECT json_agg(json_build_array(%2, CA.attstattarget) ORDER BY CA.attnum) "
           "FROM pg_catalog.pg_attribute CA WHERE CA.attrelid = %1 AND CA.attnum > 0 AND NOT CA.attisdropped "
           "AND coalesce(CA.attstattarget, -1) >= 0)"_s.arg(Rel, ByNumber ? u"CA.attnum::text"_s : u"CA.attname"_s);
}

// Writes two entries of a select list; the caller adds the comma and the statistics column after
// them. Class is the alias of a pg_class row in the caller's query. The first entry is an
// aggregate without GROUP BY, so it gives a row even for a table without marked indexes, as ["d",
// null, null]. The publication arrays have three elements on every server that has publications:
// before 15 the column list and the filter are NULL, which keeps the positions CarriedRelationAt
// relies on.
QString CarriedRelationColumns(const QString &Class, int DBVer)
{
    // Few databases publish tables: the look at a relation's publications is skipped once for
    // all of them (a subquery of nothing of the row's, run once) where none are.
    const QString publications =
        DBVer >= 150000
            ? u"CASE WHEN (SELECT EXISTS (SELECT FROM pg_catalog.pg_publication_rel)) THEN "
              "(SELECT json_agg(json_build_array(CP.pubname, (SELECT json_agg(CA.attname ORDER BY CA.attnum) "
              "FROM pg_catalog.pg_attribute CA WHERE CA.attrelid = CU.prrelid AND CA.attnum = ANY (CU.prattrs)), "
              "pg_catalog.pg_get_expr(CU.prqual, CU.prrelid)) ORDER BY CP.pubname) "
              "FROM pg_catalog.pg_publication_rel CU JOIN pg_catalog.pg_publication CP ON CP.oid = CU.prpubid "
              "WHERE CU.prrelid = %1.oid) END"_s
        : DBVer >= 100000
            ? u"CASE WHEN (SELECT EXISTS (SELECT FROM pg_catalog.pg_publication_rel)) THEN "
              "(SELECT json_agg(json_build_array(CP.pubname, NULL, NULL) ORDER BY CP.pubname) "
              "FROM pg_catalog.pg_publication_rel CU JOIN pg_catalog.pg_publication CP ON CP.oid = CU.prpubid "
              "WHERE CU.prrelid = %1.oid) END"_s
            : u"NULL"_s;
    // The relation's own row gives its replica identity; one look at its marked indexes gives
    // the index it is clustered on and that of its replica identity. Aliases of their own:
    // Class names the caller's row, whose aliases these must not hide.
    return u"(SELECT json_build_array(%1.relreplident, max(CI.relname) FILTER (WHERE CX.indisclustered), "
           "max(CI.relname) FILTER (WHERE CX.indisreplident)) FROM pg_catalog.pg_index CX "
           "JOIN pg_catalog.pg_class CI ON CI.oid = CX.indexrelid "
           "WHERE CX.indrelid = %1.oid AND (CX.indisclustered OR CX.indisreplident)), "_s.arg(Class)
           + publications.arg(Class);
}

void CarriedRelationAt(const TDBQuery &Query, int First, TCarried &Carried)
{
    const QJsonArray marks = jsonArray(Query, First);
    const QString replica = marks.at(0).toString();
    // 'd' is the server's default identity. It also stands in when the object has no relation,
    // where the outer join leaves relreplident NULL.
    Carried.ReplicaKind = replica.isEmpty() ? 'd' : replica.at(0).toLatin1();
    Carried.ClusterIndex = marks.at(1).toString();
    Carried.ReplicaIndex = marks.at(2).toString();
    // Column names are quoted and bracketed at once, so a and b are kept as one text, (a, b),
    // ready to paste. An empty text means that the publication names no columns and covers the
    // whole table.
    for (const QJsonValue &value : jsonArray(Query, First + 1)) {
        const QJsonArray publication = value.toArray();
        QStringList columns;
        for (const QJsonValue &column : publication.at(1).toArray())
            columns << QuoteCatalogName(column.toString());
        Carried.Publications.append({publication.at(0).toString(),
                                     columns.isEmpty() ? QString() : u'(' + columns.join(u", "_s) + u')',
                                     publication.at(2).toString()});
    }
    // This column is not written by CarriedRelationColumns: every query read through this function
    // must select CarriedStatisticsColumn, or a NULL, directly after it.
    for (const QJsonValue &value : jsonArray(Query, First + 2)) {
        const QJsonArray column = value.toArray();
        Carried.Statistics.append({column.at(0).toString(), column.at(1).toInt()});
    }
}

// Builds one statement that returns at most one row per object found by Locate, with everything
// ReadCarried needs. Only the kind and the server version shape the text; the object's names come
// in later as parameters.
QString CarriedSQL(TCarriedKind Kind, int DBVer)
{
    const TKindRow &row = rowOf(Kind);
    const QString catalog = u"'pg_catalog."_s + QString::fromUtf16(row.Catalog) + u"'::regclass"_s;
    QString locate = QString::fromUtf16(row.Locate);
    // Only the function and aggregate rows hold this mark. They use it with opposite sense, so a
    // routine found as one kind is never found as the other.
    locate.replace(u"%AGG%"_s, DBVer >= 110000 ? u"P.prokind = 'a'"_s : u"P.proisagg"_s);
    const bool relation = relationKind(Kind);
    // WITH ORDINALITY keeps the order of the ACL, in which the grants are later replayed. pos puts
    // the object's own grants first, with 0, and the column grants after them by column number. A
    // NULL ACL explodes to no rows, so the reader cannot tell it from an empty one by this column;
    // the separate O.acl IS NULL tells them apart.
    const QString grants =
        u"(SELECT json_agg(json_build_array(pg_catalog.pg_get_userbyid(G.grantor), CASE WHEN G.grantee = 0 THEN '' "
        "ELSE pg_catalog.pg_get_userbyid(G.grantee) END, G.privilege_type, G.is_grantable, G.col) ORDER BY G.pos, G.n) "
        "FROM (SELECT E.*, '' AS col, 0 AS pos FROM pg_catalog.aclexplode(O.acl) WITH ORDINALITY E(grantor, grantee, privilege_type, is_grantable, n)"_s
        + (relation ? u" UNION ALL SELECT E.*, A.attname::text, A.attnum FROM pg_catalog.pg_attribute A, "
                      "pg_catalog.aclexplode(A.attacl) WITH ORDINALITY E(grantor, grantee, privilege_type, is_grantable, n) WHERE A.attrelid = O.oid AND A.attnum > 0 "
                      "AND NOT A.attisdropped"_s
                    : QString())
        + u") G)"_s;
    // A table's columns by name, an index's by number: ALTER INDEX takes numbers alone.
    const QString statistics = Kind == TCarriedKind::Index ? CarriedStatisticsColumn(u"O.idx"_s, true)
                               : relation                  ? CarriedStatisticsColumn(u"O.oid"_s, false)
                                                           : u"NULL"_s;
    // The server's own idea of a new object's privileges, which the owner's rights are
    // measured against.
    const QString defaults =
        row.AclKind && DBVer >= 90200
            ? u"(SELECT json_agg(json_build_array(pg_catalog.pg_get_userbyid(D.grantor), CASE WHEN D.grantee = 0 THEN '' "
              "ELSE pg_catalog.pg_get_userbyid(D.grantee) END, D.privilege_type, D.is_grantable)) "
              "FROM pg_catalog.aclexplode(pg_catalog.acldefault('%1', O.own)) D)"_s.arg(QChar(row.AclKind))
            : u"NULL"_s;
    // Tables have the Enabled item too but no letter here: theirs means row security, which has
    // two columns of its own.
    const QString enabled = Kind == TCarriedKind::Trigger ? u"(SELECT T.tgenabled FROM pg_catalog.pg_trigger T WHERE T.oid = O.oid)"_s
                            : Kind == TCarriedKind::Rule
                                ? u"(SELECT R.ev_enabled FROM pg_catalog.pg_rewrite R WHERE R.oid = O.oid)"_s
                                : u"NULL"_s;
    // What hangs on the object, and for a constraint on its index (a foreign key uses the
    // index, not the constraint). A view depends through its "_RETURN" rule, which is the
    // view itself to the user; the object's own parts (a table's constraints, a view's rule)
    // are no dependants of it.
    const QString dependants =
        u"(SELECT json_agg(Q.what ORDER BY Q.what) FROM (SELECT DISTINCT "_s
        + DescribedObjectColumn(u"Y.classid"_s, u"Y.objid"_s, u"0"_s)
        + u"::text AS what FROM pg_catalog.pg_depend D LEFT JOIN pg_catalog.pg_rewrite RW "
          "ON D.classid = 'pg_catalog.pg_rewrite'::regclass AND RW.oid = D.objid AND RW.rulename = '_RETURN' "
          "CROSS JOIN LATERAL (SELECT CASE WHEN RW.oid IS NULL THEN D.classid ELSE 'pg_catalog.pg_class'::regclass "
          "END AS classid, coalesce(RW.ev_class, D.objid) AS objid) Y WHERE D.deptype = 'n' AND "
          "((D.refclassid = "_s
        + catalog
        + u" AND D.refobjid = O.oid) OR (D.refclassid = 'pg_catalog.pg_class'::regclass AND D.refobjid = O.idx "
          "AND O.idx <> O.oid)) AND NOT (Y.classid = "_s
        + catalog
        + u" AND Y.objid = O.oid) AND NOT (Y.classid = 'pg_catalog.pg_constraint'::regclass AND EXISTS (SELECT FROM "
          "pg_catalog.pg_constraint K WHERE K.oid = Y.objid AND K.conrelid = O.rel AND O.rel <> 0 "
          "AND (K.oid = O.oid OR O.rel = O.oid)))) Q)"_s;
    // The select list must follow TCarriedCol entry by entry. pg_class is joined from the outside
    // because functions, types and domains have rel 0: an inner join would lose their row and make
    // them look missing. The index comment is asked for only where idx differs from oid, so an
    // index does not report its own comment twice. The two row security columns are filled only
    // where the object is itself the relation, otherwise a trigger would report its table's.
    return u"WITH O AS ("_s + locate + u") SELECT "_s
           // ccComment .. ccGrants
           + u"(SELECT D.description FROM pg_catalog.pg_description D WHERE D.objoid = O.oid AND D.classoid = "_s
           + catalog + u" AND D.objsubid = 0), pg_catalog.pg_get_userbyid(O.own), "
                       "O.own IS NOT NULL AND O.own <> (SELECT R.oid FROM pg_catalog.pg_roles R WHERE R.rolname = current_user), "
                       "O.acl IS NULL, "_s
           + grants
           // ccIndexComment .. ccStatistics
           + u", (SELECT D.description FROM pg_catalog.pg_description D WHERE D.objoid = O.idx AND O.idx <> O.oid "
               "AND D.classoid = 'pg_catalog.pg_class'::regclass AND D.objsubid = 0), "
               "coalesce((SELECT X.indisclustered FROM pg_catalog.pg_index X WHERE X.indexrelid = O.idx), false), "
               "coalesce((SELECT X.indisreplident FROM pg_catalog.pg_index X WHERE X.indexrelid = O.idx), false), "_s
           + CarriedRelationColumns(u"ORC"_s, DBVer) + u", "_s + statistics
           + u", (SELECT json_agg(json_build_array(L.provider, L.label) ORDER BY L.provider) FROM "
               "pg_catalog.pg_seclabel L WHERE L.objoid = O.oid AND L.classoid = "_s
           + catalog + u" AND L.objsubid = 0), "_s + dependants
           + u", (SELECT E.extname FROM pg_catalog.pg_depend D JOIN pg_catalog.pg_extension E ON E.oid = D.refobjid "
               "WHERE D.classid = "_s
           + catalog + u" AND D.objid = O.oid AND D.deptype = 'e' LIMIT 1), "_s + enabled
           + u", (SELECT C.relrowsecurity FROM pg_catalog.pg_class C WHERE C.oid = O.oid AND O.rel = O.oid), "
               "(SELECT C.relforcerowsecurity FROM pg_catalog.pg_class C WHERE C.oid = O.oid AND O.rel = O.oid), "_s
           // A constraint cannot depend on an extension; its index can.
           + (Kind == TCarriedKind::Constraint
                  ? CarriedExtensionDependencesColumn(u"'pg_catalog.pg_class'::regclass"_s, u"O.idx"_s)
                  : CarriedExtensionDependencesColumn(catalog, u"O.oid"_s))
           + u", "_s + defaults + u", current_user FROM O LEFT JOIN pg_catalog.pg_class ORC ON ORC.oid = O.rel"_s;
}

// Dependency type 'x' is the mark ALTER ... DEPENDS ON EXTENSION leaves, unlike 'e', by which
// CarriedSQL finds the extension an object is a member of. Catalog and Oid are SQL expressions
// from the caller's query and must belong together.
QString CarriedExtensionDependencesColumn(const QString &Catalog, const QString &Oid)
{
    // Few objects depend on an extension so: where none does, the look per object is skipped
    // once for all of them, by the index of what the marks refer to.
    return u"CASE WHEN (SELECT EXISTS (SELECT FROM pg_catalog.pg_depend XD "
           "WHERE XD.refclassid = 'pg_catalog.pg_extension'::regclass AND XD.deptype = 'x')) THEN "
           "(SELECT json_agg(E.extname ORDER BY E.extname) FROM pg_catalog.pg_depend D JOIN pg_catalog.pg_extension E "
           "ON E.oid = D.refobjid WHERE D.classid = "_s
           + Catalog + u" AND D.objid = "_s + Oid
           + u" AND D.refclassid = 'pg_catalog.pg_extension'::regclass AND D.deptype = 'x') END"_s;
}

// The names come back as stored, unquoted; whoever writes them into a statement quotes them.
QStringList CarriedExtensionDependencesAt(const TDBQuery &Query, int Column)
{
    QStringList extensions;
    for (const QJsonValue &value : jsonArray(Query, Column))
        extensions << value.toString();
    return extensions;
}

TCarried ReadCarried(TDBConnection &Connection, const TCarriedObject &Object)
{
    TDBQuery query(&Connection);
    query.SetReadOnly(true);
    query.SetSQL(CarriedSQL(Object.Kind, Connection.ServerVersion()));
    const auto setParam = [&query](const QString &Param, const QString &Value) {
        // The statements differ in the parameters they use: a view's has no TBLNAME, a trigger's
        // has no ARGS. The colon is part of the search, so NAME is not mistaken for the end of
        // :TBLNAME.
        if (query.SQL().contains(u':' + Param))
            query.ParamByName(Param).SetAsString(Value);
    };
    setParam(u"SCHEMA"_s, Object.Schema);
    setParam(u"NAME"_s, Object.Name);
    setParam(u"TBLNAME"_s, Object.Table);
    setParam(u"ARGS"_s, Object.Arguments);
    query.Open();
    const auto close = qScopeGuard([&query] { query.Close(); });
    TCarried carried;
    // No such object: the result goes back before Found is set, and the guard above closes the
    // query on this path as well.
    if (query.Eof())
        return carried;
    carried.Found = true;
    // Assigned only when there is a comment, so that a null string means none. CarriedResetLines
    // tests isNull() to decide whether there is a comment to remove.
    if (!query.Fields(ccComment)->IsNull())
        carried.Comment = query.Fields(ccComment)->AsString();
    carried.Owner = query.Fields(ccOwner)->AsString();
    carried.OtherOwner = query.Fields(ccOtherOwner)->AsBoolean();
    carried.AclNull = query.Fields(ccAclNull)->AsBoolean();
    // The positions repeat the order of json_build_array in CarriedSQL: grantor, grantee,
    // privilege, grant option, column. The first two are role names, with an empty grantee for
    // PUBLIC.
    for (const QJsonValue &value : jsonArray(query, ccGrants)) {
        const QJsonArray grant = value.toArray();
        carried.Grants.append({grant.at(0).toString(), grant.at(1).toString(), grant.at(2).toString(),
                               grant.at(3).toBool(), grant.at(4).toString()});
    }
    if (!query.Fields(ccIndexComment)->IsNull())
        carried.IndexComment = query.Fields(ccIndexComment)->AsString();
    carried.Clustered = query.Fields(ccClustered)->AsBoolean();
    carried.ReplicaIdentity = query.Fields(ccReplicaIdentity)->AsBoolean();
    // For an index or a constraint these are facts of its table, so ClusterIndex may name a
    // different index. Whether this very index is the clustered one is told by Clustered, read
    // just above.
    CarriedRelationAt(query, ccClusterIndex, carried);
    // Only a table is a member of publications.
    if (Object.Kind != TCarriedKind::Table)
        carried.Publications.clear();
    for (const QJsonValue &value : jsonArray(query, ccLabels)) {
        const QJsonArray label = value.toArray();
        carried.Labels.append({label.at(0).toString(), label.at(1).toString()});
    }
    // Each element is itself JSON text, because the query casts the address to text to sort it and
    // drop duplicates; DescribedObject parses it a second time.
    for (const QJsonValue &value : jsonArray(query, ccDependants))
        carried.Dependants << DescribedObject(value.toString());
    carried.Extension = query.Fields(ccExtension)->AsString();
    // 'O' is the ordinary enabled state, for which CarriedLines writes nothing.
    carried.Enabled = charOf(query, ccEnabled, 'O');
    carried.RowSecurity = query.Fields(ccRowSecurity)->AsBoolean();
    carried.ForceRowSecurity = query.Fields(ccForceRowSecurity)->AsBoolean();
    carried.ExtensionDependences = CarriedExtensionDependencesAt(query, ccExtensionDependences);
    // Four elements, not five: the server's defaults concern the object as a whole, so the column
    // is left empty.
    for (const QJsonValue &value : jsonArray(query, ccDefaultGrants)) {
        const QJsonArray grant = value.toArray();
        carried.DefaultGrants.append(
            {grant.at(0).toString(), grant.at(1).toString(), grant.at(2).toString(), grant.at(3).toBool(), {}});
    }
    carried.CurrentUser = query.Fields(ccCurrentUser)->AsString();
    return carried;
}

QStringList CarriedLines(const TCarriedObject &Object, const TCarried &Carried, TCarriedItems Items)
{
    // Items the kind cannot carry are dropped without a word, so a caller may ask for more than
    // applies.
    Items &= CarriedItemsOf(Object.Kind);
    const QString word = alterWord(Object);
    const QString target = CarriedTarget(Object);
    QStringList lines;
    TCommentAndOwner facts;
    if (Items.testFlag(I::Comment))
        facts.Comment = Carried.Comment;
    if (Items.testFlag(I::Owner)) {
        facts.Owner = Carried.Owner;
        facts.OtherOwner = Carried.OtherOwner;
    }
    // The owner comes before the grants. Changing it afterwards would rewrite the grants just made
    // in the old owner's name, and the plain GRANT lines count on the final owner being in place.
    lines << CommentAndOwnerLines(word, target, facts);
    // A constraint's index is named after it and lives in its table's schema.
    const QString indexName = Object.Kind == TCarriedKind::Index || Object.Kind == TCarriedKind::Constraint
                                  ? Object.Name
                                  : QString();
    // The constraint and its index are two objects to the server, each with its own comment, so
    // the index's has to be given back by a second statement.
    if (Object.Kind == TCarriedKind::Constraint && Items.testFlag(I::Comment))
        lines << CommentAndOwnerLines(u"INDEX"_s, QuoteCatalogName(Object.Schema, indexName),
                                      {Carried.IndexComment, {}, false});
    if (Items.testFlag(I::Grants))
        for (const TCarriedGrantRun &run : CarriedGrantRuns(Object, Carried))
            lines << run.Lines;
    // An index column is its number and goes in unquoted, as in ALTER COLUMN 1 SET STATISTICS 500;
    // a table's column is a name and is quoted.
    if (Items.testFlag(I::Statistics))
        for (const TCarriedStatistics &column : Carried.Statistics)
            lines << statement(u"ALTER "_s + word + u' ' + target + u" ALTER COLUMN "_s
                               + (Object.Kind == TCarriedKind::Index ? column.Column : QuoteCatalogName(column.Column))
                               + u" SET STATISTICS "_s + QString::number(column.Target));
    // Used for what is set on the relation rather than on the object. For an index or a constraint
    // it names the table, never the index.
    const QString relation = u"ALTER "_s + (Object.Kind == TCarriedKind::MatView ? u"MATERIALIZED VIEW"_s : u"TABLE"_s)
                             + u' ' + relationTarget(Object);
    if (Items.testFlag(I::Cluster)) {
        // An index or constraint writes the line only if it was itself the clustered one. A table
        // or materialized view names the index found for it, and that index must exist again
        // before the line runs.
        const QString index = indexName.isEmpty() ? Carried.ClusterIndex : (Carried.Clustered ? indexName : QString());
        if (!index.isEmpty())
            lines << statement(relation + u" CLUSTER ON "_s + QuoteCatalogName(index));
    }
    // The default 'd' gets no line, as a new table starts with it. 'i' without an index name gets
    // none either: the statement would have nothing to name.
    if (Items.testFlag(I::ReplicaIdentity)) {
        if (!indexName.isEmpty()) {
            if (Carried.ReplicaIdentity)
                lines << statement(relation + u" REPLICA IDENTITY USING INDEX "_s + QuoteCatalogName(indexName));
        } else if (Carried.ReplicaKind == 'n') {
            lines << statement(relation + u" REPLICA IDENTITY NOTHING"_s);
        } else if (Carried.ReplicaKind == 'f') {
            lines << statement(relation + u" REPLICA IDENTITY FULL"_s);
        } else if (Carried.ReplicaKind == 'i' && !Carried.ReplicaIndex.isEmpty()) {
            lines << statement(relation + u" REPLICA IDENTITY USING INDEX "_s + QuoteCatalogName(Carried.ReplicaIndex));
        }
    }
    if (Items.testFlag(I::Enabled)) {
        if (Object.Kind == TCarriedKind::Table) {
            if (Carried.RowSecurity)
                lines << statement(relation + u" ENABLE ROW LEVEL SECURITY"_s);
            if (Carried.ForceRowSecurity)
                lines << statement(relation + u" FORCE ROW LEVEL SECURITY"_s);
        } else {
            // The ordinary state 'O' is not in the list, so an enabled trigger or rule adds
            // nothing. For 'D', a trigger t on table x of schema s gives ALTER TABLE s.x DISABLE
            // TRIGGER t; word supplies TRIGGER or RULE.
            static const struct {
                char State;
                const char16_t *Clause;
            } states[] = {{'D', u" DISABLE "}, {'R', u" ENABLE REPLICA "}, {'A', u" ENABLE ALWAYS "}};
            for (const auto &state : states)
                if (Carried.Enabled == state.State)
                    lines << statement(u"ALTER TABLE "_s + tableTarget(Object) + QString::fromUtf16(state.Clause) + word
                                       + u' ' + QuoteCatalogName(Object.Name));
        }
    }
    // ONLY adds the table itself without the tables that inherit from it. Columns already has its
    // brackets and quotes, while the filter gets its brackets here.
    if (Items.testFlag(I::Publication))
        for (const TCarriedPublication &publication : Carried.Publications)
            lines << statement(u"ALTER PUBLICATION "_s + QuoteCatalogName(publication.Name) + u" ADD TABLE ONLY "_s
                               + relationTarget(Object)
                               + (publication.Columns.isEmpty() ? QString() : u' ' + publication.Columns)
                               + (publication.Where.isEmpty() ? QString() : u" WHERE ("_s + publication.Where + u')'));
    if (Items.testFlag(I::ExtensionDependence))
        for (const QString &extension : Carried.ExtensionDependences)
            lines << statement(u"ALTER "_s + extensionMarked(Object) + u" DEPENDS ON EXTENSION "_s
                               + QuoteCatalogName(extension));
    if (Items.testFlag(I::SecurityLabel))
        for (const TCarriedLabel &label : Carried.Labels)
            lines << statement(u"SECURITY LABEL FOR "_s + QuoteCatalogName(label.Provider) + u" ON "_s
                               + word + u' ' + target + u" IS "_s + QuoteLiteral(label.Label));
    return lines;
}

QList<TCarriedGrantRun> CarriedGrantRuns(const TCarriedObject &Object, const TCarried &Carried)
{
    // A NULL ACL means that no privilege was ever changed, so there is nothing to replay. The
    // empty list differs from a list holding just the opening run, which would revoke PUBLIC's
    // rights.
    if (Carried.AclNull || !CarriedItemsOf(Object.Kind).testFlag(I::Grants))
        return {};
    const QString on = CarriedGrantTarget(Object);
    // The new object starts from the default privileges; the old one had its own list. An
    // owner that holds what every owner holds is not named: its rights then go with the
    // owner the lines before give the object.
    TCarriedGrantRun first;
    // Needed even when PUBLIC held nothing: a new function, for one, can be run by PUBLIC from the
    // start. What PUBLIC did hold is granted again by a later run.
    first.Lines << statement(u"REVOKE ALL ON "_s + on + u" FROM PUBLIC"_s);
    QList<TCarriedGrant> grants = Carried.Grants;
    if (holdsTheDefault(Carried, Carried.Owner))
        grants.removeIf([&Carried](const TCarriedGrant &Grant) {
            // Removed from the working copy, so no later run grants these again. The column test
            // is for safety of meaning only, as holdsTheDefault has already ruled out column
            // grants of the owner.
            return Grant.Grantee == Carried.Owner && Grant.Column.isEmpty();
        });
    else if (!Carried.Owner.isEmpty())
        first.Lines << statement(u"REVOKE ALL ON "_s + on + u" FROM "_s + QuoteCatalogName(Carried.Owner));
    first.Reset = CarriedResetLines(Object, Carried, I::Grants);
    // The first run clears the ground for all the others, so every grant still in the working copy
    // counts as taken with it.
    first.Taken = grants;
    QList<TCarriedGrantRun> runs{first};
    // The runs CarriedByGrantors writes: each GRANT of the owner alone, a block for the
    // grants of another grantor in a row.
    for (qsizetype begin = 0; begin < grants.size();) {
        TCarriedGrantRun run;
        const QString grantor = grants.at(begin).Grantor;
        // The first grant is always taken, so begin moves on in every round. A grant of the owner
        // then ends its run at once, while another grantor's run goes on as long as the grantor
        // stays the same. With owner o, the grantors o, o, a, a give runs of one, one and two
        // grants, which makes four runs with the opening one.
        do
            run.Grants << grants.at(begin++);
        while (grantor != Carried.Owner && begin < grants.size() && grants.at(begin).Grantor == grantor);
        run.Lines = CarriedGrantLines(on, Carried.Owner, run.Grants);
        QList<TGrantorStatement> revokes;
        // Each REVOKE carries the grantor of its GRANT, because a role can take back only what it
        // granted itself. CASCADE is needed where the grantee has granted the right on; without it
        // the server refuses.
        for (const TCarriedGrant &grant : std::as_const(run.Grants))
            revokes.append({grant.Grantor, u"REVOKE "_s + grant.Privilege + columnOf(grant) + u" ON "_s + on + u" FROM "_s
                                               + granteeName(grant.Grantee) + u" CASCADE"_s});
        run.Reset = CarriedByGrantors(Carried.Owner, revokes);
        // The CASCADE may reach grants of other runs, so the whole working copy is searched, not
        // just this run. Taken tells the caller which grants are gone after Reset.
        run.Taken = takenWith(run.Grants, grants, Carried.Owner);
        runs << run;
    }
    return runs;
}

TCarriedItems CarriedReplaceForgets(TCarriedKind Kind)
{
    // The server drops a routine's dependencies when it replaces it, all but its extension
    // membership.
    return Kind == TCarriedKind::Function ? TCarriedItems(I::ExtensionDependence) : TCarriedItems();
}

QStringList CarriedResetLines(const TCarriedObject &Object, const TCarried &Carried, TCarriedItems Items)
{
    Items &= CarriedItemsOf(Object.Kind);
    // An owner changed while the object holds its grants would take them along, and the
    // grants the lines then give would come twice, from two grantors.
    if (Items.testFlag(I::Owner))
        Items |= CarriedItemsOf(Object.Kind) & I::Grants;
    const QString word = alterWord(Object);
    const QString target = CarriedTarget(Object);
    QStringList lines;
    if (Items.testFlag(I::Grants) && !Carried.AclNull) {
        const QString on = CarriedGrantTarget(Object);
        // An empty name stands for PUBLIC.
        const bool publicAsNew = holdsTheDefault(Carried, QString());
        // Everything granted goes, what the grantees granted on with it.
        QStringList from;
        // Each grantee is listed once, however many grants it holds. The owner is dealt with
        // separately below, and PUBLIC is passed over when it already has exactly its default.
        for (const TCarriedGrant &grant : Carried.Grants)
            if (grant.Grantee != Carried.Owner && !(grant.Grantee.isEmpty() && publicAsNew)
                && !from.contains(granteeName(grant.Grantee)))
                from << granteeName(grant.Grantee);
        // With no one to name there is no statement, since FROM needs at least one role.
        if (!from.isEmpty())
            lines << statement(u"REVOKE ALL ON "_s + on + u" FROM "_s + from.join(u", "_s) + u" CASCADE"_s);
        // GRANT ALL alone would leave the owner's column privileges in place; a table's REVOKE ALL
        // takes those too, so the pair ends at the full set and nothing more.
        if (!holdsTheDefault(Carried, Carried.Owner) && !Carried.Owner.isEmpty())
            lines << statement(u"REVOKE ALL ON "_s + on + u" FROM "_s + granteeName(Carried.Owner))
                  << statement(u"GRANT ALL ON "_s + on + u" TO "_s + granteeName(Carried.Owner));
        // PUBLIC was revoked above or lacked something, so its default rights are granted anew,
        // such as EXECUTE on a function. On a table the default gives it nothing, the list stays
        // empty and no line is written.
        if (!publicAsNew) {
            QStringList privileges;
            for (const TCarriedGrant &grant : Carried.DefaultGrants)
                if (grant.Grantee.isEmpty())
                    privileges << grant.Privilege;
            if (!privileges.isEmpty())
                lines << statement(u"GRANT "_s + privileges.join(u", "_s) + u" ON "_s + on + u" TO PUBLIC"_s);
        }
    }
    // After the grants are reset, so that none moves along to the new owner. OtherOwner is false
    // when the object already belongs to the current user, and then nothing has to change.
    if (Items.testFlag(I::Owner) && Carried.OtherOwner && !Carried.CurrentUser.isEmpty())
        lines << statement(u"ALTER "_s + word + u' ' + target + u" OWNER TO "_s + QuoteCatalogName(Carried.CurrentUser));
    if (Items.testFlag(I::Comment)) {
        if (!Carried.Comment.isNull())
            lines << statement(u"COMMENT ON "_s + word + u' ' + target + u" IS NULL"_s);
        // The index behind a constraint keeps its own comment when the constraint's is removed.
        if (Object.Kind == TCarriedKind::Constraint && !Carried.IndexComment.isNull())
            lines << statement(u"COMMENT ON INDEX "_s + QuoteCatalogName(Object.Schema, Object.Name) + u" IS NULL"_s);
    }
    // IS NULL removes the label of the named provider only, so every provider that has one gets
    // its own statement.
    if (Items.testFlag(I::SecurityLabel))
        for (const TCarriedLabel &label : Carried.Labels)
            lines << statement(u"SECURITY LABEL FOR "_s + QuoteCatalogName(label.Provider) + u" ON "_s + word + u' '
                               + target + u" IS NULL"_s);
    if (Items.testFlag(I::ExtensionDependence))
        for (const QString &extension : Carried.ExtensionDependences)
            lines << statement(u"ALTER "_s + extensionMarked(Object) + u" NO DEPENDS ON EXTENSION "_s
                               + QuoteCatalogName(extension));
    return lines;
}

// Lists what no statement in CarriedLines can restore: objects that depend on this one, and its
// membership in an extension. An empty list means nothing of that sort is attached.
QStringList CarriedLosses(const TCarried &Carried)
{
    QStringList losses;
    for (const QString &dependant : Carried.Dependants)
        losses << u"%1（これに依存しています）"_s.arg(dependant);
    if (!Carried.Extension.isEmpty())
        losses << u"拡張 %1 に属していること"_s.arg(QuoteCatalogName(Carried.Extension, false));
    return losses;
}

QString CarriedRefusal(const TCarried &Carried)
{
    const QStringList losses = CarriedLosses(Carried);
    // An empty string means that nothing stands against dropping and creating the object again;
    // any other result is the message to show.
    if (losses.isEmpty())
        return QString();
    return u"次のものは作り直したオブジェクトに引き継げないため、削除して作り直すことはできません。\n\n"_s
           + ShortList(losses);
}
