// The print dialog: its loop with print and preview, the options it keeps, the copies and
// page ranges it sends, and what it says when the output fails or is stopped.
#include "output/fpreview.h"
#include "output/fprint.h"
#include "output/ktprinter.h"
#include "output/printsource.h"

#include "core/ktmsg.h"
#include "pdfread.h"
#include "support/messagesink.h"
#include "support/qtprint.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Name becomes the suffix of the test's name through the lambda at the instantiation, so each row
// needs a different one made of letters and digits. Runs holds the expected pair.
struct RunsCase {
    const char *Name;
    bool SupportCollate, SupportCopies, Collate;
    int Copies;
    TPrintRuns Runs;
};

class RunsTest : public ::testing::TestWithParam<RunsCase> {};

TEST_P(RunsTest, JobRunsAndPageRepeats)
{
    const RunsCase &c = GetParam();
    // The two counts tell who makes the copies. When the device does, both stay 1. Otherwise three
    // collated copies run the whole job three times with every page once, and three uncollated
    // ones run it once with every page three times.
    const TPrintRuns runs = PrintRepetitions(c.SupportCollate, c.SupportCopies, c.Collate, c.Copies);
    EXPECT_EQ(runs.JobRuns, c.Runs.JobRuns);
    EXPECT_EQ(runs.PageRepeats, c.Runs.PageRepeats);
}

INSTANTIATE_TEST_SUITE_P(Printers, RunsTest,
                         ::testing::Values(RunsCase{"DeviceCollates", true, true, true, 3, {1, 1}},
                                           RunsCase{"JobRepeatedForCollatedCopies", false, false, true, 3, {3, 1}},
                                           RunsCase{"DeviceMakesTheCopies", false, true, false, 3, {1, 1}},
                                           RunsCase{"EveryPageRepeated", false, false, false, 3, {1, 3}}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(PageRangeTest, FromAndToAreOneBasedAndZeroIsOpen)
{
    // The job has five pages. From and To count from one, the result counts from zero, so 2..3
    // gives {1, 2}. All overrides the limits, a zero From starts at the first page, a zero To runs
    // to the last, and a From of 7 lies past the end and selects nothing.
    struct {
        bool All;
        int From, To;
        QList<int> Pages;
    } const cases[] = {
        {true, 2, 3, {0, 1, 2, 3, 4}},
        {false, 2, 0, {1, 2, 3, 4}},
        {false, 0, 0, {0, 1, 2, 3, 4}},
        {false, 2, 3, {1, 2}},
        {false, 0, 1, {0}},
        {false, 7, 0, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PagesToPrint(5, c.All, c.From, c.To), c.Pages) << c.From << ".." << c.To;
}

class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // folder to write to.
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("job.pdf"));
        pdfread::printToPdf(file);
    }
    // The printer is global and outlives the fixture, while the temporary folder does not, so the
    // path is taken off it after each test.
    void TearDown() override { GlobalPrinter().OutputFileName.clear(); }

    // A print procedure of Pages pages, one source each.
    TPrintProc procedure(int Pages)
    {
        // The lambda holds the fixture's pointer and may only run while the test lives. Each run
        // raises procedureRuns, which lets a test tell how often the dialog asked for the content.
        return [this, Pages] {
            ++procedureRuns;
            BeginPrint();
            // The guard closes the job that BeginPrint opened even when PrintSource throws.
            const auto end = qScopeGuard([] { EndPrint(); });
            for (int i = 1; i <= Pages; ++i)
                PrintSource(QStringLiteral("source %1").arg(i), {QStringLiteral("text of page %1").arg(i)}, true);
        };
    }
    // Answers the next modal dialogs in turn: each step gets the active modal widget.
    void answerDialogs(QList<std::function<void(QWidget *)>> Steps)
    {
        // The list is shared with the timer's lambda because it has to outlive this call: the
        // steps run later, inside the event loop of the dialog that the test opens next.
        auto steps = std::make_shared<QList<std::function<void(QWidget *)>>>(std::move(Steps));
        auto *timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, steps] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            // An emptied timer goes away only on a tick that finds a visible modal widget. With
            // several calls in one test, the old timer removes itself at the next dialog and
            // leaves the answer to the new one.
            if (steps->isEmpty()) {
                timer->deleteLater();
                return;
            }
            // The step leaves the list before it runs, so each one answers a single dialog and the
            // next dialog gets the next step.
            const auto step = steps->takeFirst();
            step(modal);
        });
        timer->start();
    }

    QTemporaryDir dir;
    QString file;
    int procedureRuns = 0;
};

TEST_F(PrintDialogTest, PrintWritesTheChosenPageRangeAndKeepsTheOptions)
{
    // The steps must be set up before ShowWindow, which does not return until the dialog is done
    // with.
    answerDialogs({[](QWidget *w) {
        auto *dialog = qobject_cast<TfrmPrint *>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QRadioButton *>(QStringLiteral("rdoRangeSelect"))->setChecked(true);
        EXPECT_TRUE(dialog->findChild<QLineEdit *>(QStringLiteral("txtRangeFrom"))->isEnabled());
        dialog->findChild<QLineEdit *>(QStringLiteral("txtRangeFrom"))->setText(QStringLiteral("2"));
        dialog->findChild<QLineEdit *>(QStringLiteral("txtRangeTo"))->setText(QStringLiteral("3"));
        dialog->findChild<QSpinBox *>(QStringLiteral("txtLeftMargin"))->setValue(30);
        dialog->findChild<QRadioButton *>(QStringLiteral("rdoLandscape"))->setChecked(true);
        dialog->findChild<QLineEdit *>(QStringLiteral("txtFontSize"))->setText(QStringLiteral("12"));
        dialog->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    }});
    TfrmPrint::ShowWindow(QStringLiteral("ranges"), procedure(4));
    EXPECT_EQ(procedureRuns, 1);
    // Pages 2 to 3 of a four-page job make a file of two pages, so its first page carries the text
    // of page 2 and its second that of page 3.
    EXPECT_EQ(pdfread::pages(file), 2);
    EXPECT_TRUE(pdfread::text(file, 1).contains(QStringLiteral("text of page 2")));
    EXPECT_TRUE(pdfread::text(file, 2).contains(QStringLiteral("text of page 3")));
    EXPECT_EQ(PrintOption.MMLeftMargin, 30);
    EXPECT_EQ(PrintOption.Orientation, 1);
    EXPECT_EQ(PrintOption.FontSize, 12);
    EXPECT_EQ(GlobalPrinter().Orientation(), 1);
    // TearDown resets only the file name, so the landscape setting is taken back here to keep it
    // from the following tests.
    GlobalPrinter().SetOrientation(0);
}

TEST_F(PrintDialogTest, CopiesWithoutADeviceThatMakesThemRepeatPagesOrTheJob)
{
    struct {
        bool Collate;
        // Two copies of two pages give four pages in the file. Uncollated they come as 1, 1, 2, 2,
        // collated as 1, 2, 1, 2.
        QStringList Order;
    } const cases[] = {
        {false, {"1", "1", "2", "2"}},
        {true, {"1", "2", "1", "2"}},
    };
    for (const auto &c : cases) {
        answerDialogs({[&c](QWidget *w) {
            w->findChild<QSpinBox *>(QStringLiteral("txtCopies"))->setValue(2);
            auto *collate = w->findChild<QCheckBox *>(QStringLiteral("chkCollate"));
            EXPECT_TRUE(collate->isEnabled());
            collate->setChecked(c.Collate);
            w->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        }});
        TfrmPrint::ShowWindow(QStringLiteral("copies"), procedure(2));
        // The order is read back from the text of each written page. Four entries in the second
        // pass also show that its output replaced the first file.
        QStringList order;
        for (int page = 1; page <= pdfread::pages(file); ++page)
            order.append(pdfread::text(file, page).contains(QStringLiteral("text of page 1")) ? QStringLiteral("1")
                                                                                             : QStringLiteral("2"));
        EXPECT_EQ(order, c.Order) << c.Collate;
    }
}

TEST_F(PrintDialogTest, PreviewThenPrintComesBackToTheDialog)
{
    // The three steps follow the dialog's loop: preview from the print dialog, print from the
    // preview, then OK in the print dialog, which is open again. Without that return the last step
    // would find no button.
    answerDialogs({
        [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("btnPreview"))->click(); },
        [](QWidget *w) {
            auto *preview = qobject_cast<TfrmPreview *>(w);
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(preview->FPage, 1);
            EXPECT_FALSE(preview->actPrevPage->isEnabled());
            EXPECT_TRUE(preview->actNextPage->isEnabled());
            preview->actPrint->trigger();
        },
        [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("btnOk"))->click(); },
    });
    TfrmPrint::ShowWindow(QStringLiteral("preview"), procedure(2));
    // Once for the preview, once for the printer.
    EXPECT_EQ(procedureRuns, 2);
    EXPECT_EQ(pdfread::pages(file), 2);
}

TEST_F(PrintDialogTest, CancelAndAMissingProcedurePrintNothing)
{
    // No answers are set up yet, so an empty procedure has to return without opening a dialog; one
    // that opened would wait here for input.
    TfrmPrint::ShowWindow(QStringLiteral("none"), {});
    answerDialogs({[](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); }});
    TfrmPrint::ShowWindow(QStringLiteral("cancel"), procedure(1));
    EXPECT_EQ(procedureRuns, 0);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(PrintDialogTest, NoFontSelectedKeepsTheDefaultFont)
{
    // A family that is not in the list leaves no current item. Saving then falls back to the
    // default font, and the emptied size field gives 10, not the earlier 9.
    PrintOption.FontName = QStringLiteral("No Such Font Family");
    PrintOption.FontSize = 9;
    TfrmPrint dialog(QStringLiteral("font"));
    EXPECT_EQ(dialog.lstFontName->currentItem(), nullptr);
    dialog.txtFontSize->clear();
    dialog.SavePrintOptions();
    EXPECT_EQ(PrintOption.FontName, DefaultFontName());
    EXPECT_EQ(PrintOption.FontSize, 10);
    // The stored Windows name selects the font it stands for.
    TfrmPrint again(QStringLiteral("font"));
    ASSERT_NE(again.lstFontName->currentItem(), nullptr);
    EXPECT_EQ(again.lstFontName->currentItem()->text(), QStringLiteral("Noto Sans Mono CJK JP"));
}

TEST_F(PrintDialogTest, AFileThatCannotBeWrittenIsReported)
{
    const QString bad = dir.filePath(QStringLiteral("missing/folder/job.pdf"));
    GlobalPrinter().OutputFileName = bad;
    // The procedure is run directly to build the job, since PrintPages is called here without
    // ShowWindow.
    procedure(1)();
    TfrmPrint dialog(QStringLiteral("bad"));
    try {
        dialog.PrintPages();
        // Reached only if PrintPages returns normally; the expected path is the exception, whose
        // message names the file.
        ADD_FAILURE() << "no error";
    } catch (const EktError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("%1 に書き込めません。").arg(bad));
    }
}

TEST_F(PrintDialogTest, EscStopsTheOutputAndSaysHowManyPagesWentOut)
{
    procedure(300)();
    TfrmPrint dialog(QStringLiteral("esc"));
    ASSERT_TRUE(testsupport::activateWindow(&dialog));
    testsupport::MessageRecorder messages;
    QThread::msleep(150);
    // The key is arranged first because PrintPages keeps this thread busy until the output ends.
    testsupport::keyToSoon(&dialog, Qt::Key_Escape);
    dialog.PrintPages();
    const int written = pdfread::pages(file);
    // How many pages get out depends on timing, so only the bounds are fixed, and the message is
    // compared with the number of pages found in the file.
    EXPECT_GE(written, 1);
    EXPECT_LT(written, 300);
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("印刷を中断しました。%1 / 300 ページを出力しました。").arg(written));
}

TEST_F(PrintDialogTest, PreviewPagesAndZoomStayInTheirBounds)
{
    procedure(1)();
    TfrmPreview one;
    one.ShowPage();
    EXPECT_FALSE(one.actPrevPage->isEnabled());
    EXPECT_FALSE(one.actNextPage->isEnabled());
    procedure(3)();
    TfrmPreview preview;
    preview.ShowPage();
    const QSize base = preview.imgPreview->pixmap().size();
    for (int i = 0; i < 4; ++i)
        preview.actZoomUp->trigger();
    EXPECT_DOUBLE_EQ(preview.FRate, 2.0);
    EXPECT_FALSE(preview.actZoomUp->isEnabled());
    EXPECT_NEAR(preview.imgPreview->pixmap().width(), base.width() * 2, 2);
    // Triggering a disabled action does nothing, so the handler is called directly to show that it
    // keeps the upper limit of 2.0 by itself. The call to actNextPageExecute at the end does the
    // same for the last page.
    preview.actZoomUpExecute();
    EXPECT_DOUBLE_EQ(preview.FRate, 2.0);
    for (int i = 0; i < 6; ++i)
        preview.actZoomDown->trigger();
    EXPECT_DOUBLE_EQ(preview.FRate, 0.5);
    EXPECT_FALSE(preview.actZoomDown->isEnabled());
    preview.actNextPage->trigger();
    preview.actNextPage->trigger();
    EXPECT_EQ(preview.FPage, 3);
    EXPECT_FALSE(preview.actNextPage->isEnabled());
    preview.actNextPageExecute();
    EXPECT_EQ(preview.FPage, 3);
}

} // namespace
