// User commands on the connection window: the copy of the frame's command menu, and a
// command run once, or once per selected object with its names filled in.
#include "connection/fobject.h"

#include "connection/objlistitem.h"
#include "connection/usercmd.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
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
        connect(item, &QAction::triggered, this, [this, item] {
            try {
                UserCommandClick(item);
            } catch (...) {
                ShowCurrentException();
            }
        });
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
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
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

    if (SelectedObjectCount() == 0)
        return;
    // An object whose command failed stays selected; without Error the run ends there.
    try {
        SelectionLoopUntilDone(
            [&](QTreeWidgetItem *item) {
                const QString text = ExpandUserCommand(command.SQL, item->text(0), subItems(item));
                QString error;
                if (run(text, error))
                    return true;
                if (!command.Error) {
                    ShowMessageBox(error + QStringLiteral("\r\n\r\n") + text, MB_ICONERROR);
                    Abort();
                }
                return false;
            },
            true);
    } catch (const EAbort &) {
        return;
    }
    if (!command.SQLWindow)
        ShowMessageBox(kDone, MB_ICONINFORMATION);
}
