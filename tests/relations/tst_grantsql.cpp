// The privilege page's rules without a window: what the statements name, an ACL read into
// rows, the check list's states over selected rows and what a click does to them, and
// the exact GRANT and REVOKE statements of a change.
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "core/ktconst.h"
#include "core/ktoptions.h"
#include "relations/grantsql.h"

#include <gtest/gtest.h>

namespace {

// Quoting in the generated statements depends on this global option, so a test that compares
// statement text pins it with a local of this type first. With true every name comes out quoted;
// with false a plain lower-case name stays bare.
struct UseLowerName : testsupport::ScopedValue<bool> {
    explicit UseLowerName(bool on) : ScopedValue(Option.UseLowerName, on) {}
};

// Each object kind maps to the keyword that GRANT takes, which is not always the kind's own name:
// views and materialized views go under TABLE, aggregates under FUNCTION, and a package body names
// its package. An index has no privileges to grant, so its target is empty.
TEST(GrantTarget, EveryKindWithItsNamesQuoted)
{
    UseLowerName option(true);
    const struct {
        int objType;
        const char *schema;
        const char *name;
        // Argument types as text, used for the function-like kinds only; an empty list still gives
        // "()". For an aggregate the ORDER BY separator turns into a comma, so "float8 ORDER BY
        // float8" becomes "(float8,float8)", while " ORDER BY anyelement" has nothing before it
        // and must give "(anyelement)" without a leading comma.
        const char *typLst;
        const char *target;
    } cases[] = {
        {otTable, "public", "emp", "", "TABLE \"public\".\"emp\""},
        {otView, "Sch \"x\"", "v;1", "", "TABLE \"Sch \"\"x\"\"\".\"v;1\""},
        {otMView, "販売", "月次集計", "", "TABLE \"販売\".\"月次集計\""},
        {otSequence, "s", "\"q\"", "", "SEQUENCE \"s\".\"\"\"q\"\"\""},
        {otFunction, "s", "f", "integer,\"s\".\"T\"", "FUNCTION \"s\".\"f\"(integer,\"s\".\"T\")"},
        {otFunction, "s", "noargs", "", "FUNCTION \"s\".\"noargs\"()"},
        {otProcedure, "s", "P", "text", "PROCEDURE \"s\".\"P\"(text)"},
        {otAggregate, "s", "a", "float8 ORDER BY float8", "FUNCTION \"s\".\"a\"(float8,float8)"},
        {otAggregate, "s", "m", " ORDER BY anyelement", "FUNCTION \"s\".\"m\"(anyelement)"},
        {otPackage, "s", "pkg", "", "PACKAGE \"s\".\"pkg\""},
        {otPackageBody, "s", "pkg", "", "PACKAGE \"s\".\"pkg\""},
        {otType, "s", "mood", "", "TYPE \"s\".\"mood\""},
        {otIndex, "s", "i", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GrantTarget(c.objType, QString::fromUtf8(c.schema), QString::fromUtf8(c.name),
                              QString::fromUtf8(c.typLst)),
                  QString::fromUtf8(c.target))
            << c.target;
    // Overrides the option while the first object is still alive; locals are destroyed in reverse
    // order, so this one ends first. Now "public" stays bare, but "Emp" keeps its quotes because
    // of the capital letter.
    UseLowerName off(false);
    EXPECT_EQ(GrantTarget(otTable, QStringLiteral("public"), QStringLiteral("Emp"), QString()),
              QStringLiteral("TABLE public.\"Emp\""));
}

// A row's cells as one text: the values joined by "|".
QString cells(const QStringList &values)
{
    return values.join(QLatin1Char('|'));
}

// A cell is empty when the privilege is not held, "*" when it is held and "G" when it is held with
// the grant option. A table row has seven cells, with d in the first, a in the second, r in the
// fourth, D in the sixth and w in the last. So "bob=r*w/carol" sets the fourth to "G" and the
// seventh to "*", giving "|||G|||*".
TEST(ReadGrantAcl, ACLsIntoRows)
{
    const struct {
        const char *what;
        int objType;
        const char *acl;
        bool isDefault;   // the ACL is NULL
        QStringList expected;   // role ":" cells, for every row that holds something
    } cases[] = {
        {"a table with the default ACL: its owner holds everything", otTable, "", true,
         {"owner:*|*|*|*|*|*|*"}},
        {"a function with the default ACL: its owner and PUBLIC", otFunction, "", true, {"owner:*", "public:*"}},
        {"a procedure likewise", otProcedure, "", true, {"owner:*", "public:*"}},
        {"a type likewise", otType, "", true, {"owner:*", "public:*"}},
        {"a sequence with the default ACL: its owner", otSequence, "", true, {"owner:*|*|*"}},
        {"an empty ACL: nobody", otTable, "", false, {}},
        {"an empty grantee is PUBLIC", otTable, "=r/owner", false, {"public:|||*|||"}},
        {"D is TRUNCATE, d is DELETE", otTable, "bob=D/owner\r\nrole x=d/owner", false,
         {"bob:|||||*|", "role x:*||||||"}},
        {"a grant option, granted by another role than the owner", otTable, "bob=r*w/carol", false,
         {"bob:|||G|||*"}},
        {"an item with the option is not weakened by one without", otTable, "bob=r*/owner\r\nbob=r/carol", false,
         {"bob:|||G|||"}},
        {"a quoted grantee", otTable, "\"role x\"=a/owner", false, {"role x:|*|||||"}},
        {"a grantee no row names is passed over", otTable, "ghost=r/owner\r\n12345=r/owner", false, {}},
        {"sequence letters", otSequence, "bob=rwU*/owner", false, {"bob:*|*|G"}},
        {"letters of another kind count for nothing", otFunction, "bob=rw/owner", false, {}},
    };
    for (const auto &c : cases) {
        // The rows are built anew for each case, since reading an ACL writes into them. Only these
        // five roles have a row, so "ghost" and "12345" find none and leave no trace.
        QList<TGrantRow> rows = GrantRows({"owner", "bob", "carol", "public"}, {"role x"}, QStringLiteral("bob"),
                                          GrantKindOf(c.objType).Count());
        // The text alone can't tell a NULL ACL from an empty one, as both arrive as "". The null
        // QVariant makes the difference: a null one yields the default privileges, a non-null one
        // with empty text yields nobody.
        ReadGrantAcl(rows, c.objType, QStringLiteral("owner"), QString::fromUtf8(c.acl),
                     c.isDefault ? QVariant() : QVariant(3));
        QStringList holding;
        for (const TGrantRow &row : rows) {
            // Both copies must match after reading, because GrantSource writes statements for
            // cells where they differ; a freshly read page has to count as unchanged.
            EXPECT_EQ(row.Shown, row.Loaded) << c.what;
            if (row.Holds)
                holding << row.Role + QLatin1Char(':') + cells(row.Shown);
        }
        EXPECT_EQ(holding, c.expected) << c.what;
    }
}

TEST(GrantRows, LoginRolesThenGroupRolesWithTheirImages)
{
    const QList<TGrantRow> rows = GrantRows({"alice", "me", "public"}, {"staff"}, QStringLiteral("me"), 3);
    ASSERT_EQ(rows.size(), 4);
    // Images follow the order of the rows: login roles as given, then group roles. "me" gets its
    // own image because it equals the name passed as the current role, and "public" is treated as
    // a login role. The size check above is an ASSERT, so the loop can't index past the end.
    const int images[] = {giLoginRole, giSelf, giLoginRole, giGroupRole};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows.at(i).Image, images[i]) << i;
        EXPECT_EQ(rows.at(i).Shown, QStringList({"", "", ""}));
    }
}

// Builds a row in its unchanged state, with Shown equal to Loaded. A test that needs a change
// assigns Shown afterwards.
TGrantRow row(const QString &role, const QStringList &shown)
{
    TGrantRow r;
    r.Role = role;
    r.Shown = r.Loaded = shown;
    return r;
}

TEST(GrantChecks, SelectedRowsAndAClick)
{
    const Qt::CheckState U = Qt::Unchecked, C = Qt::Checked, P = Qt::PartiallyChecked;
    // Left holds the privilege boxes and right the grant option boxes, one entry per column. A box
    // is checked or unchecked when all selected rows agree and partial when they differ.
    const struct {
        const char *what;
        QList<TGrantRow> rows;
        QList<Qt::CheckState> left, right;             // the states shown for the rows
        // These are the states of all boxes, not just the clicked one. A box that is still partial
        // means "leave each row as it is": with left {C, C} and right {P, U}, the rows "G|" and
        // "*|" become "G|*" and "*|*", so only the second column changes.
        QList<Qt::CheckState> clickLeft, clickRight;   // the states after the user's click
        QStringList after;                             // each row's cells afterwards
    } cases[] = {
        {"one holds SELECT, the other not: grayed, and a click elsewhere leaves it",
         {row("a", {"*", ""}), row("b", {"", ""})}, {P, U}, {U, U}, {P, C}, {U, U}, {"*|*", "|*"}},
        {"all hold it, some with the option: the option stays as each row has it",
         {row("a", {"G", ""}), row("b", {"*", ""})}, {C, U}, {P, U}, {C, C}, {P, U}, {"G|*", "*|*"}},
        {"checking the option gives it to all", {row("a", {"G"}), row("b", {""})}, {P}, {P}, {C}, {C},
         {"G", "G"}},
        {"PUBLIC gets the privilege without the option", {row("public", {""}), row("b", {""})}, {U}, {U}, {C}, {C},
         {"*", "G"}},
        {"unchecking takes it from all", {row("a", {"G"}), row("b", {"*"})}, {C}, {P}, {U}, {U}, {"", ""}},
        {"taking the option away keeps the privilege", {row("a", {"G"}), row("b", {"G"})}, {C}, {C}, {C}, {U},
         {"*", "*"}},
    };
    for (const auto &c : cases) {
        QList<TGrantRow> rows = c.rows;
        // Pointers into this case's own copy of the rows. They stay valid only while the list is
        // not resized, and they are read before the loop below changes the cells.
        QList<const TGrantRow *> selected;
        for (const TGrantRow &r : rows)
            selected << &r;
        const TGrantChecks checks = GrantChecksOf(selected, int(c.left.size()));
        EXPECT_EQ(checks.Left, c.left) << c.what;
        EXPECT_EQ(checks.Right, c.right) << c.what;
        QStringList after;
        for (TGrantRow &r : rows) {
            // The same states are applied to each row in turn, yet the results may differ: a
            // checked option gives "G" to "b" but only "*" to "public", since PUBLIC can't hold a
            // grant option.
            ApplyGrantChecks(r, {c.clickLeft, c.clickRight});
            after << cells(r.Shown);
        }
        EXPECT_EQ(after, c.after) << c.what;
    }
    // With nothing selected there is no row to take the column count from, which is why it is a
    // parameter; each box then shows unchecked.
    EXPECT_EQ(GrantChecksOf({}, 2).Left, QList<Qt::CheckState>({U, U}));
}

TEST(GrantSource, OnlyChangedCellsInRowAndColumnOrder)
{
    UseLowerName option(true);
    const QString t = QStringLiteral("TABLE \"s\".\"t\"");
    // The statement comes from comparing loaded with shown. From "G" to "*" the REVOKE must come
    // first, as it takes the whole privilege away and the GRANT then gives it back without the
    // option; the other way round the role would end up with nothing. For PUBLIC "G" counts as
    // "*", so going from "*" to "G" is no change.
    const struct {
        const char *what;
        const char *role;
        const char *loaded;
        const char *shown;
        // Each statement is followed by its ";" as a separate entry. A quote inside a role name is
        // doubled, so a semicolon after it remains part of the name.
        QStringList source;
        // Here an unchanged cell is written too: a held one as GRANT, and one not held as REVOKE.
        QStringList reregist;   // the same row given again in full
    } cases[] = {
        {"granted", "bob", "", "*", {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"bob\"", ";"},
         {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"bob\"", ";"}},
        {"revoked", "bob", "*", "", {"REVOKE SELECT ON TABLE \"s\".\"t\" FROM \"bob\"", ";"},
         {"REVOKE SELECT ON TABLE \"s\".\"t\" FROM \"bob\"", ";"}},
        {"the grant option taken away: REVOKE, then GRANT", "bob", "G", "*",
         {"REVOKE SELECT ON TABLE \"s\".\"t\" FROM \"bob\"", ";", "GRANT SELECT ON TABLE \"s\".\"t\" TO \"bob\"", ";"},
         {"REVOKE SELECT ON TABLE \"s\".\"t\" FROM \"bob\"", ";", "GRANT SELECT ON TABLE \"s\".\"t\" TO \"bob\"", ";"}},
        {"granted with the option", "bob", "", "G",
         {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"bob\" WITH GRANT OPTION", ";"},
         {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"bob\" WITH GRANT OPTION", ";"}},
        {"the option added", "bob", "*", "G", {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"bob\" WITH GRANT OPTION", ";"},
         {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"bob\" WITH GRANT OPTION", ";"}},
        {"unchanged", "bob", "*", "*", {}, {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"bob\"", ";"}},
        {"unchanged and not held", "bob", "", "", {}, {"REVOKE SELECT ON TABLE \"s\".\"t\" FROM \"bob\"", ";"}},
        {"PUBLIC with the option: a plain GRANT", "public", "", "G", {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"public\"", ";"},
         {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"public\"", ";"}},
        {"PUBLIC already holding it: nothing", "public", "*", "G", {},
         {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"public\"", ";"}},
        {"a role name with a quote and a semicolon", "a\";DROP TABLE x;--", "", "*",
         {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"a\"\";DROP TABLE x;--\"", ";"},
         {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"a\"\";DROP TABLE x;--\"", ";"}},
        {"a role name that looks quoted", "\"bob\"", "", "*",
         {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"\"\"bob\"\"\"", ";"},
         {"GRANT SELECT ON TABLE \"s\".\"t\" TO \"\"\"bob\"\"\"", ";"}},
    };
    // A kind with a single column, to match the one-cell rows below. The statements take the plain
    // "SELECT" of the second member, not the longer text of the third.
    TGrantKind select{QStringLiteral("r"), {QStringLiteral("SELECT")}, {QStringLiteral("SELECT(データ問合せ権)")}};
    for (const auto &c : cases) {
        TGrantRow r;
        r.Role = QString::fromUtf8(c.role);
        // An empty text still makes a list with one empty cell, not an empty list, so the row
        // keeps its one column.
        r.Loaded = QStringList{QString::fromUtf8(c.loaded)};
        r.Shown = QStringList{QString::fromUtf8(c.shown)};
        EXPECT_EQ(GrantSource({&r}, select, t), c.source) << c.what;
        EXPECT_EQ(GrantSourceReregist({&r}, select, t), c.reregist) << c.what;
    }

    // Rows in the given order, privileges in column order.
    TGrantRow a = row(QStringLiteral("a"), {"", "*", ""});
    TGrantRow b = row(QStringLiteral("b"), {"", "", ""});
    // Only the first cell of "a" changes; its second was already held and must produce no
    // statement. Both the second and third cells of "b" change.
    a.Shown = QStringList{"*", "*", ""};
    b.Shown = QStringList{"", "G", "*"};
    // "b" is passed first, so its UPDATE and USAGE come before the SELECT of "a", although SELECT
    // is the first column.
    EXPECT_EQ(GrantSource({&b, &a}, GrantKindOf(otSequence), QStringLiteral("SEQUENCE \"s\".\"q\"")),
              QStringList({"GRANT UPDATE ON SEQUENCE \"s\".\"q\" TO \"b\" WITH GRANT OPTION", ";",
                           "GRANT USAGE ON SEQUENCE \"s\".\"q\" TO \"b\"", ";",
                           "GRANT SELECT ON SEQUENCE \"s\".\"q\" TO \"a\"", ";"}));
}

} // namespace
