// The matrix window: its pages, the rows and columns read from the dependency and column
// catalogs, the drawing of the turned header texts and the outputs.
#include "monitor/fmatrix.h"

#include "connection/fobject.h"
#include "connection/objlistitem.h"
#include "connection/objlistpos.h"
#include "controls/ktgrid.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktconst.h"
#include "core/ktenv.h"
#include "core/ktimages.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "monitor/gridoutput.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbparam.h"
#include "platform/db/dbquery.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kHeaderTextLimit = 300;

const QString kRuleOidSQL = u" SELECT r.oid FROM pg_rewrite r LEFT JOIN pg_class c ON r.ev_class = c.oid WHERE 0 = 0 "
                            "AND rulename  = '_RETURN' AND ev_class  = :view_oid"_s;
// The dependency rows of one object in either direction, its column defaults' included.
// An OID names an object only within its catalog, so the catalog is part of the
// condition; that also lets the server find the rows through its dependency indexes
// instead of reading the whole catalog for every object.
QString dependencySQL(bool Referenced, const QString &Catalog)
{
    const QString other = Referenced ? u"ref"_s : QString();
    const QString self = Referenced ? QString() : u"ref"_s;
    return u" SELECT DISTINCT d.%1classid, c.relname, d.%1objid FROM pg_depend d LEFT OUTER JOIN pg_class c ON "
           "c.oid = d.%1classid WHERE (d.%2classid = '%3'::regclass AND d.%2objid = :oid) OR "
           "(d.%2classid = 'pg_attrdef'::regclass AND d.%2objid = ANY (ARRAY(SELECT att.oid FROM pg_attrdef att "
           "WHERE adrelid = :oid))) ORDER BY relname"_s
        .arg(other, self, Catalog);
}

// The catalog that holds an object of a list item's kind.
QString catalogOf(int Type)
{
    switch (Type) {
    case otProcedure:
    case otFunction:
    case otAggregate:
        return u"pg_proc"_s;
    case otType:
        return u"pg_type"_s;
    case otTrigger:
        return u"pg_trigger"_s;
    case otRule:
        return u"pg_rewrite"_s;
    case otPackage:
        return u"pg_namespace"_s;
    default:
        return u"pg_class"_s;
    }
}

const QString kPrimaryKeySQL
    = u" SELECT att.attname FROM pg_constraint c LEFT JOIN pg_namespace ns ON c.connamespace = ns.oid LEFT JOIN "
      "pg_class cl1    ON c.conindid = cl1.oid LEFT JOIN pg_attribute att ON cl1.oid = att.attrelid LEFT JOIN "
      "pg_class cl2    ON c.conrelid = cl2.oid WHERE 0 = 0 AND c.contype = 'p' AND att.attnum > 0 AND ns.nspname = "
      ":SCHEMA AND cl2.relname = :TABLE ORDER BY att.attnum"_s;

QString relationColumnsSQL(int DBVer)
{
    return u" SELECT a.attname,       format_type(t.oid, null)    AS typname,       CASE T.typname          WHEN "
           "'bit' THEN A.atttypmod          WHEN 'varbit' THEN A.atttypmod          WHEN 'char' THEN A.atttypmod-4   "
           "       WHEN 'bpchar' THEN A.atttypmod-4          WHEN 'varchar' THEN A.atttypmod-4          WHEN "
           "'numeric' THEN A.atttypmod/65536          ELSE A.atttypmod        END                         AS "
           "\"col_len\",       CASE T.typname          WHEN 'numeric' THEN (A.atttypmod-4)%65536          ELSE -1   "
           "     END                         AS \"col_sublen\",       A.atttypmod FROM   pg_attribute      a LEFT "
           "JOIN pg_type        t  ON  t.oid     =   a.atttypid LEFT JOIN pg_class       c  ON  c.oid     =   "
           "a.attrelid LEFT JOIN pg_namespace   ns  ON  ns.oid    =   c.relnamespace WHERE  c.relkind   IN  (      "
           "                    'r',                         'v'"_s
           + (DBVer > 90299 ? u",                         'm'"_s : QString())
           + u"                        ) AND    a.attnum > 0 AND    a.atttypid > 0 AND    ns.nspname = :SCHEMA AND "
             "   c.relname = :TABLE ORDER BY     ns.nspname  ASC,       c.relname   ASC,       a.attnum    ASC"_s;
}

const QString kIndexColumnsSQL
    = u" SELECT A.attname, format_type(typ.oid, null) AS typname, CASE typ.typname WHEN 'bit' THEN A.atttypmod WHEN "
      "'varbit' THEN A.atttypmod WHEN 'char' THEN A.atttypmod-4 WHEN 'bpchar' THEN A.atttypmod-4 WHEN 'varchar' THEN "
      "A.atttypmod-4 WHEN 'numeric' THEN A.atttypmod/65536 ELSE A.atttypmod END AS \"col_len\", CASE typ.typname "
      "WHEN 'numeric' THEN (A.atttypmod-4)%65536 ELSE -1 END AS \"col_sublen\" , A.atttypmod FROM pg_class C LEFT "
      "JOIN pg_namespace N ON C.relnamespace = N.oid LEFT JOIN pg_attribute A ON C.oid = A.attrelid LEFT JOIN "
      "pg_type typ ON typ.oid= a.atttypid LEFT JOIN pg_index I ON C.oid = I.indexrelid LEFT JOIN pg_am AM ON "
      "C.relam = AM.oid LEFT JOIN pg_tablespace T ON C.reltablespace = T.oid WHERE 0 = 0 AND C.relkind = 'i' AND "
      "A.attnum > 0 AND A.attisdropped = False AND N.nspname = :SCHEMA AND C.relname = :INDEX"_s;

bool isRoutineCode(int Code)
{
    return Code == otProcedure || Code == otFunction || Code == otAggregate;
}

bool isTableBound(int Code)
{
    return Code == otTrigger || Code == otRule;
}

// The kind code of a list item; a package body is looked up as its package.
int itemType(const QTreeWidgetItem *Item)
{
    const int type = ItemImageIndex(Item);
    return type == otPackageBody ? otPackage : type;
}

QString lengthText(const QString &Value)
{
    return Value == u"-1" || Value == u"-5" ? QString() : Value;
}

} // namespace

TfrmMatrix::TfrmMatrix(TfrmObject *AOwner)
    : TfrmToolForm(AOwner, Title(), u"MATRIX"_s, 1)
{
    setObjectName(u"frmMatrix"_s);
    pnlName->hide();
    actRefresh->setToolTip(u"表の内容を最新の状態に更新します。"_s);
    actOutput = Named(new QAction(u"出力(&O)"_s, this), "actOutput");
    actOutput->setToolTip(u"表の内容を外部に出力します。"_s);
    actExcel = Named(new QAction(u"Excel出力(&E)"_s, this), "actExcel");
    actExcel->setToolTip(u"Excel出力|表の内容をExcelファイルに出力します。"_s);
    actCopy = Named(new QAction(u"クリップボード出力(&C)"_s, this), "actCopy");
    actCopy->setToolTip(u"表の内容をクリップボードにコピーします。"_s);
    if (frmMain && frmMain->imgMain) {
        actRefresh->setIcon(frmMain->imgMain->Icon(16));
        actOutput->setIcon(frmMain->imgMain->Icon(36));
        actExcel->setIcon(frmMain->imgMain->Icon(44));
        actCopy->setIcon(frmMain->imgMain->Icon(21));
        actExit->setIcon(frmMain->imgMain->Icon(42));
    }
    popOutput = Named(new QMenu(this), "popOutput");
    popOutput->addActions({actExcel, actCopy});
    mnuTool = Named(new QMenu(u"マトリックス表(&O)"_s, this), "mnuTool");
    mnuTool->addActions({actExcel, actCopy});
    tolCmd->addAction(actRefresh);
    tolCmd->widgetForAction(actRefresh)->setObjectName(u"btnRefresh"_s);
    btnOutput = Named(new QToolButton(tolCmd), "btnOutput");
    btnOutput->setDefaultAction(actOutput);
    btnOutput->setMenu(popOutput);
    btnOutput->setPopupMode(QToolButton::MenuButtonPopup);
    tolCmd->addWidget(btnOutput);
    tolCmd->addAction(actExit);
    tolCmd->widgetForAction(actExit)->setObjectName(u"btnExit"_s);
    connect(actOutput, &QAction::triggered, btnOutput, &QToolButton::showMenu);
    const auto handle = [this](QAction *Action, void (TfrmMatrix::*Handler)()) {
        connect(Action, &QAction::triggered, this, [this, Handler] {
            try {
                (this->*Handler)();
            } catch (...) {
                ShowCurrentException();
            }
        });
    };
    handle(actExcel, &TfrmMatrix::actExcelExecute);
    handle(actCopy, &TfrmMatrix::actCopyExecute);

    pagMatrix = Named(new QTabWidget(this), "pagMatrix");
    tabObject2 = Named(new QWidget(pagMatrix), "tabObject2");
    tabObject1 = Named(new QWidget(pagMatrix), "tabObject1");
    tabField = Named(new QWidget(pagMatrix), "tabField");
    pagMatrix->addTab(tabObject2, u"OBJECT＼被参照"_s);
    pagMatrix->addTab(tabObject1, u"OBJECT＼参照"_s);
    pagMatrix->addTab(tabField, u"項目＼表"_s);
    for (QWidget *page : {tabObject2, tabObject1, tabField}) {
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
    }
    grdMatrix = Named(new TktStringGrid(tabObject2), "grdMatrix");
    grdMatrix->SetGridMode(geNormal);
    grdMatrix->SetDefaultRowHeight(18);
    grdMatrix->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect
                          | goRowSizing | goColSizing);
    grdMatrix->OnDrawCell = [this](TktStringGrid *, QPainter *Canvas, int ACol, int ARow, const QRect &Rect,
                                   QStyle::State) { DrawHeaderCell(Canvas, ACol, ARow, Rect); };
    tabObject2->layout()->addWidget(grdMatrix);
    layout()->addWidget(pagMatrix);
    connect(pagMatrix, &QTabWidget::currentChanged, this, [this](int) {
        try {
            pagMatrixChange();
        } catch (...) {
            ShowCurrentException();
        }
    });
    // The window goes with its connection window.
    connect(AOwner, &QObject::destroyed, this, &TfrmToolForm::actExitExecute);
}

TfrmMatrix::~TfrmMatrix() = default;

QString TfrmMatrix::Title()
{
    return u"マトリックス表 - "_s;
}

TfrmMatrix *TfrmMatrix::ShowWindow(TfrmObject *AOwner)
{
    auto *w = new TfrmMatrix(AOwner);
    w->SetOwnerForm(AOwner);
    w->CreateTaskButton();
    // An error of the first build cancels the opening.
    auto discard = qScopeGuard([w] { w->deleteLater(); });
    w->Reload(w);
    discard.dismiss();
    w->Show();
    return w;
}

QList<QMenu *> TfrmMatrix::MergedMenus() const
{
    return {mnuTool};
}

void TfrmMatrix::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
}

void TfrmMatrix::pagMatrixChange()
{
    QWidget *page = pagMatrix->currentWidget();
    if (grdMatrix->parentWidget() != page) {
        grdMatrix->setParent(page);
        page->layout()->addWidget(grdMatrix);
        grdMatrix->show();
    }
    Reload(this);
}

QString TfrmMatrix::PageTitle() const
{
    return pagMatrix->tabText(pagMatrix->currentIndex());
}

QString TfrmMatrix::GetListItemExtra(const QTreeWidgetItem *Item)
{
    const int type = ItemImageIndex(Item);
    if (!isRoutineCode(type) && !isTableBound(type))
        return {};
    return ItemSubItem(Item, Option.TreeData ? 3 : 2);
}

void TfrmMatrix::LoadData()
{
    TfrmObject *conn = Connection();
    FObjects = {};
    FColumns = {};
    grdMatrix->setUpdatesEnabled(false);
    const auto shown = qScopeGuard([this] {
        grdMatrix->setUpdatesEnabled(true);
        grdMatrix->viewport()->update();
    });
    // Copies of the selected items: the waits below let the list rebuild its own.
    std::vector<std::unique_ptr<QTreeWidgetItem>> items;
    for (const QTreeWidgetItem *item : conn->SelectedItems())
        items.emplace_back(TObjectListItem::Copy(item));
    const QWidget *page = pagMatrix->currentWidget();
    // A failing statement still leaves the rows built so far laid out.
    const auto finish = qScopeGuard([this] { FinishMatrixLayout(); });
    int count = 0;
    for (const auto &copy : items) {
        const QTreeWidgetItem *item = copy.get();
        if (IsEscapePressed())
            break;
        if (frmMain)
            frmMain->SetLoopMessage(++count, int(items.size()));
        if (page == tabObject1)
            AddReferencedRow(item);
        else if (page == tabObject2)
            AddReferencingRow(item);
        else
            AddColumnMatrixColumn(item);
    }
}

std::pair<int, qint64> TfrmMatrix::AddObjectRow(const QTreeWidgetItem *Item)
{
    TfrmObject *conn = Connection();
    const QString schema = ItemSubItem(Item, siSchema);
    const QString name = Item->text(0);
    const int type = itemType(Item);
    const QString extra = GetListItemExtra(Item);
    QString label = name;
    if (isRoutineCode(type))
        label = name + u'(' + extra + u')';
    else if (isTableBound(type))
        label = extra + u'.' + name;
    const int row = FObjects.AddRow(label, schema, type);
    const TObjectLookup lookup(&conn->dbsMain, conn->DBVer, conn->g_bPostgresPlus);
    const qint64 oid = lookup.GetObjectOID(type, schema, name, isTableBound(type) ? extra : QString(),
                                           isRoutineCode(type) ? extra : QString());
    return {row, oid};
}

void TfrmMatrix::AddReferencedRow(const QTreeWidgetItem *Item)
{
    auto [row, oid] = AddObjectRow(Item);
    if (oid < 0)
        return;
    TfrmObject *conn = Connection();
    const int type = itemType(Item);
    QString catalog = catalogOf(type);
    if (type == otView || type == otMView) {
        TDBQuery rule(&conn->dbsMain);
        rule.SetSQL(kRuleOidSQL);
        rule.ParamByName(u"view_oid"_s).SetAsLargeInt(oid);
        rule.Open();
        if (!rule.Eof()) {
            oid = rule.Fields(0)->AsLargeInt();
            catalog = u"pg_rewrite"_s;
        }
    }
    TDBQuery query(&conn->dbsMain);
    query.SetSQL(dependencySQL(true, catalog));
    query.ParamByName(u"oid"_s).SetAsLargeInt(oid);
    query.Open();
    TAryRefObj refs;
    for (; !query.Eof(); query.Next())
        refs.append({query.Fields(1)->AsString(), quint32(query.Fields(2)->AsLargeInt()), {}, {}, {}, {}, {}});
    PlaceColumns(row, Item, refs);
}

void TfrmMatrix::AddReferencingRow(const QTreeWidgetItem *Item)
{
    const auto [row, oid] = AddObjectRow(Item);
    if (oid < 0)
        return;
    TDBQuery query(&Connection()->dbsMain);
    query.SetSQL(dependencySQL(false, catalogOf(itemType(Item))));
    query.ParamByName(u"oid"_s).SetAsLargeInt(oid);
    query.Open();
    TAryRefObj refs;
    for (; !query.Eof(); query.Next())
        refs.append({query.Fields(1)->AsString(), quint32(query.Fields(2)->AsLargeInt()), {}, {}, {}, {}, {}});
    PlaceColumns(row, Item, refs);
}

void TfrmMatrix::PlaceColumns(int Row, const QTreeWidgetItem *Item, TAryRefObj &Refs)
{
    if (Refs.isEmpty())
        return;
    TfrmObject *conn = Connection();
    TObjectLookup(&conn->dbsMain, conn->DBVer, conn->g_bPostgresPlus).ResolveObjects(Refs);
    const QString schema = ItemSubItem(Item, siSchema);
    const QString name = Item->text(0);
    for (const TRefObj &ref : std::as_const(Refs)) {
        if (ref.sType.isEmpty() || ref.sName.isEmpty() || ref.sSchema.isEmpty())
            continue;
        if (ref.sName == name && ref.sSchema == schema)
            continue;
        const int type = ObjTypeFromName(ref.sType);
        QString label = ref.sName;
        if (type == otFunction || type == otAggregate)
            label = ref.sName + u'(' + ref.sFncArg + u')';
        else if (type == otPackageBody)
            label = ref.sParent + u'.' + ref.sName + u'(' + ref.sFncArg + u')';
        else if (isTableBound(type))
            label = ref.sParent + u'.' + ref.sName;
        FObjects.Mark(Row, ref.sSchema, label, type);
    }
}

void TfrmMatrix::AddColumnMatrixColumn(const QTreeWidgetItem *Item)
{
    const int type = ItemImageIndex(Item);
    if (type != otTable && type != otIndex && type != otView && type != otMView)
        return;
    TfrmObject *conn = Connection();
    const QString schema = ItemSubItem(Item, siSchema);
    const QString name = Item->text(0);
    const int column = FColumns.AddColumn(name, schema, type);
    QStringList keys;
    TDBQuery query(&conn->dbsMain);
    if (type != otIndex) {
        query.SetSQL(kPrimaryKeySQL);
        query.ParamByName(u"SCHEMA"_s).SetAsString(schema);
        query.ParamByName(u"TABLE"_s).SetAsString(name);
        query.Open();
        for (; !query.Eof(); query.Next())
            keys << query.Fields(0)->AsString().toLower();
        query.Close();
        query.SetSQL(relationColumnsSQL(conn->DBVer));
        query.ParamByName(u"TABLE"_s).SetAsString(name);
    } else {
        query.SetSQL(kIndexColumnsSQL);
        query.ParamByName(u"INDEX"_s).SetAsString(name);
    }
    query.ParamByName(u"SCHEMA"_s).SetAsString(schema);
    query.Open();
    TAryColInfo columns;
    for (; !query.Eof(); query.Next())
        columns.append({query.Fields(0)->AsString(),
                        FormatTypeName(query.Fields(1)->AsString(), query.FieldByName(u"atttypmod"_s)->AsInteger()),
                        lengthText(query.Fields(2)->AsString()), lengthText(query.Fields(3)->AsString())});
    for (const TColInfo &info : std::as_const(columns))
        FColumns.Mark(column, info.sName, info.sType, keys.contains(info.sName.toLower()));
}

void TfrmMatrix::FinishMatrixLayout()
{
    FGrid = pagMatrix->currentWidget() == tabField ? FColumns.Cells() : FObjects.Cells();
    FinishMatrixCells(FGrid);
    const int rows = int(FGrid.Cells.size());
    const int cols = FGrid.ColCount();
    grdMatrix->Clear();
    grdMatrix->SetFixedRows(0);
    grdMatrix->SetFixedCols(0);
    grdMatrix->SetRowCount(rows);
    grdMatrix->SetColCount(cols);
    for (int r = 0; r < rows; ++r)
        grdMatrix->SetRows(r, FGrid.Cells.at(r));
    for (auto it = FGrid.Objects.cbegin(); it != FGrid.Objects.cend(); ++it)
        grdMatrix->SetObjects(it.key().first, it.key().second, it.value());
    grdMatrix->SetFixedRows(2);
    grdMatrix->SetFixedCols(2);
    // The headers take the size of their longest text, the column texts drawn upwards.
    const QFontMetrics metrics(grdMatrix->font());
    const auto width = [&metrics](const QString &Text) {
        return std::min(metrics.horizontalAdvance(Text), kHeaderTextLimit);
    };
    int row0 = grdMatrix->RowHeights(0), row1 = grdMatrix->RowHeights(1);
    for (int c = 1; c < cols; ++c) {
        row0 = std::max(row0, width(FGrid.Cells[0][c]) + 6);
        row1 = std::max(row1, width(FGrid.Cells[1][c]) + 26);
    }
    int col0 = grdMatrix->ColWidths(0), col1 = grdMatrix->ColWidths(1);
    for (int r = 1; r < rows; ++r) {
        col0 = std::max(col0, width(FGrid.Cells[r][0]) + 26);
        col1 = std::max(col1, width(FGrid.Cells[r][1]) + 6);
    }
    grdMatrix->SetRowHeights(0, row0);
    grdMatrix->SetRowHeights(1, row1);
    grdMatrix->SetColWidths(0, col0);
    grdMatrix->SetColWidths(1, col1);
    for (int c = 2; c < cols; ++c)
        grdMatrix->SetColWidths(c, 18);
}

void TfrmMatrix::DrawHeaderCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect)
{
    const auto image = [this](int ACol, int ARow) {
        const int code = grdMatrix->Objects(ACol, ARow).toInt();
        return code > 0 && frmMain && frmMain->imgMain ? frmMain->imgMain->Pixmap(code) : QPixmap();
    };
    const QString text = grdMatrix->Cells(ACol, ARow);
    if (ACol == 0 && ARow >= 1) {
        Canvas->fillRect(Rect, grdMatrix->palette().button());
        Canvas->drawText(Rect.adjusted(20, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
        if (const QPixmap pix = image(ACol, ARow); !pix.isNull())
            Canvas->drawPixmap(Rect.left() + 2, Rect.top(), pix);
        return;
    }
    if ((ARow != 0 && ARow != 1) || ACol < 1)
        return;
    Canvas->fillRect(Rect, grdMatrix->palette().button());
    Canvas->save();
    Canvas->setClipRect(Rect);
    const int bottom = ARow == 0 ? Rect.bottom() - 2 : Rect.bottom() - 22;
    Canvas->translate(Rect.left() + 2, bottom);
    Canvas->rotate(-90);
    Canvas->drawText(QPoint(0, QFontMetrics(Canvas->font()).ascent()), text);
    Canvas->restore();
    if (ARow == 1)
        if (const QPixmap pix = image(ACol, ARow); !pix.isNull())
            Canvas->drawPixmap(Rect.left() + 1, Rect.bottom() - 20, pix);
}

QList<QStringList> TfrmMatrix::GridRows() const
{
    QList<QStringList> rows;
    for (int r = 0; r < grdMatrix->RowCount(); ++r)
        rows << grdMatrix->Rows(r);
    return rows;
}

void TfrmMatrix::actExcelExecute()
{
    const QList<QStringList> rows = GridRows();
    const QString title = PageTitle();
    const QString templateName = Option.ExcelFormMatrix;
    const int R = std::max(1, Option.ExcelMatrixRow);
    const int C = std::max(1, Option.ExcelMatrixCol);
    OutputWorkbookToExcel(
        this, u"MATRIX"_s,
        [&](const QString &FileName) {
            WriteMatrixWorkbook(FileName, templateName.isEmpty() ? FileName : templateName, R, C, rows, title);
        },
        true, u"ファイルが出力されました。"_s);
}

void TfrmMatrix::actCopyExecute()
{
    TOutputTable table;
    table.Rows = GridRows();
    OutputTableToClipboard(table, false);
}
