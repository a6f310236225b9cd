// The SQL editor control: the completion token, the completion list (filter, growing by
// scrolling, accepting, quoting, closing), SQL word selection by double click, the caret
// services, keyboard macros recorded in one editor and replayed in another, and the
// shared editor properties of the frame window.
#include "editorwidgetsupport.h"

#include "core/framefixture.h"
#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "editor/editorsettings.h"
#include "editor/ktmemo.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window that owns an SQL editor and answers its completion requests as the program's
// completion routine does, with candidates given by the test.
class AssistHost : public QWidget, public TCodeAssistOwner {
public:
    // The window must be active before the editor takes the focus, because Type and Key send their
    // events to the window and rely on its focus widget. The line edit gives the focus somewhere
    // else to go.
    explicit AssistHost(QStringList candidates = {}) : Candidates(std::move(candidates))
    {
        auto* layout = new QVBoxLayout(this);
        Memo = new TktMemo(this);
        Memo->setObjectName(QStringLiteral("txtSQL"));
        Other = new QLineEdit(this);
        Other->setObjectName(QStringLiteral("txtOther"));
        layout->addWidget(Memo);
        layout->addWidget(Other);
        resize(600, 400);
        EXPECT_TRUE(testsupport::activateWindow(this));
        Memo->setFocus();
    }

    // Handles a completion request from start to end: it reads the token at the caret, builds a
    // list from Candidates, filters it by the part after the last period and presents it. The
    // request is counted before the check for an open list, so Requests includes those that are
    // turned down.
    void WMKtCodeAssist(TEditor* sender, int x, int y) override
    {
        ++Requests;
        auto* memo = static_cast<TktMemo*>(sender);
        if (memo->CodeAssist)
            return;
        const QString token = memo->GetCodeAssistToken();
        Tokens.append(token);
        auto* list = new TktCodeAssist(memo, this, x, y);
        // The editor holds the pointer to its open list. List() reads it from there, and it
        // becomes null again when the list closes.
        memo->CodeAssist = list;
        // The column widths come from the editor's CASize, which outlives a single list, so widths
        // the user has changed carry over to the next one.
        list->AddColumn(QStringLiteral("オブジェクト名"), memo->CASize.ColumnWidth[0]);
        list->AddColumn(QStringLiteral("タイプ"), memo->CASize.ColumnWidth[1]);
        // The three lists run in parallel: entry i of each belongs to the same candidate, so they
        // must grow together.
        for (const QString& c : std::as_const(Candidates)) {
            list->CaptionList.append(c);
            list->SubItemList.append(QStringLiteral("TABLE"));
            list->ImageList.append(45);
        }
        // "scott.em" filters by "em" and "emp" by itself. A token that ends in a period has no
        // name begun yet, so the buffer stays empty and all candidates are shown.
        if (!token.endsWith(u'.'))
            list->SetBuffer(token.section(u'.', -1));
        // The prefix has to be set before this, as ShowItems filters by it. With a single match
        // the name goes into the text and no list is open once the request is done.
        list->ShowItems();
        list->Present();
    }

    // Types text into the host window: its editor takes it, or the list when it has the focus.
    void Type(const QString& text)
    {
        // Sends one character at a time, because a character can move the focus: after a period
        // opens the list, the following ones must go to the list.
        for (QChar c : text)
            testsupport::typeTextTo(this, QString(c));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        testsupport::keyTo(this, key, mods);
    }
    void CtrlSpace() { Key(Qt::Key_Space, Qt::ControlModifier); }
    TktCodeAssist* List() const { return Memo->CodeAssist; }
    // Reads the captions of the rows that exist in the widget, which can be fewer than the
    // filtered names in CaptionListW. Without an open list the result is empty.
    QStringList Shown() const
    {
        QStringList names;
        for (int i = 0; TktCodeAssist* list = List(); ++i) {
            if (i >= list->topLevelItemCount())
                break;
            names.append(list->topLevelItem(i)->text(0));
        }
        return names;
    }

    QStringList Candidates;
    TktMemo* Memo;
    QLineEdit* Other;
    int Requests = 0;
    // The token of each request that opened a list, oldest first.
    QStringList Tokens;
};

// Numbers are padded to three digits: Numbered("col", 250) runs from col001 to col250, so a
// further digit typed as a prefix picks out a block of a hundred.
QStringList Numbered(const QString& stem, int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(stem + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
    return names;
}

} // namespace

// ---- The completion token --------------------------------------------------------------------

TEST(KtMemo, CompletionToken)
{
    // The token keeps a final period, which tells the caller that no name has been begun, and
    // loses the quotes around a name. A literal before the period depends on the row: the CSV copy
    // row yields just the period, the other row yields the literal's content without the period.
    const struct {
        const char* name;
        const char* row;
        int caret; // -1: the row's end
        const char* token;
    } cases[] = {
        {"schema and the name begun", "select * from scott.em", -1, "scott.em"},
        {"dot after a blank", "x .", -1, "."},
        {"dot at the row's start", ".", -1, "."},
        {"blank before the caret", "name ", -1, ""},
        {"dot after a call", "func().", -1, ""},
        {"quoted name before the dot", "select \"My\".", -1, "My."},
        {"alias and dot", "select e.", -1, "e."},
        {"caret inside a word", "select scott", 10, "sco"},
        {"literal before the dot in a CSV row", "copy t from 'a.txt' with CSV quote '\"'.", -1, "."},
        {"literal before the dot elsewhere", "select 'abc'.", -1, "abc"},
        {"operator ends the token", "a+b", -1, "b"},
        {"at the row's start", "emp", 0, ""},
        {"empty row", "", 0, ""},
    };
    for (const auto& c : cases) {
        TktMemo memo;
        memo.Lines()->SetText(QString::fromUtf8(c.row));
        // Counts characters of the converted string, not bytes of the UTF-8 literal.
        const int caret = c.caret < 0 ? static_cast<int>(QString::fromUtf8(c.row).size()) : c.caret;
        memo.SetRowCol(0, caret);
        EXPECT_EQ(memo.GetCodeAssistToken(), QString::fromUtf8(c.token)) << c.name;
        // The static function gets the row and the caret directly and must agree with the member,
        // which takes both from the editor.
        EXPECT_EQ(TktMemo::CodeAssistToken(QString::fromUtf8(c.row), caret), QString::fromUtf8(c.token)) << c.name;
    }
}

TEST(KtMemo, CompletionTokenOutsideTheText)
{
    TktMemo memo;
    memo.Lines()->SetText(QStringLiteral("select emp\r\n"));
    // Free space after the row's end holds only blanks.
    memo.SetRowCol(0, 14);
    // The row has only ten characters. Were the caret pulled back to its end, the token would be
    // "emp" and the next check would test something else.
    ASSERT_EQ(memo.Col(), 14);
    EXPECT_EQ(memo.GetCodeAssistToken(), QString());
    // Below the final line break.
    memo.SetRowCol(1, 0);
    EXPECT_EQ(memo.GetCodeAssistToken(), QString());
}

// ---- The completion list -----------------------------------------------------------------------

TEST(KtMemo, FilterMatchesNamesThatBeginWithThePrefixInAnyCase)
{
    // TEMP contains the prefix without beginning with it, and É is not matched by a plain e. The
    // three names left keep the order of the candidates.
    AssistHost host({"EMP_NAME", "TEMP", "emp", "Employee", "dept", "ÉMILE"});
    host.Type("emp");
    host.CtrlSpace();
    ASSERT_TRUE(host.List());
    EXPECT_EQ(host.Tokens, QStringList{"emp"});
    EXPECT_EQ(host.List()->CaptionListW, (QStringList{"EMP_NAME", "emp", "Employee"}));
    EXPECT_EQ(host.Shown(), host.List()->CaptionListW);
    EXPECT_TRUE(host.List()->isVisible());
    EXPECT_TRUE(host.List()->hasFocus());
    EXPECT_EQ(host.List()->currentItem(), host.List()->topLevelItem(0));
    EXPECT_EQ(host.Memo->GetText(), QString("emp"));
    // The editor keeps its caret while its list has the focus.
    EXPECT_TRUE(host.Memo->CaretShowing());
    // Letters beyond ASCII are upper-cased too.
    host.List()->SetBuffer(QStringLiteral("émi"));
    // ÉMILE had already been dropped by the filter "emp", so ShowItems has to start again from the
    // full CaptionList rather than narrow the names last shown.
    host.List()->ShowItems();
    EXPECT_EQ(host.List()->CaptionListW, QStringList{"ÉMILE"});
}

TEST(KtMemo, ListShowsItemMaxAndMoreOnScrolling)
{
    // "other" fails the filter "col", which leaves 250 matches. The widget gets rows for the first
    // 100 only and adds more as the user moves towards the end.
    AssistHost host(Numbered("col", 250) + QStringList{"other"});
    host.Type("col");
    host.CtrlSpace();
    TktCodeAssist* list = host.List();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->CaptionListW.size(), 250);
    EXPECT_EQ(list->topLevelItemCount(), 100);
    // Each Down adds one row, 100 to 101 to 102, and Page Down adds eight more, which makes 110.
    // End has to create all the remaining rows before it can select the last name.
    host.Key(Qt::Key_Down);
    EXPECT_EQ(list->topLevelItemCount(), 101);
    EXPECT_EQ(list->currentItem()->text(0), QString("col002"));
    host.Key(Qt::Key_Down);
    EXPECT_EQ(list->topLevelItemCount(), 102);
    host.Key(Qt::Key_PageDown);
    EXPECT_EQ(list->topLevelItemCount(), 110);
    host.Key(Qt::Key_End);
    EXPECT_EQ(list->topLevelItemCount(), 250);
    EXPECT_EQ(list->currentItem()->text(0), QString("col250"));
    // The editor did not move with the list.
    EXPECT_EQ(host.Memo->GetText(), QString("col"));
    EXPECT_EQ(host.Memo->Col(), 3);
    // Typing narrows the filter again.
    host.Type("1");
    EXPECT_EQ(list->CaptionListW.size(), 100);
    EXPECT_EQ(list->topLevelItemCount(), 100);
    EXPECT_EQ(host.Memo->GetText(), QString("col1"));
}

TEST(KtMemo, ListGrowsWithTheWheelAndTheScrollBar)
{
    AssistHost host(Numbered("col", 250));
    // Nothing has been typed, so the prefix is empty and all 250 names match.
    host.CtrlSpace();
    TktCodeAssist* list = host.List();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->topLevelItemCount(), 100);
    // One wheel notch towards the user adds eight rows, 100 to 108, and the single step of the
    // scroll bar below adds six, up to 114. The event goes to the viewport, where a scroll area
    // receives its wheel input.
    QWheelEvent wheel(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_EQ(list->topLevelItemCount(), 108);
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(list->topLevelItemCount(), 114);
}

TEST(KtMemo, OneMatchIsInsertedWithoutShowingTheList)
{
    // Two candidates, of which the prefix "tab" leaves one. It is the number of matches that
    // counts, not the number of candidates.
    AssistHost host({"table_a", "dept"});
    host.Type("select * from tab");
    host.CtrlSpace();
    EXPECT_EQ(host.Memo->GetText(), QString("select * from table_a"));
    EXPECT_FALSE(host.List());
    // The text before the prefix is 14 characters long and table_a has 7, so the caret ends behind
    // the inserted name at column 21.
    EXPECT_EQ(host.Memo->Col(), 21);
    EXPECT_TRUE(host.Memo->hasFocus());
    // It was never shown.
    EXPECT_TRUE(host.findChildren<TktCodeAssist*>().isEmpty() || !host.findChild<TktCodeAssist*>()->isVisible());
}

TEST(KtMemo, AcceptKeys)
{
    // Each key takes the current row, which is the first one. All but Enter then also put their
    // own character into the text. The period goes one step further, since typing it in the editor
    // requests a new list.
    const struct {
        const char* name;
        Qt::Key key;
        const char* text;
        bool newList;
    } cases[] = {
        {"Tab chooses and indents", Qt::Key_Tab, "table_a\t", false},
        {"Enter chooses and adds no line break", Qt::Key_Return, "table_a", false},
        {"a period chooses, is typed and asks again", Qt::Key_Period, "table_a.", true},
        {"a blank chooses and is typed", Qt::Key_Space, "table_a ", false},
        {"a comma chooses and is typed", Qt::Key_Comma, "table_a,", false},
    };
    for (const auto& c : cases) {
        // Two names share the prefix so that the list stays open and waits for a key; a single
        // match would have been inserted at once.
        AssistHost host({"table_a", "table_b", "dept"});
        host.Type("tab");
        host.CtrlSpace();
        ASSERT_TRUE(host.List()) << c.name;
        EXPECT_EQ(host.Shown(), (QStringList{"table_a", "table_b"})) << c.name;
        host.Key(c.key);
        EXPECT_EQ(host.Memo->GetText(), QString::fromUtf8(c.text)) << c.name;
        // Ctrl+Space is the first request. The typed period makes the second, and its token
        // "table_a." shows that the name was already in the text when the editor asked.
        EXPECT_EQ(host.Requests, c.newList ? 2 : 1) << c.name;
        EXPECT_EQ(host.List() != nullptr, c.newList) << c.name;
        if (c.newList) {
            EXPECT_EQ(host.Tokens.last(), QString("table_a.")) << c.name;
        }
    }
}

TEST(KtMemo, ChosenNameIsQuotedAsAnIdentifierNeeds)
{
    // The two upper-case words feed the first two cases: SELECT is found and inserted as it
    // stands, while Select is not found and is quoted for its capital letter.
    const testsupport::ScopedValue<QStringList> words(ReserveList, {"FROM", "SELECT"});
    // A name that needs quoting gets a double quote at each end, and quotes inside it are doubled.
    // The caption "say""hi" has four quotes of its own, which become eight, and the outer pair
    // makes ten.
    const struct {
        const char* name;
        const char* caption;
        const char* inserted;
    } cases[] = {
        {"reserved word", "SELECT", "SELECT"},
        {"reserved words compare with letter case", "Select", "\"Select\""},
        {"mixed case", "MyTable", "\"MyTable\""},
        {"lower case", "my_table", "my_table"},
        {"blank inside", "a b", "\"a b\""},
        {"minus sign", "my-tab", "\"my-tab\""},
        // The list holds the catalog's names: one that looks quoted is that name.
        {"a name that looks quoted", "\"My Table\"", "\"\"\"My Table\"\"\""},
        {"a name that looks quoted with a quote inside", "\"say\"\"hi\"", "\"\"\"say\"\"\"\"hi\"\"\""},
        {"full-width bracket", "表（1）", "\"表（1）\""},
    };
    for (const auto& c : cases) {
        // The second candidate keeps the list open with an empty prefix, so that Enter has a
        // choice to confirm. The caption under test comes first and is therefore the current row.
        AssistHost host({QString::fromUtf8(c.caption), "zzz"});
        host.CtrlSpace();
        ASSERT_TRUE(host.List()) << c.name;
        host.Key(Qt::Key_Return);
        EXPECT_EQ(host.Memo->GetText(), QString::fromUtf8(c.inserted)) << c.name;
        // The word found in ReserveList is checked through the list only, not against a direct
        // call of QuoteName.
        if (!ReserveList.contains(QString::fromUtf8(c.caption))) {
            EXPECT_EQ(TktCodeAssist::QuoteName(QString::fromUtf8(c.caption)), QString::fromUtf8(c.inserted)) << c.name;
        }
    }
}

TEST(KtMemo, ChosenNameReplacesThePrefixAsOneEdit)
{
    AssistHost host({"employee", "emp_name"});
    host.Type("select em");
    host.CtrlSpace();
    // This character goes through the open list, which passes it to the text. Both names still
    // match "emp", so Down can move to the second one.
    host.Type("p");
    EXPECT_EQ(host.Memo->GetText(), QString("select emp"));
    host.Key(Qt::Key_Down);
    host.Key(Qt::Key_Return);
    EXPECT_EQ(host.Memo->GetText(), QString("select emp_name"));
    // Removing the prefix and inserting the name form one undo step. A single undo brings back
    // "select emp" with the prefix whole.
    host.Memo->undo();
    EXPECT_EQ(host.Memo->GetText(), QString("select emp"));
}

TEST(KtMemo, NothingSelectedInsertsNothing)
{
    AssistHost host({"alpha", "beta"});
    // Neither name begins with x. The list opens all the same, but empty, and the blank then
    // closes it and is typed without a name being inserted.
    host.Type("x");
    host.CtrlSpace();
    ASSERT_TRUE(host.List());
    EXPECT_TRUE(host.Shown().isEmpty());
    host.Key(Qt::Key_Space);
    EXPECT_FALSE(host.List());
    EXPECT_EQ(host.Memo->GetText(), QString("x "));
}

TEST(KtMemo, BackspaceShortensThePrefixAndTheText)
{
    AssistHost host({"table_a", "tab_x", "dept"});
    host.Type("tab");
    host.CtrlSpace();
    // Now one name is left, yet nothing is inserted: a single match is taken without asking when
    // the list opens, not while the user is typing in it.
    host.Type("l");
    EXPECT_EQ(host.Shown(), QStringList{"table_a"});
    host.Key(Qt::Key_Backspace);
    EXPECT_EQ(host.Memo->GetText(), QString("tab"));
    EXPECT_EQ(host.List()->Buf->text(), QString("tab"));
    EXPECT_EQ(host.Shown(), (QStringList{"table_a", "tab_x"}));
    // Going back past the prefix the list was opened with does not close it, as long as some of
    // the prefix remains.
    host.Key(Qt::Key_Backspace);
    EXPECT_EQ(host.Memo->GetText(), QString("ta"));
    ASSERT_TRUE(host.List());
    EXPECT_TRUE(host.List()->hasFocus());
}

TEST(KtMemo, InputMethodResultInTheListFiltersAndGoesIntoTheText)
{
    AssistHost host({"社員", "社員番号", "部署"});
    host.CtrlSpace();
    TktCodeAssist* list = host.List();
    ASSERT_TRUE(list);
    // An input method sends its events to the application's focus object.
    ASSERT_EQ(QGuiApplication::focusObject(), list);
    // The composition appears in the editor, although the list has the focus and receives the
    // event. The filter does not take it up; it changes with the committed text.
    QInputMethodEvent preedit(QStringLiteral("しゃ"), {});
    QApplication::sendEvent(QGuiApplication::focusObject(), &preedit);
    EXPECT_EQ(host.Memo->PreeditText(), QString("しゃ"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("社員"));
    // The committed characters reach both the filter buffer and the editor's text. Two names begin
    // with them, so the list stays open for a choice.
    QApplication::sendEvent(QGuiApplication::focusObject(), &commit);
    EXPECT_EQ(list->Buf->text(), QString("社員"));
    EXPECT_EQ(host.Shown(), (QStringList{"社員", "社員番号"}));
    EXPECT_EQ(host.Memo->GetText(), QString("社員"));
    EXPECT_TRUE(list->hasFocus());
    host.Key(Qt::Key_Down);
    host.Key(Qt::Key_Return);
    EXPECT_EQ(host.Memo->GetText(), QString("社員番号"));
}

TEST(KtMemo, ClosingTheList)
{
    // The prefix is empty in all these cases, as the token ends in a period. Left and Right are
    // therefore at the edge of the prefix at once: they close the list and still move the caret.
    // Right ends at column 7, one past the six characters of the row, because the caret may stand
    // in free space.
    const struct {
        const char* name;
        std::function<void(AssistHost&)> act;
        const char* text;
        int col;
        bool editorFocused;
    } cases[] = {
        {"Backspace with an empty prefix deletes the dot", [](AssistHost& h) { h.Key(Qt::Key_Backspace); }, "scott", 5, true},
        {"Esc", [](AssistHost& h) { h.Key(Qt::Key_Escape); }, "scott.", 6, true},
        {"Left at the prefix's start", [](AssistHost& h) { h.Key(Qt::Key_Left); }, "scott.", 5, true},
        {"Right at the prefix's end", [](AssistHost& h) { h.Key(Qt::Key_Right); }, "scott.", 7, true},
        {"a click in the editor",
         [](AssistHost& h) { testsupport::click(h.Memo->viewport(), CellCenter(*h.Memo, 0, 1)); },
         "scott.", 1, true},
        {"the focus goes elsewhere", [](AssistHost& h) { h.Other->setFocus(); }, "scott.", 6, false},
        {"the editor is resized", [](AssistHost& h) { h.Memo->resize(h.Memo->width() - 20, h.Memo->height()); },
         "scott.", 6, true},
    };
    for (const auto& c : cases) {
        AssistHost host({"emp", "dept"});
        // The typed period opens the list by itself; no Ctrl+Space is needed.
        host.Type("scott.");
        ASSERT_TRUE(host.List()) << c.name;
        ASSERT_TRUE(host.List()->isVisible()) << c.name;
        EXPECT_EQ(host.Tokens, QStringList{"scott."}) << c.name;
        // Closing deletes the list, so a plain pointer could dangle by the time of the checks. The
        // QPointer turns null instead.
        const QPointer<TktCodeAssist> list = host.List();
        c.act(host);
        EXPECT_FALSE(host.List()) << c.name;
        EXPECT_TRUE(list.isNull() || !list->isVisible()) << c.name;
        EXPECT_EQ(host.Memo->GetText(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(host.Memo->Col(), c.col) << c.name;
        EXPECT_EQ(host.Memo->hasFocus(), c.editorFocused) << c.name;
        // The caret shows in the focused editor only.
        EXPECT_EQ(host.Memo->CaretShowing(), c.editorFocused) << c.name;
        // Deferred deletions wait for an event loop, which does not run here, so they are carried
        // out by hand. Up to this point a closed list may still exist, but hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(list.isNull()) << c.name;
    }
}

TEST(KtMemo, LeftAndRightMoveBothCaretsInsideThePrefix)
{
    AssistHost host({"table_a", "tab_x"});
    host.Type("tab");
    host.CtrlSpace();
    host.Key(Qt::Key_Left);
    ASSERT_TRUE(host.List());
    // The buffer's cursor and the editor's caret move together, 3 to 2 and back to 3. Inside the
    // prefix the list stays open and keeps the focus.
    EXPECT_EQ(host.List()->Buf->cursorPosition(), 2);
    EXPECT_EQ(host.Memo->Col(), 2);
    host.Key(Qt::Key_Right);
    ASSERT_TRUE(host.List());
    EXPECT_EQ(host.List()->Buf->cursorPosition(), 3);
    EXPECT_EQ(host.Memo->Col(), 3);
    EXPECT_TRUE(host.List()->hasFocus());
}

TEST(KtMemo, TheNextListOpensWithTheSizeOfTheLast)
{
    AssistHost host({"emp", "dept"});
    host.Type("x.");
    ASSERT_TRUE(host.List());
    // The size a list has in an editor where none has been resized before.
    EXPECT_EQ(host.List()->width(), 256);
    EXPECT_EQ(host.List()->height(), 150);
    host.List()->resize(300, 180);
    host.List()->setColumnWidth(0, 140);
    host.Key(Qt::Key_Escape);
    // Closing the list stores its size and column widths in the editor's CASize. Only the first
    // column was changed, so the second keeps its 90.
    EXPECT_EQ(host.Memo->CASize.Width, 300);
    EXPECT_EQ(host.Memo->CASize.Height, 180);
    EXPECT_EQ(host.Memo->CASize.ColumnWidth, (QList<int>{140, 90}));
    host.Type(".");
    ASSERT_TRUE(host.List());
    EXPECT_EQ(host.List()->size(), QSize(300, 180));
    EXPECT_EQ(host.List()->columnWidth(0), 140);
}

TEST(KtMemo, ListStaysUnderTheCaretInsideTheEditor)
{
    AssistHost host({"emp", "dept"});
    host.Memo->Lines()->SetText(QString(60, u'x'));
    host.Memo->SetRowCol(0, 60);
    host.Type(".");
    TktCodeAssist* list = host.List();
    ASSERT_TRUE(list);
    // The list's geometry is in the coordinates of the host window, so the editor's rectangle is
    // mapped there before the two are compared.
    const QRect editor(host.Memo->mapTo(&host, QPoint()), host.Memo->size());
    EXPECT_LE(list->geometry().right(), editor.right() - 29);
    EXPECT_GT(list->y(), editor.top() + host.Memo->TopMargin());
    EXPECT_EQ(list->height(), 150);
}

// The list opens with its top-left corner at the caret's character, one row below it,
// wherever the editor sits in its window; near the editor's right edge it moves left so
// that it ends 30 pixels inside the editor, still below the caret's row.
TEST(KtMemo, ListOpensJustBelowTheCaret)
{
    const struct {
        const char *name;
        int leadingRows; // rows of other text above the caret
        int column;      // where "." is typed in a line of 200 characters
        // When true, column is ignored and the place is worked out from the width of the viewport.
        bool atRightEdge;
    } cases[] = {
        {"middle of the first line", 0, 12, false},
        {"middle of a later line", 3, 25, false},
        {"near the right edge", 1, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AssistHost host({"emp", "dept"});
        // The editor away from the window's corner, as in the SQL window below its tool bar.
        host.layout()->setContentsMargins(40, 70, 10, 10);
        host.resize(700, 400);
        // The margins and the new size take effect once the layout has run. Without this the
        // column count below would be measured on the old width.
        QApplication::processEvents();
        QString text;
        for (int i = 0; i < c.leadingRows; ++i)
            text += QStringLiteral("select 1\r\n");
        text += QString(200, u'x');
        host.Memo->Lines()->SetText(text);
        const int visibleColumns = (host.Memo->viewport()->width() - host.Memo->LeftMargin()) / host.Memo->ColWidth();
        // Three columns before the last visible one there is no room for the list to the right of
        // the caret, so it has to move left.
        const int column = c.atRightEdge ? visibleColumns - 3 : c.column;
        host.Memo->SetRowCol(c.leadingRows, column);
        host.Type(".");
        TktCodeAssist *list = host.List();
        ASSERT_TRUE(list);
        int x = 0;
        int y = 0;
        host.Memo->GetCaretPixelPos(x, y);
        // The caret stands behind the "."; the list opens under the "." itself or the caret.
        const QPoint caret = host.Memo->viewport()->mapTo(&host, QPoint(x, y));
        const QRect editor(host.Memo->mapTo(&host, QPoint()), host.Memo->size());
        EXPECT_NEAR(list->y(), caret.y() + host.Memo->RowHeight(), 4);
        if (c.atRightEdge) {
            // QRect::right() is the last pixel inside the rectangle, that is left + width - 1.
            // Adding 1 on both sides compares the true edges, 30 pixels apart.
            EXPECT_EQ(list->geometry().right() + 1, editor.right() + 1 - 30);
            EXPECT_LT(list->x(), caret.x());
        } else {
            EXPECT_NEAR(list->x(), caret.x(), host.Memo->ColWidth() + 2);
        }
    }
}

TEST(KtMemo, ReadOnlyEditorListsWithF6AndKeepsItsText)
{
    AssistHost host({"emp", "dept"});
    host.Memo->Lines()->SetText(QStringLiteral("scott."));
    host.Memo->SetRowCol(0, 6);
    host.Memo->SetReadOnly(true);
    // In a read-only editor the period is not typed, and no list is requested for it. F6 still
    // requests one, and Enter then closes it without touching the text.
    host.Type(".");
    EXPECT_EQ(host.Requests, 0);
    host.Key(Qt::Key_F6);
    ASSERT_TRUE(host.List());
    host.Key(Qt::Key_Return);
    EXPECT_FALSE(host.List());
    EXPECT_EQ(host.Memo->GetText(), QString("scott."));
}

// ---- SQL words -------------------------------------------------------------------------------------

TEST(KtMemo, DoubleClickSelectsTheSqlWord)
{
    // The character to the left of the caret decides. At column 10 that is the p of emp, so emp is
    // selected although the period follows. After a bracket or a blank, and at column 0, there is
    // no word character on the left and nothing is selected, even with a word on the right.
    const struct {
        const char* name;
        const char* row;
        int col;
        const char* selected;
    } cases[] = {
        {"inside a qualified name's first part", "select emp.ename", 8, "emp"},
        {"just before the period", "select emp.ename", 10, "emp"},
        {"inside the second part", "select emp.ename", 13, "ename"},
        {"at the row's end", "select emp.ename", 16, "ename"},
        {"right after a bracket", "count(x)", 6, ""},
        {"right after a blank", "select emp", 7, ""},
        {"at the row's start", "select", 0, ""},
        {"digits and underscores", "a1_b+c", 2, "a1_b"},
    };
    for (const auto& c : cases) {
        auto holder = std::make_unique<TktMemo>();
        TktMemo& e = *holder;
        e.resize(400, 200);
        ASSERT_TRUE(testsupport::activateWindow(&e));
        e.setFocus();
        e.Lines()->SetText(QString::fromUtf8(c.row));
        // One pixel inside the left edge of the cell puts the caret before that character. A click
        // in the middle could round to the next column.
        const QPoint at(CellLeft(e, c.col) + 1, CellCenter(e, 0, c.col).y());
        testsupport::click(e.viewport(), at);
        // Checked after a single click, so that a wrong column stops the test here and is not
        // mistaken for a wrong word.
        ASSERT_EQ(e.Col(), c.col) << c.name;
        testsupport::doubleClick(e.viewport(), at);
        EXPECT_EQ(e.SelText(), QString::fromUtf8(c.selected)) << c.name;
        if (*c.selected) {
            EXPECT_TRUE(e.Selected()) << c.name;
        }
    }
}

// ---- Caret services -------------------------------------------------------------------------------

TEST(KtMemo, JumpShowsTheLineWithContext)
{
    auto holder = std::make_unique<TktMemo>();
    TktMemo& e = *holder;
    e.resize(400, 400);
    e.show();
    QApplication::setActiveWindow(&e);
    (void)QTest::qWaitForWindowExposed(&e);
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    e.Lines()->SetText(lines.join(QStringLiteral("\r\n")));
    // The checks below want ten rows above and ten below the target, 21 with the row itself. A
    // smaller window could not show them.
    ASSERT_GE(e.RowCount(), 21);
    e.Jump(100);
    EXPECT_TRUE(e.hasFocus());
    EXPECT_EQ(e.Row(), 99);
    EXPECT_EQ(e.Col(), 0);
    EXPECT_LE(e.TopRow(), 89);
    EXPECT_GE(e.TopRow() + e.RowCount() - 1, 109);
    e.Jump(1);
    EXPECT_EQ(e.Row(), 0);
    EXPECT_EQ(e.TopRow(), 0);
    e.Jump(0);
    EXPECT_EQ(e.Row(), 0);
}

TEST(KtMemo, CaretToACharacterOffsetAndWholeRows)
{
    TktMemo e;
    e.Lines()->SetText(QStringLiteral("ab\r\ncd\r\nef\r\ngh"));
    // The offset counts both characters of a line break. From row 0, offset 4 passes "ab" and its
    // break and lands before the c.
    e.SetSelIndex(0, 4);
    EXPECT_EQ(std::pair(e.Row(), e.Col()), std::pair(1, 0));
    // The offset starts at the row given first. From row 1, offset 5 passes "cd" and its break,
    // four characters, and then the e, which gives row 2, column 1.
    e.SetSelIndex(1, 5);
    EXPECT_EQ(std::pair(e.Row(), e.Col()), std::pair(2, 1));
    e.MultiLineSelect(1, 2);
    // Whole rows include their line breaks, the last one too, so the selection ends at the start
    // of "gh".
    EXPECT_EQ(e.SelText(), QString("cd\r\nef\r\n"));
}

TEST(KtMemo, CaseOfTheSelectionIsOneEdit)
{
    TktMemo e;
    e.Lines()->SetText(QStringLiteral("select emp from dept"));
    e.SetSel(7, 10);
    e.SelUpperCase();
    EXPECT_EQ(e.GetText(), QString("select EMP from dept"));
    // The changed text stays selected, which is why SelLowerCase can follow without selecting
    // again.
    EXPECT_EQ(e.SelText(), QString("EMP"));
    e.SelLowerCase();
    EXPECT_EQ(e.GetText(), QString("select emp from dept"));
    // Each change of case is one undo step: the first undo takes back the lower case, the second
    // the upper case.
    e.undo();
    EXPECT_EQ(e.GetText(), QString("select EMP from dept"));
    e.undo();
    EXPECT_EQ(e.GetText(), QString("select emp from dept"));
    e.SetReadOnly(true);
    e.SetSel(0, 6);
    e.SelUpperCase();
    EXPECT_EQ(e.GetText(), QString("select emp from dept"));
}

TEST(KtMemo, UndoMessageRedoesWithOne)
{
    TktMemo e;
    e.Lines()->SetText(QStringLiteral("ab"));
    e.SetRowCol(0, 2);
    e.ReplaceSel(QStringLiteral("c"));
    // The argument picks the direction: 0 undoes and 1 redoes. In a read-only editor the call
    // leaves the text alone.
    e.WMUndo(0);
    EXPECT_EQ(e.GetText(), QString("ab"));
    e.WMUndo(1);
    EXPECT_EQ(e.GetText(), QString("abc"));
    e.SetReadOnly(true);
    e.WMUndo(0);
    EXPECT_EQ(e.GetText(), QString("abc"));
}

TEST(KtMemo, WheelScrollsOneRowPerStep)
{
    auto holder = std::make_unique<TktMemo>();
    TktMemo& e = *holder;
    e.resize(400, 200);
    e.show();
    (void)QTest::qWaitForWindowExposed(&e);
    e.Lines()->SetText(QStringList(100, QStringLiteral("x")).join(QStringLiteral("\r\n")));
    const auto wheel = [&e](int delta) {
        QWheelEvent w(QPointF(20, 20), e.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(e.viewport(), &w);
    };
    wheel(-120);
    EXPECT_EQ(e.TopRow(), 1);
    // The delta counts in steps of 120, one row each, so -240 scrolls two rows and takes the top
    // row from 1 to 3.
    wheel(-240);
    EXPECT_EQ(e.TopRow(), 3);
    wheel(120);
    EXPECT_EQ(e.TopRow(), 2);
}

// ---- Keyboard macros -------------------------------------------------------------------------------

namespace {

// The list is a base so that it outlives the editors, which the window deletes as its
// children after its own members are gone.
struct MacroListOwner {
    // Bases are destroyed in the reverse of the order they are declared in, so this one has to
    // stand before QWidget in MacroHost. Swapped, the editors would outlive the list they point
    // to.
    TktMacroList Macros;
};

// Two SQL editors in a window whose Ctrl+C action copies from the focused editor, as
// the frame window's copy command does.
class MacroHost : public MacroListOwner, public QWidget {
public:
    MacroHost()
    {
        auto* layout = new QVBoxLayout(this);
        // Walks over the two member pointers themselves, so the loop both creates the editors and
        // fills the members. They share one macro list, and that is how a recording made in one
        // can run in the other.
        for (TktMemo** memo : {&First, &Second}) {
            *memo = new TktMemo(this);
            (*memo)->SetMacroList(&Macros);
            layout->addWidget(*memo);
        }
        auto* copy = new QAction(this);
        copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
        addAction(copy);
        connect(copy, &QAction::triggered, this, [this] {
            // Counts each run of the action, whether or not there is a selection to copy, so a
            // replayed shortcut is visible here.
            ++Copies;
            if (auto* e = qobject_cast<TEditor*>(QApplication::focusWidget()))
                e->copy();
        });
        resize(500, 400);
        EXPECT_TRUE(testsupport::activateWindow(this));
    }
    TktMemo* First;
    TktMemo* Second;
    int Copies = 0;
};

} // namespace

TEST(KtMemo, MacroRecordedInOneEditorReplaysInAnother)
{
    MacroHost host;
    host.First->Lines()->SetText(QStringLiteral("one\r\ntwo"));
    host.First->setFocus();
    host.First->SetSel(0, 2);
    host.First->BeginRec();
    EXPECT_EQ(host.Macros.Status(), msRecording);
    // With "on" selected the caret is at column 2. Ctrl+C copies, Down goes to the same column of
    // the next row, and x lands between the w and the o: "twxo".
    testsupport::keyTo(host.First, Qt::Key_C, Qt::ControlModifier);
    testsupport::keyTo(host.First, Qt::Key_Down);
    testsupport::keyTo(host.First, Qt::Key_X);
    host.First->EndRec();
    EXPECT_EQ(host.Macros.Status(), msWaiting);
    EXPECT_EQ(host.Copies, 1);
    EXPECT_EQ(QApplication::clipboard()->text(), QString("on"));
    EXPECT_EQ(host.First->GetText(), QString("one\r\ntwxo"));
    // Ctrl+C is recorded although the window's action handles it, so the macro has three items.
    ASSERT_EQ(host.Macros.Count(), 3);
    EXPECT_EQ(host.Macros.Items(0).CharCode, Qt::Key_C);
    EXPECT_TRUE(host.Macros.Items(0).Ctrl);
    EXPECT_EQ(host.Macros.Items(2).Text, QString("x"));

    host.Second->Lines()->SetText(QStringLiteral("abc\r\ndef"));
    host.Second->setFocus();
    host.Second->SetSel(0, 3);
    // The macro repeats keys, not results. It copies the selection of this editor, "abc", and as
    // the caret starts at column 3, x goes to the end of "def".
    host.Second->Execute();
    EXPECT_EQ(host.Macros.Status(), msWaiting);
    EXPECT_EQ(host.Copies, 2);
    EXPECT_EQ(QApplication::clipboard()->text(), QString("abc"));
    EXPECT_EQ(host.Second->GetText(), QString("abc\r\ndefx"));
    // The macro stays and runs again (Down stays on the last row).
    host.Second->Execute();
    EXPECT_EQ(host.Copies, 3);
    EXPECT_EQ(host.Second->GetText(), QString("abc\r\ndefxx"));
}

TEST(KtMemo, InputMethodResultReplaysAsItsCharacters)
{
    MacroHost host;
    host.First->setFocus();
    host.First->BeginRec();
    ASSERT_EQ(QGuiApplication::focusObject(), host.First);
    QInputMethodEvent preedit(QStringLiteral("にほんご"), {});
    QApplication::sendEvent(QGuiApplication::focusObject(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本語"));
    QApplication::sendEvent(QGuiApplication::focusObject(), &commit);
    host.First->EndRec();
    EXPECT_EQ(host.First->GetText(), QString("日本語"));
    // The composition leaves no item in the macro. The commit is a single item that carries all
    // three characters, so the replay needs no input method.
    ASSERT_EQ(host.Macros.Count(), 1);
    host.Second->setFocus();
    host.Second->Execute();
    EXPECT_EQ(host.Second->GetText(), QString("日本語"));
}

TEST(KtMemo, MacroStates)
{
    TktMacroList macros;
    TktMemo memo;
    memo.SetMacroList(&macros);
    // Without a recording nothing ends or runs.
    memo.EndRec();
    memo.Execute();
    memo.CancelExec();
    EXPECT_EQ(macros.Status(), msNone);
    memo.BeginRec();
    // A second start during a recording leaves it running.
    memo.BeginRec();
    EXPECT_EQ(macros.Status(), msRecording);
    memo.EndRec();
    // An empty recording is kept and runs as nothing.
    EXPECT_EQ(macros.Status(), msWaiting);
    memo.Execute();
    EXPECT_EQ(macros.Status(), msWaiting);
    // A new recording clears the last; cancelling it leaves nothing.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // Puts a key straight into the list, so that the next start and the cancel below each have
    // something to clear.
    macros.Add(key);
    memo.BeginRec();
    EXPECT_EQ(macros.Count(), 0);
    macros.Add(key);
    // Cancelling differs from ending: EndRec leaves a macro waiting to be run, while CancelRec
    // drops the keys and goes back to msNone.
    memo.CancelRec();
    EXPECT_EQ(macros.Status(), msNone);
    EXPECT_EQ(macros.Count(), 0);
    // While a replay runs a new recording does not start.
    macros.SetStatus(msRunning);
    memo.BeginRec();
    EXPECT_EQ(macros.Status(), msRunning);
    memo.CancelExec();
    EXPECT_EQ(macros.Status(), msWaiting);
    // The frame window's commands call them by name.
    EXPECT_TRUE(QMetaObject::invokeMethod(&memo, "BeginRec"));
    // Neither a status checked here nor the -1 of an editor without a list, so a call that returns
    // nothing would be noticed.
    int status = -2;
    EXPECT_TRUE(QMetaObject::invokeMethod(&memo, "MacroStatus", Q_RETURN_ARG(int, status)));
    EXPECT_EQ(status, msRecording);
    // Without a list every operation does nothing.
    TktMemo alone;
    alone.BeginRec();
    alone.Execute();
    EXPECT_EQ(alone.MacroList(), nullptr);
}

TEST(KtMemo, MacroListDestroyedBeforeItsEditorsLeavesThemWithout)
{
    TktMemo first;
    TktMemo second;
    auto macros = std::make_unique<TktMacroList>();
    first.SetMacroList(macros.get());
    second.SetMacroList(macros.get());
    first.BeginRec();
    // The list goes while the first editor is still recording. It must clear the pointer in both
    // editors, or their next macro call would use freed memory.
    macros.reset();
    // Every macro operation then does nothing, and the editors go without touching it.
    for (TktMemo* memo : {&first, &second}) {
        EXPECT_EQ(memo->MacroList(), nullptr);
        memo->BeginRec();
        memo->Execute();
        // An editor without a macro list reports -1 as its status.
        EXPECT_EQ(memo->MacroStatus(), -1);
    }
}

TEST(KtMemo, EditorDestroyedWhileRecordingEndsTheRecording)
{
    // Declared outside the block so that the list outlives the editor and can be examined after
    // its destruction.
    TktMacroList macros;
    {
        TktMemo memo;
        memo.SetMacroList(&macros);
        memo.BeginRec();
    }
    // The recording is ended, not cancelled: the list waits with what it has instead of going back
    // to msNone, and another editor can start a new recording.
    EXPECT_EQ(macros.Status(), msWaiting);
}

// ---- The shared properties of the frame window ------------------------------------------------

class KtMemoFrame : public FrameTest {};

TEST_F(KtMemoFrame, EveryMemoTakesTheSharedProperties)
{
    RegisterSqlEditorControl();
    TfrmMain& frame = makeFrame();
    TktMemoProp* prop = SharedEditorProp();
    ASSERT_TRUE(prop);
    // The shared properties are the frame's own object, held by its smart pointer. Callers borrow
    // the pointer and must not use it after the frame is gone.
    EXPECT_EQ(prop, frame.prpEditor.get());
    // Loaded from the stored settings (a fresh account has the defaults).
    EXPECT_EQ(prop->Caret()->TabSpaceCount(), EditorSettings.TabSize);
    EXPECT_EQ(prop->Font().pointSize(), EditorSettings.FontSize);

    // Changed before the editor exists, so the 6 it shows can only have come through
    // ApplyControlSettings.
    prop->Caret()->SetTabSpaceCount(6);
    TktMemo memo;
    ApplyControlSettings(&memo);
    EXPECT_EQ(memo.Caret()->TabSpaceCount(), 6);
    EXPECT_EQ(memo.Font().pointSize(), prop->Font().pointSize());
    EXPECT_EQ(memo.PopupMenu(), frame.popEditor);
    EXPECT_EQ(memo.MacroList(), &MacroList);
    EXPECT_TRUE(memo.actions().contains(frame.popEditor->actions().first()));

    // The properties go back into the stored settings when the frame closes.
    frame.FormClose();
    EXPECT_EQ(EditorSettings.TabSize, 6);
}

TEST_F(KtMemoFrame, ChangedSharedPropertiesReachOpenEditorsAndSpareTheirOwnSettings)
{
    RegisterSqlEditorControl();
    makeFrame();
    TktMemoProp* prop = SharedEditorProp();
    ASSERT_TRUE(prop);
    TktMemo plain;
    ApplyControlSettings(&plain);
    // A window that gives its editor a colour and bars of its own after the settings.
    TktMemo own;
    ApplyControlSettings(&own);
    own.SetColor(clBtnFace);
    own.Leftbar()->SetVisible(false);
    plain.Lines()->SetText(QStringLiteral("select 1"));
    // Typed text gives the undo buffer an entry; setting the whole text beforehand is not relied
    // on for that.
    plain.SetSelTextBuf(QStringLiteral("x"));
    ASSERT_TRUE(plain.CanUndo());

    TEditorSettings before;
    // The snapshot has to be taken before the properties are changed, as SharedEditorPropChanged
    // receives it as the old state. The reserved words are passed separately and need a copy of
    // their own.
    ReadEditorSettings(*prop, before);
    const QStringList beforeWords = prop->ReserveWordList().Strings();
    prop->Caret()->SetTabSpaceCount(4);
    QFont font = prop->Font();
    font.setPointSize(before.FontSize + 3);
    prop->SetFont(font);
    prop->View()->Colors()->Comment()->SetColor(0x0000FF);
    prop->Marks()->EofMark()->SetColor(0x00FF00);
    TWordList words;
    words.SetStrings({QStringLiteral("ZZWORD")});
    prop->SetReserveWordList(words);
    SharedEditorPropChanged(before, beforeWords);

    for (TktMemo* memo : {&plain, &own}) {
        EXPECT_EQ(memo->Caret()->TabSpaceCount(), 4);
        EXPECT_EQ(memo->Font().pointSize(), before.FontSize + 3);
        EXPECT_EQ(memo->View()->Colors()->Comment()->Color(), 0x0000FFu);
        // The colour was set for comments alone, yet the first bracket pair takes it as well, so
        // block comments match line comments.
        EXPECT_EQ(memo->View()->Brackets()->BracketItems(0)->ItemColor()->Color(), 0x0000FFu);
        // The mark's visibility was never set: giving it a colour is enough to make it show.
        EXPECT_TRUE(memo->Marks()->EofMark()->Visible());
        EXPECT_EQ(memo->ReserveWordList().Strings(), QStringList{QStringLiteral("ZZWORD")});
    }
    // The colour and the left bar were not among the changed properties, so this editor keeps its
    // own while it takes over the rest.
    EXPECT_EQ(own.Color(), clBtnFace);
    EXPECT_FALSE(own.Leftbar()->Visible());
    EXPECT_TRUE(plain.Leftbar()->Visible());
    // The change is already in the stored settings, without the frame being closed.
    EXPECT_EQ(EditorSettings.TabSize, 4);

    // Settings that leave the caret alone keep the undo buffer.
    ReadEditorSettings(*prop, before);
    // The earlier change altered the tab width, which belongs to the caret. A new edit makes sure
    // that there is something to undo before the second change.
    plain.SetSelTextBuf(QStringLiteral("y"));
    prop->SetFontColor(0x800000);
    SharedEditorPropChanged(before, prop->ReserveWordList().Strings());
    EXPECT_EQ(plain.FontColor(), 0x800000u);
    EXPECT_TRUE(plain.CanUndo());
}
