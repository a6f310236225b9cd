// The visual SQL designer: statement texts of designs, every generated statement run on
// the test server, texts read back into designs that give the same rows again, aliases,
// refused texts, dropped tables, join lines and the mouse, and its speed.
#include "connection/connfixture.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/trace.h"

#include "controls/ktgrid.h"
#include "core/ktapp.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfake.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "sqlwork/ktsqlbld.h"
#include "sqlwork/sqldesign.h"

#include <QScopeGuard>
#include <QLineEdit>

namespace {

// The tests hand this text to CheckDesignable and JoinsToMarks as the message to throw, and expect
// the same text in the designer's own message box.
const QString kRefused = QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。");

// Builds the cells of one design row in grid order: item, alias, show, sort, priority, group,
// condition. A shown row has "1" in its third cell, a hidden one an empty text.
QStringList row(const QString &item, const QString &alias = {}, bool show = true, const QString &sort = {},
                const QString &priority = {}, const QString &group = {}, const QString &condition = {})
{
    return {item, alias, show ? QStringLiteral("1") : QString(), sort, priority, group, condition};
}

// The last field is the alias with its dot, so table("emp", "a") gives the prefix "a." for its
// items. The INSERT, UPDATE and DELETE cases build their table by hand with an empty prefix,
// because their columns stand alone.
TDesignTable table(const QString &name, const QString &alias)
{
    return {QString(), name, alias, alias + u'.'};
}

// ---------------------------------------------------------------- texts without a server

TEST(DesignStatement, WritesEachKindOfDesign)
{
    // The option is fixed for the length of the test and put back at its end, so the expected
    // texts do not depend on what an earlier test left in it.
    const testsupport::ScopedValue lower(Option.UseLowerName, false);
    const QList<TDesignTable> empDept = {table("emp", "a"), table("dept", "b")};
    struct Case {
        const char *name;
        TDesign design;
        QString expected;
    };
    // A join names its two boxes by their index in the table list, then the two columns, the
    // comparison and the join type; a true after the rows asks for (+) marks. An INSERT takes its
    // values from the alias cell, so the row x without a value is left out. In the case of
    // priorities 3, none and 1, empno comes first, then ename, and sal without a number goes last.
    const Case cases[] = {
        {"inner join, items and a descending sort",
         {sqltSelect, {}, empDept, {{0, 1, "deptno", "deptno", ctEQ, jtInner}},
          {row("a.ename"), row("b.dname", {}, true, "降順", "1"), row({}, {}, false)}},
         "SELECT\r\n  a.ename,\r\n  b.dname\r\nFROM\r\n  emp a,\r\n  dept b\r\nWHERE\r\n  a.deptno = b.deptno\r\n"
         "ORDER BY b.dname DESC"},
        {"left outer join is written as a JOIN clause",
         {sqltSelect, {}, empDept, {{0, 1, "deptno", "deptno", ctEQ, jtLeftOuter}}, {row("a.ename")}},
         "SELECT\r\n  a.ename\r\nFROM\r\n  emp a\r\n  LEFT JOIN dept b ON a.deptno = b.deptno"},
        {"right outer join keeps the To side",
         {sqltSelect, {}, empDept, {{0, 1, "deptno", "deptno", ctEQ, jtRightOuter}}, {row("b.dname")}},
         "SELECT\r\n  b.dname\r\nFROM\r\n  emp a\r\n  RIGHT JOIN dept b ON a.deptno = b.deptno"},
        {"outer join marks where the server wants them",
         {sqltSelect, {}, empDept, {{0, 1, "deptno", "deptno", ctEQ, jtRightOuter}}, {row("b.dname")}, true},
         "SELECT\r\n  b.dname\r\nFROM\r\n  emp a,\r\n  dept b\r\nWHERE\r\n  a.deptno(+) = b.deptno"},
        {"a join from the later box joins the chain from the right",
         {sqltSelect, {}, empDept, {{1, 0, "deptno", "deptno", ctEQ, jtLeftOuter}}, {row("b.dname")}},
         "SELECT\r\n  b.dname\r\nFROM\r\n  emp a\r\n  RIGHT JOIN dept b ON b.deptno = a.deptno"},
        {"unjoined boxes stay separate in a list with joins",
         {sqltSelect, {}, {table("emp", "a"), table("dept", "b"), table("proj", "c")},
          {{0, 1, "deptno", "deptno", ctEQ, jtLeftOuter}}, {row("a.ename")}},
         "SELECT\r\n  a.ename\r\nFROM\r\n  emp a\r\n  LEFT JOIN dept b ON a.deptno = b.deptno,\r\n  proj c"},
        {"conditions, a BETWEEN and an OR kept together",
         {sqltSelect, {}, {table("emp", "a")}, {},
          {row("a.ename"), row("a.sal", {}, false, {}, {}, {}, "BETWEEN 1000 AND 2000"),
           row("a.deptno", {}, false, {}, {}, {}, "= 10 OR a.deptno = 30")}},
         "SELECT\r\n  a.ename\r\nFROM\r\n  emp a\r\nWHERE\r\n  a.sal BETWEEN 1000 AND 2000 AND \r\n"
         "  (a.deptno = 10 OR a.deptno = 30)"},
        {"grouping, an aggregate and a HAVING",
         {sqltSelect, {}, {table("emp", "a")}, {},
          {row("a.deptno", {}, true, {}, {}, "GROUP BY"), row("*", "n", true, {}, {}, "COUNT"),
           row("a.sal", {}, false, {}, {}, "HAVING", "> 0")}},
         "SELECT\r\n  a.deptno,\r\n  COUNT(*) n\r\nFROM\r\n  emp a\r\nGROUP BY a.deptno\r\nHAVING\r\n  a.sal > 0"},
        {"priorities 3, none and 1",
         {sqltSelect, {}, {table("emp", "a")}, {},
          {row("a.ename", {}, true, {}, "3"), row("a.sal", {}, true, "昇順"), row("a.empno", {}, true, "降順", "1")}},
         "SELECT\r\n  a.ename,\r\n  a.sal,\r\n  a.empno\r\nFROM\r\n  emp a\r\nORDER BY a.empno DESC,a.ename,a.sal"},
        {"insert of the first box only",
         {sqltInsert, {}, {{QString(), "dept", QString(), QString()}, table("emp", "a")}, {},
          {row("deptno", "50"), row("dname", "'NEW'"), row("x")}},
         "INSERT INTO dept\r\n  (deptno, dname)\r\n  VALUES(50, 'NEW')"},
        {"update with a condition",
         {sqltUpdate, {}, {{QString(), "dept", QString(), QString()}}, {},
          {row("dname", "'X'", false, {}, {}, {}, "= 'SALES'")}},
         "UPDATE dept SET\r\n  dname = 'X'\r\nWHERE\r\n  dname = 'SALES'"},
        {"delete with a condition",
         {sqltDelete, {}, {{QString(), "dept", QString(), QString()}}, {}, {row("deptno", {}, false, {}, {}, {}, "= 40")}},
         "DELETE FROM dept\r\nWHERE\r\n  deptno = 40"},
        {"create view",
         {sqltCreateView, "Dept View", {table("dept", "a")}, {}, {row("a.dname")}},
         "CREATE VIEW \"Dept View\" AS \r\nSELECT\r\n  a.dname\r\nFROM\r\n  dept a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy because DesignStatement writes new priorities back into the design it is
        // given, and the cases are const.
        TDesign design = c.design;
        EXPECT_EQ(DesignStatement(design), c.expected);
    }
}

// The priorities 3, none and 1 become 2, 3 and 1: numbered rows keep their order without gaps, and
// a row with only a sort direction goes behind them.
TEST(DesignStatement, NumbersTheSortedRowsInTheirNewOrder)
{
    TDesign design{sqltSelect, {}, {table("emp", "a")}, {},
                   {row("a.ename", {}, true, {}, "3"), row("a.sal", {}, true, "昇順"), row("a.empno", {}, true, {}, "1")}};
    DesignStatement(design);
    EXPECT_EQ(design.Rows[0][dgPriority], "2");
    EXPECT_EQ(design.Rows[1][dgPriority], "3");
    EXPECT_EQ(design.Rows[2][dgPriority], "1");
    // The row had a priority but no direction; writing the statement fills in 昇順, ascending.
    EXPECT_EQ(design.Rows[2][dgSort], "昇順");
}

// A plain text replacement would also hit the end of "ba.", the middle of "s.a.id" and the inside
// of literals. The cases hold one example of each, beside the places where the rename must happen.
TEST(RenameQualifier, ReplacesOnlyWholeQualifiers)
{
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"the qualifier", "a.id", "x.id"},
        {"any letter case", "A.id + a.no", "x.id + x.no"},
        {"not the tail of a longer qualifier", "ba.id", "ba.id"},
        {"not a later part of a name", "s.a.id", "s.a.id"},
        {"not another qualifier that starts alike", "ab.id", "ab.id"},
        {"not inside a literal", "= 'a.id' || a.id", "= 'a.id' || x.id"},
        {"not inside a quoted name", "\"a.id\"", "\"a.id\""},
        {"inside a function call", "max(a.sal)", "max(x.sal)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenameQualifier(c.text, "a", "x"), c.expected);
    }
    // A qualifier can itself be a quoted name with a blank in it. It is passed with its quotes,
    // and both go when the new name is plain.
    EXPECT_EQ(RenameQualifier("\"My T\".id = b.id", "\"My T\"", "m"), "m.id = b.id");
}

// The (+) goes on the side that may be missing: on b for "a LEFT JOIN b", on a for "a RIGHT JOIN
// b". The ON conditions move in front of those of the WHERE, and an OR there gets brackets, since
// AND binds tighter and would otherwise change the meaning.
TEST(JoinsToMarks, TurnsJoinClausesIntoMarkedConditions)
{
    struct Case {
        const char *name;
        QString text;
        QString expected; // empty: refused
    };
    const Case cases[] = {
        {"no join", "SELECT a FROM t WHERE x = 1", "SELECT a FROM t WHERE x = 1"},
        {"inner join and a WHERE", "SELECT * FROM emp a JOIN dept b ON a.deptno = b.deptno WHERE a.sal > 1",
         "SELECT * FROM emp a, dept b WHERE a.deptno = b.deptno AND a.sal > 1"},
        {"left join marks the joined side",
         "SELECT * FROM emp a LEFT OUTER JOIN dept b ON a.deptno = b.deptno ORDER BY 1",
         "SELECT * FROM emp a, dept b WHERE a.deptno = b.deptno(+) ORDER BY 1"},
        {"right join marks the other side", "SELECT * FROM emp a RIGHT JOIN dept b ON b.deptno = a.deptno",
         "SELECT * FROM emp a, dept b WHERE b.deptno = a.deptno(+)"},
        {"an OR in the WHERE stays together",
         "SELECT * FROM emp a JOIN dept b ON a.deptno = b.deptno WHERE a.sal = 1 OR a.sal = 2",
         "SELECT * FROM emp a, dept b WHERE a.deptno = b.deptno AND (a.sal = 1 OR a.sal = 2)"},
        {"full join", "SELECT * FROM emp a FULL JOIN dept b ON a.deptno = b.deptno", {}},
        {"using", "SELECT * FROM emp JOIN dept USING (deptno)", {}},
        {"outer join on a constant", "SELECT * FROM emp a LEFT JOIN dept b ON b.deptno = 10", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No accepted statement can give an empty result, so an empty expected text is free to
        // stand for a refusal.
        if (c.expected.isEmpty()) {
            EXPECT_THROW(JoinsToMarks(c.text, kRefused), ESQLParseError);
        } else {
            EXPECT_EQ(JoinsToMarks(c.text, kRefused), c.expected);
        }
    }
}

// Only what stands at the outer level counts: a UNION inside an IN sub-query is carried along as
// part of a condition, and the word in a literal is no keyword.
TEST(CheckDesignable, RefusesWhatADesignCannotHold)
{
    const struct {
        const char *text;
        bool refused;
    } cases[] = {
        {"SELECT a FROM t UNION SELECT b FROM u", true},
        {"SELECT a FROM t EXCEPT SELECT b FROM u", true},
        {"WITH x AS (SELECT 1) SELECT * FROM x", true},
        {"SELECT row_number() OVER (ORDER BY a) FROM t", true},
        {"SELECT a FROM t WHERE b IN (SELECT c FROM u UNION SELECT d FROM v)", false},
        {"SELECT 'UNION' FROM t", false},
        {"SELECT a FROM t", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        bool refused = false;
        // Caught by hand instead of with EXPECT_THROW, because the message is checked as well and
        // because the cases that must pass run through the same lines.
        try {
            CheckDesignable(QString::fromUtf8(c.text), kRefused);
        } catch (const ESQLParseError &e) {
            refused = true;
            EXPECT_EQ(e.message(), kRefused);
        }
        EXPECT_EQ(refused, c.refused);
    }
}

// Compares the statement read with the one written from its design. Differences of layout, letter
// case, needless quotes or the order of AND conditions count as the same; anything that would
// change the result, such as a lost LIMIT or another grouping of AND and OR, does not.
TEST(DesignKeepsStatement, TellsTheDesignersRewritingFromAChange)
{
    const struct {
        const char *name;
        const char *read;
        const char *written;
        bool same;
    } cases[] = {
        {"layout, case, comments and AS", "select e.ename as n /* x */ from HR.emp AS e",
         "SELECT\r\n  e.ename n\r\nFROM\r\n  emp e", true},
        {"quotes a name does not need", "SELECT e.\"ename\" FROM emp e", "SELECT e.ename FROM emp e", true},
        {"quotes a name needs", "SELECT e.\"Ename\" FROM emp e", "SELECT e.ename FROM emp e", false},
        {"a JOIN and its conditions in WHERE",
         "SELECT * FROM emp a JOIN dept b ON a.deptno = b.deptno WHERE a.sal > 1",
         "SELECT * FROM emp a, dept b WHERE a.sal > 1 AND a.deptno = b.deptno", true},
        {"a lost condition", "SELECT * FROM emp a LEFT JOIN dept b ON a.deptno = b.deptno WHERE a.sal > a.empno",
         "SELECT * FROM emp a LEFT JOIN dept b ON a.deptno = b.deptno", false},
        {"an OR put in brackets", "SELECT * FROM t WHERE a = 1 OR b = 2", "SELECT * FROM t WHERE (a = 1 OR b = 2)", true},
        {"AND taken out of an OR", "SELECT * FROM t WHERE a = 1 OR b = 2 AND c = 3",
         "SELECT * FROM t WHERE (a = 1 OR b = 2) AND c = 3", false},
        {"BETWEEN", "SELECT * FROM t WHERE c = 3 AND a BETWEEN 1 AND 2", "SELECT * FROM t WHERE a BETWEEN 1 AND 2 AND c = 3",
         true},
        {"a sort by alias or expression", "SELECT e.ename nm FROM emp e ORDER BY e.ename DESC",
         "SELECT e.ename nm FROM emp e ORDER BY nm DESC", true},
        {"ASC", "SELECT a FROM t ORDER BY a ASC", "SELECT a FROM t ORDER BY a", true},
        {"NULLS LAST lost", "SELECT a FROM t ORDER BY a NULLS LAST", "SELECT a FROM t ORDER BY a", false},
        {"LIMIT lost", "SELECT a FROM t LIMIT 1", "SELECT a FROM t", false},
        {"a second statement lost", "SELECT a FROM t; SELECT 1", "SELECT a FROM t", false},
        {"a final semicolon", "SELECT a FROM t;", "SELECT a FROM t", true},
        {"<> and !=", "SELECT a FROM t WHERE a <> 1", "SELECT a FROM t WHERE a != 1", true},
        {"a literal's case", "SELECT a FROM t WHERE b = 'X'", "SELECT a FROM t WHERE b = 'x'", false},
        {"a table of another schema", "SELECT a FROM other.t", "SELECT a FROM t", false},
        {"UPDATE's FROM lost", "UPDATE t SET a = 1 FROM u WHERE t.b = u.b", "UPDATE t SET a = 1 WHERE t.b = u.b", false},
        {"GROUP BY in another order", "SELECT a, b FROM t GROUP BY b, a", "SELECT a, b FROM t GROUP BY a,b", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the schema that a bare name belongs to. That is why HR.emp equals
        // emp in the first case while other.t differs from t.
        EXPECT_EQ(DesignKeepsStatement(QString::fromUtf8(c.read), QString::fromUtf8(c.written), QStringLiteral("hr")), c.same);
    }
}

// ---------------------------------------------------------------- the designer without a server

TEST(SQLDesignerBoxes, GivesFreeAliasesAndPlacesBoxesRowByRow)
{
    TktSQLDesigner designer;
    designer.resize(400, 400);
    TktSQLBuildTable *first = designer.AddTable("emp");
    TktSQLBuildTable *second = designer.AddTable("emp");
    // The alias comes from the first free letter and not from the table, so the same table twice
    // gives a and b.
    EXPECT_EQ(first->Alias(), "a");
    EXPECT_EQ(second->Alias(), "b");
    EXPECT_TRUE(first->TableName().isEmpty()); // no connection: no name, no items
    EXPECT_EQ(first->ItemList()->count(), 0);
    designer.AddTable("x");
    TktSQLBuildTable *fourth = designer.AddTable("y");
    // Boxes are placed 150 pixels apart across and 176 down. In a canvas 400 wide the fourth no
    // longer fits beside the others and starts the second row at the left.
    EXPECT_EQ(first->pos(), QPoint(16, 16));
    EXPECT_EQ(second->pos(), QPoint(166, 16));
    EXPECT_EQ(fourth->pos(), QPoint(16, 16 + 176));
    // The four boxes above took a to d, so these 22 use up e to z and the next alias needs two
    // letters.
    for (char c = 'e'; c <= 'z'; ++c)
        designer.AddTable("t");
    EXPECT_EQ(designer.AddTable("t")->Alias(), "aa");
}

// Two boxes side by side whose columns are put in by hand, since there is no server to ask. Ten
// columns each make the list longer than its box, which the scrolling test needs. The designer
// owns the boxes; the pointers here only refer to them.
class DesignerCanvas : public ::testing::Test {
protected:
    TktSQLDesigner designer;
    TktSQLBuildTable *from = nullptr;
    TktSQLBuildTable *to = nullptr;
    void SetUp() override
    {
        designer.resize(600, 400);
        from = designer.AddTable("t1");
        to = designer.AddTable("t2");
        for (TktSQLBuildTable *box : {from, to})
            for (const char *c : {"*", "id", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"})
                box->AddColumn(c, false);
        // Shown so that the boxes and their lists have a real layout, which the line and mouse
        // tests measure.
        designer.show();
    }
};

TEST_F(DesignerCanvas, DrawsFromTheRightEdgeToTheLeftEdgeWhenBoxesShareTheirLeft)
{
    // Puts the second box straight under the first, so neither lies to the left of the other and
    // the line has to leave one side and come back to the other.
    to->move(from->x(), 250);
    // The join is a local object, so it is gone before the fixture's designer and boxes are.
    TktSQLBuildConnect join(&designer, from, to, "id", "id");
    join.CalcLines();
    const auto &p = join.Lines();
    // The four points run from one box to the other: the edge of the first, 16 pixels out from it,
    // 16 pixels before the second, and the edge of the second. The outer pairs are level, and only
    // the middle piece slants.
    EXPECT_EQ(p[0].x(), from->x() + from->width());
    EXPECT_EQ(p[1].x(), p[0].x() + 16);
    EXPECT_EQ(p[3].x(), to->x());
    EXPECT_EQ(p[2].x(), to->x() - 16);
    EXPECT_EQ(p[1].y(), p[0].y());
    EXPECT_EQ(p[2].y(), p[3].y());
    EXPECT_GT(p[3].y(), p[0].y());
}

TEST_F(DesignerCanvas, AScrolledAwayColumnIsDrawnAtTheListsEdge)
{
    TktSQLBuildConnect join(&designer, from, to, "c8", "id");
    // c8 is the last of ten columns, so with the list at its top the row is out of view and has no
    // place of its own to draw from.
    from->ItemList()->scrollToTop();
    join.CalcLines();
    TListBoxEx *list = from->ItemList();
    // The viewport's top is measured inside the box, so the box's own position is added to get
    // canvas coordinates, in which the line's points are given.
    const int listBottom = from->y() + list->viewport()->mapTo(from, QPoint(0, 0)).y() + list->viewport()->height();
    EXPECT_LE(join.Lines()[0].y(), listBottom + 4);
}

// A join keeps its own direction, but the label is read from left to right. Seen from the other
// end > turns into < and <= into >=, while != stays, and the (+) moves to the other side of the
// sign.
TEST_F(DesignerCanvas, LabelsReadFromTheLeftBox)
{
    struct Case {
        TktSQLBuildConnectType type;
        TktSQLBuildJoinType join;
        bool fromRight;
        QString label;
    };
    const Case cases[] = {
        {ctGT, jtInner, false, " > "}, {ctGT, jtInner, true, " < "}, {ctLE, jtInner, true, " >= "},
        {ctNE, jtInner, true, " != "}, {ctEQ, jtLeftOuter, false, " =(+)"}, {ctEQ, jtLeftOuter, true, "(+)= "},
        {ctEQ, jtRightOuter, false, "(+)= "}, {ctEQ, jtRightOuter, true, " =(+)"},
    };
    for (const Case &c : cases) {
        // The constructor takes the starting box first, so swapping the two makes the join start
        // at the right box without moving either.
        TktSQLBuildConnect join(&designer, c.fromRight ? to : from, c.fromRight ? from : to, "id", "id");
        join.SetConnectType(c.type);
        join.SetJoinType(c.join);
        EXPECT_EQ(join.Label(), c.label);
    }
}

// The end pieces of a line are level and one pixel high. The test fixes that exact row: a double
// click on it opens the join, and one pixel higher finds nothing.
TEST_F(DesignerCanvas, ADoubleClickOnAStubRowOpensTheJoinOnePixelAboveDoesNot)
{
    const testsupport::ScopedValue lower(Option.UseLowerName, false);
    TktSQLBuildConnect join(&designer, from, to, "id", "c2");
    join.CalcLines();
    TktSQLBuildConnect *opened = nullptr;
    // The designer only reports the join through this callback, so the pointer stays null as long
    // as nothing was hit.
    designer.OnConnectDblClick = [&](QObject *, TktSQLBuildConnect *c) { opened = c; };
    const QPoint stub = join.Lines()[0];
    designer.DesignDblClick(QPoint(stub.x() - 300 < 0 ? 1 : stub.x() - 300, stub.y() - 1));
    EXPECT_EQ(opened, nullptr);
    // The x of 1 is far from the line itself, left of both boxes. A double click is matched by the
    // row of the end piece, whatever its x.
    designer.DesignDblClick(QPoint(1, stub.y()));
    EXPECT_EQ(opened, &join);
    EXPECT_TRUE(join.HitTest(stub));
    EXPECT_FALSE(join.HitTest(stub - QPoint(0, 1)));
}

TEST_F(DesignerCanvas, DraggingABoxStopsAtTheUpperLeftAndTheCursorShowsLines)
{
    designer.DesignMouseDown(to, QPoint(200, 100));
    EXPECT_EQ(designer.State(), dsMoving);
    EXPECT_EQ(designer.Selected(), to);
    // The pointer goes far past the upper left corner, which would give the box a negative
    // position. It stops at 0,0, so it can still be reached with the mouse.
    designer.DesignMouseMove(QPoint(-800, -800));
    EXPECT_EQ(to->pos(), QPoint(0, 0));
    designer.DesignMouseUp();
    EXPECT_EQ(designer.State(), dsNormal);
    // With the button released a move no longer drags anything; it only sets the cursor, here over
    // an empty part of the canvas.
    designer.DesignMouseMove(QPoint(590, 390));
    EXPECT_EQ(designer.BackGround()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(DesignerCanvas, TheFramesCornerResizesTheBox)
{
    const QSize before = from->size();
    // Two pixels inside the lower right corner, which is within the frame that takes hold of the
    // box for resizing.
    const QPoint corner(from->width() - 2, from->height() - 2);
    // The mouse as the window system moves it: over the canvas's window, where Qt finds
    // the box under it.
    ASSERT_TRUE(testsupport::activateWindow(&designer));
    QWindow *window = testsupport::windowOf(from);
    // The events go to the native window, so points given inside the box have to be turned into
    // that window's coordinates.
    const auto inWindow = [this](QPoint at) { return from->mapTo(from->window(), at); };
    QTest::mouseMove(window, inWindow(corner));
    EXPECT_EQ(from->cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(corner));
    // A drag of 30 by 20 pixels must grow the box by exactly that much, so the two pixels between
    // pointer and edge have to be kept during the drag.
    QTest::mouseMove(window, inWindow(corner + QPoint(30, 20)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(corner + QPoint(30, 20)));
    EXPECT_EQ(from->size(), before + QSize(30, 20));
    EXPECT_EQ(designer.State(), dsNormal);
}

// Row 0 of a list is the star, row 1 is id and row 2 is c1. A drag is turned down when either end
// is the star or when both ends lie in the same box.
TEST_F(DesignerCanvas, ColumnsJoinOnlyBetweenTwoBoxesAndNeverOnTheStar)
{
    EXPECT_FALSE(designer.ColumnDragOver(from, 0, to, 1));
    EXPECT_FALSE(designer.ColumnDragOver(from, 1, to, 0));
    EXPECT_FALSE(designer.ColumnDragOver(from, 1, from, 2));
    EXPECT_TRUE(designer.ColumnDragOver(from, 1, to, 2));
    // A drop is checked again and not left to the drag before it: dropping on the star makes no
    // join and gives no message.
    designer.ColumnDragDrop(from, 1, to, 0);
    EXPECT_TRUE(designer.Connects().isEmpty());
    designer.ColumnDragDrop(from, 1, to, 2);
    ASSERT_EQ(designer.Connects().size(), 1);
    EXPECT_EQ(designer.Connects()[0]->FromColumn(), "id");
    EXPECT_EQ(designer.Connects()[0]->ToColumn(), "c1");
    // Deleting a box takes its joins with it, so the designer's list never keeps a join that
    // points to a freed box.
    delete to;
    EXPECT_TRUE(designer.Connects().isEmpty());
}

// ---------------------------------------------------------------- Advanced Server

TEST(SQLDesignerAdvancedServer, FollowsSynonymsAndWritesOuterJoinMarks)
{
    const testsupport::ScopedValue lower(Option.UseLowerName, false);
    auto server = std::make_shared<TDBFakeServer>();
    // This version text is what the designer goes by when it decides to write (+) marks instead of
    // JOIN clauses.
    server->On("SELECT version()").Columns({"version:text"}).Row(
        {"PostgreSQL 14.5 (EnterpriseDB Advanced Server 14.5.0) on x86_64-pc-linux-gnu, 64-bit"});
    // The synonym emps of hr names hr.emp; dept is a table of its own.
    server->OnMatch("AT\\.attname").WithParams({"emps", "hr"}).Columns({"attname:name", "key:bool"});
    server->OnMatch("pg_synonym").WithParams({"hr", "emps"}).Columns({"synobjname:name", "synobjschema:name"}).Row(
        {"emp", "hr"});
    server->OnMatch("AT\\.attname").WithParams({"emp", "hr"}).Columns({"attname:name", "key:bool"}).Rows(
        {{"empno", "t"}, {"deptno", "f"}});
    server->OnMatch("AT\\.attname").WithParams({"dept", "hr"}).Columns({"attname:name", "key:bool"}).Rows(
        {{"deptno", "t"}, {"dname", "f"}});
    // The check for missing tables is answered without rows, so nothing is reported when the
    // statement is written.
    server->OnMatch("to_regclass").Columns({"n:int4"});
    TDBConnection db;
    // The default schema is set before the session opens; the prepared answers expect hr as the
    // second parameter.
    db.SetParam("MetaDefSchema", "hr");
    db.OpenFake(server);
    // Declared before the designer, which refers to both, so that it is destroyed first.
    TktMemo memo;
    TktStringGrid grid;
    TktSQLDesigner designer;
    designer.SetDatabase(&db);
    designer.SetGrid(&grid);
    designer.SetSQLText(&memo);
    TktSQLBuildTable *a = designer.AddTable("emps");
    TktSQLBuildTable *b = designer.AddTable("dept");
    EXPECT_TRUE(designer.OuterJoinMarks());
    EXPECT_EQ(a->TableName(), "emps"); // the box keeps the synonym's own name
    EXPECT_EQ(a->Columns(), QStringList({"*", "empno", "deptno"}));
    EXPECT_TRUE(a->IsKeyColumn(1));
    (new TktSQLBuildConnect(&designer, a, b, "deptno", "deptno"))->SetJoinType(jtLeftOuter);
    designer.DesignToSQL();
    // A left join from a to b lets b be missing, so the mark stands behind b's column.
    EXPECT_TRUE(memo.Lines()->Text().contains("a.deptno = b.deptno(+)")) << memo.Lines()->Text().toStdString();
    EXPECT_FALSE(memo.Lines()->Text().contains("JOIN"));
}

// ---------------------------------------------------------------- on the server

class SQLDesigner : public ConnectionTest {
public:
    TfrmObject *conn = nullptr;
    std::unique_ptr<TktMemo> memo;
    std::unique_ptr<TktStringGrid> grid;
    std::unique_ptr<TktSQLDesigner> designer;

    bool savedLower = false;

    void SetUp() override
    {
        ConnectionTest::SetUp();
        // The data has a gap on each side: NOBODY has no department and OPERATIONS has no
        // employee. Inner, left and right joins therefore give different rows. The table gone is
        // dropped here too, because one of the tests creates it.
        ASSERT_TRUE(db->exec(
            "DROP TABLE IF EXISTS emp, dept, proj, gone;"
            "CREATE TABLE dept(deptno int PRIMARY KEY, dname text);"
            "CREATE TABLE emp(empno int PRIMARY KEY, ename text, deptno int, sal int);"
            "CREATE TABLE proj(projno int PRIMARY KEY, deptno int, pname text);"
            "INSERT INTO dept VALUES (10, 'ACCOUNTING'), (20, 'RESEARCH'), (30, 'SALES'), (40, 'OPERATIONS');"
            "INSERT INTO emp VALUES (1, 'SMITH', 20, 800), (2, 'ALLEN', 30, 1600), (3, 'WARD', 30, 1250),"
            "  (4, 'KING', 10, 5000), (5, 'NOBODY', NULL, 100);"
            "INSERT INTO proj VALUES (1, 20, 'X'), (2, 30, 'Y'), (3, 30, 'Z');"));
        conn = logon();
        ASSERT_NE(conn, nullptr);
        // Keeps the old value for TearDown while the tests run with the option off, since the
        // texts they compare depend on it.
        savedLower = std::exchange(Option.UseLowerName, false);
        memo = std::make_unique<TktMemo>();
        grid = std::make_unique<TktStringGrid>();
        designer = std::make_unique<TktSQLDesigner>();
        designer->resize(900, 500);
        designer->SetDatabase(conn->MainConnection());
        designer->SetGrid(grid.get());
        designer->SetSQLText(memo.get());
    }
    void TearDown() override
    {
        // The designer goes first, because it holds plain pointers to the grid and the memo.
        designer.reset();
        grid.reset();
        memo.reset();
        Option.UseLowerName = savedLower;
        ConnectionTest::TearDown();
    }

    QString text() const { return memo->Lines()->Text(); }
    // The rows of a statement, each as its fields joined by "|"; sorted unless ordered.
    QStringList rows(const QString &sql, bool ordered) const
    {
        TDBQuery q(conn->MainConnection());
        q.SetParamCreate(false);
        q.SetSQL(sql);
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next()) {
            QStringList fields;
            for (int i = 0; i < q.FieldCount(); ++i)
                fields.append(q.Fields(i)->AsString());
            out.append(fields.join(u'|'));
        }
        // Without an ORDER BY the server may return the rows in any order, so they are sorted to
        // make two results comparable.
        if (!ordered)
            out.sort();
        return out;
    }
    // Row 0 holds the headings, so designs start at row 1. The grid keeps an empty row below the
    // last one: setting row 2 makes it at least 4 rows long.
    void setRow(int r, const QStringList &cells)
    {
        if (grid->RowCount() <= r + 1)
            grid->SetRowCount(r + 2);
        // Fills only the cells it is given; the rest of the row keeps what it had.
        for (int c = 0; c < cells.size(); ++c)
            grid->SetCells(c, r, cells[c]);
    }
    void join(TktSQLBuildTable *a, const QString &ca, TktSQLBuildTable *b, const QString &cb,
              TktSQLBuildJoinType type = jtInner)
    {
        (new TktSQLBuildConnect(designer.get(), a, b, ca, cb))->SetJoinType(type);
    }
    // Reads the editor's text into a fresh design and writes it back.
    void roundTrip(const QString &sql)
    {
        // Both steps work on the same memo: the first reads the text into boxes, joins and rows,
        // the second replaces it with what the design gives. What the design could not hold would
        // be missing afterwards.
        memo->SetText(sql);
        designer->SQLToDesign();
        designer->DesignToSQL();
    }
};

TEST_F(SQLDesigner, BoxesListTheColumnsWithTheKeyMarked)
{
    // The schema stays in the heading, while the alias is chosen as for any other box.
    TktSQLBuildTable *box = designer->AddTable("public.emp");
    EXPECT_EQ(box->Columns(), QStringList({"*", "empno", "ename", "deptno", "sal"}));
    EXPECT_TRUE(box->IsKeyColumn(1));
    EXPECT_FALSE(box->IsKeyColumn(2));
    EXPECT_EQ(box->HeaderPanel()->text(), "public.emp");
    EXPECT_EQ(box->Alias(), "a");
    // A sub-query in brackets can stand in place of a table. Its columns are those of its result,
    // so the count appears under its alias n.
    TktSQLBuildTable *sub = designer->AddTable("(SELECT deptno, count(*) AS n FROM emp GROUP BY deptno)");
    EXPECT_EQ(sub->Columns(), QStringList({"*", "deptno", "n"}));
}

// Each design is written as a statement and run, then that statement is read into a fresh design,
// written again and run again. Comparing rows and not texts leaves the designer free in its
// wording.
TEST_F(SQLDesigner, GeneratedStatementsRunAndReadBackToTheSameRows)
{
    struct Case {
        const char *name;
        std::function<void(SQLDesigner &)> build;
        QStringList expected;
        bool ordered;
    };
    const Case cases[] = {
        {"inner join with a sort",
         [](SQLDesigner &t) {
             auto *a = t.designer->AddTable("emp");
             auto *b = t.designer->AddTable("dept");
             t.join(a, "deptno", b, "deptno");
             t.setRow(1, row("a.ename"));
             // Sorted by department, yet the case is marked as not ordered: ALLEN and WARD are
             // both in SALES, and the server may return those two either way round.
             t.setRow(2, row("b.dname", {}, true, "降順", "1"));
         },
         {"ALLEN|SALES", "KING|ACCOUNTING", "SMITH|RESEARCH", "WARD|SALES"}, false},
        {"left outer join keeps employees without a department",
         [](SQLDesigner &t) {
             auto *a = t.designer->AddTable("emp");
             auto *b = t.designer->AddTable("dept");
             // NOBODY has no department and an inner join would drop the row; here it stays with
             // an empty second field.
             t.join(a, "deptno", b, "deptno", jtLeftOuter);
             t.setRow(1, row("a.ename"));
             t.setRow(2, row("b.dname"));
         },
         {"ALLEN|SALES", "KING|ACCOUNTING", "NOBODY|", "SMITH|RESEARCH", "WARD|SALES"}, false},
        {"right outer join keeps departments without employees",
         [](SQLDesigner &t) {
             auto *a = t.designer->AddTable("emp");
             auto *b = t.designer->AddTable("dept");
             // OPERATIONS has no employee, so it is the row that only the right join brings.
             t.join(a, "deptno", b, "deptno", jtRightOuter);
             t.setRow(1, row("b.dname"));
             t.setRow(2, row("a.ename"));
         },
         {"ACCOUNTING|KING", "OPERATIONS|", "RESEARCH|SMITH", "SALES|ALLEN", "SALES|WARD"}, false},
        {"three boxes, an outer join and a condition",
         [](SQLDesigner &t) {
             auto *a = t.designer->AddTable("dept");
             auto *b = t.designer->AddTable("proj");
             auto *c = t.designer->AddTable("emp");
             // The projects may be missing, so ACCOUNTING stays with an empty field. SALES has two
             // projects and two employees and gives four rows.
             t.join(a, "deptno", b, "deptno", jtLeftOuter);
             t.join(c, "deptno", a, "deptno");
             t.setRow(1, row("a.dname"));
             t.setRow(2, row("b.pname"));
             t.setRow(3, row("c.ename"));
             // The row is not shown and serves only as a condition. SMITH earns 800 and falls out,
             // and RESEARCH with him.
             t.setRow(4, row("c.sal", {}, false, {}, {}, {}, "BETWEEN 1000 AND 6000"));
         },
         {"ACCOUNTING||KING", "SALES|Y|ALLEN", "SALES|Y|WARD", "SALES|Z|ALLEN", "SALES|Z|WARD"}, false},
        {"conditions with an OR",
         [](SQLDesigner &t) {
             t.designer->AddTable("emp");
             t.setRow(1, row("a.ename", {}, true, "昇順", "1"));
             t.setRow(2, row("a.deptno", {}, false, {}, {}, {}, "= 10 OR a.deptno = 20"));
             // Of departments 10 and 20 there are KING with 5000 and SMITH with 800, so only KING
             // passes.
             t.setRow(3, row("a.sal", {}, false, {}, {}, {}, "> 900"));
         },
         {"KING"}, true},
        {"grouping with a count and a HAVING",
         [](SQLDesigner &t) {
             t.designer->AddTable("emp");
             t.setRow(1, row("a.deptno", {}, true, "昇順", "1", "GROUP BY"));
             t.setRow(2, row("*", "n", true, {}, {}, "COUNT"));
             // The condition belongs to a row with an aggregate. Department 20 adds up to 800 and
             // the employees without one to 100, so both groups fall away; 30 gives 1600 + 1250 =
             // 2850.
             t.setRow(3, row("a.sal", {}, true, {}, {}, "SUM", "> 1000"));
         },
         {"10|1|5000", "30|2|2850"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one designer and one grid, so both are emptied first. The next case then
        // starts again with alias a and row 1.
        designer->Clear();
        grid->Clear();
        c.build(*this);
        designer->DesignToSQL();
        const QString generated = text();
        EXPECT_EQ(designer->SaveSQL(), generated);
        EXPECT_EQ(rows(generated, c.ordered), c.expected) << generated.toStdString();
        // The text read back into a design and written again means the same.
        roundTrip(generated + QStringLiteral("\r\n"));
        // Checks the second text, the one written from the design that was read back.
        EXPECT_EQ(rows(text(), c.ordered), c.expected) << text().toStdString();
    }
}

TEST_F(SQLDesigner, ReadsTheSampleBackIntoBoxesJoinsAndRows)
{
    roundTrip("SELECT a.ename, b.dname FROM emp a, dept b WHERE a.deptno = b.deptno ORDER BY b.dname DESC");
    ASSERT_EQ(designer->Tables().size(), 2);
    EXPECT_EQ(designer->Tables()[0]->Alias(), "a");
    EXPECT_EQ(designer->Tables()[1]->TableName(), "dept");
    ASSERT_EQ(designer->Connects().size(), 1);
    EXPECT_EQ(designer->Connects()[0]->JoinType(), jtInner);
    // The second item takes the second row: shown, and sorted in descending order with priority 1,
    // both taken from the ORDER BY.
    EXPECT_EQ(grid->Rows(2).mid(0, 5), QStringList({"b.dname", "", "1", "降順", "1"}));

    struct Case {
        const char *text;
        TktSQLBuildJoinType type;
    };
    // The type is told from the side of the condition's first column and not from the order of the
    // tables. In the last text dept comes first and is joined with RIGHT JOIN, but the condition
    // starts at a and b may be missing, so it reads as a left join.
    for (const Case &c : {Case{"SELECT * FROM emp a, dept b WHERE a.deptno(+) = b.deptno", jtRightOuter},
                          Case{"SELECT * FROM emp a, dept b WHERE a.deptno = b.deptno(+)", jtLeftOuter},
                          Case{"SELECT * FROM emp a LEFT JOIN dept b ON a.deptno = b.deptno", jtLeftOuter},
                          Case{"SELECT * FROM dept b RIGHT JOIN emp a ON a.deptno = b.deptno", jtLeftOuter}}) {
        SCOPED_TRACE(c.text);
        roundTrip(c.text);
        ASSERT_EQ(designer->Connects().size(), 1);
        EXPECT_EQ(designer->Connects()[0]->JoinType(), c.type);
    }

    // AS before an alias belongs to neither the table nor the item.
    roundTrip("SELECT x.ename AS n FROM emp AS x");
    ASSERT_EQ(designer->Tables().size(), 1);
    EXPECT_EQ(designer->Tables()[0]->TableName(), "emp");
    EXPECT_EQ(designer->Tables()[0]->Alias(), "x");
    EXPECT_EQ(grid->Rows(1).mid(0, 2), QStringList({"x.ename", "n"}));

    // An aggregate is split up: its argument becomes the item and its name goes in upper case into
    // the group cell. The AND inside BETWEEN does not end a condition, and EXISTS has no column,
    // so it fills the condition cell alone.
    roundTrip("SELECT count(*) n FROM emp WHERE sal BETWEEN 1 AND 2 AND EXISTS (SELECT 1 FROM dept)");
    EXPECT_EQ(grid->Rows(1), QStringList({"*", "n", "1", "", "", "COUNT", ""}));
    EXPECT_EQ(grid->Rows(2), QStringList({"sal", "", "", "", "", "", "BETWEEN 1 AND 2"}));
    EXPECT_EQ(grid->Rows(3), QStringList({"", "", "", "", "", "", "EXISTS (SELECT 1 FROM dept)"}));
    EXPECT_TRUE(text().contains("COUNT(*) n"));
}

TEST_F(SQLDesigner, TextItCannotHoldIsRefusedAndLeftAsItWas)
{
    for (const QString &sql : {QStringLiteral("SELECT ename FROM emp UNION SELECT dname FROM dept"),
                               QStringLiteral("WITH x AS (SELECT 1) SELECT * FROM x"),
                               QStringLiteral("SELECT rank() OVER (ORDER BY sal) FROM emp"),
                               QStringLiteral("SELECT * FROM emp a FULL JOIN dept b ON a.deptno = b.deptno")}) {
        SCOPED_TRACE(sql.toStdString());
        // A box is put in first to show that a refusal also clears the design that was there; it
        // would no longer match the text.
        designer->AddTable("emp");
        memo->SetText(sql);
        const int before = int(sink.requests().size());
        // The user has been told by the message box, so the exception that follows is the silent
        // kind that only stops the action.
        EXPECT_THROW(designer->SQLToDesign(), EAbort);
        ASSERT_EQ(int(sink.requests().size()), before + 1);
        EXPECT_EQ(sink.last().Text, kRefused);
        EXPECT_EQ(text(), sql);
        EXPECT_TRUE(designer->Tables().isEmpty());
        // The same text is not refused twice.
        designer->SQLToDesign();
        EXPECT_EQ(int(sink.requests().size()), before + 1);
    }
}

// Statements read into the designer and written back: each is either refused with the
// message and left as it was, or written back as a statement that does the same (the
// same rows, or for a change of data the same table afterwards).
TEST_F(SQLDesigner, AStatementReadAndWrittenBackDoesTheSameOrIsRefused)
{
    const struct {
        const char *name;
        const char *text;
        const char *observe; // what a statement that changes data is judged by
    } cases[] = {
        {"a comparison of two columns of one box beside an outer join",
         "SELECT e.ename, d.dname FROM emp e LEFT JOIN dept d ON e.deptno = d.deptno WHERE e.sal > e.deptno", ""},
        {"a comparison of two columns of one box", "SELECT e.ename FROM emp e WHERE e.sal > e.deptno", ""},
        {"two boxes of one table", "SELECT e.ename FROM emp e, emp f WHERE e.empno = f.empno AND f.sal > f.deptno", ""},
        {"OR beside AND", "SELECT e.ename FROM emp e WHERE e.deptno = 30 OR e.sal > 1000 AND e.empno < 3", ""},
        {"OR in brackets beside AND", "SELECT e.ename FROM emp e WHERE (e.deptno = 30 OR e.sal > 1000) AND e.empno < 3", ""},
        {"NOT", "SELECT e.ename FROM emp e WHERE NOT e.sal > 1000", ""},
        {"BETWEEN beside AND", "SELECT e.ename FROM emp e WHERE e.sal BETWEEN 1000 AND 3000 AND e.deptno = 30", ""},
        {"a sub-query with AND", "SELECT e.ename FROM emp e WHERE e.sal IN (SELECT sal FROM emp WHERE deptno = 30 AND sal > 1300)", ""},
        {"LIMIT", "SELECT e.ename FROM emp e ORDER BY e.ename LIMIT 2", ""},
        {"LIMIT and OFFSET", "SELECT e.ename FROM emp e ORDER BY e.ename LIMIT 2 OFFSET 1", ""},
        {"FETCH", "SELECT e.ename FROM emp e ORDER BY e.ename FETCH FIRST 2 ROWS ONLY", ""},
        {"DISTINCT", "SELECT DISTINCT e.deptno FROM emp e", ""},
        {"NULLS LAST", "SELECT e.ename, e.deptno FROM emp e ORDER BY e.deptno DESC NULLS LAST", ""},
        {"a sort by the item of an alias", "SELECT e.ename AS nm FROM emp e ORDER BY e.ename DESC", ""},
        {"a grouped HAVING with OR",
         "SELECT e.deptno, count(*) FROM emp e GROUP BY e.deptno HAVING count(*) > 1 OR e.deptno = 10", ""},
        {"a second statement", "SELECT e.ename FROM emp e WHERE e.sal > 1000; SELECT 1", ""},
        {"FOR UPDATE", "SELECT e.ename FROM emp e FOR UPDATE", ""},
        {"UPDATE with FROM",
         "UPDATE emp SET sal = sal + 1 FROM dept WHERE emp.deptno = dept.deptno AND dept.dname = 'SALES'",
         "SELECT empno, sal FROM emp"},
        {"UPDATE with RETURNING", "UPDATE emp SET sal = 0 WHERE empno = 1 RETURNING empno", "SELECT empno, sal FROM emp"},
        {"DELETE with USING", "DELETE FROM emp USING dept WHERE emp.deptno = dept.deptno AND dept.dname = 'SALES'",
         "SELECT empno FROM emp"},
        {"INSERT of a query", "INSERT INTO dept SELECT deptno + 100, dname FROM dept", "SELECT deptno, dname FROM dept"},
        {"INSERT with ON CONFLICT", "INSERT INTO dept (deptno, dname) VALUES (10, 'X') ON CONFLICT DO NOTHING",
         "SELECT deptno, dname FROM dept"},
    };
    TDBConnection *session = conn->MainConnection();
    // What a statement does: its rows, or the rows of Observe after it (undone again).
    const auto effect = [&](const QString &sql, const QString &observe, bool ordered) {
        // A query is judged by its own rows, so it needs no transaction.
        if (observe.isEmpty())
            return rows(sql, ordered);
        session->ExecSQL(QStringLiteral("BEGIN"));
        // The guard undoes the change even when the statement or the query after it throws, so
        // each case starts from the same tables.
        const auto undo = qScopeGuard([session] { session->ExecSQL(QStringLiteral("ROLLBACK")); });
        session->ExecSQL(sql);
        // Runs on the same session, which is why it sees the change before it is undone. The
        // result is complete before the guard rolls back.
        return rows(observe, false);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sql = QString::fromUtf8(c.text);
        // Rows are compared in their order only if the statement itself asks for one; otherwise
        // both results are sorted.
        const bool ordered = sql.contains(QStringLiteral("ORDER BY"));
        designer->Clear();
        grid->Clear();
        memo->SetText(sql);
        const int boxes = int(sink.requests().size());
        bool refused = false;
        try {
            designer->SQLToDesign();
        } catch (const EAbort &) {
            refused = true;
        }
        // A refusal shows as an exception or as a new message. Either way there must be one
        // message, the old text must be untouched and no box may be left. The case then ends,
        // since there is nothing to write back.
        if (refused || int(sink.requests().size()) > boxes) {
            ASSERT_EQ(int(sink.requests().size()), boxes + 1);
            EXPECT_EQ(sink.last().Text, kRefused);
            EXPECT_EQ(text(), sql);
            EXPECT_TRUE(designer->Tables().isEmpty());
            continue;
        }
        // Taken from the original text before the designer writes over the memo.
        const QStringList before = effect(sql, QString::fromUtf8(c.observe), ordered);
        // Any change in the designer writes the design.
        designer->DesignToSQL();
        EXPECT_EQ(effect(text(), QString::fromUtf8(c.observe), ordered), before) << text().toStdString();
    }
}

TEST_F(SQLDesigner, EditedTextGreysTheBoxesUntilItIsReadBack)
{
    designer->AddTable("emp");
    designer->DesignToSQL();
    EXPECT_TRUE(designer->Tables()[0]->isEnabled());
    // The text no longer comes from the design, so the boxes show something outdated. UpdateStale
    // compares the two and disables the boxes until the text is read again.
    memo->SetText("SELECT d.dname FROM dept d");
    designer->UpdateStale();
    EXPECT_FALSE(designer->Tables()[0]->isEnabled());
    designer->SQLToDesign();
    ASSERT_EQ(designer->Tables().size(), 1);
    EXPECT_EQ(designer->Tables()[0]->TableName(), "dept");
    EXPECT_TRUE(designer->Tables()[0]->isEnabled());
    // Text without a statement of the five kinds leaves nothing to design.
    memo->SetText("VACUUM emp");
    // No refusal here: the designer is left empty, and the grid goes back to its headings and one
    // blank row.
    designer->SQLToDesign();
    EXPECT_TRUE(designer->Tables().isEmpty());
    EXPECT_EQ(designer->SQLType(), sqltNone);
    EXPECT_EQ(grid->RowCount(), 2);
}

TEST_F(SQLDesigner, ATableDroppedMeanwhileIsReportedOnGeneration)
{
    ASSERT_TRUE(db->exec("CREATE TABLE gone(id int)"));
    designer->AddTable("emp");
    designer->AddTable("gone");
    // Written once while both tables exist, so that the check further down meets a table that was
    // there before.
    designer->DesignToSQL();
    const int before = int(sink.requests().size());
    ASSERT_TRUE(db->exec("DROP TABLE gone"));
    // The change makes the designer write a new statement. The table gone was added second and so
    // has the alias b.
    setRow(1, row("b.id"));
    designer->DesignToSQL();
    ASSERT_EQ(int(sink.requests().size()), before + 1);
    EXPECT_TRUE(sink.last().Text.contains("gone"));
    // The report does not stop the writing: the statement still names the missing table.
    EXPECT_TRUE(text().contains("gone b"));
    // The same missing table is not reported a second time.
    designer->DesignToSQL();
    EXPECT_EQ(int(sink.requests().size()), before + 1);

    // A session whose transaction has failed cannot check; the statement is still written.
    designer->AddTable("proj");
    TDBConnection *session = conn->MainConnection();
    session->ExecSQL("BEGIN");
    // The division by zero puts the transaction into its failed state, in which the server refuses
    // every query until the rollback. The check for missing tables fails with the rest.
    EXPECT_ANY_THROW(session->ExecSQL("SELECT 1 / 0"));
    setRow(2, row("c.pname"));
    designer->DesignToSQL();
    EXPECT_TRUE(text().contains("c.pname")) << text().toStdString();
    // Ends the failed transaction, so that the session can be used again when the fixture is taken
    // down.
    session->ExecSQL("ROLLBACK");
}

TEST_F(SQLDesigner, RenamingAnAliasFollowsInItemsAndConditionsOnly)
{
    TktSQLBuildTable *a = designer->AddTable("emp");
    designer->AddTable("dept");
    setRow(1, row("a.ename"));
    setRow(2, row("ab.id"));
    // Holds the alias as a qualifier twice and once inside a literal; only the two qualifiers may
    // change.
    setRow(3, row("a.sal", {}, false, {}, {}, {}, "> a.empno AND a.ename <> 'a.x'"));
    // Setting the text is enough: the edit field passes the new alias on to the rows and has the
    // statement written again, so there is no call to DesignToSQL here.
    a->AliasEdit()->setText("x");
    EXPECT_EQ(grid->Cells(dgItem, 1), "x.ename");
    EXPECT_EQ(grid->Cells(dgItem, 2), "ab.id");
    EXPECT_EQ(grid->Cells(dgItem, 3), "x.sal");
    EXPECT_EQ(grid->Cells(dgCondition, 3), "> x.empno AND x.ename <> 'a.x'");
    EXPECT_TRUE(text().contains("emp x"));
    // An empty field makes the table name the qualifier.
    a->AliasEdit()->setText(QString());
    EXPECT_EQ(grid->Cells(dgItem, 1), "emp.ename");
}

TEST_F(SQLDesigner, GridEditsAddRowsAndFreeingABoxRemovesItsRows)
{
    TktSQLBuildTable *a = designer->AddTable("emp");
    designer->AddTable("dept");
    // Counted from 0 the list holds the star, empno and ename, so this selects ename.
    a->ItemList()->item(2)->setSelected(true);
    designer->AddSelectedColumns(a, false);
    EXPECT_EQ(grid->Rows(1).mid(0, 3), QStringList({"a.ename", "", "1"}));
    // The headings, the new row and one empty row behind it, which is kept ready for the next
    // entry.
    EXPECT_EQ(grid->RowCount(), 3);
    // Typing into the empty last row turns it into a real one: it is marked as shown and another
    // empty row is added below.
    grid->SetEditText(dgAlias, 2, "lit");
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Cells(dgShow, 2), "1");
    grid->SetEditText(dgItem, 3, "b.dname");
    EXPECT_EQ(grid->RowCount(), 5);
    // Row 1 came from this box and is removed, and the rows below move up by one. The row with
    // only an alias belongs to no box and stays.
    delete a;
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Cells(dgItem, 1), "");
    EXPECT_EQ(grid->Cells(dgAlias, 1), "lit");
    EXPECT_EQ(grid->Cells(dgItem, 2), "b.dname");
    EXPECT_FALSE(text().contains("emp"));

    QStringList picks;
    // The handler is called directly, as the grid would when a list opens. It offers only the
    // columns of the box that is left.
    grid->OnGetPickListitems(grid.get(), dgItem, 1, picks);
    EXPECT_EQ(picks, QStringList({"b.*", "b.deptno", "b.dname"}));
    picks.clear();
    grid->OnGetPickListitems(grid.get(), dgSort, 1, picks);
    EXPECT_EQ(picks, QStringList({"", "昇順", "降順"}));

    // A change of the statement type starts an empty design, so boxes, rows and text all go.
    designer->SetSQLType(sqltInsert);
    EXPECT_TRUE(designer->Tables().isEmpty());
    // Only the columns an INSERT uses can be edited.
    for (const auto &[col, editable] : {std::pair{int(dgItem), true}, {int(dgAlias), true}, {int(dgSort), false},
                                        {int(dgCondition), false}}) {
        bool can = true;
        // Choosing a cell switches editing for the whole grid on or off through its options. The
        // check therefore follows each call before the next column is chosen.
        grid->OnSelectCell(grid.get(), col, 1, can);
        EXPECT_EQ(bool(grid->Options() & goEditing), editable) << col;
    }
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_TRUE(text().isEmpty());
    // An INSERT has no aliases; the column holds the values instead, and its heading changes to 値,
    // value.
    EXPECT_EQ(grid->Cells(dgAlias, 0), "値");
}

TEST_F(SQLDesigner, StaysQuickOnLargeDesignsAndLongStatements)
{
    QStringList ddl;
    // Every table has the columns ref, id and w to join by and a text column numbered after the
    // table, such as v7 in big7.
    for (int i = 0; i < 30; ++i)
        ddl.append(QStringLiteral("CREATE TABLE big%1(id int PRIMARY KEY, ref int, v%1 text, w int);").arg(i));
    ASSERT_TRUE(db->exec(ddl.join(' ')));
    QList<TktSQLBuildTable *> boxes;
    for (int i = 0; i < 30; ++i)
        boxes.append(designer->AddTable(QStringLiteral("big%1").arg(i)));
    // Box i joins box 7i + 1, both modulo 30, so box 5 goes to box 6; no box meets itself, because
    // 6i + 1 is odd and 30 is even. From i = 30 on the pairs repeat, and those ten use w in place
    // of id to differ from the first.
    for (int i = 0; i < 40; ++i)
        join(boxes[i % 30], "ref", boxes[(i * 7 + 1) % 30], i < 30 ? "id" : "w", i % 5 == 0 ? jtLeftOuter : jtInner);
    for (int i = 0; i < 30; ++i)
        setRow(i + 1, row(boxes[i]->Alias() + QStringLiteral(".v%1").arg(i)));
    designer->DesignToSQL();
    // Writing the statement again after a change asks the server at most once (whether the
    // tables still exist), however many tables the design holds; bench_sqldesigner measures
    // it beside a plain text editor taking the same text (goal 20 ms).
    TDBConnection *session = conn->MainConnection();
    for (int i = 0; i < 10; ++i) {
        // A new condition on every pass makes the statement different each time, so it really has
        // to be written again.
        grid->SetCells(dgCondition, 1, QStringLiteral("<> 'x%1'").arg(i));
        const QStringList sent = testsupport::StatementsSent(*session, [&] { designer->DesignToSQL(); });
        EXPECT_LE(sent.size(), 1) << sent.join(u'\n').toStdString();
    }
    // The tables are empty, so no rows can come. The point is that the server accepts a statement
    // with 30 tables and 40 joins.
    EXPECT_EQ(rows(text(), false), QStringList());

    // A 200-line SELECT of the same tables read back.
    QStringList lines{"SELECT"};
    // The 120 items go round the 30 tables four times; the aliases c0 to c119 keep them apart.
    for (int i = 0; i < 120; ++i)
        lines.append(QStringLiteral("  t%1.v%1 c%2,").arg(i % 30).arg(i));
    // Ends the list without a comma, as the line on t0.w further down ends the chain of ANDs.
    lines.append("  t0.id");
    lines.append("FROM");
    for (int i = 0; i < 30; ++i)
        lines.append(QStringLiteral("  big%1 t%1%2").arg(i).arg(i < 29 ? "," : ""));
    lines.append("WHERE");
    for (int i = 0; i < 40; ++i)
        lines.append(QStringLiteral("  t%1.ref = t%2.id AND").arg(i % 30).arg((i * 7 + 1) % 30));
    lines.append("  t0.w > 0");
    // The parts so far make 195 lines: 122 with SELECT and the items, 31 with FROM and 42 with
    // WHERE. Five more items go in right after SELECT.
    while (lines.size() < 200)
        lines.insert(1, "  t1.w,");
    memo->SetText(lines.join("\r\n"));
    // The columns of the 30 tables are read with one statement, not one per table;
    // bench_sqldesigner measures the read-back beside the server's EXPLAIN (goal 50 ms).
    const QStringList read = testsupport::StatementsSent(*session, [&] { designer->SQLToDesign(); });
    EXPECT_EQ(read.size(), 1) << read.join(u'\n').toStdString();
    EXPECT_EQ(designer->Tables().size(), 30);
    // The last ten conditions repeat the first ten word for word. They are not merged, so all 40
    // become joins.
    EXPECT_EQ(designer->Connects().size(), 40);
}

} // namespace
