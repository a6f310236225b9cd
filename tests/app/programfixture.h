// The whole program on a database of its own: every part registered as the program
// registers it, the frame window active on private settings, and the logon the user makes
// in the logon dialog that the frame's first paint opens. Message boxes go to a recorder.
#pragma once

#include "core/settingsfixture.h"
#include "support/activeframe.h"
#include "support/messagesink.h"
#include "support/testdb.h"

#include "app/program.h"
#include "connection/flogon.h"
#include "connection/foption.h"
#include "connection/fobject.h"
#include "connection/objlist.h"
#include "connection/objtree.h"
#include "controls/ktdbgrid.h"
#include "controls/rdata.h"
#include "core/fmain.h"
#include "editor/ktmemo.h"
#include "relations/fddlexec.h"
#include "relations/fobjeditor.h"
#include "relations/ftable.h"
#include "relations/tabledata.h"
#include "sqlwork/fsql.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

// An edit of an object editor's page, as the user makes it.
using TPageEdit = std::function<void(TfrmObjectEditor *)>;

class ProgramTest : public SettingsTest {
protected:
    static inline testdb::FreshDatabase *db = nullptr;
    testsupport::MessageRecorder sink;
    std::unique_ptr<TfrmMain> frame;
    TfrmObject *conn = nullptr;

    // The suite's database, with Schema (SQL) run in it.
    static void StartDatabase(const QString &Suite, const QString &Schema)
    {
        db = new testdb::FreshDatabase(Suite);
        if (db->ok() && !Schema.isEmpty())
            db->exec(Schema);
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    // The window the user has in front: a dialog the program shows over the frame, else the
    // frame. Keys and typing go there, a key or a character at a time, so that a dialog or a
    // list that opens while typing takes the rest as it would from the user.
    QWidget *inFront() const { return testsupport::inFront(frame.get()); }
    void keyInFront(Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}) const { testsupport::keyTo(inFront(), Key, Modifiers); }
    void pressInFront(const QKeySequence &Keys) const { testsupport::pressKeys(inFront(), Keys); }
    void typeInFront(const QString &Text) const
    {
        for (const QChar c : Text)
            testsupport::typeTextTo(inFront(), QString(c));
    }

    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(db && db->ok());
        QApplication::setQuitOnLastWindowClosed(false);
        RegisterProgramParts();
        frame = std::make_unique<TfrmMain>();
        frame->resize(1200, 800);
        // The first paint opens the logon dialog; the user fills it in and presses Enter.
        testsupport::whenModalShows<TfrmLogon>([](TfrmLogon *dialog) {
            const testdb::ServerParams &s = db->server();
            dialog->SetValues({s.host, QString::number(s.port), db->name(), QString(), s.user, s.password});
            testsupport::keyTo(dialog, Qt::Key_Return);
        });
        frame->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return frame->findChild<TfrmObject *>() != nullptr; },
                                    testsupport::kActiveWaitMs))
            << "the logon opened no connection window";
        ASSERT_TRUE(testsupport::activateWindow(frame.get()));
        conn = testsupport::waitForActiveChild<TfrmObject>(*frame);
        ASSERT_NE(conn, nullptr);
    }
    void TearDown() override
    {
        frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SettingsTest::TearDown();
    }

    static bool runEventLoop(const std::function<void()> &Start, const std::function<bool()> &Done)
    {
        return testsupport::runEventLoop(Start, Done);
    }

    // Runs the program's own event loop, as its main does, until the program ends it; false
    // when it still ran after the layer's wait (the loop is then ended from here).
    static bool runProgramLoop()
    {
        bool gaveUp = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&gaveUp] {
            gaveUp = true;
            QCoreApplication::exit(1);
        });
        limit.start(testsupport::kActiveWaitMs);
        QApplication::exec();
        return !gaveUp;
    }

    // The options dialog opened from the menu, 編集時に自動的に COMMIT する set to On, OK.
    bool setAutoCommit(bool On)
    {
        bool shown = false;
        testsupport::whenModalShows<TfrmOption>([&shown, On](TfrmOption *dialog) {
            shown = true;
            if (dialog->chkUpdateToCommit->isChecked() != On)
                dialog->chkUpdateToCommit->click();
            dialog->btnOk->click();
        });
        return testsupport::chooseMenuItem(*frame, QStringLiteral("actToolOption")) && shown;
    }
    // Selects the tree node at Path below the database node ({"public", "TABLE"}) as a
    // click on it does, which shows its objects; false when a step is missing.
    bool showObjects(const QStringList &Path)
    {
        QTreeWidgetItem *node = conn->pnlTree->lstTree->topLevelItem(0);
        for (const QString &text : Path) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; node && i < node->childCount(); ++i)
                if (node->child(i)->text(0) == text)
                    next = node->child(i);
            node = next;
        }
        if (!node)
            return false;
        conn->pnlTree->lstTree->setCurrentItem(node);
        return true;
    }
    // Selects the object list's item Caption as a click does, once the list shows it and
    // no change of the tree or build of the list is still to come (a user picks from the
    // list the window settled on: a rebuild would drop the selection), and gives the list
    // the focus.
    bool selectObject(const QString &Caption)
    {
        TktListView *list = conn->pnlObject->lstObject;
        QTreeWidgetItem *item = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            if (!conn->ObjectListSettled())
                return false;
            const QList<QTreeWidgetItem *> found = list->findItems(Caption, Qt::MatchExactly);
            item = found.isEmpty() ? nullptr : found.first();
            return item != nullptr;
        }, testsupport::kActiveWaitMs);
        if (!shown)
            return false;
        list->setFocus();
        list->clearSelection();
        list->setCurrentItem(item);
        item->setSelected(true);
        return true;
    }
    // A second connection window, logged on through ファイル → データベース接続 to Database
    // (the suite's by default) on Host (the server's by default) as User with Password (the
    // server's own user by default); null when none opened.
    TfrmObject *logonAgain(const QString &Database = QString(), const QString &Host = QString(),
                           const QString &User = QString(), const QString &Password = QString())
    {
        testsupport::whenModalShows<TfrmLogon>([Database, Host, User, Password](TfrmLogon *dialog) {
            const testdb::ServerParams &s = db->server();
            dialog->SetValues({Host.isEmpty() ? s.host : Host, QString::number(s.port),
                               Database.isEmpty() ? db->name() : Database, QString(), User.isEmpty() ? s.user : User,
                               User.isEmpty() ? s.password : Password});
            if (QTest::qWaitForWindowActive(dialog))
                testsupport::keyTo(dialog, Qt::Key_Return);
            else
                dialog->reject();
        });
        if (!testsupport::chooseMenuItem(*frame, QStringLiteral("actDBLogon")))
            return nullptr;
        TfrmObject *second = nullptr;
        (void)QTest::qWaitFor([&] {
            for (TfrmObject *w : frame->findChildren<TfrmObject *>())
                if (w != conn)
                    second = w;
            return second != nullptr;
        }, testsupport::kActiveWaitMs);
        return second;
    }
    // Table Name (of schema public) in its editor, on the page the menu item Item opens.
    TfrmTable *openTable(const QString &Name, const char *Item)
    {
        if (!testsupport::activateChild(*frame, conn) || !showObjects({QStringLiteral("public"), QStringLiteral("TABLE")})
            || !selectObject(Name) || !testsupport::chooseMenuItem(*frame, QString::fromLatin1(Item)))
            return nullptr;
        return testsupport::waitForActiveChild<TfrmTable>(*frame);
    }
    // The record of Data that holds the row whose first field is Id (a data page reads
    // the rows in the table's order).
    static int recNoOf(TfraData *Data, int Id)
    {
        for (int recNo = 1; recNo <= Data->qryData->RecordCount(); ++recNo)
            if (Data->qryData->Fields(0)->AsStringAt(recNo).toInt() == Id)
                return recNo;
        return 0;
    }
    static void clickRecord(TfraData *Data, int Id, int Position)
    {
        TktDBGrid *grid = Data->grdData1;
        const int recNo = recNoOf(Data, Id);
        ASSERT_GT(recNo, 0) << "no record of id " << Id;
        // The grid shows rows as they arrive: on a busy machine the record may not be drawn yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->IndexOf(recNo, Position).isValid(); }, testsupport::kActiveWaitMs))
            << "record " << recNo << " never reached the grid";
        grid->scrollTo(grid->IndexOf(recNo, Position));
        testsupport::click(grid->viewport(), grid->GetCellRect(recNo, Position).center());
    }

    // The rows of Table (the first field its key) shown in an editable grid: the table's
    // data page, or the SQL window's result of "select * from" it.
    TfraData *showRows(const QString &Table, bool SqlWindow, TktMDIChild *&Window)
    {
        if (SqlWindow) {
            TfrmSQL *sql = runInSqlWindow(QStringLiteral("select * from %1 order by id").arg(Table));
            Window = sql;
            return sql ? sql->fraData : nullptr;
        }
        TfrmTable *table = openTable(Table, "actOpenData");
        Window = table;
        if (!table)
            return nullptr;
        TfraData *data = table->fraTableData->fraData;
        if (!QTest::qWaitFor([data] { return data->qryData->Active(); }, testsupport::kActiveWaitMs))
            return nullptr;
        table->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        return data;
    }
    static void closeWindow(TktMDIChild *Window)
    {
        if (auto *sql = qobject_cast<TfrmSQL *>(Window))
            sql->SetModified(false);
        QPointer<TktMDIChild> closing(Window);
        Window->CloseWithoutQuery();
        // Gone from the frame before the next window opens: one still closing would be found
        // in its place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, testsupport::kActiveWaitMs)) << "the window stayed";
    }

    // A new SQL window with Text run from the menu bar, its result shown.
    TfrmSQL *runInSqlWindow(const QString &Text)
    {
        if (!testsupport::chooseMenuItem(*frame, QStringLiteral("actViewSQL")))
            return nullptr;
        TfrmSQL *sql = testsupport::waitForActiveChild<TfrmSQL>(*frame);
        if (!sql || !testsupport::activateChild(*frame, sql))
            return nullptr;
        sql->txtSQL->setFocus();
        typeInFront(Text);
        if (sql->txtSQL->GetText().trimmed() != Text) {
            ADD_FAILURE() << "typed " << Text.toStdString() << ", the window holds " << sql->txtSQL->GetText().toStdString();
            return nullptr;
        }
        if (!testsupport::chooseMenuItem(*frame, QStringLiteral("actExec"))
            || !QTest::qWaitFor([sql] { return !sql->Running() && sql->fraData->qryData->Active(); }, testsupport::kActiveWaitMs))
            return nullptr;
        sql->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        return sql;
    }

    // The data page of table Name with the cell of record RecNo, field Position clicked.
    TfrmTable *clickDataCell(const QString &Name, int RecNo, int Position)
    {
        TfrmTable *table = openTable(Name, "actOpenData");
        if (!table)
            return nullptr;
        TfraData *data = table->fraTableData->fraData;
        if (!QTest::qWaitFor([data, RecNo] { return data->qryData->Active() && data->qryData->RecordCount() >= RecNo; },
                             testsupport::kActiveWaitMs)) {
            ADD_FAILURE() << "the rows were not read";
            return nullptr;
        }
        // Maximized, the page's grid lies inside the frame's window, where a click reaches it.
        table->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        testsupport::click(data->grdData1->viewport(), data->grdData1->GetCellRect(RecNo, Position).center());
        // The keys go to the grid or the cell's editor it opened.
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == data->grdData1 || data->grdData1->isAncestorOf(focus))
            << (focus ? focus->metaObject()->className() : "no focus");
        return table;
    }

    // To typed over the source page's text from the first From up to the end of the first
    // Through after it (From alone without Through).
    static TPageEdit typedOverPage(const QString &From, const QString &To, const QString &Through = QString())
    {
        return [From, To, Through](TfrmObjectEditor *e) {
            auto *text = e->findChild<TktMemo *>(QStringLiteral("txtSource"));
            ASSERT_NE(text, nullptr);
            testsupport::showPageOf(text);
            testsupport::click(text);
            const QString shown = text->GetText();
            const qsizetype at = shown.indexOf(From);
            const qsizetype end = Through.isEmpty() ? at + From.size() : shown.indexOf(Through, at) + Through.size();
            ASSERT_GE(at, 0) << From.toStdString() << "\n" << shown.toStdString();
            ASSERT_GE(end, at) << Through.toStdString() << "\n" << shown.toStdString();
            text->SetSel(int(at), int(end));
            testsupport::typeTextTo(e, To);
        };
    }
    // The menu item Item (作成) chosen with the next Questions answered Yes, until the
    // execution window it may open has gone (one stopped at a failure is closed): fails the
    // test on a failure, on a message that is neither a question nor information, or on
    // another count of questions.
    void compileFromMenu(const QString &Item, int Questions)
    {
        for (int i = 0; i < Questions; ++i)
            sink.answerWith(IDYES);
        const qsizetype asked = sink.requests().size();
        QString failed;
        QTimer stopped;
        stopped.setInterval(20);
        QObject::connect(&stopped, &QTimer::timeout, [&failed, this] {
            if (TfrmDDLExec *w = TfrmDDLExec::Current(); w && !w->Running() && TfrmDDLExec::ErrorCount() > 0) {
                failed = w->txtLog->GetText();
                if (!w->EndProc())
                    sink.answerWith(IDYES);
                w->close();
            }
        });
        stopped.start();
        ASSERT_TRUE(testsupport::chooseMenuItem(*frame, Item));
        EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Current() == nullptr; }, testsupport::kActiveWaitMs));
        stopped.stop();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        int questions = 0;
        for (qsizetype i = asked; i < sink.requests().size(); ++i) {
            const TMessageRequest &r = sink.requests().at(i);
            if ((r.Flags & 0x0F) == MB_YESNO)
                ++questions;
            else
                EXPECT_EQ(r.Flags & 0x70, MB_ICONINFORMATION) << r.Text.toStdString();
        }
        EXPECT_EQ(questions, Questions);
    }
};
