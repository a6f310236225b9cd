// Look-alike names for DDL tests: each name beside the twin it must never be taken for,
// and a fingerprint of the catalog so a test sees exactly which objects an action changed.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace testdb {

class FreshDatabase;

struct TwinName {
    const char *label;  // what the row shows, for the test's messages
    QString name;       // the object the user chooses
    QString twin;       // an object of a name that a careless quoting would take for it
};

// x beside "x" (both ways round), "lead, tail", a name carrying SQL, Japanese, mixed
// case, a key word and a name of the longest length the server keeps.
const QList<TwinName> &twinNames();

// Every object of the database's own schemas, its columns, routines, types, constraints,
// triggers, rules, policies, comments, privileges and options, and the roles of the
// server, each under a key naming its kind and exact name, with the object's identity
// (oid) and definition as the value. Two snapshots differ exactly where objects changed.
using CatalogSnapshot = QMap<QString, QString>;
CatalogSnapshot catalogSnapshot(const FreshDatabase &db);

// Roles and tablespaces belong to the whole server, where other test programs make and
// drop their own at the same time: a change of one counts only when this program made it
// and says so here, with the name as the server's quote_ident writes it.
void ownServerObject(const QString &quotedName);

// The keys that were added, removed or changed, each prefixed "+ ", "- " or "~ "; of the
// server's roles and tablespaces only those this program owns.
QStringList catalogChanges(const CatalogSnapshot &before, const CatalogSnapshot &after);

} // namespace testdb
