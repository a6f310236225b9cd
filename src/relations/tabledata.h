// The table editor's data page as plain text rules: the condition grid rebuilt from the
// table's columns, the SELECT it stands for, the free-condition history and the row count.
#pragma once

#include "controls/rdata.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// Columns of the condition grid: the name, then the six condition cells.
enum TWhereColumn {
    wcName = 0,
    wcEqual = 1,     // " = "
    wcNotEqual = 2,  // " <> "
    wcLow = 3,       // " >= " (or BETWEEN with wcHigh)
    wcHigh = 4,      // " <= "
    wcLike = 5,      // " LIKE "
    wcSort = 6,      // sort position, optionally "DESC"
    wcCount = 7
};

// One row of the condition grid: wcCount cells.
using TWhereRow = QStringList;

struct TWhereColumnInfo {
    QString Name;
    QString Type; // the type text of the column grid
};

// The grid for the table's columns in order: the conditions of a column that had a row
// before are kept, and with AutoQuote the values of text columns are quoted (a LIKE value
// without wildcards becomes "%value%").
QList<TWhereRow> RebuildWhereRows(const QList<TWhereRow> &OldRows, const QList<TWhereColumnInfo> &Columns,
                                  bool AutoQuote);

// The columns to select after the columns were read again (OldColumns before, Columns
// now): names that are gone are dropped, and all columns are taken when none is left. A
// list that showed every column goes on showing every column, new ones included, so a
// column just added appears on the data page without the column chooser.
void UpdateShowFields(QStringList &ShowFields, const QStringList &OldColumns, const QStringList &Columns);

// False for a row-count text that is not empty and not a whole number of at least 1.
bool IsValidRowCount(const QString &Text);

// The SELECT of the page. The sort cells of Rows are rewritten as their rank ("1 DESC", "2").
QString BuildDataSelectText(const QStringList &ShowFields, const QString &Schema, const QString &Table,
                            QList<TWhereRow> &Rows, const QString &FreeCondition);

// The condition moves to the top of the history (an equal older entry goes), which keeps
// at most MaxWhereHistory entries.
constexpr int MaxWhereHistory = 20;
void PushWhereHistory(QStringList &History, const QString &Condition);

// ---- The page itself: the condition panel above the result frame.

class QBoxLayout;
class QSplitter;
class QToolButton;
class TDBConnection;
class TktComboBox;
class TktDBForm;
class TktNumEdit;
class TktStringGrid;

// The page is its result frame's host: it shows one relation under its own row limit, and
// leaves the rest to the editor window it sits on.
class TfraTableData : public QWidget, public TResultHost {
    Q_OBJECT
public:
    explicit TfraTableData(QWidget *Parent = nullptr);

    bool ShowsRelation() const override { return true; }
    QString RowLimit() const override;
    bool RereadResult(TfraData &Frame) override;
    bool MayEdit(TValueKind Kind) const override;
    bool KeepsColumnWidths() const override;
    bool ReleasesEditSwitch() const override;
    QString ColumnComment(const QString &Name) const override;

    // The connection window whose main session reads the rows and the column chooser's list.
    void SetOwner(TktDBForm *Owner);
    void SetConnection(TDBConnection *Connection);
    // The table shown; its remembered free conditions are loaded.
    void SetTable(const QString &Schema, const QString &Table);
    // The columns of a fresh load: the condition grid keeps what still applies.
    void SetColumns(const QList<TWhereColumnInfo> &Columns);
    // The SELECT of the current conditions; false after a refused row count (warned).
    bool BuildDataSelect(QString &SQL);
    // The page shown: the SELECT to the result frame, run.
    void ShowData();
    // Shows or hides the condition grid (the condition button's state).
    void SetWhereVisible(bool Visible);
    QStringList Conditions(int Column) const;
    // The condition panel and grid shown at the top of Host (another page's layout, the
    // view editor's plan page), or back on this page when Host is null: one set of
    // conditions serves both pages.
    void PlaceConditions(QBoxLayout *Host);

    // The window's revert-and-reload (the show button, the column chooser) and its page
    // load (Enter in the boxes).
    std::function<void()> OnReload;
    std::function<void()> OnRequery;

    QStringList FShowFld;
    QStringList FColumnNames; // the table's columns as last set
    QWidget *pnlWhere = nullptr;
    QToolButton *btnExec = nullptr, *btnField = nullptr, *btnWhere = nullptr, *btnGrdWhereClear = nullptr,
                *btnExecSQL = nullptr;
    TktComboBox *cmbWhere = nullptr;
    TktNumEdit *txtRecord = nullptr;
    QSplitter *splWhere = nullptr;
    TktStringGrid *grdWhere = nullptr;
    TfraData *fraData = nullptr;

    void btnExecClick();
    void btnFieldClick();
    void btnGrdWhereClearClick();
    void btnExecSQLClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QList<TWhereRow> GridRows() const;
    void SetGridRows(const QList<TWhereRow> &Rows);

    TktDBForm *FOwner = nullptr;
    QString FSchema, FTable;
};
