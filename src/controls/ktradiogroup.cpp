/*
 * Fills a group box with radio buttons whose button-group ids are their item indexes, so
 * selection, lookup and the change signal share one numbering.
 */
#include "controls/ktradiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TktRadioGroup::TktRadioGroup(const QString &Name, const QString &Title, const QStringList &Items, int Columns,
                             QWidget *Parent)
    : QGroupBox(Title, Parent), FButtons(new QButtonGroup(this))
{
    setObjectName(Name);
    auto *layout = new QGridLayout(this);
    // At least 1, since the placement below divides by it: with 3 columns, item 4 lands in row 1,
    // column 1.
    const int columns = qMax(1, Columns);
    for (int i = 0; i < Items.size(); ++i) {
        auto *button = new QRadioButton(Items[i], this);
        button->setObjectName(Name + QStringLiteral("Item") + QString::number(i));
        FButtons->addButton(button, i);
        layout->addWidget(button, i / columns, i % columns);
    }
    // A switch toggles two buttons; passing on only the checked one gives a single Clicked.
    connect(FButtons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit Clicked(id);
    });
}

int TktRadioGroup::ItemIndex() const
{
    return FButtons->checkedId();
}

void TktRadioGroup::SetItemIndex(int Index)
{
    // Even -1 checks the first item, so this cannot clear the choice; an empty group ignores the
    // call.
    if (QAbstractButton *button = FButtons->button(Index))
        button->setChecked(true);
    else if (QAbstractButton *first = FButtons->button(0))
        first->setChecked(true);
}

QRadioButton *TktRadioGroup::Button(int Index) const
{
    // Null when no item has this index.
    return qobject_cast<QRadioButton *>(FButtons->button(Index));
}

int TktRadioGroup::Count() const
{
    return int(FButtons->buttons().size());
}
