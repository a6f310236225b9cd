// Queries against the test server: field kinds and display texts, records fetched
// as they are needed, navigation, bookmarks, views' notifications, parameters.
#include "dbtestutil.h"

#include "platform/db/dbquery.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QTimeZone>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

class Query : public dbtest::DbTest {
protected:
    static void SetUpTestSuite() { createDatabase(u"dbquery"_s); }
    void SetUp() override
    {
        DbTest::SetUp();
        db.ExecSQL(u"SET TimeZone = 'UTC'"_s);
        SetDisplayFormats(u"yyyy/MM/dd"_s, u"HH:mm:ss"_s);
    }
};

struct KindCase {
    const char *name;
    const char16_t *expr;
    TFieldType kind;
    int size;
    const char16_t *asString;
    const char16_t *displayText;
    int displayWidth;
};

class FieldKinds : public Query, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FieldKinds, MapFromServerTypesWithTheirTexts)
{
    const KindCase &c = GetParam();
    TDBQuery q(&db);
    q.Open(u"SELECT "_s + QString::fromUtf16(c.expr) + u" AS v"_s);
    ASSERT_EQ(q.FieldCount(), 1);
    const TDBField *f = q.Fields(0);
    EXPECT_EQ(FieldTypeName(f->DataType()), FieldTypeName(c.kind));
    EXPECT_EQ(f->Size(), c.size);
    EXPECT_EQ(f->AsString(), QString::fromUtf16(c.asString));
    EXPECT_EQ(f->DisplayText(), QString::fromUtf16(c.displayText));
    EXPECT_EQ(f->DisplayWidth(), c.displayWidth);
    EXPECT_EQ(f->Alignment(), IsNumericKind(c.kind) ? Qt::AlignRight : Qt::AlignLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Types, FieldKinds,
    ::testing::Values(
        KindCase{"Smallint", u"7::int2", ftSmallint, 0, u"7", u"7", 6},
        KindCase{"Integer", u"-42", ftInteger, 0, u"-42", u"-42", 11},
        KindCase{"Bigint", u"9007199254740993::int8", ftLargeint, 0, u"9007199254740993",
                 u"9007199254740993", 20},
        KindCase{"Real", u"1.5::float4", ftSingle, 0, u"1.5", u"1.5", 10},
        KindCase{"Double", u"0.1::float8", ftFloat, 0, u"0.1", u"0.1", 15},
        KindCase{"NumericIsBcdAndExact", u"12345678901234567890.123::numeric(30,3)", ftBCD, 0,
                 u"12345678901234567890.123", u"12345678901234567890.123", 32},
        KindCase{"NumericWithoutModifier", u"0.5::numeric", ftBCD, 0, u"0.5", u"0.5", 20},
        KindCase{"Money", u"12.5::money", ftCurrency, 0, u"$12.50", u"$12.50", 12},
        KindCase{"BooleanTrue", u"true", ftBoolean, 0, u"True", u"True", 5},
        KindCase{"BooleanFalse", u"false", ftBoolean, 0, u"False", u"False", 5},
        KindCase{"Char", u"'ab'::char(4)", ftFixedWideChar, 4, u"ab  ", u"ab  ", 4},
        KindCase{"Varchar", u"'日本'::varchar(20)", ftWideString, 20, u"日本", u"日本", 20},
        KindCase{"VarcharWithoutLength", u"'x'::varchar", ftWideMemo, 0, u"x", u"x", 30},
        KindCase{"Text", u"'line1' || chr(10) || 'line2'", ftWideMemo, 0, u"line1\nline2",
                 u"line1\nline2", 30},
        KindCase{"Name", u"'pg_class'::name", ftWideString, 63, u"pg_class", u"pg_class", 63},
        KindCase{"Bytea", u"'\\x4142'::bytea", ftBlob, 0, u"\\x4142", u"(BLOB)", 10},
        KindCase{"Date", u"'2024-01-02'::date", ftDate, 0, u"2024-01-02", u"2024/01/02", 10},
        KindCase{"Time", u"'03:04:05.25'::time", ftTime, 0, u"03:04:05.25", u"03:04:05", 10},
        KindCase{"TimeWithZone", u"'03:04:05+09'::timetz", ftTime, 0, u"03:04:05+09",
                 u"03:04:05", 10},
        KindCase{"Timestamp", u"'2024-01-02 03:04:05.123456'::timestamp", ftDateTime, 0,
                 u"2024-01-02 03:04:05.123456", u"2024/01/02 03:04:05", 18},
        KindCase{"TimestampWithZone", u"'2024-01-02 03:04:05+00'::timestamptz", ftTimeStamp, 0,
                 u"2024-01-02 03:04:05+00", u"2024/01/02 03:04:05", 18},
        KindCase{"InfiniteTimestampStaysAsSent", u"'infinity'::timestamp", ftDateTime, 0,
                 u"infinity", u"infinity", 18},
        KindCase{"BcDateStaysAsSent", u"'0044-03-15 BC'::date", ftDate, 0, u"0044-03-15 BC",
                 u"0044-03-15 BC", 10},
        KindCase{"Interval", u"'1 day 02:00'::interval", ftWideString, 0, u"1 day 02:00:00",
                 u"1 day 02:00:00", 20},
        KindCase{"Uuid", u"'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid", ftGuid, 38,
                 u"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", u"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11",
                 38},
        KindCase{"Json", u"'{\"a\": 1}'::jsonb", ftWideMemo, 0, u"{\"a\": 1}", u"{\"a\": 1}", 30},
        KindCase{"Oid", u"1259::oid", ftLongWord, 0, u"1259", u"1259", 10},
        KindCase{"Array", u"ARRAY[1,2]", ftWideMemo, 0, u"{1,2}", u"{1,2}", 30},
        KindCase{"Null", u"NULL::int", ftInteger, 0, u"", u"", 11}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Query, DisplayTextsFollowTheDisplayFormats)
{
    TDBQuery q(&db);
    q.Open(u"SELECT '2024-01-02 13:04:05'::timestamp AS ts, '2024-01-02'::date AS d"_s);
    SetDisplayFormats(u"dd/MM/yy"_s, u"H:mm"_s);
    EXPECT_EQ(q.FieldByName(u"ts"_s)->DisplayText(), u"02/01/24 13:04"_s);
    EXPECT_EQ(q.FieldByName(u"d"_s)->DisplayText(), u"02/01/24"_s);
    EXPECT_EQ(q.FieldByName(u"TS"_s)->AsDateTime(), QDateTime(QDate(2024, 1, 2), QTime(13, 4, 5)));
}

TEST_F(Query, TypedReadersConvertTheServersText)
{
    TDBQuery q(&db);
    q.Open(u"SELECT 42 AS i, 2.5::float8 AS f, true AS b, '\\x00ff'::bytea AS by, "
           "'2024-02-29'::date AS d, NULL::int AS n"_s);
    EXPECT_EQ(q.FieldByName(u"i"_s)->AsInteger(), 42);
    EXPECT_EQ(q.FieldByName(u"f"_s)->AsFloat(), 2.5);
    EXPECT_TRUE(q.FieldByName(u"b"_s)->AsBoolean());
    EXPECT_EQ(q.FieldByName(u"b"_s)->AsInteger(), 1);
    EXPECT_EQ(q.FieldByName(u"by"_s)->AsBytes(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(q.FieldByName(u"d"_s)->AsDate(), QDate(2024, 2, 29));
    EXPECT_EQ(q.FieldByName(u"d"_s)->Value(), QVariant(QDate(2024, 2, 29)));
    EXPECT_TRUE(q.FieldByName(u"n"_s)->IsNull());
    EXPECT_FALSE(q.FieldByName(u"n"_s)->Value().isValid());
    EXPECT_EQ(q.FieldByName(u"i"_s)->RawText(), QByteArrayView("42"));
    EXPECT_THROW(q.FieldByName(u"nosuch"_s), EDBError);
    EXPECT_EQ(q.FindField(u"nosuch"_s), nullptr);
}

// A value's leading U+FEFF is its own character, not a byte-order mark: each reading of
// the server's text keeps it, and the text sent back gives the server the same bytes.
TEST_F(Query, ALeadingZeroWidthNoBreakSpaceIsTheValuesOwn)
{
    const QString mark(QChar(QChar::ByteOrderMark));
    TDBQuery q(&db);
    q.Open(u"SELECT E'\\uFEFFx'::text AS t, E'\\uFEFFn'::name AS n, E'\\uFEFF'::varchar AS v"_s);
    const struct {
        const char16_t *field;
        QString text;
    } cases[] = {{u"t", mark + u"x"_s}, {u"n", mark + u"n"_s}, {u"v", mark}};
    for (const auto &c : cases) {
        const TDBField *field = q.FieldByName(QString::fromUtf16(c.field));
        EXPECT_EQ(field->AsString(), c.text) << field->FieldName().toStdString();
        EXPECT_EQ(field->DisplayText(), c.text) << field->FieldName().toStdString();
        EXPECT_EQ(field->ServerTextAt(1), c.text) << field->FieldName().toStdString();
        EXPECT_EQ(field->Value(), QVariant(c.text)) << field->FieldName().toStdString();
    }
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT E'\\uFEFFx'"_s).toString(), mark + u"x"_s);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT encode(convert_to(:p, 'UTF8'), 'hex')"_s, {mark + u"x"_s}).toString(),
              u"efbbbf78"_s);
}

TEST_F(Query, RecordsComeAsTheDatasetMoves)
{
    TDBQuery q(&db);
    q.Open(u"SELECT g FROM generate_series(1, 50000) g"_s);
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.Bof());
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_LT(q.RecordCount(), 50000); // not everything at once
    EXPECT_FALSE(q.FetchedAll());
    qint64 sum = 0;
    int rows = 0;
    while (!q.Eof()) {
        sum += q.Fields(0)->AsInteger();
        ++rows;
        q.Next();
    }
    EXPECT_EQ(rows, 50000);
    EXPECT_EQ(sum, qint64(50000) * 50001 / 2);
    EXPECT_EQ(q.RecordCount(), 50000);
    EXPECT_EQ(q.RecNo(), 50000);
    EXPECT_TRUE(q.FetchedAll());
    EXPECT_EQ(q.RowsAffected(), 50000);
}

TEST_F(Query, NavigationMovesLikeADataset)
{
    TDBQuery q(&db);
    q.Open(u"SELECT g FROM generate_series(1, 10) g"_s);
    q.Last();
    EXPECT_EQ(q.RecNo(), 10);
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 10);
    q.Prior();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 9);
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.MoveBy(-3), -3);
    EXPECT_EQ(q.RecNo(), 6);
    EXPECT_EQ(q.MoveBy(100), 4);
    EXPECT_TRUE(q.Eof());
    q.First();
    EXPECT_TRUE(q.Bof());
    q.Prior();
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.RecNo(), 1);
    q.SetRecNo(7);
    EXPECT_EQ(q.Fields(0)->AsInteger(), 7);
    // Any fetched record can be read without moving (grids draw this way).
    EXPECT_EQ(q.Fields(0)->AsStringAt(3), u"3"_s);
    EXPECT_EQ(q.RecNo(), 7);
}

TEST_F(Query, AnEmptyResultIsBothBofAndEof)
{
    TDBQuery q(&db);
    q.Open(u"SELECT 1 AS a WHERE false"_s);
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_TRUE(q.Bof());
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecNo(), 0);
    EXPECT_EQ(q.FieldCount(), 1);
    EXPECT_TRUE(q.Fields(0)->IsNull());
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// A fetch takes the records of a small result that arrived with those it was asked for,
// and the result ends at once. With that read-ahead off it takes no more than as many again,
// and ReadArrived takes the rest when the view asks, asking to be called again while the
// rest is on its way; with it on, ReadArrived leaves a large result as the fetches left it.
TEST_F(Query, ASmallResultEndsWithItsFirstFetchOrWhenItsViewAsks)
{
    const auto readToItsEnd = [](TDBQuery &q) {
        return QTest::qWaitFor([&q] { return !q.ReadArrived(); }, 30000);
    };
    const QString small = u"SELECT g FROM generate_series(1, 300) g"_s;
    TDBQuery ahead(&db);
    ahead.Open(small);
    ahead.FetchTo(10);
    EXPECT_TRUE(ahead.FetchedAll());
    EXPECT_EQ(ahead.RecordCount(), 300);
    ahead.Close();

    TDBQuery later(&db);
    later.SetReadSmallResultAhead(false);
    later.Open(small);
    later.FetchTo(10);
    EXPECT_LE(later.RecordCount(), 20);
    EXPECT_FALSE(later.FetchedAll());
    ASSERT_TRUE(readToItsEnd(later));
    EXPECT_TRUE(later.FetchedAll());
    EXPECT_EQ(later.RecordCount(), 300);
    later.Close();

    // Its last record waits for a lock another session holds: the first ask finds it
    // missing and says to ask again; once it comes, the asks read it and end.
    TDBConnection holder;
    ASSERT_TRUE(dbtest::open(holder, *s_fresh));
    holder.ExecSQL(u"SELECT pg_advisory_lock(7300)"_s);
    TDBQuery late(&db);
    late.SetReadSmallResultAhead(false);
    late.Open(u"SELECT g, repeat('x', 200), CASE WHEN g = 300 THEN pg_advisory_lock_shared(7300)::text END"
              u" FROM generate_series(1, 300) g"_s);
    late.FetchTo(10);
    EXPECT_TRUE(late.ReadArrived());
    EXPECT_TRUE(late.ReadArrived());
    EXPECT_FALSE(late.FetchedAll());
    holder.ExecSQL(u"SELECT pg_advisory_unlock(7300)"_s);
    ASSERT_TRUE(readToItsEnd(late));
    EXPECT_TRUE(late.FetchedAll());
    EXPECT_EQ(late.RecordCount(), 300);
    late.Close();

    TDBQuery large(&db);
    large.Open(u"SELECT g FROM generate_series(1, 50000) g"_s);
    large.FetchTo(10);
    const int read = large.RecordCount();
    EXPECT_FALSE(large.ReadArrived());
    EXPECT_EQ(large.RecordCount(), read);
    EXPECT_FALSE(large.FetchedAll());
}

TEST_F(Query, TheFirstRecordIsThereBeforeTheServerHasFinished)
{
    TDBQuery q(&db);
    // Wide rows, so the server sends each one as it is made; the whole would take over a
    // quarter of an hour. The wait hook stands guard: a layer that waited for all the rows
    // would be stopped after 200 asks (about 10 s) and the test fail, never hang.
    int asks = 0;
    db.SetWaitHook([&] { return ++asks > 200; });
    const auto unhook = qScopeGuard([this] { db.SetWaitHook({}); });
    q.Open(u"SELECT g, repeat('x', 9000) AS pad, pg_sleep(0.005), 'first-' || 'record' "
           "FROM generate_series(1, 200000) g"_s);
    EXPECT_LE(asks, 200);
    EXPECT_EQ(q.Fields(0)->AsInteger(), 1);
    // The server is still making rows while the caller reads the first one.
    TDBConnection watcher;
    ASSERT_TRUE(dbtest::open(watcher, *s_fresh));
    EXPECT_EQ(watcher.ExecSQLScalar(u"SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%first-'' || ''record%' "
                                    "AND state = 'active' AND pid <> pg_backend_pid()"_s)
                  .toInt(),
              1);
    asks = 0;
    q.Close(); // the server is asked to stop; closing does not wait for the rest
    EXPECT_LE(asks, 200);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT 'usable'"_s).toString(), u"usable"_s);
}

// BeginOpen sends at once: the server is seen running the statement before Open is
// called, and Open then gives the same records a plain Open gives.
TEST_F(Query, BeginOpenSendsAtOnceAndOpenWaitsForTheFirstRecord)
{
    const QString sql = u"SELECT g, pg_sleep(CASE WHEN g = 1 THEN 0.5 ELSE 0 END), 'begun-mark' "
                        "FROM generate_series(1, 5000) g"_s;
    TDBQuery q(&db);
    QSignalSpy active(&q, &TDBQuery::activeChanged);
    q.SetSQL(sql);
    q.BeginOpen();
    EXPECT_EQ(active.count(), 0);
    EXPECT_EQ(q.FieldCount(), 0);
    TDBConnection watcher;
    ASSERT_TRUE(dbtest::open(watcher, *s_fresh));
    // Running or, on a busy machine, already done: either way the server has it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return watcher.ExecSQLScalar(u"SELECT count(*) FROM pg_stat_activity"
                                     " WHERE query LIKE '%begun-' || 'mark%'"_s)
                   .toInt() == 1;
    }, 10000));
    q.Open();
    EXPECT_EQ(active.count(), 1);
    ASSERT_EQ(q.FieldCount(), 3);
    QList<int> begun;
    for (; !q.Eof(); q.Next())
        begun << q.Fields(0)->AsInteger();

    TDBQuery plain(&db);
    plain.Open(sql);
    QList<int> opened;
    for (; !plain.Eof(); plain.Next())
        opened << plain.Fields(0)->AsInteger();
    EXPECT_EQ(begun.size(), 5000);
    EXPECT_EQ(begun, opened);
}

// Whatever happens between BeginOpen and Open, Open tells it or gives the records, and
// the session stays usable.
TEST_F(Query, WhatHappensBetweenBeginOpenAndOpen)
{
    const struct {
        const char *name;
        QString sql;
        std::function<void(TDBQuery &)> between;
        int records;           // -1: Open raises
        const char *sqlState;  // of the raised error
    } cases[] = {
        {"nothing", u"SELECT generate_series(1, 3000)"_s, [](TDBQuery &) {}, 3000, ""},
        {"another statement takes the session", u"SELECT generate_series(1, 3000)"_s,
         [this](TDBQuery &) { EXPECT_EQ(db.ExecSQLScalar(u"SELECT 'other'"_s).toString(), u"other"_s); }, 3000,
         ""},
        {"closed: Open sends it again", u"SELECT generate_series(1, 3000)"_s, [](TDBQuery &q) { q.Close(); },
         3000, ""},
        {"a server error", u"SELECT 1 / 0"_s, [](TDBQuery &) {}, -1, "22012"},
        {"the session closed before Open", u"SELECT 1"_s, [this](TDBQuery &) { db.Close(); }, -1, ""},
    };
    for (const auto &c : cases) {
        if (!db.Connected()) {
            ASSERT_TRUE(dbtest::open(db, *s_fresh));
        }
        TDBQuery q(&db);
        QSignalSpy active(&q, &TDBQuery::activeChanged);
        q.SetSQL(c.sql);
        q.BeginOpen();
        c.between(q);
        try {
            q.Open();
            EXPECT_GE(c.records, 0) << c.name << ": no error";
            int records = 0;
            for (; !q.Eof(); q.Next())
                ++records;
            EXPECT_EQ(records, c.records) << c.name;
            EXPECT_EQ(active.count(), 1) << c.name;
        } catch (const EDBError &e) {
            EXPECT_EQ(c.records, -1) << c.name << ": " << e.what();
            EXPECT_EQ(e.SQLState(), QString::fromLatin1(c.sqlState)) << c.name;
            EXPECT_EQ(active.count(), 0) << c.name;
        }
        q.Close();
        if (db.Connected()) {
            EXPECT_EQ(db.ExecSQLScalar(u"SELECT 'usable'"_s).toString(), u"usable"_s) << c.name;
        }
    }
}

// A session that cannot send holds BeginOpen to nothing: the caller hears of it from Open.
TEST_F(Query, BeginOpenWithoutASessionRaisesFromOpen)
{
    TDBConnection closed;
    TDBQuery q(&closed);
    q.SetSQL(u"SELECT 1"_s);
    EXPECT_NO_THROW(q.BeginOpen());
    EXPECT_THROW(q.Open(), EDBError);
    EXPECT_FALSE(q.Active());
}

TEST_F(Query, AnotherStatementTakesTheSessionAndTheDatasetKeepsItsRecords)
{
    TDBQuery q(&db);
    q.Open(u"SELECT g FROM generate_series(1, 30000) g"_s);
    EXPECT_FALSE(q.FetchedAll());
    TDBQuery other(&db);
    other.Open(u"SELECT 'other'"_s);
    EXPECT_EQ(other.Fields(0)->AsString(), u"other"_s);
    EXPECT_TRUE(q.FetchedAll());
    q.Last();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 30000);
}

TEST_F(Query, AViewOfALargeResultStopsReadingWhenAnotherStatementTakesTheSession)
{
    TDBQuery q(&db);
    q.SetStopWhenOvertaken(true);
    q.Open(u"SELECT g FROM generate_series(1, 2000000) g"_s);
    ASSERT_FALSE(q.FetchedAll());
    const int read = q.RecordCount();
    QSignalSpy changed(&q, &TDBQuery::dataSetChanged);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT 'other'"_s).toString(), u"other"_s);
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.FetchStopped());
    EXPECT_GE(q.RecordCount(), read);
    EXPECT_LT(q.RecordCount(), 2000000);
    EXPECT_GE(changed.count(), 1);
    q.Last();
    EXPECT_EQ(q.Fields(0)->AsInteger(), q.RecordCount());

    // A statement that may change rows is read to its end all the same.
    db.ExecSQL(u"CREATE TEMP TABLE overtaken (a int)"_s);
    TDBQuery insert(&db);
    insert.SetStopWhenOvertaken(true);
    insert.Open(u"INSERT INTO overtaken SELECT generate_series(1, 30000) RETURNING a"_s);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM overtaken"_s).toInt(), 30000);
    EXPECT_FALSE(insert.FetchStopped());
    EXPECT_EQ(insert.RecordCount(), 30000);

    // The query's own write finds all its records still there.
    db.ExecSQL(u"CREATE TEMP TABLE edited (id int PRIMARY KEY)"_s);
    db.ExecSQL(u"INSERT INTO edited SELECT generate_series(1, 30000)"_s);
    TDBQuery edit(&db);
    edit.SetStopWhenOvertaken(true);
    edit.Open(u"SELECT id FROM edited"_s);
    ASSERT_FALSE(edit.FetchedAll());
    ASSERT_TRUE(edit.CanModify());
    edit.Delete();
    EXPECT_FALSE(edit.FetchStopped());
    EXPECT_EQ(edit.RecordCount(), 29999);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM edited"_s).toInt(), 29999);
}

TEST_F(Query, ViewsHearOfTheCloseWhileTheRecordsAreStillThere)
{
    TDBQuery q(&db);
    q.Open(u"SELECT 7 AS n"_s);
    int seen = 0;
    QObject::connect(&q, &TDBQuery::aboutToClose, [&] { seen = q.Active() ? q.Fields(0)->AsInteger() : -1; });
    q.Close();
    EXPECT_EQ(seen, 7);
    seen = 0;
    q.Close();
    EXPECT_EQ(seen, 0);
}

TEST_F(Query, AnErrorAfterTheFirstRecordsIsRaisedWhereTheyAreNeeded)
{
    TDBQuery q(&db);
    q.Open(u"SELECT 10 / (20000 - g) FROM generate_series(1, 30000) g"_s);
    EXPECT_EQ(q.Fields(0)->AsInteger(), 0);
    try {
        q.Last();
        FAIL() << "the division by zero went unnoticed";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.SQLState(), u"22012"_s);
    }
    EXPECT_EQ(q.RecordCount(), 19999);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT 'usable'"_s).toString(), u"usable"_s);
}

TEST_F(Query, AStatementWithoutRowsOpensEmpty)
{
    TDBQuery q(&db);
    q.Open(u"CREATE TABLE opened (a int)"_s);
    EXPECT_TRUE(q.Active());
    EXPECT_EQ(q.FieldCount(), 0);
    EXPECT_TRUE(q.Eof());
    q.ExecSQL(u"INSERT INTO opened SELECT generate_series(1, 3)"_s);
    EXPECT_EQ(q.RowsAffected(), 3);
    q.ExecSQL(u"SELECT * FROM opened"_s);
    EXPECT_EQ(q.RowsAffected(), 3);
}

TEST_F(Query, ParametersAreCreatedFromTheTextAndKeepTheirValues)
{
    TDBQuery q(&db);
    q.SetSQL(u"SELECT :a::int + :B::int AS s, :a::int AS a"_s);
    EXPECT_EQ(q.ParamNames(), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(q.CommandKind(), skSelect);
    q.ParamByName(u"a"_s).SetAsInteger(40);
    q.ParamByName(u"b"_s).SetAsString(u"2"_s);
    // Changing the text keeps values of names that stay.
    q.SetSQL(q.SQL() + u" ORDER BY 1"_s);
    q.Open();
    EXPECT_EQ(q.FieldByName(u"s"_s)->AsInteger(), 42);

    q.SetSQL(u"SELECT :c"_s);
    try {
        q.Open();
        FAIL() << "opened without a value";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Message(), dbmsg::missingParamValue(u"C"_s));
    }
    q.ParamByName(u"C"_s).Clear();
    q.ParamByName(u"C"_s).SetDataType(ftInteger);
    q.Open();
    EXPECT_TRUE(q.Fields(0)->IsNull());
}

struct ParamKindCase {
    const char *name;
    TFieldType kind;
    QVariant value;
    const char16_t *type; // pg_typeof on the server
    const char16_t *text; // the value as the server prints it
};

class ParamKinds : public Query, public ::testing::WithParamInterface<ParamKindCase> {};

TEST_P(ParamKinds, AreSentWithTheirTypes)
{
    const ParamKindCase &c = GetParam();
    db.ExecSQL(u"SET TimeZone = 'Asia/Tokyo'"_s);
    TDBQuery q(&db);
    q.SetSQL(u"SELECT pg_typeof(:v)::text AS t, :v::text AS v"_s);
    q.ParamByName(u"v"_s).SetDataType(c.kind);
    q.ParamByName(u"v"_s).SetValue(c.value);
    q.Open();
    EXPECT_EQ(q.FieldByName(u"t"_s)->AsString(), QString::fromUtf16(c.type));
    EXPECT_EQ(q.FieldByName(u"v"_s)->AsString(), QString::fromUtf16(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ParamKinds,
    ::testing::Values(
        ParamKindCase{"Smallint", ftSmallint, QVariant(u"12"_s), u"smallint", u"12"},
        ParamKindCase{"IntegerFromText", ftInteger, QVariant(u" -5 "_s), u"integer", u"-5"},
        ParamKindCase{"Largeint", ftLargeint, QVariant(qint64(1) << 40), u"bigint",
                      u"1099511627776"},
        ParamKindCase{"SerialKind", ftLongWord, QVariant(7), u"bigint", u"7"},
        ParamKindCase{"Float", ftFloat, QVariant(0.1), u"double precision", u"0.1"},
        ParamKindCase{"NumericAsExactText", ftBCD, QVariant(u"12345678901234567890.5"_s),
                      u"numeric", u"12345678901234567890.5"},
        ParamKindCase{"Boolean", ftBoolean, QVariant(u"True"_s), u"boolean", u"true"},
        ParamKindCase{"Date", ftDate, QVariant(QDate(2024, 12, 31)), u"date", u"2024-12-31"},
        ParamKindCase{"DateInDisplayFormat", ftDate, QVariant(u"2024/12/31"_s), u"date",
                      u"2024-12-31"},
        ParamKindCase{"Time", ftTime, QVariant(QTime(23, 59, 1)), u"time without time zone",
                      u"23:59:01"},
        ParamKindCase{"Timestamp", ftTimeStamp, QVariant(u"2024/01/02 03:04:05"_s),
                      u"timestamp without time zone", u"2024-01-02 03:04:05"},
        ParamKindCase{"TimestampWithZone", ftTimeStampOffset,
                      QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone(0))),
                      u"timestamp with time zone", u"2024-01-02 12:04:05+09"},
        ParamKindCase{"Bytes", ftBlob, QVariant(QByteArray("\x00\x01", 2)), u"bytea",
                      u"\\x0001"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Query, AValueTheKindCannotTakeIsRefusedBeforeSending)
{
    TDBQuery q(&db);
    q.SetSQL(u"SELECT :v"_s);
    q.ParamByName(u"v"_s).SetDataType(ftInteger);
    q.ParamByName(u"v"_s).SetValue(u"12abc"_s);
    try {
        q.Open();
        FAIL();
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Message(), dbmsg::invalidValue(u"12abc"_s, u"ftInteger"_s));
    }
}

TEST_F(Query, WithoutParameterCreationTheTextIsSentAsWritten)
{
    db.SetTraceEnabled(true);
    TDBQuery q(&db);
    q.SetParamCreate(false);
    const QString sql = u"SELECT 1::int AS \"a:b\", 'x:y' AS c -- :z"_s;
    q.Open(sql);
    EXPECT_EQ(q.ParamCount(), 0);
    EXPECT_EQ(q.FieldByName(u"a:b"_s)->AsInteger(), 1);
    EXPECT_EQ(db.TraceTexts(), QStringList{sql});
}

TEST_F(Query, BookmarksFindTheirRecordsAgain)
{
    TDBQuery q(&db);
    q.Open(u"SELECT g FROM generate_series(1, 100) g"_s);
    q.SetRecNo(40);
    const TDBBookmark b40 = q.GetBookmark();
    q.SetRecNo(7);
    const TDBBookmark b7 = q.GetBookmark();
    EXPECT_TRUE(q.BookmarkValid(b40));
    EXPECT_FALSE(q.BookmarkValid(TDBBookmark()));
    EXPECT_EQ(q.CompareBookmarks(b7, b40), -1);
    EXPECT_EQ(q.CompareBookmarks(b40, b7), 1);
    EXPECT_EQ(q.CompareBookmarks(b7, b7), 0);
    EXPECT_EQ(q.CompareBookmarks(TDBBookmark(), b7), -1);
    q.GotoBookmark(b40);
    EXPECT_EQ(q.Fields(0)->AsInteger(), 40);
    q.Close();
    q.Open();
    EXPECT_THROW(q.GotoBookmark(TDBBookmark()), EDBError);
}

TEST_F(Query, FetchingStopsAtTheMemoryBoundAndKeepsWhatItRead)
{
    TDBQuery q(&db);
    q.SetFetchLimit(1024 * 1024); // a few of the arena's chunks
    q.Open(u"SELECT g, repeat('x', 100) FROM generate_series(1, 100000) g"_s);
    q.Last();
    EXPECT_TRUE(q.FetchStopped());
    EXPECT_GT(q.RecordCount(), 100);
    EXPECT_LT(q.RecordCount(), 100000);
    EXPECT_EQ(q.Fields(0)->AsInteger(), q.RecordCount());
    // The session is free again for the next statement.
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT 7"_s).toInt(), 7);
}

TEST_F(Query, TheProgressHookStopsAFetch)
{
    TDBQuery q(&db);
    q.SetFetchProgress([](qsizetype records) { return records < 20000; });
    q.Open(u"SELECT g FROM generate_series(1, 500000) g"_s);
    q.Last();
    EXPECT_TRUE(q.FetchStopped());
    EXPECT_LT(q.RecordCount(), 500000);
    EXPECT_EQ(q.Fields(0)->AsInteger(), q.RecordCount());
    TDBQuery all(&db);
    all.Open(u"SELECT g FROM generate_series(1, 5000) g"_s);
    all.Last();
    EXPECT_FALSE(all.FetchStopped());
    EXPECT_EQ(all.RecordCount(), 5000);
}

TEST_F(Query, ViewsAreToldOfChangesUnlessControlsAreDisabled)
{
    TDBQuery q(&db);
    QSignalSpy active(&q, &TDBQuery::activeChanged);
    QSignalSpy scrolled(&q, &TDBQuery::dataSetScrolled);
    QSignalSpy changed(&q, &TDBQuery::dataSetChanged);
    q.Open(u"SELECT g FROM generate_series(1, 5) g"_s);
    EXPECT_EQ(active.count(), 1);
    q.Next();
    EXPECT_EQ(scrolled.count(), 1);
    q.DisableControls();
    q.DisableControls();
    q.Next();
    q.Next();
    q.EnableControls();
    EXPECT_EQ(scrolled.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    q.EnableControls();
    EXPECT_EQ(changed.count(), 1); // one notice for everything that happened meanwhile
    EXPECT_EQ(q.RecNo(), 4);
    q.Close();
    EXPECT_EQ(active.count(), 2);
    EXPECT_FALSE(active.last().first().toBool());
}

// ---------------------------------------------------------------- inside a transaction

TEST_F(Query, InsideATransactionAQueryReadsThroughItsOwnCursor)
{
    db.SetTraceEnabled(true);
    db.ExecSQL(u"BEGIN"_s);
    TDBQuery q(&db);
    q.SetSQL(u"SELECT g FROM generate_series(1, 30000) g WHERE g > :low"_s);
    q.ParamByName(u"low"_s).SetAsInteger(0);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 100); // the first batch only
    // Other statements run between batches; the query keeps its place.
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT 'other'"_s).toString(), u"other"_s);
    EXPECT_FALSE(q.FetchedAll());
    EXPECT_EQ(q.RecordCount(), 100);
    // Its rows survive the commit of the transaction it was opened in.
    db.ExecSQL(u"COMMIT"_s);
    q.Last();
    EXPECT_EQ(q.RecordCount(), 30000);
    EXPECT_EQ(q.Fields(0)->AsInteger(), 30000);
    const QStringList sent = db.TraceTexts(true);
    EXPECT_EQ(sent[1], u"SELECT g FROM generate_series(1, 30000) g WHERE g > :low"_s);
    EXPECT_EQ(sent[2], u"FETCH FORWARD 100 FROM \"tessaly_cursor_1\""_s);
    EXPECT_EQ(sent.last(), u"CLOSE \"tessaly_cursor_1\""_s);
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM pg_cursors WHERE name <> ''"_s).toString(),
              u"0"_s);
}

TEST_F(Query, TheLayerDropsTheErrorOfACursorTheServerHasClosedButUsersStillSeeTheirs)
{
    db.ExecSQL(u"BEGIN"_s);
    TDBQuery q(&db);
    q.Open(u"SELECT g FROM generate_series(1, 30000) g"_s);
    db.ExecSQL(u"ROLLBACK"_s); // takes the cursor with it
    EXPECT_NO_THROW(q.Last()); // our own FETCH finds no cursor: the rows end here
    EXPECT_EQ(q.RecordCount(), 100);
    EXPECT_NO_THROW(q.Close());
    // The same server error in a statement the user runs is reported.
    try {
        db.ExecSQL(u"CLOSE \"tessaly_cursor_1\""_s);
        FAIL() << "a user's statement lost its error";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Message(), u"ERROR: cursor \"tessaly_cursor_1\" does not exist"_s);
    }
}

// A query inside a transaction reads through a WITH HOLD cursor. What the session runs
// meanwhile may end that cursor, by the server's rules: the result then keeps its rows,
// says that the rest was not read, and sends nothing more to the cursor, so the user's
// transaction is not failed by a FETCH of a cursor that is gone. A cursor that lives on
// is read to its end.
struct CursorEndCase {
    const char *name;
    QStringList before; // after BEGIN, before the query opens
    QStringList after;  // after the query has read its first rows
    bool ends;
};

class CursorEnds : public Query, public ::testing::WithParamInterface<CursorEndCase> {};

TEST_P(CursorEnds, AResultWhoseCursorEndedStopsWithoutAWordToIt)
{
    const CursorEndCase &c = GetParam();
    db.ExecSQL(u"BEGIN"_s);
    for (const QString &sql : c.before)
        db.ExecSQL(sql);
    TDBQuery q(&db);
    q.Open(u"SELECT g FROM generate_series(1, 30000) g"_s);
    ASSERT_EQ(q.RecordCount(), 100);
    for (const QString &sql : c.after) {
        try {
            db.ExecSQL(sql);
        } catch (const EDBError &) {
            // a failing statement is part of the case
        }
    }
    db.SetTraceEnabled(true);
    EXPECT_NO_THROW(q.Last());
    const QStringList sent = db.TraceTexts(true);
    EXPECT_EQ(q.FetchStopped(), c.ends);
    EXPECT_TRUE(q.FetchedAll());
    if (c.ends) {
        EXPECT_EQ(q.RecordCount(), 100);
        EXPECT_TRUE(sent.filter(QRegularExpression(u"^(FETCH|CLOSE) "_s)).isEmpty()) << sent.join(u'\n').toStdString();
    } else {
        EXPECT_EQ(q.RecordCount(), 30000);
    }
    EXPECT_NE(db.TransactionStatus(), TDBTxStatus::Failed);
    EXPECT_NO_THROW(db.ExecSQL(u"SELECT 1"_s));
    EXPECT_NO_THROW(q.Close());
    db.ExecSQL(u"ROLLBACK"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, CursorEnds,
    ::testing::Values(
        CursorEndCase{"Rollback", {}, {u"ROLLBACK"_s, u"BEGIN"_s}, true},
        CursorEndCase{"Abort", {}, {u"ABORT"_s}, true},
        CursorEndCase{"RollbackAndChain", {}, {u"ROLLBACK AND CHAIN"_s}, true},
        CursorEndCase{"CommitFailedTransaction", {}, {u"SELECT 1/0"_s, u"COMMIT"_s, u"BEGIN"_s}, true},
        CursorEndCase{"Commit", {}, {u"COMMIT"_s, u"BEGIN"_s}, false},
        CursorEndCase{"CommitThenRollback", {}, {u"COMMIT"_s, u"BEGIN"_s, u"ROLLBACK"_s}, false},
        CursorEndCase{"CommitAndChainThenRollback", {}, {u"COMMIT AND CHAIN"_s, u"ROLLBACK"_s}, false},
        CursorEndCase{"RollbackToASavepointBefore", {u"SAVEPOINT s"_s}, {u"ROLLBACK TO SAVEPOINT s"_s}, true},
        CursorEndCase{"RollbackToASavepointAfter", {}, {u"SAVEPOINT s"_s, u"ROLLBACK TO SAVEPOINT s"_s}, false},
        CursorEndCase{"CloseAll", {}, {u"CLOSE ALL"_s}, true},
        CursorEndCase{"DiscardAll", {}, {u"COMMIT"_s, u"DISCARD ALL"_s}, true}),
    [](const ::testing::TestParamInfo<CursorEndCase> &info) { return std::string(info.param.name); });

// A lost session ends its cursors with it: the result says so rather than fail.
TEST_F(Query, ALostConnectionEndsAResultsCursor)
{
    db.ExecSQL(u"BEGIN"_s);
    TDBQuery q(&db);
    q.Open(u"SELECT g FROM generate_series(1, 30000) g"_s);
    TDBConnection admin;
    admin.SetParams(db.Params());
    admin.Open();
    admin.ExecSQL(u"SELECT pg_terminate_backend(:pid)"_s, {db.BackendPID()});
    EXPECT_THROW(db.ExecSQL(u"SELECT 1"_s), EDBError);
    ASSERT_FALSE(db.Connected());
    EXPECT_NO_THROW(q.Last());
    EXPECT_TRUE(q.FetchStopped());
    EXPECT_EQ(q.RecordCount(), 100);
    EXPECT_NO_THROW(q.Close());
}

TEST_F(Query, AnErrorInALaterBatchOfACursorIsRaised)
{
    db.ExecSQL(u"BEGIN"_s);
    TDBQuery q(&db);
    q.Open(u"SELECT 10 / (5000 - g) FROM generate_series(1, 30000) g"_s);
    try {
        q.Last();
        FAIL();
    } catch (const EDBError &e) {
        EXPECT_EQ(e.SQLState(), u"22012"_s);
    }
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Failed);
    db.ExecSQL(u"ROLLBACK"_s);
}

} // namespace

namespace {

// What a stop of a query, or a second run of it, may undo or do again, as the catalog says
// once the query is opened with the question on: a routine that may write, called by the
// query, by a view it reads (through another view too) or by a table's policy; not a routine
// that cannot, nor a plain table. The text's own rule stays for what it already knows.
TEST_F(Query, TheCatalogSaysWhichReadsMayWrite)
{
    for (const char16_t *ddl : {u"CREATE TABLE mw_log (n int)", u"CREATE TABLE mw_t AS SELECT g FROM generate_series(1, 3) g",
                                u"CREATE FUNCTION mw_ins(n int) RETURNS int LANGUAGE plpgsql"
                                u" AS $$BEGIN INSERT INTO mw_log VALUES (n); RETURN n; END$$",
                                u"CREATE FUNCTION mw_pure(n int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT n'",
                                u"CREATE FUNCTION public.partition(n int) RETURNS int LANGUAGE sql AS 'SELECT mw_ins(n)'",
                                u"CREATE VIEW mw_writes AS SELECT mw_ins(g) AS n FROM mw_t",
                                u"CREATE VIEW mw_over AS SELECT * FROM mw_writes",
                                u"CREATE VIEW mw_pure_v AS SELECT mw_pure(g) AS n FROM mw_t",
                                u"CREATE VIEW \"MW Quoted\" AS SELECT mw_ins(g) AS n FROM mw_t",
                                u"CREATE SEQUENCE mw_seq",
                                u"CREATE VIEW mw_next AS SELECT nextval('mw_seq') AS n FROM mw_t",
                                u"CREATE VIEW mw_builtin AS SELECT lower(g::text) AS l, g + 1 AS n FROM mw_t",
                                u"CREATE TABLE mw_guarded AS SELECT g FROM generate_series(1, 3) g",
                                u"CREATE POLICY mw_seen ON mw_guarded USING (mw_ins(g) IS NOT NULL)",
                                u"ALTER TABLE mw_guarded ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY",
                                u"CREATE TABLE mw_unguarded AS SELECT g FROM generate_series(1, 3) g",
                                u"CREATE POLICY mw_unseen ON mw_unguarded USING (mw_ins(g) IS NOT NULL)",
                                u"CREATE MATERIALIZED VIEW mw_kept AS SELECT mw_ins(g) AS n FROM mw_t"})
        db.ExecSQL(QString::fromUtf16(ddl));
    db.ExecSQL(u"TRUNCATE mw_log"_s);
    const struct {
        const char *name;
        const char16_t *sql;
        bool mayWrite;
        bool mayWriteButLocks; // MayWrite(false)
    } cases[] = {
        {"a table", u"select g from mw_t", false, false},
        {"a built-in routine", u"select g, lower(g::text) from generate_series(1, 3) g", false, false},
        {"a routine that cannot write", u"select mw_pure(g) from mw_t", false, false},
        {"a routine that may", u"select mw_ins(g) from mw_t", true, true},
        {"one named by a grammar word", u"select partition(g) from mw_t", true, true},
        {"a view that calls one", u"select * from mw_writes", true, true},
        {"a view of such a view", u"select n from public.mw_over", true, true},
        {"a quoted view that calls one", u"select * from \"MW Quoted\"", true, true},
        {"a view that calls none that may", u"select * from mw_pure_v", false, false},
        {"a view over a routine of the server's that writes", u"select * from mw_next", true, true},
        {"a view over the server's routines that cannot", u"select * from mw_builtin", false, false},
        // Past a few names the question takes them as one array.
        {"many names, a view that calls one among them", u"select n as a1, n as a2, n as a3, n as a4, n as a5, n as a6, n as a7, n as a8, n as a9, n as a10, n as a11, n as a12, n as a13, n as a14, n as a15, n as a16, n as a17 from mw_writes", true, true},
        {"many names, tables alone", u"select g as a1, g as a2, g as a3, g as a4, g as a5, g as a6, g as a7, g as a8, g as a9, g as a10, g as a11, g as a12, g as a13, g as a14, g as a15, g as a16, g as a17 from mw_t", false, false},
        // The test's superuser passes by every policy (a plain role's read is below).
        {"a table whose policy calls one, read by who passes by it", u"select g from mw_guarded", false, false},
        {"a policy of a table without row security", u"select g from mw_unguarded", false, false},
        {"a materialized view, whose query ran when it was made", u"select n from mw_kept", false, false},
        {"a lock", u"select g from mw_t for update", true, false},
    };
    for (const auto &c : cases) {
        TDBQuery q(&db);
        q.SetLearnWrites(true);
        q.Open(QString::fromUtf16(c.sql));
        EXPECT_EQ(q.MayWrite(), c.mayWrite) << c.name;
        EXPECT_EQ(q.MayWrite(false), c.mayWriteButLocks) << c.name;
        q.Close();
    }
    // A view named with the database it is in: the server reads the schema and the view after it.
    const QString database = db.ExecSQLScalar(u"select current_database()"_s).toString();
    for (const QString &sql : {u"select * from \"%1\".public.mw_writes"_s, u"select \"%1\".public.mw_writes.n from \"%1\".public.mw_writes"_s}) {
        TDBQuery q(&db);
        q.SetLearnWrites(true);
        q.Open(sql.arg(database));
        EXPECT_TRUE(q.MayWrite()) << sql.toStdString();
        q.Close();
    }
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM mw_log"_s).toInt(), 3 * 8);

    // A role the policy applies to: its read runs the routine.
    const QString reader = u"mw_reader_%1"_s.arg(QCoreApplication::applicationPid());
    db.ExecSQL(u"DROP ROLE IF EXISTS %1"_s.arg(reader));
    for (const QString &sql : {u"CREATE ROLE %1"_s, u"GRANT SELECT ON mw_guarded TO %1"_s, u"GRANT INSERT ON mw_log TO %1"_s})
        db.ExecSQL(sql.arg(reader));
    {
        db.ExecSQL(u"SET ROLE %1"_s.arg(reader));
        const auto back = qScopeGuard([&] { db.ExecSQL(u"RESET ROLE"_s); });
        TDBQuery q(&db);
        q.SetLearnWrites(true);
        q.Open(u"select g from mw_guarded"_s);
        EXPECT_TRUE(q.MayWrite());
        q.Close();
    }
    EXPECT_EQ(db.ExecSQLScalar(u"SELECT count(*) FROM mw_log"_s).toInt(), 3 * 9);
    db.ExecSQL(u"DROP OWNED BY %1"_s.arg(reader));
    db.ExecSQL(u"DROP ROLE %1"_s.arg(reader));

    // A read of tables, or of a view, costs one question that follows what the view reads. The
    // same statement opened again asks the catalog no more, until a statement of anyone's has
    // gone between: that may have made the view anew.
    TDBQuery q(&db);
    q.SetReadOnly(true);
    q.SetLearnWrites(true);
    const auto opened = [&](const QString &read) {
        db.ClearTrace();
        db.SetTraceEnabled(true);
        q.Open(read);
        q.Close();
        db.SetTraceEnabled(false);
        return db.TraceTexts(true).size();
    };
    EXPECT_EQ(opened(u"select g from mw_t"_s), 2);
    const QString read = u"select * from mw_pure_v"_s;
    EXPECT_EQ(opened(read), 2);
    EXPECT_EQ(opened(read), 1);
    db.ExecSQL(u"CREATE OR REPLACE VIEW mw_pure_v AS SELECT mw_ins(g) AS n FROM mw_t"_s);
    EXPECT_EQ(opened(read), 2);
    EXPECT_TRUE(q.MayWrite());
}

} // namespace

namespace {

// A stop of a statement whose rows are still being read undoes what it wrote, or says it
// could not. In the user's transaction (the session commits by hand) the session goes back
// to the mark before the statement: while the server still runs it (the stop cancels it), and
// as well once the server has run it to its end and only its rows are still to come, where a
// cancel reaches nothing. Outside a transaction the server commits such a statement as soon as
// it has run: the stop undoes it only while it still runs, and says so once it has not.
TEST_F(Query, AStopUndoesTheStatementInTheTransactionWhateverTheServerHasDoneOfIt)
{
    db.ExecSQL(u"CREATE TABLE IF NOT EXISTS stop_log (n int)"_s);
    // Its rows come only once it has written and computed them all: a result this small is
    // then all on its way to the client, the server done with it.
    db.ExecSQL(u"CREATE OR REPLACE FUNCTION stop_rows(k int) RETURNS SETOF int LANGUAGE plpgsql AS "
               "$$BEGIN INSERT INTO stop_log VALUES (k); RETURN QUERY SELECT g FROM generate_series(1, 3000) g; END$$"_s);
    db.ExecSQL(u"CREATE OR REPLACE FUNCTION stop_row(k int) RETURNS int LANGUAGE plpgsql AS "
               "$$BEGIN INSERT INTO stop_log VALUES (k); RETURN k; END$$"_s);
    TDBConnection watch;
    ASSERT_TRUE(dbtest::open(watch, *s_fresh));
    const auto serverState = [&] {
        return watch.ExecSQLScalar(u"SELECT state FROM pg_stat_activity WHERE pid = :PID"_s, {db.BackendPID()}).toString();
    };
    const QString ranToItsEnd = u"select stop_rows(1)"_s;
    // Its last row waits: the server still runs it when the stop comes.
    const QString stillRunning =
        u"select stop_row(1), pg_sleep(case when g = 3000 then 600 else 0 end) from generate_series(1, 3000) g"_s;
    const struct {
        const char *name;
        bool byHand;     // the session commits by hand
        bool before;     // work of the transaction before the statement
        bool ranOut;     // the server has run the statement to its end when it is stopped
        QStringList back; // what the session sends after the statement to undo it
        bool committed;  // what the statement wrote stays
    } cases[] = {
        {"by hand, first of its transaction, ran to its end", true, false, true,
         {u"RELEASE SAVEPOINT tessaly_done"_s, u"ROLLBACK TO SAVEPOINT tessaly_base"_s}, false},
        {"by hand, after other work, ran to its end", true, true, true,
         {u"RELEASE SAVEPOINT tessaly_done"_s, u"ROLLBACK TO SAVEPOINT tessaly_done"_s}, false},
        {"by hand, after other work, still running", true, true, false,
         {u"ROLLBACK TO SAVEPOINT tessaly_done"_s}, false},
        {"auto-commit, ran to its end", false, false, true, {}, true},
        {"auto-commit, still running", false, false, false, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        watch.ExecSQL(u"TRUNCATE stop_log"_s);
        db.SetManualTransactions(c.byHand);
        if (c.before)
            db.ExecSQL(u"insert into stop_log values (0)"_s);
        TDBQuery q(&db);
        q.SetReadOnly(true);
        q.Open(c.ranOut ? ranToItsEnd : stillRunning);
        ASSERT_FALSE(q.FetchedAll());
        ASSERT_TRUE(q.StopCancels());
        EXPECT_EQ(q.StopSurelyUndoes(), c.byHand);
        const QString settled = c.byHand ? u"idle in transaction"_s : u"idle"_s;
        QString state = serverState();
        for (int i = 0; i < 600 && (state == settled) != c.ranOut; ++i) {
            QThread::msleep(50);
            state = serverState();
        }
        ASSERT_EQ(state == settled, c.ranOut) << state.toStdString();
        db.ClearTrace();
        db.SetTraceEnabled(true);
        q.StopFetch();
        db.SetTraceEnabled(false);
        EXPECT_TRUE(q.FetchStopped());
        EXPECT_EQ(q.StopCancelled(), !c.committed);
        EXPECT_EQ(q.StopCommitted(), c.committed);
        EXPECT_EQ(db.TraceTexts(true), c.back);
        EXPECT_EQ(db.TransactionStatus(), c.byHand ? TDBTxStatus::InTransaction : TDBTxStatus::Idle);
        // The transaction goes on: the work before the statement, and what comes after it, commit.
        if (c.byHand) {
            db.ExecSQL(u"insert into stop_log values (2)"_s);
            db.CommitWork();
        }
        const QString kept = (c.before ? u"0,"_s : QString()) + (c.committed ? u"1,"_s : QString())
            + (c.byHand ? u"2"_s : QString());
        EXPECT_EQ(watch.ExecSQLScalar(u"SELECT string_agg(n::text, ',' ORDER BY n) FROM stop_log"_s).toString(),
                  kept.endsWith(u',') ? kept.chopped(1) : kept);
    }
}

} // namespace
