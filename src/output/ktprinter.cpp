// The printer wrapper over Qt's printer and the recorded job of display-list pages.
#include "output/ktprinter.h"

#include "core/ktoptions.h"
#include "platform/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

#include <cmath>

namespace {

// Device coordinates of a PDF page: fine enough that measured text widths do not drift.
constexpr int kPdfResolution = 600;

// nearbyint uses the current rounding mode, by default nearest with ties to even: 2.5 gives 2 and
// 3.5 gives 4.
int roundHalfEven(double Value)
{
    return int(std::nearbyint(Value));
}

double screenDpi()
{
    // primaryScreen() is null when no screen is connected; the 96 below then stands in, so the
    // rate functions still have a divisor.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

} // namespace

TktPrinter::TktPrinter()
{
    const QStringList names = PrinterNames();
    const QString preferred = QPrinterInfo::defaultPrinterName();
    const qsizetype index = names.indexOf(preferred);
    // PrinterNames() ends with the PDF entry, so size - 1 selects it when there is no default
    // printer or it is not listed. With two system printers the list has three names and the
    // fallback is index 2.
    FPrinterIndex = index >= 0 && !preferred.isEmpty() ? int(index) : int(names.size()) - 1;
    SelectPrinter();
}

TktPrinter::~TktPrinter() = default;

QStringList TktPrinter::PrinterNames()
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    names.append(PdfPrinterName());
    return names;
}

QString TktPrinter::PdfPrinterName()
{
    return QStringLiteral("PDFファイル");
}

void TktPrinter::SetPrinterIndex(int Value)
{
    // The early return for an unchanged index keeps the current QPrinter and the settings made on
    // it; SelectPrinter() would replace both.
    if (Value == FPrinterIndex || Value < 0 || Value >= PrinterNames().size())
        return;
    FPrinterIndex = Value;
    SelectPrinter();
}

QString TktPrinter::PrinterName() const
{
    // The system is asked again on each call, so the index is checked against the present list; if
    // printers have gone and it no longer fits, the name is empty.
    const QStringList names = PrinterNames();
    return FPrinterIndex >= 0 && FPrinterIndex < names.size() ? names.at(FPrinterIndex) : QString();
}

bool TktPrinter::IsPdf() const
{
    return FPrinter->outputFormat() == QPrinter::PdfFormat;
}

void TktPrinter::SelectPrinter()
{
    // Read before FPrinter is replaced, so the orientation carries over to the new printer. The
    // constructor's call has no printer yet and starts in portrait.
    const int orientation = FPrinter ? Orientation() : 0;
    const QStringList names = PrinterNames();
    // The comparison is >= rather than == because the list may have shrunk since the index was
    // chosen; such an index gets the PDF printer instead of reading past the end of names.
    if (FPrinterIndex >= names.size() - 1) {
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        FPrinter->setOutputFormat(QPrinter::PdfFormat);
        FPrinter->setResolution(kPdfResolution);
        FPrinter->setPageSize(QPageSize(QPageSize::A4));
    } else {
        FPrinter = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(names.at(FPrinterIndex)),
                                              QPrinter::HighResolution);
    }
    // Coordinates start at the paper's edge; the unprintable border is kept by the offsets.
    FPrinter->setFullPage(true);
    // The orientation goes in before Refresh(), which takes the paper size from the page layout,
    // where landscape swaps width and height.
    SetOrientation(orientation);
    Refresh();
}

int TktPrinter::Orientation() const
{
    return FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
}

void TktPrinter::SetOrientation(int Value)
{
    // Values other than 1 mean portrait. The paper size and borders held in the fields keep their
    // old values until Refresh() runs.
    FPrinter->setPageOrientation(Value == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

QPrinter &TktPrinter::Printer()
{
    return *FPrinter;
}

void TktPrinter::Refresh()
{
    const int dpi = FPrinter->resolution() > 0 ? FPrinter->resolution() : kPdfResolution;
    FDPI = QSize(dpi, dpi);
    // pageLayout() returns a copy, so the change of units below does not reach the printer.
    QPageLayout layout = FPrinter->pageLayout();
    FPaperSize = layout.fullRectPixels(dpi).size();
    // minimumMargins() answers in the layout's units, and dots() divides by 72, so the units must
    // be points before the borders are read.
    layout.setUnits(QPageLayout::Point);
    const QMarginsF border = IsPdf() ? QMarginsF() : layout.minimumMargins();
    // A border of 12 points at 600 dpi becomes 12 * 600 / 72 = 100 dots.
    const auto dots = [dpi](double Points) { return roundHalfEven(Points * dpi / 72.0); };
    FLeftMargin = dots(border.left());
    FTopMargin = dots(border.top());
    FRightMargin = dots(border.right());
    FBottomMargin = dots(border.bottom());
    // The conversions divide by FDPI, so this has to follow the assignments of FDPI and FPaperSize
    // above.
    FMMPaperSize = QSizeF(DPIXToMM(FPaperSize.width()), DPIYToMM(FPaperSize.height()));
    FSupportColor = true;
    FSupportCopies = FPrinter->supportsMultipleCopies();
    FSupportCollate = FSupportCopies;
    FMaxCopies = 999;
}

void TktPrinter::BeginSetting()
{
}

void TktPrinter::EndSetting()
{
    // The device gets at least one copy, even when Copies is 0 or negative, and exactly one when
    // it cannot repeat pages itself.
    FPrinter->setCopyCount(FSupportCopies ? std::max(1, Copies) : 1);
    FPrinter->setCollateCopies(FSupportCollate && Collate);
}

int TktPrinter::MMToDPIX(double MMValue) const
{
    // At 600 dpi, 10 mm is 600 * 10 / 25.4 = 236.2, so 236 dots. Converting back gives about 9.99
    // mm: a round trip can lose up to half a dot.
    return roundHalfEven(FDPI.width() * MMValue / 25.4);
}

int TktPrinter::MMToDPIY(double MMValue) const
{
    return roundHalfEven(FDPI.height() * MMValue / 25.4);
}

double TktPrinter::DPIXToMM(int DPIValue) const
{
    return double(DPIValue) / FDPI.width() * 25.4;
}

double TktPrinter::DPIYToMM(int DPIValue) const
{
    return double(DPIValue) / FDPI.height() * 25.4;
}

double TktPrinter::ScreenToPrinterRate() const
{
    // With a 600 dpi printer and a 96 dpi screen this is 6.25, and PrinterToScreenRate() is its
    // inverse, 0.16.
    return FDPI.height() / screenDpi();
}

double TktPrinter::PrinterToScreenRate() const
{
    return screenDpi() / FDPI.height();
}

int TktPrinter::GetPrintableWidth(double MMLeftMargin, double MMRightMargin) const
{
    // Each side is compared on its own. With borders of 100 dots at 600 dpi, a 10 mm margin counts
    // as its 236 dots, but a 2 mm margin (47 dots) is raised to 100.
    return FPaperSize.width() - std::max(MMToDPIX(MMLeftMargin), FLeftMargin)
           - std::max(MMToDPIX(MMRightMargin), FRightMargin);
}

int TktPrinter::GetPrintableHeight(double MMTopMargin, double MMBottomMargin) const
{
    return FPaperSize.height() - std::max(MMToDPIY(MMTopMargin), FTopMargin)
           - std::max(MMToDPIY(MMBottomMargin), FBottomMargin);
}

TktPrinter &GlobalPrinter()
{
    // Built on the first call, which must come after the application object exists, because the
    // constructor queries the printers and creates a QPrinter.
    static TktPrinter printer;
    return printer;
}

// ---- Recorded pages

int TMetafileEx::FontIndex(const QFont &Font)
{
    // Consecutive items in the newest font match here without a search. Fonts are only ever
    // appended, so the indices stored in earlier items stay valid.
    if (!FFonts.isEmpty() && FFonts.last() == Font)
        return int(FFonts.size()) - 1;
    const qsizetype found = FFonts.indexOf(Font);
    if (found >= 0)
        return int(found);
    FFonts.append(Font);
    return int(FFonts.size()) - 1;
}

void TMetafileEx::AddText(const QPointF &BaseLine, const QString &Text, const QFont &Font)
{
    // The empty size marks this as base-line text; Draw() tells the two kinds of item apart by it
    // alone.
    FItems.append({QRectF(BaseLine, QSizeF()), Text, FontIndex(Font)});
}

void TMetafileEx::AddCenteredText(const QRectF &Rect, const QString &Text, const QFont &Font)
{
    // Rect needs a positive width and height; otherwise Draw() takes its top left corner as a base
    // line and does not centre.
    FItems.append({Rect, Text, FontIndex(Font)});
}

void TMetafileEx::Draw(QPainter &Painter, const QPointF &Origin) const
{
    Painter.save();
    Painter.setClipping(false);
    Painter.translate(Origin);
    // -1 equals no font index, so the first item sets its font; after that the painter's font
    // changes only when the index does.
    int current = -1;
    for (const TItem &item : FItems) {
        if (item.Font != current) {
            Painter.setFont(FFonts.at(item.Font));
            current = item.Font;
        }
        if (item.Rect.isEmpty())
            Painter.drawText(item.Rect.topLeft(), item.Text);
        else
            Painter.drawText(item.Rect, Qt::AlignCenter | Qt::TextSingleLine, item.Text);
    }
    Painter.restore();
}

QStringList TMetafileEx::Texts() const
{
    QStringList texts;
    texts.reserve(FItems.size());
    for (const TItem &item : FItems)
        texts.append(item.Text);
    return texts;
}

// ---- The job

void TktPrintdata::BeginDoc()
{
    if (FPrinting)
        throw TktPrintdataError(QStringLiteral("既に印刷が開始されています。"));
    FPages.clear();
    FCanvas.reset();
    // Set before NewPage(), which throws while no job is running. The canvas was dropped above, so
    // the new job starts with the default font and not the last one used.
    FPrinting = true;
    NewPage();
}

void TktPrintdata::NewPage()
{
    if (!FPrinting)
        throw TktPrintdataError(QStringLiteral("印刷が開始されていません。"));
    FPages.append(std::make_shared<TMetafileEx>());
    if (FCanvas) {
        // The canvas object survives the page change, so a reference from Canvas() and its Font
        // stay valid and only the target page moves. The raw pointer holds even when the list
        // grows, as that moves the shared pointers and not the pages.
        FCanvas->FPage = FPages.last().get();
    } else {
        FCanvas = std::make_unique<TktPrintCanvas>(*FPages.last());
        // 9 points at 600 dpi is 9 * 600 / 72 = 75 pixels.
        FCanvas->Font = PrinterFont(DefaultFontName(), 9, GlobalPrinter().DPI().height());
    }
}

void TktPrintdata::EndDoc()
{
    if (!FPrinting)
        throw TktPrintdataError(QStringLiteral("印刷が開始されていません。"));
    // References obtained from Canvas() end here; the pages stay for GetPage() until the next
    // BeginDoc() clears them.
    FCanvas.reset();
    FPrinting = false;
}

const TMetafileEx &TktPrintdata::GetPage(int Index) const
{
    if (FPrinting)
        throw TktPrintdataError(QStringLiteral("印刷が完了していません。"));
    if (Index < 0 || Index >= FPages.size())
        throw EktError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(Index));
    return *FPages.at(Index);
}

TktPrintCanvas &TktPrintdata::Canvas()
{
    if (!FPrinting)
        throw TktPrintdataError(QStringLiteral("印刷が開始されていません。"));
    return *FCanvas;
}

TktPrintdata &prtData()
{
    static TktPrintdata data;
    return data;
}

QFont PrinterFont(const QString &Name, int PointSize, int DPIY)
{
    // No font chosen, or one this system does not have: the default font prints.
    QString family = MapFontFamily(Name);
    if (family.isEmpty() || !QFontDatabase::hasFamily(family))
        family = MapFontFamily(DefaultFontName());
    QFont font(family);
    // 10 points at 600 dpi is 83.3, so 83 pixels. The lower limit of 1 is there because Qt does
    // not accept a pixel size of 0.
    font.setPixelSize(std::max(1, roundHalfEven((PointSize > 0 ? PointSize : 10) * DPIY / 72.0)));
    // Text is laid out with the widths measured here and placed at these positions on the
    // printer: hinting for the screen must not change them.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Kerning would make the width of a run depend on which characters stand next to each other.
    font.setKerning(false);
    return font;
}
