// The load test against the test server: every session runs the commands once on a
// connection of its own, a failing command is counted and told once, the chart's points
// read back, and a window closed while its sessions run leaves no session behind.
#include "monitorfixture.h"

#include "controls/fmemo.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "editor/ktmemo.h"
#include "monitor/fdbtest.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

class DBTestWindow : public MonitorTest {
protected:
    static bool waitFor(const std::function<bool()> &Done, int Ms = 30000) { return QTest::qWaitFor(Done, Ms); }
    TfrmDBTest *open(int Sessions, const QStringList &Commands, bool IgnoreErrors)
    {
        TfrmDBTest *w = TfrmDBTest::ShowWindow(conn);
        w->txtSesCount->setText(QString::number(Sessions));
        w->spnTime->setValue(0);
        w->chkError->setChecked(IgnoreErrors);
        w->SetCommandTexts(Commands);
        return w;
    }
};

TEST_F(DBTestWindow, SessionsRunTheCommandsAndTheChartCountsThem)
{
    ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS load_t; CREATE TABLE load_t (session text, n int)"_s));
    TfrmDBTest *w = open(5,
                         {u"INSERT INTO load_t SELECT current_setting('application_name'), 1"_s, QString(),
                          u"SELECT * FROM load_t\r\n/"_s, u"INSERT INTO load_t SELECT current_setting('application_name'), 2;"_s},
                         true);
    EXPECT_EQ(w->windowTitle(), u"DB負荷テスト - "_s + conn->ConnectionParam(u"User_Name"_s) + u" @ "_s + db->name());
    EXPECT_EQ(w->grdCommand->Cells(0, 2), u"2"_s);
    EXPECT_EQ(w->grdCommand->Cells(0, 5), QString());
    w->actExec->trigger();
    ASSERT_TRUE(waitFor([w] { return w->TestFinished; })) << w->txtLog->GetText().toStdString();
    EXPECT_FALSE(w->TestCancelled);
    EXPECT_EQ(w->FinishedCount(), 5);
    EXPECT_TRUE(w->txtLog->GetText().startsWith(u"負荷テストが完了しました。"_s)) << w->txtLog->GetText().toStdString();
    EXPECT_TRUE(w->txtLog->GetText().contains(u"  うち処理完了数 : 5"_s));
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM load_t"_s), u"10"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(DISTINCT session) FROM load_t"_s), u"5"_s);
    EXPECT_EQ(db->scalar(u"SELECT min(session) || '-' || max(session) FROM load_t"_s), u"SESSION0-SESSION4"_s);
    const QList<QPointF> points = w->chtPerform->points();
    ASSERT_GE(points.size(), 2);
    EXPECT_EQ(points.first(), QPointF(0, 0));
    EXPECT_EQ(points.last().y(), 5);
    for (int i = 1; i < points.size(); ++i)
        EXPECT_GE(points[i].x(), points[i - 1].x());
    EXPECT_TRUE(w->mnuOutputExcel->isEnabled());
    EXPECT_TRUE(w->grdCommand->isEnabled());
}

// The sessions log on to the connection chosen in the box, which the caption then names.
TEST_F(DBTestWindow, TheSessionsGoToTheConnectionChosenInTheBox)
{
    ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS load_who; CREATE TABLE load_who (who text)"_s));
    TfrmObject *second = logonAsNewRole(u"dbt_second"_s, u"GRANT INSERT ON load_who TO %1"_s);
    ASSERT_NE(second, nullptr);
    const QString role = ownRole(u"dbt_second"_s);

    TfrmDBTest *w = open(2, {u"INSERT INTO load_who SELECT current_user"_s}, false);
    EXPECT_EQ(w->OwnerForm(), conn);
    EXPECT_THROW(TfrmDBTest::ShowWindow(conn), EAbort);
    ASSERT_EQ(w->cmbDBName->count(), 2);
    const int target = IndexOfConnection(w->cmbDBName, second);
    ASSERT_GE(target, 0);
    // The box has the focus as after a Tab to it (a click would open its list).
    ASSERT_TRUE(activate(w));
    w->cmbDBName->setFocus(Qt::TabFocusReason);
    testsupport::keyTo(w, target > w->cmbDBName->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(w->cmbDBName->currentIndex(), target);
    EXPECT_EQ(w->OwnerForm(), second);
    EXPECT_EQ(w->windowTitle(), u"DB負荷テスト - "_s + role + u" @ "_s + db->name());
    // Now opened for the second connection, the window is this one.
    EXPECT_THROW(TfrmDBTest::ShowWindow(second), EAbort);

    w->actExec->trigger();
    ASSERT_TRUE(waitFor([w] { return w->TestFinished; })) << w->txtLog->GetText().toStdString();
    EXPECT_EQ(db->scalar(u"SELECT string_agg(DISTINCT who, ',') || ' ' || count(*) FROM load_who"_s), role + u" 2"_s);
}

TEST_F(DBTestWindow, AFailingCommandIsToldOnceWithItsRowAndTheRestGoOn)
{
    TfrmDBTest *w = open(3, {u"SELECT 1"_s, QString(), u"SELECT * FROM load_missing"_s, u"SELECT 2"_s}, false);
    w->actExec->trigger();
    // The report cancels the run: sessions not yet started never start, those started go
    // on to the end of their list (on a busy machine the error may come before all three).
    ASSERT_TRUE(waitFor([w] { return w->TestFinished && w->FinishedCount() == w->StartedCount(); }));
    EXPECT_GE(w->StartedCount(), 1);
    EXPECT_LE(w->StartedCount(), 3);
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().Text.startsWith(u"コマンドNO:3"_s)) << sink.last().Text.toStdString();
    EXPECT_TRUE(w->TestCancelled);

    // Ignoring errors, the same test completes.
    w->chkError->setChecked(true);
    w->actExec->trigger();
    ASSERT_TRUE(waitFor([w] { return w->TestFinished; }));
    EXPECT_FALSE(w->TestCancelled);
    EXPECT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(w->txtLog->GetText().startsWith(u"負荷テストが完了しました。"_s));
}

TEST_F(DBTestWindow, ClosingWhileSessionsRunLeavesNoSession)
{
    // The statistics count a statement once it has finished: a cancelled one never.
    ASSERT_TRUE(db->exec(u"CREATE EXTENSION IF NOT EXISTS pg_stat_statements"_s));
    TfrmDBTest *w = open(4, {u"SELECT pg_sleep(30) AS closing_mark"_s}, true);
    w->actExec->trigger();
    ASSERT_TRUE(waitFor([this] {
        return db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE 'SESSION%' "
                          "AND query LIKE '%pg_sleep%'"_s) == u"4";
    }, 10000));
    QPointer<TfrmDBTest> gone = w;
    delete w;
    EXPECT_TRUE(gone.isNull());
    // The sleeps were cancelled, not waited out.
    EXPECT_EQ(db->scalar(u"SELECT coalesce(sum(calls), 0) FROM pg_stat_statements WHERE query LIKE '%closing_mark%' "
                         "AND dbid = (SELECT oid FROM pg_database WHERE datname = current_database())"_s),
              u"0"_s);
    ASSERT_TRUE(waitFor([this] {
        return db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE 'SESSION%'"_s) == u"0";
    }, 5000));
}

TEST_F(DBTestWindow, ACommandOfSeveralLinesIsEditedInTheLongTextDialog)
{
    TfrmDBTest *w = open(1, {u"SELECT 1"_s}, false);
    const auto close = qScopeGuard([w] { w->close(); });
    const struct {
        const char *Name;
        int Row;
        bool Ok;
        QString Typed;
        QStringList After;
    } cases[] = {
        {"OK with a new text replaces the command", 1, true, u"SELECT 2\nFROM t"_s, {u"SELECT 2\nFROM t"_s, {}}},
        {"cancel keeps it", 1, false, u"DROP TABLE x"_s, {u"SELECT 2\nFROM t"_s, {}}},
        {"a text in the entry row adds a new entry row", 2, true, u"SELECT 3"_s,
         {u"SELECT 2\nFROM t"_s, u"SELECT 3"_s, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(w->grdCommand->FocusCell(1, c.Row));
        QTimer::singleShot(0, [&c] {
            auto *dialog = qobject_cast<TfrmMemo *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(dialog->chkNull->isVisible());
            dialog->txtComment->SetText(c.Typed);
            (c.Ok ? dialog->btnOk : dialog->btnCancel)->click();
        });
        w->grdCommand->OnEditButtonClick(w->grdCommand);
        QStringList rows;
        for (int r = 1; r < w->grdCommand->RowCount(); ++r)
            rows << w->grdCommand->Cells(1, r).replace(u"\r\n"_s, u"\n"_s);
        EXPECT_EQ(rows, c.After);
        EXPECT_EQ(w->grdCommand->Cells(0, 1), u"1"_s);
    }
}

// スクリプト読み込み through its button and the file dialog, as the user loads a script: one
// that is not clean text in the encoding chosen is told with where it stops being text; a
// No keeps the commands, a Yes loads the whole script with what could not be read marked.
TEST_F(DBTestWindow, AScriptThatIsNotCleanTextIsToldAndLoadedOnlyOnAYes)
{
    QTemporaryDir dir;
    const QChar bad(QChar::ReplacementCharacter);
    const struct {
        const char *what;
        QByteArray bytes;
        QString told;
        QStringList loaded;
    } cases[] = {
        {"Latin-1 letters", "select 'caf\xE9'\n/\nselect 2\n", u"UTF-8 のテキストではありません（1 行目のバイト 0xE9）"_s,
         {u"select 'caf"_s + bad + u"'"_s, u"select 2"_s}},
        {"a NUL byte", QByteArray("select 1") + '\0' + QByteArray("\n/\nselect 2\n"),
         u"1 行目に NUL 文字があります（全 1 個）"_s, {u"select 1"_s + bad, u"select 2"_s}},
    };
    TfrmDBTest *w = open(1, {}, false);
    const auto close = qScopeGuard([w] { w->close(); });
    // The frame shown asks for no logon of its own.
    const TLogonWindowHandler logon = SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
    const auto restore = qScopeGuard([logon] { SetLogonWindowHandler(logon); });
    showFrame();
    ASSERT_TRUE(testsupport::activateChild(*frame, w));
    auto *load = w->findChild<QWidget *>(u"btnTrace"_s);
    ASSERT_NE(load, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(u"script.sql"_s);
        SaveBinaryFile(file, c.bytes);
        w->SetCommandTexts({});
        for (const int answer : {IDNO, IDYES}) {
            const qsizetype asked = sink.requests().size();
            sink.answerWith(answer);
            testsupport::typeIntoFileDialog(file);
            testsupport::click(load);
            ASSERT_TRUE(QTest::qWaitFor([&] { return sink.requests().size() > asked; }, testsupport::kActiveWaitMs))
                << "nothing was said";
            EXPECT_TRUE(sink.last().Text.contains(c.told)) << sink.last().Text.toStdString();
            EXPECT_EQ(w->CommandTexts(), answer == IDYES ? c.loaded : QStringList());
        }
    }
}

TEST_F(DBTestWindow, ASessionCountBelowOneIsRefused)
{
    TfrmDBTest *w = open(0, {u"SELECT 1"_s}, true);
    w->actExec->trigger();
    EXPECT_EQ(sink.last().Text, u"接続数は0以上の整数で入力してください。"_s);
    EXPECT_FALSE(w->pnlExec->isVisible());
}

} // namespace
