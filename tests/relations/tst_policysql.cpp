// The row-policy page's plain functions: command marks, the role statements built from
// names and oids, and the row-level security switch.
#include "relations/policysql.h"

#include "core/ktconst.h"
#include "core/ktoptions.h"

using namespace Qt::StringLiterals;

TEST(PolicySql, CommandMarks)
{
    const struct {
        const char *polcmd;
        const char *marks; // SELECT INSERT UPDATE DELETE
    } cases[] = {{"*", "****"}, {"r", "*..."}, {"a", ".*.."}, {"w", "..*."}, {"d", "...*"}, {"", "...."}};
    for (const auto &c : cases) {
        // The marks come back by position: SELECT, INSERT, UPDATE, DELETE. The letters are
        // PostgreSQL's own codes, so 'a' (append) is INSERT and 'w' (write) is UPDATE; an empty
        // code marks no command.
        const std::array<QString, 4> marks = PolicyCommandMarks(QString::fromLatin1(c.polcmd));
        QString got;
        // A dot stands for each empty mark so that position counts: without it "r" and "d" would
        // both read as "*".
        for (const QString &m : marks)
            got += m.isEmpty() ? u"."_s : m;
        EXPECT_EQ(got, QString::fromLatin1(c.marks)) << c.polcmd;
    }
}

TEST(PolicySql, RolesOfAPolicy)
{
    // Oid 0 means PUBLIC, which has no row in pg_roles, so no statement is built. In the last case
    // the text splits at the comma into "16384" and "1);drop table x;--", and the second piece is
    // dropped whole, not cut down to 1.
    const struct {
        const char *name;
        const char *oids;
        const char *sql;
    } cases[] = {
        {"PUBLIC asks nothing", "0", ""},
        {"roles by oid", "16384,16390", "SELECT rolname FROM pg_roles WHERE OID IN (16384,16390) ORDER BY rolname"},
        {"what is not an oid never reaches the statement", "16384,1);drop table x;--",
         "SELECT rolname FROM pg_roles WHERE OID IN (16384) ORDER BY rolname"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PolicyRoleNamesSQL(PolicyRoleOids(QString::fromLatin1(c.oids))), QString::fromLatin1(c.sql)) << c.name;
}

TEST(PolicySql, RoleDetailStatementQuotesEachName)
{
    // No names must give no statement, since IN () is a syntax error in PostgreSQL.
    EXPECT_EQ(PolicyRoleDetailSQL({}), QString());
    // The comma inside "a, b" does not split the name, and the quote in o'k is doubled.
    EXPECT_EQ(PolicyRoleDetailSQL({u"a, b"_s, u"o'k"_s}),
              u" SELECT CASE rolcanlogin          WHEN TRUE THEN 'USER'          ELSE 'ROLE'        END AS OBJTYPE"
              " ,       rolname FROM   pg_roles WHERE  rolname IN  ('a, b', 'o''k') ORDER BY     rolname"_s);
    // The type is weighed before the name: a ROLE called "me" stays otRole, and only a USER with
    // the current user's name becomes otOwnUser.
    const struct {
        const char *type, *name;
        int image;
    } images[] = {{"ROLE", "me", otRole}, {"USER", "me", otOwnUser}, {"USER", "other", otUser}};
    for (const auto &c : images)
        EXPECT_EQ(PolicyRoleImage(QString::fromLatin1(c.type), QString::fromLatin1(c.name), u"me"_s), c.image)
            << c.type << " " << c.name;
}

TEST(PolicySql, RowSecuritySwitch)
{
    // With UseLowerName off, only names that need quotes get them: app and t stay bare, "Orders"
    // and "a b" do not. The semicolon is a list entry of its own.
    Option.UseLowerName = false;
    EXPECT_EQ(RowSecurityAlterLines(u"app"_s, u"Orders"_s, true),
              (QStringList{u"ALTER TABLE app.\"Orders\" ENABLE ROW LEVEL SECURITY"_s, u";"_s}));
    EXPECT_EQ(RowSecurityAlterLines(u"a b"_s, u"t"_s, false),
              (QStringList{u"ALTER TABLE \"a b\".t DISABLE ROW LEVEL SECURITY"_s, u";"_s}));
}
