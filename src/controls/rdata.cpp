// The result frame: running the host's statement, the tool strip and menus, the
// column-width file, the frame's cell drawing and its commands on the whole result.
#include "controls/rdata.h"

#include "controls/gridclip.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktimages.h"
#include "core/ktmdichild.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"
#include "platform/colors.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbsqltext.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

using rdata::WaitCursor;

namespace {

constexpr int kStripWidth = 24;

// The tool strip's page scroller: the strip keeps the height of all its buttons, so that
// none goes behind the bar's overflow arrow; a frame lower than that scrolls the strip,
// the scroller widening by its scroll bar while the bar shows.
class TStripScroller : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void resizeEvent(QResizeEvent *Event) override
    {
        QScrollArea::resizeEvent(Event);
        fit();
    }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // Buttons shown or hidden change the strip's height.
        if (Watched == widget() && Event->type() == QEvent::LayoutRequest)
            fit();
        return QScrollArea::eventFilter(Watched, Event);
    }

private:
    void fit()
    {
        QWidget *strip = widget();
        if (!strip)
            return;
        const int full = strip->sizeHint().height();
        if (strip->minimumHeight() != full)
            strip->setMinimumHeight(full);
        const int wanted = kStripWidth + (full > height() ? verticalScrollBar()->sizeHint().width() : 0);
        if (width() != wanted)
            setFixedWidth(wanted);
    }
};

TValueDialogs &valueDialogs()
{
    static TValueDialogs dialogs;
    return dialogs;
}

// Colours in the stored $00BBGGRR form.
constexpr quint32 StripeColor = 0x00CCFFFF; // pale yellow
constexpr quint32 NullColor = 0x00FF0000;   // blue
const QString NullText = QStringLiteral("(NULL)");

bool isByteKind(TFieldType kind)
{
    return kind == ftBytes || kind == ftVarBytes || kind == ftBlob;
}

bool isTextKind(TFieldType kind)
{
    switch (kind) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

} // namespace

void SetValueDialogs(TValueDialogs dialogs)
{
    valueDialogs() = std::move(dialogs);
}

TResultHost *FindResultHost(const QWidget *widget)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto *host = dynamic_cast<TResultHost *>(w))
            return host;
        if (qobject_cast<TktMDIChild *>(w) || w->isWindow())
            return nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------- construction

TfraData::TfraData(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("fraData"));
    dsrTableData = new TDataSource(this);
    dsrTableData->setObjectName(QStringLiteral("dsrTableData"));
    qryData = new TDBQuery(this);
    qryData->setObjectName(QStringLiteral("qryData"));
    qryData->SetUpdateMode(upWhereKeyOnly);
    qryLob = new TDBQuery(this);
    qryLob->setObjectName(QStringLiteral("qryLob"));
    qryLob->SetUpdateMode(upWhereAll);
    qryTemp = new TDBQuery(this);
    qryTemp->setObjectName(QStringLiteral("qryTemp"));
    qryTemp->SetUpdateMode(upWhereAll);
    dsrTableData->SetDataSet(qryData);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    tolLeft = rdata::newToolStrip(this);
    scrButton = new TStripScroller(this);
    scrButton->setObjectName(QStringLiteral("scrButton"));
    scrButton->setFixedWidth(kStripWidth);
    scrButton->setFrameShape(QFrame::NoFrame);
    scrButton->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrButton->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrButton->setWidget(tolLeft);
    scrButton->setWidgetResizable(true);
    outer->addWidget(scrButton);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    grdData1 = new TktDBGridV(this);
    grdData1->setObjectName(QStringLiteral("grdData1"));
    grdData2 = new TktDBGridH(this);
    grdData2->setObjectName(QStringLiteral("grdData2"));
    lblFetchState = new QLabel(this);
    lblFetchState->setObjectName(QStringLiteral("lblFetchState"));
    lblFetchState->setVisible(false);
    right->addWidget(grdData1);
    right->addWidget(grdData2);
    right->addWidget(lblFetchState);
    outer->addLayout(right);

    dtpInputDate = new QDateTimeEdit(this);
    dtpInputDate->setObjectName(QStringLiteral("dtpInputDate"));
    dtpInputDate->setCalendarPopup(true);
    // Every year the overlay can show; a value outside is not opened in it.
    dtpInputDate->setTimeSpec(Qt::UTC);
    dtpInputDate->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    dtpInputDate->setVisible(false);
    dtpInputDate->installEventFilter(this);

    btnUpdate = rdata::addStripButton(tolLeft, "btnUpdate", QStringLiteral("結果を編集可能にする"), 88, true);
    btnGridType = rdata::addStripButton(tolLeft, "btnGridType", QStringLiteral("出力方向変更"), 87);
    btnExcel = rdata::addStripButton(tolLeft, "btnExcel", QStringLiteral("結果をExcelファイルに出力する"), 44);
    btnCopy = rdata::addStripButton(tolLeft, "btnCopy", QStringLiteral("結果をクリップボードに出力する"), 21);
    tolLeft->addSeparator();
    btnIns = rdata::addStripButton(tolLeft, "btnIns", QStringLiteral("レコードの挿入"), 39);
    btnDel = rdata::addStripButton(tolLeft, "btnDel", QStringLiteral("レコードの削除"), 40);
    tolLeft->addSeparator();
    btnFirst = rdata::addStripButton(tolLeft, "btnFirst", QString(), 37);
    btnPrev = rdata::addStripButton(tolLeft, "btnPrev", QString(), 35);
    btnNext = rdata::addStripButton(tolLeft, "btnNext", QString(), 36);
    btnLast = rdata::addStripButton(tolLeft, "btnLast", QString(), 38);

    popRecord = new QMenu(this);
    popRecord->setObjectName(QStringLiteral("popRecord"));
    const auto action = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnuIns = action(popRecord, "mnuIns", QStringLiteral("レコードの挿入(&I)"));
    mnuCopy = action(popRecord, "mnuCopy", QStringLiteral("レコードのコピー(&C)"));
    mnuPaste = action(popRecord, "mnuPaste", QStringLiteral("レコードの貼り付け(&V)"));
    mnuDel = action(popRecord, "mnuDel", QStringLiteral("レコードの削除(&D)"));
    popColumn = new QMenu(this);
    popColumn->setObjectName(QStringLiteral("popColumn"));
    mnuSort = action(popColumn, "mnuSort", QStringLiteral("並び替え(&S)"));
    mnugroup = popColumn->addMenu(QStringLiteral("集計情報を表示(&T)"));
    mnugroup->setObjectName(QStringLiteral("mnugroup"));
    mnuCount = action(mnugroup, "mnuCount", QStringLiteral("件数(&C)"));
    mnuSum = action(mnugroup, "mnuSum", QStringLiteral("合計(&S)"));
    mnuAverage = action(mnugroup, "mnuAverage", QStringLiteral("平均(&A)"));
    mnuMax = action(mnugroup, "mnuMax", QStringLiteral("最大(&M)"));
    mnuMin = action(mnugroup, "mnuMin", QStringLiteral("最小(&N)"));

    connect(btnUpdate, &QToolButton::clicked, this, &TfraData::btnUpdateClick);
    connect(btnGridType, &QToolButton::clicked, this, &TfraData::btnGridTypeClick);
    connect(btnExcel, &QToolButton::clicked, this, &TfraData::btnExcelClick);
    connect(btnCopy, &QToolButton::clicked, this, &TfraData::btnCopyClick);
    connect(btnIns, &QToolButton::clicked, this, &TfraData::btnInsClick);
    connect(btnDel, &QToolButton::clicked, this, &TfraData::btnDelClick);
    connect(btnFirst, &QToolButton::clicked, this, [this] { navigate(0); });
    connect(btnPrev, &QToolButton::clicked, this, [this] { navigate(1); });
    connect(btnNext, &QToolButton::clicked, this, [this] { navigate(2); });
    connect(btnLast, &QToolButton::clicked, this, [this] { navigate(3); });
    connect(mnuIns, &QAction::triggered, this, &TfraData::btnInsClick);
    connect(mnuDel, &QAction::triggered, this, &TfraData::btnDelClick);
    connect(mnuCopy, &QAction::triggered, this, [this] { VisibleGrid()->CopyToClipboard(); });
    connect(mnuPaste, &QAction::triggered, this, [this] {
        TktDBGrid *grid = VisibleGrid();
        grid->PasteRecords(ClipRecords(QGuiApplication::clipboard()->mimeData()));
    });
    connect(mnuSort, &QAction::triggered, this, [this] {
        SortBy(GridType() ? SelectedColumn : SelectedRow);
    });
    connect(mnuCount, &QAction::triggered, this, [this] { Aggregate(agCount); });
    connect(mnuSum, &QAction::triggered, this, [this] { Aggregate(agSum); });
    connect(mnuAverage, &QAction::triggered, this, [this] { Aggregate(agAverage); });
    connect(mnuMax, &QAction::triggered, this, [this] { Aggregate(agMax); });
    connect(mnuMin, &QAction::triggered, this, [this] { Aggregate(agMin); });
    connect(dtpInputDate, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) {
        TDBField *f = FDateOpened.Field;
        // Enter tells its value again, changed or not: only a change is written.
        if (!qryData->Active() || !dtpInputDate->isVisible() || !f || value == FDateOpened.Held)
            return;
        try {
            qryData->Edit();
            FDateOpened.Written = true;
            FDateOpened.Held = value;
            if (f->DataType() == ftDate)
                f->SetValue(value.date());
            else
                f->SetAsDateTime(value);
        } catch (const std::exception &e) {
            VisibleGrid()->showError(e);
        }
    });
    connect(dtpInputDate, &QDateTimeEdit::editingFinished, this, [this] { closeDateOverlay(false); });

    const TDBGridOptions options = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator | dgColumnResize
        | dgColLines | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit | dgMultiSelect;
    for (TktDBGrid *grid : {static_cast<TktDBGrid *>(grdData1), static_cast<TktDBGrid *>(grdData2)}) {
        ApplyControlSettings(grid);
        grid->SetOptions(options);
        grid->OnTitleClick = [this](TColumn *item) { SortBy(item); };
        grid->OnDrawCell = [this, grid](QPainter &p, const QRect &r, int recNo, TColumn *item, bool lit) {
            drawCell(grid, p, r, recNo, item, lit);
        };
        grid->OnKeyDown = [this](QKeyEvent *event) { return gridKeyDown(event); };
        grid->OnDblClick = [this] { EditCellValue(); };
        grid->OnEditButtonClick = [this] { EditCellValue(); };
        grid->recordHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
        grid->fieldHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid->recordHeader(), &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint &pos) { showPopup(grid, pos, true); });
        connect(grid->fieldHeader(), &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint &pos) { showPopup(grid, pos, false); });
    }
    grdData2->SetDefaultColWidth(64);

    btnUpdate->setEnabled(true);
    btnUpdate->setChecked(Option.UpdateMode);
    btnGridTypeClick();
    // After the grids' own reactions, which lay their columns out anew.
    connect(qryData, &TDBQuery::activeChanged, this, [this](bool active) {
        // Rows read anew: by whichever window opened them, in the transaction open now.
        // What was said under the rows belongs to them: a new read or the rows put away
        // takes it along.
        FUndoneNote.clear();
        FStopTold = false;
        if (active) {
            FTransaction.reset();
            noteTransaction();
        }
        qryDataAfterOpenClose();
    });
    // A write of the user's (a post, a deletion) belongs to the transaction it ran in.
    connect(qryData, &TDBQuery::stateChanged, this, [this] {
        if (qryData->State() == dsBrowse)
            noteTransaction();
    });
    // Whatever asked for the write (a key, a button, a click, a value dialog's record left),
    // the user is told what the server holds of it now.
    connect(qryData, &TDBQuery::recordWritten, this, [this] {
        if (frmMain && frmMain->stsMain)
            frmMain->stsMain->SetPanelText(2, EditWrittenStatusText(m_connection), false);
    });
    connect(qryData, &TDBQuery::dataSetChanged, this, [this] {
        noteTransaction();
        updateFetchState();
        if (qryData->KeyLookupPending() && qryData->FetchedAll())
            scheduleKeyLookup();
    });
    // The first rows come before the catalog reads for the result's key.
    qryData->SetDeferKeyLookup(true);
    m_arrivals = new QTimer(this);
    m_arrivals->setSingleShot(true);
    connect(m_arrivals, &QTimer::timeout, this, &TfraData::readArrived);
    // Whoever closes the result (a re-sort, the host going), the widths are kept first.
    connect(qryData, &TDBQuery::aboutToClose, this, &TfraData::qryDataBeforeClose);
    qryDataAfterOpenClose();
}

TfraData::~TfraData()
{
    try {
        if (qryData->Active())
            qryDataBeforeClose();
    } catch (...) {
        // the widths are a convenience; the frame goes either way
    }
    // The queries close as the frame's children go, after this destructor: by then the
    // frame and its grids are half taken down, so nothing may hear of it.
    for (TDBQuery *query : {qryData, qryLob, qryTemp})
        query->disconnect();
}

void TfraData::SetConnection(TDBConnection *connection)
{
    m_connection = connection;
    qryData->SetConnection(connection);
    qryLob->SetConnection(connection);
    qryTemp->SetConnection(connection);
}

void TfraData::SetSQL(const QString &sql)
{
    FSQL = sql;
    FSort.clear();
    FDesc = false;
}

TktDBGrid *TfraData::VisibleGrid() const
{
    return FGridType ? static_cast<TktDBGrid *>(grdData1) : static_cast<TktDBGrid *>(grdData2);
}

// ---------------------------------------------------------------- host contract

const TResultHost &TfraData::host() const
{
    // A window that says nothing of itself.
    class TPlainHost final : public TResultHost {};
    static const TPlainHost plain;
    const TResultHost *found = FindResultHost(this);
    return found ? *found : plain;
}

// ---------------------------------------------------------------- prepare and open

bool TfraData::RereadConfirmed(bool runsAgain)
{
    if (!frmMain)
        return true;
    if (!runsAgain || !qryData->Active())
        return frmMain->RereadConfirmed(this);
    return frmMain->RereadConfirmed(this, {qryData});
}

void TfraData::Prepare()
{
    // Whatever the host reads the rows again for, an edit not posted is not lost unasked.
    if (!RereadConfirmed())
        Abort();
    WaitCursor wait;
    qryData->Close();
    qryData->SetSQL(SortedStatement(FSQL, FSort, FDesc));
    const bool readOnly = !btnUpdate->isChecked();
    qryData->SetReadOnly(readOnly);
    SetGridsReadOnly(readOnly);
}

void TfraData::SetGridsReadOnly(bool readOnly)
{
    for (TktDBGrid *grid : {static_cast<TktDBGrid *>(grdData1), static_cast<TktDBGrid *>(grdData2)}) {
        if (readOnly)
            grid->SetOptions(grid->Options() & ~TDBGridOptions(dgEditing | dgAlwaysShowEditor));
        else
            grid->SetOptions(grid->Options() | dgEditing | dgAlwaysShowEditor);
    }
}

void TfraData::Open()
{
    // The rows the user sees and edits are read in the user's transaction, also where an
    // editor's own reads around it take another road. A table's or a view's rows shown (at
    // opening, again after a rollback) begin no transaction of the user's, though: where the
    // user commits by hand the first change of them does.
    const TDBConnection::TUsersWork users(m_connection);
    std::optional<TDBConnection::TWithoutBegin> shown;
    if (host().ShowsRelation())
        shown.emplace(m_connection);
    WaitCursor wait;
    FUndoneNote.clear();
    qryData->Prepare();
    QString limit;
    if (host().ShowsRelation()) {
        limit = host().RowLimit();
        if (!limit.trimmed().isEmpty()) {
            QList<TDBParam> params;
            for (int i = 0; i < qryData->ParamCount(); ++i)
                params << qryData->Params(i);
            qryData->SetSQL(LimitedStatement(qryData->SQL(), limit));
            for (int i = 0; i < params.size() && i < qryData->ParamCount(); ++i)
                qryData->Params(i) = params[i];
        }
        if (m_connection)
            m_connection->ExecSQL(QStringLiteral("SET CLIENT_ENCODING TO ") + QuoteLiteral(Option.CharacterSet));
    }
    // Esc stops a long fetch; the rows read so far stay.
    qryData->SetFetchProgress([](qsizetype) { return !IsEscapePressed(); });
    // A table's rows may be many: another statement on the session stops their reading
    // rather than first taking them all into memory, and the page says so. A view whose
    // routines may write is read to its end instead: a stop would undo what they wrote.
    if (host().ShowsRelation()) {
        qryData->SetStopWhenOvertaken(true);
        qryData->SetLearnWrites(true);
    }
    qryData->Open();
    // Only rows still to come can be stopped: the catalog is asked only then.
    if (host().ShowsRelation() && !qryData->FetchedAll())
        qryData->SetStopWhenOvertaken(!qryData->MayWrite());
    updateFetchState();
    if (host().ShowsRelation()) {
        const QString text = qryData->SQL();
        const qsizetype from = 7;
        const qsizetype to = text.indexOf(QStringLiteral(" FROM "));
        if (to > from) {
            const QStringList pieces = text.mid(from, to - from).trimmed().split(u',');
            const int shown = VisibleGrid()->FieldItemCount();
            if (shown < pieces.size())
                ShowMessageBox(QStringLiteral("表示できないデータ型を持つ列が存在するため、\n\r対象列は表示されません。"),
                               MB_OK | MB_ICONINFORMATION);
        }
    }
}

void TfraData::noteTransaction()
{
    if (m_connection && m_connection->InTransaction())
        FTransaction = m_connection->TransactionSerial();
}

void TfraData::TransactionUndone()
{
    if (!qryData->Active() || !m_connection || !FTransaction)
        return;
    // Only the transaction that ended (a rollback counted it as ended; a lost one was never
    // counted) can have given the rows values the server does not hold.
    const bool lost = !m_connection->Connected();
    if (*FTransaction + (lost ? 0 : 1) != m_connection->TransactionSerial())
        return;
    // A relation's rows stand for what the table holds, and cannot be read again without
    // the connection: they go. A statement's result stays for the user to look at.
    const bool dropped = lost && host().ShowsRelation();
    // Put away first: the note is of the rows that went.
    if (dropped)
        qryData->Close();
    if (dropped)
        FUndoneNote = QStringLiteral("データベースとの接続が切断されたため、表示していた行を消しました。"
                                     "コミットしていない変更はデータベースに保存されていません。");
    else if (lost)
        FUndoneNote = QStringLiteral("データベースとの接続が切断され、この結果を読んだトランザクションは取り消されました。"
                                     "表示している値には、データベースに保存されていない変更が含まれている可能性があります。");
    else
        FUndoneNote = QStringLiteral("この結果を読んだトランザクションはロールバックされました。表示している値には、"
                                     "取り消された変更が含まれている可能性があります（読み直すと現在の値を表示します）。");
    updateFetchState();
}

QString TfraData::stoppedNote(bool inStatusBar) const
{
    if (!qryData->Active() || !qryData->FetchStopped() || !(qryData->StopCancelled() || qryData->StopCommitted())
        || !qryData->MayWrite())
        return {};
    const QString caption = inStatusBar ? host().ResultCaption(*this) : QString();
    const QString what = !inStatusBar        ? QStringLiteral("この文")
                         : caption.isEmpty() ? QStringLiteral("結果の文")
                                             : QStringLiteral("「%1」の文").arg(caption);
    if (qryData->StopCommitted())
        return StoppedCommittedText(what);
    const bool pending = m_connection && m_connection->Connected()
        && m_connection->TransactionStatus() == TDBTxStatus::InTransaction;
    return StoppedReadText(what, pending);
}

QString TfraData::StoppedStatus() const
{
    return stoppedNote(true);
}

void TfraData::updateFetchState()
{
    const bool stopped = qryData->Active() && qryData->FetchStopped();
    lblFetchState->setVisible(stopped || !FUndoneNote.isEmpty());
    if (!stopped) {
        lblFetchState->setText(FUndoneNote);
        return;
    }
    const bool lost = qryData->Connection() && !qryData->Connection()->Connected();
    const QString undone = stoppedNote(false);
    lblFetchState->setText(
        (lost ? QStringLiteral("結果の読み込みを %1 件で止めました。データベースとの接続が切断されたため、残りの行は読み込まれていません。")
              : QStringLiteral("結果の読み込みを %1 件で止めました。残りの行は読み込まれていません。"))
            .arg(qryData->RecordCount())
        + (undone.isEmpty() ? QString() : u'\n' + undone)
        + (FUndoneNote.isEmpty() ? QString() : u'\n' + FUndoneNote));
    // Said once in the status bar too, where the user looks after a stop.
    if (!undone.isEmpty() && !std::exchange(FStopTold, true) && frmMain && frmMain->stsMain)
        frmMain->stsMain->SetPanelText(2, StoppedStatus());
}

void TfraData::updateWritable()
{
    const bool writable = qryData->Active() && qryData->CanModify();
    btnIns->setEnabled(writable);
    btnDel->setEnabled(writable);
    mnuIns->setEnabled(writable);
    mnuDel->setEnabled(writable);
    mnuPaste->setEnabled(writable);
}

void TfraData::scheduleKeyLookup()
{
    if (m_keyLookupQueued || !qryData->KeyLookupPending())
        return;
    m_keyLookupQueued = true;
    QTimer::singleShot(0, this, &TfraData::lookUpKey);
}

void TfraData::lookUpKey()
{
    m_keyLookupQueued = false;
    // Rows still streaming are not read ahead for it: the lookup follows their end, or
    // the first edit asks for it.
    if (!qryData->KeyLookupPending() || !qryData->FetchedAll() || (m_connection && m_connection->Busy()))
        return;
    try {
        qryData->LookUpKey();
    } catch (const EDBError &) {
        return; // the edit that needs the key says what went wrong
    }
    updateWritable();
    // The SQL window's switch goes back up for a result it cannot write, as after a run.
    if (!qryData->CanModify() && btnUpdate->isChecked() && host().ReleasesEditSwitch()) {
        btnUpdate->setChecked(false);
        SetGridsReadOnly(true);
    }
    for (TktDBGrid *grid : {static_cast<TktDBGrid *>(grdData1), static_cast<TktDBGrid *>(grdData2)})
        grid->viewport()->update();
}

void TfraData::readArrived()
{
    // Its last records may still be on their way: they are looked for again shortly, never
    // waited for, so that a slow statement holds up nothing on screen.
    constexpr int AgainMs = 20;
    try {
        if (qryData->Active() && qryData->ReadArrived())
            m_arrivals->start(AgainMs);
    } catch (const EDBError &) {
        // the next read of the result reports it
    }
}

void TfraData::qryDataAfterOpenClose()
{
    const bool open = qryData->Active();
    for (QToolButton *b : {btnCopy, btnFirst, btnPrev, btnNext, btnLast})
        b->setEnabled(open);
    for (QAction *a : {mnuSort, mnuCount, mnuSum, mnuAverage, mnuMax, mnuMin, mnuCopy})
        a->setEnabled(open);
    mnugroup->setEnabled(open);
    updateWritable();
    updateFetchState();
    if (!open)
        return;
    scheduleKeyLookup();
    m_arrivals->start(0);
    for (int i = 0; i < qryData->FieldCount(); ++i) {
        TDBField *f = qryData->Fields(i);
        if (f->DataType() == ftBytes || ((f->DataType() == ftOraBlob || f->DataType() == ftOraClob)
                                         && !host().MayEdit(TValueKind::LargeObject)))
            f->SetReadOnly(true);
    }
    grdData1->RebuildLayout();
    grdData2->RebuildLayout();
    if (grdData1->FieldItemCount() < 100)
        restoreWidths();
    for (TktDBGrid *grid : {static_cast<TktDBGrid *>(grdData1), static_cast<TktDBGrid *>(grdData2)})
        for (TColumn *c : grid->FieldItems()) {
            const TFieldType kind = c->Field ? c->Field->DataType() : ftUnknown;
            if (isTextKind(kind) || kind == ftBlob || kind == ftOraBlob || kind == ftOraClob || kind == ftDate
                || kind == ftDateTime || kind == ftTimeStamp)
                c->ButtonStyle = cbsEllipsis;
        }
}

QString TfraData::widthFileName() const
{
    return Option.TempDir + StripFileNameChars(FTableName) + QStringLiteral(".ini");
}

void TfraData::restoreWidths()
{
    const int limit = grdData1->fontMetrics().horizontalAdvance(QString(Option.DataColWidthV, u'A'));
    QHeaderView *header = grdData1->horizontalHeader();
    const QList<TColumn *> columns = grdData1->FieldItems();
    const bool keepsWidths = host().KeepsColumnWidths() && !FTableName.isEmpty();
    std::unique_ptr<QSettings> file;
    if (keepsWidths) {
        QDir().mkpath(Option.TempDir);
        file = std::make_unique<QSettings>(widthFileName(), QSettings::IniFormat);
    }
    for (int pos = int(columns.size()) - 1; pos >= 0; --pos) {
        TColumn *c = columns[pos];
        const int logical = header->logicalIndex(pos);
        int width = c->Width;
        const int stored = file ? file->value(QStringLiteral("COLWIDTH_V/") + c->DisplayCaption(), 0).toInt() : 0;
        if (stored >= 1)
            width = stored;
        else
            width = std::min(width, limit);
        c->Width = width;
        header->resizeSection(logical, width);
    }
    if (file) {
        const int all = file->value(QStringLiteral("COLWIDTH_H/(ALL)"), 0).toInt();
        if (all > 0)
            grdData2->SetDefaultColWidth(all);
    }
}

void TfraData::qryDataBeforeClose()
{
    if (!qryData->Active() || !host().KeepsColumnWidths() || FTableName.isEmpty() || grdData1->FieldItemCount() >= 100)
        return;
    QDir().mkpath(Option.TempDir);
    QSettings file(widthFileName(), QSettings::IniFormat);
    QHeaderView *header = grdData1->horizontalHeader();
    const QList<TColumn *> columns = grdData1->FieldItems();
    for (int pos = 0; pos < columns.size(); ++pos)
        file.setValue(QStringLiteral("COLWIDTH_V/") + columns[pos]->DisplayCaption(),
                      header->sectionSize(header->logicalIndex(pos)));
    file.setValue(QStringLiteral("COLWIDTH_H/(ALL)"), grdData2->DefaultColWidth());
    file.sync();
}

// ---------------------------------------------------------------- switches

// Prepare builds the statement anew and drops the values its parameters had.
void TfraData::reopenWithSameParams()
{
    QList<TDBParam> params;
    for (int i = 0; i < qryData->ParamCount(); ++i)
        params << qryData->Params(i);
    Prepare();
    for (int i = 0; i < params.size() && i < qryData->ParamCount(); ++i)
        qryData->Params(i) = params[i];
    Open();
}

void TfraData::btnUpdateClick()
{
    if (!qryData->Active())
        return;
    if (!RereadConfirmed(true)) {
        const QSignalBlocker block(btnUpdate);
        btnUpdate->setChecked(!btnUpdate->isChecked());
        return;
    }
    // The switch says at once whether the result can be written.
    qryData->SetDeferKeyLookup(false);
    const auto deferAgain = qScopeGuard([this] { qryData->SetDeferKeyLookup(true); });
    reopenWithSameParams();
    if (btnUpdate->isChecked() && !qryData->CanModify()) {
        ShowMessageBox(QStringLiteral("この結果セットには書き込み出来ません。"), MB_OK | MB_ICONWARNING);
        btnUpdate->setChecked(false);
        for (TktDBGrid *grid : {static_cast<TktDBGrid *>(grdData1), static_cast<TktDBGrid *>(grdData2)})
            grid->SetOptions(grid->Options() & ~TDBGridOptions(dgEditing | dgAlwaysShowEditor));
    }
}

void TfraData::btnGridTypeClick()
{
    FGridType = !FGridType;
    grdData1->setVisible(FGridType);
    grdData2->setVisible(!FGridType);
    grdData1->SetDataSource(dsrTableData);
    grdData2->SetDataSource(dsrTableData);
}

void TfraData::SortBy(TColumn *item)
{
    // The rows are sorted by the server, which runs the statement again.
    if (!qryData->Active() || !item || !RereadConfirmed(true))
        return;
    TktDBGrid *grid = VisibleGrid();
    // The sort key is the column's place in the statement's result.
    int index = -1;
    for (int i = 0; i < qryData->FieldCount(); ++i)
        if (qryData->Fields(i) == item->Field)
            index = i;
    if (index < 0)
        index = grid->PositionOf(item);
    const QString key = QString::number(index + 1);
    const QString oldSort = FSort;
    const bool oldDesc = FDesc;
    if (FSort != key) {
        FSort = key;
        FDesc = false;
    } else {
        FDesc = !FDesc;
    }
    // Inside the user's transaction the sort is a unit of its own: a sort the server
    // refuses must not abort the transaction, the user's work and the rows with it.
    try {
        TktDBForm::RunOwnUnit(qryData->Connection(), [this] {
            try {
                reopenWithSameParams();
            } catch (...) {
                // The refused query's cursor goes with the unit.
                qryData->Close();
                throw;
            }
        });
    } catch (const std::exception &e) {
        // A sort the server refuses (or that fails on the way) leaves the rows as they
        // were sorted before, read again, and says why.
        FSort = oldSort;
        FDesc = oldDesc;
        try {
            reopenWithSameParams();
        } catch (const std::exception &) {
            // The first error is the one the user asked about.
        }
        grid->showError(e);
    }
}

void TfraData::navigate(int how)
{
    if (!qryData->Active())
        return;
    VisibleGrid()->Selection().Clear();
    try {
        switch (how) {
        case 0:
            qryData->First();
            break;
        case 1:
            qryData->Prior();
            break;
        case 2:
            qryData->Next();
            break;
        default:
            qryData->Last();
            break;
        }
    } catch (const std::exception &e) {
        VisibleGrid()->showError(e);
    }
}

void TfraData::btnInsClick()
{
    if (!qryData->Active())
        return;
    TktDBGrid *grid = VisibleGrid();
    grid->Selection().Clear();
    try {
        qryData->Insert();
    } catch (const std::exception &e) {
        grid->showError(e);
    }
    // The new record is typed into next: the keys go to its grid, not to the button.
    grid->setFocus(Qt::OtherFocusReason);
}

void TfraData::showPopup(TktDBGrid *grid, const QPoint &pos, bool recordMenu)
{
    if (!btnUpdate->isVisible() && isVisible())
        return;
    QHeaderView *header = recordMenu ? grid->recordHeader() : grid->fieldHeader();
    if (!recordMenu) {
        const int logical = header->logicalIndexAt(pos);
        TColumn *item = nullptr;
        const QList<TColumn *> items = grid->FieldItems();
        if (logical >= 0) {
            const int position = header->visualIndex(logical);
            item = grid->ItemAt(position);
        }
        if (!item && !items.isEmpty())
            item = items.first();
        if (grid == grdData1)
            SelectedColumn = item;
        else
            SelectedRow = item;
    }
    (recordMenu ? popRecord : popColumn)->popup(header->mapToGlobal(pos));
}

// ---------------------------------------------------------------- cells

void TfraData::drawCell(TktDBGrid *grid, QPainter &painter, const QRect &rect, int recNo, TColumn *item,
                        bool highlighted)
{
    TDBField *f = item ? item->Field : nullptr;
    if (!f)
        return;
    QColor back = highlighted ? grid->HighlightColor() : grid->palette().color(QPalette::Base);
    QColor fore = highlighted ? grid->HighlightTextColor() : grid->palette().color(QPalette::Text);
    bool redraw = false;
    if (Option.AddStripe && !highlighted && recNo % 2 == 1) {
        back = ColorFromStored(StripeColor);
        fore = Qt::black;
        redraw = true;
    }
    const TFieldType kind = f->DataType();
    const bool isNull = f->IsNullAt(recNo);
    const int mode = grid->Transposed() ? Option.DataShowMode : 0;
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    bool own = true;
    if (kind == ftOraBlob || kind == ftOraClob) {
        text = f->DisplayTextAt(recNo).toUpper();
        align = mode == 2 ? Qt::AlignRight : Qt::AlignLeft;
    } else if (isNull) {
        text = NullText;
        if (!highlighted)
            fore = ColorFromStored(NullColor);
        align = mode == 2 ? Qt::AlignRight : Qt::AlignLeft;
    } else if (isByteKind(kind)) {
        text = FieldValueText(*f, recNo);
    } else if (mode == 1 || mode == 2) {
        text = f->DisplayTextAt(recNo);
        align = mode == 2 ? Qt::AlignRight : Qt::AlignLeft;
    } else if (IsNumericKind(kind)) {
        text = f->AsStringAt(recNo);
        if (text.startsWith(u'.'))
            text.prepend(u'0');
        else if (text.startsWith(QStringLiteral("-.")))
            text.insert(1, u'0');
        align = Qt::AlignRight;
    } else if (kind == ftMemo || kind == ftWideMemo || kind == ftLongWord) {
        text = f->AsStringAt(recNo);
    } else {
        own = redraw;
        text = f->DisplayTextAt(recNo);
        align = item->Alignment;
    }
    if (own)
        grid->DrawCellText(painter, rect, text, align, back, fore);
}

bool TfraData::gridKeyDown(QKeyEvent *event)
{
    if (btnUpdate->isChecked() && (event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_0) {
        SetFieldNull();
        return true;
    }
    return false;
}

void TfraData::SetFieldNull()
{
    TDBField *f = VisibleGrid()->SelectedField();
    if (!qryData->Active() || !f)
        return;
    try {
        qryData->Edit();
        f->Clear();
    } catch (const std::exception &e) {
        VisibleGrid()->showError(e);
    }
}

void TfraData::EditCellValue()
{
    TktDBGrid *grid = VisibleGrid();
    TDBField *f = grid->SelectedField();
    TColumn *item = grid->ItemAt(grid->SelectedIndex());
    if (!qryData->Active() || !f || !item)
        return;
    const TFieldType kind = f->DataType();
    const bool mayWrite = btnUpdate->isChecked() && qryData->CanModify();
    try {
        // What the user typed in the cell is the value the editors open on: taken into the
        // field first, as leaving the cell takes it.
        grid->UpdateData();
        if (isTextKind(kind) && item->ButtonStyle == cbsEllipsis) {
            if (!valueDialogs().ShowMemo)
                return;
            scrButton->setFocus();
            const auto refocus = qScopeGuard([grid] { grid->setFocus(); });
            const QString shown = IsMemoKind(kind) ? f->AsString() : f->DisplayText();
            const bool wasNull = f->IsNull();
            QString text = shown;
            bool isNull = wasNull;
            const bool readOnly = !host().MayEdit(TValueKind::LongText) || !mayWrite;
            if (valueDialogs().ShowMemo(*this, text, isNull, readOnly) && !readOnly) {
                // OK on the text as it was shown leaves the record alone.
                if (isNull == wasNull && (isNull || text == shown))
                    return;
                qryData->Edit();
                if (isNull)
                    f->Clear();
                else
                    f->SetAsString(text);
            }
            return;
        }
        if (kind == ftDate || kind == ftDateTime || kind == ftTimeStamp) {
            if (!host().MayEdit(TValueKind::DateTime) || !mayWrite)
                return;
            openDateOverlay(grid, f);
            return;
        }
        if (kind == ftVarBytes || kind == ftBlob) {
            if (!valueDialogs().ShowLob)
                return;
            const bool readOnly = !host().MayEdit(TValueKind::ByteString) || !mayWrite;
            QByteArray value;
            if (!valueDialogs().ShowLob(*this, *f, value, readOnly) || readOnly)
                return;
            // A value that comes back as it was leaves the record alone: editing it would
            // still write the record.
            if (value.isEmpty() ? f->IsNull() : (!f->IsNull() && value == f->AsBytes()))
                return;
            qryData->Edit();
            if (value.isEmpty())
                f->Clear();
            else
                f->SetAsBytes(value);
        }
    } catch (const std::exception &e) {
        grid->showError(e);
    }
}

void TfraData::openDateOverlay(TktDBGrid *grid, TDBField *f)
{
    const QString shown = f->DisplayText().trimmed();
    const QString format = shown.size() > Option.DateFormat.size()
        ? Option.DateFormat + u' ' + Option.TimeFormat
        : Option.DateFormat;
    const QString server = f->AsString();
    const std::optional<QDateTime> value = f->IsNull()
        ? QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC)
        : DateValueInFormat(f->DataType(), server, format, dtpInputDate->minimumDate(), dtpInputDate->maximumDate());
    if (!value) {
        // Shown in the overlay, the value would change before the user changed anything.
        ShowMessageBox(QStringLiteral("この値（%1）は日付の入力欄ではそのまま表せないため、入力欄では編集できません。\n"
                                      "値を変えるときは、セルに直接入力してください。")
                           .arg(server),
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    FDateOpened = {f, qryData->State() != dsBrowse, f->IsNull(), server, false, *value, *value};
    const QRect cell = grid->GetCellRect(qryData->RecNo(), grid->SelectedIndex());
    const QPoint topLeft = grid->viewport()->mapTo(this, cell.topLeft());
    dtpInputDate->setGeometry(topLeft.x(), topLeft.y() + 1, cell.width() + 1, cell.height() + 2);
    {
        QSignalBlocker block(dtpInputDate);
        dtpInputDate->setDisplayFormat(format);
        dtpInputDate->setDateTime(*value);
    }
    dtpInputDate->setVisible(true);
    dtpInputDate->raise();
    dtpInputDate->setFocus();
}

void TfraData::closeDateOverlay(bool restore)
{
    if (!dtpInputDate->isVisible())
        return;
    const TDateOpened opened = std::exchange(FDateOpened, {});
    // Hidden first: hiding ends the editing, and its end must not write again.
    dtpInputDate->setVisible(false);
    VisibleGrid()->setFocus();
    // A value changed and changed back (a section stepped up and down, a digit typed
    // again) is the value it was: the field goes back to the server's text of it. A NULL
    // value has no date the overlay showed, so any date left there is the user's.
    if (!opened.WasNull && opened.Held == opened.Shown)
        restore = true;
    if (!restore || !opened.Written || !qryData->Active())
        return;
    try {
        if (!opened.WasEditing)
            qryData->Cancel();
        else if (opened.WasNull)
            opened.Field->Clear();
        else
            opened.Field->SetAsString(opened.Text);
    } catch (const std::exception &e) {
        VisibleGrid()->showError(e);
    }
}

bool TfraData::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == dtpInputDate && dtpInputDate->isVisible()
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        // Esc belongs to the overlay while it is open, before any shortcut of the window;
        // Tab leaves it as a click elsewhere does (the picker's sections are stepped with
        // Left and Right), rather than walking its sections.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                closeDateOverlay(key == Qt::Key_Escape);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------- deletion

void TfraData::btnDelClick()
{
    if (!qryData->Active())
        return;
    if (ShowMessageBox(QStringLiteral("レコードを削除しますか？"), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    TktDBGrid *grid = VisibleGrid();
    try {
        if (grid->Selection().Count() > 0) {
            {
                WaitCursor wait;
                grid->Selection().Delete();
            }
            qryData->Close();
            qryData->Open();
        } else {
            qryData->Delete();
        }
    } catch (const std::exception &e) {
        grid->showError(e);
    }
}
