// What a re-creation of a table reads of it and writes back, as one read that can be taken
// twice and compared: when the editor loads the table and again before its 作成 runs. A
// re-creation writes the table back as the editor read it; whatever another session (or
// another window) changed in between would be lost without a word.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TDBConnection;

// The objects a snapshot names, in the order a message lists them.
enum class TSnapshotKind {
    Table,
    Column,
    Constraint,
    Index,
    Trigger,
    Policy,
    ReferencingKey,   // a foreign key of another table that points at this one
    OwnedSequence,
    Count
};

// One property of one object: the column "a"'s comment, the table's privileges.
struct TTableSnapshotItem {
    TSnapshotKind Kind = TSnapshotKind::Table;
    QString Name;       // the object's exact name; empty for the table itself
    QString Property;   // a property code of the statement (TableSnapshotSQL)
    QString Value;      // as the server writes it, with every name qualified

    bool operator==(const TTableSnapshotItem &) const = default;
};

struct TTableSnapshot {
    bool Read = false;
    QList<TTableSnapshotItem> Items;

    // Takes the items of Kinds from Fresh in place of its own: what was read again alone.
    void Replace(const QList<TSnapshotKind> &Kinds, const TTableSnapshot &Fresh);
};

// One row (kind, name, property, value) per property of the table (:SCHEMA, :TBLNAME, an
// ordinary or partitioned table) and of what hangs on it, of the Kinds asked for (all when
// empty): every column's definition, default, comment and settings; the table's comment,
// owner, privileges, options, tablespace, persistence, parents, partitioning, row security
// and replica identity; its constraints, indexes, triggers and policies with their
// definitions and comments; the foreign keys that point at it and the sequences it owns.
// Values are the catalogs' own (oids, stored expression trees less the positions in the
// statement that wrote them): comparable, whatever the session's search path or the spelling
// of the statement that set them, and read without deparsing anything.
QString TableSnapshotSQL(int DBVer, const QList<TSnapshotKind> &Kinds = {});

// The snapshot of Schema.Table as it is now (one statement); a table that is gone gives a
// snapshot without items.
TTableSnapshot ReadTableSnapshot(TDBConnection &Connection, const QString &Schema, const QString &Table,
                                 const QList<TSnapshotKind> &Kinds = {});

// What differs between two snapshots, one line per object: its kind and name, then what
// changed (列 a: コメント、省略時値), or that it came or went.
QStringList TableSnapshotChanges(const TTableSnapshot &Loaded, const TTableSnapshot &Now);

// The message that stops a re-creation of a table changed since the editor read it.
QString TableChangedMessage(const QStringList &Changes);
