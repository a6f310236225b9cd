// The shared frame of the role, schema and tablespace editors.
#include "security/secobjeditor.h"

#include "connection/fobject.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktfiles.h"
#include "editor/ktmemo.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>

using namespace Qt::StringLiterals;

// The order of the steps matters. Define runs when txtName exists but txtSource and qrySQL do not,
// so it must not use those two. The change handlers are connected last, after the pages have been
// built.
QMenu *TfrmSecEditor::BuildFrame(const QString &MenuCaption, const char *MenuName,
                                 const std::function<QWidget *()> &Define, const std::function<void()> &Drop)
{
    connect(actDelete, &QAction::triggered, this, Drop);
    auto *menu = AddMainMenu(Named(new QMenu(MenuCaption, this), MenuName));
    menu->addActions({actCompile, actDelete});
    tolCmd = AddCommandBar({actCompile, actDelete, actRefresh, actExit});
    pnlName = AddNamePanel(tolCmd, txtName);
    tabDefine = Define();
    pagObject->addTab(tabDefine, u"定義情報"_s);
    tabSource = AddSourcePage(txtSource);
    qrySQL = NewQuery("qrySQL", QString());
    // textEdited fires for typing only, so a name set by code does not count as a change.
    connect(txtName, &QLineEdit::textEdited, this, &TfrmSecEditor::changed);
    txtSource->OnChange = [this](TEditorCore *) { changed(); };
    return menu;
}

// Returns null without a main window or an owner.
TfrmSecEditor *TfrmSecEditor::OpenEditorOf(const QMetaObject &Class, TfrmObject *Owner, const QString &Name)
{
    if (!frmMain || !Owner)
        return nullptr;
    for (TktMDIChild *child : frmMain->MDIChildList()) {
        // Comparing the meta-objects demands the exact class, where qobject_cast alone would
        // accept subclasses too. The object is recognised by its window title, so the caption
        // built here must use the same parts as the editor's own.
        auto *editor = qobject_cast<TfrmSecEditor *>(child);
        if (editor && editor->metaObject() == &Class && editor->OwnerForm() == Owner && !editor->IsNew()
            && editor->windowTitle() == EditorCaption(Owner, editor->CaptionKind(), editor->CaptionStyle(), QString(), Name))
            return editor;
    }
    return nullptr;
}

TktComboBox *TfrmSecEditor::NewOwnerBox(QWidget *Page, const std::function<void()> &DropDown)
{
    auto *box = Named(new TktComboBox(Page), "cmbOwner");
    box->setEditable(true);
    box->setMaxVisibleItems(20);
    // The callback is copied into the box, so whatever it captures must live as long as the box
    // does.
    box->OnDropDown = [DropDown](QObject *) { DropDown(); };
    return box;
}

QString TfrmSecEditor::CompileName() const
{
    return txtName->text();
}

QStringList TfrmSecEditor::ScriptLines()
{
    return TextToLines(txtSource->GetText());
}

void TfrmSecEditor::NewObjectChanged()
{
    ShowNewOrExisting(pnlName, {tabSource}, txtName);
    UpdateCompileDelete();
}

// Whichever page is asked for, the whole definition is loaded, and the buttons are updated
// afterwards from the loaded state.
void TfrmSecEditor::LoadPage(int Index)
{
    Q_UNUSED(Index);
    LoadFlagged([this] { LoadDefinition(); });
    UpdateCompileDelete();
}

void TfrmSecEditor::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    // Completion works on the source text only, so a request while another page is in front is
    // ignored.
    if (pagObject->currentWidget() == tabSource)
        CodeAssistOn(txtSource, X, Y, qrySQL);
}
