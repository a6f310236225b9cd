// The load window on the test server: CSV unload and load round trips byte for byte,
// names with quotes and a semicolon, an existing server file, failures counted, and who
// may open the window.
#include "output/copysql.h"
#include "output/floader.h"
#include "output/listpair.h"
#include "output/output.h"

#include "connection/connfixture.h"
#include "controls/ktcomctrls.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "relations/fddlexec.h"
#include "support/scopedvalue.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class LoaderWindow : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;
    QTemporaryDir dir;
    TLoadOption saved;
    QTimer closer;
    QString lastLog; // the execution window's log as it closed

    void SetUp() override
    {
        // Before the frame, which reads the windows' records.
        RegisterOutputWindows();
        ConnectionTest::SetUp();
        saved = LoadOption;
        LoadOption = TLoadOption();
        // The server runs as another account and writes into this folder.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther |
                                              QFileDevice::ExeOther);
        LoadOption.SaveDir = dir.path();
        ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS ld CASCADE; CREATE SCHEMA ld;"
                             u"CREATE TABLE ld.\"t\"\";x\" (id int, note text, n numeric, at timestamptz);"
                             u"INSERT INTO ld.\"t\"\";x\" SELECT g, CASE WHEN g % 7 = 0 THEN NULL ELSE "
                             u"'line ' || g || E'\\n\"quoted\", 日本語' END, g / 3.0, "
                             u"'2024-01-01 00:00+00'::timestamptz + g * interval '1 hour' FROM generate_series(1, 300) g;"
                             u"CREATE TABLE ld.copy (LIKE ld.\"t\"\";x\");"_s));
        conn = logon();
        ASSERT_NE(conn, nullptr);
        // The execution window is closed as soon as its run has ended.
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            TfrmDDLExec *w = TfrmDDLExec::Current();
            if (!w || w->Running() || !w->isVisible())
                return;
            if (!w->EndProc())
                sink.answerWith(IDYES);   // give up the rest after a stop
            lastLog = w->txtLog->GetText();
            w->close();
        });
        closer.start();
    }
    void TearDown() override
    {
        closer.stop();
        LoadOption = saved;
        ConnectionTest::TearDown();
    }
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void selectTable(TfrmLoader *w, const QString &schema, const QString &table)
    {
        for (int i = 0; i < w->lstAllTo->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = w->lstAllTo->topLevelItem(i);
            item->setSelected(item->text(0) == schema && item->text(1) == table);
        }
        MoveListItems(w->lstAllTo, w->lstSelectTo, false);
    }
    void unloadCsv(TfrmLoader *w, const QString &table)
    {
        w->pagLoader->setCurrentWidget(w->tabUnload);
        w->rdoFormatTo->SetItemIndex(1);
        w->lstSelectTo->clear();
        w->LoadTableList();
        selectTable(w, u"ld"_s, table);
        sink.answerWith(IDYES);
        w->btnExecClick();
    }
    // The user's click on 実行 in the window's tool bar.
    void clickExec(TfrmLoader *w)
    {
        QWidget *button = w->tolCmd->widgetForAction(w->btnExec);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(activate(w));
        testsupport::click(button);
    }
    // A CSV load of file into ld.table chosen on the load page, the question answered Yes.
    void chooseLoad(TfrmLoader *w, const QString &file, const QString &table)
    {
        w->pagLoader->setCurrentWidget(w->tabLoad);
        w->txtDataFile->setText(file);
        w->rdoFormatFrom->SetItemIndex(1);
        w->cmbSchemaFrom->setCurrentText(u"ld"_s);
        w->cmbTableFrom->setCurrentText(table);
        sink.answerWith(IDYES);
    }
    void loadCsv(TfrmLoader *w, const QString &file, const QString &table)
    {
        chooseLoad(w, file, table);
        w->btnExecClick();
    }
    // A file in the test's folder that the server, another account, can read.
    QString serverFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        return path;
    }
};

TEST_F(LoaderWindow, CsvRoundTripIsByteForByteThroughAQuotedName)
{
    TfrmLoader *w = TfrmLoader::ShowWindow(conn, {}, {});
    ASSERT_NE(w, nullptr);
    unloadCsv(w, u"t\";x"_s);
    EXPECT_EQ(sink.last().Text, u"処理を完了しました。"_s);
    const QString first = UnloadFileName(dir.path() + u'/', u"ld"_s, u"t\";x"_s);
    const QByteArray bytes = fileBytes(first);
    ASSERT_FALSE(bytes.isEmpty()) << "the server wrote " << first.toStdString();

    // The NULLs come back as NULLs, and a second unload is the same file.
    loadCsv(w, first, u"copy"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.copy"_s), u"300"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.copy WHERE note IS NULL"_s), u"42"_s);
    unloadCsv(w, u"copy"_s);
    EXPECT_EQ(fileBytes(dir.filePath(u"ld.copy.dat"_s)), bytes);

    // The option says what it does, and does it: every empty field is read as empty text.
    EXPECT_TRUE(w->chkForceNotNull->toolTip().contains(u"NULLではなく空文字"_s)) << w->chkForceNotNull->toolTip().toStdString();
    ASSERT_TRUE(db->exec(u"TRUNCATE ld.copy"_s));
    w->chkForceNotNull->setChecked(true);
    loadCsv(w, first, u"copy"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.copy WHERE note IS NULL"_s), u"0"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.copy WHERE note = ''"_s), u"42"_s);
}

TEST_F(LoaderWindow, AnExistingServerFileIsNotOverwrittenWithoutYes)
{
    TfrmLoader *w = TfrmLoader::ShowWindow(conn, u"ld"_s, u"copy"_s);
    ASSERT_EQ(w->lstSelectTo->topLevelItemCount(), 1) << "pre-selected";
    const QString file = dir.filePath(u"ld.copy.dat"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me\n");
    f.close();
    w->rdoFormatTo->SetItemIndex(1);
    sink.answerWith(IDYES);
    sink.answerWith(IDNO);
    w->btnExecClick();
    EXPECT_TRUE(sink.last().Text.contains(u"上書きしますか"_s)) << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(file));
    EXPECT_EQ(fileBytes(file), QByteArray("keep me\n"));
}

TEST_F(LoaderWindow, AFailedUnloadCountsItsErrorsAndABadRowFailsTheLoad)
{
    TfrmLoader *w = TfrmLoader::ShowWindow(conn, {}, {});
    // A folder there, which the server's account may not write into.
    const QString locked = dir.filePath(u"locked"_s);
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
    w->txtSaveDir->setText(locked);
    unloadCsv(w, u"copy"_s);
    EXPECT_TRUE(sink.last().Text.contains(u"1 件のエラー"_s)) << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(u"サーバーを動かしている OS のユーザー"_s)) << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(locked)) << sink.last().Text.toStdString();
    EXPECT_EQ(sink.last().Flags, 48);

    const QString bad = serverFile(u"bad.csv"_s, "id,note,n,at\n1,a,1,2024-01-01\nnot a number,b,2,2024-01-01\n");
    loadCsv(w, bad, u"copy"_s);
    EXPECT_EQ(TfrmDDLExec::ErrorCount(), 1);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.copy"_s), u"0"_s) << "the bad row loads nothing";
}

// A bad value deep in a load file: the execution window's log says where it is, the line
// and the column, as psql says it, so that it can be found in a long file.
TEST_F(LoaderWindow, TheLogOfAFailedLoadNamesTheBadLineAndColumn)
{
    TfrmLoader *w = TfrmLoader::ShowWindow(conn, {}, {});
    ASSERT_NE(w, nullptr);
    QByteArray rows = "id,note,n,at\n";
    for (int line = 2; line <= 40; ++line)
        rows += QByteArray::number(line) + ",row," + QByteArray::number(line) + (line == 33 ? ",2024-01-32\n" : ",2024-01-01\n");
    chooseLoad(w, serverFile(u"late.csv"_s, rows), u"copy"_s);
    clickExec(w);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !lastLog.isEmpty(); }, testsupport::kActiveWaitMs));
    EXPECT_TRUE(lastLog.contains(u"ERROR: date/time field value out of range: \"2024-01-32\""_s)) << lastLog.toStdString();
    EXPECT_TRUE(lastLog.contains(u"CONTEXT:  COPY copy, line 33, column at: \"2024-01-32\""_s)) << lastLog.toStdString();
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.copy"_s), u"0"_s);
}

// The user's session ended by an administrator before a load: what the user is shown says
// in the program's words, not the server's bare FATAL, that the connection is lost and how
// to log on again.
TEST_F(LoaderWindow, ALostSessionIsSaidInTheProgramsWords)
{
    TfrmLoader *w = TfrmLoader::ShowWindow(conn, {}, {});
    ASSERT_NE(w, nullptr);
    const QString file = serverFile(u"one.csv"_s, "id,note,n,at\n1,row,1,2024-01-01\n");
    const int pid = conn->dbsMain.BackendPID();
    ASSERT_TRUE(db->exec(u"SELECT pg_terminate_backend(%1)"_s.arg(pid)));
    ASSERT_TRUE(QTest::qWaitFor(
        [pid] { return db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE pid = %1"_s.arg(pid)) == u"0"_s; },
        testsupport::kActiveWaitMs));
    const qsizetype asked = sink.requests().size();
    chooseLoad(w, file, u"copy"_s);
    clickExec(w);
    const auto shown = [&] {
        QString text = lastLog;
        for (qsizetype i = asked; i < sink.requests().size(); ++i)
            text += u'\n' + sink.requests().at(i).Text;
        return text;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown().contains(u"データベースとの接続が切断されました。"_s); },
                                testsupport::kActiveWaitMs))
        << shown().toStdString();
    EXPECT_TRUE(shown().contains(u"ファイル → データベース接続 でログオンし直してください。"_s)) << shown().toStdString();
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.copy"_s), u"0"_s);
}

// The folder box names a folder on the server. It starts empty and is asked for; a typed
// name is a folder when it ends in "/" or the server has a folder of that name; a file or
// nothing there is refused before anything is written.
TEST_F(LoaderWindow, TheFolderBoxTakesOnlyAFolderOfTheServer)
{
    const QString file = dir.filePath(u"nokey.txt"_s);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\n");
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    LoadOption.SaveDir.clear();
    TfrmLoader *w = TfrmLoader::ShowWindow(conn, u"ld"_s, u"copy"_s);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->txtSaveDir->text().isEmpty());
    const struct {
        const char *what;
        QString typed;
        QString message;   // empty: the unload runs
        QString written;
    } cases[] = {
        {"empty", QString(), u"保存先ディレクトリ名を入力して下さい。"_s, {}},
        {"a file", file, u"保存先「%1」はサーバー上のファイルです。"_s.arg(file), {}},
        {"nothing there", dir.filePath(u"missing.d"_s), u"保存先のフォルダ「%1」がサーバー上にありません。"_s.arg(dir.filePath(u"missing.d"_s)), {}},
        {"a folder", dir.path(), QString(), dir.filePath(u"ld.copy.dat"_s)},
        {"ending in /", dir.path() + u"/"_s, QString(), dir.filePath(u"ld.copy.dat"_s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dir.filePath(u"ld.copy.dat"_s));
        ASSERT_TRUE(activate(w));
        testsupport::click(w->txtSaveDir);
        testsupport::keyTo(w, Qt::Key_A, Qt::ControlModifier);
        testsupport::keyTo(w, Qt::Key_Delete);
        testsupport::typeTextTo(w, c.typed);
        const qsizetype asked = sink.requests().size();
        sink.answerWith(IDYES);   // write the files?
        sink.answerWith(IDYES);   // over an earlier one?
        clickExec(w);
        ASSERT_GT(sink.requests().size(), asked);
        if (c.message.isEmpty()) {
            EXPECT_EQ(sink.last().Text, u"処理を完了しました。"_s);
            EXPECT_TRUE(QFileInfo(c.written).isFile());
        } else {
            EXPECT_TRUE(sink.requests()[asked].Text.startsWith(c.message)) << sink.requests()[asked].Text.toStdString();
            EXPECT_EQ(sink.requests().size(), asked + 1) << "nothing is asked or run after the refusal";
            EXPECT_TRUE(w->txtSaveDir->hasFocus());
        }
    }
    EXPECT_TRUE(QFileInfo(file).isFile()) << "the file stays a file";
}

// The data file is the server's: a folder or a name the server does not have is refused
// before anything runs, and a load that ran says so.
TEST_F(LoaderWindow, TheDataFileBoxTakesOnlyAFileOfTheServer)
{
    TfrmLoader *w = TfrmLoader::ShowWindow(conn, {}, {});
    ASSERT_NE(w, nullptr);
    unloadCsv(w, u"t\";x"_s);
    ASSERT_EQ(sink.last().Text, u"処理を完了しました。"_s);
    const QString file = UnloadFileName(dir.path() + u'/', u"ld"_s, u"t\";x"_s);
    const QString missing = dir.filePath(u"missing.csv"_s);
    w->pagLoader->setCurrentWidget(w->tabLoad);
    w->rdoFormatFrom->SetItemIndex(1);
    w->cmbSchemaFrom->setCurrentText(u"ld"_s);
    w->cmbTableFrom->setCurrentText(u"copy"_s);
    const struct {
        const char *what;
        QString typed;
        QString message;
    } cases[] = {
        {"a folder", dir.path(), u"データファイル「%1」はサーバー上のフォルダです。"_s.arg(dir.path())},
        {"nothing there", missing, u"データファイル「%1」がサーバー上にありません。"_s.arg(missing)},
        {"a file", file, u"処理を完了しました。"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db->exec(u"TRUNCATE ld.copy"_s));
        ASSERT_TRUE(activate(w));
        testsupport::click(w->txtDataFile);
        testsupport::keyTo(w, Qt::Key_A, Qt::ControlModifier);
        testsupport::keyTo(w, Qt::Key_Delete);
        testsupport::typeTextTo(w, c.typed);
        const qsizetype asked = sink.requests().size();
        sink.answerWith(IDYES); // read the file?
        clickExec(w);
        ASSERT_GT(sink.requests().size(), asked);
        EXPECT_TRUE(sink.last().Text.startsWith(c.message)) << sink.last().Text.toStdString();
        const bool loads = c.typed == file;
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.copy"_s), loads ? u"300"_s : u"0"_s);
        if (!loads) {
            EXPECT_EQ(sink.requests().size(), asked + 1) << "nothing is asked or run after the refusal";
            EXPECT_TRUE(w->txtDataFile->hasFocus());
        }
    }
}

// The window's list and boxes hold the server's names: unloading '"x"' writes its rows,
// not those of its twin x, and a load into the table chosen in the boxes goes into '"x"'
// alone.
TEST_F(LoaderWindow, UnloadAndLoadReachTheChosenTableNotItsTwin)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE ld.\"\"\"x\"\"\" (id int); INSERT INTO ld.\"\"\"x\"\"\" VALUES (1), (2), (3);"
                         u"CREATE TABLE ld.x (id int); INSERT INTO ld.x SELECT generate_series(10, 14);"_s));
    TfrmLoader *w = TfrmLoader::ShowWindow(conn, {}, {});
    ASSERT_NE(w, nullptr);
    unloadCsv(w, u"\"x\""_s);
    EXPECT_EQ(sink.last().Text, u"処理を完了しました。"_s);
    const QString file = UnloadFileName(dir.path() + u'/', u"ld"_s, u"\"x\""_s);
    const QByteArray bytes = fileBytes(file);
    EXPECT_EQ(bytes, QByteArray("id\n\"1\"\n\"2\"\n\"3\"\n")) << file.toStdString();

    w->pagLoader->setCurrentWidget(w->tabLoad);
    w->txtDataFile->setText(file);
    w->rdoFormatFrom->SetItemIndex(1);
    const auto choose = [](TktComboBox *box, const QString &name) {
        box->showPopup();
        box->hidePopup();
        const int at = box->findText(name, Qt::MatchExactly);
        box->setCurrentIndex(at);
        return at >= 0;
    };
    ASSERT_TRUE(choose(w->cmbSchemaFrom, u"ld"_s));
    ASSERT_TRUE(choose(w->cmbTableFrom, u"\"x\""_s));
    sink.answerWith(IDYES);
    w->btnExecClick();
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.\"\"\"x\"\"\""_s), u"6"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.x"_s), u"5"_s);
}

TEST_F(LoaderWindow, OnlyGroupMembershipsOpenTheWindow)
{
    ASSERT_TRUE(db->exec(u"DROP ROLE IF EXISTS ld_u1, ld_u2, ld_g1;"
                         u"CREATE ROLE ld_g1 NOLOGIN; GRANT pg_write_server_files TO ld_g1;"
                         u"CREATE ROLE ld_u1 LOGIN PASSWORD 'pw1' IN ROLE ld_g1;"
                         u"CREATE ROLE ld_u2 LOGIN PASSWORD 'pw2' IN ROLE ld_u1;"_s +
                         u"GRANT CONNECT ON DATABASE "_s + db->name() + u" TO ld_u1, ld_u2;"_s));
    struct Case {
        QString user, password;
        bool allowed;
    } cases[] = {{u"ld_u1"_s, u"pw1"_s, true}, {u"ld_u2"_s, u"pw2"_s, false}};
    for (const Case &c : cases) {
        TLogonValues v = values();
        v.UserID = c.user;
        v.Password = c.password;
        TfrmObject *other = logon(v);
        ASSERT_NE(other, nullptr) << c.user.toStdString();
        EXPECT_EQ(TfrmLoader::CanUseLoader(other), c.allowed) << c.user.toStdString();
    }
    TLogonValues v = values();
    v.UserID = u"ld_u2"_s;
    v.Password = u"pw2"_s;
    TfrmObject *refused = logon(v);
    EXPECT_EQ(TfrmLoader::ShowWindow(refused, {}, {}), nullptr);
    EXPECT_EQ(sink.last().Text, u"ロードを実行する権限がありません。"_s);
}

TEST_F(LoaderWindow, APartitionedTableIsOfferedAndUnloadedWithItsPartitionsRows)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE ld.parted (id int, note text) PARTITION BY RANGE (id);"
                         u"CREATE TABLE ld.parted_low PARTITION OF ld.parted FOR VALUES FROM (0) TO (10);"
                         u"CREATE TABLE ld.parted_high PARTITION OF ld.parted FOR VALUES FROM (10) TO (100);"
                         u"INSERT INTO ld.parted SELECT g, 'row ' || g FROM generate_series(1, 99) g;"
                         u"CREATE TABLE ld.parted_copy (LIKE ld.parted);"_s));
    TfrmLoader *w = TfrmLoader::ShowWindow(conn, u"ld"_s, u"parted"_s);
    ASSERT_EQ(w->lstSelectTo->topLevelItemCount(), 1) << "offered among the tables";
    w->rdoFormatTo->SetItemIndex(1);
    sink.answerWith(IDYES);
    clickExec(w);
    EXPECT_EQ(sink.last().Text, u"処理を完了しました。"_s);
    const QString file = UnloadFileName(dir.path() + u'/', u"ld"_s, u"parted"_s);
    EXPECT_EQ(fileBytes(file).count('\n'), 100) << "a header and 99 rows";
    loadCsv(w, file, u"parted_copy"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM (SELECT * FROM ld.parted EXCEPT SELECT * FROM ld.parted_copy) x"_s),
              u"0"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.parted_copy"_s), u"99"_s);

    // Some of its columns, too.
    w->pagLoader->setCurrentWidget(w->tabUnload);
    w->rdoOutput->SetItemIndex(1);
    w->rdoOutputClick();
    w->cmbSchemaTo->setCurrentText(u"ld"_s);
    w->cmbTableTo->setCurrentText(u"parted"_s);
    for (int i = 0; i < w->lstAllTo->topLevelItemCount(); ++i)
        w->lstAllTo->topLevelItem(i)->setSelected(w->lstAllTo->topLevelItem(i)->text(0) == u"id"_s);
    MoveListItems(w->lstAllTo, w->lstSelectTo, false);
    ASSERT_EQ(w->lstSelectTo->topLevelItemCount(), 1);
    sink.answerWith(IDYES);
    sink.answerWith(IDYES);   // the file of the first run is there
    clickExec(w);
    EXPECT_EQ(sink.last().Text, u"処理を完了しました。"_s);
    const QByteArray ids = fileBytes(file);
    EXPECT_EQ(ids.count('\n'), 100);
    EXPECT_FALSE(ids.contains("row ")) << ids.left(40).toStdString();
}

// Unloaded and loaded back as CSV with the windows' defaults, a table of every kind comes
// back row for row: NULL stays NULL and the empty text stays empty text.
TEST_F(LoaderWindow, TheDefaultsOfBothPagesGiveBackTheSameRows)
{
    ASSERT_TRUE(db->exec(
        u"CREATE TABLE ld.kinds (id int PRIMARY KEY, i int, n numeric, d date, ts timestamptz, b boolean,"
        u" j jsonb, by bytea, u uuid, arr int[], t text, v varchar(10), c char(3), tn text NOT NULL);"
        u"INSERT INTO ld.kinds VALUES"
        u" (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '', '', '', ''),"
        u" (2, 5, 1.5, '2024-01-02', '2024-01-02 03:04:05+00', true, '{\"a\": [1, \"\"]}', '\\x00ff',"
        u"  'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{1,NULL,3}', 'x,\"y\"', 'v', 'c', 'n'),"
        u" (3, 0, 0, '2024-01-03', NULL, false, 'null', '', NULL, '{}', NULL, NULL, NULL, 'only text'),"
        u" (4, -1, 12.50, 'infinity', '-infinity', NULL, '\"\"', NULL, NULL, '{NULL}', E'tab\\there\\nline',"
        u"  '\\N', '\"\" ', 'NULL');"
        u"CREATE TABLE ld.kinds_copy (LIKE ld.kinds);"_s));
    const auto rows = [this](const QString &table) {
        // Rows may hold line ends: they are joined with a character no row holds.
        const QString all = db->scalar(u"SELECT string_agg(k::text, chr(30) ORDER BY id) FROM ld."_s + table + u" k"_s);
        return all.split(QChar(30));
    };
    TfrmLoader *w = TfrmLoader::ShowWindow(conn, {}, {});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->chkOidFrom->isChecked(), w->chkOidTo->isChecked());
    EXPECT_FALSE(w->chkForceNotNull->isChecked());
    unloadCsv(w, u"kinds"_s);
    ASSERT_EQ(sink.last().Text, u"処理を完了しました。"_s);
    loadCsv(w, UnloadFileName(dir.path() + u'/', u"ld"_s, u"kinds"_s), u"kinds_copy"_s);
    EXPECT_EQ(TfrmDDLExec::ErrorCount(), 0);
    const QStringList original = rows(u"kinds"_s);
    const QStringList copy = rows(u"kinds_copy"_s);
    ASSERT_EQ(copy.size(), original.size());
    for (qsizetype r = 0; r < original.size(); ++r)
        EXPECT_EQ(copy[r], original[r]) << "row " << r + 1;
}

TEST_F(LoaderWindow, AFileCheckTheServerRefusesLeavesTheUsersTransactionUsable)
{
    ASSERT_TRUE(db->exec(u"DROP ROLE IF EXISTS ld_writer; CREATE ROLE ld_writer LOGIN PASSWORD 'pw';"
                         u"GRANT pg_write_server_files TO ld_writer; GRANT USAGE ON SCHEMA ld TO ld_writer;"
                         u"GRANT SELECT, INSERT ON ld.copy TO ld_writer;"_s));
    testsupport::ScopedValue<bool> inTransaction(Option.UpdateToCommit, false);
    TLogonValues v = values();
    v.UserID = u"ld_writer"_s;
    v.Password = u"pw"_s;
    TfrmObject *writer = logon(v);
    ASSERT_NE(writer, nullptr);
    writer->dbsMain.ExecSQL(u"INSERT INTO ld.copy (id) VALUES (4242)"_s);   // the user's pending work
    TfrmLoader *w = TfrmLoader::ShowWindow(writer, u"ld"_s, u"copy"_s);
    ASSERT_NE(w, nullptr);
    w->rdoFormatTo->SetItemIndex(1);
    sink.answerWith(IDYES);
    sink.answerWith(IDNO);    // not without knowing what is there
    clickExec(w);
    EXPECT_EQ(sink.last().Text,
              u"サーバー上のファイルの有無を確認できません。既存のファイルは上書きされます。よろしいですか？"_s);
    EXPECT_EQ(writer->dbsMain.TransactionStatus(), TDBTxStatus::InTransaction);
    writer->dbsMain.Commit();
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM ld.copy WHERE id = 4242"_s), u"1"_s);
}

// With the transaction left to the user, a load that fails (a bad row in the file, a folder
// the server cannot write) goes back alone: the user's pending work stays, the execution
// window says so, the window's lists leave no lock in the transaction, and ファイル → コミット
// stores the work (another session sees it).
TEST_F(LoaderWindow, AFailingLoadKeepsTheUsersPendingWork)
{
    testsupport::ScopedValue<bool> manual(Option.UpdateToCommit, false);
    TfrmObject *user = logon();
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(db->exec(u"DELETE FROM ld.copy"_s));
    const QString bad = serverFile(u"bad.csv"_s, "160,ok,1,2024-01-01\nx,bad,2,2024-01-01\n");
    const QString locked = dir.filePath(u"locked2"_s);
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Looked at from another session: a read of the user's session would hold locks itself.
    const QString catalogLocks = u"SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                                 "WHERE l.pid = %1 AND c.relnamespace = 'pg_catalog'::regnamespace"_s
                                     .arg(user->dbsMain.BackendPID());
    struct Case {
        const char *name;
        std::function<void(TfrmLoader *)> run;
    };
    const Case cases[] = {
        {"ファイル→DB with a bad row",
         [&](TfrmLoader *w) {
             w->pagLoader->setCurrentWidget(w->tabLoad);
             w->txtDataFile->setText(bad);
             w->rdoFormatFrom->SetItemIndex(1);
             w->chkHeaderFrom->setChecked(false);
             w->cmbSchemaFrom->setCurrentText(u"ld"_s);
             w->cmbTableFrom->setCurrentText(u"copy"_s);
             sink.answerWith(IDYES);
             clickExec(w);
         }},
        {"DB→ファイル into a folder the server cannot write",
         [&](TfrmLoader *w) {
             w->pagLoader->setCurrentWidget(w->tabUnload);
             w->txtSaveDir->setText(locked);
             w->rdoFormatTo->SetItemIndex(1);
             w->lstSelectTo->clear();
             w->LoadTableList();
             selectTable(w, u"ld"_s, u"copy"_s);
             sink.answerWith(IDYES);
             clickExec(w);
         }},
    };
    int id = 140;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        user->ExecuteSQL(u"insert into ld.copy (id) values (%1)"_s.arg(++id));   // the user's pending work
        TfrmLoader *w = TfrmLoader::ShowWindow(user, {}, {});
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(db->scalar(catalogLocks), u"0"_s);
        lastLog.clear();
        c.run(w);
        EXPECT_EQ(TfrmDDLExec::ErrorCount(), 1);
        const QString log = lastLog;
        EXPECT_TRUE(log.contains(u"この文による変更を取り消しました。それより前の変更はトランザクションに残っています"_s))
            << log.toStdString();
        EXPECT_FALSE(log.contains(u"current transaction is aborted"_s)) << log.toStdString();
        EXPECT_EQ(user->dbsMain.TransactionStatus(), TDBTxStatus::InTransaction);
        EXPECT_EQ(db->scalar(catalogLocks), u"0"_s);
        w->CloseWithoutQuery();
        ASSERT_TRUE(activate(user));
        ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"actDBCommit"_s));
        EXPECT_EQ(db->scalar(u"SELECT string_agg(id::text, ',' ORDER BY id) FROM ld.copy"_s),
                  id == 141 ? u"141"_s : u"141,142"_s);
    }
}

} // namespace
