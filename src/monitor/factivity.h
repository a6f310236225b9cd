// What the session and lock monitors share: a report list of the server's activity
// above a read-only pane with the selected row's statement, rows of the program's own
// session in blue, and the rows read from one statement bound to the connection's
// database.
#pragma once

#include "monitor/ftoolform.h"

#include <QColor>
#include <QList>

class QSplitter;
class QTreeWidgetItem;
class TDBQuery;
class TktListView;
class TktMemo;

class TfrmActivityMonitor : public TfrmToolForm {
    Q_OBJECT
public:
    struct TColumn {
        const char *Caption;
        int Width;
        bool Right;
        const char *Field;   // the statement's column the cell shows
        bool Fit = false;    // widened to its longest text at every load
    };

    TfrmActivityMonitor(TfrmObject *AOwner, const QString &Title, const QString &LayoutKey, int Image,
                        const char *ListName, const QList<TColumn> &Columns);

    TktListView *List() const { return FList; }
    TktMemo *txtQuery = nullptr;
    QSplitter *splitter = nullptr;

    // The colour of own-session rows (RGB 0,0,255).
    static QColor OwnSessionColor();
    // A list caption read as a process id: trimmed, 0 when it is not an integer.
    static int RowPid(const QTreeWidgetItem *Item);

protected:
    void LoadData() override;
    bool ReadsOutsideTransaction() const override { return true; }
    // The statement and the name of its database parameter.
    virtual QString ListSQL(int DBVer) const = 0;
    virtual QString DatabaseParam() const = 0;
    // The text of column Index of the current row; by default the field's text.
    virtual QString CellText(const TDBQuery &Query, int Index) const;
    // The row's colour, or an invalid colour for the list's own.
    virtual QColor RowColor(const QTreeWidgetItem *Item) const;
    int QueryColumn() const { return int(FColumns.size()) - 1; }
    TDBQuery *qryList = nullptr;

private:
    void selectionChanged();

    TktListView *FList = nullptr;
    QList<TColumn> FColumns;
};
