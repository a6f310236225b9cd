// The view editor's own parts: the option panel, the plan page, its catalog reads, its
// DDL and its compile.
#include "schemaobj/fview.h"

#include "connection/carried.h"
#include "connection/catalogtext.h"
#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/compilerun.h"
#include "relations/scriptcache.h"
#include "relations/tablecatalog.h"
#include "relations/sqlname.h"
#include "relations/tabledata.h"
#include "schemaobj/viewddl.h"
#include "schemaobj/viewsql.h"
#include "sqlwork/rexplan.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Adds to the shared view editor what an ordinary view needs: an option panel, a plan page, the
// catalog reads and the DDL. The view's text is made in two places: FullText builds it from an
// open window, while GetScript reads the catalog into the same structures without one, so a change
// to one usually needs the other. PrefetchScripts can run before a series of GetScript calls and
// leaves its reads in a cache they share. On compile, SourcePageScript compares the page with what
// the standing view carries and adds the statements that take back what the page dropped.
TfrmView::TfrmView(QObject *AOwner, const QString &Schema, const QString &ObjectName, int DefTopRecord, bool Shown)
    : TfrmViewBase(AOwner, u"VIEW"_s, u"v"_s, otView, Schema, ObjectName, DefTopRecord, Shown)
{
    setObjectName(u"frmView"_s);
    setProperty("HelpContext", 10400);
    // Without an owner form the version is 0, and the feature checks below are made against that.
    const int ver = OwnerForm() ? OwnerForm()->DBVer : 0;
    actDataGenerate = Named(new QAction(u"生成(&W)"_s, this), "actDataGenerate");
    actDataGenerate->setVisible(ServerHas(TServerFeature::UpdatableViews, ver));
    connect(actDataGenerate, &QAction::triggered, this, &TfrmView::actDataGenerateExecute);
    // value(1) gives null when the bar has fewer than two actions, and Qt then appends the action
    // instead of inserting it.
    tolCmd->insertAction(tolCmd->actions().value(1), actDataGenerate);
    mnuTool->addAction(actDataGenerate);
    mnuTool->addSeparator();
    mnuTool->addActions({actPrint, actSave});

    // The options row: the opener, and the two boxes shown while it is open.
    auto *top = static_cast<QVBoxLayout *>(pnlFieldTop->layout());
    btnOptionOpener = Named(new QPushButton(u"▼オプション"_s, pnlFieldTop), "btnOptionOpener");
    auto *openerRow = new QHBoxLayout;
    openerRow->addWidget(btnOptionOpener);
    openerRow->addStretch(1);
    top->addLayout(openerRow);
    pnlOptions = Named(new QWidget(pnlFieldTop), "pnlOptions");
    auto *optionRow = new QHBoxLayout(pnlOptions);
    optionRow->setContentsMargins(0, 0, 0, 0);
    cmbSecurityBarrier = Named(new TktComboBox(pnlOptions), "cmbSecurityBarrier");
    cmbSecurityBarrier->addItems(SecurityBarrierValues());
    cmbCheckOption = Named(new TktComboBox(pnlOptions), "cmbCheckOption");
    cmbCheckOption->addItems(CheckOptionValues());
    optionRow->addWidget(new QLabel(u"Security Barrier"_s, pnlOptions));
    optionRow->addWidget(cmbSecurityBarrier);
    optionRow->addSpacing(12);
    optionRow->addWidget(new QLabel(u"Check Option"_s, pnlOptions));
    optionRow->addWidget(cmbCheckOption);
    optionRow->addStretch(1);
    top->addWidget(pnlOptions);
    pnlOptions->hide();
    L_bViewOptions.bEnable = ServerHas(TServerFeature::ViewOptions, ver);
    btnOptionOpener->setVisible(L_bViewOptions.bEnable);
    // 48 leaves room for the row with the opener, 23 is the panel without it. btnOptionOpenerClick
    // reads the open or closed state from this height, so the closed height must not exceed its
    // limit of 60.
    pnlFieldTop->setFixedHeight(L_bViewOptions.bEnable ? 48 : 23);
    connect(btnOptionOpener, &QPushButton::clicked, this, &TfrmView::btnOptionOpenerClick);
    // Connected after the lists are filled, so adding the items does not count as an edit.
    for (TktComboBox *box : {cmbSecurityBarrier, cmbCheckOption})
        connect(box, &QComboBox::currentTextChanged, this, [this] { Changed(); });

    tabExplan = Named(new QWidget, "tabExplan");
    FPlanLayout = new QVBoxLayout(tabExplan);
    FPlanLayout->setContentsMargins(0, 0, 0, 0);
    fraExplan = Named(new TfraExplan(tabExplan), "fraExplan");
    FPlanLayout->addWidget(fraExplan, 1);
    pagObject->addTab(tabExplan, u"実行計画"_s);
    if (OwnerForm())
        fraExplan->SetConnection(OwnerForm()->MainConnection());
    // The plan tab is added before this call so that it stands ahead of the trailing pages.
    AddTrailingPages();

    qryView = NewQuery("qryView", ViewDefinitionSQL());
    qryComment = NewQuery("qryComment", ViewCommentSQL());
    qryOptions = NewQuery("qryOptions", ViewOptionsSQL());
    BindQueries();
    FollowActions([this] { UpdateActions(); });
}

QWidget *TfrmView::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode Mode,
                          int DefTopRecord)
{
    // The prefix must match the caption the editor gives itself, or an open window of this view is
    // not found and a second one is built.
    if (!ObjectName.isEmpty())
        BringForwardOpenWindow(staticMetaObject, EditorCaption(AOwner, u"VIEW - "_s, 4, Schema, ObjectName));
    // A new view has no stored columns or rows to show, so it opens on its source whatever the
    // caller asked for.
    const TOpenMode mode = ObjectName.isEmpty() ? omSource : Mode;
    return ShowEditor(std::make_unique<TfrmView>(AOwner, Schema, ObjectName, DefTopRecord), mode, ObjectName.isEmpty());
}

namespace {

// What the script of one view reads, read ahead for a run.
struct TViewAhead {
    QString Definition;
    QString Comment;
    QString Options;
    // Filled from a second query, after the rest of the record.
    QList<TViewColumnComment> Columns;
    TCommentAndOwner Owner;
    bool ReadsItself = false;
};

} // namespace

std::shared_ptr<void> TfrmView::PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        return {};
    // The cache is tied to this connection. GetScript finds the entries only through the same
    // connection and the same key.
    auto prefetch = TScriptCache<TViewAhead>::Start(connection);
    TDBQuery views(connection);
    views.SetReadOnly(true);
    views.SetSQL(ViewsAheadSQL());
    TDBQuery columns(connection);
    columns.SetReadOnly(true);
    columns.SetSQL(ViewColumnsAheadSQL(u"v"_s));
    // Each piece carries one schema and a batch of its names in a single string, so two queries
    // serve the whole batch instead of several for each view.
    ForEachAheadPiece(Objects, AheadChunk, [&](const QString &Schema, const QString &, const QString &Names) {
        // Keyed by the bare view name, which is unique only within a schema, so the table must not
        // outlive its piece.
        QHash<QString, TViewAhead> found;
        views.Close();
        views.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        views.ParamByName(u"NAMES"_s).SetAsString(Names);
        views.Open();
        // Read by position: name, definition, comment, options, owner data from 4 on, and the
        // self-reading flag at 6. The empty braces are the column list, which the next query
        // fills.
        for (; !views.Eof(); views.Next())
            found.insert(views.Fields(0)->AsString(), {views.Fields(1)->AsString(), views.Fields(2)->AsString(),
                                                       views.Fields(3)->AsString(), {}, OwnerOf(views, 4),
                                                       views.Fields(6)->AsBoolean()});
        columns.Close();
        columns.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        columns.ParamByName(u"NAMES"_s).SetAsString(Names);
        columns.Open();
        for (; !columns.Eof(); columns.Next()) {
            // Column rows are matched to their view by name. A row whose view the first query did
            // not return is skipped, and such a view gets no entry, so GetScript reads it by
            // itself.
            const auto view = found.find(columns.Fields(0)->AsString());
            if (view == found.end())
                continue;
            const QString comment = columns.Fields(2)->AsString();
            // The comment fills two fields with the same text, as in GetScript's own column read;
            // both places must build equal records or the script would depend on whether a read
            // ahead took place.
            view->Columns.append({columns.Fields(1)->AsString(), comment, comment, columns.Fields(3)->AsString()});
        }
        // Entries go into the cache only after both queries are done, so none is there without its
        // column comments. The values are moved out, and found is not used afterwards.
        for (auto view = found.begin(); view != found.end(); ++view)
            prefetch->Insert(ScriptCacheKey(Schema, QString(), view.key()), std::move(*view));
    });
    return prefetch;
}

void TfrmView::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                         const QString &NewSchema, const QString &NewObjectName)
{
    // The text the hidden window's source page would hold, read without building the window.
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        Abort();
    // Opens a catalog query for the source view, also when a copy is being scripted. The names are
    // bound as parameters and so need no quoting here.
    const auto open = [connection, &Schema, &ObjectName](TDBQuery &Query, const QString &SQL) {
        Query.SetConnection(connection);
        Query.SetReadOnly(true);
        Query.SetSQL(SQL);
        Query.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        Query.ParamByName(u"NAME"_s).SetAsString(ObjectName);
        Query.Open();
    };
    TViewText view;
    // A copy needs both new names. With only a new schema or only a new name given, the view is
    // scripted under its own schema and name.
    const bool copy = !NewSchema.isEmpty() && !NewObjectName.isEmpty();
    // The prefix follows the schema the script creates the view in, while the reads keep using the
    // old one.
    view.Prefix = CatalogSchemaPrefix(smText, ScriptOption.Owner, copy ? NewSchema : Schema,
                                   AOwner->ConnectionParam(u"MetaDefSchema"_s));
    view.Name = copy ? NewObjectName : ObjectName;
    view.ColumnList = ScriptOption.ViewCol;
    // The key has to be built as in PrefetchScripts, with the middle part empty. When there is no
    // entry, each read below falls back to its own query.
    std::optional<TViewAhead> ahead = TScriptCache<TViewAhead>::Take(connection, ScriptCacheKey(Schema, QString(), ObjectName));
    if (ahead)
        view.Columns = ahead->Columns;
    else {
        TDBQuery columns;
        open(columns, ViewColumnSQL(u"v"_s));
        for (; !columns.Eof(); columns.Next()) {
            const QString comment = columns.Fields(vcfComment)->AsString();
            view.Columns.append({columns.Fields(vcfName)->AsString(), comment, comment,
                                 columns.Fields(vcfDefault)->AsString()});
        }
    }
    // The column grid keeps one empty row when there is no column.
    if (view.Columns.isEmpty())
        view.Columns.append(TViewColumnComment());
    if (ahead)
        view.Comment = ahead->Comment;
    else {
        TDBQuery comment;
        open(comment, ViewCommentSQL());
        view.Comment = comment.Eof() ? QString() : comment.Fields(0)->AsString();
    }
    // The saved comment equals the current one because nothing is being edited: the script
    // describes the view as it stands.
    view.SavedComment = view.Comment;
    TViewOptionEdit options;
    options.Loaded.bEnable = ServerHas(TServerFeature::ViewOptions, AOwner->DBVer);
    QString storedOptions;
    if (ahead)
        storedOptions = ahead->Options;
    else {
        TDBQuery stored;
        open(stored, ViewOptionsSQL());
        storedOptions = stored.Eof() ? QString() : stored.Fields(0)->AsString();
    }
    // On a server without view options the stored text is ignored and the option values stay
    // empty.
    if (options.Loaded.bEnable) {
        options.Loaded = ReadViewOptions(storedOptions, true);
        // The option boxes hold only the values they list.
        const auto listed = [](const QString &Value, const QStringList &Items) {
            return Items.contains(Value) ? Value : QString();
        };
        options.SecurityBarrier = listed(options.Loaded.SecurityBarrier, SecurityBarrierValues());
        options.CheckOption = listed(options.Loaded.CheckOption, CheckOptionValues());
        // As with the comment, equal saved and current values mean no pending edit.
        options.SavedSecurityBarrier = options.SecurityBarrier;
        options.SavedCheckOption = options.CheckOption;
    }
    bool readsItself = false;
    if (ahead) {
        view.Definition = ahead->Definition;
        readsItself = ahead->ReadsItself;
    } else {
        TDBQuery definition;
        // No row means the view is not there. Stream is written only at the very end, so the abort
        // that follows leaves it untouched.
        open(definition, ViewDefinitionSQL());
        if (definition.Eof())
            Abort();
        view.Definition = definition.Fields(0)->AsString();
        readsItself = definition.Fields(1)->AsBoolean();
    }
    // A copy reads the source, not itself.
    QStringList lines = readsItself && !copy
        ? ViewStandInLines(view, ReadViewStandInColumns(*connection, Schema, ObjectName))
        : QStringList();
    lines << ViewCreateLines(view, options);
    // A copy belongs to whoever makes it.
    if (!copy) {
        // These statements name the view as the script creates it, so they come after the CREATE.
        const QString target = view.Prefix + QuoteCatalogName(view.Name);
        // The direct read quotes the name twice, first as an identifier and then as a literal.
        // regclass parses the text inside the literal as an identifier, so an unquoted MyView
        // would be looked up as myview.
        lines << (ahead ? CommentAndOwnerLines(u"VIEW"_s, target, ahead->Owner)
                        : CommentAndOwnerLines(*connection, u"VIEW"_s, target, u"pg_class"_s,
                                               QuoteLiteral(QuoteCatalogName(Schema, ObjectName)) + u"::regclass"_s,
                                               false));
    }
    // An entry can itself hold line breaks, as a view definition often does. Joining and splitting
    // again gives one entry for each line of output.
    PutEditorScript(TextToLines(LinesToText(lines)), Stream, IsMemoryStream(Stream));
}

QStringList TfrmView::SecurityBarrierValues()
{
    // The empty first entry stands for an option that is not set. GetScript checks stored values
    // against this same list, so a new value added here counts in both the box and the script.
    return {QString(), u"false"_s, u"true"_s};
}

QStringList TfrmView::CheckOptionValues()
{
    return {QString(), u"cascaded"_s, u"local"_s};
}

void TfrmView::UpdateActions()
{
    actCompileUpdate();
    actSaveUpdate();
    const bool existing = !IsNew();
    actDelete->setEnabled(existing && pagObject->currentWidget() != tabData);
    actDataGenerate->setEnabled(existing);
    actOutput->setEnabled(!Modified() && existing);
    actPrint->setEnabled(!Modified() && existing);
}

void TfrmView::btnOptionOpenerClick()
{
    // The panel's height is the state: at 48 it is within 60 and the click opens it to 100, and at
    // 100 the next click closes it to 48 again.
    const bool open = pnlFieldTop->height() <= 60;
    pnlFieldTop->setFixedHeight(open ? 100 : 48);
    pnlOptions->setVisible(open);
    btnOptionOpener->setText(open ? u"▲オプション"_s : u"▼オプション"_s);
}

void TfrmView::actDataGenerateExecute()
{
    // UpdateActions switches the action off for a new view too; this covers a call that does not
    // come through the action.
    if (IsNew())
        return;
    TWindowOpenArgs args;
    args.Form = OwnerForm();
    args.Schema = cmbSchema->currentText();
    args.Table = txtName->text();
    OpenFrameWindow(TWindowId::DataGenerate, args);
}

// ---- Load -------------------------------------------------------------------------------

void TfrmView::LoadObject()
{
    if (!IsNew()) {
        LoadColumns();
        // Both queries take the same two parameters. They are closed first so that a refresh reads
        // again with the names now in the panel.
        for (TDBQuery *q : {qryComment, qryOptions}) {
            q->Close();
            q->ParamByName(u"SCHEMA"_s).SetAsString(cmbSchema->currentText());
            q->ParamByName(u"NAME"_s).SetAsString(txtName->text());
            q->Open();
        }
        txtComment->setText(qryComment->Eof() ? QString() : qryComment->Fields(0)->AsString());
        if (L_bViewOptions.bEnable) {
            // The loaded options are kept beside the boxes, because OptionEdit hands over both the
            // stored state and the edited values.
            L_bViewOptions = ReadViewOptions(qryOptions->Eof() ? QString() : qryOptions->Fields(0)->AsString(), true);
            cmbSecurityBarrier->setCurrentText(L_bViewOptions.SecurityBarrier);
            cmbCheckOption->setCurrentText(L_bViewOptions.CheckOption);
        }
    }
    // Marks the values just loaded as the unedited state, so it has to follow the fills. It runs
    // for a new view as well, where the starting entries are the baseline.
    cmbSecurityBarrier->Save();
    cmbCheckOption->Save();
}

void TfrmView::ShowPageAfterLoad()
{
    // The plan page exists only in this class; the other pages are left to the base.
    if (pagObject->currentWidget() == tabExplan)
        ShowPlanPage();
    else
        TfrmViewBase::ShowPageAfterLoad();
}

void TfrmView::ShowPlanPage()
{
    SetModified(false);
    // The plan is made for the query the data page would run, so that page's condition controls
    // are placed in this layout and used here.
    fraTableData->PlaceConditions(FPlanLayout);
    // The table is set before BuildDataSelect, which builds its statement from the table and the
    // conditions.
    fraTableData->SetTable(cmbSchema->currentText(), txtName->text());
    QString sql;
    // When no statement can be built, the page keeps the plan it showed before.
    if (!fraTableData->BuildDataSelect(sql))
        return;
    fraExplan->SetSQL(sql);
    if (!fraExplan->SQL().isEmpty())
        fraExplan->ShowData();
    fraTableData->grdWhere->FocusCell(1, 1);
}

// ---- DDL and compile --------------------------------------------------------------------

TViewOptionEdit TfrmView::OptionEdit() const
{
    // Filled by position: the loaded options, the two current values, then the two saved ones. The
    // last four are all texts, so a swapped pair would compile and make the change detection
    // wrong.
    return {L_bViewOptions, cmbSecurityBarrier->currentText(), cmbCheckOption->currentText(),
            cmbSecurityBarrier->SaveValue, cmbCheckOption->SaveValue};
}

QStringList TfrmView::FullText()
{
    qryView->Close();
    qryView->ParamByName(u"SCHEMA"_s).SetAsString(cmbSchema->currentText());
    qryView->ParamByName(u"NAME"_s).SetAsString(txtName->text());
    qryView->Open();
    if (qryView->Eof()) {
        // Closed before the failure is reported, since the lines after the report may not be
        // reached.
        qryView->Close();
        DefinitionNotFound();
    }
    // Taken out as a string first, because the field belongs to the query closed on the next line.
    const QString definition = qryView->Fields(0)->AsString();
    qryView->Close();
    const QStringList lines = ViewCreateLines(ViewTextOf(definition), OptionEdit());
    // The page runs over the view that stands: it shows the owner and the privileges that the
    // view then has, as a view made from it anew would have them.
    if (SourceMode != smShow || !CopySchema.isEmpty() || !OwnerForm() || !OwnerForm()->MainConnection())
        return lines;
    // A copy, or any other source mode, has returned above, so only the page shown for a standing
    // view gets its owner and privileges.
    return lines + PagePartLines(carriedParts());
}

// Uses the owner form's connection without a check, so the caller must make sure that both exist,
// as FullText and SourcePageScript do.
QList<TPagePart> TfrmView::carriedParts()
{
    TCarriedObject view;
    view.Kind = TCarriedKind::View;
    view.Schema = cmbSchema->currentText();
    view.Name = txtName->text();
    using I = TCarriedItem;
    // Comments and column defaults are not asked for here: SourcePageScript gets them from
    // ViewPageParts, and asking again would list them twice.
    return CarriedPageParts(view, ReadCarried(*OwnerForm()->MainConnection(), view),
                            I::Owner | I::Grants | I::SecurityLabel);
}

QStringList TfrmView::SourcePageScript()
{
    // A new view has nothing standing to compare with, and neither an empty page nor a missing
    // connection allows a comparison; in these cases the base's lines go out unchanged.
    const QStringList lines = TfrmViewBase::SourcePageScript();
    if (IsNew() || TrimBlanks(lines.join(u'\n')).isEmpty() || !OwnerForm() || !OwnerForm()->MainConnection())
        return lines;
    // CREATE OR REPLACE leaves the view's comments, defaults, owner and privileges as they
    // were: what the page no longer says of them is taken back first, and what they are as
    // the page says needs no statement (a grant of another role's would ask for its rights).
    const TPageRun run = PageRunOf(ViewPageParts(ViewTextOf(QString())) + carriedParts(), lines);
    // The resets run first, so they cannot wipe what the page sets. Take a view with a comment and
    // a grant: if the user deletes the comment's statement and leaves the grant, Reset clears the
    // comment and the grant is not run again.
    return run.Reset + PageStatementsToRun(run, lines);
}

QStringList TfrmView::ChangeText()
{
    // The definition is passed empty, so these statements cover what changed around the query and
    // cannot restate the query itself.
    return ViewChangeLines(ViewTextOf(QString()), OptionEdit());
}

QString TfrmView::DropStatement() const
{
    return ViewDropStatement(cmbSchema->currentText(), txtName->text());
}

void TfrmView::Compile(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Leaves the focused control first, so that a value still being typed is in place before the
    // request is made from the form.
    ExitActiveControl();
    // After a compile all columns show again on the data page.
    TCompileRequest request = MakeCompileRequest();
    // The handler is copied out before it is replaced. The new one must call this copy, since
    // calling request.NothingChanged from inside would call itself without end.
    const auto nothing = request.NothingChanged;
    // The column choice is cleared before the original handler runs, so a data page refreshed
    // there already shows all columns.
    request.NothingChanged = [this, nothing] {
        fraTableData->FShowFld.clear();
        nothing();
    };
    const auto finish = request.Finish;
    // Wrapped in the same way for a compile that ran; both handlers have to be in place before
    // RunCompile gets the request.
    request.Finish = [this, finish] {
        fraTableData->FShowFld.clear();
        finish();
    };
    RunCompile(request);
}
