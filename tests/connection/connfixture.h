// A frame window on private settings whose logons go through the real logon dialog to
// the test server, with a fresh database per test program.
#pragma once

#include "core/framefixture.h"
#include "support/activeframe.h"
#include "support/testdb.h"

#include "connection/flogon.h"
#include "connection/fobject.h"
#include "connection/objlist.h"
#include "connection/objtree.h"

#include <QApplication>
#include <QMenu>
#include <functional>

class ConnectionTest : public FrameTest {
protected:
    static inline testdb::FreshDatabase *db = nullptr;
    static void SetUpTestSuite() { db = new testdb::FreshDatabase(QStringLiteral("connection")); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(db->ok());
        SetLogonWindowHandler(&TfrmLogon::ShowLogon);
        makeFrame();
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FrameTest::TearDown();
    }

    // The logon values of the test server and database (over TCP with the password).
    TLogonValues values(const QString &schema = QString(), const QString &password = QString()) const
    {
        const testdb::ServerParams &s = db->server();
        return {s.host, QString::number(s.port), db->name(), schema, s.user,
                password.isNull() ? s.password : password};
    }
    // A menu's entries as the tables write them: action names, "-", "@submenu".
    static QStringList entries(const QMenu *menu)
    {
        QStringList list;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                list << QStringLiteral("-");
            else if (a->menu())
                list << QStringLiteral("@") + a->menu()->objectName();
            else if (a->parent() != nullptr && a->parent()->objectName() == QLatin1String("actObject"))
                list << a->objectName();
            else
                list << QStringLiteral("@") + a->objectName();
        }
        return list;
    }
    TfrmObject *current() const { return qobject_cast<TfrmObject *>(frame->CurrentForm()); }
    // Logs on from the command line's way (no dialog) and returns the new window.
    TfrmObject *logon(const TLogonValues &v)
    {
        EXPECT_TRUE(ShowLogonWindow(v, true));
        return current();
    }
    TfrmObject *logon() { return logon(values()); }
    // Shows the frame as its user finds it, with Child its active child window: the
    // frame's first paint asks for no logon; the logons after it go through the dialog.
    bool activate(TktMDIChild *Child)
    {
        SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
        showFrame();
        SetLogonWindowHandler(&TfrmLogon::ShowLogon);
        return testsupport::activateChild(*frame, Child);
    }
    // Picks It in List of W, the window shown active, as the user does: a click on the item
    // leaves it the one selected and the list with the focus.
    bool pickItem(TktMDIChild *W, QTreeWidget *List, QTreeWidgetItem *It)
    {
        return It && activate(W) && testsupport::pickRow(List, It);
    }
    bool pickObject(TfrmObject *W, QTreeWidgetItem *It) { return pickItem(W, W->lstObject, It); }
    // Selects the tree node under the database node by its path of captions ({"s",
    // "INDEX"}) and shows its objects in the list; false when a step is missing.
    static bool showObjects(TfrmObject *w, const QStringList &path)
    {
        QTreeWidgetItem *node = w->pnlTree->lstTree->topLevelItem(0);
        for (const QString &text : path) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; node && i < node->childCount(); ++i)
                if (node->child(i)->text(0) == text)
                    next = node->child(i);
            node = next;
        }
        if (!node)
            return false;
        // The list is shown here and now; the tree's own delayed change would rebuild it a
        // moment later and drop a selection the test makes in between.
        w->pnlTree->SetChangeDetached(true);
        w->pnlTree->lstTree->setCurrentItem(node);
        w->pnlTree->SetChangeDetached(false);
        w->pnlObject->ShowObject(false);
        return true;
    }
    QList<TfrmObject *> connectionWindows() const
    {
        QList<TfrmObject *> list;
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *w = qobject_cast<TfrmObject *>(child))
                list.append(w);
        return list;
    }
    // Answers the next logon dialog as soon as it is shown (after it was filled).
    static void whenLogonDialogShows(std::function<void(TfrmLogon *)> answer)
    {
        testsupport::whenModalShows<TfrmLogon>(std::move(answer));
    }
    // The frame shown and active, as the user has it in front. Its first paint's logon
    // question is asked and answered No here, not at a paint a busy machine brings later
    // into the middle of the test.
    void showActiveFrame()
    {
        whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
        frame->FormPaint();
        showFrame();
        ASSERT_TRUE(testsupport::activateWindow(frame.get()));
    }
};
