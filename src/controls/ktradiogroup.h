// A framed group of radio buttons laid out in columns, read and set by item index.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class TktRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    // The buttons are named Name + "Item" + index; the group itself Name.
    TktRadioGroup(const QString &Name, const QString &Title, const QStringList &Items, int Columns,
                  QWidget *Parent = nullptr);

    // The checked item, -1 when none is.
    int ItemIndex() const;
    // Checks item Index; an index out of range checks the first item.
    void SetItemIndex(int Index);
    QRadioButton *Button(int Index) const;
    int Count() const;

signals:
    // The user or the program checked another item.
    void Clicked(int Index);

private:
    QButtonGroup *FButtons;
};
