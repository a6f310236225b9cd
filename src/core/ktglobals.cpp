// Start-up of the core library: folders, lists, the system's version and the regional
// formats, all before the first window.
#include "core/ktglobals.h"

#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "platform/db/dbtypes.h"
#include "platform/folders.h"

#include <QLocale>
#include <QSysInfo>

QString AppDir;
QString DocDir;
QString DataDir;
QStringList SQLLogList;
QString ExcelFilter;
const QString ApplicationTitle = QStringLiteral("Tessaly for Postgres");
QString OracleHomeDir;
TOSVersionInfo OSVersionInfo;
TFormatSettings FormatSettings;

namespace {

bool g_initialized = false;

// A folder of the system, created with its parents; the program's folder when the
// system gives none or it cannot be created.
QString systemFolder(const QString &dir)
{
    if (dir.isEmpty() || !ForceFolder(dir))
        return AppDir;
    return dir;
}

void readOSVersion()
{
    OSVersionInfo = TOSVersionInfo();
    OSVersionInfo.KernelVersion = QSysInfo::kernelVersion();
    OSVersionInfo.ProductName = QSysInfo::prettyProductName();
    // "6.1.0-18-amd64": major, minor and the third number as the build.
    const QStringList parts = OSVersionInfo.KernelVersion.split(QLatin1Char('-')).value(0).split(QLatin1Char('.'));
    OSVersionInfo.MajorVersion = parts.value(0).toInt();
    OSVersionInfo.MinorVersion = parts.value(1).toInt();
    OSVersionInfo.BuildNumber = parts.value(2).toInt();
}

// The first character of a format that is neither a letter nor a quote.
QString separatorOf(const QString &format, const QString &fallback)
{
    for (QChar c : format)
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return QString(c);
    return fallback;
}

} // namespace

void ReadRegionalFormats()
{
    const QLocale locale = QLocale::system();
    // Keep these formats for the whole run, whatever the desktop changes later.
    QLocale::setDefault(locale);
    FormatSettings.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    FormatSettings.LongDateFormat = locale.dateFormat(QLocale::LongFormat);
    FormatSettings.ShortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
    FormatSettings.LongTimeFormat = locale.timeFormat(QLocale::LongFormat);
    FormatSettings.DecimalSeparator = locale.decimalPoint().isEmpty() ? QChar(u'.') : locale.decimalPoint().at(0);
    FormatSettings.ThousandSeparator = locale.groupSeparator().isEmpty() ? QChar(u',') : locale.groupSeparator().at(0);
    FormatSettings.DateSeparator = separatorOf(FormatSettings.ShortDateFormat, QStringLiteral("/"));
    FormatSettings.TimeSeparator = separatorOf(FormatSettings.LongTimeFormat, QStringLiteral(":"));
}

void ApplyOptionDateTimeFormats()
{
    FormatSettings.ShortDateFormat = Option.DateFormat;
    FormatSettings.LongDateFormat = Option.DateFormat;
    FormatSettings.ShortTimeFormat = Option.TimeFormat;
    FormatSettings.LongTimeFormat = Option.TimeFormat;
    // Result grids show dates and times through the data-access layer, which cannot read
    // the options itself.
    SetDisplayFormats(Option.DateFormat, Option.TimeFormat);
}

void InitializeCoreGlobals()
{
    if (g_initialized)
        return;
    g_initialized = true;
    SQLLogList.clear();
    ReserveList.clear();
    LockAlertPath.clear();
    AppDir = ProgramFolder();
    DocDir = systemFolder(DocumentsFolder());
    DataDir = systemFolder(SharedDataFolder());
    OracleHomeDir = qEnvironmentVariable("ORACLE_HOME");
    readOSVersion();
    ReadRegionalFormats();
    ResetSettingsToDefaults();
}

void FinalizeCoreGlobals()
{
    Registry.CloseKey();
    SQLLogList.clear();
    PostgreSQLLocation.clear();
    WorkSpaceList.clear();
    AppDir.clear();
    DocDir.clear();
    DataDir.clear();
    ExcelFilter.clear();
    OracleHomeDir.clear();
    ResetSettingsToDefaults();
    g_initialized = false;
}
