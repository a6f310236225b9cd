// A row of command bars and panels that wraps: what does not fit beside the others goes
// onto a new row below, so that no control of a narrow window hides behind a bar's
// overflow arrow. Each item keeps its own width (its size hint); the row grows in height.
#pragma once

#include <QLayout>
#include <QList>

class TktFlowLayout : public QLayout {
public:
    explicit TktFlowLayout(QWidget *Parent = nullptr, int Spacing = 0);
    ~TktFlowLayout() override;

    void addItem(QLayoutItem *Item) override;
    int count() const override { return int(FItems.size()); }
    QLayoutItem *itemAt(int Index) const override { return FItems.value(Index); }
    QLayoutItem *takeAt(int Index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &Rect) override;

private:
    // Places the items in Rect (only measures when Apply is false); the height used.
    int place(const QRect &Rect, bool Apply) const;

    QList<QLayoutItem *> FItems;
};
