// The editor options dialog: every page reaches the property set on OK and nothing on
// Cancel, the refusals of a bad size and of reserved words with blanks, the colour
// manager's binding of colours and marks, and the default reserved words.
#include "core/settingsfixture.h"
#include "support/messagesink.h"
#include "support/activeframe.h"

#include "controls/feoption.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "editor/editor.h"
#include "editor/editorprop.h"
#include "editor/editorsettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Works a real options dialog by its buttons, boxes and colour grid and compares what the property
// set holds afterwards. SetUp fills prop with default settings and two reserved words, then builds
// the dialog on it. Edits stay in the dialog and its sample editor until OK carries them into
// prop, which the tests read back through stored(). The word list is also kept in ReserveList,
// which OK updates and Cancel leaves alone. Messages the dialog raises land in sink, which also
// gives the answers queued for its questions.
class EditorOption : public SettingsTest {
protected:
    // Declared before prop and dlg, so it is destroyed after them.
    testsupport::MessageRecorder sink;
    TEditorProp prop;
    std::unique_ptr<TfrmEditorOption> dlg;

    void SetUp() override
    {
        SettingsTest::SetUp();
        // prop is filled before the dialog is built on it, so the dialog opens on known values.
        ApplyEditorSettings(TEditorSettings(), {QStringLiteral("FROM"), QStringLiteral("SELECT")}, prop);
        dlg = std::make_unique<TfrmEditorOption>(&prop);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // dialog that did not become active.
        ASSERT_TRUE(testsupport::activateWindow(dlg.get()));
    }
    void TearDown() override
    {
        // The dialog holds a pointer to prop and goes first, while prop and the base fixture's
        // settings still stand.
        dlg.reset();
        SettingsTest::TearDown();
    }
    // Reads prop and not the dialog, so an edit shows here only once OK has carried it over.
    TEditorSettings stored() const
    {
        TEditorSettings s;
        ReadEditorSettings(prop, s);
        return s;
    }
    // The cell is an index into the colour list, counted from 0. The left button sets the
    // foreground and the right one the background of the row current in lstColors, so the row has
    // to be chosen first.
    void clickCell(Qt::MouseButton button, int cell)
    {
        testsupport::showPageOf(dlg->grdColors);
        testsupport::click(dlg->grdColors, dlg->grdColors->CellRect(cell).center(), button);
    }
};

TEST_F(EditorOption, OkCarriesEveryPageIntoThePropertySet)
{
    const TEditorSettings before = stored();
    // The boxes are toggled, not set, so the checks after OK compare with the negation of before
    // and do not depend on the defaults.
    for (QCheckBox *box : {dlg->chkFreeCaret, dlg->chkAutoIndent, dlg->chkBackSpaceUnIndent, dlg->chkInTab,
                           dlg->chkNextLine, dlg->chkTabIndent, dlg->chkSoftTab, dlg->chkSelMove,
                           dlg->chkLeftBarVisible, dlg->chkRulerVisible})
        box->click();
    dlg->spnTabSize->setValue(4);
    dlg->txtFontSize->setText(QStringLiteral("14"));
    // Button 1 is the choice that is stored as a RulerSize of 8.
    dlg->rdoRulerRange->Button(1)->click();
    dlg->lstColors->setCurrentRow(1);   // コメント
    clickCell(Qt::LeftButton, 9);       // red
    clickCell(Qt::RightButton, 15);     // white
    dlg->lstColors->setCurrentRow(9);   // 検索結果
    clickCell(Qt::LeftButton, 12);      // blue
    // The sample shows each change at once.
    EXPECT_EQ(dlg->txtSample->Caret()->TabSpaceCount(), 4);
    // Colours are laid out as 0xBBGGRR: red from cell 9 reads 0x0000FF, and blue from cell 12
    // reads 0xFF0000 in SearchColor below.
    EXPECT_EQ(dlg->txtSample->View()->Colors()->Comment()->Color(), 0x0000FFu);
    // The comment row feeds more than one object of the sample: its background is checked on the
    // first bracket item, its foreground on Comment().
    EXPECT_EQ(dlg->txtSample->View()->Brackets()->BracketItems(0)->ItemColor()->BkColor(), 0xFFFFFFu);
    // A setting of the sample alone: OK must not copy it, so prop is expected to keep ssBoth.
    dlg->txtSample->SetScrollBars(ssNone);

    dlg->btnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    const TEditorSettings after = stored();
    EXPECT_EQ(after.FreeCaret, !before.FreeCaret);
    EXPECT_EQ(after.AutoIndent, !before.AutoIndent);
    EXPECT_EQ(after.BackSpaceUnIndent, !before.BackSpaceUnIndent);
    EXPECT_EQ(after.InTab, !before.InTab);
    EXPECT_EQ(after.NextLine, !before.NextLine);
    EXPECT_EQ(after.TabIndent, !before.TabIndent);
    EXPECT_EQ(after.SoftTab, !before.SoftTab);
    EXPECT_EQ(after.SelMove, !before.SelMove);
    EXPECT_EQ(after.ShowRecNo, !before.ShowRecNo);
    EXPECT_EQ(after.ShowRuler, !before.ShowRuler);
    EXPECT_EQ(after.TabSize, 4);
    EXPECT_EQ(after.FontSize, 14);
    EXPECT_EQ(after.RulerSize, 8);
    EXPECT_EQ(after.CommentColor, 0x0000FFu);
    EXPECT_EQ(after.CommentBkColor, 0xFFFFFFu);
    EXPECT_EQ(after.SearchColor, 0xFF0000u);
    EXPECT_EQ(prop.ScrollBars(), ssBoth);
    EXPECT_EQ(prop.ReserveWordList().Strings(), (QStringList{QStringLiteral("FROM"), QStringLiteral("SELECT")}));
}

TEST_F(EditorOption, CancelLeavesThePropertySetAndTheWordList)
{
    // A word found neither in prop nor in the text typed below, so a write from either source
    // would show.
    ReserveList = {QStringLiteral("KEEP")};
    const TEditorSettings before = stored();
    dlg->chkFreeCaret->click();
    dlg->spnTabSize->setValue(2);
    dlg->lstColors->setCurrentRow(3);
    clickCell(Qt::LeftButton, 0);
    dlg->txtReserve->setPlainText(QStringLiteral("OTHER"));
    dlg->btnCancel->click();
    const TEditorSettings after = stored();
    EXPECT_EQ(after.FreeCaret, before.FreeCaret);
    EXPECT_EQ(after.TabSize, before.TabSize);
    EXPECT_EQ(after.ReserveColor, before.ReserveColor);
    EXPECT_EQ(ReserveList, QStringList{QStringLiteral("KEEP")});
}

TEST_F(EditorOption, ReservedWordsAreTrimmedAndRefusedWithABlank)
{
    const struct {
        const char *name;
        QString typed;
        QStringList words;   // empty: refused
        QString message;
    } cases[] = {
        {"trimmed", QStringLiteral("  select \nfrom\t"), {QStringLiteral("from"), QStringLiteral("select")}, {}},
        {"empty lines go", QStringLiteral("\n\nA\n\nB\n\n\n\nC\n"),
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {}},
        {"blank inside", QStringLiteral("SELECT\n ORDER BY \nFROM"), {},
         QStringLiteral("予約語に空白が含まれているため登録できません。(ORDER BY)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One dialog serves every case, so the 1 left by an accepted case is cleared before a
        // refusal is checked for 0.
        dlg->setResult(0);
        // The recorder keeps the requests of earlier cases, so only the growth of the count tells
        // whether this case asked.
        const qsizetype asked = sink.requests().size();
        dlg->txtReserve->setPlainText(c.typed);
        dlg->btnOk->click();
        if (c.words.isEmpty()) {
            EXPECT_EQ(dlg->result(), 0);
            ASSERT_EQ(sink.requests().size(), asked + 1);
            // The message quotes the word after trimming: " ORDER BY " is reported as ORDER BY,
            // whose inner blank is what refuses it.
            EXPECT_EQ(sink.last().Text, c.message);
            EXPECT_EQ(dlg->pgcMain->currentWidget(), dlg->tabReserve);
        } else {
            EXPECT_EQ(dlg->result(), 1);
            EXPECT_EQ(sink.requests().size(), asked);
            // The words come back sorted as well as trimmed: select, from is stored as from,
            // select.
            EXPECT_EQ(prop.ReserveWordList().Strings(), c.words);
            EXPECT_EQ(ReserveList, c.words);
        }
    }
}

TEST_F(EditorOption, AFontSizeOfNothingIsRefused)
{
    for (const QString &size : {QStringLiteral("0"), QString()}) {
        SCOPED_TRACE(size.toStdString());
        dlg->txtFontSize->setText(size);
        dlg->btnOk->click();
        EXPECT_EQ(dlg->result(), 0);
        EXPECT_EQ(sink.last().Text, QStringLiteral("サイズは1以上の整数で入力して下さい。"));
        EXPECT_EQ(dlg->pgcMain->currentWidget(), dlg->tabColor);
    }
    // SetUp gave prop the default size, so finding it here shows that neither refused OK wrote
    // anything.
    EXPECT_EQ(stored().FontSize, TEditorSettings().FontSize);
}

TEST_F(EditorOption, AMarkTakesOnlyAForegroundAndShowsWhenItHasOne)
{
    // isVisible() is true only when the parents are shown too, so the label checks below need this
    // page in front.
    dlg->pgcMain->setCurrentWidget(dlg->tabColor);
    dlg->lstColors->setCurrentRow(4);   // EOF記号
    EXPECT_FALSE(dlg->grdColors->BackgroundEnabled);
    EXPECT_FALSE(dlg->lblBG->isVisible());
    EXPECT_FALSE(dlg->chkBold->isEnabled());

    clickCell(Qt::LeftButton, 2);
    TEditorMark *eof = dlg->txtSample->Marks()->EofMark();
    EXPECT_EQ(eof->Color(), 0x008000u);
    // A mark's visibility follows its colour: choosing one shows the mark, and clNone hides it
    // again further down.
    EXPECT_TRUE(eof->Visible());
    EXPECT_FALSE(dlg->lblFG->isVisible());

    testsupport::showPageOf(dlg->pnlColors);
    // A click on the panel takes the colour away: the left button clears the foreground, the right
    // one the background.
    testsupport::click(dlg->pnlColors);
    EXPECT_EQ(eof->Color(), clNone);
    EXPECT_FALSE(eof->Visible());
    EXPECT_TRUE(dlg->lblFG->isVisible());

    // Back on a colour with background, the background side comes back.
    dlg->lstColors->setCurrentRow(2);
    EXPECT_TRUE(dlg->grdColors->BackgroundEnabled);
    testsupport::click(dlg->pnlColors, QPoint(), Qt::RightButton);
    EXPECT_EQ(dlg->txtSample->View()->Colors()->Str()->BkColor(), clNone);
    EXPECT_TRUE(dlg->lblBG->isVisible());
}

TEST_F(EditorOption, OkWithoutChangesKeepsTheStoredFontName)
{
    // The default name is a Windows one that the program maps to an installed font.
    ASSERT_EQ(stored().FontName, DefaultFontName());
    ASSERT_TRUE(dlg->lstFontName->currentItem());
    // The list must stand on the stored name, not on the installed font it maps to, or an OK
    // without changes would store another name.
    EXPECT_EQ(dlg->lstFontName->currentItem()->text(), DefaultFontName());
    dlg->btnOk->click();
    EXPECT_EQ(stored().FontName, DefaultFontName());
    EXPECT_EQ(stored().FontSize, TEditorSettings().FontSize);
}

TEST_F(EditorOption, TheGridHasSilverBeforeGrayAndNoColourLast)
{
    TColorGrid grid;
    QWidget panel;
    QLabel bg, fg;
    QCheckBox b, u, i;
    TEditorColorManager manager(&grid, &panel, &bg, &fg, &b, &u, &i);
    ASSERT_EQ(manager.ColorList().size(), 17);
    EXPECT_EQ(manager.ColorList().at(7), 0xC0C0C0u);
    EXPECT_EQ(manager.ColorList().at(8), 0x808080u);
    EXPECT_EQ(manager.ColorList().at(16), clNone);
    // A colour the grid does not have selects no cell and shows the marker.
    TFountainColor item;
    item.SetColor(0x123456);
    item.SetBkColor(0xFFFFFF);
    manager.SetFountainColor(&item);
    // 0x123456 is not in the list, so the index falls to 16, the clNone entry, while white is
    // found at 15.
    EXPECT_EQ(grid.ForegroundIndex, 16);
    EXPECT_EQ(grid.BackgroundIndex, 15);
    EXPECT_FALSE(fg.isHidden());
    EXPECT_TRUE(bg.isHidden());
}

TEST_F(EditorOption, DefaultReservedWordsOnlyWhenTheUserAgrees)
{
    const QString typed = QStringLiteral("MINE");
    dlg->txtReserve->setPlainText(typed);
    // The answer is queued before the click, because the question is asked and answered inside it.
    sink.answerWith(IDNO);
    dlg->btnInitReserveword->click();
    EXPECT_EQ(sink.last().Text, QStringLiteral("予約語を初期値に戻しますか？"));
    EXPECT_EQ(dlg->txtReserve->toPlainText(), typed);

    sink.answerWith(IDYES);
    dlg->btnInitReserveword->click();
    QStringList defaults;
    LoadReservedWords(defaults);
    SortReserveList(defaults);
    // split() keeps empty parts, so a line end after the last word would add an entry and fail the
    // comparison.
    EXPECT_EQ(dlg->txtReserve->toPlainText().split(QLatin1Char('\n')), defaults);
}

} // namespace
