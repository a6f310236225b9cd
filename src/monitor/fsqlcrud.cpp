// The table access window's table list and matrix.
#include "monitor/fsqlcrud.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktconst.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "monitor/statstatements.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds a table of which recorded statements create, read, update or delete rows in the chosen
// tables. LoadData works in two stages: for a connection not shown before it fills the schema,
// table and user choices and stops; called again for the same connection it builds the matrix from
// the checks in lstTable. Choosing a schema refills that list through cmbSchemaSelect.
// GetCurrentSchema and LoadAccessMatrix share qryPlan, so each closes it when done. The enum's
// order must match kCrudColumns.
enum { colTable, colC, colR, colU, colD, crudColSQL };

const QList<QPair<QString, int>> kCrudColumns = {
    {u"テーブル名"_s, 140}, {u"C"_s, 30}, {u"R"_s, 30}, {u"U"_s, 30}, {u"D"_s, 30}, {u"SQL"_s, 300},
};

} // namespace

TfrmSQLCRUD::TfrmSQLCRUD(TfrmObject *AOwner)
    : TfrmStatWindow(AOwner, Title(), u"SQLCRUD"_s, 106, "lstCRUD", kCrudColumns, crudColSQL,
                     u"テーブルアクセス表(&O)"_s, u"TBLACCESS"_s)
{
    setObjectName(u"frmSQLCRUD"_s);
    lstCRUD = List();
    for (int column : {colC, colR, colU, colD})
        lstCRUD->SetColumnAlignment(column, Qt::AlignHCenter);
    actRefresh->setToolTip(u"トレースデータを元に、テーブル別のSQL文を表示します。"_s);
    qryPlan = Named(new TDBQuery(this), "qryPlan");
    BindQueries();

    // The cast is unchecked: the base class must have given pnlName a horizontal box layout.
    auto *nameLayout = static_cast<QHBoxLayout *>(pnlName->layout());
    nameLayout->addWidget(new QLabel(u"ユーザー"_s, pnlName));
    cmbUser = Named(new TktComboBox(pnlName), "cmbUser");
    cmbUser->setEditable(false);
    cmbUser->setMaxVisibleItems(20);
    nameLayout->addWidget(cmbUser);

    // Made before the inner splitter, because a QSplitter places its children in the order they
    // arrive; this puts the tables on the left.
    pnlTableList = Named(new QWidget(splitter), "pnlTableList");
    auto *tables = new QVBoxLayout(pnlTableList);
    tables->setContentsMargins(0, 0, 0, 0);
    tables->addWidget(new QLabel(u"スキーマ"_s, pnlTableList));
    cmbSchema = Named(new TktComboBox(pnlTableList), "cmbSchema");
    cmbSchema->setEditable(false);
    cmbSchema->setMaxVisibleItems(20);
    tables->addWidget(cmbSchema);
    lstTable = Named(new QListWidget(pnlTableList), "lstTable");
    tables->addWidget(lstTable, 1);
    // The table list stands left of the matrix and its statement pane.
    auto *right = new QSplitter(Qt::Vertical, splitter);
    // addWidget gives the matrix and the statement pane a new parent, so they leave their former
    // place and share the right side at a ratio of 2 to 1.
    right->addWidget(lstCRUD);
    right->addWidget(pnlQuery);
    right->setStretchFactor(0, 2);
    right->setStretchFactor(1, 1);
    splitter->setOrientation(Qt::Horizontal);
    // With factor 0 the table list keeps its width when the window grows, and the matrix side
    // takes the added space.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);

    for (QComboBox *combo : {static_cast<QComboBox *>(cmbSchema), static_cast<QComboBox *>(cmbUser)})
        ConnectGuarded(combo, &QComboBox::activated, this, &TfrmSQLCRUD::cmbSchemaSelect);
}

QString TfrmSQLCRUD::Title()
{
    return u"テーブルアクセス表 - "_s;
}

TfrmSQLCRUD *TfrmSQLCRUD::ShowWindow(TfrmObject *AOwner)
{
    CheckStatStatements(AOwner);
    return TfrmToolForm::Create<TfrmSQLCRUD>(AOwner);
}

// A failed read gives a null string and no error, so the window still opens without a preselected
// schema. The query is closed on both paths, as LoadAccessMatrix uses it too.
QString TfrmSQLCRUD::GetCurrentSchema()
{
    try {
        qryPlan->Close();
        qryPlan->SetSQL(u"SELECT current_schema() as \"MySchema\""_s);
        qryPlan->Open();
        const QString schema = qryPlan->FieldByName(u"MySchema"_s)->AsString();
        qryPlan->Close();
        return schema;
    } catch (const std::exception &) {
        qryPlan->Close();
        return QString();
    }
}

void TfrmSQLCRUD::LoadData()
{
    TfrmObject *conn = Connection();
    if (conn != FShown) {
        FShown = conn;
        QStringList schemas;
        conn->GetSchemaInfo(schemas, false);
        cmbSchema->clear();
        schemas.sort();
        cmbSchema->addItems(schemas);
        // Filling an empty combo box selects its first entry. That is undone here, so the first
        // schema is not taken for the current one when the latter cannot be found.
        cmbSchema->setCurrentIndex(-1);
        SelectComboText(cmbSchema, GetCurrentSchema());
        // The combo box's activated signal comes only from the user's choice, not from a selection
        // made in code, so the table list has to be filled by a direct call.
        cmbSchemaSelect();
        LoadStatUserList(cmbUser, conn, conn->ConnectionParam(u"User_Name"_s));
        txtQuery->SetReadOnly(false);
        txtQuery->SetText(QString());
        txtQuery->SetReadOnly(true);
        lstCRUD->clear();
        UpdateActions();
        // No matrix is built yet: the user first gets the chance to check tables, and the next
        // load does the work.
        return;
    }
    LoadAccessMatrix();
}

void TfrmSQLCRUD::cmbSchemaSelect()
{
    TfrmObject *conn = Connection();
    if (!conn)
        return;
    QStringList tables;
    conn->GetObject(tables, cmbSchema->currentText(), GetObjTypeName(otTable));
    // Materialized views are asked for only where the server has them; they are added after the
    // tables.
    if (ServerHas(TServerFeature::MaterializedViews, conn->DBVer)) {
        QStringList views;
        conn->GetObject(views, cmbSchema->currentText(), GetObjTypeName(otMView));
        tables += views;
    }
    lstTable->clear();
    for (const QString &name : QStringList(u"*"_s) + tables) {
        auto *item = new QListWidgetItem(name, lstTable);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The constructor has already added the item, so the count is 1 for "*" and 2 or more for
        // the names after it. Only "*" starts checked.
        item->setCheckState(lstTable->count() == 1 ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmSQLCRUD::LoadAccessMatrix()
{
    TfrmObject *conn = Connection();
    lstCRUD->setUpdatesEnabled(false);
    // Runs on every way out, including the one after the warning, so painting is switched on again
    // and the query is closed.
    const auto shown = qScopeGuard([this] {
        qryPlan->Close();
        lstCRUD->setUpdatesEnabled(true);
        UpdateActions();
        if (frmMain)
            frmMain->SetDefMessage();
    });
    lstCRUD->clear();
    bool anyChecked = false;
    for (int i = 0; i < lstTable->count(); ++i)
        anyChecked = anyChecked || lstTable->item(i)->checkState() == Qt::Checked;
    if (!anyChecked) {
        ShowMessageBox(u"対象テーブルを選択して下さい。"_s, MB_OK | MB_ICONWARNING);
        Abort();
    }
    // Item 0 is "*" and exists here, since at least one item was found checked. It stands for all
    // names and is no table itself, so the loop starts at 1. With "*", a and b in the list, a
    // checked "*" gives a and b; only b checked gives b.
    const bool all = lstTable->item(0)->checkState() == Qt::Checked;
    QStringList targets;
    for (int i = 1; i < lstTable->count(); ++i)
        if (all || lstTable->item(i)->checkState() == Qt::Checked)
            targets.append(lstTable->item(i)->text());

    qryPlan->Close();
    qryPlan->SetSQL(StatementTextsSQL());
    qryPlan->ParamByName(u"datname"_s).SetAsString(conn->ConnectionParam(u"Database"_s));
    // The chosen name is sent as it is, without added wildcards; the entry for all users becomes
    // "%".
    qryPlan->ParamByName(u"rolname"_s)
        .SetAsString(cmbUser->currentText() != u"(全て)"_s ? cmbUser->currentText() : u"%"_s);
    qryPlan->Open();
    // The texts are copied out and the query is closed before the matrix is built from them.
    QStringList statements;
    for (; !qryPlan->Eof(); qryPlan->Next())
        statements.append(qryPlan->FieldByName(u"query"_s)->AsString());
    qryPlan->Close();

    // A statement that only reads shows "*" under R and leaves C, U and D empty.
    const auto mark = [](bool On) { return On ? u"*"_s : QString(); };
    for (const TAccessRow &row : BuildAccessMatrix(targets, statements)) {
        auto *item = new QTreeWidgetItem(lstCRUD);
        item->setText(colTable, row.Table);
        item->setText(colC, mark(row.C));
        item->setText(colR, mark(row.R));
        item->setText(colU, mark(row.U));
        item->setText(colD, mark(row.D));
        item->setText(crudColSQL, row.Statement);
        for (int column : {colC, colR, colU, colD})
            item->setTextAlignment(column, Qt::AlignCenter);
    }
}
