// The string grid: its cell store (a table model whose fixed row and column show as
// the headers), the cell editor with pick list and ellipsis button, the keys of the
// three grid modes, check-box cells, scrolling by half pages and the snapshot tests.
#include "controls/ktgrid.h"

#include "controls/cellmetrics.h"
#include "controls/ktchklst.h"
#include "core/ktenv.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <climits>

// All cells of the grid, fixed ones included, row by row. The view sees only the
// cells that are not fixed; the fixed row and column are its headers.
class TktStringGridModel : public QAbstractTableModel
{
public:
    // One row of the store. Both lists run parallel and are kept ColCount long, so a column index
    // that passes Contains is good for either of them.
    struct GridRow {
        QStringList texts;
        QList<QVariant> objects;
    };

    explicit TktStringGridModel(TktStringGrid *grid) : QAbstractTableModel(grid), FGrid(grid)
    {
        // The member initialisers have run by now, so EmptyRow already sees ColCount as 5 and the
        // grid starts as five rows of five cells.
        for (int r = 0; r < 5; ++r)
            Rows.append(EmptyRow());
    }

    QList<GridRow> Rows;
    int ColCount = 5;
    int FixedRows = 1;
    int FixedCols = 1;

    GridRow EmptyRow() const
    {
        return {QStringList(ColCount, QString()), QList<QVariant>(ColCount)};
    }

    // Takes grid coordinates, which count the fixed row and column. Model indexes do not count
    // them, so the methods here add or subtract FixedRows and FixedCols when they cross over.
    bool Contains(int col, int row) const
    {
        return row >= 0 && row < Rows.size() && col >= 0 && col < ColCount;
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A table has no rows below a cell, hence 0 for a valid parent. Five rows with one fixed
        // give 4; the max keeps the count from going negative when fewer rows are left than are
        // fixed.
        return parent.isValid() ? 0 : std::max(0, int(Rows.size()) - FixedRows);
    }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : std::max(0, ColCount - FixedCols);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const int row = index.row() + FixedRows, col = index.column() + FixedCols;
        return Contains(col, row) ? QVariant(Rows.at(row).texts.at(col)) : QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        // The captions come from row 0 for the horizontal header and from column 0 for the
        // vertical one. With one fixed row, section 2 of the vertical header shows the text of
        // grid row 3.
        const int row = orientation == Qt::Horizontal ? 0 : section + FixedRows;
        const int col = orientation == Qt::Horizontal ? section + FixedCols : 0;
        return Contains(col, row) ? QVariant(Rows.at(row).texts.at(col)) : QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Check columns are not editable for the view, so no cell editor opens on them; their
        // value changes through ToggleCheckCell and SetChecked instead.
        const TktGridEditStyle style = FGrid->EditStyles(index.column() + FixedCols);
        if ((FGrid->Options() & goEditing) && style != geCheckBox && style != geViewCheckBox)
            f |= Qt::ItemIsEditable;
        return f;
    }

    void SetText(int col, int row, const QString &text)
    {
        // An unchanged text returns before a signal is sent, so storing the same value again costs
        // no repaint and does not refill an open editor.
        if (!Contains(col, row) || Rows[row].texts[col] == text)
            return;
        Rows[row].texts[col] = text;
        // The view knows fixed cells as header sections, so a change there has to be announced as
        // header data. A dataChanged for such a cell would carry an invalid index.
        if (row < FixedRows)
            emit headerDataChanged(Qt::Horizontal, col - FixedCols, col - FixedCols);
        else if (col < FixedCols)
            emit headerDataChanged(Qt::Vertical, row - FixedRows, row - FixedRows);
        else {
            const QModelIndex i = index(row - FixedRows, col - FixedCols);
            emit dataChanged(i, i);
        }
    }

    void SetRowCount(int count)
    {
        // The fixed rows cannot be cut off; a smaller count is raised to FixedRows, which leaves
        // the view with no rows at all.
        count = std::max(count, FixedRows);
        const int old = int(Rows.size());
        if (count > old) {
            // The range is in model rows and inclusive: going from 5 to 7 rows with one fixed
            // announces rows 4 to 5.
            beginInsertRows({}, old - FixedRows, count - FixedRows - 1);
            while (Rows.size() < count)
                Rows.append(EmptyRow());
            endInsertRows();
        } else if (count < old) {
            beginRemoveRows({}, count - FixedRows, old - FixedRows - 1);
            // This branch only shrinks. Growing by resize would add rows with empty lists, which
            // breaks the rule that a row is ColCount long, so the branch above appends EmptyRow
            // instead.
            Rows.resize(count);
            endRemoveRows();
        }
    }

    // Changes the column count of the whole store. ColCount and the lists of each row change
    // together between the begin and end calls, so the view does not meet a row whose length
    // disagrees with ColCount.
    void SetColCount(int count)
    {
        count = std::max(count, FixedCols);
        const int old = ColCount;
        if (count == old)
            return;
        if (count > old)
            beginInsertColumns({}, old - FixedCols, count - FixedCols - 1);
        else
            beginRemoveColumns({}, count - FixedCols, old - FixedCols - 1);
        ColCount = count;
        for (GridRow &r : Rows) {
            r.texts.resize(count);
            r.objects.resize(count);
        }
        if (count > old)
            endInsertColumns();
        else
            endRemoveColumns();
    }

    // Moves a whole row; a move that touches the fixed row changes what the headers
    // show, which the view can only learn by a reset.
    void MoveRow(int from, int to)
    {
        if (from == to || from < 0 || to < 0 || from >= Rows.size() || to >= Rows.size())
            return;
        if (from >= FixedRows && to >= FixedRows) {
            // Qt wants the row before which the moved one lands, counted before the move, while
            // QList::move wants the final index. With one fixed row, moving 2 to 4 announces
            // source 1 and destination 4; moving 4 to 2 announces source 3 and destination 1.
            beginMoveRows({}, from - FixedRows, from - FixedRows, {},
                          (to > from ? to + 1 : to) - FixedRows);
            Rows.move(from, to);
            endMoveRows();
        } else {
            beginResetModel();
            Rows.move(from, to);
            endResetModel();
        }
    }

    void MoveCol(int from, int to)
    {
        if (from == to || from < 0 || to < 0 || from >= ColCount || to >= ColCount)
            return;
        // As with rows, a move among the unfixed columns can be announced as such and keeps the
        // view's current cell; one that touches the fixed column needs a reset, which loses it.
        const bool plain = from >= FixedCols && to >= FixedCols;
        if (plain)
            beginMoveColumns({}, from - FixedCols, from - FixedCols, {},
                             (to > from ? to + 1 : to) - FixedCols);
        else
            beginResetModel();
        // Texts and objects move in step, so an object stays with the cell it was stored for.
        for (GridRow &r : Rows) {
            r.texts.move(from, to);
            r.objects.move(from, to);
        }
        if (plain)
            endMoveColumns();
        else
            endResetModel();
    }

    void RemoveRow(int row)
    {
        if (row < 0 || row >= Rows.size())
            return;
        // Taking out a fixed row lets the next row slide into the header, so the view needs a
        // reset; for other rows the removal is announced as one model row.
        if (row >= FixedRows) {
            beginRemoveRows({}, row - FixedRows, row - FixedRows);
            Rows.removeAt(row);
            endRemoveRows();
        } else {
            beginResetModel();
            Rows.removeAt(row);
            endResetModel();
        }
    }

    // Changes which cells count as fixed without moving a text: a freed header row becomes the
    // first data row with its contents. The store grows if it has fewer rows or columns than are
    // to be fixed.
    void SetFixed(int rows, int cols)
    {
        beginResetModel();
        FixedRows = rows;
        FixedCols = cols;
        while (Rows.size() < FixedRows)
            Rows.append(EmptyRow());
        ColCount = std::max(ColCount, FixedCols);
        endResetModel();
    }

private:
    TktStringGrid *FGrid;
};

// ---------------------------------------------------------------------------------

// Creates our cell editor for the column's style, fills it, commits it through the
// grid's edit-text step, routes its keys through the grid's modes, and draws check
// cells.
class TktGridDelegate : public QStyledItemDelegate
{
public:
    explicit TktGridDelegate(TktStringGrid *grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    // The editor created last. It may still point to one that the view has let go but Qt has not
    // deleted yet, which is why InplaceEditor checks it against the view; it turns null once the
    // widget is deleted.
    QPointer<TktInplaceEditor> Editor;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *editor = new TktInplaceEditor(FGrid, parent);
        // The editor remembers its cell in grid coordinates, and InputComplite stores to that cell
        // even if the current cell has moved on by then.
        editor->FCol = index.column() + FGrid->FixedCols();
        editor->FRow = index.row() + FGrid->FixedRows();
        editor->SetEditStyle(FGrid->EditStyles(editor->FCol));
        // Qt declares createEditor const, but the grid has to find its open editor again, so the
        // pointer is stored through a cast.
        const_cast<TktGridDelegate *>(this)->Editor = editor;
        return editor;
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        // Widgets are deleted late, so a newer editor may have been registered by now; its pointer
        // must survive the end of the older one.
        if (editor == Editor)
            const_cast<TktGridDelegate *>(this)->Editor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void setEditorData(QWidget *widget, const QModelIndex &index) const override
    {
        auto *editor = static_cast<TktInplaceEditor *>(widget);
        const QString text = index.data(Qt::EditRole).toString();
        // A cell stored while its editor stays open reaches here again: nothing to fill.
        if (editor->FShown && editor->text() == text)
            return;
        // Taken at the first fill only. Escape goes back to this text, so a refill during the edit
        // must not replace it with a value stored halfway.
        if (!editor->FShown)
            editor->FBefore = text;
        editor->FShown = true;
        editor->setText(text);
        editor->selectAll();
        // Runs after the text is in and selected, so the handler can adjust the editor, its text
        // or its selection for this cell and have the last word.
        if (FGrid->OnShowEditor)
            FGrid->OnShowEditor(FGrid, editor->FCol, editor->FRow, editor);
        // Comes after the handler on purpose: a length limit set there would cut items chosen from
        // the list, so a geDropList editor has it lifted again.
        if (editor->EditStyle() == geDropList)
            editor->setMaxLength(INT_MAX);
    }

    // The view calls this to commit. The model argument is left alone: the text goes through
    // InputComplite and SetEditText, so the grid's edit handlers run just as for other edits.
    void setModelData(QWidget *widget, QAbstractItemModel *, const QModelIndex &) const override
    {
        static_cast<TktInplaceEditor *>(widget)->InputComplite();
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override
    {
        // The editor covers the whole cell; its button is placed by its own resizeEvent.
        editor->setGeometry(option.rect);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int col = index.column() + FGrid->FixedCols();
        const int row = index.row() + FGrid->FixedRows();
        const TktGridEditStyle style = FGrid->EditStyles(col);
        // A check cell is drawn as an ordinary item with its text removed, which keeps the
        // background and selection but hides the stored "1". The check glyph then goes on top.
        if (style == geCheckBox || style == geViewCheckBox) {
            QStyleOptionViewItem cell = option;
            initStyleOption(&cell, index);
            cell.text.clear();
            const QWidget *widget = option.widget;
            QStyle *s = widget ? widget->style() : QApplication::style();
            s->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
            FGrid->DrawCheck(painter, col, row, option.rect, true);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        // The handler paints over the finished cell. Saving and restoring the painter keeps its
        // pen, brush or clipping from reaching the cells drawn next.
        if (FGrid->OnDrawCell) {
            painter->save();
            FGrid->OnDrawCell(FGrid, painter, col, row, option.rect, option.state);
            painter->restore();
        }
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<TktInplaceEditor *>(object);
        // The grid decides first. When EditorKey returns false the line edit gets the key itself;
        // the base class's own treatment of Tab, Enter and Escape is passed over either way.
        if (editor && event->type() == QEvent::KeyPress)
            return FGrid->EditorKey(editor, static_cast<QKeyEvent *>(event));
        // Focus that goes to the grid itself comes straight back to its open editor.
        if (editor && event->type() == QEvent::FocusOut && QApplication::focusWidget() == FGrid)
            return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TktStringGrid *FGrid;
};

// ---------------------------------------------------------------------------------

TktInplaceEditor::TktInplaceEditor(TktStringGrid *grid, QWidget *parent)
    : QLineEdit(parent), FGrid(grid)
{
    setFrame(false);
    // Drags over the editor belong to the grid underneath.
    setAcceptDrops(false);
}

// Makes the editor fit a style. The button is created the first time a style needs it and
// afterwards only shown or hidden, so the style may change during the editor's life.
void TktInplaceEditor::SetEditStyle(TktGridEditStyle style)
{
    FEditStyle = style;
    const bool button = style == geEllipsis || HasPickList();
    if (button && !FButton) {
        FButton = new QToolButton(this);
        FButton->setObjectName("btnEdit");
        FButton->setCursor(Qt::ArrowCursor);
        // Without a focus of its own the button leaves the caret in the line edit, and a click on
        // it does not end the edit.
        FButton->setFocusPolicy(Qt::NoFocus);
        connect(FButton, &QToolButton::clicked, this, [this] {
            if (HasPickList()) {
                ListVisible() ? CloseUp(false) : DropDown();
            } else if (FGrid->OnEditButtonClick) {
                // What the user typed is the cell's value the button's dialog opens on.
                InputComplite();
                FGrid->OnEditButtonClick(FGrid);
            }
        });
    }
    if (FButton) {
        FButton->setVisible(button);
        FButton->setArrowType(HasPickList() ? Qt::DownArrow : Qt::NoArrow);
        FButton->setText(HasPickList() ? QString() : QStringLiteral("..."));
    }
    // Gives the text the full width again for a style without a button; PlaceButton takes the
    // button's share off when one is shown.
    setTextMargins(0, 0, 0, 0);
    PlaceButton();
}

// The button stands at the right end of the editor, also when the editor got its size
// before it was shown or before its style asked for the button.
void TktInplaceEditor::PlaceButton()
{
    // Asks isHidden and not isVisible: the latter is also false for a button whose editor is not
    // on the screen yet, and such a button must be placed too.
    if (!FButton || FButton->isHidden())
        return;
    // The button is square unless that takes more than half the cell: an editor of 120 by 20 gets
    // a width of 20, one of 30 by 20 gets 15.
    const int w = std::min(height(), width() / 2);
    FButton->setGeometry(width() - w, 0, w, height());
    setTextMargins(0, 0, w, 0);
}

void TktInplaceEditor::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

void TktInplaceEditor::focusOutEvent(QFocusEvent *event)
{
    // Focus that passes through the grid on its way back here keeps the selection.
    if (QApplication::focusWidget() == FGrid) {
        QWidget::focusOutEvent(event);
        return;
    }
    QLineEdit::focusOutEvent(event);
}

void TktInplaceEditor::SetCharCase(TEditCharCase value)
{
    FCharCase = value;
    setValidator(value == ecNormal ? nullptr : new TktCharCaseValidator(value, this));
}

// Stores the typed text in the cell the editor was opened for. Several paths call this for one
// edit (a key, the commit, the loss of focus); when the cell already holds the text nothing is
// stored and no handler runs.
void TktInplaceEditor::InputComplite()
{
    if (FGrid && text() != FGrid->Cells(FCol, FRow))
        FGrid->SetEditText(FCol, FRow, text());
}

// Asks for the items anew each time, so the list can depend on the cell and on what other cells
// hold now. Without a handler it stays empty, and the callers then find nothing to offer.
void TktInplaceEditor::FillPickList()
{
    FPickList.clear();
    if (FGrid->OnGetPickListitems)
        FGrid->OnGetPickListitems(FGrid, FCol, FRow, FPickList);
}

bool TktInplaceEditor::ListVisible() const
{
    // The list does not exist before the first DropDown, so the pointer is tested first.
    return FList && FList->isVisible();
}

void TktInplaceEditor::DropDown()
{
    if (!HasPickList() || ListVisible())
        return;
    FillPickList();
    if (FPickList.isEmpty())
        return;
    if (!FList) {
        // The list is a popup window but still a child of the editor. It goes away with the
        // editor, and IsWithin finds the grid through it, so focus in the list does not count as
        // leaving the grid.
        FList = new QListWidget(this);
        FList->setObjectName("lstPick");
        FList->setWindowFlags(Qt::Popup);
        FList->installEventFilter(this);
        connect(FList, &QListWidget::itemClicked, this, [this] { CloseUp(true); });
    }
    FList->clear();
    FList->addItems(FPickList);
    const auto found = std::find_if(FPickList.begin(), FPickList.end(),
                                    [this](const QString &s) { return SameTextAscii(s, text()); });
    // Starts on the item that equals the editor's text apart from the case of A to Z, or on the
    // first item when there is none, so Enter has a row to accept.
    FList->setCurrentRow(found == FPickList.end() ? 0 : int(found - FPickList.begin()));
    const int rows = std::min(20, int(FPickList.size()));
    const int frame = 2 * FList->frameWidth();
    // At least as wide as the cell, wider for long items, and at most 20 rows high; a list of 50
    // items scrolls within those 20.
    FList->resize(std::max(width(), FList->sizeHintForColumn(0) + frame + 20),
                  rows * FList->sizeHintForRow(0) + frame);
    FList->move(mapToGlobal(QPoint(0, height())));
    FList->show();
    FList->setFocus();
}

void TktInplaceEditor::CloseUp(bool accept)
{
    if (!ListVisible())
        return;
    // Read before the list is hidden. It is -1 when no row is current, and then even an accepting
    // close leaves the text alone.
    const int index = FList->currentRow();
    FList->hide();
    // The focus returns to the editor before the item is taken over, so OnSelectListItems runs
    // with the editor focused again.
    setFocus();
    if (accept && index >= 0)
        AcceptItem(index);
}

// Puts an item into the editor and reports its index. The cell is not stored here; that waits for
// InputComplite. The index refers to FPickList as last filled, so the list must not be refilled
// between choosing and accepting.
void TktInplaceEditor::AcceptItem(int index)
{
    setText(FPickList.at(index));
    selectAll();
    if (FGrid->OnSelectListItems)
        FGrid->OnSelectListItems(FGrid, FCol, FRow, index);
}

bool TktInplaceEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Enter and Escape are swallowed here so that they end the list and not the cell's edit as
    // well; the other keys go on to the list.
    if (watched == FList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CloseUp(true);
            return true;
        }
        if (key == Qt::Key_Escape) {
            CloseUp(false);
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

// Completes the typed prefix from the pick list: the first item that begins with it
// (letters A to Z in either case) becomes the text, the rest of it selected.
bool TktInplaceEditor::TypeAhead(const QString &typed)
{
    // The selected tail is what the last completion added, not what was typed, so it is left out.
    // With items Apple and Apricot, "a" gives Apple with "pple" selected, "p" makes the prefix
    // "Ap" and keeps Apple, and "r" makes "Apr" and gives Apricot with "icot" selected.
    const QString prefix = (hasSelectedText() ? text().left(selectionStart()) : text()) + typed;
    FillPickList();
    // A copy of the list, so the loop does not depend on FPickList staying as it is while the text
    // changes.
    const QStringList items = FPickList;
    for (const QString &item : items) {
        if (item.size() >= prefix.size() && SameTextAscii(item.left(prefix.size()), prefix)) {
            setText(item);
            setSelection(int(prefix.size()), int(item.size() - prefix.size()));
            return true;
        }
    }
    return false;
}

void TktInplaceEditor::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // One character from 32 up, 127 excepted. Backspace, Delete and the control codes of Ctrl
    // combinations fall through to the line edit, which must handle them without a completion.
    const bool printable = typed.size() == 1 && typed.at(0).unicode() >= 32 && typed.at(0).unicode() != 127;
    // When no item begins with the prefix, the line edit takes the character as usual, so a text
    // outside the list can be typed here.
    if (HasPickList() && printable && TypeAhead(typed))
        return;
    QLineEdit::keyPressEvent(event);
}

void TktInplaceEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!HasPickList()) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    // A double-click steps to the next item of the pick list, when there is a choice.
    FillPickList();
    if (FPickList.size() < 2)
        return;
    const auto found = std::find_if(FPickList.begin(), FPickList.end(),
                                    [this](const QString &s) { return SameTextAscii(s, text()); });
    // Wraps round: with three items, the last one (index 2) gives (2 + 1) % 3 = 0, the first. A
    // text that is not in the list starts at the first item too.
    const int next = found == FPickList.end() ? 0 : int(found - FPickList.begin() + 1) % int(FPickList.size());
    AcceptItem(next);
}

// ---------------------------------------------------------------------------------

namespace {

// Shift is let through, because Shift+Enter steps upwards in the Excel mode; Ctrl and Alt
// combinations are not treated as Enter.
bool IsEnterKey(const QKeyEvent *e)
{
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Tab or Shift+Tab without Ctrl or Alt: a step to the next or previous cell.
bool IsTabStepKey(const QKeyEvent *e)
{
    return (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Shift+Tab can come as Backtab or as Tab with Shift held, and both mean a step back. To be asked
// after IsTabStepKey, since Shift alone satisfies it for other keys.
bool IsBackTab(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
}

// The grid or anything inside it, its editor's pick list included.
bool IsWithin(const QWidget *grid, const QWidget *w)
{
    // Walks up the parents, across window borders too. A null widget gives false, so focus that
    // goes to no widget of the program counts as outside.
    for (; w; w = w->parentWidget())
        if (w == grid)
            return true;
    return false;
}

} // namespace

namespace {

// A string grid of a window keeps its cell editor shown (geAccess) and its own font,
// not the data grids' one. Registered here, with the grid itself.
[[maybe_unused]] const bool stringGridRule = [] {
    AddControlSettingsRule([](QWidget *control) {
        auto *grid = qobject_cast<TktStringGrid *>(control);
        if (!grid)
            return false;
        grid->SetGridMode(geAccess);
        return true;
    });
    return true;
}();

} // namespace

TktStringGrid::TktStringGrid(QWidget *parent) : QTableView(parent)
{
    FModel = new TktStringGridModel(this);
    setModel(FModel);
    setItemDelegate(new TktGridDelegate(this));
    // Indexed by grid column, the fixed one included. The two column handlers below keep its
    // length equal to ColCount, so styles can be set for a new column as soon as it exists.
    FEditStyles = QList<TktGridEditStyle>(FModel->ColCount, geSimple);
    // Scrolling by item makes a scroll bar value the number of a row or column. TopRow,
    // ScrollAction and AlignTopLeftCell rely on that.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerItem);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    ApplyRowHeight();
    horizontalHeader()->setDefaultSectionSize(64);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { ScrollAction(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { ScrollAction(Qt::Horizontal, action); });
    connect(FModel, &QAbstractItemModel::columnsInserted, this, [this] {
        FEditStyles.resize(FModel->ColCount, geSimple);
    });
    connect(FModel, &QAbstractItemModel::columnsRemoved, this, [this] {
        FEditStyles.resize(FModel->ColCount);
    });
    // Entering and leaving the grid count for the grid and its cell editor together.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const bool wasIn = IsWithin(this, old), isIn = IsWithin(this, now);
        if (!wasIn && isIn) {
            if (OnEnter)
                OnEnter(this);
            // On entering, the current cell is reported as if it had just been chosen, but the
            // answer in canSelect is not used: the cell is current already. An editor that is
            // already open is reported too; one opened below reports itself when it is filled.
            if (currentIndex().isValid()) {
                bool canSelect = true;
                if (OnSelectCell)
                    OnSelectCell(this, Col(), Row(), canSelect);
                if (TktInplaceEditor *editor = InplaceEditor(); editor && OnShowEditor)
                    OnShowEditor(this, Col(), Row(), editor);
            }
            ShowEditorIfAlways();
        } else if (wasIn && !isIn) {
            // Leaving stores the typed text but does not close the editor here, so other windows
            // read the current value from the cell.
            if (TktInplaceEditor *editor = InplaceEditor(); editor && (FOptions & goEditing))
                editor->InputComplite();
        }
    });
    // Brings the view into line with the default options; until then the base class's own settings
    // apply.
    SetOptions(FOptions);
    UpdateHeaders();
    // Model cell 0, 0 is the first cell that is not fixed, so Col and Row start at 1 and 1 with
    // the default fixed counts.
    setCurrentIndex(FModel->index(0, 0));
}

TktStringGrid::~TktStringGrid()
{
    // The focus leaves the grid as QWidget's destructor clears it, when this grid is no
    // longer one: its handler must not hear of that.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// Turns grid coordinates into a model index: with one fixed row and column, column 2 of row 3
// becomes model row 2, column 1. A fixed cell or one outside the grid gives an invalid index,
// which callers must test for.
QModelIndex TktStringGrid::IndexOf(int ACol, int ARow) const
{
    return FModel->index(ARow - FModel->FixedRows, ACol - FModel->FixedCols);
}

QString TktStringGrid::Cells(int ACol, int ARow) const
{
    // Outside the grid this gives an empty text and no error, so callers may ask for any
    // coordinates.
    return FModel->Contains(ACol, ARow) ? FModel->Rows.at(ARow).texts.at(ACol) : QString();
}

// The program's way to set a cell: no edit handler runs. Edits by the user go through SetEditText,
// which calls this between its two handlers.
void TktStringGrid::SetCells(int ACol, int ARow, const QString &value)
{
    FModel->SetText(ACol, ARow, value);
}

QVariant TktStringGrid::Objects(int ACol, int ARow) const
{
    return FModel->Contains(ACol, ARow) ? FModel->Rows.at(ARow).objects.at(ACol) : QVariant();
}

void TktStringGrid::SetObjects(int ACol, int ARow, const QVariant &value)
{
    // No signal is sent, since objects are not part of what the view shows.
    if (FModel->Contains(ACol, ARow))
        FModel->Rows[ARow].objects[ACol] = value;
}

QStringList TktStringGrid::Cols(int ACol) const
{
    QStringList column;
    for (int r = 0; r < RowCount(); ++r)
        column.append(Cells(ACol, r));
    return column;
}

QStringList TktStringGrid::Rows(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? FModel->Rows.at(ARow).texts : QStringList();
}

// Fills the row across its full width: cells beyond the end of values become empty, and values
// beyond the last column are dropped.
void TktStringGrid::SetRows(int ARow, const QStringList &values)
{
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, ARow, values.value(c));
}

int TktStringGrid::RowCount() const
{
    return int(FModel->Rows.size());
}

void TktStringGrid::SetRowCount(int value)
{
    FModel->SetRowCount(value);
    // The current cell is missing when the grid had no data rows before; it then starts at the
    // first one. With still no data rows the index is invalid and there is no current cell.
    if (!currentIndex().isValid())
        setCurrentIndex(FModel->index(0, 0));
}

int TktStringGrid::ColCount() const
{
    return FModel->ColCount;
}

void TktStringGrid::SetColCount(int value)
{
    FModel->SetColCount(value);
    if (!currentIndex().isValid())
        setCurrentIndex(FModel->index(0, 0));
    viewport()->update();
}

int TktStringGrid::FixedRows() const
{
    return FModel->FixedRows;
}

int TktStringGrid::FixedCols() const
{
    return FModel->FixedCols;
}

void TktStringGrid::SetFixedRows(int value)
{
    // One header can show just one fixed row, so the count is either 0 or 1.
    value = std::clamp(value, 0, 1);
    if (value == FixedRows())
        return;
    FModel->SetFixed(value, FixedCols());
    UpdateHeaders();
    // The model was reset, which takes the current cell away, so the first data cell becomes
    // current. OnSelectCell is not asked.
    setCurrentIndex(FModel->index(0, 0));
}

void TktStringGrid::SetFixedCols(int value)
{
    value = std::clamp(value, 0, 1);
    if (value == FixedCols())
        return;
    FModel->SetFixed(FixedRows(), value);
    // SetFixed may widen the grid, but it announces a reset and not inserted columns, so the
    // handler that sizes the style list does not run and it is done here.
    FEditStyles.resize(FModel->ColCount, geSimple);
    UpdateHeaders();
    setCurrentIndex(FModel->index(0, 0));
}

void TktStringGrid::UpdateHeaders()
{
    horizontalHeader()->setVisible(FixedRows() > 0);
    verticalHeader()->setVisible(FixedCols() > 0);
}

int TktStringGrid::Row() const
{
    const QModelIndex i = currentIndex();
    // Without a current cell this names the first data row. The row need not exist then, so code
    // that changes the cell checks currentIndex first.
    return i.isValid() ? i.row() + FixedRows() : FixedRows();
}

int TktStringGrid::Col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + FixedCols() : FixedCols();
}

// Goes through FocusCell, so OnSelectCell can refuse and the row then stays as it was.
void TktStringGrid::SetRow(int value)
{
    FocusCell(Col(), value);
}

void TktStringGrid::SetCol(int value)
{
    FocusCell(value, Row());
}

bool TktStringGrid::AskSelectCell(int ACol, int ARow)
{
    // Starts as true, so a grid without a handler, or a handler that leaves the flag alone,
    // accepts the cell.
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, canSelect);
    return canSelect;
}

QItemSelectionModel::SelectionFlags TktStringGrid::SelectFlags() const
{
    // NoUpdate has no bits set and stands for nothing to add; with goRowSelect the whole row is
    // selected along with the cell.
    return QItemSelectionModel::ClearAndSelect
        | (FOptions & goRowSelect ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
}

// Makes a cell current if it exists and OnSelectCell allows it; the result tells whether the cell
// is current afterwards. A cell that already is current gives true without asking the handler
// again.
bool TktStringGrid::FocusCell(int ACol, int ARow)
{
    const QModelIndex index = IndexOf(ACol, ARow);
    if (!index.isValid())
        return false;
    if (index == currentIndex())
        return true;
    if (!AskSelectCell(ACol, ARow))
        return false;
    selectionModel()->setCurrentIndex(index, SelectFlags());
    return true;
}

// Puts the current cell back after a change of the rows or columns, without asking OnSelectCell.
// Positions are pulled into the data area: row 7 of a grid with 5 rows, one fixed, becomes row 4.
// With no data rows left the index is invalid and nothing is set.
void TktStringGrid::RestoreCurrent(int ACol, int ARow)
{
    const int row = std::clamp(ARow, FixedRows(), std::max(FixedRows(), RowCount() - 1));
    const int col = std::clamp(ACol, FixedCols(), std::max(FixedCols(), ColCount() - 1));
    const QModelIndex index = IndexOf(col, row);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, SelectFlags());
}

int TktStringGrid::TopRow() const
{
    const int r = rowAt(0);
    // An empty grid has no row at the top edge and rowAt gives -1; the first data row is then
    // reported.
    return (r < 0 ? 0 : r) + FixedRows();
}

void TktStringGrid::SetTopRow(int value)
{
    verticalScrollBar()->setValue(value - FixedRows());
}

int TktStringGrid::LeftCol() const
{
    const int c = columnAt(0);
    return (c < 0 ? 0 : c) + FixedCols();
}

void TktStringGrid::SetLeftCol(int value)
{
    horizontalScrollBar()->setValue(value - FixedCols());
}

// How many rows (columns) from the top (left) one fit wholly in the cell area.
int TktStringGrid::FittingSections(const QHeaderView *header, int first, int extent) const
{
    int n = 0;
    for (int i = first, used = 0; i < header->count(); ++i, ++n) {
        // A section cut off by the edge does not count: sections of 20 in an extent of 50 add up
        // to 20, 40 and 60, and the third ends the loop with n at 2.
        used += header->sectionSize(i);
        if (used > extent)
            break;
    }
    return n;
}

int TktStringGrid::VisibleRowCount() const
{
    return FittingSections(verticalHeader(), TopRow() - FixedRows(), viewport()->height());
}

int TktStringGrid::VisibleColCount() const
{
    return FittingSections(horizontalHeader(), LeftCol() - FixedCols(), viewport()->width());
}

int TktStringGrid::ColWidths(int ACol) const
{
    // The fixed column is drawn by the vertical header, so its width is the header's. Row heights
    // treat the fixed row and the horizontal header the same way.
    return ACol < FixedCols() ? verticalHeader()->width() : columnWidth(ACol - FixedCols());
}

void TktStringGrid::SetColWidths(int ACol, int width)
{
    if (ACol < FixedCols())
        verticalHeader()->setFixedWidth(width);
    else
        setColumnWidth(ACol - FixedCols(), width);
}

int TktStringGrid::RowHeights(int ARow) const
{
    return ARow < FixedRows() ? horizontalHeader()->height() : rowHeight(ARow - FixedRows());
}

void TktStringGrid::SetRowHeights(int ARow, int height)
{
    if (ARow < FixedRows())
        horizontalHeader()->setFixedHeight(height);
    else
        setRowHeight(ARow - FixedRows(), height);
}

void TktStringGrid::SetDefaultRowHeight(int height)
{
    FDefaultRowHeight = height;
    ApplyRowHeight();
}

void TktStringGrid::ApplyRowHeight()
{
    // A window's own height is kept while the line fits with its margins and the grid
    // line; the grid's own leaves room for the cell editor's frame.
    const int height = FDefaultRowHeight > 0 ? CellRowHeight(font(), 2 * CellTextTop + 1, FDefaultRowHeight)
                                             : CellRowHeight(font(), 8);
    // The header's minimum gives way when the wanted height is below it; the min makes sure that
    // it is not raised here.
    verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
    // A height chosen by the window applies to the fixed row as well; otherwise the header keeps
    // its own.
    if (FDefaultRowHeight > 0)
        horizontalHeader()->setFixedHeight(height);
}

void TktStringGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // A window sets its own grid font after making the grid.
    if (event->type() == QEvent::FontChange)
        ApplyRowHeight();
}

// The one place where the options reach the view. FOptions is set first because UpdateEditTriggers
// and ShowEditorIfAlways read it, and the triggers are set before an editor may open.
void TktStringGrid::SetOptions(TGridOptions options)
{
    FOptions = options;
    setSelectionMode(options & goRangeSelect ? ExtendedSelection : SingleSelection);
    setSelectionBehavior(options & goRowSelect ? SelectRows : SelectItems);
    setTabKeyNavigation(options & goTabs);
    // The view draws both kinds of lines or none, so either of the two options turns the grid
    // lines on.
    setShowGrid(options & (goVertLine | goHorzLine));
    horizontalHeader()->setSectionResizeMode(options & goColSizing ? QHeaderView::Interactive
                                                                   : QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(options & goRowSizing ? QHeaderView::Interactive
                                                                 : QHeaderView::Fixed);
    UpdateEditTriggers();
    ShowEditorIfAlways();
}

void TktStringGrid::UpdateEditTriggers()
{
    EditTriggers triggers = NoEditTriggers;
    if (FOptions & goEditing) {
        triggers = DoubleClicked | EditKeyPressed | AnyKeyPressed;
        // With CurrentChanged among the triggers the view opens an editor as the current cell
        // moves; edit() holds that back while the focus is elsewhere.
        if (FOptions & goAlwaysShowEditor)
            triggers |= CurrentChanged;
    }
    setEditTriggers(triggers);
}

TktInplaceEditor *TktStringGrid::InplaceEditor() const
{
    // An editor that is being closed is no longer the view's, though not yet deleted.
    TktInplaceEditor *editor = static_cast<TktGridDelegate *>(itemDelegate())->Editor.data();
    return editor && indexWidget(IndexOf(editor->Col(), editor->Row())) == editor ? editor : nullptr;
}

void TktStringGrid::SetEditorMode(bool value)
{
    if (value == EditorMode())
        return;
    if (value)
        OpenEditor();
    else
        CloseEditor(true);
}

void TktStringGrid::CloseEditor(bool commit)
{
    TktInplaceEditor *editor = InplaceEditor();
    if (!editor)
        return;
    // Leads through the delegate's setModelData to InputComplite. Without commit the typed text is
    // dropped with the editor, though a text stored earlier in the same edit stays in the cell.
    if (commit)
        commitData(editor);
    closeEditor(editor, commit ? QAbstractItemDelegate::SubmitModelCache
                               : QAbstractItemDelegate::RevertModelCache);
}

// A grid that keeps its editor shown opens it again wherever the editor went away
// while the user works in the grid.
void TktStringGrid::ShowEditorIfAlways()
{
    if ((FOptions & goAlwaysShowEditor) && (FOptions & goEditing) && !InplaceEditor()
        && IsWithin(this, QApplication::focusWidget()))
        OpenEditor();
}

void TktStringGrid::OpenEditor()
{
    // AllEditTriggers opens the editor whatever triggers are set, but the cell must still be
    // editable: on a check cell, or without goEditing, nothing opens.
    if (!InplaceEditor() && currentIndex().isValid())
        edit(currentIndex(), AllEditTriggers, nullptr);
}

// Enter of a grid that does not keep its editor shown opens or closes the editor.
void TktStringGrid::ToggleEditor()
{
    if (FOptions & goAlwaysShowEditor)
        return;
    if (InplaceEditor())
        CloseEditor(true);
    else if (FOptions & goEditing)
        OpenEditor();
}

void TktStringGrid::SetGridMode(TktGridEditorMode mode)
{
    if (mode == FGridMode)
        return;
    TGridOptions options = FOptions;
    // The mode decides about goAlwaysShowEditor: Access turns it on, and a change to another mode
    // turns it off even if it was set through SetOptions.
    if (mode == geAccess)
        options |= goAlwaysShowEditor;
    else
        options &= ~TGridOptions(goAlwaysShowEditor);
    // Set before SetOptions, which may open an editor whose keys are handled by mode.
    FGridMode = mode;
    SetOptions(options);
}

TktGridEditStyle TktStringGrid::EditStyles(int ACol) const
{
    return FEditStyles.value(ACol, geSimple);
}

void TktStringGrid::SetEditStyles(int ACol, TktGridEditStyle style)
{
    if (ACol < 0 || ACol >= FEditStyles.size())
        return;
    FEditStyles[ACol] = style;
    viewport()->update();
}

void TktStringGrid::SetFlatCheckBox(bool value)
{
    if (value == FFlatCheckBox)
        return;
    FFlatCheckBox = value;
    viewport()->update();
}

bool TktStringGrid::Checked(int ACol, int ARow) const
{
    const TktGridEditStyle style = EditStyles(ACol);
    // Just "1" counts as checked. "2", which is drawn as partly checked, gives false, so a toggle
    // turns it into "1".
    return (style == geCheckBox || style == geViewCheckBox) && Cells(ACol, ARow) == u"1";
}

void TktStringGrid::SetChecked(int ACol, int ARow, bool value)
{
    const TktGridEditStyle style = EditStyles(ACol);
    if (style != geCheckBox && style != geViewCheckBox)
        return;
    // An unchecked cell is stored as an empty text and not as "0". The value goes through
    // SetEditText, so handlers hear of a check mark as they do of typed text.
    SetEditText(ACol, ARow, value ? QStringLiteral("1") : QString());
}

void TktStringGrid::DrawCheck(QPainter *Canvas, int ACol, int ARow, const QRect &R, bool AEnabled) const
{
    // Text that is not a number converts to 0 and is drawn unchecked.
    const int code = Cells(ACol, ARow).toInt();
    const Qt::CheckState state = code == 1 ? Qt::Checked : code == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
    const QRect square = DrawCheckGlyph(Canvas, this, R, state, AEnabled);
    if (!FFlatCheckBox)
        return;
    // The flat look is painted over the finished glyph: an inner frame in the base colour hides
    // the old edge, and a dark one-pixel frame goes round the outside.
    Canvas->save();
    Canvas->setBrush(Qt::NoBrush);
    Canvas->setPen(palette().color(QPalette::Base));
    Canvas->drawRect(square.adjusted(1, 1, -2, -2));
    Canvas->setPen(palette().color(QPalette::Dark));
    Canvas->drawRect(square.adjusted(0, 0, -1, -1));
    Canvas->restore();
}

void TktStringGrid::ToggleCheckCell()
{
    // A geViewCheckBox cell looks the same but does not react to the user; the program can still
    // change it with SetChecked.
    if (EditStyles(Col()) == geCheckBox && currentIndex().isValid())
        SetChecked(Col(), Row(), !Checked(Col(), Row()));
}

void TktStringGrid::SetEditText(int ACol, int ARow, const QString &value)
{
    // The first handler runs while the cell still holds its old text, the second once the new one
    // is stored, so a handler can compare both through Cells.
    if (OnBeforeSetEditText)
        OnBeforeSetEditText(this, ACol, ARow, value);
    SetCells(ACol, ARow, value);
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, value);
}

// ---------------------------------------------------------------------------------

void TktStringGrid::InsertRow(int Index)
{
    const int col = Col(), row = Row();
    // The blank row is added at the end and then moved into place: in a grid of 5 rows,
    // InsertRow(2) makes a sixth, row 5, and moves it to 2, so the old rows 2 to 4 become 3 to 5.
    FModel->SetRowCount(RowCount() + 1);
    FModel->MoveRow(RowCount() - 1, Index);
    // A plain move keeps the current cell with its contents. Only a move into the fixed row resets
    // the model and loses it, and then the old position is restored.
    if (!currentIndex().isValid())
        RestoreCurrent(col, row);
}

void TktStringGrid::DeleteRow(int Index)
{
    const bool editing = InplaceEditor() != nullptr;
    // The text must be stored before the row goes: the editor holds its row as a number, and after
    // the removal that number can mean another row.
    if (editing)
        CloseEditor(true);
    const int col = Col(), row = Row();
    FModel->RemoveRow(Index);
    if (Index < RowCount() - 1)
        RestoreCurrent(col, Index);
    else if (!currentIndex().isValid())
        RestoreCurrent(col, row);
    if (editing && (FOptions & goEditing))
        OpenEditor();
}

void TktStringGrid::MoveRow(int FromIndex, int ToIndex)
{
    const int col = Col(), row = Row();
    FModel->MoveRow(FromIndex, ToIndex);
    if (!currentIndex().isValid())
        RestoreCurrent(col, row);
}

void TktStringGrid::InsertCol(int Index)
{
    const int row = Row();
    FModel->SetColCount(ColCount() + 1);
    FModel->MoveCol(ColCount() - 1, Index);
    // The new column becomes the current one, in the same row as before.
    RestoreCurrent(Index, row);
}

void TktStringGrid::Clear()
{
    setUpdatesEnabled(false);
    // The guard turns painting back on however the function is left; a grid with updates off would
    // stay frozen on the screen.
    const auto redraw = qScopeGuard([this] {
        setUpdatesEnabled(true);
        viewport()->update();
    });
    // Closed without a commit, or the text being typed would be written back into the cleared
    // grid.
    CloseEditor(false);
    for (int r = FixedRows(); r < RowCount(); ++r)
        for (int c = FixedCols(); c < ColCount(); ++c)
            SetCells(c, r, QString());
    // The current cell moves to the first data row before the others are removed, so the removal
    // does not take it away.
    RestoreCurrent(FixedCols(), FixedRows());
    // One blank data row stays, so there is a cell to be current and to type in.
    FModel->SetRowCount(FixedRows() + 1);
    ShowEditorIfAlways();
}

// ---------------------------------------------------------------------------------

void TktStringGrid::Save()
{
    FSaveRows.clear();
    for (int r = 0; r < RowCount(); ++r)
        FSaveRows.append(Rows(r));
}

QStringList TktStringGrid::SaveCols(int ACol) const
{
    QStringList column;
    // A saved row without that column adds an empty text, so the result has one entry per saved
    // row and its indexes match the saved rows.
    for (const QStringList &row : FSaveRows)
        column.append(row.value(ACol));
    return column;
}

bool TktStringGrid::IsChanged() const
{
    // A different number of rows is a change in itself, and the test keeps the index into
    // FSaveRows in range for the loop.
    if (RowCount() != SaveRowCount())
        return true;
    for (int r = 0; r < RowCount(); ++r)
        if (Rows(r) != FSaveRows.at(r))
            return true;
    return false;
}

bool TktStringGrid::IsChangedRow(int ARow) const
{
    // A row missing on either side counts as an empty list: a row added since Save is changed,
    // while a row number in neither is not.
    return Rows(ARow) != FSaveRows.value(ARow);
}

bool TktStringGrid::IsChangedCol(int ACol) const
{
    // A column that does not exist now, or did not exist at Save, is reported as changed, and so
    // is any column once the number of rows differs.
    if (RowCount() != SaveRowCount() || ACol < 0 || ACol >= ColCount() || FSaveRows.isEmpty()
        || ACol >= FSaveRows.at(0).size())
        return true;
    for (int r = 0; r < RowCount(); ++r)
        if (Cells(ACol, r) != FSaveRows.at(r).value(ACol))
            return true;
    return false;
}

bool TktStringGrid::IsChangedCell(int ACol, int ARow) const
{
    // A cell absent from the snapshot compares as an empty text, so a cell in a new row counts as
    // changed only once it holds something.
    return Cells(ACol, ARow) != FSaveRows.value(ARow).value(ACol);
}

bool TktStringGrid::IsNull(int ACol, int ARow) const
{
    return IsNullText(Cells(ACol, ARow));
}

// ---------------------------------------------------------------------------------

void TktStringGrid::copy()
{
    // With the editor open the clipboard is left alone, since the line edit has a copy command of
    // its own for its selection.
    if (!InplaceEditor())
        QApplication::clipboard()->setText(Cells(Col(), Row()));
}

// The grid's own keys: Enter by grid mode, and printable characters on a check cell.
bool TktStringGrid::GridKey(QKeyEvent *event)
{
    if (IsEnterKey(event)) {
        switch (FGridMode) {
        case geAccess:
            // Access goes to the right and stops at the last column; it does not wrap to the next
            // row.
            if (Col() < ColCount() - 1)
                FocusCell(Col() + 1, Row());
            break;
        case geExcel:
            // A cell with a list or a button opens and closes its editor on Enter. A simple cell
            // stores its text and steps down, or up with Shift, and stays put at the first and
            // last row.
            if (EditStyles(Col()) != geSimple) {
                ToggleEditor();
                break;
            }
            CloseEditor(true);
            if (event->modifiers() & Qt::ShiftModifier) {
                if (Row() > FixedRows())
                    FocusCell(Col(), Row() - 1);
            } else if (Row() < RowCount() - 1) {
                FocusCell(Col(), Row() + 1);
            }
            break;
        case geNormal:
            ToggleEditor();
            break;
        }
        // Enter is used up even when the cell did not move, so the view does not act on it as
        // well.
        return true;
    }
    const QString typed = event->text();
    // Printable ASCII, the space included, toggles a check cell; ToggleCheckCell ignores other
    // styles. The key is still reported as unused, so the view can start an edit with it.
    if (typed.size() == 1 && typed.at(0).unicode() >= 32 && typed.at(0).unicode() <= 126)
        ToggleCheckCell();
    return false;
}

// The keys of the open cell editor, before the editor itself sees them.
bool TktStringGrid::EditorKey(TktInplaceEditor *editor, QKeyEvent *event)
{
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (FGridMode == geAccess) {
        switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // These keys may take the user off the cell, so the text is stored first; the switch
            // below then decides where the key goes. Home and End are not listed there and move
            // the caret in the editor.
            editor->InputComplite();
            break;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int start = editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
            // Left and Right leave the cell only when its whole text is selected or it is empty:
            // start is 0 and both lengths agree. With "abc" selected the arrow goes to the next
            // cell; with the caret in "abc" the editor keeps the key.
            if (start == 0 && editor->selectionLength() == editor->text().size()) {
                editor->InputComplite();
                QTableView::keyPressEvent(event);
                return true;
            }
            return false;
        }
        default:
            break;
        }
    }
    if (IsEnterKey(event)) {
        if (FGridMode == geAccess)
            editor->InputComplite();
        // GridKey moves on to the next cell here. In the remaining cases Enter just closes the
        // editor and stores its text.
        if (FGridMode == geAccess || (FGridMode == geExcel && editor->EditStyle() == geSimple))
            GridKey(event);
        else
            ToggleEditor();
        return true;
    }
    switch (key) {
    case Qt::Key_Down:
        // In the Access mode a plain Down belongs to the grid and goes to the next row, so the
        // list needs Alt+Down; the other modes open it with Down alone.
        if (editor->HasPickList() && (FGridMode != geAccess || alt)) {
            editor->DropDown();
            return true;
        }
        QTableView::keyPressEvent(event);
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QTableView::keyPressEvent(event);
        return true;
    case Qt::Key_Escape:
        // The text from before the edit, through the edit-text step: a step of the edit
        // (an arrow key of the Access mode, a pick) may have stored the typed one already.
        editor->setText(editor->FBefore);
        // Stores only on a difference: with "12" before the edit and "123" already in the cell,
        // "12" is written back and the edit handlers run; with "12" still there nothing happens.
        editor->InputComplite();
        CloseEditor(false);
        ShowEditorIfAlways();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab with Ctrl or Alt is not a step between cells and is left to the editor.
        if (!IsTabStepKey(event))
            return false;
        TabStep(IsBackTab(event));
        return true;
    default:
        return false;
    }
}

// A grid that keeps its editor shown opens it on a new current cell only while the
// user works in the grid: a cell chosen by the program must not take the focus.
bool TktStringGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger == CurrentChanged && !IsWithin(this, QApplication::focusWidget()))
        return false;
    return QTableView::edit(index, trigger, event);
}

void TktStringGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // The view may take the focus while a cell is being edited; it is handed on so that typing
    // continues in the editor.
    if (TktInplaceEditor *editor = InplaceEditor())
        editor->setFocus();
}

void TktStringGrid::keyPressEvent(QKeyEvent *event)
{
    if (!GridKey(event))
        QTableView::keyPressEvent(event);
}

void TktStringGrid::TabStep(bool back)
{
    // The text is stored before the move is worked out, so OnSelectCell, asked from within
    // moveCursor, sees the new value in the cell.
    CloseEditor(true);
    const QModelIndex next = moveCursor(back ? MovePrevious : MoveNext, Qt::NoModifier);
    // A refusal comes back as the current index, so the cell stays, and the editor is opened again
    // below if the grid keeps it shown.
    if (next.isValid() && next != currentIndex())
        selectionModel()->setCurrentIndex(next, SelectFlags());
    ShowEditorIfAlways();
}

// Tab never leaves a grid that takes typing: it stores the edit and moves to the next
// cell, as in a spreadsheet, so that what is typed next goes to that cell.
bool TktStringGrid::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (IsTabStepKey(key)) {
            TabStep(IsBackTab(key));
            return true;
        }
    }
    return QTableView::event(event);
}

// Tab comes to event(); what asks here is a control inside the grid that goes away with
// the focus (the cell editor of a reset): the focus stays with the grid.
bool TktStringGrid::focusNextPrevChild(bool)
{
    if (QWidget *focus = QApplication::focusWidget(); focus && focus != this && isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    return true;
}

QModelIndex TktStringGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The base class only works out the target, so this is the place to ask OnSelectCell about a
    // move by key before it happens. On a refusal the current index is returned and the view stays
    // where it is.
    const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    if (next.isValid() && next != currentIndex()
        && !AskSelectCell(next.column() + FixedCols(), next.row() + FixedRows()))
        return currentIndex();
    return next;
}

void TktStringGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Asked before the base class handles the press, because that would already change the current
    // cell and the selection. A refused press still gives the grid the focus.
    if (index.isValid() && index != currentIndex()
        && !AskSelectCell(index.column() + FixedCols(), index.row() + FixedRows())) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    // Only a press on the cell itself toggles it, never one beside the cells.
    if (index.isValid() && index == currentIndex())
        ToggleCheckCell();
}

void TktStringGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    // The second press of a double-click is a press too.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index == currentIndex())
        ToggleCheckCell();
}

void TktStringGrid::scrollContentsBy(int dx, int dy)
{
    // The base class sets the header offset first; aligning before it would be undone at once.
    // updateGeometries keeps the same order.
    QTableView::scrollContentsBy(dx, dy);
    AlignTopLeftCell();
}

void TktStringGrid::updateGeometries()
{
    QTableView::updateGeometries();
    AlignTopLeftCell();
}

// At the end of its scroll bar the view would show the last row (column) flush with the
// bottom (right) edge, which cuts the top row (left column) and makes the top row one
// less than row count - visible rows. The grid keeps the top-left cell whole instead,
// with any spare room after the last row.
void TktStringGrid::AlignTopLeftCell()
{
    bool moved = false;
    const struct {
        QHeaderView *header;
        const QScrollBar *bar;
    } axes[] = {{verticalHeader(), verticalScrollBar()}, {horizontalHeader(), horizontalScrollBar()}};
    for (const auto &axis : axes) {
        if (axis.header->count() == 0)
            continue;
        // The scroll bar value is the visual position of the first section, limited here to those
        // that exist.
        const int value = std::clamp(axis.bar->value(), 0, axis.header->count() - 1);
        // Ten rows of 24 in a view 100 high: four fit, so the bar ends at 6. The flush offset
        // would be 240 - 100 = 140, which shows the last 4 pixels of row 5 on top; the start of
        // row 6 is 144, and that is used.
        const int offset = axis.header->sectionPosition(axis.header->logicalIndex(value));
        if (axis.header->offset() != offset) {
            axis.header->setOffset(offset);
            moved = true;
        }
    }
    if (moved) {
        viewport()->update();
        // The cells have shifted under an open editor, so it has to be put back over its own cell.
        updateEditorGeometries();
    }
}

// Page steps move the top row (left column) by half the visible rows (columns).
void TktStringGrid::ScrollAction(Qt::Orientation orientation, int action)
{
    if (action != QAbstractSlider::SliderPageStepAdd && action != QAbstractSlider::SliderPageStepSub)
        return;
    QScrollBar *bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const int visible = orientation == Qt::Vertical ? VisibleRowCount() : VisibleColCount();
    // With 9 rows visible a page step is 4, so a top row of 10 goes to 14 or to 6. At least one
    // row is moved, even when a single tall row fills the view.
    const int half = std::max(1, visible / 2);
    const int top = bar->value();
    // The scroll bar sends actionTriggered after it has worked out its own new position but before
    // that becomes its value. So value() above is still the old top, and the position set here
    // replaces the full page step.
    bar->setSliderPosition(action == QAbstractSlider::SliderPageStepAdd
                               ? std::min(top + half, bar->maximum())
                               : std::max(bar->minimum(), top - half));
}
