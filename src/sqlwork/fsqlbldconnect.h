// The designer's join dialog: the two columns of a join and its comparison, or the join
// deleted.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class TktSQLBuildConnect;

class TfrmSQLBldConnect : public QDialog {
    Q_OBJECT
public:
    // True after OK or 削除 (the join is then gone), false after キャンセル or closing.
    static bool ShowWindow(TktSQLBuildConnect *AConnect);

    explicit TfrmSQLBldConnect(TktSQLBuildConnect *AConnect, QWidget *parent = nullptr);
    // Stores the dialog's columns, comparison and outer-join state in the join.
    void Apply();
    // Frees the join and closes with OK.
    void btnDeleteClick();
    TktSQLBuildConnect *Connect() const { return FConnect; }

    QGroupBox *grpTable1 = nullptr, *grpTable2 = nullptr;
    QComboBox *cmbColumn1 = nullptr, *cmbColumn2 = nullptr;
    QGroupBox *rdoConnectType = nullptr;
    QButtonGroup *FTypeButtons = nullptr;
    QCheckBox *chkLeftFull = nullptr, *chkRightFull = nullptr;
    QPushButton *btnOk = nullptr, *btnDelete = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

private:
    TktSQLBuildConnect *FConnect;
};
