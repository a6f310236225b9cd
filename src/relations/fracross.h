// The dependency page "相関" of the object editors: the objects the edited object refers to
// and those that refer to it, as two trees read from pg_depend down to the depth of the
// option CrossLevel, filtered by kind, each node opening its object's editor.
#pragma once

#include "core/ktconst.h"
#include "relations/crosssql.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QGroupBox;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TktDBForm;
class TktForm;
class TktTreeView;

class TfraCross : public QWidget {
    Q_OBJECT
public:
    // Entries of a level being resolved.
    using TRefObj = ::TRefObj;
    using TAryRefObj = ::TAryRefObj;

    explicit TfraCross(QWidget *parent = nullptr);

    QGroupBox *grpFilter = nullptr;
    QToolButton *btnTree1Table = nullptr, *btnTree1Index = nullptr, *btnTree1View = nullptr,
                *btnTree1Func = nullptr, *btnTree1Type = nullptr, *btnTree1Trigger = nullptr,
                *btnTree1Seq = nullptr, *btnTree1MView = nullptr, *btnTree1Rule = nullptr,
                *btnTree1Agrg = nullptr, *btnTree1Proc = nullptr, *btnTree1Pack = nullptr,
                *btnTree1PackB = nullptr;
    QSplitter *splTree = nullptr;
    QWidget *pnlTree1 = nullptr;
    QWidget *pnlTree2 = nullptr;
    TktTreeView *lstTree1 = nullptr;   // what the object refers to
    TktTreeView *lstTree2 = nullptr;   // what refers to the object
    QMenu *popTree = nullptr;
    QAction *popOpen = nullptr, *popExpand = nullptr, *popCollapse = nullptr, *popExpandAll = nullptr,
            *popCollapseAll = nullptr;

    // Fills both trees for Schema.ObjName of the owner editor's kind: ObjTable is the table
    // of a trigger or rule, ObjPalams the argument list of a routine. Does nothing outside
    // an editor. A query error ends the fill and goes on to the caller; the trees keep
    // what was read before.
    void ShowData(const QString &Schema, const QString &ObjName, const QString &ObjTable, const QString &ObjPalams);

    // Opens the selected node's object in its editor (also the trees' double click).
    void popOpenClick();
    void popExpandClick();
    void popCollapseClick();
    void popExpandAllClick();
    void popCollapseAllClick();
    void popTreePopup();
    // The left tree takes half of the frame's width.
    void FrameResize();

    // What a tree's item stands for; null for an item of neither tree.
    const TCrossNode *NodeOf(const QTreeWidgetItem *Item) const;

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;

private:
    TktTreeView *newTree(QWidget *Panel, const char *Name);
    QToolButton *newFilterButton(const char *Name, TObjType Image, const QString &Hint);
    // The editor the frame sits on, or null.
    TktForm *ownerEditor() const;
    // The tree that has the focus, or the one whose menu is up.
    QTreeWidget *focusedTree() const;
    QStringList shownKinds() const;
    void showTree(TktTreeView *Tree, const TCrossTree &Data);
    void openNode(QTreeWidget *Tree);

    QPointer<TktDBForm> FOwnerForm;
    TObjType FObjType = 0;
    TCrossTree FTree1, FTree2;
    QPointer<QTreeWidget> FMenuTree;
};
