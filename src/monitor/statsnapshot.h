// Snapshot files of a database's statistics counters in the "stat" folder of the shared
// data folder: "DBSTAT" + the file-safe database name + yyyyMMddHHmm (+ a two-digit
// counter for further saves of one minute) + ".log", one "name<TAB>value" line per
// counter in the ANSI code page with CR LF. Files of another database whose name merely
// begins with the same letters are never taken for this one's.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

using TSnapshotLine = QPair<QString, QString>;

// The snapshot folder, ending in "/".
QString SnapshotFolder();
// "DBSTAT" + Database without the characters a file name cannot hold.
QString SnapshotPrefix(const QString &Database);
// Whether FileName (without folder) is a snapshot of Database.
bool IsSnapshotOf(const QString &FileName, const QString &Database);
// The snapshot file names of Database (without folder), oldest first.
QStringList SnapshotFiles(const QString &Database);
// Writes the lines as a new snapshot of Database taken At and returns its file name
// (without folder). The folder is created as needed; a minute whose counters 01 to 99 and
// 100 are all taken fails with EFileError rather than overwrite a snapshot.
QString SaveSnapshot(const QString &Database, const QDateTime &At, const QList<TSnapshotLine> &Lines);
// The lines of a snapshot file (without folder). Throws EFileError when it cannot be read
// or a line holds no tab.
QList<TSnapshotLine> LoadSnapshot(const QString &FileName);
// "yy/MM/dd HH:mm" of the time in a snapshot file name of Database; empty when the name
// holds none.
QString SnapshotFileDate(const QString &FileName, const QString &Database);
