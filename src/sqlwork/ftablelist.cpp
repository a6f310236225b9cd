// The designer's table picker: one schema's relations listed by kind and name part.
#include "sqlwork/ftablelist.h"

#include "connection/fobject.h"
#include "connection/objtree.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktconst.h"
#include "core/ktglobals.h"
#include "core/ktimages.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lets the user pick relations of one schema in a modal dialog and hands their quoted names back
// to the caller. The constructor builds the controls, switches off the kinds the server lacks,
// restores the saved layout and fills the schema box, but does not query the relations. FillList
// does that: it takes its SQL from ListSQL, which reads the kind buttons, binds the schema shown
// and filters the names itself. Changing a kind or the schema, or pressing Enter in the find box,
// runs FillList again. The layout is written back when the dialog is destroyed.
QString tableListLayoutKey()
{
    return RegRoot + QStringLiteral("\\GUI\\TABLELIST");
}

} // namespace

// The list has to be filled before exec, as the constructor leaves it empty. Leaving the dialog
// without accepting it keeps TableList unchanged; names are appended to what it already holds.
void TfrmTableList::ShowWindow(TfrmObject *AOwner, QStringList &TableList)
{
    TfrmTableList form(AOwner);
    form.FillList();
    if (form.exec() == QDialog::Accepted)
        TableList.append(form.SelectedNames());
}

// AOwner must not be null: its connection, server version and schema list are read here.
TfrmTableList::TfrmTableList(TfrmObject *AOwner) : QDialog(AOwner), FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmTableList"));
    setWindowTitle(QStringLiteral("表の選択 - ") + RecParamCaption(AOwner->RecParam(), 0));
    setWindowIcon(ObjectImage(12));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(278, 340);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // Creates one button and stores it in the member passed as b. The bar's button style must be
    // set before this is called, because it is copied once. The check flag makes a button both
    // checkable and initially checked.
    const auto button = [](QToolBar *bar, QToolButton *&b, const char *name, const QString &text,
                           const QString &hint, const QIcon &icon, bool check) {
        b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setIcon(icon);
        // A button added as a widget does not follow its bar's style by itself: 選択 and
        // 終了 show their captions beside their images, the kind buttons images alone.
        b->setToolButtonStyle(bar->toolButtonStyle());
        b->setCheckable(check);
        b->setChecked(check);
        bar->addWidget(b);
    };
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Without a main window or its image list the buttons simply get empty icons.
    const QIcon okIcon = frmMain && frmMain->imgButton ? frmMain->imgButton->Icon(28) : QIcon();
    const QIcon exitIcon = frmMain && frmMain->imgButton ? frmMain->imgButton->Icon(42) : QIcon();
    button(tolCmd, btnOk, "btnOk", QStringLiteral("選択(&O)"), QStringLiteral("選択"), okIcon, false);
    button(tolCmd, btnExit, "btnExit", QStringLiteral("終了(&X)"), QString(), exitIcon, false);
    layout->addWidget(tolCmd);

    tolOption = new QToolBar(this);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button(tolOption, btnTable, "btnTable", QStringLiteral("テーブル"), QStringLiteral("テーブル表示"), ObjectImage(otTable), true);
    button(tolOption, btnView, "btnView", QStringLiteral("ビュー"), QStringLiteral("ビュー表示"), ObjectImage(otView), true);
    button(tolOption, btnMView, "btnMView", QStringLiteral("マテリアライズドビュー"),
           QStringLiteral("マテリアライズドビュー表示"), ObjectImage(61), true);
    button(tolOption, btnSynonym, "btnSynonym", QStringLiteral("シノニム"), QStringLiteral("シノニム"), ObjectImage(60), true);
    layout->addWidget(tolOption);

    auto *schemaRow = new QHBoxLayout;
    lblOwner = new QLabel(QStringLiteral("スキーマ"), this);
    lblOwner->setObjectName(QStringLiteral("lblOwner"));
    cmbSchema = new QComboBox(this);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    schemaRow->addWidget(lblOwner);
    schemaRow->addWidget(cmbSchema, 1);
    layout->addLayout(schemaRow);
    auto *findRow = new QHBoxLayout;
    lblFind = new QLabel(QStringLiteral("検　索"), this);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    txtFindTable = new QLineEdit(this);
    txtFindTable->setObjectName(QStringLiteral("txtFindTable"));
    findRow->addWidget(lblFind);
    findRow->addWidget(txtFindTable, 1);
    layout->addLayout(findRow);
    lstTable = new QListWidget(this);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The widget keeps its own sort order, so the rows follow that and not the order in which the
    // query delivers them.
    lstTable->setSortingEnabled(true);
    layout->addWidget(lstTable, 1);
    qryTable = new TDBQuery(AOwner->MainConnection(), this);
    qryTable->setObjectName(QStringLiteral("qryTable"));

    // Materialized views came with 9.3; synonyms exist on Advanced Server only.
    btnMView->setVisible(ServerHas(TServerFeature::MaterializedViews, AOwner->DBVer));
    // Unchecking matters as well as hiding, since ListSQL goes by the checked state.
    btnMView->setChecked(ServerHas(TServerFeature::MaterializedViews, AOwner->DBVer));
    // A widget in a QToolBar is shown or hidden through the action that addWidget made for it, so
    // the action's visibility has to be set too.
    for (QAction *action : tolOption->actions())
        if (tolOption->widgetForAction(action) == btnMView)
            action->setVisible(ServerHas(TServerFeature::MaterializedViews, AOwner->DBVer));
        else if (tolOption->widgetForAction(action) == btnSynonym)
            action->setVisible(AOwner->g_bPostgresPlus);
    btnSynonym->setChecked(AOwner->g_bPostgresPlus);

    // Must follow the creation of the kind buttons, whose present state serves as the default for
    // values not yet stored.
    LoadLayout();
    if (!Option.UseLowerName) {
        // textEdited is emitted for the user's typing but not for setText, so replacing the text
        // here does not call this handler again.
        connect(txtFindTable, &QLineEdit::textEdited, this, [this](const QString &t) {
            if (t != t.toLower())
                txtFindTable->setText(t.toLower());
        });
    }
    QStringList schemas;
    AOwner->GetSchemaInfo(schemas, false);
    // Sorting comes before the index is looked up, so that the index fits the order of the box. If
    // the default schema is not in the list, indexOf gives -1 and no schema is selected.
    schemas.sort();
    cmbSchema->addItems(schemas);
    cmbSchema->setCurrentIndex(int(schemas.indexOf(AOwner->MainConnection()->Param(QStringLiteral("MetaDefSchema")))));

    connect(btnOk, &QToolButton::clicked, this, &QDialog::accept);
    connect(btnExit, &QToolButton::clicked, this, &QDialog::reject);
    connect(lstTable, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    for (QToolButton *b : {btnTable, btnView, btnMView, btnSynonym})
        connect(b, &QToolButton::clicked, this, [this, b] { KindClicked(b); });
    // The activated signal reports only a choice by the user; setting the index from code does not
    // start a query.
    connect(cmbSchema, &QComboBox::activated, this, [this] { FillList(); });
    connect(txtFindTable, &QLineEdit::returnPressed, this, &TfrmTableList::FillList);
}

TfrmTableList::~TfrmTableList()
{
    // The child widgets are still alive here, as QObject deletes them only after this body has
    // run, so their state can be read.
    SaveLayout();
}

void TfrmTableList::LoadLayout()
{
    TktRegistry reg;
    reg.OpenKey(tableListLayoutKey(), false);
    const int state = reg.GetInteger(QStringLiteral("WindowState"), 0);
    // The value 2 is what SaveLayout writes for a maximized window. It writes no size or button
    // state in that case, so none is read and the kind buttons keep the constructor's settings.
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
        return;
    }
    resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    PlaceAtCursor(*this, QCursor::pos());
    btnTable->setChecked(reg.GetBool(QStringLiteral("ShowTable"), btnTable->isChecked()));
    btnView->setChecked(reg.GetBool(QStringLiteral("ShowView"), btnView->isChecked()));
    // At least one of tables and views must be on, a rule KindClicked keeps later and ListSQL
    // depends on.
    if (!btnTable->isChecked() && !btnView->isChecked())
        btnTable->setChecked(true);
}

void TfrmTableList::SaveLayout()
{
    TktRegistry reg;
    if (!reg.OpenKey(tableListLayoutKey(), true))
        return;
    // This runs from the destructor, where an exception that got out would end the program.
    try {
        const bool maximized = windowState() & Qt::WindowMaximized;
        reg.WriteInteger(QStringLiteral("WindowState"), maximized ? 2 : 0);
        // The size of a maximized window is not stored, which leaves the last normal size in
        // place.
        if (maximized)
            return;
        reg.WriteInteger(QStringLiteral("Left"), x());
        reg.WriteInteger(QStringLiteral("Top"), y());
        reg.WriteInteger(QStringLiteral("Width"), width());
        reg.WriteInteger(QStringLiteral("Height"), height());
        reg.WriteInteger(QStringLiteral("TableWidth"), lstTable->width());
        reg.WriteBool(QStringLiteral("ShowTable"), btnTable->isChecked());
        reg.WriteBool(QStringLiteral("ShowView"), btnView->isChecked());
    } catch (const std::exception &) {
        // The layout is a convenience; a settings store that refuses it changes nothing.
    }
}

void TfrmTableList::KindClicked(QToolButton *Sender)
{
    // The button has already changed its state when clicked arrives. If tables and views are now
    // both off, Sender is the one just switched off, and it is switched on again. A click on the
    // other two kinds can't lead here.
    if (!btnTable->isChecked() && !btnView->isChecked())
        Sender->setChecked(true);
    FillList();
}

QString TfrmTableList::ListSQL() const
{
    // The list must not end up empty, as "IN ()" is not valid SQL; the rule that tables or views
    // stay checked guarantees an entry.
    QStringList kinds;
    if (btnTable->isChecked())
        kinds << QStringLiteral("'r'") << QStringLiteral("'t'") << QStringLiteral("'f'") << QStringLiteral("'p'");
    if (btnView->isChecked())
        kinds << QStringLiteral("'v'");
    // isHidden tells whether the button itself was hidden. isVisible would not do, because it is
    // false until the dialog is on screen and ShowWindow fills the list before that.
    if (btnMView->isChecked() && !btnMView->isHidden())
        kinds << QStringLiteral("'m'");
    QString sql = QStringLiteral(
        " SELECT  Cls.relname,         CASE           WHEN Cls.relkind = 'r' THEN 'TABLE'"
        "           WHEN Cls.relkind = 't' THEN 'TABLE'           WHEN Cls.relkind = 'f' THEN 'TABLE'"
        "           WHEN Cls.relkind = 'p' THEN 'TABLE'"
        "           WHEN Cls.relkind = 'v' THEN 'VIEW'           WHEN Cls.relkind = 'm' THEN 'MATERIALIZED VIEW'"
        "         END               AS ObjType FROM    pg_class          AS Cls"
        " LEFT JOIN pg_namespace    AS Nms   ON  Cls.relnamespace    =   Nms.oid"
        " WHERE   Cls.relkind       IN  (%1) AND     Nms.nspname       =   :OWNER")
                      .arg(kinds.join(QStringLiteral(", ")));
    // Both halves of the union use the same parameter name, which FillList sets by name.
    if (btnSynonym->isChecked() && FOwner->g_bPostgresPlus)
        sql += QStringLiteral(
            " UNION SELECT  Syn.synname, 'SYNONYM' FROM    pg_synonym     AS Syn"
            " LEFT JOIN pg_namespace AS Nms   ON  Syn.synnamespace =  Nms.oid WHERE   Nms.nspname    =  :OWNER");
    // Added last because the ordering applies to the whole union; column 1 is the name in both
    // halves.
    return sql + QStringLiteral(" ORDER BY 1");
}

void TfrmTableList::FillList()
{
    rdata::WaitCursor wait;
    lstTable->setUpdatesEnabled(false);
    lstTable->clear();
    // The guard runs on every way out, also when opening the query throws; otherwise the list
    // would stay frozen and the query open.
    const auto done = qScopeGuard([this] {
        qryTable->Close();
        lstTable->setUpdatesEnabled(true);
    });
    qryTable->SetSQL(ListSQL());
    qryTable->ParamByName(QStringLiteral("OWNER")).SetAsString(cmbSchema->currentText());
    qryTable->Open();
    // The name part is compared here and not in the SQL, so "%" and "_" are ordinary characters
    // and case does not matter. A blank text lets all names through.
    const QString find = txtFindTable->text().trimmed().toLower();
    for (; !qryTable->Eof(); qryTable->Next()) {
        const QString name = qryTable->Fields(0)->AsString();
        if (!find.isEmpty() && !name.toLower().contains(find))
            continue;
        const TObjType kind = ObjTypeFromName(qryTable->Fields(1)->AsString());
        // Passing the list as parent inserts the item at its sorted place and makes the list its
        // owner.
        auto *item = new QListWidgetItem(ObjectImage(kind), name, lstTable);
        item->setData(Qt::UserRole, int(kind));
    }
}

QStringList TfrmTableList::SelectedNames() const
{
    QStringList names;
    // As SQL writes them: the designer takes them apart again.
    const QString schema = ComboName(cmbSchema);
    // Going through the rows gives the names in the order displayed, whatever order they were
    // selected in.
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            names.append(QuoteCatalogName(schema, lstTable->item(i)->text()));
    return names;
}
