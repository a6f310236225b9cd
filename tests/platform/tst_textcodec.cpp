// File encodings: exact bytes of each encoding, round trips, characters CP932 lacks,
// and the detection of an encoding from a file's bytes.
#include "platform/textcodec.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Gives the encodings readable names for failure messages; no expectation depends on the strings.
const char *nameOf(TTextEncoding e)
{
    switch (e) {
    case TTextEncoding::Ansi: return "CP932";
    case TTextEncoding::UTF7: return "UTF-7";
    case TTextEncoding::UTF8: return "UTF-8";
    case TTextEncoding::UTF16LE: return "UTF-16LE";
    case TTextEncoding::UTF16BE: return "UTF-16BE";
    case TTextEncoding::Latin1: return "Latin-1";
    }
    // The switch has no default, so a value outside the listed enumerators ends here instead of
    // running off the end of the function.
    return "?";
}

// Each row is checked in both directions, so a mistake that encoding and decoding share, which a
// round trip would hide, still shows up against the literal bytes.
TEST(TextCodec, ExactBytes)
{
    // Rows with a zero byte pass an explicit length, because QByteArray built from a plain C
    // string stops at the first NUL. The split literal in the UTF-16BE row keeps the A from being
    // read as another hex digit of the escape before it.
    struct {
        TTextEncoding encoding;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {TTextEncoding::UTF8, QStringLiteral("Aあ"), QByteArray("A\xE3\x81\x82")},
        {TTextEncoding::UTF16LE, QStringLiteral("Aあ"), QByteArray("A\x00\x42\x30", 4)},
        {TTextEncoding::UTF16BE, QStringLiteral("Aあ"), QByteArray("\x00" "A\x30\x42", 4)},
        {TTextEncoding::Ansi, QStringLiteral("Aあ表①"), QByteArray("A\x82\xA0\x95\x5C\x87\x40")},
        {TTextEncoding::UTF7, QStringLiteral("Aあ"), QByteArray("A+MEI-")},
        {TTextEncoding::Latin1, QStringLiteral("café\u00ff"), QByteArray("caf\xE9\xFF")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EncodeText(c.text, c.encoding), c.bytes) << nameOf(c.encoding);
        EXPECT_EQ(DecodeText(c.bytes, c.encoding), c.text) << nameOf(c.encoding);
    }
}

// Latin-1 is left out of the loop because it cannot hold the Japanese characters of the script.
TEST(TextCodec, RoundTripsOfAScript)
{
    // The text mixes what tends to get changed on the way: half-width katakana, a CRLF beside a
    // lone LF, the full-width tilde and a backslash. All of it exists in CP932, so even that
    // encoding has to return it unchanged.
    const QString script = QStringLiteral("SELECT '日本語', 'ｶﾀｶﾅ', \"列\"\r\n  FROM t; -- ～ a\\b\n");
    for (TTextEncoding e : {TTextEncoding::Ansi, TTextEncoding::UTF7, TTextEncoding::UTF8, TTextEncoding::UTF16LE,
                            TTextEncoding::UTF16BE})
        EXPECT_EQ(DecodeText(EncodeText(script, e), e), script) << nameOf(e);
}

TEST(TextCodec, CharactersTheAnsiCodePageLacksBecomeQuestionMarks)
{
    // The emoji is two UTF-16 units in the QString but gives one question mark, so the replacement
    // is made for each character and not for each unit.
    EXPECT_EQ(EncodeText(QStringLiteral("a한b😀c"), TTextEncoding::Ansi), QByteArray("a?b?c"));
    // A broken double-byte sequence decodes to a question mark and the rest survives.
    EXPECT_EQ(DecodeText(QByteArray("x\x82"), TTextEncoding::Ansi), QStringLiteral("x?"));
}

// Decoding drops the mark without being told that there is one; the explicit lengths keep the zero
// bytes of the UTF-16 rows.
TEST(TextCodec, DecodeSkipsTheByteOrderMark)
{
    EXPECT_EQ(DecodeText(QByteArray("\xEF\xBB\xBFx"), TTextEncoding::UTF8), QStringLiteral("x"));
    EXPECT_EQ(DecodeText(QByteArray("\xFF\xFEx\x00", 4), TTextEncoding::UTF16LE), QStringLiteral("x"));
    EXPECT_EQ(DecodeText(QByteArray("\xFE\xFF\x00x", 4), TTextEncoding::UTF16BE), QStringLiteral("x"));
    EXPECT_EQ(ByteOrderMark(TTextEncoding::UTF16LE), QByteArray("\xFF\xFE"));
    EXPECT_EQ(ByteOrderMark(TTextEncoding::UTF16BE), QByteArray("\xFE\xFF"));
    // No mark is reported for UTF-8, although decoding skips one when it is there. Plain UTF-8
    // text is thus written without a mark, as the "UTF-8, none" row of the next test shows.
    EXPECT_TRUE(ByteOrderMark(TTextEncoding::UTF8).isEmpty());
}

// A text of its own that begins with U+FEFF is not a byte-order mark: the file's
// contents carry a mark before it, and reading skips only that one.
TEST(TextCodec, ALeadingZeroWidthNoBreakSpaceOfTheTextSurvivesAFile)
{
    const QChar mark(QChar::ByteOrderMark);
    // Rows without expected bytes are checked by reading back only. The rows with none, one and
    // two leading U+FEFF tell apart a reader that drops nothing, one that drops a single mark and
    // one that drops every mark.
    struct {
        const char *what;
        TTextEncoding encoding;
        QString text;
        QByteArray bytes;   // empty: not checked
    } cases[] = {
        {"UTF-8", TTextEncoding::UTF8, mark + QStringLiteral("x"), QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx")},
        {"UTF-8, two of them", TTextEncoding::UTF8, QString(2, mark) + QStringLiteral("x"), {}},
        {"UTF-8, only the character", TTextEncoding::UTF8, QString(mark), {}},
        {"UTF-8, none", TTextEncoding::UTF8, QStringLiteral("x"), QByteArray("x")},
        {"UTF-7", TTextEncoding::UTF7, mark + QStringLiteral("x"), {}},
        {"UTF-7, two of them", TTextEncoding::UTF7, QString(2, mark) + QStringLiteral("あ"), {}},
        {"UTF-7, none", TTextEncoding::UTF7, QStringLiteral("x"), QByteArray("x")},
        {"UTF-16 LE", TTextEncoding::UTF16LE, mark + QStringLiteral("x"), QByteArray("\xFF\xFE\xFF\xFEx\x00", 6)},
        {"UTF-16 BE", TTextEncoding::UTF16BE, mark + QStringLiteral("x"), QByteArray("\xFE\xFF\xFE\xFF\x00x", 6)},
        {"UTF-16 LE, only the character", TTextEncoding::UTF16LE, QString(mark), {}},
    };
    for (const auto &c : cases) {
        // For U+FEFF followed by x in UTF-8 the file is EF BB BF EF BB BF 78: the first three
        // bytes are the file's mark, the next three belong to the text. Without the added mark,
        // reading would take the text's own character for one and lose it.
        const QByteArray file = EncodeTextFile(c.text, c.encoding);
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(file, c.bytes) << c.what;
        }
        // Detection gets the true encoding as its fallback, so files without a mark are read
        // correctly too.
        EXPECT_EQ(DecodeText(file, DetectTextEncoding(file, c.encoding)), c.text) << c.what;
        // Read with the UTF-8 default, the marked files of the Unicode encodings still read right.
        if (c.encoding != TTextEncoding::UTF7) {
            EXPECT_EQ(DecodeText(file, DetectTextEncoding(file, TTextEncoding::UTF8)), c.text) << c.what;
        }
    }
    // The ANSI code page has no such character; it becomes "?" like any other it lacks.
    EXPECT_EQ(EncodeTextFile(mark + QStringLiteral("x"), TTextEncoding::Ansi), QByteArray("?x"));
}

// A file that began with its encoding's byte-order mark is read so, and written back with
// it: the bytes come back as they were, a U+FEFF of the text itself included.
TEST(TextCodec, AByteOrderMarkIsToldAndWrittenBack)
{
    const QChar mark(QChar::ByteOrderMark);
    // The encoding asked for and the one used are separate columns because a mark outranks the
    // request: a file that starts with EF BB BF is read as UTF-8 even when CP932 was asked for. In
    // the UTF-7 row the mark is the whole run "+/v8-", its closing minus included; if that minus
    // were not counted as part of the mark, it would end up in the text.
    struct {
        const char *what;
        QByteArray bytes;
        TTextEncoding asked;
        TTextEncoding read;
        QString text;
        bool marked;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF" "abc\r\n", TTextEncoding::UTF8, TTextEncoding::UTF8, u"abc\r\n"_s, true},
        {"UTF-8 asked for another", "\xEF\xBB\xBF" "a", TTextEncoding::Ansi, TTextEncoding::UTF8, u"a"_s, true},
        {"UTF-8 with a U+FEFF of its own", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", TTextEncoding::UTF8, TTextEncoding::UTF8,
         mark + u"a"_s, true},
        {"UTF-16 LE", QByteArray("\xFF\xFE" "a\0\x42\x30", 6), TTextEncoding::UTF8, TTextEncoding::UTF16LE, u"aあ"_s, true},
        {"UTF-16 BE", QByteArray("\xFE\xFF\0a", 4), TTextEncoding::UTF16BE, TTextEncoding::UTF16BE, u"a"_s, true},
        {"UTF-7", "+/v8-a+MEI-", TTextEncoding::UTF7, TTextEncoding::UTF7, u"aあ"_s, true},
        {"UTF-8 without one", "abc", TTextEncoding::UTF8, TTextEncoding::UTF8, u"abc"_s, false},
        {"UTF-16 LE without one", QByteArray("a\0", 2), TTextEncoding::UTF16LE, TTextEncoding::UTF16LE, u"a"_s, false},
        {"CP932", "\x82\xA0", TTextEncoding::Ansi, TTextEncoding::Ansi, u"あ"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TTextFileText r = ReadTextFileData(c.bytes, c.asked);
        EXPECT_TRUE(r.Clean());
        EXPECT_EQ(r.Encoding, c.read) << nameOf(r.Encoding);
        EXPECT_EQ(r.Text, c.text);
        EXPECT_EQ(r.Marked, c.marked);
        // Only files that had a mark go through the marked writer, since it would put one in front
        // of the others and their bytes would no longer match.
        if (c.marked) {
            EXPECT_EQ(EncodeMarkedTextFile(r.Text, r.Encoding), c.bytes);
        }
    }
    // CP932 has no mark, so the marked writer returns just the encoded text.
    EXPECT_EQ(EncodeMarkedTextFile(u"あ"_s, TTextEncoding::Ansi), QByteArray("\x82\xA0"));
}

// The rows fix the order of the decision. A mark wins over the fallback; without one, a UTF-8
// fallback gives way to CP932 only if the bytes are invalid as UTF-8 and valid as CP932; otherwise
// the fallback stands, for empty data too.
TEST(TextCodec, Detection)
{
    // In the Latin-1 row, 0xE9 would be the first byte of a CP932 pair, but the space after it
    // cannot be a second byte. The data fits neither encoding, so the UTF-8 fallback is kept.
    struct {
        const char *what;
        QByteArray data;
        TTextEncoding fallback;
        TTextEncoding expected;
    } cases[] = {
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBFx"), TTextEncoding::Ansi, TTextEncoding::UTF8},
        {"UTF-16 LE mark", QByteArray("\xFF\xFEx\x00", 4), TTextEncoding::UTF8, TTextEncoding::UTF16LE},
        {"UTF-16 BE mark", QByteArray("\xFE\xFF\x00x", 4), TTextEncoding::UTF8, TTextEncoding::UTF16BE},
        {"valid UTF-8 without mark", QByteArray("\xE3\x81\x82"), TTextEncoding::UTF8, TTextEncoding::UTF8},
        {"Shift-JIS bytes where UTF-8 is expected", QByteArray("\x82\xA0\x82\xA2"), TTextEncoding::UTF8,
         TTextEncoding::Ansi},
        {"Latin-1 bytes, which are no CP932 either", QByteArray("caf\xE9 '"), TTextEncoding::UTF8, TTextEncoding::UTF8},
        {"no mark, UTF-16 expected", QByteArray("x\x00", 2), TTextEncoding::UTF16LE, TTextEncoding::UTF16LE},
        {"empty", QByteArray(), TTextEncoding::UTF8, TTextEncoding::UTF8},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DetectTextEncoding(c.data, c.fallback), c.expected) << c.what;
}

// A file read strictly: whatever is not text in the encoding asked for is told with its
// line and first byte, and nothing of the file is lost in the text: bytes no encoding reads
// are U+FFFD, NUL characters and everything after them stay.
TEST(TextCodec, AStrictReadingTellsWhereTheTextEnds)
{
    const QChar bad(QChar::ReplacementCharacter);
    // The expected text shows how much each U+FFFD stands for. In UTF-8 every bad byte gets its
    // own, so a character cut after F0 9F 98 gives three. In UTF-16 a lone surrogate gives one for
    // its two bytes, and a left-over odd byte gives another. In CP932 only the first byte of a bad
    // pair is replaced: 82 7A becomes U+FFFD and z.
    struct {
        const char *what;
        QByteArray data;
        TTextEncoding asked;
        // Differs from the encoding asked for when a mark says otherwise, or when bytes that are
        // not UTF-8 turn out to be valid CP932.
        TTextEncoding read;
        QString text;
        int invalidLine;   // 0: none
        // The first byte of the first bad character, in file order. The cut pair 3D D8 in UTF-16LE
        // therefore reports 0x3D, while the same surrogate in UTF-16BE reports 0xD8.
        uchar invalidByte;
        // The encoding in which the bytes were invalid, which need not be the one used in the end.
        // The Shift-JIS row fails as UTF-8 at 0x93 and is then read as CP932 without loss, so this
        // stays UTF-8.
        TTextEncoding invalidIn;
        // True only if the text contains a replacement for bytes that could not be read. Falling
        // back to CP932 reports an invalid byte but replaces nothing.
        bool replaced;
        int nulLine;       // 0: none
        int nulCount;
    } cases[] = {
        {"clean UTF-8", "select '日本語';\n", TTextEncoding::UTF8, TTextEncoding::UTF8,
         u"select '日本語';\n"_s, 0, 0, TTextEncoding::UTF8, false, 0, 0},
        {"Latin-1 letters", "select 1;\r\nselect 'caf\xE9', 'd\xE9j\xE0 vu';\n", TTextEncoding::UTF8,
         TTextEncoding::UTF8, u"select 1;\r\nselect 'caf"_s + bad + u"', 'd"_s + bad + u"j"_s + bad + u" vu';\n"_s,
         2, 0xE9, TTextEncoding::UTF8, true, 0, 0},
        {"Shift-JIS where UTF-8 is asked", "a\nselect '\x93\xfa\x96\x7b';\n", TTextEncoding::UTF8, TTextEncoding::Ansi,
         u"a\nselect '日本';\n"_s, 2, 0x93, TTextEncoding::UTF8, false, 0, 0},
        {"a NUL byte keeps what follows", QByteArray("select 1;\nselect\0 2;\nselect 3;\n", 31), TTextEncoding::UTF8,
         TTextEncoding::UTF8, QStringView(u"select 1;\nselect\0 2;\nselect 3;\n", 31).toString(), 0, 0, TTextEncoding::UTF8, false, 2, 1},
        {"a binary file", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), TTextEncoding::UTF8, TTextEncoding::UTF8,
         bad + QStringView(u"PNG\r\n\x1a\n\0\0\0\rIHDR", 15).toString(), 1, 0x89, TTextEncoding::UTF8, true, 3, 3},
        {"bad bytes in CP932", "x\r\ny\r\n\x82z", TTextEncoding::Ansi, TTextEncoding::Ansi,
         u"x\r\ny\r\n"_s + bad + u"z"_s, 3, 0x82, TTextEncoding::Ansi, true, 0, 0},
        {"half a UTF-16 character at the end", QByteArray("\xFF\xFEx\0\n\0y", 7), TTextEncoding::UTF8,
         TTextEncoding::UTF16LE, u"x\n"_s + bad, 2, 'y', TTextEncoding::UTF16LE, true, 0, 0},
        {"a lone surrogate in UTF-16", QByteArray("\0a\xD8\x00\0b", 6), TTextEncoding::UTF16BE, TTextEncoding::UTF16BE,
         u"a"_s + bad + u"b"_s, 1, 0xD8, TTextEncoding::UTF16BE, true, 0, 0},
        {"a surrogate in UTF-8", "ok\n\xED\xA0\x80 \xFF", TTextEncoding::UTF8, TTextEncoding::UTF8,
         u"ok\n"_s + QString(3, bad) + u" "_s + bad, 2, 0xED, TTextEncoding::UTF8, true, 0, 0},
        // A file cut short inside a character: the bytes of the cut one are told and kept
        // as U+FFFD, and they are no reason to read the file in another encoding.
        {"UTF-8 cut after the first byte of a character", "\xE6\x97\xA5\xE6", TTextEncoding::UTF8,
         TTextEncoding::UTF8, u"日"_s + bad, 1, 0xE6, TTextEncoding::UTF8, true, 0, 0},
        {"UTF-8 cut after the third byte of four", "a\r\nb\xF0\x9F\x98", TTextEncoding::UTF8, TTextEncoding::UTF8,
         u"a\r\nb"_s + QString(3, bad), 2, 0xF0, TTextEncoding::UTF8, true, 0, 0},
        {"the one byte of a cut character", "\xC3", TTextEncoding::UTF8, TTextEncoding::UTF8, QString(bad), 1, 0xC3,
         TTextEncoding::UTF8, true, 0, 0},
        {"a cut character that would be CP932", "select '\xC3", TTextEncoding::UTF8, TTextEncoding::UTF8,
         u"select '"_s + bad, 1, 0xC3, TTextEncoding::UTF8, true, 0, 0},
        {"a cut character after the mark", "\xEF\xBB\xBFx\xE3\x81", TTextEncoding::UTF8, TTextEncoding::UTF8,
         u"x"_s + QString(2, bad), 1, 0xE3, TTextEncoding::UTF8, true, 0, 0},
        {"a NUL and a cut character", QByteArray("a\0b\nc\xE3", 6), TTextEncoding::UTF8, TTextEncoding::UTF8,
         QStringView(u"a\0b\nc", 5).toString() + bad, 2, 0xE3, TTextEncoding::UTF8, true, 1, 1},
        {"UTF-16 cut inside a surrogate pair", QByteArray("\xFF\xFE" "a\0\x3D\xD8", 6), TTextEncoding::UTF8,
         TTextEncoding::UTF16LE, u"a"_s + bad, 1, 0x3D, TTextEncoding::UTF16LE, true, 0, 0},
        {"UTF-16 cut one byte into the pair's second half", QByteArray("\0a\xD8\x3D\xDE", 5), TTextEncoding::UTF16BE,
         TTextEncoding::UTF16BE, u"a"_s + bad + bad, 1, 0xD8, TTextEncoding::UTF16BE, true, 0, 0},
        // UTF-7 ends a character only where its base64 run has the bits of a whole one.
        {"UTF-7 cut inside its first character", "+AG", TTextEncoding::UTF7, TTextEncoding::UTF7, QString(bad), 1,
         'A', TTextEncoding::UTF7, true, 0, 0},
        {"UTF-7 cut after a whole character", "x+AGEA", TTextEncoding::UTF7, TTextEncoding::UTF7, u"xa"_s + bad, 1,
         'E', TTextEncoding::UTF7, true, 0, 0},
        {"UTF-7 cut on its second line", "a\r\n+ZeVnLAA", TTextEncoding::UTF7, TTextEncoding::UTF7,
         u"a\r\n日本"_s + bad, 2, 'A', TTextEncoding::UTF7, true, 0, 0},
        {"UTF-7 cut inside a surrogate pair", "+2D3cA", TTextEncoding::UTF7, TTextEncoding::UTF7, QString(bad), 1,
         '2', TTextEncoding::UTF7, true, 0, 0},
        {"UTF-7 whose run ends on a whole character", "a+ZeVnLA", TTextEncoding::UTF7, TTextEncoding::UTF7,
         u"a日本"_s, 0, 0, TTextEncoding::UTF7, false, 0, 0},
        {"UTF-7 with a closed run and a plus", "+AGE-+-+2D3cAA", TTextEncoding::UTF7, TTextEncoding::UTF7,
         u"a+\U0001F400"_s, 0, 0, TTextEncoding::UTF7, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TTextFileText r = ReadTextFileData(c.data, c.asked);
        EXPECT_EQ(r.Text, c.text);
        EXPECT_EQ(r.Encoding, c.read) << nameOf(r.Encoding);
        EXPECT_EQ(r.Invalid.Found(), c.invalidLine > 0);
        // Byte and encoding are compared only when something invalid is expected; for the other
        // rows the table just holds fillers.
        if (c.invalidLine > 0) {
            EXPECT_EQ(r.Invalid.Line, c.invalidLine);
            EXPECT_EQ(r.Invalid.Byte, c.invalidByte);
            EXPECT_EQ(r.InvalidIn, c.invalidIn);
        }
        EXPECT_EQ(r.Replaced, c.replaced);
        EXPECT_EQ(r.Nul.Found(), c.nulLine > 0);
        // Compared without a condition, so the line has to be 0 when no NUL was found.
        EXPECT_EQ(r.Nul.Line, c.nulLine);
        EXPECT_EQ(r.NulCount, c.nulCount);
        // An invalid byte makes the result unclean even when the CP932 fallback then read the
        // whole file, so a caller can still tell that the requested encoding was not the one used.
        EXPECT_EQ(r.Clean(), c.invalidLine == 0 && c.nulLine == 0);
        // The call that returns only the text has to agree with the detailed one, U+FFFD and NUL
        // characters included.
        EXPECT_EQ(DecodeTextFile(c.data, c.asked), c.text);
    }
}

TEST(TextCodec, TheFirstCharacterAnEncodingCannotHold)
{
    // A high surrogate with no low one after it is no character, so even the Unicode encodings
    // cannot hold it.
    const QString lone(QChar(0xD800));
    struct {
        const char *what;
        QString text;
        TTextEncoding encoding;
        // An index into the QString in UTF-16 units, or -1 when everything fits. In "ab\ncafé" the
        // line feed counts as one, which puts é at 6; for a surrogate pair it is the index of the
        // first half.
        qsizetype expected;
    } cases[] = {
        {"CP932 holds Japanese", u"select '日本語ｶﾅ①';"_s, TTextEncoding::Ansi, -1},
        {"CP932 lacks é", u"ab\ncafé"_s, TTextEncoding::Ansi, 6},
        {"CP932 lacks an emoji", u"x😀"_s, TTextEncoding::Ansi, 1},
        {"UTF-8 holds everything", u"café😀"_s, TTextEncoding::UTF8, -1},
        {"a surrogate without its partner", u"ab"_s + lone, TTextEncoding::UTF16LE, 2},
        {"the same in CP932", u"é"_s + lone, TTextEncoding::Ansi, 0},
        {"Latin-1 holds é and ÿ", u"café ÿ"_s, TTextEncoding::Latin1, -1},
        {"Latin-1 lacks あ", u"caféあ"_s, TTextEncoding::Latin1, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FirstUnencodableChar(c.text, c.encoding), c.expected) << c.what;
}

// Server text in UTF-8 keeps every character, a leading U+FEFF included, which Qt's own
// routine drops.
TEST(TextCodec, Utf8ToTextKeepsALeadingZeroWidthNoBreakSpace)
{
    const QString mark(QChar(QChar::ByteOrderMark));
    // The rows cover a mark alone, doubled, inside the text and before an invalid byte, so neither
    // dropping the first mark nor dropping all of them would pass.
    const struct {
        const char *what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"a leading mark", "\xEF\xBB\xBFx"_ba, mark + u"x"_s},
        {"the mark alone", "\xEF\xBB\xBF"_ba, mark},
        {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBF"_ba, mark + mark},
        {"a mark inside", "a\xEF\xBB\xBF"_ba, u"a"_s + mark},
        {"text without one", "日本"_ba, u"日本"_s},
        {"bytes that are no UTF-8 after a mark", "\xEF\xBB\xBF\xFF"_ba, mark + QChar(QChar::ReplacementCharacter)},
        {"nothing", QByteArray(), QString()},
    };
    // QString compares null and empty as equal, so the last row asks only for a text without
    // characters, not for which of the two it is.
    for (const auto &c : cases)
        EXPECT_EQ(Utf8ToText(c.bytes), c.text) << c.what;
}

// A byte value read whole in one encoding, or not at all.
TEST(TextCodec, DecodeWholeTextReadsEveryByteOrNone)
{
    const QString mark(QChar(QChar::ByteOrderMark));
    // The _ba literals take their length from the literal itself, so zero bytes inside and at the
    // end are kept without a size argument.
    const struct {
        const char *what;
        QByteArray bytes;
        TTextEncoding encoding;
        // Unlike DecodeText, this reading keeps a leading mark as U+FEFF, and instead of putting
        // in replacements it gives up the whole value. "caf\xE9" shows that the answer depends on
        // the encoding: in CP932 the last byte starts a pair that never ends, in Latin-1 it is é.
        std::optional<QString> text;   // none: not text of the encoding
    } cases[] = {
        {"UTF-8 keeps its mark", "\xEF\xBB\xBFx"_ba, TTextEncoding::UTF8, mark + u"x"_s},
        {"UTF-8 cut inside a character", "\xE6\x97"_ba, TTextEncoding::UTF8, std::nullopt},
        {"CP932 with NEC-selected IBM characters", "\x87\x40\xED\x40"_ba, TTextEncoding::Ansi, u"①纊"_s},
        {"CP932 cut inside a character", "caf\xE9"_ba, TTextEncoding::Ansi, std::nullopt},
        {"Latin-1 reads every byte", "caf\xE9"_ba, TTextEncoding::Latin1, u"café"_s},
        {"UTF-16 keeps its mark", "\xFF\xFEx\x00"_ba, TTextEncoding::UTF16LE, mark + u"x"_s},
        {"UTF-16 with a lone surrogate", "\xFF\xFE\x00\xD8"_ba, TTextEncoding::UTF16LE, std::nullopt},
        {"UTF-16 with a surrogate pair", "\xD8\x3D\xDE\x00"_ba, TTextEncoding::UTF16BE, u"😀"_s},
        {"UTF-16 of an odd length", "\x00x\x00"_ba, TTextEncoding::UTF16BE, std::nullopt},
        {"nothing is text", QByteArray(), TTextEncoding::Ansi, u""_s},
    };
    for (const auto &c : cases) {
        // Failure is a null QString and empty input an empty one that is not null, so callers have
        // to test isNull() and not isEmpty().
        const QString text = DecodeWholeText(c.bytes, c.encoding);
        // Null is checked by itself because comparing the strings would treat null and empty as
        // equal and let a failure pass for an empty text.
        EXPECT_EQ(text.isNull(), !c.text.has_value()) << c.what;
        if (c.text) {
            EXPECT_EQ(text, *c.text) << c.what;
        }
    }
}

} // namespace
