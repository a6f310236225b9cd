// The monitors' shared frame: opening once per connection and title, the connection box,
// caption, layout and following the frame's connections.
#include "monitor/ftoolform.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktdialog.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include "controls/ktflowlayout.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmToolForm::TfrmToolForm(TfrmObject *AOwner, const QString &Title, const QString &LayoutKey, int Image)
    : TktConnForm(frmMain ? static_cast<QObject *>(frmMain) : static_cast<QObject *>(AOwner), LayoutKey,
                  BoxCaptionStyle, kBoxWidest),
      FTitle(Title)
{
    SetImageIndex(Image);
    actRefresh = Named(new QAction(u"最新(&R)"_s, this), "actRefresh");
    actRefresh->setToolTip(u"リストの内容を最新の状態に変更します。"_s);
    actExit = Named(new QAction(u"終了(&X)"_s, this), "actExit");
    actExit->setToolTip(u"画面を閉じます。"_s);
    ConnectGuarded(actRefresh, &QAction::triggered, this, [this] { Reload(this); });
    connect(actExit, &QAction::triggered, this, &TfrmToolForm::actExitExecute);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bar and the panels after it share a row that wraps in a narrow window, instead
    // of hiding the connection box behind the bar's overflow arrow.
    pnlBar = Named(new QWidget(this), "pnlBar");
    FBarLayout = new TktFlowLayout(pnlBar);
    layout->addWidget(pnlBar);
    tolCmd = Named(new QToolBar(pnlBar), "tolCmd");
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FBarLayout->addWidget(tolCmd);
    pnlName->setParent(pnlBar);
    pnlName->hide();
}

TfrmToolForm::~TfrmToolForm() = default;

QString TfrmToolForm::ConnectionCaption(const TktDBForm *Form, bool Shorten)
{
    return Form ? RecParamCaption(Form->RecParam(), 0, Shorten) : QString();
}

QString TfrmToolForm::WindowCaption(const QString &Title, const TktDBForm *Form)
{
    return Title + ConnectionCaption(Form, false);
}

void TfrmToolForm::OpenCheck(const QMetaObject &Class, const QString &Caption)
{
    if (frmMain && frmMain->FindWindow(Class, Caption, true))
        Abort();
}

void TfrmToolForm::Open(TfrmObject *AOwner)
{
    // A window whose first load fails goes away with its task-bar button.
    auto discard = qScopeGuard([this] {
        if (SubWindow())
            SubWindow()->deleteLater();
        deleteLater();
    });
    CreateTaskButton();
    FillConnections(AOwner);
    cmbDBNameChange();
    discard.dismiss();
    Show();
}

void TfrmToolForm::AddStandardActions()
{
    tolCmd->addActions({actRefresh, actExit});
    AddBarPanel(pnlName);
}

void TfrmToolForm::AddBarPanel(QWidget *Panel)
{
    Panel->setParent(pnlBar);
    FBarLayout->addWidget(Panel);
    Panel->show();
}

QToolButton *TfrmToolForm::AddOutputButton(QAction *Output, QMenu *&PopOutput, const QList<QAction *> &Items)
{
    PopOutput = Named(new QMenu(this), "popOutput");
    PopOutput->addActions(Items);
    return AddDropDownButton(tolCmd, Output, PopOutput, "btnOutput");
}

void TfrmToolForm::AddExitButton()
{
    tolCmd->addAction(actExit);
    tolCmd->widgetForAction(actExit)->setObjectName(u"btnExit"_s);
}

TktListView *TfrmToolForm::NewReportList(QWidget *Parent, const char *Name, const QList<QPair<QString, int>> &Columns)
{
    auto *list = Named(new TktListView(Parent), Name);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (Columns.isEmpty())
        return list;
    QStringList headers;
    for (const auto &c : Columns)
        headers << c.first;
    list->setHeaderLabels(headers);
    for (int i = 0; i < int(Columns.size()); ++i)
        if (Columns[i].second > 0)
            list->setColumnWidth(i, Columns[i].second);
    return list;
}

TfrmObject *TfrmToolForm::Connection() const
{
    return qobject_cast<TfrmObject *>(OwnerForm());
}

void TfrmToolForm::cmbDBNameChange()
{
    if (TktDBForm *form = ConnectionOfBoxItem(cmbDBName, cmbDBName->currentIndex()))
        SetOwnerForm(form);
    // The window's queries made after the frame bound it to a connection get one too.
    BindQueries();
    Reload(this);
}

void TfrmToolForm::actExitExecute()
{
    CloseWindow();
}

void TfrmToolForm::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    setWindowTitle(FTitle + FConnectionCaption(OwnerForm(), false));
    SetTaskCaption(FTitle, OwnerForm());
    const auto idle = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    const rdata::WaitCursor wait;
    if (Connection())
        ReadPresent([this] { LoadData(); });
}

void TfrmToolForm::ReadPresent(const std::function<void()> &Read)
{
    // The windows show the server as it is, whatever transaction the user has open, and
    // leave that transaction as it is: their reads take the road of the program's own.
    TDBConnection *main = Connection()->MainConnection();
    const TDBConnection::TOwnReads own(main, ReadsOutsideTransaction());
    TktDBForm::ReadPresentState(main, Read);
}

void TfrmToolForm::WaitUntil(const std::function<bool()> &Done)
{
    constexpr int kWaitMs = 5000;
    constexpr int kPollMs = 20;
    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        if (Done() || IsEscapePressed())
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kPollMs);
        QThread::msleep(kPollMs);
    }
}
