// The matrix pages' cross tables and their workbook through a template, read back.
#include "monitor/matrix.h"

#include "core/ktconst.h"
#include "platform/xlsxwriter.h"
#include "support/xlsxread.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ObjectMatrix, OneColumnPerRelatedObjectInCodeUnitOrder)
{
    TObjectMatrix m;
    const int a = m.AddRow(u"a"_s, u"s"_s, otTable);
    const int b = m.AddRow(u"b"_s, u"s"_s, otTable);
    m.Mark(a, u"s"_s, u"v"_s, otView);
    m.Mark(b, u"s"_s, u"v"_s, otView);
    m.Mark(a, u"s"_s, u"Z"_s, otTable);
    m.Mark(b, u"r"_s, u"z"_s, otIndex);
    // The same key of another kind is an object of its own, placed before.
    m.Mark(b, u"s"_s, u"v"_s, otMView);
    const TMatrixCells g = m.Cells();
    ASSERT_EQ(g.Cells.size(), 4);
    EXPECT_EQ(g.Cells[0], (QStringList{{}, {}, u"r"_s, u"s"_s, u"s"_s, u"s"_s}));
    EXPECT_EQ(g.Cells[1], (QStringList{{}, {}, u"z"_s, u"Z"_s, u"v"_s, u"v"_s}));
    EXPECT_EQ(g.Cells[2], (QStringList{u"a"_s, u"s"_s, {}, u"○"_s, {}, u"○"_s}));
    EXPECT_EQ(g.Cells[3], (QStringList{u"b"_s, u"s"_s, u"○"_s, {}, u"○"_s, u"○"_s}));
    EXPECT_EQ(g.Objects.value({4, 1}), otMView);
    EXPECT_EQ(g.Objects.value({5, 1}), otView);
    EXPECT_EQ(g.Objects.value({0, 3}), otTable);
}

TEST(ColumnMatrix, ARowPerDistinctNameAndTypeAndKeysMarked)
{
    TColumnMatrix m;
    const int t1 = m.AddColumn(u"t1"_s, u"s"_s, otTable);
    const int t2 = m.AddColumn(u"t2"_s, u"s"_s, otTable);
    m.Mark(t1, u"id"_s, u"integer"_s, true);
    m.Mark(t1, u"name"_s, u"text"_s, false);
    m.Mark(t2, u"id"_s, u"integer"_s, false);
    m.Mark(t2, u"name"_s, u"character varying(20)"_s, false);
    m.Mark(t2, u"Code"_s, u"text"_s, false);
    const TMatrixCells g = m.Cells();
    ASSERT_EQ(g.Cells.size(), 6);
    EXPECT_EQ(g.Cells[0], (QStringList{{}, {}, u"t1"_s, u"t2"_s}));
    EXPECT_EQ(g.Cells[1], (QStringList{{}, {}, u"s"_s, u"s"_s}));
    EXPECT_EQ(g.Cells[2], (QStringList{u"Code"_s, u"text"_s, {}, u"○"_s}));
    EXPECT_EQ(g.Cells[3], (QStringList{u"id"_s, u"integer"_s, u"◎"_s, u"○"_s}));
    EXPECT_EQ(g.Cells[4], (QStringList{u"name"_s, u"character varying(20)"_s, {}, u"○"_s}));
    EXPECT_EQ(g.Cells[5], (QStringList{u"name"_s, u"text"_s, u"○"_s, {}}));
}

TEST(FinishMatrixCells, AnEmptyPageSaysSo)
{
    TMatrixCells g = TColumnMatrix().Cells();
    FinishMatrixCells(g);
    ASSERT_EQ(g.Cells.size(), 3);
    EXPECT_EQ(g.ColCount(), 3);
    EXPECT_EQ(g.Cells[2][0], u"(未選択)"_s);
    EXPECT_EQ(g.Cells[1][2], u"(該当なし)"_s);
    EXPECT_EQ(g.Objects.value({0, 2}), 41);
    EXPECT_EQ(g.Objects.value({2, 1}), 41);
}

// A grid of Rows x Cols with "rRcC" in every data cell and headers in rows and columns 0 and 1.
QList<QStringList> sampleGrid(int Rows, int Cols)
{
    QList<QStringList> grid;
    for (int r = 0; r < Rows; ++r) {
        QStringList row;
        for (int c = 0; c < Cols; ++c)
            row << (r < 2 || c < 2 ? u"h%1_%2"_s.arg(r).arg(c) : (r + c) % 2 ? QString() : u"○"_s);
        grid << row;
    }
    return grid;
}

TEST(MatrixWorkbook, TheTemplatesFirstBlockRepeatsUntilTheGridFits)
{
    QTemporaryDir dir;
    const QString templ = dir.filePath(u"ktmatrix.xlsx"_s);
    {
        // A 2 x 2 block below and right of the headers with a mark in its corner.
        TXlsxWorkbook book(templ, true);
        TXlsxSheet &sheet = book.AddSheet(u"Matrix"_s);
        sheet.SetText(0, 5, u"frame"_s);
        sheet.SetText(3, 2, u"＊"_s);
        book.Save();
    }
    const QString out = dir.filePath(u"out/MATRIX.xlsx"_s);
    const QList<QStringList> grid = sampleGrid(7, 6);   // 5 data rows, 4 data columns
    WriteMatrixWorkbook(out, templ, 2, 2, grid, u"OBJECT＼参照"_s);
    const QJsonObject cells = testsupport::XlsxCells(testsupport::ReadXlsx(out));
    const auto text = [&cells](const QString &Address) { return cells.value(Address).toArray().at(1).toString(); };
    EXPECT_EQ(text(u"A1"_s), u"OBJECT＼参照"_s);
    EXPECT_EQ(text(u"B1"_s), u"h0_1"_s);
    EXPECT_EQ(text(u"A7"_s), u"h6_0"_s);
    EXPECT_EQ(text(u"C3"_s), u"○"_s);
    EXPECT_EQ(text(u"F6"_s), u"○"_s);
    EXPECT_EQ(text(u"F1"_s), u"h0_5"_s);
    // The corner mark of the block, where the grid leaves the cell empty, in each copy:
    // rows 4, 6 and 8 and columns C and E.
    for (const char *address : {"C4", "C6", "C8", "E4", "E6", "E8"})
        EXPECT_EQ(text(QString::fromLatin1(address)), u"＊"_s) << address;
    EXPECT_FALSE(cells.contains(u"C10"_s));
    EXPECT_FALSE(cells.contains(u"G4"_s));
}

TEST(MatrixWorkbook, WithoutATemplateANewWorkbook)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(u"MATRIX.xlsx"_s);
    WriteMatrixWorkbook(out, dir.filePath(u"none.xlsx"_s), 60, 30, sampleGrid(3, 3), u"項目＼表"_s);
    const QJsonObject cells = testsupport::XlsxCells(testsupport::ReadXlsx(out));
    EXPECT_EQ(cells.value(u"A1"_s).toArray().at(1).toString(), u"項目＼表"_s);
    EXPECT_EQ(cells.value(u"A3"_s).toArray().at(1).toString(), u"h2_0"_s);
}

} // namespace
