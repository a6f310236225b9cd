// The materialized-view editor's own parts: storage page, refresh, catalog reads, DDL and
// the re-creation from the source page.
#include "schemaobj/fmview.h"

#include "connection/carried.h"
#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktcatalog.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "relations/frastorage.h"
#include "relations/scriptcache.h"
#include "relations/storagesql.h"
#include "relations/sqlname.h"
#include "relations/tabledata.h"
#include "schemaobj/viewsql.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// What a materialized view's text writes after its CREATE from what it carries; its
// comment follows the CREATE already.
constexpr TCarriedItems kCarriedByText = TCarriedItem::Owner | TCarriedItem::Grants | TCarriedItem::Cluster
                                         | TCarriedItem::Statistics | TCarriedItem::ExtensionDependence
                                         | TCarriedItem::SecurityLabel;
constexpr TCarriedItems kCarriedOwnerAndGrants = TCarriedItem::Owner | TCarriedItem::Grants;

} // namespace

TfrmMView::TfrmMView(QObject *AOwner, const QString &Schema, const QString &ObjectName, int DefTopRecord, bool Shown)
    : TfrmViewBase(AOwner, u"MATERIALIZED VIEW"_s, u"m"_s, otMView, Schema, ObjectName, DefTopRecord, Shown)
{
    setObjectName(u"frmMView"_s);
    setProperty("HelpContext", 11400);
    actSendCommand = Named(new QAction(u"最新(&A)"_s, this), "actSendCommand");
    actSendCommand->setToolTip(u"REFRESHコマンドを送信します。"_s);
    connect(actSendCommand, &QAction::triggered, this, &TfrmMView::actSendCommandExecute);
    tolCmd->insertAction(actExit, actSendCommand);

    fraStorage = new TfraStorage(this);
    tabStorage = AddFilledPage("tabStorage", u"領域情報"_s, fraStorage, "fraStorage");
    AddTrailingPages();
    // Rows of a materialized view are only read, whatever the option for editable results.
    fraTableData->fraData->btnUpdate->setChecked(false);
    fraTableData->fraData->btnUpdate->setEnabled(false);

    qryMView = NewQuery("qryMView", MViewDefinitionSQL());
    qryComment = NewQuery("qryComment", MViewCommentSQL());
    BindQueries();
    FollowActions([this] { UpdateActions(); });
}

QWidget *TfrmMView::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode Mode,
                           int DefTopRecord)
{
    if (!ObjectName.isEmpty())
        BringForwardOpenWindow(staticMetaObject,
                               EditorCaption(AOwner, u"MATERIALIZED VIEW - "_s, 4, Schema, ObjectName));
    const TOpenMode mode = ObjectName.isEmpty() ? omSource : Mode;
    return ShowEditor(std::make_unique<TfrmMView>(AOwner, Schema, ObjectName, DefTopRecord), mode,
                      ObjectName.isEmpty());
}

std::shared_ptr<void> TfrmMView::PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        return {};
    auto prefetch = TScriptCache<TMViewFacts>::Start(connection);
    ForEachAheadPiece(Objects, AheadChunk, [&](const QString &Schema, const QString &, const QString &Names) {
        QHash<QString, TMViewFacts> found = ReadMViews(*connection, Schema, Names);
        for (auto view = found.begin(); view != found.end(); ++view)
            prefetch->Insert(ScriptCacheKey(Schema, QString(), view.key()), std::move(*view));
    });
    return prefetch;
}

void TfrmMView::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          const QString &NewSchema, const QString &NewObjectName)
{
    // The text the hidden window's source page would hold, written without the window.
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        Abort();
    std::optional<TMViewFacts> facts =
        TScriptCache<TMViewFacts>::Take(connection, ScriptCacheKey(Schema, QString(), ObjectName));
    if (!facts) {
        const QHash<QString, TMViewFacts> found = ReadMViews(*connection, Schema, TextArrayLiteral({ObjectName}));
        const auto view = found.constFind(ObjectName);
        if (view == found.cend())
            Abort();
        facts = *view;
    }
    if (!ScriptOption.ColumnOptions)
        for (TMViewColumnSetting &setting : facts->ColumnSettings)
            setting.Options.clear();
    const bool copy = !NewSchema.isEmpty() && !NewObjectName.isEmpty();
    TViewText view;
    view.Prefix = CatalogSchemaPrefix(smText, ScriptOption.Owner, copy ? NewSchema : Schema,
                                      AOwner->ConnectionParam(u"MetaDefSchema"_s));
    view.Name = copy ? NewObjectName : ObjectName;
    view.ColumnList = ScriptOption.ViewCol;
    view.Columns = facts->Columns;
    // The column grid keeps one empty row when there is no column.
    if (view.Columns.isEmpty())
        view.Columns.append(TViewColumnComment());
    view.Comment = view.SavedComment = facts->Comment;
    view.Definition = facts->Definition;
    TStorageCreate storage;
    storage.HasTablespace = true;
    storage.Tablespace = facts->Tablespace;
    // A copy under another name gets no indexes: their names belong to the original.
    QStringList lines =
        MViewScriptLines(view, *facts, StorageCreateClauses(storage, true), ScriptOption.Storage, !copy);
    // Made again from the script, it is marked and depends as it did: the owner and the
    // privileges the script writes already (the privileges by the script's own choice).
    if (!copy)
        lines << MViewReadCarriedLines(*facts, view.Prefix.isEmpty() ? QString() : Schema, ObjectName,
                                       kCarriedByText & ~kCarriedOwnerAndGrants);
    PutEditorScript(TextToLines(LinesToText(lines)), Stream, IsMemoryStream(Stream));
}

void TfrmMView::UpdateActions()
{
    actCompileUpdate();
    actSaveUpdate();
    const bool existing = !IsNew();
    actDelete->setEnabled(existing && pagObject->currentWidget() != tabData);
    actOutput->setEnabled(!Modified() && existing);
    actPrint->setEnabled(!Modified() && existing);
    actSendCommand->setEnabled(existing);
}

QString TfrmMView::Prefix() const
{
    return CatalogPrefix(cmbSchema->currentText(), DefaultSchema());
}

// ---- Load -------------------------------------------------------------------------------

void TfrmMView::LoadObject()
{
    fraStorage->Init(cmbSchema->currentText(), txtName->text());
    if (!IsNew()) {
        LoadColumns();
        for (TDBQuery *q : {qryComment, qryMView}) {
            q->Close();
            q->ParamByName(u"SCHEMA"_s).SetAsString(cmbSchema->currentText());
            q->ParamByName(u"NAME"_s).SetAsString(txtName->text());
            q->Open();
        }
        txtComment->setText(qryComment->Eof() ? QString() : qryComment->Fields(0)->AsString());
        if (!qryMView->Eof()) {
            fraStorage->cmbTBS->setCurrentText(qryMView->Fields(mvfTablespace)->AsString());
            if (qryMView->Fields(mvfToastRelid)->AsInteger() != 0)
                fraStorage->rdoVacuumToast->show();
            else
                fraStorage->RemoveToastTarget();
        }
        fraStorage->ShowDefine();
    }
    fraStorage->Save();
}

// ---- DDL and compile --------------------------------------------------------------------

QStringList TfrmMView::FullText()
{
    TDBConnection *connection = OwnerForm() ? OwnerForm()->MainConnection() : nullptr;
    if (!connection)
        DefinitionNotFound();
    const QHash<QString, TMViewFacts> found =
        ReadMViews(*connection, cmbSchema->currentText(), TextArrayLiteral({txtName->text()}));
    const auto facts = found.constFind(txtName->text());
    if (facts == found.cend())
        DefinitionNotFound();
    // The storage page writes the tablespace; the parameters come as the server holds
    // them, fillfactor and the like included, which the page has no boxes for.
    QStringList tablespace;
    fraStorage->GetSourceCreate(tablespace);
    tablespace.removeIf([](const QString &Line) { return !Line.startsWith(u"TABLESPACE "_s); });
    const bool clauses = SourceMode == smShow ? Option.ShowStorageSource : ScriptOption.Storage;
    // A copy under another name gets no indexes: their names belong to the original.
    if (!CopySchema.isEmpty() && !CopyView.isEmpty())
        return MViewScriptLines(ViewTextOf(facts->Definition), *facts, tablespace, clauses, false);
    // The text makes the materialized view again: everything it carries follows the
    // CREATE here, where the user sees it, owner and privileges written once, by the table.
    TMViewFacts own = *facts;
    own.Owner = {};
    own.HasAcl = false;
    return MViewScriptLines(ViewTextOf(facts->Definition), own, tablespace, clauses, true)
           + MViewCarriedLines(*connection, cmbSchema->currentText(), txtName->text(), kCarriedByText);
}

QStringList TfrmMView::ChangeText()
{
    QStringList alters;
    if (fraStorage->IsChanged(ptNormal))
        fraStorage->GetSourceAlterV(alters);
    return MViewChangeLines(ViewTextOf(QString()), alters, BoxExactName(fraStorage->cmbTBS),
                            fraStorage->cmbTBS->SaveValue);
}

QString TfrmMView::DropStatement() const
{
    return MViewDropStatement(Prefix(), txtName->text());
}

QStringList TfrmMView::SourcePageScript()
{
    QStringList lines = TfrmViewBase::SourcePageScript();
    if (IsNew() || TrimBlanks(lines.join(u'\n')).isEmpty())
        return lines;
    // The edited source replaces the materialized view. Views reading it would have to go
    // with it, and the drop carries no CASCADE: say which they are before anything runs.
    if (OwnerForm() && OwnerForm()->MainConnection()) {
        const QStringList dependants =
            RelationDependants(*OwnerForm()->MainConnection(), cmbSchema->currentText(), txtName->text());
        if (!dependants.isEmpty()) {
            ShowMessageBox(u"次のオブジェクトが依存しているため、作り直せません。\n"_s + dependants.join(u'\n'),
                           MB_OK | MB_ICONWARNING);
            Abort();
        }
        // Nor can one of an extension be made again outside it.
        TCarriedObject mview;
        mview.Kind = TCarriedKind::MatView;
        mview.Schema = cmbSchema->currentText();
        mview.Name = txtName->text();
        TCarried carried = ReadCarried(*OwnerForm()->MainConnection(), mview);
        carried.Dependants.clear();
        if (const QString refusal = CarriedRefusal(carried); !refusal.isEmpty()) {
            ShowMessageBox(refusal, MB_OK | MB_ICONWARNING);
            Abort();
        }
    }
    return QStringList{DropStatement(), u";"_s} + lines;
}

void TfrmMView::actSendCommandExecute()
{
    if (IsNew() || !OwnerForm())
        return;
    bool noData = false;
    if (ShowCheckMessageBox(u"REFRESHコマンドを送信しますか？"_s, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                            {{u"WITH NO DATA オプション"_s, &noData}})
        != IDYES)
        return;
    try {
        const rdata::WaitCursor wait;
        OwnerForm()->ExecuteSQL(MViewRefreshStatement(Prefix(), txtName->text(), noData));
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    ShowMessageBox(u"REFRESHコマンドを送信しました。"_s, MB_OK | MB_ICONINFORMATION);
    if (pagObject->currentWidget() == tabData)
        pagObjectChange();
}
