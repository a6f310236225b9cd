// The shared parts of the modal dialogs.
#include "controls/ktdialog.h"

#include "core/fmainservices.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

// Builds controls for dialogs and tool bars: the button row of a modal dialog, handed back with
// Row not yet in a layout, and a tool button that opens its menu through its default action.
// Cancel and Help come connected, OK does not.
TDialogButtons MakeDialogButtons(QDialog *Dialog, int HelpContext)
{
    TDialogButtons b;
    b.Ok = Named(new QPushButton(QStringLiteral("OK"), Dialog), "btnOk");
    b.Ok->setDefault(true);
    b.Cancel = Named(new QPushButton(QStringLiteral("キャンセル"), Dialog), "btnCancel");
    b.Help = Named(new QPushButton(QStringLiteral("ヘルプ"), Dialog), "btnHelp");
    b.Row = new QHBoxLayout;
    b.Row->addStretch();
    b.Row->addWidget(b.Ok);
    b.Row->addWidget(b.Cancel);
    b.Row->addWidget(b.Help);
    Dialog->setProperty("HelpContext", HelpContext);
    QObject::connect(b.Cancel, &QPushButton::clicked, Dialog, [Dialog] { Dialog->done(2); });
    QObject::connect(b.Help, &QPushButton::clicked, Dialog, [HelpContext] {
        TWindowOpenArgs args;
        args.Mode = HelpContext;
        OpenFrameWindow(QStringLiteral("hlpMain"), args);
    });
    return b;
}

QToolButton *AddDropDownButton(QToolBar *Bar, QAction *Default, QMenu *Menu, const char *Name)
{
    auto *button = Named(new QToolButton(Bar), Name);
    button->setDefaultAction(Default);
    button->setMenu(Menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    Bar->addWidget(button);
    // MenuButtonPopup opens the menu from the arrow part alone, so Default's trigger is tied to
    // showMenu for the rest of the button; a trigger of Default from elsewhere drops the menu too.
    QObject::connect(Default, &QAction::triggered, button, &QToolButton::showMenu);
    return button;
}
