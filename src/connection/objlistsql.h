// The statements the object list reads the catalogs with, and the column layout that goes
// with each: one detailed and one general query per object kind, and the all-kinds query
// made of one member per kind the server has. Plain functions, so the texts are checked
// without a window or a server.
#pragma once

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
    bool TreeData = false;
    int DBVer = 0;
    bool PostgresPlus = false;
    QString DBName;   // the logon database: the default tablespace of tables and indexes
};

struct TObjectListQuery {
    TObjectListForm Form = TObjectListForm::AllKinds;
    TObjType Kind = otUnknown;   // the one kind of a single-kind query
    QString KindWord;            // its word ("TABLE"), "%" for all kinds
    QString ViewType;            // width key: the kind word of a detailed layout, else "SOURCE"
    QString SQL;
    QList<TObjectListColumn> Columns;
};

// The width key of every general layout.
inline const QString GeneralViewType = QStringLiteral("SOURCE");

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

// The result position that holds the argument type OIDs of routine rows, and the one
// with their argument modes.
int ArgumentPosition(TObjectListForm Form);
constexpr int ModesPosition = 14;

// The six current values of a sequence: last, minimum, maximum, increment, "YES"/"NO"
// for cycling, cache.
QString SequenceValuesSQL(int DBVer, const QString &Schema, const QString &Name);

// The type table read before a list that may hold routines.
QString TypeTableSQL();
