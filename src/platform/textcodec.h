// Text encodings of the files and byte values the program reads and writes: UTF-8,
// UTF-16 and Latin-1 through Qt, the Japanese ANSI code page (CP932) and UTF-7 through
// iconv, the byte-order marks that tell them apart, and the strict reading that says
// where a file's bytes stop being text.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Latin-1 (ISO-8859-1) is never a file's encoding: it is one a byte value may be read in.
enum class TTextEncoding { Ansi, UTF7, UTF8, UTF16LE, UTF16BE, Latin1 };

// UTF-8 bytes as text, every character kept: QString::fromUtf8 drops a leading U+FEFF,
// which in a value or a message is the text's own character, not a mark. Bytes that are
// not UTF-8 become U+FFFD.
QString Utf8ToText(QByteArrayView Bytes);

// The bytes of Text in an encoding, without a byte-order mark. Characters the
// encoding cannot hold become "?" (CP932 only).
QByteArray EncodeText(const QString &Text, TTextEncoding Encoding);
// The text of Data in an encoding; one byte-order mark of that encoding is skipped,
// so a U+FEFF of the text itself after it is kept.
QString DecodeText(const QByteArray &Data, TTextEncoding Encoding);
// The text of Data when every byte of it is text in Encoding, every character kept (a
// leading byte-order mark reads as U+FEFF); a null string when some byte is not. In
// UTF-16 a surrogate without its partner is no text.
QString DecodeWholeText(const QByteArray &Data, TTextEncoding Encoding);
// The byte-order mark a file of this encoding starts with (UTF-16 only), or empty.
QByteArray ByteOrderMark(TTextEncoding Encoding);
// The whole contents of a text file: the byte-order mark and the encoded text. A text
// that itself begins with U+FEFF gets a mark in UTF-8 and UTF-7 too, so that reading
// the file back (which skips one mark) keeps it.
QByteArray EncodeTextFile(const QString &Text, TTextEncoding Encoding);
// The whole contents of a text file that begins with its encoding's byte-order mark, in
// UTF-8 and UTF-7 too (the ANSI code page has none): a file that had one keeps it.
QByteArray EncodeMarkedTextFile(const QString &Text, TTextEncoding Encoding);

// A place in a file's bytes: the byte offset, the 1-based line it stands on and the
// byte found there.
struct TTextPlace {
    qsizetype Offset = -1;   // -1: no such place
    int Line = 0;
    uchar Byte = 0;
    bool Found() const { return Offset >= 0; }
};

// File contents read strictly. The encoding is the one a byte-order mark names; without
// a mark the one asked for, except that bytes which are not UTF-8 where UTF-8 is asked
// for are read in the ANSI code page when they are exactly CP932 text. Whatever was
// not text in the encoding asked for is told, never silently changed.
struct TTextFileText {
    QString Text;                 // bytes no encoding could read are U+FFFD; NUL characters stay
    TTextEncoding Encoding = TTextEncoding::UTF8;   // the encoding Text was read in
    TTextPlace Invalid;           // the first byte that is not text in InvalidIn
    TTextEncoding InvalidIn = TTextEncoding::UTF8;   // the encoding asked for, or the mark's
    bool Replaced = false;        // Text holds U+FFFD in place of bytes that could not be read
    bool Marked = false;          // the data began with the byte-order mark of Encoding
    TTextPlace Nul;               // the first NUL character (its byte offset and line)
    qsizetype NulCount = 0;
    // Nothing to tell: every byte was text in the encoding read, and no NUL among it.
    bool Clean() const { return !Invalid.Found() && !Nul.Found(); }
};
TTextFileText ReadTextFileData(const QByteArray &Data, TTextEncoding Asked);

// The first character of file contents read cleanly whose bytes the same text, saved in
// the same encoding, would not give back (CP932 writes the NEC-selected IBM characters
// with IBM's own bytes; UTF-7 may spell a character otherwise): its index in Read.Text,
// Read.Text.size() when only bytes after the last character differ, or -1.
qsizetype FirstRewrittenChar(const QByteArray &Data, const TTextFileText &Read);

// The encoding of file contents as ReadTextFileData chooses it.
TTextEncoding DetectTextEncoding(const QByteArray &Data, TTextEncoding Fallback);
// The text of file contents as ReadTextFileData reads it.
QString DecodeTextFile(const QByteArray &Data, TTextEncoding Fallback);
// Whether the UTF-16 unit at Index is a surrogate without its partner, which no
// Unicode encoding can hold.
bool IsLoneSurrogate(QStringView Text, qsizetype Index);
// The index of the first character of Text that Encoding cannot hold (a surrogate
// without its partner; in CP932 and Latin-1 every character they lack), or -1.
qsizetype FirstUnencodableChar(const QString &Text, TTextEncoding Encoding);
