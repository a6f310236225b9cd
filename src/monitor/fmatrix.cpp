// The matrix window: its pages, the rows and columns read from the dependency and column
// catalogs, the drawing of the turned header texts and the outputs.
#include "monitor/fmatrix.h"

#include "connection/fobject.h"
#include "connection/objlistitem.h"
#include "connection/objlistpos.h"
#include "connection/objlistrow.h"
#include "controls/cellmetrics.h"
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
#include "platform/db/serverfeature.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QHeaderView>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Builds a cross table from the objects selected in the connection window and shows it in one grid
// shared by three pages. LoadData copies the selection and fills FObjects on the two dependency
// pages or FColumns on the column page; its scope guard then calls FinishMatrixLayout, which moves
// the cells into the grid and sizes the headers. For dependencies, the selected objects are
// resolved to OIDs, their pg_depend rows are read per catalog, and the entries found are named in
// one go before PlaceColumns marks them. The outputs read the finished grid back, so they give
// what the current page holds.
constexpr int kHeaderTextLimit = 300;

// The grid's first row and first column are its header views, which draw their own
// sections with the texts level: the schemas above the columns came out as the middle
// of "public". Their sections are drawn as the other header cells of the matrix instead.
class TMatrixHeaderStyle : public QProxyStyle {
public:
    using TDraw = std::function<void(QPainter *, int ACol, int ARow, const QRect &)>;
    TMatrixHeaderStyle(const TktStringGrid *Grid, TDraw Draw) : FGrid(Grid), FDraw(std::move(Draw)) {}

    void drawControl(ControlElement Element, const QStyleOption *Option, QPainter *Painter,
                     const QWidget *Widget) const override
    {
        const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(Option);
        // Only a whole header section is replaced. Other elements, and options that are not header
        // options, for which the cast gives null, go to the base style unchanged.
        if (Element != CE_Header || !header || !Widget) {
            QProxyStyle::drawControl(Element, Option, Painter, Widget);
            return;
        }
        // The section's frame stays; the cell is drawn inside it.
        QProxyStyle::drawControl(CE_HeaderSection, Option, Painter, Widget);
        // The horizontal header stands for grid row 0 and the vertical one for grid column 0, so
        // one coordinate is fixed and the other comes from the section.
        const bool columns = header->orientation == Qt::Horizontal;
        const int col = columns ? header->section + FGrid->FixedCols() : 0;
        const int row = columns ? 0 : header->section + FGrid->FixedRows();
        Painter->save();
        // The rectangle is one pixel short at the right and bottom, so that the fill in
        // DrawHeaderCell does not cover the frame lines just drawn there.
        FDraw(Painter, col, row, header->rect.adjusted(0, 0, -1, -1));
        Painter->restore();
    }

private:
    const TktStringGrid *FGrid;
    TDraw FDraw;
};

// OIDs as an array literal; they are numbers, so nothing needs quoting.
QString oidArray(const QStringList &Oids)
{
    // For example, 16385 and 16390 give '{16385,16390}'::oid[].
    return u"'{"_s + Oids.join(u',') + u"}'::oid[]"_s;
}

// The dependency rows of objects of one catalog in either direction, their column
// defaults' included, each row led by the OID of the object it belongs to. An OID names
// an object only within its catalog, so the catalog is part of the condition; that also
// lets the server find the rows through its dependency indexes.
QString dependencySQL(bool Referenced, const QString &Catalog, const QString &Oids)
{
    // A pg_depend row says that objid depends on refobjid. With Referenced set, the selected
    // object is matched against classid/objid and the ref columns are returned, which gives what
    // it uses; otherwise the sides are swapped, which gives what uses it.
    const QString other = Referenced ? u"ref"_s : QString();
    const QString self = Referenced ? QString() : u"ref"_s;
    // The second half goes through pg_attrdef because the dependencies of a column default, such
    // as a sequence it draws from, are recorded for the default and not for its table. UNION drops
    // duplicates: a view that uses three columns of a table has several dependency rows but
    // appears once. OIDs are cast to int8 because they are unsigned and may exceed a signed 32-bit
    // integer.
    return u" SELECT s.self::int8 AS self, d.%1classid, c.relname, d.%1objid::int8 AS objid FROM unnest(%4) AS "
           "s(self) JOIN pg_depend d ON d.%2classid = '%3'::regclass AND d.%2objid = s.self LEFT OUTER JOIN "
           "pg_class c ON c.oid = d.%1classid UNION SELECT a.adrelid::int8, d.%1classid, c.relname, "
           "d.%1objid::int8 FROM pg_attrdef a JOIN pg_depend d ON d.%2classid = 'pg_attrdef'::regclass AND "
           "d.%2objid = a.oid LEFT OUTER JOIN pg_class c ON c.oid = d.%1classid WHERE a.adrelid = ANY (%4) "
           "ORDER BY 1, 3"_s
        .arg(other, self, Catalog, Oids);
}

// The statement that finds the objects of one catalog named by the rows of the VALUES
// list v(k, s, n, t): row number, schema, name, table. Routines come with the number of
// objects of their name and their argument type names.
QString oidLookupSQL(const QString &Catalog, const QStringList &Values)
{
    QString find;
    QString fields = u"x.oid::int8"_s;
    // Result fields 2 and 3 exist for routines only, and LookupOids reads them only for this
    // catalog. The window count is taken per VALUES row, so 1 means that the name has no overloads
    // in its schema.
    if (Catalog == u"pg_proc"_s) {
        find = u"pg_proc x ON x.pronamespace = ns.oid AND x.proname = v.n"_s;
        // proallargtypes is null when a routine has input arguments only, hence the fallback to
        // proargtypes. The ordinality keeps the declared order, as in int4,text.
        fields += u", count(*) OVER (PARTITION BY v.k), (SELECT string_agg(t.typname, ',' ORDER BY u.n) FROM "
                  "unnest(COALESCE(x.proallargtypes, x.proargtypes::oid[])) WITH ORDINALITY AS u(o, n) JOIN "
                  "pg_type t ON t.oid = u.o)"_s;
    } else if (Catalog == u"pg_type"_s) {
        find = u"pg_type x ON x.typnamespace = ns.oid AND x.typname = v.n"_s;
    } else if (Catalog == u"pg_trigger"_s) {
        // Trigger and rule names are unique only within their table, so these two branches find
        // the table v.t first; the other branches ignore v.t.
        find = u"pg_class c ON c.relnamespace = ns.oid AND c.relname = v.t JOIN pg_trigger x ON x.tgrelid = "
               "c.oid AND x.tgname = v.n"_s;
    } else if (Catalog == u"pg_rewrite"_s) {
        find = u"pg_class c ON c.relnamespace = ns.oid AND c.relname = v.t JOIN pg_rewrite x ON x.ev_class = "
               "c.oid AND x.rulename = v.n"_s;
    } else {
        find = u"pg_class x ON x.relnamespace = ns.oid AND x.relname = v.n"_s;
    }
    // The joins are inner joins: an object that no longer exists gives no row, and its OID stays
    // unset in LookupOids.
    return u" SELECT v.k, "_s + fields + u" FROM (VALUES "_s + Values.join(u", "_s)
        + u") AS v(k, s, n, t) JOIN pg_namespace ns ON ns.nspname = v.s JOIN "_s + find + u" ORDER BY v.k"_s;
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
    // Tables, views, indexes and the other kinds not listed above are looked up as relations.
    default:
        return u"pg_class"_s;
    }
}

// The statements of the column page read every selected relation of a kind at once, named
// by the rows of the VALUES list v(k, s, n): row number, schema, name.
QString primaryKeySQL(const QString &Values)
{
    // The names are taken from the columns of the index behind the constraint, one row for each,
    // so a key of two columns gives two rows with the same k.
    return u" SELECT v.k, att.attname FROM pg_constraint c LEFT JOIN pg_namespace ns ON c.connamespace = ns.oid "
           "LEFT JOIN pg_class cl1    ON c.conindid = cl1.oid LEFT JOIN pg_attribute att ON cl1.oid = att.attrelid "
           "LEFT JOIN pg_class cl2    ON c.conrelid = cl2.oid JOIN (VALUES "_s
        + Values
        + u") AS v(k, s, n) ON ns.nspname = v.s AND cl2.relname = v.n WHERE 0 = 0 AND c.contype = 'p' AND "
          "att.attnum > 0 ORDER BY v.k, att.attnum"_s;
}

QString relationColumnsSQL(int DBVer, const QString &Values)
{
    // The type modifier carries the declared size. For varchar(20) it is 24, and less the 4 gives
    // 20; for numeric(10,2) it is 10*65536+2+4, from which the division gives 10 and the remainder
    // 2. The reader in AddColumnMatrixColumns takes the first five fields by position, so their
    // order must match indexColumnsSQL. The condition on atttypid leaves out dropped columns,
    // whose type is set to 0.
    return u" SELECT v.k, a.attname,       format_type(t.oid, null)    AS typname,       CASE T.typname          WHEN "
           "'bit' THEN A.atttypmod          WHEN 'varbit' THEN A.atttypmod          WHEN 'char' THEN A.atttypmod-4   "
           "       WHEN 'bpchar' THEN A.atttypmod-4          WHEN 'varchar' THEN A.atttypmod-4          WHEN "
           "'numeric' THEN A.atttypmod/65536          ELSE A.atttypmod        END                         AS "
           "\"col_len\",       CASE T.typname          WHEN 'numeric' THEN (A.atttypmod-4)%65536          ELSE -1   "
           "     END                         AS \"col_sublen\",       A.atttypmod FROM   pg_attribute      a LEFT "
           "JOIN pg_type        t  ON  t.oid     =   a.atttypid LEFT JOIN pg_class       c  ON  c.oid     =   "
           "a.attrelid LEFT JOIN pg_namespace   ns  ON  ns.oid    =   c.relnamespace JOIN (VALUES "_s
        + Values
        + u") AS v(k, s, n) ON ns.nspname = v.s AND c.relname = v.n WHERE  c.relkind   IN  (      "
          "                    'r',                         'v'"_s
        + (ServerHas(TServerFeature::MaterializedViews, DBVer) ? u",                         'm'"_s : QString())
        + u"                        ) AND    a.attnum > 0 AND    a.atttypid > 0 ORDER BY v.k, a.attnum"_s;
}

QString indexColumnsSQL(const QString &Values)
{
    // An index has attribute rows of its own, so its columns are read like those of a table. The
    // fields have the order of relationColumnsSQL because one reader serves both statements.
    return u" SELECT v.k, A.attname, format_type(typ.oid, null) AS typname, CASE typ.typname WHEN 'bit' THEN A.atttypmod WHEN "
      "'varbit' THEN A.atttypmod WHEN 'char' THEN A.atttypmod-4 WHEN 'bpchar' THEN A.atttypmod-4 WHEN 'varchar' THEN "
      "A.atttypmod-4 WHEN 'numeric' THEN A.atttypmod/65536 ELSE A.atttypmod END AS \"col_len\", CASE typ.typname "
      "WHEN 'numeric' THEN (A.atttypmod-4)%65536 ELSE -1 END AS \"col_sublen\" , A.atttypmod FROM pg_class C LEFT "
      "JOIN pg_namespace N ON C.relnamespace = N.oid LEFT JOIN pg_attribute A ON C.oid = A.attrelid LEFT JOIN "
      "pg_type typ ON typ.oid= a.atttypid LEFT JOIN pg_index I ON C.oid = I.indexrelid LEFT JOIN pg_am AM ON "
      "C.relam = AM.oid LEFT JOIN pg_tablespace T ON C.reltablespace = T.oid JOIN (VALUES "_s
        + Values
        + u") AS v(k, s, n) ON N.nspname = v.s AND C.relname = v.n WHERE 0 = 0 AND C.relkind = 'i' AND A.attnum > 0 "
          "AND A.attisdropped = False ORDER BY v.k, A.attnum"_s;
}

// Objects whose name is unique only together with their table; their labels and lookups therefore
// carry the table's name.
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
    // A type without a modifier has -1, and the types from which 4 is subtracted then give -5;
    // both mean that no length was declared.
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
    // Without the main window or its image list the actions simply stay without icons.
    if (frmMain && frmMain->imgMain) {
        actRefresh->setIcon(frmMain->imgMain->Icon(16));
        actOutput->setIcon(frmMain->imgMain->Icon(36));
        actExcel->setIcon(frmMain->imgMain->Icon(44));
        actCopy->setIcon(frmMain->imgMain->Icon(21));
        actExit->setIcon(frmMain->imgMain->Icon(42));
    }
    mnuTool = AddMainMenu(Named(new QMenu(u"マトリックス表(&O)"_s, this), "mnuTool"));
    mnuTool->addActions({actExcel, actCopy});
    tolCmd->addAction(actRefresh);
    tolCmd->widgetForAction(actRefresh)->setObjectName(u"btnRefresh"_s);
    btnOutput = AddOutputButton(actOutput, popOutput, {actExcel, actCopy});
    AddExitButton();
    ConnectGuarded(actExcel, &QAction::triggered, this, &TfrmMatrix::actExcelExecute);
    ConnectGuarded(actCopy, &QAction::triggered, this, &TfrmMatrix::actCopyExecute);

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
    // The only grid of the window. It starts on the first page and is moved by pagMatrixChange.
    grdMatrix = Named(new TktStringGrid(tabObject2), "grdMatrix");
    grdMatrix->SetGridMode(geNormal);
    grdMatrix->SetDefaultRowHeight(18);
    grdMatrix->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect
                          | goRowSizing | goColSizing);
    // This paints the header cells that lie in the grid's body; those in its header views go
    // through the style set below. Both end in DrawHeaderCell and so look alike.
    grdMatrix->OnDrawCell = [this](TktStringGrid *, QPainter *Canvas, int ACol, int ARow, const QRect &Rect,
                                   QStyle::State) { DrawHeaderCell(Canvas, ACol, ARow, Rect); };
    for (QHeaderView *header : {grdMatrix->horizontalHeader(), grdMatrix->verticalHeader()}) {
        auto *style = new TMatrixHeaderStyle(
            grdMatrix, [this](QPainter *Canvas, int ACol, int ARow, const QRect &Rect) {
                DrawHeaderCell(Canvas, ACol, ARow, Rect);
            });
        // QWidget::setStyle does not take ownership, so the header becomes the style's parent and
        // deletes it with itself.
        style->setParent(header);
        header->setStyle(style);
    }
    tabObject2->layout()->addWidget(grdMatrix);
    layout()->addWidget(pagMatrix);
    // Connected only after the pages are added: the first addTab already emits currentChanged,
    // which would start a load in the middle of the constructor.
    ConnectGuarded(pagMatrix, &QTabWidget::currentChanged, this, &TfrmMatrix::pagMatrixChange);
    // The window goes with its connection window.
    connect(AOwner, &QObject::destroyed, this, &TfrmToolForm::actExitExecute);
}

TfrmMatrix::~TfrmMatrix() = default;

QString TfrmMatrix::Title()
{
    return u"マトリックス表 - "_s;
}

// The matrix is built before the window is shown. If Reload throws, the guard schedules the window
// for deletion and the exception goes on to the caller; dismissing the guard before Reload would
// leave a hidden window behind.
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

// Deliberately empty: the call leaves the matrix as it was last built.
void TfrmMatrix::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
}

// Moves the grid to the page now shown and builds the matrix anew, since each page has its own
// contents.
void TfrmMatrix::pagMatrixChange()
{
    QWidget *page = pagMatrix->currentWidget();
    if (grdMatrix->parentWidget() != page) {
        grdMatrix->setParent(page);
        page->layout()->addWidget(grdMatrix);
        // Changing the parent hides a widget, so the grid has to be shown again.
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
    // The table a trigger, constraint or rule belongs to; routines are told apart by their OID.
    return isTableBound(ItemImageIndex(Item)) ? ItemSubItem(Item, siTable) : QString();
}

// Fills the matrix of the current page from the objects selected at this moment. The order of the
// two guards matters: they run in reverse, so the layout is finished while updates are still off
// and the grid is repainted once at the end, also when a statement throws.
void TfrmMatrix::LoadData()
{
    TfrmObject *conn = Connection();
    // Both tables start empty, or the marks of an earlier load would remain beside the new ones.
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
    if (page != tabField) {
        QList<const QTreeWidgetItem *> selected;
        for (const auto &copy : items)
            selected.append(copy.get());
        // The two dependency pages differ only in direction: tabObject1 shows what the selected
        // objects use, tabObject2 what uses them.
        AddObjectRows(selected, page == tabObject1);
        return;
    }
    QList<const QTreeWidgetItem *> selected;
    for (const auto &copy : items)
        selected.append(copy.get());
    AddColumnMatrixColumns(selected);
}

// Sets the OID of the rows with one statement per catalog instead of one per object. Packages are
// the exception and are asked for singly. A row for which nothing is found keeps its unset OID and
// is later left out of the dependency queries.
void TfrmMatrix::LookupOids(QList<TObjectRow> &Rows) const
{
    TfrmObject *conn = Connection();
    const TObjectLookup lookup(&conn->dbsMain, conn->DBVer, conn->g_bPostgresPlus);
    std::map<QString, QStringList> values;   // catalog -> VALUES rows
    for (qsizetype k = 0; k < Rows.size(); ++k) {
        TObjectRow &row = Rows[k];
        if (row.Type == otPackage) {
            row.Oid = lookup.GetObjectOID(row.Type, row.Schema, row.Name, QString(), QString());
            continue;
        }
        // The row's position k travels through the statement and comes back as field 0. That is
        // how a result finds its row, whatever the order of the results.
        values[row.Catalog].append(u'(' + QString::number(k) + u", "_s + QuoteLiteral(row.Schema) + u", "_s
                                   + QuoteLiteral(row.Name) + u", "_s + QuoteLiteral(row.Table) + u')');
    }
    for (const auto &[catalog, list] : values) {
        const bool routine = catalog == u"pg_proc"_s;
        TDBQuery query(&conn->dbsMain);
        query.SetSQL(oidLookupSQL(catalog, list));
        query.Open();
        for (; !query.Eof(); query.Next()) {
            TObjectRow &row = Rows[query.Fields(0)->AsInteger()];
            // The first match wins; further results for the same row are passed over.
            if (row.Oid >= 0)
                continue;
            if (routine) {
                // The list's OID tells overloads apart; without one, a routine of a name of
                // its own is taken as it is, among overloads the first whose argument type
                // names are the item's.
                const bool match = row.ItemOid >= 0 ? query.Fields(1)->AsLargeInt() == row.ItemOid
                                                    : query.Fields(2)->AsLargeInt() == 1
                                                          || query.Fields(3)->AsString() == row.Args;
                if (!match)
                    continue;
                // The argument types from the catalog replace the row's own, so that AddObjectRows
                // can label the routine with them.
                row.Args = query.Fields(3)->AsString();
            }
            row.Oid = query.Fields(1)->AsLargeInt();
        }
    }
}

// Adds one grid row for each selected object and one mark for each object it depends on, or that
// depends on it. The rows are added before the dependencies are read, so Escape at a later step
// leaves the objects listed without marks.
void TfrmMatrix::AddObjectRows(const QList<const QTreeWidgetItem *> &Items, bool Referenced)
{
    TfrmObject *conn = Connection();
    QList<TObjectRow> rows;
    for (const QTreeWidgetItem *item : Items) {
        TObjectRow row;
        row.Type = itemType(item);
        row.Schema = ItemSubItem(item, siSchema);
        row.Name = item->text(0);
        row.Catalog = catalogOf(row.Type);
        if (IsRoutine(TObjType(row.Type))) {
            bool ok = false;
            const qint64 oid = ItemSubItem(item, siOid).toLongLong(&ok);
            // A missing or unreadable OID becomes -1, which makes LookupOids fall back to the name
            // and argument types.
            row.ItemOid = ok ? oid : -1;
        } else if (isTableBound(row.Type)) {
            row.Table = GetListItemExtra(item);
        }
        rows.append(row);
    }
    // A routine's row is labelled with the argument types the lookup finds.
    const auto addRows = [this, &rows] {
        // Must run after LookupOids, which fills in Args; on the early exit below, routines are
        // labelled with empty brackets. Labels look like calc(int4,text) for a routine and
        // orders.trg1 for a trigger. The row number kept here is what PlaceColumns marks.
        for (TObjectRow &row : rows) {
            QString label = row.Name;
            if (IsRoutine(TObjType(row.Type)))
                label = row.Name + u'(' + row.Args + u')';
            else if (isTableBound(row.Type))
                label = row.Table + u'.' + row.Name;
            row.Row = FObjects.AddRow(label, row.Schema, row.Type);
        }
    };
    if (rows.isEmpty() || IsEscapePressed()) {
        addRows();
        return;
    }
    LookupOids(rows);
    addRows();
    const auto isView = [](const TObjectRow &Row) { return Row.Type == otView || Row.Type == otMView; };
    // Only this direction needs the rule. What uses a view is recorded against the view itself.
    if (Referenced) {
        // What a view references is what its rewrite rule references.
        QStringList views;
        for (const TObjectRow &row : std::as_const(rows))
            if (isView(row) && row.Oid >= 0)
                views.append(QString::number(row.Oid));
        if (!views.isEmpty()) {
            TDBQuery rule(&conn->dbsMain);
            rule.SetSQL(u" SELECT r.ev_class::int8, r.oid::int8 FROM pg_rewrite r WHERE r.rulename = '_RETURN' AND "
                        "r.ev_class = ANY ("_s
                        + oidArray(views) + u')');
            rule.Open();
            QHash<qint64, qint64> ruleOf;
            for (; !rule.Eof(); rule.Next())
                ruleOf.insert(rule.Fields(0)->AsLargeInt(), rule.Fields(1)->AsLargeInt());
            for (TObjectRow &row : rows)
                if (isView(row) && ruleOf.contains(row.Oid)) {
                    // From here on the OID and the catalog name the rule, and the two must change
                    // together. This has to happen before the rows are grouped by catalog below.
                    row.Oid = ruleOf.value(row.Oid);
                    row.Catalog = u"pg_rewrite"_s;
                }
        }
    }
    if (IsEscapePressed())
        return;
    // The dependency rows, one statement per catalog of the selected objects.
    std::map<QString, QHash<qint64, QList<qsizetype>>> byCatalog;
    // An OID maps to a list of rows because one object can be selected twice: a package and its
    // body are both looked up as the package and share its OID. Rows without an OID are left out.
    for (qsizetype k = 0; k < rows.size(); ++k)
        if (rows.at(k).Oid >= 0)
            byCatalog[rows.at(k).Catalog][rows.at(k).Oid].append(k);
    for (const auto &[catalog, byOid] : byCatalog) {
        QStringList oids;
        for (auto it = byOid.cbegin(); it != byOid.cend(); ++it)
            oids.append(QString::number(it.key()));
        TDBQuery query(&conn->dbsMain);
        query.SetSQL(dependencySQL(Referenced, catalog, oidArray(oids)));
        query.Open();
        for (; !query.Eof(); query.Next()) {
            // Only the catalog and the OID are known at this point; the names stay empty until
            // ResolveObjects has run.
            const TRefObj ref{query.Fields(2)->AsString(), quint32(query.Fields(3)->AsLargeInt()), {}, {}, {}, {}, {}};
            // Each row that stands for this object receives the entry.
            for (const qsizetype k : byOid.value(query.Fields(0)->AsLargeInt()))
                rows[k].Refs.append(ref);
        }
    }
    if (IsEscapePressed())
        return;
    // The names of all entries in one statement, each distinct entry once.
    TAryRefObj all;
    // Maps catalog and OID to a position in all. Both parts are needed because equal OIDs can
    // occur in different catalogs. If ten tables share one sequence, its name is resolved once.
    QHash<std::pair<QString, quint32>, qsizetype> place;
    for (const TObjectRow &row : std::as_const(rows))
        for (const TRefObj &ref : row.Refs) {
            const std::pair<QString, quint32> key{ref.sCatalog, ref.nOid};
            if (!place.contains(key)) {
                place.insert(key, all.size());
                all.append(ref);
            }
        }
    if (all.isEmpty())
        return;
    // Fills in the names within all. The positions held in place must still be valid afterwards,
    // as the loop below uses them to hand the named entries back to the rows.
    TObjectLookup(&conn->dbsMain, conn->DBVer, conn->g_bPostgresPlus).ResolveObjects(all);
    for (TObjectRow &row : rows) {
        for (TRefObj &ref : row.Refs)
            ref = all.at(place.value({ref.sCatalog, ref.nOid}));
        PlaceColumns(row);
    }
}

void TfrmMatrix::PlaceColumns(const TObjectRow &Row)
{
    for (const TRefObj &ref : Row.Refs) {
        // An entry that could not be given a kind, a name and a schema cannot label a column and
        // is skipped.
        if (ref.sType.isEmpty() || ref.sName.isEmpty() || ref.sSchema.isEmpty())
            continue;
        // The row's own object is no column of its own row; a view's rewrite rule, for example,
        // also depends on that view. Only name and schema are compared, so an object of another
        // kind with the same name and schema is left out as well.
        if (ref.sName == Row.Name && ref.sSchema == Row.Schema)
            continue;
        const int type = ObjTypeFromName(ref.sType);
        QString label = ref.sName;
        // Overloads share a name, so the argument types belong to the label; triggers and rules
        // get their table in front for the same reason.
        if (type == otFunction || type == otAggregate)
            label = ref.sName + u'(' + ref.sFncArg + u')';
        else if (type == otPackageBody)
            label = ref.sParent + u'.' + ref.sName + u'(' + ref.sFncArg + u')';
        else if (isTableBound(type))
            label = ref.sParent + u'.' + ref.sName;
        FObjects.Mark(Row.Row, ref.sSchema, label, type);
    }
}

// Adds a grid column for each selected table, view, materialized view or index, and marks the
// names of its columns with their types. Other kinds in the selection are passed over.
void TfrmMatrix::AddColumnMatrixColumns(const QList<const QTreeWidgetItem *> &Items)
{
    TfrmObject *conn = Connection();
    QStringList relations, indexes;   // VALUES rows by kind
    QList<int> columnOf;              // grid column by VALUES row number
    for (const QTreeWidgetItem *item : Items) {
        const int type = ItemImageIndex(item);
        if (type != otTable && type != otIndex && type != otView && type != otMView)
            continue;
        const QString schema = ItemSubItem(item, siSchema);
        const QString name = item->text(0);
        (type == otIndex ? indexes : relations)
            .append(u'(' + QString::number(columnOf.size()) + u", "_s + QuoteLiteral(schema) + u", "_s
                    + QuoteLiteral(name) + u')');
        // The number put into the VALUES row is the size of this list before the append, so
        // relations and indexes share one numbering. For a table, an index and a view, the
        // relations carry 0 and 2 and the index 1, and columnOf leads each back to its grid
        // column.
        columnOf.append(FColumns.AddColumn(name, schema, type));
    }
    QSet<std::pair<int, QString>> keys;   // (VALUES row, lower-case column name)
    // Runs one of the two column statements, which deliver the same leading fields, and marks what
    // it returns. WithKeys is set only for relations; index columns are not looked up among the
    // keys.
    const auto read = [&](const QString &SQL, bool WithKeys) {
        TDBQuery query(&conn->dbsMain);
        query.SetSQL(SQL);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            const int k = query.Fields(0)->AsInteger();
            const TColInfo info{query.Fields(1)->AsString(),
                                FormatTypeName(query.Fields(2)->AsString(),
                                               query.FieldByName(u"atttypmod"_s)->AsInteger()),
                                lengthText(query.Fields(3)->AsString()), lengthText(query.Fields(4)->AsString())};
            FColumns.Mark(columnOf.at(k), info.sName, info.sType,
                          WithKeys && keys.contains({k, info.sName.toLower()}));
        }
    };
    if (!relations.isEmpty()) {
        TDBQuery query(&conn->dbsMain);
        query.SetSQL(primaryKeySQL(relations.join(u", "_s)));
        query.Open();
        // The keys must be complete before the columns are read, since read consults them for each
        // column it marks.
        for (; !query.Eof(); query.Next())
            keys.insert({query.Fields(0)->AsInteger(), query.Fields(1)->AsString().toLower()});
        query.Close();
        read(relationColumnsSQL(conn->DBVer, relations.join(u", "_s)), true);
    }
    if (!indexes.isEmpty() && !IsEscapePressed())
        read(indexColumnsSQL(indexes.join(u", "_s)), false);
}

// Moves the finished cells of the current page into the grid and sizes its headers. It runs as
// LoadData ends, so after an error or Escape it lays out whatever was collected until then.
void TfrmMatrix::FinishMatrixLayout()
{
    FGrid = pagMatrix->currentWidget() == tabField ? FColumns.Cells() : FObjects.Cells();
    FinishMatrixCells(FGrid);
    const int rows = int(FGrid.Cells.size());
    const int cols = FGrid.ColCount();
    grdMatrix->Clear();
    // The grid is filled without fixed cells; the two header rows and columns are declared again
    // once the contents are in place.
    grdMatrix->SetFixedRows(0);
    grdMatrix->SetFixedCols(0);
    grdMatrix->SetRowCount(rows);
    grdMatrix->SetColCount(cols);
    for (int r = 0; r < rows; ++r)
        grdMatrix->SetRows(r, FGrid.Cells.at(r));
    // The keys of Objects are column first, then row, unlike Cells, which is addressed by row and
    // then column.
    for (auto it = FGrid.Objects.cbegin(); it != FGrid.Objects.cend(); ++it)
        grdMatrix->SetObjects(it.key().first, it.key().second, it.value());
    grdMatrix->SetFixedRows(2);
    grdMatrix->SetFixedCols(2);
    // The headers take the size of their longest text, the column texts drawn upwards,
    // each measured in the font that draws it: the first row and column are header views.
    const auto width = [](const QWidget *Drawn, const QString &Text) {
        // Longer texts are cut at this limit, so one long name cannot push the matrix out of view.
        return std::min(Drawn->fontMetrics().horizontalAdvance(Text), kHeaderTextLimit);
    };
    const QWidget *schemas = grdMatrix->horizontalHeader(), *labels = grdMatrix->verticalHeader();
    int row0 = grdMatrix->RowHeights(0), row1 = grdMatrix->RowHeights(1);
    // Texts in rows 0 and 1 are drawn upwards, so their width sets the row's height. Row 1 also
    // holds an image and gets 26 pixels more instead of 6: a text of 100 pixels makes it at least
    // 126 high, one of 400 is capped and counts as 326.
    for (int c = 1; c < cols; ++c) {
        row0 = std::max(row0, width(schemas, FGrid.Cells[0][c]) + 6);
        row1 = std::max(row1, width(grdMatrix, FGrid.Cells[1][c]) + 26);
    }
    int col0 = grdMatrix->ColWidths(0), col1 = grdMatrix->ColWidths(1);
    // Here the texts are level. Column 0 has the label with its image, hence 26 more, and column 1
    // has text alone.
    for (int r = 1; r < rows; ++r) {
        col0 = std::max(col0, width(labels, FGrid.Cells[r][0]) + 26);
        col1 = std::max(col1, width(grdMatrix, FGrid.Cells[r][1]) + 6);
    }
    grdMatrix->SetRowHeights(0, row0);
    grdMatrix->SetRowHeights(1, row1);
    grdMatrix->SetColWidths(0, col0);
    grdMatrix->SetColWidths(1, col1);
    // The mark columns are as wide as the default row height of 18, just enough for one line of
    // turned text.
    for (int c = 2; c < cols; ++c)
        grdMatrix->SetColWidths(c, 18);
}

// Draws three kinds of header cells: column 0 from row 1 down with level text and an image, row 0
// with turned text, and row 1 with turned text above an image. For other cells, the corner
// included, it returns without drawing.
void TfrmMatrix::DrawHeaderCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect)
{
    const auto image = [this](int ACol, int ARow) {
        // A cell without an object gives 0 and therefore no image.
        const int code = grdMatrix->Objects(ACol, ARow).toInt();
        return code > 0 && frmMain && frmMain->imgMain ? frmMain->imgMain->Pixmap(code) : QPixmap();
    };
    const QString text = grdMatrix->Cells(ACol, ARow);
    if (ACol == 0 && ARow >= 1) {
        Canvas->fillRect(Rect, grdMatrix->palette().button());
        DrawCellLine(*Canvas, Rect, text, Qt::AlignLeft, 20);
        if (const QPixmap pix = image(ACol, ARow); !pix.isNull())
            Canvas->drawPixmap(Rect.left() + 2, Rect.top(), pix);
        return;
    }
    if ((ARow != 0 && ARow != 1) || ACol < 1)
        return;
    Canvas->fillRect(Rect, grdMatrix->palette().button());
    Canvas->save();
    Canvas->setClipRect(Rect);
    // In row 1 the text starts 22 pixels above the bottom edge, which leaves room for the image
    // drawn there at the end.
    const int bottom = ARow == 0 ? Rect.bottom() - 2 : Rect.bottom() - 22;
    Canvas->translate(Rect.left() + 2, bottom);
    // After the turn the text's x axis points up and its y axis to the right. The ascent passed to
    // drawText thus moves the baseline away from the left edge, so that the letters lie inside the
    // cell.
    Canvas->rotate(-90);
    Canvas->drawText(QPoint(0, CellLineAscent(Canvas->font())), text);
    // Takes back the clipping and the rotation; the image below is placed in the grid's own
    // coordinates and stands upright.
    Canvas->restore();
    if (ARow == 1)
        if (const QPixmap pix = image(ACol, ARow); !pix.isNull())
            Canvas->drawPixmap(Rect.left() + 1, Rect.bottom() - 20, pix);
}

// All rows of the grid from row 0 on, so the outputs contain the header texts too.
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
    // A start row or column set to 0 or less becomes 1, because a worksheet counts from 1.
    const int R = std::max(1, Option.ExcelMatrixRow);
    const int C = std::max(1, Option.ExcelMatrixCol);
    OutputWorkbookToExcel(
        this, u"MATRIX"_s,
        [&](const QString &FileName) {
            // Without a configured template, the name of the output file is passed in its place.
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
