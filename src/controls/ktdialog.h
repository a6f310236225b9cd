// What the program's windows and dialogs share: an object created with its name, the
// row of OK, キャンセル and ヘルプ buttons at the foot of a modal dialog, and a tool bar's
// drop-down button.
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QAction;
class QMenu;
class QToolBar;
class QToolButton;

// A control, frame, action or query given the object name tests and layouts find it by.
template<class T>
T *Named(T *Object, const char *Name)
{
    Object->setObjectName(QString::fromLatin1(Name));
    return Object;
}

// btnOk (the default button; the caller connects it), btnCancel (closes with 2) and
// btnHelp (opens the help page of HelpContext), right-aligned in Row.
struct TDialogButtons {
    QPushButton *Ok;
    QPushButton *Cancel;
    QPushButton *Help;
    QHBoxLayout *Row;
};
TDialogButtons MakeDialogButtons(QDialog *Dialog, int HelpContext);

// A button named Name at the end of Bar that shows Default's caption and icon and drops
// Menu down both from its arrow and from a click on the button itself (Default's trigger).
QToolButton *AddDropDownButton(QToolBar *Bar, QAction *Default, QMenu *Menu, const char *Name);
