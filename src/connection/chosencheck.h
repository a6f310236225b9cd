// The checks that make a statement over an object the user chose reach that object and no
// other, whatever another session does between the choice and the statement: sent with the
// statement in one exchange, they fail unless the name the statement uses names the chosen
// object (its OID) at that moment, and hold it there until the statement has run.
#pragma once

#include "core/ktconst.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class EDBError;

// An object the user chose, as the list read it: the names a statement calls it by and the
// OID it had then.
struct TChosenObject {
    TObjType Kind = 0;
    QString Schema;
    QString Name;
    QString Table;   // triggers, constraints and rules: the table they belong to
    QString Args;    // routines: the argument types a statement names it with
    qint64 Oid = 0;  // 0: not known, so nothing to check
    QString Caption; // how an end message names it
};

// What a statement does to the object it names.
enum class TChosenEffect {
    Keeps,   // it stays under its name (ANALYZE, GRANT, REINDEX)
    Drops,   // it is gone afterwards
    Renames, // it goes under a new name
    Unknown, // the user's own command: only what comes before it is checked
};

// The checks around a statement: Before runs first, fails unless the object's name names the
// chosen object now, and (from server 9.5 on) takes a lock on what it found that keeps
// another session from dropping it until the transaction ends. After runs once the
// statement has, and fails unless the statement reached the chosen object: a dropped one is
// gone, a renamed one is found under NewName, any other still under its name; of an index,
// which no check can hold, the statement's own lock on it says that the statement reached it.
// Both empty for a kind or an object that cannot be checked.
struct TChosenChecks {
    QStringList Before;
    QStringList After;
    // Before locks a table by LOCK TABLE, or a sequence by a read of it, which the server
    // refuses to a user without the relation's privileges and for a foreign table: the
    // checks made without LockTable hold it another way, or tell by the statement's lock.
    bool LocksTable = false;
};
TChosenChecks ChosenChecks(const TChosenObject &Object, TChosenEffect Effect, int DBVer,
                           const QString &NewName = QString(), bool LockTable = true);
// Whether a check's error is the refusal of LOCK TABLE (TChosenChecks::LocksTable).
bool RefusesTableLock(const EDBError &Error);
// Where the chosen object is now, by its OID: one row with its OID, schema, name and table
// (as TChosenObject holds them; null where the kind has none), or none when it is gone. Empty
// for a kind or an object that cannot be checked.
QString ChosenWhereaboutsQuery(const TChosenObject &Object);
// How an end message names the object: its schema and name as the server reads them, a
// routine's arguments, the table of a trigger, constraint or rule.
QString ChosenCaption(const TChosenObject &Object);
// One look at what the names of chosen objects name, such as one that reads them by their
// names goes between: Query reads where they are (holding nothing), each of its rows goes to
// Found, and NotAsChosen then gives the places among the objects of those their names no
// longer name (gone, made anew or moved).
class TChosenLook {
public:
    explicit TChosenLook(const QList<TChosenObject> &Objects);
    // Empty when none can be checked. Its rows: the place given to Found, then the OID,
    // schema, name and table.
    QString Query() const;
    void Found(int Branch, qint64 Oid, const QString &Schema, const QString &Name, const QString &Table);
    QSet<qsizetype> NotAsChosen() const;

private:
    // The objects of one catalog, which one kind among them stands for.
    struct TBranch {
        TObjType Kind;
        QList<qsizetype> Places;
    };
    const QList<TChosenObject> &FObjects;
    QList<TBranch> FBranches;
    QHash<QPair<int, qint64>, QStringList> FFound;
};
// Whether a check's error says the name no longer names the chosen object (rather than a
// stop, a lock given up or a lost session).
bool ShowsNotAsChosen(const EDBError &Error);
