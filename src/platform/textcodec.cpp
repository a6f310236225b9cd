// Encoders and decoders of the file encodings.
#include "platform/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <iconv.h>

#include <cerrno>

namespace {

const QByteArray kBomUtf8("\xEF\xBB\xBF", 3);
const QByteArray kBomUtf16LE("\xFF\xFE", 2);
const QByteArray kBomUtf16BE("\xFE\xFF", 2);

const char *iconvName(TTextEncoding e)
{
    return e == TTextEncoding::UTF7 ? "UTF-7" : "CP932";
}

// The length of the UTF-8 sequence a lead byte starts (1 for a stray byte).
size_t utf8Length(uchar lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Converts with iconv between UTF-8 and another encoding; a character or byte sequence
// it cannot convert becomes one "?".
QByteArray iconvConvert(const QByteArray &in, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    const bool fromUtf8 = qstrcmp(from, "UTF-8") == 0;
    QByteArray out;
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    auto grow = [&] {
        const qsizetype used = dst - out.data();
        out.resize(out.size() * 2 + 16);
        dst = out.data() + used;
        dstLeft = size_t(out.size() - used);
    };
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            grow();
            continue;
        }
        // EILSEQ or EINVAL: skip the character (or the stray byte) and write "?".
        const size_t skip = std::min(fromUtf8 ? utf8Length(uchar(*src)) : size_t(1), srcLeft);
        src += skip;
        srcLeft -= skip;
        if (dstLeft < 8)
            grow();
        // Close an open UTF-7 run before the plain "?".
        while (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == size_t(-1))
            grow();
        *dst++ = '?';
        --dstLeft;
    }
    while (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == size_t(-1))
        grow();   // flush the shift state (UTF-7 ends an open run here)
    out.resize(dst - out.data());
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray ByteOrderMark(TTextEncoding Encoding)
{
    switch (Encoding) {
    case TTextEncoding::UTF16LE: return kBomUtf16LE;
    case TTextEncoding::UTF16BE: return kBomUtf16BE;
    default: return {};
    }
}

QByteArray EncodeText(const QString &Text, TTextEncoding Encoding)
{
    switch (Encoding) {
    case TTextEncoding::UTF8:
        return Text.toUtf8();
    case TTextEncoding::UTF16LE:
        return QStringEncoder(QStringConverter::Utf16LE).encode(Text);
    case TTextEncoding::UTF16BE:
        return QStringEncoder(QStringConverter::Utf16BE).encode(Text);
    default:
        return iconvConvert(Text.toUtf8(), iconvName(Encoding), "UTF-8");
    }
}

namespace {

// Qt's decoders drop a leading U+FEFF by default; the one mark a file may carry is
// skipped before, and whatever follows belongs to the text.
QString decodeKeepingMarks(QStringConverter::Encoding encoding, const QByteArray &data, const QByteArray &mark)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(data.startsWith(mark) ? data.mid(mark.size()) : data);
}

} // namespace

QString DecodeText(const QByteArray &Data, TTextEncoding Encoding)
{
    switch (Encoding) {
    case TTextEncoding::UTF8:
        return decodeKeepingMarks(QStringConverter::Utf8, Data, kBomUtf8);
    case TTextEncoding::UTF16LE:
        return decodeKeepingMarks(QStringConverter::Utf16LE, Data, kBomUtf16LE);
    case TTextEncoding::UTF16BE:
        return decodeKeepingMarks(QStringConverter::Utf16BE, Data, kBomUtf16BE);
    default:
        return decodeKeepingMarks(QStringConverter::Utf8, iconvConvert(Data, "UTF-8", iconvName(Encoding)), kBomUtf8);
    }
}

QByteArray EncodeTextFile(const QString &Text, TTextEncoding Encoding)
{
    const bool markNeeded = (Encoding == TTextEncoding::UTF8 || Encoding == TTextEncoding::UTF7)
        && Text.startsWith(QChar(QChar::ByteOrderMark));
    return ByteOrderMark(Encoding) + EncodeText(markNeeded ? QChar(QChar::ByteOrderMark) + Text : Text, Encoding);
}

QString DecodeTextFile(const QByteArray &Data, TTextEncoding Fallback)
{
    const bool marked = Data.startsWith(kBomUtf8) || Data.startsWith(kBomUtf16LE) || Data.startsWith(kBomUtf16BE);
    if (marked || Fallback != TTextEncoding::UTF8)
        return DecodeText(Data, DetectTextEncoding(Data, Fallback));
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(Data);
    if (decoder.hasError())
        return DecodeText(Data, TTextEncoding::Ansi);
    return text;
}

TTextEncoding DetectTextEncoding(const QByteArray &Data, TTextEncoding Fallback)
{
    if (Data.startsWith(kBomUtf8))
        return TTextEncoding::UTF8;
    if (Data.startsWith(kBomUtf16LE))
        return TTextEncoding::UTF16LE;
    if (Data.startsWith(kBomUtf16BE))
        return TTextEncoding::UTF16BE;
    if (Fallback == TTextEncoding::UTF8) {
        QStringDecoder decoder(QStringConverter::Utf8);
        const QString text = decoder.decode(Data);
        if (decoder.hasError())
            return TTextEncoding::Ansi;
    }
    return Fallback;
}
