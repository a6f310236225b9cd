// The wait-event report against the test server, whose public schema holds small
// stand-ins for the wait-state sampling functions: counts per database and event, the
// statements of an event, the range, the refused opening and the connections offered.
#include "monitorfixture.h"

#include "controls/ktcomctrls.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "monitor/feventlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>

using namespace Qt::StringLiterals;

namespace {

// Samples in January and March 2026; one without a wait-event type.
constexpr const char *kWaitStates = R"sql(
CREATE OR REPLACE FUNCTION public.edb_wait_states_data() RETURNS void LANGUAGE sql AS '';
CREATE TABLE IF NOT EXISTS ws_samples (session_id int, query_id bigint, sample_time timestamptz,
                                       wait_event_type text, wait_event text);
TRUNCATE ws_samples;
INSERT INTO ws_samples VALUES
  (1, 10, '2026-01-10 10:00+00', 'LWLock', 'WALWrite'),
  (1, 10, '2026-01-10 10:01+00', 'LWLock', 'WALWrite'),
  (1, 11, '2026-03-10 10:00+00', 'LWLock', 'WALWrite'),
  (2, 12, '2026-03-10 10:00+00', 'Lock', 'relation'),
  (2, 12, '2026-03-10 10:01+00', 'Lock', 'relation'),
  (1, 10, '2026-03-10 10:02+00', NULL, NULL);
CREATE OR REPLACE FUNCTION public.edb_wait_states_samples()
  RETURNS SETOF ws_samples LANGUAGE sql AS 'SELECT * FROM ws_samples';
CREATE OR REPLACE FUNCTION public.edb_wait_states_samples(timestamptz, timestamptz)
  RETURNS SETOF ws_samples LANGUAGE sql AS 'SELECT * FROM ws_samples WHERE sample_time >= $1 AND sample_time < $2';
CREATE OR REPLACE FUNCTION public.edb_wait_states_sessions()
  RETURNS TABLE (session_id int, dbname text, ref_start_ts timestamptz, ref_end_ts timestamptz) LANGUAGE sql
  AS $$ VALUES (1, 'sales', '2026-01-01'::timestamptz, '2027-01-01'::timestamptz),
               (2, 'stock', '2026-01-01', '2027-01-01') $$;
CREATE OR REPLACE FUNCTION public.edb_wait_states_sessions(timestamptz, timestamptz)
  RETURNS TABLE (session_id int, dbname text, ref_start_ts timestamptz, ref_end_ts timestamptz) LANGUAGE sql
  AS 'SELECT * FROM public.edb_wait_states_sessions()';
CREATE OR REPLACE FUNCTION public.edb_wait_states_queries()
  RETURNS TABLE (query_id bigint, query text, ref_start_ts timestamptz, ref_end_ts timestamptz) LANGUAGE sql
  AS $$ VALUES (10::bigint, 'INSERT INTO log VALUES ($1)', '2026-01-01'::timestamptz, '2027-01-01'::timestamptz),
               (11, 'UPDATE log SET n = n + 1', '2026-01-01', '2027-01-01'),
               (12, 'LOCK TABLE stock', '2026-01-01', '2027-01-01') $$;
CREATE OR REPLACE FUNCTION public.edb_wait_states_queries(timestamptz, timestamptz)
  RETURNS TABLE (query_id bigint, query text, ref_start_ts timestamptz, ref_end_ts timestamptz) LANGUAGE sql
  AS 'SELECT * FROM public.edb_wait_states_queries()';
)sql";

class WaitEvents : public MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        ASSERT_TRUE(db->exec(QString::fromUtf8(kWaitStates)));
        conn->g_bPostgresPlus = true;
    }
    void TearDown() override
    {
        db->exec(u"DROP FUNCTION IF EXISTS public.edb_wait_states_data()"_s);
        MonitorTest::TearDown();
    }
    static QList<QStringList> rows(const TktListView *list)
    {
        QList<QStringList> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c)
                cells << list->topLevelItem(i)->text(c);
            out << cells;
        }
        return out;
    }
    TfrmEventList *open()
    {
        TWindowOpenArgs args;
        args.Form = conn;
        try {
            OpenFrameWindow(u"TfrmEventList"_s, args);
        } catch (const EAbort &) {
            // a refused opening ends silently
        }
        const QList<TfrmEventList *> windows = windowsOf<TfrmEventList>();
        return windows.size() == 1 ? windows.first() : nullptr;
    }
};

TEST_F(WaitEvents, CountsPerDatabaseAndEventAndTheirStatements)
{
    TfrmEventList *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u"待機イベント情報 - "_s + conn->ConnectionKey());
    // The default range (the last seven days) holds none of the samples.
    EXPECT_TRUE(rows(w->lstEvent).isEmpty());
    EXPECT_EQ(w->dtpEventDateEnd->date(), QDate::currentDate());
    EXPECT_EQ(w->dtpEventDateSta->date(), QDateTime::currentDateTime().addDays(-7).date());

    w->chkAllTime->click();
    EXPECT_FALSE(w->dtpEventDateSta->isEnabled());
    EXPECT_TRUE(rows(w->lstEvent).isEmpty());   // the box alone does not reload
    w->actRefresh->trigger();
    // Every database of the server; the sample without a wait-event type is not counted.
    EXPECT_EQ(rows(w->lstEvent), (QList<QStringList>{{u"sales"_s, u"LWLock"_s, u"WALWrite"_s, u"3"_s},
                                                     {u"stock"_s, u"Lock"_s, u"relation"_s, u"2"_s}}));

    w->lstEvent->setCurrentItem(w->lstEvent->topLevelItem(0));
    EXPECT_EQ(rows(w->lstQuery), (QList<QStringList>{{u"INSERT INTO log VALUES ($1)"_s, u"2"_s},
                                                     {u"UPDATE log SET n = n + 1"_s, u"1"_s}}));
    w->lstEvent->setCurrentItem(w->lstEvent->topLevelItem(1));
    EXPECT_EQ(rows(w->lstQuery), (QList<QStringList>{{u"LOCK TABLE stock"_s, u"2"_s}}));
    // Cleared, the list keeps the statements of the row that lost the selection.
    w->lstEvent->clearSelection();
    EXPECT_EQ(rows(w->lstQuery), (QList<QStringList>{{u"LOCK TABLE stock"_s, u"2"_s}}));
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(WaitEvents, RangeIsPassedAsChosen)
{
    TfrmEventList *w = open();
    ASSERT_NE(w, nullptr);
    w->dtpEventDateSta->setDate(QDate(2026, 2, 1));
    w->dtpEventDateEnd->setDate(QDate(2026, 4, 1));
    w->actRefresh->trigger();
    // The list keeps its sort order (the database name) whatever the counts.
    EXPECT_EQ(rows(w->lstEvent), (QList<QStringList>{{u"sales"_s, u"LWLock"_s, u"WALWrite"_s, u"1"_s},
                                                     {u"stock"_s, u"Lock"_s, u"relation"_s, u"2"_s}}));
    w->lstEvent->setCurrentItem(w->lstEvent->topLevelItem(0));
    EXPECT_EQ(rows(w->lstQuery), (QList<QStringList>{{u"UPDATE log SET n = n + 1"_s, u"1"_s}}));

    // A start after the end is not refused: nothing lies between.
    w->dtpEventDateSta->setDate(QDate(2026, 4, 1));
    w->dtpEventDateEnd->setDate(QDate(2026, 2, 1));
    w->actRefresh->trigger();
    EXPECT_TRUE(rows(w->lstEvent).isEmpty());
    EXPECT_TRUE(rows(w->lstQuery).isEmpty());
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(WaitEvents, OnlyAdvancedServerConnectionsAreOffered)
{
    TfrmObject *plain = logon();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain, conn);
    TfrmEventList *w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->cmbDBName->count(), 1);
    EXPECT_EQ(w->cmbDBName->itemText(0), conn->ConnectionKey());

    // A connection that qualifies later appears at the next change of the frame's list;
    // closing the window's own connection closes the window.
    plain->g_bPostgresPlus = true;
    plain->DBVer = 110000;
    w->DBChange(nullptr);
    EXPECT_EQ(w->cmbDBName->count(), 2);
    EXPECT_EQ(w->cmbDBName->currentText(), conn->ConnectionKey());
    plain->DBVer = 109999;
    w->DBChange(nullptr);
    EXPECT_EQ(w->cmbDBName->count(), 1);
    conn->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windowsOf<TfrmEventList>().isEmpty());
    conn = nullptr;
}

TEST_F(WaitEvents, WithoutTheSamplingFunctionsTheWindowIsNotOpened)
{
    ASSERT_TRUE(db->exec(u"DROP FUNCTION public.edb_wait_states_data()"_s));
    EXPECT_EQ(open(), nullptr);
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, u"edb_wait_states_dataがpublicスキーマに存在しない為、\r\n表示する事が出来ません。"_s);
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING);
    EXPECT_TRUE(windowsOf<TfrmEventList>().isEmpty());
}

} // namespace
