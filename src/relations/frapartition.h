// The inheritance page "パーティション" of the table editor: every table linked to the edited
// one through pg_inherits, from the topmost parents down, with the constraints, indexes
// and triggers of the table chosen there. From its two trees the user opens these
// objects' editors, creates an inheriting table or a new object, and drops them; each
// such change runs at once, one statement, and the page reads itself again.
#pragma once

#include "relations/partitionsql.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QAction;
class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QMenu;
class QSplitter;
class QTreeWidgetItem;
class TDBQuery;
class TktComboBox;
class TktDBForm;
class TktForm;
class TktStrEdit;
class TktTreeNode;
class TktTreeView;

class TfraPartition : public QWidget {
    Q_OBJECT
public:
    // AOwner: the work window the page sits on; its source mode and connection window are
    // the page's. Without one, the work window the page is placed on.
    explicit TfraPartition(TktForm *AOwner, QWidget *Parent = nullptr);

    // The host's entry: the family of the table and the objects of the table. A table
    // that is not there (or not a table) empties the page, says so outside text mode and
    // ends with the silent abort.
    void prcShowData(const QString &i_sSchema, const QString &i_sTable);
    // The table the host edits; the action images and the header widths.
    void prcInitFrom(const QString &Schema, const QString &ObjectName);
    void prcShowTables(const QString &i_sSchema, const QString &i_sTable);
    void prcShowConst(const QString &i_sSchema, const QString &i_sTable);

    // What an action of the tree Tree aims at: the node's kind (its image, -1 without a
    // node), the selected table, the node's text and its oid (-1 when it has none).
    void prcSelectedObject(QTreeWidget *i_wItem, int &o_nObjType, QString &o_sSchema, QString &o_sTable,
                           QString &o_sObjname, qint64 &o_nOid) const;
    void prcOpenObject(int i_ObjType, const QString &i_sSchema, const QString &i_sTableName, const QString &i_sObjname,
                       qint64 i_nOid);
    void prcNewObject(int i_ObjType, const QString &i_sSchema, const QString &i_sTableName, const QString &i_sObjname,
                      qint64 i_nOid);
    // Asks, then drops; true when the statement ran.
    bool prcDeleteObject(int i_ObjType, const QString &i_sSchema, const QString &i_sTableName,
                         const QString &i_sObjname, qint64 i_nOid);
    // The schema, name and identity arguments of the function p_intOID as the server now
    // holds them; false when it is gone.
    bool fncGetFncArgument(quint32 p_intOID, QString &o_sSchema, QString &o_sName, QString &o_sArgs);
    // The key text of an index of the table i_nTableOid (indkey numbers one a line).
    QString prcGetIndexCols(quint32 i_nTableOid, const QString &i_sIndKeys, const QString &i_sExpressions);

    // The table the host edits and the one whose objects the lower tree lists.
    QString CurrentSchema() const { return L_sCurrentSchema; }
    QString CurrentTable() const { return L_sCurrentTable; }
    QString SelectedSchema() const { return FSelSchema; }
    QString SelectedTable() const { return FSelTable; }
    // The schema and table a node of the upper tree stands for.
    static QString NodeSchema(const QTreeWidgetItem *Node);
    static QString NodeTable(const QTreeWidgetItem *Node);

    // The actions' enabled states from the trees' selections.
    void UpdateActions();

    void actOpenTableExecute();
    void actNewTableExecute();
    void actDeleteTableExecute();
    void actOpenConstExecute();
    void actNewConstExecute();
    void actDeleteConstExecute();

    TktTreeView *lstTables = nullptr;
    QLabel *lblSelTable = nullptr;
    TktTreeView *lstConst = nullptr;
    QSplitter *splTrees = nullptr;
    QMenu *popTables = nullptr;
    QMenu *popConst = nullptr;
    QObject *actPartitoin = nullptr;
    QAction *actOpenTable = nullptr;
    QAction *actNewTable = nullptr;
    QAction *actDeleteTable = nullptr;
    QAction *actOpenConst = nullptr;
    QAction *actNewConst = nullptr;
    QAction *actDeleteConst = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void createActions();
    void createControls();
    TktTreeView *newTree(const char *Name, const QStringList &Captions, const QList<int> &Widths, QMenu *Popup);
    TktForm *Owner() const;
    TktDBForm *Connection() const;
    bool TextMode() const;
    // Runs the reads as a unit of their own inside the user's transaction.
    void ReadUnit(const std::function<void(TDBQuery &)> &Work);
    void notFound();
    void paintNodes();
    void sizeConstHeader();
    void openByApi(int ObjType, const QString &Schema, const QString &Name, qint64 Oid, const QString &Table);
    void refresh();

    QPointer<TktForm> FOwner;
    int FObjType = -1;
    QString L_sCurrentSchema;
    QString L_sCurrentTable;
    QString FSelSchema;
    QString FSelTable;
};

// The dialog "継承テーブルの作成": the schema and name of a new table that inherits from
// another. For a partitioned parent it is "パーティションの作成" and asks for the new
// partition's bounds by the parent's strategy as well. The schema list is filled by the
// caller.
class TfrmInheritTable : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInheritTable(QWidget *Parent = nullptr);

    // The parent is partitioned by Strategy ('r', 'l' or 'h') on Key (pg_get_partkeydef).
    void SetPartitioned(QChar Strategy, const QString &Key);
    bool Partitioned() const { return !FStrategy.isNull(); }
    TPartitionBound Bound() const;

    TktComboBox *cmbSchema = nullptr;
    TktStrEdit *txtTable = nullptr;
    QGroupBox *grpBound = nullptr;
    QLabel *lblKey = nullptr;
    QCheckBox *chkDefault = nullptr;
    TktStrEdit *txtFrom = nullptr;
    TktStrEdit *txtTo = nullptr;
    TktStrEdit *txtValues = nullptr;
    TktStrEdit *txtModulus = nullptr;
    TktStrEdit *txtRemainder = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    // OK with bounds the server could not take says what is missing and stays open.
    void done(int Result) override;

private:
    void showBoundRows();

    QLabel *lblTable = nullptr;
    QFormLayout *FBoundRows = nullptr;
    QChar FStrategy;
};
