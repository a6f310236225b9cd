// The SQL formatter: lays statements out in a fixed column scheme (clause keywords in a
// six-character column, one list item or condition per line, indented blocks) without
// ever changing what the text means.
#pragma once

#include "platform/errors.h"

#include <QList>
#include <QString>

struct TFormatOption;

// Raised instead of returning a text in which anything but layout and the case of names
// changed.
class ESQLFormatError : public EktError {
public:
    using EktError::EktError;
};

// The text laid out by the given settings; ESQLFormatError instead of a changed text.
QString FormatSQL(const QString &Text, const TFormatOption &Option);

// The frame's format command: the text laid out by the global FormatOption. A refusal is
// shown as a warning and the text comes back as it was, so the editor loses nothing.
QString FormatSQLByOptions(const QString &Text);

// One piece of code of a statement text as the formatter reads it: a word (names,
// keywords, numbers and the punctuation that joins them, as in a.b, x::int, a[1]), an
// operator, a parenthesis, comma or semicolon, or a quoted piece (literal, quoted name,
// dollar body). Blanks and comments are not listed.
enum class TSQLCodeKind : quint8 { Word, Op, Open, Close, Comma, Semi, Quoted };
struct TSQLCodeToken {
    qsizetype Pos;
    qsizetype Len;
    TSQLCodeKind Kind;
};
QList<TSQLCodeToken> SQLCodeTokens(const QString &Text);
