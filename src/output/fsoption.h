// The script output options dialog TfrmScriptOption: where the scripts of a run go and
// what each object's script holds, kept in ScriptOption.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TfrmObject;
class TktCheckBox;
class TktComboBox;
class TktRadioGroup;
class TktStrEdit;

class TfrmScriptOption : public QDialog {
    Q_OBJECT
public:
    // OwnerForm: the connection window of a run; null for the options-only dialog.
    TfrmScriptOption(QWidget *Parent, TfrmObject *OwnerForm);

    // Before a run: on OK stores the options and gives the output path and the
    // script-name table (the combo's text, also when it is disabled).
    static bool ShowWindow(TfrmObject *AOwner, QString &ScriptPath, QString &NameTable);
    // The options alone, without the script-name table.
    static bool ShowWindow();

    // Between the controls and ScriptOption.
    void LoadOptions();
    void SaveOptions();

    void btnOkClick();
    void btnDialogClick();
    void chkOneScriptClick();
    void chkInsertClick();
    void chkGrantClick();
    void btnNameTableClick();
    void cmbNameTableChange();
    void cmbNameTableDropDown();

    TfrmObject *OwnerForm = nullptr;
    TktCheckBox *chkOneScript, *chkDir, *chkSameName, *chkIndex, *chkInsert, *chkStorage, *chkListViewCol,
        *chkGrant, *chkNullLine;
    TktStrEdit *txtDir;
    QPushButton *btnDialog, *btnNameTable, *btnOk, *btnCancel, *btnHelp;
    QLabel *lblDir, *lblNameTable;
    TktComboBox *cmbNameTable;
    TktRadioGroup *rdoOwner, *rdoInsert, *rdoGrant;

private:
    // The owner's database, the key of its NameTable entry.
    QString database() const;
};

