// Script output of the object list's selection: where each object's DDL and grants go
// for each layout of the options, file names from a script-name table (kept inside the
// output folder whatever it holds), keys' indexes left to their tables, and runs that
// overwrite or append.
#include "connfixture.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/twinkinds.h"

#include "connection/objeditors.h"
#include "connection/objscript.h"
#include "controls/ktcomctrls.h"
#include "core/fmainservices.h"
#include "core/ktcatalog.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/textcodec.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <libpq-fe.h>

namespace {

TEST(ScriptLayout, FilesOfEachLayout)
{
    const struct {
        const char *What;
        TScriptLayout Layout;
        QString Script, Grant;
    } cases[] = {
        {"one file", {"/o/all.sql", true, true, true, 2}, "/o/all.sql", "/o/all.sql"},
        {"flat, grants in the object's file", {"/o/", false, false, true, 0}, "/o/t.SQL", "/o/t.SQL"},
        {"schema then kind, a grant folder", {"/o/", false, true, true, 1}, "/o/s/TABLE/t.SQL", "/o/s/GRANT/t.SQL"},
        {"kind then schema, a grant folder", {"/o/", false, true, false, 1}, "/o/TABLE/s/t.SQL", "/o/GRANT/s/t.SQL"},
        {"schema then kind, one grant file per schema", {"/o/", false, true, true, 2}, "/o/s/TABLE/t.SQL",
         "/o/s/_GRANT.SQL"},
        {"kind then schema, one grant file per kind", {"/o/", false, true, false, 2}, "/o/TABLE/s/t.SQL",
         "/o/TABLE/_GRANT.SQL"},
        {"flat, one grant file", {"/o/", false, false, true, 2}, "/o/t.SQL", "/o/_GRANT.SQL"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ScriptFileOf(c.Layout, "s", "TABLE", "t.SQL"), c.Script) << c.What;
        EXPECT_EQ(GrantFileOf(c.Layout, "s", "TABLE", "t.SQL"), c.Grant) << c.What;
    }
    // Names from the database never leave the output folder.
    const TScriptLayout sub{"/o/", false, true, true, 1};
    EXPECT_EQ(ScriptFileOf(sub, "..", "TABLE", "../../x.sql"), "/o/_../TABLE/_....x.sql");
    EXPECT_EQ(ScriptFileOf(sub, "a/b", "TABLE", "."), "/o/ab/TABLE/_.");
    EXPECT_EQ(ScriptFileOf(sub, ".s", "TABLE", ".hidden.SQL"), "/o/_.s/TABLE/_.hidden.SQL");
}

// A member of an extension is written as its extension, by the names the catalog holds.
TEST(ScriptExtension, TheStatementInPlaceOfAMember)
{
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    const struct {
        TExtensionOf Extension;
        const char *Expected;
    } cases[] = {
        {{QStringLiteral("ltree"), QStringLiteral("public")},
         "CREATE EXTENSION IF NOT EXISTS ltree WITH SCHEMA public\r\n;\r\n"},
        {{QStringLiteral("uuid-ossp"), QStringLiteral("\"x\"")},
         "CREATE EXTENSION IF NOT EXISTS \"uuid-ossp\" WITH SCHEMA \"\"\"x\"\"\"\r\n;\r\n"},
        {{QStringLiteral("select"), QStringLiteral("日本語")},
         "CREATE EXTENSION IF NOT EXISTS \"select\" WITH SCHEMA 日本語\r\n;\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExtensionCreateStatement(c.Extension), QString::fromUtf8(c.Expected)) << c.Expected;
}

TEST(ScriptFiles, FilesTakenInTurnKeepEveryWriteOfTheRun)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.sql"), b = dir.filePath("x/b.sql"), c = dir.filePath("x/y/c.sql");
    for (bool sameName : {true, false}) {
        SCOPED_TRACE(sameName);
        for (const QString &name : {a, b, c}) {
            QDir().mkpath(QFileInfo(name).absolutePath());
            QFile old(name);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old;");
        }
        TScriptFiles files(sameName);
        // More files in turn than stay open at once: one closed meanwhile is appended to.
        for (const QString &name : {a, b, a, c, b, a, c})
            files.Open(name).write(QFileInfo(name).baseName().toUtf8() + ";");
        files.Close();
        const QByteArray kept = sameName ? QByteArray() : QByteArray("old;");
        const struct {
            QString Name;
            QByteArray Expected;
        } cases[] = {{a, kept + "a;a;a;"}, {b, kept + "b;b;"}, {c, kept + "c;c;"}};
        for (const auto &f : cases) {
            QFile file(f.Name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), f.Expected) << f.Name.toStdString();
        }
    }
}

// A file whose text cannot be written out says so, instead of the run passing for written.
TEST(ScriptFiles, AFailedWriteOutIsReported)
{
    if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
        GTEST_SKIP() << "no /dev/full";
    for (const bool evicted : {false, true}) {
        QTemporaryDir dir;
        TScriptFiles files(false);
        files.Open(QStringLiteral("/dev/full")).write(QByteArray(100, 'x'));
        if (evicted) {
            // Two other files later, the full one is closed while the run goes on.
            files.Open(dir.filePath(QStringLiteral("a.sql")));
            EXPECT_THROW(files.Open(dir.filePath(QStringLiteral("b.sql"))), EFileError);
        } else {
            EXPECT_THROW(files.Close(), EFileError);
        }
    }
}

// Editors for the test: each object's DDL is one line naming it.
void writeLine(TfrmObject *, const TObjectEditorArgs &a, QIODevice &s, const char *Kind)
{
    const QString line = QStringLiteral("CREATE %1 %2.%3%4;\r\n")
                             .arg(QLatin1String(Kind), a.Schema, a.ObjectName,
                                  a.OID >= 0 ? QStringLiteral("/") + QString::number(a.OID) : QString());
    s.write(EncodeText(line, IsMemoryStream(s) ? TTextEncoding::UTF16LE : GetFileEncoding()));
}

class ScriptOutput : public ConnectionTest {
protected:
    QString out;
    QString nameTable;
    std::function<void()> options;   // sets the dialog's options before each run

    static void SetUpTestSuite()
    {
        ConnectionTest::SetUpTestSuite();
        db->exec(QStringLiteral(
            "CREATE SCHEMA a; CREATE SCHEMA b; CREATE TABLE a.t (x int PRIMARY KEY, y int); CREATE INDEX t_y ON a.t (y);"
            "CREATE TABLE b.u (x int); CREATE FUNCTION a.f(int) RETURNS int LANGUAGE sql AS 'SELECT 1';"
            "CREATE FUNCTION a.f(text) RETURNS int LANGUAGE sql AS 'SELECT 2';"
            "CREATE TABLE public.names (owner text, object_name text, object_type text, script_name text);"
            "INSERT INTO public.names VALUES ('a', 't', 'TABLE', 'create_t.sql'), ('b', 'u', 'TABLE', '../../u.sql')"));
    }
    void SetUp() override
    {
        ConnectionTest::SetUp();
        Option.UseLowerName = false;
        out = tmp.filePath(QStringLiteral("out")) + QLatin1Char('/');
        RegisterObjectEditor(otTable, {}, [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            writeLine(o, a, s, "TABLE");
        });
        RegisterObjectEditor(otIndex, {}, [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            writeLine(o, a, s, "INDEX");
        });
        RegisterObjectEditor(otFunction, {}, [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
            writeLine(o, a, s, "FUNCTION");
        });
        SetScriptOptionDialog([this](TktDBForm *, QString &path, QString &table) {
            ScriptOption = TScriptOption();
            ScriptOption.Grant = false;
            ScriptOption.Owner = 0;
            if (options)
                options();
            path = ScriptOption.OneScript ? out + QStringLiteral("all.sql") : out;
            table = nameTable;
            return true;
        });
    }
    void TearDown() override
    {
        for (TObjType code : {otTable, otIndex, otFunction})
            RegisterObjectEditor(code, {}, {});
        SetScriptOptionDialog({});
        ScriptOption = TScriptOption();
        ConnectionTest::TearDown();
    }
    // A logon with the frame shown and active, so that Esc reaches the loops; null when
    // either failed.
    TfrmObject *logonActive()
    {
        TfrmObject *w = logon();
        whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
        showFrame();
        frame->activateWindow();
        return w && QTest::qWaitForWindowActive(frame.get()) ? w : nullptr;
    }
    // Runs the output over every object of each tree node (a path of captions).
    void run(TfrmObject *w, const QList<QStringList> &nodes)
    {
        for (const QStringList &node : nodes) {
            ASSERT_TRUE(showObjects(w, node));
            ASSERT_GT(w->lstObject->topLevelItemCount(), 0) << node.join('/').toStdString();
            w->lstObject->selectAll();
            w->Action(QStringLiteral("actScript"))->trigger();
            EXPECT_EQ(sink.last().Text, QStringLiteral("スクリプトが出力されました。"));
            EXPECT_EQ(w->SelectedObjectCount(), 0);
        }
    }
    // The lines of the one file a run over every object of Schema writes, without the oids
    // the test's writers add to routines.
    QStringList oneFileLines(TfrmObject *w, const char *Schema)
    {
        options = [] { ScriptOption.OneScript = true; };
        run(w, {{Schema}});
        QStringList lines = files().value("all.sql");
        for (QString &line : lines)
            line.remove(QRegularExpression(QStringLiteral("/\\d+;$")));
        return lines;
    }
    // Every file written, relative to the output folder, with its lines that are not
    // grants of the owner (which name the test's superuser).
    QMap<QString, QStringList> files() const
    {
        QMap<QString, QStringList> map;
        QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QStringList lines;
            for (const QString &line : LoadLinesFromFile(path))
                if (!line.contains(QLatin1String(" TO ")) || line.contains(QLatin1String("public")))
                    lines << line;
            lines.removeAll(QStringLiteral(";"));
            map.insert(path.mid(out.size()), lines);
        }
        return map;
    }
};

TEST_F(ScriptOutput, AFileForEachObjectByLayout)
{
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    const QString f1 = db->scalar(QStringLiteral("SELECT 'a.f(integer)'::regprocedure::oid"));
    const QString f2 = db->scalar(QStringLiteral("SELECT 'a.f(text)'::regprocedure::oid"));
    // The key's index goes with its table; the two functions f share one file, each after
    // the setting that lets its body name what is not there yet.
    options = [] { ScriptOption.Dir = true; };
    run(w, {{"a"}});
    const QMap<QString, QStringList> first = files();
    EXPECT_EQ(first.value("a/TABLE/t.SQL"), QStringList({"CREATE TABLE a.t;"}));
    EXPECT_EQ(first.value("a/INDEX/t_y.SQL"), QStringList({"CREATE INDEX a.t_y;"}));
    EXPECT_FALSE(first.contains("a/INDEX/t_pkey.SQL"));
    QStringList functions = first.value("a/FUNCTION/f.SQL");
    functions.sort();
    QStringList expected = {"CREATE FUNCTION a.f/" + f1 + ";", "CREATE FUNCTION a.f/" + f2 + ";",
                            "SET check_function_bodies = false", "SET check_function_bodies = false"};
    expected.sort();
    EXPECT_EQ(functions, expected);

    // Kind then schema, a script-name table (whose names stay in the folder), grants of
    // each schema in one file: the second run overwrites what the first wrote.
    QDir(out).removeRecursively();
    w->btnTree2->click();
    nameTable = QStringLiteral("public.names");
    options = [] {
        ScriptOption.Dir = true;
        ScriptOption.Grant = true;
        ScriptOption.GrantMode = 2;
    };
    run(w, {{"TABLE", "a"}, {"INDEX", "a"}, {"FUNCTION", "a"}, {"TABLE", "b"}});
    run(w, {{"TABLE", "b"}});
    const QMap<QString, QStringList> written = files();
    EXPECT_EQ(written.value("TABLE/a/create_t.sql"), QStringList({"CREATE TABLE a.t;"}));
    EXPECT_EQ(written.value("TABLE/b/_....u.sql"), QStringList({"CREATE TABLE b.u;"}));
    QStringList grants = written.value("FUNCTION/_GRANT.SQL");
    grants.sort();
    EXPECT_EQ(grants,
              QStringList({"GRANT EXECUTE ON FUNCTION a.f(int4) TO public", "GRANT EXECUTE ON FUNCTION a.f(text) TO public"}));
    EXPECT_TRUE(written.contains("TABLE/_GRANT.SQL"));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("u.sql"))));
}

// An object dropped after the list was read writes nothing: its file from an earlier run
// keeps its bytes, and the end message names the object; the other objects are written.
TEST_F(ScriptOutput, AnObjectGoneMeanwhileLeavesItsFileAsItWas)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA gone_s; CREATE TABLE gone_s.gone (x int);"
                                        " CREATE TABLE gone_s.kept (x int)")));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    run(w, {{"gone_s"}});
    const QMap<QString, QStringList> first = files();
    QString goneFile;
    for (auto f = first.cbegin(); f != first.cend(); ++f)
        if (f.value() == QStringList{QStringLiteral("CREATE TABLE gone_s.gone;")})
            goneFile = out + f.key();
    ASSERT_FALSE(goneFile.isEmpty());
    const QByteArray before = QByteArray(278, 'x');
    {
        QFile file(goneFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    ASSERT_TRUE(showObjects(w, {QStringLiteral("gone_s")}));
    w->lstObject->selectAll();
    ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE gone_s.gone")));
    w->Action(QStringLiteral("actScript"))->trigger();
    QFile file(goneFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_TRUE(sink.last().Text.startsWith(QStringLiteral("次のオブジェクトのスクリプトは出力されませんでした。\n")));
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("gone_s.gone"))) << sink.last().Text.toStdString();
    EXPECT_FALSE(sink.last().Text.contains(QStringLiteral("kept")));
}

// Esc after the first object: the end says the run was stopped and how many objects it
// left unwritten, which stay selected.
TEST_F(ScriptOutput, EscSaysHowManyObjectsWereNotWritten)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA esc_s; CREATE TABLE esc_s.t1 (x int);"
                                        " CREATE TABLE esc_s.t2 (x int); CREATE TABLE esc_s.t3 (x int)")));
    TfrmObject *w = logonActive();
    ASSERT_TRUE(w);
    int written = 0;
    RegisterObjectEditor(otTable, {}, [w, &written](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
        writeLine(o, a, s, "TABLE");
        if (++written == 1) {
            testsupport::keyToSoon(w, Qt::Key_Escape);
            QThread::msleep(150);
        }
    });
    ASSERT_TRUE(showObjects(w, {"esc_s", "TABLE"}));
    w->lstObject->selectAll();
    w->Action(QStringLiteral("actScript"))->trigger();
    EXPECT_EQ(written, 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("処理を中断しました。2 個のオブジェクトは出力していません。"));
    EXPECT_EQ(w->SelectedObjectCount(), 2);
}

// Esc while the second object's script waits on a lock another session holds: the wait
// is cancelled, that object is named as not written and the run stops; the end says so
// and how many objects were never tried, which stay selected with it. What was written
// stays.
TEST_F(ScriptOutput, EscWhileAReadWaitsSaysHowManyObjectsWereNotWritten)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA wait_s; CREATE TABLE wait_s.t1 (x int);"
                                        " CREATE TABLE wait_s.t2 (x int); CREATE TABLE wait_s.t3 (x int)")));
    PGconn *other = PQconnectdb(db->conninfo().constData());
    const auto finish = qScopeGuard([other] { PQfinish(other); });
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    PQclear(PQexec(other, "BEGIN; LOCK TABLE wait_s.t2 IN ACCESS EXCLUSIVE MODE"));
    TfrmObject *w = logonActive();
    ASSERT_TRUE(w);
    RegisterObjectEditor(otTable, {}, [w](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
        // The script reads the table itself, as a sequence's script reads its state.
        if (a.ObjectName == QLatin1String("t2")) {
            testsupport::keyToSoon(w, Qt::Key_Escape);
            o->dbsMain.ExecSQL(QStringLiteral("SELECT count(*) FROM wait_s.t2"));
        }
        writeLine(o, a, s, "TABLE");
    });
    ASSERT_TRUE(showObjects(w, {"wait_s", "TABLE"}));
    w->lstObject->selectAll();
    w->Action(QStringLiteral("actScript"))->trigger();
    PQclear(PQexec(other, "ROLLBACK"));
    EXPECT_EQ(sink.last().Text, QStringLiteral("処理を中断しました。1 個のオブジェクトは出力していません。\n"
                                               "次のオブジェクトのスクリプトは出力されませんでした。\nTABLE wait_s.t2"));
    QStringList selected;
    for (QTreeWidgetItem *item : w->SelectedItems())
        selected << item->text(0);
    EXPECT_EQ(selected, (QStringList{"t2", "t3"}));
    EXPECT_EQ(files().keys(), QStringList{QStringLiteral("t1.SQL")});
}

TEST_F(ScriptOutput, OneFileOverwrittenOrAppended)
{
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    for (bool sameName : {true, false}) {
        SCOPED_TRACE(sameName);
        QDir(out).removeRecursively();
        options = [sameName] {
            ScriptOption.OneScript = true;
            ScriptOption.SameName = sameName;
            ScriptOption.Grant = true;
            ScriptOption.GrantMode = 1;
        };
        run(w, {{"b"}});
        run(w, {{"b"}});
        const QStringList once = {"CREATE TABLE b.u;"};
        EXPECT_EQ(files(), (QMap<QString, QStringList>{{"all.sql", sameName ? once : once + once}}));
    }
}

TEST_F(ScriptOutput, TenTimesTheObjectsTakeAsManyStatements)
{
    QString sql = QStringLiteral("CREATE SCHEMA few; CREATE SCHEMA many;");
    for (const auto &[schema, count] : {std::pair{"few", 2}, std::pair{"many", 20}})
        for (int i = 0; i < count; ++i)
            sql += QStringLiteral("CREATE TABLE %1.t%2 (x int); GRANT SELECT ON %1.t%2 TO PUBLIC;"
                                  "CREATE VIEW %1.v%2 AS SELECT 1 AS one; CREATE SEQUENCE %1.s%2;"
                                  "CREATE FUNCTION %1.f%2(int) RETURNS int LANGUAGE sql AS 'SELECT 1';")
                       .arg(QLatin1String(schema))
                       .arg(i);
    ASSERT_TRUE(db->exec(sql));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    options = [] {
        ScriptOption.OneScript = true;
        ScriptOption.SameName = true;
        ScriptOption.Grant = true;
    };
    // Also with a script-name table, whose names are read for all objects at once.
    for (const QString &table : {QString(), QStringLiteral("public.names")}) {
        nameTable = table;
        qsizetype statements[2] = {};
        for (int n : {0, 1}) {
            const QString schema = QLatin1String(n == 0 ? "few" : "many");
            w->dbsMain.SetTraceEnabled(true);
            w->dbsMain.ClearTrace();
            run(w, {{schema}});
            statements[n] = w->dbsMain.TraceTexts().size();
            w->dbsMain.SetTraceEnabled(false);
            // Whether the objects are members of an extension is asked by the schema
            // written, not object by object: the lookup reads the database's few members,
            // however many objects the script writes.
            QList<QStringList> lookups;
            for (const TDBTraceEntry &entry : w->dbsMain.Trace())
                if (entry.sql.contains(QLatin1String("pg_catalog.pg_extension")))
                    lookups << entry.params;
            EXPECT_EQ(lookups, QList<QStringList>{{TextArrayLiteral({schema})}}) << schema.toStdString();
        }
        EXPECT_EQ(statements[1], statements[0]) << table.toStdString();
    }
    const QStringList written = files().value("all.sql");
    // Every object's grants are there: the owner's (left out here) and PUBLIC's.
    const struct {
        const char *Pattern;
    } grants[] = {{"^GRANT SELECT ON TABLE many\\.t\\d+ TO public$"},
                  {"^GRANT EXECUTE ON FUNCTION many\\.f\\d+\\(int4\\) TO public$"}};
    for (const auto &g : grants)
        EXPECT_EQ(written.filter(QRegularExpression(QLatin1String(g.Pattern))).size(), 20) << g.Pattern;
}

// Into one file, what an object needs comes before it (the table a foreign key
// references, the function a default calls), and the list's order stays where nothing
// depends.
TEST_F(ScriptOutput, OneFileWritesWhatAnObjectNeedsBeforeIt)
{
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SCHEMA ord; CREATE FUNCTION ord.f() RETURNS int LANGUAGE sql AS 'SELECT 1';"
        "CREATE TABLE ord.b_target (x int PRIMARY KEY); CREATE TABLE ord.a_ref (x int REFERENCES ord.b_target);"
        "CREATE TABLE ord.c_def (x int DEFAULT ord.f()); CREATE TABLE ord.d_plain (x int);"
        "CREATE INDEX a_ref_x ON ord.a_ref (x)")));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    const QStringList lines = oneFileLines(w, "ord");
    // The list has them by name: a_ref, a_ref_x, b_target, c_def, d_plain, f; the file
    // first lets a function's body name what comes after it.
    EXPECT_EQ(lines, QStringList({"SET check_function_bodies = false", "CREATE TABLE ord.b_target;",
                                  "CREATE TABLE ord.a_ref;", "CREATE INDEX ord.a_ref_x;", "CREATE FUNCTION ord.f",
                                  "CREATE TABLE ord.c_def;", "CREATE TABLE ord.d_plain;"}));
}

// A member of an extension, beside its twin of each twin name that is no member: the one
// file makes the extension once, before what comes after the member, in place of the
// member's CREATE; the twin is written as itself. Members of each kind are found: a
// table, a function, a type.
TEST_F(ScriptOutput, AMemberOfAnExtensionIsWrittenAsTheExtensionBesideItsTwin)
{
    RegisterObjectEditor(otType, {}, [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
        writeLine(o, a, s, "TYPE");
    });
    const auto unregister = qScopeGuard([] { RegisterObjectEditor(otType, {}, {}); });
    // A table's row type takes its name: the types have a schema of their own.
    ASSERT_TRUE(db->exec(
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS file_fdw; CREATE SCHEMA ext_tw; CREATE SCHEMA ext_ty")));
    for (const QString &n : testdb::twinNameSet())
        ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE ext_tw.%1 (v int); CREATE TYPE ext_ty.%1 AS ENUM ('a'); "
                                            "CREATE FUNCTION ext_tw.%1(int) RETURNS int LANGUAGE sql AS 'SELECT 1'")
                                 .arg(testdb::exactIdent(n))));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    const struct {
        const char *Kind, *Schema, *Member, *End;
    } kinds[] = {{"TABLE", "ext_tw", "TABLE %1", ";"}, {"FUNCTION", "ext_tw", "FUNCTION %1(int)", ""},
                 {"TYPE", "ext_ty", "TYPE %1", ";"}};
    for (const testdb::TwinName &t : testdb::twinNames()) {
        SCOPED_TRACE(t.label);
        const auto memberOf = [&t](const auto &k) {
            return QLatin1String(k.Member).arg(QLatin1String(k.Schema) + QLatin1Char('.') + testdb::exactIdent(t.name));
        };
        for (const auto &k : kinds)
            ASSERT_TRUE(db->exec(QStringLiteral("ALTER EXTENSION file_fdw ADD ") + memberOf(k)));
        const auto release = qScopeGuard([&] {
            for (const auto &k : kinds)
                db->exec(QStringLiteral("ALTER EXTENSION file_fdw DROP ") + memberOf(k));
        });
        for (const char *schema : {"ext_tw", "ext_ty"}) {
            QDir(out).removeRecursively();
            const QStringList lines = oneFileLines(w, schema);
            EXPECT_EQ(lines.count(QStringLiteral("CREATE EXTENSION IF NOT EXISTS file_fdw WITH SCHEMA public")), 1)
                << schema;
            for (const auto &k : kinds) {
                if (qstrcmp(k.Schema, schema) != 0)
                    continue;
                const QString head = QStringLiteral("CREATE %1 %2.").arg(QLatin1String(k.Kind), QLatin1String(schema));
                EXPECT_FALSE(lines.contains(head + t.name + QLatin1String(k.End))) << k.Kind;
                EXPECT_TRUE(lines.contains(head + t.twin + QLatin1String(k.End))) << k.Kind;
            }
        }
    }
}

// A partitioned index comes after every partition of its table, its partitions' own
// partitions too, which its script attaches; a table comes before the function its check
// calls when that function takes the table's row (the run adds the check at its end).
TEST_F(ScriptOutput, APartitionedIndexAfterItsPartitionsAndACheckedTableBeforeItsFunction)
{
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SCHEMA pidx; CREATE TABLE pidx.z_parent (a int) PARTITION BY RANGE (a);"
        "CREATE TABLE pidx.z_part1 PARTITION OF pidx.z_parent FOR VALUES FROM (0) TO (10);"
        "CREATE TABLE pidx.z_part2 PARTITION OF pidx.z_parent FOR VALUES FROM (10) TO (20) PARTITION BY RANGE (a);"
        "CREATE TABLE pidx.\"z_part2;1\" PARTITION OF pidx.z_part2 FOR VALUES FROM (10) TO (15);"
        "CREATE INDEX a_idx ON ONLY pidx.z_parent (a); CREATE INDEX ON pidx.z_part1 (a);"
        "ALTER INDEX pidx.a_idx ATTACH PARTITION pidx.z_part1_a_idx;"
        "CREATE TABLE pidx.a_cct (f1 int);"
        "CREATE FUNCTION pidx.b_ccf(pidx.a_cct) RETURNS bool LANGUAGE sql AS 'SELECT $1.f1 > 0';"
        "ALTER TABLE pidx.a_cct ADD CONSTRAINT a_cct_check CHECK (pidx.b_ccf(a_cct.*))")));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    const QStringList lines = oneFileLines(w, "pidx");
    const auto at = [&lines](const char *Line) { return lines.indexOf(QString::fromUtf8(Line)); };
    const std::string written = lines.join('\n').toStdString();
    ASSERT_GE(at("CREATE INDEX pidx.a_idx;"), 0) << written;
    for (const char *partition :
         {"CREATE TABLE pidx.z_part1;", "CREATE TABLE pidx.z_part2;", "CREATE TABLE pidx.z_part2;1;"})
        EXPECT_LT(at(partition), at("CREATE INDEX pidx.a_idx;")) << partition << "\n" << written;
    ASSERT_GE(at("CREATE FUNCTION pidx.b_ccf"), 0) << written;
    EXPECT_LT(at("CREATE TABLE pidx.a_cct;"), at("CREATE FUNCTION pidx.b_ccf")) << written;
}

// What a part written by its whole needs comes before the whole, also when the part is
// selected as an object of its own: a view reads its tables through its rule "_RETURN",
// which the list shows beside the view, and the index of an exclusion constraint calls
// the function of its expression.
TEST_F(ScriptOutput, WhatAPartNeedsComesBeforeTheWholeThatWritesIt)
{
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SCHEMA parts; CREATE TABLE parts.z_read (x int); CREATE VIEW parts.a_view AS SELECT x FROM parts.z_read;"
        "CREATE FUNCTION parts.y_key(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT $1';"
        "CREATE TABLE parts.b_keyed (x int, EXCLUDE USING btree (parts.y_key(x) WITH =))")));
    RegisterObjectEditor(otView, {}, [](TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s) {
        writeLine(o, a, s, "VIEW");
    });
    const auto unregister = qScopeGuard([] { RegisterObjectEditor(otView, {}, {}); });
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    const QStringList lines = oneFileLines(w, "parts");
    const auto at = [&lines](const char *Line) { return lines.indexOf(QLatin1String(Line)); };
    const std::string written = lines.join('\n').toStdString();
    ASSERT_GE(at("CREATE VIEW parts.a_view;"), 0) << written;
    EXPECT_LT(at("CREATE TABLE parts.z_read;"), at("CREATE VIEW parts.a_view;")) << written;
    EXPECT_LT(at("CREATE FUNCTION parts.y_key"), at("CREATE TABLE parts.b_keyed;")) << written;
    // The rule itself writes nothing.
    EXPECT_EQ(lines.filter(QStringLiteral("_RETURN")), QStringList());
}

// A long list is scrolled to the object at hand when the list is painted, not for every
// object, and ends with the last object in view; the file holds every object in order.
TEST_F(ScriptOutput, ALongListFollowsTheRunWithoutScrollingForEachObject)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA long_list; DO $$ BEGIN FOR i IN 1..300 LOOP "
                                        "EXECUTE format('CREATE TABLE long_list.t%s (x int)', to_char(i, 'FM000')); "
                                        "END LOOP; END $$")));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    ASSERT_TRUE(showObjects(w, {"long_list", "TABLE"}));
    ASSERT_EQ(w->lstObject->topLevelItemCount(), 300);
    QTreeWidgetItem *last = w->lstObject->topLevelItem(299);
    ASSERT_FALSE(w->lstObject->visualItemRect(last).intersects(w->lstObject->viewport()->rect()));
    int scrolls = 0;
    QObject::connect(w->lstObject->verticalScrollBar(), &QScrollBar::valueChanged, w, [&scrolls] { ++scrolls; });
    options = [] { ScriptOption.OneScript = true; };
    w->lstObject->selectAll();
    w->Action(QStringLiteral("actScript"))->trigger();
    EXPECT_EQ(sink.last().Text, QStringLiteral("スクリプトが出力されました。"));
    EXPECT_EQ(w->SelectedObjectCount(), 0);
    // Scrolling for every object moves the list some 280 times.
    EXPECT_LT(scrolls, 30);
    EXPECT_TRUE(w->lstObject->visualItemRect(last).intersects(w->lstObject->viewport()->rect()));
    const QStringList lines = files().value("all.sql");
    ASSERT_EQ(lines.size(), 300);
    EXPECT_EQ(lines.first(), "CREATE TABLE long_list.t001;");
    EXPECT_EQ(lines.last(), "CREATE TABLE long_list.t300;");
}

} // namespace
