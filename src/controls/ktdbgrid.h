// The two data grids over a query: TktDBGridV shows one record per row, TktDBGridH
// one record per column. Both read every cell straight from the query's own row
// storage, keep a spreadsheet-like selection (a set of records and a range of
// fields), copy it as tab-separated text, paste records and delete them. Whether a
// record written commits is the session's rule, not the grid's.
#pragma once

#include "core/kteditcommands.h"
#include "controls/gridclip.h"
#include "platform/db/dbquery.h"

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <optional>
#include <vector>

class TktDBGrid;
class QHeaderView;
class QScrollBar;
class QListWidget;
class QToolButton;

enum TDBGridOption : unsigned {
    dgEditing = 0x1,
    dgAlwaysShowEditor = 0x2,
    dgTitles = 0x4,
    dgIndicator = 0x8,
    dgColumnResize = 0x10,
    dgColLines = 0x20,
    dgRowLines = 0x40,
    dgTabs = 0x80,
    dgRowSelect = 0x100,
    dgAlwaysShowSelection = 0x200,
    dgConfirmDelete = 0x400,
    dgCancelOnExit = 0x800,
    dgMultiSelect = 0x1000,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
// What the cell editor offers besides typing: nothing, an edit button, or a drop-down
// list of values.
enum TEditStyle { esSimple, esEllipsis, esPickList };

// The value of a date, time or time stamp cell (its server text) as a date-time editor
// or text in Format holds it, between First and Last; none when it cannot hold it whole:
// infinity, BC, a year out of range, a time the format leaves out in part, digits past
// the millisecond, the hour 24. A time zone the server wrote is the session's, which a
// value written without one means too.
std::optional<QDateTime> DateValueInFormat(TFieldType kind, const QString &serverText, const QString &format,
                                           QDate first, QDate last);

// The five indicator pictures, in image-list order.
enum TIndicatorImage { iiNone = -1, iiArrow, iiEdit, iiInsert, iiMultiDot, iiMultiArrow };
// Which picture marks a record: current and selected records in browse state, every
// marked record while the dataset is edited or inserted.
TIndicatorImage IndicatorImageFor(TDataSetState state, bool current, bool selected);
// The picture itself: 6 x 11 for the record grid, turned to 11 x 6 for the transposed one.
QPixmap IndicatorPixmap(TIndicatorImage image, bool transposed);

// The grids' data source: the query both grids of a result frame show.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr) : QObject(parent) {}
    TDBQuery *DataSet() const { return m_dataSet; }
    void SetDataSet(TDBQuery *dataSet);

signals:
    void dataSetReplaced();

private:
    QPointer<TDBQuery> m_dataSet;
};

// One field as a column of the record grid or a row of the transposed grid.
struct TColumn {
    QString FieldName;
    TDBField *Field = nullptr;
    QString Caption;
    int Width = 64;
    bool Visible = true;
    bool ReadOnly = false;
    TColumnButtonStyle ButtonStyle = cbsAuto;
    // Values the cell editor offers in its drop-down list, DropDownRows lines high.
    QStringList PickList;
    int DropDownRows = 7;
    Qt::Alignment Alignment = Qt::AlignLeft;
    QString DisplayCaption() const { return Caption.isEmpty() ? FieldName : Caption; }
};
using TRow = TColumn;

// The selected records: bookmarks kept in the dataset's order.
class TBookmarkList {
public:
    explicit TBookmarkList(TktDBGrid *grid) : m_grid(grid) {}
    int Count() const;
    TDBBookmark Items(int index) const;
    int IndexOf(const TDBBookmark &item) const;
    void Clear();
    // Where the bookmark is, or where it belongs.
    bool Find(const TDBBookmark &item, int &index) const;
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool value);
    bool Contains(const TDBBookmark &item) const;
    void Insert(const TDBBookmark &item);
    void Remove(const TDBBookmark &item);
    // Replaces the list with records recFrom to recTo (1-based, either order).
    void SelectRange(int recFrom, int recTo);
    // Deletes every listed record, the last first; each leaves the list once deleted.
    void Delete();
    void SetLinkActive(bool active);

private:
    TDBQuery *dataSet() const;
    // A long run of records selected at once (select-all, Shift-click) is kept as its
    // two ends until something needs the single bookmarks; records made after it
    // (keys above the horizon) are not part of it.
    struct Span {
        TDBBookmark first, last;
        quint64 horizon = 0;
    };
    bool spanValid() const { return m_span.horizon != 0; }
    void materialize() const;
    TktDBGrid *m_grid;
    mutable std::vector<TDBBookmark> m_list;
    mutable Span m_span;
    bool m_linkActive = false;
};

// Records and fields of the query as a table, turned for the transposed grid. Nothing
// is copied: every cell is read from the query when it is drawn.
class TktDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TktDBGridModel(TktDBGrid *grid, bool transposed);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    int RecordCount() const { return m_records; }
    void Reset();
    // New records at the end (the query fetched more).
    void SyncRecordCount();

private:
    TktDBGrid *m_grid;
    bool m_transposed;
    int m_records = 0;
    int m_fields = 0;
};

// The longest value the cell editor holds: a line editor lays its whole text out at each
// key, and beyond this it takes seconds. A longer value is shown in part and read-only,
// and is edited whole through the cell's value dialog.
constexpr int CellEditorMaxChars = 32767;

// The cell editor: pastes tab-separated lines as new records (a value copied from a cell
// goes into the cell whole), deletes the selected records on clear, and leaves a copy of
// selected records to its grid.
class TDBGridInplaceEdit : public QLineEdit, public TktEditTarget {
    Q_OBJECT
public:
    TDBGridInplaceEdit(TktDBGrid *grid, QWidget *parent);
    // Fills the editor with a cell's value, whole when it holds no more than
    // CellEditorMaxChars characters; MaxLength bounds what the user may type (0: none).
    void SetValue(const QString &value, int maxLength);
    // The user changed the text the editor was filled with: a text typed again as it was
    // is no change, whatever the keys did on the way.
    bool Changed() const { return isModified() && text() != m_given; }
    void Paste();
    void Clear();
    // Copies the selected records, else the editor's selection as one value; a value held
    // in part is copied whole.
    void Copy();
    // The frame's edit commands: the three above, and cut and undo of the cell's text.
    void EditCommand(TEditCommand Command) override;

    // Set each time the editor is filled for a cell.
    void SetEditStyle(TEditStyle style, const QStringList &pickList = {}, int dropDownRows = 7);
    TEditStyle EditStyle() const { return m_style; }
    // The edit button (ellipsis or drop-down arrow) and the drop-down list.
    QToolButton *EditButton() const { return m_button; }
    QListWidget *PickList() const { return m_list; }
    void DropDown();
    // Closes the list; with a chosen line the field takes it when the cell may be changed.
    void CloseUp(bool accept);
    void EditButtonClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeButton();
    // Cuts the selected text as one value.
    void cutSelected();
    // The grid's test whether the cell may change, which puts the record into edit mode;
    // an error it meets is shown, and the cell does not change.
    bool mayModify();
    // A change asked of a value held in part: says why it cannot be made here; true when
    // it was refused so.
    bool refusePart();

    TktDBGrid *m_grid;
    TEditStyle m_style = esSimple;
    QToolButton *m_button = nullptr;
    QListWidget *m_list = nullptr;
    QStringList m_pickList;
    int m_dropDownRows = 7;
    bool m_part = false;
    qsizetype m_valueSize = 0;
    QString m_given; // the text the editor was filled with
};

// Both grids; the record grid and the transposed grid differ by the axis that holds
// the records and by a few rules of their keys and clicks.
class TktDBGrid : public QTableView, public TktEditTarget {
    Q_OBJECT
public:
    TktDBGrid(bool transposed, QWidget *parent);
    ~TktDBGrid() override;

    bool Transposed() const { return m_transposed; }
    // Loads the cell and title fonts and draws their common characters once, so that
    // the first result shown pays neither (called while the grid waits for its first).
    void PrepareFonts() const;
    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *source);
    TDBQuery *DataSet() const;
    bool LinkActive() const;

    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    int IndicatorOffset() const { return m_options & dgIndicator ? 1 : 0; }
    int TitleOffset() const { return m_options & dgTitles ? 1 : 0; }

    // The fields as columns (rows of the transposed grid) in the order they are shown.
    QList<TColumn *> FieldItems() const;
    int FieldItemCount() const { return int(m_items.size()); }
    // The item at a display position; the display position of an item.
    TColumn *ItemAt(int position) const;
    int PositionOf(const TColumn *item) const;
    // Whether the item at a display position shows (has a field and is not hidden).
    bool ItemShown(int position) const;
    // Moves an item to another display position (as a user's drag does).
    void MoveItem(int from, int to);

    // The current field by display position (SelectedIndex) and the field there.
    int SelectedIndex() const;
    void SetSelectedIndex(int position);
    TDBField *SelectedField() const;
    // The cell of the last mouse press, in the view's (row, column) of the model.
    QModelIndex SelectedCell() const { return m_selectedCell; }

    TBookmarkList &Selection() { return m_bookmarks; }
    const TBookmarkList &Selection() const { return m_bookmarks; }
    // The range of fields (display positions) the selected records count with; the
    // ends may come in either order.
    int RangeStart() const { return m_rangeStart; }
    int RangeEnd() const { return m_rangeEnd; }
    void SetRange(int start, int end);
    bool InRange(int position) const;
    // One switch for all grids of a kind: the selected records count whole.
    bool WholeSelect() const;
    void SetWholeSelect(bool whole);
    // A data cell shows as selected: its record is selected and its field counts, or
    // it is the current cell.
    bool IsCellHighlighted(int recNo, int position) const;

    // Selects every record with all fields; invokable by name for the frame's select-all
    // command, which cannot name this class.
    Q_INVOKABLE void SelectAll();
    // The column move all keys and clicks go through (MoveToColumn / MoveToRow).
    void MoveToField(int position, int direction);
    // Copies the selected records, or the current field's value as one value without a
    // selection, each value carried beside the text.
    void CopyToClipboard();
    // The text a copy of the selection writes; Values (when given) takes the values it
    // stands for, record by record.
    QString SelectionText(TClipValues *Values = nullptr);
    // Deletes the selected records (or the current one) after the confirmation.
    void DeleteRecords();
    // The clear command (the Edit menu's delete): the cell editor's clear.
    void ClearCommand();
    // Pastes records (ClipRecords of the clipboard) as new records (the cell editor's
    // paste). Every value is asked of its field before the first record is written.
    void PasteRecords(const QList<TClipRecord> &records);
    // Pastes a value into the current cell whole (a cell of bytes, or a copied NULL), as
    // a pasted record's value goes into its field (SetClipValue).
    void PasteValue(const TClipValue &value);
    // The frame's edit commands with the focus on the grid itself: copy copies the
    // selected records (or the current value), paste pastes the clipboard's records
    // (through the open cell editor, when there is one), delete is the clear command.
    void EditCommand(TEditCommand Command) override;
    // The cell editor's style for an item: its button style, else a drop-down list for
    // a pick list the user may use.
    TEditStyle EditStyleOf(const TColumn *item) const;
    // May the current cell be changed now by typing? Puts the record into edit state
    // when so.
    bool CanEditModify();
    // May the current record be changed now, whatever its current cell? Puts it into
    // edit state when so.
    bool CanModifyRecord();
    // Writes the cell editor's pending text into the field. A text the field refuses
    // stays in the editor and is thrown as the field's error, so that a move stops.
    void UpdateData();

    // The grid's own rows and columns: the record at a view row (record grid) or
    // column (transposed grid), 1-based; the field item at the other axis.
    int RecNoOfIndex(const QModelIndex &index) const;
    TColumn *ItemOfIndex(const QModelIndex &index) const;
    QModelIndex IndexOf(int recNo, int position) const;
    QRect GetCellRect(int recNo, int position) const;

    // Event hooks of the host. A key-down hook returns true when it took the key.
    std::function<bool(QKeyEvent *)> OnKeyDown;
    std::function<void(QPainter &, const QRect &, int recNo, TColumn *, bool highlighted)> OnDrawCell;
    std::function<void(TColumn *)> OnTitleClick;
    std::function<void(TColumn *)> OnCellClick;
    std::function<void()> OnEditButtonClick;
    std::function<void()> OnDblClick;

    // Draws a cell's text as the grid does by default (used by the hosts' drawing).
    void DrawCellText(QPainter &painter, const QRect &rect, const QString &text,
                      Qt::Alignment alignment, const QColor &background, const QColor &foreground) const;
    QColor HighlightColor() const;
    QColor HighlightTextColor() const;

    // The record width of the transposed grid.
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int width);

    void RebuildLayout();
    // Hidden by its host (the frame's other orientation): such a grid holds no records
    // until it is shown, when it takes them all at once; a million records would
    // otherwise cost it a header section each while nobody looks.
    bool Dormant() const;
    void setVisible(bool visible) override;
    // The bar of the record axis: its range is the records read, its page the records
    // shown, its thumb the current record's number.
    QScrollBar *RecordScrollBar() const { return m_recordBar; }
    // The header that holds the indicator, and the one with the field titles.
    QHeaderView *recordHeader() const;
    QHeaderView *fieldHeader() const;
    // Shows an error of the data-access layer as the program's error box.
    void showError(const std::exception &e) const;
    // A reset drops the cell editor; the focus it held stays with the grid.
    void reset() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    friend class TktDBGridModel;
    friend class TBookmarkList;
    friend class TDBGridInplaceEdit;
    class Delegate;
    class IndicatorHeader;

    void bindDataSet();
    void onActiveChanged(bool active);
    void onDataChanged();
    void onScrolled();
    void onRecordChanged(int fieldIndex);
    void onStateChanged();
    void resetRecords();
    void rebuildItems();
    void applyItemSizes();
    // Rows (records, or the transposed grid's fields) as high as a line of the grid's font.
    void applyRowHeight();
    void syncCurrent();
    void updateRecordBar();
    void recordBarAction(int action);
    void handleKey(QKeyEvent *event);
    void rowStep(int direction, bool select);
    void nextRecord(bool select);
    void priorRecord(bool select);
    void clearSelection();
    void moveRecords(int distance);
    void gotoRecNo(int recNo);
    int visibleRecords() const;
    int firstShownRecNo() const;
    int lastShownRecNo() const;
    void tabStep(bool back);
    void pressData(QMouseEvent *event, const QModelIndex &index, bool inIndicator);
    void checkFetchMore();
    void fetchShown();
    void applyOptions();
    // The cell editor while it is shown, or null.
    TDBGridInplaceEdit *shownEditor() const;
    void itemMovedByUser(int logical, int from, int to);
    void sectionResizedByUser(int logical, int oldSize, int newSize);

    bool m_transposed;
    // The owner may free its data source before the query it names, and that query
    // still tells the grid when it closes: a freed source must read as none.
    QPointer<TDataSource> m_dataSource;
    QPointer<TDBQuery> m_bound;
    QList<QMetaObject::Connection> m_links;
    TktDBGridModel *m_model;
    QScrollBar *m_recordBar = nullptr;
    int m_wheelRest = 0;   // eighths of a degree short of a whole notch
    Delegate *m_delegate;
    IndicatorHeader *m_indicator;
    TDBGridOptions m_options;
    bool m_readOnly = false;
    std::vector<std::unique_ptr<TColumn>> m_items; // by model section (creation order)
    TBookmarkList m_bookmarks;
    int m_rangeStart = 0;
    int m_rangeEnd = 0;
    bool m_selecting = false;
    TDBBookmark m_anchor;
    int m_current = 0; // display position of the current field
    QModelIndex m_selectedCell;
    int m_defaultColWidth = 64;
    int m_updateLock = 0;
    bool m_inModelReset = false;
    Qt::KeyboardModifiers m_mods;   // of the key or click being handled
    bool m_tabDown = false;
    bool m_writingBack = false;       // inside UpdateData
    std::optional<QString> m_refusal; // the field's error met by that write-back
};

class TktDBGridV : public TktDBGrid {
    Q_OBJECT
public:
    explicit TktDBGridV(QWidget *parent = nullptr);
    TBookmarkList &SelectedRows() { return Selection(); }
    int ColStart() const { return RangeStart(); }
    int ColEnd() const { return RangeEnd(); }
    void SetColStart(int v) { SetRange(v, RangeEnd()); }
    void SetColEnd(int v) { SetRange(RangeStart(), v); }
    QList<TColumn *> Columns() const { return FieldItems(); }
    static bool WholeRowSelect;
};

class TktDBGridH : public TktDBGrid {
    Q_OBJECT
public:
    explicit TktDBGridH(QWidget *parent = nullptr);
    TBookmarkList &SelectedCols() { return Selection(); }
    int RowStart() const { return RangeStart(); }
    int RowEnd() const { return RangeEnd(); }
    void SetRowStart(int v) { SetRange(v, RangeEnd()); }
    void SetRowEnd(int v) { SetRange(RangeStart(), v); }
    QList<TRow *> Rows() const { return FieldItems(); }
    int GetColWidth(int i) const { return columnWidth(i); }
    static bool WholeColSelect;
};
