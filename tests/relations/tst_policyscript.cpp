// The row-level security policy's script output on the test server: the exact CREATE
// POLICY of each command, restrictive and PUBLIC policies, login roles before other
// roles, expressions over several lines and hostile names; each script replayed after a
// drop gives the policy back as it was. A policy that is not there writes nothing.
#include "relations/ddlexecfixture.h"

#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "relations/policyscript.h"
#include "relations/relations.h"
#include "support/scopedvalue.h"

#include <QBuffer>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

class PolicyScript : public DDLExecTest {
protected:
    // Roles belong to the whole server and outlast the test database, so one left from an earlier
    // run is accepted. Their names run against the expected order: aa_pol_group sorts first by
    // name, yet zz_pol_login must be written first because it can log in.
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        db->exec(uR"sql(
            DO $$ BEGIN CREATE ROLE zz_pol_login LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
            DO $$ BEGIN CREATE ROLE aa_pol_group NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
            CREATE SCHEMA s;
            CREATE TABLE s.t (a int, owner_name text, note text);
            ALTER TABLE s.t ENABLE ROW LEVEL SECURITY;
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterRelationEditors();
    }
    // Returns the script as text. A plain QBuffer receives UTF-16 without a byte order mark, so
    // half the byte count is the number of units. The table goes along as the last argument
    // because a policy's name is unique only within its table.
    QString exported(const QString &schema, const QString &name, const QString &table)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otPolicy, schema, name, buffer, {}, {}, -1, table);
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    // What the server holds of a policy, or a null text when there is none.
    static QString held(const QString &schema, const QString &table, const QString &name)
    {
        // The server's own view of the policy is what the replay is measured against. A missing
        // clause is turned into '-', since joining a null would make the whole text null, and null
        // is kept to mean that there is no such policy.
        return db->scalar(u"SELECT permissive || ' ' || cmd || ' ' || roles::text || ' ' || coalesce(qual, '-') "
                          "|| ' ' || coalesce(with_check, '-') FROM pg_policies WHERE schemaname = "_s
                          + QuoteLiteral(schema) + u" AND tablename = "_s + QuoteLiteral(table)
                          + u" AND policyname = "_s + QuoteLiteral(name));
    }
};

TEST_F(PolicyScript, EachPolicyAsItsCreateAndBackAgain)
{
    const ScopedValue lower(Option.UseLowerName, false);
    // The expected expressions are the server's rendering and not the text typed in create:
    // current_user comes back as CURRENT_USER and 'keep' as 'keep'::text. AS RESTRICTIVE is
    // written only when it applies, while FOR and TO are written even for their defaults, ALL and
    // PUBLIC.
    const struct {
        const char *what;
        const char *create;
        const char *name;
        const char *script;
    } cases[] = {
        {"all, both clauses, a login role and another role",
         "CREATE POLICY p_all ON s.t TO aa_pol_group, zz_pol_login USING (owner_name = current_user) "
         "WITH CHECK (a > 0)",
         "p_all",
         "CREATE POLICY p_all ON s.t\r\nFOR ALL\r\nTO zz_pol_login, aa_pol_group\r\nUSING (\r\n"
         "(owner_name = CURRENT_USER)\r\n)\r\nWITH CHECK (\r\n(a > 0)\r\n)\r\n;\r\n"},
        {"select: USING only", "CREATE POLICY p_sel ON s.t FOR SELECT USING (a < 10)", "p_sel",
         "CREATE POLICY p_sel ON s.t\r\nFOR SELECT\r\nTO PUBLIC\r\nUSING (\r\n(a < 10)\r\n)\r\n;\r\n"},
        {"insert: WITH CHECK only", "CREATE POLICY p_ins ON s.t FOR INSERT TO zz_pol_login WITH CHECK (a IS NOT NULL)",
         "p_ins", "CREATE POLICY p_ins ON s.t\r\nFOR INSERT\r\nTO zz_pol_login\r\nWITH CHECK (\r\n(a IS NOT NULL)\r\n)\r\n;\r\n"},
        {"update without a check", "CREATE POLICY p_upd ON s.t FOR UPDATE TO aa_pol_group USING (true)", "p_upd",
         "CREATE POLICY p_upd ON s.t\r\nFOR UPDATE\r\nTO aa_pol_group\r\nUSING (\r\ntrue\r\n)\r\n;\r\n"},
        {"delete, restrictive", "CREATE POLICY p_del ON s.t AS RESTRICTIVE FOR DELETE USING (note <> 'keep')",
         "p_del",
         "CREATE POLICY p_del ON s.t\r\nAS RESTRICTIVE\r\nFOR DELETE\r\nTO PUBLIC\r\nUSING (\r\n"
         "(note <> 'keep'::text)\r\n)\r\n;\r\n"},
        {"public among other roles is PUBLIC alone", "CREATE POLICY p_pub ON s.t AS RESTRICTIVE TO PUBLIC",
         "p_pub", "CREATE POLICY p_pub ON s.t\r\nAS RESTRICTIVE\r\nFOR ALL\r\nTO PUBLIC\r\n;\r\n"},
        {"expression over several lines",
         "CREATE POLICY p_lines ON s.t USING (CASE WHEN a > 0 THEN note = 'x' ELSE note IS NULL END)", "p_lines",
         "CREATE POLICY p_lines ON s.t\r\nFOR ALL\r\nTO PUBLIC\r\nUSING (\r\n\r\nCASE\r\n    WHEN (a > 0) THEN (note = "
         "'x'::text)\r\n    ELSE (note IS NULL)\r\nEND\r\n)\r\n;\r\n"},
    };
    // Each round creates the policy, notes what the server holds, exports it, drops it and runs
    // the exported script. The drop has to come before the replay, or CREATE POLICY would fail on
    // the existing name.
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        ASSERT_TRUE(db->exec(QString::fromUtf8(c.create))) << c.what;
        const QString before = held(u"s"_s, u"t"_s, name);
        const QString script = exported(u"s"_s, name, u"t"_s);
        // The exact text is compared apart from the replay, because a script could restore the
        // policy and still be laid out differently.
        EXPECT_EQ(script.toStdString(), c.script) << c.what;
        ASSERT_TRUE(db->exec(u"DROP POLICY "_s + name + u" ON s.t"_s)) << c.what;
        ASSERT_TRUE(db->exec(script)) << c.what << "\n" << script.toStdString();
        EXPECT_EQ(held(u"s"_s, u"t"_s, name).toStdString(), before.toStdString()) << c.what;
    }
    EXPECT_TRUE(exported(u"s"_s, u"nothing"_s, u"t"_s).isEmpty());
    // p_all is still on s.t here, since every round ends with its policy restored. The name alone
    // must not find it when the table is another.
    EXPECT_TRUE(exported(u"s"_s, u"p_all"_s, u"other"_s).isEmpty());
}

TEST_F(PolicyScript, HostileNamesRoundTrip)
{
    // 21 characters of three bytes each in UTF-8 make 63 bytes, the longest name PostgreSQL keeps.
    // The 63 letters x reach the same limit with one byte each.
    const QString japanese = QString(21, QChar(0x65E5));
    // Schema, table, column and role each hold a character that breaks unquoted or carelessly
    // quoted text: a semicolon, a space, a double quote, or the word ON where the clause would
    // begin.
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA \"S;\"\"x\"; CREATE TABLE \"S;\"\"x\".\"ON t\" (\"a\"\"b\" int);"
                         "DO $$ BEGIN CREATE ROLE \"Role \"\"q\"\"\" NOLOGIN; "
                         "EXCEPTION WHEN duplicate_object THEN NULL; END $$"_s));
    const QString names[] = {u"q\"uote"_s, QString(63, u'x'), japanese, u"\"looks quoted\""_s};
    for (const QString &name : names) {
        ASSERT_TRUE(db->exec(u"CREATE POLICY "_s + QuoteCatalogName(name)
                             + u" ON \"S;\"\"x\".\"ON t\" FOR SELECT TO \"Role \"\"q\"\"\" USING (\"a\"\"b\" <> 1)"_s));
        const QString before = held(u"S;\"x"_s, u"ON t"_s, name);
        // A null text would mean that the server does not hold the policy under exactly this name,
        // for instance after cutting it short, and comparing null with null at the end would prove
        // nothing.
        ASSERT_FALSE(before.isNull()) << name.toStdString();
        const QString script = exported(u"S;\"x"_s, name, u"ON t"_s);
        // Only the opening lines, where the names stand, are compared exactly. The USING clause is
        // covered by the replay and the comparison after it.
        ASSERT_TRUE(script.startsWith(u"CREATE POLICY "_s + QuoteCatalogName(name)
                                      + u" ON \"S;\"\"x\".\"ON t\"\r\nFOR SELECT\r\nTO \"Role \"\"q\"\"\"\r\n"_s))
            << script.toStdString();
        ASSERT_TRUE(db->exec(u"DROP POLICY "_s + QuoteCatalogName(name) + u" ON \"S;\"\"x\".\"ON t\""_s));
        ASSERT_TRUE(db->exec(script)) << script.toStdString();
        EXPECT_EQ(held(u"S;\"x"_s, u"ON t"_s, name), before) << name.toStdString();
    }
}

// The statements and text by themselves: the role statement takes only oids.
TEST(PolicyText, RolesStatementAndClausesByCommand)
{
    // The list is taken apart at its commas and only the numeric items stay: "10,0,x);DROP TABLE
    // t;--,20" leaves 10,0,20.
    EXPECT_EQ(PolicyRolesSQL(u"10,0,x);DROP TABLE t;--,20"_s),
              u"SELECT rolname, CASE WHEN oid IN (10,0,20)  THEN True ELSE False END AS Checkd, CASE rolcanlogin "
              "WHEN TRUE THEN 'USER' ELSE 'ROLE' END AS OBJTYPE FROM   pg_roles ORDER BY rolname"_s);
    // With no oids there is nothing to put between the parentheses, and IN () is not valid SQL, so
    // the column becomes a constant False.
    EXPECT_TRUE(PolicyRolesSQL(QString()).contains(u" False AS Checkd"_s));
    // In a policy's role list the oid 0 stands for PUBLIC. It must be an item by itself: 10 and
    // 100 contain the digit but not the item.
    EXPECT_TRUE(PolicyForPublic(u"16384,0"_s));
    EXPECT_FALSE(PolicyForPublic(u"10,100"_s));
    // The one-letter codes are those of the catalog's polcmd column. INSERT has no existing row to
    // test and so takes no USING; SELECT and DELETE write no new row and take no WITH CHECK.
    const struct {
        const char *cmd;
        const char *word;
        bool using_;
        bool check;
    } commands[] = {{"*", "ALL", true, true},      {"r", "SELECT", true, false}, {"a", "INSERT", false, true},
                    {"w", "UPDATE", true, true},   {"d", "DELETE", true, false}};
    for (const auto &c : commands) {
        const QString word = PolicyCommandWord(QString::fromLatin1(c.cmd));
        EXPECT_EQ(word, QString::fromLatin1(c.word));
        TPolicyCreate p;
        p.Schema = u"s"_s;
        p.Table = u"t"_s;
        p.Name = u"p"_s;
        p.Command = word;
        // Both clauses are filled for every command, so their presence in the text depends on the
        // command word alone.
        p.Using = {u"a > 0"_s};
        p.WithCheck = {u"b > 0"_s};
        const QString text = PolicyCreateLines(p).join(u'\n');
        EXPECT_EQ(text.contains(u"USING ("_s), c.using_) << c.word;
        EXPECT_EQ(text.contains(u"WITH CHECK ("_s), c.check) << c.word;
    }
}

} // namespace
