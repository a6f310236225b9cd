// The script-name table window.
#include "output/fnametbl.h"

#include "connection/fobject.h"
#include "controls/rdata.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktcatalog.h"
#include "core/ktconnform.h"
#include "core/ktconst.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace {

// Lets the user name, create, fill and edit a table of four columns: owner, object_name,
// object_type and script_name. Choosing a connection loads the table name stored for its database,
// and Reload then checks that the table exists and opens its rows in the grid. Reload leaves its
// outcome in L_enmRelRes, which the commit and initial-data handlers read to decide what may
// follow, so Reload has to run before they look at it. Editing the schema or name closes the open
// rows, so the grid doesn't show one table under the name of another.
const QString NameTableLayoutKey = RegRoot + QStringLiteral("\\GUI\\NAMETABLE");

// The members of the initial data: type word, code, schema and name columns, and when
// the member is written (always, on Advanced Server only, or from the feature's version on).
struct TNameMember {
    // Written into the statement between plain quotes without escaping, so a word must not contain
    // a quote.
    const char *Word;
    TObjType Code;
    // Null when no single column holds the schema; NameTableInitialDataSQL then builds the
    // expression itself.
    const char *SchemaColumn;
    const char *NameColumn;
    bool EDBOnly = false;
    std::optional<TServerFeature> Feature = std::nullopt;
};

constexpr bool kEDBOnly = true;
// The column names use table aliases that the FROM text of GetCatalogFromWhere must define for the
// same code. Changing an alias there breaks the member here. Nine of the members have no
// condition, so the statement built from them is never left without a SELECT.
const TNameMember kMembers[] = {
    {"TABLE", otTable, "TblNsp.nspname", "TblInf.relname"},
    {"INDEX", otIndex, "N.nspname", "C.relname"},
    {"VIEW", otView, "TblNsp.nspname", "TblInf.relname"},
    {"PROCEDURE", otProcedure, "Nms.nspname", "Prc.proname", kEDBOnly},
    {"FUNCTION", otFunction, "Nms.nspname", "Prc.proname"},
    {"PACKAGE", otPackage, "Nms.nspname", "pac.pkgname", kEDBOnly},
    {"PACKAGE BODY", otPackageBody, "Nms.nspname", "pac.pkgname", kEDBOnly},
    {"TYPE", otType, "N.nspname", "T.typname"},
    {"TRIGGER", otTrigger, nullptr, "TrgInf.tgname"},
    {"SEQUENCE", otSequence, "N.nspname", "C.relname"},
    {"SYNONYM", otSynonym, "Nms.nspname", "syn.synname", kEDBOnly},
    {"CONSTRAINT", otConstraint, "ConNsp.nspname", "ConInf.conname"},
    {"RULE", otRule, "ns.nspname", "r.rulename"},
    {"MATERIALIZED VIEW", otMView, "TblNsp.nspname", "TblInf.relname", false, TServerFeature::MaterializedViews},
    {"AGGREGATE", otAggregate, "Nms.nspname", "Prc.proname", false, TServerFeature::AggregateObjects},
};

// Gives the word that joins one more test to a catalog WHERE text. A blank text gives " WHERE "; a
// text that already holds a clause gives " AND ".
QString condition(const QString &Where)
{
    return Where.trimmed().isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
}

} // namespace

// Builds one query from two catalog reads, one for tables and one for views, so a row comes back
// if the name is either. Each half has its own placeholders, so the caller passes schema and name
// twice, in the order SCHEMA1, TBLNM1, SCHEMA2, TBLNM2.
QString NameTableCheckSQL(int DBVer)
{
    QString from, where;
    GetCatalogFromWhere(otTable, from, where, DBVer, false);
    QString sql = QStringLiteral("SELECT 'TABLE', TblNsp.nspname, TblInf.relname") + from + where + condition(where)
                  + QStringLiteral("TblNsp.nspname = :SCHEMA1 AND TblInf.relname = :TBLNM1");
    // Both texts are filled anew for views, so the first half must already be in sql by now.
    GetCatalogFromWhere(otView, from, where, DBVer, false);
    sql += QStringLiteral(" UNION ALL SELECT 'VIEW', TblNsp.nspname, TblInf.relname") + from + where
           + condition(where) + QStringLiteral("TblNsp.nspname = :SCHEMA2 AND TblInf.relname = :TBLNM2");
    return sql;
}

// Joins one SELECT per applicable member with UNION ALL and puts an INSERT before them. Table t in
// schema s, for example, becomes the row s, t, TABLE, t.SQL. The INSERT names no columns, so the
// order of the SELECT list must stay the column order in createTable.
QString NameTableInitialDataSQL(const QString &Schema, const QString &Name, const QString &RestrictSchema, int DBVer,
                                bool IsEDB)
{
    QStringList members;
    const QString restrict = QuoteLiteral(RestrictSchema);
    for (const TNameMember &m : kMembers) {
        // A member that this server lacks is left out entirely, because its catalog query could
        // name tables or columns that don't exist there and would fail the whole statement.
        if ((m.EDBOnly && !IsEDB) || (m.Feature && !ServerHas(*m.Feature, DBVer)))
            continue;
        QString from, where;
        GetCatalogFromWhere(m.Code, from, where, DBVer, false);
        const QString name = QLatin1String(m.NameColumn);
        // For triggers the schema comes from TblShe, or from VieShe when TblShe has none.
        const QString schema =
            m.SchemaColumn ? QLatin1String(m.SchemaColumn)
                           : QStringLiteral("CASE WHEN TblShe.schemaname IS NULL THEN VieShe.schemaname "
                                            "ELSE TblShe.schemaname END AS schemaname");
        QString member = QStringLiteral("SELECT ") + schema + QStringLiteral(", ") + name + QStringLiteral(", '")
                         + QLatin1String(m.Word) + QStringLiteral("', ") + name + QStringLiteral(" || '.SQL'") + from
                         + where;
        if (!RestrictSchema.isEmpty()) {
            member += condition(where);
            // The trigger case repeats both source columns because a WHERE clause can't use the
            // output alias schemaname. The parentheses keep the OR inside the AND that may precede
            // it.
            member += m.SchemaColumn ? QLatin1String(m.SchemaColumn) + QStringLiteral(" = ") + restrict
                                     : QStringLiteral("(TblShe.schemaname = ") + restrict
                                           + QStringLiteral(" OR VieShe.schemaname = ") + restrict + u')';
        }
        members << member;
    }
    return QStringLiteral("INSERT INTO ") + QuoteCatalogName(Schema, Name) + u' '
           + members.join(QStringLiteral(" UNION ALL "));
}

TfrmNameTable::TfrmNameTable(TfrmObject *AOwner)
    : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmNameTable"));
    setWindowTitle(QStringLiteral("スクリプト名テーブル"));

    auto *tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnCommit = new QToolButton(tolCmd);
    btnCommit->setObjectName(QStringLiteral("btnCommit"));
    btnCommit->setText(QStringLiteral("登録(&C)"));
    // A click on the button itself runs btnCommitClick; only the arrow beside it opens the menu
    // with the initial-data action.
    btnCommit->setPopupMode(QToolButton::MenuButtonPopup);
    auto *popDataGenerate = new QMenu(btnCommit);
    popDataGenerate->setObjectName(QStringLiteral("popDataGenerate"));
    mnuInstData = popDataGenerate->addAction(QStringLiteral("初期データ登録"));
    mnuInstData->setObjectName(QStringLiteral("mnuInstData"));
    mnuInstData->setStatusTip(QStringLiteral("初期データを登録します。"));
    // Stays disabled until Reload has opened a table with the expected columns.
    mnuInstData->setEnabled(false);
    btnCommit->setMenu(popDataGenerate);
    btnExit = new QToolButton(tolCmd);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setText(QStringLiteral("終了(&X)"));
    tolCmd->addWidget(btnCommit);
    tolCmd->addWidget(btnExit);
    pnlDBName = new TktConnectionBox(tolCmd, 0, kBoxAtLeast30, "pnlDBName", "Panel1");
    cmbDBName = pnlDBName->Box();
    tolCmd->addWidget(pnlDBName);

    auto *pnlName = new QWidget(this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *nameLayout = new QHBoxLayout(pnlName);
    auto combo = [pnlName](const char *Name) {
        auto *box = new TktComboBox(pnlName);
        box->setObjectName(QLatin1String(Name));
        box->setEditable(true);
        box->SetCharCase(ecLowerCase);
        box->setMaxVisibleItems(20);
        // An editable combo box completes typed text from its list by default, which could turn a
        // new table name into an existing one.
        box->setCompleter(nullptr);
        return box;
    };
    cmbSchema = combo("cmbSchema");
    cmbName = combo("cmbName");
    auto *lblOwner = new QLabel(QStringLiteral("スキーマ"), pnlName);
    lblOwner->setObjectName(QStringLiteral("lblOwner"));
    auto *lblName = new QLabel(QStringLiteral("名前"), pnlName);
    lblName->setObjectName(QStringLiteral("lblName"));
    nameLayout->addWidget(lblOwner);
    nameLayout->addWidget(cmbSchema, 1);
    nameLayout->addWidget(lblName);
    nameLayout->addWidget(cmbName, 1);

    fraData = new TfraData(this);
    fraData->setObjectName(QStringLiteral("fraData"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tolCmd);
    layout->addWidget(pnlName);
    layout->addWidget(fraData, 1);
    resize(640, 480);

    pnlDBName->Refill(AOwner);
    FOwnerForm = AOwner;

    ConnectGuarded(btnCommit, &QToolButton::clicked, this, &TfrmNameTable::btnCommitClick);
    connect(btnExit, &QToolButton::clicked, this, &QDialog::accept);
    ConnectGuarded(mnuInstData, &QAction::triggered, this, &TfrmNameTable::mnuInstDataClick);
    ConnectGuarded(pnlDBName, &TktConnectionBox::Chosen, this, &TfrmNameTable::cmbDBNameSelect);
    // The rows on show belong to the name that was read, so any edit of either box closes them.
    // Code that refills the boxes must block their signals to keep the result open.
    connect(cmbSchema, &QComboBox::editTextChanged, this, [this] { closeResult(); });
    connect(cmbName, &QComboBox::editTextChanged, this, [this] { closeResult(); });
    cmbSchema->OnDropDown = [this](QObject *) { cmbSchemaDropDown(); };
    cmbName->OnDropDown = [this](QObject *) { cmbNameDropDown(); };
}

// Null when the connection form is gone or is not a TfrmObject, so callers test the result before
// using it.
TfrmObject *TfrmNameTable::owner() const
{
    return qobject_cast<TfrmObject *>(FOwnerForm);
}

QString TfrmNameTable::database() const
{
    return owner() ? owner()->ConnectionParam(QStringLiteral("Database")) : QString();
}

void TfrmNameTable::ShowWindow(TfrmObject *AOwner)
{
    TfrmNameTable window(AOwner);
    window.LoadFormLayout();
    try {
        // A failure here is shown and the window still opens, so the user can choose another
        // connection or name.
        window.cmbDBNameSelect();
    } catch (...) {
        ShowCurrentException();
    }
    window.exec();
    window.closeResult();
    window.SaveFormLayout();
}

void TfrmNameTable::LoadFormLayout()
{
    RestoreWindowSize(NameTableLayoutKey, *this);
}

void TfrmNameTable::SaveFormLayout()
{
    StoreWindowSize(NameTableLayoutKey, *this);
}

// Closes the rows and disables the initial-data action together, since that action is meant for
// the table just read.
void TfrmNameTable::closeResult()
{
    fraData->qryData->Close();
    mnuInstData->setEnabled(false);
}

void TfrmNameTable::setCaption()
{
    TfrmObject *o = owner();
    if (!o)
        return;
    const TRecParam param = MakeRecParam(
        o->ConnectionParam(QStringLiteral("Server")), o->ConnectionParam(QStringLiteral("Database")),
        cmbSchema->currentText(), o->ConnectionParam(QStringLiteral("Port")),
        o->ConnectionParam(QStringLiteral("User_Name")), o->ConnectionParam(QStringLiteral("Password")),
        cmbName->currentText());
    setWindowTitle(QStringLiteral("スクリプト名テーブル編集 - ") + RecParamCaption(param, 4));
}

void TfrmNameTable::cmbDBNameSelect()
{
    // With nothing selected the present connection is kept, which at first is the one given to the
    // constructor.
    if (TktDBForm *form = pnlDBName->Selected())
        FOwnerForm = form;
    // The window goes with the connection it edits the table of.
    disconnect(FGoneConnection);
    if (FOwnerForm)
        FGoneConnection = connect(FOwnerForm, &QObject::destroyed, this, [this] {
            // Cleared before reject so that owner() returns null from here on instead of reaching
            // a form being destroyed.
            FOwnerForm = nullptr;
            reject();
        });
    TfrmObject *o = owner();
    if (!o)
        return;
    closeResult();
    fraData->SetConnection(&o->dbsMain);
    // The option's text is typed: each part as it is written there.
    const QStringList parts = SplitNameParts(NameTableOf(ScriptOption, database()));
    {
        const QSignalBlocker b1(cmbSchema), b2(cmbName);
        // A single part is taken as the name and leaves the schema empty. With more parts the
        // first is the schema and the rest are joined again: a.b.c gives schema a and name b.c.
        cmbSchema->setEditText(parts.size() < 2 ? QString() : parts.first());
        cmbName->setEditText(parts.size() < 2 ? parts.first() : parts.mid(1).join(u'.'));
    }
    setCaption();
    Reload();
    // An empty schema or name leaves DEFAULT, so the message appears only when a complete name was
    // looked up and not found.
    if (L_enmRelRes == NONE)
        ShowMessageBox(QStringLiteral("表またはビューが存在しません。"), MB_ICONERROR);
}

void TfrmNameTable::Reload()
{
    // Reset first, so that an error in the existence check leaves DEFAULT and can't be taken for a
    // layout mismatch.
    L_enmRelRes = DEFAULT;
    closeResult();
    setCaption();
    fraData->SetTableName(cmbName->currentText());
    TfrmObject *o = owner();
    const QString schema = ComboName(cmbSchema);
    const QString name = ComboName(cmbName);
    if (!o || schema.trimmed().isEmpty() || name.trimmed().isEmpty())
        return;
    // The check is the program's own read: it begins no transaction of the user's and leaves
    // nothing in one. The read of a table of the wrong layout runs in a unit of its own: its
    // failure must not abort the user's open transaction.
    bool found = false;
    {
        const TDBConnection::TOwnReads own(o->MainConnection());
        TDBQuery *check = o->OpenSQL(NameTableCheckSQL(o->DBVer), {schema, name, schema, name});
        found = !check->Eof();
        check->Close();
    }
    if (!found) {
        L_enmRelRes = NONE;
        return;
    }
    // Set before the rows are opened; the handler below replaces it with LAYOUT if that fails.
    L_enmRelRes = SELECT;
    try {
        o->RunOwnUnit([&] {
            // Naming the four columns is the layout check: a table that lacks one of them makes
            // the read fail.
            fraData->SetSQL(QStringLiteral("SELECT owner, object_name, object_type, script_name FROM ")
                            + QuoteCatalogName(schema, name));
            fraData->Prepare();
            fraData->Open();
        });
        mnuInstData->setEnabled(true);
    } catch (...) {
        // The exception goes on to the caller. btnCommitClick recognises LAYOUT and shows a
        // warning in its place.
        L_enmRelRes = LAYOUT;
        throw;
    }
}

// Relies on the caller having checked owner(). The column names must match the SELECT in Reload,
// and their order the SELECT list in NameTableInitialDataSQL.
void TfrmNameTable::createTable()
{
    owner()->ExecuteSQL(QStringLiteral("CREATE TABLE ") + QuoteCatalogName(ComboName(cmbSchema), ComboName(cmbName))
                        + QStringLiteral("( owner VARCHAR(255), object_name VARCHAR(255), "
                                         "object_type VARCHAR(255), script_name VARCHAR(255))"));
}

void TfrmNameTable::btnCommitClick()
{
    if (cmbName->currentText().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        cmbName->setFocus();
        return;
    }
    if (cmbSchema->currentText().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("スキーマ名を入力して下さい。"), MB_ICONWARNING);
        cmbSchema->setFocus();
        return;
    }
    if (!owner())
        return;
    try {
        Reload();
        if (L_enmRelRes == NONE
            && ShowMessageBox(QStringLiteral("テーブルが見つかりません。新規作成しますか？"),
                              MB_YESNO | MB_ICONQUESTION)
                   == IDYES) {
            createTable();
            // Moves the state from NONE to SELECT, without which mnuInstDataClick would return at
            // once.
            Reload();
            mnuInstDataClick();
            Reload();
        }
    } catch (...) {
        // Errors from the existence check, from creating the table or from filling it arrive with
        // another state and are passed on.
        if (L_enmRelRes != LAYOUT)
            throw;
        ShowMessageBox(QStringLiteral("テーブルレイアウトが一致しません。"), MB_ICONWARNING);
        // Leaves before the option is written, so a table of the wrong layout doesn't replace the
        // stored name.
        return;
    }
    // Kept as the script output reads it: a qualified name whose parts may be quoted.
    SetNameTableOf(ScriptOption, database(), QuoteCatalogName(ComboName(cmbSchema), ComboName(cmbName)));
}

void TfrmNameTable::mnuInstDataClick()
{
    TfrmObject *o = owner();
    if (!o || L_enmRelRes != SELECT)
        return;
    bool all = false;
    if (ShowCheckMessageBox(QStringLiteral("初期データを登録しますか？"), MB_YESNO | MB_ICONQUESTION,
                            {{QStringLiteral("全オブジェクトを登録する(非チェック時は所有オブジェクトのみ)"), &all}})
        != IDYES)
        return;
    const QString schema = ComboName(cmbSchema);
    // Unchecked, the rows are limited to objects in the schema of the name table itself; checked,
    // the empty text lifts that limit.
    const QString sql = NameTableInitialDataSQL(schema, ComboName(cmbName), all ? QString() : schema, o->DBVer,
                                                o->g_bPostgresPlus);
    o->ExecuteSQL(QStringList{sql}, false);
    // Reads the table again so that the grid shows the inserted rows.
    Reload();
}

void TfrmNameTable::cmbSchemaDropDown()
{
    if (TfrmObject *o = owner()) {
        const QString text = cmbSchema->currentText();
        QStringList list;
        o->GetSchemaInfo(list, false);
        // The list is fetched before the box is cleared, so a failed read leaves the box as it
        // was. Blocking the signals keeps the refill from closing the open result, as the text
        // ends up unchanged.
        const QSignalBlocker block(cmbSchema);
        cmbSchema->clear();
        cmbSchema->addItems(list);
        cmbSchema->setEditText(text);
    }
}

void TfrmNameTable::cmbNameDropDown()
{
    if (TfrmObject *o = owner()) {
        const QString text = cmbName->currentText();
        QStringList list;
        // Only tables are asked for, but Reload also accepts the name of a view when it is typed
        // in.
        o->GetObject(list, cmbSchema->currentText(), QStringLiteral("TABLE"));
        const QSignalBlocker block(cmbName);
        cmbName->clear();
        cmbName->addItems(list);
        cmbName->setEditText(text);
    }
}
