// The load test: a command list run once by each of a number of concurrent sessions,
// started one after the other, with the finished sessions charted over the seconds.
#pragma once

#include "monitor/ftoolform.h"
#include "monitor/dbtestrun.h"

#include <QList>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QLineSeries;
class QMenu;
class QProgressBar;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class TktMemo;
class TktNumEdit;
class TktStringGrid;

class TfrmDBTest : public TfrmToolForm {
    Q_OBJECT
public:
    explicit TfrmDBTest(TfrmObject *AOwner);
    ~TfrmDBTest() override;
    // Opens the window for AOwner, or brings its open one to the front.
    static TfrmDBTest *ShowWindow(TfrmObject *AOwner);
    static QString Title();
    // The caption and task-bar text name a connection by its user and database alone.
    static QString ConnectionCaption(const TktDBForm *Form, bool Shorten);

    QAction *actExec = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popOutput = nullptr;
    QAction *mnuOutputScript = nullptr;
    QAction *mnuOutputExcel = nullptr;
    QTabWidget *pagDBTest = nullptr;
    TktNumEdit *txtSesCount = nullptr;
    QSpinBox *spnTime = nullptr;
    QButtonGroup *rdoUserID = nullptr;
    QLineEdit *txtUserID = nullptr;
    QLineEdit *txtPassword = nullptr;
    QCheckBox *chkError = nullptr;
    TktStringGrid *grdCommand = nullptr;
    QWidget *pnlExec = nullptr;
    TktMemo *txtLog = nullptr;
    QProgressBar *pgsProc = nullptr;
    QToolButton *btnCancel = nullptr;
    QLineSeries *chtPerform = nullptr;
    QTimer *TimerSession = nullptr;
    QTimer *TimerStat = nullptr;

    bool TestFinished = true;
    bool TestCancelled = false;

    // The commands of rows 1 … last (blank ones too), in row order.
    QStringList CommandTexts() const;
    void SetCommandTexts(const QStringList &Commands);
    int FinishedCount() const;
    int StartedCount() const;

    void actExecExecute();
    void btnCancelClick();
    void btnInsertClick();
    void btnDeleteClick();
    void btnClearClick();
    void btnTraceClick();
    void mnuOutputScriptClick();
    void mnuOutputExcelClick();
    void LoadScriptFile(const QString &FileName);
    void LoadTraceFile(const QString &FileName);
    void TimerSessionTimer();
    void TimerStatTimer();
    void ShowTestStatus();

protected:
    // The load test reads nothing when its connection changes.
    void LoadData() override {}

private:
    void grdCommandSetEditText(int ARow, const QString &Value);
    void grdCommandEditButtonClick();
    void renumber();
    void insertCommands(const QStringList &Commands);
    void rdoUserIDClick();
    void setRunning(bool Running);
    void updateActions();
    void sessionDone();
    void reportError();

    std::shared_ptr<TDBTestRun> FRun;
    QList<TktThread *> FThreads;
    qint64 FStartTick = 0;
    qint64 FLastTick = 0;
    int FSessionCount = 0;
};
