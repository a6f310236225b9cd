// The text-file decoder: any bytes decode in every encoding without a crash or a hang,
// detection follows the byte-order mark and the UTF-8 check, the strict reading places
// its faults where the decoders find them, and every text the
// Unicode encodings can hold comes back unchanged from writing and reading.
#include "fuzzcheck.h"

#include "platform/textcodec.h"

#include <QStringDecoder>

#include <array>

namespace {

constexpr std::array kEncodings = {TTextEncoding::Ansi, TTextEncoding::UTF7, TTextEncoding::UTF8,
                                   TTextEncoding::UTF16LE, TTextEncoding::UTF16BE};

// The data whole: a character cut off at the end is a fault too.
bool ValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Text without lone surrogates, which no Unicode encoding can hold.
bool WellFormed(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

bool Ascii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (TTextEncoding encoding : kEncodings)
        (void)DecodeText(bytes, encoding);

    for (TTextEncoding fallback : kEncodings) {
        const TTextEncoding detected = DetectTextEncoding(bytes, fallback);
        if (bytes.startsWith("\xEF\xBB\xBF"))
            FUZZ_CHECK(detected == TTextEncoding::UTF8);
        else if (bytes.startsWith("\xFF\xFE"))
            FUZZ_CHECK(detected == TTextEncoding::UTF16LE);
        else if (bytes.startsWith("\xFE\xFF"))
            FUZZ_CHECK(detected == TTextEncoding::UTF16BE);
        else if (fallback == TTextEncoding::UTF8)
            FUZZ_CHECK(detected == TTextEncoding::UTF8 || (!ValidUtf8(bytes) && detected == TTextEncoding::Ansi));
        else
            FUZZ_CHECK(detected == fallback);

        // The strict reading finds a fault exactly where Qt's decoder does, places it
        // inside the data, and reads clean bytes as the plain decoder does.
        const TTextFileText read = ReadTextFileData(bytes, fallback);
        FUZZ_CHECK(read.Encoding == detected);
        FUZZ_CHECK(read.Invalid.Offset < bytes.size());
        FUZZ_CHECK(!read.Invalid.Found() || read.Invalid.Line >= 1);
        if (fallback == TTextEncoding::UTF8 && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
            FUZZ_CHECK(read.Invalid.Found() == !ValidUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes));
        if (!read.Invalid.Found())
            FUZZ_CHECK(read.Text == DecodeText(bytes, read.Encoding));
        FUZZ_CHECK(read.Replaced == (read.Invalid.Found() && read.Encoding == read.InvalidIn));
        // A clean file written back with the mark it had gives its bytes again.
        if (read.Clean() && read.Marked && read.Encoding != TTextEncoding::UTF7)
            FUZZ_CHECK(EncodeMarkedTextFile(read.Text, read.Encoding) == bytes);
    }

    // A leading U+FEFF reads as a byte-order mark, not as text.
    const QString text = fuzz::Utf16Text(data, size);
    if (!WellFormed(text) || text.startsWith(QChar(0xFEFF)))
        return 0;
    for (TTextEncoding encoding : kEncodings) {
        const QByteArray encoded = EncodeText(text, encoding);
        if (encoding != TTextEncoding::Ansi || Ascii(text))
            FUZZ_CHECK(DecodeText(encoded, encoding) == text);
        else
            (void)DecodeText(encoded, encoding);
    }
    return 0;
}
