// The visual SQL designer: table boxes with their columns on a scrollable canvas, joins
// drawn as lines between columns, and the column grid below; every change writes the
// design into the SQL editor and edited text is read back into a design.
#pragma once

#include "controls/ktgrid.h"
#include "core/ktparse.h"
#include "editor/ktmemo.h"
#include "editor/textmark.h"

#include <QFrame>
#include <QHash>
#include <QListWidget>
#include <QPoint>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class TDBConnection;
class TktSQLDesigner;
class TktSQLBuildTable;
class TktSQLBuildConnect;
struct TDesign;

enum TktDesignState {
    dsNormal, dsSizing, dsMoving, dsMultiSelect, dsSelecting, dsShapeCreating, dsShapeCreatingL,
    dsRelationing, dsRelationSizingC, dsRelationSizingL, dsScroll, dsCopySelecting,
};

enum TktSQLBuildConnectType { ctEQ, ctGT, ctGE, ctLT, ctLE, ctNE };
enum TktSQLBuildJoinType { jtInner, jtLeftOuter, jtRightOuter };

using TConnectEvent = std::function<void(QObject *Sender, TktSQLBuildConnect *AConnect)>;

// The grid's columns.
enum TDesignGridCol { dgItem, dgAlias, dgShow, dgSort, dgPriority, dgGroup, dgCondition, dgColCount };

// The canvas every box sits on; join lines are painted on it.
class TktGraphicControl : public QWidget {
    Q_OBJECT
public:
    explicit TktGraphicControl(TktSQLDesigner *designer);
    std::function<void(QPainter &Canvas, const QRect &Clip)> OnPaint;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    TktSQLDesigner *FDesigner;
};

// The column list of a box: key columns bold, columns dragged onto columns of other boxes.
class TListBoxEx : public QListWidget {
    Q_OBJECT
public:
    explicit TListBoxEx(TktSQLBuildTable *box);
    TktSQLBuildTable *Box() const { return FBox; }
    // The row a drag from this list carries.
    int DragRow() const { return FDragRow; }

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TktSQLBuildTable *FBox;
    QPoint FPressPos;
    int FDragRow = -1;
};

class TktSQLBuildTable : public QFrame {
    Q_OBJECT
public:
    explicit TktSQLBuildTable(TktSQLDesigner *AOwner);
    ~TktSQLBuildTable() override;

    TktSQLDesigner *Owner() const { return FOwner; }
    QString TableSchema() const { return FTableSchema; }
    void SetTableSchema(const QString &value);
    QString TableName() const { return FTableName; }
    void SetTableName(const QString &value);
    // The alias field's text, or the quoted table name when the field is empty.
    QString Alias() const;
    void SetAlias(const QString &value);
    TListBoxEx *ItemList() const { return FItemList; }
    QLabel *HeaderPanel() const { return FHeaderPanel; }
    QLineEdit *AliasEdit() const { return FAlias; }
    // Column names of the list ("*" included) and whether a row is a key column.
    QStringList Columns() const;
    bool IsKeyColumn(int row) const;
    void AddColumn(const QString &name, bool key);
    // The schema prefix written before the table name: empty for the connection's own
    // schema, else the quoted schema and a dot.
    QString GetSchema() const;
    // The qualifier of column references: the alias and a dot (nothing for an
    // INSERT, UPDATE or DELETE design without an alias).
    QString GetRefName() const;
    // Whether the box names a sub-query rather than a table.
    bool IsSubQuery() const;

    QString FPrevAliasName;
    // A missing table is told once.
    bool FReportedMissing = false;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateHeader();
    void AliasChanged();

    TktSQLDesigner *FOwner;
    QLabel *FHeaderPanel;
    QLineEdit *FAlias;
    TListBoxEx *FItemList;
    QString FTableSchema;
    QString FTableName;
    bool FSizing = false;
    QPoint FSizeStart;
};

class TktSQLBuildConnect {
public:
    // Joins Column1 of Table1 to Column2 of Table2 with "=" as an inner join and
    // appends itself to the designer's joins.
    TktSQLBuildConnect(TktSQLDesigner *AOwner, TktSQLBuildTable *Table1, TktSQLBuildTable *Table2,
                       const QString &Column1, const QString &Column2);
    ~TktSQLBuildConnect();

    TktSQLBuildTable *FromTable() const { return FFromTable; }
    TktSQLBuildTable *ToTable() const { return FToTable; }
    QString FromColumn() const { return FFromColumn; }
    void SetFromColumn(const QString &v) { FFromColumn = v; }
    QString ToColumn() const { return FToColumn; }
    void SetToColumn(const QString &v) { FToColumn = v; }
    TktSQLBuildConnectType ConnectType() const { return FConnectType; }
    void SetConnectType(TktSQLBuildConnectType v) { FConnectType = v; }
    TktSQLBuildJoinType JoinType() const { return FJoinType; }
    void SetJoinType(TktSQLBuildJoinType v) { FJoinType = v; }

    // The four points of the line in canvas coordinates, from the current boxes.
    void CalcLines();
    const std::array<QPoint, 4> &Lines() const { return FLines; }
    // Whether a canvas point lies on the line; without one the mouse cursor is read.
    bool HitTest(QPoint p) const;
    bool HitTest() const;
    // The label drawn on the middle segment.
    QString Label() const;

private:
    TktSQLDesigner *FOwner;
    TktSQLBuildTable *FFromTable;
    TktSQLBuildTable *FToTable;
    QString FFromColumn;
    QString FToColumn;
    TktSQLBuildConnectType FConnectType = ctEQ;
    TktSQLBuildJoinType FJoinType = jtInner;
    std::array<QPoint, 4> FLines{};
};

using TktSQLBuildTableList = QList<TktSQLBuildTable *>;
using TktSQLBuildConnectList = QList<TktSQLBuildConnect *>;

class TktSQLDesigner : public QScrollArea {
    Q_OBJECT
public:
    explicit TktSQLDesigner(QWidget *parent = nullptr);
    ~TktSQLDesigner() override;

    TDBConnection *Database() const { return FDatabase; }
    void SetDatabase(TDBConnection *value);
    TktStringGrid *Grid() const { return FGrid; }
    void SetGrid(TktStringGrid *value);
    TktMemo *SQLText() const { return FSQLText; }
    void SetSQLText(TktMemo *value);
    QString ViewName() const { return FViewName; }
    void SetViewName(const QString &value) { FViewName = value; }
    bool SQLDesign() const { return FSQLDesign; }
    void SetSQLDesign(bool value) { FSQLDesign = value; }
    TConnectEvent OnConnectDblClick;

    const TktSQLBuildTableList &Tables() const { return FTables; }
    const TktSQLBuildConnectList &Connects() const { return FConnects; }
    TktSQLBuildTable *Selected() const { return FSelected; }
    void SetSelected(TktSQLBuildTable *value);
    TktSQLType SQLType() const { return FSQLType; }
    void SetSQLType(TktSQLType value);
    TktGraphicControl *BackGround() const { return FBackGround; }
    TktDesignState State() const { return FState; }
    QString SaveSQL() const { return FSaveSQL.Text(); }
    // Characters the stale check has compared so far (it reads only what changed).
    qint64 StaleCheckChars() const { return FSaveSQL.ComparedChars(); }
    // Outer joins are written with "(+)" marks (Advanced Server) instead of JOIN clauses.
    bool OuterJoinMarks() const { return FOuterJoinMarks; }
    void SetOuterJoinMarks(bool value) { FOuterJoinMarks = value; }

    void Clear();
    // Adds a box for a plain or schema-qualified table name written as SQL writes it
    // (a part in double quotes is the name inside them), or a parenthesised sub-query;
    // SELECT and CREATE VIEW designs give it the next free alias.
    TktSQLBuildTable *AddTable(const QString &ATableName);
    TktSQLBuildTable *AddTable(const QString &ATableName, const QString &AAlias);
    // The alias after the sequence a, b, ... z, aa, ab, ... that no box holds.
    QString NextAlias() const;

    // The design written into the editor, and the editor's text read into a design.
    void DesignToSQL();
    void SQLToDesign();

    // Column-list actions: a double click adds the selected columns to the grid; a
    // column dropped on a column of another box joins them.
    void AddSelectedColumns(TktSQLBuildTable *Box, bool resetAll);
    bool ColumnDragOver(TktSQLBuildTable *Source, int SourceRow, TktSQLBuildTable *Target, int TargetRow) const;
    void ColumnDragDrop(TktSQLBuildTable *Source, int SourceRow, TktSQLBuildTable *Target, int TargetRow);

    // Mouse handling in designer client coordinates (the canvas forwards its events).
    void DesignMouseDown(TktSQLBuildTable *Box, QPoint ClientPos);
    void DesignMouseMove(QPoint ClientPos);
    void DesignMouseUp();
    void DesignDblClick(QPoint ClientPos);
    // A client point of the designer as a canvas point.
    QPoint ClientToDesign(QPoint ClientPos) const;
    // Greys the boxes out while the editor's text differs from the last synchronised one.
    void UpdateStale();
    void PaintConnects(QPainter &Canvas, const QRect &Clip);
    // Whether a grid column can be edited for the current statement kind.
    bool ColumnEditable(int ACol) const;

    // The pick lists of the grid's sort and grouping columns.
    const QStringList &PickSortType() const { return FPickSortType; }
    const QStringList &PickGroupType() const { return FPickGroupType; }

protected:
    void focusInEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    friend class TktSQLBuildTable;
    friend class TktSQLBuildConnect;
    void FillTable(TktSQLBuildTable *Box, const QString &Name);
    // The schema and name a table text denotes (the connection's schema without a dot).
    void SplitTableName(const QString &Name, QString &Schema, QString &Table) const;
    // Reads the columns of many tables in one round trip for the boxes about to be made.
    void PrefetchColumns(const QStringList &Names);
    void DetectServer();
    void GridSetEditText(int ACol, int ARow);
    void GridPickList(int ACol, QStringList &Items) const;
    void GridDrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect);
    void GridSelectCell(int ACol, int ARow);
    void RenameAlias(const QString &OldAlias, const QString &NewAlias);
    void RemoveBoxRows(TktSQLBuildTable *Box);
    void ReportMissingTables();
    // The design as plain values, for the statement it writes.
    TDesign CurrentDesign() const;
    bool IsSelectLike() const { return FSQLType == sqltSelect || FSQLType == sqltCreateView; }
    void FitCanvas();

    TktSQLType FSQLType = sqltSelect;
    TktSQLBuildTableList FTables;
    TktSQLBuildConnectList FConnects;
    TDBConnection *FDatabase = nullptr;
    QPointer<TktStringGrid> FGrid;
    QPointer<QWidget> FGridViewport; // the grid's viewport, which this designer watches
    QPointer<TktMemo> FSQLText;
    TEditorTextMark FSaveSQL; // the editor's text when design and text last agreed
    // The editor holds the user's text, which the design could not read (a statement it
    // refused, text without a statement it shows): the design does not stand for it, and
    // writing the design over it asks first.
    bool FForeignText = false;
    bool FSQLDesign = false;
    TktGraphicControl *FBackGround = nullptr;
    TktDesignState FState = dsNormal;
    QPoint FDragStartPos;
    TktSQLBuildTable *FSelected = nullptr;
    QStringList FPickColumns;
    QStringList FPickSortType;
    QStringList FPickGroupType;
    QString FViewName;
    bool FDestroying = false;
    bool FOuterJoinMarks = false;
    bool FServerKnown = false;
    // Columns read ahead by PrefetchColumns, keyed by schema and name.
    QHash<QPair<QString, QString>, QList<QPair<QString, bool>>> FColumnCache;
};
