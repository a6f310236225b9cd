// Display texts of server values without a server: dates, times and time stamps in
// the display formats, and the texts that stay as sent.
#include "platform/db/dbvalue.h"

#include "support/qtprint.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// The process's local time zone for the length of a scope.
class ZoneScope {
public:
    // Keeps the zone of the moment before replacing it. The destructor puts it back, so the change
    // ends with the scope, also when a failed ASSERT leaves the test early.
    explicit ZoneScope(const char *zone) : m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library takes a new TZ into account once tzset has run; setting the variable alone
        // need not change the zone that later conversions use.
        tzset();
    }
    ~ZoneScope()
    {
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. The two are restored differently because an empty TZ is itself
        // a zone setting, not the system's default.
        if (m_saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_saved);
        tzset();
    }

private:
    // The earlier TZ; null stands for "was not set".
    QByteArray m_saved;
};

// The display formats are shared by the whole process, so what one test sets would reach the next.
// TearDown puts back the pair that AWallTimeTheLocalZoneSkipsIsShownAsSent expects without setting
// any itself.
class DisplayTexts : public ::testing::Test {
protected:
    void TearDown() override { SetDisplayFormats(u"yyyy/MM/dd"_s, u"HH:mm:ss"_s); }
};

TEST_F(DisplayTexts, FollowTheFormatsOfTheMoment)
{
    // Each row brings its own formats, so rows do not depend on their order. Fractions are cut or
    // padded by the format: 03:04:05.25 under HH:mm:ss loses the .25, and 13:04:05.25 under
    // H:mm:ss.zzz ends in .250.
    struct {
        const char *what;
        const char16_t *dateFormat;
        const char16_t *timeFormat;
        TFieldType kind;
        const char16_t *server;
        const char16_t *shown;
    } cases[] = {
        {"date", u"yyyy/MM/dd", u"HH:mm:ss", ftDate, u"2024-01-02", u"2024/01/02"},
        {"date, short year", u"dd/MM/yy", u"HH:mm:ss", ftDate, u"2024-01-02", u"02/01/24"},
        {"date, no zeros", u"d.M.yyyy", u"HH:mm:ss", ftDate, u"0099-03-04", u"4.3.0099"},
        {"date with quoted text", u"yyyy'年'M'月'd'日'", u"HH:mm:ss", ftDate, u"2024-11-05", u"2024年11月5日"},
        {"date with names", u"ddd d MMM yyyy", u"HH:mm:ss", ftDate, u"2024-01-02", u"Tue 2 Jan 2024"},
        {"time", u"yyyy/MM/dd", u"HH:mm:ss", ftTime, u"03:04:05.25", u"03:04:05"},
        {"time with milliseconds", u"yyyy/MM/dd", u"H:mm:ss.zzz", ftTime, u"13:04:05.25", u"13:04:05.250"},
        {"time, fraction without zeros", u"yyyy/MM/dd", u"HH:mm:ss.z", ftTime, u"13:04:05.2", u"13:04:05.2"},
        {"time with zone", u"yyyy/MM/dd", u"HH:mm", ftTime, u"03:04:05+09:30", u"03:04"},
        {"end of day stays as sent", u"yyyy/MM/dd", u"HH:mm:ss.zzz", ftTime, u"24:00:00", u"24:00:00"},
        {"end of day with zone stays as sent", u"yyyy/MM/dd", u"HH:mm:ss", ftTime, u"24:00:00+00", u"24:00:00+00"},
        {"time with AM/PM", u"yyyy/MM/dd", u"h:mm AP", ftTime, u"13:04:05", u"1:04 PM"},
        {"time stamp", u"yyyy/MM/dd", u"HH:mm:ss", ftDateTime, u"2024-01-02 03:04:05.123456",
         u"2024/01/02 03:04:05"},
        {"time stamp, own formats", u"dd/MM/yy", u"H:mm", ftDateTime, u"2024-01-02 13:04:05", u"02/01/24 13:04"},
        {"time stamp with zone", u"yyyy/MM/dd", u"HH:mm:ss", ftTimeStamp, u"2024-01-02 03:04:05+09",
         u"2024/01/02 03:04:05"},
        {"time stamp with a zone of seconds", u"yyyy/MM/dd", u"HH:mm:ss", ftTimeStamp,
         u"1900-01-02 03:04:05+09:18:59", u"1900/01/02 03:04:05"},
        {"infinity stays as sent", u"yyyy/MM/dd", u"HH:mm:ss", ftDateTime, u"infinity", u"infinity"},
        {"BC stays as sent", u"yyyy/MM/dd", u"HH:mm:ss", ftDate, u"0044-03-15 BC", u"0044-03-15 BC"},
        {"BC time stamp stays as sent", u"yyyy/MM/dd", u"HH:mm:ss", ftTimeStamp, u"0044-03-15 10:00:00+00 BC",
         u"0044-03-15 10:00:00+00 BC"},
        {"year 10000 stays as sent", u"yyyy/MM/dd", u"HH:mm:ss", ftDate, u"10000-01-01", u"10000-01-01"},
        {"impossible date stays as sent", u"yyyy/MM/dd", u"HH:mm:ss", ftDate, u"2023-02-29", u"2023-02-29"},
        {"a zone of another form stays as sent", u"yyyy/MM/dd", u"HH:mm:ss", ftTime, u"03:04:05 UTC",
         u"03:04:05 UTC"},
        {"boolean", u"yyyy/MM/dd", u"HH:mm:ss", ftBoolean, u"t", u"True"},
        {"bytes", u"yyyy/MM/dd", u"HH:mm:ss", ftBlob, u"\\x41", u"(BLOB)"},
        {"text", u"yyyy/MM/dd", u"HH:mm:ss", ftWideString, u"2024-01-02", u"2024-01-02"},
    };
    for (const auto &c : cases) {
        // Set anew before each conversion: a format remembered from an earlier row would give the
        // wrong text as soon as two rows differ.
        SetDisplayFormats(QString::fromUtf16(c.dateFormat), QString::fromUtf16(c.timeFormat));
        EXPECT_EQ(dbvalue::DisplayText(c.kind, QString::fromUtf16(c.server)), QString::fromUtf16(c.shown)) << c.what;
    }
}

// A time stamp without zone is the server's wall time: one the local zone skips (the
// hour a clock springs forward) is shown as sent, not as an empty cell.
TEST_F(DisplayTexts, AWallTimeTheLocalZoneSkipsIsShownAsSent)
{
    // On 10 March 2024 New York clocks go from 02:00 straight to 03:00, so 02:30 does not exist
    // there as a local time.
    const ZoneScope zone("America/New_York");
    EXPECT_EQ(dbvalue::DisplayText(ftDateTime, u"2024-03-10 02:30:00"_s), u"2024/03/10 02:30:00"_s);
    // The same value through the reading of raw bytes, which must not depend on the local zone
    // either.
    EXPECT_EQ(dbvalue::DisplayTextOfCell(ftDateTime, "2024-03-10 02:30:00"), u"2024/03/10 02:30:00"_s);
}

// A cell's bytes read straight to the shown text give what the decoded text gives, and
// what Qt's own formatting of the value gives, for every format, value and server form;
// whatever the fast reading leaves (BC, infinity, other forms) it leaves to the text path.
TEST_F(DisplayTexts, CellBytesShowAsTheirDecodedText)
{
    struct {
        const char16_t *dateFormat;
        const char16_t *timeFormat;
    } formats[] = {
        {u"yyyy/MM/dd", u"HH:mm:ss"},          {u"dd/MM/yy", u"H:mm"},
        {u"yyyy'年'M'月'd'日'", u"hh:mm:ss.zzz"}, {u"d.M.yyyy", u"H:m:s.z"},
        {u"ddd d MMM yyyy", u"h:mm AP"},       {u"yyyy-MM-dd", u"HH:mm t"},
    };
    // Qt's own text of a date and time is a local one: a zone without summer time keeps
    // every wall time of the values below.
    const ZoneScope zone("UTC");
    struct Value {
        TFieldType kind;
        QByteArray server;
        bool iso;               // the fast reading must take it
        // Expected parts, read only where iso is true; a date leaves time empty and a time leaves
        // date empty.
        QDate date;
        QTime time;
    };
    // The fixed values are all ones the fast reading must refuse. In the last two the literal is
    // split after the escapes, since a hex escape would otherwise swallow the digits that follow
    // it.
    QList<Value> values = {
        {ftDate, "0044-03-15 BC", false, {}, {}},
        {ftTimeStamp, "0044-03-15 10:00:00+00 BC", false, {}, {}},
        {ftTimeStamp, "infinity", false, {}, {}},
        {ftDateTime, "-infinity", false, {}, {}},
        {ftDate, "10000-01-01", false, {}, {}},
        {ftDate, "2023-02-29", false, {}, {}},
        {ftTime, "25:00:00", false, {}, {}},
        {ftTime, "03:04:05 UTC", false, {}, {}},
        {ftTime, "24:00:00", false, {}, {}},
        {ftTime, "24:00:00+00", false, {}, {}},
        {ftTimeStampOffset, "2024-01-02 24:00:00+09", false, {}, {}},
        {ftDate, "\xef\xbc\x92" "024-01-02", false, {}, {}},   // a full-width digit
        {ftTimeStamp, "2024-01-02\xe3\x80\x80" "03:04:05", false, {}, {}},   // an ideographic space
    };
    // The values differ from run to run, so the server text printed by a failed assertion is what
    // identifies the case.
    auto *rng = QRandomGenerator::global();
    // Offsets of hours, minutes and seconds, of both signs. None of them enters the expected
    // value: the wall time is shown as sent.
    const char *zones[] = {"", "+00", "+09", "-03:30", "+05:45", "+09:18:59", "-00:25:21"};
    for (int i = 0; i < 400; ++i) {
        // The largest offset is 3652057 days, which gives 9999-12-30, so the year keeps four
        // digits.
        const QDate d = QDate(1, 1, 1).addDays(rng->bounded(3652058));
        // Zero to six digits, down to microseconds.
        const int digits = int(rng->bounded(7));
        int fraction = 0;
        QByteArray clock = QTime(int(rng->bounded(24)), int(rng->bounded(60)), int(rng->bounded(60)))
                               .toString(u"HH:mm:ss").toLatin1();
        if (digits > 0) {
            clock += '.';
            for (int k = 0; k < digits; ++k) {
                const int digit = int(rng->bounded(10));
                clock += char('0' + digit);
                // Only the first three digits count towards the milliseconds; the rest are cut,
                // not rounded: .2539 gives 253.
                if (k < 3)
                    fraction = fraction * 10 + digit;
            }
        }
        // Fills up to milliseconds: the single digit of .2 goes from 2 to 20 to 200.
        for (int k = digits; k < 3; ++k)
            fraction *= 10;
        // The first eight characters are the clock without its fraction. At most 999 ms are added,
        // so the second does not change.
        const QTime t = QTime::fromString(QString::fromLatin1(clock.left(8)), u"HH:mm:ss").addMSecs(fraction);
        const QByteArray zone = zones[rng->bounded(int(std::size(zones)))];
        const QByteArray date = d.toString(u"yyyy-MM-dd").toLatin1();
        values.append({ftDate, date, true, d, {}});
        values.append({ftTime, clock + zone, true, {}, t});
        // Both kinds get zone suffixes, alternating by round.
        values.append({i % 2 ? ftTimeStampOffset : ftDateTime, date + ' ' + clock + zone, true, d, t});
    }
    for (const auto &f : formats) {
        const QString dateFormat = QString::fromUtf16(f.dateFormat);
        const QString timeFormat = QString::fromUtf16(f.timeFormat);
        SetDisplayFormats(dateFormat, timeFormat);
        for (const Value &v : values) {
            const QString decoded = QString::fromUtf8(v.server);
            const QString byText = dbvalue::DisplayText(v.kind, decoded);
            const std::optional<QString> byCell = dbvalue::DisplayTextOfCell(v.kind, v.server);
            // An ASSERT, because *byCell is read below and must hold a value there.
            ASSERT_EQ(byCell.has_value(), v.iso) << v.server.constData();
            if (!v.iso) {
                // What the fast reading refuses, the text path must hand back unchanged.
                ASSERT_EQ(byText, decoded) << v.server.constData();
                continue;
            }
            QString byQt;
            if (v.kind == ftDate)
                byQt = v.date.toString(dateFormat);
            else if (v.kind == ftTime)
                byQt = v.time.toString(timeFormat);
            else
                byQt = QDateTime(v.date, v.time).toString(dateFormat + u' ' + timeFormat);
            ASSERT_EQ(*byCell, byText) << v.server.constData() << " " << qPrintable(dateFormat);
            // Compared with Qt as well, so a mistake common to both dbvalue paths still shows.
            ASSERT_EQ(*byCell, byQt) << v.server.constData() << " " << qPrintable(dateFormat);
        }
    }
    // Kinds shown as sent, or by other rules, are never read as dates.
    for (TFieldType kind : {ftWideString, ftInteger, ftBoolean, ftBlob, ftOraTimeStamp})
        EXPECT_FALSE(dbvalue::DisplayTextOfCell(kind, "2024-01-02").has_value());
}

TEST_F(DisplayTexts, ServerTextsAsQtValues)
{
    EXPECT_EQ(dbvalue::ParseDate(u"2024-01-02"_s), QDate(2024, 1, 2));
    EXPECT_FALSE(dbvalue::ParseDate(u"0044-03-15 BC"_s).isValid());
    // The fourth digit is cut and the offset ignored.
    EXPECT_EQ(dbvalue::ParseTime(u"03:04:05.1234+09"_s), QTime(3, 4, 5, 123));
    // QTime cannot hold 24:00:00, so parsing gives its last millisecond, while the display keeps
    // the text as sent.
    EXPECT_EQ(dbvalue::ParseTime(u"24:00:00"_s), QTime(23, 59, 59, 999));
    EXPECT_FALSE(dbvalue::ParseTime(u"25:00:00"_s).isValid());
    // The offset shifts nothing: the result is 03:04:05 in local time, not 06:34:05.
    EXPECT_EQ(dbvalue::ParseDateTime(u"2024-01-02 03:04:05-03:30"_s),
              QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_FALSE(dbvalue::ParseDateTime(u"-infinity"_s).isValid());
}

} // namespace
