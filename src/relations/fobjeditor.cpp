// The object editor's base: page guard, revert, common actions and layout.
#include "relations/fobjeditor.h"

#include "connection/fobject.h"
#include "controls/ktdialog.h"
#include "controls/ktflowlayout.h"
#include "controls/rdata.h"
#include "controls/rdatautil.h"
#include "connection/objeditors.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "controls/ktstdctl.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "relations/ddlscript.h"
#include "relations/fragrant.h"
#include "relations/fracross.h"
#include "relations/sqlname.h"
#include "sqlwork/codeassist.h"
#include "sqlwork/fsql.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The text-only command bar "tolCmd" at the top of Window, above the pages.
// The command bar, in a row that wraps in a narrow window so that the name panel after
// it goes below instead of behind the bar's overflow arrow.
QToolBar *commandBar(QWidget *Window)
{
    auto *row = new QWidget(Window);
    row->setObjectName(QStringLiteral("pnlBar"));
    auto *flow = new TktFlowLayout(row);
    auto *bar = new QToolBar(row);
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    flow->addWidget(bar);
    // The row goes in above the tab widget, which the constructor has already added to the
    // window's QVBoxLayout. A command bar therefore has to be added after the base constructor has
    // run; in a window without such a layout the row would stay a child that nothing places.
    if (auto *box = qobject_cast<QVBoxLayout *>(Window->layout()))
        box->insertWidget(0, row);
    return bar;
}

QAction *makeAction(QObject *Parent, const char *Name, const QString &Caption)
{
    auto *action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    return action;
}

} // namespace

// Builds an empty tab widget and the actions every editor shares. Only compile, refresh and exit
// are connected here; delete, print and save get no handler in this constructor. Page changes are
// not connected either, so adding pages loads nothing until ConnectPages runs.
TfrmObjectEditor::TfrmObjectEditor(QObject *AOwner, const QString &LayoutKey, bool Shown)
    : TktForm(AOwner, Shown), FLayoutKey(LayoutKey)
{
    pagObject = new QTabWidget(this);
    pagObject->setObjectName(QStringLiteral("pagObject"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pagObject);
    actCompile = makeAction(this, "actCompile", QStringLiteral("作成(&C)"));
    actRefresh = makeAction(this, "actRefresh", QStringLiteral("戻す(&R)"));
    actDelete = makeAction(this, "actDelete", QStringLiteral("削除(&D)"));
    actExit = makeAction(this, "actExit", QStringLiteral("終了(&X)"));
    actOutput = makeAction(this, "actOutput", QStringLiteral("出力(&P)"));
    actPrint = makeAction(this, "actPrint", QStringLiteral("印刷(&P)"));
    actSave = makeAction(this, "actSave", QStringLiteral("ファイル保存(&S)"));
    connect(actCompile, &QAction::triggered, this, [this] { Compile(this); });
    connect(actRefresh, &QAction::triggered, this, [this] { Reload(this); });
    connect(actExit, &QAction::triggered, this, &TfrmObjectEditor::CloseWindow);
}

// ObjectCaption makes the window title through this same function, and BringForwardOpenWindow
// searches by such a caption, so both must be built from the same parts. A null Owner gives empty
// connection parameters instead of failing.
QString TfrmObjectEditor::EditorCaption(TfrmObject *Owner, const QString &Kind, int Style, const QString &Schema,
                                        const QString &Name, const QString &Table, const QString &Params)
{
    auto param = [Owner](const char *Key) {
        return Owner ? Owner->ConnectionParam(QString::fromLatin1(Key)) : QString();
    };
    const TRecParam rec = MakeRecParam(param("Server"), param("Database"), Schema, param("Port"), param("User_Name"),
                                       param("Password"), Name, Params, Table);
    return Kind + RecParamCaption(rec, Style);
}

// Finding an open window ends the caller by exception, so no second editor gets built. A normal
// return means that none was found, or that there is no main window, and the caller can go on
// opening.
void TfrmObjectEditor::BringForwardOpenWindow(const QMetaObject &Class, const QString &Caption)
{
    if (TktMDIChild *open = frmMain ? frmMain->FindWindow(Class, Caption, true) : nullptr)
        throw EBroughtForward(open);
}

TfrmObjectEditor *TfrmObjectEditor::ShowEditor(std::unique_ptr<TfrmObjectEditor> Editor, TOpenMode Mode, bool New)
{
    // The array is indexed by Mode itself, so omDefine to omGrant must keep the values 0 to 4 in
    // exactly this order. A mode outside that range, or a page this editor does not have, gives -1
    // and falls back to tabDefine, and then to page 0.
    static const char *const pages[] = {"tabDefine", "tabSource", "tabData", "tabCross", "tabGrant"};
    int first = Mode >= omDefine && Mode <= omGrant ? Editor->PageIndex(QString::fromLatin1(pages[Mode])) : -1;
    if (first < 0)
        first = std::max(Editor->PageIndex(QStringLiteral("tabDefine")), 0);
    {
        // The first page is chosen with signals blocked and before ConnectPages records it in
        // FPage, so the opening loads one page once, through the pagObjectChange call below.
        const QSignalBlocker block(Editor->pagObject);
        Editor->pagObject->setCurrentIndex(first);
    }
    Editor->ConnectPages();
    Editor->CreateTaskButton();
    // What the opening put into the name panel came from the server (the schema the user
    // stands on, the table a new object belongs to): the boxes keep it as loaded, so that
    // it is taken as the server's name until the user changes it.
    if (Editor->FPanel)
        for (TktComboBox *box : Editor->FPanel->findChildren<TktComboBox *>())
            box->Save();
    try {
        Editor->SetIsNew(New);
        Editor->pagObjectChange();
    } catch (...) {
        // The unique_ptr must give the editor up before Release is called, or unwinding would
        // delete the same object as well. The exception then goes on to the caller, who gets no
        // window.
        Editor.release()->Release();
        throw;
    }
    TfrmObjectEditor *shown = Editor.release();
    // The caption follows the names as the load has put them into the controls.
    shown->ChangedIsNew();
    shown->Show();
    // Set only after the first load has succeeded. LoadOrClose reads it to tell a window that must
    // be closed from one still being opened, which the catch above disposes of.
    shown->FOpened = true;
    return shown;
}

// Produces the script from an editor that is never shown: LoadHidden fills the controls, then the
// lines are copied out. The editor is destroyed before anything is written, which works because
// the list holds its own strings.
void TfrmObjectEditor::WriteScript(std::unique_ptr<TfrmObjectEditor> Editor, QIODevice &Stream)
{
    Editor->LoadHidden();
    const QStringList lines = Editor->ScriptLines() + Editor->ScriptAfter();
    Editor.reset();
    WriteEditorScript(lines, Stream, IsMemoryStream(Stream));
}

// By default the script is whatever the load has put into the memo named txtSource. That text is
// there in a hidden run only because LoadSourceText fills the memo in smText mode even when its
// page is not in front. An editor without the memo gives an empty list.
QStringList TfrmObjectEditor::ScriptLines()
{
    auto *source = findChild<TktMemo *>(QStringLiteral("txtSource"));
    return source ? TextToLines(source->GetText()) : QStringList();
}

void TfrmObjectEditor::LoadHidden()
{
    const TDBConnection::TOwnReads own(OwnerForm() ? OwnerForm()->MainConnection() : nullptr);
    // Must be set before LoadPage: LoadSourceText and DefinitionNotFound look at the mode, the
    // first to write the text although the define page is current, the second to leave out its
    // message box.
    SourceMode = smText;
    {
        const QSignalBlocker block(pagObject);
        pagObject->setCurrentIndex(std::max(PageIndex(QStringLiteral("tabDefine")), 0));
    }
    FPage = pagObject->currentIndex();
    LoadPage(FPage);
}

QString TfrmObjectEditor::ObjectCaption() const
{
    return EditorCaption(qobject_cast<TfrmObject *>(OwnerForm()), CaptionKind(), CaptionStyle(), CompileSchema(),
                         CompileName(), SourceTable(), CaptionParams());
}

// Reads the names from the controls at the moment of the call, so for an existing object it has to
// run after the load has filled them. NewObjectChanged runs last in both cases and lets the
// derived editor adjust its own controls.
void TfrmObjectEditor::ChangedIsNew()
{
    if (IsNew()) {
        setWindowTitle(CaptionKind() + QStringLiteral("新規"));
        SetTaskCaption(QStringLiteral("新規"));
    } else {
        setWindowTitle(ObjectCaption());
        SetTaskCaption(CompileName());
    }
    NewObjectChanged();
}

// Does not return: Abort ends the load in either mode, and LoadOrClose passes that on after
// arranging the close of an open window. The box appears only in smShow, so a run that only
// collects text does not stop at a message.
void TfrmObjectEditor::DefinitionNotFound()
{
    if (SourceMode == smShow)
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
    Abort();
}

// Finds a page by its object name, not its caption. A page hidden by ShowNewOrExisting keeps its
// index and is still found; -1 means the editor has no such page.
int TfrmObjectEditor::PageIndex(const QString &Name) const
{
    for (int i = 0; i < pagObject->count(); ++i)
        if (pagObject->widget(i)->objectName() == Name)
            return i;
    return -1;
}

void TfrmObjectEditor::SaveBeforeSource()
{
    if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm()))
        owner->SaveBeforeSource(CompileSchema(), CompileName(), ObjType(), SourceOID(), SourceTable());
}

// After a compile this must come after AdoptCreatedNames, because it reads schema and name from
// the panel and should pass on the created object's names, not the typed text.
void TfrmObjectEditor::SaveAfterSource()
{
    if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm()))
        owner->SaveAfterSource(CompileSchema(), CompileName(), ObjType(), SourceOID(), SourceTable());
}

// The query is a child of the editor, so it is destroyed with it and WMKtRolledBack finds it when
// it looks for rows being edited. Without SQL the caller has to set the text before opening it.
TDBQuery *TfrmObjectEditor::NewQuery(const char *Name, const QString &SQL)
{
    auto *query = new TDBQuery(this);
    query->setObjectName(QString::fromLatin1(Name));
    if (!SQL.isEmpty())
        query->SetSQL(SQL);
    return query;
}

void TfrmObjectEditor::LoadOrClose(const std::function<void()> &Load)
{
    try {
        Load();
    } catch (const EAbort &) {
        // The close is posted, not made here, because the load's callers are still on the stack
        // and go on using the editor while the exception unwinds. With the editor as the timer's
        // context, the call is dropped if the editor is gone by then. Errors other than EAbort
        // pass through and leave the window open.
        if (FOpened)
            QTimer::singleShot(0, this, [this] {
                SetModified(false);
                CloseWindow();
            });
        throw;
    }
}

// Filling the controls fires their change signals; while FLoading is set, changed() ignores them.
// The guard resets the flag and the modified mark on failure too, otherwise later edits would
// never be noticed.
void TfrmObjectEditor::LoadFlagged(const std::function<void()> &Load)
{
    LoadOrClose([this, &Load] {
        FLoading = true;
        const auto done = qScopeGuard([this] {
            FLoading = false;
            SetModified(false);
        });
        Load();
    });
}

void TfrmObjectEditor::SaveLinesToChosenFile(const QStringList &Lines)
{
    const QString file = AskOutputFileName(
        this, Option.FileDir + DDLScriptFileName(CompileSchema(), CompileName()), DDLScriptFileFilter);
    if (file.isEmpty())
        return;
    try {
        if (!SaveUserTextFile(file, Lines, std::nullopt, GetFileEncoding(), false))
            return;
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_OK | MB_ICONINFORMATION);
    // Remembered only after a successful write. The slash is needed because the next proposal is
    // FileDir with the file name appended directly: after saving D:/ddl/a.sql the folder is kept
    // as D:/ddl/, so the next proposal begins D:/ddl/ and not D:/ddl.
    Option.FileDir = QFileInfo(file).absolutePath() + QLatin1Char('/');
}

void TfrmObjectEditor::PrintLines(const QStringList &Lines)
{
    TWindowOpenArgs args;
    args.Form = OwnerForm();
    // The Schema argument carries both names joined here: schema sales and name ix_a arrive as
    // sales.ix_a.
    args.Schema = CompileSchema() + QLatin1Char('.') + CompileName();
    args.Text = LinesToText(Lines);
    OpenFrameWindow(TWindowId::Print, args);
}

// Differs from DroppedKeepingLists only in refreshing the object windows. The modified mark is
// cleared before the close because edits to a dropped object have nothing left to apply to.
void TfrmObjectEditor::ObjectDropped()
{
    ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_OK | MB_ICONINFORMATION);
    SetModified(false);
    RefreshObjectWindows();
    CloseWindow();
}

// Update runs once now, then every 200 ms, and also straight from changed(), so a state that no
// signal reports is still picked up shortly after. Call it once per editor: a second call replaces
// the stored function but leaves the first timer running.
void TfrmObjectEditor::FollowActions(std::function<void()> Update)
{
    FUpdateActions = Update;
    auto *timer = new QTimer(this);
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, Update);
    timer->start();
    Update();
}

void TfrmObjectEditor::changed()
{
    if (FLoading)
        return;
    SetModified(true);
    if (FUpdateActions)
        FUpdateActions();
}

// The name panel can be edited only while the object is new, and the pages that need an existing
// object are hidden until then. Calling it again after the first compile, when IsNew has become
// false, reverses both.
void TfrmObjectEditor::ShowNewOrExisting(QWidget *NamePanel, std::initializer_list<QWidget *> ExistingPages,
                                         QWidget *NewFocus)
{
    NamePanel->setEnabled(IsNew());
    for (QWidget *page : ExistingPages)
        pagObject->setTabVisible(pagObject->indexOf(page), !IsNew());
    if (IsNew() && NewFocus)
        NewFocus->setFocus();
}

void TfrmObjectEditor::UpdateCompileDelete()
{
    actCompileUpdate();
    actDelete->setEnabled(!IsNew());
}

// Never returns to the caller, so a check in Validate needs no return after it. RunCompile
// swallows the abort, which leaves the edits in place. Control may be null when no field is to
// blame.
void TfrmObjectEditor::Refuse(QWidget *Control, const QString &Message)
{
    ShowMessageBox(Message, MB_OK | MB_ICONWARNING);
    if (Control)
        Control->setFocus();
    Abort();
}

bool TfrmObjectEditor::AskDrop(bool *Cascade)
{
    const QString question = QStringLiteral("オブジェクトを削除しますか？");
    const quint16 flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    // Without a Cascade pointer the plain question is asked. With one, the flag is cleared first
    // so that the check box starts unticked whatever the caller's variable held. In both forms No
    // is the default button.
    if (!Cascade)
        return ShowMessageBox(question, flags) == IDYES;
    *Cascade = false;
    return ShowCheckMessageBox(question, flags, {{QStringLiteral("CASCADE オプション"), Cascade}}) == IDYES;
}

bool TfrmObjectEditor::RunDrop(const QString &Statement)
{
    try {
        // The wait cursor lives only inside the try block, so it is already gone when the handler
        // shows the error box. False tells the caller to keep the window open, as the object was
        // not dropped.
        const rdata::WaitCursor wait;
        OwnerForm()->ExecuteSQL(Statement);
        return true;
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
}

void TfrmObjectEditor::DroppedKeepingLists()
{
    ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_OK | MB_ICONINFORMATION);
    SetModified(false);
    CloseWindow();
}

// An empty body gives an empty script, so an object is never replaced by nothing: a body of one
// empty line joins to an empty text and Replace is not called. A new object has nothing to replace
// and gets its body unchanged.
QStringList TfrmObjectEditor::RecreatingScript(const QStringList &Body,
                                               const std::function<QStringList(const QStringList &Body)> &Replace) const
{
    if (TrimBlanks(Body.join(u'\n')).isEmpty())
        return {};
    if (IsNew())
        return Body;
    return Replace(Body);
}

// The old text is cleared first, so a page that is not in front never keeps an outdated script.
// Script() runs only when the source page is current or the mode is smText. The undo buffer is
// emptied after the text is set, so that undo cannot bring back the blank memo.
void TfrmObjectEditor::LoadSourceText(TktMemo *Source, QWidget *SourcePage,
                                      const std::function<QStringList()> &Script)
{
    Source->SetText(QString());
    if (pagObject->currentWidget() != SourcePage && SourceMode != smText)
        return;
    Source->SetText(LinesToText(Script()));
    Source->EmptyUndoBuffer();
    Source->SetRowCol(0, 0);
}

QStringList TfrmObjectEditor::FirstColumn(TDBQuery *Query, const QString &SQL)
{
    // The query is shared between calls: it is closed before its SQL changes, and the guard closes
    // it again on every way out, including an error during Open or Next.
    const auto close = qScopeGuard([Query] { Query->Close(); });
    Query->Close();
    Query->SetSQL(SQL);
    Query->Open();
    QStringList values;
    for (; !Query->Eof(); Query->Next())
        values << Query->Fields(0)->AsString();
    return values;
}

void TfrmObjectEditor::FillPickList(QComboBox *Box, TDBQuery *Query, const QString &SQL)
{
    QStringList items;
    try {
        items = FirstColumn(Query, SQL);
    } catch (const std::exception &e) {
        // A failed read is shown but not passed on; items is then still empty, and the box is
        // filled with no choices.
        ShowException(e);
    }
    FillKeepingText(Box, items);
}

void TfrmObjectEditor::CodeAssistOn(TktMemo *Editor, int X, int Y, TDBQuery *Query)
{
    if (!Editor)
        return;
    try {
        RunCodeAssist(MakeCodeAssistRequest(Editor, this, Query, X, Y, OwnerForm()));
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

QToolButton *TfrmObjectEditor::AddOutputButton(QToolBar *Bar, QMenu *&PopOutput)
{
    PopOutput = new QMenu(this);
    PopOutput->setObjectName(QStringLiteral("popOutput"));
    PopOutput->addActions({actPrint, actSave});
    return AddDropDownButton(Bar, actOutput, PopOutput, "btnOutput");
}

// The lister and the writer are slots kept in function statics, shared by all editors and empty
// until something is assigned through the returned reference. SetReportList tests both before
// calling them.
TfrmObjectEditor::TReportLister &TfrmObjectEditor::ReportLister()
{
    static TReportLister lister;
    return lister;
}

TfrmObjectEditor::TReportWriter &TfrmObjectEditor::ReportWriter()
{
    static TReportWriter writer;
    return writer;
}

void TfrmObjectEditor::SetReportList(QMenu *ObjectMenu, QMenu *OutputMenu, int ObjectType)
{
    const auto build = [this, ObjectType](QMenu *Menu, bool ObjectItems) {
        // Items of the previous opening are recognised by object name and deleted, or the list
        // would grow each time the menu shows. actions() returns a list by value, so deleting an
        // action, which also takes it out of the menu, does not disturb the loop.
        for (QAction *item : Menu->actions())
            if (item->objectName() == QLatin1String("mnuReport"))
                delete item;
        if (!ReportLister())
            return;
        for (const QString &name : ReportLister()(ObjectType)) {
            auto *item = new QAction(name, Menu);
            item->setObjectName(QStringLiteral("mnuReport"));
            item->setEnabled(!ObjectItems || !IsNew());
            connect(item, &QAction::triggered, this, [this, name, ObjectType] {
                auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
                // Tested again when the item is chosen: the output menu's items stay enabled for a
                // new object, and the writer needs an existing one to report on.
                if (!owner || IsNew() || !ReportWriter())
                    return;
                try {
                    ReportWriter()(*owner, name, ObjectType, CompileSchema(), CompileName());
                } catch (const EAbort &) {
                } catch (const std::exception &e) {
                    ShowException(e);
                }
            });
            Menu->addAction(item);
        }
    };
    connect(ObjectMenu, &QMenu::aboutToShow, this, [build, ObjectMenu] { build(ObjectMenu, true); });
    connect(OutputMenu, &QMenu::aboutToShow, this, [build, OutputMenu] { build(OutputMenu, false); });
}

QWidget *TfrmObjectEditor::AddNamePanel(QToolBar *Bar, TktComboBox *&Schema, TktStrEdit *&Name,
                                        std::function<void()> OnSchemaDropDown)
{
    QWidget *panel = AddNamePanel(Bar, Name);
    // The cast relies on the other overload creating a QHBoxLayout. Inserting at 0 and 1 gives
    // schema label, schema box, name label, name box; AddPanelTableBox counts on these positions.
    // Schema is created after Name, so the tab order has to be set explicitly.
    auto *nameLayout = static_cast<QHBoxLayout *>(panel->layout());
    Schema = new TktComboBox(panel);
    Schema->setObjectName(QStringLiteral("cmbSchema"));
    Schema->OnDropDown = [OnSchemaDropDown](QObject *) { OnSchemaDropDown(); };
    Schema->setEditable(true);
    Schema->setMinimumWidth(140);
    nameLayout->insertWidget(0, new QLabel(QStringLiteral("スキーマ"), panel));
    nameLayout->insertWidget(1, Schema);
    QWidget::setTabOrder(Schema, Name);
    FPanelSchema = Schema;
    return panel;
}

QWidget *TfrmObjectEditor::AddNamePanel(QToolBar *Bar, TktStrEdit *&Name)
{
    QWidget *row = Bar->parentWidget();
    // A bar made by commandBar sits in a flow layout, and the panel becomes its neighbour there
    // and can wrap. Any other bar takes the panel in as one of its own widgets.
    auto *flow = row ? dynamic_cast<TktFlowLayout *>(row->layout()) : nullptr;
    auto *panel = new QWidget(flow ? row : static_cast<QWidget *>(Bar));
    panel->setObjectName(QStringLiteral("pnlName"));
    auto *nameLayout = new QHBoxLayout(panel);
    nameLayout->setContentsMargins(4, 0, 4, 0);
    Name = new TktStrEdit(panel);
    Name->setObjectName(QStringLiteral("txtName"));
    Name->setMinimumWidth(220);
    FPanelName = Name;
    FPanel = panel;
    nameLayout->addWidget(new QLabel(QStringLiteral("名前"), panel));
    nameLayout->addWidget(Name, 1);
    if (flow)
        flow->addWidget(panel);
    else
        Bar->addWidget(panel);
    return panel;
}

TktComboBox *TfrmObjectEditor::AddPanelTableBox(QWidget *Panel, const char *Name)
{
    auto *box = new TktComboBox(Panel);
    box->setObjectName(QString::fromLatin1(Name));
    box->setEditable(true);
    box->setMinimumWidth(160);
    if (auto *nameLayout = qobject_cast<QHBoxLayout *>(Panel->layout())) {
        // Positions 2 and 3 lie just behind the schema label and box: the name label and box move
        // from 2 and 3 to 4 and 5. The panel must therefore have been made with a schema box for
        // the table to stand between the two.
        nameLayout->insertWidget(2, new QLabel(QStringLiteral("テーブル"), Panel));
        nameLayout->insertWidget(3, box);
    }
    if (FPanelSchema && FPanelName) {
        QWidget::setTabOrder(FPanelSchema, box);
        QWidget::setTabOrder(box, FPanelName);
    }
    return box;
}

// For an existing object the text is marked as the server's own name; for a new one it is what the
// user typed and still has to be converted. The answer therefore depends on IsNew at the time of
// the call.
QString TfrmObjectEditor::PanelName(const TktStrEdit *Box) const
{
    return ExactName(Box->text(), !IsNew());
}

QString TfrmObjectEditor::PanelName(const TktComboBox *Box) const
{
    return IsNew() ? BoxExactName(Box) : Box->currentText();
}

QString TfrmObjectEditor::CatalogPrefix(const QString &Schema, const QString &OtherSchema) const
{
    return CatalogSchemaPrefix(SourceMode, ScriptOption.Owner, Schema, OtherSchema);
}

// Replaces the typed names by the exact ones after a successful create. It must run before
// SetIsNew(false): afterwards it returns at once, and PanelName would no longer convert. FLoading
// keeps the new texts from counting as edits, and Save makes them the loaded state of each box.
void TfrmObjectEditor::AdoptCreatedNames()
{
    if (!IsNew() || !FPanel)
        return;
    FLoading = true;
    const auto done = qScopeGuard([this] { FLoading = false; });
    for (TktStrEdit *box : FPanel->findChildren<TktStrEdit *>()) {
        box->setText(PanelName(box));
        box->Save();
    }
    for (TktComboBox *box : FPanel->findChildren<TktComboBox *>()) {
        box->setCurrentText(PanelName(box));
        box->Save();
    }
}

void TfrmObjectEditor::OnNameEdited(const std::function<void()> &Edited, const std::function<void(QWidget *Box)> &Left)
{
    connect(FPanelName, &QLineEdit::textEdited, this, Edited);
    // textEdited comes only from typing, but editTextChanged also fires when the program sets the
    // text, so the focus test lets through only changes made while the user is in the box. Both
    // panel boxes must exist, hence the AddNamePanel with a schema has to run first.
    connect(FPanelSchema, &QComboBox::editTextChanged, this, [this, Edited] {
        if (FPanelSchema->hasFocus())
            Edited();
    });
    if (!Left)
        return;
    connect(FPanelName, &QLineEdit::editingFinished, this, [this, Left] { Left(FPanelName); });
    connect(FPanelSchema->lineEdit(), &QLineEdit::editingFinished, this, [this, Left] { Left(FPanelSchema); });
}

void TfrmObjectEditor::FillSchemas(TktComboBox *Box, bool ObjList)
{
    if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm())) {
        QStringList list;
        owner->GetSchemaInfo(list, ObjList);
        FillKeepingText(Box, list);
    }
}

QString TfrmObjectEditor::DefaultSchema() const
{
    return OwnerForm() ? OwnerForm()->ConnectionParam(QStringLiteral("MetaDefSchema")) : QString();
}

QToolBar *TfrmObjectEditor::AddCommandBar(const QList<QAction *> &Actions)
{
    QToolBar *bar = commandBar(this);
    bar->addActions(Actions);
    bar->addSeparator();
    return bar;
}

QToolBar *TfrmObjectEditor::AddOutputCommandBar(const QList<QAction *> &Leading, QToolButton *&Output,
                                                QMenu *&PopOutput)
{
    QToolBar *bar = commandBar(this);
    bar->addActions(Leading);
    Output = AddOutputButton(bar, PopOutput);
    bar->addActions({actDelete, actRefresh, actExit});
    bar->addSeparator();
    return bar;
}

// Takes over Content, which may come without a parent, and appends the page, so the order of calls
// is the order of tabs. Both names matter: PageIndex and ShowEditor find pages by Name, and
// ScriptLines finds the memo by txtSource.
QWidget *TfrmObjectEditor::AddFilledPage(const char *Name, const QString &Caption, QWidget *Content,
                                         const char *ContentName)
{
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(Name));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    Content->setParent(page);
    Content->setObjectName(QString::fromLatin1(ContentName));
    pageLayout->addWidget(Content);
    pagObject->addTab(page, Caption);
    return page;
}

QWidget *TfrmObjectEditor::AddSourcePage(TktMemo *&Source)
{
    Source = new TktMemo;
    return AddFilledPage("tabSource", QStringLiteral("ソース"), Source, "txtSource");
}

QWidget *TfrmObjectEditor::AddGrantPage(TfraGrant *&Grant)
{
    Grant = new TfraGrant;
    return AddFilledPage("tabGrant", QStringLiteral("権限"), Grant, "fraGrant");
}

QWidget *TfrmObjectEditor::AddCrossPage(TfraCross *&Cross)
{
    Cross = new TfraCross;
    return AddFilledPage("tabCross", QStringLiteral("相関"), Cross, "fraCross");
}

void TfrmObjectEditor::ConnectPages()
{
    // FPage is set before the connection, so that the first real change is compared with the right
    // page. The unique connection makes a repeated call harmless to the number of loads.
    FPage = pagObject->currentIndex();
    connect(pagObject, &QTabWidget::currentChanged, this, &TfrmObjectEditor::currentChanged, Qt::UniqueConnection);
}

void TfrmObjectEditor::currentChanged(int Index)
{
    // Ignores page changes that a load itself causes and signals for the page already shown.
    // Otherwise, going from page 0 to 2 sets the tab back to 0, asks, and only then shows 2 and
    // loads it. Being back on 0 also matters for a compile made by the question, since its reload
    // works on the current page.
    if (FChangingPage || Index == FPage)
        return;
    const int wanted = Index;
    {
        // The page shows again while the question is asked and, when it is refused, after it.
        const QSignalBlocker block(pagObject);
        pagObject->setCurrentIndex(FPage);
    }
    if (!pagObjectChanging())
        return;
    {
        const QSignalBlocker block(pagObject);
        pagObject->setCurrentIndex(wanted);
    }
    FPage = wanted;
    loadGuarded();
}

void TfrmObjectEditor::loadGuarded()
{
    // A load that fails has shown its message (or the error box shows it here); it must
    // not travel on into the event loop or a window-message broadcast.
    try {
        pagObjectChange();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

void TfrmObjectEditor::WMKtRolledBack(TktDBForm *Form)
{
    // Only a rollback on the session this editor belongs to concerns it. After a plain rollback
    // the page is read again, because what it shows may have been undone.
    if (Form != OwnerForm())
        return;
    // Nothing can be read again on a lost connection: rows of the lost transaction go.
    if (TDBConnection *session = Form->MainConnection(); session && session->TransactionLost()) {
        for (TfraData *rows : findChildren<TfraData *>())
            rows->TransactionUndone();
        return;
    }
    // A reload would throw away unsaved work, so it is skipped for a new object, for a modified
    // one and, below, while any query of the editor has a row being edited or inserted.
    if (IsNew() || Modified())
        return;
    for (const TDBQuery *query : findChildren<TDBQuery *>())
        if (query->State() == dsEdit || query->State() == dsInsert)
            return;
    loadGuarded();
}

bool TfrmObjectEditor::pagObjectChanging()
{
    // A TOAST table and its index cannot be compiled: nothing to ask.
    if (!Modified() || ToastObjectOpen)
        return true;
    switch (ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
        return false;
    case IDYES:
        // Compile shows its errors itself and returns nothing, so success is read from the
        // modified mark: the reload at the end of a compile clears it, while a failed check or
        // statement leaves it set and the page change is refused.
        Compile(this);
        // A failed compile keeps the page and its edits.
        return !Modified();
    default:
        // The new page's load discards the edits.
        SetModified(false);
        return true;
    }
}

void TfrmObjectEditor::pagObjectChange()
{
    // A page's load reads the catalog for the program: it never begins or uses the user's
    // transaction.
    const TDBConnection::TOwnReads own(OwnerForm() ? OwnerForm()->MainConnection() : nullptr);
    FChangingPage = true;
    const auto done = qScopeGuard([this] { FChangingPage = false; });
    const rdata::WaitCursor wait;
    FPage = pagObject->currentIndex();
    LoadPage(FPage);
    // Reached only when LoadPage has not thrown. The controls then match the server, so whatever
    // their filling marked as modified is cleared.
    SetModified(false);
}

// The edits are not discarded up front: the modified mark goes only at the end of a successful
// load. Without changes the page is read again with no question.
void TfrmObjectEditor::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (Modified()
        && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    loadGuarded();
}

void TfrmObjectEditor::actCompileUpdate()
{
    // On the source page compiling is possible without an edit, since the text there can be run as
    // it stands. The test for 0 or more is needed because an editor without a source page may give
    // -1, which is also the current index of an empty tab widget.
    actCompile->setEnabled((Modified() || (SourcePage() >= 0 && pagObject->currentIndex() == SourcePage()))
                           && !ToastObjectOpen);
}

void TfrmObjectEditor::actSaveUpdate()
{
    actSave->setEnabled(!Modified() && !IsNew());
}

void TfrmObjectEditor::LoadFormLayout()
{
    TktRegistry reg;
    if (!reg.OpenKeyReadOnly(RegRoot + QStringLiteral("\\GUI\\") + FLayoutKey))
        return;
    ReadWindowSize(reg, FrameWindow());
}

void TfrmObjectEditor::SaveFormLayout()
{
    try {
        TktRegistry reg;
        if (!reg.OpenKey(RegRoot + QStringLiteral("\\GUI\\") + FLayoutKey, true))
            return;
        // A failure to store the window size is dropped without a message, so that it cannot get
        // in the way of the caller; the next opening then simply finds the earlier size or none.
        WriteWindowSize(reg, FrameWindow());
    } catch (const std::exception &) {
    }
}

QString TfrmObjectEditor::CompileSchema() const
{
    return FPanelSchema ? FPanelSchema->currentText() : QString();
}

QString TfrmObjectEditor::CompileName() const
{
    return FPanelName ? FPanelName->text() : QString();
}

void TfrmObjectEditor::Compile(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Leaving the active control must come first: the request copies schema and name at once, so a
    // change made by a field's exit handling after that would be missed.
    ExitActiveControl();
    RunCompile(MakeCompileRequest());
}

TCompileRequest TfrmObjectEditor::MakeCompileRequest()
{
    // The plain values are a snapshot taken now, while the functions run later against the live
    // editor, which must therefore outlive the request.
    TCompileRequest request;
    request.Pattern = CompilePattern();
    request.Preview = CompilePreview();
    request.OutsideTransaction = CompileOutsideTransaction();
    request.IsNew = IsNew();
    request.Schema = CompileSchema();
    request.ObjName = CompileName();
    request.Validate = [this] { Validate(); };
    request.BuildScript = [this] { return BuildScript(); };
    // With nothing to run, the editor only returns to the server's state; the names are not
    // adopted, SaveAfterSource is not called and the lists are not refreshed.
    request.NothingChanged = [this] {
        SetIsNew(false);
        pagObjectChange();
    };
    request.SaveBefore = [this] { SaveBeforeSource(); };
    // The order matters: names are adopted while IsNew still holds, SaveAfterSource then reads the
    // adopted names, and the page load comes last because it needs the object to count as existing
    // and clears the modified mark.
    request.Finish = [this] {
        AdoptCreatedNames();
        SaveAfterSource();
        SetIsNew(false);
        if (RefreshesLists())
            RefreshObjectWindows();
        pagObjectChange();
    };
    return request;
}

void TfrmObjectEditor::RunCompile(const TCompileRequest &Request)
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    // The object's DDL is the user's work, run in the user's transaction.
    const TDBConnection::TUsersWork users(&owner->dbsMain);
    try {
        CompileObject(owner, Request);
    } catch (const EAbort &) {
        // A check that failed has said why; the edits stay.
    } catch (const std::exception &e) {
        ShowException(e);
    }
}
