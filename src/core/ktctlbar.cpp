// Tool bars and the control bar that holds them in rows.
#include "core/ktctlbar.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <map>

// ---- TktToolBar ------------------------------------------------------------------------

TktToolBar::TktToolBar(const QString &name, const QString &caption, QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    setObjectName(name);
    setWindowTitle(caption);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The trailing stretch takes up the spare width and so keeps the controls packed to the left.
    // It must stay the last item, because AddControl inserts just before it.
    m_layout->addStretch(1);
    setFixedHeight(BarHeight);
}

QToolButton *TktToolBar::AddAction(QAction *action, const QString &buttonName)
{
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    if (!buttonName.isEmpty())
        button->setObjectName(buttonName);
    return AddButton(button);
}

QToolButton *TktToolBar::AddButton(QToolButton *button)
{
    button->setParent(this);
    button->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    // A fixed size makes the minimum and maximum widths equal, which is how ContentWidth knows to
    // take the width as it is instead of asking the size hint.
    button->setFixedSize(ButtonWidth, BarHeight);
    AddControl(button);
    return button;
}

void TktToolBar::AddSeparator()
{
    auto *sep = new QFrame(this);
    sep->setFrameShape(QFrame::VLine);
    sep->setFrameShadow(QFrame::Sunken);
    sep->setFixedSize(SeparatorWidth, BarHeight - 4);
    AddControl(sep);
}

void TktToolBar::AddControl(QWidget *control)
{
    control->setParent(this);
    // The last index belongs to the stretch: with two controls the count is 3, and the new one
    // goes in at 2, right of both.
    m_layout->insertWidget(m_layout->count() - 1, control, 0, Qt::AlignVCenter);
}

int TktToolBar::ContentWidth() const
{
    int width = 0;
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget *w = m_layout->itemAt(i)->widget();
        // The stretch has no widget and is skipped. isHidden() asks only whether the control
        // itself was hidden, so the width is right even before the bar is on screen. Two buttons
        // and a separator give 24 + 24 + 8 = 56.
        if (w && !w->isHidden())
            width += w->minimumWidth() == w->maximumWidth() ? w->minimumWidth() : w->sizeHint().width();
    }
    return width;
}

void TktToolBar::SetColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    pal.setColor(QPalette::Button, color);
    setPalette(pal);
    setAutoFillBackground(true);
}

// ---- TktFloatingBand --------------------------------------------------------------------

// The small window a floating band lives in. Closing it hides the band; moving it over
// the control bar docks the band again.
class TktFloatingBand : public QWidget {
public:
    TktFloatingBand(TktControlBar *owner, TktToolBar *bar)
        : QWidget(owner->window(), Qt::Tool), m_owner(owner), m_bar(bar)
    {
        setObjectName(bar->objectName() + QStringLiteral("Float"));
        setWindowTitle(bar->windowTitle());
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Read before the bar changes parent and enters the layout; FloatBand has just resized it
        // to the band's size.
        const QSize size = bar->size();
        bar->setParent(this);
        layout->addWidget(bar);
        // setParent() hides a widget, so the bar has to be shown again inside its new window.
        bar->show();
        setFixedSize(size);
    }

protected:
    void closeEvent(QCloseEvent *e) override
    {
        // The window must outlive its closing, since the band's record still points to it. It is
        // only hidden, which BandVisible then reports, and SetBandVisible can show it again.
        e->ignore();
        hide();
        m_owner->floatingClosed(m_bar);
    }
    void moveEvent(QMoveEvent *e) override
    {
        QWidget::moveEvent(e);
        // Only moves reported by the window system may dock the band, not those Qt sends itself.
        if (!e->spontaneous() || !m_owner->isVisible())
            return;
        const QRect target(m_owner->mapToGlobal(QPoint(0, 0)), m_owner->size());
        if (!target.contains(frameGeometry().topLeft()))
            return;
        // Docking deletes this window: leave the move notification first.
        QPointer<TktControlBar> owner = m_owner;
        QPointer<TktToolBar> bar = m_bar;
        const QPoint at = frameGeometry().topLeft();
        // Several moves may queue several calls before the first one runs. That one docks the
        // band, and dockAt ignores the rest because the band no longer floats.
        QTimer::singleShot(0, owner, [owner, bar, at] {
            if (owner && bar)
                owner->dockAt(bar, at);
        });
    }

private:
    TktControlBar *m_owner;
    TktToolBar *m_bar;
};

// ---- TktControlBar ----------------------------------------------------------------------

TktControlBar::TktControlBar(QWidget *parent)
    : QWidget(parent), m_color(palette().color(QPalette::Window))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TktControlBar::~TktControlBar()
{
    // A floating window is a child of the top-level window, not of this bar, so it is deleted
    // here, together with the tool bar inside it.
    for (TBand &b : m_bands)
        delete b.Floating;
}

void TktControlBar::AddBand(TktToolBar *bar, const QRect &bounds)
{
    bar->setParent(this);
    bar->SetColor(m_color);
    m_bands.append({bar, bounds, bounds, nullptr});
    bar->setGeometry(bounds);
    bar->show();
    Arrange();
}

QList<TktToolBar *> TktControlBar::Bands() const
{
    QList<TktToolBar *> bars;
    // A bar deleted elsewhere leaves its record behind, so its entry here is null.
    for (const TBand &b : m_bands)
        bars.append(b.Bar);
    return bars;
}

TktControlBar::TBand *TktControlBar::band(TktToolBar *bar)
{
    // The result points into m_bands and holds only until the list changes. A drag therefore
    // remembers the tool bar and looks its record up again on each move.
    for (TBand &b : m_bands)
        if (b.Bar == bar)
            return &b;
    return nullptr;
}

const TktControlBar::TBand *TktControlBar::band(TktToolBar *bar) const
{
    return const_cast<TktControlBar *>(this)->band(bar);
}

QRect TktControlBar::BandBounds(TktToolBar *bar) const
{
    const TBand *b = band(bar);
    if (!b)
        return QRect();
    if (b->Floating)
        return QRect(b->Floating->pos(), b->Bounds.size());
    return b->Bounds;
}

void TktControlBar::SetBandBounds(TktToolBar *bar, const QRect &bounds)
{
    TBand *b = band(bar);
    if (!b)
        return;
    const bool visible = BandVisible(bar);
    if (b->Floating)
        DockBand(bar);
    // Set after DockBand, whose own Arrange still works with the earlier request.
    b->Requested = bounds;
    bar->setVisible(visible);
    Arrange();
}

void TktControlBar::FloatBand(TktToolBar *bar, const QPoint &pos)
{
    TBand *b = band(bar);
    if (!b)
        return;
    const bool visible = BandVisible(bar);
    if (!b->Floating) {
        // The settled place becomes the request, so DockBand later returns the band there and not
        // to the last point of a drag.
        b->Requested = b->Bounds;
        bar->resize(b->Bounds.size());
        b->Floating = new TktFloatingBand(this, bar);
    }
    b->Floating->move(pos);
    b->Floating->setVisible(visible);
    Arrange();
}

void TktControlBar::DockBand(TktToolBar *bar)
{
    TBand *b = band(bar);
    if (!b || !b->Floating)
        return;
    const bool visible = !b->Floating->isHidden();
    // The bar must leave the window before the window is deleted, or it would be deleted as its
    // child. The change of parent hides it, hence the visibility read beforehand.
    bar->setParent(this);
    bar->setVisible(visible);
    delete b->Floating;
    // Cleared before Arrange, which gives no row to a band with a floating window.
    b->Floating = nullptr;
    Arrange();
}

void TktControlBar::dockAt(TktToolBar *bar, const QPoint &globalPos)
{
    TBand *b = band(bar);
    if (!b || !b->Floating)
        return;
    const QPoint local = mapFromGlobal(globalPos);
    // Leaves room for the grip: a drop at x = 4 becomes 11. The size stays, and Arrange turns the
    // top into a row.
    b->Requested.moveTo(std::max(local.x(), GripWidth), std::max(local.y(), 0));
    DockBand(bar);
    // Only user gestures emit this; FloatBand, DockBand, SetBandBounds and SetBandVisible stay
    // silent when called directly.
    emit BandsChanged();
}

void TktControlBar::floatingClosed(TktToolBar *)
{
    emit BandsChanged();
}

bool TktControlBar::IsFloating(TktToolBar *bar) const
{
    const TBand *b = band(bar);
    return b && b->Floating;
}

QWidget *TktControlBar::FloatingWindow(TktToolBar *bar) const
{
    const TBand *b = band(bar);
    return b ? b->Floating : nullptr;
}

bool TktControlBar::BandVisible(TktToolBar *bar) const
{
    const TBand *b = band(bar);
    if (!b)
        return false;
    // Uses isHidden() because isVisible() would be false for every band while the frame itself is
    // not shown.
    return b->Floating ? !b->Floating->isHidden() : !bar->isHidden();
}

void TktControlBar::SetBandVisible(TktToolBar *bar, bool visible)
{
    TBand *b = band(bar);
    if (!b)
        return;
    if (b->Floating)
        b->Floating->setVisible(visible);
    else
        bar->setVisible(visible);
    Arrange();
}

void TktControlBar::SetColor(const QColor &color)
{
    m_color = color;
    for (TBand &b : m_bands)
        if (b.Bar)
            b.Bar->SetColor(color);
    update();
}

void TktControlBar::Arrange()
{
    // Rows are taken from the bands' tops; rows left empty close up.
    std::map<int, QList<TBand *>> rows;
    for (TBand &b : m_bands) {
        // Each pass starts again from the request, so a band pushed aside by another returns once
        // there is room.
        b.Bounds = b.Requested;
        if (!b.Bar || b.Floating || b.Bar->isHidden())
            continue;
        // Rounds to the nearest row: a top of 15 gives 13 / 28 and row 0, a top of 16 gives 14 /
        // 28 and row 1. Tops above the bar count as row 0.
        const int row = std::max(0, qRound(double(b.Requested.top() - RowTop) / RowSize));
        rows[row].append(&b);
    }
    int rowIndex = 0;
    for (auto &[row, bands] : rows) {
        // Bands with the same left edge keep their order in m_bands, so repeated passes do not
        // swap them.
        std::stable_sort(bands.begin(), bands.end(), [](const TBand *a, const TBand *b) {
            return a->Bounds.left() < b->Bounds.left();
        });
        int minLeft = GripWidth;
        for (TBand *b : bands) {
            const int left = std::max(b->Bounds.left(), minLeft);
            // Uses the count of occupied rows, not the map's key: bands in rows 0 and 3 land at
            // tops 2 and 30.
            const int top = RowTop + rowIndex * RowSize;
            b->Bounds = QRect(left, top, b->Bounds.width(), TktToolBar::BarHeight);
            b->Bar->setGeometry(b->Bounds);
            // QRect::right() is the last pixel inside, hence the + 1. A band at 11, 100 wide, ends
            // at 110, so the next starts at 124 or later: one asking for 80 moves to 124, one
            // asking for 200 stays.
            minLeft = b->Bounds.right() + 1 + GripWidth + BandGap;
        }
        ++rowIndex;
    }
    // One row makes 32 pixels, two make 60; with no docked band showing, the bar collapses to
    // nothing.
    const int height = rowIndex == 0 ? 0 : RowTop + rowIndex * RowSize + 2;
    if (height != m_height) {
        m_height = height;
        setFixedHeight(height);
        updateGeometry();
    }
    update();
}

QSize TktControlBar::sizeHint() const
{
    int width = 0;
    for (const TBand &b : m_bands)
        if (b.Bar && !b.Floating && !b.Bar->isHidden())
            width = std::max(width, b.Bounds.right() + 1);
    return QSize(width, m_height);
}

QSize TktControlBar::minimumSizeHint() const
{
    // No minimum width, so the bands never keep the frame from being narrowed.
    return QSize(0, m_height);
}

QRect TktControlBar::gripRect(const TBand &b) const
{
    // The grip is 9 wide and leaves 2 pixels free before the band: for a band at 11 it covers x 0
    // to 8.
    return QRect(b.Bounds.left() - GripWidth, b.Bounds.top(), GripWidth - 2, b.Bounds.height());
}

TktControlBar::TBand *TktControlBar::bandAtGrip(const QPoint &pos)
{
    // Hidden and floating bands keep bounds too, but have no grip on the bar to catch the mouse.
    for (TBand &b : m_bands)
        if (b.Bar && !b.Floating && !b.Bar->isHidden() && gripRect(b).contains(pos))
            return &b;
    return nullptr;
}

void TktControlBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    for (const TBand &b : m_bands) {
        if (!b.Bar || b.Floating || b.Bar->isHidden())
            continue;
        QStyleOption opt;
        opt.initFrom(this);
        opt.rect = gripRect(b).adjusted(2, 2, 0, -2);
        opt.state |= QStyle::State_Horizontal;
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &opt, &p, this);
    }
}

void TktControlBar::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        if (TBand *b = bandAtGrip(e->position().toPoint())) {
            m_dragging = b->Bar;
            // The grip lies left of the band, so the x offset is negative. Subtracting it on each
            // move keeps the band from jumping to the pointer.
            m_dragOffset = e->position().toPoint() - b->Bounds.topLeft();
            setCursor(Qt::SizeAllCursor);
            return;
        }
    }
    QWidget::mousePressEvent(e);
}

void TktControlBar::mouseMoveEvent(QMouseEvent *e)
{
    TBand *b = m_dragging ? band(m_dragging) : nullptr;
    if (!b) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    const QPoint pos = e->position().toPoint();
    // Pulled well away from the bar, the band leaves it and floats under the mouse.
    if (!rect().adjusted(-20, -20, 20, 20).contains(pos)) {
        TktToolBar *bar = m_dragging;
        // The drag ends before the band floats, so further moves of the same press leave it alone.
        m_dragging = nullptr;
        unsetCursor();
        FloatBand(bar, e->globalPosition().toPoint() - m_dragOffset);
        emit BandsChanged();
        return;
    }
    // The request may lie outside the bar or over another band; Arrange settles that without
    // changing it.
    b->Requested.moveTo(pos - m_dragOffset);
    Arrange();
}

void TktControlBar::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_dragging) {
        m_dragging = nullptr;
        unsetCursor();
        // Sent once when the drag ends, not for each move on the way.
        emit BandsChanged();
        return;
    }
    if (e->button() == Qt::RightButton) {
        emit RightMouseUp(e->globalPosition().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(e);
}
