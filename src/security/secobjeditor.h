// What the role, schema and tablespace editors share over the editor base: the object
// menu and command bar, the name panel, the definition and source pages, the name as the
// caption's and the compile's name, the source page's text as the object's DDL, and code
// completion on it.
#pragma once

#include "editor/editor.h"
#include "relations/fobjeditor.h"

class QMenu;
class QToolBar;
class TktComboBox;
class TktMemo;
class TktStrEdit;

class TfrmSecEditor : public TfrmObjectEditor, public TCodeAssistOwner {
    Q_OBJECT
public:
    using TfrmObjectEditor::TfrmObjectEditor;

    QToolBar *tolCmd = nullptr;
    QWidget *pnlName = nullptr;
    TktStrEdit *txtName = nullptr;
    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    TktMemo *txtSource = nullptr;

    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;
    // The open editor of exactly the class Class on Owner's object Name (as the catalog
    // holds it), or null.
    static TfrmSecEditor *OpenEditorOf(const QMetaObject &Class, TfrmObject *Owner, const QString &Name);

protected:
    // The object menu MenuName ("ROLE(&O)" ...) with the compile and the drop, the command
    // bar, the name panel, the page "定義情報" that Define makes, and the source page;
    // the drop action runs Drop, an edit of the name or the source is a change. The
    // object menu.
    QMenu *BuildFrame(const QString &MenuCaption, const char *MenuName, const std::function<QWidget *()> &Define,
                      const std::function<void()> &Drop);
    // The editable owner box "cmbOwner" on Page; DropDown fills its pick list.
    static TktComboBox *NewOwnerBox(QWidget *Page, const std::function<void()> &DropDown);
    int CaptionStyle() const override { return 7; }
    QString CompileName() const override;
    bool RefreshesLists() const override { return false; }
    QStringList ScriptLines() override;
    // The new/existing switch's part of these editors: the name panel, the source page
    // shown for an existing object, the focus on the name for a new one.
    void NewObjectChanged() override;
    // Every page loads by LoadDefinition with the load flag set.
    void LoadPage(int Index) override;
    virtual void LoadDefinition() = 0;

    TDBQuery *qrySQL = nullptr;
};
