// The long-text dialog: the text and NULL flag it gives back, typing that clears NULL,
// the read-only form, and its geometry kept between uses.
#include "controls/fmemo.h"
#include "support/activeframe.h"
#include "support/messagesink.h"

#include "editor/ktmemo.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Qt::StringLiterals;

// Runs ShowWindow and acts on the dialog once it is shown.
int showAndAct(QString &text, bool &isNull, bool nullShow, bool readOnly,
               const std::function<void(TfrmMemo *)> &act)
{
    testsupport::whenModalShows<TfrmMemo>([act](TfrmMemo *dialog) {
        ASSERT_TRUE(testsupport::activateWindow(dialog));
        act(dialog);
    });
    return TfrmMemo::ShowWindow(text, isNull, nullShow, readOnly);
}

class Memo : public ::testing::Test {
protected:
    void SetUp() override { qputenv("TESSALY_CONFIG_HOME", settings.path().toLocal8Bit()); }
    QTemporaryDir settings;
};

TEST_F(Memo, ResultsOfTheDialog)
{
    struct {
        const char *what;
        QString text;
        bool isNull;
        QString typed;     // typed at the end of the text
        bool ok;
        int result;
        QString textAfter;
        bool nullAfter;
    } cases[] = {
        {"OK unchanged keeps a text without a final break", QStringLiteral("a\nb"), false, QString(), true, 1, QStringLiteral("a\nb"), false},
        {"OK unchanged keeps every kind of line end", QStringLiteral("a\r\nb\rc\n"), false, QString(), true, 1, QStringLiteral("a\r\nb\rc\n"), false},
        {"typing clears NULL", QString(), true, QStringLiteral("x"), true, 1, QStringLiteral("x"), false},
        {"OK on NULL keeps NULL", QString(), true, QString(), true, 1, QString(), true},
        {"Cancel changes nothing", QStringLiteral("old"), false, QStringLiteral("new"), false, 2, QStringLiteral("old"), false},
    };
    for (const auto &c : cases) {
        QString text = c.text;
        bool isNull = c.isNull;
        const int result = showAndAct(text, isNull, true, false, [&c](TfrmMemo *d) {
            EXPECT_TRUE(d->chkNull->isVisible()) << c.what;
            if (!c.typed.isEmpty())
                testsupport::typeTextTo(d->txtComment, c.typed);
            testsupport::click(c.ok ? d->btnOk : d->btnCancel);
        });
        EXPECT_EQ(result, c.result) << c.what;
        // The value comes back with the line ends it had.
        EXPECT_EQ(text, c.textAfter) << c.what;
        EXPECT_EQ(isNull, c.nullAfter) << c.what;
    }
}

// A break typed over a selection that held a lone CR is the user's: the CR does not come
// back however the text goes on.
TEST_F(Memo, TypedBreakOverASelectedLineEndIsTheUsers)
{
    QString text = QStringLiteral("ab\rcd");
    bool isNull = false;
    showAndAct(text, isNull, true, false, [](TfrmMemo *d) {
        d->txtComment->SetSelStart(1);
        d->txtComment->SetSelLength(0);
        testsupport::keyTo(d->txtComment, Qt::Key_Down, Qt::ShiftModifier);
        testsupport::typeTextTo(d->txtComment, QStringLiteral("x"));
        testsupport::keyTo(d->txtComment, Qt::Key_Return);
        testsupport::typeTextTo(d->txtComment, QStringLiteral("y"));
        testsupport::click(d->btnOk);
    });
    EXPECT_EQ(text, QStringLiteral("ax\nyd")) << text.toUtf8().toPercentEncoding().constData();
}

// The 10,000-column rule holds for the text the dialog gives back: a paste or a
// character typed past a full line's end is taken back with a word why.
TEST_F(Memo, AChangeThatMakesALineWiderThanShownIsTakenBack)
{
    const QString full = QString(10000, u'x') + u"\nabc"_s;
    const struct {
        const char *what;
        QString text;
        std::function<void(TfrmMemo *)> act;
    } cases[] = {
        {"typed past the end of a full line", full,
         [](TfrmMemo *d) {
             testsupport::keyTo(d->txtComment, Qt::Key_Home, Qt::ControlModifier);
             testsupport::keyTo(d->txtComment, Qt::Key_End);
             testsupport::typeTextTo(d->txtComment, u"Z"_s);
         }},
        {"a long line pasted", u"abc"_s,
         [](TfrmMemo *d) {
             QApplication::clipboard()->setText(QString(20000, u'p'));
             // The frame's paste command, as its Ctrl+V gives it to the focused editor.
             d->txtComment->EditCommand(TEditCommand::Paste);
         }},
    };
    for (const auto &c : cases) {
        testsupport::MessageRecorder boxes;
        QString text = c.text;
        bool isNull = false;
        const int result = showAndAct(text, isNull, true, false, [&](TfrmMemo *d) {
            c.act(d);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.requests().isEmpty(); }, 5000)) << c.what;
            if (!boxes.requests().isEmpty()) {
                EXPECT_TRUE(boxes.last().Text.contains(u"10000"_s)) << boxes.last().Text.toStdString();
            }
            EXPECT_TRUE(d->txtComment->RowsWithinColumns()) << c.what;
            testsupport::click(d->btnOk);
        });
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST_F(Memo, ReadOnlyAndWithoutNullBox)
{
    QString text = QStringLiteral("t");
    bool isNull = false;
    showAndAct(text, isNull, false, true, [](TfrmMemo *d) {
        EXPECT_FALSE(d->btnOk->isEnabled());
        EXPECT_FALSE(d->chkNull->isVisible());
        testsupport::click(d->btnCancel);
    });
}

TEST_F(Memo, GeometryKeptBetweenUses)
{
    QString text;
    bool isNull = false;
    showAndAct(text, isNull, true, false, [](TfrmMemo *d) {
        d->resize(432, 321);
        testsupport::click(d->btnCancel);
    });
    showAndAct(text, isNull, true, false, [](TfrmMemo *d) {
        EXPECT_EQ(d->size(), QSize(432, 321));
        testsupport::click(d->btnCancel);
    });
}

} // namespace
