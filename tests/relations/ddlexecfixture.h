// A connection window on the test server for the tests that run scripts through the
// execution window: whatever window a test leaves open is closed (its question answered
// Yes) and gone before the next test.
#pragma once

#include "connection/connfixture.h"

#include "relations/execwatch.h"
#include "relations/fddlexec.h"

#include <memory>

class DDLExecTest : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;

    void SetUp() override
    {
        ConnectionTest::SetUp();
        m_execWatch = std::make_unique<ExecWindowWatch>(sink);
        conn = logon();
        ASSERT_NE(conn, nullptr);
    }
    void TearDown() override
    {
        if (TfrmDDLExec *w = TfrmDDLExec::Current()) {
            sink.answerWith(IDYES);
            w->close();
        }
        TfrmDDLExec::WaitProc();
        m_execWatch.reset();
        ConnectionTest::TearDown();
    }
    // The open windows of one class, in the frame's order.
    template <class T>
    QList<T *> windowsOf() const
    {
        QList<T *> list;
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *w = qobject_cast<T *>(child))
                list.append(w);
        return list;
    }
    // Frees the open windows of one class without their questions.
    template <class T>
    void releaseAll()
    {
        for (T *w : windowsOf<T>()) {
            w->SetModified(false);
            w->Release();
        }
    }
    bool committed(const QString &table) const
    {
        return db->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = '%1'").arg(table)) == u"1";
    }

private:
    std::unique_ptr<ExecWindowWatch> m_execWatch;
};
