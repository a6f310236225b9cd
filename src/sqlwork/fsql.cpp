// The SQL window around its run: construction, the connection box and the caption,
// following the set of connections, the layout, files, the parameter grid's events and
// the completion request of the editor.
#include "sqlwork/fsql.h"

#include "connection/fobject.h"
#include "controls/cellmetrics.h"
#include "controls/ktflowlayout.h"
#include "controls/ktdbgrid.h"
#include "controls/ktgrid.h"
#include "controls/rdata.h"
#include "core/fmain.h"
#include "core/fmainwindows.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "core/fmainservices.h"
#include "sqlwork/fsqltext.h"
#include "sqlwork/ktsqlbld.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

TPlanFrameHooks &planHooks()
{
    static TPlanFrameHooks hooks;
    return hooks;
}

TCodeAssistHandler &codeAssistHandler()
{
    static TCodeAssistHandler handler;
    return handler;
}

TSQLHistoryHooks &historyHooks()
{
    static TSQLHistoryHooks hooks;
    return hooks;
}

const QString FileFilter = QStringLiteral(
    "SQLファイル(*.sql)|*.sql|テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*");

constexpr int SQLMinimum = 90;

} // namespace

void SetPlanFrameHooks(TPlanFrameHooks Hooks)
{
    planHooks() = std::move(Hooks);
}

TCodeAssistHandler SetCodeAssistHandler(TCodeAssistHandler Handler)
{
    TCodeAssistHandler previous = std::move(codeAssistHandler());
    codeAssistHandler() = std::move(Handler);
    return previous;
}

void SetSQLHistoryHooks(TSQLHistoryHooks Hooks)
{
    historyHooks() = std::move(Hooks);
}

const TPlanFrameHooks &PlanFrameHooks()
{
    return planHooks();
}

const TSQLHistoryHooks &SQLHistoryHooks()
{
    return historyHooks();
}

void RegisterSqlWindow()
{
    RegisterFrameWindow({TfrmSQL::staticMetaObject.className(), "actViewSQL", "SQL実行(&S)", catView, 10, wgView, 1,
                         false, wbTool, "", "ViewSQL", "Ctrl+S", weItems, okSQL, 13100, "", TWindowId::SQL, 1});
    RegisterWindowOpener(TfrmSQL::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (!Args.Form)
            return;
        TfrmSQL *window = TfrmSQL::Create(Args.Form);
        // A user command: the window takes its text and runs it.
        if (Args.Mode == 1) {
            window->txtSQL->SetText(Args.Text);
            window->actExecExecute();
        }
    });
}

// ---------------------------------------------------------------- construction

namespace {

// A Run disables the connection box until it ends. The style draws a box of each state
// and size once and keeps the picture: the first Run of a process drew it, and ran the
// drawing code for the first time, while the user waited for the rows. A hidden box of
// the same look, drawn off screen, has the picture made beforehand.
void PrepareDisabledLook(const QComboBox *Box)
{
    if (!Box || !Box->parentWidget() || Box->size().isEmpty())
        return;
    QComboBox like(Box->parentWidget());
    like.setAttribute(Qt::WA_DontShowOnScreen);
    like.setFont(Box->font());
    like.setEditable(Box->isEditable());
    like.addItem(Box->currentText());
    like.resize(Box->size());
    like.setEnabled(false);
    QImage scratch(Box->size() * Box->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(Box->devicePixelRatio());
    like.render(&scratch);
}

} // namespace

TfrmSQL *TfrmSQL::Create(TktDBForm *AOwner)
{
    auto *window = new TfrmSQL(AOwner);
    window->Show();
    window->txtSQL->setFocus();
    // What a process pays on its first result (the grid's fonts, the statement checks'
    // compiled patterns, the connection box drawn disabled) is paid while the new window
    // waits for its text instead.
    QTimer::singleShot(0, window, [window] {
        HoldsSeveralStatements(QStringLiteral("SELECT 1"));
        for (const TktDBGrid *grid : std::initializer_list<const TktDBGrid *>{window->fraData->grdData1, window->fraData->grdData2})
            grid->PrepareFonts();
        PrepareDisabledLook(window->cmbDBName);
    });
    return window;
}

TfrmSQL::TfrmSQL(TktDBForm *AOwner)
    : TktConnForm(frmMain ? static_cast<QObject *>(frmMain) : static_cast<QObject *>(AOwner), QStringLiteral("EXECSQL"),
                  2, kBoxShortFill)
{
    setObjectName(QStringLiteral("frmSQL"));
    setWindowTitle(QStringLiteral("SQL 実行"));
    setAcceptDrops(true);
    qrySQL = new TDBQuery(this);
    qrySQL->setObjectName(QStringLiteral("qrySQL"));
    createActions();
    createControls();
    CreateTaskButton();
    SetImageIndex(10);
    fraData->SetTableName(QStringLiteral("SQL"));
    FillConnections(AOwner);
    cmbDBNameSelect();
    txtSQL->setFocus();
}

TfrmSQL::~TfrmSQL()
{
    // The grids let go of the result queries before the frames go.
    clearResults();
}

void TfrmSQL::createActions()
{
    const auto make = [this](QAction *&action, const char *name, const QString &caption) {
        action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
    };
    make(actExec, "actExec", QStringLiteral("実行(&E)"));
    make(actPrev, "actPrev", QStringLiteral("前(&P)"));
    make(actNext, "actNext", QStringLiteral("次(&N)"));
    make(actLog, "actLog", QStringLiteral("履歴(&L)"));
    make(actOpen, "actOpen", QStringLiteral("開く"));
    make(actSave, "actSave", QStringLiteral("保存"));
    make(actExit, "actExit", QStringLiteral("終了(&X)"));
    connect(actExec, &QAction::triggered, this, [this] { actExecExecute(actExec); });
    connect(actOpen, &QAction::triggered, this, &TfrmSQL::actOpenExecute);
    connect(actSave, &QAction::triggered, this, &TfrmSQL::actSaveExecute);
    connect(actExit, &QAction::triggered, this, &TfrmSQL::CloseWindow);
    // The designer reads the editor again only when a text was loaded: a list closed
    // without a choice, or no entry further, leaves the user's text and design alone.
    connect(actPrev, &QAction::triggered, this, [this] {
        if (historyHooks().Prev && historyHooks().Prev(*this))
            textLoaded();
    });
    connect(actNext, &QAction::triggered, this, [this] {
        if (historyHooks().Next && historyHooks().Next(*this))
            textLoaded();
    });
    connect(actLog, &QAction::triggered, this, [this] {
        if (historyHooks().Log && historyHooks().Log(*this))
            textLoaded();
    });
    mnuSQL = AddMainMenu(new QMenu(QStringLiteral("SQL実行(&O)"), this));
    mnuSQL->setObjectName(QStringLiteral("mnuSQL"));
    mnuSQL->addActions({actExec, actPrev, actNext, actLog, actOpen, actSave});
}

void TfrmSQL::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolCmd->addActions({actExec, actPrev, actNext, actLog, actExit});
    // 終了 and the window's close button answer while a statement waits on the server, as
    // Esc does: they ask and cancel.
    FRun.AllowCloseDuringRun(tolCmd->widgetForAction(actExit));
    tolOption = new QToolBar(this);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolOption->addActions({actOpen, actSave});
    btnExplan = new QToolButton(tolOption);
    btnExplan->setObjectName(QStringLiteral("btnExplan"));
    btnExplan->setText(QStringLiteral("実行計画"));
    btnExplan->setToolTip(QStringLiteral("実行計画を表示します。"));
    btnExplan->setCheckable(true);
    btnShowDesign = new QToolButton(tolOption);
    btnShowDesign->setObjectName(QStringLiteral("btnShowDesign"));
    btnShowDesign->setText(QStringLiteral("SQLビルダ"));
    btnShowDesign->setToolTip(QStringLiteral("SQLビルダを表示します。"));
    btnShowDesign->setCheckable(true);
    tolOption->addWidget(btnShowDesign);
    connect(btnShowDesign, &QToolButton::clicked, this, &TfrmSQL::btnShowDesignClick);
    // Plans need the plan frame's unit.
    tolOption->addWidget(btnExplan)->setVisible(bool(planHooks().Create));
    connect(btnExplan, &QToolButton::clicked, this, &TfrmSQL::btnExplanClick);
    tolCmd->addSeparator();
    // The command bar, its sub-bar and the connection box share a row that wraps: in a
    // narrow window what does not fit goes onto a row below instead of behind the bar's
    // overflow arrow.
    pnlBar = new QWidget(this);
    pnlBar->setObjectName(QStringLiteral("pnlBar"));
    auto *barLayout = new TktFlowLayout(pnlBar);
    pnlName->setParent(pnlBar);
    barLayout->addWidget(tolCmd);
    barLayout->addWidget(tolOption);
    barLayout->addWidget(pnlName);
    layout->addWidget(pnlBar);

    splSQL = new QSplitter(Qt::Vertical, this);
    splSQL->setObjectName(QStringLiteral("splSQL"));
    splSQL->setChildrenCollapsible(false);
    pnlSQL = new QWidget(splSQL);
    pnlSQL->setObjectName(QStringLiteral("pnlSQL"));
    pnlSQL->setMinimumHeight(SQLMinimum);
    auto *sqlLayout = new QVBoxLayout(pnlSQL);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    splBuild = new QSplitter(Qt::Vertical, pnlSQL);
    splBuild->setObjectName(QStringLiteral("splBuild"));
    splBuild->setChildrenCollapsible(false);
    createDesigner(splBuild);
    splParam = new QSplitter(Qt::Horizontal, splBuild);
    splParam->setObjectName(QStringLiteral("splParam"));
    splParam->setChildrenCollapsible(false);
    txtSQL = new TktMemo(splParam);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    SQLDesign->SetSQLText(txtSQL);
    grdParam = new TktStringGrid(splParam);
    grdParam->setObjectName(QStringLiteral("grdParam"));
    grdParam->SetColCount(3);
    grdParam->SetRowCount(2);
    grdParam->SetFixedCols(0);
    grdParam->SetFixedRows(1);
    grdParam->SetOptions(grdParam->Options() | goEditing | goColSizing);
    grdParam->OnSelectCell = [this](TktStringGrid *, int ACol, int ARow, bool &CanSelect) {
        grdParamSelectCell(ACol, ARow, CanSelect);
    };
    grdParam->OnGetPickListitems = [this](TktStringGrid *, int ACol, int ARow, QStringList &Items) {
        grdParamGetPickListitems(ACol, ARow, Items);
    };
    grdParam->OnDrawCell = [this](TktStringGrid *grid, QPainter *canvas, int ACol, int ARow, const QRect &rect,
                                  QStyle::State) {
        // The names are labels, not input: drawn on the button face.
        if (ARow < grid->FixedRows() || ACol != 0)
            return;
        canvas->fillRect(rect, palette().button());
        canvas->setPen(palette().color(QPalette::WindowText));
        DrawCellLine(*canvas, rect, grid->Cells(ACol, ARow));
    };
    splParam->addWidget(txtSQL);
    splParam->addWidget(grdParam);
    splParam->setStretchFactor(0, 1);
    splBuild->addWidget(pnlBuild);
    splBuild->addWidget(splParam);
    splBuild->setStretchFactor(1, 1);
    sqlLayout->addWidget(splBuild);
    grdParam->hide();

    pagData = new QTabWidget(splSQL);
    pagData->setObjectName(QStringLiteral("pagData"));
    tabData = new QWidget(pagData);
    tabData->setObjectName(QStringLiteral("tabData"));
    auto *dataLayout = new QVBoxLayout(tabData);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    fraData = new TfraData(tabData);
    fraData->setObjectName(QStringLiteral("fraData"));
    dataLayout->addWidget(fraData);
    pagData->addTab(tabData, QStringLiteral("結果"));

    pagExplan = new QTabWidget(splSQL);
    pagExplan->setObjectName(QStringLiteral("pagExplan"));
    tabExplan = new QWidget(pagExplan);
    tabExplan->setObjectName(QStringLiteral("tabExplan"));
    auto *planLayout = new QVBoxLayout(tabExplan);
    planLayout->setContentsMargins(0, 0, 0, 0);
    if (planHooks().Create) {
        fraExplan = planHooks().Create(tabExplan);
        planLayout->addWidget(fraExplan);
    }
    pagExplan->addTab(tabExplan, QStringLiteral("実行計画"));
    pagExplan->hide();

    splSQL->addWidget(pnlSQL);
    splSQL->addWidget(pagData);
    splSQL->addWidget(pagExplan);
    splSQL->setStretchFactor(1, 1);
    splSQL->setStretchFactor(2, 1);
    layout->addWidget(splSQL, 1);

    // Statements of a run after its first SELECT that return no rows run on frames the
    // user never sees.
    FHiddenResults = new QWidget(this);
    FHiddenResults->setObjectName(QStringLiteral("pnlHiddenResults"));
    FHiddenResults->hide();

    txtSQL->OnChange = [this](TEditorCore *) {
        UpdateActions();
        SQLDesign->UpdateStale();
    };
    // Texts put into the editor by code change it without an edit event.
    auto *idle = new QTimer(this);
    idle->setObjectName(QStringLiteral("tmrUpdateActions"));
    idle->setInterval(200);
    connect(idle, &QTimer::timeout, this, &TfrmSQL::UpdateActions);
    idle->start();
    UpdateActions();
    resize(640, 480);
}

// Tab is the editor's indent and the grid's column step, Ctrl+Tab the frame's next window,
// and the frame's commands take the keys F1 to F10 and the Ctrl letters as the user
// assigns them: F12 is free in every one of them.
bool TfrmSQL::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key != Qt::Key_F12 || (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return TktConnForm::FormKeyDown(Key, Shift);
    QWidget *focus = QApplication::focusWidget();
    if (focus != txtSQL && !txtSQL->isAncestorOf(focus)) {
        txtSQL->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    auto *frame = pagData->isVisible() && pagData->currentWidget()
                      ? pagData->currentWidget()->findChild<TfraData *>()
                      : nullptr;
    if (TktDBGrid *grid = frame ? frame->VisibleGrid() : nullptr; grid && grid->isVisible())
        grid->setFocus(Qt::ShortcutFocusReason);
    return true;
}

int TfrmSQL::BarHeight() const
{
    return pnlBar->heightForWidth(width());
}

void TfrmSQL::UpdateActions()
{
    if (FRun.Running())
        return;
    actExec->setEnabled(actExecEnabled());
    UpdateDesignActions();
    const TEditorStrings *lines = txtSQL->Lines();
    actSave->setEnabled(lines->Count() > 1 || (lines->Count() == 1 && !lines->Get(0).isEmpty()));
}

void TfrmSQL::BeforeShow()
{
    TktForm::BeforeShow();
    const bool history = bool(historyHooks().Prev);
    actPrev->setEnabled(history);
    actNext->setEnabled(history);
    actLog->setEnabled(bool(historyHooks().Log));
}

bool TfrmSQL::actExecEnabled() const
{
    // Neither empty nor exactly one line end, read without building the whole text.
    const TEditorStrings *lines = txtSQL->Lines();
    const int count = lines->Count();
    if (count > 2)
        return true;
    for (int i = 0; i < count; ++i)
        if (!lines->Get(i).isEmpty())
            return true;
    return false;
}

// ---------------------------------------------------------------- connection box

QString TfrmSQL::connectionCaption(TktDBForm *Form, int Style) const
{
    return Form ? RecParamCaption(Form->RecParam(), Style) : QString();
}

void TfrmSQL::cmbDBNameSelect()
{
    TktDBForm *form = SelectedConnection();
    if (!form || FRun.Running())
        return;
    // Another connection puts the result away: an edit not posted in it is asked about first.
    if (form != OwnerForm() && frmMain && !frmMain->RereadConfirmed(this)) {
        FillConnections(OwnerForm());
        return;
    }
    SetOwnerForm(form);
    TDBConnection *session = form->MainConnection();
    for (TDBQuery *query : {fraData->qryData, fraData->qryLob, qrySQL}) {
        query->Close();
        query->SetConnection(session);
    }
    fraData->SetConnection(session);
    SQLDesign->SetDatabase(session);
    if (fraExplan && planHooks().Bind)
        planHooks().Bind(fraExplan, form);
    setWindowTitle(QStringLiteral("SQL 実行 - ") + connectionCaption(form, 0));
    SetTaskCaption(QStringLiteral("SQL 実行"), form);
}

bool TfrmSQL::StopRunForClose()
{
    return FRun.StopForClose();
}

void TfrmSQL::KeepUnsavedWork()
{
    if (!txtSQL->Modified() || !TRunControl::WriteHistory(txtSQL->Lines()->Text()).value_or(false))
        return;
    txtSQL->SetModified(false);
    FLog = 0;
}

// ---------------------------------------------------------------- layout

void TfrmSQL::LoadFormLayout()
{
    // A key that cannot be opened reads as the defaults.
    TktRegistry reg;
    reg.OpenKey(LayoutKey(), false);
    ReadWindowSize(reg, FrameWindow());
    // The designer's values are kept as they were stored.
    FShowBuild = reg.GetBool(QStringLiteral("ShowBuild"), false);
    FBuildHeight = reg.GetInteger(QStringLiteral("BuildHeight"), -1);
    FDesignHeight = reg.GetInteger(QStringLiteral("DesignHeight"), -1);
    const int available = std::max(height() - BarHeight(), SQLMinimum);
    const int base = available / 4;
    const int sqlHeight = std::clamp(reg.GetInteger(QStringLiteral("SQLHeight"), base), SQLMinimum, available);
    splSQL->setSizes({sqlHeight, std::max(available - sqlHeight, 1), 0});
    btnShowDesign->setChecked(FShowBuild);
    pnlBuild->setVisible(FShowBuild);
    const int buildHeight = std::clamp(FBuildHeight >= 0 ? FBuildHeight : 2 * base, 60, std::max(sqlHeight, 60));
    splBuild->setSizes({buildHeight, std::max(sqlHeight - buildHeight, 1)});
    const int designHeight = std::clamp(FDesignHeight >= 0 ? FDesignHeight : base, 60, std::max(buildHeight, 60));
    splDesign->setSizes({designHeight, std::max(buildHeight - designHeight, 1)});
    grdParam->hide();
}

void TfrmSQL::SaveFormLayout()
{
    TktRegistry reg;
    if (!reg.OpenKey(LayoutKey(), true))
        return;
    try {
        WriteWindowSize(reg, FrameWindow());
        FShowBuild = btnShowDesign->isChecked();
        if (FShowBuild) {
            FBuildHeight = pnlBuild->height();
            FDesignHeight = pnlDesign->height();
        }
        reg.WriteBool(QStringLiteral("ShowBuild"), FShowBuild);
        reg.WriteInteger(QStringLiteral("SQLHeight"), pnlSQL->height());
        if (FBuildHeight >= 0)
            reg.WriteInteger(QStringLiteral("BuildHeight"), FBuildHeight);
        if (FDesignHeight >= 0)
            reg.WriteInteger(QStringLiteral("DesignHeight"), FDesignHeight);
    } catch (const std::exception &) {
        // The layout is a convenience; a settings store that refuses it changes nothing.
    }
}

void TfrmSQL::FormCloseQuery(bool &CanClose)
{
    if (!FRun.CloseQuery()) {
        CanClose = false;
        return;
    }
    // A statement the close's question stopped stays said; the run's time goes.
    bool stopped = false;
    for (const QPointer<TfraData> &frame : std::as_const(fraDatas))
        stopped = stopped || (frame && !frame->StoppedStatus().isEmpty());
    fraData->grdData1->SetDataSource(nullptr);
    fraData->grdData2->SetDataSource(nullptr);
    if (frmMain && frmMain->stsMain && !stopped)
        frmMain->stsMain->SetPanelText(2, QString());
}

void TfrmSQL::resizeEvent(QResizeEvent *e)
{
    TktForm::resizeEvent(e);
    SetPlanHeaderWidths();
}

void TfrmSQL::SetPlanHeaderWidths()
{
    if (fraExplan && planHooks().SetHeaderWidths)
        planHooks().SetHeaderWidths(fraExplan, {width() - 329, 100, 80, 80});
}

void TfrmSQL::btnExplanClick()
{
    const bool plan = btnExplan->isChecked();
    pagData->setVisible(!plan);
    pagExplan->setVisible(plan);
    if (plan)
        SetPlanHeaderWidths();
    txtSQL->CloseCodeAssist();
}

void TfrmSQL::WMKtRolledBack(TktDBForm *Form)
{
    if (Form != OwnerForm())
        return;
    for (TfraData *result : findChildren<TfraData *>())
        result->TransactionUndone();
}

void TfrmSQL::WMKtCodeAssist(TEditor *sender, int x, int y)
{
    Q_UNUSED(sender);
    RunCodeAssist(MakeCodeAssistRequest(txtSQL, this, qrySQL, x, y, OwnerForm()));
}

void RunCodeAssist(const TCodeAssistRequest &Request)
{
    if (codeAssistHandler())
        codeAssistHandler()(Request);
}

// ---------------------------------------------------------------- files

void TfrmSQL::actOpenExecute()
{
    const QStringList names = QFileDialog::getOpenFileNames(this, QString(), Option.FileDir, QtFileFilter(FileFilter));
    if (!names.isEmpty())
        LoadFiles(names);
}

void TfrmSQL::LoadFiles(const QStringList &FileNames)
{
    if (FRun.Running())
        return;
    QStringList sorted = FileNames;
    sorted.sort();
    // Every file is read before the editor changes, so a file that cannot be read, or
    // one the user declines to open as read, leaves the text the user had. The editor
    // splits the text at CR LF, CR and LF itself, so the files' texts go to it as they
    // are, each ending with a line break of its own kind: a large file is split once, not
    // split, joined and split again.
    QString text;
    bool lastEnded = true;
    try {
        for (const QString &name : sorted) {
            QString file;
            if (!ReadUserTextFile(name, file, TTextFileUse::Open, GetFileEncoding()))
                return;
            if (file.isEmpty())
                continue;
            lastEnded = file.endsWith(u'\n') || file.endsWith(u'\r');
            const QString end = lastEnded ? QString() : FirstLineEnd(file);
            if (text.isEmpty())
                text = std::move(file);
            else
                text += file;
            text += end;
        }
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    // The editor's split meets every line end: what a save writes back is learned there,
    // not in a walk of its own over a text that may be large.
    QStringList lineEnds;
    txtSQL->Lines()->SetText(text, &lineEnds);
    FFileLineEnds = FileLineEnds(lineEnds, lastEnded);
    txtSQL->EmptyUndoBuffer();
    txtSQL->SetRowCol(0, 0);
    textLoaded();
}

void TfrmSQL::actSaveExecute()
{
    const QString name = QFileDialog::getSaveFileName(this, QString(), Option.FileDir + QStringLiteral("Script.sql"),
                                                      QtFileFilter(FileFilter));
    if (name.isEmpty())
        return;
    if (SaveToFile(name))
        ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

bool TfrmSQL::SaveToFile(const QString &FileName)
{
    try {
        return SaveUserTextFile(FileName, txtSQL->Lines()->ToStringList(), FFileLineEnds, GetFileEncoding(), false);
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
}

void TfrmSQL::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfrmSQL::dropEvent(QDropEvent *e)
{
    const QStringList names = LocalFileNames(e->mimeData());
    if (names.isEmpty())
        return;
    e->acceptProposedAction();
    LoadFiles(names);
}

// ---------------------------------------------------------------- parameter grid

void TfrmSQL::grdParamSelectCell(int ACol, int ARow, bool &CanSelect)
{
    Q_UNUSED(ARow);
    CanSelect = true;
    TGridOptions options = grdParam->Options();
    if (ACol == 0) {
        grdParam->SetEditorMode(false);
        options &= ~TGridOptions(goEditing);
    } else {
        options |= goEditing;
    }
    grdParam->SetOptions(options);
}

void TfrmSQL::grdParamGetPickListitems(int ACol, int ARow, QStringList &Items)
{
    Q_UNUSED(ARow);
    if (ACol != 2)
        return;
    if (L_tstrTypLst.isEmpty()) {
        if (auto *object = qobject_cast<TfrmObject *>(OwnerForm())) {
            QStringList names;
            try {
                object->GetDataType(names, 0);
            } catch (const std::exception &) {
                // Without the server's list the grid offers the names it binds.
                names.clear();
            }
            for (const QString &name : std::as_const(names)) {
                bool known = false;
                FieldTypeOfTypeName(name, &known);
                if (known)
                    L_tstrTypLst.append(name);
            }
        }
        if (L_tstrTypLst.isEmpty())
            for (const TBindTypeName &entry : BindTypeNames())
                L_tstrTypLst.append(QString::fromLatin1(entry.Name));
    }
    Items = L_tstrTypLst;
}
