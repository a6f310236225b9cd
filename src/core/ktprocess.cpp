// External programs run through QProcess, their output split into lines as it arrives.
#include "core/ktprocess.h"
#include "core/ktenv.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QElapsedTimer>

namespace {

// Splits one output channel into lines; bytes of a character split between two reads
// are decoded together.
class LineSplitter {
public:
    // The sink is held by reference, so it must outlive the splitter; RunAndCapture passes its own
    // AddLine parameter, which lives as long as the run.
    explicit LineSplitter(const TLineSink &sink) : m_sink(sink) {}

    void feed(const QByteArray &bytes)
    {
        m_pending += m_decoder.decode(bytes);
        qsizetype lf;
        // One read may hold several lines or none: "a\nb\nc" emits "a" and "b" and keeps "c"
        // pending until a later read or finish completes it.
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
                         const QProcessEnvironment &Environment, const std::function<void()> &Tick)
{
    TRunResult result;
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs on both returns below, also after a failed start, so the override cursor is taken back
    // exactly once.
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

    // One splitter per channel: with a shared one, a half line of standard output would be joined
    // to text from standard error.
    LineSplitter out(AddLine), err(AddLine);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&] { out.feed(process.readAllStandardOutput()); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [&] { err.feed(process.readAllStandardError()); });

    process.start();
    if (!process.waitForStarted(-1)) {
        result.ErrorText = process.errorString();
        return result;
    }
    result.Started = true;
    // Paint and timer events go on while the program runs and the user's other input
    // is dropped; Esc stops the program, first politely, then for good.
    QElapsedTimer sinceCancel;
    while (process.state() != QProcess::NotRunning) {
        // With a GUI the wait is cut into slices of 40 ms, so that Esc and Tick get their turn;
        // without one it blocks until the program ends.
        process.waitForFinished(gui ? 40 : -1);
        if (!gui || process.state() == QProcess::NotRunning)
            continue;
        if (!result.Cancelled && ScreenWaitHook()) {
            result.Cancelled = true;
            sinceCancel.start();
            process.terminate();
        } else if (result.Cancelled && sinceCancel.elapsed() > 3000) {
            // Reached once more than 3000 ms have passed since terminate, and again on later
            // rounds until the program is gone.
            process.kill();
        } else if (!result.Cancelled && Tick) {
            Tick();
        }
    }
    out.feed(process.readAllStandardOutput());
    err.feed(process.readAllStandardError());
    out.finish();
    err.finish();
    // A program stopped by Esc may also end by a signal; that counts as Cancelled and not as
    // Crashed, though ExitCode is -1 there too.
    result.Crashed = process.exitStatus() == QProcess::CrashExit && !result.Cancelled;
    result.ExitCode = process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
    if (result.Crashed)
        result.ErrorText = process.errorString();
    return result;
}
