// Text encodings of the files the program reads and writes: UTF-8 and UTF-16 through
// Qt, the Japanese ANSI code page (CP932) and UTF-7 through iconv, and the byte-order
// marks that tell them apart.
#pragma once

#include <QByteArray>
#include <QString>

enum class TTextEncoding { Ansi, UTF7, UTF8, UTF16LE, UTF16BE };

// The bytes of Text in an encoding, without a byte-order mark. Characters the
// encoding cannot hold become "?" (CP932 only).
QByteArray EncodeText(const QString &Text, TTextEncoding Encoding);
// The text of Data in an encoding; one byte-order mark of that encoding is skipped,
// so a U+FEFF of the text itself after it is kept.
QString DecodeText(const QByteArray &Data, TTextEncoding Encoding);
// The byte-order mark a file of this encoding starts with (UTF-16 only), or empty.
QByteArray ByteOrderMark(TTextEncoding Encoding);
// The whole contents of a text file: the byte-order mark and the encoded text. A text
// that itself begins with U+FEFF gets a mark in UTF-8 and UTF-7 too, so that reading
// the file back (which skips one mark) keeps it.
QByteArray EncodeTextFile(const QString &Text, TTextEncoding Encoding);
// The encoding of file contents: a byte-order mark decides (UTF-8, UTF-16 LE or BE);
// without one, Fallback, except that bytes which are not valid UTF-8 when Fallback is
// UTF-8 are read in the ANSI code page.
TTextEncoding DetectTextEncoding(const QByteArray &Data, TTextEncoding Fallback);
// The text of file contents in the encoding DetectTextEncoding finds, decoded once: a
// large file read as UTF-8 is not decoded once to try and once more to keep.
QString DecodeTextFile(const QByteArray &Data, TTextEncoding Fallback);
