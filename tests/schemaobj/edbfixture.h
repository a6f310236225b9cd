// The schema object editors on a scripted Advanced Server: a frame with one connection
// window logged on to the fake session, this folder's editors registered; the tests
// script their catalog answers, then let every other statement succeed.
#pragma once

#include "connection/advancedserver.h"
#include "relations/execwatch.h"

#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "schemaobj/schemaobj.h"

#include <memory>

class SchemaEdbTest : public AdvancedServer {
protected:
    TfrmObject *conn = nullptr;

    void SetUp() override
    {
        // Before the frame, which reads the windows' records.
        RegisterSchemaObjectEditors();
        AdvancedServer::SetUp();
        m_execWatch = std::make_unique<ExecWindowWatch>(sink);
        Option.UseLowerName = false;
        script(kEdb14, 140500);
        conn = logon();
        ASSERT_NE(conn, nullptr);
    }
    // After the test's own answers: transaction control and the editors' statements
    // succeed, and the object lists are not read again (the fake has no catalog for them).
    void AnswerTheRest()
    {
        server->SetFailUnscripted(false);
        SetRefreshObjectWindowsHandler([] {});
    }
    // The open windows of one class, in the frame's order.
    template <class T>
    QList<T *> windowsOf() const
    {
        QList<T *> list;
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *w = qobject_cast<T *>(child))
                list << w;
        return list;
    }
    // The statements sent since From, without the catalog reads.
    QStringList sentSince(qsizetype From) const
    {
        QStringList sent = server->Received().mid(From);
        sent.removeIf([](const QString &s) { return s.startsWith(QStringLiteral("SELECT")); });
        return sent;
    }

private:
    std::unique_ptr<ExecWindowWatch> m_execWatch;
};
