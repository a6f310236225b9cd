// The frame's commands that open windows of later folders (tool windows, dialogs, help)
// through their registered openers, and the options dialog's transaction follow-up.
#include "core/fmain.h"

#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktapp.h"
#include "core/ktctlbar.h"
#include "core/ktdbform.h"
#include "core/kteditcommands.h"
#include "core/ktoptions.h"

#include <QTreeWidget>

// Turns the frame's commands into opened windows. connectOpeners ties the action of each window
// record to runOpener, skipping records that name no action. runOpener collects the arguments that
// the record's kind asks for, with FieldTarget reading schema and table from the focused control,
// and hands them to OpenFrameWindow. An exception raised while collecting or opening is shown by
// ShowCurrentException and goes no further.
void TfrmMain::connectOpeners()
{
    for (const TWindowDef &d : FrameWindows()) {
        if (!*d.Action)
            continue;
        const QString window = QString::fromLatin1(d.Window);
        const TWindowOpenKind kind = d.Open;
        connect(Action(QString::fromLatin1(d.Action)), &QAction::triggered, this,
                [this, window, kind] { runOpener(window, kind); });
    }
}

void TfrmMain::runOpener(const QString &Window, int Kind)
{
    TWindowOpenArgs args;
    args.Form = CurrentForm();
    // The okField and okExport cases use args.Form without a check of their own, so they rely on
    // OpenerNeedsConnection being true for their kinds.
    if (OpenerNeedsConnection(TWindowOpenKind(Kind)) && !args.Form)
        return;
    // Read before the window opens, because the options dialog may change it. The comparison at
    // the end also runs when the opener has thrown.
    const bool oldUpdateToCommit = Option.UpdateToCommit;
    try {
        switch (Kind) {
        case okSQL:
            ctlTop->setFocus();
            break;
        case okField:
            FieldTarget(args.Form, args.Schema, args.Table);
            break;
        case okTemplate:
            // With the focus outside an editor Text stays empty and the window still opens.
            if (TktEditorCommands *editor = EditorCommandsOf(EditFocus()))
                args.Text = editor->EditorSelText();
            break;
        case okExport:
            args.Mode = 1;
            args.Schema = args.Form->ConnectionParam(QStringLiteral("MetaDefSchema"));
            break;
        default:
            break;
        }
        OpenFrameWindow(Window, args);
    } catch (...) {
        ShowCurrentException();
    }
    if (Kind == okOption)
        UpdateToCommitChanged(oldUpdateToCommit);
}

void TfrmMain::actAdminExportdpExecute()
{
    TWindowOpenArgs args;
    args.Form = CurrentForm();
    if (!args.Form)
        return;
    // No kind in runOpener pairs Mode 1 with the connection's User_Name, so this command fills its
    // arguments itself.
    args.Mode = 1;
    args.Text = args.Form->ConnectionParam(QStringLiteral("User_Name"));
    try {
        OpenFrameWindow(TWindowId::ExportDp, args);
    } catch (...) {
        ShowCurrentException();
    }
}

void TfrmMain::actAdminImportdpExecute()
{
    runOpener(FrameWindowClass(TWindowId::ImportDp), okForm);
}

void TfrmMain::FieldTarget(TktDBForm *Form, QString &Schema, QString &Table)
{
    Schema.clear();
    Table.clear();
    QWidget *focused = EditFocus();
    if (TktEditorCommands *editor = EditorCommandsOf(focused)) {
        // The server folds a name written without quotes to lower case; the window
        // quotes or folds the name as written, so it is passed on unchanged.
        const QString text = editor->EditorSelText();
        // Only the first dot splits: "a.b.c" gives schema "a" and table "b.c". Text without a dot,
        // even an empty selection, takes the connection's MetaDefSchema.
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            Schema = text.left(dot);
            Table = text.mid(dot + 1);
        } else {
            Schema = Form->ConnectionParam(QStringLiteral("MetaDefSchema"));
            Table = text;
        }
    } else if (auto *list = qobject_cast<QTreeWidget *>(focused)) {
        const QList<QTreeWidgetItem *> selected = list->selectedItems();
        // The current item can be unselected, so it counts only when selected; otherwise the first
        // selected item is used. With none, both names stay empty.
        QTreeWidgetItem *item = list->currentItem() && list->currentItem()->isSelected()
                                    ? list->currentItem()
                                    : (selected.isEmpty() ? nullptr : selected.first());
        if (item && item->columnCount() > 1) {
            Schema = item->text(1);
            Table = item->text(0);
        }
    }
}
