// The matrix pages' cross tables and their workbook.
#include "monitor/matrix.h"

#include "platform/xlsxtemplate.h"
#include "platform/xlsxwriter.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Collects marks between objects and lays them out as a grid of texts with object-type codes
// beside it, then pads that grid and writes it to a workbook. Both classes work in the same order:
// add a row or column, mark with the index that call returned, then ask for Cells(), which leaves
// the collected data unchanged. FinishMatrixCells alters a grid in place. WriteMatrixWorkbook
// takes the texts alone, so the type codes do not reach the sheet.
constexpr int kNoneImage = 41;
const QString kRelated = u"○"_s;
const QString kKey = u"◎"_s;

TMatrixCells emptyCells(int Rows, int Cols)
{
    TMatrixCells grid;
    grid.Cells = QList<QStringList>(Rows, QStringList(Cols));
    return grid;
}

} // namespace

int TObjectMatrix::AddRow(const QString &Label, const QString &Schema, int Type)
{
    FRows.append({Label, Schema, Type, {}});
    return int(FRows.size()) - 1;
}

void TObjectMatrix::Mark(int Row, const QString &Schema, const QString &Label, int Type)
{
    // The columns that share schema and label but differ in type. Ids are handed out in order of
    // first marking and say nothing about position, which Cells() settles. Marks is a set, so
    // marking the same object twice changes nothing.
    QList<TColumn> &same = FColumns[Schema + u'\t' + Label];
    int id = -1;
    for (const TColumn &c : std::as_const(same))
        if (c.Type == Type)
            id = c.Id;
    if (id < 0) {
        id = FColumnCount++;
        same.prepend({id, Type, Schema, Label});
    }
    FRows[Row].Marks.insert(id);
}

TMatrixCells TObjectMatrix::Cells() const
{
    TMatrixCells grid = emptyCells(2 + int(FRows.size()), 2 + FColumnCount);
    // If "b" is marked first (id 0) and "a" second (id 1), the sorted map visits "a" first, so id
    // 1 lands in grid column 2 and id 0 in column 3.
    QHash<int, int> place;   // column id -> grid column
    int c = 2;
    for (const auto &[key, columns] : FColumns)
        for (const TColumn &col : columns) {
            place.insert(col.Id, c);
            grid.Cells[0][c] = col.Schema;
            grid.Cells[1][c] = col.Label;
            grid.Objects.insert({c, 1}, col.Type);
            ++c;
        }
    for (int r = 0; r < FRows.size(); ++r) {
        const TRowHead &row = FRows.at(r);
        QStringList &cells = grid.Cells[r + 2];
        cells[0] = row.Label;
        cells[1] = row.Schema;
        grid.Objects.insert({0, r + 2}, row.Type);
        for (const int id : row.Marks)
            cells[place.value(id)] = kRelated;
    }
    return grid;
}

int TColumnMatrix::AddColumn(const QString &Name, const QString &Schema, int Type)
{
    FColumns.append({Name, Schema, Type});
    return int(FColumns.size()) - 1;
}

void TColumnMatrix::Mark(int Column, const QString &Name, const QString &TypeText, bool Key)
{
    // A later mark for the same column, name and type replaces the earlier symbol. Column is not
    // checked here, and Cells() uses it as a grid index, so it must come from AddColumn.
    FRows[Name + u'\t' + TypeText].insert(Column, Key ? kKey : kRelated);
}

TMatrixCells TColumnMatrix::Cells() const
{
    TMatrixCells grid = emptyCells(2 + int(FRows.size()), 2 + int(FColumns.size()));
    for (int c = 0; c < FColumns.size(); ++c) {
        grid.Cells[0][c + 2] = FColumns.at(c).Name;
        grid.Cells[1][c + 2] = FColumns.at(c).Schema;
        grid.Objects.insert({c + 2, 1}, FColumns.at(c).Type);
    }
    int r = 2;
    for (const auto &[key, marks] : FRows) {
        // The first tab ends the name; whatever follows it is the type text.
        const qsizetype tab = key.indexOf(u'\t');
        QStringList &cells = grid.Cells[r++];
        cells[0] = key.left(tab);
        cells[1] = key.mid(tab + 1);
        for (auto it = marks.cbegin(); it != marks.cend(); ++it)
            cells[it.key() + 2] = it.value();
    }
    return grid;
}

void FinishMatrixCells(TMatrixCells &Grid)
{
    // Padding comes before the placeholder tests, since they index cells (0, 2) and (2, 1)
    // directly. An empty grid becomes 3 by 3; rows that are already longer are not cut.
    const int cols = std::max(3, Grid.ColCount());
    while (Grid.Cells.size() < 3)
        Grid.Cells.append(QStringList());
    for (QStringList &row : Grid.Cells)
        while (row.size() < cols)
            row.append(QString());
    if (Grid.Cells[2][0].isEmpty()) {
        Grid.Cells[2][0] = u"(未選択)"_s;
        Grid.Objects.insert({0, 2}, kNoneImage);
    }
    if (Grid.Cells[1][2].isEmpty()) {
        Grid.Cells[1][2] = u"(該当なし)"_s;
        Grid.Objects.insert({2, 1}, kNoneImage);
    }
}

void WriteMatrixWorkbook(const QString &FileName, const QString &TemplateName, int R, int C,
                         const QList<QStringList> &Grid, const QString &Title)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    const int rows = int(Grid.size());
    const int cols = Grid.isEmpty() ? 0 : int(Grid.first().size());
    // With the template "t/matrix.xlsx" and the file "out.xlsm" this looks for "t/matrix.xlsm"
    // first.
    QString templateFile = QFileInfo(TemplateName).path() + u'/' + QFileInfo(TemplateName).completeBaseName();
    if (const QString ext = QFileInfo(FileName).suffix(); !ext.isEmpty())
        templateFile += u'.' + ext;
    if (!QFileInfo::exists(templateFile))
        templateFile = TemplateName;
    // Row by row, as a workbook written in constant memory needs it.
    const auto fill = [&](TXlsxCells &Sheet) {
        // Row 0 starts at column 1 so that the grid's own corner text does not replace the title.
        // Empty cells are skipped, which leaves the template's content in them.
        Sheet.SetText(0, 0, Title);
        for (int r = 0; r < rows; ++r)
            for (int c = r == 0 ? 1 : 0; c < Grid[r].size(); ++c)
                if (!Grid[r][c].isEmpty())
                    Sheet.SetText(r, c, Grid[r][c]);
    };
    if (!TemplateName.isEmpty() && QFileInfo::exists(templateFile)) {
        TXlsxTemplate book(templateFile);
        TXlsxTemplateSheet &sheet = book.ActiveSheet();
        // The first block of R data rows and C data columns repeats until the grid fits.
        const int n = (R + rows - 3) / R - 1;
        // The copies beyond the first block: the data rows divided by R, rounded up, less one.
        // With R = 10 and 25 rows, (10 + 25 - 3) / 10 - 1 = 2, giving 30 places for 23 data rows.
        // R and C must not be 0. The copying precedes fill, or it would repeat data already
        // written.
        for (int g = 1; g <= n; ++g)
            sheet.CopyRows(2, R + 1, R * g + 2);
        const int m = (cols + C - 3) / C - 1;
        for (int h = 1; h <= m; ++h)
            sheet.CopyColumns(2, C + 1, C * h + 2);
        fill(sheet);
        book.SaveAs(FileName);
        return;
    }
    TXlsxWorkbook book(FileName, true);
    fill(book.AddSheet(u"Sheet1"_s));
    book.Save();
}
