// The script-file execution window: its controls, the run list and the file list, the
// connection and schema boxes, the run (on the window's own session, or in the user's
// transaction) and its log, and the layout kept under GUI\EXECSCRIPT.
#include "sqlwork/fexecscr.h"

#include "connection/fobject.h"
#include "controls/ktflowlayout.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktdbform.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "editor/rowattr.h"
#include "platform/db/dberror.h"
#include "platform/db/dbsqltext.h"
#include "platform/folders.h"
#include "sqlwork/fsqltext.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <optional>

namespace {

// The mark of a run-list entry: its file ran to its end without an error in the last run.
constexpr int CompletedRole = Qt::UserRole + 1;

constexpr int DefaultWidth = 898;
constexpr int ButtonWidth = 78;
constexpr int SplitterMinimum = 30;

// The direction the next click on each column header of the file list sorts in; one
// turn per column for all script windows. Names start sorted ascending, so their next
// click sorts descending.
std::array<Qt::SortOrder, 4> &headerTurns()
{
    static std::array<Qt::SortOrder, 4> turns{Qt::DescendingOrder, Qt::AscendingOrder, Qt::AscendingOrder,
                                              Qt::AscendingOrder};
    return turns;
}

// The file list in the program's language: the shell's column titles, sizes in KB,
// kinds named by their extension and the time of the last change.
class TScriptFileModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const titles[] = {"名前", "サイズ", "種類", "更新日時"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return QString::fromUtf8(titles[section]);
        return QFileSystemModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || index.column() == 0)
            return QFileSystemModel::data(index, role);
        const QFileInfo info = fileInfo(index);
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : QStringLiteral("%L1 KB").arg((info.size() + 1023) / 1024);
        case 2:
            if (info.isDir())
                return QStringLiteral("ファイル フォルダー");
            return info.suffix().isEmpty() ? QStringLiteral("ファイル")
                                           : info.suffix().toUpper() + QStringLiteral(" ファイル");
        case 3:
            return info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        default:
            return QFileSystemModel::data(index, role);
        }
    }
};

// Keeps the override cursor for the life of a run.
class TRunCursor {
public:
    TRunCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TRunCursor() { QGuiApplication::restoreOverrideCursor(); }
    TRunCursor(const TRunCursor &) = delete;
    TRunCursor &operator=(const TRunCursor &) = delete;
};

} // namespace

// ---------------------------------------------------------------- the log's rules

QStringList AbbreviatedStatementLines(const QStringList &Lines)
{
    if (Lines.size() <= 4)
        return Lines;
    return {Lines.at(0), Lines.at(1), Lines.at(2), QStringLiteral("  -- (中略) --"), Lines.last()};
}

QString ScriptHeaderLine(const QString &FileName)
{
    return QStringLiteral("スクリプト実行 [ ") + FileName + QStringLiteral(" ]");
}

QString ScriptEndText(int ErrorCount, bool WorkPending)
{
    const QString done = QStringLiteral("スクリプトの実行を終了しました。");
    if (ErrorCount <= 0)
        return done;
    return done + QStringLiteral("\n( %1個のエラーが発生しました )").arg(ErrorCount)
        + (WorkPending ? QStringLiteral("\nエラーになった文は、その文の変更だけを取り消しました。ほかの文の変更は"
                                        "トランザクションに残っています（まだコミットされていません。"
                                        "ファイル → コミットで確定、ロールバックで破棄します）。")
                       : QString());
}

QString ScriptAbortedText()
{
    return QStringLiteral("このエラーでトランザクションが中断されました。実行の終わりに、このスクリプトの実行による"
                          "変更を取り消します。それより前の変更はトランザクションに残ります（まだコミットされていません）。");
}

bool IsRowReturningStatement(const QString &Text)
{
    return ReturnsRows(ClassifyStatement(Text));
}

QString ScriptRowsRefusedText()
{
    return QStringLiteral("SELECT 文は処理対象外です。");
}

void RegisterExecScriptWindow()
{
    RegisterFrameWindow({TfrmExecScript::staticMetaObject.className(), "actViewScript", "スクリプト実行", catView, 11, wgView,
                         2, false, wbTool, "", "ViewScript", "", weItems, okForm, 13400, "", TWindowId::None, 2});
    RegisterWindowOpener(TfrmExecScript::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (Args.Form)
            TfrmExecScript::ShowWindow(Args.Form);
    });
}

// ---------------------------------------------------------------- construction

TfrmExecScript *TfrmExecScript::ShowWindow(TktDBForm *AOwner)
{
    auto *window = new TfrmExecScript(AOwner);
    window->Show();
    return window;
}

TfrmExecScript::TfrmExecScript(TktDBForm *AOwner)
    : TktConnForm(frmMain ? static_cast<QObject *>(frmMain) : static_cast<QObject *>(AOwner),
                  QStringLiteral("EXECSCRIPT"), 0, kBoxShort, "pnlDBName", "pnlDBNameLabel")
{
    setObjectName(QStringLiteral("frmExecScript"));
    setWindowTitle(QStringLiteral("スクリプト実行"));
    setAcceptDrops(true);
    // Every statement of a run keeps the program painting; Esc, caught there or between
    // two statements, cancels the statement under way and ends the run.
    dbsScript.SetWaitHook([this] {
        const bool stop = ScreenWaitHook() || FRun.StopRequested();
        if (stop)
            FRun.MarkStopped();
        return stop;
    });
    createActions();
    createControls();
    CreateTaskButton();
    SetImageIndex(11);

    FillConnections(AOwner);
    cmbDBNameChange();
    // The schema the connection's session works in now, as the server says.
    if (TktDBForm *owner = OwnerForm(); owner && owner->MainConnection()) {
        try {
            const std::optional<TDBConnection::TSearchPath> path = owner->MainConnection()->SearchPath();
            if (path && !path->current.isNull()) {
                FServerSchema = path->current;
                cmbSchema->setEditText(FServerSchema);
            }
        } catch (const std::exception &) {
            // The box keeps the connection's own schema.
        }
    }
    if (Option.ScrExecDir.isEmpty() || !SetFolder(Option.ScrExecDir))
        SetFolder(QDir::homePath());
    UpdateActions();
    resize(DefaultWidth, 600);
}

TfrmExecScript::~TfrmExecScript()
{
    dbsScript.Close();
}

void TfrmExecScript::createActions()
{
    const auto make = [this](QAction *&action, const char *name, const QString &caption, const QString &hint) {
        action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setProperty("Hint", hint);
        action->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        action->setStatusTip(hint.section(QLatin1Char('|'), -1));
        addAction(action);
    };
    make(actExec, "actExec", QStringLiteral("実行(&E)"), QStringLiteral("実行|選択したスクリプトファイルを実行します。"));
    make(actExit, "actExit", QStringLiteral("終了(&X)"), QStringLiteral("終了"));
    make(actUp, "actUp", QStringLiteral("上に移動"), QStringLiteral("上に移動|選択したスクリプトファイルを上に移動します。"));
    make(actDown, "actDown", QStringLiteral("下に移動"),
         QStringLiteral("下に移動|選択したスクリプトファイルを下に移動します。"));
    make(actDelete, "actDelete", QStringLiteral("削除"),
         QStringLiteral("削除|選択したスクリプトファイルを実行予定リストより削除します。"));
    make(actSelect, "actSelect", QStringLiteral("≪"),
         QStringLiteral("選択|選択中のスクリプトを実行予定リストに追加します。"));
    connect(actExec, &QAction::triggered, this, &TfrmExecScript::actExecExecute);
    connect(actExit, &QAction::triggered, this, &TfrmExecScript::CloseWindow);
    connect(actUp, &QAction::triggered, this, &TfrmExecScript::actUpExecute);
    connect(actDown, &QAction::triggered, this, &TfrmExecScript::actDownExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmExecScript::actDeleteExecute);
    connect(actSelect, &QAction::triggered, this, &TfrmExecScript::actSelectExecute);
    mnuScript = AddMainMenu(new QMenu(QStringLiteral("スクリプト実行(&O)"), this));
    mnuScript->setObjectName(QStringLiteral("mnuScript"));
    mnuScript->addAction(actExec);
}

void TfrmExecScript::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The bars and the boxes after them share a row that wraps in a narrow window, instead
    // of hiding the boxes behind a bar's overflow arrow.
    pnlBar = new QWidget(this);
    pnlBar->setObjectName(QStringLiteral("pnlBar"));
    auto *barRow = new TktFlowLayout(pnlBar);
    tolCmd = new QToolBar(pnlBar);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolCmd->addActions({actExec, actExit});
    // 終了 and the window's close button answer while a statement waits on the server (a
    // lock held elsewhere), as Esc does: they ask and cancel.
    FRun.AllowCloseDuringRun(tolCmd->widgetForAction(actExit));
    barRow->addWidget(tolCmd);
    tolMove = new QToolBar(pnlBar);
    tolMove->setObjectName(QStringLiteral("tolMove"));
    tolMove->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolMove->addActions({actUp, actDown, actDelete});
    barRow->addWidget(tolMove);

    const auto panel = [this, barRow](QWidget *&widget, const char *name, const QString &caption, QComboBox *box) {
        widget = new QWidget(pnlBar);
        widget->setObjectName(QString::fromLatin1(name));
        auto *row = new QHBoxLayout(widget);
        row->setContentsMargins(4, 0, 4, 0);
        auto *label = new QLabel(caption, widget);
        label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
        row->addWidget(label);
        box->setParent(widget);
        row->addWidget(box, 1);
        barRow->addWidget(widget);
    };
    // Connection keys can be long: the box keeps room for the schema box beside it.
    pnlName->setParent(pnlBar);
    barRow->addWidget(pnlName);

    // The schema box lists the connection's schemas as the user opens it.
    auto *schemaBox = new TktComboBox;
    schemaBox->OnDropDown = [this](QObject *) { FillSchemaList(); };
    cmbSchema = schemaBox;
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setEditable(true);
    cmbSchema->setInsertPolicy(QComboBox::NoInsert);
    cmbSchema->setMinimumContentsLength(16);
    // The window's rule decides (UseLowerName on keeps letters as typed).
    cmbSchema->SetCharCase(ecLowerCase);
    panel(pnlSchema, "pnlSchema", QStringLiteral("　スキーマ"), cmbSchema);
    layout->addWidget(pnlBar);

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);
    pnlHeader = new QWidget(spl1);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setMinimumHeight(SplitterMinimum);
    auto *headerLayout = new QVBoxLayout(pnlHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    spl2 = new QSplitter(Qt::Horizontal, pnlHeader);
    spl2->setObjectName(QStringLiteral("spl2"));
    spl2->setChildrenCollapsible(false);
    headerLayout->addWidget(spl2);

    lstScript = new QListWidget(spl2);
    lstScript->setObjectName(QStringLiteral("lstScript"));
    lstScript->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstScript->setMinimumWidth(SplitterMinimum);
    lstScript->installEventFilter(this);
    connect(lstScript, &QListWidget::itemSelectionChanged, this, &TfrmExecScript::UpdateActions);
    connect(lstScript, &QListWidget::itemDoubleClicked, this, [this] { OpenSelectedScripts(); });

    pnlFile = new QWidget(spl2);
    pnlFile->setObjectName(QStringLiteral("pnlFile"));
    pnlFile->setMinimumWidth(SplitterMinimum);
    auto *fileLayout = new QVBoxLayout(pnlFile);
    // The folder box and the file view keep 2 pixels from the right edge, the view 2
    // from the bottom.
    fileLayout->setContentsMargins(0, 0, 2, 2);
    fileLayout->setSpacing(2);
    auto *folderRow = new QHBoxLayout;
    folderRow->setContentsMargins(0, 0, 0, 0);
    btnSelect = new QToolButton(pnlFile);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setDefaultAction(actSelect);
    lblFolder = new QLabel(QStringLiteral("ファイルの場所"), pnlFile);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    cmbFolder = new QComboBox(pnlFile);
    cmbFolder->setObjectName(QStringLiteral("cmbFolder"));
    cmbFolder->setEditable(true);
    cmbFolder->setInsertPolicy(QComboBox::NoInsert);
    folderRow->addWidget(btnSelect);
    folderRow->addWidget(lblFolder);
    folderRow->addWidget(cmbFolder, 1);
    fileLayout->addLayout(folderRow);
    connect(cmbFolder, &QComboBox::activated, this, [this](int index) {
        if (!SetFolder(cmbFolder->itemData(index).toString()))
            fillFolderBox();
    });
    connect(cmbFolder->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const QString typed = cmbFolder->currentText().trimmed();
        if (!SetFolder(typed)) {
            fillFolderBox();
            ShowMessageBox(QStringLiteral("フォルダ %1 が見つかりません。").arg(typed), MB_OK | MB_ICONWARNING);
        }
    });
    createFileList();
    fileLayout->addWidget(lstFile, 1);
    spl2->addWidget(lstScript);
    spl2->addWidget(pnlFile);

    txtLog = new TktMemo(spl1);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->SetReadOnly(true);
    spl1->addWidget(pnlHeader);
    spl1->addWidget(txtLog);
    spl1->setStretchFactor(1, 1);
    layout->addWidget(spl1, 1);
}

void TfrmExecScript::createFileList()
{
    FFileModel = new TScriptFileModel(this);
    FFileModel->setObjectName(QStringLiteral("mdlFile"));
    FFileModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Drives);
    FFileModel->setReadOnly(true);
    lstFile = new QTreeView(pnlFile);
    lstFile->setObjectName(QStringLiteral("lstFile"));
    lstFile->setModel(FFileModel);
    lstFile->setRootIsDecorated(false);
    lstFile->setItemsExpandable(false);
    lstFile->setUniformRowHeights(true);
    lstFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFile->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFile->setSortingEnabled(false);
    lstFile->sortByColumn(0, Qt::AscendingOrder);
    lstFile->header()->setSortIndicatorShown(true);
    lstFile->header()->setSectionsClickable(true);
    lstFile->header()->setSortIndicator(0, Qt::AscendingOrder);
    lstFile->setColumnWidth(0, 220);
    lstFile->installEventFilter(this);
    connect(lstFile->header(), &QHeaderView::sectionClicked, this, &TfrmExecScript::lstFileHeaderClick);
    connect(lstFile, &QTreeView::doubleClicked, this, &TfrmExecScript::lstFileDblClick);
}

void TfrmExecScript::BeforeShow()
{
    TktForm::BeforeShow();
    makeLogPlain();
    for (QToolBar *bar : {tolCmd, tolMove})
        for (QAction *action : bar->actions())
            if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
                button->setMinimumWidth(ButtonWidth);
}

void TfrmExecScript::makeLogPlain()
{
    // A log is no SQL: one colour for every kind of word, and no bracket pairs.
    txtLog->View()->EditorFountain()->SameColor(txtLog->FontColor());
    txtLog->View()->Brackets()->Clear();
}

void TfrmExecScript::UpdateActions()
{
    const bool idle = !FRun.Running();
    const int selected = int(lstScript->selectedItems().size());
    actExec->setEnabled(idle && actExecEnabled());
    actUp->setEnabled(idle && selected > 0);
    actDown->setEnabled(idle && selected > 0);
    actDelete->setEnabled(idle && selected > 0);
    actSelect->setEnabled(idle);
    cmbDBName->setEnabled(idle);
    cmbSchema->setEnabled(idle);
}

bool TfrmExecScript::actExecEnabled() const
{
    return lstScript->count() > 0;
}

// ---------------------------------------------------------------- run list

QStringList TfrmExecScript::Scripts() const
{
    QStringList paths;
    for (int i = 0; i < lstScript->count(); ++i)
        paths.append(lstScript->item(i)->text());
    return paths;
}

void TfrmExecScript::AddScripts(const QStringList &FileNames)
{
    QStringList files;
    for (const QString &name : FileNames)
        if (!QFileInfo(name).isDir())
            files.append(name);
    files.sort();
    lstScript->addItems(files);
    UpdateActions();
}

bool TfrmExecScript::ScriptCompleted(int Index) const
{
    const QListWidgetItem *item = lstScript->item(Index);
    return item && item->data(CompletedRole).toBool();
}

void TfrmExecScript::actUpExecute()
{
    moveSelected(-1);
}

void TfrmExecScript::actDownExecute()
{
    moveSelected(1);
}

void TfrmExecScript::moveSelected(int Step)
{
    const QList<QListWidgetItem *> selected = lstScript->selectedItems();
    if (selected.size() > 1) {
        ShowMessageBox(QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"),
                       MB_OK | MB_ICONWARNING);
        return;
    }
    if (selected.isEmpty())
        return;
    const int row = lstScript->row(selected.first());
    const int target = row + Step;
    if (target < 0 || target >= lstScript->count())
        return;
    QListWidgetItem *item = lstScript->takeItem(row);
    lstScript->insertItem(target, item);
    lstScript->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
}

void TfrmExecScript::actDeleteExecute()
{
    if (FRun.Running())
        return;
    for (QListWidgetItem *item : lstScript->selectedItems())
        delete item;
    UpdateActions();
}

void TfrmExecScript::OpenSelectedScripts()
{
    for (const QListWidgetItem *item : lstScript->selectedItems())
        QDesktopServices::openUrl(QUrl::fromLocalFile(item->text()));
}

void TfrmExecScript::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfrmExecScript::dropEvent(QDropEvent *e)
{
    const QStringList names = LocalFileNames(e->mimeData());
    if (names.isEmpty() || FRun.Running())
        return;
    e->acceptProposedAction();
    AddScripts(names);
}

bool TfrmExecScript::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress && !FRun.Running()) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (Watched == lstScript && enter) {
            OpenSelectedScripts();
            return true;
        }
        if (Watched == lstScript && key == Qt::Key_Delete) {
            actDeleteExecute();
            return true;
        }
        if (Watched == lstFile && enter) {
            actSelectExecute();
            return true;
        }
    }
    return TktForm::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- file list

QString TfrmExecScript::Folder() const
{
    return FFolder;
}

bool TfrmExecScript::SetFolder(const QString &Path)
{
    const QFileInfo info(Path);
    if (Path.isEmpty() || !info.isDir())
        return false;
    FFolder = QDir::cleanPath(info.absoluteFilePath());
    lstFile->setRootIndex(FFileModel->setRootPath(FFolder));
    lstFile->clearSelection();
    fillFolderBox();
    return true;
}

void TfrmExecScript::fillFolderBox()
{
    // The folder and every folder above it, the top one first.
    QSignalBlocker block(cmbFolder);
    cmbFolder->clear();
    QStringList chain;
    QDir dir(FFolder);
    chain.prepend(dir.absolutePath());
    while (dir.cdUp())
        chain.prepend(dir.absolutePath());
    for (const QString &path : std::as_const(chain))
        cmbFolder->addItem(FFileModel->iconProvider() ? FFileModel->iconProvider()->icon(QFileInfo(path)) : QIcon(),
                           path, path);
    cmbFolder->setCurrentIndex(int(chain.size()) - 1);
}

QStringList TfrmExecScript::SelectedFiles() const
{
    QStringList files;
    for (const QModelIndex &index : lstFile->selectionModel()->selectedRows(0))
        if (!FFileModel->isDir(index))
            files.append(QDir::cleanPath(FFileModel->filePath(index)));
    files.sort();
    return files;
}

void TfrmExecScript::actSelectExecute()
{
    if (FRun.Running())
        return;
    AddScripts(SelectedFiles());
}

void TfrmExecScript::lstFileDblClick(const QModelIndex &Index)
{
    if (!Index.isValid() || FRun.Running())
        return;
    const QModelIndex entry = Index.siblingAtColumn(0);
    if (FFileModel->isDir(entry))
        SetFolder(QDir::cleanPath(FFileModel->filePath(entry)));
    else
        AddScripts({QDir::cleanPath(FFileModel->filePath(entry))});
}

void TfrmExecScript::lstFileHeaderClick(int Column)
{
    std::array<Qt::SortOrder, 4> &turns = headerTurns();
    if (Column < 0 || Column >= int(turns.size()))
        return;
    const Qt::SortOrder order = turns[size_t(Column)];
    turns[size_t(Column)] = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    lstFile->sortByColumn(Column, order);
    lstFile->header()->setSortIndicator(Column, order);
}

// ---------------------------------------------------------------- connection and schema

void TfrmExecScript::cmbDBNameChange()
{
    TktDBForm *form = SelectedConnection();
    if (!form || FRun.Running())
        return;
    SetOwnerForm(form);
    // The session of another connection is of no use any more.
    if (FSessionOwner != form)
        dbsScript.Close();
    const TRecParam param = form->RecParam();
    setWindowTitle(QStringLiteral("スクリプト実行 - ") + RecParamCaption(param, 0));
    SetTaskCaption(QStringLiteral("スクリプト実行"), form);
    FServerSchema = form->ConnectionParam(QStringLiteral("MetaDefSchema"));
    cmbSchema->setEditText(FServerSchema);
}

bool TfrmExecScript::StopRunForClose()
{
    return FRun.StopForClose();
}

void TfrmExecScript::FillSchemaList()
{
    auto *object = qobject_cast<TfrmObject *>(OwnerForm());
    if (!object || FRun.Running())
        return;
    QStringList schemas;
    try {
        object->GetSchemaInfo(schemas, false);
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    const QString text = cmbSchema->currentText();
    QSignalBlocker block(cmbSchema);
    cmbSchema->clear();
    cmbSchema->addItems(schemas);
    cmbSchema->setEditText(text);
}

QString TfrmExecScript::ChosenSchema() const
{
    const QString schema = cmbSchema->currentText();
    if (schema.trimmed().isEmpty())
        return OwnerForm() ? OwnerForm()->ConnectionParam(QStringLiteral("MetaDefSchema")) : QString();
    // The box offers the server's schemas, and shows the one the window chose; any other
    // text is typed.
    return ComboIndexOf(cmbSchema, schema) >= 0 ? schema : EditedName(schema, FServerSchema);
}

void TfrmExecScript::openSession()
{
    TktDBForm *owner = OwnerForm();
    if (!owner || !owner->MainConnection())
        throw EDBError::connection(QStringLiteral("接続されていません。"));
    const QString schema = ChosenSchema();
    TDBConnection *main = owner->MainConnection();
    FKeptSearchPath = QString();
    if (main->InTransaction() || main->ManualTransactions()) {
        // The user's transaction (also one the first statement begins, when the user
        // commits by hand): the script's work belongs to it. A transaction that
        // has failed refuses the first statement, and the user learns to roll back.
        FRunSession = main;
        if (schema.isEmpty())
            return;
        // Asked without beginning or touching the transaction: the script's first statement may
        // be one that must come first in it.
        const std::optional<TDBConnection::TSearchPath> path = main->SearchPath();
        if (path && schema == path->current)
            return;
        if (path)
            FKeptSearchPath = path->setting;
        main->ExecSQL(QStringLiteral("set search_path to ") + QuoteCatalogName(schema));
        return;
    }
    FRunSession = &dbsScript;
    // Every run starts in the chosen schema, whatever an earlier script set. A session
    // that went away while the window was idle shows at that first statement and is
    // connected once more.
    for (int attempt = 0;; ++attempt) {
        if (FSessionOwner != owner || !dbsScript.Connected()) {
            dbsScript.Close();
            // The logon's own values: server, database, user, password, encoding, time-out.
            dbsScript.SetParams(owner->MainConnection()->Params());
            dbsScript.Open();
            FSessionOwner = owner;
        }
        if (schema.isEmpty())
            return;
        dbsScript.SetParam(QStringLiteral("MetaDefSchema"), schema);
        try {
            dbsScript.ExecSQL(QStringLiteral("set search_path to ") + QuoteCatalogName(schema));
            return;
        } catch (const EDBError &) {
            // A session inside a failed transaction of an earlier script keeps its path.
            if (dbsScript.Connected())
                return;
            if (attempt > 0)
                throw;
        }
    }
}

void TfrmExecScript::beginRunUnit()
{
    FUnitDeferred = false;
    FRunDepth = FRunSession->TransactionDepth();
    FRunSession->StartTransaction(!Option.ScriptErrStop);
}

QString TfrmExecScript::endRunUnit()
{
    FUnitDeferred = false;
    const int depth = std::exchange(FRunDepth, -1);
    // A statement of the script that ended the transaction or moved savepoints took the
    // unit with it: what is left is the user's.
    if (depth < 0 || !FRunSession || !FRunSession->Connected() || FRunSession->TransactionDepth() <= depth)
        return {};
    try {
        if (FRun.StopRequested() || FRunSession->TransactionStatus() == TDBTxStatus::Failed) {
            FRunSession->Rollback();
            return UndoneWorkText(QStringLiteral("このスクリプトの実行"));
        }
        FRunSession->Commit();
    } catch (const EDBError &) {
        // The session is gone: its error was logged with the statement that met it.
    }
    return {};
}

void TfrmExecScript::closeSession()
{
    FRunDepth = -1;
    FUnitDeferred = false;
    TDBConnection *session = std::exchange(FRunSession, nullptr);
    if (!session || session == &dbsScript || !session->Connected())
        return;
    try {
        // Inside a transaction the script failed, the path goes back with its rollback.
        // The program's own setting: after a script that ended the transaction it begins
        // none, and the user's next statement begins the next one.
        if (!FKeptSearchPath.isNull()) {
            const TDBConnection::TWithoutBegin own(session);
            session->ExecSQL(TDBConnection::TSearchPath{FKeptSearchPath, {}}.Statement());
        }
    } catch (const EDBError &) {
    }
}

// ---------------------------------------------------------------- the run

void TfrmExecScript::actExecExecute()
{
    if (FRun.Running() || !actExecEnabled())
        return;
    const TCheckList checks = {
        {QStringLiteral("正常終了したスクリプトをリストから削除する "), &Option.ScriptCompDel},
        {QStringLiteral("エラーが発生した時点で処理を中断する"), &Option.ScriptErrStop},
    };
    if (ShowCheckMessageBox(QStringLiteral("スクリプトを実行しますか？"), MB_YESNO | MB_ICONQUESTION, checks) != IDYES)
        return;

    QPointer<TfrmExecScript> self(this);
    // The user's statements, wherever the run was asked for.
    const TDBConnection::TUsersWork users(OwnerForm() ? OwnerForm()->MainConnection() : nullptr);
    const TRunControl::TScope running(FRun, [this] { UpdateActions(); });
    FErrorCount = 0;
    FLostNote.clear();
    FRolledBack = false;
    UpdateActions();
    std::optional<TRunCursor> cursor(std::in_place);
    // What the script left in the user's session is settled before the window is idle.
    const auto done = qScopeGuard([self] {
        if (self)
            self->closeSession();
    });

    txtLog->Lines()->Clear();
    for (int i = 0; i < lstScript->count(); ++i)
        lstScript->item(i)->setData(CompletedRole, false);
    try {
        TDBConnection *main = OwnerForm() ? OwnerForm()->MainConnection() : nullptr;
        const bool begins = main && main->Connected() && main->TransactionStatus() == TDBTxStatus::Idle;
        openSession();
        if (FRunSession != &dbsScript && FRunSession->ManualTransactions()) {
            if (begins)
                FUnitDeferred = true;
            else
                beginRunUnit();
        }
    } catch (const std::exception &e) {
        cursor.reset();
        ShowException(e);
        return;
    }

    QString failure;
    const int count = lstScript->count();
    for (int i = 0; i < count && !FRun.StopRequested(); ++i) {
        QListWidgetItem *item = lstScript->item(i);
        const QString path = item->text();
        QStringList lines;
        try {
            // A file that is not clean text runs only when the user says so.
            QString text;
            if (!ReadUserTextFile(path, text, TTextFileUse::Run, GetFileEncoding())) {
                FRun.MarkStopped();
                break;
            }
            lines = TextToLines(text);
        } catch (const std::exception &e) {
            failure = ExceptionMessage(e);
            break;
        }
        appendLog(QString());
        appendLog(ScriptHeaderLine(path));
        showLogEnd();

        // A file counts as run once every statement of it ran without an error; one cut
        // short by Esc or a stop stays in the list.
        bool clean = true;
        bool toEnd = true;
        for (const TRunStatement &statement : SplitRunStatements(lines)) {
            if (FRun.StopRequested() || IsEscapePressed()) {
                FRun.MarkStopped();
                toEnd = false;
                break;
            }
            if (frmMain)
                frmMain->SetLoopMessage(i + 1, count);
            const TStatementResult result = runStatement(statement.Lines);
            if (result == srFailed || result == srStopped)
                clean = false;
            if (result == srStopped || (result == srFailed && Option.ScriptErrStop)) {
                FRun.MarkStopped();
                toEnd = false;
                break;
            }
        }
        if (toEnd && clean)
            item->setData(CompletedRole, true);
    }

    // Settled before the box: the user's session is usable while it is shown.
    const QString undone = endRunUnit();
    if (!undone.isEmpty()) {
        appendLog(QString());
        appendLog(undone);
        showLogEnd();
        // Nothing of the run stays: no file counts as run.
        for (int i = 0; i < lstScript->count(); ++i)
            lstScript->item(i)->setData(CompletedRole, false);
    }
    cursor.reset();
    txtLog->EmptyUndoBuffer();
    if (frmMain)
        frmMain->SetDefMessage();
    if (Option.ScriptCompDel)
        for (int i = lstScript->count() - 1; i >= 0; --i)
            if (ScriptCompleted(i))
                delete lstScript->takeItem(i);
    // Each failed statement went back alone: the others' work waits for the user's commit,
    // unless a statement ended the transaction in a rollback, which the box says as the log did.
    const bool pending = undone.isEmpty() && FLostNote.isEmpty() && FRunSession && FRunSession != &dbsScript
        && FRunSession->TransactionStatus() == TDBTxStatus::InTransaction;
    const QString told = !FLostNote.isEmpty() ? FLostNote : undone;
    if (!FLostNote.isEmpty() && frmMain && OwnerForm())
        frmMain->TellServerRollback(OwnerForm(), OwnerForm()->TransactionCaption());
    else if (FRolledBack && frmMain && OwnerForm())
        frmMain->TellRolledBack(OwnerForm());
    ShowMessageBox(told.isEmpty() ? ScriptEndText(FErrorCount, pending) : ScriptEndText(FErrorCount) + u'\n' + told,
                   MB_OK | MB_ICONINFORMATION);
    if (!FFolder.isEmpty())
        Option.ScrExecDir = IncludeTrailingSlash(FFolder);
    if (!failure.isEmpty())
        ShowMessageBox(failure, MB_OK | MB_ICONERROR);
}

TfrmExecScript::TStatementResult TfrmExecScript::runStatement(const QStringList &Lines)
{
    QStringList lines = Lines;
    TrimRemarkLines(lines);
    const QString text = StatementText(lines);
    if (TrimText(text).isEmpty())
        return srSkipped;

    QString error;
    bool stop = false;
    if (IsRowReturningStatement(text)) {
        error = ScriptRowsRefusedText();
    } else if (HoldsSeveralStatements(text)) {
        // Sent as it is, the server would refuse it and leave the transaction failed.
        error = SeveralStatementsText();
    } else {
        try {
            if (FUnitDeferred && !TakesNoSnapshot(text))
                beginRunUnit();
            const quint64 serial = FRunSession->TransactionSerial();
            FRunSession->ExecSQL(text);
            FRolledBack = FRolledBack
                || (FRunSession != &dbsScript && FRunSession->TransactionSerial() != serial
                    && AsksForRollback(TransactionEffect(text), text));
        } catch (const EDBError &e) {
            // With what went back of the user's transaction, when the session kept the
            // statement apart. An abort inside the run's unit costs only the script's work,
            // which the run's end rolls back, as its box then says.
            const bool inUnit = FRunDepth >= 0 && FRunSession->TransactionDepth() > FRunDepth;
            error = e.TxOutcome() == TDBTxOutcome::Aborted && inUnit
                ? e.FullMessage() + QStringLiteral("\n\n") + ScriptAbortedText()
                : ExceptionMessage(e);
            if (e.TxOutcome() == TDBTxOutcome::RolledBack)
                FLostNote = TransactionNote(e);
            // Esc or the window's end cancelled it, or the session is gone: nothing
            // more runs. The connection's own session answers Esc in its own wait hook,
            // which knows nothing of the run.
            if (e.IsCancelled())
                FRun.MarkStopped();
            stop = FRun.StopRequested() || !FRunSession->Connected();
        } catch (const std::exception &e) {
            error = ExceptionMessage(e);
        }
    }
    if (error.isNull()) {
        appendLog(QStringLiteral("《正常終了》"));
        showLogEnd();
        return srDone;
    }

    const int line = appendLog(QStringLiteral("《エラー》"));
    const int row = txtLog->Lines()->LineToRow(line);
    txtLog->SetListRowMarks(row, txtLog->ListRowMarks(row) | RowMark(rm1));
    // A statement the user cancelled is logged, yet it is no error of the script.
    if (!FRun.StopRequested())
        ++FErrorCount;
    for (const QString &statementLine : AbbreviatedStatementLines(lines))
        appendLog(statementLine);
    for (const QString &errorLine : error.split(QLatin1Char('\n')))
        appendLog(errorLine);
    showLogEnd();
    return stop ? srStopped : srFailed;
}

int TfrmExecScript::appendLog(const QString &Line)
{
    return txtLog->Lines()->Add(Line);
}

void TfrmExecScript::showLogEnd()
{
    txtLog->setFocus();
    txtLog->SetRowCol(std::max(txtLog->ListCount() - 1, 0), 0);
}

// ---------------------------------------------------------------- window

void TfrmExecScript::LoadFormLayout()
{
    // A key that cannot be opened reads as the defaults.
    TktRegistry reg;
    reg.OpenKey(LayoutKey(), false);
    if (QMdiSubWindow *sub = SubWindow(); sub && !sub->isMaximized() && !sub->isMinimized()) {
        // Width and Height are the outer frame's; the frame adds its borders to ours.
        const QMargins m = sub->contentsMargins();
        const int outerWidth = reg.GetInteger(QStringLiteral("Width"), DefaultWidth);
        const int outerHeight = reg.GetInteger(QStringLiteral("Height"), height() + m.top() + m.bottom());
        resize(std::max(outerWidth - m.left() - m.right(), 200), std::max(outerHeight - m.top() - m.bottom(), 200));
    }
    const int available = std::max(height() - pnlBar->sizeHint().height(), 2 * SplitterMinimum);
    const int header = std::clamp(reg.GetInteger(QStringLiteral("HeaderHeight"), height() / 2), SplitterMinimum,
                                  available - SplitterMinimum);
    spl1->setSizes({header, available - header});
    const int listWidth =
        std::clamp(reg.GetInteger(QStringLiteral("ListWidth"), width() / 2), SplitterMinimum, width() - SplitterMinimum);
    spl2->setSizes({listWidth, width() - listWidth});
}

void TfrmExecScript::SaveFormLayout()
{
    TktRegistry reg;
    if (!reg.OpenKey(LayoutKey(), true))
        return;
    try {
        WriteWindowSize(reg, FrameWindow());
        reg.WriteInteger(QStringLiteral("HeaderHeight"), spl1->sizes().value(0, pnlHeader->height()));
        reg.WriteInteger(QStringLiteral("ListWidth"), spl2->sizes().value(0, lstScript->width()));
    } catch (const std::exception &) {
        // The layout is a convenience; a settings store that refuses it changes nothing.
    }
}

void TfrmExecScript::FormCloseQuery(bool &CanClose)
{
    // Asked first; the statement under way is then cancelled, and the window closes once
    // the run ends.
    if (!FRun.CloseQuery())
        CanClose = false;
}

void TfrmExecScript::FormClose(TCloseAction &Action)
{
    // What a script left open in its session (a transaction) ends with the session.
    dbsScript.Close();
    TktForm::FormClose(Action);
}
