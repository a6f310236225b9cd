// The status bar with fixed panels written only by the program.
#include "core/ktstsbar.h"

#include <QEvent>
#include <QLabel>

namespace {

// Width is a fixed width for each panel except the last, where it is only the minimum.
struct TPanelDef {
    int Width;
    Qt::Alignment Alignment;
};

constexpr TPanelDef kPanels[] = {
    {100, Qt::AlignRight | Qt::AlignVCenter},
    {20, Qt::AlignHCenter | Qt::AlignVCenter},
    {50, Qt::AlignLeft | Qt::AlignVCenter},
};

} // namespace

TktStatusBar::TktStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    const int last = int(std::size(kPanels)) - 1;
    for (int i = 0; i <= last; ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        panel->setAlignment(kPanels[i].Alignment);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        // Plain text keeps Qt from reading a text that looks like HTML as markup, so it is shown
        // character for character.
        panel->setTextFormat(Qt::PlainText);
        if (i < last)
            panel->setFixedWidth(kPanels[i].Width);
        else
            panel->setMinimumWidth(kPanels[i].Width);
        // Stretch 1 gives the last panel the room left over: in a bar 400 wide, panels 0 and 1
        // keep 100 and 20, and panel 2 grows from its minimum of 50.
        addWidget(panel, i == last ? 1 : 0);
        m_panels.append(panel);
    }
}

QString TktStatusBar::PanelText(int index) const
{
    const QLabel *panel = Panel(index);
    return panel ? panel->text() : QString();
}

void TktStatusBar::SetPanelText(int index, const QString &text, bool Repaint)
{
    QLabel *panel = Panel(index);
    if (!panel)
        return;
    panel->setText(text);
    // repaint() draws at once instead of waiting for the event loop, so the text appears even
    // while the caller keeps the thread busy.
    if (Repaint && panel->isVisible())
        panel->repaint();
}

void TktStatusBar::SetPanelWidth(int index, int width)
{
    if (QLabel *panel = Panel(index)) {
        // The last panel must stay free to stretch, as the constructor set it up; a fixed width
        // would end that.
        if (index == PanelCount() - 1)
            panel->setMinimumWidth(width);
        else
            panel->setFixedWidth(width);
    }
}

bool TktStatusBar::ExecuteAction(QAction *)
{
    return false;
}

bool TktStatusBar::event(QEvent *e)
{
    // ParentChange reaches only the widget that was itself reparented; Show also catches a window
    // that changed because an ancestor moved.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        watchWindow();
    return QStatusBar::event(e);
}

// Status tips travel up to the window, whose main-window handling would write them
// into this bar; the bar takes them off the window first.
void TktStatusBar::watchWindow()
{
    QWidget *w = window();
    if (w == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    // A bar that is its own window watches nothing.
    m_watched = w == this ? nullptr : w;
    if (m_watched)
        m_watched->installEventFilter(this);
}

bool TktStatusBar::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_watched && e->type() == QEvent::StatusTip)
        return true;
    return QStatusBar::eventFilter(watched, e);
}
