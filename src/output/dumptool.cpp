// Finding the dump programs, their password file, argument lists and run messages.
#include "output/dumptool.h"

#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "platform/db/serverfeature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace {

// The file test matters because directories usually carry the execute permission too.
bool IsProgram(const QString &Path)
{
    const QFileInfo info(Path);
    return !Path.isEmpty() && info.isFile() && info.isExecutable();
}

// Asks pg_config for the folder of the client programs. If it is absent, fails or takes longer
// than five seconds, the result is empty and FindDumpTool leaves this candidate out.
QString PgConfigBinDir()
{
    const QString config = QStandardPaths::findExecutable(u"pg_config"_s);
    if (config.isEmpty())
        return {};
    QProcess process;
    process.start(config, {u"--bindir"_s});
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    // The output ends in a line break, which would otherwise become part of the path.
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A field of a password file line: backslash and colon escaped.
QString PassField(const QString &Value)
{
    // Unescaped, a colon would end the field early: "a:b" is written as "a\:b".
    QString out;
    for (const QChar c : Value) {
        if (c == u'\\' || c == u':')
            out += u'\\';
        out += c;
    }
    return out;
}

// Adds one --section pair for each part asked for, since the option may be repeated. With none of
// the three set nothing is added, and the programs then handle all sections. The same happens for
// servers without the feature.
void AddSections(QStringList &Args, int DBVer, bool Pre, bool Data, bool Post)
{
    if (!ServerHas(TServerFeature::DumpSections, DBVer))
        return;
    if (Pre)
        Args << u"--section"_s << u"pre-data"_s;
    if (Data)
        Args << u"--section"_s << u"data"_s;
    if (Post)
        Args << u"--section"_s << u"post-data"_s;
}

// A blank server or port is left out, so the client's own defaults apply. -U is written in either
// case, and a UserID from the options takes precedence over the connection's user.
void AddLogin(QStringList &Args, const TDumpConnection &Conn, const QString &UserID, const QString &Role)
{
    if (!Conn.Server.trimmed().isEmpty())
        Args << u"-h"_s << Conn.Server.trimmed();
    if (!Conn.Port.trimmed().isEmpty())
        Args << u"-p"_s << Conn.Port.trimmed();
    const QString user = UserID.trimmed().isEmpty() ? Conn.User.trimmed() : UserID.trimmed();
    Args << u"-U"_s << user;
    if (!Role.trimmed().isEmpty())
        Args << u"--role"_s << Role.trimmed();
}

} // namespace

// Takes the first usable program in a fixed order: the chosen path, the configured location, the
// folder from pg_config, the versioned system folder, then the search path. An unusable choice is
// passed over without a message, and the result is empty when nothing is found.
QString FindDumpTool(const QString &Name, const QString &Chosen, int DBVer)
{
    if (IsProgram(Chosen))
        return Chosen;
    QStringList candidates;
    if (!PostgreSQLLocation.isEmpty())
        candidates << QDir(PostgreSQLLocation).filePath(u"bin/"_s + Name);
    if (const QString bin = PgConfigBinDir(); !bin.isEmpty())
        candidates << QDir(bin).filePath(Name);
    // The server version number holds the major version above the last four digits: 150004 / 10000
    // gives 15, so the folder is /usr/lib/postgresql/15/bin.
    if (DBVer > 0)
        candidates << u"/usr/lib/postgresql/%1/bin/%2"_s.arg(DBVer / 10000).arg(Name);
    for (const QString &c : std::as_const(candidates))
        if (IsProgram(c))
            return c;
    return QStandardPaths::findExecutable(Name);
}

// Prepares the environment for a run and, when there is a password, the file that PGPASSFILE names
// in it. The temporary file is removed with this object, so the object has to outlive the program
// that reads it.
TDumpPassFile::TDumpPassFile(const TDumpConnection &Conn)
    : FEnvironment(QProcessEnvironment::systemEnvironment())
{
    // Without a password there is no file, FileName is empty and the environment stays the
    // inherited one.
    if (Conn.Password.isEmpty())
        return;
    FFile = std::make_unique<QTemporaryFile>(QDir::temp().filePath(u"tessaly-pgpass-XXXXXX"_s));
    if (!FFile->open())
        throw std::runtime_error("password file: " + FFile->errorString().toStdString());
    // On Unix the client library ignores a password file that group or others can access.
    FFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A "*" matches any value, which suits a blank server or port because AddLogin then leaves the
    // option out. Server db1, port 5432 and user app give "db1:5432:*:app:" followed by the
    // password.
    const QString host = Conn.Server.trimmed().isEmpty() ? u"*"_s : PassField(Conn.Server.trimmed());
    const QString port = Conn.Port.trimmed().isEmpty() ? u"*"_s : PassField(Conn.Port.trimmed());
    const QString line = host + u':' + port + u":*:"_s + PassField(Conn.User.trimmed()) + u':' +
                         PassField(Conn.Password) + u'\n';
    FFile->write(line.toUtf8());
    // The file stays open here while another process reads it by name, so the line must have left
    // the buffer first.
    FFile->flush();
    FEnvironment.insert(u"PGPASSFILE"_s, FFile->fileName());
}

// QTemporaryFile is a complete type here, which the unique_ptr needs to delete it.
TDumpPassFile::~TDumpPassFile() = default;

QString TDumpPassFile::FileName() const
{
    return FFile ? FFile->fileName() : QString();
}

// In quotes, pg_dump takes the name as it stands, with its case kept and "*" or "?" not read as
// wildcards. A quote inside is doubled: a"b becomes "a""b".
QString DumpPattern(const QString &Name)
{
    QString inner = Name;
    inner.replace(u'"', u"\"\""_s);
    return u'"' + inner + u'"';
}

// Builds the argument list of a backup. Mode 1 restricts it to the schemas of Objects and mode 2
// to its tables; any other mode adds no filter, so the whole database is dumped.
QStringList BackupArguments(const TExpOption &O, int Mode, const QList<TDumpObject> &Objects,
                            const TDumpConnection &Conn)
{
    static const char *const formats[] = {"p", "c", "t", "d"};
    // The format is an index into formats; a value outside 0 to 3 falls back to 0, plain SQL text.
    const int format = O.Format >= 0 && O.Format <= 3 ? O.Format : 0;
    const bool plain = format == 0;
    const int v = Conn.DBVer;
    QStringList a;
    AddLogin(a, Conn, O.UserID, O.RoleName);
    // With -w the program never asks for a password, which would hang a run that has no terminal;
    // it fails instead.
    a << u"-w"_s << u"-v"_s << u"-F"_s << QString::fromLatin1(formats[format]);
    // The compression level is passed for the custom and directory formats only.
    if ((format == 1 || format == 3) && !O.Compres.trimmed().isEmpty())
        a << u"-Z"_s << O.Compres.trimmed();
    if (!O.Encoding.trimmed().isEmpty())
        a << u"-E"_s << O.Encoding.trimmed();
    a << u"-f"_s << O.ExpFile.trimmed();
    for (const TDumpObject &o : Objects) {
        if (Mode == 1)
            a << u"-n"_s << DumpPattern(o.Schema);
        else if (Mode == 2)
            a << u"-t"_s << DumpPattern(o.Schema) + u'.' + DumpPattern(o.Table);
    }
    AddSections(a, v, O.PreData, O.SecData, O.PostData);
    if (O.Data)
        a << u"-a"_s;
    if (O.Schema)
        a << u"-s"_s;
    // A dump limited by -n or -t leaves large objects out unless -b asks for them; a dump of the
    // whole database has them anyway.
    if (O.Blobs && !plain && (Mode == 1 || Mode == 2))
        a << u"-b"_s;
    // For the archive formats the owner is decided at restore time, so the option counts for plain
    // text only. The same goes for the other options tied to plain below.
    if (O.Owner && plain)
        a << u"-O"_s;
    // A set Grants leaves the privileges out, because -x suppresses the GRANT and REVOKE commands.
    if (O.Grants)
        a << u"-x"_s;
    if (O.Tablespaces && plain)
        a << u"--no-tablespaces"_s;
    if (O.UnlogTbl && ServerHas(TServerFeature::UnloggedTables, v))
        a << u"--no-unlogged-table-data"_s;
    if (O.Securitylbl && ServerHas(TServerFeature::SecurityLabels, v))
        a << u"--no-security-labels"_s;
    if (O.Quote && ServerHas(TServerFeature::QuoteAllIdentifiers, v))
        a << u"--quote-all-identifiers"_s;
    if (O.Serializable && ServerHas(TServerFeature::SerializableDeferrable, v))
        a << u"--serializable-deferrable"_s;
    if (O.CreateDataBase)
        a << u"-C"_s;
    if (O.DropDataBase && plain)
        a << u"-c"_s;
    if (O.ColumnInserts)
        a << u"--column-inserts"_s;
    if (O.Inserts)
        a << u"--inserts"_s;
    // Disabling triggers has a meaning only when data is loaded into existing tables, hence the
    // test for Data.
    if (O.Trigger && O.Data && plain)
        a << u"--disable-triggers"_s;
    if (O.DollarQuoting)
        a << u"--disable-dollar-quoting"_s;
    if (O.Authorization)
        a << u"--use-set-session-authorization"_s;
    // The test is reversed: this feature marks the servers that no longer have table OIDs, and for
    // those the option must not be passed.
    if (O.Oid && !ServerHas(TServerFeature::TableOidsRemoved, v))
        a << u"-o"_s;
    if (O.Ifexists && ServerHas(TServerFeature::DumpIfExists, v))
        a << u"--if-exists"_s;
    if (!O.TimeOutMil.trimmed().isEmpty())
        a << u"--lock-wait-timeout="_s + O.TimeOutMil.trimmed();
    // The database goes last, as the one argument without an option.
    a << Conn.Database.trimmed();
    return a;
}

// Builds the part that all runs of a restore share. RestoreRuns adds the schema, the table and the
// archive.
QStringList RestoreArguments(const TImpOption &O, const TDumpConnection &Conn)
{
    // The format numbers differ from those of the backup: here 1 is the directory format, in
    // BackupArguments it is 3.
    const bool directory = O.Format == 1;
    const int v = Conn.DBVer;
    // pg_restore refuses parallel jobs together with a single transaction. -j needs Transaction
    // unset and -1 needs it set, so the two never meet in one list.
    const bool jobs = !directory && !O.JobNo.trimmed().isEmpty() && !O.Transaction;
    QStringList a;
    AddLogin(a, Conn, O.UserID, O.RoleName);
    a << u"-w"_s << u"-v"_s << u"-d"_s << Conn.Database;
    if (directory)
        a << u"-F"_s << u"d"_s;
    if (jobs)
        a << u"-j"_s << O.JobNo.trimmed();
    AddSections(a, v, O.PreData, O.SecData, O.PostData);
    if (O.Data)
        a << u"-a"_s;
    if (O.Schema)
        a << u"-s"_s;
    if (O.Owner)
        a << u"-O"_s;
    if (O.Grants)
        a << u"-x"_s;
    if (O.Tablespaces && !directory)
        a << u"--no-tablespaces"_s;
    if (O.Securitylbl && ServerHas(TServerFeature::SecurityLabels, v))
        a << u"--no-security-labels"_s;
    if (O.CreateDataBase)
        a << u"-C"_s;
    if (O.Clean)
        a << u"-c"_s;
    if (O.Transaction && O.JobNo.trimmed().isEmpty())
        a << u"-1"_s;
    if (O.Trigger && O.Data)
        a << u"--disable-triggers"_s;
    if (O.NoData)
        a << u"--no-data-for-failed-tables"_s;
    if (O.Authorization)
        a << u"--use-set-session-authorization"_s;
    if (O.Ifexists && ServerHas(TServerFeature::DumpIfExists, v))
        a << u"--if-exists"_s;
    // RestoreFailureText looks for this argument and for -1 in the list, so a change of spelling
    // here has to be made there too.
    if (O.Error)
        a << u"-e"_s;
    return a;
}

// Returns one argument list per program run: a single one for the whole archive, or one for each
// target in modes 1 and 2. In those modes an empty Targets gives no run at all.
QList<QStringList> RestoreRuns(const TImpOption &O, const QList<TDumpObject> &Targets, const TDumpConnection &Conn)
{
    const QStringList common = RestoreArguments(O, Conn);
    QString archive = O.ImpFile.trimmed();
    // Cuts one trailing separator from a directory archive, so "/dump/db/" becomes "/dump/db". The
    // size test keeps a lone "/" from becoming empty.
    if (O.Format == 1 && archive.size() > 1 && (archive.endsWith(u'/') || archive.endsWith(u'\\')))
        archive.chop(1);
    QList<QStringList> runs;
    if (O.Mode != 1 && O.Mode != 2) {
        runs << (QStringList(common) << archive);
        return runs;
    }
    for (const TDumpObject &t : Targets) {
        QStringList a = common;
        // pg_restore compares these names literally and knows no patterns, so they are passed
        // without the quoting of DumpPattern.
        a << u"-n"_s << t.Schema;
        if (O.Mode == 2)
            a << u"-t"_s << t.Table;
        a << archive;
        runs << a;
    }
    return runs;
}

QString CommandLineText(const QString &Program, const QStringList &Arguments)
{
    QStringList parts{Program};
    for (const QString &arg : Arguments) {
        // An empty argument counts as not plain and is shown as a pair of quotes; otherwise it
        // would vanish from the line.
        const bool plain = !arg.isEmpty() && std::none_of(arg.begin(), arg.end(), [](QChar c) {
            return c.isSpace() || c == u'"' || c == u'\'' || c == u'\\' || c == u';' || c == u'$';
        });
        if (plain) {
            parts << arg;
            continue;
        }
        QString quoted = arg;
        // Backslashes are doubled before the quotes are escaped. In the other order the backslash
        // put before a quote would be doubled as well.
        quoted.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
        parts << u'"' + quoted + u'"';
    }
    return parts.join(u' ');
}

// An empty text means success, and the functions built on this one test for that. The order of the
// checks matters: the exit code is reported only for a program that started, was not cancelled and
// did not crash.
QString RunFailureText(const QString &Program, const TRunResult &Result)
{
    if (Result.Succeeded())
        return {};
    QString text = Program + u" の実行に失敗しました。"_s;
    if (!Result.Started)
        return Result.ErrorText.isEmpty() ? text : text + u"\r\n"_s + Result.ErrorText;
    if (Result.Cancelled)
        return Program + u" の実行を中断しました。"_s;
    if (Result.Crashed)
        return text + u"\r\nプログラムが異常終了しました。"_s +
               (Result.ErrorText.isEmpty() ? QString() : u"（"_s + Result.ErrorText + u"）"_s);
    return text + u"\r\n終了コード: %1"_s.arg(Result.ExitCode);
}

QStringList ToolErrorTexts(const QStringList &Output)
{
    // "pg_restore: error: …" from version 12 on (the prefix translated where the client's
    // messages are), "pg_restore: [archiver (db)] could not execute query: …" before.
    static const QRegularExpression error(uR"(^[\w.-]+: (?:error|エラー): *(.+)$)"_s);
    static const QRegularExpression archiver(uR"(^[\w.-]+: \[archiver \(db\)\] (could not execute query: .+)$)"_s);
    QStringList texts;
    for (const QString &line : Output) {
        // The newer form is tried first, then the older one, and lines matching neither are
        // dropped. "pg_restore: error: x" gives "x", while a line with "warning:" gives nothing.
        QRegularExpressionMatch m = error.match(line);
        if (!m.hasMatch())
            m = archiver.match(line);
        if (m.hasMatch())
            texts << m.captured(1).trimmed();
    }
    return texts;
}

namespace {

// ToolFailureText with the errors the program printed already picked out of its output.
QString toolFailureText(const QString &Program, const TRunResult &Result, const QStringList &errors)
{
    // The path tells which file could not be started; once it ran, its name is enough.
    const QString name = Result.Started ? QFileInfo(Program).fileName() : Program;
    QString text = RunFailureText(name, Result);
    // After success or a cancelled run the printed errors are not listed.
    if (text.isEmpty() || Result.Cancelled)
        return text;
    if (errors.isEmpty())
        return text;
    // Limits the length of the message: of 13 errors the first 10 are listed and the last line
    // counts the other 3.
    constexpr qsizetype kShown = 10;
    text += u"\r\n\r\n"_s + name + u" が出力したエラー (%1 件):"_s.arg(errors.size());
    for (qsizetype i = 0; i < std::min(errors.size(), kShown); ++i)
        text += u"\r\n"_s + errors[i];
    if (errors.size() > kShown)
        text += u"\r\n…ほか %1 件（ログを参照して下さい）"_s.arg(errors.size() - kShown);
    return text;
}

} // namespace

QString ToolFailureText(const QString &Program, const TRunResult &Result, const QStringList &Output)
{
    return toolFailureText(Program, Result, ToolErrorTexts(Output));
}

// Extends the failure text with a note when the errors only say that objects already exist. The
// note claims that the rest was restored, so it is added only for a run that ended by itself and
// was allowed to continue after errors.
QString RestoreFailureText(const QString &Program, const QStringList &Arguments, const TRunResult &Result,
                           const QStringList &Output)
{
    const QStringList errors = ToolErrorTexts(Output);
    QString text = toolFailureText(Program, Result, errors);
    if (text.isEmpty() || !Result.Started || Result.Crashed || Result.Cancelled)
        return text;
    // At the first error, or inside one transaction, nothing after it was restored.
    for (const QString &a : Arguments)
        if (a == u"-e"_s || a == u"-1"_s || a == u"--exit-on-error"_s || a == u"--single-transaction"_s)
            return text;
    // The message comes in the server's language, so the English wording and two Japanese ones are
    // accepted.
    const auto exists = [](const QString &e) {
        return e.contains(u"already exists"_s) || e.contains(u"すでに存在します"_s) || e.contains(u"既に存在します"_s);
    };
    // all_of is true for an empty list, so without the first test a failure with no recognised
    // error would get the note too.
    if (!errors.isEmpty() && std::all_of(errors.begin(), errors.end(), exists))
        text += u"\r\n\r\nエラーはどれも、作成しようとしたオブジェクトが既に存在するというものです。"
                u"それ以外のオブジェクトとデータはリストアされています。"_s;
    return text;
}

// The process id and a running number tell the runs apart, as in "pg_dump (tessaly 4711-1)".
// DumpLockWaitSQL finds the session of a run by its application name, so two runs must not share
// one.
QString DumpApplicationName(const QString &Program)
{
    static int runs = 0;
    return u"%1 (tessaly %2-%3)"_s.arg(QFileInfo(Program).fileName()).arg(QCoreApplication::applicationPid()).arg(++runs);
}

// Gives one row while the session named :APP waits for a lock and none otherwise. The columns are
// the lock type, the mode, the relation (null for locks on anything else), whether the session
// :MYSID is among the blockers, and the process ids of all blockers.
QString DumpLockWaitSQL()
{
    return u"SELECT l.locktype, l.mode,"
           u" CASE WHEN l.relation IS NOT NULL THEN CAST(CAST(l.relation AS regclass) AS text) END,"
           u" CAST(:MYSID AS int) = ANY (pg_blocking_pids(a.pid)),"
           u" array_to_string(pg_blocking_pids(a.pid), ', ')"
           u" FROM pg_stat_activity a JOIN pg_locks l ON l.pid = a.pid AND NOT l.granted"
           u" WHERE a.application_name = :APP LIMIT 1"_s;
}

QString DumpLockWaitText(const QString &Program, const TDumpLockWait &Wait, const QString &Caption)
{
    static const struct {
        const char *LockType;
        const char16_t *Text;
    } kinds[] = {
        {"transactionid", u"行のロック（ほかのトランザクションの終了）"},
        {"tuple", u"行のロック"},
        {"advisory", u"アドバイザリロック"},
        {"object", u"オブジェクトのロック"},
    };
    // A relation name takes precedence. Without one, the table above supplies the wording, and a
    // lock type it does not list is shown under its own name.
    QString what = Wait.Relation.isEmpty() ? Wait.LockType + u" のロック"_s : Wait.Relation + u" のロック"_s;
    for (const auto &k : kinds)
        if (Wait.Relation.isEmpty() && Wait.LockType == QLatin1String(k.LockType))
            what = QString::fromUtf16(k.Text);
    // The three values are filled in by one call, so a "%1" inside a relation name is not taken
    // for a placeholder.
    QString text = u"%1 は %2（%3）を待っています。"_s.arg(QFileInfo(Program).fileName(), what, Wait.Mode);
    // Here the wait cannot end by itself, because the blocking transaction is the user's own and
    // still open. The text therefore says to cancel, commit or roll back, and run again.
    if (Wait.HeldByUser)
        return text + u"このロックは、この接続 %1 のコミットしていないトランザクションが持っています。"
                      u"[ESC]キーで中止し、ファイル → コミット または ロールバック をしてから実行し直して下さい。"_s.arg(Caption);
    return text + u"このロックはほかのセッション（PID %1）が持っています。そのトランザクションが終わるまで待ちます。"
                  u"[ESC]キーを押すと中止します。"_s.arg(Wait.Holders);
}
