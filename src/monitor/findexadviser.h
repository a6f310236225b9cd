// The index adviser: runs one SELECT, UPDATE or DELETE with EXPLAIN ANALYZE inside a unit
// of work that is rolled back, shows the indexes of its tables and whether the plan used
// them, and proposes indexes on the columns of its WHERE clause.
#pragma once

#include "monitor/ftoolform.h"

class QMenu;
class QToolButton;
class TDBQuery;
class TktMemo;
class TktNumEdit;
class TktTreeNode;
class TktTreeView;
class TktStringGrid;
class QSplitter;

class TfrmIndexAdviser : public TfrmToolForm {
    Q_OBJECT
public:
    // Several may be open on one connection; the box names each connection with its schema.
    static constexpr bool OneWindowPerConnection = false;
    static constexpr int BoxCaptionStyle = 2;

    explicit TfrmIndexAdviser(TfrmObject *AOwner);
    static QString Title();
    // A new window on AOwner's connection; several may be open.
    static TfrmIndexAdviser *ShowWindow(TfrmObject *AOwner);

    TktNumEdit *txtColCount = nullptr;
    TktMemo *txtSQL = nullptr;
    QSplitter *splParam = nullptr;
    TktStringGrid *grdParam = nullptr;
    QStringList L_tstrTypLst;
    TktTreeView *lstIndex = nullptr;
    TktTreeView *lstNewIndex = nullptr;
    TDBQuery *qrySQL = nullptr;
    QAction *actExec = nullptr;
    QAction *actPrev = nullptr;
    QAction *actNext = nullptr;
    QAction *actLog = nullptr;
    QAction *actCreate = nullptr;
    QAction *actTest = nullptr;
    QAction *actNameChange = nullptr;
    QAction *mnuIndexOpen = nullptr;
    QAction *mnuIndexDelete = nullptr;
    QMenu *popIndex = nullptr;
    QMenu *popNewIndex = nullptr;
    QToolButton *btnCreate = nullptr;
    QToolButton *btnTest = nullptr;
    int FLog = -1;

    // The analysis.
    void actExecExecute();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    // The selected proposal created after the preview; the analysis runs again.
    void actCreateExecute();
    // The statement's run time before and after the selected proposal, which exists only
    // for the second plan.
    void actTestExecute();
    void actNameChangeExecute();
    void mnuIndexOpenClick();
    void mnuIndexDeleteClick();
    // Shows the grid of Query's parameters and binds its values; stops with the silent
    // abort (and a status text) while values are still to be entered.
    void CheckBind(TDBQuery &Query);
    void LoadFormLayout() override;
    void SaveFormLayout() override;

protected:
    // A change of connection reads nothing: the trees and the statement stay as they are.
    void LoadData() override {}
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The plan run and the names of the indexes it used; false when it failed (told).
    bool runPlan(const QString &Statement, QStringList &Used);
    void addExistingIndexes(const QString &Schema, const QString &Table, const QString &NodeText,
                            const QStringList &Used);
    bool isOrdinaryTable(const QString &Schema, const QString &Table);
    // The plan lines of the statement, run in a unit that is rolled back.
    QStringList planLines(const QString &Statement);
    QString statementText() const;
    // The selected proposal marked 未作成, or null.
    TktTreeNode *selectedProposal() const;
    // The selected index of the upper tree, or null.
    TktTreeNode *selectedIndex() const;
    void updateNewIndexActions();
};
