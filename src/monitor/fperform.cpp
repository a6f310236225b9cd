// The performance statistics window's tabs, their loads, the snapshot columns and the
// snapshot commands.
#include "monitor/fperform.h"

#include "connection/fobject.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ktdialog.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "monitor/fstatlist.h"
#include "monitor/gridoutput.h"
#include "monitor/perfstatsql.h"
#include "monitor/statsnapshot.h"
#include "platform/db/dbquery.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Columns of the database list before the snapshots.
enum TDbStatColumn { dcNo, dcName, dcValue, dcFirstLog };

// The description is kept on the dcNo cell under this role; LoadDbStat writes it there and the
// handler that fills txtHint reads it back.
constexpr int kDescriptionRole = Qt::UserRole + 1;
constexpr int kDescribedImage = 118;
// Used twice: as the starting value of the count field, and as the fallback when the settings hold
// no LogCount.
constexpr int kDefaultLogCount = 10;

// Uniform row heights let Qt skip measuring each row, which holds only as long as every row is one
// text line of the same height.
TktListView *reportList(QWidget *Parent, const char *Name)
{
    TktListView *list = TfrmToolForm::NewReportList(Parent, Name);
    list->setUniformRowHeights(true);
    return list;
}

// The layout has to stay a QVBoxLayout, since LoadData casts a tab's layout to that type to insert
// the search panel above the list.
QWidget *statTab(QTabWidget *Pages, const char *Name, const QString &Caption)
{
    auto *tab = Named(new QWidget(Pages), Name);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Pages->addTab(tab, Caption);
    return tab;
}

// The output file's base name by tab.
const char *const kOutputNames[] = {"DBSTAT", "TBLIOSTAT", "TBLACSTAT", "IDXIOSTAT", "IDXACSTAT"};

} // namespace

TfrmPerform::TfrmPerform(TfrmObject *AOwner)
    : TfrmToolForm(AOwner, Title(), u"PERFORM"_s, 107)
{
    setObjectName(u"frmPerform"_s);
    // One query object serves every load in this window, so each load closes it before opening the
    // next statement and again when it ends.
    qryStat = Named(new TDBQuery(this), "qryStat");
    BindQueries();

    actRefresh->setIcon(ObjectImage(131));
    actExit->setIcon(ObjectImage(42));
    actLog = Named(new QAction(ObjectImage(18), u"履歴(&L)"_s, this), "actLog");
    actSave = Named(new QAction(ObjectImage(18), u"データベース統計の保存(&S)"_s, this), "actSave");
    actDelete = Named(new QAction(ObjectImage(41), u"履歴の削除(&D)"_s, this), "actDelete");
    actOutput = Named(new QAction(ObjectImage(36), u"出力(&O)"_s, this), "actOutput");
    actExcel = Named(new QAction(ObjectImage(44), u"Excel出力(&E)"_s, this), "actExcel");
    ConnectGuarded(actSave, &QAction::triggered, this, [this] { SaveExecute(false); });
    ConnectGuarded(actDelete, &QAction::triggered, this, &TfrmPerform::actDeleteExecute);
    ConnectGuarded(actExcel, &QAction::triggered, this, &TfrmPerform::actExcelExecute);
    popLog = Named(new QMenu(this), "popLog");
    popLog->addActions({actSave, actDelete});

    tolCmd->addAction(actRefresh);
    btnLog = AddDropDownButton(tolCmd, actLog, popLog, "btnLog");
    btnOutput = AddOutputButton(actOutput, popOutput, {actExcel});
    for (QToolButton *b : {btnLog, btnOutput})
        b->setToolButtonStyle(tolCmd->toolButtonStyle());
    AddExitButton();
    tolCmd->addSeparator();
    auto *pnlLog = Named(new QWidget(tolCmd), "pnlLog");
    auto *logLayout = new QHBoxLayout(pnlLog);
    logLayout->setContentsMargins(4, 0, 4, 0);
    lblLogCount = Named(new QLabel(u"履歴数"_s, pnlLog), "lblLogCount");
    txtLogCount = Named(new TktNumEdit(pnlLog), "txtLogCount");
    txtLogCount->setMaximumWidth(50);
    txtLogCount->SetValueInt(kDefaultLogCount);
    chkInc = Named(new QCheckBox(u"増分値表示"_s, pnlLog), "chkInc");
    logLayout->addWidget(lblLogCount);
    logLayout->addWidget(txtLogCount);
    logLayout->addWidget(chkInc);
    pnlLog->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    AddBarPanel(pnlLog);
    AddBarPanel(pnlName);
    // The box is connected through clicked, which Qt emits for the user's action but not for
    // setChecked. The constructor and SaveExecute can therefore set the box without starting a
    // load.
    ConnectGuarded(chkInc, &QCheckBox::clicked, this, [this] { Reload(this); });

    pagStat = Named(new QTabWidget(this), "pagStat");
    layout()->addWidget(pagStat);
    // The order of the tabs is an index elsewhere: ActiveList, kOutputNames and the kinds table in
    // LoadData all follow it, so a tab that is added or moved needs the same change in all three.
    tabDbStat = statTab(pagStat, "tabDbStat", u"ﾃﾞｰﾀﾍﾞｰｽ統計"_s);
    tabTblIoSTAT = statTab(pagStat, "tabTblIoSTAT", u"ﾃｰﾌﾞﾙIO統計"_s);
    tabTblAcStat = statTab(pagStat, "tabTblAcStat", u"ﾃｰﾌﾞﾙｱｸｾｽ統計"_s);
    tabIdxIoSTAT = statTab(pagStat, "tabIdxIoSTAT", u"ｲﾝﾃﾞｯｸｽIO統計"_s);
    tabIdxAcStat = statTab(pagStat, "tabIdxAcStat", u"ｲﾝﾃﾞｯｸｽｱｸｾｽ統計"_s);

    // A single search panel serves all tabs. It starts out as a child of the window, and LoadData
    // moves it into the tab being loaded.
    pnlFind = Named(new QWidget(this), "pnlFind");
    auto *findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(0, 0, 0, 0);
    txtFind = Named(new TktStrEdit(pnlFind), "txtFind");
    txtFind->WantReturns = false;
    btnFind = Named(new QToolButton(pnlFind), "btnFind");
    btnFind->setToolTip(u"検索"_s);
    btnFind->setIcon(ObjectImage(23));
    findLayout->addWidget(txtFind, 1);
    findLayout->addWidget(btnFind);
    ConnectGuarded(btnFind, &QToolButton::clicked, this, [this] { Reload(this); });
    ConnectGuarded(txtFind, &QLineEdit::returnPressed, this, [this] { Reload(this); });

    auto *split = Named(new QSplitter(Qt::Vertical, tabDbStat), "splDbStat");
    tabDbStat->layout()->addWidget(split);
    lstDbStat = reportList(split, "lstDbStat");
    lstDbStat->setHeaderLabels({u"No."_s, u"項目名"_s, u"現在値"_s});
    lstDbStat->setColumnWidth(dcNo, 60);
    lstDbStat->setColumnWidth(dcName, 280);
    lstDbStat->setColumnWidth(dcValue, 150);
    lstDbStat->SetColumnAlignment(dcValue, Qt::AlignRight);
    lstDbStat->header()->setStretchLastSection(false);
    txtHint = Named(new TktMemo(split), "txtHint");
    txtHint->SetReadOnly(true);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    // When there is no current item, Item is null and the hint is emptied, so no description stays
    // behind from a row that is gone.
    connect(lstDbStat, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Item) {
        txtHint->SetReadOnly(false);
        txtHint->SetText(Item ? Item->data(dcNo, kDescriptionRole).toString() : QString());
        txtHint->SetReadOnly(true);
    });
    // The pairs hold the addresses of the list fields because the lists do not exist yet; the loop
    // below creates each one and stores it through its address. The names array runs in the same
    // order.
    const QList<std::pair<QWidget *, TktListView **>> tabs = {{tabTblIoSTAT, &lstTblIoStat},
                                                              {tabTblAcStat, &lstTblAcStat},
                                                              {tabIdxIoSTAT, &lstIdxIoStat},
                                                              {tabIdxAcStat, &lstIdxAcStat}};
    static const char *const names[] = {"lstTblIoStat", "lstTblAcStat", "lstIdxIoStat", "lstIdxAcStat"};
    for (int i = 0; i < int(tabs.size()); ++i) {
        *tabs[i].second = reportList(tabs[i].first, names[i]);
        tabs[i].first->layout()->addWidget(*tabs[i].second);
    }

    // The history count and the increments must be known before the first load.
    TktRegistry reg;
    if (reg.OpenKey(RegRoot + u"\\GUI\\PERFORM"_s, true)) {
        // A stored count below 1 comes up as 1. With no stored value the default of 10 is used.
        txtLogCount->SetValueInt(std::max(1, reg.GetInteger(u"LogCount"_s, kDefaultLogCount)));
        chkInc->setChecked(reg.GetBool(u"Inc"_s, chkInc->isChecked()));
    }
    pagStat->setCurrentWidget(tabDbStat);
    // Connected only after the first tab has been made current, so building the window does not
    // itself run tabChanged.
    connect(pagStat, &QTabWidget::currentChanged, this, &TfrmPerform::tabChanged);
}

QString TfrmPerform::Title()
{
    return u"パフォーマンス情報 - "_s;
}

// The search text is cleared first so that a filter typed on one tab is not applied to the next
// one. Clearing does not emit returnPressed, so the list is loaded once. The signal is connected
// with plain connect, which is why the reload is wrapped in RunGuarded here.
void TfrmPerform::tabChanged()
{
    txtFind->clear();
    RunGuarded([this] { Reload(this); });
}

// The snapshot functions get this name to find, date and save the files. Without a connection it
// is empty.
QString TfrmPerform::ShownDatabase() const
{
    return Connection() ? Connection()->ConnectionParam(u"Database"_s) : QString();
}

TktListView *TfrmPerform::ActiveList() const
{
    const QList<TktListView *> lists = {lstDbStat, lstTblIoStat, lstTblAcStat, lstIdxIoStat, lstIdxAcStat};
    // If no tab is current the index is -1, and value() then falls back to the database list
    // instead of reading out of range.
    return lists.value(pagStat->currentIndex(), lstDbStat);
}

// Loads only the tab that is showing. The history controls belong to the database tab and the
// search panel to the other four, so both are switched here before either kind of load starts.
void TfrmPerform::LoadData()
{
    const bool database = pagStat->currentWidget() == tabDbStat;
    lblLogCount->setVisible(database);
    txtLogCount->setVisible(database);
    chkInc->setVisible(database);
    actLog->setEnabled(database);
    QWidget *tab = pagStat->currentWidget();
    // Inserting the panel into another layout also changes its parent, so this is done only when
    // the tab differs from the one that holds it. Position 0 puts it above the list.
    if (pnlFind->parentWidget() != tab) {
        static_cast<QVBoxLayout *>(tab->layout())->insertWidget(0, pnlFind);
        setTabOrder(pnlFind, tab);
    }
    if (database) {
        // On the database tab the panel is squeezed to height 0 and disabled, so its edit field
        // cannot take the keyboard focus while it is out of sight.
        pnlFind->setEnabled(false);
        pnlFind->setFixedHeight(0);
        LoadDbStat();
        return;
    }
    pnlFind->setEnabled(true);
    pnlFind->setFixedHeight(24);
    // Qt hides a widget whose parent changes, so the panel is shown explicitly before its edit
    // field gets the focus.
    pnlFind->setVisible(true);
    txtFind->setFocus();
    // A search text of blanks alone counts as no filter.
    const QString find = txtFind->text().trimmed();
    const int index = pagStat->currentIndex();
    static const TObjectStat kinds[] = {osTableIo, osTableAccess, osIndexIo, osIndexAccess};
    // The database tab, index 0, has already returned, so tabs 1 to 4 map to entries 0 to 3: the
    // index access tab, 4, takes kinds[3].
    LoadObjectStat(ActiveList(), kinds[index - 1], find);
}

// The steps depend on each other: the history columns are laid out first, then the rows with the
// current values are added, then the snapshots fill their columns by row, and the increments come
// last because they need all the values in place.
void TfrmPerform::LoadDbStat()
{
    TfrmObject *conn = Connection();
    lstDbStat->setUpdatesEnabled(false);
    // Runs on every way out, an exception included, so the list never stays frozen and the query
    // never stays open.
    const auto shown = qScopeGuard([this] {
        qryStat->Close();
        lstDbStat->setUpdatesEnabled(true);
    });
    lstDbStat->clear();
    AddLogColumns(LogFiles());

    QStringList names;
    qryStat->Close();
    // The rows come from the columns the server's own view has, so the list follows the server
    // instead of a fixed set of names.
    qryStat->Open(StatViewColumnsSQL(u"pg_stat_database"_s));
    for (; !qryStat->Eof(); qryStat->Next())
        names << qryStat->Fields(0)->AsString();
    qryStat->Close();
    qryStat->SetSQL(DatabaseStatSQL(conn->DBVer, conn->g_bPostgresPlus));
    qryStat->ParamByName(u"datname"_s).SetAsString(conn->DBName);
    qryStat->Open();
    // If the statement returns no row, the items are still listed, with empty values.
    const bool row = !qryStat->Eof();
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < int(names.size()); ++i) {
        // Each counter takes the value of the result column of its own name.
        const TDBField *field = row ? qryStat->FindField(names[i]) : nullptr;
        // The number is padded to three characters, so 7 becomes two blanks and a 7 and lines up
        // with 12.
        auto *item = new QTreeWidgetItem({u"%1"_s.arg(i + 1, 3), names[i], field ? field->AsString() : QString()});
        const QString description = StatItemDescription(names[i]);
        item->setData(dcNo, kDescriptionRole, description);
        if (!description.isEmpty())
            item->setIcon(dcNo, ObjectImage(kDescribedImage));
        items << item;
    }
    lstDbStat->addTopLevelItems(items);
    qryStat->Close();
    LoadLogValues();
    if (chkInc->isChecked())
        ShowIncrements();
}

void TfrmPerform::LoadObjectStat(TktListView *List, int Kind, const QString &Find)
{
    const auto kind = TObjectStat(Kind);
    List->setUpdatesEnabled(false);
    const auto shown = qScopeGuard([this, List] {
        qryStat->Close();
        List->setUpdatesEnabled(true);
    });
    List->clear();
    QStringList columns;
    qryStat->Close();
    qryStat->Open(StatViewColumnsSQL(ObjectStatView(kind)));
    for (; !qryStat->Eof(); qryStat->Next())
        columns << qryStat->Fields(0)->AsString();
    qryStat->Close();
    QStringList captions;
    for (const QString &column : columns)
        captions << ObjectStatCaption(kind, column);
    // The count is set explicitly because setHeaderLabels adds missing columns but does not remove
    // surplus ones left by an earlier load.
    List->setColumnCount(int(captions.size()));
    List->setHeaderLabels(captions);
    const int firstNumber = ObjectStatFirstNumber(kind);
    for (int i = 0; i < int(captions.size()); ++i) {
        List->setColumnWidth(i, 120);
        List->SetColumnAlignment(i, i >= firstNumber ? Qt::AlignRight : Qt::AlignLeft);
    }

    // The last argument asks for the filtered statement, and the kensaku parameter is bound under
    // the same condition; the two must stay in step. A search for abc is bound as %abc%.
    qryStat->SetSQL(ObjectStatSQL(kind, Connection()->DBVer, !Find.isEmpty()));
    if (!Find.isEmpty())
        qryStat->ParamByName(u"kensaku"_s).SetAsString(u"%"_s + Find + u"%"_s);
    qryStat->Open();
    // Each view column shows the result column of its name (-1: none, left empty).
    QList<int> source;
    // The positions are worked out once, before the rows are read. If the view has columns a, b, c
    // and the result has c, a, then source is 1, -1, 0, and the cell for b stays empty in each
    // row.
    for (const QString &column : columns) {
        const TDBField *field = qryStat->FindField(column);
        source << (field ? qryStat->FieldNames().indexOf(column) : -1);
    }
    QList<QTreeWidgetItem *> items;
    QStringList cells;
    for (; !qryStat->Eof(); qryStat->Next()) {
        cells.clear();
        for (const int index : std::as_const(source))
            cells << (index >= 0 ? qryStat->Fields(index)->AsString() : QString());
        items << new QTreeWidgetItem(cells);
    }
    List->addTopLevelItems(items);
}

QStringList TfrmPerform::LogFiles() const
{
    return SnapshotFiles(ShownDatabase());
}

QString TfrmPerform::FileNameToDate(const QString &S) const
{
    return SnapshotFileDate(S, ShownDatabase());
}

// Takes the last files of the list, as many as the count field allows, and puts them in reverse
// order. With five files and a count of 3, files 2, 3 and 4 are kept and appear as 4, 3, 2, the
// last one next to the current value. With fewer files than the count, all are shown. The headers
// hold file names for now; LoadLogValues reads them from there.
void TfrmPerform::AddLogColumns(const QStringList &Files)
{
    const int keep = std::max(0, txtLogCount->ValueInt());
    const QStringList shown = Files.mid(std::max(0, int(Files.size()) - keep));
    FHistoryColumns = int(shown.size());
    QStringList headers{u"No."_s, u"項目名"_s, u"現在値"_s};
    for (int n = 0; n < FHistoryColumns; ++n)
        headers << shown[FHistoryColumns - 1 - n];
    // Removes the columns of an earlier, longer history; setting the labels alone would leave
    // them.
    lstDbStat->setColumnCount(int(headers.size()));
    lstDbStat->setHeaderLabels(headers);
    for (int c = dcFirstLog; c < int(headers.size()); ++c) {
        // History columns copy the present width of the current value column, so a width the user
        // has set there carries over on the next load.
        lstDbStat->setColumnWidth(c, lstDbStat->columnWidth(dcValue));
        lstDbStat->SetColumnAlignment(c, Qt::AlignRight);
    }
}

// Must run once after AddLogColumns and after the rows are in: it takes each file name from the
// column header and replaces it with the date, so a second run would no longer find the files.
void TfrmPerform::LoadLogValues()
{
    QHash<QString, QTreeWidgetItem *> byName;
    const int rows = lstDbStat->topLevelItemCount();
    for (int r = 0; r < rows; ++r)
        byName.insert(lstDbStat->topLevelItem(r)->text(dcName), lstDbStat->topLevelItem(r));
    QStringList damaged;
    QTreeWidgetItem *header = lstDbStat->headerItem();
    for (int c = dcFirstLog; c < dcFirstLog + FHistoryColumns; ++c) {
        const QString file = header->text(c);
        header->setText(c, FileNameToDate(file));
        QList<TSnapshotLine> lines;
        try {
            lines = LoadSnapshot(file);
        } catch (const EFileError &) {
            // An unreadable file leaves its column empty under its date, and the loop goes on with
            // the others. The names are collected so that the user gets one message at the end
            // rather than one per file.
            damaged << file;
            continue;
        }
        // A snapshot of the same rows goes by position; one of another server by name.
        const bool sameRows = lines.size() == rows;
        for (int i = 0; i < int(lines.size()); ++i) {
            // A name that the present list does not have gives a null item, and that line of the
            // snapshot is skipped.
            QTreeWidgetItem *item = sameRows ? lstDbStat->topLevelItem(i) : byName.value(lines[i].first);
            if (item)
                item->setText(c, lines[i].second);
        }
    }
    if (!damaged.isEmpty())
        ShowMessageBox(u"次のデータベース統計の履歴は読み込めないため、表示しません。\r\n"_s + damaged.join(u"\r\n"_s),
                       MB_OK | MB_ICONWARNING);
}

// Hands ApplyIncrements the current values as column 0 followed by the history columns in their
// shown order, and writes the results over the same cells. The counters themselves are then no
// longer in the list, so a fresh load has to come before another call.
void TfrmPerform::ShowIncrements()
{
    if (FHistoryColumns == 0)
        return;
    const int rows = lstDbStat->topLevelItemCount();
    QList<QStringList> columns;
    for (int c = dcValue; c < dcFirstLog + FHistoryColumns; ++c) {
        QStringList values;
        for (int r = 0; r < rows; ++r)
            values << lstDbStat->topLevelItem(r)->text(c);
        columns << values;
    }
    ApplyIncrements(columns);
    for (int c = 0; c < int(columns.size()); ++c)
        for (int r = 0; r < rows; ++r)
            lstDbStat->topLevelItem(r)->setText(dcValue + c, columns[c][r]);
}

void TfrmPerform::SaveExecute(bool AutoSave)
{
    Q_UNUSED(AutoSave);
    if (ShowMessageBox(u"現在のデータベース統計を保存しますか？"_s, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const bool increments = chkInc->isChecked();
    // The value column may be showing increments. With the box off, the reload brings back the
    // counters as the server reports them, and those are what the snapshot must hold.
    chkInc->setChecked(false);
    txtFind->clear();
    Reload(this);
    QList<TSnapshotLine> lines;
    for (int r = 0; r < lstDbStat->topLevelItemCount(); ++r)
        lines.append({lstDbStat->topLevelItem(r)->text(dcName), lstDbStat->topLevelItem(r)->text(dcValue)});
    // One time is taken for both the snapshot and LastAutoSave, so the two agree.
    const QDateTime now = QDateTime::currentDateTime();
    SaveSnapshot(ShownDatabase(), now, lines);
    chkInc->setChecked(increments);
    // The second reload lists the new snapshot among the history columns and shows increments
    // again if they were on before.
    Reload(this);
    ShowMessageBox(u"保存が完了しました。"_s, MB_OK | MB_ICONINFORMATION);
    LastAutoSave = now;
}

void TfrmPerform::actDeleteExecute()
{
    // The checked numbers are positions in this very list, so it is read once and used for both
    // the dialog and the removal.
    const QStringList files = LogFiles();
    QList<int> checked;
    if (!TfrmStatList::ShowWindow(this, files, checked))
        return;
    for (const int index : std::as_const(checked))
        QFile::remove(SnapshotFolder() + files[index]);
    Reload(this);
}

void TfrmPerform::actExcelExecute()
{
    TktListView *list = ActiveList();
    // The base name is picked by tab index, so tab 0 gives DBSTAT and tab 4 IDXACSTAT.
    OutputTableToExcel(this, QString::fromLatin1(kOutputNames[pagStat->currentIndex()]), ListViewTable(*list), false);
}

// LogCount and Inc are not read here but in the constructor, ahead of the first load.
void TfrmPerform::LoadFormLayout()
{
    TfrmToolForm::LoadFormLayout();
}

void TfrmPerform::SaveFormLayout()
{
    TfrmToolForm::SaveFormLayout();
    try {
        TktRegistry reg;
        if (reg.OpenKey(RegRoot + u"\\GUI\\PERFORM"_s, true)) {
            // The count is written as it stands in the field; the lower limit of 1 is applied when
            // the constructor reads it.
            reg.WriteInteger(u"LogCount"_s, txtLogCount->ValueInt());
            reg.WriteBool(u"Inc"_s, chkInc->isChecked());
        }
    } catch (const std::exception &) {
        // A settings store that cannot be written never keeps the window open.
    }
}
