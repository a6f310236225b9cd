// The work-window base class.
#include "core/ktforms.h"

#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/kthhelp.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

TktForm::TktForm(QObject *AOwner, bool MDIChild)
    : TktMDIChild(AOwner, MDIChild), FUseLowerName(Option.UseLowerName)
{
    InstallApplicationFilter();
    if (auto *db = qobject_cast<TktDBForm *>(AOwner))
        SetOwnerForm(db);
    else if (frmMain && AOwner == frmMain)
        SetOwnerForm(frmMain->CurrentForm());
    else if (auto *form = qobject_cast<TktForm *>(AOwner))
        SetOwnerForm(form->OwnerForm());
}

TktForm::~TktForm()
{
    // Queries end before the window's controls go.
    for (TDBQuery *query : findChildren<TDBQuery *>()) {
        try {
            query->Close();
        } catch (...) {
        }
        query->Unprepare();
    }
}

void TktForm::SetOwnerForm(TktDBForm *Value)
{
    if (Value == FOwnerForm)
        return;
    FOwnerForm = Value;
    BindQueries();
    // The frame's commands (commit, rollback, log-off) act on the connection of the
    // active window: a window switched to another connection takes the frame along.
    if (frmMain && frmMain->ActiveMDIChild() == this)
        frmMain->SelectConnectionForm(FOwnerForm);
}

void TktForm::BindQueries()
{
    BindQueries(FOwnerForm ? FOwnerForm->MainConnection() : nullptr);
}

void TktForm::BindQueries(TDBConnection *session)
{
    for (TDBQuery *query : findChildren<TDBQuery *>()) {
        if (query->Connection() == session)
            continue;
        query->Close();
        query->Unprepare();
        query->SetConnection(session);
    }
}

void TktForm::SetObjType(TObjType Value)
{
    if (Value == FObjType)
        return;
    FObjType = Value;
    SetImageIndex(Value);
}

void TktForm::SetIsNew(bool Value)
{
    FIsNew = Value;
    ChangedIsNew();
}

QTabWidget *TktForm::PageControl() const
{
    if (!FPageControl)
        FPageControl = findChild<QTabWidget *>();
    return FPageControl;
}

void TktForm::setupControls()
{
    TControlSetup setup;
    setup.NormalCharCase = FUseLowerName;
    const QList<QWidget *> controls = findChildren<QWidget *>();
    for (QWidget *control : controls)
        ApplyControlSettings(control, setup);
    PageControl();
}

void TktForm::BeforeShow()
{
    setupControls();
    LoadFormLayout();
}

void TktForm::showEvent(QShowEvent *Event)
{
    TktMDIChild::showEvent(Event);
    if (FFirstShown)
        return;
    FFirstShown = true;
    for (QToolBar *bar : findChildren<QToolBar *>(QStringLiteral("tolCmd")))
        WidenToolButtons(bar);
    FirstShown();
}

void FillKeepingText(QComboBox *Box, const QStringList &Items)
{
    const QString text = Box->currentText();
    const QSignalBlocker block(Box);
    Box->clear();
    Box->addItems(Items);
    Box->setCurrentText(text);
}

void WidenToolButtons(QToolBar *Bar)
{
    if (!Bar)
        return;
    for (QAction *action : Bar->actions())
        if (auto *button = qobject_cast<QToolButton *>(Bar->widgetForAction(action)))
            button->setMinimumWidth(78);
}

QString SchemaPrefixText(TSourceMode Mode, int Owner, const QString &Schema, const QString &OtherSchema)
{
    if (Mode == smText) {
        switch (Owner) {
        case 0:
            break;
        case 1:
            if (Schema.trimmed() == OtherSchema.trimmed())
                return QString();
            break;
        default:
            return QString();
        }
    }
    if (Schema.trimmed().isEmpty())
        return QString();
    return QuoteCatalogName(Schema) + QLatin1Char('.');
}

QString TktForm::SchemaPrefix(const QString &Schema, const QString &OtherSchema) const
{
    return SchemaPrefixText(SourceMode, ScriptOption.Owner, Schema, OtherSchema);
}

QString TktForm::SchemaPrefix(const QString &Schema) const
{
    return SchemaPrefix(Schema, Schema);
}

bool TktForm::CloseQuery()
{
    bool result = true;
    FormCloseQuery(result);
    if (FModified && !ToastObjectOpen) {
        switch (ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                               MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDCANCEL:
            result = false;
            break;
        case IDYES:
            Compile(this);
            // A compile that failed has shown its own error; the window stays.
            if (FModified)
                result = false;
            break;
        default:
            break;
        }
    }
    if (result)
        SaveFormLayout();
    return result;
}

void TktForm::Activated()
{
    if (frmMain)
        frmMain->SelectConnectionForm(FOwnerForm);
    TktMDIChild::Activated();
}

bool TktForm::PreviewKey(QObject *Receiver, QKeyEvent *Event)
{
    // A key is offered as a shortcut before it comes as a press, and a shortcut of the
    // frame (the Edit menu's copy) that takes the offer never lets it come: the window's
    // own keys come first, so the window sees the key at its offer. The press that follows
    // (the same key at the same time) has been seen already: dropped when the window took
    // it, passed on to the control untouched when it did not. A press no offer came before
    // (a key handed straight to a control) is seen at the press.
    struct TSeenOffer {
        QKeyCombination Key;
        quint64 Time = 0;
        bool Pending = false;
        bool Taken = false;
    };
    static TSeenOffer seen;
    // A key travels from the top-level window to its control and up the control's
    // parents; the window sees it once, at the control.
    static const QEvent *lastEvent = nullptr;
    static QPointer<QWidget> lastReceiver;
    if (!Receiver->isWidgetType())
        return false;
    auto *receiver = static_cast<QWidget *>(Receiver);
    if (Event == lastEvent && lastReceiver && receiver != lastReceiver && receiver->isAncestorOf(lastReceiver))
        return false;
    lastEvent = Event;
    lastReceiver = receiver;
    if (Event->type() == QEvent::KeyPress && seen.Pending) {
        const TSeenOffer offer = std::exchange(seen, {});
        if (offer.Key == Event->keyCombination() && offer.Time == Event->timestamp())
            return offer.Taken;
    }
    for (QWidget *w = receiver; w; w = w->parentWidget())
        if (auto *form = qobject_cast<TktForm *>(w)) {
            const bool offer = Event->type() == QEvent::ShortcutOverride;
            const QKeyCombination key = Event->keyCombination();
            const quint64 time = Event->timestamp();
            // Recorded after the window's answer: what the window does may deliver other
            // keys in between.
            const bool taken = form->FormKeyDown(Event->key(), Event->modifiers());
            if (offer) {
                seen = {key, time, true, taken};
                // Taken: no shortcut runs.
                if (taken)
                    Event->accept();
            }
            return taken;
        }
    return false;
}

bool TktForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if ((Key != Qt::Key_PageUp && Key != Qt::Key_PageDown) || !(Shift & Qt::ControlModifier))
        return false;
    QTabWidget *pages = PageControl();
    if (pages && pages->count() > 1) {
        pages->tabBar()->setFocus();
        QKeyEvent arrow(QEvent::KeyPress, Key == Qt::Key_PageUp ? Qt::Key_Left : Qt::Key_Right,
                        Qt::NoModifier);
        QApplication::sendEvent(pages->tabBar(), &arrow);
    }
    return true;
}

namespace {

// The dialog a window runs modally in: Esc and the close box ask the window to close,
// with its close query, as its own close would.
class TModalHost : public QDialog {
public:
    TModalHost(TktForm *form, QWidget *parent)
        : QDialog(parent), m_form(form)
    {
    }
    void reject() override { m_form->close(); }

private:
    TktForm *m_form;
};

} // namespace

int TktForm::ShowModal()
{
    RunBeforeShow();
    FModalResult = 0;
    QWidget *const oldParent = parentWidget();
    const Qt::WindowFlags oldFlags = windowFlags();
    const QSize inner = testAttribute(Qt::WA_Resized) ? size() : sizeHint();
    TModalHost host(this, QApplication::activeWindow());
    host.setObjectName(objectName() + QStringLiteral("Modal"));
    host.setWindowTitle(windowTitle());
    host.setWindowIcon(windowIcon());
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window goes back where it was before the dialog goes, which would free it.
    const auto restore = qScopeGuard([&] {
        FModal = false;
        FModalHost = nullptr;
        hide();
        setParent(oldParent, oldFlags);
    });
    setParent(&host, Qt::Widget);
    layout->addWidget(this);
    // F1 while the dialog itself has the key opens the window's page.
    host.setProperty("HelpContext", HelpContextOf(this));
    host.resize(inner);
    show();
    FModal = true;
    FModalHost = &host;
    const int result = host.exec();
    FModalResult = result != QDialog::Rejected ? result : IDCANCEL;
    return FModalResult;
}

void TktForm::SetModalResult(int Value)
{
    FModalResult = Value;
    if (FModalHost && Value != 0)
        FModalHost->done(Value);
}

void TktForm::closeEvent(QCloseEvent *e)
{
    TktMDIChild::closeEvent(e);
    // A modal run ends with the window's close: without a result, as Cancel.
    if (e->isAccepted() && FModalHost)
        FModalHost->done(FModalResult != 0 ? FModalResult : IDCANCEL);
}

TktForm *WorkFormOf(QWidget *Widget)
{
    for (QWidget *w = Widget; w; w = w->parentWidget())
        if (auto *form = qobject_cast<TktForm *>(w))
            return form;
    return nullptr;
}

void TktForm::ReadLayoutSize(const QString &Key)
{
    RestoreWindowSize(RegRoot + QStringLiteral("\\GUI\\") + Key, FrameWindow());
}

void TktForm::WriteLayoutSize(const QString &Key)
{
    StoreWindowSize(RegRoot + QStringLiteral("\\GUI\\") + Key, FrameWindow());
}
