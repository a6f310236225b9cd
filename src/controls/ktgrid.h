// The editable table of texts the editor windows let users fill in row by row: a
// cell grid addressed like a classic string grid (fixed title row and column counted
// in), per-column edit styles with a cell editor of our own, three modes for Enter and
// the arrows, check-box cells, and a snapshot of every cell for the change tests on
// which the editors build their ALTER statements.
#pragma once

#include "controls/ktstdctl.h"
#include "core/kteditcommands.h"

#include <QLineEdit>
#include <QStyle>
#include <QTableView>

#include <functional>

class QHeaderView;
class QListWidget;
class QPainter;
class QToolButton;
class TktStringGrid;
class TktStringGridModel;

enum TktGridEditorMode { geAccess, geExcel, geNormal };

enum TktGridEditStyle { geSimple, geEllipsis, gePickList, geDropList, geCheckBox, geViewCheckBox };

// The options of the grid; those without an effect here are kept for the forms.
enum TGridOption : unsigned {
    goFixedVertLine = 0x1,
    goFixedHorzLine = 0x2,
    goVertLine = 0x4,
    goHorzLine = 0x8,
    goRangeSelect = 0x10,
    goDrawFocusSelected = 0x20,
    goRowSizing = 0x40,
    goColSizing = 0x80,
    goRowMoving = 0x100,
    goColMoving = 0x200,
    goEditing = 0x400,
    goTabs = 0x800,
    goRowSelect = 0x1000,
    goAlwaysShowEditor = 0x2000,
    goThumbTracking = 0x4000,
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

// The cell editor: a line edit with an ellipsis button or a drop-down pick list as the
// column's edit style asks.
class TktInplaceEditor : public QLineEdit
{
    Q_OBJECT
public:
    TktInplaceEditor(TktStringGrid *grid, QWidget *parent);

    TktGridEditStyle EditStyle() const { return FEditStyle; }
    void SetEditStyle(TktGridEditStyle style);
    int Col() const { return FCol; }
    int Row() const { return FRow; }

    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase value);

    // Stores the editor's text in its cell through the grid's edit-text step, when it
    // differs from what the cell holds.
    void InputComplite();

    bool HasPickList() const { return FEditStyle == gePickList || FEditStyle == geDropList; }
    // The pick list as last filled by the grid's OnGetPickListitems.
    const QStringList &PickList() const { return FPickList; }
    void DropDown();
    void CloseUp(bool accept);
    bool ListVisible() const;
    QListWidget *PickListWidget() const { return FList; }
    QToolButton *Button() const { return FButton; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TktGridDelegate;
    friend class TktStringGrid;
    void PlaceButton();
    void FillPickList();
    void AcceptItem(int index);
    bool TypeAhead(const QString &typed);

    TktStringGrid *FGrid;
    TktGridEditStyle FEditStyle = geSimple;
    TEditCharCase FCharCase = ecNormal;
    int FCol = -1;
    int FRow = -1;
    bool FShown = false;
    // The cell's text when the editor opened on it: Esc gives it back.
    QString FBefore;
    QToolButton *FButton = nullptr;
    QListWidget *FList = nullptr;
    QStringList FPickList;
};

class TktStringGrid : public QTableView, public TktEditTarget
{
    Q_OBJECT
public:
    using TShowEditorEvent =
        std::function<void(TktStringGrid *Sender, int ACol, int ARow, TktInplaceEditor *Editor)>;
    using TGetPickListEvent =
        std::function<void(TktStringGrid *Sender, int ACol, int ARow, QStringList &Items)>;
    using TSelectListEvent = std::function<void(TktStringGrid *Sender, int ACol, int ARow, int Index)>;
    using TSetEditEvent =
        std::function<void(TktStringGrid *Sender, int ACol, int ARow, const QString &Value)>;
    using TSelectCellEvent =
        std::function<void(TktStringGrid *Sender, int ACol, int ARow, bool &CanSelect)>;
    using TDrawCellEvent = std::function<void(TktStringGrid *Sender, QPainter *Canvas, int ACol,
                                              int ARow, const QRect &Rect, QStyle::State State)>;

    explicit TktStringGrid(QWidget *parent = nullptr);
    ~TktStringGrid() override;

    using QTableView::edit;

    // Cells, counted with the fixed rows and columns as a string grid counts them.
    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString &value);
    QVariant Objects(int ACol, int ARow) const;
    void SetObjects(int ACol, int ARow, const QVariant &value);
    QStringList Cols(int ACol) const;
    QStringList Rows(int ARow) const;
    void SetRows(int ARow, const QStringList &values);
    int RowCount() const;
    void SetRowCount(int value);
    int ColCount() const;
    void SetColCount(int value);
    // One fixed row at most (the titles) and one fixed column at most.
    int FixedRows() const;
    void SetFixedRows(int value);
    int FixedCols() const;
    void SetFixedCols(int value);
    QStringList Header() const { return Rows(0); }
    void SetHeader(const QStringList &titles) { SetRows(0, titles); }

    int Row() const;
    int Col() const;
    void SetRow(int value);
    void SetCol(int value);
    // Makes a cell current, as long as OnSelectCell lets it.
    bool FocusCell(int ACol, int ARow);
    int TopRow() const;
    void SetTopRow(int value);
    int LeftCol() const;
    void SetLeftCol(int value);
    int VisibleRowCount() const;
    int VisibleColCount() const;
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int width);
    int RowHeights(int ARow) const;
    void SetRowHeights(int ARow, int height);
    // The rows' height as a window asks for it; a row is still never lower than a line
    // of the grid's font needs, whatever font the grid is given later.
    void SetDefaultRowHeight(int height);

    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions options);
    bool EditorMode() const { return InplaceEditor() != nullptr; }
    void SetEditorMode(bool value);
    TktInplaceEditor *InplaceEditor() const;

    TktGridEditorMode GridMode() const { return FGridMode; }
    void SetGridMode(TktGridEditorMode mode);
    TktGridEditStyle EditStyles(int ACol) const;
    void SetEditStyles(int ACol, TktGridEditStyle style);
    bool FlatCheckBox() const { return FFlatCheckBox; }
    void SetFlatCheckBox(bool value);

    bool Checked(int ACol, int ARow) const;
    void SetChecked(int ACol, int ARow, bool value);
    void DrawCheck(QPainter *Canvas, int ACol, int ARow, const QRect &R, bool AEnabled) const;

    void InsertRow(int Index);
    virtual void DeleteRow(int Index);
    void MoveRow(int FromIndex, int ToIndex);
    void InsertCol(int Index);
    void Clear();

    // The snapshot of every cell, fixed rows included, and the tests against it.
    void Save();
    int SaveRowCount() const { return int(FSaveRows.size()); }
    // Outside the snapshot these read as empty.
    QStringList SaveRows(int ARow) const { return FSaveRows.value(ARow); }
    QString SaveCells(int ACol, int ARow) const { return FSaveRows.value(ARow).value(ACol); }
    QStringList SaveCols(int ACol) const;
    bool IsChanged() const;
    bool IsChangedRow(int ARow) const;
    bool IsChangedCol(int ACol) const;
    bool IsChangedCell(int ACol, int ARow) const;
    bool IsNull(int ACol, int ARow) const;

    // The edit-text step: OnBeforeSetEditText, the cell is stored, OnSetEditText.
    void SetEditText(int ACol, int ARow, const QString &value);

    TShowEditorEvent OnShowEditor;
    TGetPickListEvent OnGetPickListitems;
    TSelectListEvent OnSelectListItems;
    TNotifyEvent OnEditButtonClick;
    TSetEditEvent OnBeforeSetEditText;
    TSetEditEvent OnSetEditText;
    TSelectCellEvent OnSelectCell;
    TDrawCellEvent OnDrawCell;
    TNotifyEvent OnEnter;

    // The frame's copy command is copy(); the other edit commands mean nothing here.
    void EditCommand(TEditCommand Command) override
    {
        if (Command == TEditCommand::Copy)
            copy();
    }

public slots:
    // The current cell's text to the clipboard, unless a cell editor is open.
    void copy();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void changeEvent(QEvent *event) override;

private:
    friend class TktInplaceEditor;
    friend class TktGridDelegate;

    QModelIndex IndexOf(int ACol, int ARow) const;
    bool AskSelectCell(int ACol, int ARow);
    void UpdateEditTriggers();
    void UpdateHeaders();
    // Key handling of the grid itself and of its open cell editor.
    bool GridKey(QKeyEvent *event);
    bool EditorKey(TktInplaceEditor *editor, QKeyEvent *event);
    void ToggleEditor();
    // Tab and Shift+Tab: the edit stored, the next (previous) cell, row after row.
    void TabStep(bool back);
    void CloseEditor(bool commit);
    void OpenEditor();
    void ShowEditorIfAlways();
    void ToggleCheckCell();
    void ScrollAction(Qt::Orientation orientation, int action);
    void AlignTopLeftCell();
    void RestoreCurrent(int ACol, int ARow);
    QItemSelectionModel::SelectionFlags SelectFlags() const;
    int FittingSections(const QHeaderView *header, int first, int extent) const;
    void ApplyRowHeight();

    TktStringGridModel *FModel;
    TktGridEditorMode FGridMode = geNormal;
    TGridOptions FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    QList<TktGridEditStyle> FEditStyles;
    bool FFlatCheckBox = false;
    QList<QStringList> FSaveRows;
    int FDefaultRowHeight = 0; // as a window set it; 0: the font's alone
};
