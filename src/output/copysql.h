// The COPY statements of the load window: the options of one direction, the statement
// lines, the server folder's separator and the file an unloaded table goes to.
#pragma once

#include <QString>
#include <QStringList>

// One direction's format choices.
struct TCopyFormat {
    int Format = 0;          // 0 TEXT, 1 CSV, 2 BINARY
    QString Encoding;
    QString Delimiter;
    QString Null;
    bool Oid = false;
    bool Header = false;
    bool Force = false;      // unload: FORCE QUOTE *; load: FORCE NOT NULL of the columns
    QString Quote;
    QString Escape;
};

// The option lines after the TO or FROM line. ForceColumns are the load's FORCE NOT NULL
// columns; QueryMode leaves out OIDS.
QStringList CopyOptionLines(const TCopyFormat &Format, bool Unload, bool QueryMode, const QStringList &ForceColumns,
                            int DBVer);
// "COPY schema.table" with the column list when Columns is not empty, every name quoted.
QString CopyTargetLine(const QString &Schema, const QString &Table, const QStringList &Columns);
// The load statement's lines, ";" last.
QStringList LoadStatement(const TCopyFormat &Format, const QString &Schema, const QString &Table,
                          const QStringList &Columns, const QStringList &ForceColumns, const QString &DataFile,
                          int DBVer);
// The unload statement of one table or of its columns into File. COPY cannot read a
// partitioned table itself: its rows are unloaded through a query of them.
QStringList UnloadTableStatement(const TCopyFormat &Format, const QString &Schema, const QString &Table,
                                 const QStringList &Columns, const QString &File, int DBVer,
                                 bool Partitioned = false);
// The unload statement of a query into File.
QStringList UnloadQueryStatement(const TCopyFormat &Format, const QString &Query, const QString &File, int DBVer);
// The folder text with the separator the server wants at its end.
QString ServerFolder(const QString &Folder, bool LinuxServer, int DBVer);
// Whether a path typed for a folder ends in a separator the server reads as one ("/", and
// on a server other than Linux also "\\"), which makes it a folder whatever it is named.
bool EndsWithFolderSeparator(const QString &Path, bool LinuxServer);
// Whether a path's last part reads as a file name (it has an extension): a folder of
// such a name must be typed with a separator at its end.
bool NamesAFile(const QString &Path);
// The file an unloaded table goes to in Folder: schema.table.dat, the names kept from
// leaving the folder (no separators, no "..").
QString UnloadFileName(const QString &Folder, const QString &Schema, const QString &Table);
// True when Text is one byte per character in the local code page.
bool IsSingleByteText(const QString &Text);
