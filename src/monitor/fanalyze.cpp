// The ANALYZE dialog's controls, its two modes and the messages of its runs.
#include "monitor/fanalyze.h"

#include "connection/fobject.h"
#include "connection/fobjectact.h"
#include "connection/objlist.h"
#include "connection/objlistitem.h"
#include "connection/objlistpos.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "core/looptally.h"
#include "monitor/analyzesql.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbnotices.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/fobjeditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// These two codes are compared with the image index of an object list item and are also turned
// into type names by GetObjTypeName, so one number serves as icon and as object type.
constexpr TObjType kTable = 45;
constexpr TObjType kMatView = 61;

const QString kDone = u"統計情報の収集が完了しました。"_s;
// Used by both modes: for an empty name box in the single one, and for a selection without a table
// in the multiple one.
const QString kNoTable = u"テーブルを指定してください。"_s;

// What a finished run tells: the server's warnings when it gave any (a table the user
// may not analyse is skipped with one), else the completion.
void reportDone(const QStringList &Notices)
{
    if (Notices.isEmpty())
        ShowMessageBox(kDone, MB_OK | MB_ICONINFORMATION);
    else
        ShowMessageBox(Notices.join(u"\r\n"_s), MB_OK | MB_ICONWARNING);
}

// Takes ready text, since the callers hold the error differently: analyzeOne has a caught
// exception, analyzeSelection the first entry of its tally.
void reportFailure(const QString &Error)
{
    ShowMessageBox(u"統計情報の集計に失敗しました。\r\n"_s + Error, MB_OK | MB_ICONWARNING);
}

} // namespace

TfrmAnalyze::TfrmAnalyze(TfrmObject *AOwner, const QString &Schema, const QString &Table)
    : TktForm(AOwner, false),
      L_sSchema(Schema)
{
    setObjectName(u"frmAnalyze"_s);
    setWindowTitle(u"統計情報"_s);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    qryAnalyze = Named(new TDBQuery(this), "qryAnalyze");
    BindQueries();

    auto *layout = new QVBoxLayout(this);
    lblMessage = Named(new QLabel(u"統計情報を集計しますか。"_s, this), "lblMessage");
    layout->addWidget(lblMessage);
    auto *tableRow = new QHBoxLayout;
    tableRow->addWidget(new QLabel(u"テーブル"_s, this));
    cmbTableName = Named(new TktComboBox(this), "cmbTableName");
    cmbTableName->setEditable(true);
    // An editable combo box completes typed text by default; without the completer the name stays
    // exactly as the user typed it.
    cmbTableName->setCompleter(nullptr);
    cmbTableName->setMaxVisibleItems(20);
    tableRow->addWidget(cmbTableName, 1);
    layout->addLayout(tableRow);
    chkColumn = Named(new QCheckBox(u"列を指定する"_s, this), "chkColumn");
    layout->addWidget(chkColumn);
    lstColumn = Named(new TktListView(this), "lstColumn");
    lstColumn->setRootIsDecorated(false);
    lstColumn->setHeaderLabels({u"列"_s});
    lstColumn->setColumnWidth(0, 360);
    lstColumn->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Matches the unticked chkColumn; chkColumnClick keeps the two in step from here on.
    lstColumn->setEnabled(false);
    layout->addWidget(lstColumn, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = Named(new QPushButton(u"開始"_s, this), "btnOk");
    btnCancel = Named(new QPushButton(u"キャンセル"_s, this), "btnCancel");
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    ConnectGuarded(btnOk, &QPushButton::clicked, this, &TfrmAnalyze::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmAnalyze::btnCancelClick);
    ConnectGuarded(chkColumn, &QCheckBox::clicked, this, &TfrmAnalyze::chkColumnClick);
    // The activated signal comes from the user's choice, not from setCurrentIndex, so filling the
    // box in LoadTableList reads no columns.
    ConnectGuarded(cmbTableName, &QComboBox::activated, this, &TfrmAnalyze::cmbTableNameSelect);

    // Either argument is enough for single mode; with both empty, OK works on the selection of the
    // object list.
    L_bOnly = !Schema.isEmpty() || !Table.isEmpty();
    if (L_bOnly) {
        LoadTableList();
        const QTreeWidgetItem *current = AOwner->lstObject ? AOwner->lstObject->currentItem() : nullptr;
        const TObjType type = current ? ItemImageIndex(current) : 0;
        // LoadTableList has left the first name selected. When the list's current item is no
        // table, that choice is dropped again, so that OK cannot analyse a table the user never
        // picked.
        if (type == kTable || type == kMatView)
            SelectComboText(cmbTableName, Table);
        else
            cmbTableName->setCurrentIndex(-1);
    } else {
        cmbTableName->setCurrentIndex(-1);
        // A label for the disabled box; analyzeSelection does not read it.
        cmbTableName->setEditText(u"(複数選択)"_s);
    }
    cmbTableName->setEnabled(L_bOnly);
    chkColumn->setEnabled(L_bOnly);
}

TfrmAnalyze::~TfrmAnalyze() = default;

void TfrmAnalyze::ShowWindow(TfrmObject *AOwner, const QString &i_sSchema, const QString &i_sTable)
{
    // The dialog may already be destroyed when the modal loop returns, for instance along with its
    // parent. The QPointer is null then and the delete does nothing; the guard also frees the
    // dialog when ShowModal throws.
    QPointer<TfrmAnalyze> dialog = new TfrmAnalyze(AOwner, i_sSchema, i_sTable);
    const auto freed = qScopeGuard([dialog] { delete dialog.data(); });
    dialog->ShowModal();
}

// Null when the owner form is not a TfrmObject. The callers use the result without a check, so the
// dialog must be owned by a connection window.
TfrmObject *TfrmAnalyze::connection() const
{
    return qobject_cast<TfrmObject *>(OwnerForm());
}

void TfrmAnalyze::LoadTableList()
{
    TfrmObject *conn = connection();
    QStringList names;
    conn->GetObject(names, L_sSchema, GetObjTypeName(kTable));
    if (ServerHas(TServerFeature::MaterializedViews, conn->DBVer)) {
        QStringList views;
        conn->GetObject(views, L_sSchema, GetObjTypeName(kMatView));
        names << views;
    }
    // Sorted after the merge, so materialized views stand among the tables instead of behind them.
    names.sort();
    cmbTableName->clear();
    cmbTableName->addItems(names);
    cmbTableName->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

// Unticking comes through here too: LoadColumnList then empties the list and stops, so earlier
// ticks are gone when the box is ticked again.
void TfrmAnalyze::chkColumnClick()
{
    lstColumn->setEnabled(chkColumn->isChecked());
    if (cmbTableName->currentIndex() >= 0)
        LoadColumnList(cmbTableName->currentText());
}

void TfrmAnalyze::cmbTableNameSelect()
{
    if (cmbTableName->currentIndex() >= 0)
        LoadColumnList(cmbTableName->currentText());
}

void TfrmAnalyze::LoadColumnList(const QString &Table)
{
    const rdata::WaitCursor wait;
    // Emptied before the early return, so ticks made for one table cannot be carried over to
    // another.
    lstColumn->clear();
    if (Table.isEmpty() || !chkColumn->isChecked())
        return;
    // The one query object also serves TableExists and analyzeOne; the guard closes it on the
    // normal end and on an exception alike.
    const auto closed = qScopeGuard([this] { qryAnalyze->Close(); });
    qryAnalyze->Close();
    qryAnalyze->SetSQL(AnalyzeColumnListSQL(connection()->DBVer));
    qryAnalyze->ParamByName(u"SCHEMA"_s).SetAsString(L_sSchema);
    qryAnalyze->ParamByName(u"TBLNAME"_s).SetAsString(Table);
    qryAnalyze->Open();
    for (; !qryAnalyze->Eof(); qryAnalyze->Next()) {
        auto *item = new QTreeWidgetItem(lstColumn);
        item->setText(0, qryAnalyze->FieldByName(u"attname"_s)->AsString());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The tick, not the row selection, decides which columns analyzeOne takes.
        item->setCheckState(0, Qt::Unchecked);
    }
}

// Needed because the name box is editable: its text may name something that was never in the list.
// No row means the table does not exist.
bool TfrmAnalyze::TableExists()
{
    const auto closed = qScopeGuard([this] { qryAnalyze->Close(); });
    qryAnalyze->Close();
    qryAnalyze->SetSQL(AnalyzeTableExistsSQL(connection()->DBVer));
    qryAnalyze->ParamByName(u"SCHEMA_NAME"_s).SetAsString(L_sSchema);
    qryAnalyze->ParamByName(u"TBL_NAME"_s).SetAsString(cmbTableName->currentText());
    qryAnalyze->Open();
    if (qryAnalyze->Eof())
        return false;
    // The result is worked out before the guard closes the query, so the field can still be read
    // here.
    return qryAnalyze->FieldByName(u"relname"_s)->AsString().toUpper() == cmbTableName->currentText().toUpper();
}

void TfrmAnalyze::btnCancelClick()
{
    SetModalResult(IDCANCEL);
    close();
}

void TfrmAnalyze::btnOkClick()
{
    const rdata::WaitCursor wait;
    // Runs however the analysis ends, so the main window's status line does not keep a progress
    // message.
    const auto idle = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    if (L_bOnly)
        analyzeOne();
    else
        analyzeSelection();
}

// Runs the checks that need no server first. On no path does it set a modal result, so the dialog
// stays open after an error and after success, ready for another table.
void TfrmAnalyze::analyzeOne()
{
    const QString table = cmbTableName->currentText();
    if (table.isEmpty()) {
        ShowMessageBox(kNoTable, MB_OK | MB_ICONWARNING);
        return;
    }
    if (!TableExists()) {
        ShowMessageBox(u"指定したテーブルは存在しません。"_s, MB_OK | MB_ICONWARNING);
        return;
    }
    QStringList columns;
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i)
        if (lstColumn->topLevelItem(i)->checkState(0) == Qt::Checked)
            columns << lstColumn->topLevelItem(i)->text(0);
    // Without this check a ticked box with no ticked column would hand AnalyzeSQL the same empty
    // list as an unticked box, and the whole table would be analysed.
    if (chkColumn->isChecked() && columns.isEmpty()) {
        ShowMessageBox(u"列を指定してください。"_s, MB_OK | MB_ICONWARNING);
        return;
    }
    // Created before the statement runs, so the warnings raised during it are there for
    // reportDone.
    TDBNoticeCollector notices(*connection()->MainConnection());
    try {
        qryAnalyze->Close();
        qryAnalyze->SetSQL(AnalyzeSQL(L_sSchema, table, chkColumn->isChecked() ? columns : QStringList()));
        qryAnalyze->ExecSQL();
    } catch (const std::exception &e) {
        reportFailure(ExceptionMessage(e));
        return;
    }
    reportDone(notices.Lines());
}

// Counts the tables in the selection, runs them through the tally and chooses one message for the
// outcome. Except after the failure of a sole table, it closes the dialog with IDOK.
void TfrmAnalyze::analyzeSelection()
{
    TfrmObject *conn = connection();
    TfrmObject::TSelectedObjects chosen(conn);
    const auto isTable = [](const QTreeWidgetItem *item) {
        const TObjType type = ItemImageIndex(item);
        return type == kTable || type == kMatView;
    };
    // Counted with the same test that TallyChosen gets, so the tally's total fits the items it
    // tries: two tables, one materialized view and three functions give 3.
    qsizetype tables = 0;
    for (qsizetype i = 0; i < chosen.size(); ++i)
        tables += isTable(chosen.at(i)) ? 1 : 0;
    // A table its name no longer names (dropped, made anew or moved since it was chosen) is
    // left alone and named; the first failure ends the run, and so does a stop. The end says what was
    // done and what was not. What is not a table is passed over.
    TLoopTally tally(tables);
    TDBNoticeCollector notices(*conn->MainConnection());
    // Each statement waits on the server, and the list may be read again meanwhile: the
    // loop works from copies of the selected items.
    conn->TallyChosen(
        chosen, tally, isTable,
        [conn](QTreeWidgetItem *item) {
            // The schema comes from the item, because L_sSchema is empty in this mode and the
            // selected tables may lie in different schemas.
            conn->RunOnChosen(ItemChosenObject(item), AnalyzeSQL(ItemSubItem(item, siSchema), item->text(0)),
                              TChosenEffect::Keeps);
        },
        TfrmObject::TAfterFailure::End);
    if (tables == 0) {
        // Must precede the other branches: a tally over nothing has no result worth reporting.
        ShowMessageBox(kNoTable, MB_OK | MB_ICONWARNING);
    } else if (tables == 1 && tally.FailedCount() == 1) {
        // With one table the counts would say less than the server's own error. The return skips
        // the close below, so the user can try again.
        reportFailure(tally.Errors().constFirst());
        return;
    } else if (!tally.Complete()) {
        QString text = tally.Text({u"%1 個のテーブルの統計情報を収集しました。"_s,
                                   u"%1 個のテーブルの統計情報は収集できませんでした。"_s,
                                   u"%1 個のテーブルの統計情報は収集していません。"_s});
        // Tables that were done may still have raised warnings; they follow the counts after a
        // blank line.
        if (const QStringList warnings = notices.Lines(); !warnings.isEmpty())
            text += u"\r\n\r\n"_s + warnings.join(u"\r\n"_s);
        ShowMessageBox(text, MB_OK | MB_ICONWARNING);
    } else {
        reportDone(notices.Lines());
    }
    SetModalResult(IDOK);
    close();
}
