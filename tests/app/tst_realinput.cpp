// The frame and its windows driven as the window system drives them: every key and click
// goes to the active top-level window and through Qt's own dispatch (the shortcut map,
// the menu bar's accelerators, the popups), never straight to a widget. The Edit menu
// opened by its Alt key, F5 on a tool window, the edit keys in modal dialogs, the
// transaction commands after a window changed its connection, and the questions before
// work is lost or a waiting statement is cancelled.
#include "programfixture.h"
#include "support/trace.h"

#include "controls/fmemo.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktforms.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"
#include "editor/ktmemo.h"
#include "monitor/fsession.h"
#include "monitor/ftoolform.h"
#include "platform/db/dbconnection.h"
#include "relations/fddlprev.h"
#include "sqlwork/fexecscr.h"
#include "sqlwork/fsql.h"

#include <QClipboard>
#include <QComboBox>
#include <QTimer>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <libpq-fe.h>

#include <csignal>
#include <functional>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace {

using namespace testsupport;

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// A text with its line ends as LF, whatever the editor or the formatter ends them with.
QString lf(QString Text)
{
    return Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
}

class RealInput : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("realinput"),
                      QStringLiteral("CREATE TABLE k (id int PRIMARY KEY, v text);"
                                     "INSERT INTO k VALUES (1, 'one'), (2, 'two');"));
    }
    void TearDown() override
    {
        Option.UpdateToCommit = true;
        ProgramTest::TearDown();
    }

    // A new SQL window (表示 → SQL実行), active, its editor focused and holding Text.
    TfrmSQL *openSQL(const QString &Text = QString())
    {
        if (!chooseMenuItem(*frame, QStringLiteral("actViewSQL")))
            return nullptr;
        TfrmSQL *sql = waitForActiveChild<TfrmSQL>(*frame);
        if (!sql || !activateChild(*frame, sql))
            return nullptr;
        click(sql->txtSQL);
        // A cascaded window may show its editor partly outside the frame's area.
        if (QApplication::focusWidget() != sql->txtSQL)
            sql->txtSQL->setFocus();
        if (!QTest::qWaitFor([sql] { return QApplication::focusWidget() == sql->txtSQL; }, kActiveWaitMs))
            return nullptr;
        typeInFront(Text);
        return sql;
    }
    // Runs the SQL window's text from the menu bar and waits until the run is over.
    static bool run(TfrmSQL *Sql, TfrmMain &Frame)
    {
        return chooseMenuItem(Frame, QStringLiteral("actExec"))
            && QTest::qWaitFor([Sql] { return !Sql->Running(); }, kActiveWaitMs);
    }
    // Auto-commit off, as the options dialog turns it off: every session opens a transaction.
    void commitByHand()
    {
        Option.UpdateToCommit = false;
        frame->UpdateToCommitChanged(true);
    }
    // A second connection window, on the same database or on Database, logged on in the
    // logon dialog.
    // The program's sessions whose transaction has changed something.
    static QString sessionsHoldingWork()
    {
        return db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                                         " AND backend_xid IS NOT NULL AND pid <> pg_backend_pid()"));
    }
};

TEST_F(RealInput, TheEditMenuOpenedByKeysServesTheFocusedSqlEditor)
{
    const QString statement = QStringLiteral("select id,v from k where id=1");
    TfrmSQL *sql = openSQL(statement);
    ASSERT_NE(sql, nullptr);
    ASSERT_EQ(lf(sql->txtSQL->GetText()), statement);
    const QString formatted = lf(FormatSQL(statement));
    ASSERT_NE(formatted, statement);

    // The SQL window's own bar takes Alt+E (実行(E)): the Edit menu is reached from the
    // keyboard through the File menu, which its Alt letter opens, and the arrow key.
    keyInFront(Qt::Key_F, Qt::AltModifier);
    auto *file = frame->findChild<QMenu *>(QStringLiteral("mnuFile"));
    ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }, kActiveWaitMs));
    keyInFront(Qt::Key_Right);
    auto *edit = frame->findChild<QMenu *>(QStringLiteral("mnuEdit"));
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->isVisible(); }, kActiveWaitMs));
    for (const char *item : {"actEditFind", "actEditReplace", "actEditJump", "actEditFormat", "actEditComment",
                             "actEditMacroSave"})
        EXPECT_TRUE(frame->Action(QString::fromLatin1(item))->isEnabled()) << item;
    // SQL整形(O) by its letter in the open menu.
    keyInFront(Qt::Key_O);
    ASSERT_TRUE(QTest::qWaitFor([edit] { return !edit->isVisible(); }, kActiveWaitMs));
    EXPECT_EQ(lf(sql->txtSQL->GetText()), formatted);

    // The formatting is one edit, and its own key reaches it from the keyboard.
    ASSERT_TRUE(QTest::qWaitFor([sql] { return QApplication::focusWidget() == sql->txtSQL; }, kActiveWaitMs));
    keyInFront(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(lf(sql->txtSQL->GetText()), statement);
    keyInFront(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lf(sql->txtSQL->GetText()), formatted);
}

TEST_F(RealInput, F5ReadsTheFocusedToolWindowAgain)
{
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actAdminSession")));
    auto *monitor = waitForActiveChild<TfrmSession>(*frame);
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(activateChild(*frame, monitor));
    TktListView *list = monitor->lstSession;
    click(list->viewport());
    ASSERT_TRUE(list->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == list);
    const auto shows = [list](const QString &Text) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            for (int c = 0; c < list->columnCount(); ++c)
                if (list->topLevelItem(i)->text(c) == Text)
                    return true;
        return false;
    };
    PGconn *other = PQconnectdb((db->conninfo() + " application_name=f5probe").constData());
    const auto finish = qScopeGuard([other] { PQfinish(other); });
    ASSERT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
    ASSERT_FALSE(shows(QStringLiteral("f5probe")));

    keyInFront(Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("f5probe")); }, kActiveWaitMs));
}

// F5 on the connection window's tree reads the schemas again: one made by another
// session shows, and the selected node stays where it was.
TEST_F(RealInput, F5OnTheTreeShowsTheSchemasTheServerHas)
{
    ASSERT_TRUE(activateChild(*frame, conn));
    QTreeWidget *tree = conn->pnlTree->lstTree;
    QTreeWidgetItem *root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    click(tree->viewport(), tree->visualItemRect(root).center());
    ASSERT_EQ(tree->currentItem(), root);
    const auto shows = [tree](const QString &Schema) {
        const QTreeWidgetItem *top = tree->topLevelItem(0);
        for (int i = 0; top && i < top->childCount(); ++i)
            if (top->child(i)->text(0) == Schema)
                return true;
        return false;
    };
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA \"f5 新\"")));
    ASSERT_FALSE(shows(QStringLiteral("f5 新")));
    keyInFront(Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("f5 新")); }, kActiveWaitMs));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    ASSERT_TRUE(db->exec(QStringLiteral("DROP SCHEMA \"f5 新\"")));
    keyInFront(Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shows(QStringLiteral("f5 新")); }, kActiveWaitMs));
}

// The SQL editor of a modal dialog takes the standard edit keys as its own; the control
// the frame had focused behind the dialog is not touched.
TEST_F(RealInput, TheEditKeysWorkInTheEditorOfAModalDialog)
{
    auto *behind = new TktForm(frame.get());
    behind->setObjectName(QStringLiteral("frmBehind"));
    auto *comment = new QLineEdit(QStringLiteral("main comment"), behind);
    comment->setObjectName(QStringLiteral("txtComment"));
    (new QVBoxLayout(behind))->addWidget(comment);
    ASSERT_TRUE(activateChild(*frame, behind));
    click(comment);
    comment->selectAll();
    Option.ShowDDL = true;

    const struct {
        const char *Dialog;
        const char *Editor;
        bool Writable;
        std::function<void()> Open;
    } cases[] = {
        {"frmMemo", "txtComment", true,
         [this] {
             QString text = QStringLiteral("first line");
             bool isNull = false;
             TfrmMemo::ShowWindow(text, isNull, false, false, frame.get());
         }},
        {"frmDDLPreview", "txtLog", false,
         [] {
             QStringList script = {QStringLiteral("CREATE TABLE t (a int);")};
             TfrmDDLPreview::ShowWindow(script, QStringLiteral("public"), QStringLiteral("t"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Dialog);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QString copied, pasted, undone, text;
        bool answered = false;
        whenModalShows<QDialog>([&](QDialog *dialog) {
            auto *editor = dialog->findChild<TktMemo *>(QString::fromLatin1(c.Editor));
            if (dialog->objectName() != QLatin1String(c.Dialog) || !editor
                || !QTest::qWaitForWindowActive(dialog))
                return;
            answered = true;
            text = lf(editor->GetText());
            click(editor->viewport());
            keyInFront(Qt::Key_A, Qt::ControlModifier);
            keyInFront(Qt::Key_C, Qt::ControlModifier);
            copied = lf(clipboardText());
            if (c.Writable) {
                keyInFront(Qt::Key_End, Qt::ControlModifier);
                keyInFront(Qt::Key_V, Qt::ControlModifier);
                pasted = lf(editor->GetText());
                keyInFront(Qt::Key_Z, Qt::ControlModifier);
                undone = lf(editor->GetText());
            }
            keyInFront(Qt::Key_Escape);
        });
        c.Open();
        ASSERT_TRUE(answered);
        EXPECT_EQ(copied, text);
        if (c.Writable) {
            EXPECT_EQ(pasted, text + text);
            EXPECT_EQ(undone, text);
        }
        EXPECT_EQ(comment->text(), QStringLiteral("main comment"));
    }
}

TEST_F(RealInput, RollbackActsOnTheConnectionTheActiveWindowSwitchedTo)
{
    TfrmObject *second = logonAgain();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(activateWindow(frame.get()));
    commitByHand();
    TfrmSQL *sql = openSQL();
    ASSERT_NE(sql, nullptr);
    ASSERT_EQ(sql->SelectedConnection(), second);

    // The connection box is switched to the first connection with the keys.
    sql->cmbDBName->setFocus();
    const int first = IndexOfConnection(sql->cmbDBName, conn);
    ASSERT_GE(first, 0);
    while (sql->cmbDBName->currentIndex() != first) {
        const int before = sql->cmbDBName->currentIndex();
        keyInFront(first < before ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_NE(sql->cmbDBName->currentIndex(), before);
    }
    ASSERT_EQ(sql->OwnerForm(), conn);

    sql->txtSQL->setFocus();
    typeInFront(QStringLiteral("insert into k values (10, 'ten')"));
    ASSERT_TRUE(run(sql, *frame));
    ASSERT_EQ(sessionsHoldingWork(), QStringLiteral("1"));

    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actDBRollback")));
    EXPECT_EQ(sessionsHoldingWork(), QStringLiteral("0"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM k WHERE id = 10")), QStringLiteral("0"));
}

TEST_F(RealInput, ExitAsksBeforeWorkNotCommittedIsLost)
{
    commitByHand();
    TfrmSQL *sql = openSQL(QStringLiteral("insert into k values (20, 'twenty')"));
    ASSERT_NE(sql, nullptr);
    ASSERT_TRUE(run(sql, *frame));
    ASSERT_EQ(sessionsHoldingWork(), QStringLiteral("1"));

    const qsizetype asked = sink.requests().size();
    sink.answerWith(IDNO);
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actFileExit")));
    ASSERT_EQ(sink.requests().size(), asked + 1);
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("コミットしていない変更があります"))) << sink.last().Text.toStdString();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(sessionsHoldingWork(), QStringLiteral("1"));

    // Once committed, nothing is asked.
    ASSERT_TRUE(activateWindow(frame.get()));
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actDBCommit")));
    ASSERT_EQ(sessionsHoldingWork(), QStringLiteral("0"));
    const qsizetype committed = sink.requests().size();
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actFileExit")));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !frame->isVisible(); }, kActiveWaitMs));
    EXPECT_EQ(sink.requests().size(), committed);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT v FROM k WHERE id = 20")), QStringLiteral("twenty"));
}

// `abc` typed into an integer cell and Down pressed, in the SQL window's editable result
// and on a table editor's data page: the message names the column and its type, the text
// stays in the cell's editor for the user to correct, and no new record opens.
TEST_F(RealInput, ARefusedCellValueStaysInItsCellWithTheColumnNamed)
{
    const QString keys = QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM k");
    const QString before = db->scalar(keys);
    // The last record: Down there would open a new one.
    const int last = db->scalar(QStringLiteral("SELECT count(*) FROM k")).toInt();
    const auto typeAndLeave = [&](TfraData *data) {
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : data->grdData1->findChildren<QLineEdit *>(QStringLiteral("TDBGridInplaceEdit")))
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr) << "no cell editor";
        ASSERT_EQ(QApplication::focusWidget(), editor);
        typeInFront(QStringLiteral("abc"));
        const qsizetype asked = sink.requests().size();
        keyInFront(Qt::Key_Down);
        ASSERT_EQ(sink.requests().size(), asked + 1);
        EXPECT_EQ(sink.last().Text, QStringLiteral("'abc' は列「id」（integer 型）の値として正しくありません。"));
        TDBQuery *rows = data->qryData;
        EXPECT_EQ(rows->State(), dsEdit);
        EXPECT_EQ(rows->RecNo(), last);
        EXPECT_EQ(data->grdData1->model()->rowCount(), last);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->text(), QStringLiteral("abc"));
        EXPECT_EQ(QApplication::focusWidget(), editor);
        keyInFront(Qt::Key_Escape);
        EXPECT_EQ(rows->State(), dsBrowse);
    };
    {
        SCOPED_TRACE("SQL window");
        TfrmSQL *sql = openSQL(QStringLiteral("select id, v from k order by id"));
        ASSERT_NE(sql, nullptr);
        ASSERT_TRUE(run(sql, *frame));
        auto *data = sql->findChild<TfraData *>();
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->btnUpdate->isChecked());
        sql->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        click(data->grdData1->viewport(), data->grdData1->GetCellRect(last, 0).center());
        typeAndLeave(data);
    }
    {
        SCOPED_TRACE("table editor's data page");
        TfrmTable *table = clickDataCell(QStringLiteral("k"), last, 0);
        ASSERT_NE(table, nullptr);
        typeAndLeave(table->fraTableData->fraData);
        table->CloseWithoutQuery();
    }
    EXPECT_EQ(db->scalar(keys), before);
}

// With the transaction left to the user and open, a table editor's data page reads its rows
// as they come, in the user's transaction. A ROLLBACK typed in the SQL window ends that
// reading, and the page reads its rows again, as after ファイル → ロールバック: it shows what the
// server holds now.
TEST_F(RealInput, ARollbackTypedInTheSqlWindowReadsADataPageAgain)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bigrows (id int PRIMARY KEY, v text);"
                                        "INSERT INTO bigrows SELECT g, 'row ' || g FROM generate_series(1, 200000) g"
                                        " ON CONFLICT DO NOTHING")));
    commitByHand();
    TDBConnection &session = *conn->MainConnection();
    // The user's work before the page opens: outside a transaction the page's rows begin none.
    session.ExecSQL(QStringLiteral("select 1"));
    ASSERT_EQ(session.TransactionStatus(), TDBTxStatus::InTransaction);
    TfrmTable *table = clickDataCell(QStringLiteral("bigrows"), 1, 0);
    ASSERT_NE(table, nullptr);
    TfraData *data = table->fraTableData->fraData;
    TDBQuery *rows = data->qryData;
    ASSERT_FALSE(rows->FetchedAll());

    const QStringList sent = StatementsSent(session, [&] {
        TfrmSQL *sql = openSQL(QStringLiteral("ROLLBACK"));
        ASSERT_NE(sql, nullptr);
        ASSERT_TRUE(run(sql, *frame));
        ASSERT_TRUE(activateChild(*frame, table));
        QCoreApplication::processEvents();
    });
    // The SQL window's word on its statement, and nothing else.
    for (const TMessageRequest &request : sink.requests())
        EXPECT_TRUE(request.Text.contains(QStringLiteral("SQLを実行しました"))) << request.Text.toStdString();
    const qsizetype end = sent.lastIndexOf(QStringLiteral("ROLLBACK"));
    ASSERT_GE(end, 0) << sent.join(u'\n').toStdString();
    EXPECT_FALSE(sent.mid(end).filter(QStringLiteral("FROM \"public\".\"bigrows\"")).isEmpty())
        << sent.mid(end).join(u'\n').toStdString();
    EXPECT_TRUE(rows->Active());
    EXPECT_NO_THROW(session.ExecSQL(QStringLiteral("select 1")));
    EXPECT_EQ(session.TransactionStatus(), TDBTxStatus::InTransaction);
    table->CloseWithoutQuery();
}

// A data page's edit posted onto a row another session has locked waits for it: the status
// bar says that the program waits, for how long and that Esc stops it, and Esc does; once
// the program is idle again the bar says what it said before.
TEST_F(RealInput, APostWaitingForALockedRowSaysSoUntilEscStopsIt)
{
    PGconn *holder = PQconnectdb((db->conninfo() + " application_name=row_holder").constData());
    const auto finish = qScopeGuard([holder] { PQfinish(holder); });
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
    PQclear(PQexec(holder, "BEGIN"));
    PQclear(PQexec(holder, "SELECT * FROM k WHERE id = 1 FOR UPDATE"));
    TfrmTable *table = clickDataCell(QStringLiteral("k"), 1, 1);
    ASSERT_NE(table, nullptr);
    const QString idle = frame->stsMain->PanelText(2);
    ASSERT_FALSE(idle.startsWith(QStringLiteral("サーバの応答を待っています")));
    typeInFront(QStringLiteral("waited"));
    QString waitText;
    const QDeadlineTimer silent(10000);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString shown = frame->stsMain->PanelText(2);
        const bool says = shown.contains(QStringLiteral("経過時間 00:00:0")) && !shown.contains(QStringLiteral("00:00:00"));
        if (!says && !silent.hasExpired())
            return;
        poll.stop();
        waitText = shown;
        keyTo(frame.get(), Qt::Key_Escape);
    });
    poll.start();
    keyInFront(Qt::Key_Down);
    poll.stop();
    EXPECT_TRUE(waitText.startsWith(QStringLiteral("サーバの応答を待っています"))) << waitText.toStdString();
    EXPECT_TRUE(waitText.contains(QStringLiteral("[ESC]キーを押すと処理を中断"))) << waitText.toStdString();
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("canceling statement due to user request")))
        << sink.last().Text.toStdString();
    PQclear(PQexec(holder, "ROLLBACK"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT v FROM k WHERE id = 1")), QStringLiteral("one"));
    // In the program's own event loop, which waits for input once the work is over.
    EXPECT_TRUE(runEventLoop([] {}, [&] { return frame->stsMain->PanelText(2) == idle; }))
        << frame->stsMain->PanelText(2).toStdString();
    table->fraTableData->fraData->qryData->Cancel();
    table->CloseWithoutQuery();
}

// A value typed into a data page's cell and not yet posted, still in the cell's editor or
// left in the row: ファイル → 終了 asks before it is lost, and declined, the program and the
// edit stay.
TEST_F(RealInput, ExitAsksBeforeAnUnpostedGridEditIsLost)
{
    commitByHand();
    const struct {
        const char *name;
        bool leaveCell;
    } cases[] = {{"in the cell's editor", false}, {"left in the row", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmTable *table = clickDataCell(QStringLiteral("k"), 2, 1);
        ASSERT_NE(table, nullptr);
        typeInFront(QStringLiteral("changed"));
        // With the whole text selected, Left leaves the cell for the row's other field.
        if (c.leaveCell) {
            keyInFront(Qt::Key_Home, Qt::ShiftModifier);
            keyInFront(Qt::Key_Left);
        }
        const qsizetype asked = sink.requests().size();
        sink.answerWith(IDNO);
        ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actFileExit")));
        ASSERT_EQ(sink.requests().size(), asked + 1);
        EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("確定していないデータの編集があります")))
            << sink.last().Text.toStdString();
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT v FROM k WHERE id = 2")), QStringLiteral("two"));
        // The edit is still there to be posted or cancelled.
        ASSERT_TRUE(activateWindow(frame.get()));
        TDBQuery *rows = table->fraTableData->fraData->qryData;
        EXPECT_EQ(rows->State(), dsEdit);
        EXPECT_EQ(rows->Fields(1)->AsString(), QStringLiteral("changed"));
        rows->Cancel();
        table->CloseWithoutQuery();
    }
}

// Every way of closing that ends a session or a window holding work asks the exit's
// question first, whatever the auto-commit; declined, the window, the connection and the
// work stay. Closing a window whose work stays in its connection's transaction asks nothing.
TEST_F(RealInput, EveryClosingPathAsksBeforeWorkIsLost)
{
    enum Work { Uncommitted, Unposted };
    const struct {
        const char *name;
        Work work;
        bool autoCommit;
        // The menu item, or without one Alt+X on the active window.
        const char *item;
        const char *question;  // null: nothing is asked
    } cases[] = {
        {"disconnect with a transaction's insert", Uncommitted, false, "actDBLogoff", "コミットしていない変更があります"},
        {"disconnect with a grid's edit", Unposted, true, "actDBLogoff", "確定していないデータの編集があります"},
        {"Alt+X on the table editor with its grid's edit", Unposted, true, nullptr,
         "確定していないデータの編集があります"},
        {"exit with a grid's edit under auto-commit", Unposted, true, "actFileExit",
         "確定していないデータの編集があります"},
        {"Alt+X on the SQL window, its insert kept by the connection", Uncommitted, false, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(activateWindow(frame.get()));
        const bool wasAutoCommit = std::exchange(Option.UpdateToCommit, c.autoCommit);
        frame->UpdateToCommitChanged(wasAutoCommit);
        QPointer<TktMDIChild> window;
        TDBQuery *rows = nullptr;
        if (c.work == Uncommitted) {
            TfrmSQL *sql = openSQL(QStringLiteral("insert into k values (40, 'forty')"));
            ASSERT_NE(sql, nullptr);
            ASSERT_TRUE(run(sql, *frame));
            ASSERT_EQ(sessionsHoldingWork(), QStringLiteral("1"));
            window = sql;
        } else {
            TfrmTable *table = clickDataCell(QStringLiteral("k"), 2, 1);
            ASSERT_NE(table, nullptr);
            typeInFront(QStringLiteral("changed"));
            rows = table->fraTableData->fraData->qryData;
            window = table;
        }
        const qsizetype asked = sink.requests().size();
        if (c.item)
            ASSERT_TRUE(chooseMenuItem(*frame, QString::fromLatin1(c.item)));
        else
            keyInFront(Qt::Key_X, Qt::AltModifier);
        QCoreApplication::processEvents();
        if (!c.question) {
            EXPECT_EQ(sink.requests().size(), asked);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, kActiveWaitMs));
            EXPECT_EQ(sessionsHoldingWork(), QStringLiteral("1"));
            ASSERT_TRUE(activateWindow(frame.get()));
            ASSERT_TRUE(activateChild(*frame, conn));
            ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actDBRollback")));
            continue;
        }
        ASSERT_EQ(sink.requests().size(), asked + 1);
        EXPECT_TRUE(sink.last().Text.contains(QString::fromUtf8(c.question))) << sink.last().Text.toStdString();
        EXPECT_EQ(sink.last().Text.section(QLatin1Char('\n'), -1),
                  QStringLiteral("終了すると、これらの変更は破棄されます。終了しますか？"));
        // Declined (the default button): the program, the connection, the window and the work stay.
        EXPECT_TRUE(frame->isVisible());
        ASSERT_TRUE(window);
        ASSERT_EQ(frame->findChild<TfrmObject *>(), conn);
        ASSERT_TRUE(activateWindow(frame.get()));
        if (rows) {
            EXPECT_EQ(rows->State(), dsEdit);
            EXPECT_EQ(rows->Fields(1)->AsString(), QStringLiteral("changed"));
            rows->Cancel();
        } else {
            EXPECT_EQ(sessionsHoldingWork(), QStringLiteral("1"));
            ASSERT_TRUE(activateChild(*frame, conn));
            ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actDBRollback")));
        }
        window->CloseWithoutQuery();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window; }, kActiveWaitMs));
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM k WHERE id = 40")), QStringLiteral("0"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT v FROM k WHERE id = 2")), QStringLiteral("two"));
}

// Every window on a connection names on its task button what it is and which connection,
// the connection as its own button names it: the windows of two connections are told
// apart, and nothing of that is cut.
TEST_F(RealInput, TaskButtonsSayWhatEachWindowIsAndOnWhichConnection)
{
    TfrmSQL *first = openSQL();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->SelectedConnection(), conn);
    TfrmObject *second = logonAgain(QStringLiteral("postgres"));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(activateWindow(frame.get()));
    TfrmSQL *other = openSQL();
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->SelectedConnection(), second);
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actAdminSession")));
    auto *monitor = waitForActiveChild<TfrmSession>(*frame);
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(monitor->OwnerForm(), second);
    ASSERT_NE(conn->TaskCaption(), second->TaskCaption());

    const struct {
        const char *name;
        TktMDIChild *window;
        QString shown;
    } cases[] = {
        {"the first connection's SQL window", first, QStringLiteral("SQL 実行 ") + conn->TaskCaption()},
        {"the second connection's SQL window", other, QStringLiteral("SQL 実行 ") + second->TaskCaption()},
        {"a tool window", monitor, QStringLiteral("セッション情報 ") + second->TaskCaption()},
    };
    for (const auto &c : cases) {
        QToolButton *button = c.window->TaskButton();
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), c.shown) << c.name;
        EXPECT_GE(button->width(), button->sizeHint().width()) << c.name;
        EXPECT_EQ(button->toolTip(), c.window->windowTitle()) << c.name;
    }
}

// A script pasted as psql takes it, each statement ended by ";" at its line end: the window
// says how to separate statements, sends nothing, and the transaction stays usable.
TEST_F(RealInput, AScriptInPsqlFormIsExplainedAndLeavesTheTransactionUsable)
{
    commitByHand();
    TfrmSQL *sql = openSQL(QStringLiteral("insert into k values (30, 'a');"));
    ASSERT_NE(sql, nullptr);
    keyInFront(Qt::Key_Return);
    typeInFront(QStringLiteral("insert into k values (31, 'b');"));
    const qsizetype asked = sink.requests().size();
    ASSERT_TRUE(run(sql, *frame));
    ASSERT_GT(sink.requests().size(), asked);
    EXPECT_TRUE(sink.requests().at(asked).Text.contains(QStringLiteral("「;」だけの行で区切って")))
        << sink.requests().at(asked).Text.toStdString();
    // Nothing was sent: no transaction has begun.
    EXPECT_EQ(conn->MainConnection()->TransactionStatus(), TDBTxStatus::Idle);
    EXPECT_EQ(sessionsHoldingWork(), QStringLiteral("0"));
}

// The SQL window closed while its statement waits on the server, by its user's hand: it
// asks, cancels the statement and closes once the run is over; the program stays.
enum class CloseBy { ExitButton, ExitLetter, FrameCloseButton, MaximizedCloseButton };

// SIGTERM while a run shows the box that tells its end (an error here): the box goes and
// the program closes once the run is over, without asking whether to stop a run that has
// already ended.
TEST_F(RealInput, SigtermWhileARunTellsItsEndClosesWithoutAQuestion)
{
    TktTerminationSignals terminations(frame.get());
    TfrmSQL *sql = openSQL(QStringLiteral("select 1 / 0 as boom"));
    ASSERT_NE(sql, nullptr);
    QStringList asked;
    TMessageSink recorder;
    recorder = SetMessageSink([&](TMessageRequest &Request) {
        asked << Request.Text;
        if (!Request.Text.contains(QStringLiteral("division by zero")))
            return IDNO;
        // The box as the program shows it, and the signal while it is up.
        QMessageBox box(QMessageBox::Warning, QString(), Request.Text, QMessageBox::Ok, frame.get());
        QTimer::singleShot(0, &box, [] { ::kill(::getpid(), SIGTERM); });
        box.exec();
        return IDOK;
    });
    const auto restore = qScopeGuard([&] { SetMessageSink(std::move(recorder)); });
    EXPECT_TRUE(runEventLoop([this] { chooseMenuItem(*frame, QStringLiteral("actExec")); },
                             [this] { return !frame->isVisible(); }))
        << "the frame is still open; asked: " << asked.join(u'|').toStdString();
    ASSERT_EQ(asked.size(), 1) << asked.join(u'|').toStdString();
    EXPECT_TRUE(asked.first().contains(QStringLiteral("division by zero")));
}

class ClosingDuringAStatement : public RealInput, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(ClosingDuringAStatement, AsksAndCancelsIt)
{
    TfrmSQL *sql = openSQL(QStringLiteral("select pg_sleep(60)"));
    ASSERT_NE(sql, nullptr);
    // The whole window, its bar and its frame's buttons, inside the frame's area.
    QMdiSubWindow *sub = sql->SubWindow();
    sub->setGeometry(QRect(QPoint(0, 0), frame->mdiArea->viewport()->size()));
    QWidget *corner = nullptr;
    if (GetParam() == CloseBy::MaximizedCloseButton) {
        // The maximized window's caption buttons stand in the corner of the frame's menu bar.
        sub->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return (corner = frame->menuBar()->cornerWidget(Qt::TopRightCorner)); },
                                    kActiveWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return corner->isVisible() && corner->width() > 0; }, kActiveWaitMs));
    }
    QPointer<TfrmSQL> window(sql);
    TDBConnection *session = conn->MainConnection();
    bool closed = false;
    auto *poll = new QTimer(frame.get());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        if (!window || !window->Running() || !session->Waiting())
            return;
        poll->stop();
        sink.answerWith(IDYES);
        switch (GetParam()) {
        case CloseBy::ExitButton:
            testsupport::click(window->tolCmd->widgetForAction(window->actExit));
            break;
        case CloseBy::ExitLetter:
            keyTo(frame.get(), Qt::Key_X, Qt::AltModifier);
            break;
        case CloseBy::FrameCloseButton:
            testsupport::click(sub, closeButtonOf(sub));
            break;
        case CloseBy::MaximizedCloseButton:
            // Minimize, restore, close: the close button is the last third of the corner.
            testsupport::click(corner, QPoint(corner->width() * 5 / 6, corner->height() / 2));
            break;
        }
        closed = true;
    });
    poll->start();
    const qsizetype asked = sink.requests().size();
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actExec")));
    ASSERT_TRUE(closed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, kActiveWaitMs));
    ASSERT_GT(sink.requests().size(), asked);
    EXPECT_EQ(sink.requests().at(asked).Text, QStringLiteral("処理を中断しますか？"));
    EXPECT_TRUE(frame->isVisible());
    // The cancel reaches the server at once; its session may take a moment to show it.
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active'"
                                             " AND datname = current_database() AND wait_event = 'PgSleep'"
                                             " AND pid <> pg_backend_pid()"))
                == QLatin1String("0");
        },
        kActiveWaitMs));
}

INSTANTIATE_TEST_SUITE_P(By, ClosingDuringAStatement,
                         ::testing::Values(CloseBy::ExitButton, CloseBy::ExitLetter, CloseBy::FrameCloseButton,
                                           CloseBy::MaximizedCloseButton),
                         [](const auto &Info) {
                             switch (Info.param) {
                             case CloseBy::ExitButton:
                                 return std::string("ExitButton");
                             case CloseBy::ExitLetter:
                                 return std::string("ExitLetter");
                             case CloseBy::MaximizedCloseButton:
                                 return std::string("MaximizedCloseButton");
                             case CloseBy::FrameCloseButton:
                                 break;
                             }
                             return std::string("FrameCloseButton");
                         });

// The connection window closed by its frame's close button while a window that follows it
// runs a statement on it (or on a session of its own): the program asks as for any wait.
// Yes cancels the statement, and once the run is over the connection and every window on
// it are gone, with no session of theirs left on the server; No lets the statement go on.
// The monitors read on the connection's own session when they are refreshed; a server
// that is slow to answer (its process held still) keeps them waiting.
enum class RunIn { SqlWindow, ScriptWindow, SessionMonitor, LockMonitor, DatabaseMonitor, PerformanceMonitor };

struct TConnCloseCase {
    RunIn In;
    int Answer;
};

struct TMonitorDef {
    RunIn In;
    const char *Action;
    const char *Name;
};

constexpr TMonitorDef kMonitors[] = {
    {RunIn::SessionMonitor, "actAdminSession", "SessionMonitor"},
    {RunIn::LockMonitor, "actAdminLock", "LockMonitor"},
    {RunIn::DatabaseMonitor, "actAdminDatabase", "DatabaseMonitor"},
    {RunIn::PerformanceMonitor, "actAdminPerform", "PerformanceMonitor"},
};

const TMonitorDef *monitorOf(RunIn In)
{
    for (const TMonitorDef &m : kMonitors)
        if (m.In == In)
            return &m;
    return nullptr;
}

class ClosingTheConnectionDuringAStatement : public RealInput, public ::testing::WithParamInterface<TConnCloseCase> {
protected:
    // The window of the case, open on the connection and active.
    TktConnForm *openRunner(QTemporaryDir &Dir)
    {
        if (const TMonitorDef *monitor = monitorOf(GetParam().In)) {
            if (!chooseMenuItem(*frame, QString::fromLatin1(monitor->Action)))
                return nullptr;
            return waitForActiveChild<TfrmToolForm>(*frame);
        }
        if (GetParam().In == RunIn::SqlWindow)
            return openSQL(QStringLiteral("select pg_sleep(60)"));
        if (!chooseMenuItem(*frame, QStringLiteral("actViewScript")))
            return nullptr;
        auto *script = waitForActiveChild<TfrmExecScript>(*frame);
        if (!script)
            return nullptr;
        QFile file(Dir.filePath(QStringLiteral("sleep.sql")));
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write("do $$ begin perform pg_sleep(60); end $$\n");
        file.close();
        script->AddScripts({file.fileName()});
        return script;
    }
    static bool running(TktConnForm *Window)
    {
        if (auto *monitor = qobject_cast<TfrmToolForm *>(Window))
            return monitor->Connection() && monitor->Connection()->MainConnection()->Waiting();
        if (auto *sql = qobject_cast<TfrmSQL *>(Window))
            return sql->Running() && sql->OwnerForm() && sql->OwnerForm()->MainConnection()->Waiting();
        auto *script = qobject_cast<TfrmExecScript *>(Window);
        return script && script->Running() && script->RunSession() && script->RunSession()->Waiting();
    }
    // Runs the window's statements as a click on its 実行 button (a monitor's 最新) does.
    void startRun(TktConnForm *Window)
    {
        QToolBar *bar = Window->findChild<QToolBar *>(QStringLiteral("tolCmd"));
        const bool monitor = monitorOf(GetParam().In);
        if (monitor)
            holdServer(true);
        auto *exec = Window->findChild<QAction *>(monitor ? QStringLiteral("actRefresh") : QStringLiteral("actExec"));
        // A monitor's bar may carry a button of its own that triggers the action.
        QWidget *button = bar->widgetForAction(exec);
        for (QToolButton *b : bar->findChildren<QToolButton *>())
            if (!button && b->isVisible() && b->text() == exec->text())
                button = b;
        ASSERT_NE(button, nullptr) << "no button runs " << exec->text().toStdString();
        testsupport::click(button);
    }
    // Holds the connection's server process still, or lets it go on.
    void holdServer(bool Hold)
    {
        if (std::exchange(held, Hold) != Hold) {
            ASSERT_EQ(::kill(pid_t(sessionPid), Hold ? SIGSTOP : SIGCONT), 0) << "server process " << sessionPid;
        }
    }
    void TearDown() override
    {
        holdServer(false);
        RealInput::TearDown();
    }
    int sessionPid = 0;
    bool held = false;
};

TEST_P(ClosingTheConnectionDuringAStatement, AsksAndStopsOnlyOnYes)
{
    const bool yes = GetParam().Answer == IDYES;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The connection window on the left, the running window on the right: the connection
    // window's close button is in sight. Qt's frame finds its buttons by the size it had
    // when last activated or deactivated (or a moment after a resize), so the connection
    // window is sized before the runner takes the activation from it, as a user arranges
    // the windows before working in them.
    const QSize area = frame->mdiArea->viewport()->size();
    QMdiSubWindow *connFrame = conn->SubWindow();
    connFrame->setGeometry(0, 0, area.width() / 2, area.height());
    TktConnForm *runner = openRunner(dir);
    ASSERT_NE(runner, nullptr);
    runner->SubWindow()->setGeometry(area.width() / 2, 0, area.width() / 2, area.height());
    ASSERT_TRUE(activateChild(*frame, runner));

    QPointer<TktConnForm> window(runner);
    QPointer<TfrmObject> connection(conn);
    sessionPid = conn->MYSID;
    const bool monitor = monitorOf(GetParam().In);
    const int cancelsBefore = conn->MainConnection()->CancelsSent();
    bool closed = false;
    bool ranOn = false;
    auto *poll = new QTimer(frame.get());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        if (!window || !running(window))
            return;
        poll->stop();
        sink.answerWith(GetParam().Answer);
        testsupport::click(connFrame, closeButtonOf(connFrame));
        closed = true;
        if (!yes)
            ranOn = window && running(window);
        // The server answers at last: after No at once, after Yes once the stop has
        // reached it (the wait cannot end before, so the connection is still there).
        if (monitor && !yes)
            holdServer(false);
        if (monitor && yes) {
            auto *resume = new QTimer(frame.get());
            resume->setInterval(20);
            QObject::connect(resume, &QTimer::timeout, [&, resume] {
                if (connection && connection->MainConnection()->CancelsSent() == cancelsBefore)
                    return;
                resume->stop();
                holdServer(false);
            });
            resume->start();
        }
        if (yes || monitor)
            return;
        // The run ends by the user's Esc.
        keyTo(frame.get(), Qt::Key_Escape);
    });
    poll->start();
    const qsizetype asked = sink.requests().size();
    // The script window asks before it runs.
    if (GetParam().In == RunIn::ScriptWindow)
        sink.answerWith(IDYES);
    // In the program's own event loop, as its main runs it: a close that waits for the
    // run's end comes when the loop, back from the run, waits for input.
    ASSERT_TRUE(runEventLoop([&] { startRun(runner); },
                             [&] { return closed && (!yes || (window.isNull() && connection.isNull())); }))
        << "window left: " << !window.isNull() << ", connection left: " << !connection.isNull();
    bool askedToStop = false;
    for (qsizetype i = asked; i < sink.requests().size(); ++i)
        askedToStop = askedToStop || sink.requests().at(i).Text == QStringLiteral("処理を中断しますか？");
    EXPECT_TRUE(askedToStop);
    EXPECT_TRUE(frame->isVisible());
    if (!yes) {
        EXPECT_TRUE(ranOn) << "the statement stopped although the user chose to let it go on";
        ASSERT_FALSE(window.isNull());
        ASSERT_FALSE(connection.isNull());
        EXPECT_TRUE(conn->MainConnection()->Connected());
        if (monitor) {
            EXPECT_EQ(conn->MainConnection()->CancelsSent(), cancelsBefore);
        }
        return;
    }
    for (TktConnForm *left : frame->findChildren<TktConnForm *>())
        EXPECT_TRUE(left->OwnerForm() && left->OwnerForm()->MainConnection()->Connected())
            << left->objectName().toStdString() << " follows a connection that is gone";
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                                             " AND pid <> pg_backend_pid()"))
                == QLatin1String("0");
        },
        kActiveWaitMs));
}

INSTANTIATE_TEST_SUITE_P(In, ClosingTheConnectionDuringAStatement,
                         ::testing::Values(TConnCloseCase{RunIn::SqlWindow, IDYES},
                                           TConnCloseCase{RunIn::ScriptWindow, IDYES},
                                           TConnCloseCase{RunIn::SqlWindow, IDNO},
                                           TConnCloseCase{RunIn::ScriptWindow, IDNO},
                                           TConnCloseCase{RunIn::SessionMonitor, IDYES},
                                           TConnCloseCase{RunIn::LockMonitor, IDYES},
                                           TConnCloseCase{RunIn::DatabaseMonitor, IDYES},
                                           TConnCloseCase{RunIn::PerformanceMonitor, IDYES},
                                           TConnCloseCase{RunIn::SessionMonitor, IDNO},
                                           TConnCloseCase{RunIn::LockMonitor, IDNO},
                                           TConnCloseCase{RunIn::DatabaseMonitor, IDNO},
                                           TConnCloseCase{RunIn::PerformanceMonitor, IDNO}),
                         [](const auto &Info) {
                             const TMonitorDef *monitor = monitorOf(Info.param.In);
                             const std::string in = monitor ? monitor->Name
                                 : Info.param.In == RunIn::SqlWindow ? "SqlWindow"
                                                                     : "ScriptWindow";
                             return in + (Info.param.Answer == IDYES ? "Yes" : "No");
                         });

} // namespace
