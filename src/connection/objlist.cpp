// The object list: scope and patterns of a build, the conversions of catalog rows into
// items, and the pane that reads them while the window stays responsive.
#include "connection/objlist.h"

#include "connection/objtree.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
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
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// ---- the item contract

TObjType ItemImageIndex(const QTreeWidgetItem *Item)
{
    const QVariant v = Item ? Item->data(0, ImageIndexRole) : QVariant();
    return v.isValid() ? v.toInt() : otUnknown;
}

QString ItemSubItem(const QTreeWidgetItem *Item, int Index)
{
    return Item ? Item->text(Index + 1) : QString();
}

TObjectListItem::TObjectListItem(const QStringList &Texts, TObjType ImageIndex, const QIcon &Icon)
    : FTexts(Texts), FImageIndex(ImageIndex), FIcon(Icon)
{
}

QVariant TObjectListItem::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return column >= 0 && column < FTexts.size() ? QVariant(FTexts[column]) : QVariant();
    case Qt::DecorationRole:
        if (column == 0)
            return FIcon;
        break;
    case ImageIndexRole:
        if (column == 0)
            return FImageIndex;
        break;
    default:
        break;
    }
    return QTreeWidgetItem::data(column, role);
}

void TObjectListItem::setData(int column, int role, const QVariant &value)
{
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0) {
        while (FTexts.size() <= column)
            FTexts.append(QString());
        FTexts[column] = value.toString();
    } else if (role == Qt::DecorationRole && column == 0) {
        FIcon = value.value<QIcon>();
    } else if (role == ImageIndexRole && column == 0) {
        FImageIndex = value.toInt();
    } else {
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    emitDataChanged();
}

// ---- scope and patterns

TObjectListScope ObjectListScope(int Level, const QString &NodeText, const QString &ParentText,
                                 bool SchemaThenKind, int Disp, const QString &LoginSchema,
                                 bool ShowLevel0, bool ShowLevel1)
{
    TObjectListScope scope;
    const auto schemaOfFilter = [&] {
        scope.AllSchemas = Disp != tdLogin;
        scope.Schema = scope.AllSchemas ? QString() : LoginSchema;
    };
    switch (Level) {
    case 0:
        if (!ShowLevel0)
            return scope;
        scope.Kind = QStringLiteral("%");
        schemaOfFilter();
        break;
    case 1:
        if (!ShowLevel1)
            return scope;
        if (SchemaThenKind) {
            scope.Kind = QStringLiteral("%");
            scope.AllSchemas = false;
            scope.Schema = NodeText;
        } else {
            scope.Kind = NodeText;
            schemaOfFilter();
        }
        break;
    case 2:
        scope.Kind = SchemaThenKind ? NodeText : ParentText;
        scope.AllSchemas = false;
        scope.Schema = SchemaThenKind ? ParentText : NodeText;
        break;
    default:
        return scope;
    }
    scope.Listed = true;
    return scope;
}

TObjectListRequest ObjectListRequest(const TObjectListScope &Scope, int Disp, const QStringList &Configured)
{
    TObjectListRequest request;
    request.Kind = Scope.Kind;
    if (Scope.AllSchemas) {
        if (Disp == tdConfigured && !Configured.isEmpty())
            request.SchemaList = Configured;
    } else {
        request.AllSchemas = false;
        request.Schema = Scope.Schema;
        // The tree shows every temporary schema under these two names.
        request.SchemaPrefix = Scope.Schema == QLatin1String("pg_temp") || Scope.Schema == QLatin1String("pg_toast_temp");
    }
    return request;
}

QString FindPattern(const QString &Text, bool FindAuto)
{
    const QString text = Text.trimmed();
    if (FindAuto && !text.contains(u'%'))
        return QLatin1Char('%') + text + QLatin1Char('%');
    return text;
}

QStringList FindHistory(QStringList Items, const QString &Text)
{
    Items.removeAll(Text);
    Items.prepend(Text);
    return Items;
}

// ---- row conversions

namespace {

QStringList Lines(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}

bool IsRoutine(TObjType code)
{
    return code == otProcedure || code == otFunction || code == otAggregate;
}

} // namespace

QString TTypeTable::ArgumentText(const QStringList &Oids, const QString &LoginSchema) const
{
    QStringList types;
    for (const QString &oid : Oids) {
        const auto it = FTypes.constFind(oid);
        if (it == FTypes.constEnd())
            types << oid;   // a type created after the table was read
        else if (it->schema == QLatin1String("pg_catalog") || it->schema == LoginSchema)
            types << it->name;
        else
            types << it->schema + QLatin1Char('.') + it->name;
    }
    return types.join(QLatin1Char(','));
}

QString TTypeTable::DropArgumentText(const QStringList &Oids, const QStringList &Modes,
                                     const QString &LoginSchema) const
{
    QStringList types;
    for (qsizetype i = 0; i < Oids.size(); ++i) {
        // Output arguments and the result columns of RETURNS TABLE are no part of the
        // routine's identity.
        const QString mode = Modes.value(i);
        if (!Modes.isEmpty() && (mode == QLatin1String("o") || mode == QLatin1String("t")))
            continue;
        const auto it = FTypes.constFind(Oids[i]);
        if (it == FTypes.constEnd())
            types << Oids[i];
        else if (it->schema == QLatin1String("pg_catalog") || it->schema == LoginSchema)
            types << QuoteIdent(it->name);
        else
            types << QuoteIdent(it->schema) + QLatin1Char('.') + QuoteIdent(it->name);
    }
    return types.join(QLatin1Char(','));
}

namespace {

// The words of a trigger definition as the server writes it: quoted names kept whole.
QStringList DefinitionWords(const QString &definition)
{
    QStringList words;
    QString word;
    bool quoted = false;
    for (qsizetype i = 0; i < definition.size(); ++i) {
        const QChar c = definition[i];
        if (c == u'"') {
            if (quoted && i + 1 < definition.size() && definition[i + 1] == u'"') {
                word += c;
                word += c;
                ++i;
                continue;
            }
            quoted = !quoted;
            word += c;
        } else if (c.isSpace() && !quoted) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

bool IsWord(const QStringList &words, qsizetype i, const char *keyword)
{
    return i < words.size() && words[i].compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// CREATE [CONSTRAINT] TRIGGER name timing event [OR event ...] ON ...: the timing and
// the events read where they stand, so that names holding such words do not count.
// False when the text has another shape.
bool ParseTriggerDefinition(const QString &definition, QString &timing, QStringList &events)
{
    const QStringList words = DefinitionWords(definition);
    qsizetype i = 0;
    if (!IsWord(words, i++, "CREATE"))
        return false;
    if (IsWord(words, i, "CONSTRAINT"))
        ++i;
    if (!IsWord(words, i++, "TRIGGER"))
        return false;
    ++i;   // the trigger's name
    if (IsWord(words, i, "BEFORE") || IsWord(words, i, "AFTER")) {
        timing = words[i++].toUpper();
    } else if (IsWord(words, i, "INSTEAD") && IsWord(words, i + 1, "OF")) {
        timing = QStringLiteral("INSTEAD");
        i += 2;
    } else {
        return false;
    }
    bool expectEvent = true;
    for (; i < words.size() && !IsWord(words, i, "ON"); ++i) {
        if (expectEvent)
            events << words[i].toUpper();
        expectEvent = IsWord(words, i, "OR");
    }
    return i < words.size();
}

const char *const TriggerEventWords[] = {"INSERT", "UPDATE", "DELETE", "TRUNCATE"};

} // namespace

QString TriggerTiming(const QString &Definition)
{
    QString timing;
    QStringList events;
    if (ParseTriggerDefinition(Definition, timing, events))
        return timing;
    const QString upper = Definition.toUpper();
    if (upper.contains(QLatin1String("BEFORE")))
        return QStringLiteral("BEFORE");
    if (upper.contains(QLatin1String("AFTER")))
        return QStringLiteral("AFTER");
    if (upper.contains(QLatin1String("INSTEAD OF")))
        return QStringLiteral("INSTEAD");
    return QString();
}

QString TriggerEvents(const QString &Definition)
{
    QString timing;
    QStringList events;
    const bool parsed = ParseTriggerDefinition(Definition, timing, events);
    const QString upper = Definition.toUpper();
    QStringList found;
    for (const char *event : TriggerEventWords) {
        const QLatin1String word(event);
        if (parsed ? events.contains(word) : upper.contains(word))
            found << word;
    }
    return found.join(QStringLiteral(", "));
}

QString SizeKBText(const QString &Bytes)
{
    bool ok = false;
    qint64 bytes = Bytes.trimmed().toLongLong(&ok);
    if (!ok)
        bytes = 0;
    // As "%12.0n" formats it, with the regional format read once: a list of ten
    // thousand tables asks for it ten thousand times.
    static const QLocale regional = QLocale::system();
    return regional.toString(double(bytes) / 1024, 'f', 0).rightJustified(12);
}

TObjectRowConverter::TObjectRowConverter(const TObjectListQuery &Query, bool TreeData, const QString &LoginSchema,
                                         const TTypeTable &Types, TSequenceReader ReadSequence)
    : FForm(Query.Form),
      FKind(Query.Kind),
      FTreeData(TreeData),
      FLoginSchema(LoginSchema),
      FTypes(Types),
      FReadSequence(std::move(ReadSequence))
{
}

TObjectRow TObjectRowConverter::Convert(const QStringList &Values) const
{
    TObjectRow row;
    row.ImageIndex = ObjTypeFromName(Values.value(0));
    const bool routine = IsRoutine(row.ImageIndex);
    const bool detailed = FForm == TObjectListForm::Detailed;
    const bool compactAll = FForm == TObjectListForm::AllKinds && !FTreeData;
    const int argumentPosition = ArgumentPosition(FForm);
    QStringList oids;
    QStringList &sub = row.Texts;
    sub.reserve(Values.size() + 4);
    sub << Values.value(1);
    for (int pos = 2; pos < Values.size(); ++pos) {
        const QString &text = Values[pos];
        if (detailed && (FKind == otTable || FKind == otIndex) && pos == 6) {
            sub << SizeKBText(text);
        } else if (routine && pos == argumentPosition) {
            oids = Lines(text);
            sub << FTypes.ArgumentText(oids, FLoginSchema);
        } else if (routine && pos == ModesPosition) {
            sub << FTypes.DropArgumentText(oids, Lines(text), FLoginSchema);
        } else if (detailed && FKind == otTrigger && pos == 7) {
            sub << TriggerTiming(text);
        } else if (detailed && FKind == otTrigger && pos == 8) {
            sub << TriggerEvents(text);
        } else if (detailed && FKind == otSequence && pos >= 5 && pos <= 10) {
            if (pos != 5)
                continue;
            QStringList values;
            try {
                values = FReadSequence ? FReadSequence(Values.value(2), Values.value(1)) : QStringList();
            } catch (const EDBError &) {
                values.clear();   // no rights to read it: the values stay empty
            }
            for (int i = 0; i < 6; ++i)
                sub << values.value(i);
        } else if (compactAll && pos == 4) {
            continue;   // the OID column is not shown; sub-item 8 still carries it
        } else {
            if (compactAll && pos == 10
                && (routine || row.ImageIndex == otType))
                sub << QString();
            if (compactAll && pos == 13
                && (row.ImageIndex == otTrigger || row.ImageIndex == otConstraint || row.ImageIndex == otRule))
                sub << QString();
            sub << text;
        }
    }
    return row;
}

// ---- the pane

namespace {

const QString ObjectLayoutKey = RegRoot + QStringLiteral("\\GUI\\OBJECT");

// While a list is filled the window is repainted and Esc is looked for this often.
constexpr qint64 ProgressInterval = 100;

} // namespace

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
    auto *findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->setSpacing(1);
    findLayout->addWidget(cmbFind, 1);
    findLayout->addWidget(btnWhere);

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

void TObjectList::SaveColumnWidths()
{
    const int columns = lstObject->columnCount();
    if (columns == 0 || FViewType.isEmpty())
        return;
    TktRegistry reg;
    if (!reg.OpenKey(ObjectLayoutKey, true))
        return;
    const auto close = qScopeGuard([&reg] { reg.CloseKey(); });
    // Only changed widths are written: each write rewrites the settings file, which
    // would cost more than building a long list.
    for (int i = 0; i < columns; ++i) {
        const QString name = FViewType + QString::number(i);
        const int width = lstObject->columnWidth(i);
        if (reg.GetInteger(name, -1) != width)
            reg.WriteInteger(name, width);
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
    const bool stored = reg.OpenKeyReadOnly(ObjectLayoutKey);
    for (int i = 0; i < Query.Columns.size(); ++i) {
        const TObjectListColumn &column = Query.Columns[i];
        const int width = stored ? reg.GetInteger(FViewType + QString::number(i), column.Width) : column.Width;
        lstObject->setColumnWidth(i, width);
        lstObject->SetColumnAlignment(i, column.Alignment);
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
    TDBConnection *connection = FForm->MainConnection();
    qrySequence->SetConnection(connection);
    qrySequence->SetParamCreate(false);
    qrySequence->SetSQL(SequenceValuesSQL(FForm->DBVer, Schema, Name));
    // Inside the user's transaction a refused read must not abort it.
    const bool guarded = connection->InTransaction();
    if (guarded)
        connection->StartTransaction();
    QStringList values;
    try {
        qrySequence->Open();
        if (!qrySequence->Eof())
            for (int i = 0; i < qrySequence->FieldCount() && i < 6; ++i)
                values << qrySequence->Fields(i)->AsString();
        qrySequence->Close();
        if (guarded)
            connection->Commit();
    } catch (const EDBError &) {
        qrySequence->Close();
        if (guarded)
            connection->Rollback();
        throw;
    }
    return values;
}

void TObjectList::ShowObject(bool IsGrep)
{
    // The fill lets events through (progress, Esc): a rebuild asked for meanwhile, by a
    // timer or another window, comes after this one instead of inside it.
    if (FBuilding) {
        FPendingBuild = true;
        FPendingGrep = IsGrep;
        return;
    }
    FBuilding = true;
    const auto rerun = qScopeGuard([this] {
        FBuilding = false;
        if (FPendingBuild) {
            FPendingBuild = false;
            QTimer::singleShot(0, this, [this, grep = FPendingGrep] { ShowObject(grep); });
        }
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

    // 1. The widths of the layout on display, then an empty list.
    SaveColumnWidths();
    FChangeDetached = true;
    qryObject->Close();
    lstObject->clear();
    lstObject->setColumnCount(0);
    FChangeDetached = false;

    // 2. What the selected node lists.
    const QTreeWidgetItem *node = FTree->lstTree->currentItem();
    if (!node)
        return;
    int level = 0;
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        ++level;
    const QString loginSchema = FTree->LoginSchema();
    const TObjectListScope scope =
        ObjectListScope(level, node->text(0), node->parent() ? node->parent()->text(0) : QString(),
                        FTree->SchemaThenKind(), FTree->Disp, loginSchema, Option.ShowLevel0, Option.ShowLevel1);
    if (!scope.Listed)
        return;
    const QStringList configured = LoadTreeSchemas(FTree->DatabaseName());

    // 3.-6. The statement and its layout.
    TObjectListRequest request = ObjectListRequest(scope, FTree->Disp, configured);
    request.NamePattern = ReadNamePattern(IsGrep);
    request.TreeData = Option.TreeData;
    request.DBVer = FForm->DBVer;
    request.PostgresPlus = FForm->g_bPostgresPlus;
    request.DBName = FForm->DBName;
    g_TreeDispState = scope.Kind;
    const TObjectListQuery query = BuildObjectListQuery(request);
    FViewType = query.ViewType;
    BuildColumns(query);

    // 7. The rows.
    FChangeDetached = true;
    if (frmMain)
        frmMain->SetLoopMessage(0, 0);
    const bool locked = !Option.Progress;
    if (locked)
        lstObject->setUpdatesEnabled(false);
    QList<QTreeWidgetItem *> pending;
    QHash<TObjType, QIcon> icons;
    int count = 0;
    const auto flush = [&] {
        lstObject->addTopLevelItems(pending);
        pending.clear();
    };
    const auto finish = qScopeGuard([&] {
        flush();
        lstObject->Sort();
        if (locked)
            lstObject->setUpdatesEnabled(true);
        qryObject->Close();
        if (frmMain)
            frmMain->SetDefMessage();
        FChangeDetached = false;
    });

    TTypeTable types;
    bool escaped = false;
    if (query.Form == TObjectListForm::AllKinds || IsRoutine(query.Kind))
        LoadTypeTable(types, escaped);
    if (escaped)
        return;
    const TObjectRowConverter converter(query, request.TreeData, loginSchema, types,
                                        [this](const QString &schema, const QString &name) {
                                            return ReadSequence(schema, name);
                                        });
    qryObject->SetConnection(FForm->MainConnection());
    qryObject->SetParamCreate(false);
    qryObject->SetSQL(query.SQL);
    qryObject->Open();
    const int fieldCount = qryObject->FieldCount();
    QList<const TDBField *> fields;
    for (int i = 0; i < fieldCount; ++i)
        fields << qryObject->Fields(i);
    QStringList values;
    QElapsedTimer sinceShown;
    sinceShown.start();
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
        pending << new TObjectListItem(row.Texts, row.ImageIndex, *icon);
        ++count;
        if (sinceShown.elapsed() >= ProgressInterval) {
            // Rows shown as they arrive (Progress), the count in the status bar.
            if (!locked)
                flush();
            if (frmMain)
                frmMain->SetLoopMessage(count, 0);
            sinceShown.restart();
        }
        qryObject->Next();
    }
}
