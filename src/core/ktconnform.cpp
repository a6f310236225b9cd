// The connection box and the base of the work windows that follow a connection in one.
#include "core/ktconnform.h"

#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktreg.h"
#include "core/ktsub.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

// Ties a work window to one of the frame's connections through a combo box. A pick by the user
// travels from the box through Chosen to ConnectionChosen. When the connections change, DBChange
// refills the box and reselects the owner form, and an index of -1 leads to ConnectionGone, which
// closes the window or leaves that to a run still under way.
TktConnectionBox::TktConnectionBox(QWidget *Parent, int CaptionStyle, const TConnectionBoxWidth &Width,
                                   const char *Name, const char *LabelName)
    : QWidget(Parent),
      FCaptionStyle(CaptionStyle)
{
    setObjectName(QString::fromLatin1(Name));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    FLabel = new QLabel(QStringLiteral("　データベース"), this);
    FLabel->setObjectName(QString::fromLatin1(LabelName));
    FBox = new QComboBox(this);
    FBox->setObjectName(QStringLiteral("cmbDBName"));
    FBox->setEditable(false);
    FBox->setSizeAdjustPolicy(Width.Policy);
    if (Width.Chars > 0)
        FBox->setMinimumContentsLength(Width.Chars);
    if (Width.FillRow) {
        FBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    row->addWidget(FLabel);
    row->addWidget(FBox, 1);
    connect(FBox, &QComboBox::activated, this, [this](int) { emit Chosen(); });
}

TktDBForm *TktConnectionBox::Selected() const
{
    return ConnectionOfBoxItem(FBox, FBox->currentIndex());
}

int TktConnectionBox::Refill(const TktDBForm *Form)
{
    FillConnectionBox(FBox, FCaptionStyle);
    // Removing items and setting the index would otherwise emit currentIndexChanged to whoever
    // listens to the box.
    const QSignalBlocker quiet(FBox);
    if (Offers)
        for (int i = FBox->count() - 1; i >= 0; --i)
            if (!Offers(ConnectionOfBoxItem(FBox, i)))
                FBox->removeItem(i);
    const int index = IndexOfConnection(FBox, Form);
    FBox->setCurrentIndex(index);
    return index;
}

TktConnForm::TktConnForm(QObject *AOwner, const QString &LayoutKey, int CaptionStyle,
                         const TConnectionBoxWidth &Width, const char *PanelName, const char *LabelName)
    : TktForm(AOwner),
      FLayoutKey(LayoutKey)
{
    pnlName = new TktConnectionBox(this, CaptionStyle, Width, PanelName, LabelName);
    cmbDBName = pnlName->Box();
    // The virtual call is made at each refill, not here, so a derived window's override decides.
    pnlName->Offers = [this](const TktDBForm *Form) { return OffersConnection(Form); };
    ConnectGuarded(pnlName, &TktConnectionBox::Chosen, this, &TktConnForm::ConnectionChosen);
}

bool TktConnForm::OffersConnection(const TktDBForm *Form) const
{
    Q_UNUSED(Form);
    return true;
}

void TktConnForm::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (FillConnections(OwnerForm()) >= 0)
        return;
    ConnectionGone();
}

void TktConnForm::ConnectionGone()
{
    // True means a run was stopped and closes the window itself once it ends; closing here would
    // pull the window from under its stack.
    if (StopRunForClose())
        return;
    KeepUnsavedWork();
    CloseWindow();
}

void TktConnForm::CloseKeepingWork()
{
    // With the connection still there, the window closes without keeping anything.
    if (!SelectedConnection())
        KeepUnsavedWork();
    CloseWindow();
}

QString TktConnForm::LayoutKey() const
{
    return RegRoot + QStringLiteral("\\GUI\\") + FLayoutKey;
}

void TktConnForm::LoadFormLayout()
{
    ReadLayoutSize(FLayoutKey);
}

void TktConnForm::SaveFormLayout()
{
    WriteLayoutSize(FLayoutKey);
}
