// External programs: output lines as they come, the exit code, programs that fail or do
// not exist, arguments passed as they are, and no busy waiting.
#include "core/ktprocess.h"
#include "support/activeframe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>


namespace {

struct Captured {
    QStringList lines;
    TRunResult result;
};

// The script is handed to the shell as one argument after -c, so redirections, loops and variables
// work in it. The callback holds run by reference, which is sound because run outlives the
// blocking call.
Captured runShell(const QString &script, const QProcessEnvironment &env = QProcessEnvironment())
{
    Captured run;
    run.result = RunAndCapture(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                               [&](const QString &line) { run.lines << line; }, env);
    return run;
}

TEST(RunAndCapture, ProgramsThatPrintLines)
{
    // The doubled backslashes leave the escapes to the shell's printf. In the split case the octal
    // bytes 343 201 202 are the three UTF-8 bytes of one character; the pause sends the first two
    // ahead, so bytes must be held back until the character is complete.
    struct {
        const char *what;
        const char *script;
        QStringList lines;
    } cases[] = {
        {"three lines", "printf 'a\\nb\\nc\\n'", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"CR LF ends and a last line without an end", "printf 'one\\r\\ntwo\\r\\nlast'",
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("last")}},
        {"empty lines stay", "printf 'x\\n\\ny\\n'", {QStringLiteral("x"), QString(), QStringLiteral("y")}},
        {"standard error too", "echo out; echo err >&2", {QStringLiteral("out"), QStringLiteral("err")}},
        {"a character split between two writes", "printf '\\343\\201'; sleep 0.2; printf '\\202\\n'",
         {QStringLiteral("あ")}},
        {"no output", "true", {}},
    };
    for (const auto &c : cases) {
        const Captured run = runShell(QString::fromLatin1(c.script));
        EXPECT_TRUE(run.result.Started) << c.what;
        EXPECT_EQ(run.result.ExitCode, 0) << c.what;
        EXPECT_TRUE(run.result.Succeeded()) << c.what;
        QStringList got = run.lines, want = c.lines;
        // The case is recognised by its label, so renaming the label means changing this text as
        // well.
        if (QString::fromLatin1(c.what) == QLatin1String("standard error too")) {
            got.sort();   // the two channels may arrive in either order
            want.sort();
        }
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST(RunAndCapture, AProgramThatFailsReportsItsExitCode)
{
    const Captured run = runShell(QStringLiteral("echo 'pg_dump: error: connection failed' >&2; exit 3"));
    EXPECT_TRUE(run.result.Started);
    EXPECT_FALSE(run.result.Crashed);
    EXPECT_EQ(run.result.ExitCode, 3);
    EXPECT_FALSE(run.result.Succeeded());
    EXPECT_EQ(run.lines, QStringList{QStringLiteral("pg_dump: error: connection failed")});

    // $$ is the shell's own process number, so the shell dies from a signal instead of exiting.
    // That counts as a crash, unlike the plain exit code 3 above, and the exit code is not looked
    // at.
    const Captured killed = runShell(QStringLiteral("kill -9 $$"));
    EXPECT_TRUE(killed.result.Crashed);
    EXPECT_FALSE(killed.result.Succeeded());
}

TEST(RunAndCapture, AProgramThatDoesNotExist)
{
    QStringList lines;
    const TRunResult result = RunAndCapture(QStringLiteral("/nonexistent/pg_dump"), {},
                                            [&](const QString &l) { lines << l; });
    EXPECT_FALSE(result.Started);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_FALSE(result.ErrorText.isEmpty());
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);   // the wait cursor is gone again
}

TEST(RunAndCapture, ArgumentsReachTheProgramAsTheyAre)
{
    QStringList lines;
    // The first argument is printf's format, which it reuses for each further argument, giving one
    // line apiece. A shell in between would expand $HOME and split at the semicolon; args.mid(1)
    // leaves the format out of the comparison.
    const QStringList args{QStringLiteral("%s\\n"), QStringLiteral("a b"), QStringLiteral("\"q\" 'r'"),
                           QStringLiteral("$HOME;|&"), QStringLiteral("日本")};
    RunAndCapture(QStringLiteral("printf"), args, [&](const QString &l) { lines << l; });
    EXPECT_EQ(lines, args.mid(1));
}

TEST(RunAndCapture, EnvironmentIsPassedOn)
{
    // Starting from the system's environment keeps PATH and the rest for the child; the test adds
    // one variable, with a blank in it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSFILE"), QStringLiteral("/tmp/pass file"));
    const Captured run = runShell(QStringLiteral("echo \"$PGPASSFILE\""), env);
    EXPECT_EQ(run.lines, QStringList{QStringLiteral("/tmp/pass file")});
}

// The first line reaches the caller while the program still runs: the program goes on only
// once the caller has seen it (and gives up after about 10 s, saying so).
TEST(RunAndCapture, LinesArriveWhileTheProgramRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString flag = dir.filePath(QStringLiteral("seen"));
    QStringList arrived;
    // After -c the shell takes the next argument as $0, so the extra "sh" is needed to make the
    // flag file's path arrive as $1. The loop waits at most 200 times 0.05 s.
    const TRunResult result = RunAndCapture(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo first; n=0; while [ ! -e \"$1\" ] && [ $n -lt 200 ]; do "
                                              "sleep 0.05; n=$((n + 1)); done; [ -e \"$1\" ] || echo unseen; echo second"),
         QStringLiteral("sh"), flag},
        [&](const QString &line) {
            arrived << line;
            // Opening for writing creates the file, and its mere existence releases the loop.
            if (line == QLatin1String("first"))
                QFile(flag).open(QIODevice::WriteOnly);
        });
    ASSERT_TRUE(result.Succeeded());
    // The script ends with a successful echo even after giving up, so success alone proves
    // nothing. A late callback shows here, as "unseen" between the two lines.
    EXPECT_EQ(arrived, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST(RunAndCapture, EscStopsTheProgramAndKeepsItsOutput)
{
    QWidget window;
    ASSERT_TRUE(testsupport::activateWindow(&window));
    // Tells a key press that was really sent from a run that ended for some other reason before
    // the timer fired.
    bool pressed = false;
    // Esc pressed while the program runs: the wait's next look at events hands it to the window.
    QTimer::singleShot(400, &window, [&] {
        pressed = true;
        testsupport::keyTo(&window, Qt::Key_Escape);
    });
    const Captured run = runShell(QStringLiteral("echo started; sleep 30; echo never"));
    ASSERT_TRUE(pressed);
    // Stopped in its 30-second sleep: its last line never came.
    EXPECT_TRUE(run.result.Cancelled);
    // Stopping the program on request is reported as cancelled and must not also look like a
    // crash.
    EXPECT_FALSE(run.result.Crashed);
    EXPECT_FALSE(run.result.Succeeded());
    EXPECT_EQ(run.lines, QStringList{QStringLiteral("started")});
}

TEST(RunAndCapture, ManyLinesInOrder)
{
    // The output is about 109,000 bytes, more than a usual 64 KB pipe holds, so it has to be
    // drained while the program runs, and lines cut at the end of one read must be joined with the
    // next.
    const Captured run = runShell(QStringLiteral("seq 1 20000"));
    ASSERT_EQ(run.lines.size(), 20000);
    EXPECT_EQ(run.lines.first(), QStringLiteral("1"));
    EXPECT_EQ(run.lines[9999], QStringLiteral("10000"));
    EXPECT_EQ(run.lines.last(), QStringLiteral("20000"));
}

} // namespace
