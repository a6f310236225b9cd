// The backup and restore windows on the test server: checks, runs of the real pg_dump
// and of programs that fail, the log and its file, and the restore's runs per target.
#include "output/fdumpform.h"
#include "output/fexp.h"
#include "output/fimp.h"
#include "output/listpair.h"
#include "output/output.h"

#include "connection/connfixture.h"
#include "connection/fobject.h"
#include "connection/objlistitem.h"
#include "controls/ktcomctrls.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "support/twinkinds.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test runs with a logged-on connection, a temporary folder of its own, option records at
// their defaults and a table app.orders holding one row. A test sets the window's controls, queues
// the answers to the coming message boxes in sink, starts the run, and then reads the last
// message, the log file and what is left in the folder.
class DumpWindows : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;
    QTemporaryDir dir;
    // A run writes the window's choices back to the global records, so their earlier values are
    // kept here and put back in TearDown. Otherwise one test's format or target list would show in
    // the next test's window.
    TExpOption savedExp;
    TImpOption savedImp;

    void SetUp() override
    {
        // Before the frame, which reads the windows' records.
        RegisterOutputWindows();
        ConnectionTest::SetUp();
        savedExp = ExpOption;
        savedImp = ImpOption;
        // Defaults replace whatever the base set-up loaded, so no stored format, path or list
        // decides a test's outcome.
        ExpOption = TExpOption();
        ImpOption = TImpOption();
        // Both logs go to the temporary folder. Their names must end in .log, because outputs()
        // leaves out files by that ending.
        ExpOption.LogFile = dir.filePath(u"bkup.log"_s);
        ImpOption.LogFile = dir.filePath(u"res.log"_s);
        // The statements can be repeated on a database that still has the table from an earlier
        // test: the schema and table are made only when absent, and the conflicting row is
        // skipped.
        ASSERT_TRUE(db->exec(u"CREATE SCHEMA IF NOT EXISTS app;"
                             u"CREATE TABLE IF NOT EXISTS app.orders (id int PRIMARY KEY, note text);"
                             u"INSERT INTO app.orders VALUES (1, 'one') ON CONFLICT DO NOTHING;"_s));
        conn = logon();
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests use conn
        // without checking it.
        ASSERT_NE(conn, nullptr);
    }
    void TearDown() override
    {
        ExpOption = savedExp;
        ImpOption = savedImp;
        ConnectionTest::TearDown();
    }
    // Writes an executable shell script that stands in for pg_dump or pg_restore and returns its
    // path for the program box. A name starting with fake_ keeps it out of outputs(); other names
    // suit only tests that do not call that method.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        // Closing flushes the body to disk before the script can be started; the owner's execute
        // permission set next is what lets it run as a program.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // Gives an empty string when the file cannot be opened. A check that the log contains
    // something then fails as it should, while a check that it lacks something would pass, so the
    // tests pair the two.
    static QString fileText(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    // The user's click on 実行 in the window's tool bar.
    void clickExec(TfrmDumpForm *w)
    {
        // The tool bar makes the button for the action itself, so it is looked up through the
        // action; the result is null when the action is not on this bar. The ASSERT lines here
        // leave only clickExec, and the calling test goes on.
        QWidget *button = w->tolCmd->widgetForAction(w->btnExec);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(activate(w));
        testsupport::click(button);
    }
    // Unlike fileText it does no decoding, so archives can be compared byte for byte.
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What the folder holds besides the test's own programs and logs: no half-written
    // output may stay behind.
    QStringList outputs() const
    {
        // Hidden entries are included so that a leftover with a leading dot counts too. QDir sorts
        // by name, and the tests compare against lists in that order. With bkup.log, fake_dump and
        // kept.sql in the folder, the result is kept.sql alone.
        QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeIf([](const QString &n) { return n.endsWith(u".log"_s) || n.startsWith(u"fake_"_s); });
        return names;
    }
    // Collects the texts of all message boxes so far, in order. It serves to show that a message
    // never came up, and to explain a failed check.
    QStringList texts() const
    {
        QStringList list;
        for (const TMessageRequest &r : sink.requests())
            list << r.Text;
        return list;
    }
};

TEST_F(DumpWindows, BackupWithTheRealProgramLogsAndSaysDone)
{
    TfrmExp *w = TfrmExp::ShowWindow(conn, 0, {}, {});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), u"TfrmExp"_s);
    ASSERT_FALSE(w->txtPgm->text().isEmpty()) << "pg_dump is found without a stored path";
    // The index is set in code, so the click handler is called as well to bring the rest of the
    // window in line with the format.
    w->rdoFormat->SetItemIndex(1);
    w->rdoFormatClick();
    w->txtExpFile->setText(dir.filePath(u"whole.dmp"_s));
    // The answer has to be queued before the run starts, because the confirmation comes up inside
    // btnExecClick, which returns only when the run is over.
    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_EQ(sink.last().Text, u"バックアップを完了しました。"_s) << texts().join(u'\n').toStdString();
    EXPECT_GT(QFileInfo(dir.filePath(u"whole.dmp"_s)).size(), 0);
    const QString log = fileText(dir.filePath(u"bkup.log"_s));
    // The log opens with the path of the program that was run, and the program's own progress
    // lines follow.
    EXPECT_TRUE(log.startsWith(w->txtPgm->text())) << log.left(200).toStdString();
    EXPECT_TRUE(log.contains(u"pg_dump: "_s));
    // The choices of the run must be back in the global record, which the next window starts from.
    EXPECT_EQ(ExpOption.Format, 1);
    EXPECT_EQ(ExpOption.ExpFile, dir.filePath(u"whole.dmp"_s));
}

TEST_F(DumpWindows, AFailingProgramIsReportedWithItsExitCodeAndTheLogKept)
{
    TfrmExp *w = TfrmExp::ShowWindow(conn, 0, {}, {});
    // The script writes its error to standard error and ends with code 2, so the test covers both
    // ways a failure is told: the text must reach the log and the code must reach the message.
    w->txtPgm->setText(script(u"fake_dump"_s, "echo 'pg_dump: error: could not write: No space left on device' >&2\nexit 2"));
    w->txtExpFile->setText(dir.filePath(u"full.sql"_s));
    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_TRUE(sink.last().Text.contains(u"の実行に失敗しました。"_s)) << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(u"終了コード: 2"_s));
    EXPECT_FALSE(texts().contains(u"バックアップを完了しました。"_s));
    EXPECT_TRUE(fileText(dir.filePath(u"bkup.log"_s)).contains(u"No space left on device"_s));
}

TEST_F(DumpWindows, EscDuringTheRunStopsItWithTheLogKept)
{
    QWidget front;   // the window the user presses Esc in
    front.show();
    TfrmExp *w = TfrmExp::ShowWindow(conn, 0, {}, {});
    // The first line is printed at once and the last only after 30 seconds. A log with the first
    // and without the last shows that the program was stopped midway and that its output up to
    // then was kept.
    w->txtPgm->setText(script(u"slow_dump"_s, "echo 'pg_dump: dumping contents of table \"app.orders\"'\nsleep 30\necho never"));
    w->txtExpFile->setText(dir.filePath(u"slow.sql"_s));
    bool pressed = false;
    // The timer fires while btnExecClick is still waiting for the program, which works only
    // because that wait handles events. Esc goes to another window on purpose: the stop must not
    // depend on the backup window having the focus.
    QTimer::singleShot(500, [&] {
        front.activateWindow();
        pressed = true;
        testsupport::keyTo(&front, Qt::Key_Escape);
    });
    sink.answerWith(IDYES);
    w->btnExecClick();
    ASSERT_TRUE(pressed);
    // The program was stopped in its 30-second sleep: its last line never came.
    EXPECT_TRUE(sink.last().Text.endsWith(u"slow_dump の実行を中断しました。"_s)) << sink.last().Text.toStdString();
    EXPECT_FALSE(texts().contains(u"バックアップを完了しました。"_s));
    const QString log = fileText(dir.filePath(u"bkup.log"_s));
    EXPECT_TRUE(log.contains(u"dumping contents of table"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"never"_s));
    // The user's next step comes after the program has waited for input, which spends the
    // Esc: a test goes on without such a wait, so it waits once here.
    QEventLoop idle;
    QTimer::singleShot(10, &idle, &QEventLoop::quit);
    idle.exec();
}

// pg_dump waiting for a table that the user's own uncommitted DDL holds: the wait says what
// it waits for and that the user's open transaction holds it, and Esc stops it.
TEST_F(DumpWindows, ABackupWaitingForTheUsersOwnLockSaysSo)
{
    // Both statements run in the connection's own session. ALTER TABLE takes an
    // AccessExclusiveLock that lasts until the transaction ends, and it conflicts with the
    // AccessShareLock pg_dump needs, so the backup has to wait.
    conn->ExecuteSQL(u"BEGIN"_s);
    conn->ExecuteSQL(u"ALTER TABLE app.orders ADD COLUMN held_c int"_s);
    QWidget front;   // the window the user presses Esc in
    front.show();
    TfrmExp *w = TfrmExp::ShowWindow(conn, 2, u"app"_s, u"orders"_s);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->lstSelect->topLevelItemCount(), 1);
    w->txtExpFile->setText(dir.filePath(u"held.sql"_s));
    const QString expected = u"pg_dump は app.orders のロック（AccessShareLock）を待っています。このロックは、この接続 "_s
                             + conn->TransactionCaption() + u" のコミットしていないトランザクションが持っています。"_s;
    QString status;
    bool pressed = false;
    // A wait that says nothing is stopped all the same, so that the test fails instead of hanging.
    const QDeadlineTimer silent(20000);
    // Every 100 ms the timer looks at the status bar while btnExecClick waits. Once the expected
    // text shows, or 20 seconds have passed, it keeps the text and sends Esc; pressed makes sure
    // that happens once.
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pressed)
            return;
        const QString shown = frame->stsMain->PanelText(2);
        if (!shown.startsWith(expected) && !silent.hasExpired())
            return;
        // The text is kept before Esc is sent, since the panel may show something else by the time
        // the run has ended.
        status = shown;
        pressed = true;
        front.activateWindow();
        testsupport::keyTo(&front, Qt::Key_Escape);
    });
    poll.start();
    sink.answerWith(IDYES);
    w->btnExecClick();
    poll.stop();
    // The rollback comes before the checks, so that a failing ASSERT cannot leave the test with
    // the lock still held and the column still pending.
    conn->ExecuteSQL(u"ROLLBACK"_s);
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(status.startsWith(expected)) << status.toStdString();
    EXPECT_TRUE(status.contains(u"[ESC]キーで中止し、ファイル → コミット または ロールバック をしてから実行し直して下さい。"_s))
        << status.toStdString();
    // The reason for the wait must be in the log file as well, where it can be read after the
    // status bar has moved on.
    EXPECT_TRUE(fileText(dir.filePath(u"bkup.log"_s)).contains(expected)) << fileText(dir.filePath(u"bkup.log"_s)).toStdString();
    EXPECT_TRUE(sink.last().Text.endsWith(u"の実行を中断しました。"_s)) << sink.last().Text.toStdString();
    QEventLoop idle;
    QTimer::singleShot(10, &idle, &QEventLoop::quit);
    idle.exec();
}

TEST_F(DumpWindows, BackupChecksStopBeforeAnyRun)
{
    TfrmExp *w = TfrmExp::ShowWindow(conn, 1, {}, {});
    const QString marker = dir.filePath(u"ran"_s);
    // This program does nothing but create a marker file, so the file's absence at the end proves
    // that no case got as far as starting it.
    w->txtPgm->setText(script(u"marker"_s, "touch '" + marker.toLocal8Bit() + "'"));
    const QString existing = dir.filePath(u"exists.sql"_s);
    QFile(existing).open(QIODevice::WriteOnly);
    // Each case gives a change to the window, the answers to queue and the message expected last.
    // The cases share one window, so the selection is still empty in the first three: that the
    // second and third report the folder and the file name shows that those checks come before the
    // one for selected objects.
    struct Case {
        std::function<void()> set;
        QList<int> answers;
        QString message;
    } cases[] = {
        {[&] { w->txtExpFile->setText(dir.filePath(u"x.sql"_s)); }, {}, u"対象オブジェクトを選択して下さい。"_s},
        {[&] { w->txtExpFile->setText(dir.filePath(u"no/such/x.sql"_s)); }, {}, u"指定したフォルダは存在していません。"_s},
        {[&] { w->txtExpFile->setText(u" "_s); }, {}, u"出力ファイル名を入力して下さい。"_s},
        {[&] {
             w->txtExpFile->setText(existing);
             // With schemas selected and the folder present, the input checks pass and the run
             // reaches its questions. The first answer agrees to start the backup, the second
             // refuses to replace the file, and the run must end there.
             MoveListItems(w->lstAll, w->lstSelect, true);
         },
         {IDYES, IDNO}, u"指定したファイルは既に存在しています。上書きしますか？"_s},
    };
    for (const Case &c : cases) {
        c.set();
        for (int a : c.answers)
            sink.answerWith(a);
        w->btnExecClick();
        EXPECT_EQ(sink.last().Text, c.message);
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(DumpWindows, PreselectedTablesMoveAndUnknownOnesAreDropped)
{
    // The two lists are paired line by line: app with orders, app with missing, App with orders.
    // Only the first pair names an existing table; the second has no such table and the third
    // differs in case, so one row is selected.
    TfrmExp *w = TfrmExp::ShowWindow(conn, 2, u"app\r\napp\r\nApp"_s, u"orders\r\nmissing\r\norders"_s);
    ASSERT_EQ(w->lstSelect->topLevelItemCount(), 1);
    EXPECT_EQ(w->lstSelect->topLevelItem(0)->text(0), u"app"_s);
    EXPECT_EQ(w->lstSelect->topLevelItem(0)->text(1), u"orders"_s);
    // The chosen table must be moved, not copied: it may no longer stand among the selectable
    // ones.
    for (int i = 0; i < w->lstAll->topLevelItemCount(); ++i)
        EXPECT_FALSE(w->lstAll->topLevelItem(i)->text(1) == u"orders"_s && w->lstAll->topLevelItem(i)->text(0) == u"app"_s);
    // A second request for the same connection shows the first window.
    EXPECT_THROW(TfrmExp::ShowWindow(conn, 0, {}, {}), std::exception);
}

// "接続中のデータベース" needs no lists: their captions and move buttons go with them, and
// come back with the schema or table choice.
TEST_F(DumpWindows, TheListAreaShowsOnlyForSchemasAndTables)
{
    TfrmExp *w = TfrmExp::ShowWindow(conn, 1, {}, {});
    ASSERT_NE(w, nullptr);
    QWidget *window = w->window();
    // The frame's first paint asks for a logon, perhaps only inside a statement's wait
    // further on: no thanks.
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    window->show();
    const QStringList captions = {u"対象オブジェクト"_s, u"選択可能オブジェクト"_s};
    const char *const buttons[] = {"btnInsAll", "btnIns", "btnDel", "btnDelAll"};
    const struct {
        int mode;
        bool shown;
    } cases[] = {{0, false}, {1, true}, {2, true}, {0, false}};
    // The window opens in mode 1, so the first click to mode 0 is already a change. Mode 0 comes
    // again at the end to show that the area also hides after it has been shown.
    for (const auto &c : cases) {
        w->rdoMode->Button(c.mode)->click();
        ASSERT_EQ(w->rdoMode->ItemIndex(), c.mode);
        for (QLabel *label : w->findChildren<QLabel *>()) {
            if (captions.contains(label->text())) {
                // isVisibleTo asks whether the widget would show when the window does, so the
                // result does not depend on the window really being on the screen.
                EXPECT_EQ(label->isVisibleTo(window), c.shown) << c.mode << " " << label->text().toStdString();
            }
        }
        for (const char *name : buttons) {
            auto *button = w->findChild<QPushButton *>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->isVisibleTo(window), c.shown) << c.mode << " " << name;
        }
        EXPECT_EQ(w->lstAll->isVisibleTo(window), c.shown) << c.mode;
        // The list must also be empty in mode 0 and filled again in modes 1 and 2, not merely
        // hidden.
        EXPECT_EQ(w->lstAll->topLevelItemCount() > 0, c.shown) << c.mode;
    }
}

// A table chosen in the object list and backed up through the list's バックアップ is
// that table: it is written with its rows, its look-alike twin beside it is not.
TEST_F(DumpWindows, ABackupOfAChosenTableHoldsThatTableNotItsTwin)
{
    for (const testdb::TwinName &t : testdb::twinNames()) {
        SCOPED_TRACE(t.label);
        const QString chosen = u"app."_s + testdb::exactIdent(t.name), twin = u"app."_s + testdb::exactIdent(t.twin);
        // The two tables differ in their column names, so the text of the dump tells which of them
        // was written. Both are dropped first in case an earlier run left them behind.
        ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS %1, %2; CREATE TABLE %1 (chosen_column int); "
                             "INSERT INTO %1 VALUES (1); CREATE TABLE %2 (twin_column int); INSERT INTO %2 VALUES (2)"_s
                                 .arg(chosen, twin)));
        // Back in the connection window, as the user goes back to choose the table.
        ASSERT_TRUE(activate(conn));
        conn->ShowTree();
        ASSERT_TRUE(showObjects(conn, {u"app"_s}));
        QTreeWidgetItem *item = nullptr;
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = conn->lstObject->topLevelItem(i);
            // The name is compared exactly and together with the object type. Every other row is
            // deselected, so the action finds this one table selected and not its twin.
            const bool match = ItemImageIndex(row) == otTable && row->text(0) == t.name;
            row->setSelected(match);
            if (match)
                item = row;
        }
        ASSERT_NE(item, nullptr);
        conn->lstObject->setCurrentItem(item);
        conn->Action(u"actExport"_s)->trigger();
        TfrmExp *w = nullptr;
        // The action hands back no pointer, so the window it opened is searched for among all
        // top-level windows. This relies on the previous round's window being gone.
        for (QWidget *top : QApplication::topLevelWidgets())
            for (TfrmExp *e : top->findChildren<TfrmExp *>())
                w = e;
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->lstSelect->topLevelItemCount(), 1);
        EXPECT_EQ(w->lstSelect->topLevelItem(0)->text(1), t.name);
        // Format 0 writes plain SQL, which can be searched for the column names.
        w->rdoFormat->SetItemIndex(0);
        w->rdoFormatClick();
        const QString file = dir.filePath(u"twin.sql"_s);
        // The previous round's file is removed, so no question about replacing it comes up and the
        // one queued answer is enough.
        QFile::remove(file);
        w->txtExpFile->setText(file);
        sink.answerWith(IDYES);
        clickExec(w);
        EXPECT_EQ(sink.last().Text, u"バックアップを完了しました。"_s) << texts().join(u'\n').toStdString();
        const QString dump = fileText(file);
        EXPECT_TRUE(dump.contains(u"chosen_column"_s)) << dump.toStdString();
        EXPECT_FALSE(dump.contains(u"twin_column"_s)) << dump.toStdString();
        // Closed, the window goes, so the next table's backup opens one of its own.
        const QPointer<TfrmExp> closed(w);
        w->CloseWithoutQuery();
        ASSERT_TRUE(QTest::qWaitFor([&closed] { return closed.isNull(); }, 10000));
        ASSERT_TRUE(db->exec(u"DROP TABLE %1, %2"_s.arg(chosen, twin)));
    }
}

TEST_F(DumpWindows, RestoreRunsOncePerTargetWithASeparatorAndStoresTheList)
{
    TfrmImp *w = TfrmImp::ShowWindow(conn);
    ASSERT_NE(w, nullptr);
    // The script prints the arguments it was given, so the log shows how each run was called.
    w->txtPgm->setText(script(u"fake_restore"_s, "echo \"args: $*\""));
    w->txtImpFile->setText(dir.filePath(u"a.dmp"_s));
    w->rdoMode->SetItemIndex(2);
    w->rdoModeClick();
    // The third pair repeats the first and must not be added again, which leaves two targets and
    // two runs.
    const std::pair<QString, QString> targets[] = {{u"s1"_s, u"t1"_s}, {u"s2"_s, u"t2"_s}, {u"s1"_s, u"t1"_s}};
    for (const auto &[s, t] : targets) {
        w->cmbSchema->setCurrentText(s);
        w->txtFromTable->setText(t);
        w->btnAddSchemaClick();
    }
    ASSERT_EQ(w->lstSchema->topLevelItemCount(), 2) << "the same target once";
    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_EQ(sink.last().Text, u"インポートを完了しました。"_s);
    const QString log = w->txtLog->Lines()->Text();
    // A line of 200 hyphens keeps the output of the runs apart in the log.
    EXPECT_TRUE(log.contains(QString(200, u'-')));
    EXPECT_TRUE(log.contains(u"-n s1 -t t1 "_s + dir.filePath(u"a.dmp"_s)));
    EXPECT_TRUE(log.contains(u"-n s2 -t t2 "_s + dir.filePath(u"a.dmp"_s)));
    // The targets are stored as two lists that belong together line by line: the first lines give
    // s1 and t1, the second s2 and t2.
    EXPECT_EQ(ImpOption.SchemaList, u"s1\r\ns2\r\n"_s);
    EXPECT_EQ(ImpOption.TableList, u"t1\r\nt2\r\n"_s);
    w->actExitExecute();
    // The closed window is deleted through a posted event, and the test does not return to an
    // event loop here, so the deletion is carried out by hand. The window opened next must be a
    // new one that fills its list from ImpOption.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TfrmImp *again = TfrmImp::ShowWindow(conn);
    ASSERT_EQ(again->lstSchema->topLevelItemCount(), 2);
    EXPECT_EQ(again->lstSchema->topLevelItem(1)->text(0), u"s2"_s);
    EXPECT_EQ(again->lstSchema->topLevelItem(1)->text(1), u"t2"_s);
    // Typing in the archive box empties the list.
    again->txtImpFile->setText(u"other"_s);
    EXPECT_EQ(again->lstSchema->topLevelItemCount(), 0);
}

// pg_restore ends with exit code 1 when an object it creates is there already, though
// everything else went in: the message says so, with the errors it printed, and names the
// program by its name. Any other error leaves the reassurance out.
TEST_F(DumpWindows, ARestoreThatMetOnlyExistingObjectsSaysTheRestWentIn)
{
    TfrmExp *backup = TfrmExp::ShowWindow(conn, 1, u"app"_s, {});
    ASSERT_EQ(backup->lstSelect->topLevelItemCount(), 1);
    backup->rdoFormat->SetItemIndex(1);
    backup->rdoFormatClick();
    const QString archive = dir.filePath(u"app.dmp"_s);
    backup->txtExpFile->setText(archive);
    sink.answerWith(IDYES);
    clickExec(backup);
    ASSERT_EQ(sink.last().Text, u"バックアップを完了しました。"_s) << texts().join(u'\n').toStdString();
    // Only the table is dropped and the schema stays. The restore then meets exactly one kind of
    // error, the existing schema, and can still bring back the table and its row.
    ASSERT_TRUE(db->exec(u"DROP TABLE app.orders"_s));

    TfrmImp *w = TfrmImp::ShowWindow(conn);
    w->txtImpFile->setText(archive);
    w->rdoMode->SetItemIndex(0);
    w->rdoModeClick();
    // The box holds the full path, and the check for a slash makes sure of it. Otherwise the later
    // check that the message leaves the path out would prove nothing.
    const QString program = w->txtPgm->text();
    ASSERT_TRUE(program.contains(u'/'));
    sink.answerWith(IDYES);
    clickExec(w);
    QString text = sink.last().Text;
    EXPECT_TRUE(text.startsWith(u"pg_restore の実行に失敗しました。\r\n終了コード: 1"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(program)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"schema \"app\" already exists"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"それ以外のオブジェクトとデータはリストアされています。"_s)) << text.toStdString();
    EXPECT_EQ(sink.last().Flags, 48);
    // The row made in SetUp is back, so the message's claim about the remaining objects and data
    // is true here.
    EXPECT_EQ(db->scalar(u"SELECT string_agg(id || ':' || note, ',') FROM app.orders"_s), u"1:one"_s);

    // Again over the restored table: its rows collide with those there.
    sink.answerWith(IDYES);
    // Now the table exists as well, and loading its row breaks the primary key. That is an error
    // of another kind than an existing object, so the reassurance must be missing.
    clickExec(w);
    text = sink.last().Text;
    EXPECT_TRUE(text.contains(u"duplicate key"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"リストアされています"_s)) << text.toStdString();
}

TEST_F(DumpWindows, RestoreJobCountAndSingleTransactionExcludeEachOther)
{
    TfrmImp *w = TfrmImp::ShowWindow(conn);
    // pg_restore does not accept parallel jobs together with a single transaction, so filling in
    // one disables the other.
    w->txtJobNo->setText(u"4"_s);
    EXPECT_FALSE(w->chkTransaction->isEnabled());
    w->txtJobNo->clear();
    w->chkTransaction->click();
    EXPECT_FALSE(w->txtJobNo->isEnabled());
    // The box is unticked again first, so that the job count is disabled below by the format and
    // not by the transaction.
    w->chkTransaction->click();
    w->rdoFormat->SetItemIndex(1);
    w->rdoFormatClick();
    EXPECT_FALSE(w->txtJobNo->isEnabled());
    EXPECT_EQ(w->lblImpFile->text(), u"フォルダ名"_s);
}

TEST_F(DumpWindows, AFailedBackupLeavesTheEarlierArchiveByteIdentical)
{
    // pg_dump creates its output before it connects; here it fails at the logon.
    const QByteArray earlier = "PGDMP earlier good archive\n";
    struct Case {
        const char *name;
        int format;
    } cases[] = {{"plain", 0}, {"custom", 1}, {"tar", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmExp *w = TfrmExp::ShowWindow(conn, 0, {}, {});
        const QString file = dir.filePath(u"earlier_"_s + QString::fromLatin1(c.name) + u".dmp"_s);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
        f.close();
        w->rdoFormat->SetItemIndex(c.format);
        w->rdoFormatClick();
        w->txtExpFile->setText(file);
        // Choice 1 logs on with the name typed in the box instead of the connection's own. The
        // login does not exist, so the program starts and then fails at the server.
        w->rdoUserID->SetItemIndex(1);
        w->txtUserID->setText(u"no_such_login"_s);
        const qsizetype asked = sink.requests().size();
        sink.answerWith(IDYES);   // start the backup
        sink.answerWith(IDYES);   // replace the existing file
        clickExec(w);
        // Three boxes must have come up since the click: the start question, the question about
        // replacing the file, and the failure. The second one is therefore at asked + 1.
        ASSERT_GE(sink.requests().size(), asked + 3);
        EXPECT_EQ(sink.requests()[asked + 1].Text, u"指定したファイルは既に存在しています。上書きしますか？"_s);
        EXPECT_TRUE(sink.last().Text.contains(u"の実行に失敗しました。"_s)) << sink.last().Text.toStdString();
        EXPECT_EQ(fileBytes(file), earlier);
        EXPECT_TRUE(fileText(dir.filePath(u"bkup.log"_s)).contains(u"no_such_login"_s));
        w->actExitExecute();
        // The window has to be really gone before the next round, because ShowWindow throws when
        // the connection already has one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Only the three earlier files may remain. A temporary output left under another name would
    // show up here.
    EXPECT_EQ(outputs(), QStringList({u"earlier_custom.dmp"_s, u"earlier_plain.dmp"_s, u"earlier_tar.dmp"_s}));
}

TEST_F(DumpWindows, AFailedDirectoryBackupLeavesNoFolder)
{
    TfrmExp *w = TfrmExp::ShowWindow(conn, 0, {}, {});
    // Format 3 writes a folder instead of a single file.
    w->rdoFormat->SetItemIndex(3);
    w->rdoFormatClick();
    w->txtExpFile->setText(dir.filePath(u"archive"_s));
    w->rdoUserID->SetItemIndex(1);
    w->txtUserID->setText(u"no_such_login"_s);
    sink.answerWith(IDYES);
    clickExec(w);
    EXPECT_TRUE(sink.last().Text.contains(u"の実行に失敗しました。"_s)) << sink.last().Text.toStdString();
    // The list is empty, so neither the target folder nor a temporary one was left by the failed
    // run.
    EXPECT_EQ(outputs(), QStringList());

    // The same folder then backs up in full.
    w->rdoUserID->SetItemIndex(0);
    // One answer is enough: the failed run left no folder, so there is nothing to ask about
    // replacing.
    sink.answerWith(IDYES);
    clickExec(w);
    EXPECT_EQ(sink.last().Text, u"バックアップを完了しました。"_s) << texts().join(u'\n').toStdString();
    // toc.dat is the table of contents that pg_dump writes into a directory archive, so its
    // presence shows that the archive is in its final place.
    EXPECT_TRUE(QFileInfo(dir.filePath(u"archive/toc.dat"_s)).isFile());
    EXPECT_EQ(outputs(), QStringList({u"archive"_s}));
}

TEST_F(DumpWindows, ABackupStoppedWithEscLeavesTheEarlierFile)
{
    QWidget front;   // the window the user presses Esc in
    front.show();
    TfrmExp *w = TfrmExp::ShowWindow(conn, 0, {}, {});
    // Like pg_dump, the program writes into the file it is given before it is done.
    w->txtPgm->setText(script(u"fake_dump"_s,
                              "while [ $# -gt 0 ]; do [ \"$1\" = -f ] && out=\"$2\"; shift; done\n"
                              "echo partial > \"$out\"\necho 'pg_dump: dumping contents'\nsleep 30"));
    const QString file = dir.filePath(u"kept.sql"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-- the earlier backup\n");
    f.close();
    w->txtExpFile->setText(file);
    QTimer::singleShot(500, [&] {
        front.activateWindow();
        testsupport::keyTo(&front, Qt::Key_Escape);
    });
    // The first answer starts the backup, the second agrees to replace the existing file. Even
    // with that consent, the file may change only when the run succeeds.
    sink.answerWith(IDYES);
    sink.answerWith(IDYES);
    clickExec(w);
    EXPECT_TRUE(sink.last().Text.endsWith(u"fake_dump の実行を中断しました。"_s)) << sink.last().Text.toStdString();
    EXPECT_EQ(fileBytes(file), QByteArray("-- the earlier backup\n"));
    EXPECT_EQ(outputs(), QStringList({u"kept.sql"_s}));
}

TEST_F(DumpWindows, ASuccessfulBackupReplacesTheFileAndKeepsItsPermissions)
{
    TfrmExp *w = TfrmExp::ShowWindow(conn, 0, {}, {});
    const QString file = dir.filePath(u"replaced.dmp"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    // Group read without read for others is set explicitly, so that a new file that merely got
    // default permissions would be likely to differ.
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(file, permissions));
    w->rdoFormat->SetItemIndex(1);
    w->rdoFormatClick();
    w->txtExpFile->setText(file);
    sink.answerWith(IDYES);
    sink.answerWith(IDYES);
    clickExec(w);
    EXPECT_EQ(sink.last().Text, u"バックアップを完了しました。"_s) << texts().join(u'\n').toStdString();
    EXPECT_TRUE(fileBytes(file).startsWith("PGDMP"));
    // Qt also reports the current user's rights as ReadUser and WriteUser. They were not part of
    // the value set above, so they are masked out before comparing.
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), permissions);
    EXPECT_EQ(outputs(), QStringList({u"replaced.dmp"_s}));
}

TEST_F(DumpWindows, APartitionedTableChosenByNameCarriesItsPartitionsRows)
{
    // Partitions are nested two deep, and upper bounds are exclusive. Of the rows 1 to 99,
    // parted_low gets 1 to 9, parted_high_a 10 to 49 and parted_high_b 50 to 99.
    ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS app.parted;"
                         u"CREATE TABLE app.parted (id int, note text) PARTITION BY RANGE (id);"
                         u"CREATE TABLE app.parted_low PARTITION OF app.parted FOR VALUES FROM (0) TO (10);"
                         u"CREATE TABLE app.parted_high PARTITION OF app.parted FOR VALUES FROM (10) TO (100)"
                         u" PARTITION BY RANGE (id);"
                         u"CREATE TABLE app.parted_high_a PARTITION OF app.parted_high FOR VALUES FROM (10) TO (50);"
                         u"CREATE TABLE app.parted_high_b PARTITION OF app.parted_high FOR VALUES FROM (50) TO (100);"
                         u"INSERT INTO app.parted SELECT g, 'row ' || g FROM generate_series(1, 99) g;"_s));
    // Only the top table is named. It holds no rows itself, so a dump of that table alone would
    // restore empty.
    TfrmExp *w = TfrmExp::ShowWindow(conn, 2, u"app"_s, u"parted"_s);
    ASSERT_EQ(w->lstSelect->topLevelItemCount(), 1);
    w->rdoFormat->SetItemIndex(1);
    w->rdoFormatClick();
    const QString file = dir.filePath(u"parted.dmp"_s);
    w->txtExpFile->setText(file);
    sink.answerWith(IDYES);
    clickExec(w);
    ASSERT_EQ(sink.last().Text, u"バックアップを完了しました。"_s) << texts().join(u'\n').toStdString();

    testdb::FreshDatabase target(u"fdump_parted_restore"_s);
    ASSERT_TRUE(target.ok());
    // A dump of chosen tables does not include the schema they are in, so it is created first;
    // without it the restore would fail.
    ASSERT_TRUE(target.exec(u"CREATE SCHEMA app"_s));
    const testdb::ServerParams &s = target.server();
    QProcess restore;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment, since pg_restore would otherwise ask for it and
    // nobody is there to answer.
    env.insert(u"PGPASSWORD"_s, s.password);
    restore.setProcessEnvironment(env);
    restore.start(FindDumpTool(u"pg_restore"_s, {}, conn->DBVer),
                  {u"-h"_s, s.host, u"-p"_s, QString::number(s.port), u"-U"_s, s.user, u"-d"_s, target.name(), file});
    ASSERT_TRUE(restore.waitForFinished(60000));
    EXPECT_EQ(restore.exitCode(), 0) << restore.readAllStandardError().toStdString();
    EXPECT_EQ(target.scalar(u"SELECT count(*) FROM app.parted"_s), u"99"_s);
    // Rows 50 to 99 make 50. The count shows that the partitions of the second level came across
    // with their rows, not just those directly under the top table.
    EXPECT_EQ(target.scalar(u"SELECT count(*) FROM app.parted_high_b"_s), u"50"_s);
}

} // namespace
