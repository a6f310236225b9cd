// The dock host and its splitter.
#include "core/ktdock.h"

#include <QMouseEvent>

#include <algorithm>

TktSplitter::TktSplitter(TktDockHost *host)
    : QWidget(host), m_host(host)
{
}

void TktSplitter::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The whole drag is measured from this extent and position. The position is global because the
    // splitter moves under the mouse, which would shift local coordinates.
    m_pressExtent = m_host->SideExtent();
    m_pressPos = e->globalPosition().toPoint();
}

void TktSplitter::mouseMoveEvent(QMouseEvent *e)
{
    // -1 means no drag is running: no left press came first, or a release ended it.
    if (m_pressExtent < 0)
        return;
    const QPoint delta = e->globalPosition().toPoint() - m_pressPos;
    int change = m_host->Vertical() ? delta.y() : delta.x();
    // Dragging towards the docked side shrinks it.
    if (m_host->Align() == TktDockHost::alBottom || m_host->Align() == TktDockHost::alRight)
        change = -change;
    // Leaves room for the splitter: a host 300 high allows 297. With the side at the bottom and an
    // extent of 100, dragging up 20 gives 120. The inner max keeps the upper bound from falling
    // below 1, since std::clamp needs ordered bounds.
    const int limit = (m_host->Vertical() ? m_host->height() : m_host->width()) - Thickness;
    m_host->SetSideExtent(std::clamp(m_pressExtent + change, 1, std::max(1, limit)));
}

void TktSplitter::mouseReleaseEvent(QMouseEvent *)
{
    m_pressExtent = -1;
}

TktDockHost::TktDockHost(QWidget *client, QWidget *side, QWidget *parent)
    : QWidget(parent), m_client(client), m_side(side), m_splitter(new TktSplitter(this))
{
    client->setParent(this);
    side->setParent(this);
    SetAlign(alBottom);
}

// An align outside the enum is ignored. The extent is kept, so a height of 100 becomes a width of
// 100 when the side moves from bottom to left.
void TktDockHost::SetAlign(int align)
{
    if (align < alTop || align > alRight)
        return;
    m_align = align;
    m_splitter->setCursor(Vertical() ? Qt::SplitVCursor : Qt::SplitHCursor);
    Relayout();
}

void TktDockHost::SetSideExtent(int extent)
{
    // Only the lower bound is held here; the upper one is applied by the splitter's drag.
    m_extent = std::max(1, extent);
    Relayout();
}

bool TktDockHost::SideVisible() const
{
    // Asks isHidden, not isVisible, which is false until the host itself is shown and would lay
    // out the client as if nothing were docked.
    return m_side && !m_side->isHidden();
}

void TktDockHost::SetSideVisible(bool visible)
{
    if (m_side)
        m_side->setVisible(visible);
    m_splitter->setVisible(visible);
    Relayout();
}

void TktDockHost::resizeEvent(QResizeEvent *)
{
    Relayout();
}

void TktDockHost::Relayout()
{
    if (!m_client || !m_side)
        return;
    QRect client = rect();
    if (SideVisible()) {
        const int t = TktSplitter::Thickness;
        const int e = m_extent;
        QRect side, split;
        switch (m_align) {
        case alTop:
            side = QRect(0, 0, width(), e);
            split = QRect(0, e, width(), t);
            client.setTop(e + t);
            break;
        case alBottom:
            side = QRect(0, height() - e, width(), e);
            split = QRect(0, height() - e - t, width(), t);
            // QRect edges are inclusive, hence the -1: with height 300 and extent 100 the side
            // starts at 200, the splitter covers 197 to 199 and the client ends at 196.
            client.setBottom(height() - e - t - 1);
            break;
        case alLeft:
            side = QRect(0, 0, e, height());
            split = QRect(e, 0, t, height());
            client.setLeft(e + t);
            break;
        default:
            side = QRect(width() - e, 0, e, height());
            split = QRect(width() - e - t, 0, t, height());
            client.setRight(width() - e - t - 1);
            break;
        }
        m_side->setGeometry(side);
        m_splitter->setGeometry(split);
    }
    m_client->setGeometry(client);
}
