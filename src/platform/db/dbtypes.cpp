// The PostgreSQL type table of the data-access layer and the display formats.
#include "platform/db/dbtypes.h"

#include <QReadWriteLock>
#include <QStringList>
#include <array>
#include <atomic>

namespace {

// Maps PostgreSQL type OIDs to the field kinds of the data-access layer and back, names types and
// kinds, and keeps the date and time formats used for display. Lookups scan small constant tables
// from first row to last and answer an unknown key with a neutral value (a default TDBTypeInfo, an
// empty name, OID 0, width 20) rather than an error. TypeKindOf turns an OID and its type modifier
// into a kind with size or precision, which ServerTypeName and DefaultDisplayWidth build on. The
// tables never change at run time; the formats are the one shared mutable state, guarded by a lock
// and paired with a generation counter that tells callers when a cached copy is stale.
struct TypeRow {
    TDBOid oid;
    // Must be lower case, since BuiltinTypeOid compares it with a lower-cased key.
    const char *name;
    TFieldType kind;
    int size; // fixed size in characters where the type has one
};

// Built-in types and their kinds. Types with a length modifier (char, varchar,
// numeric) take their size or precision from it.
constexpr std::array kTypes = {
    TypeRow{pgtype::Bool, "bool", ftBoolean, 0},
    TypeRow{pgtype::Bytea, "bytea", ftBlob, 0},
    TypeRow{pgtype::Char, "char", ftFixedWideChar, 1},
    TypeRow{pgtype::Name, "name", ftWideString, 63},
    TypeRow{pgtype::Int8, "int8", ftLargeint, 0},
    TypeRow{pgtype::Int2, "int2", ftSmallint, 0},
    TypeRow{22, "int2vector", ftWideMemo, 0},
    TypeRow{pgtype::Int4, "int4", ftInteger, 0},
    TypeRow{24, "regproc", ftWideString, 0},
    TypeRow{pgtype::Text, "text", ftWideMemo, 0},
    TypeRow{pgtype::Oid, "oid", ftLongWord, 0},
    TypeRow{27, "tid", ftWideString, 0},
    TypeRow{28, "xid", ftLongWord, 0},
    TypeRow{29, "cid", ftLongWord, 0},
    TypeRow{30, "oidvector", ftWideMemo, 0},
    TypeRow{pgtype::Json, "json", ftWideMemo, 0},
    TypeRow{pgtype::Xml, "xml", ftWideMemo, 0},
    TypeRow{194, "pg_node_tree", ftWideMemo, 0},
    TypeRow{pgtype::Point, "point", ftWideString, 0},
    TypeRow{650, "cidr", ftWideString, 0},
    TypeRow{pgtype::Float4, "float4", ftSingle, 0},
    TypeRow{pgtype::Float8, "float8", ftFloat, 0},
    TypeRow{pgtype::Unknown, "unknown", ftWideMemo, 0},
    TypeRow{774, "macaddr8", ftWideString, 0},
    TypeRow{pgtype::Money, "money", ftCurrency, 0},
    TypeRow{829, "macaddr", ftWideString, 0},
    TypeRow{869, "inet", ftWideString, 0},
    TypeRow{1033, "aclitem", ftWideString, 0},
    TypeRow{pgtype::BpChar, "bpchar", ftFixedWideChar, 0},
    TypeRow{pgtype::Varchar, "varchar", ftWideString, 0},
    TypeRow{pgtype::Date, "date", ftDate, 0},
    TypeRow{pgtype::Time, "time", ftTime, 0},
    TypeRow{pgtype::Timestamp, "timestamp", ftDateTime, 0},
    TypeRow{pgtype::TimestampTz, "timestamptz", ftTimeStamp, 0},
    TypeRow{pgtype::Interval, "interval", ftWideString, 0},
    TypeRow{pgtype::TimeTz, "timetz", ftTime, 0},
    TypeRow{1560, "bit", ftWideString, 0},
    TypeRow{1562, "varbit", ftWideString, 0},
    TypeRow{pgtype::Numeric, "numeric", ftBCD, 0},
    TypeRow{2205, "regclass", ftWideString, 0},
    TypeRow{2206, "regtype", ftWideString, 0},
    TypeRow{2249, "record", ftWideMemo, 0},
    TypeRow{2275, "cstring", ftWideMemo, 0},
    TypeRow{pgtype::Uuid, "uuid", ftGuid, 38},
    TypeRow{3220, "pg_lsn", ftWideString, 0},
    TypeRow{pgtype::Jsonb, "jsonb", ftWideMemo, 0},
    TypeRow{3614, "tsvector", ftWideMemo, 0},
    TypeRow{3615, "tsquery", ftWideMemo, 0},
    TypeRow{4089, "regnamespace", ftWideString, 0},
    TypeRow{4096, "regrole", ftWideString, 0},
    TypeRow{5069, "xid8", ftLargeint, 0},
};

// Spellings of the built-in types other than their catalog names.
struct AliasRow {
    // Lower case with single spaces inside, as BuiltinTypeOid trims and lower-cases its key but
    // leaves inner spaces alone.
    const char *alias;
    TDBOid oid;
};
// The names format_type gives where they differ from the catalog's type names.
constexpr std::array kSqlNames = {
    AliasRow{"boolean", pgtype::Bool},
    AliasRow{"bigint", pgtype::Int8},
    AliasRow{"smallint", pgtype::Int2},
    AliasRow{"integer", pgtype::Int4},
    AliasRow{"real", pgtype::Float4},
    AliasRow{"double precision", pgtype::Float8},
    AliasRow{"character", pgtype::BpChar},
    AliasRow{"character varying", pgtype::Varchar},
    AliasRow{"time without time zone", pgtype::Time},
    AliasRow{"time with time zone", pgtype::TimeTz},
    AliasRow{"timestamp without time zone", pgtype::Timestamp},
    AliasRow{"timestamp with time zone", pgtype::TimestampTz},
};
// Other spellings the server accepts.
constexpr std::array kAliases = {
    AliasRow{"int", pgtype::Int4},
    AliasRow{"decimal", pgtype::Numeric},
    AliasRow{"smallserial", pgtype::Int2},
    AliasRow{"serial", pgtype::Int4},
    AliasRow{"bigserial", pgtype::Int8},
};

// The type OID parameters of each kind are sent with.
struct ParamTypeRow {
    // A kind may appear once to any effect: ParamTypeOid stops at the first match.
    TFieldType kind;
    TDBOid oid;
};
// PostgreSQL has no unsigned integers, so unsigned kinds go to the next wider type: ftWord reaches
// 65535, past int2, and ftLongWord reaches 4294967295, past int4. Kinds without a row, the string
// and memo kinds among them, get OID 0.
constexpr std::array kParamTypes = {
    ParamTypeRow{ftSmallint, pgtype::Int2},      ParamTypeRow{ftShortint, pgtype::Int2},
    ParamTypeRow{ftByte, pgtype::Int2},          ParamTypeRow{ftWord, pgtype::Int4},
    ParamTypeRow{ftInteger, pgtype::Int4},       ParamTypeRow{ftAutoInc, pgtype::Int4},
    ParamTypeRow{ftLargeint, pgtype::Int8},      ParamTypeRow{ftLongWord, pgtype::Int8},
    ParamTypeRow{ftSingle, pgtype::Float4},      ParamTypeRow{ftFloat, pgtype::Float8},
    ParamTypeRow{ftExtended, pgtype::Float8},    ParamTypeRow{ftCurrency, pgtype::Numeric},
    ParamTypeRow{ftBCD, pgtype::Numeric},        ParamTypeRow{ftFMTBcd, pgtype::Numeric},
    ParamTypeRow{ftBoolean, pgtype::Bool},       ParamTypeRow{ftDate, pgtype::Date},
    ParamTypeRow{ftTime, pgtype::Time},          ParamTypeRow{ftDateTime, pgtype::Timestamp},
    ParamTypeRow{ftTimeStamp, pgtype::Timestamp},
    ParamTypeRow{ftTimeStampOffset, pgtype::TimestampTz},
    ParamTypeRow{ftBlob, pgtype::Bytea},         ParamTypeRow{ftBytes, pgtype::Bytea},
    ParamTypeRow{ftVarBytes, pgtype::Bytea},     ParamTypeRow{ftGuid, pgtype::Uuid},
};

// Display widths in characters of the kinds with a fixed width.
struct WidthRow {
    TFieldType kind;
    int width;
};
// Integer widths leave room for the longest value with its sign: "-32768" takes 6 characters,
// "-2147483648" takes 11 and "-9223372036854775808" takes 20.
constexpr std::array kWidths = {
    WidthRow{ftSmallint, 6},  WidthRow{ftInteger, 11},  WidthRow{ftLargeint, 20},
    WidthRow{ftLongWord, 10}, WidthRow{ftSingle, 10},   WidthRow{ftFloat, 15},
    WidthRow{ftCurrency, 12}, WidthRow{ftBoolean, 5},   WidthRow{ftDate, 10},
    WidthRow{ftTime, 10},     WidthRow{ftDateTime, 18}, WidthRow{ftTimeStamp, 18},
    WidthRow{ftGuid, 38},     WidthRow{ftBlob, 10},     WidthRow{ftWideMemo, 30},
};

// Indexed by the numeric value of TFieldType, so the order here must follow the enum exactly.
constexpr std::array kKindNames = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
    "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
    "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
    "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",
    "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
    "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar",
    "ftWideMemo", "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte",
    "ftExtended", "ftConnection", "ftParams", "ftStream", "ftTimeStampOffset", "ftObject",
    "ftSingle"};
// Catches a kind added or removed without its name, as long as ftSingle stays the last one. It
// compares only the count: two names swapped would still compile.
static_assert(kKindNames.size() == ftSingle + 1);

// Returns a pointer into the constant table, valid for the life of the program, or null when the
// OID is not listed, as for types created by users.
const TypeRow *findType(TDBOid oid)
{
    for (const TypeRow &row : kTypes)
        if (row.oid == oid)
            return &row;
    return nullptr;
}

// Both strings are read and written only while `lock` is held; the initial values apply until
// SetDisplayFormats is first called.
struct Formats {
    QReadWriteLock lock;
    QString date = QStringLiteral("yyyy/MM/dd");
    QString time = QStringLiteral("HH:mm:ss");
};

// Lives outside Formats so that checking for a change costs one atomic load and no lock.
std::atomic<int> g_formatsGeneration{0};

// Built on first use, which the language makes thread-safe, so code running during static
// initialization elsewhere can call it too.
Formats &formats()
{
    static Formats f;
    return f;
}

} // namespace

TDBTypeInfo TypeKindOf(TDBOid oid, int typmod)
{
    TDBTypeInfo info;
    const TypeRow *row = findType(oid);
    // An unlisted type keeps the defaults of TDBTypeInfo; callers get no other sign that the OID
    // was unknown.
    if (!row)
        return info;
    info.kind = row->kind;
    info.size = row->size;
    switch (oid) {
    case pgtype::BpChar:
    case pgtype::Varchar:
        // Without a length the value is unbounded text: a memo, not a string.
        if (typmod >= 4)
            info.size = typmod - 4;
        else
            info.kind = ftWideMemo;
        break;
    case pgtype::Numeric:
        if (typmod >= 4) {
            const int mod = typmod - 4;
            // The precision sits in the upper 16 bits. For numeric(10,2) the modifier is 655366;
            // less 4 it is 10 * 65536 + 2, so the precision is 10 and the scale 2.
            info.precision = (mod >> 16) & 0xffff;
            // The scale is a signed 11-bit number since PostgreSQL 15.
            info.scale = ((mod & 0x7ff) ^ 0x400) - 0x400;
        }
        break;
    default:
        break;
    }
    return info;
}

QString BuiltinTypeName(TDBOid oid)
{
    const TypeRow *row = findType(oid);
    return row ? QString::fromLatin1(row->name) : QString();
}

// Starts from the catalog name and replaces it with the SQL spelling where kSqlNames has one, so
// int4 becomes "integer" while text stays "text". An unknown OID gives an empty string. Only
// character types and numeric show their modifier; for other types it is left out.
QString ServerTypeName(TDBOid oid, int typmod)
{
    QString name = BuiltinTypeName(oid);
    for (const AliasRow &row : kSqlNames)
        if (row.oid == oid)
            name = QString::fromLatin1(row.alias);
    if (typmod < 4)
        return name;
    switch (oid) {
    case pgtype::BpChar:
    case pgtype::Varchar:
        // Varchar with modifier 24 gives "character varying(20)".
        return name + QStringLiteral("(%1)").arg(typmod - 4);
    case pgtype::Numeric: {
        // Decoding goes through TypeKindOf so that a negative scale is read in one place only.
        const TDBTypeInfo info = TypeKindOf(oid, typmod);
        return name + QStringLiteral("(%1,%2)").arg(info.precision).arg(info.scale);
    }
    default:
        return name;
    }
}

// The name must come without a modifier: " Integer " finds int4, but "varchar(20)" matches nothing
// and gives 0. Catalog names are tried first, so they win over an alias with the same spelling.
TDBOid BuiltinTypeOid(const QString &name)
{
    const QString key = name.trimmed().toLower();
    for (const TypeRow &row : kTypes)
        if (key == QLatin1String(row.name))
            return row.oid;
    for (const AliasRow &row : kSqlNames)
        if (key == QLatin1String(row.alias))
            return row.oid;
    for (const AliasRow &row : kAliases)
        if (key == QLatin1String(row.alias))
            return row.oid;
    return 0;
}

TDBOid ParamTypeOid(TFieldType kind)
{
    for (const ParamTypeRow &row : kParamTypes)
        if (row.kind == kind)
            return row.oid;
    // In the PostgreSQL protocol a parameter type of 0 leaves the server to infer the type from
    // the statement.
    return 0;
}

int DefaultDisplayWidth(const TDBTypeInfo &info)
{
    // Two characters are added for the sign and the decimal point: numeric(10,2) gets 12, enough
    // for "-12345678.90". Without a known precision the width is 20.
    if (info.kind == ftBCD)
        return info.precision > 0 ? info.precision + 2 : 20;
    // Tested before the table so that a declared length decides: varchar(50) gets 50, while inet,
    // which has no size, gets 20. A varchar without a length is a memo by now and takes 30 from
    // kWidths.
    if (IsStringKind(info.kind))
        return info.size > 0 ? info.size : 20;
    for (const WidthRow &row : kWidths)
        if (row.kind == info.kind)
            return row.width;
    return 20;
}

// Booleans and date or time kinds do not count as numeric.
bool IsNumericKind(TFieldType kind)
{
    switch (kind) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint:
    case ftByte: case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}

// Covers short text with a bounded or default width, GUIDs included; unbounded text belongs to
// IsMemoKind, and no kind is in both.
bool IsStringKind(TFieldType kind)
{
    return kind == ftString || kind == ftFixedChar || kind == ftWideString
        || kind == ftFixedWideChar || kind == ftGuid;
}

bool IsMemoKind(TFieldType kind)
{
    return kind == ftMemo || kind == ftWideMemo || kind == ftFmtMemo || kind == ftOraClob;
}

// Binary kinds only; long text is left to IsMemoKind.
bool IsBlobKind(TFieldType kind)
{
    return kind == ftBlob || kind == ftBytes || kind == ftVarBytes || kind == ftGraphic
        || kind == ftTypedBinary || kind == ftOraBlob;
}

bool IsDateTimeKind(TFieldType kind)
{
    return kind == ftDate || kind == ftTime || kind == ftDateTime || kind == ftTimeStamp
        || kind == ftTimeStampOffset || kind == ftOraTimeStamp;
}

QString FieldTypeName(TFieldType kind)
{
    // The unsigned cast turns a negative value into a huge one, so the single bound check below
    // rejects values on either side of the table.
    const auto index = static_cast<size_t>(kind);
    return index < kKindNames.size() ? QString::fromLatin1(kKindNames[index]) : QString();
}

// Replaces both formats under one write lock and stores them unchecked, empty strings included.
void SetDisplayFormats(const QString &dateFormat, const QString &timeFormat)
{
    Formats &f = formats();
    QWriteLocker locker(&f.lock);
    f.date = dateFormat;
    f.time = timeFormat;
    // Raised after the strings are set and before the lock is released, so a reader that sees the
    // new number and then asks for a format waits for the lock and gets the new text. It goes up
    // even when the formats are unchanged.
    g_formatsGeneration.fetch_add(1, std::memory_order_release);
}

// A caller that caches formats should read this number before the strings: a change in between
// then leaves it with an old number and makes it refresh again, whereas the other order could tie
// old text to the new number.
int DisplayFormatsGeneration()
{
    return g_formatsGeneration.load(std::memory_order_acquire);
}

QString DisplayDateFormat()
{
    Formats &f = formats();
    QReadLocker locker(&f.lock);
    // The copy is made before the lock is released, so a later SetDisplayFormats cannot alter the
    // string the caller holds.
    return f.date;
}

// Locks separately from DisplayDateFormat, so a change between the two calls can pair an old date
// format with a new time format; the generation number reveals it.
QString DisplayTimeFormat()
{
    Formats &f = formats();
    QReadLocker locker(&f.lock);
    return f.time;
}
