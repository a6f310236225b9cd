// The shared parts of the schema object editors.
#include "schemaobj/schemaeditor.h"

#include "connection/fobject.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "relations/ddlscript.h"

#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Supplies the parts the schema object editors share: a tool bar, a menu, one load path and the
// text of a compile. LoadPage runs the editor's own LoadDefinition under the load flag and then
// refreshes the actions. PageBody picks the lines of a script, and ReplacingScript sets a DROP
// before them.
void TfrmSchemaEditor::AddCommandBar(std::initializer_list<QAction *> Actions)
{
    tolCmd = TfrmObjectEditor::AddCommandBar(QList<QAction *>(Actions));
}

QMenu *TfrmSchemaEditor::AddObjectMenu(const char *Name, const QString &Caption,
                                       std::initializer_list<QAction *> Actions)
{
    FObjectMenu = AddMainMenu(Named(new QMenu(Caption, this), Name));
    for (QAction *action : Actions)
        FObjectMenu->addAction(action);
    return FObjectMenu;
}

void TfrmSchemaEditor::LoadPage(int Index)
{
    Q_UNUSED(Index);
    LoadFlagged([this] { LoadDefinition(); });
    UpdateActions();
}

QStringList TfrmSchemaEditor::ReplacingScript(const QStringList &Body, const QString &DropStatement) const
{
    // The callback borrows DropStatement by reference, so it must not be kept beyond this call.
    return RecreatingScript(Body, [&DropStatement](const QStringList &Kept) {
        return QStringList{DropStatement, u";"_s} + Kept;
    });
}

QStringList TfrmSchemaEditor::PageBody(QWidget *SourcePage, TktMemo *Source,
                                       const std::function<QStringList()> &Create) const
{
    // Create runs only while another page is shown.
    return pagObject->currentWidget() == SourcePage ? SourcePageScript(Source->GetText()) : Create();
}
