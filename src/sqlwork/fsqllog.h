// The history dialog "SQL 一覧": the kept SQL texts newest first with their date and
// first lines, a preview, moving and deleting entries, marking the entries that hold a
// word, and choosing one for the SQL window or the index adviser.
#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QSplitter;
class QToolBar;
class QToolButton;
class TktForm;
class TktMemo;

class TfrmSQLLog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSQLLog(QWidget *parent = nullptr);

    // Runs the dialog modally over the owner and returns the index in SQLLogList of the
    // chosen entry, or -1.
    static int ShowWindow(TktForm *AOwner);

    // One row per name of SQLLogList, in its order: the file's time, four blanks and its
    // first lines (at most five) joined by blanks; empty for a file that cannot be read.
    void FillList();
    // The index of the current row, or -1 (the result of the dialog once it is closed).
    int ItemIndex() const;

    void lstSQLClick();
    void btnSelectClick();
    void btnExitClick();
    void btnDelClick();
    void btnUpClick();
    void btnDownClick();
    void btnFindClick();

    QToolBar *tolCmd;
    QToolButton *btnSelect, *btnExit, *btnUp, *btnDown, *btnDel, *btnFind;
    QLineEdit *txtFind;
    QListWidget *lstSQL;
    QSplitter *splSQL;
    TktMemo *txtSQL;
    bool FIsSelect = false;

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveRow(int step);
};
