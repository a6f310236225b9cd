// The printer's conversions and printable area, and the states of the recorded job.
#include "output/ktprinter.h"

#include "pdfread.h"
#include "support/qtprint.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

class PrinterTest : public ::testing::Test {
protected:
    // Runs before each test of this class, so each starts with the global printer set to PDF. The
    // numbers below depend on its 600 dots per inch.
    void SetUp() override { pdfread::printToPdf(QString()); }
};

TEST_F(PrinterTest, PdfPrinterIsTheLastChoiceWithA4PaperAndNoBorder)
{
    TktPrinter &p = GlobalPrinter();
    EXPECT_EQ(TktPrinter::PrinterNames().last(), TktPrinter::PdfPrinterName());
    EXPECT_TRUE(p.IsPdf());
    EXPECT_EQ(p.DPI(), QSize(600, 600));
    // Paper is measured in whole dots, so its size in millimetres is not exact. A dot is about
    // 0.042 mm, which makes 0.2 mm a little under five dots.
    EXPECT_NEAR(p.MMPaperSize().width(), 210.0, 0.2);
    EXPECT_NEAR(p.MMPaperSize().height(), 297.0, 0.2);
    EXPECT_EQ(p.LeftMargin(), 0);
    EXPECT_EQ(p.MaxCopies(), 999);
    EXPECT_EQ(p.ScaleFactor(), 100);
    p.SetOrientation(1);
    p.Refresh();
    EXPECT_NEAR(p.MMPaperSize().width(), 297.0, 0.2);
    // The printer is shared by the whole program, so portrait is put back, with the Refresh that
    // makes it count.
    p.SetOrientation(0);
    p.Refresh();
}

TEST_F(PrinterTest, ConversionsRoundHalvesToEven)
{
    const TktPrinter &p = GlobalPrinter();
    struct {
        double MM;
        // Dots are mm * 600 / 25.4: 20 mm is 472.44 and gives 472, and -1 mm is -23.62 and gives
        // -24, where cutting off the fraction would give -23.
        int Dots;
    } const cases[] = {{0, 0}, {25.4, 600}, {20, 472}, {10, 236}, {-1, -24}};
    for (const auto &c : cases) {
        EXPECT_EQ(p.MMToDPIX(c.MM), c.Dots) << c.MM;
        EXPECT_EQ(p.MMToDPIY(c.MM), c.Dots) << c.MM;
    }
    // 0.5 dot either way: 2.5 → 2, 3.5 → 4.
    EXPECT_EQ(p.MMToDPIX(2.5 * 25.4 / 600), 2);
    // Rounding halves up would also give 4 here but 3 for the line above, and cutting off would
    // give 3 here, so it takes both values to prove the rule.
    EXPECT_EQ(p.MMToDPIX(3.5 * 25.4 / 600), 4);
    EXPECT_DOUBLE_EQ(p.DPIXToMM(600), 25.4);
}

TEST_F(PrinterTest, PrintableAreaIsThePaperLessTheMargins)
{
    const TktPrinter &p = GlobalPrinter();
    EXPECT_EQ(p.GetPrintableWidth(0, 0), p.PaperSize().width());
    // Each margin is rounded by itself: 472 + 236 = 708 dots, while 30 mm converted at once would
    // give 709.
    EXPECT_EQ(p.GetPrintableWidth(20, 10), p.PaperSize().width() - p.MMToDPIX(20) - p.MMToDPIX(10));
    EXPECT_EQ(p.GetPrintableHeight(20, 20), p.PaperSize().height() - 2 * p.MMToDPIY(20));
}

TEST(PrintdataTest, StatesAndTheirErrors)
{
    TktPrintdata job;
    EXPECT_EQ(job.PageCount(), 0);
    EXPECT_THROW(job.NewPage(), TktPrintdataError);
    EXPECT_THROW(job.EndDoc(), TktPrintdataError);
    EXPECT_THROW(job.Canvas(), TktPrintdataError);
    job.BeginDoc();
    // BeginDoc opens the first page itself; NewPage is for the pages after it.
    EXPECT_EQ(job.PageCount(), 1);
    EXPECT_THROW(job.BeginDoc(), TktPrintdataError);
    try {
        // Page 0 exists by now, but no page can be read before EndDoc.
        job.GetPage(0);
        ADD_FAILURE() << "read while recording";
    } catch (const TktPrintdataError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("印刷が完了していません。"));
    }
    job.EndDoc();
    // With one page recorded, -1 and 1 are the nearest indexes outside the range on either side.
    for (const int index : {-1, 1}) {
        try {
            job.GetPage(index);
            ADD_FAILURE() << index;
        } catch (const EktError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
        }
    }
}

TEST(PrintdataTest, TheFontCarriesOverToTheNextPageAndANewJobDropsTheOld)
{
    TktPrintdata job;
    job.BeginDoc();
    QFont font = job.Canvas().Font;
    font.setPixelSize(200);
    job.Canvas().Font = font;
    job.Canvas().TextOut(QPointF(0, 100), QStringLiteral("one"));
    job.NewPage();
    EXPECT_EQ(job.Canvas().Font, font);
    job.Canvas().TextOut(QPointF(0, 100), QStringLiteral("two"));
    job.EndDoc();
    ASSERT_EQ(job.PageCount(), 2);
    EXPECT_EQ(job.GetPage(0).Texts(), QStringList{QStringLiteral("one")});
    EXPECT_EQ(job.GetPage(1).Texts(), QStringList{QStringLiteral("two")});
    job.BeginDoc();
    job.EndDoc();
    // The second job has one blank page: neither the two old pages nor their texts are left.
    EXPECT_EQ(job.PageCount(), 1);
    EXPECT_TRUE(job.GetPage(0).Texts().isEmpty());
}

TEST(PrintdataTest, APageDrawsAtItsOriginWhateverTheClip)
{
    TMetafileEx page;
    QFont font = PrinterFont(QString(), 10, 96);
    page.AddText(QPointF(0, 20), QStringLiteral("■"), font);
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The clip covers the top left corner alone, while the text's point lands at (100, 120), far
    // outside it.
    painter.setClipRect(0, 0, 10, 10);
    page.Draw(painter, QPointF(100, 100));
    painter.end();
    // Drawn at the origin's offset, outside the painter's clip.
    bool inked = false;
    // One pixel that is not white is enough, since the shape of the glyph depends on the font in
    // use.
    for (int y = 100; y < 125 && !inked; ++y)
        for (int x = 100; x < 125 && !inked; ++x)
            inked = image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(inked);
}

} // namespace
