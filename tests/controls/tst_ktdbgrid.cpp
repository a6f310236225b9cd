// The data grids over a real result: indicator pictures, the selection rules of keys
// and clicks, the copied text, record paste and deletion, a refused write-back, and
// the transposed grid's copy.
#include "controls/ktdbgrid.h"
#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "platform/db/dbtestutil.h"
#include "platform/db/dbquery.h"
#include "support/activeframe.h"
#include "support/cellink.h"
#include "support/messagesink.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// In browse state the picture depends on both flags, so all four combinations are listed: current
// gives the arrow, selected the dot, both the arrow with the dot, neither no picture. In edit and
// insert state the state alone decides, which the table shows by expecting the same picture for a
// current and for a merely selected record.
TEST(Indicator, ImageFollowsStateCurrencyAndSelection)
{
    struct Case {
        TDataSetState state;
        bool current, selected;
        TIndicatorImage image;
    } cases[] = {
        {dsBrowse, true, false, iiArrow},     {dsBrowse, false, false, iiNone},
        {dsBrowse, false, true, iiMultiDot},  {dsBrowse, true, true, iiMultiArrow},
        {dsEdit, true, false, iiEdit},        {dsEdit, false, true, iiEdit},
        {dsInsert, true, false, iiInsert},    {dsInsert, false, true, iiInsert},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IndicatorImageFor(c.state, c.current, c.selected), c.image)
            << c.state << c.current << c.selected;
    // The second argument turns the picture on its side, so width and height change places: 6 by
    // 11 becomes 11 by 6.
    EXPECT_EQ(IndicatorPixmap(iiArrow, false).size(), QSize(6, 11));
    EXPECT_EQ(IndicatorPixmap(iiArrow, true).size(), QSize(11, 6));
}

// Fixture of the data grid tests: a table of five records, a query over it and an active grid with
// multiple selection. The database is made once for each suite, including the two parameterised
// suites derived from this one, while rows, query and grid are made anew for each test. A test may
// therefore edit or delete records without putting them back.
class Grid : public dbtest::DbTest {
protected:
    static void SetUpTestSuite()
    {
        createDatabase(u"ktdbgrid"_s);
        // The CHECK gives the server a reason to refuse a write that the column's type would
        // allow. A NULL in c passes it, because a check fails only on false and not on unknown, so
        // record 2 can be inserted. PostgreSQL names this unnamed constraint t_c_check, the name
        // looked for in the refusal test.
        s_fresh->exec(uR"(
            CREATE TABLE t (id int PRIMARY KEY, a text, b int, c text CHECK (c <> 'bad'));
        )"_s);
    }
    void SetUp() override
    {
        DbTest::SetUp();
        // The table outlives a single test, so the rows left by the one before must go first, or
        // the fixed ids would collide with them.
        db.ExecSQL(u"TRUNCATE t"_s);
        // Each awkward value has its own record: 2 holds a double quote and a NULL text, 3 a line
        // end inside the text, 4 a NULL number, 5 an empty string. The e prefix makes the server
        // turn \r\n into control characters, since the C++ raw string passes the backslashes on
        // unchanged.
        db.ExecSQL(uR"(INSERT INTO t VALUES (1, 'a1', 10, 'c1'), (2, 'a"2', 20, NULL),
                       (3, e'a\r\n3', 30, 'c3'), (4, 'a4', NULL, 'c4'), (5, '', 50, 'c5'))"_s);
        // These settings belong to the whole process and not to a grid, so they keep what the last
        // test left in them. Several selections turn WholeRowSelect on, and the next test would
        // start with it on if it were not reset here.
        Option.UpdateToCommit = true;
        TktDBGridV::WholeRowSelect = false;
        TktDBGridH::WholeColSelect = false;
        q = new TDBQuery(&db);
        q->Open(u"SELECT * FROM t ORDER BY id"_s);
        source.SetDataSet(q);
        grid = new TktDBGridV;
        grid->setObjectName(u"grdData1"_s);
        // The option is added to the grid's defaults instead of replacing them, so the rest of the
        // default behaviour stays under test.
        grid->SetOptions(grid->Options() | dgMultiSelect);
        grid->SetDataSource(&source);
        grid->resize(600, 300);
        // A fatal failure here makes the test framework skip the test body but still run TearDown.
        // By this line both the query and the grid exist, so the clean-up has valid pointers.
        ASSERT_TRUE(testsupport::activateWindow(grid));
    }
    void TearDown() override
    {
        // The grid goes before the query because it shows that query's records through the data
        // source. The source itself is a member and is destroyed after both.
        delete grid;
        delete q;
    }
    // Record numbers count from 1 and field positions from 0, here and in the other helpers:
    // record 2, position 1 is the cell holding a"2.
    QPoint cellCenter(int recNo, int position)
    {
        return grid->GetCellRect(recNo, position).center();
    }
    void click(int recNo, int position, Qt::KeyboardModifiers mods = {})
    {
        testsupport::click(grid->viewport(), cellCenter(recNo, position), Qt::LeftButton, mods);
    }
    void clickIndicator(int recNo, Qt::KeyboardModifiers mods = {})
    {
        QHeaderView *h = grid->verticalHeader();
        // The header's sections count from 0, so record 3 is section 2. The point lies 5 pixels
        // from the left and 3 below the top of that section, which hits the indicator itself and
        // not the border between two rows.
        testsupport::click(h->viewport(), QPoint(5, h->sectionViewportPosition(recNo - 1) + 3), Qt::LeftButton, mods);
    }
    // The cell editor now shown (closed ones linger until deleted later).
    QLineEdit *shownEditor()
    {
        for (QLineEdit *e : grid->findChildren<QLineEdit *>(u"TDBGridInplaceEdit"_s))
            if (e->isVisible())
                return e;
        // Null means that no editor is visible. The tests assert against it before they use the
        // pointer.
        return nullptr;
    }
    // The selection holds bookmarks, not numbers. Each one is translated to the record's present
    // number, in the order in which the selection lists them, so the expected lists below also fix
    // that order.
    QList<int> selectedRecNos()
    {
        QList<int> list;
        for (int i = 0; i < grid->SelectedRows().Count(); ++i)
            list << q->RecNoOf(grid->SelectedRows().Items(i));
        return list;
    }

    TDataSource source;
    // Both pointers start as null so that TearDown's deletes do nothing should SetUp end before
    // they are assigned.
    TDBQuery *q = nullptr;
    TktDBGridV *grid = nullptr;
};

// Model row r stands for record r + 1, so row 1, column 1 is field a of record 2. It comes back as
// the bare value a"2, without the quoting that a copy to the clipboard adds.
TEST_F(Grid, ShowsOneRecordPerRowStraightFromTheQuery)
{
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->model()->columnCount(), 4);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), u"a"_s);
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), u"a\"2"_s);
}

// Each case: a list of actions, then the selected records, the field range and the
// whole-record switch.
struct SelectionCase {
    const char *name;
    // The parameter is a Grid and not a Selection, because Selection is declared below and itself
    // needs this struct as its parameter type. The actions cast down, which holds since the test
    // passes its own object, a Selection.
    std::function<void(Grid &)> act;
    QList<int> selected;
    // The lower and the higher end of the field range. The test sorts the grid's two ends before
    // comparing, so a case says nothing about the direction in which the range was drawn.
    int start, end;
    bool whole;
};

// The actions are lambdas outside the class and cannot reach the fixture's protected members. The
// using declarations make public just those the actions call.
class Selection : public Grid, public ::testing::WithParamInterface<SelectionCase> {
public:
    using Grid::click;
    using Grid::clickIndicator;
    using Grid::grid;
};

TEST_P(Selection, FollowsTheClickAndKeyRules)
{
    const SelectionCase &c = GetParam();
    c.act(*this);
    EXPECT_EQ(selectedRecNos(), c.selected);
    EXPECT_EQ(std::min(grid->ColStart(), grid->ColEnd()), c.start);
    EXPECT_EQ(std::max(grid->ColStart(), grid->ColEnd()), c.end);
    EXPECT_EQ(TktDBGridV::WholeRowSelect, c.whole);
}

// Each case runs as a test of its own after a fresh SetUp, so it starts with no record selected
// and the whole-record switch off. The last argument turns the case name into the test's name,
// which is why the names consist of letters only: the framework refuses blanks and punctuation
// there.
INSTANTIATE_TEST_SUITE_P(
    Rules, Selection,
    ::testing::Values(
        SelectionCase{"PlainClickSelectsNoRecord", [](Grid &g) { static_cast<Selection &>(g).click(2, 1); },
                      {}, 1, 1, false},
        SelectionCase{"IndicatorClickSelectsTheWholeRecord",
                      [](Grid &g) { static_cast<Selection &>(g).clickIndicator(3); }, {3}, 0, 0, true},
        SelectionCase{"ShiftClickSelectsTheRecordsBetweenAndTheColumnsBetween",
                      [](Grid &g) {
                          // The plain click selects no record but sets the anchor at record 1,
                          // field 1. The Shift+click then spans from the anchor to record 4, field
                          // 3, and the anchor's own record is part of the result.
                          auto &s = static_cast<Selection &>(g);
                          s.click(1, 1);
                          s.click(4, 3, Qt::ShiftModifier);
                      },
                      {1, 2, 3, 4}, 1, 3, false},
        SelectionCase{"ShiftClickInTheIndicatorSelectsWholeRecords",
                      [](Grid &g) {
                          // The first click turns the whole-record switch on and Shift+click
                          // leaves it on. The field range stays 0 to 0, yet complete records count
                          // as selected, since the switch overrides the range.
                          auto &s = static_cast<Selection &>(g);
                          s.clickIndicator(2);
                          s.clickIndicator(4, Qt::ShiftModifier);
                      },
                      {2, 3, 4}, 0, 0, true},
        SelectionCase{"CtrlClickOnASelectedRecordKeepsItAndSelectsWhole",
                      [](Grid &g) {
                          // On a data cell Ctrl+click keeps the already selected record. It moves
                          // the field range to the clicked position 1, while the switch set by the
                          // indicator click stays on.
                          auto &s = static_cast<Selection &>(g);
                          s.clickIndicator(2);
                          s.click(2, 1, Qt::ControlModifier);
                      },
                      {2}, 1, 1, true},
        SelectionCase{"CtrlClickInTheIndicatorUnselects",
                      [](Grid &g) {
                          // In the indicator the same Ctrl+click is a toggle and takes the record
                          // out. The switch stays on although nothing is selected any more, so it
                          // cannot be read as a sign that a selection exists.
                          auto &s = static_cast<Selection &>(g);
                          s.clickIndicator(2);
                          s.clickIndicator(2, Qt::ControlModifier);
                      },
                      {}, 0, 0, true},
        SelectionCase{"ShiftRightExtendsTheRangeAndKeepsItsStart",
                      [](Grid &g) {
                          // The click alone leaves the record unselected; the first Shift+Right
                          // selects it. The start stays at 1 while the end goes to 2 and then 3.
                          auto &s = static_cast<Selection &>(g);
                          s.click(2, 1);
                          testsupport::keyTo(s.grid, Qt::Key_Right, Qt::ShiftModifier);
                          testsupport::keyTo(s.grid, Qt::Key_Right, Qt::ShiftModifier);
                      },
                      {2}, 1, 3, false},
        // A click leaves the cell's editor open with its text selected: Right goes on to
        // the next field.
        SelectionCase{"RightFromAClickedCellMovesToTheNextField",
                      [](Grid &g) {
                          auto &s = static_cast<Selection &>(g);
                          s.click(2, 1);
                          testsupport::keyTo(s.grid, Qt::Key_Right);
                      },
                      {2}, 2, 2, false},
        SelectionCase{"ShiftDownSelectsRecordAfterRecordAndShiftUpShrinks",
                      [](Grid &g) {
                          // The two Down keys select records 2, 3 and 4, and Up gives back the
                          // last one, leaving 2 and 3. The field range stays on the clicked field
                          // 0 throughout.
                          auto &s = static_cast<Selection &>(g);
                          s.click(2, 0);
                          testsupport::keyTo(s.grid, Qt::Key_Down, Qt::ShiftModifier);
                          testsupport::keyTo(s.grid, Qt::Key_Down, Qt::ShiftModifier);
                          testsupport::keyTo(s.grid, Qt::Key_Up, Qt::ShiftModifier);
                      },
                      {2, 3}, 0, 0, false},
        // Tab is the grid's, from the grid or from its cell editor: it never leaves it.
        SelectionCase{"ShiftTabMovesWithoutExtending",
                      [](Grid &g) {
                          // Shift+Right has made the range 2 to 3. The step back goes from field 3
                          // to field 2 and collapses the range to 2 to 2, although Shift is held.
                          // Qt reports Shift+Tab as the key Backtab, hence the key sent here.
                          auto &s = static_cast<Selection &>(g);
                          s.click(2, 2);
                          testsupport::keyTo(s.grid, Qt::Key_Right, Qt::ShiftModifier);
                          testsupport::keyTo(s.grid, Qt::Key_Backtab, Qt::ShiftModifier);
                      },
                      {2}, 2, 2, false},
        SelectionCase{"TabFromTheLastFieldGoesToTheNextRecordsFirst",
                      [](Grid &g) {
                          // Position 3 is the last of the four fields, so Tab wraps to position 0
                          // of record 3, and the selection goes with it.
                          auto &s = static_cast<Selection &>(g);
                          s.click(2, 3);
                          testsupport::keyTo(s.grid, Qt::Key_Tab);
                      },
                      {3}, 0, 0, false},
        SelectionCase{"PageDownClearsTheSelection",
                      [](Grid &g) {
                          // The indicator click selects record 2 and sets the whole-record switch.
                          // Page down drops the record from the selection but leaves the switch as
                          // it was.
                          auto &s = static_cast<Selection &>(g);
                          s.clickIndicator(2);
                          testsupport::keyTo(s.grid, Qt::Key_PageDown);
                      },
                      {}, 0, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Selecting all stores the five records present at that moment and not a rule that covers
// everything. A record posted afterwards is therefore outside the selection, and the count stays
// 5.
TEST_F(Grid, SelectAllHoldsEveryRecordButNoneMadeLater)
{
    grid->SelectAll();
    EXPECT_EQ(selectedRecNos(), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(TktDBGridV::WholeRowSelect);
    q->SetRecNo(3);
    q->Insert();
    q->FieldByName(u"id"_s)->SetAsInteger(9);
    q->Post();
    const TDBBookmark added = q->GetBookmark();
    EXPECT_FALSE(grid->SelectedRows().Contains(added));
    EXPECT_EQ(grid->SelectedRows().Count(), 5);
    // One indicator Ctrl+click after selecting all takes out a single record, 5 to 4, and does not
    // fall back to selecting just the clicked one.
    clickIndicator(q->RecNoOf(q->BookmarkAt(1)), Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedRows().Count(), 4);
    EXPECT_FALSE(grid->SelectedRows().Contains(q->BookmarkAt(1)));
}

TEST_F(Grid, TheFramesSelectAllReachesTheGridByName)
{
    // The call finds the method by its text name at run time, so the compiler would not notice a
    // renamed or no longer invokable method. invokeMethod then returns false, which the assertion
    // catches.
    ASSERT_TRUE(QMetaObject::invokeMethod(grid, "SelectAll"));
    EXPECT_EQ(selectedRecNos(), (QList<int>{1, 2, 3, 4, 5}));
}

// Highlighting is the rectangle of selected records and field range: records 2 and 3 by positions
// 1 and 2 make four lit cells. The four dark cases touch the rectangle from the left, right, top
// and bottom.
TEST_F(Grid, HighlightsExactlyTheSelectedCells)
{
    click(2, 1);
    click(3, 2, Qt::ShiftModifier);
    struct Case {
        int recNo, position;
        bool lit;
    } cases[] = {{2, 1, true}, {2, 2, true}, {3, 1, true}, {3, 2, true},
                 {2, 0, false}, {3, 3, false}, {1, 1, false}, {4, 2, false}};
    for (const Case &c : cases)
        EXPECT_EQ(grid->IsCellHighlighted(c.recNo, c.position), c.lit) << c.recNo << "," << c.position;
    // Reversed range ends light the same cells.
    grid->SetColStart(2);
    grid->SetColEnd(1);
    EXPECT_TRUE(grid->IsCellHighlighted(2, 1));
    EXPECT_FALSE(grid->IsCellHighlighted(2, 3));
    // With the switch on, the field range no longer matters: position 3 of the selected record 2
    // was dark two lines above and is now lit.
    TktDBGridV::WholeRowSelect = true;
    EXPECT_TRUE(grid->IsCellHighlighted(2, 3));
}

struct CopyCase {
    const char *name;
    // Null when the columns stay as they are. It runs before records and range are set, so the
    // range refers to the positions after the move or hiding.
    std::function<void(TktDBGridV *)> prepare; // moves or hides columns
    QList<int> records;
    int start, end;
    bool whole;
    // The exact clipboard text expected. As a plain UTF-16 literal it is read up to its
    // terminating zero and converted only for the comparison.
    const char16_t *text;
};

class Copy : public Grid, public ::testing::WithParamInterface<CopyCase> {};

// Records, range and switch are set directly and not by clicks, so a failure here points to the
// copying and not to the selection rules.
TEST_P(Copy, WritesTheHighlightedCellsInDisplayOrder)
{
    const CopyCase &c = GetParam();
    if (c.prepare)
        c.prepare(grid);
    for (int r : c.records)
        grid->SelectedRows().Insert(q->BookmarkAt(r));
    grid->SetColStart(c.start);
    grid->SetColEnd(c.end);
    TktDBGridV::WholeRowSelect = c.whole;
    grid->CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf16(c.text));
}

// Cells are joined by tabs. A single record gets no line end; from two on, each line ends in CR
// LF. A text holding a quote or line end is put in quotes with inner quotes doubled, so a"2
// becomes "a""2", and the CR LF inside record 3 comes out as a bare LF. Positions are display
// positions: with column 3 moved to the front the order is c, id, a, b, so positions 0 to 1 give
// c1 and 1. A hidden first column leaves no tab behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, Copy,
    ::testing::Values(
        CopyCase{"OneRecordHasNoLineEnd", nullptr, {1}, 1, 2, false, u"a1\t10"},
        CopyCase{"TwoRecordsEndEachLine", nullptr, {1, 5}, 1, 2, false, u"a1\t10\r\n\t50\r\n"},
        CopyCase{"ReversedRangeEnds", nullptr, {1}, 3, 1, false, u"a1\t10\tc1"},
        CopyCase{"QuotesAndLineEndsAreQuoted", nullptr, {2, 3}, 1, 1, false, u"\"a\"\"2\"\r\n\"a\n3\"\r\n"},
        CopyCase{"NullIsEmpty", nullptr, {2}, 3, 3, false, u""},
        CopyCase{"WholeRecords", nullptr, {4}, 2, 2, true, u"4\ta4\t\tc4"},
        CopyCase{"HiddenFirstColumnAddsNoLeadingSeparator",
                 [](TktDBGridV *g) { g->horizontalHeader()->hideSection(0); }, {1}, 0, 3, true, u"a1\t10\tc1"},
        CopyCase{"MovedColumnsCopyWhatIsHighlighted",
                 [](TktDBGridV *g) { g->MoveItem(3, 0); }, {1}, 0, 1, false, u"c1\t1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Grid, CtrlDeleteAsksByTheNumberOfSelectedRecordsAndDeletesThem)
{
    // The recorder has to exist before the first key that asks a question, and each answer is set
    // before the key that needs it.
    testsupport::MessageRecorder boxes;
    // A plain click selects no record, so the question is the one for a single record. Cancel must
    // leave record 1 alone, which the final list of ids confirms.
    click(1, 1);
    boxes.answerWith(IDCANCEL);
    testsupport::keyTo(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(boxes.last().Text, u"レコードを削除しますか？"_s);
    clickIndicator(2);
    clickIndicator(4, Qt::ShiftModifier);
    boxes.answerWith(IDOK);
    testsupport::keyTo(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(boxes.last().Text, u"選択されたレコードをすべて削除してよいですか？"_s);
    // Reading through s_fresh shows what the server holds and not what the grid displays. The ids
    // come as one ordered string, so a single comparison covers both the deleted records 2 to 4
    // and the kept ones.
    EXPECT_EQ(s_fresh->scalar(u"SELECT string_agg(id::text, ',' ORDER BY id) FROM t"_s), u"1,5"_s);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle); // committed, nothing left open
}

TEST_F(Grid, PastedLinesBecomeRecordsOnTheServer)
{
    click(1, 1);
    // The first line's second cell is quoted and contains a line end and doubled quotes, so the
    // text has three line ends but just two records. The final CR LF closes the second record and
    // starts no third. Ids 7 and 8 avoid the primary keys in use, and the fourth field is left
    // out.
    QApplication::clipboard()->setText(u"7\t\"a \"\"b\"\"\nc\"\t70\r\n8\tplain\t80\r\n"_s);
    grid->PasteRecords(ClipRecords(QApplication::clipboard()->mimeData()));
    // The grid is in insert state on an empty record, yet no transaction is open: the two pasted
    // records were posted and committed before the extra one was begun.
    EXPECT_EQ(q->State(), dsInsert); // left on one more new record
    EXPECT_EQ(s_fresh->scalar(u"SELECT a FROM t WHERE id = 7"_s), u"a \"b\"\nc"_s);
    EXPECT_EQ(s_fresh->scalar(u"SELECT b FROM t WHERE id = 8"_s), u"80"_s);
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::Idle); // committed, nothing left open
}

TEST_F(Grid, ARefusedWriteBackKeepsTheRecordInEditStateWithTheServersMessage)
{
    testsupport::MessageRecorder boxes;
    // The first click makes the cell current and opens no editor that the test relies on; the
    // second, on the now current cell, does. The other editing tests use the same pair of clicks.
    click(1, 3);
    click(1, 3); // the current cell again: the editor opens
    QLineEdit *editor = shownEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    testsupport::typeTextTo(editor, u"bad"_s);
    EXPECT_EQ(editor->text(), u"bad"_s);
    // Down has to post the record before it can leave it, and here the server's CHECK refuses the
    // post. The move is then given up: the field still holds the typed text, the record is still
    // in edit and record 1 is still current, while the table keeps c1.
    testsupport::keyTo(editor, Qt::Key_Down);
    EXPECT_EQ(s_fresh->scalar(u"SELECT c FROM t WHERE id = 1"_s), u"c1"_s);
    EXPECT_EQ(q->FieldByName(u"c"_s)->AsString(), u"bad"_s);
    EXPECT_EQ(q->State(), dsEdit);
    EXPECT_EQ(q->RecNo(), 1);
    ASSERT_FALSE(boxes.requests().isEmpty());
    EXPECT_TRUE(boxes.last().Text.contains(u"t_c_check"_s)) << boxes.last().Text.toStdString();
    EXPECT_EQ(s_fresh->scalar(u"SELECT c FROM t WHERE id = 1"_s), u"c1"_s);
}

// A value the column's type cannot take: the message names the column and its type, the
// typed text stays in the cell's editor to be corrected, the record stays in its edit and
// no key moves on (Down on the last record opens no new one).
TEST_F(Grid, ARefusedValueStaysInItsCellWithTheColumnAndTypeNamed)
{
    // Four keys that would each leave the cell in a different way. Each case uses its own record,
    // because the corrected value is written to the table and the rows are not reset between
    // cases.
    const struct {
        const char *what;
        int recNo;
        Qt::Key key;
    } cases[] = {
        {"Down on the last record", 5, Qt::Key_Down},
        {"Up", 2, Qt::Key_Up},
        {"Enter", 1, Qt::Key_Return},
        {"Tab", 3, Qt::Key_Tab},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the counts below cover this case alone: one message for the
        // refused value and still one after the correction.
        testsupport::MessageRecorder boxes;
        click(c.recNo, 2);
        click(c.recNo, 2); // the current cell again: the editor opens
        QLineEdit *editor = shownEditor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        testsupport::typeTextTo(editor, u"abc"_s);
        testsupport::keyTo(editor, c.key);
        ASSERT_EQ(boxes.requests().size(), 1);
        EXPECT_EQ(boxes.last().Text, u"'abc' は列「b」（integer 型）の値として正しくありません。"_s);
        EXPECT_EQ(q->State(), dsEdit);
        EXPECT_EQ(q->RecNo(), c.recNo);
        // On record 5 an accepted Down would have appended a record and made this 6.
        EXPECT_EQ(grid->model()->rowCount(), 5);
        EXPECT_EQ(grid->SelectedIndex(), 2);
        // The editor is looked up again instead of using the old pointer, since the refusal may
        // have closed one editor and opened another with the same text.
        editor = shownEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), u"abc"_s);
        // Corrected, the value goes in with the next move.
        editor->selectAll();
        testsupport::typeTextTo(editor, u"77"_s);
        // For record 1 there is no record above, and still Up writes the value: the post does not
        // depend on the move succeeding.
        testsupport::keyTo(editor, Qt::Key_Up);
        EXPECT_EQ(boxes.requests().size(), 1);
        EXPECT_EQ(s_fresh->scalar(u"SELECT b FROM t WHERE id = "_s + QString::number(c.recNo)), u"77"_s);
    }
}

TEST_F(Grid, AnEditedCellIsWrittenWhenTheRecordIsLeft)
{
    // The counterpart of the refusal tests. The editor's text goes into the field and the record
    // to the server in one key press, and the query returns to browse state only because the post
    // succeeded.
    click(2, 1);
    click(2, 1);
    QLineEdit *editor = shownEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->insert(u"新しい"_s); // as an input method commits it
    testsupport::keyTo(editor, Qt::Key_Down);
    EXPECT_EQ(q->State(), dsBrowse);
    EXPECT_EQ(s_fresh->scalar(u"SELECT a FROM t WHERE id = 2"_s), u"新しい"_s);
}

TEST_F(Grid, DownOnTheLastRecordAppendsAndUpCancelsTheUnchangedNewRecord)
{
    click(5, 1);
    // Down on the last record begins a new one that counts as a row, so the model goes from 5 to
    // 6. No field has been changed, so Up drops the record instead of posting it and the count
    // returns to 5.
    testsupport::keyTo(grid, Qt::Key_Down);
    EXPECT_EQ(q->State(), dsInsert);
    EXPECT_EQ(grid->model()->rowCount(), 6);
    testsupport::keyTo(grid, Qt::Key_Up);
    EXPECT_EQ(q->State(), dsBrowse);
    EXPECT_EQ(grid->model()->rowCount(), 5);
}

TEST_F(Grid, TheTransposedGridCopiesTheSameLines)
{
    // The second grid shares the data source with the fixture's grid, so bookmarks of the one
    // query select the same records in both. Being a local, it is gone before TearDown deletes
    // that query.
    TktDBGridH h;
    h.setObjectName(u"grdData2"_s);
    h.SetOptions(h.Options() | dgMultiSelect);
    h.SetDataSource(&source);
    h.resize(600, 300);
    h.show();
    EXPECT_EQ(h.model()->rowCount(), 4);     // one row per field
    EXPECT_EQ(h.model()->columnCount(), 5);  // one column per record
    for (int r : {1, 3}) {
        h.SelectedCols().Insert(q->BookmarkAt(r));
        grid->SelectedRows().Insert(q->BookmarkAt(r));
    }
    // Fields are rows in this grid, so the range 0 to 2 is given as rows here and as columns in
    // the other grid.
    h.SetRowStart(0);
    h.SetRowEnd(2);
    grid->SetColStart(0);
    grid->SetColEnd(2);
    h.CopyToClipboard();
    // Kept in a variable because the next copy overwrites the clipboard. The literal compared last
    // makes sure that the two grids are not merely wrong in the same way.
    const QString fromH = QApplication::clipboard()->text();
    grid->CopyToClipboard();
    EXPECT_EQ(fromH, QApplication::clipboard()->text());
    EXPECT_EQ(fromH, u"1\ta1\t10\r\n3\t\"a\n3\"\t30\r\n"_s);
}

TEST_F(Grid, TransposedMovesSelectTheCurrentRecordAndCtrlClickUnselects)
{
    TktDBGridH h;
    h.SetOptions(h.Options() | dgMultiSelect);
    h.SetDataSource(&source);
    h.resize(600, 300);
    ASSERT_TRUE(testsupport::activateWindow(&h));
    // The record comes first in GetCellRect here too, although it is a column: this is record 2,
    // field 1. Shift+Right goes to the next record, not the next field, so records 2 and 3 are
    // selected, and the Ctrl+click takes record 3 out.
    testsupport::click(h.viewport(), h.GetCellRect(2, 1).center());
    EXPECT_EQ(h.SelectedCols().Count(), 0);
    testsupport::keyTo(&h, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(h.SelectedCols().Count(), 2);
    testsupport::click(h.viewport(), h.GetCellRect(3, 1).center(), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(h.SelectedCols().Contains(q->BookmarkAt(3)));
}

TEST_F(Grid, TheCellEditorsStyleFollowsTheColumn)
{
    // Rules in the table: an ellipsis wins over a pick list, cbsNone turns the button off even
    // with a list, and cbsAuto offers the list only if it has lines and the column can be written.
    // Each case sets all three properties, so nothing carries over from the case before.
    TColumn *a = grid->FieldItems().at(1);
    const struct {
        const char *what;
        TColumnButtonStyle button;
        QStringList pickList;
        bool readOnly;
        TEditStyle style;
    } cases[] = {
        {"plain", cbsAuto, {}, false, esSimple},
        {"a pick list", cbsAuto, {u"x"_s}, false, esPickList},
        {"a pick list of a read-only column", cbsAuto, {u"x"_s}, true, esSimple},
        {"an ellipsis", cbsEllipsis, {u"x"_s}, false, esEllipsis},
        {"no button", cbsNone, {u"x"_s}, false, esSimple},
    };
    for (const auto &c : cases) {
        a->ButtonStyle = c.button;
        a->PickList = c.pickList;
        a->ReadOnly = c.readOnly;
        EXPECT_EQ(grid->EditStyleOf(a), c.style) << c.what;
    }
}

TEST_F(Grid, APickListLineChosenIsWrittenToTheField)
{
    TColumn *a = grid->FieldItems().at(1);
    a->PickList = {u"x"_s, u"日本"_s, u"z"_s};
    // Fewer rows than the three lines of the list, so that the height check below can tell this
    // limit from a list sized to its contents.
    a->DropDownRows = 2;
    click(2, 1);
    click(2, 1);
    auto *editor = qobject_cast<TDBGridInplaceEdit *>(shownEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->EditStyle(), esPickList);
    ASSERT_NE(editor->EditButton(), nullptr);
    testsupport::keyTo(editor, Qt::Key_F4);
    QListWidget *list = editor->PickList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), 3);
    // Two rows high, as DropDownRows asks.
    EXPECT_LT(list->height(), 3 * list->sizeHintForRow(0));
    // Esc closes without a choice.
    list->setCurrentRow(1);
    // A line has been made current before Esc, so a list that wrote its current line on any
    // closing would be found out by the state, which must still be browse.
    testsupport::keyTo(list, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(q->State(), dsBrowse);
    testsupport::keyTo(editor, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(list->isVisible());
    list->setCurrentRow(1);
    // Enter puts the line into the editor and takes the query into edit state, but the server has
    // nothing yet. The record is written by the Down key that leaves it.
    testsupport::keyTo(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(q->State(), dsEdit);
    EXPECT_EQ(editor->text(), u"日本"_s);
    testsupport::keyTo(editor, Qt::Key_Down);
    EXPECT_EQ(s_fresh->scalar(u"SELECT a FROM t WHERE id = 2"_s), u"日本"_s);
}

TEST_F(Grid, AReadOnlyGridTakesNoPickListLine)
{
    TColumn *a = grid->FieldItems().at(1);
    a->PickList = {u"x"_s};
    click(2, 1);
    click(2, 1);
    auto *editor = qobject_cast<TDBGridInplaceEdit *>(shownEditor());
    ASSERT_NE(editor, nullptr);
    // The list is opened while the grid can still be written, and the grid becomes read-only
    // afterwards. The refusal therefore has to happen when the choice is taken over, not only when
    // the list opens.
    editor->DropDown();
    grid->SetReadOnly(true);
    editor->PickList()->setCurrentRow(0);
    editor->CloseUp(true);
    EXPECT_EQ(q->State(), dsBrowse);
    EXPECT_EQ(q->Fields(1)->AsString(), u"a\"2"_s);
}

TEST_F(Grid, TheEllipsisButtonCtrlEnterAndADoubleClickOnTheEditorReachTheHost)
{
    int buttons = 0;
    int doubleClicks = 0;
    grid->OnEditButtonClick = [&] { ++buttons; };
    grid->OnDblClick = [&] { ++doubleClicks; };
    grid->FieldItems().at(1)->ButtonStyle = cbsEllipsis;
    click(2, 1);
    click(2, 1);
    auto *editor = qobject_cast<TDBGridInplaceEdit *>(shownEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->EditStyle(), esEllipsis);
    // The button and Ctrl+Enter raise the same handler, so the counter goes to 1 and then 2.
    testsupport::click(editor->EditButton());
    EXPECT_EQ(buttons, 1);
    testsupport::keyTo(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(buttons, 2);
    // Ctrl+Enter stays in the cell.
    EXPECT_EQ(grid->SelectedIndex(), 1);
    // The open editor covers the cell and receives the double-click in the grid's place. The
    // grid's own handler must still be called.
    testsupport::doubleClick(editor, QPoint(4, 4));
    EXPECT_EQ(doubleClicks, 1);
}

} // namespace

namespace {

// The thumb let go at a position, as a drag of the record bar ends.
void dropThumb(QScrollBar *bar, int position)
{
    // Pressing and releasing around the move makes the bar emit its pressed and released signals,
    // as a real drag does. Setting the value alone would emit neither.
    bar->setSliderDown(true);
    bar->setSliderPosition(position);
    bar->setSliderDown(false);
}

} // namespace

TEST_F(Grid, TheRecordBarsThumbIsTheRecordNumberAmongAMillion)
{
    TDBQuery big(&db);
    big.SetReadOnly(true);
    big.Open(u"SELECT g FROM generate_series(1, 1000000) g"_s);
    // The data source is switched to a local query, so the last line of the test has to switch it
    // back. Otherwise the grid would still be showing this query when it is destroyed at the end
    // of the body.
    source.SetDataSet(&big);
    QScrollBar *bar = grid->RecordScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), u"RecordScrollBar"_s);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    EXPECT_GT(bar->pageStep(), 3);
    EXPECT_EQ(bar->minimum(), 1);
    // Compared with the query's own count and not with a million: the full number is expected only
    // after the first case has gone to the bottom and read every record. The minimum is 1 because
    // the bar's value is the record number itself.
    EXPECT_EQ(bar->maximum(), big.RecordCount());
    EXPECT_EQ(bar->value(), 1);

    // The records at the top and the bottom edge of the rows on screen.
    QHeaderView *rows = grid->verticalHeader();
    const auto firstShown = [&] { return rows->logicalIndexAt(0) + 1; };
    // The last pixel inside the rows is height - 1. A row cut by the bottom edge counts as shown,
    // and the + 1 turns the header's index from 0 into a record number.
    const auto lastShown = [&] { return rows->logicalIndexAt(grid->viewport()->height() - 1) + 1; };
    // Each case acts and says, from what the grid showed before, where it must be.
    const struct {
        const char *what;
        // Returns the record that must be current afterwards. The cases run in this order on the
        // same grid, each from where the one before stopped: after the thumb at 654321, page down
        // and page up lead back to 654321.
        std::function<int()> act;
    } cases[] = {
        {"the thumb at the bottom reads every record and goes to the last",
         [&] { dropThumb(bar, bar->maximum()); return 1000000; }},
        {"the thumb anywhere is that record", [&] { dropThumb(bar, 654321); return 654321; }},
        {"page down", [&] {
             // Worked out before the action, because the action changes the current record that
             // the target depends on.
             const int to = big.RecNo() + bar->pageStep();
             bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
             return to;
         }},
        {"page up", [&] {
             const int to = big.RecNo() - bar->pageStep();
             bar->triggerAction(QAbstractSlider::SliderPageStepSub);
             return to;
         }},
        {"the thumb at the top", [&] { dropThumb(bar, 1); return 1; }},
        {"line down: the record after the last shown", [&] {
             // The step counts from the rows on screen, not from the current record: with records
             // 1 to 12 showing, the target is 13. Line up mirrors this with the record before the
             // first one shown.
             const int to = lastShown() + 1;
             bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
             return to;
         }},
        {"to the end", [&] { bar->triggerAction(QAbstractSlider::SliderToMaximum); return 1000000; }},
        {"line up: the record before the first shown", [&] {
             const int to = firstShown() - 1;
             bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
             return to;
         }},
        {"to the start", [&] { bar->triggerAction(QAbstractSlider::SliderToMinimum); return 1; }},
        {"line up at the start stays on the first",
         [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); return 1; }},
    };
    for (const auto &c : cases) {
        const int recNo = c.act();
        // The query, the bar and the screen must agree after each case; looking at the bar alone
        // would miss a thumb that moves without the record.
        EXPECT_EQ(big.RecNo(), recNo) << c.what;
        EXPECT_EQ(bar->value(), recNo) << c.what;
        EXPECT_EQ(bar->maximum(), 1000000) << c.what;
        // The record is on screen.
        EXPECT_TRUE(grid->viewport()->rect().contains(grid->GetCellRect(recNo, 0).center())) << c.what;
    }
    source.SetDataSet(q);
}

TEST_F(Grid, EachWheelNotchIsADownOrUpKey)
{
    // One notch is an angle delta of 120, negative towards the user. The pixel delta is left
    // empty, so the angle alone can cause the move, and sendEvent returns after the event is
    // handled, so the checks may follow at once.
    const auto turn = [this](int delta, Qt::KeyboardModifiers mods = {}) {
        const QPointF at = cellCenter(1, 1);
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
    };
    click(1, 1);
    // The cases build on each other from record 1: -240 goes to 3, +120 back to 2. The first -60
    // is only remembered and the second completes the notch, to 3. With Shift, two notches go from
    // 3 to 5 and select both ends and the record between.
    const struct {
        const char *what;
        int delta;
        Qt::KeyboardModifiers mods;
        int recNo;
        QList<int> selected;
    } cases[] = {
        {"two notches towards the user", -240, {}, 3, {}},
        {"one notch away", 120, {}, 2, {}},
        {"half a notch does nothing yet", -60, {}, 2, {}},
        {"the other half makes the notch", -60, {}, 3, {}},
        {"with Shift the records are selected on the way", -240, Qt::ShiftModifier, 5, {3, 4, 5}},
    };
    for (const auto &c : cases) {
        turn(c.delta, c.mods);
        EXPECT_EQ(q->RecNo(), c.recNo) << c.what;
        EXPECT_EQ(selectedRecNos(), c.selected) << c.what;
    }
}

// A row is as high as a line of its font: the tails of g, j, p, q, y and of the comma are
// drawn whole, at the screens' usual device pixel ratios, in the data font the result
// frame gives its grids and after a change to a larger font, with Japanese text beside.
TEST_F(Grid, ARowHoldsTheWholeHeightOfItsText)
{
    const QString text = u"a,b \"quoted\" gjpqy 日本語"_s;
    q->Close();
    // The text holds no single quote, so it can stand in the SQL literal as it is. It goes into
    // the second record because the first is current and would be drawn with a highlight. Only v
    // is selected, so the text is in column 0.
    q->Open(u"SELECT v FROM (VALUES (1, 'first'), (2, '"_s + text + u"')) s(n, v) ORDER BY n"_s);
    ApplyControlSettings(grid); // as the result frame sets up its grids
    // Read after the settings have been applied, so it is the font they gave and not the widget's
    // default.
    const QFont dataFont = grid->font();
    QFont larger = QApplication::font();
    larger.setPointSize(larger.pointSize() + 6);
    const struct {
        const char *what;
        QFont font;
        qreal ratio;
    } cases[] = {
        {"data font", dataFont, 1},
        {"data font at twice the pixels", dataFont, 2},
        {"a larger font set later", larger, 1},
        {"a larger font at twice the pixels", larger, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        grid->setFont(c.font);
        grid->resize(900, 300);
        // Wide enough for the whole text even in the larger font, so that nothing but the row's
        // height can cut it.
        grid->horizontalHeader()->resizeSection(0, 800);
        QCoreApplication::processEvents();
        const QImage image = testsupport::picture(*grid, c.ratio);
        // The second record's cell, not the current one: no highlight, no focus frame.
        const QRect cell(grid->viewport()->mapTo(grid, grid->GetCellRect(2, 0).topLeft()),
                         grid->GetCellRect(2, 0).size());
        const testsupport::InkRows ink = testsupport::inkRows(image, testsupport::devicePixels(cell, c.ratio));
        // Counts the pixel rows with ink inside the cell and compares them with the same text
        // measured by freeInkHeight at the same font and ratio. Tails cut off by a low row would
        // make the first number smaller.
        EXPECT_EQ(ink.height(), testsupport::freeInkHeight(c.font, text, c.ratio))
            << "row of " << cell.height() << " pixels, ink rows " << ink.top << " to " << ink.bottom;
    }
}

TEST(CellText, AnAlignedTextTooWideForItsCellShowsItsBeginning)
{
    // No data source and no window are needed: DrawCellText paints into whatever painter it is
    // given, here one on a small image.
    TktDBGridV grid;
    EXPECT_EQ(grid.horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // The first column of ink of a text drawn into a cell of 60 pixels.
    const auto firstInk = [&grid](const QString &text, Qt::Alignment alignment) {
        QImage image(60, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        grid.DrawCellText(painter, image.rect(), text, alignment, Qt::white, Qt::black);
        painter.end();
        // Columns are the outer loop, so the first dark pixel found is the leftmost one. The
        // threshold of 128 ignores the pale edge pixels of smoothed letters.
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return x;
        return -1;
    };
    const struct {
        const char *what;
        QString text;
        Qt::Alignment alignment;
        bool fromTheLeft;
    } cases[] = {
        {"a short number stays right-aligned", u"12"_s, Qt::AlignRight, false},
        {"a long number shows its head", u"12345678901234567890"_s, Qt::AlignRight, true},
        {"a long centred text too", u"12345678901234567890"_s, Qt::AlignHCenter, true},
        {"a left-aligned text starts at the left", u"12"_s, Qt::AlignLeft, true},
    };
    for (const auto &c : cases) {
        const int x = firstInk(c.text, c.alignment);
        // An image without ink gives -1, which would pass the comparison with 4 below as a text
        // starting at the left.
        ASSERT_GE(x, 0) << c.what;
        EXPECT_EQ(x <= 4, c.fromTheLeft) << c.what << " first ink at " << x;
    }
}
