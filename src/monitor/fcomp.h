// The object comparison window: the objects of two connection/schema pairs listed from
// the catalogs, paired, their DDL written by each side's editors and compared; the result
// list opens the objects on either side and goes to a spreadsheet or the clipboard.
#pragma once

#include "controls/listscroll.h"
#include "monitor/compare.h"
#include "monitor/ftoolform.h"

#include <optional>

class QCheckBox;
class QGroupBox;
class QMenu;
class QToolButton;
class QTreeWidgetItem;
class TktComboBox;
class TktListView;
struct TOutputTable;

class TfrmComp : public TfrmToolForm {
    Q_OBJECT
public:
    // The columns of the result list.
    enum { colName, colSchema, colKind, colSupp1, colSupp2, colResult, colOid1, colOid2, colCount };
    // The role of column 0 that holds a row's object-type code (its image).
    static constexpr int ImageRole = Qt::UserRole + 1;

    explicit TfrmComp(TfrmObject *AOwner);
    static QString Title();
    // A new window on AOwner's connection for both sides; several may be open.
    static TfrmComp *ShowWindow(TfrmObject *AOwner);

    TfrmObject *OwnerForm2 = nullptr;

    QGroupBox *grpOption = nullptr;
    QCheckBox *chkEqurl = nullptr;
    QCheckBox *chkNotEqurl = nullptr;
    QCheckBox *chkOnly1 = nullptr;
    QCheckBox *chkOnly2 = nullptr;
    QGroupBox *grpComp1 = nullptr;
    QGroupBox *grpComp2 = nullptr;
    QComboBox *cmbDBName1 = nullptr;
    QComboBox *cmbDBName2 = nullptr;
    TktComboBox *cmbSchema1 = nullptr;
    TktComboBox *cmbSchema2 = nullptr;
    QToolBar *pnlNewObj = nullptr;
    // The kind buttons in bar order, beside CompKinds().
    QList<QToolButton *> KindButtons;
    TktListView *lstComp = nullptr;
    QMenu *popObject = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *mnuOpen1 = nullptr;
    QAction *mnuOpen2 = nullptr;
    QAction *btnExec = nullptr;
    QToolButton *btnOutput = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QMenu *popOutput = nullptr;

    void cmbDBName1Change();
    void cmbDBName2Change();
    void btnExecClick();
    // The run; an error of the catalogs or a lost connection reaches the caller after the
    // rows compared so far have been kept and the options restored.
    void CompareObjects();
    // Opening the selected rows' objects: both sides, side 1, side 2.
    void mnuOpenClick();
    void mnuOpen1Click();
    void mnuOpen2Click();
    void popObjectPopup();
    void actExcelExecute();
    void actCopyExecute();
    // The list as the outputs get it: the first six columns.
    TOutputTable OutputTable() const;
    void FormResize();

protected:
    void LoadData() override {}
    void DBChange(QObject *Sender) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    ColSelInf LoadObjectList(TfrmObject *Side, const QString &Schema);
    // The lists of several schemas of one side, read by one statement (in their order).
    QList<ColSelInf> LoadObjectLists(TfrmObject *Side, const QStringList &Schemas);
    QString GetArgumentTypeNames(TfrmObject *Side, QHash<quint32, QString> &Cache, const QString &Lines);
    TCompDDL SideDDL(TfrmObject *Side, const RecSelInf &Entry, bool Strip);
    void AddResult(const RecSelInf &Entry, const QString &Schema, const QString &Result, qint64 Oid1, qint64 Oid2);
    void ScrollToLastResult();
    void OpenRows(bool Side1, bool Side2);
    void OpenSide(TfrmObject *Side, const QTreeWidgetItem *Row, const QString &Schema, int OidColumn);
    void UpdateOutputActions();

    // A run's newest row is brought into view only as often as the screen can show it and
    // once more at its end.
    std::optional<TScrollThrottle> FScroll;
};
