// The global settings records and the table of the frame window's shortcut values.
#include "core/ktoptions.h"

#include "core/fmainwindows.h"

#include <QHash>

// Defines the program-wide settings records, edits "database=table" lines and keeps the shortcut
// texts. ShortcutTable joins the fixed frame entries with those of the registered windows;
// shortcutTexts keeps a current text for each name, and ShortcutKey turns that text into a key
// through ParseShortcut. Both caches compare FrameWindowsRevision with the revision they were
// built for, so a change there reaches them at the next call. Texts already set survive such a
// change, because only missing names are filled in.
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
QDateTime LastAutoSave;
QStringList LockAlertPath;
QStringList ReserveList;

// The first matching line wins, and names are compared with regard to case. The split is at the
// first '=', so "sales=a=b" gives "a=b" for "sales". A line without '=' (eq is -1) or with nothing
// before it (eq is 0) is skipped.
QString NameTableOf(const TScriptOption &Options, const QString &Database)
{
    for (const QString &line : Options.NameTable) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq) == Database)
            return line.mid(eq + 1);
    }
    return QString();
}

// Changes the first matching line, the one NameTableOf reads, and keeps its place in the list.
void SetNameTableOf(TScriptOption &Options, const QString &Database, const QString &Table)
{
    for (qsizetype i = 0; i < Options.NameTable.size(); ++i) {
        const qsizetype eq = Options.NameTable[i].indexOf(u'=');
        if (eq > 0 && Options.NameTable[i].left(eq) == Database) {
            if (Table.isEmpty())
                Options.NameTable.removeAt(i);
            else
                Options.NameTable[i] = Database + u'=' + Table;
            // Leaving here also means the loop never goes on with an index that removeAt has
            // shifted.
            return;
        }
    }
    // Reached only when no line matched; an empty Table then has nothing to remove.
    if (!Table.isEmpty())
        Options.NameTable.append(Database + u'=' + Table);
}

// "HH:mm:ss" becomes "hh24:mm:ss", then "hh24:mi:ss". The input must still be in the "hh" form: a
// text already converted would turn "hh24" into "hh2424".
QString DeriveTimeOracle(const QString &TimeFormat)
{
    QString text = TimeFormat;
    text.replace(QStringLiteral("hh"), QStringLiteral("hh24"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("mm"), QStringLiteral("mi"), Qt::CaseInsensitive);
    return text;
}

const QList<TShortcutDef> &ShortcutTable()
{
    static const QList<TShortcutDef> frame = {
        {"DBCommit", "actDBCommit", ""},
        {"DBRollback", "actDBRollback", ""},
        {"DBLogon", "actDBLogon", ""},
        {"DBLogoff", "actDBLogoff", ""},
        {"FileExit", "actFileExit", ""},
        {"EditUndo", "actEditUndo", "Ctrl+Z"},
        {"EditRedo", "actEditRedo", "Ctrl+Y"},
        {"EditCut", "actEditCut", "Ctrl+X"},
        {"EditCopy", "actEditCopy", "Ctrl+C"},
        {"EditPaste", "actEditPaste", "Ctrl+V"},
        {"EditDelete", "actEditDelete", ""},
        {"EditRename", "actEditRename", ""},
        {"EditSelectAll", "actEditSelectAll", "Ctrl+A"},
        {"EditSelectMode", "actEditSelectMode", ""},
        {"EditFind", "actEditFind", "Ctrl+F"},
        {"EditFindNext", "actEditFindNext", "F3"},
        {"EditFindPrev", "actEditFindPrev", "Shift+F3"},
        {"EditReplace", "actEditReplace", "Ctrl+R"},
        {"EditJump", "actEditJump", "Ctrl+G"},
        {"EditFormat", "actEditFormat", "Ctrl+Shift+F"},
        {"EditComment", "actEditComment", "Ctrl+-"},
        {"EditUpperCase", "actEditUpperCase", ""},
        {"EditLowerCase", "actEditLowerCase", ""},
        {"EditIndentF", "actEditIndentF", ""},
        {"EditIndentR", "actEditIndentR", ""},
        {"EditMacroSave", "actEditMacroSave", ""},
        {"EditMacroExec", "actEditMacroExec", ""},
        {"EditOpen", "actEditOpen", ""},
        {"ObjectNew", "actNew", ""},
        {"ObjectOpen", "actOpen", ""},
        {"ObjectOpenDefine", "actOpenDefine", ""},
        {"ObjectOpenSource", "actOpenSource", ""},
        {"ObjectOpenData", "actOpenData", ""},
        {"ObjectOpenDataTop", "actOpenDataTop", ""},
        {"ObjectExec", "actExec", ""},
        {"ObjectScript", "actScript", ""},
        {"ObjectPrint", "actPrint", ""},
        {"ObjectCross", "actCross", ""},
        {"ObjectMatrix", "actMatrix", ""},
        {"ObjectGrant", "actGrant", ""},
        {"ObjectAnalyze", "actAnalyze", ""},
        {"ObjectDelete", "actDelete", "Del"},
        {"ObjectGrep", "actGrep", ""},
        {"ObjectExport", "actExport", ""},
        {"ObjectLoad", "actLoad", ""},
    };
    // The windows' commands follow in their records' order, as registered so far.
    static QList<TShortcutDef> table;
    static int revision = -1;
    // The list is rebuilt from frame, not extended, so a window's entry is not added twice. The
    // returned reference is to this same list, whose elements a rebuild replaces.
    if (revision != FrameWindowsRevision()) {
        revision = FrameWindowsRevision();
        table = frame;
        for (const TWindowDef &d : FrameWindows())
            if (*d.KeyName)
                table.append({d.KeyName, d.Action, d.Key});
    }
    return table;
}

namespace {

// A value registered after the texts were read starts with its design-time key.
QHash<QString, QString> &shortcutTexts()
{
    static QHash<QString, QString> texts;
    static int revision = -1;
    if (revision != FrameWindowsRevision()) {
        revision = FrameWindowsRevision();
        // Keys are case-folded, so every lookup must fold its name too. The contains test keeps a
        // text the user has set from falling back to the default.
        for (const TShortcutDef &d : ShortcutTable())
            if (const QString name = QString::fromLatin1(d.Name).toCaseFolded(); !texts.contains(name))
                texts.insert(name, QString::fromLatin1(d.Default));
    }
    return texts;
}

} // namespace

QKeySequence ParseShortcut(const QString &Text)
{
    const QString text = Text.trimmed();
    if (text.isEmpty())
        return {};
    const QKeySequence key = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Exactly one key combination is accepted: "Ctrl+K, Ctrl+C" counts two and gives an empty
    // sequence. The count is tested first because key[0] needs at least one entry.
    if (key.count() != 1 || key[0].key() == Qt::Key_unknown || key[0].key() == 0)
        return {};
    return key;
}

QString ShortcutText(const QString &Name)
{
    // value() gives an empty text for an unknown name without adding it to the hash.
    return shortcutTexts().value(Name.toCaseFolded());
}

// Stores the normalized form, so " ctrl+z " is kept as "Ctrl+Z", and text that names no key clears
// the shortcut. An unknown name is ignored, so a window's entry must be in the table before its
// text is set.
void SetShortcutText(const QString &Name, const QString &Text)
{
    auto &texts = shortcutTexts();
    const auto it = texts.find(Name.toCaseFolded());
    if (it != texts.end())
        *it = ParseShortcut(Text).toString(QKeySequence::PortableText);
}

QKeySequence ShortcutKey(const QString &Name)
{
    return ParseShortcut(ShortcutText(Name));
}

void ResetShortcutTexts()
{
    // shortcutTexts may call ShortcutTable again inside this loop, but with the revision unchanged
    // the list being walked is not rebuilt.
    for (const TShortcutDef &d : ShortcutTable())
        shortcutTexts()[QString::fromLatin1(d.Name).toCaseFolded()] = QString::fromLatin1(d.Default);
}
