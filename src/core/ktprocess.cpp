// External programs run through QProcess, their output split into lines as it arrives.
#include "core/ktprocess.h"
#include "core/ktenv.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>

namespace {

// Splits one output channel into lines; bytes of a character split between two reads
// are decoded together.
class LineSplitter {
public:
    explicit LineSplitter(const TLineSink &sink) : m_sink(sink) {}

    void feed(const QByteArray &bytes)
    {
        m_pending += m_decoder.decode(bytes);
        qsizetype lf;
        while ((lf = m_pending.indexOf(QLatin1Char('\n'))) >= 0) {
            emitLine(m_pending.left(lf));
            m_pending.remove(0, lf + 1);
        }
    }
    void finish()
    {
        m_pending += m_decoder.decode(QByteArray());
        if (!m_pending.isEmpty())
            emitLine(m_pending);
        m_pending.clear();
    }

private:
    void emitLine(QString line)
    {
        line.remove(QLatin1Char('\r'));
        if (m_sink)
            m_sink(line);
    }

    const TLineSink &m_sink;
    QStringDecoder m_decoder{QStringConverter::System};
    QString m_pending;
};

} // namespace

TRunResult RunAndCapture(const QString &Program, const QStringList &Arguments, const TLineSink &AddLine,
                         const QProcessEnvironment &Environment)
{
    TRunResult result;
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    auto restoreCursor = qScopeGuard([gui] {
        if (gui)
            QApplication::restoreOverrideCursor();
    });

    QProcess process;
    process.setProgram(Program);
    process.setArguments(Arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!Environment.isEmpty())
        process.setProcessEnvironment(Environment);

    LineSplitter out(AddLine), err(AddLine);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                     [&] { out.feed(process.readAllStandardOutput()); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
                     [&] { err.feed(process.readAllStandardError()); });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });

    // Held-back input would hide an Esc until the end: the poll lets it through (and
    // drops the rest), and Esc stops the program, first politely, then for good.
    QTimer escapePoll;
    if (gui) {
        escapePoll.setInterval(100);
        QObject::connect(&escapePoll, &QTimer::timeout, &loop, [&] {
            if (result.Cancelled || process.state() == QProcess::NotRunning || !IsEscapePressed())
                return;
            result.Cancelled = true;
            process.terminate();
            QTimer::singleShot(3000, &process, [&process] { process.kill(); });
        });
    }

    process.start();
    if (!process.waitForStarted(-1)) {
        result.ErrorText = process.errorString();
        return result;
    }
    result.Started = true;
    // Paint and timer events go on while the program runs; the user's input waits.
    escapePoll.start();
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    escapePoll.stop();
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
    out.feed(process.readAllStandardOutput());
    err.feed(process.readAllStandardError());
    out.finish();
    err.finish();
    result.Crashed = process.exitStatus() == QProcess::CrashExit && !result.Cancelled;
    result.ExitCode = process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
    if (result.Crashed)
        result.ErrorText = process.errorString();
    return result;
}
