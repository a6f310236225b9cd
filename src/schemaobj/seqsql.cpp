// The sequence editor's statements and number rules.
#include "schemaobj/seqsql.h"

#include "connection/catalogtext.h"
#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Writes the sequence editor's SQL as text and judges its numbers; nothing here runs a statement.
// The definition queries keep one column order across their server forms, so a reader can index
// them by TSequenceDefCol. SequenceIsNoMax and SequenceIsNoMin turn loaded bounds into the flags
// that the CREATE and ALTER builders write as NO MAXVALUE and NO MINVALUE. Those two and
// CheckSequenceNumbers share one table of type ranges. Numbers enter the SQL as the form holds
// them, while names and comments pass through the quoting helpers.
struct TTypeRange {
    const char *Type;
    qint64 Min;
    qint64 Max;
};

// The bigint row must stay third, because rangeOf falls back on index 2.
constexpr TTypeRange kTypeRanges[] = {
    {"smallint", std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()},
    {"integer", std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()},
    {"bigint", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()},
};

// The match is exact, so an empty type or another spelling such as "int4" gets the bigint range.
// The reference points into the constant table and stays valid.
const TTypeRange &rangeOf(const QString &DataType)
{
    for (const TTypeRange &r : kTypeRanges)
        if (DataType == QLatin1String(r.Type))
            return r;
    return kTypeRanges[2];
}

// F.Schema serves for the table too, since the server accepts an owning table only in the
// sequence's own schema.
QString ownedByLine(const TSequenceForm &F)
{
    if (F.OwnedNone)
        return u"OWNED BY NONE"_s;
    return u"OWNED BY "_s + QuoteCatalogName(F.Schema) + u'.' + QuoteCatalogName(F.Table) + u'.' + QuoteCatalogName(F.Column);
}

QString target(const QString &Schema, const QString &Name)
{
    return QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Name);
}

} // namespace

QString SequenceDefinitionSQL(int DBVer, const QString &Schema, const QString &Name, bool OwnRow)
{
    // Without the sequence catalog the relation itself holds the parameters, and OwnRow makes no
    // difference. The constants 'bigint' and false fill the type and unlogged columns to keep the
    // column order.
    if (!ServerHas(TServerFeature::SequenceCatalog, DBVer))
        return u"SELECT last_value, min_value, max_value, increment_by, is_cycled, cache_value, 'bigint',"
               " start_value, is_called, obj_description("_s
               + QuoteLiteral(target(Schema, Name)) + u"::regclass, 'pg_class'), "_s
               + OwnerColumns(u"(SELECT relowner FROM pg_class WHERE oid = "_s + QuoteLiteral(target(Schema, Name))
                              + u"::regclass)"_s)
               + u", false FROM "_s + target(Schema, Name);
    if (OwnRow) {
        // Not through pg_sequences: the server reads every row of that view whole, its last
        // value under a lock it keeps until the transaction ends.
        const QString row = u"R"_s;
        // A sequence relation has a single row, so joining it without a condition still leaves the
        // one pg_sequence row that the WHERE picks.
        return u"SELECT "_s + SequenceRowLastValue(row)
            + u", P.seqmin, P.seqmax, P.seqincrement, P.seqcycle, P.seqcache, P.seqtypid::regtype::text, P.seqstart, "_s
            + SequenceRowCalled(row) + u", "_s + CommentAndOwnerColumns(u"Q.oid"_s, u"pg_class"_s, u"Q.relowner"_s)
            + u", Q.relpersistence = 'u' FROM pg_sequence P JOIN pg_class Q ON Q.oid = P.seqrelid, "_s
            + target(Schema, Name) + u' ' + row + u" WHERE P.seqrelid = "_s + SequenceRegclassLiteral(Schema, Name)
            + u"::regclass"_s;
    }
    // The view's last_value is null before the first nextval, so IS NOT NULL doubles as the called
    // flag; it is also null when the session may not read the sequence. A missing sequence gives
    // no row here, where the other forms raise an error.
    return u"SELECT last_value, min_value, max_value, increment_by, cycle, cache_size, data_type::text,"
           " start_value, last_value IS NOT NULL, obj_description((quote_ident(schemaname) || '.' ||"
           " quote_ident(sequencename))::regclass, 'pg_class'), "_s
           + OwnerColumns(u"(SELECT relowner FROM pg_class WHERE oid = (quote_ident(schemaname) || '.' ||"
                          " quote_ident(sequencename))::regclass)"_s)
           + u", (SELECT relpersistence = 'u' FROM pg_class WHERE oid = (quote_ident(schemaname) || '.' ||"
             " quote_ident(sequencename))::regclass) FROM pg_sequences where schemaname = "_s + QuoteLiteral(Schema) + u" and sequencename = "_s
           + QuoteLiteral(Name);
}

namespace {

// The owning column's dependency rows of the sequence S (pg_class) whose schema is N.
constexpr auto SequenceOwnerJoins =
    " JOIN pg_depend D ON D.classid = 'pg_class'::regclass AND D.objid = S.oid"
    " AND D.refclassid = 'pg_class'::regclass AND D.refobjsubid > 0 AND D.deptype IN ('a', 'i')"
    " JOIN pg_class C ON C.oid = D.refobjid AND C.relnamespace = S.relnamespace AND C.relkind IN ('r', 'p')"
    " JOIN pg_attribute A ON A.attrelid = C.oid AND A.attnum = D.refobjsubid AND NOT A.attisdropped";

} // namespace

// The rows come in no set order and a name that is not found gives none, so the caller has to
// match them by the name column.
QString SequenceDefinitionsSQL()
{
    // Read from pg_sequence and pg_class by oid rather than through the pg_sequences view,
    // whose rows would be found again by their quoted names (two name look-ups a row); the
    // last value and its privilege test are the view's own.
    const auto lastValue = u"CASE WHEN has_sequence_privilege(Q.oid, 'SELECT,USAGE') THEN"
                           " pg_sequence_last_value(Q.oid) END"_s;
    // LIMIT 1 keeps a sequence with several dependency rows from appearing twice, and the left
    // join on true keeps one without an owner, with nulls for table and column.
    return u"SELECT "_s + lastValue
        + u", P.seqmin, P.seqmax, P.seqincrement, P.seqcycle, P.seqcache, P.seqtypid::regtype::text,"
          " P.seqstart, "_s
        + lastValue + u" IS NOT NULL, "_s + CommentAndOwnerColumns(u"Q.oid"_s, u"pg_class"_s, u"Q.relowner"_s)
        + u", Q.relpersistence = 'u', Q.relname::text, O.relname::text, O.attname::text FROM pg_sequence P"
          " JOIN pg_class Q ON Q.oid = P.seqrelid JOIN pg_namespace QN ON QN.oid = Q.relnamespace"
          " LEFT JOIN LATERAL (SELECT C.relname, A.attname FROM pg_class S"_s
        + QLatin1StringView(SequenceOwnerJoins)
        + u" WHERE S.oid = Q.oid LIMIT 1) O ON true"
          " WHERE Q.relkind = 'S' AND NOT pg_is_other_temp_schema(QN.oid) AND QN.nspname = :SCHEMA"
          " AND Q.relname = ANY (CAST(:SEQNAMES AS name[]))"_s;
}

// Shares its joins with SequenceDefinitionsSQL, so both apply the same test of ownership. A
// sequence that no column owns gives no row.
QString SequenceOwnerSQL()
{
    // The column whose dependency owns the sequence, as pg_get_serial_sequence finds it
    // (automatic or identity), read from the sequence's own dependency rows: asking that
    // function for every column of the schema costs as much as the schema is large.
    return u"SELECT C.relname, A.attname FROM pg_class S JOIN pg_namespace N ON N.oid = S.relnamespace"_s
        + QLatin1StringView(SequenceOwnerJoins) + u" WHERE S.relkind = 'S' AND N.nspname = :SCHEMA AND S.relname = :SEQNAME"_s;
}

QString SequenceTablesSQL()
{
    return u"SELECT tablename FROM PG_TABLES WHERE schemaname = :SCHEMA ORDER BY 1"_s;
}

QString SequenceColumnsSQL()
{
    // System columns have an attnum below 1, and a dropped column keeps its pg_attribute row, so
    // both need a test of their own.
    return u"SELECT A.attname FROM   pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid LEFT JOIN"
           " pg_attribute A ON C.oid = A.attrelid WHERE  C.relkind IN ('r', 'p') AND    N.nspname = :SCHEMA AND"
           "    C.relname = :TABLE AND    A.attnum > 0 AND    A.attisdropped = False ORDER  BY A.attnum"_s;
}

QString SequenceRegclassLiteral(const QString &Schema, const QString &Name)
{
    // The names are quoted as identifiers before the whole becomes a literal, because regclass
    // parses its text like SQL: without the inner quotes, MySeq would be looked up as myseq.
    return QuoteLiteral(target(Schema, Name));
}

// With Value 5 and an increment of 1, the next nextval gives 6 when Called is true and 5 when it
// is false.
QString SequenceSetvalStatement(const QString &QualifiedName, const QString &Value, bool Called)
{
    return u"SELECT setval("_s + QuoteLiteral(QualifiedName) + u", "_s + Value
        + (Called ? u", true)"_s : u", false)"_s);
}

QStringList SequenceCreateLines(const TSequenceForm &F)
{
    QStringList lines{(F.Unlogged ? u"CREATE UNLOGGED SEQUENCE "_s : u"CREATE SEQUENCE "_s)
                      + (F.IfNotExists ? u"IF NOT EXISTS "_s : QString()) + F.Prefix + QuoteCatalogName(F.Name)};
    if (!F.DataType.isEmpty() && F.DataType != u"bigint"_s)
        lines << u"AS "_s + F.DataType;
    if (!F.Inc.isEmpty())
        lines << u"INCREMENT "_s + F.Inc;
    // Start wins over LastNo. A sequence loaded with Start 1 and LastNo 57 is created with START
    // 1, and its counter needs a separate setval; a new one with only LastNo 10 gets START 10.
    if (!F.Start.isEmpty())
        lines << u"START "_s + F.Start;
    else if (!F.LastNo.isEmpty())
        lines << u"START "_s + F.LastNo;
    if (F.NoMax)
        lines << u"NO MAXVALUE"_s;
    else if (!F.Max.isEmpty())
        lines << u"MAXVALUE "_s + F.Max;
    if (F.NoMin)
        lines << u"NO MINVALUE"_s;
    else if (!F.Min.isEmpty())
        lines << u"MINVALUE "_s + F.Min;
    lines << (F.Cycle ? u"CYCLE "_s : u"NO CYCLE "_s);
    if (!F.Cache.isEmpty())
        lines << u"CACHE "_s + F.Cache;
    // An owning table must exist when this statement runs. If it comes later, the form needs
    // OwnedNone here and SequenceOwnedByLines afterwards.
    lines << ownedByLine(F) << u";"_s;
    // The flag decides, not the text: an empty Comment with HasComment set still writes the
    // statement.
    if (F.HasComment)
        lines << u"COMMENT ON SEQUENCE "_s + F.Prefix + QuoteCatalogName(F.Name) + u" IS "_s + QuoteLiteral(F.Comment)
              << u";"_s;
    return lines;
}

// Fields are compared as text, so "1" and "01" count as a change. Type, start, persistence and
// comment are not compared.
QStringList SequenceAlterLines(const TSequenceForm &Saved, const TSequenceForm &Now)
{
    QStringList clauses;
    // An emptied number writes no clause, which leaves the server's present value in place.
    if (Now.Inc != Saved.Inc && !Now.Inc.isEmpty())
        clauses << u"INCREMENT "_s + Now.Inc;
    if (Now.NoMax) {
        if (!Saved.NoMax)
            clauses << u"NO MAXVALUE"_s;
    } else if (Now.Max != Saved.Max && !Now.Max.isEmpty()) {
        // Clearing NoMax alone is not enough to get here; Max must also differ from its saved
        // text.
        clauses << u"MAXVALUE "_s + Now.Max;
    }
    if (Now.NoMin) {
        if (!Saved.NoMin)
            clauses << u"NO MINVALUE"_s;
    } else if (Now.Min != Saved.Min && !Now.Min.isEmpty()) {
        clauses << u"MINVALUE "_s + Now.Min;
    }
    if (Now.Cycle != Saved.Cycle)
        clauses << (Now.Cycle ? u"CYCLE "_s : u"NO CYCLE "_s);
    // Unlike the other numbers, an emptied cache does write a clause, going back to the server's
    // default of 1.
    if (Now.Cache != Saved.Cache)
        clauses << (Now.Cache.isEmpty() ? u"CACHE 1"_s : u"CACHE "_s + Now.Cache);
    // Saved.OwnedNone is tested as well, so that gaining an owner counts even when the table and
    // column texts are the same.
    if (Now.OwnedNone) {
        if (!Saved.OwnedNone)
            clauses << u"OWNED BY NONE"_s;
    } else if (Now.Table != Saved.Table || Now.Column != Saved.Column || Saved.OwnedNone) {
        clauses << ownedByLine(Now);
    }
    QStringList lines;
    if (!clauses.isEmpty())
        lines << u"ALTER SEQUENCE "_s + target(Now.Schema, Now.Name) << clauses << u";"_s;
    // The setval must follow the ALTER, because the server checks it against the bounds in force:
    // with the maximum raised from 100 to 500, setting 300 first would be refused.
    if (Now.LastNo != Saved.LastNo && !Now.LastNo.isEmpty())
        lines << SequenceSetvalStatement(target(Now.Schema, Now.Name), Now.LastNo, true) << u";"_s;
    return lines;
}

QString SequenceDropStatement(const QString &Schema, const QString &Name)
{
    return u"DROP SEQUENCE "_s + target(Schema, Name);
}

// An ascending smallint sequence with Max 32767 holds the default, as does a descending one with
// -1. An increment that toInt cannot read counts as 0, so the bound stays explicit.
bool SequenceIsNoMax(const QString &Inc, const QString &Max, const QString &DataType)
{
    const int inc = Inc.toInt();
    bool ok = false;
    const qint64 max = Max.toLongLong(&ok);
    return (inc > 0 && ok && max == rangeOf(DataType).Max) || (inc < 0 && Max == u"-1"_s);
}

// Mirrors SequenceIsNoMax: the default minimum is 1 going up and the type's minimum going down. A
// descending bigint passes with -9223372036854775808 or -9223372036854775807.
bool SequenceIsNoMin(const QString &Inc, const QString &Min, const QString &DataType)
{
    const int inc = Inc.toInt();
    bool ok = false;
    const qint64 min = Min.toLongLong(&ok);
    // Servers before 10 gave a descending sequence one more than the type's minimum.
    return (inc > 0 && Min == u"1"_s) || (inc < 0 && ok && (min == rangeOf(DataType).Min || min == rangeOf(DataType).Min + 1));
}

TSequenceRangeError CheckSequenceNumbers(const TSequenceForm &F)
{
    const TTypeRange &type = rangeOf(F.DataType);
    constexpr qint64 kBigMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kBigMax = std::numeric_limits<qint64>::max();
    // Text refers into F rather than copying it. The order of the rows decides which error is
    // reported first.
    const struct {
        const char *Field;
        const char *Label;
        const QString &Text;
        bool Used;
        qint64 Min;
        qint64 Max;
    } checks[] = {
        {"LastNo", "最終番号", F.LastNo, true, type.Min, type.Max},
        {"Min", "範囲(最小)", F.Min, !F.NoMin, type.Min, type.Max},
        {"Max", "範囲(最大)", F.Max, !F.NoMax, type.Min, type.Max},
        {"Inc", "増分", F.Inc, true, kBigMin, kBigMax},
        {"Cache", "キャッシュサイズ", F.Cache, true, 1, kBigMax},
    };
    for (const auto &c : checks) {
        // A bound whose NO flag is set is not written, so its leftover text must not block the
        // form; blank numbers pass too.
        if (!c.Used || c.Text.trimmed().isEmpty())
            continue;
        bool ok = false;
        const qint64 value = c.Text.trimmed().toLongLong(&ok);
        const QString label = QString::fromUtf8(c.Label);
        // For smallint, a Max of "40000" fails with the range -32768 to 32767. Testing ok matters
        // because toLongLong returns 0 for unreadable or overflowing text, and 0 may lie within
        // the range.
        if (!ok || value < c.Min || value > c.Max)
            return {QString::fromLatin1(c.Field), label + u"には "_s + QString::number(c.Min) + u" から "_s
                                                      + QString::number(c.Max) + u" までの整数を入力して下さい。"_s};
        // Zero lies inside the increment's range, yet the server refuses it, hence the extra test.
        if (QLatin1String(c.Field) == "Inc"_L1 && value == 0)
            return {QString::fromLatin1(c.Field), label + u"には 0 以外の整数を入力して下さい。"_s};
    }
    return {};
}

// The sequence is named by its schema whatever Prefix holds. A form with OwnedNone gives OWNED BY
// NONE, which detaches the sequence.
QStringList SequenceOwnedByLines(const TSequenceForm &F)
{
    return {u"ALTER SEQUENCE "_s + target(F.Schema, F.Name) + u' ' + ownedByLine(F), u";"_s};
}
