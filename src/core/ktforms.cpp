// The work-window base class.
#include "core/ktforms.h"

#include "core/fmain.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>

namespace {

QList<TktForm::TControlSetup> &controlSetups()
{
    static QList<TktForm::TControlSetup> setups;
    return setups;
}

// Lets a work window see the keys pressed in its controls before they do.
class TKeyPreview : public QObject {
public:
    static void install()
    {
        static TKeyPreview *preview = nullptr;
        if (!preview && qApp) {
            preview = new TKeyPreview(qApp);
            qApp->installEventFilter(preview);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *receiver = static_cast<QWidget *>(watched);
        // A key travels up the parents of its receiver; the window sees it once, at the
        // receiver.
        if (e == m_lastEvent && m_lastReceiver && receiver != m_lastReceiver
            && receiver->isAncestorOf(m_lastReceiver))
            return false;
        m_lastEvent = e;
        m_lastReceiver = receiver;
        for (QWidget *w = receiver; w; w = w->parentWidget()) {
            if (auto *form = qobject_cast<TktForm *>(w)) {
                auto *key = static_cast<QKeyEvent *>(e);
                return form->FormKeyDown(key->key(), key->modifiers());
            }
        }
        return false;
    }

private:
    using QObject::QObject;
    const QEvent *m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
};

} // namespace

TktForm::TktForm(QObject *AOwner, bool MDIChild)
    : TktMDIChild(AOwner, MDIChild), FUseLowerName(Option.UseLowerName)
{
    TKeyPreview::install();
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
}

void TktForm::BindQueries()
{
    TDBConnection *session = FOwnerForm ? FOwnerForm->MainConnection() : nullptr;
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

void TktForm::RegisterControlSetup(const TControlSetup &Setup)
{
    controlSetups().append(Setup);
}

void TktForm::setupControls()
{
    const QList<QWidget *> controls = findChildren<QWidget *>();
    for (QWidget *control : controls) {
        ApplyControlSettings(control);
        for (const TControlSetup &setup : controlSetups())
            setup(*this, control);
    }
    PageControl();
}

void TktForm::BeforeShow()
{
    setupControls();
    LoadFormLayout();
}

QString TktForm::SchemaPrefix(const QString &Schema, const QString &OtherSchema) const
{
    if (SourceMode == smText) {
        switch (ScriptOption.Owner) {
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
    return QuoteIdent(Schema) + QLatin1Char('.');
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
    if (FOwnerForm && frmMain)
        frmMain->SelectConnectionItem(FOwnerForm->ConnectionKey());
    TktMDIChild::Activated();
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

int TktForm::ShowModal()
{
    RunBeforeShow();
    FModalResult = 0;
    FModal = true;
    setWindowFlag(Qt::Dialog, true);
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    while (isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    FModal = false;
    // Closed without a result: Cancel.
    if (FModalResult == 0)
        FModalResult = 2;
    return FModalResult;
}

void TktForm::SetModalResult(int Value)
{
    FModalResult = Value;
    if (FModal && Value != 0)
        close();
}
