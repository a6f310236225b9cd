// The SQL editor control: the completion token and the SQL word, the caret services the
// windows use, the rules that close the completion list (focus, click, resize, scroll),
// the wheel, the context menu, and the shared properties with their registration.
#include "editor/ktmemo.h"

#include "core/fmain.h"
#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "editor/editorsettings.h"
#include "editor/edtstrings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The delimiters of SQL words and completion tokens: the blank, ( ) % ; . , + - < > and
// the brackets and braces, both quotes, CR, LF and tab. The token rules also use them
// without the period, which joins a schema or an alias to a name.
bool IsSqlDelimiter(QChar c)
{
    static const QString delimiters = QStringLiteral(" ()%;.,+-<>{}[]\"'\r\n\t");
    return delimiters.contains(c);
}

bool IsSqlTokenDelimiter(QChar c)
{
    return c != u'.' && IsSqlDelimiter(c);
}

} // namespace

TktMemo::TktMemo(QWidget* parent) : TEditor(parent)
{
    // A scroll by the bars moves the text away from the list's place.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { CloseCodeAssist(); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { CloseCodeAssist(); });
}

TktMemo::~TktMemo()
{
    if (FMacroList) {
        if (FMacroList->Status() == msRecording)
            EndRec();
        else if (FMacroList->Status() == msRunning)
            CancelExec();
    }
    SetMacroList(nullptr);
    if (TktCodeAssist* list = CodeAssist) {
        list->FClosed = true;
        list->hide();
        list->deleteLater();
    }
}

void TktMemo::SetMacroList(TktMacroList* value)
{
    if (value == FMacroList)
        return;
    if (FMacroList)
        std::erase(FMacroList->FEditors, this);
    FMacroList = value;
    if (FMacroList)
        FMacroList->FEditors.push_back(this);
}

void TktMemo::SetPopupMenu(QMenu* menu)
{
    if (FPopupMenu == menu)
        return;
    if (FPopupMenu)
        for (QAction* a : FPopupMenu->actions())
            removeAction(a);
    FPopupMenu = menu;
    if (menu)
        addActions(menu->actions());
}

// ---- Completion token and SQL words ----------------------------------------------------------

QString TktMemo::CodeAssistToken(const QString& rowText, int caretIndex)
{
    QString text = rowText;
    int caret = std::clamp(caretIndex, 0, static_cast<int>(text.size()));
    // A position before the row's start reads as a blank.
    const auto at = [&text](int i) { return i >= 0 && i < text.size() ? text[i] : QChar(u' '); };
    const QChar c1 = at(caret - 1);
    const QChar c2 = at(caret - 2);
    if (c1 == u'.' && c2.unicode() <= 0x20)
        return QStringLiteral(".");
    // In COPY ... CSV a literal (or a period) before "." is no schema: the list offers
    // the words that may follow.
    if (c1 == u'.' && (c2 == u'"' || c2 == u'\'' || c2 == u'.') && text.contains(QLatin1String("csv"), Qt::CaseInsensitive))
        return QStringLiteral(".");
    if (c1 != u'.' && IsSqlTokenDelimiter(c1))
        return QString();
    int p = c1 != u'.' ? caret - 1 : caret - 2;
    if (c1 == u'.' && IsSqlDelimiter(c2)) {
        if (caret - 3 >= 0 && IsSqlDelimiter(text[caret - 3]))
            return QString();
        // A quoted name before the "." completes like an unquoted one.
        QString before = text.first(caret);
        const int quotes = static_cast<int>(before.count(u'"'));
        before.remove(u'"');
        text = before + text.mid(caret);
        caret -= quotes;
        p = caret - 2;
    }
    int start = p;
    while (start > 0 && !IsSqlTokenDelimiter(text[start - 1]))
        --start;
    start = std::max(start, 0);
    int end = start;
    while (end < caret && !IsSqlTokenDelimiter(text[end]))
        ++end;
    return text.mid(start, end - start);
}

bool TktMemo::SqlWordAt(const QString& rowText, int boundary, int& start, int& length)
{
    if (rowText.isEmpty() || boundary <= 0 || boundary > rowText.size())
        return false;
    if (IsSqlDelimiter(rowText[boundary - 1]))
        return false;
    start = boundary - 1;
    while (start > 0 && !IsSqlDelimiter(rowText[start - 1]))
        --start;
    int end = boundary;
    while (end < rowText.size() && !IsSqlDelimiter(rowText[end]))
        ++end;
    length = end - start;
    return true;
}

QString TktMemo::GetCodeAssistToken() const
{
    // The token is read at the caret's own character boundary; word wrap is off in every
    // SQL editor, so the caret's screen row is its line.
    const int row = Row();
    if (row < 0 || row >= ListCount())
        return QString();
    const QString text = ListString(row);
    const int index = CaretCharIndex();
    // In free space beyond the row's end only blanks stand before the caret.
    if (text.isEmpty() || index > text.size())
        return QString();
    return CodeAssistToken(text, index);
}

void TktMemo::SelectTokenAtPos(QPoint pos, bool, bool)
{
    int row = 0;
    int boundary = 0;
    if (!PosToRowChar(pos, row, boundary)) {
        // The end of a row is a boundary too: the word before it can be selected.
        int col = 0;
        if (ListCount() == 0 || pos.x() < LeftMargin() || pos.y() < TopMargin())
            return;
        PosToRowCol(pos.x(), pos.y(), row, col, true);
        if (row < 0 || row >= ListCount() || col != RowCellCount(row))
            return;
        boundary = static_cast<int>(ListString(row).size());
    }
    if (row >= ListCount())
        return;
    int start = 0;
    int length = 0;
    if (!SqlWordAt(ListString(row), boundary, start, length))
        return;
    CleanSelection();
    SetSelIndex(row, start);
    SetSelLength(length);
}

// ---- Caret services -----------------------------------------------------------------------------

void TktMemo::MultiLineSelect(int SP, int EP)
{
    CleanSelection();
    StartRowSelection(SP);
    ExtendRowSelection(EP);
}

void TktMemo::BeginUpdate()
{
    Lines()->BeginUpdate();
}

void TktMemo::EndUpdate()
{
    Lines()->EndUpdate();
}

void TktMemo::Jump(int Line)
{
    setFocus();
    // Ten rows below and then ten above are brought into view first, so the line stands
    // with context on both sides; failures of these two steps do not matter.
    for (const int row : {Line - 1 + 10, Line - 1 - 10}) {
        try {
            SetRowCol(row, 0);
            ScrollCaret();
        } catch (const std::exception&) {
        }
    }
    SetRowCol(Line - 1, 0);
}

void TktMemo::SetSelIndex(int StartRow, int SelIndex)
{
    SetRowCharIndex(StartRow, SelIndex);
}

void TktMemo::SelUpperCase()
{
    ChangeSelCase(true);
}

void TktMemo::SelLowerCase()
{
    ChangeSelCase(false);
}

void TktMemo::ChangeSelCase(bool upper)
{
    if (ReadOnly() || !Selected() || ListCount() == 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // One edit, so that it can be undone like any other change and the undo steps
    // around it stay true to the text; the same characters stay selected.
    const TEditorSelectionMode mode = SelectionMode();
    const TSelectedPosition draw = SelDrawPosition();
    const QString text = SelText();
    const QString changed = upper ? text.toUpper() : text.toLower();
    if (changed == text)
        return;
    if (mode == smBox) {
        SetSelTextBox(changed);
        SetSelectionMode(smBox);
        SetRowCol(draw.Sr, draw.Sc);
        InitSelection();
        SetRowCol(draw.Er, draw.Ec);
        SelectionMoved();
    } else {
        const int start = SelStart();
        SetSelTextBuf(changed);
        SetSelStart(start);
        SetSelLength(static_cast<int>(changed.size()));
    }
    ScrollCaret();
}

void TktMemo::WMUndo(int WParam)
{
    if (ReadOnly())
        return;
    if (WParam == 1)
        Redo();
    else
        Undo();
}

// ---- Closing the completion list ----------------------------------------------------------------

void TktMemo::CloseCodeAssist()
{
    TktCodeAssist* list = CodeAssist;
    if (!list)
        return;
    CodeAssist = nullptr;
    CASize.Width = list->width();
    CASize.Height = list->height();
    for (int i = 0; i < std::min<int>(list->columnCount(), static_cast<int>(CASize.ColumnWidth.size())); ++i)
        CASize.ColumnWidth[i] = list->columnWidth(i);
    // Closed first, so that the focus changes below do not close it again.
    list->FClosed = true;
    // The editor takes the focus back from its list; a focus that went elsewhere stays,
    // and the caret the editor kept for its list goes then.
    if (list->hasFocus())
        setFocus(Qt::OtherFocusReason);
    if (FCaretKeptForList && !hasFocus()) {
        QFocusEvent lost(QEvent::FocusOut, Qt::OtherFocusReason);
        TEditor::focusOutEvent(&lost);
    }
    FCaretKeptForList = false;
    list->hide();
    list->deleteLater();
}

void TktMemo::focusOutEvent(QFocusEvent* e)
{
    const QWidget* now = QApplication::focusWidget();
    if (CodeAssist && now == CodeAssist) {
        // The caret stays while the focus is in the editor's own list: the list passes
        // every key on to the editor.
        FCaretKeptForList = true;
        QAbstractScrollArea::focusOutEvent(e);
        return;
    }
    FCaretKeptForList = false;
    CloseCodeAssist();
    TEditor::focusOutEvent(e);
}

void TktMemo::resizeEvent(QResizeEvent* e)
{
    CloseCodeAssist();
    TEditor::resizeEvent(e);
}

void TktMemo::mousePressEvent(QMouseEvent* e)
{
    CloseCodeAssist();
    TEditor::mousePressEvent(e);
}

void TktMemo::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        CloseCodeAssist();
    TEditor::mouseReleaseEvent(e);
}

void TktMemo::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The first click put the caret on the boundary nearest to the pointer.
    int x = 0;
    int y = 0;
    GetCaretPixelPos(x, y);
    SelectTokenAtPos(QPoint(x, y), false, false);
    TEditor::mouseDoubleClickEvent(e);
    e->accept();
}

void TktMemo::wheelEvent(QWheelEvent* e)
{
    // One row per step of the wheel.
    FWheelDelta += e->angleDelta().y();
    for (; FWheelDelta >= QWheelEvent::DefaultDeltasPerStep; FWheelDelta -= QWheelEvent::DefaultDeltasPerStep)
        SetTopRow(TopRow() - 1);
    for (; FWheelDelta <= -QWheelEvent::DefaultDeltasPerStep; FWheelDelta += QWheelEvent::DefaultDeltasPerStep)
        SetTopRow(TopRow() + 1);
    e->accept();
}

void TktMemo::contextMenuEvent(QContextMenuEvent* e)
{
    if (!FPopupMenu) {
        TEditor::contextMenuEvent(e);
        return;
    }
    FPopupMenu->popup(e->globalPos());
    e->accept();
}

// ---- Keys passed on by the completion list -----------------------------------------------------------

void TktMemo::ListKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
        if (key == 0)
            return;
    }
    KeyDown(key, shift);
}

void TktMemo::ListKeyPress(QChar key, Qt::KeyboardModifiers shift)
{
    KeyPress(key, shift);
}

// ---- Shared properties ----------------------------------------------------------------------

void TktMemoProp::LoadEditorSettings()
{
    ApplyEditorSettings(EditorSettings, ReserveList, *this);
}

void TktMemoProp::SaveEditorSettings()
{
    ReadEditorSettings(*this, EditorSettings);
}

TktMemoProp* SharedEditorProp()
{
    return frmMain ? dynamic_cast<TktMemoProp*>(frmMain->prpEditor.get()) : nullptr;
}

void ApplyMemoSettings(TktMemo& memo)
{
    if (const TktMemoProp* prop = SharedEditorProp())
        prop->AssignTo(memo);
    if (frmMain)
        memo.SetPopupMenu(frmMain->popEditor);
    memo.SetMacroList(&MacroList);
}

void SharedEditorPropChanged(const TEditorSettings& Before, const QStringList& BeforeWords)
{
    TktMemoProp* prop = SharedEditorProp();
    if (!prop)
        return;
    prop->SaveEditorSettings();
    const QStringList& words = prop->ReserveWordList().Strings();
    const bool wordsChanged = words != BeforeWords;
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        auto* memo = qobject_cast<TktMemo*>(widget);
        if (!memo)
            continue;
        ApplyEditorSettingsChange(Before, EditorSettings, *memo);
        if (wordsChanged)
            memo->SetReserveWordList(prop->ReserveWordList());
    }
}

void RegisterSqlEditorControl()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    SetSharedEditorPropFactory([] { return std::make_unique<TktMemoProp>(); });
    AddControlSettingsRule([](QWidget* control) {
        auto* memo = qobject_cast<TktMemo*>(control);
        if (!memo)
            return false;
        ApplyMemoSettings(*memo);
        return true;
    });
}
