// The shared parts of the schema object editors.
#include "schemaobj/schemaeditor.h"

#include "connection/fobject.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "core/ktmsg.h"
#include "editor/ktmemo.h"
#include "sqlwork/codeassist.h"
#include "sqlwork/fsql.h"

#include <QComboBox>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void TfrmSchemaEditor::AddCommandBar(std::initializer_list<QAction *> Actions)
{
    tolCmd = Named(new QToolBar(this), "tolCmd");
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction *action : Actions)
        tolCmd->addAction(action);
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->insertWidget(0, tolCmd);
}

QMenu *TfrmSchemaEditor::AddObjectMenu(const char *Name, const QString &Caption,
                                       std::initializer_list<QAction *> Actions)
{
    FObjectMenu = Named(new QMenu(Caption, this), Name);
    for (QAction *action : Actions)
        FObjectMenu->addAction(action);
    return FObjectMenu;
}

QList<QMenu *> TfrmSchemaEditor::MergedMenus() const
{
    return {FObjectMenu};
}

void TfrmSchemaEditor::LoadPage(int Index)
{
    Q_UNUSED(Index);
    LoadOrClose([this] {
        FLoading = true;
        const auto done = qScopeGuard([this] {
            FLoading = false;
            SetModified(false);
        });
        LoadDefinition();
    });
    UpdateActions();
}

QStringList TfrmSchemaEditor::ReplacingScript(const QStringList &Body, const QString &DropStatement) const
{
    if (TrimBlanks(Body.join(u'\n')).isEmpty())
        return {};
    if (IsNew())
        return Body;
    return QStringList{DropStatement, u";"_s} + Body;
}

QStringList TfrmSchemaEditor::PageBody(QWidget *SourcePage, TktMemo *Source,
                                       const std::function<QStringList()> &Create) const
{
    return pagObject->currentWidget() == SourcePage ? TextToLines(Source->GetText()) : Create();
}

void TfrmSchemaEditor::changed()
{
    if (FLoading)
        return;
    SetModified(true);
    UpdateActions();
}

void TfrmSchemaEditor::Refuse(QWidget *Control, const QString &Message)
{
    ShowMessageBox(Message, MB_OK | MB_ICONWARNING);
    if (Control)
        Control->setFocus();
    Abort();
}

void TfrmSchemaEditor::FillSchemas(TktComboBox *Box, bool ObjList)
{
    if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm())) {
        QStringList list;
        owner->GetSchemaInfo(list, ObjList);
        FillKeepingText(Box, list);
    }
}

bool TfrmSchemaEditor::AskDrop()
{
    return ShowMessageBox(u"オブジェクトを削除しますか？"_s, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool TfrmSchemaEditor::RunDrop(const QString &Statement)
{
    try {
        const rdata::WaitCursor wait;
        OwnerForm()->ExecuteSQL(Statement);
        return true;
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
}

void TfrmSchemaEditor::DroppedKeepingLists()
{
    ShowMessageBox(u"オブジェクトが削除されました。"_s, MB_OK | MB_ICONINFORMATION);
    SetModified(false);
    CloseWindow();
}

void TfrmSchemaEditor::CodeAssistOn(TktMemo *Editor, int X, int Y, TDBQuery *Query)
{
    if (!Editor)
        return;
    try {
        RunCodeAssist(MakeCodeAssistRequest(Editor, this, Query, X, Y, OwnerForm()));
    } catch (const std::exception &e) {
        ShowException(e);
    }
}
