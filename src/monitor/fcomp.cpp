// The object comparison window: its controls, the run and the result list's actions.
#include "monitor/fcomp.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "connection/objlistrow.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "controls/selectedrows.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktconst.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"
#include "monitor/gridoutput.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbparam.h"
#include "platform/db/dbquery.h"
#include "relations/fobjeditor.h"

#include <QBuffer>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Filling and refilling the connection boxes pass the same style, so the captions keep their form
// when the connections change.
constexpr int kCaptionStyle = 0;
constexpr int kOptionWidth = 210;

// The UTF-16 text of a memory stream up to its first character 0.
QString streamText(const QBuffer &Stream)
{
    // Two bytes make one character, so the size is halved; an odd last byte would be ignored.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(Stream.data().constData()),
                                      Stream.data().size() / 2);
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        text.truncate(nul);
    return text;
}

// What an object's DDL writer is given for an entry of a side's list.
TObjectEditorArgs editorArgsOf(const RecSelInf &Entry)
{
    TObjectEditorArgs args;
    args.ObjectType = ObjTypeFromName(Entry.strObjTyp.trimmed());
    args.Schema = Entry.strSchemaNm;
    args.ObjectName = Entry.strObjNm;
    args.OID = Entry.intOID;
    args.TableName = Entry.strTblNm;
    return args;
}

// Builds the controls of one side and hands the two boxes back through the reference parameters,
// so both sides share one layout. The database can only be picked; the schema may also be typed
// and is set to lower case.
QGroupBox *sideGroup(QWidget *Parent, const char *Name, const QString &Caption, QComboBox *&DBName,
                     TktComboBox *&Schema, const char *DBNameName, const char *SchemaName)
{
    auto *group = Named(new QGroupBox(Caption, Parent), Name);
    auto *grid = new QHBoxLayout(group);
    grid->addWidget(new QLabel(u"DB"_s, group));
    DBName = Named(new QComboBox(group), DBNameName);
    DBName->setEditable(false);
    grid->addWidget(DBName, 2);
    grid->addWidget(new QLabel(u"スキーマ"_s, group));
    Schema = Named(new TktComboBox(group), SchemaName);
    Schema->setEditable(true);
    Schema->SetCharCase(ecLowerCase);
    Schema->setMaxVisibleItems(20);
    Schema->setCompleter(nullptr);
    grid->addWidget(Schema, 1);
    return group;
}

} // namespace

TfrmComp::TfrmComp(TfrmObject *AOwner)
    : TfrmToolForm(AOwner, Title(), u"COMP"_s, 1)
{
    setObjectName(u"frmComp"_s);
    pnlName->hide();
    btnExec = Named(new QAction(u"実行(&E)"_s, this), "btnExec");
    btnExec->setToolTip(u"オブジェクト比較を実行します。"_s);
    actOutput = Named(new QAction(u"出力(&P)"_s, this), "actOutput");
    actOutput->setToolTip(u"表の結果を外部に出力します。"_s);
    actExcel = Named(new QAction(u"Excel出力"_s, this), "actExcel");
    actExcel->setToolTip(u"Excel出力|実行結果をExcelに出力します。"_s);
    actCopy = Named(new QAction(u"クリップボード出力"_s, this), "actCopy");
    actCopy->setToolTip(u"クリップボード出力|実行結果をクリップボードにコピーします。"_s);
    actExit->setToolTip(u"画面を閉じます。"_s);
    if (frmMain && frmMain->imgMain) {
        btnExec->setIcon(frmMain->imgMain->Icon(28));
        actOutput->setIcon(frmMain->imgMain->Icon(36));
        actExcel->setIcon(frmMain->imgMain->Icon(44));
        actCopy->setIcon(frmMain->imgMain->Icon(21));
        actExit->setIcon(frmMain->imgMain->Icon(42));
    }
    tolCmd->addAction(btnExec);
    btnOutput = AddOutputButton(actOutput, popOutput, {actExcel, actCopy});
    AddExitButton();
    ConnectGuarded(btnExec, &QAction::triggered, this, &TfrmComp::btnExecClick);
    ConnectGuarded(actExcel, &QAction::triggered, this, &TfrmComp::actExcelExecute);
    ConnectGuarded(actCopy, &QAction::triggered, this, &TfrmComp::actCopyExecute);

    auto *pnlComp = Named(new QWidget(this), "pnlComp");
    auto *compLayout = new QHBoxLayout(pnlComp);
    compLayout->setContentsMargins(4, 2, 4, 2);
    grpOption = Named(new QGroupBox(u" 表示するオブジェクトの条件 "_s, pnlComp), "grpOption");
    grpOption->setFixedWidth(kOptionWidth);
    auto *optionLayout = new QVBoxLayout(grpOption);
    // Each box starts ticked; ShowWindow then replaces that with the choices of the last run.
    const auto box = [this, optionLayout](const char *Name, const QString &Caption) {
        auto *check = Named(new QCheckBox(Caption, grpOption), Name);
        check->setChecked(true);
        optionLayout->addWidget(check);
        return check;
    };
    chkEqurl = box("chkEqurl", u"内容一致"_s);
    chkNotEqurl = box("chkNotEqurl", u"内容不一致"_s);
    chkOnly1 = box("chkOnly1", u"比較先１にのみ存在する"_s);
    chkOnly2 = box("chkOnly2", u"比較先２にのみ存在する"_s);
    compLayout->addWidget(grpOption);
    grpComp1 = sideGroup(pnlComp, "grpComp1", u"比較先１"_s, cmbDBName1, cmbSchema1, "cmbDBName1", "cmbSchema1");
    grpComp2 = sideGroup(pnlComp, "grpComp2", u"比較先２"_s, cmbDBName2, cmbSchema2, "cmbDBName2", "cmbSchema2");
    compLayout->addWidget(grpComp1, 1);
    compLayout->addWidget(grpComp2, 1);
    layout()->addWidget(pnlComp);

    pnlNewObj = Named(new QToolBar(this), "pnlNewObj");
    pnlNewObj->setIconSize(QSize(16, 16));
    // KindButtons must keep the order of CompKinds: LoadObjectLists finds the kind of a pressed
    // button by its index.
    for (const TCompKind &kind : CompKinds()) {
        auto *button = Named(new QToolButton(pnlNewObj), kind.Button);
        button->setCheckable(true);
        button->setToolTip(QString::fromUtf8(kind.Hint));
        if (frmMain && frmMain->imgMain)
            button->setIcon(frmMain->imgMain->Icon(kind.Code));
        pnlNewObj->addWidget(button);
        KindButtons.append(button);
    }
    layout()->addWidget(pnlNewObj);

    lstComp = Named(new TktListView(this), "lstComp");
    lstComp->setRootIsDecorated(false);
    lstComp->setSelectionMode(QAbstractItemView::SingleSelection);
    lstComp->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstComp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstComp->setColumnCount(colCount);
    lstComp->setHeaderLabels({u"オブジェクト名"_s, u"スキーマ"_s, u"タイプ"_s, u"補足①"_s, u"補足②"_s, u"比較結果"_s,
                              u"【比較先１】OID番号"_s, u"【比較先２】OID番号"_s});
    const int widths[] = {200, 120, 120, 100, 100, 100};
    for (int c = colName; c <= colResult; ++c)
        lstComp->setColumnWidth(c, widths[c]);
    // Hidden, but needed: OpenSide reads the OID of the chosen side from these columns.
    lstComp->setColumnHidden(colOid1, true);
    lstComp->setColumnHidden(colOid2, true);
    layout()->addWidget(lstComp);

    popObject = Named(new QMenu(this), "popObject");
    mnuOpen = Named(new QAction(u"開く(&O)"_s, this), "mnuOpen");
    mnuOpen1 = Named(new QAction(u"比較先１のオブジェクトを開く"_s, this), "mnuOpen1");
    mnuOpen2 = Named(new QAction(u"比較先２のオブジェクトを開く"_s, this), "mnuOpen2");
    popObject->addActions({mnuOpen, mnuOpen1, mnuOpen2});
    ConnectGuarded(mnuOpen, &QAction::triggered, this, &TfrmComp::mnuOpenClick);
    ConnectGuarded(mnuOpen1, &QAction::triggered, this, &TfrmComp::mnuOpen1Click);
    ConnectGuarded(mnuOpen2, &QAction::triggered, this, &TfrmComp::mnuOpen2Click);
    lstComp->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstComp, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        // The entries are brought up to date before the menu appears.
        popObjectPopup();
        popObject->popup(lstComp->viewport()->mapToGlobal(Pos));
    });
    // A disabled action ignores trigger, so a double click depends on the selection handler
    // connected below having enabled mnuOpen.
    connect(lstComp, &QTreeWidget::itemDoubleClicked, mnuOpen, &QAction::trigger);
    connect(lstComp, &QTreeWidget::itemSelectionChanged, this, &TfrmComp::popObjectPopup);

    connect(cmbDBName1, &QComboBox::activated, this, [this](int) { cmbDBName1Change(); });
    connect(cmbDBName2, &QComboBox::activated, this, [this](int) { cmbDBName2Change(); });
    // Reads the schema names each time the list drops down, from the connection the side has at
    // that moment. If the read fails, the error is shown and the box still offers the entry for
    // all schemas.
    const auto fillSchemas = [this](TktComboBox *Box, bool Side1) {
        TfrmObject *side = Side1 ? Connection() : OwnerForm2;
        if (!side)
            return;
        // Clearing the box would lose the chosen or typed schema, so the text is kept and put back
        // afterwards, with signals blocked in between.
        const QString text = Box->currentText();
        QStringList names;
        try {
            side->GetSchemaInfo(names, false);
        } catch (...) {
            ShowCurrentException();
        }
        names.prepend(CompAllSchemas());
        const QSignalBlocker block(Box);
        Box->clear();
        Box->addItems(names);
        Box->setCurrentText(text);
    };
    cmbSchema1->OnDropDown = [fillSchemas, this](QObject *) { fillSchemas(cmbSchema1, true); };
    cmbSchema2->OnDropDown = [fillSchemas, this](QObject *) { fillSchemas(cmbSchema2, false); };

    // The window goes with the connection window it was opened for.
    connect(AOwner, &QObject::destroyed, this, &TfrmToolForm::actExitExecute);
    // Sets the starting state, with an empty list and nothing selected: neither output nor open is
    // possible.
    UpdateOutputActions();
    popObjectPopup();
}

QString TfrmComp::Title()
{
    return u"オブジェクト比較"_s;
}

// Opens the window with both sides on AOwner and all schemas. In that state btnExecClick refuses
// to run, as both sides name the same place; the user has to change one first.
TfrmComp *TfrmComp::ShowWindow(TfrmObject *AOwner)
{
    auto *w = new TfrmComp(AOwner);
    w->SetOwnerForm(AOwner);
    w->OwnerForm2 = AOwner;
    // CompOption is written by CompareObjects, so a new window starts with the conditions of the
    // last run.
    w->chkEqurl->setChecked(CompOption.Equrl);
    w->chkNotEqurl->setChecked(CompOption.NotEqurl);
    w->chkOnly1->setChecked(CompOption.Only1);
    w->chkOnly2->setChecked(CompOption.Only2);
    for (QComboBox *box : {w->cmbDBName1, w->cmbDBName2}) {
        FillConnectionBox(box, kCaptionStyle);
        box->setCurrentIndex(IndexOfConnection(box, AOwner));
    }
    // Setting an index in code does not emit activated, so the handlers are called directly to
    // bind the sides and fill in the schemas.
    w->cmbDBName1Change();
    w->cmbDBName2Change();
    w->setWindowTitle(Title());
    w->CreateTaskButton();
    w->SetTaskCaption(Title());
    w->Show();
    w->FormResize();
    return w;
}

// Side 1 is the window's own owner form, side 2 is OwnerForm2. An entry without a connection
// window changes nothing. The schema goes back to all, since the former one need not exist in the
// newly chosen database.
void TfrmComp::cmbDBName1Change()
{
    if (auto *form = qobject_cast<TfrmObject *>(ConnectionOfBoxItem(cmbDBName1, cmbDBName1->currentIndex()))) {
        SetOwnerForm(form);
        cmbSchema1->setCurrentText(CompAllSchemas());
    }
}

void TfrmComp::cmbDBName2Change()
{
    if (auto *form = qobject_cast<TfrmObject *>(ConnectionOfBoxItem(cmbDBName2, cmbDBName2->currentIndex()))) {
        OwnerForm2 = form;
        cmbSchema2->setCurrentText(CompAllSchemas());
    }
}

// Refills both boxes while holding on to the connection of each side. A negative index means that
// a side is no longer in its box, and without both sides the window has no use, so it closes.
void TfrmComp::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    const int side1 = RefillConnectionBox(cmbDBName1, kCaptionStyle, OwnerForm());
    const int side2 = RefillConnectionBox(cmbDBName2, kCaptionStyle, OwnerForm2);
    if (side1 < 0 || side2 < 0)
        actExitExecute();
}

void TfrmComp::resizeEvent(QResizeEvent *Event)
{
    TfrmToolForm::resizeEvent(Event);
    FormResize();
}

void TfrmComp::FormResize()
{
    // The result column takes the rest of the width.
    int used = 0;
    for (int c = colName; c < colResult; ++c)
        used += lstComp->columnWidth(c);
    // With the starting widths the other columns take 640 pixels: a viewport of 900 leaves 260,
    // while one of 700 would leave 60 and gets the minimum of 100.
    lstComp->setColumnWidth(colResult, std::max(100, lstComp->viewport()->width() - used));
}

void TfrmComp::btnExecClick()
{
    // The checks below have no return of their own: they rely on Abort leaving the handler,
    // otherwise CompareObjects would run in spite of the warning.
    const auto refuse = [](const QString &Text, QWidget *Focus) {
        ShowMessageBox(Text, MB_ICONWARNING);
        Focus->setFocus();
        Abort();
    };
    if (!chkEqurl->isChecked() && !chkNotEqurl->isChecked() && !chkOnly1->isChecked() && !chkOnly2->isChecked())
        refuse(u"表示するオブジェクト条件を指定して下さい。"_s, chkEqurl);
    if (cmbSchema1->IsNull())
        refuse(u"比較先１のスキーマを指定して下さい。"_s, cmbSchema1);
    if (cmbSchema2->IsNull())
        refuse(u"比較先２のスキーマを指定して下さい。"_s, cmbSchema2);
    // Compares what the boxes show. The same schema name on two connections is accepted, as are
    // two schemas on one connection.
    if (cmbDBName1->currentText() == cmbDBName2->currentText()
        && cmbSchema1->currentText() == cmbSchema2->currentText())
        refuse(u"比較先が同一の場所を示しています。"_s, cmbSchema1);
    CompareObjects();
}

QString TfrmComp::GetArgumentTypeNames(TfrmObject *Side, QHash<quint32, QString> &Cache, const QString &Lines)
{
    if (Lines.isEmpty())
        return {};
    QStringList names;
    for (const QString &line : Lines.split(u"\r\n"_s)) {
        const quint32 oid = line.trimmed().toUInt();
        auto it = Cache.find(oid);
        if (it == Cache.end()) {
            // Read only: an editable result would first be described and its table's
            // keys looked up, two more round trips per type.
            TDBQuery query(&Side->dbsMain);
            query.SetReadOnly(true);
            query.SetSQL(u"SELECT oid, typname FROM pg_type WHERE oid = :OID"_s);
            query.ParamByName(u"OID"_s).SetAsLargeInt(oid);
            query.Open();
            // An OID without a row is stored with an empty name, so it is not asked for again
            // either.
            it = Cache.insert(oid, query.Eof() ? QString() : query.Fields(1)->AsString());
        }
        names << *it;
    }
    return names.join(u',');
}

ColSelInf TfrmComp::LoadObjectList(TfrmObject *Side, const QString &Schema)
{
    // There is a list to take even when nothing was read, because LoadObjectLists returns one for
    // each schema on every path.
    return LoadObjectLists(Side, {Schema}).constFirst();
}

// Reads the objects of the pressed kinds with one statement and deals the rows out, so that list k
// belongs to Schemas[k].
QList<ColSelInf> TfrmComp::LoadObjectLists(TfrmObject *Side, const QStringList &Schemas)
{
    QSet<int> pressed;
    for (qsizetype k = 0; k < KindButtons.size(); ++k)
        if (KindButtons.at(k)->isChecked())
            pressed.insert(CompKinds().at(k).Code);
    const QString sql = BuildCompCatalogSQL(pressed, Schemas, Side->DBVer, Side->g_bPostgresPlus);
    QList<ColSelInf> lists(Schemas.size());
    // Nothing to ask the server for; the lists stay empty, one per schema.
    if (sql.isEmpty())
        return lists;
    TDBQuery query(&Side->dbsMain);
    query.SetReadOnly(true);
    query.SetSQL(sql);
    query.Open();
    const auto closed = qScopeGuard([&query] { query.Close(); });
    // Lives for one call only. Type OIDs belong to one database, so names found on one side must
    // not be used for the other.
    QHash<quint32, QString> typeNames;
    for (; !query.Eof(); query.Next()) {
        // Esc while a side is read leaves that side empty; the run stops at its next look.
        if (IsEscapePressed())
            return QList<ColSelInf>(Schemas.size());
        // One schema's statement may list every schema ("(全て)").
        const qsizetype target = Schemas.size() == 1 ? 0 : Schemas.indexOf(query.Fields(2)->AsString());
        // A row whose schema was not asked for belongs to neither list.
        if (target < 0)
            continue;
        ColSelInf &list = lists[target];
        RecSelInf entry;
        // The fields are read by position, so the order of the columns in the catalog statement
        // must fit these numbers.
        entry.strObjTyp = query.Fields(0)->AsString();
        entry.strObjNm = query.Fields(1)->AsString();
        entry.strSchemaNm = query.Fields(2)->AsString();
        entry.strParam = GetArgumentTypeNames(Side, typeNames, query.Fields(4)->AsString());
        entry.strResult = query.Fields(5)->AsString();
        entry.intOID = query.Fields(6)->AsString().toLongLong();
        entry.strTblNm = query.Fields(7)->AsString();
        list.append(std::move(entry));
    }
    return lists;
}

// Writes the DDL of one entry into memory. With Strip the entry's own schema is taken out of the
// text, so that objects in differently named schemas can be equal.
TCompDDL TfrmComp::SideDDL(TfrmObject *Side, const RecSelInf &Entry, bool Strip)
{
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    TCompDDL ddl;
    ddl.Written = Side->OutputScript(ObjTypeFromName(Entry.strObjTyp.trimmed()), Entry.strSchemaNm,
                                     Entry.strObjNm, stream, QString(), QString(), Entry.intOID,
                                     Entry.strTblNm);
    // A script can fail because of the object or because the connection is gone. In the second
    // case the run must end here, or each remaining object would get a verdict from a failed
    // script. The first case is left to CompVerdict through Written.
    if (!ddl.Written && !Side->dbsMain.Connected())
        throw EDBError::connection(dbmsg::connectionLost());
    ddl.Text = streamText(stream);
    if (Strip)
        ddl.Text = StripSchema(Entry.strSchemaNm, ddl.Text);
    return ddl;
}

// Adds one line to the result list. The OID of a side that lacks the object is -1.
void TfrmComp::AddResult(const RecSelInf &Entry, const QString &Schema, const QString &Result, qint64 Oid1,
                         qint64 Oid2)
{
    const int code = ObjTypeFromName(Entry.strObjTyp.trimmed());
    const auto [supp1, supp2] = CompSupplements(Entry);
    // The row is complete before it joins the list: each change of a listed item is a
    // signal the view answers, three a row over thousands of rows.
    auto *item = new QTreeWidgetItem(QStringList{Entry.strObjNm, Schema, Entry.strObjTyp.trimmed(), supp1, supp2,
                                                 Result, QString::number(Oid1), QString::number(Oid2)});
    // OpenSide reads this code back when the row is opened.
    item->setData(colName, ImageRole, code);
    if (frmMain && frmMain->imgMain)
        item->setIcon(colName, frmMain->imgMain->Icon(code));
    lstComp->addTopLevelItem(item);
    // FScroll is empty until CompareObjects creates it for the cleared list.
    if (FScroll)
        FScroll->Show(item);
}

void TfrmComp::ScrollToLastResult()
{
    if (FScroll)
        FScroll->Flush();
}

// Reads both sides, pairs their objects, compares the DDL of each pair and then lists the objects
// found on one side only. Esc ends the run between two objects and keeps the rows listed so far,
// without the sort and the closing message.
void TfrmComp::CompareObjects()
{
    CompOption.Equrl = chkEqurl->isChecked();
    CompOption.NotEqurl = chkNotEqurl->isChecked();
    CompOption.Only1 = chkOnly1->isChecked();
    CompOption.Only2 = chkOnly2->isChecked();
    TfrmObject *side1 = Connection();
    TfrmObject *side2 = OwnerForm2;
    if (!side1 || !side2)
        return;
    const QString schema1 = cmbSchema1->currentText();
    const QString schema2 = cmbSchema2->currentText();
    // When set, the objects are paired without regard to their schemas, and the result rows of
    // unpaired objects show the schema chosen for the side.
    const bool blind = IsSchemaBlind(cmbDBName1->currentText(), schema1, cmbDBName2->currentText(), schema2);

    // ScriptOption is shared with the rest of the program, and the run changes four of its fields.
    // The guard below puts exactly these back on each way out, be it the end, Esc or an exception.
    const TScriptOption saved = ScriptOption;
    const rdata::WaitCursor wait;
    const auto end = qScopeGuard([saved, this] {
        ScriptOption.Owner = saved.Owner;
        ScriptOption.Index = saved.Index;
        ScriptOption.Insert = saved.Insert;
        ScriptOption.ColumnOptions = saved.ColumnOptions;
        ScrollToLastResult();
        if (frmMain)
            frmMain->SetDefMessage();
        // Also needed after a stopped run, whose rows can be output like those of a full one.
        UpdateOutputActions();
    });
    if (frmMain) {
        frmMain->stsMain->SetPanelText(2, u" 比較中... [ESC]キーを押すと処理を中断"_s);
        // Paints at once, because the comparison keeps the event loop from doing it.
        frmMain->repaint();
    }
    // Both sides in one session are read by one statement: the catalog is scanned and the
    // statement planned once.
    ColSelInf list1, list2;
    // Two named schemas of one connection, such as "a" and "b", go into one statement. With all
    // schemas on a side this would not work: a row may then belong to both lists, but
    // LoadObjectLists puts it into one.
    if (side1 == side2 && schema1 != schema2 && schema1 != CompAllSchemas() && schema2 != CompAllSchemas()) {
        QList<ColSelInf> lists = LoadObjectLists(side1, {schema1, schema2});
        list1 = std::move(lists[0]);
        list2 = std::move(lists[1]);
    } else {
        list1 = LoadObjectList(side1, schema1);
        list2 = LoadObjectList(side2, schema2);
    }
    // Set before any script is written, so both sides are written with the same options and differ
    // only in the objects themselves.
    if (blind)
        ScriptOption.Owner = 2;
    ScriptOption.Index = false;
    ScriptOption.Insert = false;
    ScriptOption.ColumnOptions = false;
    // Cleared only after both sides have been read, so a failed read leaves the former results in
    // place.
    lstComp->clear();
    FScroll.emplace(lstComp);

    // Pairs holds an index into list1 and one into list2; the unpaired lists hold indexes into
    // their own side, so neither list may change from here on.
    const TCompPairing pairing = PairObjectLists(list1, list2, blind);
    // The editors that can read many objects ahead do so for the pairs of each side (in
    // one run when both sides are the same connection window).
    QList<TObjectEditorArgs> ahead1, ahead2;
    ahead1.reserve(pairing.Pairs.size());
    ahead2.reserve(pairing.Pairs.size());
    for (const auto &[i, j] : pairing.Pairs) {
        ahead1 << editorArgsOf(list1.at(i));
        ahead2 << editorArgsOf(list2.at(j));
    }
    // Must come before the move below, which empties ahead2. With a shared connection this one
    // gets nothing, and prefetch1 takes the objects of both sides.
    const TScriptPrefetch prefetch2(side2, side1 == side2 ? QList<TObjectEditorArgs>() : ahead2);
    if (side1 == side2)
        ahead1.append(std::move(ahead2));
    // Both prefetch objects stay alive through the loop below, which writes the scripts they were
    // made for, and end before the guard restores the script options.
    const TScriptPrefetch prefetch1(side1, ahead1);
    for (const auto &[i, j] : pairing.Pairs) {
        if (IsEscapePressed())
            return;
        const RecSelInf &entry1 = list1.at(i);
        const RecSelInf &entry2 = list2.at(j);
        const int code = ObjTypeFromName(entry1.strObjTyp.trimmed());
        // Indexes and sequences are compared as written; their DDL names no other schema.
        const bool strip = code != otIndex && code != otSequence;
        const TCompDDL ddl2 = SideDDL(side2, entry2, strip);
        const TCompDDL ddl1 = SideDDL(side1, entry1, strip);
        const QString result = CompVerdict(ddl1, ddl2);
        // Any verdict other than the equal text counts as a difference. The pair is compared in
        // either case, as the box can be consulted only once the verdict is known.
        const bool shown = result == CompEqualText() ? chkEqurl->isChecked() : chkNotEqurl->isChecked();
        if (shown)
            AddResult(entry1, entry1.strSchemaNm, result, entry1.intOID, entry2.intOID);
    }
    // Lists the objects one side has alone; false means that Esc was pressed. The OID goes into
    // the column of that side and the other gets -1.
    const auto listOnly = [this, blind](const ColSelInf &List, const QList<int> &Rest, const QString &Schema,
                                        const QString &Result, bool Side1) {
        for (const int i : Rest) {
            if (IsEscapePressed())
                return false;
            const RecSelInf &entry = List.at(i);
            AddResult(entry, blind ? Schema : entry.strSchemaNm, Result, Side1 ? entry.intOID : -1,
                      Side1 ? -1 : entry.intOID);
        }
        return true;
    };
    // An unticked box skips the listing and goes on; a stopped listing leaves the run.
    if (chkOnly1->isChecked() && !listOnly(list1, pairing.Unpaired1, schema1, CompOnly1Text(), true))
        return;
    if (chkOnly2->isChecked() && !listOnly(list2, pairing.Unpaired2, schema2, CompOnly2Text(), false))
        return;
    // The early exits get this from the guard; here it has to happen before Sort changes the order
    // of the rows.
    ScrollToLastResult();
    lstComp->Sort();
    ShowMessageBox(u"オブジェクト比較を終了しました。"_s, MB_ICONINFORMATION);
}

void TfrmComp::popObjectPopup()
{
    const bool selected = !lstComp->selectedItems().isEmpty();
    for (QAction *a : {mnuOpen, mnuOpen1, mnuOpen2})
        a->setEnabled(selected);
}

void TfrmComp::UpdateOutputActions()
{
    const bool rows = lstComp->topLevelItemCount() > 0;
    for (QAction *a : {actOutput, actExcel, actCopy})
        a->setEnabled(rows);
    // The tool button is a widget of its own beside actOutput, so it is switched together with the
    // actions.
    btnOutput->setEnabled(rows);
}

void TfrmComp::mnuOpenClick()
{
    OpenRows(true, true);
}

void TfrmComp::mnuOpen1Click()
{
    OpenRows(true, false);
}

void TfrmComp::mnuOpen2Click()
{
    OpenRows(false, true);
}

// Opens the objects behind the selected rows on the requested sides. The verdict in the result
// column tells which sides have the object, so opening both sides of a row found only on side 1
// brings up one window.
void TfrmComp::OpenRows(bool Side1, bool Side2)
{
    // Copies of the rows: each open waits on the server and brings up a window, and the
    // list may be filled anew meanwhile.
    TSelectedRows rows(lstComp);
    if (rows.isEmpty())
        return;
    // Clears the progress message, also after Esc or an exception.
    const auto idle = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    const QString schema1 = cmbSchema1->currentText();
    const QString schema2 = cmbSchema2->currentText();
    const bool blind = IsSchemaBlind(cmbDBName1->currentText(), schema1, cmbDBName2->currentText(), schema2);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (IsEscapePressed())
            break;
        if (frmMain)
            frmMain->SetLoopMessage(int(i + 1), int(rows.size()));
        const QTreeWidgetItem *row = rows.at(i);
        const QString result = row->text(colResult);
        if (Side1 && IsTextInList(result, {CompEqualText(), CompDifferText(), CompOnly1Text()}) && Connection())
            OpenSide(Connection(), row, blind ? schema1 : row->text(colSchema), colOid1);
        // A compared pair is listed under the schema of side 1, so with differing schemas the name
        // for side 2 has to come from its box, not from the row.
        if (Side2 && IsTextInList(result, {CompEqualText(), CompDifferText(), CompOnly2Text()}) && OwnerForm2)
            OpenSide(OwnerForm2, row, blind ? schema2 : row->text(colSchema), colOid2);
        // Done after the open, so rows not reached because of Esc or an error stay selected.
        rows.Deselect(i);
    }
}

// Rebuilds from the row's cells what OpenObject needs: the image code kept on the name cell, the
// OID for routines, where the name alone is not unique, and -1 for the other kinds.
void TfrmComp::OpenSide(TfrmObject *Side, const QTreeWidgetItem *Row, const QString &Schema, int OidColumn)
{
    const int image = Row->data(colName, ImageRole).toInt();
    const int kind = ObjTypeFromName(Row->text(colKind));
    const qint64 oid = IsRoutine(TObjType(kind)) ? Row->text(OidColumn).toLongLong() : -1;
    // For triggers and rules the first supplement column supplies the table; the other kinds pass
    // none.
    const QString table = kind == otTrigger || kind == otRule ? Row->text(colSupp1) : QString();
    Side->OpenObject(image, Schema, Row->text(colName), Option.OpenMode, false, 0, oid, table);
}

TOutputTable TfrmComp::OutputTable() const
{
    TOutputTable table = ListViewTable(*lstComp);
    // Keeps the six visible columns up to the result and leaves out the two hidden OIDs; the rows
    // are cut the same way to stay under their titles.
    table.Header = table.Header.mid(colName, colResult + 1);
    for (QStringList &row : table.Rows)
        row = row.mid(colName, colResult + 1);
    return table;
}

void TfrmComp::actExcelExecute()
{
    OutputTableToExcel(this, u"OBJECTCOMP"_s, OutputTable(), false);
}

void TfrmComp::actCopyExecute()
{
    OutputTableToClipboard(OutputTable(), true);
}
