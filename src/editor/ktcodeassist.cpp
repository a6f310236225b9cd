// The completion list of the SQL editor control: placement under the caret, the prefix
// filter that shows the first ItemMax candidates and more as the user scrolls, the keys
// and characters typed in the list (each passed on to the editor, so the prefix and the
// text change together), and the insertion of the chosen name.
#include "editor/ktmemo.h"

#include "core/ktimages.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/fonts.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The characters that choose the selected candidate; all but Enter are typed after it.
bool IsAcceptKey(QChar c, Qt::KeyboardModifiers shift)
{
    switch (c.unicode()) {
    case u'\t':
    case u'\r':
    case u'%':
    case u',':
    case u'.':
    case u';':
        return true;
    case u' ':
        return !(shift & Qt::ControlModifier);
    default:
        return false;
    }
}

// The character a key types in the list: the control keys as their codes, Ctrl with a
// letter as its control code, anything else as its text.
QChar TypedChar(const QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Backspace: return QChar(0x08);
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QChar(0x09);
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(ctrl ? 0x0A : 0x0D);
    case Qt::Key_Escape: return QChar(0x1B);
    case Qt::Key_Space: return QChar(u' ');
    default: break;
    }
    const QString text = e->text();
    if (text.isEmpty())
        return QChar();
    const char16_t c = text[0].unicode();
    if (ctrl && ((c >= u'@' && c <= u'_') || (c >= u'a' && c <= u'z')))
        return QChar(c & 0x1F);
    return text[0];
}

// Whether name, upper-cased, begins with upperPrefix. Names of plain letters are compared
// without making an upper-case copy: the list filters every candidate on every keystroke.
bool StartsWithUpper(const QString& name, const QString& upperPrefix)
{
    const qsizetype n = upperPrefix.size();
    const qsizetype m = std::min(n, name.size());
    for (qsizetype i = 0; i < m; ++i) {
        const char16_t c = name[i].unicode();
        const char16_t p = upperPrefix[i].unicode();
        if (c >= 0x80 || p >= 0x80)
            return name.toUpper().startsWith(upperPrefix);
        if ((c >= u'a' && c <= u'z' ? c - 0x20 : c) != p)
            return false;
    }
    return name.size() >= n;
}

// The keys the list takes before the shortcut keys of the window: what it types or
// moves with, and the paste and cut it passes on.
bool ListTakesKey(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods == Qt::ControlModifier)
        return e->key() == Qt::Key_V || e->key() == Qt::Key_X || e->key() == Qt::Key_Space;
    if (mods != Qt::NoModifier)
        return false;
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return !e->text().isEmpty() && e->text()[0].isPrint();
    }
}

constexpr int kResizeMargin = 4;

} // namespace

TktCodeAssist::TktCodeAssist(TktMemo* AEdit, QWidget* AOwner, int X, int Y)
    : QTreeWidget(AOwner ? AOwner : AEdit->window()), FOwner(AEdit)
{
    setObjectName(QStringLiteral("TktCodeAssist"));
    hide();
    QWidget* owner = parentWidget();
    // A raised frame of its own, by whose right and bottom edges the user resizes it.
    setFrameStyle(QFrame::Box | QFrame::Raised);
    setLineWidth(kResizeMargin / 2);
    setMidLineWidth(kResizeMargin - kResizeMargin / 2);
    setMouseTracking(true);
    setMinimumSize(200, 100);
    setFont(MakeFont(QStringLiteral("ＭＳ ゴシック"), 10, true));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_InputMethodEnabled);
    setIconSize(QSize(16, 16));
    setColumnCount(0);
    header()->setStretchLastSection(false);

    // Under the caret's row, inside the editor's width and the owner window.
    const QPoint caret = owner->mapFromGlobal(AEdit->viewport()->mapToGlobal(QPoint(X, Y)));
    const int editorRight = owner->mapFromGlobal(AEdit->mapToGlobal(QPoint(AEdit->width(), 0))).x();
    int width = std::min(AEdit->CASize.Width, AEdit->width());
    int height = AEdit->CASize.Height;
    int left = caret.x();
    if (left + width > editorRight - 30) {
        left = editorRight - 30 - width;
        height = 150;
    }
    width = std::max(width, minimumWidth());
    height = std::max(height, minimumHeight());
    int top = caret.y() + AEdit->RowHeight() + 2;
    left = std::clamp(left, 0, std::max(0, owner->width() - width));
    top = std::clamp(top, 0, std::max(0, owner->height() - height));
    setGeometry(left, top, width, height);

    Buf = new QLineEdit(this);
    Buf->setObjectName(QStringLiteral("Buf"));
    Buf->hide();
    Buf->setFocusPolicy(Qt::NoFocus);

    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { CharMessage(QChar(u'\r')); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        if (!FWheeling)
            AddItems(6);
    });
}

TktCodeAssist::~TktCodeAssist() = default;

void TktCodeAssist::AddColumn(const QString& caption, int width)
{
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, caption);
    setColumnWidth(column, width);
}

void TktCodeAssist::SetBuffer(const QString& buffer)
{
    Buf->setText(buffer);
    Buf->end(false);
}

// ---- Filtering ----------------------------------------------------------------------------------

void TktCodeAssist::ShowItems()
{
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
    // The prefix never holds blanks.
    const QString trimmedText = Buf->text().trimmed();
    if (trimmedText != Buf->text())
        Buf->setText(trimmedText);
    const QString prefix = trimmedText.toUpper();
    // Cleared lists keep their room, so the filter allocates nothing after its first run.
    CaptionListW.clear();
    SubItemListW.clear();
    ImageListW.clear();
    CaptionListW.reserve(CaptionList.size());
    SubItemListW.reserve(CaptionList.size());
    ImageListW.reserve(CaptionList.size());
    for (qsizetype i = 0; i < CaptionList.size(); ++i) {
        if (!prefix.isEmpty() && !StartsWithUpper(CaptionList[i], prefix))
            continue;
        CaptionListW.append(CaptionList[i]);
        SubItemListW.append(SubItemList.value(i));
        ImageListW.append(ImageList.value(i, -1));
    }
    setUpdatesEnabled(false);
    clear();
    AddItems(ItemMax);
    setUpdatesEnabled(true);
    if (QTreeWidgetItem* first = topLevelItem(0))
        setCurrentItem(first);
}

void TktCodeAssist::AddItems(int count)
{
    const int shown = topLevelItemCount();
    const int last = std::min<int>(shown + std::max(count, 0), static_cast<int>(CaptionListW.size()));
    if (last <= shown)
        return;
    QList<QTreeWidgetItem*> items;
    items.reserve(last - shown);
    for (int i = shown; i < last; ++i) {
        auto* item = new QTreeWidgetItem(QStringList{CaptionListW[i], SubItemListW[i]});
        if (SmallImages && ImageListW[i] >= 0)
            item->setIcon(0, SmallImages->Icon(ImageListW[i]));
        items.append(item);
    }
    addTopLevelItems(items);
}

void TktCodeAssist::Present()
{
    if (topLevelItemCount() == 1) {
        CharMessage(QChar(u'\r'));
        return;
    }
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    if (QTreeWidgetItem* first = topLevelItem(0))
        setCurrentItem(first);
}

// ---- Keys ----------------------------------------------------------------------------------------

bool TktCodeAssist::event(QEvent* e)
{
    if (ResizeEvent(e))
        return true;
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        if (ListTakesKey(static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        // Tab chooses a candidate; it never moves the focus on.
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QTreeWidget::event(e);
}

void TktCodeAssist::keyPressEvent(QKeyEvent* e)
{
    e->accept();
    if (FClosed)
        return;
    const int key = e->key();
    const Qt::KeyboardModifiers shift = e->modifiers();
    const bool mark = shift & Qt::ShiftModifier;
    switch (key) {
    // Moving in the list shows more candidates first; the editor does not see these.
    case Qt::Key_Down:
        AddItems(1);
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_Up:
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_PageDown:
        AddItems(8);
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_End:
        AddItems(static_cast<int>(CaptionListW.size()) + 1);
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_Home:
        Buf->home(mark);
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_PageUp:
        QTreeWidget::keyPressEvent(e);
        return;
    // The prefix's caret and the editor's move together; past either end of the prefix
    // the list closes and the editor's caret moves on.
    case Qt::Key_Left:
        if (Buf->cursorPosition() > 0)
            Buf->cursorBackward(mark);
        else if (FOwner)
            FOwner->CloseCodeAssist();
        PassKeyDown(key, shift);
        return;
    case Qt::Key_Right:
        if (Buf->cursorPosition() < Buf->text().size())
            Buf->cursorForward(mark);
        else if (FOwner)
            FOwner->CloseCodeAssist();
        PassKeyDown(key, shift);
        return;
    case Qt::Key_Delete:
        Buf->del();
        ShowItems();
        PassKeyDown(key, shift);
        return;
    default:
        break;
    }
    if (TktMemo* editor = FOwner; editor && (shift & Qt::ControlModifier)) {
        if (key == Qt::Key_V)
            editor->paste();
        else if (key == Qt::Key_X)
            editor->cut();
    }
    PassKeyDown(key, shift);
    if (FClosed)
        return;
    const QChar c = TypedChar(e);
    if (!c.isNull())
        CharMessage(c, shift);
}

void TktCodeAssist::PassKeyDown(int key, Qt::KeyboardModifiers shift)
{
    PassToEditor([key, shift](TktMemo* editor) { editor->ListKeyDown(key, shift); });
}

void TktCodeAssist::PassToEditor(const std::function<void(TktMemo*)>& deliver)
{
    const QPointer<TktMemo> editor = FOwner;
    if (!editor)
        return;
    const QPointer<TktCodeAssist> self(this);
    const bool focused = !FClosed && hasFocus();
    if (focused)
        editor->setFocus(Qt::OtherFocusReason);
    deliver(editor);
    if (focused && self && !FClosed)
        setFocus(Qt::OtherFocusReason);
}

void TktCodeAssist::CharMessage(QChar key, Qt::KeyboardModifiers shift)
{
    if (FClosed)
        return;
    if (IsAcceptKey(key, shift)) {
        Accept(key, shift);
        return;
    }
    const char16_t c = key.unicode();
    if (c == u' ')
        return; // Ctrl+Space: the list is open already
    if (c == 0x1B) {
        if (FOwner)
            FOwner->CloseCodeAssist();
        return;
    }
    if (c == 0x08 && Buf->cursorPosition() == 0 && !Buf->hasSelectedText()) {
        // Nothing of the prefix before its caret: the list closes and the editor deletes
        // the character before its caret (the "." that opened the list, say).
        const QPointer<TktMemo> editor = FOwner;
        if (!editor)
            return;
        editor->CloseCodeAssist();
        editor->ListKeyPress(key, shift);
        return;
    }
    if (c == 0x08)
        Buf->backspace();
    else if (c == 0x16)
        Buf->paste();
    else if (c >= 0x20 && c != 0x7F)
        Buf->insert(QString(key));
    ShowItems();
    PassToEditor([key, shift](TktMemo* editor) { editor->ListKeyPress(key, shift); });
}

void TktCodeAssist::inputMethodEvent(QInputMethodEvent* e)
{
    e->accept();
    if (FClosed || !FOwner)
        return;
    // The text being converted shows at the editor's caret; the result goes into the
    // prefix and then into the editor.
    QInputMethodEvent forward(e->preeditString(), e->attributes());
    const QString commit = e->commitString();
    if (commit.isEmpty()) {
        QApplication::sendEvent(FOwner, &forward);
        return;
    }
    forward.setCommitString(commit, e->replacementStart(), e->replacementLength());
    Buf->insert(commit);
    ShowItems();
    PassToEditor([&forward](TktMemo* editor) { QApplication::sendEvent(editor, &forward); });
}

QVariant TktCodeAssist::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The input method's windows stand at the editor's caret, where the text goes.
    if (FOwner && (query == Qt::ImCursorRectangle || query == Qt::ImFont)) {
        const QWidget* editor = FOwner;
        const QVariant value = editor->inputMethodQuery(query);
        if (query == Qt::ImFont)
            return value;
        const QRect rect = value.toRect();
        return QRect(mapFromGlobal(editor->mapToGlobal(rect.topLeft())), rect.size());
    }
    if (query == Qt::ImEnabled)
        return true;
    return QTreeWidget::inputMethodQuery(query);
}

// ---- Accepting ------------------------------------------------------------------------------------

void TktCodeAssist::Accept(QChar key, Qt::KeyboardModifiers shift)
{
    const QPointer<TktMemo> editor = FOwner;
    if (QTreeWidgetItem* item = currentItem(); item && item->isSelected())
        InsertCaption(item->text(0));
    if (!editor)
        return;
    editor->CloseCodeAssist();
    // "." after a schema or a table asks for its members at once.
    if (key != u'\r')
        editor->ListKeyPress(key, shift);
}

void TktCodeAssist::InsertCaption(const QString& caption)
{
    TktMemo* editor = FOwner;
    // A list opened by F6 in a read-only editor only shows the candidates.
    if (!editor || editor->ReadOnly())
        return;
    const QString text = ReserveList.contains(caption) ? caption : QuoteName(caption);
    // The prefix typed so far goes: the characters the list's caret and the editor's
    // moved over together, else those just before the editor's caret.
    const QString prefix = Buf->text();
    const int cursor = Buf->cursorPosition();
    const int row = editor->Row();
    const QString rowText = editor->ListString(row);
    const int caret = std::min(editor->CaretCharIndex(), static_cast<int>(rowText.size()));
    int start = caret - cursor;
    int length = static_cast<int>(prefix.size());
    if (start < 0 || QStringView(rowText).mid(start, length) != prefix) {
        start = std::max(0, caret - cursor);
        length = caret - start;
    }
    if (editor->OverWrite()) {
        // What the name covers beyond the prefix is overwritten, as typing it would.
        length = std::max(length, std::min(static_cast<int>(text.size()), static_cast<int>(rowText.size()) - start));
    }
    editor->CleanSelection();
    if (length > 0 && row < editor->ListCount()) {
        editor->SetSelIndex(row, start);
        editor->SetSelLength(length);
    }
    editor->PutStringToLine(text);
}

QString TktCodeAssist::QuoteName(const QString& name)
{
    // The catalog's name as SQL writes it, without the option to quote every name: a
    // name that looks quoted is quoted again, as it is another object's otherwise.
    return QuoteCatalogName(name, false);
}

// ---- Closing on focus loss, scrolling, resizing ------------------------------------------------------

void TktCodeAssist::focusOutEvent(QFocusEvent* e)
{
    QTreeWidget::focusOutEvent(e);
    if (FClosed || !FOwner)
        return;
    const QWidget* now = QApplication::focusWidget();
    if (now && (now == FOwner || now == this || isAncestorOf(now)))
        return;
    FOwner->CloseCodeAssist();
}

void TktCodeAssist::wheelEvent(QWheelEvent* e)
{
    // The wheel scrolls through the scroll bar, which counts for the wheel only.
    AddItems(8);
    FWheeling = true;
    QTreeWidget::wheelEvent(e);
    FWheeling = false;
}

Qt::Edges TktCodeAssist::EdgesAt(QPoint pos) const
{
    Qt::Edges edges;
    if (pos.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (pos.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool TktCodeAssist::ResizeEvent(QEvent* e)
{
    // Only the frame's own mouse events reach the list widget: those of the rows go to
    // its viewport.
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        const Qt::Edges edges = EdgesAt(m->position().toPoint());
        if (m->button() != Qt::LeftButton || !edges)
            return true;
        FResizeEdges = edges;
        FResizeStart = m->globalPosition().toPoint();
        FResizeSize = size();
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (!FResizeEdges) {
            const Qt::Edges edges = EdgesAt(m->position().toPoint());
            if (edges == (Qt::RightEdge | Qt::BottomEdge))
                setCursor(Qt::SizeFDiagCursor);
            else if (edges == Qt::RightEdge)
                setCursor(Qt::SizeHorCursor);
            else if (edges == Qt::BottomEdge)
                setCursor(Qt::SizeVerCursor);
            else
                unsetCursor();
            return true;
        }
        const QPoint delta = m->globalPosition().toPoint() - FResizeStart;
        QSize size = FResizeSize;
        if (FResizeEdges & Qt::RightEdge)
            size.rwidth() += delta.x();
        if (FResizeEdges & Qt::BottomEdge)
            size.rheight() += delta.y();
        resize(size.expandedTo(minimumSize()));
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        FResizeEdges = {};
        return true;
    default:
        return false;
    }
}
