// The object editor's base: page guard, revert, common actions and layout.
#include "relations/fobjeditor.h"

#include "connection/fobject.h"
#include "controls/rdatautil.h"
#include "connection/objeditors.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "core/ktsub.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QAction *makeAction(QObject *Parent, const char *Name, const QString &Caption)
{
    auto *action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    return action;
}

} // namespace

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

void TfrmObjectEditor::BringForwardOpenWindow(const QMetaObject &Class, const QString &Caption)
{
    if (frmMain && frmMain->FindWindow(Class, Caption, true))
        Abort();
}

TfrmObjectEditor *TfrmObjectEditor::ShowEditor(std::unique_ptr<TfrmObjectEditor> Editor, TOpenMode Mode, bool New)
{
    static const char *const pages[] = {"tabDefine", "tabSource", "tabData", "tabCross", "tabGrant"};
    int first = Mode >= omDefine && Mode <= omGrant ? Editor->PageIndex(QString::fromLatin1(pages[Mode])) : -1;
    if (first < 0)
        first = std::max(Editor->PageIndex(QStringLiteral("tabDefine")), 0);
    {
        const QSignalBlocker block(Editor->pagObject);
        Editor->pagObject->setCurrentIndex(first);
    }
    Editor->ConnectPages();
    Editor->CreateTaskButton();
    try {
        Editor->SetIsNew(New);
        Editor->pagObjectChange();
    } catch (...) {
        Editor.release()->Release();
        throw;
    }
    TfrmObjectEditor *shown = Editor.release();
    // The caption follows the names as the load has put them into the controls.
    shown->ChangedIsNew();
    shown->Show();
    return shown;
}

void TfrmObjectEditor::WriteScript(std::unique_ptr<TfrmObjectEditor> Editor, QIODevice &Stream)
{
    Editor->SourceMode = smText;
    {
        const QSignalBlocker block(Editor->pagObject);
        Editor->pagObject->setCurrentIndex(std::max(Editor->PageIndex(QStringLiteral("tabDefine")), 0));
    }
    Editor->FPage = Editor->pagObject->currentIndex();
    Editor->LoadPage(Editor->FPage);
    const QStringList lines = Editor->ScriptLines();
    Editor.reset();
    WriteEditorScript(lines, Stream, IsMemoryStream(Stream));
}

QString TfrmObjectEditor::ObjectCaption() const
{
    return EditorCaption(qobject_cast<TfrmObject *>(OwnerForm()), CaptionKind(), CaptionStyle(), CompileSchema(),
                         CompileName(), SourceTable(), CaptionParams());
}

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

void TfrmObjectEditor::CloseWindow()
{
    // An MDI child closes with its frame, which frees both.
    if (SubWindow())
        SubWindow()->close();
    else
        close();
}

void TfrmObjectEditor::DefinitionNotFound()
{
    if (SourceMode == smShow)
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
    Abort();
}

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

void TfrmObjectEditor::SaveAfterSource()
{
    if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm()))
        owner->SaveAfterSource(CompileSchema(), CompileName(), ObjType(), SourceOID(), SourceTable());
}

void TfrmObjectEditor::ConnectPages()
{
    FPage = pagObject->currentIndex();
    connect(pagObject, &QTabWidget::currentChanged, this, &TfrmObjectEditor::currentChanged, Qt::UniqueConnection);
}

void TfrmObjectEditor::currentChanged(int Index)
{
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

bool TfrmObjectEditor::pagObjectChanging()
{
    // A TOAST table and its index cannot be compiled: nothing to ask.
    if (!Modified() || ToastObjectOpen)
        return true;
    switch (ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
        return false;
    case IDYES:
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
    FChangingPage = true;
    const auto done = qScopeGuard([this] { FChangingPage = false; });
    const rdata::WaitCursor wait;
    FPage = pagObject->currentIndex();
    LoadPage(FPage);
    SetModified(false);
}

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
        WriteWindowSize(reg, FrameWindow());
    } catch (const std::exception &) {
    }
}

void TfrmObjectEditor::Compile(QObject *Sender)
{
    Q_UNUSED(Sender);
    ExitActiveControl();
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    TCompileRequest request;
    request.Pattern = CompilePattern();
    request.Preview = CompilePreview();
    request.IsNew = IsNew();
    request.Schema = CompileSchema();
    request.ObjName = CompileName();
    request.Validate = [this] { Validate(); };
    request.BuildScript = [this] { return BuildScript(); };
    request.NothingChanged = [this] {
        SetIsNew(false);
        pagObjectChange();
    };
    request.SaveBefore = [this] { SaveBeforeSource(); };
    request.Finish = [this] {
        SaveAfterSource();
        SetIsNew(false);
        if (RefreshesLists())
            RefreshObjectWindows();
        pagObjectChange();
    };
    try {
        CompileObject(owner, request);
    } catch (const EAbort &) {
        // A check that failed has said why; the edits stay.
    } catch (const std::exception &e) {
        ShowException(e);
    }
}
