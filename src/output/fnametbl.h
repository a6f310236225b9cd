// The script-name table window TfrmNameTable: names, creates, fills and edits the table
// that gives objects their script file names in a script output run.
#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QToolButton;
class TfraData;
class TfrmObject;
class TktComboBox;
class TktConnectionBox;
class TktDBForm;

enum L_ENM_RELOAD_RESULT { DEFAULT, NONE, SELECT, LAYOUT };

// The statement that lists the table's or view's existence (rows 'TABLE'/'VIEW').
QString NameTableCheckSQL(int DBVer);
// The initial data: one row per object of the database, or of Schema only when
// RestrictSchema is not empty.
QString NameTableInitialDataSQL(const QString &Schema, const QString &Name, const QString &RestrictSchema,
                                int DBVer, bool IsEDB);

class TfrmNameTable : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNameTable(TfrmObject *AOwner);
    static void ShowWindow(TfrmObject *AOwner);

    void Reload();
    void cmbDBNameSelect();
    void btnCommitClick();
    void mnuInstDataClick();
    void cmbSchemaDropDown();
    void cmbNameDropDown();
    // The size under GUI\NAMETABLE, kept while the window is in its normal state.
    void LoadFormLayout();
    void SaveFormLayout();

    L_ENM_RELOAD_RESULT L_enmRelRes = DEFAULT;
    QToolButton *btnCommit, *btnExit;
    QAction *mnuInstData;
    TktConnectionBox *pnlDBName;
    QComboBox *cmbDBName;
    TktComboBox *cmbSchema, *cmbName;
    TfraData *fraData;

private:
    TfrmObject *owner() const;
    QString database() const;
    void setCaption();
    void closeResult();
    void createTable();

    TktDBForm *FOwnerForm = nullptr;
    QMetaObject::Connection FGoneConnection;
};
