// Every road that ends a user's edit of a row, in a table's data page and in the SQL window's
// editable result, walked with real keys and clicks in both commit modes and checked from a
// second session: with auto-commit on, a row written is committed once the road is done and
// the session is idle; with it off, the row waits in the user's transaction and the status
// bar says so. The roads that read the rows again ask first and write nothing. A refused
// write tells what the server still holds.
#include "programfixture.h"
#include "support/trace.h"

#include "controls/flob.h"
#include "controls/fmemo.h"
#include "core/ktstsbar.h"
#include "editor/ktmemo.h"
#include "relations/tabledata.h"

#include <QHeaderView>
#include <QPointer>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

namespace {

using namespace testsupport;

// What a road does with the edit it ends.
enum class Outcome {
    Writes, // the row (or its deletion) goes to the server
    Asks,   // the rows are read again: asked first, and はい gives the edit up
    Keeps,  // the edit stays in its grid, not yet written
};

// How the row's edit is made before the road.
enum class EditBy {
    Typing,   // a cell clicked, the value typed, Enter
    LongText, // the long-text dialog's OK (Ctrl+Enter on the cell)
    Bytes,    // the byte dialog's 内容を削除 (its OK with NULL)
};

// Row 1 as another session reads it: its text, then its bytes.
const QString kRowOne = QStringLiteral("SELECT coalesce((SELECT coalesce(v, 'null') || '|' || coalesce(encode(b, 'hex'), 'null')"
                                       " FROM t8 WHERE id = 1), 'gone')");
const QString kUntouched = QStringLiteral("one|01");

QStringList writesIn(const QStringList &Statements)
{
    QStringList found;
    for (const QString &statement : Statements)
        for (const char *verb : {"UPDATE ", "INSERT ", "DELETE "})
            if (statement.startsWith(QLatin1String(verb), Qt::CaseInsensitive))
                found << statement;
    return found;
}

class RowPost : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        // The text is the last column, so that Tab from it leaves the row.
        StartDatabase(QStringLiteral("rowpost"),
                      QStringLiteral("CREATE TABLE t8 (id int PRIMARY KEY, b bytea, v text);"
                                     "INSERT INTO t8 VALUES (1, '\\x01', 'one'), (2, '\\x02', 'two'), (3, '\\x03', 'three');"
                                     "CREATE TABLE t9 (id int PRIMARY KEY, v text CHECK (v <> 'bad'));"
                                     "INSERT INTO t9 VALUES (1, 'one'), (2, 'two');"
                                     "CREATE TABLE p10 (id int PRIMARY KEY);"
                                     "INSERT INTO p10 VALUES (1);"
                                     "CREATE TABLE t10 (id int PRIMARY KEY, p int REFERENCES p10 DEFERRABLE INITIALLY DEFERRED);"
                                     "INSERT INTO t10 VALUES (1, 1), (2, 1);"));
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The work space list below the windows would hide the last rows of a page.
        ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("mnuWorkSpace")));
    }
    void TearDown() override
    {
        if (!Option.UpdateToCommit) {
            Option.UpdateToCommit = true;
            frame->UpdateToCommitChanged(false);
        }
        ProgramTest::TearDown();
    }

    // The commit mode as the options dialog sets it.
    void commitMode(bool AutoCommit)
    {
        const bool was = std::exchange(Option.UpdateToCommit, AutoCommit);
        frame->UpdateToCommitChanged(was);
    }
    QString sessionState() const
    {
        return db->scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(conn->dbsMain.BackendPID()));
    }
    // The program's session holds a change in its open transaction.
    QString sessionHoldsWrite() const
    {
        return db->scalar(QStringLiteral("SELECT backend_xid IS NOT NULL FROM pg_stat_activity WHERE pid = %1")
                              .arg(conn->dbsMain.BackendPID()));
    }
    QString status() const { return frame->stsMain->PanelText(2); }
    QString committedStatus() const { return conn->TransactionCaption() + QStringLiteral(" レコードの変更をコミットしました。"); }
    QString pendingStatus() const
    {
        return conn->TransactionCaption()
            + QStringLiteral(" レコードの変更はまだコミットされていません（ファイル → コミット で確定、ロールバック で取り消します）。");
    }
    // ファイル → ロールバック, whatever the mode: nothing of a case outlives it.
    void rollBack()
    {
        ASSERT_TRUE(activateChild(*frame, conn));
        ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actDBRollback")));
    }

    // A new SQL window with the text of Lines run from the menu bar, its first result shown.
    TfrmSQL *runLines(const QStringList &Lines)
    {
        if (!chooseMenuItem(*frame, QStringLiteral("actViewSQL")))
            return nullptr;
        TfrmSQL *sql = waitForActiveChild<TfrmSQL>(*frame);
        if (!sql || !activateChild(*frame, sql))
            return nullptr;
        sql->txtSQL->setFocus();
        for (qsizetype i = 0; i < Lines.size(); ++i) {
            if (i > 0)
                keyTo(frame.get(), Qt::Key_Return);
            typeTextTo(frame.get(), Lines[i]);
        }
        if (!chooseMenuItem(*frame, QStringLiteral("actExec"))
            || !QTest::qWaitFor([sql] { return !sql->Running() && sql->fraData->qryData->Active(); }, kActiveWaitMs))
            return nullptr;
        sql->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        return sql;
    }
    // The item of key Item in the record menu that a right click on row 1's indicator opens.
    static void recordMenu(TfraData *Data, Qt::Key Item)
    {
        QHeaderView *records = Data->grdData1->recordHeader();
        const int logical = recNoOf(Data, 1) - 1;
        click(records->viewport(),
              QPoint(records->width() / 2, records->sectionViewportPosition(logical) + records->sectionSize(logical) / 2),
              Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kActiveWaitMs));
        keyTo(QApplication::activePopupWidget(), Item);
    }
    void editRowOne(TfraData *Data, EditBy How)
    {
        switch (How) {
        case EditBy::Typing:
            clickRecord(Data, 1, 2);
            typeTextTo(frame.get(), QStringLiteral("P1"));
            keyTo(frame.get(), Qt::Key_Return);
            break;
        case EditBy::LongText:
            clickRecord(Data, 1, 2);
            whenModalShows<TfrmMemo>([](TfrmMemo *dialog) {
                ASSERT_TRUE(activateWindow(dialog));
                keyTo(dialog, Qt::Key_A, Qt::ControlModifier);
                typeTextTo(dialog, QStringLiteral("P1"));
                click(dialog->btnOk);
            });
            keyTo(frame.get(), Qt::Key_Return, Qt::ControlModifier);
            break;
        case EditBy::Bytes:
            clickRecord(Data, 1, 1);
            whenModalShows<TfrmLob>([this](TfrmLob *dialog) {
                ASSERT_TRUE(activateWindow(dialog));
                QTabBar *tabs = dialog->pagData->tabBar();
                click(tabs, tabs->tabRect(dialog->pagData->indexOf(dialog->tabOther)).center());
                sink.answerWith(IDYES); // 列値に null をセットしますか？
                click(dialog->btnDataDelete);
            });
            keyTo(frame.get(), Qt::Key_Return, Qt::ControlModifier);
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kActiveWaitMs));
        ASSERT_TRUE(activateWindow(frame.get()));
        ASSERT_EQ(Data->qryData->State(), dsEdit);
    }
};

struct Road {
    const char *name;
    Outcome outcome;
    const char *written; // row 1 as another session reads it once the write is committed
    std::function<void()> go;
    EditBy edit = EditBy::Typing;
    bool dataPageOnly = false;
    bool sqlWindowOnly = false;
    // The SQL window's statements for it, the lines of its text split at "|"; the rows of
    // t8 alone by default.
    const char *statement = "select * from t8 order by id";
};

TEST_F(RowPost, EveryRoadThatEndsAnEditLeavesTheServerAsTheCommitModeSays)
{
    TktMDIChild *window = nullptr;
    TfraData *data = nullptr;
    const auto insert = [&] { click(data->btnIns); };
    const auto next = [&] { click(data->btnNext); };
    const auto remove = [&] {
        sink.answerWith(IDOK); // レコードを削除しますか？
        click(data->btnDel);
    };
    const auto sort = [&] {
        sink.answerWith(IDYES);
        QHeaderView *titles = data->grdData1->horizontalHeader();
        click(titles->viewport(), QPoint(titles->sectionViewportPosition(2) + 5, titles->height() / 2));
    };
    const auto runAgain = [&] {
        sink.answerWith(IDYES);
        if (auto *sql = qobject_cast<TfrmSQL *>(window)) {
            click(sql->tolCmd->widgetForAction(sql->actExec));
            ASSERT_TRUE(QTest::qWaitFor([sql] { return !sql->Running() && sql->fraData->qryData->Active(); },
                                        kActiveWaitMs));
        } else {
            click(static_cast<TfrmTable *>(window)->fraTableData->btnExec);
        }
    };
    const auto editorPages = [&] {
        auto *table = static_cast<TfrmTable *>(window);
        QTabBar *tabs = table->pagObject->tabBar();
        click(tabs, tabs->tabRect(table->pagObject->indexOf(table->tabDefine)).center());
        sink.answerWith(IDYES);
        click(tabs, tabs->tabRect(table->pagObject->indexOf(table->tabData)).center());
    };
    const auto resultPages = [&] {
        QTabBar *tabs = static_cast<TfrmSQL *>(window)->pagData->tabBar();
        ASSERT_EQ(tabs->count(), 2);
        click(tabs, tabs->tabRect(1).center());
    };
    const auto close = [&] {
        sink.answerWith(IDYES);
        if (auto *sql = qobject_cast<TfrmSQL *>(window))
            sql->SetModified(false); // the statement typed is not what is asked about here
        keyTo(frame.get(), Qt::Key_X, Qt::AltModifier);
    };
    const Road roads[] = {
        {"+ (レコードの挿入)", Outcome::Writes, "P1|01", insert},
        {"− (レコードの削除)", Outcome::Writes, "gone", remove},
        {"|◀", Outcome::Writes, "P1|01", [&] { click(data->btnFirst); }},
        {"◀", Outcome::Writes, "P1|01", [&] { click(data->btnPrev); }},
        {"▶", Outcome::Writes, "P1|01", next},
        {"▶|", Outcome::Writes, "P1|01", [&] { click(data->btnLast); }},
        {"a click on another row", Outcome::Writes, "P1|01", [&] { clickRecord(data, 2, 2); }},
        {"Tab off the last cell", Outcome::Writes, "P1|01", [&] { keyTo(frame.get(), Qt::Key_Tab); }},
        {"the record menu's レコードの挿入", Outcome::Writes, "P1|01", [&] { recordMenu(data, Qt::Key_I); }},
        {"the record menu's レコードの削除", Outcome::Writes, "gone",
         [&] {
             sink.answerWith(IDOK); // レコードを削除しますか？
             recordMenu(data, Qt::Key_D);
         }},
        {"the long-text dialog's OK, then +", Outcome::Writes, "P1|01", insert, EditBy::LongText},
        {"the byte dialog's 内容を削除, then ▶", Outcome::Writes, "one|null", next, EditBy::Bytes, true},
        {"a title click that sorts", Outcome::Asks, nullptr, sort},
        {"run again (データを表示, 実行)", Outcome::Asks, nullptr, runAgain},
        {"the editor's page switch and back", Outcome::Asks, nullptr, editorPages, EditBy::Typing, true},
        {"the result's page switch", Outcome::Keeps, nullptr, resultPages, EditBy::Typing, false, true,
         "select * from t8 order by id|;|select 1"},
        {"the window's close (Alt+X)", Outcome::Asks, nullptr, close},
    };
    for (const bool autoCommit : {true, false}) {
        commitMode(autoCommit);
        for (const bool sqlWindow : {false, true}) {
            for (const Road &road : roads) {
                if ((road.dataPageOnly && sqlWindow) || (road.sqlWindowOnly && !sqlWindow))
                    continue;
                SCOPED_TRACE(std::string(road.name) + (sqlWindow ? ", SQL window" : ", data page")
                             + (autoCommit ? ", auto-commit on" : ", auto-commit off"));
                if (sqlWindow) {
                    TfrmSQL *sql = runLines(QString::fromUtf8(road.statement).split(u'|'));
                    window = sql;
                    data = sql ? sql->fraData : nullptr;
                } else {
                    data = showRows(QStringLiteral("t8"), false, window);
                }
                ASSERT_NE(data, nullptr);
                const QPointer<TktMDIChild> alive(window);
                ASSERT_TRUE(data->btnUpdate->isChecked());
                editRowOne(data, road.edit);
                if (HasFatalFailure())
                    return;
                const qsizetype asked = sink.requests().size();
                const QStringList sent = StatementsSent(conn->dbsMain, road.go);
                if (HasFatalFailure())
                    return;
                const QStringList written = writesIn(sent);
                switch (road.outcome) {
                case Outcome::Writes:
                    ASSERT_FALSE(written.isEmpty()) << sent.join(u'\n').toStdString();
                    if (autoCommit) {
                        EXPECT_EQ(db->scalar(kRowOne), QLatin1String(road.written));
                        EXPECT_EQ(sessionState(), QStringLiteral("idle"));
                        EXPECT_EQ(status(), committedStatus());
                    } else {
                        EXPECT_EQ(db->scalar(kRowOne), kUntouched);
                        EXPECT_EQ(sessionHoldsWrite(), QStringLiteral("t"));
                        EXPECT_EQ(status(), pendingStatus());
                    }
                    break;
                case Outcome::Asks:
                    EXPECT_TRUE(written.isEmpty()) << written.join(u'\n').toStdString();
                    ASSERT_GT(sink.requests().size(), asked);
                    EXPECT_TRUE(sink.requests().at(asked).Text.startsWith(QStringLiteral("確定していないデータの編集があります。")))
                        << sink.requests().at(asked).Text.toStdString();
                    EXPECT_EQ(db->scalar(kRowOne), kUntouched);
                    if (autoCommit) {
                        EXPECT_EQ(sessionState(), QStringLiteral("idle"));
                    }
                    if (alive) {
                        EXPECT_EQ(data->qryData->State(), dsBrowse);
                    }
                    break;
                case Outcome::Keeps:
                    EXPECT_TRUE(written.isEmpty()) << written.join(u'\n').toStdString();
                    EXPECT_EQ(data->qryData->State(), dsEdit);
                    EXPECT_EQ(db->scalar(kRowOne), kUntouched);
                    break;
                }
                if (alive)
                    closeWindow(alive);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, kActiveWaitMs));
                rollBack();
                EXPECT_EQ(sessionState(), QStringLiteral("idle"));
                // Nothing that was not committed is left behind the rollback.
                EXPECT_EQ(db->scalar(kRowOne), autoCommit && road.outcome == Outcome::Writes
                                                   ? QLatin1String(road.written) : kUntouched);
                ASSERT_TRUE(db->exec(QStringLiteral("SET lock_timeout = '5s'; DELETE FROM t8 WHERE id > 3;"
                                                    "INSERT INTO t8 VALUES (1, '\\x01', 'one') ON CONFLICT (id)"
                                                    " DO UPDATE SET b = EXCLUDED.b, v = EXCLUDED.v")));
            }
        }
    }
}

// A write the server refuses, after a row written before it: with auto-commit on the row
// before is committed and nothing is pending, so the message adds nothing of a transaction;
// with it off the refused write went back alone and the row before still waits. A check
// the server makes only at the commit (a deferred key) is refused with the commit itself.
TEST_F(RowPost, ARefusedWriteSaysWhatTheServerHolds)
{
    const QString pending = UndoneWorkText(QStringLiteral("この操作"));
    const struct {
        const char *name;
        bool autoCommit;
        bool sqlWindow;
        const char *table;
        const char *refused;     // typed into the second row's last cell
        const char *reason;      // in the server's message
        bool notePending;        // the message says the earlier row is still pending
        const char *firstRow;    // the first row as another session reads it afterwards
    } cases[] = {
        {"a check, auto-commit on", true, false, "t9", "bad", "t9_v_check", false, "P1"},
        {"a check, auto-commit on, SQL window", true, true, "t9", "bad", "t9_v_check", false, "P1"},
        {"a check, auto-commit off", false, false, "t9", "bad", "t9_v_check", true, "one"},
        {"a deferred key at the commit, auto-commit on", true, false, "t10", "99", "t10_p_fkey", false, "7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        commitMode(c.autoCommit);
        const QString table = QString::fromLatin1(c.table);
        TktMDIChild *window = nullptr;
        TfraData *data = showRows(table, c.sqlWindow, window);
        ASSERT_NE(data, nullptr);
        const QString firstText = table == QLatin1String("t9") ? QStringLiteral("P1") : QStringLiteral("7");
        // The first row written by +, as the user's report has it.
        if (table == QLatin1String("t10")) {
            ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO p10 VALUES (7) ON CONFLICT DO NOTHING")));
        }
        clickRecord(data, 1, 1);
        typeTextTo(frame.get(), firstText);
        keyTo(frame.get(), Qt::Key_Return);
        click(data->btnIns);
        ASSERT_EQ(data->qryData->State(), dsInsert);
        keyTo(frame.get(), Qt::Key_Escape);
        // The second row's value the server refuses, written by leaving the row.
        clickRecord(data, 2, 1);
        typeTextTo(frame.get(), QString::fromLatin1(c.refused));
        const qsizetype asked = sink.requests().size();
        keyTo(frame.get(), Qt::Key_Up);
        ASSERT_EQ(sink.requests().size(), asked + 1);
        const QString message = sink.last().Text;
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        EXPECT_EQ(message.contains(pending), c.notePending) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("前回のコミット以降"))) << message.toStdString();
        // The refused row stays in its edit, to be corrected or given up.
        EXPECT_EQ(data->qryData->State(), dsEdit);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = 1")
                                 .arg(table == QLatin1String("t9") ? QStringLiteral("v") : QStringLiteral("p"), table)),
                  QLatin1String(c.firstRow));
        EXPECT_EQ(sessionState(), c.autoCommit ? QStringLiteral("idle") : QStringLiteral("idle in transaction"));
        keyTo(frame.get(), Qt::Key_Escape);
        closeWindow(window);
        rollBack();
        ASSERT_TRUE(db->exec(QStringLiteral("SET lock_timeout = '5s'; UPDATE t9 SET v = CASE id WHEN 1 THEN 'one' ELSE 'two' END;"
                                            "UPDATE t10 SET p = 1")));
    }
}

// With auto-commit on, a transaction the user began (BEGIN run in the SQL window) keeps the
// rows written in it until the user ends it, and the status bar says so, as the server has it.
TEST_F(RowPost, ATransactionTheUserBeganKeepsTheRowUntilItEnds)
{
    TfrmSQL *sql = runLines({QStringLiteral("begin"), QStringLiteral(";"), QStringLiteral("select * from t8 order by id")});
    ASSERT_NE(sql, nullptr);
    // The first result page shows the first statement that returns rows.
    TfraData *data = sql->fraData;
    ASSERT_EQ(data->qryData->FieldCount(), 3);
    // The run's BEGIN, which returns no rows, leaves the switch up: 結果を編集可能にする.
    if (!data->btnUpdate->isChecked())
        click(data->btnUpdate);
    ASSERT_TRUE(data->qryData->CanModify());
    editRowOne(data, EditBy::Typing);
    keyTo(frame.get(), Qt::Key_Down);
    EXPECT_EQ(data->qryData->State(), dsBrowse);
    EXPECT_EQ(status(), pendingStatus());
    EXPECT_EQ(db->scalar(kRowOne), kUntouched);
    EXPECT_EQ(sessionHoldsWrite(), QStringLiteral("t"));
    closeWindow(sql);
    ASSERT_TRUE(activateChild(*frame, conn));
    ASSERT_TRUE(chooseMenuItem(*frame, QStringLiteral("actDBCommit")));
    EXPECT_EQ(db->scalar(kRowOne), QStringLiteral("P1|01"));
    EXPECT_EQ(sessionState(), QStringLiteral("idle"));
    ASSERT_TRUE(db->exec(QStringLiteral("UPDATE t8 SET v = 'one' WHERE id = 1")));
}

} // namespace
