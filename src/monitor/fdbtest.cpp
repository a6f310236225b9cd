// The load-test window: its settings, command grid, run and chart.
#include "monitor/fdbtest.h"

#include "connection/fobject.h"
#include "controls/fmemo.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "monitor/gridoutput.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Runs a set of SQL commands in many parallel database sessions and charts how many have finished
// over time. The command grid and the connection settings are gathered into a shared TDBTestRun
// when a run starts. One timer then creates a TktThread per tick until the requested number of
// sessions is reached, while a second timer samples the finished count once a second into the
// chart and the log text. A run ends either when the finished count reaches the session count or
// when it is cancelled; both paths set TestFinished and unlock the settings. The threads stay in
// FThreads until the window is destroyed, so a signal from an earlier run is told apart by
// comparing its run pointer with FRun.
const QString kRule(28, u'-');

// Wall-clock milliseconds. A real reading is far from 0, which lets FStartTick use 0 for a clock
// that has not started yet.
qint64 tick()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

QString TfrmDBTest::Title()
{
    return u"DB負荷テスト - "_s;
}

// A null form gives an empty caption. Shorten has no effect here; the text is the same for both
// values.
QString TfrmDBTest::ConnectionCaption(const TktDBForm *Form, bool Shorten)
{
    Q_UNUSED(Shorten);
    return Form ? Form->ConnectionParam(u"User_Name"_s) + u" @ "_s + Form->ConnectionParam(u"Database"_s) : QString();
}

TfrmDBTest *TfrmDBTest::ShowWindow(TfrmObject *AOwner)
{
    return Create<TfrmDBTest>(AOwner);
}

TfrmDBTest::TfrmDBTest(TfrmObject *AOwner) : TfrmToolForm(AOwner, Title(), u"DBTEST"_s, 1)
{
    setObjectName(u"frmDBTest"_s);
    // Wires a signal to a member handler run through RunGuarded, then refreshes the enabled
    // states. Handlers connected this way can therefore change the run flags without calling
    // updateActions themselves; actExecExecute relies on this to get the cancel button enabled.
    const auto guarded = [this](auto *Sender, auto Signal, void (TfrmDBTest::*Handler)()) {
        connect(Sender, Signal, this, [this, Handler] {
            RunGuarded([this, Handler] { (this->*Handler)(); });
            updateActions();
        });
    };
    actExec = Named(new QAction(u"実行(&E)"_s, this), "actExec");
    mnuOutputScript = Named(new QAction(u"実行コマンドのスクリプト出力(&S)"_s, this), "mnuOutputScript");
    mnuOutputExcel = Named(new QAction(u"実行結果のEXCEL出力(&R)"_s, this), "mnuOutputExcel");
    guarded(actExec, &QAction::triggered, &TfrmDBTest::actExecExecute);
    guarded(mnuOutputScript, &QAction::triggered, &TfrmDBTest::mnuOutputScriptClick);
    guarded(mnuOutputExcel, &QAction::triggered, &TfrmDBTest::mnuOutputExcelClick);

    // The cast relies on the base form having installed a box layout, because the stretch argument
    // given to addWidget below needs one.
    auto *layout = static_cast<QBoxLayout *>(this->layout());
    tolCmd->addAction(actExec);
    popOutput = Named(new QMenu(this), "popOutput");
    popOutput->addActions({mnuOutputScript, mnuOutputExcel});
    btnOutput = Named(new QToolButton(tolCmd), "btnOutput");
    btnOutput->setText(u"出力(&O)"_s);
    btnOutput->setMenu(popOutput);
    btnOutput->setPopupMode(QToolButton::InstantPopup);
    tolCmd->addWidget(btnOutput);
    AddExitButton();
    AddBarPanel(pnlName);

    pagDBTest = Named(new QTabWidget(this), "pagDBTest");
    layout->addWidget(pagDBTest, 1);
    auto *tabSetting = Named(new QWidget(pagDBTest), "tabSetting");
    pagDBTest->addTab(tabSetting, u"設定"_s);
    auto *setting = new QVBoxLayout(tabSetting);
    auto *options = new QHBoxLayout();
    options->addWidget(new QLabel(u"同時接続数"_s, tabSetting));
    txtSesCount = Named(new TktNumEdit(tabSetting), "txtSesCount");
    txtSesCount->setMaximumWidth(60);
    options->addWidget(txtSesCount);
    options->addWidget(new QLabel(u"接続間隔"_s, tabSetting));
    spnTime = Named(new QSpinBox(tabSetting), "spnTime");
    spnTime->setRange(0, 1000);
    options->addWidget(spnTime);
    options->addWidget(new QLabel(u"秒"_s, tabSetting));
    auto *userBox = new QGroupBox(u" 接続ユーザーID "_s, tabSetting);
    auto *userLayout = new QHBoxLayout(userBox);
    // The button ids carry meaning: 0 is the connection's own user, 1 is the user and password
    // typed here. checkedId() is compared with 1 when the fields are enabled and when a run
    // starts.
    rdoUserID = new QButtonGroup(this);
    rdoUserID->setObjectName(u"rdoUserID"_s);
    auto *current = new QRadioButton(u"現行ユーザーIDを使用"_s, userBox);
    auto *given = new QRadioButton(u"ユーザーIDを指定"_s, userBox);
    rdoUserID->addButton(current, 0);
    rdoUserID->addButton(given, 1);
    txtUserID = Named(new QLineEdit(userBox), "txtUserID");
    txtUserID->setPlaceholderText(u"(ユーザーID)"_s);
    txtPassword = Named(new QLineEdit(userBox), "txtPassword");
    txtPassword->setPlaceholderText(u"(パスワード)"_s);
    txtPassword->setEchoMode(QLineEdit::Password);
    for (QWidget *w : std::initializer_list<QWidget *>{current, given, txtUserID, txtPassword})
        userLayout->addWidget(w);
    options->addWidget(userBox, 1);
    setting->addLayout(options);
    connect(rdoUserID, &QButtonGroup::idClicked, this, [this](int) { rdoUserIDClick(); });

    auto *commandBar = new QToolBar(tabSetting);
    commandBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a text button to the command bar and gives the object name to the tool button that the
    // bar creates for the action, not to the action itself.
    const auto button = [&](const QString &Text, const char *Name, void (TfrmDBTest::*Handler)()) {
        QAction *a = commandBar->addAction(Text);
        commandBar->widgetForAction(a)->setObjectName(QString::fromLatin1(Name));
        guarded(a, &QAction::triggered, Handler);
    };
    button(u"行の追加"_s, "btnInsert", &TfrmDBTest::btnInsertClick);
    button(u"行の削除"_s, "btnDelete", &TfrmDBTest::btnDeleteClick);
    button(u"スクリプト読み込み"_s, "btnTrace", &TfrmDBTest::btnTraceClick);
    button(u"すべての行を削除"_s, "btnClear", &TfrmDBTest::btnClearClick);
    auto *spacer = new QWidget(commandBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    commandBar->addWidget(spacer);
    chkError = Named(new QCheckBox(u"エラーを無視する"_s, commandBar), "chkError");
    commandBar->addWidget(chkError);
    setting->addWidget(commandBar);
    grdCommand = Named(new TktStringGrid(tabSetting), "grdCommand");
    grdCommand->SetColCount(2);
    // The smallest grid is the header plus one blank entry row. The last row is that entry row
    // throughout and does not count as a command.
    grdCommand->SetRowCount(2);
    grdCommand->SetFixedRows(1);
    grdCommand->SetHeader({u"NO"_s, u"コマンド"_s});
    grdCommand->SetOptions(grdCommand->Options() | goEditing);
    grdCommand->SetColWidths(0, 40);
    grdCommand->SetColWidths(1, 600);
    grdCommand->SetEditStyles(1, geEllipsis);
    grdCommand->OnSetEditText = [this](TktStringGrid *, int, int ARow, const QString &Value) {
        grdCommandSetEditText(ARow, Value);
    };
    grdCommand->OnEditButtonClick = [this](QObject *) { grdCommandEditButtonClick(); };
    // Column 0 holds the generated row numbers, so inline editing is switched off while it is
    // selected and on again for the command column.
    grdCommand->OnSelectCell = [this](TktStringGrid *, int ACol, int, bool &) {
        const TGridOptions o = grdCommand->Options();
        grdCommand->SetOptions(ACol == 0 ? TGridOptions(o & ~goEditing) : TGridOptions(o | goEditing));
    };
    setting->addWidget(grdCommand, 1);

    pnlExec = Named(new QWidget(tabSetting), "pnlExec");
    auto *exec = new QHBoxLayout(pnlExec);
    txtLog = Named(new TktMemo(pnlExec), "txtLog");
    txtLog->SetReadOnly(true);
    txtLog->setMinimumHeight(110);
    exec->addWidget(txtLog, 1);
    auto *right = new QVBoxLayout();
    pgsProc = Named(new QProgressBar(pnlExec), "pgsProc");
    pgsProc->setRange(0, 100);
    btnCancel = Named(new QToolButton(pnlExec), "btnCancel");
    btnCancel->setText(u"中止(&A)"_s);
    guarded(btnCancel, &QToolButton::clicked, &TfrmDBTest::btnCancelClick);
    right->addWidget(pgsProc);
    right->addWidget(btnCancel);
    exec->addLayout(right);
    // Hidden until the first run; actExecExecute shows it, and it then stays visible so that the
    // final status can be read.
    pnlExec->hide();
    setting->addWidget(pnlExec);

    auto *tabResult = Named(new QWidget(pagDBTest), "tabResult");
    pagDBTest->addTab(tabResult, u"結果"_s);
    auto *result = new QVBoxLayout(tabResult);
    chtPerform = new QLineSeries(this);
    chtPerform->setObjectName(u"chtPerform"_s);
    chtPerform->setName(u"処理完了数"_s);
    chtPerform->setPointsVisible(true);
    auto *chart = new QChart();
    chart->addSeries(chtPerform);
    auto *axisX = new QValueAxis(chart);
    axisX->setTitleText(u"経過時間"_s);
    axisX->setLabelFormat(u"%d"_s);
    auto *axisY = new QValueAxis(chart);
    axisY->setLabelFormat(u"%d"_s);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    chtPerform->attachAxis(axisX);
    chtPerform->attachAxis(axisY);
    auto *view = new QChartView(chart, tabResult);
    result->addWidget(view);
    // Rescales both axes for each added point. X runs to the latest elapsed second and Y to the
    // number of sessions, so the line reaches the top when all have finished. The lower bound of 1
    // keeps the ranges from collapsing at the first point (0, 0).
    connect(chtPerform, &QXYSeries::pointAdded, this, [this, axisX, axisY](int) {
        const QPointF last = chtPerform->at(chtPerform->count() - 1);
        axisX->setRange(0, std::max(1.0, last.x()));
        axisY->setRange(0, std::max(1, FSessionCount));
    });

    TimerSession = new QTimer(this);
    TimerStat = new QTimer(this);
    // Elapsed time is shown in whole seconds, so one sample a second matches the resolution of the
    // chart.
    TimerStat->setInterval(1000);
    connect(TimerSession, &QTimer::timeout, this, &TfrmDBTest::TimerSessionTimer);
    connect(TimerStat, &QTimer::timeout, this, &TfrmDBTest::TimerStatTimer);

    txtSesCount->setText(QString::number(DBTestOption.Session));
    spnTime->setValue(DBTestOption.SpanTime);
    // A stored user id that is blank or only spaces selects the connection's own user, and the
    // stored password is then not shown either.
    const bool ownUser = !DBTestOption.UserId.trimmed().isEmpty();
    rdoUserID->button(ownUser ? 1 : 0)->setChecked(true);
    txtUserID->setText(ownUser ? DBTestOption.UserId : QString());
    txtPassword->setText(ownUser ? DBTestOption.Password : QString());
    chkError->setChecked(DBTestOption.Error);
    // idClicked is emitted for clicks and not for setChecked, so the fields have to be brought in
    // line with the chosen button by hand.
    rdoUserIDClick();
    renumber();
    updateActions();
}

TfrmDBTest::~TfrmDBTest()
{
    // No session outlives the window: each is stopped after its statement (which is
    // cancelled) and joined before the window's members go.
    TimerSession->stop();
    TimerStat->stop();
    if (FRun)
        FRun->Stop = true;
    // Disconnecting before the deletion keeps a session that ends during the teardown from calling
    // back into a window that is being destroyed.
    for (TktThread *thread : FThreads)
        thread->disconnect(this);
    qDeleteAll(FThreads);
}

// Choosing the connection's own user also empties both fields, so a typed password does not linger
// behind a disabled field. setRunning calls this as well, to restore the fields after a run.
void TfrmDBTest::rdoUserIDClick()
{
    const bool given = rdoUserID->checkedId() == 1;
    txtUserID->setEnabled(given);
    txtPassword->setEnabled(given);
    if (!given) {
        txtUserID->clear();
        txtPassword->clear();
    }
}

// Reads rows 1 to RowCount - 2, leaving out the header and the trailing entry row. Blank rows in
// between are kept, so list index i corresponds to grid row i + 1.
QStringList TfrmDBTest::CommandTexts() const
{
    QStringList commands;
    for (int r = 1; r < grdCommand->RowCount() - 1; ++r)
        commands.append(grdCommand->Cells(1, r));
    return commands;
}

// Sizes the grid as header, commands and one entry row: three commands give five rows. The loop
// goes one past the last command to blank the entry row, which may hold text from a former, longer
// or shorter list.
void TfrmDBTest::SetCommandTexts(const QStringList &Commands)
{
    grdCommand->SetRowCount(int(Commands.size()) + 2);
    for (int r = 0; r <= int(Commands.size()); ++r)
        grdCommand->SetCells(1, r + 1, r < Commands.size() ? Commands[r] : QString());
    renumber();
    updateActions();
}

void TfrmDBTest::grdCommandSetEditText(int ARow, const QString &Value)
{
    // Typing into the entry row turns it into a command, so a new blank row is added below. This
    // keeps the rule that the last row is not a command, on which CommandTexts depends.
    if (ARow == grdCommand->RowCount() - 1 && !Value.isEmpty())
        grdCommand->SetRowCount(grdCommand->RowCount() + 1);
    renumber();
    updateActions();
}

// A command of several lines is edited in the long-text dialog.
void TfrmDBTest::grdCommandEditButtonClick()
{
    const int row = grdCommand->Row();
    if (row < 1)
        return;
    // The inline editor is closed before the cell is read, so the dialog and the cell editor do
    // not both hold the text. Unless the dialog returns 1 with a changed text, the grid is left
    // alone.
    grdCommand->SetEditorMode(false);
    QString text = grdCommand->Cells(1, row);
    bool isNull = false;
    if (TfrmMemo::ShowWindow(text, isNull, false, false, this) != 1 || text == grdCommand->Cells(1, row))
        return;
    grdCommand->SetEditText(1, row, text);
}

// Numbers the command rows from 1 and leaves the entry row without a number. It has to follow each
// change of the row count.
void TfrmDBTest::renumber()
{
    const int last = grdCommand->RowCount() - 1;
    for (int r = 1; r <= last; ++r)
        grdCommand->SetCells(0, r, r < last ? QString::number(r) : QString());
}

// Inserts before the selected row and then selects the row after the inserted block. With A, B, C
// and row 3 selected, adding X and Y gives at = 2 and the order A, B, X, Y, C; the selection moves
// to row 5, which is C. The clamp covers the header row and the entry row, where the commands go
// to the start or the end of the list.
void TfrmDBTest::insertCommands(const QStringList &Commands)
{
    QStringList all = CommandTexts();
    const int at = std::clamp(grdCommand->Row() - 1, 0, int(all.size()));
    for (int i = 0; i < Commands.size(); ++i)
        all.insert(at + i, Commands[i]);
    SetCommandTexts(all);
    grdCommand->SetRow(at + int(Commands.size()) + 1);
}

void TfrmDBTest::btnInsertClick()
{
    insertCommands({QString()});
}

void TfrmDBTest::btnDeleteClick()
{
    QStringList all = CommandTexts();
    const int row = grdCommand->Row();
    // On the header or the entry row nothing is removed, and the same list is simply written back.
    if (row >= 1 && row - 1 < all.size())
        all.removeAt(row - 1);
    SetCommandTexts(all);
}

void TfrmDBTest::btnClearClick()
{
    if (ShowMessageBox(u"コマンドをすべて削除します。よろしいですか？"_s, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    SetCommandTexts({});
}

// Commands from the file are added at the selected row, not put in place of the existing ones. If
// the file cannot be read, the grid stays as it was.
void TfrmDBTest::LoadScriptFile(const QString &FileName)
{
    QString text;
    try {
        if (!ReadUserTextFile(FileName, text, TTextFileUse::Open))
            return;
    } catch (const std::exception &) {
        return;
    }
    insertCommands(DBTestScriptCommands(TextToLines(text)));
}

// Works like LoadScriptFile, except that the file is read as ANSI text and the commands are picked
// out of trace lines.
void TfrmDBTest::LoadTraceFile(const QString &FileName)
{
    QString text;
    try {
        if (!ReadUserTextFile(FileName, text, TTextFileUse::Open, TTextEncoding::Ansi))
            return;
    } catch (const std::exception &) {
        return;
    }
    insertCommands(DBTestTraceCommands(TextToLines(text)));
}

void TfrmDBTest::btnTraceClick()
{
    const QString fileName = QFileDialog::getOpenFileName(
        this, QString(), QString(),
        QtFileFilter(u"SQLファイル(*.sql)|*.sql|トレースファイル(*.TRC)|*.TRC|すべてのファイル(*.*)|*.*"_s));
    if (fileName.isEmpty())
        return;
    const rdata::WaitCursor wait;
    // The suffix decides the reader, whatever filter was chosen in the dialog. The comparison
    // ignores case, so .trc and .TRC are both traces, and any other suffix is read as a script.
    if (QFileInfo(fileName).suffix().toUpper() == u"TRC")
        LoadTraceFile(fileName);
    else
        LoadScriptFile(fileName);
}

void TfrmDBTest::mnuOutputScriptClick()
{
    const QString fileName = AskOutputFileName(this, MakeUniqueFileName(Option.ExcelDir + u"DBTEST.sql"_s),
                                               u"SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*"_s);
    if (fileName.isEmpty())
        return;
    {
        // The inner block ends the wait cursor before the message box appears. A failed save
        // returns without the success message.
        const rdata::WaitCursor wait;
        if (!SaveUserTextFile(fileName, DBTestScriptLines(CommandTexts()), std::nullopt, GetFileEncoding(), false))
            return;
    }
    ShowMessageBox(u"スクリプトに出力しました。"_s, MB_OK | MB_ICONINFORMATION);
}

// Exports the chart's points as they stand, one row per sample, beginning with the (0, 0) point
// added when the run started.
void TfrmDBTest::mnuOutputExcelClick()
{
    TOutputTable table;
    table.Header = {u"時間"_s, u"処理数"_s};
    for (const QPointF &p : chtPerform->points())
        table.Rows.append({QString::number(p.x()), QString::number(p.y())});
    OutputTableToExcel(this, u"DBTEST"_s, table, true);
}

// Finished is read with an atomic load, as the count belongs to a run object shared with the
// session threads. Before the first run there is no FRun and the result is 0.
int TfrmDBTest::FinishedCount() const
{
    return FRun ? FRun->Finished.load() : 0;
}

int TfrmDBTest::StartedCount() const
{
    return FRun ? FRun->Started.load() : 0;
}

// Locks the inputs that define a run while it is going on. The panel with the cancel button is
// left out on purpose of this list, since it has to stay usable.
void TfrmDBTest::setRunning(bool Running)
{
    for (QWidget *w : {static_cast<QWidget *>(tolCmd), static_cast<QWidget *>(grdCommand),
                       static_cast<QWidget *>(txtSesCount), static_cast<QWidget *>(spnTime),
                       static_cast<QWidget *>(chkError)})
        w->setEnabled(!Running);
    for (QAbstractButton *b : rdoUserID->buttons())
        b->setEnabled(!Running);
    // Page 0 is the settings page; its command bar is a local of the constructor and is therefore
    // found by type.
    for (QToolBar *bar : pagDBTest->widget(0)->findChildren<QToolBar *>())
        bar->setEnabled(!Running);
    if (Running) {
        txtUserID->setEnabled(false);
        // Unlocking goes through rdoUserIDClick, because the two fields may be enabled only when a
        // given user is selected.
        txtPassword->setEnabled(false);
    } else
        rdoUserIDClick();
}

void TfrmDBTest::updateActions()
{
    // One command with visible text is enough to run or export. Exporting the result needs an
    // ended run with at least one point, and a cancelled run counts as ended.
    bool any = false;
    for (const QString &c : CommandTexts())
        any = any || !c.trimmed().isEmpty();
    actExec->setEnabled(any);
    mnuOutputScript->setEnabled(any);
    mnuOutputExcel->setEnabled(TestFinished && chtPerform->count() > 0);
    btnCancel->setEnabled(!TestFinished);
}

void TfrmDBTest::actExecExecute()
{
    // The guard stores the settings however the method is left, including after a rejected session
    // count. An entry that is not a number is stored as 0.
    const auto keep = qScopeGuard([this] {
        DBTestOption.UserId = txtUserID->text();
        DBTestOption.Password = txtPassword->text();
        DBTestOption.Session = txtSesCount->text().toInt();
        DBTestOption.SpanTime = spnTime->value();
        DBTestOption.Error = chkError->isChecked();
    });
    bool ok = false;
    const int sessions = txtSesCount->text().trimmed().toInt(&ok);
    if (!ok || sessions < 1) {
        ShowMessageBox(u"接続数は0以上の整数で入力してください。"_s, MB_OK | MB_ICONWARNING);
        pagDBTest->setCurrentIndex(0);
        txtSesCount->setFocus();
        Abort();
    }
    TfrmObject *conn = qobject_cast<TfrmObject *>(OwnerForm());
    if (!conn)
        return;
    const rdata::WaitCursor wait;
    chtPerform->clear();
    // A fresh object per run gives new counters and a new identity. Threads of an earlier run keep
    // their own object alive and cannot add to this one.
    FRun = std::make_shared<TDBTestRun>();
    const QStringList commands = CommandTexts();
    // Blank rows are skipped, but each command keeps its grid row number: "A", blank, "B" gives
    // the numbers 1 and 3, matching the NO column.
    for (int i = 0; i < commands.size(); ++i)
        if (!commands[i].trimmed().isEmpty())
            FRun->Commands.append({i + 1, commands[i]});
    // The sessions log on with the connection's own credentials, or the user and
    // password given here, held in memory only for this run.
    FRun->Params = conn->dbsMain.Params();
    if (rdoUserID->checkedId() == 1) {
        FRun->Params.SetValue(u"User_Name"_s, txtUserID->text());
        FRun->Params.SetValue(u"Password"_s, txtPassword->text());
    }
    // Has to be set before the first point is appended below, because the pointAdded handler
    // scales the Y axis with it.
    FSessionCount = sessions;
    FStartTick = 0;
    FLastTick = 0;
    // ShowTestStatus tests this flag first. Were it still true from the previous run, the log
    // would report a finished test instead of sessions being created.
    TestFinished = false;
    TestCancelled = false;
    pnlExec->show();
    setRunning(true);
    chtPerform->append(0, 0);
    ShowTestStatus();
    const int interval = spnTime->value() * 1000;
    // No spacing becomes a 1 ms tick, so the sessions start in quick succession while the event
    // loop keeps running. Any chosen spacing is at least 1000 ms, which is how TimerSessionTimer
    // tells the two cases apart. The first session also waits for one tick.
    TimerSession->setInterval(interval == 0 ? 1 : interval);
    TimerSession->start();
}

// Starts one session per tick. After the last one a further tick finds Started equal to
// FSessionCount, stops this timer and makes sure the statistics timer runs.
void TfrmDBTest::TimerSessionTimer()
{
    if (!FRun)
        return;
    if (FRun->Started < FSessionCount) {
        const int index = FRun->Started;
        auto *thread = new TktThread(FRun, index);
        const std::shared_ptr<TDBTestRun> run = FRun;
        // The captured run is compared with FRun when the signal arrives, so a late signal from a
        // thread of an earlier run does not touch the current one.
        connect(thread, &TktThread::SessionDone, this, [this, run] {
            if (run == FRun)
                sessionDone();
        });
        connect(thread, &TktThread::ErrorRecorded, this, [this, run] {
            if (run == FRun)
                reportError();
        });
        FThreads.append(thread);
        ++FRun->Started;
        thread->start();
        // With spacing, the clock starts with the first session, since creating them all may take
        // long: ten sessions at 5 seconds need 45 seconds from first to last. Without spacing, it
        // starts below, once all have been started.
        if (index == 0 && TimerSession->interval() > 1) {
            FStartTick = tick();
            TimerStat->start();
        }
        return;
    }
    if (FStartTick == 0)
        FStartTick = tick();
    TimerStat->start();
    TimerSession->stop();
}

void TfrmDBTest::sessionDone()
{
    // The count is read by the statistics tick; a finished run updates at once.
    if (!TestFinished && FinishedCount() >= FSessionCount && TimerStat->isActive())
        TimerStatTimer();
}

// Shows the run's first error and cancels the test, unless errors are to be ignored. The enabled
// cancel button stands for a run in progress: cancelling disables it, so errors that arrive
// afterwards open no further message.
void TfrmDBTest::reportError()
{
    if (chkError->isChecked() || !FRun || FRun->FirstError().isEmpty() || !btnCancel->isEnabled())
        return;
    ShowMessageBox(FRun->FirstError(), MB_OK);
    btnCancelClick();
}

void TfrmDBTest::TimerStatTimer()
{
    // The end time is frozen once the run has ended, so the elapsed time no longer grows.
    if (!TestFinished && !TestCancelled)
        FLastTick = tick();
    // The integer division drops the fraction: 2350 ms is plotted at 2.
    chtPerform->append(double((FLastTick - FStartTick) / 1000), FinishedCount());
    ShowTestStatus();
    if (FinishedCount() >= FSessionCount) {
        TimerStat->stop();
        // Set before the status is shown again, as the second call must print the completion text;
        // with the timer stopped and the flag unset it would print the session-creation text.
        TestFinished = true;
        setRunning(false);
        ShowTestStatus();
        updateActions();
    }
}

// Stops both timers first, so no new session is started and no sample is taken, and then cancels
// the running statements. FLastTick keeps its last value, which becomes the elapsed time shown for
// the cancelled run.
void TfrmDBTest::btnCancelClick()
{
    TimerSession->stop();
    TimerStat->stop();
    for (TktThread *thread : FThreads)
        thread->CancelStatement();
    TestFinished = true;
    TestCancelled = true;
    setRunning(false);
    ShowTestStatus();
    updateActions();
}

void TfrmDBTest::ShowTestStatus()
{
    // Whole percent, rounded down: 3 of 8 sessions give 37. Without sessions the bar stays at 0,
    // which avoids a division by zero.
    pgsProc->setValue(FSessionCount > 0 ? FinishedCount() * 100 / FSessionCount : 0);
    QStringList lines;
    if (TestFinished)
        lines << (TestCancelled ? u"負荷テストを中断しました。"_s : u"負荷テストが完了しました。"_s);
    else if (!TimerStat->isActive()) {
        txtLog->SetReadOnly(false);
        txtLog->SetText(u"セッション作成中…"_s);
        txtLog->SetReadOnly(true);
        return;
    } else {
        lines << u"負荷テスト実行中..."_s;
        FLastTick = tick();
    }
    const qint64 seconds = FStartTick == 0 ? 0 : (FLastTick - FStartTick) / 1000;
    QString connected;
    // Without spacing the entered count is shown as it is, which also avoids dividing by zero.
    // Otherwise the number is estimated from the elapsed time, not counted: 12 seconds at a
    // spacing of 5 give 2, capped at the session count.
    if (spnTime->value() == 0)
        connected = txtSesCount->text();
    else
        connected = QString::number(std::min<qint64>(FSessionCount, qint64(seconds / double(spnTime->value()))));
    lines << kRule << u"経過時間         : "_s + QString::number(seconds) + u"秒"_s
          << u"接続セッション数 : "_s + connected << u"  うち処理完了数 : "_s + QString::number(FinishedCount())
          << kRule;
    // The log is read-only for the user, so the lock is lifted just for the replacement of its
    // text.
    txtLog->SetReadOnly(false);
    txtLog->SetText(lines.join(u"\r\n"_s));
    txtLog->SetReadOnly(true);
}
