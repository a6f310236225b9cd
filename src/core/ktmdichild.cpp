// The shared part of the frame's child windows.
#include "core/ktmdichild.h"

#include "core/fmain.h"
#include "core/ktdbform.h"
#include "core/ktimages.h"
#include "core/ktplace.h"
#include "core/kttaskbar.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>

TktMDIChild::TktMDIChild(QObject *AOwner, bool MDIChild)
    : FOwner(AOwner)
{
    if (auto *owner = qobject_cast<TktMDIChild *>(AOwner))
        owner->FOwned.append(this);
    if (MDIChild && frmMain)
        FSubWindow = frmMain->AddMDIChild(this);
}

QWidget &TktMDIChild::FrameWindow()
{
    if (FSubWindow)
        return *FSubWindow;
    return *this;
}

TktMDIChild::~TktMDIChild()
{
    delete FTaskButton;
    // Owned windows go with their owner, each with its frame in the MDI area.
    const QList<QPointer<TktMDIChild>> owned = FOwned;
    for (const QPointer<TktMDIChild> &w : owned)
        if (w)
            w->Release();
}

QList<TktMDIChild *> TktMDIChild::OwnedWindows() const
{
    QList<TktMDIChild *> list;
    for (const QPointer<TktMDIChild> &w : FOwned)
        if (w)
            list.append(w);
    return list;
}

void TktMDIChild::RunBeforeShow()
{
    if (FShown)
        return;
    FShown = true;
    BeforeShow();
}

void TktMDIChild::Show()
{
    const bool first = !FShown;
    RunBeforeShow();
    if (FSubWindow && first) {
        // The frame takes the window's own size (one it was given, else the size its
        // controls ask for) plus its caption and borders.
        const QSize inner = testAttribute(Qt::WA_Resized) ? size() : sizeHint().expandedTo(QSize(480, 320));
        const QMargins m = FSubWindow->contentsMargins();
        FSubWindow->resize(inner + QSize(m.left() + m.right(), m.top() + m.bottom()));
    }
    if (FSubWindow) {
        if (FSubWindow->isMinimized())
            FSubWindow->showNormal();
        else
            FSubWindow->show();
        show();
        // The MDI area places a new window by its own rule, which lets a large one run
        // past the work area's edges.
        if (first)
            KeepInsideWorkArea(*FSubWindow);
        if (frmMain)
            frmMain->ActivateMDIChild(this);
    } else {
        show();
        raise();
        activateWindow();
    }
}

void TktMDIChild::Release()
{
    if (FSubWindow) {
        QMdiSubWindow *sub = FSubWindow;
        FSubWindow = nullptr;
        delete sub;   // deletes this window with it
    } else {
        delete this;
    }
}

void TktMDIChild::CloseWindow()
{
    if (FSubWindow)
        FSubWindow->close();
    else
        close();
}

void TktMDIChild::CloseWithoutQuery()
{
    FNoQuery = true;
    CloseWindow();
    FNoQuery = false;
}

void TktMDIChild::closeEvent(QCloseEvent *e)
{
    // Work the close would discard is asked about first, by the rule the frame's own
    // close keeps (the frame asks its windows through CloseQuery, without this).
    if (!FNoQuery && ((frmMain && !frmMain->DiscardConfirmed(this)) || !CloseQuery())) {
        e->ignore();
        return;
    }
    // The windows this one owns stand on its sessions: each closes first, through its own
    // close, so that a run of theirs has ended before what it uses goes. They were asked
    // with this window (or by the frame's shut-down).
    const QList<QPointer<TktMDIChild>> owned = FOwned;
    for (const QPointer<TktMDIChild> &w : owned)
        if (w)
            w->CloseWithoutQuery();
    TCloseAction action = caFree;
    FormClose(action);
    if (action == caFree) {
        e->accept();
        // A top-level window frees itself once the close is done.
        if (!FSubWindow && !FModal)
            setAttribute(Qt::WA_DeleteOnClose);
        return;
    }
    e->ignore();
    QWidget *frame = FSubWindow ? static_cast<QWidget *>(FSubWindow) : this;
    if (action == caHide)
        frame->hide();
    else if (action == caMinimize)
        frame->showMinimized();
}

void TktMDIChild::CreateTaskButton()
{
    if (!frmMain)
        return;
    const bool created = !FTaskButton;
    FTaskButton = frmMain->tolTask->PlaceButton(FTaskButton);
    FTaskButton->setToolTip(windowTitle());
    FTaskButton->setIcon(frmMain->imgMain->Icon(FImageIndex));
    FTaskButton->setChecked(true);
    if (created)
        connect(FTaskButton, &QToolButton::clicked, this, [this] { Show(); });
    // Placed again, the button has its standard width back.
    if (!FTaskCaption.isNull())
        TktTaskBar::SetCaption(FTaskButton, FTaskCaption);
}

QString TktMDIChild::TaskCaption() const
{
    return FTaskButton ? FTaskButton->text() : QString();
}

void TktMDIChild::SetTaskCaption(const QString &Value)
{
    FTaskWhat.clear();
    FTaskConnection = nullptr;
    showTaskCaption(Value);
}

void TktMDIChild::SetTaskCaption(const QString &What, const TktDBForm *Connection)
{
    FTaskWhat = What.endsWith(QLatin1String(" - ")) ? What.chopped(3) : What;
    FTaskConnection = Connection;
    if (Connection)
        RefreshTaskCaption();
    else
        showTaskCaption(FTaskWhat);
}

void TktMDIChild::RefreshTaskCaption()
{
    if (FTaskConnection)
        showTaskCaption(FTaskWhat + QLatin1Char(' ') + ConnectionTaskCaption(FTaskConnection));
}

void TktMDIChild::showTaskCaption(const QString &Value)
{
    FTaskCaption = Value;
    if (FTaskButton)
        TktTaskBar::SetCaption(FTaskButton, Value);
}

void TktMDIChild::SetImageIndex(int Value)
{
    FImageIndex = Value;
    const QIcon icon = frmMain ? frmMain->imgMain->Icon(Value) : QIcon();
    setWindowIcon(icon);
    if (FSubWindow)
        FSubWindow->setWindowIcon(icon);
    if (FTaskButton)
        FTaskButton->setIcon(icon);
}

QList<QMenu *> TktMDIChild::MergedMenus() const
{
    QList<QMenu *> menus;
    for (const QPointer<QMenu> &menu : FMainMenus)
        if (menu)
            menus.append(menu);
    return menus;
}

QMenu *TktMDIChild::AddMainMenu(QMenu *Menu)
{
    FMainMenus.append(Menu);
    // A menu built after the window came to the front shows at once.
    if (frmMain && frmMain->ActiveMDIChild() == this)
        frmMain->MergeChildMenus(this);
    return Menu;
}

void TktMDIChild::Activated()
{
    if (frmMain)
        frmMain->MergeChildMenus(this);
    if (!FTaskButton)
        return;
    FTaskButton->setChecked(true);
    // The active window's button is never left scrolled out of sight.
    if (frmMain)
        frmMain->scrTask->ensureWidgetVisible(FTaskButton, 0, 0);
}

void TktMDIChild::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::WindowTitleChange && FTaskButton)
        FTaskButton->setToolTip(windowTitle());
    QWidget::changeEvent(e);
}
