// The script-file execution window against the test server: the log's rules, runs of
// files (statements, remarks, refused SELECTs, errors, Esc, stops, unreadable files),
// the window's own session and schema, the run list, the file list, drops, the
// connection box and the layout.
#include "connection/connfixture.h"
#include "platform/db/dbtestutil.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/twins.h"

#include "controls/ktstdctl.h"
#include "core/fmainservices.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "editor/rowattr.h"
#include "platform/db/dbquery.h"
#include "sqlwork/fexecscr.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

namespace {

using testsupport::ScopedValue;

// ---------------------------------------------------------------- the log's rules

TEST(ExecScriptText, AFailedStatementIsLoggedWholeUpToFourLines)
{
    const struct {
        const char *name;
        QStringList lines;
        QStringList expected;
    } cases[] = {
        {"none", {}, {}},
        {"one", {"a"}, {"a"}},
        {"four", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
        {"five", {"a", "b", "c", "d", "e"}, {"a", "b", "c", "  -- (中略) --", "e"}},
        {"six", {"1", "2", "3", "4", "5", "6"}, {"1", "2", "3", "  -- (中略) --", "6"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AbbreviatedStatementLines(c.lines), c.expected) << c.name;
}

// The count line appears from one error on and is separated by a line break, so the text for zero
// errors is a single line.
TEST(ExecScriptText, TheEndTextCountsTheErrors)
{
    EXPECT_EQ(ScriptEndText(0), QStringLiteral("スクリプトの実行を終了しました。"));
    EXPECT_EQ(ScriptEndText(1), QStringLiteral("スクリプトの実行を終了しました。\n( 1個のエラーが発生しました )"));
    EXPECT_EQ(ScriptEndText(12), QStringLiteral("スクリプトの実行を終了しました。\n( 12個のエラーが発生しました )"));
    // The second argument asks for the note about the open transaction, but without an error
    // nothing went back and the plain text is expected.
    EXPECT_EQ(ScriptEndText(0, true), QStringLiteral("スクリプトの実行を終了しました。"));
    // With errors and the flag set, the box has to tell the user two things: that failed
    // statements lost just their own changes, and that the rest is pending until a commit or
    // rollback from the menu.
    EXPECT_EQ(ScriptEndText(3, true), QStringLiteral("スクリプトの実行を終了しました。\n( 3個のエラーが発生しました )\n"
                                                     "エラーになった文は、その文の変更だけを取り消しました。ほかの文の変更は"
                                                     "トランザクションに残っています（まだコミットされていません。"
                                                     "ファイル → コミットで確定、ロールバックで破棄します）。"));
    EXPECT_EQ(ScriptHeaderLine(QStringLiteral("/tmp/a b.sql")), QStringLiteral("スクリプト実行 [ /tmp/a b.sql ]"));
}

// Refusal depends on whether the statement gives rows back, not on its first word. A WITH that
// ends in SELECT is refused while a WITH that feeds an INSERT passes, and an INSERT turns into a
// refused one through RETURNING.
TEST(ExecScriptText, StatementsThatReturnRowsAreRefused)
{
    const struct {
        const char *text;
        bool refused;
    } cases[] = {
        {"select 1", true},
        {"  SELECT *\r\nFROM t;", true},
        {"with x as (select 1) select * from x", true},
        {"insert into t values (1) returning a", true},
        {"values (1)", true},
        {"insert into t values (1)", false},
        {"with x as (select 1) insert into t select * from x", false},
        {"create table t (a int)", false},
        {"DO $$ BEGIN PERFORM 1; END $$", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsRowReturningStatement(QString::fromUtf8(c.text)), c.refused) << c.text;
    EXPECT_EQ(ScriptRowsRefusedText(), QStringLiteral("SELECT 文は処理対象外です。"));
}

// ---------------------------------------------------------------- the window

class ScriptWindow : public ConnectionTest {
protected:
    // The logged-on connection window that the script window belongs to. Tests query its session
    // to prove that a run left it alone.
    TfrmObject *conn = nullptr;
    // A guarded pointer, because several tests close the window. It turns null when the window is
    // deleted, which those tests wait for and TearDown checks.
    QPointer<TfrmExecScript> win;
    // Holds the scripts a test writes and is removed with its contents when the fixture goes, so
    // names like "a.sql" can be used again by other tests.
    QTemporaryDir files;

    // A fatal assertion here ends the set-up, so the test body does not start with a null
    // connection or without a window.
    void SetUp() override
    {
        // Before the frame, which reads the window's record.
        RegisterExecScriptWindow();
        ConnectionTest::SetUp();
        ASSERT_TRUE(files.isValid());
        conn = logon();
        ASSERT_NE(conn, nullptr);
        win = TfrmExecScript::ShowWindow(conn);
    }
    // The script window goes before the base class takes down the frame and connection it is built
    // on. Tests that closed the window themselves leave a null pointer, and then there is nothing
    // to release.
    void TearDown() override
    {
        if (win)
            win->Release();
        ConnectionTest::TearDown();
    }

    // Writes a script file (lines joined by LF) and returns its path.
    QString script(const QString &name, const QStringList &lines)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        // Truncate makes a second call with the same name replace the file. The data reaches the
        // disk when the local QFile is destroyed at the return, so a caller may run the script at
        // once.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // No line break follows the last line, so scripts written here end directly after their
        // final statement. The runs thereby cover a last statement that has no separator behind
        // it.
        file.write(lines.join(u'\n').toUtf8());
        return path;
    }
    // Runs the list, answering the question with Yes and the two check items.
    void run(bool completedLeave = false, bool stopAtError = false)
    {
        // The answer is queued before the run because the question is asked inside actExecExecute.
        // The list holds the two check boxes in the order of the question: remove finished scripts
        // from the list, then stop at an error.
        sink.answerWith(IDYES, QString(), {completedLeave, stopAtError});
        // The call comes back when the run is over, so tests check the database and the log
        // straight after it. Anything that must happen during the run has to be armed beforehand,
        // as whileWaiting does.
        win->actExecExecute();
    }
    QStringList log() const { return win->txtLog->Lines()->ToStringList(); }
    QStringList messageTexts() const
    {
        // Gathers the texts of the recorded boxes, mostly as failure output, so that a wrong count
        // also shows which boxes came up.
        QStringList texts;
        for (const TMessageRequest &r : sink.requests())
            texts.append(r.Text);
        return texts;
    }
    // The statements the window's session was sent, without the search path of the run.
    QStringList sent() const
    {
        // The trace is filled only after SetTraceEnabled(true) on the window's session, so a test
        // has to switch it on before the run.
        QStringList texts = win->dbsScript.TraceTexts();
        // A run sets the search path for the chosen schema before the script's own statements.
        // Dropping those texts lets the expected lists hold just what came from the file. A script
        // that itself sends this exact prefix would lose that statement here too.
        texts.removeIf([](const QString &t) { return t.startsWith(QLatin1String("set search_path to ")); });
        return texts;
    }
    QString mainSchema() const
    {
        // Asked on the connection's own session, not on the window's, so it shows whether a run
        // leaked its schema into the user's session.
        return conn->OpenSQL(QStringLiteral("SELECT current_schema()"))->Fields(0)->AsString();
    }
    QString mainSearchPath() const
    {
        // The raw setting is compared besides current_schema(), since a path can change while the
        // first schema found in it stays the same.
        return conn->OpenSQL(QStringLiteral("SHOW search_path"))->Fields(0)->AsString();
    }
    // Shows the frame active, so that Esc reaches the program.
    // Calls Work once, from the first poll of the program while the window's session
    // waits for the server and When holds.
    void whileWaiting(std::function<bool()> When, std::function<void()> Work)
    {
        // The timer is a child of the window and dies with it, so no poll can touch a window that
        // is gone. It fires during a run because the program handles events while it waits for the
        // server.
        auto *poll = new QTimer(win);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [this, poll, When, Work] {
            // If the state asked for never comes about, Work is not called at all and nothing
            // fails here. That is why callers set a flag in Work and assert it, or check a value
            // that Work stored.
            if (!win->dbsScript.Waiting() || !When())
                return;
            // Stopped before Work, because Work may click, press keys or query, which handles
            // events; a timer still running could then enter Work a second time.
            poll->stop();
            Work();
        });
        poll->start();
    }
    // The log holds Line and, after it, a statement that ran.
    std::function<bool()> ranAfter(const QString &Line)
    {
        return [this, Line] {
            const QStringList lines = log();
            // Finds the first line equal to Line. When it is absent the index is -1 and the
            // predicate stays false, so it can be polled before the run has written anything.
            const qsizetype at = lines.indexOf(Line);
            // The search starts at the line found, so successes logged for earlier files do not
            // count. With a log of empty line, header and 《正常終了》, the header is at 1, the success
            // at 2, and the result is true.
            return at >= 0 && lines.indexOf(QStringLiteral("《正常終了》"), at) > at;
        };
    }
};

// Covers the state right after opening: the owner, the captions, the named child widgets, the
// disabled actions of an empty run list and the plain log.
TEST_F(ScriptWindow, IsBuiltOnItsConnection)
{
    EXPECT_EQ(win->objectName(), QStringLiteral("frmExecScript"));
    EXPECT_EQ(win->OwnerForm(), conn);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("スクリプト実行 - ") + conn->ConnectionKey());
    ASSERT_EQ(win->cmbDBName->count(), 1);
    EXPECT_EQ(win->cmbDBName->currentText(), conn->ConnectionKey());
    EXPECT_EQ(win->cmbSchema->currentText(), QStringLiteral("public"));
    // Lower case unless the option keeps letters as typed.
    EXPECT_EQ(win->cmbSchema->CharCase(), win->UseLowerName() ? ecNormal : ecLowerCase);
    EXPECT_EQ(win->mnuScript->title(), QStringLiteral("スクリプト実行(&O)"));
    EXPECT_EQ(win->mnuScript->actions(), QList<QAction *>{win->actExec});
    const struct {
        const char *name;
        const char *caption;
        const char *hint;
    } actions[] = {
        {"actExec", "実行(&E)", "実行|選択したスクリプトファイルを実行します。"},
        {"actExit", "終了(&X)", "終了"},
        {"actUp", "上に移動", "上に移動|選択したスクリプトファイルを上に移動します。"},
        {"actDown", "下に移動", "下に移動|選択したスクリプトファイルを下に移動します。"},
        {"actDelete", "削除", "削除|選択したスクリプトファイルを実行予定リストより削除します。"},
        {"actSelect", "≪", "選択|選択中のスクリプトを実行予定リストに追加します。"},
    };
    // Looked up by object name instead of through the member, so the names themselves are held
    // fixed along with captions and hints.
    for (const auto &a : actions) {
        auto *action = win->findChild<QAction *>(QString::fromLatin1(a.name));
        ASSERT_NE(action, nullptr) << a.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(a.caption)) << a.name;
        // The hint property keeps the short and the long text in one string, parted by "|";
        // actExit has only the short one.
        EXPECT_EQ(action->property("Hint").toString(), QString::fromUtf8(a.hint)) << a.name;
    }
    for (const char *name : {"tolCmd", "tolMove", "pnlDBName", "pnlSchema", "spl1", "spl2", "pnlHeader", "lstScript",
                             "pnlFile", "btnSelect", "lblFolder", "cmbFolder", "lstFile", "txtLog"})
        EXPECT_NE(win->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(win->lblFolder->text(), QStringLiteral("ファイルの場所"));
    // The run list is empty and has no selection yet, so there is nothing to run, move or delete.
    EXPECT_FALSE(win->actExec->isEnabled());
    EXPECT_FALSE(win->actUp->isEnabled());
    EXPECT_FALSE(win->actDelete->isEnabled());
    EXPECT_TRUE(win->txtLog->ReadOnly());
    // The log is plain: one colour and no bracket pairs.
    const TColor font = win->txtLog->FontColor();
    const TEditorColors *colors = win->txtLog->View()->Colors();
    for (TFountainColor *color : colors->Items()) {
        // The selection and hit colours are left out because they have to differ from the text to
        // be seen; the other entries must equal the font colour, which leaves the log without
        // syntax colouring.
        if (color != colors->Select() && color != colors->Hit()) {
            EXPECT_EQ(color->Color(), font);
        }
    }
    EXPECT_EQ(win->txtLog->View()->Brackets()->Count(), 0);
}

TEST_F(ScriptWindow, TheFramesScriptCommandOpensOneOnTheCurrentConnection)
{
    // The fixture has opened one window already, so the command is judged by the growth of the
    // count and not by the mere presence of a window.
    const int before = int(frame->findChildren<TfrmExecScript *>().size());
    frame->Action(QStringLiteral("actViewScript"))->trigger();
    const QList<TfrmExecScript *> windows = frame->findChildren<TfrmExecScript *>();
    ASSERT_EQ(int(windows.size()), before + 1);
    for (TfrmExecScript *w : windows)
        if (w != win) {
            EXPECT_EQ(w->OwnerForm(), conn);
            // The fixture releases only its own window, so the one opened by the command is
            // released here. The loop runs over a list taken beforehand, which releasing a window
            // does not alter.
            w->Release();
        }
}

// One script file and what its run must leave behind. The name becomes part of the test's name, so
// it has to be made of letters and digits.
struct RunCase {
    const char *name;
    QStringList lines;
    QStringList sent;      // what the server was sent
    QStringList log;       // the log after the header line
    // Refused SELECTs count here as well as statements the server rejected, although the server
    // does not see them.
    int errors;
};

class ScriptRuns : public ScriptWindow, public ::testing::WithParamInterface<RunCase> {};

// Sets what reached the server against what the log tells for the same file, so a statement that
// was dropped, refused or abbreviated shows up on both sides.
TEST_P(ScriptRuns, StatementsAreSentAndLogged)
{
    const RunCase &c = GetParam();
    const QString path = script(QStringLiteral("case.sql"), c.lines);
    win->AddScripts({path});
    // Switched on just before the run, so statements sent earlier are not part of the comparison.
    win->dbsScript.SetTraceEnabled(true);
    run();
    EXPECT_EQ(sent(), c.sent);
    // A run writes an empty line and then the header with the file's path; the cases list only
    // what comes after these two.
    QStringList expectedLog{QString(), ScriptHeaderLine(path)};
    expectedLog += c.log;
    QStringList actual = log();
    // The memo may report one empty line after the last text. It is taken off, so the comparison
    // does not depend on whether the log ends with a line break.
    if (!actual.isEmpty() && actual.last().isEmpty())
        actual.removeLast();
    EXPECT_EQ(actual, expectedLog);
    EXPECT_EQ(win->ErrorCount(), c.errors);
    // One box asks before the run and one reports its end. A third would mean that an error inside
    // the script raised a box of its own instead of going to the log.
    ASSERT_EQ(sink.requests().size(), 2) << messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(sink.last().Text, ScriptEndText(c.errors));
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONINFORMATION);
    // Every 《エラー》 line carries the row mark, no other line does.
    for (int line = 0; line < win->txtLog->Lines()->Count(); ++line) {
        // Row marks are asked for by display row, not by text line, so the line number has to be
        // converted first.
        const int row = win->txtLog->Lines()->LineToRow(line);
        const bool marked = win->txtLog->ListRowMarks(row) & RowMark(rm1);
        EXPECT_EQ(marked, win->txtLog->Lines()->Get(line) == QStringLiteral("《エラー》")) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScriptRuns,
    ::testing::Values(
        RunCase{"OneStatementWithoutSeparator",
                {"create table one_t (", "", "  a int", ")"},
                {"create table one_t (\r\n\r\n  a int\r\n)"},
                {"《正常終了》"},
                0},
        RunCase{"FinalSemicolonOnTheLastLineIsSent",
                {"create table semi_t (a int)", ";", "insert into semi_t values (1);"},
                {"create table semi_t (a int)", "insert into semi_t values (1);"},
                {"《正常終了》", "《正常終了》"},
                0},
        RunCase{"RemarksAtBothEndsAreDropped",
                {"REM setup", "remark", "", "create table rem_t (", "REM inside stays", "a int)", "REM tail", "  ;  ",
                 "REMARKS are no remark"},
                {"create table rem_t (\r\nREM inside stays\r\na int)", "REMARKS are no remark"},
                {"《エラー》", "create table rem_t (", "REM inside stays", "a int)",
                 "ERROR: syntax error at or near \"stays\"", "《エラー》", "REMARKS are no remark",
                 "ERROR: syntax error at or near \"REMARKS\""},
                2},
        RunCase{"RemarkOnlyStatementsSendNothing",
                {"REM nothing", ";", "", "\t;", "create table empty_t (a int)"},
                {"create table empty_t (a int)"},
                {"《正常終了》"},
                0},
        RunCase{"ASixLineStatementThatFailsIsAbbreviated",
                {"insert into", "missing_t", "values", "(1,", "2)", "-- six", ";", "create table after_t (a int)"},
                {"insert into\r\nmissing_t\r\nvalues\r\n(1,\r\n2)\r\n-- six", "create table after_t (a int)"},
                {"《エラー》", "insert into", "missing_t", "values", "  -- (中略) --", "-- six",
                 "ERROR: relation \"missing_t\" does not exist", "《正常終了》"},
                1},
        RunCase{"SelectsAreRefusedUnsent",
                {"select 1", ";", "with x as (select 1) select * from x", ";", "create table sel_t (a int)"},
                {"create table sel_t (a int)"},
                {"《エラー》", "select 1", "SELECT 文は処理対象外です。", "《エラー》",
                 "with x as (select 1) select * from x", "SELECT 文は処理対象外です。", "《正常終了》"},
                2}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// Follows the two check boxes from the options into the question and back again, first with the
// answer No and then with Yes.
TEST_F(ScriptWindow, TheRunAsksFirstAndKeepsTheChecksInTheOptions)
{
    // The options are global. ScopedValue puts the old values back at the end, so later tests do
    // not inherit the answers given here.
    ScopedValue<bool> del(Option.ScriptCompDel, false);
    ScopedValue<bool> stop(Option.ScriptErrStop, true);
    win->AddScripts({script(QStringLiteral("ask.sql"), {"create table ask_t (a int)"})});
    ASSERT_TRUE(win->actExec->isEnabled());
    // Both checks are answered with the opposite of the starting options, so a choice that was not
    // stored would show up.
    sink.answerWith(IDNO, QString(), {true, false});
    win->actExecExecute();
    ASSERT_EQ(sink.requests().size(), 1);
    const TMessageRequest &question = sink.last();
    EXPECT_EQ(question.Text, QStringLiteral("スクリプトを実行しますか？"));
    EXPECT_EQ(question.Flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(question.CheckCaptions, (QStringList{QStringLiteral("正常終了したスクリプトをリストから削除する "),
                                                   QStringLiteral("エラーが発生した時点で処理を中断する")}));
    // The boxes open with the values from the options: false for removing finished scripts and
    // true for stopping at an error.
    EXPECT_EQ(question.Checks, (QList<bool>{false, true}));
    // No runs nothing, yet the choices are kept.
    EXPECT_TRUE(Option.ScriptCompDel);
    EXPECT_FALSE(Option.ScriptErrStop);
    // to_regclass gives null for a relation that does not exist, so the test can ask about the
    // table without raising an error on the server.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT to_regclass('ask_t') IS NULL")), QStringLiteral("t"));
    EXPECT_TRUE(log().join(QString()).isEmpty());

    // Yes runs; a script that ran without error leaves the list.
    run(true, false);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT to_regclass('ask_t') IS NOT NULL")), QStringLiteral("t"));
    // The first check was answered with true, so the finished file is taken from the list, and the
    // empty list disables the run action again.
    EXPECT_TRUE(win->Scripts().isEmpty());
    EXPECT_FALSE(win->actExec->isEnabled());
}

TEST_F(ScriptWindow, WithoutStopAnErrorPassesToTheNextStatementAndOnlyCleanFilesLeave)
{
    // The middle statement of three fails. Both tables around it must exist afterwards, which
    // shows that the run went on past the error.
    const QString bad = script(QStringLiteral("1bad.sql"), {"create table bad_t (a int)", ";", "drop table no_such_t",
                                                             ";", "create table bad2_t (a int)"});
    const QString good = script(QStringLiteral("2good.sql"), {"create table good_t (a int)"});
    // Added in reverse. The digits at the front of the names bring the faulty file to the top, so
    // the good one runs after an error has already happened.
    win->AddScripts({good, bad});
    EXPECT_EQ(win->Scripts(), (QStringList{bad, good}));
    run(true, false);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname IN ('bad_t','bad2_t','good_t')")),
              QStringLiteral("3"));
    // The file with the error stays for another try, even though removing finished scripts was
    // chosen and two of its three statements succeeded.
    EXPECT_EQ(win->Scripts(), QStringList{bad});
    EXPECT_EQ(sink.last().Text, ScriptEndText(1));
}

// The first statement of the first file fails, so neither the rest of that file nor the second
// file may run.
TEST_F(ScriptWindow, StopAtErrorEndsTheRunInTheFirstFile)
{
    const QString first = script(QStringLiteral("a.sql"), {"drop table no_such_t", ";", "create table stop1_t (a int)"});
    const QString second = script(QStringLiteral("b.sql"), {"create table stop2_t (a int)"});
    win->AddScripts({first, second});
    run(true, true);
    // One count covers both: stop1_t would show that the same file went on, stop2_t that the next
    // file was started.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname IN ('stop1_t','stop2_t')")),
              QStringLiteral("0"));
    ASSERT_EQ(sink.requests().size(), 2);
    EXPECT_EQ(sink.last().Text, QStringLiteral("スクリプトの実行を終了しました。\n( 1個のエラーが発生しました )"));
    // Removal of finished scripts was asked for too, yet both stay: the first because it failed,
    // the second because it was not reached.
    EXPECT_EQ(win->Scripts(), (QStringList{first, second}));
    EXPECT_FALSE(win->ScriptCompleted(0));
    EXPECT_FALSE(win->ScriptCompleted(1));
    EXPECT_FALSE(win->Running());
}

TEST_F(ScriptWindow, EscInTheSecondOfThreeFilesKeepsItAndTheThirdInTheList)
{
    // Key presses need an active frame to be delivered to, and this has to be in place before the
    // run starts waiting.
    showActiveFrame();
    const QString first = script(QStringLiteral("1.sql"), {"create table esc1_t (a int)"});
    // The sleep gives a long, sure moment in which the key can arrive. The table after it tells
    // whether the rest of the file still ran.
    const QString second = script(QStringLiteral("2.sql"), {"create table esc2_t (a int)", ";",
                                                             "DO $$ BEGIN PERFORM pg_sleep(30); END $$", ";",
                                                             "create table esc2b_t (a int)"});
    const QString third = script(QStringLiteral("3.sql"), {"create table esc3_t (a int)"});
    win->AddScripts({first, second, third});
    bool pressed = false;
    // The header of the second file with a success after it means that esc2_t was made and the
    // sleep is the statement being waited for. The success of the first file stands before that
    // header and does not count.
    whileWaiting(ranAfter(ScriptHeaderLine(second)), [&] {
        pressed = true;
        testsupport::keyToSoon(frame.get(), Qt::Key_Escape);
    });
    run(true, false);
    // Without this check a key that was not sent would show up merely as a slow run with puzzling
    // differences further down.
    ASSERT_TRUE(pressed);
    // The 30-second sleep was cancelled: the statement after it never ran.
    // The run ends as a run without errors: the cancelled statement is the user's stop.
    EXPECT_EQ(sink.last().Text, QStringLiteral("スクリプトの実行を終了しました。"));
    // The first file had finished and leaves. The interrupted one stays whole, so running it again
    // would start from its first statement.
    EXPECT_EQ(win->Scripts(), (QStringList{second, third}));
    // esc1_t and esc2_t were done before the key and are kept, as the script's statements were not
    // held in one transaction here; esc2b_t and esc3_t are missing.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                                        "WHERE relname LIKE 'esc%'")),
              QStringLiteral("esc1_t,esc2_t"));
    // The log says where it stopped.
    const QStringList lines = log();
    EXPECT_TRUE(lines.contains(QStringLiteral("ERROR: canceling statement due to user request")))
        << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains(ScriptHeaderLine(third)));
    // The session is usable for the next run.
    EXPECT_EQ(win->dbsScript.ExecSQLScalar(QStringLiteral("SELECT 'usable'")).toString(), QStringLiteral("usable"));
}

// Esc stops the run whichever of the window's controls the user clicked last (the file
// list, the run list, the log), after the real question before the run was answered by
// its keys: the question gives the activation back to the frame it was asked over.
TEST_F(ScriptWindow, EscStopsTheRunWhereverTheFocusIs)
{
    // The frame and the inner window are made large, so the lists, the log and the toolbar button
    // can be reached by real mouse clicks.
    frame->resize(1200, 900);
    showActiveFrame();
    win->SubWindow()->setGeometry(QRect(QPoint(0, 0), frame->mdiArea->viewport()->size()));
    for (const char *name : {"lstFile", "lstScript", "txtLog"}) {
        SCOPED_TRACE(name);
        // The control's name gives the table and file name, so the three rounds do not get in each
        // other's way. Lower case matches what the server makes of an unquoted name.
        const QString table = QString::fromLatin1(name).toLower();
        const QString file = script(table + QStringLiteral(".sql"),
                                    {QStringLiteral("create table %1_1 (a int)").arg(table), QStringLiteral(";"),
                                     QStringLiteral("DO $$ BEGIN PERFORM pg_sleep(30); END $$"), QStringLiteral(";"),
                                     QStringLiteral("create table %1_2 (a int)").arg(table)});
        // The stopped file of the round before is still in the list and would otherwise run again,
        // failing on the table that already exists.
        win->lstScript->clear();
        win->AddScripts({file});
        auto *control = win->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr);
        QWidget *target = control;
        // A scroll area receives mouse events in its viewport, so the click has to be aimed there
        // and not at the outer widget.
        if (auto *view = qobject_cast<QAbstractScrollArea *>(control))
            target = view->viewport();
        testsupport::click(target, QPoint(target->width() / 2, target->height() - 8));
        // The focus may land on a child instead of the control itself, so either counts. Waiting
        // is needed because the focus may follow the click only after further events.
        ASSERT_TRUE(QTest::qWaitFor([control] { return control->isAncestorOf(QApplication::focusWidget()) || control->hasFocus(); },
                                    testsupport::kActiveWaitMs));
        bool pressed = false;
        whileWaiting(ranAfter(ScriptHeaderLine(file)), [&] {
            pressed = true;
            testsupport::keyToSoon(frame.get(), Qt::Key_Escape);
        });
        // 実行 clicked in the program's event loop; the question is a real box, answered
        // by Enter in its window.
        TMessageSink recorder = SetMessageSink({});
        // The message sink was taken out just above, which makes the program show a real question
        // box. This handler is armed before the click because the box blocks inside it.
        testsupport::whenModalShows<QDialog>([&recorder](QDialog *dialog) {
            // The recorder goes back in while the question is still open, so boxes that come later
            // in the run are recorded and do not block the test.
            SetMessageSink(std::move(recorder));
            ASSERT_TRUE(testsupport::activateWindow(dialog));
            testsupport::keyTo(dialog, Qt::Key_Return);
        });
        QWidget *exec = win->tolCmd->widgetForAction(win->actExec);
        // The loop ends only when the key was sent and the run is over. Running() alone would not
        // do, as it is false before the click has started anything.
        ASSERT_TRUE(testsupport::runEventLoop([&] { testsupport::click(exec); },
                                              [&] { return pressed && !win->Running(); }))
            << "pressed: " << pressed << "\n" << log().join(QLatin1Char('\n')).toStdString();
        const QStringList lines = log();
        EXPECT_TRUE(lines.contains(QStringLiteral("ERROR: canceling statement due to user request")))
            << lines.join(QLatin1Char('\n')).toStdString();
        // The second table would exist if the run had gone on after the cancelled sleep.
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT to_regclass('%1_2') IS NULL").arg(table)), QStringLiteral("t"));
        EXPECT_EQ(win->Scripts(), QStringList{file});
    }
}

// While a statement of the run waits on a lock another session holds, the window's 終了
// (its button or Alt+X) and its close box answer as Esc does: the user is asked
// "処理を中断しますか？", and on Yes the statement is cancelled and the window closes once the
// run has ended.
enum class ScriptCloseBy { ExitLetter, ExitButton, CloseBox };

// Runs the same scenario once for each way of closing, since the three take different paths into
// the program: a shortcut, a toolbar button and the frame of the inner window.
class ScriptWindowClose : public ScriptWindow, public ::testing::WithParamInterface<ScriptCloseBy> {};

TEST_P(ScriptWindowClose, WhileAStatementWaitsOnALockAsksAndCancelsIt)
{
    // The three cases may run on the same database, so the table is created only if an earlier
    // case has not left it there.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS lockme (id int)")));
    TDBConnection other;
    ASSERT_TRUE(dbtest::open(other, *db));
    // The lock lasts until the end of its transaction, so the second session needs an explicit
    // one; otherwise it would let go at once.
    other.ExecSQL(QStringLiteral("BEGIN"));
    // The weakest table lock is enough, because adding a column needs the strongest one, which
    // conflicts with it. Reads by other sessions are not held up.
    other.ExecSQL(QStringLiteral("lock table lockme in access share mode"));
    showActiveFrame();
    QMdiSubWindow *sub = win->SubWindow();
    sub->setGeometry(QRect(QPoint(0, 0), frame->mdiArea->viewport()->size()));
    // The letter shortcut is sent to the frame, so the script window has to be the active child
    // for it to be the one that is closed.
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    win->AddScripts({script(QStringLiteral("lock.sql"), {"alter table lockme add column zz int"})});

    const qsizetype before = sink.requests().size();
    bool closed = false;
    // Any wait of the session will do, so the condition is constant. The script has a single
    // statement, and the other session holds that one up.
    whileWaiting([] { return true; }, [&] {
        closed = true;
        // Queued inside the wait, after the question before the run has used its own answer, so
        // this Yes goes to the question about interrupting.
        sink.answerWith(IDYES);
        switch (GetParam()) {
        case ScriptCloseBy::ExitLetter:
            testsupport::keyTo(frame.get(), Qt::Key_X, Qt::AltModifier);
            break;
        case ScriptCloseBy::ExitButton:
            testsupport::click(win->tolCmd->widgetForAction(win->actExit));
            break;
        case ScriptCloseBy::CloseBox:
            testsupport::click(sub, testsupport::closeButtonOf(sub));
            break;
        }
        // A window that let the close go unheard would wait for the lock for ever.
        QTimer::singleShot(10000, win, [&other] { other.ExecSQL(QStringLiteral("ROLLBACK")); });
    });
    run();
    ASSERT_TRUE(closed);
    // Only boxes recorded since the count was taken are searched, so nothing shown during set-up
    // can satisfy the check.
    const QStringList asked = messageTexts().mid(before);
    EXPECT_TRUE(asked.contains(QStringLiteral("処理を中断しますか？"))) << asked.join(u'\n').toStdString();
    // The window is deleted once the run has ended, which may be after run() has returned, so the
    // test waits for the guarded pointer to turn null.
    EXPECT_TRUE(QTest::qWaitFor([this] { return win.isNull(); }, testsupport::kActiveWaitMs));
    // Alt+X in the script window must close that window and not the whole program.
    EXPECT_TRUE(frame->isVisible());
    // The statement was cancelled, not left to wait for the lock.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                                        " AND wait_event_type = 'Lock'")),
              QStringLiteral("0"));
    // The rescue timer may have ended this transaction already, so the rollback is sent only while
    // one is open.
    if (other.InTransaction())
        other.ExecSQL(QStringLiteral("ROLLBACK"));
    // The lock is free by now. A statement left behind on the server would have gone through and
    // added the column, so its absence confirms the cancel.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = 'lockme'::regclass"
                                        " AND attname = 'zz'")),
              QStringLiteral("0"));
}

// Names the cases by the way of closing. The return after the switch gives the lambda a value on
// the path where no case matches.
INSTANTIATE_TEST_SUITE_P(By, ScriptWindowClose,
                         ::testing::Values(ScriptCloseBy::ExitLetter, ScriptCloseBy::ExitButton, ScriptCloseBy::CloseBox),
                         [](const auto &Info) {
                             switch (Info.param) {
                             case ScriptCloseBy::ExitLetter: return std::string("ExitLetter");
                             case ScriptCloseBy::ExitButton: return std::string("ExitButton");
                             case ScriptCloseBy::CloseBox: return std::string("CloseBox");
                             }
                             return std::string();
                         });

TEST_F(ScriptWindow, AFileThatCannotBeReadEndsTheRunAndIsNamed)
{
    const QString first = script(QStringLiteral("1.sql"), {"create table read1_t (a int)"});
    // Only the path is made and no file is written, so opening it fails when its turn comes
    // between two good scripts.
    const QString missing = files.filePath(QStringLiteral("2-missing.sql"));
    const QString third = script(QStringLiteral("3.sql"), {"create table read3_t (a int)"});
    win->AddScripts({first, missing, third});
    run(true, false);
    // The question, the end text and then the error. The end text comes without an error count,
    // because a file that cannot be read is not a failed statement.
    ASSERT_EQ(sink.requests().size(), 3) << messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(sink.requests().at(1).Text, QStringLiteral("スクリプトの実行を終了しました。"));
    EXPECT_TRUE(sink.last().Text.contains(missing)) << sink.last().Text.toStdString();
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONERROR);
    // The finished file leaves; the missing one and the one after it stay, so the user can put the
    // file right and go on from there.
    EXPECT_EQ(win->Scripts(), (QStringList{missing, third}));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname IN ('read1_t','read3_t')")),
              QStringLiteral("1"));
}

// A script that is not clean text in the encoding chosen runs only on the user's yes:
// a No stops the run before it, a Yes runs it with what could not be read marked. The
// run is chosen from the frame's menu, as the user starts it.
TEST_F(ScriptWindow, AFileThatIsNotCleanTextRunsOnlyOnTheUsersYes)
{
    const QString first = script(QStringLiteral("1.sql"), {"create table latin_t (v text)"});
    const QString second = files.filePath(QStringLiteral("2-latin1.sql"));
    // The byte E9 is é in Latin-1. In UTF-8 it would have to be followed by two continuation
    // bytes, but a quote comes next, so the text is not valid UTF-8.
    SaveBinaryFile(second, "insert into latin_t values ('caf\xE9')");
    win->AddScripts({first, second});
    showActiveFrame();
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    // Both rounds work on the same list. The first file finishes in the No round and leaves, so
    // the Yes round runs the second file alone and does not create the table twice.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "no" : "yes");
        const qsizetype before = sink.requests().size();
        // The first queued answer is for the question before the run, the second for the box about
        // the encoding, so the order of these two calls matters.
        sink.answerWith(IDYES, QString(), {true, false});
        sink.answerWith(answer);
        ASSERT_TRUE(testsupport::chooseMenuItem(*frame, QStringLiteral("actExec")));
        const QList<TMessageRequest> boxes = sink.requests().mid(before);
        // Both answers lead to three boxes: the question, the warning about the file and the end
        // text. Saying No is a stop by the user and not an error.
        ASSERT_EQ(boxes.size(), 3) << messageTexts().join(u'\n').toStdString();
        EXPECT_TRUE(boxes.at(1).Text.contains(QStringLiteral("ファイル %1 は UTF-8 のテキストではありません（1 行目のバイト 0xE9）").arg(second)))
            << boxes.at(1).Text.toStdString();
        EXPECT_TRUE(boxes.at(1).Text.endsWith(QStringLiteral("このまま実行しますか？")));
        EXPECT_EQ(boxes.at(2).Text, QStringLiteral("スクリプトの実行を終了しました。"));
    }
    EXPECT_TRUE(win->Scripts().isEmpty());
    // A single value proves that the No round inserted nothing. The byte that could not be read
    // arrives as U+FFFD.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(v, ',') FROM latin_t")), QStringLiteral("caf\uFFFD"));
}

TEST_F(ScriptWindow, TheScriptsSchemaStaysInItsOwnSession)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS scr_a")));
    showActiveFrame();
    // Recorded before the schema box is touched, so later comparisons would catch a change by the
    // box, by activation or by the run.
    const QString before = mainSearchPath();
    ASSERT_EQ(mainSchema(), QStringLiteral("public"));
    win->cmbSchema->setEditText(QStringLiteral("scr_a"));
    // Activating the window changes nothing on the connection.
    win->Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(mainSearchPath(), before);

    // The first statement shows which schema the run works in, the short sleep leaves time to look
    // at the other session, and the last one leaves the window's session with a search path that
    // must not carry over.
    win->AddScripts({script(QStringLiteral("schema.sql"),
                            {"create table in_a_t (a int)", ";", "DO $$ BEGIN PERFORM pg_sleep(0.3); END $$", ";",
                             "set search_path to pg_catalog"})});
    QString schemaWhile, pathWhile;
    // The log starts with an empty line, so an empty string matches at index 0. The condition then
    // means that the first success was logged and the sleep is under way.
    whileWaiting(ranAfter(QString()), [&] {
        // Asked on the connection's session while the window's session is busy, which shows that
        // the run's schema is not visible there even for a moment.
        schemaWhile = mainSchema();
        pathWhile = mainSearchPath();
    });
    // Finished scripts are removed, so the second run further down has only public.sql to do and
    // does not create in_a_t again.
    run(true);
    EXPECT_EQ(sink.last().Text, ScriptEndText(0)) << messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT relnamespace::regnamespace FROM pg_class WHERE relname = 'in_a_t'")),
              QStringLiteral("scr_a"));
    EXPECT_EQ(schemaWhile, QStringLiteral("public"));
    EXPECT_EQ(pathWhile, before);
    EXPECT_EQ(mainSchema(), QStringLiteral("public"));
    EXPECT_EQ(mainSearchPath(), before);
    // Different server processes mean two real sessions, which is what keeps the search path of
    // one away from the other.
    EXPECT_NE(win->dbsScript.BackendPID(), conn->dbsMain.BackendPID());

    // The connection's own schema chosen again: the next run works there, whatever the
    // last script set.
    win->cmbSchema->setEditText(QStringLiteral("public"));
    win->AddScripts({script(QStringLiteral("public.sql"), {"create table in_public_t (a int)"})});
    // The same session was left on pg_catalog by the first script. The table lands in public only
    // if the run sets the path anew.
    run();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT relnamespace::regnamespace FROM pg_class WHERE relname = "
                                        "'in_public_t'")),
              QStringLiteral("public"));
    EXPECT_EQ(mainSearchPath(), before);
}

// With the transaction left to the user (UpdateToCommit off), a script's work is part of
// the user's transaction: the frame's rollback undoes it, its commit keeps it, and the run
// leaves the connection's search path and its open transaction as they were.
TEST_F(ScriptWindow, AScriptRunsInTheUsersTransaction)
{
    // The rows are deleted as well, since the table may be there from an earlier run and the
    // checks compare exact counts.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS scr_tx;"
                                        "CREATE TABLE IF NOT EXISTS scr_tx.tx_t (a int); DELETE FROM scr_tx.tx_t")));
    ScopedValue<bool> manual(Option.UpdateToCommit, false);
    // The option was changed directly, so the frame has to be told about the new mode before the
    // statements that depend on it.
    frame->UpdateToCommitChanged(true);
    conn->ExecuteSQL(QStringLiteral("BEGIN"));
    const QString path = mainSearchPath();
    win->cmbSchema->setEditText(QStringLiteral("scr_tx"));
    // The table is named without its schema, so the inserts succeed only if the run really works
    // in scr_tx inside the user's transaction.
    win->AddScripts({script(QStringLiteral("tx.sql"), {"insert into tx_t values (1)", ";", "insert into tx_t values (2)"})});
    run();
    EXPECT_EQ(sink.last().Text, ScriptEndText(0)) << messageTexts().join(u'\n').toStdString();
    // Not committed: another session sees nothing, the user's session sees both rows.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM scr_tx.tx_t")), QStringLiteral("0"));
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM scr_tx.tx_t")).toInt(), 2);
    // The run had to change the path of the user's own session to work in scr_tx, and it must put
    // it back.
    EXPECT_EQ(mainSearchPath(), path);
    // The rollback comes from the frame's own command, which shows that the script's work belongs
    // to the transaction that this command ends.
    frame->Action(QStringLiteral("actDBRollback"))->trigger();
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM scr_tx.tx_t")).toInt(), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM scr_tx.tx_t")), QStringLiteral("0"));

    // Committed by the frame, the rows stay; after a script that commits by itself the next
    // transaction begins with the user's next statement, as in the server's own client, so
    // that what only the start of a transaction takes still works there.
    win->lstScript->clear();
    // The script ends the transaction itself, so row 3 is kept without the frame's command.
    win->AddScripts({script(QStringLiteral("commit.sql"), {"insert into tx_t values (3)", ";", "commit"})});
    run();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM scr_tx.tx_t")), QStringLiteral("1"));
    // The run must not open a new transaction after the script's commit; the check that follows
    // relies on this.
    EXPECT_FALSE(conn->dbsMain.InTransaction());
    // PostgreSQL accepts this only before the first query of a transaction. Had the run left a
    // transaction open with a query in it, the statement would fail.
    conn->ExecuteSQL(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(QStringLiteral("SHOW transaction_isolation")).toString(),
              QStringLiteral("repeatable read"));
    win->lstScript->clear();
    win->AddScripts({script(QStringLiteral("four.sql"), {"insert into tx_t values (4)"})});
    run();
    frame->Action(QStringLiteral("actDBCommit"))->trigger();
    // Rows 3 and 4 are there: one committed by its own script, the other by the frame. Rows 1 and
    // 2 went with the earlier rollback.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM scr_tx.tx_t")), QStringLiteral("2"));
    conn->ExecuteSQL(QStringLiteral("ROLLBACK"));
}

// Inside the user's transaction the script runs in the schema picked from the box, by its
// exact name: never in its twin.
TEST_F(ScriptWindow, TheUsersTransactionRunsInThePickedSchemaNotItsTwin)
{
    ScopedValue<bool> manual(Option.UpdateToCommit, false);
    // Quotes a name as an identifier and doubles quotes inside it, so a"b becomes "a""b" and the
    // schema is created under exactly the name in the list.
    const auto ident = [](const QString &name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    // A name may occur in more than one pair, so the names are gathered without repeats before the
    // schemas are created.
    QStringList schemas;
    for (const testdb::TwinName &t : testdb::twinNames())
        for (const QString &name : {t.name, t.twin})
            if (!schemas.contains(name))
                schemas << name;
    for (const QString &name : std::as_const(schemas))
        ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(ident(name))));
    // The schemas were created after the window had opened, so the box is filled again before
    // names are looked up in it.
    win->FillSchemaList();
    const QString path = script(QStringLiteral("twin.sql"), {"create table twin_t (a int)"});
    for (const testdb::TwinName &t : testdb::twinNames()) {
        SCOPED_TRACE(t.label);
        conn->ExecuteSQL(QStringLiteral("BEGIN"));
        // findText compares whole texts and minds the case by default, so it does not settle for a
        // twin that differs in case alone.
        const int at = win->cmbSchema->findText(t.name);
        ASSERT_GE(at, 0);
        win->cmbSchema->setCurrentIndex(at);
        // The file stays in the list after a run without removal, so it is cleared before the same
        // path is added for the next pair.
        win->lstScript->clear();
        win->AddScripts({path});
        run();
        EXPECT_EQ(sink.last().Text, ScriptEndText(0)) << messageTexts().join(u'\n').toStdString();
        // Dollar quotes let names with a single quote go into the text unescaped. The catalog is
        // asked by the exact schema name, so the search path has no say in the result.
        const QString made = QStringLiteral("SELECT count(*) FROM pg_class C JOIN pg_namespace N ON N.oid = "
                                            "C.relnamespace WHERE C.relname = 'twin_t' AND N.nspname = $$%1$$");
        // Asked in the user's session, because the new table is not committed and no other session
        // could see it.
        EXPECT_EQ(conn->dbsMain.ExecSQLScalar(made.arg(t.name)).toInt(), 1);
        EXPECT_EQ(conn->dbsMain.ExecSQLScalar(made.arg(t.twin)).toInt(), 0);
        // Takes twin_t away again, so the next pair starts without a table from this round.
        conn->ExecuteSQL(QStringLiteral("ROLLBACK"));
    }
}

TEST_F(ScriptWindow, ASessionLostWhileIdleIsConnectedAgainForTheNextRun)
{
    const QString path = script(QStringLiteral("again.sql"), {"create table again_t (a int)"});
    win->AddScripts({path});
    run();
    // Kept to tell afterwards whether the second run had a new session or somehow used the old
    // one.
    const int pid = win->dbsScript.BackendPID();
    ASSERT_TRUE(db->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
    // The file stays in the list and creates the same table again, so the table of the first run
    // has to go or the second run would fail for that reason.
    ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE again_t")));
    run();
    EXPECT_EQ(sink.last().Text, ScriptEndText(0)) << messageTexts().join(u'\n').toStdString();
    // Another process number shows that the session was opened anew, and the clean end text above
    // shows that the user was not troubled by it.
    EXPECT_NE(win->dbsScript.BackendPID(), pid);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT to_regclass('again_t') IS NOT NULL")), QStringLiteral("t"));
}

// The user's session ended by an administrator while a script's work waits for the
// user's commit: the next script's log says in the program's words, not the server's bare
// FATAL, that the connection and the uncommitted work are lost and how to log on again.
TEST_F(ScriptWindow, ALostSessionOfTheUsersTransactionIsSaidInTheProgramsWords)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS scr_lost;"
                                        "CREATE TABLE IF NOT EXISTS scr_lost.t (a int); DELETE FROM scr_lost.t")));
    ScopedValue<bool> manual(Option.UpdateToCommit, false);
    conn->ExecuteSQL(QStringLiteral("BEGIN"));
    win->cmbSchema->setEditText(QStringLiteral("scr_lost"));
    win->AddScripts({script(QStringLiteral("pending.sql"), {"insert into t values (1)"})});
    run();
    // Fatal, because the rest makes sense only if uncommitted work is really pending when the
    // session is ended.
    ASSERT_EQ(sink.last().Text, ScriptEndText(0)) << messageTexts().join(u'\n').toStdString();
    const int pid = conn->dbsMain.BackendPID();
    ASSERT_TRUE(db->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
    // pg_terminate_backend sends a signal and returns at once. Waiting until the process is gone
    // from pg_stat_activity makes sure that the next run meets a session that has really ended.
    ASSERT_TRUE(QTest::qWaitFor(
        [pid] { return db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == QStringLiteral("0"); },
        testsupport::kActiveWaitMs));

    win->lstScript->clear();
    win->AddScripts({script(QStringLiteral("next.sql"), {"insert into t values (2)"})});
    run();
    // Log and boxes are searched together, so the test asks that the user is told, not in which of
    // the two places.
    const QString shown = log().join(u'\n') + u'\n' + messageTexts().join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("データベースとの接続が切断されました。\n接続が切れた時点で開いていたトランザクションは、"
                                              "サーバーで取り消されました。")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("ファイル → データベース接続 でログオンし直してください。"))) << shown.toStdString();
    // The server's own words may follow, never stand alone.
    for (const QString &line : log()) {
        if (line.startsWith(QLatin1String("FATAL"))) {
            // Compares positions in the joined text: the program's own sentence has to stand
            // before any line in which the server speaks.
            EXPECT_TRUE(shown.indexOf(QStringLiteral("データベースとの接続が切断されました。")) < shown.indexOf(line))
                << shown.toStdString();
        }
    }
    // Neither row exists. The first went with the lost transaction, and the second script was not
    // quietly run and committed in some other session.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM scr_lost.t")), QStringLiteral("0"));
}

TEST_F(ScriptWindow, TheSchemaBoxListsTheConnectionsSchemas)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS scr_list")));
    // This text is not one of the schemas, so it shows whether filling the list overwrites what
    // the user has typed.
    win->cmbSchema->setEditText(QStringLiteral("typed"));
    win->FillSchemaList();
    QStringList items;
    for (int i = 0; i < win->cmbSchema->count(); ++i)
        items.append(win->cmbSchema->itemText(i));
    EXPECT_TRUE(items.contains(QStringLiteral("scr_list")));
    EXPECT_TRUE(items.contains(QStringLiteral("public")));
    EXPECT_EQ(win->cmbSchema->currentText(), QStringLiteral("typed"));
}

TEST_F(ScriptWindow, TheListMovesAndDeletesItsEntries)
{
    // None of these files exists. The list takes paths as they are, and a missing file matters
    // only when it is run.
    win->AddScripts({QStringLiteral("/s/c.sql"), QStringLiteral("/s/a.sql"), QStringLiteral("/s/b.sql")});
    EXPECT_EQ(win->Scripts(), (QStringList{"/s/a.sql", "/s/b.sql", "/s/c.sql"}));
    // The old selection is cleared first, so each step begins with exactly the rows it names.
    const auto select = [this](const QList<int> &rows) {
        win->lstScript->clearSelection();
        for (int row : rows)
            win->lstScript->item(row)->setSelected(true);
    };
    // The steps build on each other. "second up" turns a, b, c into b, a, c, and "first down"
    // moves b back behind a. The last field is the row selected afterwards: the selection goes
    // with the moved entry, or stays put at the ends of the list.
    const struct {
        const char *name;
        QList<int> selected;
        QAction *TfrmExecScript::*action;
        QStringList expected;
        int current;
    } steps[] = {
        {"first up stays", {0}, &TfrmExecScript::actUp, {"/s/a.sql", "/s/b.sql", "/s/c.sql"}, 0},
        {"last down stays", {2}, &TfrmExecScript::actDown, {"/s/a.sql", "/s/b.sql", "/s/c.sql"}, 2},
        {"second up", {1}, &TfrmExecScript::actUp, {"/s/b.sql", "/s/a.sql", "/s/c.sql"}, 0},
        {"first down", {0}, &TfrmExecScript::actDown, {"/s/a.sql", "/s/b.sql", "/s/c.sql"}, 1},
    };
    for (const auto &s : steps) {
        select(s.selected);
        // Enabling follows the selection here, so it is brought up to date before the action is
        // tested and triggered.
        win->UpdateActions();
        ASSERT_TRUE((win->*s.action)->isEnabled()) << s.name;
        (win->*s.action)->trigger();
        EXPECT_EQ(win->Scripts(), s.expected) << s.name;
        ASSERT_EQ(win->lstScript->selectedItems().size(), 1) << s.name;
        EXPECT_EQ(win->lstScript->row(win->lstScript->selectedItems().first()), s.current) << s.name;
    }
    // A move beyond either end is ignored in silence; no box was shown in the four steps.
    EXPECT_TRUE(sink.requests().isEmpty());

    // Two selected cannot move.
    select({0, 1});
    win->actUp->trigger();
    win->actDown->trigger();
    // One box for each direction, and the order of the list is unchanged below.
    ASSERT_EQ(sink.requests().size(), 2);
    EXPECT_EQ(sink.last().Text, QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"));
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(win->Scripts(), (QStringList{"/s/a.sql", "/s/b.sql", "/s/c.sql"}));

    // Delete removes every selected entry, the Delete key as well.
    ASSERT_TRUE(win->actDelete->isEnabled());
    // Rows 0 and 1 are still selected from the refused move, so this takes away a and b together.
    win->actDelete->trigger();
    EXPECT_EQ(win->Scripts(), QStringList{"/s/c.sql"});
    // The remaining steps use a real click and key, which need the window to be active.
    ASSERT_TRUE(activate(win));
    testsupport::click(win->lstScript->viewport(), win->lstScript->visualItemRect(win->lstScript->item(0)).center());
    ASSERT_TRUE(win->lstScript->item(0)->isSelected());
    testsupport::keyTo(win->lstScript, Qt::Key_Delete);
    EXPECT_TRUE(win->Scripts().isEmpty());
    EXPECT_FALSE(win->actDelete->isEnabled());
}

// Receives the files that would be opened. Qt calls the handler through a slot found by name, so
// the class needs Q_OBJECT and this source includes its own moc output at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

TEST_F(ScriptWindow, EnterOrADoubleClickOpensTheSelectedFilesWithTheirProgram)
{
    UrlCatcher catcher;
    // Takes over the "file" scheme for the whole process, so opening a script lands in the catcher
    // and no desktop program starts.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // The handler would outlive the local catcher, so it is taken out on every way out of the
    // test. The guard is declared after the catcher and therefore runs before the catcher is
    // destroyed.
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    const QString a = script(QStringLiteral("a.sql"), {"x"});
    const QString b = script(QStringLiteral("b.sql"), {"y"});
    win->AddScripts({a, b});
    ASSERT_TRUE(activate(win));
    testsupport::click(win->lstScript->viewport(), win->lstScript->visualItemRect(win->lstScript->item(0)).center());
    // The Shift click extends the selection from the first entry, so Enter has two files to open,
    // and they are expected in list order.
    testsupport::click(win->lstScript->viewport(), win->lstScript->visualItemRect(win->lstScript->item(1)).center(),
                       Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(win->lstScript->selectedItems().size(), 2);
    testsupport::keyTo(win->lstScript, Qt::Key_Return);
    EXPECT_EQ(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
}

TEST_F(ScriptWindow, TheFileListAddsSelectedFilesAndOpensFolders)
{
    script(QStringLiteral("b.sql"), {"x"});
    script(QStringLiteral("a.sql"), {"x"});
    script(QStringLiteral("c.txt"), {"x"});
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("sub")));
    const QString inner = files.filePath(QStringLiteral("sub/inner.sql"));
    // Opening for writing creates the empty file, and the temporary QFile closes it again at the
    // end of the statement.
    QFile(inner).open(QIODevice::WriteOnly);
    ASSERT_TRUE(win->SetFolder(files.path()));
    EXPECT_EQ(win->cmbFolder->currentText(), QDir::cleanPath(files.path()));
    QTreeView *view = win->lstFile;
    const QModelIndex root = view->rootIndex();
    // Rows move when the model loads or is sorted, so an entry is looked up by name each time and
    // no row number is kept.
    const auto rowOf = [&](const QString &name) {
        for (int r = 0; r < win->FFileModel->rowCount(root); ++r)
            if (win->FFileModel->fileName(win->FFileModel->index(r, 0, root)) == name)
                return r;
        return -1;
    };
    // QFileSystemModel reads a folder in the background, so the rows are not there right after
    // SetFolder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(QStringLiteral("sub")) >= 0 && rowOf(QStringLiteral("c.txt")) >= 0; },
                                5000));
    // The shell's columns, in the program's language.
    const struct {
        int column;
        const char *title;
        const char *aSql;
        const char *sub;
    } columns[] = {
        {0, "名前", "a.sql", "sub"},
        {1, "サイズ", "1 KB", ""},
        {2, "種類", "SQL ファイル", "ファイル フォルダー"},
    };
    // a.sql holds a single byte and is expected as "1 KB", so sizes are rounded up to whole
    // kilobytes. A folder shows no size at all.
    for (const auto &c : columns) {
        EXPECT_EQ(win->FFileModel->headerData(c.column, Qt::Horizontal).toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(win->FFileModel->index(rowOf(QStringLiteral("a.sql")), c.column, root).data().toString(),
                  QString::fromUtf8(c.aSql));
        EXPECT_EQ(win->FFileModel->index(rowOf(QStringLiteral("sub")), c.column, root).data().toString(),
                  QString::fromUtf8(c.sub));
    }
    // Only the heading is compared, because the time of change differs with each run of the test.
    EXPECT_EQ(win->FFileModel->headerData(3, Qt::Horizontal).toString(), QStringLiteral("更新日時"));
    // Files and the folder are selected: only the files go, in name order.
    for (const char *name : {"c.txt", "a.sql", "sub"})
        view->selectionModel()->select(win->FFileModel->index(rowOf(QString::fromLatin1(name)), 0, root),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    win->btnSelect->click();
    // The files were selected as c.txt, a.sql and the folder, yet they are added as a.sql, c.txt.
    EXPECT_EQ(win->Scripts(), (QStringList{files.filePath(QStringLiteral("a.sql")), files.filePath(QStringLiteral("c.txt"))}));
    // Enter adds as well.
    ASSERT_TRUE(activate(win));
    testsupport::click(view->viewport(), view->visualRect(win->FFileModel->index(rowOf(QStringLiteral("b.sql")), 0, root)).center());
    ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
    testsupport::keyTo(view, Qt::Key_Return);
    // b.sql ends up after c.txt, so sorting applies within one addition; the entries already in
    // the list keep their places.
    EXPECT_EQ(win->Scripts().last(), files.filePath(QStringLiteral("b.sql")));

    // Column headers sort ascending and descending in turn.
    view->header()->sectionClicked(1);
    // The header's signal is raised directly, standing in for a mouse click; the indicator is what
    // the user would see of the result.
    EXPECT_EQ(view->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    view->header()->sectionClicked(1);
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    view->header()->sectionClicked(0);
    // The first click on the name column gives descending, whereas the size column began with
    // ascending. A click on another column therefore does not simply start again at ascending.
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    view->header()->sectionClicked(0);
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::AscendingOrder);

    // A double click on a folder opens it; a file in it is added by its full path.
    win->lstFileDblClick(win->FFileModel->index(rowOf(QStringLiteral("sub")), 0, root));
    EXPECT_EQ(win->Folder(), QDir::cleanPath(files.filePath(QStringLiteral("sub"))));
    // The new folder is read in the background too, so the test waits until the model knows the
    // file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->FFileModel->index(inner).isValid(); }, 5000));
    const QModelIndex innerIndex = win->FFileModel->index(inner);
    win->lstFileDblClick(innerIndex);
    EXPECT_EQ(win->Scripts().last(), inner);
    // The folder box lists the folders above: choosing one goes back up.
    ASSERT_GE(win->cmbFolder->count(), 2);
    // The current folder is the last entry and its parents stand before it, so the entry just
    // above is the folder the test came from.
    EXPECT_EQ(win->cmbFolder->currentIndex(), win->cmbFolder->count() - 1);
    const int parent = win->cmbFolder->count() - 2;
    EXPECT_EQ(win->cmbFolder->itemText(parent), QDir::cleanPath(files.path()));
    // Raised by hand as a user's choice would do it, since setting the index from code does not
    // send this signal.
    win->cmbFolder->activated(parent);
    EXPECT_EQ(win->Folder(), QDir::cleanPath(files.path()));
    // A folder that is not there changes nothing.
    EXPECT_FALSE(win->SetFolder(files.filePath(QStringLiteral("nowhere"))));
}

TEST_F(ScriptWindow, DroppedFilesAreAppendedInNameOrder)
{
    const QString b = script(QStringLiteral("b.sql"), {"x"});
    const QString a = script(QStringLiteral("a.sql"), {"x"});
    // The events only point to this data and do not take it over, so the test deletes it after
    // both have been handled.
    auto *mime = new QMimeData;
    // The folder among the files must be passed over, and b before a shows that the drop is
    // sorted.
    mime->setUrls({QUrl::fromLocalFile(b), QUrl::fromLocalFile(files.path()), QUrl::fromLocalFile(a)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so whether the window accepted the drag can be read on the next
    // line.
    QCoreApplication::sendEvent(win, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win, &drop);
    EXPECT_EQ(win->Scripts(), (QStringList{a, b}));
    delete mime;
}

TEST_F(ScriptWindow, TheLastFolderOfARunIsWhereTheNextWindowOpens)
{
    ASSERT_TRUE(win->SetFolder(files.path()));
    win->AddScripts({script(QStringLiteral("dir.sql"), {"create table dir_t (a int)"})});
    run();
    // The option is stored with a slash at the end, while Folder() returns the path without one;
    // the next window has to cope with that form.
    EXPECT_EQ(Option.ScrExecDir, QDir::cleanPath(files.path()) + QLatin1Char('/'));
    QPointer<TfrmExecScript> next = TfrmExecScript::ShowWindow(conn);
    EXPECT_EQ(next->Folder(), QDir::cleanPath(files.path()));
    // The fixture does not know this second window, so the test releases it.
    next->Release();
}

TEST_F(ScriptWindow, TheLayoutIsKeptUnderItsKey)
{
    // A size inside the work area: a window is never laid out beyond it.
    win->SubWindow()->resize(600, 440);
    // Lets the new size reach the layout before the splitters are set, as they share out the space
    // they have at that moment.
    QCoreApplication::processEvents();
    win->spl1->setSizes({150, 300});
    win->spl2->setSizes({250, 450});
    // A splitter adapts the sizes asked for to the room it has, so 150 may not be what it ends up
    // with. The real values are read back and compared with the stored ones.
    const int header = win->spl1->sizes().at(0);
    const int list = win->spl2->sizes().at(0);
    win->CloseWindow();
    // Deletion is posted as an event. Sending these events now makes the window go at once, and
    // its layout can then be looked for in the registry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(win);
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(RegRoot + QStringLiteral("\\GUI\\EXECSCRIPT")));
    EXPECT_EQ(reg.GetInteger(QStringLiteral("Width"), 0), 600);
    EXPECT_EQ(reg.GetInteger(QStringLiteral("Height"), 0), 440);
    EXPECT_EQ(reg.GetInteger(QStringLiteral("HeaderHeight"), 0), header);
    EXPECT_EQ(reg.GetInteger(QStringLiteral("ListWidth"), 0), list);
    reg.CloseKey();

    // The new window goes into the fixture's pointer, so TearDown releases it as well.
    win = TfrmExecScript::ShowWindow(conn);
    EXPECT_EQ(win->SubWindow()->size(), QSize(600, 440));
}

TEST_F(ScriptWindow, TheWindowFollowsTheConnectionsAndClosesWithItsOwn)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS scr_other")));
    // A second logon that starts in the other schema, so the two connections can be told apart by
    // the schema the box shows.
    TfrmObject *second = logon(values(QStringLiteral("scr_other")));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(win->cmbDBName->count(), 2);
    // The new connection appears in the box, but the window stays with its own until the user
    // chooses another.
    EXPECT_EQ(win->OwnerForm(), conn);
    // Choosing the other connection takes its schema and a session of its own.
    win->cmbDBName->setCurrentIndex(1);
    // The index was set from code, so the handler is called directly to do what a user's choice
    // would set off.
    win->cmbDBNameChange();
    EXPECT_EQ(win->OwnerForm(), second);
    EXPECT_EQ(win->cmbSchema->currentText(), QStringLiteral("scr_other"));
    win->AddScripts({script(QStringLiteral("other.sql"), {"create table other_t (a int)"})});
    run();
    // The table is named without a schema in the script, so its place shows that the run followed
    // the newly chosen connection.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT relnamespace::regnamespace FROM pg_class WHERE relname = 'other_t'")),
              QStringLiteral("scr_other"));

    // Its connection going closes the window.
    second->SubWindow()->close();
    // The close leads to posted deletions, which are carried out here so that the guarded pointer
    // can be checked straight away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(win);
}

// ---------------------------------------------------------------- the user's transaction

// How a run ends inside the user's transaction with the transaction left to the user.
struct ManualScriptCase {
    const char *name;
    // Passed to the run as the second check box; removal of finished scripts stays off in this
    // suite.
    bool stopAtError;
    bool escape;            // Esc while the second statement waits
    QStringList lines;
    // Ordered by number and joined with commas. The 77 inserted before the run has to be in it in
    // each case, as that is the user's earlier work.
    const char *rows;       // the table's rows in the user's session afterwards
    int errors;
    bool runUndone;         // the run's work went back, and the user is told
    // An empty text is contained in any log, so such a case makes no demand here.
    const char *logged;     // a part of the log, or empty
};

class ScriptWindowManual : public ScriptWindow, public ::testing::WithParamInterface<ManualScriptCase> {};

// A failing statement, a run stopped at its first error and a run stopped by Esc leave the
// user's earlier work pending in a transaction that still takes statements; a run that
// goes on after an error runs the rest for real. What went back is said.
TEST_P(ScriptWindowManual, KeepsTheUsersEarlierWork)
{
    const ManualScriptCase &c = GetParam();
    // The procedure commits inside itself, which PostgreSQL refuses while a transaction block is
    // open; the last case relies on that refusal.
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS scr_aud (a int); DELETE FROM scr_aud;"
        "CREATE OR REPLACE PROCEDURE scr_commits() LANGUAGE plpgsql"
        " AS $$BEGIN INSERT INTO scr_aud VALUES (5); COMMIT; END$$")));
    if (c.escape)
        showActiveFrame();
    ScopedValue<bool> manual(Option.UpdateToCommit, false);
    frame->UpdateToCommitChanged(true);
    TDBConnection *session = conn->MainConnection();
    // This is the user's earlier work. With commits left to the user it stays pending, and the
    // script then runs on top of it.
    conn->ExecuteSQL(QStringLiteral("insert into scr_aud values (77)"));
    win->AddScripts({script(QStringLiteral("manual.sql"), c.lines)});
    bool pressed = false;
    // whileWaiting watches the window's own session, but a run in the user's transaction goes
    // through RunSession(), so this case polls that one.
    if (c.escape) {
        auto *poll = new QTimer(win);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            // RunSession() is tested for null first, as the timer can fire when no run has a
            // session. The success line shows that the first insert is done, so the statement
            // being waited for is the sleep.
            if (!win->RunSession() || !win->RunSession()->Waiting() || !log().contains(QStringLiteral("《正常終了》")))
                return;
            poll->stop();
            pressed = true;
            testsupport::keyToSoon(frame.get(), Qt::Key_Escape);
        });
        poll->start();
    }
    run(false, c.stopAtError);
    // Catches both a key that was not sent in the Esc case and one sent where none was meant.
    ASSERT_EQ(pressed, c.escape);

    const QString undone =
        QStringLiteral("このスクリプトの実行による変更を取り消しました。それより前の変更はトランザクションに残っています（まだコミットされていません）。");
    // Failed statements that went back alone leave the others' work pending, and the box says so.
    EXPECT_EQ(sink.last().Text, c.runUndone ? ScriptEndText(c.errors) + u'\n' + undone : ScriptEndText(c.errors, true));
    EXPECT_EQ(win->ErrorCount(), c.errors);
    const QStringList lines = log();
    EXPECT_EQ(lines.contains(undone), c.runUndone) << lines.join(u'\n').toStdString();
    // PostgreSQL answers with this text when statements are sent after an error that was not
    // rolled back. Its absence shows that the failed statement was undone before the next one was
    // sent.
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("current transaction is aborted"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.join(u'\n').contains(QString::fromUtf8(c.logged))) << lines.join(u'\n').toStdString();
    // The transaction must still be open and usable, neither failed nor quietly ended, or the user
    // could not commit the earlier work.
    EXPECT_EQ(session->TransactionStatus(), TDBTxStatus::InTransaction);
    EXPECT_EQ(session->ExecSQLScalar(QStringLiteral("SELECT string_agg(a::text, ',' ORDER BY a) FROM scr_aud")).toString(),
              QString::fromUtf8(c.rows));
    // Nothing is committed until the user commits.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM scr_aud")), QStringLiteral("0"));
    // Ends the pending transaction, so its rows and locks do not stay behind for the next case.
    conn->ExecuteSQL(QStringLiteral("ROLLBACK"));
}

// Where the run goes on, each failed statement goes back alone: in the first case 1 and 2 join the
// 77 and one error is counted. A stop at the first error or by Esc undoes the whole run, so even
// row 1 is gone and just 77 is left. Esc counts as zero errors although the server's cancel
// message is logged. The procedure's refused COMMIT takes back its insert of 5 and leaves 1 and
// 77.
INSTANTIATE_TEST_SUITE_P(
    Runs, ScriptWindowManual,
    ::testing::Values(
        ManualScriptCase{"GoesOnAfterAnError", false, false,
                         {"insert into scr_aud values (1)", ";", "insert into scr_aud values ('x')", ";",
                          "insert into scr_aud values (2)"},
                         "1,2,77", 1, false,
                         "この文による変更を取り消しました。それより前の変更はトランザクションに残っています"},
        ManualScriptCase{"ThreeErrorsLeaveTheRestPending", false, false,
                         {"insert into scr_aud values (1)", ";", "insert into scr_aud values ('x')", ";",
                          "update scr_no_such set a = 1", ";", "insert into scr_aud values (2)", ";",
                          "insert into scr_aud values (1/0)"},
                         "1,2,77", 3, false, "division by zero"},
        ManualScriptCase{"StopsAtTheFirstError", true, false,
                         {"insert into scr_aud values (1)", ";", "insert into scr_aud values ('x')", ";",
                          "insert into scr_aud values (2)"},
                         "77", 1, true, ""},
        ManualScriptCase{"EscStopsTheRun", false, true,
                         {"insert into scr_aud values (1)", ";", "DO $$ BEGIN PERFORM pg_sleep(30); END $$", ";",
                          "insert into scr_aud values (2)"},
                         "77", 0, true, "canceling statement due to user request"},
        ManualScriptCase{"AProcedureThatCommitsIsExplained", false, false,
                         {"insert into scr_aud values (1)", ";", "call scr_commits()"}, "1,77", 1, false,
                         "このプロシージャは内部で COMMIT または ROLLBACK を行うため、開いているトランザクションの中では実行できません。"}),
    [](const ::testing::TestParamInfo<ManualScriptCase> &info) { return std::string(info.param.name); });

} // namespace

#include "tst_fexecscr.moc"
