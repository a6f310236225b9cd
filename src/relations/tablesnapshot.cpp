// The table's snapshot for the re-creation's stale check: one table of properties drives
// both the statement and the names the message gives them.
#include "relations/tablesnapshot.h"

#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/tablecatalog.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Where the objects of a kind come from: its rows (T is the table's oid), the name of each.
struct TKindSource {
    TSnapshotKind Kind;
    const char16_t *Label;
    const char16_t *Name;       // an expression of the name; QuotedName: already quoted
    bool QuotedName;
    const char16_t *From;
    const char16_t *Where;
    std::optional<TServerFeature> Needs;
};

constexpr TKindSource Sources[] = {
    {TSnapshotKind::Table, u"テーブル", u"''", false, u"pg_class C JOIN t ON C.oid = t.oid", u"true", {}},
    {TSnapshotKind::Column, u"列", u"A.attname", false,
     u"pg_attribute A JOIN t ON A.attrelid = t.oid LEFT JOIN pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum",
     u"A.attnum > 0 AND NOT A.attisdropped", {}},
    {TSnapshotKind::Constraint, u"制約", u"K.conname", false, u"pg_constraint K JOIN t ON K.conrelid = t.oid", u"true", {}},
    {TSnapshotKind::Index, u"インデックス", u"I.relname", false,
     u"pg_index X JOIN t ON X.indrelid = t.oid JOIN pg_class I ON I.oid = X.indexrelid", u"true", {}},
    {TSnapshotKind::Trigger, u"トリガー", u"G.tgname", false, u"pg_trigger G JOIN t ON G.tgrelid = t.oid",
     u"NOT G.tgisinternal", TServerFeature::InternalTriggers},
    {TSnapshotKind::Policy, u"ポリシー", u"P.polname", false, u"pg_policy P JOIN t ON P.polrelid = t.oid", u"true",
     TServerFeature::RowSecurity},
    {TSnapshotKind::ReferencingKey, u"参照する外部キー", u"quote_ident(K.conname) || ' ON ' || quote_ident(RN.nspname) || '.' || quote_ident(R.relname)", true,
     u"pg_constraint K JOIN t ON K.confrelid = t.oid JOIN pg_class R ON R.oid = K.conrelid "
     u"JOIN pg_namespace RN ON RN.oid = R.relnamespace",
     u"K.contype = 'f' AND K.conrelid <> K.confrelid", {}},
    {TSnapshotKind::OwnedSequence, u"所有するシーケンス", u"quote_ident(SN.nspname) || '.' || quote_ident(S.relname)", true,
     u"pg_depend DP JOIN t ON DP.refobjid = t.oid JOIN pg_class S ON S.oid = DP.objid AND S.relkind = 'S' "
     u"JOIN pg_namespace SN ON SN.oid = S.relnamespace "
     u"JOIN pg_attribute A ON A.attrelid = DP.refobjid AND A.attnum = DP.refobjsubid",
     u"DP.classid = 'pg_class'::regclass AND DP.refclassid = 'pg_class'::regclass AND DP.deptype = 'a'", {}},
};

// One property of the objects of a kind: its code, what the message calls it, and the
// expression that reads it (over the kind's rows).
struct TProperty {
    TSnapshotKind Kind;
    const char16_t *Code;
    const char16_t *Label;
    const char16_t *Expression;
    std::optional<TServerFeature> Needs;
    // Written where the expression lives with the rule it follows; Expression is then empty.
    QString (*Built)() = nullptr;
};

// Only the options a statement may set: the re-creation writes back no others, and some
// server releases keep options of their own on every column.
QString ColumnOptionsText()
{
    return SettableColumnOptionsText(u"A.attoptions"_s);
}

// Definitions are compared as the catalogs store them (oids, node trees), never deparsed:
// the stored text changes exactly when the definition does, reads the same whatever the
// session's search path, and spares the server deparsing every constraint and index at each
// 作成. An object's fields go as one row value, which keeps an empty field in its place.
//
// A node tree also keeps where each part stood in the statement that wrote it (":location
// 42"), for the server's error messages alone: the same default set again by another
// statement, or written with other blanks, is the same default. Those are left out, and
// nothing else: a name inside a tree has its blanks escaped, so no name holds " :location ".
QString NodeText(const QString &Column)
{
    return u"regexp_replace(%1::text, ' :location -?[0-9]+', '', 'g')"_s.arg(Column);
}

QString ConstraintDefinition()
{
    return u"ROW(K.contype, K.condeferrable, K.condeferred, K.convalidated, K.connoinherit, K.conkey::text, "
           "K.confrelid, K.confkey::text, K.confupdtype, K.confdeltype, K.confmatchtype, K.conexclop::text, "_s
           + NodeText(u"K.conbin"_s) + u")::text"_s;
}

QString ColumnDefault()
{
    return NodeText(u"D.adbin"_s);
}

QString PartitionKey()
{
    return u"(SELECT ROW(PT.partstrat, PT.partattrs::text, PT.partclass::text, PT.partcollation::text, "_s
           + NodeText(u"PT.partexprs"_s) + u")::text FROM pg_partitioned_table PT WHERE PT.partrelid = C.oid)"_s;
}

QString PartitionBound()
{
    return NodeText(u"C.relpartbound"_s);
}

QString IndexDefinition()
{
    return u"ROW(I.relam, X.indisunique, X.indisprimary, X.indisexclusion, X.indimmediate, X.indkey::text, "
           "X.indclass::text, X.indcollation::text, X.indoption::text, "_s
           + NodeText(u"X.indexprs"_s) + u", "_s + NodeText(u"X.indpred"_s)
           + u", array_to_string(I.reloptions, ','))::text"_s;
}

QString TriggerDefinition()
{
    return u"ROW(G.tgtype, G.tgfoid, G.tgargs::text, G.tgattr::text, "_s + NodeText(u"G.tgqual"_s)
           + u", G.tgconstraint, G.tgdeferrable, G.tginitdeferred, G.tgconstrrelid)::text"_s;
}

QString PolicyDefinition()
{
    return u"ROW(P.polcmd, P.polroles::text, "_s + NodeText(u"P.polqual"_s) + u", "_s + NodeText(u"P.polwithcheck"_s)
           + u")::text"_s;
}

constexpr TProperty Properties[] = {
    {TSnapshotKind::Table, u"comment", u"コメント", u"obj_description(C.oid, 'pg_class')", {}},
    {TSnapshotKind::Table, u"owner", u"所有者", u"pg_get_userbyid(C.relowner)", {}},
    {TSnapshotKind::Table, u"acl", u"権限", u"C.relacl", {}},
    {TSnapshotKind::Table, u"options", u"格納パラメータ", u"array_to_string(C.reloptions, ',')", {}},
    {TSnapshotKind::Table, u"toastoptions", u"TOAST の格納パラメータ",
     u"(SELECT array_to_string(TC.reloptions, ',') FROM pg_class TC WHERE TC.oid = C.reltoastrelid)", {}},
    {TSnapshotKind::Table, u"persistence", u"永続性", u"C.relpersistence", TServerFeature::UnloggedTables},
    {TSnapshotKind::Table, u"tablespace", u"テーブルスペース", u"C.reltablespace", {}},
    {TSnapshotKind::Table, u"parents", u"親テーブル",
     u"(SELECT string_agg(I.inhparent::text, ',' ORDER BY I.inhseqno) FROM pg_inherits I WHERE I.inhrelid = C.oid)", {}},
    {TSnapshotKind::Table, u"oftype", u"型付きテーブルの型", u"C.reloftype", {}},
    {TSnapshotKind::Table, u"replicaidentity", u"レプリカ識別", u"C.relreplident", {}},
    {TSnapshotKind::Table, u"rowsecurity", u"行レベルセキュリティ",
     u"C.relrowsecurity::text || ' ' || C.relforcerowsecurity::text", TServerFeature::RowSecurity},
    {TSnapshotKind::Table, u"partitionkey", u"パーティションキー", u"", TServerFeature::PartitionedTables, &PartitionKey},
    {TSnapshotKind::Table, u"partitionbound", u"パーティション範囲", u"", TServerFeature::PartitionedTables,
     &PartitionBound},
    // What a new table is granted at its creation, which the re-creation takes back.
    {TSnapshotKind::Table, u"defaultacl", u"新しいテーブルの既定の権限",
     u"(SELECT string_agg(DA.defaclacl::text, ' ' ORDER BY DA.defaclrole, DA.defaclnamespace) FROM pg_default_acl DA "
     u"WHERE DA.defaclobjtype = 'r' AND DA.defaclnamespace IN (0, C.relnamespace) "
     u"AND DA.defaclrole IN (C.relowner, (SELECT RO.oid FROM pg_roles RO WHERE RO.rolname = current_user)))", {}},

    {TSnapshotKind::Column, u"position", u"位置", u"A.attnum", {}},
    {TSnapshotKind::Column, u"type", u"型", u"A.atttypid::text || ' ' || A.atttypmod::text", {}},
    {TSnapshotKind::Column, u"notnull", u"必須", u"A.attnotnull", {}},
    {TSnapshotKind::Column, u"default", u"省略時値", u"", {}, &ColumnDefault},
    {TSnapshotKind::Column, u"comment", u"コメント", u"col_description(A.attrelid, A.attnum)", {}},
    {TSnapshotKind::Column, u"collation", u"照合順序", u"A.attcollation", {}},
    {TSnapshotKind::Column, u"statistics", u"統計情報の目標値", u"A.attstattarget", {}},
    {TSnapshotKind::Column, u"storage", u"格納方法", u"A.attstorage", {}},
    {TSnapshotKind::Column, u"options", u"オプション", u"", {}, &ColumnOptionsText},
    {TSnapshotKind::Column, u"acl", u"権限", u"A.attacl", {}},
    {TSnapshotKind::Column, u"inheritance", u"継承", u"A.attinhcount::text || ' ' || A.attislocal::text", {}},
    {TSnapshotKind::Column, u"dimensions", u"配列の次元", u"A.attndims", {}},
    // The identity's sequence: its options and privileges, which the new one is given.
    {TSnapshotKind::Column, u"identity", u"識別列",
     u"A.attidentity::text || coalesce((SELECT ' ' || ROW(S.seqtypid, S.seqstart, S.seqincrement, S.seqmin, "
     u"S.seqmax, S.seqcache, S.seqcycle, SC.relacl::text)::text FROM pg_depend DI JOIN pg_sequence S ON S.seqrelid = DI.objid "
     u"JOIN pg_class SC ON SC.oid = DI.objid WHERE DI.classid = 'pg_class'::regclass "
     u"AND DI.refclassid = 'pg_class'::regclass AND DI.refobjid = A.attrelid AND DI.refobjsubid = A.attnum "
     u"AND DI.deptype = 'i' LIMIT 1), '')", TServerFeature::IdentityColumns},
    {TSnapshotKind::Column, u"generated", u"生成列", u"A.attgenerated", TServerFeature::GeneratedColumns},
    {TSnapshotKind::Column, u"compression", u"圧縮方式", u"A.attcompression", TServerFeature::ColumnCompression},

    {TSnapshotKind::Constraint, u"definition", u"定義", u"", {}, &ConstraintDefinition},
    {TSnapshotKind::Constraint, u"inheritance", u"継承", u"K.coninhcount::text || ' ' || K.conislocal::text", {}},
    {TSnapshotKind::Constraint, u"comment", u"コメント", u"obj_description(K.oid, 'pg_constraint')", {}},

    {TSnapshotKind::Index, u"definition", u"定義", u"", {}, &IndexDefinition},
    {TSnapshotKind::Index, u"include", u"INCLUDE 列", u"X.indnkeyatts", TServerFeature::CoveringIndexes},
    {TSnapshotKind::Index, u"tablespace", u"テーブルスペース", u"I.reltablespace", {}},
    {TSnapshotKind::Index, u"cluster", u"クラスタ", u"X.indisclustered", {}},
    {TSnapshotKind::Index, u"replicaidentity", u"レプリカ識別", u"X.indisreplident", {}},
    {TSnapshotKind::Index, u"comment", u"コメント", u"obj_description(I.oid, 'pg_class')", {}},

    {TSnapshotKind::Trigger, u"definition", u"定義", u"", {}, &TriggerDefinition},
    {TSnapshotKind::Trigger, u"transition", u"遷移テーブル", u"ROW(G.tgoldtable, G.tgnewtable)::text",
     TServerFeature::TransitionTables},
    {TSnapshotKind::Trigger, u"enabled", u"有効・無効", u"G.tgenabled", {}},
    {TSnapshotKind::Trigger, u"comment", u"コメント", u"obj_description(G.oid, 'pg_trigger')", {}},

    {TSnapshotKind::Policy, u"definition", u"定義", u"", {}, &PolicyDefinition},
    {TSnapshotKind::Policy, u"permissive", u"PERMISSIVE / RESTRICTIVE", u"P.polpermissive",
     TServerFeature::PermissivePolicies},
    {TSnapshotKind::Policy, u"comment", u"コメント", u"obj_description(P.oid, 'pg_policy')", {}},

    {TSnapshotKind::ReferencingKey, u"definition", u"定義", u"", {}, &ConstraintDefinition},
    {TSnapshotKind::ReferencingKey, u"comment", u"コメント", u"obj_description(K.oid, 'pg_constraint')", {}},

    {TSnapshotKind::OwnedSequence, u"column", u"所有する列", u"A.attname", {}},
};

// Sources[k] describes kind k.
constexpr bool SourcesInKindOrder()
{
    for (size_t i = 0; i < std::size(Sources); ++i)
        if (size_t(Sources[i].Kind) != i)
            return false;
    return std::size(Sources) == size_t(TSnapshotKind::Count);
}
static_assert(SourcesInKindOrder());

bool Available(const std::optional<TServerFeature> &Needs, int DBVer)
{
    return !Needs || ServerHas(*Needs, DBVer);
}

const TKindSource &SourceOf(TSnapshotKind Kind)
{
    return Sources[int(Kind)];
}

QString PropertyLabel(TSnapshotKind Kind, const QString &Code)
{
    for (const TProperty &P : Properties)
        if (P.Kind == Kind && Code == QStringView(P.Code))
            return QString::fromUtf16(P.Label);
    return Code;
}

QString ObjectText(TSnapshotKind Kind, const QString &Name)
{
    const TKindSource &Source = SourceOf(Kind);
    const QString Label = QString::fromUtf16(Source.Label);
    if (Kind == TSnapshotKind::Table)
        return Label;
    return Label + u' ' + (Source.QuotedName ? Name : QuoteCatalogName(Name, false));
}

// The properties of Kind the server DBVer has, in the order of the table.
QList<const TProperty *> PropertiesOf(TSnapshotKind Kind, int DBVer)
{
    QList<const TProperty *> List;
    for (const TProperty &P : Properties)
        if (P.Kind == Kind && Available(P.Needs, DBVer))
            List << &P;
    return List;
}

int MaxProperties(int DBVer)
{
    qsizetype Max = 0;
    for (const TKindSource &Source : Sources)
        Max = std::max(Max, PropertiesOf(Source.Kind, DBVer).size());
    return int(Max);
}

} // namespace

void TTableSnapshot::Replace(const QList<TSnapshotKind> &Kinds, const TTableSnapshot &Fresh)
{
    Items.removeIf([&](const TTableSnapshotItem &Item) { return Kinds.contains(Item.Kind); });
    for (const TTableSnapshotItem &Item : Fresh.Items)
        if (Kinds.contains(Item.Kind))
            Items.append(Item);
}

QString TableSnapshotSQL(int DBVer, const QList<TSnapshotKind> &Kinds)
{
    // One row per object, its properties side by side: a table of 1,600 columns gives 1,600
    // rows, not one per property.
    const int Width = MaxProperties(DBVer);
    QStringList Parts;
    for (const TKindSource &Source : Sources) {
        if ((!Kinds.isEmpty() && !Kinds.contains(Source.Kind)) || !Available(Source.Needs, DBVer))
            continue;
        QStringList Values;
        for (const TProperty *P : PropertiesOf(Source.Kind, DBVer))
            Values << u"coalesce((%1)::text, '')"_s.arg(P->Built ? P->Built() : QString::fromUtf16(P->Expression));
        while (Values.size() < Width)
            Values << u"NULL::text"_s;
        Parts << u"SELECT %1, (%2)::text, %3 FROM %4 WHERE %5"_s.arg(
            QString::number(int(Source.Kind)), QString::fromUtf16(Source.Name), Values.join(u", "_s),
            QString::fromUtf16(Source.From), QString::fromUtf16(Source.Where));
    }
    // A plain SELECT, as every read of the program is.
    return u"SELECT * FROM (WITH t AS (SELECT C.oid FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
           "WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME AND C.relkind IN ('r', 'p')) "_s
           + Parts.join(u" UNION ALL "_s) + u") AS snapshot ORDER BY 1, 2"_s;
}

TTableSnapshot ReadTableSnapshot(TDBConnection &Connection, const QString &Schema, const QString &Table,
                                 const QList<TSnapshotKind> &Kinds)
{
    const int Ver = Connection.ServerVersion();
    TTableSnapshot Snapshot;
    TDBQuery Query(&Connection);
    Query.SetReadOnly(true);
    Query.SetSQL(TableSnapshotSQL(Ver, Kinds));
    Query.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
    Query.ParamByName(u"TBLNAME"_s).SetAsString(Table);
    Query.Open();
    QList<const TProperty *> Kind[int(TSnapshotKind::Count)];
    for (const TKindSource &Source : Sources)
        Kind[int(Source.Kind)] = PropertiesOf(Source.Kind, Ver);
    for (; !Query.Eof(); Query.Next()) {
        const auto K = TSnapshotKind(Query.Fields(0)->AsInteger());
        const QString Name = Query.Fields(1)->AsString();
        const QList<const TProperty *> &Own = Kind[int(K)];
        for (qsizetype i = 0; i < Own.size(); ++i)
            Snapshot.Items.append({K, Name, QString::fromUtf16(Own.at(i)->Code), Query.Fields(int(i) + 2)->AsString()});
    }
    Query.Close();
    Snapshot.Read = true;
    return Snapshot;
}

QStringList TableSnapshotChanges(const TTableSnapshot &Loaded, const TTableSnapshot &Now)
{
    // The objects in the order they were read (by kind, then name), each with what changed.
    struct TObject {
        TSnapshotKind Kind;
        QString Name;
        bool InLoaded = false;
        bool InNow = false;
        QStringList Changed;
    };
    QList<TObject> Objects;
    // Looked up by key, not by walking the lists: a table of 1,600 columns has tens of
    // thousands of items.
    const auto keyOf = [](TSnapshotKind Kind, const QString &Name, const QString &Property = {}) {
        return QString::number(int(Kind)) + u'\x1f' + Name + u'\x1f' + Property;
    };
    QHash<QString, qsizetype> ObjectAt;
    const auto objectOf = [&](const TTableSnapshotItem &Item) -> TObject & {
        const QString Key = keyOf(Item.Kind, Item.Name);
        auto At = ObjectAt.constFind(Key);
        if (At == ObjectAt.cend()) {
            At = ObjectAt.insert(Key, Objects.size());
            Objects.append({Item.Kind, Item.Name, false, false, {}});
        }
        return Objects[*At];
    };
    QHash<QString, QString> LoadedValues;
    LoadedValues.reserve(Loaded.Items.size());
    for (const TTableSnapshotItem &Item : Loaded.Items) // the first of a key counts
        if (const QString Key = keyOf(Item.Kind, Item.Name, Item.Property); !LoadedValues.contains(Key))
            LoadedValues.insert(Key, Item.Value);
    const auto valueIn = [&](const TTableSnapshotItem &Item) -> std::optional<QString> {
        const auto Found = LoadedValues.constFind(keyOf(Item.Kind, Item.Name, Item.Property));
        if (Found == LoadedValues.cend())
            return std::nullopt;
        return *Found;
    };
    for (const TTableSnapshotItem &Item : Loaded.Items)
        objectOf(Item).InLoaded = true;
    for (const TTableSnapshotItem &Item : Now.Items) {
        TObject &O = objectOf(Item);
        O.InNow = true;
        if (const std::optional<QString> Before = valueIn(Item); Before && *Before != Item.Value)
            O.Changed << PropertyLabel(Item.Kind, Item.Property);
    }
    std::stable_sort(Objects.begin(), Objects.end(),
                     [](const TObject &A, const TObject &B) { return int(A.Kind) < int(B.Kind); });
    QStringList Lines;
    for (const TObject &O : std::as_const(Objects)) {
        const QString Object = ObjectText(O.Kind, O.Name);
        if (!O.InNow)
            Lines << Object + u": 削除"_s;
        else if (!O.InLoaded)
            Lines << Object + u": 追加"_s;
        else if (!O.Changed.isEmpty())
            Lines << Object + u": "_s + O.Changed.join(u"、"_s);
    }
    return Lines;
}

QString TableChangedMessage(const QStringList &Changes)
{
    return u"テーブルが、この画面に読み込んだ後で変更されています。\n"_s + Changes.join(u'\n')
           + u"\n再作成すると、これらの変更が失われます。「戻す」で読み込み直してから変更して下さい。"_s;
}
