// Process-wide state of the core library set up before any window exists: the program,
// documents and shared data folders, the SQL history index, the application title, the
// operating-system version and the regional formats read once at start.
#pragma once

#include <QString>
#include <QStringList>

// Folders, each ending in "/".
extern QString AppDir;    // the program's folder
extern QString DocDir;    // the user's documents (AppDir when the system gives none)
extern QString DataDir;   // the shared data folder (AppDir when the system gives none)

// Sub-folders of DataDir, one spelling for every reader and writer.
namespace ktdir {
inline const QString UserCmd = QStringLiteral("USERCMD/");
inline const QString XlsDef = QStringLiteral("xlsdef/");
inline const QString Temp = QStringLiteral("temp/");
inline const QString Stat = QStringLiteral("stat/");
inline const QString Sample = QStringLiteral("sample/");
inline const QString DataGen = QStringLiteral("DATAGEN/");
}

// The SQL history index ("SQLLOG.IDX" in the work folder), newest first.
extern QStringList SQLLogList;
// File-dialog filter of spreadsheet files (set by the frame window).
extern QString ExcelFilter;
// "Tessaly for Postgres": the caption of the frame window and of every message box.
extern const QString ApplicationTitle;
// The home folder of the other database product's client (environment ORACLE_HOME);
// only part of a settings default.
extern QString OracleHomeDir;

// The running system, read once at start.
struct TOSVersionInfo {
    int MajorVersion = 0;     // of the kernel
    int MinorVersion = 0;
    int BuildNumber = 0;
    QString KernelVersion;    // as the kernel reports it
    QString ProductName;      // e.g. "Debian GNU/Linux 12 (bookworm)"
};
extern TOSVersionInfo OSVersionInfo;

// Number and date formats of the user's locale, read once at start: later changes of the
// system's regional settings do not reach the running program. The frame window puts
// the date and time formats of the options into the four date and time fields.
struct TFormatSettings {
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QString DateSeparator;
    QString TimeSeparator;
};
extern TFormatSettings FormatSettings;

// Sets up every global above (and the option records' folder defaults). Runs once,
// after the application object exists and before any window; later calls do nothing
// unless FinalizeCoreGlobals ran in between.
void InitializeCoreGlobals();
// Releases the globals at exit: lists emptied, folders cleared, records reset.
void FinalizeCoreGlobals();
// Reads the regional formats into FormatSettings (part of InitializeCoreGlobals).
void ReadRegionalFormats();
// FormatSettings' date formats := Option.DateFormat, time formats := Option.TimeFormat.
void ApplyOptionDateTimeFormats();
