// The other product's dump export and import windows on the test server, whose database
// gets small tables standing in for that product's dictionary views, and fake programs
// that print their arguments, copy their parameter file and exit with a chosen code.
#include "output/datapump.h"
#include "output/fexpdp.h"
#include "output/fimpdp.h"
#include "output/fimpdplist.h"
#include "output/output.h"

#include "connection/connfixture.h"
#include "controls/ktcomctrls.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The fake program: each argument and NLS_LANG on the log, the access mode of its
// parameter file, a copy of that file in $CAPTURE, for a SQLFILE target the script
// $SCRIPT_SRC copied into $FAKE_DIR, then the exit code $FAKE_EXIT.
const QByteArray kFake = R"(for a in "$@"; do
  echo "arg: $a"
  case "$a" in PARFILE=*) pf="${a#PARFILE=}";; SQLFILE=*) sf="${a#SQLFILE=*:}";; esac
done
echo "nls: $NLS_LANG"
stat -c 'mode: %a' "$pf"
cat "$pf" > "$CAPTURE"
[ -n "$sf" ] && cp "$SCRIPT_SRC" "$FAKE_DIR/$sf"
exit ${FAKE_EXIT:-0})";

// Fixture for both windows. Each test starts with default option records, freshly built tables and
// its own temporary folder, and drives the windows by setting controls and calling click handlers
// directly. Results come back three ways: message boxes recorded in sink, the window's log, which
// holds what the fake program printed, and the copy of the parameter file the fake leaves in
// capture.prm.
class DataPumpWindows : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;
    // Holds the dump folder, the scripts and the captured parameter file. Its destructor deletes
    // them, so no test sees another's files.
    QTemporaryDir dir;
    // The option records are process-wide, and the windows write to them on a run. These copies
    // let TearDown put back what was there before.
    TExpdpOption savedExp;
    TImpdpOption savedImp;
    QString fake;

    void SetUp() override
    {
        // Before the frame, which reads the windows' records.
        RegisterOutputWindows();
        ConnectionTest::SetUp();
        savedExp = ExpdpOption;
        savedImp = ImpdpOption;
        ExpdpOption = TExpdpOption();
        ImpdpOption = TImpdpOption();
        // The dump folder the server's directory object names, seen from this machine.
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"dump"_s)));
        const QString dumpPath = dir.filePath(u"dump/"_s);
        // The rows are chosen for the filters. BIN$X has object_id 3, which user_recyclebin also
        // lists, and EMP_V is a view, so a table list for SCOTT should come out as just EMP and
        // DEPT. The current_user row makes the logged-on account one of the known users. Dropping
        // first lets the script run again on a database that still has the tables from an earlier
        // test.
        ASSERT_TRUE(db->exec(
            u"DROP TABLE IF EXISTS dba_directories, all_users, all_objects, user_tablespaces, user_recyclebin;"
            u"CREATE TABLE dba_directories (directory_name text, directory_path text);"
            u"INSERT INTO dba_directories VALUES ('DATA_PUMP_DIR', '%1'), ('LOG_DIR', '/var/log/dp');"
            u"CREATE TABLE all_users (username text);"
            u"INSERT INTO all_users VALUES ('SCOTT'), ('HR'), (current_user);"
            u"CREATE TABLE all_objects (owner text, object_name text, object_type text, object_id int);"
            u"INSERT INTO all_objects VALUES ('SCOTT', 'EMP', 'TABLE', 1), ('SCOTT', 'DEPT', 'TABLE', 2),"
            u" ('SCOTT', 'BIN$X', 'TABLE', 3), ('SCOTT', 'EMP_V', 'VIEW', 4);"
            u"CREATE TABLE user_tablespaces (tablespace_name text);"
            u"INSERT INTO user_tablespaces VALUES ('USERS'), ('SYSTEM');"
            u"CREATE TABLE user_recyclebin (purge_object int);"
            u"INSERT INTO user_recyclebin VALUES (3);"_s.arg(dumpPath)));
        conn = logon();
        ASSERT_NE(conn, nullptr);
        fake = script(u"bin/expdp"_s, kFake);
        // Environment variables are how the tests steer the fake, since a child process inherits
        // them and the windows need not know about them.
        qputenv("CAPTURE", dir.filePath(u"capture.prm"_s).toLocal8Bit());
        qputenv("FAKE_DIR", dumpPath.toLocal8Bit());
        // The environment outlives a test, so an exit code set by an earlier one would otherwise
        // make this test's runs fail. Unset, the fake falls back to 0.
        qunsetenv("FAKE_EXIT");
    }
    void TearDown() override
    {
        ExpdpOption = savedExp;
        ImpdpOption = savedImp;
        ConnectionTest::TearDown();
    }
    // Writes an executable shell script under the temporary folder, creating subfolders as needed,
    // and returns its full path. The interpreter line is added here, so body holds just the
    // commands.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        // Closing flushes the text and must come before any run: Linux refuses to execute a file
        // that is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // Gives an empty string when no run has written a copy, so a missing file and an empty one
    // look the same here. Tests that need the difference check for the file itself.
    QString captured() const
    {
        QFile f(dir.filePath(u"capture.prm"_s));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    // The parameter file the run was given, from the fake's "arg:" line.
    static QString parFileOf(const QString &log)
    {
        // The prefix "arg: PARFILE=" is 5 + 8 = 13 characters, so mid(13) leaves the bare path. A
        // log without such a line gives an empty string.
        for (const QString &line : TextToLines(log))
            if (line.startsWith(u"arg: PARFILE="_s))
                return line.mid(13);
        return {};
    }
    QStringList texts() const
    {
        QStringList list;
        for (const TMessageRequest &r : sink.requests())
            list << r.Text;
        return list;
    }
    // Reads the first column of the top-level rows in display order, so comparing with a literal
    // list checks the sorting as well as the content.
    static QStringList items(const TktListView *list)
    {
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names << list->topLevelItem(i)->text(0);
        return names;
    }
    static QStringList items(const QListWidget *list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    QString password() const { return conn->ConnectionParam(u"Password"_s); }
    QString user() const { return conn->ConnectionParam(u"User_Name"_s); }
};

TEST_F(DataPumpWindows, ExportRunsWithThePasswordOnlyInTheOwnerOnlyParameterFile)
{
    // An empty password would spoil the later check on the log, since every string contains the
    // empty string.
    ASSERT_FALSE(password().isEmpty());
    TfrmExpdp *w = TfrmExpdp::ShowWindow(conn, 2, u"SCOTT.EMP\r\nSCOTT.BIN$X\r\nNOPE.X"_s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(items(w->lstSelect), QStringList{u"SCOTT.EMP"_s}) << "recycled and unknown names are not chosen";
    EXPECT_EQ(items(w->lstAll), QStringList{u"SCOTT.DEPT"_s});
    EXPECT_EQ(w->cmbExpdpDirObj->currentText(), u"DATA_PUMP_DIR"_s);
    w->txtPgm->setText(fake);
    w->cmbExpdpLogDirObj->setCurrentText(u"LOG_DIR"_s);
    w->txtNLSLANG->setText(u" JAPANESE_JAPAN.AL32UTF8 "_s);
    // The answer has to be queued before the click, because the confirmation is asked and answered
    // inside btnExecClick.
    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_EQ(sink.last().Text, u"エクスポートを完了しました。"_s) << texts().join(u'\n').toStdString();
    const QString log = w->txtLog->Lines()->Text();
    const QString parFile = parFileOf(log);
    EXPECT_EQ(parFile, Option.TempDir + u"EXPDP.PRM"_s);
    // The fake runs stat while the file still exists, which is the one moment its mode can be
    // seen. 600 means read and write for the owner and nothing for others.
    EXPECT_TRUE(log.contains(u"mode: 600"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"nls: JAPANESE_JAPAN.AL32UTF8"_s));
    EXPECT_FALSE(log.contains(password())) << "no argument holds the password";
    // One argument in total: PARFILE. Everything else, the login included, travels inside the
    // file.
    EXPECT_EQ(log.count(u"arg: "_s), 1);
    EXPECT_FALSE(QFileInfo::exists(parFile)) << "the parameter file goes after the run";
    const QStringList lines = TextToLines(captured());
    // Stops here if the file is short, since lines[0] below would index out of range. Seven is the
    // USERID line plus the six compared after it.
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], u"USERID="_s + user() + u'/' + password() + u'@' + conn->ConnectionParam(u"Database"_s));
    EXPECT_EQ(lines.mid(1, 6), (QStringList{u"DUMPFILE=\"DATA_PUMP_DIR:EXPDPDAT.DMP\""_s,
                                            u"LOGFILE=\"LOG_DIR:EXPDP.LOG\""_s, u"CONTENT=ALL"_s, u"TABLES=("_s,
                                            u"\"SCOTT.EMP\""_s, u")"_s}));
    // SetUp reset the record to defaults, so these values can only have been stored by this run.
    // NLS_LANG goes to the general options and is kept without the spaces typed around it.
    EXPECT_EQ(ExpdpOption.ExpdpDirObj, u"DATA_PUMP_DIR"_s);
    EXPECT_EQ(ExpdpOption.ExpdpLogDirObj, u"LOG_DIR"_s);
    EXPECT_EQ(ExpdpOption.ExpPgm, fake);
    EXPECT_EQ(Option.NLS_LANG, u"JAPANESE_JAPAN.AL32UTF8"_s);
}

TEST_F(DataPumpWindows, AFailingOrMissingProgramIsReportedAndTheFileStillGoes)
{
    TfrmExpdp *w = TfrmExpdp::ShowWindow(conn, 0, {});
    // Switches from the connection's login to the one typed below, which the USERID check at the
    // end of the test confirms.
    w->rdoUserID->SetItemIndex(1);
    w->txtUserID->setText(u"system"_s);
    w->txtPass->setText(u"manager"_s);
    // Three ways to fail: a normal exit with a non-zero code, a shell that kills itself and so
    // ends by a signal without an exit code, and a path where no program exists. Each has its own
    // message, and each must still remove the parameter file.
    struct Case {
        const char *name;
        QString program;
        QByteArray exit;
        QString expected;
    } cases[] = {
        {"exit code", fake, "3", fake + u" の実行に失敗しました。\r\n終了コード: 3"_s},
        {"killed", script(u"bin/crash"_s, "kill -9 $$"), "0", u"プログラムが異常終了しました。"_s},
        {"no program", dir.filePath(u"bin/none"_s), "0", dir.filePath(u"bin/none"_s) + u" の実行に失敗しました。"_s},
    };
    for (const Case &c : cases) {
        qputenv("FAKE_EXIT", c.exit);
        w->txtPgm->setText(c.program);
        sink.answerWith(IDYES);
        w->btnExecClick();
        EXPECT_TRUE(sink.last().Text.contains(c.expected)) << c.name << ": " << sink.last().Text.toStdString();
        // The mask keeps bits 4 to 6 of the flags. 48 is 0x30, so bits 4 and 5 are set and bit 6
        // is clear.
        EXPECT_EQ(sink.last().Flags & 0x70, 48) << c.name;
        EXPECT_FALSE(QFileInfo::exists(Option.TempDir + u"EXPDP.PRM"_s)) << c.name;
    }
    EXPECT_FALSE(texts().contains(u"エクスポートを完了しました。"_s));
    // The copy dates from the first case. The crashing script does not write one and the missing
    // program cannot.
    EXPECT_TRUE(captured().startsWith(u"USERID=system/manager@"_s)) << captured().toStdString();
    EXPECT_EQ(ExpdpOption.UserID, u"system"_s);
}

TEST_F(DataPumpWindows, ExportChecksStopBeforeAnyRun)
{
    TfrmExpdp *w = TfrmExpdp::ShowWindow(conn, 1, {});
    // The script's one effect is to create this file, so its existence tells whether a program was
    // started at all.
    const QString marker = dir.filePath(u"ran"_s);
    w->txtPgm->setText(script(u"bin/marker"_s, "touch '" + marker.toLocal8Bit() + "'"));
    // Creates an empty dump in the folder that DATA_PUMP_DIR points to, for the case about an
    // existing file. The temporary QFile closes it at the end of the statement.
    QFile(dir.filePath(u"dump/TAKEN.DMP"_s)).open(QIODevice::WriteOnly);
    // The cases build on one another and must stay in this order, since the window keeps its state
    // between them. They also pin the order of the checks: the blank file name is reported while
    // no object is selected yet, and the missing directory object while the name is still blank.
    // The existing-file check comes after the confirmation, because with TAKEN.DMP still entered,
    // answering no leaves the question as the last message.
    struct Case {
        std::function<void()> set;
        QList<int> answers;
        QString message;
        QWidget *page;
    } cases[] = {
        {[&] { w->rdoMode->SetItemIndex(1); }, {}, u"対象オブジェクトを選択して下さい。"_s, w->tabSelect},
        {[&] { w->txtExpdpFile->setText(u" "_s); }, {}, u"出力ファイル名を入力して下さい。"_s, w->tabSelect},
        {[&] { w->cmbExpdpDirObj->setCurrentIndex(-1); }, {}, u"ディレクトリオブジェクトを入力して下さい。"_s,
         w->tabSelect},
        {[&] {
             w->cmbExpdpDirObj->setCurrentIndex(0);
             w->txtExpdpFile->setText(u"TAKEN.DMP"_s);
             w->rdoMode->SetItemIndex(3);
             w->cmbExpdpLogDirObj->setCurrentIndex(-1);
         },
         {}, u"ログのディレクトリオブジェクトを入力して下さい。"_s, w->tabOption},
        {[&] {
             w->cmbExpdpLogDirObj->setCurrentIndex(1);
             w->txtLogFile->clear();
         },
         {}, u"ログ出力ファイルを入力して下さい。"_s, w->tabOption},
        {[&] { w->txtLogFile->setText(u"x.log"_s); }, {IDYES},
         u"指定したファイルは既に存在しています。別名で保存してください。"_s, w->tabSelect},
        {[&] {}, {IDNO}, u"エクスポートを開始します。よろしいですか？"_s, w->tabSelect},
    };
    for (const Case &c : cases) {
        c.set();
        for (int a : c.answers)
            sink.answerWith(a);
        w->btnExecClick();
        EXPECT_EQ(sink.last().Text, c.message);
        // A refused run also brings forward the page holding the control to be corrected.
        EXPECT_EQ(w->pagMain->currentWidget(), c.page) << c.message.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
    // Without the log no log directory object is asked for; an empty tablespace list runs.
    w->chkLog->click();
    EXPECT_FALSE(w->cmbExpdpLogDirObj->isEnabled());
    // A name not yet in the dump folder, so the existing-file check passes this time.
    w->txtExpdpFile->setText(u"NEW.DMP"_s);
    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_EQ(sink.last().Text, u"エクスポートを完了しました。"_s);
    EXPECT_TRUE(QFileInfo::exists(marker));
}

TEST_F(DataPumpWindows, BackgroundRunEndsWithItsFileGoneAndAFailureTold)
{
    TfrmExpdp *w = TfrmExpdp::ShowWindow(conn, 0, {});
    w->chkBackground->setChecked(true);
    // One run that succeeds and one that fails, in the same window, so the second also shows that
    // a finished run does not block the next.
    for (const QByteArray exit : {"0", "5"}) {
        qputenv("FAKE_EXIT", exit);
        w->txtPgm->setText(fake);
        sink.answerWith(IDYES);
        w->btnExecClick();
        // Read before the event loop turns again, because the failure message of the second run
        // will replace this one as the last.
        EXPECT_EQ(sink.last().Text, u"エクスポートを開始しました。\r\n終了確認はセッション情報画面で行って下さい。"_s);
        // qWaitFor keeps processing events while it waits, for up to ten seconds, so the end of
        // the process can be noticed. The processEvents call after it delivers what is still
        // queued before the file is checked.
        EXPECT_TRUE(QTest::qWaitFor([] { return RunningDataPumpCount() == 0; }, 10000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFileInfo::exists(Option.TempDir + u"EXPDP.PRM"_s));
        EXPECT_TRUE(captured().contains(u"FULL=Y"_s));
    }
    // The last run ended with 5, and its failure is reported although the click had returned long
    // before.
    EXPECT_EQ(sink.last().Text, fake + u" の実行に失敗しました。\r\n終了コード: 5"_s);
}

TEST_F(DataPumpWindows, TheFrameOpensExportForTheUserAndImportOnTables)
{
    frame->actAdminExportdpExecute();
    auto *exp = frame->findChild<TfrmExpdp *>();
    ASSERT_NE(exp, nullptr);
    EXPECT_EQ(exp->rdoMode->ItemIndex(), 1);
    EXPECT_EQ(items(exp->lstSelect), QStringList{user()});
    EXPECT_EQ(exp->windowTitle(), TfrmToolForm::WindowCaption(TfrmExpdp::Title(), conn));

    // The record is filled before the window opens, because the window takes its lists and check
    // boxes from it then.
    ImpdpOption.UserList = ImpdpUserEntry(u"SCOTT"_s, u"HR"_s);
    ImpdpOption.TableList = u"EMP\r\nDEPT"_s;
    ImpdpOption.Ignore = true;
    frame->actAdminImportdpExecute();
    auto *imp = frame->findChild<TfrmImpdp *>();
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(imp->rdoMode->ItemIndex(), 2);
    EXPECT_EQ(items(imp->lstUser), QStringList{ImpdpUserEntry(u"SCOTT"_s, u"HR"_s)});
    // Stored as EMP, DEPT but shown sorted.
    EXPECT_EQ(items(imp->lstTable), (QStringList{u"DEPT"_s, u"EMP"_s}));
    // The stored choice is shown even though the box cannot be changed in this mode.
    EXPECT_TRUE(imp->chkIgnore->isChecked());
    EXPECT_FALSE(imp->chkIgnore->isEnabled());
    EXPECT_FALSE(imp->chkDestroy->isEnabled());
    // MatchFixedString ignores case unless told otherwise, so the entry is found however it is
    // capitalised.
    EXPECT_TRUE(imp->cmbToUser->findText(u"public"_s, Qt::MatchFixedString) >= 0);
}

TEST_F(DataPumpWindows, ImportListsTheDumpOnceAndRunsWithTheChosenTables)
{
    const QString impdp = script(u"path/impdp"_s, kFake);
    // Puts the folder in front of the existing PATH, so a lookup of impdp by name finds the fake
    // first while the shell tools it calls are still found.
    qputenv("PATH", (dir.filePath(u"path"_s) + u':' + qEnvironmentVariable("PATH")).toLocal8Bit());
    const QString ddl = dir.filePath(u"ddl.sql"_s);
    {
        QFile f(ddl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Stands in for the script a listing run produces: three tables in two schemas, out of
        // alphabetical order, so the lists expected below must have been parsed, sorted and
        // reduced to distinct users.
        f.write("-- CONNECT SCOTT\n"
                "CREATE TABLE \"SCOTT\".\"EMP\" \n (\"EMPNO\" NUMBER(4,0)) ;\n"
                "CREATE TABLE \"SCOTT\".\"DEPT\" \n (\"DEPTNO\" NUMBER(2,0)) ;\n"
                "CREATE TABLE \"HR\".\"JOBS\" \n (\"ID\" NUMBER) ;\n");
    }
    // The fake cuts everything up to the colon from its SQLFILE argument, so
    // SQLFILE=DATA_PUMP_DIR:EXPDPDAT.SQL makes it copy this script to EXPDPDAT.SQL in the dump
    // folder.
    qputenv("SCRIPT_SRC", ddl.toLocal8Bit());
    TfrmImpdp *w = TfrmImpdp::ShowWindow(conn);
    ASSERT_NE(w, nullptr);
    w->txtPgm->setText(fake);

    // The list window takes the two SCOTT tables.
    int runs = 0;
    // Waits for the list window (the listing run comes first) and takes the SCOTT tables.
    const auto pick = [] {
        // btnListClick does not return while the modal list is open, so the choice has to come
        // from a timer started beforehand, which fires inside the dialog's own event loop.
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            auto *list = qobject_cast<TfrmImpdpList *>(QApplication::activeModalWidget());
            if (!list)
                return;
            // Stopped before the button is triggered, so no later tick can act again. deleteLater
            // is used because the timer is still emitting the signal that runs this lambda.
            poll->stop();
            poll->deleteLater();
            for (int i = 0; i < list->lstObject->count(); ++i)
                list->lstObject->item(i)->setSelected(list->lstObject->item(i)->text().startsWith(u"SCOTT."_s));
            list->btnSelect->trigger();
        });
        poll->start();
    };
    sink.answerWith(IDYES);
    pick();
    w->btnListClick();
    runs = w->txtLog->Lines()->Text().count(u"arg: "_s);
    // The full listing keeps the schema in front of each name. The window's own lists, checked
    // next, hold bare table names and a single mapping for SCOTT although two of its tables were
    // picked.
    EXPECT_EQ(w->FTableList, (QStringList{u"HR.JOBS"_s, u"SCOTT.DEPT"_s, u"SCOTT.EMP"_s}));
    EXPECT_EQ(w->FUserList, (QStringList{u"HR"_s, u"SCOTT"_s}));
    EXPECT_EQ(items(w->lstTable), (QStringList{u"DEPT"_s, u"EMP"_s}));
    EXPECT_EQ(items(w->lstUser), QStringList{ImpdpUserEntry(u"SCOTT"_s, u"SCOTT"_s)});
    EXPECT_TRUE(captured().startsWith(u"USERID="_s + user() + u'/' + password() + u'@'));
    EXPECT_EQ(runs, 0) << "a good listing run leaves no log";
    // Together with deleting the captured file, this count exposes a repeated listing: a second
    // question would raise it, and a second run would write the file again.
    const qsizetype asked = sink.requests().size();
    // The same dump again: no question, no second run.
    QFile::remove(dir.filePath(u"capture.prm"_s));
    pick();
    w->btnListClick();
    EXPECT_EQ(sink.requests().size(), asked);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"capture.prm"_s)));
    Q_UNUSED(impdp);

    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_EQ(sink.last().Text, u"インポートを完了しました。"_s) << texts().join(u'\n').toStdString();
    const QStringList lines = TextToLines(captured());
    ASSERT_GE(lines.size(), 2);
    // Each table but the last is followed by a comma. REMAP_SCHEMA comes from the user entry that
    // choosing the tables added.
    EXPECT_EQ(lines.mid(1), (QStringList{u"DUMPFILE=\"DATA_PUMP_DIR:EXPDPDAT.DMP\""_s,
                                         u"LOGFILE=\"DATA_PUMP_DIR:IMPDP.LOG\""_s, u"CONTENT=ALL"_s,
                                         u"REUSE_DATAFILES=N"_s, u"REMAP_SCHEMA=SCOTT:SCOTT"_s, u"TABLES=("_s,
                                         u"\"DEPT\","_s, u"\"EMP\""_s, u")"_s}));
    EXPECT_EQ(ImpdpOption.TableList, u"DEPT\r\nEMP"_s);
    EXPECT_FALSE(QFileInfo::exists(Option.TempDir + u"IMPDP.PRM"_s));
}

TEST_F(DataPumpWindows, AFailedListingRunOrAMissingScriptOpensNoList)
{
    script(u"path/impdp"_s, kFake);
    qputenv("PATH", (dir.filePath(u"path"_s) + u':' + qEnvironmentVariable("PATH")).toLocal8Bit());
    // With no source to copy, cp fails but the fake carries on to its exit line. With code 0 the
    // run looks successful and yet leaves no script, which is the second case.
    qputenv("SCRIPT_SRC", dir.filePath(u"no-such.sql"_s).toLocal8Bit());
    TfrmImpdp *w = TfrmImpdp::ShowWindow(conn);
    struct Case {
        QByteArray exit;
        QString message;
    } cases[] = {{"1", u"終了コード: 1"_s}, {"0", u"EXPDPDAT.SQL を開けません。"_s}};
    for (const Case &c : cases) {
        qputenv("FAKE_EXIT", c.exit);
        try {
            // Called directly instead of through the button, so the error arrives as an exception
            // that can be examined here.
            w->ReadData();
            ADD_FAILURE() << "no error for exit " << c.exit.toStdString();
        } catch (const EktError &e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        }
        // A failed listing must leave this field empty and the parameter file removed, although
        // the function was left by an exception.
        EXPECT_TRUE(w->FImpdpBack.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(Option.TempDir + u"IMPDP.PRM"_s));
    }
}

TEST_F(DataPumpWindows, UserMappingAndTableEntries)
{
    TfrmImpdp *w = TfrmImpdp::ShowWindow(conn);
    w->btnAddUserClick();
    EXPECT_EQ(sink.last().Text, u"ユーザー名を指定して下さい。"_s);
    w->txtFromUser->setText(u"SCOTT"_s);
    // Index -1 means no target is selected.
    w->cmbToUser->setCurrentIndex(-1);
    w->btnAddUserClick();
    EXPECT_EQ(items(w->lstUser), QStringList{ImpdpUserEntry(u"SCOTT"_s, u"SCOTT"_s)}) << "no target maps to itself";
    w->cmbToUser->setCurrentIndex(w->cmbToUser->findText(u"public"_s, Qt::MatchFixedString));
    // Takes the spelling from the combo box, as the search above ignores case.
    const QString target = w->cmbToUser->currentText();
    w->cmbToUserChange();
    EXPECT_EQ(items(w->lstUser), QStringList{ImpdpUserEntry(u"SCOTT"_s, target)}) << "rewritten, not added";
    w->lstUser->setCurrentRow(0);
    // Emptied first, so the text found afterwards must have come from the clicked entry.
    w->txtFromUser->clear();
    w->lstUserClick();
    EXPECT_EQ(w->txtFromUser->text(), u"SCOTT"_s);
    EXPECT_EQ(w->cmbToUser->currentText(), target);

    w->btnAddTableClick();
    EXPECT_EQ(sink.last().Text, u"テーブル名を指定して下さい。"_s);
    // Four lines give two entries: the spaces around DEPT are trimmed, the blank line is skipped,
    // the second EMP is dropped, and the result is sorted.
    w->txtFromTable->setPlainText(u"EMP\n DEPT \n\nEMP"_s);
    w->btnAddTableClick();
    EXPECT_EQ(items(w->lstTable), (QStringList{u"DEPT"_s, u"EMP"_s}));
    // Another dump file empties both lists.
    w->txtImpdpFile->setText(u"OTHER.DMP"_s);
    // Counts cannot be negative, so a sum of zero means both lists are empty. Setting the text was
    // enough; no handler is called here.
    EXPECT_EQ(w->lstUser->count() + w->lstTable->count(), 0);
}

} // namespace
