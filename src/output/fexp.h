// The backup window: pg_dump of the connected database, chosen schemas or chosen
// tables, with its options and log.
#pragma once

#include "output/fdumpform.h"

class QComboBox;
class TktComboBox;
class TktListView;
class TktNumEdit;

class TfrmExp : public TfrmDumpForm {
    Q_OBJECT
public:
    explicit TfrmExp(TfrmObject *AOwner);
    static QString Title();
    // Mode 0 the database, 1 schemas, 2 tables; Schema and Table are texts of lines.
    static TfrmExp *ShowWindow(TfrmObject *AOwner, int Mode, const QString &Schema, const QString &Table);

    QLabel *lblExpFile = nullptr;
    TktStrEdit *txtExpFile = nullptr;
    QPushButton *btnExpFile = nullptr;
    TktRadioGroup *rdoMode = nullptr;
    TktRadioGroup *rdoFormat = nullptr;
    TktNumEdit *txtCompres = nullptr;
    QComboBox *cmbEncoding = nullptr;
    TktComboBox *cmbRoleName = nullptr;
    // The two lists with their captions and move buttons, shown for schemas and tables.
    QWidget *pnlList = nullptr;
    TktListView *lstSelect = nullptr;
    TktListView *lstAll = nullptr;
    TktStrEdit *txtTimeOut = nullptr;
    QCheckBox *chkPreData, *chkSecData, *chkPostData, *chkData, *chkSchema, *chkBlobs, *chkOwner, *chkGrants,
        *chkTablespaces, *chkUnlogTbl, *chkSecuritylbl, *chkCreateDataBase, *chkDropDataBase, *chkColumnInserts,
        *chkInserts, *chkTrigger, *chkDollarQuoting, *chkAuthorization, *chkOid, *chkQuote, *chkSerializable,
        *chkIfexists;
    QWidget *grpSection = nullptr;

    // Checks the input, asks, stores the options and runs pg_dump.
    void btnExecClick();
    void ExecuteBackup();
    // Tables with every partition below the partitioned ones among them added.
    QList<TDumpObject> WithPartitions(const QList<TDumpObject> &Tables);
    void ApplyServerVersion();
    void rdoModeClick();
    void rdoFormatClick();
    void StoreOptions();

protected:
    void LoadData() override;

private:
    void updateDataBoxes();
};
