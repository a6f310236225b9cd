// The order in which several objects written into one script file run in an empty
// database: what an object needs (its types, its table, the functions its triggers and
// defaults call, the table its foreign key references) comes before it, read from the
// server's own record of dependencies, and the list's order stays where nothing depends.
#pragma once

#include <QList>
#include <QString>

#include <utility>

class TfrmObject;
struct TObjectEditorArgs;

// The catalog query: three rows, each a number telling what its text holds, the text
// four numbers per entry, all separated by blanks: 0, the selected objects (the 1-based
// position in the selection, then its catalog's oid, its own and 0); 1, the dependencies
// (the dependent's catalog and oid, then the referenced one's; an entry may repeat); 2, the
// parts (a part's catalog and oid, then its whole's). A set without entries has a null
// text. The selection comes per catalog (RELATION, ROUTINE, TYPE, TRIGGER, CONSTRAINT, RULE
// and, on servers with row security, POLICY), in parameters named after it, all text array
// literals of one length per catalog: <catalog>_AT the positions, and the routines by
// ROUTINE_OIDS, the others by <catalog>_SCHEMAS and <catalog>_NAMES, the parts of a table
// (TRIGGER, CONSTRAINT, RULE, POLICY; a domain's constraint with an empty one) also by
// <catalog>_TABLES.
QString ScriptOrderQuery(int DBVer);

struct TScriptOrderRow {
    int Part = 0;
    qint64 A = 0, B = 0, C = 0, D = 0;
};
// The pairs (dependent, referenced) of 0-based positions of the objects whose one needs
// the other, from the query's rows: each end of a dependency stands for the selected
// object it is, else the nearest whole it is part of (at most four steps up; of two as
// near the first in position); each pair once, none of an object with itself.
QList<std::pair<qsizetype, qsizetype>> ScriptNeeds(const QList<TScriptOrderRow> &Rows);

// The positions 0..Count-1 in an order where each comes after those it needs (Needs holds
// pairs of dependent and referenced positions): each in position order, what it needs
// placed just before it. Of objects that need each other the first in position leads.
QList<qsizetype> DependencyOrder(qsizetype Count, const QList<std::pair<qsizetype, qsizetype>> &Needs);

// The positions of Objects in the order their scripts run, read with one catalog query on
// Owner's session.
QList<qsizetype> ScriptOrder(TfrmObject *Owner, const QList<TObjectEditorArgs> &Objects);
