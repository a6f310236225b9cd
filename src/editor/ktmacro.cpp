// Keyboard macros: the one list of recorded keystrokes, how an editor records what reaches
// it, and the replay into any editor. A key is recorded at its shortcut check, which comes
// before the key press and also before a shortcut key that an action takes (Ctrl+C of the
// frame window's copy command), so the replay runs such a key through the actions again.
#include "editor/ktmemo.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScopeGuard>

TktMacroList MacroList;

namespace {

constexpr quint32 kAutoRepeatBit = 1u << 30;

bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

QKeyCombination CombinationOf(const QKeyEvent& e)
{
    return QKeyCombination(e.modifiers() & ~Qt::KeypadModifier, Qt::Key(e.key()));
}

} // namespace

// ---- The list ---------------------------------------------------------------------------

TktMacroList::~TktMacroList()
{
    for (TktMemo* editor : FEditors)
        editor->FMacroList = nullptr;
    Clear();
}

void TktMacroList::Clear()
{
    FItems.clear();
}

PKeyMacroData TktMacroList::Add(const QEvent& Message)
{
    auto data = std::make_unique<TKeyMacroData>();
    switch (Message.type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(Message);
        data->Msg = QEvent::KeyPress;
        data->CharCode = key.key();
        data->Text = key.text();
        data->KeyData = (key.count() & 0xFFFF) | (key.isAutoRepeat() ? kAutoRepeatBit : 0);
        data->Shift = key.modifiers() & Qt::ShiftModifier;
        data->Ctrl = key.modifiers() & Qt::ControlModifier;
        data->Alt = key.modifiers() & Qt::AltModifier;
        break;
    }
    case QEvent::InputMethod: {
        // The input method hands over its whole result once; it is replayed as that
        // result, which types each of its characters once.
        const auto& im = static_cast<const QInputMethodEvent&>(Message);
        if (im.commitString().isEmpty())
            return nullptr;
        data->Msg = QEvent::InputMethod;
        data->Text = im.commitString();
        break;
    }
    default:
        return nullptr;
    }
    FItems.push_back(std::move(data));
    return FItems.back().get();
}

// ---- Recording ----------------------------------------------------------------------------

bool TktMemo::event(QEvent* e)
{
    if (FMacroList && FMacroList->Status() == msRecording)
        Record(e);
    return TEditor::event(e);
}

void TktMemo::Record(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride: {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (IsModifierKey(key->key()))
            return;
        FMacroList->Add(*e);
        FRecordedKey = CombinationOf(*key);
        return;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (FRecordedKey == CombinationOf(*key)) {
            // Recorded at its shortcut check already.
            FRecordedKey.reset();
            return;
        }
        if (!IsModifierKey(key->key()))
            FMacroList->Add(*e);
        return;
    }
    case QEvent::InputMethod:
        FMacroList->Add(*e);
        return;
    default:
        return;
    }
}

// ---- States -------------------------------------------------------------------------------

void TktMemo::BeginRec()
{
    if (!FMacroList || (FMacroList->Status() != msNone && FMacroList->Status() != msWaiting))
        return;
    FMacroList->Clear();
    FRecordedKey.reset();
    FMacroList->SetStatus(msRecording);
}

void TktMemo::EndRec()
{
    if (FMacroList && FMacroList->Status() == msRecording)
        FMacroList->SetStatus(msWaiting);
}

void TktMemo::CancelRec()
{
    if (!FMacroList || FMacroList->Status() != msRecording)
        return;
    FMacroList->Clear();
    FMacroList->SetStatus(msNone);
}

void TktMemo::CancelExec()
{
    if (FMacroList && FMacroList->Status() == msRunning)
        FMacroList->SetStatus(msWaiting);
}

// ---- Replay -------------------------------------------------------------------------------

void TktMemo::Execute()
{
    TktMacroList* list = FMacroList;
    if (!list || list->Status() != msWaiting || list->Count() == 0)
        return;
    std::vector<TKeyMacroData> records;
    records.reserve(list->Count());
    for (int i = 0; i < list->Count(); ++i)
        records.push_back(list->Items(i));
    list->SetStatus(msRunning);
    const auto done = qScopeGuard([list] { list->SetStatus(msWaiting); });
    // A replayed key may close the editor's window; the replay then ends (its
    // destruction cancels the run).
    const QPointer<TktMemo> self(this);
    for (const TKeyMacroData& data : records) {
        Replay(data);
        if (!self || list->Status() != msRunning)
            break;
    }
}

void TktMemo::Replay(const TKeyMacroData& data)
{
    if (data.Msg == QEvent::InputMethod) {
        QInputMethodEvent im;
        im.setCommitString(data.Text);
        QApplication::sendEvent(this, &im);
        return;
    }
    Qt::KeyboardModifiers shift;
    shift.setFlag(Qt::ShiftModifier, data.Shift);
    shift.setFlag(Qt::ControlModifier, data.Ctrl);
    shift.setFlag(Qt::AltModifier, data.Alt);
    const bool autoRepeat = data.KeyData & kAutoRepeatBit;
    const auto count = static_cast<quint16>(std::max<quint32>(data.KeyData & 0xFFFF, 1));
    // As for a typed key: the focused control may claim it first, else an action whose
    // shortcut it is takes it, else it goes to the control.
    QKeyEvent check(QEvent::ShortcutOverride, data.CharCode, shift, data.Text, autoRepeat, count);
    check.ignore();
    QApplication::sendEvent(this, &check);
    if (!check.isAccepted() && TriggerShortcut(QKeyCombination(shift, Qt::Key(data.CharCode))))
        return;
    const QPointer<TktMemo> self(this);
    QKeyEvent press(QEvent::KeyPress, data.CharCode, shift, data.Text, autoRepeat, count);
    QApplication::sendEvent(this, &press);
    if (!self)
        return;
    QKeyEvent release(QEvent::KeyRelease, data.CharCode, shift, data.Text, autoRepeat, count);
    QApplication::sendEvent(this, &release);
}

bool TktMemo::TriggerShortcut(QKeyCombination key)
{
    const QKeySequence sequence(key);
    for (QWidget* w = this; w; w = w->parentWidget()) {
        for (QAction* a : w->actions()) {
            if (!a->isEnabled() || !a->shortcuts().contains(sequence))
                continue;
            if (a->shortcutContext() == Qt::WidgetShortcut && w != this)
                continue;
            a->trigger();
            return true;
        }
        if (w->isWindow())
            break;
    }
    return false;
}
