// The program's single-value input controls. Each remembers a saved value so that an
// object editor can write a clause only for what the user changed (Save, IsChanged,
// IsNull), and moves the focus on Enter and at the ends of the text with the arrows.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QValidator>

class QKeyEvent;
class QFocusEvent;

#include <functional>

// An event without arguments beyond its sender, as hosts attach them to our controls.
using TNotifyEvent = std::function<void(QObject *Sender)>;

// True when the text is empty once the characters up to and including the blank
// (code points 0 to 32) are removed from both ends. U+3000 and friends stay.
bool IsNullText(const QString &text);

// Compares two texts folding only the letters A to Z; full-width letters keep their case.
bool SameTextAscii(const QString &a, const QString &b);

// Reads a number written with "." as decimal point (blanks around it allowed);
// returns def when the text is not a finite number.
double TextToFloatDef(const QString &text, double def);

// Moves the focus from a control to the next (or previous) control of its window
// that takes the focus with Tab, wrapping around, as a dialog does for Tab.
void MoveFocusFrom(QWidget *from, bool next);

// The keyboard options every data-entry control carries.
struct TktFieldOptions {
    bool AutoSave = false;   // entering the control calls Save
    bool WantArrow = true;   // arrows at the ends of the text move the focus
    bool WantReturns = true; // Enter moves the focus to the next control
    bool WantTabs = false;   // Tab stays in the control
};

enum class TFocusMove { None, Next, Previous };

namespace ktfield {
// Enter with WantReturns on: the focus moves on and the control never sees the key.
bool TakeReturn(QWidget *self, const TktFieldOptions &options, QKeyEvent *e);
// After the base handling: a key that moved the focus, and Tab in a control that
// wants it, must not travel on to the parent widgets.
void KeepKey(QKeyEvent *e, TFocusMove move, const TktFieldOptions &options);
} // namespace ktfield

// What the five input controls share over their Qt base: Enter, Tab, AutoSave on entry,
// and a focus move chosen by the arrow keys before the base control sees them.
// Derived supplies Save().
template <class Base, class Derived>
class TktField : public Base, public TktFieldOptions
{
public:
    using Base::Base;

protected:
    virtual TFocusMove ArrowFocusMove(const QKeyEvent *) const { return TFocusMove::None; }

    void keyPressEvent(QKeyEvent *e) override
    {
        if (ktfield::TakeReturn(this, *this, e))
            return;
        const TFocusMove move = WantArrow ? ArrowFocusMove(e) : TFocusMove::None;
        if (move != TFocusMove::None)
            MoveFocusFrom(this, move == TFocusMove::Next);
        Base::keyPressEvent(e);
        ktfield::KeepKey(e, move, *this);
    }

    void focusInEvent(QFocusEvent *e) override
    {
        Base::focusInEvent(e);
        if (AutoSave)
            static_cast<Derived *>(this)->Save();
    }

    bool focusNextPrevChild(bool next) override
    {
        return WantTabs ? false : Base::focusNextPrevChild(next);
    }
};

// Letter case forced on typed text (a validator that rewrites what is entered).
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TktCharCaseValidator : public QValidator
{
    Q_OBJECT
public:
    explicit TktCharCaseValidator(TEditCharCase charCase, QObject *parent = nullptr)
        : QValidator(parent), FCharCase(charCase) {}
    State validate(QString &input, int &pos) const override;

private:
    TEditCharCase FCharCase;
};

class TktStrEdit : public TktField<QLineEdit, TktStrEdit>
{
    Q_OBJECT
public:
    explicit TktStrEdit(QWidget *parent = nullptr);

    QString SaveValue;

    void Save() { SaveValue = text(); }
    bool IsChanged() const { return text() != SaveValue; }
    bool IsNull() const { return IsNullText(text()); }

protected:
    TFocusMove ArrowFocusMove(const QKeyEvent *event) const override;
    void changeEvent(QEvent *event) override;
};

// Accepts digits and one decimal point (the last one typed wins), and a leading "-"
// when AllowMinus is on; every change of the text is filtered so.
class TktNumEdit : public TktStrEdit
{
    Q_OBJECT
public:
    explicit TktNumEdit(QWidget *parent = nullptr);

    bool AllowMinus() const { return FAllowMinus; }
    void SetAllowMinus(bool value);

    double ValueFloat() const;
    void SetValueFloat(double value);
    int ValueInt() const;
    void SetValueInt(int value);

    // The filtered form of a text: what the edit keeps of it.
    static QString FilterNumber(const QString &text, bool allowMinus, int *cursor = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    void SetNumberText(const QString &form);
    void RefilterText();

    bool FAllowMinus = false;
    bool FFiltering = false;
};

class TktComboBox : public TktField<QComboBox, TktComboBox>
{
    Q_OBJECT
public:
    explicit TktComboBox(QWidget *parent = nullptr);

    QString SaveValue;

    void Save() { SaveValue = currentText(); }
    bool IsChanged() const { return currentText() != SaveValue; }
    bool IsNull() const { return IsNullText(currentText()); }

    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase value);

    // Called as the list is about to drop down (a host fills the list from the server).
    TNotifyEvent OnDropDown;
    void showPopup() override;

protected:
    TFocusMove ArrowFocusMove(const QKeyEvent *event) const override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void AdoptLineEdit();

    TEditCharCase FCharCase = ecNormal;
    QLineEdit *FAdopted = nullptr;
};

// WantArrow is kept but not read: the arrows keep the check box's own behaviour.
class TktCheckBox : public TktField<QCheckBox, TktCheckBox>
{
    Q_OBJECT
public:
    explicit TktCheckBox(QWidget *parent = nullptr);
    explicit TktCheckBox(const QString &text, QWidget *parent = nullptr);

    Qt::CheckState SaveValue = Qt::Unchecked;

    void Save() { SaveValue = checkState(); }
    bool IsChanged() const { return checkState() != SaveValue; }
};

class TktRadioButton : public TktField<QRadioButton, TktRadioButton>
{
    Q_OBJECT
public:
    explicit TktRadioButton(QWidget *parent = nullptr);
    explicit TktRadioButton(const QString &text, QWidget *parent = nullptr);

    bool SaveValue = false;

    void Save() { SaveValue = isChecked(); }
    bool IsChanged() const { return isChecked() != SaveValue; }
};

// A list box whose select-all command (the frame's "select all" reaches the focused
// control as selectAll()) selects every item only when several may be selected.
class TktListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TktListBox(QWidget *parent = nullptr);

public slots:
    void selectAll() override;
};
