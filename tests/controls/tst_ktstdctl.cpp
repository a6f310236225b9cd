// Data-entry controls: the saved-value protocol, the numeric filter and rounding, and
// the focus moves of Enter and the arrow keys, driven with real key events offscreen.
#include "controls/ktstdctl.h"
#include "core/ktforms.h"
#include "core/ktoptions.h"
#include "support/activeframe.h"
#include "support/qtprint.h"

#include <QApplication>
#include <QCompleter>
#include <QIntValidator>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// The three text controls behind one interface, so each case runs on all of them.
struct TextControl {
    const char *name;
    // Each call creates a fresh widget without a parent, so the caller owns it; the tests hold it
    // in a unique_ptr.
    std::function<QWidget *()> make;
    std::function<void(QWidget *, const QString &)> setText;
    std::function<void(QWidget *)> save;
    std::function<bool(QWidget *)> isChanged;
    std::function<bool(QWidget *)> isNull;
};

// The lambdas cast the QWidget back to T with static_cast, which checks nothing at run time. A
// widget may therefore be passed only to the entry whose make created it; mixing entries is
// undefined behaviour. The way to set text differs between the classes and is passed in as set,
// while Save, IsChanged and IsNull are called by the same names on each T.
template <class T>
TextControl MakeTextControl(const char *name, std::function<void(T *, const QString &)> set)
{
    return {name,
            [] { return new T; },
            [set](QWidget *w, const QString &s) { set(static_cast<T *>(w), s); },
            [](QWidget *w) { static_cast<T *>(w)->Save(); },
            [](QWidget *w) { return static_cast<T *>(w)->IsChanged(); },
            [](QWidget *w) { return static_cast<T *>(w)->IsNull(); }};
}

// The list is built on the first call, and building it creates no widget, since make runs later
// inside the tests. A new text control joins all the loops below by one more entry here.
const QList<TextControl> &TextControls()
{
    static const QList<TextControl> controls = {
        MakeTextControl<TktStrEdit>("TktStrEdit", [](TktStrEdit *e, const QString &s) { e->setText(s); }),
        MakeTextControl<TktComboBox>("TktComboBox", [](TktComboBox *c, const QString &s) {
            // The combo box must be editable first: setEditText has no effect without a line edit.
            // Calling setEditable(true) again on later calls changes nothing.
            c->setEditable(true);
            c->setEditText(s);
        }),
    };
    return controls;
}

struct ChangeCase {
    const char *name;
    QString saved;
    QString current;
    bool changed;
};

// Each row differs from its neighbour in one way that a lenient comparison would miss: letter
// case, a trailing blank, character width. All of them must count as a change.
const ChangeCase changeCases[] = {
    {"same text", "abc", "abc", false},
    {"retyped in upper case", "abc", "ABC", true},
    {"trailing blank added", "abc", "abc ", true},
    {"full width against half width", "ABC", "ＡＢＣ", true},
    {"emptied", "abc", "", true},
};

TEST(SavedValue, ChangeIsExactOnEveryTextControl)
{
    for (const TextControl &control : TextControls()) {
        for (const ChangeCase &c : changeCases) {
            std::unique_ptr<QWidget> w(control.make());
            control.setText(w.get(), c.saved);
            control.save(w.get());
            control.setText(w.get(), c.current);
            EXPECT_EQ(control.isChanged(w.get()), c.changed) << control.name << ": " << c.name;
            // Going back to the saved text without saving again must clear the change. This shows
            // that IsChanged compares the two values and is not a flag that stays set after the
            // first edit.
            control.setText(w.get(), c.saved);
            EXPECT_FALSE(control.isChanged(w.get())) << control.name << ": " << c.name << " back";
        }
    }
}

// Without a call to Save the saved value acts as empty text, so "x" counts as changed and an empty
// control does not.
TEST(SavedValue, NeverSavedControlHoldingTextIsChanged)
{
    for (const TextControl &control : TextControls()) {
        std::unique_ptr<QWidget> w(control.make());
        control.setText(w.get(), "x");
        EXPECT_TRUE(control.isChanged(w.get())) << control.name;
        control.setText(w.get(), "");
        EXPECT_FALSE(control.isChanged(w.get())) << control.name;
    }
}

struct NullCase {
    const char *name;
    QString text;
    bool null;
};

// The limit is U+0020: blanks, tabs and control characters such as 1 and 31 count as nothing,
// while the ideographic space U+3000 counts as text. QString::trimmed() would fail here in both
// directions, as it strips U+3000 and keeps character 1.
const NullCase nullCases[] = {
    {"empty", "", true},
    {"blanks and tabs", "  \t \t ", true},
    {"control characters", QString(QChar(1)) + QChar(31), true},
    {"ideographic spaces", QString(2, QChar(0x3000)), false},
    {"text in blanks", "  a  ", false},
};

TEST(SavedValue, IsNullTrimsOnlyUpToTheBlank)
{
    for (const TextControl &control : TextControls()) {
        for (const NullCase &c : nullCases) {
            std::unique_ptr<QWidget> w(control.make());
            control.setText(w.get(), c.text);
            EXPECT_EQ(control.isNull(w.get()), c.null) << control.name << ": " << c.name;
        }
    }
    // The number edit is not in TextControls because its filter would remove most of the sample
    // texts, so it gets its own short check.
    TktNumEdit num;
    EXPECT_TRUE(num.IsNull());
    num.setText("12");
    EXPECT_FALSE(num.IsNull());
}

TEST(SavedValue, CheckBoxComparesTheThreeStates)
{
    TktCheckBox box;
    box.setTristate(true);
    box.setCheckState(Qt::PartiallyChecked);
    // The initial saved state differs from PartiallyChecked, so a box grayed before any Save
    // already reads as changed.
    EXPECT_TRUE(box.IsChanged()) << "never saved and grayed";
    box.Save();
    EXPECT_EQ(box.SaveValue, Qt::PartiallyChecked);
    box.setCheckState(Qt::Checked);
    EXPECT_TRUE(box.IsChanged());
    // Back to the saved third state: Checked and PartiallyChecked must be told apart, which a
    // comparison by isChecked() could not do, as it is true for both.
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(box.IsChanged());
}

TEST(SavedValue, RadioButtonComparesChecked)
{
    TktRadioButton radio;
    EXPECT_FALSE(radio.IsChanged());
    radio.setChecked(true);
    EXPECT_TRUE(radio.IsChanged());
    radio.Save();
    EXPECT_FALSE(radio.IsChanged());
    // The button is still checked, so overwriting the saved value alone makes the two differ.
    // IsChanged has to read SaveValue at the time of the call and not a result kept from Save.
    radio.SaveValue = false;
    EXPECT_TRUE(radio.IsChanged()) << "the saved value may be written directly";
}

// ---------------------------------------------------------------------------------

struct FilterCase {
    const char *name;
    QString typed;
    bool allowMinus;
    QString expected;
};

// Of several points the last one wins, so "1.2.3" loses its first point and becomes "12.3". A
// minus is moved to the front wherever it stood, and repeated ones collapse into one. Only the
// ASCII digits count, so a full-width 2 is removed although Unicode classes it as a digit.
const FilterCase filterCases[] = {
    {"second point removed", "1.2.3", false, "12.3"},
    {"minus allowed goes in front", "12-3", true, "-123"},
    {"minus not allowed is dropped", "12-3", false, "123"},
    {"two minus give one", "--5", true, "-5"},
    {"letters leave nothing", "abc", false, ""},
    {"full-width digits are removed", "1２3", false, "13"},
    {"point alone stays", ".", false, "."},
};

// Each case takes up to three routes that must agree: the static filter on the whole text, real
// key presses one by one, and setText from the program.
TEST(NumEdit, FilterKeepsDigitsTheLastPointAndOneMinus)
{
    for (const FilterCase &c : filterCases) {
        EXPECT_EQ(TktNumEdit::FilterNumber(c.typed, c.allowMinus), c.expected) << c.name;

        const bool ascii = std::all_of(c.typed.begin(), c.typed.end(),
                                       [](QChar ch) { return ch.unicode() < 128; });
        if (ascii) { // the test keyboard types ASCII only
            TktNumEdit typed;
            typed.SetAllowMinus(c.allowMinus);
            ASSERT_TRUE(testsupport::activateWindow(&typed));
            // Keys arrive singly, so the text is filtered in steps: "1.2" plus a second point
            // gives "12.", and the 3 then makes "12.3". This works only if the caret stays behind
            // the last character when a character before it is removed or a minus moves to the
            // front.
            testsupport::typeTextTo(&typed, c.typed);
            EXPECT_EQ(typed.text(), c.expected) << c.name << " typed";
        }

        TktNumEdit set;
        // The minus option is set before the text, because setText filters with the option in
        // force at that moment.
        set.SetAllowMinus(c.allowMinus);
        set.setText(c.typed);
        EXPECT_EQ(set.text(), c.expected) << c.name << " set by the program";
    }
}

TEST(NumEdit, TypingInTheMiddleKeepsTheCaretInPlace)
{
    TktNumEdit edit;
    ASSERT_TRUE(testsupport::activateWindow(&edit));
    edit.setText("1234");
    edit.setCursorPosition(2);
    // The caret stands between 2 and 3. The rejected x must leave it at 2, so the 5 lands there
    // and gives "12534" with the caret at 3. A caret left one place too far by the x would give
    // "12354".
    testsupport::typeTextTo(&edit, QStringLiteral("x5"));
    EXPECT_EQ(edit.text(), "12534");
    EXPECT_EQ(edit.cursorPosition(), 3);
}

struct ValueCase {
    const char *name;
    QString text;
    double valueFloat;
    int valueInt;
};

// An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where std::round would
// give 3 for the first. Anything above the half rounds up as usual, so 2.51 gives 3. Texts the
// filter lets through but which hold no number, such as a lone point or minus, read as 0.
const ValueCase valueCases[] = {
    {"half rounds down to even", "2.5", 2.5, 2},
    {"half rounds up to even", "3.5", 3.5, 4},
    {"negative half to even", "-2.5", -2.5, -2},
    {"above half", "2.51", 2.51, 3},
    {"empty", "", 0, 0},
    {"only a point", ".", 0, 0},
    {"only a minus", "-", 0, 0},
    {"trailing point", "12.", 12, 12},
};

TEST(NumEdit, ValuesAreReadWithHalfToEvenRounding)
{
    for (const ValueCase &c : valueCases) {
        TktNumEdit edit;
        // Without this the filter would drop the sign and "-2.5" would be read as 2.5.
        edit.SetAllowMinus(true);
        edit.setText(c.text);
        EXPECT_DOUBLE_EQ(edit.ValueFloat(), c.valueFloat) << c.name;
        EXPECT_EQ(edit.ValueInt(), c.valueInt) << c.name;
    }
}

struct WriteCase {
    const char *name;
    QString before;
    std::function<void(TktNumEdit &)> write;
    QString after;
};

// Writing 0 into an empty edit keeps it empty, since empty already reads as 0; over an existing
// number it shows "0". Floats are written with up to 15 significant digits and without an
// exponent. The exponent form would not survive the number filter: "1e+20" would lose its e and
// plus and end as "120".
const WriteCase writeCases[] = {
    {"int 0 into an empty edit leaves it empty", "", [](TktNumEdit &e) { e.SetValueInt(0); }, ""},
    {"int 0 into an edit showing 5", "5", [](TktNumEdit &e) { e.SetValueInt(0); }, "0"},
    {"int into an empty edit", "", [](TktNumEdit &e) { e.SetValueInt(42); }, "42"},
    {"float 0 into an empty edit", "", [](TktNumEdit &e) { e.SetValueFloat(0); }, ""},
    {"float with fraction", "1", [](TktNumEdit &e) { e.SetValueFloat(1.25); }, "1.25"},
    {"float with 15 digits", "", [](TktNumEdit &e) { e.SetValueFloat(2.0 / 3.0); }, "0.666666666666667"},
    {"large float stays its value", "", [](TktNumEdit &e) { e.SetValueFloat(1e20); },
     "100000000000000000000"},
    {"small float stays its value", "", [](TktNumEdit &e) { e.SetValueFloat(1.5e-7); }, "0.00000015"},
    {"not a number shows 0", "7", [](TktNumEdit &e) { e.SetValueFloat(std::nan("")); }, "0"},
};

TEST(NumEdit, WritingValues)
{
    for (const WriteCase &c : writeCases) {
        TktNumEdit edit;
        // The text before the write matters, as the same 0 gives "" in an empty edit and "0" in
        // one showing 5.
        edit.setText(c.before);
        c.write(edit);
        EXPECT_EQ(edit.text(), c.after) << c.name;
    }
}

// ---------------------------------------------------------------------------------

// A window with one control of each kind in tab order.
class FieldForm : public ::testing::Test
{
protected:
    // The controls are created in the order in which Tab is to visit them, because Qt's default
    // tab order follows creation. The key table relies on the order first, edit, num, combo, list,
    // check, radio, last.
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&form);
        first = Add<QLineEdit>("first");
        edit = Add<TktStrEdit>("edit");
        num = Add<TktNumEdit>("num");
        combo = Add<TktComboBox>("combo");
        // combo and list are the same class in its two modes. Both are needed because an editable
        // combo box uses Left and Right for its caret, while a drop-down list has no caret.
        combo->setEditable(true);
        combo->addItems({"alpha", "beta", "gamma"});
        list = Add<TktComboBox>("list");
        list->addItems({"one", "two", "three"});
        check = Add<TktCheckBox>("check");
        radio = Add<TktRadioButton>("radio");
        last = Add<QLineEdit>("last");
        // Direct children only: the editable combo box has a line edit of its own as a child, and
        // a recursive search would pull that out of the combo box into the layout.
        for (QWidget *w : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            layout->addWidget(w);
        // A fatal failure here makes gtest skip the test body, so no key test runs in a window
        // without focus.
        ASSERT_TRUE(testsupport::activateWindow(&form));
    }

    // The object name is what the key table and Focused() use to identify a control, so it must be
    // unique within the form.
    template <class T> T *Add(const char *name)
    {
        auto *w = new T(&form);
        w->setObjectName(name);
        return w;
    }

    // For an editable combo box this gives the combo box's own name, because its inner line edit
    // uses the combo box as focus proxy. An empty string means that no widget has the focus.
    QString Focused() const
    {
        QWidget *w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }

    // The form owns all the controls below as children and deletes them with itself. gtest builds
    // a new fixture for each test, so nothing carries over between tests.
    QWidget form;
    QLineEdit *first, *last;
    TktStrEdit *edit;
    TktNumEdit *num;
    TktComboBox *combo, *list;
    TktCheckBox *check;
    TktRadioButton *radio;
};

struct KeyCase {
    const char *name;
    const char *control;
    // May be empty, which means the control is used as it stands with default options.
    std::function<void(QWidget *)> setup;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Equal to control when the key must not move the focus.
    const char *focusAfter;
};

// Gives the control the text "hello", so position 0 is the start and 5 the end, then selects
// length characters or, with length 0, just places the caret. A combo box must be editable, as
// lineEdit() is null otherwise.
void Caret(QWidget *w, int start, int length)
{
    auto *e = qobject_cast<QLineEdit *>(w);
    if (auto *c = qobject_cast<QComboBox *>(w))
        e = c->lineEdit();
    // Before the caret is placed, because setText moves it to the end and clears the selection.
    e->setText("hello");
    if (length)
        e->setSelection(start, length);
    else
        e->setCursorPosition(start);
}

// Enter and the arrows move the focus by default, and Tab does as usual. Left and Right leave a
// text field only from the matching end: in "hello" Right moves on from 5 but stays at 4. Up and
// Down leave the edits but not the combo boxes, where they are needed to change the item.
// WantReturns and WantArrow are on by default and are switched off by a case, while WantTabs is
// off and is switched on to keep Tab in the control.
const KeyCase keyCases[] = {
    {"Enter moves on", "edit", nullptr, Qt::Key_Return, Qt::NoModifier, "num"},
    {"keypad Enter moves on", "edit", nullptr, Qt::Key_Enter, Qt::KeypadModifier, "num"},
    {"Enter with WantReturns off stays", "edit",
     [](QWidget *w) { static_cast<TktStrEdit *>(w)->WantReturns = false; }, Qt::Key_Return,
     Qt::NoModifier, "edit"},
    {"Up moves back", "edit", nullptr, Qt::Key_Up, Qt::NoModifier, "first"},
    {"Shift+Up moves back", "edit", nullptr, Qt::Key_Up, Qt::ShiftModifier, "first"},
    {"Down moves on", "num", nullptr, Qt::Key_Down, Qt::NoModifier, "combo"},
    {"arrows with WantArrow off stay", "edit",
     [](QWidget *w) { static_cast<TktStrEdit *>(w)->WantArrow = false; }, Qt::Key_Down,
     Qt::NoModifier, "edit"},
    {"Left at the start moves back", "edit", [](QWidget *w) { Caret(w, 0, 0); }, Qt::Key_Left,
     Qt::NoModifier, "first"},
    {"Left at the start with a selection stays", "edit", [](QWidget *w) { Caret(w, 0, 3); },
     Qt::Key_Left, Qt::NoModifier, "edit"},
    {"Left inside stays", "edit", [](QWidget *w) { Caret(w, 2, 0); }, Qt::Key_Left,
     Qt::NoModifier, "edit"},
    {"Right at the end moves on", "edit", [](QWidget *w) { Caret(w, 5, 0); }, Qt::Key_Right,
     Qt::NoModifier, "num"},
    {"Right before the end stays", "edit", [](QWidget *w) { Caret(w, 4, 0); }, Qt::Key_Right,
     Qt::NoModifier, "edit"},
    {"Tab moves on", "edit", nullptr, Qt::Key_Tab, Qt::NoModifier, "num"},
    {"Tab stays with WantTabs", "edit",
     [](QWidget *w) { static_cast<TktStrEdit *>(w)->WantTabs = true; }, Qt::Key_Tab,
     Qt::NoModifier, "edit"},
    {"Shift+Tab stays with WantTabs", "combo",
     [](QWidget *w) { static_cast<TktComboBox *>(w)->WantTabs = true; }, Qt::Key_Backtab,
     Qt::ShiftModifier, "combo"},
    {"editable combo: Left at the start moves back", "combo", [](QWidget *w) { Caret(w, 0, 0); },
     Qt::Key_Left, Qt::NoModifier, "num"},
    {"editable combo: Left inside stays", "combo", [](QWidget *w) { Caret(w, 3, 0); },
     Qt::Key_Left, Qt::NoModifier, "combo"},
    {"editable combo: Right at the end moves on", "combo", [](QWidget *w) { Caret(w, 5, 0); },
     Qt::Key_Right, Qt::NoModifier, "list"},
    {"editable combo: Up stays", "combo", nullptr, Qt::Key_Up, Qt::NoModifier, "combo"},
    {"drop-down list: Left moves back", "list", nullptr, Qt::Key_Left, Qt::NoModifier, "combo"},
    {"drop-down list: Right moves on", "list", nullptr, Qt::Key_Right, Qt::NoModifier, "check"},
    {"drop-down list: Down stays", "list", nullptr, Qt::Key_Down, Qt::NoModifier, "list"},
    {"drop-down list: Enter moves on", "list", nullptr, Qt::Key_Return, Qt::NoModifier, "check"},
    {"check box: Enter moves on", "check", nullptr, Qt::Key_Return, Qt::NoModifier, "radio"},
    {"radio button: Enter moves on", "radio", nullptr, Qt::Key_Return, Qt::NoModifier, "last"},
    {"radio button: Tab stays with WantTabs", "radio",
     [](QWidget *w) { static_cast<TktRadioButton *>(w)->WantTabs = true; }, Qt::Key_Tab,
     Qt::NoModifier, "radio"},
};

TEST_F(FieldForm, KeysMoveTheFocus)
{
    for (const KeyCase &c : keyCases) {
        // A fresh set of options for every case.
        for (TktFieldOptions *o : {static_cast<TktFieldOptions *>(edit), static_cast<TktFieldOptions *>(num),
                                   static_cast<TktFieldOptions *>(combo), static_cast<TktFieldOptions *>(list),
                                   static_cast<TktFieldOptions *>(check), static_cast<TktFieldOptions *>(radio)})
            *o = TktFieldOptions();
        // Only the options were reset. Text, caret and current item carry over from earlier cases,
        // so a case that depends on the caret sets it through Caret.
        QWidget *w = form.findChild<QWidget *>(c.control);
        w->setFocus();
        // Fatal, because a case that starts from the wrong control would say nothing about the
        // key.
        ASSERT_EQ(Focused(), c.control) << c.name;
        // After the reset above, which would otherwise wipe out an option such as WantTabs that
        // the case has just set.
        if (c.setup)
            c.setup(w);
        testsupport::keyTo(w, c.key, c.modifiers);
        EXPECT_EQ(Focused(), c.focusAfter) << c.name;
    }
}

TEST_F(FieldForm, EnterNeverReachesTheEditUnlessWantReturnsIsOff)
{
    // QLineEdit emits returnPressed when it handles Enter itself, so the count shows whether the
    // key got through to it or was used up for the focus move.
    QSignalSpy returns(edit, &QLineEdit::returnPressed);
    edit->setFocus();
    testsupport::keyTo(edit, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 0);
    // The first Enter moved the focus on to num, so it has to be brought back.
    edit->setFocus();
    edit->WantReturns = false;
    testsupport::keyTo(edit, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1);
}

// The other side of the focus rules: an arrow that does not leave the control must still do its
// normal work, here moving the caret from 2 to 1 and the list from "one" to "two" and back.
TEST_F(FieldForm, ArrowsStillMoveTheCaretOrTheItem)
{
    edit->setFocus();
    Caret(edit, 2, 0);
    testsupport::keyTo(edit, Qt::Key_Left);
    EXPECT_EQ(edit->cursorPosition(), 1);

    list->setFocus();
    list->setCurrentIndex(0);
    testsupport::keyTo(list, Qt::Key_Down);
    EXPECT_EQ(list->currentText(), "two");
    testsupport::keyTo(list, Qt::Key_Up);
    EXPECT_EQ(list->currentText(), "one");
}

TEST_F(FieldForm, EnteringSavesWhenAutoSaveIsOn)
{
    edit->setText("old");
    // Set before the focus arrives, since the saving happens on entry. The text "old" then becomes
    // the saved value without a call to Save.
    edit->AutoSave = true;
    edit->setFocus();
    EXPECT_EQ(edit->SaveValue, "old");
    EXPECT_FALSE(edit->IsChanged());

    check->setChecked(true);
    check->setFocus();
    EXPECT_TRUE(check->IsChanged()) << "AutoSave is off by default";
    check->AutoSave = true;
    // The focus has to leave and return: setFocus on a control that already has it causes no new
    // entry, and switching AutoSave on saves nothing by itself.
    first->setFocus();
    check->setFocus();
    EXPECT_FALSE(check->IsChanged());
}

TEST_F(FieldForm, EnteringTheNumberEditSelectsItsText)
{
    num->setText("1234");
    num->setCursorPosition(1);
    // QLineEdit selects its text by itself when entered by Tab but not by mouse. With the mouse
    // reason the selection can come only from the number edit's own handling.
    num->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(num->selectedText(), "1234");
}

TEST(ComboBox, ShowsTwentyRowsAndNeverCompletesTypedText)
{
    QWidget form;
    auto *combo = new TktComboBox(&form);
    combo->addItems({"integer", "interval"});
    combo->setEditable(true);
    ASSERT_TRUE(testsupport::activateWindow(&form));
    EXPECT_EQ(combo->maxVisibleItems(), 20);
    // Making the combo box editable shows its current item "integer", which must be cleared before
    // typing.
    combo->setEditText("");
    testsupport::click(combo->lineEdit());
    // "in" begins both items. The completer that QComboBox installs by default would extend it
    // inline to "integer", so the exact text "in" shows that nothing was completed.
    testsupport::typeTextTo(combo, QStringLiteral("in"));
    EXPECT_EQ(combo->currentText(), "in");
    EXPECT_EQ(combo->lineEdit()->completer(), nullptr);
}

TEST(ComboBox, CharCaseRewritesTypedText)
{
    QWidget form;
    auto *combo = new TktComboBox(&form);
    combo->setEditable(true);
    ASSERT_TRUE(testsupport::activateWindow(&form));
    combo->SetCharCase(ecUpperCase);
    testsupport::click(combo->lineEdit());
    testsupport::typeTextTo(combo, QStringLiteral("abc"));
    EXPECT_EQ(combo->currentText(), "ABC");
    // Changing the case also converts the text already there, "ABC" to "abc", before another key
    // is typed. The D typed next is then lowered as well.
    combo->SetCharCase(ecLowerCase);
    EXPECT_EQ(combo->currentText(), "abc");
    testsupport::typeTextTo(combo, QStringLiteral("D"));
    EXPECT_EQ(combo->currentText(), "abcd");
}

TEST(DisabledLook, EditsTurnButtonFaceWhenDisabled)
{
    // The expected colours come from the application palette, so the test holds under any style or
    // colour scheme.
    const QPalette app = QApplication::palette();
    TktStrEdit edit;
    TktComboBox combo;
    for (QWidget *w : {static_cast<QWidget *>(&edit), static_cast<QWidget *>(&combo)}) {
        w->setEnabled(false);
        EXPECT_EQ(w->palette().color(QPalette::Disabled, QPalette::Base), app.color(QPalette::Button));
        // Enabling must bring back the normal base colour, so the disabled look may not stay
        // behind in the active group.
        w->setEnabled(true);
        EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::Base), app.color(QPalette::Base));
    }
}

TEST(ListBox, SelectAllOnlyInMultiSelection)
{
    TktListBox box;
    box.addItems({"a", "b", "c"});
    // The list is still in its default single selection mode, where selecting everything must
    // leave nothing selected.
    box.selectAll();
    EXPECT_EQ(box.selectedItems().size(), 0);
    box.setSelectionMode(QAbstractItemView::ExtendedSelection);
    box.selectAll();
    EXPECT_EQ(box.selectedItems().size(), 3);
}

// A work window that takes names as typed (UseLowerName) takes every letter as typed:
// its edits and combo boxes lose the case their design forces; otherwise they keep it.
TEST(ControlSetup, UseLowerNameGivesEditsAndComboBoxesNormalCase)
{
    // Both values run through the same steps, so the false pass shows that the forced case really
    // works and that the true pass lifts it.
    for (const bool useLowerName : {false, true}) {
        // The global option is changed just for the constructor of the form and put back at once.
        // The form must therefore remember the value it was built with, and no later test sees the
        // changed option even if an assertion ends this one early.
        const bool saved = std::exchange(Option.UseLowerName, useLowerName);
        auto *form = new TktForm(nullptr);
        Option.UseLowerName = saved;
        auto *combo = new TktComboBox(form);
        combo->setEditable(true);
        // The forced cases are set after the form is built and before it is shown, so lifting them
        // cannot happen in the form's constructor.
        combo->SetCharCase(ecUpperCase);
        auto *edit = new TktStrEdit(form);
        // The edit gets its case through a validator, unlike the combo box with its own CharCase.
        // Both ways have to give way to UseLowerName.
        edit->setValidator(new TktCharCaseValidator(ecLowerCase, edit));
        auto *numbers = new QLineEdit(form);
        auto *digits = new QIntValidator(numbers);
        numbers->setValidator(digits);
        // One above the other, so that a click finds each.
        auto *column = new QVBoxLayout(form);
        for (QWidget *w : {static_cast<QWidget *>(combo), static_cast<QWidget *>(edit), static_cast<QWidget *>(numbers)})
            column->addWidget(w);
        form->Show();
        ASSERT_TRUE(testsupport::activateWindow(form));

        // Checked before typing: by now the window is shown and active, and the property itself
        // must read ecNormal, not just let mixed case through.
        EXPECT_EQ(combo->CharCase(), useLowerName ? ecNormal : ecUpperCase) << useLowerName;
        testsupport::click(combo->lineEdit());
        // A capital and a small letter together tell the three outcomes apart: "Ab" unchanged,
        // "AB" in upper case, "ab" in lower case.
        testsupport::typeTextTo(combo->lineEdit(), QStringLiteral("Ab"));
        EXPECT_EQ(combo->currentText(), useLowerName ? QStringLiteral("Ab") : QStringLiteral("AB")) << useLowerName;
        testsupport::click(edit);
        testsupport::typeTextTo(edit, QStringLiteral("Ab"));
        EXPECT_EQ(edit->text(), useLowerName ? QStringLiteral("Ab") : QStringLiteral("ab")) << useLowerName;
        // Other validators are no letter case.
        EXPECT_EQ(numbers->validator(), digits) << useLowerName;
        // The form was created without a parent, so it is deleted here, and its controls,
        // validators and layout go with it.
        delete form;
    }
}

} // namespace
