// The statements the object list sends by itself: every rename form, which items may be
// renamed in place, and the index rebuild lines.
#include "connection/objlistddl.h"

#include "core/ktoptions.h"

#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include <gtest/gtest.h>

namespace {

// Each test calls the functions that build SQL text or decide on a rename, and compares the
// results with literal expectations. The rename tests walk a local table of rows: each row fills a
// new TRenameTarget or supplies the arguments directly, and its name goes into the trace so that a
// failure shows which row broke. The tests that compare SQL text first set the global
// Option.UseLowerName to false, the one piece of state they share.
TEST(RenameStatements, EveryKindItsOwnForm)
{
    // This must stay a named local: an unnamed temporary would be destroyed at the end of its own
    // statement, before any row runs.
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    const struct {
        const char *Name;
        TObjType Kind;
        // The version decides the form for procedures: at 100000 the argument "integer" is left
        // out, while at 110000 "integer, text" appears in parentheses.
        int DBVer;
        // Given without parentheses. Empty still matters: a function then gets "()" and an
        // aggregate "(*)".
        const char *Arguments;
        // Triggers and constraints are reached through their table, so the schema qualifies the
        // table and the object's own name stands bare, as in "ALTER TRIGGER a ON s.t".
        const char *Table;
        // An empty string means that no rename statement exists for the kind, even when a table is
        // given, as for the rule.
        const char *Expected;
    } rows[] = {
        {"table", otTable, 150000, "", "", "ALTER TABLE s.a RENAME TO b"},
        {"index, two blanks after INDEX", otIndex, 150000, "", "", "ALTER INDEX  s.a RENAME TO b"},
        {"view", otView, 150000, "", "", "ALTER VIEW s.a RENAME TO b"},
        {"procedure before 11: no arguments", otProcedure, 100000, "integer", "", "ALTER PROCEDURE s.a RENAME TO b"},
        {"procedure from 11", otProcedure, 110000, "integer, text", "",
         "ALTER PROCEDURE s.a (integer, text)  RENAME TO b"},
        {"function", otFunction, 150000, "integer", "", "ALTER FUNCTION s.a (integer)  RENAME TO b"},
        {"function without arguments", otFunction, 150000, "", "", "ALTER FUNCTION s.a ()  RENAME TO b"},
        {"type", otType, 150000, "", "", "ALTER TYPE s.a RENAME TO b"},
        {"trigger: its table with the schema", otTrigger, 150000, "", "t", "ALTER TRIGGER a ON s.t RENAME TO b"},
        {"sequence", otSequence, 150000, "", "", "ALTER SEQUENCE s.a RENAME TO b"},
        {"materialized view", otMView, 150000, "", "", "ALTER MATERIALIZED VIEW s.a RENAME TO b"},
        {"constraint", otConstraint, 150000, "", "t", "ALTER TABLE s.t RENAME CONSTRAINT a TO b"},
        {"aggregate", otAggregate, 150000, "numeric", "", "ALTER AGGREGATE s.a (numeric)  RENAME TO b"},
        {"aggregate of no argument: by *", otAggregate, 150000, "", "", "ALTER AGGREGATE s.a (*)  RENAME TO b"},
        {"package: none", otPackage, 150000, "", "", ""},
        {"synonym: none", otSynonym, 150000, "", "", ""},
        {"rule: none", otRule, 150000, "", "t", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        TRenameTarget t;
        t.Kind = r.Kind;
        t.Schema = QStringLiteral("s");
        t.OldName = QStringLiteral("a");
        t.NewName = QStringLiteral("b");
        t.Arguments = QString::fromUtf8(r.Arguments);
        t.TableName = QString::fromUtf8(r.Table);
        t.DBVer = r.DBVer;
        // The comparison is exact, so the two blanks after INDEX and after a closing parenthesis
        // count. EXPECT_EQ lets the remaining rows run after a mismatch.
        EXPECT_EQ(RenameStatement(t), QString::fromUtf8(r.Expected));
    }
}

// Names go in raw and quoting is added only where needed. An inner quote is doubled and the whole
// is wrapped, so "q" with its quotes comes out with three on each side. Upper case, blanks,
// semicolons and key words force quotes, while the Japanese names stay bare.
TEST(RenameStatements, HostileNamesAreEachOneIdentifier)
{
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    // PostgreSQL keeps 63 bytes of an identifier by default, and each x is one byte, so this name
    // just fits and must come through whole.
    const QString long63 = QString(63, QLatin1Char('x'));
    const struct {
        const char *Name;
        QString Schema, Old, New, Table;
        TObjType Kind;
        QString Expected;
    } rows[] = {
        {"quotes and a semicolon", "s", "a", "x\"; DROP TABLE t; --", "", otTable,
         "ALTER TABLE s.a RENAME TO \"x\"\"; DROP TABLE t; --\""},
        {"a name that looks quoted is that name", "s", "\"q\"", "\"r\"", "", otView,
         "ALTER VIEW s.\"\"\"q\"\"\" RENAME TO \"\"\"r\"\"\""},
        {"upper case and blanks", "My Schema", "Old", "New Name", "", otSequence,
         "ALTER SEQUENCE \"My Schema\".\"Old\" RENAME TO \"New Name\""},
        {"Japanese", QString::fromUtf8("スキーマ"), QString::fromUtf8("表"), QString::fromUtf8("新しい表"), "", otTable,
         QString::fromUtf8("ALTER TABLE スキーマ.表 RENAME TO 新しい表")},
        {"63 characters", "s", "a", long63, "", otIndex, "ALTER INDEX  s.a RENAME TO " + long63},
        {"trigger on a hostile table", "S", "tr", "tr2", "t;x", otTrigger,
         "ALTER TRIGGER tr ON \"S\".\"t;x\" RENAME TO tr2"},
        {"a key word", "s", "a", "select", "", otTable, "ALTER TABLE s.a RENAME TO \"select\""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        TRenameTarget t;
        t.Kind = r.Kind;
        t.Schema = r.Schema;
        t.OldName = r.Old;
        t.NewName = r.New;
        t.TableName = r.Table;
        // One version serves all rows, as none of the kinds used here is a procedure.
        t.DBVer = 150000;
        EXPECT_EQ(RenameStatement(t), r.Expected);
    }
}

TEST(RenameStatements, OnlyRenamableKindsInTheLoginSchema)
{
    const struct {
        const char *Name;
        TObjType Kind;
        const char *Schema;
        // The constraint rows sit on both sides of the limit: 90199 is refused and 90200 is
        // allowed.
        int DBVer;
        bool Allowed;
    } rows[] = {
        {"table", otTable, "app", 150000, true},
        {"index", otIndex, "app", 150000, true},
        {"view", otView, "app", 150000, true},
        {"procedure", otProcedure, "app", 150000, true},
        {"function", otFunction, "app", 150000, true},
        {"type", otType, "app", 150000, true},
        {"trigger", otTrigger, "app", 150000, true},
        {"sequence", otSequence, "app", 150000, true},
        {"materialized view", otMView, "app", 150000, true},
        {"aggregate", otAggregate, "app", 150000, true},
        {"constraint from 9.2", otConstraint, "app", 90200, true},
        {"constraint before 9.2", otConstraint, "app", 90199, false},
        {"package", otPackage, "app", 150000, false},
        {"synonym", otSynonym, "app", 150000, false},
        {"rule", otRule, "app", 150000, false},
        {"policy", otPolicy, "app", 150000, false},
        {"another schema", otTable, "other", 150000, false},
        {"the schema in another case", otTable, "App", 150000, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        // The schema must match "app" exactly, including case, so "App" is refused even for a
        // table.
        EXPECT_EQ(CanRenameInPlace(r.Kind, QString::fromUtf8(r.Schema), QStringLiteral("app"), r.DBVer), r.Allowed);
    }
}

TEST(RenameStatements, ReindexLinesQuoteTheirNames)
{
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    // The result is a list of two lines, with the terminator as an entry of its own.
    EXPECT_EQ(ReindexLines(QStringLiteral("s"), QStringLiteral("i")), (QStringList{"REINDEX INDEX s.i", ";"}));
    // Schema and index are quoted separately with the dot between them, so the semicolon in "i;j"
    // stays inside the name and only the last entry ends the statement.
    EXPECT_EQ(ReindexLines(QStringLiteral("S x"), QStringLiteral("i;j")),
              (QStringList{"REINDEX INDEX \"S x\".\"i;j\"", ";"}));
    // An index whose name looks quoted is that index, not its twin.
    EXPECT_EQ(ReindexLines(QStringLiteral("s"), QStringLiteral("\"i\"")),
              (QStringList{"REINDEX INDEX s.\"\"\"i\"\"\"", ";"}));
}

} // namespace
