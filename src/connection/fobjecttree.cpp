// The object tree of the connection window and its tool row (order, levels, schema
// filter). For now the tree shows the database and its schemas only.
#include "connection/fobject.h"

#include "core/ktconst.h"
#include "core/ktimages.h"
#include "core/fmain.h"

#include <QComboBox>
#include <QToolButton>
#include <QTreeWidget>

// Fills the tree with one database node and a child node per schema, and turns the tool row's
// clicks into rebuilds of that tree. SetupTreeAndList must have made the connections first. The
// order buttons and the combo box then lead to ShowTree, which asks for the schemas again and
// starts from an empty tree, while a new current item is kept in FRSelected and handed on to
// ShowObject.
void TfrmObject::SetupTreeAndList()
{
    connect(btnTree1, &QToolButton::clicked, this, &TfrmObject::btnTreeClick);
    connect(btnTree2, &QToolButton::clicked, this, &TfrmObject::btnTreeClick);
    connect(btnLevel0, &QToolButton::clicked, this, &TfrmObject::btnLevel0Click);
    connect(btnLevel1, &QToolButton::clicked, this, &TfrmObject::btnLevel1Click);
    connect(cmbTree, &QComboBox::activated, this, &TfrmObject::cmbTreeChange);
    connect(lstTree, &QTreeWidget::currentItemChanged, this, &TfrmObject::lstTreeChange);
}

void TfrmObject::ShowTree()
{
    QStringList schemas;
    GetSchemaInfo(schemas, true);
    // Clearing and refilling can move the current item; with the signals blocked, lstTreeChange
    // does not run for a half-built tree.
    const QSignalBlocker block(lstTree);
    lstTree->clear();
    auto *root = new QTreeWidgetItem(lstTree, {ConnectionParam(QStringLiteral("Database"))});
    const QString login = ConnectionParam(QStringLiteral("MetaDefSchema"));
    for (const QString &schema : std::as_const(schemas)) {
        auto *node = new QTreeWidgetItem(root, {schema});
        if (frmMain)
            node->setIcon(0, frmMain->imgMain->Icon(schema == login ? otLoginSchema : otSchema));
    }
    if (frmMain)
        root->setIcon(0, frmMain->imgMain->Icon(1));
    root->setExpanded(true);
}

void TfrmObject::btnTreeClick()
{
    ShowTree();
}

void TfrmObject::btnLevel0Click()
{
}

void TfrmObject::btnLevel1Click()
{
}

void TfrmObject::cmbTreeChange()
{
    Disp = cmbTree->currentIndex();
    ShowTree();
}

void TfrmObject::lstTreeChange()
{
    FRSelected = lstTree->currentItem();
    ShowObject(false);
}
