// The long-text dialog: edits a text value, with a NULL box for values that may be NULL.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class TktMemo;

class TfrmMemo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemo(QWidget *parent = nullptr);

    // Shows the text modally; on OK the text and the NULL flag are changed, the text with
    // the line ends it came with (a line end typed is LF). Returns the modal result (1 for
    // OK, 2 for Cancel).
    static int ShowWindow(QString &AComment, bool &io_bNull, bool i_bNullShow, bool i_bReadOnly,
                          QWidget *parent = nullptr);

    TktMemo *txtComment;
    QCheckBox *chkNull;
    QPushButton *btnOk, *btnCancel;

    // Fills the dialog before it is shown, as ShowWindow does.
    void Prepare(const QString &text, bool isNull, bool nullShow, bool readOnly);

protected:
    void showEvent(QShowEvent *event) override;
};
