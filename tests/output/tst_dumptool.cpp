// The dump programs' argument lists, their password file, how a failed run is told, and
// a backup made with pg_dump restored by pg_restore into a fresh database.
#include "output/dumptool.h"

#include "core/ktoptions.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The values stand in the order server, port, user, password, database, server version. 150000 is
// the server's numeric form of version 15.0; tests that need another version change DBVer on their
// copy.
TDumpConnection conn15()
{
    return {u"db.example"_s, u"5433"_s, u"alice"_s, u"secret"_s, u"sales"_s, 150000};
}

// The arguments after the fixed login part, as one text for readable expectations.
QString joined(const QStringList &Args)
{
    // The bar keeps argument boundaries visible: `-n|a b` is two arguments, the second with a
    // blank in it. No argument in these tests contains a bar itself.
    return Args.join(u'|');
}

// Modes 0, 1 and 2 back up the whole database, the listed schemas and the listed tables. Mode 0 is
// given an object as well and must leave it out. The names are quoted because pg_dump reads the
// values of -n and -t as patterns: an unquoted name would be folded to lower case, and characters
// such as * would match other objects.
TEST(BackupArguments, ObjectsAreExactPatternsAndTheDatabaseComesLast)
{
    TExpOption o;
    o.ExpFile = u"/tmp/out.dmp"_s;
    // Format 1 is the custom archive, seen below as `-F c`.
    o.Format = 1;
    struct Case {
        int mode;
        QList<TDumpObject> objects;
        QString expected;
    } cases[] = {
        {0, {{u"app"_s, {}}}, u"-f|/tmp/out.dmp|sales"_s},
        // A list's name is the object's own, a blank at its start included: " x" is not x.
        {1, {{u"app"_s, {}}, {u" Mixed"_s, {}}}, u"-f|/tmp/out.dmp|-n|\"app\"|-n|\" Mixed\"|sales"_s},
        {2, {{u"\"s\""_s, u"\"x\""_s}}, u"-f|/tmp/out.dmp|-t|\"\"\"s\"\"\".\"\"\"x\"\"\"|sales"_s},
        {2, {{u"Public"_s, u"Sales"_s}}, u"-f|/tmp/out.dmp|-t|\"Public\".\"Sales\"|sales"_s},
        // A quote and a semicolon stay inside the one argument, the quote doubled.
        {2, {{u"s"_s, u"a\";drop"_s}}, u"-f|/tmp/out.dmp|-t|\"s\".\"a\"\";drop\"|sales"_s},
    };
    for (const Case &c : cases) {
        const QStringList args = BackupArguments(o, c.mode, c.objects, conn15());
        // The first ten arguments are the same for each mode: login, -w (no password prompt), -v
        // and the format. What the mode adds starts at index 10, so a new fixed argument shifts
        // both slices.
        EXPECT_EQ(args.mid(0, 10), (QStringList{u"-h"_s, u"db.example"_s, u"-p"_s, u"5433"_s, u"-U"_s, u"alice"_s,
                                                u"-w"_s, u"-v"_s, u"-F"_s, u"c"_s}));
        EXPECT_EQ(joined(args.mid(10)), c.expected) << c.mode;
        // Arguments can be read in the process list, so the password must not be among them; it
        // travels in the file that TDumpPassFile writes.
        EXPECT_FALSE(args.join(u' ').contains(u"secret"_s));
    }
}

// Each case changes a default TExpOption through its set function and then names arguments that
// must or must not appear. Cases that leave Format alone run in the default format, which the
// plain cases rely on. The versions sit at the boundaries: 90300 is just below 9.4 and must lack
// --if-exists, while 120000 is the first version without -o.
TEST(BackupArguments, OptionsFollowFormatAndServerVersion)
{
    struct Case {
        const char *name;
        std::function<void(TExpOption &)> set;
        int version;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"custom with level", [](TExpOption &o) { o.Format = 1; o.Compres = u"5"_s; }, 150000, {u"-Z"_s, u"5"_s}, {}},
        {"custom without level", [](TExpOption &o) { o.Format = 1; }, 150000, {}, {u"-Z"_s}},
        {"tar never compresses", [](TExpOption &o) { o.Format = 2; o.Compres = u"5"_s; }, 150000, {}, {u"-Z"_s}},
        {"plain only options",
         [](TExpOption &o) { o.Format = 2; o.Owner = o.DropDataBase = o.Tablespaces = true; }, 150000, {},
         {u"-O"_s, u"-c"_s, u"--no-tablespaces"_s}},
        {"plain keeps them", [](TExpOption &o) { o.Owner = o.DropDataBase = o.Tablespaces = true; }, 150000,
         {u"-O"_s, u"-c"_s, u"--no-tablespaces"_s}, {}},
        {"blobs not in plain", [](TExpOption &o) { o.Blobs = true; }, 150000, {}, {u"-b"_s}},
        {"oids gone from 12", [](TExpOption &o) { o.Oid = true; }, 120000, {}, {u"-o"_s}},
        {"if-exists from 9.4", [](TExpOption &o) { o.Ifexists = true; }, 90300, {}, {u"--if-exists"_s}},
        {"sections from 9.2", [](TExpOption &o) { o.PreData = true; }, 90100, {}, {u"--section"_s}},
        {"sections", [](TExpOption &o) { o.PreData = o.PostData = true; }, 150000,
         {u"--section"_s, u"pre-data"_s, u"post-data"_s}, {u"data"_s}},
        {"triggers with data only in plain", [](TExpOption &o) { o.Data = o.Trigger = true; }, 150000,
         {u"-a"_s, u"--disable-triggers"_s}, {}},
        {"time-out", [](TExpOption &o) { o.TimeOutMil = u" 500 "_s; }, 150000, {u"--lock-wait-timeout=500"_s}, {}},
        {"role and encoding", [](TExpOption &o) { o.RoleName = u"r1"_s; o.Encoding = u"utf8"_s; }, 150000,
         {u"--role"_s, u"r1"_s, u"-E"_s, u"utf8"_s}, {}},
    };
    for (const Case &c : cases) {
        // A new option object for each case keeps one case's settings from reaching the next.
        TExpOption o;
        o.ExpFile = u"x"_s;
        c.set(o);
        TDumpConnection conn = conn15();
        conn.DBVer = c.version;
        const QStringList args = BackupArguments(o, 0, {}, conn);
        // The list's contains compares whole arguments. In the "sections" case `pre-data` is
        // present and `data` must be absent, which a search in the joined text could not tell
        // apart. The time-out case likewise needs exactly `--lock-wait-timeout=500`, without the
        // blanks typed around the number.
        for (const QString &p : c.present)
            EXPECT_TRUE(args.contains(p)) << c.name << " lacks " << p.toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(args.contains(a)) << c.name << " has " << a.toStdString();
    }
}

// Unlike the backup patterns, names here go without quotes, since pg_restore compares the values
// of -n and -t literally with the names in the archive. Quotes would become part of the name and
// nothing would match.
TEST(RestoreRuns, OneRunPerTargetWithNamesAsTheyStand)
{
    TImpOption o;
    o.ImpFile = u"/tmp/a.dmp"_s;
    o.Mode = 1;
    QList<QStringList> runs = RestoreRuns(o, {{u"a"_s, {}}, {u"b"_s, {}}}, conn15());
    ASSERT_EQ(runs.size(), 2);
    // The target and the file come last in a run, so the tail is checked without depending on the
    // options before it.
    EXPECT_EQ(joined(runs[0].mid(runs[0].size() - 3)), u"-n|a|/tmp/a.dmp"_s);
    EXPECT_EQ(joined(runs[1].mid(runs[1].size() - 3)), u"-n|b|/tmp/a.dmp"_s);
    // Indexes 0 to 5 hold -h, -p and -U with their values; the four from index 6 end with the
    // database to restore into.
    EXPECT_EQ(runs[0].mid(6, 4), (QStringList{u"-w"_s, u"-v"_s, u"-d"_s, u"sales"_s}));

    // A table target needs both its schema and its name, hence five arguments at the end instead
    // of three.
    o.Mode = 2;
    runs = RestoreRuns(o, {{u"app"_s, u"orders"_s}}, conn15());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(joined(runs[0].mid(runs[0].size() - 5)), u"-n|app|-t|orders|/tmp/a.dmp"_s);

    // Mode 0 restores the whole archive: the object given does not count, and there is still one
    // run.
    o.Mode = 0;
    EXPECT_EQ(RestoreRuns(o, {{u"ignored"_s, {}}}, conn15()).size(), 1);
}

// One option object is changed step by step, so each check also depends on what was set earlier;
// the order of the steps matters.
TEST(RestoreRuns, JobsTransactionAndDirectory)
{
    TImpOption o;
    o.ImpFile = u"/tmp/d/"_s;
    o.JobNo = u"4"_s;
    o.Transaction = true;
    o.Tablespaces = true;
    // Both the job count and the transaction are set here. pg_restore refuses that combination, so
    // neither option is passed on.
    QStringList a = RestoreArguments(o, conn15());
    EXPECT_TRUE(a.contains(u"--no-tablespaces"_s));
    EXPECT_FALSE(a.contains(u"-1"_s)) << "a job count rules out one transaction";
    EXPECT_FALSE(a.contains(u"-j"_s)) << "the transaction box rules out jobs";
    o.Transaction = false;
    a = RestoreArguments(o, conn15());
    // Taking two arguments from the position of -j checks that the count directly follows its
    // switch.
    EXPECT_EQ(a.mid(a.indexOf(u"-j"_s), 2), (QStringList{u"-j"_s, u"4"_s}));
    // The job count and the tablespace setting are still on from above, yet with Format 1 neither
    // shows up in the arguments.
    o.Format = 1;
    a = RestoreArguments(o, conn15());
    EXPECT_FALSE(a.contains(u"-j"_s));
    EXPECT_FALSE(a.contains(u"--no-tablespaces"_s));
    EXPECT_EQ(a.mid(a.indexOf(u"-F"_s), 2), (QStringList{u"-F"_s, u"d"_s}));
    // The slash at the end of the chosen directory is dropped: `/tmp/d/` becomes `/tmp/d`. An
    // empty target list still gives a run, so first() has something to return.
    EXPECT_EQ(RestoreRuns(o, {}, conn15()).first().last(), u"/tmp/d"_s);
}

// The file is a libpq password file, one line of host:port:database:user:password. A colon or
// backslash inside a field needs a backslash before it, or the fields would be split in the wrong
// place: `pa:ss\word` is written as `pa\:ss\\word`. The database field is `*`, which matches any
// database.
TEST(DumpPassFile, OwnerOnlyWithEscapedFields)
{
    TDumpConnection c = conn15();
    c.Password = u"pa:ss\\word"_s;
    // Declared outside the block so that the path can still be checked after the file object is
    // destroyed.
    QString path;
    {
        const TDumpPassFile file(c);
        path = file.FileName();
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(file.Environment().value(u"PGPASSFILE"_s), path);
        // On Unix libpq ignores a password file that group or others can access, and the login
        // would then fail for want of a password.
        EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                   QFileDevice::WriteGroup | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), u"db.example:5433:*:alice:pa\\:ss\\\\word\n"_s);
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "the file goes with the run";
}

TEST(RunFailureText, NonZeroExitCrashAndMissingProgramAreFailures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a small shell script into the temporary directory and returns its path, so that each
    // way of ending can be produced without a database.
    auto script = [&](const char *name, const char *body) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#!/bin/sh\n") + body + "\n");
        // Closing writes out the buffered text and must come before the run: Linux refuses to
        // execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    };
    // The crash script sends SIGSEGV to its own shell, so that process ends by a signal and not
    // with an exit code. The missing program never starts at all.
    struct Case {
        QString program;
        QString expectedPart;   // empty: success
    } cases[] = {
        {script("ok", "echo fine; exit 0"), QString()},
        {script("exit3", "echo 'pg_dump: error: disk full' >&2; exit 3"), u"終了コード: 3"_s},
        {script("crash", "kill -SEGV $$"), u"異常終了"_s},
        {dir.filePath(u"missing"_s), u"の実行に失敗しました。"_s},
    };
    for (const Case &c : cases) {
        QStringList lines;
        const TRunResult r = RunAndCapture(c.program, {}, [&](const QString &l) { lines << l; });
        const QString text = RunFailureText(c.program, r);
        if (c.expectedPart.isEmpty()) {
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            EXPECT_EQ(lines, QStringList{u"fine"_s});
        } else {
            // A failure text starts with the program's full path as given. For the missing program
            // the expected part is this same sentence, so the check after it adds nothing there.
            EXPECT_TRUE(text.startsWith(c.program + u" の実行に失敗しました。"_s)) << text.toStdString();
            EXPECT_TRUE(text.contains(c.expectedPart)) << text.toStdString();
        }
    }
}

// The errors a restore printed, and when they tell that only existing objects failed.
TEST(RestoreFailureText, ErrorsPrintedAndWhetherTheRestWentIn)
{
    // The same failed run serves all cases; only the arguments and the printed lines decide
    // whether the rest is said to have been restored.
    TRunResult exit1;
    exit1.Started = true;
    exit1.ExitCode = 1;
    const QString exists = u"pg_restore: error: could not execute query: ERROR:  schema \"public\" already exists"_s;
    const QString other = u"pg_restore: error: COPY failed for table \"t\": ERROR:  duplicate key value"_s;
    const QString rest = u"それ以外のオブジェクトとデータはリストアされています。"_s;
    // restWentIn holds only if errors were printed, each says that an object already exists, and
    // the run could go on after them. With -e pg_restore stops at the first error, and with -1
    // everything is rolled back, so the same message must not promise that the rest went in. The
    // translated and the older message forms must be recognized too.
    const struct {
        const char *what;
        QStringList arguments;
        QStringList output;
        bool restWentIn;
    } cases[] = {
        {"exists only", {u"-d"_s, u"db"_s}, {u"pg_restore: creating SCHEMA \"public\""_s, exists,
                                             u"Command was: CREATE SCHEMA public;"_s,
                                             u"pg_restore: warning: errors ignored on restore: 1"_s}, true},
        {"translated", {}, {u"pg_restore: エラー: could not execute query: ERROR:  スキーマ\"public\"はすでに存在します"_s}, true},
        {"before 12", {}, {u"pg_restore: [archiver (db)] could not execute query: ERROR:  schema \"a\" already exists"_s}, true},
        {"another error", {}, {exists, other}, false},
        {"stopped at it", {u"-e"_s}, {exists}, false},
        {"one transaction", {u"-1"_s}, {exists}, false},
        {"nothing printed", {}, {u"pg_restore: done"_s}, false},
    };
    for (const auto &c : cases) {
        const QString text = RestoreFailureText(u"/usr/lib/postgresql/15/bin/pg_restore"_s, c.arguments, exit1, c.output);
        // The program is given with its full path, but this text names only the file, unlike
        // RunFailureText.
        EXPECT_TRUE(text.startsWith(u"pg_restore の実行に失敗しました。\r\n終了コード: 1"_s)) << c.what << text.toStdString();
        EXPECT_EQ(text.contains(rest), c.restWentIn) << c.what << text.toStdString();
        for (const QString &error : ToolErrorTexts(c.output))
            EXPECT_TRUE(text.contains(error)) << c.what;
    }
    // The texts come without the `pg_restore: error: ` prefix and in the order printed.
    EXPECT_EQ(ToolErrorTexts({exists, other}),
              (QStringList{u"could not execute query: ERROR:  schema \"public\" already exists"_s,
                           u"COPY failed for table \"t\": ERROR:  duplicate key value"_s}));
    TRunResult ok;
    ok.Started = true;
    ok.ExitCode = 0;
    // The exit code decides: a run that ended with 0 gives no failure text even if its output
    // contains an error line.
    EXPECT_EQ(RestoreFailureText(u"pg_restore"_s, {}, ok, {exists}), QString());
}

TEST(CommandLineText, QuotesWhatAShellWouldSplit)
{
    // The second argument holds blanks and quotes, so it is wrapped in quotes and its own are
    // escaped with a backslash. The empty argument becomes `""`, as it would otherwise vanish from
    // the line; plain ones stay bare.
    EXPECT_EQ(CommandLineText(u"/usr/bin/pg_dump"_s, {u"-t"_s, u"\"s\".\"a b\""_s, u""_s, u"db"_s}),
              u"/usr/bin/pg_dump -t \"\\\"s\\\".\\\"a b\\\"\" \"\" db"_s);
}

// ---- With the real programs ------------------------------------------------------------

QStringList schemaText(const testdb::ServerParams &s, const QString &db)
{
    // Dumps only the definitions (-s) as plain text, so that two databases can be compared line by
    // line.
    const QString pgDump = FindDumpTool(u"pg_dump"_s, {}, 150000);
    TDumpConnection c{s.host, QString::number(s.port), s.user, s.password, db, 150000};
    const TDumpPassFile pass(c);
    QStringList lines;
    const TRunResult r =
        RunAndCapture(pgDump, {u"-h"_s, c.Server, u"-p"_s, c.Port, u"-U"_s, c.User, u"-w"_s, u"-s"_s, db},
                      [&](const QString &l) {
                          // Newer pg_dump releases write these two lines with a random key for
                          // each run; left in, two dumps of equal databases would differ.
                          if (!l.startsWith(u"\\restrict"_s) && !l.startsWith(u"\\unrestrict"_s))
                              lines << l;
                      },
                      pass.Environment());
    EXPECT_TRUE(r.Succeeded()) << lines.join(u'\n').toStdString();
    return lines;
}

QString tableDigest(const testdb::FreshDatabase &db, const QString &qualified)
{
    // Rows are turned to text and sorted by it, so the physical row order does not matter. A row
    // of NULLs becomes `(,)` and still counts, and coalesce gives a table without rows the md5 of
    // an empty text instead of NULL.
    return db.scalar(u"SELECT md5(coalesce(string_agg(x::text, '|' ORDER BY x::text), '')) FROM %1 x"_s.arg(qualified));
}

TEST(DumpRoundTrip, CustomArchiveRestoredIntoAFreshDatabaseEqualsTheSource)
{
    testdb::FreshDatabase source(u"dump_source"_s);
    testdb::FreshDatabase target(u"dump_target"_s);
    ASSERT_TRUE(source.ok());
    ASSERT_TRUE(target.ok());
    // The data covers what a dump could damage: a mixed-case schema, a table name with a quote and
    // a semicolon, line breaks and quotes in text, binary values, the largest bigint, a leap day
    // and a row of NULLs.
    ASSERT_TRUE(source.exec(u"CREATE SCHEMA \"App\";"
                            u"CREATE TABLE \"App\".\"t\"\";x\" (id int PRIMARY KEY, v text, b bytea);"
                            u"INSERT INTO \"App\".\"t\"\";x\" SELECT g, 'row ' || g || E'\\n''\"', decode(md5(g::text), 'hex') "
                            u"FROM generate_series(1, 500) g;"
                            u"CREATE TABLE public.plain (k bigint, d date DEFAULT current_date);"
                            u"INSERT INTO public.plain VALUES (9223372036854775807, '2020-02-29'), (NULL, NULL);"
                            u"CREATE VIEW public.v AS SELECT count(*) FROM public.plain;"_s));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const testdb::ServerParams &s = source.server();
    TExpOption e;
    e.ExpFile = dir.filePath(u"backup.dmp"_s);
    e.Format = 1;
    TDumpConnection from{s.host, QString::number(s.port), s.user, s.password, source.name(), 150000};
    QStringList log;
    {
        // The password file lasts as long as this object, so it has to outlive the run that reads
        // it.
        const TDumpPassFile pass(from);
        const TRunResult r = RunAndCapture(FindDumpTool(u"pg_dump"_s, {}, 150000), BackupArguments(e, 0, {}, from),
                                           [&](const QString &l) { log << l; }, pass.Environment());
        ASSERT_EQ(RunFailureText(u"pg_dump"_s, r), QString()) << log.join(u'\n').toStdString();
    }
    EXPECT_TRUE(QFileInfo(e.ExpFile).size() > 0);

    TImpOption i;
    i.ImpFile = e.ExpFile;
    TDumpConnection to = from;
    to.Database = target.name();
    {
        const TDumpPassFile pass(to);
        for (const QStringList &args : RestoreRuns(i, {}, to)) {
            const TRunResult r = RunAndCapture(FindDumpTool(u"pg_restore"_s, {}, 150000), args,
                                               [&](const QString &l) { log << l; }, pass.Environment());
            ASSERT_EQ(RunFailureText(u"pg_restore"_s, r), QString()) << log.join(u'\n').toStdString();
        }
    }
    // Definitions and rows are compared separately: the schema dump holds no data, and the digests
    // say nothing about keys, defaults or the view.
    EXPECT_EQ(schemaText(s, target.name()), schemaText(s, source.name()));
    for (const QString &t : {u"\"App\".\"t\"\";x\""_s, u"public.plain"_s})
        EXPECT_EQ(tableDigest(target, t), tableDigest(source, t)) << t.toStdString();
    // An md5 is never empty, so an empty text here would mean that no digest was read and that the
    // comparison above proved nothing.
    EXPECT_FALSE(tableDigest(source, u"public.plain"_s).isEmpty());
}

// The server must demand a password from this user; under trust authentication the first run would
// succeed. Because of -w pg_dump fails at once instead of waiting for input.
TEST(DumpRoundTrip, WrongPasswordAndNotAnArchiveFailWithTheExitCode)
{
    testdb::FreshDatabase db(u"dump_fail"_s);
    ASSERT_TRUE(db.ok());
    const testdb::ServerParams &s = db.server();
    QTemporaryDir dir;
    TExpOption e;
    e.ExpFile = dir.filePath(u"never.dmp"_s);
    e.Format = 1;
    TDumpConnection c{s.host, QString::number(s.port), s.user, u"wrong password"_s, db.name(), 150000};
    QStringList log;
    TRunResult r;
    {
        const TDumpPassFile pass(c);
        r = RunAndCapture(FindDumpTool(u"pg_dump"_s, {}, 150000), BackupArguments(e, 0, {}, c),
                          [&](const QString &l) { log << l; }, pass.Environment());
    }
    EXPECT_TRUE(RunFailureText(u"pg_dump"_s, r).contains(u"終了コード: 1"_s));
    EXPECT_TRUE(log.join(u'\n').contains(u"password"_s)) << log.join(u'\n').toStdString();

    const QString bogus = dir.filePath(u"bogus.dmp"_s);
    QFile f(bogus);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not an archive\n");
    f.close();
    TImpOption i;
    i.ImpFile = bogus;
    // With the right password back in place, the login can no longer be the reason for the
    // failure, which leaves the bogus file.
    c.Password = s.password;
    log.clear();
    {
        const TDumpPassFile pass(c);
        r = RunAndCapture(FindDumpTool(u"pg_restore"_s, {}, 150000), RestoreRuns(i, {}, c).first(),
                          [&](const QString &l) { log << l; }, pass.Environment());
    }
    EXPECT_FALSE(r.Succeeded());
    EXPECT_FALSE(RunFailureText(u"pg_restore"_s, r).isEmpty());
}

TEST(FindDumpTool, AChosenProgramWinsAndAStalePathIsReplaced)
{
    // Needs an installed pg_dump: the given path does not exist, so the search has to find another
    // one. That result is then passed in as the chosen program and must come back unchanged, while
    // an unknown tool gives an empty path.
    const QString found = FindDumpTool(u"pg_dump"_s, u"/nonexistent/pg_dump"_s, 150000);
    EXPECT_FALSE(found.isEmpty());
    EXPECT_TRUE(QFileInfo(found).isExecutable());
    EXPECT_EQ(FindDumpTool(u"pg_dump"_s, found, 150000), found);
    EXPECT_TRUE(FindDumpTool(u"no_such_tool_here"_s, {}, 150000).isEmpty());
}

} // namespace
