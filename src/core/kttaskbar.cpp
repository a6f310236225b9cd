// The window task bar and its page scroller.
#include "core/kttaskbar.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

TktTaskBar::TktTaskBar(QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_group(new QButtonGroup(this))
{
    m_layout->setContentsMargins(0, 1, 0, 1);
    m_layout->setSpacing(1);
    m_layout->addStretch(1);
    m_group->setExclusive(true);
    setFixedHeight(ButtonHeight + 2);
}

QToolButton *TktTaskBar::PlaceButton(QToolButton *button)
{
    if (!button)
        button = new QToolButton;
    m_layout->removeWidget(button);
    button->setParent(this);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(ButtonWidth, ButtonHeight);
    m_group->addButton(button);
    m_layout->insertWidget(m_layout->count() - 1, button);
    button->show();
    adjustSize();
    // A new button takes its share of the room from the others.
    FitCaptions();
    return button;
}

QList<QToolButton *> TktTaskBar::Buttons() const
{
    QList<QToolButton *> buttons;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto *b = qobject_cast<QToolButton *>(m_layout->itemAt(i)->widget()))
            buttons.append(b);
    return buttons;
}

namespace {

// The whole caption of a task button; the button's text may show it shortened.
constexpr char kCaptionProperty[] = "taskCaption";

} // namespace

void TktTaskBar::SetCaption(QToolButton *button, const QString &caption)
{
    auto *bar = qobject_cast<TktTaskBar *>(button->parentWidget());
    const int room = bar ? bar->ButtonRoom() : int(MaxButtonWidth);
    button->setProperty(kCaptionProperty, caption);
    const QFontMetrics metrics(button->font());
    button->setText(caption);
    // The icon, the gaps and the frame around the text, as the style lays them out.
    const int chrome = button->sizeHint().width() - metrics.horizontalAdvance(caption);
    const QString shown = metrics.elidedText(caption, Qt::ElideMiddle, room - chrome);
    button->setText(shown);
    button->setFixedWidth(std::clamp(button->sizeHint().width(), int(ButtonWidth), room));
    if (bar)
        bar->adjustSize();
}

int TktTaskBar::ButtonRoom() const
{
    // Inside its page scroller the bar is as wide as its buttons; the scroller's width is
    // what the user sees.
    const QWidget *view = parentWidget();
    const auto *scroller = view ? qobject_cast<const QScrollArea *>(view->parentWidget()) : nullptr;
    const int shown = scroller ? scroller->width() : width();
    const int others = std::max(0, int(Buttons().size()) - 1) * (ButtonWidth + m_layout->spacing());
    return std::max(int(MaxButtonWidth), shown - others - m_layout->spacing());
}

void TktTaskBar::FitCaptions()
{
    for (QToolButton *button : Buttons())
        if (const QVariant caption = button->property(kCaptionProperty); caption.isValid())
            SetCaption(button, caption.toString());
}

bool TktTaskBar::event(QEvent *e)
{
    // A button that goes leaves its room to the others, once the layout has let it go.
    if (e->type() == QEvent::ChildRemoved)
        QMetaObject::invokeMethod(this, &TktTaskBar::FitCaptions, Qt::QueuedConnection);
    return QWidget::event(e);
}

TktPageScroller::TktPageScroller(QWidget *parent)
    : QScrollArea(parent), m_left(new QToolButton(this)), m_right(new QToolButton(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    const struct {
        QToolButton *Button;
        const char *Name;
        Qt::ArrowType Arrow;
        int Direction;
    } arrows[] = {{m_left, "btnScrollLeft", Qt::LeftArrow, -1}, {m_right, "btnScrollRight", Qt::RightArrow, 1}};
    for (const auto &a : arrows) {
        a.Button->setObjectName(QString::fromLatin1(a.Name));
        a.Button->setArrowType(a.Arrow);
        a.Button->setAutoRaise(true);
        a.Button->setAutoRepeat(true);
        a.Button->setFocusPolicy(Qt::NoFocus);
        a.Button->hide();
        connect(a.Button, &QToolButton::clicked, this, [this, direction = a.Direction] {
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + direction * m_step);
        });
    }
    // The range changes whenever the child grows or shrinks against the viewport.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TktPageScroller::updateArrows);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TktPageScroller::updateArrows);
}

bool TktPageScroller::Overflowing() const
{
    return widget() && widget()->minimumSizeHint().width() > width();
}

void TktPageScroller::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    if (e->oldSize().width() != e->size().width())
        if (auto *bar = qobject_cast<TktTaskBar *>(widget()))
            bar->FitCaptions();
    updateArrows();
}

void TktPageScroller::updateArrows()
{
    // Judged against the whole width, so that the arrows' own room never decides
    // whether they are needed.
    const bool overflow = Overflowing();
    const int margin = overflow ? ArrowWidth : 0;
    if (viewportMargins() != QMargins(margin, 0, margin, 0))
        setViewportMargins(margin, 0, margin, 0);
    m_left->setGeometry(0, 0, ArrowWidth, height());
    m_right->setGeometry(width() - ArrowWidth, 0, ArrowWidth, height());
    m_left->setVisible(overflow);
    m_right->setVisible(overflow);
    const QScrollBar *bar = horizontalScrollBar();
    m_left->setEnabled(bar->value() > bar->minimum());
    m_right->setEnabled(bar->value() < bar->maximum());
}
