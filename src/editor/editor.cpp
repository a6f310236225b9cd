// The editor control: construction, properties and the effects of setting them, the
// repaint after a change of the text, the selection as text offsets, and the input
// filter that holds back keys and clicks while a selection drag runs.
#include "editor/editor.h"

#include "editor/edtchars.h"
#include "editor/edtstrings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

// Turns the store's draw information for the last change into the least repainting: rows that
// merely moved are scrolled, and the touched ones are invalidated. Does nothing when the store
// reports no need for an update.
void TEditorScreen::Update()
{
    TEditor* e = FEditor;
    const TEditorDrawInfo& info = e->InternalList()->DrawInfo();
    if (!info.NeedUpdate)
        return;
    const int rowCount = e->RowCount();
    // When the net number of rows added or removed exceeds the rows on screen, scrolling would
    // save nothing, so everything below the top margin is repainted.
    if (std::abs(info.Insert - info.Delete) > rowCount) {
        e->viewport()->update(QRect(0, e->TopMargin(), e->viewport()->width(), e->viewport()->height()));
        return;
    }
    // b is the first row after the touched block, Start plus the larger of Insert and Invalid.
    // With Start 10, Insert 3, Delete 1 and Invalid 5 it is 15: the text is scrolled from row 15
    // by 2, and rows 10 to 14 are repainted.
    const int b = info.Start + info.Insert + std::max(0, info.Invalid - info.Insert);
    const int last = e->ListCount() - 1;
    if (info.Delete != info.Insert) {
        const int delta = info.Insert - info.Delete;
        if (e->Imagebar()->Visible())
            e->ScrollImagebarFrom(b, delta);
        e->ScrollTextFrom(b, delta);
    }
    e->InvalidateRowRange(info.Start, b - 1);
    // Here b lies past the last row, so the area below the text is repainted as well: rows b and b
    // + 1 when the row count changed, one row more when it did not.
    if (b > last)
        e->InvalidateRowRange(b, b + (info.Delete == info.Insert ? 2 : 1));
    const TEditorLeftbar* bar = e->Leftbar();
    // In nmLine mode the numbers below the block are repainted after each change that gets this
    // far. In the other modes that happens only when the row count changed and the view reaches
    // the end of the list.
    if (bar->Visible() && bar->ShowNumber()) {
        if (bar->ShowNumberMode() == nmLine)
            e->InvalidateLeftbar(b, info.Start + rowCount);
        else if (info.Delete != info.Insert && e->TopRow() + rowCount >= e->ListCount())
            e->InvalidateLeftbar(b, info.Start + rowCount);
    }
}

TEditor::TEditor(QWidget* parent) : QAbstractScrollArea(parent)
{
    resize(185, 89);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt no longer clears the background before a paint event, so painting has to cover the whole
    // update rectangle itself or old pixels stay visible.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    // Moves without a button set the mouse cursor over the margins and the selection.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FScreen = std::make_unique<TEditorScreen>(this);
    // Several of the calls from here on are virtual. During construction they run TEditor's own
    // versions, so a subclass that overrides one has to call it again from its own constructor.
    InitRulerDigitMask();
    UpdateFontMetrics();
    UpdateScrollBars();
    InitLeftbarEdge();
    UpdateRuler();
    InitOriginBase();
}

TEditor::~TEditor()
{
    FCaretTimer.stop();
}

QStringView TEditor::RowView(int row) const
{
    return row >= 0 && row < ListCount() ? InternalList()->StringView(row) : QStringView();
}

QFont TEditor::RenderFont() const
{
    QFont font = Font();
    font.setFamily(MapFontFamily(font.family()));
    // The underline is taken off this copy alone; Font() still reports it.
    font.setUnderline(false);
    return font;
}

void TEditor::SetBorderStyle(TBorderStyle value)
{
    if (value == FBorderStyle)
        return;
    FBorderStyle = value;
    setFrameStyle(value == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}

// The ruler, the left bar's edge and the origin corner are kept as images, so a new colour is
// stored first, then they are rebuilt, and the repaint comes last.
void TEditor::SetColor(TColor value)
{
    TEditorCore::SetColor(value);
    UpdateRuler();
    InitLeftbarEdge();
    InitOriginBase();
    viewport()->update();
}

void TEditor::SetFont(const QFont& value)
{
    TEditorCore::SetFont(value);
    ResetRawFonts();
    // If the view is scrolled sideways, the caret goes to column 0 while the old cell width still
    // applies. Otherwise it keeps its column.
    if (TopCol() > 0)
        SetCol(0);
    UpdateFontMetrics();
    UpdateScrollBars();
    UpdateRuler();
    InitLeftbarEdge();
    InitOriginBase();
    viewport()->update();
    RefreshCaret();
}

void TEditor::SetFontColor(TColor value)
{
    TEditorCore::SetFontColor(value);
    UpdateRuler();
    InitLeftbarEdge();
    InitOriginBase();
    viewport()->update();
}

void TEditor::SetHitStyle(TEditorHitStyle value)
{
    if (value == HitStyle())
        return;
    // SelectedDraw() consults HitStyle() for a hit, so the selection is dropped while the style it
    // was shown with is still in force.
    if (HasSelection())
        CleanSelection();
    TEditorCore::SetHitStyle(value);
}

void TEditor::SetScrollBars(TScrollStyle value)
{
    if (value == ScrollBars())
        return;
    TEditorCore::SetScrollBars(value);
    // A bar is either shown permanently or hidden, never on demand. Either change alters the room
    // left for text, hence the call to FontMetricsChanged at the end.
    const bool horizontal = value == ssHorizontal || value == ssBoth;
    const bool vertical = value == ssVertical || value == ssBoth;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FontMetricsChanged();
}

void TEditor::SetReadOnly(bool value)
{
    // The request is dropped, not postponed, while a drag runs; a caller has to set the property
    // again afterwards. A drag that is merely pending (sdInit) does not block it.
    if (FSelDragState == sdDragging)
        return;
    TEditorCore::SetReadOnly(value);
    // This sets the shape without touching FCursorState. If the state is already mcInSel, a
    // further SetCursorState(mcInSel) returns early and the default cursor stays until the state
    // changes.
    if (value && Selected())
        viewport()->setCursor(ScreenCursor(Caret()->Cursors()->DefaultCursor));
}

void TEditor::SetMBCSFont(const QFont& value)
{
    FMBCSFont = value;
    ResetRawFonts();
    UpdateFontMetrics();
    UpdateScrollBars();
    // The metrics are refreshed in either case, but the text needs repainting only while this font
    // is in use.
    if (FUseMBCSFont)
        viewport()->update();
}

void TEditor::SetUseMBCSFont(bool value)
{
    if (value == FUseMBCSFont)
        return;
    FUseMBCSFont = value;
    ResetRawFonts();
    UpdateFontMetrics();
    UpdateScrollBars();
    viewport()->update();
}

void TEditor::SetOverWrite(bool value)
{
    if (value == FOverWrite)
        return;
    FOverWrite = value;
    RefreshCaret();
}

void TEditor::SetHitText(const QString& value)
{
    if (value == FHitText)
        return;
    FHitText = value;
    viewport()->update();
}

// Selects value characters from the caret as a search hit. FHitSelecting is up just for the
// SetSelLength call, and not at all for hsSelect, where the match is treated as an ordinary
// selection.
void TEditor::SetHitSelLength(int value)
{
    const int row = Row();
    const int col = Col();
    FHitSelecting = HitStyle() != hsSelect;
    SetSelLength(value);
    FHitSelecting = false;
    FHitSelLength = value;
    // SetSelLength leaves the caret behind the match; hsCaret wants it back where it was. From
    // column 2 with length 5 on a row of plain half-width characters it went to column 7 and now
    // returns to 2. The base setters run under CaretNoMove, so the caret is refreshed once, after
    // both coordinates are right.
    if (HitStyle() == hsCaret && value > 0 && hasFocus()) {
        CaretNoMove = true;
        TEditorCore::SetRow(row);
        TEditorCore::SetCol(col);
        CaretNoMove = false;
        RefreshCaret();
    }
}

void TEditor::SetCursorState(TEditorMouseCursorState value)
{
    if (value == FCursorState)
        return;
    FCursorState = value;
    // Without AutoCursor the state is still recorded, but the shape on screen is left alone.
    if (Caret()->AutoCursor)
        UpdateCursorShape();
}

void TEditor::UpdateCursorShape()
{
    const TEditorCursors* cursors = Caret()->Cursors();
    switch (FCursorState) {
    case mcClient: viewport()->setCursor(ScreenCursor(cursors->DefaultCursor)); break;
    case mcLeftMargin: viewport()->setCursor(ScreenCursor(cursors->LeftMarginCursor)); break;
    case mcTopMargin: viewport()->setCursor(ScreenCursor(cursors->TopMarginCursor)); break;
    case mcInSel: viewport()->setCursor(ScreenCursor(cursors->InSelCursor)); break;
    // A drag shows its cursor at once, wherever the pointer is.
    case mcDragging: viewport()->setCursor(ScreenCursor(cursors->DragSelCursor)); break;
    case mcDraggingCopy: viewport()->setCursor(ScreenCursor(cursors->DragSelCopyCursor)); break;
    }
}

void TEditor::SetImageList(QPointer<TEditorImageList>& field, TEditorImageList* value)
{
    if (value == field)
        return;
    field = value;
    // The QPointer becomes null by itself when the list is destroyed; the connection adds the
    // repaint that removes its pictures from the screen.
    if (value)
        connect(value, &QObject::destroyed, viewport(), qOverload<>(&QWidget::update));
    if (Imagebar()->Visible())
        viewport()->update();
}

void TEditor::SetImageDigits(TEditorImageList* value)
{
    SetImageList(FImageDigits, value);
}

void TEditor::SetImageMarks(TEditorImageList* value)
{
    SetImageList(FImageMarks, value);
}

void TEditor::SetLines(const QStringList& lines)
{
    Lines()->Assign(lines);
}

void TEditor::ExchangeList(TEditor* source)
{
    TEditorCore::ExchangeList(source);
}

// ---- Offsets of the selection ------------------------------------------------------

int TEditor::SelStart() const
{
    const TEditorScreenStrings* list = InternalList();
    if (list->Count() == 0)
        return 0;
    // A search hit counts here as well as a user selection, while SelLength returns 0 for a hit.
    if (SelectedData())
        return CharsBetween(0, FSelStr.Sr, FSelStr.Sc);
    const int row = Row();
    // Without a selection the offset is that of the caret, whose display column is first turned
    // into a character index. With rows "ab" and "cd" parted by CR LF, a caret at row 1, column 1
    // gives 2 + 2 + 1 = 5. On the row after the last one the index is 0.
    return CharsBetween(0, row, row < list->Count() ? CharIndexAt(row, Col(), true) : 0);
}

void TEditor::SetSelStart(int value)
{
    CleanSelection();
    const int count = ListCount();
    if (count == 0)
        return;
    if (value <= 0) {
        SetRowCol(0, 0);
        return;
    }
    // The reverse of SelStart: the offset becomes a row and a character index, and the index
    // becomes a display column, since tabs and full-width characters take several columns.
    const auto [row, index] = InternalList()->RowAtOffset(0, value);
    if (row >= count) {
        SetRowCol(count, RowCellCount(count - 1));
        return;
    }
    SetRowCol(row, IndexToColumn(row, index));
}

int TEditor::SelLength() const
{
    if (!Selected())
        return 0;
    const TEditorScreenStrings* list = InternalList();
    const TSelectedPosition& s = FSelStr;
    if (FSelectionMode == smBox) {
        int length = 0;
        for (int row = s.Sr; row <= s.Er && row < list->Count(); ++row) {
            const QString attributes = RowAttributes(row);
            // Each row of the box counts 2 for the CR LF that SelText puts after it, even when it
            // has no characters inside the box. Three rows with 4, 0 and 4 characters give 6 + 2 +
            // 6 = 14.
            length += std::max(0, BoxEndChar(attributes, row) - BoxStartChar(attributes, row) + 1) + 2;
        }
        return length;
    }
    // Ec is the index of the last selected character, hence the + 1. On one row, Sc 2 and Ec 4
    // give 5 - 2 = 3.
    return CharsBetween(s.Sr, s.Er, s.Ec + 1) - s.Sc;
}

// Selects value characters, with a line end counting 2, from the start of the present selection or
// else from the caret. It anchors at the start, moves the caret to the end and lets SelectionMoved
// extend the selection. Box mode is switched to line mode, and a value of 0 or less collapses the
// selection to its start.
void TEditor::SetSelLength(int value)
{
    const int count = ListCount();
    if (count == 0)
        return;
    if (FSelectionMode == smBox)
        SetSelectionMode(smLine);
    if (value <= 0) {
        if (HasSelection()) {
            SetRowCol(FSelDraw.Sr, FSelDraw.Sc);
            CleanSelection();
        }
        return;
    }
    // The caret passes through the start and then the end; CaretNoMove covers these steps and must
    // be lowered again before RefreshCaret and SelectionMoved.
    CaretNoMove = true;
    if (HasSelection())
        SetRowCol(FSelDraw.Sr, FSelDraw.Sc);
    InitSelection();
    const int from = Row();
    const int a = from < count ? CharIndexAt(from, Col(), true) : 0;
    // RowAtOffset counts from the start of row from, so the caret's index within that row is
    // added: index 3 and length 4 look up offset 7. A length that runs past the text ends at
    // column 0 of the row after the last.
    const auto [row, index] = InternalList()->RowAtOffset(from, a + value);
    if (row >= count) {
        TEditorCore::SetRow(count);
        TEditorCore::SetCol(0);
    } else {
        TEditorCore::SetRow(row);
        TEditorCore::SetCol(IndexToColumn(row, index));
    }
    CaretNoMove = false;
    RefreshCaret();
    SelectionMoved();
}

QString TEditor::SelText() const
{
    if (!Selected())
        return QString();
    const TEditorScreenStrings* list = InternalList();
    const TSelectedPosition& s = FSelStr;
    const int count = list->Count();
    if (FSelectionMode == smBox) {
        QString text;
        for (int row = s.Sr; row <= s.Er && row < count; ++row) {
            const QString attributes = RowAttributes(row);
            const int first = BoxStartChar(attributes, row);
            const int last = BoxEndChar(attributes, row);
            if (last >= first)
                text += list->StringView(row).mid(first, last - first + 1);
            text += kCrLf;
        }
        return text;
    }
    // A selection that begins on the row after the last one holds no text.
    if (s.Sr >= count)
        return QString();
    if (s.Sr == s.Er)
        return list->StringView(s.Sr).mid(s.Sc, std::max(0, s.Ec - s.Sc + 1)).toString();
    QString text = list->StringView(s.Sr).mid(s.Sc).toString();
    // AddRowEnd adds what belongs after a row, so a row's end is not assumed to be CR LF here,
    // unlike in box mode.
    list->AddRowEnd(s.Sr, text);
    for (int row = s.Sr + 1; row < s.Er && row < count; ++row) {
        text += list->StringView(row);
        list->AddRowEnd(row, text);
    }
    // Er may be the row after the last one, which adds nothing. The clamp is needed because
    // QStringView::first requires a length between 0 and the row's size; an Ec of -1 takes no
    // characters.
    if (s.Er < count)
        text += list->StringView(s.Er).first(std::clamp<qsizetype>(s.Ec + 1, 0, list->StringView(s.Er).size()));
    return text;
}

void TEditor::SetSelText(const QString& value)
{
    SetSelTextBuf(value);
}

// ---- Hooks of the store and the settings objects ----------------------------------------

void TEditor::RefreshClient()
{
    DropProvisionalStates();
    if (UpdateLeftbarColumn())
        UpdateLeftbarWidth();
    FontMetricsChanged();
    InitOriginBase();
    RefreshCaret();
}

void TEditor::SetRedraw(bool on)
{
    // While updates are off Qt ignores update requests for the viewport; turning them on again
    // schedules a full repaint, so changes made in between do show.
    FRedraw = on;
    viewport()->setUpdatesEnabled(on);
}

void TEditor::DoChange()
{
    // A change rescans from where it happened, which reaches the rows on screen.
    DropProvisionalStates();
    // The rows are repainted from the store's draw information first; only then may a changed
    // number of digits alter the left bar's width and with it the column count.
    FScreen->Update();
    const TEditorLeftbar* bar = Leftbar();
    if (bar->Visible() && bar->ShowNumber() && UpdateLeftbarColumn()) {
        // LeftbarWidthChanged needs both widths, so the old one is saved before UpdateLeftbarWidth
        // overwrites it.
        const int old = FLeftbarWidth;
        UpdateLeftbarWidth();
        InitOriginBase();
        LeftbarWidthChanged(old, FLeftbarWidth);
        UpdateColCount();
    }
    UpdateScrollBars();
    // The base class comes last, when bar widths and scroll bars already fit the new text.
    TEditorCore::DoChange();
}

void TEditor::LayoutChanged(TPersistent* sender)
{
    DropProvisionalStates();
    UpdateFontMetrics();
    UpdateScrollBars();
    // The sender is told apart by identity, and just the images that depend on it are rebuilt.
    // Another sender still gets new metrics and a repaint.
    if (sender == Leftbar()) {
        InitLeftbarEdge();
        InitOriginBase();
    } else if (sender == Margin() || sender == Ruler()) {
        UpdateRuler();
        InitOriginBase();
    } else if (sender == Imagebar()) {
        InitOriginBase();
    }
    viewport()->update();
}

void TEditor::Loaded()
{
    TEditorCore::Loaded();
    viewport()->update();
}

// ---- Qt --------------------------------------------------------------------------

bool TEditor::FilterInput(QEvent* e)
{
    // Filtering applies while a drag is pending or running or the left button is held; otherwise
    // all input passes.
    const bool dragging = FSelDragState == sdDragging;
    if (FSelDragState == sdNone && !FLeftButtonDown)
        return false;
    switch (e->type()) {
    case QEvent::KeyPress: {
        // With a drag merely pending or the button just held, each key press is dropped. During a
        // running drag, Ctrl and Escape act here and are then passed on, as are arrow keys,
        // because their text is empty or not printable.
        if (!dragging)
            return true;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Control)
            SetCursorState(mcDraggingCopy);
        else if (key->key() == Qt::Key_Escape)
            CancelSelDrag();
        // Keys that type a character are held back like characters are.
        return !key->text().isEmpty() && key->text().at(0).isPrint();
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(e);
        // Releasing Ctrl turns a copying drag back into a moving one; other key releases are
        // dropped.
        if (dragging && key->key() == Qt::Key_Control) {
            SetCursorState(mcDragging);
            return false;
        }
        return true;
    }
    case QEvent::InputMethod:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // The left button must get through, since its release is what lowers FLeftButtonDown in
        // viewportEvent. Mouse moves pass by the default branch, so a drag can follow the pointer.
        return static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton;
    default:
        return false;
    }
}

bool TEditor::event(QEvent* e)
{
    // Keys arrive here and mouse events in viewportEvent, so both ask the filter before anything
    // else.
    if (FilterInput(e))
        return true;
    // Tab belongs to the text when the control takes tabs.
    if (e->type() == QEvent::KeyPress && FWantTabs) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & Qt::ControlModifier)) {
            // Called directly because QWidget's event handling would use Tab and Backtab to move
            // the focus. With Ctrl held they still go that way.
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

bool TEditor::viewportEvent(QEvent* e)
{
    if (FilterInput(e))
        return true;
    const bool left = (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
    // The flag goes up before the press is handled and comes down after the release is handled, so
    // both handlers see it set. The second press of a double click is a MouseButtonDblClick event
    // and does not raise it.
    if (left && e->type() == QEvent::MouseButtonPress)
        FLeftButtonDown = true;
    const bool handled = QAbstractScrollArea::viewportEvent(e);
    if (left && e->type() == QEvent::MouseButtonRelease)
        FLeftButtonDown = false;
    return handled;
}

void TEditor::paintEvent(QPaintEvent* e)
{
    QPainter painter(viewport());
    PaintRect(painter, e->rect());
    // The composition text is drawn last, on top of the rows just painted.
    PaintPreedit(painter);
}

void TEditor::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    FontMetricsChanged();
}

void TEditor::scrollContentsBy(int, int)
{
    // The bars move the view through TopRow and TopCol, which scroll the pixels.
    ScrollBarValueChanged();
}

void TEditor::ScrollBarValueChanged()
{
    // Values the editor writes to the bars itself must not be taken for scrolling.
    if (FSettingBars)
        return;
    const int oldTop = TopRow();
    SetTopCol(horizontalScrollBar()->value());
    SetTopRow(verticalScrollBar()->value());
    // With LockScroll the caret keeps its place in the window: if the top row goes from 10 to 13,
    // a caret on row 12 moves to 15. The distance comes from TopRow(), the position really
    // reached, not from the bar's value.
    if (Caret()->LockScroll && TopRow() != oldTop)
        SetRow(Row() + TopRow() - oldTop);
}

void TEditor::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == FScanTimer.timerId()) {
        ContinueScan();
        return;
    }
    if (e->timerId() != FCaretTimer.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    // Each tick of the caret timer flips the blink phase and repaints just the caret's rectangle.
    FCaretBlinkOn = !FCaretBlinkOn;
    InvalidateCaretRect();
}

void TEditor::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    RefreshCaret();
}

void TEditor::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    // The focus is gone already, so the caret is taken down here rather than by
    // HideEditorCaret, which only acts for a focused control.
    FCaretShowing = false;
    FCaretTimer.stop();
    InvalidateCaretRect();
}
