// Encoders and decoders of the file encodings.
#include "platform/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
// it cannot convert becomes Replacement, and FirstBad (when given) learns the offset in
// the input of the first one.
QByteArray iconvConvert(const QByteArray &in, const char *to, const char *from,
                        const QByteArray &Replacement = QByteArray("?"), qsizetype *FirstBad = nullptr)
{
    if (FirstBad)
        *FirstBad = -1;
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
        // EILSEQ or EINVAL: skip the character (or the stray byte) and write the replacement.
        if (FirstBad && *FirstBad < 0)
            *FirstBad = src - in.constData();
        const size_t skip = std::min(fromUtf8 ? utf8Length(uchar(*src)) : size_t(1), srcLeft);
        src += skip;
        srcLeft -= skip;
        while (dstLeft < size_t(Replacement.size()) + 8)
            grow();
        // Close an open UTF-7 run before the plain replacement.
        while (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == size_t(-1))
            grow();
        std::memcpy(dst, Replacement.constData(), size_t(Replacement.size()));
        dst += Replacement.size();
        dstLeft -= size_t(Replacement.size());
    }
    while (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == size_t(-1))
        grow();   // flush the shift state (UTF-7 ends an open run here)
    out.resize(dst - out.data());
    iconv_close(cd);
    return out;
}

} // namespace

bool IsLoneSurrogate(QStringView Text, qsizetype Index)
{
    const QChar c = Text[Index];
    if (c.isHighSurrogate())
        return Index + 1 >= Text.size() || !Text[Index + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return Index == 0 || !Text[Index - 1].isHighSurrogate();
    return false;
}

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
    case TTextEncoding::Latin1:
        return QStringEncoder(QStringConverter::Latin1).encode(Text);
    default:
        return iconvConvert(Text.toUtf8(), iconvName(Encoding), "UTF-8");
    }
}

namespace {

// Every decoder reads its data whole: a stateful one would keep a character cut off at
// the end as input still to come and give nothing for it. Qt's decoders drop a leading
// U+FEFF by default; the one mark a file may carry is skipped before, and whatever
// follows belongs to the text.
constexpr QStringConverter::Flags kWholeData = QStringConverter::Flag::Stateless
    | QStringConverter::Flag::ConvertInitialBom;

QString decodeKeepingMarks(QStringConverter::Encoding encoding, const QByteArray &data, const QByteArray &mark)
{
    QStringDecoder decoder(encoding, kWholeData);
    return decoder.decode(data.startsWith(mark) ? data.mid(mark.size()) : data);
}

} // namespace

QString Utf8ToText(QByteArrayView Bytes)
{
    // Every cell of a result comes this way: Qt's own routine is the fast one, and it
    // drops a mark only at the very start.
    if (Bytes.size() < 3 || uchar(Bytes[0]) != 0xEF || uchar(Bytes[1]) != 0xBB || uchar(Bytes[2]) != 0xBF)
        return QString::fromUtf8(Bytes);
    return QStringDecoder(QStringConverter::Utf8, kWholeData).decode(Bytes);
}

QString DecodeText(const QByteArray &Data, TTextEncoding Encoding)
{
    switch (Encoding) {
    case TTextEncoding::UTF8:
        return decodeKeepingMarks(QStringConverter::Utf8, Data, kBomUtf8);
    case TTextEncoding::UTF16LE:
        return decodeKeepingMarks(QStringConverter::Utf16LE, Data, kBomUtf16LE);
    case TTextEncoding::UTF16BE:
        return decodeKeepingMarks(QStringConverter::Utf16BE, Data, kBomUtf16BE);
    case TTextEncoding::Latin1:
        return QString::fromLatin1(Data);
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

QByteArray EncodeMarkedTextFile(const QString &Text, TTextEncoding Encoding)
{
    // The reading skips one mark, so a U+FEFF the text begins with follows it and stays.
    return Encoding == TTextEncoding::Ansi || Encoding == TTextEncoding::Latin1
        ? EncodeText(Text, Encoding)
        : EncodeText(QChar(QChar::ByteOrderMark) + Text, Encoding);
}

namespace {

const QByteArray kReplacementUtf8("\xEF\xBF\xBD", 3);

// The first byte that does not begin a well-formed UTF-8 sequence (no overlong forms,
// surrogates or code points past U+10FFFF). Cut: the sequence it begins lacks only the
// bytes past the end of the data, as in a file cut short inside a character.
struct TUtf8Fault {
    qsizetype At = -1;   // -1: none
    bool Cut = false;
};

TUtf8Fault firstInvalidUtf8(QByteArrayView Data)
{
    const auto *p = reinterpret_cast<const uchar *>(Data.data());
    const qsizetype n = Data.size();
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uchar low = 0x80, high = 0xBF;   // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return {i, false};
        }
        const qsizetype present = std::min<qsizetype>(length, n - i);
        if (present > 1 && (p[i + 1] < low || p[i + 1] > high))
            return {i, false};
        for (qsizetype k = 2; k < present; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return {i, false};
        if (present < length)
            return {i, true};
        i += length;
    }
    return {};
}

qsizetype firstLoneSurrogate(QStringView Text)
{
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (Text[i].isSurrogate() && IsLoneSurrogate(Text, i))
            return i;
    return -1;
}

// The number of lines a text starts: CR LF, CR and LF each end one.
int lineOfEnd(QStringView Text)
{
    int line = 1;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == u'\r') {
            ++line;
            if (i + 1 < Text.size() && Text[i + 1] == u'\n')
                ++i;
        } else if (Text[i] == u'\n') {
            ++line;
        }
    }
    return line;
}

// The size of the byte-order mark of Encoding that Data starts with (0 without one).
qsizetype markSize(const QByteArray &Data, TTextEncoding Encoding)
{
    const QByteArray mark = Encoding == TTextEncoding::UTF8 ? kBomUtf8 : ByteOrderMark(Encoding);
    return !mark.isEmpty() && Data.startsWith(mark) ? mark.size() : 0;
}

// Where UTF-7 data ends inside a character: in a base64 run still open at the end, bits
// that do not close on a whole character (more than the few padding bits, padding that is
// not zero, or the first half of a surrogate pair). iconv refuses such bits before a byte
// that ends a run, but at the end of its input drops them without a word. The offset of
// the first byte of the cut character, or -1.
qsizetype utf7CutAt(QByteArrayView Data)
{
    const auto value = [](uchar c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    bool inRun = false;
    quint32 bits = 0;
    int bitCount = 0;
    qsizetype unitStart = -1;   // the byte the character being read began in
    qsizetype pairStart = -1;   // the first byte of a surrogate pair's first half, while open
    for (qsizetype i = 0; i < Data.size(); ++i) {
        const uchar c = uchar(Data[i]);
        if (!inRun) {
            if (c != '+')
                continue;
            if (i + 1 < Data.size() && Data[i + 1] == '-') {   // "+-" is a plain "+"
                ++i;
                continue;
            }
            inRun = true;
            bits = 0;
            bitCount = 0;
            unitStart = i + 1;
            pairStart = -1;
            continue;
        }
        const int v = value(c);
        if (v < 0) {
            inRun = false;
            continue;
        }
        bits = (bits << 6) | quint32(v);
        bitCount += 6;
        if (bitCount < 16)
            continue;
        bitCount -= 16;
        const char16_t unit = char16_t(bits >> bitCount);
        bits &= (quint32(1) << bitCount) - 1;
        if (pairStart >= 0)
            pairStart = -1;
        else if (QChar::isHighSurrogate(unit))
            pairStart = unitStart;
        unitStart = bitCount > 0 ? i : i + 1;
    }
    if (!inRun)
        return -1;
    if (pairStart >= 0)
        return pairStart;
    return bitCount >= 6 || bits != 0 ? unitStart : -1;
}

// One strict reading of data in one encoding: the text with U+FFFD for what could not be
// read, the offset of the first such byte, and whether the data began with the
// encoding's byte-order mark (skipped, not text).
struct Reading {
    QString Text;
    qsizetype Bad = -1;   // offset in the whole data
    bool Cut = false;     // the data ends inside a character (in UTF-8 the one fault)
    bool Marked = false;
};

Reading readUnicode16(const QByteArray &Data, qsizetype Skip, QStringConverter::Encoding Encoding)
{
    Reading r;
    r.Marked = Skip > 0;
    const qsizetype whole = (Data.size() - Skip) / 2 * 2;
    QStringDecoder decoder(Encoding, kWholeData);
    r.Text = decoder.decode(QByteArrayView(Data).sliced(Skip, whole));
    if (const qsizetype at = firstLoneSurrogate(r.Text); at >= 0) {
        r.Bad = Skip + at * 2;
        for (qsizetype i = at; i < r.Text.size(); ++i)
            if (r.Text[i].isSurrogate() && IsLoneSurrogate(r.Text, i))
                r.Text[i] = QChar::ReplacementCharacter;
    }
    if (Skip + whole < Data.size()) {   // half a character at the end
        if (r.Bad < 0)
            r.Bad = Skip + whole;
        r.Text += QChar(QChar::ReplacementCharacter);
    }
    return r;
}

Reading readStrict(const QByteArray &Data, TTextEncoding Encoding)
{
    Reading r;
    switch (Encoding) {
    case TTextEncoding::UTF8: {
        const qsizetype skip = markSize(Data, TTextEncoding::UTF8);
        r.Marked = skip > 0;
        const QByteArrayView bytes = QByteArrayView(Data).sliced(skip);
        // Qt's decoder is the fast test; the walk that finds the place runs only on a fault.
        QStringDecoder decoder(QStringConverter::Utf8, kWholeData);
        r.Text = decoder.decode(bytes);
        if (decoder.hasError()) {
            const TUtf8Fault fault = firstInvalidUtf8(bytes);
            r.Bad = skip + std::max<qsizetype>(fault.At, 0);
            r.Cut = fault.Cut;
        }
        return r;
    }
    case TTextEncoding::UTF16LE:
        return readUnicode16(Data, markSize(Data, Encoding), QStringConverter::Utf16LE);
    case TTextEncoding::UTF16BE:
        return readUnicode16(Data, markSize(Data, Encoding), QStringConverter::Utf16BE);
    case TTextEncoding::Latin1:
        r.Text = QString::fromLatin1(Data);
        return r;
    case TTextEncoding::Ansi:
    case TTextEncoding::UTF7: {
        // A UTF-7 file's first U+FEFF is its mark, as DecodeText reads it.
        const QByteArray utf8 = iconvConvert(Data, "UTF-8", iconvName(Encoding), kReplacementUtf8, &r.Bad);
        r.Marked = Encoding == TTextEncoding::UTF7 && utf8.startsWith(kBomUtf8);
        r.Text = decodeKeepingMarks(QStringConverter::Utf8, utf8, kBomUtf8);
        if (Encoding == TTextEncoding::UTF7)
            if (const qsizetype cut = utf7CutAt(Data); cut >= 0) {
                r.Text += QChar(QChar::ReplacementCharacter);
                if (r.Bad < 0)
                    r.Bad = cut;
                r.Cut = true;
            }
        return r;
    }
    }
    return r;
}

// The place of Offset in Data read in Encoding: the line is counted in the text before it,
// which reads without a fault.
TTextPlace placeOf(const QByteArray &Data, qsizetype Offset, TTextEncoding Encoding)
{
    TTextPlace place;
    place.Offset = Offset;
    place.Byte = Offset < Data.size() ? uchar(Data[Offset]) : 0;
    place.Line = lineOfEnd(readStrict(Data.left(Offset), Encoding).Text);
    return place;
}

} // namespace

TTextFileText ReadTextFileData(const QByteArray &Data, TTextEncoding Asked)
{
    TTextFileText result;
    TTextEncoding encoding = Asked;
    if (Data.startsWith(kBomUtf8))
        encoding = TTextEncoding::UTF8;
    else if (Data.startsWith(kBomUtf16LE))
        encoding = TTextEncoding::UTF16LE;
    else if (Data.startsWith(kBomUtf16BE))
        encoding = TTextEncoding::UTF16BE;
    Reading reading = readStrict(Data, encoding);
    if (reading.Bad >= 0) {
        result.Invalid = placeOf(Data, reading.Bad, encoding);
        result.InvalidIn = encoding;
        // Where UTF-8 was asked for, unmarked bytes that are exactly CP932 text are read
        // so; with NUL characters they are no text at all (a binary file reads as CP932).
        // UTF-8 whose only fault is a character cut off at the end is a file cut short.
        if (Asked == TTextEncoding::UTF8 && encoding == Asked && !reading.Marked && !reading.Cut) {
            Reading ansi = readStrict(Data, TTextEncoding::Ansi);
            if (ansi.Bad < 0 && !ansi.Text.contains(QChar(0))) {
                reading = std::move(ansi);
                encoding = TTextEncoding::Ansi;
            }
        }
    }
    result.Text = std::move(reading.Text);
    result.Encoding = encoding;
    result.Replaced = reading.Bad >= 0;
    result.Marked = reading.Marked;
    if (const qsizetype nul = result.Text.indexOf(QChar(0)); nul >= 0) {
        result.NulCount = result.Text.count(QChar(0));
        // The text before it encoded again: exact unless bytes before it could not be read.
        result.Nul.Offset = markSize(Data, encoding) + EncodeText(result.Text.left(nul), encoding).size();
        result.Nul.Line = lineOfEnd(QStringView(result.Text).left(nul));
        result.Nul.Byte = 0;
    }
    return result;
}

qsizetype FirstRewrittenChar(const QByteArray &Data, const TTextFileText &Read)
{
    const QByteArray again = Read.Marked ? EncodeMarkedTextFile(Read.Text, Read.Encoding)
                                         : EncodeText(Read.Text, Read.Encoding);
    if (again == Data)
        return -1;
    const qsizetype shorter = std::min(again.size(), Data.size());
    qsizetype same = 0;
    while (same < shorter && again[same] == Data[same])
        ++same;
    // The characters before the first byte that differs read alike; the one the byte
    // stands in, if the byte cut it, reads as cut.
    const Reading before = readStrict(Data.left(same), Read.Encoding);
    qsizetype at = before.Text.size();
    if (before.Bad >= 0 && at > 0)
        --at;
    return std::min(at, Read.Text.size());
}

QString DecodeWholeText(const QByteArray &Data, TTextEncoding Encoding)
{
    if (Data.isEmpty())
        return QStringLiteral("");   // text, though no characters: not the null of "no text"
    switch (Encoding) {
    case TTextEncoding::UTF8: {
        QStringDecoder decoder(QStringConverter::Utf8, kWholeData);
        QString text = decoder.decode(Data);
        return decoder.hasError() ? QString() : text;
    }
    case TTextEncoding::UTF16LE:
    case TTextEncoding::UTF16BE: {
        if (Data.size() % 2 != 0)
            return {};
        QStringDecoder decoder(Encoding == TTextEncoding::UTF16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               kWholeData);
        QString text = decoder.decode(Data);
        // Qt's decoder passes a lone surrogate through.
        return decoder.hasError() || firstLoneSurrogate(text) >= 0 ? QString() : text;
    }
    case TTextEncoding::Latin1:
        return QString::fromLatin1(Data);
    case TTextEncoding::Ansi:
    case TTextEncoding::UTF7: {
        qsizetype bad = -1;
        const QByteArray utf8 = iconvConvert(Data, "UTF-8", iconvName(Encoding), kReplacementUtf8, &bad);
        if (bad >= 0 || (Encoding == TTextEncoding::UTF7 && utf7CutAt(Data) >= 0))
            return {};
        // Unlike a file's, a value's first U+FEFF is its own.
        return Utf8ToText(utf8);
    }
    }
    return {};
}

QString DecodeTextFile(const QByteArray &Data, TTextEncoding Fallback)
{
    return ReadTextFileData(Data, Fallback).Text;
}

TTextEncoding DetectTextEncoding(const QByteArray &Data, TTextEncoding Fallback)
{
    if (Data.startsWith(kBomUtf8))
        return TTextEncoding::UTF8;
    if (Data.startsWith(kBomUtf16LE))
        return TTextEncoding::UTF16LE;
    if (Data.startsWith(kBomUtf16BE))
        return TTextEncoding::UTF16BE;
    return ReadTextFileData(Data, Fallback).Encoding;
}

qsizetype FirstUnencodableChar(const QString &Text, TTextEncoding Encoding)
{
    if (Encoding == TTextEncoding::Latin1) {
        const auto beyond = std::find_if(Text.begin(), Text.end(), [](QChar c) { return c.unicode() > 0xFF; });
        return beyond == Text.end() ? -1 : beyond - Text.begin();
    }
    const qsizetype lone = firstLoneSurrogate(Text);
    if (Encoding != TTextEncoding::Ansi)
        return lone;
    const QString checked = lone >= 0 ? Text.left(lone) : Text;
    const QByteArray utf8 = checked.toUtf8();
    qsizetype bad = -1;
    iconvConvert(utf8, iconvName(Encoding), "UTF-8", QByteArray("?"), &bad);
    if (bad < 0)
        return lone;
    return Utf8ToText(utf8.left(bad)).size();
}
