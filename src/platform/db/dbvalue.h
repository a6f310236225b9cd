// Values between the server's text form and Qt types: what fields show, what
// parameters and edited fields send.
#pragma once

#include "platform/db/dbtypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace dbvalue {

// The text a field of `kind` shows for the server text `text`: dates and times in
// the display formats, booleans as "True"/"False", byte strings as "(BLOB)"; other
// kinds unchanged. A date the formats cannot express (BC, infinity) stays as sent.
QString DisplayText(TFieldType kind, const QString &text);

// The same text of a date, time or time-stamp cell read straight from its bytes as
// received (a grid shows hundreds of thousands of them): nothing when the kind is
// another or the bytes are not the server's ISO form, which DisplayText then handles.
std::optional<QString> DisplayTextOfCell(TFieldType kind, QByteArrayView cell);

// The text of a value as callers read it (AsString): booleans as "True"/"False",
// everything else as the server sent it.
QString AsString(TFieldType kind, const QString &text);

// A typed value of the server text.
QVariant ToVariant(TFieldType kind, const QString &text);

// Server text of the date, time and date-time kinds as Qt values (invalid when the
// text has no such value, e.g. "infinity").
QDate ParseDate(const QString &text);
QTime ParseTime(const QString &text);
QDateTime ParseDateTime(const QString &text);

// bytea in the server's text form ("\x4142" or the old escape form) as bytes.
QByteArray ParseBytea(const QByteArray &text);

// The server text for a value given to a field or parameter of `kind`. Strings are
// read the way a user types them: dates and times in the display formats (or ISO),
// booleans as True/False/t/f/1/0/yes/no, numbers checked for their form. Throws
// EDBError for a value the kind cannot take.
QString InputText(TFieldType kind, const QVariant &value);

bool ParseBoolean(const QString &text, bool *value);

} // namespace dbvalue
