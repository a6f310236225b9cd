// Settings load and save: one table of stored fields per key, read with the record's
// defaults and written back in the same order.
#include "core/ktreg.h"

#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktplace.h"
#include "platform/colors.h"
#include "platform/folders.h"

#include <QDir>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <limits>
#include <type_traits>

// One store object with one current key, shared by the settings and workspace routines below.
// OpenedKey moves that key, so code running while an OpenedKey is alive must not open another key
// on this object. The window layout helpers use a TktRegistry of their own instead.
TktRegistry Registry;
QList<TktWorkSpace> WorkSpaceList;

// ---- Typed getters ---------------------------------------------------------------

namespace {

QString storedInteger(int Value) { return QString::number(Value); }
// The quotes keep an empty text visible in the message about unread values.
QString storedText(const QString &Value) { return u'"' + Value + u'"'; }
// A default as the user makes sense of it: a check box's state, a colour in the
// program's $00BBGGRR notation.
QString shownBool(bool Value) { return Value ? QStringLiteral("1 = オン") : QStringLiteral("0 = オフ"); }
QString shownColor(quint32 Value)
{
    // Padded with zeros to eight hex digits: 255 gives $000000FF.
    const QString hex = u'$' + QStringLiteral("%1").arg(Value, 8, 16, QLatin1Char('0')).toUpper();
    return Value == clNone ? hex + QStringLiteral(" = 色なし") : hex;
}

// A value as the settings file shows it, cut short when long.
QString storedForm(const TRegValue &Value)
{
    // Limits the message, not the value: texts are cut after 64 characters and binary data after
    // 16 bytes, each with an ellipsis, so an 8-byte float or date is still shown whole.
    constexpr qsizetype shown = 64;
    switch (Value.Type) {
    case TRegDataType::rdString:
        return storedText(Value.Text.size() > shown ? Value.Text.left(shown) + QStringLiteral("…") : Value.Text);
    case TRegDataType::rdInteger:
        return storedInteger(int(Value.DWord));
    default: {
        QStringList bytes;
        for (qsizetype i = 0; i < std::min<qsizetype>(Value.Bytes.size(), 16); ++i)
            bytes << QStringLiteral("%1").arg(uchar(Value.Bytes[i]), 2, 16, QLatin1Char('0'));
        return QStringLiteral("hex:") + bytes.join(u',') + (Value.Bytes.size() > 16 ? QStringLiteral(",…") : QString());
    }
    }
}

} // namespace

// Records a stored value that was passed over, together with the default used in its place. It
// does nothing without a log, which LoadSettings attaches for the length of one load, or when the
// value does not exist: a missing value is normal and not worth a message.
void TktRegistry::NoteUnread(const QString &Name, const QString &Used)
{
    TRegValue v;
    if (!FUnreadLog || !TryReadValue(Name, v))
        return;
    QString key = CurrentPath();
    const QString root = RegRoot.mid(1);
    // The log names keys relative to the root: the root itself becomes an empty text and
    // RegRoot\EDITOR becomes EDITOR. The + 1 skips the separator, so the current key must be the
    // root or lie below it.
    key = key.compare(root, Qt::CaseInsensitive) == 0 ? QString() : key.mid(root.size() + 1);
    FUnreadLog->append({key, v.Name, storedForm(v), Used});
}

// The common gate of the typed getters. It returns true only for a value of the wanted type and,
// with Size of 0 or more, of exactly that many bytes. A missing value fails silently, a value of
// another type or size fails and is logged with Used, the default in readable form.
bool TktRegistry::readRaw(const QString &Name, TRegDataType Type, int Size, const QString &Used, TRegValue &Value)
{
    if (!TryReadValue(Name, Value))
        return false;
    if (Value.Type == Type && (Size < 0 || Value.Bytes.size() == Size))
        return true;
    NoteUnread(Name, Used);
    return false;
}

bool TktRegistry::GetBool(const QString &Name, bool DefaultValue)
{
    TRegValue v;
    if (!readRaw(Name, TRegDataType::rdInteger, -1, shownBool(DefaultValue), v))
        return DefaultValue;
    // Any non-zero number counts as true, so a stored 2 reads as true as well.
    return v.DWord != 0;
}

quint32 TktRegistry::GetColor(const QString &Name, quint32 DefaultValue)
{
    TRegValue v;
    if (!readRaw(Name, TRegDataType::rdInteger, -1, shownColor(DefaultValue), v))
        return DefaultValue;
    return v.DWord;
}

int TktRegistry::GetInteger(const QString &Name, int DefaultValue)
{
    TRegValue v;
    if (!readRaw(Name, TRegDataType::rdInteger, -1, storedInteger(DefaultValue), v))
        return DefaultValue;
    // The unsigned 32 bits are taken as a signed number: 0xFFFFFFFF reads as -1, which
    // LoadWorkSpace relies on for a missing OID.
    return int(v.DWord);
}

// A stored empty text also reads as the default, without a log entry. Callers for whom empty has a
// meaning of its own must use TryReadValue, as loadShortcuts does.
QString TktRegistry::GetString(const QString &Name, const QString &DefaultValue)
{
    TRegValue v;
    if (!readRaw(Name, TRegDataType::rdString, -1, storedText(DefaultValue), v) || v.Text.isEmpty())
        return DefaultValue;
    return v.Text;
}

// readRaw first makes sure that the value is binary with 8 bytes; only then does ReadFloat read it
// again by name and decode it. GetCurrency and GetDateTime follow the same two steps.
double TktRegistry::GetFloat(const QString &Name, double DefaultValue)
{
    TRegValue v;
    if (!readRaw(Name, TRegDataType::rdBinary, 8, QString::number(DefaultValue), v))
        return DefaultValue;
    return ReadFloat(Name);
}

double TktRegistry::GetCurrency(const QString &Name, double DefaultValue)
{
    TRegValue v;
    if (!readRaw(Name, TRegDataType::rdBinary, 8, QString::number(DefaultValue), v))
        return DefaultValue;
    return ReadCurrency(Name);
}

QDateTime TktRegistry::GetDateTime(const QString &Name, const QDateTime &DefaultValue)
{
    TRegValue v;
    if (!readRaw(Name, TRegDataType::rdBinary, 8, DefaultValue.toString(Qt::ISODate), v))
        return DefaultValue;
    return ReadDateTime(Name);
}

QDate TktRegistry::GetDate(const QString &Name, const QDate &DefaultValue)
{
    // The default travels as midnight of its day, and the time part of a stored value is dropped.
    return GetDateTime(Name, QDateTime(DefaultValue, QTime(0, 0))).date();
}

QTime TktRegistry::GetTime(const QString &Name, const QTime &DefaultValue)
{
    // The date only carries the default through GetDateTime; .time() discards it again, whatever
    // day a stored value has.
    return GetDateTime(Name, QDateTime(QDate(1899, 12, 30), DefaultValue)).time();
}

// ---- Password scrambling -----------------------------------------------------------

namespace {

// The position of a character in this table is the 4-bit value it stands for. Changing the order
// or a character makes texts that are already stored unreadable.
const char kSymbols[] = "~;<]@>:[|_=.,!?$";
constexpr int kPadLength = 64;

int symbolPosition(char c)   // 1-based; 0 for a character not in the table
{
    for (int k = 0; k < 16; ++k)
        if (kSymbols[k] == c)
            return k + 1;
    // An unknown character gives 0 and not an error, so a damaged text unscrambles to wrong bytes
    // instead of failing.
    return 0;
}

// The % of C++ keeps the sign of its left operand; the added 16 brings the result back to 0..15,
// so -3 gives 13.
int mod16(int v) { return ((v % 16) + 16) % 16; }

} // namespace

// Writes each byte as two symbols, its high half into front and its low half into back, both
// shifted by a random start r and the byte's position. With r = 3 the byte 0x41 at j = 0 gives the
// table indexes 4 + 3 + 0 + 2 = 9 and 1 + 3 + 0 + 2 = 6. UnscrambleText undoes exactly this
// layout, so the two must change together.
QByteArray ScrambleText(const QByteArray &Text)
{
    if (Text.isEmpty())
        return {};
    // Short texts are padded with NUL bytes, never with a character a password may hold,
    // so that the password's own blanks come back.
    QByteArray text = Text;
    if (text.size() < kPadLength)
        text.append(QByteArray(kPadLength - text.size(), '\0'));
    auto *rng = QRandomGenerator::global();
    const int r = int(rng->bounded(16));
    QByteArray front, back;
    // The start r is stored as the first symbol of front, because the reader needs it; the first
    // symbol of back is a random filler without meaning.
    front.append(kSymbols[r]);
    back.append(kSymbols[rng->bounded(16)]);
    for (int j = 0; j < text.size(); ++j) {
        const int b = uchar(text[j]);
        front.append(kSymbols[((b >> 4) + r + j + 2) % 16]);
        back.append(kSymbols[((b & 15) + r + j + 2) % 16]);
    }
    // Reversing puts r at the middle of the result, with the high halves running outwards to the
    // left and the low halves to the right. For n bytes the length is 2n + 4, so a padded text of
    // 64 bytes gives 132 characters.
    std::reverse(front.begin(), front.end());
    return kSymbols[rng->bounded(16)] + front + back + kSymbols[rng->bounded(16)];
}

QByteArray UnscrambleText(const QByteArray &Text)
{
    // Scrambling writes at least four characters; a shorter text would be read from
    // before its start.
    if (Text.size() < 4)
        return {};
    // The middle position, counted from 1, holds the symbol for r. A text of 132 characters has m
    // = 66, and the loop then reads m - 2 = 64 bytes.
    const int m = Text.size() / 2;
    auto at = [&](int pos1) { return symbolPosition(Text[pos1 - 1]); };
    // p0 is r + 1, because symbolPosition counts from 1; the same offset is in the other positions
    // read below and cancels out.
    const int p0 = at(m);
    QByteArray out;
    for (int i = 1; i <= m - 2; ++i) {
        // Undoes the shift for byte i, with i = j + 1. For the example of ScrambleText, r = 3
        // makes p0 = 4 and the symbols stand at positions 10 and 7: 10 - 4 - 1 - 1 = 4 and 7 - 4 -
        // 1 - 1 = 1 give 0x41 again. From larger i the difference turns negative, hence mod16.
        const int high = mod16(at(m - i) - p0 - i - 1);
        const int low = mod16(at(m + 1 + i) - p0 - i - 1);
        out.append(char(high * 16 + low));
    }
    // A trailing NUL marks the present padding: only the NULs go, and blanks before them belong to
    // the password.
    if (out.endsWith('\0')) {
        while (out.endsWith('\0'))
            out.chop(1);
        return out;
    }
    // Earlier versions padded short texts with blanks and trimmed blanks and control
    // characters from both ends when reading; their stored values (older connection
    // lists among them) still come back without the padding.
    auto blankOrControl = [](char c) { return uchar(c) <= ' '; };
    // Only a result of exactly 64 bytes that ends in a blank or control character is taken for the
    // older padding; other results are returned as they are.
    if (out.size() == kPadLength && blankOrControl(out.back())) {
        while (!out.isEmpty() && blankOrControl(out.back()))
            out.chop(1);
        qsizetype lead = 0;
        while (lead < out.size() && blankOrControl(out[lead]))
            ++lead;
        out.remove(0, lead);
    }
    return out;
}

QString ScramblePassword(const QString &Password)
{
    // Scrambled text consists of table symbols, which are ASCII, so Latin-1 loses nothing; the
    // password itself goes through UTF-8 and may hold any character. An empty password stays an
    // empty text.
    return QString::fromLatin1(ScrambleText(Password.toUtf8()));
}

QString UnscramblePassword(const QString &Stored)
{
    return QString::fromUtf8(UnscrambleText(Stored.toLatin1()));
}

// ---- Field tables ------------------------------------------------------------------

QString NormalizeFolder(const QString &stored, const QString &def)
{
    // Trimming serves the test only. A folder that passes keeps its own blanks and gets a trailing
    // slash, while the default is returned unchanged, so an empty default stays empty.
    const QString t = stored.trimmed();
    if (t.isEmpty() || t == QLatin1String("/") || t == QLatin1String("\\"))
        return def;
    return IncludeTrailingSlash(stored);
}

namespace {

// Derives the stored kind from the member's type at compile time. Folder and Password cannot be
// derived, since both are plain QString members; their rows in settingsTables have to name them.
template <class T>
constexpr TSettingKind kindOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return TSettingKind::Bool;
    else if constexpr (std::is_same_v<T, QString>)
        return TSettingKind::String;
    else if constexpr (std::is_same_v<T, QStringList>)
        return TSettingKind::StringList;
    else if constexpr (std::is_same_v<T, QDateTime>)
        return TSettingKind::DateTime;
    else
        return TSettingKind::Integer;   // int, quint32 colours, enumerations
}

// The numbers an integer field may hold: the items of its radio group or list, or
// the digits its number field takes. A stored number outside reads as the default.
struct Range {
    // Both ends belong to the range: with {2, 8} the numbers 2 and 8 are accepted, 1 and 9 are
    // not.
    int Min;
    int Max;
};
// Spans the whole int range, so the check in Load cannot fail for a field without limits.
constexpr Range kAnyNumber{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};

// Enumerations stored as their ordinal take their own ordinals.
template <class T>
constexpr Range rangeOf()
{
    // The upper end is the last accepted ordinal. An enumerator placed after it would be stored
    // but read back as the default until the limit here is raised.
    if constexpr (std::is_same_v<T, TOpenMode>)
        return {0, omGrant};
    else if constexpr (std::is_same_v<T, TTitleMode>)
        return {0, tmNone};
    else if constexpr (std::is_same_v<T, TPerformMode>)
        return {0, pmNone};
    else
        return kAnyNumber;
}

// One stored value with the two functions that move it between the store and its variable. The
// functions have the variable's address and type built in, so LoadSettings and SaveSettings can
// walk fields of mixed types without knowing them.
struct Field {
    QString Value;
    TSettingKind Kind;
    // When false, the value is loaded but SaveSettings leaves the stored one untouched, as for
    // ExcelExt and CharacterSet.
    bool Written;
    Range Allowed;   // integer kinds
    std::function<void(TktRegistry &)> Load;
    std::function<void(TktRegistry &)> Save;
};

// Builds the Load and Save pair for one variable. The lambdas copy the name, default, kind and
// range, so the Defaults object may go away, but they keep target as a bare pointer: the variable
// must outlive the field, which holds for the global records bound here.
template <class T>
Field bindField(const QString &value, T *target, T def, TSettingKind kind, bool written, Range allowed = rangeOf<T>())
{
    Field f{value, kind, written, allowed, {}, {}};
    f.Load = [=](TktRegistry &reg) {
        if constexpr (std::is_same_v<T, bool>) {
            *target = reg.GetBool(value, def);
        } else if constexpr (std::is_same_v<T, QString>) {
            // A password takes no default: a missing value reads as an empty text, which
            // unscrambles to an empty password. A folder passes through NormalizeFolder, so a
            // blank one falls back to the default and others end in a slash.
            if (kind == TSettingKind::Folder)
                *target = NormalizeFolder(reg.GetString(value, def), def);
            else if (kind == TSettingKind::Password)
                *target = UnscramblePassword(reg.GetString(value, QString()));
            else
                *target = reg.GetString(value, def);
        } else if constexpr (std::is_same_v<T, QStringList>) {
            *target = TextToLines(reg.GetString(value, LinesToText(def, QStringLiteral("\r\n"))));
        } else if constexpr (std::is_same_v<T, QDateTime>) {
            *target = reg.GetDateTime(value, def);
        } else if constexpr (std::is_same_v<T, quint32>) {
            *target = reg.GetColor(value, def);
        } else {
            int v = reg.GetInteger(value, static_cast<int>(def));
            // A number outside the range is replaced, not clamped: with Range{2, 8} a stored 12
            // becomes the default and not 8.
            if (v < allowed.Min || v > allowed.Max) {
                v = static_cast<int>(def);
                // readRaw has accepted the value by its type, so the rejection by range must be
                // logged here.
                reg.NoteUnread(value, QString::number(v));
            }
            *target = static_cast<T>(v);
        }
    };
    f.Save = [=](TktRegistry &reg) {
        if constexpr (std::is_same_v<T, bool>) {
            reg.WriteBool(value, *target);
        } else if constexpr (std::is_same_v<T, QString>) {
            // ScramblePassword draws new random symbols on each call, so the stored text differs
            // from save to save even when the password does not.
            reg.WriteString(value, kind == TSettingKind::Password ? ScramblePassword(*target) : *target);
        } else if constexpr (std::is_same_v<T, QStringList>) {
            // The lines become one text joined by CR LF, the form in which Load hands its default
            // to GetString before splitting the result into lines.
            reg.WriteString(value, LinesToText(*target, QStringLiteral("\r\n")));
        } else if constexpr (std::is_same_v<T, QDateTime>) {
            reg.WriteDateTime(value, *target);
        } else {
            // Colours take this way too: the cast keeps their 32 bits, and GetColor returns them
            // as an unsigned number.
            reg.WriteInteger(value, static_cast<int>(*target));
        }
    };
    return f;
}

// Adds the stored fields of one record: b("Value", &R::Field [, kind] [, written]) or,
// for a number with a range, b("Value", &R::Field, Range{min, max}).
template <class R>
struct Binder {
    // Refers to the field list inside the last entry of the tables list, so the binder must be
    // finished before another table is added.
    QList<Field> &out;
    R &rec;
    const R &def;

    // C: R itself or a record R is made of.
    template <class T, class C>
    Binder &operator()(const char *value, T C::*m, TSettingKind kind = kindOf<T>(), bool written = true)
    {
        // C is deduced as the class that declares the member, which for an inherited member is a
        // base of R; the check rejects members of unrelated records.
        static_assert(std::is_base_of_v<C, R>);
        out << bindField<T>(QString::fromLatin1(value), &(rec.*m), def.*m, kind, written);
        return *this;
    }
    // Lets a row give the written flag alone, with the kind still derived from the type.
    template <class T, class C>
    Binder &operator()(const char *value, T C::*m, bool written)
    {
        return (*this)(value, m, kindOf<T>(), written);
    }
    // Fields with a range keep the derived kind and are written on save.
    template <class T, class C>
    Binder &operator()(const char *value, T C::*m, Range allowed)
    {
        static_assert(std::is_base_of_v<C, R>);
        out << bindField<T>(QString::fromLatin1(value), &(rec.*m), def.*m, kindOf<T>(), true, allowed);
        return *this;
    }
};

// One key of the store. Its plain fields are handled first, then its own Load or Save function;
// either function may be empty.
struct KeyTable {
    QString Key;   // below RegRoot; empty for the root values
    QList<Field> Fields;
    std::function<void(TktRegistry &)> Load;   // keys that are not plain fields
    std::function<void(TktRegistry &)> Save;
};

// Every record with its defaults; the folder defaults follow DocDir and DataDir.
struct Defaults {
    TktOption Option;
    TktPrintOption PrintOption;
    TScriptOption ScriptOption;
    TExpOption ExpOption;
    TImpOption ImpOption;
    TExpdpOption ExpdpOption;
    TImpdpOption ImpdpOption;
    TLoadOption LoadOption;
    TStatsOption StatsOption;
    TTrcOption TrcOption;
    TFormatOption FormatOption;
    TDBTestOption DBTestOption;
    TCompOption CompOption;
    TEditorSettings EditorSettings;
    QDateTime LastAutoSave = DaysToDateTime(0.0);
    QStringList LockAlertPath;

    Defaults()
    {
        // The folders are read when the object is constructed, so DocDir, DataDir and
        // OracleHomeDir must be set before. File names are appended to DocDir and DataDir without
        // a separator, so these two must already end in one.
        Option.SaveBeforeSrcDir = DataDir;
        Option.SaveAfterSrcDir = DataDir;
        Option.FileDir = DocDir;
        Option.ExcelDir = DocDir;
        Option.ExcelFormMatrix = DataDir + ktdir::XlsDef + QStringLiteral("ktmatrix.xlsx");
        Option.TempDir = DataDir + ktdir::Temp;
        ScriptOption.Path = DocDir;
        ExpOption.ExpFile = DocDir + QStringLiteral("bkupdat.dmp");
        ExpOption.LogFile = DocDir + QStringLiteral("psql_bkup.log");
        ImpOption.ImpFile = DocDir + QStringLiteral("bkupdat.dmp");
        ImpOption.LogFile = DocDir + QStringLiteral("psql_res.log");
        // The unload folder is the server's: no folder of this machine is a sensible default.
        LoadOption.SaveDir = QString();
        StatsOption.Report = DocDir + QStringLiteral("REPORT.LST");
        TrcOption.TrcPgm = OracleHomeDir + QStringLiteral("/bin/tkprof");
    }
};

void loadShortcuts(TktRegistry &reg)
{
    // A stored empty text is a shortcut the user removed; only a missing value means
    // the design-time key.
    for (const TShortcutDef &d : ShortcutTable()) {
        const QString name = QString::fromLatin1(d.Name);
        TRegValue v;
        // Read without GetString, which would turn the stored empty text into the default and
        // bring a removed shortcut back.
        if (reg.TryReadValue(name, v) && v.Type == TRegDataType::rdString) {
            SetShortcutText(name, v.Text);
        } else {
            // The type is still rdUnknown when no value was found. Another type means that
            // something unusable is stored, which goes to the log.
            if (v.Type != TRegDataType::rdUnknown)
                reg.NoteUnread(name, storedText(QString::fromLatin1(d.Default)));
            SetShortcutText(name, QString::fromLatin1(d.Default));
        }
    }
}

void saveShortcuts(TktRegistry &reg)
{
    // Removed shortcuts are written as well, as empty texts; leaving them out would make
    // loadShortcuts restore their design-time keys.
    for (const TShortcutDef &d : ShortcutTable())
        reg.WriteString(QString::fromLatin1(d.Name), ShortcutText(QString::fromLatin1(d.Name)));
}

void loadReserve(TktRegistry &reg)
{
    // The words are the names of the values, and their data is not read. A key without values, as
    // on a first start or after an empty list was saved, gives the built-in words.
    ReserveList = reg.GetValueNames();
    if (ReserveList.isEmpty())
        LoadReservedWords(ReserveList);
    SortReserveList(ReserveList);
}

// The single list of what is stored, built anew by LoadSettings, SaveSettings and SettingsLayout.
// The fields point at the global records, while the defaults come from d. A new setting of a
// record needs one row here; a whole new record also needs its member in Defaults and its line in
// ResetSettingsToDefaults.
QList<KeyTable> settingsTables(const Defaults &d)
{
    QList<KeyTable> tables;
    // The returned reference is valid only until the next table is added, because the list may
    // then move its entries. For this reason the blocks below complete one table before they start
    // another.
    auto table = [&](const QString &key) -> QList<Field> & {
        tables.push_back({key, {}, {}, {}});
        return tables.back().Fields;
    };
    const auto Folder = TSettingKind::Folder;
    const auto Password = TSettingKind::Password;

    {
        // The empty key stores these values directly in RegRoot. The quoted names are the stored
        // ones and need not match the member, as with TypeTable and ShowTable. Changing a quoted
        // name makes values stored under the old one count as missing, so users would fall back to
        // the default.
        Binder<TktOption> b{table(QString()), Option, d.Option};
        b("TreeSort", &TktOption::TreeSort, Range{0, 1})("ShowLevel0", &TktOption::ShowLevel0)
         ("ShowLevel1", &TktOption::ShowLevel1)("TypeTable", &TktOption::ShowTable)
         ("TypeIndex", &TktOption::ShowIndex)("TypeView", &TktOption::ShowView)
         ("TypeFunc", &TktOption::ShowFunc)("TypeType", &TktOption::ShowType)
         ("TypeTrigger", &TktOption::ShowTrigger)("TypeRule", &TktOption::ShowRule)
         ("TypeSeq", &TktOption::ShowSeq)("TypeConst", &TktOption::ShowConst)
         ("TypeMView", &TktOption::ShowMView)("TypeAgrg", &TktOption::ShowAgrg)
         ("TypeProc", &TktOption::ShowProc)("TypePack", &TktOption::ShowPack)
         ("TypeSynonym", &TktOption::ShowSynonym)("TypeDBLink", &TktOption::ShowDBLink)
         ("OpenMode", &TktOption::OpenMode)("UserFirst", &TktOption::UserFirst)
         ("TreeData", &TktOption::TreeData)("Progress", &TktOption::Progress)
         ("RowSelect", &TktOption::RowSelect)("DelErr", &TktOption::DelErr)
         ("Find", &TktOption::Find)("FindAuto", &TktOption::FindAuto)
         ("DefaultAutoQuote", &TktOption::DefaultAutoQuote)("ShowDDL", &TktOption::ShowDDL)
         ("CloseDDL", &TktOption::CloseDDL)("BackupData", &TktOption::BackupData)
         ("ShowStorageSource", &TktOption::ShowStorageSource)
         ("ShowColumnSource", &TktOption::ShowColumnSource)
         ("SaveBeforeSource", &TktOption::SaveBeforeSrc)
         ("SaveBeforeSrcDialog", &TktOption::SaveBeforeSrcDialog)
         ("SaveBeforeSrcRenum", &TktOption::SaveBeforeSrcRenum)
         ("SaveBeforeSrcHead", &TktOption::SaveBeforeSrcHead)
         ("SaveBeforeSrcDir", &TktOption::SaveBeforeSrcDir, Folder)
         ("SaveAfterSource", &TktOption::SaveAfterSrc)
         ("SaveAfterSrcDialog", &TktOption::SaveAfterSrcDialog)
         ("SaveAfterSrcRenum", &TktOption::SaveAfterSrcRenum)
         ("SaveAfterSrcHead", &TktOption::SaveAfterSrcHead)
         ("SaveAfterSrcDir", &TktOption::SaveAfterSrcDir, Folder)
         ("DataFontSize", &TktOption::DataFontSize, Range{1, 999})("DataFontName", &TktOption::DataFontName)
         ("DataShowMode", &TktOption::DataShowMode, Range{0, 2})
         ("DataColWidthV", &TktOption::DataColWidthV, Range{0, 999})
         ("DataColWidthH", &TktOption::DataColWidthH, Range{0, 999})("ShowWhereGrid", &TktOption::ShowWhereGrid)
         ("WhereAutoQuote", &TktOption::WhereAutoQuote)
         ("DefTopRecord", &TktOption::DefTopRecord, Range{1, 999999999})
         ("DateFormat", &TktOption::DateFormat)("TimeFormat", &TktOption::TimeFormat)
         ("AddStripe", &TktOption::AddStripe)("SQLBuf", &TktOption::SQLBuf, Range{0, 999})
         ("UsePartial", &TktOption::UsePartial)("DiagramFontSize", &TktOption::DiagramFontSize, Range{1, 999})
         ("DiagramFontName", &TktOption::DiagramFontName)("GridFontSize", &TktOption::GridFontSize, Range{1, 999})
         ("GridFontName", &TktOption::GridFontName)("PasteTitle", &TktOption::PasteTitle)
         ("PasteColumn", &TktOption::PasteColumn, Range{0, 1})("PasteDialog", &TktOption::PasteDialog)
         ("FileDir", &TktOption::FileDir, Folder)("ExcelDir", &TktOption::ExcelDir, Folder)
         ("ScrExecDir", &TktOption::ScrExecDir, Folder)("ExcelSheet", &TktOption::ExcelSheet)
         ("ExcelForm", &TktOption::ExcelForm)("ExcelTop", &TktOption::ExcelTop)
         ("ExcelLeft", &TktOption::ExcelLeft, Range{0, 255})("ExcelFormMatrix", &TktOption::ExcelFormMatrix)
         ("ExcelMatrixRow", &TktOption::ExcelMatrixRow)("ExcelMatrixCol", &TktOption::ExcelMatrixCol)
         ("ExcelTitle", &TktOption::ExcelTitle)("ExcelMode", &TktOption::ExcelMode, Range{0, 1})
         ("ExcelRefresh", &TktOption::ExcelRefresh)("ExcelDialog", &TktOption::ExcelDialog)
         ("CrossLevel", &TktOption::CrossLevel, Range{0, 999})
         ("DataGenCommit", &TktOption::DataGenCommit, Range{0, 9999999})
         ("UpdateToCommit", &TktOption::UpdateToCommit)("UpdateMode", &TktOption::UpdateMode)
         ("ScriptErrStop", &TktOption::ScriptErrStop)("ScriptCompDel", &TktOption::ScriptCompDel)
         ("UserUpperName", &TktOption::UseLowerName)("CodeAssist", &TktOption::CodeAssist)
         ("TempDir", &TktOption::TempDir, Folder)
         ("ExcelExt", &TktOption::ExcelExt, false)("CharacterSet", &TktOption::CharacterSet, false)
         ("Encoding", &TktOption::Encoding, Range{0, 4})("AlertLogPas", &TktOption::AlertLogPas)
         ("IdxRebuild", &TktOption::IdxRebuild)("SleepTime", &TktOption::SleepTime)
         ("KeepAliveInterval", &TktOption::KeepAliveInterval)("NLS_LANG", &TktOption::NLS_LANG);
    }
    {
        Binder<TktPrintOption> b{table(QStringLiteral("PRINTOPTION")), PrintOption, d.PrintOption};
        b("Orientation", &TktPrintOption::Orientation, Range{0, 1})("LeftMargin", &TktPrintOption::MMLeftMargin)
         ("TopMargin", &TktPrintOption::MMTopMargin)("RightMargin", &TktPrintOption::MMRightMargin)
         ("BottomMargin", &TktPrintOption::MMBottomMargin)("FontName", &TktPrintOption::FontName)
         ("FontSize", &TktPrintOption::FontSize);
    }
    // This key has functions in place of fields, because the names come from ShortcutTable;
    // SettingsLayout therefore lists nothing for it.
    tables.push_back({QStringLiteral("SHORTCUT"), {}, loadShortcuts, saveShortcuts});
    {
        // Path needs the Folder kind to get its trailing slash on loading; the Range limits reject
        // a stored number for which there is no choice.
        Binder<TScriptOption> b{table(QStringLiteral("TEXTOUT")), ScriptOption, d.ScriptOption};
        b("OneScript", &TScriptOption::OneScript)("SubDir", &TScriptOption::Dir)
         ("SameName", &TScriptOption::SameName)("Path", &TScriptOption::Path, Folder)
         ("NameTable", &TScriptOption::NameTable)("Schema", &TScriptOption::Owner, Range{0, 2})
         ("Index", &TScriptOption::Index)("Insert", &TScriptOption::Insert)
         ("InsertMode", &TScriptOption::InsertMode, Range{0, 2})("Storage", &TScriptOption::Storage)
         ("ViewCol", &TScriptOption::ViewCol)("Grant", &TScriptOption::Grant)
         ("GrantMode", &TScriptOption::GrantMode, Range{0, 2})("NullLine", &TScriptOption::NullLine);
    }
    {
        using R = TExpOption;
        // FileName and LogFile name files, so they carry no Folder kind: NormalizeFolder would put
        // a slash after the file name.
        Binder<R> b{table(QStringLiteral("EXPORT")), ExpOption, d.ExpOption};
        b("FileName", &R::ExpFile)("UserID", &R::UserID)("ExpPgm", &R::ExpPgm)
         ("Background", &R::Background)("LogFile", &R::LogFile)("Format", &R::Format)
         ("Compres", &R::Compres)("Encoding", &R::Encoding)("RoleName", &R::RoleName)
         ("PreData", &R::PreData)("SecData", &R::SecData)("PostData", &R::PostData)("Data", &R::Data)
         ("Schema", &R::Schema)("Blobs", &R::Blobs)("Owner", &R::Owner)("Grants", &R::Grants)
         ("Tablespaces", &R::Tablespaces)("UnlogTbl", &R::UnlogTbl)("Securitylbl", &R::Securitylbl)
         ("CreateDataBase", &R::CreateDataBase)("DropDataBase", &R::DropDataBase)
         ("ColumnInserts", &R::ColumnInserts)("Inserts", &R::Inserts)("Trigger", &R::Trigger)
         ("DollarQuoting", &R::DollarQuoting)("Authorization", &R::Authorization)("Oid", &R::Oid)
         ("Quote", &R::Quote)("Serializable", &R::Serializable)("TimeOutMil", &R::TimeOutMil)
         ("Ifexists", &R::Ifexists);
    }
    {
        using R = TImpOption;
        Binder<R> b{table(QStringLiteral("IMPORT")), ImpOption, d.ImpOption};
        b("FileName", &R::ImpFile)("UserID", &R::UserID)("Format", &R::Format)("Mode", &R::Mode)
         ("JobNo", &R::JobNo)("RoleName", &R::RoleName)("PreData", &R::PreData)("SecData", &R::SecData)
         ("PostData", &R::PostData)("Data", &R::Data)("Schema", &R::Schema)("Owner", &R::Owner)
         ("Grants", &R::Grants)("Tablespaces", &R::Tablespaces)("Securitylbl", &R::Securitylbl)
         ("CreateDataBase", &R::CreateDataBase)("Clean", &R::Clean)("Transaction", &R::Transaction)
         ("Trigger", &R::Trigger)("NoData", &R::NoData)("Authorization", &R::Authorization)
         ("Error", &R::Error)("ImpPgm", &R::ImpPgm)("LogFile", &R::LogFile)
         ("SchemaList", &R::SchemaList)("TableList", &R::TableList)("Ifexists", &R::Ifexists);
    }
    {
        using R = TExpdpOption;
        // Pass has to name the Password kind. The kind derived from a QString is String, and the
        // text would then be stored and read without scrambling.
        Binder<R> b{table(QStringLiteral("EXPORT_DP")), ExpdpOption, d.ExpdpOption};
        b("ExpdpDirObj", &R::ExpdpDirObj)("FileName", &R::ExpdpFile)("UserID", &R::UserID)
         ("Pass", &R::Pass, Password)("Grants", &R::Grants)("Indexes", &R::Indexes)("Rows", &R::Rows)
         ("Constraints", &R::Constraints)("ExpPgm", &R::ExpPgm)("Background", &R::Background)
         ("ExpdpLogDirObj", &R::ExpdpLogDirObj)("LogFile", &R::LogFile);
    }
    {
        using R = TImpdpOption;
        Binder<R> b{table(QStringLiteral("IMPORT_DP")), ImpdpOption, d.ImpdpOption};
        b("ImpdpDirObj", &R::ImpdpDirObj)("FileName", &R::ImpFile)("UserID", &R::UserID)
         ("Pass", &R::Pass, Password)("Grants", &R::Grants)("Indexes", &R::Indexes)("Rows", &R::Rows)
         ("Constraints", &R::Constraints)("ImpdpInfoDirObj", &R::ImpdpInfoDirObj)
         ("IndexFile", &R::IndexFile)("Ignore", &R::Ignore)("IgnoreItem", &R::IgnoreItem)
         ("Destroy", &R::Destroy)("ImpPgm", &R::ImpPgm)("Background", &R::Background)
         ("ImpdpLogDirObj", &R::ImpdpLogDirObj)("LogFile", &R::LogFile)("UserList", &R::UserList)
         ("TableList", &R::TableList);
    }
    {
        using R = TLoadOption;
        // SaveDir is a folder whose default is empty: without a stored value it stays empty, while
        // a stored folder gets its trailing slash.
        Binder<R> b{table(QStringLiteral("LOADER")), LoadOption, d.LoadOption};
        b("SaveDir", &R::SaveDir, Folder)("DataFile", &R::DataFile)("Output", &R::Output)
         ("FormatTo", &R::FormatTo)("EncodingTo", &R::EncodingTo)("DelimiterTo", &R::DelimiterTo)
         ("NullTo", &R::NullTo)("OidTo", &R::OidTo)("HeaderTo", &R::HeaderTo)("ForceQuote", &R::ForceQuote)
         ("QuoteTo", &R::QuoteTo)("EscapeTo", &R::EscapeTo)("Input", &R::Input)("FormatFrom", &R::FormatFrom)
         ("EncodingFrom", &R::EncodingFrom)("DelimiterFrom", &R::DelimiterFrom)("NullFrom", &R::NullFrom)
         ("OidFrom", &R::OidFrom)("HeaderFrom", &R::HeaderFrom)("ForceNotNull", &R::ForceNotNull)
         ("QuoteFrom", &R::QuoteFrom)("EscapeFrom", &R::EscapeFrom);
    }
    {
        using R = TStatsOption;
        Binder<R> b{table(QStringLiteral("STATSPACK")), StatsOption, d.StatsOption};
        b("STATSPACK", &R::StatsPack)("REPORT", &R::Report)("PURGE", &R::Purge)("TRUNCATE", &R::Truncate);
    }
    {
        using R = TTrcOption;
        // Path has no Folder kind here, unlike the one under TEXTOUT, so it is loaded without an
        // added slash.
        Binder<R> b{table(QStringLiteral("TRACE")), TrcOption, d.TrcOption};
        b("Path", &R::Path)("TKPROF", &R::TKProf)("Explan", &R::ExplainPlan)("PlanUser", &R::PlanUserID)
         ("PlanPass", &R::PlanPass, Password)("PlanTable", &R::PlanTable)("Aggregate", &R::Aggregate)
         ("Sys", &R::Sys)("Sort", &R::Sort)("Print", &R::Print)("TrcPgm", &R::TrcPgm);
    }
    {
        using R = TCompOption;
        Binder<R> b{table(QStringLiteral("COMP")), CompOption, d.CompOption};
        b("Equrl", &R::Equrl)("NotEqurl", &R::NotEqurl)("Only1", &R::Only1)("Only2", &R::Only2);
    }
    // LastAutoSave and LockAlertPath are single globals and not members of a record, so they are
    // bound directly, without a Binder.
    table(QStringLiteral("PERFORM"))
        << bindField(QStringLiteral("LastAutoSave"), &LastAutoSave, d.LastAutoSave, TSettingKind::DateTime, true);
    table(QStringLiteral("LOCK"))
        << bindField(QStringLiteral("AlertPath"), &LockAlertPath, d.LockAlertPath, TSettingKind::StringList, true);
    {
        using R = TFormatOption;
        Binder<R> b{table(QStringLiteral("FORMAT")), FormatOption, d.FormatOption};
        b("Indent", &R::Indent, Range{0, 99})("ItemReturn", &R::ItemReturn, Range{0, 1})
         ("ReservePos", &R::ReservePos, Range{0, 1})("CommaPos", &R::CommaPos, Range{0, 1})
         ("AndPos", &R::AndPos, Range{0, 1})("ReserveTrans", &R::ReserveTrans, Range{0, 2})
         ("ItemTrans", &R::ItemTrans, Range{0, 2});
    }
    {
        using R = TDBTestOption;
        Binder<R> b{table(QStringLiteral("DBTEST")), DBTestOption, d.DBTestOption};
        b("Session", &R::Session)("SpanTime", &R::SpanTime)("UserId", &R::UserId)
         ("Password", &R::Password, Password)("Error", &R::Error);
    }
    // The reserved words are read before the editor settings, which take the list.
    tables.push_back({QStringLiteral("RESERVE"), {}, loadReserve, {}});
    {
        using R = TEditorSettings;
        // The colours have no range and any 32-bit value is accepted. The number fields are
        // limited: a TabSize of 9 or a RulerSize of 11 reads as the default and is reported at the
        // start.
        Binder<R> b{table(QStringLiteral("EDITOR")), EditorSettings, d.EditorSettings};
        b("FontName", &R::FontName)("FontSize", &R::FontSize, Range{1, 99})("FontColor", &R::FontColor)
         ("Color", &R::Color)
         ("AutoIndent", &R::AutoIndent)("BackSpaceUnIndent", &R::BackSpaceUnIndent)
         ("FreeCaret", &R::FreeCaret)("InTab", &R::InTab)("NextLine", &R::NextLine)
         ("TabIndent", &R::TabIndent)("SoftTab", &R::SoftTab)("TabSize", &R::TabSize, Range{2, 8})
         ("SelMove", &R::SelMove)("ShowRecNo", &R::ShowRecNo)("ShowRuler", &R::ShowRuler)
         ("RulerSize", &R::RulerSize, Range{8, 10})("EOFColor", &R::EOFColor)("CRColor", &R::CRColor)
         ("ULColor", &R::ULColor)("TABColor", &R::TABColor)("SemiSpaceColor", &R::SemiSpaceColor)
         ("SpaceColor", &R::SpaceColor)("CommentColor", &R::CommentColor)
         ("CommentBkColor", &R::CommentBkColor)("ConstColor", &R::ConstColor)
         ("ConstBkColor", &R::ConstBkColor)("ReserveColor", &R::ReserveColor)
         ("ReserveBkColor", &R::ReserveBkColor)("SearchColor", &R::SearchColor)
         ("SearchBkColor", &R::SearchBkColor);
    }
    return tables;
}

QString keyPath(const QString &key)
{
    // The empty key gives RegRoot itself, without a trailing backslash; EDITOR gives
    // RegRoot\EDITOR.
    return key.isEmpty() ? RegRoot : RegRoot + QLatin1Char('\\') + key;
}

// The global store's current key for one block, closed at its end.
class OpenedKey {
public:
    // Opens the key on the shared Registry, which has one current key. Two of these objects must
    // not overlap, since closing one would take the key away from the other.
    OpenedKey(const QString &path, bool canCreate) { m_open = Registry.OpenKey(path, canCreate); }
    ~OpenedKey() { close(); }
    // A copy would close the key a second time, possibly while the original is still in use.
    OpenedKey(const OpenedKey &) = delete;
    OpenedKey &operator=(const OpenedKey &) = delete;
    bool isOpen() const { return m_open; }
    // May run twice, by an explicit call and again from the destructor, so CloseKey is also called
    // when the key is closed already.
    void close()
    {
        m_open = false;
        Registry.CloseKey();
    }

private:
    bool m_open;
};

// The stored values the last LoadSettings could not use (another type, a number out of
// its range), until the start tells the user.
QList<TUnreadSetting> g_unreadSettings;

} // namespace

TktOption DefaultOptionRecord()
{
    // Built on each call, so the folders in it follow the present DocDir and DataDir.
    return Defaults().Option;
}

// Sets the variables in memory only; the store keeps its values until SaveSettings runs.
// WorkSpaceList is not touched. A record missing from this list would keep its current values.
void ResetSettingsToDefaults()
{
    const Defaults d;
    Option = d.Option;
    PrintOption = d.PrintOption;
    ScriptOption = d.ScriptOption;
    ExpOption = d.ExpOption;
    ImpOption = d.ImpOption;
    ExpdpOption = d.ExpdpOption;
    ImpdpOption = d.ImpdpOption;
    LoadOption = d.LoadOption;
    StatsOption = d.StatsOption;
    TrcOption = d.TrcOption;
    FormatOption = d.FormatOption;
    DBTestOption = d.DBTestOption;
    CompOption = d.CompOption;
    EditorSettings = d.EditorSettings;
    LastAutoSave = d.LastAutoSave;
    LockAlertPath = d.LockAlertPath;
    ResetShortcutTexts();
    // The list is left empty here and not filled with the built-in words; loadReserve does that
    // when it finds no stored words. Saving the empty list has the same effect on the next load.
    ReserveList.clear();
}

// Reads the tables in their order, the root values first and the reserved words before the editor
// settings. Each variable gets its stored value or its default, so nothing from before the call
// remains in the bound fields. Unusable values are gathered for ReportSettingsAtStart.
void LoadSettings()
{
    const Defaults d;
    QList<TUnreadSetting> unread;
    Registry.SetUnreadLog(&unread);
    // The log is a local list, so the registry must let go of its address however this function is
    // left.
    const auto stopLog = qScopeGuard([] { Registry.SetUnreadLog(nullptr); });
    TRegistryBatch batch(Registry.hive());
    for (const KeyTable &t : settingsTables(d)) {
        // Missing keys are created even though this is a load; the batch collects these changes
        // until Commit.
        OpenedKey key(keyPath(t.Key), true);
        for (const Field &f : t.Fields)
            f.Load(Registry);
        if (t.Load)
            t.Load(Registry);
        // TimeOracle is not stored but derived from TimeFormat, which has just been loaded with
        // the root values.
        if (t.Key.isEmpty())
            Option.TimeOracle = DeriveTimeOracle(Option.TimeFormat);
    }
    // Replaces the list of the previous load, so values noted there and not yet reported are
    // dropped.
    g_unreadSettings = std::move(unread);
    try {
        batch.Commit();
    } catch (const ERegistryError &) {
        // Reading never fails, not even when the new keys cannot be stored.
    }
}

// Writes the variables back through the same tables. The changes are collected in one batch and
// stored by the Commit at the end. Unlike in LoadSettings no error is caught, so an ERegistryError
// reaches the caller.
void SaveSettings()
{
    const Defaults d;
    TRegistryBatch batch(Registry.hive());
    for (const KeyTable &t : settingsTables(d)) {
        if (t.Key == QLatin1String("RESERVE"))
            continue;   // rewritten last, as a whole
        OpenedKey key(keyPath(t.Key), true);
        // Values with Written false are skipped, not deleted: what the store holds for them stays.
        for (const Field &f : t.Fields)
            if (f.Written)
                f.Save(Registry);
        if (t.Save)
            t.Save(Registry);
        key.close();
    }
    // The words are value names, so writing the present list over the old key would leave removed
    // words behind. The key is deleted and filled again.
    Registry.DeleteKey(keyPath(QStringLiteral("RESERVE")));
    OpenedKey key(keyPath(QStringLiteral("RESERVE")), true);
    // loadReserve reads the names alone, so the data stays empty.
    for (const QString &word : std::as_const(ReserveList))
        Registry.WriteString(word, QString());
    key.close();
    batch.Commit();
}

namespace {

// Why the settings cannot be written, as the user was last told.
QString g_toldWriteError;

} // namespace

// Shows an error unless it repeats the last one told, so that repeated saves into a file that
// cannot be written do not bring up the same box each time. A different message is shown and
// becomes the one to compare with.
void ReportSettingsWriteError(const ERegistryError &Error)
{
    if (Error.message() == g_toldWriteError)
        return;
    // Noted before the box opens, so that the same error arising while it is open stays quiet.
    g_toldWriteError = Error.message();
    ShowException(Error);
}

// Gathers up to three reports into one box: a damaged file that was set aside, values replaced by
// defaults, and a file that cannot be written. It has to run after LoadSettings, which fills the
// list of unread values. Each report is remembered or cleared, so a second call does not repeat
// it.
void ReportSettingsAtStart()
{
    // Keeps the name of the copy last reported, so a later call speaks up only for another copy.
    static QString reportedAside;
    SettingsHive &hive = Registry.hive();
    const QString file = QDir::toNativeSeparators(hive.filePath());
    QStringList parts;
    const QString aside = hive.damagedCopy();
    if (!aside.isEmpty() && aside != reportedAside) {
        reportedAside = aside;
        parts << QStringLiteral("設定ファイル %1 が壊れていた為、%2 として退避しました。\n既定の設定で起動します。")
                     .arg(file, QDir::toNativeSeparators(aside));
    }
    if (!g_unreadSettings.isEmpty()) {
        QStringList lines{QStringLiteral("設定ファイル %1 の次の値は読めない為、既定値を使います。\n"
                                         "設定を保存する時には、この既定値で上書きされます。").arg(file)};
        // One line per value, with its key in front unless it lies in the root: EDITOR\TabSize,
        // but plain TreeSort.
        for (const TUnreadSetting &u : std::as_const(g_unreadSettings))
            lines << QStringLiteral("  %1 = %2 （既定値 %3）")
                         .arg(u.Key.isEmpty() ? u.Name : u.Key + u'\\' + u.Name, u.Stored, u.Used);
        parts << lines.join(u'\n');
        g_unreadSettings.clear();
    }
    if (const QString why = hive.checkWritable(); !why.isEmpty() && why != g_toldWriteError) {
        // Shared with ReportSettingsWriteError: a later save that fails with this same text shows
        // no second box.
        g_toldWriteError = why;
        parts << why + QStringLiteral("\n設定を変更しても保存されません。");
    }
    if (!parts.isEmpty())
        ShowMessageBox(parts.join(QStringLiteral("\n\n")), MB_OK | MB_ICONWARNING);
}

// Describes the plain fields without reading or writing the store. SHORTCUT and RESERVE do not
// appear, as they have no fields, and a field without limits reports the whole int range.
QList<TSettingDescr> SettingsLayout()
{
    QList<TSettingDescr> layout;
    const Defaults d;
    for (const KeyTable &t : settingsTables(d))
        for (const Field &f : t.Fields)
            layout.push_back({t.Key, f.Value, f.Kind, f.Written, f.Allowed.Min, f.Allowed.Max});
    return layout;
}

// ---- Workspace ---------------------------------------------------------------------

namespace {

// This test and the next decide which extra value an entry has: oid, TableName or neither.
// LoadWorkSpace and SaveWorkSpace both ask them, so what is written is also what is read.
bool storesOid(TObjType type) { return type == otProcedure || type == otFunction || type == otAggregate; }
bool storesTableName(TObjType type) { return type == otTrigger || type == otConstraint || type == otRule; }
const QString kWorkSpaceKey = RegRoot + QStringLiteral("\\WORKSPACE");

} // namespace

void LoadWorkSpace()
{
    QStringList names;
    {
        // The block closes the parent key before the loop opens the entries, because Registry has
        // one current key.
        OpenedKey key(kWorkSpaceKey, true);
        names = Registry.GetKeyNames();   // numeric names in numeric order
    }
    // Sized by the key names at once; an entry whose key cannot be opened keeps its place with the
    // record's initial values.
    WorkSpaceList = QList<TktWorkSpace>(names.size());
    for (int i = 0; i < names.size(); ++i) {
        OpenedKey key(kWorkSpaceKey + QLatin1Char('\\') + names[i], false);
        if (!key.isOpen())
            continue;
        TktWorkSpace &w = WorkSpaceList[i];
        w.ObjectType = Registry.GetInteger(QStringLiteral("ObjectType"), otTable);
        w.Title = Registry.GetString(QStringLiteral("Title"), QString());
        w.Schema = Registry.GetString(QStringLiteral("Schema"), QString());
        w.ObjectName = Registry.GetString(QStringLiteral("ObjectName"), QString());
        w.Connect = Registry.GetString(QStringLiteral("Connect"), QString());
        if (storesOid(w.ObjectType)) {
            // The dword holds the OID's 32 bits; all bits set is the "no OID" -1.
            const int bits = Registry.GetInteger(QStringLiteral("oid"), -1);
            // OIDs above 2147483647 are negative as an int and regain their value through quint32:
            // 3000000000 is stored as -1294967296 and read back as 3000000000.
            w.oid = bits == -1 ? -1 : qint64(quint32(bits));
        } else if (storesTableName(w.ObjectType))
            w.TableName = Registry.GetString(QStringLiteral("TableName"), QString());
    }
}

void SaveWorkSpace()
{
    TRegistryBatch batch(Registry.hive());
    Registry.CloseKey();
    // The whole key goes first: after a save of five entries, a save of three would otherwise
    // leave entries 3 and 4 to be loaded again.
    Registry.DeleteKey(kWorkSpaceKey);
    for (int i = 0; i < WorkSpaceList.size(); ++i) {
        const TktWorkSpace &w = WorkSpaceList[i];
        // The list index is the key name, and GetKeyNames returns such names in numeric order, so
        // the list keeps its order beyond ten entries.
        OpenedKey key(kWorkSpaceKey + QLatin1Char('\\') + QString::number(i), true);
        Registry.WriteInteger(QStringLiteral("ObjectType"), w.ObjectType);
        Registry.WriteString(QStringLiteral("Title"), w.Title);
        Registry.WriteString(QStringLiteral("Schema"), w.Schema);
        Registry.WriteString(QStringLiteral("ObjectName"), w.ObjectName);
        Registry.WriteString(QStringLiteral("Connect"), w.Connect);
        // A negative oid is stored as -1; others are cut to their 32 bits, the reverse of the step
        // in LoadWorkSpace.
        if (storesOid(w.ObjectType))
            Registry.WriteInteger(QStringLiteral("oid"), w.oid < 0 ? -1 : int(quint32(w.oid)));
        else if (storesTableName(w.ObjectType))
            Registry.WriteString(QStringLiteral("TableName"), w.TableName);
        key.close();
    }
    batch.Commit();
}

int StoredWindowState(const QWidget &Window)
{
    // Minimized is tested first, so a window that was maximized before it was minimized counts as
    // 1.
    return Window.isMinimized() ? 1 : Window.isMaximized() ? 2 : 0;
}

namespace {

// Read on Key when it exists; a missing key is not created.
void readLayoutKey(const QString &Key, const std::function<void(TktRegistry &)> &Read)
{
    // A registry object of its own leaves the current key of the global Registry alone, so a
    // window may restore its layout at any moment.
    TktRegistry reg;
    if (reg.OpenKeyReadOnly(Key))
        Read(reg);
}

// Write on Key, created when missing; the layout is a convenience, so a store that refuses
// it changes nothing and says nothing.
void writeLayoutKey(const QString &Key, const std::function<void(TktRegistry &)> &Write)
{
    try {
        TktRegistry reg;
        if (reg.OpenKey(Key, true))
            Write(reg);
    } catch (const std::exception &) {
    }
}

} // namespace

// Without a stored key the window stays exactly as it is; without one of the values
// ReadWindowPlacement keeps the window's own for it.
void RestoreWindowPlacement(const QString &Key, QWidget &Window)
{
    readLayoutKey(Key, [&Window](TktRegistry &Reg) { ReadWindowPlacement(Reg, Window); });
}

void StoreWindowPlacement(const QString &Key, const QWidget &Window)
{
    writeLayoutKey(Key, [&Window](TktRegistry &Reg) { WriteWindowPlacement(Reg, Window); });
}

void RestoreWindowSize(const QString &Key, QWidget &Window)
{
    readLayoutKey(Key, [&Window](TktRegistry &Reg) { ReadWindowSize(Reg, Window); });
}

void StoreWindowSize(const QString &Key, const QWidget &Window)
{
    writeLayoutKey(Key, [&Window](TktRegistry &Reg) { WriteWindowSize(Reg, Window); });
}

// Returns the state it stored, so the caller need not ask the window again.
int WriteWindowPlacement(TktRegistry &Reg, const QWidget &Window)
{
    const int state = StoredWindowState(Window);
    Reg.WriteInteger(QStringLiteral("WindowState"), state);
    // A maximized or minimized window has no useful bounds to keep. Its state alone is written,
    // and the bounds of the last save in normal state remain stored.
    if (state == 0) {
        // x and y include the window frame while width and height do not; move and resize in
        // ReadWindowPlacement take them in the same sense.
        Reg.WriteInteger(QStringLiteral("Left"), Window.x());
        Reg.WriteInteger(QStringLiteral("Top"), Window.y());
        Reg.WriteInteger(QStringLiteral("Width"), Window.width());
        Reg.WriteInteger(QStringLiteral("Height"), Window.height());
    }
    return state;
}

void WriteWindowSize(TktRegistry &Reg, const QWidget &Window)
{
    // The size of a maximized or minimized window is not its own, so the stored one is kept.
    if (StoredWindowState(Window) != 0)
        return;
    Reg.WriteInteger(QStringLiteral("Width"), Window.width());
    Reg.WriteInteger(QStringLiteral("Height"), Window.height());
}

void ReadWindowSize(TktRegistry &Reg, QWidget &Window, QSize Minimum)
{
    if (StoredWindowState(Window) != 0)
        return;
    // Minimum is a floor for the stored size and for the current one used when none is stored: a
    // stored width of 200 with a minimum of 320 gives 320.
    Window.resize(std::max(Reg.GetInteger(QStringLiteral("Width"), Window.width()), Minimum.width()),
                  std::max(Reg.GetInteger(QStringLiteral("Height"), Window.height()), Minimum.height()));
}

// Moves the window so that the cursor lies at its upper left corner, one caption height in from
// both edges, then shifts it to fit the screen under the cursor. The window's size is not changed.
void PlaceAtCursor(QWidget &Window, const QPoint &Cursor)
{
    const int caption = Window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // Before its first showing a window knows no frame yet: its caption is counted in.
    const QSize outer = Window.isVisible() ? Window.frameGeometry().size() : Window.size() + QSize(0, caption);
    // With a caption of 30 and the cursor at (500, 400) the window goes to (470, 370).
    QPoint at(Cursor.x() - caption, Cursor.y() - caption);
    // For a point on no screen the position stays as computed. Otherwise FitInside limits it: on
    // an area from 0 to 1920 a window 400 wide starts at 1520 at most, and one larger than the
    // area starts at its corner.
    if (const QScreen *screen = QGuiApplication::screenAt(Cursor))
        at = FitInside(QRect(at, outer), screen->availableGeometry()).topLeft();
    Window.move(at);
}

void ReadWindowPlacement(TktRegistry &Reg, QWidget &Window)
{
    constexpr Qt::WindowStates shown = Qt::WindowMaximized | Qt::WindowMinimized;
    // Only maximized is restored as a state. A stored 1 opens the window in normal state with the
    // last stored bounds, so a program closed while minimized does not start out of sight.
    if (Reg.GetInteger(QStringLiteral("WindowState"), 0) == 2) {
        Window.setWindowState((Window.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        return;
    }
    // The state is cleared before the bounds are set, so that they apply to the normal window.
    if (Window.windowState() & shown)
        Window.setWindowState(Window.windowState() & ~shown);
    Window.move(Reg.GetInteger(QStringLiteral("Left"), Window.x()), Reg.GetInteger(QStringLiteral("Top"), Window.y()));
    Window.resize(Reg.GetInteger(QStringLiteral("Width"), Window.width()),
                  Reg.GetInteger(QStringLiteral("Height"), Window.height()));
}
