// The SQL formatter: lays statements out in a fixed column scheme (clause keywords in a
// six-character column, one list item or condition per line, indented blocks) without
// ever changing what the text means.
#pragma once

#include "platform/errors.h"

#include <QString>

struct TFormatOption;

// Raised instead of returning a text whose tokens differ from the input's.
class ESQLFormatError : public EktError {
public:
    using EktError::EktError;
};

// The text laid out by the global FormatOption.
QString FormatSQL(const QString &Text);
// The text laid out by the given settings (the options dialog's preview).
QString FormatSQL(const QString &Text, const TFormatOption &Option);

// True when both texts read as the same sequence of tokens once whitespace is dropped,
// with words compared regardless of ASCII letter case. Literals, quoted names, comments
// and dollar-quoted bodies must match character for character.
bool SameSQLTokens(const QString &a, const QString &b);
