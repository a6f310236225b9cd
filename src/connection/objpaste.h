// Copy and paste of objects between schemas and databases: the program's one copy list
// and the rewrite of an object's DDL to its new schema and name.
#pragma once

#include "core/ktconst.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// One copied object, as its list item named it.
struct TCopyObjectList {
    QString Schema;
    QString ObjectName;
    TObjType ObjectType = 0;
    qint64 ObjectOID = -1;       // procedures, functions, aggregates
    QString ObjectTable;      // triggers, rules
};

// The copy list of the whole program: replaced by every copy, emptied when any
// connection window logs off.
QList<TCopyObjectList> &CopyList();
// Whether the list records an object: not indexes nor constraints, nor objects of the
// temporary and toast schemas.
bool CanCopyObject(TObjType Code, const QString &Schema);
// The warning when a copy left objects out.
QString CopyLeftOutText();

// Where a pasted object goes: from S0.N0 to S1.N1, each the exact name (the new name as
// EditedName makes it of the user's answer).
struct TPasteNames {
    QString S0, N0, S1, N1;
};
// The new name of one index of a pasted table.
struct TIndexRename {
    QString Old, New;
};

// The name offered for the index Index of a pasted table: the part that names the table
// follows the new one (t_pkey of t pasted as u: u_pkey), and a name Taken holds (a
// relation of the target schema, an index named before) gets the lowest number that
// frees it, kept within the server's 63 bytes.
QString OfferedIndexName(const QString &Index, const TPasteNames &Names, const QSet<QString> &Taken);

// The script of a pasted object: Script is the DDL its editor wrote for S0.N0 (as lines);
// the result creates S1.N1, its indexes under their new names and, with IncludeData,
// fills a table with the rows of the original. Names are found in the lines as names,
// quoted or not, never inside other names or string literals.
QStringList PasteScript(QStringList Script, TObjType Code, const TPasteNames &Names,
                        const QList<TIndexRename> &Renames, bool IncludeData);
