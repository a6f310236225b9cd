// The dump import window of the other database product: the dump file in a server
// directory object, the mode, the mapping of source to target users, the tables and the
// options, then its import program run with a parameter file.
#pragma once

#include "output/fexpdp.h"

class QListWidget;
class QPlainTextEdit;
class TktComboBox;

class TfrmImpdp : public TfrmDataPumpForm {
    Q_OBJECT
public:
    explicit TfrmImpdp(TfrmObject *AOwner);
    static QString Title();
    static TfrmImpdp *ShowWindow(TfrmObject *AOwner);

    TktRadioGroup *rdoMode = nullptr;
    TktStrEdit *txtImpdpFile = nullptr;
    QPushButton *btnImpdpFile = nullptr;
    QPushButton *btnList = nullptr;
    QComboBox *cmbImpdpDirObj = nullptr;
    QWidget *grpUser = nullptr;
    QListWidget *lstUser = nullptr;
    TktStrEdit *txtFromUser = nullptr;
    TktComboBox *cmbToUser = nullptr;
    QPushButton *btnAddUser = nullptr;
    QPushButton *btnDelUser = nullptr;
    QWidget *grpTable = nullptr;
    QListWidget *lstTable = nullptr;
    QPlainTextEdit *txtFromTable = nullptr;
    QPushButton *btnAddTable = nullptr;
    QPushButton *btnDelTable = nullptr;
    QCheckBox *chkDestroy = nullptr;
    QComboBox *cmbImpdpLogDirObj = nullptr;
    QCheckBox *chkIgnore = nullptr;
    TktRadioGroup *rdoIgnore = nullptr;
    QCheckBox *chkInfo = nullptr;
    QComboBox *cmbImpdpInfoDirObj = nullptr;
    TktStrEdit *txtIndexFile = nullptr;

    // What the last read of the dump found, and for which directory path and file.
    QStringList FUserList;
    QStringList FTableList;
    QString FImpdpBack;

    void GetImpdpDirectoryObject(QStringList &ListData) { GetDirectoryObjects(ListData); }
    void GetImportFilePath();
    // Runs the import program once to write the dump's DDL script and reads the users
    // and tables it creates.
    void ReadData();
    void rdoModeClick();
    void txtImpdpFileChange();
    void btnListClick();
    // Asks whether to read the dump, which can take minutes; true on Yes.
    static bool AskReadDump();
    void lstUserClick();
    void btnAddUserClick();
    void cmbToUserChange();
    void btnAddTableClick();
    void chkIgnoreClick();
    void chkInfoClick();
    void chkLogClick();
    void btnExecClick();
    void ExecuteImport();
    // Empties the user and table lists.
    void ClearLists();
    QStringList UserEntries() const;
    QStringList TableEntries() const;

protected:
    void LoadData() override;

private:
    // The target of a new or rewritten entry: the combo's text, else the source.
    QString targetUser() const;
};
