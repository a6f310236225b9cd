// The object list pane: a build saves the widths the user set, asks for the statement of
// the selected node, lays out its columns and fills them row by row, repainting and
// looking for Esc as it goes.
#include "connection/objlist.h"

#include "connection/catalogtext.h"
#include "connection/objtree.h"
#include "controls/ktstdctl.h"
#include "controls/listfill.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

QString ObjectLayoutKey()
{
    return RegRoot + QStringLiteral("\\GUI\\OBJECT");
}

TObjectList::TObjectList(TktDBForm *Form, TObjectTree *Tree, QWidget *Parent)
    : QWidget(Parent),
      FForm(Form),
      FTree(Tree),
      qryObject(new TDBQuery(this)),
      qryObject2(new TDBQuery(this)),
      qrySequence(new TDBQuery(this))
{
    setObjectName(QStringLiteral("pnlObject"));
    qryObject->setObjectName(QStringLiteral("qryObject"));
    qryObject2->setObjectName(QStringLiteral("qryObject2"));
    for (TDBQuery *query : {qryObject, qryObject2, qrySequence})
        query->SetReadOnly(true);

    pnlFind = new QWidget(this);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    cmbFind = new TktComboBox(pnlFind);
    cmbFind->setObjectName(QStringLiteral("cmbFind"));
    cmbFind->setEditable(true);
    cmbFind->setInsertPolicy(QComboBox::NoInsert);
    cmbFind->WantReturns = false;
    btnWhere = new QToolButton(pnlFind);
    btnWhere->setObjectName(QStringLiteral("btnWhere"));
    btnWhere->setIcon(ObjectImage(23));
    btnWhere->setToolTip(QStringLiteral("オブジェクト名検索"));
    btnWhere->setAutoRaise(true);
    btnGrep = new QToolButton(pnlFind);
    btnGrep->setObjectName(QStringLiteral("btnGrep"));
    btnGrep->setIcon(ObjectImage(24));
    btnGrep->setToolTip(QStringLiteral("全文検索"));
    btnGrep->setAutoRaise(true);
    auto *findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->setSpacing(1);
    findLayout->addWidget(cmbFind, 1);
    findLayout->addWidget(btnWhere);
    findLayout->addWidget(btnGrep);

    lstObject = new TktListView(this);
    lstObject->setObjectName(QStringLiteral("lstObject"));
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setDragEnabled(true);
    lstObject->setDragDropMode(QAbstractItemView::DragOnly);
    lstObject->setColumnCount(0);   // no layout before the first build

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(pnlFind);
    layout->addWidget(lstObject, 1);

    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] { lstObjectChange(); });
    connect(btnWhere, &QToolButton::clicked, this, [this] { btnWhereClick(); });
    connect(cmbFind->lineEdit(), &QLineEdit::returnPressed, this, [this] { ShowObject(false); });
}

TObjectList::~TObjectList() = default;

void TObjectList::lstObjectChange()
{
    if (FChangeDetached)
        return;
    if (frmMain)
        frmMain->SetDefMessage();
    if (OnChange)
        OnChange();
}

void TObjectList::PrepareAtLogon()
{
    pnlFind->setVisible(Option.Find);
    lstObject->setAllColumnsShowFocus(Option.RowSelect);
    cmbFind->SetCharCase(Option.UseLowerName ? ecNormal : ecLowerCase);
    QStringList history;
    LoadWhereHistory(QStringLiteral("%"), QStringLiteral("%"), history);
    cmbFind->clear();
    cmbFind->addItems(history);
    cmbFind->setCurrentIndex(-1);
    cmbFind->setEditText(QString());
}

bool TObjectList::IsStretchedColumn(int Column) const
{
    const QHeaderView *header = lstObject->header();
    if (!header->stretchLastSection())
        return false;
    int last = -1;
    for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            last = header->logicalIndex(visual);
    // The header widens its last column to the list's right edge; a last column that
    // ends there has the width of the window, not one the user chose.
    return Column == last
        && header->sectionViewportPosition(Column) + header->sectionSize(Column) == header->viewport()->width();
}

void TObjectList::SaveColumnWidths()
{
    const int columns = lstObject->columnCount();
    if (columns == 0 || FViewType.isEmpty())
        return;
    // Only the widths the user set since the layout was built: hidden columns (list
    // style) and the stretched last column say nothing of the user's choice, and an
    // unchanged width needs no write (each write rewrites the settings file).
    QList<int> changed;
    for (int i = 0; i < columns && i < FBuiltWidths.size(); ++i)
        if (!lstObject->isColumnHidden(i) && !IsStretchedColumn(i) && lstObject->columnWidth(i) != FBuiltWidths[i])
            changed << i;
    if (changed.isEmpty())
        return;
    TktRegistry reg;
    if (!reg.OpenKey(ObjectLayoutKey(), true))
        return;
    const auto close = qScopeGuard([&reg] { reg.CloseKey(); });
    for (int i : std::as_const(changed)) {
        FBuiltWidths[i] = lstObject->columnWidth(i);
        reg.WriteInteger(FViewType + QString::number(i), FBuiltWidths[i]);
    }
}

void TObjectList::SetListStyle(bool Report)
{
    FReport = Report;
    ApplyListStyle();
}

void TObjectList::ApplyListStyle()
{
    lstObject->setHeaderHidden(!FReport);
    for (int i = 1; i < lstObject->columnCount(); ++i)
        lstObject->setColumnHidden(i, !FReport);
}

void TObjectList::BuildColumns(const TObjectListQuery &Query)
{
    QStringList captions;
    for (const TObjectListColumn &column : Query.Columns)
        captions << column.Caption;
    lstObject->setColumnCount(int(captions.size()));
    lstObject->setHeaderLabels(captions);
    TktRegistry reg;
    const bool stored = reg.OpenKeyReadOnly(ObjectLayoutKey());
    FBuiltWidths.clear();
    for (int i = 0; i < Query.Columns.size(); ++i) {
        const TObjectListColumn &column = Query.Columns[i];
        const int width = stored ? reg.GetInteger(FViewType + QString::number(i), column.Width) : column.Width;
        lstObject->setColumnWidth(i, width);
        lstObject->SetColumnAlignment(i, column.Alignment);
        FBuiltWidths << width;
    }
    if (stored)
        reg.CloseKey();
    ApplyListStyle();
}

QString TObjectList::ReadNamePattern(bool IsGrep)
{
    const QString typed = cmbFind->currentText();
    if (!Option.Find || IsGrep || typed.trimmed().isEmpty())
        return QStringLiteral("%");
    QStringList items;
    for (int i = 0; i < cmbFind->count(); ++i)
        items << cmbFind->itemText(i);
    items = FindHistory(items, typed);
    {
        const QSignalBlocker block(cmbFind);
        cmbFind->clear();
        cmbFind->addItems(items);
        cmbFind->setCurrentIndex(0);
    }
    SaveWhereHistory(QStringLiteral("%"), QStringLiteral("%"), items);
    return FindPattern(typed, Option.FindAuto);
}

void TObjectList::LoadTypeTable(TTypeTable &Types, bool &Escaped)
{
    // The program's own reads: they begin no transaction of the user's.
    const TDBConnection::TOwnReads own(FForm->MainConnection());
    qryObject2->SetConnection(FForm->MainConnection());
    qryObject2->SetParamCreate(false);
    qryObject2->SetSQL(TypeTableSQL());
    const auto close = qScopeGuard([this] { qryObject2->Close(); });
    qryObject2->Open();
    const TDBField *oid = qryObject2->Fields(0);
    const TDBField *name = qryObject2->Fields(1);
    const TDBField *schema = qryObject2->Fields(2);
    while (!qryObject2->Eof()) {
        if (IsEscapePressed()) {
            Escaped = true;
            return;
        }
        Types.Add(oid->AsString(), name->AsString(), schema->AsString());
        qryObject2->Next();
    }
}

QStringList TObjectList::ReadSequence(const QString &Schema, const QString &Name)
{
    // The program's own reads: they begin no transaction of the user's.
    const TDBConnection::TOwnReads own(FForm->MainConnection());
    qrySequence->SetConnection(FForm->MainConnection());
    qrySequence->SetParamCreate(false);
    QStringList values;
    const auto close = qScopeGuard([this] { qrySequence->Close(); });
    OpenUnlessRefused(*qrySequence, SequenceValuesSQL(FForm->DBVer, Schema, Name, true),
                      SequenceValuesSQL(FForm->DBVer, Schema, Name, false));
    if (!qrySequence->Eof())
        for (int i = 0; i < qrySequence->FieldCount() && i < SequenceValueCount; ++i)
            values << qrySequence->Fields(i)->AsString();
    return values;
}

void TObjectList::EndBuild()
{
    FBuilding = false;
    if (!FPendingBuild)
        return;
    FPendingBuild = false;
    // The rebuild runs from the event loop, where nothing may throw; a window whose
    // session has gone meanwhile (being closed, or still connecting) lists nothing.
    FBuildQueued = true;
    QTimer::singleShot(0, this, [this, grep = FPendingGrep] {
        FBuildQueued = false;
        TDBConnection *session = FForm->MainConnection();
        if (!session || !session->Connected())
            return;
        try {
            ShowObject(grep);
        } catch (...) {
            ShowCurrentException();
        }
    });
}

void TObjectList::ShowObject(bool IsGrep)
{
    // The program's own reads: they begin no transaction of the user's.
    const TDBConnection::TOwnReads own(FForm->MainConnection());
    // The fill lets events through (progress, Esc): a rebuild asked for meanwhile, by a
    // timer or another window, comes after this one instead of inside it.
    if (FBuilding) {
        FPendingBuild = true;
        FPendingGrep = IsGrep;
        return;
    }
    FBuilding = true;
    const auto rerun = qScopeGuard([this] { EndBuild(); });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

    // The statement goes to the server first: while it plans and runs, the old items are
    // freed and the new layout is made. Whatever happens on the way, the old list goes.
    bool laidOut = false;
    const auto layOut = [&](const TObjectListQuery *query) {
        laidOut = true;
        FBuiltRequest.reset();
        SaveColumnWidths();
        FStopped = false;
        FChangeDetached = true;
        lstObject->clear();
        lstObject->setColumnCount(0);
        FChangeDetached = false;
        if (query) {
            FViewType = query->ViewType;
            BuildColumns(*query);
        }
    };
    std::optional<TObjectListQuery> planned;
    const auto failed = qScopeGuard([&] {
        if (laidOut)
            return;
        try {
            layOut(planned ? &*planned : nullptr);
        } catch (...) {
            // Leaving on an error already: the list's own settings cannot add to it.
        }
    });
    qryObject->Close();

    // What the selected node lists.
    const QTreeWidgetItem *node = FTree->lstTree->currentItem();
    if (!node) {
        layOut(nullptr);
        return;
    }
    const int level = NodeLevel(node);
    const QString loginSchema = FTree->LoginSchema();
    const TObjectListScope scope =
        ObjectListScope(level, node->text(0), node->parent() ? node->parent()->text(0) : QString(),
                        FTree->SchemaThenKind(), FTree->Disp, loginSchema, Option.ShowLevel0, Option.ShowLevel1);
    if (!scope.Listed) {
        layOut(nullptr);
        return;
    }
    const QStringList configured = LoadTreeSchemas(FTree->DatabaseName());

    // The statement and its layout.
    TObjectListRequest request = ObjectListRequest(scope, FTree->Disp, configured);
    request.NamePattern = ReadNamePattern(IsGrep);
    request.TreeData = Option.TreeData;
    request.DBVer = FForm->DBVer;
    request.PostgresPlus = FForm->g_bPostgresPlus;
    request.DBName = FForm->DBName;
    g_TreeDispState = scope.Kind;
    planned = BuildObjectListQuery(request);
    const TObjectListQuery &query = *planned;

    TTypeTable types;
    bool escaped = false;
    if (query.Form == TObjectListForm::AllKinds || IsRoutine(query.Kind))
        LoadTypeTable(types, escaped);
    if (!escaped) {
        qryObject->SetConnection(FForm->MainConnection());
        qryObject->SetParamCreate(false);
        qryObject->SetSQL(query.SQL);
        qryObject->BeginOpen();
    }
    // The hint repaints the window: it waits until the server has the statement.
    if (frmMain)
        frmMain->SetLoopMessage(0, 0);
    layOut(&query);

    // The rows.
    FChangeDetached = true;
    const bool locked = !Option.Progress;
    if (locked)
        lstObject->setUpdatesEnabled(false);
    QHash<TObjType, QIcon> icons;
    std::optional<TListRowFiller> rows(std::in_place, lstObject);
    // Until the last row is read, the list is incomplete: Esc, or an error on the way.
    FStopped = true;
    const auto finish = qScopeGuard([&] {
        rows.reset();
        lstObject->Sort();
        if (locked)
            lstObject->setUpdatesEnabled(true);
        qryObject->Close();
        if (frmMain)
            frmMain->SetDefMessage();
        FChangeDetached = false;
        if (OnBuilt)
            OnBuilt();
    });
    if (escaped)
        return;

    const TObjectRowConverter converter(query, loginSchema, types,
                                        [this](const QString &schema, const QString &name) {
                                            return ReadSequence(schema, name);
                                        });
    qryObject->Open();
    FBuiltRequest = request;
    FBuiltLoginSchema = loginSchema;
    const int fieldCount = qryObject->FieldCount();
    QList<const TDBField *> fields;
    for (int i = 0; i < fieldCount; ++i)
        fields << qryObject->Fields(i);
    QStringList values;
    while (!qryObject->Eof()) {
        if (IsEscapePressed())
            break;
        values.clear();
        for (const TDBField *field : std::as_const(fields))
            values << field->AsString();
        const TObjectRow row = converter.Convert(values);
        auto icon = icons.find(row.ImageIndex);
        if (icon == icons.end())
            icon = icons.insert(row.ImageIndex, ObjectImage(row.ImageIndex));
        rows->Add(new TObjectListItem(row.Texts, row.ImageIndex, *icon, row.Oid));
        qryObject->Next();
    }
    FStopped = !qryObject->Eof();
}

void TObjectList::RefreshRow(TObjType Kind, const QString &Schema, const QString &Name)
{
    // The program's own reads: they begin no transaction of the user's.
    const TDBConnection::TOwnReads own(FForm->MainConnection());
    if (!FBuiltRequest || BuildPending())
        return;
    const auto itemsShown = [&] {
        QList<QTreeWidgetItem *> shown;
        for (int i = 0; i < lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = lstObject->topLevelItem(i);
            if (ItemImageIndex(item) == Kind && item->text(0) == Name && ItemSubItem(item, siSchema) == Schema)
                shown << item;
        }
        return shown;
    };
    if (itemsShown().isEmpty())
        return;
    // A routine's row names its argument types: its overloads share the name, and only
    // a full build tells them apart.
    if (IsRoutine(Kind)) {
        ShowObject(false);
        return;
    }
    TObjectListRequest request = *FBuiltRequest;
    request.AllSchemas = false;
    request.SchemaList.clear();
    request.Schema = Schema;
    request.SchemaPrefix = false;
    request.ExactName = Name;
    request.OnlyKind = Kind;
    const TObjectListQuery query = BuildObjectListQuery(request);
    if (query.Form != TObjectListForm::AllKinds && query.Kind != Kind)
        return;
    const TObjectRowConverter converter(query, FBuiltLoginSchema, TTypeTable(),
                                        [this](const QString &schema, const QString &name) {
                                            return ReadSequence(schema, name);
                                        });
    // The read lets events through: a build asked for meanwhile waits for it, and then
    // replaces the items it would have mended.
    FBuilding = true;
    const auto rerun = qScopeGuard([this] { EndBuild(); });
    QList<TObjectRow> rows;
    {
        qryObject->SetConnection(FForm->MainConnection());
        qryObject->SetParamCreate(false);
        qryObject->SetSQL(query.SQL);
        const auto close = qScopeGuard([this] { qryObject->Close(); });
        qryObject->Open();
        const int fieldCount = qryObject->FieldCount();
        QStringList values;
        for (; !qryObject->Eof(); qryObject->Next()) {
            values.clear();
            for (int i = 0; i < fieldCount; ++i)
                values << qryObject->Fields(i)->AsString();
            rows << converter.Convert(values);
        }
    }
    if (FPendingBuild)
        return;
    // Looked for again: the read let events through, and no item is held across it.
    const QList<QTreeWidgetItem *> shown = itemsShown();
    FChangeDetached = true;
    const auto attached = qScopeGuard([this] { FChangeDetached = false; });
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i >= rows.size()) {
            delete shown.at(i);
            continue;
        }
        for (qsizetype c = 0; c < rows.at(i).Texts.size(); ++c)
            shown.at(i)->setText(int(c), rows.at(i).Texts.at(c));
        // An editor that made the object anew (a table rebuilt) gave it a new OID.
        if (auto *own = dynamic_cast<TObjectListItem *>(shown.at(i)))
            own->SetOid(rows.at(i).Oid);
    }
    lstObject->Sort();
}
