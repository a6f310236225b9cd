// The wait-event report's range, its two lists and their loads.
#include "monitor/feventlist.h"

#include "connection/fobject.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "monitor/waitstatesql.h"
#include "platform/db/dbquery.h"
#include "relations/fobjeditor.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QSplitter>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds a report window with a time range at the top, the counted wait events in lstEvent and the
// statements behind the chosen event in lstQuery. A load fills the upper list through
// LoadEventList, and a change of row or selection then fills the lower one through
// lstEventSelectItem. Both run on the one query object qryEventList, so each closes it before
// setting its SQL and again on leaving. BindRange has to follow SetSQL, because it fills
// parameters of the statement just set, and chkAllTime decides both which SQL is built and whether
// there is a range to bind.
constexpr int kRangeHours = 168;


} // namespace

TfrmEventList::TfrmEventList(TfrmObject *AOwner)
    : TfrmToolForm(AOwner, Title(), u"EVENTLIST"_s, 130)
{
    setObjectName(u"frmEventList"_s);
    qryEventList = Named(new TDBQuery(this), "qryEventList");
    BindQueries();
    actRefresh->setIcon(ObjectImage(16));
    actExit->setIcon(ObjectImage(42));
    AddStandardActions();

    auto *pnlTop = Named(new QWidget(this), "pnlTop");
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(4, 2, 4, 2);
    dtpEventDateSta = Named(new QDateEdit(pnlTop), "dtpEventDateSta");
    dtpEventTimeSta = Named(new QTimeEdit(pnlTop), "dtpEventTimeSta");
    dtpEventDateEnd = Named(new QDateEdit(pnlTop), "dtpEventDateEnd");
    dtpEventTimeEnd = Named(new QTimeEdit(pnlTop), "dtpEventTimeEnd");
    for (QDateEdit *d : {dtpEventDateSta, dtpEventDateEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy/MM/dd"_s);
    }
    for (QTimeEdit *t : {dtpEventTimeSta, dtpEventTimeEnd})
        t->setDisplayFormat(u"HH:mm:ss"_s);
    chkAllTime = Named(new QCheckBox(u"期間指定なし"_s, pnlTop), "chkAllTime");
    top->addWidget(new QLabel(u"表示対象期間"_s, pnlTop));
    top->addWidget(dtpEventDateSta);
    top->addWidget(dtpEventTimeSta);
    top->addWidget(new QLabel(u"～"_s, pnlTop));
    top->addWidget(dtpEventDateEnd);
    top->addWidget(dtpEventTimeEnd);
    top->addWidget(chkAllTime);
    top->addStretch(1);
    layout()->addWidget(pnlTop);

    auto *split = Named(new QSplitter(Qt::Vertical, this), "splitter");
    layout()->addWidget(split);
    lstEvent = NewReportList(split, "lstEvent", {{u"ﾃﾞｰﾀﾍﾞｰｽ名"_s, 0}, {u"待機イベント種別"_s, 0}, {u"待機イベント名"_s, 0}, {u"取得数"_s, 0}});
    for (const auto &[column, width] : {std::pair{0, 100}, {1, 200}, {2, 200}, {3, 80}})
        lstEvent->setColumnWidth(column, width);
    lstEvent->SetColumnAlignment(3, Qt::AlignRight);
    lstQuery = NewReportList(split, "lstQuery", {{u"クエリ"_s, 0}, {u"取得数"_s, 0}});
    lstQuery->SetColumnAlignment(1, Qt::AlignRight);

    const QDateTime now = QDateTime::currentDateTime();
    // The range starts as the 168 hours, or seven days, up to the moment of opening: opened on the
    // 10th at 14:30:00 it runs from the 3rd at 14:30:00. Both time fields take the same clock
    // value, only the dates differ.
    const QDateTime start = now.addSecs(-qint64(kRangeHours) * 3600);
    dtpEventDateSta->setDate(start.date());
    dtpEventTimeSta->setTime(now.time());
    dtpEventDateEnd->setDate(now.date());
    dtpEventTimeEnd->setTime(now.time());

    connect(chkAllTime, &QCheckBox::clicked, this, &TfrmEventList::chkAllTimeClick);
    // Every change of the selection lists the statements of the row concerned, the row
    // that loses the selection included.
    connect(lstEvent, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Current, QTreeWidgetItem *) {
        RunGuarded([this, Current] { lstEventSelectItem(Current); });
    });
    // Clearing the selection can leave the current item in place, and then currentItemChanged
    // stays quiet. This handler lists the statements of that still current row, and does nothing
    // while a row is selected.
    ConnectGuarded(lstEvent, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (lstEvent->selectedItems().isEmpty() && lstEvent->currentItem())
            lstEventSelectItem(lstEvent->currentItem());
    });
    SizeQueryColumns();
}

QString TfrmEventList::Title()
{
    return u"待機イベント情報 - "_s;
}

TfrmEventList *TfrmEventList::ShowWindow(TfrmObject *AOwner)
{
    // An empty result means that there are no samples to report on. The query is closed before the
    // message box opens, and Abort() leaves by an exception, so Create is not reached.
    const bool present = !AOwner->OpenSQL(WaitStatesPresentSQL())->Eof();
    AOwner->qryExec->Close();
    if (!present) {
        ShowMessageBox(u"edb_wait_states_dataがpublicスキーマに存在しない為、\r\n表示する事が出来ません。"_s,
                       MB_OK | MB_ICONWARNING);
        Abort();
    }
    return Create<TfrmEventList>(AOwner);
}

bool TfrmEventList::OffersConnection(const TktDBForm *Form) const
{
    // A null form is refused before its fields are read.
    return Form && OffersWaitStates(Form->g_bPostgresPlus, Form->DBVer);
}

void TfrmEventList::chkAllTimeClick()
{
    // Only the pickers change here, and they keep their values while disabled. The new choice
    // takes effect with the next load of either list.
    const bool ranged = !chkAllTime->isChecked();
    for (QWidget *picker : {static_cast<QWidget *>(dtpEventDateSta), static_cast<QWidget *>(dtpEventTimeSta),
                            static_cast<QWidget *>(dtpEventDateEnd), static_cast<QWidget *>(dtpEventTimeEnd)})
        picker->setEnabled(ranged);
}

void TfrmEventList::LoadData()
{
    // LoadEventList blocks the signals of lstEvent, so the statements of the previous load have to
    // be removed here.
    lstQuery->clear();
    LoadEventList();
}

void TfrmEventList::BindRange()
{
    // The SQL for all recorded time was chosen by the same flag, and no range is bound to it.
    if (chkAllTime->isChecked())
        return;
    qryEventList->ParamByName(u"DateSta"_s)
        .SetAsDateTime(QDateTime(dtpEventDateSta->date(), dtpEventTimeSta->time()));
    qryEventList->ParamByName(u"DateEnd"_s)
        .SetAsDateTime(QDateTime(dtpEventDateEnd->date(), dtpEventTimeEnd->time()));
}

void TfrmEventList::LoadEventList()
{
    // Without this, clear() could report a changed current item, and lstEventSelectItem would take
    // over the shared query in the middle of this load.
    const QSignalBlocker quiet(lstEvent);
    lstEvent->setUpdatesEnabled(false);
    // Runs when the query fails too, so the list does not stay frozen. It is declared after the
    // blocker and therefore ends first, while the signals are still held back.
    const auto shown = qScopeGuard([this] {
        qryEventList->Close();
        lstEvent->setUpdatesEnabled(true);
    });
    lstEvent->clear();
    qryEventList->Close();
    qryEventList->SetSQL(WaitEventListSQL(chkAllTime->isChecked()));
    BindRange();
    qryEventList->Open();
    for (; !qryEventList->Eof(); qryEventList->Next()) {
        auto *item = new QTreeWidgetItem(lstEvent);
        // The fields go into the columns by position. lstEventSelectItem later reads columns 0 and
        // 2 of these rows as its parameters, so a change of the field order has to be followed
        // there.
        for (int i = 0; i < 4; ++i)
            item->setText(i, qryEventList->Fields(i)->AsString());
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    lstEvent->Sort();
}

void TfrmEventList::lstEventSelectItem(QTreeWidgetItem *Item)
{
    lstQuery->setUpdatesEnabled(false);
    const auto shown = qScopeGuard([this] {
        qryEventList->Close();
        lstQuery->setUpdatesEnabled(true);
    });
    lstQuery->clear();
    // Without an item the lower list simply stays empty, and the guard above still switches its
    // painting on again.
    if (!Item)
        return;
    qryEventList->Close();
    qryEventList->SetSQL(WaitEventQueriesSQL(chkAllTime->isChecked()));
    // The database name and the event name identify the row; the event type in column 1 is not
    // passed on.
    qryEventList->ParamByName(u"db_name"_s).SetAsString(Item->text(0));
    qryEventList->ParamByName(u"wait_event"_s).SetAsString(Item->text(2));
    BindRange();
    qryEventList->Open();
    for (; !qryEventList->Eof(); qryEventList->Next()) {
        auto *item = new QTreeWidgetItem(lstQuery, {qryEventList->Fields(0)->AsString(),
                                                    qryEventList->Fields(1)->AsString()});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TfrmEventList::resizeEvent(QResizeEvent *Event)
{
    TfrmToolForm::resizeEvent(Event);
    SizeQueryColumns();
}

void TfrmEventList::SizeQueryColumns()
{
    // The statement column takes the window width less 149 pixels, of which 80 are for the count
    // column: a width of 800 gives 651, and below 229 the floor of 80 holds.
    lstQuery->setColumnWidth(0, std::max(80, width() - 149));
    lstQuery->setColumnWidth(1, 80);
}
