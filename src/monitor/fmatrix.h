// The matrix window: the objects selected in a connection window's list against what
// they reference, what references them, or (for tables, views and indexes) their columns,
// as a grid that goes to a workbook through the matrix template or to the clipboard.
#pragma once

#include "monitor/matrix.h"
#include "monitor/objlookup.h"
#include "monitor/ftoolform.h"

class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidgetItem;
class TktStringGrid;

class TfrmMatrix : public TfrmToolForm {
    Q_OBJECT
public:
    using TRefObj = TObjectLookup::TRefObj;
    using TAryRefObj = QList<TRefObj>;
    // One column of a table or index.
    struct TColInfo {
        QString sName;
        QString sType;
        QString sLen;
        QString sSubLen;
    };
    using TAryColInfo = QList<TColInfo>;

    explicit TfrmMatrix(TfrmObject *AOwner);
    ~TfrmMatrix() override;
    static QString Title();
    // A new window over the objects selected in AOwner's list; several may be open.
    static TfrmMatrix *ShowWindow(TfrmObject *AOwner);

    QTabWidget *pagMatrix = nullptr;
    QWidget *tabObject2 = nullptr;
    QWidget *tabObject1 = nullptr;
    QWidget *tabField = nullptr;
    TktStringGrid *grdMatrix = nullptr;
    QMenu *mnuTool = nullptr;
    QToolButton *btnOutput = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QMenu *popOutput = nullptr;

    void pagMatrixChange();
    // The text of an item that tells routines (argument types) and triggers and rules
    // (their table) apart; empty for other kinds.
    static QString GetListItemExtra(const QTreeWidgetItem *Item);
    // The rows of the selected objects on an object page: what each references
    // (Referenced) or what references it. Each step reads all objects in one statement
    // per catalog, so the number of statements does not grow with the selection.
    void AddObjectRows(const QList<const QTreeWidgetItem *> &Items, bool Referenced);
    // The columns of the selected tables, views and indexes on the column page, one
    // statement for the primary keys, one for the relations' columns, one for the indexes'.
    void AddColumnMatrixColumns(const QList<const QTreeWidgetItem *> &Items);
    void actExcelExecute();
    void actCopyExecute();
    // The page's title as the workbook's A1 gets it.
    QString PageTitle() const;
    // The grid's rows, every cell.
    QList<QStringList> GridRows() const;

protected:
    void LoadData() override;
    void DBChange(QObject *Sender) override;

private:
    // A selected object on an object page.
    struct TObjectRow {
        int Row = -1;
        int Type = 0;
        QString Schema;
        QString Name;
        QString Table;   // of a trigger or rule
        QString Args;    // of a routine: its argument type names
        qint64 ItemOid = -1; // a routine's OID as the list holds it, -1 when unknown
        qint64 Oid = -1; // -1 when it is not there any more
        QString Catalog;
        TAryRefObj Refs;
    };
    // Fills the OIDs of the rows, one statement per kind of object.
    void LookupOids(QList<TObjectRow> &Rows) const;
    // The marks of a row for its resolved dependency entries.
    void PlaceColumns(const TObjectRow &Row);
    void FinishMatrixLayout();
    void DrawHeaderCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect);

    TObjectMatrix FObjects;
    TColumnMatrix FColumns;
    TMatrixCells FGrid;
};
