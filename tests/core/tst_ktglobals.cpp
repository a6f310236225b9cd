// Start-up of the core library: the folders, lists, title, system version and regional
// formats that exist before the first window.
#include "settingsfixture.h"

#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "platform/db/dbtypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Uses the settings fixture unchanged. The tests expect the data and home folders below its
// temporary folder tmp.
class GlobalsTest : public SettingsTest {};

TEST_F(GlobalsTest, FoldersExistAndEndInASlash)
{
    EXPECT_EQ(AppDir, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    EXPECT_EQ(DataDir, tmp.filePath(QStringLiteral("data/KVQ22R/")));
    EXPECT_TRUE(QFileInfo(DataDir).isDir());
    EXPECT_TRUE(DocDir.startsWith(tmp.filePath(QStringLiteral("home/"))));
    EXPECT_TRUE(DocDir.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(DocDir).isDir());
    // The option records' folder defaults follow the folders.
    EXPECT_EQ(Option.TempDir, DataDir + QStringLiteral("temp/"));
    EXPECT_EQ(Option.FileDir, DocDir);
    EXPECT_EQ(ScriptOption.Path, DocDir);
    EXPECT_EQ(ktdir::UserCmd, QStringLiteral("USERCMD/"));
}

TEST_F(GlobalsTest, ProgramFolderStandsInForAFolderThatCannotBeMade)
{
    // An ordinary file takes the place of the data root, so no folder can be created below it,
    // whatever rights the user running the test has.
    QFile blocker(tmp.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));   // a file where a folder must go
    blocker.close();
    // The environment is read during initialization, so the globals are released first and set up
    // again once the variable has changed.
    FinalizeCoreGlobals();
    qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("blocked")).toUtf8());
    InitializeCoreGlobals();
    EXPECT_EQ(DataDir, AppDir);
}

TEST_F(GlobalsTest, ListsStartEmptyAndTheTitleIsSet)
{
    EXPECT_TRUE(SQLLogList.isEmpty());
    EXPECT_TRUE(ReserveList.isEmpty());
    EXPECT_EQ(ApplicationTitle, QStringLiteral("Tessaly for Postgres"));
    EXPECT_GT(OSVersionInfo.MajorVersion, 0);
    EXPECT_FALSE(OSVersionInfo.KernelVersion.isEmpty());
}

TEST_F(GlobalsTest, RegionalFormatsAreReadOnceAndTheOptionsOverrideDateAndTime)
{
    EXPECT_FALSE(FormatSettings.ShortDateFormat.isEmpty());
    EXPECT_FALSE(FormatSettings.LongTimeFormat.isEmpty());
    EXPECT_FALSE(FormatSettings.DecimalSeparator.isNull());
    EXPECT_FALSE(FormatSettings.DateSeparator.isEmpty());
    EXPECT_EQ(QLocale(), QLocale::system());
    Option.DateFormat = QStringLiteral("dd.MM.yyyy");
    Option.TimeFormat = QStringLiteral("H:mm");
    // Assigning the options alone changes no format; this call carries them over. One date option
    // replaces both the short and the long date format, and the time option does the same for the
    // times.
    ApplyOptionDateTimeFormats();
    EXPECT_EQ(FormatSettings.ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(FormatSettings.LongDateFormat, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(FormatSettings.ShortTimeFormat, QStringLiteral("H:mm"));
    EXPECT_EQ(FormatSettings.LongTimeFormat, QStringLiteral("H:mm"));
    // Result grids show dates through the data-access layer in the same formats.
    EXPECT_EQ(DisplayDateFormat(), QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(DisplayTimeFormat(), QStringLiteral("H:mm"));
}

TEST_F(GlobalsTest, TheOtherProductsHomeFeedsTheTraceProgramDefault)
{
    FinalizeCoreGlobals();
    // Has to be set before initialization, which derives the trace program from it: /opt/client
    // becomes /opt/client/bin/tkprof.
    qputenv("ORACLE_HOME", "/opt/client");
    InitializeCoreGlobals();
    EXPECT_EQ(OracleHomeDir, QStringLiteral("/opt/client"));
    EXPECT_EQ(TrcOption.TrcPgm, QStringLiteral("/opt/client/bin/tkprof"));
    // The environment belongs to the whole process, so the variable is removed again for the tests
    // that follow.
    qunsetenv("ORACLE_HOME");
}

TEST_F(GlobalsTest, FinalizeReleasesEverything)
{
    SQLLogList << QStringLiteral("SQL0001.sql");
    // Any value other than the default of 32 will do; finding 32 afterwards proves that the option
    // record was reset and not just left alone.
    Option.SQLBuf = 5;
    FinalizeCoreGlobals();
    EXPECT_TRUE(SQLLogList.isEmpty());
    EXPECT_TRUE(DataDir.isEmpty());
    EXPECT_EQ(Option.SQLBuf, 32);
    // Initialization must work again after a release, which the other tests here also rely on when
    // they change the environment.
    InitializeCoreGlobals();
    EXPECT_FALSE(DataDir.isEmpty());
}

} // namespace
