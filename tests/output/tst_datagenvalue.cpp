// The generator's values with a fixed seed, without a server: sequences, random numbers,
// strings and dates within their rules, NULL ratios, lists, word lists and statement texts.
#include "output/datagen/datagenvalue.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fields not set here keep the defaults of TColParams, and a test changes them afterwards. Each
// column is named "c", so a test that looks at column names must overwrite ColumnName.
TColParams column(const QString &type, TSetType rule, int length = 0, int scale = 0)
{
    TColParams c;
    c.ColumnName = u"c"_s;
    c.DataType = type;
    c.SetType = rule;
    c.Length = length;
    c.Scale = scale;
    return c;
}

// A generated date and time as the wall clock reads it.
QString wall(const QVariant &v)
{
    // Milliseconds and the time zone drop out of this text. With its fixed widths and the year
    // first, text order equals time order, which the range checks below rely on when they compare
    // two wall() results.
    return v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// The row number starts at 0 on each call, so a sequence begins again at its first value. The
// random generator is not reset here: it goes on from the last datagen::Seed, and a test with
// random rules that needs repeatable draws seeds first.
QList<QVariant> draw(const TColParams &c, int rows = 300)
{
    QList<QVariant> values;
    for (int i = 0; i < rows; ++i)
        values << GenerateColumnValue(c, i, nullptr);
    return values;
}

TEST(DataGenValues, Sequences)
{
    struct {
        const char *what;
        TColParams col;
        // Runs on the column after column() has built it, so a case states just the settings that
        // matter to it.
        std::function<void(TColParams &)> set;
        QList<QVariant> expected;
    } cases[] = {
        {"zero-filled to the column length", column(u"character"_s, stSeqNum, 5),
         [](TColParams &c) {
             // Start 1 and step 1 count 1, 2, 3. StrFull pads each number with zeros to the length
             // of 5, giving 00001.
             c.NumFrom = 1;
             c.Marume = 1;
             c.StrFull = true;
         },
         {u"00001"_s, u"00002"_s, u"00003"_s}},
        {"the prefix counts in the length", column(u"character varying"_s, stSeqNum, 5),
         [](TColParams &c) {
             // The prefix takes one of the five places, so "A" leaves four digits: A0001, not
             // A00001.
             c.NumFrom = 1;
             c.Marume = 1;
             c.StrFull = true;
             c.FlgPrefix = true;
             c.StrPrefix = u"A"_s;
         },
         {u"A0001"_s, u"A0002"_s, u"A0003"_s}},
        {"bigint past the 32-bit range", column(u"bigint"_s, stSeqNum),
         [](TColParams &c) {
             // Row 2 gives 2147483646 + 2 = 2147483648, one more than a signed 32-bit integer can
             // hold, so an int anywhere on the way would spoil the third value.
             c.NumFrom = 2147483646;
             c.Marume = 1;
         },
         {QVariant::fromValue(qint64(2147483646)), QVariant::fromValue(qint64(2147483647)),
          QVariant::fromValue(qint64(2147483648))}},
        {"fractional steps", column(u"numeric"_s, stSeqNum),
         [](TColParams &c) {
             // Row n gives 0.5 + n * 0.5, that is 0.5, 1 and 1.5.
             c.NumFrom = 0.5;
             c.Marume = 0.5;
         },
         {0.5, QVariant::fromValue(qint64(1)), 1.5}},
        {"dates a day apart", column(u"date"_s, stSeqDate),
         [](TColParams &c) { c.DateFrom = QDate(2024, 2, 28).startOfDay(); },
         {u"2024-02-28 00:00:00"_s, u"2024-02-29 00:00:00"_s, u"2024-03-01 00:00:00"_s}},
        {"date-times a second apart", column(u"timestamp without time zone"_s, stSeqDtTm),
         [](TColParams &c) { c.DateFrom = QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59)); },
         {u"2024-01-01 23:59:59"_s, u"2024-01-02 00:00:00"_s, u"2024-01-02 00:00:01"_s}},
    };
    // The reference is not const because set() changes the column inside the case.
    for (auto &c : cases) {
        c.set(c.col);
        QList<QVariant> got = draw(c.col, 3);
        // Date values become their wall-clock text so that the expected lists can be written as
        // plain strings. Numbers and strings are compared as they come.
        for (QVariant &v : got)
            if (v.typeId() == QMetaType::QDateTime)
                v = wall(v);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(DataGenValues, RandomNumbersStayInTheirRange)
{
    // The set comparisons below need every possible value to turn up within 300 draws. A fixed
    // seed makes that outcome the same on each run.
    datagen::Seed(42);
    TColParams c = column(u"integer"_s, stRandNum);
    c.NumFrom = 10;
    c.NumTo = 20;
    QSet<qint64> seen;
    for (const QVariant &v : draw(c))
        seen << v.toLongLong();
    // The upper bound is exclusive: from 10 to 20 gives ten values, 10 to 19, and 20 must not
    // appear.
    EXPECT_EQ(seen, QSet<qint64>({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));

    // With a unit of 5 the same range holds just 10 and 15. The next multiple, 20, is the excluded
    // bound.
    c.Marume = 5;
    seen.clear();
    for (const QVariant &v : draw(c))
        seen << qint64(v.toDouble());
    EXPECT_EQ(seen, QSet<qint64>({10, 15}));

    // No bounds are set here, so the range has to come from the column itself: five digits with
    // two decimals leave three before the point, hence values from 0 to below 1000.
    TColParams d = column(u"numeric"_s, stRandNum, 5, 2);
    for (const QVariant &v : draw(d)) {
        EXPECT_LT(v.toDouble(), 1000);
        EXPECT_GE(v.toDouble(), 0);
        // Most hundredths have no exact binary form, so the value times 100 is compared with its
        // nearest whole number within a small tolerance instead of exactly.
        EXPECT_NEAR(v.toDouble() * 100, std::round(v.toDouble() * 100), 1e-6);
    }

    // The unit is finer than the column's scale. Cut to zero decimals, 0.0001 would become 0, and
    // a range cannot be divided into steps of 0, so the unit's own decimals have to count.
    TColParams zero = column(u"integer"_s, stRandNum);
    zero.NumTo = 10;
    zero.Marume = 0.0001;
    zero.Scale = 0;
    EXPECT_NO_THROW(draw(zero, 5)) << "a unit of 1/10000 counts in ten-thousandths";
}

TEST(DataGenValues, RangesBeyondSixtyFourBitsAreRefused)
{
    // A rule file may hold any finite number as a bound or unit.
    struct {
        const char *what;
        QString type;
        // The scale multiplies bounds and unit before the 64-bit check. 1e18 with two decimals is
        // 1e20 hundredths, and a unit of 1e16 with four decimals is 1e20 as well. Both exceed the
        // limit of about 9.22e18, although the unscaled numbers fit.
        int scale;
        double from, to, unit;
    } cases[] = {
        {"upper bound", u"bigint"_s, 0, 0, 1e300, 0},
        {"lower bound", u"bigint"_s, 0, -1e300, 1, 0},
        {"range scaled by the column's decimals", u"numeric"_s, 2, 0, 1e18, 0},
        {"rounding unit", u"bigint"_s, 0, 0, 10, 1e300},
        {"rounding unit scaled by the column's decimals", u"numeric"_s, 4, 0, 10, 1e16},
    };
    for (const auto &c : cases) {
        TColParams col = column(c.type, stRandNum, 0, c.scale);
        col.NumFrom = c.from;
        col.NumTo = c.to;
        col.Marume = c.unit;
        // One row is enough, because the refusal comes from generating a value, not from setting
        // up the column. It must be an EDataGenValue, as another exception type fails the test.
        EXPECT_THROW(GenerateColumnValue(col, 0, nullptr), EDataGenValue) << c.what;
    }
}

TEST(DataGenValues, RandomStringsOfEachKind)
{
    datagen::Seed(7);
    struct {
        const char *what;
        int kind;
        QString type;
        int length;
        // The anchors make each pattern check the length as well as the characters. The longest
        // URL is 4 + 20 + 6 = 30 characters, just the column length, and a postal code is 3 + 1 +
        // 4 = 8. The three telephone forms split ten digits differently.
        QString pattern;
    } cases[] = {
        {"letters", strLetters, u"character varying"_s, 8, uR"(^[A-Z]{1,8}$)"_s},
        {"digits", strDigits, u"character varying"_s, 8, uR"(^[0-9]{1,8}$)"_s},
        {"letters and digits", strAlnum, u"character varying"_s, 8, uR"(^[A-Z0-9]{1,8}$)"_s},
        {"full width", strFullWidth, u"character varying"_s, 4, uR"(^[０-９ぁ-んァ-ン\x{3000}]{1,4}$)"_s},
        {"URL", strURL, u"character varying"_s, 30, uR"(^www\.[a-z]{3,20}\.(com|co\.jp|ne\.jp|ac\.jp|jp|net)$)"_s},
        {"mail", strMail, u"character varying"_s, 30, uR"(^[a-z]{2,}@[a-z]+\.(com|co\.jp|ne\.jp|ac\.jp|jp|net)$)"_s},
        {"telephone", strPhone, u"character varying"_s, 20,
         uR"(^(0[346]-\d{4}-\d{4}|0\d{2}-\d{3}-\d{4}|0\d{3}-\d{2}-\d{4})$)"_s},
        {"postal code", strPostal, u"character"_s, 8, uR"(^\d{3}-\d{4}$)"_s},
    };
    for (const auto &c : cases) {
        TColParams col = column(c.type, stRandStr, c.length);
        col.StrType = c.kind;
        const QRegularExpression re(c.pattern);
        // ASSERT leaves the test at the first mismatch, so one bad kind reports a single value
        // instead of up to 200.
        for (const QVariant &v : draw(col, 200))
            ASSERT_TRUE(re.match(v.toString()).hasMatch()) << c.what << ": " << v.toString().toStdString();
    }
    // Without StrFull a string may be shorter than the column, as the {1,8} patterns above allow.
    // With it each value has the full six characters.
    TColParams full = column(u"character"_s, stRandStr, 6);
    full.StrFull = true;
    for (const QVariant &v : draw(full, 20))
        EXPECT_EQ(v.toString().size(), 6);
}

TEST(DataGenValues, RandomDatesStayInTheirRange)
{
    datagen::Seed(3);
    // Equal bounds are a valid range of one day, so the draw has to return that day at midnight
    // each time.
    const QDateTime day(QDate(2024, 3, 5), QTime(0, 0));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(wall(RandomDateTime(u"DATE"_s, day, day)), wall(day));
    // The two hours span midnight and a month end. Drawing the day and the time separately could
    // give 2024-01-31 00:30, which lies before the start.
    const QDateTime from(QDate(2024, 1, 31), QTime(23, 0)), to(QDate(2024, 2, 1), QTime(1, 0));
    QSet<QDate> days;
    for (int i = 0; i < 500; ++i) {
        const QDateTime v = RandomDateTime(u"DATETIME"_s, from, to);
        ASSERT_GE(wall(v), wall(from));
        ASSERT_LE(wall(v), wall(to));
        days << v.date();
    }
    // Both sides of midnight must be reached, otherwise a generator stuck on one day would still
    // pass the range checks.
    EXPECT_EQ(days.size(), 2);
    // The end minute, 15, is smaller than the start minute, 30. Hours and minutes drawn
    // independently could give 09:10 or 10:40, both outside the range.
    const QDateTime t1(QDate(2024, 1, 1), QTime(9, 30)), t2(QDate(2024, 1, 1), QTime(10, 15));
    for (int i = 0; i < 200; ++i) {
        const QDateTime v = RandomDateTime(u"TIME"_s, t1, t2);
        ASSERT_GE(v.time(), t1.time());
        ASSERT_LE(v.time(), t2.time());
    }
}

TEST(DataGenValues, NullRatiosListsAndWords)
{
    datagen::Seed(11);
    TColParams n = column(u"integer"_s, stRandNum);
    // NullPar is a percentage, so 100 leaves no row with a value.
    n.NullPar = 100;
    for (const QVariant &v : draw(n, 50))
        EXPECT_TRUE(v.isNull());
    TColParams t = column(u"text"_s, stRandStr);
    // column() leaves Length at 0 for this text column, so StrDigit carries the length, as a
    // string.
    t.StrDigit = u"10"_s;
    t.NullPar = 100;
    for (const QVariant &v : draw(t, 50))
        EXPECT_TRUE(v.isNull()) << "a text column gets a real NULL, not the empty text";

    TColParams list = column(u"text"_s, stIn);
    for (const QVariant &v : draw(list, 5))
        EXPECT_TRUE(v.isNull()) << "an empty list gives NULL";
    // A hundred draws from two entries must bring up both, and nothing that is not in the list.
    list.Variable = {u"a"_s, u"b"_s};
    QSet<QString> seen;
    for (const QVariant &v : draw(list, 100))
        seen << v.toString();
    EXPECT_EQ(seen, QSet<QString>({u"a"_s, u"b"_s}));
    TColParams ints = column(u"integer"_s, stIn);
    // List entries are held as text and converted to the column type when a value is drawn, so "x"
    // is refused at that point and not when the list is assigned.
    ints.Variable = {u"x"_s};
    EXPECT_THROW(draw(ints, 1), EDataGenValue);
    ints.Variable = {u"3000000000"_s};
    EXPECT_THROW(draw(ints, 1), EDataGenValue) << "outside the integer range";
    // The text refused for integer, whose largest value is 2147483647, is accepted for bigint.
    TColParams big = column(u"bigint"_s, stIn);
    big.Variable = {u"3000000000"_s};
    EXPECT_EQ(draw(big, 1).first().toLongLong(), 3000000000LL);

    QTemporaryDir dir;
    // The mixed-case file name checks the lookup: the list is known as COLORS, in upper case and
    // without its extension.
    QFile f(dir.filePath(u"Colors.TXT"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("red\ngreen\n");
    // Closing flushes the words to disk before LoadTemplates reads the folder.
    f.close();
    // The length of 4 cuts "green" to "gree", while "red" fits. The text column has no length, so
    // its joined words stay whole.
    TColParamList cols = {column(u"character varying"_s, stTemplate, 4), column(u"text"_s, stTemplate)};
    // With one of the two lists set, the separator must not show up in the value.
    cols[0].TemplateName2 = u"COLORS"_s;
    cols[0].TemplateSep = u"-"_s;
    cols[1].TemplateName1 = u"COLORS"_s;
    cols[1].TemplateName2 = u"COLORS"_s;
    cols[1].TemplateSep = u"-"_s;
    // This has to run before the draws, since draw() passes on the column but no folder to read
    // words from.
    LoadTemplates(cols, dir.path());
    EXPECT_EQ(TemplateNames(dir.path()), QStringList{u"COLORS"_s});
    for (const QVariant &v : draw(cols[0], 20))
        EXPECT_TRUE(v.toString() == u"red"_s || v.toString() == u"gree"_s) << v.toString().toStdString();
    for (const QVariant &v : draw(cols[1], 20))
        EXPECT_TRUE(QRegularExpression(u"^(red|green)-(red|green)$"_s).match(v.toString()).hasMatch());
}

TEST(DataGenValues, SameSeedSameValues)
{
    TColParams c = column(u"character varying"_s, stRandStr, 20);
    c.StrType = strAlnum;
    datagen::Seed(99);
    const QList<QVariant> first = draw(c, 50);
    // Without this second call the generator would go on from where the first 50 rows left it, and
    // the two lists would differ.
    datagen::Seed(99);
    EXPECT_EQ(draw(c, 50), first);
}

// One column of every kind of rule, for the texts a fixed seed gives.
TColParamList everyKind()
{
    TColParamList cols;
    // Builds a column, lets the callback adjust it and appends it. The order of the add() calls is
    // the order in which the columns draw from the shared generator, so inserting or moving one
    // changes the texts behind the fixed digest further down.
    const auto add = [&](const QString &type, TSetType rule, int length, const std::function<void(TColParams &)> &set) {
        TColParams c = column(type, rule, length);
        set(c);
        cols << c;
    };
    for (const int kind : {strLetters, strDigits, strAlnum, strFullWidth, strURL, strMail, strPhone, strPostal})
        add(u"character varying"_s, stRandStr, 24, [kind](TColParams &c) {
            c.StrType = kind;
            // A ratio between 0 and 100 mixes NULLs and values in one column, so both forms reach
            // the joined text.
            c.NullPar = 10;
        });
    add(u"text"_s, stRandStr, 0, [](TColParams &c) {
        c.StrType = strAlnum;
        c.StrDigit = u"40"_s;
    });
    // Gives 7, 10, 13 and so on, padded to eight places, starting with 00000007.
    add(u"character"_s, stSeqNum, 8, [](TColParams &c) {
        c.NumFrom = 7;
        c.Marume = 3;
        c.StrFull = true;
    });
    add(u"bigint"_s, stSeqNum, 0, [](TColParams &c) {
        c.NumFrom = 3000000000.0;
        c.Marume = 1;
    });
    add(u"integer"_s, stRandNum, 0, [](TColParams &c) {
        c.NumFrom = -50;
        c.NumTo = 50;
    });
    add(u"integer"_s, stRandNum, 0, [](TColParams &c) { c.NullPar = 30; });
    add(u"numeric"_s, stRandNum, 9, [](TColParams &c) { c.Scale = 2; });
    add(u"numeric"_s, stRandNum, 6, [](TColParams &c) { c.Marume = 0.25; c.NumTo = 100; c.Scale = 2; });
    add(u"numeric"_s, stRandNum, 6, [](TColParams &) {});
    // Neither 0.1 nor 0.7 has an exact binary form, so this column pins how inexact sums are
    // turned into text.
    add(u"double precision"_s, stSeqNum, 0, [](TColParams &c) {
        c.NumFrom = 0.1;
        c.Marume = 0.7;
    });
    // Row 2 is 2000-01-01, so the sequence crosses a year end at once.
    add(u"date"_s, stSeqDate, 0, [](TColParams &c) { c.DateFrom = QDate(1999, 12, 30).startOfDay(); });
    // Starts two seconds before midnight, so the rows run past the end of the day.
    add(u"time without time zone"_s, stSeqTime, 0,
        [](TColParams &c) { c.DateFrom = QDateTime(QDate(2024, 1, 1), QTime(23, 59, 58)); });
    // At one second a row, row 60 reaches 2024-02-29 00:00:00, the leap day.
    add(u"timestamp without time zone"_s, stSeqDtTm, 0,
        [](TColParams &c) { c.DateFrom = QDateTime(QDate(2024, 2, 28), QTime(23, 59, 0)); });
    for (const TSetType rule : {stRandDate, stRandTime, stRandDtTm})
        add(u"timestamp without time zone"_s, rule, 0, [](TColParams &c) {
            c.DateFrom = QDateTime(QDate(2019, 11, 15), QTime(8, 30, 0));
            c.DateTo = QDateTime(QDate(2024, 2, 29), QTime(17, 45, 30));
        });
    // The tab and the backslash both need escapes in a COPY line, which the test below compares.
    add(u"character varying"_s, stIn, 10, [](TColParams &c) { c.Variable = {u"a\tb"_s, u""_s, u"x\\y"_s}; });
    add(u"integer"_s, stIn, 0, [](TColParams &c) { c.Variable = {u"5"_s, u"-7"_s}; });
    // Covers two spellings of a date in a list: slashes, and dashes followed by a time.
    add(u"date"_s, stIn, 0, [](TColParams &c) { c.Variable = {u"2024/03/01"_s, u"2024-12-31 10:11:12"_s}; });
    return cols;
}

TEST(DataGenValues, AFixedSeedKeepsGivingTheSameTexts)
{
    const TColParamList cols = everyKind();
    datagen::Seed(20261213);
    // Fields apart by U+001F, rows by U+001E: the values themselves hold tabs and newlines.
    QString text, copyText;
    // Rows outside, columns inside: all columns share one generator, so swapping the loops would
    // hand out the random numbers differently and change the digest.
    for (int row = 0; row < 500; ++row) {
        QVariantList values;
        for (const TColParams &c : cols)
            values << GenerateColumnValue(c, row, nullptr);
        for (qsizetype i = 0; i < values.size(); ++i) {
            // ValueText gives a null string for NULL. The <NULL> mark keeps that apart from an
            // empty text, which would otherwise look the same once joined.
            const QString v = ValueText(values[i]);
            text += (i > 0 ? u"\x1f"_s : u""_s) + (v.isNull() ? u"<NULL>"_s : v);
        }
        text += u'\x1e';
        AppendCopyRow(copyText, values);
    }
    // The digest covers all 500 rows, so a change to the seed, the row count, the columns, their
    // order or a single character gives another one. A failure prints the first 3000 characters,
    // because the digest alone shows nothing about what changed.
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex()),
              u"ad06884c15e0cd4f3f148b8e982b76ae"_s)
        << text.left(3000).toStdString();
    // The COPY line of a row holds the same texts, NULL as \N, with the text format's escapes.
    QString expected;
    // The text ends with U+001E, so splitting leaves an empty last piece, which has to be skipped
    // or it would add a line.
    for (const QString &line : text.split(u'\x1e', Qt::SkipEmptyParts)) {
        QStringList fields = line.split(u'\x1f');
        for (QString &f : fields) {
            // NULL is settled before the escaping, as its backslash must stay single: \N, not \\N.
            if (f == u"<NULL>"_s) {
                f = u"\\N"_s;
                continue;
            }
            // Backslashes are doubled first. Done last, the step would also double those that the
            // tab and newline escapes had just added.
            f.replace(u"\\"_s, u"\\\\"_s).replace(u"\t"_s, u"\\t"_s).replace(u"\n"_s, u"\\n"_s).replace(u"\r"_s, u"\\r"_s);
        }
        expected += fields.join(u'\t') + u'\n';
    }
    EXPECT_EQ(copyText, expected);
}

TEST(DataGenValues, DateTimeTexts)
{
    // The fraction is cut, not rounded: 23:59:59.999 rounded up would read as March 1. Year 5 is
    // padded to four digits, and an invalid date-time gives an empty text.
    struct {
        QDateTime value;
        QString text;
    } cases[] = {
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC), u"2024-02-29 23:59:59"_s},
        {QDateTime(QDate(5, 1, 2), QTime(3, 4, 5), Qt::UTC), u"0005-01-02 03:04:05"_s},
        {QDateTime(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC), u"9999-12-31 00:00:00"_s},
        {QDateTime(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ValueText(c.value), c.text) << c.text.toStdString();
}

TEST(DataGenValues, StatementTexts)
{
    // The position in this list numbers the placeholders. The stNone column is left out of the
    // statements but still counts, so "name" stays :COL4 even as the third column of an INSERT.
    TColParamList cols = {column(u"integer"_s, stSeqNum), column(u"text"_s, stVar), column(u"text"_s, stNone),
                          column(u"integer"_s, stMaster), column(u"text"_s, stRandStr)};
    cols[0].ColumnName = u"id"_s;
    // A quote inside a name must be doubled in the quoted identifier: "Note""x".
    cols[1].ColumnName = u"Note\"x"_s;
    // The text of an stVar column goes into the statement as it stands, without a placeholder, and
    // its trailing comma is dropped.
    cols[1].Variable = {u"'fixed',"_s};
    cols[3].ColumnName = u"pid"_s;
    cols[4].ColumnName = u"name"_s;
    TTableKeys keys;
    keys.Primary = {u"id"_s};
    // For two rows the second set of placeholders takes the suffix _1, while the fixed text is
    // repeated. The stMaster column "pid" is missing here and appears with gmParent below.
    EXPECT_EQ(BuildInsertSQL(cols, gmNormal, keys, u"s.t"_s, 2),
              u"INSERT INTO s.t(\"id\", \"Note\"\"x\", \"name\") VALUES (:COL0, 'fixed', :COL4), (:COL0_1, 'fixed', :COL4_1)"_s);
    EXPECT_EQ(BuildInsertSQL(cols, gmParent, keys, u"s.t"_s),
              u"INSERT INTO s.t(\"id\", \"Note\"\"x\", \"pid\", \"name\") VALUES (:COL0, 'fixed', :COL3, :COL4)"_s);
    // The UPDATE leaves out the primary key "id" and the stMaster column "pid". It carries no
    // WHERE; KeyCondition builds that part separately.
    EXPECT_EQ(BuildUpdateSQL(cols, keys, u"s.t"_s), u"UPDATE s.t SET \"Note\"\"x\" = 'fixed', \"name\" = :COL4"_s);
    // Both values are written as quoted text, the number too, and the apostrophe in it's is
    // doubled.
    EXPECT_EQ(KeyCondition({u"id"_s, u"k"_s}, {u"1"_s, u"it's"_s}), u"WHERE \"id\" = '1' AND \"k\" = 'it''s'"_s);
}

} // namespace
