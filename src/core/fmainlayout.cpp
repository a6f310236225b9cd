// The frame's layout record under GUI\MAIN: window bounds and state, the workspace
// list, the task bar, the status bar and the six tool bars.
#include "core/fmain.h"

#include "core/ktctlbar.h"
#include "core/ktdock.h"
#include "core/ktglobals.h"
#include "core/ktplace.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"
#include "core/kttaskbar.h"

#include <QScrollArea>
#include <QtEndian>

namespace {

// The order in which the layout record reads the bars, and the order it writes them.
const char *const kBarLoadOrder[] = {"pnlDB", "pnlEdit", "pnlTool", "pnlAdmin", "pnlNewObj", "pnlTool2"};
const char *const kBarSaveOrder[] = {"pnlDB", "pnlEdit", "pnlTool", "pnlTool2", "pnlAdmin", "pnlNewObj"};

QString menuKeyName()
{
    return RegRoot + QStringLiteral("\\GUI\\MAIN");
}

// A rectangle as the layout record keeps it: Left, Top, Right, Bottom, little-endian.
QByteArray rectBytes(const QRect &r)
{
    QByteArray bytes(16, '\0');
    const qint32 values[] = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<qint32>(values[i], bytes.data() + 4 * i);
    return bytes;
}

QRect readRect(TktRegistry &reg, const QString &name, const QRect &fallback)
{
    TRegValue value;
    if (!reg.TryReadValue(name, value) || value.Type != TRegDataType::rdBinary || value.Bytes.size() != 16)
        return fallback;
    const char *d = value.Bytes.constData();
    const qint32 left = qFromLittleEndian<qint32>(d), top = qFromLittleEndian<qint32>(d + 4),
                 right = qFromLittleEndian<qint32>(d + 8), bottom = qFromLittleEndian<qint32>(d + 12);
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

int TfrmMain::ClientWidth() const
{
    return width();
}

int TfrmMain::ClientHeight() const
{
    const QWidget *menu = menuWidget();
    return height() - (menu && !menu->isHidden() ? menu->height() : 0);
}

void TfrmMain::LoadFormLayout()
{
    TktRegistry reg;
    // A first start, or a layout stored on a larger screen, opens in reach (the frame's
    // borders are known by now), before the workspace takes its share of the frame.
    // The key is closed when reg goes, also after an error.
    if (!reg.OpenKey(menuKeyName(), false)) {
        KeepInsideScreen(*this);
        return;
    }

    ReadWindowPlacement(reg, *this);
    KeepInsideScreen(*this);

    const bool workSpace = reg.GetBool(QStringLiteral("WorkSpace"), true);
    FDockHost->SetSideVisible(workSpace);
    SetWorkSpaceStyle(reg.GetInteger(QStringLiteral("WorkSpaceStyle"), 0));
    FDockHost->SetAlign(reg.GetInteger(QStringLiteral("WorkSpaceAlign"), 2));
    const int half = FDockHost->Vertical() ? ClientHeight() / 2 : ClientWidth() / 2;
    int size = reg.GetInteger(QStringLiteral("WorkSpaceSize"), FDockHost->SideExtent());
    if (size < 2)
        size = 1;
    FDockHost->SetSideExtent(std::min(size, half));

    scrTask->setVisible(reg.GetBool(QStringLiteral("TaskBar"), true));
    stsMain->setVisible(reg.GetBool(QStringLiteral("StatusBar"), true));
    if (workSpace)
        dockWorkSpace(FDockHost->Align());

    for (const char *barName : kBarLoadOrder) {
        auto *bar = findChild<TktToolBar *>(QString::fromLatin1(barName));
        const QString name = bar->objectName();
        const QRect r = readRect(reg, name + QStringLiteral("Rect"), ctlTop->BandBounds(bar));
        const bool visible = reg.GetBool(name + QStringLiteral("Visible"), true);
        if (reg.GetBool(name + QStringLiteral("Float"), false)) {
            ctlTop->FloatBand(bar, r.topLeft());
        } else {
            ctlTop->SetBandBounds(bar, r);
        }
        ctlTop->SetBandVisible(bar, visible);
    }
    mnuDisplayClick();
}

void TfrmMain::SaveFormLayout()
{
    TktRegistry reg;
    reg.OpenKey(menuKeyName(), true);

    WriteWindowPlacement(reg, *this);
    reg.WriteBool(QStringLiteral("TaskBar"), !scrTask->isHidden());
    reg.WriteBool(QStringLiteral("StatusBar"), !stsMain->isHidden());
    reg.WriteBool(QStringLiteral("WorkSpace"), FDockHost->SideVisible());
    reg.WriteInteger(QStringLiteral("WorkSpaceStyle"), FWorkSpaceStyle);
    reg.WriteInteger(QStringLiteral("WorkSpaceAlign"), FDockHost->Align());
    reg.WriteInteger(QStringLiteral("WorkSpaceSize"), FDockHost->SideExtent());
    for (const char *barName : kBarSaveOrder) {
        auto *bar = findChild<TktToolBar *>(QString::fromLatin1(barName));
        const QString name = bar->objectName();
        reg.WriteBinaryData(name + QStringLiteral("Rect"), rectBytes(ctlTop->BandBounds(bar)));
        reg.WriteBool(name + QStringLiteral("Visible"), ctlTop->BandVisible(bar));
        reg.WriteBool(name + QStringLiteral("Float"), ctlTop->IsFloating(bar));
    }
    // Closing writes the file; a failure reaches the caller.
    reg.CloseKey();
}
