// The settings store: getters that never fail, the defaults of a fresh account, the
// round trip of every stored value, the password scrambling, shortcut texts, reserved
// words, the workspace, and a damaged or unreadable settings file.
#include "settingsfixture.h"

#include "support/messagesink.h"

#include "core/ktenv.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <limits>

namespace {

// ---- Typed getters -------------------------------------------------------------------

class GetterTest : public SettingsTest {};

// A getter hands back the caller's default when the value is missing or has another type, and does
// not convert: the text "5" is no integer. The defaults passed here differ from the stored values,
// so a getter that wrongly read something would show.
TEST_F(GetterTest, DefaultsOnMissingWrongTypedAndEmptyValues)
{
    ASSERT_TRUE(Registry.OpenKey(key(QStringLiteral("T")), true));
    Registry.WriteInteger(QStringLiteral("Int"), 7);
    Registry.WriteInteger(QStringLiteral("Two"), 2);
    Registry.WriteString(QStringLiteral("Text"), QStringLiteral("x"));
    // An empty text can be stored, but GetString treats it like a missing value and returns the
    // default, as the texts table below expects.
    Registry.WriteString(QStringLiteral("Empty"), QString());
    Registry.WriteString(QStringLiteral("Number"), QStringLiteral("5"));
    Registry.WriteFloat(QStringLiteral("Float"), 1.5);
    // Four raw bytes, while a stored floating-point number takes eight. GetFloat has to check the
    // size before it reads the bytes as a number.
    Registry.WriteBinaryData(QStringLiteral("Short"), QByteArray(4, '\1'));

    // The reads happen while this array is being built, so the key must stay open until the tables
    // are done. The loops only compare results already fetched.
    struct {
        const char *what;
        int got;
        int expected;
    } ints[] = {
        {"stored integer", Registry.GetInteger(QStringLiteral("Int"), -1), 7},
        {"missing integer", Registry.GetInteger(QStringLiteral("Nothing"), -1), -1},
        {"integer stored as text", Registry.GetInteger(QStringLiteral("Number"), -1), -1},
        {"integer stored as binary", Registry.GetInteger(QStringLiteral("Float"), -1), -1},
        {"name in other case", Registry.GetInteger(QStringLiteral("INT"), -1), 7},
    };
    for (const auto &c : ints)
        EXPECT_EQ(c.got, c.expected) << c.what;

    struct {
        const char *what;
        bool got;
        bool expected;
    } bools[] = {
        {"DWORD 2 reads as true", Registry.GetBool(QStringLiteral("Two"), false), true},
        {"missing Boolean", Registry.GetBool(QStringLiteral("Nothing"), true), true},
        {"Boolean stored as text", Registry.GetBool(QStringLiteral("Text"), true), true},
        {"Boolean stored as text, default false", Registry.GetBool(QStringLiteral("Number"), false), false},
    };
    for (const auto &c : bools)
        EXPECT_EQ(c.got, c.expected) << c.what;

    struct {
        const char *what;
        QString got;
        QString expected;
    } texts[] = {
        {"stored text", Registry.GetString(QStringLiteral("Text"), QStringLiteral("d")), QStringLiteral("x")},
        {"empty text reads as the default", Registry.GetString(QStringLiteral("Empty"), QStringLiteral("d")), QStringLiteral("d")},
        {"missing text", Registry.GetString(QStringLiteral("Nothing"), QStringLiteral("d")), QStringLiteral("d")},
        {"text stored as integer", Registry.GetString(QStringLiteral("Int"), QStringLiteral("d")), QStringLiteral("d")},
    };
    for (const auto &c : texts)
        EXPECT_EQ(c.got, c.expected) << c.what;

    EXPECT_DOUBLE_EQ(Registry.GetFloat(QStringLiteral("Float"), 9), 1.5);
    EXPECT_DOUBLE_EQ(Registry.GetFloat(QStringLiteral("Short"), 9), 9);   // raw value of another size
    EXPECT_DOUBLE_EQ(Registry.GetFloat(QStringLiteral("Int"), 9), 9);
    EXPECT_DOUBLE_EQ(Registry.GetCurrency(QStringLiteral("Nothing"), 3.25), 3.25);
    const QDateTime dflt(QDate(2020, 1, 2), QTime(3, 4));
    EXPECT_EQ(Registry.GetDateTime(QStringLiteral("Text"), dflt), dflt);
    // Dates are stored as days counted from 30 December 1899. The value 1.5 is therefore one day
    // later, 31 December 1899, and its half day is 12:00, which the next line reads from the same
    // value.
    EXPECT_EQ(Registry.GetDate(QStringLiteral("Float"), QDate()), QDate(1899, 12, 31));
    EXPECT_EQ(Registry.GetTime(QStringLiteral("Float"), QTime()), QTime(12, 0));
    Registry.CloseKey();
}

TEST_F(GetterTest, ReadsWithoutAnOpenKeyGiveTheDefault)
{
    // Closing first makes sure that no key is left open by the fixture. A read then has nowhere to
    // look, and must give the default instead of failing.
    Registry.CloseKey();
    EXPECT_EQ(Registry.GetInteger(QStringLiteral("TreeSort"), 4), 4);
    EXPECT_EQ(Registry.GetString(QStringLiteral("DateFormat"), QStringLiteral("d")), QStringLiteral("d"));
}

// ---- Password scrambling -------------------------------------------------------------

TEST(Scramble, LengthsAndRoundTrips)
{
    // The stored length is twice the byte count plus 4, with short passwords brought up to 64
    // bytes first. Three letters and exactly 64 both give 2 * 64 + 4 = 132, and a hundred give
    // 204. So the stored text doesn't show how long a password of up to 64 bytes is.
    struct {
        const char *what;
        QString password;
        int length;
    } cases[] = {
        {"three letters", QStringLiteral("abc"), 132},
        {"a hundred characters", QString(100, QLatin1Char('p')), 204},
        {"exactly 64", QString(64, QLatin1Char('q')), 132},
        {"leading and trailing blanks", QStringLiteral("  pass word  "), 132},
        {"Japanese", QStringLiteral("パスワード"), 132},
        {"symbols of the table itself", QStringLiteral("~;<]@>:[|_=.,!?$"), 132},
        {"a single blank", QStringLiteral(" "), 132},
    };
    for (const auto &c : cases) {
        const QString stored = ScramblePassword(c.password);
        EXPECT_EQ(stored.size(), c.length) << c.what;
        // The table has 16 symbols, one for each half of a byte, which is why a byte takes two
        // characters. The stored form is thus plain ASCII, whatever script the password is in.
        for (QChar ch : stored)
            EXPECT_TRUE(QStringLiteral("~;<]@>:[|_=.,!?$").contains(ch)) << c.what;
        EXPECT_EQ(UnscramblePassword(stored), c.password) << c.what;
    }
    // Two results for the same text differ, so a test can't compare against a fixed scrambled
    // string. It has to unscramble the value or check its length and symbols.
    EXPECT_NE(ScrambleText("abc"), ScrambleText("abc"));   // seeded afresh
    // Empty stays empty in both directions and gets no padding, so an unset password is stored as
    // an empty text.
    EXPECT_TRUE(ScrambleText({}).isEmpty());
    EXPECT_TRUE(UnscrambleText({}).isEmpty());
}

// Earlier versions padded short texts with blanks to 64 bytes and trimmed blanks and
// control characters from both ends when reading.
TEST(Scramble, BlankPaddedValuesOfEarlierVersionsDecodeWithoutThePadding)
{
    // Trimming applies to values that decode to exactly 64 bytes, the padded length. The 72-byte
    // row keeps its two trailing blanks, because a text that long was never padded. Blanks that
    // belonged to a short old password are lost, as they can't be told from the padding; values
    // written by ScramblePassword keep theirs, as the test above shows.
    struct {
        const char *what;
        QByteArray padded;   // what the earlier version scrambled
        QByteArray expected;
    } cases[] = {
        {"three letters", QByteArray("abc").leftJustified(64, ' '), "abc"},
        {"blanks of the password itself", QByteArray("  pw").leftJustified(64, ' '), "pw"},
        {"63 letters and one blank", QByteArray(63, 'p').leftJustified(64, ' '), QByteArray(63, 'p')},
        {"64 letters, no padding", QByteArray(64, 'q'), QByteArray(64, 'q')},
        {"a long one, taken whole", QByteArray(70, 'r') + "  ", QByteArray(70, 'r') + "  "},
    };
    for (const auto &c : cases) {
        // ScrambleText adds no padding of its own, so scrambling an already padded text rebuilds
        // what an earlier version stored. The 72-byte row gives 2 * 72 + 4 = 148 characters.
        const QByteArray stored = ScrambleText(c.padded);
        EXPECT_EQ(stored.size(), 2 * c.padded.size() + 4) << c.what;
        EXPECT_EQ(UnscrambleText(stored), c.expected) << c.what;
    }
    // An entry of an older connection list.
    EXPECT_EQ(UnscramblePassword(QString::fromLatin1(ScrambleText(QByteArray("secret").leftJustified(64, ' ')))),
              QStringLiteral("secret"));
}

TEST(Scramble, UnscrambleNeverFails)
{
    // One byte needs 2 + 4 = 6 characters, so a shorter text can't hold anything and decodes to
    // empty.
    EXPECT_TRUE(UnscrambleText("~;<]@").isEmpty());   // shorter than 6
    for (const char *tooShort : {"x", "~", "~;", "~;<"})
        EXPECT_TRUE(UnscrambleText(tooShort).isEmpty()) << tooShort;
    // Characters outside the table count as position 0 and decode to something.
    EXPECT_NO_THROW(UnscrambleText("hello world, not scrambled at all"));
    // This text also has characters beyond Latin-1, which must survive the step from QString to
    // bytes without an exception.
    EXPECT_NO_THROW(UnscramblePassword(QStringLiteral("ＭＳ ゴシック ∑")));
}

// ---- TimeOracle ----------------------------------------------------------------------

TEST(TimeOracle, DerivedFromTheTimeFormat)
{
    // A doubled hour becomes hh24 in either case, but a single H is left as it is. Both mm and MM
    // become mi, since minutes are meant in a time format whichever case is used. Seconds and
    // separators pass through, and an empty format stays empty.
    struct {
        const char *format;
        const char *expected;
    } cases[] = {
        {"HH:mm:ss", "hh24:mi:ss"},
        {"H:mm:ss", "H:mi:ss"},
        {"hh:MM", "hh24:mi"},
        {"ss", "ss"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeriveTimeOracle(QString::fromLatin1(c.format)), QString::fromLatin1(c.expected)) << c.format;
}

// ---- Defaults of a fresh account -----------------------------------------------------

// A stored value as text: integers in decimal, colours compared in hex by the caller,
// 8-byte raw values as days.
QString storedText(const QString &keyPath, const QString &name, bool *exists)
{
    // A separate registry object leaves the key that the caller may have open in the global
    // Registry alone. An absent key and an absent value both come back as an empty text with
    // *exists false, so a caller has to look at the flag to tell them from a stored empty text.
    TktRegistry reg;
    *exists = false;
    if (!reg.OpenKeyReadOnly(keyPath))
        return {};
    TRegValue v;
    if (!reg.TryReadValue(name, v))
        return {};
    *exists = true;
    switch (v.Type) {
    case TRegDataType::rdInteger:
        // A colour such as 0xFF000008 has to come out as 4278190088 and not as a negative number,
        // because the defaults test turns the text back with toUInt(), which gives 0 for negative
        // text.
        return QString::number(qint64(v.DWord));
    case TRegDataType::rdString:
        return v.Text;
    // What is neither an integer nor a text is taken to be an 8-byte raw number. A raw value of
    // another size is not expected among the settings.
    default:
        return QString::number(reg.ReadFloat(name));
    }
}

class DefaultsTest : public SettingsTest {};

TEST_F(DefaultsTest, FreshAccountGetsEveryDefaultAndTheWholeTree)
{
    // Loading from an empty store sets the records to their defaults and creates the keys; the
    // save that follows writes the values which the table is checked against.
    LoadSettings();
    EXPECT_TRUE(QFileInfo::exists(settingsFile()));   // the keys were created
    SaveSettings();

    // "KEY|Value=expected"; $DOC and $DATA stand for the folders, 0x… for colours.
    const char *expected[] = {
        "|TreeSort=0", "|ShowLevel0=1", "|ShowLevel1=1", "|TypeTable=1", "|TypeIndex=1", "|TypeView=1",
        "|TypeFunc=1", "|TypeType=1", "|TypeTrigger=1", "|TypeRule=1", "|TypeSeq=1", "|TypeConst=1",
        "|TypeMView=1", "|TypeAgrg=1", "|TypeProc=1", "|TypePack=1", "|TypeSynonym=1", "|TypeDBLink=1",
        "|OpenMode=0", "|UserFirst=0", "|TreeData=0", "|Progress=1", "|RowSelect=0", "|DelErr=0", "|Find=1",
        "|FindAuto=1", "|DefaultAutoQuote=0", "|ShowDDL=0", "|CloseDDL=1", "|BackupData=1",
        "|ShowStorageSource=1", "|ShowColumnSource=1", "|SaveBeforeSource=0", "|SaveBeforeSrcDialog=0",
        "|SaveBeforeSrcRenum=0", "|SaveBeforeSrcHead=0", "|SaveBeforeSrcDir=$DATA", "|SaveAfterSource=0",
        "|SaveAfterSrcDialog=0", "|SaveAfterSrcRenum=0", "|SaveAfterSrcHead=0", "|SaveAfterSrcDir=$DATA",
        "|DataFontSize=10", "|DataFontName=ＭＳ ゴシック", "|DataShowMode=0", "|DataColWidthV=30",
        "|DataColWidthH=20", "|ShowWhereGrid=1", "|WhereAutoQuote=1", "|DefTopRecord=1000",
        "|DateFormat=yyyy/MM/dd", "|TimeFormat=HH:mm:ss", "|AddStripe=1", "|SQLBuf=32", "|UsePartial=1",
        "|DiagramFontSize=9", "|DiagramFontName=ＭＳ ゴシック", "|GridFontSize=9", "|GridFontName=ＭＳ ゴシック",
        "|PasteTitle=0", "|PasteColumn=0", "|PasteDialog=0", "|FileDir=$DOC", "|ExcelDir=$DOC", "|ScrExecDir=",
        "|ExcelSheet=", "|ExcelForm=", "|ExcelTop=0", "|ExcelLeft=0", "|ExcelFormMatrix=$DATAxlsdef/ktmatrix.xlsx",
        "|ExcelMatrixRow=60", "|ExcelMatrixCol=30", "|ExcelTitle=0", "|ExcelMode=0", "|ExcelRefresh=0",
        "|ExcelDialog=0", "|CrossLevel=3", "|DataGenCommit=50", "|UpdateToCommit=1", "|UpdateMode=1",
        "|ScriptErrStop=0", "|ScriptCompDel=0", "|UserUpperName=1", "|CodeAssist=1", "|TempDir=$DATAtemp/",
        "|Encoding=2", "|NLS_LANG=", "|AlertLogPas=", "|IdxRebuild=20", "|SleepTime=70", "|KeepAliveInterval=0",
        "PRINTOPTION|Orientation=0", "PRINTOPTION|LeftMargin=20", "PRINTOPTION|TopMargin=20",
        "PRINTOPTION|RightMargin=20", "PRINTOPTION|BottomMargin=20", "PRINTOPTION|FontName=ＭＳ ゴシック",
        "PRINTOPTION|FontSize=10",
        "TEXTOUT|OneScript=0", "TEXTOUT|SubDir=0", "TEXTOUT|SameName=1", "TEXTOUT|Path=$DOC", "TEXTOUT|NameTable=",
        "TEXTOUT|Schema=1", "TEXTOUT|Index=0", "TEXTOUT|Insert=0", "TEXTOUT|InsertMode=0", "TEXTOUT|Storage=1",
        "TEXTOUT|ViewCol=1", "TEXTOUT|Grant=0", "TEXTOUT|GrantMode=0", "TEXTOUT|NullLine=0",
        "EXPORT|FileName=$DOCbkupdat.dmp", "EXPORT|UserID=", "EXPORT|ExpPgm=", "EXPORT|Background=0",
        "EXPORT|LogFile=$DOCpsql_bkup.log", "EXPORT|Format=0", "EXPORT|Compres=", "EXPORT|Encoding=",
        "EXPORT|RoleName=", "EXPORT|PreData=0", "EXPORT|SecData=0", "EXPORT|PostData=0", "EXPORT|Data=0",
        "EXPORT|Schema=0", "EXPORT|Blobs=0", "EXPORT|Owner=0", "EXPORT|Grants=0", "EXPORT|Tablespaces=0",
        "EXPORT|UnlogTbl=0", "EXPORT|Securitylbl=0", "EXPORT|CreateDataBase=0", "EXPORT|DropDataBase=0",
        "EXPORT|ColumnInserts=0", "EXPORT|Inserts=0", "EXPORT|Trigger=0", "EXPORT|DollarQuoting=0",
        "EXPORT|Authorization=0", "EXPORT|Oid=0", "EXPORT|Quote=0", "EXPORT|Serializable=0", "EXPORT|TimeOutMil=",
        "EXPORT|Ifexists=0",
        "IMPORT|FileName=$DOCbkupdat.dmp", "IMPORT|UserID=", "IMPORT|Format=0", "IMPORT|Mode=0", "IMPORT|JobNo=",
        "IMPORT|RoleName=", "IMPORT|PreData=0", "IMPORT|SecData=0", "IMPORT|PostData=0", "IMPORT|Data=0",
        "IMPORT|Schema=0", "IMPORT|Owner=0", "IMPORT|Grants=0", "IMPORT|Tablespaces=0", "IMPORT|Securitylbl=0",
        "IMPORT|CreateDataBase=0", "IMPORT|Clean=0", "IMPORT|Transaction=0", "IMPORT|Trigger=0", "IMPORT|NoData=0",
        "IMPORT|Authorization=0", "IMPORT|Error=0", "IMPORT|ImpPgm=", "IMPORT|LogFile=$DOCpsql_res.log",
        "IMPORT|SchemaList=", "IMPORT|TableList=", "IMPORT|Ifexists=0",
        "EXPORT_DP|ExpdpDirObj=", "EXPORT_DP|FileName=EXPDPDAT.DMP", "EXPORT_DP|UserID=", "EXPORT_DP|Pass=",
        "EXPORT_DP|Grants=1", "EXPORT_DP|Indexes=1", "EXPORT_DP|Rows=1", "EXPORT_DP|Constraints=1",
        "EXPORT_DP|ExpPgm=", "EXPORT_DP|Background=0", "EXPORT_DP|ExpdpLogDirObj=", "EXPORT_DP|LogFile=EXPDP.LOG",
        "IMPORT_DP|ImpdpDirObj=", "IMPORT_DP|FileName=EXPDPDAT.DMP", "IMPORT_DP|UserID=", "IMPORT_DP|Pass=",
        "IMPORT_DP|Grants=1", "IMPORT_DP|Indexes=1", "IMPORT_DP|Rows=1", "IMPORT_DP|Constraints=1",
        "IMPORT_DP|ImpdpInfoDirObj=", "IMPORT_DP|IndexFile=", "IMPORT_DP|Ignore=0", "IMPORT_DP|IgnoreItem=0",
        "IMPORT_DP|Destroy=0", "IMPORT_DP|ImpPgm=", "IMPORT_DP|Background=0", "IMPORT_DP|ImpdpLogDirObj=",
        "IMPORT_DP|LogFile=IMPDP.LOG", "IMPORT_DP|UserList=", "IMPORT_DP|TableList=",
        "LOADER|SaveDir=", "LOADER|DataFile=", "LOADER|Output=0", "LOADER|FormatTo=0", "LOADER|EncodingTo=",
        "LOADER|DelimiterTo=", "LOADER|NullTo=", "LOADER|OidTo=0", "LOADER|HeaderTo=1", "LOADER|ForceQuote=1",
        "LOADER|QuoteTo=", "LOADER|EscapeTo=", "LOADER|Input=0", "LOADER|FormatFrom=0", "LOADER|EncodingFrom=",
        "LOADER|DelimiterFrom=", "LOADER|NullFrom=", "LOADER|OidFrom=0", "LOADER|HeaderFrom=1",
        "LOADER|ForceNotNull=0", "LOADER|QuoteFrom=", "LOADER|EscapeFrom=",
        "STATSPACK|STATSPACK=", "STATSPACK|REPORT=$DOCREPORT.LST", "STATSPACK|PURGE=", "STATSPACK|TRUNCATE=",
        "TRACE|Path=", "TRACE|TKPROF=0", "TRACE|Explan=1", "TRACE|PlanUser=", "TRACE|PlanPass=", "TRACE|PlanTable=",
        "TRACE|Aggregate=1", "TRACE|Sys=0", "TRACE|Sort=", "TRACE|Print=", "TRACE|TrcPgm=/bin/tkprof",
        "COMP|Equrl=1", "COMP|NotEqurl=1", "COMP|Only1=1", "COMP|Only2=1",
        "PERFORM|LastAutoSave=0",
        "LOCK|AlertPath=",
        "FORMAT|Indent=4", "FORMAT|ItemReturn=0", "FORMAT|ReservePos=0", "FORMAT|CommaPos=0", "FORMAT|AndPos=0",
        "FORMAT|ReserveTrans=0", "FORMAT|ItemTrans=2",
        "DBTEST|Session=10", "DBTEST|SpanTime=0", "DBTEST|UserId=", "DBTEST|Password=", "DBTEST|Error=1",
        "EDITOR|FontName=ＭＳ ゴシック", "EDITOR|FontSize=12", "EDITOR|FontColor=0xFF000008",
        "EDITOR|Color=0xFF000005", "EDITOR|AutoIndent=0", "EDITOR|BackSpaceUnIndent=0", "EDITOR|FreeCaret=0",
        "EDITOR|InTab=0", "EDITOR|NextLine=1", "EDITOR|TabIndent=0", "EDITOR|SoftTab=0", "EDITOR|TabSize=8",
        "EDITOR|SelMove=1", "EDITOR|ShowRecNo=1", "EDITOR|ShowRuler=1", "EDITOR|RulerSize=10",
        "EDITOR|EOFColor=0x1FFFFFFF", "EDITOR|CRColor=0x00808000", "EDITOR|ULColor=0x1FFFFFFF",
        "EDITOR|TABColor=0x00C0C0C0", "EDITOR|SemiSpaceColor=0x1FFFFFFF", "EDITOR|SpaceColor=0x00C0C0C0",
        "EDITOR|CommentColor=0x00008000", "EDITOR|CommentBkColor=0x1FFFFFFF", "EDITOR|ConstColor=0x1FFFFFFF",
        "EDITOR|ConstBkColor=0x1FFFFFFF", "EDITOR|ReserveColor=0x00FF0000", "EDITOR|ReserveBkColor=0x1FFFFFFF",
        "EDITOR|SearchColor=0x1FFFFFFF", "EDITOR|SearchBkColor=0x00C0C0C0",
    };
    // Collects the rows seen, for the check in the other direction further down.
    QSet<QString> listed;
    for (const char *row : expected) {
        const QString text = QString::fromUtf8(row);
        // A row splits at the bar into key and value name, and the name ends at the first equals
        // sign. An empty part before the bar means the top key. Everything after that equals sign
        // is the expected text, which may be empty.
        const QString keyName = text.section(QLatin1Char('|'), 0, 0);
        const QString name = text.section(QLatin1Char('|'), 1).section(QLatin1Char('='), 0, 0);
        QString want = text.section(QLatin1Char('='), 1);
        // Both folders end in a slash, so the rows write the file name straight after the mark:
        // $DOCbkupdat.dmp becomes the document folder followed by bkupdat.dmp.
        want.replace(QStringLiteral("$DOC"), DocDir).replace(QStringLiteral("$DATA"), DataDir);
        listed.insert(keyName + QLatin1Char('|') + name);
        bool exists = false;
        QString got = storedText(key(keyName), name, &exists);
        // Needed next to the comparison of texts: a missing value also reads as empty and would
        // otherwise pass for the many rows that expect an empty text.
        EXPECT_TRUE(exists) << row;
        // The stored decimal is turned into eight hex digits with leading zeros to match the
        // table, 4278190088 becoming 0xFF000008. toUpper() also changes the prefix to 0X, so that
        // is put back afterwards.
        if (want.startsWith(QLatin1String("0x")))
            got = QStringLiteral("0x%1").arg(got.toUInt(), 8, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
        EXPECT_EQ(got, want) << row;
    }
    // Every value the settings write is in the table above.
    for (const TSettingDescr &d : SettingsLayout()) {
        // The loop above finds listed values that are missing or wrong; this one finds written
        // values that nobody listed. A new setting with Written set therefore needs a row in the
        // table.
        if (d.Written) {
            EXPECT_TRUE(listed.contains(d.Key + QLatin1Char('|') + d.Value))
                << d.Key.toStdString() << "|" << d.Value.toStdString();
        }
    }

    // Read, never written.
    EXPECT_EQ(Option.ExcelExt, QString());
    EXPECT_EQ(Option.CharacterSet, QStringLiteral("UTF8"));
    EXPECT_EQ(Option.TimeOracle, QStringLiteral("hh24:mi:ss"));
    // Starts as true so that the two checks below depend on storedText() clearing it.
    bool exists = true;
    storedText(key(QString()), QStringLiteral("ExcelExt"), &exists);
    EXPECT_FALSE(exists);
    storedText(key(QString()), QStringLiteral("CharacterSet"), &exists);
    EXPECT_FALSE(exists);
    // Folders end in a slash and the data folder holds the program's name.
    EXPECT_TRUE(DocDir.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(DataDir.endsWith(QStringLiteral("/KVQ22R/")));
    EXPECT_TRUE(QFileInfo(DataDir).isDir());
}

TEST_F(DefaultsTest, ExcelExtAndCharacterSetAreReadWhenPutThereFromOutside)
{
    // The values are planted before the first load, which creates the keys, so that load has to
    // keep what is already there. These two settings can be changed only in this way, as a save
    // doesn't write them.
    ASSERT_TRUE(Registry.OpenKey(key(QString()), true));
    Registry.WriteString(QStringLiteral("ExcelExt"), QStringLiteral(".XLSX"));
    Registry.WriteString(QStringLiteral("CharacterSet"), QStringLiteral("SJIS"));
    Registry.CloseKey();
    LoadSettings();
    EXPECT_EQ(Option.ExcelExt, QStringLiteral(".XLSX"));
    EXPECT_EQ(Option.CharacterSet, QStringLiteral("SJIS"));
}

// ---- Round trip ----------------------------------------------------------------------

class RoundTripTest : public SettingsTest {};

// Every value gets a stored form that differs from its default; loading and saving it
// again into a fresh file gives the same stored values back.
TEST_F(RoundTripTest, EveryStoredValueComesBack)
{
    // The steps build on each other. The defaults are stored first, so that each planted value can
    // be chosen to differ from them. The planted values are then loaded into the records, the
    // store is thrown away, and a save has to bring everything back from the records alone.
    LoadSettings();
    SaveSettings();   // the store now holds every default
    QHash<QString, QString> planted;   // "KEY|Value" -> the text storedText() reports
    // Numbers the settings, so that texts and unbounded integers are unique. Two settings that
    // swapped their values on the way would then be noticed.
    int n = 0;
    for (const TSettingDescr &d : SettingsLayout()) {
        const QString id = d.Key + QLatin1Char('|') + d.Value;
        bool exists = false;
        // For a setting that a save does not write this is empty, which still counts as different
        // from what gets planted.
        const QString dflt = storedText(key(d.Key), d.Value, &exists);
        ASSERT_TRUE(Registry.OpenKey(key(d.Key), true));
        ++n;
        switch (d.Kind) {
        case TSettingKind::Bool:
            // Booleans have just two values, so the opposite of the default is planted; a missing
            // default counts as off and gets 1.
            planted[id] = dflt == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
            Registry.WriteBool(d.Value, planted[id] == QLatin1String("1"));
            break;
        case TSettingKind::Integer: {
            // The limits of int on both sides mean that the setting has no range. A single
            // narrower bound is enough to make it bounded.
            const bool bounded = d.MinValue != std::numeric_limits<int>::min()
                || d.MaxValue != std::numeric_limits<int>::max();
            // A bounded number has to stay within its range, or loading would turn it back into
            // the default. The upper bound is planted, or the lower one when the default already
            // is the upper. DefTopRecord with its default of 1000 gets 999999999.
            const int v = !bounded ? 1000 + n : dflt == QString::number(d.MaxValue) ? d.MinValue : d.MaxValue;
            planted[id] = QString::number(v);
            Registry.WriteInteger(d.Value, v);
            break;
        }
        case TSettingKind::String:
            // The quotes, the backslash and the Japanese character check that the settings file
            // escapes and encodes texts without loss.
            planted[id] = QStringLiteral("値 %1 \"x\"\\").arg(n);
            Registry.WriteString(d.Value, planted[id]);
            break;
        case TSettingKind::Folder:
            // Ends in a slash on purpose. Loading adds a missing one, so a folder planted without
            // it would come back changed and fail the comparison.
            planted[id] = QStringLiteral("/srv/フォルダ%1/").arg(n);
            Registry.WriteString(d.Value, planted[id]);
            break;
        case TSettingKind::StringList:
            // A list is stored as one text with CR LF after every line, the last included.
            // Planting exactly this form lets the saved text be compared as it stands.
            planted[id] = QStringLiteral("line %1\r\nsecond\r\n").arg(n);
            Registry.WriteString(d.Value, planted[id]);
            break;
        case TSettingKind::Password:
            // The blanks at both ends show that a password is not trimmed. The map keeps the plain
            // text, while the store gets the scrambled form.
            planted[id] = QStringLiteral(" secret %1 ").arg(n);
            Registry.WriteString(d.Value, ScramblePassword(planted[id]));
            break;
        case TSettingKind::DateTime: {
            // The map holds the number of days as text, made with the same QString::number() that
            // storedText() uses, so both sides are rounded alike: 46143.4375 days become
            // "46143.4".
            const QDateTime when(QDate(2026, 5, 1), QTime(10, 30));
            planted[id] = QString::number(DateTimeToDays(when));
            Registry.WriteDateTime(d.Value, when);
            break;
        }
        }
        // A planted value equal to its default would prove nothing, since the default would come
        // back even if the setting were never loaded. A stored password has to be unscrambled
        // before the comparison, because its scrambled text differs each time.
        EXPECT_NE(planted[id], d.Kind == TSettingKind::Password ? UnscramblePassword(dflt) : dflt) << id.toStdString();
        Registry.CloseKey();
    }
    LoadSettings();

    // A fresh file: only what SaveSettings writes from the records.
    QFile::remove(settingsFile());
    // Removing the file is not enough, as the store in memory would still hold the planted values.
    // After the reset, what the next save writes can come only from the option records.
    SettingsHive::resetUser();
    SaveSettings();
    for (const TSettingDescr &d : SettingsLayout()) {
        const QString id = d.Key + QLatin1Char('|') + d.Value;
        bool exists = false;
        QString got = storedText(key(d.Key), d.Value, &exists);
        // Settings that are read but not written were planted too, so finding one in the fresh
        // file would mean that a save had started to write it.
        if (!d.Written) {
            EXPECT_FALSE(exists) << id.toStdString();
            continue;
        }
        ASSERT_TRUE(exists) << id.toStdString();
        if (d.Kind == TSettingKind::Password) {
            // Checks the raw text first, so that a password stored in plain form fails even though
            // the comparison below might still succeed.
            EXPECT_NE(got, planted[id]) << id.toStdString() << " is stored scrambled";
            got = UnscramblePassword(got);
        }
        EXPECT_EQ(got, planted[id]) << id.toStdString();
    }
}

// ---- Mended faults -------------------------------------------------------------------

class FaultTest : public SettingsTest {};

TEST_F(FaultTest, EmptiedFolderSettingsFallBackToTheirDefaults)
{
    // An entry that is blank or just a slash or backslash counts as no folder at all. Taken
    // literally, a lone slash would send files to the root of the file system. Other folders are
    // kept, with a slash added where it is missing, so that a file name can be appended directly.
    struct {
        const char *what;
        QString stored;
        QString expected;   // "$DOC" for the default
    } cases[] = {
        {"emptied", QString(), QStringLiteral("$DOC")},
        {"only a slash", QStringLiteral("/"), QStringLiteral("$DOC")},
        {"only a backslash", QStringLiteral("\\"), QStringLiteral("$DOC")},
        {"blanks", QStringLiteral("   "), QStringLiteral("$DOC")},
        {"a folder without its slash", QStringLiteral("/srv/out"), QStringLiteral("/srv/out/")},
        {"a folder with its slash", QStringLiteral("/srv/out/"), QStringLiteral("/srv/out/")},
    };
    for (const auto &c : cases) {
        // The same text goes into two settings under different keys, to show that the rule belongs
        // to folder settings in general and not to one field.
        ASSERT_TRUE(Registry.OpenKey(key(QString()), true));
        Registry.WriteString(QStringLiteral("FileDir"), c.stored);
        Registry.CloseKey();
        ASSERT_TRUE(Registry.OpenKey(key(QStringLiteral("TEXTOUT")), true));
        Registry.WriteString(QStringLiteral("Path"), c.stored);
        Registry.CloseKey();
        LoadSettings();
        const QString want = c.expected == QLatin1String("$DOC") ? DocDir : c.expected;
        EXPECT_EQ(Option.FileDir, want) << c.what;
        EXPECT_EQ(ScriptOption.Path, want) << c.what;
    }
}

TEST_F(FaultTest, NumbersAnEnumerationDoesNotHaveReadAsTheDefault)
{
    // The numbers lie above and below what the options have. Cast straight to the enumeration they
    // would give values that no branch of the program expects, so loading has to check them first.
    ASSERT_TRUE(Registry.OpenKey(key(QString()), true));
    Registry.WriteInteger(QStringLiteral("OpenMode"), 7);
    Registry.WriteInteger(QStringLiteral("PasteTitle"), -1);
    Registry.WriteInteger(QStringLiteral("ExcelTitle"), 2);
    Registry.CloseKey();
    LoadSettings();
    EXPECT_EQ(Option.OpenMode, omDefine);
    EXPECT_EQ(Option.PasteTitle, tmColumnName);
    EXPECT_EQ(Option.ExcelTitle, tmNone);
}

// A stored number outside what its option allows (the items of its radio group, the
// digits of its number field) reads as the default; the bounds themselves are kept.
TEST_F(FaultTest, NumbersOutsideTheirOptionsRangeReadAsTheDefault)
{
    // A number outside the range is replaced by the default and not moved to the nearest bound: a
    // TabSize of 1 reads as 8, though 2 is allowed. Several options have a row on both sides of a
    // bound, such as 999999999, kept for DefTopRecord, and 1000000000, read as 1000. The pointers
    // lead to the live records, so they show what the latest load put there.
    struct {
        const char *key;
        const char *value;
        int stored;
        int expected;
        const int *field;
    } cases[] = {
        {"", "TreeSort", -1, 0, &Option.TreeSort},
        {"", "TreeSort", 2, 0, &Option.TreeSort},
        {"", "TreeSort", 1, 1, &Option.TreeSort},
        {"", "DefTopRecord", std::numeric_limits<int>::min(), 1000, &Option.DefTopRecord},
        {"", "DefTopRecord", 0, 1000, &Option.DefTopRecord},
        {"", "DefTopRecord", 1, 1, &Option.DefTopRecord},
        {"", "DefTopRecord", 999999999, 999999999, &Option.DefTopRecord},
        {"", "DefTopRecord", 1000000000, 1000, &Option.DefTopRecord},
        {"", "SQLBuf", -1, 32, &Option.SQLBuf},
        {"", "SQLBuf", 0, 0, &Option.SQLBuf},
        {"", "SQLBuf", 1000, 32, &Option.SQLBuf},
        {"", "CrossLevel", std::numeric_limits<int>::min(), 3, &Option.CrossLevel},
        {"", "CrossLevel", 999, 999, &Option.CrossLevel},
        {"", "Encoding", 5, 2, &Option.Encoding},
        {"", "DataFontSize", 0, 10, &Option.DataFontSize},
        {"", "ExcelLeft", 256, 0, &Option.ExcelLeft},
        {"FORMAT", "ItemTrans", 3, 2, &FormatOption.ItemTrans},
        {"TEXTOUT", "Schema", -2, 1, &ScriptOption.Owner},
        {"EDITOR", "TabSize", 1, 8, &EditorSettings.TabSize},
        {"EDITOR", "TabSize", 2, 2, &EditorSettings.TabSize},
    };
    for (const auto &c : cases) {
        // Without this reset a field could still hold the expected number from an earlier row, and
        // a load that skipped the setting would pass.
        ResetSettingsToDefaults();
        ASSERT_TRUE(Registry.OpenKey(key(QString::fromLatin1(c.key)), true));
        Registry.WriteInteger(QString::fromLatin1(c.value), c.stored);
        Registry.CloseKey();
        LoadSettings();
        EXPECT_EQ(*c.field, c.expected) << c.key << "|" << c.value << " stored as " << c.stored;
    }
    // Plain numbers without a range and colours keep whatever is stored.
    ASSERT_TRUE(Registry.OpenKey(key(QStringLiteral("EDITOR")), true));
    // The colour is stored through a signed integer, where it is negative. It must come back as
    // the same 32 bits, so a colour can't be given a lower bound of 0.
    Registry.WriteInteger(QStringLiteral("CRColor"), int(0xFF000008));
    Registry.CloseKey();
    ASSERT_TRUE(Registry.OpenKey(key(QString()), true));
    Registry.WriteInteger(QStringLiteral("KeepAliveInterval"), -7);
    Registry.CloseKey();
    LoadSettings();
    EXPECT_EQ(EditorSettings.CRColor, 0xFF000008u);
    EXPECT_EQ(Option.KeepAliveInterval, -7);
}

// The first start creates the whole tree and an exit saves it, each as one write of
// the file, however many keys they touch.
TEST_F(FaultTest, LoadAndSaveWriteTheFileOnce)
{
    // The count is read from the same store object throughout, so each expected number includes
    // the writes before it: one for the first load, still one after the second, two after the
    // save.
    const SettingsHive &hive = SettingsHive::user();
    LoadSettings();
    EXPECT_EQ(hive.writeCount(), 1) << "first start";
    LoadSettings();
    EXPECT_EQ(hive.writeCount(), 1) << "a second load changes nothing";
    SaveSettings();
    EXPECT_EQ(hive.writeCount(), 2) << "save";
    // Each entry has a numbered key of its own, so three entries touch several keys and would show
    // a file write made per key.
    WorkSpaceList = {TktWorkSpace{}, TktWorkSpace{}, TktWorkSpace{}};
    SaveWorkSpace();
    EXPECT_EQ(hive.writeCount(), 3) << "workspace";
    LoadWorkSpace();
    EXPECT_EQ(WorkSpaceList.size(), 3);
}

TEST_F(FaultTest, ImportDpConstraintsIsWrittenAndReadBack)
{
    LoadSettings();
    ImpdpOption.Constraints = false;
    SaveSettings();
    // The record is set to the opposite before loading, so only a stored false can turn it back.
    // The default is true as well, which means that a value left out of the save would also be
    // caught here.
    ImpdpOption.Constraints = true;
    LoadSettings();
    EXPECT_FALSE(ImpdpOption.Constraints);
}

TEST_F(FaultTest, DbTestPasswordIsStoredScrambled)
{
    LoadSettings();
    // The blanks at both ends have to come back too, so the password may not be trimmed on either
    // the way in or the way out.
    DBTestOption.Password = QStringLiteral(" s3cret ");
    SaveSettings();
    bool exists = false;
    const QString stored = storedText(key(QStringLiteral("DBTEST")), QStringLiteral("Password"), &exists);
    // A password this short is padded to 64 bytes before scrambling, hence 2 * 64 + 4 characters.
    EXPECT_EQ(stored.size(), 132);
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    // Cleared so that the password compared below can only have come from the store.
    DBTestOption.Password.clear();
    LoadSettings();
    EXPECT_EQ(DBTestOption.Password, QStringLiteral(" s3cret "));
}

// The saved passwords stay the user's: settings saved into a folder others may read
// leave it the user's alone, and the file too.
TEST_F(FaultTest, SavedSettingsMakeTheirFolderPrivate)
{
    // The first load creates the file and with it the folder, which has to exist before its
    // permissions can be changed.
    LoadSettings();
    const QString folder = QFileInfo(settingsFile()).absolutePath();
    // Opens the folder for reading by group and others, so that the save has something to take
    // away. A folder that was private from the start would pass without any work done.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
    DBTestOption.Password = QStringLiteral("s3cret");
    SaveSettings();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(folder) & others, QFileDevice::Permissions());
    // The file may not be executable for its owner either. The folder check leaves that bit out,
    // because the owner needs it to enter the folder.
    EXPECT_EQ(QFile::permissions(settingsFile()) & (others | QFileDevice::ExeOwner), QFileDevice::Permissions());
}

// ---- Reserved words ------------------------------------------------------------------

class ReserveTest : public SettingsTest {};

TEST_F(ReserveTest, FreshStoreHoldsTheDefaultWordsAndWritesThem)
{
    LoadSettings();
    // The size is asserted first because first() and last() need a list that is not empty. The
    // number has to follow any change to the default words.
    ASSERT_EQ(ReserveList.size(), 403);
    EXPECT_EQ(ReserveList.first(), QStringLiteral("ABORT"));
    EXPECT_EQ(ReserveList.last(), QStringLiteral("ZONE"));
    EXPECT_TRUE(ReserveList.contains(QStringLiteral("MATERIALIZED")));
    // Loading hands back the words in order regardless of case. The list is compared with a copy
    // sorted the same way, so the order is checked without spelling out all the words.
    QStringList sorted = ReserveList;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(ReserveList, sorted);
    SaveSettings();
    // Opened without creating it, so this fails if the save left no such key. Each word is a value
    // name of its own there, which is why the names are counted.
    ASSERT_TRUE(Registry.OpenKey(key(QStringLiteral("RESERVE")), false));
    EXPECT_EQ(Registry.GetValueNames().size(), 403);
    Registry.CloseKey();
}

TEST_F(ReserveTest, SavedWordsReplaceTheDefaultsAndCaseDuplicatesBecomeOne)
{
    LoadSettings();
    // Value names are the same in either case, so Alpha and ALPHA fall on one value and the first
    // spelling stays. Four words go in and three come back, sorted. Default words mixed in would
    // make the list far longer.
    ReserveList = QStringList{QStringLiteral("zeta"), QStringLiteral("Alpha"), QStringLiteral("ALPHA"), QStringLiteral("beta")};
    SaveSettings();
    LoadSettings();
    EXPECT_EQ(ReserveList, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("zeta")}));
}

TEST(ReservedWords, LoadAddsTheDefaultWordsWithMaterializedLast)
{
    // The function appends and doesn't clear the list: one word of the caller plus 403 defaults
    // make 404, with the first default at index 1. It doesn't sort either, so MATERIALIZED stands
    // after ZONE here, while the list that LoadSettings() gives ends in ZONE.
    QStringList list{QStringLiteral("mine")};
    LoadReservedWords(list);
    ASSERT_EQ(list.size(), 404);
    EXPECT_EQ(list[1], QStringLiteral("ABORT"));
    EXPECT_EQ(list.last(), QStringLiteral("MATERIALIZED"));
    EXPECT_EQ(list[list.size() - 2], QStringLiteral("ZONE"));
}

// ---- Window sizes under a key ----------------------------------------------------------

class WindowSizeTest : public SettingsTest {};

TEST_F(WindowSizeTest, KeptForANormalWindowAndReadBackWithoutCreatingTheKey)
{
    // The key does not exist yet. Restoring from it must leave the window at its size and must not
    // create the key, since merely opening a window should not change the store.
    const QString sizeKey = key(QStringLiteral("GUI\\SIZETEST"));
    QWidget window;
    window.resize(300, 200);
    RestoreWindowSize(sizeKey, window);
    EXPECT_FALSE(TktRegistry().KeyExists(sizeKey));
    EXPECT_EQ(window.size(), QSize(300, 200));

    window.resize(640, 480);
    StoreWindowSize(sizeKey, window);
    // A resize ends a hidden window's maximized state, so the state comes last.
    window.resize(900, 700);
    // The window is 900 x 700 when it is maximized and stored again. That call must leave the 640
    // x 480 of the normal window in place, so that a maximized size is not used as the normal one
    // at the next opening.
    window.setWindowState(Qt::WindowMaximized);
    StoreWindowSize(sizeKey, window);

    QWidget again;
    // A size unlike either of the others, so the result shows whether the right size, the wrong
    // one or none was restored.
    again.resize(10, 10);
    RestoreWindowSize(sizeKey, again);
    EXPECT_EQ(again.size(), QSize(640, 480));
}

// ---- Workspace -----------------------------------------------------------------------

class WorkSpaceTest : public SettingsTest {};

TEST_F(WorkSpaceTest, EntriesComeBackInTheirSavedOrder)
{
    WorkSpaceList.clear();
    // Twelve entries are needed because they are stored under numbered keys. Sorted as text, 10
    // and 11 come before 2, a mix-up that ten entries or fewer would not show.
    for (int i = 0; i < 12; ++i) {
        TktWorkSpace w;
        w.ObjectType = otTable;
        w.Title = QStringLiteral("t%1").arg(i);
        WorkSpaceList.push_back(w);
    }
    SaveWorkSpace();
    // Emptied so that the titles checked below come from the store and not from the list just
    // saved.
    WorkSpaceList.clear();
    LoadWorkSpace();
    ASSERT_EQ(WorkSpaceList.size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(WorkSpaceList[i].Title, QStringLiteral("t%1").arg(i));
}

TEST_F(WorkSpaceTest, OidAndTableNameAreKeptOnlyForTheirKinds)
{
    // All three entries carry both an oid and a table name. The store keeps the oid for the
    // function and the table name for the trigger; elsewhere an oid reads back as -1 and a table
    // name as empty.
    TktWorkSpace func{otFunction, QStringLiteral("f"), QStringLiteral("s"), QStringLiteral("f()"),
                      QStringLiteral("u @ db/h:5432"), 16384, QStringLiteral("ignored")};
    TktWorkSpace trig{otTrigger, QStringLiteral("tg"), QStringLiteral("s"), QStringLiteral("tg"),
                      QStringLiteral("c"), 99, QStringLiteral("orders")};
    TktWorkSpace table{otTable, QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("t"),
                       QStringLiteral("c"), 77, QStringLiteral("x")};
    WorkSpaceList = {func, trig, table};
    SaveWorkSpace();
    // The list is not cleared before this load, so the size of 3 also shows that loading replaces
    // the entries instead of adding to them.
    LoadWorkSpace();
    ASSERT_EQ(WorkSpaceList.size(), 3);
    EXPECT_EQ(WorkSpaceList[0].oid, 16384);
    EXPECT_EQ(WorkSpaceList[0].TableName, QString());
    EXPECT_EQ(WorkSpaceList[0].Connect, QStringLiteral("u @ db/h:5432"));
    EXPECT_EQ(WorkSpaceList[1].oid, -1);
    EXPECT_EQ(WorkSpaceList[1].TableName, QStringLiteral("orders"));
    EXPECT_EQ(WorkSpaceList[2].oid, -1);
    EXPECT_EQ(WorkSpaceList[2].TableName, QString());

    // An entry of a function stored without its oid loads with -1; a missing type is a table.
    ASSERT_TRUE(Registry.OpenKey(key(QStringLiteral("WORKSPACE\\0")), false));
    // The entry's key is named after its position, so 0 is the function and 2 the table. Removing
    // single values imitates a store that was written incompletely, and the entry must still load.
    Registry.DeleteValue(QStringLiteral("oid"));
    Registry.CloseKey();
    ASSERT_TRUE(Registry.OpenKey(key(QStringLiteral("WORKSPACE\\2")), false));
    Registry.DeleteValue(QStringLiteral("ObjectType"));
    Registry.CloseKey();
    LoadWorkSpace();
    EXPECT_EQ(WorkSpaceList[0].oid, -1);
    EXPECT_EQ(WorkSpaceList[2].ObjectType, otTable);
}

TEST_F(WorkSpaceTest, AnOidAboveTwoToTheThirtyFirstComesBackUnsigned)
{
    // An oid is an unsigned 32-bit number, so half its range doesn't fit a signed int: 3000000000
    // read as signed would become -1294967296. The last value tried is 4294967294, because one
    // more has the same 32 bits as -1, which stands for no oid.
    for (const qint64 oid : {qint64(2147483648LL), qint64(3000000000LL), qint64(4294967294LL)}) {
        WorkSpaceList = {TktWorkSpace{otFunction, QStringLiteral("f"), QStringLiteral("s"), QStringLiteral("f"),
                                      QStringLiteral("c"), oid, QString()}};
        SaveWorkSpace();
        WorkSpaceList.clear();
        LoadWorkSpace();
        ASSERT_EQ(WorkSpaceList.size(), 1);
        EXPECT_EQ(WorkSpaceList[0].oid, oid);
    }
}

TEST_F(WorkSpaceTest, AnEmptyWorkspaceLeavesNoKey)
{
    // One entry is saved first so that the key exists. The second save, with an empty list, then
    // has to remove it, or the old entry would come back at the next start.
    WorkSpaceList = {TktWorkSpace{}};
    SaveWorkSpace();
    WorkSpaceList.clear();
    SaveWorkSpace();
    EXPECT_FALSE(Registry.KeyExists(key(QStringLiteral("WORKSPACE"))));
    // The reset drops the copy in memory, so the second check reads the file and shows that the
    // removal was written there too.
    SettingsHive::resetUser();   // as at the next start
    EXPECT_FALSE(Registry.KeyExists(key(QStringLiteral("WORKSPACE"))));
    LoadWorkSpace();
    EXPECT_TRUE(WorkSpaceList.isEmpty());
    // Loading creates the key again when it is missing, so its presence alone does not mean that a
    // workspace was saved.
    EXPECT_TRUE(Registry.KeyExists(key(QStringLiteral("WORKSPACE"))));
}

// ---- A damaged or unreadable settings file -------------------------------------------

class DamagedStoreTest : public SettingsTest {};

TEST_F(DamagedStoreTest, StartsWithDefaultsAndKeepsTheFileAside)
{
    LoadSettings();
    // A format unlike the default, so that the check after the damage can tell a value saved in
    // the file from the default.
    Option.DateFormat = QStringLiteral("dd.MM.yyyy");
    SaveSettings();
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    // The file is cut in place, and whole keeps the full bytes for the comparison with the copy
    // set aside.
    file.resize(whole.size() / 2);   // truncated in the middle
    file.close();
    SettingsHive::resetUser();
    // Resetting the store leaves the option records as they are. Without this second reset the
    // changed date format would still be in memory, and the check for the default would not depend
    // on the load alone.
    ResetSettingsToDefaults();

    // The load reports the damage on standard error; capturing it lets the test read the message.
    // Capturing has to end before the next capture starts, as Google Test allows just one at a
    // time.
    testing::internal::CaptureStderr();
    LoadSettings();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("is damaged"), std::string::npos);
    EXPECT_EQ(Option.DateFormat, QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(ReserveList.size(), 403);
    const QString aside = SettingsHive::user().damagedCopy();
    ASSERT_FALSE(aside.isEmpty());
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy must hold exactly the half that was left, byte for byte, so that a user can still
    // recover settings from it by hand.
    EXPECT_EQ(kept.readAll(), whole.left(whole.size() / 2));
    // The program goes on and saves a sound file.
    SaveSettings();
    // Makes the load read the file just saved. Empty output on standard error then shows that it
    // is complete again and that the earlier damage is not reported twice.
    SettingsHive::resetUser();
    testing::internal::CaptureStderr();
    LoadSettings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());
}

TEST_F(DamagedStoreTest, TheUserIsToldOnceWhichFileWasKeptAside)
{
    // Stands ready before the first report, so the test can count the messages, and none appears
    // for a sound file.
    testsupport::MessageRecorder sink;
    LoadSettings();
    ReportSettingsAtStart();
    EXPECT_TRUE(sink.requests().isEmpty()) << "a sound file";

    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text breaks off after an equals sign, where the value should follow, so the file is
    // damaged although its first line and its key are well formed.
    file.write("TESSALY-SETTINGS 1\n[K]\n\"A\"=");
    file.close();
    SettingsHive::resetUser();
    testing::internal::CaptureStderr();
    LoadSettings();
    // Called just to end the capture; the text itself was checked in the test before.
    testing::internal::GetCapturedStderr();
    ReportSettingsAtStart();
    // The second call is deliberate: the report has to remember that the user was told, so one box
    // is expected for both calls.
    ReportSettingsAtStart();
    ASSERT_EQ(sink.requests().size(), 1);
    const TMessageRequest &box = sink.last();
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(box.Text.contains(settingsFile())) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains(SettingsHive::user().damagedCopy())) << box.Text.toStdString();
    // The Japanese words say "the default settings". The box has to name the file and the copy and
    // also tell the user what the program now works with.
    EXPECT_TRUE(box.Text.contains(QStringLiteral("既定の設定"))) << box.Text.toStdString();
}

TEST_F(DamagedStoreTest, AnUnreadableFileGivesDefaultsAndIsNeverOverwritten)
{
    // A folder where the file should be: it exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(settingsFile()));
    testing::internal::CaptureStderr();
    LoadSettings();
    const std::string err = testing::internal::GetCapturedStderr();
    // An unreadable file gets another message than a damaged one, because its content may be
    // intact. It is therefore left where it is.
    EXPECT_NE(err.find("cannot be read"), std::string::npos);
    EXPECT_EQ(Option.SQLBuf, 32);
    // The save has to fail loudly. Replacing the path would destroy settings that could not be
    // read, and returning quietly would let the user believe that the changes were kept.
    EXPECT_THROW(SaveSettings(), ERegistryError);
    EXPECT_TRUE(QFileInfo(settingsFile()).isDir());
}

} // namespace
