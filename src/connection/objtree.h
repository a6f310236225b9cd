// The object tree of a connection window: the database, its schemas and the object kinds
// the user chose to see, in schema-then-kind or kind-then-schema order, narrowed by the
// schema filter stored per database under OBJECTTREE. The rules that decide which nodes
// exist are plain functions; TObjectTree is the pane with its tool bar.
#pragma once

#include "controls/ktcomctrls.h"
#include "core/ktconst.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QTimer;
class QToolButton;
class QTreeWidgetItem;
class TktDBForm;

// The image of an object kind (its code) or of another index of the frame's image list.
QIcon ObjectImage(int Index);
// A tree node's image: its icon and the index kept with it (a kind node's kind code, a
// schema node 4 or 126, the root 1).
void SetNodeImage(QTreeWidgetItem *Node, int Index);
int NodeImageIndex(const QTreeWidgetItem *Node);
// The depth of a node: 0 for the root.
int NodeLevel(const QTreeWidgetItem *Node);
// A node's texts from the root down: what finds it again in a rebuilt tree (NodeAt; null
// when the tree no longer has it).
QStringList NodePath(const QTreeWidgetItem *Node);
QTreeWidgetItem *NodeAt(const QTreeWidget *Tree, const QStringList &Path);

// ---- the schema filter of one database, kept under OBJECTTREE\<database>

// Disp: 0 every schema, 1 the login schema, 2 the configured schemas.
enum TTreeDisp { tdAll = 0, tdLogin = 1, tdConfigured = 2 };

// The stored choice; 0 when the database has no key yet.
int LoadTreeDisp(const QString &Database);
void SaveTreeDisp(const QString &Database, int Disp);
// The configured schemas, in their stored order; empty when the database has no key.
QStringList LoadTreeSchemas(const QString &Database);
// Stores the schemas one per line, each line ended by CR LF.
void SaveTreeSchemas(const QString &Database, const QStringList &Schemas);

// ---- which nodes the tree has

// The kinds the options show on this server, in code order.
QList<TObjType> TreeKinds(int DBVer, bool PostgresPlus);
// The kinds a schema takes: the temporary schema holds only tables, the toast schemas
// tables and indexes, every other schema all of Kinds.
QList<TObjType> SchemaKinds(const QString &Schema, const QList<TObjType> &Kinds);
// Whether the filter shows a schema (Configured compared without regard to case).
bool SchemaShown(const QString &Schema, int Disp, const QString &LoginSchema, const QStringList &Configured);
// The schemas in tree order: sorted without regard to case, the login schema first when
// UserFirst asks for it.
QStringList TreeSchemaOrder(QStringList Schemas, const QString &LoginSchema, bool UserFirst);

// ---- the pane

class TObjectTree : public QWidget {
    Q_OBJECT
public:
    // The schema list comes from the connection window (its object-list form).
    using TSchemaSource = std::function<void(QStringList &ListData)>;

    TObjectTree(TktDBForm *Form, TSchemaSource GetSchemaInfo, QWidget *Parent = nullptr);

    QToolButton *btnTree1 = nullptr;   // schema then kind
    QToolButton *btnTree2 = nullptr;   // kind then schema
    QToolButton *btnLevel0 = nullptr;
    QToolButton *btnLevel1 = nullptr;
    QLabel *lblTree = nullptr;
    QComboBox *cmbTree = nullptr;
    TktTreeView *lstTree = nullptr;

    // The schema filter choice (TTreeDisp).
    int Disp = tdAll;

    // The tree's change event: runs ChangeDelay ms after the selected node changed
    // (the last change wins), never while the tree rebuilds itself.
    std::function<void()> OnChange;
    int ChangeDelay = 50;
    // A changed node waits for its delay before OnChange runs.
    bool ChangePending() const;

    // Rebuilds the tree from the server's schemas and the settings. Selects the login
    // schema (schema-then-kind order) or the root without running OnChange.
    void ShowTree();
    // Reads the server's schemas again and, when they are not those the tree was built
    // from, rebuilds it keeping the selected node and the open nodes where they still
    // exist, without running OnChange.
    void RefreshSchemas();
    // At window creation: the order buttons from TreeSort, the level buttons from the
    // options, Disp from the stored value.
    void Prepare();
    void SetTreeSort(int TreeSort);
    // While detached, a change of the selected node runs no OnChange; a change already
    // waiting is dropped.
    void SetChangeDetached(bool Value);
    // Stores Disp for the database (at log-off).
    void SaveDisp() const;

    bool SchemaThenKind() const;
    // The connection's schema with its double quotes removed.
    QString LoginSchema() const;
    // The Database parameter of the connection: the key of the stored filter.
    QString DatabaseName() const;

    // Tool bar handlers.
    void btnTreeClick();
    void btnLevel0Click();
    void btnLevel1Click();
    void cmbTreeChange(int Index);

private:
    void lstTreeCurrentChanged();
    void AddKindNodes(QTreeWidgetItem *Parent, const QList<TObjType> &Kinds);
    void ShowTreeOf(QStringList Schemas);

    // The server's schemas the tree was last built from.
    QStringList FSchemas;

    TktDBForm *FForm;
    TSchemaSource FGetSchemaInfo;
    QTimer *FChangeTimer;
    bool FChangeDetached = false;
    const QTreeWidgetItem *FChangedNode = nullptr;   // the node the change event last ran for
};
