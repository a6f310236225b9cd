// The cross tables of the matrix window, built apart from any grid: the object pages
// (a row per selected object, a column per related object in ascending key order, "○"
// where they meet) and the column page (a column per selected relation, a row per
// distinct column name and type, "◎" for a primary-key column); and the spreadsheet form
// of a finished grid through a template workbook.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>

// A grid of text cells with an object-type code on some cells, as the window shows it:
// Cells[row][column].
struct TMatrixCells {
    QList<QStringList> Cells;
    // Type codes by (column, row).
    QHash<std::pair<int, int>, int> Objects;
    int ColCount() const { return Cells.isEmpty() ? 0 : int(Cells.first().size()); }
};

// One of the two object pages.
class TObjectMatrix {
public:
    // A row for a selected object; its index.
    int AddRow(const QString &Label, const QString &Schema, int Type);
    // A mark where the row meets the related object (Schema, Label, Type): one column per
    // object, placed by Schema + TAB + Label in code-unit order; an equal key of another
    // type gets a column of its own before the one that is there.
    void Mark(int Row, const QString &Schema, const QString &Label, int Type);
    int RowCount() const { return int(FRows.size()); }
    int ColumnCount() const { return FColumnCount; }
    // Rows 0 and 1 the column headers (schema, label), columns 0 and 1 the row headers
    // (label, schema); the cell of a related object holds "○".
    TMatrixCells Cells() const;

private:
    struct TRowHead {
        QString Label;
        QString Schema;
        int Type = 0;
        QSet<int> Marks;   // column ids
    };
    struct TColumn {
        int Id;
        int Type;
        QString Schema;
        QString Label;
    };
    QList<TRowHead> FRows;
    std::map<QString, QList<TColumn>> FColumns;
    int FColumnCount = 0;
};

// The column page.
class TColumnMatrix {
public:
    // A column for a selected relation; its index.
    int AddColumn(const QString &Name, const QString &Schema, int Type);
    // The relation's column Name of type TypeText; Key marks a primary-key column.
    void Mark(int Column, const QString &Name, const QString &TypeText, bool Key);
    int ColumnCount() const { return int(FColumns.size()); }
    // Rows 0 and 1 the column headers (name, schema), columns 0 and 1 the row headers
    // (column name, type text); "◎" or "○" where a relation has the column.
    TMatrixCells Cells() const;

private:
    struct THead {
        QString Name;
        QString Schema;
        int Type = 0;
    };
    QList<THead> FColumns;
    // Rows by name + TAB + type, marks by column.
    std::map<QString, QHash<int, QString>> FRows;
};

// The finished layout: at least three rows and columns; "(未選択)" in (0, 2) and
// "(該当なし)" in (2, 1) with object 41 when those cells are empty.
void FinishMatrixCells(TMatrixCells &Grid);

// The grid written into a workbook: the template (TemplateName with the chosen file's
// extension, else TemplateName itself) when it exists, its first block of R rows and C
// columns below and right of the two header rows and columns repeated until the grid fits;
// otherwise a new workbook. Grid row k is sheet row k; cell A1 gets Title. Throws
// EXlsxError; a missing template folder is created for the file.
void WriteMatrixWorkbook(const QString &FileName, const QString &TemplateName, int R, int C,
                         const QList<QStringList> &Grid, const QString &Title);
