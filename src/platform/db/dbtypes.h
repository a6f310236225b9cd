// Field kinds of the data-access layer and the table that maps PostgreSQL types onto
// them; the grids, the result frame and the outputs branch on these kinds.
#pragma once

#include <QString>
#include <QtGlobal>

// The kind of a field or a parameter. The full list is kept so that code which
// branches on kinds the server never produces (ftParadoxOle, ftADT, ...) still reads
// as written; the kinds PostgreSQL types map to are listed in TypeKindOf.
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
    ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo,
    ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar,
    ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob,
    ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar,
    ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended,
    ftConnection, ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle
};

// Direction of a parameter; PostgreSQL statements only use input values, the others
// are kept for callers that set them.
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

using TDBOid = quint32;

// Well-known type OIDs of PostgreSQL (fixed since the catalogs were made).
namespace pgtype {
constexpr TDBOid Bool = 16, Bytea = 17, Char = 18, Name = 19, Int8 = 20, Int2 = 21,
                 Int4 = 23, Text = 25, Oid = 26, Json = 114, Xml = 142, Point = 600,
                 Float4 = 700, Float8 = 701, Unknown = 705, Money = 790, BpChar = 1042,
                 Varchar = 1043, Date = 1082, Time = 1083, Timestamp = 1114,
                 TimestampTz = 1184, Interval = 1186, TimeTz = 1266, Numeric = 1700,
                 Uuid = 2950, Jsonb = 3802;
}

// What one PostgreSQL type becomes in the layer.
struct TDBTypeInfo {
    TFieldType kind = ftWideMemo;
    int size = 0;   // characters for the string kinds (0: no limit)
    int precision = 0;
    int scale = 0;
};

// The kind, size, precision and scale of a result column of type `oid` with the
// type modifier `typmod` (-1 when none). Types the table does not know (user types,
// enums, domains, arrays) become wide memos: their text is shown as the server
// sends it.
TDBTypeInfo TypeKindOf(TDBOid oid, int typmod);

// The server's name of a built-in type ("int4", "varchar", ...); empty for others.
QString BuiltinTypeName(TDBOid oid);
// A built-in type as the server's format_type writes it for a column ("integer",
// "double precision", "numeric(10,2)", "character varying(20)"); empty for others.
QString ServerTypeName(TDBOid oid, int typmod);
// The OID of a built-in type by its name or a common alias ("integer", "text",
// "timestamp with time zone"); 0 when unknown.
TDBOid BuiltinTypeOid(const QString &name);

// The OID a parameter of kind `kind` is sent with; 0 lets the server infer the type
// from the statement, which is what text parameters want (`nspname = :SCHEMA`).
TDBOid ParamTypeOid(TFieldType kind);

// Default display width in characters of a field of this kind and size.
int DefaultDisplayWidth(const TDBTypeInfo &info);

bool IsNumericKind(TFieldType kind);
bool IsStringKind(TFieldType kind);   // the fixed and variable string kinds
bool IsMemoKind(TFieldType kind);
bool IsBlobKind(TFieldType kind);
bool IsDateTimeKind(TFieldType kind); // date, time, date-time and time-stamp kinds

// The name of a kind as written in code ("ftInteger"), for messages and tests.
QString FieldTypeName(TFieldType kind);

// How date and time values are displayed (the program's date and time options).
// Patterns follow QDate/QTime formatting ("yyyy/MM/dd", "HH:mm:ss"). Process-wide;
// set once at start and after the options change.
void SetDisplayFormats(const QString &dateFormat, const QString &timeFormat);
QString DisplayDateFormat();
QString DisplayTimeFormat();
// Changes with every SetDisplayFormats, so that compiled formats know when to renew.
int DisplayFormatsGeneration();
