// The selected printer with its paper, resolution and unprintable borders, and the
// recorded print job: pages drawn once by a print procedure, then played back onto the
// printer or shown in the preview.
#pragma once

#include "platform/errors.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;
class QPrinter;

// The program's one printer. The system's printers come first in the list; the last
// entry writes a PDF file instead (OutputFileName, asked for when printing).
class TktPrinter {
public:
    TktPrinter();
    ~TktPrinter();

    // The printers to choose from: the system's, then PdfPrinterName().
    static QStringList PrinterNames();
    static QString PdfPrinterName();

    int PrinterIndex() const { return FPrinterIndex; }
    // Another printer starts from its default settings; the same index changes nothing.
    void SetPrinterIndex(int Value);
    QString PrinterName() const;
    bool IsPdf() const;
    int Orientation() const;   // 0 portrait, 1 landscape
    void SetOrientation(int Value);
    // The PDF file the PDF printer writes; empty asks the user when printing.
    QString OutputFileName;

    // Reads the current printer's resolution, paper and borders into the fields below.
    void Refresh();
    // Copies and collation handed to the device for the next job.
    void BeginSetting();
    void EndSetting();
    int Copies = 1;
    bool Collate = false;

    QSize DPI() const { return FDPI; }
    QSize PaperSize() const { return FPaperSize; }
    int LeftMargin() const { return FLeftMargin; }
    int TopMargin() const { return FTopMargin; }
    int RightMargin() const { return FRightMargin; }
    int BottomMargin() const { return FBottomMargin; }
    QSizeF MMPaperSize() const { return FMMPaperSize; }
    double MMLeftMargin() const { return DPIXToMM(FLeftMargin); }
    double MMTopMargin() const { return DPIYToMM(FTopMargin); }
    double MMRightMargin() const { return DPIXToMM(FRightMargin); }
    double MMBottomMargin() const { return DPIYToMM(FBottomMargin); }
    int ScaleFactor() const { return 100; }
    bool SupportColor() const { return FSupportColor; }
    bool SupportCollate() const { return FSupportCollate; }
    bool SupportCopies() const { return FSupportCopies; }
    int MaxCopies() const { return FMaxCopies; }

    int MMToDPIX(double MMValue) const;
    int MMToDPIY(double MMValue) const;
    double DPIXToMM(int DPIValue) const;
    double DPIYToMM(int DPIValue) const;
    double ScreenToPrinterRate() const;
    double PrinterToScreenRate() const;
    // The paper less the margins, a margin never smaller than the unprintable border.
    int GetPrintableWidth(double MMLeftMargin, double MMRightMargin) const;
    int GetPrintableHeight(double MMTopMargin, double MMBottomMargin) const;

    // The framework printer of the current choice.
    QPrinter &Printer();

private:
    void SelectPrinter();

    std::unique_ptr<QPrinter> FPrinter;
    int FPrinterIndex = -1;
    QSize FDPI{600, 600};
    QSize FPaperSize;
    int FLeftMargin = 0, FTopMargin = 0, FRightMargin = 0, FBottomMargin = 0;
    QSizeF FMMPaperSize;
    bool FSupportColor = false, FSupportCollate = false, FSupportCopies = false;
    int FMaxCopies = 999;
};

TktPrinter &GlobalPrinter();

// A call on the print job in the wrong state.
class TktPrintdataError : public EktError {
public:
    using EktError::EktError;
};

// One recorded page: text runs and rectangles in printer dots, played back in order.
class TMetafileEx {
public:
    void AddText(const QPointF &BaseLine, const QString &Text, const QFont &Font);
    // Text centred in Rect on one line.
    void AddCenteredText(const QRectF &Rect, const QString &Text, const QFont &Font);
    // Draws the page with its origin at Origin.
    void Draw(QPainter &Painter, const QPointF &Origin) const;
    // The texts of the page in the order they were drawn (for a reader of the job).
    QStringList Texts() const;

private:
    struct TItem {
        QRectF Rect;     // a centred item's band; else empty, with Rect.topLeft the base line
        QString Text;
        int Font = 0;
    };
    int FontIndex(const QFont &Font);
    QList<TItem> FItems;
    QList<QFont> FFonts;
};

// What a print procedure draws on: the page being recorded, in printer dots.
class TktPrintCanvas {
public:
    QFont Font;
    explicit TktPrintCanvas(TMetafileEx &Page) : FPage(&Page) {}
    TMetafileEx &Page() { return *FPage; }
    void TextOut(const QPointF &BaseLine, const QString &Text) { FPage->AddText(BaseLine, Text, Font); }

private:
    friend class TktPrintdata;
    TMetafileEx *FPage;
};

// The recorded print job.
class TktPrintdata {
public:
    void BeginDoc();
    void NewPage();
    void EndDoc();
    // Throws TktPrintdataError while recording, and the list-index error outside the pages.
    const TMetafileEx &GetPage(int Index) const;
    int PageCount() const { return int(FPages.size()); }
    TktPrintCanvas &Canvas();
    bool Printing() const { return FPrinting; }

private:
    bool FPrinting = false;
    QList<std::shared_ptr<TMetafileEx>> FPages;
    std::unique_ptr<TktPrintCanvas> FCanvas;
};

TktPrintdata &prtData();

// A font of Name and PointSize measured in printer dots (its pixel size follows the
// printer's resolution); an empty or unknown name gives the default font, a size below 1
// ten points.
QFont PrinterFont(const QString &Name, int PointSize, int DPIY);
