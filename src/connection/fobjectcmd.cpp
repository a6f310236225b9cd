// User commands and reports on the connection window: the copies of the frame's command
// and report menus, a command run once, or once per selected object with its names
// filled in, and a report handed to the report service.
#include "connection/fobject.h"

#include "connection/fobjectact.h"
#include "connection/objlistitem.h"
#include "connection/usercmd.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktmsg.h"
#include "core/looptally.h"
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

// Fills Target with copies of Source's items up to its separator Separator (caption,
// name, shortcut and the property "Tag"), each running Click.
void copyFrameMenu(QMenu *Target, QMenu *Source, const QString &Separator, QObject *Context,
                   const std::function<void(QAction *Item)> &Click)
{
    for (QAction *item : Target->actions()) {
        Target->removeAction(item);
        delete item;
    }
    if (!Source)
        return;
    for (QAction *source : Source->actions()) {
        if (source->objectName() == Separator)
            break;
        auto *item = new QAction(source->text(), Target);
        item->setObjectName(source->objectName());
        item->setShortcut(source->shortcut());
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        item->setProperty("Tag", source->property("Tag"));
        ConnectGuarded(item, &QAction::triggered, Context, [item, Click] { Click(item); });
        Target->addAction(item);
    }
}

// The caption of a menu item or tool button that is visible; null otherwise.
QString visibleCaption(QObject *Sender)
{
    if (auto *action = qobject_cast<QAction *>(Sender))
        return action->isVisible() ? action->text() : QString();
    if (auto *button = qobject_cast<QToolButton *>(Sender))
        return button->isVisible() ? button->text() : QString();
    return QString();
}

} // namespace

void TfrmObject::SetReportList()
{
    copyFrameMenu(mnuReport, frmMain ? frmMain->mnuReportMenu : nullptr, QStringLiteral("mnuTB2"), this,
                  [this](QAction *item) { ReportClick(item); });
}

void TfrmObject::ReportClick(QObject *Sender)
{
    const QString name = visibleCaption(Sender);
    if (name.isEmpty() || SelectedObjectCount() == 0)
        return;
    RunObjectReport(this, name, Sender->property("Tag").toInt());
}

void TfrmObject::SetCommandList()
{
    copyFrameMenu(mnuCommand, frmMain ? frmMain->mnuCommandMenu : nullptr, QStringLiteral("mnuTB1"), this,
                  [this](QAction *item) { UserCommandClick(item); });
}

void TfrmObject::UserCommandClick(QObject *Sender)
{
    const QString name = visibleCaption(Sender);
    if (name.isEmpty())
        return;
    TUserCommand command;
    QString reason;
    if (!LoadUserCommand(UserCommandFileName(name), command, reason)) {
        ShowMessageBox(QStringLiteral("ユーザー定義コマンド ") + name + QStringLiteral(" を読み込めません。\r\n")
                           + reason,
                       MB_ICONWARNING);
        return;
    }
    // The objects chosen when the command was given: the list may be read again while the
    // question waits.
    TSelectedObjects chosen(this);
    if (command.Dialog
        && ShowMessageBox(name + QStringLiteral(" を実行しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    // One run of a text: in a new SQL window (which reports for itself), or here as one
    // statement; with the object it was made for, it goes with the check that the object's
    // name names that object (ENotAsChosen otherwise). False when it failed.
    auto run = [this, &command](const QString &Text, const TChosenObject *Object, QString &Error) {
        if (command.SQLWindow) {
            if (Object)
                ReadChosen(*Object, [] {});
            TWindowOpenArgs args;
            args.Form = this;
            args.Text = Text;
            args.Mode = 1;
            OpenFrameWindow(TWindowId::SQL, args);
            return true;
        }
        try {
            if (Object)
                RunOnChosen(*Object, Text, TChosenEffect::Unknown);
            else
                ExecuteSQL(Text);
            return true;
        } catch (const EDBError &e) {
            // A stop is the user's, not a failure to pass over.
            if (EndsLoop(e))
                throw;
            Error = ExceptionMessage(e);
            return false;
        }
    };

    if (!IsPerObjectCommand(command.SQL)) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        QString error;
        if (run(command.SQL, nullptr, error)) {
            if (!command.SQLWindow)
                ShowMessageBox(kDone, MB_ICONINFORMATION);
        } else if (command.Error) {
            ShowMessageBox(kDone, MB_ICONINFORMATION);
        } else {
            ShowMessageBox(error + QStringLiteral("\r\n\r\n") + command.SQL, MB_ICONERROR);
        }
        return;
    }

    if (chosen.isEmpty())
        return;
    // An object whose command failed stays selected; without Error the run ends there. An
    // object its name no longer names is passed over and named; a stop ends the run. The end
    // says what was done and what was not.
    TLoopTally tally(chosen.size());
    QString failure;
    try {
        if (SelectionLoopUntilDone(
                chosen,
                [&](QTreeWidgetItem *item) {
                    const QString text = ExpandUserCommand(command.SQL, item->text(0), subItems(item));
                    QString error;
                    const TChosenObject object = ItemChosenObject(item);
                    try {
                        if (run(text, &object, error)) {
                            tally.Done();
                            return true;
                        }
                    } catch (const ENotAsChosen &e) {
                        tally.NotAsChosen(e);
                        return false;
                    }
                    failure = error + QStringLiteral("\r\n\r\n") + text;
                    tally.Failed(ItemCaption(item), failure);
                    if (!command.Error)
                        Abort();
                    return false;
                },
                true)
            < chosen.size())
            tally.Stop();
    } catch (const EAbort &) {
    } catch (const EDBError &e) {
        if (!EndsLoop(e))
            throw;
        tally.Stop();
    }
    // The one object chosen failed: its error and the statement, as a single run shows them.
    if (chosen.size() == 1 && tally.FailedCount() == 1)
        ShowMessageBox(failure, MB_ICONERROR);
    else if (!tally.Complete())
        ShowMessageBox(tally.Text({QStringLiteral("%1 個のオブジェクトでコマンドを実行しました。"),
                                   QStringLiteral("%1 個のオブジェクトではコマンドが失敗しました。"),
                                   QStringLiteral("%1 個のオブジェクトではコマンドを実行していません。")}),
                       MB_ICONWARNING);
    else if (!command.SQLWindow)
        ShowMessageBox(kDone, MB_ICONINFORMATION);
}
