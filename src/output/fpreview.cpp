// The preview window over the recorded print job.
#include "output/fpreview.h"

#include "core/fmain.h"
#include "core/ktforms.h"
#include "core/ktimages.h"
#include "core/ktoptions.h"
#include "output/ktprinter.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shows the recorded job page by page in a modal dialog and reports whether the user asked to
// print. The static ShowWindow creates the dialog, draws the first page before it opens and turns
// the result code into a bool. Paging and zooming change FPage or FRate and call ShowPage, which
// renders the page again into the label and then enables the actions that still apply. RenderPage
// takes page and rate as arguments and needs no dialog, but it reads prtData(), GlobalPrinter()
// and PrintOption, so the job must be recorded and the printer and margins set beforehand.
struct TActionDef {
    const char *Name;
    const char *Caption;
    const char *Hint;
    int Image;
};

// The constructor pairs these entries by position with its targets array, so both must keep the
// same order.
const TActionDef kActions[] = {
    {"actPrint", "印刷(&P)", "印刷|ダイアグラムを印刷します。", 98},
    {"actPrevPage", "前頁(&R)", "前頁|前のページを表示します。", 32},
    {"actNextPage", "次頁(&N)", "次頁|次のページを表示します。", 33},
    {"actZoomUp", "拡大(&U)", "拡大|印刷イメージを拡大します。", 100},
    {"actZoomDown", "縮小(&D)", "縮小|印刷イメージを縮小します。", 101},
    {"actExit", "終了(&X)", "終了|プレビュー画面を閉じます。", 42},
};

constexpr double kMinRate = 0.5;
constexpr double kMaxRate = 2.0;
// The limits and the step are exact in binary, so stepping from 1.0 lands precisely on 2.0 after
// four steps and on 0.5 after two, and the comparisons with the limits hold.
constexpr double kRateStep = 0.25;

} // namespace

TfrmPreview::TfrmPreview(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction **targets[] = {&actPrint, &actPrevPage, &actNextPage, &actZoomUp, &actZoomDown, &actExit};
    for (int i = 0; i < 6; ++i) {
        const TActionDef &d = kActions[i];
        auto *action = new QAction(QString::fromUtf8(d.Caption), this);
        action->setObjectName(QString::fromLatin1(d.Name));
        const QString hint = QString::fromUtf8(d.Hint);
        // The hint is split at the bar: the part before it becomes the tooltip, the rest the
        // status bar text.
        action->setToolTip(hint.section(u'|', 0, 0));
        action->setStatusTip(hint.section(u'|', 1));
        if (frmMain)
            action->setIcon(frmMain->imgMain->Icon(d.Image));
        tolCmd->addAction(action);
        // The tool bar makes the button itself; it is named after its action with the first three
        // letters replaced, so actPrint gives btnPrint.
        if (auto *button = qobject_cast<QToolButton *>(tolCmd->widgetForAction(action)))
            button->setObjectName(QStringLiteral("btn") + QString::fromLatin1(d.Name).mid(3));
        *targets[i] = action;
    }
    WidenToolButtons(tolCmd);
    if (frmMain)
        setWindowIcon(frmMain->imgMain->Icon(99));
    connect(actPrint, &QAction::triggered, this, &TfrmPreview::actPrintExecute);
    connect(actPrevPage, &QAction::triggered, this, &TfrmPreview::actPrevPageExecute);
    connect(actNextPage, &QAction::triggered, this, &TfrmPreview::actNextPageExecute);
    connect(actZoomUp, &QAction::triggered, this, &TfrmPreview::actZoomUpExecute);
    connect(actZoomDown, &QAction::triggered, this, &TfrmPreview::actZoomDownExecute);
    connect(actExit, &QAction::triggered, this, &TfrmPreview::actExitExecute);
    layout->addWidget(tolCmd);
    scrPreview = new QScrollArea(this);
    scrPreview->setObjectName(QStringLiteral("scrPreview"));
    scrPreview->setBackgroundRole(QPalette::Dark);
    scrPreview->setAlignment(Qt::AlignCenter);
    imgPreview = new QLabel(scrPreview);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    scrPreview->setWidget(imgPreview);
    layout->addWidget(scrPreview, 1);
    resize(900, 1000);
}

// Only the print action ends with mrOK; the exit action gives mrCancel and closing the window
// gives 0, and both return false.
bool TfrmPreview::ShowWindow()
{
    TfrmPreview preview(frmMain);
    preview.ShowPage();
    // Read before hiding, so a frame that was already hidden is not shown afterwards.
    const bool frameShown = frmMain && frmMain->isVisible();
    if (frmMain) {
        preview.setGeometry(frmMain->geometry());
        preview.setWindowState(frmMain->windowState());
        if (frameShown)
            frmMain->hide();
    }
    // The guard brings the frame back on an exception too.
    const auto showFrame = qScopeGuard([frameShown] {
        if (frameShown)
            frmMain->show();
    });
    return preview.exec() == mrOK;
}

// An Index outside the job, as with an empty job, gives the blank sheet.
QImage TfrmPreview::RenderPage(int Index, double Rate)
{
    TktPrinter &printer = GlobalPrinter();
    printer.Refresh();
    const QSize paper = printer.PaperSize();
    const double scale = printer.PrinterToScreenRate() * Rate;
    // The sheet at (50, 50) printer dots, its shadow at (100, 100), on a silver ground.
    const QSize size(qRound((paper.width() + 150) * scale), qRound((paper.height() + 150) * scale));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From here on coordinates are printer dots. A paper 4960 dots wide makes the image 5110 dots
    // wide: the shadow ends at 5060, which leaves 50 dots of ground as on the left.
    painter.scale(scale, scale);
    painter.fillRect(QRect(QPoint(100, 100), paper), QColor(128, 128, 128));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(QPoint(50, 50), paper));
    // The larger of the chosen margin and the printer's own counts, as in TfrmPrint::PrintPages;
    // the 50 added is the position of the sheet in the image.
    const QPointF offset(std::max(printer.MMToDPIX(PrintOption.MMLeftMargin), printer.LeftMargin()) + 50,
                         std::max(printer.MMToDPIY(PrintOption.MMTopMargin), printer.TopMargin()) + 50);
    if (Index >= 1 && Index <= prtData().PageCount()) {
        painter.setPen(Qt::black);
        prtData().GetPage(Index - 1).Draw(painter, offset);
    }
    return image;
}

void TfrmPreview::ShowPage()
{
    imgPreview->setPixmap(QPixmap::fromImage(RenderPage(FPage, FRate)));
    // The scroll area does not resize its widget by default, so the label must take the size of
    // the new pixmap for the scroll range to follow the zoom.
    imgPreview->adjustSize();
    UpdateActions();
}

void TfrmPreview::UpdateActions()
{
    actPrevPage->setEnabled(FPage > 1);
    actNextPage->setEnabled(FPage < prtData().PageCount());
    actZoomUp->setEnabled(FRate < kMaxRate);
    actZoomDown->setEnabled(FRate > kMinRate);
}

void TfrmPreview::actPrintExecute()
{
    // Nothing is printed here: the loop in TfrmPrint::ShowWindow answers the true result by
    // opening the print dialog again.
    done(mrOK);
}

void TfrmPreview::actNextPageExecute()
{
    if (FPage >= prtData().PageCount())
        return;
    ++FPage;
    ShowPage();
}

void TfrmPreview::actPrevPageExecute()
{
    if (FPage <= 1)
        return;
    --FPage;
    ShowPage();
}

void TfrmPreview::actZoomUpExecute()
{
    if (FRate >= kMaxRate)
        return;
    FRate += kRateStep;
    ShowPage();
}

void TfrmPreview::actZoomDownExecute()
{
    if (FRate <= kMinRate)
        return;
    FRate -= kRateStep;
    ShowPage();
}

void TfrmPreview::actExitExecute()
{
    done(mrCancel);
}
