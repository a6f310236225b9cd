// The settings tree file: typed values survive the file, names compare without regard to
// case, subkeys come in natural order, writes are atomic and private, a damaged file is
// put aside, and two processes' changes are merged.
#include "platform/regstore.h"
#include "support/bounded.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <ctime>
#include <functional>
#include <limits>
#include <optional>

#include <unistd.h>

namespace {

// Gives each test a fresh temporary directory and one settings path inside it. Most tests write
// through one SettingsHive and then build a second one on the same path, so that what they read
// back has to come from the file and not from the first hive's memory.
class RegStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // QTemporaryDir makes just its own root, and filePath() only composes a name. The Tannerfield
    // folder is therefore absent until a hive's write, or a test, creates it.
    QString path() const { return dir.filePath(QStringLiteral("Tannerfield/KVQ22R.reg")); }

    // A failed ASSERT here returns from this helper alone; the calling test is marked as failed
    // but runs on.
    void writeFile(const QByteArray &data)
    {
        // QFile::open does not create missing folders, so the folder has to be there before the
        // file is opened.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A missing file and an empty one both give empty bytes; a test that must tell them apart asks
    // QFileInfo::exists first.
    QByteArray readFile()
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(RegStoreTest, TypedValuesSurviveTheFile)
{
    // The lone high surrogate is followed by an x, so it has no partner, while the emoji after it
    // is a whole pair. The blank after \x01 matters too: a hex escape takes every hex digit that
    // follows, so with the e of "end" directly behind it the character would be 0x1E.
    const QString awkward = QStringLiteral("a\"b\\c\r\nd\te ＭＳ ゴシック \x01 end ") + QChar(0xD800) + QStringLiteral("x😀");
    // The length is given because the first byte is zero; without it the constructor would stop
    // there and make an empty array.
    const QByteArray bytes("\x00\x01\xff\x7f", 4);
    {
        // The first hive and its accessor live in this block, so both are gone before the file is
        // read again below.
        SettingsHive hive(path());
        TRegistry reg(&hive);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tannerfield\\KVQ22R\\GUI\\MAIN"), true));
        reg.WriteInteger(QStringLiteral("Left"), -5);
        reg.WriteBool(QStringLiteral("TaskBar"), true);
        reg.WriteString(QStringLiteral("Text"), awkward);
        reg.WriteString(QString(), QStringLiteral("default value"));
        reg.WriteBinaryData(QStringLiteral("pnlDBRect"), bytes);
        reg.WriteFloat(QStringLiteral("Float"), 2.5);
        reg.WriteCurrency(QStringLiteral("Money"), 12.3456);
        // Six in the morning is a quarter of a day, which a double day count holds exactly
        // (46113.25), so the value can be compared for equality after the reload.
        reg.WriteDateTime(QStringLiteral("When"), QDateTime(QDate(2026, 4, 1), QTime(6, 0)));
        // The brackets and the percent sign in this key name, and the quote and equals sign in the
        // value name below, are marks the file itself uses. A writer that did not escape them
        // would end the name early or read part of it as an escape.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tannerfield\\KVQ22R\\OBJECTTREE\\db[1]%\\x"), true));
        reg.WriteString(QStringLiteral("name\"with=quote"), QString());
        reg.CloseKey();
    }
    SettingsHive hive(path());
    TRegistry reg(&hive);
    // Opened in another case and with creation off, so success means that the stored key was
    // found, not that a new one was made.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\software\\tannerfield\\kvq22r\\gui\\main"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("LEFT")), -5);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("TaskBar")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Text")), awkward);
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default value"));
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("pnlDBRect")), bytes);
    EXPECT_DOUBLE_EQ(reg.ReadFloat(QStringLiteral("Float")), 2.5);
    EXPECT_DOUBLE_EQ(reg.ReadCurrency(QStringLiteral("Money")), 12.3456);
    EXPECT_EQ(reg.ReadDateTime(QStringLiteral("When")), QDateTime(QDate(2026, 4, 1), QTime(6, 0)));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Left")), TRegDataType::rdInteger);
    // Values come back in the order in which they were first written, the unnamed one in fourth
    // place; subkeys are sorted instead, as SubkeysEnumerateInNaturalOrder shows.
    EXPECT_EQ(reg.GetValueNames(), (QStringList{QStringLiteral("Left"), QStringLiteral("TaskBar"),
                                                QStringLiteral("Text"), QString(), QStringLiteral("pnlDBRect"),
                                                QStringLiteral("Float"), QStringLiteral("Money"),
                                                QStringLiteral("When")}));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tannerfield\\KVQ22R\\OBJECTTREE"), false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("db[1]%")});
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("db[1]%\\x"), false));   // relative to the current key
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("NAME\"WITH=QUOTE")));
}

// Whatever a QString holds, as a key name, a value name or a value, comes back exactly:
// the file escapes what it cannot carry (surrogates without their partner above all).
TEST_F(RegStoreTest, EveryNameAndTextSurvivesTheFile)
{
    // The two halves of one emoji, U+1F600, kept as separate QChars so that the table can place
    // them alone, reversed or joined.
    const QChar high(0xD83D), low(0xDE00);
    // The percent row looks like the file's own key escapes: if the writer left its percent signs
    // as they are, %u0041 would load as the letter A. No text here holds a backslash, since
    // OpenKey would split it into two key levels.
    struct {
        const char *what;
        QString text;
    } cases[] = {
        {"lone high surrogate", QStringLiteral("a") + high + QStringLiteral("b")},
        {"lone low surrogate", QStringLiteral("a") + low},
        {"high surrogate at the end", QStringLiteral("end") + high},
        {"low surrogate at the start", low + QStringLiteral("x")},
        {"reversed pair", QString(low) + high},
        {"high, then a whole pair", QString(high) + high + low},
        {"a whole pair", QString(high) + low},
        {"percent and escapes", QStringLiteral("%u0041%41%%")},
        {"brackets and the sign", QStringLiteral("]=[@\"x\"];")},
        {"control characters", QStringLiteral("a\x01\x1f\x7f\tb\r\n")},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        {"blanks around", QStringLiteral("  x  ")},
        {"non-characters and marks", QString(QChar(0xFFFF)) + QChar(0xFEFF) + QChar(0xFFFE) + QChar(0x2028)},
        {"Japanese", QStringLiteral("ＭＳ ゴシック")},
    };
    const QString root = QStringLiteral("\\R");
    {
        SettingsHive hive(path());
        TRegistry reg(&hive);
        for (const auto &c : cases) {
            ASSERT_TRUE(reg.OpenKey(root + QLatin1Char('\\') + c.text, true)) << c.what;
            // One text goes through three places with their own delimiters: the bracketed key
            // line, the quoted value name and the quoted value.
            reg.WriteString(c.text, c.text);
            reg.CloseKey();
        }
    }
    SettingsHive hive(path());
    TRegistry reg(&hive);
    ASSERT_TRUE(reg.OpenKey(root, false));
    const QStringList keys = reg.GetKeyNames();
    for (const auto &c : cases) {
        EXPECT_TRUE(keys.contains(c.text)) << c.what;
        ASSERT_TRUE(reg.OpenKey(root + QLatin1Char('\\') + c.text, false)) << c.what;
        // Exactly one name per key also shows that no two of the texts were taken for the same
        // key; a merged key would list two names.
        EXPECT_EQ(reg.GetValueNames(), QStringList{c.text}) << c.what;
        EXPECT_EQ(reg.ReadString(c.text), c.text) << c.what;
    }
    // The file stays valid UTF-8 text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder must run first, as hasError() reports on what has been decoded so far.
    const QString text = decoder.decode(readFile());
    EXPECT_FALSE(decoder.hasError());
    // A replacement character is itself valid UTF-8, so the check above would miss a lost
    // character that had been turned into one.
    EXPECT_FALSE(text.contains(QChar(QChar::ReplacementCharacter)));
}

TEST_F(RegStoreTest, DateTimesAreDaysSince1899)
{
    // Day 0 is midnight on 30 December 1899, so noon on 1 January 1900 is two days and a half
    // later, 2.5. Before the epoch the whole part counts back but the fraction still runs forward
    // from midnight: 06:00 on 29 December is day -1 with 0.25 of a day, written -1.25, where a
    // straight count would give -0.75.
    struct {
        const char *what;
        QDateTime value;
        double days;
    } cases[] = {
        {"the epoch", QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {"a noon", QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {"before the epoch", QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {"a recent day", QDateTime(QDate(2026, 4, 1), QTime(0, 0)), 46113.0},
    };
    for (const auto &c : cases) {
        // Both directions are checked, since a sign error made alike in the two functions would
        // cancel out in a round trip. The fractions are halves and quarters, exact in a double.
        EXPECT_DOUBLE_EQ(DateTimeToDays(c.value), c.days) << c.what;
        EXPECT_EQ(DaysToDateTime(c.days), c.value) << c.what;
    }
}

TEST_F(RegStoreTest, DaysOutsideTheCalendarReadAsTheEpoch)
{
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // The two calendar rows sit at the edges of the accepted range, 1 January of year 1 and noon
    // on 31 December 9999, and half a day past the latter is already out. NaN needs its own row
    // because every ordered comparison with it is false, so a check for "too small or too large"
    // lets it through, and converting such a double to an integer is undefined in C++.
    struct {
        const char *what;
        double days;
        QDateTime value;
    } cases[] = {
        {"not a number", std::numeric_limits<double>::quiet_NaN(), epoch},
        {"infinity", std::numeric_limits<double>::infinity(), epoch},
        {"past any day count", 1.5157e+43, epoch},
        {"far before the first year", -1e20, epoch},
        {"the first day", -693593.0, QDateTime(QDate(1, 1, 1), QTime(0, 0))},
        {"the last day", 2958465.5, QDateTime(QDate(9999, 12, 31), QTime(12, 0))},
        {"the day after the last", 2958466.0, epoch},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DaysToDateTime(c.days), c.value) << c.what;
}

TEST_F(RegStoreTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    SettingsHive hive(path());
    TRegistry reg(&hive);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Reserve"), true));
    reg.WriteString(QStringLiteral("Select"), QString());
    // The second write finds the value made by the first: it replaces the text but not the name,
    // so the list below still shows "Select".
    reg.WriteString(QStringLiteral("SELECT"), QStringLiteral("x"));
    EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("Select")});
    EXPECT_EQ(reg.ReadString(QStringLiteral("select")), QStringLiteral("x"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\reserve\\Sub"), true));
    // Creation is allowed here as well, so a comparison that minded case would add a second subkey
    // SUB beside Sub, and the list below would show both.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\software\\RESERVE\\SUB"), true));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Reserve"), false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Sub")});
}

TEST_F(RegStoreTest, SubkeysEnumerateInNaturalOrder)
{
    SettingsHive hive(path());
    TRegistry reg(&hive);
    // Created out of order, so that neither creation order nor plain text order can pass. Plain
    // text order would put 10 and 11 before 2, and b after DB010; the expected order compares runs
    // of digits as numbers and letters without regard to case.
    const QStringList created = {QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("0"),
                                 QStringLiteral("DB010"), QStringLiteral("1"), QStringLiteral("DB002"),
                                 QStringLiteral("A"), QStringLiteral("11")};
    for (const QString &k : created)
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\W\\") + k, true));
    // Closing the key brings the changes to the file, where the second hive has to find them.
    reg.CloseKey();
    SettingsHive again(path());
    TRegistry reg2(&again);
    ASSERT_TRUE(reg2.OpenKey(QStringLiteral("\\W"), false));
    EXPECT_EQ(reg2.GetKeyNames(), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                               QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("A"),
                                               QStringLiteral("b"), QStringLiteral("DB002"), QStringLiteral("DB010")}));
}

TEST_F(RegStoreTest, ReadsOfMissingOrWrongTypedValuesThrow)
{
    SettingsHive hive(path());
    TRegistry reg(&hive);
    // The accessor starts with no current key, and a write without one throws instead of falling
    // back to the root.
    EXPECT_THROW(reg.WriteInteger(QStringLiteral("x"), 1), ERegistryError);   // no key open
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
    reg.WriteString(QStringLiteral("s"), QStringLiteral("text"));
    reg.WriteBinaryData(QStringLiteral("b"), QByteArray(3, 'x'));
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("missing")), ERegistryError);
    // The value exists but holds text; a typed read does not convert it.
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("s")), ERegistryError);
    EXPECT_THROW(reg.ReadFloat(QStringLiteral("b")), ERegistryError);   // not 8 bytes
    // Text is the exception among these reads: a missing value gives an empty string and no error,
    // so a caller who must know the difference asks ValueExists.
    EXPECT_EQ(reg.ReadString(QStringLiteral("missing")), QString());
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Nowhere"), false));
    EXPECT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\K")));
    // The same write as at the top of the test, now with a key open: one opened read-only refuses
    // changes with the same exception type.
    EXPECT_THROW(reg.WriteInteger(QStringLiteral("x"), 1), ERegistryError);
}

TEST_F(RegStoreTest, DeleteKeyRemovesTheWholeBranch)
{
    SettingsHive hive(path());
    TRegistry reg(&hive);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\R\\WORKSPACE\\0"), true));
    reg.WriteInteger(QStringLiteral("ObjectType"), 45);
    // Leaves the accessor standing on a key inside the branch that is about to go, so DeleteKey
    // must also drop the current key; otherwise the accessor would keep pointing at a removed key.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\R\\WORKSPACE\\1"), true));
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\R\\WORKSPACE")));
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\R\\WORKSPACE")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\R")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\R\\WORKSPACE")));
    // No CloseKey follows the deletion, so the file is written explicitly before a second hive
    // looks for the branch in it.
    hive.flush();
    SettingsHive again(path());
    TRegistry reg2(&again);
    EXPECT_FALSE(reg2.KeyExists(QStringLiteral("\\R\\WORKSPACE")));
}

// The settings hold the saved logons' passwords: a write makes their folder the owner's
// alone, whoever made it and however it was open, and leaves the owner's rights as they were.
TEST_F(RegStoreTest, AWriteMakesTheFolderPrivate)
{
    using P = QFileDevice;
    const P::Permissions owner = P::ReadOwner | P::WriteOwner | P::ExeOwner;
    // Qt also reports what the current user may do, in separate bits beside the owner's. The mask
    // keeps the nine owner, group and other bits, so that the comparisons below see the file mode
    // alone.
    const P::Permissions mask = owner | P::ReadGroup | P::WriteGroup | P::ExeGroup | P::ReadOther
        | P::WriteOther | P::ExeOther;
    const struct {
        const char *what;
        std::optional<P::Permissions> before;   // none: the write makes the folder
        P::Permissions after;
    } cases[] = {
        {"made by the write", {}, owner},
        {"0755", owner | P::ReadGroup | P::ExeGroup | P::ReadOther | P::ExeOther, owner},
        {"0777", mask, owner},
        {"0700", owner, owner},
        {"0740", owner | P::ReadGroup, owner},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QFileInfo(path()).absolutePath();
        // Each row starts without the folder; otherwise the mode left by the row before would hide
        // what this one does.
        QDir(folder).removeRecursively();
        if (c.before) {
            ASSERT_TRUE(QDir().mkpath(folder));
            // Set explicitly, since the mode mkpath gives a new folder depends on the process's
            // umask.
            ASSERT_TRUE(QFile::setPermissions(folder, *c.before));
        }
        SettingsHive hive(path());
        TRegistry reg(&hive);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
        reg.WriteString(QStringLiteral("Password"), QStringLiteral("~;<]"));
        // The write happens here, and with it the change of the folder's mode, so the permissions
        // can be checked only after this call.
        reg.CloseKey();
        ASSERT_TRUE(QFileInfo::exists(path()));
        EXPECT_EQ(QFile::permissions(folder) & mask, c.after);
        EXPECT_EQ(QFile::permissions(path()) & mask, P::ReadOwner | P::WriteOwner);
    }
}

TEST_F(RegStoreTest, WritesArePrivateAndAtomic)
{
    SettingsHive hive(path());
    TRegistry reg(&hive);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
    // The text holds a semicolon and a closing bracket, which outside quotes begin the end mark
    // and close a key line; below it is expected in the file unescaped.
    reg.WriteString(QStringLiteral("Password"), QStringLiteral("~;<]"));
    EXPECT_FALSE(QFileInfo::exists(path()));   // nothing written while the key is open
    reg.CloseKey();
    ASSERT_TRUE(QFileInfo::exists(path()));
    // Execution by the owner is counted among the unwanted bits, so together with the next check
    // the file's mode has to be exactly 0600.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ExeOwner;
    EXPECT_EQ(QFile::permissions(path()) & others, 0);
    EXPECT_TRUE(QFile::permissions(path()).testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Hidden files are listed too, so a temporary or lock file left beside the settings would show
    // up here.
    const QStringList left = QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("KVQ22R.reg")});
    const QByteArray text = readFile();
    EXPECT_TRUE(text.startsWith("TESSALY-SETTINGS 1\n"));
    EXPECT_TRUE(text.contains("[K]\n\"Password\"=\"~;<]\"\n"));
    // The closing line is what lets a load tell a complete file from one cut off at a line end,
    // the first row of DamagedFilesArePutAsideAndReportedOnce.
    EXPECT_TRUE(text.endsWith("; end\n"));
}

TEST_F(RegStoreTest, UserFileFollowsTessalyConfigHome)
{
    const QByteArray saved = qgetenv("TESSALY_CONFIG_HOME");
    qputenv("TESSALY_CONFIG_HOME", dir.path().toUtf8());
    // The shared hive is dropped so that the next user() call looks at the changed variable. It is
    // dropped again at the end, or later users would be handed a hive on this test's temporary
    // directory, which goes away with the fixture.
    SettingsHive::resetUser();
    EXPECT_EQ(SettingsHive::user().filePath(), path());
    qputenv("TESSALY_CONFIG_HOME", saved);
    SettingsHive::resetUser();
}

TEST_F(RegStoreTest, DamagedFilesArePutAsideAndReportedOnce)
{
    // The first row is sound line by line and lacks just the end mark. The garbage row gives its
    // length, 10, because of its trailing zero bytes. The last two rows cover the two escape
    // forms, percent in key names and backslash in texts, each with two hex digits where four
    // belong.
    struct {
        const char *what;
        QByteArray content;
    } cases[] = {
        {"truncated at a line end", "TESSALY-SETTINGS 1\n[K]\n\"A\"=dword:00000001\n"},
        {"truncated inside a value", "TESSALY-SETTINGS 1\n[K]\n\"A\"=\"unterminated"},
        {"garbage", QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10)},
        {"a bad value line", "TESSALY-SETTINGS 1\n[K]\n\"A\"=dword:xyz\n; end\n"},
        {"a value before any key", "TESSALY-SETTINGS 1\n\"A\"=\"x\"\n; end\n"},
        {"not UTF-8", "TESSALY-SETTINGS 1\n[K]\n\"A\"=\"\xff\xfe\"\n; end\n"},
        {"a broken byte list", "TESSALY-SETTINGS 1\n[K]\n\"A\"=hex:01,2,03\n; end\n"},
        {"a byte list without commas", "TESSALY-SETTINGS 1\n[K]\n\"A\"=hex:01;02\n; end\n"},
        {"a short escape in a key name", "TESSALY-SETTINGS 1\n[K%u12]\n; end\n"},
        {"a short escape in a text", "TESSALY-SETTINGS 1\n[K]\n\"A\"=\"\\u12\"\n; end\n"},
    };
    for (const auto &c : cases) {
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        writeFile(c.content);
        // Capturing starts before the hive exists, so the report is caught whether the file is
        // loaded on construction or on first use.
        testing::internal::CaptureStderr();
        SettingsHive hive(path());
        TRegistry reg(&hive);
        EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\K"), false)) << c.what;   // starts empty
        EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\K"), false)) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("is damaged"), std::string::npos) << c.what;
        // The first and the last match being at the same place means that the words occur once,
        // although the key was asked for twice.
        EXPECT_EQ(err.find("is damaged"), err.rfind("is damaged")) << c.what << ": reported once";
        ASSERT_FALSE(hive.damagedCopy().isEmpty()) << c.what;
        QFile aside(hive.damagedCopy());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << c.what;
        EXPECT_EQ(aside.readAll(), c.content) << c.what << ": kept, not deleted";
        // The next write makes a sound file again.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
        reg.WriteInteger(QStringLiteral("A"), 2);
        reg.CloseKey();
        SettingsHive again(path());
        TRegistry reg2(&again);
        ASSERT_TRUE(reg2.OpenKey(QStringLiteral("\\K"), false)) << c.what;
        EXPECT_EQ(reg2.ReadInteger(QStringLiteral("A")), 2) << c.what;
        EXPECT_TRUE(again.damagedCopy().isEmpty());
    }
}

TEST_F(RegStoreTest, ABatchWritesTheFileOnce)
{
    SettingsHive hive(path());
    TRegistry reg(&hive);
    {
        TRegistryBatch batch(hive);
        // Ten closes happen in this loop, and each would write the file outside a batch. The inner
        // batch is committed in every round and still writes nothing, as the count of 0 after the
        // loop shows.
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\R\\K%1").arg(i), true));
            reg.WriteInteger(QStringLiteral("V"), i);
            reg.CloseKey();
            TRegistryBatch inner(hive);   // nested batches leave the write to the outermost
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\R\\K%1\\Sub").arg(i), true));
            reg.CloseKey();
            inner.Commit();
        }
        EXPECT_EQ(hive.writeCount(), 0);
        EXPECT_FALSE(QFileInfo::exists(path()));
        batch.Commit();
    }
    EXPECT_EQ(hive.writeCount(), 1);
    SettingsHive again(path());
    TRegistry reg2(&again);
    ASSERT_TRUE(reg2.OpenKey(QStringLiteral("\\R\\K4\\Sub"), false));

    // A batch left without Commit (an exception passing) keeps its changes pending for
    // the next write.
    {
        TRegistryBatch batch(hive);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\R\\Late"), true));
        reg.CloseKey();
    }
    EXPECT_EQ(hive.writeCount(), 1);
    EXPECT_TRUE(hive.hasPendingChanges());
    // Opening and closing a key without changing anything is enough to bring out what the
    // abandoned batch left: the count goes from 1 to 2.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\R"), false));
    reg.CloseKey();
    EXPECT_EQ(hive.writeCount(), 2);
    EXPECT_FALSE(hive.hasPendingChanges());
}

// A settings file that cannot be written: closing a key (which runs in destructors and
// scope guards) never throws, the changes wait for the next write, and the store says
// why. A folder that is no folder (a file stands on the path) fails for every user, root
// included; a folder without write permission fails for others, and the reason is the
// folder's, not another process holding the file.
TEST_F(RegStoreTest, AFileThatCannotBeWrittenKeepsItsChangesAndSaysWhy)
{
    // The expected fragments say "cannot create" and "cannot write to", so each row must name its
    // own cause; the phrase that must not appear further down means "another process".
    struct {
        const char *what;
        std::function<void()> block;     // makes the file unwritable
        std::function<void()> unblock;
        const char *reason;              // in the message
        bool needsNonRoot;
    } cases[] = {
        {"a file on the folder's path",
         [&] { QFile f(dir.filePath(QStringLiteral("Tannerfield"))); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); },
         [&] { ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("Tannerfield")))); },
         "を作成できません", false},
        {"a folder without write permission",
         [&] {
             ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Tannerfield"))));
             // Mode 0500: entries can still be listed and reached, but no new file can be created
             // in the folder.
             ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("Tannerfield")),
                                               QFileDevice::ReadOwner | QFileDevice::ExeOwner));
         },
         [&] {
             ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("Tannerfield")),
                                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
         },
         "に書き込めません", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue;   // permission bits do not hold root back; the first row fails for root too
        // The path may hold a folder or a plain file after an earlier row; each of the two calls
        // removes one kind and does nothing to the other.
        QDir(dir.filePath(QStringLiteral("Tannerfield"))).removeRecursively();
        QFile::remove(dir.filePath(QStringLiteral("Tannerfield")));
        c.block();
        SettingsHive hive(path());
        {
            TRegistry reg(&hive);
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
            reg.WriteInteger(QStringLiteral("A"), 7);
            EXPECT_NO_THROW(reg.CloseKey());
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K\\Sub"), true));
            reg.WriteString(QStringLiteral("B"), QStringLiteral("kept"));
        }   // the accessor's destructor closes its key
        EXPECT_TRUE(hive.hasPendingChanges());
        EXPECT_EQ(hive.writeCount(), 0);
        const QString why = hive.writeError();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
        EXPECT_FALSE(why.contains(QStringLiteral("他のプロセス"))) << why.toStdString();
        // With changes waiting, checkWritable() tries again and returns the reason as text,
        // whereas flush() throws for the same failure. Code that must not go on without a saved
        // file uses flush().
        EXPECT_EQ(hive.checkWritable(), why);
        EXPECT_THROW(hive.flush(), ERegistryError);

        // Once the file can be written, the next write takes everything that waited.
        c.unblock();
        // Nothing but this call runs between the unblocking and the checks below, so with changes
        // waiting checkWritable() also writes them, not merely tests the file.
        EXPECT_EQ(hive.checkWritable(), QString());
        EXPECT_FALSE(hive.hasPendingChanges());
        EXPECT_EQ(hive.writeError(), QString());
        SettingsHive again(path());
        TRegistry reg(&again);
        // Both keys are looked up because they were closed in separate failed writes: the later
        // failure must not push out the earlier change.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K\\Sub"), false));
        EXPECT_EQ(reg.ReadString(QStringLiteral("B")), QStringLiteral("kept"));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), false));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("A")), 7);
    }
}

// Checking whether the file can be written leaves it as it was.
TEST_F(RegStoreTest, CheckingTheFileWritesNothing)
{
    writeFile("TESSALY-SETTINGS 1\n[K]\n\"A\"=dword:00000001\n; end\n");
    const QByteArray before = readFile();
    // This hive has no changes waiting, unlike the one in the test above, so the same check has
    // nothing to write and must leave neither new contents nor a probe file behind.
    SettingsHive hive(path());
    EXPECT_EQ(hive.checkWritable(), QString());
    EXPECT_EQ(hive.writeCount(), 0);
    EXPECT_EQ(readFile(), before);
    const QStringList left = QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("KVQ22R.reg")});
}

// A stored value of 32 MiB (a binary one and a text) is written in one pass and loads in
// time linear in its size. Before, the load took minutes: the test gives up after two
// (bench_regstore measures the write and the load beside QSettings).
TEST_F(RegStoreTest, AHugeValueLoadsQuickly)
{
    constexpr int size = 32 * 1024 * 1024;
    struct Values {
        QString file;
        QByteArray bytes, bytesRead;
        QString text, textRead;
        bool opened = false;
    };
    // The lambda holds its own copy of this pointer and uses nothing of the fixture, so the values
    // live as long as the body does, even if the test has returned at the time limit.
    auto v = std::make_shared<Values>();
    v->file = path();
    v->bytes = QByteArray(size, '\0');
    // The largest product, 33554431 * 7, is about 235 million and fits an int. As 7 is odd, the
    // low byte runs through all 256 values before it repeats.
    for (int i = 0; i < size; ++i)
        v->bytes[i] = char(i * 7);
    v->text = QString(size, QLatin1Char('x'));
    // Every 97th character is replaced: the first by あ, number 97 by a quote, number 194 by あ
    // again. The quote needs an escape and あ takes three bytes in UTF-8, so the text cannot be
    // copied through as plain ASCII.
    for (int i = 0; i < size; i += 97)
        v->text[i] = i % 2 ? QChar(u'"') : QChar(u'あ');
    ASSERT_TRUE(testsupport::EndsWithin(
        [v] {
            {
                SettingsHive hive(v->file);
                TRegistry reg(&hive);
                // On failure the body just returns; opened is then still false, and the test
                // reports it after the wait.
                if (!reg.OpenKey(QStringLiteral("\\R"), true))
                    return;
                reg.WriteBinaryData(QStringLiteral("Bytes"), v->bytes);
                reg.WriteString(QStringLiteral("Text"), v->text);
                reg.CloseKey();
            }
            SettingsHive hive(v->file);
            TRegistry reg(&hive);
            v->opened = reg.OpenKey(QStringLiteral("\\R"), false);
            v->bytesRead = reg.ReadBinaryData(QStringLiteral("Bytes"));
            v->textRead = reg.ReadString(QStringLiteral("Text"));
        },
        120000));
    ASSERT_TRUE(v->opened);
    EXPECT_EQ(v->bytesRead, v->bytes);
    EXPECT_EQ(v->textRead, v->text);
}

TEST_F(RegStoreTest, ChangesOfTwoProcessesAreMerged)
{
    // Two hives in one process stand for two programs, as each keeps its own tree in memory and
    // they meet only in the file.
    SettingsHive first(path());
    SettingsHive second(path());
    TRegistry a(&first), b(&second);
    ASSERT_TRUE(a.OpenKey(QStringLiteral("\\Software\\DATABASE\\DB001"), true));
    ASSERT_TRUE(b.OpenKey(QStringLiteral("\\Software\\DATABASE\\DB002"), true));   // b read the tree before a wrote
    a.WriteString(QStringLiteral("Host"), QStringLiteral("alpha"));
    a.CloseKey();
    b.WriteString(QStringLiteral("Host"), QStringLiteral("beta"));
    // The tree that b read has no Host under DB001. Writing it out as it stands would erase a's
    // entry, so the write has to take in the file's present contents and add b's own changes.
    b.CloseKey();
    ASSERT_TRUE(b.OpenKey(QStringLiteral("\\Software\\DATABASE\\DB001"), false));   // b sees a's entry
    EXPECT_EQ(b.ReadString(QStringLiteral("Host")), QStringLiteral("alpha"));
    SettingsHive third(path());
    TRegistry c(&third);
    ASSERT_TRUE(c.OpenKey(QStringLiteral("\\Software\\DATABASE"), false));
    EXPECT_EQ(c.GetKeyNames(), (QStringList{QStringLiteral("DB001"), QStringLiteral("DB002")}));
}

} // namespace
