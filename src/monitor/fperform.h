// The performance statistics window: the cumulative counters of one connection's
// database beside its saved snapshots (optionally as increments), and the I/O and access
// statistics of the user tables and indexes with a find filter. Counters and columns are
// matched with the server's values by name, so further columns of newer servers land in
// their own rows and columns.
#pragma once

#include "monitor/ftoolform.h"

class QCheckBox;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidgetItem;
class TDBQuery;
class TktListView;
class TktMemo;
class TktNumEdit;
class TktStrEdit;

class TfrmPerform : public TfrmToolForm {
    Q_OBJECT
public:
    explicit TfrmPerform(TfrmObject *AOwner);
    static QString Title();

    QTabWidget *pagStat = nullptr;
    QWidget *tabDbStat = nullptr;
    QWidget *tabTblIoSTAT = nullptr;
    QWidget *tabTblAcStat = nullptr;
    QWidget *tabIdxIoSTAT = nullptr;
    QWidget *tabIdxAcStat = nullptr;
    TktListView *lstDbStat = nullptr;
    TktListView *lstTblIoStat = nullptr;
    TktListView *lstTblAcStat = nullptr;
    TktListView *lstIdxIoStat = nullptr;
    TktListView *lstIdxAcStat = nullptr;
    TktMemo *txtHint = nullptr;
    QWidget *pnlFind = nullptr;
    TktStrEdit *txtFind = nullptr;
    QToolButton *btnFind = nullptr;
    QLabel *lblLogCount = nullptr;
    TktNumEdit *txtLogCount = nullptr;
    QCheckBox *chkInc = nullptr;
    QToolButton *btnLog = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popLog = nullptr;
    QMenu *popOutput = nullptr;
    QAction *actLog = nullptr;
    QAction *actSave = nullptr;
    QAction *actDelete = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    TDBQuery *qryStat = nullptr;

    void LoadDbStat();
    // Saves the current counters as a snapshot after asking.
    void SaveExecute(bool AutoSave);
    // Offers every snapshot of the database for deletion.
    void actDeleteExecute();
    void actExcelExecute();
    // The snapshot files of the shown database, oldest first.
    QStringList LogFiles() const;
    QString FileNameToDate(const QString &S) const;
    void LoadFormLayout() override;
    void SaveFormLayout() override;

protected:
    void LoadData() override;
    bool ReadsOutsideTransaction() const override { return true; }

private:
    TktListView *ActiveList() const;
    QString ShownDatabase() const;
    void LoadObjectStat(TktListView *List, int Kind, const QString &Find);
    void AddLogColumns(const QStringList &Files);
    void LoadLogValues();
    void ShowIncrements();
    void tabChanged();

    int FHistoryColumns = 0;
};
