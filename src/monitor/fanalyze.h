// The ANALYZE dialog: planner statistics for one table or materialized view (all columns
// or chosen ones) or for every table selected in the connection window's object list.
// The server's warnings (a table the user may not analyse is skipped) are shown to the user.
#pragma once

#include "core/ktforms.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TDBQuery;
class TfrmObject;
class TktComboBox;
class TktListView;

class TfrmAnalyze : public TktForm {
    Q_OBJECT
public:
    // The dialog for AOwner: single mode when Schema or Table is given (the table is
    // preselected when the object list's current item is a table or materialized view),
    // else multiple mode over the list's selection.
    TfrmAnalyze(TfrmObject *AOwner, const QString &Schema, const QString &Table);
    ~TfrmAnalyze() override;
    // Shows the dialog modally and frees it.
    static void ShowWindow(TfrmObject *AOwner, const QString &i_sSchema, const QString &i_sTable);

    QLabel *lblMessage = nullptr;
    TktComboBox *cmbTableName = nullptr;
    QCheckBox *chkColumn = nullptr;
    TktListView *lstColumn = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    TDBQuery *qryAnalyze = nullptr;

    QString L_sSchema;
    bool L_bOnly = false;

    void btnOkClick();
    void btnCancelClick();
    void chkColumnClick();
    void cmbTableNameSelect();
    void LoadTableList();
    void LoadColumnList(const QString &Table);
    bool TableExists();

private:
    void analyzeOne();
    void analyzeSelection();
    TfrmObject *connection() const;
};
