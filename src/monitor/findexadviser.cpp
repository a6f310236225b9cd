// The index adviser window and its analysis.
#include "monitor/findexadviser.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktstsbar.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktparse.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "monitor/indexadviser.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "relations/fddlexec.h"
#include "relations/fddlprev.h"
#include "relations/fobjeditor.h"
#include "sqlwork/sqllog.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Runs the statement in the editor under EXPLAIN ANALYZE and shows, for each ordinary table in it,
// the existing indexes and proposals for new ones. actExecExecute drives this: runPlan collects
// the names of the used indexes, the parser yields tables and conditions, addExistingIndexes fills
// lstIndex, and the proposals go into lstNewIndex. lstIndex has to be filled first, because
// proposals are compared with it. runPlan, isOrdinaryTable and addExistingIndexes share qrySQL, so
// each closes it and sets its parameter mode anew. The commands on the trees read names, columns
// and state back from the nodes.
const QString kNoIndex = u"(インデックスがありません)"_s;
// The state texts are compared as well as shown: selectedProposal looks for kNotCreated and
// mnuIndexDeleteClick for kUsed. Nodes therefore have to be given these constants and not a
// wording of their own.
const QString kUsed = u"使用"_s;
const QString kUnused = u"未使用"_s;
const QString kCreated = u"作成済"_s;
const QString kNotCreated = u"未作成"_s;

// Recognises the error PostgreSQL gives for a command sent after another has failed in the same
// transaction, in Japanese or English. It is a consequence and not the cause, so runPlan and
// actTestExecute go on without the result instead of reporting it. The last test also matches the
// English text without its prefix.
bool isAbortedTransaction(const QString &Message)
{
    return Message.contains(u"ERROR: 現在のトランザクションがアボートしました。トランザクションブロックが終わるまでコマンドは無視されます"_s)
           || Message.contains(u"ERROR: current transaction is aborted, commands ignored until end of transaction block"_s)
           || Message.contains(u"current transaction is aborted, commands ignored until end of transaction block"_s);
}

// Both trees share this layout of four columns, which colourNode counts on. Editing in place is
// off, so a proposal gets a new name through actNameChangeExecute.
TktTreeView *makeTree(QWidget *Parent, const char *Name, const QStringList &Headers)
{
    auto *tree = Named(new TktTreeView(Parent), Name);
    tree->setHeaderLabels(Headers);
    tree->setColumnWidth(0, 220);
    tree->setColumnWidth(1, 120);
    tree->setColumnWidth(2, 300);
    tree->setColumnWidth(3, 110);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return tree;
}

void colourNode(TktTreeNode *Node, const QColor &Color)
{
    for (int c = 0; c < 4; ++c)
        Node->setForeground(c, Color);
}

// A table node keeps its schema and table apart (either may hold a dot): what its text
// shows is no name to write into SQL.
constexpr int SchemaRole = Qt::UserRole + 1;
constexpr int TableRole = Qt::UserRole + 2;
// A proposal keeps its columns apart in the same way: a name may hold a comma.
constexpr int ColumnsRole = Qt::UserRole + 3;

// The schema and table of a FROM entry, and whether the entry named the schema: its
// qualified name split at the dots outside quotes.
bool splitName(const QString &Object, const QString &DefSchema, QString &Schema, QString &Table)
{
    // The last two parts count: a.b.c gives schema b and table c, while c alone gives the default
    // schema and false. For an empty list value(-1) yields an empty table name instead of failing.
    const QStringList parts = SplitTypedNames(Object, u'.');
    Table = EraseStr(parts.value(parts.size() - 1));
    if (parts.size() < 2) {
        Schema = DefSchema;
        return false;
    }
    Schema = EraseStr(parts.at(parts.size() - 2));
    return true;
}

void markTable(QTreeWidgetItem *Node, const QString &Schema, const QString &Table)
{
    Node->setData(0, SchemaRole, Schema);
    Node->setData(0, TableRole, Table);
}

bool isTable(const QTreeWidgetItem *Node, const QString &Schema, const QString &Table)
{
    // Both parts have to match exactly, case included, so tables of the same name in two schemas
    // keep separate nodes.
    return Node->data(0, SchemaRole).toString() == Schema && Node->data(0, TableRole).toString() == Table;
}

// The table of a table node as SQL.
QString qualifiedTable(const QTreeWidgetItem *Node)
{
    // Each part is quoted on its own, so a dot inside a name stays part of that name. The node
    // must have gone through markTable, otherwise both names are empty.
    return QuoteCatalogName(Node->data(0, SchemaRole).toString()) + u'.'
        + QuoteCatalogName(Node->data(0, TableRole).toString());
}

} // namespace

QString TfrmIndexAdviser::Title()
{
    return u"インデックスアドバイザ - "_s;
}

TfrmIndexAdviser::TfrmIndexAdviser(TfrmObject *AOwner) : TfrmToolForm(AOwner, Title(), u"INDEXADVISER"_s, 120)
{
    setObjectName(u"frmIndexAdviser"_s);
    qrySQL = Named(new TDBQuery(this), "qrySQL");
    actExec = Named(new QAction(u"解析(&E)"_s, this), "actExec");
    actPrev = Named(new QAction(u"前(&P)"_s, this), "actPrev");
    actNext = Named(new QAction(u"次(&N)"_s, this), "actNext");
    actLog = Named(new QAction(u"履歴(&L)"_s, this), "actLog");
    ConnectGuarded(actExec, &QAction::triggered, this, &TfrmIndexAdviser::actExecExecute);
    ConnectGuarded(actPrev, &QAction::triggered, this, &TfrmIndexAdviser::actPrevExecute);
    ConnectGuarded(actNext, &QAction::triggered, this, &TfrmIndexAdviser::actNextExecute);
    ConnectGuarded(actLog, &QAction::triggered, this, &TfrmIndexAdviser::actLogExecute);

    QLayout *layout = this->layout();
    tolCmd->addActions({actExec, actPrev, actNext, actLog, actExit});
    // The button names follow the actions: actExec gives btnExec. This has to come after
    // addActions, since the tool bar has no widget for an action before that.
    for (QAction *a : {actExec, actPrev, actNext, actLog, actExit})
        tolCmd->widgetForAction(a)->setObjectName(u"btn"_s + a->objectName().mid(3));
    auto *limit = new QWidget(tolCmd);
    auto *limitLayout = new QHBoxLayout(limit);
    limitLayout->setContentsMargins(4, 0, 4, 0);
    limitLayout->addWidget(new QLabel(u"作成するインデックス列の上限数"_s, limit));
    txtColCount = Named(new TktNumEdit(limit), "txtColCount");
    txtColCount->setText(u"2"_s);
    txtColCount->setMaximumWidth(50);
    limitLayout->addWidget(txtColCount);
    AddBarPanel(limit);
    AddBarPanel(pnlName);

    auto *split = new QSplitter(Qt::Vertical, this);
    static_cast<QBoxLayout *>(layout)->addWidget(split, 1);
    auto *pnlSQL = Named(new QWidget(split), "pnlSQL");
    auto *sqlLayout = new QHBoxLayout(pnlSQL);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    splParam = Named(new QSplitter(Qt::Horizontal, pnlSQL), "splParam");
    sqlLayout->addWidget(splParam);
    txtSQL = Named(new TktMemo(splParam), "txtSQL");
    grdParam = Named(new TktStringGrid(splParam), "grdParam");
    grdParam->SetColCount(3);
    grdParam->SetRowCount(2);
    grdParam->SetFixedRows(1);
    grdParam->SetHeader({u"バインド変数名"_s, u"値"_s, u"型"_s});
    grdParam->SetEditStyles(2, gePickList);
    grdParam->SetOptions(grdParam->Options() | goEditing);
    grdParam->OnSelectCell = [this](TktStringGrid *, int ACol, int, bool &) {
        const TGridOptions o = grdParam->Options();
        // The name column belongs to CheckBind, which fills it from the statement. Entering it
        // closes an open cell editor and switches editing off; entering the value or type column
        // switches it on again.
        if (ACol == 0)
            grdParam->SetEditorMode(false);
        grdParam->SetOptions(ACol == 0 ? TGridOptions(o & ~goEditing) : TGridOptions(o | goEditing));
    };
    grdParam->OnGetPickListitems = [this](TktStringGrid *, int ACol, int, QStringList &Items) {
        if (ACol != 2 || !Connection())
            return;
        // The list is read when a type cell first needs it and then reused. Type names that
        // TypeNameToFieldType does not know are left out, because CheckBind converts the chosen
        // name with that same function.
        if (L_tstrTypLst.isEmpty()) {
            QStringList types;
            Connection()->GetDataType(types, 0);
            TFieldType type;
            for (const QString &name : types)
                if (TypeNameToFieldType(name, type))
                    L_tstrTypLst.append(name);
        }
        Items = L_tstrTypLst;
    };
    grdParam->hide();
    auto *pnlIndex = Named(new QWidget(split), "pnlIndex");
    auto *indexLayout = new QVBoxLayout(pnlIndex);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    lstIndex = makeTree(pnlIndex, "lstIndex", {u"現在のインデックス"_s, u"タイプ"_s, u"パラメータ"_s, u"使用 / 未使用"_s});
    indexLayout->addWidget(lstIndex);
    auto *pnlNewIndex = Named(new QWidget(split), "pnlNewIndex");
    auto *newLayout = new QVBoxLayout(pnlNewIndex);
    newLayout->setContentsMargins(0, 0, 0, 0);
    lstNewIndex = makeTree(pnlNewIndex, "lstNewIndex",
                           {u"作成するインデックス"_s, u"タイプ"_s, u"パラメータ"_s, u"未作成/作成済"_s});
    newLayout->addWidget(lstNewIndex);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    actCreate = Named(new QAction(u"作成"_s, this), "actCreate");
    actTest = Named(new QAction(u"テスト"_s, this), "actTest");
    actNameChange = Named(new QAction(u"名前の変更"_s, this), "actNameChange");
    btnCreate = Named(new QToolButton(pnlNewIndex), "btnCreate");
    btnCreate->setDefaultAction(actCreate);
    btnTest = Named(new QToolButton(pnlNewIndex), "btnTest");
    btnTest->setDefaultAction(actTest);
    buttons->addWidget(btnCreate);
    buttons->addWidget(btnTest);
    newLayout->addLayout(buttons);
    popNewIndex = Named(new QMenu(this), "popNewIndex");
    popNewIndex->addActions({actCreate, actTest, actNameChange});
    mnuIndexOpen = Named(new QAction(u"開く(&O)"_s, this), "mnuIndexOpen");
    mnuIndexDelete = Named(new QAction(u"削除(&D)"_s, this), "mnuIndexDelete");
    popIndex = Named(new QMenu(this), "popIndex");
    popIndex->addActions({mnuIndexOpen, mnuIndexDelete});
    ConnectGuarded(actCreate, &QAction::triggered, this, &TfrmIndexAdviser::actCreateExecute);
    ConnectGuarded(actTest, &QAction::triggered, this, &TfrmIndexAdviser::actTestExecute);
    ConnectGuarded(actNameChange, &QAction::triggered, this, &TfrmIndexAdviser::actNameChangeExecute);
    ConnectGuarded(mnuIndexOpen, &QAction::triggered, this, &TfrmIndexAdviser::mnuIndexOpenClick);
    ConnectGuarded(mnuIndexDelete, &QAction::triggered, this, &TfrmIndexAdviser::mnuIndexDeleteClick);
    for (TktTreeView *tree : {lstIndex, lstNewIndex}) {
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        tree->installEventFilter(this);
    }
    connect(lstIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        // A right click first makes the row under the pointer current, so the menu acts on that
        // row. Over empty space the earlier row stays current.
        if (QTreeWidgetItem *item = lstIndex->itemAt(At))
            lstIndex->setCurrentItem(item);
        const bool index = selectedIndex() != nullptr;
        mnuIndexOpen->setEnabled(index);
        mnuIndexDelete->setEnabled(index);
        popIndex->popup(lstIndex->viewport()->mapToGlobal(At));
    });
    connect(lstNewIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        if (QTreeWidgetItem *item = lstNewIndex->itemAt(At))
            lstNewIndex->setCurrentItem(item);
        updateNewIndexActions();
        popNewIndex->popup(lstNewIndex->viewport()->mapToGlobal(At));
    });
    // Double clicks take the same path as the menu entries. The handlers check the row again
    // themselves, so a table node or the placeholder for no index leads to nothing.
    connect(lstIndex, &QTreeWidget::itemDoubleClicked, mnuIndexOpen, &QAction::trigger);
    connect(lstNewIndex, &QTreeWidget::itemDoubleClicked, actNameChange, &QAction::trigger);
    connect(lstNewIndex, &QTreeWidget::itemSelectionChanged, this, &TfrmIndexAdviser::updateNewIndexActions);
    // Nothing is selected yet, so the three proposal actions start disabled.
    updateNewIndexActions();
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 1);

    // textEdited reports typing only, so the setText of LoadFormLayout raises no message. Just the
    // exact text 0 is caught here; an empty or otherwise unusable entry is refused by
    // actExecExecute.
    connect(txtColCount, &QLineEdit::textEdited, this, [this](const QString &Text) {
        if (Text != u"0")
            return;
        ShowMessageBox(u"作成するインデックス列の上限数は1以上の整数で入力して下さい。"_s, MB_OK | MB_ICONWARNING);
        txtColCount->setFocus();
        txtColCount->selectAll();
    });
}

TfrmIndexAdviser *TfrmIndexAdviser::ShowWindow(TfrmObject *AOwner)
{
    return Create<TfrmIndexAdviser>(AOwner);
}

void TfrmIndexAdviser::LoadFormLayout()
{
    TfrmToolForm::LoadFormLayout();
    TktRegistry reg;
    if (!reg.OpenKey(RegRoot + u"\\GUI\\INDEXADVISER"_s, true))
        return;
    // Without a stored value the limit is 2. A stored 0 or negative number becomes 1, the smallest
    // limit that actExecExecute accepts, and 5 stays 5.
    const int count = reg.GetInteger(u"ColCount"_s, 2);
    txtColCount->setText(QString::number(count < 2 ? 1 : count));
}

void TfrmIndexAdviser::SaveFormLayout()
{
    TfrmToolForm::SaveFormLayout();
    try {
        TktRegistry reg;
        // Text that is no number is stored as 0, which LoadFormLayout turns into 1.
        if (reg.OpenKey(RegRoot + u"\\GUI\\INDEXADVISER"_s, true))
            reg.WriteInteger(u"ColCount"_s, txtColCount->text().toInt());
    } catch (const std::exception &) {
        // A settings store that cannot be written never keeps the window open.
    }
}

void TfrmIndexAdviser::actPrevExecute()
{
    // The three history commands work with the same position FLog, which actExecExecute sets back
    // to 0 when it adds a statement.
    SQLHistoryPrev(txtSQL, FLog);
}

void TfrmIndexAdviser::actNextExecute()
{
    SQLHistoryNext(txtSQL, FLog);
}

void TfrmIndexAdviser::actLogExecute()
{
    SQLHistoryChoose(txtSQL, FLog, this);
}

bool TfrmIndexAdviser::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lstIndex && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Delete) {
            // Returning true ends the key here, so the tree does not handle it as well. Keys in
            // lstNewIndex, which is watched too, go on to the base class.
            mnuIndexDelete->trigger();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            mnuIndexOpen->trigger();
            return true;
        }
    }
    return TktForm::eventFilter(Watched, Event);
}

TktTreeNode *TfrmIndexAdviser::selectedProposal() const
{
    // The current item can lack the selection, so both are checked. A row with a parent is an
    // index row and not a table, and sub-item 2 holds the state: a proposal that turned out to
    // exist already is marked kCreated and is not returned.
    auto *node = static_cast<TktTreeNode *>(lstNewIndex->currentItem());
    if (!node || !node->isSelected() || !node->parent() || node->SubItems().size() < 3
        || node->SubItems().at(2) != kNotCreated)
        return nullptr;
    return node;
}

TktTreeNode *TfrmIndexAdviser::selectedIndex() const
{
    // Rows without a parent are tables, and the kNoIndex row is only a placeholder; neither can be
    // opened or dropped.
    auto *node = static_cast<TktTreeNode *>(lstIndex->currentItem());
    if (!node || !node->isSelected() || !node->parent() || node->text(0) == kNoIndex)
        return nullptr;
    return node;
}

void TfrmIndexAdviser::updateNewIndexActions()
{
    const bool proposal = selectedProposal() != nullptr;
    for (QAction *a : {actCreate, actTest, actNameChange})
        a->setEnabled(proposal);
}

QString TfrmIndexAdviser::statementText() const
{
    // A selection in the editor takes precedence over the whole text, as in actExecExecute, so the
    // test measures the same part that was analysed.
    const QString selected = txtSQL->EditorSelText();
    return selected.isEmpty() ? txtSQL->GetText() : selected;
}

QStringList TfrmIndexAdviser::planLines(const QString &Statement)
{
    TfrmObject *conn = Connection();
    QStringList lines;
    TDBQuery test(this);
    test.SetConnection(&conn->dbsMain);
    test.SetNumberedParams(true);
    test.SetSQL(u"EXPLAIN ANALYZE "_s + Statement);
    // This comes before StartTransaction because it ends in Abort() while bind values are still to
    // be entered; at this point there is no transaction to undo.
    CheckBind(test);
    // EXPLAIN ANALYZE really executes the statement, so an UPDATE or DELETE changes rows until the
    // Rollback. Both the failing and the normal path therefore roll back.
    conn->dbsMain.StartTransaction();
    try {
        test.Open();
        for (; !test.Eof(); test.Next())
            lines.append(test.Fields(0)->AsString());
        test.Close();
    } catch (...) {
        conn->dbsMain.Rollback();
        throw;
    }
    conn->dbsMain.Rollback();
    return lines;
}

void TfrmIndexAdviser::actCreateExecute()
{
    TktTreeNode *proposal = selectedProposal();
    TfrmObject *conn = Connection();
    if (!proposal || !conn)
        return;
    const QString name = proposal->text(0);
    // The columns come from the list kept under ColumnsRole and not from the displayed text, which
    // could not be split again if a name held a comma.
    QStringList script = {u"CREATE INDEX "_s + QuoteIdent(name),
                          u"ON "_s + qualifiedTable(proposal->parent()) + u'('
                              + QuoteColumnList(proposal->data(0, ColumnsRole).toStringList()) + u')',
                          u";"_s};
    // Runs on every way out from here, a cancelled preview and an exception included. The new
    // analysis clears both trees, which deletes the node behind proposal, so nothing may use that
    // pointer afterwards.
    const auto again = qScopeGuard([this] { actExec->trigger(); });
    if (TfrmDDLPreview::ShowWindow(script, conn->ConnectionParam(u"MetaDefSchema"_s), name)) {
        TfrmDDLExec::ShowWindow(conn, script);
        TfrmDDLExec::WaitProc();
    }
}

void TfrmIndexAdviser::actTestExecute()
{
    TktTreeNode *proposal = selectedProposal();
    TfrmObject *conn = Connection();
    if (!proposal || !conn)
        return;
    if (ShowMessageBox(u"作成前と作成後でコストを比較します。\r\n(インデックスを作成し、比較後にインデックスを削除します。)\r\nよろしいですか？"_s,
                       MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    const QString name = proposal->text(0);
    const QString table = proposal->parent()->text(0);
    const QString columns = proposal->SubItems().at(1);
    const QString quotedTable = qualifiedTable(proposal->parent());
    const QString statement = statementText();
    // Refreshes the table's planner statistics before either plan is made, so that the index is
    // the intended difference between the two runs.
    conn->ExecuteSQL(u"ANALYZE "_s + quotedTable);
    // The plan without the index comes first. Bind values that are still missing end the test
    // here, before any index is created.
    const QStringList before = planLines(statement);
    // The trial index and whatever the second plan changes live in one unit that is
    // rolled back: a transaction, or a savepoint inside the user's open one.
    QStringList after;
    conn->dbsMain.StartTransaction();
    try {
        // A plain CREATE INDEX blocks writes to the table until its transaction ends, which is why
        // the result box is shown only after the Rollback.
        conn->dbsMain.ExecSQL(u"CREATE INDEX "_s + QuoteIdent(name) + u" ON "_s + quotedTable + u'('
                              + QuoteColumnList(proposal->data(0, ColumnsRole).toStringList()) + u')');
        TDBQuery test(this);
        test.SetConnection(&conn->dbsMain);
        test.SetNumberedParams(true);
        test.SetSQL(u"EXPLAIN ANALYZE "_s + statement);
        CheckBind(test);
        try {
            test.Open();
            for (; !test.Eof(); test.Next())
                after.append(test.Fields(0)->AsString());
            test.Close();
        } catch (const std::exception &e) {
            // The follow-up error of a failed transaction is swallowed; if it came before the
            // first row, the list stays empty and the warning below appears. Any other error
            // reaches the outer handler, which rolls back and passes it on.
            if (!isAbortedTransaction(QString::fromUtf8(e.what())))
                throw;
        }
    } catch (...) {
        conn->dbsMain.Rollback();
        throw;
    }
    // Removes the trial index together with the changes made by the second run.
    conn->dbsMain.Rollback();
    if (after.isEmpty()) {
        ShowMessageBox(u"テスト結果の取得に失敗しました。"_s, MB_OK | MB_ICONWARNING);
        return;
    }
    // The server version goes along with the two plans. The result t.R is given in t.U1, the unit
    // of the first time, both in the box and in the saved file.
    const TTestTimes t = CompareRunTimes(before, after, conn->DBVer);
    bool save = false;
    ShowCheckMessageBox(u"               【テスト結果】               \r\n\r\n[インデックス作成前]　　"_s + t.N1 + t.U1
                            + u"\r\n[インデックス作成後]　　"_s + t.N2 + t.U2
                            + u"\r\n-------------------------------------------\r\n[　　　結果　　　]　　　"_s + t.R + t.U1,
                        MB_OK | MB_ICONINFORMATION, {{u"詳細情報を保存する。"_s, &save}});
    if (!save)
        return;
    const QString fileName = AskOutputFileName(
        this, u"Index_Adviser_"_s + QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s) + u".txt"_s,
        u"テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*"_s);
    if (fileName.isEmpty())
        return;
    const QString rule(80, u'-');
    QStringList out = {u"[ SQL ]"_s};
    out += txtSQL->GetText().split(u"\r\n"_s);
    // This line is for reading: it takes table and columns as the tree shows them, with the schema
    // only where the statement named it.
    out += {rule, u"[ インデックス ]"_s,
            u"CREATE INDEX "_s + QuoteIdent(name) + u" ON "_s + table + u'(' + columns + u')', rule,
            u"[ インデックス作成前 ]"_s};
    out += before;
    out += {rule, u"[ インデックス作成後 ]"_s};
    out += after;
    out += {rule, u"[ 結果 ]"_s, u"Total runtime: "_s + t.R + u' ' + t.U1};
    try {
        // The report is written with CRLF line ends in the system's local encoding, and characters
        // missing from that encoding are replaced.
        SaveBinaryFile(fileName, (out.join(u"\r\n"_s) + u"\r\n"_s).toLocal8Bit());
    } catch (const EFileError &) {
        throw EktError(u"ファイルのアクセスに失敗しました。"_s);
    }
}

void TfrmIndexAdviser::actNameChangeExecute()
{
    TktTreeNode *proposal = selectedProposal();
    if (!proposal)
        return;
    QString value = proposal->text(0);
    // Asks again until the name holds more than blanks or the dialog is cancelled. The entered
    // text is kept between the rounds.
    for (;;) {
        if (!ShowInputDialog(u"インデックス名の変更"_s, u"新しいインデックス名を入力して下さい。"_s, value, {}, false))
            return;
        if (!value.trimmed().isEmpty())
            break;
    }
    // Only the node changes, nothing on the server. actCreateExecute and actTestExecute read the
    // index name from this text.
    proposal->setText(0, value);
}

void TfrmIndexAdviser::mnuIndexOpenClick()
{
    TktTreeNode *index = selectedIndex();
    if (!index || !Connection())
        return;
    // Sub-item 3 is the schema that addExistingIndexes stores behind the sub-items with a heading
    // of their own.
    Connection()->OpenObject(otIndex, index->SubItems().value(3), index->text(0), Option.OpenMode, false, 0, 0,
                             QString());
}

void TfrmIndexAdviser::mnuIndexDeleteClick()
{
    TktTreeNode *index = selectedIndex();
    if (!index || !Connection())
        return;
    // An index the analysed statement did not use may still serve other statements, so the
    // question then says so.
    const QString question = index->SubItems().value(2) == kUsed
                                 ? u"インデックスを削除しますか？"_s
                                 : u"このインデックスが他のSQLで使用される場合もありますが、\r\nインデックスを削除しますか？"_s;
    // The second button, No, is the default, so pressing Delete and then Enter does not drop the
    // index.
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // The index's node holds its catalog name and schema: exactly that index goes.
    Connection()->ExecuteSQL(u"DROP INDEX "_s + QuoteCatalogName(index->SubItems().value(3), index->text(0)));
    // The new analysis can clear the tree and delete the node, so index must not be used after
    // this call.
    actExec->trigger();
    ShowMessageBox(u"インデックスが削除されました。"_s, MB_OK | MB_ICONINFORMATION);
}

// Brings the parameter grid in line with the statement and then binds its values. It returns
// normally only when the grid already matched, so a statement with parameters takes two runs: the
// first shows the rows and ends in Abort(), the second binds what was entered. Callers need the
// SQL set beforehand.
void TfrmIndexAdviser::CheckBind(TDBQuery &Query)
{
    const QStringList names = Query.ParamNames();
    // Hiding the grid also means that the next statement with parameters counts as changed and
    // asks for values again.
    if (names.isEmpty()) {
        grdParam->hide();
        return;
    }
    bool changed = false;
    if (grdParam->isHidden()) {
        // The grid gets a third of the splitter: of 900 pixels it takes 300, and each of its three
        // columns 300 / 3 - 2 = 98.
        const int width = splParam->width() / 3;
        for (int c = 0; c < 3; ++c)
            grdParam->SetColWidths(c, width / 3 - 2);
        splParam->setSizes({splParam->width() - width, width});
        changed = true;
    }
    // One row more than there are parameters, for the heading: $1 and $2 need three rows.
    if (grdParam->RowCount() != names.size() + 1) {
        grdParam->SetRowCount(int(names.size()) + 1);
        changed = true;
    }
    grdParam->SetHeader({u"バインド変数名"_s, u"値"_s, u"型"_s});
    for (int r = 1; r <= names.size(); ++r) {
        // A value belongs to its parameter name. If another name moves into the row, the old value
        // is cleared, while the type cell is left as it was.
        if (grdParam->Cells(0, r) != names[r - 1]) {
            changed = true;
            grdParam->SetCells(1, r, QString());
        }
        grdParam->SetCells(0, r, names[r - 1]);
    }
    grdParam->show();
    // After any change the user has to look at the values first, so the cursor goes to the first
    // value cell and the run ends without an error message.
    if (changed) {
        grdParam->FocusCell(1, 1);
        if (frmMain && frmMain->stsMain)
            frmMain->stsMain->SetPanelText(2, u"バインド変数値を入力して下さい。"_s);
        Abort();
    }
    for (int r = 1; r <= names.size(); ++r) {
        TFieldType type;
        TypeNameToFieldType(grdParam->Cells(2, r), type);
        BindParamValue(Query.ParamByName(names[r - 1]), type, grdParam->Cells(1, r));
    }
}

// Executes the statement and returns in Used the index names found in its plan. False means that
// the error has already been shown, and the caller then leaves both trees as they were.
bool TfrmIndexAdviser::runPlan(const QString &Statement, QStringList &Used)
{
    TfrmObject *conn = Connection();
    // The statement runs in a unit of its own: a transaction, or a savepoint inside the
    // user's open one, rolled back in every case, so its changes never persist and the
    // user's transaction is neither committed nor discarded.
    bool began = false;
    QStringList lines;
    try {
        qrySQL->Close();
        qrySQL->SetParamCreate(true);
        // Statements from the statement statistics hold $1, $2 ... in place of their values.
        qrySQL->SetNumberedParams(true);
        qrySQL->SetSQL(u"EXPLAIN ANALYZE "_s + Statement);
        // A wait for bind values leaves here while began is still false, so no transaction has to
        // be undone.
        CheckBind(*qrySQL);
        conn->dbsMain.StartTransaction();
        began = true;
        qrySQL->Open();
        for (; !qrySQL->Eof(); qrySQL->Next())
            lines.append(qrySQL->Fields(0)->AsString());
        qrySQL->Close();
    } catch (const EAbort &) {
        // Abort() is a silent end and must pass before the general handler, which would show it as
        // an error.
        throw;
    } catch (const std::exception &e) {
        qrySQL->Close();
        const QString message = ExceptionMessage(e);
        // An error of a transaction that had already failed is not shown. The method goes on with
        // the lines read so far, so with none the indexes simply appear as unused.
        if (!isAbortedTransaction(message)) {
            if (began)
                conn->dbsMain.Rollback();
            txtSQL->setFocus();
            ShowMessageBox(message, MB_OK | MB_ICONERROR);
            return false;
        }
    }
    // This point is reached after success and after the swallowed error alike, and a unit is
    // rolled back only if it was really begun.
    if (began)
        conn->dbsMain.Rollback();
    Used = UsedIndexNames(lines);
    return true;
}

bool TfrmIndexAdviser::isOrdinaryTable(const QString &Schema, const QString &Table)
{
    const TDBConnection::TOwnReads own(qrySQL->Connection());
    qrySQL->Close();
    qrySQL->SetParamCreate(true);
    // runPlan leaves numbered parameters switched on, while this statement uses named ones.
    qrySQL->SetNumberedParams(false);
    // The relkind r stands for ordinary tables in the PostgreSQL catalog, so views, foreign tables
    // and partitioned parents are not found and get no node in either tree.
    qrySQL->SetSQL(u" SELECT c.relname FROM pg_class c LEFT JOIN pg_namespace ns ON ns.oid = c.relnamespace WHERE 0 = 0 "
                   "AND c.relkind = 'r' AND ns.nspname = :SCHEMA_NAME AND c.relname = :TABLE_NAME"_s);
    qrySQL->ParamByName(u"SCHEMA_NAME"_s).SetAsString(Schema);
    qrySQL->ParamByName(u"TABLE_NAME"_s).SetAsString(Table);
    qrySQL->Open();
    const bool found = !qrySQL->Eof();
    qrySQL->Close();
    return found;
}

void TfrmIndexAdviser::addExistingIndexes(const QString &Schema, const QString &Table, const QString &NodeText,
                                          const QStringList &Used)
{
    TktTreeNode *tableNode = lstIndex->AddChild(nullptr, NodeText);
    markTable(tableNode, Schema, Table);
    // Name is the name of the index, although the query below labels that column table_name.
    struct TIndexRow {
        QString Schema, Name, IndexDef;
        bool Unique, Function;
    };
    // The rows are collected first, so qrySQL is closed again before the loop further down asks
    // for the columns of each index.
    QList<TIndexRow> rows;
    qrySQL->Close();
    qrySQL->SetParamCreate(true);
    qrySQL->SetNumberedParams(false);
    qrySQL->SetSQL(
        u" SELECT N.nspname AS \"schema_name\", C.relname AS \"table_name\", I.indisunique, CASE WHEN I.indexprs IS "
        "null THEN ''  ELSE 'FUNCTION'  END AS \"isfunc\", pg_get_indexdef(I.indexrelid) as \"indexdef\" FROM "
        "pg_class C  LEFT JOIN pg_namespace N ON C.relnamespace = N.oid LEFT JOIN pg_index I ON C.oid = "
        "I.indexrelid  LEFT JOIN pg_am AM ON C.relam = AM.oid LEFT JOIN pg_tablespace T ON C.reltablespace = T.oid "
        "LEFT JOIN pg_class C2 ON I.indrelid = C2.oid WHERE 0 = 0 AND C.relkind = 'i' AND N.nspname = :SCHEMA AND "
        "C2.relname = :TBLNAME"_s);
    qrySQL->ParamByName(u"SCHEMA"_s).SetAsString(Schema);
    qrySQL->ParamByName(u"TBLNAME"_s).SetAsString(Table);
    qrySQL->Open();
    for (; !qrySQL->Eof(); qrySQL->Next())
        rows.append({qrySQL->FieldByName(u"schema_name"_s)->AsString(), qrySQL->FieldByName(u"table_name"_s)->AsString(),
                     qrySQL->FieldByName(u"indexdef"_s)->AsString(), qrySQL->FieldByName(u"indisunique"_s)->AsBoolean(),
                     qrySQL->FieldByName(u"isfunc"_s)->AsString() == u"FUNCTION"});
    qrySQL->Close();
    // A table without indexes keeps its node and gets a red placeholder, which selectedIndex and
    // the comparison with proposals skip.
    if (rows.isEmpty()) {
        colourNode(lstIndex->AddChild(tableNode, kNoIndex), Qt::red);
        return;
    }
    TfrmObject *conn = Connection();
    for (const TIndexRow &row : rows) {
        QString columns;
        // A plain index lists its column names in index order, joined by a comma and a blank.
        // Proposals are joined in the same way, which is what makes the two texts comparable.
        if (!row.Function) {
            QStringList names;
            const TDBConnection::TOwnReads own(conn->MainConnection());
            TDBQuery *q = conn->OpenSQL(
                u"SELECT A.attname FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid LEFT JOIN "
                "pg_attribute A ON C.oid = A.attrelid LEFT JOIN pg_index I ON C.oid = I.indexrelid LEFT JOIN pg_am AM "
                "ON C.relam = AM.oid LEFT JOIN pg_tablespace T ON C.reltablespace = T.oid WHERE C.relkind = 'i' AND "
                "A.attnum > 0 AND A.attisdropped = False AND N.nspname = :SCHEMA AND C.relname = :IDXNAME ORDER BY "
                "A.attnum"_s,
                {row.Schema, row.Name});
            for (; !q->Eof(); q->Next())
                names.append(q->Fields(0)->AsString());
            q->Close();
            columns = names.join(u", "_s);
        } else {
            // An index on expressions has no usable column names, so its definition is shown
            // instead. The 13 is the length of the searched text, so the display starts behind the
            // opening parenthesis; for other access methods it starts behind the 12 characters of
            // CREATE INDEX.
            const qsizetype at = row.IndexDef.indexOf(u"USING btree ("_s);
            columns = at >= 0 ? row.IndexDef.mid(at + 13) : row.IndexDef.mid(12);
        }
        TktTreeNode *node = lstIndex->AddChild(tableNode, row.Name);
        const bool used = Used.contains(row.Name);
        // The order is fixed, since other methods read by position: 0 is the type, 1 the columns,
        // 2 the state and 3 the schema.
        node->SetSubItems({row.Unique ? u"UNIQUE INDEX"_s : u"NONUNIQUE INDEX"_s, columns, used ? kUsed : kUnused,
                           row.Schema});
        if (!used)
            colourNode(node, Qt::red);
    }
}

// Runs, parses and evaluates the statement in that order. Every refusal up to the parsing leaves
// the trees with their earlier content; they are cleared only once the statement is known to be
// analysable. Creating and dropping an index trigger this again to refresh the display.
void TfrmIndexAdviser::actExecExecute()
{
    TfrmObject *conn = Connection();
    // Nothing to analyse in an empty editor.
    if (!conn || txtSQL->GetText().isEmpty() || txtSQL->GetText() == u"\r\n"_s)
        return;
    const int limit = txtColCount->text().trimmed().toInt();
    // Text that is no number converts to 0 and is refused here as well.
    if (limit <= 0) {
        ShowMessageBox(u"作成するインデックス列の上限数は1以上の整数で入力して下さい。"_s, MB_OK | MB_ICONWARNING);
        txtColCount->setFocus();
        Abort();
    }
    const rdata::WaitCursor wait;
    // Only an edited text goes into the history, so running the same statement twice adds one
    // entry.
    if (txtSQL->Modified() && Option.SQLBuf > 0) {
        AddSQLHistory(txtSQL->Lines()->Text().split(u"\r\n"_s));
        FLog = 0;
    }
    txtSQL->SetModified(false);

    const QString selected = txtSQL->EditorSelText();
    const QString statement = selected.isEmpty() ? txtSQL->GetText() : selected;
    QStringList used;
    if (!runPlan(statement, used))
        return;

    // A selection stays one element even if it spans several lines, whereas the whole text is
    // split at its line ends.
    QStringList lines = selected.isEmpty() ? txtSQL->GetText().split(u"\r\n"_s) : QStringList{selected};
    TrimStatementText(lines, true);
    const QString text = lines.join(u"\r\n"_s);
    TktParseList selectItems, tables, orderBy;
    QStringList where, groupBy, having;
    QString viewName;
    TktSQLType kind = sqltNone;
    if (!lines.isEmpty()) {
        try {
            kind = ParseSQL(text, selectItems, tables, orderBy, where, groupBy, having,
                            u"この SQL を解析することは出来ません。"_s, viewName);
        } catch (const ESQLParseError &e) {
            ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONWARNING);
            Abort();
        }
    }
    // FindKeyword gives 0 for a word that does not occur. A statement such as SELECT a INTO b FROM
    // c is refused although its kind is sqltSelect, because it creates a table. By now the
    // statement has already run in runPlan and been rolled back.
    const bool analysable = !lines.isEmpty() && (kind == sqltSelect || kind == sqltUpdate || kind == sqltDelete)
                            && FindKeyword(u"CREATE"_s, text) == 0 && FindKeyword(u"DROP"_s, text) == 0
                            && FindKeyword(u"INSERT"_s, text) == 0
                            && !(FindKeyword(u"SELECT"_s, text) > 0 && FindKeyword(u"INTO"_s, text) > 0);
    if (!analysable) {
        ShowMessageBox(u"この SQL を解析することが出来ません。"_s, MB_OK | MB_ICONWARNING);
        return;
    }

    lstIndex->setUpdatesEnabled(false);
    lstNewIndex->setUpdatesEnabled(false);
    // Closes the query and switches painting on again even if a catalog read fails halfway.
    const auto drawn = qScopeGuard([this] {
        qrySQL->Close();
        lstIndex->expandAll();
        lstNewIndex->expandAll();
        lstIndex->setUpdatesEnabled(true);
        lstNewIndex->setUpdatesEnabled(true);
    });
    lstIndex->clear();
    lstNewIndex->clear();
    const QString defSchema = conn->ConnectionParam(u"MetaDefSchema"_s);

    // All existing indexes are loaded before the first proposal, because nameTaken and the
    // comparison below search lstIndex. A table named twice in FROM gets two nodes here.
    for (int i = 0; i < tables.Count(); ++i) {
        const QString object = tables.ObjectName(i);
        QString schema, table;
        const bool qualified = splitName(object, defSchema, schema, table);
        if (!isOrdinaryTable(schema, table))
            continue;
        addExistingIndexes(schema, table, qualified ? schema + u'.' + table : table, used);
    }
    lstIndex->expandAll();
    if (lstIndex->topLevelItemCount() == 0)
        ShowMessageBox(u"対象のテーブルが見つかりません。"_s, MB_OK | MB_ICONERROR);

    int groups = 0;
    // The call sets groups to the highest group number, so the loop below runs up to and including
    // it.
    QList<TktNewIndexList> conditions = ConditionColumnsOf(where, groups);
    // Compares with the index rows of both trees, case included. Only names shown for the tables
    // of this statement are known here, not those of the whole schema.
    const auto nameTaken = [this](const QString &Name) {
        for (TktTreeView *tree : {lstIndex, lstNewIndex})
            for (int t = 0; t < tree->topLevelItemCount(); ++t)
                for (int c = 0; c < tree->topLevelItem(t)->childCount(); ++c)
                    if (tree->topLevelItem(t)->child(c)->text(0) == Name)
                        return true;
        return false;
    };
    for (int i = 0; i < tables.Count(); ++i) {
        const QString object = tables.ObjectName(i);
        const QString alias = EraseStr(tables.Alias(i));
        QString schema, table;
        const bool qualified = splitName(object, defSchema, schema, table);
        if (!isOrdinaryTable(schema, table))
            continue;
        const QString nodeText = qualified ? schema + u'.' + table : table;
        // Columns of one condition group are gathered per table, so a proposal does not mix
        // columns of different groups.
        for (int g = 0; g <= groups; ++g) {
            QStringList columns;
            for (TktNewIndexList &e : conditions) {
                // Find stays set across the tables, since e refers to the entry itself: a
                // condition claimed by one table is not offered to the next.
                if (e.ColumnName.trimmed().isEmpty() || e.IndexNo != g || e.Find)
                    continue;
                // With an alias only the alias counts, as in SQL: for FROM orders o the condition
                // o.id belongs to the table, while orders.id does not match.
                if (!e.TableName.isEmpty())
                    e.Find = alias.isEmpty() ? e.TableName == table : e.TableName == alias;
                else {
                    // A column without a qualifier is looked up in the catalog, and the first
                    // table in FROM order that has it claims it.
                    TDBQuery *q = conn->OpenSQL(
                        u" SELECT ns.nspname, c.relname, a.attnum, a.attname FROM pg_attribute a LEFT JOIN pg_class c ON "
                        "c.oid = a.attrelid LEFT JOIN pg_namespace ns ON ns.oid = c.relnamespace WHERE 0 = 0 AND "
                        "c.relkind = 'r' AND a.attnum > 0 AND ns.nspname = :SCHEMA_NAME AND c.relname = :TABLE_NAME AND "
                        "a.attname = :COL_NAME ORDER BY ns.nspname ASC, c.relname ASC, a.attnum ASC"_s,
                        {schema, table, e.ColumnName});
                    e.Find = !q->Eof();
                    q->Close();
                }
                // A column used twice, as in a > 1 AND a < 9, enters the proposal once, whatever
                // its case.
                if (e.Find && !columns.contains(e.ColumnName, Qt::CaseInsensitive))
                    columns.append(e.ColumnName);
            }
            for (const QStringList &candidate : CandidateColumns(columns, limit)) {
                const QString columnText = candidate.join(u", "_s);
                TktTreeNode *tableNode = nullptr;
                // Later groups and a second mention of the table add to the node that is already
                // there.
                for (int t = 0; t < lstNewIndex->topLevelItemCount() && !tableNode; ++t)
                    if (isTable(lstNewIndex->topLevelItem(t), schema, table))
                        tableNode = static_cast<TktTreeNode *>(lstNewIndex->topLevelItem(t));
                if (!tableNode) {
                    tableNode = lstNewIndex->AddChild(nullptr, nodeText);
                    markTable(tableNode, schema, table);
                }
                // The first free name wins: IDX_orders, then IDX_orders2, then IDX_orders3.
                QString name = u"IDX_"_s + table;
                for (int n = 2; nameTaken(name); ++n)
                    name = u"IDX_"_s + table + QString::number(n);
                TktTreeNode *node = lstNewIndex->AddChild(tableNode, name);
                node->SetSubItems({u"NONUNIQUE INDEX"_s, columnText, kNotCreated});
                // The real column list for the CREATE INDEX statements; the joined text above
                // serves for display and comparison.
                node->setData(0, ColumnsRole, candidate);
                // A proposal equal to an index of the table is that index.
                for (int t = 0; t < lstIndex->topLevelItemCount(); ++t) {
                    QTreeWidgetItem *existing = lstIndex->topLevelItem(t);
                    if (!isTable(existing, schema, table))
                        continue;
                    for (int c = 0; c < existing->childCount(); ++c) {
                        auto *index = static_cast<TktTreeNode *>(existing->child(c));
                        // The texts have to be equal, order included: an index on a, b does not
                        // cover a proposal for b, a.
                        if (index->text(0) == kNoIndex || index->SubItems().size() < 2
                            || index->SubItems().at(1) != columnText)
                            continue;
                        // The proposal takes over the name and type of the existing index and is
                        // greyed. Its state kCreated makes selectedProposal pass over it, and the
                        // name it had been given is free again for the next proposal.
                        node->setText(0, index->text(0));
                        node->SetSubItems({index->SubItems().at(0), columnText, kCreated});
                        colourNode(node, QColor(128, 128, 128));
                        break;
                    }
                    // The first node of the table is enough, since a second one for the same table
                    // holds the same indexes.
                    break;
                }
            }
        }
    }
}
