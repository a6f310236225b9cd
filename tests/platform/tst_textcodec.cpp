// File encodings: exact bytes of each encoding, round trips, characters CP932 lacks,
// and the detection of an encoding from a file's bytes.
#include "platform/textcodec.h"

#include <gtest/gtest.h>

namespace {

const char *nameOf(TTextEncoding e)
{
    switch (e) {
    case TTextEncoding::Ansi: return "CP932";
    case TTextEncoding::UTF7: return "UTF-7";
    case TTextEncoding::UTF8: return "UTF-8";
    case TTextEncoding::UTF16LE: return "UTF-16LE";
    case TTextEncoding::UTF16BE: return "UTF-16BE";
    }
    return "?";
}

TEST(TextCodec, ExactBytes)
{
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
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EncodeText(c.text, c.encoding), c.bytes) << nameOf(c.encoding);
        EXPECT_EQ(DecodeText(c.bytes, c.encoding), c.text) << nameOf(c.encoding);
    }
}

TEST(TextCodec, RoundTripsOfAScript)
{
    const QString script = QStringLiteral("SELECT '日本語', 'ｶﾀｶﾅ', \"列\"\r\n  FROM t; -- ～ a\\b\n");
    for (TTextEncoding e : {TTextEncoding::Ansi, TTextEncoding::UTF7, TTextEncoding::UTF8, TTextEncoding::UTF16LE,
                            TTextEncoding::UTF16BE})
        EXPECT_EQ(DecodeText(EncodeText(script, e), e), script) << nameOf(e);
}

TEST(TextCodec, CharactersTheAnsiCodePageLacksBecomeQuestionMarks)
{
    EXPECT_EQ(EncodeText(QStringLiteral("a한b😀c"), TTextEncoding::Ansi), QByteArray("a?b?c"));
    // A broken double-byte sequence decodes to a question mark and the rest survives.
    EXPECT_EQ(DecodeText(QByteArray("x\x82"), TTextEncoding::Ansi), QStringLiteral("x?"));
}

TEST(TextCodec, DecodeSkipsTheByteOrderMark)
{
    EXPECT_EQ(DecodeText(QByteArray("\xEF\xBB\xBFx"), TTextEncoding::UTF8), QStringLiteral("x"));
    EXPECT_EQ(DecodeText(QByteArray("\xFF\xFEx\x00", 4), TTextEncoding::UTF16LE), QStringLiteral("x"));
    EXPECT_EQ(DecodeText(QByteArray("\xFE\xFF\x00x", 4), TTextEncoding::UTF16BE), QStringLiteral("x"));
    EXPECT_EQ(ByteOrderMark(TTextEncoding::UTF16LE), QByteArray("\xFF\xFE"));
    EXPECT_EQ(ByteOrderMark(TTextEncoding::UTF16BE), QByteArray("\xFE\xFF"));
    EXPECT_TRUE(ByteOrderMark(TTextEncoding::UTF8).isEmpty());
}

// A text of its own that begins with U+FEFF is not a byte-order mark: the file's
// contents carry a mark before it, and reading skips only that one.
TEST(TextCodec, ALeadingZeroWidthNoBreakSpaceOfTheTextSurvivesAFile)
{
    const QChar mark(QChar::ByteOrderMark);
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
        const QByteArray file = EncodeTextFile(c.text, c.encoding);
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(file, c.bytes) << c.what;
        }
        EXPECT_EQ(DecodeText(file, DetectTextEncoding(file, c.encoding)), c.text) << c.what;
        // Read with the UTF-8 default, the marked files of the Unicode encodings still read right.
        if (c.encoding != TTextEncoding::UTF7) {
            EXPECT_EQ(DecodeText(file, DetectTextEncoding(file, TTextEncoding::UTF8)), c.text) << c.what;
        }
    }
    // The ANSI code page has no such character; it becomes "?" like any other it lacks.
    EXPECT_EQ(EncodeTextFile(mark + QStringLiteral("x"), TTextEncoding::Ansi), QByteArray("?x"));
}

TEST(TextCodec, Detection)
{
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
        {"no mark, UTF-16 expected", QByteArray("x\x00", 2), TTextEncoding::UTF16LE, TTextEncoding::UTF16LE},
        {"empty", QByteArray(), TTextEncoding::UTF8, TTextEncoding::UTF8},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DetectTextEncoding(c.data, c.fallback), c.expected) << c.what;
}

} // namespace
