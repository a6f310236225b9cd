// The table's rows as INSERT statements for script output: each value written so that
// replaying the script gives the same rows, read through a cursor in batches and written
// row by row, into the script stream or the data files of the script options.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class TDBConnection;

// How a column's value is written.
struct TInsertColumn {
    QString Name;
    char Category = 'U';   // pg_type.typcategory (a domain's is its base type's)
    QString Cast;          // "::type" for built-in types whose text needs its type, else empty
    bool Generated = false;      // a generated column takes DEFAULT
    bool IdentityAlways = false; // GENERATED ALWAYS identity: the insert overrides it
};

// The columns of Schema.Table in column order.
QList<TInsertColumn> ReadInsertColumns(TDBConnection &Connection, const QString &Schema, const QString &Table);

// One value as SQL: "null", a number as it is, true/false, otherwise the quoted text and
// the column's cast.
QString InsertValueText(const TInsertColumn &Column, const QString &Text, bool IsNull);

// The lines of one INSERT into Target (the schema prefix and quoted table): values joined
// by ",", a new line started after a line grown past 70 characters, then ")" and ";".
QStringList InsertRowLines(const QString &Target, const QStringList &Values, bool OverridingSystemValue);

// Reads the rows of Schema.Table through a cursor, BatchSize rows at a time, in a unit of
// its own that is rolled back (the session's settings it changes for ISO dates, hex bytea
// and exact floats end with it), and hands each row's lines to Sink. Esc ends the read
// with the silent abort. Returns the number of rows.
qint64 WriteInsertRows(TDBConnection &Connection, const QString &Schema, const QString &Table,
                       const QString &Target, const std::function<void(const QStringList &)> &Sink,
                       int BatchSize = 1000);

// Where the INSERT statements of a table go by the script options: an empty name means
// the script stream. Mode 1 gives one file per table, mode 2 one common file (Dir: in a
// sub-folder); SchemaFirst follows the connection window's tree order.
struct TInsertTarget {
    QString FileName;
    bool Append = false;   // mode 2 adds to the common file
};
TInsertTarget InsertDataTarget(int InsertMode, bool OneScript, bool Dir, bool SchemaFirst, const QString &Path,
                               const QString &Schema, const QString &Table);

// The INSERT statements of Schema.Table written to Target (see InsertDataTarget) or, for an
// empty file name, into Stream (UTF-16 LE for memory, else the file encoding). The data file
// is opened only when the first row arrives, so a table without rows creates none. Throws
// EFileError when the file cannot be opened.
qint64 WriteInsertScript(TDBConnection &Connection, const QString &Schema, const QString &Table,
                         const QString &TargetName, const TInsertTarget &Target, QIODevice &Stream,
                         bool MemoryStream);
