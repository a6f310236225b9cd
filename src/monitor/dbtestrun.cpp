// The load test's sessions and its command texts.
#include "monitor/dbtestrun.h"

#include "core/ktapp.h"

#include <QMutexLocker>

using namespace Qt::StringLiterals;

// Runs one command list on several connections at once and turns scripts and trace files into such
// lists. Each TktThread opens its own connection, goes through the shared run's commands and
// carries on after a failed one. Commands and Params are read without a lock, so they must be
// complete before a thread starts and stay unchanged; Stop and Finished are atomic, and the first
// error has its own mutex. Test and store happen under one lock, so of several sessions failing
// together just one gets true.
bool TDBTestRun::SetFirstError(const QString &Text)
{
    const QMutexLocker lock(&FLock);
    if (!FFirstError.isEmpty())
        return false;
    FFirstError = Text;
    return true;
}

QString TDBTestRun::FirstError() const
{
    const QMutexLocker lock(&FLock);
    return FFirstError;
}

QString DBTestCommandText(const QString &Command)
{
    QStringList lines = Command.split(u"\r\n"_s);
    QString text = lines.join(u"\r\n"_s) + u"\r\n"_s;
    if (text.endsWith(u"/\r\n"_s))
        text.chop(3);
    else
        text.chop(2);
    return text;
}

QStringList DBTestScriptCommands(const QStringList &Lines)
{
    QStringList commands, collected;
    const auto flush = [&] {
        const QString text = collected.join(u"\r\n"_s);
        // Blank pieces are dropped, so two "/" lines in a row give no empty command.
        if (!text.trimmed().isEmpty())
            commands.append(text);
        collected.clear();
    };
    for (const QString &line : Lines) {
        if (line.trimmed() == u"/")
            flush();
        else
            collected.append(line);
    }
    // The last command may have no "/" after it.
    flush();
    return commands;
}

QStringList DBTestTraceCommands(const QStringList &Lines)
{
    static const QString kSeparator(21, u'=');
    QStringList commands;
    qsizetype i = 0;
    while (i < Lines.size()) {
        // A separator on the last line has no header after it, so reading the next line must be
        // ruled out first.
        if (Lines[i] != kSeparator || i + 1 >= Lines.size()) {
            ++i;
            continue;
        }
        if (!Lines[i + 1].startsWith(u"PARSING IN CURSOR "_s)) {
            i += 2;
            continue;
        }
        QStringList statement;
        i += 2;
        // A statement cut off by the end of the file is still returned with the lines it has.
        while (i < Lines.size() && Lines[i] != u"END OF STMT")
            statement.append(Lines[i++]);
        commands.append(statement.join(u"\r\n"_s));
        ++i;
    }
    return commands;
}

QStringList DBTestScriptLines(const QStringList &Commands)
{
    QStringList lines;
    for (const QString &command : Commands) {
        QString text = command.trimmed();
        if (text.endsWith(u';'))
            text.chop(1);
        // Tested after the semicolon is gone, so a command of just ";" writes nothing.
        if (text.isEmpty() || text == u"/")
            continue;
        lines << text << u"/"_s;
    }
    return lines;
}

TktThread::TktThread(std::shared_ptr<TDBTestRun> Run, int Index)
    : FRun(std::move(Run)),
      FIndex(Index)
{
}

TktThread::~TktThread()
{
    // Stop comes before the cancel, so the loop does not go on to the next command once the
    // current one breaks off. It belongs to the shared run and so ends the other sessions too. The
    // wait is needed because a QThread must not be destroyed while it runs.
    FRun->Stop = true;
    CancelStatement();
    wait();
}

void TktThread::CancelStatement()
{
    // Held during the cancel as well: run() needs the same lock to clear the pointer, so the
    // session cannot vanish halfway.
    const QMutexLocker lock(&FLock);
    if (FSession)
        FSession->Cancel();
}

void TktThread::run()
{
    TDBConnection session;
    session.SetParams(FRun->Params);
    session.SetParam(u"ApplicationName"_s, u"SESSION"_s + QString::number(FIndex));
    // A stop asked between the check before a command and its start would find no
    // statement to cancel: the statement's own wait looks at the flag as well.
    session.SetWaitHook([run = FRun.get()] { return run->Stop.load(); });
    {
        const QMutexLocker lock(&FLock);
        // Published before Open, so CancelStatement can already reach the session while it
        // connects.
        FSession = &session;
    }
    try {
        session.Open();
        for (const TDBTestCommand &command : FRun->Commands) {
            if (FRun->Stop)
                break;
            // An inner try of its own lets the session go on with the next command after one
            // fails.
            try {
                session.ExecSQL(DBTestCommandText(command.Text));
            } catch (const std::exception &e) {
                if (FRun->SetFirstError(u"コマンドNO:"_s + QString::number(command.No) + u"\r\n"_s
                                        + ExceptionMessage(e)))
                    emit ErrorRecorded();
            }
        }
    } catch (const std::exception &) {
        // A session whose connection fails ends at once and counts as finished.
    }
    {
        const QMutexLocker lock(&FLock);
        // Cleared before the connection closes and the local object goes out of scope; later
        // cancels then do nothing.
        FSession = nullptr;
    }
    try {
        session.Close();
    } catch (const std::exception &) {
    }
    // Counted before the signal, so whoever receives it finds this session already included.
    ++FRun->Finished;
    emit SessionDone();
}
