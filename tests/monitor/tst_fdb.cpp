// The server-information window against the test server: the database tree and the
// properties of a database on PostgreSQL 15, the parameter search, the session and
// server parameter changes, postgresql.auto.conf, the version page and the copy key.
#include "monitorfixture.h"

#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "editor/ktmemo.h"
#include "monitor/fdb.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "support/activeframe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QListWidget>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Drives the server-information window through its actions, lists and buttons, and compares what
// it shows with the server's own catalogs. The window runs on the fixture's conn, while db
// supplies most expected values and does the clean-up on the server. Messages go to sink, which
// hands out answers queued beforehand and records each request, so an answer has to be queued
// before the action that asks. A typical test opens the window, picks a page, narrows the
// parameter list, selects a row and triggers an action.
class ServerInfo : public MonitorTest {
protected:
    // Gives null unless exactly one window of this type exists, so a second, duplicate window
    // fails the callers' check just as a missing one does.
    TfrmDB *open()
    {
        conn->Action(u"actDatabase"_s)->trigger();
        const QList<TfrmDB *> windows = windowsOf<TfrmDB>();
        return windows.size() == 1 ? windows.first() : nullptr;
    }
    // Compares the exact name in column 1 and gives null when the current filter hides the row.
    // Look the row up again after an action that may refill the list instead of keeping the
    // pointer.
    static QTreeWidgetItem *parameter(TfrmDB *w, const QString &name)
    {
        for (int i = 0; i < w->lstParameter->topLevelItemCount(); ++i)
            if (w->lstParameter->topLevelItem(i)->text(1) == name)
                return w->lstParameter->topLevelItem(i);
        return nullptr;
    }
    // Sets both criteria on each call, so nothing is left over from an earlier search. Leaving out
    // the category selects the entry for all of them.
    static void search(TfrmDB *w, const QString &text, const QString &category = u"(全て)"_s)
    {
        w->txtFind->setText(text);
        w->cmbCategory->setCurrentText(category);
        w->btnFind->click();
    }
    // Asks on conn itself, because a session setting is visible only in the session that made it;
    // db would report its own value.
    QString sessionValue(const QString &name)
    {
        const QString value = conn->OpenSQL(u"SELECT current_setting('%1')"_s.arg(name))->Fields(0)->AsString();
        conn->qryExec->Close();
        return value;
    }
};

TEST_F(ServerInfo, DatabaseTreeAndPropertiesOnFifteen)
{
    TfrmDB *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u"サーバ情報 - "_s + conn->ConnectionKey());
    EXPECT_EQ(w->pagDB->currentWidget(), w->tabDbInfo);
    QTreeWidgetItem *root = w->lstDbList->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), u"サーバ("_s + conn->ConnectionParam(u"Server"_s) + u")"_s);
    ASSERT_NE(w->lstDbList->currentItem(), nullptr);
    EXPECT_EQ(w->lstDbList->currentItem()->text(0), db->name());
    for (int i = 0; i < root->childCount(); ++i)
        EXPECT_NE(root->child(i)->text(0), u"template1"_s);

    // The server has no last system OID from 15 on: eight properties, all filled.
    ASSERT_EQ(w->lstDbInfo->topLevelItemCount(), 8);
    // Listed in the order of the window's rows. The three literals expect the test database to
    // have the default tablespace, UTF8 encoding and a last property of -1.
    const QStringList expected = {
        db->name(),
        db->scalar(u"SELECT oid FROM pg_database WHERE datname = current_database()"_s),
        db->scalar(u"SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = current_database()"_s),
        u"pg_default"_s,
        u"UTF8"_s,
        db->scalar(u"SELECT datcollate FROM pg_database WHERE datname = current_database()"_s),
        db->scalar(u"SELECT datctype FROM pg_database WHERE datname = current_database()"_s),
        u"-1"_s};
    // The count asserted above ends the test on a mismatch, so no index here can miss a row. The
    // property's label in column 1 goes into the failure message.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(w->lstDbInfo->topLevelItem(i)->text(0), QString::number(i + 1));
        EXPECT_EQ(w->lstDbInfo->topLevelItem(i)->text(2), expected[i]) << w->lstDbInfo->topLevelItem(i)->text(1).toStdString();
    }
    EXPECT_EQ(w->lstDbInfo->topLevelItem(2)->text(1), u"所有者"_s);

    // The root names no database; another node shows that database after the tree's delay.
    w->lstDbList->setCurrentItem(root);
    // The list changes only after the delay, so the check polls while events run; a plain
    // comparison would still see the old eight rows.
    QTRY_COMPARE(w->lstDbInfo->topLevelItemCount(), 0);
    // Without a postgres database the root would stay selected, and the wait below would time out.
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == u"postgres"_s)
            w->lstDbList->setCurrentItem(root->child(i));
    // Having waited for zero rows first, eight rows now prove a new fill and not the remains of
    // the first database.
    QTRY_COMPARE(w->lstDbInfo->topLevelItemCount(), 8);
    EXPECT_EQ(w->lstDbInfo->topLevelItem(0)->text(2), u"postgres"_s);
    EXPECT_TRUE(sink.requests().isEmpty());

    // A second request for the connection, also by the frame's command, shows the same window.
    EXPECT_EQ(open(), w);
    frame->Action(u"actAdminDatabase"_s)->trigger();
    EXPECT_EQ(windowsOf<TfrmDB>(), QList<TfrmDB *>{w});
    w->actExitExecute();
    // A window deleted later still exists until its deferred delete is handled, so this is forced
    // before the windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(windowsOf<TfrmDB>().isEmpty());
    frame->Action(u"actAdminDatabase"_s)->trigger();
    EXPECT_EQ(windowsOf<TfrmDB>().size(), 1);
}

// The window opens with the value column in view, on both pages of lists.
TEST_F(ServerInfo, TheValueColumnIsInViewWhenOpened)
{
    // Has to be set up before the frame is shown, as the logon dialog may appear then; rejecting
    // it leaves the test with the fixture's connection.
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    TfrmDB *w = open();
    ASSERT_NE(w, nullptr);
    const struct {
        const char *what;
        QWidget *page;
        TktListView *list;
        int column;
    } cases[] = {
        {"database", w->tabDbInfo, w->lstDbInfo, 2},
        {"parameters", w->tabParam, w->lstParameter, 3},
    };
    for (const auto &c : cases) {
        testsupport::showPageOf(c.list);
        // Lets pending layout and resize events run, so that the positions read below are final.
        QCoreApplication::processEvents();
        ASSERT_EQ(w->pagDB->currentWidget(), c.page) << c.what;
        ASSERT_GT(c.list->topLevelItemCount(), 0) << c.what;
        QHeaderView *header = c.list->header();
        EXPECT_EQ(header->model()->headerData(c.column, Qt::Horizontal).toString(), u"値"_s) << c.what;
        // The whole column lies inside the list's view.
        EXPECT_GE(header->sectionViewportPosition(c.column), 0) << c.what;
        // A column starting at 300 and 120 wide ends at 420, which fits only if the viewport is at
        // least 420 wide. A negative start would mean it is scrolled off to the left.
        const int end = header->sectionViewportPosition(c.column) + header->sectionSize(c.column);
        EXPECT_LE(end, c.list->viewport()->width()) << c.what << ": window " << w->width() << ", list " << c.list->viewport()->width();
    }
}

TEST_F(ServerInfo, ParameterSearchAndCategory)
{
    TfrmDB *w = open();
    ASSERT_NE(w, nullptr);
    w->pagDB->setCurrentWidget(w->tabParam);
    const int all = db->scalar(u"SELECT count(*) FROM pg_settings"_s).toInt();
    EXPECT_EQ(w->lstParameter->topLevelItemCount(), all);
    // The row number is padded with spaces to three characters.
    EXPECT_EQ(w->lstParameter->topLevelItem(0)->text(0), u"  1"_s);
    EXPECT_EQ(w->cmbCategory->itemText(0), u"(全て)"_s);
    // findText matches whole entries by default, so the group name has to be an entry by itself,
    // not only the start of a longer category.
    EXPECT_NE(w->cmbCategory->findText(u"Resource Usage"_s), -1);

    search(w, u"mem"_s);
    // Rebuilds the window's search in SQL: six columns joined by spaces and matched without regard
    // to case. concat_ws skips nulls, so a parameter without a unit still counts.
    const int mem = db->scalar(u"SELECT count(*) FROM pg_settings WHERE concat_ws(' ', name, vartype, setting, unit, "
                               "context, category) ILIKE '%mem%'"_s)
                        .toInt();
    // Keeps the comparison from passing with zero on both sides.
    ASSERT_GT(mem, 0);
    EXPECT_EQ(w->lstParameter->topLevelItemCount(), mem);
    ASSERT_NE(parameter(w, u"work_mem"_s), nullptr);
    EXPECT_EQ(parameter(w, u"work_mem"_s)->text(2), u"integer"_s);
    EXPECT_EQ(parameter(w, u"work_mem"_s)->text(4), u"kB"_s);

    // A typed part of a category filters by substring.
    search(w, QString(), u"memory"_s);
    for (int i = 0; i < w->lstParameter->topLevelItemCount(); ++i)
        EXPECT_TRUE(w->lstParameter->topLevelItem(i)->text(6).contains(u"Memory"_s));
    // The loop above would also pass on an empty list; this row shows that the filter found
    // something.
    EXPECT_NE(parameter(w, u"shared_buffers"_s), nullptr);
    search(w, QString());
    EXPECT_EQ(w->lstParameter->topLevelItemCount(), all);
}

TEST_F(ServerInfo, SessionParameterChange)
{
    TfrmDB *w = open();
    ASSERT_NE(w, nullptr);
    w->pagDB->setCurrentWidget(w->tabParam);
    const QString before = sessionValue(u"work_mem"_s);

    // Cancel sends nothing.
    parameter(w, u"work_mem"_s)->setSelected(true);
    EXPECT_TRUE(w->actChangeParam->isEnabled());
    // The prompt is answered inside trigger(), so the answer must already be waiting.
    sink.answerWith(IDCANCEL);
    w->actChangeParam->trigger();
    EXPECT_EQ(sink.last().Text, u"work_memの値を変更します。"_s);
    // The prompt starts with the value the list shows.
    EXPECT_EQ(sink.last().Value, parameter(w, u"work_mem"_s)->text(3));
    EXPECT_EQ(sessionValue(u"work_mem"_s), before);

    sink.answerWith(IDOK, u"12345kB"_s);
    w->actChangeParam->trigger();
    EXPECT_EQ(sessionValue(u"work_mem"_s), u"12345kB"_s);
    // The list keeps the number and its unit in separate columns, so 12345kB appears here as
    // 12345.
    EXPECT_EQ(parameter(w, u"work_mem"_s)->text(3), u"12345"_s);

    // A parameter the session cannot change: nothing is asked, by menu, double click or Enter.
    const int asked = int(sink.requests().size());
    parameter(w, u"max_connections"_s)->setSelected(true);
    EXPECT_FALSE(w->actChangeParam->isEnabled());
    // Called directly because triggering a disabled action does nothing; this shows that the
    // method itself also declines.
    w->ChangeSessionParameter();
    ASSERT_TRUE(pickItem(w, w->lstParameter, parameter(w, u"max_connections"_s)));
    testsupport::keyTo(w, Qt::Key_Return);
    EXPECT_EQ(sink.requests().size(), asked);
    // As a superuser the server's configuration still offers it.
    EXPECT_TRUE(w->HasSuperUser);
    EXPECT_TRUE(w->actAlterSystem->isEnabled());
    EXPECT_TRUE(w->actAlterSystemResetAll->isEnabled());

    // Ctrl+C copies the row's number, name, type and value.
    testsupport::keyTo(w, Qt::Key_C, Qt::ControlModifier);
    QTreeWidgetItem *row = parameter(w, u"max_connections"_s);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringList({row->text(0), u"max_connections"_s, u"integer"_s, row->text(3)}).join(u'\t'));
}

// An extension's parameter set to the value it has keeps the server as the other test
// programs expect it, and its dotted name shows the quoting.
TEST_F(ServerInfo, ServerParameterWrittenShownAndRemoved)
{
    TfrmDB *w = open();
    ASSERT_NE(w, nullptr);
    w->pagDB->setCurrentWidget(w->tabParam);
    search(w, u"pg_stat_statements.save"_s);
    ASSERT_NE(parameter(w, u"pg_stat_statements.save"_s), nullptr);
    parameter(w, u"pg_stat_statements.save"_s)->setSelected(true);
    sink.answerWith(IDOK, u"on"_s);
    w->actAlterSystem->trigger();
    ASSERT_EQ(sink.last().Text, u"pg_stat_statements.saveの値を変更します。"_s);

    // The page is entered anew after each change, and its text must then reflect the file as it
    // now stands.
    w->pagDB->setCurrentWidget(w->tabAutoConf);
    EXPECT_TRUE(w->txtAutoConfData->GetText().contains(u"pg_stat_statements.save = 'on'"_s))
        << w->txtAutoConfData->GetText().toStdString();

    w->pagDB->setCurrentWidget(w->tabParam);
    search(w, u"pg_stat_statements.save"_s);
    parameter(w, u"pg_stat_statements.save"_s)->setSelected(true);
    // A No must leave the entry in the file; only the Yes further down removes it.
    sink.answerWith(IDNO);
    w->actAlterSystemReset->trigger();
    EXPECT_EQ(sink.last().Text, u"pg_stat_statements.save の\r\nALTER SYSTEM 設定を削除しますか？"_s);
    w->pagDB->setCurrentWidget(w->tabAutoConf);
    EXPECT_TRUE(w->txtAutoConfData->GetText().contains(u"pg_stat_statements.save"_s));

    w->pagDB->setCurrentWidget(w->tabParam);
    search(w, u"pg_stat_statements.save"_s);
    parameter(w, u"pg_stat_statements.save"_s)->setSelected(true);
    sink.answerWith(IDYES);
    w->actAlterSystemReset->trigger();
    w->pagDB->setCurrentWidget(w->tabAutoConf);
    EXPECT_FALSE(w->txtAutoConfData->GetText().contains(u"pg_stat_statements.save"_s));
}

// A parameter the server reads only at its start, written with ALTER SYSTEM: the window
// says that the value takes effect after a restart, and the list shows it waiting. Done
// inside the user's open transaction, which the server refuses ALTER SYSTEM in. Its
// removal leaves the server as the other test programs expect it.
TEST_F(ServerInfo, AParameterNeedingARestartIsShownWaitingForIt)
{
    conn->ExecuteSQL(u"BEGIN"_s);
    TfrmDB *w = open();
    ASSERT_NE(w, nullptr);
    w->pagDB->setCurrentWidget(w->tabParam);
    search(w, u"shared_buffers"_s);
    QTreeWidgetItem *row = parameter(w, u"shared_buffers"_s);
    ASSERT_NE(row, nullptr);
    const QString before = row->text(3);
    ASSERT_EQ(row->text(5), u"postmaster"_s);
    row->setSelected(true);
    // The value must differ from the present one, or nothing would wait for a restart. The setting
    // counts 8 kB pages: 32768 of them are 256MB, so in that case 128MB is written instead.
    const QString other = before == u"32768"_s ? u"128MB"_s : u"256MB"_s;
    sink.answerWith(IDOK, other);
    // The second answer is for the restart notice that follows the prompt for the value.
    sink.answerWith(IDOK);
    w->actAlterSystem->trigger();
    // Runs on each way out from here, including a failed ASSERT, which returns at once. It uses db
    // because conn may still be inside its transaction, where ALTER SYSTEM is refused.
    const auto removed = qScopeGuard([this] {
        db->exec(u"ALTER SYSTEM RESET shared_buffers"_s);
        db->exec(u"SELECT pg_reload_conf()"_s);
    });
    EXPECT_EQ(sink.last().Text, u"shared_buffers の新しい値は、サーバの再起動後に有効になります。"_s);
    row = parameter(w, u"shared_buffers"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(3), before + u"（再起動待ち）"_s);
    EXPECT_FALSE(row->toolTip(3).isEmpty());
    // SettingOf gives the bare value without the waiting mark, so the mark cannot end up in a
    // value taken from the row.
    EXPECT_EQ(TfrmDB::SettingOf(row), before);
    // The user's transaction is still open, neither committed nor rolled back by the change.
    EXPECT_EQ(conn->dbsMain.TransactionStatus(), TDBTxStatus::InTransaction);

    // Removed again, it no longer waits.
    row->setSelected(true);
    const qsizetype asked = sink.requests().size();
    sink.answerWith(IDYES);
    w->actAlterSystemReset->trigger();
    // Only the confirmation was asked; removing the entry brings no restart notice.
    EXPECT_EQ(sink.requests().size(), asked + 1);
    row = parameter(w, u"shared_buffers"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(3), before);
    conn->ExecuteSQL(u"ROLLBACK"_s);
}

TEST_F(ServerInfo, PlainUserSeesNoServerFilesAndCannotAlterSystem)
{
    const QString role = ownRole(u"srvinfo_plain"_s);
    TfrmObject *plain = logonAsNewRole(u"srvinfo_plain"_s);
    ASSERT_NE(plain, nullptr);
    // Created directly for the new role's connection, since open() always goes through conn.
    TfrmDB *w = TfrmToolForm::Create<TfrmDB>(plain);
    EXPECT_FALSE(w->HasSuperUser);
    w->pagDB->setCurrentWidget(w->tabAutoConf);
    EXPECT_EQ(w->txtAutoConfData->GetText(), u"postgresql.auto.confにアクセスできないため、情報を表示できません。"_s);
    // The missing access is told in the page's text and not by a message.
    EXPECT_TRUE(sink.requests().isEmpty());
    w->pagDB->setCurrentWidget(w->tabParam);
    search(w, u"work_mem"_s);
    parameter(w, u"work_mem"_s)->setSelected(true);
    EXPECT_TRUE(w->actChangeParam->isEnabled());
    EXPECT_FALSE(w->actAlterSystem->isEnabled());
    EXPECT_FALSE(w->actAlterSystemResetAll->isEnabled());

    w->pagDB->setCurrentWidget(w->tabVersion);
    ASSERT_EQ(w->lstVersion->count(), 10);
    // Only the start is compared, as the minor version and build details follow it.
    EXPECT_TRUE(w->lstVersion->item(0)->text().startsWith(u"バージョン      ：PostgreSQL 15"_s));
    EXPECT_EQ(w->lstVersion->item(1)->text(), QString());
    EXPECT_TRUE(w->lstVersion->item(3)->text().startsWith(u"設定の読込時刻　："_s));
    // The tool window is closed before its connection, and the deferred deletes are run before the
    // role is dropped.
    w->actExitExecute();
    plain->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    db->exec(u"DROP ROLE IF EXISTS %1"_s.arg(role));
}

} // namespace
