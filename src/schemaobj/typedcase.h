// Letters the user types into a name box of these editors take one case while the option
// UseLowerName is off; names the load puts into the boxes keep the case the server has.
#pragma once

#include "controls/ktstdctl.h"

#include <QLineEdit>

// Follows the user's typing in Edit (a line edit, or the edit of an editable combo box).
inline void ForceTypedCase(QLineEdit *Edit, TEditCharCase Case)
{
    if (!Edit || Case == ecNormal)
        return;
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, Case](const QString &Text) {
        const QString cased = Case == ecUpperCase ? Text.toUpper() : Text.toLower();
        if (cased == Text)
            return;
        const int at = Edit->cursorPosition();
        Edit->setText(cased);
        Edit->setCursorPosition(at);
    });
}
