// The print dialog, its loop with the preview, and the playing of the recorded pages.
#include "output/fprint.h"

#include "controls/ktdialog.h"
#include "core/ktforms.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/kthhelp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "output/fpreview.h"
#include "output/ktprinter.h"
#include "platform/fonts.h"
#include "platform/safeoutput.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <optional>

// Runs the print dialog in a loop with the preview and plays the recorded pages onto the printer
// or into a PDF. TfrmPrint::ShowWindow drives it: a dialog is filled from GlobalPrinter() and
// PrintOption, and once accepted its choices are written back to both before the print procedure
// records the pages. The button handlers put the next step into PrintState and close the dialog,
// and the loop acts on it. PrintPages then takes copies and range from the dialog's controls,
// turns them into repetitions and a page list with the two free functions, and draws.
int PrintState = 0;

// The first case that fits wins. For two pages in 3 copies, a collating device gets {1, 1};
// collation without its help gives {3, 1}, pages 1 2 1 2 1 2; uncollated copies made by the device
// give {1, 1}; otherwise {1, 3} gives 1 1 1 2 2 2. Where the device makes the copies it must have
// been told their number, which ApplyPrinterSettings does.
TPrintRuns PrintRepetitions(bool SupportCollate, bool SupportCopies, bool Collate, int Copies)
{
    Copies = std::max(1, Copies);
    if (SupportCollate)
        return {1, 1};
    if (Collate)
        return {Copies, 1};
    if (SupportCopies)
        return {1, 1};
    return {1, Copies};
}

// With 5 pages, From 2 and To 0 give the indexes 1 to 4. From 4 and To 2 give an empty list, since
// no page number passes both tests.
QList<int> PagesToPrint(int PageCount, bool All, int From, int To)
{
    QList<int> pages;
    for (int i = 0; i < PageCount; ++i) {
        const int number = i + 1;
        if (!All && ((From > 0 && number < From) || (To > 0 && number > To)))
            continue;
        pages.append(i);
    }
    return pages;
}

namespace {

QSpinBox *marginBox(QWidget *Parent, const char *Name)
{
    auto *box = Named(new QSpinBox(Parent), Name);
    box->setRange(0, 100);
    // A starting value that LoadPrintOptions replaces with the stored margin.
    box->setValue(10);
    return box;
}

} // namespace

TfrmPrint::TfrmPrint(const QString &Title, QWidget *Parent)
    : QDialog(Parent), FTitle(Title)
{
    setObjectName(QStringLiteral("frmPrint"));
    setProperty("HelpContext", 20400);
    setWindowTitle(QStringLiteral("印刷"));
    auto *layout = new QGridLayout(this);

    auto *grpPrinter = Named(new QGroupBox(QStringLiteral(" プリンタ "), this), "grpPrinter");
    auto *printerLayout = new QHBoxLayout(grpPrinter);
    auto *lblPrinterName = Named(new QLabel(QStringLiteral("プリンタ名(&N)"), grpPrinter), "lblPrinterName");
    cmbPrinterName = Named(new QComboBox(grpPrinter), "cmbPrinterName");
    cmbPrinterName->setMinimumWidth(260);
    lblPrinterName->setBuddy(cmbPrinterName);
    btnProperty = Named(new QPushButton(QStringLiteral("プロパティ(&P)..."), grpPrinter), "btnProperty");
    printerLayout->addWidget(lblPrinterName);
    printerLayout->addWidget(cmbPrinterName, 1);
    printerLayout->addWidget(btnProperty);
    layout->addWidget(grpPrinter, 0, 0, 1, 2);

    auto *grpCopies = Named(new QGroupBox(QStringLiteral(" 部数 "), this), "grpCopies");
    auto *copiesLayout = new QGridLayout(grpCopies);
    auto *lblCopies = Named(new QLabel(QStringLiteral("部数(&C)"), grpCopies), "lblCopies");
    txtCopies = Named(new QSpinBox(grpCopies), "txtCopies");
    txtCopies->setRange(1, 999);
    lblCopies->setBuddy(txtCopies);
    chkCollate = Named(new QCheckBox(QStringLiteral("部単位で印刷"), grpCopies), "chkCollate");
    // Copies start at 1, where collating has no meaning; txtCopiesChange enables the box from 2
    // on.
    chkCollate->setEnabled(false);
    copiesLayout->addWidget(lblCopies, 0, 0);
    copiesLayout->addWidget(txtCopies, 0, 1);
    copiesLayout->addWidget(chkCollate, 1, 0, 1, 2);
    layout->addWidget(grpCopies, 1, 0);

    grpOrientation = Named(new QGroupBox(QStringLiteral(" 用紙方向 "), this), "grpOrientation");
    auto *orientationLayout = new QHBoxLayout(grpOrientation);
    rdoPortrait = Named(new QRadioButton(QStringLiteral("縦"), grpOrientation), "rdoPortrait");
    rdoLandscape = Named(new QRadioButton(QStringLiteral("横"), grpOrientation), "rdoLandscape");
    rdoPortrait->setChecked(true);
    orientationLayout->addWidget(rdoPortrait);
    orientationLayout->addWidget(rdoLandscape);
    layout->addWidget(grpOrientation, 1, 1);

    auto *grpMargin = Named(new QGroupBox(QStringLiteral(" 余白(mm) "), this), "grpMargin");
    auto *marginLayout = new QGridLayout(grpMargin);
    txtTopMargin = marginBox(grpMargin, "txtTopMargin");
    txtBottomMargin = marginBox(grpMargin, "txtBottomMargin");
    txtLeftMargin = marginBox(grpMargin, "txtLeftMargin");
    txtRightMargin = marginBox(grpMargin, "txtRightMargin");
    marginLayout->addWidget(Named(new QLabel(QStringLiteral("上"), grpMargin), "lblTopMargin"), 0, 0);
    marginLayout->addWidget(txtTopMargin, 0, 1);
    marginLayout->addWidget(Named(new QLabel(QStringLiteral("下"), grpMargin), "lblBottomMargin"), 0, 2);
    marginLayout->addWidget(txtBottomMargin, 0, 3);
    marginLayout->addWidget(Named(new QLabel(QStringLiteral("左"), grpMargin), "lblLeftMargin"), 1, 0);
    marginLayout->addWidget(txtLeftMargin, 1, 1);
    marginLayout->addWidget(Named(new QLabel(QStringLiteral("右"), grpMargin), "lblRightMargin"), 1, 2);
    marginLayout->addWidget(txtRightMargin, 1, 3);
    layout->addWidget(grpMargin, 2, 0);

    auto *grpRange = Named(new QGroupBox(QStringLiteral(" 印刷範囲 "), this), "grpRange");
    auto *rangeLayout = new QGridLayout(grpRange);
    rdoRangeAll = Named(new QRadioButton(QStringLiteral("すべて(&A)"), grpRange), "rdoRangeAll");
    rdoRangeSelect = Named(new QRadioButton(QStringLiteral("ページ指定(&G)"), grpRange), "rdoRangeSelect");
    rdoRangeAll->setChecked(true);
    txtRangeFrom = Named(new QLineEdit(grpRange), "txtRangeFrom");
    txtRangeTo = Named(new QLineEdit(grpRange), "txtRangeTo");
    lblRange = Named(new QLabel(QStringLiteral("～"), grpRange), "lblRange");
    for (QLineEdit *edit : {txtRangeFrom, txtRangeTo}) {
        // An empty field and 0 both reach PagesToPrint as 0, which leaves that end of the range
        // open.
        edit->setValidator(new QIntValidator(0, 99999, edit));
        edit->setEnabled(false);
    }
    lblRange->setEnabled(false);
    rangeLayout->addWidget(rdoRangeAll, 0, 0, 1, 3);
    rangeLayout->addWidget(rdoRangeSelect, 1, 0, 1, 3);
    rangeLayout->addWidget(txtRangeFrom, 2, 0);
    rangeLayout->addWidget(lblRange, 2, 1);
    rangeLayout->addWidget(txtRangeTo, 2, 2);
    layout->addWidget(grpRange, 2, 1);

    auto *grpFont = Named(new QGroupBox(QStringLiteral(" フォント "), this), "grpFont");
    auto *fontLayout = new QGridLayout(grpFont);
    lstFontName = Named(new QListWidget(grpFont), "lstFontName");
    lstFontName->setSortingEnabled(true);
    txtFontSize = Named(new QLineEdit(grpFont), "txtFontSize");
    txtFontSize->setMaxLength(3);
    txtFontSize->setValidator(new QIntValidator(1, 999, txtFontSize));
    txtFontSize->setMaximumWidth(60);
    fontLayout->addWidget(lstFontName, 0, 0, 1, 3);
    fontLayout->addWidget(Named(new QLabel(QStringLiteral("サイズ"), grpFont), "lblFontSize1"), 1, 0);
    fontLayout->addWidget(txtFontSize, 1, 1);
    fontLayout->addWidget(Named(new QLabel(QStringLiteral("pt."), grpFont), "lblFontSize2"), 1, 2);
    layout->addWidget(grpFont, 3, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    btnOk = Named(new QPushButton(QStringLiteral("印刷"), this), "btnOk");
    btnOk->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral("キャンセル"), this), "btnCancel");
    btnPreview = Named(new QPushButton(QStringLiteral("プレビュー"), this), "btnPreview");
    btnHelp = Named(new QPushButton(QStringLiteral("ヘルプ"), this), "btnHelp");
    buttons->addStretch();
    for (QPushButton *b : {btnOk, btnCancel, btnPreview, btnHelp})
        buttons->addWidget(b);
    layout->addLayout(buttons, 4, 0, 1, 2);

    connect(btnOk, &QPushButton::clicked, this, &TfrmPrint::btnOkClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmPrint::btnPreviewClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(20400); });
    connect(btnProperty, &QPushButton::clicked, this, &TfrmPrint::btnPropertyClick);
    // The activated signal comes from the user's choice alone, so the setCurrentIndex in
    // ApplyPrinter does not call back into it.
    connect(cmbPrinterName, &QComboBox::activated, this, &TfrmPrint::cmbPrinterNameSelect);
    connect(txtCopies, &QSpinBox::valueChanged, this, &TfrmPrint::txtCopiesChange);
    // The clicked signal is not sent by setChecked, so loading the options or returning from the
    // page setup dialog does not run grpOrientationClick.
    connect(rdoPortrait, &QRadioButton::clicked, this, &TfrmPrint::grpOrientationClick);
    connect(rdoLandscape, &QRadioButton::clicked, this, &TfrmPrint::grpOrientationClick);
    // One connection is enough: the two range buttons exclude each other, so this one toggles
    // whichever of them is chosen.
    connect(rdoRangeAll, &QRadioButton::toggled, this, &TfrmPrint::rdoRangeAllClick);

    lstFontName->addItems(QFontDatabase::families());
    cmbPrinterName->addItems(TktPrinter::PrinterNames());
    // The entry must be chosen before ApplyPrinter, which takes the printer from this box.
    cmbPrinterName->setCurrentIndex(GlobalPrinter().PrinterIndex());
    ApplyPrinter();
    LoadPrintOptions();
}

// A state of 1 opens the dialog. Printing leaves it at 1, so the pages go out and the loop ends
// with 0. The preview button makes it 2, so the next pass records the pages and previews them;
// printing from there gives 1 and the dialog again, leaving it gives 0.
void TfrmPrint::ShowWindow(const QString &Title, const TPrintProc &PrintProc)
{
    if (!PrintProc)
        return;
    PrintState = 1;
    while (PrintState != 0) {
        if (PrintState == 1) {
            // Each pass makes a new dialog, so what carries over from the last one is what
            // PrintOption and the printer hold. Copies, collation and page range start again from
            // their defaults.
            TfrmPrint dialog(Title, frmMain);
            // Cleared before the dialog runs, so cancelling or closing it ends the loop;
            // btnOkClick and btnPreviewClick set it again.
            PrintState = 0;
            if (ExecModal(dialog) == mrOK) {
                // Printer and options are stored before either branch calls PrintProc, so the
                // pages are recorded with the new orientation, margins and font.
                dialog.ApplyPrinterSettings();
                dialog.SavePrintOptions();
                if (PrintState == 1) {
                    // The pages are recorded again even after a preview, because the options may
                    // have changed in the dialog since.
                    PrintProc();
                    dialog.PrintPages();
                    PrintState = 0;
                }
            }
        } else {
            // The dialog of the previous pass is already destroyed here, so it does not stand
            // beside the preview.
            PrintProc();
            PrintState = TfrmPreview::ShowWindow() ? 1 : 0;
        }
    }
}

// Makes the printer in the box the current one and fits the copies field to it. Called at start,
// on a change of printer, before the page setup dialog and when the dialog is accepted.
void TfrmPrint::ApplyPrinter()
{
    TktPrinter &printer = GlobalPrinter();
    printer.SetPrinterIndex(cmbPrinterName->currentIndex());
    printer.Refresh();
    // The index is read back, so the box shows the printer that is really in use.
    cmbPrinterName->setCurrentIndex(printer.PrinterIndex());
    // Narrowing the range also cuts the value: 50 copies become 9 on a printer that allows 9.
    txtCopies->setRange(1, printer.MaxCopies());
    txtCopies->setEnabled(printer.MaxCopies() != 1);
}

void TfrmPrint::LoadPrintOptions()
{
    (PrintOption.Orientation == 1 ? rdoLandscape : rdoPortrait)->setChecked(true);
    txtTopMargin->setValue(PrintOption.MMTopMargin);
    txtBottomMargin->setValue(PrintOption.MMBottomMargin);
    txtLeftMargin->setValue(PrintOption.MMLeftMargin);
    txtRightMargin->setValue(PrintOption.MMRightMargin);
    // The stored name may be a Windows font name: the font it stands for is chosen.
    QList<QListWidgetItem *> found;
    for (const QString &name : {PrintOption.FontName, MapFontFamily(PrintOption.FontName)}) {
        // This match ignores case. The stored name is tried first, and the mapped one only when it
        // is not in the list.
        found = lstFontName->findItems(name, Qt::MatchFixedString);
        if (!found.isEmpty())
            break;
    }
    lstFontName->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    if (!found.isEmpty())
        lstFontName->scrollToItem(found.first());
    txtFontSize->setText(QString::number(PrintOption.FontSize));
}

void TfrmPrint::ApplyPrinterSettings()
{
    // The printer must be chosen first, so that orientation and copies are set on the right one.
    ApplyPrinter();
    TktPrinter &printer = GlobalPrinter();
    printer.SetOrientation(rdoLandscape->isChecked() ? 1 : 0);
    printer.BeginSetting();
    // EndSetting closes the block on every way out, after Collate and Copies have been assigned.
    const auto end = qScopeGuard([&printer] { printer.EndSetting(); });
    printer.Collate = chkCollate->isChecked();
    // When the device cannot collate, PrintPages repeats the whole job itself, so the device has
    // to stay at one copy: 3 copies would otherwise come out as 3 runs of 3.
    printer.Copies = printer.Collate && !printer.SupportCollate() ? 1 : txtCopies->value();
}

void TfrmPrint::SavePrintOptions()
{
    PrintOption.Orientation = rdoLandscape->isChecked() ? 1 : 0;
    PrintOption.MMTopMargin = txtTopMargin->value();
    PrintOption.MMBottomMargin = txtBottomMargin->value();
    PrintOption.MMLeftMargin = txtLeftMargin->value();
    PrintOption.MMRightMargin = txtRightMargin->value();
    // No font chosen: the default font prints rather than nothing.
    const QListWidgetItem *font = lstFontName->currentItem();
    // An item can be current without being selected, so both are tested.
    PrintOption.FontName = font && font->isSelected() ? font->text() : DefaultFontName();
    bool ok = false;
    const int size = txtFontSize->text().toInt(&ok);
    // An empty field, or 0, gives 10 points.
    PrintOption.FontSize = ok && size > 0 ? size : 10;
}

// Refuses more copies than the printer allows and leaves the dialog open with the field focused.
// ShowWindow reads PrintState after the dialog ends, so it is set before done.
void TfrmPrint::btnOkClick()
{
    if (txtCopies->value() > GlobalPrinter().MaxCopies()) {
        txtCopies->setFocus();
        ShowMessageBox(QStringLiteral("印刷部数の値を小さくして下さい。"), MB_OK | MB_ICONWARNING);
        return;
    }
    PrintState = 1;
    done(mrOK);
}

void TfrmPrint::btnPreviewClick()
{
    // The preview also ends with mrOK, so ShowWindow stores the settings as it does for printing;
    // the 2 alone sends the loop on to the preview.
    PrintState = 2;
    done(mrOK);
}

// The page setup dialog works on the same QPrinter that prints. The orientation chosen here is
// therefore handed over before it opens and read back once it is accepted; after a cancel the
// radio buttons stay as they were.
void TfrmPrint::btnPropertyClick()
{
    ApplyPrinter();
    TktPrinter &printer = GlobalPrinter();
    printer.SetOrientation(rdoLandscape->isChecked() ? 1 : 0);
    QPageSetupDialog dialog(&printer.Printer(), this);
    dialog.setObjectName(QStringLiteral("dlgPrinterSetup"));
    if (dialog.exec() == QDialog::Accepted) {
        printer.Refresh();
        (printer.Orientation() == 1 ? rdoLandscape : rdoPortrait)->setChecked(true);
    }
}

void TfrmPrint::cmbPrinterNameSelect()
{
    ApplyPrinter();
}

void TfrmPrint::txtCopiesChange()
{
    // A checked box keeps its mark while disabled. That does no harm with one copy, where
    // PrintRepetitions gives {1, 1} in every case.
    chkCollate->setEnabled(txtCopies->value() > 1);
}

void TfrmPrint::grpOrientationClick()
{
    // The shared printer takes the orientation at once, before the dialog is accepted.
    GlobalPrinter().SetOrientation(rdoLandscape->isChecked() ? 1 : 0);
    GlobalPrinter().Refresh();
}

void TfrmPrint::rdoRangeAllClick()
{
    // By the time the signal arrives the other button already has its new state, so reading it
    // works in both directions.
    const bool select = rdoRangeSelect->isChecked();
    txtRangeFrom->setEnabled(select);
    txtRangeTo->setEnabled(select);
    lblRange->setEnabled(select);
}

// Expects the pages to be recorded and ApplyPrinterSettings to have run. For a PDF the order is
// fixed: choose the target, point the device at the temporary file, draw, end the painter, then
// commit.
void TfrmPrint::PrintPages()
{
    TktPrinter &printer = GlobalPrinter();
    QPrinter &device = printer.Printer();
    // Stays empty for a real printer. It is declared before the painter, so on an exception the
    // painter is destroyed first and has let go of the file.
    std::optional<TSafeOutput> pdf;
    if (printer.IsPdf()) {
        QString file = printer.OutputFileName;
        // A file name already set on the printer skips the question.
        if (file.isEmpty()) {
            file = AskOutputFileName(this, DocDir + StripFileNameChars(FTitle) + QStringLiteral(".pdf"),
                                     QStringLiteral("PDFファイル(*.pdf)|*.pdf"), QString(), QStringLiteral("pdf"));
            if (file.isEmpty())
                return;
        }
        // The pages go to a file beside the target, which replaces it once they are all
        // out (or as many as the user let out before Esc): a failed job keeps the old file.
        try {
            pdf.emplace(file);
        } catch (const EFileError &) {
            throw EktError(QStringLiteral("%1 に書き込めません。").arg(file));
        }
        // This has to come before painter.begin, which opens the output.
        device.setOutputFileName(pdf->TempName());
    }
    // Set after the file question, so that dialog keeps the normal cursor. The guard below resets
    // cursor and status message on every return and exception.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] {
        QGuiApplication::restoreOverrideCursor();
        if (frmMain)
            frmMain->SetDefMessage();
    });
    printer.Refresh();
    // The same margins as in TfrmPreview::RenderPage, without the 50 dots by which the sheet is
    // shifted there.
    const QPointF offset(std::max(printer.MMToDPIX(PrintOption.MMLeftMargin), printer.LeftMargin()),
                         std::max(printer.MMToDPIY(PrintOption.MMTopMargin), printer.TopMargin()));
    const TPrintRuns runs = PrintRepetitions(printer.SupportCollate(), printer.SupportCopies(),
                                             chkCollate->isChecked(), txtCopies->value());
    // The range fields keep their text while disabled; the All flag makes PagesToPrint ignore
    // them.
    const QList<int> pages = PagesToPrint(prtData().PageCount(), rdoRangeAll->isChecked(),
                                          txtRangeFrom->text().toInt(), txtRangeTo->text().toInt());
    device.setDocName(QStringLiteral("KVQ22R - ") + FTitle);
    // Messages name the file the user chose, not the temporary one.
    const QString target = pdf ? pdf->Target() : printer.PrinterName();
    QPainter painter;
    if (!painter.begin(&device))
        throw EktError(printer.IsPdf() ? QStringLiteral("%1 に書き込めません。").arg(target)
                                       : QStringLiteral("プリンタ %1 に印刷できません。").arg(target));
    // 3 pages in 2 job runs with 1 repeat make 6. An empty page list makes 0, and the loops then
    // draw nothing.
    const int total = int(pages.size()) * runs.JobRuns * runs.PageRepeats;
    int sent = 0;
    bool stopped = false;
    for (int run = 0; run < runs.JobRuns && !stopped; ++run) {
        for (const int page : pages) {
            for (int repeat = 0; repeat < runs.PageRepeats; ++repeat) {
                // The painter opens the first page itself, so a new page is asked for before every
                // later one. Asking after each drawing instead would leave a blank page at the
                // end.
                if (sent > 0 && !device.newPage()) {
                    painter.end();
                    throw EktError(QStringLiteral("プリンタ %1 への出力に失敗しました。%2 ページを出力しました。")
                                       .arg(target).arg(sent));
                }
                prtData().GetPage(page).Draw(painter, offset);
                ++sent;
                if (frmMain)
                    frmMain->SetLoopMessage(sent, total);
                // Esc is not asked for after the last page, so a complete job is not reported as
                // interrupted.
                if (sent < total && IsEscapePressed()) {
                    stopped = true;
                    // This leaves just the repeat loop; the stopped flag ends the page loop and
                    // the job runs.
                    break;
                }
            }
            if (stopped)
                break;
        }
    }
    // Ending the painter finishes the output. A failure throws before Commit, so an existing
    // target file is left alone.
    if (!painter.end())
        throw EktError(printer.IsPdf() ? QStringLiteral("%1 に書き込めません。").arg(target)
                                       : QStringLiteral("プリンタ %1 に印刷できません。").arg(target));
    // Also reached after Esc, so the pages drawn up to then become the file.
    if (pdf)
        pdf->Commit();
    if (stopped)
        ShowMessageBox(QStringLiteral("印刷を中断しました。%1 / %2 ページを出力しました。").arg(sent).arg(total),
                       MB_OK | MB_ICONINFORMATION);
}
