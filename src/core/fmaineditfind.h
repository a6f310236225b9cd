// The frame window's modeless find and replace dialogs (dlgFind, dlgReplace). They keep
// their texts and options for the whole run; the frame's commands do the searching.
// While one of them is active it is the application's dialog, so the frame's shortcut
// keys are held back from it. Their fields are built when first needed, not at the
// program's start.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TktFindDialog : public QDialog {
    Q_OBJECT
public:
    // Replace: the replace dialog (with the replacement text, its buttons and the
    // direction box); otherwise the find dialog with the match-case box only.
    TktFindDialog(bool Replace, QWidget *parent);

    QString FindText() const;
    void SetFindText(const QString &Text);
    QString ReplaceText() const;
    void SetReplaceText(const QString &Text);
    bool MatchCase() const;
    void SetMatchCase(bool Value);
    // The last request came from the find-next button (not a replace button).
    bool FindNextRequested() const { return FFindNextRequested; }
    // The replace request at hand is Replace All.
    bool ReplaceAllRequested() const { return FReplaceAll; }
    // Shows the dialog (or brings it forward) with the find text selected.
    void Execute();

    // The buttons, as the frame's commands answer them.
    QPushButton *FindNextButton() { build(); return FFindNext; }
    QPushButton *ReplaceButton() { build(); return FReplace; }
    QPushButton *ReplaceAllButton() { build(); return FReplaceAllButton; }

signals:
    void Find();
    void Replace();

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void build();

    bool FReplaceKind = false;
    QLineEdit *FFindEdit = nullptr;
    QLineEdit *FReplaceEdit = nullptr;
    QCheckBox *FMatchCase = nullptr;
    QPushButton *FFindNext = nullptr;
    QPushButton *FReplace = nullptr;
    QPushButton *FReplaceAllButton = nullptr;
    bool FFindNextRequested = false;
    bool FReplaceAll = false;
};
