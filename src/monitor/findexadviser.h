// The index adviser: runs one SELECT, UPDATE or DELETE with EXPLAIN ANALYZE inside a unit
// of work that is rolled back, shows the indexes of its tables and whether the plan used
// them, and proposes indexes on the columns of its WHERE clause.
#pragma once

#include "core/ktforms.h"

class QComboBox;
class QToolBar;
class TDBQuery;
class TfrmObject;
class TktMemo;
class TktNumEdit;
class TktTreeNode;
class TktTreeView;

class TfrmIndexAdviser : public TktForm {
    Q_OBJECT
public:
    explicit TfrmIndexAdviser(TfrmObject *AOwner);
    // A new window on AOwner's connection; several may be open.
    static TfrmIndexAdviser *ShowWindow(TfrmObject *AOwner);

    QToolBar *tolCmd = nullptr;
    QComboBox *cmbDBName = nullptr;
    TktNumEdit *txtColCount = nullptr;
    TktMemo *txtSQL = nullptr;
    TktTreeView *lstIndex = nullptr;
    TktTreeView *lstNewIndex = nullptr;
    TDBQuery *qrySQL = nullptr;
    QAction *actExec = nullptr;
    QAction *actPrev = nullptr;
    QAction *actNext = nullptr;
    QAction *actLog = nullptr;
    QAction *actExit = nullptr;
    int FLog = -1;

    TfrmObject *Connection() const;
    void cmbDBNameChange();
    void DBChange(QObject *Sender) override;
    // The analysis.
    void actExecExecute();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    void LoadFormLayout() override;
    void SaveFormLayout() override;

private:
    // The plan run and the names of the indexes it used; false when it failed (told).
    bool runPlan(const QString &Statement, QStringList &Used);
    void addExistingIndexes(const QString &Schema, const QString &Table, const QString &NodeText,
                            const QStringList &Used);
    bool isOrdinaryTable(const QString &Schema, const QString &Table);
};
