// The Alt letters of button captions and the Alt keys that type nothing.
#include "core/ktaccel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolButton>

namespace {

// The caption a button shows: a tool button that runs an action shows the action's text
// without its '&', so the letter comes from the action.
QString shownCaption(const QAbstractButton *Button)
{
    if (const auto *tool = qobject_cast<const QToolButton *>(Button)) {
        const Qt::ToolButtonStyle style = tool->toolButtonStyle();
        if ((style == Qt::ToolButtonIconOnly || style == Qt::ToolButtonFollowStyle) && !tool->icon().isNull())
            return QString();
        if (const QAction *action = tool->defaultAction())
            return action->text();
    }
    return Button->text();
}

// A window inside another: a top-level window, or a child window of the frame.
bool isOwnWindow(const QWidget *Widget)
{
    return Widget->isWindow() || Widget->windowType() == Qt::SubWindow;
}

QAbstractButton *findAccelerator(const QWidget *Parent, const QKeySequence &Key)
{
    for (QObject *child : Parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || isOwnWindow(w) || !w->isVisible())
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(w);
            button && button->isEnabled() && QKeySequence::mnemonic(shownCaption(button)) == Key)
            return button;
        if (QAbstractButton *inner = findAccelerator(w, Key))
            return inner;
    }
    return nullptr;
}

bool inMenu(const QWidget *Widget)
{
    return qobject_cast<const QMenu *>(Widget->window()) || qobject_cast<const QMenuBar *>(Widget);
}

bool isAltLetter(const QKeyEvent *Event)
{
    const int key = Event->key();
    return Event->modifiers() == Qt::AltModifier
        && ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9));
}

// A key with Alt that a text control would take as a character (Ctrl+Alt included: some
// controls read it as AltGr).
bool typesWithAlt(const QKeyEvent *Event)
{
    if (!(Event->modifiers() & Qt::AltModifier))
        return false;
    const QString text = Event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

constexpr char kKeyFieldProperty[] = "ktKeyField";

} // namespace

void MarkKeyField(QWidget *Field)
{
    Field->setProperty(kKeyFieldProperty, true);
}

bool InKeyField(const QWidget *Widget)
{
    for (const QWidget *w = Widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (qobject_cast<const QKeySequenceEdit *>(w) || w->property(kKeyFieldProperty).toBool())
            return true;
    return false;
}

QAbstractButton *CaptionAccelerator(QWidget *Focus, QKeyCombination Key)
{
    QWidget *holder = Focus;
    while (holder && !isOwnWindow(holder))
        holder = holder->parentWidget();
    if (!holder)
        return nullptr;
    return findAccelerator(holder, QKeySequence(Key));
}

bool CaptionAcceleratorFilter(QObject *Receiver, QEvent *Event)
{
    if (!Receiver->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(Receiver);
    // A key field records the combination pressed as the key it stands for, the letters
    // of the window's buttons and of the menus among them: both cases below leave it be.
    switch (Event->type()) {
    case QEvent::ShortcutOverride: {
        // Taken here, the key is kept from the shortcut map (the frame's menu bar uses the
        // same letters) and goes on as a plain key press to the same control.
        auto *key = static_cast<QKeyEvent *>(Event);
        if (!isAltLetter(key) || inMenu(widget) || InKeyField(widget)
            || !CaptionAccelerator(widget, key->keyCombination()))
            return false;
        key->accept();
        return true;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (inMenu(widget) || InKeyField(widget))
            return false;
        // The button is pressed on the key press, not on its offer as a shortcut: its work
        // may wait (a statement, a question), and the events that come meanwhile, the Alt
        // key's release among them, must find the combination delivered. Pressed earlier,
        // the menu bar, which Qt lets watch a lone Alt from its press on, takes that
        // release for Alt pressed alone, takes the focus, and the key press that follows
        // the wait opens its menu of the same letter.
        if (isAltLetter(key))
            if (QAbstractButton *button = CaptionAccelerator(widget, key->keyCombination())) {
                button->click();
                return true;
            }
        return typesWithAlt(key);
    }
    default:
        return false;
    }
}
