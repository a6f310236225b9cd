// The base of every object editor: its page control guarded by the compile question,
// the revert question, the common actions and the window size under its own key. The
// editors give their pages' loads and their compile.
#pragma once

#include "core/ktforms.h"
#include "relations/compilerun.h"

class QAction;
class QTabWidget;

class TfrmObjectEditor : public TktForm {
    Q_OBJECT
public:
    // LayoutKey: the subkey of GUI that keeps the window size ("INDEX", "POLUCY", ...).
    TfrmObjectEditor(QObject *AOwner, const QString &LayoutKey);

    QTabWidget *pagObject = nullptr;
    QAction *actCompile = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actDelete = nullptr;
    QAction *actExit = nullptr;
    // Only the table, index, view, materialized view and source editors show these.
    QAction *actOutput = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSave = nullptr;

    // The revert action: asks "全ての変更を取り消しますか？" while modified, then loads again.
    void Reload(QObject *Sender) override;
    // Loads the active page (also after a revert); clears Modified.
    void pagObjectChange();
    // Asked before another page is shown: false keeps the current page.
    bool pagObjectChanging();
    // The compile is offered while modified or on the source page.
    void actCompileUpdate();
    // Save is offered for an existing object without unapplied edits.
    void actSaveUpdate();

    void LoadFormLayout() override;
    void SaveFormLayout() override;

    // The compile action: the edited state as a script, previewed and run by the
    // editor's pattern on the owner connection's main session; a success loads again.
    void Compile(QObject *Sender) override;

protected:
    // The parts of the compile each editor gives.
    virtual TCompilePattern CompilePattern() const { return TCompilePattern::A; }
    virtual bool CompilePreview() const { return true; }
    // The names the preview shows and proposes as a file name.
    virtual QString CompileSchema() const { return QString(); }
    virtual QString CompileName() const { return QString(); }
    // Shows its warning and throws the silent abort when a check fails.
    virtual void Validate() {}
    // The script of the active page, each statement followed by a line ";".
    virtual QStringList BuildScript() = 0;
    // Source copies of the object's DDL before and after a change.
    virtual void SaveBeforeSource() {}
    virtual void SaveAfterSource() {}
    // Whether a successful compile makes the connection windows read their lists again.
    virtual bool RefreshesLists() const { return true; }

    // The editor's load of the page at Index (the catalog reads of its Part).
    virtual void LoadPage(int Index) = 0;
    // The index of the source page, -1 without one.
    virtual int SourcePage() const { return -1; }
    // Call once the editor has added its pages.
    void ConnectPages();

private:
    void currentChanged(int Index);

    QString FLayoutKey;
    int FPage = -1;
    bool FChangingPage = false;
};
