// The data-entry controls: saved values, focus moves on Enter and arrows, the numeric
// filter of TktNumEdit and the grey background of disabled edits.
#include "controls/ktstdctl.h"

#include "core/ktenv.h"
#include "core/ktsub.h"

#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>

#include <climits>
#include <cmath>

bool IsNullText(const QString &text)
{
    return TrimText(text).isEmpty();
}

bool SameTextAscii(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z')
            x -= 'a' - 'A';
        if (y >= 'a' && y <= 'z')
            y -= 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

double TextToFloatDef(const QString &text, double def)
{
    bool ok = false;
    const double value = TrimText(text).toDouble(&ok);
    return ok && std::isfinite(value) ? value : def;
}

void MoveFocusFrom(QWidget *from, bool next)
{
    QWidget *top = from->window();
    QWidget *w = from;
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return;
        if (w->window() == top && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
            && w->isEnabled() && w->isVisibleTo(top) && !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

QValidator::State TktCharCaseValidator::validate(QString &input, int &) const
{
    if (FCharCase == ecUpperCase)
        input = input.toUpper();
    else if (FCharCase == ecLowerCase)
        input = input.toLower();
    return Acceptable;
}

namespace {

// A window that takes names as typed (UseLowerName) takes every letter as typed: its
// edits and combo boxes lose the case their design forces. Registered here, with the
// controls themselves, so that every program that has them has the rule.
[[maybe_unused]] const bool charCaseRule = [] {
    AddControlSettingsRule([](QWidget *control, const TControlSetup &setup) {
        if (auto *combo = qobject_cast<TktComboBox *>(control)) {
            if (setup.NormalCharCase)
                combo->SetCharCase(ecNormal);
            return true;
        }
        auto *edit = qobject_cast<QLineEdit *>(control);
        if (!edit || !qobject_cast<const TktCharCaseValidator *>(edit->validator()))
            return false;
        if (setup.NormalCharCase)
            edit->setValidator(nullptr);
        return true;
    });
    return true;
}();

} // namespace

namespace ktfield {

bool TakeReturn(QWidget *self, const TktFieldOptions &options, QKeyEvent *e)
{
    // Ctrl+Enter and Alt+Enter are not the Enter character.
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!options.WantReturns || !enter)
        return false;
    MoveFocusFrom(self, true);
    e->accept();
    return true;
}

void KeepKey(QKeyEvent *e, TFocusMove move, const TktFieldOptions &options)
{
    const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    if (move != TFocusMove::None || (options.WantTabs && tab))
        e->accept();
}

} // namespace ktfield

namespace {

// Up and Down always leave an edit; Left only from the start with nothing selected,
// Right only from the end.
TFocusMove EditArrowMove(int key, int selStart, int selLength, int textLength)
{
    switch (key) {
    case Qt::Key_Up:
        return TFocusMove::Previous;
    case Qt::Key_Down:
        return TFocusMove::Next;
    case Qt::Key_Left:
        return selStart == 0 && selLength == 0 ? TFocusMove::Previous : TFocusMove::None;
    case Qt::Key_Right:
        return selStart == textLength ? TFocusMove::Next : TFocusMove::None;
    default:
        return TFocusMove::None;
    }
}

TFocusMove LineEditArrowMove(int key, const QLineEdit *edit)
{
    const int selStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    return EditArrowMove(key, selStart, edit->selectionLength(), int(edit->text().size()));
}

void ApplyEnabledLook(QWidget *w)
{
    QPalette pal = w->palette();
    const QPalette app = QApplication::palette(w);
    pal.setColor(QPalette::Base, app.color(QPalette::Active, w->isEnabled() ? QPalette::Base
                                                                            : QPalette::Button));
    w->setPalette(pal);
}

// The numeric edit's filter applied to user edits before they reach the text.
class NumberValidator : public QValidator
{
public:
    explicit NumberValidator(TktNumEdit *edit) : QValidator(edit), FEdit(edit) {}
    State validate(QString &input, int &pos) const override
    {
        input = TktNumEdit::FilterNumber(input, FEdit->AllowMinus(), &pos);
        return Acceptable;
    }

private:
    TktNumEdit *FEdit;
};

// The general decimal form of a number, up to 15 significant digits, never in
// exponent notation: the digit filter would otherwise turn 1E20 into 120.
QString GeneralForm(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e < 0)
        return s;
    const int exponent = s.mid(e + 1).toInt();
    s = QString::number(value, 'f', std::max(0, 14 - exponent));
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------

TktStrEdit::TktStrEdit(QWidget *parent) : TktField(parent) {}

TFocusMove TktStrEdit::ArrowFocusMove(const QKeyEvent *e) const
{
    return LineEditArrowMove(e->key(), this);
}

void TktStrEdit::changeEvent(QEvent *e)
{
    TktField::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        ApplyEnabledLook(this);
}

// ---------------------------------------------------------------------------------

TktNumEdit::TktNumEdit(QWidget *parent) : TktStrEdit(parent)
{
    setValidator(new NumberValidator(this));
    // Text set by the program bypasses the validator; filter it once it is there.
    connect(this, &QLineEdit::textChanged, this, &TktNumEdit::RefilterText);
}

QString TktNumEdit::FilterNumber(const QString &text, bool allowMinus, int *cursor)
{
    const QString kept = FilterNumericText(text, allowMinus);
    if (cursor) {
        // The caret stays behind the characters it was behind: the kept digits, the one
        // point that survives (the last), and the "-" moved to the front.
        const qsizetype lastPoint = text.lastIndexOf(u'.');
        int before = kept.startsWith(u'-') ? 1 : 0;
        for (qsizetype i = 0; i < *cursor && i < text.size(); ++i)
            if ((text.at(i) >= u'0' && text.at(i) <= u'9') || i == lastPoint)
                ++before;
        *cursor = before;
    }
    return kept;
}

void TktNumEdit::RefilterText()
{
    if (FFiltering)
        return;
    const QString filtered = FilterNumber(text(), FAllowMinus);
    if (filtered == text())
        return;
    FFiltering = true;
    int pos = cursorPosition();
    FilterNumber(text(), FAllowMinus, &pos);
    setText(filtered);
    setCursorPosition(pos);
    FFiltering = false;
}

void TktNumEdit::SetAllowMinus(bool value)
{
    FAllowMinus = value;
}

void TktNumEdit::focusInEvent(QFocusEvent *e)
{
    TktField::focusInEvent(e);
    selectAll();
}

double TktNumEdit::ValueFloat() const
{
    return TextToFloatDef(text(), 0);
}

void TktNumEdit::SetNumberText(const QString &form)
{
    const QString shown = form.isEmpty() ? QStringLiteral("0") : form;
    if (text().isEmpty() && shown == u"0")
        return;
    setText(shown);
}

void TktNumEdit::SetValueFloat(double value)
{
    SetNumberText(std::isfinite(value) ? GeneralForm(value) : QString());
}

int TktNumEdit::ValueInt() const
{
    // Half to even, as the regional rounding of the number formats does.
    const double rounded = std::nearbyint(ValueFloat());
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

void TktNumEdit::SetValueInt(int value)
{
    SetNumberText(QString::number(value));
}

// ---------------------------------------------------------------------------------

TktComboBox::TktComboBox(QWidget *parent) : TktField(parent)
{
    setMaxVisibleItems(20);
}

void TktComboBox::SetCharCase(TEditCharCase value)
{
    if (FCharCase == value)
        return;
    FCharCase = value;
    FAdopted = nullptr;
    AdoptLineEdit();
    if (isEditable() && value != ecNormal)
        setEditText(value == ecUpperCase ? currentText().toUpper() : currentText().toLower());
}

// A line edit appears when the box becomes editable; it gets no completer (typed text
// is never completed from the items) and the character case of the box.
void TktComboBox::AdoptLineEdit()
{
    QLineEdit *edit = lineEdit();
    if (!edit || edit == FAdopted)
        return;
    FAdopted = edit;
    edit->setCompleter(nullptr);
    edit->setValidator(FCharCase == ecNormal ? nullptr : new TktCharCaseValidator(FCharCase, edit));
}

bool TktComboBox::event(QEvent *e)
{
    if (e->type() == QEvent::ChildPolished || e->type() == QEvent::Polish)
        AdoptLineEdit();
    return QComboBox::event(e);
}

TFocusMove TktComboBox::ArrowFocusMove(const QKeyEvent *e) const
{
    // Up and Down choose items; Left and Right leave a drop-down list at once.
    if (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right)
        return TFocusMove::None;
    if (!isEditable())
        return e->key() == Qt::Key_Left ? TFocusMove::Previous : TFocusMove::Next;
    return LineEditArrowMove(e->key(), lineEdit());
}

void TktComboBox::keyPressEvent(QKeyEvent *e)
{
    AdoptLineEdit();
    TktField::keyPressEvent(e);
}

void TktComboBox::showPopup()
{
    if (OnDropDown)
        OnDropDown(this);
    TktField::showPopup();
}

void TktComboBox::focusInEvent(QFocusEvent *e)
{
    AdoptLineEdit();
    TktField::focusInEvent(e);
}

void TktComboBox::changeEvent(QEvent *e)
{
    TktField::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        ApplyEnabledLook(this);
}

// ---------------------------------------------------------------------------------

TktCheckBox::TktCheckBox(QWidget *parent) : TktField(parent) {}
TktCheckBox::TktCheckBox(const QString &text, QWidget *parent) : TktField(text, parent) {}

TktRadioButton::TktRadioButton(QWidget *parent) : TktField(parent) {}
TktRadioButton::TktRadioButton(const QString &text, QWidget *parent) : TktField(text, parent) {}

// ---------------------------------------------------------------------------------

TktListBox::TktListBox(QWidget *parent) : QListWidget(parent) {}

void TktListBox::selectAll()
{
    const auto mode = selectionMode();
    if (mode == SingleSelection || mode == NoSelection)
        return;
    QListWidget::selectAll();
}
