// What the sequence, rule, synonym and database link editors share over the editor base:
// the load that sets the load flag, the command tool bar, the menu merged into the frame,
// and the replacing script.
#pragma once

#include "editor/editor.h"
#include "relations/fobjeditor.h"

#include <functional>
#include <initializer_list>

class QComboBox;
class QMenu;
class QToolBar;
class TktComboBox;
class TktMemo;

class TfrmSchemaEditor : public TfrmObjectEditor, public TCodeAssistOwner {
    Q_OBJECT
public:
    using TfrmObjectEditor::TfrmObjectEditor;

    QToolBar *tolCmd = nullptr;

    // The actions' enabled states from Modified, the page and the new state.
    virtual void UpdateActions() = 0;

protected:
    // The command tool bar "tolCmd" with Actions as text buttons, at the window's top.
    void AddCommandBar(std::initializer_list<QAction *> Actions);
    // The window's menu Name with Actions, merged into the frame's menu bar.
    QMenu *AddObjectMenu(const char *Name, const QString &Caption, std::initializer_list<QAction *> Actions);

    // Every page loads by LoadDefinition, with FLoading set and Modified cleared after
    // it; a load that finds its object gone closes a shown window.
    void LoadPage(int Index) final;
    virtual void LoadDefinition() = 0;
    // The script of a compile that replaces the object: Body (the define page's CREATE or
    // the source page's text) after DropStatement for an existing object, nothing when
    // Body is empty (a bare DROP must not run), Body alone for a new object.
    QStringList ReplacingScript(const QStringList &Body, const QString &DropStatement) const;
    // The define page's CREATE, or the text of Source while SourcePage is shown.
    QStringList PageBody(QWidget *SourcePage, TktMemo *Source, const std::function<QStringList()> &Create) const;


private:
    QMenu *FObjectMenu = nullptr;
};
