// Alt with a letter as a user of the program's command bars expects it: the letter a
// button's caption underlines (実行(&E), 終了(&X)) presses that button in the window that
// holds the focus, and an Alt combination that nothing takes never types its letter into
// a text field, an editor or a grid cell.
#pragma once

#include <QKeyCombination>

class QAbstractButton;
class QEvent;
class QObject;
class QWidget;

// The button whose caption's letter is Key (Alt with a letter or digit) among the shown
// and enabled buttons of the window that holds Focus: the work window around it (a child
// of the frame) or else its top-level window, without the windows inside that one. A
// button counts when it shows its caption: a tool button that shows only its icon has
// none. Null when no button takes the key.
QAbstractButton *CaptionAccelerator(QWidget *Focus, QKeyCombination Key);

// The application event filter's part (true: taken): a key that a button of the focused
// window takes is kept from the shortcut map when offered as a shortcut, so the window's
// bar comes before the frame's menu bar, and presses the button when it comes as a key
// press; a key press with Alt that would type a character is swallowed, wherever it is
// going, but in a menu.
bool CaptionAcceleratorFilter(QObject *Receiver, QEvent *Event);

// A key field takes the combination pressed as the key it stands for (a shortcut being
// assigned): no caption letter, no Alt swallowing and no F1 help comes before it. A
// QKeySequenceEdit is one, and so is every control marked with MarkKeyField.
void MarkKeyField(QWidget *Field);
// Whether Widget is a key field or lies inside one.
bool InKeyField(const QWidget *Widget);
