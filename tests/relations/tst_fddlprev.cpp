// The DDL preview: shown only with ShowDDL, started or cancelled, the script saved to a
// file, and its layout kept under GUI\SQLPREVIEW.
#include "core/framefixture.h"
#include "support/activeframe.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "relations/fddlprev.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

namespace {

using testsupport::ScopedValue;

// Each test works on a main frame built in SetUp. Tests that go through ShowWindow block in the
// preview's modal loop, so what they do to the dialog runs in a callback queued beforehand; tests
// of one control or of SaveScript build a preview themselves and need no loop for it.
class DDLPreview : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        makeFrame();
    }

    // Runs ShowWindow; answer sees the shown preview while it is modal.
    bool show(QStringList &script, const QString &schema, const QString &name,
              std::function<void(TfrmDDLPreview *)> answer)
    {
        bool seen = false;
        // Queued before the blocking call: the zero timer can fire only once ShowWindow runs its
        // modal loop. The answer has to close the preview, or ShowWindow does not return.
        QTimer::singleShot(0, [&] {
            auto *preview = qobject_cast<TfrmDDLPreview *>(QApplication::activeModalWidget());
            if (!preview) {
                ADD_FAILURE() << "no preview shown";
                // Another modal window in the preview's place is closed too, so that its loop ends
                // and the test fails instead of hanging.
                if (QApplication::activeModalWidget())
                    QApplication::activeModalWidget()->close();
                return;
            }
            seen = true;
            answer(preview);
        });
        const bool result = TfrmDDLPreview::ShowWindow(script, schema, name);
        // The result alone would not show that a preview came up: with ShowDDL off ShowWindow also
        // returns true.
        EXPECT_TRUE(seen);
        return result;
    }

    // The tab, the empty line and the semicolons on their own lines must survive the way through
    // the memo and through a file, as the tests compare whole lists.
    const QStringList script{"CREATE TABLE public.emp (", "\tid int", ")", ";", "", "COMMENT ON TABLE public.emp IS 'x'", ";"};
};

TEST_F(DDLPreview, WithShowDDLOffTheCallerGoesStraightOn)
{
    ASSERT_FALSE(Option.ShowDDL);
    QStringList sql = script;
    bool shown = false;
    QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    EXPECT_TRUE(TfrmDDLPreview::ShowWindow(sql, QStringLiteral("public"), QStringLiteral("emp")));
    // With no modal loop the timer is still waiting; it runs here, while shown exists, and finds
    // no modal window. Without this line the check below would pass untested.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(sql, script);
}

TEST_F(DDLPreview, StartingGivesTheShownScriptBack)
{
    ScopedValue<bool> showDDL(Option.ShowDDL, true);
    QStringList sql = script;
    const bool started = show(sql, QStringLiteral("public"), QStringLiteral("emp"), [&](TfrmDDLPreview *p) {
        EXPECT_EQ(p->objectName(), QStringLiteral("frmDDLPreview"));
        EXPECT_EQ(p->windowTitle(), QStringLiteral("public.emp のコンパイル"));
        EXPECT_EQ(p->parentWidget(), frame.get());
        EXPECT_EQ(p->btnOK->text(), QStringLiteral("開始(&E)"));
        EXPECT_EQ(p->btnSave->text(), QStringLiteral("&SQL出力"));
        EXPECT_EQ(p->btnCancel->text(), QStringLiteral("キャンセル"));
        EXPECT_EQ(p->chkModifySource->text(), QStringLiteral("ソースを変更可能にする"));
        EXPECT_TRUE(p->chkModifySource->isHidden());
        EXPECT_TRUE(p->txtLog->ReadOnly());
        EXPECT_EQ(p->txtLog->Lines()->ToStringList(), script);
        EXPECT_EQ(p->property("HelpContext").toInt(), 50800);
        ASSERT_TRUE(testsupport::activateWindow(p));
        testsupport::click(p->btnOK);
    });
    EXPECT_TRUE(started);
    EXPECT_EQ(sql, script);
}

TEST_F(DDLPreview, CancellingRunsNothing)
{
    ScopedValue<bool> showDDL(Option.ShowDDL, true);
    QStringList sql = script;
    // With an empty schema the title is the name alone, without the dot that joins public.emp.
    const bool started = show(sql, QString(), QStringLiteral("インデックスの再構築"), [](TfrmDDLPreview *p) {
        EXPECT_EQ(p->windowTitle(), QStringLiteral("インデックスの再構築 のコンパイル"));
        ASSERT_TRUE(testsupport::activateWindow(p));
        testsupport::click(p->btnCancel);
    });
    EXPECT_FALSE(started);
    EXPECT_EQ(sql, script);
}

TEST_F(DDLPreview, TheHiddenBoxWouldMakeTheScriptEditable)
{
    TfrmDDLPreview preview;
    EXPECT_TRUE(preview.txtLog->ReadOnly());
    preview.chkModifySource->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand after each change.
    preview.chkModifySourceClick();
    EXPECT_FALSE(preview.txtLog->ReadOnly());
    preview.chkModifySource->setChecked(false);
    preview.chkModifySourceClick();
    EXPECT_TRUE(preview.txtLog->ReadOnly());
}

TEST_F(DDLPreview, SavingWritesTheScriptInTheEncodingOfTheOptions)
{
    ScopedValue<bool> showDDL(Option.ShowDDL, true);
    QTemporaryDir out;
    // Encoding 2 starts with the bare letters and no byte order mark; 3 starts with FF FE and then
    // has two bytes a letter, 43 00 52 00. The length 6 is given because the text would otherwise
    // end at the first zero byte, and the literal is split because \xFEC would be read as one
    // escape.
    const struct {
        int encoding;
        QByteArray start;   // the file's first bytes
    } cases[] = {{2, QByteArray("CREATE")}, {3, QByteArray("\xFF\xFE" "C\0R\0", 6)}};
    for (const auto &c : cases) {
        ScopedValue<int> encoding(Option.Encoding, c.encoding);
        const QString file = out.filePath(QStringLiteral("saved%1.sql").arg(c.encoding));
        QStringList sql = script;
        QString offered, title, suffix;
        QStringList filters;
        show(sql, QStringLiteral("public"), QStringLiteral("emp"), [&](TfrmDDLPreview *p) {
            // A second timer, queued from inside the preview's loop, fires in the file dialog's
            // own loop, since btnSaveClick blocks until that dialog is closed. The offered name is
            // read before selectFile replaces it.
            QTimer::singleShot(0, [&] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                title = dialog->windowTitle();
                suffix = dialog->defaultSuffix();
                filters = dialog->nameFilters();
                dialog->selectFile(file);
                // done is protected in QFileDialog but public in QDialog; the call is virtual, so
                // the file dialog's own version still runs.
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            });
            p->btnSaveClick();
            // The preview stays open after the save.
            EXPECT_TRUE(p->isVisible());
            p->btnCancelClick();
        });
        EXPECT_EQ(offered, QStringLiteral("public.emp.sql"));
        EXPECT_EQ(title, QStringLiteral("SQL文の保存"));
        EXPECT_EQ(suffix, QStringLiteral("SQL"));
        EXPECT_EQ(filters, QStringList({"SQLファイル(*.sql) (*.sql)", "すべてのファイル(*.*) (*)"}));
        EXPECT_EQ(sink.last().Text, QStringLiteral("SQL文の保存が完了しました。"));
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONINFORMATION);
        // The raw bytes show the encoding; the lines read back show that nothing of the script was
        // lost in it.
        EXPECT_TRUE(LoadBinaryFile(file).startsWith(c.start)) << c.encoding;
        EXPECT_EQ(LoadLinesFromFile(file), script);
    }
}

// SQL出力 over a file that holds what the script's encoding cannot (Latin-1 letters): the
// user is asked before its bytes are replaced; a No keeps them, a Yes writes the script.
TEST_F(DDLPreview, SavingOverAFileThatIsNotTextInTheEncodingAsksFirst)
{
    ScopedValue<bool> showDDL(Option.ShowDDL, true);
    ScopedValue<int> encoding(Option.Encoding, 2);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("latin.sql"));
    const QByteArray latin("select 'caf\xE9';\n");
    SaveBinaryFile(file, latin);
    // No has to come first: it leaves the Latin-1 bytes in place, which the Yes pass needs to be
    // asked again.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "no" : "yes");
        QStringList sql = script;
        const qsizetype asked = sink.requests().size();
        sink.answerWith(answer);
        show(sql, QStringLiteral("public"), QStringLiteral("emp"), [&](TfrmDDLPreview *p) {
            testsupport::typeIntoFileDialog(file);
            testsupport::click(p->btnSave);
            p->btnCancelClick();
        });
        ASSERT_GT(sink.requests().size(), asked) << "the save asked nothing";
        const QString question = sink.requests().at(asked).Text;
        EXPECT_TRUE(question.contains(QStringLiteral("UTF-8 のテキストではありません（1 行目のバイト 0xE9）")))
            << question.toStdString();
        EXPECT_TRUE(question.endsWith(QStringLiteral("保存しますか？"))) << question.toStdString();
        if (answer == IDNO)
            EXPECT_EQ(LoadBinaryFile(file), latin);
        else
            EXPECT_EQ(LoadLinesFromFile(file), script);
    }
}

TEST_F(DDLPreview, ACancelledSaveWritesAndSaysNothing)
{
    QTemporaryDir out;
    TfrmDDLPreview preview;
    preview.txtLog->Lines()->Assign(script);
    testsupport::whenModalShows<QFileDialog>([](QFileDialog *dialog) { dialog->close(); });
    preview.btnSaveClick();
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(DDLPreview, AFileThatCannotBeWrittenIsReported)
{
    TfrmDDLPreview preview;
    preview.txtLog->Lines()->Assign(script);
    EXPECT_FALSE(preview.SaveScript(tmp.filePath(QStringLiteral("no/such/folder/x.sql"))));
    ASSERT_EQ(sink.requests().size(), 1);
    // The mask keeps the icon bits and drops the button bits, so the check holds whatever buttons
    // the message has.
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
}

TEST_F(DDLPreview, KeepsItsPlaceUnderItsOwnKey)
{
    ScopedValue<bool> showDDL(Option.ShowDDL, true);
    QStringList sql = script;
    show(sql, QStringLiteral("public"), QStringLiteral("emp"), [](TfrmDDLPreview *p) {
        // Without a stored layout it opens in its design size.
        EXPECT_EQ(p->size(), QSize(640, 440));
        // Cancelling has to store the size as well: 500 by 333 is read back from the key and then
        // from the reopened preview.
        p->setGeometry(120, 110, 500, 333);
        p->btnCancelClick();
    });
    {
        TktRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(key(QStringLiteral("GUI\\SQLPREVIEW"))));
        EXPECT_EQ(reg.GetInteger(QStringLiteral("Width"), 0), 500);
        EXPECT_EQ(reg.GetInteger(QStringLiteral("Height"), 0), 333);
    }
    QSize size;
    show(sql, QStringLiteral("public"), QStringLiteral("emp"), [&](TfrmDDLPreview *p) {
        size = p->size();
        p->btnOKClick();
    });
    EXPECT_EQ(size, QSize(500, 333));
}

} // namespace
