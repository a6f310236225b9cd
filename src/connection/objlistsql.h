// The statements the object list reads the catalogs with, and the column layout that goes
// with each: one detailed and one general query per object kind, and the all-kinds query
// made of one member per kind the server has. Plain functions, so the texts are checked
// without a window or a server.
#pragma once

#include "connection/objlistpos.h"
#include "core/ktconst.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

// Which of the three query shapes a list was built from: it decides where the row
// conversions of the list find their values.
enum class TObjectListForm {
    AllKinds,   // the database or a schema node: every kind, UNION ALL
    General,    // one kind, short layout
    Detailed,   // one kind, its own layout (option TreeData)
};

// What the row reader makes of a column; the statement that puts a column somewhere
// says so here, so that the reader needs no positions of its own.
enum class TObjectListRole {
    Text,            // the text as it is
    Size,            // bytes, shown as kilobytes
    ArgumentOids,    // routine rows: the argument type OIDs, shown as type names
    ArgumentModes,   // routine rows: the argument modes; the sub-item is the DROP argument list
    TriggerTiming,   // a trigger's definition, shown as its timing
    TriggerEvents,   // a trigger's definition, shown as its events
    SequenceValues,  // the first of a sequence's value columns: its current values are read
    SequenceFiller,  // the other value columns: they add nothing of their own
    NotShown,        // adds no sub-item
    // The compact all-kinds layout has no OID column: these give the rows that carry an
    // OID or a table an empty sub-item first, so that the contract's sub-items hold.
    AfterOidGap,
    AfterTableGap,
};

// The number of a sequence's current values (last, minimum, maximum, increment, cycling,
// cache): one SequenceValues column and the fillers after it.
constexpr int SequenceValueCount = 6;

struct TObjectListColumn {
    QString Caption;
    int Width = 100;            // default; the stored width wins
    Qt::Alignment Alignment = Qt::AlignLeft;
};

// What the list asks for.
struct TObjectListRequest {
    QString Kind = QStringLiteral("%");   // a kind word, or anything else for all kinds
    // The schemas: every one, one by its exact name, every one whose name begins with
    // Schema (SchemaPrefix: the temporary schemas), or exactly those of SchemaList.
    bool AllSchemas = true;
    QString Schema;
    bool SchemaPrefix = false;
    QStringList SchemaList;
    QString NamePattern = QStringLiteral("%");   // LIKE pattern of the object names
    // One object's row read again: its exact name, and in the all-kinds statement only its
    // kind's member (the layout stays that of every kind).
    QString ExactName;
    TObjType OnlyKind = otUnknown;
    bool TreeData = false;
    int DBVer = 0;
    bool PostgresPlus = false;
    QString DBName;   // the logon database: the default tablespace of tables and indexes
};

// One SELECT of the statement: the whole statement of a single kind, a UNION ALL member
// of the all-kinds statement.
struct TObjectListMember {
    TObjType Kind = otUnknown;
    QStringList Columns;   // the SELECT list, one entry per result column
};

struct TObjectListQuery {
    TObjectListForm Form = TObjectListForm::AllKinds;
    TObjType Kind = otUnknown;   // the one kind of a single-kind query
    QString KindWord;            // its word ("TABLE"), "%" for all kinds
    // The layout's key of its stored column widths: the kind word of a detailed layout;
    // "SOURCE_" and the kind word, "SOURCE_ALL" or "SOURCE_ALL_OID" for the general ones.
    QString ViewType;
    QString SQL;
    QList<TObjectListMember> Members;
    QList<TObjectListRole> Roles;   // one per result column; the same for every member
    QList<TObjectListColumn> Columns;
    // The result column that holds the object's OID (an item keeps it, not shown).
    int OidColumn = -1;
};

// The fourteen kinds the list knows, in code order, and the code of a word among them
// (otUnknown for any other text, compared exactly).
const QList<TObjType> &ObjectListKinds();
TObjType ObjectListKindOf(const QString &Word);

// The kinds of the all-kinds query for a server, in the order of its members.
QList<TObjType> AllKindsMembers(int DBVer, bool PostgresPlus);

// The schema condition's value: "IN ('a','b')" for a list, else "LIKE 'pattern'", where
// the wildcards of a name stand for themselves.
QString SchemaFilterText(const TObjectListRequest &Request);

// The statement and layout for a request.
TObjectListQuery BuildObjectListQuery(const TObjectListRequest &Request);

// The six current values of a sequence: last, minimum, maximum, increment, "YES"/"NO"
// for cycling, cache; the last value with OwnRow from the sequence's own row
// (SequenceRowLastValue), which asks for SELECT on it.
QString SequenceValuesSQL(int DBVer, const QString &Schema, const QString &Name, bool OwnRow = true);

// The type table read before a list that may hold routines.
QString TypeTableSQL();
