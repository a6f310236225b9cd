// The execution-plan frame of the SQL window and the view editor: the plan of one
// statement as a tree with its cost, rows and width, copied to the clipboard or written
// to a workbook.
#pragma once

#include "sqlwork/rexplanparse.h"

#include <QFrame>

class QHeaderView;
class QToolBar;
class QToolButton;
class TDBConnection;
class TDBQuery;
class TktTreeView;

class TfraExplan : public QFrame {
    Q_OBJECT
public:
    explicit TfraExplan(QWidget *parent = nullptr);

    // The session the plans are asked of (the owner connection window's main one).
    void SetConnection(TDBConnection *connection);

    // The statement whose plan is shown. Setting it closes qryData and gives it the
    // text (parameters made from it unless it begins with "CREATE").
    QString SQL() const { return FSQL; }
    void SetSQL(const QString &value);

    // The plan, when the plan button is down.
    void ShowData();
    // Asks the server for the plan (EXPLAIN) and shows it as the tree. Parameter values
    // bound on qryPlan beforehand (to the statement's own text) stay bound. Errors of
    // the server reach the caller; the tree is then empty.
    void ShowPlan();

    void btnPlanClick();
    void btnCopyClick();
    void btnExcelClick();

    QToolBar *tolLeft;
    QToolButton *btnPlan;
    QToolButton *btnExcel;
    QToolButton *btnCopy;
    QFrame *pnlBody;
    QFrame *pnlPlan;
    QHeaderView *hedPlan; // the tree's header: 操作, COST, BYTE, WIDTH
    TktTreeView *lstPlan;
    TDBQuery *qryData;
    TDBQuery *qryPlan;

private:
    void buildTree(const TTreInf &nodes);

    QString FSQL;
};

// Makes the SQL window's plan page hold this frame.
void InstallPlanFrame();
