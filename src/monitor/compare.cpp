// The comparison's kinds, catalog statement, pairing, schema stripping and verdicts.
#include "monitor/compare.h"

#include "core/ktcatalog.h"
#include "core/ktconst.h"
#include "core/ktsub.h"

using namespace Qt::StringLiterals;

namespace {

// Which columns a kind's SELECT list and schema condition use.
enum TItemForm { ifRelation, ifClass, ifType, ifRoutine, ifTrigger, ifRule, ifPackage, ifSynonym };

// Ties an object-type code to the form of its SELECT. Several codes share a form, as tables, views
// and materialized views do with ifRelation.
struct TKindForm {
    int Code;
    TItemForm Form;
};

// Catalog order of the statement: table, index, view, function, type, trigger, sequence,
// rule, materialized view, aggregate, procedure, package, synonym.
const TKindForm kStatementOrder[] = {
    {otTable, ifRelation},  {otIndex, ifClass},   {otView, ifRelation},      {otFunction, ifRoutine},
    {otType, ifType},       {otTrigger, ifTrigger}, {otSequence, ifClass},   {otRule, ifRule},
    {otMView, ifRelation},  {otAggregate, ifRoutine}, {otProcedure, ifRoutine}, {otPackage, ifPackage},
    {otSynonym, ifSynonym},
};

// proallargtypes is null when a routine has input arguments only, so proargtypes stands in for it
// then. Either way the column holds type OIDs, one per line, and not type names.
const QString kArgTypes = u"CASE WHEN Prc.proallargtypes IS NULL THEN array_to_string(Prc.proargtypes, E'\\r\\n') "
                          "ELSE array_to_string(Prc.proallargtypes, E'\\r\\n') END"_s;

// The name and schema items, and the column the schema condition compares.
struct TFormItems {
    // SQL expressions rather than values; they refer to the table aliases of the FROM text that
    // GetCatalogFromWhere supplies. An item left empty is replaced by a constant in the statement.
    QString Name;
    QString Schema;
    QString Param;
    QString Rtn;
    QString Oid;
    QString TblNm;
    // Empty for triggers, whose schema can come from either of two aliases; BuildCompCatalogSQL
    // writes their condition itself.
    QString SchemaColumn;
};

TFormItems formItems(TItemForm Form)
{
    switch (Form) {
    case ifRelation:
        return {u"TblInf.relname"_s, u"TblNsp.nspname"_s, {}, {}, {}, {}, u"TblNsp.nspname"_s};
    case ifClass:
        return {u"C.relname"_s, u"N.nspname"_s, {}, {}, {}, {}, u"N.nspname"_s};
    case ifType:
        return {u"T.typname"_s, u"N.nspname"_s, {}, {}, {}, {}, u"N.nspname"_s};
    case ifRoutine:
        // The OID is unsigned 32 bits, so the cast to int8 keeps large values positive and lets
        // the column share a type with the -1 of the other kinds.
        return {u"Prc.proname"_s, u"Nms.nspname"_s, kArgTypes, u"Typ.typname"_s, u"Prc.oid::int8"_s, {},
                u"Nms.nspname"_s};
    case ifTrigger:
        // A trigger may sit on a table or on a view. The table's side is taken when it was joined,
        // otherwise the view's, and the table name below follows the same rule.
        return {u"TrgInf.tgname"_s,
                u"CASE WHEN TblShe.schemaname IS NULL THEN VieShe.schemaname ELSE TblShe.schemaname END"_s,
                {}, {}, {},
                u"CASE WHEN TblShe.tablename IS NULL THEN VieShe.viewname ELSE TblShe.tablename END"_s,
                {}};
    case ifRule:
        return {u"r.rulename"_s, u"ns.nspname"_s, {}, {}, {}, u"c.relname"_s, u"ns.nspname"_s};
    case ifPackage:
        return {u"pac.pkgname"_s, u"Nms.nspname"_s, {}, {}, u"pac.oid::int8"_s, {}, u"Nms.nspname"_s};
    case ifSynonym:
        return {u"Syn.synname"_s, u"Nms.nspname"_s, {}, {}, {}, {}, u"Nms.nspname"_s};
    }
    return {};
}

QString orEmpty(const QString &Item)
{
    // Every branch of a UNION ALL must yield the same number of columns, so an item the kind lacks
    // becomes an empty SQL literal.
    return Item.isEmpty() ? u"''"_s : Item;
}

bool isRoutineWord(const QString &Word)
{
    // These words must match the Word entries of CompKinds, since that is the text the statement
    // returns as an object's kind.
    return Word == u"FUNCTION" || Word == u"AGGREGATE" || Word == u"PROCEDURE";
}

bool isTableBoundWord(const QString &Word)
{
    return Word == u"TRIGGER" || Word == u"RULE";
}

bool isIdentChar(QChar c)
{
    // The dollar sign counts because PostgreSQL allows it inside an unquoted identifier.
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

const QList<TCompKind> &CompKinds()
{
    // Static, because BuildCompCatalogSQL keeps pointers to the entries. The list is in bar order
    // while OrdNo sorts the result, so the two may differ: materialized views stand before rules
    // here but have 9 against 8.
    static const QList<TCompKind> kinds = {
        {"btnTable", "テーブル", "TABLE", otTable, 1, std::nullopt, false},
        {"btnIndex", "インデックス", "INDEX", otIndex, 2, std::nullopt, false},
        {"btnView", "ビュー", "VIEW", otView, 3, std::nullopt, false},
        {"btnFunc", "ファンクション", "FUNCTION", otFunction, 4, std::nullopt, false},
        {"btnType", "タイプ", "TYPE", otType, 5, std::nullopt, false},
        {"btnTrigger", "トリガー", "TRIGGER", otTrigger, 6, std::nullopt, false},
        {"btnSeq", "シーケンス", "SEQUENCE", otSequence, 7, std::nullopt, false},
        {"btnMView", "マテリアライズドビュー", "MATERIALIZED VIEW", otMView, 9, TServerFeature::MaterializedViews,
         false},
        {"btnRule", "ルール", "RULE", otRule, 8, std::nullopt, false},
        {"btnAgrg", "集約関数", "AGGREGATE", otAggregate, 10, TServerFeature::AggregateObjects, false},
        {"btnProc", "プロシージャ", "PROCEDURE", otProcedure, 11, TServerFeature::Procedures, false},
        {"btnPack", "パッケージ", "PACKAGE", otPackage, 12, std::nullopt, true},
        {"btnSynonym", "シノニム", "SYNONYM", otSynonym, 14, std::nullopt, true},
    };
    return kinds;
}

bool CompKindOffered(const TCompKind &Kind, int DBVer, bool EDB)
{
    // For these kinds the edition alone decides; Feature is not looked at.
    if (Kind.EDBOnly)
        return EDB;
    return !Kind.Feature || ServerHas(*Kind.Feature, DBVer, EDB);
}

QString CompAllSchemas()
{
    return u"(全て)"_s;
}

QString BuildCompCatalogSQL(const QSet<int> &Pressed, const QString &Schema, int DBVer, bool EDB)
{
    return BuildCompCatalogSQL(Pressed, QStringList{Schema}, DBVer, EDB);
}

QString BuildCompCatalogSQL(const QSet<int> &Pressed, const QStringList &Schemas, int DBVer, bool EDB)
{
    QHash<int, const TCompKind *> offered;
    bool anyPressed = false;
    for (const TCompKind &k : CompKinds())
        if (CompKindOffered(k, DBVer, EDB)) {
            offered.insert(k.Code, &k);
            // Only offered kinds count as pressed. If the sole pressed kind is missing on this
            // server, as synonyms are without EDB, the statement lists every offered kind instead
            // of none.
            anyPressed = anyPressed || Pressed.contains(k.Code);
        }
    // One "(全て)" among the schemas is enough to drop the schema condition from every branch.
    const bool allSchemas = Schemas.contains(CompAllSchemas());
    QStringList literals;
    for (const QString &schema : Schemas)
        literals << QuoteLiteral(schema);
    // One schema gives " = 'a'", several give " IN ('a', 'b')"; the text is appended to whichever
    // column holds the kind's schema.
    const QString match = literals.size() == 1 ? u" = "_s + literals.constFirst()
                                               : u" IN ("_s + literals.join(u", "_s) + u')';
    QStringList lines;
    for (const TKindForm &f : kStatementOrder) {
        const TCompKind *kind = offered.value(f.Code);
        // A kind the server does not offer is left out even when pressed, since its catalog tables
        // or columns may not exist there.
        if (!kind || (anyPressed && !Pressed.contains(f.Code)))
            continue;
        QString from, where;
        // Only functions, procedures and packages pass the edition on; the other kinds ask for
        // their FROM and WHERE texts as on a plain server.
        const bool edbFlag = f.Code == otFunction || f.Code == otProcedure || f.Code == otPackage ? EDB : false;
        GetCatalogFromWhere(f.Code, from, where, DBVer, edbFlag);
        // The server's own triggers and a view's rule differ between any two databases
        // (named after oids, or standing for the view compared already).
        if (const QString own = ServerOwnObjectsExcluded(TObjType(f.Code), DBVer); !own.isEmpty())
            where += (where.trimmed().isEmpty() ? u" WHERE "_s : u" AND "_s) + own;
        const TFormItems items = formItems(f.Form);
        if (!lines.isEmpty())
            lines << u"UNION ALL"_s;
        // The three arg calls fill %1 to %3, %4 and %5 to %10 in turn. FROM and WHERE go in with
        // the last call, so a percent sign in them is not taken for a placeholder.
        lines << u"SELECT %1, %2, %3 AS schemaname, %4 AS OrdNo, %5 AS Param, %6 AS Rtn, %7 AS OIDNo, %8 AS TblNm%9%10"_s
                     .arg(QuoteLiteral(QString::fromLatin1(kind->Word)), items.Name, items.Schema)
                     .arg(kind->OrdNo)
                     .arg(orEmpty(items.Param), orEmpty(items.Rtn), items.Oid.isEmpty() ? u"-1"_s : items.Oid,
                          orEmpty(items.TblNm), from, where);
        if (allSchemas)
            continue;
        // Tested after the exclusion above may have added a WHERE of its own, so the schema
        // condition joins it with AND.
        const QString lead = where.trimmed().isEmpty() ? u" WHERE "_s : u" AND   "_s;
        if (f.Form == ifTrigger)
            lines << lead + u"(TblShe.schemaname"_s + match + u" OR VieShe.schemaname"_s + match + u")"_s;
        else
            lines << lead + items.SchemaColumn + match;
    }
    if (lines.isEmpty())
        return {};
    // Sorts the whole union by OrdNo, name and schema. Column numbers are used because the name
    // column has no alias of its own.
    lines << u"ORDER BY 4, 2, 3"_s;
    return lines.join(u'\n');
}

QString CompPairKey(const RecSelInf &Entry, bool SchemaBlind)
{
    // The separator keeps fields from running together: without it, name "ab" with table "c" and
    // name "a" with table "bc" would give the same key.
    QString key = Entry.strObjTyp + u'\x1f' + Entry.strObjNm;
    if (isRoutineWord(Entry.strObjTyp))
        key += u'\x1f' + Entry.strParam;
    else if (isTableBoundWord(Entry.strObjTyp))
        key += u'\x1f' + Entry.strTblNm;
    if (!SchemaBlind)
        key += u'\x1f' + Entry.strSchemaNm;
    return key;
}

TCompPairing PairObjectLists(const ColSelInf &List1, const ColSelInf &List2, bool SchemaBlind)
{
    // Each key's list-2 positions in ascending order; pairing takes the last one left.
    QHash<QString, QList<int>> waiting;
    waiting.reserve(List2.size());
    // Indexing list 2 by key spares a search through it for every entry of list 1.
    for (int j = 0; j < List2.size(); ++j)
        waiting[CompPairKey(List2.at(j), SchemaBlind)].append(j);
    TCompPairing result;
    QList<bool> taken(List2.size(), false);
    for (int i = int(List1.size()) - 1; i >= 0; --i) {
        const auto it = waiting.find(CompPairKey(List1.at(i), SchemaBlind));
        if (it == waiting.end() || it->isEmpty()) {
            result.Unpaired1.append(i);
            continue;
        }
        // Takes the highest position and removes it, so no entry is paired twice. If entries 2 and
        // 5 of list 1 share a key with 1 and 4 of list 2, the pairs are (5, 4), then (2, 1).
        const int j = it->takeLast();
        taken[j] = true;
        result.Pairs.append({i, j});
    }
    for (int j = int(List2.size()) - 1; j >= 0; --j)
        if (!taken.at(j))
            result.Unpaired2.append(j);
    return result;
}

QString StripSchema(const QString &Schema, const QString &Text)
{
    if (Schema.isEmpty())
        return Text;
    // The schema as a writer may have qualified a name with it: always in quotes, and
    // without them only when the server reads it back unchanged (then in any letter
    // case, which the server folds). A name that needs its quotes is never the plain
    // word: "Mixed". is not mixed.
    const QString quoted = QuoteCatalogName(Schema, true) + u'.';
    // True when quoting only where needed leaves the name as it is. For a schema such as "Mixed"
    // it is false, and only the quoted form is removed.
    const bool plainIdent = QuoteCatalogName(Schema, false) == Schema;
    const QString plain = Schema + u'.';
    // The first letter decides most places cheaply: a comparison of every pair of objects
    // passes every character of both scripts here.
    const QChar plainFirst = plain.at(0).toCaseFolded();
    QString out;
    out.reserve(Text.size());
    const QStringView text(Text);
    qsizetype i = 0, copied = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // A qualification can begin only where no identifier is under way. A quote just before
        // also rules it out, because the letters then belong to a quoted name, as in "dev.x"
        // written as one name.
        const bool boundary = i == 0 || (!isIdentChar(text[i - 1]) && text[i - 1] != u'"');
        if (boundary) {
            qsizetype skip = 0;
            if (text[i] == u'"' && text.mid(i).startsWith(quoted))
                skip = quoted.size();
            else if (plainIdent && text[i].toCaseFolded() == plainFirst
                     && text.mid(i).startsWith(plain, Qt::CaseInsensitive))
                skip = plain.size();
            if (skip > 0) {
                // Text is copied in runs between matches. With schema dev, "dev.t, device.x" skips
                // 4 characters, finds no match at "device." and ends as "t, device.x".
                out += text.mid(copied, i - copied);
                i += skip;
                copied = i;
                continue;
            }
        }
        ++i;
    }
    // Adds what follows the last match, or the whole text when nothing matched.
    out += text.mid(copied);
    return out;
}

bool IsSchemaBlind(const QString &Conn1, const QString &Schema1, const QString &Conn2, const QString &Schema2)
{
    // With "(全て)" on either side the schema must stay in the key, as one name may occur in several
    // schemas. The same schema on the same connection is not blind either.
    return Schema1 != CompAllSchemas() && Schema2 != CompAllSchemas() && (Conn1 != Conn2 || Schema1 != Schema2);
}

QString CompEqualText()
{
    return u"内容一致"_s;
}

QString CompDifferText()
{
    return u"内容不一致"_s;
}

QString CompOnly1Text()
{
    return u"比較先１にのみ存在"_s;
}

QString CompOnly2Text()
{
    return u"比較先２にのみ存在"_s;
}

QString CompVerdict(const TCompDDL &Side1, const TCompDDL &Side2)
{
    // Two sides that both failed could hold the same empty text; this test keeps them from
    // counting as equal.
    const bool usable = Side1.Written && Side2.Written && !Side1.Text.trimmed().isEmpty()
                        && !Side2.Text.trimmed().isEmpty();
    // The comparison is exact, including letter case and white space.
    return usable && Side1.Text == Side2.Text ? CompEqualText() : CompDifferText();
}

std::pair<QString, QString> CompSupplements(const RecSelInf &Entry)
{
    if (isRoutineWord(Entry.strObjTyp))
        return {Entry.strParam, Entry.strResult};
    if (isTableBoundWord(Entry.strObjTyp))
        return {Entry.strTblNm, QString()};
    return {};
}
