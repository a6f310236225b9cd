// The frame window: its creation, the services other windows use (the current
// connection, finding windows, status texts, the enabling by the connection box), its
// MDI children and the application hook.
#include "core/fmain.h"

#include "core/fmainwindows.h"
#include "core/ktapp.h"
#include "core/ktctlbar.h"
#include "core/ktdbform.h"
#include "core/ktdock.h"
#include "core/ktenv.h"
#include "core/ktglobals.h"
#include "core/kthhelp.h"
#include "core/ktimages.h"
#include "core/ktmdichild.h"
#include "core/ktmenubar.h"
#include "core/ktoptions.h"
#include "core/ktplace.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"
#include "core/kttaskbar.h"
#include "platform/colors.h"
#include "platform/db/serverfeature.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QTreeWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmMain *frmMain = nullptr;

namespace {

QPointer<QWidget> g_dialogHandle;

// The colour of the control bar, the tool bars, the task bar and the menu bar items.
constexpr quint32 clBarColor = 0x00F3E9DE;

// ---- Enabling by the connection box --------------------------------------------------

// Enabled while the box has items; the windows' commands follow their records.
const char *const kNeedItems[] = {"actDBCommit", "actDBRollback", "actDBLogoff"};

} // namespace

QWidget *ApplicationDialogHandle()
{
    return g_dialogHandle;
}

void SetApplicationDialogHandle(QWidget *Dialog)
{
    g_dialogHandle = Dialog;
}

// ---- Creation ------------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
{
    frmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    setProperty("HelpContext", 100);
    CommandLine = QCoreApplication::arguments().mid(1);
    imgMain = new TktImageList(QSize(16, 16), this);
    imgMain->setObjectName(QStringLiteral("imgMain"));
    LoadMainImages(*imgMain);
    imgButton = new TktImageList(QSize(20, 20), this);
    imgButton->setObjectName(QStringLiteral("imgButton"));
    prpEditor = CreateSharedEditorProp();
    hlpMain = new THTMLHelp(this);
    createActions();
    createToolBars();
    createMenus();
    createBody();
    resize(FirstFrameSize(AvailableArea(*this)));
    KeepInsideScreen(*this);
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // Hiding the window while it goes moves the focus, and the MDI area tells of its last
    // window going; the frame's members are gone by then.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(mdiArea, nullptr, this, nullptr);
    SetRefreshObjectWindowsHandler(nullptr);
    // The workspace list outlives this body and still gets events while it goes; its filter
    // calls into the frame, so it goes first.
    delete findChild<QObject *>(QStringLiteral("WorkSpaceHook"), Qt::FindDirectChildrenOnly);
    // The children go with the frame and ask it nothing more.
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::createBody()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlClient"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ctlTop);

    mdiArea = new QMdiArea;
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
        if (auto *child = sub ? qobject_cast<TktMDIChild *>(sub->widget()) : nullptr) {
            // A message speaks of the window that gave it (the object list's count): another
            // window in front starts without it. The frame coming back from a dialog keeps it.
            if (child != FMessageOwner) {
                FMessageOwner = child;
                stsMain->SetPanelText(2, QString());
            }
            child->Activated();
            return;
        }
        // No active child: the frame lost the focus to a dialog, whose owner keeps its
        // menus, or the last child went, whose menus go with it.
        QMdiSubWindow *current = mdiArea->currentSubWindow();
        MergeChildMenus(current ? qobject_cast<TktMDIChild *>(current->widget()) : nullptr);
    });

    createWorkSpace();

    FDockHost = new TktDockHost(mdiArea, lstWorkSpace);
    FDockHost->setObjectName(QStringLiteral("pnlWorkArea"));
    splWorkSpace = FDockHost->Splitter();
    splWorkSpace->setObjectName(QStringLiteral("splWorkSpace"));
    FDockHost->SetSideExtent(90);
    layout->addWidget(FDockHost, 1);

    tolTask = new TktTaskBar;
    tolTask->setObjectName(QStringLiteral("tolTask"));
    tolTask->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tolTask, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popTaskPopup(tolTask->mapToGlobal(pos)); });
    scrTask = new TktPageScroller;
    scrTask->setObjectName(QStringLiteral("scrTask"));
    scrTask->setWidget(tolTask);
    scrTask->SetStep(TktTaskBar::ButtonWidth + 1);
    scrTask->setFixedHeight(TktTaskBar::ButtonHeight + 4);
    layout->addWidget(scrTask);
    setCentralWidget(central);

    stsMain = new TktStatusBar;
    stsMain->setObjectName(QStringLiteral("stsMain"));
    setStatusBar(stsMain);
}

// The creation sequence once the components exist.
void TfrmMain::FormCreate()
{
    // The caption is the title alone: a display name set for the application would be
    // appended to the caption of every window, dialogs included.
    setWindowTitle(ApplicationTitle);
    imgButton->Clear();
    imgButton->AddImages(*imgMain);
    setWindowIcon(imgMain->Icon(0));

    InstallApplicationFilter();
    FHookInstalled = true;
    SetRefreshObjectWindowsHandler([this] {
        for (TktMDIChild *child : MDIChildList()) {
            if (auto *form = qobject_cast<TktDBForm *>(child))
                form->WMKtReload();
            else
                child->ServerObjectsChanged();
        }
    });

    LoadSettings();
    ReportSettingsAtStart();
    if (prpEditor)
        prpEditor->LoadEditorSettings();
    applyShortcuts();
    ApplyOptionDateTimeFormats();
    loadSQLLog();
    SetCommandList();
    SetReportList();
    SetHomePage();
    if (Option.ExcelExt.isEmpty())
        SetExcelExt();
    ExcelFilter = Option.ExcelExt == QLatin1String(".XLSX") ? QStringLiteral("Excelファイル(*.xlsx)|*.xlsx")
                                                            : QStringLiteral("Excelファイル(*.xls)|*.xls");

    const QColor barColor = ColorFromStored(clBarColor);
    ctlTop->SetColor(barColor);
    QPalette pal = scrTask->palette();
    pal.setColor(QPalette::Window, barColor);
    scrTask->setPalette(pal);
    scrTask->setAutoFillBackground(true);
    tolTask->setPalette(pal);
    tolTask->setAutoFillBackground(true);
    mnuMain->SetItemColor(barColor);

    cmbDBNameChange();
}

// ---- Services ------------------------------------------------------------------------

TktDBForm *TfrmMain::CurrentForm() const
{
    const int index = cmbDBName->currentIndex();
    if (index < 0)
        return nullptr;
    return qobject_cast<TktDBForm *>(cmbDBName->itemData(index).value<QObject *>());
}

TktDBForm *TfrmMain::GetDBForm(const QString &ServerName) const
{
    if (TktDBForm *current = CurrentForm(); current && current->ConnectionKey() == ServerName)
        return current;
    const QList<TktMDIChild *> children = MDIChildList();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (auto *form = qobject_cast<TktDBForm *>(children[i]); form && form->ConnectionKey() == ServerName)
            return form;
    return nullptr;
}

TktMDIChild *TfrmMain::FindWindow(const QMetaObject &AClass, const QString &ACaption, bool ShowWindow)
{
    const QList<TktMDIChild *> children = MDIChildList();
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        TktMDIChild *child = children[i];
        if (child->metaObject()->inherits(&AClass) && child->windowTitle() == ACaption) {
            if (ShowWindow)
                child->Show();
            return child;
        }
    }
    return nullptr;
}

void TfrmMain::SetDefMessage()
{
    // The count is the connection window's message; over any other window the panel is
    // left empty, also when that window asks for the default message after its work.
    if (TktMDIChild *active = ActiveMDIChild(); active && !qobject_cast<TktDBForm *>(active)) {
        stsMain->SetPanelText(2, QString());
        return;
    }
    TktDBForm *form = CurrentForm();
    if (!form)
        return;
    const int count = form->ObjectCount();
    const int selected = form->SelectedObjectCount();
    QString text = selected <= 0 ? QStringLiteral("%1個のオブジェクトがあります。").arg(count)
                                 : QStringLiteral("%1個中 %2個のオブジェクトを選択中。").arg(count).arg(selected);
    // A count alone would pass a stopped list off as the whole of it.
    if (form->ObjectListStopped())
        text += QStringLiteral("（一覧の表示を中断したため、途中までです）");
    stsMain->SetPanelText(2, text);
}

void TfrmMain::SetLoopMessage(int NowCount, int MaxCount, bool PaintDue)
{
    const QString hint = QStringLiteral(" [ESC]キーを押すと処理を中断");
    QString text;
    if (NowCount == 0 && MaxCount == 0)
        text = hint;
    else if (MaxCount <= 0)
        text = QString::number(NowCount) + QStringLiteral("件処理中...") + hint;
    else
        text = QString::number(NowCount) + QStringLiteral(" / ") + QString::number(MaxCount) + hint;
    const bool due = PaintDue && (!FLoopPainted.isValid() || FLoopPainted.elapsed() >= 100);
    stsMain->SetPanelText(2, text, due);
    if (due)
        FLoopPainted.start();
}

QString TfrmMain::WaitMessageText(qint64 WaitedMs)
{
    const qint64 s = std::max<qint64>(WaitedMs, 0) / 1000;
    return QStringLiteral("サーバの応答を待っています（経過時間 %1:%2:%3） [ESC]キーを押すと処理を中断")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void TfrmMain::SetWaitMessage(qint64 WaitedMs)
{
    const QString text = WaitMessageText(WaitedMs);
    const QString shown = stsMain->PanelText(2);
    if (shown == text)
        return;
    if (FWaitText.isEmpty() || shown != FWaitText) {
        FTextBeforeWait = shown;
        // The wait is over when the event loop next waits for input: a poll of the wait
        // itself never blocks.
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            connect(
                dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] {
                    if (stsMain->PanelText(2) == FWaitText)
                        stsMain->SetPanelText(2, FTextBeforeWait);
                    FWaitText.clear();
                },
                Qt::SingleShotConnection);
    }
    FWaitText = text;
    stsMain->SetPanelText(2, text);
}

void TfrmMain::cmbDBNameChange()
{
    const bool items = cmbDBName->count() > 0;
    TktDBForm *current = CurrentForm();
    for (QToolButton *button : std::as_const(FNewButtons))
        button->setEnabled(items);
    btnNewType->setEnabled(items && current && ServerHas(TServerFeature::TypeEditor, current->DBVer));
    for (const char *name : kNeedItems)
        Action(QString::fromLatin1(name))->setEnabled(items);
    // A greyed command of the other server edition says why in its tip, which its menu
    // shows while it holds such a command (the others' tips only repeat their captions).
    QHash<QMenu *, bool> explaining;
    for (const TWindowDef &d : FrameWindows()) {
        if (!*d.Action || d.Enabling == weAlways)
            continue;
        QAction *a = Action(QString::fromLatin1(d.Action));
        a->setEnabled(WindowCommandEnabled(d.Enabling, items, current));
        if (d.Enabling != weAdvancedServer && d.Enabling != weAdvancedServer11)
            continue;
        const QString why = WindowCommandDisabledReason(d.Enabling, items, current);
        const QString hint = a->property("Hint").toString();
        a->setToolTip(why.isEmpty() ? hint.section(QLatin1Char('|'), 0, 0) : why);
        a->setStatusTip(why.isEmpty() ? hint.section(QLatin1Char('|'), -1) : why);
        for (QObject *holder : a->associatedObjects())
            if (auto *menu = qobject_cast<QMenu *>(holder))
                explaining[menu] = explaining.value(menu) || !why.isEmpty();
    }
    for (auto it = explaining.cbegin(); it != explaining.cend(); ++it)
        it.key()->setToolTipsVisible(it.value());
    Action(QStringLiteral("actAdminDustBox"))
        ->setEnabled(current && ServerHas(TServerFeature::RecycleBin, current->DBVer));
    Action(QStringLiteral("actAdminJob"))->setVisible(false);
    // F5 and the list styles reach the windows without the View menu being opened first.
    enableConnectionViewItems();
    if (current)
        current->Show();
}

// ---- MDI children --------------------------------------------------------------------

QList<TktMDIChild *> TfrmMain::MDIChildList() const
{
    QList<TktMDIChild *> children;
    const QList<QMdiSubWindow *> subs = mdiArea->subWindowList(QMdiArea::StackingOrder);
    for (auto it = subs.crbegin(); it != subs.crend(); ++it)
        if (auto *child = qobject_cast<TktMDIChild *>((*it)->widget()))
            children.append(child);
    return children;
}

int TfrmMain::MDIChildCount() const
{
    return int(MDIChildList().size());
}

TktMDIChild *TfrmMain::ActiveMDIChild() const
{
    QMdiSubWindow *sub = mdiArea->activeSubWindow();
    return sub ? qobject_cast<TktMDIChild *>(sub->widget()) : nullptr;
}

QMdiSubWindow *TfrmMain::AddMDIChild(TktMDIChild *Child)
{
    QMdiSubWindow *sub = mdiArea->addSubWindow(Child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->hide();
    return sub;
}

void TfrmMain::ActivateMDIChild(TktMDIChild *Child)
{
    if (QMdiSubWindow *sub = Child->SubWindow()) {
        if (sub->isHidden())
            sub->show();
        mdiArea->setActiveSubWindow(sub);
        // The active window is not always told again; its task button follows anyway.
        Child->Activated();
    }
}

void TfrmMain::BroadcastDBChange()
{
    // A window may close itself on the message; the others still get it.
    const QList<TktMDIChild *> children = MDIChildList();
    const QList<QPointer<TktMDIChild>> guarded(children.cbegin(), children.cend());
    for (const QPointer<TktMDIChild> &child : guarded)
        if (child)
            child->WMKtDBChange();
}

void TfrmMain::SelectConnectionItem(const QString &Key)
{
    for (int i = 0; i < cmbDBName->count(); ++i) {
        if (cmbDBName->itemText(i).compare(Key, Qt::CaseInsensitive) == 0) {
            const QSignalBlocker block(cmbDBName);
            cmbDBName->setCurrentIndex(i);
            return;
        }
    }
}

void TfrmMain::SelectConnectionForm(TktDBForm *Form)
{
    if (!Form)
        return;
    const int own = cmbDBName->findData(QVariant::fromValue<QObject *>(Form));
    if (own < 0) {
        SelectConnectionItem(Form->ConnectionKey());
        return;
    }
    const QSignalBlocker block(cmbDBName);
    cmbDBName->setCurrentIndex(own);
}

void TfrmMain::ApplyObjectListStyle(TktDBForm *Form)
{
    Form->SetObjectListStyle(mnuDispReport->isChecked());
}

void TfrmMain::ScrollTaskBarToEnd()
{
    tolTask->adjustSize();
    scrTask->horizontalScrollBar()->setValue(scrTask->horizontalScrollBar()->maximum());
}

// ---- View menu -----------------------------------------------------------------------

// ---- Application hook ----------------------------------------------------------------

bool TfrmMain::AppHook(QObject *Receiver, QEvent *Event)
{
    if (!FHookInstalled || Event->type() != QEvent::Shortcut)
        return false;
    QWidget *dialog = ApplicationDialogHandle();
    if (!dialog || !dialog->isVisible())
        return false;
    if (auto *action = qobject_cast<QAction *>(Receiver))
        return action->parent() == this;
    if (auto *widget = qobject_cast<QWidget *>(Receiver))
        return widget->window() == this;
    return false;
}
