// Parameter files, connect texts, user entries, DDL-script scan and background runs of
// the other product's dump programs.
#include "output/datapump.h"

#include "core/ktfiles.h"
#include "output/dumptool.h"
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace {

// The parameter files of runs not yet ended: a second run must not replace one.
QSet<QString> &HeldParFiles()
{
    static QSet<QString> held;
    return held;
}

// The parameter files of the background runs still going. When the program quits first,
// the runs go on (they were read at their start) and the files are removed.
QList<std::shared_ptr<TDataPumpParFile>> &BackgroundFiles()
{
    static QList<std::shared_ptr<TDataPumpParFile>> files;
    // The initialiser of a static runs once, so the quit handler is connected on the first call
    // and not again on later ones.
    static const bool hooked = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             [] { BackgroundFiles().clear(); });
        return true;
    }();
    Q_UNUSED(hooked);
    return files;
}

QString Quoted(const QString &Text)
{
    return u'"' + Text + u'"';
}

// Puts a backslash before each quote: Emp becomes \"Emp\".
QString EscapedQuoted(const QString &Text)
{
    return u"\\\""_s + Text + u"\\\""_s;
}

// The directory object and the file share one pair of quotes, as in "DP:a.dmp"; without a
// directory object only the file name is quoted.
QString FileTarget(const QString &DirObj, const QString &File)
{
    return Quoted(DirObj.isEmpty() ? File : DirObj + u':' + File);
}

} // namespace

// The lines both export and import start with. An EXCLUDE line appears only for a switched-off
// option, while CONTENT is written either way.
QStringList DataPumpCommonLines(const TDataPumpFiles &F)
{
    QStringList lines;
    lines << u"DUMPFILE="_s + FileTarget(F.DirObj, F.File);
    if (F.Log)
        lines << u"LOGFILE="_s + FileTarget(F.LogDirObj, F.LogFile);
    if (!F.Grants)
        lines << u"EXCLUDE=GRANT"_s;
    if (!F.Indexes)
        lines << u"EXCLUDE=INDEX"_s;
    lines << (F.Rows ? u"CONTENT=ALL"_s : u"CONTENT=METADATA_ONLY"_s);
    if (!F.Constraints)
        lines << u"EXCLUDE=CONSTRAINT"_s;
    return lines;
}

// Gives each entry a line of its own, with a comma after all but the last: two entries A and B
// yield four lines, KEY=( then A, then B and the closing bracket.
QStringList DataPumpListLines(const QString &Key, const QStringList &Entries)
{
    QStringList lines{Key + u"=("_s};
    for (qsizetype i = 0; i < Entries.size(); ++i)
        lines << Entries[i] + (i + 1 < Entries.size() ? u","_s : QString());
    lines << u")"_s;
    return lines;
}

QString DataPumpNameEntry(const QString &Name)
{
    return Quoted(Name.trimmed());
}

QString DataPumpTableEntry(const QString &Entry)
{
    if (Entry == Entry.toUpper())
        return Quoted(Entry);
    const qsizetype dot = Entry.indexOf(u'.');
    if (dot < 0)
        return EscapedQuoted(Entry);
    return EscapedQuoted(Entry.left(dot).trimmed()) + u'.' + EscapedQuoted(Entry.mid(dot + 1).trimmed());
}

QStringList ExpdpParameterLines(const TDataPumpFiles &Files, int Mode, const QStringList &Entries)
{
    QStringList lines = DataPumpCommonLines(Files);
    // Indexed by Mode. Slot 0 is only a filler, since mode 0 writes FULL=Y and never reads the
    // array; a mode outside 0 to 3 adds nothing to the common lines.
    static const char16_t *const keys[] = {nullptr, u"SCHEMAS", u"TABLES", u"TABLESPACES"};
    if (Mode == 0) {
        lines << u"FULL=Y"_s;
    } else if (Mode >= 1 && Mode <= 3) {
        QStringList entries;
        for (const QString &e : Entries)
            entries << (Mode == 2 ? DataPumpTableEntry(e) : DataPumpNameEntry(e));
        lines << DataPumpListLines(QString::fromUtf16(keys[Mode]), entries);
    }
    return lines;
}

QStringList ImpdpParameterLines(const TDataPumpFiles &Files, const TImpdpChoice &C)
{
    QStringList lines = DataPumpCommonLines(Files);
    if (!C.IndexFile.trimmed().isEmpty())
        lines << u"SQLFILE="_s + FileTarget(C.InfoDirObj, C.IndexFile);
    // The order must match the values of IgnoreItem. An index outside 0 to 3, such as -1, writes
    // no action line.
    static const char16_t *const actions[] = {u"SKIP", u"APPEND", u"TRUNCATE", u"REPLACE"};
    if (C.Ignore && C.IgnoreItem >= 0 && C.IgnoreItem <= 3)
        lines << u"TABLE_EXISTS_ACTION="_s + QString::fromUtf16(actions[C.IgnoreItem]);
    lines << (C.Destroy ? u"REUSE_DATAFILES=Y"_s : u"REUSE_DATAFILES=N"_s);
    if (C.Mode == 0)
        lines << u"FULL=Y"_s;
    // Modes 1 and 2 both map users, reading each pair back out of the text built by
    // ImpdpUserEntry; mode 2 then also limits the run to the chosen tables.
    if (C.Mode == 1 || C.Mode == 2)
        for (const QString &e : C.UserEntries)
            lines << u"REMAP_SCHEMA="_s + ImpdpUserSource(e) + u':' + ImpdpUserTarget(e);
    if (C.Mode == 2) {
        QStringList tables;
        for (const QString &t : C.Tables)
            tables << DataPumpTableEntry(t);
        lines << DataPumpListLines(u"TABLES"_s, tables);
    }
    return lines;
}

QString DataPumpConnectText(const QString &Text)
{
    // QString::remove changes the string in place, so it works on a copy. The match is
    // case-sensitive: u/p@<LOCAL> becomes u/p.
    QString text = Text;
    return text.remove(u"@<LOCAL>"_s);
}

// Builds user/password, or a lone slash for OS authentication, then the database unless it is the
// local one. Only SYSDBA and SYSOPER add an AS part; any other mode is ignored. With OS
// authentication, database DB and SYSDBA the result is /@DB AS SYSDBA.
QString DataPumpListConnectText(const QString &User, const QString &Password, const QString &Database,
                                const QString &OSAuthent, const QString &AuthMode)
{
    QString text = OSAuthent.toUpper() == u"YES"_s ? u"/"_s : User + u'/' + Password;
    if (!Database.toUpper().contains(u"<LOCAL>"_s))
        text += u'@' + Database;
    const QString mode = AuthMode.toUpper();
    if (mode == u"SYSDBA"_s || mode == u"SYSOPER"_s)
        text += u" AS "_s + mode;
    return text;
}

QString DataPumpUserIdLine(const QString &ConnectText)
{
    // An AS SYSDBA suffix brings blanks into the text, and the value must then be quoted to stay
    // one parameter.
    const bool blank = std::any_of(ConnectText.begin(), ConnectText.end(), [](QChar c) { return c.isSpace(); });
    return u"USERID="_s + (blank ? Quoted(ConnectText) : ConnectText);
}

// Writes the USERID line, then Lines, in the local 8-bit encoding with CR LF ends. Throws
// EFileError on failure; as the destructor does not run for a half-built object, the constructor
// itself must clean up a partly written file.
TDataPumpParFile::TDataPumpParFile(const QString &Folder, const QString &Name, const QString &ConnectText,
                                   const QStringList &Lines)
{
    if (!ForceFolder(Folder))
        throw EFileError(u"フォルダ %1 を作成できません。"_s.arg(Folder));
    const QDir dir(Folder);
    QByteArray text = (DataPumpUserIdLine(ConnectText) + u"\r\n"_s).toLocal8Bit();
    for (const QString &line : Lines)
        text += (line + u"\r\n"_s).toLocal8Bit();
    // The file holds the connect text, which can include a password, so access is asked for the
    // owner alone from the moment of creation.
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QString name = dir.filePath(Name);
    if (HeldParFiles().contains(name)) {
        // A background run still reads the usual name: this run gets its own.
        const QFileInfo base(Name);
        // For exp.par the template is exp_XXXXXX.par, and Qt replaces the X part to get a name not
        // yet in use.
        QTemporaryFile unique(dir.filePath(base.completeBaseName() + u"_XXXXXX."_s + base.suffix()));
        unique.setAutoRemove(false);
        if (!unique.open())
            throw EFileError(u"%1 を作成できません。\r\n%2"_s.arg(unique.fileTemplate(), unique.errorString()));
        name = unique.fileName();
        unique.close();
    }
    // A file left by an earlier run is replaced, never reopened: its access could be wider.
    QFile::remove(name);
    QFile file(name);
    // NewOnly makes the open fail if the name exists, hence the removal before it. The size check
    // and the flush catch a short write, such as on a full disk, before a program is started on
    // the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions) || file.write(text) != text.size() ||
        !file.flush()) {
        // Taken before remove(), which can overwrite the error text.
        const QString error = file.errorString();
        file.remove();
        throw EFileError(u"%1 に書き込めませんでした。\r\n%2"_s.arg(name, error));
    }
    // The name is registered only after the write succeeded, so a failed attempt does not block it
    // for later runs.
    FFileName = name;
    HeldParFiles().insert(FFileName);
}

// Frees the name for the next run and deletes the file, so the owner must keep this object until
// the program has read it.
TDataPumpParFile::~TDataPumpParFile()
{
    HeldParFiles().remove(FFileName);
    QFile::remove(FFileName);
}

// Changes only a copy handed to the child process. A blank NlsLang leaves the inherited NLS_LANG,
// if there is one, as it is.
QProcessEnvironment DataPumpEnvironment(const QString &NlsLang)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!NlsLang.trimmed().isEmpty())
        env.insert(u"NLS_LANG"_s, NlsLang.trimmed());
    return env;
}

// Returns an empty string once the process is running; Finished is then called when it ends. If it
// can't be started, the failure text is returned instead, Finished is not called, and the
// parameter file goes with the last reference on return.
QString StartDataPumpBackground(const QString &Program, const QStringList &Arguments,
                                const QProcessEnvironment &Environment, std::unique_ptr<TDataPumpParFile> ParFile,
                                std::function<void(const QString &Failure)> Finished)
{
    // The process is no child of a window: closing the window leaves the run going.
    auto *process = new QProcess;
    process->setProgram(Program);
    process->setArguments(Arguments);
    process->setProcessEnvironment(Environment);
    // Nobody answers or reads this process: null input gives a prompt end-of-file instead of
    // letting it wait, and null output keeps QProcess from collecting text in memory.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared because both the list of background files and the finished handler hold it.
    std::shared_ptr<TDataPumpParFile> file(std::move(ParFile));
    process->start();
    if (!process->waitForStarted()) {
        TRunResult result;
        result.ErrorText = process->errorString();
        delete process;
        return RunFailureText(Program, result);
    }
    BackgroundFiles() << file;
    QObject::connect(process, &QProcess::finished, process,
                     [process, file, Program, Finished](int ExitCode, QProcess::ExitStatus Status) mutable {
                         BackgroundFiles().removeOne(file);
                         TRunResult result;
                         result.Started = true;
                         result.Crashed = Status == QProcess::CrashExit;
                         result.ExitCode = ExitCode;
                         if (result.Crashed)
                             result.ErrorText = process->errorString();
                         // The list entry is already gone, so this drops the last reference and
                         // deletes the parameter file before Finished runs; Finished may therefore
                         // start another run under the usual name.
                         file.reset();
                         // The handler runs inside a signal of this very process object, so
                         // deletion has to wait for the event loop.
                         process->deleteLater();
                         if (Finished)
                             Finished(RunFailureText(Program, result));
                     });
    return {};
}

int RunningDataPumpCount()
{
    return int(BackgroundFiles().size());
}

// Pads the source to 30 characters so the arrows line up in a list; a longer name is not cut.
// ImpdpUserSource and ImpdpUserTarget depend on this layout.
QString ImpdpUserEntry(const QString &Source, const QString &Target)
{
    return Source.leftJustified(30, u' ') + u" → "_s + Target;
}

QString ImpdpUserSource(const QString &Entry)
{
    const qsizetype arrow = Entry.indexOf(u'→');
    return (arrow < 0 ? Entry : Entry.left(arrow)).trimmed();
}

QString ImpdpUserTarget(const QString &Entry)
{
    const qsizetype arrow = Entry.indexOf(u'→');
    // Skips the arrow and the blank after it. With a source of up to 30 characters the arrow is at
    // index 31 and the target starts at 33.
    return arrow < 0 ? QString() : Entry.mid(arrow + 2).trimmed();
}

QString DirectoryPathWithSeparator(const QString &Path)
{
    if (Path.endsWith(u'\\') || Path.endsWith(u'/'))
        return Path;
    // A folder of a Unix server is read under its own separator.
    return Path + (Path.contains(u'/') && !Path.contains(u'\\') ? u'/' : u'\\');
}

// Cuts at the first dot, not the last: a.b.dmp gives a.SQL.
QString ImpdpScriptName(const QString &DumpFile)
{
    const qsizetype dot = DumpFile.indexOf(u'.');
    return (dot < 0 ? QString() : DumpFile.left(dot)) + u".SQL"_s;
}

// Collects the tables created in a script, as OWNER.TABLE, and their owners, in order of first
// appearance. It adds to the lists without clearing them, and entries already there are not
// repeated.
void ScanImpdpScript(QIODevice &Device, QStringList &Users, QStringList &Tables, const std::function<bool()> &Stop)
{
    static const QString marker = u"\nCREATE TABLE "_s;
    constexpr qint64 kBlock = 32768;
    // The decoder keeps state between calls, so a multi-byte character split between two blocks is
    // still decoded properly.
    QStringDecoder decoder(QStringDecoder::System);
    QString buffer;
    for (;;) {
        const QByteArray block = Device.read(kBlock);
        buffer += decoder.decode(block);
        qsizetype from = 0;
        // Where the text that is still needed starts: an unfinished name, or the last
        // characters that may begin a marker split between two blocks.
        qsizetype keep = -1;
        for (qsizetype at = buffer.indexOf(marker, from); at >= 0; at = buffer.indexOf(marker, from)) {
            const qsizetype start = at + marker.size();
            qsizetype end = -1;
            // A name ends at the first quote followed by a blank or line break. In "HR"."EMP" (
            // the quotes before H, the dot and E are passed over, and the one before the blank
            // ends it.
            for (qsizetype i = buffer.indexOf(u'"', start); i >= 0; i = buffer.indexOf(u'"', i + 1)) {
                if (i + 1 < buffer.size() &&
                    (buffer[i + 1] == u' ' || buffer[i + 1] == u'\r' || buffer[i + 1] == u'\n')) {
                    end = i + 1;
                    break;
                }
                // The quote is the last character held, so what follows it is not known yet and
                // the name counts as unfinished.
                if (i + 1 >= buffer.size())
                    break;
            }
            // A full block means more text may come: keep everything from the marker on, so the
            // next round finds it again and reads the whole name.
            if (end < 0 && block.size() == kBlock) {
                keep = at;
                break;
            }
            from = start;
            if (end < 0)
                continue;
            // Takes off the outer quotes and joins the parts: "HR"."EMP" becomes HR.EMP, whose
            // part before the dot is the user HR.
            QString name = buffer.mid(start, end - start);
            if (name.startsWith(u'"'))
                name.remove(0, 1);
            name.replace(u"\".\""_s, u"."_s);
            if (name.endsWith(u'"'))
                name.chop(1);
            if (!Tables.contains(name))
                Tables << name;
            const QString user = name.section(u'.', 0, 0);
            if (!Users.contains(user))
                Users << user;
        }
        // A short block is taken as the end, so Device must fill each block until then, as a file
        // does. Stop is asked once per block, after its names were added, so a stopped scan leaves
        // partial lists.
        if (block.size() < kBlock || (Stop && Stop()))
            break;
        // The marker has 14 characters, so the last 13 may be the start of a split one. The lower
        // bound from keeps text already handled from being scanned twice.
        if (keep < 0)
            keep = std::max(from, buffer.size() - (marker.size() - 1));
        buffer = buffer.mid(keep);
    }
}
