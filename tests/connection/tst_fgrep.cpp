// The text-search dialog: its controls, the refusal of a blank word, the values it
// returns, and the matching rule of a definition against the word.
#include "connection/fgrep.h"

#include "support/messagesink.h"
#include "support/qtprint.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs Answer on the dialog once it is shown modally.
void whenGrepShows(std::function<void(TfrmGrep *)> Answer)
{
    // ShowWindow runs a modal loop and does not return until the dialog closes, so the answer has
    // to be armed before that call. The timer has no parent and frees itself once it has found the
    // dialog.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, Answer] {
        if (auto *dialog = qobject_cast<TfrmGrep *>(QApplication::activeModalWidget())) {
            // Stopped before Answer runs, so no later tick can answer a second dialog. The timer
            // is still emitting the signal this lambda runs in, hence deleteLater instead of
            // delete.
            poll->stop();
            poll->deleteLater();
            Answer(dialog);
        }
    });
    poll->start();
}

TEST(GrepDialog, ControlsAndCaptions)
{
    TfrmGrep dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("GREP"));
    EXPECT_EQ(dialog.property("HelpContext").toInt(), 21100);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_NE(dialog.findChild<QLineEdit *>("txtGrepWord"), nullptr);
    EXPECT_EQ(dialog.findChild<QGroupBox *>("rdoObject")->title(), QStringLiteral(" 対象オブジェクト "));
    const QStringList scopes = {"現在選択中のオブジェクト", "現在一覧表示されているオブジェクト",
                                "現在選択中のスキーマ、タイプで再検索したオブジェクト", "全てのオブジェクト"};
    // The ids in the button group run from 0 to 3 in the order of the captions.
    for (int i = 0; i < scopes.size(); ++i)
        EXPECT_EQ(dialog.rdoObjectButtons->button(i)->text(), scopes[i]);
    EXPECT_EQ(dialog.findChild<QCheckBox *>("chkCharCase")->text(), QStringLiteral("大文字小文字を区別する"));
    EXPECT_EQ(dialog.findChild<QPushButton *>("btnOK")->text(), QStringLiteral("開始"));
    EXPECT_EQ(dialog.findChild<QPushButton *>("btnCancel")->text(), QStringLiteral("キャンセル"));
}

TEST(GrepDialog, ABlankWordIsRefusedAndTheValuesComeBack)
{
    testsupport::MessageRecorder sink;
    // Three spaces, not an empty string: white space alone has to count as blank too.
    QString word = QStringLiteral("   ");
    int mode = gsListed;
    // Starts ticked although the dialog must open unticked, which shows that the incoming value is
    // not taken over. The true read back at the end comes from the tick set in the answer.
    bool charCase = true;
    bool refusedFocus = false;
    // -1 and true are values the expectations below reject, so an answer that never ran cannot
    // pass.
    int shownMode = -1;
    bool shownCase = true;
    whenGrepShows([&](TfrmGrep *d) {
        shownMode = d->ItemIndex();
        shownCase = d->chkCharCase->isChecked();
        d->btnOK->click();   // blank: refused, the dialog stays
        // The click is handled before it returns, so the refusal and the focus can be read at
        // once.
        refusedFocus = d->isVisible() && d->focusWidget() == d->txtGrepWord;
        d->txtGrepWord->setText(QStringLiteral("Needle"));
        d->SetItemIndex(gsEverything);
        d->chkCharCase->setChecked(true);
        d->btnOK->click();
    });
    ASSERT_TRUE(TfrmGrep::ShowWindow(word, mode, charCase));
    EXPECT_EQ(shownMode, gsListed);
    EXPECT_FALSE(shownCase);   // unticked whenever the dialog opens
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("検索する文字列を指定して下さい。"));
    // The mask leaves only the bits compared with the icon; other flags of the box do not matter
    // here.
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONWARNING);
    EXPECT_TRUE(refusedFocus);
    EXPECT_EQ(word, QStringLiteral("Needle"));
    EXPECT_EQ(mode, gsEverything);
    EXPECT_TRUE(charCase);

    // Cancel returns false and leaves the caller's word as it was.
    whenGrepShows([](TfrmGrep *d) { d->btnCancel->click(); });
    QString kept = QStringLiteral("x");
    EXPECT_FALSE(TfrmGrep::ShowWindow(kept, mode, charCase));
    EXPECT_EQ(kept, QStringLiteral("x"));
}

TEST(GrepDialog, MatchingByCase)
{
    // Case decides only when asked to: "orders" is found in "Orders" without the flag and missed
    // with it.
    const struct {
        const char *Text;
        const char *Word;
        bool CaseSensitive;
        bool Match;
    } rows[] = {
        {"CREATE TABLE Orders (id int)", "orders", false, true},
        {"CREATE TABLE Orders (id int)", "ORDERS", false, true},
        {"CREATE TABLE Orders (id int)", "orders", true, false},
        {"CREATE TABLE Orders (id int)", "Orders", true, true},
        {"COMMENT ON TABLE t IS '受注テーブル'", "受注", false, true},
        {"CREATE VIEW v AS SELECT 1", "orders", false, false},
        {"", "x", false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Word);
        EXPECT_EQ(GrepMatch(QString::fromUtf8(r.Text), QString::fromUtf8(r.Word), r.CaseSensitive), r.Match);
    }
}

} // namespace
