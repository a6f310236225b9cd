// The restore window: pg_restore of an archive into the connected database, whole or
// one run per chosen schema or table.
#pragma once

#include "output/fdumpform.h"

class QGroupBox;
class TktComboBox;
class TktListView;
class TktNumEdit;

// ShowWindow creates the window and fills it from the global ImpOption; btnExecClick checks the
// controls, writes them back with StoreOptions and starts ExecuteRestore. The click handlers and
// updateBoxes keep contradictory choices apart in between.
class TfrmImp : public TfrmDumpForm {
    Q_OBJECT
public:
    explicit TfrmImp(TfrmObject *AOwner);
    static QString Title();
    static TfrmImp *ShowWindow(TfrmObject *AOwner);

    QLabel *lblImpFile = nullptr;
    TktStrEdit *txtImpFile = nullptr;
    QPushButton *btnImpFile = nullptr;
    TktRadioGroup *rdoMode = nullptr;
    TktRadioGroup *rdoFormat = nullptr;
    TktNumEdit *txtJobNo = nullptr;
    TktComboBox *cmbRoleName = nullptr;
    QGroupBox *grpSchema = nullptr;
    TktComboBox *cmbSchema = nullptr;
    TktStrEdit *txtFromTable = nullptr;
    QPushButton *btnAddSchema = nullptr;
    QPushButton *btnDelSchema = nullptr;
    // Column 0 holds the schema and, in table mode, column 1 the table.
    TktListView *lstSchema = nullptr;
    QWidget *grpSection = nullptr;
    // These have no initial value; the constructor creates each one. A new box also needs a line
    // in ShowWindow and in StoreOptions, or its state is lost between windows.
    QCheckBox *chkPreData, *chkSecData, *chkPostData, *chkSchema, *chkData, *chkGrants, *chkOwner, *chkTablespaces,
        *chkSecuritylbl, *chkClean, *chkCreateDataBase, *chkTransaction, *chkNoData, *chkTrigger, *chkError,
        *chkAuthorization, *chkIfexists;

    void btnExecClick();
    // Expects ImpOption to be up to date, so call StoreOptions first.
    void ExecuteRestore();
    void ApplyServerVersion();
    void rdoModeClick();
    void rdoFormatClick();
    void btnAddSchemaClick();
    void btnDelSchemaClick();
    void StoreOptions();
    QList<TDumpObject> Targets() const;

protected:
    void LoadData() override;
    QString FailureText(const QString &Program, const QStringList &Arguments, const TRunResult &Result,
                        const QStringList &Output) const override;

private:
    void updateBoxes();
};
