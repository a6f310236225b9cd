// The test-data generator window: one table's columns with a rule each, the three ways
// of producing rows (a number of rows, child rows per parent row, an update of existing
// rows), the test that shows up to 100 generated rows, and the run with its log.
#pragma once

#include "core/ktforms.h"
#include "output/datagen/datagenrule.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QTimeEdit;
class QToolBar;
class QTreeWidgetItem;
class TfraData;
class TfrmObject;
class TktComboBox;
class TktListView;
class TktMemo;
class TktNumEdit;
class TktStrEdit;
class TktStringGrid;

class TfrmDataGenerate : public TktForm {
    Q_OBJECT
public:
    TfrmDataGenerate(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName);
    ~TfrmDataGenerate() override;
    // Opens the window for a table or view of AOwner's database, runs it modally and frees it.
    static void ShowWindow(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName);

    void LoadFormLayout() override;
    void SaveFormLayout() override;

    // ---- Controls
    QToolBar *tolCmd = nullptr;
    QAction *btnExec = nullptr, *btnTest = nullptr, *btnExit = nullptr;
    QLabel *lblOwner = nullptr, *lblName = nullptr;
    QComboBox *cmbSchema = nullptr;
    TktStrEdit *txtName = nullptr;
    QTabWidget *pagGenerate = nullptr;
    QWidget *tabOption = nullptr, *tabLog = nullptr;
    QRadioButton *rdoNormal = nullptr, *rdoMaster = nullptr, *rdoUpdate = nullptr;
    QLabel *lblCount = nullptr, *lblMaster = nullptr, *lblCount2 = nullptr, *Label1 = nullptr;
    TktNumEdit *txtCount = nullptr, *txtCountFrom = nullptr, *txtCountTo = nullptr;
    TktComboBox *cmbMasterSchema = nullptr, *cmbMasterTable = nullptr;
    TktMemo *txtWhere = nullptr;
    TktListView *lstColumn = nullptr;
    QLabel *lblSetType = nullptr, *lblNull = nullptr;
    QComboBox *cmbSetType = nullptr;
    TktNumEdit *txtNull = nullptr;
    QSpinBox *updNull = nullptr;
    QStackedWidget *pagSetType = nullptr;
    QWidget *tabNone = nullptr, *tabNumber = nullptr, *tabStr = nullptr, *tabDate = nullptr, *tabTime = nullptr,
            *tabDtTm = nullptr, *tabIn = nullptr, *tabVariable = nullptr, *tabTemplate = nullptr,
            *tabLinkColumn = nullptr, *tabMasterColumn = nullptr;
    TktNumEdit *txtNumFrom = nullptr, *txtNumTo = nullptr, *txtMarume = nullptr;
    QLabel *lblMarume = nullptr;
    QCheckBox *chkZeros = nullptr, *chkPrefix = nullptr;
    TktStrEdit *txtPrefix = nullptr;
    QComboBox *cmbStrType = nullptr;
    QCheckBox *chkStrFull = nullptr;
    QLabel *lblStrDigit = nullptr;
    TktNumEdit *txtStrDigit = nullptr;
    QDateEdit *dtpFromDate = nullptr, *dtpToDate = nullptr, *dtpFromDt = nullptr, *dtpToDt = nullptr;
    QTimeEdit *dtpFromTime = nullptr, *dtpToTime = nullptr, *dtpFromTm = nullptr, *dtpToTm = nullptr;
    QWidget *pnlToDate = nullptr, *pnlToTime = nullptr, *pnlToDtTm = nullptr;
    TktStringGrid *grdIn = nullptr;
    TktMemo *txtVariable = nullptr;
    QComboBox *cmbTemplate1 = nullptr, *cmbTemplate2 = nullptr;
    TktStrEdit *txtTemplateSep = nullptr;
    TktComboBox *cmbLinkOwner = nullptr, *cmbLinkTable = nullptr, *cmbLinkColumn = nullptr;
    QComboBox *cmbColumn = nullptr;
    TktMemo *txtLog = nullptr;
    TfraData *fraData = nullptr;
    QStatusBar *stbStatus = nullptr;
    QLabel *lblEscape = nullptr;

    // ---- The rules (one entry per column, in catalog order)
    TColParamList ColParams;
    TTableKeys Keys() const { return FKeys; }

    // ---- Handlers
    void FormActivate();
    void rdoNormalClick();
    void cmbMasterSchemaDropDown();
    void cmbMasterTableDropDown();
    void cmbMasterTableSelect();
    void txtCountChange(TktNumEdit *Edit);
    void lstColumnSelectItem();
    void cmbSetTypeSelect();
    void txtNullChange();
    void OnChange();
    void cmbStrTypeSelect();
    void txtStrDigitChange();
    void txtStrDigitExit();
    void grdInSetEditText(int ARow);
    void cmbLinkOwnerDropDown();
    void cmbLinkTableDropDown();
    void cmbLinkColumnDropDown();
    // False after telling the user what is missing (nothing sent but the fixed-value test).
    bool InputCheck();
    void btnExecClick();
    void btnTestClick();
    void btnExitClick();

    void LoadColumns();
    void LoadGeneratorSettings();
    void SaveGeneratorSettings();
    void ShowColumnRule();
    void StoreColumnRule();
    // The mode, counts, parent and WHERE text the controls hold.
    TGenSettings Settings() const;
    // The entry of a list item.
    int EntryOf(const QTreeWidgetItem *Item) const;

private:
    TfrmObject *connection() const;
    QStringList columnsOf(const QString &Schema, const QString &Table) const;
    void readConstraints();
    void showRuleCells(int Entry);
    void setNullEnabled(bool On);
    void applyStringPageRules();
    void guard(const std::function<void()> &Handler);

    TfrmObject *FOwner = nullptr;
    QString FSchema, FTable;
    TTableKeys FKeys;
    bool FChanging = false;
    bool FActivated = false;
};
