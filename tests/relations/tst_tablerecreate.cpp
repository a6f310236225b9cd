// Re-creating a table through the table editor on the test server: every kind of change
// that needs it keeps the rows and what hung on the table; whatever fails, at whatever
// statement, leaves the table exactly as it was; what cannot be kept stops the compile
// before anything is sent. The script's text, the backup name and the grant replay are
// checked without a server.
#include "relations/ddlexecfixture.h"
#include "support/activeframe.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/twins.h"

#include "connection/objlistitem.h"
#include "connection/objtree.h"
#include "controls/ktgrid.h"
#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "relations/compilerun.h"
#include "relations/fddlprev.h"
#include "relations/ftable.h"
#include "relations/relations.h"
#include "relations/tablerecreate.h"
#include "relations/tablesnapshot.h"
#include "relations/tablesql.h"

#include <QDateTime>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <optional>
#include <iostream>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// ---- Without a server -------------------------------------------------------------------

TTableColumn column(const QString &name, int ordinal, const QString &savedName = {})
{
    // Builds a grid column of type integer whose position in the stored table is given by the
    // ordinal. Zero stands for a column the stored table does not have. Callers set Extras
    // afterwards when they need an identity or a generated column.
    TTableColumn c;
    c.Cells.Name = name;
    c.Cells.Type = u"integer"_s;
    c.Ordinal = ordinal;
    // Only a column with a positive ordinal gets a Saved copy, which carries the name the old
    // table knows it by. So column("b", 2, "a") is a column now called b whose rows are read from
    // a, while column("new", 0) keeps default Saved cells and has nothing to be copied from.
    if (ordinal > 0)
        c.Saved = c.Cells, c.Saved.Name = savedName.isEmpty() ? name : savedName;
    return c;
}

// Pins the complete script for the route that copies the rows out with CREATE TABLE ... AS and
// drops the old table. The list is compared element by element, so a change of order, wording or
// line breaks in RecreateScript shows here. Each statement is followed by a ";" element of its
// own, and a statement of several lines takes several elements.
TEST(RecreateScriptText, BackupDropCreateCopyBackAndReplayInOneScript)
{
    // The owner differs from the current user, which is what makes the script contain OWNER TO
    // "app". In the tests where both are the same, that statement is absent, because a table just
    // created already belongs to the user who runs the script.
    TRecreateFacts f;
    f.Owner = u"app"_s;
    f.CurrentUser = u"admin"_s;
    // The old table has four columns, but "gone" is in no entry of the request. It therefore still
    // goes into the backup through SELECT * and is left out of both column lists of the INSERT.
    f.Columns = {u"id"_s, u"a"_s, u"gone"_s, u"seq"_s};
    f.Identities = {{u"id"_s, u"s.t_id_seq"_s}};
    f.OwnedSequences = {{u"s"_s, u"t_seq_seq"_s, u"seq"_s}};
    f.ReferencingKeys = {{u"o"_s, u"child"_s, u"child_fk"_s}};
    f.RowSecurity = true;
    // The comments come as the object part of a COMMENT ON statement, already quoted, with the
    // text apart. The script only has to put COMMENT ON before the first and the quoted text after
    // it, which is why constraint and index comments go through the same list.
    f.Comments = {{u"CONSTRAINT \"t_pkey\" ON \"s\".\"t\""_s, u"鍵"_s}, {u"INDEX \"s\".\"i\""_s, u"索引"_s}};
    TRecreateRequest r;
    r.Schema = u"s"_s;
    r.Name = u"t"_s;
    r.BackupName = u"t_1231235959"_s;
    r.CopyBack = true;
    r.CreateScript = {u"CREATE TABLE s.t (...)"_s, u";"_s};
    TTableColumn id = column(u"id"_s, 1);
    // 'a' is an identity GENERATED ALWAYS. Such a column refuses explicit values in an INSERT, so
    // the copy needs OVERRIDING SYSTEM VALUE to put the old numbers back. The next test uses 'd'
    // and expects the clause to be absent.
    id.Extras.Identity = 'a';
    // The generated column is computed by the server and cannot be written by an INSERT. It is
    // also new here (ordinal 0), so the expected script names it nowhere in the copy.
    TTableColumn generated = column(u"g"_s, 0);
    generated.Extras.Generated = 's';
    // The request is in the order of the new table. The INSERT names the new names ("b", "id",
    // "seq") and its SELECT the matching old ones ("a", "id", "seq") in the same order, so values
    // go to the right column by position. "new" has no old counterpart and is filled by its
    // default.
    r.Columns = {column(u"b"_s, 2, u"a"_s), column(u"new"_s, 0), id, column(u"seq"_s, 4)};
    r.Dependants = {u"CREATE INDEX i ON s.t (b)"_s, u";"_s};
    // The order carries the meaning. The lock comes first, so no other session can write between
    // the backup and the drop. The identity's position is put into a transaction-local setting
    // before the DROP takes its sequence away. The foreign key that points at the table is dropped
    // and the owned sequence detached by hand, so the DROP needs no CASCADE. The backup goes last,
    // once nothing needs its rows.
    const QStringList expected = {
        uR"(LOCK TABLE "s"."t" IN ACCESS EXCLUSIVE MODE)"_s, u";"_s,
        uR"(SELECT set_config('tessaly.identity1', (SELECT last_value || ' ' || is_called FROM s.t_id_seq), true))"_s, u";"_s,
        uR"(ALTER TABLE "o"."child" DROP CONSTRAINT "child_fk")"_s, u";"_s,
        uR"(ALTER SEQUENCE "s"."t_seq_seq" OWNED BY NONE)"_s, u";"_s,
        uR"(CREATE TABLE "s"."t_1231235959")"_s, uR"(  AS SELECT * FROM "s"."t")"_s, u";"_s,
        uR"(DROP TABLE "s"."t")"_s, u";"_s,
        u"CREATE TABLE s.t (...)"_s, u";"_s,
        uR"(ALTER TABLE "s"."t" OWNER TO "app")"_s, u";"_s,
        uR"(INSERT INTO "s"."t")"_s, uR"(  ("b", "id", "seq"))"_s, u"  OVERRIDING SYSTEM VALUE"_s,
        uR"(  SELECT "a", "id", "seq" FROM "s"."t_1231235959")"_s, u";"_s,
        uR"(SELECT setval(pg_get_serial_sequence('"s"."t"', 'id'), split_part(current_setting('tessaly.identity1'), ' ', 1)::bigint, split_part(current_setting('tessaly.identity1'), ' ', 2)::boolean))"_s, u";"_s,
        uR"(ALTER SEQUENCE "s"."t_seq_seq" OWNED BY "s"."t"."seq")"_s, u";"_s,
        u"CREATE INDEX i ON s.t (b)"_s, u";"_s,
        uR"(ALTER TABLE "s"."t" ENABLE ROW LEVEL SECURITY)"_s, u";"_s,
        uR"(COMMENT ON CONSTRAINT "t_pkey" ON "s"."t" IS '鍵')"_s, u";"_s,
        uR"(COMMENT ON INDEX "s"."i" IS '索引')"_s, u";"_s,
        uR"(DROP TABLE "s"."t_1231235959")"_s, u";"_s,
    };
    // With this option on, the script quotes every name, lower-case ones too, and the expected
    // text relies on it. The grant test switches it off and expects bare names wherever the server
    // would accept them.
    const ScopedValue lower(Option.UseLowerName, true);
    // Added to the request only here, after the expected text has been written down, so that the
    // comparison below shows that a new generated column changes nothing in this script.
    r.Columns.append(generated);
    EXPECT_EQ(RecreateScript(f, r), expected);
    // A CASCADE would take away objects that the script does not know of and so could not make
    // again. Without it the server refuses the DROP, and the unit fails with the table still in
    // place.
    EXPECT_FALSE(RecreateScript(f, r).join(u'\n').contains(u"CASCADE"_s));
    // The script runs inside one unit of work that its caller ends. A COMMIT within it would make
    // the drop of the old table final before the new one is complete.
    EXPECT_FALSE(RecreateScript(f, r).join(u'\n').contains(u"COMMIT"_s));
}

// Pins the other route, in which the rows are not copied out first: the old table itself is
// renamed to the backup name and the new one is filled from it. It saves one copy of the rows, but
// leaves the old table's names taken until it is dropped, and this decides the order of the later
// statements.
TEST(RecreateScriptText, TheOldTableBecomesTheBackupAndTheKeysComeAfterTheRows)
{
    TRecreateFacts f;
    f.Owner = f.CurrentUser = u"app"_s;
    f.Columns = {u"id"_s, u"a"_s};
    f.Identities = {{u"id"_s, u"s.t_id_seq"_s}};
    f.ReferencingKeys = {{u"o"_s, u"child"_s, u"child_fk"_s}};
    TRecreateRequest r;
    r.Schema = u"s"_s;
    r.Name = u"t"_s;
    r.BackupName = u"t_1231235959"_s;
    r.CopyBack = true;
    // With this flag the script has RENAME TO in place of CREATE TABLE ... AS and DROP TABLE.
    // BackupName is then the new name of the old table, and the identity must be dropped from it
    // because its sequence still holds the name the new identity would take.
    r.MoveToBackup = true;
    r.CreateScript = {u"CREATE TABLE s.t (...)"_s, u";"_s};
    // Keys are kept apart from CreateScript so that they can follow the INSERT: one index build
    // over the finished rows instead of an update for each row. They also follow the drop of the
    // backup, since the renamed table still has an index called t_pkey and index names are unique
    // within a schema.
    r.Keys = {u"ALTER TABLE s.t ADD CONSTRAINT t_pkey PRIMARY KEY (id)"_s, u";"_s};
    TTableColumn id = column(u"id"_s, 1);
    // 'd' is GENERATED BY DEFAULT, which accepts the explicit values of the copy, so the expected
    // INSERT has no OVERRIDING clause.
    id.Extras.Identity = 'd';
    r.Columns = {column(u"a"_s, 2), id};
    // The foreign key of the other table can only be made again when the primary key it refers to
    // exists. Dependants therefore come after Keys in the expected list.
    r.Dependants = {u"ALTER TABLE o.child ADD CONSTRAINT child_fk FOREIGN KEY (tid) REFERENCES s.t (id)"_s, u";"_s};
    const QStringList expected = {
        uR"(LOCK TABLE "s"."t" IN ACCESS EXCLUSIVE MODE)"_s, u";"_s,
        uR"(SELECT set_config('tessaly.identity1', (SELECT last_value || ' ' || is_called FROM s.t_id_seq), true))"_s, u";"_s,
        uR"(ALTER TABLE "o"."child" DROP CONSTRAINT "child_fk")"_s, u";"_s,
        uR"(ALTER TABLE "s"."t" RENAME TO "t_1231235959")"_s, u";"_s,
        uR"(ALTER TABLE "s"."t_1231235959" ALTER COLUMN "id" DROP IDENTITY)"_s, u";"_s,
        u"CREATE TABLE s.t (...)"_s, u";"_s,
        uR"(INSERT INTO "s"."t")"_s, uR"(  ("a", "id"))"_s, uR"(  SELECT "a", "id" FROM "s"."t_1231235959")"_s, u";"_s,
        uR"(DROP TABLE "s"."t_1231235959")"_s, u";"_s,
        u"ALTER TABLE s.t ADD CONSTRAINT t_pkey PRIMARY KEY (id)"_s, u";"_s,
        uR"(SELECT setval(pg_get_serial_sequence('"s"."t"', 'id'), split_part(current_setting('tessaly.identity1'), ' ', 1)::bigint, split_part(current_setting('tessaly.identity1'), ' ', 2)::boolean))"_s, u";"_s,
        u"ALTER TABLE o.child ADD CONSTRAINT child_fk FOREIGN KEY (tid) REFERENCES s.t (id)"_s, u";"_s,
    };
    const ScopedValue lower(Option.UseLowerName, true);
    EXPECT_EQ(RecreateScript(f, r), expected);
}

// Checks fragments rather than the full text for three ways to call RecreateScript, because only
// the presence or absence of certain statements sets them apart. An empty backup name means that
// the rows are given up; CopyBack false means that they stay in the backup.
TEST(RecreateScriptText, WhatChangesWithoutBackupOrFromTheSourcePage)
{
    // The facts are the same in each case: an identity, a sequence owned by the same column and
    // forced row security. What differs in the scripts therefore comes from the request alone.
    TRecreateFacts f;
    f.Owner = f.CurrentUser = u"app"_s;
    f.Columns = {u"id"_s};
    f.Identities = {{u"id"_s, u"s.t_id_seq"_s}};
    f.OwnedSequences = {{u"s"_s, u"q"_s, u"id"_s}};
    f.ForceRowSecurity = true;
    const ScopedValue lower(Option.UseLowerName, true);
    // NO FORCE ROW LEVEL SECURITY is expected only where a backup is taken, because only then are
    // the old rows read, and under forced security an owner would read just those the policies
    // show. On the source page the sequence stays unowned and no setval is sent, since the user's
    // text may no longer have the column they belong to.
    const struct {
        const char *what;
        QString backup;
        bool copyBack;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"no backup: the rows are not kept, nothing is copied, the sequences follow their columns",
         {}, true, {u"OWNED BY NONE"_s, u"FORCE ROW LEVEL SECURITY"_s, u"set_config"_s, u"OWNED BY \"s\".\"t\".\"id\""_s},
         {u"AS SELECT"_s, u"INSERT INTO"_s, u"NO FORCE"_s, u"t_0101000000"_s}},
        {"source page: the rows stay in the backup, the sequence stays unowned",
         u"t_0101000000"_s, false, {u"AS SELECT"_s, u"NO FORCE ROW LEVEL SECURITY"_s},
         {u"INSERT INTO"_s, u"DROP TABLE \"s\".\"t_0101000000\""_s, u"OWNED BY \"s\""_s, u"setval"_s}},
        {"definition page: backup, copy-back, backup dropped",
         u"t_0101000000"_s, true,
         {u"NO FORCE ROW LEVEL SECURITY"_s, u"INSERT INTO"_s, u"DROP TABLE \"s\".\"t_0101000000\""_s,
          u"OWNED BY \"s\".\"t\".\"id\""_s, u"setval"_s},
         {u"OWNER TO"_s}},
    };
    for (const auto &c : cases) {
        TRecreateRequest r;
        r.Schema = u"s"_s;
        r.Name = u"t"_s;
        r.BackupName = c.backup;
        r.CopyBack = c.copyBack;
        // A single column that kept its name, so the cases do not depend on how columns are
        // matched. It carries no identity mark; the identity statements that are expected come
        // from the facts.
        r.Columns = {column(u"id"_s, 1)};
        const QString text = RecreateScript(f, r).join(u'\n');
        for (const QString &p : c.present)
            EXPECT_TRUE(text.contains(p)) << c.what << ": " << p.toStdString() << "\n" << text.toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(text.contains(a)) << c.what << ": " << a.toStdString() << "\n" << text.toStdString();
    }
}

// Follows GrantReplayScript from a list of ACL entries to the statements that give a new table the
// same ACL: first a REVOKE that clears what the new table got by itself, then the owner's grants,
// then those of other grantors, each after the grant that gives its grantor the right to pass it
// on.
TEST(RecreateScriptText, GrantsReplayOwnerFirstThenEachGrantorOnceItMayGrant)
{
    // With the option off, names are quoted only where they need it. That is why s.t and reader
    // stand bare in the expected text, while "Seq" and "New Col" keep their quotes for their
    // capitals and the space.
    const ScopedValue lower(Option.UseLowerName, false);
    TRecreateFacts f;
    f.Owner = u"own"_s;
    // The old table has an explicit ACL, so the new one must get the same, including the loss of
    // rights that an owner or PUBLIC would otherwise have by default. The part further down with
    // AclNull true expects no REVOKE.
    f.AclNull = false;
    // As the ACL lists them: the second grantor's grant before the grant that allows it.
    f.Grants = {
        {u"lead"_s, u"reader"_s, u"SELECT"_s, false, {}},
        {u"own"_s, u"own"_s, u"SELECT"_s, false, {}},
        {u"own"_s, u"own"_s, u"INSERT"_s, false, {}},
        {u"own"_s, u"lead"_s, u"SELECT"_s, true, {}},
        {u"own"_s, {}, u"SELECT"_s, false, {}},
        {u"own"_s, u"reader"_s, u"UPDATE"_s, false, u"old col"_s},
        {u"own"_s, u"reader"_s, u"UPDATE"_s, false, u"removed"_s},
        // An identity sequence's: the new table makes it anew, with its owner's privileges.
        {u"lead"_s, u"reader"_s, u"USAGE"_s, false, u"old col"_s, u"s.\"Seq\""_s},
        {u"own"_s, u"own"_s, u"SELECT"_s, false, u"old col"_s, u"s.\"Seq\""_s},
        {u"own"_s, u"own"_s, u"USAGE"_s, false, u"old col"_s, u"s.\"Seq\""_s},
        {u"own"_s, u"lead"_s, u"USAGE"_s, true, u"old col"_s, u"s.\"Seq\""_s},
        {u"own"_s, u"reader"_s, u"USAGE"_s, false, u"removed"_s, u"s.gone_seq"_s},
    };
    // "auditor" and PUBLIC would get rights on a new table by default. "auditor" has no entry in
    // the old ACL, so it appears in the REVOKE alone and ends with nothing, as before.
    f.DefaultGrantees = {u"auditor"_s, {}};
    // Maps an old column name to its new one. An empty answer means that the column is gone, and
    // its grants go with it: the UPDATE on "removed" and the USAGE on s.gone_seq are both missing
    // from the expected script.
    const QStringList script = GrantReplayScript(f, u"s.t"_s, [](const QString &old) {
        return old == u"old col"_s ? u"New Col"_s : QString();
    });
    // Privileges of one grantor for one grantee are merged and sorted, so own's SELECT and INSERT
    // become GRANT INSERT, SELECT. The server records the current role as the grantor, so lead's
    // grant to reader runs under SET LOCAL ROLE lead in a DO block, which puts the previous role
    // back for the statements that follow.
    EXPECT_EQ(script, QStringList({
                          u"REVOKE ALL ON s.t FROM own, PUBLIC, reader, lead, auditor"_s, u";"_s,
                          u"REVOKE ALL ON SEQUENCE s.\"Seq\" FROM own, PUBLIC"_s, u";"_s,
                          u"GRANT INSERT, SELECT ON s.t TO own"_s, u";"_s,
                          u"GRANT SELECT ON s.t TO lead WITH GRANT OPTION"_s, u";"_s,
                          u"DO $as_role$"_s, u"DECLARE"_s,
                          u"    role_before text := pg_catalog.current_setting('role');"_s, u"BEGIN"_s,
                          u"    SET LOCAL ROLE lead;"_s, u"    GRANT SELECT ON s.t TO reader;"_s,
                          u"    PERFORM pg_catalog.set_config('role', role_before, true);"_s, u"END"_s,
                          u"$as_role$"_s, u";"_s,
                          u"GRANT SELECT ON s.t TO PUBLIC"_s, u";"_s,
                          u"GRANT UPDATE (\"New Col\") ON s.t TO reader"_s, u";"_s,
                          u"GRANT SELECT, USAGE ON SEQUENCE s.\"Seq\" TO own"_s, u";"_s,
                          u"GRANT USAGE ON SEQUENCE s.\"Seq\" TO lead WITH GRANT OPTION"_s, u";"_s,
                          u"DO $as_role$"_s, u"DECLARE"_s,
                          u"    role_before text := pg_catalog.current_setting('role');"_s, u"BEGIN"_s,
                          u"    SET LOCAL ROLE lead;"_s, u"    GRANT USAGE ON SEQUENCE s.\"Seq\" TO reader;"_s,
                          u"    PERFORM pg_catalog.set_config('role', role_before, true);"_s, u"END"_s,
                          u"$as_role$"_s, u";"_s,
                      }))
        << script.join(u'\n').toStdString();

    // A table that never had an ACL keeps none: only its column grants are replayed.
    f.AclNull = true;
    // With a null ACL the server applies its built-in defaults, and a REVOKE or GRANT on the table
    // would turn that null into an explicit list. A column's ACL is stored with the column, so
    // this grant can be replayed without touching the table's.
    f.Grants = {{u"own"_s, u"reader"_s, u"SELECT"_s, false, u"a"_s}};
    EXPECT_EQ(GrantReplayScript(f, u"s.t"_s, [](const QString &old) { return old; }),
              QStringList({u"GRANT SELECT (a) ON s.t TO reader"_s, u";"_s}));

    // An owner that holds just what every owner of a table holds is not named: its rights go
    // with whatever owner the script gives the table, as ALTER TABLE ... OWNER TO moves them.
    f.AclNull = false;
    f.DefaultGrantees.clear();
    // The full set is written here in another order than the grants below, so the test also shows
    // that the two are compared as sets.
    f.OwnerPrivileges = {u"SELECT"_s, u"INSERT"_s};
    f.Grants = {{u"own"_s, u"own"_s, u"INSERT"_s, false, {}},
                {u"own"_s, u"own"_s, u"SELECT"_s, false, {}},
                {u"own"_s, u"reader"_s, u"SELECT"_s, false, {}}};
    EXPECT_EQ(GrantReplayScript(f, u"s.t"_s, [](const QString &old) { return old; }),
              QStringList({u"REVOKE ALL ON s.t FROM PUBLIC, reader"_s, u";"_s, u"GRANT SELECT ON s.t TO reader"_s, u";"_s}));
    // One that gave up a right of its own is named, so that it keeps no more than it had.
    f.Grants.removeFirst();
    // With the INSERT entry removed, the owner holds only SELECT of its two default rights. It
    // therefore appears in the REVOKE and gets SELECT back by a GRANT, in contrast to the check
    // before, where no statement names it.
    EXPECT_EQ(GrantReplayScript(f, u"s.t"_s, [](const QString &old) { return old; }),
              QStringList({u"REVOKE ALL ON s.t FROM own, PUBLIC, reader"_s, u";"_s, u"GRANT SELECT ON s.t TO own"_s,
                           u";"_s, u"GRANT SELECT ON s.t TO reader"_s, u";"_s}));
}

// A column's own settings go to the column the new table has in its place: the one it was
// renamed to, the one of the same name the source page's CREATE still defines, or none.
// Only the options a statement may set are replayed, not those a server release keeps of
// its own on every column.
TEST(RecreateScriptText, ColumnSettingsGoOnlyToColumnsTheNewTableHasAndOnlyWhatCanBeSet)
{
    TRecreateFacts f;
    f.Owner = f.CurrentUser = u"app"_s;
    f.Columns = {u"a"_s, u"b"_s};
    TColumnSettings a;
    a.Column = u"a"_s;
    // Statistics is left at its default for this column, so only the option is expected for it.
    // The pg_attver entry is the server's own mark and must not be sent back.
    a.Options = {u"n_distinct=5"_s, u"pg_attver=150020"_s};
    TColumnSettings b;
    b.Column = u"b"_s;
    b.Statistics = 300;
    b.Options = {u"n_distinct_inherited=-0.5"_s, u"pg_attver=150020"_s};
    f.ColumnSettings = {a, b};
    const ScopedValue lower(Option.UseLowerName, true);
    const QString setA = uR"(ALTER TABLE "s"."t" ALTER COLUMN "a" SET (n_distinct=5))"_s;
    // With CopyBack true, the grid's columns decide where a setting goes: c was saved as b, so b's
    // settings are written for c. With CopyBack false, the CREATE text decides. The first text
    // holds b only in a comment, in a string and as a constraint's name, none of which defines a
    // column, so b's settings are dropped. In the second, the unquoted A folds to a and still
    // matches.
    const struct {
        const char *what;
        bool copyBack;
        QList<TTableColumn> columns;
        QStringList create;
        QStringList settings;
    } cases[] = {
        {"grid: b renamed to c", true, {column(u"a"_s, 1), column(u"c"_s, 2, u"b"_s)}, {u"CREATE TABLE s.t (...)"_s},
         {setA, uR"(ALTER TABLE "s"."t" ALTER COLUMN "c" SET STATISTICS 300, ALTER COLUMN "c" SET (n_distinct_inherited=-0.5))"_s}},
        {"grid: b dropped", true, {column(u"a"_s, 1)}, {u"CREATE TABLE s.t (...)"_s}, {setA}},
        {"source page: b renamed to c in the text", false, {column(u"a"_s, 1), column(u"b"_s, 2)},
         {u"CREATE TABLE \"s\".\"t\" (\"a\" integer DEFAULT 1, -- \"b\", was here"_s,
          u"  \"c\" text CHECK (c <> ',b'), CONSTRAINT b CHECK (a > 0), PRIMARY KEY (a))"_s},
         {setA}},
        {"source page: both kept, one unquoted in capitals", false, {column(u"a"_s, 1), column(u"b"_s, 2)},
         {u"create unlogged table s.t (A int, \"b\" int)"_s},
         {setA, uR"(ALTER TABLE "s"."t" ALTER COLUMN "b" SET STATISTICS 300, ALTER COLUMN "b" SET (n_distinct_inherited=-0.5))"_s}},
    };
    for (const auto &c : cases) {
        TRecreateRequest r;
        r.Schema = u"s"_s;
        r.Name = u"t"_s;
        r.BackupName = u"t_0101000000"_s;
        r.CopyBack = c.copyBack;
        r.Columns = c.columns;
        r.CreateScript = c.create;
        // Only the lines that set something on a column are kept, so that the comparison does not
        // depend on the rest of the script. The facts hold no identity, so no other ALTER COLUMN
        // statement can get in between.
        QStringList settings;
        for (const QString &line : RecreateScript(f, r))
            if (line.contains(u"ALTER COLUMN"_s))
                settings << line;
        EXPECT_EQ(settings, c.settings) << c.what;
    }
}

// CreatedColumns reads the column names out of a script's CREATE TABLE. An empty list and no list
// at all are different answers: CREATE TABLE t () surely has no columns, while for a partition, a
// typed table or a list that never closes the text cannot tell them.
TEST(RecreateScriptText, TheColumnsACreateTableDefines)
{
    // The first case gathers the traps: a CREATE TABLE inside a comment, a doubled quote that
    // stands for one, commas inside numeric(10, 2) and inside a string, and table constraints
    // among the columns. like_col is a column although it begins like the LIKE clause, and
    // Upper_日本 folds only its ASCII capital.
    const struct {
        const char *what;
        QStringList script;
        std::optional<QStringList> columns;
    } cases[] = {
        {"quoted, unquoted, constraints and literals",
         {u"-- CREATE TABLE x (no)"_s, u"CREATE TABLE IF NOT EXISTS \"s\".\"t\" ("_s, u"  \"Mixed\"\"q\" int,"_s,
          u"  Upper_日本 text DEFAULT 'a, b)' COLLATE \"C\","_s, u"  n numeric(10, 2) CHECK (n > 0),"_s,
          u"  CONSTRAINT k UNIQUE (n), FOREIGN KEY (n) REFERENCES o (n), like_col int, LIKE other"_s, u")"_s,
          u";"_s},
         QStringList{u"Mixed\"q"_s, u"upper_日本"_s, u"n"_s, u"like_col"_s}},
        {"a temporary table", {u"CREATE TEMP TABLE t (a int)"_s}, QStringList{u"a"_s}},
        {"no columns", {u"CREATE TABLE t ()"_s}, QStringList{}},
        {"a partition takes its parent's", {u"CREATE TABLE s.p1 PARTITION OF s.p (a NOT NULL) FOR VALUES IN (1)"_s},
         std::nullopt},
        {"a typed table takes its type's", {u"CREATE TABLE s.t OF s.ty (a WITH OPTIONS NOT NULL)"_s}, std::nullopt},
        {"no CREATE TABLE", {u"ALTER TABLE s.t ADD a int"_s}, std::nullopt},
        {"a list that never closes", {u"CREATE TABLE t (a int, b text"_s}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CreatedColumns(c.script), c.columns) << c.what;
}

// The suffix is month, day, hour, minute and second, two digits each: 4 March, 17:08:09 gives
// 0304170809. The checks on the server look for backup tables by this form, an underscore and ten
// digits at the end of the name.
TEST(RecreateScriptText, BackupNameIsTheFirst19CharactersAndTheTime)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(17, 8, 9));
    // The last case puts this character at the place of the cut. Eighteen letters and its first
    // half would make 19 units, and half a character is not valid text, so it is left out whole
    // and the name keeps 18 letters.
    const QString pair = QString::fromUtf16(u"\U00020BB7");  // one character, two UTF-16 units
    const struct {
        QString table;
        QString expected;
    } cases[] = {
        {u"t"_s, u"t_0304170809"_s},
        {u"abcdefghijklmnopqrstuvwxyz"_s, u"abcdefghijklmnopqrs_0304170809"_s},
        {u"受注明細テーブルの長い名前です二十文字を超える"_s, u"受注明細テーブルの長い名前です二十文字_0304170809"_s},
        {QString(18, u'a') + pair + u"b"_s, QString(18, u'a') + u"_0304170809"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BackupTableName(c.table, now), c.expected) << c.table.toStdString();
}

// ---- On the server ----------------------------------------------------------------------

// The first value of a statement's result on another session, null when it gave no rows.
QString firstValue(PGconn *Session, const QString &Sql)
{
    // A statement that fails has no rows either, so it also gives a null string; callers that
    // depend on success compare the value. A void function such as pg_advisory_lock gives one row
    // with an empty text, which is how a lock taken is told from a failed call.
    PGresult *r = PQexec(Session, Sql.toUtf8().constData());
    const QString value = PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    // The result belongs to the caller of PQexec and has to be cleared here. The value was
    // converted to a QString before, so nothing points into the freed memory.
    PQclear(r);
    return value;
}

// Two sessions are at work in these tests. conn is the program under test, through which editors
// are opened and scripts run; db is a separate session that makes the tables and reads the
// catalog. What db reads after a compile is therefore what was committed, not what the program
// believes.
class TableRecreate : public DDLExecTest {
protected:
    // Everything of a table a re-creation must keep, but its oid and its column order: columns
    // with their types, defaults, identity and comments by name, indexes, constraints (those of
    // other tables that point at it too) with their comments, triggers, policies, privileges of
    // the table and of its columns, row security, owner, comment and the sequences' positions
    // and privileges.
    static QString dependantsOf(const QString &table)
    {
        // The literal is resolved by the server, so the table is found by its exact quoted name,
        // and a table that is missing makes the statement fail instead of comparing as empty.
        const QString t = QuoteLiteral(table) + u"::regclass"_s;
        // Each part is sorted by its own text, so objects made again in another order compare
        // equal. concat_ws leaves out a part that is null, so a table without triggers has no
        // "trg" line at all. The last part counts tables in the database whose names end like a
        // backup's, so one left behind by a compile shows as a difference.
        const QString sql = uR"sql(
            SELECT concat_ws(E'\n',
              'cols: ' || (SELECT string_agg(x, ', ' ORDER BY x) FROM (SELECT a.attname || ' ' || format_type(a.atttypid, a.atttypmod)
                  || CASE WHEN a.attnotnull THEN ' NN' ELSE '' END || ' ' || a.attidentity::text || a.attgenerated::text
                  || coalesce(' d=' || pg_get_expr(d.adbin, d.adrelid), '') || coalesce(' c=' || col_description(a.attrelid, a.attnum), '')
                  || coalesce(' acl=' || s.acltext(a.attacl), '')
                  || coalesce(' seq=' || pg_get_serial_sequence(%1::text, a.attname) || '@'
                              || coalesce(pg_sequence_last_value(pg_get_serial_sequence(%1::text, a.attname)::regclass)::text, 'none')
                              || coalesce(' acl=' || s.acltext((SELECT relacl FROM pg_class
                                  WHERE oid = pg_get_serial_sequence(%1::text, a.attname)::regclass)), ''), '') AS x
                  FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
                  WHERE a.attrelid = %1 AND a.attnum > 0 AND NOT a.attisdropped) q),
              'idx: ' || (SELECT string_agg(x, '; ' ORDER BY x) FROM (SELECT pg_get_indexdef(indexrelid)
              || coalesce(' c=' || obj_description(indexrelid, 'pg_class'), '')
              || coalesce(' st=' || (SELECT string_agg(attnum || ':' || attstattarget, ',' ORDER BY attnum)
                  FROM pg_attribute WHERE attrelid = indexrelid AND attstattarget >= 0), '') AS x
              FROM pg_index WHERE indrelid = %1) q),
              'con: ' || (SELECT string_agg(x, '; ' ORDER BY x) FROM (SELECT conrelid::regclass || '.' || conname || ' ' || pg_get_constraintdef(oid)
                  || coalesce(' c=' || obj_description(oid, 'pg_constraint'), '') AS x FROM pg_constraint WHERE conrelid = %1 OR confrelid = %1) q),
              'trg: ' || (SELECT string_agg(x, '; ' ORDER BY x) FROM (SELECT pg_get_triggerdef(oid) || ' ' || tgenabled::text AS x
                  FROM pg_trigger WHERE tgrelid = %1 AND NOT tgisinternal) q),
              'pol: ' || (SELECT string_agg(x, '; ' ORDER BY x) FROM (SELECT polname || ' ' || polpermissive::text || ' ' || polcmd::text || ' '
                  || polroles::regrole[]::text || ' ' || coalesce(pg_get_expr(polqual, polrelid), '') || ' '
                  || coalesce(pg_get_expr(polwithcheck, polrelid), '') || coalesce(' c=' || obj_description(oid, 'pg_policy'), '') AS x
              FROM pg_policy WHERE polrelid = %1) q),
              'acl: ' || (SELECT s.acltext(relacl) FROM pg_class WHERE oid = %1),
              'acl null: ' || (SELECT relacl IS NULL FROM pg_class WHERE oid = %1),
              'rls: ' || (SELECT relrowsecurity || ' ' || relforcerowsecurity FROM pg_class WHERE oid = %1),
          'storage: ' || (SELECT coalesce(array_to_string(reloptions, ','), '') || ' ' || relreplident::text FROM pg_class WHERE oid = %1),
          'clustered: ' || (SELECT string_agg(indexrelid::regclass::text, ',') FROM pg_index WHERE indrelid = %1 AND indisclustered),
          'stats: ' || (SELECT string_agg(attname || '=' || attstattarget || attstorage::text, ',' ORDER BY attname)
              FROM pg_attribute WHERE attrelid = %1 AND attnum > 0 AND NOT attisdropped),
              'owner: ' || (SELECT relowner::regrole::text FROM pg_class WHERE oid = %1),
              'comment: ' || obj_description(%1, 'pg_class'),
              'backups: ' || (SELECT count(*) FROM pg_class WHERE relname ~ '_[0-9]{10}$'))
        )sql"_s.arg(t);
        return db->scalar(sql);
    }

    // The md5 of the table's rows by the given column list, in the order of their text.
    static QString rowsMd5(const QString &table, const QString &columns)
    {
        // The columns are given as a select list, so a caller can name them in a fixed order
        // whatever their order in the table, or write the expression a value should have become,
        // such as b::numeric(12,3). A row's text holds values and not names, so a renamed column
        // hashes the same. An empty table gives the hash of an empty string, not null.
        return db->scalar(u"SELECT md5(coalesce(string_agg(r::text, E'\\n' ORDER BY r::text), '')) FROM (SELECT "_s + columns
                          + u" FROM "_s + table + u") r"_s);
    }

    static QString oidOf(const QString &table)
    {
        // A table made again gets a new oid. Tests of a successful compile therefore expect it to
        // differ, and those of a refused or failed one expect it unchanged.
        return db->scalar(u"SELECT "_s + QuoteLiteral(table) + u"::regclass::oid"_s);
    }

    static QString columnsOf(const QString &table)
    {
        // Orders by attnum and skips dropped columns, whose entries stay in the catalog. This is
        // the one place that shows the column order, which dependantsOf leaves out because a
        // re-creation changes it on purpose.
        return db->scalar(u"SELECT string_agg(attname, ', ' ORDER BY attnum) FROM pg_attribute WHERE attrelid = "_s
                          + QuoteLiteral(table) + u"::regclass AND attnum > 0 AND NOT attisdropped"_s);
    }

    // Everything: the oid, the column order and the rows as they are stored, and the rest.
    static QString fingerprint(const QString &table)
    {
        // Used where nothing at all may have changed. The oid is what rules out a table that was
        // dropped and made again with the same content, and select * makes the rows depend on the
        // column order as well.
        return oidOf(table) + u'\n' + columnsOf(table) + u'\n' + rowsMd5(table, u"*"_s) + u'\n' + dependantsOf(table);
    }

    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // Roles belong to the whole server and outlive the test database, hence the checks before
        // they are made. acltext turns an ACL into sorted entries such as own>reader:SELECT, with
        // a star for the grant option, so the order of entries in the catalog does not matter.
        // stamp returns the row as it is, so its triggers leave the data alone.
        db->exec(uR"sql(
            CREATE SCHEMA s;
            CREATE SCHEMA o;
            DO $$BEGIN
                IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'rc_reader') THEN CREATE ROLE rc_reader; END IF;
                IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'rc_lead') THEN CREATE ROLE rc_lead; END IF;
                IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'rc_owner') THEN CREATE ROLE rc_owner; END IF;
            END$$;
            GRANT USAGE ON SCHEMA s TO rc_reader, rc_lead;
            GRANT ALL ON SCHEMA s, o TO rc_owner;
            CREATE FUNCTION s.acltext(acl aclitem[]) RETURNS text LANGUAGE sql AS $$
                SELECT string_agg(x, ' ' ORDER BY x) FROM (SELECT pg_get_userbyid(e.grantor) || '>'
                    || CASE e.grantee WHEN 0 THEN 'PUBLIC' ELSE pg_get_userbyid(e.grantee) END || ':' || e.privilege_type
                    || CASE WHEN e.is_grantable THEN '*' ELSE '' END AS x FROM aclexplode(acl) e) q $$;
            CREATE FUNCTION s.stamp() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterRelationEditors();
    }
    void TearDown() override
    {
        // An assertion that fails leaves a test before its own Release calls, so editors can still
        // be open here. They go first, while the connection that the base fixture looks after
        // still exists.
        releaseAll<TfrmTable>();
        DDLExecTest::TearDown();
    }
    TfrmTable *open(const QString &name)
    {
        // Gives null when the object opened is not a table editor, which callers check. It looks
        // only in schema s; tests that use other schemas call OpenObject themselves.
        return qobject_cast<TfrmTable *>(conn->OpenObject(otTable, u"s"_s, name, omDefine, false, 0, -1, {}));
    }
    // A table with a bit of everything a re-creation must keep: a serial key other tables
    // point at (with rows), an identity and a generated column, a check, comments, an
    // index with a statistics target on its expression, a disabled trigger, two policies with forced row security, an owner other
    // than the user, privileges granted by the owner and by a grantee, a column privilege,
    // privileges on the identity column's sequence.
    static void makeRich(const QString &name, int rows)
    {
        // The name goes into the statements unquoted, so it must be a plain lower-case word. A
        // failed statement leaves only this helper and not the calling test. Positions to remember
        // for the checks: id runs from 1 to the number of rows and is then advanced twice, and c
        // starts at 100 in steps of 5 and is advanced once.
        ASSERT_TRUE(db->exec(uR"sql(
            CREATE TABLE s.%1 (
                id serial PRIMARY KEY,
                a text NOT NULL DEFAULT 'a',
                b numeric(10,2),
                c int GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5),
                d timestamp(3),
                g int GENERATED ALWAYS AS (id * 2) STORED,
                CONSTRAINT %1_b_chk CHECK (b >= 0));
            INSERT INTO s.%1 (a, b, d)
                SELECT CASE WHEN g % 7 = 0 THEN 'quote '' and \ ' || g ELSE '日本語 ' || g END,
                       CASE WHEN g % 5 = 0 THEN NULL ELSE g / 4.0 END,
                       timestamp '2026-01-01 00:00:00.123' + g * interval '1 minute'
                FROM generate_series(1, %2) g;
            COMMENT ON TABLE s.%1 IS '表';
            COMMENT ON COLUMN s.%1.a IS '列 a';
            COMMENT ON CONSTRAINT %1_b_chk ON s.%1 IS 'b は正';
            COMMENT ON INDEX s.%1_pkey IS '主キー索引';
            ALTER TABLE s.%1 SET (fillfactor = 70, autovacuum_enabled = false);
            ALTER TABLE s.%1 ALTER COLUMN a SET STATISTICS 500, ALTER COLUMN a SET STORAGE EXTERNAL;
            ALTER TABLE s.%1 REPLICA IDENTITY FULL;
            ALTER TABLE s.%1 CLUSTER ON %1_pkey;
            CREATE INDEX %1_ab ON s.%1 (lower(a), b DESC) WHERE b IS NOT NULL;
            CREATE TRIGGER %1_trg BEFORE INSERT OR UPDATE OF a ON s.%1 FOR EACH ROW EXECUTE FUNCTION s.stamp('x', 'y''z');
            ALTER TABLE s.%1 DISABLE TRIGGER %1_trg;
            CREATE TRIGGER %1_batch AFTER INSERT ON s.%1 REFERENCING NEW TABLE AS fresh
                FOR EACH STATEMENT EXECUTE FUNCTION s.stamp();
            CREATE TABLE o.%1_child (id int PRIMARY KEY, tid int REFERENCES s.%1 (id) ON DELETE CASCADE);
            INSERT INTO o.%1_child SELECT g, g FROM generate_series(1, least(%2, 50)) g;
            COMMENT ON CONSTRAINT %1_child_tid_fkey ON o.%1_child IS '親';
            CREATE POLICY %1_p ON s.%1 FOR SELECT TO rc_reader USING (b > 1);
            CREATE POLICY %1_r ON s.%1 AS RESTRICTIVE USING (true);
            COMMENT ON POLICY %1_r ON s.%1 IS '制限';
            COMMENT ON INDEX s.%1_ab IS '索引';
            ALTER INDEX s.%1_ab ALTER COLUMN 1 SET STATISTICS 300;
            ALTER TABLE s.%1 ENABLE ROW LEVEL SECURITY;
            ALTER TABLE s.%1 FORCE ROW LEVEL SECURITY;
            ALTER TABLE s.%1 OWNER TO rc_owner;
            ALTER TABLE o.%1_child OWNER TO rc_owner;
            GRANT SELECT, INSERT ON s.%1 TO rc_lead WITH GRANT OPTION;
            SET ROLE rc_lead; GRANT SELECT ON s.%1 TO rc_reader; RESET ROLE;
            GRANT UPDATE (a) ON s.%1 TO rc_reader;
            GRANT USAGE ON SEQUENCE s.%1_c_seq TO rc_reader;
            GRANT SELECT ON SEQUENCE s.%1_c_seq TO rc_lead WITH GRANT OPTION;
            SELECT nextval('s.%1_id_seq'); SELECT nextval('s.%1_id_seq');
            SELECT nextval(pg_get_serial_sequence('s.%1', 'c'));
        )sql"_s.arg(name).arg(rows)));
    }
    // Opens table s.Table on its source page and renames column "b" to "c" in its text.
    TfrmTable *renameBToCOnTheSourcePage(const QString &Table)
    {
        TfrmTable *e = open(Table);
        // A plain check followed by a return, because the fatal assertions of the test library can
        // only stand in functions that return nothing. Callers assert on the pointer.
        EXPECT_NE(e, nullptr);
        if (!e)
            return nullptr;
        // Compile works from the page that is shown, so the source page has to be the current one
        // before the text is changed and has to stay so.
        e->pagObject->setCurrentWidget(e->tabSource);
        const QString source = e->txtSource->GetText();
        EXPECT_TRUE(source.contains(u"\"b\""_s)) << source.toStdString();
        // Replaces each quoted "b" in the text, so settings and grants written after the CREATE
        // TABLE follow the rename too. It relies on the page quoting its names, which the check
        // above makes sure of.
        e->txtSource->SetText(QString(source).replace(u"\"b\""_s, u"\"c\""_s));
        return e;
    }
    // A compile that must succeed; a failure is reported with the execution window's log.
    void compile(TfrmTable *e)
    {
        // Goes through the helper for failures, so that a compile which fails unexpectedly has its
        // window closed and its log reported instead of leaving the test waiting. On success the
        // timer finds no error and the log stays empty.
        const QString log = compileFailing(e);
        EXPECT_TRUE(log.isEmpty()) << log.toStdString();
    }
    // A compile whose script fails: the execution window stops at the error, the unit is
    // rolled back, and the window is closed. Returns the window's log.
    QString compileFailing(TfrmTable *e)
    {
        QString log;
        QTimer poll;
        poll.setInterval(20);
        // Compile and WaitProc process events while they wait, and this timer runs within them. It
        // acts only when an error is counted and the unit is rolled back, since the log is
        // complete only then. Closing the window is what lets the waiting calls return.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (TfrmDDLExec *w = TfrmDDLExec::Current(); w && TfrmDDLExec::ErrorCount() > 0 && w->RolledBack()) {
                poll.stop();
                log = w->txtLog->GetText();
                // Rolled back, the rest of the script can never run outside the unit.
                EXPECT_FALSE(w->btnOK->isEnabled());
                w->close();
            }
        });
        poll.start();
        e->Compile(nullptr);
        // The compile may return while the execution window is still at work, so the log is handed
        // back only after the window has ended.
        TfrmDDLExec::WaitProc();
        return log;
    }
    // Runs Script as a compile runs it, as one unit of work; whether it was committed.
    bool runAsCompile(const QStringList &Script)
    {
        // Hands a script straight to the execution window within RunCompilePattern, without an
        // editor, so that a test can run a script it has altered. Show does nothing, so an
        // exception opens no message; the result alone says whether the unit was committed.
        TCompileSteps steps;
        steps.Run = [&] { TfrmDDLExec::ShowWindow(conn, Script); };
        steps.Wait = [] {
            // After a failure the window stays open for the user to read. It is closed here so
            // that WaitProc can return; a window that has already closed itself gives null.
            if (TfrmDDLExec *w = TfrmDDLExec::Current())
                w->close();
            TfrmDDLExec::WaitProc();
        };
        steps.RolledBack = [] { TfrmDDLExec::UnitRolledBack(); };
        steps.Show = [](const std::exception &) {};
        return RunCompilePattern(TCompilePattern::B2, conn->dbsMain, steps);
    }
    static void insertColumn(TfrmTable *e, int row, const QString &name, const QString &type)
    {
        // The new row takes the place of the focused one and pushes it down, so the same row
        // number then addresses the new column. insertColumn(e, 1, ...) thus puts a column before
        // the first.
        e->grdColumn->FocusCell(cgName, row);
        e->btnColInsertClick();
        e->grdColumn->SetEditText(cgName, row, name);
        e->grdColumn->SetEditText(cgType, row, type);
    }
    static void moveUp(TfrmTable *e, int row)
    {
        // Grid rows are counted from 1 below the heading, so row 3 is the third column: for a
        // table with id, a, b it gives id, b, a. Most tests use this one step because it is the
        // smallest change that needs a re-creation.
        e->grdColumn->FocusCell(cgName, row);
        e->actColUpExecute();
    }
    // The same as the user does it in the active window: the row's cell clicked, then the
    // column bar's button.
    static void clickUp(TfrmTable *e, int row)
    {
        testsupport::showPageOf(e->grdColumn);
        // The grid counts its heading among the rows and the model does not, so the fixed rows are
        // taken off. The name column is clicked, and the following assertion makes sure that the
        // click chose the row that was meant.
        const QModelIndex cell = e->grdColumn->model()->index(row - e->grdColumn->FixedRows(), cgName);
        testsupport::click(e->grdColumn->viewport(), e->grdColumn->visualRect(cell).center());
        ASSERT_EQ(e->grdColumn->Row(), row);
        QWidget *up = e->tolColumn->widgetForAction(e->actColUp);
        // The button is enabled some time after the row was chosen, and a click on a disabled
        // button would be lost, so the test waits for it. The last assertion shows that the click
        // really moved the column.
        ASSERT_TRUE(QTest::qWaitFor([up] { return up->isEnabled(); }, testsupport::kActiveWaitMs));
        testsupport::click(up);
        ASSERT_TRUE(e->IsRecreate());
    }
};

TEST_F(TableRecreate, EveryChangeThatNeedsItKeepsTheRowsAndWhatHungOnTheTable)
{
    // rowsBefore is a select list over the old table and rowsAfter one over the new table; the two
    // must give the same rows. changed lists the replacements that turn the old description of the
    // table into the expected new one, so anything else that differs is a failure.
    const struct {
        const char *what;
        std::function<void(TfrmTable *)> edit;
        QString columnsAfter;
        QString rowsBefore;   // the old table's rows as the new one must hold them
        QString rowsAfter;
        QList<std::pair<QString, QString>> changed;   // in what hung on the table
    } cases[] = {
        {"a column moved up", [](TfrmTable *e) { moveUp(e, 3); },
         u"id, b, a, c, d, g"_s, u"id, a, b, c, d, g"_s, u"id, a, b, c, d, g"_s, {}},
        {"a column removed in the middle", [](TfrmTable *e) {
             // Row 5 is d. Removing it takes its entry out of the column list and out of the
             // statistics list ("d=-1p"), and nothing else in the description may move.
             e->grdColumn->FocusCell(cgName, 5);
             e->btnColDeleteClick();
         },
         u"id, a, b, c, g"_s, u"id, a, b, c, g"_s, u"id, a, b, c, g"_s,
         {{u", d timestamp(3) without time zone "_s, {}}, {u",d=-1p"_s, {}}}},
        {"a column added in the middle", [](TfrmTable *e) {
             // The copy does not name the new column, so the old rows get its default. rowsBefore
             // therefore puts the literal '新' where the new table has the column.
             e->grdColumn->FocusCell(cgName, 2);
             e->btnColInsertClick();
             e->grdColumn->SetEditText(cgName, 2, u"added"_s);
             e->grdColumn->SetEditText(cgType, 2, u"text"_s);
             e->grdColumn->SetEditText(cgDefault, 2, u"'新'"_s);
         },
         u"id, added, a, b, c, d, g"_s, u"id, '新'::text, a, b, c, d, g"_s, u"id, added, a, b, c, d, g"_s,
         {{u", b numeric(10,2) ,"_s, u", added text  d='新'::text, b numeric(10,2) ,"_s},
          {u"a=500e,b"_s, u"a=500e,added=-1x,b"_s}}},
        {"a column renamed, retyped and moved", [](TfrmTable *e) {
             // Three changes in one step. The new name needs quotes and must reach the index, its
             // condition, the check and the policy. The old values are compared after a cast to
             // numeric(12,3), because the text of 0.25 becomes 0.250.
             e->grdColumn->SetEditText(cgName, 3, u"Amount 額"_s);
             e->grdColumn->SetEditText(cgLength, 3, u"12,3"_s);
             moveUp(e, 3);
         },
         u"id, Amount 額, a, c, d, g"_s, u"id, b::numeric(12,3), a, c, d, g"_s, u"id, \"Amount 額\", a, c, d, g"_s,
         {{u"cols: "_s, u"cols: Amount 額 numeric(12,3) , "_s},
          {u", b numeric(10,2) "_s, {}},
          {u"(lower(a), b DESC) WHERE (b IS NOT NULL)"_s, u"(lower(a), \"Amount 額\" DESC) WHERE (\"Amount 額\" IS NOT NULL)"_s},
          {u"CHECK ((b >= "_s, u"CHECK ((\"Amount 額\" >= "_s},
          {u"(b > (1)::numeric)"_s, u"(\"Amount 額\" > (1)::numeric)"_s},
          {u"stats: a=500e,b=-1m,"_s, u"stats: Amount 額=-1m,a=500e,"_s}}},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString name = u"rich"_s + QString::number(++n);
        const QString table = u"s."_s + name;
        makeRich(name, 500);
        const QString before = dependantsOf(table);
        // Taken before the editor is opened, with the expression the new table must fulfil. Once
        // the compile has run, the old rows no longer exist to compare with.
        const QString rows = rowsMd5(table, c.rowsBefore);
        const QString oid = oidOf(table);
        TfrmTable *e = open(name);
        ASSERT_NE(e, nullptr) << c.what;
        c.edit(e);
        ASSERT_TRUE(e->IsRecreate()) << c.what;
        compile(e);
        EXPECT_FALSE(e->Modified()) << c.what;
        EXPECT_EQ(columnsOf(table), c.columnsAfter) << c.what;
        EXPECT_EQ(rowsMd5(table, c.rowsAfter), rows) << c.what;
        // A changed oid shows that the table was really made again and not altered in place, so
        // the comparisons around it do test a re-creation.
        EXPECT_NE(oidOf(table), oid) << c.what;
        QString expected = before;
        for (const auto &[from, to] : c.changed) {
            // replace does nothing when the text is not found. Without this check, a mistake in
            // the list of replacements would show up only as a puzzling difference later.
            EXPECT_TRUE(expected.contains(from)) << c.what << ": " << from.toStdString();
            expected.replace(from, to);
        }
        EXPECT_EQ(dependantsOf(table), expected) << c.what;
        // The sequences go on where they were.
        EXPECT_EQ(db->scalar(u"SELECT nextval('s.%1_id_seq')"_s.arg(name)), u"503"_s) << c.what;
        // The numbers follow from makeRich with 500 rows. id was used up to 500 and advanced
        // twice, so the next is 503. c reached 100 + 499 * 5 = 2595 and was advanced once to 2600,
        // so the next row gets 2605. A new sequence starting over would give 1 and 100.
        EXPECT_EQ(db->scalar(u"INSERT INTO "_s + table + u" (a) VALUES ('next') RETURNING c"_s), u"2605"_s) << c.what;
        e->SetModified(false);
        e->Release();
    }
}

// Each case makes the script fail at a later point: at the CREATE, at the copy, when an index is
// made again and when another table's foreign key is checked. By the later ones the old table has
// already been dropped or renamed within the unit, and only the rollback can bring it back.
TEST_F(TableRecreate, AFailureAtAnyStageLeavesTheTableExactlyAsItWas)
{
    // extra is run once the rich table exists, with %1 as its name. backup false gives the rows
    // up, and only in that case is there a question that has to be answered.
    const struct {
        const char *what;
        QString extra;   // SQL run after the table is made (%1 its name)
        std::function<void(TfrmTable *)> edit;
        bool backup;
        QString error;   // in the execution window's log
    } cases[] = {
        {"the new table cannot be created", {},
         [](TfrmTable *e) { insertColumn(e, 2, u"x"_s, u"no_such_type"_s); },
         true, u"type \"no_such_type\" does not exist"_s},
        {"the rows do not fit the new types", {},
         [](TfrmTable *e) {
             // Row 5 is d, a timestamp, and there is no assignment from timestamp to integer. The
             // new table itself can be created, so the failure comes at the copy. The move makes
             // the change one that needs a re-creation.
             e->grdColumn->SetEditText(cgType, 5, u"integer"_s);
             moveUp(e, 3);
         },
         true, u"column \"d\" is of type integer but expression is of type timestamp without time zone"_s},
        {"an index cannot be made again", u"CREATE INDEX %1_d ON s.%1 (d)"_s,
         [](TfrmTable *e) {
             // The extra index on d is replayed on a table that no longer has d. The editor lets
             // the change through, and the server refuses it late in the script, after the rows
             // have been copied.
             e->grdColumn->FocusCell(cgName, 5);
             e->btnColDeleteClick();
         },
         true, u"column \"d\" does not exist"_s},
        {"a foreign key of another table finds its rows gone (no backup)", {},
         [](TfrmTable *e) { moveUp(e, 3); }, false, u"violates foreign key constraint"_s},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString name = u"fail"_s + QString::number(++n);
        const QString table = u"s."_s + name;
        makeRich(name, 300);
        if (!c.extra.isEmpty()) {
            ASSERT_TRUE(db->exec(c.extra.arg(name)));
        }
        // Includes the oid, so the check after the failure accepts only the original table and not
        // an equal one made in its place.
        const QString before = fingerprint(table);
        const ScopedValue backup(Option.BackupData, c.backup);
        TfrmTable *e = open(name);
        ASSERT_NE(e, nullptr) << c.what;
        c.edit(e);
        // Without a backup the compile asks before it goes on. The answer has to be ready before
        // compileFailing starts, because the question comes up inside Compile.
        if (!c.backup)
            sink.answerWith(IDYES);
        const QString log = compileFailing(e);
        EXPECT_TRUE(log.contains(c.error)) << c.what << "\n" << log.toStdString();
        EXPECT_TRUE(log.contains(u"トランザクションはロールバックされました。"_s)) << c.what;
        EXPECT_EQ(fingerprint(table), before) << c.what;
        // The editor still counts as changed after the failure, so the user's edits are not lost
        // and the compile can be tried again after a correction.
        EXPECT_TRUE(e->Modified()) << c.what;
        e->SetModified(false);
        e->Release();
    }
}

// These are objects the server ties to the table itself or to its row type. A DROP TABLE would
// fail on them or take them along, and the script does not make them again. The compile therefore
// names them in a message and sends nothing but reads.
TEST_F(TableRecreate, WhatWouldBeDroppedWithTheTableStopsTheCompileBeforeAnythingIsSent)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.base (id int PRIMARY KEY, v text);
        INSERT INTO s.base VALUES (1, 'a');
    )sql"_s));
    // named is the line the message must hold for the object, with its kind and its qualified
    // name; for a function the argument types are part of it. drop removes the object again, so
    // that each case finds the table with a single dependant.
    const struct {
        const char *what;
        QString create;
        QString drop;
        QString named;
    } cases[] = {
        {"a view", u"CREATE VIEW s.base_v AS SELECT v FROM s.base"_s, u"DROP VIEW s.base_v"_s, u"ビュー s.base_v"_s},
        {"a materialized view", u"CREATE MATERIALIZED VIEW s.base_m AS SELECT id FROM s.base"_s,
         u"DROP MATERIALIZED VIEW s.base_m"_s, u"マテリアライズドビュー s.base_m"_s},
        {"a function of its row type", u"CREATE FUNCTION s.base_f(r s.base) RETURNS int LANGUAGE sql AS 'SELECT 1'"_s,
         u"DROP FUNCTION s.base_f(s.base)"_s, u"関数 s.base_f(s.base)"_s},
        {"a column of another table of its row type", u"CREATE TABLE s.holder (r s.base[])"_s,
         u"DROP TABLE s.holder"_s, u"テーブル s.holder"_s},
        {"a child table", u"CREATE TABLE s.base_child () INHERITS (s.base)"_s, u"DROP TABLE s.base_child"_s,
         u"テーブル s.base_child"_s},
        {"a rule", u"CREATE RULE base_r AS ON DELETE TO s.base DO INSTEAD NOTHING"_s,
         u"DROP RULE base_r ON s.base"_s, u"テーブル s.base のルール base_r"_s},
    };
    const QString before = fingerprint(u"s.base"_s);
    for (const auto &c : cases) {
        ASSERT_TRUE(db->exec(c.create)) << c.what;
        TfrmTable *e = open(u"base"_s);
        ASSERT_NE(e, nullptr) << c.what;
        moveUp(e, 2);
        // The trace is cleared right before the compile, so that it holds only what this compile
        // sent and not the statements with which the editor loaded the table.
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        const qsizetype asked = sink.requests().size();
        e->Compile(nullptr);
        conn->dbsMain.SetTraceEnabled(false);
        ASSERT_EQ(sink.requests().size(), asked + 1) << c.what;
        EXPECT_TRUE(sink.last().Text.startsWith(u"次のオブジェクトがこのテーブルに依存している為、テーブルを再作成できません。"_s))
            << sink.last().Text.toStdString();
        // The line breaks on both sides make sure that the object stands on a line of its own and
        // is not part of a longer name.
        EXPECT_TRUE(sink.last().Text.contains(u'\n' + c.named + u'\n')) << c.what << ": " << sink.last().Text.toStdString();
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING) << c.what;
        EXPECT_EQ(TfrmDDLExec::Current(), nullptr) << c.what;
        // A statement that only begins a transaction would fail this check too. The refusal must
        // come from what was read, before any unit of work is opened.
        for (const QString &sent : conn->dbsMain.TraceTexts())
            EXPECT_TRUE(sent.trimmed().startsWith(u"SELECT"_s)) << c.what << ": " << sent.toStdString();
        EXPECT_TRUE(e->Modified()) << c.what;
        ASSERT_TRUE(db->exec(c.drop)) << c.what;
        e->SetModified(false);
        e->Release();
        // No event loop runs between two rounds, so objects waiting for deletion would pile up.
        // Delivering the deletions here makes sure that the next round's open does not meet the
        // editor of this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Compared after the last case, when each dependant has been dropped again. A refused compile
    // that had touched the table in any round would still show here, through the oid if by nothing
    // else.
    EXPECT_EQ(fingerprint(u"s.base"_s), before);
}

TEST_F(TableRecreate, WithoutBackupTheUserIsAskedFirstAndNoChangesNothing)
{
    makeRich(u"nobackup"_s, 20);
    // The child's rows refer to rows that are about to be lost, and making its foreign key again
    // over them would fail, as the last case of the failure test shows. With the child empty the
    // re-creation can succeed.
    ASSERT_TRUE(db->exec(u"DELETE FROM o.nobackup_child"_s));
    const QString table = u"s.nobackup"_s;
    const QString before = fingerprint(table);
    const QString dependants = dependantsOf(table);
    // With the option off no backup is made, so the old rows are gone once the unit is committed.
    // That is why this is the path with a warning whose default button is No.
    const ScopedValue backup(Option.BackupData, false);
    TfrmTable *e = open(u"nobackup"_s);
    ASSERT_NE(e, nullptr);
    moveUp(e, 3);
    // First round: the user says No. Nothing may have been sent, the table keeps its oid, and the
    // editor stays changed, so the same edit can be compiled in the second round.
    sink.answerWith(IDNO);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"テーブルを再作成する為、既存のデータは全て失われます。\n"
                                "また、テーブルの作成に失敗しても、テーブルは削除されますのでご注意ください。\n"
                                "処理を続行しますか？"_s);
    EXPECT_EQ(sink.last().Flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    EXPECT_EQ(TfrmDDLExec::Current(), nullptr);
    EXPECT_EQ(fingerprint(table), before);
    EXPECT_TRUE(e->Modified());

    sink.answerWith(IDYES);
    compile(e);
    // The second round answers Yes to the same question. The move of b above a, made before the
    // first round, is carried out without being entered again.
    EXPECT_EQ(columnsOf(table), u"id, b, a, c, d, g"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM s.nobackup"_s), u"0"_s);
    // Only the rows are gone.
    EXPECT_EQ(dependantsOf(table), dependants);
}

TEST_F(TableRecreate, AGridLoadedBeforeAnotherSessionChangedTheColumnsIsRefused)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.moving (a int, b int); INSERT INTO s.moving VALUES (1, 2)"_s));
    TfrmTable *e = open(u"moving"_s);
    ASSERT_NE(e, nullptr);
    // After this the table holds b, a, while the grid still shows a, b. Names and types are the
    // same, so only the position of a gives the change away. Going by the names alone, the compile
    // would work from an order that no longer exists.
    ASSERT_TRUE(db->exec(u"ALTER TABLE s.moving DROP COLUMN a; ALTER TABLE s.moving ADD COLUMN a int"_s));
    const QString before = fingerprint(u"s.moving"_s);
    moveUp(e, 2);
    e->Compile(nullptr);
    // The message is built with the same function the program uses, so the test fixes which change
    // is named and not the sentence around it.
    EXPECT_EQ(sink.last().Text, TableChangedMessage({u"列 a: 位置"_s})) << sink.last().Text.toStdString();
    EXPECT_EQ(TfrmDDLExec::Current(), nullptr);
    EXPECT_EQ(fingerprint(u"s.moving"_s), before);
}

// Two programs on one table: this one's editor has read it, another session changes what a
// re-creation writes back, then a column is moved here (the grid clicked, the column bar's
// button, 作成 from the menu). The change is named and nothing but reads is sent; the
// change stays. A change the editor has read again (the program's own windows told it)
// and no change at all let the re-creation run, with the rows kept.
TEST_F(TableRecreate, AChangeSinceTheEditorReadTheTableStopsTheRecreationAndIsNamed)
{
    const ScopedValue backup(Option.BackupData, true);
    // The cases "written another way" set a default, a check or a policy again with other spaces
    // or brackets. The server stores the parsed expression and prints it the same way, so nothing
    // counts as changed and the re-creation runs. Setting the default to 2 instead of 1 is
    // reported.
    const struct {
        const char *what;
        QString change;     // run by another session after the editor's load
        bool told;          // the program's windows are told of it, as after an editor's 作成
        QString named;      // the message's line; empty: the re-creation runs
    } cases[] = {
        {"a column's comment", u"COMMENT ON COLUMN s.stale.b IS 'newer'"_s, false, u"列 b: コメント"_s},
        {"a column's default", u"ALTER TABLE s.stale ALTER COLUMN b SET DEFAULT 'x'"_s, false, u"列 b: 省略時値"_s},
        {"a grant", u"GRANT SELECT ON s.stale TO rc_reader"_s, false, u"テーブル: 権限"_s},
        {"a column's grant and statistics target",
         u"GRANT UPDATE (a) ON s.stale TO rc_reader; ALTER TABLE s.stale ALTER COLUMN a SET STATISTICS 300"_s, false,
         u"列 a: 統計情報の目標値、権限"_s},
        {"the table's comment and options", u"COMMENT ON TABLE s.stale IS 't'; ALTER TABLE s.stale SET (fillfactor = 60)"_s,
         false, u"テーブル: コメント、格納パラメータ"_s},
        {"a check's definition", u"ALTER TABLE s.stale DROP CONSTRAINT stale_a_chk, ADD CONSTRAINT stale_a_chk CHECK (a >= 0)"_s,
         false, u"制約 stale_a_chk: 定義"_s},
        {"an index made", u"CREATE INDEX stale_b ON s.stale (b)"_s, false, u"インデックス stale_b: 追加"_s},
        {"row security", u"ALTER TABLE s.stale ENABLE ROW LEVEL SECURITY"_s, false, u"テーブル: 行レベルセキュリティ"_s},
        {"the owner", u"ALTER TABLE s.stale OWNER TO rc_owner"_s, false, u"テーブル: 所有者"_s},
        {"a NOT VALID check validated", u"ALTER TABLE s.stale VALIDATE CONSTRAINT stale_nv"_s, false,
         u"制約 stale_nv: 定義"_s},
        {"an index made again on another column", u"DROP INDEX s.stale_ix; CREATE INDEX stale_ix ON s.stale (b)"_s, false,
         u"インデックス stale_ix: 定義"_s},
        {"a trigger disabled and commented",
         u"ALTER TABLE s.stale DISABLE TRIGGER stale_trg; COMMENT ON TRIGGER stale_trg ON s.stale IS 't'"_s, false,
         u"トリガー stale_trg: 有効・無効、コメント"_s},
        {"a trigger made again for other events",
         u"DROP TRIGGER stale_trg ON s.stale; CREATE TRIGGER stale_trg BEFORE UPDATE ON s.stale "
         "FOR EACH ROW EXECUTE FUNCTION s.stamp()"_s, false, u"トリガー stale_trg: 定義"_s},
        {"a policy's expression", u"ALTER POLICY stale_p ON s.stale USING (a > 5)"_s, false, u"ポリシー stale_p: 定義"_s},
        {"the identity's increment", u"ALTER TABLE s.stale ALTER COLUMN c SET INCREMENT BY 5"_s, false,
         u"列 c: 識別列"_s},
        {"a column's collation", uR"(ALTER TABLE s.stale ALTER COLUMN b TYPE text COLLATE "C")"_s, false,
         u"列 b: 照合順序"_s},
        {"a column's storage and options",
         u"ALTER TABLE s.stale ALTER COLUMN b SET STORAGE EXTERNAL, ALTER COLUMN b SET (n_distinct = 5)"_s, false,
         u"列 b: 格納方法、オプション"_s},
        {"a parent", u"CREATE TABLE s.stale_parent (); ALTER TABLE s.stale INHERIT s.stale_parent"_s, false,
         u"テーブル: 親テーブル"_s},
        {"a foreign key of another table", u"CREATE TABLE o.stale_ref (x int REFERENCES s.stale (id))"_s, false,
         u"参照する外部キー stale_ref_x_fkey ON o.stale_ref: 追加"_s},
        {"an index the editor's list read again", u"CREATE INDEX stale_b ON s.stale (b)"_s, true, {}},
        {"a default set again, written another way", u"ALTER TABLE s.stale ALTER COLUMN a SET DEFAULT ( 1 )"_s, false, {}},
        {"a default set to another value", u"ALTER TABLE s.stale ALTER COLUMN a SET DEFAULT 2"_s, false,
         u"列 a: 省略時値"_s},
        {"a check made again, written another way",
         u"ALTER TABLE s.stale DROP CONSTRAINT stale_a_chk, ADD CONSTRAINT stale_a_chk CHECK ((a) > 0)"_s, false, {}},
        {"a policy set again, written another way", u"ALTER POLICY stale_p ON s.stale USING ( (a) > 1 )"_s, false, {}},
        {"nothing", {}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The tables are made afresh for each case, because an earlier one may have changed or
        // re-created them. They are dropped in the order of their dependence: the referencing
        // table, then the table, then the parent it may have been attached to.
        ASSERT_TRUE(db->exec(
            u"DROP TABLE IF EXISTS o.stale_ref; DROP TABLE IF EXISTS s.stale; DROP TABLE IF EXISTS s.stale_parent; "
            "CREATE TABLE s.stale (id int PRIMARY KEY, a int DEFAULT 1 CONSTRAINT stale_a_chk CHECK (a > 0), b text, "
            "c int GENERATED BY DEFAULT AS IDENTITY); "
            "COMMENT ON COLUMN s.stale.b IS 'loaded'; "
            "INSERT INTO s.stale SELECT g, g, 'row ' || g FROM generate_series(1, 30) g; "
            "ALTER TABLE s.stale ADD CONSTRAINT stale_nv CHECK (a < 1000) NOT VALID; "
            "CREATE INDEX stale_ix ON s.stale (a); "
            "CREATE TRIGGER stale_trg BEFORE INSERT ON s.stale FOR EACH ROW EXECUTE FUNCTION s.stamp(); "
            "CREATE POLICY stale_p ON s.stale USING (a > 1)"_s));
        // Names the columns, so that the same list can be used after b has moved in front of a.
        const QString rows = rowsMd5(u"s.stale"_s, u"id, a, b"_s);
        TfrmTable *e = open(u"stale"_s);
        ASSERT_NE(e, nullptr);
        // The clicks and the menu below work on the active window, so the editor has to be that
        // before any input is sent.
        ASSERT_TRUE(activate(e));
        if (!c.change.isEmpty()) {
            ASSERT_TRUE(db->exec(c.change));
        }
        // Has the program's windows read again what they show, as happens after a compile in
        // another editor. The editor then holds the new state, and the change no longer counts as
        // one made behind its back.
        if (c.told)
            RefreshObjectWindows();
        // Taken after the other session's change. A refusal must leave exactly that state: neither
        // the old one that the editor had read nor anything of its own.
        const QString before = fingerprint(u"s.stale"_s);
        clickUp(e, 3);
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        const qsizetype asked = sink.requests().size();
        ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"actCompile"_s));
        // The menu may return before the run has ended. Waiting for the execution window to go
        // also covers the refused cases, in which none is opened.
        EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Current() == nullptr; }, testsupport::kActiveWaitMs));
        conn->dbsMain.SetTraceEnabled(false);
        if (c.named.isEmpty()) {
            EXPECT_EQ(sink.requests().size(), asked) << sink.last().Text.toStdString();
            // Row 3 was b, so the order is now id, b, a, c. That makes b the second column, which
            // is why its comment is read with number 2 below. The comment 'loaded' shows that what
            // the editor had read was written back.
            EXPECT_EQ(columnsOf(u"s.stale"_s), u"id, b, a, c"_s);
            EXPECT_EQ(rowsMd5(u"s.stale"_s, u"id, a, b"_s), rows);
            EXPECT_EQ(db->scalar(u"SELECT col_description('s.stale'::regclass, 2)"_s), u"loaded"_s);
            EXPECT_FALSE(e->Modified());
        } else {
            // One message and no more, which names exactly the change of this case. If one change
            // were reported in two places, or a second one beside it, the text would differ.
            ASSERT_EQ(sink.requests().size(), asked + 1);
            EXPECT_EQ(sink.last().Text, TableChangedMessage({c.named})) << sink.last().Text.toStdString();
            EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING);
            EXPECT_EQ(TfrmDDLExec::Current(), nullptr);
            // Finding the change takes reads only. Anything else in the trace would mean that the
            // unit had begun before the comparison was finished.
            for (const QString &text : conn->dbsMain.TraceTexts())
                EXPECT_TRUE(text.trimmed().startsWith(u"SELECT"_s, Qt::CaseInsensitive)) << "sent: " << text.toStdString();
            EXPECT_EQ(fingerprint(u"s.stale"_s), before);
            EXPECT_TRUE(e->Modified());
        }
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A table nobody changed reads the same again, whatever the session's search path is the
// second time: rich tables (serial and identity, row security, NOT VALID keys, comments,
// owners, referencing keys), a partitioned table, its partitions, one of them partitioned
// itself, and tables of look-alike names beside their twins.
TEST_F(TableRecreate, AnUnchangedTableReadAgainShowsNoChange)
{
    // The rich table covers the kinds of objects that a plain table lacks. The last part of the
    // test relies on it to show that the snapshot really holds them.
    makeRich(u"snaprich"_s, 20);
    ASSERT_TRUE(db->exec(uR"sql(
        ALTER TABLE s.snaprich ADD CONSTRAINT snaprich_nv CHECK (b < 1000) NOT VALID;
        CREATE TABLE s.snapref (id int PRIMARY KEY);
        ALTER TABLE s.snaprich ADD COLUMN r int;
        ALTER TABLE s.snaprich ADD CONSTRAINT snaprich_r FOREIGN KEY (r) REFERENCES s.snapref (id) NOT VALID;
        CREATE TABLE s.spt (id int, k date NOT NULL DEFAULT current_date, v text COLLATE "C" CHECK (v <> ''),
            PRIMARY KEY (id, k, v)) PARTITION BY RANGE (k);
        COMMENT ON TABLE s.spt IS 'パーティション';
        CREATE TABLE s.spt_2024 PARTITION OF s.spt FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
        CREATE TABLE s.spt_2025 PARTITION OF s.spt FOR VALUES FROM ('2025-01-01') TO ('2026-01-01')
            PARTITION BY LIST (v);
        CREATE TABLE s.spt_2025_a PARTITION OF s.spt_2025 FOR VALUES IN ('a');
        CREATE INDEX spt_v ON s.spt (lower(v));
        ALTER TABLE s.spt_2024 OWNER TO rc_owner;
        CREATE SCHEMA sn;
    )sql"_s));
    // Both levels of partitioning are read: the root, a simple partition with an owner of its own,
    // and a partition that is partitioned again and so has both a bound and a key.
    QList<std::pair<QString, QString>> tables = {{u"s"_s, u"snaprich"_s}, {u"s"_s, u"spt"_s},
                                                 {u"s"_s, u"spt_2024"_s}, {u"s"_s, u"spt_2025"_s}};
    for (const testdb::TwinName &t : testdb::twinNames()) {
        // Both tables of a pair are made, but only the first is put on the list. The twin is there
        // so that a read which matches the name loosely would pick up a second set of columns or
        // indexes.
        for (const QString &name : {t.name, t.twin}) {
            const QString q = u"sn."_s + QuoteCatalogName(name);
            // The two arguments are put in together, so a percent sign in a name is not taken for
            // a placeholder. IF NOT EXISTS lets a name occur in more than one pair.
            ASSERT_TRUE(db->exec(uR"sql(
                CREATE TABLE IF NOT EXISTS %1 (id int PRIMARY KEY, a text DEFAULT 'x' || 1, b int CHECK (b > 0));
                CREATE INDEX ON %1 (lower(a)) WHERE b > 1;
                COMMENT ON COLUMN %1.a IS %2;
            )sql"_s.arg(q, QuoteLiteral(name))));
        }
        tables.append({u"sn"_s, t.name});
    }
    for (const auto &[schema, table] : tables) {
        SCOPED_TRACE(table.toStdString());
        const TTableSnapshot loaded = ReadTableSnapshot(conn->dbsMain, schema, table);
        // Two empty snapshots would compare equal, so the test first makes sure that something was
        // read.
        ASSERT_FALSE(loaded.Items.isEmpty());
        // The server leaves out the schema in the definitions it prints when the name can be found
        // through the search path. With s and sn on the path, a snapshot that depended on it would
        // differ from the first although nothing has changed.
        conn->dbsMain.ExecSQL(u"SET search_path TO o, sn, s, pg_catalog"_s);
        const TTableSnapshot again = ReadTableSnapshot(conn->dbsMain, schema, table);
        conn->dbsMain.ExecSQL(u"RESET search_path"_s);
        // Both checks are needed. The first says that no change would be shown to the user; the
        // second that the raw items are the same too, so that no difference is merely left out of
        // the report.
        EXPECT_EQ(TableSnapshotChanges(loaded, again), QStringList());
        EXPECT_EQ(loaded.Items, again.Items);
    }
    // What the rich table's snapshot holds of the kinds a plain table lacks.
    const TTableSnapshot rich = ReadTableSnapshot(conn->dbsMain, u"s"_s, u"snaprich"_s);
    // Guards against a snapshot that compares equal because it does not read a kind at all. Each
    // kind in the list must occur at least once for the rich table.
    for (const TSnapshotKind kind : {TSnapshotKind::Policy, TSnapshotKind::Trigger, TSnapshotKind::ReferencingKey,
                                     TSnapshotKind::OwnedSequence, TSnapshotKind::Constraint, TSnapshotKind::Index})
        EXPECT_TRUE(std::ranges::any_of(rich.Items, [kind](const TTableSnapshotItem &i) { return i.Kind == kind; }))
            << int(kind);
}

// The same change made while the preview of the re-creation is shown: 開始 still sends
// nothing, for the table is checked again after the preview.
TEST_F(TableRecreate, AChangeWhileThePreviewIsShownStopsTheRecreation)
{
    const ScopedValue backup(Option.BackupData, true);
    // With this option on, the compile shows the script and waits for the user. That is the
    // stretch of time in which the other session makes its change here.
    const ScopedValue preview(Option.ShowDDL, true);
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.previewed (id int PRIMARY KEY, a int, b text); "
                         "INSERT INTO s.previewed VALUES (1, 2, 'x')"_s));
    TfrmTable *e = open(u"previewed"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    clickUp(e, 3);
    // The checks inside the callback run only when the preview opens. Without this flag a compile
    // that never showed it would pass them unnoticed.
    bool shown = false;
    testsupport::whenModalShows<TfrmDDLPreview>([&](TfrmDDLPreview *p) {
        shown = true;
        // Made while the preview is open, after the first comparison has found nothing. The press
        // of the start button that follows must lead to a second comparison.
        EXPECT_TRUE(db->exec(u"COMMENT ON COLUMN s.previewed.a IS 'meanwhile'"_s));
        if (testsupport::activateWindow(p))
            testsupport::click(p->btnOK);
    });
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"actCompile"_s));
    EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Current() == nullptr; }, testsupport::kActiveWaitMs));
    EXPECT_TRUE(shown);
    ASSERT_FALSE(sink.requests().isEmpty()) << "nothing was said";
    EXPECT_EQ(sink.last().Text, TableChangedMessage({u"列 a: コメント"_s})) << sink.last().Text.toStdString();
    EXPECT_EQ(TfrmDDLExec::Current(), nullptr);
    EXPECT_EQ(columnsOf(u"s.previewed"_s), u"id, a, b"_s);
    // The comment of the other session is still there and the columns keep their order, so neither
    // the text the editor had loaded nor the move was written.
    EXPECT_EQ(db->scalar(u"SELECT col_description('s.previewed'::regclass, 2)"_s), u"meanwhile"_s);
    e->SetModified(false);
}

// A column moved re-makes the table: the preview writes a column's own storage once (the
// page's CREATE writes it), and an index's statistics target and the table's CLUSTER mark
// once (the index's own DDL writes them), and the table goes back into its publication,
// which the DROP took it out of. Its twin keeps its own.
TEST_F(TableRecreate, ThePreviewWritesAColumnsStorageOnceAndThePublicationIsKept)
{
    const ScopedValue backup(Option.BackupData, true);
    const ScopedValue preview(Option.ShowDDL, true);
    // The second table's name contains the quotes themselves: its name is "st" with the marks as
    // part of it. The publication lists only id and b of the first table, so putting the table
    // back without its column list would show as a difference.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.st (id int PRIMARY KEY, a int, b text); ALTER TABLE s.st ALTER COLUMN b SET STORAGE EXTERNAL;
        INSERT INTO s.st VALUES (1, 2, 'x');
        CREATE INDEX st_a ON s.st ((a + 1)); ALTER INDEX s.st_a ALTER COLUMN 1 SET STATISTICS 44;
        ALTER TABLE s.st CLUSTER ON st_a;
        CREATE TABLE s."""st""" (id int, a int);
        CREATE PUBLICATION "P st" FOR TABLE s.st (id, b), s."""st""";
    )sql"_s));
    // Gives each published table with its published columns in one text, so both the return of the
    // re-created table and the untouched entry of its twin are checked by one comparison.
    const auto published = [] {
        return db->scalar(u"SELECT string_agg(tablename || ':' || array_to_string(attnames, ','), ' ' ORDER BY tablename) "
                          "FROM pg_publication_tables WHERE pubname = 'P st'"_s);
    };
    const QString before = published();
    TfrmTable *e = open(u"st"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    clickUp(e, 3);
    QString shown;
    // The text has to be taken before the button is pressed, since the preview closes with it.
    testsupport::whenModalShows<TfrmDDLPreview>([&](TfrmDDLPreview *p) {
        shown = p->txtLog->GetText();
        if (testsupport::activateWindow(p))
            testsupport::click(p->btnOK);
    });
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"actCompile"_s));
    EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Current() == nullptr; }, testsupport::kActiveWaitMs));
    // A second copy of these statements would not fail on the server, so only counting them in the
    // script shows that two parts of it write the same thing.
    EXPECT_EQ(shown.count(u"SET STORAGE EXTERNAL"_s), 1) << shown.toStdString();
    EXPECT_EQ(shown.count(u"SET STATISTICS 44"_s), 1) << shown.toStdString();
    EXPECT_EQ(shown.count(u"CLUSTER ON"_s), 1) << shown.toStdString();
    EXPECT_EQ(columnsOf(u"s.st"_s), u"id, b, a"_s);
    // The statistics target belongs to the first column of the index, an expression, and is kept
    // in the index's own attribute row. The mark reads 'true' because the value is joined to a
    // text with ||.
    EXPECT_EQ(db->scalar(u"SELECT indisclustered || ' ' || (SELECT attstattarget FROM pg_attribute WHERE attrelid = "
                         "indexrelid AND attnum = 1) FROM pg_index WHERE indexrelid = 's.st_a'::regclass"_s),
              u"true 44"_s);
    EXPECT_EQ(db->scalar(u"SELECT attstorage FROM pg_attribute WHERE attrelid = 's.st'::regclass AND attname = 'b'"_s),
              u"e"_s);
    EXPECT_EQ(published().toStdString(), before.toStdString());
    e->SetModified(false);
}

TEST_F(TableRecreate, TheSourcePageKeepsTheRowsInTheBackupTable)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.src (a int, b text); INSERT INTO s.src VALUES (1, 'x'), (2, 'y')"_s));
    TfrmTable *e = renameBToCOnTheSourcePage(u"src"_s);
    ASSERT_NE(e, nullptr);
    const QString question = u"ソース修正時には、既存のデータは別テーブルに退避され、再作成後のテーブルは空になります。\n"
                             "処理を続行しますか？"_s;
    // First round: No leaves the table with its old columns. The edited text stays on the page and
    // is compiled in the second round.
    sink.answerWith(IDNO);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, question);
    EXPECT_EQ(columnsOf(u"s.src"_s), u"a, b"_s);

    sink.answerWith(IDYES);
    compile(e);
    EXPECT_EQ(columnsOf(u"s.src"_s), u"a, c"_s);
    // From the source page the rows are not copied back, because the text may define quite
    // different columns. They are found in the backup table instead, which stays after the commit.
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM s.src"_s), u"0"_s);
    // The exact name depends on the time of the compile, so it is looked up by its form: the
    // table's name, an underscore and ten digits.
    const QString backup = db->scalar(u"SELECT relname FROM pg_class WHERE relname ~ '^src_[0-9]{10}$'"_s);
    ASSERT_FALSE(backup.isEmpty());
    // The backup has the columns as they were before the change, so b can still be read there
    // although the new table calls it c.
    EXPECT_EQ(db->scalar(u"SELECT string_agg(a || b, ',' ORDER BY a) FROM s."_s + backup), u"1x,2y"_s);
}

// The source page shows after the table's CREATE everything a re-creation from it gives
// back (its indexes with their comments, marks and extensions, statistics targets, the
// CLUSTER mark, privileges), and runs the page alone: a comment the user types last is the
// one the server keeps, and nothing is written twice.
TEST_F(TableRecreate, TheSourcePageShowsWhatTheReCreationAddsAndTheUserTypesWins)
{
    const ScopedValue backup(Option.BackupData, true);
    const ScopedValue preview(Option.ShowDDL, true);
    const ScopedValue lower(Option.UseLowerName, false);
    // One object for each kind of statement the page must show. Both indexes depend on the
    // extension, one of them the key's own, which is not made by a CREATE INDEX and so needs its
    // mark written by itself.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.sp (id int PRIMARY KEY, a int, b text);
        CREATE INDEX sp_a ON s.sp (a); COMMENT ON INDEX s.sp_a IS 'old';
        ALTER TABLE s.sp CLUSTER ON sp_a; ALTER TABLE s.sp ALTER COLUMN b SET STATISTICS 77;
        ALTER INDEX s.sp_a DEPENDS ON EXTENSION plpgsql; ALTER INDEX s.sp_pkey DEPENDS ON EXTENSION plpgsql;
        GRANT SELECT ON s.sp TO PUBLIC;
    )sql"_s));
    TfrmTable *e = open(u"sp"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    testsupport::showPageOf(e->txtSource);
    const QString page = e->txtSource->GetText();
    // The statements are looked for as the page writes them with the name option off, without
    // quotes. A name form chosen differently would make this fail before anything is compiled.
    for (const QString &statement :
         {u"CREATE INDEX sp_a"_s, u"COMMENT ON INDEX s.sp_a IS 'old'"_s, u"ALTER TABLE s.sp CLUSTER ON sp_a"_s,
          u"ALTER TABLE s.sp ALTER COLUMN b SET STATISTICS 77"_s, u"ALTER INDEX s.sp_a DEPENDS ON EXTENSION plpgsql"_s,
          u"ALTER INDEX s.sp_pkey DEPENDS ON EXTENSION plpgsql"_s, u"GRANT SELECT ON s.sp TO PUBLIC"_s})
        EXPECT_TRUE(page.contains(statement)) << statement.toStdString() << "\n" << page.toStdString();
    // The text is entered by keys at the very end of the page, behind the statement that sets the
    // old comment. Run in the order of the page, the last COMMENT ON is the one that counts.
    testsupport::click(e->txtSource);
    testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
    testsupport::keyTo(e, Qt::Key_Return);
    testsupport::typeTextTo(e, u"COMMENT ON INDEX s.sp_a IS 'typed';"_s);
    ASSERT_TRUE(e->Modified());
    sink.answerWith(IDYES);
    const QString shown = compileFromMenu(true);
    // The last two lines of the script are the typed statement and its ";". Nothing is added
    // behind the page's text, so nothing can overwrite what the user wrote last.
    const QStringList lines = TextToLines(shown.trimmed());
    ASSERT_GE(lines.size(), 2) << shown.toStdString();
    EXPECT_EQ(lines.mid(lines.size() - 2).join(u'\n').toStdString(), "COMMENT ON INDEX s.sp_a IS 'typed'\n;")
        << shown.toStdString();
    for (const char *once : {"SET STATISTICS 77", "CLUSTER ON", "ALTER INDEX s.sp_pkey DEPENDS ON EXTENSION"})
        EXPECT_EQ(shown.count(QString::fromUtf8(once)), 1) << once << "\n" << shown.toStdString();
    // Joins the five results into one text. The count of 2 stands for the two indexes marked as
    // depending on the extension, and the mark for CLUSTER is t because concat_ws prints a boolean
    // in its short form.
    EXPECT_EQ(db->scalar(u"SELECT concat_ws(' | ', obj_description('s.sp_a'::regclass, 'pg_class'), "
                         "(SELECT indisclustered FROM pg_index WHERE indexrelid = 's.sp_a'::regclass), "
                         "(SELECT attstattarget FROM pg_attribute WHERE attrelid = 's.sp'::regclass AND attname = 'b'), "
                         "(SELECT count(*) FROM pg_depend WHERE objid IN ('s.sp_a'::regclass, 's.sp_pkey'::regclass) "
                         "AND deptype = 'x'), has_table_privilege('public', 's.sp', 'SELECT'))"_s),
              u"typed | t | 77 | 2 | t"_s);
    EXPECT_FALSE(e->Modified());
}

// The source page shows what b holds of its own (an option a statement sets, its statistics
// target, a column grant) after the CREATE; its text renamed b to c throughout, and c gets
// what the page gives it.
TEST_F(TableRecreate, TheSourcePageRenamesAColumnThatHasItsOwnSettings)
{
    // Column a keeps its name and b is renamed in the text, so the two show side by side that
    // settings which stay and settings which move with a new name both arrive.
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.opts (a int, b text); INSERT INTO s.opts VALUES (1, 'x');"
                         "ALTER TABLE s.opts ALTER COLUMN a SET (n_distinct = 5), ALTER COLUMN b SET (n_distinct = -0.5),"
                         "ALTER COLUMN b SET STATISTICS 300; GRANT SELECT (b) ON s.opts TO PUBLIC"_s));
    TfrmTable *e = renameBToCOnTheSourcePage(u"opts"_s);
    ASSERT_NE(e, nullptr);
    sink.answerWith(IDYES);
    compile(e);
    EXPECT_EQ(columnsOf(u"s.opts"_s), u"a, c"_s);
    // Gives the options a user can set, the statistics target and whether the column has no ACL of
    // its own, with slashes between them. Options that begin with pg_ are left out, since some
    // servers add them by themselves.
    const auto options = [](const QString &column) {
        return db->scalar(u"SELECT coalesce(array_to_string(array(SELECT o FROM unnest(attoptions) o WHERE o NOT LIKE "
                          "'pg\\_%'), ','), '') || '/' || attstattarget || '/' || (attacl IS NULL) FROM pg_attribute "
                          "WHERE attrelid = 's.opts'::regclass AND attname = "_s + QuoteLiteral(column));
    };
    // For a: the option, -1 for a target that was not set, and true because it has no privileges
    // of its own. For c: what b had, with false because the column grant came along.
    EXPECT_EQ(options(u"a"_s), u"n_distinct=5/-1/true"_s);
    EXPECT_EQ(options(u"c"_s), u"n_distinct=-0.5/300/false"_s);
}

// What is read of the columns' own settings is what a user set: the options some server
// releases stamp on every column themselves (pg_attver) make no column read.
TEST_F(TableRecreate, TheColumnSettingsReadAreThoseAUserSet)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.own (a int, b text, c text, d int);"
                         "ALTER TABLE s.own ALTER COLUMN b SET (n_distinct = 5), ALTER COLUMN c SET STATISTICS 300"_s));
    const TRecreateFacts facts = ReadRecreateFacts(conn->dbsMain, u"s"_s, u"own"_s);
    QStringList read;
    for (const TColumnSettings &c : facts.ColumnSettings)
        read << c.Column + u':' + c.Options.join(u',') + u':' + QString::number(c.Statistics);
    // Each entry is the name, the options and the target. b has no target of its own (-1) and c
    // has no options, hence the two colons in a row. a and d were never given a setting and must
    // not be listed.
    EXPECT_EQ(read.join(u" | "_s), u"b:n_distinct=5:-1 | c::300"_s);
}

// The reliability run: a table of 100,000 rows with dependants is re-created 100 times, each
// time stopped at another statement of the unit, by a statement that fails there, by a
// cancel or by the server connection cut from a second session while the unit waits at
// that point. Every time the table is afterwards exactly what it was; a last run that is
// left alone gives exactly the table intended.
TEST_F(TableRecreate, StoppedAtAnyStatementTheTableIsExactlyAsBeforeOrAsIntended)
{
    // The rows are many enough for the copy and the index builds to take real time. The rich table
    // has something for each kind of statement the script can hold, so the stops fall between many
    // different ones.
    makeRich(u"big"_s, 100000);
    const QString table = u"s.big"_s;
    const QString before = fingerprint(table);
    const QString dependants = dependantsOf(table);
    const QString rows = rowsMd5(table, u"id, a, b, c, d, g"_s);
    TfrmTable *e = open(u"big"_s);
    ASSERT_NE(e, nullptr);
    moveUp(e, 3);
    // Built once from the edited grid, and not compiled yet. Each run below puts its stop into a
    // copy of this list, while the editor keeps the edit for the last, undisturbed run.
    const QStringList script = e->BuildScript();
    // The positions where a statement starts (and the end of the script).
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < script.size(); ++i)
        if (script.at(i) == u";"_s)
            starts << i + 1;
    // Makes sure that the script is long enough for the stops to be spread over it. With only a
    // few statements the hundred runs would repeat the same places.
    ASSERT_GT(starts.size(), 20);

    // A session of its own is needed: the program's waits at the gate, and this one holds the
    // gate's lock, finds the waiting process and ends its wait.
    PGconn *other = PQconnectdb(db->conninfo().constData());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    const auto closeOther = qScopeGuard([other] { PQfinish(other); });
    const auto otherScalar = [other](const QString &sql) { return firstValue(other, sql); };
    // The statement waits until the other session gives the lock up, which it does not do during a
    // run. The unit therefore stands still at the chosen place until it is cancelled or cut.
    const QString gate = u"SELECT pg_advisory_xact_lock(471100)"_s;
    enum Kind { Fails, Cancelled, Terminated, KindCount };
    const char *const kindNames[] = {"a failing statement", "a cancel", "the connection cut"};
    int counts[KindCount] = {};
    for (int run = 0; run < 100; ++run) {
        // Run 0 fails, run 1 is cancelled, run 2 is cut, and so on. run / KindCount is the same
        // for three runs in a row, so all three kinds stop at one place before the next is taken:
        // lines of statement 0, then 7, then 14, wrapped round at the end.
        const Kind kind = Kind(run % KindCount);
        // Each kind walks the statements in steps of 7, so it stops at a different one each time.
        const qsizetype at = starts.at((run / KindCount) * 7 % starts.size());
        QStringList injected = script;
        // The ";" goes in first and the statement after it at the same index, so the statement
        // ends up in front of its ";" and both stand before the original statement at that place.
        injected.insert(at, u";"_s);
        injected.insert(at, kind == Fails ? u"SELECT 1 / 0"_s : gate);
        // Taken again for each run, because the lock is given up after the run before. The empty
        // text is what the void function returns; a null string would mean the call failed.
        ASSERT_EQ(otherScalar(u"SELECT pg_advisory_lock(471100)"_s), u""_s);
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Looks for a process that waits for the lock, that is one whose request is not
            // granted; the holder itself is left out by this. The key is a small number, so it
            // stands in objid.
            const QString pid = otherScalar(u"SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND objid = 471100 "
                                             "AND NOT granted"_s);
            if (pid.isEmpty())
                return;
            // Stopped before the signal is sent, so that one run gets one signal. A second cancel
            // could otherwise hit the rollback or the next run.
            watch.stop();
            otherScalar((kind == Terminated ? u"SELECT pg_terminate_backend("_s : u"SELECT pg_cancel_backend("_s) + pid
                        + u")"_s);
        });
        if (kind != Fails)
            watch.start();
        const bool committed = runAsCompile(injected);
        watch.stop();
        // Frees the gate for the next run. The lock belongs to the session and not to a
        // transaction, so it would stay held until it is given up here.
        otherScalar(u"SELECT pg_advisory_unlock_all()::text"_s);
        EXPECT_FALSE(committed) << kindNames[kind] << " before statement line " << at;
        if (kind == Terminated) {
            // After the cut the program's connection is of no use. It is opened anew for the next
            // run; the fingerprint below is read through the other connection and does not depend
            // on it.
            conn->dbsMain.Close();
            conn->dbsMain.Open();
        }
        // Ends the test at the first difference. The runs after it would start from a changed
        // table, and their results would say nothing.
        ASSERT_EQ(fingerprint(table), before) << kindNames[kind] << " before statement line " << at;
        ++counts[kind];
    }
    std::cout << "re-creation of 100,000 rows stopped " << counts[Fails] << " times by a failing statement, "
              << counts[Cancelled] << " by a cancel, " << counts[Terminated]
              << " by the connection cut; the table was each time exactly as before" << std::endl;

    // The same editor, with the same edit, is compiled without a stop. It shows that the hundred
    // stopped runs left nothing behind that would hinder the real one.
    compile(e);
    EXPECT_EQ(columnsOf(table), u"id, b, a, c, d, g"_s);
    EXPECT_EQ(rowsMd5(table, u"id, a, b, c, d, g"_s), rows);
    EXPECT_EQ(dependantsOf(table), dependants);
}

TEST_F(TableRecreate, AnOwnerUnderForcedRowSecurityKeepsTheRowsItsPoliciesHide)
{
    // The owner's own session reads the table through its policies while security is
    // forced: a backup taken so would hold only the rows they show.
    ASSERT_TRUE(db->exec(uR"sql(
        DO $$BEGIN
            IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'rc_login') THEN
                CREATE ROLE rc_login LOGIN PASSWORD 'rc-pass';
            END IF;
        END$$;
        GRANT CREATE, USAGE ON SCHEMA s TO rc_login;
        CREATE TABLE s.hidden (id int PRIMARY KEY, v text, visible boolean);
        INSERT INTO s.hidden SELECT g, 'v' || g, g % 2 = 0 FROM generate_series(1, 10) g;
        CREATE POLICY only_visible ON s.hidden USING (visible);
        ALTER TABLE s.hidden ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
        ALTER TABLE s.hidden OWNER TO rc_login;
    )sql"_s));
    const QString before = dependantsOf(u"s.hidden"_s);
    // Read through the test's own session, whose rights are not bound by the policy, so the hash
    // is over all ten rows and not only over the five that the owner sees.
    const QString rows = rowsMd5(u"s.hidden"_s, u"id, v, visible"_s);
    const testdb::ServerParams &server = db->server();
    TfrmObject *owner = logon({server.host, QString::number(server.port), db->name(), u"s"_s, u"rc_login"_s,
                               u"rc-pass"_s});
    ASSERT_NE(owner, nullptr);
    // Shows that the test is set up as meant: of the rows 1 to 10 only the even ones are visible,
    // so the owner counts 5. If the owner saw 10, the rest of the test would prove nothing.
    ASSERT_EQ(owner->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM s.hidden"_s).toString(), u"5"_s);
    auto *e = qobject_cast<TfrmTable *>(owner->OpenObject(otTable, u"s"_s, u"hidden"_s, omDefine, false, 0, -1, {}));
    ASSERT_NE(e, nullptr);
    moveUp(e, 3);
    compile(e);
    EXPECT_EQ(columnsOf(u"s.hidden"_s), u"id, visible, v"_s);
    // All ten rows must be back. A copy made under the forced policy would hold the five visible
    // ones, and the hash would differ.
    EXPECT_EQ(rowsMd5(u"s.hidden"_s, u"id, v, visible"_s), rows);
    // Row security has to be enabled and forced again afterwards, with the same policy and owner,
    // since the script must lift the force to read the rows.
    EXPECT_EQ(dependantsOf(u"s.hidden"_s), before);
}

TEST_F(TableRecreate, ATemporaryTableKeepsItsRowsToo)
{
    // A temporary table exists only for the session that made it. The table is therefore made and
    // checked through the program's own connection, and the usual helpers, which read through the
    // other one, cannot be used.
    conn->dbsMain.ExecSQL(u"CREATE TEMPORARY TABLE scratch (a int, b text)"_s);
    conn->dbsMain.ExecSQL(u"INSERT INTO scratch VALUES (1, 'x'), (2, 'y')"_s);
    // The schema of temporary tables has a number chosen by the server, so its real name is asked
    // for and given to the editor.
    const QString schema = conn->dbsMain.ExecSQLScalar(u"SELECT nspname FROM pg_namespace WHERE oid = pg_my_temp_schema()"_s)
                               .toString();
    auto *e = qobject_cast<TfrmTable *>(conn->OpenObject(otTable, schema, u"scratch"_s, omDefine, false, 0, -1, {}));
    ASSERT_NE(e, nullptr);
    moveUp(e, 2);
    // Counted to show that the re-creation runs without a question or a warning, as it does for an
    // ordinary table with a backup.
    const qsizetype asked = sink.requests().size();
    compile(e);
    EXPECT_EQ(sink.requests().size(), asked);
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(u"SELECT string_agg(b || a, ',' ORDER BY a) FROM scratch"_s).toString(),
              u"x1,y2"_s);
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(u"SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                          "WHERE attrelid = 'scratch'::regclass AND attnum > 0"_s)
                  .toString(),
              u"b,a"_s);
    // The table must still be temporary. If the CREATE had lost the word, the new table would be a
    // permanent one that stays after the session.
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(u"SELECT relpersistence FROM pg_class WHERE oid = 'scratch'::regclass"_s)
                  .toString(),
              u"t"_s);
}

TEST_F(TableRecreate, APartitionAndAnInheritingTableKeepTheirPlace)
{
    // Where a table stands among others: its parents with a partition's bound, a partitioned
    // table's key, which columns and constraints are its own or inherited (and how often), the
    // constraints and triggers a partition took from its partitioned table, and the indexes
    // attached to the partitioned table's (one under a name of its own).
    const auto familyOf = [](const QString &table) {
        const QString t = QuoteLiteral(table) + u"::regclass"_s;
        // tgparentid and conparentid tell a trigger or constraint taken from the partitioned table
        // from one made by hand with the same definition. attislocal and attinhcount do the same
        // for columns. Such differences do not show in the definitions that dependantsOf reads.
        return db->scalar(uR"sql(
            SELECT concat_ws(E'\n',
              'parents: ' || (SELECT string_agg(i.inhparent::regclass || ' ' || coalesce(pg_get_expr(c.relpartbound, c.oid), ''),
                  ', ' ORDER BY i.inhseqno) FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid WHERE i.inhrelid = %1),
              'key: ' || pg_get_partkeydef(%1),
              'attrs: ' || (SELECT string_agg(attname || ' ' || attislocal || attinhcount || attnotnull, ', ' ORDER BY attname)
                  FROM pg_attribute WHERE attrelid = %1 AND attnum > 0 AND NOT attisdropped),
              'cons: ' || (SELECT string_agg(conname || ' ' || conislocal || coninhcount || (conparentid <> 0), ', ' ORDER BY conname)
                  FROM pg_constraint WHERE conrelid = %1),
              'trgs: ' || (SELECT string_agg(tgname || ' ' || (tgparentid <> 0), ', ' ORDER BY tgname)
                  FROM pg_trigger WHERE tgrelid = %1 AND NOT tgisinternal),
              'attached: ' || (SELECT string_agg(x.indexrelid::regclass || '>' || i.inhparent::regclass, ', ' ORDER BY 1)
                  FROM pg_index x JOIN pg_inherits i ON i.inhrelid = x.indexrelid WHERE x.indrelid = %1))
        )sql"_s.arg(t));
    };
    // pt_a_own_name is made before the index on the partitioned table. The server attaches it to
    // pt_v instead of making a new one, so an attached index with a name of its own exists.
    // pt_a_ref matches none and stays apart. The data puts 200 of the 300 rows into pt_a and the
    // rest into the default partition.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.pref (id int PRIMARY KEY);
        INSERT INTO s.pref SELECT generate_series(1, 10);
        CREATE TABLE s.pt (id int, k text, v numeric CONSTRAINT pt_v_chk CHECK (v >= 0), ref int REFERENCES s.pref (id),
            PRIMARY KEY (id, k)) PARTITION BY LIST (k);
        CREATE TABLE s.pt_a PARTITION OF s.pt FOR VALUES IN ('a', 'b');
        CREATE TABLE s.pt_d PARTITION OF s.pt DEFAULT;
        CREATE TRIGGER pt_trg AFTER INSERT ON s.pt FOR EACH ROW EXECUTE FUNCTION s.stamp();
        CREATE INDEX pt_a_own_name ON s.pt_a (v);
        CREATE INDEX pt_v ON s.pt (v);
        CREATE INDEX pt_a_ref ON s.pt_a (ref);
        GRANT SELECT ON s.pt_a TO rc_reader;
        INSERT INTO s.pt SELECT g, CASE g % 3 WHEN 0 THEN 'a' WHEN 1 THEN 'b' ELSE 'z' || g END, g / 3.0, g % 10 + 1
            FROM generate_series(1, 300) g;

        CREATE TABLE s.ib (id int NOT NULL, name text, CONSTRAINT ib_chk CHECK (id > 0));
        CREATE TABLE s.ib2 (extra2 text);
        CREATE TABLE s.ic (x text, y int DEFAULT 7) INHERITS (s.ib, s.ib2);
        INSERT INTO s.ib VALUES (1, 'base');
        INSERT INTO s.ic SELECT g, '子 ' || g, 'e' || g, 'x''' || g, g FROM generate_series(1, 200) g;

        CREATE TABLE s.pe (a int PRIMARY KEY, b text, CONSTRAINT pe_a_chk CHECK (a > 0)) PARTITION BY RANGE (a);
    )sql"_s));
    // The order of the cases matters. The second moves row 5 of s.ic, y, above x, and the third
    // works on the table the second left: row 5 is now x, and moving it up gives the first order
    // back.
    const struct {
        const char *what;
        QString name;
        QString parent;        // whose rows hold the table's rows
        int moved;             // the grid row moved up
        bool storageShown;     // the display option of storage clauses
        QString columnsAfter;
    } cases[] = {
        {"a list partition", u"pt_a"_s, u"s.pt"_s, 3, true, u"id, v, k, ref"_s},
        {"a table inheriting from two", u"ic"_s, u"s.ib"_s, 5, true, u"id, name, extra2, y, x"_s},
        {"an inheriting table, storage clauses not shown", u"ic"_s, u"s.ib2"_s, 5, false, u"id, name, extra2, x, y"_s},
        {"a partitioned table without partitions", u"pe"_s, u"s.pe"_s, 2, true, u"b, a"_s},
    };
    for (const auto &c : cases) {
        const ScopedValue shown(Option.ShowStorageSource, c.storageShown);
        const QString table = u"s."_s + c.name;
        const QString family = familyOf(table);
        const QString dependants = dependantsOf(table);
        const QString columns = columnsOf(table);
        const QString rows = rowsMd5(table, columns);
        // The parent's rows include those of its partitions or children. If the new table were not
        // attached again, its own rows could be right and these would still be missing.
        const QString parentRows = rowsMd5(c.parent, u"*"_s);
        TfrmTable *e = open(c.name);
        ASSERT_NE(e, nullptr) << c.what;
        moveUp(e, c.moved);
        ASSERT_TRUE(e->IsRecreate()) << c.what;
        compile(e);
        EXPECT_FALSE(e->Modified()) << c.what;
        EXPECT_EQ(columnsOf(table), c.columnsAfter) << c.what;
        // Compared after the columns have moved. The attributes are listed by name, so the text is
        // the same as before only if each column kept its place in the inheritance as well.
        EXPECT_EQ(familyOf(table).toStdString(), family.toStdString()) << c.what;
        EXPECT_EQ(dependantsOf(table).toStdString(), dependants.toStdString()) << c.what;
        EXPECT_EQ(rowsMd5(table, columns), rows) << c.what;
        EXPECT_EQ(rowsMd5(c.parent, u"*"_s), parentRows) << c.what;
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// What a table's CREATE TABLE alone would lose is kept by a re-creation: constraints NOT
// VALID over rows that break them (added again after the rows, NOT VALID still), a column's
// compression and storage, comments of its constraints; from the source page, a typed table
// with its row-level security and policies, which the page's text makes itself.
TEST_F(TableRecreate, WhatCreateTableAloneWouldLoseIsKept)
{
    const auto heldBy = [](const QString &table) {
        const QString t = QuoteLiteral(table) + u"::regclass"_s;
        // convalidated is listed apart from the definition, so a constraint that comes back as
        // validated is seen. The storage and compression letters of each column stand beside its
        // name, since neither shows in its type.
        return db->scalar(uR"sql(
            SELECT concat_ws(E'\n',
              'of: ' || coalesce((SELECT nullif(reloftype, 0)::regtype::text FROM pg_class WHERE oid = %1), '-'),
              'cols: ' || (SELECT string_agg(attname || ' ' || attstorage::text || attcompression::text || ' ' || attnotnull, ', ' ORDER BY attname)
                  FROM pg_attribute WHERE attrelid = %1 AND attnum > 0 AND NOT attisdropped),
              'cons: ' || (SELECT string_agg(conname || ' ' || pg_get_constraintdef(oid) || ' ' || convalidated
                  || coalesce(' ' || obj_description(oid, 'pg_constraint'), ''), ', ' ORDER BY conname)
                  FROM pg_constraint WHERE conrelid = %1),
              'rls: ' || (SELECT relrowsecurity || ' ' || relforcerowsecurity FROM pg_class WHERE oid = %1),
              'pols: ' || (SELECT string_agg(polname || ' ' || polcmd::text || ' ' || polpermissive || ' '
                  || coalesce(pg_get_expr(polqual, polrelid), '') || ' ' || coalesce(pg_get_expr(polwithcheck, polrelid), ''),
                  ', ' ORDER BY polname) FROM pg_policy WHERE polrelid = %1))
        )sql"_s.arg(t));
    };
    // The first row breaks both constraints: e is -1 where the check wants more than 0, and f is 2
    // where the referenced table has only 1. NOT VALID spares rows already there but not new ones,
    // so the copy succeeds only if the constraints are added after it.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.nvref (id int PRIMARY KEY);
        INSERT INTO s.nvref VALUES (1);
        CREATE TABLE s.nv (id int PRIMARY KEY, a text COMPRESSION lz4, b text, e int, f int);
        ALTER TABLE s.nv ALTER COLUMN b SET STORAGE EXTERNAL;
        INSERT INTO s.nv VALUES (1, 'a', 'b', -1, 2), (2, 'x', 'y', 5, 1);
        ALTER TABLE s.nv ADD CONSTRAINT nv_e CHECK (e > 0) NOT VALID;
        ALTER TABLE s.nv ADD CONSTRAINT nv_f FOREIGN KEY (f) REFERENCES s.nvref (id) NOT VALID;
        COMMENT ON CONSTRAINT nv_e ON s.nv IS 'まだ';
        CREATE TYPE s.person AS (name text, age int);
        CREATE TABLE s.typed OF s.person (age WITH OPTIONS DEFAULT 0, PRIMARY KEY (name));
        ALTER TABLE s.typed ENABLE ROW LEVEL SECURITY;
        CREATE POLICY grown ON s.typed AS RESTRICTIVE FOR UPDATE TO rc_reader USING (age > 17) WITH CHECK (age < 200);
    )sql"_s));
    const QString nv = heldBy(u"s.nv"_s);
    // Makes sure that the starting state is the one meant: the check is not validated and has its
    // comment. Otherwise the comparison after the compile could hold for a table without either.
    ASSERT_TRUE(nv.contains(u"nv_e CHECK ((e > 0)) NOT VALID false まだ"_s)) << nv.toStdString();
    const QString rows = rowsMd5(u"s.nv"_s, u"id, a, b, e, f"_s);
    TfrmTable *e = open(u"nv"_s);
    ASSERT_NE(e, nullptr);
    moveUp(e, 3);
    ASSERT_TRUE(e->IsRecreate());
    compile(e);
    EXPECT_EQ(columnsOf(u"s.nv"_s), u"id, b, a, e, f"_s);
    EXPECT_EQ(rowsMd5(u"s.nv"_s, u"id, a, b, e, f"_s), rows);
    EXPECT_EQ(heldBy(u"s.nv"_s), nv);
    e->Release();

    const QString typed = heldBy(u"s.typed"_s);
    e = open(u"typed"_s);
    ASSERT_NE(e, nullptr);
    // The page is compiled as it stands, without an edit. What comes out must then be what went
    // in, with the row type, the default, the key and the policy all made from the page's own
    // text.
    e->pagObject->setCurrentWidget(e->tabSource);
    const QString source = e->txtSource->GetText();
    EXPECT_TRUE(source.contains(u"OF s.person"_s)) << source.toStdString();
    sink.answerWith(IDYES);
    compile(e);
    EXPECT_EQ(heldBy(u"s.typed"_s), typed);
}

TEST_F(TableRecreate, AnOrderInheritanceCannotGiveOrAColumnTheParentLacksChangesNothing)
{
    // Two kinds of family. s.jc inherits id and name and adds x and y, so its first two columns
    // are fixed by the parent. s.jp_a is a partition, which may not have a column the partitioned
    // table lacks.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.jb (id int NOT NULL, name text);
        CREATE TABLE s.jc (x text, y int) INHERITS (s.jb);
        INSERT INTO s.jc VALUES (1, 'a', 'x', 2);
        CREATE TABLE s.jp (id int, k text) PARTITION BY LIST (k);
        CREATE TABLE s.jp_a PARTITION OF s.jp FOR VALUES IN ('a');
        INSERT INTO s.jp VALUES (1, 'a');
    )sql"_s));
    const QString refused = u"親テーブルから継承した列 (id, name) は、親テーブルの列の順に先頭に置かれる為、"
                            "削除・移動したり、その前に列を置いたりできません。"_s;
    // The first three break the order that inheritance gives, which the editor can tell from what
    // it has read. The last one is left to the server: the message is empty, and the compile is
    // expected to fail within the unit.
    const struct {
        const char *what;
        QString name;
        std::function<void(TfrmTable *)> edit;
        QString message;   // the refusal before anything is sent; empty: the server's, in the unit
    } cases[] = {
        {"an inherited column moved", u"jc"_s, [](TfrmTable *e) { moveUp(e, 2); }, refused},
        {"an inherited column removed", u"jc"_s, [](TfrmTable *e) {
             e->grdColumn->FocusCell(cgName, 2);
             e->btnColDeleteClick();
         },
         refused},
        {"a column put before the inherited ones", u"jc"_s, [](TfrmTable *e) { insertColumn(e, 1, u"first"_s, u"int"_s); },
         refused},
        {"a column the partitioned table lacks", u"jp_a"_s, [](TfrmTable *e) { insertColumn(e, 1, u"extra"_s, u"int"_s); },
         {}},
    };
    for (const auto &c : cases) {
        const QString table = u"s."_s + c.name;
        const QString before = fingerprint(table);
        TfrmTable *e = open(c.name);
        ASSERT_NE(e, nullptr) << c.what;
        c.edit(e);
        ASSERT_TRUE(e->IsRecreate()) << c.what;
        if (c.message.isEmpty()) {
            // The CREATE or the attach to the partitioned table fails with the server's own words.
            // By then the unit has begun, so it is the rollback that keeps the table, as the
            // fingerprint below shows.
            EXPECT_TRUE(compileFailing(e).contains(u"not found in parent"_s)) << c.what;
        } else {
            conn->dbsMain.ClearTrace();
            conn->dbsMain.SetTraceEnabled(true);
            e->Compile(nullptr);
            conn->dbsMain.SetTraceEnabled(false);
            EXPECT_EQ(sink.last().Text, c.message) << c.what;
            EXPECT_EQ(TfrmDDLExec::Current(), nullptr) << c.what;
            for (const QString &sent : conn->dbsMain.TraceTexts())
                EXPECT_TRUE(sent.trimmed().startsWith(u"SELECT"_s)) << c.what << ": " << sent.toStdString();
        }
        EXPECT_TRUE(e->Modified()) << c.what;
        EXPECT_EQ(fingerprint(table), before) << c.what;
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A typed table takes its columns and their order from its type: a column moved, removed
// or put among them in the editor is refused, as the user meets it (the grid clicked, the
// column bar's buttons, 作成 from the menu), before any statement but reads is sent.
TEST_F(TableRecreate, ATypedTablesColumnsKeepTheirTypesOrderAndNothingIsSent)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TYPE s.person_type AS (id int, name text, age int);
        CREATE TABLE s.persons OF s.person_type (PRIMARY KEY (id));
        INSERT INTO s.persons VALUES (1, 'a', 20), (2, 'b', 30);
    )sql"_s));
    const QString refused = u"型 s.person_type から作られたテーブルの列 (id, name, age) は、"
                            "型の属性の順に置かれる為、削除・移動したり、列を加えたりできません。"_s;
    // The button is fetched through a function because it belongs to an editor that is opened anew
    // for each case. The move buttons are made by the tool bar from their actions, so they have to
    // be asked for there.
    const struct {
        const char *what;
        int row;             // the grid row clicked first
        std::function<QWidget *(TfrmTable *)> button;   // then the column bar's button
        bool named;          // the new row's name and type typed in
    } cases[] = {
        {"a column moved up", 2, [](TfrmTable *e) { return e->tolColumn->widgetForAction(e->actColUp); }, false},
        {"a column moved down", 1, [](TfrmTable *e) { return e->tolColumn->widgetForAction(e->actColDown); }, false},
        {"a column removed", 2, [](TfrmTable *e) -> QWidget * { return e->btnColDelete; }, false},
        {"a column put among them", 2, [](TfrmTable *e) -> QWidget * { return e->btnColInsert; }, true},
    };
    const QString before = fingerprint(u"s.persons"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTable *e = open(u"persons"_s);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(activate(e));
        testsupport::showPageOf(e->grdColumn);
        // The visible cell is clicked and not merely focused by a call, so the test also covers
        // that the column bar learns which row is chosen.
        const QModelIndex cell = e->grdColumn->model()->index(c.row - e->grdColumn->FixedRows(), cgName);
        testsupport::click(e->grdColumn->viewport(), e->grdColumn->visualRect(cell).center());
        ASSERT_EQ(e->grdColumn->Row(), c.row);
        // The bar follows the grid's row a moment later, as the user sees it.
        QWidget *button = c.button(e);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, testsupport::kActiveWaitMs));
        testsupport::click(button);
        if (c.named) {
            // A new row without a name and a type could be refused for another reason than the one
            // tested. Both are typed in, each ended with Return, which closes the cell's editor.
            for (const auto &[column, text] : {std::pair(int(cgName), u"nick"_s), std::pair(int(cgType), u"text"_s)}) {
                const QModelIndex at = e->grdColumn->model()->index(c.row - e->grdColumn->FixedRows(), column);
                testsupport::click(e->grdColumn->viewport(), e->grdColumn->visualRect(at).center());
                testsupport::typeTextTo(e, text);
                testsupport::keyTo(e, Qt::Key_Return);
            }
            // Shows that the typed text arrived in the cells that were meant, so that the refusal
            // is about a complete new column.
            ASSERT_EQ(e->grdColumn->Cells(cgName, c.row) + u' ' + e->grdColumn->Cells(cgType, c.row), u"nick text"_s);
        }
        ASSERT_TRUE(e->Modified());
        ASSERT_TRUE(e->IsRecreate());
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        const qsizetype asked = sink.requests().size();
        ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"actCompile"_s));
        conn->dbsMain.SetTraceEnabled(false);
        ASSERT_EQ(sink.requests().size(), asked + 1);
        EXPECT_EQ(sink.last().Text, refused);
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING);
        EXPECT_EQ(TfrmDDLExec::Current(), nullptr);
        // Each statement that is not a read is reported with its text, and the count is checked
        // after that, so a failure shows everything that was sent.
        int sent = 0;
        for (const QString &text : conn->dbsMain.TraceTexts())
            if (!text.trimmed().startsWith(u"SELECT"_s, Qt::CaseInsensitive))
                ADD_FAILURE() << "sent: " << text.toStdString(), ++sent;
        EXPECT_EQ(sent, 0);
        EXPECT_TRUE(e->Modified());
        EXPECT_EQ(fingerprint(u"s.persons"_s), before);
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// After a re-creation that keeps the table's keys, a list that shows the table reads its row
// alone (by its exact name: its twin's row is not read) and puts it in place; the other items
// stay as they were. A change of the keys adds or takes away objects: the list is read whole.
TEST_F(TableRecreate, AListReadsTheRecreatedTablesRowAloneUnlessItsKeysChanged)
{
    // The list statement of the object list names its object column so.
    const auto listReads = [this] {
        QStringList reads;
        for (const QString &sent : conn->dbsMain.TraceTexts())
            if (sent.contains(u" AS OBJECT_NAME"_s) || sent.contains(u"FROM pg_type TY"_s))
                reads << sent;
        return reads;
    };
    // The items are keyed by their address. A list that was filled anew would have other items
    // even with the same texts, so finding the same keys again shows that the list was not
    // rebuilt.
    const auto itemsOf = [this] {
        QHash<QTreeWidgetItem *, QStringList> items;
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = conn->lstObject->topLevelItem(i);
            QStringList texts;
            for (int c = 0; c < conn->lstObject->columnCount(); ++c)
                texts << item->text(c);
            items.insert(item, texts);
        }
        return items;
    };
    int n = 0;
    for (const testdb::TwinName &t : testdb::twinNames()) {
        SCOPED_TRACE(t.label);
        const QString schema = u"rl_"_s + QString::number(++n);
        ASSERT_TRUE(db->exec(u"CREATE SCHEMA "_s + schema + u"; CREATE TABLE "_s + schema + u'.' + QuoteCatalogName(t.name)
                             + u" (id int PRIMARY KEY, a int, b text); CREATE TABLE "_s + schema + u'.'
                             + QuoteCatalogName(t.twin) + u" (id int PRIMARY KEY, a int, b text)"_s));
        conn->pnlTree->ShowTree();
        ASSERT_TRUE(showObjects(conn, {schema}));
        const QHash<QTreeWidgetItem *, QStringList> before = itemsOf();
        QTreeWidgetItem *chosen = nullptr;
        // An index or constraint could be shown under a similar name, so the entry is taken only
        // when its picture index says that it is a table.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it.key()->text(0) == t.name && ItemImageIndex(it.key()) == otTable)
                chosen = it.key();
        ASSERT_NE(chosen, nullptr);
        auto *e = qobject_cast<TfrmTable *>(conn->OpenObject(otTable, schema, t.name, omDefine, false, 0, -1, {}));
        ASSERT_NE(e, nullptr);
        // The comment is changed along with the order, because a move alone would leave the
        // table's row in the list as it was, and the test could not see whether it was read again.
        e->txtComment->setText(u"並べ替えた"_s);
        moveUp(e, 3);
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        compile(e);
        conn->dbsMain.SetTraceEnabled(false);
        const QStringList reads = listReads();
        ASSERT_EQ(reads.size(), 1) << reads.join(u"\n"_s).toStdString();
        // The statement must ask for the exact name. A pattern or a comparison without regard to
        // case could bring the twin's row as well.
        EXPECT_TRUE(reads.first().contains(u" = "_s + QuoteLiteral(t.name))) << reads.first().toStdString();
        const QHash<QTreeWidgetItem *, QStringList> after = itemsOf();
        ASSERT_EQ(after.size(), before.size());
        // Each item from before must still be there. The chosen one shows the new comment, and the
        // others keep their texts in every column.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            ASSERT_TRUE(after.contains(it.key())) << it.value().join(u" | "_s).toStdString();
            if (it.key() == chosen)
                EXPECT_TRUE(after.value(it.key()).contains(u"並べ替えた"_s)) << after.value(it.key()).join(u" | "_s).toStdString();
            else
                EXPECT_EQ(after.value(it.key()), it.value());
        }
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The key given up: its index goes, and the list is read whole.
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA rl_key; CREATE TABLE rl_key.k (id int PRIMARY KEY, a int, b text)"_s));
    conn->pnlTree->ShowTree();
    ASSERT_TRUE(showObjects(conn, {u"rl_key"_s}));
    ASSERT_FALSE(conn->lstObject->findItems(u"k_pkey"_s, Qt::MatchExactly).isEmpty());   // the index and its constraint
    TfrmTable *e = qobject_cast<TfrmTable *>(conn->OpenObject(otTable, u"rl_key"_s, u"k"_s, omDefine, false, 0, -1, {}));
    ASSERT_NE(e, nullptr);
    // Emptying the key cell of id gives up the primary key. The index and the constraint disappear
    // with it, so reading the table's row alone would leave their entries standing.
    e->grdColumn->SetCells(cgKey, 1, QString());
    moveUp(e, 3);
    conn->dbsMain.ClearTrace();
    conn->dbsMain.SetTraceEnabled(true);
    compile(e);
    conn->dbsMain.SetTraceEnabled(false);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_index WHERE indrelid = 'rl_key.k'::regclass"_s), u"0"_s);
    ASSERT_FALSE(listReads().isEmpty());
    // The last read of the list has no condition on the table's name, which marks it as the one
    // for the whole list.
    EXPECT_FALSE(listReads().last().contains(u" = 'k'"_s));
    EXPECT_TRUE(conn->lstObject->findItems(u"k_pkey"_s, Qt::MatchExactly).isEmpty());
    EXPECT_EQ(conn->lstObject->findItems(u"k"_s, Qt::MatchExactly).size(), 1);
    e->SetModified(false);
    e->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A column removed, keys kept: the sequence it owned goes with it, and the list is read
    // whole.
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA rl_col; CREATE TABLE rl_col.c (id int PRIMARY KEY, extra serial, b text)"_s));
    conn->pnlTree->ShowTree();
    ASSERT_TRUE(showObjects(conn, {u"rl_col"_s}));
    ASSERT_FALSE(conn->lstObject->findItems(u"c_extra_seq"_s, Qt::MatchExactly).isEmpty());
    e = qobject_cast<TfrmTable *>(conn->OpenObject(otTable, u"rl_col"_s, u"c"_s, omDefine, false, 0, -1, {}));
    ASSERT_NE(e, nullptr);
    // Row 2 is the serial column, whose sequence is owned by it and goes with it. The key is
    // unchanged, so this shows that a removed column is by itself a reason to read the whole list.
    e->grdColumn->FocusCell(cgName, 2);
    e->btnColDeleteClick();
    compile(e);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname = 'c_extra_seq'"_s), u"0"_s);
    EXPECT_TRUE(conn->lstObject->findItems(u"c_extra_seq"_s, Qt::MatchExactly).isEmpty());
    EXPECT_EQ(conn->lstObject->findItems(u"c"_s, Qt::MatchExactly).size(), 1);
    e->SetModified(false);
    e->Release();
}

TEST_F(TableRecreate, WhichChangesNeedIt)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.decide (a int, b int, c int); INSERT INTO s.decide VALUES (1, 2, 3)"_s));
    const auto add = [](TfrmTable *e, const QString &name) {
        // The last row of the grid is the empty one for a new column. Filling it in gives the grid
        // another empty row, so that two calls one after the other add two columns.
        const int row = e->grdColumn->RowCount() - 1;
        e->grdColumn->SetEditText(cgName, row, name);
        e->grdColumn->SetEditText(cgType, row, u"int"_s);
    };
    // The line runs between a comment or a single column at the end, for which an ALTER or COMMENT
    // statement is enough, and the other changes shown here. Even two columns added at the end
    // lead to a re-creation. Where there is none, the script is compared word for word, with the
    // padding after the column's name.
    const struct {
        const char *what;
        std::function<void(TfrmTable *)> edit;
        bool recreate;
        QStringList script;   // the exact script when there is no re-creation
    } cases[] = {
        {"only a column's comment", [](TfrmTable *e) { e->grdColumn->SetEditText(cgComment, 2, u"説明"_s); }, false,
         {uR"(COMMENT ON COLUMN "s"."decide"."b" IS '説明')"_s, u";"_s}},
        {"one column added at the end", [&](TfrmTable *e) { add(e, u"d"_s); }, false,
         {uR"(ALTER TABLE "s"."decide")"_s, uR"(ADD COLUMN "d"                            int)"_s, u";"_s}},
        {"two columns added", [&](TfrmTable *e) { add(e, u"d"_s); add(e, u"e"_s); }, true, {}},
        {"the last column removed", [](TfrmTable *e) {
             e->grdColumn->FocusCell(cgName, 3);
             e->btnColDeleteClick();
         },
         true, {}},
        {"a column inserted before another", [](TfrmTable *e) { insertColumn(e, 1, u"z"_s, u"int"_s); },
         true, {}},
        {"a column moved down", [](TfrmTable *e) {
             e->grdColumn->FocusCell(cgName, 1);
             e->actColDownExecute();
         },
         true, {}},
    };
    const ScopedValue lower(Option.UseLowerName, true);
    for (const auto &c : cases) {
        TfrmTable *e = open(u"decide"_s);
        ASSERT_NE(e, nullptr) << c.what;
        c.edit(e);
        EXPECT_EQ(e->IsRecreate(), c.recreate) << c.what;
        const QStringList script = e->BuildScript();
        if (c.recreate)
            EXPECT_TRUE(script.join(u'\n').contains(u"LOCK TABLE \"s\".\"decide\" IN ACCESS EXCLUSIVE MODE\n"_s)) << c.what;
        else
            EXPECT_EQ(script, c.script) << c.what;
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Nothing changed: said so, and the window loads again.
    TfrmTable *e = open(u"decide"_s);
    ASSERT_NE(e, nullptr);
    // Marks the editor as changed without changing a cell. The compile then finds no difference,
    // says so and clears the mark without opening the execution window.
    e->SetModified(true);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"変更箇所が見つかりませんでした。"_s);
    EXPECT_FALSE(e->Modified());
    EXPECT_EQ(TfrmDDLExec::Current(), nullptr);
}

TEST_F(TableRecreate, OverTwinNamesTheChosenTableKeepsAllTheUserSeesAndItsTwinIsUntouched)
{
    // Rows in key order, keys (one of them its own), an index, comments, privileges and a
    // foreign key of another table, each on both twins.
    const QString shape = uR"sql(
        CREATE TABLE %1.%2 (id int PRIMARY KEY, a text NOT NULL, b int UNIQUE, p int REFERENCES %1.%2 (id));
        INSERT INTO %1.%2 SELECT g, 'row ' || g, 3000 - g, nullif(g - 1, 0) FROM generate_series(1, 2000) g;
        CREATE INDEX ON %1.%2 (lower(a));
        COMMENT ON TABLE %1.%2 IS '表';
        COMMENT ON COLUMN %1.%2.a IS '列';
        GRANT SELECT ON %1.%2 TO rc_reader;
        GRANT UPDATE (a) ON %1.%2 TO rc_lead;
        CREATE TABLE %1.%3 (id int PRIMARY KEY, tid int REFERENCES %1.%2 (id) ON DELETE CASCADE);
        INSERT INTO %1.%3 SELECT g, g FROM generate_series(1, 100) g;
    )sql"_s;
    // The names of the constraints and indexes are made by the server from the table's name, so
    // they cannot be written down beforehand. This query gives the COMMENT statements as one text,
    // which is then run as a script of its own.
    const QString comments = uR"sql(
        SELECT string_agg(x, '; ') FROM (
            SELECT format('COMMENT ON CONSTRAINT %I ON %s IS %L', conname, conrelid::regclass, '制約 ' || conname) AS x
            FROM pg_constraint WHERE conrelid = %1::regclass OR confrelid = %1::regclass
            UNION ALL SELECT format('COMMENT ON INDEX %s IS %L', indexrelid::regclass, '索引')
            FROM pg_index WHERE indrelid = %1::regclass) q
    )sql"_s;
    // Names the columns in a fixed order and sorts by the key, so the hash does not change when b
    // moves before a.
    const auto byKey = [](const QString &table) {
        return db->scalar(u"SELECT md5(string_agg(concat_ws('|', id, a, b, p), E'\\n' ORDER BY id)) FROM "_s + table);
    };
    int n = 0;
    for (const testdb::TwinName &t : testdb::twinNames()) {
        SCOPED_TRACE(t.label);
        const QString schema = u"tw"_s + QString::number(++n);
        const QString table = schema + u'.' + QuoteCatalogName(t.name);
        const QString twin = schema + u'.' + QuoteCatalogName(t.twin);
        ASSERT_TRUE(db->exec(u"CREATE SCHEMA "_s + schema));
        // Both tables of the pair get the same shape, each with a referencing table of its own. A
        // statement that hit the wrong one would find everything it needs there and fail nowhere,
        // so only the twin's fingerprint can show it.
        for (const auto &[made, referencing] : {std::pair{t.name, u"ref_n"_s}, std::pair{t.twin, u"ref_t"_s}}) {
            const QString qualified = schema + u'.' + QuoteCatalogName(made);
            ASSERT_TRUE(db->exec(shape.arg(schema, QuoteCatalogName(made), referencing)));
            ASSERT_TRUE(db->exec(db->scalar(comments.arg(QuoteLiteral(qualified)))));
        }
        const QString rows = byKey(table);
        const QString kept = dependantsOf(table);
        const QString oid = oidOf(table);
        const QString twinBefore = fingerprint(twin);
        // The foreign key of the other table must be in the description before the compile;
        // otherwise the comparison after it would not cover that key.
        ASSERT_TRUE(kept.contains(u"ref_n.ref_n_tid_fkey FOREIGN KEY (tid) REFERENCES"_s)) << kept.toStdString();

        auto *e = qobject_cast<TfrmTable *>(conn->OpenObject(otTable, schema, t.name, omDefine, false, 0, -1, {}));
        ASSERT_NE(e, nullptr);
        moveUp(e, 3);
        compile(e);
        EXPECT_FALSE(e->Modified());
        EXPECT_EQ(columnsOf(table), u"id, b, a, p"_s);
        EXPECT_NE(oidOf(table), oid);
        EXPECT_EQ(byKey(table), rows);
        EXPECT_EQ(dependantsOf(table), kept);
        // The referencing key deletes its rows along with those it points at. All 100 being there
        // shows that the old rows did not go through a DELETE while the key was in place.
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM "_s + schema + u".ref_n"_s), u"100"_s);
        EXPECT_EQ(fingerprint(twin), twinBefore);
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TableRecreate, TheRowsAreCopiedOnceAndTheKeysBuiltAfterThem)
{
    // The extension counts the statements the server ran with their calls and rows. It tells how
    // often rows were really copied, which the script's text can only suggest.
    ASSERT_TRUE(db->exec(u"CREATE EXTENSION IF NOT EXISTS pg_stat_statements"_s));
    makeRich(u"once"_s, 20000);
    ASSERT_TRUE(db->exec(u"ALTER TABLE s.once ADD CONSTRAINT once_a_key UNIQUE (a, id)"_s));
    const QString rows = rowsMd5(u"s.once"_s, u"id, a, b, c, d, g"_s);
    TfrmTable *e = open(u"once"_s);
    ASSERT_NE(e, nullptr);
    moveUp(e, 3);

    // The new table is made without its keys, which are built over the rows once they are in.
    const QStringList script = e->BuildScript();
    // Walks the script up to each ";" and joins the lines in between to one statement. It returns
    // the index of the first line of the first statement that begins with one text and holds the
    // other, or -1, so two results can be compared for order.
    const auto statementAt = [&](const QString &start, const QString &holding) -> qsizetype {
        for (qsizetype i = 0, first = 0; i < script.size(); ++i) {
            if (script.at(i) != u";"_s)
                continue;
            const QString statement = script.mid(first, i - first).join(u'\n');
            if (statement.startsWith(start) && statement.contains(holding))
                return first;
            first = i + 1;
        }
        return -1;
    };
    const qsizetype create = statementAt(u"CREATE TABLE \"s\".\"once\""_s, u"("_s);
    const qsizetype insert = statementAt(u"INSERT INTO \"s\".\"once\""_s, u"SELECT"_s);
    ASSERT_GE(create, 0) << script.join(u'\n').toStdString();
    // Between the CREATE and the INSERT no key may be made. A key present during the copy would
    // have to be kept up row by row, while one added later is built once over the finished rows.
    EXPECT_FALSE(script.mid(create, insert - create).join(u'\n').contains(u"PRIMARY KEY"_s));
    for (const QString &key : {u"PRIMARY KEY"_s, u"UNIQUE"_s})
        EXPECT_GT(statementAt(u"ALTER TABLE \"s\".\"once\" ADD CONSTRAINT"_s, key), insert) << key.toStdString();

    // The server's statistics of this database: what was read before the script, and what
    // copied rows, how often, how many.
    const QString database = u"(SELECT oid FROM pg_database WHERE datname = current_database())"_s;
    const QString reset = u"SELECT pg_stat_statements_reset(0, "_s + database + u", 0)"_s;
    ASSERT_TRUE(db->exec(reset));
    const TRecreateFacts facts = ReadRecreateFacts(conn->dbsMain, u"s"_s, u"once"_s);
    EXPECT_EQ(facts.Columns, (QStringList{u"id"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"g"_s}));
    // Only the index made by hand counts here. Those of the primary key and of the unique
    // constraint come back with their constraints and must not be replayed a second time.
    EXPECT_EQ(facts.Indexes.size(), 1);
    EXPECT_EQ(facts.Triggers.size(), 2);
    EXPECT_EQ(facts.ReferencingKeys.size(), 1);
    // Gathering the facts takes two statements, whatever the number of indexes, triggers and keys
    // found. A read for each object would raise this count.
    EXPECT_EQ(db->scalar(u"SELECT sum(calls) FROM pg_stat_statements WHERE dbid = "_s + database
                         + u" AND query ~* '^\\s*SELECT' AND query NOT LIKE '%pg_stat_statements%'"_s),
              u"2"_s);
    ASSERT_TRUE(db->exec(reset));
    compile(e);
    // The pattern covers both ways of copying rows, INSERT INTO and CREATE TABLE ... AS. One call
    // and 20000 rows mean that the old table was renamed to serve as the backup and its rows were
    // written once.
    EXPECT_EQ(db->scalar(u"SELECT coalesce(sum(calls), 0) || ' ' || coalesce(sum(rows), 0) FROM pg_stat_statements "
                         "WHERE dbid = "_s + database + u" AND query ~* '^\\s*(INSERT\\s+INTO|CREATE\\s+TABLE\\s+\\S+\\s+AS\\s)'"_s),
              u"1 20000"_s);
    EXPECT_EQ(rowsMd5(u"s.once"_s, u"id, a, b, c, d, g"_s), rows);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname ~ '^once_[0-9]{10}$'"_s), u"0"_s);
    e->SetModified(false);
    e->Release();
}

TEST_F(TableRecreate, AWaitForALockEndsAtTheUsersWordWithNothingHeld)
{
    // Another session reads the table: the re-creation's LOCK TABLE waits behind it until
    // the user stops it, with the execution window's 中止 or close box (both ask first, in
    // a real box the user answers) or with Esc.
    enum Stop { CancelButton, CloseBox, Escape };
    const struct {
        const char *what;
        Stop stop;
        bool asks;
    } cases[] = {
        {"中止, then Yes", CancelButton, true},
        {"the close box, then Yes", CloseBox, true},
        {"Esc in the window", Escape, false},
    };
    PGconn *other = PQconnectdb(db->conninfo().constData());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    const auto closeOther = qScopeGuard([other] { PQfinish(other); });
    const auto otherScalar = [other](const QString &sql) { return firstValue(other, sql); };
    // The process number of the program's connection lets the watch below tell the program's
    // waiting lock from one of any other session.
    const QString ownPid = QString::number(conn->dbsMain.BackendPID());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own table, named after the number of its way to stop, so a lock left
        // over from one case cannot disturb the next.
        const QString name = u"lk%1"_s.arg(int(c.stop));
        ASSERT_TRUE(db->exec(u"CREATE TABLE s.%1 (id int PRIMARY KEY, a int, b int);"
                             "INSERT INTO s.%1 SELECT g, g, g FROM generate_series(1, 10) g;"_s.arg(name)));
        const QString table = u"s."_s + name;
        const QString before = fingerprint(table);
        TfrmTable *e = open(name);
        ASSERT_NE(e, nullptr);
        moveUp(e, 3);
        otherScalar(u"BEGIN"_s);
        // ACCESS SHARE is the lock of a plain read. It does not get in the way of other readers,
        // but the ACCESS EXCLUSIVE lock of the re-creation has to wait until this transaction
        // ends.
        otherScalar(u"LOCK TABLE "_s + table + u" IN ACCESS SHARE MODE"_s);

        // The questions are real boxes here, answered with the key of their Yes button.
        const TMessageSink kept = SetMessageSink({});
        const auto restoreSink = qScopeGuard([&kept] { SetMessageSink(kept); });
        QStringList asked;
        QString log;
        bool stopped = false;
        // Bounds from the stop on, so that a key or a stop that is not taken ends the test.
        QDeadlineTimer questionBound(QDeadlineTimer::Forever);
        QDeadlineTimer waitBound(QDeadlineTimer::Forever);
        // The stop comes from one timer; the question it opens is answered by another,
        // since a timer's slot that waits in the question does not run again.
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                box && box->objectName() == u"MessageDialog"_s) {
                const QString text = box->findChild<QLabel *>(u"Message"_s)->text();
                if (!box->isActiveWindow()) {
                    // Its buttons' keys work once it is the active window, as for the user;
                    // on a busy machine that can come a few ticks after it shows.
                    box->activateWindow();
                } else if (asked.isEmpty() || asked.last() != text) {
                    // Written down before the key is sent, so a later tick that still finds the
                    // same question does not answer it again. The list also serves to check that
                    // the right question came, and only once.
                    asked.append(text);
                    testsupport::keyTo(box, Qt::Key_Y, Qt::AltModifier);
                } else if (questionBound.hasExpired()) {
                    ADD_FAILURE() << "the question took no key: " << text.toStdString();
                    box->done(IDYES);
                }
            }
            // A stop that does not end the wait must not hang the test: the reader ends.
            if (stopped && waitBound.hasExpired()) {
                // The other session gives up its lock, so that the waiting LOCK TABLE can go on
                // and the test comes to an end. The failure is already recorded at this point, and
                // setting the limit to forever keeps it from being recorded again.
                ADD_FAILURE() << "the wait went on after the stop";
                otherScalar(u"ROLLBACK"_s);
                waitBound = QDeadlineTimer(QDeadlineTimer::Forever);
            }
        });
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TfrmDDLExec *w = TfrmDDLExec::Current();
            // The window a stop left open shows why the run ended; once the unit is rolled
            // back the user reads it and closes it, and the editor's compile waits until then.
            if (stopped) {
                if (w && w->RolledBack() && w->isVisible()) {
                    log = w->txtLog->GetText();
                    w->close();
                }
                return;
            }
            // The stop is given only when the server itself lists the program's request for this
            // table as not granted. Earlier, the window could be stopped before the statement had
            // begun to wait, and the test would cover another case.
            if (!w || !w->Running()
                || otherScalar(u"SELECT count(*) FROM pg_locks WHERE relation = '"_s + table
                               + u"'::regclass AND NOT granted AND pid = "_s + ownPid)
                       != u"1"_s)
                return;
            // Set before the stop, because the question may open within the click and the other
            // timer then runs while this one is still in its slot.
            stopped = true;
            questionBound.setRemainingTime(30000);
            waitBound.setRemainingTime(60000);
            ASSERT_TRUE(testsupport::activateWindow(w));
            switch (c.stop) {
            case CancelButton:
                testsupport::click(w->btnCancel);
                break;
            case CloseBox:
                w->close();
                break;
            case Escape:
                testsupport::keyTo(w, Qt::Key_Escape);
                break;
            }
        });
        answer.start();
        watch.start();
        e->Compile(nullptr);
        TfrmDDLExec::WaitProc();
        watch.stop();
        answer.stop();
        // Ends the reader's transaction on the normal path, so the fingerprint and the count of
        // locks below find only what the program itself might have left.
        otherScalar(u"ROLLBACK"_s);

        EXPECT_TRUE(stopped);
        EXPECT_EQ(asked, c.asks ? QStringList{u"処理を中断しますか？"_s} : QStringList());
        EXPECT_EQ(TfrmDDLExec::ErrorCount(), 1);
        if (c.stop == Escape) {
            EXPECT_TRUE(log.contains(u"canceling statement due to user request"_s)) << log.toStdString();
        }
        EXPECT_EQ(fingerprint(table), before);
        // After the stop the program must neither stay in a transaction nor hold a lock on the
        // table; other sessions could otherwise be kept waiting although the user has given up.
        EXPECT_FALSE(conn->dbsMain.InTransaction());
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_locks WHERE relation = '"_s + table + u"'::regclass"_s), u"0"_s);
        e->SetModified(false);
        e->Release();
    }
}

// The statements of the last traced compile that made Table by CREATE TABLE ... AS (not a
// backup table) and that copied rows into it.
std::pair<int, int> createAsAndInsertsSent(TDBConnection &Session, const QString &Table)
{
    // Table is the name as the script writes it, quotes included. The return value is a pair,
    // first the statements that made the table with its rows, then the INSERTs into it.
    int createAs = 0;
    int inserts = 0;
    for (const QString &sent : Session.TraceTexts()) {
        // Carriage returns are taken out, since the heads and column lists are looked for with
        // plain line feeds.
        const QString text = QString(sent).remove(u'\r').trimmed();
        for (const QString &head : {u"CREATE TABLE "_s, u"CREATE UNLOGGED TABLE "_s})
            if (text.startsWith(head + Table + u"\n  ("_s) && text.contains(u"\n  AS SELECT "_s))
                ++createAs;
        // The line break after the name ends it, so an INSERT into a table whose name only begins
        // the same way does not count.
        if (text.startsWith(u"INSERT INTO "_s + Table + u'\n'))
            ++inserts;
    }
    return {createAs, inserts};
}

TEST_F(TableRecreate, APlainTableMadeWithItsRowsIsTheOneCreateAndCopyWouldGive)
{
    // Rich plain columns (a serial key, NOT NULL, defaults, a collation, a typmod, an array, a
    // domain, statistics and column options, comments), checks valid and NOT VALID, a unique
    // and a primary key, an index, a trigger, a policy under row security, privileges, a
    // foreign key of another table, fillfactor; rows updated so that they stand out of order.
    const QString shape = uR"sql(
        CREATE TABLE %1.%2 (
            id serial PRIMARY KEY,
            code varchar(12) COLLATE "C" NOT NULL UNIQUE,
            amount numeric(10,2) NOT NULL DEFAULT 0 CHECK (amount >= 0),
            tags text[] DEFAULT '{}',
            qty %1.pos,
            note text) WITH (fillfactor = 70);
        ALTER TABLE %1.%2 ALTER COLUMN note SET STATISTICS 300, ALTER COLUMN code SET (n_distinct = 100);
        INSERT INTO %1.%2 (code, amount, tags, qty, note)
            SELECT 'c' || g, g / 3.0, ARRAY['t' || g], g % 900 + 1, 'n' || g FROM generate_series(1, 600) g;
        UPDATE %1.%2 SET note = 'moved ' || id WHERE id % 7 = 0;
        DELETE FROM %1.%2 WHERE id % 11 = 0;
        ALTER TABLE %1.%2 ADD CHECK (qty < 900) NOT VALID;
        CREATE INDEX ON %1.%2 (lower(note));
        CREATE TRIGGER stamp BEFORE UPDATE ON %1.%2 FOR EACH ROW EXECUTE FUNCTION s.stamp();
        ALTER TABLE %1.%2 ENABLE ROW LEVEL SECURITY;
        CREATE POLICY few ON %1.%2 USING (qty > 10);
        GRANT SELECT ON %1.%2 TO rc_reader;
        GRANT UPDATE (note) ON %1.%2 TO rc_lead;
        COMMENT ON COLUMN %1.%2.code IS '符号';
        COMMENT ON COLUMN %1.%2.tags IS 'tags';
        CREATE TABLE %1.%3 (id int PRIMARY KEY, tid int REFERENCES %1.%2 (id));
        INSERT INTO %1.%3 SELECT g, g * 11 + 1 FROM generate_series(1, 50) g;
    )sql"_s;
    // The catalog of the table and of what hangs on it, and its rows where they are stored.
    const auto catalogOf = [](const QString &schema, const QString &table) {
        const QString t = QuoteLiteral(schema + u'.' + table) + u"::regclass"_s;
        const QString seq = u"pg_get_serial_sequence("_s + QuoteLiteral(schema + u'.' + table) + u", 'id')::regclass"_s;
        // The rows are hashed with their ctid and without sorting, so the two ways must also store
        // them in the same places. The schema's name is replaced by a fixed word at the end,
        // because the two tables compared stand in different schemas and would otherwise differ in
        // each definition.
        return db->scalar(uR"sql(
            SELECT concat_ws(E'\n',
              'attrs: ' || (SELECT string_agg(concat_ws(' ', attname, atttypid::regtype, atttypmod, attnotnull, atthasdef,
                  attcollation::regcollation, attndims, attstorage, attcompression, attstattarget,
                  array(SELECT o FROM unnest(attoptions) o WHERE o NOT LIKE 'pg\_%')::text, attislocal,
                  attinhcount, attlen, attalign, s.acltext(attacl), col_description(attrelid, attnum)), E'\n' ORDER BY attname COLLATE "C")
                  FROM pg_attribute WHERE attrelid = %1 AND attnum > 0 AND NOT attisdropped),
              'defaults: ' || (SELECT string_agg(a.attname || '=' || pg_get_expr(d.adbin, d.adrelid), ', ' ORDER BY a.attname)
                  FROM pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum WHERE d.adrelid = %1),
              'cons: ' || (SELECT string_agg(concat_ws(' ', conname, conrelid::regclass, pg_get_constraintdef(oid), convalidated,
                  conislocal, coninhcount, connoinherit, obj_description(oid, 'pg_constraint')), E'\n' ORDER BY conname COLLATE "C")
                  FROM pg_constraint WHERE conrelid = %1 OR confrelid = %1),
              'idx: ' || (SELECT string_agg(pg_get_indexdef(indexrelid) || ' ' || indisprimary || indisunique, E'\n' ORDER BY indexrelid::regclass::text COLLATE "C")
                  FROM pg_index WHERE indrelid = %1),
              'trg: ' || (SELECT string_agg(pg_get_triggerdef(oid) || tgenabled::text, E'\n' ORDER BY tgname) FROM pg_trigger
                  WHERE tgrelid = %1 AND NOT tgisinternal),
              'pol: ' || (SELECT string_agg(polname || ' ' || pg_get_expr(polqual, polrelid), E'\n') FROM pg_policy WHERE polrelid = %1),
              'class: ' || (SELECT concat_ws(' ', s.acltext(relacl), reloptions::text, relpersistence, relkind, relam::regclass,
                  reltablespace, relrowsecurity, relforcerowsecurity, relreplident, relhasindex, relnatts,
                  (SELECT typtype::text || ' ' || typarray::regtype FROM pg_type WHERE oid = reltype), obj_description(oid, 'pg_class'))
                  FROM pg_class WHERE oid = %1),
              'seq: ' || (SELECT string_agg(pg_describe_object(classid, objid, objsubid) || ' ' || deptype::text || ' '
                  || pg_describe_object(refclassid, refobjid, refobjsubid), E'\n'
                  ORDER BY deptype, classid, refclassid)
                  FROM pg_depend WHERE (objid = %2 AND classid = 'pg_class'::regclass)
                  OR (refobjid = %2 AND refclassid = 'pg_class'::regclass)),
              'seqpos: ' || pg_sequence_last_value(%2),
              'rows: ' || (SELECT md5(string_agg(ctid::text || ' ' || r::text, E'\n')) FROM (SELECT ctid, * FROM %3) r))
        )sql"_s.arg(t, seq, schema + u'.' + table)).replace(schema, u"<schema>"_s);
    };
    int n = 0;
    for (const testdb::TwinName &t : testdb::twinNames()) {
        SCOPED_TRACE(t.label);
        ++n;
        QStringList catalogs;
        // The same table is made twice, each in a schema of its own, and re-created once by each
        // way. The catalogs are then compared with each other and not with a text written down
        // here.
        for (const bool createAs : {true, false}) {
            const QString schema = (createAs ? u"road_as_"_s : u"road_copy_"_s) + QString::number(n);
            ASSERT_TRUE(db->exec(u"CREATE SCHEMA "_s + schema + u"; CREATE DOMAIN "_s + schema + u".pos AS int CHECK (VALUE > 0)"_s));
            ASSERT_TRUE(db->exec(shape.arg(schema, QuoteCatalogName(t.name), u"ref_n"_s)));
            ASSERT_TRUE(db->exec(shape.arg(schema, QuoteCatalogName(t.twin), u"ref_t"_s)));
            const QString table = schema + u'.' + QuoteCatalogName(t.name);
            // The name as the script sends it, schema and table quoted by the program's own
            // function. It is needed to find the statements for this table in the trace.
            const QString sentName = QuoteCatalogName(schema) + u'.' + QuoteCatalogName(t.name);
            const QString twinBefore = fingerprint(schema + u'.' + QuoteCatalogName(t.twin));
            auto *e = qobject_cast<TfrmTable *>(conn->OpenObject(otTable, schema, t.name, omDefine, false, 0, -1, {}));
            ASSERT_NE(e, nullptr);
            // Chooses the way: true for CREATE TABLE ... AS, false for CREATE TABLE and INSERT.
            // The trace below confirms which of the two was really sent, so the comparison is not
            // between two runs of the same way.
            e->RecreateByCreateAs = createAs;
            moveUp(e, 3);
            conn->dbsMain.ClearTrace();
            conn->dbsMain.SetTraceEnabled(true);
            compile(e);
            conn->dbsMain.SetTraceEnabled(false);
            EXPECT_FALSE(e->Modified());
            EXPECT_EQ(columnsOf(table), u"id, amount, code, tags, qty, note"_s);
            EXPECT_EQ(createAsAndInsertsSent(conn->dbsMain, sentName), createAs ? std::pair(1, 0) : std::pair(0, 1));
            EXPECT_EQ(fingerprint(schema + u'.' + QuoteCatalogName(t.twin)), twinBefore);
            catalogs << catalogOf(schema, QuoteCatalogName(t.name));
            e->SetModified(false);
            e->Release();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Shows that the catalog text holds real content. The entry reads: column tags, type
        // text[], type modifier -1, not declared NOT NULL, with a default. Two empty results would
        // otherwise compare equal.
        EXPECT_TRUE(catalogs.first().contains(u"tags text[] -1 f t"_s)) << catalogs.first().toStdString();
        EXPECT_EQ(catalogs.first().toStdString(), catalogs.last().toStdString());
    }
}

TEST_F(TableRecreate, MadeWithItsRowsAndStoppedAtAnyStatementTheTableIsAsItWas)
{
    // A table with only plain columns, so that it takes the way in which the new table is made
    // from a SELECT. The key, the unique constraint, an index, a grant and a foreign key of
    // another table give the script statements on both sides of that step.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.flat (id serial PRIMARY KEY, code varchar(12) NOT NULL UNIQUE, tags text[] DEFAULT '{}',
            amount numeric(10,2) CHECK (amount >= 0)) WITH (fillfactor = 80);
        INSERT INTO s.flat (code, tags, amount) SELECT 'c' || g, ARRAY['t' || g], g FROM generate_series(1, 5000) g;
        CREATE INDEX ON s.flat (lower(code));
        GRANT SELECT ON s.flat TO rc_reader;
        CREATE TABLE s.flat_ref (id int PRIMARY KEY, fid int REFERENCES s.flat (id));
        INSERT INTO s.flat_ref SELECT g, g FROM generate_series(1, 10) g;
    )sql"_s));
    const QString table = u"s.flat"_s;
    const QString before = fingerprint(table);
    TfrmTable *e = open(u"flat"_s);
    ASSERT_NE(e, nullptr);
    moveUp(e, 3);
    const QStringList script = e->BuildScript();
    // Made with its rows, which a failure must leave where they were.
    ASSERT_TRUE(script.join(u'\n').contains(u"\n  AS SELECT \"id\", \"tags\", \"code\", \"amount\" FROM \"s\".\"flat_"_s))
        << script.join(u'\n').toStdString();
    for (qsizetype i = 0, statements = 0; i <= script.size(); ++i) {
        // A stop is tried only where a statement begins: at the first line and after each ";".
        // Positions within a statement would merely give a syntax error, and the one after the
        // last ";" is left out.
        if (i > 0 && (i == script.size() || script.at(i - 1) != u";"_s))
            continue;
        QStringList injected = script;
        // As in the long run above, the ";" is put in first and pushed back by the statement, so
        // the division by zero stands as a statement of its own.
        injected.insert(i, u";"_s);
        injected.insert(i, u"SELECT 1 / 0"_s);
        EXPECT_FALSE(runAsCompile(injected)) << "before statement " << ++statements;
        ASSERT_EQ(fingerprint(table), before) << "before statement " << statements;
    }
    // The unchanged script is run last, through the same path, and must be committed. It still
    // fits, because each stopped run left the table and its names as they were.
    EXPECT_TRUE(runAsCompile(script));
    EXPECT_EQ(columnsOf(table), u"id, tags, code, amount"_s);
    e->SetModified(false);
    e->Release();
}

TEST_F(TableRecreate, WhatIsNotPlainIsCreatedAndCopiedAsBefore)
{
    // Making a table from a SELECT takes names, types and rows from the query, so it serves where
    // columns only change their order or their names. A new column, a changed length, an identity,
    // a generated value, a storage or compression of its own and a parent must be declared in a
    // CREATE TABLE, and the rows are then copied in.
    const struct {
        const char *what;
        QString shape;   // %1 the table, qualified
        std::function<void(TfrmTable *)> edit;
        bool createAs;
    } cases[] = {
        {"an unlogged table", u"CREATE UNLOGGED TABLE %1 (a int, b text NOT NULL, c int)"_s,
         [](TfrmTable *e) { moveUp(e, 2); }, true},
        {"a column renamed and moved", u"CREATE TABLE %1 (a int, b text, c int DEFAULT 7 NOT NULL)"_s, [](TfrmTable *e) {
             // Renaming is still plain: the new names stand in the column list while the SELECT
             // reads the old ones. The default and NOT NULL of the column have to be set by
             // further statements, which does not change the way chosen.
             e->grdColumn->SetEditText(cgName, 3, u"C 列"_s);
             moveUp(e, 3);
         },
         true},
        {"a column added", u"CREATE TABLE %1 (a int, b text, c int)"_s, [](TfrmTable *e) { insertColumn(e, 2, u"added"_s, u"int"_s); },
         false},
        {"a length changed", u"CREATE TABLE %1 (a int, b varchar(10), c int)"_s, [](TfrmTable *e) {
             e->grdColumn->SetEditText(cgLength, 2, u"20"_s);
             moveUp(e, 2);
         },
         false},
        {"an identity column", u"CREATE TABLE %1 (a int GENERATED BY DEFAULT AS IDENTITY, b text, c int)"_s,
         [](TfrmTable *e) { moveUp(e, 3); }, false},
        {"a generated column", u"CREATE TABLE %1 (a int, b text, c int GENERATED ALWAYS AS (a * 2) STORED)"_s,
         [](TfrmTable *e) { moveUp(e, 2); }, false},
        {"a column's own storage", u"CREATE TABLE %1 (a int, b text, c int); ALTER TABLE %1 ALTER b SET STORAGE EXTERNAL"_s,
         [](TfrmTable *e) { moveUp(e, 2); }, false},
        {"a column's own compression", u"CREATE TABLE %1 (a int, b text COMPRESSION pglz, c int)"_s,
         [](TfrmTable *e) { moveUp(e, 2); }, false},
        {"an inheriting table", u"CREATE TABLE %1_p (a int); CREATE TABLE %1 (b text, c int) INHERITS (%1_p)"_s,
         [](TfrmTable *e) { moveUp(e, 3); }, false},
        {"a partition", u"CREATE TABLE %1_p (a int, b text, c int) PARTITION BY RANGE (a); "
                        "CREATE TABLE %1 PARTITION OF %1_p FOR VALUES FROM (0) TO (100)"_s,
         [](TfrmTable *e) { moveUp(e, 2); }, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString name = u"plain"_s + QString::number(++n);
        const QString table = u"s."_s + name;
        // Only a and b are filled. c is left to its default or its expression, because it may be
        // generated, and the identity in a accepts the given values since it is BY DEFAULT.
        ASSERT_TRUE(db->exec(c.shape.arg(table) + u"; INSERT INTO "_s + table
                             + u" (a, b) SELECT g, 'v' || g FROM generate_series(1, 40) g"_s))
            << c.what;
        // Restricted to a and b for the same reason: c may be renamed or generated, while these
        // two exist under the same names before and after each case.
        const QString rows = rowsMd5(table, u"a, b"_s);
        TfrmTable *e = open(name);
        ASSERT_NE(e, nullptr) << c.what;
        c.edit(e);
        ASSERT_TRUE(e->IsRecreate()) << c.what;
        conn->dbsMain.ClearTrace();
        conn->dbsMain.SetTraceEnabled(true);
        compile(e);
        conn->dbsMain.SetTraceEnabled(false);
        // Exactly one statement of one kind is expected. Both numbers are checked, so a table made
        // with its rows and then filled a second time would fail as well.
        EXPECT_EQ(createAsAndInsertsSent(conn->dbsMain, u"\"s\".\""_s + name + u'"'),
                  c.createAs ? std::pair(1, 0) : std::pair(0, 1))
            << c.what;
        EXPECT_EQ(rowsMd5(table, u"a, b"_s), rows) << c.what;
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
