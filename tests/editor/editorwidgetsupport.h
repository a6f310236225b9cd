// Shared helpers of the editor control's tests: a shown, focused editor (the caret and
// the view follow the caret only with the focus), rendering its client area into an
// image, and the pixel position of a cell.
#pragma once

#include "editor/editor.h"
#include "editor/edtstrings.h"
#include "support/activeframe.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <memory>

// An editor shown in a window of its own with the keyboard focus.
inline std::unique_ptr<TEditor> ShownEditor(QSize size = QSize(400, 200))
{
    auto editor = std::make_unique<TEditor>();
    editor->resize(size);
    EXPECT_TRUE(testsupport::activateWindow(editor.get()));
    editor->setFocus();
    return editor;
}

// An editor of a fixed size, shown but never focused: no caret in its pictures.
inline std::unique_ptr<TEditor> UnfocusedEditor(const QString& text, QSize size = QSize(500, 300))
{
    auto editor = std::make_unique<TEditor>();
    editor->setFocusPolicy(Qt::NoFocus);
    editor->resize(size);
    editor->show();
    (void)QTest::qWaitForWindowExposed(editor.get());
    editor->Lines()->SetText(text);
    return editor;
}

// The client area as painted now.
inline QImage Render(TEditor& editor)
{
    QImage image(editor.viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    editor.viewport()->render(&image);
    return image;
}

// Left, top and centre of the cell of a row and column, in client pixels.
inline int CellLeft(const TEditor& e, int col) { return e.LeftMargin() + (col - e.TopCol()) * e.ColWidth(); }
inline int CellTop(const TEditor& e, int row) { return e.TopMargin() + (row - e.TopRow()) * e.RowHeight(); }
inline QPoint CellCenter(const TEditor& e, int row, int col)
{
    return QPoint(CellLeft(e, col) + e.ColWidth() / 2, CellTop(e, row) + e.FontHeight() / 2);
}

// Pixels of a rectangle whose colour is exactly the given one.
inline int CountColour(const QImage& image, const QRect& rect, const QColor& colour)
{
    int n = 0;
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += QColor(image.pixel(x, y)) == colour;
    return n;
}

// Selects from (row, col) to (row2, col2) as Shift and the caret keys do.
inline void SelectRange(TEditor& e, int row, int col, int row2, int col2, TEditorSelectionMode mode = smLine)
{
    e.SetSelectionMode(mode);
    e.SetRowCol(row, col);
    e.InitSelection();
    e.SetRowCol(row2, col2);
    e.SelectionMoved();
}

// What is on the screen after a step against a paint of the whole control: scrolled
// pixels, the strips uncovered by a scroll and the rows repainted after a change must
// make the same picture.
inline int PixelsOffAFullPaint(TEditor& e)
{
    QTest::qWait(30);
    const QImage screen = e.screen()->grabWindow(e.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = e.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.size() != full.size())
        return -1;
    int differ = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            differ += screen.pixel(x, y) != full.pixel(x, y);
    return differ;
}
