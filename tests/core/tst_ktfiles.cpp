// File routines: unique names, stripped names, the encoding of the option Encoding in
// files written and read, and the remembered WHERE conditions.
#include "settingsfixture.h"

#include "core/ktfiles.h"
#include "core/ktoptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class FilesTest : public SettingsTest {
protected:
    QString path(const QString &name) const { return tmp.filePath(name); }
    void touch(const QString &name)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QByteArray bytesOf(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(FilesTest, MakeUniqueFileName)
{
    touch(QStringLiteral("report.sql"));
    touch(QStringLiteral("two.sql"));
    touch(QStringLiteral("two01.sql"));
    touch(QStringLiteral("noext"));
    touch(QStringLiteral("dir.d/file"));
    touch(QStringLiteral("a.tar.gz"));
    for (int i = 0; i <= 99; ++i)
        touch(i ? QStringLiteral("full%1.txt").arg(i, 2, 10, QLatin1Char('0')) : QStringLiteral("full.txt"));
    struct {
        const char *given;
        const char *expected;
    } cases[] = {
        {"new.sql", "new.sql"},
        {"report.sql", "report01.sql"},
        {"two.sql", "two02.sql"},
        {"noext", "noext01"},
        {"dir.d/file", "dir.d/file01"},
        {"a.tar.gz", "a.tar01.gz"},
        {"full.txt", "full100.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeUniqueFileName(path(QString::fromLatin1(c.given))), path(QString::fromLatin1(c.expected))) << c.given;
}

TEST_F(FilesTest, StripFileNameChars)
{
    struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"a/b:c", "abc"},
        {"x*y?z\\w", "xyzw"},
        {"<t>\"q\"|p", "tqp"},
        {"public.表 1", "public.表 1"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StripFileNameChars(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST_F(FilesTest, GetFileEncodingFollowsTheOption)
{
    struct {
        int option;
        TTextEncoding expected;
    } cases[] = {
        {0, TTextEncoding::Ansi}, {1, TTextEncoding::UTF7}, {2, TTextEncoding::UTF8},
        {3, TTextEncoding::UTF16LE}, {4, TTextEncoding::UTF16BE}, {9, TTextEncoding::Ansi}, {-1, TTextEncoding::Ansi},
    };
    for (const auto &c : cases) {
        Option.Encoding = c.option;
        EXPECT_EQ(GetFileEncoding(), c.expected) << c.option;
    }
}

TEST_F(FilesTest, TextFilesAreWrittenInTheOptionsEncodingAndReadBack)
{
    const QString text = QStringLiteral("SELECT '表'\n;\n");
    struct {
        int option;
        QByteArray bytes;
    } cases[] = {
        {2, QByteArray("SELECT '\xE8\xA1\xA8'\n;\n")},
        {0, QByteArray("SELECT '\x95\x5C'\n;\n")},
        {3, QByteArray("\xFF\xFE", 2) + QByteArray("S\0E\0L\0E\0C\0T\0 \0'\0\x68\x88'\0\n\0;\0\n\0", 26)},
        {4, QByteArray("\xFE\xFF", 2) + QByteArray("\0S\0E\0L\0E\0C\0T\0 \0'\x88\x68\0'\0\n\0;\0\n", 26)},
    };
    for (const auto &c : cases) {
        Option.Encoding = c.option;
        const QString file = path(QStringLiteral("out%1.sql").arg(c.option));
        SaveTextFile(file, text);
        EXPECT_EQ(bytesOf(file), c.bytes) << c.option;
        EXPECT_EQ(LoadTextFile(file), text) << c.option;
        // A file with a byte-order mark reads right whatever the option says now.
        Option.Encoding = 2;
        if (c.option >= 3) {
            EXPECT_EQ(LoadTextFile(file), text) << c.option;
        }
    }
    // A Shift-JIS file without a mark reads right under the UTF-8 option too.
    Option.Encoding = 2;
    EXPECT_EQ(LoadTextFile(path(QStringLiteral("out0.sql"))), text);
}

TEST_F(FilesTest, ATextBeginningWithAByteOrderMarkCharacterKeepsIt)
{
    const QString text = QChar(QChar::ByteOrderMark) + QStringLiteral("SELECT 1;\n");
    for (int option : {1, 2, 3, 4}) {   // every Unicode encoding of the option
        Option.Encoding = option;
        const QString file = path(QStringLiteral("bom%1.sql").arg(option));
        SaveTextFile(file, text);
        EXPECT_EQ(LoadTextFile(file), text) << option;
    }
}

TEST_F(FilesTest, LinesAndFileErrors)
{
    SaveLinesToFile(path(QStringLiteral("lines.txt")), {QStringLiteral("a"), QString(), QStringLiteral("b")});
    EXPECT_EQ(bytesOf(path(QStringLiteral("lines.txt"))), QByteArray("a\n\nb\n"));
    EXPECT_EQ(LoadLinesFromFile(path(QStringLiteral("lines.txt"))),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_THROW(LoadTextFile(path(QStringLiteral("missing.txt"))), EFileError);
    EXPECT_THROW(SaveTextFile(path(QStringLiteral("no/such/folder/x.txt")), QStringLiteral("x")), EFileError);
    try {
        LoadTextFile(path(QStringLiteral("missing.txt")));
    } catch (const EFileError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing.txt")));
    }

    struct {
        const char *what;
        QString text;
        QStringList lines;
    } cases[] = {
        {"empty", QString(), {}},
        {"one line without end", QStringLiteral("a"), {QStringLiteral("a")}},
        {"CR LF", QStringLiteral("a\r\nb\r\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"mixed ends", QStringLiteral("a\rb\nc"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"one empty line", QStringLiteral("\r\n"), {QString()}},
        {"CR before CR LF", QStringLiteral("a\r\r\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"only the last end dropped", QStringLiteral("a\n\nb\n\n"),
         {QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToLines(c.text), c.lines) << c.what;
}

TEST_F(FilesTest, RemoveEmptyLinesOnlyWithTheScriptOption)
{
    const QStringList lines{QStringLiteral("a"), QString(), QStringLiteral(" "), QString(), QStringLiteral("b")};
    QStringList kept = lines;
    ScriptOption.NullLine = false;
    RemoveEmptyLines(kept);
    EXPECT_EQ(kept, lines);
    ScriptOption.NullLine = true;
    RemoveEmptyLines(kept);
    EXPECT_EQ(kept, (QStringList{QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("b")}));
}

class WhereHistoryTest : public FilesTest {};

TEST_F(WhereHistoryTest, KeepsTwentyNewestFirstInTheWorkFolder)
{
    Option.TempDir = tmp.filePath(QStringLiteral("work/temp/"));
    QStringList conditions;
    for (int i = 0; i < 25; ++i)
        conditions << QStringLiteral("id = %1").arg(i);
    SaveWhereHistory(QStringLiteral("public.t:1"), QStringLiteral("grdWhere"), conditions);
    const QString file = Option.TempDir + QStringLiteral("public.t1.grdWhere.ini");
    ASSERT_TRUE(QFileInfo::exists(file));
    const QStringList lines = LoadLinesFromFile(file);
    EXPECT_EQ(lines.first(), QStringLiteral("[WHERE]"));
    EXPECT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[1], QStringLiteral("00=id = 0"));
    EXPECT_EQ(lines[20], QStringLiteral("19=id = 19"));
    QStringList loaded{QStringLiteral("stale")};
    LoadWhereHistory(QStringLiteral("public.t:1"), QStringLiteral("grdWhere"), loaded);
    EXPECT_EQ(loaded, conditions.mid(0, 20));
}

TEST_F(WhereHistoryTest, EmptyValuesAreSkippedAndAShorterListDropsTheOldTail)
{
    Option.TempDir = tmp.filePath(QStringLiteral("w/"));
    QDir().mkpath(Option.TempDir);
    QStringList lines{QStringLiteral("[WHERE]")};
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("%1=%2").arg(i, 2, 10, QLatin1Char('0')).arg(i == 5 ? QString() : QStringLiteral("c%1").arg(i));
    SaveLinesToFile(Option.TempDir + QStringLiteral("o.n.ini"), lines);
    QStringList loaded;
    LoadWhereHistory(QStringLiteral("o"), QStringLiteral("n"), loaded);
    EXPECT_EQ(loaded.size(), 19);
    EXPECT_FALSE(loaded.contains(QString()));

    SaveWhereHistory(QStringLiteral("o"), QStringLiteral("n"), {QStringLiteral("newest"), QStringLiteral("older")});
    LoadWhereHistory(QStringLiteral("o"), QStringLiteral("n"), loaded);
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("newest"), QStringLiteral("older")}));
}

TEST_F(WhereHistoryTest, ConditionsOverSeveralLinesAndEncodings)
{
    Option.TempDir = tmp.filePath(QStringLiteral("enc/"));
    const QStringList conditions{QStringLiteral("a = '1'\nAND b LIKE 'x\\_y'"), QStringLiteral("名前 = '山田'")};
    for (int enc : {2, 3, 0}) {
        Option.Encoding = enc;
        SaveWhereHistory(QStringLiteral("t"), QStringLiteral("n"), conditions);
        QStringList loaded;
        LoadWhereHistory(QStringLiteral("t"), QStringLiteral("n"), loaded);
        EXPECT_EQ(loaded, conditions) << enc;
    }
    Option.Encoding = 3;
    SaveWhereHistory(QStringLiteral("t"), QStringLiteral("n"), conditions);
    EXPECT_TRUE(bytesOf(Option.TempDir + QStringLiteral("t.n.ini")).startsWith("\xFF\xFE"));
}

TEST_F(WhereHistoryTest, EmptyNameOrMissingFileGivesAnEmptyList)
{
    Option.TempDir = tmp.filePath(QStringLiteral("none/"));
    QStringList loaded{QStringLiteral("x")};
    LoadWhereHistory(QStringLiteral("t"), QString(), loaded);
    EXPECT_TRUE(loaded.isEmpty());
    loaded = {QStringLiteral("x")};
    LoadWhereHistory(QStringLiteral("t"), QStringLiteral("never"), loaded);
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(QFileInfo(Option.TempDir).isDir());   // the work folder is made on the way
}

TEST_F(FilesTest, GetShortPath)
{
    QDir().mkpath(path(QStringLiteral("out dir")));
    EXPECT_EQ(GetShortPath(path(QStringLiteral("out dir"))), path(QStringLiteral("out dir/")));
    EXPECT_EQ(GetShortPath(path(QStringLiteral("out dir/"))), path(QStringLiteral("out dir/")));
    EXPECT_EQ(GetShortPath(path(QStringLiteral("missing"))), QString());
    EXPECT_EQ(GetShortPath(QString()), QString());
}

} // namespace
