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
#include "core/ktoptions.h"
#include "relations/fddlexec.h"
#include "relations/ftable.h"
#include "relations/tablesql.h"
#include "security/flists.h"
#include "support/scopedvalue.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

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

// A loop over chosen objects whose third statement waits on another session's lock,
// stopped by a close that asks "処理を中断しますか？", answered はい: the loop's end message,
// what was done and what was not, comes before anything closes and stays until the user
// has read it. With auto-commit off the close then asks about the uncommitted work; いいえ
// keeps the window.
enum class StopBy { WindowCloseBox, FrameClose };

class StopByClose : public HeldLock {
protected:
    // The boxes the program asked, in order, each with whether the connection window was
    // still there when it came; every box is a real one, answered through its window.
    struct TShown {
        QString Text;
        bool WindowThere;
    };
    void SetUp() override
    {
        HeldLock::SetUp();
        window = conn;
        ownPid = QString::number(conn->dbsMain.BackendPID());
        SetMessageSink([this](TMessageRequest &Request) {
            shown.append({Request.Text, !window.isNull()});
            TktMessageDialog box(Request, QApplication::activeWindow());
            ExecModal(box);
            Request.Checks = box.checkStates();
            return box.answer();
        });
    }
    // The message box in front, with its text, or null.
    static QDialog *messageBox(QString &Text)
    {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QStringLiteral("MessageDialog") || !box->isVisible())
            return nullptr;
        auto *label = box->findChild<QLabel *>(QStringLiteral("Message"));
        Text = label ? label->text() : QString();
        return box;
    }
    // The program's session waits for a lock.
    bool waitingOnLock()
    {
        return otherScalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted AND pid = ") + ownPid)
            != QStringLiteral("0");
    }
    // The list of the window a loop runs in, shown and active, with the rows named Names
    // (all of them when empty) selected and the focus.
    bool chooseRows(QTreeWidget *List, const QStringList &Names = {})
    {
        if (!activateWindow(List->window()))
            return false;
        List->setFocus();
        List->clearSelection();
        for (int i = 0; i < List->topLevelItemCount(); ++i)
            if (Names.isEmpty() || Names.contains(List->topLevelItem(i)->text(0)))
                List->topLevelItem(i)->setSelected(true);
        return true;
    }
    // The Count objects Sql makes, listed under the tree node Path and all chosen, the
    // connection window in front; null when a step failed.
    TktListView *chooseAllOf(const QString &Sql, const QStringList &Path, int Count)
    {
        if (!db->exec(Sql) || !activateChild(*frame, conn))
            return nullptr;
        conn->ShowTree();
        if (!showObjects(Path))
            return nullptr;
        TktListView *list = conn->pnlObject->lstObject;
        const bool listed = QTest::qWaitFor(
            [&] { return conn->ObjectListSettled() && list->topLevelItemCount() == Count; }, kActiveWaitMs);
        return listed && chooseRows(list) ? list : nullptr;
    }
    // Start runs the loop; its question Question is answered はい, the close comes By once a
    // statement waits, the stop question is answered はい and the end message EndText read.
    // With auto-commit off the question about the uncommitted work is answered いいえ.
    // False when a step did not come.
    bool stopByClose(const std::function<void()> &Start, const QString &Question, StopBy By, bool AutoCommit,
                     const QString &EndText)
    {
        enum { Asking, Waiting, Stopping, Ending, Uncommitted, Ended } stage = Asking;
        const auto answer = [](QDialog *Box, const QString &Caption) {
            if (QPushButton *b = button(Box, Caption))
                later([b] { click(b); });
            else
                ADD_FAILURE() << "no button " << Caption.toStdString();
        };
        QMdiSubWindow *sub = conn->SubWindow();
        runLoop(Start, [&] {
            stepAt = stage;
            QString text;
            QDialog *box = messageBox(text);
            if (box && !activateWindow(box))
                return false;
            switch (stage) {
            case Asking:
                if (box && text == Question) {
                    answer(box, QStringLiteral("はい(&Y)"));
                    stage = Waiting;
                }
                return false;
            case Waiting:
                if (!box && waitingOnLock()) {
                    if (By == StopBy::WindowCloseBox)
                        later([sub] { click(sub, closeButtonOf(sub)); });
                    else
                        later([this] { frame->close(); });
                    stage = Stopping;
                }
                return false;
            case Stopping:
                if (box && text == StopQuestion) {
                    answer(box, QStringLiteral("はい(&Y)"));
                    stage = Ending;
                }
                return false;
            case Ending:
                if (box && text == EndText) {
                    // A termination signal meanwhile waits for nobody.
                    if (signalAtEnd)
                        ::kill(::getpid(), SIGTERM);
                    else
                        answer(box, QStringLiteral("OK"));
                    stage = AutoCommit ? Ended : Uncommitted;
                }
                return false;
            case Uncommitted:
                if (box && text.contains(QStringLiteral("コミットしていない変更があります"))) {
                    answer(box, QStringLiteral("いいえ(&N)"));
                    stage = Ended;
                }
                return false;
            case Ended:
                if (box)
                    return false;
                return AutoCommit ? (By == StopBy::WindowCloseBox ? window.isNull() : !frame->isVisible()) : true;
            }
            return false;
        });
        QStringList texts;
        for (const TShown &s : std::as_const(shown))
            texts << s.Text;
        EXPECT_EQ(stage, Ended) << texts.join(u'|').toStdString();
        // The first question, the stop and the end, the window still there; with auto-commit
        // on nothing more.
        EXPECT_EQ(texts.mid(0, 3), QStringList({Question, StopQuestion, EndText}));
        EXPECT_TRUE(shown.size() >= 3 && shown.at(2).WindowThere);
        if (AutoCommit) {
            EXPECT_EQ(texts.size(), 3) << texts.join(u'|').toStdString();
        }
        otherScalar(QStringLiteral("ROLLBACK"));
        return stage == Ended;
    }

    QList<TShown> shown;
    QPointer<TfrmObject> window;
    bool signalAtEnd = false;
};

// The delete of ten chosen tables, by either close, in either commit mode: what was not
// dropped stays listed and chosen when the window stays.
struct TDeleteStopCase {
    StopBy By;
    bool AutoCommit;
};

class StopADeleteByClose : public StopByClose, public ::testing::WithParamInterface<TDeleteStopCase> {};

TEST_P(StopADeleteByClose, TheEndMessageComesBeforeTheClose)
{
    const TDeleteStopCase c = GetParam();
    // As the option dialog sets it: the session begins the transaction with the next statement.
    testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, c.AutoCommit);
    frame->UpdateToCommitChanged(true);
    testsupport::ScopedValue<bool> ignore(Option.DelErr, true);
    TktListView *list = chooseAllOf(QStringLiteral("DROP SCHEMA IF EXISTS stop CASCADE; CREATE SCHEMA stop;"
                                                   " DO $$ BEGIN FOR i IN 1..10 LOOP EXECUTE format('CREATE TABLE"
                                                   " stop.c%s (x int)', lpad(i::text, 3, '0')); END LOOP; END $$"),
                                    {QStringLiteral("stop")}, 10);
    ASSERT_NE(list, nullptr);
    otherScalar(QStringLiteral("BEGIN"));
    otherScalar(QStringLiteral("LOCK TABLE stop.c003 IN ACCESS SHARE MODE"));
    stopByClose([this] { keyTo(conn, Qt::Key_Delete); }, QStringLiteral("オブジェクトを削除しますか？"), c.By,
                c.AutoCommit,
                QStringLiteral("処理を中断しました。2 個のオブジェクトを削除しました。8 個のオブジェクトは削除していません。"));
    if (c.AutoCommit) {
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class"
                                            " WHERE relnamespace = 'stop'::regnamespace")),
                  QStringLiteral("c003,c004,c005,c006,c007,c008,c009,c010"));
        return;
    }
    // The window stays, its transaction open, the tables not dropped chosen as they were.
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(frame->isVisible());
    QStringList listed, selected;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        listed << list->topLevelItem(i)->text(0);
        if (list->selectionModel()->isRowSelected(i, QModelIndex()))
            selected << list->topLevelItem(i)->text(0);
    }
    const QStringList left{"c003", "c004", "c005", "c006", "c007", "c008", "c009", "c010"};
    EXPECT_EQ(listed, left);
    EXPECT_EQ(selected, left);
    EXPECT_TRUE(conn->dbsMain.InTransaction());
    conn->dbsMain.Rollback();
}

INSTANTIATE_TEST_SUITE_P(By, StopADeleteByClose,
                         ::testing::Values(TDeleteStopCase{StopBy::WindowCloseBox, true},
                                           TDeleteStopCase{StopBy::WindowCloseBox, false},
                                           TDeleteStopCase{StopBy::FrameClose, true},
                                           TDeleteStopCase{StopBy::FrameClose, false}),
                         [](const auto &Info) {
                             return std::string(Info.param.By == StopBy::WindowCloseBox ? "WindowCloseBox"
                                                                                        : "FrameClose")
                                 + (Info.param.AutoCommit ? "AutoCommit" : "OpenTransaction");
                         });

// The other loops over chosen objects, stopped by the frame's close while their third
// statement waits: the index rebuild of the object list and the drop of the role list.
TEST_F(StopByClose, TheRebuildOfChosenIndexesEndsWithItsMessage)
{
    ASSERT_NE(chooseAllOf(QStringLiteral("DROP SCHEMA IF EXISTS stopi CASCADE; CREATE SCHEMA stopi;"
                                         " DO $$ BEGIN FOR i IN 1..5 LOOP"
                                         " EXECUTE format('CREATE TABLE stopi.t%s (x int)', i);"
                                         " EXECUTE format('CREATE INDEX x%s ON stopi.t%s (x)', i, i); END LOOP; END $$"),
                          {QStringLiteral("stopi"), QStringLiteral("INDEX")}, 5),
              nullptr);
    otherScalar(QStringLiteral("BEGIN"));
    otherScalar(QStringLiteral("LOCK TABLE stopi.t3 IN ROW EXCLUSIVE MODE"));
    stopByClose([this] { chooseMenuItem(*frame, QStringLiteral("actIndexFragment")); },
                QStringLiteral("インデックス再構築を行いますか？"), StopBy::FrameClose, true,
                QStringLiteral("処理を中断しました。2 個のインデックスを再構築しました。3 個のインデックスは再構築していません。"));
}

// A termination signal while the end message waits to be read closes it and the program,
// as any signal does.
TEST_F(StopByClose, ASignalDoesNotWaitForTheEndMessage)
{
    const TktTerminationSignals terminations(frame.get());
    ASSERT_NE(chooseAllOf(QStringLiteral("DROP SCHEMA IF EXISTS stops CASCADE; CREATE SCHEMA stops;"
                                         " CREATE TABLE stops.a (x int); CREATE TABLE stops.b (x int);"
                                         " CREATE TABLE stops.c (x int)"),
                          {QStringLiteral("stops")}, 3),
              nullptr);
    otherScalar(QStringLiteral("BEGIN"));
    otherScalar(QStringLiteral("LOCK TABLE stops.c IN ACCESS SHARE MODE"));
    signalAtEnd = true;
    stopByClose([this] { keyTo(conn, Qt::Key_Delete); }, QStringLiteral("オブジェクトを削除しますか？"),
                StopBy::FrameClose, true,
                QStringLiteral("処理を中断しました。2 個のオブジェクトを削除しました。1 個のオブジェクトは削除していません。"));
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(StopByClose, TheDropOfChosenRolesEndsWithItsMessage)
{
    ASSERT_TRUE(db->exec(QStringLiteral("DO $$ BEGIN FOR i IN 1..5 LOOP"
                                        " EXECUTE format('DROP ROLE IF EXISTS heldlock_r%s', i);"
                                        " EXECUTE format('CREATE ROLE heldlock_r%s', i); END LOOP; END $$")));
    const auto dropRoles = qScopeGuard([] {
        db->exec(QStringLiteral("DO $$ BEGIN FOR i IN 1..5 LOOP"
                                " EXECUTE format('DROP ROLE IF EXISTS heldlock_r%s', i); END LOOP; END $$"));
    });
    testsupport::ScopedValue<bool> ignore(Option.DelErr, true);
    ASSERT_TRUE(activateChild(*frame, conn));
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actAdminUser")));
    auto *roles = waitForActiveChild<TfrmUserList>(*frame);
    ASSERT_NE(roles, nullptr);
    showPageOf(roles->tabRole);
    const QStringList names{"heldlock_r1", "heldlock_r2", "heldlock_r3", "heldlock_r4", "heldlock_r5"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return !roles->lstObject->findItems(names.last(), Qt::MatchExactly).isEmpty(); },
                                kActiveWaitMs));
    ASSERT_TRUE(chooseRows(roles->lstObject, names));
    otherScalar(QStringLiteral("BEGIN"));
    otherScalar(QStringLiteral("ALTER ROLE heldlock_r3 CONNECTION LIMIT 1"));
    stopByClose([roles] { keyTo(roles, Qt::Key_Delete); }, QStringLiteral("オブジェクトを削除しますか？"),
                StopBy::FrameClose, true,
                QStringLiteral("処理を中断しました。2 個のオブジェクトを削除しました。3 個のオブジェクトは削除していません。"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(rolname, ',' ORDER BY rolname) FROM pg_roles"
                                        " WHERE rolname LIKE 'heldlock#_r%' ESCAPE '#'")),
              QStringLiteral("heldlock_r3,heldlock_r4,heldlock_r5"));
}

} // namespace
