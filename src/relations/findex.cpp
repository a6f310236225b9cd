// The index editor's window: its pages and controls, the load from the catalogs, the
// compile's checks and script, delete, save and print. The statements live in indexsql.
#include "relations/findex.h"

#include "connection/carried.h"
#include "connection/catalogtext.h"
#include "connection/fobject.h"
#include "connection/objscript.h"
#include "connection/objeditors.h"
#include "controls/ktdialog.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktforms.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/compilerun.h"
#include "relations/ddlscript.h"
#include "relations/frastorage.h"
#include "relations/indexsql.h"
#include "relations/scriptcache.h"
#include "relations/sqlname.h"
#include "relations/tablecatalog.h"
#include "relations/keylists.h"
#include "sqlwork/fsql.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const char *const MethodNames[] = {"btree", "hash", "brin"};

QString listText(const TktListBox *List)
{
    return KeyColumnTexts(List).join(u'\n');
}

} // namespace

TfrmIndex::TfrmIndex(QObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                     const QString &TableName, bool Shown)
    : TfrmObjectEditor(AOwner, u"INDEX"_s, Shown), FTableName(TableName)
{
    Q_UNUSED(OpenMode);
    SetObjType(otIndex);
    createActions();
    createControls();
    qryIndex = NewQuery("qryIndex", IndexDefinitionSQL());
    qryIdxExp = NewQuery("qryIdxExp", IndexExpressionSQL());
    qryIdxCol = NewQuery("qryIdxCol", IndexKeyColumnsSQL(OwnerForm() ? OwnerForm()->DBVer : 0));
    qryTabCol = NewQuery("qryTabCol", TableColumnsSQL(OwnerForm() ? OwnerForm()->DBVer : 0));
    qrySpaceDef = NewQuery("qrySpaceDef", DefaultTablespaceSQL());
    qrySQL = NewQuery("qrySQL", QString());
    qryTies = NewQuery("qryTies", IndexTiesSQL());
    BindQueries();
    cmbSchema->setCurrentText(Schema);
    txtName->setText(ObjectName);
    rdoBrin->setVisible(OwnerForm() && ServerHas(TServerFeature::BrinIndexes, OwnerForm()->DBVer));
    ToastObjectOpen = false;
    FollowActions([this] { UpdateActions(); });
}

TfrmIndex::~TfrmIndex() = default;

QWidget *TfrmIndex::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode Mode,
                           const QString &TableName)
{
    if (!ObjectName.isEmpty())
        BringForwardOpenWindow(staticMetaObject, EditorCaption(AOwner, u"INDEX - "_s, 4, Schema, ObjectName));
    // A new index has no source page to open on.
    const TOpenMode mode = ObjectName.isEmpty() ? omDefine : Mode;
    return ShowEditor(std::make_unique<TfrmIndex>(AOwner, Schema, ObjectName, mode, TableName), mode,
                      ObjectName.isEmpty());
}

namespace {

// What the script of an index is written from: one row of IndexDefinitionSQL.
struct TIndexScriptRow {
    QString Table;
    QString Method;
    bool Unique = false;
    QString Definition;
    qint64 TablespaceOid = 0;
    QString Tablespace;
    QString TableKind;
    bool Valid = false;
    QString Comment;   // null without one
    bool Clustered = false;
    bool ReplicaIdentity = false;
    QList<TIndexColumnStatistics> Statistics;
    QStringList ExtensionDependences;
    // The attached indexes, theirs too, nearest first: each with its parent, both quoted
    // schema.name, and the definition of one made ON ONLY and still incomplete.
    struct TPartition {
        QString Parent;
        QString Index;
        QString OnlyDefinition;
    };
    QList<TPartition> Partitions;
};

TIndexScriptRow indexScriptRow(const TDBQuery &Index)
{
    TIndexScriptRow row;
    row.Table = Index.Fields(idcTable)->AsString();
    row.Method = Index.Fields(idcMethod)->AsString();
    row.Unique = Index.Fields(idcUnique)->AsBoolean();
    row.Definition = Index.Fields(idcDefinition)->AsString();
    row.TablespaceOid = Index.Fields(idcTablespaceOid)->AsLargeInt();
    row.Tablespace = Index.Fields(idcTablespace)->AsString();
    row.TableKind = Index.Fields(idcTableKind)->AsString();
    row.Valid = Index.Fields(idcValid)->AsBoolean();
    if (!Index.Fields(idcComment)->IsNull())
        row.Comment = Index.Fields(idcComment)->AsString();
    row.Statistics = IndexStatisticsOf(Index.Fields(idcStatistics)->AsString());
    row.Clustered = Index.Fields(idcClustered)->AsBoolean();
    row.ReplicaIdentity = Index.Fields(idcReplicaIdentity)->AsBoolean();
    row.ExtensionDependences = CarriedExtensionDependencesAt(Index, idcExtensions);
    for (const QJsonValue &value : QJsonDocument::fromJson(Index.Fields(idcPartitions)->AsString().toUtf8()).array()) {
        const QJsonArray p = value.toArray();
        row.Partitions << TIndexScriptRow::TPartition{QuoteCatalogName(p.at(0).toString(), p.at(1).toString()),
                                                      QuoteCatalogName(p.at(2).toString(), p.at(3).toString()),
                                                      p.at(4).toString()};
    }
    return row;
}

} // namespace

std::shared_ptr<void> TfrmIndex::PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        return {};
    auto prefetch = TScriptCache<TIndexScriptRow>::Start(connection);
    TDBQuery index(connection);
    index.SetReadOnly(true);
    index.SetSQL(IndexDefinitionsSQL());
    ForEachAheadPiece(Objects, AheadChunk, [&](const QString &Schema, const QString &, const QString &Names) {
        index.Close();
        index.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        index.ParamByName(u"IDXNAMES"_s).SetAsString(Names);
        index.Open();
        for (; !index.Eof(); index.Next())
            prefetch->Insert(ScriptCacheKey(Schema, QString(), index.Fields(idcName)->AsString()),
                             indexScriptRow(index));
    });
    // The database's default tablespace is read once with them.
    return std::shared_ptr<void>(prefetch.get(), [prefetch, tablespace = PrefetchDefaultTablespace(AOwner)](void *) {});
}

void TfrmIndex::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream)
{
    // Inside a table's script the storage page follows the table's own settings: the
    // window writes those.
    if (Option.flgCallFromTbl)
        WriteScript(std::make_unique<TfrmIndex>(AOwner, Schema, ObjectName, omDefine, QString(), false), Stream);
    // Otherwise the text the hidden window's source page would hold, read without
    // building the window.
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        Abort();
    std::optional<TIndexScriptRow> read =
        TScriptCache<TIndexScriptRow>::Take(connection, ScriptCacheKey(Schema, QString(), ObjectName));
    if (!read) {
        TDBQuery index(connection);
        index.SetReadOnly(true);
        index.SetSQL(IndexDefinitionSQL());
        index.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        index.ParamByName(u"IDXNAME"_s).SetAsString(ObjectName);
        index.Open();
        if (index.Eof())
            Abort();
        read = indexScriptRow(index);
    }
    const TIndexScriptRow &row = *read;
    const TIndexDefParts parts = SplitIndexDefinition(row.Definition);
    if (!parts.Ok || parts.Keys.isEmpty()) {
        PutEditorScript(TextToLines(LinesToText({row.Definition, u";"_s})), Stream, IsMemoryStream(Stream));
        return;
    }
    TIndexCreate create;
    create.Name = ObjectName;
    create.TablePrefix =
        CatalogSchemaPrefix(smText, ScriptOption.Owner, Schema, AOwner->ConnectionParam(u"MetaDefSchema"_s));
    create.Table = row.Table;
    create.Unique = row.Unique;
    // The server writes ONLY for every partitioned index; only one still waiting for its
    // partitions' indexes was made that way, a complete one recurses.
    create.Only = parts.Only && !row.Valid;
    create.Method = std::find(std::begin(MethodNames), std::end(MethodNames), row.Method) != std::end(MethodNames)
                        ? row.Method
                        : QuoteCatalogName(row.Method);
    create.Keys = parts.Keys;
    create.Tail = parts.Tail;
    create.Where = parts.Where;
    // The server refuses its default tablespace named for a partitioned index.
    const bool partitionedDefault = row.TableKind == u"p" && row.TablespaceOid == 0;
    const QString tablespace = row.TablespaceOid != 0 ? row.Tablespace : DatabaseDefaultTablespace(AOwner);
    if (!partitionedDefault && ScriptOption.Storage && !IsNullText(tablespace))
        create.Storage << u"TABLESPACE "_s + QuoteCatalogName(tablespace);
    // An index belongs to its table's owner: its comment, its columns' statistics targets and
    // the table's marks it holds, which need the index made first.
    TIndexTies ties;
    ties.Comment = row.Comment;
    ties.Clustered = row.Clustered;
    ties.ReplicaIdentity = row.ReplicaIdentity;
    ties.ExtensionDependences = row.ExtensionDependences;
    const QStringList after =
        IndexTiesLines(create.TablePrefix.isEmpty() ? QString() : Schema, ObjectName, row.Table, ties, row.Statistics);
    // The partitions' indexes, made by their tables' scripts before they are attached, are
    // attached to this one by the server as it matches them. A run over several objects,
    // which writes the index after every partition of its table (in one file by the order
    // of needs, in a file of its own by the attaching, which runs only once the partitions'
    // indexes are there), names each attachment too, as a dump does: an index made ON ONLY
    // matches none of the partitions already attached, and of two matching indexes of a
    // partition the attached one stays so. It makes the indexes ON ONLY of partitioned
    // partitions as well, which made by their tables' scripts before those tables'
    // partitions are attached would have the server make an index on each. Alone the script
    // must run without the partitions.
    QStringList lines = IndexCreateLines(create) + after;
    if (TScriptTail::Collecting(connection)) {
        for (const TIndexScriptRow::TPartition &partition : row.Partitions)
            if (!partition.OnlyDefinition.isEmpty())
                lines << partition.OnlyDefinition << u";"_s;
        for (const TIndexScriptRow::TPartition &partition : row.Partitions)
            lines << u"ALTER INDEX "_s + partition.Parent + u" ATTACH PARTITION "_s + partition.Index << u";"_s;
    }
    PutEditorScript(TextToLines(LinesToText(lines)), Stream, IsMemoryStream(Stream));
}

// ---- Building ---------------------------------------------------------------------------

void TfrmIndex::createActions()
{
    connect(actDelete, &QAction::triggered, this, &TfrmIndex::actDeleteExecute);
    connect(actPrint, &QAction::triggered, this, &TfrmIndex::actPrintExecute);
    connect(actSave, &QAction::triggered, this, &TfrmIndex::actSaveExecute);
    mnuIndex = AddMainMenu(Named(new QMenu(u"INDEX(&O)"_s, this), "mnuIndex"));
    mnuIndex->addActions({actCompile, actDelete, actPrint, actSave});
}

void TfrmIndex::createControls()
{
    tolCmd = AddOutputCommandBar({actCompile}, btnOutput, popOutput);
    pnlName = AddNamePanel(tolCmd, cmbSchema, txtName, [this] { FillSchemas(cmbSchema); });

    tabDefine = createDefinePage();
    pagObject->addTab(tabDefine, u"定義情報"_s);

    tabSource = AddSourcePage(txtSource);

    tabStorage = Named(new QWidget, "tabStorage");
    auto *storageLayout = new QVBoxLayout(tabStorage);
    storageLayout->setContentsMargins(0, 0, 0, 0);
    fraStorage = Named(new TfraStorage(this, tabStorage), "fraStorage");
    storageLayout->addWidget(fraStorage);
    // Only the tablespace applies to an index.
    fraStorage->lblStorageType->hide();
    fraStorage->cmbStorageType->hide();
    cmbTBS = fraStorage->cmbTBS;
    pagObject->addTab(tabStorage, u"領域情報"_s);

    OnNameEdited([this] { Changed(); });
    connect(cmbSchema, &QComboBox::activated, this, [this](int) { cmbSchemaExit(); });
    connect(cmbSchema->lineEdit(), &QLineEdit::editingFinished, this, &TfrmIndex::cmbSchemaExit);
    txtFunc->OnChange = [this](TEditorCore *) {
        if (!FLoaded)
            return;
        Changed();
    };
    txtSource->OnChange = txtFunc->OnChange;
    ConnectPages();
}

QWidget *TfrmIndex::createDefinePage()
{
    auto *page = Named(new QWidget, "tabDefine");
    auto *grid = new QGridLayout(page);

    cmbIndexType = Named(new TktComboBox(page), "cmbIndexType");
    cmbIndexType->setEditable(false);
    // Its items come with the first load, after the box has taken its width: the width
    // follows them, so that 「テーブル索引」 shows whole.
    cmbIndexType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    chkUnique = Named(new TktCheckBox(u"重複不可"_s, page), "chkUnique");
    rdoBtree = Named(new TktRadioButton(u"B-tree"_s, page), "rdoBtree");
    rdoHash = Named(new TktRadioButton(u"HASH"_s, page), "rdoHash");
    rdoBrin = Named(new TktRadioButton(u"BRIN"_s, page), "rdoBrin");
    auto *methods = new QHBoxLayout;
    for (TktRadioButton *b : {rdoBtree, rdoHash, rdoBrin}) {
        // None is checked for a method the form does not offer.
        b->setAutoExclusive(false);
        methods->addWidget(b);
        connect(b, &QAbstractButton::clicked, this, [this, b] { rdoMethodClick(b); });
    }
    methods->addStretch(1);
    connect(chkUnique, &QAbstractButton::clicked, this, &TfrmIndex::chkUniqueClick);
    connect(cmbIndexType, &QComboBox::activated, this, [this](int) { cmbIndexTypeChange(); });

    cmbTableOwner = Named(new TktComboBox(page), "cmbTableOwner");
    cmbTableOwner->setEditable(true);
    cmbTableOwner->setEnabled(false);
    cmbTableName = Named(new TktComboBox(page), "cmbTableName");
    cmbTableName->OnDropDown = [this](QObject *) { cmbTableNameDropDown(); };
    cmbTableName->setEditable(true);
    cmbTableName->setMinimumWidth(220);
    lblTableName = Named(new QLabel(u"テーブル"_s, page), "lblTableName");
    connect(cmbTableName, &QComboBox::activated, this, [this](int) { cmbTableNameExit(); });
    connect(cmbTableName->lineEdit(), &QLineEdit::editingFinished, this, &TfrmIndex::cmbTableNameExit);
    connect(cmbTableName, &QComboBox::editTextChanged, this, [this] {
        if (cmbTableName->hasFocus())
            Changed();
    });

    grid->addWidget(new QLabel(u"種類"_s, page), 0, 0);
    grid->addWidget(cmbIndexType, 0, 1);
    grid->addWidget(chkUnique, 0, 2);
    grid->addLayout(methods, 0, 3);
    grid->addWidget(new QLabel(u"スキーマ"_s, page), 1, 0);
    grid->addWidget(cmbTableOwner, 1, 1);
    grid->addWidget(lblTableName, 1, 2, Qt::AlignRight);
    grid->addWidget(cmbTableName, 1, 3);

    pagIndexType = Named(new QStackedWidget(page), "pagIndexType");
    tabNormal = Named(new QWidget, "tabNormal");
    auto *lists = new QGridLayout(tabNormal);
    lstIdxCol = Named(new TktListBox(tabNormal), "lstIdxCol");
    lstTabCol = Named(new TktListBox(tabNormal), "lstTabCol");
    for (TktListBox *list : {lstIdxCol, lstTabCol})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnIns = Named(new QToolButton(tabNormal), "btnIns");
    btnIns->setText(u"追加"_s);
    btnIns->setToolTip(u"追加"_s);
    btnDel = Named(new QToolButton(tabNormal), "btnDel");
    btnDel->setText(u"削除"_s);
    btnDel->setToolTip(u"削除"_s);
    if (frmMain && frmMain->imgMain) {
        btnIns->setIcon(frmMain->imgMain->Icon(32));
        btnDel->setIcon(frmMain->imgMain->Icon(33));
        btnIns->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        btnDel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    connect(btnIns, &QToolButton::clicked, this, &TfrmIndex::btnInsClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmIndex::btnDelClick);
    ConnectKeyLists(lstIdxCol, lstTabCol, [this] { btnInsClick(); }, [this] { btnDelClick(); });
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnIns);
    buttons->addWidget(btnDel);
    buttons->addStretch(1);
    lists->addWidget(Named(new QLabel(u"インデックスの列"_s, tabNormal), "lblIdxCol"), 0, 0);
    lists->addWidget(Named(new QLabel(u"テーブルの列"_s, tabNormal), "lblTabCol"), 0, 2);
    lists->addWidget(lstIdxCol, 1, 0);
    lists->addLayout(buttons, 1, 1);
    lists->addWidget(lstTabCol, 1, 2);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    pagIndexType->addWidget(tabNormal);

    tabFunc = Named(new QWidget, "tabFunc");
    auto *funcLayout = new QVBoxLayout(tabFunc);
    funcLayout->setContentsMargins(0, 0, 0, 0);
    txtFunc = Named(new TktMemo(tabFunc), "txtFunc");
    funcLayout->addWidget(txtFunc);
    pagIndexType->addWidget(tabFunc);

    grid->addWidget(pagIndexType, 2, 0, 1, 5);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(2, 1);
    return page;
}

// ---- State ------------------------------------------------------------------------------

TfrmIndex::TIndexKind TfrmIndex::IndexKind() const
{
    return cmbIndexType->currentIndex() < 0 ? ikColumn : TIndexKind(cmbIndexType->currentData().toInt());
}

QString TfrmIndex::checkedMethod() const
{
    const TktRadioButton *buttons[] = {rdoBtree, rdoHash, rdoBrin};
    for (int i = 0; i < 3; ++i)
        if (buttons[i]->isChecked())
            return QString::fromLatin1(MethodNames[i]);
    return QString();
}

void TfrmIndex::Changed()
{
    SetModified(true);
    UpdateActions();
}

void TfrmIndex::NewObjectChanged()
{
    ShowNewOrExisting(pnlName, {tabSource, tabStorage}, txtName);
    UpdateActions();
}

void TfrmIndex::UpdateActions()
{
    const bool onSource = pagObject->currentWidget() == tabSource;
    actCompile->setEnabled((Modified() || onSource) && !ToastObjectOpen);
    const bool saved = !Modified() && !IsNew();
    actOutput->setEnabled(saved);
    actPrint->setEnabled(saved);
    actSave->setEnabled(saved);
    actDelete->setEnabled(!IsNew() && !ToastObjectOpen);
}

void TfrmIndex::setKind(TIndexKind Kind)
{
    if (Kind == ikColumn) {
        lblTableName->setText(u"テーブル"_s);
        pagIndexType->setCurrentWidget(tabNormal);
    } else {
        pagIndexType->setCurrentWidget(tabFunc);
    }
}

void TfrmIndex::SaveState()
{
    cmbIndexType->Save();
    chkUnique->Save();
    rdoBtree->Save();
    rdoHash->Save();
    rdoBrin->Save();
    cmbTableOwner->Save();
    cmbTableName->Save();
    fraStorage->Save();
    FlstIdxColSave = listText(lstIdxCol);
    FtxtFuncSave = txtFunc->GetText();
}

// ---- Load -------------------------------------------------------------------------------

void TfrmIndex::LoadPage(int Index)
{
    Q_UNUSED(Index);
    // An index another session dropped has nothing left to show once its message is shown.
    LoadOrClose([this] { LoadDefinition(); });
    UpdateActions();
}

void TfrmIndex::LoadTableColumns()
{
    FTabColSchema = cmbTableOwner->currentText();
    FTabColTable = cmbTableName->currentText();
    qryTabCol->Close();
    qryTabCol->ParamByName(u"SCHEMA"_s).SetAsString(FTabColSchema);
    qryTabCol->ParamByName(u"TBLNAME"_s).SetAsString(FTabColTable);
    qryTabCol->Open();
    lstTabCol->clear();
    for (; !qryTabCol->Eof(); qryTabCol->Next())
        lstTabCol->addItem(qryTabCol->Fields(0)->AsString());
    qryTabCol->Close();
    lstIdxCol->clear();
}

void TfrmIndex::LoadDefinition()
{
    FLoaded = false;
    auto fail = qScopeGuard([this] {
        for (TDBQuery *q : {qryIndex, qryIdxExp, qryIdxCol, qryTabCol, qrySpaceDef})
            q->Close();
        SetModified(false);
    });
    FLoadedMethod.clear();
    FColumnOptions.clear();
    FTail.clear();
    FWhere.clear();
    FOnly = false;
    FDefinition.clear();
    FDefKeys.clear();
    FDefUnique = false;
    FPartitionedDefault = false;
    FStatistics.clear();
    FExtensionDependences.clear();

    {
        const QSignalBlocker block(cmbIndexType);
        cmbIndexType->clear();
        cmbIndexType->addItem(u"テーブル索引"_s, int(ikColumn));
        cmbIndexType->addItem(u"ファンクション索引"_s, int(ikExpression));
        cmbIndexType->setCurrentIndex(0);
        // Never narrower than its kinds, however narrow the window: the box's own least
        // width was taken before it had items.
        cmbIndexType->setMinimumWidth(cmbIndexType->sizeHint().width());
    }
    chkUnique->setChecked(false);
    rdoBtree->setChecked(true);
    rdoHash->setChecked(false);
    rdoBrin->setChecked(false);
    cmbTableOwner->setCurrentText(cmbSchema->currentText());
    cmbTableName->setCurrentText(FTableName);
    lstIdxCol->clear();
    lstTabCol->clear();
    txtFunc->SetText(QString());
    if (pagObject->currentWidget() == tabDefine)
        LoadTableColumns();
    // The next exit from the schema or table box counts as a change.
    FTabColSchema.clear();
    FTabColTable.clear();

    TIndexKind kind = ikColumn;
    if (!IsNew()) {
        const QString schema = cmbSchema->currentText();
        const QString name = txtName->text();
        qryIndex->Close();
        qryIndex->ParamByName(u"SCHEMA"_s).SetAsString(schema);
        qryIndex->ParamByName(u"IDXNAME"_s).SetAsString(name);
        qryIndex->Open();
        if (qryIndex->Eof()) {
            qryIndex->Close();
            DefinitionNotFound();
        }
        ToastObjectOpen = qryIndex->Fields(idcTableKind)->AsString() == u"t";

        qryIdxExp->Close();
        qryIdxExp->ParamByName(u"SCHEMA"_s).SetAsString(schema);
        qryIdxExp->ParamByName(u"IDXNAME"_s).SetAsString(name);
        qryIdxExp->Open();
        kind = qryIdxExp->Eof() ? ikColumn : ikExpression;
        qryIdxExp->Close();
        cmbIndexType->setCurrentIndex(cmbIndexType->findText(kind == ikColumn ? u"テーブル索引"_s
                                                                                : u"ファンクション索引"_s));

        const QString method = qryIndex->Fields(idcMethod)->AsString();
        FDefUnique = qryIndex->Fields(idcUnique)->AsBoolean();
        chkUnique->setChecked(FDefUnique);
        rdoBtree->setChecked(method == u"btree");
        rdoHash->setChecked(method == u"hash");
        rdoBrin->setChecked(method == u"brin");
        if (checkedMethod().isEmpty())
            FLoadedMethod = method;
        cmbTableName->setCurrentText(qryIndex->Fields(idcTable)->AsString());

        const bool partitioned = qryIndex->Fields(idcTableKind)->AsString() == u"p";
        FPartitionedDefault = partitioned && qryIndex->Fields(idcTablespaceOid)->AsInteger() == 0;
        if (qryIndex->Fields(idcTablespaceOid)->AsInteger() != 0) {
            cmbTBS->setCurrentText(qryIndex->Fields(idcTablespace)->AsString());
        } else {
            qrySpaceDef->Close();
            qrySpaceDef->ParamByName(u"DATABASE"_s).SetAsString(OwnerForm()->ConnectionParam(u"Database"_s));
            qrySpaceDef->Open();
            cmbTBS->setCurrentText(qrySpaceDef->Eof() ? QString() : qrySpaceDef->Fields(0)->AsString());
            qrySpaceDef->Close();
        }

        FDefinition = qryIndex->Fields(idcDefinition)->AsString();
        FStatistics = IndexStatisticsOf(qryIndex->Fields(idcStatistics)->AsString());
        FExtensionDependences = CarriedExtensionDependencesAt(*qryIndex, idcExtensions);
        const TIndexDefParts parts = SplitIndexDefinition(FDefinition);
        FDefKeys = parts.Keys;
        FTail = parts.Tail;
        FWhere = parts.Where;
        // The server writes ONLY for every partitioned index; only one still waiting for
        // its partitions' indexes was made that way, a complete one recurses.
        FOnly = parts.Only && !qryIndex->Fields(idcValid)->AsBoolean();
        if (!parts.Ok)
            FDefKeys.clear();
        if (FLoadedMethod.isEmpty() && !parts.Ok)
            FLoadedMethod = method;
        qryIndex->Close();
        fraStorage->Init(schema, name);
        LoadTableColumns();

        if (kind == ikColumn) {
            qryIdxCol->Close();
            qryIdxCol->ParamByName(u"SCHEMA"_s).SetAsString(schema);
            qryIdxCol->ParamByName(u"IDXNAME"_s).SetAsString(name);
            qryIdxCol->Open();
            QStringList columns;
            for (; !qryIdxCol->Eof(); qryIdxCol->Next()) {
                columns << qryIdxCol->Fields(1)->AsString();
                // Doubled quotes inside a quoted name become one again.
                lstIdxCol->addItem(UnquoteIdent(columns.last()));
            }
            qryIdxCol->Close();
            FColumnOptions = KeyColumnOptions(SplitTopLevel(parts.Keys), columns);
        } else {
            txtFunc->SetText(parts.Keys);
        }
    }

    fraStorage->Init(cmbSchema->currentText(), txtName->text());
    setKind(kind);
    SaveState();

    txtSource->SetText(QString());
    FTiesOnPage = false;
    if (pagObject->currentWidget() == tabSource || SourceMode == smText) {
        QStringList source = IsNew() ? GetCreateSource() : GetServerSource();
        // A compile from the page runs the page alone: what the index carries is written
        // where the user sees and edits it, and a statement typed after it wins. (Inside a
        // table's script the storage frame has the page written as shown.)
        if (!IsNew() && SourceMode != smText) {
            FTiesOnPage = true;
            const TIndexTies ties = ReadIndexTies(*qryTies, cmbSchema->currentText(), txtName->text());
            source << IndexTiesLines(shownSchema(), txtName->text(),
                                     cmbTableName->SaveValue, ties, ties.Statistics);
        }
        txtSource->SetText(LinesToText(source));
        txtSource->EmptyUndoBuffer();
        txtSource->SetRowCol(0, 0);
    }
    FLoaded = true;
    fail.dismiss();
    SetModified(false);
}

// ---- DDL --------------------------------------------------------------------------------

QStringList TfrmIndex::storageClauses() const
{
    QStringList clauses;
    // The server refuses its default tablespace named for a partitioned index.
    if (!FPartitionedDefault || cmbTBS->IsChanged())
        fraStorage->GetSourceCreate(clauses);
    return clauses;
}

QString TfrmIndex::shownSchema() const
{
    return CatalogPrefix(cmbSchema->currentText(), DefaultSchema()).isEmpty() ? QString() : cmbSchema->currentText();
}

TIndexCreate TfrmIndex::createParts()
{
    TIndexCreate create;
    create.Name = PanelName(txtName);
    // The table owner box only ever shows the index's own schema.
    create.TablePrefix = CatalogPrefix(PanelName(cmbSchema), DefaultSchema());
    create.Table = BoxExactName(cmbTableName);
    create.Unique = chkUnique->isChecked();
    create.Only = FOnly;
    const QString method = checkedMethod();
    create.Method = !method.isEmpty() ? method : !FLoadedMethod.isEmpty() ? QuoteCatalogName(FLoadedMethod) : u"btree"_s;
    if (IndexKind() == ikColumn) {
        create.Keys = ColumnKeyList(KeyColumnTexts(lstIdxCol), FColumnOptions);
    } else {
        create.Keys = ExpressionKeyList(TextToLines(txtFunc->GetText()));
    }
    create.Tail = FTail;
    create.Where = FWhere;
    if (!IsNew())
        create.Storage = storageClauses();
    return create;
}

QStringList TfrmIndex::GetCreateSource()
{
    const rdata::WaitCursor wait;
    return IndexCreateLines(createParts());
}

QStringList TfrmIndex::GetServerSource()
{
    if (FDefKeys.isEmpty())
        return {FDefinition, u";"_s};
    TIndexCreate create;
    create.Name = txtName->text();
    create.TablePrefix = CatalogPrefix(cmbSchema->currentText(), DefaultSchema());
    create.Table = cmbTableName->SaveValue;
    create.Unique = FDefUnique;
    create.Only = FOnly;
    const TktRadioButton *buttons[] = {rdoBtree, rdoHash, rdoBrin};
    create.Method = QuoteCatalogName(FLoadedMethod);
    for (int i = 0; i < 3; ++i)
        if (buttons[i]->SaveValue)
            create.Method = QString::fromLatin1(MethodNames[i]);
    create.Keys = FDefKeys;
    create.Tail = FTail;
    create.Where = FWhere;
    // Written right after a load, while the tablespace box holds the loaded value.
    create.Storage = storageClauses();
    return IndexCreateLines(create);
}

QStringList TfrmIndex::ScriptAfter()
{
    if (FTiesOnPage)
        return {};
    // Its comment goes with the table's script, which writes those of all its indexes, and
    // so do the table's marks; what only the index holds is written here.
    TIndexTies ties;
    ties.ExtensionDependences = FExtensionDependences;
    return IndexTiesLines(shownSchema(), txtName->text(), cmbTableName->SaveValue, ties, FStatistics);
}

QStringList TfrmIndex::GetAlterSource()
{
    if (!cmbTBS->IsChanged() || cmbTBS->currentText().trimmed().isEmpty())
        return {};
    return IndexAlterTablespaceLines(CatalogPrefix(cmbSchema->currentText(), DefaultSchema()), txtName->text(),
                                     BoxExactName(cmbTBS));
}

QStringList TfrmIndex::GetDropSource()
{
    return IndexDropLines(cmbSchema->currentText(), txtName->text());
}

bool TfrmIndex::NeedsRecreate()
{
    return IsNew() || SourceMode == smText || pagObject->currentWidget() == tabSource || cmbIndexType->IsChanged()
           || chkUnique->IsChanged() || rdoBtree->IsChanged() || rdoHash->IsChanged() || rdoBrin->IsChanged()
           || cmbTableOwner->IsChanged() || cmbTableName->IsChanged() || listText(lstIdxCol) != FlstIdxColSave
           || txtFunc->GetText() != FtxtFuncSave;
}

// ---- Compile ----------------------------------------------------------------------------

void TfrmIndex::Validate()
{
    if (txtName->text().isEmpty())
        Refuse(txtName, u"名前を入力して下さい。"_s);
    if (cmbSchema->currentText().isEmpty())
        Refuse(cmbSchema, u"スキーマ名を入力して下さい。"_s);
    if (pagObject->currentWidget() == tabStorage) {
        try {
            fraStorage->Check();
        } catch (const std::exception &) {
            Abort();
        }
    }
    if (pagObject->currentWidget() == tabDefine) {
        if (cmbTableName->currentText().isEmpty())
            Refuse(cmbTableName, lblTableName->text() + u"名を入力して下さい。"_s);
        if (IndexKind() == ikColumn) {
            if (lstIdxCol->count() == 0)
                Refuse(lstIdxCol, u"インデックス列を指定して下さい。"_s);
            if (rdoHash->isChecked() && lstIdxCol->count() > 1)
                Refuse(lstIdxCol, u"ハッシュ使用時は1項目のみ指定して下さい。"_s);
        } else if (TrimBlanks(txtFunc->GetText()).isEmpty()) {
            Refuse(txtFunc, u"式列を指定して下さい。"_s);
        }
        // A definition this editor could not take apart would lose what the form does
        // not show; it can still be changed as text.
        if (!IsNew() && FDefKeys.isEmpty() && NeedsRecreate())
            Refuse(nullptr, u"この索引の定義は定義情報ページでは再作成できません。ソースページで変更して下さい。"_s);
    }
    if (!IsNew() && NeedsRecreate())
        checkTies();
}

TfrmIndex::TTiesPlan TfrmIndex::tiesPlan()
{
    TTiesPlan plan;
    const QString schema = cmbSchema->currentText();
    plan.Ties = ReadIndexTies(*qryTies, schema, txtName->text());
    plan.Table = cmbTableName->SaveValue;
    const bool onSource = pagObject->currentWidget() == tabSource;
    // The source page's text may say anything, what the index carries included: what it
    // makes unfit, the server refuses, and the whole unit with it.
    if (onSource)
        return plan;
    plan.Statistics = MapIndexStatistics(plan.Ties.Statistics, SplitTopLevel(createParts().Keys));
    const bool moved = cmbTableName->IsChanged() || cmbTableOwner->IsChanged();
    // Neither HASH nor BRIN can order a table.
    plan.ClusterLost = plan.Ties.Clustered && (moved || rdoHash->isChecked() || rdoBrin->isChecked());
    if (plan.Ties.ReplicaIdentity)
        plan.ReplicaUnfit = IndexReplicaIdentityUnfit(moved, chkUnique->isChecked(), IndexKind() == ikExpression,
                                                      KeyColumnTexts(lstIdxCol), plan.Ties.NotNullColumns);
    return plan;
}

void TfrmIndex::checkTies()
{
    FTiesPlan.reset();
    TTiesPlan plan = tiesPlan();
    // An index gone meanwhile: the DROP says so.
    if (!plan.Ties.Found)
        return;
    const QString refusal = IndexRecreateRefusal(plan.Ties);
    if (!refusal.isEmpty())
        Refuse(nullptr, refusal);
    const QString table = QuoteCatalogName(cmbSchema->currentText(), plan.Table);
    if (!plan.ReplicaUnfit.isEmpty())
        Refuse(nullptr, IndexReplicaIdentityRefusal(table, plan.ReplicaUnfit));
    QStringList losses;
    for (const TIndexColumnStatistics &lost : std::as_const(plan.Statistics.Lost))
        losses << IndexStatisticsLoss(lost);
    if (plan.ClusterLost)
        losses << IndexClusterLoss(table);
    if (!plan.Ties.Partitions.isEmpty())
        losses << IndexPartitionsLoss(plan.Ties.Partitions);
    // The source page shows the table's marks after the CREATE; a text that no longer sets
    // them leaves the table without them once the old index is dropped.
    if (pagObject->currentWidget() == tabSource) {
        const QStringList script = SourcePageScript(txtSource->GetText());
        if (plan.Ties.Clustered && !ScriptSays(script, {u"CLUSTER"}))
            losses << IndexSourceMarkLoss(table, false);
        if (plan.Ties.ReplicaIdentity && !ScriptSays(script, {u"REPLICA", u"IDENTITY"}))
            losses << IndexSourceMarkLoss(table, true);
    }
    if (!losses.isEmpty()
        && ShowMessageBox(IndexLossQuestion(losses), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        Abort();
    FTiesPlan = plan;
}

QStringList TfrmIndex::BuildScript()
{
    QStringList body;
    const bool recreate = NeedsRecreate();
    QWidget *page = pagObject->currentWidget();
    if (page == tabDefine || page == tabStorage)
        body = recreate ? GetCreateSource() : GetAlterSource();
    else if (page == tabSource)
        body = SourcePageScript(txtSource->GetText());
    if (IsNew() || !recreate)
        return body;
    if (page == tabSource)
        return RecreatingScript(body, [this](const QStringList &Body) {
            FTiesPlan.reset();
            return GetDropSource() + Body;
        });
    // Nothing to run must not become a bare DROP.
    return RecreatingScript(body, [this](const QStringList &Body) {
        TTiesPlan plan = FTiesPlan ? *std::exchange(FTiesPlan, std::nullopt) : tiesPlan();
        plan.Ties.Clustered = plan.Ties.Clustered && !plan.ClusterLost;
        plan.Ties.ReplicaIdentity = plan.Ties.ReplicaIdentity && plan.ReplicaUnfit.isEmpty();
        // The table's marks are given back only where the index stays on it.
        return GetDropSource() + Body
               + IndexTiesLines(cmbSchema->currentText(), txtName->text(), plan.Table, plan.Ties,
                                plan.Statistics.Kept);
    });
}

// ---- User actions -----------------------------------------------------------------------

void TfrmIndex::btnInsClick()
{
    if (AddKeyColumns(lstTabCol, lstIdxCol, false))
        Changed();
}

void TfrmIndex::btnDelClick()
{
    if (RemoveKeyColumns(lstIdxCol))
        Changed();
}

void TfrmIndex::cmbIndexTypeChange()
{
    setKind(IndexKind());
    Changed();
}

void TfrmIndex::chkUniqueClick()
{
    if (chkUnique->isChecked())
        rdoMethodClick(rdoBtree);
    Changed();
}

void TfrmIndex::rdoMethodClick(TktRadioButton *Button)
{
    for (TktRadioButton *b : {rdoBtree, rdoHash, rdoBrin})
        b->setChecked(b == Button);
    if (Button != rdoBtree)
        chkUnique->setChecked(false);
    Changed();
}

void TfrmIndex::cmbSchemaExit()
{
    cmbTableOwner->setCurrentText(cmbSchema->currentText());
    const QString schema = cmbSchema->currentText();
    if (schema != FTabColSchema && !schema.isEmpty() && cmbTableName->currentText().isEmpty()) {
        LoadTableColumns();
        fraStorage->ShowLocalPartInit();
    }
}

void TfrmIndex::cmbTableNameExit()
{
    const QString table = cmbTableName->currentText();
    if (table == FTabColTable || cmbTableOwner->currentText().isEmpty() || table.isEmpty())
        return;
    try {
        LoadTableColumns();
    } catch (const std::exception &e) {
        ShowException(e);
    }
    fraStorage->ShowLocalPartInit();
    Changed();
}

void TfrmIndex::cmbTableNameDropDown()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    QStringList tables;
    owner->GetObject(tables, cmbTableOwner->currentText(), GetObjTypeName(otTable));
    if (ServerHas(TServerFeature::MaterializedViews, owner->DBVer)) {
        QStringList views;
        owner->GetObject(views, cmbTableOwner->currentText(), GetObjTypeName(otMView));
        tables << views;
    }
    tables.sort();
    FillKeepingText(cmbTableName, tables);
}

void TfrmIndex::actDeleteExecute()
{
    if (!actDelete->isEnabled())
        return;
    if (AskDrop() && RunDrop(IndexDropStatement(cmbSchema->currentText(), txtName->text())))
        ObjectDropped();
}

void TfrmIndex::actPrintExecute()
{
    PrintLines(GetServerSource());
}

void TfrmIndex::actSaveExecute()
{
    SaveLinesToChosenFile(GetServerSource());
}

void TfrmIndex::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    TktMemo *editor = pagObject->currentWidget() == tabDefine   ? txtFunc
                      : pagObject->currentWidget() == tabSource ? txtSource
                                                                : nullptr;
    CodeAssistOn(editor, X, Y, qrySQL);
}
