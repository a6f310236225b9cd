// A list with two three-state checks before each item: on the privilege and membership
// pages the left check is the privilege and the right one its grant (or admin) option.
// The pairs of states follow the saved-value protocol of the data-entry controls.
#pragma once

#include "controls/ktstdctl.h"

#include <QListWidget>

class QPainter;
class QStyle;

// Draws a check box glyph centred in cell (both centrings use the glyph width, as the
// cells are square) and returns the glyph's square.
QRect DrawCheckGlyph(QPainter *painter, const QWidget *widget, const QRect &cell,
                     Qt::CheckState state, bool enabled, bool clipBorder = false);
QSize CheckGlyphSize(const QWidget *widget);

class TktCheckListBox : public QListWidget
{
    Q_OBJECT
public:
    // Where each item keeps its checks; Qt::UserRole holds the item's own data value.
    enum ItemRole {
        DataRole = Qt::UserRole,
        StateLRole = Qt::UserRole + 1,
        StateRRole,
        DisabledLRole,
        DisabledRRole,
        GrayableLRole,
        GrayableRRole,
    };

    explicit TktCheckListBox(QWidget *parent = nullptr);

    bool AllowGrayed = false; // a click cycles through the grayed state too (every check)
    bool AutoSave = false;    // entering the list calls Save
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);

    TNotifyEvent OnClickCheckL; // the user toggled a left check
    TNotifyEvent OnClickCheckR; // the user toggled a right check

    // Reading or writing an item that does not exist throws EListError.
    bool CheckedL(int index) const { return StateL(index) == Qt::Checked; }
    bool CheckedR(int index) const { return StateR(index) == Qt::Checked; }
    void SetCheckedL(int index, bool value);
    void SetCheckedR(int index, bool value);
    Qt::CheckState StateL(int index) const;
    Qt::CheckState StateR(int index) const;
    void SetStateL(int index, Qt::CheckState state);
    void SetStateR(int index, Qt::CheckState state);
    bool ItemEnabledL(int index) const;
    bool ItemEnabledR(int index) const;
    void SetItemEnabledL(int index, bool value);
    void SetItemEnabledR(int index, bool value);
    // One check whose clicks cycle through the grayed state although AllowGrayed is off:
    // where grayed means "leave as it is", only a check that was loaded grayed has it.
    bool ItemGrayableL(int index) const;
    bool ItemGrayableR(int index) const;
    void SetItemGrayableL(int index, bool value);
    void SetItemGrayableR(int index, bool value);
    int ItemData(int index) const;
    void SetItemData(int index, int value);

    void Save();
    bool IsChanged() const;
    bool IsChangedLines(int index) const;

    // The width of one check cell: the glyph and a pixel either side.
    int CheckCellWidth() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QListWidgetItem *Item(int index) const;
    quint32 SavedPair(int index) const;
    void SetRole(int index, int role, const QVariant &value, const QVariant &current);
    void Toggle(int index, bool left);

    bool FFlat = true;
    QList<quint32> FSaveChecked;
};
