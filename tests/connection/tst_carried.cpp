// What an object carries, over the table of kinds: one object of each kind carrying all it
// can is read, dropped, made again from its definition and given back what it carried;
// pg_dump --schema-only of the database is then what it was. And what cannot be kept is
// named in the program's words.
#include "connfixture.h"

#include "connection/carried.h"
#include "support/pgdump.h"

#include <libpq-fe.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// All tests of this suite share the one database that SetUpTestSuite made, so what a test leaves
// behind is there for the next. That is why the tests keep to schemas of their own (ct, cl, cs)
// and why the second user of ct drops it first.
class Carried : public ConnectionTest {};

// Roles belong to the whole server, which other test programs share: ours carry a tag.
const char *const kRoles = "DO $$ BEGIN CREATE ROLE cr_owner_h88; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
                           "DO $$ BEGIN CREATE ROLE cr_reader_h88; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
                           "DO $$ BEGIN CREATE ROLE \"cr Other_h88\"; EXCEPTION WHEN duplicate_object THEN NULL; END $$;";

// One row per object: its definition (made, dropped and made again), what it carries (made
// once, then given back by CarriedLines) and how it is dropped. The names are twins of the
// objects the setup makes beside them, which must come through untouched. Other roads add
// their kinds here.
struct TRoundTrip {
    // Reported by SCOPED_TRACE with a failure, and otherwise without effect on the test.
    const char *What;
    // The key handed to ReadCarried, CarriedLines and CarriedResetLines. Names stand here as the
    // catalog holds them, without SQL quotes, while the statements below quote them. Objects that
    // live on a table (index, constraint, trigger, policy, rule) name it in the fourth place;
    // functions and aggregates put their argument list in the fifth, which may be empty.
    TCarriedObject Object;
    // Must build the object bare, with nothing that Carry adds, and must run again after Drop. The
    // tests append other statements directly to this text, so it has to end in a semicolon.
    const char *Create;
    // Runs once per row, straight after Create. A grant by a second grantor needs WITH GRANT
    // OPTION given first, then SET ROLE around it; RESET ROLE must follow, because later
    // statements in the same text need the rights of the original user.
    const char *Carry;
    // Has to remove everything Create made, helper indexes included, since rows share ct.t and the
    // next row starts from what this one leaves. An index such as "T_id" goes with its table and
    // needs no statement.
    const char *Drop;
};

// Each kind in CarriedKinds() needs at least one row, or the first test fails. Names are picked to
// catch sloppy quoting or matching: "I" has a twin i on ct.t2, "T" has a twin whose name contains
// the quotes, "Tg" and tg differ in case only, and "C;x" has a semicolon inside. Both columns of
// ct.t are NOT NULL because a replica identity index, such as that of "U" (id, v), may not cover
// nullable columns. In "i expr" column 2 is the expression, id being column 1.
const TRoundTrip kRoundTrips[] = {
    {"a table with owner, grants by two grantors, a column grant, statistics, CLUSTER, replica identity, "
     "publication and row security",
     {TCarriedKind::Table, "ct", "T", {}, {}},
     "CREATE TABLE ct.\"T\" (id int NOT NULL, \"B\" text, c int); CREATE UNIQUE INDEX \"T_id\" ON ct.\"T\" (id);",
     "COMMENT ON TABLE ct.\"T\" IS 'テーブル ''T'''; ALTER TABLE ct.\"T\" OWNER TO cr_owner_h88; "
     "GRANT SELECT ON ct.\"T\" TO cr_reader_h88 WITH GRANT OPTION; GRANT UPDATE (\"B\") ON ct.\"T\" TO PUBLIC; "
     "SET ROLE cr_reader_h88; GRANT SELECT ON ct.\"T\" TO \"cr Other_h88\"; RESET ROLE; "
     "ALTER TABLE ct.\"T\" ALTER COLUMN \"B\" SET STATISTICS 77; ALTER TABLE ct.\"T\" CLUSTER ON \"T_id\"; "
     "ALTER TABLE ct.\"T\" REPLICA IDENTITY USING INDEX \"T_id\"; ALTER PUBLICATION \"P ub\" ADD TABLE ct.\"T\"; "
     "ALTER TABLE ct.\"T\" ENABLE ROW LEVEL SECURITY; ALTER TABLE ct.\"T\" FORCE ROW LEVEL SECURITY;",
     "DROP TABLE ct.\"T\";"},
    {"a table whose replica identity is FULL",
     {TCarriedKind::Table, "ct", "full", {}, {}},
     "CREATE TABLE ct.full (id int);",
     "ALTER TABLE ct.full REPLICA IDENTITY FULL;",
     "DROP TABLE ct.full;"},
    {"an index with a comment, CLUSTER and replica identity",
     {TCarriedKind::Index, "ct", "I", "t", {}},
     "CREATE UNIQUE INDEX \"I\" ON ct.t (id);",
     "COMMENT ON INDEX ct.\"I\" IS 'index'; ALTER TABLE ct.t CLUSTER ON \"I\"; "
     "ALTER TABLE ct.t REPLICA IDENTITY USING INDEX \"I\";",
     "DROP INDEX ct.\"I\";"},
    {"an expression index with a statistics target",
     {TCarriedKind::Index, "ct", "i expr", "t", {}},
     "CREATE INDEX \"i expr\" ON ct.t (id, (v + 1));",
     "ALTER INDEX ct.\"i expr\" ALTER COLUMN 2 SET STATISTICS 55; ALTER INDEX ct.\"i expr\" DEPENDS ON EXTENSION plpgsql;",
     "DROP INDEX ct.\"i expr\";"},
    {"a UNIQUE constraint with comments on itself and its index, CLUSTER and replica identity",
     {TCarriedKind::Constraint, "ct", "U", "t", {}},
     "ALTER TABLE ct.t ADD CONSTRAINT \"U\" UNIQUE (id, v);",
     "COMMENT ON CONSTRAINT \"U\" ON ct.t IS 'constraint'; COMMENT ON INDEX ct.\"U\" IS 'its index'; "
     "ALTER TABLE ct.t CLUSTER ON \"U\"; ALTER TABLE ct.t REPLICA IDENTITY USING INDEX \"U\";",
     "ALTER TABLE ct.t DROP CONSTRAINT \"U\";"},
    {"a CHECK constraint with a comment",
     {TCarriedKind::Constraint, "ct", "C;x", "t", {}},
     "ALTER TABLE ct.t ADD CONSTRAINT \"C;x\" CHECK (v > 0);",
     "COMMENT ON CONSTRAINT \"C;x\" ON ct.t IS 'check';",
     "ALTER TABLE ct.t DROP CONSTRAINT \"C;x\";"},
    {"a disabled trigger with a comment",
     {TCarriedKind::Trigger, "ct", "Tg", "t", {}},
     "CREATE TRIGGER \"Tg\" BEFORE INSERT ON ct.t FOR EACH ROW EXECUTE FUNCTION ct.tf();",
     "COMMENT ON TRIGGER \"Tg\" ON ct.t IS 'trigger'; ALTER TABLE ct.t DISABLE TRIGGER \"Tg\";",
     "DROP TRIGGER \"Tg\" ON ct.t;"},
    {"a trigger fired on replicas only",
     {TCarriedKind::Trigger, "ct", "tg", "t", {}},
     "CREATE TRIGGER tg BEFORE INSERT ON ct.t FOR EACH ROW EXECUTE FUNCTION ct.tf();",
     "ALTER TABLE ct.t ENABLE REPLICA TRIGGER tg; ALTER TRIGGER tg ON ct.t DEPENDS ON EXTENSION plpgsql;",
     "DROP TRIGGER tg ON ct.t;"},
    {"a policy with a comment",
     {TCarriedKind::Policy, "ct", "Po", "t", {}},
     "CREATE POLICY \"Po\" ON ct.t USING (v > 0);",
     "COMMENT ON POLICY \"Po\" ON ct.t IS 'policy';",
     "DROP POLICY \"Po\" ON ct.t;"},
    {"a rule fired always, with a comment",
     {TCarriedKind::Rule, "ct", "Ru", "t", {}},
     "CREATE RULE \"Ru\" AS ON DELETE TO ct.t DO ALSO NOTIFY t;",
     "COMMENT ON RULE \"Ru\" ON ct.t IS 'rule'; ALTER TABLE ct.t ENABLE ALWAYS RULE \"Ru\";",
     "DROP RULE \"Ru\" ON ct.t;"},
    {"a view with owner, grants and a comment",
     {TCarriedKind::View, "ct", "V", {}, {}},
     "CREATE VIEW ct.\"V\" AS SELECT id FROM ct.t;",
     "COMMENT ON VIEW ct.\"V\" IS 'view'; ALTER VIEW ct.\"V\" OWNER TO cr_owner_h88; "
     "GRANT SELECT ON ct.\"V\" TO cr_reader_h88;",
     "DROP VIEW ct.\"V\";"},
    {"a materialized view with owner, grants, CLUSTER and a statistics target",
     {TCarriedKind::MatView, "ct", "M", {}, {}},
     "CREATE MATERIALIZED VIEW ct.\"M\" AS SELECT id, v FROM ct.t; CREATE INDEX \"M_id\" ON ct.\"M\" (id);",
     "COMMENT ON MATERIALIZED VIEW ct.\"M\" IS 'mview'; ALTER MATERIALIZED VIEW ct.\"M\" OWNER TO cr_owner_h88; "
     "GRANT SELECT ON ct.\"M\" TO cr_reader_h88; ALTER MATERIALIZED VIEW ct.\"M\" CLUSTER ON \"M_id\"; "
     "ALTER MATERIALIZED VIEW ct.\"M\" ALTER COLUMN v SET STATISTICS 33; "
     "ALTER MATERIALIZED VIEW ct.\"M\" DEPENDS ON EXTENSION plpgsql;",
     "DROP MATERIALIZED VIEW ct.\"M\";"},
    {"a function without PUBLIC's EXECUTE, with owner and comment",
     {TCarriedKind::Function, "ct", "F", {}, "a integer, b text"},
     "CREATE FUNCTION ct.\"F\"(a int, b text) RETURNS int LANGUAGE sql AS 'SELECT a';",
     "COMMENT ON FUNCTION ct.\"F\"(int, text) IS 'function'; ALTER FUNCTION ct.\"F\"(int, text) OWNER TO cr_owner_h88; "
     "REVOKE ALL ON FUNCTION ct.\"F\"(int, text) FROM PUBLIC; "
     "GRANT EXECUTE ON FUNCTION ct.\"F\"(int, text) TO cr_reader_h88; "
     "ALTER FUNCTION ct.\"F\"(int, text) DEPENDS ON EXTENSION plpgsql;",
     "DROP FUNCTION ct.\"F\"(int, text);"},
    {"a procedure with a grant",
     {TCarriedKind::Function, "ct", "pr", {}, "", true},
     "CREATE PROCEDURE ct.pr() LANGUAGE sql AS 'SELECT 1';",
     "COMMENT ON PROCEDURE ct.pr() IS 'procedure'; REVOKE ALL ON PROCEDURE ct.pr() FROM PUBLIC; "
     "ALTER PROCEDURE ct.pr() DEPENDS ON EXTENSION plpgsql;",
     "DROP PROCEDURE ct.pr();"},
    {"an aggregate with owner and comment",
     {TCarriedKind::Aggregate, "ct", "Ag", {}, "integer"},
     "CREATE AGGREGATE ct.\"Ag\"(int) (SFUNC = int4pl, STYPE = int);",
     "COMMENT ON AGGREGATE ct.\"Ag\"(int) IS 'aggregate'; ALTER AGGREGATE ct.\"Ag\"(int) OWNER TO cr_owner_h88;",
     "DROP AGGREGATE ct.\"Ag\"(int);"},
    {"an aggregate of no arguments with grants by its owner and by another grantor",
     {TCarriedKind::Aggregate, "ct", "Cnt", {}, ""},
     "CREATE AGGREGATE ct.\"Cnt\"(*) (SFUNC = int8inc, STYPE = int8, INITCOND = '0');",
     "COMMENT ON AGGREGATE ct.\"Cnt\"(*) IS 'count'; ALTER AGGREGATE ct.\"Cnt\"(*) OWNER TO cr_owner_h88; "
     "REVOKE ALL ON FUNCTION ct.\"Cnt\"() FROM PUBLIC; "
     "GRANT EXECUTE ON FUNCTION ct.\"Cnt\"() TO cr_reader_h88 WITH GRANT OPTION; "
     "SET ROLE cr_reader_h88; GRANT EXECUTE ON FUNCTION ct.\"Cnt\"() TO \"cr Other_h88\"; RESET ROLE;",
     "DROP AGGREGATE ct.\"Cnt\"(*);"},
    {"an enum type without PUBLIC's USAGE",
     {TCarriedKind::Type, "ct", "Ty", {}, {}},
     "CREATE TYPE ct.\"Ty\" AS ENUM ('a');",
     "COMMENT ON TYPE ct.\"Ty\" IS 'type'; ALTER TYPE ct.\"Ty\" OWNER TO cr_owner_h88; "
     "REVOKE USAGE ON TYPE ct.\"Ty\" FROM PUBLIC; GRANT USAGE ON TYPE ct.\"Ty\" TO cr_reader_h88;",
     "DROP TYPE ct.\"Ty\";"},
    {"a domain with owner, comment and grants by another grantor",
     {TCarriedKind::Domain, "ct", "Do", {}, {}},
     "CREATE DOMAIN ct.\"Do\" AS int;",
     "COMMENT ON DOMAIN ct.\"Do\" IS 'domain'; ALTER DOMAIN ct.\"Do\" OWNER TO cr_owner_h88; "
     "REVOKE USAGE ON DOMAIN ct.\"Do\" FROM PUBLIC; GRANT USAGE ON DOMAIN ct.\"Do\" TO cr_reader_h88 WITH GRANT OPTION; "
     "SET ROLE cr_reader_h88; GRANT USAGE ON DOMAIN ct.\"Do\" TO \"cr Other_h88\"; RESET ROLE;",
     "DROP DOMAIN ct.\"Do\";"},
    {"a sequence with owner, grants and a comment",
     {TCarriedKind::Sequence, "ct", "S", {}, {}},
     "CREATE SEQUENCE ct.\"S\";",
     "COMMENT ON SEQUENCE ct.\"S\" IS 'sequence'; ALTER SEQUENCE ct.\"S\" OWNER TO cr_owner_h88; "
     "GRANT USAGE ON SEQUENCE ct.\"S\" TO cr_reader_h88;",
     "DROP SEQUENCE ct.\"S\";"},
};

// The objects the round trips need, and the twins of theirs that must stay untouched.
const char *const kSetup =
    "CREATE SCHEMA ct; GRANT USAGE ON SCHEMA ct TO PUBLIC; CREATE TABLE ct.t (id int NOT NULL, v int NOT NULL); "
    "CREATE FUNCTION ct.tf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'; "
    "CREATE PUBLICATION \"P ub\"; "
    "CREATE TABLE ct.\"\"\"T\"\"\" (id int); COMMENT ON TABLE ct.\"\"\"T\"\"\" IS 'twin'; "
    "CREATE TABLE ct.t2 (id int NOT NULL); CREATE UNIQUE INDEX i ON ct.t2 (id); "
    "ALTER TABLE ct.t2 CLUSTER ON i; ALTER TABLE ct.t2 REPLICA IDENTITY USING INDEX i; COMMENT ON INDEX ct.i IS 'twin';";

// For each row the schema dump taken with everything on the object is the yardstick: the object is
// read, dropped, created bare and given its carried lines, and the dump must then match. The setup
// runs here without a DROP before it, so ct must not exist yet.
TEST_F(Carried, EveryKindMadeAgainWithWhatItCarriedDumpsAsBefore)
{
    // Each CREATE ROLE sits in a DO block of its own that swallows duplicate_object, so this can
    // be repeated in every test and one existing role does not stop the others. It comes first
    // because the Carry texts name these roles.
    ASSERT_TRUE(db->exec(QString::fromUtf8(kRoles)));
    ASSERT_TRUE(db->exec(QString::fromUtf8(kSetup)));
    // ReadCarried reads through this window's connection, while the objects are made and dropped
    // through db.
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    // Collects the kinds the rows really went through, to be held against CarriedKinds() after the
    // loop.
    QList<TCarriedKind> covered;
    for (const TRoundTrip &c : kRoundTrips) {
        SCOPED_TRACE(c.What);
        covered << c.Object.Kind;
        const QString create = QString::fromUtf8(c.Create);
        ASSERT_TRUE(db->exec(create + QString::fromUtf8(c.Carry)));
        // Taken while the object still has all it carries. The dump spans the whole database, so a
        // line that hit a twin or changed ct.t would show up as a difference too.
        const QString before = testdb::SchemaDump(db->name());
        // Has to happen before the drop: once the object is gone, its comment, owner and grants
        // are gone from the catalog as well.
        const TCarried carried = ReadCarried(w->dbsMain, c.Object);
        ASSERT_TRUE(carried.Found);
        // The rows hold only what can be given back, so any loss named here is an error; the
        // message lists the losses.
        EXPECT_TRUE(CarriedLosses(carried).isEmpty()) << CarriedLosses(carried).join(u'\n').toStdString();
        const QStringList lines = CarriedLines(c.Object, carried);
        // After this the object has its definition alone, so whatever the second dump shows beyond
        // that must come from the carried lines.
        ASSERT_TRUE(db->exec(QString::fromUtf8(c.Drop) + create));
        // The lines are joined by newlines only, so the separators between statements must already
        // be in them.
        ASSERT_TRUE(db->exec(lines.join(u'\n'))) << lines.join(u'\n').toStdString();
        EXPECT_EQ(testdb::SchemaDump(db->name()).toStdString(), before.toStdString()) << lines.join(u'\n').toStdString();
        // Clears the way for the next row, which may set CLUSTER or replica identity on the same
        // ct.t.
        ASSERT_TRUE(db->exec(QString::fromUtf8(c.Drop)));
    }
    // Catches a kind added to the program without a row in the table; the number in the message is
    // the enum value.
    for (TCarriedKind kind : CarriedKinds())
        EXPECT_TRUE(covered.contains(kind)) << "no round trip of kind " << int(kind);
}

// Taken back where it stands, what an object carries is what the object made anew has: each
// kind whose carried items the reset knows dumps as freshly made; given back by CarriedLines
// after that, as before.
TEST_F(Carried, TakenBackWhereItStandsEachKindDumpsAsMadeAnewThenGivenBackAsBefore)
{
    ASSERT_TRUE(db->exec(QString::fromUtf8(kRoles)));
    // The suite's database may hold the setup of the test before.
    ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS ct CASCADE; DROP PUBLICATION IF EXISTS \"P ub\";"_s
                         + QString::fromUtf8(kSetup)));
    // Logged on only after the old ct was dropped and the setup made anew.
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    using I = TCarriedItem;
    // Serves twice: as part of the filter that picks the rows, and as the set of items
    // CarriedResetLines is asked to take back.
    const TCarriedItems known = I::Comment | I::Owner | I::Grants | I::SecurityLabel | I::ExtensionDependence;
    // Counts rows rather than kinds, so the function row and the procedure row count as two.
    int walked = 0;
    for (const TRoundTrip &c : kRoundTrips) {
        // Skips a row when its kind can carry any item outside the mask. A kind with Comment,
        // Owner and Dependants leaves no bit and is walked; one further flag leaves a bit and the
        // row is skipped. Dependants and Extension are let through here but are not passed to the
        // reset.
        if (CarriedItemsOf(c.Object.Kind) & ~(known | I::Dependants | I::Extension))
            continue;
        SCOPED_TRACE(c.What);
        ++walked;
        const QString create = QString::fromUtf8(c.Create);
        ASSERT_TRUE(db->exec(create));
        // The state the reset must reach, so it is taken between Create and Carry.
        const QString fresh = testdb::SchemaDump(db->name());
        ASSERT_TRUE(db->exec(QString::fromUtf8(c.Carry)));
        const QString before = testdb::SchemaDump(db->name());
        // This one reading feeds both the reset and the giving back. It must come before the
        // reset, which removes the very items it records.
        const TCarried carried = ReadCarried(w->dbsMain, c.Object);
        ASSERT_TRUE(carried.Found);
        // Works on the object in place; nothing is dropped between the two dumps that are
        // compared.
        const QStringList reset = CarriedResetLines(c.Object, carried, known);
        ASSERT_TRUE(db->exec(reset.join(u'\n'))) << reset.join(u'\n').toStdString();
        EXPECT_EQ(testdb::SchemaDump(db->name()).toStdString(), fresh.toStdString()) << reset.join(u'\n').toStdString();
        // Built from the reading made before the reset, so it still describes the full set of
        // items.
        const QStringList lines = CarriedLines(c.Object, carried);
        ASSERT_TRUE(db->exec(lines.join(u'\n'))) << lines.join(u'\n').toStdString();
        EXPECT_EQ(testdb::SchemaDump(db->name()).toStdString(), before.toStdString()) << lines.join(u'\n').toStdString();
        ASSERT_TRUE(db->exec(QString::fromUtf8(c.Drop)));
    }
    // Keeps the test from passing with nothing checked, should the filter above come to skip most
    // rows.
    EXPECT_GE(walked, 8);
}

// Only reads: ReadCarried finds what depends on the object, CarriedLosses puts it into words, and
// no object is dropped or altered.
TEST_F(Carried, WhatCannotBeKeptIsNamedInTheProgramsWords)
{
    // The foreign key rests on "Par key" and on the table par, "V" on the table, and w on the
    // function f, which gives the three cases their dependants.
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SCHEMA cl; CREATE TABLE cl.par (pw int NOT NULL, CONSTRAINT \"Par key\" UNIQUE (pw)); "
        "CREATE TABLE cl.chi (pw int CONSTRAINT chi_pw_fkey REFERENCES cl.par (pw)); "
        "CREATE VIEW cl.\"V\" AS SELECT pw FROM cl.par; "
        "CREATE FUNCTION cl.f(a int) RETURNS int LANGUAGE sql AS 'SELECT a'; "
        "CREATE VIEW cl.w AS SELECT cl.f(1);")));
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    const struct {
        const char *What;
        TCarriedObject Object;
        // Has to be written in sorted order, because the losses are sorted before the comparison:
        // テーブル comes before ビュー. Only names that need quotes carry them, so "V" has them and chi
        // has not.
        QStringList Expected;
    } cases[] = {
        {"a key a foreign key uses", {TCarriedKind::Constraint, "cl", "Par key", "par", {}},
         {u"テーブル cl.chi の制約 chi_pw_fkey（これに依存しています）"_s}},
        {"a table a view and a foreign key use", {TCarriedKind::Table, "cl", "par", {}, {}},
         {u"テーブル cl.chi の制約 chi_pw_fkey（これに依存しています）"_s, u"ビュー cl.\"V\"（これに依存しています）"_s}},
        {"a function a view calls", {TCarriedKind::Function, "cl", "f", {}, "a integer"},
         {u"ビュー cl.w（これに依存しています）"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const TCarried carried = ReadCarried(w->dbsMain, c.Object);
        ASSERT_TRUE(carried.Found);
        QStringList losses = CarriedLosses(carried);
        // Sorting makes the check independent of the order in which the dependants were read.
        losses.sort();
        EXPECT_EQ(losses, c.Expected);
        // " on table " is how PostgreSQL itself describes a constraint, as in "constraint
        // chi_pw_fkey on table cl.chi"; finding it would mean the server's English wording had
        // slipped into the program's message.
        EXPECT_FALSE(CarriedRefusal(carried).contains(u" on table "_s));
    }
}

// Statements run as another role give the session back the role it had, however the
// session came by it, and what a transaction's end does to that role is what it did
// without them.
TEST_F(Carried, AsAnotherRoleTheSessionKeepsItsOwnRole)
{
    ASSERT_TRUE(db->exec(QString::fromUtf8(kRoles)));
    // USAGE on the schema lets the switched-to roles reach cs.t at all, and the grant option lets
    // cr_reader_h88 pass SELECT on.
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA cs; GRANT USAGE ON SCHEMA cs TO PUBLIC; CREATE TABLE cs.t (x int); "
                         "GRANT SELECT ON cs.t TO cr_reader_h88 WITH GRANT OPTION;"_s));
    // What current_user gives when no role is set, since the sessions below log on as this user.
    const QString user = db->server().user;
    // The statements under test, built once and run unchanged in every case, whatever role or
    // transaction the session is in at that moment.
    const QString grant =
        CarriedAsRole(u"cr_reader_h88"_s, {u"GRANT SELECT ON cs.t TO \"cr Other_h88\""_s}).join(u'\n');
    // Take the role under a transaction's own: the session has cr_owner_h88 and the open
    // transaction sets "cr Other_h88" locally. Right after the grant current_user must still be
    // "cr Other_h88", and after COMMIT the local setting lapses and cr_owner_h88 is back.
    const struct {
        const char *What;
        const char *Before;     // the session's own statements before the grant
        const char *After;      // and after it
        QString During;         // current_user right after the grant
        // Both values joined by a bar. The role setting reads none when no role is set, so a plain
        // session ends as the user's name followed by |none.
        QString Left;           // current_user and the role setting after everything
    } cases[] = {
        {"a role of the session", "SET ROLE cr_owner_h88", "", u"cr_owner_h88"_s, u"cr_owner_h88|cr_owner_h88"_s},
        {"no role", "RESET ROLE", "", user, user + u"|none"_s},
        {"SET ROLE NONE", "SET ROLE cr_owner_h88; SET ROLE NONE", "", user, user + u"|none"_s},
        {"a role of the transaction only, which its end takes away", "BEGIN; SET LOCAL ROLE cr_owner_h88", "COMMIT",
         u"cr_owner_h88"_s, user + u"|none"_s},
        {"a role set in a transaction the user rolls back", "BEGIN; SET ROLE cr_owner_h88", "ROLLBACK",
         u"cr_owner_h88"_s, user + u"|none"_s},
        {"a role set in a transaction the user commits", "BEGIN; SET ROLE cr_owner_h88", "COMMIT",
         u"cr_owner_h88"_s, u"cr_owner_h88|cr_owner_h88"_s},
        {"a role of the session under a transaction's own", "SET ROLE cr_owner_h88; BEGIN; SET LOCAL ROLE \"cr Other_h88\"",
         "COMMIT", u"cr Other_h88"_s, u"cr_owner_h88|cr_owner_h88"_s},
        {"inside a savepoint that is released", "SET ROLE cr_owner_h88; BEGIN; SAVEPOINT a", "RELEASE a; COMMIT",
         u"cr_owner_h88"_s, u"cr_owner_h88|cr_owner_h88"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // A new connection for each case, as the role is a property of the session and must not
        // leak into the next one. The unique_ptr calls PQfinish also when an ASSERT leaves the
        // test early.
        const std::unique_ptr<PGconn, decltype(&PQfinish)> session(PQconnectdb(db->conninfo().constData()), &PQfinish);
        ASSERT_EQ(PQstatus(session.get()), CONNECTION_OK);
        // The first value of the last result; empty for a command, the message for an error.
        const auto run = [&session](const QString &Sql) {
            // PQexec runs all statements of the text and returns the last result only; an error
            // stops the rest. A BEGIN without its COMMIT leaves the transaction open for the
            // following calls, which the cases rely on.
            PGresult *r = PQexec(session.get(), Sql.toUtf8().constData());
            QString value;
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
                value = QString::fromUtf8(PQgetvalue(r, 0, 0));
            else if (PQresultStatus(r) != PGRES_COMMAND_OK)
                value = u"error: "_s + QString::fromUtf8(PQresultErrorMessage(r));
            // The value was copied into a QString before this, as PQgetvalue points into the
            // result being freed.
            PQclear(r);
            return value;
        };
        // cs.t is shared by all cases, so the grant made by the case before has to go. CASCADE is
        // needed because that grant depends on the grant option being revoked; the option is then
        // given again.
        ASSERT_EQ(run(u"REVOKE ALL ON cs.t FROM cr_reader_h88 CASCADE; "
                      "GRANT SELECT ON cs.t TO cr_reader_h88 WITH GRANT OPTION"_s),
                  QString());
        // An empty string means the last statement was a command that succeeded; a failure would
        // bring the error text into the comparison.
        ASSERT_EQ(run(QString::fromUtf8(c.Before)), QString());
        ASSERT_EQ(run(grant), QString());
        // Asked before After runs, so in the transaction cases it sees the role inside the still
        // open transaction.
        EXPECT_EQ(run(u"SELECT current_user"_s), c.During);
        // Three cases have nothing to run here. An empty text must not reach run, since libpq
        // answers it with a status of its own that would be reported as an error.
        if (*c.After) {
            ASSERT_EQ(run(QString::fromUtf8(c.After)), QString());
        }
        EXPECT_EQ(run(u"SELECT current_user || '|' || current_setting('role')"_s), c.Left);
        // Shows that the grant really was made by cr_reader_h88 and not by the session's role. It
        // is read through db, outside the session, so only committed work counts: one entry for
        // the single SELECT privilege, or 0 in the case that ends in ROLLBACK.
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM aclexplode((SELECT relacl FROM pg_class WHERE oid = 'cs.t'::regclass)) "
                             "WHERE grantor = 'cr_reader_h88'::regrole AND grantee = '\"cr Other_h88\"'::regrole"_s),
                  QString::fromLatin1(QString::fromUtf8(c.After).contains(u"ROLLBACK"_s) ? "0" : "1"));
    }
}

} // namespace
