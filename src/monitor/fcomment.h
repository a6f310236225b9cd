// The comment check window: every comment line of the stored programs selected in a
// connection window's object list, with its line number, and the jump into the source
// editor at a line.
#pragma once

#include "monitor/ftoolform.h"

class QLabel;
class QMenu;
class QToolButton;
class TktStringGrid;
struct TOutputTable;

class TfrmComment : public TfrmToolForm {
    Q_OBJECT
public:
    // A program of the check.
    struct TktObjectInfo {
        quint32 nOid = 0;
        QString sName;
        QString sSchema;
        int nObjType = 0;
        QString sUniqueInfo;
    };

    explicit TfrmComment(TfrmObject *AOwner);
    static QString Title();
    // A new window over the programs selected in AOwner's object list; several may be open.
    static TfrmComment *ShowWindow(TfrmObject *AOwner);

    QList<TktObjectInfo> L_wProgramList;
    // The line above the grid that says what the window is for.
    QLabel *lblDescription = nullptr;
    TktStringGrid *grdComment = nullptr;
    QMenu *popComment = nullptr;
    QAction *mnuSource = nullptr;
    QToolButton *btnOutput = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QMenu *popOutput = nullptr;

    // The source editor of the current row's program, opened or brought forward, at the
    // row's line; null when none results.
    QWidget *mnuSourceClick();
    void actExcelExecute();
    void actCopyExecute();
    void FormResize();
    // The grid as the spreadsheet gets it (title row, columns 1 to 5, the comment column
    // widened) and as the clipboard gets it (data rows, every column).
    TOutputTable ExcelTable() const;
    static const QList<std::pair<int, double>> ExcelWidths;
    TOutputTable ClipboardTable() const;

protected:
    void LoadData() override;
    void DBChange(QObject *Sender) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CheckComments();
    void AddRow(const TktObjectInfo &Program, bool First, const QString &LineNo, const QString &Text, int StartState);
    void DrawCommentCell(QPainter *Canvas, int ARow, const QRect &Rect);
};
