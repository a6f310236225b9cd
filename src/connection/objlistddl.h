// The statements the object list sends by itself: an object renamed by editing its
// caption, and the rebuild of selected indexes. Plain values in, statement text out.
#pragma once

#include "core/ktconst.h"

#include <QString>
#include <QStringList>

// What a rename needs of a list item.
struct TRenameTarget {
    TObjType Kind = otUnknown;
    QString Schema;       // sub-item 0
    QString OldName;      // the caption
    QString NewName;      // the edited text, as the user means it
    QString Arguments;    // routines and aggregates: the DROP argument list (sub-item 12)
    QString TableName;    // triggers: sub-item 11; constraints: the table column's text
    int DBVer = 0;
};

// Whether the caption of an item may be edited: the kinds that can be renamed in place,
// only in the login schema (compared exactly), constraints only from server 9.2 on.
bool CanRenameInPlace(TObjType Kind, const QString &Schema, const QString &LoginSchema, int DBVer);
// The one ALTER statement that renames the target; empty for a kind that cannot be
// renamed. Names come from the catalog or the caption as they are, so every one is
// written as exactly that name.
QString RenameStatement(const TRenameTarget &Target);

// The lines of the index rebuild of one index: the statement, then the ";" line.
QStringList ReindexLines(const QString &Schema, const QString &Name);
