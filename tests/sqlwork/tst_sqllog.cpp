// The SQL history: which number a new entry takes and which name goes, a failed write that
// loses nothing, texts that come back whole, and the SQL window's steps through it (the
// last against the test server).
#include "sqlwork/sqllog.h"

#include "connection/connfixture.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "sqlwork/fsql.h"
#include "sqlwork/fsqllog.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

using testsupport::ScopedValue;

// The history lives in globals, the option record and SQLLogList, so the fixture gives each test
// its own values: an empty list, room for 32 entries, UTF-8 files and a folder under a temporary
// directory. Index 0 of the list is the newest entry. Tests fill the list through makeEntries or
// AddSQLHistory, then compare the list in memory, the index file and the entry files, which have
// to agree after a write.
class SQLHistory : public ::testing::Test {
protected:
    // Must stay the first member: the initializer of tempDir below asks it for a path.
    QTemporaryDir tmp;
    // A work folder that does not exist yet: the writer creates it.
    ScopedValue<QString> tempDir{Option.TempDir, tmp.filePath(QStringLiteral("data/temp/"))};
    ScopedValue<QStringList> list{SQLLogList, QStringList()};
    // Tests about a full or shortened list set their own Option.SQLBuf in the body.
    ScopedValue<int> buf{Option.SQLBuf, 32};
    ScopedValue<int> encoding{Option.Encoding, 2};

    // Keeps the given order, so names({3, 1}) describes a list whose newest entry is number 3.
    static QStringList names(std::initializer_list<int> numbers)
    {
        QStringList out;
        for (int n : numbers)
            out << SQLLogFileName(n);
        return out;
    }
    // Entries whose files hold "text <n>".
    static void makeEntries(const QStringList &entries)
    {
        // The entry files are saved directly here, not through the history writer, so the folder
        // has to be made first.
        QDir().mkpath(Option.TempDir);
        for (const QString &name : entries)
            SaveLinesToFile(SQLLogPath(name), {QStringLiteral("text ") + name});
        // Sets just the list in memory. A test that needs SQLLOG.IDX on disk before its call has
        // to save it itself.
        SQLLogList = entries;
    }
    static QStringList indexFile()
    {
        return LoadLinesFromFile(SQLLogPath(QStringLiteral("SQLLOG.IDX")));
    }
};

// With {3, 2, 1} and room for 3, entry 1 is dropped from the end, which frees number 1 for the new
// text: {1, 3, 2}. With 32 entries and room for 5, the list is cut to 1 to 4 first, so 5 is free;
// looking for a number before cutting would find none within the capacity.
TEST_F(SQLHistory, NewEntryTakesTheLowestFreeNumber)
{
    struct {
        const char *name;
        int sqlBuf;
        QStringList before;
        QStringList after; // empty: nothing written
    } cases[] = {
        {"first entry", 3, {}, names({1})},
        {"a gap is filled first", 5, names({3, 1}), names({2, 3, 1})},
        {"a full list drops its oldest and reuses the number", 3, names({3, 2, 1}),
         names({1, 3, 2})},
        {"a lowered capacity still keeps the run's text", 5,
         names({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                23, 24, 25, 26, 27, 28, 29, 30, 31, 32}),
         names({5, 1, 2, 3, 4})},
        {"numbers compare without case", 2, {QStringLiteral("sqllog1.sql")},
         {SQLLogFileName(2), QStringLiteral("sqllog1.sql")}},
        {"names of other files only take room", 2,
         {QStringLiteral("A.SQL"), QStringLiteral("B.SQL"), QStringLiteral("C.SQL")},
         {SQLLogFileName(1), QStringLiteral("A.SQL")}},
        {"history switched off", 0, names({1}), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files and the index of the previous case, so that a stale SQLLOG.IDX cannot
        // satisfy the checks below.
        QDir(tmp.filePath(QStringLiteral("data"))).removeRecursively();
        Option.SQLBuf = c.sqlBuf;
        makeEntries(c.before);
        const QStringList text{QStringLiteral("SELECT 1"), QStringLiteral("FROM t")};
        const bool written = AddSQLHistory(text);
        EXPECT_EQ(written, !c.after.isEmpty());
        // Capacity 0 is the case that lands here. Skipping the rest also keeps c.after.first()
        // from being called on an empty list.
        if (!written) {
            EXPECT_EQ(SQLLogList, c.before);
            continue;
        }
        EXPECT_EQ(SQLLogList, c.after);
        EXPECT_EQ(indexFile(), c.after);
        // Reads the file by its name first and then through the history at index 0, so a wrong
        // file name and a wrong list order show up separately.
        EXPECT_EQ(LoadLinesFromFile(SQLLogPath(c.after.first())), text);
        EXPECT_EQ(ReadSQLHistory(0), text);
    }
}

TEST_F(SQLHistory, TextsComeBackWhole)
{
    // The 20000 pieces add up to about 449,000 characters on a single line, enough to expose a
    // fixed line buffer or a length limit.
    QString longLine;
    for (int i = 0; i < 20000; ++i)
        longLine += QStringLiteral("col%1 || '日本語の値' || ").arg(i);
    // The samples aim at weak spots: an empty line in the middle, half-width kana, 表, whose second
    // byte in CP932 is the backslash code 0x5C, and 𠀋, which takes a surrogate pair in UTF-16.
    struct {
        const char *name;
        int encoding;
        QStringList lines;
    } cases[] = {
        {"Japanese in UTF-8", 2, {QStringLiteral("SELECT '漢字かなカナ' AS 名前"), QString(),
                                  QStringLiteral("FROM 社員 -- ｺﾒﾝﾄ ①")}},
        {"Japanese in the ANSI code page", 0, {QStringLiteral("SELECT '表示' FROM 表")}},
        {"UTF-16", 3, {QStringLiteral("SELECT 'ü€𠀋'")}},
        {"a very long statement", 2, {QStringLiteral("SELECT"), longLine, QStringLiteral("1")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Option.Encoding = c.encoding;
        // The entries of earlier cases stay in the list; the new one goes to the front, so index 0
        // is the text just written.
        ASSERT_TRUE(AddSQLHistory(c.lines));
        EXPECT_EQ(ReadSQLHistory(0), c.lines);
    }
}

TEST_F(SQLHistory, AFailedWriteLosesNothing)
{
    // Two entries fill the list, so the next write has to drop entry 1 and take over its number,
    // which is the path blocked below.
    Option.SQLBuf = 2;
    makeEntries(names({2, 1}));
    SaveLinesToFile(SQLLogPath(QStringLiteral("SQLLOG.IDX")), SQLLogList);
    // The number the writer takes is blocked by a folder of that name.
    QFile::remove(SQLLogPath(SQLLogFileName(1)));
    // A file cannot be opened for writing where a folder has its name, so the write fails on any
    // account, even one with full rights.
    ASSERT_TRUE(QDir().mkpath(SQLLogPath(SQLLogFileName(1))));
    EXPECT_THROW(AddSQLHistory({QStringLiteral("SELECT 2")}), EFileError);
    // The list and the index must still name the dropped entry: both may change only after the new
    // text is on disk.
    EXPECT_EQ(SQLLogList, names({2, 1}));
    EXPECT_EQ(indexFile(), names({2, 1}));
    EXPECT_EQ(ReadSQLHistory(0), QStringList{QStringLiteral("text SQLLOG2.SQL")});

    // A work folder that cannot be made.
    QFile blocker(tmp.filePath(QStringLiteral("file")));
    // An ordinary file called "file" makes the path file/temp/ impossible to create.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Option.TempDir = tmp.filePath(QStringLiteral("file/temp/"));
    EXPECT_THROW(AddSQLHistory({QStringLiteral("SELECT 3")}), EFileError);
    // Just the list in memory is compared, since Option.TempDir now points to a place that holds
    // no index.
    EXPECT_EQ(SQLLogList, names({2, 1}));
}

TEST_F(SQLHistory, PreviousAndNextStepThroughTheEntries)
{
    makeEntries(names({3, 2, 1})); // newest first
    TktMemo editor;
    editor.SetText(QStringLiteral("typed"));
    // Starts as modified, so that the cleared flag after the first step is the work of the step.
    editor.SetModified(true);
    enum Step { Prev, Next };
    // The position is an index into the list, and -1 means that no entry is shown. Prev raises it
    // up to the last index, 2 here; Next lowers it down to -1.
    struct {
        Step step;
        bool moved;
        int log;
        QString text;
    } steps[] = {
        {Prev, true, 0, "text SQLLOG3.SQL"},
        {Prev, true, 1, "text SQLLOG2.SQL"},
        {Prev, true, 2, "text SQLLOG1.SQL"},
        {Prev, false, 2, "text SQLLOG1.SQL"}, // the oldest: nothing happens
        {Next, true, 1, "text SQLLOG2.SQL"},
        {Next, true, 0, "text SQLLOG3.SQL"},
        {Next, true, -1, ""},                 // past the newest: an empty editor
        {Next, false, -1, ""},
    };
    int log = -1;
    int i = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(i++);
        // Moves the caret off the start, so that finding it at row 0, column 0 afterwards proves
        // that the step reset it.
        editor.SetRowCol(0, 3);
        const bool moved = s.step == Prev ? SQLHistoryPrev(&editor, log) : SQLHistoryNext(&editor, log);
        EXPECT_EQ(moved, s.moved);
        EXPECT_EQ(log, s.log);
        EXPECT_EQ(editor.Lines()->ToStringList().join(u'\n'), s.text);
        if (moved) {
            EXPECT_FALSE(editor.Modified());
            EXPECT_FALSE(editor.CanUndo());
            EXPECT_EQ(editor.Row(), 0);
            EXPECT_EQ(editor.Col(), 0);
        }
    }
}

TEST_F(SQLHistory, AMissingFileShowsAnEmptyEditor)
{
    makeEntries(names({1}));
    // The list still names the entry, so the step counts as a move and replaces "typed" with
    // nothing instead of failing.
    QFile::remove(SQLLogPath(SQLLogFileName(1)));
    TktMemo editor;
    editor.SetText(QStringLiteral("typed"));
    int log = -1;
    EXPECT_TRUE(SQLHistoryPrev(&editor, log));
    EXPECT_EQ(log, 0);
    EXPECT_TRUE(editor.Lines()->ToStringList().join(QString()).isEmpty());
}

// Another window's write moves the entries under a window's position; it steps on from
// the same index of the changed list.
TEST_F(SQLHistory, PositionIsNotAdjustedWhenTheListChanges)
{
    makeEntries(names({2, 1}));
    TktMemo editor;
    int log = -1;
    SQLHistoryPrev(&editor, log);
    // The position is 0, on entry 2. This write takes number 3 and makes the list {3, 2, 1}, so
    // the next step goes to index 1, which is entry 2 again: the same text is shown twice.
    ASSERT_TRUE(AddSQLHistory({QStringLiteral("other window")}));
    SQLHistoryPrev(&editor, log);
    EXPECT_EQ(log, 1);
    EXPECT_EQ(editor.Lines()->ToStringList(), QStringList{QStringLiteral("text SQLLOG2.SQL")});
}

// The SQL window with the history installed: a run of an edited text writes an entry,
// a run of a recalled one does not, and 前 / 次 / 履歴 step through the entries.
class SQLWindowHistory : public ConnectionTest {
protected:
    // Becomes null by itself if the window is destroyed during a test, which TearDown relies on.
    QPointer<TfrmSQL> win;

    void SetUp() override
    {
        ConnectionTest::SetUp();
        InstallSQLHistoryHooks();
        SQLLogList.clear();
        TfrmObject *conn = logon();
        // A failed logon ends SetUp here with win still null; TearDown allows for that.
        ASSERT_NE(conn, nullptr);
        win = TfrmSQL::Create(conn);
        win->UpdateActions();
    }
    void TearDown() override
    {
        if (win)
            win->Release();
        ConnectionTest::TearDown();
    }
    void runText(const QString &text)
    {
        // The flag is set after the text because it is what makes the run count as an edited one
        // and write an entry.
        win->txtSQL->SetText(text);
        win->txtSQL->SetModified(true);
        win->actExecExecute();
    }
    QStringList editorLines() const { return win->txtSQL->Lines()->ToStringList(); }
};

TEST_F(SQLWindowHistory, RunsWriteEntriesAndTheActionsStepThroughThem)
{
    runText(QStringLiteral("SELECT 1 AS 一"));
    runText(QStringLiteral("SELECT 2"));
    ASSERT_EQ(SQLLogList, QStringList({SQLLogFileName(2), SQLLogFileName(1)}));
    // After a run the window stands on the entry it has just written, so 前 goes to index 1 and not
    // to the same text again.
    EXPECT_EQ(win->FLog, 0);
    EXPECT_FALSE(win->txtSQL->Modified());

    win->actPrev->trigger();
    EXPECT_EQ(win->FLog, 1);
    EXPECT_EQ(editorLines(), QStringList{QStringLiteral("SELECT 1 AS 一")});
    // A recalled text that was not edited writes no entry.
    win->actExecExecute();
    EXPECT_EQ(SQLLogList.size(), 2);
    EXPECT_EQ(win->FLog, 1);

    win->actNext->trigger();
    EXPECT_EQ(win->FLog, 0);
    EXPECT_EQ(editorLines(), QStringList{QStringLiteral("SELECT 2")});
    win->actNext->trigger();
    EXPECT_EQ(win->FLog, -1);
    EXPECT_TRUE(win->txtSQL->GetText().isEmpty());

    // Queued before the trigger because the dialog is modal: trigger() does not return until it
    // closes, and the timer fires inside the dialog's own event loop. Row 1 is the older entry.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TfrmSQLLog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->lstSQL->setCurrentRow(1);
        dialog->btnSelect->click();
    });
    win->actLog->trigger();
    EXPECT_EQ(win->FLog, 1);
    EXPECT_EQ(editorLines(), QStringList{QStringLiteral("SELECT 1 AS 一")});
}

} // namespace
