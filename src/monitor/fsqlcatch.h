// The statement statistics window: what pg_stat_statements holds for one connection's
// database, filtered by a search text and a user; a statement's plan, the index adviser,
// the reset and the outputs.
#pragma once

#include "monitor/fstatwindow.h"

class QLabel;
class TDBQuery;
class TktComboBox;
class TktStrEdit;

class TfrmSQLCatch : public TfrmStatWindow {
    Q_OBJECT
public:
    explicit TfrmSQLCatch(TfrmObject *AOwner);
    static QString Title();
    // Opens the window for AOwner after checking that the statistics view is there.
    static TfrmSQLCatch *ShowWindow(TfrmObject *AOwner);

    TktListView *lstTrace = nullptr;
    QWidget *pnlFind = nullptr;
    TktStrEdit *txtFind = nullptr;
    QToolButton *btnFind = nullptr;
    QLabel *lblUser = nullptr;
    TktComboBox *cmbUser = nullptr;
    QAction *actFind = nullptr;
    QAction *actIndexAdviser = nullptr;
    TDBQuery *qryStat = nullptr;

    void LoadStatementList(const QString &FindText, const QString &UserName);
    void actIndexAdviserExecute();

protected:
    void LoadData() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};
