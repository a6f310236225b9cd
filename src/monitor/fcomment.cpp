// The comment check window's list, its drawing, the outputs and the jump to the source.
#include "monitor/fcomment.h"

#include "connection/fobject.h"
#include "connection/objlistitem.h"
#include "connection/objlistpos.h"
#include "connection/objlistrow.h"
#include "controls/cellmetrics.h"
#include "controls/ktgrid.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktcatalog.h"
#include "core/ktconst.h"
#include "core/ktsub.h"
#include "editor/edtprop.h"
#include "editor/ktmemo.h"
#include "monitor/commentscan.h"
#include "monitor/gridoutput.h"
#include "platform/db/dbquery.h"
#include "platform/errors.h"
#include "programs/fsource.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// The header, the widths and the order of the cells in AddRow follow this enum. colOid comes first
// so that ExcelTable can drop it by starting at colName.
enum { colOid, colName, colType, colArgs, colLine, colComment, colCount };

// Also a marker: DrawCommentCell recognises the row of a program without comments by this very
// text.
const QString kNoComment = u"（コメントはありません）"_s;

// The hidden values of a row, kept on its OID cell.
struct TRowInfo {
    // Name and type are kept here because the visible cells carry them on a program's first row
    // only.
    QString Name;
    int ObjType = 0;
    QString Schema;
    int StartState = csCode;
};

// The order of the values must match the list AddRow stores. A row without stored values, such as
// the blank one of an empty grid, gives the defaults.
TRowInfo rowInfo(const TktStringGrid *Grid, int Row)
{
    const QVariantList v = Grid->Objects(colOid, Row).toList();
    if (v.size() < 4)
        return {};
    return {v.at(0).toString(), v.at(1).toInt(), v.at(2).toString(), v.at(3).toInt()};
}

// The text of Item's column "引数", found by its caption.
QString argumentText(const QTreeWidgetItem *Item)
{
    const int column = ListColumnOf(Item->treeWidget(), u"引数"_s);
    // Sub-items are counted from the column after the first, hence the 1 taken off: column 3 is
    // sub-item 2. A missing column gives an empty text.
    return column > 0 ? ItemSubItem(Item, column - 1) : QString();
}

// The editor's tab setting kept within 2 to 8, so 1 becomes 2 and 12 becomes 8; without editor
// settings it is 8.
int tabWidth()
{
    const TktMemoProp *prop = SharedEditorProp();
    return prop && prop->Caret() ? qBound(2, prop->Caret()->TabSpaceCount(), 8) : 8;
}

} // namespace

TfrmComment::TfrmComment(TfrmObject *AOwner)
    : TfrmToolForm(AOwner, Title(), u"COMMENT"_s, 88)
{
    setObjectName(u"frmComment"_s);
    actRefresh->setToolTip(u"一覧の内容を最新の状態に更新します。"_s);
    actOutput = Named(new QAction(u"出力(&P)"_s, this), "actOutput");
    actOutput->setToolTip(u"表の結果を外部に出力します。"_s);
    actExcel = Named(new QAction(u"Excel出力(&E)"_s, this), "actExcel");
    actCopy = Named(new QAction(u"クリップボード出力(&C)"_s, this), "actCopy");
    tolCmd->addAction(actRefresh);
    tolCmd->widgetForAction(actRefresh)->setObjectName(u"btnRefresh"_s);
    btnOutput = AddOutputButton(actOutput, popOutput, {actExcel, actCopy});
    AddExitButton();
    ConnectGuarded(actExcel, &QAction::triggered, this, &TfrmComment::actExcelExecute);
    ConnectGuarded(actCopy, &QAction::triggered, this, &TfrmComment::actCopyExecute);

    lblDescription = Named(new QLabel(u"ソースからコメント行のみ抽出し一覧表示します。"
                                      "※不要なコメントの消し忘れや、コメント規約の確認などに使用することができます。"_s,
                                      this),
                           "lblDescription");
    lblDescription->setWordWrap(true);
    lblDescription->setContentsMargins(4, 4, 4, 4);
    layout()->addWidget(lblDescription);

    grdComment = Named(new TktStringGrid(this), "grdComment");
    grdComment->SetColCount(colCount);
    // The title row and one data row, which stays blank until AddRow fills it.
    grdComment->SetRowCount(2);
    grdComment->SetFixedRows(1);
    grdComment->SetFixedCols(0);
    grdComment->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing);
    grdComment->SetDefaultRowHeight(16);
    grdComment->SetHeader({u"OID"_s, u"プログラム名"_s, u"タイプ"_s, u"引数"_s, u"行番号"_s, u"コメント"_s});
    // Width 0 hides the OID column, whose cells the code still reads. The comment column has no
    // entry, since FormResize computes its width.
    const int widths[] = {0, 150, 100, 100, 50};
    for (int c = colOid; c < colComment; ++c)
        grdComment->SetColWidths(c, widths[c]);
    grdComment->OnDrawCell = [this](TktStringGrid *, QPainter *Canvas, int ACol, int ARow, const QRect &Rect,
                                    QStyle::State) {
        if (ACol == colComment && ARow >= grdComment->FixedRows())
            DrawCommentCell(Canvas, ARow, Rect);
    };
    layout()->addWidget(grdComment);
    // Lets eventFilter see when the grid itself gets a new size.
    grdComment->viewport()->installEventFilter(this);

    popComment = Named(new QMenu(this), "popComment");
    mnuSource = Named(new QAction(u"ソースを表示(&V)"_s, this), "mnuSource");
    popComment->addAction(mnuSource);
    ConnectGuarded(mnuSource, &QAction::triggered, this, &TfrmComment::mnuSourceClick);
    // Goes through the action, so a double click and the menu share the same guarded handler.
    connect(grdComment, &QAbstractItemView::doubleClicked, mnuSource, &QAction::trigger);
    grdComment->setContextMenuPolicy(Qt::CustomContextMenu);
    // The right button makes the cell under the mouse current, so the menu acts on its row.
    connect(grdComment, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        const QModelIndex index = grdComment->indexAt(Pos);
        // The model counts from the first cell that is not fixed, while FocusCell counts from the
        // grid's corner: with one title row, model row 0 is grid row 1.
        if (index.isValid())
            grdComment->FocusCell(index.column() + grdComment->FixedCols(), index.row() + grdComment->FixedRows());
        popComment->popup(grdComment->viewport()->mapToGlobal(Pos));
    });

    // The programs are those selected when the window opens.
    for (QTreeWidgetItem *item : AOwner->SelectedItems()) {
        const int code = ObjTypeFromName(ItemSubItem(item, siKind));
        if (code != otProcedure && code != otFunction && code != otPackage && code != otPackageBody
            && code != otAggregate)
            continue;
        TktObjectInfo info;
        info.nObjType = code;
        info.sName = item->text(0);
        info.sSchema = ItemSubItem(item, siSchema);
        // Overloaded routines share schema and name, so these need the OID and the arguments. The
        // other kinds keep nOid 0, which still gives their rows a filled OID cell.
        if (IsRoutine(TObjType(code))) {
            info.nOid = ItemSubItem(item, siOid).toUInt();
            info.sUniqueInfo = argumentText(item);
        }
        L_wProgramList.append(info);
    }
    // The window goes with its connection window.
    connect(AOwner, &QObject::destroyed, this, &TfrmToolForm::actExitExecute);
}

QString TfrmComment::Title()
{
    return u"コメントチェック - "_s;
}

// The window is shown before the first load. If that load fails, the error is reported and the
// window stays open, so the caller gets a window either way.
TfrmComment *TfrmComment::ShowWindow(TfrmObject *AOwner)
{
    auto *w = new TfrmComment(AOwner);
    w->SetOwnerForm(AOwner);
    w->CreateTaskButton();
    w->FormResize();
    w->Show();
    try {
        w->Reload(w);
    } catch (...) {
        ShowCurrentException();
    }
    return w;
}

void TfrmComment::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
}

void TfrmComment::LoadData()
{
    CheckComments();
}

// Writes the script of each listed program into memory, picks out its comment lines and adds a row
// for each. An empty program list returns before the grid is touched.
void TfrmComment::CheckComments()
{
    if (L_wProgramList.isEmpty())
        return;
    TfrmObject *conn = Connection();
    int state = csCode;
    grdComment->setUpdatesEnabled(false);
    // Turns painting on again even when writing a script throws.
    const auto shown = qScopeGuard([this] { grdComment->setUpdatesEnabled(true); });
    // The rows are blanked before the grid shrinks to one data row, because AddRow takes a blank
    // OID cell as the sign that this row is still free.
    for (int r = grdComment->FixedRows(); r < grdComment->RowCount(); ++r)
        grdComment->SetRows(r, QStringList(colCount, QString()));
    grdComment->SetRowCount(2);
    grdComment->SetObjects(colOid, 1, QVariant());
    for (const TktObjectInfo &program : std::as_const(L_wProgramList)) {
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        conn->OutputScript(program.nObjType, program.sSchema, program.sName, stream, QString(), QString(),
                           IsRoutine(TObjType(program.nObjType)) ? qint64(program.nOid) : -1, QString());
        // The script is UTF-16, two bytes to a character, so the byte count is halved. Text from
        // the first null character on is cut off below.
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(stream.data().constData()),
                                          stream.data().size() / 2);
        if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
            text.truncate(nul);
        bool first = true;
        for (const TCommentLine &line : CommentLines(text, state)) {
            AddRow(program, first, QString::number(line.Line), line.Text, line.StartState);
            first = false;
        }
        // Still true when the loop found no comment line. The dash instead of a line number later
        // makes mnuSourceClick open the source without jumping.
        if (first)
            AddRow(program, true, u"-"_s, kNoComment, csCode);
    }
}

// Fills the last row when it is blank, else appends one. After a clear the first call writes row
// 1; the second finds an OID there, grows the grid to three rows and writes row 2.
void TfrmComment::AddRow(const TktObjectInfo &Program, bool First, const QString &LineNo, const QString &Text,
                         int StartState)
{
    int row = grdComment->RowCount() - 1;
    if (!grdComment->Cells(colOid, row).isEmpty()) {
        ++row;
        grdComment->SetRowCount(row + 1);
    }
    // Name, type and arguments are shown once per program, but the OID goes into each row, so the
    // jump to the source works from any of them.
    grdComment->SetRows(row, {QString::number(Program.nOid), First ? Program.sName : QString(),
                              First ? GetObjTypeName(TObjType(Program.nObjType)) : QString(),
                              First ? Program.sUniqueInfo : QString(), LineNo, Text});
    // rowInfo reads these values back by position.
    grdComment->SetObjects(colOid, row, QVariantList{Program.sName, Program.nObjType, Program.sSchema, StartState});
}

void TfrmComment::DrawCommentCell(QPainter *Canvas, int ARow, const QRect &Rect)
{
    const QString text = grdComment->Cells(colComment, ARow);
    const QFontMetrics metrics(Canvas->font());
    Canvas->fillRect(Rect, grdComment->palette().base());
    if (text == kNoComment) {
        Canvas->setPen(QColor(0xFF, 0, 0));
        DrawCellLine(*Canvas, Rect, text);
        return;
    }
    // A line may begin inside a comment opened further up, so the colouring starts from the state
    // stored with the row, not from plain code.
    const QList<bool> green = CommentColouring(text, rowInfo(grdComment, ARow).StartState);
    const int tab = tabWidth();
    int x = Rect.left() + 2;
    for (qsizetype i = 0; i < green.size(); ++i) {
        // A tab reaches to the next tab stop, so its width in spaces depends on the text before
        // it.
        const QString piece = text.at(i) == u'\t' ? QString(TabFillWidth(text.left(i), tab), u' ') : QString(text.at(i));
        Canvas->setPen(green.at(i) ? QColor(0, 0x80, 0) : QColor(Qt::black));
        // Drawn character by character, since the colour can change within the line. The first
        // starts 2 pixels in; if it is 7 wide, the next starts at 9.
        DrawCellLine(*Canvas, Rect, piece, Qt::AlignLeft, x - Rect.left());
        x += metrics.horizontalAdvance(piece);
        if (x > Rect.right())
            break;
    }
}

// Works on the grid's current row, looks for an open editor by its caption and creates one if
// there is none, then moves it to the row's line.
QWidget *TfrmComment::mnuSourceClick()
{
    const int row = grdComment->Row();
    bool ok = false;
    const quint32 oid = grdComment->Cells(colOid, row).toUInt(&ok);
    // Reached on the blank row of an empty grid, whose OID cell holds no number.
    if (!ok)
        throw EktError(u"'"_s + grdComment->Cells(colOid, row) + u"' は有効な整数値ではありません。"_s);
    const TRowInfo info = rowInfo(grdComment, row);
    TfrmObject *conn = Connection();
    QWidget *window = nullptr;
    try {
        QString args;
        // The caption of a routine's editor includes its arguments; without them an open editor
        // would not be found, or overloads could not be told apart.
        if (IsRoutine(TObjType(info.ObjType))) {
            TDBQuery query(&conn->dbsMain);
            FncArgArray list;
            if (GetFunctionArgs(oid, query, list, conn->DBVer))
                args = GetFunctionArgsText(list, 5, conn->ConnectionParam(u"MetaDefSchema"_s));
        }
        const QString caption = TfrmObjectEditor::EditorCaption(conn, GetObjTypeName(TObjType(info.ObjType)) + u" - "_s,
                                                                IsRoutine(TObjType(info.ObjType)) ? 5 : 4, info.Schema,
                                                                info.Name, QString(), args);
        window = frmMain ? frmMain->FindWindow(TfrmSource::staticMetaObject, caption, true) : nullptr;
        if (!window)
            window = TfrmSource::Create(conn, info.Schema, info.Name, info.ObjType, omSource,
                                        IsRoutine(TObjType(info.ObjType)) ? int(oid) : -1);
    } catch (...) {
        // Finding or opening the editor fails without a message; no jump then.
        window = nullptr;
    }
    // The dash of a program without comments does not convert, which leaves the editor where it
    // opened.
    bool isLine = false;
    const int line = grdComment->Cells(colLine, row).toInt(&isLine);
    if (window && isLine) {
        if (auto *memo = window->findChild<TktMemo *>(u"txtSource"_s))
            memo->Jump(line);
    }
    return window;
}

// The index counts in the table without the OID column, so the comment column is 5 - 1 = 4.
const QList<std::pair<int, double>> TfrmComment::ExcelWidths = {{colComment - colName, 100}};

TOutputTable TfrmComment::ExcelTable() const
{
    TOutputTable table;
    // Header and rows are cut at the same column, which keeps them aligned.
    table.Header = grdComment->Rows(0).mid(colName);
    for (int r = grdComment->FixedRows(); r < grdComment->RowCount(); ++r)
        table.Rows.append(grdComment->Rows(r).mid(colName));
    return table;
}

TOutputTable TfrmComment::ClipboardTable() const
{
    TOutputTable table;
    table.Header = grdComment->Rows(0);
    for (int r = grdComment->FixedRows(); r < grdComment->RowCount(); ++r)
        table.Rows.append(grdComment->Rows(r));
    return table;
}

void TfrmComment::actExcelExecute()
{
    OutputTableToExcel(this, u"COMMENT"_s, ExcelTable(), false, ExcelWidths);
}

void TfrmComment::actCopyExecute()
{
    OutputTableToClipboard(ClipboardTable(), true);
}

// Gives the comment column what the others leave. With the starting widths 400 + 6 pixels are
// used: a viewport of 1000 leaves 594, while one of 430 would leave 24 and gets the minimum of 50.
void TfrmComment::FormResize()
{
    int used = 6;
    for (int c = colName; c < colComment; ++c)
        used += grdComment->ColWidths(c);
    grdComment->SetColWidths(colComment, qMax(grdComment->viewport()->width() - used, 50));
}

void TfrmComment::resizeEvent(QResizeEvent *Event)
{
    TfrmToolForm::resizeEvent(Event);
    FormResize();
}

bool TfrmComment::eventFilter(QObject *Watched, QEvent *Event)
{
    // The window's own resize comes before its layout has given the grid its new width
    // (a maximized window's grid would keep its old one): the grid's resize decides.
    if (Watched == grdComment->viewport() && Event->type() == QEvent::Resize)
        FormResize();
    return TfrmToolForm::eventFilter(Watched, Event);
}
