// The source editor on the test server: the CREATE text of every kind of type, of
// functions and procedures, with the script option's schema prefix on the header only;
// captions of overloaded functions; compiles that keep a body byte for byte, stop on a
// syntax error with its line selected, close the window when the signature changed, and
// re-create a type with its privileges and comment; drop; a new function from its template.
#include "relations/ddlexecfixture.h"
#include "support/pgdump.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "connection/objeditors.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "programs/fsource.h"
#include "programs/programs.h"
#include "programs/sourcesql.h"
#include "relations/fddlprev.h"

#include <QBuffer>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

class SourceEditor : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        db->exec(uR"sql(
            CREATE SCHEMA s;
            CREATE TYPE s.mood AS ENUM ('sad', 'it''s', E'back\\slash');
            CREATE TYPE s.pair AS (a int, b varchar(10), a_very_long_attribute_name_past_30 numeric(5,2));
            CREATE TYPE s.empty AS ();
            CREATE TYPE s.fr AS RANGE (subtype = float8, subtype_diff = float8mi);
            CREATE TYPE s.sh;
            CREATE TYPE s.b;
            CREATE FUNCTION s.b_in(cstring) RETURNS s.b LANGUAGE internal IMMUTABLE STRICT AS 'int4in';
            CREATE FUNCTION s.b_out(s.b) RETURNS cstring LANGUAGE internal IMMUTABLE STRICT AS 'int4out';
            CREATE TYPE s.b (INPUT = s.b_in, OUTPUT = s.b_out, INTERNALLENGTH = 4, PASSEDBYVALUE,
                             ALIGNMENT = int4, DEFAULT = '7');
            CREATE DOMAIN s.dom AS int CHECK (VALUE > 0);
            CREATE FUNCTION s.add(a integer, b integer DEFAULT 1) RETURNS integer LANGUAGE sql IMMUTABLE
                AS $$SELECT a + b$$;
            CREATE FUNCTION s.add(t text) RETURNS text LANGUAGE sql AS $$SELECT t$$;
            CREATE FUNCTION s.fact(n integer) RETURNS integer LANGUAGE plpgsql AS $$
            BEGIN
              RETURN CASE WHEN n <= 1 THEN 1 ELSE n * s.fact(n - 1) END;
            END$$;
            CREATE PROCEDURE s.note(msg text) LANGUAGE plpgsql AS $$BEGIN RAISE NOTICE '%', msg; END$$;
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterProgramEditors();
    }
    void TearDown() override
    {
        for (TfrmSource *e : editors()) {
            e->SetModified(false);
            e->Release();
        }
        DDLExecTest::TearDown();
    }
    QList<TfrmSource *> editors() const
    {
        QList<TfrmSource *> list;
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *e = qobject_cast<TfrmSource *>(child))
                list.append(e);
        return list;
    }
    static int oid(const QString &signature)
    {
        return db->scalar(u"SELECT "_s + QuoteLiteral(signature) + u"::regprocedure::oid"_s).toInt();
    }
    TfrmSource *open(int code, const QString &schema, const QString &name, int procOid = -1)
    {
        return qobject_cast<TfrmSource *>(conn->OpenObject(code, schema, name, omSource, false, 0, procOid, {}));
    }
    QString exported(int code, const QString &schema, const QString &name, int procOid = -1)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(code, schema, name, buffer, {}, {}, procOid, {});
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    static QString prosrc(const QString &signature)
    {
        return db->scalar(u"SELECT prosrc FROM pg_proc WHERE oid = "_s + QuoteLiteral(signature)
                          + u"::regprocedure"_s);
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Replaces the editor's text as a user's edit does (an undoable change).
    static void edit(TfrmSource *e, const QString &from, const QString &to)
    {
        const QString text = e->txtSource->GetText();
        e->txtSource->SelectAll();
        e->txtSource->ReplaceSel(QString(text).replace(from, to));
    }
    static QString crlf(const QStringList &lines) { return lines.join(u"\r\n"_s) + u"\r\n"_s; }

    // The editor active with its text focused and the selection over From (a caret at
    // its end when Caret; up to the end of Through after it when given), as the user
    // leaves it before typing.
    bool focusText(TfrmSource *E, const QString &From, bool Caret = false, const QString &Through = QString())
    {
        if (!activate(E))
            return false;
        testsupport::click(E->txtSource);
        const QString text = E->txtSource->GetText();
        const qsizetype at = text.indexOf(From);
        const qsizetype through = Through.isEmpty() ? at + From.size() : text.indexOf(Through, at) + Through.size();
        if (at < 0 || through < at)
            return false;
        E->txtSource->SetSel(int(at + (Caret ? From.size() : 0)), int(through));
        return QTest::qWaitFor([E] { return QApplication::focusWidget() == E->txtSource; }, testsupport::kActiveWaitMs);
    }
    // The statement of the page whose line holds From, through the line ";" after it, deleted
    // by the Delete key.
    bool deleteStatement(TfrmSource *E, const QString &From)
    {
        const QString text = E->txtSource->GetText();
        const qsizetype found = text.indexOf(From);
        if (found < 0 || text.indexOf(u"\n;"_s, found) < 0)
            return false;
        const QString statement = text.mid(text.lastIndexOf(u'\n', found) + 1);
        if (!focusText(E, statement.left(statement.indexOf(u"\n;"_s) + 3)))
            return false;
        testsupport::keyTo(E, Qt::Key_Delete);
        return !E->txtSource->GetText().contains(From);
    }
    // 作成 pressed with the DDL preview on: the text it showed (empty when none showed),
    // started with its OK button.
    QString compileByClick(TfrmSource *E)
    {
        const QString shown = DDLExecTest::compileByClick(E->findChild<QWidget *>(u"btnCompile"_s));
        settle();
        return shown;
    }
};

TEST_F(SourceEditor, ScriptsOfEveryKindOfType)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const struct {
        const char *type;
        QStringList expected;
    } cases[] = {
        {"mood", {u"CREATE TYPE s.mood"_s, u"AS ENUM ("_s, u"    'sad',"_s, u"    'it''s',"_s,
                  u"    E'back\\\\slash'"_s, u")"_s, u";"_s}},
        {"pair", {u"CREATE TYPE s.pair"_s, u"AS ("_s, u"    a                             integer,"_s,
                  u"    b                             character varying(10),"_s,
                  u"    a_very_long_attribute_name_past_30 numeric(5,2)"_s, u")"_s, u";"_s}},
        {"empty", {u"CREATE TYPE s.empty"_s, u"AS ("_s, u")"_s, u";"_s}},
        {"fr", {u"CREATE TYPE s.fr"_s, u"AS RANGE ("_s, u"    SUBTYPE = double precision"_s,
                u"  , SUBTYPE_OPCLASS = float8_ops"_s, u"  , SUBTYPE_DIFF = float8mi"_s,
                u"  , MULTIRANGE_TYPE_NAME = s.fr_multirange"_s, u")"_s, u";"_s}},
        {"sh", {u"CREATE TYPE s.sh"_s, u";"_s}},
        {"b", {u"CREATE TYPE s.b"_s, u"("_s, u"    INPUT = s.b_in"_s, u"  , OUTPUT = s.b_out"_s,
               u"  , INTERNALLENGTH = 4"_s, u"  , PASSEDBYVALUE"_s, u"  , ALIGNMENT = int4"_s,
               u"  , STORAGE = plain"_s, u"  , CATEGORY = 'U'"_s, u"  , PREFERRED = FALSE"_s,
               u"  , DEFAULT = '7'"_s, u"  , DELIMITER = ','"_s, u"  , COLLATABLE = FALSE"_s, u")"_s, u";"_s}},
        // A domain is written as one, with its base type and checks.
        {"dom", {u"CREATE DOMAIN s.dom"_s, u"    AS integer"_s, u"    CONSTRAINT dom_check CHECK ((VALUE > 0))"_s,
                 u";"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exported(otType, u"s"_s, QString::fromUtf8(c.type)),
                  c.expected.isEmpty() ? QString() : crlf(c.expected))
            << c.type;
    // The written texts are the types again: replayed after the types are dropped, the
    // server holds the same definitions.
    const QString before = db->scalar(
        u"SELECT string_agg(t.typname || ':' || coalesce((SELECT string_agg(enumlabel, ',' ORDER BY enumsortorder)"
        " FROM pg_enum WHERE enumtypid = t.oid), '') || ':' || coalesce((SELECT string_agg(attname || ' ' ||"
        " format_type(atttypid, atttypmod), ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = t.typrelid"
        " AND attnum > 0), ''), ';' ORDER BY t.typname) FROM pg_type t WHERE t.typnamespace = 's'::regnamespace"
        " AND t.typname IN ('mood', 'pair', 'fr')"_s);
    const QString replay = exported(otType, u"s"_s, u"mood"_s) + exported(otType, u"s"_s, u"pair"_s)
                           + exported(otType, u"s"_s, u"fr"_s);
    ASSERT_TRUE(db->exec(u"DROP TYPE s.mood, s.pair, s.fr"_s));
    for (const QString &statement : replay.split(u"\r\n;\r\n"_s, Qt::SkipEmptyParts))
        EXPECT_TRUE(db->exec(statement)) << statement.toStdString();
    EXPECT_EQ(db->scalar(
                  u"SELECT string_agg(t.typname || ':' || coalesce((SELECT string_agg(enumlabel, ',' ORDER BY "
                  "enumsortorder) FROM pg_enum WHERE enumtypid = t.oid), '') || ':' || coalesce((SELECT "
                  "string_agg(attname || ' ' || format_type(atttypid, atttypmod), ',' ORDER BY attnum) FROM "
                  "pg_attribute WHERE attrelid = t.typrelid AND attnum > 0), ''), ';' ORDER BY t.typname) FROM "
                  "pg_type t WHERE t.typnamespace = 's'::regnamespace AND t.typname IN ('mood', 'pair', 'fr')"_s),
              before);
}

TEST_F(SourceEditor, RoutineScriptsRequalifyTheHeaderOnly)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const int fact = oid(u"s.fact(integer)"_s);
    const QString definition = db->scalar(u"SELECT pg_get_functiondef("_s + QString::number(fact) + u")"_s);
    const struct {
        const char *what;
        int owner;
        QString header;
    } cases[] = {
        {"always", 0, u"CREATE OR REPLACE FUNCTION s.fact(n integer)"_s},
        {"never", 2, u"CREATE OR REPLACE FUNCTION fact(n integer)"_s},
    };
    for (const auto &c : cases) {
        const ScopedValue owner(ScriptOption.Owner, c.owner);
        QStringList lines = definition.split(u'\n');
        lines.removeLast();
        lines[0] = c.header;
        lines << u";"_s;
        // The recursive call in the body keeps its qualifier.
        EXPECT_EQ(exported(otFunction, u"s"_s, u"fact"_s, fact), crlf(lines)) << c.what;
    }
    const QString procedure = exported(otProcedure, u"s"_s, u"note"_s, oid(u"s.note(text)"_s));
    EXPECT_TRUE(procedure.startsWith(u"CREATE OR REPLACE PROCEDURE s.note(IN msg text)\r\n"_s))
        << procedure.toStdString();
    EXPECT_TRUE(procedure.endsWith(u"$procedure$\r\n;\r\n"_s)) << procedure.toStdString();
}

// The script output of a routine reads its definition without building the editor: the
// text is the one the editor's page holds once loaded, byte for byte.
TEST_F(SourceEditor, RoutineScriptOutputIsTheLoadedPage)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA "Odd's";
        CREATE FUNCTION "Odd's"."we""ird"(x text) RETURNS text LANGUAGE plpgsql AS E'BEGIN\r\n  RETURN x;\r\nEND';
    )sql"_s));
    const auto hiddenWindow = [this](int code, const QString &schema, const QString &name, int procOid) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_THROW(TfrmObjectEditor::WriteScript(
                         std::make_unique<TfrmSource>(conn, schema, name, code, procOid, false), buffer),
                     EAbort);
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    };
    const struct {
        int code;
        const char *schema;
        const char *name;
        const char *signature;
    } cases[] = {
        {otFunction, "s", "add", "s.add(integer, integer)"},
        {otFunction, "s", "add", "s.add(text)"},
        {otFunction, "s", "fact", "s.fact(integer)"},
        {otProcedure, "s", "note", "s.note(text)"},
        {otFunction, "Odd's", "we\"ird", "\"Odd's\".\"we\"\"ird\"(text)"},
    };
    for (const int owner : {0, 2}) {
        const ScopedValue prefix(ScriptOption.Owner, owner);
        for (const auto &c : cases) {
            const QString schema = QString::fromUtf8(c.schema);
            const QString name = QString::fromUtf8(c.name);
            const int procOid = oid(QString::fromUtf8(c.signature));
            const QString script = exported(c.code, schema, name, procOid);
            EXPECT_FALSE(script.isEmpty()) << c.signature;
            EXPECT_EQ(script, hiddenWindow(c.code, schema, name, procOid)) << c.signature << " " << owner;
        }
    }
}

// Read ahead for a run over many routines (overloads, odd names, procedures and functions
// together), each routine writes the text it writes alone, without a statement of its own.
TEST_F(SourceEditor, RoutineReadAheadWritesTheSameTextWithoutStatementsPerRoutine)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA "P;""x";
        CREATE FUNCTION "P;""x"."日本"(x text, y int DEFAULT 2) RETURNS text LANGUAGE sql AS $$SELECT x || y$$;
        CREATE FUNCTION "P;""x"."日本"(x int) RETURNS int LANGUAGE sql AS $$SELECT x$$;
        CREATE PROCEDURE "P;""x"."Mixed Case"(INOUT a int) LANGUAGE plpgsql AS $$BEGIN a := a + 1; END$$;
        COMMENT ON PROCEDURE "P;""x"."Mixed Case"(int) IS 'it''s noted';
    )sql"_s));
    const struct {
        int code;
        const char *schema;
        const char *name;
        const char *signature;
    } cases[] = {
        {otFunction, "s", "add", "s.add(integer, integer)"},
        {otFunction, "s", "add", "s.add(text)"},
        {otFunction, "s", "fact", "s.fact(integer)"},
        {otProcedure, "s", "note", "s.note(text)"},
        {otFunction, "P;\"x", "日本", "\"P;\"\"x\".\"日本\"(text, integer)"},
        {otFunction, "P;\"x", "日本", "\"P;\"\"x\".\"日本\"(integer)"},
        {otProcedure, "P;\"x", "Mixed Case", "\"P;\"\"x\".\"Mixed Case\"(integer)"},
    };
    for (const int owner : {0, 2}) {
        const ScopedValue prefix(ScriptOption.Owner, owner);
        QList<TObjectEditorArgs> objects;
        QStringList alone;
        for (const auto &c : cases) {
            TObjectEditorArgs args;
            args.ObjectType = c.code;
            args.Schema = QString::fromUtf8(c.schema);
            args.ObjectName = QString::fromUtf8(c.name);
            args.OID = oid(QString::fromUtf8(c.signature));
            objects << args;
            alone << exported(c.code, args.Schema, args.ObjectName, int(args.OID));
            EXPECT_TRUE(alone.last().startsWith(u"CREATE OR REPLACE "_s)) << c.signature;
        }
        conn->dbsMain.SetTraceEnabled(true);
        conn->dbsMain.ClearTrace();
        {
            const TScriptPrefetch prefetch(conn, objects);
            const qsizetype ahead = conn->dbsMain.TraceTexts().size();
            // One statement for the procedures, one for the functions, and the run's search
            // path narrowed once (two statements).
            EXPECT_LE(ahead, 4) << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
            for (qsizetype i = 0; i < objects.size(); ++i)
                EXPECT_EQ(exported(objects[i].ObjectType, objects[i].Schema, objects[i].ObjectName,
                                   int(objects[i].OID)),
                          alone[i])
                    << cases[i].signature << " " << owner;
            EXPECT_EQ(conn->dbsMain.TraceTexts().size(), ahead)
                << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
        }
        conn->dbsMain.SetTraceEnabled(false);
    }
}

// Read ahead for a run over many types (enum, composite with and without attributes, one
// with a dropped attribute, range, shell, base, domains with and without clauses,
// commented, quoted and Japanese names in a quoted schema, one that is gone), each type
// writes the text it writes alone, without a statement of its own; the read-ahead takes
// one statement for the kinds and one per detail, at most seven per schema.
TEST_F(SourceEditor, TypeReadAheadWritesTheSameTextWithoutStatementsPerType)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA "Y;""x";
        CREATE TYPE "Y;""x"."型 ""一""" AS ("列""1" int, "日本" text, c numeric(7,3));
        ALTER TYPE "Y;""x"."型 ""一""" DROP ATTRIBUTE "日本";
        CREATE TYPE "Y;""x".labels AS ENUM ('a', 'it''s', '日本');
        COMMENT ON TYPE "Y;""x".labels IS 'kept ''as'' is';
        CREATE TYPE s.ahead_pair AS (x int, y text);
        CREATE DOMAIN "Y;""x"."域 ""d""" AS varchar(9) COLLATE "C" DEFAULT 'x' NOT NULL
            CONSTRAINT "b chk" CHECK (VALUE <> '') CONSTRAINT a_chk CHECK (length(VALUE) < 9);
        COMMENT ON DOMAIN "Y;""x"."域 ""d""" IS 'a domain';
    )sql"_s));
    const struct {
        const char *schema;
        const char *name;
    } cases[] = {
        {"s", "mood"}, {"s", "pair"}, {"s", "empty"}, {"s", "fr"}, {"s", "sh"}, {"s", "b"}, {"s", "ahead_pair"},
        {"s", "dom"}, {"Y;\"x", "型 \"一\""}, {"Y;\"x", "labels"}, {"Y;\"x", "域 \"d\""},
        {"s", "gone meanwhile"},
    };
    for (const int owner : {0, 2}) {
        const ScopedValue prefix(ScriptOption.Owner, owner);
        QList<TObjectEditorArgs> objects;
        QStringList alone;
        for (const auto &c : cases) {
            TObjectEditorArgs args;
            args.ObjectType = otType;
            args.Schema = QString::fromUtf8(c.schema);
            args.ObjectName = QString::fromUtf8(c.name);
            objects << args;
            alone << exported(otType, args.Schema, args.ObjectName);
            EXPECT_EQ(alone.last().isEmpty(), args.ObjectName == u"gone meanwhile"_s) << c.name;
        }
        conn->dbsMain.SetTraceEnabled(true);
        conn->dbsMain.ClearTrace();
        {
            const TScriptPrefetch prefetch(conn, objects);
            // With the run's search path narrowed once (two statements).
            EXPECT_LE(conn->dbsMain.TraceTexts(true).size(), 2 * 7 + 2)
                << conn->dbsMain.TraceTexts(true).join(u"\n"_s).toStdString();
            for (qsizetype i = 0; i < objects.size(); ++i) {
                const qsizetype before = conn->dbsMain.TraceTexts(true).size();
                EXPECT_EQ(exported(otType, objects[i].Schema, objects[i].ObjectName), alone[i])
                    << cases[i].name << " " << owner;
                // Only the type that is not there asks the server.
                EXPECT_EQ(conn->dbsMain.TraceTexts(true).size() > before, objects[i].ObjectName == u"gone meanwhile"_s)
                    << cases[i].name << "\n"
                    << conn->dbsMain.TraceTexts(true).mid(before).join(u"\n"_s).toStdString();
            }
        }
        conn->dbsMain.SetTraceEnabled(false);
    }
}

TEST_F(SourceEditor, CaptionsNameTheArgumentsOfRoutinesOnly)
{
    const ScopedValue lower(Option.UseLowerName, false);
    TfrmSource *two = open(otFunction, u"s"_s, u"add"_s, oid(u"s.add(integer,integer)"_s));
    TfrmSource *one = open(otFunction, u"s"_s, u"add"_s, oid(u"s.add(text)"_s));
    TfrmSource *type = open(otType, u"s"_s, u"mood"_s);
    ASSERT_TRUE(two && one && type);
    EXPECT_NE(one, two);
    EXPECT_TRUE(two->windowTitle().startsWith(u"FUNCTION - s.add(int4,int4)"_s)) << two->windowTitle().toStdString();
    EXPECT_TRUE(one->windowTitle().startsWith(u"FUNCTION - s.add(text)"_s)) << one->windowTitle().toStdString();
    EXPECT_TRUE(type->windowTitle().startsWith(u"TYPE - s.mood"_s)) << type->windowTitle().toStdString();
    // Opened again: the open window comes forward, nothing new is built.
    EXPECT_EQ(open(otFunction, u"s"_s, u"add"_s, oid(u"s.add(text)"_s)), one);
    EXPECT_EQ(editors().size(), 3);
    EXPECT_FALSE(two->pnlName->isEnabled());
    EXPECT_TRUE(two->pagObject->isTabVisible(two->pagObject->indexOf(two->tabGrant)));
    EXPECT_FALSE(two->Modified());
}

TEST_F(SourceEditor, AMissingObjectOpensNoWindowAndWritesNothing)
{
    ASSERT_TRUE(db->exec(u"CREATE FUNCTION s.vanish() RETURNS int LANGUAGE sql AS 'SELECT 1'"_s));
    const int vanished = oid(u"s.vanish()"_s);
    ASSERT_TRUE(db->exec(u"DROP FUNCTION s.vanish()"_s));
    const struct {
        int code;
        const char *name;
        int procOid;
    } cases[] = {{otFunction, "vanish", vanished}, {otType, "nosuchtype", -1}};
    for (const auto &c : cases) {
        const qsizetype asked = sink.requests().size();
        EXPECT_EQ(exported(c.code, u"s"_s, QString::fromUtf8(c.name), c.procOid), QString()) << c.name;
        EXPECT_EQ(sink.requests().size(), asked) << c.name << ": script output shows nothing";
        EXPECT_EQ(open(c.code, u"s"_s, QString::fromUtf8(c.name), c.procOid), nullptr) << c.name;
        ASSERT_GT(sink.requests().size(), asked) << c.name;
        EXPECT_EQ(sink.last().Text, u"定義情報を読み込めませんでした。"_s) << c.name;
        EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONERROR) << c.name;
    }
    settle();
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(SourceEditor, ABodyRoundTripsByteForByteAndAnEditReachesTheServer)
{
    ASSERT_TRUE(db->exec(uR"sql(CREATE FUNCTION s.body(x text) RETURNS text LANGUAGE plpgsql AS $fn$
DECLARE
  q text := $q$it's "quoted" $$ inside$q$;
BEGIN
	-- 日本語のコメント、タブ付き   
  RETURN x || q || '値';
END
$fn$)sql"_s));
    const QString before = prosrc(u"s.body(text)"_s);
    TfrmSource *e = open(otFunction, u"s"_s, u"body"_s, oid(u"s.body(text)"_s));
    ASSERT_NE(e, nullptr);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_EQ(prosrc(u"s.body(text)"_s), before);

    edit(e, u"'値'"_s, u"'値2'"_s);
    EXPECT_TRUE(e->Modified());
    e->Compile(nullptr);
    settle();
    EXPECT_EQ(prosrc(u"s.body(text)"_s), QString(before).replace(u"'値'"_s, u"'値2'"_s));
    EXPECT_FALSE(e->Modified());
    EXPECT_EQ(editors().size(), 1) << "the signature is the same: the window stays";

    // A body written elsewhere with CR LF line ends comes back with LF ones, as every
    // text the program sends: the lines are the same.
    ASSERT_TRUE(db->exec(u"CREATE FUNCTION s.crlf() RETURNS text LANGUAGE sql AS E'SELECT\\r\\n  ''a''\\r\\n'"_s));
    const QString crlf = prosrc(u"s.crlf()"_s);
    ASSERT_TRUE(crlf.contains(u"\r\n"_s));
    TfrmSource *c = open(otFunction, u"s"_s, u"crlf"_s, oid(u"s.crlf()"_s));
    ASSERT_NE(c, nullptr);
    c->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_EQ(prosrc(u"s.crlf()"_s), QString(crlf).replace(u"\r\n"_s, u"\n"_s));
}

// CREATE OR REPLACE forgets that a routine depends on an extension: a function and a
// procedure edited in the editor keep the mark, which the page shows where the user edits,
// and their twins are left alone.
TEST_F(SourceEditor, AnEditedRoutineStillDependsOnItsExtension)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE FUNCTION s.marked(a int) RETURNS int LANGUAGE sql AS 'SELECT a + 1';
        CREATE FUNCTION s."""marked"""(a int) RETURNS int LANGUAGE sql AS 'SELECT a + 1';
        CREATE PROCEDURE s."Marked p"(a int) LANGUAGE sql AS 'SELECT a + 1';
        ALTER FUNCTION s.marked(int) DEPENDS ON EXTENSION plpgsql;
        ALTER PROCEDURE s."Marked p"(int) DEPENDS ON EXTENSION plpgsql;
    )sql"_s));
    const auto marks = [] {
        return db->scalar(u"SELECT string_agg(format('%s:%s:%s', P.proname, P.prosrc, (SELECT count(*) FROM pg_depend D "
                          "WHERE D.classid = 'pg_proc'::regclass AND D.objid = P.oid AND D.deptype = 'x')), ',' "
                          "ORDER BY P.proname) FROM pg_proc P WHERE P.pronamespace = 's'::regnamespace AND "
                          "P.proname IN ('marked', '\"marked\"', 'Marked p')"_s);
    };
    ASSERT_EQ(marks(), u"\"marked\":SELECT a + 1:0,Marked p:SELECT a + 1:1,marked:SELECT a + 1:1"_s);
    const struct {
        int code;
        const char *name;
        const char *signature;
        const char *mark;
    } routines[] = {{otFunction, "marked", "s.marked(int)",
                     "ALTER FUNCTION \"s\".\"marked\"(a integer) DEPENDS ON EXTENSION \"plpgsql\""},
                    {otProcedure, "Marked p", "s.\"Marked p\"(int)",
                     "ALTER PROCEDURE \"s\".\"Marked p\"(IN a integer) DEPENDS ON EXTENSION \"plpgsql\""}};
    for (const auto &r : routines) {
        TfrmSource *e = open(r.code, u"s"_s, QString::fromUtf8(r.name), oid(QString::fromUtf8(r.signature)));
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_TRUE(e->txtSource->GetText().contains(QString::fromUtf8(r.mark)))
            << e->txtSource->GetText().toStdString();
        ASSERT_TRUE(focusText(e, u"a + 1"_s, false)) << r.name;
        testsupport::typeTextTo(e, u"a + 2"_s);
        compileByClick(e);
        EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s) << r.name;
    }
    EXPECT_EQ(marks(), u"\"marked\":SELECT a + 1:0,Marked p:SELECT a + 2:1,marked:SELECT a + 2:1"_s);
}

TEST_F(SourceEditor, ASyntaxErrorRollsBackAndSelectsItsLine)
{
    ASSERT_TRUE(db->exec(u"CREATE FUNCTION s.broken(x int) RETURNS int LANGUAGE plpgsql AS $$\nBEGIN\n"
                         "  RETURN x;\nEND$$"_s));
    const QString before = prosrc(u"s.broken(integer)"_s);
    TfrmSource *e = open(otFunction, u"s"_s, u"broken"_s, oid(u"s.broken(integer)"_s));
    ASSERT_NE(e, nullptr);
    edit(e, u"  RETURN x;"_s, u"  RETURN x +;"_s);
    e->Compile(nullptr);
    settle();
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONERROR);
    EXPECT_TRUE(sink.last().Text.contains(u"syntax error"_s)) << sink.last().Text.toStdString();
    EXPECT_EQ(e->txtSource->SelText(), u"  RETURN x +;"_s);
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(prosrc(u"s.broken(integer)"_s), before);
    EXPECT_EQ(editors().size(), 1);
}

TEST_F(SourceEditor, AChangedArgumentListClosesTheWindowOnceTheNewFunctionExists)
{
    ASSERT_TRUE(db->exec(u"CREATE FUNCTION s.sig(a int) RETURNS int LANGUAGE sql AS 'SELECT a'"_s));
    TfrmSource *e = open(otFunction, u"s"_s, u"sig"_s, oid(u"s.sig(integer)"_s));
    ASSERT_NE(e, nullptr);
    edit(e, u"s.sig(a integer)"_s, u"s.sig(a integer, b int)"_s);
    e->Compile(nullptr);
    const QStringList texts = [this] {
        QStringList list;
        for (const TMessageRequest &r : sink.requests())
            list << r.Text;
        return list;
    }();
    EXPECT_EQ(texts.mid(texts.size() - 2),
              QStringList({u"コンパイルは正常に終了しました。"_s,
                           u"プログラム名または引数、戻り値情報が変更されたため、画面を閉じます。"
                           "編集する場合は再度開きなおしてください。"_s}));
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_proc WHERE proname = 'sig'"_s), u"2"_s);
    settle();
    EXPECT_TRUE(editors().isEmpty());
}

// What a routine does (its cost, volatility, settings) changed as the user types it keeps
// the window open on the same routine: only its name, arguments or result make it another.
TEST_F(SourceEditor, AChangedCostKeepsTheWindowOpen)
{
    ASSERT_TRUE(db->exec(u"CREATE FUNCTION s.costly(a int) RETURNS int LANGUAGE sql AS 'SELECT a'"_s));
    TfrmSource *e = open(otFunction, u"s"_s, u"costly"_s, oid(u"s.costly(integer)"_s));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(focusText(e, u"LANGUAGE sql"_s, true));
    testsupport::typeTextTo(e, u" COST 5 IMMUTABLE"_s);
    ASSERT_TRUE(e->Modified());
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"actCompile"_s));
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_EQ(db->scalar(u"SELECT procost || ' ' || provolatile::text FROM pg_proc WHERE oid = 's.costly(integer)'::regprocedure"_s),
              u"5 i"_s);
    settle();
    ASSERT_EQ(editors().size(), 1);
    EXPECT_FALSE(e->Modified());
    EXPECT_TRUE(e->txtSource->GetText().contains(u"COST 5"_s)) << e->txtSource->GetText().toStdString();
}

TEST_F(SourceEditor, ARecreatedTypeKeepsItsPrivilegesAndComment)
{
    db->exec(u"DO $$BEGIN CREATE ROLE source_reader NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$"_s);
    db->exec(u"DO $$BEGIN CREATE ROLE source_owner NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$"_s);
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TYPE s.colour AS ENUM ('red', 'green');
        REVOKE USAGE ON TYPE s.colour FROM PUBLIC;
        GRANT USAGE ON TYPE s.colour TO source_reader WITH GRANT OPTION;
        COMMENT ON TYPE s.colour IS 'パレット''s \ colours';
        ALTER TYPE s.colour OWNER TO source_owner;
        GRANT USAGE ON SCHEMA s TO source_reader;
        SET ROLE source_reader;
        GRANT USAGE ON TYPE s.colour TO PUBLIC;
        RESET ROLE;
        CREATE TYPE s."""colour""" AS ENUM ('red', 'green');
        COMMENT ON TYPE s."""colour""" IS 'twin';
        CREATE TYPE s.used AS ENUM ('a');
        CREATE TABLE s.uses (c s.used);
    )sql"_s));
    const auto state = [](const QString &type) {
        return db->scalar(u"SELECT coalesce(typacl::text, '-') || ' ' || coalesce(obj_description(oid, 'pg_type'), '-')"
                          " || ' ' || pg_get_userbyid(typowner) || ' ' || (SELECT string_agg(enumlabel, ',' ORDER BY "
                          "enumsortorder) FROM pg_enum WHERE enumtypid = t.oid) FROM pg_type t WHERE oid = "_s
                          + QuoteLiteral(u"s."_s + type) + u"::regtype"_s);
    };
    const QString colour = state(u"colour"_s);
    const QString twin = state(u"\"\"\"colour\"\"\""_s);
    ASSERT_TRUE(colour.contains(u" source_owner "_s)) << colour.toStdString();
    ASSERT_TRUE(colour.contains(u"=U/source_reader"_s)) << colour.toStdString();
    TfrmSource *e = open(otType, u"s"_s, u"colour"_s);
    ASSERT_NE(e, nullptr);
    // Labels in another order: the server cannot alter that, the type is made again.
    edit(e, u"'red'"_s, u"'tmp'"_s);
    edit(e, u"'green'"_s, u"'red'"_s);
    edit(e, u"'tmp'"_s, u"'green'"_s);
    ASSERT_TRUE(activate(e));
    const QString shown = compileByClick(e);
    EXPECT_TRUE(shown.contains(u"ALTER TYPE \"s\".\"colour\" OWNER TO \"source_owner\""_s)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"twin"_s)) << shown.toStdString();
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_EQ(state(u"colour"_s).toStdString(), QString(colour).replace(u" red,green"_s, u" green,red"_s).toStdString());
    EXPECT_EQ(state(u"\"\"\"colour\"\"\""_s), twin);

    // A domain given another base type is made again as a domain: ALTER DOMAIN gives its
    // owner and comment back.
    ASSERT_TRUE(db->exec(u"CREATE DOMAIN s.\"Dm\" AS int; COMMENT ON DOMAIN s.\"Dm\" IS 'dm'; "
                         "ALTER DOMAIN s.\"Dm\" OWNER TO source_owner"_s));
    const auto domain = [] {
        return db->scalar(u"SELECT format_type(typbasetype, NULL) || ' ' || obj_description(oid, 'pg_type') || ' ' || "
                          "pg_get_userbyid(typowner) FROM pg_type WHERE oid = 's.\"Dm\"'::regtype"_s);
    };
    ASSERT_EQ(domain(), u"integer dm source_owner"_s);
    TfrmSource *d = open(otType, u"s"_s, u"Dm"_s);
    ASSERT_NE(d, nullptr);
    edit(d, u"AS integer"_s, u"AS bigint"_s);
    ASSERT_TRUE(activate(d));
    const QString remade = compileByClick(d);
    EXPECT_TRUE(remade.contains(u"ALTER DOMAIN"_s)) << remade.toStdString();
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_EQ(domain(), u"bigint dm source_owner"_s);

    // A type in use is altered in place where the server can: a label added.
    const QString used = state(u"used"_s);
    TfrmSource *u = open(otType, u"s"_s, u"used"_s);
    ASSERT_NE(u, nullptr);
    edit(u, u"'a'"_s, u"'a', 'b'"_s);
    u->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_FALSE(u->Modified());
    EXPECT_EQ(state(u"used"_s), QString(used).replace(u" a"_s, u" a,b"_s));
    // Where it cannot, the drop would be refused: the user is told which objects use the
    // type before anything is sent.
    const QString added = state(u"used"_s);
    conn->dbsMain.SetTraceEnabled(true);
    edit(u, u"'a'"_s, u"'tmp'"_s);
    edit(u, u"'b'"_s, u"'a'"_s);
    edit(u, u"'tmp'"_s, u"'b'"_s);
    u->Compile(nullptr);
    EXPECT_TRUE(sink.last().Text.contains(u"テーブル s.uses の列 c"_s)) << sink.last().Text.toStdString();
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONWARNING);
    EXPECT_FALSE(conn->dbsMain.TraceTexts().join(u'\n').contains(u"DROP TYPE"_s));
    EXPECT_TRUE(u->Modified());
    EXPECT_EQ(state(u"used"_s), added);
}

// The type's page shows what the type carries after its CREATE: its comment, owner and
// privileges. Made again from the page, the type gets what the page says and nothing
// after it: a comment the user types last is the one the server keeps. The twin keeps its
// own.
TEST_F(SourceEditor, TheTypePageShowsWhatItCarriesAndWhatTheUserTypesWins)
{
    const ScopedValue lower(Option.UseLowerName, false);
    db->exec(u"DO $$BEGIN CREATE ROLE source_reader NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$"_s);
    db->exec(u"DO $$BEGIN CREATE ROLE source_owner NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$"_s);
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TYPE s.en AS ENUM ('a', 'b');
        COMMENT ON TYPE s.en IS 'en comment';
        ALTER TYPE s.en OWNER TO source_owner;
        GRANT USAGE ON TYPE s.en TO source_reader;
        CREATE TYPE s."En" AS ENUM ('a', 'b');
        COMMENT ON TYPE s."En" IS 'twin';
    )sql"_s));
    const auto state = [](const QString &type) {
        return db->scalar(u"SELECT concat_ws(' | ', (SELECT string_agg(enumlabel, ',' ORDER BY enumsortorder) FROM pg_enum "
                          "WHERE enumtypid = t.oid), obj_description(oid, 'pg_type'), pg_get_userbyid(typowner), typacl) "
                          "FROM pg_type t WHERE oid = "_s
                          + QuoteLiteral(type) + u"::regtype"_s);
    };
    const QString twin = state(u"s.\"En\""_s);
    TfrmSource *e = open(otType, u"s"_s, u"en"_s);
    ASSERT_NE(e, nullptr);
    const QString page = e->txtSource->GetText();
    for (const QString &statement : {u"COMMENT ON TYPE s.en IS 'en comment'"_s, u"ALTER TYPE s.en OWNER TO source_owner"_s,
                                     u"GRANT USAGE ON TYPE s.en TO source_reader"_s})
        EXPECT_TRUE(page.contains(statement)) << statement.toStdString() << "\n" << page.toStdString();
    // The labels typed anew: the server cannot alter that, the type is made again.
    ASSERT_TRUE(focusText(e, u"ENUM ("_s, false, u")"_s));
    testsupport::typeTextTo(e, u"ENUM ('z')"_s);
    testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
    testsupport::keyTo(e, Qt::Key_Return);
    testsupport::typeTextTo(e, u"COMMENT ON TYPE s.en IS 'typed comment';"_s);
    const QString shown = compileByClick(e);
    const QStringList lines = TextToLines(shown.trimmed());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last().toStdString(), "COMMENT ON TYPE s.en IS 'typed comment';") << shown.toStdString();
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    const QString now = state(u"s.en"_s);
    EXPECT_TRUE(now.startsWith(u"z | typed comment | source_owner | "_s)) << now.toStdString();
    EXPECT_TRUE(now.contains(u"source_reader=U/source_owner"_s)) << now.toStdString();
    EXPECT_EQ(state(u"s.\"En\""_s), twin);
}

// A page run over the type or routine that stands (a type altered in place, a routine
// replaced): a line the user deleted takes away what it stood for, as the page run where the
// object was not would have it. The twin keeps its own.
TEST_F(SourceEditor, ALineDeletedFromAPageRunInPlaceTakesAwayWhatItSaid)
{
    const ScopedValue lower(Option.UseLowerName, false);
    db->exec(u"DO $$BEGIN CREATE ROLE source_reader NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$"_s);
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TYPE s.grey AS ENUM ('a');
        CREATE TYPE s."Grey" AS ENUM ('a');
        GRANT USAGE ON TYPE s.grey TO source_reader;
        GRANT USAGE ON TYPE s."Grey" TO source_reader;
        CREATE TYPE s.duo AS (x int, y text);
        CREATE TYPE s."Duo" AS (x int, y text);
        COMMENT ON COLUMN s.duo.y IS 'y';
        COMMENT ON COLUMN s."Duo".y IS 'y';
        CREATE FUNCTION s.said(x int) RETURNS int LANGUAGE sql AS 'SELECT x';
        CREATE FUNCTION s."Said"(x int) RETURNS int LANGUAGE sql AS 'SELECT x';
        COMMENT ON FUNCTION s.said(int) IS 'said';
        COMMENT ON FUNCTION s."Said"(int) IS 'said';
        GRANT EXECUTE ON FUNCTION s.said(int) TO source_reader;
        GRANT EXECUTE ON FUNCTION s."Said"(int) TO source_reader;
    )sql"_s));
    const struct {
        const char *what;
        int code;
        const char *name;
        const char *twin;
        QString from, to;       // an edit of the definition beside
        QStringList deleted;    // the lines deleted
        const char *held;       // %1 the object as a literal
        const char *before, *after;
    } cases[] = {
        {"an enum given a label", otType, "grey", "s.\"Grey\"", u"'a'"_s, u"'a', 'b'"_s, {u"TO source_reader"_s},
         "SELECT (SELECT string_agg(enumlabel, ',' ORDER BY enumsortorder) FROM pg_enum WHERE enumtypid = %1::regtype) "
         "|| ' ' || (typacl::text LIKE '%source_reader%') FROM pg_type WHERE oid = %1::regtype",
         "a true", "a,b false"},
        {"a composite type given an attribute", otType, "duo", "s.\"Duo\"", u"text"_s, u"text, z integer"_s,
         {u"COMMENT ON COLUMN"_s},
         "SELECT string_agg(attname || '=' || coalesce(col_description(attrelid, attnum), '-'), ',' ORDER BY attnum) "
         "FROM pg_attribute WHERE attrelid = (SELECT typrelid FROM pg_type WHERE oid = %1::regtype) AND attnum > 0 "
         "AND NOT attisdropped",
         "x=-,y=y", "x=-,y=-,z=-"},
        {"a function given another body", otFunction, "said", "s.\"Said\"(int)", u"SELECT x"_s, u"SELECT x + 1"_s,
         {u"COMMENT ON FUNCTION"_s, u"TO source_reader"_s},
         "SELECT prosrc || ' ' || coalesce(obj_description(oid, 'pg_proc'), '-') || ' ' || "
         "(proacl::text LIKE '%source_reader%') FROM pg_proc WHERE oid = %1::regprocedure",
         "SELECT x said true", "SELECT x + 1 - false"},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString object = c.code == otType ? u"s."_s + name : u"s."_s + name + u"(int)"_s;
        const auto held = [&c](const QString &Object) {
            return db->scalar(QString::fromUtf8(c.held).arg(QuoteLiteral(Object)));
        };
        const QString twin = held(QString::fromUtf8(c.twin));
        ASSERT_EQ(held(object), QString::fromUtf8(c.before)) << c.what;
        TfrmSource *e = open(c.code, u"s"_s, name, c.code == otType ? -1 : oid(object));
        ASSERT_NE(e, nullptr) << c.what;
        ASSERT_TRUE(focusText(e, c.from)) << c.what;
        testsupport::typeTextTo(e, c.to);
        for (const QString &line : c.deleted)
            ASSERT_TRUE(deleteStatement(e, line)) << c.what << " " << line.toStdString() << "\n"
                                                  << e->txtSource->GetText().toStdString();
        compileByClick(e);
        EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s) << c.what;
        EXPECT_EQ(held(object), QString::fromUtf8(c.after)) << c.what;
        EXPECT_EQ(held(QString::fromUtf8(c.twin)), twin) << c.what;
        e->SetModified(false);
        e->Release();
        settle();
    }
}

// The owner line of a type's page changed: the old owner's rights go to the new one and the
// grants the page makes come from it, as ALTER TYPE ... OWNER TO gives them, whether the type
// is made anew or altered in place.
TEST_F(SourceEditor, AnOwnerChangedOnATypesPageTakesTheOldOwnersRightsAlong)
{
    const ScopedValue lower(Option.UseLowerName, false);
    for (const char *role : {"source_reader", "source_owner", "source_new"})
        db->exec(u"DO $$BEGIN CREATE ROLE %1 NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$"_s.arg(
            QString::fromUtf8(role)));
    const struct {
        const char *what;
        const char *make;   // %1 the name
        const char *word;
        QString from, to, through;
    } cases[] = {
        {"an enum made anew", "CREATE TYPE s.%1 AS ENUM ('a', 'b')", "TYPE", u"'a'"_s, u"'b', 'a'"_s, u"'b'"_s},
        {"an enum altered in place", "CREATE TYPE s.%1 AS ENUM ('a', 'b')", "TYPE", {}, {}, {}},
        {"a domain altered in place", "CREATE DOMAIN s.%1 AS int", "DOMAIN", {}, {}, {}},
    };
    const auto rights = [](const QString &Name) {
        return db->scalar(u"SELECT pg_get_userbyid(typowner) || ' ' || (SELECT string_agg(x::text, ',' ORDER BY "
                          "x::text) FROM unnest(typacl) x) FROM pg_type WHERE oid = %1::regtype"_s.arg(
                              QuoteLiteral(u"s."_s + Name)));
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString moved = u"moved%1"_s.arg(n), altered = u"altered%1"_s.arg(n);
        ++n;
        const QString word = QString::fromUtf8(c.word);
        for (const QString &name : {moved, altered})
            ASSERT_TRUE(db->exec(QString::fromUtf8(c.make).arg(name)
                                 + u"; ALTER %1 s.%2 OWNER TO source_owner; GRANT USAGE ON %1 s.%2 TO source_reader"_s.arg(
                                     word, name)));
        ASSERT_TRUE(db->exec(u"ALTER %1 s.%2 OWNER TO source_new"_s.arg(word, altered)));
        TfrmSource *e = open(otType, u"s"_s, moved);
        ASSERT_NE(e, nullptr) << c.what;
        if (!c.from.isEmpty()) {
            ASSERT_TRUE(focusText(e, c.from, false, c.through)) << c.what;
            testsupport::typeTextTo(e, c.to);
        }
        ASSERT_TRUE(focusText(e, u"OWNER TO source_owner"_s)) << c.what << "\n" << e->txtSource->GetText().toStdString();
        testsupport::typeTextTo(e, u"OWNER TO source_new"_s);
        compileByClick(e);
        EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s) << c.what;
        EXPECT_EQ(rights(moved), rights(altered)) << c.what;
        e->SetModified(false);
        e->Release();
        settle();
    }
}

// The owner of a routine or type, a role that is neither superuser nor a member of the roles
// that granted on its object, compiles a page where it changed its body or its own parts:
// the compile succeeds, and pg_dump shows exactly the edit, the grants another role made kept
// as they were. A grant line the owner deleted takes that grant away, the others stay; one of
// another grantor's deleted is refused by the server as the owner may not revoke it, and the
// object stays as it was.
TEST_F(SourceEditor, TheOwnerCompilesAPageThatHoldsGrantsOtherRolesMade)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const QString owner = u"src2_own_h"_s, password = u"src2 pw'"_s;
    // mid holds what the owner granted it with the grant option, and granted it on to end.
    ASSERT_TRUE(db->exec(uR"sql(
        DO $$BEGIN CREATE ROLE src2_own_h LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$;
        DO $$BEGIN CREATE ROLE src2_mid_h; EXCEPTION WHEN duplicate_object THEN NULL; END$$;
        DO $$BEGIN CREATE ROLE src2_end_h; EXCEPTION WHEN duplicate_object THEN NULL; END$$;
        DO $$BEGIN CREATE ROLE src2_reader_h; EXCEPTION WHEN duplicate_object THEN NULL; END$$;
        ALTER ROLE src2_own_h LOGIN NOSUPERUSER PASSWORD %1;
        CREATE SCHEMA o2 AUTHORIZATION src2_own_h;
        GRANT USAGE ON SCHEMA o2 TO PUBLIC;
    )sql"_s.arg(QuoteLiteral(password))));
    const struct {
        const char *what;
        int code;
        const char *name;
        const char *make;        // %1 the name, %2 a digit of its own (7, the twin's 5)
        const char *word;        // after GRANT ... ON, with the object's arguments as %1
        const char *privilege;
        QList<QPair<QString, QString>> typed;   // text typed over text of the page
        QStringList deleted;     // the page's statements deleted
        QList<QPair<QString, QString>> dumped;  // how the object's dump changes: the same edits
        bool refused = false;
    } cases[] = {
        {"a function whose body changed", otFunction, "f", "CREATE FUNCTION o2.%1(x int) RETURNS int LANGUAGE sql AS 'SELECT x * %2'",
         "FUNCTION o2.%1(int)", "EXECUTE", {{u"x * 7"_s, u"x * 8"_s}}, {}, {{u"x * 7"_s, u"x * 8"_s}}},
        {"a function whose body changed and the reader's grant deleted", otFunction, "g",
         "CREATE FUNCTION o2.%1(x int) RETURNS int LANGUAGE sql AS 'SELECT x * %2'", "FUNCTION o2.%1(int)", "EXECUTE",
         {{u"x * 7"_s, u"x * 8"_s}}, {u"TO src2_reader_h"_s},
         {{u"x * 7"_s, u"x * 8"_s}, {u"GRANT ALL ON FUNCTION o2.g(x integer) TO src2_reader_h;\n"_s, {}}}},
        {"a procedure whose body changed", otProcedure, "p", "CREATE PROCEDURE o2.%1(x int) LANGUAGE sql AS 'SELECT x * %2'",
         "PROCEDURE o2.%1(int)", "EXECUTE", {{u"x * 7"_s, u"x * 8"_s}}, {}, {{u"x * 7"_s, u"x * 8"_s}}},
        {"an enum given a label", otType, "en", "CREATE TYPE o2.%1 AS ENUM ('e1', 'e%2')", "TYPE o2.%1", "USAGE",
         {{u"'e7'"_s, u"'e7', 'e3'"_s}}, {}, {{u"'e7'\n);"_s, u"'e7',\n    'e3'\n);"_s}}},
        {"a domain whose comment changed", otType, "dm", "CREATE DOMAIN o2.%1 AS int; COMMENT ON DOMAIN o2.%1 IS 'c%2'",
         "DOMAIN o2.%1", "USAGE", {{u"'c7'"_s, u"'c8'"_s}}, {}, {{u"'c7'"_s, u"'c8'"_s}}},
        {"a function whose grant by another role was deleted", otFunction, "h",
         "CREATE FUNCTION o2.%1(x int) RETURNS int LANGUAGE sql AS 'SELECT x * %2'", "FUNCTION o2.%1(int)", "EXECUTE",
         {{u"x * 7"_s, u"x * 8"_s}}, {u"TO src2_end_h"_s}, {}, true},
    };
    // The owner logs on in a window of its own.
    TLogonValues v = values();
    v.UserID = owner;
    v.Password = password;
    TfrmObject *own = logon(v);
    ASSERT_NE(own, nullptr);
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        // The twin, under the name in capitals, gets the same and keeps it.
        const QString twin = u"\""_s + name.toUpper() + u"\""_s;
        for (const QString &made : {name, twin}) {
            const QString on = QString::fromUtf8(c.word).arg(made), privilege = QString::fromUtf8(c.privilege);
            const QString object = on.mid(on.indexOf(u' ') + 1);
            ASSERT_TRUE(db->exec(QString::fromUtf8(c.make).arg(made, made == name ? u"7"_s : u"5"_s)
                                 + u"; ALTER %1 OWNER TO src2_own_h; SET ROLE src2_own_h; "
                                   "GRANT %2 ON %1 TO src2_mid_h WITH GRANT OPTION; GRANT %2 ON %1 TO src2_reader_h; "
                                   "SET ROLE src2_mid_h; GRANT %2 ON %1 TO src2_end_h; RESET ROLE"_s.arg(on, privilege)))
                << c.what << " " << object.toStdString();
        }
        const QString before = testdb::SchemaDump(db->name(), {u"--schema=o2"_s});
        ASSERT_FALSE(before.isEmpty()) << c.what;

        const QString signature = c.code == otType ? QString() : u"o2.%1(int)"_s.arg(name);
        auto *e = qobject_cast<TfrmSource *>(
            own->OpenObject(c.code, u"o2"_s, name, omSource, false, 0, signature.isEmpty() ? -1 : oid(signature), {}));
        ASSERT_NE(e, nullptr) << c.what;
        for (const auto &[from, to] : c.typed) {
            ASSERT_TRUE(focusText(e, from)) << c.what << "\n" << e->txtSource->GetText().toStdString();
            testsupport::typeTextTo(e, to);
        }
        for (const QString &line : c.deleted)
            ASSERT_TRUE(deleteStatement(e, line)) << c.what << " " << line.toStdString() << "\n"
                                                  << e->txtSource->GetText().toStdString();
        const QString shown = compileByClick(e);
        const QString after = testdb::SchemaDump(db->name(), {u"--schema=o2"_s});
        if (c.refused) {
            EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONERROR) << c.what;
            EXPECT_TRUE(sink.last().Text.contains(u"src2_mid_h"_s)) << c.what << " " << sink.last().Text.toStdString();
            EXPECT_EQ(after.toStdString(), before.toStdString()) << c.what;
        } else {
            EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s) << c.what << "\n" << shown.toStdString();
            QString expected = before;
            for (const auto &[from, to] : c.dumped) {
                ASSERT_EQ(expected.count(from), 1) << c.what << " " << from.toStdString();
                expected.replace(from, to);
            }
            EXPECT_EQ(after.toStdString(), expected.toStdString()) << c.what << "\n" << shown.toStdString();
        }
        // The preview shows what runs: no grant of another role's that stayed as it was.
        if (!c.refused) {
            EXPECT_FALSE(shown.contains(u"src2_mid_h"_s)) << c.what << "\n" << shown.toStdString();
        }
        e->SetModified(false);
        e->Release();
        settle();
        for (const QString &made : {name, twin})
            ASSERT_TRUE(db->exec(u"DROP "_s + QString::fromUtf8(c.word).arg(made))) << c.what;
    }
}

// A composite type whose attributes change places is made again: the page shows the
// attributes' comments after the CREATE, and what the user leaves of them is what the new
// type gets; the twin "cmt" keeps its own.
TEST_F(SourceEditor, ARecreatedCompositeKeepsItsAttributesComments)
{
    const ScopedValue lower(Option.UseLowerName, false);
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TYPE s.cmt AS (a int, "B b" text, c date);
        CREATE TYPE s."""cmt""" AS (a int, "B b" text, c date);
        COMMENT ON COLUMN s.cmt.a IS 'first';
        COMMENT ON COLUMN s.cmt."B b" IS 'se''cond';
        COMMENT ON COLUMN s.cmt.c IS 'gone';
        COMMENT ON COLUMN s."""cmt""".a IS 'twin';
    )sql"_s));
    const auto comments = [](const QString &type) {
        return db->scalar(u"SELECT string_agg(attname || '=' || coalesce(col_description(attrelid, attnum), '-'), ',' "
                          "ORDER BY attnum) FROM pg_attribute WHERE attrelid = (SELECT typrelid FROM pg_type WHERE oid = "_s
                          + QuoteLiteral(type) + u"::regtype) AND attnum > 0 AND NOT attisdropped"_s);
    };
    const QString twin = comments(u"s.\"\"\"cmt\"\"\""_s);
    TfrmSource *e = open(otType, u"s"_s, u"cmt"_s);
    ASSERT_NE(e, nullptr);
    // "B b" and a change places and c goes, with its comment: not an edit made in place.
    const QString text = e->txtSource->GetText();
    ASSERT_TRUE(text.contains(u"COMMENT ON COLUMN s.cmt.c IS 'gone'"_s)) << text.toStdString();
    const qsizetype a = text.indexOf(u"    a "_s);
    ASSERT_GE(a, 0) << text.toStdString();
    edit(e, text.mid(a, text.indexOf(u")"_s, a) - a), u"    \"B b\" text,\r\n    a integer\r\n"_s);
    edit(e, u"COMMENT ON COLUMN s.cmt.c IS 'gone'"_s, QString());
    ASSERT_TRUE(activate(e));
    const QString shown = compileByClick(e);
    EXPECT_TRUE(shown.contains(u"DROP TYPE"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"COMMENT ON COLUMN s.cmt.a IS 'first'"_s)) << shown.toStdString();
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_EQ(comments(u"s.cmt"_s), u"B b=se'cond,a=first"_s);
    EXPECT_EQ(comments(u"s.\"\"\"cmt\"\"\""_s), twin);
}

// A domain or a composite type that a table uses is altered in place: the edit of its
// text becomes ALTER DOMAIN or ALTER TYPE, and the table keeps its column.
TEST_F(SourceEditor, AUsedDomainOrCompositeIsAlteredInPlace)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE DOMAIN s.posint AS int CHECK (VALUE > 0);
        CREATE TABLE s.uses_pi (pi s.posint);
        CREATE TYPE s.pr AS (a int, b text);
        CREATE TABLE s.uses_pr (p s.pr);
    )sql"_s));
    const struct {
        const char *what;
        QString type, from, to, held, expected;
    } cases[] = {
        {"a check's condition", u"posint"_s, u"VALUE > 0"_s, u"VALUE > 1"_s,
         u"SELECT string_agg(pg_get_constraintdef(oid), ',') FROM pg_constraint WHERE contypid = 's.posint'::regtype"_s,
         u"CHECK ((VALUE > 1))"_s},
        {"a default and NOT NULL", u"posint"_s, u"AS integer"_s, u"AS integer DEFAULT 5 NOT NULL"_s,
         u"SELECT typdefault || ' ' || typnotnull FROM pg_type WHERE oid = 's.posint'::regtype"_s, u"5 true"_s},
        {"an attribute added", u"pr"_s, u"text"_s, u"text,\n    c date"_s,
         u"SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ', ' ORDER BY attnum) FROM pg_attribute "
         "WHERE attrelid = (SELECT typrelid FROM pg_type WHERE oid = 's.pr'::regtype) AND NOT attisdropped"_s,
         u"a integer, b text, c date"_s},
    };
    for (const auto &c : cases) {
        TfrmSource *e = open(otType, u"s"_s, c.type);
        ASSERT_NE(e, nullptr) << c.what;
        edit(e, c.from, c.to);
        e->Compile(nullptr);
        EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s) << c.what;
        EXPECT_EQ(db->scalar(c.held), c.expected) << c.what;
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_attribute WHERE attrelid IN ('s.uses_pi'::regclass, "
                             "'s.uses_pr'::regclass) AND attnum > 0 AND NOT attisdropped"_s),
                  u"2"_s)
            << c.what;
        e->SetModified(false);
        e->Release();
        settle();
    }
}

// A composite attribute renamed in the type's text keeps the values every table holds in
// it: the edit is RENAME ATTRIBUTE, shown before it runs. An edit that drops an attribute
// whose values a column holds names the column and sends nothing unless the user goes on.
TEST_F(SourceEditor, ARenamedAttributeKeepsItsValuesAndADropAsksFirst)
{
    const ScopedValue lower(Option.UseLowerName, false);
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TYPE s.kv AS (a int, b text);
        CREATE TABLE s.kv_uses (pr s.kv);
        INSERT INTO s.kv_uses VALUES (row(1, 'keep5')), (row(2, 'keep9'));
        CREATE TABLE s.kv_deep (id int, prs s.kv[]);
        INSERT INTO s.kv_deep VALUES (1, ARRAY[row(3, 'deep')::s.kv]);
    )sql"_s));
    const auto rows = [] {
        return db->scalar(u"SELECT string_agg(pr::text, ',' ORDER BY (pr).a) FROM s.kv_uses"_s) + u" "_s
               + db->scalar(u"SELECT prs::text FROM s.kv_deep"_s);
    };
    const auto attributes = [] {
        return db->scalar(u"SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = "
                          "'s.kv'::regclass AND NOT attisdropped"_s);
    };
    TfrmSource *e = open(otType, u"s"_s, u"kv"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(focusText(e, u"    b"_s, true));
    testsupport::typeTextTo(e, u"b"_s);
    ASSERT_TRUE(e->txtSource->GetText().contains(u"    bb "_s)) << e->txtSource->GetText().toStdString();
    const QString shown = compileByClick(e);
    EXPECT_TRUE(shown.contains(u"ALTER TYPE s.kv RENAME ATTRIBUTE b TO bb"_s)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"DROP"_s)) << shown.toStdString();
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_EQ(attributes(), u"a,bb"_s);
    EXPECT_EQ(rows(), u"(1,keep5),(2,keep9) {\"(3,deep)\"}"_s);

    // The attribute dropped: the columns that hold it are named, and No sends nothing.
    ASSERT_TRUE(focusText(e, u",\r\n    bb"_s, false, u"text"_s));
    testsupport::keyTo(e, Qt::Key_Delete);
    const QString held = e->txtSource->GetText();
    ASSERT_FALSE(held.contains(u"bb"_s)) << held.toStdString();
    const qsizetype asked = sink.requests().size();
    sink.answerWith(IDNO);
    conn->dbsMain.ClearTrace();
    conn->dbsMain.SetTraceEnabled(true);
    EXPECT_TRUE(compileByClick(e).isEmpty());
    conn->dbsMain.SetTraceEnabled(false);
    ASSERT_EQ(sink.requests().size(), asked + 1);
    const TMessageRequest question = sink.last();
    EXPECT_TRUE(question.Text.contains(u"bb"_s)) << question.Text.toStdString();
    EXPECT_TRUE(question.Text.contains(u"s.kv_uses.pr"_s)) << question.Text.toStdString();
    EXPECT_TRUE(question.Text.contains(u"s.kv_deep.prs"_s)) << question.Text.toStdString();
    EXPECT_EQ(question.Flags & 0x0F, MB_YESNO);
    EXPECT_FALSE(conn->dbsMain.TraceTexts().join(u'\n').contains(u"ALTER TYPE"_s));
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(e->txtSource->GetText(), held);
    EXPECT_EQ(attributes(), u"a,bb"_s);
    EXPECT_EQ(rows(), u"(1,keep5),(2,keep9) {\"(3,deep)\"}"_s);

    // Yes: dropped as shown.
    sink.answerWith(IDYES);
    EXPECT_TRUE(compileByClick(e).contains(u"ALTER TYPE s.kv DROP ATTRIBUTE bb"_s));
    EXPECT_EQ(attributes(), u"a"_s);
    EXPECT_EQ(rows(), u"(1),(2) {(3)}"_s);
}

// One attribute renamed and another dropped in one edit, of other types or of the same one
// (then the new name tells which was renamed): the question names the drop alone and which
// attribute keeps its values under a new name; Yes renames and drops as shown, and the
// renamed attribute's values stay in every row. The twin type beside it is left alone.
TEST_F(SourceEditor, ARenameBesideADropIsToldAsOneRenameAndOneDrop)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const struct {
        const char *what;
        QString type;          // made with its twin "type" and a table of both
        QString attributes;    // of both
        QString rows;          // two rows of both, in "(..), (..)" form
        QString renamed;       // the attribute a letter is added to
        QString dropped;       // the attribute whose line goes
        QString droppedLine;   // where the deleted text starts and ends
        QString droppedEnd;
        QString after;         // the type's rows afterwards, by the first attribute
    } cases[] = {
        {"of other types", u"rd"_s, u"a int, b text, c date"_s,
         u"(row(1, 'gone', '2024-01-02'), row(1, 'x', NULL)), (row(2, 'gone too', NULL), row(2, 'y', NULL))"_s, u"a"_s,
         u"b"_s, u"    b "_s, u"text,\r\n"_s, u"(1,2024-01-02),(2,)"_s},
        {"of the same type", u"rs"_s, u"a int, b text, c text"_s,
         u"(row(1, 'kept', 'gone'), row(1, 'x', 'x')), (row(2, NULL, 'gone too'), row(2, 'y', 'y'))"_s, u"b"_s, u"c"_s,
         u",\r\n    c "_s, u"text"_s, u"(1,kept),(2,)"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString twin = u"s.\"\"\""_s + c.type + u"\"\"\""_s;
        ASSERT_TRUE(db->exec(u"CREATE TYPE s.%1 AS (%2); CREATE TYPE %3 AS (%2); CREATE TABLE s.%1_uses (r s.%1, t %3); "
                             "INSERT INTO s.%1_uses VALUES %4;"_s.arg(c.type, c.attributes, twin, c.rows)));
        const auto twinRows = [&c] {
            return db->scalar(u"SELECT string_agg(t::text, ',' ORDER BY (t).a) FROM s.%1_uses"_s.arg(c.type));
        };
        const QString twinBefore = twinRows();
        TfrmSource *e = open(otType, u"s"_s, c.type);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(focusText(e, u"    "_s + c.renamed, true));
        testsupport::typeTextTo(e, c.renamed);
        ASSERT_TRUE(focusText(e, c.droppedLine, false, c.droppedEnd));
        testsupport::keyTo(e, Qt::Key_Delete);
        const QString edited = e->txtSource->GetText();
        const QString renamed = c.renamed + c.renamed;
        ASSERT_TRUE(edited.contains(u"    "_s + renamed + u' ') && !edited.contains(u"    "_s + c.dropped + u' '))
            << edited.toStdString();
        const qsizetype asked = sink.requests().size();
        sink.answerWith(IDYES);
        const QString shown = compileByClick(e);
        ASSERT_GT(sink.requests().size(), asked);
        const QString question = sink.requests().at(asked).Text;
        EXPECT_TRUE(question.startsWith(u"この変更は属性 "_s + c.dropped + u" を削除します。"_s)) << question.toStdString();
        EXPECT_TRUE(question.contains(u"s."_s + c.type + u"_uses.r"_s)) << question.toStdString();
        EXPECT_FALSE(question.contains(u"_uses.t"_s)) << question.toStdString();
        EXPECT_TRUE(question.contains(c.renamed + u" → "_s + renamed)) << question.toStdString();
        EXPECT_FALSE(question.contains(u"名前だけを書き換えてください"_s)) << question.toStdString();
        const QString head = u"ALTER TYPE s."_s + c.type;
        EXPECT_TRUE(shown.contains(head + u" RENAME ATTRIBUTE "_s + c.renamed + u" TO "_s + renamed)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(head + u" DROP ATTRIBUTE "_s + c.dropped)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(u"DROP ATTRIBUTE "_s + c.renamed)) << shown.toStdString();
        EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
        EXPECT_EQ(db->scalar(u"SELECT string_agg(r::text, ',' ORDER BY (r).%1) FROM s.%2_uses"_s.arg(
                      c.renamed == u"a"_s ? renamed : u"a"_s, c.type)),
                  c.after);
        EXPECT_EQ(twinRows(), twinBefore);
    }
}

// A label written with any escape the server reads is the label it stands for: the one
// the user meant is written in place, and the rows that hold the labels keep them.
TEST_F(SourceEditor, EscapedLabelsAreReadAsTheServerReadsThem)
{
    const struct {
        const char *what;
        QString typed;     // the labels typed over those the editor loaded
        QString labels;    // the labels after the compile
        QString shown;     // a statement the preview shows, as it is sent
    } cases[] = {
        {"a hex escape of the same letter", u"E'\\x61', 'b');"_s, u"a,b"_s, {}},
        {"a code point", u"'a', 'b', E'\\u00e9');"_s, u"a,b,é"_s, u"ALTER TYPE \"s\".\"esc\" ADD VALUE 'é' AFTER 'b'"_s},
        {"an octal escape", u"'a', 'b', E'\\101');"_s, u"a,b,A"_s, u"ALTER TYPE \"s\".\"esc\" ADD VALUE 'A' AFTER 'b'"_s},
        {"a backspace", u"'a', 'b', E'c\\bd');"_s, u"a,b,c\bd"_s, u"ALTER TYPE \"s\".\"esc\" ADD VALUE E'c\\bd' AFTER 'b'"_s},
        {"a tab and a line end", u"'a', 'b', E'\\tx\\ny');"_s, u"a,b,\tx\ny"_s,
         u"ALTER TYPE \"s\".\"esc\" ADD VALUE E'\\tx\\ny' AFTER 'b'"_s},
        {"unicode escapes and a dollar quote", u"U&'!0061' UESCAPE '!', $$b$$, U&'\\0062\\0032');"_s, u"a,b,b2"_s,
         u"ALTER TYPE \"s\".\"esc\" ADD VALUE 'b2' AFTER 'b'"_s},
    };
    const QString head = u"AS ENUM ("_s;
    for (const auto &c : cases) {
        ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS s.esc_uses; DROP TYPE IF EXISTS s.esc; "
                             "CREATE TYPE s.esc AS ENUM ('a', 'b'); CREATE TABLE s.esc_uses (v s.esc); "
                             "INSERT INTO s.esc_uses VALUES ('a'), ('b'), ('a');"_s));
        TfrmSource *e = open(otType, u"s"_s, u"esc"_s);
        ASSERT_NE(e, nullptr) << c.what;
        const QString loaded = e->txtSource->GetText();
        ASSERT_TRUE(focusText(e, loaded.mid(loaded.indexOf(head) + head.size()))) << c.what;
        testsupport::typeTextTo(e, c.typed);
        ASSERT_EQ(e->txtSource->GetText(), loaded.left(loaded.indexOf(head) + head.size()) + c.typed) << c.what;
        const QString shown = compileByClick(e);
        EXPECT_TRUE(TextToLines(shown).contains(c.shown) || c.shown.isEmpty()) << c.what << "\n" << shown.toStdString();
        EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s) << c.what;
        EXPECT_EQ(db->scalar(u"SELECT string_agg(enumlabel, ',' ORDER BY enumsortorder) FROM pg_enum "
                             "WHERE enumtypid = 's.esc'::regtype"_s),
                  c.labels)
            << c.what;
        EXPECT_EQ(db->scalar(u"SELECT string_agg(v::text, ',') FROM s.esc_uses"_s), u"a,b,a"_s) << c.what;
        e->SetModified(false);
        e->Release();
        settle();
    }
}

TEST_F(SourceEditor, DropNamesTheArgumentsAndTheCascadeOption)
{
    ASSERT_TRUE(db->exec(u"CREATE FUNCTION s.gone(a int, b s.mood) RETURNS int LANGUAGE sql AS 'SELECT a'"_s));
    TfrmSource *e = open(otFunction, u"s"_s, u"gone"_s, oid(u"s.gone(integer,s.mood)"_s));
    ASSERT_NE(e, nullptr);
    sink.answerWith(IDYES, {}, {true});
    e->actDeleteExecute();
    EXPECT_EQ(sink.requests().at(sink.requests().size() - 2).CheckCaptions, QStringList{u"CASCADE オプション"_s});
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_proc WHERE proname = 'gone'"_s), u"0"_s);
    settle();
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(SourceEditor, ANewFunctionStartsFromItsTemplateAndClosesOnceCreated)
{
    TfrmSource *e = open(otFunction, u"s"_s, QString());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), u"FUNCTION - 新規"_s);
    EXPECT_TRUE(e->pnlName->isEnabled());
    EXPECT_FALSE(e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabGrant)));
    e->txtName->setText(u"fresh"_s);
    e->txtNameExit(e->txtName);
    QStringList lines = SourceTemplate(otFunction, conn->DBVer, QuoteIdent(u"s"_s), QuoteIdent(u"fresh"_s));
    lines.removeLast();   // the template's last line is empty
    EXPECT_EQ(TextToLines(e->txtSource->GetText()), lines);
    // Leaving the box again adds no second template; a new name follows into the header.
    e->txtName->setText(u"fresher"_s);
    e->txtNameExit(e->txtName);
    EXPECT_TRUE(e->txtSource->GetText().startsWith(u"CREATE FUNCTION "_s + QuoteIdent(u"s"_s) + u"."_s
                                                   + QuoteIdent(u"fresher"_s) + u"()"_s));
    EXPECT_EQ(e->txtSource->GetText().count(u"CREATE FUNCTION"_s), 1);
    e->txtSource->SetText(u"CREATE FUNCTION s.fresher() RETURNS int LANGUAGE sql AS 'SELECT 1'"_s);
    e->Compile(nullptr);
    EXPECT_EQ(db->scalar(u"SELECT s.fresher()"_s), u"1"_s);
    settle();
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(SourceEditor, NewObjectsOfEveryKindFollowTheirNameAndSchema)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const struct {
        int code;
        QString created;     // the CREATE line's start once named n in s
        QString renamed;     // after the name became m and the schema t
        int createLines;     // how many lines name the object
    } cases[] = {
        {otFunction, u"CREATE FUNCTION s.n()"_s, u"CREATE FUNCTION t.m()"_s, 1},
        {otProcedure, u"CREATE PROCEDURE s.n()"_s, u"CREATE PROCEDURE t.m()"_s, 1},
        {otPackage, u"CREATE PACKAGE s.n"_s, u"CREATE PACKAGE t.m"_s, 2},
        {otType, u"CREATE TYPE s.n"_s, u"CREATE TYPE t.m"_s, 1},
    };
    for (const auto &c : cases) {
        TfrmSource *e = open(c.code, u"s"_s, QString());
        ASSERT_NE(e, nullptr) << c.code;
        e->txtName->Save();
        e->txtName->setText(u"n"_s);
        e->txtNameExit(e->txtName);
        EXPECT_TRUE(e->txtSource->GetText().startsWith(c.created)) << c.code;
        e->txtName->setText(u"m"_s);
        e->txtNameExit(e->txtName);
        e->cmbSchema->setCurrentText(u"t"_s);
        e->txtNameExit(e->cmbSchema);
        const QString text = e->txtSource->GetText();
        EXPECT_TRUE(text.startsWith(c.renamed)) << c.code << text.toStdString();
        EXPECT_EQ(text.count(u"t.m"_s), c.createLines) << c.code;
        EXPECT_EQ(text.count(u"s.n"_s), 0) << c.code;
        // A new object has nothing to go back to: the revert empties the editor.
        sink.answerWith(IDYES);
        e->Reload(e);
        EXPECT_TRUE(e->txtSource->GetText().trimmed().isEmpty()) << c.code;
        e->SetModified(false);
        e->Release();
    }
}

TEST_F(SourceEditor, SavedTextHasNoByteOrderMarkAndTheFolderIsRemembered)
{
    QTemporaryDir out;
    const ScopedValue dir(Option.FileDir, out.path() + u"/"_s);
    const ScopedValue encoding(Option.Encoding, 3);   // UTF-16 little-endian
    TfrmSource *e = open(otFunction, u"s"_s, u"fact"_s, oid(u"s.fact(integer)"_s));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(QDir().mkpath(out.filePath(u"sub"_s)));
    const QString file = out.filePath(u"sub/fact.sql"_s);
    QString offered;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = dialog->selectedFiles().value(0);
        dialog->selectFile(file);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
    e->actSaveExecute();
    EXPECT_EQ(offered, out.filePath(u"s.fact.sql"_s));
    EXPECT_EQ(sink.last().Text, u"スクリプトが出力されました。"_s);
    EXPECT_EQ(Option.FileDir, out.filePath(u"sub"_s) + u"/"_s);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_GE(bytes.size(), 2);
    EXPECT_NE(bytes.left(2), QByteArray("\xff\xfe", 2));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    EXPECT_EQ(TextToLines(text), TextToLines(e->txtSource->GetText()));
}

} // namespace
