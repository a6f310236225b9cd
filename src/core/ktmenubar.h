// The frame's main menu bar, painted in the tool bars' colour.
#pragma once

#include <QColor>
#include <QMenuBar>

// The items on the bar are filled with the tool bars' colour; behind the last item,
// when it is the Help menu, the fill runs on to the end of the bar.
class TktMenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit TktMenuBar(QWidget *parent = nullptr);
    void SetItemColor(const QColor &color);
    QColor ItemColor() const { return m_color; }
    // The rectangle filled behind the last item (empty when it is not the Help menu).
    QRect ExtendedFill() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_color;
};
