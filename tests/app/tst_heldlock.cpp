// The program while a statement waits on a lock another session holds (the table
// editor's compile of a moved column waits on LOCK TABLE … ACCESS EXCLUSIVE behind a
// reader), driven through the windows as the window system hands them clicks and keys:
// 中止 and the questions the wait opens take clicks and Enter, closing the program stops
// the wait, rolls back and ends the program's loop, and so does SIGTERM.
#include "programfixture.h"

#include "controls/ktgrid.h"
#include "core/ktapp.h"
#include "core/ktconst.h"
#include "core/ktmsg.h"
#include "relations/fddlexec.h"
#include "relations/ftable.h"
#include "relations/tablesql.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <csignal>
#include <libpq-fe.h>
#include <unistd.h>

namespace {

using namespace testsupport;

class HeldLock : public ProgramTest {
protected:
    static void SetUpTestSuite() { StartDatabase(QStringLiteral("heldlock"), QString()); }

    void SetUp() override
    {
        ProgramTest::SetUp();
        other = PQconnectdb(db->conninfo().constData());
        ASSERT_EQ(PQstatus(other), CONNECTION_OK);
        // The questions are real boxes here, answered through their window.
        kept = SetMessageSink({});
    }
    void TearDown() override
    {
        SetMessageSink(kept);
        if (other) {
            otherScalar(QStringLiteral("ROLLBACK"));
            PQfinish(other);
        }
        ProgramTest::TearDown();
    }

    QString otherScalar(const QString &Sql)
    {
        PGresult *r = PQexec(other, Sql.toUtf8().constData());
        const QString value = PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
        PQclear(r);
        return value;
    }

    // Table Name with a moved column in its editor, and the other session reading it in an
    // open transaction: the editor's compile will wait.
    TfrmTable *editorWithHeldTable(const QString &Name)
    {
        if (!db->exec(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, a int, b int);"
                                     "INSERT INTO %1 SELECT g, g, g FROM generate_series(1, 10) g;")
                          .arg(Name)))
            return nullptr;
        auto *table = qobject_cast<TfrmTable *>(
            conn->OpenObject(otTable, QStringLiteral("public"), Name, omDefine, false, 0, -1, {}));
        if (!table || !activateChild(*frame, table))
            return nullptr;
        table->grdColumn->FocusCell(cgName, 3);
        table->actColUpExecute();
        ownPid = QString::number(conn->dbsMain.BackendPID());
        otherScalar(QStringLiteral("BEGIN"));
        otherScalar(QStringLiteral("LOCK TABLE %1 IN ACCESS SHARE MODE").arg(Name));
        heldTable = Name;
        return table;
    }

    // The program's session waits for the held table.
    bool waiting()
    {
        return otherScalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = '%1'::regclass "
                                          "AND NOT granted AND pid = %2")
                               .arg(heldTable, ownPid))
            == QStringLiteral("1");
    }

    // The question in front, or null.
    static QDialog *question(const QString &Text)
    {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QStringLiteral("MessageDialog") || !box->isVisible())
            return nullptr;
        auto *label = box->findChild<QLabel *>(QStringLiteral("Message"));
        return label && label->text() == Text ? box : nullptr;
    }
    static QPushButton *button(QDialog *Box, const QString &Caption)
    {
        for (QPushButton *b : Box->findChildren<QPushButton *>())
            if (b->text() == Caption)
                return b;
        return nullptr;
    }

    // Runs the program's event loop, as its main does, with Step called every 20 ms, until
    // Done; false, with the test failed, after the layer's wait.
    bool runLoop(const std::function<void()> &Start, const std::function<bool()> &Step)
    {
        QEventLoop loop;
        bool done = false;
        bool expired = false;
        QTimer tick;
        tick.setInterval(20);
        const QDeadlineTimer deadline(4 * kActiveWaitMs);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!done && Step()) {
                done = true;
                loop.quit();
            } else if (!done && deadline.hasExpired()) {
                // Everything the steps left waiting ends, so that the loop returns.
                QWidget *modal = QApplication::activeModalWidget();
                if (!expired) {
                    expired = true;
                    auto *label = modal ? modal->findChild<QLabel *>(QStringLiteral("Message")) : nullptr;
                    ADD_FAILURE() << "the steps did not come to their end; at step " << stepAt << ", in front: "
                                  << (label ? label->text().toStdString() : modal ? modal->objectName().toStdString() : "nothing");
                    otherScalar(QStringLiteral("ROLLBACK"));
                }
                // Closed from a timer of its own: a question the close opens runs a loop in
                // which this tick goes on and closes that question too.
                if (modal)
                    later([modal = QPointer<QWidget>(modal)] {
                        if (modal)
                            modal->close();
                    });
                else if (TfrmDDLExec *w = TfrmDDLExec::Current())
                    later([w = QPointer<TfrmDDLExec>(w)] {
                        if (w)
                            w->close();
                    });
                else {
                    done = true;
                    loop.quit();
                }
            }
        });
        tick.start();
        QTimer::singleShot(0, Start);
        loop.exec();
        return !expired;
    }

    // An action of a step comes after the step: the question it may open runs a loop of
    // its own, in which the steps must go on.
    static void later(std::function<void()> Action) { QTimer::singleShot(0, std::move(Action)); }

    PGconn *other = nullptr;
    TMessageSink kept;
    QString ownPid;
    QString heldTable;
    int stepAt = 0;   // the step a test's steps have reached, for the failure's message
};

const QString StopQuestion = QStringLiteral("処理を中断しますか？");
const QString CompileQuestion = QStringLiteral("情報が変更されています。コンパイルしますか？");

TEST_F(HeldLock, CancelAndItsQuestionTakeClicksAndEnter)
{
    TfrmTable *table = editorWithHeldTable(QStringLiteral("lockme"));
    ASSERT_NE(table, nullptr);
    enum { Waiting, AskedFirst, WaitingAgain, AskedAgain, Stopped } stage = Waiting;
    // The first question lives until the close that asked it has returned; a click on
    // Cancel before that is a second close inside the first, which is not asked again.
    QPointer<QDialog> firstQuestion;
    runLoop([table] { table->Compile(nullptr); }, [&] {
        TfrmDDLExec *w = TfrmDDLExec::Current();
        stepAt = stage;
        switch (stage) {
        case Waiting:
        case WaitingAgain:
            if (w && w->Running() && !firstQuestion && waiting() && activateWindow(w)) {
                later([button = w->btnCancel] { click(button); });
                stage = stage == Waiting ? AskedFirst : AskedAgain;
            }
            return false;
        case AskedFirst:
            // Enter takes the question's default, いいえ: the wait goes on.
            if (QDialog *box = question(StopQuestion); box && activateWindow(box)) {
                firstQuestion = box;
                later([box] { keyTo(box, Qt::Key_Return); });
                stage = WaitingAgain;
            }
            return false;
        case AskedAgain:
            if (QDialog *box = question(StopQuestion); box && activateWindow(box)) {
                QPushButton *yes = button(box, QStringLiteral("はい(&Y)"));
                EXPECT_NE(yes, nullptr);
                if (yes)
                    later([yes] { click(yes); });
                stage = Stopped;
            }
            return false;
        case Stopped:
            // The confirmed close ends the run and the window.
            return !w;
        }
        return false;
    });
    EXPECT_EQ(stage, Stopped);
    EXPECT_TRUE(table->Modified()) << "the stopped compile keeps the edits";
    EXPECT_FALSE(conn->dbsMain.InTransaction());
    otherScalar(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = 'lockme'::regclass")),
              QStringLiteral("0"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                        "WHERE attrelid = 'lockme'::regclass AND attnum > 0")),
              QStringLiteral("id,a,b"));
    table->SetModified(false);
}

// Closing the program, by its close box or by SIGTERM, while the compile waits: the wait
// stops, the unit is rolled back, the modified editor asks as on any close, the frame
// closes and the program's session ends.
enum class CloseBy { CloseBox, Sigterm };

class HeldLockClose : public HeldLock, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(HeldLockClose, ReleasesTheLockAndEndsTheLoop)
{
    const CloseBy by = GetParam();
    std::unique_ptr<TktTerminationSignals> terminations;
    if (by == CloseBy::Sigterm)
        terminations = std::make_unique<TktTerminationSignals>(frame.get());
    TfrmTable *table = editorWithHeldTable(by == CloseBy::CloseBox ? QStringLiteral("byclose") : QStringLiteral("bysignal"));
    ASSERT_NE(table, nullptr);
    const QString pid = ownPid;
    bool closing = false;
    QStringList asked;
    QPointer<QDialog> answered;
    runLoop([table] { table->Compile(nullptr); }, [&] {
        stepAt = closing ? 1 : 0;
        if (!closing) {
            if (TfrmDDLExec *w = TfrmDDLExec::Current(); w && w->Running() && waiting()) {
                closing = true;
                if (by == CloseBy::CloseBox)
                    later([this] { frame->close(); });
                else
                    ::kill(::getpid(), SIGTERM);
            }
            return false;
        }
        if (QDialog *box = question(StopQuestion); box && box != answered && activateWindow(box)) {
            answered = box;
            asked.append(StopQuestion);
            if (QPushButton *yes = button(box, QStringLiteral("はい(&Y)")))
                later([yes] { click(yes); });
        } else if (QDialog *box = question(CompileQuestion); box && box != answered && activateWindow(box)) {
            answered = box;
            asked.append(CompileQuestion);
            if (QPushButton *no = button(box, QStringLiteral("いいえ(&N)")))
                later([no] { click(no); });
        }
        return !frame->isVisible();
    });
    EXPECT_FALSE(frame->isVisible());
    // The close box asks whether to stop; the signal is that word itself. The editor's own
    // question comes once the wait has ended.
    EXPECT_EQ(asked, by == CloseBy::CloseBox ? QStringList({StopQuestion, CompileQuestion})
                                             : QStringList({CompileQuestion}));
    otherScalar(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = '%1'::regclass").arg(heldTable)),
              QStringLiteral("0"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return otherScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ") + pid)
                == QStringLiteral("0");
        },
        kActiveWaitMs))
        << "the program's session is still there";
}

INSTANTIATE_TEST_SUITE_P(By, HeldLockClose, ::testing::Values(CloseBy::CloseBox, CloseBy::Sigterm),
                         [](const auto &Info) {
                             return std::string(Info.param == CloseBy::CloseBox ? "CloseBox" : "Sigterm");
                         });

} // namespace
