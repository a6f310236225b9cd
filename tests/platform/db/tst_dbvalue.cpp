// Display texts of server values without a server: dates, times and time stamps in
// the display formats, and the texts that stay as sent.
#include "platform/db/dbvalue.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

class DisplayTexts : public ::testing::Test {
protected:
    void TearDown() override { SetDisplayFormats(u"yyyy/MM/dd"_s, u"HH:mm:ss"_s); }
};

TEST_F(DisplayTexts, FollowTheFormatsOfTheMoment)
{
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
        {"end of day", u"yyyy/MM/dd", u"HH:mm:ss.zzz", ftTime, u"24:00:00", u"23:59:59.999"},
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
        SetDisplayFormats(QString::fromUtf16(c.dateFormat), QString::fromUtf16(c.timeFormat));
        EXPECT_EQ(dbvalue::DisplayText(c.kind, QString::fromUtf16(c.server)), QString::fromUtf16(c.shown)) << c.what;
    }
}

// A time stamp without zone is the server's wall time: one the local zone skips (the
// hour a clock springs forward) is shown as sent, not as an empty cell.
TEST_F(DisplayTexts, AWallTimeTheLocalZoneSkipsIsShownAsSent)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    EXPECT_EQ(dbvalue::DisplayText(ftDateTime, u"2024-03-10 02:30:00"_s), u"2024/03/10 02:30:00"_s);
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

TEST_F(DisplayTexts, ServerTextsAsQtValues)
{
    EXPECT_EQ(dbvalue::ParseDate(u"2024-01-02"_s), QDate(2024, 1, 2));
    EXPECT_FALSE(dbvalue::ParseDate(u"0044-03-15 BC"_s).isValid());
    EXPECT_EQ(dbvalue::ParseTime(u"03:04:05.1234+09"_s), QTime(3, 4, 5, 123));
    EXPECT_EQ(dbvalue::ParseTime(u"24:00:00"_s), QTime(23, 59, 59, 999));
    EXPECT_FALSE(dbvalue::ParseTime(u"25:00:00"_s).isValid());
    EXPECT_EQ(dbvalue::ParseDateTime(u"2024-01-02 03:04:05-03:30"_s),
              QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_FALSE(dbvalue::ParseDateTime(u"-infinity"_s).isValid());
}

} // namespace
