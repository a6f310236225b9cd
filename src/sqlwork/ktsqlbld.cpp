// The visual SQL designer's boxes, joins, canvas, mouse and grid behaviour. The two
// directions of synchronisation with the editor are in ktsqlbldsync.cpp.
#include "sqlwork/ktsqlbld.h"

#include "controls/cellmetrics.h"
#include "controls/ktgrid.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "sqlwork/sqldesign.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Marks a drag that began in a column list. The drop handlers take the box and row from the drag's
// source widget, so the text carried under this format is not read back here.
const QString kColumnMime = QStringLiteral("application/x-tessaly-designer-column");
const QString kStar = QStringLiteral("*");
// Smallest width and height of the canvas in pixels; FitCanvas enlarges it from there as boxes
// move outward.
constexpr int kCanvasSize = 1024;
// Item data role holding a column's primary key flag, written by AddColumn and read by
// IsKeyColumn.
constexpr int kKeyRole = Qt::UserRole + 1;

// The columns of a table, view or materialized view in order, each with whether it
// belongs to the primary key: one round trip per box, read from the catalog itself
// (the information schema's views cost several milliseconds a table).
const char *const kColumnQuery =
    "SELECT  AT.attname,"
    "        EXISTS (SELECT 1 FROM pg_constraint CO"
    "                WHERE CO.conrelid = CL.oid AND CO.contype = 'p' AND AT.attnum = ANY (CO.conkey))"
    " FROM    pg_class        CL"
    " LEFT JOIN pg_namespace  NS   ON  CL.relnamespace   = NS.oid"
    " LEFT JOIN pg_attribute  AT   ON  CL.oid            = AT.attrelid"
    " WHERE   CL.relkind      IN  ('r', 'v', 'm', 'p', 'f')"
    " AND     AT.attnum       > 0"
    " AND     AT.attisdropped = False"
    " AND     CL.relname      = :NAME"
    " AND     NS.nspname      = :SCHEMANM"
    " ORDER BY NS.nspname, CL.relname, AT.attnum";

// Run by FillTable when the catalog knows no columns under the given name. The target's name comes
// first and its schema second, and FillTable reads them by position.
const char *const kSynonymQuery =
    " SELECT Syn.synobjname, Syn.synobjschema FROM pg_catalog.pg_synonym AS Syn"
    " LEFT JOIN pg_namespace AS Nms   ON  Syn.synnamespace =  Nms.oid"
    " WHERE Nms.nspname = :AOWNER AND Syn.synname = :ANAME";

// Indexed by TktSQLBuildConnectType, so the order must follow that enumeration; the mirrored table
// in Label depends on the same order.
const char *const kOperatorSymbols[] = {"=", ">", ">=", "<", "<=", "!="};

} // namespace

// ---------------------------------------------------------------- canvas

TktGraphicControl::TktGraphicControl(TktSQLDesigner *designer) : QWidget(designer), FDesigner(designer)
{
    setObjectName(QStringLiteral("FBackGround"));
    // Moves without a pressed button must arrive too: DesignMouseMove turns the pointer into a
    // hand over a join line.
    setMouseTracking(true);
    setAutoFillBackground(false);
}

// The canvas draws nothing itself. The designer's constructor sets OnPaint to PaintConnects, which
// fills the background and draws the joins below the boxes.
void TktGraphicControl::paintEvent(QPaintEvent *e)
{
    QPainter painter(this);
    if (OnPaint)
        OnPaint(painter, e->rect());
}

void TktGraphicControl::mousePressEvent(QMouseEvent *e)
{
    // Giving the designer the focus leads to its focusInEvent, which calls SQLToDesign, so a click
    // on the empty canvas also brings the design up to date with the editor.
    FDesigner->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

void TktGraphicControl::mouseMoveEvent(QMouseEvent *e)
{
    // The designer's mouse methods expect viewport coordinates. Canvas and boxes both go through
    // the global position, so the designer gets the same kind of point whichever widget the mouse
    // is over.
    FDesigner->DesignMouseMove(FDesigner->viewport()->mapFromGlobal(e->globalPosition().toPoint()));
}

void TktGraphicControl::mouseReleaseEvent(QMouseEvent *)
{
    FDesigner->DesignMouseUp();
}

void TktGraphicControl::mouseDoubleClickEvent(QMouseEvent *e)
{
    FDesigner->DesignDblClick(FDesigner->viewport()->mapFromGlobal(e->globalPosition().toPoint()));
}

// ---------------------------------------------------------------- column list

TListBoxEx::TListBoxEx(TktSQLBuildTable *box) : QListWidget(box), FBox(box)
{
    setObjectName(QStringLiteral("FItemList"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setAcceptDrops(true);
    // Qt's own item dragging stays off because mouseMoveEvent starts the drag by hand, with the
    // row remembered at the press.
    setDragEnabled(false);
    viewport()->setAcceptDrops(true);
}

// Remembers where and on which row the button went down. A press below the last row leaves
// FDragRow at -1, and mouseMoveEvent then starts no drag.
void TListBoxEx::mousePressEvent(QMouseEvent *e)
{
    FPressPos = e->position().toPoint();
    FDragRow = -1;
    if (QListWidgetItem *item = itemAt(FPressPos))
        FDragRow = row(item);
    FBox->Owner()->SetSelected(FBox);
    QListWidget::mousePressEvent(e);
}

void TListBoxEx::mouseMoveEvent(QMouseEvent *e)
{
    // Until the left button has dragged a row for at least the platform's drag distance, the move
    // belongs to the list, which may use it to extend the selection.
    if (!(e->buttons() & Qt::LeftButton) || FDragRow < 0
        || (e->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance()) {
        QListWidget::mouseMoveEvent(e);
        return;
    }
    auto *data = new QMimeData;
    data->setData(kColumnMime, item(FDragRow)->text().toUtf8());
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // Returns when the drag has ended. The drop target asks this list for DragRow meanwhile, so
    // FDragRow may be reset only afterwards; the reset keeps further moves of the same press from
    // starting a second drag.
    drag->exec(Qt::CopyAction | Qt::LinkAction);
    FDragRow = -1;
}

void TListBoxEx::mouseDoubleClickEvent(QMouseEvent *e)
{
    QListWidget::mouseDoubleClickEvent(e);
    // Passing false leaves the sort and group cells of the grid row being filled as they are,
    // unlike a drop on the grid.
    FBox->Owner()->AddSelectedColumns(FBox, false);
}

// Lets in drags that come from a column list. Whether the row under the pointer can be joined is
// decided anew at each move by dragMoveEvent.
void TListBoxEx::dragEnterEvent(QDragEnterEvent *e)
{
    if (qobject_cast<TListBoxEx *>(e->source()) && e->mimeData()->hasFormat(kColumnMime))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TListBoxEx::dragMoveEvent(QDragMoveEvent *e)
{
    auto *source = qobject_cast<TListBoxEx *>(e->source());
    QListWidgetItem *target = itemAt(e->position().toPoint());
    // The answer depends on the row under the pointer: "*" rows and rows of the source's own box
    // are refused, so the pointer may change between two neighbouring rows.
    if (source && target
        && FBox->Owner()->ColumnDragOver(source->Box(), source->DragRow(), FBox, row(target)))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TListBoxEx::dropEvent(QDropEvent *e)
{
    auto *source = qobject_cast<TListBoxEx *>(e->source());
    QListWidgetItem *target = itemAt(e->position().toPoint());
    if (!source || !target)
        return;
    e->acceptProposedAction();
    FBox->Owner()->ColumnDragDrop(source->Box(), source->DragRow(), FBox, row(target));
}

void TListBoxEx::focusOutEvent(QFocusEvent *e)
{
    // The selection goes with the focus, so columns marked in one box do not stay marked while the
    // user works in another.
    clearSelection();
    QListWidget::focusOutEvent(e);
}

void TListBoxEx::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    // The joined rows moved inside the box: the lines follow at once.
    if (dy != 0)
        FBox->Owner()->BackGround()->repaint();
}

// ---------------------------------------------------------------- table box

TktSQLBuildTable::TktSQLBuildTable(TktSQLDesigner *AOwner) : QFrame(AOwner->BackGround()), FOwner(AOwner)
{
    setObjectName(QStringLiteral("TktSQLBuildTable"));
    // Needed for the resize pointers, which mouseMoveEvent sets while no button is down.
    setMouseTracking(true);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(3);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    FHeaderPanel = new QLabel(this);
    FHeaderPanel->setObjectName(QStringLiteral("FHeaderPanel"));
    FHeaderPanel->setAutoFillBackground(true);
    // Presses on the header fall through to the frame, so the box can be dragged by its title.
    FHeaderPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    FHeaderPanel->setFixedHeight(fontMetrics().height() + 4);
    FAlias = new QLineEdit(this);
    FAlias->setObjectName(QStringLiteral("FAlias"));
    FAlias->setEnabled(FOwner->IsSelectLike());
    // The filter lets eventFilter see the alias box gain the focus or be clicked, neither of which
    // the frame would otherwise learn.
    FAlias->installEventFilter(this);
    FItemList = new TListBoxEx(this);
    layout->addWidget(FHeaderPanel);
    layout->addWidget(FAlias);
    layout->addWidget(FItemList, 1);
    const int itemHeight = fontMetrics().height() + 2;
    // Room for five column rows under the header and the alias box. The corner (16, 16) is also
    // where AddTable begins its search for a free place.
    setGeometry(16, 16, 120, 5 * itemHeight + FHeaderPanel->height() + FAlias->sizeHint().height() + 8);
    connect(FAlias, &QLineEdit::textChanged, this, &TktSQLBuildTable::AliasChanged);
    FOwner->FTables.append(this);
    FOwner->SetSelected(FOwner->FSelected); // paints the new header in the unselected colours
    // SetSelected returns at once when some box is already selected, so the new header gets its
    // unselected colours here in that case.
    QPalette p = FHeaderPanel->palette();
    p.setColor(QPalette::Window, palette().color(QPalette::Button));
    p.setColor(QPalette::WindowText, Qt::black);
    FHeaderPanel->setPalette(p);
    // A child widget created after its parent became visible stays hidden until it is shown.
    show();
}

// Takes the box out of the designer before the SQL is written again: first the selection, then its
// joins, then its place in FTables. The alias box is a child and still exists here, so
// RemoveBoxRows can ask for the alias.
TktSQLBuildTable::~TktSQLBuildTable()
{
    if (FOwner->FSelected == this)
        FOwner->FSelected = nullptr;
    // Deleting a join removes it from FConnects in its own destructor. Counting down keeps the
    // indexes still to be visited valid.
    for (int i = int(FOwner->FConnects.size()) - 1; i >= 0; --i) {
        TktSQLBuildConnect *c = FOwner->FConnects[i];
        if (c->FromTable() == this || c->ToTable() == this)
            delete c;
    }
    FOwner->FTables.removeOne(this);
    // Clear and the designer's destructor raise FDestroying. Grid rows and editor text are then
    // left alone instead of being rewritten once per box.
    if (!FOwner->FDestroying) {
        FOwner->RemoveBoxRows(this);
        FOwner->BackGround()->update();
        FOwner->DesignToSQL();
    }
}

void TktSQLBuildTable::SetTableSchema(const QString &value)
{
    FTableSchema = value;
    UpdateHeader();
}

void TktSQLBuildTable::SetTableName(const QString &value)
{
    FTableName = value;
    UpdateHeader();
}

void TktSQLBuildTable::UpdateHeader()
{
    FHeaderPanel->setText(FTableSchema.isEmpty() ? FTableName : FTableSchema + u'.' + FTableName);
}

// The name by which the rest of the statement refers to this box: the typed alias, or the quoted
// table name while the alias box is empty.
QString TktSQLBuildTable::Alias() const
{
    // The table's own name is the catalog's; an alias is as the user typed it.
    return FAlias->text().isEmpty() ? QuoteCatalogName(FTableName) : FAlias->text();
}

// A changed text runs AliasChanged at once through textChanged, so a caller that wants no renaming
// in the grid must raise FSQLDesign first, as AddTable does. The assignment covers an unchanged
// text, for which Qt sends no signal.
void TktSQLBuildTable::SetAlias(const QString &value)
{
    FAlias->setText(value);
    FPrevAliasName = Alias();
}

// The names in display order, including the "*" row a box of a SELECT-like statement begins with.
QStringList TktSQLBuildTable::Columns() const
{
    QStringList names;
    for (int i = 0; i < FItemList->count(); ++i)
        names.append(FItemList->item(i)->text());
    return names;
}

// A row outside the list yields no item and counts as no key.
bool TktSQLBuildTable::IsKeyColumn(int row) const
{
    const QListWidgetItem *item = FItemList->item(row);
    return item && item->data(kKeyRole).toBool();
}

void TktSQLBuildTable::AddColumn(const QString &name, bool key)
{
    // Creating the item with the list as parent appends it and hands it to the list, which frees
    // it.
    auto *item = new QListWidgetItem(name, FItemList);
    item->setData(kKeyRole, key);
    QFont f = FItemList->font();
    f.setBold(key);
    item->setFont(f);
}

// The schema as a prefix with its dot, or an empty string when it is blank or the connection's
// default in any letter case. With the default "public", a table in "PUBLIC" gets no prefix, while
// one in "sales" gets the quoted name and a dot.
QString TktSQLBuildTable::GetSchema() const
{
    const QString schema = FTableSchema.trimmed();
    const QString defaultSchema = FOwner->Database() ? FOwner->Database()->Param(QStringLiteral("MetaDefSchema")) : QString();
    if (schema.isEmpty() || schema.compare(defaultSchema, Qt::CaseInsensitive) == 0)
        return QString();
    return QuoteCatalogName(schema) + u'.';
}

// The prefix for this box's columns, for example "a." for the alias "a". Outside SELECT-like
// statements a box without an alias gives an empty prefix, so its columns are written bare.
QString TktSQLBuildTable::GetRefName() const
{
    if (!FOwner->IsSelectLike() && FAlias->text().isEmpty())
        return QString();
    return Alias() + u'.';
}

// FillTable keeps the outer parentheses in the table name of a sub-query, and they are what
// identifies it here.
bool TktSQLBuildTable::IsSubQuery() const
{
    return FTableName.startsWith(u'(') && FTableName.endsWith(u')');
}

// Runs at each change of the alias text, so every keystroke is a rename from the name before it.
// Typing "ab" over "a" calls RenameAlias with "a" and "ab"; emptying the box renames to the quoted
// table name, since Alias falls back to it.
void TktSQLBuildTable::AliasChanged()
{
    const QString alias = Alias();
    if (alias == FPrevAliasName)
        return;
    // FSQLDesign means the designer itself is setting the alias, so grid and editor must not be
    // rewritten.
    if (!FOwner->FSQLDesign && FOwner->Grid() && !FPrevAliasName.isEmpty()) {
        FOwner->RenameAlias(FPrevAliasName, alias);
        FOwner->DesignToSQL();
    }
    // Recorded even when nothing was renamed, so the next change starts from the name now in
    // force.
    FPrevAliasName = alias;
}

bool TktSQLBuildTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FAlias) {
        // Takes the present name as the starting point of the coming edit. The event still goes on
        // to the alias box, since the base class's answer is returned.
        if (event->type() == QEvent::FocusIn)
            FPrevAliasName = Alias();
        else if (event->type() == QEvent::MouseButtonPress)
            FOwner->SetSelected(this);
    }
    return QFrame::eventFilter(watched, event);
}

// The frame's right and bottom edges resize the box; the rest of it moves it.
constexpr int kSizingEdge = 6;

void TktSQLBuildTable::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint p = e->position().toPoint();
    // In a box 120 pixels wide, a press at x = 114 or beyond starts sizing. Sizing is handled in
    // this class and never enters the designer's dsMoving state.
    FSizing = p.x() >= width() - kSizingEdge || p.y() >= height() - kSizingEdge;
    FSizeStart = e->globalPosition().toPoint();
    if (FSizing)
        FOwner->SetSelected(this);
    else
        FOwner->DesignMouseDown(this, FOwner->viewport()->mapFromGlobal(e->globalPosition().toPoint()));
}

void TktSQLBuildTable::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    // Without the left button the move merely chooses the pointer. Its shape is more than
    // decoration: during sizing it tells which directions may change.
    if (!(e->buttons() & Qt::LeftButton)) {
        const bool right = p.x() >= width() - kSizingEdge, bottom = p.y() >= height() - kSizingEdge;
        setCursor(right && bottom ? Qt::SizeFDiagCursor : right ? Qt::SizeHorCursor : bottom ? Qt::SizeVerCursor
                                                                                            : Qt::ArrowCursor);
        return;
    }
    if (FSizing) {
        const QPoint delta = e->globalPosition().toPoint() - FSizeStart;
        // The start is moved along with the pointer, so each delta covers one event and not the
        // whole drag.
        FSizeStart = e->globalPosition().toPoint();
        // A vertical pointer freezes the width and a horizontal one the height. The lower limits
        // keep 60 pixels of width and some 16 pixels of list below header and alias box.
        resize(std::max(60, width() + (cursor().shape() == Qt::SizeVerCursor ? 0 : delta.x())),
               std::max(FHeaderPanel->height() + FAlias->height() + 16,
                        height() + (cursor().shape() == Qt::SizeHorCursor ? 0 : delta.y())));
        return;
    }
    FOwner->DesignMouseMove(FOwner->viewport()->mapFromGlobal(e->globalPosition().toPoint()));
}

void TktSQLBuildTable::mouseReleaseEvent(QMouseEvent *)
{
    // Ends both kinds of drag, since the release does not tell which one was running.
    FSizing = false;
    FOwner->DesignMouseUp();
}

void TktSQLBuildTable::moveEvent(QMoveEvent *e)
{
    // Joins are drawn on the canvas from the boxes' geometry, so a move has to repaint it, whether
    // it came from the mouse or from code.
    QFrame::moveEvent(e);
    FOwner->BackGround()->update();
}

void TktSQLBuildTable::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    FOwner->BackGround()->update();
}

// ---------------------------------------------------------------- joins

TktSQLBuildConnect::TktSQLBuildConnect(TktSQLDesigner *AOwner, TktSQLBuildTable *Table1, TktSQLBuildTable *Table2,
                                       const QString &Column1, const QString &Column2)
    : FOwner(AOwner), FFromTable(Table1), FToTable(Table2), FFromColumn(Column1), FToColumn(Column2)
{
    // Creating a join is enough to add it to the design: it enters itself in FConnects, and its
    // destructor takes it out again. The designer frees the ones that remain.
    FOwner->FConnects.append(this);
}

TktSQLBuildConnect::~TktSQLBuildConnect()
{
    FOwner->FConnects.removeOne(this);
}

// Works out the four points of the line: the edge of the first box, a short stub out of it, a stub
// before the second box and that box's edge. PaintConnects calls this at each painting, and
// HitTest relies on the points left behind.
void TktSQLBuildConnect::CalcLines()
{
    // The height of a column's row, kept inside the list when it is scrolled away.
    const auto rowY = [](TktSQLBuildTable *box, const QString &column, int &y) {
        const QStringList columns = box->Columns();
        const int index = int(columns.indexOf(column));
        // A column the box does not list keeps the height from the previous calculation.
        if (index < 0)
            return;
        TListBoxEx *list = box->ItemList();
        const QRect r = list->visualItemRect(list->item(index));
        const int height = list->viewport()->height();
        // In a list 80 pixels high, a row reaching from 100 to 116 has both ends clamped to 80, so
        // its line leaves at the list's lower edge; a row scrolled off the top ends at 0.
        const int top = std::clamp(r.top(), 0, height);
        const int bottom = std::clamp(r.bottom() + 1, 0, height);
        // The list lies inside the frame below header and alias box, so its offset within the box
        // is added to the box's place on the canvas.
        const QPoint listTop = list->viewport()->mapTo(box, QPoint(0, 0));
        y = box->y() + listTop.y() + top + (bottom - top) / 2 + 4;
    };
    int y0 = FLines[0].y(), y3 = FLines[3].y();
    rowY(FFromTable, FFromColumn, y0);
    rowY(FToTable, FToColumn, y3);
    int x0, x3, x1, x2;
    // The line leaves on the sides that face each other, judged by the left edges. A first box at
    // x = 16, 120 wide, and a second at 300 give the x values 136, 152, 284 and 300; with the
    // boxes exchanged the same values come in reverse.
    if (FFromTable->x() <= FToTable->x()) {
        x0 = FFromTable->x() + FFromTable->width();
        x3 = FToTable->x();
        x1 = x0 + 16;
        x2 = x3 - 16;
    } else {
        x0 = FFromTable->x();
        x3 = FToTable->x() + FToTable->width();
        x1 = x0 - 16;
        x2 = x3 + 16;
    }
    FLines = {QPoint(x0, y0), QPoint(x1, y0), QPoint(x2, y3), QPoint(x3, y3)};
}

// Tests a canvas point against the three pieces of the line, using the points of the last
// CalcLines call.
bool TktSQLBuildConnect::HitTest(QPoint p) const
{
    for (int i = 0; i < 3; ++i) {
        const qint32 dx = FLines[i + 1].x() - FLines[i].x();
        const qint32 dy = FLines[i + 1].y() - FLines[i].y();
        // Approximates the piece's length without a square root: the longer side plus half the
        // shorter, so 30 by 40 gives 55 where the exact value is 50.
        const qint32 length = std::max(std::abs(dx), std::abs(dy)) + std::min(std::abs(dx), std::abs(dy)) / 2;
        // The cross product equals the point's distance from the line times the piece's length, so
        // comparing it with the length asks for a distance below about one pixel. For a piece from
        // (136, 50) to (152, 50), a point at y = 50 gives 0 and hits; y = 51 gives 16, which is
        // not below 16.
        const qint32 cross = (FLines[i].x() - p.x()) * dy - (FLines[i].y() - p.y()) * dx;
        if (std::abs(cross) < length)
            return true;
    }
    return false;
}

bool TktSQLBuildConnect::HitTest() const
{
    // The same test for the mouse pointer's present place, brought from the screen to the viewport
    // and then to the canvas.
    return HitTest(FOwner->ClientToDesign(FOwner->viewport()->mapFromGlobal(QCursor::pos())));
}

// The text in the middle of the line: the operator, with "(+)" on one side for an outer join. It
// is written as the boxes stand on the canvas, so dragging one past the other changes it.
QString TktSQLBuildConnect::Label() const
{
    const bool fromRight = FFromTable->x() > FToTable->x();
    TktSQLBuildConnectType type = FConnectType;
    // Read from the left box to the right one.
    if (fromRight) {
        // Exchanging the sides turns "a > b" into "b < a"; equality and inequality stay as they
        // are.
        static const TktSQLBuildConnectType mirrored[] = {ctEQ, ctLT, ctLE, ctGT, ctGE, ctNE};
        type = mirrored[type];
    }
    const QString symbol = QString::fromLatin1(kOperatorSymbols[type]);
    const QString mark = QStringLiteral("(+)");
    const QString blank = QStringLiteral(" ");
    if (FJoinType == jtInner)
        return blank + symbol + blank;
    // A left outer join marks the side of the second table. With the first box on the left, ">"
    // gives " >(+)"; with the first box on the right the operator is mirrored and the mark moves,
    // giving "(+)< ". Other outer types mark the side of the first table.
    const bool markRight = (FJoinType == jtLeftOuter) != fromRight;
    return markRight ? blank + symbol + mark : mark + symbol + blank;
}

// ---------------------------------------------------------------- designer

TktSQLDesigner::TktSQLDesigner(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("SQLDesign"));
    // The empty first entry lets the user take a choice back; the group list below begins the same
    // way.
    FPickSortType = {QString(), QStringLiteral("昇順"), QStringLiteral("降順")};
    FPickGroupType = {QString(), QStringLiteral("GROUP BY"), QStringLiteral("HAVING"), QStringLiteral("AVG"),
                      QStringLiteral("COUNT"), QStringLiteral("MAX"), QStringLiteral("MIN"), QStringLiteral("STDDEV"),
                      QStringLiteral("STDDEV_POP"), QStringLiteral("STDDEV_SAMP"), QStringLiteral("SUM"),
                      QStringLiteral("VAR_POP"), QStringLiteral("VAR_SAMP"), QStringLiteral("VARIANCE")};
    FBackGround = new TktGraphicControl(this);
    FBackGround->OnPaint = [this](QPainter &canvas, const QRect &clip) { PaintConnects(canvas, clip); };
    FBackGround->resize(kCanvasSize, kCanvasSize);
    setWidget(FBackGround);
    // The scroll area must not stretch the canvas to its own size: FitCanvas decides how large it
    // is.
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(32);
    verticalScrollBar()->setSingleStep(32);
    setMouseTracking(true);
}

TktSQLDesigner::~TktSQLDesigner()
{
    // Must be done here, while FTables and FConnects still exist: the boxes' destructors use them,
    // and the base class would delete the boxes only after these members are gone.
    FDestroying = true;
    Clear();
}

void TktSQLDesigner::SetDatabase(TDBConnection *value)
{
    FDatabase = value;
    // Another connection may lead to another kind of server, so the next FillTable asks again.
    FServerKnown = false;
}

// Sets up the grid as the list of the statement's columns and hooks its events to the designer. A
// null grid just drops the reference.
void TktSQLDesigner::SetGrid(TktStringGrid *value)
{
    FGrid = value;
    FGridViewport = nullptr;
    if (!FGrid)
        return;
    FGrid->SetColCount(dgColCount);
    // Row 0 holds the headings and the last row stays blank for the next entry, so two rows are
    // the smallest grid.
    FGrid->SetRowCount(2);
    FGrid->SetFixedCols(0);
    FGrid->SetFixedRows(1);
    FGrid->SetEditStyles(dgItem, gePickList);
    FGrid->SetEditStyles(dgShow, IsSelectLike() ? geCheckBox : geViewCheckBox);
    FGrid->SetEditStyles(dgSort, geDropList);
    FGrid->SetEditStyles(dgGroup, geDropList);
    // Entering the grid reads the editor first, so the user edits rows that match the present
    // text.
    FGrid->OnEnter = [this](QObject *) { SQLToDesign(); };
    FGrid->OnSelectCell = [this](TktStringGrid *, int ACol, int ARow, bool &) { GridSelectCell(ACol, ARow); };
    FGrid->OnSetEditText = [this](TktStringGrid *, int ACol, int ARow, const QString &) { GridSetEditText(ACol, ARow); };
    FGrid->OnGetPickListitems = [this](TktStringGrid *, int ACol, int, QStringList &Items) { GridPickList(ACol, Items); };
    FGrid->OnDrawCell = [this](TktStringGrid *, QPainter *Canvas, int ACol, int ARow, const QRect &Rect, QStyle::State) {
        GridDrawCell(Canvas, ACol, ARow, Rect);
    };
    FGridViewport = FGrid->viewport();
    FGridViewport->setAcceptDrops(true);
    // Drops arrive at the viewport and not at the grid, so it is the viewport that eventFilter
    // watches.
    FGridViewport->installEventFilter(this);
    // Sets the state against which GridSetEditText later asks IsChanged.
    FGrid->Save();
}

void TktSQLDesigner::SetSQLText(TktMemo *value)
{
    FSQLText = value;
}

void TktSQLDesigner::SetSelected(TktSQLBuildTable *value)
{
    // A null value always passes through, so the headers are repainted even when nothing was
    // selected before.
    if (value == FSelected && value)
        return;
    FSelected = value;
    for (TktSQLBuildTable *box : std::as_const(FTables)) {
        QPalette p = box->HeaderPanel()->palette();
        const bool selected = box == FSelected;
        p.setColor(QPalette::Window, selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Button));
        p.setColor(QPalette::WindowText, selected ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
        box->HeaderPanel()->setPalette(p);
    }
}

// Changing the type empties the design, the grid and the editor, unless a synchronisation is
// running: that one fills them itself and needs just the new type.
void TktSQLDesigner::SetSQLType(TktSQLType value)
{
    if (value != FSQLType) {
        FSQLType = value;
        if (!FSQLDesign) {
            FSQLDesign = true;
            // The guard lowers the flag on every way out, an exception included; left raised, it
            // would stop later edits from reaching the editor.
            const auto done = qScopeGuard([this] { FSQLDesign = false; });
            Clear();
            if (FGrid)
                FGrid->Clear();
            if (FSQLText)
                FSQLText->SetText(QString());
            // Marked after the text was emptied, so that UpdateStale takes the empty text as the
            // one the design belongs to.
            FSaveSQL.Mark(FSQLText);
        }
    }
    // Done even when the type is unchanged, so alias boxes and grid headings always follow the
    // present type.
    for (TktSQLBuildTable *box : std::as_const(FTables))
        box->AliasEdit()->setEnabled(IsSelectLike());
    if (FGrid) {
        // One grid column serves two purposes: the alias of a selected column, or the value to
        // write in the other statements.
        FGrid->SetCells(dgAlias, 0, IsSelectLike() ? QStringLiteral("別名") : QStringLiteral("値"));
        FGrid->SetEditStyles(dgShow, IsSelectLike() ? geCheckBox : geViewCheckBox);
    }
}

// Frees joins before boxes. Each destructor removes its object from the list, which is what ends
// the two loops.
void TktSQLDesigner::Clear()
{
    SetSelected(nullptr);
    while (!FConnects.isEmpty())
        delete FConnects.first();
    // Raised so that the boxes leave grid and editor alone. The old value is put back and not
    // simply false, because the designer's destructor calls this with the flag already raised.
    const bool destroying = FDestroying;
    FDestroying = true;
    while (!FTables.isEmpty())
        delete FTables.first();
    FDestroying = destroying;
    FBackGround->update();
}

// Finds the first alias no box uses: a to z, then aa to az, then aaa and so on. Boxes without an
// alias take part with their quoted table name.
QString TktSQLDesigner::NextAlias() const
{
    QString alias = QStringLiteral("a");
    const auto taken = [this](const QString &a) {
        for (const TktSQLBuildTable *box : FTables)
            if (box->Alias() == a)
                return true;
        return false;
    };
    while (taken(alias)) {
        if (alias.back() == u'z') {
            alias.back() = u'a';
            alias += u'a';
        } else {
            alias.back() = QChar(alias.back().unicode() + 1);
        }
    }
    return alias;
}

TktSQLBuildTable *TktSQLDesigner::AddTable(const QString &ATableName)
{
    // Outside SELECT-like statements a box starts without an alias, so its columns are written
    // without a prefix.
    return AddTable(ATableName, IsSelectLike() ? NextAlias() : QString());
}

TktSQLBuildTable *TktSQLDesigner::AddTable(const QString &ATableName, const QString &AAlias)
{
    auto *box = new TktSQLBuildTable(this);
    const bool design = FSQLDesign;
    // Keeps AliasChanged from renaming in the grid and rewriting the SQL for an alias that the
    // program sets. The earlier value returns afterwards, since a synchronisation may be the
    // caller.
    FSQLDesign = true;
    box->SetAlias(AAlias);
    FSQLDesign = design;
    // The first free place on a grid of 150 by 176 pixels, row by row.
    QRect r = box->geometry();
    // The new box is already in FTables, entered by its constructor, and must not be compared with
    // itself.
    const auto overlaps = [&](const QRect &rect) {
        for (const TktSQLBuildTable *other : std::as_const(FTables))
            if (other != box && rect.intersects(other->geometry()))
                return true;
        return false;
    };
    // In a designer 400 pixels wide the places tried have their left edge at 16, 166 and 316; 466
    // lies beyond the width, so the search goes on at 16 one row lower, at top 192.
    while (overlaps(r)) {
        r.moveLeft(r.left() + 150);
        if (r.left() > width())
            r.moveTopLeft(QPoint(16, r.top() + 176));
    }
    box->setGeometry(r);
    FitCanvas();
    // FillTable sets the name as well as the columns, so without a connection the box has neither.
    if (FDatabase)
        FillTable(box, ATableName.trimmed());
    return box;
}

void TktSQLDesigner::DetectServer()
{
    if (FServerKnown || !FDatabase)
        return;
    // Set before the question is asked, so a failed read is not repeated for each further box.
    FServerKnown = true;
    try {
        const TDBConnection::TOwnReads own(FDatabase);
        const QString version = FDatabase->ExecSQLScalar(QStringLiteral("SELECT version()")).toString();
        // Besides the join notation, this flag decides whether FillTable looks for synonyms.
        FOuterJoinMarks = version.toLower().contains(QStringLiteral("enterprisedb"));
    } catch (const std::exception &) {
        // Without the version the server is taken for PostgreSQL.
    }
}

// Names the box and fills its list from one of three sources: a trial run of the sub-query, the
// columns fetched ahead by PrefetchColumns, or a catalog query for this table alone.
void TktSQLDesigner::FillTable(TktSQLBuildTable *box, const QString &name)
{
    DetectServer();
    const bool star = IsSelectLike();
    if (name.startsWith(u'(') && name.endsWith(u')')) {
        box->SetTableName(name);
        if (star)
            box->AddColumn(kStar, false);
        try {
            // The program's own reads: they begin no transaction of the user's and leave
            // nothing in one, a read the server refuses neither.
            const TDBConnection::TOwnReads own(FDatabase);
            // Read from outside, so that the sub-query's own LIMIT, OFFSET or locking
            // clause stays where it is; its lines may end in a comment.
            TDBQuery query(FDatabase);
            query.SetParamCreate(false);
            // Cuts off the outer parentheses, so "(SELECT 1)" gives "SELECT 1" inside the new
            // ones. LIMIT 0 brings the column names without any rows.
            query.SetSQL(QStringLiteral("SELECT * FROM (\n") + name.mid(1, name.size() - 2)
                         + QStringLiteral("\n) AS sub LIMIT 0"));
            query.Open();
            for (const QString &field : query.FieldNames())
                box->AddColumn(field, false);
        } catch (const std::exception &e) {
            // A sub-query the server refuses still gives its box; the user learns why it
            // has no columns.
            ShowMessageBox(ExceptionMessage(e), MB_OK | MB_ICONWARNING);
        }
        return;
    }
    QString schema, table;
    SplitTableName(name, schema, table);
    box->SetTableName(table);
    box->SetTableSchema(schema);
    if (star)
        box->AddColumn(kStar, false);
    // The key is the schema and table after unquoting, the same form SplitTableName gives
    // PrefetchColumns. A name that was not found there, such as a synonym, goes on to the query
    // below.
    if (const auto cached = FColumnCache.constFind({schema, table}); cached != FColumnCache.cend()) {
        for (const auto &column : *cached)
            box->AddColumn(column.first, column.second);
        return;
    }
    // Errors of the catalog reads go to the caller, unlike those of a sub-query above.
    const TDBConnection::TOwnReads own(FDatabase);
    TDBQuery columns(FDatabase);
    columns.SetSQL(QString::fromLatin1(kColumnQuery));
    columns.ParamByName(QStringLiteral("NAME")).SetAsString(table);
    columns.ParamByName(QStringLiteral("SCHEMANM")).SetAsString(schema);
    columns.Open();
    if (columns.IsEmpty() && FOuterJoinMarks) {
        TDBQuery synonym(FDatabase);
        synonym.SetSQL(QString::fromLatin1(kSynonymQuery));
        // The table's own schema is asked before public, and the first hit wins. The synonym's
        // target replaces just the local names for the second column query; the box keeps the name
        // it was given.
        for (const QString &owner : {schema, QStringLiteral("public")}) {
            synonym.Close();
            synonym.ParamByName(QStringLiteral("AOWNER")).SetAsString(owner);
            synonym.ParamByName(QStringLiteral("ANAME")).SetAsString(table);
            synonym.Open();
            if (!synonym.IsEmpty()) {
                table = synonym.Fields(0)->AsString();
                schema = synonym.Fields(1)->AsString();
                break;
            }
        }
        columns.Close();
        columns.ParamByName(QStringLiteral("NAME")).SetAsString(table);
        columns.ParamByName(QStringLiteral("SCHEMANM")).SetAsString(schema);
        columns.Open();
    }
    // Spares the list a repaint for each column of a wide table.
    box->ItemList()->setUpdatesEnabled(false);
    for (columns.First(); !columns.Eof(); columns.Next()) {
        box->AddColumn(columns.Fields(0)->AsString(), columns.Fields(1)->AsBoolean());
    }
    box->ItemList()->setUpdatesEnabled(true);
}

void TktSQLDesigner::SplitTableName(const QString &Name, QString &Schema, QString &Table) const
{
    // Split where a dot stands outside quotes: a name may hold dots of its own.
    const QStringList parts = SplitNameParts(Name);
    // The default applies to a bare name. Of several parts the last is the table and the one
    // before it the schema, so "db.sales.orders" gives "sales" and "orders".
    Schema = FDatabase ? FDatabase->Param(QStringLiteral("MetaDefSchema")) : QString();
    Table = UnquoteIdent(parts.last());
    if (parts.size() > 1)
        Schema = UnquoteIdent(parts.at(parts.size() - 2));
}

// Fetches the columns of many tables in one round trip, so that the FillTable calls that follow
// need none of their own.
void TktSQLDesigner::PrefetchColumns(const QStringList &Names)
{
    const TDBConnection::TOwnReads own(FDatabase);
    // The cache holds the tables of the latest call alone, so a table altered since the previous
    // one is read afresh.
    FColumnCache.clear();
    QStringList pairs;
    for (const QString &name : Names) {
        // A sub-query has no columns in the catalog; FillTable runs it instead.
        if (name.startsWith(u'('))
            continue;
        QString schema, table;
        SplitTableName(name, schema, table);
        pairs.append(u'(' + QuoteLiteral(schema) + u',' + QuoteLiteral(table) + u')');
    }
    if (pairs.isEmpty())
        return;
    TDBQuery query(FDatabase);
    query.SetParamCreate(false);
    QString sql = QString::fromLatin1(kColumnQuery);
    // Both replacements look for the exact text of kColumnQuery, blanks included. A change to its
    // spacing must be repeated here, or the query keeps its single-table form.
    sql.replace(QStringLiteral("SELECT  AT.attname,"), QStringLiteral("SELECT  NS.nspname, CL.relname, AT.attname,"));
    sql.replace(QStringLiteral("CL.relname      = :NAME AND     NS.nspname      = :SCHEMANM"),
                QStringLiteral("(NS.nspname, CL.relname) IN (VALUES ") + pairs.join(u',') + u')');
    query.SetSQL(sql);
    query.Open();
    // Schema and table now stand in fields 0 and 1, with the column and its key flag after them.
    // The query's ORDER BY brings a table's columns in their own order, and appending keeps it.
    for (; !query.Eof(); query.Next())
        FColumnCache[{query.Fields(0)->AsString(), query.Fields(1)->AsString()}].append(
            {query.Fields(2)->AsString(), query.Fields(3)->AsBoolean()});
}

// Makes the canvas cover the viewport, the minimum size and each box with a margin of 16 pixels: a
// right edge at 1100 gives a width of 1116. It shrinks again when the outermost box comes back.
void TktSQLDesigner::FitCanvas()
{
    int w = std::max(kCanvasSize, viewport()->width()), h = std::max(kCanvasSize, viewport()->height());
    for (const TktSQLBuildTable *box : std::as_const(FTables)) {
        w = std::max(w, box->geometry().right() + 16);
        h = std::max(h, box->geometry().bottom() + 16);
    }
    if (FBackGround->size() != QSize(w, h))
        FBackGround->resize(w, h);
}

void TktSQLDesigner::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    FitCanvas();
}

// Which grid columns make sense for the statement type: a DELETE takes no values, an INSERT no
// conditions, and show, sort, priority and group belong to SELECT-like statements. Columns refused
// here are drawn grey by GridDrawCell.
bool TktSQLDesigner::ColumnEditable(int ACol) const
{
    switch (ACol) {
    case dgItem: return true;
    case dgAlias: return FSQLType != sqltDelete && FSQLType != sqltNone;
    case dgShow: return IsSelectLike();
    case dgSort: case dgPriority: case dgGroup: return IsSelectLike();
    case dgCondition: return FSQLType != sqltInsert && FSQLType != sqltNone;
    default: return false;
    }
}

void TktSQLDesigner::AddSelectedColumns(TktSQLBuildTable *Box, bool resetAll)
{
    if (FSQLDesign || !FGrid)
        return;
    const QList<QListWidgetItem *> selected = Box->ItemList()->selectedItems();
    if (selected.isEmpty())
        return;
    QList<int> rows;
    for (QListWidgetItem *item : selected)
        rows.append(Box->ItemList()->row(item));
    // The selection may come in the order of the clicks; sorted, the columns enter the grid as the
    // box lists them.
    std::sort(rows.begin(), rows.end());
    for (const int r : rows) {
        const QString column = Box->ItemList()->item(r)->text();
        // The blank last row takes the column, and a new blank one is added below. In a fresh grid
        // of two rows, row 1 is filled and the count becomes 3.
        const int last = FGrid->RowCount() - 1;
        FGrid->SetCells(dgItem, last, Box->GetRefName() + (column == kStar ? kStar : QuoteCatalogName(column)));
        FGrid->SetCells(dgAlias, last, QString());
        FGrid->SetCells(dgShow, last, IsSelectLike() ? QStringLiteral("1") : QString());
        FGrid->SetCells(dgPriority, last, QString());
        FGrid->SetCells(dgCondition, last, QString());
        if (resetAll) {
            FGrid->SetCells(dgSort, last, QString());
            FGrid->SetCells(dgGroup, last, QString());
        }
        FGrid->SetRowCount(last + 2);
    }
    // Called once after the loop, so several columns cost one rewriting of the SQL.
    DesignToSQL();
}

// Tells whether two rows can be joined: they must be real columns of two different boxes. An
// invalid row such as -1 yields no item and is refused as well.
bool TktSQLDesigner::ColumnDragOver(TktSQLBuildTable *Source, int SourceRow, TktSQLBuildTable *Target, int TargetRow) const
{
    if (!Source || !Target || Source == Target)
        return false;
    const QListWidgetItem *from = Source->ItemList()->item(SourceRow);
    const QListWidgetItem *to = Target->ItemList()->item(TargetRow);
    return from && to && from->text() != kStar && to->text() != kStar;
}

void TktSQLDesigner::ColumnDragDrop(TktSQLBuildTable *Source, int SourceRow, TktSQLBuildTable *Target, int TargetRow)
{
    if (!ColumnDragOver(Source, SourceRow, Target, TargetRow))
        return;
    // The join enters itself in FConnects, so no pointer has to be kept here.
    new TktSQLBuildConnect(this, Source, Target, Source->ItemList()->item(SourceRow)->text(),
                           Target->ItemList()->item(TargetRow)->text());
    FBackGround->update();
    DesignToSQL();
}

// Changes the qualifier in the item and condition cells, the two that may name a box. Cells whose
// text stays the same are not written.
void TktSQLDesigner::RenameAlias(const QString &OldAlias, const QString &NewAlias)
{
    for (int r = 1; r < FGrid->RowCount(); ++r)
        for (const int c : {int(dgItem), int(dgCondition)}) {
            const QString text = FGrid->Cells(c, r);
            const QString renamed = RenameQualifier(text, OldAlias, NewAlias);
            if (renamed != text)
                FGrid->SetCells(c, r, renamed);
        }
}

// Drops the grid rows that depend on a box being removed. In SELECT-like statements those are the
// items beginning with its alias and a dot; in the others all rows but the blank last one go.
void TktSQLDesigner::RemoveBoxRows(TktSQLBuildTable *Box)
{
    if (!FGrid)
        return;
    const QString prefix = Box->Alias() + u'.';
    // From the bottom up, so a deleted row does not shift those still to be looked at.
    for (int r = FGrid->RowCount() - 1; r >= 1; --r) {
        if (IsSelectLike()) {
            if (FGrid->Cells(dgItem, r).trimmed().startsWith(prefix))
                FGrid->DeleteRow(r);
        } else if (r < FGrid->RowCount() - 1) {
            FGrid->DeleteRow(r);
        }
    }
    if (FGrid->RowCount() < 2)
        FGrid->SetRowCount(2);
}

void TktSQLDesigner::GridSelectCell(int ACol, int ARow)
{
    if (ARow < 1)
        return;
    // The show column is switched as a check box and must not open a text editor, even where it
    // can be changed.
    const bool editable = ColumnEditable(ACol) && ACol != dgShow;
    TGridOptions options = FGrid->Options();
    if (editable)
        options |= goEditing;
    else
        options &= ~TGridOptions(goEditing);
    if (options != FGrid->Options()) {
        // An editor still open from the previous cell is closed before editing is switched off.
        if (!editable)
            FGrid->SetEditorMode(false);
        FGrid->SetOptions(options);
    }
}

// Carries a user's edit into the SQL. Cells written by a synchronisation and calls without a real
// change stop at the first test.
void TktSQLDesigner::GridSetEditText(int ACol, int ARow)
{
    if (FSQLDesign || !FGrid->IsChanged())
        return;
    // Sort direction and priority make sense only together, so emptying one empties the other.
    if (ACol == dgSort && FGrid->Cells(dgSort, ARow).isEmpty())
        FGrid->SetCells(dgPriority, ARow, QString());
    else if (ACol == dgPriority && FGrid->Cells(dgPriority, ARow).isEmpty())
        FGrid->SetCells(dgSort, ARow, QString());
    // An entry in the blank last row turns it into a real one, so a new blank row follows. A
    // column entered this way is shown by default, unless the show cell itself was just edited.
    if (ARow == FGrid->RowCount() - 1
        && (!FGrid->Cells(dgItem, ARow).isEmpty() || !FGrid->Cells(dgAlias, ARow).isEmpty())) {
        FGrid->SetRowCount(FGrid->RowCount() + 1);
        if (ACol != dgShow && IsSelectLike())
            FGrid->SetCells(dgShow, ARow, QStringLiteral("1"));
    }
    DesignToSQL();
    // The present cells become the new state to compare with, so the same edit is not taken for a
    // change again.
    FGrid->Save();
}

void TktSQLDesigner::GridPickList(int ACol, QStringList &Items) const
{
    if (ACol == dgItem) {
        // Offers the columns of all boxes in the form AddSelectedColumns writes, so a picked item
        // and a dropped one look the same.
        for (const TktSQLBuildTable *box : FTables)
            for (const QString &column : box->Columns())
                Items.append(box->GetRefName() + (column == kStar ? kStar : QuoteCatalogName(column)));
    } else if (ACol == dgSort) {
        Items = FPickSortType;
    } else if (ACol == dgGroup) {
        Items = FPickGroupType;
    }
}

// Paints over the cells the statement type does not use. Headings and editable cells keep the
// grid's own drawing.
void TktSQLDesigner::GridDrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect)
{
    if (ARow < 1 || ColumnEditable(ACol))
        return;
    Canvas->fillRect(Rect, palette().button());
    if (ACol == dgShow) {
        FGrid->DrawCheck(Canvas, ACol, ARow, Rect, false);
    } else {
        Canvas->setPen(palette().color(QPalette::WindowText));
        DrawCellLine(*Canvas, Rect, FGrid->Cells(ACol, ARow));
    }
}

bool TktSQLDesigner::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport is compared as it was kept: while the grid is being destroyed its
    // viewport still sends events, and the grid is no grid any more.
    if (watched == FGridViewport && !FGridViewport.isNull() && !FGrid.isNull()) {
        // A drop on the grid takes the source list's selection and not the dragged row, so a list
        // with nothing selected counts as no source.
        const auto source = [&](QDropEvent *e) -> TktSQLBuildTable * {
            auto *list = qobject_cast<TListBoxEx *>(e->source());
            return list && !list->selectedItems().isEmpty() ? list->Box() : nullptr;
        };
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *e = static_cast<QDropEvent *>(event);
            if (source(e))
                e->acceptProposedAction();
            else
                e->ignore();
            // Returning true keeps the grid from answering the drag in its own way.
            return true;
        }
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            if (TktSQLBuildTable *box = source(e)) {
                e->acceptProposedAction();
                AddSelectedColumns(box, true);
            }
            return true;
        }
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

// ---------------------------------------------------------------- canvas and mouse

QPoint TktSQLDesigner::ClientToDesign(QPoint ClientPos) const
{
    // With the canvas scrolled 200 pixels to the right, viewport point (50, 30) is canvas point
    // (250, 30).
    return ClientPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TktSQLDesigner::PaintConnects(QPainter &Canvas, const QRect &Clip)
{
    Canvas.fillRect(Clip, palette().button());
    Canvas.setPen(Qt::black);
    for (TktSQLBuildConnect *c : std::as_const(FConnects)) {
        // Calculated at each painting because boxes and lists may have moved; the hit tests use
        // the result until the next one.
        c->CalcLines();
        const auto &p = c->Lines();
        Canvas.drawPolyline(p.data(), 4);
        const QString label = c->Label();
        const QFontMetrics fm = Canvas.fontMetrics();
        // Centres the label on the middle piece: between x = 152 and 284, a label 20 pixels wide
        // starts at 152 + 66 - 10 = 208.
        const int left = p[1].x() + (p[2].x() - p[1].x()) / 2 - fm.horizontalAdvance(label) / 2;
        const int top = p[1].y() + (p[2].y() - p[1].y()) / 2 - fm.height() / 2;
        // Clears the line behind the label so that the text stays readable.
        Canvas.fillRect(QRect(left, top, fm.horizontalAdvance(label), fm.height()), palette().button());
        Canvas.drawText(QRect(left, top, fm.horizontalAdvance(label), fm.height()), Qt::AlignLeft | Qt::AlignTop, label);
    }
}

void TktSQLDesigner::DesignMouseDown(TktSQLBuildTable *Box, QPoint ClientPos)
{
    Box->raise();
    setFocus(Qt::MouseFocusReason);
    FState = dsMoving;
    SetSelected(Box);
    // Kept in viewport coordinates, like the points DesignMouseMove receives.
    FDragStartPos = ClientPos;
}

void TktSQLDesigner::DesignMouseMove(QPoint ClientPos)
{
    if (FState == dsMoving && FSelected) {
        // The box follows the pointer by the distance since the last event and stops at the
        // canvas's left and upper edges.
        FSelected->move(std::max(0, FSelected->x() + ClientPos.x() - FDragStartPos.x()),
                        std::max(0, FSelected->y() + ClientPos.y() - FDragStartPos.y()));
        FDragStartPos = ClientPos;
        FitCanvas();
        if (!FConnects.isEmpty())
            FBackGround->update();
        return;
    }
    // With no box being moved, the pointer shows whether a double click here would reach a join.
    const QPoint p = ClientToDesign(ClientPos);
    const bool onLine = std::any_of(FConnects.cbegin(), FConnects.cend(),
                                    [&](const TktSQLBuildConnect *c) { return c->HitTest(p); });
    FBackGround->setCursor(onLine ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TktSQLDesigner::DesignMouseUp()
{
    FState = dsNormal;
}

// Hands the first join under the pointer to OnConnectDblClick. The loop is left right after the
// call, so a handler that deletes the join does not disturb it.
void TktSQLDesigner::DesignDblClick(QPoint ClientPos)
{
    if (!OnConnectDblClick)
        return;
    const QPoint p = ClientToDesign(ClientPos);
    for (TktSQLBuildConnect *c : std::as_const(FConnects))
        if (c->HitTest(p)) {
            OnConnectDblClick(this, c);
            return;
        }
}

void TktSQLDesigner::focusInEvent(QFocusEvent *e)
{
    QScrollArea::focusInEvent(e);
    // The editor may have changed while the focus was elsewhere, so the design is read from it
    // again.
    SQLToDesign();
}

// Greys out the boxes while the editor holds a text the design was not made from, and enables them
// again when the two agree.
void TktSQLDesigner::UpdateStale()
{
    if (FDestroying || !FSQLText)
        return;
    const bool current = !FForeignText && FSaveSQL.Unchanged(FSQLText);
    for (TktSQLBuildTable *box : std::as_const(FTables)) {
        // Qt takes the focus from a widget that is disabled, so the box the user is working in is
        // passed over.
        QWidget *focus = QApplication::focusWidget();
        if (focus && (focus == box || box->isAncestorOf(focus)))
            continue;
        box->setEnabled(current);
    }
}
