// Compiled display formats give exactly the text of Qt's own formatting, for every
// kind of format item, and leave names, AM/PM and zones to Qt.
#include "platform/db/dbdatefmt.h"

#include "support/qtprint.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using Parts = TDisplayFormat::Parts;

// Checks TDisplayFormat against Qt's own toString(), which byQt() calls on a QDate, QTime or
// QDateTime as the Parts value selects. Each format in the table runs over the same fixed and
// random values. The table also states whether IsCompiled() should hold, but the text must equal
// Qt's in both cases, so formats that aren't compiled are held to the same result.
QString byQt(const QString &format, Parts parts, const TDateTimeParts &v)
{
    const QDate date(v.Year, v.Month, v.Day);
    const QTime time(v.Hour, v.Minute, v.Second, v.Msec);
    switch (parts) {
    case Parts::Date: return date.toString(format);
    case Parts::Time: return time.toString(format);
    case Parts::DateTime: break;
    }
    // Without a zone argument QDateTime takes local time, so the text for "t" depends on the
    // machine; both sides are therefore computed at run time.
    return QDateTime(date, time).toString(format);
}

TEST(DisplayFormat, GivesQtsTextForEveryItem)
{
    struct {
        const char *format;
        Parts parts;
        bool compiled;
    } cases[] = {
        {"yyyy/MM/dd", Parts::Date, true},
        {"yy/M/d", Parts::Date, true},
        {"dd.MM.yyyy", Parts::Date, true},
        {"yyy yyyyy y", Parts::Date, true},            // runs split as Qt splits them
        {"'Year' yyyy 'it''s' ''", Parts::Date, true},  // quoted text and quotes
        {"yyyy-MM-dd HH:mm", Parts::Date, true},        // time letters are text in a date
        {"HH:mm:ss", Parts::Time, true},
        {"H:m:s", Parts::Time, true},
        {"hh:mm:ss.zzz", Parts::Time, true},
        {"HH:mm:ss.z", Parts::Time, true},
        {"HHH mmm sss zzzz", Parts::Time, true},
        {"dd/MM/yyyy HH:mm", Parts::Time, true},        // date letters are text in a time
        {"yyyy/MM/dd HH:mm:ss", Parts::DateTime, true},
        {"dd/MM/yy H:mm", Parts::DateTime, true},
        {"yyyy'年'M'月'd'日' H'時'm'分'", Parts::DateTime, true},
        {"yyyy 'quoted up to the end", Parts::DateTime, true},
        {"", Parts::DateTime, true},
        {"ddd, MMM d yyyy", Parts::Date, false},        // names
        {"dddd MMMM", Parts::DateTime, false},
        {"h:mm AP", Parts::Time, false},                // AM/PM changes "h" as well
        {"hh:mm a", Parts::DateTime, false},
        {"yyyy/MM/dd HH:mm t", Parts::DateTime, false}, // zone
    };
    // Year 45 needs leading zeros under yyyy, and the milliseconds 6, 500, 120 and 100 cover
    // leading and trailing zeros for z and zzz.
    QList<TDateTimeParts> values = {
        {2024, 1, 2, 3, 4, 5, 6},   {1, 1, 1, 0, 0, 0, 0},         {9999, 12, 31, 23, 59, 59, 999},
        {2000, 2, 29, 12, 0, 0, 500}, {45, 7, 8, 9, 10, 11, 120},   {2024, 10, 20, 13, 30, 45, 100},
    };
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < 200; ++i) {
        // The offset runs from 0 to 3652057, so the dates lie between 0001-01-01 and 9999-12-30
        // and the year never exceeds four digits.
        const QDate d = QDate(1, 1, 1).addDays(rng->bounded(3652058));
        values.append({d.year(), d.month(), d.day(), int(rng->bounded(24)), int(rng->bounded(60)),
                       int(rng->bounded(60)), int(rng->bounded(1000))});
    }
    for (const auto &c : cases) {
        const QString format = QString::fromUtf8(c.format);
        const TDisplayFormat compiled(format, c.parts);
        EXPECT_EQ(compiled.IsCompiled(), c.compiled) << c.format;
        // The random values differ from run to run, so the message prints every part of the value
        // to make a mismatch repeatable. ASSERT stops at the first one, as 22 formats times 206
        // values could otherwise report thousands.
        for (const TDateTimeParts &v : values)
            ASSERT_EQ(compiled.Format(v), byQt(format, c.parts, v))
                << c.format << " " << v.Year << "-" << v.Month << "-" << v.Day << " " << v.Hour << ":"
                << v.Minute << ":" << v.Second << "." << v.Msec;
    }
}

} // namespace
