// File routines: unique names, stripped names, the encoding of the option Encoding in
// files written and read, and the remembered WHERE conditions.
#include "settingsfixture.h"

#include "support/messagesink.h"

#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Supplies files for the tests below it. Names handed to the helpers are relative to tmp, which
// the base class provides. fileHolding and bytesOf work on raw bytes, so a test can set up damaged
// or marked content and compare what a save put on disk without going through the text decoding it
// is checking.
class FilesTest : public SettingsTest {
protected:
    QString path(const QString &name) const { return tmp.filePath(name); }
    void touch(const QString &name)
    {
        // QFile::open creates no folders, so a name such as "dir.d/file" needs its parent made
        // first.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        // A fatal assertion needs a function returning void, and it leaves only this helper: the
        // calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The path of a file that holds Bytes, or of none when they are empty.
    QString fileHolding(const QString &name, const QByteArray &Bytes)
    {
        const QString file = path(name);
        // The table loops reuse one file name, so a file left by the case before has to go, or an
        // empty Bytes would not mean "no file yet". Removing a file that is not there just returns
        // false.
        QFile::remove(file);
        if (!Bytes.isEmpty())
            SaveBinaryFile(file, Bytes);
        return file;
    }
    QByteArray bytesOf(const QString &file)
    {
        QFile f(file);
        // A file that cannot be opened gives the same empty array as a file of no bytes. The save
        // tests use this: after a refused save to a new name, empty bytes are what they expect.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(FilesTest, MakeUniqueFileName)
{
    touch(QStringLiteral("report.sql"));
    touch(QStringLiteral("two.sql"));
    // With two.sql and two01.sql both taken, the search has to go on to two02.sql and may not stop
    // after one try.
    touch(QStringLiteral("two01.sql"));
    touch(QStringLiteral("noext"));
    // The dot belongs to the folder here, so the number goes at the end of the path
    // ("dir.d/file01") and not before ".d". In a.tar.gz only the last dot starts the extension,
    // which gives a.tar01.gz.
    touch(QStringLiteral("dir.d/file"));
    touch(QStringLiteral("a.tar.gz"));
    // Makes full.txt for 0 and full01.txt to full99.txt for the rest, so each two-digit number is
    // used up. The name expected is full100.txt: two digits are the least width, not a limit.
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
    // The characters are dropped, not replaced: "a/b:c" becomes "abc" without gaps. Dots, spaces
    // and Japanese letters stay, so a name like "public.表 1" passes unchanged.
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
    // The numbers 0 to 4 each have their own encoding. Values outside that range, here 9 and -1,
    // give Ansi instead of an error, so a bad setting still yields a usable encoding.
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
    // The second Shift-JIS byte of 表 (95 5C) is the ASCII code of the backslash, so code that
    // treats the bytes as single characters would damage it. In UTF-16 it is U+8868, stored as 68
    // 88 or 88 68.
    const QString text = QStringLiteral("SELECT '表'\n;\n");
    struct {
        int option;
        // The UTF-16 rows give their length because a byte array built from a bare literal ends at
        // its first NUL. The text has 13 characters, hence 26 bytes after the two of the mark.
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
    // Uses the file the loop wrote for option 0. Its byte 0x95 cannot begin a UTF-8 character, so
    // the file is not valid UTF-8 and has to be read as Shift-JIS despite the option.
    EXPECT_EQ(LoadTextFile(path(QStringLiteral("out0.sql"))), text);
}

TEST_F(FilesTest, ATextBeginningWithAByteOrderMarkCharacterKeepsIt)
{
    // In these encodings the mark and a leading U+FEFF of the text look alike in the file. A
    // reader that drops the mark could drop the text's own character with it; comparing the whole
    // text shows that it comes back.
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
    // Each line written gets an end, the last one too, and reading does not turn that final end
    // into a fourth, empty line. The empty line in the middle is kept.
    SaveLinesToFile(path(QStringLiteral("lines.txt")), {QStringLiteral("a"), QString(), QStringLiteral("b")});
    EXPECT_EQ(bytesOf(path(QStringLiteral("lines.txt"))), QByteArray("a\n\nb\n"));
    EXPECT_EQ(LoadLinesFromFile(path(QStringLiteral("lines.txt"))),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_THROW(LoadTextFile(path(QStringLiteral("missing.txt"))), EFileError);
    // Saving does not create missing folders; it throws.
    EXPECT_THROW(SaveTextFile(path(QStringLiteral("no/such/folder/x.txt")), QStringLiteral("x")), EFileError);
    // Looks only at the message, which must name the file. That something is thrown at all is
    // settled by the EXPECT_THROW on the same name above.
    try {
        LoadTextFile(path(QStringLiteral("missing.txt")));
    } catch (const EFileError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing.txt")));
    }

    // CR LF, a lone CR and a lone LF each end one line. "a\r\r\nb" therefore has two ends, CR and
    // then CR LF, with an empty line between them. A text without characters has no lines, while a
    // single "\r\n" has one empty line.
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

// A file the user opens that is not clean text in the encoding chosen: the user hears
// which encoding, the line of the first bad byte and what the editor will show, and
// decides; nothing after a NUL is lost.
TEST_F(FilesTest, AFileThatIsNotCleanTextIsToldAndOpensOnlyOnAYes)
{
    const QChar bad(QChar::ReplacementCharacter);
    struct {
        const char *what;
        // Rows with a NUL inside pass an explicit length, since the conversion from a bare literal
        // would stop at the NUL. Change the length together with the content.
        QByteArray bytes;
        int encoding;                 // Option.Encoding
        QStringList told;             // empty: nothing to tell
        QString text;                 // what the editor gets on a yes
    } cases[] = {
        {"clean UTF-8", "select 'café';\n", 2, {}, QStringLiteral("select 'café';\n")},
        {"Latin-1 letters", "select 1;\nselect 'caf\xE9', 'd\xE9j\xE0 vu';\n", 2,
         {QStringLiteral("UTF-8 のテキストではありません（2 行目のバイト 0xE9）"), QStringLiteral("「\uFFFD」で表示します")},
         QStringLiteral("select 1;\nselect 'caf") + bad + QStringLiteral("', 'd") + bad + u'j' + bad + QStringLiteral(" vu';\n")},
        {"a NUL byte", QByteArray("a\nb\0c\nd\n", 8), 2,
         {QStringLiteral("2 行目に NUL 文字があります（全 1 個）"), QStringLiteral("テキストファイルではない可能性")},
         QStringLiteral("a\nb") + bad + QStringLiteral("c\nd\n")},
        {"a binary file", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 17), 2,
         {QStringLiteral("UTF-8 のテキストではありません（1 行目のバイト 0x89）"), QStringLiteral("3 行目に NUL 文字があります（全 3 個）")},
         bad + QStringLiteral("PNG\r\n\x1a\n") + QString(3, bad) + QStringLiteral("\rIHDR") + bad},
        {"Shift-JIS where UTF-8 is chosen", "select '\x93\xfa\x96\x7b';\n", 2,
         {QStringLiteral("UTF-8 のテキストではありません（1 行目のバイト 0x93）"),
          QStringLiteral("SHIFT-JIS のテキストとして読み込みます")},
         QStringLiteral("select '日本';\n")},
        {"UTF-8 where SHIFT-JIS is chosen", "select '\xE3\x81\x82';\n", 0,
         {QStringLiteral("SHIFT-JIS のテキストではありません（1 行目")}, {}},
        {"a file cut inside a character", "\xE6\x97\xA5\xE6", 2,
         {QStringLiteral("UTF-8 のテキストではありません（1 行目のバイト 0xE6）"), QStringLiteral("「\uFFFD」で表示します"),
          QStringLiteral("置き換えた部分は元に戻りません")},
         QStringLiteral("日") + bad},
        {"a file of one cut byte", "\xC3", 2, {QStringLiteral("UTF-8 のテキストではありません（1 行目のバイト 0xC3）")},
         QString(bad)},
        {"a NUL byte and a cut character", QByteArray("a\0b\nselect '\xC3", 13), 2,
         {QStringLiteral("UTF-8 のテキストではありません（2 行目のバイト 0xC3）"),
          QStringLiteral("1 行目に NUL 文字があります（全 1 個）")},
         QStringLiteral("a") + bad + QStringLiteral("b\nselect '") + bad},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Option.Encoding = c.encoding;
        const QString file = path(QStringLiteral("open.sql"));
        SaveBinaryFile(file, c.bytes);
        for (const int answer : {IDNO, IDYES}) {
            testsupport::MessageRecorder sink;
            sink.answerWith(answer);
            // A value that no file here holds, so that a refusal can be seen to leave the caller's
            // text untouched.
            QString text = QStringLiteral("before");
            const bool opened = ReadUserTextFile(file, text, TTextFileUse::Open);
            if (c.told.isEmpty()) {
                EXPECT_TRUE(sink.requests().isEmpty());
                EXPECT_TRUE(opened);
                EXPECT_EQ(text, c.text);
                // A clean file goes through both answers: whichever the sink would give, no
                // question may appear and the text is loaded.
                continue;
            }
            // One box carries all the findings. The row with both a NUL and a cut character
            // expects both messages in the same request.
            ASSERT_EQ(sink.requests().size(), 1);
            const TMessageRequest &box = sink.last();
            // The second button, No, is the default, so pressing Enter without reading does not
            // open the damaged file.
            EXPECT_EQ(box.Flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
            EXPECT_TRUE(box.Text.contains(QDir::toNativeSeparators(file))) << box.Text.toStdString();
            for (const QString &part : c.told)
                EXPECT_TRUE(box.Text.contains(part)) << box.Text.toStdString();
            EXPECT_EQ(opened, answer == IDYES);
            // A row whose text is null, UTF-8 read as SHIFT-JIS, checks the question and the
            // result but leaves the loaded text unchecked.
            if (answer == IDNO) {
                EXPECT_EQ(text, QStringLiteral("before"));
            } else if (!c.text.isNull()) {
                EXPECT_EQ(text, c.text);
            }
        }
        // Asked to run, the same is told with the run's question.
        testsupport::MessageRecorder sink;
        QString text;
        // No answer is set on this sink, so the check also relies on its default not counting as a
        // yes: only the files with nothing to tell may be reported as ready to run.
        EXPECT_EQ(ReadUserTextFile(file, text, TTextFileUse::Run), c.told.isEmpty());
        if (!c.told.isEmpty()) {
            ASSERT_EQ(sink.requests().size(), 1);
            EXPECT_TRUE(sink.last().Text.endsWith(QStringLiteral("このまま実行しますか？")));
        }
    }
}

// A save replaces nothing the file holds that the text cannot give back, and writes no
// character the encoding lacks as "?", without the user's yes.
TEST_F(FilesTest, ASaveThatWouldLoseWhatTheFileHoldsAsksFirst)
{
    // In some rows the decoded text is the same before and after, so comparing texts would find no
    // loss; the bytes must be compared. "x+AGE-" reads as "xa" and would be written as plain "xa",
    // and the pair ED 40 reads as 纊, which is written back with another pair.
    struct {
        const char *what;
        QByteArray before;            // empty: no file yet
        int encoding;
        QString text;
        QStringList told;             // empty: saved without a word
    } cases[] = {
        {"a new file", {}, 2, QStringLiteral("select 1;\n"), {}},
        {"over clean UTF-8", "select 0;\n", 2, QStringLiteral("select 1;\n"), {}},
        {"over Latin-1", "select 'caf\xE9';\n", 2, QStringLiteral("select 'caf\uFFFD';\n"),
         {QStringLiteral("UTF-8 のテキストではありません（1 行目のバイト 0xE9）"), QStringLiteral("元の内容は戻りません")}},
        {"over a NUL byte", QByteArray("a\0b", 3), 2, QStringLiteral("a\uFFFDb"),
         {QStringLiteral("1 行目に NUL 文字があります")}},
        {"over UTF-16 with its mark", QByteArray("\xFF\xFEx\0", 4), 2, QStringLiteral("x"),
         {QStringLiteral("UTF-16 (LE) のテキストです"), QStringLiteral("UTF-8 で書き直され")}},
        {"a letter SHIFT-JIS lacks", {}, 0, QStringLiteral("select 1;\nselect 'café';\n"),
         {QStringLiteral("2 行目の文字「é」は SHIFT-JIS で保存できない為")}},
        {"over a file cut inside a character", "\xE6\x97\xA5\xE6", 2, QStringLiteral("日\uFFFD"),
         {QStringLiteral("UTF-8 のテキストではありません（1 行目のバイト 0xE6）"), QStringLiteral("元の内容は戻りません")}},
        // Characters the encoding reads but writes with other bytes: the NEC-selected IBM
        // characters of CP932 become IBM's own, a UTF-7 letter spelt in base64 a plain one.
        {"over NEC-selected IBM characters", "a\r\n\xED\x40\r\n", 0, QStringLiteral("a\r\n纊\r\n"),
         {QStringLiteral("2 行目の文字「纊」は、SHIFT-JIS で書き直すと元と違うバイトになります"),
          QStringLiteral("元の内容は戻りません")}},
        {"over a UTF-7 letter in base64", "x+AGE-", 1, QStringLiteral("xa"),
         {QStringLiteral("1 行目の文字「a」は、UTF-7 で書き直すと元と違うバイトになります")}},
        {"over clean SHIFT-JIS", "\x93\xFA\x96\x7B\r\n", 0, QStringLiteral("日本\r\n"), {}},
        {"over mixed line ends", "a\r\nb\nc\r\n", 2, QStringLiteral("a\r\nb\r\nc\r\n"),
         {QStringLiteral("改行は CR LF と LF が混在しています"), QStringLiteral("改行はすべて CR LF になり")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Option.Encoding = c.encoding;
        // Written once, before the answers are tried. The refusal comes first and must leave these
        // bytes alone, so the yes that follows meets the same file.
        const QString file = fileHolding(QStringLiteral("save.sql"), c.before);
        for (const int answer : {IDNO, IDYES}) {
            testsupport::MessageRecorder sink;
            sink.answerWith(answer);
            // TextToLines strips the line ends, so the save has to find them itself. "日本\r\n"
            // arrives as one line, and the expected bytes come out only if the CR LF of the file
            // being replaced is used again.
            const bool saved = SaveUserTextFile(file, TextToLines(c.text));
            if (c.told.isEmpty()) {
                EXPECT_TRUE(sink.requests().isEmpty());
                EXPECT_TRUE(saved);
                EXPECT_EQ(bytesOf(file), EncodeText(c.text, GetFileEncoding()));
                // The file now holds the new text, so a second round would no longer test the save
                // over the original content.
                break;
            }
            ASSERT_EQ(sink.requests().size(), 1);
            for (const QString &part : c.told)
                EXPECT_TRUE(sink.last().Text.contains(part)) << sink.last().Text.toStdString();
            EXPECT_EQ(saved, answer == IDYES);
            EXPECT_EQ(bytesOf(file), answer == IDNO ? c.before : EncodeText(c.text, GetFileEncoding()));
        }
    }
}

// A file saved over in its own encoding keeps the byte-order mark it began with, whatever
// the caller writes into new files; written in another encoding, after the user's yes,
// it is a new file of that encoding.
TEST_F(FilesTest, ASaveOverAFileKeepsItsByteOrderMark)
{
    struct {
        const char *what;
        // The literals are split after the mark because a hex escape takes in all the hex digits
        // that follow: "\xBF" joined to "abc" would be read as one oversized escape.
        QByteArray before;   // empty: no file yet
        int encoding;
        // Counts only for a new file. The rows "abc" under UTF-8 and "x\0" under UTF-16 LE differ
        // in this flag, and both stay without a mark.
        bool writeBOM;       // the caller's choice for a file without a mark
        QString text;
        // Where the text itself begins with U+FEFF, the file holds EF BB BF twice, once as the
        // mark and once as text. In the row cut short, E6 and 97 each became a U+FFFD, so the mark
        // is followed by EF BF BD twice.
        QByteArray after;
        bool asked;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF" "abc\r\n", 2, false, QStringLiteral("abc\r\nd\r\n"),
         "\xEF\xBB\xBF" "abc\r\nd\r\n", false},
        {"UTF-8 with a U+FEFF of the text", "\xEF\xBB\xBF" "a", 2, false, QStringLiteral("\uFEFFa"),
         "\xEF\xBB\xBF\xEF\xBB\xBF" "a", false},
        {"UTF-16 LE", QByteArray("\xFF\xFEx\0", 4), 3, false, QStringLiteral("yz"), QByteArray("\xFF\xFEy\0z\0", 6), false},
        {"UTF-16 BE", QByteArray("\xFE\xFF\0x", 4), 4, false, QStringLiteral("y"), QByteArray("\xFE\xFF\0y", 4), false},
        {"UTF-7", "+/v8-x", 1, false, QStringLiteral("y"), "+/v8-y", false},
        {"UTF-8 cut short, on a yes", "\xEF\xBB\xBF\xE6\x97", 2, false, QStringLiteral("\uFFFD\uFFFD"),
         "\xEF\xBB\xBF\xEF\xBF\xBD\xEF\xBF\xBD", true},
        {"UTF-8 without one stays without", "abc", 2, true, QStringLiteral("d"), "d", false},
        {"UTF-16 LE without one stays without", QByteArray("x\0", 2), 3, false, QStringLiteral("y"), QByteArray("y\0", 2),
         false},
        {"a new UTF-16 file as the caller asks", {}, 3, true, QStringLiteral("y\n"), QByteArray("\xFF\xFEy\0\n\0", 6),
         false},
        {"UTF-16 LE written as UTF-8, on a yes", QByteArray("\xFF\xFEx\0", 4), 2, false, QStringLiteral("y"), "y", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Option.Encoding = c.encoding;
        const QString file = fileHolding(QStringLiteral("marked.sql"), c.before);
        testsupport::MessageRecorder sink;
        sink.answerWith(IDYES);
        // Passing std::nullopt says that the lines come from no file read before, so the line ends
        // are taken from the file being replaced: in the first row "d" gets CR LF as well.
        EXPECT_TRUE(SaveUserTextFile(file, TextToLines(c.text), std::nullopt, GetFileEncoding(), c.writeBOM));
        EXPECT_EQ(sink.requests().size(), c.asked ? 1 : 0);
        EXPECT_EQ(bytesOf(file), c.after);
    }
}

// The lines of a file read before are written back with its line ends: the kind of its
// first one, and none after the last line where it had none. Over a file whose line ends
// the save would change the user is asked first.
TEST_F(FilesTest, ASaveWritesTheLineEndsOfTheFileItsLinesCameFrom)
{
    // The ends of the file read come before those of the file saved over, and LF is used when
    // there is neither. For "a\r\nb" the added line c gives "a\r\nb\r\nc", with no end after c
    // because b had none. The mixed row takes CR LF from its first line and ends its last line
    // too.
    struct {
        const char *what;
        QByteArray read;     // the file the lines came from; empty: none
        QByteArray before;   // the file saved over; empty: no file yet
        QStringList lines;
        QByteArray after;
        QString told;        // empty: saved without a word
    } cases[] = {
        {"CR LF over itself", "a\r\nb\r\n", "a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n", {}},
        {"CR LF without a last one", "a\r\nb", "a\r\nb", {"a", "b", "c"}, "a\r\nb\r\nc", {}},
        {"lone CR", "a\rb\r", {}, {"a", "b"}, "a\rb\r", {}},
        {"CR LF into a new file", "a\r\n", {}, {"a"}, "a\r\n", {}},
        {"no file read, over CR LF", {}, "x\r\ny\r\n", {"a"}, "a\r\n", {}},
        {"no file read, into a new file", {}, {}, {"a"}, "a\n", {}},
        {"LF over CR LF", "a\n", "x\r\ny\r\n", {"a"}, "a\n",
         QStringLiteral("の改行は CR LF です。\n上書きすると改行はすべて LF になり、元の改行は戻りません。")},
        {"mixed over itself", "a\r\nb\nc\r", "a\r\nb\nc\r", {"a", "b", "c"}, "a\r\nb\r\nc\r\n",
         QStringLiteral("の改行は CR LF と LF と CR が混在しています。\n上書きすると改行はすべて CR LF になり")},
    };
    Option.Encoding = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // "No file read" is passed as nullopt and not as the ends of an empty text, because only
        // nullopt lets the file saved over decide.
        const std::optional<TFileLineEnds> ends =
            c.read.isEmpty() ? std::nullopt : std::optional(FileLineEnds(QString::fromUtf8(c.read)));
        const QString file = fileHolding(QStringLiteral("ends.sql"), c.before);
        for (const int answer : {IDNO, IDYES}) {
            testsupport::MessageRecorder sink;
            sink.answerWith(answer);
            const bool saved = SaveUserTextFile(file, c.lines, ends);
            if (c.told.isEmpty()) {
                EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
                EXPECT_TRUE(saved);
                EXPECT_EQ(bytesOf(file), c.after);
                break;
            }
            ASSERT_EQ(sink.requests().size(), 1);
            EXPECT_TRUE(sink.last().Text.contains(c.told)) << sink.last().Text.toStdString();
            EXPECT_EQ(saved, answer == IDYES);
            EXPECT_EQ(bytesOf(file), answer == IDNO ? c.before : c.after);
        }
    }
}

TEST_F(FilesTest, RemoveEmptyLinesOnlyWithTheScriptOption)
{
    // Only lines of no characters count as empty: the line holding one space stays even with the
    // option on.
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
    // This folder does not exist yet, so the save has to make it. The path must end with a slash,
    // as the file name is appended to it directly.
    Option.TempDir = tmp.filePath(QStringLiteral("work/temp/"));
    QStringList conditions;
    for (int i = 0; i < 25; ++i)
        conditions << QStringLiteral("id = %1").arg(i);
    SaveWhereHistory(QStringLiteral("public.t:1"), QStringLiteral("grdWhere"), conditions);
    // The file is named after both arguments joined by a dot, with characters unfit for a file
    // name stripped: "public.t:1" gives "public.t1".
    const QString file = Option.TempDir + QStringLiteral("public.t1.grdWhere.ini");
    ASSERT_TRUE(QFileInfo::exists(file));
    const QStringList lines = LoadLinesFromFile(file);
    EXPECT_EQ(lines.first(), QStringLiteral("[WHERE]"));
    // One header line and 20 entries, numbered 00 to 19. The list is taken as newest first, so the
    // five cut off are the oldest, "id = 20" to "id = 24".
    EXPECT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[1], QStringLiteral("00=id = 0"));
    EXPECT_EQ(lines[20], QStringLiteral("19=id = 19"));
    // The old entry shows that loading replaces the list instead of adding to it.
    QStringList loaded{QStringLiteral("stale")};
    LoadWhereHistory(QStringLiteral("public.t:1"), QStringLiteral("grdWhere"), loaded);
    EXPECT_EQ(loaded, conditions.mid(0, 20));
}

TEST_F(WhereHistoryTest, EmptyValuesAreSkippedAndAShorterListDropsTheOldTail)
{
    Option.TempDir = tmp.filePath(QStringLiteral("w/"));
    QDir().mkpath(Option.TempDir);
    QStringList lines{QStringLiteral("[WHERE]")};
    // Writes the file by hand with 20 numbered keys, of which "05=" has no value. Loading skips it
    // and goes on to the later keys, which leaves 19.
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("%1=%2").arg(i, 2, 10, QLatin1Char('0')).arg(i == 5 ? QString() : QStringLiteral("c%1").arg(i));
    SaveLinesToFile(Option.TempDir + QStringLiteral("o.n.ini"), lines);
    QStringList loaded;
    LoadWhereHistory(QStringLiteral("o"), QStringLiteral("n"), loaded);
    EXPECT_EQ(loaded.size(), 19);
    EXPECT_FALSE(loaded.contains(QString()));

    // Two conditions go over a file with 20 keys. If keys 02 to 19 were left in place, the load
    // would bring the old conditions back behind the new ones.
    SaveWhereHistory(QStringLiteral("o"), QStringLiteral("n"), {QStringLiteral("newest"), QStringLiteral("older")});
    LoadWhereHistory(QStringLiteral("o"), QStringLiteral("n"), loaded);
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("newest"), QStringLiteral("older")}));
}

TEST_F(WhereHistoryTest, ConditionsOverSeveralLinesAndEncodings)
{
    Option.TempDir = tmp.filePath(QStringLiteral("enc/"));
    // The history file is made of lines with key and value, so a line break inside a condition and
    // the backslash in the LIKE pattern must both survive the way out and back unchanged.
    const QStringList conditions{QStringLiteral("a = '1'\nAND b LIKE 'x\\_y'"), QStringLiteral("名前 = '山田'")};
    for (int enc : {2, 3, 0}) {
        Option.Encoding = enc;
        SaveWhereHistory(QStringLiteral("t"), QStringLiteral("n"), conditions);
        QStringList loaded;
        LoadWhereHistory(QStringLiteral("t"), QStringLiteral("n"), loaded);
        EXPECT_EQ(loaded, conditions) << enc;
    }
    // Comparing the loaded list alone would not show which encoding was used on disk; the mark FF
    // FE shows that the history file follows the option.
    Option.Encoding = 3;
    SaveWhereHistory(QStringLiteral("t"), QStringLiteral("n"), conditions);
    EXPECT_TRUE(bytesOf(Option.TempDir + QStringLiteral("t.n.ini")).startsWith("\xFF\xFE"));
}

TEST_F(WhereHistoryTest, EmptyNameOrMissingFileGivesAnEmptyList)
{
    // An empty name and a file that does not exist both clear the list passed in, without an
    // error, so no conditions of another object remain in it.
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
    // An existing folder comes back with exactly one slash at its end, whether or not it was given
    // with one, so a file name can be appended directly. A missing folder gives an empty string,
    // which callers must check before appending.
    QDir().mkpath(path(QStringLiteral("out dir")));
    EXPECT_EQ(GetShortPath(path(QStringLiteral("out dir"))), path(QStringLiteral("out dir/")));
    EXPECT_EQ(GetShortPath(path(QStringLiteral("out dir/"))), path(QStringLiteral("out dir/")));
    EXPECT_EQ(GetShortPath(path(QStringLiteral("missing"))), QString());
    EXPECT_EQ(GetShortPath(QString()), QString());
}

} // namespace
