// The program editors over look-alike names: the delete buttons of the function,
// procedure, type and aggregate editors (and of a function overloaded on argument types
// named alike), the run of a function from its run window, and their script output
// replayed. After each, the catalog shows exactly the chosen object changed; its twin and
// victim did not.
#include "relations/twinfixture.h"

#include "connection/fobject.h"
#include "editor/ktmemo.h"
#include "programs/fexecprc.h"
#include "programs/fsource.h"
#include "programs/programs.h"

#include <QPlainTextEdit>

using namespace Qt::StringLiterals;
using testdb::TwinName;

namespace {

// Each kind as the fixture makes it for the name and its twin: its script, the signature
// of the chosen one (empty for a type) and the statement that drops it.
struct TProgramKind {
    const char *kind;
    int code;
    QString sql;
    QString signature;
    QString drop;
};

// Each test walks the look-alike names, builds the chosen object and its twin in schema w, takes a
// snapshot, acts through the editor and compares. A pass creates the same names in w again, so the
// tests rely on makeSchema starting from a clean schema and on the editors of the pass before
// being closed.
class ProgramTwins : public TwinEditorTest {
protected:
    // A kind made for a row of names: what the messages call it, the chosen object's oid
    // (-1 for a type), its key in the fingerprint and the name its editor opens.
    struct TMade {
        QString what;
        qint64 oid = -1;
        QString target;
        QString name;
    };
    // The schema is built before the oid is looked up, since the lookup needs the routine to
    // exist. A type has no signature here and keeps -1, which makes its target a plain path
    // instead of a routine's.
    TMade make(const TwinName &t, const TProgramKind &k)
    {
        TMade m;
        m.what = QString::fromLatin1(k.kind) + u" "_s + QString::fromUtf8(t.label);
        makeSchema(k.sql);
        m.oid = k.signature.isEmpty() ? -1 : routineOid(k.signature);
        m.target = m.oid >= 0 ? routinePath(m.oid) : path(t.name);
        // In the overloaded kind the look-alike names belong to the argument types and both
        // functions are called f, so only the oid tells the editor which one is meant.
        m.name = k.signature.startsWith(u"w.f("_s) ? u"f"_s : t.name;
        return m;
    }
    void SetUp() override
    {
        TwinEditorTest::SetUp();
        RegisterProgramEditors();
    }
    static qint64 routineOid(const QString &Signature)
    {
        // The cast to regprocedure resolves the name and the argument types exactly and raises an
        // error when nothing matches. The signature goes in as a literal because its names may
        // hold quotes.
        return oidOf(u"SELECT "_s + QuoteLiteral(Signature) + u"::regprocedure::oid"_s);
    }
    TfrmObjectEditor *open(int Code, const QString &Name, qint64 Oid)
    {
        // The cast yields null when no editor opened or the window is of another class, so callers
        // must assert before using it.
        return qobject_cast<TfrmObjectEditor *>(conn->OpenObject(Code, u"w"_s, Name, omSource, false, 0, Oid, {}));
    }
    // The fingerprint's key of a routine: its name and identity arguments.
    static QString routinePath(qint64 Oid)
    {
        // Function f in w without arguments gives w.f(), and a name that needs quotes gets them
        // from quote_ident. The arguments are what keeps two overloads of one name apart.
        return db->scalar(u"SELECT quote_ident(n.nspname) || '.' || quote_ident(p.proname) || '(' || "
                          "pg_get_function_identity_arguments(p.oid) || ')' FROM pg_proc p JOIN pg_namespace n "
                          "ON n.oid = p.pronamespace WHERE p.oid = "_s
                          + QString::number(Oid));
    }
};

QList<TProgramKind> programKinds(const TwinName &t)
{
    const auto sq = [](const QString &Name) { return TwinEditorTest::sq(Name); };
    // Both names are filled in by one arg call with two values. Chained calls would search the
    // first name for place markers again and could spoil a name that contains a percent sign and a
    // digit.
    const QString N = sq(t.name), T = sq(t.twin);
    // The two functions return different texts, 'name' and 'twin', so a run tells which one was
    // called. In the type's comment the C++ literal halves the four backslashes and the E string
    // halves them again: the catalog holds one backslash and one single quote, which a script must
    // escape again.
    return {
        {"function", otFunction,
         u"CREATE FUNCTION w.%1() RETURNS text LANGUAGE sql AS $$SELECT 'name'$$; "
         "CREATE FUNCTION w.%2() RETURNS text LANGUAGE sql AS $$SELECT 'twin'$$;"_s.arg(N, T),
         u"w."_s + N + u"()"_s, u"DROP FUNCTION w."_s + N + u"()"_s},
        {"procedure", otProcedure,
         u"CREATE PROCEDURE w.%1() LANGUAGE sql AS $$SELECT 1$$; "
         "CREATE PROCEDURE w.%2() LANGUAGE sql AS $$SELECT 2$$;"_s.arg(N, T),
         u"w."_s + N + u"()"_s, u"DROP PROCEDURE w."_s + N + u"()"_s},
        {"function on argument types named alike", otFunction,
         u"CREATE DOMAIN w.%1 AS int; CREATE DOMAIN w.%2 AS int; "
         "CREATE FUNCTION w.f(w.%1) RETURNS int LANGUAGE sql AS $$SELECT 1$$; "
         "CREATE FUNCTION w.f(w.%2) RETURNS int LANGUAGE sql AS $$SELECT 2$$;"_s.arg(N, T),
         u"w.f(w."_s + N + u")"_s, u"DROP FUNCTION w.f(w."_s + N + u")"_s},
        {"aggregate", otAggregate,
         u"CREATE AGGREGATE w.%1 (int) (SFUNC = int4pl, STYPE = int); "
         "CREATE AGGREGATE w.%2 (int) (SFUNC = int4pl, STYPE = int);"_s.arg(N, T),
         u"w."_s + N + u"(int)"_s, u"DROP AGGREGATE w."_s + N + u"(int)"_s},
        {"type", otType,
         u"CREATE TYPE w.%1 AS (%1 int, %2 text); CREATE TYPE w.%2 AS (%1 int, %2 text); "
         "COMMENT ON TYPE w.%1 IS E'it''s a \\\\ back';"_s.arg(N, T),
         QString(), u"DROP TYPE w."_s + N},
    };
}

TEST_F(ProgramTwins, DeleteButtonsDropTheChosenObjectOnly)
{
    for (const TwinName &t : testdb::twinNames())
        for (const TProgramKind &k : programKinds(t)) {
            const TMade m = make(t, k);
            // Taken after the objects are made, so the only difference left to find is the one the
            // delete button causes.
            const testdb::CatalogSnapshot before = snapshot();
            TfrmObjectEditor *e = open(k.code, m.name, m.oid);
            ASSERT_NE(e, nullptr) << m.what.toStdString();
            pressDelete(e);
            EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s) << m.what.toStdString();
            // The dropped object's key is the only one allowed to differ. A wrongly quoted name or
            // a lost oid would touch the twin and show up here.
            expectOnly(before, {m.target}, m.what);
            // The next pass builds the schema again, so no editor may stay open on an object of
            // this one.
            closeEditors();
        }
}

TEST_F(ProgramTwins, ScriptOutputWritesTheChosenObject)
{
    for (const TwinName &t : testdb::twinNames())
        for (const TProgramKind &k : programKinds(t)) {
            const TMade m = make(t, k);
            const QString script = exported(k.code, u"w"_s, m.name, m.oid);
            // An empty script is stopped here, where the message names the kind, before anything
            // is dropped for the replay.
            ASSERT_FALSE(script.trimmed().isEmpty()) << m.what.toStdString();
            // The drop statement names the chosen object with its quoted name and argument types,
            // so the twin still stands beside it when the script is replayed.
            expectScriptReplays(script, k.drop, {m.target}, m.what);
        }
}

// An edit of a used type's text alters the chosen type in place; its twin, used by the
// same table, keeps what it had.
TEST_F(ProgramTwins, TypeEditsAlterTheChosenTypeOnly)
{
    const struct {
        const char *kind;
        const char *sql;   // %1 the name, %2 its twin
        // The text to look for on the page, which can differ from the SQL that made the type: the
        // composite is created with int, but its page shows integer.
        QString from, to;
        const char *held;  // what the type holds; %1 the type as a literal
        QString before, after;
        // False for the enum: its new label is then checked by the held query alone, and the
        // snapshot comparison is skipped.
        bool snapshotSees;
    } kinds[] = {
        {"domain", "CREATE DOMAIN w.%1 AS int CONSTRAINT %1 CHECK (VALUE > 0); "
                   "CREATE DOMAIN w.%2 AS int CONSTRAINT %1 CHECK (VALUE > 0);",
         u"VALUE > 0"_s, u"VALUE > 1"_s,
         "SELECT string_agg(pg_get_constraintdef(oid), ',') FROM pg_constraint WHERE contypid = %1::regtype",
         u"CHECK ((VALUE > 0))"_s, u"CHECK ((VALUE > 1))"_s, true},
        {"enum", "CREATE TYPE w.%1 AS ENUM ('a'); CREATE TYPE w.%2 AS ENUM ('a');", u"'a'"_s, u"'a', 'b'"_s,
         "SELECT string_agg(enumlabel, ',' ORDER BY enumsortorder) FROM pg_enum WHERE enumtypid = %1::regtype",
         u"a"_s, u"a,b"_s, false},
        {"composite", "CREATE TYPE w.%1 AS (%1 int); CREATE TYPE w.%2 AS (%1 int);", u"integer"_s,
         u"integer,\n    extra text"_s,
         "SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE NOT attisdropped AND attrelid = "
         "(SELECT typrelid FROM pg_type WHERE oid = %1::regtype)",
         QString(), QString(), true},
    };
    for (const TwinName &t : testdb::twinNames())
        for (const auto &k : kinds) {
            const QString what = QString::fromLatin1(k.kind) + u" "_s + QString::fromUtf8(t.label);
            const QString N = sq(t.name), T = sq(t.twin);
            // The table has a column of each type. PostgreSQL refuses to drop a type a column
            // uses, and CASCADE would take the column along, so the edit can succeed cleanly only
            // as an ALTER.
            makeSchema(QString::fromUtf8(k.sql).arg(N, T) + u"CREATE TABLE w.uses (a w.%1, b w.%2);"_s.arg(N, T));
            const auto held = [&k](const QString &Name) {
                return db->scalar(QString::fromUtf8(k.held).arg(QuoteLiteral(u"w."_s + sq(Name))));
            };
            // Both values are read before the edit: the twin's must come back equal, and the
            // chosen type's must differ where no exact result is given.
            const QString twinBefore = held(t.twin);
            const QString nameBefore = held(t.name);
            const testdb::CatalogSnapshot before = snapshot();
            auto *e = qobject_cast<TfrmSource *>(open(otType, t.name, -1));
            ASSERT_NE(e, nullptr) << what.toStdString();
            const QString text = e->txtSource->GetText();
            e->txtSource->SelectAll();
            // The whole page is selected and written back with the edit applied. The replacement
            // is done on a copy, since QString::replace changes the string it is called on.
            e->txtSource->ReplaceSel(QString(text).replace(k.from, k.to));
            e->Compile(nullptr);
            EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s) << what.toStdString();
            // The composite leaves this empty because its attributes are named after the
            // look-alike, so no fixed text fits. There it is enough that the list of attributes
            // has changed.
            if (!k.after.isEmpty()) {
                EXPECT_EQ(held(t.name), k.after) << what.toStdString();
            } else {
                EXPECT_NE(held(t.name), nameBefore) << what.toStdString();
            }
            EXPECT_EQ(held(t.twin), twinBefore) << what.toStdString();
            if (k.snapshotSees) {
                expectOnly(before, {path(t.name)}, what);
            }
            // Both tables must still exist, so a type replaced by way of a cascading drop of its
            // table is noticed. The count arrives as text.
            EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname IN ('victim', 'uses')"_s), u"2"_s)
                << what.toStdString();
            closeEditors();
        }
}

// An attribute renamed in a composite type's text, over look-alike names of types and
// attributes: the chosen type's attribute takes the new name as RENAME ATTRIBUTE, shown and
// sent as shown; every value the table holds stays; the twin type keeps its attributes.
TEST_F(ProgramTwins, AnAttributeRenameRenamesTheChosenAttributeOnly)
{
    // Joins the attribute names in column order with a bar. System columns and dropped attributes
    // are left out, since a dropped one keeps its row in pg_attribute.
    const auto attributes = [](const QString &Type) {
        return db->scalar(u"SELECT string_agg(attname, '|' ORDER BY attnum) FROM pg_attribute WHERE NOT attisdropped"
                          " AND attnum > 0 AND attrelid = (SELECT typrelid FROM pg_type WHERE oid = %1::regtype)"_s.arg(
                              QuoteLiteral(u"w."_s + sq(Type))));
    };
    for (const TwinName &t : testdb::twinNames()) {
        const QString what = QString::fromUtf8(t.label);
        const QString N = sq(t.name), T = sq(t.twin);
        // The rows hold a quote and a NULL besides plain values. Dropping an attribute and adding
        // it under the new name would lose what the table stores in it, which the later comparison
        // of the rows would show.
        makeSchema(u"CREATE TYPE w.%1 AS (%1 int, %2 text); CREATE TYPE w.%2 AS (%1 int, %2 text); "
                   "CREATE TABLE w.uses (a w.%1, b w.%2); INSERT INTO w.uses VALUES "
                   "(row(1, 'one'), row(2, 'two')), (row(3, 'it''s'), row(4, NULL));"_s.arg(N, T));
        // The text form of a row value has its values but no attribute names, so it must be the
        // same before and after the rename. Sorting makes the result independent of the order in
        // which rows are stored.
        const auto rows = [] { return db->scalar(u"SELECT string_agg(a::text || b::text, ';' ORDER BY a::text) FROM w.uses"_s); };
        const QString held = rows();
        const QString twin = attributes(t.twin);
        const QString renamed = marked(t.name, u"r"_s);
        const testdb::CatalogSnapshot before = snapshot();
        auto *e = qobject_cast<TfrmSource *>(open(otType, t.name, -1));
        ASSERT_NE(e, nullptr) << what.toStdString();
        QStringList lines = e->txtSource->GetText().split(u'\n');
        ASSERT_GT(lines.size(), 3) << what.toStdString();
        // The third line of the page holds the first attribute. The comma stays because the second
        // attribute follows it.
        lines[2] = u"    "_s + QuoteCatalogName(renamed) + u" integer,"_s;
        e->txtSource->SelectAll();
        e->txtSource->ReplaceSel(lines.join(u'\n'));
        const TCompiled compiled = compileWithPreview(e);
        // The preview must show a rename and no drop; a drop with an add would give the same
        // attribute names but not keep the values.
        EXPECT_TRUE(compiled.Shown.contains(u"RENAME ATTRIBUTE"_s)) << what.toStdString() << ": " << compiled.Shown.toStdString();
        EXPECT_FALSE(compiled.Shown.contains(u"DROP"_s)) << what.toStdString() << ": " << compiled.Shown.toStdString();
        expectSentAsShown(compiled, what);
        // Only the first attribute was edited, so the second still bears the twin's name.
        EXPECT_EQ(attributes(t.name), renamed + u"|"_s + t.twin) << what.toStdString();
        EXPECT_EQ(attributes(t.twin), twin) << what.toStdString();
        EXPECT_EQ(rows(), held) << what.toStdString();
        expectOnly(before, {path(t.name)}, what);
        closeEditors();
    }
}

// Lines deleted from a page that runs over the object that stands (a function replaced, an
// enum or domain altered in place): what they stood for leaves the chosen object only; the
// twin keeps its comment and its reader's privilege.
TEST_F(ProgramTwins, LinesDeletedFromAPageTakeAwayFromTheChosenObjectOnly)
{
    const struct {
        const char *kind;
        int code;
        const char *sql;       // %1 the name
        const char *word;      // after COMMENT ON
        const char *grant;     // the privilege and the word after ON
        // Gives the comment, or a dash when there is none, then a blank and the number of grants
        // to roles other than the owner and PUBLIC (grantee 0). With the comment and the reader's
        // grant that is "kept 1", and with both gone "- 0". Without the filter, the owner's own
        // entry and a function's default grant to PUBLIC would be counted too.
        const char *held;      // %1 the object's oid
        // Empty for the domain, which is compiled with nothing but the deletions.
        QString from, to;      // an edit of the definition beside
    } kinds[] = {
        {"function", otFunction, "CREATE FUNCTION w.%1() RETURNS int LANGUAGE sql AS 'SELECT 1'", "FUNCTION",
         "EXECUTE ON FUNCTION",
         "SELECT coalesce(obj_description(%1, 'pg_proc'), '-') || ' ' || (SELECT count(*) FROM pg_proc P, "
         "aclexplode(P.proacl) A WHERE P.oid = %1 AND A.grantee <> P.proowner AND A.grantee <> 0)",
         u"SELECT 1"_s, u"SELECT 2"_s},
        {"enum", otType, "CREATE TYPE w.%1 AS ENUM ('a')", "TYPE", "USAGE ON TYPE",
         "SELECT coalesce(obj_description(%1, 'pg_type'), '-') || ' ' || (SELECT count(*) FROM pg_type T, "
         "aclexplode(T.typacl) A WHERE T.oid = %1 AND A.grantee <> T.typowner AND A.grantee <> 0)",
         u"'a'"_s, u"'a', 'b'"_s},
        {"domain", otType, "CREATE DOMAIN w.%1 AS int", "DOMAIN", "USAGE ON DOMAIN",
         "SELECT coalesce(obj_description(%1, 'pg_type'), '-') || ' ' || (SELECT count(*) FROM pg_type T, "
         "aclexplode(T.typacl) A WHERE T.oid = %1 AND A.grantee <> T.typowner AND A.grantee <> 0)",
         {}, {}},
    };
    for (const TwinName &t : testdb::twinNames())
        for (const auto &k : kinds) {
            const QString what = QString::fromLatin1(k.kind) + u" "_s + QString::fromUtf8(t.label);
            const QString reader = role(t.name, u"r"_s);
            QString sql;
            // The twin gets the same comment and the same grant to the same reader, so a REVOKE or
            // COMMENT aimed at the wrong name would change what it holds.
            for (const QString &name : {t.name, t.twin}) {
                const QString object = u"w."_s + sq(name) + (k.code == otFunction ? u"()"_s : QString());
                sql += QString::fromUtf8(k.sql).arg(sq(name)) + u"; COMMENT ON %1 %2 IS 'kept'; GRANT %3 %2 TO %4;"_s.arg(
                           QString::fromUtf8(k.word), object, QString::fromUtf8(k.grant), sq(reader));
            }
            makeSchema(sql);
            // Functions and types live in different catalogs, so the literal is cast to
            // regprocedure or to regtype according to the kind.
            const auto oidOfName = [&k](const QString &Name) {
                return k.code == otFunction ? routineOid(u"w."_s + sq(Name) + u"()"_s)
                                            : oidOf(u"SELECT "_s + QuoteLiteral(u"w."_s + sq(Name)) + u"::regtype::oid"_s);
            };
            const auto held = [&k](qint64 Oid) { return db->scalar(QString::fromUtf8(k.held).arg(Oid)); };
            const qint64 chosen = oidOfName(t.name);
            const qint64 twin = oidOfName(t.twin);
            // Makes sure the comment and the grant are really there first; otherwise finding them
            // gone at the end would prove nothing.
            ASSERT_EQ(held(chosen), u"kept 1"_s) << what.toStdString();
            const testdb::CatalogSnapshot before = snapshot();
            TfrmObjectEditor *e = open(k.code, t.name, k.code == otFunction ? chosen : -1);
            ASSERT_NE(e, nullptr) << what.toStdString();
            auto *text = e->findChild<TktMemo *>(u"txtSource"_s);
            // The edits are made by simulated keys and clicks, so the window has to be active and
            // the memo clicked before anything is typed.
            ASSERT_TRUE(activate(e)) << what.toStdString();
            testsupport::click(text);
            const auto select = [text](qsizetype From, qsizetype Through) { text->SetSel(int(From), int(Through)); };
            if (!k.from.isEmpty()) {
                const qsizetype at = text->GetText().indexOf(k.from);
                ASSERT_GE(at, 0) << what.toStdString();
                select(at, at + k.from.size());
                // Typing over the selection replaces it, as a user's edit would.
                testsupport::typeTextTo(e, k.to);
            }
            for (const QString &line : {u"COMMENT ON "_s, u" TO "_s + QuoteCatalogName(reader)}) {
                // The text is read again for each deletion, because the one before has moved
                // everything behind it.
                const QString shown = text->GetText();
                const qsizetype found = shown.indexOf(line);
                ASSERT_GE(found, 0) << what.toStdString() << " " << line.toStdString() << "\n" << shown.toStdString();
                // A statement ends in a line with just a semicolon. The search finds the line feed
                // before it, and adding 2 puts the end behind the semicolon.
                const qsizetype end = shown.indexOf(u"\n;"_s, found) + 2;
                // Selects from the start of the line found, which is 0 when no line feed precedes
                // it, through the semicolon. The line feed after it is taken along when there is
                // one, so no empty line stays behind.
                select(shown.lastIndexOf(u'\n', found) + 1, end < shown.size() ? end + 1 : end);
                testsupport::keyTo(e, Qt::Key_Delete);
            }
            testsupport::click(e->findChild<QWidget *>(u"btnCompile"_s));
            EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s) << what.toStdString();
            // With the statements gone from the page, the compile must have removed the comment
            // and revoked the grant on the object that stands.
            EXPECT_EQ(held(chosen), u"- 0"_s) << what.toStdString();
            EXPECT_EQ(held(twin), u"kept 1"_s) << what.toStdString();
            expectOnly(before, {k.code == otFunction ? routinePath(chosen) : path(t.name)}, what);
            closeEditors();
        }
}

// The owner of a function, a role that is neither superuser nor a member of the role that
// granted on it, logs on, edits the body on its page and compiles: the grants of the other
// role stay as they were and need no right of it, and only the chosen function changed.
TEST_F(ProgramTwins, AnOwnersEditedBodyChangesTheChosenFunctionOnly)
{
    const QString owner = u"tw2_own_h"_s, password = u"tw2 pw'"_s;
    // Roles belong to the whole server and not to schema w, so one left by an aborted run would
    // make CREATE ROLE fail. Each is dropped first and registered to be dropped at the end.
    for (const QString &name : {owner, u"tw2_mid_h"_s, u"tw2_end_h"_s}) {
        ASSERT_TRUE(db->exec(u"DROP ROLE IF EXISTS %1; CREATE ROLE %1"_s.arg(name)));
        dropRoleAtEnd(name);
    }
    ASSERT_TRUE(db->exec(u"ALTER ROLE %1 LOGIN PASSWORD %2"_s.arg(owner, QuoteLiteral(password))));
    TLogonValues v = values();
    v.UserID = owner;
    v.Password = password;
    // A second connection under the owner's name. The fixture's own conn cannot serve, as the
    // point is what the owner's rights are enough for.
    TfrmObject *own = logon(v);
    ASSERT_NE(own, nullptr);
    for (const TwinName &t : testdb::twinNames()) {
        const QString what = u"function "_s + QString::fromUtf8(t.label);
        // CREATE on the schema is needed besides ownership, because PostgreSQL checks it for
        // CREATE OR REPLACE FUNCTION too.
        QString sql = u"GRANT USAGE ON SCHEMA w TO PUBLIC; GRANT CREATE ON SCHEMA w TO tw2_own_h; "_s;
        // The grants form a chain: the owner grants to tw2_mid_h with the grant option, and that
        // role grants to tw2_end_h. SET ROLE makes each role the recorded grantor, which a
        // superuser's own GRANT would not do. RESET ROLE lets the next function be created by the
        // first user again.
        for (const QString &name : {t.name, t.twin})
            sql += u"CREATE FUNCTION w.%1() RETURNS int LANGUAGE sql AS 'SELECT 7'; ALTER FUNCTION w.%1() OWNER TO tw2_own_h; "
                   "SET ROLE tw2_own_h; GRANT EXECUTE ON FUNCTION w.%1() TO tw2_mid_h WITH GRANT OPTION; "
                   "SET ROLE tw2_mid_h; GRANT EXECUTE ON FUNCTION w.%1() TO tw2_end_h; RESET ROLE; "_s.arg(sq(name));
        makeSchema(sql);
        const qint64 chosen = routineOid(u"w."_s + sq(t.name) + u"()"_s);
        const testdb::CatalogSnapshot before = snapshot();
        auto *e = qobject_cast<TfrmObjectEditor *>(own->OpenObject(otFunction, u"w"_s, t.name, omSource, false, 0, chosen, {}));
        ASSERT_NE(e, nullptr) << what.toStdString();
        auto *text = e->findChild<TktMemo *>(u"txtSource"_s);
        ASSERT_TRUE(activate(e)) << what.toStdString();
        testsupport::click(text);
        const qsizetype at = text->GetText().indexOf(u"SELECT 7"_s);
        ASSERT_GE(at, 0) << what.toStdString();
        // Selects the 8 characters of "SELECT 7", which the typed text then replaces.
        text->SetSel(int(at), int(at + 8));
        testsupport::typeTextTo(e, u"SELECT 8"_s);
        testsupport::click(e->findChild<QWidget *>(u"btnCompile"_s));
        EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s) << what.toStdString();
        // Looked up by the oid from before the compile. Replacing a function keeps its oid, while
        // a drop and a new create would leave no row under it.
        EXPECT_EQ(db->scalar(u"SELECT prosrc FROM pg_proc WHERE oid = %1"_s.arg(chosen)), u"SELECT 8"_s) << what.toStdString();
        // The fingerprint may differ for the edited function only; its twin, with the same chain
        // of grants, must be untouched.
        expectOnly(before, {routinePath(chosen)}, what);
        // Here the editor is closed by hand and its deferred delete delivered at once, so it is
        // gone before the next pass rebuilds the schema.
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ProgramTwins, TheRunWindowRunsTheChosenFunction)
{
    for (const TwinName &t : testdb::twinNames()) {
        const QString what = QString::fromUtf8(t.label);
        // The first kind is the function without arguments, so it can run with nothing filled in.
        const TProgramKind k = programKinds(t).first();
        makeSchema(k.sql);
        TfrmObjectEditor *e = open(otFunction, t.name, routineOid(k.signature));
        ASSERT_NE(e, nullptr) << what.toStdString();
        e->findChild<QAction *>(u"actExec"_s)->trigger();
        TfrmExecProc *run = nullptr;
        // The run window is not handed back by the action, so it is looked up among the frame's
        // child windows. Closing the editors after each pass keeps a window of an earlier name
        // from being taken for this one.
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *w = qobject_cast<TfrmExecProc *>(child))
                run = w;
        ASSERT_NE(run, nullptr) << what.toStdString();
        run->btnExecClick();
        // The chosen function returns 'name' and its twin 'twin', so this line of output proves
        // which of them ran.
        EXPECT_TRUE(run->txtOutput->toPlainText().contains(u"RESULT : name"_s))
            << what.toStdString() << ": " << run->txtOutput->toPlainText().toStdString();
        closeEditors();
    }
}

} // namespace
