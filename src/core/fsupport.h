// The support information window "サポート情報" of the Help menu: the facts about the
// installation a support request needs (program version and path, client library,
// operating system, the user's rights, the search path), to copy or print.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The lines of the PATH label for a PATH value: the first entry after the label, every
// further one (also an empty one after a final separator) after 23 blanks.
QStringList SupportPathLines(const QString &Path);
// All lines of the window, in order.
QStringList SupportLines();

class TfrmSupport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSupport(QWidget *Parent = nullptr);

    // Shows the window modally; its modal result.
    static int ShowWindow();

    QStringList S;
    QPlainTextEdit *txtSupport = nullptr;
    QToolButton *btnOutput = nullptr;
    QAction *mnuClipboard = nullptr, *mnuPrint = nullptr;
    QPushButton *btnOK = nullptr;

    void mnuClipboardClick();
    void mnuPrintClick();
};
