// The six tool bars of the control bar, the new-object buttons, and their designed places.
#include "core/fmain.h"

#include "core/fmainwindows.h"
#include "core/ktctlbar.h"
#include "core/ktdbform.h"
#include "core/ktimages.h"

namespace {

// ---- Tool bars -----------------------------------------------------------------------

// A tool bar's designed place (also where "位置の初期化" puts it back); for pnlAdmin and
// pnlNewObj the second width is that of an Advanced Server connection.
struct TBarDef {
    const char *Name;
    const char *Caption;
    int Tag;
    int Top, Left, Height, Width, WidthAS;
    QList<const char *> Items;   // actions, "-", "@cmbDBName"
    TWindowBar Windows;          // then the buttons of the windows' commands on this bar
};

const TBarDef kBars[] = {
    {"pnlDB", "データベース", 1, 2, 11, 24, 440, 440,
     {"actDBLogon", "actDBLogoff", "@cmbDBName", "actDBCommit", "actDBRollback"}, wbNone},
    {"pnlEdit", "編集", 2, 2, 302, 24, 105, 105, {"actEditUndo", "-", "actEditCut", "actEditCopy", "actEditPaste"},
     wbNone},
    {"pnlTool", "ツール", 3, 30, 11, 24, 72, 72, {}, wbTool},
    {"pnlAdmin", "管理", 4, 30, 96, 24, 146, 170, {}, wbAdmin},
    {"pnlNewObj", "新規オブジェクト", 5, 58, 11, 24, 266, 362, {}, wbNone},
    {"pnlTool2", "ツール", 7, 30, 255, 24, 99, 99, {}, wbTool2},
};

struct TNewButtonDef {
    const char *Name;
    const char *Hint;
    TObjType Type;
    bool Visible;   // the connection window shows the server-dependent ones
};
const TNewButtonDef kNewButtons[] = {
    {"btnNewTable", "新規テーブル", otTable, true},
    {"btnNewIndex", "新規インデックス", otIndex, true},
    {"btnNewView", "新規ビュー", otView, true},
    {"btnNewFunc", "新規ファンクション", otFunction, true},
    {"btnNewType", "新規タイプ", otType, true},
    {"btnNewTrigger", "新規トリガー", otTrigger, true},
    {"btnNewSeq", "新規シーケンス", otSequence, true},
    {"btnNewMView", "新規マテリアライズドビュー", otMView, true},
    {"btnNewConst", "新規制約", otConstraint, true},
    {"btnNewRule", "新規ルール", otRule, true},
    {"btnNewAgrg", "新規集約関数", otAggregate, true},
    {"btnNewProc", "新規プロシージャ", otProcedure, false},
    {"btnNewPack", "新規パッケージ", otPackage, false},
    {"btnNewSynonym", "新規シノニム", otSynonym, false},
};

// A bar's designed width. Without an Advanced Server connection pnlAdmin ends in the
// wait-event button, which only such a connection enables, and the designed width
// leaves it out; with one, every button the connection can enable stays on the bar.
int designedWidth(const TBarDef &d, const TktToolBar *bar, bool advancedServer)
{
    return advancedServer ? std::max(d.WidthAS, bar->ContentWidth()) : d.Width;
}

} // namespace

void TfrmMain::createToolBars()
{
    ctlTop = new TktControlBar;
    ctlTop->setObjectName(QStringLiteral("ctlTop"));
    connect(ctlTop, &TktControlBar::RightMouseUp, this, &TfrmMain::ctlTopMouseUp);

    cmbDBName = new QComboBox;
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setToolTip(QStringLiteral("現行データベース"));
    cmbDBName->setFixedWidth(340);
    cmbDBName->setFocusPolicy(Qt::ClickFocus);
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });

    for (const TBarDef &d : kBars) {
        auto *bar = new TktToolBar(QString::fromLatin1(d.Name), QString::fromUtf8(d.Caption));
        bar->setProperty("Tag", d.Tag);
        for (const char *item : d.Items) {
            const QString spec = QString::fromLatin1(item);
            if (spec == QLatin1String("-"))
                bar->AddSeparator();
            else if (spec == QLatin1String("@cmbDBName"))
                bar->AddControl(cmbDBName);
            else
                bar->AddAction(Action(spec));
        }
        for (const TWindowDef *w : FrameWindowsOf(d.Windows))
            bar->AddAction(Action(QString::fromLatin1(w->Action)), QString::fromLatin1(w->Button));
        if (bar->objectName() == QLatin1String("pnlNewObj")) {
            for (const TNewButtonDef &b : kNewButtons) {
                auto *button = new QToolButton;
                button->setObjectName(QString::fromLatin1(b.Name));
                button->setToolTip(QString::fromUtf8(b.Hint));
                button->setIcon(imgMain->Icon(b.Type));
                button->setProperty("ImageIndex", b.Type);
                bar->AddButton(button);
                button->setVisible(b.Visible);
                connect(button, &QToolButton::clicked, this, [this, button] { btnNewClick(button); });
                FNewButtons.append(button);
            }
        }
        ctlTop->AddBand(bar, QRect(d.Left, d.Top, designedWidth(d, bar, false), d.Height));
        const QString name = bar->objectName();
        TktToolBar **slot = name == QLatin1String("pnlDB")       ? &pnlDB
                            : name == QLatin1String("pnlEdit")   ? &pnlEdit
                            : name == QLatin1String("pnlTool")   ? &pnlTool
                            : name == QLatin1String("pnlAdmin")  ? &pnlAdmin
                            : name == QLatin1String("pnlNewObj") ? &pnlNewObj
                                                                 : &pnlTool2;
        *slot = bar;
    }
    auto button = [this](const char *name) { return ctlTop->findChild<QToolButton *>(QString::fromLatin1(name)); };
    btnNewType = button("btnNewType");
    btnNewMView = button("btnNewMView");
    btnNewAgrg = button("btnNewAgrg");
    btnNewProc = button("btnNewProc");
    btnNewPack = button("btnNewPack");
    btnNewSynonym = button("btnNewSynonym");
    // A window that exists on Advanced Server only (the database-link list): its
    // connection shows its button.
    for (const TWindowDef &d : FrameWindows())
        if (d.Enabling == weAdvancedServer && *d.Button)
            button(d.Button)->setVisible(false);
}

void TfrmMain::ResetToolBars()
{
    TktDBForm *current = CurrentForm();
    const bool as = current && current->g_bPostgresPlus;
    // Three rounds, so the rows settle.
    for (int round = 0; round < 3; ++round) {
        for (TktToolBar *bar : ctlTop->Bands())
            ctlTop->DockBand(bar);
        for (const TBarDef &d : kBars) {
            auto *bar = findChild<TktToolBar *>(QString::fromLatin1(d.Name));
            ctlTop->SetBandBounds(bar, QRect(d.Left, d.Top, designedWidth(d, bar, as), d.Height));
            ctlTop->SetBandVisible(bar, true);
        }
    }
}

void TfrmMain::btnNewClick(QObject *Sender)
{
    try {
        if (cmbDBName->currentIndex() >= 0)
            if (TktDBForm *form = CurrentForm())
                form->actNewExecute(Sender);
    } catch (...) {
    }
}
