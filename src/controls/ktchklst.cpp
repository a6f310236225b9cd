// The two-check list: item states, user toggles with their coupling, saved pairs,
// and the drawing of the two check cells before each item's text.
#include "controls/ktchklst.h"

#include "controls/cellmetrics.h"
#include "platform/errors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

// Draws and runs a list whose items carry two check cells before their text. States, enabled flags
// and grayable flags live in item data roles, and the delegate reads them back through the list's
// getters each time it paints. A left mouse press on a check cell or the space key reaches Toggle,
// which moves one check on, raises its event and then brings the other check into line. Save
// records the state pairs as a baseline that IsChanged and IsChangedLines compare with, so their
// answers depend on when Save last ran.
QSize CheckGlyphSize(const QWidget *widget)
{
    const QStyle *style = widget->style();
    return {style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
            style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget)};
}

QRect DrawCheckGlyph(QPainter *painter, const QWidget *widget, const QRect &cell,
                     Qt::CheckState state, bool enabled, bool clipBorder)
{
    const QSize glyph = CheckGlyphSize(widget);
    const QRect square(cell.left() + (cell.width() - glyph.width()) / 2,
                       cell.top() + (cell.height() - glyph.width()) / 2, glyph.width(),
                       glyph.height());
    QStyleOptionButton option;
    // initFrom copies the widget's own rectangle and state, so the rectangle is set after it and
    // the enabled, focus and hover flags are cleared: they describe the whole widget, not this one
    // check.
    option.initFrom(widget);
    option.rect = square;
    option.state &= ~(QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_MouseOver);
    if (enabled)
        option.state |= QStyle::State_Enabled;
    option.state |= state == Qt::Checked          ? QStyle::State_On
                    : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                    : QStyle::State_Off;
    painter->save();
    // The clip leaves out the outer two pixels on each side: of a 13 by 13 glyph only the inner 9
    // by 9 is painted.
    if (clipBorder)
        painter->setClipRect(square.adjusted(2, 2, -2, -2));
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, widget);
    painter->restore();
    return square;
}

namespace {

// Saved pair of one item: the left state in bits 16 and up, the right one in the low
// byte, each 0 unchecked, 1 checked, 2 grayed.
quint32 StateCode(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

// With grayed allowed the cycle is unchecked, grayed, checked, unchecked; without it, unchecked
// and checked alternate. A grayed check goes to checked either way, so without allowGrayed a click
// can leave the grayed state but not bring it back.
Qt::CheckState NextState(Qt::CheckState state, bool allowGrayed)
{
    switch (state) {
    case Qt::Unchecked:
        return allowGrayed ? Qt::PartiallyChecked : Qt::Checked;
    case Qt::Checked:
        return Qt::Unchecked;
    default:
        return Qt::Checked;
    }
}

// Right check, left check, then the text in what is left of the row; the text turns
// grey when the left check (or the whole list) is disabled.
class CheckListDelegate : public QStyledItemDelegate
{
public:
    explicit CheckListDelegate(TktCheckListBox *list) : QStyledItemDelegate(list), FList(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int row = index.row();
        const int cell = FList->CheckCellWidth();
        const QRect left(option.rect.left(), option.rect.top(), cell, option.rect.height());
        const QRect right = left.translated(cell, 0);
        const bool listEnabled = FList->isEnabled();
        const bool enabledL = listEnabled && FList->ItemEnabledL(row);
        const bool enabledR = listEnabled && FList->ItemEnabledR(row);
        DrawCheck(painter, right, FList->StateR(row), enabledR);
        DrawCheck(painter, left, FList->StateL(row), enabledL);

        // The text is drawn from a copy of the option that starts after both cells, so the base
        // drawing does not paint over the checks drawn above. With cells 15 pixels wide the text
        // part begins 30 pixels in.
        QStyleOptionViewItem text = option;
        text.rect.setLeft(option.rect.left() + 2 * cell);
        if (!enabledL)
            text.palette.setColor(QPalette::Text,
                                  option.palette.color(QPalette::Disabled, QPalette::Text));
        QStyledItemDelegate::paint(painter, text, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The height comes from the font and the glyph, not from the item's text, so a glyph
        // taller than the text line still fits, with two pixels to spare.
        size.setHeight(std::max(CellLineHeight(option.font), CheckGlyphSize(FList).height()) + 2);
        size.setWidth(size.width() + 2 * FList->CheckCellWidth());
        return size;
    }

private:
    // The flat look trades the glyph's own border for a thin shadow-coloured outline.
    void DrawCheck(QPainter *painter, const QRect &cell, Qt::CheckState state, bool enabled) const
    {
        const QRect square = DrawCheckGlyph(painter, FList, cell, state, enabled, FList->Flat());
        if (!FList->Flat())
            return;
        painter->save();
        painter->setBrush(Qt::NoBrush);
        painter->setPen(FList->palette().color(QPalette::Dark));
        // drawRect with a thin pen covers one pixel more than the rectangle's width. For a 13
        // pixel square the outline falls on pixels 1 and 11, just around the pixels 2 to 10 that
        // the clipped glyph filled.
        painter->drawRect(square.adjusted(1, 1, -2, -2));
        painter->restore();
    }

    TktCheckListBox *FList;
};

} // namespace

TktCheckListBox::TktCheckListBox(QWidget *parent) : QListWidget(parent)
{
    // The view does not take ownership of a delegate; being created with the list as its parent is
    // what gets it deleted.
    setItemDelegate(new CheckListDelegate(this));
    setUniformItemSizes(true);
}

void TktCheckListBox::SetFlat(bool value)
{
    if (FFlat == value)
        return;
    FFlat = value;
    // The flat look is not item data, so no change signal would repaint the rows.
    viewport()->update();
}

int TktCheckListBox::CheckCellWidth() const
{
    return CheckGlyphSize(this).width() + 2;
}

// The range check shared by the getters and setters: a bad index is raised as EListError here, so
// callers use the result without testing it for null.
QListWidgetItem *TktCheckListBox::Item(int index) const
{
    QListWidgetItem *item = index >= 0 && index < count() ? this->item(index) : nullptr;
    if (!item)
        EListError::RaiseIndex(index);
    return item;
}

// A role never written reads as 0, which is Qt::Unchecked, so new items need no set-up.
Qt::CheckState TktCheckListBox::StateL(int index) const
{
    return Qt::CheckState(Item(index)->data(StateLRole).toInt());
}

Qt::CheckState TktCheckListBox::StateR(int index) const
{
    return Qt::CheckState(Item(index)->data(StateRRole).toInt());
}

// The role stores "disabled", so an item where it was never written counts as enabled.
bool TktCheckListBox::ItemEnabledL(int index) const
{
    return !Item(index)->data(DisabledLRole).toBool();
}

bool TktCheckListBox::ItemEnabledR(int index) const
{
    return !Item(index)->data(DisabledRRole).toBool();
}

bool TktCheckListBox::ItemGrayableL(int index) const
{
    return Item(index)->data(GrayableLRole).toBool();
}

bool TktCheckListBox::ItemGrayableR(int index) const
{
    return Item(index)->data(GrayableRRole).toBool();
}

int TktCheckListBox::ItemData(int index) const
{
    return Item(index)->data(DataRole).toInt();
}

void TktCheckListBox::SetItemData(int index, int value)
{
    Item(index)->setData(DataRole, value);
}

// Writes one value of an item and repaints it, unless it already holds that value.
void TktCheckListBox::SetRole(int index, int role, const QVariant &value, const QVariant &current)
{
    // The callers read current through the matching getter, so a bad index throws before this
    // point. Writing the default to a fresh item stores nothing, as the getter already reports it.
    if (value == current)
        return;
    Item(index)->setData(role, value);
}

void TktCheckListBox::SetStateL(int index, Qt::CheckState state)
{
    SetRole(index, StateLRole, int(state), int(StateL(index)));
}

void TktCheckListBox::SetStateR(int index, Qt::CheckState state)
{
    SetRole(index, StateRRole, int(state), int(StateR(index)));
}

// Writing false leaves a grayed check grayed: only the checked state reads true.
void TktCheckListBox::SetCheckedL(int index, bool value)
{
    if (CheckedL(index) != value)
        SetStateL(index, value ? Qt::Checked : Qt::Unchecked);
}

void TktCheckListBox::SetCheckedR(int index, bool value)
{
    if (CheckedR(index) != value)
        SetStateR(index, value ? Qt::Checked : Qt::Unchecked);
}

void TktCheckListBox::SetItemEnabledL(int index, bool value)
{
    SetRole(index, DisabledLRole, !value, !ItemEnabledL(index));
}

void TktCheckListBox::SetItemEnabledR(int index, bool value)
{
    SetRole(index, DisabledRRole, !value, !ItemEnabledR(index));
}

void TktCheckListBox::SetItemGrayableL(int index, bool value)
{
    SetRole(index, GrayableLRole, value, ItemGrayableL(index));
}

void TktCheckListBox::SetItemGrayableR(int index, bool value)
{
    SetRole(index, GrayableRRole, value, ItemGrayableR(index));
}

// Left checked and right grayed gives 1 << 16 | 2, that is 65538.
quint32 TktCheckListBox::SavedPair(int index) const
{
    return StateCode(StateL(index)) << 16 | StateCode(StateR(index));
}

// Replaces the whole baseline. Pairs are kept by row position, so inserting, removing or moving
// items afterwards makes rows compare with another item's pair.
void TktCheckListBox::Save()
{
    FSaveChecked.clear();
    for (int i = 0; i < count(); ++i)
        FSaveChecked.append(SavedPair(i));
}

bool TktCheckListBox::IsChanged() const
{
    // A different number of items counts as a change, and this also keeps at(i) below within
    // range. Before the first Save, a list with items therefore reads as changed and an empty one
    // as unchanged.
    if (count() != FSaveChecked.size())
        return true;
    for (int i = 0; i < count(); ++i)
        if (SavedPair(i) != FSaveChecked.at(i))
            return true;
    return false;
}

bool TktCheckListBox::IsChangedLines(int index) const
{
    // A row without a saved pair, such as one added after Save, counts as changed; an index
    // outside the list also gives true instead of throwing.
    if (index < 0 || index >= count() || index >= FSaveChecked.size())
        return true;
    return SavedPair(index) != FSaveChecked.at(index);
}

// A grant option cannot stay without its privilege: removing the privilege (left)
// removes the option (right), and giving the option gives the privilege.
void TktCheckListBox::Toggle(int index, bool left)
{
    if (index < 0 || index >= count() || !(left ? ItemEnabledL(index) : ItemEnabledR(index)))
        return;
    auto state = [&](bool l) { return l ? StateL(index) : StateR(index); };
    auto set = [&](bool l, Qt::CheckState s) { l ? SetStateL(index, s) : SetStateR(index, s); };
    auto raise = [&](bool l) {
        if (const TNotifyEvent &event = l ? OnClickCheckL : OnClickCheckR)
            event(this);
    };
    set(left, NextState(state(left), AllowGrayed || (left ? ItemGrayableL(index) : ItemGrayableR(index))));
    // The event comes before the other check follows, so its handler still sees the other check's
    // old state.
    raise(left);
    // With both checked, a click on the left gives left unchecked, so the right is cleared too.
    // With both unchecked, a click on the right that checks it also checks the left. A check that
    // lands on grayed pulls nothing along.
    const Qt::CheckState follow = left ? Qt::Unchecked : Qt::Checked;
    // The state is read again after the event, so a change made by the handler counts. The second
    // event is raised only when the other check really changes.
    if (state(left) == follow && state(!left) != follow) {
        set(!left, follow);
        raise(!left);
    }
}

void TktCheckListBox::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first, so the current row and selection are already updated when Toggle
    // raises its events.
    QListWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // Measured from the item's own left edge, so horizontal scrolling does not shift the cells.
    // With 15 pixel cells, 0 to 14 is the left check, 15 to 29 the right one, and anything beyond
    // is the text, which toggles nothing.
    const int x = event->position().toPoint().x() - visualRect(index).left();
    const int cell = CheckCellWidth();
    if (x >= 0 && x < cell)
        Toggle(index.row(), true);
    else if (x >= cell && x < 2 * cell)
        Toggle(index.row(), false);
}

void TktCheckListBox::keyPressEvent(QKeyEvent *event)
{
    QListWidget::keyPressEvent(event);
    // The keyboard reaches only the left check; the right one changes through the coupling.
    // Without a current row currentRow() is -1, which Toggle ignores.
    if (event->text() == QStringLiteral(" "))
        Toggle(currentRow(), true);
}

void TktCheckListBox::focusInEvent(QFocusEvent *event)
{
    QListWidget::focusInEvent(event);
    // The focus reason is not looked at: each time focus arrives, the states of that moment become
    // the new baseline.
    if (AutoSave)
        Save();
}
