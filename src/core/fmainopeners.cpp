// The frame's commands that open windows of later folders (tool windows, dialogs, help)
// through their registered openers, and the options dialog's transaction follow-up.
#include "core/fmain.h"

#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktctlbar.h"
#include "core/ktdbform.h"
#include "core/kteditcommands.h"
#include "core/ktoptions.h"

#include <QTreeWidget>

namespace {

// What an opener is given besides the connection window.
enum TOpenArgs {
    oaForm,       // the current connection window
    oaNone,       // nothing, and no connection needed
    oaSQL,        // the connection window, after the focus moved to the control bar
    oaField,      // the connection window, the schema and table the user points at
    oaTemplate,   // the focused editor's selected text; no connection needed
    oaExport,     // the connection window, mode 1, its default schema
    oaOption,     // nothing; UpdateToCommit is compared afterwards
};

struct TOpenerDef {
    const char *Action;
    const char *Window;
    TOpenArgs Args;
};

const TOpenerDef kOpeners[] = {
    {"actViewSQL", "TfrmSQL", oaSQL},
    {"actViewScript", "TfrmExecScript", oaForm},
    {"actViewField", "TfrmField", oaField},
    {"actViewTemplate", "TfrmTemplate", oaTemplate},
    {"actViewComp", "TfrmComp", oaForm},
    {"actViewSQLCatch", "TfrmSQLCatch", oaForm},
    {"actViewSQLCRUD", "TfrmSQLCRUD", oaForm},
    {"actAdminUser", "TfrmUserList", oaForm},
    {"actAdminStorage", "TfrmStorage", oaForm},
    {"actAdminSession", "TfrmSession", oaForm},
    {"actAdminLock", "TfrmLock", oaForm},
    {"actAdminDatabase", "TfrmDB", oaForm},
    {"actAdminPerform", "TfrmPerform", oaForm},
    {"actAdminDBLink", "TfrmDBLinkList", oaForm},
    {"actAdminEventList", "TfrmEventList", oaForm},
    {"actAdminExport", "TfrmExp", oaExport},
    {"actAdminImport", "TfrmImp", oaForm},
    {"actAdminLoad", "TfrmLoader", oaForm},
    {"actToolIndexAdviser", "TfrmIndexAdviser", oaForm},
    {"actToolDBTest", "TfrmDBTest", oaForm},
    {"actToolCommandSetup", "TfrmUserCommand", oaNone},
    {"actToolReportSetup", "TfrmXLSSetup", oaNone},
    {"actToolOption", "TfrmOption", oaOption},
    {"actToolEditorOption", "TfrmEditorOption", oaNone},
    {"actToolScriptOption", "TfrmScriptOption", oaNone},
    {"actHelpSupport", "TfrmSupport", oaNone},
    {"actHelp", "hlpMain", oaNone},
};

} // namespace

void TfrmMain::connectOpeners()
{
    for (const TOpenerDef &d : kOpeners) {
        const QString window = QString::fromLatin1(d.Window);
        const TOpenArgs kind = d.Args;
        connect(Action(QString::fromLatin1(d.Action)), &QAction::triggered, this,
                [this, window, kind] { runOpener(window, kind); });
    }
}

void TfrmMain::runOpener(const QString &Window, int Kind)
{
    TWindowOpenArgs args;
    args.Form = CurrentForm();
    const bool needsForm = Kind != oaNone && Kind != oaTemplate && Kind != oaOption;
    if (needsForm && !args.Form)
        return;
    const bool oldUpdateToCommit = Option.UpdateToCommit;
    try {
        switch (Kind) {
        case oaSQL:
            ctlTop->setFocus();
            break;
        case oaField:
            FieldTarget(args.Form, args.Schema, args.Table);
            break;
        case oaTemplate:
            if (TktEditorCommands *editor = EditorCommandsOf(EditFocus()))
                args.Text = editor->EditorSelText();
            break;
        case oaExport:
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
    if (Kind == oaOption)
        UpdateToCommitChanged(oldUpdateToCommit);
}

void TfrmMain::actAdminExportdpExecute()
{
    TWindowOpenArgs args;
    args.Form = CurrentForm();
    if (!args.Form)
        return;
    args.Mode = 1;
    args.Text = args.Form->ConnectionParam(QStringLiteral("User_Name"));
    try {
        OpenFrameWindow(QStringLiteral("TfrmExpdp"), args);
    } catch (...) {
        ShowCurrentException();
    }
}

void TfrmMain::actAdminImportdpExecute()
{
    runOpener(QStringLiteral("TfrmImpdp"), oaForm);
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
        QTreeWidgetItem *item = list->currentItem() && list->currentItem()->isSelected()
                                    ? list->currentItem()
                                    : (selected.isEmpty() ? nullptr : selected.first());
        if (item && item->columnCount() > 1) {
            Schema = item->text(1);
            Table = item->text(0);
        }
    }
}
