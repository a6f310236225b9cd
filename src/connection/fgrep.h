// The text-search dialog of the object list: the word to look for in the objects' DDL,
// which objects to search and whether the case of letters counts.
#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// Which objects a text search goes through (the index of the dialog's radio group).
enum TGrepScope {
    gsSelected = 0,     // the selected items of the list
    gsListed = 1,       // every item of the list
    gsNodeAgain = 2,    // the selected tree node read again without the find box
    gsEverything = 3,   // the tree's root read again
};

class TfrmGrep : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog with GrepWord and Mode; the case box always starts unticked. On
    // 開始 with a word the values come back and the result is true; false on Cancel.
    static bool ShowWindow(QString &GrepWord, int &Mode, bool &CharCase);

    explicit TfrmGrep(QWidget *Parent = nullptr);

    QLineEdit *txtGrepWord = nullptr;
    QGroupBox *rdoObject = nullptr;
    QButtonGroup *rdoObjectButtons = nullptr;
    QCheckBox *chkCharCase = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    int ItemIndex() const;
    void SetItemIndex(int Index);
    // 開始: a blank word is refused with a warning and the focus goes back to it.
    void btnOKClick();
};

// Whether Text holds Word: exactly as entered when CaseSensitive, otherwise in any mix of
// upper and lower case.
bool GrepMatch(const QString &Text, const QString &Word, bool CaseSensitive);
