// The table access window: for the tables the user checks, every statement that
// pg_stat_statements holds for the connection's database and that names the table, marked
// C, R, U and D by the words it contains.
#pragma once

#include "monitor/fstatwindow.h"

class QListWidget;
class TDBQuery;
class TktComboBox;

class TfrmSQLCRUD : public TfrmStatWindow {
    Q_OBJECT
public:
    explicit TfrmSQLCRUD(TfrmObject *AOwner);
    static QString Title();
    // Opens the window for AOwner after checking that the statistics view is there.
    static TfrmSQLCRUD *ShowWindow(TfrmObject *AOwner);

    TktListView *lstCRUD = nullptr;
    QWidget *pnlTableList = nullptr;
    TktComboBox *cmbSchema = nullptr;
    QListWidget *lstTable = nullptr;
    TktComboBox *cmbUser = nullptr;
    TDBQuery *qryPlan = nullptr;

    // The tables of the chosen schema (and its materialized views), "*" first and checked.
    void cmbSchemaSelect();
    void LoadAccessMatrix();
    QString GetCurrentSchema();

protected:
    // A connection newly shown gets its schemas, tables and users and an empty matrix;
    // otherwise the matrix is built.
    void LoadData() override;

private:
    TfrmObject *FShown = nullptr;
};
