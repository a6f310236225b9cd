// What the backup and restore windows share: finding pg_dump and pg_restore, the
// temporary password file they read, their argument lists, and how a run is told.
#pragma once

#include "core/ktprocess.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

struct TExpOption;
struct TImpOption;
class QTemporaryFile;

// Where the programs connect and as whom.
struct TDumpConnection {
    QString Server;
    QString Port;
    QString User;
    QString Password;
    QString Database;
    int DBVer = 0;
};

// A schema, or a table of a schema, to back up or restore: exact names, blanks included.
struct TDumpObject {
    QString Schema;
    QString Table;
};

// The program Name (e.g. "pg_dump"): Chosen when it names an existing file, else the
// first found of the PostgreSQL installation, `pg_config --bindir`, the server's major
// version under /usr/lib/postgresql, and PATH; empty when none is found.
QString FindDumpTool(const QString &Name, const QString &Chosen, int DBVer);

// A password file that only its owner may read, holding one line for Conn, removed when
// the object goes away. Environment() is the program's environment with PGPASSFILE set
// to it (the inherited one when there is no password).
class TDumpPassFile {
public:
    explicit TDumpPassFile(const TDumpConnection &Conn);
    ~TDumpPassFile();
    TDumpPassFile(const TDumpPassFile &) = delete;
    TDumpPassFile &operator=(const TDumpPassFile &) = delete;
    QProcessEnvironment Environment() const { return FEnvironment; }
    QString FileName() const;

private:
    std::unique_ptr<QTemporaryFile> FFile;
    QProcessEnvironment FEnvironment;
};

// The pattern pg_dump reads as exactly Name (double quotes, inner ones doubled).
QString DumpPattern(const QString &Name);

// pg_dump's arguments: Mode 0 the whole database, 1 the schemas of Objects, 2 its tables.
QStringList BackupArguments(const TExpOption &Options, int Mode, const QList<TDumpObject> &Objects,
                            const TDumpConnection &Conn);
// pg_restore's arguments before the per-target ones and the archive.
QStringList RestoreArguments(const TImpOption &Options, const TDumpConnection &Conn);
// One argument list per run: mode 0 one run, modes 1 and 2 one per target.
QList<QStringList> RestoreRuns(const TImpOption &Options, const QList<TDumpObject> &Targets,
                               const TDumpConnection &Conn);

// The line the log shows for a run: the program and its arguments, quoted where needed.
QString CommandLineText(const QString &Program, const QStringList &Arguments);
// Empty when Result is a run that ended with exit code 0; otherwise the message that
// says Program failed and how.
QString RunFailureText(const QString &Program, const TRunResult &Result);
// The errors a PostgreSQL client program printed among its Output lines
// ("pg_restore: error: …"), each without the program's prefix, in order.
QStringList ToolErrorTexts(const QStringList &Output);
// The failure of a window's run: the program named by its file name once it ran (the
// path when it could not start), how it ended, and the errors it printed.
QString ToolFailureText(const QString &Program, const TRunResult &Result, const QStringList &Output);
// A restore's failure as ToolFailureText says it. When every error printed only says that
// an object to be created already exists, and the run went on past errors outside a single
// transaction (Arguments without -e and -1), it says that the rest was restored.
QString RestoreFailureText(const QString &Program, const QStringList &Arguments, const TRunResult &Result,
                           const QStringList &Output);

// A lock the program's session waits for, as the server's lock tables tell it.
struct TDumpLockWait {
    QString LockType;        // pg_locks.locktype: "relation", "transactionid", "advisory", ...
    QString Mode;            // the mode asked for, e.g. "AccessShareLock"
    QString Relation;        // the relation's name (schema-qualified where needed), or empty
    bool HeldByUser = false; // the user's own session (the connection window's) holds it
    QString Holders;         // the pids of the sessions that hold it, ", " between them
};
// The application name a run of Program gets (PGAPPNAME), one of its own per run, by
// which the run's session is found among the server's.
QString DumpApplicationName(const QString &Program);
// The lock the session of application name :APP waits for, if any (at most one row):
// locktype, mode, the relation's name, whether the session :MYSID holds it, the holders'
// pids. Needs the server's pg_blocking_pids (9.6).
QString DumpLockWaitSQL();
// What the status bar and the log say of such a wait: what Program waits for, who holds
// it, and, when that is the user's own open transaction (Caption names its connection),
// that Esc stops the run and a commit or rollback lets the next one go through.
QString DumpLockWaitText(const QString &Program, const TDumpLockWait &Wait, const QString &Caption);
