// The comment check against the test server: the comment lines of the selected programs
// with their line numbers, the row of a program without comments, several windows, the
// outputs' tables and the jump into the source editor.
#include "monitorfixture.h"

#include "connection/objlistitem.h"
#include "connection/objlistpos.h"
#include "controls/ktgrid.h"
#include "core/ktconst.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "monitor/commentscan.h"
#include "monitor/fcomment.h"
#include "monitor/gridoutput.h"
#include "programs/fsource.h"
#include "programs/programs.h"
#include "support/scopedvalue.h"
#include "support/xlsxread.h"

#include <QAction>
#include <functional>
#include <QBuffer>
#include <QLabel>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

class CommentCheck : public MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        RegisterProgramEditors();
        ASSERT_TRUE(db->exec(u"CREATE OR REPLACE FUNCTION cm_calc(a integer) RETURNS integer LANGUAGE plpgsql AS $$\n"
                             "BEGIN\n"
                             "  -- 件数を数える\n"
                             "  RETURN a + 1; /* 加算 */\n"
                             "END\n$$"_s));
        ASSERT_TRUE(db->exec(u"CREATE OR REPLACE FUNCTION cm_calc(a text) RETURNS text LANGUAGE plpgsql AS $$\n"
                             "BEGIN\n"
                             "  /* two\n"
                             "     lines */\n"
                             "  RETURN a || '--';\n"
                             "END\n$$"_s));
        ASSERT_TRUE(db->exec(u"CREATE OR REPLACE FUNCTION \"cm Plain\"() RETURNS integer LANGUAGE sql AS 'SELECT 1'"_s));
        ASSERT_TRUE(db->exec(u"CREATE TABLE IF NOT EXISTS cm_table (id int)"_s));
    }
    // Selects the listed programs (and the table) of the public schema.
    void selectAll(const QStringList &Names)
    {
        ASSERT_TRUE(showObjects(conn, {u"public"_s}));
        conn->lstObject->clearSelection();
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = conn->lstObject->topLevelItem(i);
            if (Names.contains(it->text(0)))
                it->setSelected(true);
        }
    }
    TfrmComment *openCheck()
    {
        const qsizetype before = windowsOf<TfrmComment>().size();
        conn->findChild<QAction *>(u"actComment"_s)->trigger();
        const QList<TfrmComment *> list = windowsOf<TfrmComment>();
        return list.size() == before + 1 ? list.last() : nullptr;
    }
    QString ddl(const TfrmComment::TktObjectInfo &P)
    {
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        conn->OutputScript(P.nObjType, P.sSchema, P.sName, stream, QString(), QString(), qint64(P.nOid), QString());
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(stream.data().constData()),
                                  stream.data().size() / 2);
    }
};

TEST_F(CommentCheck, ListsTheCommentLinesOfTheSelectedPrograms)
{
    selectAll({u"cm_calc"_s, u"cm Plain"_s, u"cm_table"_s});
    TfrmComment *w = openCheck();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowTitle().startsWith(u"コメントチェック - "_s));
    // The table is not a program.
    ASSERT_EQ(w->L_wProgramList.size(), 3);
    TktStringGrid *grid = w->grdComment;
    EXPECT_EQ(grid->Rows(0), (QStringList{u"OID"_s, u"プログラム名"_s, u"タイプ"_s, u"引数"_s, u"行番号"_s, u"コメント"_s}));
    EXPECT_EQ(grid->ColWidths(0), 0);

    // Each program's rows: the line numbers and texts its DDL gives, the name on its
    // first row only; the program without comments gets its one row.
    int row = 1;
    for (const TfrmComment::TktObjectInfo &p : w->L_wProgramList) {
        SCOPED_TRACE(p.sName.toStdString() + " " + p.sUniqueInfo.toStdString());
        EXPECT_EQ(p.nObjType, otFunction);
        EXPECT_GT(p.nOid, 0u);
        int state = csCode;
        const QList<TCommentLine> expected = CommentLines(ddl(p), state);
        if (p.sName == u"cm Plain"_s) {
            EXPECT_TRUE(expected.isEmpty());
            EXPECT_EQ(grid->Rows(row), (QStringList{QString::number(p.nOid), p.sName, GetObjTypeName(otFunction), p.sUniqueInfo,
                                                    u"-"_s, u"（コメントはありません）"_s}));
            ++row;
            continue;
        }
        ASSERT_EQ(expected.size(), 2);
        for (qsizetype i = 0; i < expected.size(); ++i, ++row) {
            EXPECT_EQ(grid->Cells(0, row), QString::number(p.nOid));
            EXPECT_EQ(grid->Cells(1, row), i == 0 ? p.sName : QString());
            EXPECT_EQ(grid->Cells(4, row), QString::number(expected.at(i).Line));
            EXPECT_EQ(grid->Cells(5, row), expected.at(i).Text);
        }
    }
    EXPECT_EQ(grid->RowCount(), row);
    const QStringList comments = grid->Cols(5);
    EXPECT_TRUE(comments.contains(u"  -- 件数を数える"_s));
    EXPECT_TRUE(comments.contains(u"     lines */"_s));
    EXPECT_FALSE(comments.contains(u"  RETURN a || '--';"_s));

    // The spreadsheet leaves out the OID column and keeps the title row; the clipboard
    // has the data rows with the OID.
    const TOutputTable excel = w->ExcelTable();
    EXPECT_EQ(excel.Header.first(), u"プログラム名"_s);
    EXPECT_EQ(excel.Rows.size(), row - 1);
    EXPECT_EQ(excel.Rows.first().size(), 5);
    EXPECT_EQ(w->ClipboardTable().Rows.first().size(), 6);
    QTemporaryDir out;
    const QString file = out.filePath(u"COMMENT.xlsx"_s);
    WriteOutputWorkbook(file, excel, TfrmComment::ExcelWidths);
    const QJsonObject sheet = testsupport::ReadXlsx(file).first().toObject();
    const QJsonObject cells = sheet[u"cells"_s].toObject();
    EXPECT_EQ(cells[u"A1"_s].toArray().at(1).toString(), u"プログラム名"_s);
    EXPECT_EQ(cells[u"E1"_s].toArray().at(1).toString(), u"コメント"_s);
    EXPECT_EQ(cells[u"A2"_s].toArray().at(1).toString(), w->L_wProgramList.first().sName);
    EXPECT_FALSE(cells.contains(u"F1"_s));
    EXPECT_NEAR(sheet[u"widths"_s].toObject()[u"E"_s].toDouble(), 100.0, 1.0);

    // A refresh rebuilds the same rows; a second check opens a window of its own.
    const QStringList before = grid->Cols(5);
    w->actRefresh->trigger();
    EXPECT_EQ(grid->Cols(5), before);
    EXPECT_NE(openCheck(), nullptr);
    EXPECT_EQ(windowsOf<TfrmComment>().size(), 2);
}

TEST_F(CommentCheck, OpensTheSourceAtTheRowsLine)
{
    selectAll({u"cm_calc"_s});
    TfrmComment *w = openCheck();
    ASSERT_NE(w, nullptr);
    TktStringGrid *grid = w->grdComment;
    ASSERT_GE(grid->RowCount(), 3);
    const int line = grid->Cells(4, 2).toInt();
    ASSERT_GT(line, 1);
    grid->FocusCell(5, 2);
    QWidget *editor = w->mnuSourceClick();
    auto *source = qobject_cast<TfrmSource *>(editor);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->txtSource->Row(), line - 1);
    EXPECT_EQ(source->txtSource->Col(), 0);

    // The open editor is found again, not opened twice, and goes to the other line.
    const int firstLine = grid->Cells(4, 1).toInt();
    grid->FocusCell(5, 1);
    EXPECT_EQ(w->mnuSourceClick(), editor);
    EXPECT_EQ(source->txtSource->Row(), firstLine - 1);
    EXPECT_EQ(windowsOf<TfrmSource>().size(), 1);
}

// The 引数 column shows the program's arguments whichever layout the object list has:
// the list of one kind and the list of every kind, each with and without its OID column.
TEST_F(CommentCheck, TheArgumentColumnShowsTheArgumentsInEveryLayout)
{
    ASSERT_TRUE(db->exec(u"CREATE FUNCTION cm_args(a text) RETURNS bigint LANGUAGE sql AS 'SELECT 1::bigint -- one';"
                         "CREATE FUNCTION cm_args(a integer, b date) RETURNS text LANGUAGE sql AS 'SELECT b::text';"
                         "CREATE FUNCTION cm_noargs() RETURNS bigint LANGUAGE sql AS 'SELECT 2::bigint'"_s));
    const QStringList expected = {u"cm_args(int4,date)"_s, u"cm_args(text)"_s, u"cm_noargs()"_s};
    const struct {
        const char *what;
        QStringList node;
        bool treeData;
    } layouts[] = {
        {"functions", {u"public"_s, u"FUNCTION"_s}, false},
        {"functions with OID", {u"public"_s, u"FUNCTION"_s}, true},
        {"every kind", {u"public"_s}, false},
        {"every kind with OID", {u"public"_s}, true},
    };
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.what);
        testsupport::ScopedValue<bool> treeData(Option.TreeData, layout.treeData);
        ASSERT_TRUE(showObjects(conn, layout.node));
        conn->lstObject->clearSelection();
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            if (conn->lstObject->topLevelItem(i)->text(0).startsWith(u"cm_"_s)
                && conn->lstObject->topLevelItem(i)->text(0) != u"cm_calc"_s
                && conn->lstObject->topLevelItem(i)->text(0) != u"cm_table"_s)
                conn->lstObject->topLevelItem(i)->setSelected(true);
        TfrmComment *w = openCheck();
        ASSERT_NE(w, nullptr);
        QStringList shown;
        for (int r = 1; r < w->grdComment->RowCount(); ++r)
            if (!w->grdComment->Cells(1, r).isEmpty())
                shown.append(w->grdComment->Cells(1, r) + u'(' + w->grdComment->Cells(3, r) + u')');
        shown.sort();
        EXPECT_EQ(shown.join(u' ').toStdString(), expected.join(u' ').toStdString());
        w->actExit->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The window says what it is for in its own line above the grid.
TEST_F(CommentCheck, TheDescriptionLineStandsAboveTheGrid)
{
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    selectAll({u"cm_calc"_s});
    TfrmComment *w = openCheck();
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    auto *line = w->findChild<QLabel *>(u"lblDescription"_s);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), u"ソースからコメント行のみ抽出し一覧表示します。※不要なコメントの消し忘れや、コメント規約の確認などに使用することができます。"_s);
    EXPECT_TRUE(line->isVisible());
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    EXPECT_LE(line->geometry().bottom(), w->grdComment->geometry().top());
    EXPECT_GE(line->geometry().top(), w->pnlBar->geometry().bottom());
}

// The comment column takes the rest of the grid's width at every size of the window,
// maximized too, so no comment is cut at a narrow column.
TEST_F(CommentCheck, TheCommentColumnFillsTheGridAtEverySize)
{
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    selectAll({u"cm_calc"_s});
    TfrmComment *w = openCheck();
    ASSERT_NE(w, nullptr);
    TktStringGrid *grid = w->grdComment;
    const auto rest = [grid] {
        int used = 6;
        for (int c = 1; c < 5; ++c)
            used += grid->ColWidths(c);
        return grid->viewport()->width() - used;
    };
    const struct {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"shown", [] {}},
        {"maximized", [w] { w->SubWindow()->showMaximized(); }},
        {"wide", [w] { w->SubWindow()->showNormal(); w->SubWindow()->resize(1100, 500); }},
        {"narrow", [w] { w->SubWindow()->resize(700, 400); }},
    };
    for (const auto &c : cases) {
        c.change();
        QCoreApplication::processEvents();
        EXPECT_EQ(grid->ColWidths(5), qMax(rest(), 50)) << c.what;
    }
}

} // namespace
