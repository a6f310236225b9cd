// UTF-8 and iconv conversions of the data-access layer.
#include "platform/db/dbcodec.h"

#include "platform/db/dberror.h"
#include "platform/textcodec.h"

#include <array>
#include <cerrno>
#include <iconv.h>

namespace {

// PostgreSQL encoding names whose iconv name differs.
struct EncodingRow {
    const char *pg;
    const char *iconv;
};
constexpr std::array kEncodings = {
    EncodingRow{"SJIS", "CP932"},
    EncodingRow{"SHIFT_JIS_2004", "SHIFT_JISX0213"},
    EncodingRow{"EUC_JP", "EUC-JP"},
    EncodingRow{"EUC_JIS_2004", "EUC-JISX0213"},
    EncodingRow{"EUC_KR", "EUC-KR"},
    EncodingRow{"EUC_CN", "EUC-CN"},
    EncodingRow{"EUC_TW", "EUC-TW"},
    EncodingRow{"UHC", "CP949"},
    EncodingRow{"KOI8R", "KOI8-R"},
    EncodingRow{"KOI8U", "KOI8-U"},
    EncodingRow{"LATIN1", "ISO-8859-1"},
    EncodingRow{"LATIN2", "ISO-8859-2"},
    EncodingRow{"LATIN3", "ISO-8859-3"},
    EncodingRow{"LATIN4", "ISO-8859-4"},
    EncodingRow{"LATIN5", "ISO-8859-9"},
    EncodingRow{"LATIN6", "ISO-8859-10"},
    EncodingRow{"LATIN7", "ISO-8859-13"},
    EncodingRow{"LATIN8", "ISO-8859-14"},
    EncodingRow{"LATIN9", "ISO-8859-15"},
    EncodingRow{"LATIN10", "ISO-8859-16"},
    EncodingRow{"ISO_8859_5", "ISO-8859-5"},
    EncodingRow{"ISO_8859_6", "ISO-8859-6"},
    EncodingRow{"ISO_8859_7", "ISO-8859-7"},
    EncodingRow{"ISO_8859_8", "ISO-8859-8"},
    EncodingRow{"WIN866", "CP866"},
    EncodingRow{"WIN874", "CP874"},
};

// The table is searched first, then the WIN rule applies, and a name that matches neither goes to
// iconv unchanged. The comparison is case-sensitive, so the name must arrive upper-cased, as
// SetEncoding passes it.
QString iconvName(const QString &pg)
{
    for (const EncodingRow &row : kEncodings)
        if (pg == QLatin1String(row.pg))
            return QString::fromLatin1(row.iconv);
    // Dropping the three letters of the prefix turns WIN1251 into CP1251.
    if (pg.startsWith(QLatin1String("WIN")))
        return QStringLiteral("CP") + pg.mid(3);
    return pg; // BIG5, GBK, GB18030, JOHAB
}

bool isUtf8Name(const QString &pg)
{
    return pg == QLatin1String("UTF8") || pg == QLatin1String("UNICODE")
        || pg == QLatin1String("SQL_ASCII");
}

// Converts the whole input through one descriptor, enlarging the output as needed. On failure ok
// is false and the result holds just what was converted before the offending bytes.
QByteArray runIconv(iconv_t cd, QByteArrayView in, bool *ok)
{
    // The descriptor is reused between calls, so this puts it back into its initial state in case
    // an earlier conversion stopped midway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray out;
    // Three input bytes give a buffer of 28, and the extra 16 leave room even for tiny inputs.
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    *ok = true;
    while (srcLeft > 0) {
        // Success means the input was consumed, so srcLeft is zero and the loop ends.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            continue;
        if (errno == E2BIG) {
            // Resizing may move the buffer, so the offset is taken first and dst is rebuilt from
            // it. iconv has already advanced src and srcLeft past what it converted, so the next
            // round resumes there.
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
            continue;
        }
        *ok = false;
        // Both an invalid sequence and a character cut off at the end of the input stop here.
        break;
    }
    out.truncate(dst - out.data());
    return out;
}

} // namespace

// The value -1 is what iconv_open returns on failure, so the destructor closes only descriptors
// that were really opened, including when just one of the two was.
struct TDBTextCodec::Iconv {
    iconv_t toUtf16 = iconv_t(-1);
    iconv_t fromUtf16 = iconv_t(-1);
    ~Iconv()
    {
        if (toUtf16 != iconv_t(-1))
            iconv_close(toUtf16);
        if (fromUtf16 != iconv_t(-1))
            iconv_close(fromUtf16);
    }
};

TDBTextCodec::TDBTextCodec() = default;
// Defined here because the unique_ptr member needs the complete Iconv type to delete it.
TDBTextCodec::~TDBTextCodec() = default;

void TDBTextCodec::SetEncoding(const QString &pgName)
{
    const QString name = pgName.toUpper();
    if (name == m_name)
        return;
    if (isUtf8Name(name)) {
        m_iconv.reset();
        m_utf8 = true;
        m_name = name;
        return;
    }
    // The pair is built aside and the members change only once both directions have opened, so a
    // throw leaves the previous encoding in force.
    auto converter = std::make_unique<Iconv>();
    const QByteArray wire = iconvName(name).toLatin1();
    // Naming the byte order keeps iconv from adding a byte order mark, which would otherwise show
    // up as a character.
    converter->toUtf16 = iconv_open("UTF-16LE", wire.constData());
    converter->fromUtf16 = iconv_open(wire.constData(), "UTF-16LE");
    if (converter->toUtf16 == iconv_t(-1) || converter->fromUtf16 == iconv_t(-1))
        throw EDBError::client(dbmsg::unsupportedEncoding(name));
    m_iconv = std::move(converter);
    m_utf8 = false;
    m_name = name;
}

QString TDBTextCodec::Decode(QByteArrayView bytes) const
{
    if (m_utf8) {
        if (!bytes.isValidUtf8())
            throw EDBError::client(dbmsg::invalidText(QStringLiteral("UTF-8")));
        return Utf8ToText(bytes);
    }
    bool ok = false;
    const QByteArray utf16 = runIconv(m_iconv->toUtf16, bytes, &ok);
    if (!ok)
        throw EDBError::client(dbmsg::invalidText(m_name));
    // Each UTF-16 unit takes two bytes, so 6 bytes make a QString of length 3.
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

QString TDBTextCodec::DecodeLenient(QByteArrayView bytes) const
{
    if (m_utf8)
        return Utf8ToText(bytes);
    bool ok = false;
    const QByteArray utf16 = runIconv(m_iconv->toUtf16, bytes, &ok);
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

QByteArray TDBTextCodec::Encode(const QString &text) const
{
    // Checked ahead of both paths, since UTF-8 and iconv would each convert U+0000 without
    // complaint.
    if (text.contains(QChar(0)))
        throw EDBError::client(dbmsg::nulCharacter());
    if (m_utf8)
        return text.toUtf8();
    bool ok = false;
    const QByteArray bytes = runIconv(
        m_iconv->fromUtf16,
        QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2), &ok);
    // The message quotes at most the first 40 UTF-16 units of the value.
    if (!ok)
        throw EDBError::client(dbmsg::invalidValue(text.left(40), m_name));
    return bytes;
}
