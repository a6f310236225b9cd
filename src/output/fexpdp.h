// The dump export window of the other database product: the mode, the objects, the
// server directory objects of the dump and log files and the options, then its export
// program run with a parameter file.
#pragma once

#include "output/fdumpform.h"

class QComboBox;
class QLineEdit;
class TktListView;
struct TDataPumpFiles;
struct TDataPumpOption;

// The directory-object pick list, the lines of the user box and the parameter-file runs
// that the export and import windows share; each names its own controls.
class TfrmDataPumpForm : public TfrmDumpForm {
    Q_OBJECT
public:
    TfrmDataPumpForm(TfrmObject *AOwner, const QString &Title, const QString &LayoutKey, int Image);

    QLabel *lblPass = nullptr;
    TktStrEdit *txtPass = nullptr;
    QCheckBox *chkBackground = nullptr;
    TktStrEdit *txtNLSLANG = nullptr;
    QCheckBox *chkGrants = nullptr;
    QCheckBox *chkIndexes = nullptr;
    QCheckBox *chkRows = nullptr;
    QCheckBox *chkConstraints = nullptr;
    // The server folder of the dump's directory object with a trailing separator.
    QString ImpdpFilePath;

    // The directory objects of the server, in name order.
    void GetDirectoryObjects(QStringList &ListData);
    // ImpdpFilePath from the directory object DirObj; false (and the path kept) when the
    // server has no such object or the query fails.
    bool GetDirectoryPath(const QString &DirObj);
    // The program box gets OracleHome's program Name when it names no existing file.
    void SetDefaultProgram(const QString &Name);

protected:
    // The option rows below the base's; Group is the object-box group's caption and
    // LogDirObj the window's log directory-object box.
    void BuildOptionRows(const QString &Group, QComboBox *LogDirObj);
    // Shows what both windows keep: the logon, the object kinds, Program (else the
    // installation's DefaultProgram), the background run, LogFile and NLS_LANG.
    void ShowStoredOptions(const TDataPumpOption &Stored, const QString &Program, const QString &LogFile,
                           const QString &DefaultProgram);
    // Keeps them again from the controls; LogDirObj and LogFile from the log row.
    void StoreOptions(TDataPumpOption &Stored, QString &Program, QString &LogDirObj, QString &LogFile) const;
    // The files of a run: the dump DumpFile in the directory object DirObj, the log row and
    // the object kinds.
    TDataPumpFiles RunFiles(const QComboBox *DirObj, const QLineEdit *DumpFile) const;
    // Fills a directory-object combo and chooses the first entry holding Choice, else the first.
    static void FillDirectoryCombo(QComboBox *Box, const QStringList &Items, const QString &Choice);
    void LoadUser(const QString &UserID, const QString &Pass);
    // The connect text of a run: the given user, or the connection's own logon.
    QString RunConnectText() const;
    // Writes the parameter file and runs the program in the foreground or background;
    // Started and Done are the texts of a background start and a good end.
    void RunDataPump(const QString &ParName, const QStringList &Lines, const QString &Started, const QString &Done);

private:
    QComboBox *FLogDirObj = nullptr;
};

class TfrmExpdp : public TfrmDataPumpForm {
    Q_OBJECT
public:
    explicit TfrmExpdp(TfrmObject *AOwner);
    static QString Title();
    // Mode: the index of the export mode; Item: names to preselect, one per line.
    static TfrmExpdp *ShowWindow(TfrmObject *AOwner, int Mode, const QString &Item);

    TktRadioGroup *rdoMode = nullptr;
    TktStrEdit *txtExpdpFile = nullptr;
    QComboBox *cmbExpdpDirObj = nullptr;
    QComboBox *cmbExpdpLogDirObj = nullptr;
    TktListView *lstSelect = nullptr;
    TktListView *lstAll = nullptr;

    void GetExpdpDirectoryObject(QStringList &ListData) { GetDirectoryObjects(ListData); }
    void rdoModeClick();
    void btnExecClick();
    void ExecuteExport();
    void chkLogClick();
    // The chosen entries in list order.
    QStringList SelectedEntries() const;

protected:
    void LoadData() override;
};
