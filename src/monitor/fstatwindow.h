// What the statement statistics and table access windows share: a report list of
// statements above a read-only pane with the selected statement, the reset of the
// statistics, the outputs, copying a statement and showing its plan.
#pragma once

#include "monitor/ftoolform.h"

class QMenu;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TktListView;
class TktMemo;

class TfrmStatWindow : public TfrmToolForm {
    Q_OBJECT
public:
    // Columns: the list's captions and widths; StatementColumn: the column of the text.
    TfrmStatWindow(TfrmObject *AOwner, const QString &Title, const QString &LayoutKey, int Image,
                   const char *ListName, const QList<QPair<QString, int>> &Columns, int StatementColumn,
                   const QString &MenuCaption, const QString &OutputName);

    TktListView *List() const { return FList; }
    QWidget *pnlQuery = nullptr;
    TktMemo *txtQuery = nullptr;
    QSplitter *splitter = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *mnuMain = nullptr;
    QMenu *popList = nullptr;
    QAction *actSQLClear = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QAction *actExplan = nullptr;
    QAction *actSQLCopy = nullptr;

    // The statement of the selected row; empty without one.
    QString SelectedStatement() const;
    void actSQLClearExecute();
    void actSQLCopyExecute();
    void actExplanExecute();
    void actExcelExecute();
    void actCopyExecute();

protected:
    // The layout below the tool bar, to which the window adds its panels before the list.
    QVBoxLayout *Body() const;
    // Connects Action to Handler with the standard error box.
    void Handle(QAction *Action, void (TfrmStatWindow::*Handler)());
    void UpdateActions();

private:
    TktListView *FList = nullptr;
    int FStatementColumn = 0;
    QString FOutputName;
};
