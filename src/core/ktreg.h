// The settings store of the program: typed reads that never fail, the load and save of
// every settings record, the scrambling of stored passwords, and the stored workspace
// of favourite objects.
#pragma once

#include "core/ktconst.h"
#include "platform/regstore.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QTime>

// The root of every key the program keeps.
inline const QString RegRoot = QStringLiteral("\\Software\\Tannerfield\\KVQ22R");

// A stored value the settings could not use, and what was used instead.
struct TUnreadSetting {
    QString Key;      // below RegRoot; empty for the root values
    QString Name;
    QString Stored;   // as the settings file writes it: "text", a number, hex:..
    QString Used;     // the default used instead, written so too, with what it means
                      // where the number alone does not say it (on or off, a colour)
};

// A registry accessor whose getters return the caller's default whenever the value is
// missing, of another type or of another size, and never throw.
class TktRegistry : public TRegistry {
public:
    using TRegistry::TRegistry;

    // While a log is set, every getter that finds a value it cannot use (of another
    // type or size) notes it there with the default it gives instead.
    void SetUnreadLog(QList<TUnreadSetting> *Log) { FUnreadLog = Log; }
    // Notes the value Name of the open key as not used, Used given instead (only while a
    // log is set): for a value a caller refuses after reading it.
    void NoteUnread(const QString &Name, const QString &Used);

    bool GetBool(const QString &Name, bool DefaultValue);
    int GetInteger(const QString &Name, int DefaultValue);
    // A colour stored as a number ($00BBGGRR, a system colour, clNone).
    quint32 GetColor(const QString &Name, quint32 DefaultValue);
    // Also the default when the stored text is empty.
    QString GetString(const QString &Name, const QString &DefaultValue);
    double GetFloat(const QString &Name, double DefaultValue);
    double GetCurrency(const QString &Name, double DefaultValue);
    QDate GetDate(const QString &Name, const QDate &DefaultValue);
    QDateTime GetDateTime(const QString &Name, const QDateTime &DefaultValue);
    QTime GetTime(const QString &Name, const QTime &DefaultValue);

private:
    // The raw value when it exists; a value of another type than Type (or of another
    // size than Size) is noted as not used, with Used.
    bool readRaw(const QString &Name, TRegDataType Type, int Size, const QString &Used, TRegValue &Value);

    QList<TUnreadSetting> *FUnreadLog = nullptr;
};

// The settings store of the current user, from start-up to exit.
extern TktRegistry Registry;

struct TktOption;
// The general options before any settings are read (the folders follow DocDir and DataDir).
TktOption DefaultOptionRecord();
// A folder setting as stored or typed: empty or only a separator means Default, never the
// file-system root; anything else ends with "/".
QString NormalizeFolder(const QString &Text, const QString &Default);

// Every record, the shortcut texts and the reserved words back to their defaults (the
// folder defaults follow DocDir and DataDir).
void ResetSettingsToDefaults();
// Reads the whole settings tree into the records of ktoptions.h, the shortcut texts and
// the reserved words; every key is created when missing.
void LoadSettings();
// Writes the same tree back. Throws ERegistryError when the file cannot be written.
void SaveSettings();
// Tells the user once, in one box, what start-up found wrong with the settings: a
// damaged file kept aside (and which), the values that could not be read (and that
// their defaults are used and will be saved), and a file that cannot be written (and
// why).
void ReportSettingsAtStart();
// Tells the user that a write of the settings failed (the changes wait in the store),
// unless they were told the same reason already, at the start or before.
void ReportSettingsWriteError(const ERegistryError &Error);


// The scrambling of stored passwords over bytes: 2n + 4 characters of the symbol
// table for n bytes (short texts padded to 64). UnscrambleText never throws and gives
// an empty text for anything it cannot decode; it also reads the blank-padded values
// of earlier versions, without their padding.
QByteArray ScrambleText(const QByteArray &Text);
QByteArray UnscrambleText(const QByteArray &Text);
// The same for a password as typed (UTF-8 bytes); leading and trailing blanks survive.
QString ScramblePassword(const QString &Password);
QString UnscramblePassword(const QString &Stored);

class QPoint;
class QWidget;

// A window's state as the layout keys store it: 0 normal, 1 minimized, 2 maximized.
int StoredWindowState(const QWidget &Window);
// Writes WindowState and, in the normal state, Left, Top, Width and Height of the window
// into the open key; returns the state written.
int WriteWindowPlacement(TktRegistry &Reg, const QWidget &Window);
// Reads the same values from the open key: a window stored maximized becomes maximized
// (the normal bounds are then not read), one stored minimized comes back normal; a
// missing value keeps the window's own.
void ReadWindowPlacement(TktRegistry &Reg, QWidget &Window);
// A window that opens at the mouse: its caption just under the pointer, moved back onto
// the screen under Cursor wherever it would reach past an edge (a window larger than the
// screen keeps its top left corner on it).
void PlaceAtCursor(QWidget &Window, const QPoint &Cursor);
// Width and Height alone, for windows whose place the frame decides: written only while
// the window is neither minimized nor maximized, read back onto a normal window (a missing
// value keeps the window's own size, a stored size below Minimum is raised to it). Window
// is the outer frame: a work window's MDI sub-window when it has one.
void WriteWindowSize(TktRegistry &Reg, const QWidget &Window);
void ReadWindowSize(TktRegistry &Reg, QWidget &Window, QSize Minimum = QSize(0, 0));
// ReadWindowPlacement from Key; a missing key (which is not created) keeps the window as
// it is.
void RestoreWindowPlacement(const QString &Key, QWidget &Window);
// WriteWindowPlacement under Key, created when missing. The layout is a convenience: a
// settings store that refuses it changes nothing and says nothing.
void StoreWindowPlacement(const QString &Key, const QWidget &Window);
// The same two for ReadWindowSize and WriteWindowSize.
void RestoreWindowSize(const QString &Key, QWidget &Window);
void StoreWindowSize(const QString &Key, const QWidget &Window);

// One favourite object of the workspace.
struct TktWorkSpace {
    TObjType ObjectType = otTable;
    QString Title;
    QString Schema;
    QString ObjectName;
    QString Connect;
    qint64 oid = -1;       // procedures, functions, aggregates (unsigned 32 bits)
    QString TableName;     // triggers, constraints, rules
};

extern QList<TktWorkSpace> WorkSpaceList;

// Replaces WorkSpaceList with the entries under WORKSPACE, in the order they were saved.
void LoadWorkSpace();
// Rewrites WORKSPACE from WorkSpaceList. Throws ERegistryError when that fails.
void SaveWorkSpace();

// What LoadSettings reads and SaveSettings writes, value by value (without the
// SHORTCUT and RESERVE keys): for checks of the stored layout.
enum class TSettingKind { Bool, Integer, String, Folder, StringList, Password, DateTime };
struct TSettingDescr {
    QString Key;        // below RegRoot; empty for the root values
    QString Value;
    TSettingKind Kind;
    bool Written;
    int MinValue;       // the numbers an integer value may hold; others read as the default
    int MaxValue;
};
QList<TSettingDescr> SettingsLayout();
