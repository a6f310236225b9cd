// The SQL reference window "SQL リファレンス": a server version's template file as a tree
// of groups and entries, narrowed to the entries that hold a find text, and the chosen
// entry (with the entries it includes) in a read-only SQL editor. It needs no connection;
// several may be open at once.
#pragma once

#include "sqlwork/tmpldata.h"

#include <QWidget>

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TktComboBox;
class TktMemo;
class TktStrEdit;

class TfrmTemplate : public QWidget {
    Q_OBJECT
public:
    // Opens a new window over the frame window on the template files of the program's
    // folder (AppDir), the last version chosen and the find text made of SelectWord.
    // Throws EFileError when there is no template file or it cannot be read; no window
    // opens then.
    static TfrmTemplate *ShowWindow(const QString &SelectWord);

    explicit TfrmTemplate(QWidget *parent = nullptr);
    ~TfrmTemplate() override;

    // Loads the template file of the chosen version and rebuilds the tree.
    void cmbVersionChange();
    // Rebuilds the tree when the find text changed since the box was entered.
    void txtFindExit();
    // Shows the selected node's text.
    void lstTemplateChange();

    const TTemplateData &TplData() const { return FTplData; }

    TktComboBox *cmbVersion;
    TktStrEdit *txtFind;
    QTreeWidget *lstTemplate;
    TktMemo *txtSQL;
    // Delays showing a selected node, so that moving through the tree stays quick.
    QTimer *tmrChange;

private:
    void fillVersions();
    void loadTemplate();
    void buildTree();
    void showNode(const QTreeWidgetItem *Item);
    void loadLayout();
    void saveLayout();

    TTemplateData FTplData;
    int FLoadedVersion = -1;
};

// The frame's command "SQLリファレンス" opens a window with the focused editor's selection.
void RegisterTemplateWindow();
