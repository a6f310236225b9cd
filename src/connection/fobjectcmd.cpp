// User commands on the connection window: the copy of the frame's command menu, and a
// command run once, or once per selected object with its names filled in.
#include "connection/fobject.h"

#include "connection/objlist.h"
#include "connection/objlistitem.h"
#include "connection/usercmd.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "platform/db/dberror.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QToolButton>

namespace {

// The texts of an item's sub-items (every column after its caption).
QStringList subItems(const QTreeWidgetItem *Item)
{
    QStringList list;
    for (int column = 1; Item->data(column, Qt::DisplayRole).isValid() || column < Item->columnCount(); ++column)
        list << Item->text(column);
    return list;
}

const QString kDone = QStringLiteral("コマンドを実行しました。");

} // namespace

void TfrmObject::SetCommandList()
{
    for (QAction *item : mnuCommand->actions()) {
        mnuCommand->removeAction(item);
        delete item;
    }
    if (!frmMain)
        return;
    for (QAction *source : frmMain->mnuCommandMenu->actions()) {
        if (source->objectName() == QLatin1String("mnuTB1"))
            break;
        auto *item = new QAction(source->text(), mnuCommand);
        item->setObjectName(source->objectName());
        item->setShortcut(source->shortcut());
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(item, &QAction::triggered, this, [this, item] { UserCommandClick(item); });
        mnuCommand->addAction(item);
    }
}

void TfrmObject::UserCommandClick(QObject *Sender)
{
    QString name;
    if (auto *action = qobject_cast<QAction *>(Sender)) {
        if (!action->isVisible())
            return;
        name = action->text();
    } else if (auto *button = qobject_cast<QToolButton *>(Sender)) {
        if (!button->isVisible())
            return;
        name = button->text();
    } else {
        return;
    }
    TUserCommand command;
    QString reason;
    if (!LoadUserCommand(UserCommandFileName(name), command, reason)) {
        ShowMessageBox(QStringLiteral("ユーザー定義コマンド ") + name + QStringLiteral(" を読み込めません。\r\n")
                           + reason,
                       MB_ICONWARNING);
        return;
    }
    if (command.Dialog
        && ShowMessageBox(name + QStringLiteral(" を実行しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const auto restore = qScopeGuard([this] {
        pnlObject->SetChangeDetached(false);
        if (frmMain)
            frmMain->SetDefMessage();
        QGuiApplication::restoreOverrideCursor();
    });
    // One run of a text: in a new SQL window (which reports for itself), or here as one
    // statement. False when it failed.
    auto run = [this, &command](const QString &Text, QString &Error) {
        if (command.SQLWindow) {
            TWindowOpenArgs args;
            args.Form = this;
            args.Text = Text;
            args.Mode = 1;
            OpenFrameWindow(QStringLiteral("TfrmSQL"), args);
            return true;
        }
        try {
            ExecuteSQL(Text);
            return true;
        } catch (const EDBError &e) {
            Error = e.message();
            return false;
        }
    };

    if (!IsPerObjectCommand(command.SQL)) {
        QString error;
        if (run(command.SQL, error)) {
            if (!command.SQLWindow)
                ShowMessageBox(kDone, MB_ICONINFORMATION);
        } else if (command.Error) {
            ShowMessageBox(kDone, MB_ICONINFORMATION);
        } else {
            ShowMessageBox(error + QStringLiteral("\r\n\r\n") + command.SQL, MB_ICONERROR);
        }
        return;
    }

    const int n = SelectedObjectCount();
    if (n == 0)
        return;
    pnlObject->SetChangeDetached(true);
    auto nextSelected = [this](int from) {
        for (int i = from; i < lstObject->topLevelItemCount(); ++i)
            if (lstObject->topLevelItem(i)->isSelected())
                return i;
        return -1;
    };
    int i = 0;
    for (int index = nextSelected(0); index >= 0 && !IsEscapePressed(); index = nextSelected(index + 1)) {
        QTreeWidgetItem *item = lstObject->topLevelItem(index);
        lstObject->scrollToItem(item);
        if (frmMain)
            frmMain->SetLoopMessage(++i, n);
        const QString text = ExpandUserCommand(command.SQL, item->text(0), subItems(item));
        QString error;
        if (run(text, error)) {
            item->setSelected(false);
        } else if (!command.Error) {
            ShowMessageBox(error + QStringLiteral("\r\n\r\n") + text, MB_ICONERROR);
            return;
        }
        // A statement that let the list be built anew has taken the rest of the
        // selection with it.
        index = lstObject->indexOfTopLevelItem(item);
        if (index < 0)
            break;
    }
    if (!command.SQLWindow)
        ShowMessageBox(kDone, MB_ICONINFORMATION);
}
