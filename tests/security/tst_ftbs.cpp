// The tablespace editor on the test server, in directories owned by the server's account:
// a new tablespace with owner, options and role grants, changes by ALTER, a move to a
// directory the server cannot use that leaves the tablespace as it was, a move to a good
// one that keeps options, grants and comment, the contents page and its move statement,
// and the tablespace list's delete of only the tablespaces chosen.
#include "relations/ddlexecfixture.h"

#include "connection/objeditors.h"
#include "controls/ktchklst.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "security/aclcheck.h"
#include "security/flists.h"
#include "security/ftbs.h"
#include "security/security.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class TablespaceEditor : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        db->exec(u"DROP ROLE IF EXISTS tbs_grp, tbs_owner"_s);
        db->exec(u"CREATE ROLE tbs_grp NOLOGIN; CREATE ROLE tbs_owner LOGIN"_s);
    }
    static void TearDownTestSuite()
    {
        DDLExecTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        Option.UseLowerName = false;
        RegisterSecurityEditors();
    }
    void TearDown() override
    {
        releaseAll<TfrmTBS>();
        releaseAll<TfrmStorage>();
        DDLExecTest::TearDown();
        // Tablespaces belong to the cluster: none outlives its test.
        for (const QString &name : made)
            db->exec(u"DROP TABLESPACE IF EXISTS "_s + QuoteIdent(name, true));
    }
    // An empty folder the server's account owns.
    QString serverDir()
    {
        auto *dir = new QTemporaryDir(u"/tmp/tessaly-tbs-XXXXXX"_s);
        dirs.emplace_back(dir);
        const passwd *pw = geteuid() == 0 ? getpwnam("postgres") : nullptr;
        if (pw) {
            EXPECT_EQ(chown(dir->path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid), 0);
        }
        return dir->path();
    }
    TfrmTBS *open(const QString &name, TOpenMode mode = omDefine)
    {
        return qobject_cast<TfrmTBS *>(conn->OpenObject(otTablespace, QString(), name, mode, false, 0, -1, QString()));
    }
    // The tablespace's window on its contents page, in the frame shown and active so that keys
    // reach it; null when either failed.
    TfrmTBS *openContents(const QString &name)
    {
        whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
        showFrame();
        frame->activateWindow();
        if (!QTest::qWaitForWindowActive(frame.get()))
            return nullptr;
        TfrmTBS *e = open(name);
        if (e)
            e->pagObject->setCurrentWidget(e->tabContents);
        return e;
    }
    // The tablespace Name made, Sql run, and the tablespace's window on its contents page with
    // its Rows rows all chosen; null when any of it failed.
    TfrmTBS *contentsAllChosen(const QString &Name, const QString &Sql, int Rows)
    {
        made << Name;
        if (!db->exec(u"CREATE TABLESPACE "_s + Name + u" LOCATION "_s + QuoteLiteral(serverDir())) || !db->exec(Sql))
            return nullptr;
        TfrmTBS *e = openContents(Name);
        if (!e || e->lstObject->topLevelItemCount() != Rows || !pickItem(e, e->lstObject, e->lstObject->topLevelItem(0)))
            return nullptr;
        e->lstObject->selectAll();
        return e;
    }
    // The storage window, opened from the frame's menu action; null when it did not open.
    TfrmStorage *storageList()
    {
        whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
        showFrame();
        frame->activateWindow();
        if (!QTest::qWaitForWindowActive(frame.get()))
            return nullptr;
        conn->Action(u"actStorage"_s)->trigger();
        return windowsOf<TfrmStorage>().size() == 1 ? windowsOf<TfrmStorage>().first() : nullptr;
    }
    // The row of the storage window's list named Name, or null.
    static QTreeWidgetItem *listRow(TfrmStorage *W, const QString &Name)
    {
        const QList<QTreeWidgetItem *> found = W->lstObject->findItems(Name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Compiles; a run that stops at an error leaves the execution window open, whose log
    // is kept and which is then closed.
    void compile(TfrmTBS *e)
    {
        auto *poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            if (TfrmDDLExec *w = TfrmDDLExec::Current()) {
                execLog = w->txtLog->GetText();
                // Stopped at an error, the window asks whether to stop the run.
                if (w->btnOK->isEnabled())
                    sink.answerWith(IDYES);
                w->close();
            }
        });
        poll->start();
        e->SetModified(true);
        e->Compile(nullptr);
        TfrmDDLExec::WaitProc();
        delete poll;
    }
    static QString held(const QString &name)
    {
        return db->scalar(u"SELECT pg_tablespace_location(oid) || ' ' || spcowner::regrole::text || ' ' || "
                          "coalesce(array_to_string(spcoptions, ','), '-') || ' ' || "
                          "coalesce(shobj_description(oid, 'pg_tablespace'), '-') FROM pg_tablespace "
                          "WHERE spcname = "_s
                          + QuoteLiteral(name));
    }
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    QStringList made;
    QString execLog;
};

TEST_F(TablespaceEditor, ANewTablespaceGetsOwnerOptionsAndGrants)
{
    const QString name = u"ts \"Q\" 日本"_s;
    made << name;
    const QString dir = serverDir();
    TfrmTBS *e = open(QString());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->txtDir->text(), u"/"_s);
    e->txtName->setText(name);
    e->cmbOwner->setCurrentText(u"tbs_owner"_s);
    e->txtDir->setText(dir);
    e->grdTbsOption->item(0, 1)->setText(u"2.5"_s);
    const int grp = AclLineIndex(e->chkRole, u"tbs_grp"_s);
    ASSERT_GE(grp, 0);
    e->chkRole->SetCheckedL(grp, true);
    e->chkRole->SetCheckedR(grp, true);
    compile(e);
    EXPECT_EQ(held(name), dir + u" tbs_owner random_page_cost=2.5 -"_s);
    EXPECT_EQ(db->scalar(u"SELECT has_tablespace_privilege('tbs_grp', "_s + QuoteLiteral(name)
                         + u", 'CREATE WITH GRANT OPTION')::text"_s),
              u"true"_s);
    EXPECT_FALSE(e->IsNew());

    // Changes without a new directory are ALTERs: the grant option goes, the option resets.
    e->chkRole->SetCheckedR(grp, false);
    e->grdTbsOption->item(0, 1)->setText(QString());
    e->grdTbsOption->item(1, 1)->setText(u"1.5"_s);
    const QString oid = db->scalar(u"SELECT oid FROM pg_tablespace WHERE spcname = "_s + QuoteLiteral(name));
    compile(e);
    EXPECT_EQ(held(name), dir + u" tbs_owner seq_page_cost=1.5 -"_s);
    EXPECT_EQ(db->scalar(u"SELECT oid FROM pg_tablespace WHERE spcname = "_s + QuoteLiteral(name)), oid);
    EXPECT_EQ(db->scalar(u"SELECT has_tablespace_privilege('tbs_grp', "_s + QuoteLiteral(name)
                         + u", 'CREATE WITH GRANT OPTION')::text || has_tablespace_privilege('tbs_grp', "_s
                         + QuoteLiteral(name) + u", 'CREATE')::text"_s),
              u"falsetrue"_s);
}

TEST_F(TablespaceEditor, ANewDirectoryTheServerCannotUseLeavesTheTablespaceStanding)
{
    made << u"tbs_move"_s;
    const QString first = serverDir();
    const QString second = serverDir();
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_move OWNER tbs_owner LOCATION "_s + QuoteLiteral(first)
                         + u" WITH (random_page_cost = 3, effective_io_concurrency = 7)"_s));
    ASSERT_TRUE(db->exec(u"GRANT CREATE ON TABLESPACE tbs_move TO PUBLIC; GRANT CREATE ON TABLESPACE tbs_move TO tbs_grp;"
                           "COMMENT ON TABLESPACE tbs_move IS 'kept'"_s));
    TfrmTBS *e = open(u"tbs_move"_s);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->grdTbsOption->item(0, 1)->text(), u"3"_s);
    const QString before = held(u"tbs_move"_s);

    e->txtDir->setText(second + u"/missing"_s);
    EXPECT_TRUE(e->NeedsRecreate());
    compile(e);
    EXPECT_TRUE(execLog.contains(u"missing"_s)) << execLog.toStdString();
    EXPECT_EQ(held(u"tbs_move"_s), before);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_tablespace WHERE spcname LIKE 'tessaly_probe_%'"_s), u"0"_s);

    // The same from the source page: the new directory is proven before the DROP.
    e->SetModified(false);
    e->pagObject->setCurrentWidget(e->tabSource);
    ASSERT_EQ(e->pagObject->currentWidget(), e->tabSource);
    e->txtSource->SetText(e->txtSource->GetText().replace(QuoteLiteral(first), QuoteLiteral(second + u"/missing"_s)));
    compile(e);
    EXPECT_EQ(held(u"tbs_move"_s), before);
    e->SetModified(false);
    e->pagObject->setCurrentWidget(e->tabDefine);

    e->txtDir->setText(second);
    compile(e);
    EXPECT_EQ(held(u"tbs_move"_s), second + u" tbs_owner random_page_cost=3,effective_io_concurrency=7 kept"_s);
    EXPECT_EQ(db->scalar(u"SELECT has_tablespace_privilege('public', 'tbs_move', 'CREATE')::text || "
                         "has_tablespace_privilege('tbs_grp', 'tbs_move', 'CREATE')::text"_s),
              u"truetrue"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_tablespace WHERE spcname LIKE 'tessaly_probe_%'"_s), u"0"_s);
}

TEST_F(TablespaceEditor, TheContentsPageListsAndMovesTheRelations)
{
    made << u"tbs_cont"_s << u"tbs_target"_s;
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_cont LOCATION "_s + QuoteLiteral(serverDir())));
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_target LOCATION "_s + QuoteLiteral(serverDir())));
    ASSERT_TRUE(db->exec(u"CREATE TABLE public.in_ts (a int) TABLESPACE tbs_cont;"
                           "INSERT INTO public.in_ts SELECT generate_series(1, 1000); ANALYZE public.in_ts;"
                           "CREATE INDEX in_ts_a ON public.in_ts (a) TABLESPACE tbs_cont"_s));
    TfrmTBS *e = open(u"tbs_cont"_s);
    ASSERT_NE(e, nullptr);
    e->pagObject->setCurrentWidget(e->tabContents);
    QStringList rows;
    for (int i = 0; i < e->lstObject->topLevelItemCount(); ++i)
        rows << e->lstObject->topLevelItem(i)->text(0) + u" "_s + e->lstObject->topLevelItem(i)->text(1);
    EXPECT_EQ(rows, QStringList({u"in_ts TABLE"_s, u"in_ts_a INDEX"_s}));
    EXPECT_NE(e->lblAllUseSize->text().trimmed(), u"0"_s);

    e->RunMove({u"tbs_cont"_s, true, false, false, {}});
    EXPECT_EQ(sink.last().Text, u"移動元と移動先が同じです。\r\n別のテーブルスペースを選択してください。"_s);
    e->RunMove({u"tbs_target"_s, true, false, false, {}});
    EXPECT_EQ(sink.last().Text, u"オブジェクトを移動しました。"_s);
    EXPECT_EQ(db->scalar(u"SELECT string_agg(c.relname || ':' || t.spcname, ',' ORDER BY c.relname) FROM pg_class c "
                         "JOIN pg_tablespace t ON t.oid = c.reltablespace WHERE c.relname LIKE 'in_ts%'"_s),
              u"in_ts:tbs_target,in_ts_a:tbs_cont"_s);
    ASSERT_TRUE(db->exec(u"DROP TABLE public.in_ts"_s));
}

// Esc while Enter opens the relations chosen on the contents page: the open ends, one
// message says how many were opened and how many were not, and those stay selected.
TEST_F(TablespaceEditor, EscWhileTheContentsOpenSaysWhatWasNotOpened)
{
    made << u"tbs_open"_s;
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_open LOCATION "_s + QuoteLiteral(serverDir())));
    ASSERT_TRUE(db->exec(u"CREATE TABLE public.op_a (a int) TABLESPACE tbs_open;"
                         " CREATE TABLE public.op_b (a int) TABLESPACE tbs_open;"
                         " CREATE TABLE public.op_c (a int) TABLESPACE tbs_open"_s));
    const auto cleanup = qScopeGuard([] {
        RegisterObjectEditor(otTable, {}, {});
        db->exec(u"DROP TABLE public.op_a, public.op_b, public.op_c"_s);
    });
    TfrmTBS *e = openContents(u"tbs_open"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->lstObject->topLevelItemCount(), 3);
    QStringList opened;
    RegisterObjectEditor(
        otTable,
        [&opened, e](TfrmObject *Owner, const TObjectEditorArgs &a) -> QWidget * {
            opened << a.ObjectName;
            if (opened.size() == 1) {
                testsupport::keyToSoon(e, Qt::Key_Escape);
                // The loop looks for Esc at most every 100 ms.
                QThread::msleep(150);
            }
            // Some window came up.
            return Owner;
        },
        {});
    ASSERT_TRUE(pickItem(e, e->lstObject, e->lstObject->topLevelItem(0)));
    e->lstObject->selectAll();
    testsupport::keyTo(e, Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{e->lstObject->topLevelItem(0)->text(0)});
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_EQ(sink.last().Text,
              u"処理を中断しました。1 個のオブジェクトを開きました。2 個のオブジェクトは開いていません。"_s);
    EXPECT_EQ(e->lstObject->selectedItems().size(), 2);
}

// A relation of the contents page moved to another schema, with a namesake made in its place,
// since the page was read is not the one chosen: the delete drops the other chosen relation
// and names the moved one with where it is now; the namesake and the moved one both live on.
TEST_F(TablespaceEditor, TheContentsDeleteDropsOnlyTheRelationsChosen)
{
    const auto cleanup = qScopeGuard([] { db->exec(u"DROP SCHEMA IF EXISTS dl_s, dl_o CASCADE"_s); });
    TfrmTBS *e = contentsAllChosen(u"tbs_del"_s,
                                   u"CREATE SCHEMA dl_s; CREATE SCHEMA dl_o;"
                                   " CREATE TABLE dl_s.dl_a (a int) TABLESPACE tbs_del;"
                                   " CREATE TABLE dl_s.dl_b (a int) TABLESPACE tbs_del"_s,
                                   2);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(db->exec(u"ALTER TABLE dl_s.dl_b SET SCHEMA dl_o;"
                         " CREATE TABLE dl_s.dl_b (y int) TABLESPACE tbs_del; INSERT INTO dl_s.dl_b VALUES (3)"_s));
    sink.answerWith(IDYES);
    testsupport::keyTo(e, Qt::Key_Delete);
    EXPECT_EQ(db->scalar(u"SELECT string_agg(n.nspname || '.' || c.relname, ',' ORDER BY n.nspname) FROM pg_class c "
                         "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relname LIKE 'dl\\_%' AND c.relkind = 'r'"_s),
              u"dl_o.dl_b,dl_s.dl_b"_s);
    EXPECT_EQ(db->scalar(u"SELECT y FROM dl_s.dl_b"_s), u"3"_s);
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_TRUE(sink.last().Text.contains(u"dl_s.dl_b → dl_o.dl_b"_s)) << sink.last().Text.toStdString();
}

// Two indexes of the contents page chosen; another session holds a lock that the DROP of the
// first waits for, and meanwhile drops that index and makes it anew in the tablespace. The
// index made anew is not the one chosen, though the name the DROP waited on names it by the
// time the DROP goes on: it stays and is named, and the other chosen index goes.
TEST_F(TablespaceEditor, TheContentsDeleteOfAnIndexMadeAnewWhileItsDropWaitsKeepsTheNewOne)
{
    const auto cleanup = qScopeGuard([] { db->exec(u"DROP SCHEMA IF EXISTS ci_s CASCADE"_s); });
    TfrmTBS *e = contentsAllChosen(u"tbs_ix"_s,
                                   u"CREATE SCHEMA ci_s; CREATE TABLE ci_s.base (b int);"
                                   " CREATE INDEX ix2 ON ci_s.base (b) TABLESPACE tbs_ix;"
                                   " CREATE INDEX ix3 ON ci_s.base (b) TABLESPACE tbs_ix"_s,
                                   2);
    ASSERT_NE(e, nullptr);
    PGconn *other = PQconnectdb(db->conninfo().constData());
    const auto finish = qScopeGuard([other] { PQfinish(other); });
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    PQclear(PQexec(other, "BEGIN; LOCK TABLE ci_s.base IN ACCESS SHARE MODE"));
    QString remade;
    QTimer remake;
    remake.setInterval(5);
    QObject::connect(&remake, &QTimer::timeout, e, [&] {
        if (db->scalar(u"SELECT %1 = ANY (pg_blocking_pids(%2))"_s.arg(PQbackendPID(other)).arg(conn->MYSID)) != u"t"_s)
            return;
        remake.stop();
        PQclear(PQexec(other, "DROP INDEX ci_s.ix2; CREATE INDEX ix2 ON ci_s.base (b) TABLESPACE tbs_ix"));
        PGresult *r = PQexec(other, "SELECT 'ci_s.ix2'::regclass::oid");
        remade = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        PQclear(PQexec(other, "COMMIT"));
    });
    remake.start();
    sink.answerWith(IDYES);
    testsupport::keyTo(e, Qt::Key_Delete);
    ASSERT_FALSE(remade.isEmpty());
    EXPECT_EQ(db->scalar(u"SELECT string_agg(relname || ':' || oid, ',') FROM pg_class"
                         " WHERE relnamespace = 'ci_s'::regnamespace AND relkind = 'i'"_s),
              u"ix2:"_s + remade);
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_EQ(sink.last().Text, u"1 個のオブジェクトを削除しました。1 個のオブジェクトは選択した後に削除されたか作り直されていた"
                                u"ため、処理しませんでした。\r\n\r\n選択した後に削除されたか作り直されていたオブジェクト: ci_s.ix2"_s)
        << sink.last().Text.toStdString();
}

// A tablespace of the list dropped and made anew under its name by another session since
// the list was read is not the one chosen: the delete drops the other chosen tablespace,
// leaves the new namesake, names it in the end message and keeps its row selected.
TEST_F(TablespaceEditor, TheListDeleteDropsOnlyTheTablespacesChosen)
{
    made << u"tbs_la"_s << u"tbs_lb"_s;
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_la LOCATION "_s + QuoteLiteral(serverDir())));
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_lb LOCATION "_s + QuoteLiteral(serverDir())));
    TfrmStorage *w = storageList();
    ASSERT_NE(w, nullptr);
    const auto row = [w](const QString &name) { return listRow(w, name); };
    ASSERT_NE(row(u"tbs_la"_s), nullptr);
    ASSERT_NE(row(u"tbs_lb"_s), nullptr);
    ASSERT_TRUE(pickItem(w, w->lstObject, row(u"tbs_la"_s)));
    row(u"tbs_lb"_s)->setSelected(true);
    ASSERT_TRUE(db->exec(u"DROP TABLESPACE tbs_lb"_s));
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_lb LOCATION "_s + QuoteLiteral(serverDir())));
    const QString renewed = db->scalar(u"SELECT oid FROM pg_tablespace WHERE spcname = 'tbs_lb'"_s);
    sink.answerWith(IDYES);
    testsupport::keyTo(w, Qt::Key_Delete);
    EXPECT_EQ(db->scalar(u"SELECT string_agg(spcname || ':' || oid, ',') FROM pg_tablespace"
                         " WHERE spcname IN ('tbs_la', 'tbs_lb')"_s),
              u"tbs_lb:"_s + renewed);
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_EQ(sink.last().Text, u"1 個のオブジェクトを削除しました。1 個のオブジェクトは選択した後に削除されたか作り直されていた"
                                u"ため、処理しませんでした。\r\n\r\n選択した後に削除されたか作り直されていたオブジェクト: tbs_lb"_s)
        << sink.last().Text.toStdString();
    EXPECT_EQ(row(u"tbs_la"_s), nullptr);
    ASSERT_NE(row(u"tbs_lb"_s), nullptr);
    EXPECT_TRUE(row(u"tbs_lb"_s)->isSelected());
}

// The server takes DROP TABLESPACE only alone, after the look at what the name names: a
// tablespace another session renames in the instant between the two is named in the end
// message with its new name, as moved, not by the server's raw error; it is kept, and the
// other chosen tablespace goes.
TEST_F(TablespaceEditor, ATablespaceRenamedRightAfterItsLookIsNamedAsMoved)
{
    made << u"tbs_ra"_s << u"tbs_rb"_s << u"tbs_rb2"_s;
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_ra LOCATION "_s + QuoteLiteral(serverDir())));
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_rb LOCATION "_s + QuoteLiteral(serverDir())));
    const QString chosen = db->scalar(u"SELECT oid FROM pg_tablespace WHERE spcname = 'tbs_rb'"_s);
    TfrmStorage *w = storageList();
    ASSERT_NE(w, nullptr);
    const auto row = [w](const QString &name) { return listRow(w, name); };
    ASSERT_NE(row(u"tbs_rb"_s), nullptr);
    ASSERT_TRUE(pickItem(w, w->lstObject, row(u"tbs_ra"_s)));
    row(u"tbs_rb"_s)->setSelected(true);
    // The rename goes as the DROP of tbs_rb is sent, its look already done.
    bool renamed = false;
    conn->dbsMain.SetTraceEnabled(true);
    conn->dbsMain.SetTraceHook([&renamed](const TDBTraceEntry &e) {
        if (!renamed && e.sql == u"DROP TABLESPACE tbs_rb"_s)
            renamed = db->exec(u"ALTER TABLESPACE tbs_rb RENAME TO tbs_rb2"_s);
    });
    const auto unhook = qScopeGuard([this] { conn->dbsMain.SetTraceHook({}); });
    sink.answerWith(IDYES);
    testsupport::keyTo(w, Qt::Key_Delete);
    EXPECT_TRUE(renamed);
    EXPECT_EQ(db->scalar(u"SELECT string_agg(spcname || ':' || oid, ',') FROM pg_tablespace"
                         " WHERE spcname LIKE 'tbs_r%'"_s),
              u"tbs_rb2:"_s + chosen);
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_EQ(sink.last().Text, u"1 個のオブジェクトを削除しました。1 個のオブジェクトは選択した後に移動されたか名前が変更されていた"
                                u"ため、処理しませんでした。\r\n\r\n選択した後に移動されたか名前が変更されていたオブジェクト: "
                                u"tbs_rb → tbs_rb2"_s)
        << sink.last().Text.toStdString();
}

// Tablespace statements take effect one by one. A value the server would refuse is
// refused before anything runs; a run that stops after its CREATE leaves the window
// editing the tablespace it made, so that the next 作成 alters it instead of failing.
TEST_F(TablespaceEditor, ABadValueMakesNothingAndAHalfRunLeavesTheWindowOnWhatIsThere)
{
    const QString name = u"tbs_half"_s;
    made << name;
    const QString dir = serverDir();
    const QString me = db->scalar(u"SELECT current_user"_s);
    db->exec(u"DROP ROLE IF EXISTS tbs_gone"_s);
    ASSERT_TRUE(db->exec(u"CREATE ROLE tbs_gone NOLOGIN"_s));
    TfrmTBS *e = open(QString());
    ASSERT_NE(e, nullptr);
    e->txtName->setText(name);
    e->txtDir->setText(dir);
    e->grdTbsOption->item(0, 1)->setText(u"1.5, seq_page_cost = -1"_s);
    compile(e);
    EXPECT_EQ(sink.last().Text, u"random_page_cost には 0 以上の数値を入力して下さい。"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_tablespace WHERE spcname = 'tbs_half'"_s), u"0"_s);
    EXPECT_TRUE(e->IsNew());

    // The role the window listed is gone by the time its GRANT runs.
    e->grdTbsOption->item(0, 1)->setText(u"1.5"_s);
    const int gone = AclLineIndex(e->chkRole, u"tbs_gone"_s);
    ASSERT_GE(gone, 0);
    e->chkRole->SetCheckedL(gone, true);
    ASSERT_TRUE(db->exec(u"DROP ROLE tbs_gone"_s));
    compile(e);
    EXPECT_TRUE(execLog.contains(u"tbs_gone"_s)) << execLog.toStdString();
    EXPECT_EQ(held(name), dir + u" "_s + me + u" random_page_cost=1.5 -"_s);
    EXPECT_FALSE(e->IsNew());
    EXPECT_EQ(e->grdTbsOption->item(0, 1)->text(), u"1.5"_s);

    e->grdTbsOption->item(1, 1)->setText(u"2"_s);
    compile(e);
    EXPECT_EQ(held(name), dir + u" "_s + me + u" random_page_cost=1.5,seq_page_cost=2 -"_s) << execLog.toStdString();
}

// The owners typed into the move dialog are names, each one whole: a role whose name holds
// a comma moves its own relations, and the roles its name seems to list keep theirs.
TEST_F(TablespaceEditor, TheMoveDialogTakesAnOwnerWithACommaInItsName)
{
    made << u"tbs_from"_s << u"tbs_to"_s;
    db->exec(u"DROP TABLE IF EXISTS public.by_comma, public.by_plain; DROP ROLE IF EXISTS \"tmv_a,tmv_b\", tmv_a, tmv_b"_s);
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_from LOCATION "_s + QuoteLiteral(serverDir())));
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_to LOCATION "_s + QuoteLiteral(serverDir())));
    ASSERT_TRUE(db->exec(u"CREATE ROLE \"tmv_a,tmv_b\"; CREATE ROLE tmv_a; CREATE ROLE tmv_b;"
                         "CREATE TABLE public.by_comma (a int) TABLESPACE tbs_from; ALTER TABLE public.by_comma OWNER TO \"tmv_a,tmv_b\";"
                         "CREATE TABLE public.by_plain (a int) TABLESPACE tbs_from; ALTER TABLE public.by_plain OWNER TO tmv_b"_s));
    TfrmTBS *e = open(u"tbs_from"_s);
    ASSERT_NE(e, nullptr);
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, e, [e, &answered, &poll] {
        auto *dialog = e->findChild<QDialog *>(u"dlgMove"_s);
        if (!dialog || !QTest::qWaitForWindowExposed(dialog))
            return;
        poll.stop();
        ASSERT_TRUE(testsupport::activateWindow(dialog));
        dialog->findChild<QComboBox *>(u"cmbTarget"_s)->setCurrentText(u"tbs_to"_s);
        auto *tables = dialog->findChild<QCheckBox *>(u"chkTable"_s);
        // On its box: the rest of the row is no part of the check.
        testsupport::click(tables, QPoint(6, tables->height() / 2));
        testsupport::click(dialog->findChild<QLineEdit *>(u"txtOwners"_s));
        testsupport::typeTextTo(dialog, u" \"tmv_a,tmv_b\" "_s);
        for (QAbstractButton *b : dialog->findChild<QDialogButtonBox *>()->buttons())
            if (b->text() == u"OK"_s)
                testsupport::click(b);
        answered = true;
    });
    poll.start();
    e->actMoveTBS->trigger();
    ASSERT_TRUE(answered);
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_EQ(sink.last().Text, u"オブジェクトを移動しました。"_s);
    EXPECT_EQ(db->scalar(u"SELECT string_agg(c.relname || ':' || t.spcname, ',' ORDER BY c.relname) FROM pg_class c "
                         "JOIN pg_tablespace t ON t.oid = c.reltablespace WHERE c.relname LIKE 'by\\_%'"_s),
              u"by_comma:tbs_to,by_plain:tbs_from"_s);
    ASSERT_TRUE(db->exec(u"DROP TABLE public.by_comma, public.by_plain; DROP ROLE \"tmv_a,tmv_b\", tmv_a, tmv_b"_s));
}

// With 編集時に自動的に COMMIT する off the main session sits inside the user's transaction,
// where CREATE and DROP TABLESPACE are refused: the editor and the list run them where they
// take effect at once, and the user's pending work stays pending in a transaction that
// still works, whichever way the statements end.
TEST_F(TablespaceEditor, TablespaceStatementsNeverBreakTheUsersTransaction)
{
    for (const bool updateToCommit : {true, false}) {
        SCOPED_TRACE(updateToCommit ? "UpdateToCommit on" : "UpdateToCommit off");
        const QString name = u"tbs_tx"_s;
        made << name;
        if (!updateToCommit) {
            conn->ExecuteSQL(u"BEGIN"_s);
            conn->ExecuteSQL(u"CREATE TABLE public.tbs_user_work (a int)"_s);
        }
        const QString dir = serverDir();
        TfrmTBS *e = open(QString());
        ASSERT_NE(e, nullptr);
        e->txtName->setText(name);
        e->txtDir->setText(dir);
        compile(e);
        EXPECT_EQ(held(name), dir + u" "_s + db->scalar(u"SELECT current_user"_s) + u" - -"_s) << execLog.toStdString();

        // A directory the server cannot use: its message, the tablespace as it was.
        e->txtDir->setText(dir + u"/missing"_s);
        compile(e);
        EXPECT_TRUE(execLog.contains(u"missing"_s)) << execLog.toStdString();
        EXPECT_EQ(held(name), dir + u" "_s + db->scalar(u"SELECT current_user"_s) + u" - -"_s);
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_tablespace WHERE spcname LIKE 'tessaly_probe_%'"_s), u"0"_s);

        sink.answerWith(IDYES);
        e->SetModified(false);
        e->actDeleteExecute();
        EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_tablespace WHERE spcname = 'tbs_tx'"_s), u"0"_s);

        // The tablespace list's drop the same way.
        made << u"tbs_tx_list"_s;
        ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_tx_list LOCATION "_s + QuoteLiteral(serverDir())));
        conn->Action(u"actStorage"_s)->trigger();
        ASSERT_EQ(windowsOf<TfrmStorage>().size(), 1);
        TfrmStorage *list = windowsOf<TfrmStorage>().first();
        list->Reload(list);
        QTreeWidgetItem *row = nullptr;
        for (int i = 0; i < list->lstObject->topLevelItemCount(); ++i)
            if (list->lstObject->topLevelItem(i)->text(0) == u"tbs_tx_list"_s)
                row = list->lstObject->topLevelItem(i);
        ASSERT_NE(row, nullptr);
        row->setSelected(true);
        sink.answerWith(IDYES);
        list->DeleteSelected();
        EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_tablespace WHERE spcname = 'tbs_tx_list'"_s), u"0"_s);

        EXPECT_EQ(conn->dbsMain.InTransaction(), !updateToCommit);
        EXPECT_NE(conn->dbsMain.TransactionStatus(), TDBTxStatus::Failed);
        if (!updateToCommit) {
            // Still pending: the session sees the table, nobody else does yet.
            EXPECT_EQ(conn->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM pg_class WHERE relname = 'tbs_user_work'"_s)
                          .toString(),
                      u"1"_s);
            EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname = 'tbs_user_work'"_s), u"0"_s);
            conn->ExecuteSQL(u"ROLLBACK"_s);
        }
    }
}

// The tablespace list reads every tablespace's link and size as well as the catalog. A
// tablespace that another session drops as the list is read is not shown, nothing is said,
// and the user's open transaction goes on. Inside the user's transaction the list is one
// read undone in its own exchange, so the drop is staged just before that read is sent.
TEST_F(TablespaceEditor, TheListOutlivesATablespaceDroppedWhileItIsRead)
{
    made << u"tbs_kept"_s << u"tbs_gone"_s;
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_kept LOCATION "_s + QuoteLiteral(serverDir())));
    ASSERT_TRUE(db->exec(u"CREATE TABLESPACE tbs_gone LOCATION "_s + QuoteLiteral(serverDir())));
    conn->ExecuteSQL(u"BEGIN"_s);
    conn->ExecuteSQL(u"CREATE TABLE public.tbs_list_work (a int)"_s);
    conn->Action(u"actStorage"_s)->trigger();
    ASSERT_EQ(windowsOf<TfrmStorage>().size(), 1);
    TfrmStorage *list = windowsOf<TfrmStorage>().first();
    const auto shown = [list] {
        QStringList names;
        for (int i = 0; i < list->lstObject->topLevelItemCount(); ++i) {
            const QString name = list->lstObject->topLevelItem(i)->text(0);
            if (name == u"tbs_kept"_s || name == u"tbs_gone"_s)
                names << name;
        }
        return names.join(u","_s);
    };
    ASSERT_EQ(shown(), u"tbs_gone,tbs_kept"_s);

    const qsizetype messages = sink.requests().size();
    int reads = 0;
    bool dropped = false;
    conn->dbsMain.SetTraceEnabled(true);
    conn->dbsMain.SetTraceHook([&](const TDBTraceEntry &entry) {
        if (entry.sql.contains(u"pg_tablespace_location"_s)) {
            ++reads;
            if (!dropped) {
                dropped = true;
                EXPECT_TRUE(db->exec(u"DROP TABLESPACE tbs_gone"_s));
            }
        }
    });
    list->Reload(list);
    conn->dbsMain.SetTraceHook({});
    EXPECT_TRUE(dropped);
    EXPECT_GE(reads, 1);
    EXPECT_EQ(sink.requests().size(), messages) << sink.last().Text.toStdString();
    EXPECT_EQ(shown(), u"tbs_kept"_s);

    EXPECT_NE(conn->dbsMain.TransactionStatus(), TDBTxStatus::Failed);
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM pg_class WHERE relname = 'tbs_list_work'"_s).toString(),
              u"1"_s);
    conn->ExecuteSQL(u"ROLLBACK"_s);
}

} // namespace
