// Keyboard, input method and mouse of the editor control: the key table (caret moves,
// selection by Shift, Delete, the completion request), typed characters (Backspace with
// unindent, Tab, Enter with automatic indentation, "." and Ctrl+Space), the input
// method's result as one edit, and selecting, row selection and dragging by mouse.
#include "editor/editor.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>

namespace {

// KeyDown uses this set to decide which keys drop or extend the selection. It has to match the
// cases of KeyDown's switch: a key added only here would be taken and clear the selection without
// moving the caret.
bool IsNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// The character a key types. Ctrl with a letter types its control code (Ctrl+H is a
// Backspace, Ctrl+M an Enter, Ctrl+J a line feed) and with anything else nothing;
// Ctrl+Space stays a blank, which asks for completion.
QString TypedText(const QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool alt = e->modifiers() & Qt::AltModifier;
    switch (e->key()) {
    case Qt::Key_Backspace: return QString(QChar(ctrl ? 0x7F : 0x08));
    case Qt::Key_Return:
    // Ctrl+Enter gives a line feed, so it bypasses ReturnKey: KeyPress inserts it as plain text,
    // without automatic indentation, and InsertText turns it into CR LF.
    case Qt::Key_Enter: return QString(QChar(ctrl ? 0x0A : 0x0D));
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab. Both keys give the same character, and TabKey tells
    // them apart by the modifiers.
    case Qt::Key_Backtab: return QStringLiteral("\t");
    // Esc types nothing and goes on to the window (a dialog closes on it).
    case Qt::Key_Escape: return QString();
    case Qt::Key_Space:
        if (ctrl && !alt)
            return QStringLiteral(" ");
        break;
    default: break;
    }
    const QString text = e->text();
    // Ctrl together with Alt counts as typing, because AltGr arrives that way on Windows; the
    // characters it makes must pass unchanged.
    if (text.isEmpty() || !ctrl || alt)
        return text;
    const char16_t c = text[0].unicode();
    if (c < 0x20)
        return text.first(1);
    // The low five bits of a letter are its control code, in either case: "h" is 0x68 and gives
    // 0x08, "M" is 0x4D and gives 0x0D.
    if ((c >= u'@' && c <= u'_') || (c >= u'a' && c <= u'z'))
        return QString(QChar(c & 0x1F));
    return QString();
}

// Display-string index of a caret column, and back (the display string has no tabs).
int DisplayIndex(const TEditor& e, const QString& display, int col)
{
    return TEditorCore::ColumnToIndexBefore(e.ColumnAttributes(display), col);
}

} // namespace

// ---- Keys ---------------------------------------------------------------------------------

void TEditor::keyPressEvent(QKeyEvent* e)
{
    // An open conversion is closed before the key does anything, so that the caret it has hidden
    // is released before the key moves it.
    EndPreedit();
    // KeyDown reads this flag to take larger steps while a key is held down; keyReleaseEvent
    // clears it.
    FKeyRepeat = e->isAutoRepeat();
    int key = e->key();
    const Qt::KeyboardModifiers shift = e->modifiers();
    if (OnKeyDown) {
        // A handler swallows the key by setting it to 0. Any other change reaches KeyDown and the
        // Enter test only, since TypedText reads the key from the event again.
        OnKeyDown(this, key, shift);
        if (key == 0) {
            e->accept();
            return;
        }
    }
    if (KeyDown(key, shift)) {
        e->accept();
        return;
    }
    // Enter that the control does not take goes on to the dialog.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !FWantReturns) {
        e->ignore();
        return;
    }
    const QString text = TypedText(e);
    if (text.isEmpty()) {
        e->ignore();
        return;
    }
    // One unit goes through KeyPress, which knows the control characters. Longer text, such as a
    // surrogate pair, is inserted whole, because single units would split the pair over two edits.
    if (text.size() == 1)
        KeyPress(text[0], shift);
    else
        TypeText(text);
    e->accept();
}

void TEditor::keyReleaseEvent(QKeyEvent* e)
{
    FKeyRepeat = false;
    // KeyPress does the same when a character arrives first; whichever runs first clears the flag,
    // so the position is set once.
    if (FCompositionCanceled) {
        SetImeCompositionPos();
        FCompositionCanceled = false;
    }
    QAbstractScrollArea::keyReleaseEvent(e);
}

// Handles the keys that act as commands and returns true when the key is used up, which keeps
// keyPressEvent from typing it. Delete is used up even in a read-only text, where it changes
// nothing.
bool TEditor::KeyDown(int key, Qt::KeyboardModifiers shift)
{
    const bool withShift = shift & Qt::ShiftModifier;
    const bool ctrl = shift & Qt::ControlModifier;
    if (key == Qt::Key_F6) {
        CodeAssist();
        return true;
    }
    if (key == Qt::Key_Delete) {
        if (!ReadOnly())
            DeleteKey();
        return true;
    }
    if (!IsNavigationKey(key))
        return false;
    // The anchor must be set before the caret moves, and SelectionMoved at the end extends the
    // selection to the new position. Without Shift an old selection goes before the move.
    if (withShift) {
        if (!Selected())
            InitSelection();
    } else if (HasSelection()) {
        CleanSelection();
    }
    const int rows = ListCount();
    // A text whose last row ends with a line break has one more place for the caret below it: one
    // row "a" with CR LF gives lastRow 1, the same row without a break gives 0.
    const int lastRow = rows > 0 && ListRow(rows - 1) == raEof ? rows - 1 : rows;
    const int step = FKeyRepeat ? Speed()->CaretVerticalAc : 1;
    // Ctrl+Left and Ctrl+Right search in the display string, so the caret column is turned into an
    // index there and the result back into a column. NextTokenPos may change the row as well,
    // which is why the display string is fetched again.
    const auto tokenMove = [this](int dir) {
        int row = Row();
        int index = DisplayIndex(*this, RowDisplayString(row), Col());
        if (NextTokenPos(row, index, dir)) {
            const QString display = RowDisplayString(row);
            SetRowCol(row, ExpandTabLength(QStringView(display).first(std::min<qsizetype>(index, display.size()))));
        }
    };
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int range = FKeyRepeat ? Speed()->PageVerticalRangeAc : Speed()->PageVerticalRange;
        // The division comes first and drops the remainder: with 30 visible rows and a range of 2
        // the step is 29 / 2 * 2 = 28 rows.
        const int delta = (RowCount() - 1) / 2 * range;
        ScrollRows(key == Qt::Key_PageUp ? -delta : delta);
        break;
    }
    case Qt::Key_Home:
        if (ctrl)
            SetRowCol(0, 0);
        else
            SetCol(0);
        break;
    case Qt::Key_End:
        if (ctrl)
            SetRowCol(lastRow, RowCellCount(lastRow));
        else
            SetCol(RowCellCount(Row()));
        break;
    case Qt::Key_Left:
        // At column 0 the caret goes up to the end of the row above if NextLine allows it, or if
        // that row is wrapped, because then both rows belong to one line.
        if (ctrl)
            tokenMove(-1);
        else if (Col() > 0)
            SetCol(Col() - 1);
        else if (Row() > 0 && (Caret()->NextLine || ListRow(Row() - 1) == raWrapped))
            SetRowCol(Row() - 1, RowCellCount(Row() - 1));
        break;
    case Qt::Key_Right:
        if (ctrl) {
            tokenMove(1);
        } else {
            const int old = Col();
            // The move is tried first. A column that did not change means the caret was stopped at
            // the row's end, and only then may it go on to the next row.
            SetCol(old + 1);
            if (Col() == old && Row() < rows && ListRow(Row()) != raEof
                && (Caret()->NextLine || ListRow(Row()) == raWrapped))
                SetRowCol(Row() + 1, 0);
        }
        break;
    case Qt::Key_Up:
        if (ctrl) {
            // Ctrl+Up scrolls the view and leaves the caret on its row unless that row has fallen
            // off the bottom. The guard ends the caret update when this block is left, after both
            // moves.
            BeginCaretUpdate();
            const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
            SetTopRow(TopRow() - step);
            if (Row() > TopRow() + RowCount() - 1)
                SetRow(Row() - step);
        } else if (Row() > 0) {
            // A held key speeds up only once the caret has reached the top visible row; within the
            // view it moves one row at a time.
            SetRow(std::max(0, Row() - (FKeyRepeat && Row() == TopRow() ? Speed()->CaretVerticalAc : 1)));
        }
        break;
    case Qt::Key_Down:
        if (ctrl) {
            BeginCaretUpdate();
            const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
            SetTopRow(TopRow() + step);
            if (Row() < TopRow())
                SetRow(Row() + step);
        } else if (ListRow(Row()) != raEof) {
            SetRow(Row() + (FKeyRepeat && Row() == TopRow() + RowCount() - 1 ? Speed()->CaretVerticalAc : 1));
        }
        break;
    default:
        break;
    }
    if (withShift)
        SelectionMoved();
    return true;
}

void TEditor::KeyPress(QChar key, Qt::KeyboardModifiers shift)
{
    if (OnKeyPress) {
        // A handler drops the character by setting it to null; a replaced character is handled
        // below as if it had been typed.
        OnKeyPress(this, key);
        if (key.isNull())
            return;
    }
    if (FCompositionCanceled) {
        SetImeCompositionPos();
        FCompositionCanceled = false;
    }
    // These three come before the read-only test because each of their methods makes that test
    // itself.
    switch (key.unicode()) {
    case 0x08: BackSpaceKey(); return;
    case 0x09: TabKey(shift); return;
    case 0x0D: ReturnKey(shift & Qt::ShiftModifier); return;
    default: break;
    }
    if (ReadOnly())
        return;
    // The point goes in first, so that CodeAssist reports the caret position behind it.
    if (key == u'.') {
        PutStringToLine(QStringLiteral("."));
        CodeAssist();
        return;
    }
    // TypedText gives a plain blank for Ctrl+Space, so only the modifier separates the request
    // from a typed blank. F6 reaches CodeAssist earlier, in KeyDown, and so works in a read-only
    // text too.
    if (key == u' ' && (shift & Qt::ControlModifier)) {
        CodeAssist();
        return;
    }
    // Control characters type nothing, except a line feed, which breaks the line. DEL
    // (Ctrl+Backspace) is no character of a text either.
    const char16_t c = key.unicode();
    if ((c < 0x20 && c != 0x0A) || c == 0x7F)
        return;
    PutStringToLine(QString(key));
}

// Applies KeyPress's filter to a longer text. A carriage return is removed but the line feed
// stays, and InsertText makes CR LF of it; if nothing is left, PutStringToLine does nothing.
void TEditor::TypeText(const QString& text)
{
    if (ReadOnly())
        return;
    QString printable = text;
    printable.removeIf([](QChar c) { return (c.unicode() < 0x20 && c != u'\n') || c.unicode() == 0x7F; });
    PutStringToLine(printable);
}

// The caller must have tested ReadOnly, as KeyDown does. A selection that gets cleared uses up the
// key, so no further character is deleted.
void TEditor::DeleteKey()
{
    if (ClearSelectionFirst())
        return;
    const TEditorScreenStrings* list = InternalList();
    const int rows = list->Count();
    const int row = Row();
    if (row >= rows)
        return;
    const QString text = list->Get(row);
    const int length = static_cast<int>(text.size());
    // With false the index may lie beyond the row's text, when the caret stands to the right of
    // it; the join below fills that gap with blanks.
    const int d = CharIndexAt(row, Col(), false);
    const int start = EditStartRow(row);
    const int caret = CharsBetween(start, row, d);
    if (d < length) {
        QString changed = text;
        const bool pair = d + 1 < length && text[d].isHighSurrogate() && text[d + 1].isLowSurrogate();
        changed.remove(d, pair ? 2 : 1);
        // Get returns the row without its line end, so the end has to be put back; otherwise the
        // replacement would join the row to the next one.
        list->AddRowEnd(row, changed);
        ReplaceAndPlace(row, 1, changed, start, caret);
        return;
    }
    // The last row has no line end to delete.
    if (list->Rows(row) == raEof)
        return;
    // Beyond the row's end: the row, filled with blanks up to the caret, joins the next.
    QString joined = text + QString(d - length, u' ');
    // There is no row below to join, so only the final line break goes: the row is written back
    // without its end.
    if (row == rows - 1) {
        ReplaceAndPlace(row, 1, joined, start, caret);
        return;
    }
    // Leaving out the upper row's end and adding the lower row's is what joins them: "ab" and "cd"
    // become "abcd" with the end that "cd" had.
    joined += list->StringView(row + 1);
    list->AddRowEnd(row + 1, joined);
    ReplaceAndPlace(row, 2, joined, start, caret);
}

void TEditor::BackSpaceKey()
{
    if (ReadOnly() || ClearSelectionFirst())
        return;
    const TEditorScreenStrings* list = InternalList();
    const int rows = list->Count();
    if (rows == 0) {
        SetCol(Col() - 1);
        return;
    }
    const int row = Row();
    const QString text = ListString(row);
    const int length = static_cast<int>(text.size());
    const int d = CharIndexAt(row, Col(), false);
    const int start = EditStartRow(row);
    if (d > 0) {
        const int indent = IndentWidth(text);
        // This is also true for an empty row, so a caret standing to the right of an empty row
        // goes back by indent steps as well.
        const bool blanksOnly = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
        if (Caret()->BackSpaceUnIndent && (blanksOnly || Col() == indent)) {
            // Back to the indent of the nearest row above that is indented less; within
            // the caret's own line only indented rows count.
            const int lineRow = row < rows ? list->LineStartRow(row) : rows;
            int target = 0;
            for (int r = std::min(row, rows) - 1; r >= 0; --r) {
                const int width = IndentWidth(RowView(r));
                // A width of -1 marks an empty row, which says nothing about indentation.
                if (width < 0 || (r >= lineRow && width == 0))
                    continue;
                // With the caret at column 8 and rows of width 8, 12 and 4 above it, nearest
                // first, the target is 4. If no row is indented less, it stays 0.
                if (width < Col()) {
                    target = width;
                    break;
                }
            }
            const QString attributes = RowAttributes(row);
            // The row ends before the target column, so there is no text to remove and only the
            // caret moves.
            if (target >= attributes.size()) {
                SetCol(target);
                return;
            }
            // A tab or full-width character that the target column cuts leaves blanks.
            int col = target;
            // Take a tab eight columns wide with the caret behind it and a target of 4: col goes
            // back to 0, the tab is dropped, and four blanks bring the text to column 4.
            while (col > 0 && (attributes[col] == u'3' || attributes[col] == u'5'))
                --col;
            const int keep = CharIndexAt(row, col, true);
            const QString blanks(target - col, u' ');
            QString changed = text.first(keep) + blanks + text.mid(std::min(d, length));
            list->AddRowEnd(row, changed);
            ReplaceAndPlace(row, 1, changed, start, CharsBetween(start, row, keep + static_cast<int>(blanks.size())));
            return;
        }
        // To the right of the text there is no character to delete; the caret steps back one
        // column.
        if (d > length) {
            SetCol(Col() - 1);
            return;
        }
        // A surrogate pair is one character to the user, so both units go together; half a pair
        // would leave broken text.
        const bool pair = d >= 2 && text[d - 1].isLowSurrogate() && text[d - 2].isHighSurrogate();
        const int n = pair ? 2 : 1;
        QString changed = text;
        changed.remove(d - n, n);
        list->AddRowEnd(row, changed);
        ReplaceAndPlace(row, 1, changed, start, CharsBetween(start, row, d - n));
        return;
    }
    if (row == 0)
        return;
    // At the start of a row: join it to the row above.
    const int prev = row - 1;
    const QString above = list->Get(prev);
    const int prevStart = EditStartRow(prev);
    if (list->Rows(prev) == raWrapped) {
        // A wrap point, not a line end: the last character of the row above goes.
        const int aboveLength = static_cast<int>(above.size());
        const int n = aboveLength >= 2 && above[aboveLength - 1].isLowSurrogate() && above[aboveLength - 2].isHighSurrogate() ? 2 : 1;
        QString changed = above.chopped(std::min(n, aboveLength)) + text;
        list->AddRowEnd(row, changed);
        ReplaceAndPlace(prev, 2, changed, prevStart, CharsBetween(prevStart, prev, aboveLength - n));
        return;
    }
    const int caret = CharsBetween(prevStart, prev, static_cast<int>(above.size()));
    // The caret stands on the empty place below the final line break, so only that break is
    // removed.
    if (row >= rows) {
        ReplaceAndPlace(prev, 1, above, prevStart, caret);
        return;
    }
    QString changed = above + text;
    list->AddRowEnd(row, changed);
    ReplaceAndPlace(prev, 2, changed, prevStart, caret);
}

void TEditor::TabKey(Qt::KeyboardModifiers shift)
{
    if (ReadOnly() || !FWantTabs)
        return;
    if (shift & (Qt::ShiftModifier | Qt::ControlModifier)) {
        // Shift+Tab takes a tab off the selected lines; it never types anything.
        if (shift == Qt::ShiftModifier && Selected() && FSelStr.Sr != FSelStr.Er)
            SelTabUnIndent();
        return;
    }
    const int tab = Caret()->TabSpaceCount();
    // The distance to the next tab stop: with a tab of 4, column 5 gives 3 and column 4 gives a
    // full 4.
    int distance = tab - Col() % tab;
    if (WordWrap()) {
        const int wrapByte = WrapOption()->WrapByte();
        // Under word wrap the step ends at the wrap column: with a tab of 8 and a wrap width of
        // 60, column 58 gives 2 instead of 6.
        distance = std::min(distance, wrapByte - Col() % wrapByte);
    }
    // In overwrite mode Tab only moves the caret, and this comes before the selection test, so
    // selected lines are not indented either.
    if (FOverWrite) {
        SetCol(Col() + distance);
        return;
    }
    // Only a selection over several rows is indented. One within a single row is replaced by the
    // tab, as by any typed character.
    if (Selected() && FSelStr.Sr != FSelStr.Er) {
        SelTabIndent();
        return;
    }
    PutStringToLine(Caret()->SoftTab ? QString(distance, u' ') : QStringLiteral("\t"));
}

void TEditor::ReturnKey(bool shift)
{
    if (ReadOnly())
        return;
    if (Selected()) {
        // Shift+Enter opens a line above the caret's line and leaves a selection untouched.
        if (shift)
            return;
        ClearSelection();
    }
    if (HitSelected())
        CleanSelection();
    const TEditorScreenStrings* list = InternalList();
    const int rows = list->Count();
    const int row = Row();
    if (row >= rows) {
        // Below a final line break (or in an empty text) a new line is added.
        const int start = EditStartRow(rows);
        ReplaceAndPlace(rows, 0, QStringLiteral("\r\n"), start, CharsBetween(start, rows, 2));
        return;
    }
    if (FOverWrite) {
        SetRowCol(row + 1, 0);
        return;
    }
    const int lineRow = list->LineStartRow(row);
    int indent = 0;
    if (Caret()->AutoIndent) {
        const int lineIndent = IndentWidth(RowView(lineRow));
        // A caret inside the indentation takes only its own column: in a line indented by 4,
        // column 2 gives 2 and column 10 gives 4. An empty line can take the width of the lines
        // above instead, where -1, for no such line, becomes 0.
        if (lineIndent >= 1)
            indent = row == lineRow && Col() < lineIndent ? Col() : lineIndent;
        else if (Caret()->PrevSpaceIndent && row == lineRow && RowView(row).isEmpty())
            indent = std::max(PrevLineIndentWidth(row), 0);
    }
    const QString indentText = IndentString(indent);
    if (shift) {
        // A new line above the caret's line, indented.
        const int start = EditStartRow(lineRow);
        // Replacing zero rows is a pure insertion. The caret offset stops before the CR LF, so the
        // caret stays on the new line behind its indentation.
        ReplaceAndPlace(lineRow, 0, indentText + QStringLiteral("\r\n"), start,
                        CharsBetween(start, lineRow, static_cast<int>(indentText.size())));
        return;
    }
    const QString text = list->Get(row);
    // A caret beyond the text counts as standing at its end, so Enter adds no trailing blanks to
    // the row.
    const int d = std::min(CharIndexAt(row, Col(), false), static_cast<int>(text.size()));
    QString changed = text.first(d) + QStringLiteral("\r\n") + indentText + text.mid(d);
    list->AddRowEnd(row, changed);
    const int start = EditStartRow(row);
    // The 2 counts the CR LF: "  ab" split at index 3 with an indent of two blanks puts the caret
    // at 3 + 2 + 2 = 7, just before the "b".
    ReplaceAndPlace(row, 1, changed, start, CharsBetween(start, row, d + 2 + static_cast<int>(indentText.size())));
}

// ---- Code completion --------------------------------------------------------------------------

TCodeAssistOwner* TEditor::CodeAssistOwner() const
{
    // The nearest ancestor widget that implements the interface gets the request; without one,
    // CodeAssist does nothing.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* owner = dynamic_cast<TCodeAssistOwner*>(w))
            return owner;
    return nullptr;
}

void TEditor::CodeAssist()
{
    TCodeAssistOwner* owner = CodeAssistOwner();
    if (!owner)
        return;
    int x = 0;
    int y = 0;
    GetCaretPixelPos(x, y);
    owner->WMKtCodeAssist(this, x, y);
}

// ---- Input method -------------------------------------------------------------------------------

void TEditor::inputMethodEvent(QInputMethodEvent* e)
{
    // The whole result of a conversion is one edit; it arrives once, with no characters
    // echoing it afterwards.
    if (!e->commitString().isEmpty() && !ReadOnly())
        PutStringToLine(e->commitString());
    const QString preedit = e->preeditString();
    if (preedit != FPreeditText) {
        FPreeditText = preedit;
        viewport()->update();
    }
    // The caret hides while a conversion is open, unless something else hides it already.
    if (!FPreeditText.isEmpty() && !FPreeditCaretHidden && CaretUpdateCount() == 0) {
        // The flag records that the hold on the caret comes from here, so that EndPreedit releases
        // it exactly once, however many events the conversion sends.
        BeginCaretUpdate();
        FPreeditCaretHidden = true;
    } else if (FPreeditText.isEmpty()) {
        EndPreedit();
    }
    e->accept();
}

void TEditor::EndPreedit()
{
    if (!FPreeditText.isEmpty()) {
        FPreeditText.clear();
        viewport()->update();
    }
    if (FPreeditCaretHidden) {
        // The flag is cleared before the release, so a call that comes back here meanwhile finds
        // nothing more to release.
        FPreeditCaretHidden = false;
        EndCaretUpdate();
    }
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
        // The cell is computed in viewport coordinates, while the rectangle is reported in those
        // of the editor widget, hence the mapping.
        return QRect(viewport()->mapTo(this, QPoint(x, y)), QSize(ColWidth(), FontHeight()));
    }
    case Qt::ImFont:
        return RenderFont();
    case Qt::ImSurroundingText:
        return ListString(Row());
    case Qt::ImCursorPosition:
        // This index must refer to the same string as ImSurroundingText, which is the caret's row
        // and not the whole text.
        return CharIndexAt(Row(), Col(), true);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TEditor::PaintPreedit(QPainter& p)
{
    // The text under conversion is not in the row store; it is only painted over the row until
    // inputMethodEvent gets the committed text.
    if (FPreeditText.isEmpty())
        return;
    // The text being converted stands at the caret, underlined, over the row.
    const int x = LeftMargin() + (Col() - TopCol()) * ColWidth();
    const int y = TopMargin() + RowHeight() * (Row() - TopRow());
    const int width = ExpandTabLength(FPreeditText) * ColWidth();
    const QRect rect = QRect(x, y, width, FontHeight()) & viewport()->rect();
    DrawTextRect(p, rect, x, y, FPreeditText, true, FontColor(), Color(), fsUnderline);
}

// ---- Mouse --------------------------------------------------------------------------------------

void TEditor::mousePressEvent(QMouseEvent* e)
{
    QAbstractScrollArea::mousePressEvent(e);
    EndPreedit();
    if (e->button() != Qt::LeftButton)
        return;
    LeftButtonDown(e->position().toPoint(), e->modifiers());
    e->accept();
}

void TEditor::LeftButtonDown(QPoint pos, Qt::KeyboardModifiers shift)
{
    int row = 0;
    int col = 0;
    if (shift & Qt::ShiftModifier) {
        BeginCaretUpdate();
        const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
        // As with Shift and a key, the anchor is set at the old caret position before the caret
        // moves to the click.
        if (!Selected())
            InitSelection();
        PosToRowCol(pos.x(), pos.y(), row, col, true);
        SetRowCol(row, col);
        SelectionMoved();
        return;
    }
    // mouseMoveEvent measures from this point whether the mouse has moved far enough to start a
    // drag or a selection.
    FMouseSelStartPos = pos;
    PosToRowCol(pos.x(), pos.y(), row, col, false);
    // A press inside the selection must not drop it, since it may begin a drag, so this returns
    // before InitSelection. If the mouse is released without a drag, mouseReleaseEvent cancels the
    // prepared one.
    if (CanSelDrag() && pos.x() >= LeftMargin() && IsSelectedArea(row, col)) {
        SetRowCol(row, col);
        if (Caret()->SelDragMode == dmAutomatic)
            InitSelDrag();
        return;
    }
    if (pos.x() < LeftMargin() && Caret()->RowSelect) {
        StartRowSelection(row);
        return;
    }
    BeginCaretUpdate();
    const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
    PosToRowCol(pos.x(), pos.y(), row, col, true);
    SetRowCol(row, col);
    // This only sets the anchor. mouseMoveEvent starts the selection once the mouse has moved
    // away, and mouseReleaseEvent removes an anchor that was not used.
    InitSelection();
}

void TEditor::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Half a column is the threshold in either direction: with columns 8 pixels wide, a movement
    // of 4 pixels counts.
    const int half = ColWidth() / 2;
    const bool away = std::abs(pos.x() - FMouseSelStartPos.x()) >= half || std::abs(pos.y() - FMouseSelStartPos.y()) >= half;
    const bool held = e->buttons() & Qt::LeftButton;
    int row = 0;
    int col = 0;
    // Above the text the row is one higher, so that dragging there scrolls up.
    const auto pointed = [&](bool split) {
        PosToRowCol(pos.x(), pos.y(), row, col, split);
        if (pos.y() < TopMargin())
            row = std::max(0, row - 1);
    };
    if (FSelDragState == sdInit && held && away)
        StartSelDrag(e->modifiers() & Qt::ControlModifier);
    // This is a separate test and no else branch, so that a drag started just above already moves
    // the caret in the same event.
    if (FSelDragState == sdDragging) {
        // The caret shows where the text will land.
        pointed(false);
        SetRowCol(row, col);
    } else if (held && FLeftButtonDown && FSelDragState == sdNone) {
        pointed(true);
        if (FRowSelecting) {
            ExtendRowSelection(row);
        } else {
            SetRowCol(row, col);
            // An existing selection follows the caret at once; a new one begins only beyond the
            // threshold, so a slightly shaky click selects nothing.
            if (SelectedData())
                UpdateSelection();
            else if (FSelectionState == sstInit && away)
                StartSelection();
        }
    } else if (!held) {
        // With no button held only the cursor shape changes. The margins are tested first, so they
        // keep their own shape even beside selected text.
        PosToRowCol(pos.x(), pos.y(), row, col, false);
        if (pos.x() < LeftMargin())
            SetCursorState(mcLeftMargin);
        else if (pos.y() < TopMargin())
            SetCursorState(mcTopMargin);
        else if (CanSelDrag() && IsSelectedArea(row, col))
            SetCursorState(mcInSel);
        else
            SetCursorState(mcClient);
    }
    QAbstractScrollArea::mouseMoveEvent(e);
}

void TEditor::mouseReleaseEvent(QMouseEvent* e)
{
    QAbstractScrollArea::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    e->accept();
    // Ctrl is read again at the drop, so its state on release is what EndSelDrag gets, whatever it
    // was when the drag began.
    if (FSelDragState == sdDragging)
        EndSelDrag(e->position().toPoint(), e->modifiers() & Qt::ControlModifier);
    else if (FSelDragState == sdInit)
        CancelSelDrag();
    // A click that selected nothing leaves no anchor behind.
    if (FSelectionState == sstInit)
        CleanSelection();
    FRowSelecting = false;
}

void TEditor::mouseDoubleClickEvent(QMouseEvent* e)
{
    QAbstractScrollArea::mouseDoubleClickEvent(e);
}
