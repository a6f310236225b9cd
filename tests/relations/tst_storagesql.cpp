// The storage page's plain functions: reading reloptions, the WITH clause of a CREATE, the
// autovacuum SET and RESET statements, the parents' INHERIT and NO INHERIT statements and
// the catalog statements' conditions.
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "core/ktoptions.h"
#include "relations/storagesql.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ScopedValue;

// Turns literals into the list of lines that the builders return, so a statement is compared line
// by line, indentation and commas included.
QStringList L(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list << QString::fromUtf8(line);
    return list;
}

TEST(ParseRelOptionBool, TakesEverySpellingTheServerTakes)
{
    // Case is ignored and a word may be cut short as long as it stays unambiguous: "of" can only
    // be off, but "o" could be on or off and so has no value. Longer texts such as "truex" and
    // "10" do not match, because the text must be a beginning of the word and not the reverse.
    const struct {
        const char *text;
        std::optional<bool> value;
    } cases[] = {
        {"on", true},    {"ON", true},     {"off", false}, {"Off", false}, {"true", true}, {"TRUE", true},
        {"false", false}, {"yes", true},   {"YES", true},  {"no", false},  {"1", true},    {"0", false},
        {"t", true},     {"tr", true},     {"f", false},   {"y", true},    {"n", false},   {"of", false},
        {"o", std::nullopt}, {"", std::nullopt}, {"2", std::nullopt}, {"truex", std::nullopt},
        {"10", std::nullopt}, {"maybe", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseRelOptionBool(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(RelOptionNumberText, KeepsTheStoredTextAndNeverRounds)
{
    // Plain decimals pass through untouched, so "0.20" keeps its last zero. Only exponent forms
    // are rewritten, and a negative number, a word or an empty text shows as an empty cell.
    const struct {
        const char *stored;
        const char *shown;
    } cases[] = {
        {"2.5", "2.5"},        // a cost delay with a fraction stays as it is
        {"0.25", "0.25"},      {"0.20", "0.20"}, {"100", "100"}, {"1", "1"}, // a scale factor without a point
        {"1e3", "1000"},       // another spelling of a number becomes its plain form
        {"2e-1", "0.2"},       {"-1", ""},       {"abc", ""},    {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RelOptionNumberText(QString::fromLatin1(c.stored)), QString::fromLatin1(c.shown)) << c.stored;
}

TEST(VacuumSettingsOf, SplitsTheOptionsAndKeepsValuesAsText)
{
    // Options that are not autovacuum settings, here fillfactor, may stand in the same list. A
    // parameter that is absent, like the vacuum threshold, reads as an empty text, which the
    // statement builders take as "not set".
    const TVacuumSettings s = VacuumSettingsOf(QStringLiteral(
        "fillfactor=70,autovacuum_enabled=on,autovacuum_vacuum_cost_delay=2.5,autovacuum_vacuum_scale_factor=0.25,"
        "autovacuum_freeze_table_age=150000000"));
    EXPECT_TRUE(s.EnabledSet);
    EXPECT_TRUE(s.Enabled);
    EXPECT_EQ(s.Values[vpVacuumDelay], u"2.5");
    EXPECT_EQ(s.Values[vpVacuumFactor], u"0.25");
    EXPECT_EQ(s.Values[vpFreezeTable], u"150000000");
    EXPECT_EQ(s.Values[vpVacuumThreshold], QString());

    // EnabledSet and Enabled are separate because an explicit off differs from no entry at all:
    // "0" gives set but false, while a lone threshold or an empty list leaves EnabledSet false.
    const TVacuumSettings off = VacuumSettingsOf(QStringLiteral("autovacuum_enabled=0"));
    EXPECT_TRUE(off.EnabledSet);
    EXPECT_FALSE(off.Enabled);

    const TVacuumSettings thresholds = VacuumSettingsOf(QStringLiteral("autovacuum_vacuum_threshold=50"));
    EXPECT_FALSE(thresholds.EnabledSet);
    EXPECT_EQ(thresholds.Values[vpVacuumThreshold], u"50");

    EXPECT_FALSE(VacuumSettingsOf(QString()).EnabledSet);
}

// Builds a state as it stands just after loading: the switch and its saved copy agree, so a later
// difference between them counts as a change by the user.
TVacuumState loaded(bool autoVacuum)
{
    TVacuumState s;
    s.AutoVacuum = s.SavedAutoVacuum = autoVacuum;
    return s;
}

TEST(StorageWithClause, OnlySetValuesAndNoFinalComma)
{
    TVacuumState none = loaded(true);
    EXPECT_EQ(StorageWithClause(none), QStringList()) << "switch on, enabled off, no values";

    // A single TOAST value is enough to open the clause, and being the last entry it takes no
    // comma.
    TVacuumState toastFactor = loaded(true);
    toastFactor.Toast.Values[vpVacuumFactor] = QStringLiteral("0.2");
    EXPECT_EQ(StorageWithClause(toastFactor), L({"WITH (", "    TOAST.AUTOVACUUM_VACUUM_SCALE_FACTOR = 0.2", ")"}));

    // Table entries come before TOAST entries, and within a target the parameter order is fixed,
    // whatever order the values were assigned in. Enabled is written only when it is true.
    TVacuumState all = loaded(true);
    all.Rel.Enabled = true;
    all.Rel.Values[vpVacuumThreshold] = QStringLiteral("500");
    all.Rel.Values[vpVacuumDelay] = QStringLiteral("2.5");
    all.Toast.Enabled = true;
    all.Toast.Values[vpFreezeMin] = QStringLiteral("1000");
    EXPECT_EQ(StorageWithClause(all), L({"WITH (", "    AUTOVACUUM_ENABLED = TRUE,", "    AUTOVACUUM_VACUUM_THRESHOLD = 500,",
                                         "    AUTOVACUUM_VACUUM_COST_DELAY = 2.5,", "    TOAST.AUTOVACUUM_ENABLED = TRUE,",
                                         "    TOAST.AUTOVACUUM_FREEZE_MIN_AGE = 1000", ")"}));

    // The values set above are still in the state; the switch alone suppresses them.
    all.AutoVacuum = false;
    EXPECT_EQ(StorageWithClause(all), QStringList()) << "the switch off writes nothing";
}

TEST(StorageVacuumAlter, TouchesOnlyWhatTheUserChanged)
{
    // Loaded: enabled on, a threshold, a cost delay of 2.5, a TOAST threshold.
    TVacuumState base = loaded(true);
    // Each value is stored twice, as the current one and as the saved one. StorageVacuumAlter
    // compares the two, so the base state must fill both alike, or untouched settings would show
    // up in the expected statements.
    base.Rel.Enabled = base.Rel.SavedEnabled = true;
    base.Rel.Values[vpVacuumThreshold] = base.Rel.Saved[vpVacuumThreshold] = QStringLiteral("50");
    base.Rel.Values[vpVacuumDelay] = base.Rel.Saved[vpVacuumDelay] = QStringLiteral("2.5");
    base.Toast.Values[vpVacuumThreshold] = base.Toast.Saved[vpVacuumThreshold] = QStringLiteral("100");
    const QString head = QStringLiteral("ALTER TABLE s.t");

    // Each edit changes only the current half of the state. A new or different value goes into
    // SET, and a saved value that is now empty goes into RESET, because PostgreSQL drops a storage
    // parameter only through RESET. Unchecking enabled is likewise a RESET and not a FALSE.
    const struct {
        const char *what;
        std::function<void(TVacuumState &)> edit;
        QStringList alter;
    } cases[] = {
        {"nothing changed: nothing written", [](TVacuumState &) {}, {}},
        {"one value changed: only it is set",
         [](TVacuumState &s) { s.Rel.Values[vpFreezeMax] = QStringLiteral("200000000"); },
         L({"ALTER TABLE s.t SET (", "    AUTOVACUUM_FREEZE_MAX_AGE = 200000000", ")", ";"})},
        {"a value emptied: only it is reset", [](TVacuumState &s) { s.Rel.Values[vpVacuumDelay].clear(); },
         L({"ALTER TABLE s.t RESET (", "    AUTOVACUUM_VACUUM_COST_DELAY", ")", ";"})},
        {"a TOAST value changed and one emptied",
         [](TVacuumState &s) {
             // Emptying and setting in one edit needs two statements, SET first and RESET second,
             // each with its own closing semicolon line.
             s.Toast.Values[vpVacuumThreshold].clear();
             s.Toast.Values[vpVacuumFactor] = QStringLiteral("0.2");
         },
         L({"ALTER TABLE s.t SET (", "    TOAST.AUTOVACUUM_VACUUM_SCALE_FACTOR = 0.2", ")", ";", "ALTER TABLE s.t RESET (",
            "    TOAST.AUTOVACUUM_VACUUM_THRESHOLD", ")", ";"})},
        {"enabled unchecked: reset", [](TVacuumState &s) { s.Rel.Enabled = false; },
         L({"ALTER TABLE s.t RESET (", "    AUTOVACUUM_ENABLED", ")", ";"})},
        {"TOAST enabled checked: set", [](TVacuumState &s) { s.Toast.Enabled = true; },
         L({"ALTER TABLE s.t SET (", "    TOAST.AUTOVACUUM_ENABLED = TRUE", ")", ";"})},
        {"a value typed and emptied again is no change", [](TVacuumState &s) { s.Rel.Values[vpFreezeMin] = QString(); },
         {}},
        {"switch turned off: every parameter of both targets is reset",
         [](TVacuumState &s) { s.AutoVacuum = false; },
         L({"ALTER TABLE s.t RESET (", "    AUTOVACUUM_ENABLED,", "    AUTOVACUUM_VACUUM_THRESHOLD,",
            "    AUTOVACUUM_ANALYZE_THRESHOLD,", "    AUTOVACUUM_VACUUM_SCALE_FACTOR,", "    AUTOVACUUM_ANALYZE_SCALE_FACTOR,",
            "    AUTOVACUUM_VACUUM_COST_DELAY,", "    AUTOVACUUM_VACUUM_COST_LIMIT,", "    AUTOVACUUM_FREEZE_MIN_AGE,",
            "    AUTOVACUUM_FREEZE_MAX_AGE,", "    AUTOVACUUM_FREEZE_TABLE_AGE,", "    TOAST.AUTOVACUUM_ENABLED,",
            "    TOAST.AUTOVACUUM_VACUUM_THRESHOLD,", "    TOAST.AUTOVACUUM_VACUUM_SCALE_FACTOR,",
            "    TOAST.AUTOVACUUM_VACUUM_COST_DELAY,", "    TOAST.AUTOVACUUM_VACUUM_COST_LIMIT,",
            "    TOAST.AUTOVACUUM_FREEZE_MIN_AGE,", "    TOAST.AUTOVACUUM_FREEZE_MAX_AGE,",
            "    TOAST.AUTOVACUUM_FREEZE_TABLE_AGE", ")", ";"})},
    };
    for (const auto &c : cases) {
        // Every case edits a fresh copy, so no edit leaks into the next expectation.
        TVacuumState s = base;
        c.edit(s);
        EXPECT_EQ(StorageVacuumAlter(s, head), c.alter) << c.what;
    }

    // Switched on over a relation that showed nothing: only what was typed is set.
    TVacuumState on = loaded(false);
    // The saved switch is still false here, so this is a change from off to on. Nothing was saved
    // before, hence no RESET follows. The head is used as passed in, which is how the same builder
    // serves materialized views.
    on.AutoVacuum = true;
    on.Rel.Values[vpVacuumThreshold] = QStringLiteral("10");
    EXPECT_EQ(StorageVacuumAlter(on, QStringLiteral("ALTER MATERIALIZED VIEW s.mv")),
              L({"ALTER MATERIALIZED VIEW s.mv SET (", "    AUTOVACUUM_VACUUM_THRESHOLD = 10", ")", ";"}));
    // Left off: nothing, whatever the hidden controls hold.
    TVacuumState off = loaded(false);
    // Both the switch and its saved copy are off, so there is no full RESET either; that is
    // written only when the switch goes from on to off.
    off.Rel.Values[vpVacuumThreshold] = QStringLiteral("10");
    EXPECT_EQ(StorageVacuumAlter(off, head), QStringList());
}

TEST(StorageParents, QualifiedNamesAreQuotedPartByPart)
{
    // The quoting option is global. ScopedValue puts the old value back at the end of the test, so
    // other tests in the program do not depend on the order of execution.
    const ScopedValue<bool> plain(Option.UseLowerName, false);
    EXPECT_EQ(StorageParentText(QStringLiteral("s1"), QStringLiteral("Par")), u"s1.\"Par\"");
    // A cell is trimmed, split at the dot outside quotes, and each part is quoted again only if it
    // needs it. So "a.b" in quotes stays one part, while the needless quotes around s disappear. A
    // name without a schema is left without one.
    const struct {
        const char *cell;
        const char *sql;
    } cases[] = {
        {"s.p", "s.p"},
        {"  s.p ", "s.p"},
        {"p", "p"},
        {"My Schema.Par", "\"My Schema\".\"Par\""},
        {"\"a.b\".c", "\"a.b\".c"},
        {"\"s\".\"P\"", "s.\"P\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StorageParentSQLName(QString::fromUtf8(c.cell)), QString::fromUtf8(c.sql)) << c.cell;
    // Blank cells, also those with only spaces, are skipped and leave no stray comma; if no name
    // remains, the whole clause is left out.
    EXPECT_EQ(StorageInheritsClause(L({"s.p", "", "  ", "t.\"Q\""})), u"INHERITS (s.p, t.\"Q\")");
    EXPECT_EQ(StorageInheritsClause(L({"", ""})), QString());
}

TEST(StorageParentAlter, LetsGoBeforeItTakesOn)
{
    const ScopedValue<bool> plain(Option.UseLowerName, false);
    // The last value of each parent is the number by which a grid row refers back to it; a row
    // with number 0 belongs to no loaded parent.
    const QList<TStorageParent> current{{"s", "p1", 1}, {"s", "p2", 2}};
    const QString t = QStringLiteral("s.c");
    // A loaded parent is let go when no row with its number still names it, so deleting the row of
    // s.p1 gives NO INHERIT s.p1 although s.p2 has moved up. Names are compared in their
    // normalized form: "s"."p1" in quotes equals s.p1, and a true flag on that row writes nothing.
    // When s.p1 is removed and typed again, the order matters most, since PostgreSQL refuses
    // INHERIT from a table that is already a parent.
    const struct {
        const char *what;
        QList<TStorageParentRow> rows;
        QStringList alter;
    } cases[] = {
        {"unchanged", {{"s.p1", 1, false}, {"s.p2", 2, false}, {"", 0, false}}, {}},
        {"a parent replaced: NO INHERIT of the old before INHERIT of the new",
         {{"s.p1", 1, false}, {"t.q", 2, true}, {"", 0, false}},
         L({"ALTER TABLE s.c NO INHERIT s.p2", ";", "ALTER TABLE s.c INHERIT t.q", ";"})},
        {"a parent cell emptied: only NO INHERIT", {{"s.p1", 1, false}, {"", 2, true}, {"", 0, false}},
         L({"ALTER TABLE s.c NO INHERIT s.p2", ";"})},
        {"a row deleted (the next row moves up)", {{"s.p2", 2, true}, {"", 0, false}},
         L({"ALTER TABLE s.c NO INHERIT s.p1", ";"})},
        {"a typed s.p parent added", {{"s.p1", 1, false}, {"s.p2", 2, false}, {"Other.P3", 0, true}},
         L({"ALTER TABLE s.c INHERIT \"Other\".\"P3\"", ";"})},
        {"a parent removed and typed again in a new row",
         {{"", 1, true}, {"s.p2", 2, false}, {"s.p1", 0, true}},
         L({"ALTER TABLE s.c NO INHERIT s.p1", ";", "ALTER TABLE s.c INHERIT s.p1", ";"})},
        {"the same parent typed differently is no change", {{"\"s\".\"p1\"", 1, true}, {"s.p2", 2, false}}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StorageParentAlter(t, c.rows, current), c.alter) << c.what;
}

TEST(StorageSQL, ParentsByBothSchemaAndNameAndPartitionedKindsCount)
{
    // The argument is the server version as PostgreSQL numbers it, 90600 for 9.6 and 150000 for
    // 15.
    const QString parents = StorageParentsSQL(150000);
    // Both schema and name are needed, because a table of the same name in another schema would
    // bring in its parents too.
    EXPECT_TRUE(parents.contains(u"N2.nspname = :SCHEMA AND C2.relname = :TBLNAME")) << qPrintable(parents);
    // A partition is tied to its parent by ATTACH and DETACH, not INHERIT, so it is left out. The
    // column relispartition exists only from version 10 on, and naming it on 9.6 would make the
    // whole query fail.
    EXPECT_TRUE(parents.contains(u"NOT C2.relispartition")) << qPrintable(parents);
    EXPECT_FALSE(StorageParentsSQL(90600).contains(u"relispartition"));
    // The kinds grow with the server: materialized views (m) come in at 9.3 and partitioned tables
    // (p) at 10, so 90200 lists neither.
    EXPECT_TRUE(StorageVacuumSQL(150000).contains(u"REL.relkind IN ('r','s','t','m','p')"));
    EXPECT_TRUE(StorageVacuumSQL(90300).contains(u"REL.relkind IN ('r','s','t','m')"));
    EXPECT_TRUE(StorageVacuumSQL(90200).contains(u"REL.relkind IN ('r','s','t')"));
}

TEST(StorageType, TextsAndModes)
{
    // The type is recognized by its displayed Japanese text, so these literals must match the
    // labels exactly. An empty text falls back to ptNormal.
    EXPECT_EQ(StorageTypeOfText(QStringLiteral("標準")), ptNormal);
    EXPECT_EQ(StorageTypeOfText(QStringLiteral("継承")), ptPartition);
    EXPECT_EQ(StorageTypeOfText(QStringLiteral("一時表")), ptTemp);
    EXPECT_EQ(StorageTypeOfText(QString()), ptNormal);
    EXPECT_EQ(StorageTypeText(ptTemp), u"一時表");
}

} // namespace
