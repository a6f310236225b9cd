// Text conversion at the libpq boundary: QString on our side, the session's client
// encoding on the wire. UTF-8 takes a fast path; other encodings go through iconv.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

class TDBTextCodec {
public:
    TDBTextCodec();
    ~TDBTextCodec();
    TDBTextCodec(const TDBTextCodec &) = delete;
    TDBTextCodec &operator=(const TDBTextCodec &) = delete;

    // Switches to a PostgreSQL encoding name ("UTF8", "SJIS", "EUC_JP", "LATIN1",
    // "SQL_ASCII", ...). SQL_ASCII is read as UTF-8, since the server does not
    // convert it. Throws EDBError for an encoding iconv cannot convert.
    void SetEncoding(const QString &pgName);
    QString Encoding() const { return m_name; }
    bool IsUtf8() const { return m_utf8; }

    // Throws EDBError when the bytes are not valid in the encoding.
    QString Decode(QByteArrayView bytes) const;
    // Decodes without failing (invalid bytes become U+FFFD); for server messages.
    QString DecodeLenient(QByteArrayView bytes) const;
    // Throws EDBError for text holding U+0000 or characters the encoding lacks.
    QByteArray Encode(const QString &text) const;

private:
    struct Iconv;
    QString m_name = QStringLiteral("UTF8");
    bool m_utf8 = true;
    std::unique_ptr<Iconv> m_iconv;
};
