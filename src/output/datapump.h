// What the dump export and import windows of the other database product share apart from
// their controls: the parameter-file lines, the connect text, the 0600 parameter file
// that carries the password instead of the command line, the user mapping entries, the
// scan of the DDL script for the tables of a dump, and runs in the background.
#pragma once

#include "core/ktprocess.h"

#include <QIODevice>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTemporaryFile;

// The object boxes and targets both programs take.
struct TDataPumpFiles {
    QString DirObj;          // directory object of the dump file; may be empty
    QString File;            // dump file name as typed
    bool Log = false;        // a log file is written
    QString LogDirObj;
    QString LogFile;
    bool Grants = true;
    bool Indexes = true;
    bool Rows = true;
    bool Constraints = true;
};

// "DUMPFILE=", "LOGFILE=", the EXCLUDE and CONTENT lines.
QStringList DataPumpCommonLines(const TDataPumpFiles &Files);
// "<Key>=(", one line per entry (each but the last ending in a comma), ")".
QStringList DataPumpListLines(const QString &Key, const QStringList &Entries);
// A user or tablespace name of a list: trimmed, in double quotes.
QString DataPumpNameEntry(const QString &Name);
// A table of the table mode: an upper-case entry whole in double quotes; any other split at
// its first period into owner and table, each in escaped double quotes.
QString DataPumpTableEntry(const QString &Entry);

// The export program's parameter lines; Mode 0 whole database, 1 users, 2 tables,
// 3 tablespaces.
QStringList ExpdpParameterLines(const TDataPumpFiles &Files, int Mode, const QStringList &Entries);

struct TImpdpChoice {
    QString InfoDirObj;      // directory object of the DDL script
    QString IndexFile;       // DDL script file; empty = none
    bool Ignore = false;     // "表が存在する場合に実行する処理" checked and enabled
    int IgnoreItem = 0;
    bool Destroy = false;
    int Mode = 2;            // 0 whole database, 1 users, 2 tables
    QStringList UserEntries; // entries of the user list ("source → target")
    QStringList Tables;
};
QStringList ImpdpParameterLines(const TDataPumpFiles &Files, const TImpdpChoice &Choice);

// The connect text of a run: every "@<LOCAL>" removed.
QString DataPumpConnectText(const QString &Text);
// The connect text the listing of a dump uses, from the connection's parameters.
QString DataPumpListConnectText(const QString &User, const QString &Password, const QString &Database,
                                const QString &OSAuthent, const QString &AuthMode);
// The "USERID=" line of a parameter file: the text in double quotes when it holds a blank.
QString DataPumpUserIdLine(const QString &ConnectText);

// The parameter file of one run: the USERID line first, then Lines, written in the
// system code page with owner-only access to Folder + Name (created when missing). The
// name stays Name unless another run still holds that file, which then gets a unique
// name beside it. The file is removed when the object goes.
class TDataPumpParFile {
public:
    TDataPumpParFile(const QString &Folder, const QString &Name, const QString &ConnectText, const QStringList &Lines);
    ~TDataPumpParFile();
    TDataPumpParFile(const TDataPumpParFile &) = delete;
    TDataPumpParFile &operator=(const TDataPumpParFile &) = delete;
    QString FileName() const { return FFileName; }

private:
    QString FFileName;
};

// The environment of a run: the inherited one with NLS_LANG set when NlsLang is not blank.
QProcessEnvironment DataPumpEnvironment(const QString &NlsLang);

// Starts Program in the background. The run keeps ParFile until the program ends, then
// removes it and passes the failure text (empty after exit code 0) to Finished. Returns
// the failure text when the program could not be started (ParFile is then gone).
QString StartDataPumpBackground(const QString &Program, const QStringList &Arguments,
                                const QProcessEnvironment &Environment, std::unique_ptr<TDataPumpParFile> ParFile,
                                std::function<void(const QString &Failure)> Finished);
// The background runs not yet ended. When the program quits first, their parameter files
// are removed and the runs go on.
int RunningDataPumpCount();

// A user list entry: the source padded to 30 characters, " → ", the target.
QString ImpdpUserEntry(const QString &Source, const QString &Target);
QString ImpdpUserSource(const QString &Entry);
QString ImpdpUserTarget(const QString &Entry);

// A server folder with a trailing separator: none added when it ends in "\" or "/", "/"
// for a path written with "/" only, else "\".
QString DirectoryPathWithSeparator(const QString &Path);
// The DDL script name for a dump file: the part before the first period + ".SQL".
QString ImpdpScriptName(const QString &DumpFile);

// Reads the DDL script from Device in blocks and adds each table it creates (owner,
// period, name) to Tables and its owner to Users, each once. Stop is asked after each
// block; true ends the reading.
void ScanImpdpScript(QIODevice &Device, QStringList &Users, QStringList &Tables,
                     const std::function<bool()> &Stop = {});
