// The data page's text rules: conditions quoted by column type, the SELECT with its
// WHERE, BETWEEN and ORDER BY, the sort cells ranked, the history and the row count.
#include "platform/db/dbtestutil.h"

#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbquery.h"
#include "relations/tabledata.h"
#include "support/scopedvalue.h"

#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds one grid row. Cells are given in column order after the name: equal, not equal, low,
// high, LIKE, sort. The first entry therefore lands in column 1; missing cells stay empty and
// surplus ones are ignored.
TWhereRow Row(const QString &Name, const QStringList &Cells = {})
{
    TWhereRow R(wcCount);
    R[wcName] = Name;
    for (int i = 0; i < Cells.size() && i + 1 < wcCount; ++i)
        R[i + 1] = Cells[i];
    return R;
}

TEST(RebuildWhereRows, QuotesTextColumnsOnlyAndKeepsConditionsOfColumnsStillThere)
{
    // The old rows hold an integer, text with and without wildcards, values already quoted, a
    // backslash and a column that no longer exists, so each quoting rule meets one row.
    const QList<TWhereRow> Old = {Row("v", {"1", "", "", "", "abc"}), Row("n", {"1"}), Row("gone", {"9"}),
                                  Row("w", {"", "", "", "", "a%"}), Row("x", {"'q'", "", "", "", "'%z%'"}),
                                  Row("bs", {"a\\b"})};
    const QList<TWhereColumnInfo> Cols = {{"v", "character varying"}, {"n", "integer"}, {"new", "text"},
                                          {"w", "text"}, {"x", "varchar"}, {"bs", "text"}};
    const QList<TWhereRow> Rows = RebuildWhereRows(Old, Cols, true);
    // The result follows the new column list in length and order: "gone" is dropped, and "new"
    // gets its row in third place.
    ASSERT_EQ(Rows.size(), 6);
    EXPECT_EQ(Rows[0][wcEqual], "'1'");          // varchar: quoted
    EXPECT_EQ(Rows[0][wcLike], "'%abc%'");       // LIKE without wildcards: %…%
    EXPECT_EQ(Rows[1][wcEqual], "1");            // integer: as typed
    EXPECT_EQ(Rows[2], Row("new"));              // a new column starts empty
    EXPECT_EQ(Rows[3][wcLike], "'a%'");          // a wildcard: as typed, quoted
    EXPECT_EQ(Rows[4][wcEqual], "'q'");          // already quoted: unchanged
    EXPECT_EQ(Rows[4][wcLike], "'%z%'");
    // A backslash is doubled and the literal takes the E prefix, giving E'a\\b', which PostgreSQL
    // reads back as a\b whatever standard_conforming_strings says.
    EXPECT_EQ(Rows[5][wcEqual], "E'a\\\\b'");
    // A second load quotes nothing twice (also not the E'' form).
    EXPECT_EQ(RebuildWhereRows(Rows, Cols, true), Rows);
    // Without AutoQuote values stay as typed.
    EXPECT_EQ(RebuildWhereRows(Old, Cols, false)[0][wcEqual], "1");
}

TEST(BuildDataSelectText, ConditionsAndSort)
{
    // Condition names are quoted only where the server needs it.
    const bool lower = Option.UseLowerName;
    Option.UseLowerName = false;
    // The guard restores the global option even if the test leaves early.
    auto restore = qScopeGuard([&] { Option.UseLowerName = lower; });
    // The column list and table name are in quotes in every case, but condition and sort names
    // only when needed: a stays bare, "B" does not. A free condition after grid conditions is put
    // in parentheses, because AND binds tighter than OR; without them, rows with b < 2 would pass
    // even where a is not 1. Sort cells are ranked by their number: 7, x and 3 give ORDER BY c,a,
    // and the cells become 2, empty and 1.
    const struct {
        const char *what;
        QList<TWhereRow> rows;
        QString free;
        QString sql;
        QStringList sortCells; // per row after the call
    } cases[] = {
        {"no conditions", {Row("a"), Row("b")}, "", R"(SELECT "a", "b" FROM "s"."T")", {"", ""}},
        {"equal and not equal", {Row("a", {"1", "2"}), Row("b")}, "",
         R"(SELECT "a", "b" FROM "s"."T" WHERE a = 1 AND a <> 2)", {"", ""}},
        {"both bounds give BETWEEN", {Row("a", {"", "", "1", "5"}), Row("b", {"", "", "3"})}, "",
         R"(SELECT "a", "b" FROM "s"."T" WHERE a BETWEEN 1 AND 5 AND b >= 3)", {"", ""}},
        {"upper bound and LIKE", {Row("a", {"", "", "", "5"}), Row("B", {"", "", "", "", "'x%'"})}, "",
         R"(SELECT "a", "B" FROM "s"."T" WHERE a <= 5 AND "B" LIKE 'x%')", {"", ""}},
        {"free condition alone", {Row("a"), Row("b")}, "a > 1 OR b < 2",
         R"(SELECT "a", "b" FROM "s"."T" WHERE a > 1 OR b < 2)", {"", ""}},
        {"free condition after the grid keeps its OR inside", {Row("a", {"1"}), Row("b")}, "a > 1 OR b < 2",
         R"(SELECT "a", "b" FROM "s"."T" WHERE a = 1 AND (a > 1 OR b < 2))", {"", ""}},
        {"sort 2 on b, 1 desc on a", {Row("a", {"", "", "", "", "", "1 desc"}), Row("b", {"", "", "", "", "", "2"})}, "",
         R"(SELECT "a", "b" FROM "s"."T" ORDER BY a DESC,b)", {"1 DESC", "2"}},
        {"sort ranks close gaps; a text without digits is cleared",
         {Row("a", {"", "", "", "", "", "7"}), Row("b", {"", "", "", "", "", "x"}), Row("c", {"", "", "", "", "", "3"})},
         "", R"(SELECT "a", "b", "c" FROM "s"."T" ORDER BY c,a)", {"2", "", "1"}},
    };
    for (const auto &c : cases) {
        // The call writes the normalized sort cells back into the rows it is given, so it works on
        // a copy and the copy is checked afterwards.
        QList<TWhereRow> rows = c.rows;
        QStringList fields;
        for (const TWhereRow &r : rows)
            fields << r[wcName];
        EXPECT_EQ(BuildDataSelectText(fields, "s", "T", rows, c.free), c.sql) << c.what;
        for (int i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i][wcSort], c.sortCells[i]) << c.what << " row " << i;
    }
}

TEST(BuildDataSelectText, NamesWithQuotesAreQuotedSafely)
{
    const bool lower = Option.UseLowerName;
    Option.UseLowerName = false;
    auto restore = qScopeGuard([&] { Option.UseLowerName = lower; });
    // A quote inside a name is doubled, so the schema s" becomes "s""". The condition name is
    // quoted too, although the option is off, because a bare a"b would not parse.
    QList<TWhereRow> rows = {Row("a\"b", {"1"})};
    EXPECT_EQ(BuildDataSelectText({"a\"b"}, "s\"", "t", rows, ""),
              R"(SELECT "a""b" FROM "s"""."t" WHERE "a""b" = 1)");
}

TEST(UpdateShowFields, KeepsTheChoiceOrFollowsAllColumns)
{
    // The shown list is compared with the old columns, order included. If both are equal, the user
    // has chosen nothing and the list becomes the new columns; this also covers the first load,
    // where both are empty. Otherwise it is a choice: vanished names are removed, its order is
    // kept and nothing is added. A choice that ends up empty falls back to every column.
    const struct {
        const char *Name;
        QStringList Show, Old, Now, Expected;
    } cases[] = {
        {"a chosen subset loses the names that are gone", {"b", "gone", "a"}, {"a", "b", "gone", "c"},
         {"a", "b", "c"}, {"b", "a"}},
        {"a chosen subset gets no new column", {"b"}, {"a", "b"}, {"a", "b", "new"}, {"b"}},
        {"nothing left takes every column", {"gone"}, {"gone", "a"}, {"a", "b"}, {"a", "b"}},
        {"every column shown takes the added one", {"a", "b"}, {"a", "b"}, {"a", "b", "email"},
         {"a", "b", "email"}},
        {"every column shown follows a drop and a move", {"a", "b", "c"}, {"a", "b", "c"}, {"c", "a"},
         {"c", "a"}},
        {"the first load shows every column", {}, {}, {"a", "b"}, {"a", "b"}},
        {"a reordered choice is a choice", {"b", "a"}, {"a", "b"}, {"a", "b", "c"}, {"b", "a"}},
    };
    for (const auto &c : cases) {
        QStringList show = c.Show;
        UpdateShowFields(show, c.Old, c.Now);
        EXPECT_EQ(show, c.Expected) << c.Name;
    }
}

TEST(IsValidRowCount, EmptyOrAtLeastOne)
{
    // An empty text is valid, and a leading space is tolerated; zero, negatives, fractions and
    // words are refused.
    for (const char *ok : {"", "1", "100", " 5"})
        EXPECT_TRUE(IsValidRowCount(ok)) << ok;
    for (const char *bad : {"0", "-1", "x", "1.5"})
        EXPECT_FALSE(IsValidRowCount(bad)) << bad;
}

TEST(PushWhereHistory, AnUsedConditionMovesToTheTopAndTheListStaysBounded)
{
    QStringList h = {"a = 1", "b = 2", "c = 3"};
    // An entry already in the list is moved, not added again, so the length stays three.
    PushWhereHistory(h, "b = 2");
    EXPECT_EQ(h, QStringList({"b = 2", "a = 1", "c = 3"}));
    // Thirty new entries push the list past its limit; the oldest fall off the end and the last
    // one pushed stays on top.
    for (int i = 0; i < 30; ++i)
        PushWhereHistory(h, QString::number(i));
    EXPECT_EQ(h.size(), MaxWhereHistory);
    EXPECT_EQ(h.first(), "29");
}

// Runs the page against a real database, with its message boxes replaced by a recorder so that no
// test waits for a user.
class TableDataPage : public dbtest::DbTest {
protected:
    // Runs once for the suite, so the tests share the table and must not change its rows. The
    // mixed-case name Items can be found only if the page quotes it; the rows are 1 to 30 with the
    // names n1 to n30.
    static void SetUpTestSuite()
    {
        createDatabase(QStringLiteral("tst_tabledata"));
        ASSERT_TRUE(s_fresh->exec(QStringLiteral(
            "CREATE SCHEMA s; CREATE TABLE s.\"Items\" (id integer, name varchar(10));"
            "INSERT INTO s.\"Items\" SELECT g, 'n' || g FROM generate_series(1, 30) g;")));
    }
    void SetUp() override
    {
        dbtest::DbTest::SetUp();
        // Configuration and temporary files go to a directory that belongs to this one test, away
        // from the user's own settings.
        qputenv("TESSALY_CONFIG_HOME", home.path().toUtf8());
        Option.TempDir = home.path() + "/";
        // The sink stores each message text and replies with the current value of answer, so a
        // test can choose yes or no before it clicks.
        previous = SetMessageSink([this](TMessageRequest &r) {
            messages << r.Text;
            return answer;
        });
        page = new TfraTableData(&host);
        page->SetConnection(&db);
        page->SetTable("s", "Items");
        page->SetColumns({{"id", "integer"}, {"name", "character varying"}});
    }
    void TearDown() override
    {
        // The sink captures this fixture, so it must be taken out before the fixture is destroyed.
        SetMessageSink(previous);
        dbtest::DbTest::TearDown();
    }
    // Looks the query up anew on each call; findChild gives null when the data frame holds no
    // query, so check it before the first use.
    TDBQuery *rows() { return page->fraData->findChild<TDBQuery *>(); }

    // The program's default: every name in quotes. Tests of other pages in this program
    // may leave it off.
    testsupport::ScopedValue<bool> quoteAll{Option.UseLowerName, true};
    QTemporaryDir home;
    TMessageSink previous;
    QStringList messages;
    int answer = IDYES;
    QWidget host;
    TfraTableData *page = nullptr;
};

TEST_F(TableDataPage, ConditionsSortAndRowCountReachTheResult)
{
    // Grid rows start at 1, in the order given to SetColumns: row 1 is id and row 2 is name.
    page->grdWhere->SetCells(wcHigh, 1, "20");
    page->grdWhere->SetCells(wcLike, 2, "1");
    page->grdWhere->SetCells(wcSort, 1, "1 desc");
    page->SetColumns({{"id", "integer"}, {"name", "character varying"}});   // a reload quotes the text condition
    EXPECT_EQ(page->grdWhere->Cells(wcLike, 2), "'%1%'");
    page->txtRecord->setText("3");
    page->ShowData();
    // Only the beginning is compared; what follows ORDER BY is left open here and the row limit is
    // checked through the result.
    EXPECT_TRUE(page->fraData->SQL().startsWith(
        R"(SELECT "id", "name" FROM "s"."Items" WHERE "id" <= 20 AND "name" LIKE '%1%' ORDER BY "id" DESC)"))
        << qPrintable(page->fraData->SQL());
    ASSERT_NE(rows(), nullptr);
    // Eleven rows match, n1 and n10 to n19. The limit of 3 cuts them, and the descending sort puts
    // 19 first.
    EXPECT_EQ(rows()->RecordCount(), 3);
    rows()->First();
    EXPECT_EQ(rows()->Fields(0)->AsInteger(), 19);
    EXPECT_EQ(page->grdWhere->Cells(wcSort, 1), "1 DESC");
}

TEST_F(TableDataPage, ARefusedRowCountWarnsAndRunsNothing)
{
    page->txtRecord->setText("0");
    page->ShowData();
    // Exactly one warning is expected, asking for an integer of 1 or more, and the SQL stays empty
    // because the check comes before the statement is set.
    EXPECT_EQ(messages, QStringList({"表示件数には1以上の整数を入力して下さい。"}));
    EXPECT_TRUE(page->fraData->SQL().isEmpty());
}

TEST_F(TableDataPage, FreeConditionsAreRememberedNewestFirst)
{
    page->cmbWhere->setCurrentText("id < 5");
    page->ShowData();
    page->cmbWhere->setCurrentText("id > 25");
    page->ShowData();
    // Using the first condition again must move it to the top, so three runs leave two entries.
    page->cmbWhere->setCurrentText("id < 5");
    page->ShowData();
    EXPECT_EQ(page->cmbWhere->count(), 2);
    EXPECT_EQ(page->cmbWhere->itemText(0), "id < 5");
    QStringList stored;
    // Reads the history back by schema and table, which shows that it was stored and not merely
    // kept in the combo box.
    LoadWhereHistory("s", "Items", stored);
    EXPECT_EQ(stored, QStringList({"id < 5", "id > 25"}));
    EXPECT_EQ(rows()->RecordCount(), 4);
}

TEST_F(TableDataPage, ClearAndCopyButtons)
{
    page->grdWhere->SetCells(wcEqual, 1, "7");
    // Despite its name, this button puts the SELECT on the clipboard. The 7 stays unquoted because
    // id is an integer.
    page->findChild<QToolButton *>("btnExecSQL")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), R"(SELECT "id", "name" FROM "s"."Items" WHERE "id" = 7)");
    // Clearing asks first: with IDNO the condition must survive, with IDYES it is emptied.
    answer = IDNO;
    page->findChild<QToolButton *>("btnGrdWhereClear")->click();
    EXPECT_EQ(page->grdWhere->Cells(wcEqual, 1), "7");
    answer = IDYES;
    page->findChild<QToolButton *>("btnGrdWhereClear")->click();
    EXPECT_EQ(page->grdWhere->Cells(wcEqual, 1), "");
    // The condition button hides the grid and its two buttons.
    page->btnWhere->setChecked(false);
    // The host window is never shown in these tests, so isVisible() would be false in either
    // state; isHidden() tells whether the widget itself was hidden.
    EXPECT_TRUE(page->grdWhere->isHidden());
    EXPECT_TRUE(page->btnExecSQL->isHidden());
}

} // namespace
