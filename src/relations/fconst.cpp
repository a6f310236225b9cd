// The constraint editor's window: its pages and controls, the load from the catalogs,
// the compile's checks and script, delete and the two DDL writers. The statements live
// in constsql.
#include "relations/fconst.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "controls/ktdialog.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktforms.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/compilerun.h"
#include "relations/frastorage.h"
#include "relations/indexsql.h"
#include "relations/keylists.h"
#include "relations/scriptcache.h"
#include "relations/sqlname.h"
#include "relations/tablecatalog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shows one table constraint in a form and writes it back as a DROP and an ADD. LoadDefinition
// reads the catalog row into FLoaded and the controls, and ApplyKind shows the page of the
// constraint's kind. Two writers feed ConstraintAddLines: formAdd takes what the controls hold,
// serverAdd what the server's definition said. Before a script is built, Validate checks the form
// and leaves in FCarried what hangs on the constraint, which BuildScript uses up once or reads
// again. GetScript writes the server's text without a window, from a row PrefetchScripts read
// ahead or from its own read.
QToolButton *toolButton(QWidget *Parent, const char *Name, const QString &Text, int Image)
{
    auto *button = Named(new QToolButton(Parent), Name);
    button->setText(Text);
    button->setToolTip(Text);
    if (frmMain && frmMain->imgMain) {
        button->setIcon(frmMain->imgMain->Icon(Image));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return button;
}

// The index here is the button's id in both action groups, and so the value of UpdateAction and
// DeleteAction and the item ReferentialActionItem has to return. Reordering the captions would
// change the meaning of those numbers.
const char *const ActionCaptions[] = {"何もしない(NO ACTION)", "遅延不可(RESTRICT)", "連鎖(CASCADE)", "NULL(SET NULL)",
                                      "初期値(SET DEFAULT)"};

// The columns of grdExclude.
enum { xgColumn, xgOrder, xgNulls, xgOpClass, xgOperator, xgCount };

// Validate's refusal for a loaded constraint that the form cannot write in full: its definition
// could not be split, or an element of its exclusion came in a form of its own.
const QString NotRecreatable =
    u"この制約の定義は定義情報ページでは再作成できません。SQLウィンドウで変更して下さい。"_s;

} // namespace

TfrmConst::TfrmConst(QObject *AOwner, const QString &Schema, const QString &ObjectName, const QString &TableName,
                     bool Shown)
    : TfrmObjectEditor(AOwner, u"CONST"_s, Shown), FTableName(TableName)
{
    SetObjType(otConstraint);
    createActions();
    createControls();
    // The statements are chosen by the server's version when the queries are made, so the owner
    // form has to be known by now; later changes of the version would not reach them.
    qryConst = NewQuery("qryConst", ConstraintDefinitionSQL(dbVer()));
    qryTabCol = NewQuery("qryTabCol", TableColumnsSQL(dbVer()));
    qryIdxCol = NewQuery("qryIdxCol", IndexKeyColumnsSQL(dbVer()));
    qryIdxCol2 = NewQuery("qryIdxCol2", ForeignKeyColumnsSQL());
    qrySpaceDef = NewQuery("qrySpaceDef", DefaultTablespaceSQL());
    qryExclude = NewQuery("qryExclude", ExcludeElementsSQL(dbVer()));
    qrySQL = NewQuery("qrySQL", QString());
    qryTies = NewQuery("qryTies", IndexTiesSQL());
    BindQueries();
    cmbSchema->setCurrentText(Schema);
    txtName->setText(ObjectName);
    // A new constraint starts as a primary key on the given table, with the table's schema
    // proposed for the referenced one. An existing constraint gets its table, kind and page from
    // LoadDefinition instead.
    if (ObjectName.isEmpty()) {
        cmbTableName->setCurrentText(TableName);
        cmbRefSchema->setCurrentText(Schema);
        const QSignalBlocker block(cmbConstType);
        cmbConstType->setCurrentIndex(ckPrimary);
        pagType->setCurrentWidget(tabPrimary);
    }
    FollowActions([this] { UpdateActions(); });
}

TfrmConst::~TfrmConst() = default;

QWidget *TfrmConst::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName,
                           const QString &TableName)
{
    // Only a named constraint can have a window open already, found by the caption that window
    // would bear. A new one has no name to look for and goes straight to a window of its own.
    if (!ObjectName.isEmpty())
        BringForwardOpenWindow(staticMetaObject,
                               EditorCaption(AOwner, u"CONSTRAINT - "_s, 6, Schema, ObjectName, TableName));
    return ShowEditor(std::make_unique<TfrmConst>(AOwner, Schema, ObjectName, TableName), omDefine,
                      ObjectName.isEmpty());
}

namespace {

// What the script of a constraint is written from: one row of ConstraintDefinitionSQL.
struct TConstScriptRow {
    QString Table;
    QString Type;
    QString Definition;
    // Deferrable, Deferred and Validated go both into the split of Definition and into the facts
    // ServerConstraintAdd writes from.
    bool Deferrable = false;
    bool Deferred = false;
    bool Validated = false;
    bool NoInherit = false;
    QString TableKind;
    // 0 when the index has no tablespace of its own and lies in the default one. Together with
    // TableKind "p" it marks the case in which GetScript writes no TABLESPACE.
    qint64 TablespaceOid = 0;
    QString Tablespace;
    QString IndexOptions;
};

// Reads the query's current row by column position. It serves the statement for one constraint and
// the one for many, so both have to deliver the TConstDefCol columns in the same order.
TConstScriptRow constScriptRow(const TDBQuery &Constraint)
{
    const auto field = [&Constraint](TConstDefCol c) { return Constraint.Fields(int(c)); };
    TConstScriptRow row;
    row.Table = field(cdcTable)->AsString();
    row.Type = field(cdcType)->AsString();
    row.Definition = field(cdcDefinition)->AsString();
    row.Deferrable = field(cdcDeferrable)->AsBoolean();
    row.Deferred = field(cdcDeferred)->AsBoolean();
    row.Validated = field(cdcValidated)->AsBoolean();
    row.NoInherit = field(cdcNoInherit)->AsBoolean();
    row.TableKind = field(cdcTableKind)->AsString();
    row.TablespaceOid = field(cdcTablespaceOid)->AsLargeInt();
    row.Tablespace = field(cdcTablespace)->AsString();
    row.IndexOptions = field(cdcIndexOptions)->AsString();
    return row;
}

} // namespace

// Reads the rows of many constraints ahead, so that GetScript finds them in the cache instead of
// asking the server for each one. The caller has to hold the returned handle while the scripts are
// written; without a connection it is null and GetScript reads for itself.
std::shared_ptr<void> TfrmConst::PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        return {};
    // The statement reads every table's constraints of a name: a name asked for on two
    // tables of a schema is asked for once.
    QList<TObjectEditorArgs> named;
    QSet<QString> seen;
    for (const TObjectEditorArgs &object : Objects)
        if (!seen.contains(ScriptCacheKey(object.Schema, QString(), object.ObjectName))) {
            // The key leaves the table empty on purpose, as the statement asks by schema and name
            // only. Constraint c on t1 and on t2 of one schema gives the same key, and only the
            // first is passed on.
            seen.insert(ScriptCacheKey(object.Schema, QString(), object.ObjectName));
            named << object;
        }
    auto prefetch = TScriptCache<TConstScriptRow>::Start(connection);
    TDBQuery constraint(connection);
    constraint.SetReadOnly(true);
    constraint.SetSQL(ConstraintDefinitionsSQL(AOwner->DBVer));
    ForEachAheadPiece(named, AheadChunk, [&](const QString &Schema, const QString &, const QString &Names) {
        // One query object serves every piece: it is closed before its parameters change and
        // opened again for the next list of names.
        constraint.Close();
        constraint.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        constraint.ParamByName(u"CONNAMES"_s).SetAsString(Names);
        constraint.Open();
        for (; !constraint.Eof(); constraint.Next()) {
            TConstScriptRow row = constScriptRow(constraint);
            // The key takes the table from the row, not from the request, since one name may bring
            // rows of several tables. GetScript looks up with the same three parts: schema, table,
            // name.
            const QString key = ScriptCacheKey(Schema, row.Table, constraint.Fields(cdcName)->AsString());
            prefetch->Insert(key, std::move(row));
        }
    });
    // The database's default tablespace is read once with them.
    return std::shared_ptr<void>(prefetch.get(), [prefetch, tablespace = PrefetchDefaultTablespace(AOwner)](void *) {});
}

void TfrmConst::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          const QString &p_strTblNm)
{
    // The text the hidden window writes, read without building the window.
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    // Abort leaves the function here, as it does below when no row comes back, so nothing is
    // written to Stream in either case.
    if (!connection)
        Abort();
    std::optional<TConstScriptRow> read =
        TScriptCache<TConstScriptRow>::Take(connection, ScriptCacheKey(Schema, p_strTblNm, ObjectName));
    // Not read ahead: the row is read now by schema, name and table. From here on both ways use
    // the same row type, so the text does not depend on where the row came from.
    if (!read) {
        TDBQuery constraint(connection);
        constraint.SetReadOnly(true);
        constraint.SetSQL(ConstraintDefinitionSQL(AOwner->DBVer));
        constraint.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        constraint.ParamByName(u"CONNAME"_s).SetAsString(ObjectName);
        constraint.ParamByName(u"TBLNAME"_s).SetAsString(p_strTblNm);
        constraint.Open();
        if (constraint.Eof())
            Abort();
        read = constScriptRow(constraint);
    }
    const TConstScriptRow &row = *read;
    TConstraintFacts facts;
    facts.Kind = ConstKindOfType(row.Type);
    // Set before the split below, which needs it as an argument. The catalog column says
    // "validated", the facts hold the opposite.
    facts.NotValid = !row.Validated;
    facts.Parts = SplitConstraintDefinition(row.Definition, row.Type, row.Deferrable, row.Deferred, facts.NotValid,
                                            row.NoInherit);
    facts.Definition = row.Definition;
    facts.With = IndexWithClause(row.IndexOptions);
    facts.NoInherit = row.NoInherit;
    facts.Deferrable = row.Deferrable;
    facts.Deferred = row.Deferred;
    TConstraintAdd add = ServerConstraintAdd(
        facts, CatalogSchemaPrefix(smText, ScriptOption.Owner, Schema, AOwner->ConnectionParam(u"MetaDefSchema"_s)),
        row.Table, ObjectName);
    // Only these three kinds stand on an index, and only an index can have a tablespace; a foreign
    // key or a check gets no storage clause.
    const bool keyed = facts.Kind == ckPrimary || facts.Kind == ckUnique || facts.Kind == ckExclude;
    if (facts.Parts.Ok && keyed) {
        QString tablespace = row.Tablespace;
        // No name in the row stands for the database's default tablespace, which is looked up so
        // that the script can name it.
        if (tablespace.isEmpty())
            tablespace = DatabaseDefaultTablespace(AOwner);
        // The storage page writes its tablespace as the table's script does, by the
        // general option; never the default one of a partitioned table's index.
        const bool partitionedDefault = row.TableKind == u"p" && row.TablespaceOid == 0;
        if (Option.ShowStorageSource && !partitionedDefault && !IsNullText(tablespace))
            add.Storage << u"TABLESPACE "_s + QuoteCatalogName(tablespace);
    }
    // Joined and split again so that an entry which itself holds line breaks, such as the text of
    // a check, ends up as separate lines.
    PutEditorScript(TextToLines(LinesToText(ConstraintAddLines(add))), Stream, IsMemoryStream(Stream));
}

void TfrmConst::GetStorageScript(TktForm *AOwner, const QString &Schema, const QString &ObjectName,
                                 const QString &TblName, QStringList &S)
{
    // Built with Shown false: the window only serves to load the definition and to work out the
    // storage text as the form would.
    auto editor = std::make_unique<TfrmConst>(AOwner, Schema, ObjectName, TblName, false);
    // Has to be set before LoadPage: a constraint that is not found then ends in Abort instead of
    // DefinitionNotFound.
    editor->FScriptOnly = true;
    // indexStorage tests SourceMode, so the owner's mode decides whether ScriptOption.Storage
    // counts; without an owner the mode is smShow.
    editor->SourceMode = AOwner ? AOwner->SourceMode : smShow;
    editor->LoadPage(editor->PageIndex(u"tabDefine"_s));
    const int kind = editor->ConstKind();
    // The text continues the last line of S and does not start a new one, so an empty list is left
    // as it is.
    if ((kind == ckPrimary || kind == ckUnique) && !S.isEmpty())
        S.last() += ConstraintStorageText(editor->serverAdd());
    // The window is destroyed before Abort leaves the function. Abort ends the successful way too,
    // so the caller finds the result in S and not in a normal return.
    editor.reset();
    Abort();
}

int TfrmConst::dbVer() const
{
    // Without an owner form the version is 0, and the statements made in the constructor are
    // chosen for that.
    return OwnerForm() ? OwnerForm()->DBVer : 0;
}

// ---- Building ---------------------------------------------------------------------------

void TfrmConst::createActions()
{
    connect(actDelete, &QAction::triggered, this, &TfrmConst::actDeleteExecute);
    mnuConst = AddMainMenu(Named(new QMenu(u"CONSTRAINT(&O)"_s, this), "mnuConst"));
    mnuConst->addActions({actCompile, actDelete});
    // The icons belong to the main form's image list; without it the actions keep their texts
    // alone.
    if (frmMain && frmMain->imgMain) {
        const std::pair<QAction *, int> images[] = {{actCompile, 15}, {actDelete, 41}, {actRefresh, 16}, {actExit, 42}};
        for (const auto &[action, image] : images)
            action->setIcon(frmMain->imgMain->Icon(image));
    }
}

void TfrmConst::createControls()
{
    tolCmd = Named(new QToolBar(this), "tolCmd");
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->addActions({actCompile, actDelete, actRefresh, actExit});

    ToolBar1 = Named(new QToolBar(this), "ToolBar1");
    // Makes pnlName, cmbSchema and txtName, so it has to come before the table's box, which is a
    // child of pnlName.
    pnlName = AddNamePanel(ToolBar1, cmbSchema, txtName, [this] { FillSchemas(cmbSchema); });
    // The table stands between the schema and the name.
    cmbTableName = Named(new TktComboBox(pnlName), "cmbTableName");
    cmbTableName->setEditable(true);
    cmbTableName->setMinimumWidth(180);
    cmbTableName->OnDropDown = [this](QObject *) { cmbTableNameDropDown(); };
    lblTableName = Named(new QLabel(u"テーブル"_s, pnlName), "lblTableName");
    if (auto *nameLayout = qobject_cast<QHBoxLayout *>(pnlName->layout())) {
        // Positions 2 and 3 come right after the schema's label and box. The label goes in first;
        // the box then follows it and pushes the name further to the right.
        nameLayout->insertWidget(2, lblTableName);
        nameLayout->insertWidget(3, cmbTableName);
    }
    if (auto *box = qobject_cast<QVBoxLayout *>(layout())) {
        box->insertWidget(0, tolCmd);
        box->insertWidget(1, ToolBar1);
    }

    // ---- 定義情報
    tabDefine = Named(new QWidget, "tabDefine");
    auto *define = new QVBoxLayout(tabDefine);
    pnlObj = Named(new QWidget(tabDefine), "pnlObj");
    auto *objLayout = new QHBoxLayout(pnlObj);
    objLayout->setContentsMargins(0, 0, 0, 0);
    cmbConstType = Named(new TktComboBox(pnlObj), "cmbConstType");
    cmbConstType->setEditable(false);
    // The kinds are added in their numeric order from ckPrimary on, so the box's index is the kind
    // itself. ConstKind and every setCurrentIndex with a kind rely on this.
    for (int kind = ckPrimary; kind <= ckExclude; ++kind)
        cmbConstType->addItem(ConstKindText(kind));
    cmbConstType->setMinimumWidth(160);
    objLayout->addWidget(new QLabel(u"タイプ"_s, pnlObj));
    objLayout->addWidget(cmbConstType);
    objLayout->addStretch(1);
    define->addWidget(pnlObj);

    pagType = Named(new QStackedWidget(tabDefine), "pagType");
    tabPrimary = Named(new QWidget, "tabPrimary");
    tabUnique = Named(new QWidget, "tabUnique");
    for (QWidget *page : {tabPrimary, tabUnique}) {
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // The key lists exist once and start on the primary key's page. ApplyKind moves them to the
    // unique page when that kind is shown, so tabUnique only needs an empty layout here.
    createKeyPage(tabPrimary);
    tabForeign = createForeignPage();
    tabCheck = Named(new QWidget, "tabCheck");
    auto *checkLayout = new QVBoxLayout(tabCheck);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    txtCheck = Named(new TktMemo(tabCheck), "txtCheck");
    checkLayout->addWidget(txtCheck);
    tabExclude = createExcludePage();
    for (QWidget *page : {tabPrimary, tabUnique, tabForeign, tabCheck, tabExclude})
        pagType->addWidget(page);
    define->addWidget(pagType, 1);
    pagObject->addTab(tabDefine, u"定義情報"_s);

    // ---- 領域情報
    tabStorage = Named(new QWidget, "tabStorage");
    auto *storageLayout = new QVBoxLayout(tabStorage);
    storageLayout->setContentsMargins(0, 0, 0, 0);
    fraStorage = Named(new TfraStorage(this, tabStorage), "fraStorage");
    storageLayout->addWidget(fraStorage);
    // Only the tablespace of the constraint's index applies.
    fraStorage->lblStorageType->hide();
    fraStorage->cmbStorageType->hide();
    // The frame's own box under a second name, not a copy: the text LoadDefinition puts in here is
    // what fraStorage checks and writes.
    cmbTBS = fraStorage->cmbTBS;
    pagObject->addTab(tabStorage, u"領域情報"_s);

    connect(cmbConstType, &QComboBox::activated, this, [this](int) { cmbConstTypeChange(); });
    connect(txtName, &QLineEdit::textEdited, this, [this] { changed(); });
    for (TktComboBox *box : {cmbSchema, cmbTableName, cmbRefSchema, cmbRefTable, cmbRefIndex})
        connect(box, &QComboBox::editTextChanged, this, [this, box] {
            // The signal also comes when code sets the text, as the load does. Only a box that has
            // the focus is being edited by the user, so only then does the form count as changed.
            if (box->hasFocus())
                changed();
        });
    // A pick from the list and the end of typing both lead to the same handler. One choice may
    // raise both, and the second call finds the table already read in FTabColTable and does
    // nothing.
    connect(cmbTableName, &QComboBox::activated, this, [this](int) { cmbTableNameExit(); });
    connect(cmbTableName->lineEdit(), &QLineEdit::editingFinished, this, &TfrmConst::cmbTableNameExit);
    // The memo reports the text set by LoadDefinition as well, so changes made during a load are
    // passed over.
    txtCheck->OnChange = [this](TEditorCore *) {
        if (!FLoading)
            changed();
    };
    ConnectPages();
}

// Page needs its layout before the call, as both panels are added to it at the end. The lists are
// also used without being seen: lstTabCol supplies the column choices of the foreign key and
// exclusion grids.
QWidget *TfrmConst::createKeyPage(QWidget *Page)
{
    pnlIndexTop = Named(new QWidget(Page), "pnlIndexTop");
    auto *top = new QHBoxLayout(pnlIndexTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(Named(new QLabel(u"インデックスの列"_s, pnlIndexTop), "lblIdxCol"), 1);
    top->addSpacing(90);
    top->addWidget(Named(new QLabel(u"テーブルの列"_s, pnlIndexTop), "lblTabCol"), 1);

    pnlIndex = Named(new QWidget(Page), "pnlIndex");
    auto *lists = new QHBoxLayout(pnlIndex);
    lists->setContentsMargins(0, 0, 0, 0);
    lstIdxCol = Named(new TktListBox(pnlIndex), "lstIdxCol");
    lstTabCol = Named(new TktListBox(pnlIndex), "lstTabCol");
    for (TktListBox *list : {lstIdxCol, lstTabCol})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnInsAll = toolButton(pnlIndex, "btnInsAll", u"全て追加"_s, 31);
    btnIns = toolButton(pnlIndex, "btnIns", u"追加"_s, 32);
    btnDel = toolButton(pnlIndex, "btnDel", u"削除"_s, 33);
    btnDelAll = toolButton(pnlIndex, "btnDelAll", u"全て削除"_s, 34);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    for (QToolButton *b : {btnInsAll, btnIns, btnDel, btnDelAll}) {
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    lists->addWidget(lstIdxCol, 1);
    lists->addLayout(buttons);
    lists->addWidget(lstTabCol, 1);
    connect(btnInsAll, &QToolButton::clicked, this, &TfrmConst::btnInsAllClick);
    connect(btnIns, &QToolButton::clicked, this, &TfrmConst::btnInsClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmConst::btnDelClick);
    connect(btnDelAll, &QToolButton::clicked, this, &TfrmConst::btnDelAllClick);
    ConnectKeyLists(lstIdxCol, lstTabCol, [this] { btnInsClick(); }, [this] { btnDelClick(); });
    Page->layout()->addWidget(pnlIndexTop);
    Page->layout()->addWidget(pnlIndex);
    return Page;
}

// Builds one set of radio buttons with the ids 0 to 4 from ActionCaptions. The group object goes
// out through Group and belongs to the box, so it lives as long as the box does.
QGroupBox *TfrmConst::createActionGroup(const char *Name, const QString &Title, QButtonGroup *&Group)
{
    auto *box = Named(new QGroupBox(Title), Name);
    auto *l = new QVBoxLayout(box);
    Group = new QButtonGroup(box);
    for (int i = 0; i < int(std::size(ActionCaptions)); ++i) {
        auto *button = new QRadioButton(QString::fromUtf8(ActionCaptions[i]), box);
        button->setObjectName(QString::fromLatin1(Name) + QString::number(i));
        Group->addButton(button, i);
        l->addWidget(button);
    }
    // With one button checked from the start, checkedId gives an item and not -1. A new foreign
    // key so begins with NO ACTION.
    Group->button(0)->setChecked(true);
    // idClicked comes from clicks only, not from setChecked, so loading the actions does not mark
    // the form as changed.
    connect(Group, &QButtonGroup::idClicked, this, [this](int) { changed(); });
    return box;
}

QWidget *TfrmConst::createForeignPage()
{
    auto *page = Named(new QWidget, "tabForeign");
    auto *grid = new QGridLayout(page);
    cmbRefSchema = Named(new TktComboBox(page), "cmbRefSchema");
    cmbRefTable = Named(new TktComboBox(page), "cmbRefTable");
    cmbRefIndex = Named(new TktComboBox(page), "cmbRefIndex");
    const std::pair<TktComboBox *, QString> boxes[] = {
        {cmbRefSchema, u"スキーマ"_s}, {cmbRefTable, u"テーブル"_s}, {cmbRefIndex, u"インデックス"_s}};
    int row = 0;
    for (const auto &[box, label] : boxes) {
        box->setEditable(true);
        box->setMinimumWidth(200);
        grid->addWidget(new QLabel(label, page), row, 0);
        grid->addWidget(box, row, 1);
        // A pick and the end of typing both go to RefObjectExit, in all three boxes. It compares
        // the columns before it touches the grid, so repeated calls for the same index do no harm
        // to the choices made there.
        connect(box, &QComboBox::activated, this, [this](int) { RefObjectExit(); });
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, &TfrmConst::RefObjectExit);
        ++row;
    }
    cmbRefSchema->OnDropDown = [this](QObject *) { FillSchemas(cmbRefSchema); };
    cmbRefTable->OnDropDown = [this](QObject *) { cmbRefTableDropDown(); };
    cmbRefIndex->OnDropDown = [this](QObject *) { cmbRefIndexDropDown(); };

    rdoUpdateAction = createActionGroup("rdoUpdateAction", u"更新時のアクション"_s, FUpdateGroup);
    rdoDeleteAction = createActionGroup("rdoDeleteAction", u"削除時のアクション"_s, FDeleteGroup);
    auto *actions = new QHBoxLayout;
    actions->addWidget(rdoUpdateAction);
    actions->addWidget(rdoDeleteAction);
    actions->addStretch(1);
    // Starts in row 0 and spans three rows, so that the two groups stand beside the three boxes.
    grid->addLayout(actions, 0, 2, 3, 1);

    grdForeign = Named(new TktStringGrid(page), "grdForeign");
    grdForeign->SetColCount(2);
    grdForeign->SetFixedCols(0);
    grdForeign->SetFixedRows(1);
    grdForeign->SetRowCount(2);
    grdForeign->SetHeader({u"参照先項目名"_s, u"テーブル項目名"_s});
    grdForeign->SetColWidths(0, 200);
    grdForeign->SetColWidths(1, 200);
    grdForeign->SetGridMode(geAccess);
    grdForeign->SetEditStyles(1, geDropList);
    grdForeign->SetOptions(grdForeign->Options() | goColSizing);
    // Only a referenced column's own column can be chosen.
    grdForeign->OnSelectCell = [](TktStringGrid *Grid, int ACol, int ARow, bool &) {
        // goEditing applies to the whole grid, so it is switched each time a cell is entered: on
        // for column 1 of a row with a referenced column, off for the header, column 0 and unused
        // rows.
        const bool editable = ACol == 1 && ARow >= 1 && !Grid->Cells(0, ARow).isEmpty();
        Grid->SetOptions(editable ? Grid->Options() | goEditing : Grid->Options() & ~TGridOptions(goEditing));
    };
    grdForeign->OnGetPickListitems = [this](TktStringGrid *, int ACol, int, QStringList &Items) {
        if (ACol != 1)
            return;
        // The choices are the columns of the constraint's own table. LoadDefinition fills
        // lstTabCol for every kind, though the list itself is shown for keys only.
        for (int i = 0; i < lstTabCol->count(); ++i)
            Items << lstTabCol->item(i)->text();
    };
    grdForeign->OnSetEditText = [this](TktStringGrid *Grid, int, int, const QString &) {
        if (Grid->IsChanged())
            changed();
    };
    grid->addWidget(grdForeign, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);
    return page;
}

QWidget *TfrmConst::createExcludePage()
{
    auto *page = Named(new QWidget, "tabExclude");
    auto *l = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    pnlExclude = Named(new QWidget(page), "pnlExclude");
    auto *methodLayout = new QHBoxLayout(pnlExclude);
    methodLayout->setContentsMargins(0, 0, 0, 0);
    cmbAccessMethod = Named(new TktComboBox(pnlExclude), "cmbAccessMethod");
    cmbAccessMethod->setEditable(false);
    cmbAccessMethod->setMinimumWidth(140);
    cmbAccessMethod->OnDropDown = [this](QObject *) { cmbAccessMethodDropDown(); };
    methodLayout->addWidget(new QLabel(u"アクセスメソッド"_s, pnlExclude));
    methodLayout->addWidget(cmbAccessMethod);
    top->addWidget(pnlExclude);
    top->addStretch(1);
    btnGridIns = toolButton(page, "btnGridIns", u"追加"_s, 39);
    btnGridDel = toolButton(page, "btnGridDel", u"削除"_s, 40);
    top->addWidget(btnGridIns);
    top->addWidget(btnGridDel);
    l->addLayout(top);
    connect(btnGridIns, &QToolButton::clicked, this, &TfrmConst::btnGridInsClick);
    connect(btnGridDel, &QToolButton::clicked, this, &TfrmConst::btnGridDelClick);
    connect(cmbAccessMethod, &QComboBox::activated, this, [this](int) { cmbAccessMethodChange(); });

    grdExclude = Named(new TktStringGrid(page), "grdExclude");
    grdExclude->SetColCount(xgCount);
    grdExclude->SetFixedCols(0);
    grdExclude->SetFixedRows(1);
    grdExclude->SetRowCount(2);
    grdExclude->SetHeader({u"項目名"_s, u"順序"_s, u"NULL順序"_s, u"演算子クラス"_s, u"演算子"_s});
    // One width for each column of the enum above, read by index in the loop: a new grid column
    // needs its entry here.
    const int widths[] = {120, 58, 91, 169, 132};
    for (int c = 0; c < xgCount; ++c) {
        grdExclude->SetColWidths(c, widths[c]);
        grdExclude->SetEditStyles(c, gePickList);
    }
    grdExclude->SetGridMode(geAccess);
    grdExclude->SetOptions(grdExclude->Options() | goEditing | goColSizing);
    // As in the foreign key's grid, editing is switched for the grid as a whole when a cell is
    // entered. OnDrawCell shades the same cells by the same test, so what looks locked is locked.
    grdExclude->OnSelectCell = [this](TktStringGrid *Grid, int ACol, int, bool &) {
        Grid->SetOptions(excludeCellLocked(ACol) ? Grid->Options() & ~TGridOptions(goEditing)
                                                 : Grid->Options() | goEditing);
    };
    grdExclude->OnDrawCell = [this](TktStringGrid *, QPainter *Canvas, int ACol, int ARow, const QRect &Rect,
                                    QStyle::State) {
        if (ARow >= 1 && excludeCellLocked(ACol))
            Canvas->fillRect(Rect, palette().button());
    };
    grdExclude->OnGetPickListitems = [this](TktStringGrid *, int ACol, int ARow, QStringList &Items) {
        if (ARow < 1)
            return;
        const rdata::WaitCursor wait;
        try {
            switch (ACol) {
            case xgColumn:
                // Without a schema and a table the list stays empty, as there is no table whose
                // columns could be offered.
                if (!cmbSchema->currentText().isEmpty() && !cmbTableName->currentText().isEmpty())
                    for (int i = 0; i < lstTabCol->count(); ++i)
                        Items << lstTabCol->item(i)->text();
                break;
            case xgOrder:
                Items << u"ASC"_s << u"DESC"_s;
                break;
            case xgNulls:
                Items << u"FIRST"_s << u"LAST"_s;
                break;
            default: {
                auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
                if (!owner)
                    return;
                const TDBConnection::TOwnReads own(owner->MainConnection());
                // The owner's query is shared with other reads, so it is closed on every way out,
                // also when reading the rows throws.
                const auto close = qScopeGuard([owner] { owner->qryExec->Close(); });
                // This branch serves two columns: operator classes depend on the access method,
                // operators do not. The method goes in lower case because pg_am holds it so, while
                // the box shows a loaded method in upper case.
                TDBQuery *q = ACol == xgOpClass
                                  ? owner->OpenSQL(OperatorClassesSQL(), {cmbAccessMethod->currentText().toLower()})
                                  : owner->OpenSQL(OperatorNamesSQL());
                for (; !q->Eof(); q->Next())
                    Items << q->Fields(0)->AsString();
            }
            }
        } catch (const std::exception &e) {
            ShowException(e);
        }
    };
    grdExclude->OnSetEditText = [this](TktStringGrid *Grid, int, int ARow, const QString &Value) {
        // The grid keeps one empty row at its end while the user types.
        if (ARow == Grid->RowCount() - 1 && !Value.isEmpty())
            Grid->SetRowCount(Grid->RowCount() + 1);
        if (Grid->IsChanged())
            changed();
    };
    l->addWidget(grdExclude, 1);
    return page;
}

// ---- State ------------------------------------------------------------------------------

QString TfrmConst::SourceTable() const
{
    // For an existing constraint the table given when the window was made comes first, and the box
    // only stands in when none was given. For a new one the box is the only source.
    return IsNew() ? cmbTableName->currentText() : FTableName.isEmpty() ? cmbTableName->currentText() : FTableName;
}

int TfrmConst::ConstKind() const
{
    // -1 when nothing is chosen, which is also what an unknown type gives on loading. ApplyKind
    // returns early on a negative kind because it uses the number as an index.
    return cmbConstType->currentIndex();
}

int TfrmConst::UpdateAction() const
{
    return FUpdateGroup->checkedId();
}

int TfrmConst::DeleteAction() const
{
    return FDeleteGroup->checkedId();
}

void TfrmConst::SetUpdateAction(int Item)
{
    // A number without a button changes nothing, so the earlier choice stays.
    if (QAbstractButton *b = FUpdateGroup->button(Item))
        b->setChecked(true);
}

void TfrmConst::SetDeleteAction(int Item)
{
    if (QAbstractButton *b = FDeleteGroup->button(Item))
        b->setChecked(true);
}

void TfrmConst::NewObjectChanged()
{
    // The schema, table, name, kind and access method of an existing constraint are locked:
    // GetDropSource names the constraint to drop from these controls, so changed names would point
    // at another object.
    pnlName->setEnabled(IsNew());
    pnlObj->setEnabled(IsNew());
    pnlExclude->setEnabled(IsNew());
    if (IsNew())
        cmbTableName->setFocus();
    UpdateActions();
}

void TfrmConst::UpdateActions()
{
    actCompile->setEnabled(Modified());
    actDelete->setEnabled(!IsNew());
}

bool TfrmConst::excludeCellLocked(int ACol) const
{
    const QString method = cmbAccessMethod->currentText();
    // Covers the columns 1 to 3 (order, NULL order, operator class); the column name at 0 and the
    // operator at 4 stay open. The comparison is exact, so the method has to stand in upper case,
    // as LoadDefinition writes it.
    return ACol >= xgOrder && ACol <= xgOpClass && (method == u"GIST" || method == u"HASH");
}

void TfrmConst::SaveState()
{
    // Records the present values as the state the form was loaded with. IsChanged and SaveCells
    // compare against them, so this has to run after the controls are filled and before the user
    // edits.
    for (TktComboBox *box : {cmbSchema, cmbTableName, cmbConstType, cmbRefSchema, cmbRefTable, cmbRefIndex,
                             cmbAccessMethod})
        box->Save();
    txtName->Save();
    grdForeign->Save();
    grdExclude->Save();
    fraStorage->Save();
}

// ---- Load -------------------------------------------------------------------------------

void TfrmConst::LoadPage(int Index)
{
    // The whole form is filled by one load whichever page is asked for, so the index plays no
    // part.
    Q_UNUSED(Index);
    LoadOrClose([this] { LoadDefinition(); });
    UpdateActions();
}

void TfrmConst::LoadDefinition()
{
    FLoading = true;
    // Runs only when the load is left by an exception: it closes the queries that may still be
    // open and takes back FLoading, without which later edits in txtCheck would go unnoticed.
    auto fail = qScopeGuard([this] {
        for (TDBQuery *q : {qryConst, qryTabCol, qryIdxCol, qryIdxCol2, qrySpaceDef, qryExclude})
            q->Close();
        FLoading = false;
        SetModified(false);
    });
    // Starts from empty facts: LoadExclude only adds to KeepOpClass and ExcludeOwnForm, so values
    // of an earlier load would otherwise stay in force.
    FLoaded = TLoaded();
    const QString schema = cmbSchema->currentText();
    const QString name = txtName->text();
    if (IsNew())
        fraStorage->Init(schema, name);
    // The table is part of the search below, as a constraint's name is unique only within its
    // table.
    if (cmbTableName->currentText().isEmpty())
        cmbTableName->setCurrentText(FTableName);
    lstTabCol->clear();
    lstIdxCol->clear();

    if (!IsNew()) {
        qryConst->Close();
        qryConst->ParamByName(u"SCHEMA"_s).SetAsString(schema);
        qryConst->ParamByName(u"CONNAME"_s).SetAsString(name);
        qryConst->ParamByName(u"TBLNAME"_s).SetAsString(cmbTableName->currentText());
        qryConst->Open();
        if (qryConst->Eof()) {
            qryConst->Close();
            if (FScriptOnly)
                Abort();
            DefinitionNotFound();
        }
        const auto field = [this](TConstDefCol c) { return qryConst->Fields(int(c)); };
        FLoaded.Exists = true;
        FLoaded.Type = field(cdcType)->AsString();
        FLoaded.Definition = field(cdcDefinition)->AsString();
        FLoaded.Deferrable = field(cdcDeferrable)->AsBoolean();
        FLoaded.Deferred = field(cdcDeferred)->AsBoolean();
        FLoaded.NotValid = !field(cdcValidated)->AsBoolean();
        FLoaded.NoInherit = field(cdcNoInherit)->AsBoolean();
        FLoaded.Match = field(cdcMatchType)->AsString();
        FLoaded.DeleteSetColumns = field(cdcDeleteSetColumns)->AsString();
        FLoaded.With = IndexWithClause(field(cdcIndexOptions)->AsString());
        FLoaded.IndexName = field(cdcIndexName)->AsString();
        FLoaded.IndexOid = field(cdcIndexOid)->AsString();
        // An OID of 0 means the default tablespace. With the table kind "p" and OID 0
        // PartitionedDefault becomes true; with any other OID the index has its own tablespace and
        // the name may be written.
        FLoaded.OwnTablespace = field(cdcTablespaceOid)->AsInteger() != 0;
        FLoaded.PartitionedDefault = field(cdcTableKind)->AsString() == u"p" && !FLoaded.OwnTablespace;
        FLoaded.Parts = SplitConstraintDefinition(FLoaded.Definition, FLoaded.Type, FLoaded.Deferrable,
                                                  FLoaded.Deferred, FLoaded.NotValid, FLoaded.NoInherit);
        // What the controls need is copied before the query closes, since its fields cannot be
        // read afterwards. The controls are filled only from these copies.
        const QString table = field(cdcTable)->AsString();
        const QString check = field(cdcCheck)->AsString();
        const QString refSchema = field(cdcRefSchema)->AsString();
        const QString refIndex = field(cdcRefIndex)->AsString();
        const QString refTable = field(cdcRefTable)->AsString();
        const int deleteItem = ReferentialActionItem(field(cdcDelType)->AsString());
        const int updateItem = ReferentialActionItem(field(cdcUpdType)->AsString());
        const QString tablespace = field(cdcTablespace)->AsString();
        const QString method = field(cdcMethod)->AsString();
        const QString conOid = field(cdcOid)->AsString();
        qryConst->Close();

        cmbTableName->setCurrentText(table);
        fraStorage->Init(schema, name);
        const int kind = ConstKindOfType(FLoaded.Type);
        {
            const QSignalBlocker block(cmbConstType);
            cmbConstType->setCurrentIndex(kind);
        }
        if (kind == ckCheck)
            txtCheck->SetText(check);
        if (kind == ckPrimary || kind == ckUnique || kind == ckExclude) {
            // When the row names no tablespace, the database's default is looked up, so the page
            // shows where the index really lies. OwnTablespace still tells the two cases apart for
            // indexStorage.
            if (!tablespace.isEmpty()) {
                cmbTBS->setCurrentText(tablespace);
            } else {
                qrySpaceDef->Close();
                qrySpaceDef->ParamByName(u"DATABASE"_s).SetAsString(OwnerForm()->ConnectionParam(u"Database"_s));
                qrySpaceDef->Open();
                cmbTBS->setCurrentText(qrySpaceDef->Eof() ? QString() : qrySpaceDef->Fields(0)->AsString());
                qrySpaceDef->Close();
            }
            fraStorage->ShowDefine();
        }
        // The key columns are read by the index name from the constraint's row, not by the text in
        // the name box.
        if (kind == ckPrimary || kind == ckUnique)
            LoadKeyColumns(schema, FLoaded.IndexName, lstIdxCol, nullptr);
        if (kind == ckForeign) {
            for (const auto &[box, text] :
                 {std::pair{cmbRefSchema, refSchema}, std::pair{cmbRefIndex, refIndex}, std::pair{cmbRefTable, refTable}}) {
                // Blocked so that a box which happens to have the focus does not report the loaded
                // text as an edit.
                const QSignalBlocker block(box);
                box->setCurrentText(text);
            }
            // A negative item means the row holds no action known to the form; the button checked
            // before then stays.
            if (deleteItem >= 0)
                SetDeleteAction(deleteItem);
            if (updateItem >= 0)
                SetUpdateAction(updateItem);
            LoadForeignColumns(conOid);
        }
        if (kind == ckExclude) {
            // The box holds just the method of this constraint, in upper case. It has to be set
            // before LoadExclude, which decides by it whether to show the order columns.
            const QSignalBlocker block(cmbAccessMethod);
            cmbAccessMethod->clear();
            cmbAccessMethod->addItem(method.toUpper());
            cmbAccessMethod->setCurrentIndex(0);
            LoadExclude();
        }
        // Called with false because the lists are read here and further down; a reload inside
        // ApplyKind would read them a second time.
        if (kind >= 0)
            ApplyKind(false);
    } else {
        ApplyKind(false);
    }

    // Comes after the table's name was set from the row, so FTabColTable matches the box and
    // leaving the box does not read the columns again.
    LoadTableColumns();
    // For a new key the list takes the columns of an index that already has the typed name, if
    // there is one; otherwise it stays empty.
    if (IsNew() && (ConstKind() == ckPrimary || ConstKind() == ckUnique))
        LoadKeyColumns(schema, name, lstIdxCol, nullptr);
    SaveState();
    // Each query was closed where it was read, so the guard is not needed any more. Only its last
    // two steps are done by hand.
    fail.dismiss();
    FLoading = false;
    SetModified(false);
}

void TfrmConst::LoadTableColumns()
{
    // Remembers for which table the columns were asked. cmbTableNameExit compares the box with it,
    // and as it is set before the read, a failing read is not repeated each time the box is left.
    FTabColTable = cmbTableName->currentText();
    qryTabCol->Close();
    qryTabCol->ParamByName(u"SCHEMA"_s).SetAsString(cmbSchema->currentText());
    qryTabCol->ParamByName(u"TBLNAME"_s).SetAsString(FTabColTable);
    qryTabCol->Open();
    lstTabCol->clear();
    for (; !qryTabCol->Eof(); qryTabCol->Next())
        lstTabCol->addItem(qryTabCol->Fields(0)->AsString());
    qryTabCol->Close();
}

// Reads an index's columns in key order into a list box, a string list or both; either pointer may
// be null. The box is emptied first, while Columns is only appended to, so the caller passes an
// empty list.
void TfrmConst::LoadKeyColumns(const QString &Schema, const QString &IndexName, TktListBox *Into,
                               QStringList *Columns)
{
    if (Into)
        Into->clear();
    qryIdxCol->Close();
    qryIdxCol->ParamByName(u"SCHEMA"_s).SetAsString(Schema);
    qryIdxCol->ParamByName(u"IDXNAME"_s).SetAsString(IndexName);
    qryIdxCol->Open();
    for (; !qryIdxCol->Eof(); qryIdxCol->Next()) {
        // Doubled quotes inside a quoted name become one again.
        const QString column = UnquoteIdent(qryIdxCol->Fields(1)->AsString());
        if (Into)
            Into->addItem(column);
        if (Columns)
            Columns->append(column);
    }
    qryIdxCol->Close();
}

// Puts each pair of columns into one row, with the sides swapped: the statement gives the own
// column first, the grid shows the referenced column at 0 and the own one at 1. formAdd reads the
// rows back in this order, which keeps the pairs together.
void TfrmConst::LoadForeignColumns(const QString &ConstraintOid)
{
    grdForeign->Clear();
    qryIdxCol2->Close();
    qryIdxCol2->ParamByName(u"CONOID"_s).SetAsString(ConstraintOid);
    qryIdxCol2->Open();
    int row = 1;
    for (; !qryIdxCol2->Eof(); qryIdxCol2->Next(), ++row) {
        grdForeign->SetRowCount(std::max(row + 1, 2));
        grdForeign->SetCells(0, row, qryIdxCol2->Fields(1)->AsString());
        grdForeign->SetCells(1, row, qryIdxCol2->Fields(0)->AsString());
    }
    qryIdxCol2->Close();
    // After the loop row is one more than the number of pairs: two pairs leave 3, the header and
    // two rows. Without pairs it is 1, and the grid keeps an empty row below the header.
    grdForeign->SetRowCount(std::max(row, 2));
    grdForeign->FocusCell(1, 1);
}

// Needs FLoaded.IndexOid and the access method box to be set. Besides the grid it fills the two
// facts the form cannot show: ExcludeOwnForm, on which Validate refuses, and KeepOpClass, which
// excludeElements uses.
void TfrmConst::LoadExclude()
{
    grdExclude->Clear();
    const bool btree = cmbAccessMethod->currentText() == u"BTREE";
    qryExclude->Close();
    qryExclude->ParamByName(u"INDOID"_s).SetAsString(FLoaded.IndexOid);
    qryExclude->Open();
    int row = 1;
    for (; !qryExclude->Eof(); qryExclude->Next(), ++row) {
        const auto field = [this](int c) { return qryExclude->Fields(c); };
        grdExclude->SetRowCount(row + 1);
        const bool ownForm = field(xcOwnForm)->AsBoolean();
        const QString column = field(xcColumn)->AsString();
        // One such element is enough to set it for the whole constraint, and later plain columns
        // do not clear it.
        FLoaded.ExcludeOwnForm = FLoaded.ExcludeOwnForm || ownForm;
        // An element in its own form is shown as the server wrote it. Only a plain column's name
        // has its quotes taken off, to match the names in lstTabCol.
        grdExclude->SetCells(xgColumn, row, ownForm ? column : UnquoteIdent(column));
        grdExclude->SetCells(xgOpClass, row, field(xcOpClass)->AsString());
        grdExclude->SetCells(xgOperator, row, field(xcOperator)->AsString());
        if (btree) {
            const bool desc = field(xcDesc)->AsBoolean();
            grdExclude->SetCells(xgOrder, row, desc ? u"DESC"_s : u"ASC"_s);
            grdExclude->SetCells(xgNulls, row, field(xcNullsFirst)->AsBoolean() ? u"FIRST"_s : u"LAST"_s);
        } else if (!field(xcDefaultOpClass)->AsBoolean()) {
            // Outside BTREE an operator class other than the default is remembered under its
            // column, so that the constraint is not added again with the default class.
            FLoaded.KeepOpClass.insert(UnquoteIdent(column), field(xcOpClass)->AsString());
        }
    }
    qryExclude->Close();
    grdExclude->SetRowCount(std::max(row, 2));
}

void TfrmConst::FillAccessMethods()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    const TDBConnection::TOwnReads own(owner->MainConnection());
    const auto close = qScopeGuard([owner] { owner->qryExec->Close(); });
    QStringList methods;
    TDBQuery *q = owner->OpenSQL(ExcludeAccessMethodsSQL(dbVer()));
    for (; !q->Eof(); q->Next())
        methods << q->Fields(0)->AsString();
    // The box is emptied only after all rows were read, so a failing read leaves its old entries
    // in place.
    const QSignalBlocker block(cmbAccessMethod);
    cmbAccessMethod->clear();
    cmbAccessMethod->addItems(methods);
}

void TfrmConst::ApplyKind(bool Reload)
{
    // Indexed by the kind number, so the pages have to stand in the order of the kinds. Pointers
    // to members let one static table serve every window.
    static QWidget *TfrmConst::*const pages[] = {&TfrmConst::tabPrimary, &TfrmConst::tabUnique,
                                                 &TfrmConst::tabForeign, &TfrmConst::tabCheck,
                                                 &TfrmConst::tabExclude};
    const int kind = ConstKind();
    if (kind < 0)
        return;
    QWidget *page = this->*pages[kind];
    pagType->setCurrentWidget(page);
    if (kind == ckPrimary || kind == ckUnique) {
        // Adding a widget to a layout moves it to that page. When the kind goes from primary to
        // unique, both panels leave tabPrimary for tabUnique with the chosen columns in them.
        if (pnlIndex->parentWidget() != page) {
            page->layout()->addWidget(pnlIndexTop);
            page->layout()->addWidget(pnlIndex);
        }
        // True when the user changed the kind: the lists are then read for the table and name now
        // in the boxes. During a load the caller fills them itself.
        if (Reload) {
            LoadTableColumns();
            LoadKeyColumns(cmbSchema->currentText(), txtName->text(), lstIdxCol, nullptr);
        }
    }
    // A foreign key or a check has no index of its own, so there is no tablespace to set.
    pagObject->setTabVisible(pagObject->indexOf(tabStorage),
                             kind == ckPrimary || kind == ckUnique || kind == ckExclude);
    // Only a new exclusion constraint may choose its method. The first one is taken, or -1 with an
    // empty list, so the box does not point at an entry that is not there.
    if (IsNew() && kind == ckExclude && Reload) {
        FillAccessMethods();
        cmbAccessMethod->setCurrentIndex(cmbAccessMethod->count() ? 0 : -1);
    }
}

// ---- DDL --------------------------------------------------------------------------------

QStringList TfrmConst::indexStorage(bool Compiling)
{
    // Gives the storage clauses of the constraint's index, none for kinds without one. Compiling
    // is true for the script formAdd writes and false for the server's text, where only the
    // display options decide.
    QStringList clauses;
    const int kind = ConstKind();
    if (kind != ckPrimary && kind != ckUnique && kind != ckExclude)
        return clauses;
    // Two separate reasons to write the clause: the general option, for an existing constraint, or
    // the script option, when the text goes into a script.
    const bool wanted = (Option.ShowStorageSource && !IsNew()) || (SourceMode == smText && ScriptOption.Storage);
    // The server refuses its default tablespace named for a partitioned table's index.
    if (wanted && !(FLoaded.PartitionedDefault && !cmbTBS->IsChanged()))
        fraStorage->GetSourceCreate(clauses);
    // Dropping and adding the constraint again must not move its index, nor leave out a
    // tablespace the user chose.
    const QString tablespace = BoxExactName(cmbTBS);
    // Acts only when the options gave no clause. An index in its own tablespace ts1 gets
    // TABLESPACE ts1 even with the options off; one in the default tablespace with the box
    // unchanged gets nothing and stays where the default puts it.
    if (Compiling && clauses.isEmpty() && !tablespace.trimmed().isEmpty()
        && (cmbTBS->IsChanged() || (FLoaded.Exists && FLoaded.OwnTablespace)))
        clauses << u"TABLESPACE "_s + QuoteCatalogName(tablespace);
    return clauses;
}

QStringList TfrmConst::excludeElements() const
{
    QStringList elements;
    const QString method = cmbAccessMethod->currentText();
    QStringList tableColumns;
    for (int i = 0; i < lstTabCol->count(); ++i)
        tableColumns << lstTabCol->item(i)->text();
    for (int r = 1; r < grdExclude->RowCount(); ++r) {
        TExcludeElement e;
        e.Column = grdExclude->Cells(xgColumn, r);
        // Rows without a column are left out, among them the empty row the grid keeps at its end.
        if (e.Column.isEmpty())
            continue;
        // A column loaded or picked from the table's list is the server's name; a typed
        // one stands for the name it spells.
        if (e.Column != grdExclude->SaveCells(xgColumn, r) && !tableColumns.contains(e.Column))
            e.Column = UnquoteIdent(e.Column.trimmed());
        e.Order = grdExclude->Cells(xgOrder, r);
        e.Nulls = grdExclude->Cells(xgNulls, r);
        e.OpClass = grdExclude->Cells(xgOpClass, r);
        e.Operator = grdExclude->Cells(xgOperator, r);
        const auto keep = FLoaded.KeepOpClass.constFind(e.Column);
        // The last argument is true only while the row still has the operator class remembered for
        // its column at loading. A changed class, or a column not remembered, counts as the form's
        // own.
        elements << ExcludeElementText(method, e, keep != FLoaded.KeepOpClass.cend() && *keep == e.OpClass);
    }
    return elements;
}

// Writes the constraint from the controls and adds from FLoaded what no control shows, since the
// old constraint is dropped and anything left out here would be lost. For a new constraint FLoaded
// is empty and adds nothing of its own.
TConstraintAdd TfrmConst::formAdd()
{
    TConstraintAdd add;
    add.TablePrefix = CatalogPrefix(PanelName(cmbSchema), DefaultSchema());
    add.Table = PanelName(cmbTableName);
    add.Name = PanelName(txtName);
    const TConstDefParts &parts = FLoaded.Parts;
    // Pieces of the old definition can be used only if it was split successfully. For the index
    // kinds Validate refuses the compile otherwise.
    const bool carried = FLoaded.Exists && parts.Ok;
    switch (ConstKind()) {
    case ckCheck:
        // The form has no control for NO INHERIT, so it is taken from the loaded row.
        add.Body = CheckBody(txtCheck->GetText()) + (FLoaded.NoInherit ? u" NO INHERIT"_s : QString());
        break;
    case ckPrimary:
    case ckUnique: {
        const QStringList columns = KeyColumnTexts(lstIdxCol);
        // UNIQUE keeps NULLS NOT DISTINCT as the server wrote it.
        const QString word = ConstKind() == ckPrimary ? u"PRIMARY KEY"_s
                             : carried && parts.Head.startsWith(u"UNIQUE") ? parts.Head
                                                                           : u"UNIQUE"_s;
        // What stood after the column list in the server's definition follows the columns now in
        // the list.
        add.Body = KeyBody(word, columns) + (carried && !parts.Tail.isEmpty() ? u" "_s + parts.Tail : QString());
        add.With = FLoaded.With;
        add.Storage = indexStorage(true);
        break;
    }
    case ckForeign: {
        TForeignKey key;
        key.RefSchema = BoxExactName(cmbRefSchema);
        key.RefTable = BoxExactName(cmbRefTable);
        for (int r = 1; r < grdForeign->RowCount(); ++r) {
            // Unused rows have no referenced column. Skipping the whole row keeps both lists
            // equally long and in step.
            if (grdForeign->Cells(0, r).isEmpty())
                continue;
            key.RefColumns << grdForeign->Cells(0, r);
            key.Columns << grdForeign->Cells(1, r);
        }
        key.UpdateAction = UpdateAction();
        key.DeleteAction = DeleteAction();
        // MATCH and the column list of the delete action have no controls either and go back as
        // they were loaded.
        key.Match = FLoaded.Match;
        key.DeleteSetColumns = FLoaded.DeleteSetColumns;
        add.Body = ForeignKeyBody(key);
        break;
    }
    case ckExclude:
        add.Body = u"EXCLUDE USING "_s + cmbAccessMethod->currentText() + u" ("_s
                   + excludeElements().join(u", "_s) + u")"_s
                   + (carried && !parts.Tail.isEmpty() ? u" "_s + parts.Tail : QString());
        add.Storage = indexStorage(true);
        if (carried)
            add.Where = parts.Where;
        break;
    default:
        break;
    }
    // Applies to all kinds. A constraint loaded as NOT VALID is added as NOT VALID again, so the
    // server does not begin to check the existing rows because of an edit.
    add.Attributes = ConstraintAttributes(FLoaded.Deferrable, FLoaded.Deferred, FLoaded.NotValid);
    return add;
}

// The counterpart of formAdd: the facts come from FLoaded, so edits of columns, actions or the
// check do not show here. Of the controls only the names and the storage page take part.
TConstraintAdd TfrmConst::serverAdd()
{
    TConstraintFacts facts;
    facts.Kind = ConstKind();
    facts.Parts = FLoaded.Parts;
    facts.Definition = FLoaded.Definition;
    facts.With = FLoaded.With;
    facts.NoInherit = FLoaded.NoInherit;
    facts.Deferrable = FLoaded.Deferrable;
    facts.Deferred = FLoaded.Deferred;
    facts.NotValid = FLoaded.NotValid;
    TConstraintAdd add = ServerConstraintAdd(facts, CatalogPrefix(cmbSchema->currentText(), DefaultSchema()),
                                             cmbTableName->currentText(), txtName->text());
    const int kind = facts.Kind;
    // As in GetScript, a storage clause is added only to a definition that was split and only for
    // the kinds with an index.
    if (FLoaded.Parts.Ok && (kind == ckPrimary || kind == ckUnique || kind == ckExclude))
        add.Storage = indexStorage(false);
    return add;
}

QStringList TfrmConst::GetAddSource()
{
    const rdata::WaitCursor wait;
    return ConstraintAddLines(formAdd());
}

QStringList TfrmConst::GetServerSource()
{
    return ConstraintAddLines(serverAdd());
}

QStringList TfrmConst::GetDropSource()
{
    return ConstraintDropLines(cmbSchema->currentText(), cmbTableName->currentText(), txtName->text());
}

QStringList TfrmConst::ScriptLines()
{
    if (!FLoaded.Exists)
        return {};
    // The flag is a program-wide option that is needed only while this text is written. The guard
    // puts the old value back even when writing throws, so other scripts are not affected.
    const bool saved = Option.flgCallFromTbl;
    Option.flgCallFromTbl = true;
    const auto restore = qScopeGuard([saved] { Option.flgCallFromTbl = saved; });
    return GetServerSource();
}

// ---- Compile ----------------------------------------------------------------------------

void TfrmConst::Validate()
{
    // Shows the message, brings the user to the control concerned and ends in Abort. It does not
    // return, so each test below may assume that the ones before it passed.
    const auto refuse = [this](QWidget *Control, const QString &Message, bool Define) {
        ShowMessageBox(Message, MB_OK | MB_ICONWARNING);
        if (Define && pagObject->currentWidget() != tabDefine) {
            // The edits stay: the page shows without being read again.
            {
                const QSignalBlocker block(pagObject);
                pagObject->setCurrentWidget(tabDefine);
            }
            ConnectPages();
        }
        if (Control)
            Control->setFocus();
        Abort();
    };
    const int kind = ConstKind();
    if (cmbTableName->currentText().isEmpty())
        refuse(cmbTableName, u"テーブルを設定して下さい。"_s, true);
    if (kind == ckForeign) {
        if (cmbRefSchema->currentText().isEmpty())
            refuse(cmbRefSchema, u"スキーマを設定して下さい。"_s, true);
        if (cmbRefTable->currentText().isEmpty())
            refuse(cmbRefTable, u"親テーブルを設定して下さい。"_s, true);
        if (cmbRefIndex->currentText().isEmpty())
            refuse(cmbRefIndex, u"インデックスを設定して下さい。"_s, true);
    }
    if (txtName->text().isEmpty())
        refuse(txtName, u"名前を入力して下さい。"_s, false);
    if (cmbSchema->currentText().isEmpty())
        refuse(cmbSchema, u"スキーマ名を入力して下さい。"_s, false);
    if ((kind == ckPrimary || kind == ckUnique) && lstIdxCol->count() == 0)
        refuse(lstIdxCol, u"列を指定して下さい。"_s, true);
    if (kind == ckPrimary || kind == ckUnique) {
        try {
            // The storage page's own check; when it throws, the compile ends quietly, without a
            // message from here.
            fraStorage->Check();
        } catch (const std::exception &) {
            Abort();
        }
    }
    // Adding it again from the form would lose what the form cannot hold.
    if (FLoaded.Exists
        && (((kind == ckPrimary || kind == ckUnique || kind == ckExclude) && !FLoaded.Parts.Ok)
            || (kind == ckExclude && FLoaded.ExcludeOwnForm)))
        refuse(nullptr, NotRecreatable, false);
    // Comes last because it reads the server and may ask the user, which is pointless while the
    // form itself is incomplete. A new constraint replaces nothing and has nothing to lose.
    if (FLoaded.Exists)
        checkCarried();
}

bool TfrmConst::keyedKind() const
{
    const int kind = ConstKind();
    return kind == ckPrimary || kind == ckUnique || kind == ckExclude;
}

TCarriedObject TfrmConst::formObject() const
{
    // Names the constraint for ReadCarried and for CarriedLines alike, so what was read from the
    // old constraint is given back to the one of the same schema, table and name.
    return {TCarriedKind::Constraint, cmbSchema->currentText(), txtName->text(), cmbTableName->currentText(), {}};
}

TCarried TfrmConst::carriedNow()
{
    // Without an owner or a connection nothing can be read, and an empty result stands for that.
    TktDBForm *owner = OwnerForm();
    if (!owner || !owner->MainConnection())
        return {};
    return ReadCarried(*owner->MainConnection(), formObject());
}

void TfrmConst::checkCarried()
{
    // Emptied first and set only on the last line: when a refusal or the answer "no" ends the
    // check, nothing of an earlier check is left for BuildScript.
    FCarried.reset();
    const TCarried carried = carriedNow();
    // A constraint gone meanwhile: the DROP says so.
    if (!carried.Found)
        return;
    // Some things hanging on the constraint rule out dropping it at all; a text here ends the
    // compile before any statement has run.
    const QString refusal = CarriedRefusal(carried);
    if (!refusal.isEmpty())
        Refuse(nullptr, refusal);
    const int kind = ConstKind();
    const QString table = QuoteCatalogName(cmbSchema->currentText(), cmbTableName->currentText());
    // PostgreSQL accepts as replica identity only a unique index whose key columns are all NOT
    // NULL. The key may have been edited, so the new columns are tested now, before the DROP has
    // taken the old identity away.
    if (carried.ReplicaIdentity) {
        // A primary key makes its columns NOT NULL itself.
        const QStringList keys = kind == ckUnique ? KeyColumnTexts(lstIdxCol) : QStringList();
        const QStringList notNull =
            keys.isEmpty() ? QStringList() : ReadIndexTies(*qryTies, cmbSchema->currentText(), FLoaded.IndexName).NotNullColumns;
        const QString unfit = IndexReplicaIdentityUnfit(false, kind == ckPrimary || kind == ckUnique, false, keys, notNull);
        if (!unfit.isEmpty())
            Refuse(nullptr, IndexReplicaIdentityRefusal(table, unfit));
    }
    QStringList losses;
    // For the kinds with an index BuildScript gives these things back, so there is nothing to ask.
    // For the others they would be gone, and the user decides.
    if (!keyedKind()) {
        if (carried.Clustered)
            losses << IndexClusterLoss(table);
        // A null string means that there is no comment; BuildScript sets the same null to suppress
        // it.
        if (!carried.IndexComment.isNull())
            losses << IndexCommentLoss(QuoteCatalogName(cmbSchema->currentText(), FLoaded.IndexName), carried.IndexComment);
        for (const QString &extension : carried.ExtensionDependences)
            losses << IndexExtensionLoss(QuoteCatalogName(cmbSchema->currentText(), FLoaded.IndexName), extension);
    }
    // "No" is the preselected button, so pressing Enter without reading does not agree to the
    // losses.
    if (!losses.isEmpty()
        && ShowMessageBox(IndexLossQuestion(losses), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        Abort();
    FCarried = carried;
}

// The order matters: the DROP frees the name the ADD uses again, and the carried lines come last
// because they refer to the constraint just added. A new constraint consists of the ADD alone.
// What the check stored is used once; without it the server is read here.
QStringList TfrmConst::BuildScript()
{
    QStringList script;
    if (!IsNew())
        script << GetDropSource();
    script << GetAddSource();
    if (IsNew())
        return script;
    // The DROP takes with it what the constraint and its index carried; it is given back in
    // the same unit, so that the table is never left without its replica identity.
    TCarried carried = FCarried ? *std::exchange(FCarried, std::nullopt) : carriedNow();
    // A kind without an index has nothing to hang them on: the check has asked about them.
    if (!keyedKind()) {
        // Cleared one by one, so that anything else that was carried is still written.
        carried.Clustered = false;
        carried.ReplicaIdentity = false;
        carried.IndexComment = QString();
        carried.ExtensionDependences.clear();
    }
    return script + CarriedLines(formObject(), carried);
}

// ---- User actions -----------------------------------------------------------------------

void TfrmConst::cmbConstTypeChange()
{
    try {
        ApplyKind(true);
    } catch (const std::exception &e) {
        ShowException(e);
    }
    // Outside the try on purpose: the kind has changed even if reading the lists for it failed.
    SetModified(true);
    UpdateActions();
}

void TfrmConst::btnInsAllClick()
{
    // The form counts as changed only when AddKeyColumns reports that it did something; true
    // stands for all columns, false for the selected ones.
    if (AddKeyColumns(lstTabCol, lstIdxCol, true))
        changed();
}

void TfrmConst::btnInsClick()
{
    if (AddKeyColumns(lstTabCol, lstIdxCol, false))
        changed();
}

void TfrmConst::btnDelClick()
{
    if (RemoveKeyColumns(lstIdxCol))
        changed();
}

void TfrmConst::btnDelAllClick()
{
    // An empty list stays empty, so the form is not marked as changed.
    if (lstIdxCol->count() == 0)
        return;
    lstIdxCol->clear();
    changed();
}

void TfrmConst::btnGridInsClick()
{
    grdExclude->setFocus();
    // An empty row does not mark the form as changed: excludeElements leaves it out until a column
    // is entered.
    grdExclude->SetRowCount(grdExclude->RowCount() + 1);
}

void TfrmConst::btnGridDelClick()
{
    // The header and one row remain: with RowCount 3 a row may go, with 2 none. The header at row
    // 0 is not deleted either.
    if (grdExclude->RowCount() > 2 && grdExclude->Row() >= 1)
        grdExclude->DeleteRow(grdExclude->Row());
    SetModified(true);
    UpdateActions();
}

void TfrmConst::cmbAccessMethodChange()
{
    const int last = grdExclude->RowCount() - 1;
    if (last >= 1)
        for (int c = xgOrder; c <= xgOpClass; ++c)
            grdExclude->SetCells(c, last, QString());
    changed();
    // The grey of the locked cells depends on the method, so the grid has to be drawn again
    // although the cells may hold the same texts.
    grdExclude->viewport()->update();
}

void TfrmConst::cmbTableNameExit()
{
    const QString table = cmbTableName->currentText();
    // Leaving the box without a change is the common case and must not read the key list again,
    // which would throw away the columns chosen so far.
    if (table == FTabColTable || cmbSchema->currentText().isEmpty() || table.isEmpty())
        return;
    try {
        LoadTableColumns();
        LoadKeyColumns(cmbSchema->currentText(), txtName->text(), lstIdxCol, nullptr);
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

void TfrmConst::RefObjectExit()
{
    // Needs both a schema and an index to read anything, and keeps out of the way while
    // LoadDefinition fills the same grid from the constraint itself.
    if (FLoading || cmbRefSchema->currentText().isEmpty() || cmbRefIndex->currentText().isEmpty())
        return;
    QStringList columns;
    try {
        LoadKeyColumns(cmbRefSchema->currentText(), cmbRefIndex->currentText(), nullptr, &columns);
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    // Nothing to do when the grid already shows that index's columns.
    QStringList shown = grdForeign->Cols(0);
    // The first cell of the grid's column is its header, and unused rows are empty. Without
    // removing both, the comparison would fail for an unchanged index.
    shown.removeFirst();
    shown.removeAll(QString());
    // Returning here keeps the own columns the user has already matched to the referenced ones.
    if (shown == columns)
        return;
    grdForeign->Clear();
    // One row for each column and the header: three columns make 4 rows. An index that is not
    // found gives no columns and leaves the smallest grid of 2 rows.
    grdForeign->SetRowCount(std::max(int(columns.size()) + 1, 2));
    for (int i = 0; i < columns.size(); ++i)
        grdForeign->SetCells(0, i + 1, columns[i]);
    grdForeign->FocusCell(0, 1);
    changed();
}

void TfrmConst::cmbTableNameDropDown()
{
    if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm())) {
        QStringList tables;
        owner->GetObject(tables, cmbSchema->currentText(), GetObjTypeName(otTable));
        tables.sort();
        FillKeepingText(cmbTableName, tables);
    }
}

void TfrmConst::cmbRefTableDropDown()
{
    if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm())) {
        QStringList tables;
        owner->GetObject(tables, cmbRefSchema->currentText(), GetObjTypeName(otTable));
        tables.sort();
        FillKeepingText(cmbRefTable, tables);
    }
}

void TfrmConst::cmbRefIndexDropDown()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    // Stands outside the try, so the owner's query is closed also when the error was caught and
    // shown.
    const auto close = qScopeGuard([owner] { owner->qryExec->Close(); });
    QStringList indexes;
    try {
        const TDBConnection::TOwnReads own(owner->MainConnection());
        TDBQuery *q = owner->OpenSQL(ReferencedIndexesSQL(), {cmbRefSchema->currentText(), cmbRefTable->currentText()});
        for (; !q->Eof(); q->Next())
            indexes << q->Fields(0)->AsString();
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    // The names are collected first and the box is filled only after a complete read, so an error
    // leaves its list as it was.
    FillKeepingText(cmbRefIndex, indexes);
}

void TfrmConst::cmbAccessMethodDropDown()
{
    // The methods are read once for a new constraint. A loaded constraint has its single method in
    // the box, so the list is not replaced there.
    if (cmbAccessMethod->count() > 0)
        return;
    try {
        FillAccessMethods();
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

void TfrmConst::actDeleteExecute()
{
    if (!actDelete->isEnabled())
        return;
    // The order keeps each step dependent on the one before: no statement runs without the user's
    // consent, and ObjectDropped is called only when RunDrop reports success.
    if (AskDrop()
        && RunDrop(ConstraintDropStatement(cmbSchema->currentText(), cmbTableName->currentText(), txtName->text())))
        ObjectDropped();
}
