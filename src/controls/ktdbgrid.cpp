// The data grids: layout over the query's fields, drawing, the selection of records
// and fields, keys and clicks, and the record clipboard.
#include "controls/ktdbgrid.h"

#include "controls/cellmetrics.h"
#include "controls/gridclip.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbvalue.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

// Draws a query's records and fields as a table and turns keys, clicks and clipboard commands into
// moves and edits of that query. The query owns the position: the grid asks it to move, its
// signals come back through onScrolled and onDataChanged, and syncCurrent makes the view follow.
// Typed text stays in the cell editor until UpdateData commits it through the delegate to the
// model's setData; a refused value comes back as an exception that stops the move. The selection
// has two parts, a list of record bookmarks and a range of field positions. One base class serves
// both orientations by swapping the record and field axes.
bool TktDBGridV::WholeRowSelect = false;
// Both flags are static, so grids of one orientation share them: a Ctrl+click in one record grid
// also decides whether another record grid highlights whole rows or its field range.
bool TktDBGridH::WholeColSelect = false;

namespace {

constexpr int IndicatorWidth = 11;
// The records whose texts a column's first width is measured from, and the room
// DrawCellText leaves left and right of a text.
constexpr int kMeasuredRecords = 100;
// These are the 2 and 3 that DrawCellText hands to DrawCellLine. Change them together, or the
// widths rebuildItems computes no longer fit the texts they were measured from.
constexpr int kCellMargins = 2 + 3;
// How far fetchMore reads past the records already there: with 50 read it asks for 20050.
constexpr int FetchStep = 20000;
// The beginning of a value too long for the cell editor that it shows.
constexpr int kPartShownChars = 1000;

} // namespace

// ---------------------------------------------------------------- dates held whole

std::optional<QDateTime> DateValueInFormat(TFieldType kind, const QString &serverText, const QString &format,
                                          QDate first, QDate last)
{
    // A time is put on the day 2000-01-01 to become a full date and time. The check against first
    // and last sees that day too, so a caller's bounds must include it for times to pass. A plain
    // date becomes the start of its day.
    const QDateTime read = kind == ftDate ? dbvalue::ParseDate(serverText).startOfDay()
        : kind == ftTime                   ? QDateTime(QDate(2000, 1, 1), dbvalue::ParseTime(serverText))
                                           : dbvalue::ParseDateTime(serverText);
    if (!read.isValid() || read.date() < first || read.date() > last)
        return std::nullopt;
    // No zone of its own: the value is the wall clock the cell shows.
    const QDateTime value(read.date(), read.time(), Qt::UTC);
    // For a plain date these parts are zero, so the test below passes whatever the format is.
    const QTime t = value.time();
    // Each part of the time the value has must be one the format shows, or the first
    // change the user makes drops it unseen.
    const struct {
        int part;
        QLatin1StringView letters;
    } shown[] = {{t.hour(), QLatin1StringView("hH")}, {t.minute(), QLatin1StringView("m")},
                 {t.second(), QLatin1StringView("s")}, {t.msec(), QLatin1StringView("z")}};
    // With the format "HH:mm" the value 12:30:45 is refused, because its 45 seconds have no letter
    // s to show them, while 12:30:00 passes. The search is case-sensitive, so the M of a month
    // does not count as the m of minutes.
    for (const auto &[part, letters] : shown)
        if (part != 0 && std::none_of(letters.begin(), letters.end(), [&](char c) { return format.contains(QLatin1Char(c)); }))
            return std::nullopt;
    // The reading keeps milliseconds: the value is held whole when writing it out again
    // gives the server's text, its zone aside (the session's, which a value written
    // without one means too).
    QString written = value.toString(kind == ftDate ? QStringLiteral("yyyy-MM-dd")
                                         : kind == ftTime ? QStringLiteral("HH:mm:ss")
                                                          : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (kind != ftDate && t.msec() != 0) {
        // 120 milliseconds give ".120" and then ".12"; 500 give ".5". The part is not zero here,
        // so the loop that drops zeros stops at a digit before it reaches the point.
        written += QStringLiteral(".%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
        while (written.endsWith(u'0'))
            written.chop(1);
    }
    QStringView server(serverText);
    // For "2024-01-02 03:04:05+09" the written text has 19 characters and the server's character
    // at 19 is the plus sign, so the zone is cut off before comparing. In "03:04:05.123456" a
    // digit follows the written ".123"; nothing is cut, the texts differ and the value is refused.
    if (kind != ftDate && server.size() > written.size()
        && (server[written.size()] == u'+' || server[written.size()] == u'-'))
        server = server.first(written.size());
    if (server != written)
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------- indicator images

TIndicatorImage IndicatorImageFor(TDataSetState state, bool current, bool selected)
{
    // Past this test a record that is not selected must be the current one, which is why the last
    // return of the browse case can give the arrow without asking.
    if (!current && !selected)
        return iiNone;
    switch (state) {
    case dsEdit:
        return iiEdit;
    case dsInsert:
        return iiInsert;
    case dsBrowse:
        if (selected)
            return current ? iiMultiArrow : iiMultiDot;
        return iiArrow;
    default:
        return iiNone;
    }
}

QPixmap IndicatorPixmap(TIndicatorImage image, bool transposed)
{
    // The drawing coordinates below are laid out for 6 by 11 pixels; the turned image is 11 by 6.
    // The fill is needed because a new pixmap's content is undefined.
    QPixmap pixmap(6, 11);
    pixmap.fill(Qt::transparent);
    if (image == iiNone)
        return pixmap;
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    switch (image) {
    case iiArrow: {
        const QPoint tri[] = {{1, 1}, {5, 5}, {1, 9}};
        p.drawPolygon(tri, 3);
        break;
    }
    case iiEdit:
        p.drawLine(1, 1, 4, 1);
        p.drawLine(1, 9, 4, 9);
        p.drawLine(2, 1, 2, 9);
        break;
    case iiInsert:
        p.drawLine(3, 2, 3, 8);
        p.drawLine(0, 3, 5, 7);
        p.drawLine(0, 7, 5, 3);
        break;
    case iiMultiDot:
        p.drawEllipse(1, 4, 3, 3);
        break;
    case iiMultiArrow:
        p.drawLine(0, 2, 3, 5);
        p.drawLine(3, 5, 0, 8);
        p.drawLine(2, 2, 5, 5);
        p.drawLine(5, 5, 2, 8);
        break;
    case iiNone:
        break;
    }
    // The painter has to let go of the pixmap before it is turned or handed out.
    p.end();
    if (!transposed)
        return pixmap;
    // Turned a quarter clockwise, so the arrow points down.
    QTransform turn;
    turn.rotate(90);
    return pixmap.transformed(turn);
}

// ---------------------------------------------------------------- data source

void TDataSource::SetDataSet(TDBQuery *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    // The member is set before the signal goes out, because the grid's bindDataSet answers it by
    // reading DataSet() back.
    m_dataSet = dataSet;
    emit dataSetReplaced();
}

// ---------------------------------------------------------------- bookmark list

TDBQuery *TBookmarkList::dataSet() const
{
    return m_grid->DataSet();
}

// Turns a selected range, held as its two end bookmarks, into the explicit list that Insert,
// Remove and Delete work on. Bookmarks are added in record order, the order Find's binary search
// relies on. A record whose key lies above the horizon stored with the range is left out. If the
// query is closed or an end can no longer be found, the selection becomes empty.
void TBookmarkList::materialize() const
{
    if (!spanValid())
        return;
    // The ends are copied because the stored span is emptied first; from then on the list alone is
    // the selection, and a second call returns at once.
    const Span span = m_span;
    m_span = {};
    TDBQuery *ds = dataSet();
    m_list.clear();
    if (!ds || !ds->Active())
        return;
    const int lo = ds->RecNoOf(span.first);
    const int hi = ds->RecNoOf(span.last);
    if (lo < 1 || hi < 1)
        return;
    m_list.reserve(size_t(hi - lo + 1));
    for (int r = lo; r <= hi; ++r) {
        const TDBBookmark b = ds->BookmarkAt(r);
        if (b.Key() <= span.horizon)
            m_list.push_back(b);
    }
}

// While the query's horizon is still the one stored with the range, the count is plain arithmetic:
// records 3 to 7 give 7 - 3 + 1 = 5, however large the range. Once the horizon has moved, the
// range may enclose records that do not belong to it, so the list is built and counted.
int TBookmarkList::Count() const
{
    TDBQuery *ds = dataSet();
    if (spanValid() && ds && ds->BookmarkHorizon() == m_span.horizon) {
        const int lo = ds->RecNoOf(m_span.first);
        const int hi = ds->RecNoOf(m_span.last);
        if (lo >= 1 && hi >= lo)
            return hi - lo + 1;
    }
    materialize();
    return int(m_list.size());
}

// The index counts from 0 in record order: in a range starting at record 3, index 2 is record 5.
// It must be below Count(); nothing here checks it.
TDBBookmark TBookmarkList::Items(int index) const
{
    TDBQuery *ds = dataSet();
    if (spanValid() && ds && ds->BookmarkHorizon() == m_span.horizon) {
        const int lo = ds->RecNoOf(m_span.first);
        if (lo >= 1)
            return ds->BookmarkAt(lo + index);
    }
    materialize();
    return m_list[size_t(index)];
}

// Returns whether the item is selected and, either way, sets index to its place in the ordered
// selection. When the item is missing, that is the place where Insert has to put it.
bool TBookmarkList::Find(const TDBBookmark &item, int &index) const
{
    TDBQuery *ds = dataSet();
    if (spanValid() && ds) {
        const int lo = ds->RecNoOf(m_span.first);
        const int hi = ds->RecNoOf(m_span.last);
        const int at = ds->RecNoOf(item);
        if (lo >= 1 && hi >= lo && at >= 1 && ds->BookmarkHorizon() == m_span.horizon) {
            // With the range 3 to 7, record 5 gives index 2 and true. Record 1 is held at 3 and
            // gives 0, record 9 is held at 8 and gives 5, one past the end; both return false.
            index = std::clamp(at, lo, hi + 1) - lo;
            return at >= lo && at <= hi;
        }
        materialize();
    }
    // A binary search, valid because the list is kept in the order of CompareBookmarks, or by key
    // when there is no query to ask. When the loop ends without a match, lo is the first place
    // whose bookmark comes after the item.
    int lo = 0;
    int hi = int(m_list.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = ds ? ds->CompareBookmarks(m_list[size_t(mid)], item)
                         : (m_list[size_t(mid)].Key() < item.Key() ? -1 : m_list[size_t(mid)] == item ? 0 : 1);
        if (c == 0) {
            index = mid;
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    index = lo;
    return false;
}

int TBookmarkList::IndexOf(const TDBBookmark &item) const
{
    int index = -1;
    return Find(item, index) ? index : -1;
}

// Painting asks this for the cells and record marks it draws, so a range is answered from three
// record numbers without building the list. Unlike Find it compares the item's own key with the
// stored horizon, so the quick answer still holds after the query's horizon has moved.
bool TBookmarkList::Contains(const TDBBookmark &item) const
{
    if (item.IsNull())
        return false;
    if (spanValid()) {
        TDBQuery *ds = dataSet();
        const int lo = ds ? ds->RecNoOf(m_span.first) : 0;
        const int hi = ds ? ds->RecNoOf(m_span.last) : 0;
        const int at = ds ? ds->RecNoOf(item) : 0;
        // A record number of 0, for an item that is not found, fails the test against lo, which is
        // at least 1 here.
        if (lo >= 1 && hi >= 1)
            return at >= lo && at <= hi && item.Key() <= m_span.horizon;
        materialize();
    }
    if (m_list.empty())
        return false;
    int index = 0;
    return Find(item, index);
}

void TBookmarkList::Clear()
{
    // An empty selection returns before the repaint, so callers may clear freely on each key. The
    // record header is repainted as well because it shows the marks of selected records.
    if (m_list.empty() && !spanValid())
        return;
    m_span = {};
    m_list.clear();
    m_grid->viewport()->update();
    m_grid->recordHeader()->viewport()->update();
}

// Find gives the sorted place even when it returns false, and inserting there keeps the list
// searchable. A null bookmark or one already present is ignored. No repaint is asked for here;
// SetCurrentRowSelected does that.
void TBookmarkList::Insert(const TDBBookmark &item)
{
    materialize();
    int index = 0;
    if (item.IsNull() || Find(item, index))
        return;
    m_list.insert(m_list.begin() + index, item);
}

void TBookmarkList::Remove(const TDBBookmark &item)
{
    materialize();
    int index = 0;
    if (Find(item, index))
        m_list.erase(m_list.begin() + index);
}

static QString closedDatasetText()
{
    return QStringLiteral("データセットは閉じているため, この操作は実行できません");
}

bool TBookmarkList::CurrentRowSelected() const
{
    if (!m_grid->LinkActive())
        throw EDBError::client(closedDatasetText());
    return Contains(dataSet()->GetBookmark());
}

// Selects or deselects the query's current record, so a caller that wants another record must move
// the query first. It throws on a closed query, and does nothing when the record is already as
// asked or when there is no current record.
void TBookmarkList::SetCurrentRowSelected(bool value)
{
    if (!m_grid->LinkActive())
        throw EDBError::client(closedDatasetText());
    const TDBBookmark current = dataSet()->GetBookmark();
    if (current.IsNull() || Contains(current) == value)
        return;
    if (value)
        Insert(current);
    else
        Remove(current);
    m_grid->viewport()->update();
    m_grid->recordHeader()->viewport()->update();
}

// Takes the ends in either order and holds them within the records read: 9 and 4 select 4 to 9.
// Only the two end bookmarks are stored, so selecting a million records costs the same as
// selecting two. When nothing lies between the ends the selection is left empty.
void TBookmarkList::SelectRange(int recFrom, int recTo)
{
    TDBQuery *ds = dataSet();
    m_list.clear();
    m_span = {};
    if (!ds)
        return;
    const int lo = std::max(1, std::min(recFrom, recTo));
    const int hi = std::min(ds->RecordCount(), std::max(recFrom, recTo));
    if (hi >= lo)
        m_span = {ds->BookmarkAt(lo), ds->BookmarkAt(hi), std::max<quint64>(1, ds->BookmarkHorizon())};
    m_grid->viewport()->update();
    m_grid->recordHeader()->viewport()->update();
}

// Deletes from the last record to the first. A bookmark leaves the list after its record is
// deleted, so if the query refuses one, that record and those before it stay selected. The
// controls are told once at the end, also when an exception leaves the loop.
void TBookmarkList::Delete()
{
    TDBQuery *ds = dataSet();
    if (!ds)
        return;
    materialize();
    ds->DisableControls();
    const auto enable = qScopeGuard([ds] { ds->EnableControls(); });
    while (!m_list.empty()) {
        ds->GotoBookmark(m_list.back());
        ds->Delete();
        m_list.pop_back();
    }
}

// Called whenever the query opens or closes. The bookmarks belong to the previous result, so both
// forms of the selection are dropped.
void TBookmarkList::SetLinkActive(bool active)
{
    m_list.clear();
    m_span = {};
    m_linkActive = active;
}

// ---------------------------------------------------------------- model

TktDBGridModel::TktDBGridModel(TktDBGrid *grid, bool transposed)
    : QAbstractTableModel(grid), m_grid(grid), m_transposed(transposed)
{
}

// The counts are those stored by Reset and SyncRecordCount, not the query's live ones: Qt must be
// told of a change before the model reports it. A valid parent has no rows, since a table's cells
// have no children.
int TktDBGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_transposed ? m_fields : m_records;
}

int TktDBGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_transposed ? m_records : m_fields;
}

// The text is read by record number, without moving the query. The edit role gets the same text;
// what the cell editor starts with is decided in the delegate's setEditorData.
QVariant TktDBGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    TColumn *item = m_grid->ItemOfIndex(index);
    if (!item || !item->Field)
        return {};
    return item->Field->DisplayTextAt(m_grid->RecNoOfIndex(index));
}

QVariant TktDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // True for the horizontal header of the record grid and for the vertical header of the
    // transposed one. The other axis holds records, which have no caption.
    const bool fieldAxis = (orientation == Qt::Horizontal) != m_transposed;
    if (!fieldAxis || section < 0 || section >= int(m_grid->m_items.size()))
        return {};
    return m_grid->m_items[size_t(section)]->DisplayCaption();
}

// A cell is editable only if the grid's options, the grid, the column, the query and the field all
// permit it. refusePart and pressData rely on this flag, the first to choose whether to explain
// itself, the second to decide about opening the editor.
Qt::ItemFlags TktDBGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TColumn *item = m_grid->ItemOfIndex(index);
    TDBQuery *ds = m_grid->DataSet();
    if (item && item->Field && ds && (m_grid->Options() & dgEditing) && !m_grid->ReadOnly()
        && !item->ReadOnly && ds->CanModify() && item->Field->CanModify())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TktDBGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    TDBQuery *ds = m_grid->DataSet();
    TColumn *item = m_grid->ItemOfIndex(index);
    // Writing goes to the query's current record only. If the query has moved since the editor was
    // filled, the text is turned down rather than put into another record.
    if (!ds || !item || !item->Field || m_grid->RecNoOfIndex(index) != ds->RecNo())
        return false;
    const QString text = value.toString();
    const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
    // An unchanged text is reported as written without calling CanEditModify, which would put the
    // record into edit mode for nothing.
    if (!editing && text == item->Field->Text())
        return true;
    try {
        if (!m_grid->CanEditModify())
            return false;
        // An empty text and NULL look alike, so comparing texts is not enough: an empty text over
        // a field that holds an empty value, not NULL, is still handed to SetText. Over a field
        // that is NULL already it changes nothing.
        if (text != item->Field->Text() || item->Field->IsNull() != text.isEmpty())
            item->Field->SetText(text);
    } catch (const std::exception &e) {
        // A write-back the grid asked for stops the move that asked for it.
        if (m_grid->m_writingBack) {
            // commitData returns nothing to its caller, so the message is left here for UpdateData
            // to throw once the commit is over.
            m_grid->m_refusal = ExceptionMessage(e);
            return false;
        }
        m_grid->showError(e);
        return false;
    }
    return true;
}

bool TktDBGridModel::canFetchMore(const QModelIndex &parent) const
{
    TDBQuery *ds = m_grid->DataSet();
    return !parent.isValid() && ds && ds->Active() && !ds->FetchedAll();
}

void TktDBGridModel::fetchMore(const QModelIndex &parent)
{
    TDBQuery *ds = m_grid->DataSet();
    if (parent.isValid() || !ds || !ds->Active())
        return;
    try {
        ds->FetchTo(qsizetype(ds->RecordCount()) + FetchStep);
    } catch (const std::exception &e) {
        m_grid->showError(e);
    }
    // Done after a failed fetch too, so that the rows follow whatever count the query now reports.
    SyncRecordCount();
}

// Refills the model from the query. Callers in the grid set m_inModelReset around this and put the
// section sizes back afterwards, because the headers lose them. A dormant grid gets no records,
// however many the query holds.
void TktDBGridModel::Reset()
{
    TDBQuery *ds = m_grid->DataSet();
    const bool dormant = m_grid->Dormant();
    // Read before the counts are taken, so that the new rows already include the records the
    // screen needs.
    if (ds && ds->Active() && !dormant)
        m_grid->fetchShown();
    beginResetModel();
    m_records = ds && ds->Active() && !dormant ? ds->RecordCount() : 0;
    m_fields = int(m_grid->m_items.size());
    endResetModel();
}

// Brings the stored record count up to the query's. Growth is announced as records added at the
// end, which keeps the scroll position and the rest of the view: from 50 to 70 inserts 50 to 69. A
// smaller count does not tell which records went, so the whole model is reset.
void TktDBGridModel::SyncRecordCount()
{
    TDBQuery *ds = m_grid->DataSet();
    const int now = ds && ds->Active() && !m_grid->Dormant() ? ds->RecordCount() : 0;
    if (now == m_records)
        return;
    if (now < m_records) {
        Reset();
        return;
    }
    if (m_transposed)
        beginInsertColumns({}, m_records, now - 1);
    else
        beginInsertRows({}, m_records, now - 1);
    m_records = now;
    if (m_transposed)
        endInsertColumns();
    else
        endInsertRows();
}

// ---------------------------------------------------------------- cell editor

TDBGridInplaceEdit::TDBGridInplaceEdit(TktDBGrid *grid, QWidget *parent)
    : QLineEdit(parent), m_grid(grid)
{
    setObjectName(QStringLiteral("TDBGridInplaceEdit"));
    setFrame(false);
}

// Sorts a key three ways: the editor does it itself (button, copy, paste, cut), hands it to the
// grid (moves and record commands), or types it into the line once the record is in edit mode. The
// order of the tests decides who wins.
void TDBGridInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad's Enter arrives with the keypad modifier set; without removing it, the exact
    // comparison with Ctrl would miss that key.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (m_style == esEllipsis && (key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::ControlModifier) {
        EditButtonClick();
        return;
    }
    if (m_style == esPickList
        && (key == Qt::Key_F4 || ((key == Qt::Key_Down || key == Qt::Key_Up) && mods == Qt::AltModifier))) {
        EditButtonClick();
        return;
    }
    // The selection's start, not the caret: a text filled in and selected has its caret at
    // the end.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    // An empty text counts as wholly selected, so Left and Right leave an empty cell at once. In
    // "abc" with the caret at the start and nothing selected, 0 is less than 3 and the arrows stay
    // in the text.
    const bool wholeSelected = start == 0 && selectedText().size() >= text().size();
    // With the whole text selected Left and Right belong to the grid, Shift and Ctrl with
    // them too: a click leaves the editor open, and Shift+Right then widens the cells.
    const bool leftRight = (key == Qt::Key_Left || key == Qt::Key_Right) && wholeSelected;
    // Paste and copy are tested before the keys passed to the grid, because Insert is among those
    // and Shift+Insert or Ctrl+Insert are clipboard keys on some platforms.
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    static const int passed[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Up, Qt::Key_Down,
                                 Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Tab, Qt::Key_Backtab,
                                 Qt::Key_Escape, Qt::Key_Insert};
    // In the line itself these would delete or move within the text. In the grid Ctrl+Delete
    // deletes records and Ctrl+Home and Ctrl+End go to the first and last record.
    const bool ctrlKey = (event->modifiers() & Qt::ControlModifier)
        && (key == Qt::Key_Delete || key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_0);
    if (leftRight || ctrlKey || std::find(std::begin(passed), std::end(passed), key) != std::end(passed)) {
        m_grid->keyPressEvent(event);
        return;
    }
    // A key that changes the text first puts the record into edit mode, the only state in
    // which the cell may change: from the first character on the record is an edit the
    // program knows of (and asks about before it is lost), and a cell that may not change
    // takes no character.
    const bool cut = event->matches(QKeySequence::Cut);
    const bool changesText = (!event->text().isEmpty() && event->text().at(0).isPrint())
        || key == Qt::Key_Backspace || key == Qt::Key_Delete || cut;
    // refusePart is asked first, so a value shown in part is turned down before mayModify puts the
    // record into edit mode.
    if (changesText && (refusePart() || !mayModify()))
        return;
    if (cut) {
        cutSelected();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// Text composed with an input method arrives here and not as key presses, so it needs the same
// permission. Text still being composed passes through; the check comes when it is committed, and
// a refusal drops the event.
void TDBGridInplaceEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && (refusePart() || !mayModify()))
        return;
    QLineEdit::inputMethodEvent(event);
}

// Fills the line for a new cell and selects it all, so that the first typed character replaces it.
// A maxLength of 0 means no limit.
void TDBGridInplaceEdit::SetValue(const QString &value, int maxLength)
{
    m_valueSize = value.size();
    m_part = value.size() > CellEditorMaxChars;
    // Read-only also keeps the editor's own menu from changing the part it shows.
    setReadOnly(m_part);
    // The limit has to be set before the text, or a longer value would be cut to the limit left
    // from the cell before.
    setMaxLength(maxLength > 0 && !m_part ? maxLength : std::numeric_limits<int>::max());
    if (m_part) {
        qsizetype shown = kPartShownChars;
        // If character 1000 is the first half of a surrogate pair, 999 are shown, so that no half
        // character stands at the end. The access relies on CellEditorMaxChars being no smaller
        // than kPartShownChars - 1.
        if (value.at(shown - 1).isHighSurrogate())
            --shown;
        setText(value.left(shown));
    } else {
        setText(value);
    }
    // Read back from the line rather than taken from value, since a partial or shortened text is
    // not the value that came in.
    m_given = text();
    selectAll();
}

// Returns true when the change is refused because the line holds only the beginning of the value;
// writing that back would lose the rest. Callers stop on true.
bool TDBGridInplaceEdit::refusePart()
{
    if (!m_part)
        return false;
    // A cell that may not change at all needs no word.
    if (m_grid->model()->flags(m_grid->currentIndex()) & Qt::ItemIsEditable) {
        QString text = QStringLiteral("この値は%1文字あり、セルの中では編集できません。").arg(m_valueSize);
        if (m_style == esEllipsis)
            text += QStringLiteral("\n値の編集は「...」ボタン（Ctrl+Enter）で開く画面で行ってください。");
        ShowMessageBox(text, MB_OK | MB_ICONINFORMATION);
    }
    return true;
}

// CanEditModify can throw when the query refuses the edit. It is caught here because Qt's event
// handlers, where this is called from, must not let exceptions out.
bool TDBGridInplaceEdit::mayModify()
{
    try {
        return m_grid->CanEditModify();
    } catch (const std::exception &e) {
        m_grid->showError(e);
        return false;
    }
}

void TDBGridInplaceEdit::SetEditStyle(TEditStyle style, const QStringList &pickList, int dropDownRows)
{
    // The lines and the row count are replaced even when the style stays the same: going from one
    // pick-list column to another changes nothing else.
    m_pickList = pickList;
    m_dropDownRows = dropDownRows;
    if (style == m_style)
        return;
    m_style = style;
    if (m_list)
        m_list->hide();
    // The button goes together with the margin that kept the text clear of it. m_button must
    // become null, because placeButton runs at each resize and tests it.
    if (style == esSimple) {
        delete m_button;
        m_button = nullptr;
        setTextMargins(0, 0, 0, 0);
        return;
    }
    if (!m_button) {
        m_button = new QToolButton(this);
        m_button->setObjectName(QStringLiteral("EditButton"));
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setCursor(Qt::ArrowCursor);
        connect(m_button, &QToolButton::clicked, this, &TDBGridInplaceEdit::EditButtonClick);
    }
    if (style == esPickList) {
        m_button->setArrowType(Qt::DownArrow);
        m_button->setText(QString());
    } else {
        m_button->setArrowType(Qt::NoArrow);
        m_button->setText(QStringLiteral("..."));
    }
    m_button->show();
    placeButton();
}

void TDBGridInplaceEdit::placeButton()
{
    if (!m_button)
        return;
    // At a height of 16 the button is 16 by 16, at 30 it is 18 wide and 30 high. The text margin
    // equals its width, so the text does not run underneath.
    const int side = std::min(height(), 18);
    m_button->setGeometry(width() - side, 0, side, height());
    setTextMargins(0, 0, side, 0);
}

void TDBGridInplaceEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

// The button and the keys both end here, so a second press on an open pick list closes it without
// choosing.
void TDBGridInplaceEdit::EditButtonClick()
{
    if (m_style == esPickList) {
        if (m_list && m_list->isVisible())
            CloseUp(false);
        else
            DropDown();
    } else if (m_style == esEllipsis && m_grid->OnEditButtonClick) {
        m_grid->OnEditButtonClick();
    }
}

void TDBGridInplaceEdit::DropDown()
{
    if (m_style != esPickList)
        return;
    if (!m_list) {
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("PickList"));
        m_list->setWindowFlags(Qt::Popup);
        m_list->installEventFilter(this);
        connect(m_list, &QListWidget::itemClicked, this, [this] { CloseUp(true); });
    }
    m_list->clear();
    m_list->addItems(m_pickList);
    const QList<QListWidgetItem *> same = m_list->findItems(text(), Qt::MatchExactly);
    m_list->setCurrentItem(same.isEmpty() ? nullptr : same.first());
    // Three lines with room for eight give 3 rows, twenty give 8, and an empty list still opens
    // one row high.
    const int rows = std::clamp(int(m_pickList.size()), 1, std::max(m_dropDownRows, 1));
    const int rowHeight = m_list->count() > 0 ? m_list->sizeHintForRow(0) : fontMetrics().height();
    const int h = rows * rowHeight + 2 * m_list->frameWidth();
    // The list is a popup window of its own, so its place is given in screen coordinates, just
    // below the editor.
    m_list->setGeometry(QRect(mapToGlobal(QPoint(0, height())), QSize(width(), h)));
    m_list->show();
    m_list->setFocus();
}

// Hides the list, gives the editor the focus again and, when accept is true, writes the chosen
// line straight to the field. This path does not go through the model's setData.
void TDBGridInplaceEdit::CloseUp(bool accept)
{
    if (!m_list || !m_list->isVisible())
        return;
    const QListWidgetItem *chosen = m_list->currentItem();
    const QString line = chosen ? chosen->text() : QString();
    m_list->hide();
    setFocus();
    // The line the cell holds chosen again changes nothing.
    if (!accept || !chosen || line == text())
        return;
    try {
        if (!m_grid->CanEditModify())
            return;
        if (TDBField *f = m_grid->SelectedField()) {
            f->SetText(line);
            // The field may hold the line in a form of its own, so its text is read back. The
            // value is already in the field, hence the line counts as unmodified.
            setText(f->Text());
            setModified(false);
            selectAll();
        }
    } catch (const std::exception &e) {
        m_grid->showError(e);
    }
}

bool TDBGridInplaceEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The open list has the focus, so its closing keys are caught here: Enter takes the
        // current line, Esc and F4 leave the value alone. Returning true ends the event, so it
        // goes no further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_F4) {
            CloseUp(key == Qt::Key_Return || key == Qt::Key_Enter);
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

// The editor covers the current cell: a double click on it is one on the grid.
void TDBGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_grid->OnDblClick) {
        m_grid->OnDblClick();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

// The editor's own menu cuts, copies and pastes as the keys do: a value is copied as one
// value, records paste as records, and a cell that may not change takes nothing.
void TDBGridInplaceEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // popup returns while the menu is still open, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The items are known by their captions, translated as the line editor translates them.
    const std::pair<QString, TEditCommand> routed[] = {{QLineEdit::tr("Cu&t"), TEditCommand::Cut},
                                                       {QLineEdit::tr("&Copy"), TEditCommand::Copy},
                                                       {QLineEdit::tr("&Paste"), TEditCommand::Paste}};
    for (QAction *action : menu->actions()) {
        for (const auto &[caption, command] : routed) {
            // Only the beginning is compared because the line editor appends the shortcut to the
            // caption after a tab.
            if (!action->text().startsWith(caption))
                continue;
            // The line editor's own connection is removed first; otherwise one choice would do
            // both its action and the grid's. The command is copied into the lambda because the
            // table of captions is gone by the time the menu is used.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this, command = command] { EditCommand(command); });
        }
    }
    menu->popup(event->globalPos());
}

void TDBGridInplaceEdit::EditCommand(TEditCommand Command)
{
    switch (Command) {
    case TEditCommand::Undo:
    case TEditCommand::Redo:
        undo();
        break;
    case TEditCommand::Cut:
        if (!refusePart() && m_grid->CanEditModify())
            cutSelected();
        break;
    case TEditCommand::Copy:
        Copy();
        break;
    case TEditCommand::Paste:
        Paste();
        break;
    case TEditCommand::Clear:
        Clear();
        break;
    }
}

void TDBGridInplaceEdit::Copy()
{
    // The editor's text is not always the value: NULL and an empty text both show as
    // nothing, a long value in part, a byte string as a stand-in. Until the user changes
    // it, the whole text (or none of it chosen) is the cell, copied as the grid copies
    // it; only a piece the user chose of a text that is the value is the editor's own.
    const TDBField *f = m_grid->SelectedField();
    const bool standIn = f && IsBlobKind(f->DataType()) && !isModified();
    const bool whole = !hasSelectedText() || selectedText().size() == text().size();
    // Selected records come before anything in the line. With none selected, an untouched "12345"
    // wholly selected is copied as the cell's value by the grid, while "234" chosen out of it is
    // copied as plain text.
    if (m_grid->Selection().Count() > 0 || standIn || ((m_part || !isModified()) && whole))
        m_grid->CopyToClipboard();
    else
        CopyClipValue({TClipValue::TKind::Text, hasSelectedText() ? selectedText() : text()});
}

// The caller must have put the record into edit mode already. With nothing selected neither the
// clipboard nor the text changes.
void TDBGridInplaceEdit::cutSelected()
{
    if (!hasSelectedText())
        return;
    CopyClipValue({TClipValue::TKind::Text, selectedText()});
    del();
}

// Decides by what is on the clipboard and by the cell, in this order: records go in as new
// records, a byte value goes to the field directly, a NULL may replace the whole cell, and other
// text is inserted at the caret or over the selection if the result fits.
void TDBGridInplaceEdit::Paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (IsClipRecords(data)) {
        m_grid->PasteRecords(ClipRecords(data));
        return;
    }
    const TClipValue value = ClipValue(data);
    // The editor shows a stand-in for bytes: what is pasted is the value.
    if (const TDBField *f = m_grid->SelectedField(); f && IsByteValue(*f)) {
        m_grid->PasteValue(value);
        return;
    }
    if (refusePart() || !m_grid->CanEditModify())
        return;
    // With nothing selected the paste replaces the whole text only if the line is empty.
    const bool whole = !hasSelectedText() ? text().isEmpty() : selectedText().size() == text().size();
    // A copied NULL is no text: in place of the whole text it is the cell's value; in a
    // part of it, it inserts nothing.
    if (value.Kind == TClipValue::TKind::Null && whole) {
        m_grid->PasteValue(value);
        // setEditorData leaves a modified line alone, so the flag must be cleared before the line
        // can take up the field's new value.
        setModified(false);
        m_grid->itemDelegate()->setEditorData(this, m_grid->currentIndex());
        return;
    }
    const QString pasted = value.Text;
    const qsizetype start = hasSelectedText() ? selectionStart() : cursorPosition();
    const qsizetype end = hasSelectedText() ? start + selectedText().size() : start;
    // With "cd" selected in "abcdef", start is 2 and end is 4, and pasting "X" gives "abXef". The
    // result is built first so that its length can be checked before the line changes.
    const QString changed = text().left(start) + pasted + text().mid(end);
    // The line editor would cut what goes past its length.
    if (changed.size() > maxLength()) {
        ShowMessageBox(QStringLiteral("貼り付けると値が%1文字になり、この列の長さ%2文字を超えます。")
                           .arg(changed.size())
                           .arg(maxLength()),
                       MB_OK | MB_ICONWARNING);
        return;
    }
    if (changed.size() <= CellEditorMaxChars) {
        // insert replaces the selection itself, so the line ends up with the text built above and
        // keeps its undo history.
        insert(pasted);
        return;
    }
    // Too long to hold here: the field takes the value whole, and the editor shows its part.
    const QModelIndex cell = m_grid->currentIndex();
    if (!m_grid->model()->setData(cell, changed, Qt::EditRole))
        return;
    setModified(false);
    m_grid->itemDelegate()->setEditorData(this, cell);
}

void TDBGridInplaceEdit::Clear()
{
    if (m_grid->Selection().Count() == 0 && refusePart())
        return;
    if (!m_grid->CanEditModify())
        return;
    // Without selected records this acts on the text: del removes the selected part, or the
    // character after the caret when nothing is selected.
    if (m_grid->Selection().Count() == 0) {
        del();
        return;
    }
    // Selected records are deleted only as Ctrl+Delete deletes them: asked first.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    m_grid->DeleteRecords();
}

// ---------------------------------------------------------------- delegate and header

class TktDBGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TktDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // Colours come from IsCellHighlighted and not from Qt's selection, which the grid switches
    // off. OnDrawCell is called after the text, so what it paints lies on top.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        TColumn *item = m_grid->ItemOfIndex(index);
        const int recNo = m_grid->RecNoOfIndex(index);
        const int position = m_grid->PositionOf(item);
        const bool highlighted = m_grid->IsCellHighlighted(recNo, position);
        QColor back = m_grid->palette().color(QPalette::Base);
        QColor fore = m_grid->isEnabled() ? m_grid->palette().color(QPalette::Text)
                                          : m_grid->palette().color(QPalette::Disabled, QPalette::Text);
        if (highlighted) {
            back = m_grid->HighlightColor();
            fore = m_grid->HighlightTextColor();
        }
        const QString text = item && item->Field ? item->Field->DisplayTextAt(recNo) : QString();
        m_grid->DrawCellText(*painter, option.rect, text,
                             item ? item->Alignment : Qt::AlignLeft, back, fore);
        if (m_grid->OnDrawCell)
            m_grid->OnDrawCell(*painter, option.rect, recNo, item, highlighted);
        if (index == m_grid->currentIndex() && m_grid->hasFocus()
            && !(m_grid->Options() & dgRowSelect)) {
            painter->save();
            QPen pen(Qt::DotLine);
            pen.setColor(fore);
            painter->setPen(pen);
            // A one-pixel pen draws a rectangle one pixel beyond its width and height; the
            // adjustment keeps the dotted frame inside the cell.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        auto *editor = new TDBGridInplaceEdit(m_grid, parent);
        return editor;
    }

    // Fills the editor from the field. The button style is set even when the text is kept, and the
    // steps after it choose between the display text and the server's.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = static_cast<TDBGridInplaceEdit *>(editor);
        TColumn *item = m_grid->ItemOfIndex(index);
        TDBField *f = item ? item->Field : nullptr;
        if (item)
            line->SetEditStyle(m_grid->EditStyleOf(item), item->PickList, item->DropDownRows);
        // Qt also calls this when data changes under an open editor. Typed text is kept; a caller
        // that wants it replaced clears the modified flag first.
        if (!f || line->isModified())
            return;
        const int recNo = m_grid->RecNoOfIndex(index);
        QString text;
        // The query's current record is read through the field, which knows an edit in progress.
        // Other records are read by their number.
        if (recNo == f->DataSet()->RecNo())
            text = (f->DataType() == ftMemo || f->DataType() == ftWideMemo) ? f->AsString() : f->Text();
        else
            text = f->DisplayTextAt(recNo);
        // A date or time its display leaves a part of out (a fraction of a second, a time
        // zone's seconds, the hour 24) is edited as the server wrote it, so that a typed
        // change keeps the rest; a display that holds it whole is edited as shown.
        if (const TFieldType kind = f->DataType(); IsDateTimeKind(kind) && !f->IsNullAt(recNo)) {
            const QString server = f->ServerTextAt(recNo);
            const QString format = kind == ftDate ? DisplayDateFormat()
                : kind == ftTime                  ? DisplayTimeFormat()
                                                  : DisplayDateFormat() + u' ' + DisplayTimeFormat();
            // A server time of 12:30:45.5 under the format HH:mm:ss shows 12:30:45. The displayed
            // text differs and the format has no z for the half second, so the server's text is
            // what gets edited.
            if (text != server && !DateValueInFormat(kind, server, format, QDate(1, 1, 1), QDate(9999, 12, 31)))
                text = server;
        }
        const bool sized = f->DataType() == ftString || f->DataType() == ftWideString;
        line->SetValue(text, sized ? f->Size() : 0);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        auto *line = static_cast<TDBGridInplaceEdit *>(editor);
        // An editor that reports no change writes nothing, so walking through cells with the
        // editor open leaves the records out of edit mode.
        if (line->Changed())
            model->setData(index, line->text(), Qt::EditRole);
    }

    // Keys reach the editor and the grid as they are: the grid decides about Tab,
    // Enter and Esc itself.
    bool eventFilter(QObject *, QEvent *) override { return false; }

private:
    TktDBGrid *m_grid;
};

// The strip along the record axis: a narrow column at the left of the record grid, a row at the
// top of the transposed one. It paints the mark of the current and selected records and passes
// presses on it to the grid as presses on the record.
class TktDBGrid::IndicatorHeader : public QHeaderView {
public:
    IndicatorHeader(TktDBGrid *grid, Qt::Orientation orientation)
        : QHeaderView(orientation, grid), m_grid(grid)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    // Every record's section is alike (none has text), so one stands for them all: the
    // base class measures up to two hundred of them at each reset of a large result.
    QSize sizeHint() const override
    {
        return count() == 0 ? QHeaderView::sizeHint() : sectionSizeFromContents(0);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->fillRect(rect, palette().color(QPalette::Button));
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->drawLine(rect.topRight(), rect.bottomRight());
        TDBQuery *ds = m_grid->DataSet();
        // This also covers a missing query, so ds can be used below without a test of its own.
        if (!m_grid->LinkActive())
            return;
        const int recNo = logicalIndex + 1;
        const bool current = recNo == ds->RecNo();
        const bool selected = (m_grid->Options() & dgMultiSelect)
            && m_grid->Selection().Contains(ds->BookmarkAt(recNo));
        const TIndicatorImage image = IndicatorImageFor(ds->State(), current, selected);
        if (image == iiNone)
            return;
        const QPixmap pm = IndicatorPixmap(image, m_grid->Transposed());
        // In the record grid the section is 11 wide, so rect.right() is 10 and the 6-pixel image
        // starts at 10 - 1 - 6 = 3. In the transposed grid it stands 2 pixels from the left; both
        // are centred in height.
        QPoint at;
        if (m_grid->Transposed())
            at = QPoint(rect.left() + 2, rect.top() + (rect.height() - pm.height()) / 2);
        else
            at = QPoint(rect.right() - 1 - pm.width(), rect.top() + (rect.height() - pm.height()) / 2);
        painter->drawPixmap(at, pm);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const int logical = logicalIndexAt(event->position().toPoint());
        if (logical < 0)
            return;
        // Sections count from 0 and records from 1. The press keeps the current field, since the
        // strip belongs to no column.
        m_grid->pressData(event, m_grid->IndexOf(logical + 1, m_grid->SelectedIndex()), true);
    }

private:
    TktDBGrid *m_grid;
};

// ---------------------------------------------------------------- grid

TktDBGrid::TktDBGrid(bool transposed, QWidget *parent)
    : QTableView(parent), m_transposed(transposed), m_bookmarks(this)
{
    m_model = new TktDBGridModel(this, transposed);
    m_delegate = new Delegate(this);
    m_indicator = new IndicatorHeader(this, transposed ? Qt::Horizontal : Qt::Vertical);
    if (transposed)
        setHorizontalHeader(m_indicator);
    else
        setVerticalHeader(m_indicator);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Qt's selection stays off because the selected records live in m_bookmarks and the selected
    // fields in a range; two selections would contradict each other.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Clicks are missing here on purpose: pressData decides about them and opens the editor with
    // EditKeyPressed, a trigger that must therefore stay in this set.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setWordWrap(false);
    setTabKeyNavigation(false);
    fieldHeader()->setSectionsClickable(true);
    fieldHeader()->setHighlightSections(false);
    if (transposed) {
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
        horizontalHeader()->setMinimumSectionSize(1);
    } else {
        verticalHeader()->setFixedWidth(IndicatorWidth);
        horizontalHeader()->setMinimumSectionSize(1);
    }
    // This reaches updateRecordBar before the record bar is made; its first test lets that call
    // pass.
    applyRowHeight();
    connect(fieldHeader(), &QHeaderView::sectionMoved, this, &TktDBGrid::itemMovedByUser);
    connect(fieldHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        if (OnTitleClick && logical >= 0 && logical < int(m_items.size()))
            OnTitleClick(m_items[size_t(logical)].get());
    });
    connect(recordHeader(), &QHeaderView::sectionResized, this, &TktDBGrid::sectionResizedByUser);
    connect(fieldHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // During a model reset the header reports sizes that are not the user's. Storing them
        // would overwrite the widths that applyItemSizes is about to restore.
        if (!m_transposed && !m_inModelReset && logical >= 0 && logical < int(m_items.size()))
            m_items[size_t(logical)]->Width = size;
    });
    // Titles stand at the left of their cells, as the captions of every column do.
    fieldHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TktDBGrid::checkFetchMore);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TktDBGrid::checkFetchMore);
    // The record axis shows a bar of its own whose thumb is the current record by its
    // number, one step per record even for millions of them; the view's own bar still
    // scrolls the rows, hidden behind it.
    m_recordBar = new QScrollBar(transposed ? Qt::Horizontal : Qt::Vertical, this);
    m_recordBar->setObjectName(QStringLiteral("RecordScrollBar"));
    // Without tracking, dragging the thumb gives one SliderMove when it is let go, not a query
    // move for each step on the way.
    m_recordBar->setTracking(false);
    addScrollBarWidget(m_recordBar, transposed ? Qt::AlignLeft : Qt::AlignTop);
    if (transposed) {
        horizontalScrollBar()->hide();
        // The bar area has to stay even when the rows fit the viewport, because the record bar
        // sits in it next to the hidden one.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        verticalScrollBar()->hide();
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    // The action is used and not the value, since a step means a move relative to the records
    // shown, which the bar's own number does not know. updateRecordBar then sets the thumb to
    // where the query ended up.
    connect(m_recordBar, &QScrollBar::actionTriggered, this, &TktDBGrid::recordBarAction);
    updateRecordBar();
    SetOptions(dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator | dgColumnResize | dgColLines
               | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit);
}

TktDBGrid::~TktDBGrid()
{
    // QObject would cut these links only in its own destructor, after the grid's items are gone; a
    // signal from the query in between would reach a half-destroyed grid.
    for (const auto &c : m_links)
        disconnect(c);
}

QHeaderView *TktDBGrid::recordHeader() const
{
    return m_transposed ? horizontalHeader() : verticalHeader();
}

QHeaderView *TktDBGrid::fieldHeader() const
{
    return m_transposed ? verticalHeader() : horizontalHeader();
}

void TktDBGrid::SetDataSource(TDataSource *source)
{
    if (source == m_dataSource)
        return;
    m_bookmarks.Clear();
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (m_dataSource)
        connect(m_dataSource, &TDataSource::dataSetReplaced, this, &TktDBGrid::bindDataSet);
    bindDataSet();
}

TDBQuery *TktDBGrid::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool TktDBGrid::LinkActive() const
{
    TDBQuery *ds = DataSet();
    return ds && ds->Active();
}

void TktDBGrid::bindDataSet()
{
    // Links to the previous query go first, so that its signals no longer act on this grid. The
    // call at the end treats the new query as just opened or closed, which builds the columns and
    // rows.
    for (const auto &c : m_links)
        disconnect(c);
    m_links.clear();
    m_bound = DataSet();
    if (m_bound) {
        m_links << connect(m_bound, &TDBQuery::activeChanged, this, &TktDBGrid::onActiveChanged)
                << connect(m_bound, &TDBQuery::dataSetChanged, this, &TktDBGrid::onDataChanged)
                << connect(m_bound, &TDBQuery::dataSetScrolled, this, &TktDBGrid::onScrolled)
                << connect(m_bound, &TDBQuery::layoutChanged, this, &TktDBGrid::RebuildLayout)
                << connect(m_bound, &TDBQuery::stateChanged, this, &TktDBGrid::onStateChanged)
                << connect(m_bound, &TDBQuery::recordChanged, this, &TktDBGrid::onRecordChanged)
                << connect(m_bound, &TDBQuery::updateRecordRequested, this, &TktDBGrid::UpdateData);
    }
    onActiveChanged(LinkActive());
}

void TktDBGrid::onActiveChanged(bool active)
{
    // The editor is closed before the layout is rebuilt, since the column it edits is about to be
    // destroyed.
    if (!active && state() == EditingState)
        closePersistentEditor(currentIndex());
    m_bookmarks.SetLinkActive(active);
    m_selecting = false;
    RebuildLayout();
}

// The order matters: the items come first because the model counts them, the sizes come after the
// reset because the headers lose them in it, and the current position is held within the new items
// before syncCurrent uses it.
void TktDBGrid::RebuildLayout()
{
    rebuildItems();
    m_inModelReset = true;
    m_model->Reset();
    m_inModelReset = false;
    applyItemSizes();
    QHeaderView *fh = fieldHeader();
    if (m_transposed) {
        int width = 64;
        const QFontMetrics fm(fh->font());
        // A caption 70 pixels wide makes the title column 80; short captions leave it at 64.
        for (const auto &c : m_items)
            width = std::max(width, fm.horizontalAdvance(c->DisplayCaption()) + 4 + 6);
        verticalHeader()->setFixedWidth(width);
        horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
    }
    m_current = std::clamp(m_current, 0, std::max(0, int(m_items.size()) - 1));
    applyOptions();
    syncCurrent();
}

void TktDBGrid::applyItemSizes()
{
    QHeaderView *fh = fieldHeader();
    // Blocked because the resize signal would come back as if the user had dragged a border.
    QSignalBlocker block(fh);
    for (int i = 0; i < int(m_items.size()); ++i) {
        TColumn *c = m_items[size_t(i)].get();
        fh->setSectionHidden(i, !c->Visible);
        if (!m_transposed)
            fh->resizeSection(i, c->Width);
    }
}

// Measures and draws common characters in the cell and title fonts on a throwaway image, so the
// fonts are loaded by the time the grid paints. Nothing of it is shown.
void TktDBGrid::PrepareFonts() const
{
    static const QString sample = QStringLiteral("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz _.,:-()");
    QImage scratch(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    for (const QFont &f : {font(), fieldHeader()->font()}) {
        QFontMetrics(f).horizontalAdvance(sample);
        p.setFont(f);
        p.drawText(0, 6, sample);
    }
}

// Makes one item for each visible field, with its first width. Hidden fields get none, so an
// item's index is not the field's: with fields A, B hidden and C, item 1 is C. Earlier TColumn
// pointers are no longer valid after this.
void TktDBGrid::rebuildItems()
{
    m_items.clear();
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    const QFontMetrics fm(font());
    const auto textWidth = [](const QFont &font, const QString &text) {
        return int(std::ceil(CellTextWidthBound(font, text)));
    };
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TDBField *f = ds->Fields(i);
        if (!f->Visible())
            continue;
        auto c = std::make_unique<TColumn>();
        c->FieldName = f->FieldName();
        c->Field = f;
        c->Caption = f->DisplayName();
        c->Alignment = f->Alignment();
        c->ReadOnly = f->ReadOnly();
        // A display width of 10 with a zero 7 pixels wide gives 10 * 7 + 4 = 74. The texts and the
        // title below can only widen it.
        int width = fm.horizontalAdvance(u'0') * std::max(1, f->DisplayWidth()) + 4;
        // A type's width fits its usual values only: a date BC, a time stamp with its
        // fraction and zone, a number of more digits. A value cut at the column's end
        // reads as another value, so the rows read so far widen the column to their
        // whole text. Texts and byte strings keep the type's width (they may be long).
        // Their texts are measured by their characters' advances, not shaped: this runs
        // before the first rows are painted.
        const TFieldType kind = f->DataType();
        if (!IsStringKind(kind) && !IsMemoKind(kind) && !IsBlobKind(kind) && kind != ftVarBytes
            && kind != ftBytes) {
            // Only records already read are measured, at most the first hundred; nothing is
            // fetched for the sake of a width.
            const int records = std::min(ds->RecordCount(), kMeasuredRecords);
            for (int recNo = 1; recNo <= records; ++recNo)
                if (!f->IsNullAt(recNo))
                    width = std::max(width, textWidth(font(), f->DisplayTextAt(recNo)) + kCellMargins);
        }
        if (m_options & dgTitles)
            width = std::max(width, textWidth(fieldHeader()->font(), c->Caption) + 4 + 8);
        c->Width = width;
        m_items.push_back(std::move(c));
    }
}

void TktDBGrid::applyOptions()
{
    recordHeader()->setVisible(m_options & dgIndicator);
    fieldHeader()->setVisible(m_options & dgTitles);
    // Qt has one switch for both directions, so either flag brings the lines of both.
    setShowGrid(m_options & (dgColLines | dgRowLines));
    // dgColumnResize governs two things in the record grid, moving columns and sizing them. In the
    // transposed grid the fields stay fixed and the flag concerns the width of the record columns.
    if (!m_transposed)
        fieldHeader()->setSectionsMovable(m_options & dgColumnResize);
    fieldHeader()->setSectionResizeMode(m_options & dgColumnResize && !m_transposed ? QHeaderView::Interactive
                                                                                     : QHeaderView::Fixed);
    if (m_transposed)
        recordHeader()->setSectionResizeMode(m_options & dgColumnResize ? QHeaderView::Interactive
                                                                         : QHeaderView::Fixed);
}

void TktDBGrid::SetOptions(TDBGridOptions options)
{
    // Selecting whole rows excludes a cell editor, so the editing flags are dropped whatever the
    // caller passed.
    if (options & dgRowSelect)
        options &= ~TDBGridOptions(dgEditing | dgAlwaysShowEditor);
    const TDBGridOptions old = m_options;
    m_options = options;
    if ((old & dgMultiSelect) && !(options & dgMultiSelect))
        m_bookmarks.Clear();
    if (!(options & dgEditing) && state() == EditingState)
        closePersistentEditor(currentIndex());
    applyOptions();
    viewport()->update();
}

void TktDBGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = width;
    if (m_transposed) {
        QSignalBlocker block(horizontalHeader());
        horizontalHeader()->setDefaultSectionSize(width);
        // The default applies to new sections; those already there may have sizes of their own and
        // are set one by one. The signals are blocked so that sectionResizedByUser is not called
        // for them.
        for (int i = 0; i < m_model->columnCount(); ++i)
            if (horizontalHeader()->sectionSize(i) != width)
                horizontalHeader()->resizeSection(i, width);
    }
}

void TktDBGrid::sectionResizedByUser(int, int, int newSize)
{
    // A record column of the transposed grid sized by its border sizes them all.
    if (!m_transposed || m_inModelReset || newSize == m_defaultColWidth)
        return;
    SetDefaultColWidth(newSize);
}

// Lists the items in the order shown, which differs from m_items once a column has been moved. If
// the header does not yet know the sections, the order of m_items is used.
QList<TColumn *> TktDBGrid::FieldItems() const
{
    QList<TColumn *> list;
    const QHeaderView *fh = fieldHeader();
    for (int v = 0; v < int(m_items.size()); ++v) {
        const int logical = fh->logicalIndex(v);
        if (logical >= 0 && logical < int(m_items.size()))
            list << m_items[size_t(logical)].get();
    }
    if (list.size() != int(m_items.size())) {
        list.clear();
        for (const auto &c : m_items)
            list << c.get();
    }
    return list;
}

// A position is the place on screen, while an index into m_items is the header's logical number.
// After column 0 is dragged behind column 2, position 0 holds m_items[1]. m_current and the field
// range are positions, so they must come through here.
TColumn *TktDBGrid::ItemAt(int position) const
{
    if (position < 0 || position >= int(m_items.size()))
        return nullptr;
    const int logical = fieldHeader()->logicalIndex(position);
    return logical >= 0 && logical < int(m_items.size()) ? m_items[size_t(logical)].get()
                                                         : m_items[size_t(position)].get();
}

// The reverse of ItemAt. Returns -1 for an item that is not in this grid, null included.
int TktDBGrid::PositionOf(const TColumn *item) const
{
    for (int i = 0; i < int(m_items.size()); ++i)
        if (m_items[size_t(i)].get() == item) {
            const int v = fieldHeader()->visualIndex(i);
            return v >= 0 ? v : i;
        }
    return -1;
}

bool TktDBGrid::ItemShown(int position) const
{
    const TColumn *item = ItemAt(position);
    return item && item->Field && !fieldHeader()->isSectionHidden(fieldHeader()->logicalIndex(position));
}

void TktDBGrid::MoveItem(int from, int to)
{
    fieldHeader()->moveSection(from, to);
}

void TktDBGrid::itemMovedByUser(int, int, int)
{
    viewport()->update();
}

int TktDBGrid::SelectedIndex() const
{
    return m_current;
}

void TktDBGrid::SetSelectedIndex(int position)
{
    MoveToField(position, 0);
}

TDBField *TktDBGrid::SelectedField() const
{
    TColumn *c = ItemAt(m_current);
    return c ? c->Field : nullptr;
}

int TktDBGrid::RecNoOfIndex(const QModelIndex &index) const
{
    return (m_transposed ? index.column() : index.row()) + 1;
}

TColumn *TktDBGrid::ItemOfIndex(const QModelIndex &index) const
{
    const int logical = m_transposed ? index.row() : index.column();
    return logical >= 0 && logical < int(m_items.size()) ? m_items[size_t(logical)].get() : nullptr;
}

// An unknown position falls back to item 0. A record number outside the model's rows gives an
// invalid index, which the caller has to test.
QModelIndex TktDBGrid::IndexOf(int recNo, int position) const
{
    TColumn *item = ItemAt(position);
    int logical = 0;
    for (int i = 0; i < int(m_items.size()); ++i)
        if (m_items[size_t(i)].get() == item)
            logical = i;
    return m_transposed ? m_model->index(logical, recNo - 1) : m_model->index(recNo - 1, logical);
}

QRect TktDBGrid::GetCellRect(int recNo, int position) const
{
    return visualRect(IndexOf(recNo, position));
}

void TktDBGrid::SetRange(int start, int end)
{
    m_rangeStart = start;
    m_rangeEnd = end;
    viewport()->update();
}

// The end may lie before the start, as after Shift+Left: start 4 and end 2 still cover positions 2
// to 4.
bool TktDBGrid::InRange(int position) const
{
    return std::min(m_rangeStart, m_rangeEnd) <= position && position <= std::max(m_rangeStart, m_rangeEnd);
}

bool TktDBGrid::WholeSelect() const
{
    return m_transposed ? TktDBGridH::WholeColSelect : TktDBGridV::WholeRowSelect;
}

void TktDBGrid::SetWholeSelect(bool whole)
{
    (m_transposed ? TktDBGridH::WholeColSelect : TktDBGridV::WholeRowSelect) = whole;
}

// A cell is highlighted when its record is selected or when it is the current cell, and then only
// inside the field range unless whole lines are selected. Outside row selection the current cell
// is not highlighted while m_updateLock is held, so a record passed on the way is not shown as
// current.
bool TktDBGrid::IsCellHighlighted(int recNo, int position) const
{
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active())
        return false;
    bool marked = false;
    if ((m_options & dgMultiSelect) && m_bookmarks.Count() > 0)
        marked = m_bookmarks.Contains(ds->BookmarkAt(recNo));
    if (!marked)
        marked = recNo == ds->RecNo() && position == m_current
            && ((m_options & dgAlwaysShowSelection) || hasFocus()) && (m_updateLock == 0 || (m_options & dgRowSelect));
    return marked && (WholeSelect() || InRange(position));
}

QColor TktDBGrid::HighlightColor() const
{
    return palette().color(QPalette::Active, QPalette::Highlight);
}

QColor TktDBGrid::HighlightTextColor() const
{
    return palette().color(QPalette::Active, QPalette::HighlightedText);
}

void TktDBGrid::DrawCellText(QPainter &painter, const QRect &rect, const QString &text,
                             Qt::Alignment alignment, const QColor &background,
                             const QColor &foreground) const
{
    painter.save();
    painter.fillRect(rect, background);
    painter.setPen(foreground);
    // One line: a long value is drawn up to its first line end, never measured whole; a
    // value that does not show whole says so.
    DrawCellLine(painter, rect, text.left(2000), alignment & Qt::AlignHorizontal_Mask, 2, 3, true);
    painter.restore();
}

void TktDBGrid::updateRecordBar()
{
    if (!m_recordBar)
        return;
    // Blocked so that setting the thumb does not look like a move by the user.
    const QSignalBlocker block(m_recordBar);
    TDBQuery *ds = DataSet();
    const bool active = ds && ds->Active();
    const int count = active ? ds->RecordCount() : 0;
    // The range starts at 1 because the bar's value is a record number. An empty result gives 1 to
    // 1 and a disabled bar.
    m_recordBar->setRange(1, std::max(1, count));
    m_recordBar->setPageStep(visibleRecords());
    m_recordBar->setSingleStep(1);
    m_recordBar->setEnabled(count > 1);
    // A record being inserted has no number yet: the thumb stays where it was.
    if (active && ds->State() != dsInsert)
        m_recordBar->setValue(std::max(1, ds->RecNo()));
}

void TktDBGrid::recordBarAction(int action)
{
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    try {
        // Comes before the move: if the typed value is refused, the exception skips the switch and
        // the record stays. updateRecordBar at the end then returns the thumb to it.
        UpdateData();
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:   // the record before the first shown
            // With records 11 to 30 on screen, an arrow goes to 10 or to 31, so the view scrolls
            // by one however far away the current record was.
            ds->SetRecNo(std::max(1, firstShownRecNo() - 1));
            break;
        case QAbstractSlider::SliderSingleStepAdd:   // the record after the last shown
            ds->SetRecNo(lastShownRecNo() + 1);
            break;
        case QAbstractSlider::SliderPageStepSub:
            moveRecords(-visibleRecords());
            break;
        case QAbstractSlider::SliderPageStepAdd:
            moveRecords(visibleRecords());
            break;
        case QAbstractSlider::SliderToMinimum:
            ds->First();
            break;
        case QAbstractSlider::SliderToMaximum:
            ds->Last();
            break;
        case QAbstractSlider::SliderMove: {
            // The thumb let go: its position is the record number; at or past the
            // records read it means the last record, which reads the rest.
            const int position = m_recordBar->sliderPosition();
            if (position <= 1)
                ds->First();
            else if (position >= ds->RecordCount())
                ds->Last();
            else
                ds->SetRecNo(position);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &e) {
        showError(e);
    }
    updateRecordBar();
}

void TktDBGrid::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (m_transposed || delta == 0) {
        QTableView::wheelEvent(event);
        return;
    }
    event->accept();
    // Each notch (120 eighths of a degree; a fine wheel adds up to them) is a Down key
    // when the wheel turns towards the user and an Up key otherwise, with the keys held.
    m_wheelRest += delta;
    // Two half notches of 60 add up to one Up. A rest of -300 gives two Downs and leaves -60 for
    // the next event.
    while (std::abs(m_wheelRest) >= 120) {
        const bool down = m_wheelRest < 0;
        m_wheelRest += down ? 120 : -120;
        // Sent through keyPressEvent, so OnKeyDown sees it and Shift extends the selection just as
        // with the real key.
        QKeyEvent key(QEvent::KeyPress, down ? Qt::Key_Down : Qt::Key_Up, event->modifiers());
        keyPressEvent(&key);
    }
}

// True only when the program itself hid the grid. The attribute tells that from a grid not shown
// yet, and isHidden stays false for a grid whose parent alone is hidden.
bool TktDBGrid::Dormant() const
{
    return isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
}

void TktDBGrid::setVisible(bool visible)
{
    const bool wasDormant = Dormant();
    QTableView::setVisible(visible);
    if (!LinkActive() || wasDormant == Dormant())
        return;
    // Hiding empties the model, so the query's changes cost a hidden grid little. Showing it again
    // takes up the present record count and position. Calls that do not change the state return
    // above.
    if (Dormant()) {
        resetRecords();
    } else {
        m_model->SyncRecordCount();
        syncCurrent();
    }
}

void TktDBGrid::applyRowHeight()
{
    // The text's top margin, the same below its descenders, and the grid line.
    const int height = CellRowHeight(font(), 2 * CellTextTop + 1);
    QHeaderView *rows = verticalHeader();
    // The minimum gives way first, so that a smaller font's height is not held up by the old one,
    // and is raised to the new height afterwards.
    if (!m_transposed)
        rows->setMinimumSectionSize(std::min(height, rows->minimumSectionSize()));
    rows->setDefaultSectionSize(height);
    if (!m_transposed)
        rows->setMinimumSectionSize(height);
    updateRecordBar();
}

void TktDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // The window's settings give the grid its data font after it was made.
    if (event->type() == QEvent::FontChange)
        applyRowHeight();
}

void TktDBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updateRecordBar();
}

// Makes the view follow the query: record bar, row count, current cell and scroll position. It
// changes only the view, so it can be called after each move or signal. Without a current record
// it stops after the bar.
void TktDBGrid::syncCurrent()
{
    updateRecordBar();
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active() || m_items.empty() || ds->RecNo() < 1)
        return;
    // The query may stand on a record the model has not announced yet; its index would be invalid
    // without this.
    m_model->SyncRecordCount();
    const QModelIndex idx = IndexOf(ds->RecNo(), m_current);
    if (!idx.isValid())
        return;
    if (idx != currentIndex()) {
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    }
    scrollTo(idx);
    viewport()->update();
    recordHeader()->viewport()->update();
}

void TktDBGrid::onDataChanged()
{
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    // More records while browsing a result not yet read to its end means that only a fetch took
    // place, and the new rows are added. Other changes may touch existing rows, so the model is
    // reset and the scroll positions, which a reset loses, are set again.
    if (ds->RecordCount() > m_model->RecordCount() && ds->State() == dsBrowse && m_model->RecordCount() > 0
        && ds->FetchedAll() == false) {
        m_model->SyncRecordCount();
    } else {
        const int h = horizontalScrollBar()->value();
        const int v = verticalScrollBar()->value();
        resetRecords();
        horizontalScrollBar()->setValue(h);
        verticalScrollBar()->setValue(v);
    }
    syncCurrent();
}

void TktDBGrid::resetRecords()
{
    // A reset forgets the headers' section sizes: the items keep them.
    m_inModelReset = true;
    m_model->Reset();
    m_inModelReset = false;
    applyItemSizes();
    if (m_transposed)
        SetDefaultColWidth(m_defaultColWidth);
}

void TktDBGrid::reset()
{
    // A post's data change resets the records while the cell editor still holds the focus.
    // Hiding it asks focusNextPrevChild for the next control, which a grid that keeps Tab
    // for its columns refuses: the hidden editor would keep the focus until it is
    // deleted, and then no control of the window would have it.
    QWidget *focus = QApplication::focusWidget();
    // Asked before the base reset, which hides the editor; afterwards it could no longer be told
    // that the focus was inside the grid.
    const bool editorFocused = focus && focus != this && isAncestorOf(focus);
    QTableView::reset();
    if (editorFocused && (!QApplication::focusWidget() || !QApplication::focusWidget()->isVisible()))
        setFocus(Qt::OtherFocusReason);
}

void TktDBGrid::onRecordChanged(int fieldIndex)
{
    viewport()->update();
    // During a write-back the change comes from the editor itself, and refilling it would disturb
    // the commit under way.
    if (m_writingBack)
        return;
    // The current value set past the cell's editor (Ctrl+0's NULL, a value dialog): the
    // editor shows it, and what was typed there is dropped rather than written over it.
    TDBField *f = SelectedField();
    TDBGridInplaceEdit *editor = shownEditor();
    // A negative index stands for no single field and concerns the editor as well; a change to
    // another field leaves the typed text alone.
    if (!editor || !f || (fieldIndex >= 0 && fieldIndex != f->Index()))
        return;
    editor->setModified(false);
    m_delegate->setEditorData(editor, currentIndex());
}

void TktDBGrid::onScrolled()
{
    syncCurrent();
}

void TktDBGrid::onStateChanged()
{
    updateRecordBar();
    recordHeader()->viewport()->update();
}

void TktDBGrid::fetchShown()
{
    // The records a screen shows are there before it is drawn; the rest comes as the
    // user scrolls towards it.
    TDBQuery *ds = DataSet();
    // With record index 100 at the top and 20 records to a screen, 100 + 40 + 1 = 141 are wanted:
    // the screen shown, another one and one more.
    const int shown = std::max(0, recordHeader()->logicalIndexAt(0)) + 2 * visibleRecords() + 1;
    if (ds->RecordCount() >= shown || ds->FetchedAll())
        return;
    try {
        // This runs inside the model's Reset. The fetch must not signal a data change here, or
        // that would start another reset. The caller has made sure that the query exists and is
        // active.
        ds->DisableControls();
        const auto enable = qScopeGuard([ds] { ds->EnableControls(); });
        ds->FetchTo(shown);
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TktDBGrid::checkFetchMore()
{
    // The view's own hidden bar, not the record bar: it tells how far the rows already loaded are
    // scrolled. Reading on starts two steps before its end.
    QScrollBar *bar = m_transposed ? horizontalScrollBar() : verticalScrollBar();
    if (bar->value() >= bar->maximum() - 2 && m_model->canFetchMore({}))
        m_model->fetchMore({});
}

void TktDBGrid::showError(const std::exception &e) const
{
    const QString note = EditFailedNote(DataSet(), e);
    ShowMessageBox(note.isEmpty() ? ExceptionMessage(e) : ExceptionMessage(e) + QStringLiteral("\n\n") + note,
                   MB_OK | MB_ICONERROR);
}

bool TktDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Qt's triggers and the grid's own calls both open an editor through this method, so one test
    // covers typing, F2 and clicks.
    if (!(m_options & dgEditing) || m_readOnly)
        return false;
    return QTableView::edit(index, trigger, event);
}

// Writes the open editor's text to the field, by way of commitData, the delegate's setModelData
// and the model's setData. If the field refuses it, this throws, so callers put it before a move
// and let the exception end the move. It does not post the record.
void TktDBGrid::UpdateData()
{
    if (state() != EditingState)
        return;
    // A message left from an earlier commit must not be thrown for this one.
    m_refusal.reset();
    {
        m_writingBack = true;
        const auto done = qScopeGuard([this] { m_writingBack = false; });
        if (QWidget *editor = indexWidget(currentIndex()))
            commitData(editor);
        else if (QWidget *focus = QApplication::focusWidget(); focus && focus->parentWidget() == viewport())
            commitData(focus);
    }
    // The typed text stays in the cell's editor, the record in its edit, for the user to
    // correct; the key or click that asked for the write-back goes no further.
    if (m_refusal)
        throw EDBError::client(*std::exchange(m_refusal, std::nullopt));
}

TEditStyle TktDBGrid::EditStyleOf(const TColumn *item) const
{
    if (!item)
        return esSimple;
    // A style set on the column wins. With cbsAuto a pick list is offered only where the value may
    // change, while a reference or nested data set gets the button even when read-only.
    switch (item->ButtonStyle) {
    case cbsEllipsis:
        return esEllipsis;
    case cbsNone:
        return esSimple;
    case cbsAuto:
        break;
    }
    const bool readOnly = m_readOnly || item->ReadOnly || (item->Field && item->Field->ReadOnly());
    if (!item->PickList.isEmpty() && !readOnly)
        return esPickList;
    if (item->Field && (item->Field->DataType() == ftReference || item->Field->DataType() == ftDataSet))
        return esEllipsis;
    return esSimple;
}

// More than a question: when the answer is yes, the query has been put into edit mode. Call it
// only when a change is about to be made, and be ready for the exception the query may throw. The
// kinds listed are not edited as text in a cell.
bool TktDBGrid::CanEditModify()
{
    TColumn *item = ItemAt(m_current);
    if (!item || item->ReadOnly || !item->Field || !item->Field->CanModify())
        return false;
    static const TFieldType refused[] = {ftBytes, ftVarBytes, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
                                         ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftADT,
                                         ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob};
    if (std::find(std::begin(refused), std::end(refused), item->Field->DataType()) != std::end(refused))
        return false;
    return CanModifyRecord();
}

// The same for the record as a whole, without regard to the current cell's kind; pasting records
// or a byte value needs just this. A record being inserted counts as editable.
bool TktDBGrid::CanModifyRecord()
{
    TDBQuery *ds = DataSet();
    if (m_readOnly || !ds || !ds->Active() || !ds->CanModify())
        return false;
    ds->Edit();
    return ds->State() == dsEdit || ds->State() == dsInsert;
}

// ---------------------------------------------------------------- moves

void TktDBGrid::MoveToField(int position, int direction)
{
    // Comes before anything changes: if the typed value is refused, the current field and the
    // range stay as they were.
    UpdateData();
    const int count = int(m_items.size());
    if (count == 0)
        return;
    // Held at the ends, so asking for the field after the last one stays there and does not wrap.
    position = std::clamp(position, 0, count - 1);
    if (direction != 0) {
        // Hidden columns are skipped in the given direction: with column 2 hidden, a step right
        // from 1 lands on 3. If no shown column is left that way, nothing moves. Direction 0 takes
        // the position as it is.
        while (position >= 0 && position < count && !ItemShown(position))
            position += direction;
        if (position < 0 || position >= count)
            return;
    }
    // m_mods holds the modifiers of the event being handled, which also covers keys the wheel
    // handler makes up.
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers() | m_mods;
    if (position != m_current) {
        if (!(m_options & dgAlwaysShowEditor) && state() == EditingState)
            closePersistentEditor(currentIndex());
        m_current = position;
    }
    // With Shift the start stays and the end moves: from 2 to 4 the range is 2 to 4. Shift+Tab
    // also holds Shift but only goes back, so m_tabDown makes it start a new range.
    if (!(mods & Qt::ShiftModifier) || m_tabDown)
        m_rangeStart = position;
    m_rangeEnd = position;
    const bool ctrl = mods & Qt::ControlModifier;
    SetWholeSelect(ctrl);
    if (LinkActive() && (m_options & dgMultiSelect)) {
        m_bookmarks.SetCurrentRowSelected(m_transposed ? true : !ctrl);
    }
    syncCurrent();
    viewport()->update();
}

void TktDBGrid::clearSelection()
{
    if (m_options & dgMultiSelect)
        m_bookmarks.Clear();
    m_selecting = false;
}

void TktDBGrid::gotoRecNo(int recNo)
{
    TDBQuery *ds = DataSet();
    if (!ds || recNo < 1)
        return;
    ds->SetRecNo(recNo);
}

// The target is held at 1 or above: from record 5, a page of 20 up goes to 1. The upper end is
// left to SetRecNo.
void TktDBGrid::moveRecords(int distance)
{
    // One jump, not a walk record by record (each step would be told to the views).
    if (TDBQuery *ds = DataSet())
        ds->SetRecNo(std::max(1, ds->RecNo() + distance));
}

int TktDBGrid::visibleRecords() const
{
    const QHeaderView *rh = recordHeader();
    const int extent = m_transposed ? viewport()->width() : viewport()->height();
    // 400 pixels at 19 each give 21 full records. At least 1 is returned, even before the viewport
    // has a size, so a page key still moves.
    return std::max(1, extent / std::max(1, rh->defaultSectionSize()));
}

int TktDBGrid::firstShownRecNo() const
{
    const QHeaderView *rh = recordHeader();
    return std::max(1, rh->logicalIndexAt(0) + 1);
}

int TktDBGrid::lastShownRecNo() const
{
    const QHeaderView *rh = recordHeader();
    const int extent = m_transposed ? viewport()->width() : viewport()->height();
    int last = rh->logicalIndexAt(extent - 1);
    // A negative index means that the records end before the viewport does, so the last one in the
    // model is the last shown.
    if (last < 0)
        last = m_model->RecordCount() - 1;
    return last + 1;
}

// Moves one record and, with Shift, carries the selection along. Selecting and deselecting act on
// the query's current record, so the record left is handled before MoveBy and the one reached
// after it.
void TktDBGrid::rowStep(int direction, bool select)
{
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    ++m_updateLock;
    const auto unlock = qScopeGuard([this] { --m_updateLock; });
    bool selectReached = false;
    const bool shift = (QGuiApplication::keyboardModifiers() | m_mods) & Qt::ShiftModifier;
    if (m_options & dgMultiSelect) {
        if (select && shift) {
            if (!m_selecting) {
                m_anchor = ds->GetBookmark();
                m_bookmarks.SetCurrentRowSelected(true);
                m_selecting = true;
                selectReached = true;
            } else if (ds->CompareBookmarks(ds->GetBookmark(), m_anchor) == -direction) {
                // The step leads back towards the anchor, so the record being left is dropped.
                // From anchor 5, Shift+Down twice selects 5 to 7; Shift+Up at 7 compares as 1,
                // equal to minus the direction -1, and deselects 7. Back at 5 the comparison is 0
                // and the selection grows upwards. This needs CompareBookmarks to return exactly
                // -1, 0 or 1.
                m_bookmarks.SetCurrentRowSelected(false);
            } else {
                selectReached = true;
            }
        } else {
            clearSelection();
        }
    }
    ds->MoveBy(direction);
    if (selectReached)
        m_bookmarks.SetCurrentRowSelected(true);
}

void TktDBGrid::nextRecord(bool select)
{
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    // Going down from a new record nobody has filled in gives it up instead of posting it. At the
    // end it does nothing, so holding Down does not pile up empty records.
    if (ds->State() == dsInsert && !ds->Modified()) {
        if (ds->RecNo() >= ds->RecordCount())
            return;
        ds->Cancel();
    } else {
        rowStep(1, select);
    }
    // Stepping past the last record starts a new one, if the grid and the query allow changes.
    if (ds->Eof() && ds->CanModify() && !m_readOnly && (m_options & dgEditing) && ds->State() == dsBrowse)
        ds->Append();
}

void TktDBGrid::priorRecord(bool select)
{
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    // Up from an untouched new record at the end only cancels it; a step on top of that would go
    // one record too far.
    if (ds->State() == dsInsert && !ds->Modified() && ds->RecNo() >= ds->RecordCount())
        ds->Cancel();
    else
        rowStep(-1, select);
}

// Tab goes through the shown columns and wraps into the next record: from the last of three
// columns it goes to column 0 of the record below, and back the other way round. The caller has
// already written back the typed text.
void TktDBGrid::tabStep(bool back)
{
    const int count = int(m_items.size());
    if (count == 0)
        return;
    const int start = m_current;
    int pos = m_current;
    m_tabDown = true;
    const auto untab = qScopeGuard([this] { m_tabDown = false; });
    // The bound ends the search when the other columns are hidden; coming round to the starting
    // column ends it as well.
    for (int guard = 0; guard <= count; ++guard) {
        pos += back ? -1 : 1;
        if (pos >= count) {
            nextRecord(false);
            pos = 0;
        } else if (pos < 0) {
            priorRecord(false);
            pos = count - 1;
        }
        if (pos == start)
            break;
        if (ItemShown(pos))
            break;
    }
    MoveToField(pos, 0);
}

void TktDBGrid::SelectAll()
{
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    // The range is measured by the records read so far, so the rest has to be fetched first or it
    // would be missing from the selection.
    ds->FetchAll();
    m_model->SyncRecordCount();
    m_bookmarks.SelectRange(1, ds->RecordCount());
    m_rangeStart = 0;
    m_rangeEnd = std::max(0, int(m_items.size()) - 1);
    SetWholeSelect(true);
    viewport()->update();
}

// ---------------------------------------------------------------- keys

void TktDBGrid::keyPressEvent(QKeyEvent *event)
{
    // The program sees the key first, and by returning true keeps it from the grid, also when the
    // query is closed.
    if (OnKeyDown && OnKeyDown(event))
        return;
    if (!LinkActive()) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Kept for the methods called below, which ask for Shift and Ctrl, and forgotten on leaving,
    // also after an exception.
    m_mods = event->modifiers();
    const auto forget = qScopeGuard([this] { m_mods = {}; });
    try {
        // Refused values and query errors thrown below end here as a message; whatever the key had
        // still to do is skipped.
        handleKey(event);
    } catch (const std::exception &e) {
        showError(e);
    }
    recordHeader()->viewport()->update();
}

// UpdateData stands before the query moves, so that a refused value keeps the record. The Ctrl
// combinations are dealt with first and return, so the switch below sees keys without Ctrl.
void TktDBGrid::handleKey(QKeyEvent *event)
{
    TDBQuery *ds = DataSet();
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const int last = int(m_items.size()) - 1;
    const bool oneField = m_items.size() == 1 || (m_options & dgRowSelect);
    const bool rowSelect = m_options & dgRowSelect;
    // The axis keys of the two grids: Up/Down walk records in the record grid and
    // fields in the transposed one, Left/Right the other way round.
    const int recPrev = m_transposed ? Qt::Key_Left : Qt::Key_Up;
    const int recNext = m_transposed ? Qt::Key_Right : Qt::Key_Down;
    const int fieldPrev = m_transposed ? Qt::Key_Up : Qt::Key_Left;
    const int fieldNext = m_transposed ? Qt::Key_Down : Qt::Key_Right;

    if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    if (ctrl) {
        if (key == Qt::Key_Delete) {
            DeleteRecords();
        } else if (key == Qt::Key_Home || key == Qt::Key_End) {
            clearSelection();
            UpdateData();
            if (key == Qt::Key_Home)
                ds->First();
            else
                ds->Last();
        } else if (key == fieldPrev) {
            // The direction points inwards, so if the first column is hidden the next shown one is
            // taken. The move to the last column looks backwards for the same reason.
            MoveToField(0, +1);
        } else if (key == fieldNext) {
            MoveToField(last, -1);
        } else if (m_transposed && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
            clearSelection();
        } else if (key == Qt::Key_PageUp || key == recPrev) {
            if (!m_transposed)
                clearSelection();
            UpdateData();
            // Ctrl with Page Up goes to the first record on the screen, not to the first of the
            // result; that is Ctrl+Home.
            gotoRecNo(firstShownRecNo());
        } else if (key == Qt::Key_PageDown || key == recNext) {
            if (!m_transposed)
                clearSelection();
            UpdateData();
            gotoRecNo(lastShownRecNo());
        } else {
            QTableView::keyPressEvent(event);
        }
        return;
    }
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (mods & Qt::AltModifier)
            return;
        UpdateData();
        tabStep(key == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        UpdateData();
        if (rowSelect)
            nextRecord(false);
        else
            MoveToField(m_current + 1, +1);
        return;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        clearSelection();
        UpdateData();
        moveRecords(key == Qt::Key_PageDown ? visibleRecords() : -visibleRecords());
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        // With one field, or with whole rows selected, there are no columns to go to, so Home and
        // End mean the first and last record.
        if (oneField) {
            clearSelection();
            UpdateData();
            if (key == Qt::Key_Home)
                ds->First();
            else
                ds->Last();
        } else {
            MoveToField(key == Qt::Key_Home ? 0 : last, key == Qt::Key_Home ? +1 : -1);
        }
        return;
    case Qt::Key_Escape:
        // The editor is closed without a commit, so the typed text is dropped before the record's
        // other changes are cancelled.
        if (state() == EditingState)
            closePersistentEditor(currentIndex());
        ds->Cancel();
        clearSelection();
        return;
    case Qt::Key_Insert:
        if (ds->CanModify() && !m_readOnly && (m_options & dgEditing)) {
            clearSelection();
            UpdateData();
            ds->Insert();
        }
        return;
    case Qt::Key_F2:
        edit(currentIndex(), EditKeyPressed, nullptr);
        return;
    default:
        break;
    }
    if (key == fieldNext) {
        UpdateData();
        if (rowSelect)
            nextRecord(false);
        else
            MoveToField(m_current + 1, +1);
    } else if (key == fieldPrev) {
        UpdateData();
        if (rowSelect)
            priorRecord(false);
        else
            MoveToField(m_current - 1, -1);
    } else if (key == recNext) {
        UpdateData();
        // The arrows pass true, which lets Shift extend the selection. Enter and Tab pass false
        // and clear it.
        nextRecord(true);
    } else if (key == recPrev) {
        UpdateData();
        priorRecord(true);
    } else if (!event->text().isEmpty() && event->text()[0].isPrint()) {
        // The event goes along, so the character that opened the editor also reaches it, and
        // replaces the value because the text is selected.
        edit(currentIndex(), AnyKeyPressed, event);
    } else {
        QTableView::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------- mouse

void TktDBGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        QTableView::mousePressEvent(event);
        return;
    }
    pressData(event, index, false);
}

// Serves presses on cells and on the record strip. It writes back the open editor, moves to the
// pressed record and field, adjusts the selection and may then open the editor. If the write-back
// is refused, nothing moves.
void TktDBGrid::pressData(QMouseEvent *event, const QModelIndex &index, bool inIndicator)
{
    TDBQuery *ds = DataSet();
    // A right press on the strip leaves selected records as they are, so a menu opened there can
    // still act on them.
    if (event->button() == Qt::RightButton && inIndicator && m_bookmarks.Count() > 0)
        return;
    setFocus(Qt::MouseFocusReason);
    m_selectedCell = index;
    if (!LinkActive())
        return;
    m_mods = event->modifiers();
    const auto forget = qScopeGuard([this] { m_mods = {}; });
    // Taken before the move, so that the end of the method can tell a second click on the same
    // cell from the first.
    const QModelIndex before = currentIndex();
    ++m_updateLock;
    try {
        const auto unlock = qScopeGuard([this] { --m_updateLock; });
        UpdateData();
        if (state() == EditingState)
            closePersistentEditor(currentIndex());
        // The record left is the start of a Shift selection: with record 4 current, Shift and a
        // click on 9 select 4 to 9.
        const int oldRec = ds->RecNo();
        const int pressedRec = RecNoOfIndex(index);
        if (pressedRec != oldRec)
            moveRecords(pressedRec - oldRec);
        if (!inIndicator)
            MoveToField(PositionOf(ItemOfIndex(index)), 0);
        if ((m_options & dgMultiSelect) && LinkActive()) {
            m_selecting = false;
            const bool ctrl = event->modifiers() & Qt::ControlModifier;
            const bool shift = event->modifiers() & Qt::ShiftModifier;
            if (ctrl) {
                m_bookmarks.SetCurrentRowSelected(!m_bookmarks.CurrentRowSelected());
            } else if (shift) {
                m_bookmarks.SelectRange(oldRec, ds->RecNo());
                m_rangeEnd = m_current;
                SetWholeSelect(inIndicator);
            } else {
                m_bookmarks.Clear();
                if (inIndicator)
                    m_bookmarks.SetCurrentRowSelected(true);
                SetWholeSelect(inIndicator);
            }
        }
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    syncCurrent();
    viewport()->update();
    recordHeader()->viewport()->update();
    // A click opens the editor on the cell that was already current, or at once with
    // dgAlwaysShowEditor. A press on the strip opens none.
    if (!inIndicator && event->button() == Qt::LeftButton
        && (index == before || (m_options & dgAlwaysShowEditor)) && (model()->flags(index) & Qt::ItemIsEditable))
        edit(index, EditKeyPressed, nullptr);
}

void TktDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && OnCellClick)
        OnCellClick(ItemAt(m_current));
}

void TktDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && OnDblClick) {
        OnDblClick();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

bool TktDBGrid::focusNextPrevChild(bool next)
{
    // With dgTabs, Tab and Shift+Tab (from the grid or its cell editor) are the grid's
    // column moves, not a move of the focus to the next control.
    if ((m_options & dgTabs) && LinkActive())
        return false;
    return QTableView::focusNextPrevChild(next);
}

void TktDBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    TDBQuery *ds = DataSet();
    QWidget *to = QApplication::focusWidget();
    // Moving the focus into the grid's own editor is not leaving the grid. When no widget has the
    // focus, as when the application loses it, the work below is still done.
    if (!ds || !ds->Active() || (to && (to == this || isAncestorOf(to))))
        return;
    try {
        // A new record nobody has filled in is given up on leaving. Otherwise the typed text goes
        // to its field, while the record stays in its edit.
        if ((m_options & dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified())
            ds->Cancel();
        else
            UpdateData();
    } catch (const std::exception &e) {
        showError(e);
    }
}

// ---------------------------------------------------------------- clipboard and deletion

QString TktDBGrid::SelectionText(TClipValues *values)
{
    // Builds the selected records as text, tabs between fields, in record order, and if values is
    // given collects the typed values alongside. It covers shown columns inside the field range,
    // or all shown ones when whole lines are selected.
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active())
        return {};
    const QList<TColumn *> items = FieldItems();
    QList<TDBField *> fields;
    for (int pos = 0; pos < items.size(); ++pos) {
        if (ItemShown(pos) && (WholeSelect() || InRange(pos)))
            fields << items[pos]->Field;
    }
    const int records = m_bookmarks.Count();
    // Measured first, then written into one buffer.
    qsizetype length = 0;
    QList<int> recNos;
    recNos.reserve(records);
    for (int i = 0; i < records; ++i) {
        const int recNo = ds->RecNoOf(m_bookmarks.Items(i));
        // A bookmark whose record can no longer be found stops the copy; leaving the record out
        // would go unnoticed.
        if (recNo < 1)
            throw EDBError::client(dbmsg::invalidBookmark());
        recNos << recNo;
        // Room for the text, its separator and quotes; the 2 added below is for the line end. This
        // is an estimate to save reallocations, and the string grows if more is needed.
        for (TDBField *f : fields)
            length += FieldValueText(*f, recNo).size() + 3;
        length += 2;
    }
    QString text;
    text.reserve(length);
    if (values)
        values->Reserve(length, qsizetype(records) * fields.size());
    for (int recNo : recNos) {
        for (int k = 0; k < fields.size(); ++k) {
            if (k > 0)
                text += u'\t';
            const TClipValue value = FieldClipValue(*fields[k], recNo);
            text += QuoteClipValue(value.Text);
            if (values)
                values->Add(value);
        }
        // A single record gets no line end, so its text can be pasted into a line without a break.
        if (records > 1)
            text += QStringLiteral("\r\n");
        if (values)
            values->EndRecord();
    }
    return text;
}

void TktDBGrid::CopyToClipboard()
{
    TDBQuery *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    try {
        // With no records selected the current cell alone is copied, as a value that keeps its
        // kind.
        if (m_bookmarks.Count() == 0) {
            if (TDBField *f = SelectedField())
                CopyClipValue(FieldClipValue(*f, ds->RecNo()));
            return;
        }
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        TClipValues values;
        const QString text = SelectionText(&values);
        CopyClipRecords(text, std::move(values));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TktDBGrid::DeleteRecords()
{
    TDBQuery *ds = DataSet();
    if (m_readOnly || !ds || !ds->Active() || ds->IsEmpty() || !ds->CanModify())
        return;
    if (m_options & dgConfirmDelete) {
        // One selected record reads like none selected: either way a single record goes. From two
        // on, the question speaks of the selected records.
        const QString question = m_bookmarks.Count() < 2
            ? QStringLiteral("レコードを削除しますか？")
            : QStringLiteral("選択されたレコードをすべて削除してよいですか？");
        if (ShowMessageBox(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
    }
    // Closed without a commit, since the text belongs to a record about to be deleted.
    if (state() == EditingState)
        closePersistentEditor(currentIndex());
    try {
        if (m_bookmarks.Count() == 0)
            ds->Delete();
        else
            m_bookmarks.Delete();
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TktDBGrid::PasteRecords(const QList<TClipRecord> &records)
{
    // The records go in as new ones: the current cell's kind has no say.
    TDBQuery *ds = DataSet();
    if (!ds || !CanModifyRecord())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ds->DisableControls();
    const auto restore = qScopeGuard([ds] {
        ds->EnableControls();
        QGuiApplication::restoreOverrideCursor();
    });
    if (state() == EditingState)
        closePersistentEditor(currentIndex());
    try {
        // CanModifyRecord above has put the current record into edit mode. That untouched edit is
        // cancelled so that the first Insert has nothing to post.
        if (ds->State() == dsEdit && !ds->Modified())
            ds->Cancel();
        const int fieldCount = ds->FieldCount();
        // A value a field cannot take refuses the paste before its first record is
        // written, rather than after some of them went to the server.
        for (const TClipRecord &values : records)
            for (int i = 0; i < values.size() && i < fieldCount; ++i)
                if (const TDBField *f = ds->Fields(i); f->CanModify())
                    CheckClipValue(*f, values[i]);
        for (const TClipRecord &values : records) {
            ds->Insert(); // posts the record filled before
            // Values meet fields by their position in the query, hidden columns included. Extra
            // values are ignored, and fields without a value or that cannot change keep what the
            // new record has.
            for (int i = 0; i < values.size() && i < fieldCount; ++i) {
                TDBField *f = ds->Fields(i);
                if (f->CanModify())
                    SetClipValue(*f, values[i]);
            }
        }
        // Posts the last record filled and leaves an empty new one open.
        ds->Insert();
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TktDBGrid::PasteValue(const TClipValue &value)
{
    TColumn *item = ItemAt(m_current);
    // A text from elsewhere that is empty says nothing of the value: NULL and an empty
    // value copy alike there.
    if ((value.Kind == TClipValue::TKind::Typed && value.Text.isEmpty()) || !item || item->ReadOnly || !item->Field
        || !item->Field->CanModify())
        return;
    try {
        // Checked before the edit begins, so a value that does not fit leaves the record out of
        // edit mode.
        CheckClipValue(*item->Field, value);
        if (CanModifyRecord())
            SetClipValue(*item->Field, value);
    } catch (const std::exception &e) {
        showError(e);
    }
}

// ---------------------------------------------------------------- the two kinds

TktDBGridV::TktDBGridV(QWidget *parent)
    : TktDBGrid(false, parent)
{
}

TktDBGridH::TktDBGridH(QWidget *parent)
    : TktDBGrid(true, parent)
{
}

TDBGridInplaceEdit *TktDBGrid::shownEditor() const
{
    // Qt deletes a closed editor later, so one that is hidden may still be a child of the
    // viewport; the visible one is the one in use.
    for (TDBGridInplaceEdit *editor : viewport()->findChildren<TDBGridInplaceEdit *>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

void TktDBGrid::ClearCommand()
{
    // An open editor clears its own text or, with records selected, asks for their deletion.
    // Without an editor only selected records are affected; a lone current cell is left as it is.
    if (TDBGridInplaceEdit *editor = shownEditor()) {
        editor->Clear();
        return;
    }
    if (m_bookmarks.Count() > 0 && CanEditModify())
        DeleteRecords();
}

void TktDBGrid::EditCommand(TEditCommand Command)
{
    switch (Command) {
    case TEditCommand::Copy:
        CopyToClipboard();
        break;
    case TEditCommand::Paste:
        // Without an open editor only records are pasted. A single value needs the editor, which
        // knows where in the text it goes.
        if (TDBGridInplaceEdit *editor = shownEditor())
            editor->Paste();
        else if (const QMimeData *data = QGuiApplication::clipboard()->mimeData(); IsClipRecords(data))
            PasteRecords(ClipRecords(data));
        break;
    case TEditCommand::Clear:
        ClearCommand();
        break;
    case TEditCommand::Undo:
    case TEditCommand::Redo:
    case TEditCommand::Cut:
        // A record grid has no text of its own to undo or cut.
        break;
    }
}
