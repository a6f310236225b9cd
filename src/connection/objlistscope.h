// What a node of the object tree lists: its kind and schemas, and the name pattern and
// history of the find box.
#pragma once

#include "connection/objlistsql.h"

#include <QString>
#include <QStringList>

struct TObjectListScope {
    bool Listed = false;      // false: the list stays empty
    QString Kind;             // a kind word, or "%" for all kinds
    bool AllSchemas = true;
    QString Schema;           // the one schema when not AllSchemas
};

// Level 0 is the database node; ParentText is the text of the node's parent.
TObjectListScope ObjectListScope(int Level, const QString &NodeText, const QString &ParentText,
                                 bool SchemaThenKind, int Disp, const QString &LoginSchema,
                                 bool ShowLevel0, bool ShowLevel1);

// The request for a scope: the temporary schemas stand for every schema of their family,
// and the configured schemas narrow a list of every schema when Disp is 2.
TObjectListRequest ObjectListRequest(const TObjectListScope &Scope, int Disp, const QStringList &Configured);

// The LIKE pattern of a find text: trimmed, and with FindAuto enclosed in "%" unless the
// text has a "%" of its own.
QString FindPattern(const QString &Text, bool FindAuto);
// The find history after applying Text: Text at the top, once (compared exactly).
QStringList FindHistory(QStringList Items, const QString &Text);
