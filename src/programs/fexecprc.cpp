// The stored-program run window.
#include "programs/fexecprc.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "controls/ktcomctrls.h"
#include "controls/ktflowlayout.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktcatalog.h"
#include "core/ktdbform.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbnotices.h"
#include "platform/db/dbquery.h"
#include "programs/debugsql.h"
#include "programs/fdebug.h"
#include "programs/trdexec.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

// The search path of the user's session: a debug run calls the program under it, so that
// the program finds the same objects as when it runs there. Empty when it cannot be read
// (the session is gone, say): the run then takes the logon schema.
QString userSearchPath(TDBConnection &Main)
{
    try {
        if (const std::optional<TDBConnection::TSearchPath> path = Main.SearchPath())
            return path->setting;
        // A result still streams on the session and the path was never read: the run needs
        // it now, so the setting is asked here after the result is read to its end; that
        // begins no transaction of the user's.
        const TDBConnection::TWithoutBegin apart(&Main);
        return Main.ExecSQLScalar(QStringLiteral("SELECT pg_catalog.current_setting('search_path')")).toString();
    } catch (const EDBError &) {
        return QString();
    }
}

// The name is the item's own text and the other columns are its sub-items, so a sub-item's index
// is its column less one: the value in column 2 is SubItems()[1].
constexpr int ParamColName = 0, ParamColType = 1, ParamColValue = 2, ParamColComposite = 3, ParamColArray = 4;
// Kept as item data on the name column, for what the row needs later but the tree does not show as
// text.
constexpr int RoleData = Qt::UserRole + 1, OidData = Qt::UserRole + 2, VariadicData = Qt::UserRole + 3;
const QString ExecProcLayoutKey = QStringLiteral("\\GUI\\EXECPROC");

// The text form of a yes/no column. rowOf and lstParamChange compare with exactly "-1", so the
// three must change together.
QString flag(bool On)
{
    return On ? QStringLiteral("-1") : QStringLiteral("0");
}

// Adds one row as a node, at the top level when Parent is null. Row.Children are not followed;
// LoadArguments adds them itself. The order of the sub-items must match the ParamCol constants,
// since the readers find them by position.
TktTreeNode *addNode(TktTreeView *Tree, QTreeWidgetItem *Parent, const TExecParamRow &Row)
{
    auto *node = Parent ? new TktTreeNode(Parent) : new TktTreeNode(Tree);
    node->setText(ParamColName, Row.Name);
    node->SetSubItems({Row.TypeName, Row.Value, flag(Row.Composite), flag(Row.Array)});
    node->setData(ParamColName, RoleData, Row.Role);
    node->setData(ParamColName, OidData, Row.TypeOid);
    node->setData(ParamColName, VariadicData, Row.Variadic);
    if (frmMain && frmMain->imgMain)
        node->setIcon(ParamColName, frmMain->imgMain->Icon(Row.Role));
    return node;
}

// The reverse of addNode: rebuilds a row, with its children, from what the node holds, so edits
// made in the tree reach the call. Fields that a node does not carry, such as ParamName and
// Element, keep their defaults. The cast relies on addNode having made the tree's items.
TExecParamRow rowOf(const QTreeWidgetItem *Node)
{
    const auto *node = static_cast<const TktTreeNode *>(Node);
    TExecParamRow row;
    row.Name = node->text(ParamColName);
    row.TypeName = node->SubItems().value(ParamColType - 1);
    row.Value = node->SubItems().value(ParamColValue - 1);
    row.Composite = node->SubItems().value(ParamColComposite - 1) == QLatin1String("-1");
    row.Array = node->SubItems().value(ParamColArray - 1) == QLatin1String("-1");
    row.Role = node->data(ParamColName, RoleData).toInt();
    row.TypeOid = node->data(ParamColName, OidData).toUInt();
    row.Variadic = node->data(ParamColName, VariadicData).toBool();
    for (int i = 0; i < node->childCount(); ++i)
        row.Children << rowOf(node->child(i));
    return row;
}

// The tree's nodes in display order, children included.
QList<QTreeWidgetItem *> treeOrder(QTreeWidget *Tree)
{
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        nodes << *it;
    return nodes;
}

} // namespace

// Builds the window, then its caption, and gives up with EAbort when a window with the same
// caption is found. On any exception the half-built window is released before the exception goes
// on to the caller, so a returned pointer is a fully loaded window.
TfrmExecProc *TfrmExecProc::Create(TktDBForm *AOwner, const QString &Schema, const QString &ObjectName,
                                   int ObjectType, qint64 OID, bool PLpgSQL)
{
    auto *window = new TfrmExecProc(AOwner, Schema, ObjectName, ObjectType, OID);
    bool released = false;
    try {
        // Argument types belong to the caption of a stand-alone procedure or function, where
        // overloads share a name; for a package the list stays empty.
        const QString typeList =
            (ObjectType == otProcedure || ObjectType == otFunction) ? GetArgTypeList(*window->qryArgument,
                                                                                    *window->qryType, quint32(OID))
                                                                  : QString();
        window->L_strTypLst = typeList;
        const auto param = [&](const char *Name) { return AOwner ? AOwner->ConnectionParam(QLatin1String(Name)) : QString(); };
        const TRecParam rec = MakeRecParam(param("Server"), param("Database"), Schema, param("Port"), param("User_Name"),
                                           param("Password"), ObjectName, typeList);
        const QString caption =
            QStringLiteral("ストアドプログラム実行 - ") +
            RecParamCaption(rec, (ObjectType == otProcedure || ObjectType == otFunction) ? 5 : 4);
        // The new window gets its title only after this search, so it does not yet bear the
        // caption that is looked for.
        if (frmMain && frmMain->FindWindow<TfrmExecProc>(caption, true)) {
            window->Release();
            // Abort() throws into the handler below, which would otherwise release the window a
            // second time.
            released = true;
            Abort();
        }
        window->setWindowTitle(caption);
        window->CreateTaskButton();
        window->SetTaskCaption(ObjectName);
        window->SetImageIndex(28);
        window->pnlSubProgram->setVisible(window->FObjType == otPackage);
        // The members come before the arguments: for a package LoadArguments reads the member
        // chosen in cmbSubProgram.
        if (window->FObjType == otPackage)
            window->LoadSubPrograms();
        window->LoadArguments();
        window->btnDebug->setEnabled(PLpgSQL);
        window->Show();
    } catch (...) {
        if (!released)
            window->Release();
        throw;
    }
    return window;
}

TfrmExecProc::TfrmExecProc(TktDBForm *AOwner, const QString &Schema, const QString &ObjectName, int ObjectType,
                           qint64 OID)
    : TktForm(AOwner)
{
    setObjectName(QStringLiteral("frmExecProc"));
    // A package body is run through its package, so the later tests need to know otPackage alone.
    FObjType = ObjectType == otPackageBody ? otPackage : ObjectType;
    L_intOID = OID;
    qryExec = new TDBQuery(this);
    qryExec->setObjectName(QStringLiteral("qryExec"));
    qryArgument = new TDBQuery(this);
    qryArgument->setObjectName(QStringLiteral("qryArgument"));
    qryType = new TDBQuery(this);
    qryType->setObjectName(QStringLiteral("qryType"));
    qrySubProgram = new TDBQuery(this);
    qrySubProgram->setObjectName(QStringLiteral("qrySubProgram"));
    qryDebug = new TDBQuery(this);
    qryDebug->setObjectName(QStringLiteral("qryDebug"));
    BindQueries();
    createControls();
    // These two controls also store the program's identity: LoadArguments, target and
    // btnDebugClick read schema and name back from them. Their panel is disabled, so the user
    // cannot change them.
    cmbSchema->addItem(Schema);
    cmbSchema->setCurrentIndex(0);
    txtName->setText(ObjectName);
}

TfrmExecProc::~TfrmExecProc()
{
    // Does nothing when FormClose has already ended the run, because FThread is null by then.
    stopDebugRun();
}

void TfrmExecProc::FormClose(TCloseAction &Action)
{
    // The run ends with the window, now: its sessions are the connection window's, which
    // may be closing them next.
    stopDebugRun();
    TktForm::FormClose(Action);
}

// Ends a debug run at once and waits for it, without the boxes and the listing of EndExecSQL. The
// order matters: the call must be brought to an end before the thread is waited for, and the
// thread must be gone before its session is closed.
void TfrmExecProc::stopDebugRun()
{
    if (!FThread)
        return;
    // Cut first, so that the finished signal raised during the wait below does not start
    // EndExecSQL for a thread that is deleted here.
    FThread->disconnect(this);
    wExecStatus = esError;
    // An attached debugger ends the call itself. Without one the call may stand waiting under its
    // BreakId, where CancelCall has no effect, so the main session attaches and aborts it. An id
    // of 0 or less means there is no such wait to end.
    if (FDebug) {
        FDebug->AbortTarget();
    } else if (const int id = FThread->BreakId(); id > 0) {
        if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm()))
            AbortWaitingCall(owner->dbsMain, id);
    }
    // Reaches a call that is running rather than waiting. The wait must follow before the delete,
    // as a QThread may not be destroyed while it runs.
    FThread->CancelCall();
    FThread->wait();
    delete FThread;
    FThread = nullptr;
    // The debugger window works over dbsBG2, so it goes before that session is closed.
    delete FDebug;
    closeBackgroundSessions();
    // The run's status text goes with the run, also when the window ends it.
    frameAfterRun();
}

// Undoes what the start of a run did to the main window: btnDebugClick disables it and both kinds
// of run set the status text. Calling it twice does no harm, and a failed plain run does so, once
// before its error box and again in EndExecSQL.
void TfrmExecProc::frameAfterRun()
{
    if (!frmMain)
        return;
    frmMain->setEnabled(true);
    frmMain->SetDefMessage();
}

// Closes the session of the debug call (dbsBG) and that of the debugger (dbsBG2). It may run only
// when the thread has ended and the rows of the result have been read. The Connected tests let
// EndExecSQL call it after a plain run too, when neither need be open.
void TfrmExecProc::closeBackgroundSessions()
{
    if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm())) {
        if (owner->dbsBG.Connected())
            owner->dbsBG.Close();
        if (owner->dbsBG2.Connected())
            owner->dbsBG2.Close();
    }
}

void TfrmExecProc::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The bar and the name panel share a row that wraps in a narrow window, instead of
    // hiding the panel behind the bar's overflow arrow.
    auto *pnlBar = new QWidget(this);
    pnlBar->setObjectName(QStringLiteral("pnlBar"));
    auto *barLayout = new TktFlowLayout(pnlBar);
    tolCmd = new QToolBar(pnlBar);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    barLayout->addWidget(tolCmd);
    const auto button = [this](QToolButton *&Button, const char *Name, const QString &Caption) {
        Button = new QToolButton(tolCmd);
        Button->setObjectName(QLatin1String(Name));
        Button->setText(Caption);
        Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        tolCmd->addWidget(Button);
    };
    button(btnExec, "btnExec", QStringLiteral("実行(&E)"));
    button(btnDebug, "btnDebug", QStringLiteral("&DEBUG"));
    button(btnExit, "btnExit", QStringLiteral("終了(&X)"));
    auto *pnlName = new QWidget(pnlBar);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *nameLayout = new QHBoxLayout(pnlName);
    nameLayout->setContentsMargins(8, 0, 4, 0);
    nameLayout->addWidget(new QLabel(QStringLiteral("スキーマ"), pnlName));
    cmbSchema = new QComboBox(pnlName);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setMinimumWidth(120);
    nameLayout->addWidget(cmbSchema);
    nameLayout->addWidget(new QLabel(QStringLiteral("名前"), pnlName));
    txtName = new TktStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setMinimumWidth(180);
    nameLayout->addWidget(txtName);
    // Shown for information only; the program is fixed when the window is created.
    pnlName->setEnabled(false);
    barLayout->addWidget(pnlName);
    layout->addWidget(pnlBar);
    connect(btnExec, &QToolButton::clicked, this, &TfrmExecProc::btnExecClick);
    connect(btnDebug, &QToolButton::clicked, this, &TfrmExecProc::btnDebugClick);
    connect(btnExit, &QToolButton::clicked, this, [this] { FrameWindow().close(); });

    pnlSubProgram = new QWidget(this);
    pnlSubProgram->setObjectName(QStringLiteral("pnlSubProgram"));
    auto *subLayout = new QHBoxLayout(pnlSubProgram);
    subLayout->setContentsMargins(4, 2, 4, 2);
    subLayout->addWidget(new QLabel(QStringLiteral("サブプログラム"), pnlSubProgram));
    cmbSubProgram = new QComboBox(pnlSubProgram);
    cmbSubProgram->setObjectName(QStringLiteral("cmbSubProgram"));
    cmbSubProgram->setMinimumWidth(240);
    subLayout->addWidget(cmbSubProgram, 1);
    pnlSubProgram->setVisible(false);
    layout->addWidget(pnlSubProgram);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so filling
    // the list in LoadSubPrograms does not load arguments; Create does that itself afterwards.
    connect(cmbSubProgram, &QComboBox::activated, this, [this] {
        if (!cmbSubProgram->currentText().isEmpty()) {
            // An exception must not leave a slot and pass through Qt's event loop, so it is shown
            // here.
            try {
                LoadArguments();
            } catch (...) {
                ShowCurrentException();
            }
        }
    });

    splOutput = new QSplitter(Qt::Vertical, this);
    splOutput->setObjectName(QStringLiteral("splOutput"));
    pnlParam = new QWidget(splOutput);
    pnlParam->setObjectName(QStringLiteral("pnlParam"));
    auto *paramLayout = new QVBoxLayout(pnlParam);
    paramLayout->setContentsMargins(0, 0, 0, 0);
    lstParam = new TktTreeView(pnlParam);
    lstParam->setObjectName(QStringLiteral("lstParam"));
    lstParam->setColumnCount(5);
    lstParam->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("タイプ"), QStringLiteral("値"),
                               QStringLiteral("タイプ型"), QStringLiteral("配列型")});
    lstParam->header()->setObjectName(QStringLiteral("hedParam"));
    lstParam->setColumnWidth(ParamColName, 200);
    lstParam->setColumnWidth(ParamColType, 110);
    lstParam->header()->setSectionResizeMode(ParamColValue, QHeaderView::Stretch);
    lstParam->header()->setStretchLastSection(false);
    // Hidden but needed: rowOf and lstParamChange read the composite and array flags from these
    // two columns.
    lstParam->setColumnHidden(ParamColComposite, true);
    lstParam->setColumnHidden(ParamColArray, true);
    lstParam->setRootIsDecorated(true);
    lstParam->setSelectionMode(QAbstractItemView::SingleSelection);
    paramLayout->addWidget(lstParam);
    // One editor serves all rows. As a child of the viewport it shares the coordinates that
    // visualItemRect returns, so placeEditor needs no mapping, and it is clipped with the rows.
    txtParam = new TktStrEdit(lstParam->viewport());
    txtParam->setObjectName(QStringLiteral("txtParam"));
    txtParam->hide();
    txtParam->installEventFilter(this);
    lstParam->installEventFilter(this);
    // The previous item that the signal also offers is not taken: FPreNode already names the row
    // being edited, and is null when that row cannot be typed in.
    connect(lstParam, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *Current) { lstParamChange(Current); });
    // Scrolling and resizing a column move the value cell under the editor, which does not follow
    // by itself.
    connect(lstParam->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeEditor(); });
    connect(lstParam->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeEditor(); });
    connect(lstParam->header(), &QHeaderView::sectionResized, this, [this] { placeEditor(); });

    txtOutput = new QPlainTextEdit(splOutput);
    txtOutput->setObjectName(QStringLiteral("txtOutput"));
    txtOutput->setReadOnly(true);
    txtOutput->setPlainText(QStringLiteral("【 デバッグ情報 】"));
    splOutput->addWidget(pnlParam);
    splOutput->addWidget(txtOutput);
    splOutput->setStretchFactor(0, 1);
    layout->addWidget(splOutput, 1);
    resize(640, 480);
}

void TfrmExecProc::LoadSubPrograms()
{
    cmbSubProgram->clear();
    TktDBForm *owner = OwnerForm();
    const QList<TExecPackageMember> members =
        ReadPackageMembers(*qrySubProgram, cmbSchema->currentText(), txtName->text(), owner ? owner->DBVer : 0);
    // The key travels as item data: LoadArguments passes it on with the name, and btnDebugClick
    // cuts the argument types out of it.
    for (const TExecPackageMember &member : members)
        cmbSubProgram->addItem(member.Name, member.Key);
    if (cmbSubProgram->count() > 0)
        cmbSubProgram->setCurrentIndex(0);
}

// Rebuilds the tree from the catalog for the program, or for the chosen member of a package.
// Values typed before are dropped. If a read throws, the tree stays empty, since it is cleared
// first.
void TfrmExecProc::LoadArguments()
{
    txtParam->hide();
    // Must be cleared before the tree is: the node it points to is about to be deleted, and the
    // next storeEditedValue would write to it.
    FPreNode = nullptr;
    // Clearing and filling can change the current item; unblocked, lstParamChange would open the
    // editor on a tree that is only half built.
    const QSignalBlocker blocker(lstParam);
    const rdata::WaitCursor wait;
    lstParam->clear();
    // Stays -1 for anything but a package. For a package it records whether the member is a
    // function or a procedure, which target() needs to build the right kind of call.
    FSubObjType = -1;
    TktDBForm *owner = OwnerForm();
    const int version = owner ? owner->DBVer : 0;
    const bool edb = owner && owner->g_bPostgresPlus;
    const QString schema = cmbSchema->currentText();

    TExecProgramArgs args;
    bool isFunction = FObjType == otFunction;
    if (FObjType == otPackage) {
        args = ReadPackageMemberArgs(*qryArgument, schema, txtName->text(), cmbSubProgram->currentText(),
                                     cmbSubProgram->currentData().toString(), version);
        FSubObjType = args.IsFunction ? otFunction : otProcedure;
        isFunction = args.IsFunction;
    } else {
        args = ReadProgramArgs(*qryArgument, schema, txtName->text(), quint32(L_intOID));
    }
    // BuildArgumentRows asks for a type by its Oid through this callback, which keeps the queries,
    // the server version and the edition on this side.
    FRows = BuildArgumentRows(args, isFunction, [&](quint32 Oid) {
        return GetTypeInfo(*qryArgument, *qryType, Oid, schema, version, edb);
    });
    for (const TExecParamRow &row : FRows) {
        TktTreeNode *node = addNode(lstParam, nullptr, row);
        // The attributes of a composite parameter become child rows to type in. The result row is
        // shown without its children, as nothing is entered there.
        if (row.Role != erResult)
            for (const TExecParamRow &child : row.Children)
                addNode(lstParam, node, child);
        node->setExpanded(true);
    }
}

// Writes the editor's text into the row it stands on. It runs before the editor moves and before
// the rows are read, so a value still being typed is not lost. With no row under edit it does
// nothing.
void TfrmExecProc::storeEditedValue()
{
    if (FPreNode)
        static_cast<TktTreeNode *>(FPreNode)->SetSubItem(ParamColValue - 1, txtParam->text());
}

void TfrmExecProc::lstParamChange(QTreeWidgetItem *Current)
{
    // FPreNode still names the row being left, so the text goes there; after the assignment below
    // it would land in the new row.
    storeEditedValue();
    if (!Current) {
        txtParam->hide();
        FPreNode = nullptr;
        return;
    }
    FPreNode = Current;
    // A composite row is typed in its attributes; the RESULT and OUT rows are what the run
    // gives back, nothing to type.
    const int role = Current->data(ParamColName, RoleData).toInt();
    if (static_cast<TktTreeNode *>(Current)->SubItems().value(ParamColComposite - 1) == QLatin1String("-1")
        || role == erResult || role == erOutput) {
        // With no row under edit, a later storeEditedValue cannot write the hidden editor's old
        // text into this row.
        FPreNode = nullptr;
        // Asked before hiding, which takes the focus away. The tree then gets it, so the arrow
        // keys go on working from a row without an editor; the event filter does not send it back
        // because the editor is no longer visible.
        const bool hadFocus = txtParam->hasFocus();
        txtParam->hide();
        if (hadFocus)
            lstParam->setFocus();
        return;
    }
    txtParam->setText(static_cast<TktTreeNode *>(Current)->SubItems().value(ParamColValue - 1));
    placeEditor();
    txtParam->show();
    txtParam->selectAll();
    txtParam->setFocus();
}

// Lays the editor over the value cell, cut at the edge of the viewport. With the column at 310,
// 400 wide, in a viewport of 600: left is 312, right is min(710, 600) = 600, so the width is 288.
// A column scrolled nearly out of view still leaves 10 pixels.
void TfrmExecProc::placeEditor()
{
    if (!FPreNode)
        return;
    const QRect rect = lstParam->visualItemRect(FPreNode);
    const int left = lstParam->header()->sectionViewportPosition(ParamColValue) + 2;
    const int right =
        std::min(left - 2 + lstParam->header()->sectionSize(ParamColValue), lstParam->viewport()->width());
    txtParam->setGeometry(left, rect.top(), std::max(right - left, 10), rect.height());
}

// Moves by Step through the nodes, children included, and stops at both ends: from the last of
// three nodes (index 2) a step of 1 gives 3, which is out of range, so nothing moves. The change
// of the current item then stores the old value and opens the next through lstParamChange.
void TfrmExecProc::selectNeighbour(int Step)
{
    const QList<QTreeWidgetItem *> nodes = treeOrder(lstParam);
    const qsizetype at = nodes.indexOf(lstParam->currentItem());
    if (at < 0)
        return;
    const qsizetype next = at + Step;
    if (next >= 0 && next < nodes.size())
        lstParam->setCurrentItem(nodes.at(next));
}

bool TfrmExecProc::eventFilter(QObject *Watched, QEvent *Event)
{
    // Up, Down, Tab and Shift+Tab walk through the rows while a value is typed. Returning true
    // consumes the key, otherwise Tab would take the focus out of the editor. Backtab is tested as
    // well because Qt usually reports Shift+Tab that way.
    if (Watched == txtParam && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Down || (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier))) {
            selectNeighbour(1);
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Backtab ||
            (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
            selectNeighbour(-1);
            return true;
        }
    }
    // While a value is open, focus given to the tree belongs in the editor, so typing goes on
    // there after a click on a row.
    if (Watched == lstParam && Event->type() == QEvent::FocusIn && txtParam->isVisible())
        txtParam->setFocus();
    if (Watched == lstParam && Event->type() == QEvent::Resize)
        placeEditor();
    return TktForm::eventFilter(Watched, Event);
}

QList<TExecParamRow> TfrmExecProc::ParamRows()
{
    // Takes in the value still open in the editor, so a run started while typing uses it.
    storeEditedValue();
    QList<TExecParamRow> rows;
    for (int i = 0; i < lstParam->topLevelItemCount(); ++i)
        rows << rowOf(lstParam->topLevelItem(i));
    return rows;
}

TExecTarget TfrmExecProc::target() const
{
    TExecTarget target;
    target.Schema = cmbSchema->currentText();
    target.Name = txtName->text();
    // Member stays empty for a stand-alone program. For a package it is the member's kind, not the
    // package's, that decides between a procedure and a function call.
    if (FObjType == otPackage)
        target.Member = cmbSubProgram->currentText();
    target.Procedure = FObjType == otProcedure || (FObjType == otPackage && FSubObjType == otProcedure);
    if (TktDBForm *owner = OwnerForm()) {
        target.AdvancedServer = owner->g_bPostgresPlus;
        target.ServerVersion = owner->DBVer;
    }
    return target;
}

// Turns the tree into the call's text and parameters and loads both into qryExec, without running
// it. The plain run and the debug run both start from here, so they send the same call.
TExecCall TfrmExecProc::BuildCallSQL()
{
    // The leading :: picks the free function; without it the name would mean this method.
    const TExecCall call = ::BuildCallSQL(ParamRows(), target());
    qryExec->Close();
    qryExec->SetParamCreate(!call.Params.isEmpty());
    qryExec->SetSQL(call.Lines.join(QLatin1Char('\n')));
    for (const TExecParamRow &row : call.Params) {
        TDBParam *param = qryExec->FindParam(row.ParamName);
        if (!param)
            continue;
        // The text as typed, sent as the argument's own type: the server converts it, so
        // no digit of a numeric and no character of a text is lost on the way.
        param->SetTypeOid(row.TypeOid);
        // An empty field means NULL for an ordinary parameter. For an Element only a null string
        // does: an empty but non-null string is sent as an empty text.
        if (row.Element ? row.Value.isNull() : row.Value.isEmpty())
            param->SetValue(QVariant());
        else
            param->SetAsString(row.Value);
    }
    return call;
}

void TfrmExecProc::btnExecClick()
{
    TktDBForm *owner = OwnerForm();
    // A debug run uses qryExec in its thread, so no plain run may start until that thread is gone.
    if (!owner || !owner->MainConnection() || FThread)
        return;
    qryExec->SetConnection(owner->MainConnection());
    DebugErrorMessage.clear();
    const rdata::WaitCursor wait;
    TExecCall call;
    try {
        call = BuildCallSQL();
    } catch (...) {
        ShowCurrentException();
        return;
    }
    if (frmMain && frmMain->stsMain)
        frmMain->stsMain->SetPanelText(2, QStringLiteral("ストアドプログラム実行中..."));
    // Must exist before the call starts, as it gathers the messages that arrive while the call
    // runs.
    TDBNoticeCollector notices(*owner->MainConnection());
    // Inside the user's transaction the session keeps the call apart: a failing call
    // leaves the user's earlier work pending, and its error says so.
    try {
        // A call with output is opened as a query and read to its end, so an error raised while
        // rows arrive is still caught here, before the run counts as complete.
        if (call.HasOutput || owner->g_bPostgresPlus) {
            qryExec->Open();
            qryExec->FetchAll();
        } else {
            qryExec->ExecSQL();
        }
        wExecStatus = esComplete;
    } catch (const EAbort &) {
        wExecStatus = esError;
        frameAfterRun();
    } catch (const std::exception &e) {
        // Esc stops the call through the server's cancel, which the listing tells apart.
        const auto *error = dynamic_cast<const EDBError *>(&e);
        // The message is shown here and also kept, because EndExecSQL puts it into the listing of
        // a run that did not complete.
        wExecStatus = error && debugsql::IsUserCancel(*error) ? esCancel : esError;
        DebugErrorMessage = ExceptionMessage(e, QStringLiteral("このストアドプログラムの実行"));
        frameAfterRun();
        ShowMessageBox(DebugErrorMessage, MB_OK | MB_ICONERROR);
    } catch (...) {
        wExecStatus = esError;
        frameAfterRun();
        ShowCurrentException();
    }
    FNotices = notices.Lines();
    // Called after a failure as well: it writes the output pane in either case. With no thread and
    // no debugger window it shows no second error box.
    EndExecSQL();
}

// Prepares a debug run on the user's session and starts the thread that makes the call. It returns
// at once: TargetWaiting then opens the debugger and EndExecSQL finishes the run. Any error before
// the start is shown and leaves no run behind.
void TfrmExecProc::btnDebugClick()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner || FThread)
        return;
    qint64 oid = L_intOID;
    try {
        // A value its argument's type refuses stops here, before anything is sent.
        BuildCallSQL();
        if (owner->OpenSQL(QString::fromUtf16(debugsql::ExtensionCheck))->Eof()) {
            ShowMessageBox(QStringLiteral("デバッグ実行に必要なパッケージが見つかりません。"), MB_ICONERROR);
            return;
        }
        if (FObjType == otPackage) {
            qryDebug->SetConnection(owner->MainConnection());
            // -1 stands for a package whose oid is not known yet. It is looked up once by schema
            // and name and kept in L_intOID, so later runs skip the query.
            if (L_intOID == -1) {
                qryDebug->SetSQL(QStringLiteral(" SELECT pac.oid FROM") + GetPackageSelect(owner->DBVer) +
                                 QStringLiteral(" pac") +
                                 QStringLiteral(" LEFT JOIN pg_namespace nsp ON pac.pkgnamespace = nsp.oid") +
                                 QStringLiteral(" WHERE nsp.nspname = :schema AND pac.pkgname = :name"));
                qryDebug->ParamByName(QStringLiteral("schema")).SetAsString(cmbSchema->currentText());
                qryDebug->ParamByName(QStringLiteral("name")).SetAsString(txtName->text());
                qryDebug->Open();
                if (!qryDebug->Eof())
                    L_intOID = qryDebug->Fields(0)->AsString().toLongLong();
                qryDebug->Close();
            }
            // The members of a package are found in pg_proc with the package's oid as their
            // namespace; the argument types are needed to tell overloads apart.
            qryDebug->SetSQL(QStringLiteral("SELECT oid FROM pg_proc WHERE pronamespace = :pkgoid and proname = :proname "
                                            "and proargtypes::VARCHAR = :proargtypes"));
            qryDebug->ParamByName(QStringLiteral("pkgoid")).SetAsLargeInt(L_intOID);
            qryDebug->ParamByName(QStringLiteral("proname")).SetAsString(cmbSubProgram->currentText());
            // Drops the part of the key before the first comma and keeps the rest: "1,23 25" gives
            // "23 25", the form in which proargtypes reads as text.
            qryDebug->ParamByName(QStringLiteral("proargtypes"))
                .SetAsString(cmbSubProgram->currentData().toString().section(QLatin1Char(','), 1));
            qryDebug->Open();
            oid = qryDebug->Eof() ? 0 : qryDebug->Fields(0)->AsString().toLongLong();
            qryDebug->Close();
        }
    } catch (...) {
        ShowCurrentException();
        return;
    }
    // State left by the run before must be cleared ahead of the start: a stale FAttachFailed would
    // make TargetWaiting ignore the new call.
    DebugErrorMessage.clear();
    wExecStatus = esNone;
    FEndPending = false;
    FAttachFailed = false;
    if (frmMain && frmMain->stsMain)
        frmMain->stsMain->SetPanelText(2, QStringLiteral("ストアドプログラム実行中..."));
    FNotices.clear();
    FThread = new TtrdExec(&owner->dbsBG, BackgroundSessionParams(owner->dbsMain), qryDebug, qryExec, oid,
                           userSearchPath(owner->dbsMain));
    // Queued, all three: the reports come in the order the thread made them, the end last.
    connect(FThread, &TtrdExec::StatusReported, this, &TfrmExecProc::runReported, Qt::QueuedConnection);
    connect(FThread, &TtrdExec::TargetWaiting, this, &TfrmExecProc::TargetWaiting, Qt::QueuedConnection);
    connect(FThread, &QThread::finished, this, &TfrmExecProc::EndExecSQL, Qt::QueuedConnection);
    FThread->start();
    // The end of the run arrives queued, so it is handled after this method returns; frameAfterRun
    // therefore cannot enable the frame before this line disables it.
    if (frmMain)
        frmMain->setEnabled(false);
}

// An empty Message changes the status but keeps the text of an earlier report for EndExecSQL.
void TfrmExecProc::runReported(TExecStatus Status, const QString &Message)
{
    wExecStatus = Status;
    if (!Message.isEmpty())
        DebugErrorMessage = Message;
}

void TfrmExecProc::DebuggerAttached(int Pid)
{
    // The run may have ended in the meantime, and then there is no thread to tell.
    if (FThread)
        FThread->SetDebuggerPid(Pid);
}

void TfrmExecProc::TargetWaiting(int Id)
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // The report is queued and can arrive late: after the run has ended, with a debugger already
    // open, or after attaching has failed. No second window is opened then.
    if (!FThread || FDebug || FAttachFailed || !owner)
        return;
    try {
        FDebug = TfrmDebug::Create(this, owner, Id);
    } catch (const EAbort &) {
        // Told by the debugger, which has ended the run.
    } catch (...) {
        ShowCurrentException();
    }
}

void TfrmExecProc::AttachFailed()
{
    // Set before the box opens, since messages are processed while it waits: a further
    // TargetWaiting is then ignored, and EndExecSQL does not report the failed connection again.
    FAttachFailed = true;
    if (wExecStatus != esComplete)
        ShowMessageBox(QStringLiteral("デバッグセッションの接続に失敗しました。"), MB_ICONWARNING);
    // Makes the end of the run count as cancelled, so the listing says so and no further warning
    // follows.
    wExecStatus = esCancel;
    CancelDebugCall();
    // The call waits for a debugger, which no cancel ends: the connection window's own
    // session attaches for a moment and aborts it; the run ends with the thread.
    if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm()); owner && FThread && FThread->BreakId() > 0)
        AbortWaitingCall(owner->dbsMain, FThread->BreakId());
}

void TfrmExecProc::CancelDebugCall()
{
    if (FThread)
        FThread->CancelCall();
}

// Carries out the end that EndExecSQL put off while the debugger was busy. Without a pending end,
// or while the debugger is still busy, it does nothing.
void TfrmExecProc::DebuggerIdle()
{
    if (FEndPending && !(FDebug && FDebug->Busy()))
        EndExecSQL();
}

// The common end of both kinds of run: it releases the thread, tells an error, closes the
// debugger, reads the result and writes the output pane. A debug run reaches it through the
// thread's finished signal, a plain run by a direct call.
void TfrmExecProc::EndExecSQL()
{
    // The debugger's statement on the stack below still uses its session and window.
    if (FDebug && FDebug->Busy()) {
        FEndPending = true;
        return;
    }
    FEndPending = false;
    // Remembered here because FThread is null by the time the missing debugger window has to be
    // explained.
    const bool debugRun = FThread != nullptr;
    if (FThread) {
        // The finished signal is sent from the thread shortly before it really stops, so the
        // notices are taken only after the wait.
        FThread->wait();
        FNotices = FThread->Notices();
        FThread->deleteLater();
        FThread = nullptr;
    }
    // The run is over before its end is told: the boxes below wait for the user, and the
    // status must not go on saying that the program runs meanwhile.
    frameAfterRun();
    // Copied before any box opens: the frame is enabled again and FThread is null, so another run
    // could change the members while a box waits.
    const TExecStatus status = wExecStatus;
    const QString message = std::exchange(DebugErrorMessage, QString());
    if (FDebug) {
        if (status == esError && !message.isEmpty())
            ShowMessageBox(message, MB_ICONWARNING);
        // Deleted later rather than at once, as calls of the window may still be on the stack.
        FDebug->CloseByRun();
        FDebug->deleteLater();
        FDebug = nullptr;
    } else if (debugRun && !FAttachFailed && status != esComplete && status != esCancel) {
        // The call ended before a debugger could attach: it could not be registered or its
        // session not be opened.
        ShowMessageBox(message.isEmpty() ? QStringLiteral("デバッグセッションの接続に失敗しました。") : message,
                       MB_ICONWARNING);
    }
    QStringList fields;
    QList<QStringList> rows;
    // A call run without a result leaves qryExec inactive, and the listing then gets no fields.
    // The rows are copied as text here because a debug run's result depends on the session closed
    // below.
    if (status == esComplete && qryExec->Active()) {
        fields = qryExec->FieldNames();
        qryExec->First();
        while (!qryExec->Eof()) {
            QStringList record;
            for (int i = 0; i < qryExec->FieldCount(); ++i)
                record << qryExec->Fields(i)->AsString();
            rows << record;
            qryExec->Next();
        }
    }
    closeBackgroundSessions();
    // What the program said (RAISE NOTICE and the like) is shown after a failed run too; a
    // run that did not complete says how it ended, in place of what an earlier run listed.
    QStringList output = status == esComplete ? ListParamValues(ParamRows(), fields, rows)
                                              : UnfinishedRunLines(status == esCancel, message);
    if (!FNotices.isEmpty())
        output << QString() << QStringLiteral("【 サーバーからのメッセージ 】") << FNotices;
    FNotices.clear();
    txtOutput->setPlainText(output.join(QLatin1Char('\n')));
    if (status == esComplete)
        ShowMessageBox(QStringLiteral("プログラムを実行しました。"), MB_ICONINFORMATION);
}

// Also false when there is no thread, so false alone does not mean that a call is going on.
bool TfrmExecProc::CallEnded() const
{
    return FThread && FThread->CallEnded();
}

void TfrmExecProc::LoadFormLayout()
{
    TktRegistry reg;
    if (!reg.OpenKeyReadOnly(RegRoot + ExecProcLayoutKey))
        return;
    ReadWindowSize(reg, FrameWindow());
    // The default of -1 marks a height that was never saved; the splitter then keeps its own
    // division.
    const int output = reg.GetInteger(QStringLiteral("OutputHeight"), -1);
    if (output > 0) {
        // The saved output height is kept and the parameters get the rest: of 460 in all with 120
        // saved, the split is 340 and 120. If the window is now smaller than the saved height, the
        // upper part is asked for 1 instead of a negative size.
        const int total = splOutput->sizes().value(0) + splOutput->sizes().value(1);
        splOutput->setSizes({std::max(total - output, 1), output});
    }
}

void TfrmExecProc::SaveFormLayout()
{
    try {
        TktRegistry reg;
        if (!reg.OpenKey(RegRoot + ExecProcLayoutKey, true))
            return;
        WriteWindowSize(reg, FrameWindow());
        reg.WriteInteger(QStringLiteral("OutputHeight"), txtOutput->height());
    } catch (const std::exception &) {
        // The layout is a convenience.
    }
}

// Hands the program windows a way to open this one without depending on its class. Only EAbort is
// swallowed here; any other error from Create passes on to the caller.
void RegisterExecProcWindow()
{
    RegisterProgramRunner([](TfrmObject *AOwner, const TProgramRunArgs &Args) {
        try {
            TfrmExecProc::Create(AOwner, Args.Schema, Args.Name, Args.ObjectType, Args.Oid, Args.PLpgSQL);
        } catch (const EAbort &) {
            // The window of that program was open already and is shown.
        }
    });
}
