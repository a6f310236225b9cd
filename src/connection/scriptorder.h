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

// The catalog query: one row (dependent, referenced) per pair of the objects whose one
// needs the other, as 1-based positions in the parameters' arrays KINDS (type codes),
// SCHEMAS, NAMES, TABLES (the table of a trigger, constraint, rule or policy) and OIDS
// (routines; -1 otherwise), all text array literals.
QString ScriptOrderQuery(int DBVer);

// The positions 0..Count-1 in an order where each comes after those it needs (Needs holds
// pairs of dependent and referenced positions): each in position order, what it needs
// placed just before it. Of objects that need each other the first in position leads.
QList<qsizetype> DependencyOrder(qsizetype Count, const QList<std::pair<qsizetype, qsizetype>> &Needs);

// The positions of Objects in the order their scripts run, read with one catalog query on
// Owner's session.
QList<qsizetype> ScriptOrder(TfrmObject *Owner, const QList<TObjectEditorArgs> &Objects);
