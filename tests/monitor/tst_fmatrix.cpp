// The matrix window against the test server: what selected objects reference and what
// references them, the columns of tables and indexes, and the workbook read back.
#include "monitorfixture.h"

#include "connection/objlistitem.h"
#include "controls/ktgrid.h"
#include "core/ktconst.h"
#include "core/ktoptions.h"
#include "monitor/fmatrix.h"
#include "support/xlsxread.h"

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// The bodies of mx_g are written with RETURN, so the server records which tables they use; a body
// given as a string, as in mx_f, leaves no such record. One table name holds a quote and a %1,
// which would upset an unescaped literal or a text filled in by arg(). The loop makes four tables
// that differ just in their number, each with an index and a view.
const char *const kMatrixSQL = R"SQL(
SET client_min_messages = warning;
DROP SCHEMA IF EXISTS mx CASCADE;
CREATE SCHEMA mx;
CREATE SEQUENCE mx.seq;
CREATE TABLE mx.mx_a (id integer PRIMARY KEY, name text, n integer DEFAULT nextval('mx.seq'));
CREATE TABLE mx.mx_b (id integer PRIMARY KEY, name varchar(20), "Code" text);
CREATE INDEX mx_b_name ON mx.mx_b (name);
CREATE VIEW mx.mx_v AS SELECT a.id, b.name FROM mx.mx_a a JOIN mx.mx_b b ON b.id = a.id;
CREATE FUNCTION mx.mx_trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
CREATE TRIGGER mx_t BEFORE INSERT ON mx.mx_a FOR EACH ROW EXECUTE FUNCTION mx.mx_trg();
CREATE FUNCTION mx.mx_f(x integer) RETURNS integer LANGUAGE sql AS 'SELECT x';
CREATE FUNCTION mx.mx_g(x integer) RETURNS bigint LANGUAGE sql RETURN (SELECT count(*) FROM mx.mx_a);
CREATE FUNCTION mx.mx_g(x text) RETURNS bigint LANGUAGE sql RETURN (SELECT count(*) FROM mx.mx_b);
CREATE TABLE mx."表'あ%1" (id integer);
CREATE VIEW mx."見る" AS SELECT id FROM mx."表'あ%1";
DO $$ BEGIN FOR i IN 1..4 LOOP
  EXECUTE format('CREATE TABLE mx.rep%s (id integer PRIMARY KEY, v text)', i);
  EXECUTE format('CREATE INDEX rep%s_ix ON mx.rep%s (v)', i, i);
  EXECUTE format('CREATE VIEW mx.rep%s_view AS SELECT v FROM mx.rep%s', i, i);
END LOOP; END $$;
)SQL";

// A test picks objects in the connection window with select(), opens the matrix with open() and
// reads the grid through the label helpers. Grid cells are addressed by column first, then row;
// rows 0 and 1 and columns 0 and 1 are headers.
class Matrix : public MonitorTest {
protected:
    // The schema is there before the logon, so the connection window's tree shows it.
    void SetUp() override
    {
        ASSERT_TRUE(db->exec(QString::fromUtf8(kMatrixSQL)));
        MonitorTest::SetUp();
    }
    void select(const QStringList &Names)
    {
        // Only schema mx is asked for, so equal names elsewhere do not get in the way.
        ASSERT_TRUE(showObjects(conn, {u"mx"_s}));
        conn->lstObject->clearSelection();
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = conn->lstObject->topLevelItem(i);
            // Each row with a matching name is selected, so a name shared by overloads picks them
            // all. A name that is not in the list is passed over in silence.
            if (Names.contains(it->text(0)))
                it->setSelected(true);
        }
    }
    TfrmMatrix *open()
    {
        // The count before the action tells a new window from one left by an earlier call. The
        // result is nullptr unless exactly one was added, so callers assert it first.
        const qsizetype before = windowsOf<TfrmMatrix>().size();
        conn->findChild<QAction *>(u"actMatrix"_s)->trigger();
        const QList<TfrmMatrix *> list = windowsOf<TfrmMatrix>();
        return list.size() == before + 1 ? list.last() : nullptr;
    }
    // Column labels (row 1) from column 2 on.
    static QStringList columnLabels(const TfrmMatrix *w)
    {
        QStringList labels;
        for (int c = 2; c < w->grdMatrix->ColCount(); ++c)
            labels << w->grdMatrix->Cells(c, 1);
        return labels;
    }
    static int columnOf(const TfrmMatrix *w, const QString &Label)
    {
        // A label that is missing gives -1 + 2 = 1, a header column and not a negative number. A
        // caller that needs to know has to check for at least 2.
        return int(columnLabels(w).indexOf(Label)) + 2;
    }
    static int rowOf(const TfrmMatrix *w, const QString &Label)
    {
        // The first matching row counts, and -1 means that there is none.
        for (int r = 2; r < w->grdMatrix->RowCount(); ++r)
            if (w->grdMatrix->Cells(0, r) == Label)
                return r;
        return -1;
    }
};

TEST_F(Matrix, WhatReferencesTheSelectedTables)
{
    select({u"mx_a"_s, u"mx_b"_s});
    TfrmMatrix *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowTitle().startsWith(u"マトリックス表 - "_s));
    // The window opens on the page that shows what references the selection, so no page has to be
    // chosen here.
    EXPECT_EQ(w->pagMatrix->currentWidget(), w->tabObject2);
    const QStringList labels = columnLabels(w);
    // One column for the view that uses both, the trigger under its table; the tables
    // themselves (their column defaults) have no column.
    EXPECT_EQ(labels.count(u"mx_v"_s), 1) << labels.join(u',').toStdString();
    // A trigger is labelled with its table and its own name, joined by a dot.
    EXPECT_TRUE(labels.contains(u"mx_a.mx_t"_s)) << labels.join(u',').toStdString();
    EXPECT_FALSE(labels.contains(u"mx_a"_s));
    EXPECT_FALSE(labels.contains(u"mx_b"_s));
    const int view = columnOf(w, u"mx_v"_s);
    EXPECT_EQ(w->grdMatrix->Cells(view, rowOf(w, u"mx_a"_s)), u"○"_s);
    EXPECT_EQ(w->grdMatrix->Cells(view, rowOf(w, u"mx_b"_s)), u"○"_s);
    // Row 0 holds the schema of a column and row 1 its label, with the type of the object attached
    // to the label cell.
    EXPECT_EQ(w->grdMatrix->Cells(view, 0), u"mx"_s);
    EXPECT_EQ(w->grdMatrix->Objects(view, 1).toInt(), otView);
    // The trigger belongs to mx_a alone, so its cell in the row of mx_b is empty.
    EXPECT_EQ(w->grdMatrix->Cells(columnOf(w, u"mx_a.mx_t"_s), rowOf(w, u"mx_b"_s)), QString());
    // The columns stand in code-unit order of schema and label.
    QStringList keys;
    for (int c = 2; c < w->grdMatrix->ColCount(); ++c)
        keys << w->grdMatrix->Cells(c, 0) + u'\t' + w->grdMatrix->Cells(c, 1);
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
}

// The schemas above the columns stand in the grid's first row, a header of its own: they
// are drawn turned upwards like the labels below them, each whole in its cell.
TEST_F(Matrix, TheSchemaHeadersAreTurnedAndWhole)
{
    ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS mx_rather_long_schema CASCADE; CREATE SCHEMA mx_rather_long_schema;"
                         "CREATE VIEW mx_rather_long_schema.uses_a AS SELECT id FROM mx.mx_a"_s));
    // Set up before the frame is shown, so that a logon dialog coming up with it is dismissed and
    // does not hold up the test.
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    select({u"mx_a"_s});
    TfrmMatrix *w = open();
    ASSERT_NE(w, nullptr);
    // Makes the window large enough for the column to be in view, and the event loop then carries
    // out the layout before positions are read.
    w->SubWindow()->resize(1000, 700);
    QCoreApplication::processEvents();
    const int column = columnOf(w, u"uses_a"_s);
    ASSERT_GE(column, 2);
    const QString schema = u"mx_rather_long_schema"_s;
    ASSERT_EQ(w->grdMatrix->Cells(column, 0), schema);

    QHeaderView *header = w->grdMatrix->horizontalHeader();
    // The header counts its sections without the fixed columns, so their number is taken off the
    // grid column.
    const int section = column - w->grdMatrix->FixedCols();
    const QRect cell(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height());
    // A cell partly out of view would be missing from the picture taken below.
    ASSERT_TRUE(header->viewport()->rect().contains(cell));
    const QImage image = header->viewport()->grab().toImage();
    // The picture is in device pixels, the cell in logical ones. At a ratio of 2 the point (10, 4)
    // is read from pixel (20, 8).
    const qreal ratio = image.devicePixelRatio();
    QRect ink;
    // Grows a rectangle around the dark pixels of the cell, those with a grey value under 100,
    // which gives the extent of the drawn text.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (qGray(image.pixel(int(x * ratio), int(y * ratio))) < 100)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    // The length of the text when written flat. Turned, it becomes the height of the ink; a fifth
    // is allowed for the blank edges of the letters, so a length of 150 asks for at least 120.
    const int advance = header->fontMetrics().horizontalAdvance(schema);
    // The text runs upwards over its whole length, inside the cell and clear of its top.
    EXPECT_GE(ink.height(), advance * 8 / 10) << "ink " << ink.width() << "x" << ink.height() << ", text " << advance;
    EXPECT_LT(ink.width(), cell.width());
    // Ink touching the top edge would mean that the end of the text is cut off.
    EXPECT_GT(ink.top(), cell.top());
}

TEST_F(Matrix, WhatTheSelectedViewAndFunctionReference)
{
    select({u"mx_v"_s, u"mx_a"_s});
    TfrmMatrix *w = open();
    ASSERT_NE(w, nullptr);
    // Choosing the page is what fills the grid with its content.
    w->pagMatrix->setCurrentWidget(w->tabObject1);
    const QStringList labels = columnLabels(w);
    // The view is read through its rewrite rule; it has no column of its own.
    EXPECT_TRUE(labels.contains(u"mx_a"_s)) << labels.join(u',').toStdString();
    // mx_b was not selected; it is here because the view joins it.
    EXPECT_TRUE(labels.contains(u"mx_b"_s)) << labels.join(u',').toStdString();
    EXPECT_FALSE(labels.contains(u"mx_v"_s));
    EXPECT_EQ(w->grdMatrix->Cells(columnOf(w, u"mx_b"_s), rowOf(w, u"mx_v"_s)), u"○"_s);
    // The table's column default references the sequence.
    EXPECT_EQ(w->grdMatrix->Cells(columnOf(w, u"seq"_s), rowOf(w, u"mx_a"_s)), u"○"_s);
}

TEST_F(Matrix, WhatReferencesTheSelectedFunction)
{
    select({u"mx_trg"_s});
    TfrmMatrix *w = open();
    ASSERT_NE(w, nullptr);
    // A single object is selected, so its row is the first below the two header rows. The label
    // goes on with the arguments, so just the seven characters of the name and the bracket are
    // compared.
    ASSERT_EQ(w->grdMatrix->Cells(0, 2).left(7), u"mx_trg("_s);
    EXPECT_EQ(w->grdMatrix->Cells(columnOf(w, u"mx_a.mx_t"_s), 2), u"○"_s);
    EXPECT_EQ(w->grdMatrix->Objects(columnOf(w, u"mx_a.mx_t"_s), 1).toInt(), otTrigger);
}

TEST_F(Matrix, OverloadsAreToldApartByTheirArguments)
{
    select({u"mx_g"_s});
    TfrmMatrix *w = open();
    ASSERT_NE(w, nullptr);
    w->pagMatrix->setCurrentWidget(w->tabObject1);
    // The arguments appear under the server's short type names, so the parameter declared integer
    // reads int4.
    const int byInt = rowOf(w, u"mx_g(int4)"_s);
    const int byText = rowOf(w, u"mx_g(text)"_s);
    ASSERT_GE(byInt, 0);
    ASSERT_GE(byText, 0);
    // Each overload has to be marked under the table its own body reads and not under the other's.
    // Looking functions up by name alone would mark both.
    EXPECT_EQ(w->grdMatrix->Cells(columnOf(w, u"mx_a"_s), byInt), u"○"_s);
    EXPECT_NE(w->grdMatrix->Cells(columnOf(w, u"mx_b"_s), byInt), u"○"_s);
    EXPECT_EQ(w->grdMatrix->Cells(columnOf(w, u"mx_b"_s), byText), u"○"_s);
    EXPECT_NE(w->grdMatrix->Cells(columnOf(w, u"mx_a"_s), byText), u"○"_s);
}

TEST_F(Matrix, NamesWithQuotesAndJapaneseTextAreFound)
{
    select({u"表'あ%1"_s, u"見る"_s});
    TfrmMatrix *w = open();
    ASSERT_NE(w, nullptr);
    // The view and its table are checked from both sides, since each page looks the names up in
    // its own way.
    EXPECT_EQ(w->grdMatrix->Cells(columnOf(w, u"見る"_s), rowOf(w, u"表'あ%1"_s)), u"○"_s);
    w->pagMatrix->setCurrentWidget(w->tabObject1);
    EXPECT_EQ(w->grdMatrix->Cells(columnOf(w, u"表'あ%1"_s), rowOf(w, u"見る"_s)), u"○"_s);
}

// Each step of every page reads all selected objects at once: a larger selection takes no more
// statements than a single table.
TEST_F(Matrix, TheNumberOfStatementsDoesNotGrowWithTheSelection)
{
    // Gives one count for opening the window and one for each page chosen after it. The selection
    // is made before tracing starts, because reading the object list is not what is measured.
    const auto statements = [this](const QStringList &Names) {
        QList<qsizetype> counts;
        select(Names);
        conn->dbsMain.SetTraceEnabled(true);
        conn->dbsMain.ClearTrace();
        TfrmMatrix *w = open();
        counts << conn->dbsMain.TraceTexts().size();
        for (QWidget *page : {w->tabObject1, w->tabObject2, w->tabField}) {
            // Cleared before each page, so that a count belongs to one step alone.
            conn->dbsMain.ClearTrace();
            w->pagMatrix->setCurrentWidget(page);
            counts << conn->dbsMain.TraceTexts().size();
        }
        conn->dbsMain.SetTraceEnabled(false);
        return counts;
    };
    const QList<qsizetype> one = statements({u"mx_a"_s});
    const QList<qsizetype> many = statements({u"mx_a"_s, u"mx_b"_s, u"表'あ%1"_s});
    // Two empty traces would be equal as well, so the first count must show that something was
    // recorded.
    EXPECT_GT(one.first(), 0);
    // Compares step by step, so a rise on one page cannot be hidden by a fall on another.
    EXPECT_EQ(many, one);
}

// What the selection relates to is named by one sub-select per catalog: a sub-select per
// entry made a statement the server planned for seconds once a few thousand entries came.
TEST_F(Matrix, TheStatementsDoNotGrowWithTheSelection)
{
    // Whole words in any case, so a nested (select ...) counts and a name such as selected does
    // not.
    const QRegularExpression select(u"\\bSELECT\\b"_s, QRegularExpression::CaseInsensitiveOption);
    const auto subSelects = [&](const QStringList &Names) {
        // Written with this because the expression above hides the method of the same name.
        this->select(Names);
        conn->dbsMain.SetTraceEnabled(true);
        conn->dbsMain.ClearTrace();
        TfrmMatrix *w = open();
        // The lambda returns a value, where the ASSERT macros cannot be used, so a missing window
        // is noted here and tested again before use.
        EXPECT_NE(w, nullptr);
        if (w)
            w->pagMatrix->setCurrentWidget(w->tabObject1);
        conn->dbsMain.SetTraceEnabled(false);
        qsizetype count = 0;
        // Adds up the selects of all statements traced, from opening the window to filling the
        // page.
        for (const QString &text : conn->dbsMain.TraceTexts())
            count += text.count(select);
        return std::pair{count, w};
    };
    const auto [one, first] = subSelects({u"rep1"_s});
    ASSERT_NE(first, nullptr);
    // The first window is closed and really deleted before the larger selection is measured.
    first->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto [many, w] = subSelects({u"rep1"_s, u"rep2"_s, u"rep3"_s, u"rep4"_s});
    EXPECT_GT(one, 0);
    EXPECT_EQ(many, one);
    // Still each table with its own index and view, and none of the others'.
    ASSERT_NE(w, nullptr);
    w->pagMatrix->setCurrentWidget(w->tabObject2);
    for (int i = 1; i <= 4; ++i) {
        // Row repN may be marked under repN_view and repN_ix alone. For i = 2 that means a mark at
        // j = 2 and empty cells at 1, 3 and 4, so relations read together are still sorted back to
        // their own table.
        const int row = rowOf(w, u"rep%1"_s.arg(i));
        ASSERT_GE(row, 2) << i;
        for (int j = 1; j <= 4; ++j) {
            const QString mark = i == j ? u"○"_s : QString();
            EXPECT_EQ(w->grdMatrix->Cells(columnOf(w, u"rep%1_view"_s.arg(j)), row), mark) << i << " " << j;
            EXPECT_EQ(w->grdMatrix->Cells(columnOf(w, u"rep%1_ix"_s.arg(j)), row), mark) << i << " " << j;
        }
    }
}

TEST_F(Matrix, TheColumnsOfTablesAndAnIndex)
{
    select({u"mx_a"_s, u"mx_b"_s, u"mx_b_name"_s, u"mx_f"_s});
    TfrmMatrix *w = open();
    ASSERT_NE(w, nullptr);
    w->pagMatrix->setCurrentWidget(w->tabField);
    QStringList columns, rows;
    for (int c = 2; c < w->grdMatrix->ColCount(); ++c)
        columns << w->grdMatrix->Cells(c, 0);
    for (int r = 2; r < w->grdMatrix->RowCount(); ++r)
        rows << w->grdMatrix->Cells(0, r) + u':' + w->grdMatrix->Cells(1, r);
    // mx_f was selected too but gets no column on this page.
    EXPECT_EQ(columns, (QStringList{u"mx_a"_s, u"mx_b"_s, u"mx_b_name"_s}));
    // A row stands for a name together with its type. id is integer in both tables and shares one
    // row, while name has two types and so two rows. Code comes first because capitals sort before
    // small letters.
    EXPECT_EQ(rows, (QStringList{u"Code:text"_s, u"id:integer"_s, u"n:integer"_s, u"name:character varying(20)"_s,
                                 u"name:text"_s}));
    // The list starts at grid row 2, so index 1 stands for row 3.
    const int id = rows.indexOf(u"id:integer"_s) + 2;
    // id is the primary key of both tables and bears the double mark; the index on name does not
    // contain it.
    EXPECT_EQ(w->grdMatrix->Cells(2, id), u"◎"_s);
    EXPECT_EQ(w->grdMatrix->Cells(3, id), u"◎"_s);
    EXPECT_EQ(w->grdMatrix->Cells(4, id), QString());
    const int varchar = rows.indexOf(u"name:character varying(20)"_s) + 2;
    EXPECT_EQ(w->grdMatrix->Cells(3, varchar), u"○"_s);
    // The index takes the type of the column it covers, so it is marked in the varchar row.
    EXPECT_EQ(w->grdMatrix->Cells(4, varchar), u"○"_s);
}

TEST_F(Matrix, OnlyAFunctionOnTheColumnPage)
{
    select({u"mx_f"_s});
    TfrmMatrix *w = open();
    ASSERT_NE(w, nullptr);
    // On the object pages the function's row is labelled with its arguments.
    EXPECT_EQ(w->grdMatrix->Cells(0, 2).left(5), u"mx_f("_s);
    w->pagMatrix->setCurrentWidget(w->tabField);
    // With nothing to show, the grid keeps one data row and one data column that hold
    // placeholders.
    EXPECT_EQ(w->grdMatrix->Cells(0, 2), u"(未選択)"_s);
    EXPECT_EQ(w->grdMatrix->Cells(2, 1), u"(該当なし)"_s);
    EXPECT_EQ(w->grdMatrix->Objects(2, 1).toInt(), 41);
}

TEST_F(Matrix, TheGridReadsBackFromItsWorkbook)
{
    select({u"mx_a"_s, u"mx_b"_s});
    TfrmMatrix *w = open();
    ASSERT_NE(w, nullptr);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"MATRIX.xlsx"_s);
    WriteMatrixWorkbook(file, dir.filePath(u"ktmatrix.xlsx"_s), 60, 30, w->GridRows(), w->PageTitle());
    const QJsonObject cells = testsupport::XlsxCells(testsupport::ReadXlsx(file));
    // Takes row and column from 0 and turns them into a sheet address. Letters count without a
    // zero: column 0 is A, and column 26 starts with c = 27, puts down an A, goes on with c = 1
    // and puts another A before it, giving AA. An address absent from the sheet gives an empty
    // text, which equals an empty grid cell.
    const auto text = [&cells](int Row, int Col) {
        QString address;
        for (int c = Col + 1; c > 0; c = (c - 1) / 26)
            address.prepend(QChar(u'A' + (c - 1) % 26));
        return cells.value(address + QString::number(Row + 1)).toArray().at(1).toString();
    };
    // The corner has a heading of its own in the workbook, so the loop below leaves it out.
    EXPECT_EQ(text(0, 0), u"OBJECT＼被参照"_s);
    for (int r = 0; r < w->grdMatrix->RowCount(); ++r) {
        for (int c = 0; c < w->grdMatrix->ColCount(); ++c) {
            if (r > 0 || c > 0) {
                // text() takes the row first, the grid the column first.
                EXPECT_EQ(text(r, c), w->grdMatrix->Cells(c, r)) << r << "," << c;
            }
        }
    }
}

} // namespace
