// The long-text dialog: edits a text value, with a NULL box for values that may be NULL.
#pragma once

#include "controls/lineends.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TEditor;
class TEditorCore;
class TktMemo;

// The word a dialog shows over an editor of a value whose line is wider than the editor
// reaches: the line goes on past what is shown, so the value is not edited there. Empty
// when the editor holds every line whole.
QString LongLineNote(const TEditorCore &Editor);
// The word a dialog shows over an editor that was given Given and holds Held (its text
// with the given line ends): a character the editor cannot hold (it ends a text at a NUL)
// would be lost with any edit, so the value is not edited there. Empty when they agree.
QString HeldTextNote(const QString &Given, const QString &Held);
// Called on each change of a dialog's editor that holds every line whole: a change that
// left a line wider than the editor reaches (a paste, typing past a line's end) is taken
// back right after it, with a word why, so that the value a dialog gives back is always
// one it showed. True while the change is one being refused or the take-back of one: the
// dialog then leaves alone what it would change with the text.
bool RefuseLongLines(TEditor &Editor);

// Tells Keeper, while it follows Editor's line ends, which stream selection a change
// replaces (a paste or typing over it, its deletion), so that the line ends the selection
// held go with it, and what a paste puts in, whose line ends are the pasted text's own; a
// copy of a stream selection takes the value's text of it, with the value's line ends.
// Editor's selection, paste and copy events are Keeper's from then on.
void FollowSelections(TEditor &Editor, TLineEndKeeper &Keeper);

class TfrmMemo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemo(QWidget *parent = nullptr);

    // Shows the text modally; on OK the text and the NULL flag are changed, the text with
    // the line ends it came with (a line end typed is LF). A text with a line wider than
    // the editor reaches, or a character it cannot hold, is shown read-only, with a word
    // why. A change of the text clears the NULL box; a change that brings back a text the
    // box was set with sets it again, so that typing and taking it back (by a key, or
    // the refusal of a change) leaves the value as it was. Returns the modal result (1
    // for OK, 2 for Cancel).
    static int ShowWindow(QString &AComment, bool &io_bNull, bool i_bNullShow, bool i_bReadOnly,
                          QWidget *parent = nullptr);

    TktMemo *txtComment;
    QLabel *lblLongLine;
    QCheckBox *chkNull;
    QPushButton *btnOk, *btnCancel;

    // Fills the dialog before it is shown, as ShowWindow does.
    void Prepare(const QString &text, bool isNull, bool nullShow, bool readOnly);
    // The editor's text with the line ends of the text it was given.
    QString Text();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void textChanged();

    TLineEndKeeper FLineEnds;
    // The editor's text as it stood before the change being followed, and the texts the
    // NULL box was set with when the text changed away from them (each by its hash and
    // length).
    struct TTextKey {
        size_t Hash = 0;
        qsizetype Size = 0;
        bool operator==(const TTextKey &) const = default;
    };
    TTextKey FTextBefore;
    QList<TTextKey> FNullTexts;
    // The change being followed is a copied NULL pasted over the whole text.
    bool FPastingNull = false;
};
