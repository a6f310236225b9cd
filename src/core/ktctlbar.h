// Tool bars in a control bar: bands placed in rows that the user drags by their grips,
// or floats in small windows of their own. The frame window keeps each band's bounds,
// visibility and floating state in its layout record.
#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QToolButton;

// A row of flat buttons (one per action) and controls. Buttons are ButtonWidth wide and
// as high as the bar; the bar's caption is its window title.
class TktToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int ButtonWidth = 24;
    static constexpr int BarHeight = 24;
    static constexpr int SeparatorWidth = 8;

    TktToolBar(const QString &name, const QString &caption, QWidget *parent = nullptr);

    // A button that runs the action and follows its state; buttonName names it.
    QToolButton *AddAction(QAction *action, const QString &buttonName = QString());
    // A button of its own (for example one that is not an action).
    QToolButton *AddButton(QToolButton *button);
    void AddSeparator();
    void AddControl(QWidget *control);
    // The width of the visible buttons and controls.
    int ContentWidth() const;

    void SetColor(const QColor &color);

private:
    QHBoxLayout *m_layout;
};

class TktFloatingBand;

class TktControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int RowSize = 28;
    static constexpr int GripWidth = 11;   // the grip left of each band
    static constexpr int BandGap = 2;      // between a band and the next band's grip
    static constexpr int RowTop = 2;       // top of the first row

    explicit TktControlBar(QWidget *parent = nullptr);
    ~TktControlBar() override;

    void AddBand(TktToolBar *bar, const QRect &bounds);
    QList<TktToolBar *> Bands() const;

    // A docked band: its bounds inside the bar. A floating one: its window's position
    // with the band's own width and height.
    QRect BandBounds(TktToolBar *bar) const;
    // Docks the band at the given bounds; the bar then settles its rows.
    void SetBandBounds(TktToolBar *bar, const QRect &bounds);
    // Floats the band in a window of its own whose top-left corner is at pos (screen).
    void FloatBand(TktToolBar *bar, const QPoint &pos);
    // Docks a floating band back at the bounds it had before floating.
    void DockBand(TktToolBar *bar);
    bool IsFloating(TktToolBar *bar) const;
    QWidget *FloatingWindow(TktToolBar *bar) const;

    // A docked band's own visibility, or its floating window's.
    bool BandVisible(TktToolBar *bar) const;
    void SetBandVisible(TktToolBar *bar, bool visible);

    void SetColor(const QColor &color);
    QColor Color() const { return m_color; }

    // Places the docked bands: rows close up, bands of a row do not overlap.
    void Arrange();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The right mouse button was released over the bar (not over a band's buttons).
    void RightMouseUp(const QPoint &globalPos);
    // A band was shown, hidden, floated or docked by the user.
    void BandsChanged();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    friend class TktFloatingBand;
    struct TBand {
        QPointer<TktToolBar> Bar;
        QRect Requested;                    // where the band was put or dragged
        QRect Bounds;                       // where it stands after the rows settled
        TktFloatingBand *Floating = nullptr;
    };
    TBand *band(TktToolBar *bar);
    const TBand *band(TktToolBar *bar) const;
    TBand *bandAtGrip(const QPoint &pos);
    QRect gripRect(const TBand &b) const;
    void dockAt(TktToolBar *bar, const QPoint &globalPos);
    void floatingClosed(TktToolBar *bar);

    QList<TBand> m_bands;
    QColor m_color;
    int m_height = 0;
    TktToolBar *m_dragging = nullptr;
    QPoint m_dragOffset;
};
