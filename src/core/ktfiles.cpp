// File routines of the core library.
#include "core/ktfiles.h"

#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/folders.h"
#include "platform/safeoutput.h"

#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <optional>

// Turns label and pattern pairs split by "|" into Qt's form: "Text|*.txt;*.log|All|*.*" gives
// "Text (*.txt *.log);;All (*)". Qt wants blanks, not semicolons, between the patterns of one
// entry. A last label without a pattern is dropped.
QString QtFileFilter(const QString &Filter)
{
    const QStringList parts = Filter.split(u'|');
    QStringList items;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Qt's "*.*" would pass only names with a dot.
        const QString pattern = parts[i + 1] == QLatin1String("*.*") ? QStringLiteral("*") : parts[i + 1];
        items << parts[i] + QStringLiteral(" (") + QString(pattern).replace(u';', u' ') + u')';
    }
    return items.join(QStringLiteral(";;"));
}

// Gives an empty string when the user cancels, so callers must test for it before they write. Qt
// adds DefaultSuffix to a typed name that has no suffix.
QString AskOutputFileName(QWidget *Parent, const QString &FileName, const QString &Filter, const QString &Title,
                          const QString &DefaultSuffix)
{
    QFileDialog dialog(Parent, Title, FileName, QtFileFilter(Filter));
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(DefaultSuffix);
    dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString AskOutputFolder(QWidget *Parent, const QString &Caption, const QString &Folder)
{
    QFileDialog dialog(Parent, Caption, Folder);
    dialog.setObjectName(QStringLiteral("dlgFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Leaves a free name as it is and otherwise puts a two-digit number before the extension: with
// "/tmp/a.sql" taken, "/tmp/a01.sql" is tried, then "/tmp/a02.sql" and so on. The file is not
// created here, so the name is free only at the time of the test.
QString MakeUniqueFileName(const QString &FileName)
{
    if (!QFileInfo::exists(FileName))
        return FileName;
    // The extension starts at the last "." of the last path component.
    const int slash = FileName.lastIndexOf(QLatin1Char('/'));
    int dot = FileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: in "/a.b/file" the dot is at 2 and the
    // slash at 4, so the number goes to the very end. With neither in the name both are -1, which
    // ends here too.
    if (dot <= slash)
        dot = FileName.size();
    const QString name = FileName.left(dot);
    const QString ext = FileName.mid(dot);
    for (int i = 1; i <= 99; ++i) {
        const QString candidate = name + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return name + QStringLiteral("100") + ext;
}

// Drops the characters instead of replacing them: "a/b:c" becomes "abc". The slash is among them,
// so pass a bare file name, never a path.
QString StripFileNameChars(const QString &Text)
{
    static const QString forbidden = QStringLiteral("/*?\\:<>\"|");
    QString out;
    out.reserve(Text.size());
    for (QChar c : Text)
        if (!forbidden.contains(c))
            out += c;
    return out;
}

// Any option value outside 1 to 4, 0 included, means Ansi.
TTextEncoding GetFileEncoding()
{
    switch (Option.Encoding) {
    case 1: return TTextEncoding::UTF7;
    case 2: return TTextEncoding::UTF8;
    case 3: return TTextEncoding::UTF16LE;
    case 4: return TTextEncoding::UTF16BE;
    default: return TTextEncoding::Ansi;
    }
}

// The order is fixed: FileEncodingName uses the number of a TTextEncoding value as the index into
// this list. A name added or moved here needs the same change in the enumeration.
const QStringList &FileEncodingNames()
{
    static const QStringList names{QStringLiteral("SHIFT-JIS"), QStringLiteral("UTF-7"), QStringLiteral("UTF-8"),
                                   QStringLiteral("UTF-16 (LE)"), QStringLiteral("UTF-16 (BE)")};
    return names;
}

QString FileEncodingName(TTextEncoding Encoding)
{
    // Latin-1 is read from byte values only: it is no choice of the file options.
    if (Encoding == TTextEncoding::Latin1)
        return QStringLiteral("ISO-8859-1");
    // QStringList::value gives an empty string for an index outside the list, where operator[]
    // would not be allowed.
    return FileEncodingNames().value(int(Encoding));
}

// Works only while the option is set, and only on lines of length zero: a line of blanks stays. Qt
// compares a null string equal to an empty one, so both kinds go.
void RemoveEmptyLines(QStringList &Lines)
{
    if (ScriptOption.NullLine)
        Lines.removeAll(QString());
}

// CR LF, a lone CR and a lone LF each end a line, so "a\r\nb\rc" gives a, b and c. A line end at
// the very end adds no empty line: "a" and "a\n" both give one line, and an empty text gives none.
// Callers that must write the file back the same way need TFileLineEnds::LastEnded for that
// difference.
QStringList TextToLines(const QString &Text)
{
    // One walk: the scripters split every object's text, and replacing the line ends
    // first copied each text twice before the split copied it again.
    QStringList lines;
    const QStringView text(Text);
    const qsizetype n = text.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines << text.mid(from, i - from).toString();
        // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    if (from < n)
        lines << text.mid(from).toString();
    return lines;
}

// Puts LineEnd after every line, the last one included; LinesToFileText takes that last one off
// when it is not wanted. The size is summed up first so that the text is allocated once.
QString LinesToText(const QStringList &Lines, const QString &LineEnd)
{
    qsizetype size = Lines.size() * LineEnd.size();
    for (const QString &l : Lines)
        size += l.size();
    QString text;
    text.reserve(size);
    for (const QString &l : Lines) {
        text += l;
        text += LineEnd;
    }
    return text;
}

namespace {

// The line ends a text has, each kind once, in the order of their first use; the walk ends
// once Most kinds are met.
QStringList lineEndKinds(QStringView Text, qsizetype Most = 3)
{
    QStringList kinds;
    for (qsizetype i = 0; i < Text.size() && kinds.size() < Most; ++i) {
        const QChar c = Text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        // The pair is recognized before anything is noted; taken one by one, its two characters
        // would make a plain CR LF text look like a mix of CR and LF.
        const bool pair = c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n';
        const QString end = pair ? QStringLiteral("\r\n") : QString(c);
        if (!kinds.contains(end))
            kinds << end;
        if (pair)
            ++i;
    }
    return kinds;
}

QString lineEndName(const QString &End)
{
    return End == u"\r\n" ? QStringLiteral("CR LF") : End == u"\r" ? QStringLiteral("CR") : QStringLiteral("LF");
}

} // namespace

// An empty text counts as ended, so lines saved over an empty file get a line end after the last
// one. "a\r\nb" gives End CR LF, Mixed false and LastEnded false.
TFileLineEnds FileLineEnds(QStringView Text)
{
    return FileLineEnds(lineEndKinds(Text), Text.isEmpty() || Text.endsWith(u'\n') || Text.endsWith(u'\r'));
}

// The first kind met becomes End, also in a mixed text. Without any line end, End keeps the
// default of TFileLineEnds.
TFileLineEnds FileLineEnds(const QStringList &Kinds, bool LastEnded)
{
    TFileLineEnds ends;
    if (!Kinds.isEmpty())
        ends.End = Kinds.constFirst();
    ends.Mixed = Kinds.size() > 1;
    ends.LastEnded = LastEnded;
    return ends;
}

// Stops the walk at the first line end, so a long text is not read through; a text without one
// gives LF.
QString FirstLineEnd(QStringView Text)
{
    const QStringList kinds = lineEndKinds(Text, 1);
    return kinds.isEmpty() ? QStringLiteral("\n") : kinds.constFirst();
}

// The lines a and b with End CR LF and LastEnded false give "a\r\nb". Mixed is not looked at: a
// mixed text comes out with End throughout.
QString LinesToFileText(const QStringList &Lines, const TFileLineEnds &Ends)
{
    QString text = LinesToText(Lines, Ends.End);
    if (!Ends.LastEnded && !Lines.isEmpty())
        text.chop(Ends.End.size());
    return text;
}

QByteArray LoadBinaryFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("ファイル %1 を読み込めません。(%2)").arg(FileName, file.errorString()));
    const QByteArray data = file.readAll();
    // readAll returns what it got before a failure without reporting it, so only this test keeps
    // half a file from passing as the whole.
    if (file.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("ファイル %1 を読み込めません。(%2)").arg(FileName, file.errorString()));
    return data;
}

// The data goes to the temporary name first, and Commit is reached only after all of it was
// written. Every failure throws EFileError before that.
void SaveBinaryFile(const QString &FileName, const QByteArray &Data)
{
    TSafeOutput output(FileName);
    QFile file(output.TempName());
    // A write may only fill Qt's buffer, so an error such as a full disk can show up as late as
    // the flush; both are tested while the error text is still at hand.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Data) != Data.size() || !file.flush())
        throw EFileError(QStringLiteral("ファイル %1 を書き込めません。(%2)").arg(FileName, file.errorString()));
    // Closed before Commit, so that nothing holds the file open when the output is completed.
    file.close();
    output.Commit();
}

QString LoadTextFile(const QString &FileName, TTextEncoding Encoding)
{
    return DecodeTextFile(LoadBinaryFile(FileName), Encoding);
}

QStringList LoadLinesFromFile(const QString &FileName, TTextEncoding Encoding)
{
    return TextToLines(LoadTextFile(FileName, Encoding));
}

// Unlike LoadTextFile, this keeps what was found on decoding (invalid bytes, NUL characters, the
// encoding really used) beside the text, and the caller decides what to do about it.
TTextFileText ReadTextFile(const QString &FileName, TTextEncoding Encoding)
{
    return ReadTextFileData(LoadBinaryFile(FileName), Encoding);
}

namespace {

const QChar kReplacement(QChar::ReplacementCharacter);

// Where a file read so stops being text in the encoding asked for, one sentence for the
// first byte that is not and one for the NUL characters (each empty when there is none).
struct TTextFileFaults {
    QString Invalid;
    QString Nul;
};

TTextFileFaults textFileFaults(const QString &FileName, const TTextFileText &Read)
{
    TTextFileFaults faults;
    const QString name = QDir::toNativeSeparators(FileName);
    // The values go in with one arg call, which fills all places in a single pass; with chained
    // calls a "%2" inside a file name would be taken for a place. The byte is shown as two
    // upper-case hex digits, 10 as 0A.
    if (Read.Invalid.Found())
        faults.Invalid = QStringLiteral("ファイル %1 は %2 のテキストではありません（%3 行目のバイト 0x%4）。")
                             .arg(name, FileEncodingName(Read.InvalidIn), QString::number(Read.Invalid.Line),
                                  QStringLiteral("%1").arg(Read.Invalid.Byte, 2, 16, QLatin1Char('0')).toUpper());
    if (Read.Nul.Found())
        faults.Nul = QStringLiteral("ファイル %1 の %2 行目に NUL 文字があります（全 %3 個）。")
                         .arg(name, QString::number(Read.Nul.Line), QString::number(Read.NulCount));
    return faults;
}

} // namespace

// Asks only when the file is not plain text in the encoding. On No it returns false and leaves
// Text as it was; a file that can't be read throws EFileError instead.
bool ReadUserTextFile(const QString &FileName, QString &Text, TTextFileUse Use, TTextEncoding Encoding)
{
    TTextFileText read = ReadTextFile(FileName, Encoding);
    if (!read.Clean()) {
        const bool open = Use == TTextFileUse::Open;
        // The end of a sentence begun further down, shared by the messages on invalid bytes and on
        // NUL characters.
        const QString becomes = open ? QStringLiteral("で表示します。") : QStringLiteral("にして実行します。");
        const TTextFileFaults faults = textFileFaults(FileName, read);
        QStringList lines;
        if (!faults.Invalid.isEmpty()) {
            lines << faults.Invalid;
            // Invalid bytes are handled in one of two ways: replaced one by one, or the whole text
            // read in read.Encoding, which the message then names.
            if (read.Replaced)
                lines << QStringLiteral("読めないバイトは「%1」%2").arg(kReplacement, becomes);
            else
                lines << QStringLiteral("%1 のテキストとして読み込みます。").arg(FileEncodingName(read.Encoding));
        }
        if (!faults.Nul.isEmpty())
            lines << faults.Nul << QStringLiteral("NUL 文字は「%1」%2テキストファイルではない可能性があります。").arg(kReplacement, becomes);
        // Said only on opening, since a text that is merely run is not saved back over its file.
        if (open && (read.Replaced || read.NulCount > 0))
            lines << QStringLiteral("上書き保存すると、置き換えた部分は元に戻りません。");
        lines << (open ? QStringLiteral("このまま開きますか？") : QStringLiteral("このまま実行しますか？"));
        if (ShowMessageBox(lines.join(u'\n'), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return false;
    }
    // The editors end a text at its first NUL character.
    if (read.NulCount > 0)
        read.Text.replace(QChar(0), kReplacement);
    Text = std::move(read.Text);
    return true;
}

// Collects everything the save would lose, asks about it once and writes only after Yes. False
// means that the user declined and the file is untouched; a failed write throws EFileError.
// Without Ends the file keeps its own line ends.
bool SaveUserTextFile(const QString &FileName, const QStringList &Lines, const std::optional<TFileLineEnds> &Ends,
                      TTextEncoding Encoding, bool WriteBOM)
{
    // What the file holds now, read as the save writes: whatever is not text in that
    // encoding, and whatever the save would write otherwise than the file has it, would be
    // gone.
    std::optional<QByteArray> data;
    // Set only after data, so wherever kept holds a value, *data can be used too.
    std::optional<TTextFileText> kept;
    if (QFileInfo(FileName).isFile()) {
        try {
            data = LoadBinaryFile(FileName);
            kept = ReadTextFileData(*data, Encoding);
        } catch (const EFileError &) {
            // Not readable: the write says why, if it fails too.
        }
    }
    const TFileLineEnds keptEnds = kept ? FileLineEnds(kept->Text) : TFileLineEnds();
    // Line ends the caller gives come first; otherwise the first kind in the present file counts,
    // or the default for a new file.
    const TFileLineEnds ends = Ends ? *Ends : keptEnds;
    const QString text = LinesToFileText(Lines, ends);

    QStringList lines;
    if (const qsizetype at = FirstUnencodableChar(text, Encoding); at >= 0) {
        // A character beyond U+FFFF takes two QChars; both are cut out, or the message would show
        // half a character.
        const bool pair = at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate();
        // The line number is the count of lines up to the character. The added x matters when it
        // stands first in its line: "a\n" alone splits into one line, "a\nx" into two, and 2 is
        // right. Only the first such character is reported.
        lines << QStringLiteral("%1 行目の文字「%2」は %3 で保存できない為、「?」になります。")
                     .arg(QString::number(TextToLines(text.left(at) + u'x').size()), text.mid(at, pair ? 2 : 1),
                          FileEncodingName(Encoding));
    }
    if (kept) {
        const QString name = QDir::toNativeSeparators(FileName);
        QStringList lost;
        // The two cases exclude each other: a comparison with the rewritten bytes makes sense only
        // for a file that was read cleanly in the very encoding of the save.
        if (!kept->Clean() || kept->Encoding != Encoding) {
            const TTextFileFaults faults = textFileFaults(FileName, *kept);
            // The file read without a fault, but in another encoding than asked for, so that
            // encoding is all there is to report.
            if (faults.Invalid.isEmpty() && faults.Nul.isEmpty())
                lost << QStringLiteral("ファイル %1 は %2 のテキストです。").arg(name, FileEncodingName(kept->Encoding));
            for (const QString &fault : {faults.Invalid, faults.Nul})
                if (!fault.isEmpty())
                    lost << fault;
        } else if (const qsizetype at = FirstRewrittenChar(*data, *kept); at >= 0) {
            const QString &held = kept->Text;
            const bool pair = at + 1 < held.size() && held[at].isHighSurrogate() && held[at + 1].isLowSurrogate();
            // A position equal to the length means that the bytes differ after the last character;
            // there is no character to quote then, so the message speaks of the file's end.
            lost << (at < held.size()
                         ? QStringLiteral("ファイル %1 の %2 行目の文字「%3」は、%4 で書き直すと元と違うバイトになります。")
                               .arg(name, QString::number(TextToLines(held.left(at) + u'x').size()),
                                    held.mid(at, pair ? 2 : 1), FileEncodingName(Encoding))
                         : QStringLiteral("ファイル %1 の終わりは、%2 で書き直すと元と違うバイトになります。")
                               .arg(name, FileEncodingName(Encoding)));
        }
        if (!lost.isEmpty())
            lines << lost
                  << QStringLiteral("上書きすると %1 で書き直され、元の内容は戻りません。").arg(FileEncodingName(Encoding));
        // The file's own line ends, where the save writes others.
        const QStringList kinds = lineEndKinds(kept->Text);
        // A file without line ends has nothing to lose and gives no kinds. With Ends left out a
        // single kind always matches, so only a mixed file is reported then.
        if (kinds.size() > 1 || (kinds.size() == 1 && kinds.constFirst() != ends.End)) {
            QStringList names;
            for (const QString &kind : kinds)
                names << lineEndName(kind);
            lines << (kinds.size() > 1 ? QStringLiteral("ファイル %1 の改行は %2 が混在しています。")
                                             .arg(name, names.join(QStringLiteral(" と ")))
                                       : QStringLiteral("ファイル %1 の改行は %2 です。").arg(name, names.constFirst()))
                  << QStringLiteral("上書きすると改行はすべて %1 になり、元の改行は戻りません。").arg(lineEndName(ends.End));
        }
    }
    if (!lines.isEmpty()) {
        lines << QStringLiteral("保存しますか？");
        // The second button is the default, so a hasty Enter answers No and keeps the file.
        if (ShowMessageBox(lines.join(u'\n'), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return false;
    }
    // A file written over in its own encoding keeps the byte-order mark it began with.
    if (kept && kept->Marked && kept->Encoding == Encoding)
        SaveBinaryFile(FileName, EncodeMarkedTextFile(text, Encoding));
    else
        SaveTextFile(FileName, text, Encoding, WriteBOM);
    return true;
}

void SaveTextFile(const QString &FileName, const QString &Text, TTextEncoding Encoding, bool WriteBOM)
{
    SaveBinaryFile(FileName, WriteBOM ? EncodeTextFile(Text, Encoding) : EncodeText(Text, Encoding));
}

// Asks nothing and does not look at the file it replaces; a text the user edits goes through
// SaveUserTextFile.
void SaveLinesToFile(const QString &FileName, const QStringList &Lines, TTextEncoding Encoding, bool WriteBOM)
{
    SaveTextFile(FileName, LinesToText(Lines), Encoding, WriteBOM);
}

// ---- WHERE history -------------------------------------------------------------------

namespace {

// Limits both reading and writing, to the keys 00 to 19. Keys have exactly two digits, so a limit
// above 100 would need another key format.
constexpr int kWhereMax = 20;
const QString kWhereSection = QStringLiteral("[WHERE]");

// One value per line: line ends and backslashes are escaped so that a condition over
// several lines comes back whole.
QString escapeValue(const QString &v)
{
    QString out = v;
    // Backslashes must be doubled first; done later, this would also double the ones that the next
    // two steps put in.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}

// Undoes escapeValue in one walk from left to right. Separate replacements would go wrong on an
// escaped backslash followed by the letter n, which must come back as those two characters and not
// as a line end.
QString unescapeValue(const QString &v)
{
    QString out;
    out.reserve(v.size());
    for (int i = 0; i < v.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (v[i] != QLatin1Char('\\') || i + 1 >= v.size()) {
            out += v[i];
            continue;
        }
        const QChar next = v[++i];
        // Any character but n and r stands for itself, which also turns a doubled backslash back
        // into one.
        out += next == QLatin1Char('n') ? QChar(u'\n') : next == QLatin1Char('r') ? QChar(u'\r') : next;
    }
    return out;
}

} // namespace

QString WhereHistoryFileName(const QString &ObjName, const QString &Name)
{
    // Only the name is stripped, as the folder needs its slashes. ObjName "ab" and Name "c/d" give
    // "ab.cd.ini".
    return IncludeTrailingSlash(Option.TempDir) + StripFileNameChars(ObjName + QLatin1Char('.') + Name + QStringLiteral(".ini"));
}

// List is cleared before anything can fail, so an empty Name or a file that can't be read leaves
// it empty, without a message.
void LoadWhereHistory(const QString &ObjName, const QString &Name, QStringList &List)
{
    List.clear();
    if (Name.isEmpty())
        return;
    ForceFolder(Option.TempDir);
    QStringList lines;
    try {
        lines = LoadLinesFromFile(WhereHistoryFileName(ObjName, Name));
    } catch (const EFileError &) {
        return;
    }
    // One slot for each key: the order comes from the keys, not from the order of the lines, and
    // of two lines with the same key the later wins.
    QStringList values(kWhereMax);
    bool inSection = false;
    for (const QString &line : std::as_const(lines)) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            // A stored condition is never taken for a section line, even if it starts with "[":
            // its line begins with the key, and its own line ends are escaped.
            inSection = t.compare(kWhereSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first "=" ends the key, so "00=id = 5" gives "id = 5" with the condition's own sign
        // kept. The value is cut from the untrimmed line, which preserves its blanks.
        const int eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq < 0)
            continue;
        const QString keyText = line.left(eq).trimmed();
        bool ok = false;
        const int index = keyText.toInt(&ok);
        // The key must have two characters and be below the limit: "05" is taken, "5" and "20" are
        // passed over.
        if (ok && keyText.size() == 2 && index >= 0 && index < kWhereMax)
            values[index] = unescapeValue(line.mid(eq + 1));
    }
    // Unused slots are left out, so the list has no gaps even if the keys in the file do.
    for (const QString &v : std::as_const(values))
        if (!v.isEmpty())
            List.push_back(v);
}

// Writes the whole file anew, with List[0] under key 00. Unlike the loading, a failure is not
// swallowed here: EFileError reaches the caller.
void SaveWhereHistory(const QString &ObjName, const QString &Name, const QStringList &List)
{
    if (Name.isEmpty())
        return;
    ForceFolder(Option.TempDir);
    // Keys beyond the list are not kept: a condition the user removed stays removed.
    QStringList lines{kWhereSection};
    for (int i = 0; i < List.size() && i < kWhereMax; ++i)
        lines << QStringLiteral("%1=").arg(i, 2, 10, QLatin1Char('0')) + escapeValue(List[i]);
    SaveLinesToFile(WhereHistoryFileName(ObjName, Name), lines);
}

// Shortens nothing: an existing path comes back with a slash at its end, "/tmp" as "/tmp/". An
// empty or missing path gives an empty string.
QString GetShortPath(const QString &Path)
{
    if (Path.isEmpty() || !QFileInfo::exists(Path))
        return QString();
    return IncludeTrailingSlash(Path);
}

// Keeps the order of the URLs and skips those that are not local files, such as a link from a
// browser; null gives an empty list.
QStringList LocalFileNames(const QMimeData *Data)
{
    QStringList names;
    if (!Data)
        return names;
    for (const QUrl &url : Data->urls())
        if (url.isLocalFile())
            names.append(url.toLocalFile());
    return names;
}
