// The trigger editor's catalog statements and DDL text.
#include "relations/triggersql.h"

#include "connection/carried.h"
#include "core/ktcatalog.h"
#include "core/ktsub.h"
#include "platform/db/dbcodec.h"
#include "platform/db/serverfeature.h"
#include "relations/indexsql.h"

using namespace Qt::StringLiterals;

namespace {

// The bits of pg_trigger.tgtype.
constexpr int TypeRow = 1 << 0;
constexpr int TypeBefore = 1 << 1;
constexpr int TypeInsert = 1 << 2;
constexpr int TypeDelete = 1 << 3;
constexpr int TypeUpdate = 1 << 4;
constexpr int TypeTruncate = 1 << 5;
constexpr int TypeInstead = 1 << 6;

const char *const TimingWords[] = {"BEFORE ", "AFTER ", "INSTEAD OF "};

// The string literal at I ('...' or E'...'): its value, and I after it; false when the
// text at I is no complete literal.
bool readLiteral(const QString &t, qsizetype &i, QString &value)
{
    bool escapes = false;
    if (i < t.size() && (t[i] == u'E' || t[i] == u'e')) {
        escapes = true;
        ++i;
    }
    if (i >= t.size() || t[i] != u'\'')
        return false;
    value.clear();
    for (++i; i < t.size(); ++i) {
        const QChar c = t[i];
        if (escapes && c == u'\\') {
            if (++i >= t.size())
                return false;
            switch (t[i].unicode()) {
            case u'n': value += u'\n'; break;
            case u't': value += u'\t'; break;
            case u'r': value += u'\r'; break;
            case u'b': value += u'\b'; break;
            case u'f': value += u'\f'; break;
            default: value += t[i];
            }
            continue;
        }
        if (c == u'\'') {
            if (i + 1 < t.size() && t[i + 1] == u'\'') {
                value += c;
                ++i;
                continue;
            }
            ++i;
            return true;
        }
        value += c;
    }
    return false;
}

// Whether the whole text is one parenthesised group.
bool isParenthesised(const QString &t)
{
    return t.startsWith(u'(') && MatchingParen(t, 0) == t.size() - 1;
}

// The trigger's columns with the relations and the function it names.
QString triggerSelect(int DBVer)
{
    const bool transition = ServerHas(TServerFeature::TransitionTables, DBVer);
    return u"SELECT TrgInf.tgname, TblInf.relname, TrgInf.tgconstraint, TrgInf.tgname, TrgInf.tgname, "
           "array_to_string(TrgInf.tgattr::int2[], ' ') AS tgattr, TrgInf.tgname, RefTblInf.relname, "
           "TrgInf.tgdeferrable, TrgInf.tginitdeferred, pg_get_triggerdef(TrgInf.oid, True) AS StrCre, "
           "FncInf.proname, TrgInf.tgargs, TblInf.oid, TblNms.nspname, RefTblNms.nspname, FncNms.nspname, "
           "TrgInf.tgtype, TrgInf.tgenabled, current_setting('server_encoding'), "
           "obj_description(TrgInf.oid, 'pg_trigger'), "_s
        + (transition ? u"TrgInf.tgoldtable, TrgInf.tgnewtable, "_s : u"NULL::name, NULL::name, "_s)
        + (ServerHas(TServerFeature::TriggerParents, DBVer)
               ? u"TrgInf.tgparentid, CASE WHEN TblInf.relkind = 'p' THEN (WITH RECURSIVE K(oid, state, above, depth) AS ("
                 "SELECT K1.oid, K1.tgenabled, TrgInf.tgenabled, 1 FROM pg_trigger K1 WHERE K1.tgparentid = TrgInf.oid "
                 "UNION ALL SELECT K2.oid, K2.tgenabled, K.state, K.depth + 1 FROM pg_trigger K2 "
                 "JOIN K ON K2.tgparentid = K.oid) "
                 "SELECT json_agg(json_build_array(KN.nspname, KC.relname, K.state::text) "
                 "ORDER BY K.depth, KN.nspname, KC.relname) FROM K JOIN pg_trigger KT ON KT.oid = K.oid "
                 "JOIN pg_class KC ON KC.oid = KT.tgrelid JOIN pg_namespace KN ON KN.oid = KC.relnamespace "
                 "WHERE K.state <> K.above) END "_s
               : u"0::oid, NULL "_s)
        + u", "_s + CarriedExtensionDependencesColumn(u"'pg_catalog.pg_trigger'::regclass"_s, u"TrgInf.oid"_s)
        + u" FROM pg_trigger TrgInf "
          "JOIN pg_class TblInf ON TblInf.oid = TrgInf.tgrelid "
          "JOIN pg_namespace TblNms ON TblNms.oid = TblInf.relnamespace "
          "LEFT JOIN pg_class RefTblInf ON RefTblInf.oid = TrgInf.tgconstrrelid "
          "LEFT JOIN pg_namespace RefTblNms ON RefTblNms.oid = RefTblInf.relnamespace "
          "LEFT JOIN pg_proc FncInf ON FncInf.oid = TrgInf.tgfoid "
          "LEFT JOIN pg_namespace FncNms ON FncNms.oid = FncInf.pronamespace "_s;
}

// The triggers of a read-ahead: those of TABLES[i] named NAMES[i] in schema :OWNER whose
// relation pg_tables (plain and partitioned tables) or pg_views lists. The tables are also
// matched as names, so that the catalog's name index finds them.
const QString TriggersAheadCondition =
    u"WHERE TblNms.nspname = :OWNER AND TblInf.relkind IN ('r', 'p', 'v') "
    "AND TblInf.relname = ANY (CAST(:TABLES AS name[])) AND (TblInf.relname::text, TrgInf.tgname::text) IN "
    "(SELECT * FROM unnest(CAST(:TABLES AS text[]), CAST(:NAMES AS text[])))"_s;

QString relationKinds(int DBVer, bool IsEDB, const QString &Conditions)
{
    static const struct {
        TObjType Code;
        const char *Kind;
    } kinds[] = {{otTable, "TABLE"}, {otView, "VIEW"}, {otMView, "MATERIALIZED VIEW"}};
    QStringList parts;
    for (const auto &k : kinds) {
        QString from, where;
        GetCatalogFromWhere(k.Code, from, where, DBVer, IsEDB);
        where = where.trimmed().isEmpty() ? u" WHERE "_s + Conditions : where + u" AND "_s + Conditions;
        parts << u"SELECT TblInf.relname AS TblNm, '"_s + QString::fromLatin1(k.Kind) + u"' AS TblType"_s + from
                     + where;
    }
    return u"SELECT TblNm, TblType FROM ("_s + parts.join(u" UNION ALL "_s) + u") AS Tbl"_s;
}

} // namespace

QString TriggerDefinitionSQL(int DBVer)
{
    return triggerSelect(DBVer)
           + u"LEFT JOIN pg_tables TblShe ON TblShe.schemaname = TblNms.nspname AND TblShe.tablename = TblInf.relname "
             "LEFT JOIN pg_views VieShe ON VieShe.schemaname = TblNms.nspname AND VieShe.viewname = TblInf.relname "
             "WHERE (TblShe.schemaname = :OWNER OR VieShe.schemaname = :OWNER) "
             "AND TrgInf.tgname = :TRGNM AND TblInf.relname = :TBLNM"_s;
}

QString TriggersAheadSQL(int DBVer)
{
    return triggerSelect(DBVer) + TriggersAheadCondition;
}

QString TriggerColumnsAheadSQL()
{
    return u"SELECT TblInf.relname::text, TrgInf.tgname::text, A.attname FROM pg_trigger TrgInf "
           "JOIN pg_class TblInf ON TblInf.oid = TrgInf.tgrelid "
           "JOIN pg_namespace TblNms ON TblNms.oid = TblInf.relnamespace "
           "CROSS JOIN LATERAL unnest(TrgInf.tgattr::int2[]) WITH ORDINALITY AS U(attnum, ord) "
           "JOIN pg_attribute A ON A.attrelid = TblInf.oid AND A.attnum = U.attnum "_s
           + TriggersAheadCondition + u" ORDER BY TrgInf.oid, U.ord"_s;
}

QString TriggerColumnNameSQL()
{
    return u"SELECT attname FROM pg_attribute WHERE attrelid = :TBLOID AND attnum = :COLNO"_s;
}

QString RelationKindSQL(int DBVer, bool IsEDB)
{
    return relationKinds(DBVer, IsEDB, u"TblNsp.nspname = :OWNER AND TblInf.relname = :TBLNM"_s);
}

QString RelationKindsAheadSQL(int DBVer, bool IsEDB)
{
    return relationKinds(DBVer, IsEDB,
                         u"TblNsp.nspname = :OWNER AND TblInf.relname = ANY (CAST(:TABLES AS name[]))"_s);
}

QString TriggerFunctionsSQL(bool ByName)
{
    return u"SELECT Prc.proname FROM pg_proc Prc "
           "JOIN pg_namespace Nms ON Nms.oid = Prc.pronamespace "
           "JOIN pg_type Typ ON Typ.oid = Prc.prorettype "
           "WHERE Nms.nspname = :SCHEMA AND Typ.typname = :TYPENM"_s
           + (ByName ? u" AND Prc.proname = :FNCNM"_s : QString()) + u" ORDER BY Prc.proname"_s;
}

TTriggerType DecodeTriggerType(int TgType)
{
    TTriggerType t;
    t.Timing = (TgType & TypeInstead) ? ttInstead : (TgType & TypeBefore) ? ttBefore : ttAfter;
    t.Row = TgType & TypeRow;
    t.Insert = TgType & TypeInsert;
    t.Delete = TgType & TypeDelete;
    t.Update = TgType & TypeUpdate;
    t.Truncate = TgType & TypeTruncate;
    return t;
}

QStringList SplitTriggerArgs(const QByteArray &TgArgs, const QString &ServerEncoding)
{
    TDBTextCodec codec;
    try {
        if (!ServerEncoding.isEmpty())
            codec.SetEncoding(ServerEncoding);
    } catch (const std::exception &) {
        // An encoding the converter lacks: the bytes are read as UTF-8, never dropped.
    }
    QStringList args;
    qsizetype start = 0;
    for (qsizetype end; (end = TgArgs.indexOf('\0', start)) >= 0; start = end + 1)
        args << codec.DecodeLenient(QByteArrayView(TgArgs.constData() + start, end - start));
    // The server ends every argument with a zero byte; text after the last one is kept too.
    if (start < TgArgs.size())
        args << codec.DecodeLenient(QByteArrayView(TgArgs.constData() + start, TgArgs.size() - start));
    return args;
}

QString FormatTriggerArgs(const QStringList &Args)
{
    QStringList quoted;
    for (const QString &a : Args)
        quoted << QuoteLiteral(a);
    return quoted.join(u", "_s);
}

QStringList ParseTriggerArgs(const QString &Text)
{
    if (TrimBlanks(Text).isEmpty())
        return {};
    QStringList args;
    qsizetype i = SkipSpaces(Text, 0);
    for (;;) {
        QString value;
        if (!readLiteral(Text, i, value))
            return {Text};
        args << value;
        i = SkipSpaces(Text, i);
        if (i >= Text.size())
            return args;
        if (Text[i] != u',')
            return {Text};
        i = SkipSpaces(Text, i + 1);
    }
}

QString TriggerWhenCondition(const QString &Definition)
{
    // FOR is reserved: outside quotes it is only ever the keyword of FOR EACH.
    for (qsizetype at = 0; (at = FindTopLevelWord(Definition, u"FOR", at)) >= 0; at += 3) {
        qsizetype i = SkipSpaces(Definition, at + 3);
        if (FindTopLevelWord(Definition, u"EACH", i) != i)
            continue;
        i = SkipSpaces(Definition, i + 4);
        while (i < Definition.size() && IsIdentifierChar(Definition[i]))
            ++i;
        i = SkipSpaces(Definition, i);
        if (FindTopLevelWord(Definition, u"WHEN", i) != i)
            return QString();
        const qsizetype open = SkipSpaces(Definition, i + 4);
        if (open >= Definition.size() || Definition[open] != u'(')
            return QString();
        const qsizetype close = MatchingParen(Definition, open);
        return close < 0 ? QString() : Definition.mid(open, close - open + 1);
    }
    return QString();
}

QString TriggerReferencing(const QString &OldTable, const QString &NewTable)
{
    QString text;
    if (!OldTable.isEmpty())
        text += u" OLD TABLE AS "_s + QuoteCatalogName(OldTable);
    if (!NewTable.isEmpty())
        text += u" NEW TABLE AS "_s + QuoteCatalogName(NewTable);
    return text.isEmpty() ? text : u"REFERENCING"_s + text;
}

QStringList TriggerCreateLines(const TTriggerCreate &Create)
{
    QStringList lines;
    lines << (Create.Constraint ? u"CREATE CONSTRAINT TRIGGER "_s : u"CREATE TRIGGER "_s) + QuoteCatalogName(Create.Name);

    QString events = QString::fromLatin1(TimingWords[Create.Timing]);
    bool any = false;
    const auto event = [&](bool on, const QString &word) {
        if (!on)
            return;
        if (any)
            events += u"OR "_s;
        events += word;
        any = true;
    };
    event(Create.Insert, u"INSERT "_s);
    event(Create.Delete, u"DELETE "_s);
    const QString columns = TrimBlanks(Create.UpdateColumns);
    event(Create.Update, columns.isEmpty() ? u"UPDATE "_s : u"UPDATE OF "_s + Create.UpdateColumns + u" "_s);
    event(Create.Truncate, u"TRUNCATE "_s);
    lines << events;

    lines << u"ON "_s + Create.TablePrefix + QuoteCatalogName(Create.Table);
    if (!Create.RefTable.isEmpty())
        lines << u"FROM "_s + QuoteCatalogName(Create.RefSchema) + u"."_s + QuoteCatalogName(Create.RefTable);
    if (Create.Deferrable) {
        lines << u"DEFERRABLE "_s;
        if (Create.InitDeferred)
            lines << u"INITIALLY DEFERRED"_s;
    }
    if (!Create.Referencing.isEmpty())
        lines << Create.Referencing;
    if (Create.Row)
        lines << u"FOR EACH ROW"_s;
    const QString when = TrimBlanks(Create.When);
    // The server insists on the parentheses; the loaded condition carries them already.
    if (!when.isEmpty())
        lines << u"WHEN "_s + (isParenthesised(when) ? Create.When : u"("_s + when + u")"_s);
    lines << u"EXECUTE PROCEDURE "_s + QuoteCatalogName(Create.FunctionSchema) + u"."_s + QuoteCatalogName(Create.Function)
                 + u"("_s + FormatTriggerArgs(Create.Args) + u")"_s;
    lines << u";"_s;
    return lines;
}

QString TriggerDropStatement(const QString &Schema, const QString &Table, const QString &Name)
{
    return u"DROP TRIGGER "_s + QuoteCatalogName(Name) + u" ON "_s + QuoteCatalogName(Schema) + u"."_s + QuoteCatalogName(Table);
}

QStringList TriggerCloneStateLines(const QString &TablePrefix, const QString &Table, const QString &Name,
                                   const QString &Enabled)
{
    static const struct {
        char Code;
        const char *Clause;
    } states[] = {{'O', "ENABLE TRIGGER "},
                  {'D', "DISABLE TRIGGER "},
                  {'R', "ENABLE REPLICA TRIGGER "},
                  {'A', "ENABLE ALWAYS TRIGGER "}};
    QStringList lines;
    for (const auto &s : states)
        if (Enabled == QChar::fromLatin1(s.Code))
            lines << u"ALTER TABLE "_s + TablePrefix + QuoteCatalogName(Table) + u" "_s + QString::fromLatin1(s.Clause)
                         + QuoteCatalogName(Name)
                  << u";"_s;
    return lines;
}

QStringList TriggerStateLines(const TTriggerRow &Row, bool Prefixed)
{
    TCarried carried;
    carried.Found = true;
    if (Row.HasComment)
        carried.Comment = Row.Comment.isNull() ? u""_s : Row.Comment;
    carried.Enabled = Row.Enabled.isEmpty() ? 'O' : Row.Enabled.at(0).toLatin1();
    carried.ExtensionDependences = Row.ExtensionDependences;
    return CarriedLines({TCarriedKind::Trigger, Prefixed ? Row.Schema : QString(), Row.Name, Row.Table, {}}, carried,
                        TCarriedItem::Comment | TCarriedItem::Enabled | TCarriedItem::ExtensionDependence);
}

TTriggerCreate TriggerCreateOf(const TTriggerRow &Row, const QStringList &Columns, const QString &TablePrefix)
{
    // Timing and events as the server keeps them, not as words found in the text, which
    // would also find them in the names.
    const TTriggerType type = DecodeTriggerType(Row.Type);
    TTriggerCreate c;
    c.Name = Row.Name;
    c.Constraint = Row.Constraint != u"0"_s;
    c.Timing = type.Timing;
    c.Insert = type.Insert;
    c.Delete = type.Delete;
    c.Update = type.Update;
    c.Truncate = type.Truncate;
    QStringList quoted;
    for (const QString &name : Columns)
        quoted << QuoteCatalogName(name);
    c.UpdateColumns = quoted.join(u", "_s);
    c.TablePrefix = TablePrefix;
    c.Table = Row.Table;
    c.RefSchema = Row.RefSchema;
    c.RefTable = Row.RefTable;
    c.Deferrable = Row.Deferrable;
    c.InitDeferred = Row.InitDeferred;
    c.Referencing = TriggerReferencing(Row.OldTable, Row.NewTable);
    c.Row = type.Row;
    c.When = TriggerWhenCondition(Row.Definition);
    c.FunctionSchema = Row.FunctionSchema;
    c.Function = Row.Function;
    c.Args = SplitTriggerArgs(Row.Args, Row.Encoding);
    return c;
}

QStringList TriggerScriptLines(const TTriggerRow &Row, const QStringList &Columns, const QString &TablePrefix)
{
    return TriggerCreateLines(TriggerCreateOf(Row, Columns, TablePrefix)) + TriggerStateLines(Row, !TablePrefix.isEmpty());
}
