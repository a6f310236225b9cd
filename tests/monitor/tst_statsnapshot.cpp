// Snapshot files of the database statistics: their names and counters, the exact match of
// one database's files, the bytes written, the date in a name and a damaged file.
#include "monitor/statsnapshot.h"

#include "support/scopedvalue.h"

#include "core/ktfiles.h"
#include "core/ktglobals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Runs the snapshot functions against real files in a temporary folder. SetUp points the global
// DataDir there before a test calls SnapshotFolder(), so saving, listing and loading stay inside
// it. Tests either save through SaveSnapshot or plant files with touch, then compare names, lists
// or raw bytes. A name is DBSTAT, the database, the time to the minute and an optional counter.
class Snapshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        // QTemporaryDir::path() ends without a separator, so one is added.
        m_dataDir.emplace(DataDir, m_data.path() + u'/');
    }
    static void touch(const QString &name, const QByteArray &data = "datid\t1\r\n")
    {
        QDir().mkpath(SnapshotFolder());
        QFile f(SnapshotFolder() + name);
        // A failed assertion returns from touch only; the calling test goes on and fails at its
        // own checks.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QByteArray bytes(const QString &name)
    {
        QFile f(SnapshotFolder() + name);
        // A file that cannot be opened reads as empty, so compare only with expected bytes that
        // are not empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_data;
    // Declared after m_data and so destroyed before it, while the folder still exists.
    std::optional<testsupport::ScopedValue<QString>> m_dataDir;
};

// The 42 seconds appear in no file name, which ends its time at 0930.
const QDateTime kAt(QDate(2024, 3, 15), QTime(9, 30, 42));

TEST_F(Snapshots, WrittenInTheAnsiCodePageWithCrLfAndReadBack)
{
    const QList<TSnapshotLine> lines = {{u"datid"_s, u"16384"_s}, {u"datname"_s, u"売上"_s}, {u"stats_reset"_s, u""_s}};
    const QString name = SaveSnapshot(u"売上"_s, kAt, lines);
    EXPECT_EQ(name, u"DBSTAT売上202403150930.log"_s);
    // Each line is name, tab, value and CR LF, and an empty value keeps its tab. The database name
    // is encoded by the same codec because its bytes depend on the code page.
    const QByteArray expected = QByteArray("datid\t16384\r\ndatname\t") + EncodeText(u"売上"_s, TTextEncoding::Ansi)
                                + QByteArray("\r\nstats_reset\t\r\n");
    EXPECT_EQ(bytes(name), expected);
    EXPECT_EQ(LoadSnapshot(name), lines);
    EXPECT_EQ(SnapshotFileDate(name, u"売上"_s), u"24/03/15 09:30"_s);
}

TEST_F(Snapshots, FurtherSavesOfAMinuteAreCountedAndAFullCounterFails)
{
    const QString first = SaveSnapshot(u"sales"_s, kAt, {{u"datid"_s, u"1"_s}});
    const QString second = SaveSnapshot(u"sales"_s, kAt, {{u"datid"_s, u"2"_s}});
    EXPECT_EQ(first, u"DBSTATsales202403150930.log"_s);
    EXPECT_EQ(second, u"DBSTATsales20240315093001.log"_s);
    EXPECT_EQ(SnapshotFileDate(second, u"sales"_s), u"24/03/15 09:30"_s);
    // Fills counters 02 to 99, padded to two digits. With the plain name and 01 taken above, the
    // next save gets 100, the last counter there is.
    for (int i = 2; i <= 99; ++i)
        touch(u"DBSTATsales202403150930%1.log"_s.arg(i, 2, 10, QChar(u'0')));
    EXPECT_EQ(SaveSnapshot(u"sales"_s, kAt, {{u"datid"_s, u"3"_s}}), u"DBSTATsales202403150930100.log"_s);
    // Every name of the minute taken: the save fails and no snapshot is replaced.
    EXPECT_THROW(SaveSnapshot(u"sales"_s, kAt, {{u"datid"_s, u"4"_s}}), EFileError);
    EXPECT_EQ(bytes(u"DBSTATsales202403150930100.log"_s), QByteArray("datid\t3\r\n"));
    // One name without a counter and the counters 01 to 100 make 101, so three-digit counters are
    // listed too.
    EXPECT_EQ(SnapshotFiles(u"sales"_s).size(), 101);
}

TEST_F(Snapshots, OnlyTheDatabasesOwnFilesOldestFirst)
{
    // For fx, the fx2 file leaves 13 digits after the name, one more than a time and one fewer
    // than a time with a two-digit counter, so it is not taken for a counted snapshot of fx.
    for (const QString &name : {u"DBSTATfx202401021000.log"_s, u"DBSTATfx202401011000.log"_s,
                                u"DBSTATfx2202401011000.log"_s, u"DBSTATfx20240101100001.log"_s,
                                u"DBSTATfx_old.log"_s, u"DBSTATfx202401011000.txt"_s})
        touch(name);
    EXPECT_EQ(SnapshotFiles(u"fx"_s), (QStringList{u"DBSTATfx202401011000.log"_s, u"DBSTATfx20240101100001.log"_s,
                                                   u"DBSTATfx202401021000.log"_s}));
    EXPECT_EQ(SnapshotFiles(u"fx2"_s), QStringList{u"DBSTATfx2202401011000.log"_s});
    // A name the characters of a file name cannot hold is matched as it is written.
    touch(u"DBSTATab202401011000.log"_s);
    EXPECT_EQ(SnapshotFiles(u"a/b"_s), QStringList{u"DBSTATab202401011000.log"_s});
    EXPECT_EQ(SnapshotFileDate(u"DBSTATfx2202401011000.log"_s, u"fx"_s), QString());
}

TEST_F(Snapshots, ADamagedFileIsRefused)
{
    const struct {
        const char *name;
        // The line end after the last line is normal and loads; an empty line is refused only
        // between others.
        QByteArray data;
    } cases[] = {{"no tab", "datid 1\r\n"}, {"empty line inside", "datid\t1\r\n\r\ndatname\tx\r\n"}};
    for (const auto &c : cases) {
        touch(u"DBSTATx202401011000.log"_s, c.data);
        EXPECT_THROW(LoadSnapshot(u"DBSTATx202401011000.log"_s), EFileError) << c.name;
    }
    EXPECT_THROW(LoadSnapshot(u"DBSTATmissing202401011000.log"_s), EFileError);
}

} // namespace
