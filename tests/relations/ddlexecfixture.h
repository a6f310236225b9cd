// A connection window on the test server for the tests that run scripts through the
// execution window: whatever window a test leaves open is closed (its question answered
// Yes) and gone before the next test.
#pragma once

#include "connection/connfixture.h"
#include "support/activeframe.h"
#include "support/scopedvalue.h"

#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "relations/execwatch.h"
#include "relations/fddlexec.h"
#include "relations/fddlprev.h"

#include <QListWidget>
#include <QTest>
#include <QTimer>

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
    // The compile started by a click on Button with the DDL preview on, as the user meets
    // it: the text the preview showed (empty when none showed), started with its OK button.
    static QString compileByClick(QWidget *Button)
    {
        const testsupport::ScopedValue<bool> show(Option.ShowDDL, true);
        QString shown;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&shown] {
            if (auto *preview = qobject_cast<TfrmDDLPreview *>(QApplication::activeModalWidget())) {
                shown = preview->txtLog->GetText();
                testsupport::click(preview->btnOK);
            }
        });
        poll.start();
        testsupport::click(Button);
        TfrmDDLExec::WaitProc();
        return shown;
    }
    // The user's click on the column Column in an editor's list of its table's columns, then
    // on the button that adds it to the keys.
    static void clickKeyColumn(QListWidget *Columns, QWidget *Add, const char *Column)
    {
        testsupport::showPageOf(Columns);
        Columns->clearSelection();
        const QList<QListWidgetItem *> found = Columns->findItems(QString::fromUtf8(Column), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << Column;
        testsupport::click(Columns->viewport(), Columns->visualItemRect(found.first()).center());
        testsupport::click(Add);
    }
    // The compile of the active editor chosen from the frame's menu, as the user does, until
    // its run has ended. With Preview the DDL preview is expected: its text is returned and its
    // OK clicked.
    QString compileFromMenu(bool Preview)
    {
        QString shown;
        if (Preview)
            testsupport::whenModalShows<TfrmDDLPreview>([&shown](TfrmDDLPreview *p) {
                shown = p->txtLog->GetText();
                testsupport::click(p->btnOK);
            });
        EXPECT_TRUE(testsupport::chooseMenuItem(*frame, QStringLiteral("actCompile")));
        EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Current() == nullptr; }, testsupport::kActiveWaitMs));
        return shown;
    }
    bool committed(const QString &table) const
    {
        return db->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = '%1'").arg(table)) == u"1";
    }

private:
    std::unique_ptr<ExecWindowWatch> m_execWatch;
};
