// The performance statistics window against the test server: every counter of
// pg_stat_database on PostgreSQL 15 in its own row, snapshots saved, shown and deleted,
// increments, a damaged and a foreign snapshot, the table and index tabs with their find
// filter, and the stored history count.
#include "monitorfixture.h"

#include "support/scopedvalue.h"

#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "monitor/fperform.h"
#include "monitor/fstatlist.h"
#include "monitor/statsnapshot.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A fixture that points DataDir at a fresh temporary directory before each test, so the snapshots
// a test finds are only those it wrote or saved itself. The tests open the window through open(),
// plant snapshot files with writeSnapshot() and compare the rows found by row() with the values
// stat() reads straight from the server. Files must be written before the window opens or before
// actRefresh is triggered. The deletion dialog is answered by answerStatList(), which has to be
// started before the dialog opens.
class PerformStats : public MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        ASSERT_TRUE(m_data.isValid());
        m_dataDir.emplace(DataDir, m_data.path() + u'/');
    }
    // Returns null when there is no window and also when there is more than one, so the callers'
    // null check catches a duplicate too.
    TfrmPerform *open()
    {
        conn->Action(u"actPerform"_s)->trigger();
        const QList<TfrmPerform *> windows = windowsOf<TfrmPerform>();
        return windows.size() == 1 ? windows.first() : nullptr;
    }
    // Finds a counter by the name in column 1, or returns null. The tests look a row up again for
    // each check instead of keeping the item across a refresh.
    static QTreeWidgetItem *row(TfrmPerform *w, const QString &name)
    {
        for (int i = 0; i < w->lstDbStat->topLevelItemCount(); ++i)
            if (w->lstDbStat->topLevelItem(i)->text(1) == name)
                return w->lstDbStat->topLevelItem(i);
        return nullptr;
    }
    // The expression goes into the SQL as it stands, so it can be a plain column or a call such as
    // TO_CHAR. The value is read at the moment of the call, so exact comparison suits only
    // counters that don't move meanwhile.
    QString stat(const QString &expression) const
    {
        return db->scalar(u"SELECT %1 FROM pg_stat_database WHERE datname = current_database()"_s.arg(expression));
    }
    // The bytes are written unchanged: one counter a line, name, tab, value, CRLF. The file is
    // closed when f goes out of scope, so its content is complete before a window reads it.
    static void writeSnapshot(const QString &name, const QByteArray &data)
    {
        QDir().mkpath(SnapshotFolder());
        QFile f(SnapshotFolder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Answers the deletion dialog by checking the entries Checked and pressing Button.
    static void answerStatList(const QList<int> &Checked, const char *Button, QStringList *Shown)
    {
        // The dialog is modal, so trigger() doesn't return until it closes. The timer is therefore
        // started first and fires inside the dialog's own event loop. Shown must outlive that.
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, Checked, Button, Shown] {
            auto *dialog = qobject_cast<TfrmStatList *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the click so that no later tick answers again. The timer is running
            // this very handler, hence deleteLater() instead of delete.
            poll->stop();
            poll->deleteLater();
            // The entries are read before the click, which may close the dialog or remove them.
            for (int i = 0; i < dialog->lstLog->count(); ++i)
                Shown->append(dialog->lstLog->item(i)->text());
            for (int i : Checked)
                dialog->lstLog->item(i)->setCheckState(Qt::Checked);
            dialog->findChild<QPushButton *>(QString::fromLatin1(Button))->click();
        });
        poll->start();
    }

    QTemporaryDir m_data;
    // Declared after m_data and so destroyed before it: the override ends while the directory
    // still exists.
    std::optional<testsupport::ScopedValue<QString>> m_dataDir;
};

TEST_F(PerformStats, EveryCounterInItsOwnRowOnFifteen)
{
    TfrmPerform *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u"パフォーマンス情報 - "_s + conn->ConnectionKey());
    EXPECT_EQ(w->pagStat->currentWidget(), w->tabDbStat);
    // The expected rows come from the server's catalog, in column order; attnum > 0 leaves out the
    // system columns.
    const QStringList names = db->scalar(u"SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                         "WHERE attrelid = 'pg_catalog.pg_stat_database'::regclass AND attnum > 0"_s)
                                  .split(u',');
    ASSERT_EQ(w->lstDbStat->topLevelItemCount(), names.size());
    EXPECT_EQ(w->lstDbStat->topLevelItem(0)->text(0), u"  1"_s);
    EXPECT_EQ(w->lstDbStat->topLevelItem(0)->text(1), u"datid"_s);
    EXPECT_EQ(row(w, u"datid"_s)->text(2), stat(u"datid"_s));
    EXPECT_EQ(row(w, u"datname"_s)->text(2), db->name());
    // The counters PostgreSQL 14 added before stats_reset land in their own rows.
    EXPECT_EQ(row(w, u"stats_reset"_s)->text(2), stat(u"coalesce(TO_CHAR(stats_reset, 'yyyy/mm/dd hh24:mi:ss'), '')"_s));
    // Only a lower bound, as this counter can grow between two reads.
    EXPECT_GE(row(w, u"sessions"_s)->text(2).toLongLong(), 1);
    bool isNumber = false;
    row(w, u"session_time"_s)->text(2).toDouble(&isNumber);
    EXPECT_TRUE(isNumber) << row(w, u"session_time"_s)->text(2).toStdString();
    EXPECT_EQ(row(w, u"deadlocks"_s)->text(2), stat(u"deadlocks"_s));

    // A described counter shows its text below the list; an unknown one shows none.
    w->lstDbStat->setCurrentItem(row(w, u"blks_hit"_s));
    EXPECT_TRUE(w->txtHint->GetText().startsWith(u"読み取りが不要だったディスクブロック数です。"_s));
    w->lstDbStat->setCurrentItem(row(w, u"sessions"_s));
    EXPECT_EQ(w->txtHint->GetText(), QString());
    EXPECT_TRUE(row(w, u"sessions"_s)->icon(0).isNull());
    EXPECT_TRUE(sink.requests().isEmpty());
    // The frame's command must bring up the window already open, not a second one.
    frame->Action(u"actAdminPerform"_s)->trigger();
    EXPECT_EQ(windowsOf<TfrmPerform>(), QList<TfrmPerform *>{w});
}

TEST_F(PerformStats, SnapshotsSavedShownAsIncrementsAndDeleted)
{
    TfrmPerform *w = open();
    ASSERT_NE(w, nullptr);
    sink.answerWith(IDNO);
    w->actSave->trigger();
    EXPECT_EQ(sink.last().Text, u"現在のデータベース統計を保存しますか？"_s);
    EXPECT_TRUE(w->LogFiles().isEmpty());

    sink.answerWith(IDYES);
    w->actSave->trigger();
    EXPECT_EQ(sink.last().Text, u"保存が完了しました。"_s);
    const QStringList files = w->LogFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(IsSnapshotOf(files.first(), db->name()));
    // A save by hand also moves the time of the last automatic save.
    EXPECT_LE(LastAutoSave.secsTo(QDateTime::currentDateTime()), 60);
    const QList<TSnapshotLine> written = LoadSnapshot(files.first());
    // The file has one line per row in list order, so index 1 is datname, the second column of the
    // view.
    ASSERT_EQ(written.size(), w->lstDbStat->topLevelItemCount());
    EXPECT_EQ(written[1], TSnapshotLine(u"datname"_s, db->name()));

    // The snapshot is the fourth column, titled with its date and holding its values.
    ASSERT_EQ(w->lstDbStat->columnCount(), 4);
    EXPECT_EQ(w->lstDbStat->headerItem()->text(3), w->FileNameToDate(files.first()));
    EXPECT_EQ(row(w, u"datname"_s)->text(3), db->name());

    // With increments each column shows the change since the next older one; an older
    // snapshot is added by hand, and texts count as 0.
    const qint64 saved = row(w, u"xact_commit"_s)->text(3).toLongLong();
    // The saved count must exceed the 10 written below, or the expected increment would not be
    // positive.
    ASSERT_GT(saved, 10);
    writeSnapshot(u"DBSTAT"_s + db->name() + u"200001011000.log"_s, "xact_commit\t10\r\ndatname\tbefore\r\n");
    w->actRefresh->trigger();
    const qint64 now = row(w, u"xact_commit"_s)->text(2).toLongLong();
    ASSERT_EQ(w->lstDbStat->columnCount(), 5);
    w->chkInc->click();
    // The oldest column has nothing older to subtract and keeps its 10. With 250 saved, column 3
    // shows 240 and column 2 the current count less 250.
    EXPECT_EQ(row(w, u"xact_commit"_s)->text(4), u"10"_s);
    EXPECT_EQ(row(w, u"xact_commit"_s)->text(3), QString::number(saved - 10));
    // A bound and not an equality, so the check holds even if the counter has grown since it was
    // read.
    EXPECT_GE(row(w, u"xact_commit"_s)->text(2).toLongLong(), now - saved);
    EXPECT_EQ(row(w, u"datname"_s)->text(2), u"0"_s);
    EXPECT_EQ(row(w, u"datname"_s)->text(3), u"0"_s);
    EXPECT_EQ(row(w, u"datname"_s)->text(4), u"before"_s);
    // A counter missing from the snapshot stays blank and is not shown as 0.
    EXPECT_EQ(row(w, u"datid"_s)->text(4), QString());
    // Saving writes the absolute values and keeps the increments on.
    sink.answerWith(IDYES);
    w->actSave->trigger();
    EXPECT_TRUE(w->chkInc->isChecked());
    ASSERT_EQ(w->LogFiles().size(), 3);
    EXPECT_EQ(LoadSnapshot(w->LogFiles().last())[1], TSnapshotLine(u"datname"_s, db->name()));
    // The list runs from oldest to newest, so this removes the handwritten file and the second
    // save. The first save remains, which the deletion below expects.
    QFile::remove(SnapshotFolder() + w->LogFiles().first());
    QFile::remove(SnapshotFolder() + w->LogFiles().last());
    w->chkInc->click();
    ASSERT_EQ(w->lstDbStat->columnCount(), 4);

    // Files of a database whose name begins with this one's are not this one's.
    writeSnapshot(u"DBSTAT"_s + db->name() + u"2202401011000.log"_s, "datid\t1\r\n");
    w->actRefresh->trigger();
    EXPECT_EQ(w->lstDbStat->columnCount(), 4);

    QStringList shown;
    // Closing with an entry checked must delete nothing.
    answerStatList({0}, "btnClose", &shown);
    w->actDelete->trigger();
    EXPECT_EQ(shown, QStringList{w->FileNameToDate(files.first())});
    EXPECT_EQ(w->LogFiles().size(), 1);
    // The helper appends, so the texts of the first dialog are dropped.
    shown.clear();
    answerStatList({0}, "btnDelete", &shown);
    w->actDelete->trigger();
    EXPECT_TRUE(w->LogFiles().isEmpty());
    EXPECT_EQ(w->lstDbStat->columnCount(), 3);
}

TEST_F(PerformStats, FractionalCountersShowTheirIncrements)
{
    // The session times are milliseconds with a fraction.
    writeSnapshot(u"DBSTAT"_s + db->name() + u"200001011000.log"_s,
                  "session_time\t100.250\r\nactive_time\t0.5\r\nxact_commit\t10\r\n");
    TfrmPerform *w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->lstDbStat->columnCount(), 4);
    const QString now = row(w, u"session_time"_s)->text(2);
    ASSERT_TRUE(now.contains(u'.')) << now.toStdString();
    const QString active = row(w, u"active_time"_s)->text(2);
    w->chkInc->click();
    // The result has as many decimals as the more precise operand, and 100.250 has three. A
    // current 250.5 has one, so three are used and the increment reads 150.250.
    const int decimals = std::max(int(now.size() - now.indexOf(u'.') - 1), 3);
    EXPECT_EQ(row(w, u"session_time"_s)->text(2), QString::number(now.toDouble() - 100.25, 'f', decimals));
    // Guards against a fraction being treated as text, which would count as 0.
    EXPECT_NE(row(w, u"session_time"_s)->text(2).toDouble(), 0);
    EXPECT_EQ(row(w, u"session_time"_s)->text(3), u"100.250"_s);
    EXPECT_DOUBLE_EQ(row(w, u"active_time"_s)->text(2).toDouble(), active.toDouble() - 0.5);
    // Whole counters stay whole.
    EXPECT_FALSE(row(w, u"xact_commit"_s)->text(2).contains(u'.')) << row(w, u"xact_commit"_s)->text(2).toStdString();
}

TEST_F(PerformStats, OlderServersSnapshotByNameAndADamagedOneSkippedWithAMessage)
{
    const QString prefix = u"DBSTAT"_s + db->name();
    // Another number of rows: matched by name, unknown names skipped.
    writeSnapshot(prefix + u"202401011000.log"_s, "xact_commit\t7\r\nblks_icache_hit\t9\r\ndatname\told\r\n");
    writeSnapshot(prefix + u"202401021000.log"_s, "this is no snapshot\r\n");
    TfrmPerform *w = open();
    ASSERT_NE(w, nullptr);
    // One message for two files: a snapshot with fewer rows is accepted silently, only the damaged
    // one is reported.
    ASSERT_EQ(sink.requests().size(), 1);
    // The mask keeps the icon bits of the flags, so the buttons don't matter.
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING);
    EXPECT_TRUE(sink.last().Text.contains(prefix + u"202401021000.log"_s));
    ASSERT_EQ(w->lstDbStat->columnCount(), 5);
    // Newest first: the damaged one, empty but titled with its date.
    EXPECT_EQ(w->lstDbStat->headerItem()->text(3), u"24/01/02 10:00"_s);
    EXPECT_EQ(row(w, u"xact_commit"_s)->text(3), QString());
    EXPECT_EQ(w->lstDbStat->headerItem()->text(4), u"24/01/01 10:00"_s);
    EXPECT_EQ(row(w, u"xact_commit"_s)->text(4), u"7"_s);
    EXPECT_EQ(row(w, u"datname"_s)->text(4), u"old"_s);
    EXPECT_EQ(row(w, u"datid"_s)->text(4), QString());

    // The history count: the newest only; 0 shows none, is stored, and reads back as 1.
    w->txtLogCount->SetValueInt(1);
    w->actRefresh->trigger();
    EXPECT_EQ(w->lstDbStat->columnCount(), 4);
    EXPECT_EQ(w->lstDbStat->headerItem()->text(3), u"24/01/02 10:00"_s);
    w->txtLogCount->SetValueInt(0);
    w->actRefresh->trigger();
    EXPECT_EQ(w->lstDbStat->columnCount(), 3);
    w->actExitExecute();
    // No event loop runs here, so the deferred deletion is forced; otherwise the closed window
    // could still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(windowsOf<TfrmPerform>().isEmpty());
    w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->txtLogCount->ValueInt(), 1);
}

TEST_F(PerformStats, TableAndIndexTabsWithTheirFind)
{
    // The quotes keep the capital in Orders, which the search for a lower-case ord needs.
    ASSERT_TRUE(db->exec(u"CREATE TABLE IF NOT EXISTS \"Orders\" (id int PRIMARY KEY); "
                         "CREATE TABLE IF NOT EXISTS border_x (id int); CREATE TABLE IF NOT EXISTS items (id int); "
                         "CREATE INDEX IF NOT EXISTS items_ord_ix ON items (id)"_s));
    TfrmPerform *w = open();
    ASSERT_NE(w, nullptr);
    w->pagStat->setCurrentWidget(w->tabTblIoSTAT);
    EXPECT_FALSE(w->txtLogCount->isVisible() && w->isVisible());
    EXPECT_FALSE(w->actLog->isEnabled());
    EXPECT_EQ(w->lstTblIoStat->headerItem()->text(0), u"ﾃｰﾌﾞﾙOID"_s);
    EXPECT_EQ(w->lstTblIoStat->headerItem()->text(2), u"ﾃｰﾌﾞﾙ名"_s);
    EXPECT_EQ(w->lstTblIoStat->ColumnAlignment(2) & Qt::AlignRight, 0);
    EXPECT_NE(w->lstTblIoStat->ColumnAlignment(3) & Qt::AlignRight, 0);
    EXPECT_EQ(w->lstTblIoStat->topLevelItemCount(),
              db->scalar(u"SELECT count(*) FROM pg_statio_user_tables"_s).toInt());

    // The text is trimmed and matched anywhere in the name, ignoring case. The table items stays
    // out although its index name contains ord.
    w->txtFind->setText(u" ord "_s);
    w->btnFind->click();
    QStringList names;
    for (int i = 0; i < w->lstTblIoStat->topLevelItemCount(); ++i)
        names << w->lstTblIoStat->topLevelItem(i)->text(2);
    // Sorted because the order of the rows is not what is tested; the capital O sorts before b.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Orders"_s, u"border_x"_s}));

    // The access tab pairs its headers with the result by name; a change of tab empties the find.
    w->pagStat->setCurrentWidget(w->tabTblAcStat);
    EXPECT_EQ(w->txtFind->text(), QString());
    const int columns = w->lstTblAcStat->columnCount();
    ASSERT_GT(columns, 20);
    for (int i = 0; i < w->lstTblAcStat->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = w->lstTblAcStat->topLevelItem(i);
        if (item->text(2) != u"Orders")
            continue;
        // From column 3 on the header is itself a column name of the view and can go straight into
        // the query.
        for (int c = 3; c < columns; ++c) {
            const QString column = w->lstTblAcStat->headerItem()->text(c);
            // These are timestamps, whose text depends on how they are formatted.
            if (column.startsWith(u"last_"_s))
                continue;
            EXPECT_EQ(item->text(c),
                      db->scalar(u"SELECT %1 FROM pg_stat_user_tables WHERE relname = 'Orders'"_s.arg(column)))
                << column.toStdString();
        }
    }

    w->pagStat->setCurrentWidget(w->tabIdxIoSTAT);
    EXPECT_EQ(w->lstIdxIoStat->headerItem()->text(4), u"ｲﾝﾃﾞｯｸｽ名"_s);
    w->txtFind->setText(u"ITEMS_ORD"_s);
    // The key press needs an active window and the focus in the find field; Return then searches
    // as the button does.
    ASSERT_TRUE(activate(w));
    testsupport::click(w->txtFind);
    testsupport::keyTo(w, Qt::Key_Return);
    ASSERT_EQ(w->lstIdxIoStat->topLevelItemCount(), 1);
    EXPECT_EQ(w->lstIdxIoStat->topLevelItem(0)->text(4), u"items_ord_ix"_s);
    EXPECT_TRUE(sink.requests().isEmpty());
}

} // namespace
