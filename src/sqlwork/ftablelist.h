// The designer's table picker: the tables, views, materialized views and synonyms of one
// schema, filtered by a part of the name; the chosen ones go into the design.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolBar;
class QToolButton;
class TDBQuery;
class TfrmObject;

class TfrmTableList : public QDialog {
    Q_OBJECT
public:
    // Shows the picker on the connection window's main session; after 選択 appends the
    // chosen entries ("schema.name", or the name alone without a schema) in list order.
    static void ShowWindow(TfrmObject *AOwner, QStringList &TableList);

    explicit TfrmTableList(TfrmObject *AOwner);
    ~TfrmTableList() override;

    // The list filled again from the catalog for the schema, kinds and find text shown.
    void FillList();
    // The chosen entries as ShowWindow returns them.
    QStringList SelectedNames() const;
    // A kind button was clicked: tables or views always stay shown.
    void KindClicked(QToolButton *Sender);
    // The catalog query for the kinds shown.
    QString ListSQL() const;

    QToolBar *tolCmd = nullptr;
    QToolButton *btnOk = nullptr, *btnExit = nullptr;
    QToolBar *tolOption = nullptr;
    QToolButton *btnTable = nullptr, *btnView = nullptr, *btnMView = nullptr, *btnSynonym = nullptr;
    QLabel *lblOwner = nullptr;
    QComboBox *cmbSchema = nullptr;
    QLabel *lblFind = nullptr;
    QLineEdit *txtFindTable = nullptr;
    QListWidget *lstTable = nullptr;
    TDBQuery *qryTable = nullptr;

private:
    void LoadLayout();
    void SaveLayout();

    TfrmObject *FOwner;
};
