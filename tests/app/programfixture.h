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
#include "connection/fobject.h"
#include "connection/objlist.h"
#include "connection/objtree.h"
#include "core/fmain.h"

#include <QApplication>
#include <functional>
#include <memory>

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
    // Selects the object list's item Caption as a click does, once the list shows it, and
    // gives the list the focus.
    bool selectObject(const QString &Caption)
    {
        TktListView *list = conn->pnlObject->lstObject;
        QTreeWidgetItem *item = nullptr;
        const bool shown = QTest::qWaitFor([&] {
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
};
