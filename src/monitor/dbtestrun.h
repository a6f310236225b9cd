// One run of the load test and its sessions: each session runs the whole command list
// once on a connection of its own, on a thread of its own, and shares with the window
// only the run's counters and its first error.
#pragma once

#include "platform/db/dbconnection.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

struct TDBTestCommand {
    int No = 0;     // the command's row in the list
    QString Text;
};

class TDBTestRun {
public:
    QList<TDBTestCommand> Commands;
    TDBConnectionParams Params;
    std::atomic<int> Started{0};
    std::atomic<int> Finished{0};
    // Set when the window goes: sessions stop after their current command.
    std::atomic<bool> Stop{false};

    // Records Text as the run's first error; false when one was recorded before.
    bool SetFirstError(const QString &Text);
    QString FirstError() const;

private:
    mutable QMutex FLock;
    QString FFirstError;
};

// The text a command runs as: a final line holding only "/" is removed.
QString DBTestCommandText(const QString &Command);
// The commands of an SQL script: the lines up to each line "/" (trimmed), not blank.
QStringList DBTestScriptCommands(const QStringList &Lines);
// The statements of a trace file: the lines after "PARSING IN CURSOR " that follows a
// line of 21 "=", up to "END OF STMT".
QStringList DBTestTraceCommands(const QStringList &Lines);
// The script output: each command trimmed and without a final ";", followed by "/".
QStringList DBTestScriptLines(const QStringList &Commands);

class TktThread : public QThread {
    Q_OBJECT
public:
    TktThread(std::shared_ptr<TDBTestRun> Run, int Index);
    ~TktThread() override;
    int Index() const { return FIndex; }
    // Asks the server to cancel the statement the session runs; any thread.
    void CancelStatement();

signals:
    // The session recorded the run's first error.
    void ErrorRecorded();
    // The session ended (its connection is closed).
    void SessionDone();

protected:
    void run() override;

private:
    std::shared_ptr<TDBTestRun> FRun;
    int FIndex;
    QMutex FLock;
    TDBConnection *FSession = nullptr;
};
