// The window task bar.
#include "core/kttaskbar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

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
    return button;
}

void TktTaskBar::RemoveButton(QToolButton *button)
{
    if (!button)
        return;
    m_group->removeButton(button);
    m_layout->removeWidget(button);
    button->hide();
    button->setParent(nullptr);
    adjustSize();
}

QList<QToolButton *> TktTaskBar::Buttons() const
{
    QList<QToolButton *> buttons;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto *b = qobject_cast<QToolButton *>(m_layout->itemAt(i)->widget()))
            buttons.append(b);
    return buttons;
}

QString TktTaskBar::ShortCaption(const QString &caption)
{
    if (caption.size() <= CaptionLength)
        return caption;
    return caption.left(CaptionLength) + QChar(0x2026);
}
