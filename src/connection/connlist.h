// The registered connections under the settings key DATABASE: one subkey "DB" + three
// digits per entry (the password stored scrambled), the display order in the value
// Sort, and the values of the last successful logon beside them.
#pragma once

#include "core/ktdbform.h"

#include <QList>
#include <QString>
#include <QStringList>

class TktRegistry;

struct TConnectionEntry {
    QString Key;        // the subkey's name ("DB000")
    QString UserID;
    QString Host;
    QString Database;
    QString Schema;
    QString Port;
    QString Password;   // in clear
};

// The six logon values an entry gives.
TLogonValues EntryLogonValues(const TConnectionEntry &Entry);

// The key of the registered connections: RegRoot + "\DATABASE".
QString ConnectionListKey();
// The key of the registered connections of another version of the program ("KVQ22").
QString VersionConnectionListKey(const QString &Version);

// An entry stands for the logon values when user, database and schema are equal and
// host and port are equal without regard to letter case.
bool EntryMatches(const TConnectionEntry &Entry, const TLogonValues &Values);

// The key names in display order: the names of Sort that are subkeys (each once, its
// last mention counting), then the subkeys Sort does not name, in registry order.
QStringList OrderedEntryKeys(const QStringList &Sort, const QStringList &SubKeys);
// Sort as stored: each name followed by CR LF.
QString SortText(const QStringList &Keys);
QStringList SortLines(const QString &Text);

// The entries under a DATABASE key (the program's own by default) in display order;
// an entry that cannot be read is left out.
QList<TConnectionEntry> LoadConnectionEntries(const QString &ListKey = ConnectionListKey());
// The first name "DB000", "DB001", ... that is not among Taken.
QString NewEntryKeyName(const QStringList &Taken);
// Writes an entry's values (password scrambled) into the open key of Reg.
void WriteConnectionEntry(TktRegistry &Reg, const TConnectionEntry &Entry);
