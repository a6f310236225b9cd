// The settings records every window reads: the general options `Option` and the option
// records of printing, script output, backup, restore, loading, formatting and the
// tools, the editor settings and the shortcut texts of the frame window's actions.
// They hold their default values from the start; LoadSettings fills them from the
// settings tree and SaveSettings writes them back (ktreg.h).
#pragma once

#include "core/ktconst.h"

#include <QDateTime>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

enum TTitleMode { tmColumnName = 0, tmComment = 1, tmNone = 2 };
enum TPerformMode { pmSave = 0, pmNone = 1 };

// The default font name of the data grids, the designer, printing and the editor.
inline QString DefaultFontName() { return QStringLiteral(u"ＭＳ ゴシック"); }

// General options, the values of the root key.
struct TktOption {
    int TreeSort = 0;
    int TreeDisp = 0;
    bool ShowLevel0 = true;
    bool ShowLevel1 = true;
    bool ShowTable = true;
    bool ShowIndex = true;
    bool ShowView = true;
    bool ShowFunc = true;
    bool ShowType = true;
    bool ShowTrigger = true;
    bool ShowRule = true;
    bool ShowSeq = true;
    bool ShowConst = true;
    bool ShowMView = true;
    bool ShowAgrg = true;
    bool ShowProc = true;
    bool ShowPack = true;
    bool ShowSynonym = true;
    bool ShowDBLink = true;
    TOpenMode OpenMode = omDefine;
    bool UserFirst = false;
    bool TreeData = false;
    bool Progress = true;
    bool RowSelect = false;
    bool DelErr = false;
    bool Find = true;
    bool FindAuto = true;
    bool DefaultAutoQuote = false;
    bool ShowDDL = false;
    bool CloseDDL = true;
    bool BackupData = true;
    bool PurgeTable = false;
    bool ShowStorageSource = true;
    bool ShowColumnSource = true;
    bool SaveBeforeSrc = false;
    bool SaveBeforeSrcDialog = false;
    bool SaveBeforeSrcRenum = false;
    bool SaveBeforeSrcHead = false;
    QString SaveBeforeSrcDir;          // DataDir
    bool SaveAfterSrc = false;
    bool SaveAfterSrcDialog = false;
    bool SaveAfterSrcRenum = false;
    bool SaveAfterSrcHead = false;
    QString SaveAfterSrcDir;           // DataDir
    int DataFontSize = 10;
    QString DataFontName = DefaultFontName();
    int DataShowMode = 0;
    int DataColWidthV = 30;
    int DataColWidthH = 20;
    bool ShowWhereGrid = true;
    bool WhereAutoQuote = true;
    int DefTopRecord = 1000;
    QString DateFormat = QStringLiteral("yyyy/MM/dd");
    QString TimeFormat = QStringLiteral("HH:mm:ss");
    QString TimeOracle = QStringLiteral("hh24:mi:ss");   // derived from TimeFormat
    int NLSDateFormat = 0;
    bool AddStripe = true;
    int SQLBuf = 32;
    bool UsePartial = true;
    int DiagramFontSize = 9;
    QString DiagramFontName = DefaultFontName();
    int GridFontSize = 9;
    QString GridFontName = DefaultFontName();
    TTitleMode PasteTitle = tmColumnName;
    int PasteColumn = 0;
    bool PasteDialog = false;
    QString FileDir;                   // DocDir
    QString ExcelDir;                  // DocDir
    QString ScrExecDir;
    QString ExcelSheet;
    QString ExcelForm;
    int ExcelTop = 0;
    int ExcelLeft = 0;
    QString ExcelFormMatrix;           // DataDir + "xlsdef/ktmatrix.xlsx"
    int ExcelMatrixRow = 60;
    int ExcelMatrixCol = 30;
    TTitleMode ExcelTitle = tmColumnName;
    int ExcelMode = 0;
    bool ExcelRefresh = false;
    bool ExcelDialog = false;
    int CrossLevel = 3;
    int DataGenCommit = 50;
    int OutputBuf = 0;
    QString PlanTable;
    QString PlanTableID;
    QString OracleHome;
    QString SQLPlus;
    QString SQLPlusOP;
    bool UpdateToCommit = true;
    bool UpdateMode = true;
    bool ScriptErrStop = false;
    bool ScriptCompDel = false;
    bool UseLowerName = true;
    bool DebugDialog = false;
    bool DebugCompile = false;
    bool CodeAssist = true;
    QString TempDir;                   // DataDir + "temp/"
    TPerformMode PerformMode = pmSave;
    int PerformDay = 0;
    bool PerformDialog = false;
    QString ExcelExt;                  // read, never written
    QString CharacterSet = QStringLiteral("UTF8");   // read, never written
    int Encoding = 2;                  // 0 ANSI (CP932), 1 UTF-7, 2 UTF-8, 3 UTF-16 LE, 4 UTF-16 BE
    bool flgCallFromTbl = false;
    QString NLS_LANG;
    QStringList AlertLogPas;
    int IdxRebuild = 20;
    int SleepTime = 70;
    int KeepAliveInterval = 0;
};

// TimeFormat with "hh" turned into "hh24" and then "mm" into "mi", without regard to case.
QString DeriveTimeOracle(const QString &TimeFormat);

// PRINTOPTION
struct TktPrintOption {
    int Orientation = 0;               // 0 portrait, 1 landscape
    int MMLeftMargin = 20;
    int MMTopMargin = 20;
    int MMRightMargin = 20;
    int MMBottomMargin = 20;
    QString FontName = DefaultFontName();
    int FontSize = 10;
};

// TEXTOUT: script (DDL file) output.
struct TScriptOption {
    bool OneScript = false;
    bool Dir = false;
    bool SameName = true;
    QString Path;                      // DocDir
    QStringList NameTable;
    int Owner = 1;                     // schema prefix: 0 always, 1 when it differs, 2 never
    bool Index = false;
    bool Insert = false;
    int InsertMode = 0;
    bool Storage = true;
    bool ViewCol = true;
    bool Grant = false;
    int GrantMode = 0;
    bool NullLine = false;
    // Not stored: whether a script writes the columns' options (statistics hints such as
    // n_distinct). The object compare, to which they are no part of a definition, turns
    // it off for its run.
    bool ColumnOptions = true;
};

// The script-name table that NameTable names for a database (its "database=table" line),
// empty when there is none.
QString NameTableOf(const TScriptOption &Options, const QString &Database);
// Names the database's table; an empty Table removes the database's line.
void SetNameTableOf(TScriptOption &Options, const QString &Database, const QString &Table);

// EXPORT: backup through pg_dump.
struct TExpOption {
    QString ExpFile;                   // DocDir + "bkupdat.dmp"
    QString UserID;
    QString Pass;
    int BufSize = 0;
    int RecSize = 0;
    bool Grants = false;
    bool Indexes = false;
    bool Rows = false;
    bool Constraints = false;
    bool Compress = false;
    int IncType = 0;
    bool Records = false;
    bool Consistent = false;
    int Statics = 0;
    QString ExpPgm;
    bool Background = false;
    QString LogFile;                   // DocDir + "psql_bkup.log"
    int Format = 0;
    QString Compres;
    QString Encoding;
    QString RoleName;
    bool PreData = false;
    bool SecData = false;
    bool PostData = false;
    bool Data = false;
    bool Schema = false;
    bool Blobs = false;
    bool Owner = false;
    bool Tablespaces = false;
    bool UnlogTbl = false;
    bool Securitylbl = false;
    bool CreateDataBase = false;
    bool DropDataBase = false;
    bool ColumnInserts = false;
    bool Inserts = false;
    bool Trigger = false;
    bool DollarQuoting = false;
    bool Authorization = false;
    bool Oid = false;
    bool Quote = false;
    bool Serializable = false;
    QString TimeOutMil;
    bool Ifexists = false;
};

// IMPORT: restore through pg_restore.
struct TImpOption {
    QString ImpFile;                   // DocDir + "bkupdat.dmp"
    QString UserID;
    int Format = 0;
    int Mode = 0;
    QString JobNo;
    QString RoleName;
    bool PreData = false;
    bool SecData = false;
    bool PostData = false;
    bool Data = false;
    bool Schema = false;
    bool Owner = false;
    bool Grants = false;
    bool Tablespaces = false;
    bool Securitylbl = false;
    bool CreateDataBase = false;
    bool Clean = false;
    bool Transaction = false;
    bool Trigger = false;
    bool NoData = false;
    bool Authorization = false;
    bool Error = false;
    QString ImpPgm;
    QString LogFile;                   // DocDir + "psql_res.log"
    QString SchemaList;
    QString TableList;
    bool Ifexists = false;
};

// What the dump export and import windows of the other product both keep: the logon,
// the kinds of objects taken along and whether the program runs in the background.
struct TDataPumpOption {
    QString UserID;
    QString Pass;                      // stored scrambled
    bool Grants = true;
    bool Indexes = true;
    bool Rows = true;
    bool Constraints = true;
    bool Background = false;
};

// EXPORT_DP: the dump export window of the other database product.
struct TExpdpOption : TDataPumpOption {
    QString ExpdpDirObj;
    QString ExpdpFile = QStringLiteral("EXPDPDAT.DMP");
    QString ExpPgm;
    QString ExpdpLogDirObj;
    QString LogFile = QStringLiteral("EXPDP.LOG");
};

// IMPORT_DP: the dump import window of the other database product.
struct TImpdpOption : TDataPumpOption {
    QString ImpdpDirObj;
    QString ImpFile = QStringLiteral("EXPDPDAT.DMP");
    QString ImpdpInfoDirObj;
    QString IndexFile;
    bool Ignore = false;
    int IgnoreItem = 0;
    bool Destroy = false;
    QString ImpPgm;
    QString ImpdpLogDirObj;
    QString LogFile = QStringLiteral("IMPDP.LOG");
    QString UserList;
    QString TableList;
};

// LOADER: server-side load and unload by COPY.
struct TLoadOption {
    QString SaveDir;                   // empty: a folder on the server, asked for
    QString DataFile;
    int Output = 0;
    int FormatTo = 0;
    QString EncodingTo;
    QString DelimiterTo;
    QString NullTo;
    bool OidTo = false;
    bool HeaderTo = true;
    bool ForceQuote = true;
    QString QuoteTo;
    QString EscapeTo;
    int Input = 0;
    int FormatFrom = 0;
    QString EncodingFrom;
    QString DelimiterFrom;
    QString NullFrom;
    // Both off, as on the unload side: an unload with the defaults loads back unchanged
    // (FORCE NOT NULL would read every NULL as empty text, OIDS would expect a column
    // the unload did not write).
    bool OidFrom = false;
    bool HeaderFrom = true;
    bool ForceNotNull = false;
    QString QuoteFrom;
    QString EscapeFrom;
};

// STATSPACK
struct TStatsOption {
    QString StatsPack;
    QString Report;                    // DocDir + "REPORT.LST"
    QString Purge;
    QString Truncate;
};

// TRACE
struct TTrcOption {
    QStringList Path;
    bool TKProf = false;
    bool ExplainPlan = true;
    QString PlanUserID;
    QString PlanPass;                  // stored scrambled
    QString PlanTable;
    bool Aggregate = true;
    bool Sys = false;
    QString Sort;
    QString Print;
    QString TrcPgm;                    // the other product's home + "/bin/tkprof"
};

// FORMAT: the SQL formatter.
struct TFormatOption {
    int Indent = 4;
    int ItemReturn = 0;
    int ReservePos = 0;
    int CommaPos = 0;
    int AndPos = 0;
    int ReserveTrans = 0;
    int ItemTrans = 2;
};

// DBTEST: the load-test window.
struct TDBTestOption {
    int Session = 10;
    int SpanTime = 0;
    QString UserId;
    QString Password;                  // stored scrambled
    bool Error = true;
};

// COMP: the result filter of the object comparison.
struct TCompOption {
    bool Equrl = true;
    bool NotEqurl = true;
    bool Only1 = true;
    bool Only2 = true;
};

// EDITOR: the shared editor properties as stored. Colours are $00BBGGRR values,
// $FF0000nn system colours, clNone (platform/colors.h) for no colour (the mark is then
// hidden). The editor applies this record to its property set and reads it back before
// saving.
struct TEditorSettings {
    QString FontName = DefaultFontName();
    int FontSize = 12;
    quint32 FontColor = 0xFF000008;    // window text
    quint32 Color = 0xFF000005;        // window background
    bool AutoIndent = false;
    bool BackSpaceUnIndent = false;
    bool FreeCaret = false;
    bool InTab = false;
    bool NextLine = true;
    bool TabIndent = false;
    bool SoftTab = false;
    int TabSize = 8;
    bool SelMove = true;
    bool ShowRecNo = true;
    bool ShowRuler = true;
    int RulerSize = 10;
    quint32 EOFColor = 0x1FFFFFFF;
    quint32 CRColor = 0x808000;
    quint32 ULColor = 0x1FFFFFFF;
    quint32 TABColor = 0xC0C0C0;
    quint32 SemiSpaceColor = 0x1FFFFFFF;
    quint32 SpaceColor = 0xC0C0C0;
    quint32 CommentColor = 0x008000;
    quint32 CommentBkColor = 0x1FFFFFFF;
    quint32 ConstColor = 0x1FFFFFFF;
    quint32 ConstBkColor = 0x1FFFFFFF;
    quint32 ReserveColor = 0xFF0000;
    quint32 ReserveBkColor = 0x1FFFFFFF;
    quint32 SearchColor = 0x1FFFFFFF;
    quint32 SearchBkColor = 0xC0C0C0;
};

// One shortcut value of SHORTCUT: the value name (the action's name without "act", the
// object-list actions with "Object" in its place), the action and its design-time key.
struct TShortcutDef {
    const char *Name;
    const char *Action;
    const char *Default;
};

// The values in the order they are read and written: the frame's own, then those of the
// registered windows' records (67 with every window of the program registered).
const QList<TShortcutDef> &ShortcutTable();
// The current text of one shortcut value (empty: no shortcut; an unknown name: empty).
QString ShortcutText(const QString &Name);
void SetShortcutText(const QString &Name, const QString &Text);
QKeySequence ShortcutKey(const QString &Name);
// The key a stored text names: empty when the text names no key.
QKeySequence ParseShortcut(const QString &Text);
// Every value back to its design-time key.
void ResetShortcutTexts();

extern TktOption Option;
extern TktPrintOption PrintOption;
extern TScriptOption ScriptOption;
extern TExpOption ExpOption;
extern TImpOption ImpOption;
extern TExpdpOption ExpdpOption;
extern TImpdpOption ImpdpOption;
extern TLoadOption LoadOption;
extern TStatsOption StatsOption;
extern TTrcOption TrcOption;
extern TFormatOption FormatOption;
extern TDBTestOption DBTestOption;
extern TCompOption CompOption;
extern TEditorSettings EditorSettings;
extern QDateTime LastAutoSave;         // PERFORM
extern QStringList LockAlertPath;      // LOCK
extern QStringList ReserveList;        // RESERVE: sorted without regard to case, no duplicates
