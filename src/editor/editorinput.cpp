// Keyboard, input method and mouse of the editor control. The control's window part
// calls these handlers; the commands they run (caret moves, selections, edits) live in
// the files of their own concern.
#include "editor/editor.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

void TEditor::keyPressEvent(QKeyEvent* e)
{
    QAbstractScrollArea::keyPressEvent(e);
}

void TEditor::keyReleaseEvent(QKeyEvent* e)
{
    FKeyRepeat = false;
    QAbstractScrollArea::keyReleaseEvent(e);
}

void TEditor::mousePressEvent(QMouseEvent* e)
{
    QAbstractScrollArea::mousePressEvent(e);
}

void TEditor::mouseMoveEvent(QMouseEvent* e)
{
    QAbstractScrollArea::mouseMoveEvent(e);
}

void TEditor::mouseReleaseEvent(QMouseEvent* e)
{
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void TEditor::mouseDoubleClickEvent(QMouseEvent* e)
{
    QAbstractScrollArea::mouseDoubleClickEvent(e);
}

void TEditor::inputMethodEvent(QInputMethodEvent* e)
{
    QAbstractScrollArea::inputMethodEvent(e);
}

QVariant TEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        // The composition window stands on the caret's cell.
        const int x = LeftMargin() + (Col() - TopCol()) * ColWidth();
        const int y = TopMargin() + RowHeight() * (Row() - TopRow());
        return QRect(viewport()->mapTo(this, QPoint(x, y)), QSize(ColWidth(), FontHeight()));
    }
    case Qt::ImFont:
        return RenderFont();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
