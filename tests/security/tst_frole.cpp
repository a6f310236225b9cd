// The group-role, login-role and schema editors on the test server: new roles and
// schemas with their memberships and privileges as the server then holds them, changes
// of single checks, hostile names, a password that reaches the server only hashed, a
// re-creation from the source page that shows and keeps members, comment and settings and
// keeps the password, the ACL read through aclexplode (an emptied ACL grants nothing), and
// the object pane.
#include "relations/ddlexecfixture.h"

#include "controls/ktchklst.h"
#include "controls/ktstdctl.h"
#include "core/ktoptions.h"
#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "security/aclcheck.h"
#include "security/frole.h"
#include "security/fschema.h"
#include "security/objpriv.h"
#include "security/security.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

#include "connection/fobject.h"

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace {

// The list is pasted as it stands into DROP ROLE, so names with capitals, blanks or quotes are
// already quoted, with inner quotes doubled. It includes roles that only single tests create, so
// those of an earlier run are gone as well.
const QString Roles = u"sec_grp, sec_grp2, sec_member, sec_src, sec_user, sec_ab, sec_abc, sec_owner, sec_pw, "
                      "\"Sec \"\"Q\"\" 日本\", sec_login, sec_plain, \"sec_pad \""_s;
// 63 bytes: the longest name the server keeps whole.
const QString LongName = QString(60, u'r') + u"長"_s;

// The editors are opened through the connection window, filled by code and compiled; the results
// are then read from the server's catalogs through db and not from the editors. Roles made for the
// suite are shared by the tests, and a test that changes the server for others cleans up after
// itself.
class SecurityEditors : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // Roles outlive the test database, so those of an earlier run are dropped before they are
        // created anew. The names added here are those of the first test.
        db->exec(u"DROP ROLE IF EXISTS "_s + Roles + u", \""_s + LongName + u"\", \"it's a \"\"role\"\"\", 役割"_s);
        // sec_ab and sec_abc differ by one letter and hold different rights on the same table, so
        // a search by part of a name would mix them up. sec_owner has no grants, only what owning
        // a table gives. The password tests look into pg_stat_statements, which records nothing
        // unless the server loads its library at start.
        db->exec(uR"sql(
            CREATE EXTENSION IF NOT EXISTS pg_stat_statements;
            CREATE ROLE sec_grp NOLOGIN;
            CREATE ROLE sec_grp2 NOLOGIN;
            CREATE ROLE sec_member LOGIN;
            CREATE ROLE sec_ab NOLOGIN;
            CREATE ROLE sec_abc NOLOGIN;
            CREATE ROLE sec_owner NOLOGIN;
            CREATE SCHEMA s1;
            CREATE SCHEMA s2;
            CREATE TABLE s1.owned (a int);
            ALTER TABLE s1.owned OWNER TO sec_owner;
            CREATE TABLE s1.t (a int);
            GRANT SELECT ON s1.t TO sec_abc;
            GRANT UPDATE ON s1.t TO sec_ab WITH GRANT OPTION;
            CREATE FUNCTION s1.f(integer, text) RETURNS int LANGUAGE sql AS 'SELECT 1';
            GRANT EXECUTE ON FUNCTION s1.f(integer, text) TO sec_ab;
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        Option.UseLowerName = false;
        RegisterSecurityEditors();
    }
    void TearDown() override
    {
        // The editors go before the base class takes down what it set up.
        releaseAll<TfrmRole>();
        releaseAll<TfrmSchema>();
        DDLExecTest::TearDown();
    }
    // Opens an editor through the connection window; an empty name gives one for a new object. The
    // result is null when no window opens or when it is of another class than T, so callers check
    // it before use.
    template <class T>
    T *open(int code, const QString &name, TOpenMode mode = omDefine)
    {
        return qobject_cast<T *>(conn->OpenObject(code, QString(), name, mode, false, 0, -1, QString()));
    }
    // Fields set by code are followed by an explicit modified mark. WaitProc returns when the run
    // has ended, so a test can query the server right after this call.
    void compile(TfrmObjectEditor *e)
    {
        e->SetModified(true);
        e->Compile(nullptr);
        TfrmDDLExec::WaitProc();
    }
    // Gives the row of the text in the check list, or -1 when the list has no such row.
    static int line(TktCheckListBox *list, const QString &text) { return AclLineIndex(list, text); }
    // Reads a single value as text, whatever its type. Queries cast booleans with ::text and join
    // them, so "truefalse" stands for a first answer of true and a second of false.
    static QString yes(const QString &sql) { return db->scalar(sql); }
};

TEST_F(SecurityEditors, ANewRoleGetsItsAttributesMembershipsAndSchemaPrivileges)
{
    // Names that break careless quoting or cutting: double quotes, an apostrophe, characters of
    // several bytes, and one that fills the server's limit to the last byte.
    const QString names[] = {u"Sec \"Q\" 日本"_s, LongName, u"it's a \"role\""_s, u"役割"_s};
    for (const QString &name : names) {
        auto *e = open<TfrmRole>(otRole, QString());
        ASSERT_NE(e, nullptr);
        e->txtName->setText(name);
        e->chkCreateDB->setChecked(true);
        const int grp = line(e->chkRole, u"sec_grp"_s);
        // Each schema has two lines in the list, one for each privilege: true asks for the USAGE
        // line, false for the CREATE line.
        const int usage = line(e->chkSchema, SchemaLineText(u"s1"_s, true));
        ASSERT_GE(grp, 0);
        ASSERT_GE(usage, 0);
        // The left check is the membership and the right one its admin option. In the schema list
        // the left check is the privilege and the right one its grant option.
        e->chkRole->SetCheckedL(grp, true);
        e->chkRole->SetCheckedR(grp, true);
        e->chkSchema->SetCheckedL(usage, true);
        compile(e);
        // The name goes into the queries as a string literal, so the apostrophe in "it's a" has to
        // be doubled.
        const QString lit = QuoteLiteral(name);
        EXPECT_EQ(yes(u"SELECT rolcreatedb::text || rolcanlogin::text FROM pg_roles WHERE rolname = "_s + lit),
                  u"truefalse"_s)
            << name.toStdString();
        EXPECT_EQ(yes(u"SELECT admin_option::text FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member "
                      "WHERE r.rolname = "_s
                      + lit + u" AND m.roleid = 'sec_grp'::regrole"_s),
                  u"true"_s);
        // Only the USAGE line was checked, and PUBLIC has no rights on a newly created schema, so
        // CREATE has to be false.
        EXPECT_EQ(yes(u"SELECT has_schema_privilege("_s + lit + u", 's1', 'USAGE')::text || "
                                                               "has_schema_privilege("_s
                      + lit + u", 's1', 'CREATE')::text"_s),
                  u"truefalse"_s);
        // The window now edits the existing role and reads back what it made.
        EXPECT_FALSE(e->IsNew());
        // The row numbers taken before the compile still hold, because a role is not listed among
        // its own groups and the new role adds no row.
        EXPECT_TRUE(e->chkRole->CheckedR(grp));
        EXPECT_TRUE(e->chkSchema->CheckedL(usage));
        EXPECT_FALSE(e->chkSchema->CheckedR(usage));
        // Marked as unmodified, so that releasing the window leaves no changes to ask about.
        e->SetModified(false);
        e->Release();
    }
}

// A new role or login user with nothing but its name is what the server makes of a bare
// CREATE: it inherits its groups' rights, and a user given no expiry never expires.
TEST_F(SecurityEditors, ANewRoleStartsFromTheServersDefaults)
{
    // The code decides the class of the window: otRole gives the group-role editor, otOwnUser the
    // login-role editor, which derives from it.
    const struct {
        int code;
        QString name;
    } cases[] = {{otRole, u"sec_def_role"_s}, {otOwnUser, u"sec_def_user"_s}};
    for (const auto &c : cases) {
        // These two roles are not in the suite's list, so the test drops them itself, both before
        // and after.
        db->exec(u"DROP ROLE IF EXISTS "_s + c.name);
        auto *e = open<TfrmRole>(c.code, QString());
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->chkSucParRole->isChecked()) << c.name.toStdString();
        EXPECT_FALSE(e->chkCreateDB->isChecked());
        e->txtName->setText(c.name);
        // The cast is null for the group role, which has no password boxes, so only the login user
        // gets a password.
        if (auto *user = qobject_cast<TfrmUser *>(e)) {
            EXPECT_FALSE(user->chkPass->isChecked());
            user->txtPassword1->setText(u"pw"_s);
            user->txtPassword2->setText(u"pw"_s);
        }
        compile(e);
        EXPECT_FALSE(e->IsNew()) << c.name.toStdString();
        // rolvaliduntil is null for a role without expiry, and a null would make the whole joined
        // text null, so it is turned into "never" first.
        EXPECT_EQ(yes(u"SELECT rolinherit::text || ' ' || coalesce(rolvaliduntil::text, 'never') || ' ' || "
                      "rolcreatedb::text FROM pg_roles WHERE rolname = "_s
                      + QuoteLiteral(c.name)),
                  u"true never false"_s)
            << c.name.toStdString();
        e->SetModified(false);
        e->Release();
        db->exec(u"DROP ROLE IF EXISTS "_s + c.name);
    }
}

TEST_F(SecurityEditors, SingleCheckChangesTouchOnlyTheirPrivilege)
{
    // Starts with every option granted that the test takes away, and with a second membership that
    // has to come through untouched.
    ASSERT_TRUE(db->exec(u"CREATE ROLE sec_user NOLOGIN; GRANT sec_grp TO sec_user WITH ADMIN OPTION;"
                         "GRANT sec_grp2 TO sec_user; GRANT USAGE ON SCHEMA s2 TO sec_user WITH GRANT OPTION;"_s));
    auto *e = open<TfrmRole>(otRole, u"sec_user"_s);
    ASSERT_NE(e, nullptr);
    const int grp = line(e->chkRole, u"sec_grp"_s);
    const int usage = line(e->chkSchema, SchemaLineText(u"s2"_s, true));
    EXPECT_TRUE(e->chkRole->CheckedR(grp));
    EXPECT_TRUE(e->chkSchema->CheckedR(usage));
    EXPECT_EQ(line(e->chkRole, u"sec_user"_s), -1) << "a role is no member of itself";
    // The admin option and the grant option alone are taken away; nothing else moves.
    e->chkRole->SetCheckedR(grp, false);
    e->chkSchema->SetCheckedR(usage, false);
    compile(e);
    // Both memberships are still there. sec_grp has lost its admin option, and sec_grp2 never had
    // one.
    EXPECT_EQ(yes(u"SELECT string_agg(r.rolname || ':' || m.admin_option, ',' ORDER BY r.rolname) FROM pg_auth_members m "
                  "JOIN pg_roles r ON r.oid = m.roleid WHERE m.member = 'sec_user'::regrole"_s),
              u"sec_grp:false,sec_grp2:false"_s);
    // The privilege stays and only the right to pass it on is gone, which shows that the editor
    // revoked the grant option and not USAGE as a whole.
    EXPECT_EQ(yes(u"SELECT has_schema_privilege('sec_user', 's2', 'USAGE')::text || "
                  "has_schema_privilege('sec_user', 's2', 'USAGE WITH GRANT OPTION')::text"_s),
              u"truefalse"_s);
    // The privilege on the schema would keep the server from dropping the role, so it is revoked
    // first.
    ASSERT_TRUE(db->exec(u"REVOKE USAGE ON SCHEMA s2 FROM sec_user; DROP ROLE sec_user"_s));
}

TEST_F(SecurityEditors, ARecreationFromSourceKeepsMembersCommentSettingsAndPassword)
{
    ASSERT_TRUE(db->exec(u"CREATE ROLE sec_src NOLOGIN PASSWORD 'kept-secret'; GRANT sec_src TO sec_member WITH ADMIN "
                         "OPTION; COMMENT ON ROLE sec_src IS 'it''s kept'; ALTER ROLE sec_src SET work_mem = '64MB';"
                         "ALTER ROLE sec_src SET search_path = \"$user\", s1"_s));
    // The stored hash is compared as a whole after the re-creation. SCRAM uses a new random salt
    // each time, so hashing the same password again would give another value; equal texts mean
    // that the hash itself was carried over.
    const QString before = yes(u"SELECT rolpassword FROM pg_authid WHERE rolname = 'sec_src'"_s);
    auto *e = open<TfrmRole>(otRole, u"sec_src"_s, omSource);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->txtSource->GetText().startsWith(u"CREATE ROLE sec_src"_s)) << e->txtSource->GetText().toStdString();
    // One changed attribute is enough to tell the new role from the old one: rolcreatedb has to be
    // true after the compile.
    e->txtSource->SetText(e->txtSource->GetText().replace(u"NOCREATEDB"_s, u"CREATEDB"_s));
    sink.answerWith(IDYES);
    compile(e);
    // Other messages follow the question, so it is searched among all requests and not taken from
    // the last one.
    const auto asked = std::find_if(sink.requests().begin(), sink.requests().end(), [](const TMessageRequest &r) {
        return r.Text.startsWith(u"ロールを削除して作成し直します。"_s);
    });
    ASSERT_NE(asked, sink.requests().end());
    EXPECT_EQ(yes(u"SELECT rolcreatedb::text FROM pg_roles WHERE rolname = 'sec_src'"_s), u"true"_s);
    EXPECT_EQ(yes(u"SELECT admin_option::text FROM pg_auth_members WHERE roleid = 'sec_src'::regrole AND member = "
                  "'sec_member'::regrole"_s),
              u"true"_s);
    EXPECT_EQ(yes(u"SELECT shobj_description('sec_src'::regrole, 'pg_authid')"_s), u"it's kept"_s);
    // The settings are joined with a bar, because the value of search_path contains a comma
    // itself.
    EXPECT_EQ(yes(u"SELECT array_to_string(rolconfig, '|') FROM pg_roles WHERE rolname = 'sec_src'"_s),
              u"work_mem=64MB|search_path=\"$user\", s1"_s);
    EXPECT_EQ(yes(u"SELECT rolpassword FROM pg_authid WHERE rolname = 'sec_src'"_s), before);

    // Answered No, nothing is dropped.
    const QString oid = yes(u"SELECT oid FROM pg_roles WHERE rolname = 'sec_src'"_s);
    // Goes back to the source page, since it is the compile from that page that asks to drop the
    // role.
    e->pagObject->setCurrentWidget(e->tabSource);
    sink.answerWith(IDNO);
    compile(e);
    EXPECT_EQ(yes(u"SELECT oid FROM pg_roles WHERE rolname = 'sec_src'"_s), oid);
}

// The role's and the schema's source pages show after the CREATE what a compile from them
// gives back (a role's members, settings and comment; a schema's default privileges and
// comment), and the compile runs the page: a comment the user types last is the one kept.
TEST_F(SecurityEditors, TheSourcePagesShowWhatTheyGiveBackAndATypedCommentWins)
{
    // Every kind of thing that a DROP takes along is set up once: a membership, a setting and a
    // comment for the role, default privileges and a comment for the schema.
    ASSERT_TRUE(db->exec(u"CREATE ROLE sec_plain NOLOGIN; GRANT sec_plain TO sec_member; "
                         "COMMENT ON ROLE sec_plain IS 'old role'; ALTER ROLE sec_plain SET work_mem = '8MB';"
                         "CREATE SCHEMA s_src AUTHORIZATION sec_owner; COMMENT ON SCHEMA s_src IS 'old schema';"
                         "ALTER DEFAULT PRIVILEGES FOR ROLE sec_owner IN SCHEMA s_src GRANT SELECT ON TABLES TO sec_grp"_s));
    // Each case names the statements that must be on the page, the line to type, the query that
    // reads the result back, and its expected text. "typed role | work_mem=8MB | 1" is the new
    // comment, the kept setting and the one member.
    const struct {
        const char *what;
        int code;
        const char *name;
        QStringList shown;
        const char *typed;
        const char *read;
        QString after;
    } cases[] = {
        {"a role", otRole, "sec_plain",
         {u"GRANT sec_plain TO sec_member"_s, u"ALTER ROLE sec_plain SET work_mem TO '8MB'"_s,
          u"COMMENT ON ROLE sec_plain IS 'old role'"_s},
         "COMMENT ON ROLE sec_plain IS 'typed role';",
         "SELECT concat_ws(' | ', shobj_description('sec_plain'::regrole, 'pg_authid'), array_to_string(rolconfig, ','), "
         "(SELECT count(*) FROM pg_auth_members WHERE roleid = 'sec_plain'::regrole)) FROM pg_roles "
         "WHERE rolname = 'sec_plain'",
         u"typed role | work_mem=8MB | 1"_s},
        {"a schema", otSchema, "s_src",
         {u"ALTER DEFAULT PRIVILEGES FOR ROLE sec_owner IN SCHEMA s_src GRANT SELECT ON TABLES TO sec_grp"_s,
          u"COMMENT ON SCHEMA s_src IS 'old schema'"_s},
         "COMMENT ON SCHEMA s_src IS 'typed schema';",
         "SELECT concat_ws(' | ', obj_description(n.oid, 'pg_namespace'), (SELECT count(*) FROM pg_default_acl "
         "WHERE defaclnamespace = n.oid)) FROM pg_namespace n WHERE nspname = 's_src'",
         u"typed schema | 1"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cast goes to the class that the role and schema editors have in common, so one loop
        // serves both.
        auto *e = qobject_cast<TfrmSecEditor *>(conn->OpenObject(c.code, QString(), QString::fromUtf8(c.name), omSource,
                                                                 false, 0, -1, QString()));
        ASSERT_NE(e, nullptr);
        // Compared line by line, so each statement has to fill a line of its own with nothing
        // before or after it.
        const QStringList page = TextToLines(e->txtSource->GetText());
        for (const QString &statement : c.shown)
            EXPECT_TRUE(page.contains(statement)) << statement.toStdString() << "\n" << page.join(u'\n').toStdString();
        ASSERT_TRUE(activate(e));
        // Real clicks and keys are used here instead of SetText, so that the typed line takes the
        // same way as a user's. It goes to the very end of the page, after the COMMENT that the
        // page already shows.
        testsupport::click(e->txtSource);
        testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
        testsupport::keyTo(e, Qt::Key_Return);
        testsupport::typeTextTo(e, QString::fromUtf8(c.typed));
        // The typing alone must have marked the editor as modified; unlike compile, this test does
        // not set the mark itself.
        ASSERT_TRUE(e->Modified());
        sink.answerWith(IDYES);
        compileFromMenu(false);
        // The page runs from top to bottom, so the old comment is written first and the typed one
        // replaces it.
        EXPECT_EQ(yes(QString::fromUtf8(c.read)).toStdString(), c.after.toStdString());
        e->SetModified(false);
        e->Release();
    }
    // The role has to go, because the test of the ordinary user creates sec_plain again with other
    // attributes. The schema goes first and takes its default privileges along.
    ASSERT_TRUE(db->exec(u"DROP SCHEMA s_src; DROP ROLE sec_plain"_s));
}

TEST_F(SecurityEditors, APasswordTravelsOnlyAsItsHash)
{
    // The password ends in an apostrophe and a backslash, the two characters that a wrongly
    // escaped literal would lose or double.
    const QString secret = u"Clear-Text-42'\\"_s;
    // Empties the statistics first, so that the counts below speak only of what this test sends.
    ASSERT_TRUE(db->exec(QString::fromUtf8(testdb::kResetThisDatabasesStatements)));
    auto *e = open<TfrmUser>(otOwnUser, QString());
    ASSERT_NE(e, nullptr);
    e->txtName->setText(u"sec_login"_s);
    e->txtPassword1->setText(secret);
    // The two boxes differ by one letter, so this first compile has to end with the message about
    // passwords that do not match.
    e->txtPassword2->setText(secret + u"x"_s);
    compile(e);
    EXPECT_EQ(sink.last().Text, u"パスワードが一致しません。"_s);
    e->txtPassword2->setText(secret);
    compile(e);
    EXPECT_TRUE(yes(u"SELECT rolpassword FROM pg_authid WHERE rolname = 'sec_login'"_s).startsWith(u"SCRAM-SHA-256$"_s));
    // The view holds the texts of the statements the server ran, so a password sent in clear would
    // turn up here. The second count shows that the statement with the hash was recorded; without
    // it the zero would prove nothing.
    EXPECT_EQ(yes(u"SELECT count(*) FROM pg_stat_statements WHERE query LIKE '%Clear-Text-42%'"_s), u"0"_s);
    EXPECT_NE(yes(u"SELECT count(*) FROM pg_stat_statements WHERE query LIKE '%SCRAM-SHA-256$%'"_s), u"0"_s);
    // The hash is the password's: the user logs on with it.
    const testdb::ServerParams &s = db->server();
    const QByteArray info = "host=" + s.host.toUtf8() + " port=" + QByteArray::number(s.port) + " dbname="
        + db->name().toUtf8() + " user=sec_login password='" + QByteArray("Clear-Text-42\\'\\\\") + "'";
    PGconn *pg = PQconnectdb(info.constData());
    EXPECT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
    // The connection object has to be freed with PQfinish even when the logon failed.
    PQfinish(pg);
    // Opened again, the boxes hold blanks: a compile without touching them sends no password.
    EXPECT_FALSE(e->IsNew());
    EXPECT_EQ(e->txtPassword1->text(), QString(10, u' '));
    // Only the connection limit is changed, so the compile has something to send while the
    // password boxes keep their blanks.
    e->txtConRest->setText(u"3"_s);
    ASSERT_TRUE(db->exec(QString::fromUtf8(testdb::kResetThisDatabasesStatements)));
    compile(e);
    EXPECT_EQ(yes(u"SELECT rolconnlimit FROM pg_roles WHERE rolname = 'sec_login'"_s), u"3"_s);
    // Other test programs may change passwords meanwhile: only this database's statements count.
    EXPECT_EQ(yes(u"SELECT count(*) FROM pg_stat_statements WHERE query LIKE '%PASSWORD%' AND dbid = "
                  "(SELECT oid FROM pg_database WHERE datname = current_database())"_s),
              u"0"_s);
}

// Whatever spelling a PASSWORD clause on the source page has, every statement the data
// layer sends carries its hash, of the kind the session's password_encryption asks for,
// and the role logs on with the password. A clause built at run time cannot be hashed:
// it is refused and nothing is sent.
TEST_F(SecurityEditors, EveryPasswordClauseOfTheSourcePageTravelsAsItsHash)
{
    ASSERT_TRUE(db->exec(u"CREATE ROLE sec_pw LOGIN"_s));
    const struct {
        const char *what;
        QString body;
        const char *encryption;
    } cases[] = {
        {"escape string", u"CREATE USER sec_pw LOGIN PASSWORD E'Clear\\x2DText\\0554\\u0032'"_s, "scram-sha-256"},
        {"dollar quotes after ALTER ROLE WITH",
         u"CREATE USER sec_pw LOGIN\n;\nALTER ROLE sec_pw WITH PASSWORD $q$Clear-Text-42$q$"_s, "scram-sha-256"},
        {"unicode escapes, ENCRYPTED", u"CREATE ROLE sec_pw LOGIN ENCRYPTED PASSWORD U&'Clear!002DText-42' UESCAPE '!'"_s,
         "scram-sha-256"},
        {"continued, lower case, md5", u"create user sec_pw login\n;\nalter user sec_pw password 'Clear-'\n  'Text-42'"_s,
         "md5"},
    };
    // Looks for either half of the password, so that a text is caught even where the hyphen
    // between them is written as an escape.
    const auto clearText = [](const QStringList &Sent) {
        return Sent.filter(QRegularExpression(u"Clear|Text-42"_s));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto *e = open<TfrmUser>(otOwnUser, u"sec_pw"_s, omSource);
        ASSERT_NE(e, nullptr);
        // Set on the window's own connection, because it is that session's setting that decides
        // the kind of hash.
        conn->dbsMain.ExecSQL(u"SET password_encryption = '"_s + QLatin1String(c.encryption) + u"'"_s);
        e->txtSource->SetText(c.body + u"\n;\n"_s);
        conn->dbsMain.SetTraceEnabled(true);
        // Cleared just before the compile, so the trace holds only the statements that this
        // compile sends.
        conn->dbsMain.ClearTrace();
        sink.answerWith(IDYES);
        compile(e);
        EXPECT_EQ(clearText(conn->dbsMain.TraceTexts(true)), QStringList());
        // At least one statement with a PASSWORD clause must have been sent, or the check above
        // would also pass on an empty trace.
        EXPECT_FALSE(conn->dbsMain.TraceTexts().filter(u"PASSWORD"_s, Qt::CaseInsensitive).isEmpty());
        // The clear password has to be gone from the page too, not only from what was sent.
        EXPECT_FALSE(e->txtSource->GetText().contains(u"Clear"_s));
        conn->dbsMain.SetTraceEnabled(false);
        // The next case opens its editor on the same connection and must not inherit this setting.
        conn->dbsMain.ExecSQL(u"RESET password_encryption"_s);
        const QString stored = yes(u"SELECT rolpassword FROM pg_authid WHERE rolname = 'sec_pw'"_s);
        if (QLatin1String(c.encryption) == u"md5") {
            // An md5 hash has no random part: it is the word md5 followed by the md5 sum of
            // password and role name, so the expected value can be computed. SCRAM is salted, and
            // there only a logon can prove the password.
            EXPECT_EQ(stored, yes(u"SELECT 'md5' || md5('Clear-Text-42sec_pw')"_s));
        } else {
            EXPECT_TRUE(stored.startsWith(u"SCRAM-SHA-256$"_s)) << stored.toStdString();
            const testdb::ServerParams &s = db->server();
            // This password has no blank, quote or backslash, so it can stand in the connection
            // string without quotes.
            const QByteArray info = "host=" + s.host.toUtf8() + " port=" + QByteArray::number(s.port)
                + " dbname=" + db->name().toUtf8() + " user=sec_pw password=Clear-Text-42";
            PGconn *pg = PQconnectdb(info.constData());
            EXPECT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
            PQfinish(pg);
        }
        e->SetModified(false);
        e->Release();
    }

    // Dynamic SQL: refused before anything runs, the role as it was.
    const QString oid = yes(u"SELECT oid FROM pg_roles WHERE rolname = 'sec_pw'"_s);
    auto *e = open<TfrmUser>(otOwnUser, u"sec_pw"_s, omSource);
    ASSERT_NE(e, nullptr);
    // The ALTER ROLE is a string inside the block, put together only when the block runs, so its
    // password cannot be found and replaced beforehand.
    e->txtSource->SetText(u"CREATE USER sec_pw LOGIN\n;\n"
                          "DO $$BEGIN EXECUTE 'ALTER ROLE sec_pw PASSWORD ''Clear-Text-42'''; END$$\n;\n"_s);
    conn->dbsMain.SetTraceEnabled(true);
    conn->dbsMain.ClearTrace();
    sink.answerWith(IDYES);
    compile(e);
    EXPECT_TRUE(sink.last().Text.startsWith(u"PASSWORD 句を正しく読み取れないため、送信を中止しました。"_s))
        << sink.last().Text.toStdString();
    EXPECT_EQ(clearText(conn->dbsMain.TraceTexts(true)), QStringList());
    conn->dbsMain.SetTraceEnabled(false);
    // The same oid shows that the refusal came before the DROP and not halfway through the page.
    EXPECT_EQ(yes(u"SELECT oid FROM pg_roles WHERE rolname = 'sec_pw'"_s), oid);
}

TEST_F(SecurityEditors, SchemaPrivilegesAreReadThroughAclexplode)
{
    // Revoking everything from the owner leaves an empty list of privileges, which is not the same
    // as none: with a null ACL the server applies the owner's defaults, with an empty one nobody
    // has a grant.
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA \"Sch=1\"; CREATE SCHEMA emptied; REVOKE ALL ON SCHEMA emptied FROM CURRENT_USER;"
                         "GRANT USAGE, CREATE ON SCHEMA \"Sch=1\" TO sec_grp WITH GRANT OPTION;"
                         "GRANT USAGE ON SCHEMA \"Sch=1\" TO PUBLIC;"_s));
    const QString me = db->server().user;
    auto *e = open<TfrmSchema>(otSchema, u"Sch=1"_s);
    ASSERT_NE(e, nullptr);
    // The two single boxes stand for PUBLIC, which was granted USAGE but not CREATE.
    EXPECT_TRUE(e->chkUsage->isChecked());
    EXPECT_FALSE(e->chkCreate->isChecked());
    const int grp = line(e->chkRole, SchemaLineText(u"sec_grp"_s, false));
    ASSERT_GE(grp, 0);
    // The CREATE line of a role comes first and its USAGE line directly after it, so grp + 1 is
    // the USAGE line of sec_grp. Both were granted with the grant option.
    EXPECT_TRUE(e->chkRole->CheckedR(grp));
    EXPECT_TRUE(e->chkRole->CheckedR(grp + 1));
    const int mine = line(e->chkUser, SchemaLineText(me, false));
    EXPECT_TRUE(e->chkUser->CheckedL(mine));
    // The grant option of CREATE goes; USAGE stays as it is; PUBLIC loses USAGE.
    e->chkRole->SetCheckedR(grp, false);
    e->chkUsage->setChecked(false);
    compile(e);
    // The four answers in order: CREATE can no longer be passed on but is still held, USAGE can
    // still be passed on, and PUBLIC has lost USAGE.
    EXPECT_EQ(yes(u"SELECT has_schema_privilege('sec_grp', 'Sch=1', 'CREATE WITH GRANT OPTION')::text || "
                  "has_schema_privilege('sec_grp', 'Sch=1', 'CREATE')::text || "
                  "has_schema_privilege('sec_grp', 'Sch=1', 'USAGE WITH GRANT OPTION')::text || "
                  "has_schema_privilege('public', 'Sch=1', 'USAGE')::text"_s),
              u"falsetruetruefalse"_s);

    // An emptied ACL grants nothing, not the owner's defaults.
    auto *emptied = open<TfrmSchema>(otSchema, u"emptied"_s);
    ASSERT_NE(emptied, nullptr);
    const int own = line(emptied->chkUser, SchemaLineText(me, false));
    // The logged-on user owns the schema, yet neither its CREATE line nor its USAGE line may be
    // checked.
    EXPECT_FALSE(emptied->chkUser->CheckedL(own));
    EXPECT_FALSE(emptied->chkUser->CheckedL(own + 1));
}

TEST_F(SecurityEditors, ANewSchemaIsCreatedForItsOwner)
{
    auto *e = open<TfrmSchema>(otSchema, QString());
    ASSERT_NE(e, nullptr);
    e->txtName->setText(u"新しい \"s\""_s);
    e->cmbOwner->setCurrentText(u"sec_owner"_s);
    e->chkCreate->setChecked(true);
    // The USAGE line of sec_grp2; CREATE for PUBLIC comes from the single box above. The
    // privileges are read back together further down.
    const int grp = line(e->chkRole, SchemaLineText(u"sec_grp2"_s, true));
    e->chkRole->SetCheckedL(grp, true);
    // The connection window's tree shows the schema the program made or dropped at once.
    const auto inTree = [this] {
        // The schemas are the children of the first top-level item. With an empty tree the root is
        // null, the loop does not run, and the answer is false.
        const QTreeWidgetItem *root = conn->lstTree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == u"新しい \"s\""_s)
                return true;
        return false;
    };
    ASSERT_FALSE(inTree());
    compile(e);
    // The tree is not refreshed by the test, so the entry has to come from the compile itself.
    EXPECT_TRUE(inTree());
    EXPECT_EQ(yes(u"SELECT nspowner::regrole::text FROM pg_namespace WHERE nspname = '新しい \"s\"'"_s), u"sec_owner"_s);
    EXPECT_EQ(yes(u"SELECT has_schema_privilege('public', '新しい \"s\"', 'CREATE')::text || "
                  "has_schema_privilege('sec_grp2', '新しい \"s\"', 'USAGE')::text"_s),
              u"truetrue"_s);
    // Dropped from the window with CASCADE.
    sink.answerWith(IDYES, QString(), {true});
    e->actDeleteExecute();
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    EXPECT_EQ(yes(u"SELECT count(*) FROM pg_namespace WHERE nspname = '新しい \"s\"'"_s), u"0"_s);
    EXPECT_FALSE(inTree());
}

TEST_F(SecurityEditors, TheOwnerListOffersRoleNamesAsTheServerHoldsThem)
{
    ASSERT_TRUE(db->exec(u"CREATE ROLE \"sec_pad \" NOLOGIN"_s));
    auto *e = open<TfrmSchema>(otSchema, QString());
    ASSERT_NE(e, nullptr);
    // A text already in the box has to survive the filling of the list, which the last check of
    // this test confirms.
    e->cmbOwner->setCurrentText(u"typed"_s);
    // Calls the drop-down handler directly, which fills the list without opening it on the screen.
    e->cmbOwnerDropDown();
    // A trailing blank is part of the name: a trimmed one would name another role.
    EXPECT_GE(e->cmbOwner->findText(u"sec_pad "_s), 0);
    // findText compares whole texts by default, so a name with its blank cut off would be found
    // here and the test would fail.
    EXPECT_LT(e->cmbOwner->findText(u"sec_pad"_s), 0);
    EXPECT_EQ(e->cmbOwner->currentText(), u"typed"_s);
}

TEST_F(SecurityEditors, TheObjectPaneListsExactlyTheRolesPrivileges)
{
    TfrmRole *e = nullptr;
    // Opens the role's editor and gives its privileges as texts, with a star after those it may
    // pass on. The window is left in e, so after the last call e is the editor of sec_ab, which
    // the revoke below works on.
    auto lines = [this, &e](const QString &role) {
        e = open<TfrmRole>(otRole, role);
        QStringList texts;
        if (!e)
            return texts;
        for (const TObjPrivLine &l : e->fraObj->Lines())
            texts << l.Text + (l.Grantable ? u" *"_s : QString());
        return texts;
    };
    // No privilege was ever granted on this table. The lines come from the rights that an owner
    // has by default, and they are expected in order of their text.
    EXPECT_EQ(lines(u"sec_owner"_s),
              QStringList({u"DELETE ON TABLE s1.owned"_s, u"INSERT ON TABLE s1.owned"_s,
                           u"REFERENCES ON TABLE s1.owned"_s, u"SELECT ON TABLE s1.owned"_s,
                           u"TRIGGER ON TABLE s1.owned"_s, u"TRUNCATE ON TABLE s1.owned"_s,
                           u"UPDATE ON TABLE s1.owned"_s}));
    // sec_ab is a part of sec_abc's name: none of sec_abc's grants are its own.
    EXPECT_EQ(lines(u"sec_ab"_s), QStringList({u"EXECUTE ON FUNCTION s1.f(integer, text)"_s,
                                               u"UPDATE ON TABLE s1.t *"_s}));
    // Revoked with CASCADE from the pane; the pane reads again.
    ASSERT_NE(e, nullptr);
    // The second line is the UPDATE on s1.t, as the order checked above shows.
    e->lstObj->item(1)->setSelected(true);
    sink.answerWith(IDYES, QString(), {true});
    e->fraObj->RevokeSelected();
    EXPECT_EQ(sink.last().Text, u"権限を取り消しました。"_s);
    EXPECT_EQ(yes(u"SELECT has_table_privilege('sec_ab', 's1.t', 'UPDATE')::text"_s), u"false"_s);
    // Only the EXECUTE on the function is left, so the pane has read the privileges again after
    // the revoke.
    EXPECT_EQ(e->lstObj->count(), 1);
}

TEST_F(SecurityEditors, ANonSuperuserChangesOnlyItsOwnPassword)
{
    // The role is created with a known password, since the test has to log on with it to get a
    // connection of its own.
    ASSERT_TRUE(db->exec(u"CREATE ROLE sec_plain LOGIN PASSWORD 'first-pw'"_s));
    const testdb::ServerParams &s = db->server();
    TfrmObject *plain =
        logon(TLogonValues{s.host, QString::number(s.port), db->name(), QString(), u"sec_plain"_s, u"first-pw"_s});
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->ConnectionParam(u"User_Name"_s), u"sec_plain"_s);
    // Opened from the new connection and not from conn, so the editor sees the rights of sec_plain
    // and not those of the test user.
    auto *e = qobject_cast<TfrmUser *>(plain->OpenObject(otOwnUser, QString(), u"sec_plain"_s, omDefine, false, 0, -1, QString()));
    ASSERT_NE(e, nullptr);
    // Neither superuser nor CREATEROLE: the attributes, expiry and limit stay as they are.
    for (QWidget *box : std::initializer_list<QWidget *>{e->chkSuperUser, e->chkCreateDB, e->chkCreateRole,
                                                          e->chkSucParRole, e->chkPass, e->txtConRest})
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    // An ordinary user may still change its own password, so this box stays open while the
    // attributes are locked.
    EXPECT_TRUE(e->txtPassword1->isEnabled());
    EXPECT_TRUE(e->chkRole->isEnabled());
    e->txtPassword1->setText(u"second-pw"_s);
    e->txtPassword2->setText(u"second-pw"_s);
    compile(e);
    // Read through db, because sec_plain itself has no right to read pg_authid.
    EXPECT_TRUE(yes(u"SELECT rolpassword FROM pg_authid WHERE rolname = 'sec_plain'"_s).startsWith(u"SCRAM-SHA-256$"_s));
    const QByteArray info = "host=" + s.host.toUtf8() + " port=" + QByteArray::number(s.port) + " dbname="
        + db->name().toUtf8() + " user=sec_plain password=second-pw";
    // The prefix above would fit the old password's hash as well, so only a logon with the new one
    // shows that it was changed.
    PGconn *pg = PQconnectdb(info.constData());
    EXPECT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
    PQfinish(pg);
}

} // namespace
