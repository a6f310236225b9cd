// The statement rules of privilege check lists and of the role, schema and tablespace
// scripts, without a server: which lines give which GRANT and REVOKE, with their options.
#include "security/aclsql.h"
#include "security/grantwin.h"
#include "security/objpriv.h"
#include "security/rolesql.h"
#include "security/schemasql.h"
#include "security/tbssql.h"

#include "core/ktoptions.h"
#include "core/ktsub.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Scripts come back as lists of lines with the closing semicolon on a line of its own, so the
// joined text of a statement ends in a line break and ";". An empty script gives an empty string,
// which is how the tests check that nothing would be sent.
QString text(const QStringList &lines)
{
    return lines.join(u'\n');
}

class AclRules : public ::testing::Test {
protected:
    // Option is shared by the whole program, so each test starts by turning this setting off. The
    // expected texts depend on it: "Ann", "Sch" and "B" keep their capitals and are therefore
    // quoted.
    void SetUp() override { Option.UseLowerName = false; }
};

// One changed or unchanged line of each state, through the full and the change script.
TEST_F(AclRules, LinesBecomeTheirStatements)
{
    const TAclShape shape = SchemaShapeForGrantee(u"Ann"_s);
    const struct {
        const char *what;
        // The four flags after name and privilege work, in order, as: privilege ticked, option
        // ticked, line changed, and revoke needed before the grant. The row "option cleared" has
        // true, false, true, true: the privilege stays but its option must go, so the change
        // script revokes CREATE and grants it again without the option.
        TAclLine line;
        // The full script ignores the changed flag and grants each ticked line. An option ticked
        // without its privilege gives nothing.
        const char *full;
        // The change script skips lines whose changed flag is false, whatever they hold.
        const char *change;
    } cases[] = {
        {"held, unchanged", {u"s"_s, u"USAGE"_s, true, false, false, false}, "GRANT USAGE ON SCHEMA s TO \"Ann\"\n;", ""},
        {"option only, left clear", {u"s"_s, u"USAGE"_s, false, true, true, false}, "",
         "REVOKE USAGE ON SCHEMA s FROM \"Ann\"\n;"},
        {"option cleared", {u"s"_s, u"CREATE"_s, true, false, true, true}, "GRANT CREATE ON SCHEMA s TO \"Ann\"\n;",
         "REVOKE CREATE ON SCHEMA s FROM \"Ann\"\n;\nGRANT CREATE ON SCHEMA s TO \"Ann\"\n;"},
        {"option added", {u"s"_s, u"CREATE"_s, true, true, true, false},
         "GRANT CREATE ON SCHEMA s TO \"Ann\" WITH GRANT OPTION\n;",
         "GRANT CREATE ON SCHEMA s TO \"Ann\" WITH GRANT OPTION\n;"},
        {"quoted schema", {u"a\"b c"_s, u"USAGE"_s, true, false, true, false},
         "GRANT USAGE ON SCHEMA \"a\"\"b c\" TO \"Ann\"\n;", "GRANT USAGE ON SCHEMA \"a\"\"b c\" TO \"Ann\"\n;"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text(AclFullScript({c.line}, shape)).toStdString(), c.full) << c.what;
        EXPECT_EQ(text(AclChangeScript({c.line}, shape)).toStdString(), c.change) << c.what;
    }
}

TEST_F(AclRules, EachShapeNamesItsObjectAndOption)
{
    // The same line goes through three shapes, and the shape decides what "r1" means: the role
    // being granted for a membership, the grantee for a schema or tablespace. USAGE shows up only
    // in the schema statement; the tablespace shape writes CREATE and the membership names no
    // privilege and says ADMIN OPTION.
    const TAclLine line{u"r1"_s, u"USAGE"_s, true, true, true, false};
    const struct {
        const char *what;
        TAclShape shape;
        const char *full;
    } cases[] = {
        {"membership", MembershipShape(u"日本語ユーザー"_s), "GRANT r1 TO 日本語ユーザー WITH ADMIN OPTION\n;"},
        {"schema of a grantee", SchemaShapeForSchema(u"Sch"_s), "GRANT USAGE ON SCHEMA \"Sch\" TO r1 WITH GRANT OPTION\n;"},
        {"tablespace", TablespaceShape(u"ts"_s), "GRANT CREATE ON TABLESPACE ts TO r1 WITH GRANT OPTION\n;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(AclFullScript({line}, c.shape)).toStdString(), c.full) << c.what;
}

TEST_F(AclRules, SchemaLinesPairTheirPrivileges)
{
    // The name holds an equals sign to show that it passes through unharmed. The USAGE text ends
    // in a blank, and SchemaLineName has to take off both the bracketed privilege and that blank
    // to get "a=b" back.
    EXPECT_EQ(SchemaLineText(u"a=b"_s, false), u"a=b [CREATE]"_s);
    EXPECT_EQ(SchemaLineText(u"a=b"_s, true), u"a=b [USAGE] "_s);
    EXPECT_EQ(SchemaLineName(u"a=b [USAGE] "_s), u"a=b"_s);
    EXPECT_EQ(SchemaLinePrivilege(0), u"CREATE"_s);
    EXPECT_EQ(SchemaLinePrivilege(3), u"USAGE"_s);
}

// Builds a form as if just loaded, with nothing changed. The name holds both kinds of quote, so
// each test that uses it shows double quotes doubled inside an identifier and the apostrophe
// doubled inside a literal.
TRoleForm roleForm(bool login, int ver)
{
    TRoleForm f;
    f.Login = login;
    f.Name = u"O'Neil \"x\""_s;
    f.DBVer = ver;
    f.Attrs = RoleAttrList();
    // Attribute 3 is INHERIT. Checked and Saved are set together, because a difference between
    // them is what the change script reports.
    f.Attrs[3].Checked = f.Attrs[3].Saved = true;
    // Attribute 4 is REPLICATION, which servers before 9.1 do not know. A hidden attribute is left
    // out of the script altogether instead of being written as its NO form.
    f.Attrs[4].Shown = ver >= 90100;
    return f;
}

TEST_F(AclRules, RoleScriptsFollowTheForm)
{
    TRoleForm role = roleForm(false, 150000);
    // Each shown attribute is written out, the unticked ones with NO in front, so the new role
    // does not depend on server defaults.
    EXPECT_EQ(text(RoleFullScript(role)),
              u"CREATE ROLE \"O'Neil \"\"x\"\"\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nINHERIT\nNOREPLICATION\n;"_s);
    EXPECT_EQ(text(RoleChangeScript(role)), QString());
    // Only Checked moves, so attribute 1 now differs from its saved state and ALTER ROLE carries
    // CREATEDB alone. The membership below has its revoke flag set and comes after the ALTER as a
    // REVOKE and a GRANT.
    role.Attrs[1].Checked = true;
    role.Roles = {{u"grp"_s, QString(), true, false, true, true}};
    EXPECT_EQ(text(RoleChangeScript(role)),
              u"ALTER ROLE \"O'Neil \"\"x\"\"\"\nCREATEDB\n;\nREVOKE grp FROM \"O'Neil \"\"x\"\"\"\n;\n"
              "GRANT grp TO \"O'Neil \"\"x\"\"\"\n;"_s);

    // An old server: no replication keyword, and a superuser without catalog updates.
    TRoleForm old = roleForm(false, 90000);
    // The separate UPDATE is expected because rolcatupdate has no keyword in CREATE ROLE. It
    // compares rolname with a string, so the name is quoted there as a literal and not as an
    // identifier.
    old.Attrs[0].Checked = true;
    EXPECT_EQ(text(RoleFullScript(old)),
              u"CREATE ROLE \"O'Neil \"\"x\"\"\"\nSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nINHERIT\n;\n"
              "UPDATE pg_authid SET rolcatupdate = FALSE WHERE rolname = 'O''Neil \"x\"'\n;"_s);
}

// Advanced Server: database-link rights in every new role, package namespaces left out.
TEST_F(AclRules, AdvancedServerBranches)
{
    TRoleForm f = roleForm(false, 150000);
    f.Edb = true;
    // The last two values of each link right are its ticked and saved states. The full script
    // writes all three rights, a GRANT or a REVOKE by the ticked state; the change script writes
    // just the third, where false differs from the saved true.
    f.Links = {{QString(), QString(), true, true}, {QString(), QString(), false, false}, {QString(), QString(), false, true}};
    const QString full = text(RoleFullScript(f));
    EXPECT_TRUE(full.endsWith(u"GRANT CREATE DATABASE LINK TO \"O'Neil \"\"x\"\"\"\n;\n"
                              "REVOKE CREATE PUBLIC DATABASE LINK FROM \"O'Neil \"\"x\"\"\"\n;\n"
                              "REVOKE DROP PUBLIC DATABASE LINK FROM \"O'Neil \"\"x\"\"\"\n;"_s))
        << full.toStdString();
    EXPECT_EQ(text(RoleChangeScript(f)), u"REVOKE DROP PUBLIC DATABASE LINK FROM \"O'Neil \"\"x\"\"\"\n;"_s);
    EXPECT_TRUE(RoleAttributesSQL(false, 150000, true).contains(u" , rolcreatedblink , rolcreatepublicdblink , roldroppublicdblink"_s));
    // The package filter depends on the version: at 9.1 a parent namespace alone marks a package,
    // while at 15 nspobjecttype must be 0 as well.
    EXPECT_TRUE(SchemaListSQL(true, 90100).contains(u" AND ( NOT(nspparent != 0) )"_s));
    EXPECT_TRUE(SchemaListSQL(true, 150000).contains(u" AND ( NOT((nspparent != 0) AND (nspobjecttype = 0)) )"_s));
    EXPECT_FALSE(SchemaListSQL(false, 150000).contains(u"nspparent"_s));
    EXPECT_TRUE(RoleAttributesSQL(true, 90400, false).contains(u", rolcatupdate"_s));
    EXPECT_FALSE(RoleAttributesSQL(true, 90000, false).contains(u"rolreplication"_s));

    // Every catalog read with an Advanced Server branch: what that server's text holds
    // and the other servers' text does not.
    const QString packages = u"( NOT((nspparent != 0) AND (nspobjecttype = 0)) )"_s;
    // The grant window's query is built from a selection, so one package is enough to bring out
    // its package branch.
    TGrantSelection pkg;
    pkg.Type = otPackage;
    pkg.Schema = u"s"_s;
    pkg.Name = u"pkg"_s;
    const QList<TGrantSelection> package{pkg};
    const struct {
        const char *name;
        QString edb, other;
        QStringList fragments;
    } reads[] = {
        {"schema list", SchemaListSQL(true, 150000), SchemaListSQL(false, 150000), {packages}},
        {"schema grants", RoleSchemaGrantsSQL(true, 150000), RoleSchemaGrantsSQL(false, 150000),
         {u" AND ( NOT((ns.nspparent != 0) AND (ns.nspobjecttype = 0)) )"_s}},
        {"old schema grants", RoleSchemaGrantsSQL(true, 90100), RoleSchemaGrantsSQL(false, 90100),
         {u" AND ( NOT(ns.nspparent != 0) )"_s}},
        {"schema owner", SchemaOwnerSQL(true, 150000), SchemaOwnerSQL(false, 150000),
         {u" AND ( NOT((ns.nspparent != 0) AND (ns.nspobjecttype = 0)) )"_s}},
        {"old schema owner", SchemaOwnerSQL(true, 90100), SchemaOwnerSQL(false, 90100),
         {u" AND ( NOT(ns.nspparent != 0) )"_s}},
        {"role attributes", RoleAttributesSQL(true, 150000, true), RoleAttributesSQL(true, 150000, false),
         {u" , rolcreatedblink , rolcreatepublicdblink , roldroppublicdblink FROM pg_roles"_s}},
        {"object privileges", RoleObjectPrivilegesSQL(150000, true), RoleObjectPrivilegesSQL(150000, false),
         {u"SELECT 'PACKAGE', na.nspname, pkg.pkgname"_s, u"WHERE pr.protype = '1'"_s,
          u" AND pr.protype = '0' AND pr.pronamespace NOT IN (SELECT oid FROM  ( SELECT oid AS \"oid\""_s,
          u"coalesce(pkg.pkgacl, acldefault('f', pkg.pkgowner))"_s}},
        {"grant window", GrantObjectsSQL(package, 150000, true), GrantObjectsSQL(package, 150000, false),
         {u" pkg JOIN pg_namespace na ON na.oid = pkg.pkgnamespace WHERE sel.kind = 'k' AND na.nspname = sel.nsp"
          " AND pkg.pkgname = sel.nam"_s}},
    };
    for (const auto &r : reads)
        for (const QString &fragment : r.fragments) {
            EXPECT_TRUE(r.edb.contains(fragment)) << r.name << ": " << r.edb.toStdString();
            // The second check matters as much as the first: a fragment that leaked into the text
            // for an ordinary server would name columns or catalogs that PostgreSQL does not have,
            // and the read would fail there.
            EXPECT_FALSE(r.other.contains(fragment)) << r.name << ": " << r.other.toStdString();
        }
    // prokind came with 11 on either server; Advanced Server's older procedures are told by
    // protype in their own branch.
    const struct {
        int version;
        bool edb;
        bool prokind;
    } kinds[] = {{100000, true, false}, {100000, false, false}, {110000, true, true}, {110000, false, true}};
    for (const auto &k : kinds)
        EXPECT_EQ(RoleObjectPrivilegesSQL(k.version, k.edb).contains(u"prokind"_s), k.prokind)
            << k.version << (k.edb ? " Advanced Server" : " PostgreSQL");
    EXPECT_TRUE(RoleObjectPrivilegesSQL(100000, true).contains(u"SELECT 'PROCEDURE'"_s));
}

TEST_F(AclRules, UserScriptsCarryOnlyTheHash)
{
    // A login role is written as CREATE USER and ALTER USER. The full script always carries the
    // stored hash here, although PasswordChanged is not set.
    TRoleForm user = roleForm(true, 150000);
    user.PasswordHash = u"SCRAM-SHA-256$4096:abc"_s;
    user.ConnLimit = u"5"_s;
    EXPECT_EQ(text(RoleFullScript(user)),
              u"CREATE USER \"O'Neil \"\"x\"\"\"\nNOSUPERUSER\nNOCREATEDB\nNOCREATEROLE\nINHERIT\nNOREPLICATION\n"
              "PASSWORD 'SCRAM-SHA-256$4096:abc'\nCONNECTION LIMIT 5\n;"_s);
    const struct {
        const char *what;
        // Each case alters one thing on an unchanged form. In "time only" Expires equals
        // ExpiresSaved, so ValidUntilChanged alone has to bring out the clause. Clearing an expiry
        // or a limit needs an explicit value, 'infinity' or -1, since a missing clause would leave
        // the old one in force.
        std::function<void(TRoleForm &)> change;
        const char *clause;
    } cases[] = {
        {"nothing", [](TRoleForm &) {}, ""},
        {"password", [](TRoleForm &f) { f.PasswordChanged = true; }, "PASSWORD 'SCRAM-SHA-256$4096:abc'"},
        {"expiry set", [](TRoleForm &f) { f.Expires = true; f.ValidUntil = u"2030-01-02 03:04:05"_s; },
         "VALID UNTIL '2030-01-02 03:04:05'"},
        {"time only", [](TRoleForm &f) { f.Expires = f.ExpiresSaved = true; f.ValidUntilChanged = true;
                                         f.ValidUntil = u"2030-01-02 03:04:06"_s; },
         "VALID UNTIL '2030-01-02 03:04:06'"},
        {"expiry cleared", [](TRoleForm &f) { f.ExpiresSaved = true; }, "VALID UNTIL 'infinity'"},
        {"limit cleared", [](TRoleForm &f) { f.ConnLimitSaved = u"5"_s; f.ConnLimit = QString(); },
         "CONNECTION LIMIT -1"},
    };
    for (const auto &c : cases) {
        // A fresh form for each case keeps one change from showing up in the next.
        TRoleForm f = roleForm(true, 150000);
        f.PasswordHash = user.PasswordHash;
        c.change(f);
        // An empty clause stands for no statement at all, not for an ALTER USER without clauses.
        const QString expected = *c.clause ? u"ALTER USER \"O'Neil \"\"x\"\"\"\n"_s + QString::fromUtf8(c.clause) + u"\n;"_s
                                           : QString();
        EXPECT_EQ(text(RoleChangeScript(f)).toStdString(), expected.toStdString()) << c.what;
    }
}

TEST_F(AclRules, RoleReplayGivesBackWhatTheSourceLacks)
{
    // The search_path value is passed on as the list it is, while work_mem becomes a literal.
    // Quoting the whole search_path would turn the list into a single schema name.
    EXPECT_EQ(text(RoleReplayScript(u"r"_s, {{u"m1"_s, false}, {u"M 2"_s, true}}, u"it's"_s, true,
                                    {u"search_path=\"$user\", public"_s, u"work_mem=64MB"_s}, u"SCRAM-SHA-256$x"_s)),
              u"GRANT r TO m1\n;\nGRANT r TO \"M 2\" WITH ADMIN OPTION\n;\nALTER ROLE r PASSWORD 'SCRAM-SHA-256$x'\n;\n"
              "ALTER ROLE r SET search_path TO \"$user\", public\n;\nALTER ROLE r SET work_mem TO '64MB'\n;\n"
              "COMMENT ON ROLE r IS 'it''s'\n;"_s);
}

TEST_F(AclRules, SchemaScripts)
{
    TSchemaForm f;
    f.Name = u"s"_s;
    f.Owner = f.OwnerSaved = u"o"_s;
    EXPECT_EQ(text(SchemaFullScript(f)), u"CREATE SCHEMA s\nAUTHORIZATION o\n;"_s);
    f.PublicUsage = true;
    EXPECT_EQ(text(SchemaChangeScript(f)), u"GRANT USAGE ON SCHEMA s TO public\n;"_s);
    // Public usage goes back to its saved state, so the owner is the only difference left and no
    // GRANT may appear.
    f.PublicUsage = false;
    f.Owner = u"n"_s;
    EXPECT_EQ(text(SchemaChangeScript(f)), u"ALTER SCHEMA s\nOWNER TO n\n;"_s);
    // The kind "r" becomes TABLES, and the grantee "public" becomes the keyword PUBLIC.
    EXPECT_EQ(text(SchemaReplayScript(u"s"_s, u"c"_s, true, {{u"o"_s, u"r"_s, u"public"_s, u"SELECT"_s, false}})),
              u"ALTER DEFAULT PRIVILEGES FOR ROLE o IN SCHEMA s GRANT SELECT ON TABLES TO PUBLIC\n;\n"
              "COMMENT ON SCHEMA s IS 'c'\n;"_s);
}

TEST_F(AclRules, TablespaceScripts)
{
    TTbsForm f;
    f.Name = u"ts"_s;
    f.Owner = f.OwnerSaved = u"o"_s;
    f.Dir = f.DirSaved = u"/d/it's"_s;
    // The first option has a value and is SET; the second is empty but has "1" in its last field,
    // so it is RESET.
    f.Options = {{u"random_page_cost"_s, u"2"_s, u"2"_s}, {u"seq_page_cost"_s, QString(), u"1"_s}};
    // These options and the grants added further down are absent from the ALTER script, which
    // leaves them alone on the server. A recreated tablespace starts without them, so the recreate
    // script must write them again.
    f.OtherOptions = {u"effective_io_concurrency=5"_s};
    f.Roles = {{u"r"_s, QString(), true, false, true, true}};
    f.RolesChanged = true;
    // Values go as literals: whatever a box held, it stays one value.
    EXPECT_EQ(text(TablespaceAlterScript(f)),
              u"ALTER TABLESPACE ts\n SET (random_page_cost = '2')\n;\nALTER TABLESPACE ts\n RESET (seq_page_cost)\n;\n"
              "REVOKE CREATE ON TABLESPACE ts FROM r\n;\nGRANT CREATE ON TABLESPACE ts TO r\n;"_s);
    f.OtherGrants = {{QString(), u"public"_s, u"CREATE"_s, false}};
    f.HasComment = true;
    f.Comment = u"c"_s;
    // The location is tried under the probe name before ts is dropped. The text stops before the
    // closing semicolon because the ending depends on the version: a bare ";" and a later ALTER
    // before 9.4, a WITH clause from 9.4.
    const QString probe = u"CREATE TABLESPACE tessaly_probe_1\n  LOCATION '/d/it''s'\n;\nDROP TABLESPACE tessaly_probe_1\n;\n"
                          "DROP TABLESPACE ts\n;\nCREATE TABLESPACE ts\n  OWNER o\n  LOCATION '/d/it''s'\n"_s;
    // Unlike the ALTER script, this has no REVOKE before the grant to r, as a newly made
    // tablespace has nothing to take back.
    const QString grants = u"GRANT CREATE ON TABLESPACE ts TO r\n;\nGRANT CREATE ON TABLESPACE ts TO PUBLIC\n;\n"
                           "COMMENT ON TABLESPACE ts IS 'c'\n;"_s;
    EXPECT_EQ(text(TablespaceRecreateScript(f, u"tessaly_probe_1"_s)),
              probe + u";\nALTER TABLESPACE ts\n SET (random_page_cost = '2' , effective_io_concurrency = '5')\n;\n"_s
                  + grants);
    // From 9.4 the CREATE carries its options: a value the server refuses leaves nothing made.
    f.DBVer = 90400;
    EXPECT_EQ(text(TablespaceRecreateScript(f, u"tessaly_probe_1"_s)),
              probe + u"  WITH (random_page_cost = '2' , effective_io_concurrency = '5')\n;\n"_s + grants);
    f.Options[0].Value = u"1; DROP TABLE t"_s;
    EXPECT_TRUE(text(TablespaceCreateScript(f, false)).contains(u"random_page_cost = '1; DROP TABLE t'"_s));
    // Empty is valid because it means a reset. Otherwise the whole text, apart from blanks around
    // it, must be a finite number that is not negative: "1e999" overflows a double, and "nan" and
    // "inf" are refused although number parsers often take them.
    const struct {
        const char *value;
        bool valid;
    } values[] = {{"", true},      {" 1.5 ", true}, {"4", true},     {".5", true},  {"1e3", true},
                  {"-1", false},   {"abc", false},  {"1e999", false}, {"nan", false}, {"1)", false},
                  {"1, x=2", false}, {".", false}, {"inf", false}};
    for (const auto &v : values)
        EXPECT_EQ(TablespaceOptionValueValid(QString::fromUtf8(v.value)), v.valid) << v.value;
    // The location is read back from a CREATE statement with its quoting undone. In the second row
    // the statement holds E'/a\\b' once C++ has read it, and the E string turns the two
    // backslashes into one.
    const struct {
        const char *text;
        const char *dir;
    } locations[] = {{"CREATE TABLESPACE t LOCATION '/a/it''s'", "/a/it's"},
                     {"create tablespace t\n  location E'/a\\\\b'", "/a\\b"},
                     {"CREATE TABLESPACE t", ""}};
    for (const auto &l : locations)
        EXPECT_EQ(TablespaceLocationOf(QString::fromUtf8(l.text)).toStdString(), l.dir) << l.text;
    // Typed names are trimmed and split at commas outside double quotes, so "x,y" stays one name.
    // B keeps its capital and is quoted.
    EXPECT_EQ(TablespaceMoveStatement(u"INDEX"_s, u"ts"_s, SplitTypedNames(u" a, B ,\"x,y\""_s, u','), u"t2"_s),
              u"ALTER INDEX ALL IN TABLESPACE ts OWNED BY a,\"B\",\"x,y\" SET TABLESPACE t2"_s);
}

} // namespace
