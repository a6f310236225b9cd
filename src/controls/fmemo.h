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
// Called on each change of a dialog's editor that holds every line whole: a change that
// left a line wider than the editor reaches (a paste, typing past a line's end) is taken
// back right after it, with a word why, so that the value a dialog gives back is always
// one it showed.
void RefuseLongLines(TEditor &Editor);

class TfrmMemo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemo(QWidget *parent = nullptr);

    // Shows the text modally; on OK the text and the NULL flag are changed, the text with
    // the line ends it came with (a line end typed is LF). A text with a line wider than
    // the editor reaches is shown read-only, with a word why. Returns the modal result (1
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
    TLineEndKeeper FLineEnds;
};
