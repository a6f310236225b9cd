// The sequence editor's window: its form, the load from the catalogs, the compile's checks
// and script, NEXTVAL and drop. The statements live in seqsql.
#include "schemaobj/fseq.h"

#include "schemaobj/typedcase.h"

#include "connection/carried.h"
#include "connection/catalogtext.h"
#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/compilerun.h"
#include "relations/ddlscript.h"
#include "relations/fracross.h"
#include "relations/fragrant.h"
#include "relations/scriptcache.h"
#include "relations/sqlname.h"
#include "relations/tablecatalog.h"
#include "sqlwork/codeassist.h"
#include "sqlwork/fsql.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shown in pnlCurrent until a CURRVAL succeeds; LoadDefinition puts it back before it asks, so a
// failed read never leaves the previous number standing.
const QString kUnknown = u"(不明)"_s;
// The largest value of a signed 64-bit integer, 2^63 - 1, which is the default upper limit of an
// ascending bigint sequence. It is kept as text because the form handles its numbers as text.
const QString kBigMax = u"9223372036854775807"_s;

// Parent owns the box. Minus decides whether a negative number can be typed: the bounds, the
// increment and the last number allow it, the cache size does not.
TktNumEdit *numEdit(QWidget *Parent, const char *Name, const QString &Text, bool Minus)
{
    auto *edit = Named(new TktNumEdit(Parent), Name);
    edit->SetAllowMinus(Minus);
    edit->setText(Text);
    return edit;
}

} // namespace

TfrmSeq::TfrmSeq(QObject *AOwner, const QString &Schema, const QString &ObjectName, bool Shown)
    : TfrmSchemaEditor(AOwner, u"SEQ"_s, Shown)
{
    // The change handlers of the table and column boxes return while this is set, so putting the
    // names in below neither queries columns nor marks the form as changed. It is cleared once the
    // initial texts are in place.
    FLoading = true;
    SetObjType(otSequence);
    createControls();
    qryTable = NewQuery("qryTable", SequenceTablesSQL());
    qryColumn = NewQuery("qryColumn", SequenceColumnsSQL());
    qrySQL = NewQuery("qrySQL", QString());
    BindQueries();
    cmbSchema->setCurrentText(Schema);
    txtName->setText(ObjectName);
    FLoading = false;
    FollowActions([this] { UpdateActions(); });
}

TfrmSeq::~TfrmSeq() = default;

// An open window is looked for by its caption, so the caption built here has to agree with the one
// the editor gives itself. An empty name skips that search and opens the definition page whatever
// OpenMode says, since a new sequence has nothing to show on the other pages.
QWidget *TfrmSeq::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode)
{
    if (!ObjectName.isEmpty())
        BringForwardOpenWindow(staticMetaObject, EditorCaption(AOwner, u"SEQUENCE - "_s, 4, Schema, ObjectName));
    const TOpenMode mode = ObjectName.isEmpty() ? omDefine : OpenMode;
    auto *editor = static_cast<TfrmSeq *>(
        ShowEditor(std::make_unique<TfrmSeq>(AOwner, Schema, ObjectName), mode, ObjectName.isEmpty()));
    if (editor->IsNew())
        editor->txtName->setFocus();
    return editor;
}

void TfrmSeq::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream)
{
    // The text the hidden window's source page would hold, without building the window.
    if (!AOwner || !AOwner->MainConnection())
        Abort();
    // Takes what PrefetchScripts read ahead for this name if it is there and queries the server
    // otherwise. Neither path fills the prefix, which is why it is set afterwards.
    TSequenceLoad load = ReadSequence(AOwner, Schema, ObjectName);
    if (!load.Found)
        Abort();
    load.Form.Prefix =
        CatalogSchemaPrefix(smText, ScriptOption.Owner, Schema, AOwner->ConnectionParam(u"MetaDefSchema"_s));
    // A column's sequence and its table need each other: the table's script makes the
    // sequence when it is not there yet and gives it to the column. Alone, or before or
    // after that script, this one must run without the table.
    const bool owned = !load.Form.OwnedNone;
    // The flag had to be copied into owned first, because this line overwrites it. A sequence that
    // belongs to a column thus leaves here with OwnedNone and IfNotExists both true; a standalone
    // one has IfNotExists false.
    load.Form.OwnedNone = true;
    load.Form.IfNotExists = owned;
    QStringList lines = CreateScript(load.Form, load.Called);
    // An owned sequence belongs to its table's owner: made here first, it is that owner's
    // when the table's script gives it to the column; made there first, this changes nothing.
    lines << CommentAndOwnerLines(u"SEQUENCE"_s, load.Form.Prefix + QuoteCatalogName(ObjectName),
                                  {QString(), load.Owner, load.OtherOwner});
    PutEditorScript(TextToLines(LinesToText(lines)), Stream, IsMemoryStream(Stream));
}

namespace {

// The load of the definition row that Definition stands on (SequenceDefinitionSQL's columns).
TfrmSeq::TSequenceLoad sequenceLoad(TDBQuery &Definition, const QString &Schema, const QString &Name)
{
    // Definition must already stand on a row. The function reads fields without moving or closing
    // the query, so the prefetch loop can call it row after row and ReadSequence can call it once.
    TfrmSeq::TSequenceLoad load;
    load.Found = true;
    TSequenceForm &f = load.Form;
    f.Schema = Schema;
    f.Name = Name;
    const auto text = [&Definition](TSequenceDefCol c) { return Definition.Fields(c)->AsString().trimmed(); };
    f.LastNo = text(sdcLastValue);
    f.Min = text(sdcMin);
    f.Max = text(sdcMax);
    f.Inc = text(sdcIncrement);
    f.Cycle = Definition.Fields(sdcCycle)->AsBoolean();
    f.Unlogged = Definition.Fields(sdcUnlogged)->AsBoolean();
    // A cache of 0 becomes an empty text, so the box stays blank instead of showing a size; a
    // cache of 20 is kept as "20".
    f.Cache = text(sdcCache) == u"0"_s ? QString() : text(sdcCache);
    f.DataType = text(sdcDataType);
    f.Start = text(sdcStart);
    load.Called = Definition.Fields(sdcCalled)->AsBoolean();
    const TCommentAndOwner owner = OwnerOf(Definition, sdcOwner);
    load.Owner = owner.Owner;
    load.OtherOwner = owner.OtherOwner;
    f.HasComment = !Definition.Fields(sdcComment)->IsNull();
    f.Comment = Definition.Fields(sdcComment)->AsString();
    // Both tests need the increment, the bounds and the data type read above, so they must stay
    // below them. The server's default limits depend on type and direction: an ascending integer
    // sequence ends at 2147483647 by default, a descending one has -1 as its maximum.
    f.NoMax = SequenceIsNoMax(f.Inc, f.Max, f.DataType);
    f.NoMin = SequenceIsNoMin(f.Inc, f.Min, f.DataType);
    // Unowned is the starting assumption; PrefetchScripts and ReadSequence clear the flag when
    // they find an owning column.
    f.OwnedNone = true;
    return load;
}

} // namespace

// An empty result is no error: GetScript then finds nothing read ahead and ReadSequence queries
// the sequences one by one.
std::shared_ptr<void> TfrmSeq::PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    // Servers before version 10 keep a sequence's numbers in its own relation only.
    if (!connection || !ServerHas(TServerFeature::SequenceCatalog, AOwner->DBVer))
        return {};
    // Inside the user's transaction the values would come from pg_sequence_last_value, whose lock
    // on each sequence outlives the read: each is read from its own row then (ReadSequence).
    const TDBConnection::TOwnReads own(connection);
    // The own object stays in scope until the function returns, so this test and the reads below
    // happen under the same setting.
    if (connection->OwnReadsInTransaction())
        return {};
    auto prefetch = TScriptCache<TSequenceLoad>::Start(connection);
    TDBQuery definition(connection);
    definition.SetReadOnly(true);
    definition.SetSQL(SequenceDefinitionsSQL());
    ForEachAheadPiece(Objects, AheadChunk, [&](const QString &Schema, const QString &, const QString &Names) {
        // One query object serves all pieces, so the previous result is closed before the new
        // schema and names are bound.
        definition.Close();
        definition.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        definition.ParamByName(u"SEQNAMES"_s).SetAsString(Names);
        definition.Open();
        for (; !definition.Eof(); definition.Next()) {
            const QString name = definition.Fields(sdcName)->AsString();
            TSequenceLoad load = sequenceLoad(definition, Schema, name);
            // The owning column comes in the same row here, whereas ReadSequence needs a second
            // query for it. A null owner table leaves the load unowned.
            if (!definition.Fields(sdcOwnerTable)->IsNull()) {
                load.Form.Table = definition.Fields(sdcOwnerTable)->AsString().trimmed();
                load.Form.Column = definition.Fields(sdcOwnerColumn)->AsString().trimmed();
                load.Form.OwnedNone = false;
            }
            // The key must be built just as ReadSequence builds it, with an empty middle part and
            // the untrimmed name; any difference would make the lookup miss and the sequence would
            // be queried again.
            prefetch->Insert(ScriptCacheKey(Schema, QString(), name), std::move(load));
        }
    });
    return prefetch;
}

// Serves both the script output and the editor's load. A sequence that is not there gives an empty
// load whose Found is false, and the callers decide what that means: GetScript aborts,
// LoadDefinition reports it.
TfrmSeq::TSequenceLoad TfrmSeq::ReadSequence(TfrmObject *Owner, const QString &Schema, const QString &Name)
{
    TDBConnection *connection = Owner ? Owner->MainConnection() : nullptr;
    if (auto ahead = TScriptCache<TSequenceLoad>::Take(connection, ScriptCacheKey(Schema, QString(), Name)))
        return *ahead;
    TDBQuery definition(connection);
    definition.SetReadOnly(true);
    const int version = Owner ? Owner->DBVer : 0;
    // Two forms of the definition statement are passed, differing in the last argument, so that
    // there is a second one to turn to when the server refuses the first.
    OpenUnlessRefused(definition, SequenceDefinitionSQL(version, Schema, Name, true),
                      SequenceDefinitionSQL(version, Schema, Name, false));
    if (definition.Eof())
        return {};
    TSequenceLoad load = sequenceLoad(definition, Schema, Name);
    // The load holds copies of the fields by now, so the row can be let go before the next query
    // starts.
    definition.Close();
    TSequenceForm &f = load.Form;
    try {
        TDBQuery owned(connection);
        owned.SetReadOnly(true);
        owned.SetSQL(SequenceOwnerSQL());
        owned.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
        owned.ParamByName(u"SEQNAME"_s).SetAsString(Name);
        owned.Open();
        if (!owned.Eof()) {
            f.Table = owned.Fields(0)->AsString().trimmed();
            f.Column = owned.Fields(1)->AsString().trimmed();
            // Cleared after both names have been read: an error on the way leaves the flag true,
            // and the load counts as unowned rather than half owned.
            f.OwnedNone = false;
        }
    } catch (const std::exception &) {
        // The owning column is a help to the form, not a condition of the load.
    }
    return load;
}

// Form.Prefix must be set by the caller, as FormNow leaves it empty. With Called true and a last
// number of 41, the script adds a setval to 41 marked as called, so an increment of 1 makes the
// next value 42. With Called false, or no last number, the CREATE stands alone.
QStringList TfrmSeq::CreateScript(const TSequenceForm &Form, bool Called)
{
    QStringList lines = SequenceCreateLines(Form);
    // A replayed script must not hand out the values this counter already has.
    if (Called && !Form.LastNo.isEmpty())
        lines << SequenceSetvalStatement(Form.Prefix + QuoteCatalogName(Form.Name), Form.LastNo, true) << u";"_s;
    return lines;
}

// ---- Building ---------------------------------------------------------------------------

void TfrmSeq::createControls()
{
    actCompile->setToolTip(u"現在の設定値を元にオブジェクトを作成・修正します。"_s);
    actDelete->setToolTip(u"オブジェクトを削除します。"_s);
    actRefresh->setToolTip(u"表示中の情報を変更前の状態に戻します。"_s);
    actExit->setToolTip(u"画面を閉じます。"_s);
    // Must exist before the menu and the definition page are built, because both take the action
    // over, the page as the default action of btnInc.
    actInc = Named(new QAction(u"加算(&I)"_s, this), "actInc");
    actInc->setToolTip(u"加算|SEQUENCEの現在値に増分値を加算します。"_s);
    connect(actInc, &QAction::triggered, this, &TfrmSeq::actIncExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmSeq::actDeleteExecute);

    mnuSeq = AddObjectMenu("mnuSeq", u"SEQUENCE(&O)"_s, {actCompile, actDelete});
    mnuSeq->addSeparator();
    mnuSeq->addAction(actInc);

    AddCommandBar({actCompile, actDelete, actRefresh, actExit});
    pnlName = AddNamePanel(tolCmd, cmbSchema, txtName, [this] { FillSchemas(cmbSchema); });

    // Has to come before the handlers and the lower-case setting below, which use the boxes this
    // page creates.
    tabDefine = createDefinePage();
    pagObject->addTab(tabDefine, u"定義情報"_s);
    tabSource = AddSourcePage(txtSource);
    tabGrant = AddGrantPage(fraGrant);
    tabCross = AddCrossPage(fraCross);

    // Names are typed in lower case unless the user keeps names as typed.
    if (!UseLowerName()) {
        for (TktComboBox *box : {cmbSchema, cmbTable, cmbColumn})
            ForceTypedCase(box->lineEdit(), ecLowerCase);
        ForceTypedCase(txtName, ecLowerCase);
    }

    // The textEdited signal comes from typing and not from setText, so a load can fill these boxes
    // without marking the form as changed.
    for (TktStrEdit *edit : {static_cast<TktStrEdit *>(txtName), static_cast<TktStrEdit *>(txtLastNo),
                             static_cast<TktStrEdit *>(txtMin), static_cast<TktStrEdit *>(txtMax),
                             static_cast<TktStrEdit *>(txtInc), static_cast<TktStrEdit *>(txtCache)})
        connect(edit, &QLineEdit::textEdited, this, &TfrmSeq::changed);
    connect(cmbSchema, &QComboBox::editTextChanged, this, [this] {
        // The focus test limits the clearing to a schema the user is changing in the box; a schema
        // set by code keeps its table and column.
        if (FLoading || !cmbSchema->hasFocus())
            return;
        cmbTable->setCurrentText(QString());
        cmbColumn->setCurrentText(QString());
        changed();
    });
    connect(cmbTable, &QComboBox::currentTextChanged, this, [this] {
        if (FLoading)
            return;
        // Emptied before the list is filled, because fillColumns puts back the text it finds;
        // otherwise a column of the former table would stay selected.
        cmbColumn->setCurrentText(QString());
        fillColumns();
        changed();
    });
    connect(cmbColumn, &QComboBox::currentTextChanged, this, [this] {
        if (!FLoading)
            changed();
    });
    cmbTable->OnDropDown = [this](QObject *) { cmbTableDropDown(); };
    cmbColumn->OnDropDown = [this](QObject *) { cmbColumnDropDown(); };
    // The clicked signal is not sent by setChecked, so LoadDefinition can set these boxes quietly
    // and has to call applyEnabled itself.
    for (TktCheckBox *box : {chkCycle, chkNoMin, chkNomax, chkOwned})
        connect(box, &QAbstractButton::clicked, this, [this] {
            applyEnabled();
            changed();
        });
    txtSource->OnChange = [this](TEditorCore *) { changed(); };
    ConnectPages();
}

QWidget *TfrmSeq::createDefinePage()
{
    auto *page = Named(new QWidget, "tabDefine");
    auto *grid = new QGridLayout(page);
    lblCurrent = Named(new QLabel(u"現 在 値"_s, page), "lblCurrent");
    pnlCurrent = Named(new QLabel(kUnknown, page), "pnlCurrent");
    pnlCurrent->setFrameShape(QFrame::StyledPanel);
    btnInc = Named(new QToolButton(page), "btnInc");
    btnInc->setDefaultAction(actInc);
    lblLastNo = Named(new QLabel(u"最終番号"_s, page), "lblLastNo");
    txtLastNo = numEdit(page, "txtLastNo", u"1"_s, true);
    txtMin = numEdit(page, "txtMin", u"1"_s, true);
    chkNoMin = Named(new TktCheckBox(u"NoMinValue"_s, page), "chkNoMin");
    txtMax = numEdit(page, "txtMax", kBigMax, true);
    chkNomax = Named(new TktCheckBox(u"NoMaxValue"_s, page), "chkNomax");
    txtInc = numEdit(page, "txtInc", u"1"_s, true);
    chkCycle = Named(new TktCheckBox(u"繰り返し"_s, page), "chkCycle");
    txtCache = numEdit(page, "txtCache", u"1"_s, false);
    cmbTable = Named(new TktComboBox(page), "cmbTable");
    cmbColumn = Named(new TktComboBox(page), "cmbColumn");
    // Being editable gives the boxes the line edit that createControls asks for when it forces
    // lower case.
    for (TktComboBox *box : {cmbTable, cmbColumn})
        box->setEditable(true);
    chkOwned = Named(new TktCheckBox(u"NONE"_s, page), "chkOwned");
    // LoadDefinition fills the boxes for an existing sequence only, so the values and ticks given
    // on this page are what a new one starts with: no explicit bounds and no owning column.
    for (TktCheckBox *box : {chkNoMin, chkNomax, chkOwned})
        box->setChecked(true);

    grid->addWidget(lblCurrent, 0, 0);
    grid->addWidget(pnlCurrent, 0, 1);
    grid->addWidget(btnInc, 0, 2);
    grid->addWidget(lblLastNo, 1, 0);
    grid->addWidget(txtLastNo, 1, 1);
    grid->addWidget(new QLabel(u"範囲(最小)"_s, page), 2, 0);
    grid->addWidget(txtMin, 2, 1);
    grid->addWidget(chkNoMin, 2, 2);
    grid->addWidget(new QLabel(u"　　(最大)"_s, page), 3, 0);
    grid->addWidget(txtMax, 3, 1);
    grid->addWidget(chkNomax, 3, 2);
    grid->addWidget(new QLabel(u"増　　分"_s, page), 4, 0);
    grid->addWidget(txtInc, 4, 1);
    grid->addWidget(chkCycle, 4, 2);
    grid->addWidget(new QLabel(u"キャッシュサイズ"_s, page), 5, 0);
    grid->addWidget(txtCache, 5, 1);
    grid->addWidget(new QLabel(u"関連付け"_s, page), 6, 0);
    auto *owned = new QHBoxLayout;
    owned->addWidget(cmbTable, 1);
    owned->addWidget(cmbColumn, 1);
    grid->addLayout(owned, 6, 1);
    grid->addWidget(chkOwned, 6, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(7, 1);
    return page;
}

// ---- State ------------------------------------------------------------------------------

void TfrmSeq::NewObjectChanged()
{
    // The same box has two meanings: for a new sequence it is the first value to hand out, for an
    // existing one the last value read from the server.
    lblLastNo->setText(IsNew() ? u"初 期 値"_s : u"最終番号"_s);
    for (QWidget *w : {static_cast<QWidget *>(lblCurrent), static_cast<QWidget *>(pnlCurrent),
                       static_cast<QWidget *>(btnInc)})
        w->setVisible(!IsNew());
    ShowNewOrExisting(pnlName, {tabSource, tabGrant, tabCross}, txtName);
    UpdateActions();
}

// Compile stays available on the source page without a change, since that text can be run as it
// stands. NEXTVAL is held back while edits are pending, because actIncExecute goes through the
// page change afterwards.
void TfrmSeq::UpdateActions()
{
    actCompile->setEnabled(Modified() || pagObject->currentWidget() == tabSource);
    actDelete->setEnabled(!IsNew());
    actInc->setEnabled(!Modified() && !IsNew());
}

void TfrmSeq::applyEnabled()
{
    txtMin->setEnabled(!chkNoMin->isChecked());
    txtMax->setEnabled(!chkNomax->isChecked());
    cmbTable->setEnabled(!chkOwned->isChecked());
    cmbColumn->setEnabled(!chkOwned->isChecked());
}

// Takes the boxes as they are, without checking them; Validate does that. A bound is copied even
// when its No box is ticked, so users of the form must look at NoMin and NoMax as well.
TSequenceForm TfrmSeq::FormNow() const
{
    TSequenceForm f;
    f.Schema = PanelName(cmbSchema);
    f.Name = PanelName(txtName);
    f.DataType = FDataType;
    f.LastNo = txtLastNo->text().trimmed();
    // For an existing sequence txtLastNo holds the last value, so the start has to come from the
    // load. For a new one that box is the start, and this field stays empty.
    f.Start = IsNew() ? QString() : FStart;
    f.Min = txtMin->text().trimmed();
    f.Max = txtMax->text().trimmed();
    f.Inc = txtInc->text().trimmed();
    f.Cache = txtCache->text().trimmed();
    f.NoMin = chkNoMin->isChecked();
    f.NoMax = chkNomax->isChecked();
    f.Cycle = chkCycle->isChecked();
    f.OwnedNone = chkOwned->isChecked();
    f.Table = BoxExactName(cmbTable);
    f.Column = BoxExactName(cmbColumn);
    f.HasComment = !IsNew() && FHasComment;
    f.Comment = FComment;
    return f;
}

// Starts from FormNow so that what has no saved counterpart here, such as schema, name, data type,
// start and comment, is equal in both forms and cannot appear as a difference in the ALTER.
TSequenceForm TfrmSeq::FormSaved() const
{
    TSequenceForm f = FormNow();
    f.LastNo = txtLastNo->SaveValue.trimmed();
    f.Min = txtMin->SaveValue.trimmed();
    f.Max = txtMax->SaveValue.trimmed();
    f.Inc = txtInc->SaveValue.trimmed();
    f.Cache = txtCache->SaveValue.trimmed();
    f.NoMin = chkNoMin->SaveValue == Qt::Checked;
    f.NoMax = chkNomax->SaveValue == Qt::Checked;
    f.Cycle = chkCycle->SaveValue == Qt::Checked;
    f.OwnedNone = chkOwned->SaveValue == Qt::Checked;
    f.Table = cmbTable->SaveValue;
    f.Column = cmbColumn->SaveValue;
    return f;
}

// True means the script builds the sequence from a CREATE, which for an existing one puts a DROP
// in front; false leaves it in place.
bool TfrmSeq::IsCreate() const
{
    return IsNew() || SourceMode == smText || pagObject->currentWidget() == tabSource;
}

// ---- Load -------------------------------------------------------------------------------

void TfrmSeq::LoadDefinition()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    const QString schema = cmbSchema->currentText();
    const QString name = txtName->text();
    // A new sequence skips the read but still goes through the saving of the boxes below, so its
    // starting values become the baseline for later comparison.
    if (!IsNew()) {
        TSequenceLoad load;
        try {
            load = ReadSequence(owner, schema, name);
        } catch (const EAbort &) {
            // Passed on untouched so that a silent stop stays silent. Other errors are shown only
            // when the window is in show mode and then turned into the same silent stop.
            throw;
        } catch (const std::exception &e) {
            if (SourceMode == smShow)
                ShowException(e);
            Abort();
        }
        if (!load.Found)
            DefinitionNotFound();
        const TSequenceForm &f = load.Form;
        txtLastNo->setText(f.LastNo);
        txtMin->setText(f.Min);
        txtMax->setText(f.Max);
        txtInc->setText(f.Inc);
        chkCycle->setChecked(f.Cycle);
        txtCache->setText(f.Cache);
        FDataType = f.DataType;
        FStart = f.Start;
        FCalled = load.Called;
        FHasComment = f.HasComment;
        FComment = f.Comment;
        chkNomax->setChecked(f.NoMax);
        chkNoMin->setChecked(f.NoMin);

        pnlCurrent->setText(kUnknown);
        // CURRVAL fails in a session that has not yet drawn from this sequence, so it is tried
        // only once g_blnNextVal is set. The flag is not kept per sequence: after NEXTVAL on one,
        // opening another still tries, fails and stays at the unknown text.
        if (SourceMode == smShow && g_blnNextVal && owner) {
            try {
                TDBQuery *q = owner->OpenSQL(u"SELECT CURRVAL("_s + SequenceRegclassLiteral(schema, name) + u')');
                pnlCurrent->setText(q->Fields(0)->AsString());
                q->Close();
            } catch (const std::exception &) {
                // Nothing drawn in this session after all: the value stays unknown.
            }
        }

        // The table goes in before the column, because a change of table can run the handler that
        // empties the column box.
        cmbTable->setCurrentText(f.Table);
        cmbColumn->setCurrentText(f.Column);
        chkOwned->setChecked(f.OwnedNone);
    }
    applyEnabled();
    // Stores the baseline that FormSaved reads. It must follow the filling of every box, or a
    // loaded value would look like an edit and reach the ALTER.
    for (TktStrEdit *edit : {static_cast<TktStrEdit *>(txtLastNo), static_cast<TktStrEdit *>(txtMin),
                             static_cast<TktStrEdit *>(txtMax), static_cast<TktStrEdit *>(txtInc),
                             static_cast<TktStrEdit *>(txtCache)})
        edit->Save();
    for (TktCheckBox *box : {chkCycle, chkNomax, chkNoMin, chkOwned})
        box->Save();
    cmbTable->Save();
    cmbColumn->Save();

    QWidget *active = pagObject->currentWidget();
    if (active == tabSource || SourceMode == smText) {
        // The text is built from the boxes through FormNow, so it comes after they are filled.
        // Emptying the undo buffer keeps undo from going back to the text before the load.
        txtSource->SetText(LinesToText(GetSourceCreate()));
        txtSource->EmptyUndoBuffer();
        txtSource->SetRowCol(0, 0);
    }
    // Grants and dependencies are read only while their page is in front, which spares the other
    // pages those queries.
    if (active == tabGrant)
        fraGrant->ShowData(schema, name, -1, QString(), QString());
    if (active == tabCross)
        fraCross->ShowData(schema, name, QString(), QString());
}

void TfrmSeq::fillColumns()
{
    const QString text = cmbColumn->currentText();
    // Clearing and refilling the list would otherwise send currentTextChanged and mark the form as
    // changed. The block also covers putting the text back at the end, which happens even after a
    // failed query, so the user's entry survives.
    const QSignalBlocker block(cmbColumn);
    cmbColumn->clear();
    try {
        const rdata::WaitCursor wait;
        qryColumn->Close();
        qryColumn->ParamByName(u"SCHEMA"_s).SetAsString(cmbSchema->currentText());
        qryColumn->ParamByName(u"TABLE"_s).SetAsString(cmbTable->currentText());
        qryColumn->Open();
        for (; !qryColumn->Eof(); qryColumn->Next())
            cmbColumn->addItem(qryColumn->Fields(0)->AsString().trimmed());
        qryColumn->Close();
    } catch (const std::exception &e) {
        qryColumn->Close();
        ShowException(e);
    }
    cmbColumn->setCurrentText(text);
}

void TfrmSeq::cmbTableDropDown()
{
    const QString text = cmbTable->currentText();
    // Without the block, clearing the list would reach the table's handler, which empties the
    // column box and queries columns for no table.
    const QSignalBlocker block(cmbTable);
    cmbTable->clear();
    try {
        const rdata::WaitCursor wait;
        qryTable->Close();
        qryTable->ParamByName(u"SCHEMA"_s).SetAsString(cmbSchema->currentText());
        qryTable->Open();
        for (; !qryTable->Eof(); qryTable->Next())
            cmbTable->addItem(qryTable->Fields(0)->AsString().trimmed());
        qryTable->Close();
    } catch (const std::exception &e) {
        qryTable->Close();
        ShowException(e);
    }
    cmbTable->setCurrentText(text);
}

void TfrmSeq::cmbColumnDropDown()
{
    // Read again at each opening, so columns added since the table was chosen appear.
    fillColumns();
}

// ---- DDL --------------------------------------------------------------------------------

QStringList TfrmSeq::GetSourceCreate()
{
    TSequenceForm f = FormNow();
    // FormNow leaves the prefix empty, so it is set before either CREATE text is made.
    f.Prefix = CatalogPrefix(f.Schema, DefaultSchema());
    if (IsNew())
        return CreateScript(f, false);
    // The text makes the sequence again after its DROP: what the old one carried follows
    // the CREATE here, where the user sees it and may change it, and the column it belongs
    // to comes last, once its owner is the table's.
    f.OwnedNone = true;
    // Only the local copy says unowned; carriedLines reads the boxes again and still sees the
    // chosen column.
    return CreateScript(f, FCalled) + carriedLines();
}

QStringList TfrmSeq::GetSourceAlter()
{
    // The saved form comes first and the current one second: the statements lead from the former
    // to the latter.
    return SequenceAlterLines(FormSaved(), FormNow());
}

TCarriedObject TfrmSeq::carriedObject() const
{
    TCarriedObject sequence;
    sequence.Kind = TCarriedKind::Sequence;
    sequence.Schema = cmbSchema->currentText();
    sequence.Name = txtName->text();
    return sequence;
}

// Without an owning form the result is empty with Found false, so carriedLines adds nothing.
TCarried TfrmSeq::readCarried() const
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    return owner ? ReadCarried(owner->dbsMain, carriedObject()) : TCarried();
}

QStringList TfrmSeq::carriedLines()
{
    // Owner, grants and label are read from the live sequence, so this has to happen while it
    // still exists, before the DROP that BuildScript puts in front.
    const TCarried carried = readCarried();
    if (!carried.Found)
        return {};
    // The comment follows the CREATE already.
    QStringList lines =
        CarriedLines(carriedObject(), carried, TCarriedItem::Owner | TCarriedItem::Grants | TCarriedItem::SecurityLabel);
    const TSequenceForm now = FormNow();
    if (!now.OwnedNone)
        lines << SequenceOwnedByLines(now);
    return lines;
}

void TfrmSeq::Validate()
{
    if (txtName->IsNull())
        Refuse(txtName, u"名前を入力して下さい。"_s);
    if (cmbSchema->IsNull())
        Refuse(cmbSchema, u"スキーマ名を入力して下さい。"_s);
    if (!chkOwned->isChecked()) {
        if (cmbTable->IsNull())
            Refuse(cmbTable, u"テーブルを選択して下さい。"_s);
        if (cmbColumn->IsNull())
            Refuse(cmbColumn, u"カラムを選択して下さい。"_s);
    }
    // What hangs on the sequence (a column's default) would stop its DROP: said before
    // anything is sent.
    if (!IsNew() && IsCreate())
        if (const QString refusal = CarriedRefusal(readCarried()); !refusal.isEmpty())
            Refuse(nullptr, refusal);
    // The number boxes matter to the definition page alone; on the source page the user's text is
    // what gets sent, and on the grant page no number is.
    if (pagObject->currentWidget() != tabDefine)
        return;
    const TSequenceRangeError error = CheckSequenceNumbers(FormNow());
    // Pairs the field name in the error with the box to point at. The names must match those
    // CheckSequenceNumbers returns; a name matching none of them lets the check pass.
    const struct {
        const char *Field;
        QWidget *Control;
    } boxes[] = {{"LastNo", txtLastNo}, {"Min", txtMin}, {"Max", txtMax}, {"Inc", txtInc}, {"Cache", txtCache}};
    for (const auto &b : boxes)
        if (error.Field == QLatin1String(b.Field))
            Refuse(b.Control, error.Message);
}

QStringList TfrmSeq::BuildScript()
{
    QStringList body;
    QWidget *page = pagObject->currentWidget();
    const TSequenceForm now = FormNow();
    if (page == tabDefine) {
        if (IsNew()) {
            // This text contains no setval, as GetSourceCreate passes Called as false for a new
            // sequence. With 100 in the box, the statement added below makes the first NEXTVAL
            // return 100; marked as called it would return 101 at an increment of 1.
            body = GetSourceCreate();
            // CREATE's START already says it; setval with is_called false keeps it so
            // whatever the text of the clauses.
            if (!now.LastNo.isEmpty())
                body << SequenceSetvalStatement(QuoteCatalogName(now.Schema) + u'.' + QuoteCatalogName(now.Name), now.LastNo,
                                                false)
                     << u";"_s;
        } else {
            body = GetSourceAlter();
        }
    } else if (page == tabGrant) {
        fraGrant->GetSource(body);
    } else if (page == tabSource) {
        body = SourcePageScript(txtSource->GetText());
    }
    // An empty text must not become a bare DROP.
    if (TrimBlanks(body.join(u'\n')).isEmpty())
        return {};
    // After a setval of this session the current value can be shown.
    for (const QString &line : body)
        if (line.startsWith(u"SELECT setval("_s, Qt::CaseInsensitive))
            g_blnNextVal = true;
    // A new sequence, an ALTER and a grant script go out as they are. What remains is the text of
    // an existing sequence, which needs the old one dropped first because the name is taken.
    if (IsNew() || !IsCreate())
        return body;
    // The text holds what the sequence carried (GetSourceCreate): what the user left of it
    // is what the new one gets.
    return QStringList{SequenceDropStatement(now.Schema, now.Name), u";"_s} + body;
}

// ---- Actions ----------------------------------------------------------------------------

void TfrmSeq::actIncExecute()
{
    // Tested here too, because the method can be called without going through the action.
    if (!actInc->isEnabled())
        return;
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    try {
        // This really uses up a value: the server does not give it back, even on a rollback.
        TDBQuery *q = owner->OpenSQL(u"SELECT NEXTVAL("_s
                                     + SequenceRegclassLiteral(cmbSchema->currentText(), txtName->text()) + u')');
        q->Close();
        // Set after the call succeeded and before the page is refreshed, so that the reload may
        // ask for CURRVAL and show the new number.
        g_blnNextVal = true;
        pagObjectChange();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

// The order of the conditions matters: nothing is asked when the action is disabled, nothing is
// sent without the user's consent, and the editor treats the sequence as gone only after the DROP
// succeeded.
void TfrmSeq::actDeleteExecute()
{
    if (actDelete->isEnabled() && AskDrop()
        && RunDrop(SequenceDropStatement(cmbSchema->currentText(), txtName->text())))
        ObjectDropped();
}

void TfrmSeq::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    // The source text is the one place here that takes code assistance, so the request is ignored
    // on the other pages whatever editor sent it.
    if (pagObject->currentWidget() == tabSource)
        CodeAssistOn(txtSource, X, Y, qrySQL);
}
