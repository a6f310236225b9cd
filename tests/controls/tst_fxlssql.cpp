// The spreadsheet options dialog: filled from the Excel options, its checks on "開始"
// with their messages, and the options it stores back.
#include "controls/fxlssql.h"
#include "support/activeframe.h"

#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"

#include <QButtonGroup>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the export dialog against the global Option and checks what it shows, what it asks and what
// it writes back. The fixture puts known values into Option before a dialog is built, because the
// dialog takes its fields from there on construction. Messages go to a sink that collects their
// texts in shown and replies with answer, so a test decides how a question ends. The start tests
// fill the fields, press the button or Enter, then compare the dialog result, the collected
// messages and Option. TearDown puts the former sink and the whole Option back.
class XlsSQL : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = Option;
        // The lambda captures this, so the sink must be taken out again before the fixture dies;
        // TearDown does that with the sink handed back here.
        previous = SetMessageSink([this](TMessageRequest &r) {
            shown << r.Text;
            return answer;
        });
        // Comes after the copy into saved; the other way round, TearDown would restore the test
        // values.
        resetOptions();
    }
    // Also called inside loops, since a successful start overwrites these values and the next
    // dialog would open with them.
    void resetOptions()
    {
        Option.ExcelSheet = QStringLiteral("結果");
        Option.ExcelForm = QString();
        Option.ExcelMode = 1;
        Option.ExcelTitle = tmNone;
        Option.ExcelRefresh = true;
        // Row and column count from 0 here: 4 appears as row 5 in the dialog, and 27 as column AB
        // (26 is AA).
        Option.ExcelTop = 4;
        Option.ExcelLeft = 27;
    }
    void TearDown() override
    {
        SetMessageSink(previous);
        Option = saved;
    }
    // Creates an empty file in the temporary directory and returns its full path. Opening with
    // WriteOnly truncates a file of that name, so repeated calls are fine, and the file closes
    // when f goes out of scope.
    QString touch(const QString &name)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }

    TktOption saved;
    TMessageSink previous;
    QStringList shown;
    int answer = IDYES;
    // Googletest builds a new fixture object for each test, so files made by one test are not seen
    // by another.
    QTemporaryDir dir;
};

TEST_F(XlsSQL, FilledFromTheOptions)
{
    TfrmXlsSQL dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("EXCEL出力(SQL結果)"));
    EXPECT_EQ(dialog.findChild<TktStrEdit *>(QStringLiteral("txtSheet"))->text(), QStringLiteral("結果"));
    EXPECT_EQ(dialog.findChild<TktNumEdit *>(QStringLiteral("txtRow"))->ValueInt(), 5);
    auto *column = dialog.findChild<TktComboBox *>(QStringLiteral("cmbColumn"));
    EXPECT_EQ(column->currentIndex(), 27);
    EXPECT_EQ(column->currentText(), QStringLiteral("AB"));
    EXPECT_TRUE(dialog.findChild<QRadioButton *>(QStringLiteral("rdoExcelItem1"))->isChecked());
    EXPECT_TRUE(dialog.findChild<QRadioButton *>(QStringLiteral("rdoExcelTitleItem2"))->isChecked());
    auto *refresh = dialog.findChild<TktCheckBox *>(QStringLiteral("chkRefresh"));
    EXPECT_EQ(refresh->text(), QStringLiteral("最新のデータを読み直してから出力する"));
    EXPECT_TRUE(refresh->isChecked());
    EXPECT_EQ(dialog.findChild<QPushButton *>(QStringLiteral("btnOk"))->text(), QStringLiteral("開始"));
}

TEST_F(XlsSQL, ColumnNames)
{
    // Letters count without a zero digit: XFD is 24*676 + 6*26 + 4 = 16384, less 1 for the
    // zero-based index gives 16383. The pairs 25/26 and 51 sit where the name grows or its first
    // letter is about to change.
    const struct {
        int index;
        const char *name;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {255, "IV"}, {16383, "XFD"}};
    for (const auto &c : cases)
        EXPECT_EQ(TfrmXlsSQL::ColumnName(c.index), QLatin1String(c.name)) << c.index;
}

TEST_F(XlsSQL, StartChecksAndStores)
{
    // In message, %1 stands for the template path and %2 for the output path; both are known only
    // inside the loop. An empty message means that no message may appear.
    struct {
        const char *what;
        QString row;
        bool formMissing;
        bool outputExists;
        int answer;
        int result; // 0: the dialog stays open
        QString message;
    } cases[] = {
        {"row 0", QStringLiteral("0"), false, false, IDYES, 0, QStringLiteral("行は 1 ～ 65536 の範囲で指定して下さい。")},
        {"row past 65536", QStringLiteral("65537"), false, false, IDYES, 0, QStringLiteral("行は 1 ～ 65536 の範囲で指定して下さい。")},
        {"missing template", QStringLiteral("3"), true, false, IDYES, 0, QStringLiteral("%1 が存在しません。")},
        {"existing output kept", QStringLiteral("3"), false, true, IDNO, 0, QStringLiteral("%2 はすでに存在します。\r\n上書きしますか？")},
        {"existing output replaced", QStringLiteral("3"), false, true, IDYES, 1, QStringLiteral("%2 はすでに存在します。\r\n上書きしますか？")},
        {"new output", QStringLiteral("65536"), false, false, IDYES, 1, QString()},
    };
    for (const auto &c : cases) {
        resetOptions();
        shown.clear();
        // none.xlsx is not created anywhere in this test, so its path is valid but the file is
        // absent.
        const QString form = c.formMissing ? dir.filePath(QStringLiteral("none.xlsx")) : touch(QStringLiteral("form.xlsx"));
        const QString output = c.outputExists ? touch(QStringLiteral("out.xlsx")) : dir.filePath(QStringLiteral("new.xlsx"));
        answer = c.answer;
        // Built after resetOptions, otherwise the fields would start from what the previous case
        // stored.
        TfrmXlsSQL dialog;
        dialog.txtSaveFile->setText(output);
        dialog.txtFormFile->setText(form);
        dialog.txtSheet->setText(QStringLiteral("Sheet9"));
        dialog.txtRow->setText(c.row);
        dialog.cmbColumn->setCurrentIndex(2);
        // These choices, like the sheet and column above, differ from resetOptions, so a value
        // that was not stored shows up in the checks below.
        dialog.findChild<QRadioButton *>(QStringLiteral("rdoExcelItem0"))->setChecked(true);
        dialog.findChild<QRadioButton *>(QStringLiteral("rdoExcelTitleItem1"))->setChecked(true);
        dialog.chkRefresh->setChecked(false);
        ASSERT_TRUE(testsupport::activateWindow(&dialog));
        testsupport::click(dialog.btnOk);
        EXPECT_EQ(dialog.result(), c.result) << c.what;
        // Compares the whole list, so a second message or an unexpected one fails as well as a
        // wrong text.
        EXPECT_EQ(shown, c.message.isEmpty() ? QStringList() : QStringList{QString(c.message).replace(QLatin1String("%1"), form).replace(QLatin1String("%2"), output)}) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(Option.ExcelSheet, QStringLiteral("Sheet9")) << c.what;
            EXPECT_EQ(Option.ExcelForm, form) << c.what;
            EXPECT_EQ(Option.ExcelMode, 0) << c.what;
            EXPECT_EQ(Option.ExcelTitle, tmComment) << c.what;
            EXPECT_FALSE(Option.ExcelRefresh) << c.what;
            // The row goes back to counting from 0: "65536" is stored as 65535, "3" as 2.
            EXPECT_EQ(Option.ExcelTop, c.row.toInt() - 1) << c.what;
            EXPECT_EQ(Option.ExcelLeft, 2) << c.what;
        } else {
            EXPECT_EQ(Option.ExcelSheet, QStringLiteral("結果")) << c.what << ": nothing stored";
            EXPECT_EQ(Option.ExcelTop, 4) << c.what;
        }
        QFile::remove(dir.filePath(QStringLiteral("out.xlsx")));
    }
}

TEST_F(XlsSQL, ChosenNamesGetTheSpreadsheetExtension)
{
    // resetOptions does not set this member; TearDown still restores it, as it copies Option as a
    // whole.
    Option.ExcelExt = QStringLiteral(".XLSX");
    // A name ending in .xls or .xlsx, in whatever case, stays as it is. Another ending is kept and
    // extended (rows.csv becomes rows.csv.XLSX), and a dot in a directory name does not count as
    // an extension.
    const struct {
        const char *chosen, *stored;
    } cases[] = {
        {"/d/book", "/d/book.XLSX"},
        {"/d/book.xls", "/d/book.xls"},
        {"/d/book.XlsX", "/d/book.XlsX"},
        {"/d/rows.csv", "/d/rows.csv.XLSX"},
        {"/d.x/book", "/d.x/book.XLSX"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfrmXlsSQL::WithExcelExt(QString::fromLatin1(c.chosen)), QString::fromLatin1(c.stored)) << c.chosen;
}

// Enter starts the output from whichever control holds the focus, as the dialog's help
// says; it does not walk to the next field.
TEST_F(XlsSQL, EnterStartsFromEveryField)
{
    for (const char *name : {"txtSaveFile", "txtSheet", "txtFormFile", "cmbColumn", "txtRow", "chkRefresh", "rdoExcel",
                             "rdoExcelTitle"}) {
        // Without this reset, "entered" stored by the previous pass would satisfy the last check
        // even if nothing was stored now.
        resetOptions();
        TfrmXlsSQL dialog;
        // The file does not exist, so no overwrite question comes between Enter and the result.
        dialog.txtSaveFile->setText(dir.filePath(QStringLiteral("new.xlsx")));
        dialog.txtSheet->setText(QStringLiteral("entered"));
        ASSERT_TRUE(testsupport::activateWindow(&dialog));
        QWidget *control = dialog.findChild<QWidget *>(QLatin1String(name));
        // A radio group is entered through its first button. The cast gives null for a null
        // pointer, so a misspelt name still reaches the assertion below.
        if (auto *group = qobject_cast<TktRadioGroup *>(control))
            control = group->Button(0);
        ASSERT_NE(control, nullptr) << name;
        control->setFocus();
        // Focus may arrive only after events are processed, so the key has to wait for it.
        ASSERT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); })) << name;
        testsupport::keyTo(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), 1) << name;
        EXPECT_FALSE(dialog.isVisible()) << name;
        EXPECT_EQ(Option.ExcelSheet, QStringLiteral("entered")) << name;
    }
}

TEST_F(XlsSQL, CancelEndsWithTwoAndStoresNothing)
{
    TfrmXlsSQL dialog;
    dialog.txtSheet->setText(QStringLiteral("changed"));
    ASSERT_TRUE(testsupport::activateWindow(&dialog));
    testsupport::click(dialog.btnCancel);
    // 2 differs from the 0 of a dialog that is still open, so this also proves that the button
    // ended it.
    EXPECT_EQ(dialog.result(), 2);
    EXPECT_EQ(Option.ExcelSheet, QStringLiteral("結果"));
}

} // namespace
