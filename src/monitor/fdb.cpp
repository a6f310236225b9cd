// The server-information window's pages, their loads and the parameter changes.
#include "monitor/fdb.h"

#include "connection/fobject.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/rdatautil.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktglobals.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "editor/ktmemo.h"
#include "monitor/serverinfosql.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QBrush>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shows a database server's properties, its parameters, the text of postgresql.auto.conf and
// version lines on four tabs, and changes parameters for the session or through ALTER SYSTEM. Tab
// switches, searches and completed changes ask for a reload, and LoadData then fills just the tab
// in front. Most loaders share the one query qryDB, so each closes it before giving it new SQL;
// LoadAutoConf and PendingRestart bring a query of their own. Handlers of user actions run through
// Guarded, which afterwards brings the enabled state of the menu actions up to date.
enum TParamColumn { pcNo, pcName, pcType, pcSetting, pcUnit, pcContext, pcCategory };

// A change of node restarts this delay, so moving over five nodes less than 50 ms apart costs one
// query, for the node where the selection rests.
constexpr int kTreeChangeDelayMs = 50;
// This is display text appended to the value cell and never part of the value. Code that needs the
// value itself goes through SettingOf.
const QString kPendingMark = u"（再起動待ち）"_s;
const QString kPendingHint = u"変更した値はサーバの再起動後に有効になります。今は左の値で動いています。"_s;
// The width of the database page's tree.
constexpr int kTreeWidth = 197;


} // namespace

// Builds the pages first, then binds the window to AOwner and reads what depends on its
// connection, because the category box and the actions must exist by then. The widgets and qryDB
// get Qt parents and are deleted with the window.
TfrmDB::TfrmDB(TfrmObject *AOwner)
    : TfrmToolForm(AOwner, Title(), u"DB"_s, 1)
{
    setObjectName(u"frmDB"_s);
    qryDB = Named(new TDBQuery(this), "qryDB");
    BindQueries();
    actRefresh->setIcon(ObjectImage(16));
    actExit->setIcon(ObjectImage(42));
    AddStandardActions();

    pagDB = Named(new QTabWidget(this), "pagDB");
    layout()->addWidget(pagDB);
    BuildDbInfoPage();
    BuildParamPage();
    tabAutoConf = Named(new QWidget(pagDB), "tabAutoConf");
    auto *confLayout = new QVBoxLayout(tabAutoConf);
    confLayout->setContentsMargins(0, 0, 0, 0);
    txtAutoConfData = Named(new TktMemo(tabAutoConf), "txtAutoConfData");
    txtAutoConfData->SetReadOnly(true);
    confLayout->addWidget(txtAutoConfData);
    pagDB->addTab(tabAutoConf, u"postgresql.auto.conf"_s);
    tabVersion = Named(new QWidget(pagDB), "tabVersion");
    auto *versionLayout = new QVBoxLayout(tabVersion);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    lstVersion = Named(new QListWidget(tabVersion), "lstVersion");
    versionLayout->addWidget(lstVersion);
    pagDB->addTab(tabVersion, u"ﾊﾞｰｼﾞｮﾝ情報"_s);

    // What the connection at opening offers stays: the categories, the page of the
    // persistent settings and the ALTER SYSTEM commands.
    SetOwnerForm(AOwner);
    ReadPresent([this] { LoadCategoryList(); });
    FAlterSystem = HasAlterSystem(AOwner->DBVer);
    // The page is hidden, not removed, so tabAutoConf stays a valid pointer that LoadData can
    // compare with the current page.
    pagDB->setTabVisible(pagDB->indexOf(tabAutoConf), FAlterSystem);
    for (QAction *a : {actAlterSystem, actAlterSystemReset, actAlterSystemResetAll})
        a->setVisible(FAlterSystem);
    pagDB->setCurrentWidget(tabDbInfo);
    FitColumns();
    // Connected last on purpose: adding the first tab and choosing the current one also emit
    // currentChanged, which would start loads while the window is still being built.
    connect(pagDB, &QTabWidget::currentChanged, this, [this] { Guarded([this] { Reload(this); }); });
}

void TfrmDB::FitColumns()
{
    // "No." holds a running number: as wide as its caption or three digits, not the
    // list's default, which pushed the value column out of view.
    for (TktListView *list : {lstDbInfo, lstParameter}) {
        // The header margin counts twice, once for each side of the digits. pcNo is column 0 in
        // both lists, which is why one enum value serves for the two.
        const int digits = list->fontMetrics().horizontalAdvance(u"999"_s)
                           + 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin);
        list->setColumnWidth(pcNo, std::max(list->header()->sectionSizeHint(pcNo), digits));
    }
    // The window opens as wide as the database page needs for its tree and the whole of
    // its list's columns; a size the user stored replaces it.
    int columns = 0;
    for (int c = 0; c < lstDbInfo->columnCount(); ++c)
        columns += lstDbInfo->columnWidth(c);
    // The cast relies on BuildDbInfoPage creating the list directly inside the splitter. Putting
    // another widget between the two would make it invalid.
    auto *split = static_cast<QSplitter *>(lstDbInfo->parentWidget());
    const int list = columns + 2 * lstDbInfo->frameWidth() + lstDbInfo->verticalScrollBar()->sizeHint().width();
    // What the window needs outside the splitter, such as margins and tool bar. The difference can
    // come out negative, so it is limited to zero where it is added.
    const int around = sizeHint().width() - split->sizeHint().width();
    // For example, columns of 470 with a frame of 1 and a scroll bar of 17 make a list of 489;
    // with a handle of 5 and 20 around it the window wants 197 + 5 + 489 + 20 = 711 pixels.
    const int wanted = kTreeWidth + split->handleWidth() + list + std::max(around, 0);
    // The zero height leaves the height of the size hint as it is; only the width can grow.
    resize(sizeHint().expandedTo(QSize(wanted, 0)));
}

QString TfrmDB::Title()
{
    return u"サーバ情報 - "_s;
}

// Choosing a node doesn't query at once: it starts FTreeDelay, whose timeout loads the list for
// whichever node is current by then.
void TfrmDB::BuildDbInfoPage()
{
    tabDbInfo = Named(new QWidget(pagDB), "tabDbInfo");
    auto *pageLayout = new QHBoxLayout(tabDbInfo);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *split = Named(new QSplitter(Qt::Horizontal, tabDbInfo), "splDbInfo");
    pageLayout->addWidget(split);
    lstDbList = Named(new QTreeWidget(split), "lstDbList");
    lstDbList->setHeaderHidden(true);
    lstDbList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstDbInfo = NewReportList(split, "lstDbInfo", {{u"No."_s, 0}, {u"パラメータ名"_s, 250}, {u"値"_s, 180}});
    split->setSizes({kTreeWidth, 500});
    // Only the list has a stretch factor, so extra width goes to it and the tree keeps its own.
    split->setStretchFactor(1, 1);
    pagDB->addTab(tabDbInfo, u"ﾃﾞｰﾀﾍﾞｰｽ情報"_s);
    // A right click chooses the node under the mouse.
    lstDbList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstDbList, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        if (QTreeWidgetItem *item = lstDbList->itemAt(At))
            lstDbList->setCurrentItem(item);
    });
    FTreeDelay = new QTimer(this);
    FTreeDelay->setSingleShot(true);
    FTreeDelay->setInterval(kTreeChangeDelayMs);
    connect(FTreeDelay, &QTimer::timeout, this, [this] {
        Guarded([this] {
            // The connection may have gone between the choice of the node and the timeout, so it
            // is tested here and not when the timer starts.
            if (Connection())
                ReadPresent([this] { LoadDatabaseInfo(); });
        });
    });
    // The empty qOverload picks start() without arguments, which drops the signal's two items and
    // restarts a timer that is already running.
    connect(lstDbList, &QTreeWidget::currentItemChanged, FTreeDelay, qOverload<>(&QTimer::start));
}

// The find field, its button and the category box all end in the same search, which reloads the
// page; LoadData takes the two texts from the fields at that moment.
void TfrmDB::BuildParamPage()
{
    tabParam = Named(new QWidget(pagDB), "tabParam");
    auto *pageLayout = new QVBoxLayout(tabParam);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pnlFind = Named(new QWidget(tabParam), "pnlFind");
    pnlFind->setFixedHeight(24);
    auto *findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->setSpacing(2);
    txtFind = Named(new TktStrEdit(pnlFind), "txtFind");
    txtFind->setValidator(new TktCharCaseValidator(ecLowerCase, txtFind));
    txtFind->WantReturns = false;
    btnFind = Named(new QToolButton(pnlFind), "btnFind");
    btnFind->setToolTip(u"検索"_s);
    btnFind->setIcon(ObjectImage(23));
    lblCategory = Named(new QLabel(u"カテゴリー"_s, pnlFind), "lblCategory");
    cmbCategory = Named(new TktComboBox(pnlFind), "cmbCategory");
    cmbCategory->setEditable(true);
    cmbCategory->SetCharCase(ecLowerCase);
    cmbCategory->setMaxVisibleItems(20);
    // An editable combo box completes typed text by default, which would turn part of a category
    // into a whole one before the search sees it.
    cmbCategory->setCompleter(nullptr);
    // Enter on a typed text searches for it without adding it to the list of categories.
    cmbCategory->setInsertPolicy(QComboBox::NoInsert);
    cmbCategory->WantReturns = false;
    cmbCategory->setMinimumWidth(150);
    findLayout->addWidget(txtFind, 1);
    findLayout->addWidget(btnFind);
    findLayout->addWidget(lblCategory);
    findLayout->addWidget(cmbCategory);
    pageLayout->addWidget(pnlFind);
    lstParameter = NewReportList(tabParam, "lstParameter",
                              {{u"No."_s, 0},
                               {u"パラメータ名"_s, 250},
                               {u"型"_s, 100},
                               {u"値"_s, 180},
                               {u"単位"_s, 40},
                               {u"設定種別"_s, 100},
                               {u"カテゴリー"_s, 150}});
    pageLayout->addWidget(lstParameter);
    pagDB->addTab(tabParam, u"設定ﾊﾟﾗﾒｰﾀ"_s);

    actChangeParam = Named(new QAction(u"値を変更する（現在のセッションのみ適用）"_s, this), "actChangeParam");
    actAlterSystem = Named(new QAction(u"ALTER SYSTEM SET"_s, this), "actAlterSystem");
    actAlterSystemReset = Named(new QAction(u"ALTER SYSTEM RESET"_s, this), "actAlterSystemReset");
    actAlterSystemResetAll = Named(new QAction(u"ALTER SYSTEM RESET ALL"_s, this), "actAlterSystemResetAll");
    Handle(actChangeParam, [this] { ChangeSessionParameter(); });
    // The number is the Mode of AlterSystemParameter: 0 sets the selected parameter, 1 resets it,
    // 2 resets all of them.
    Handle(actAlterSystem, [this] { AlterSystemParameter(0); });
    Handle(actAlterSystemReset, [this] { AlterSystemParameter(1); });
    Handle(actAlterSystemResetAll, [this] { AlterSystemParameter(2); });
    popParam = Named(new QMenu(this), "popParam");
    popParam->addActions({actChangeParam, actAlterSystem, actAlterSystemReset, actAlterSystemResetAll});
    lstParameter->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstParameter, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        // The connection can change without any change of selection, so the actions are brought up
        // to date before the menu shows.
        UpdateActions();
        popParam->popup(lstParameter->viewport()->mapToGlobal(At));
    });
    connect(lstParameter, &QTreeWidget::itemSelectionChanged, this, &TfrmDB::UpdateActions);
    connect(lstParameter, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { ChangeSessionParameter(); }); });
    const auto search = [this] { Guarded([this] { Reload(this); }); };
    connect(btnFind, &QToolButton::clicked, this, search);
    connect(txtFind, &QLineEdit::returnPressed, this, search);
    // activated comes from the user's choice only, so LoadCategoryList can fill the box and set
    // its index without starting a search.
    connect(cmbCategory, &QComboBox::activated, this, search);
    // A typed text that matches no item does not raise activated, so Enter in the edit part is
    // connected as well.
    if (QLineEdit *edit = cmbCategory->lineEdit())
        connect(edit, &QLineEdit::returnPressed, this, search);
    UpdateActions();
}

// The lambda keeps its own copy of Handler, so callers may pass a temporary.
void TfrmDB::Handle(QAction *Action, const std::function<void()> &Handler)
{
    connect(Action, &QAction::triggered, this, [this, Handler] { Guarded(Handler); });
}

void TfrmDB::Guarded(const std::function<void()> &Handler)
{
    RunGuarded(Handler);
    // A handler may have refilled the parameter list or read HasSuperUser again, and neither has
    // to raise a selection signal.
    UpdateActions();
}

// Reads the superuser flag again on each load, since UpdateActions depends on it, and then loads
// the page in front. The other pages keep what they had until they come to the front.
void TfrmDB::LoadData()
{
    TfrmObject *conn = Connection();
    HasSuperUser = IsSuperUser(conn->ConnectionParam(u"User_Name"_s));
    QWidget *page = pagDB->currentWidget();
    if (page == tabDbInfo) {
        LoadDatabaseTree();
        QTreeWidgetItem *root = lstDbList->topLevelItem(0);
        const QString database = conn->ConnectionParam(u"Database"_s);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == database) {
                // With signals on, selecting the connected database would start FTreeDelay and
                // query a second time after the direct call of LoadDatabaseInfo below.
                const QSignalBlocker quiet(lstDbList);
                lstDbList->setCurrentItem(root->child(i));
                break;
            }
        LoadDatabaseInfo();
    } else if (page == tabVersion) {
        LoadVersionInfo();
    } else if (page == tabParam) {
        // resizeEvent fits the last column only while this page is in front, so a resize made on
        // another page is caught up with here.
        FormResize();
        LoadParameterList(txtFind->text(), cmbCategory->currentText());
    } else if (page == tabAutoConf) {
        LoadAutoConf();
    }
}

bool TfrmDB::IsSuperUser(const QString &UserName)
{
    qryDB->Close();
    qryDB->SetSQL(IsSuperUserSQL());
    qryDB->ParamByName(u"USER_NAME"_s).SetAsString(UserName);
    qryDB->Open();
    // A user name without a row counts as no superuser.
    const bool super = !qryDB->Eof() && qryDB->Fields(0)->AsBoolean();
    qryDB->Close();
    return super;
}

void TfrmDB::LoadCategoryList()
{
    // The names are collected before the box is touched, so a failing query leaves its present
    // items in place.
    QStringList categories;
    qryDB->Close();
    qryDB->Open(CategoryListSQL());
    for (; !qryDB->Eof(); qryDB->Next())
        categories << qryDB->Fields(0)->AsString();
    qryDB->Close();
    cmbCategory->clear();
    cmbCategory->addItems(CategoryItems(categories));
    cmbCategory->setCurrentIndex(0);
}

// Builds one root for the server with a child per database. The child's text is the plain database
// name, which LoadData compares and LoadDatabaseInfo binds as a parameter.
void TfrmDB::LoadDatabaseTree()
{
    // Clearing the tree changes the current item, which would otherwise start the delayed load.
    const QSignalBlocker quiet(lstDbList);
    lstDbList->clear();
    auto *root = new QTreeWidgetItem(lstDbList, {u"サーバ("_s + Connection()->ConnectionParam(u"Server"_s) + u")"_s});
    root->setIcon(0, ObjectImage(5));
    qryDB->Close();
    qryDB->Open(DatabaseListSQL());
    for (; !qryDB->Eof(); qryDB->Next())
        (new QTreeWidgetItem(root, {qryDB->Fields(0)->AsString()}))->setIcon(0, ObjectImage(1));
    qryDB->Close();
    root->setExpanded(true);
}

// Turns the single row of the current database into a list, one line for each column that
// DatabaseInfoItems names. The list is cleared first, so without a node, a connection or a row it
// stays empty.
void TfrmDB::LoadDatabaseInfo()
{
    lstDbInfo->clear();
    QTreeWidgetItem *node = lstDbList->currentItem();
    if (!node || !Connection())
        return;
    // The same version goes to the SQL and to the item list; the columns looked up by name below
    // must be among those the query returns.
    const int ver = Connection()->DBVer;
    qryDB->Close();
    qryDB->SetSQL(DatabaseInfoSQL(ver));
    qryDB->ParamByName(u"datname"_s).SetAsString(node->text(0));
    qryDB->Open();
    // Closes the query on the early return and also when a column lookup throws.
    const auto closed = qScopeGuard([this] { qryDB->Close(); });
    if (qryDB->Eof())
        return;
    int no = 0;
    for (const TDatabaseInfoItem &item : DatabaseInfoItems(ver))
        new QTreeWidgetItem(lstDbInfo, {QString::number(++no), QString::fromUtf8(item.Caption),
                                        qryDB->FieldByName(QString::fromLatin1(item.Column))->AsString()});
}

void TfrmDB::LoadParameterList(const QString &Search, const QString &Category)
{
    lstParameter->setUpdatesEnabled(false);
    // Set up before the query runs, so that an error can't leave the list with its painting
    // switched off.
    const auto shown = qScopeGuard([this] {
        qryDB->Close();
        lstParameter->setUpdatesEnabled(true);
    });
    lstParameter->clear();
    qryDB->Close();
    qryDB->SetSQL(ParameterListSQL(Connection()->DBVer));
    qryDB->ParamByName(u"kensaku"_s).SetAsString(ParameterSearchPattern(Search));
    qryDB->ParamByName(u"category"_s).SetAsString(ParameterCategoryPattern(Category));
    qryDB->Open();
    int no = 0;
    for (; !qryDB->Eof(); qryDB->Next()) {
        // The number is padded to three places, 7 becoming "  7" and 12 " 12", so that the numbers
        // line up and also compare correctly as text up to 999.
        QStringList cells{u"%1"_s.arg(++no, 3)};
        // Fields 0 to 5 fill the columns pcName to pcCategory in that order; field 6 is the
        // restart flag and has no column. A change of the column order in the SQL has to be
        // matched here and in TParamColumn.
        for (int i = 0; i < 6; ++i)
            cells << qryDB->Fields(i)->AsString();
        auto *item = new QTreeWidgetItem(lstParameter, cells);
        // The server runs on the old value until it restarts; the row says so.
        if (qryDB->Fields(6)->AsBoolean()) {
            // The bare value is kept beside the marked text: a cell showing 100 with the mark
            // still gives 100 to the dialogs and the clipboard.
            item->setData(pcSetting, Qt::UserRole, cells.at(pcSetting));
            item->setText(pcSetting, cells.at(pcSetting) + kPendingMark);
            item->setToolTip(pcSetting, kPendingHint);
            item->setForeground(pcSetting, QBrush(QColor(255, 0, 0)));
        }
    }
}

QString TfrmDB::SettingOf(const QTreeWidgetItem *Item)
{
    const QVariant raw = Item->data(pcSetting, Qt::UserRole);
    // Validity is tested, not emptiness: a waiting row whose value is an empty string has a valid
    // empty entry, and testing for emptiness would return the mark as its value.
    return raw.isValid() ? raw.toString() : Item->text(pcSetting);
}

void TfrmDB::LoadVersionInfo()
{
    lstVersion->clear();
    qryDB->Close();
    qryDB->Open(VersionInfoSQL());
    const auto closed = qScopeGuard([this] { qryDB->Close(); });
    if (qryDB->Eof())
        return;
    // An entry without a Column is shown as its label alone; the others get the value of that
    // column of the single row.
    for (const TVersionLine &line : VersionLines())
        lstVersion->addItem(QString::fromUtf8(line.Label)
                            + (line.Column ? qryDB->FieldByName(QString::fromLatin1(line.Column))->AsString()
                                           : QString()));
}

// Handles its errors itself, so a refused read ends as text on the page. When the query gives no
// row, a message appears and the memo keeps its earlier text.
void TfrmDB::LoadAutoConf()
{
    const rdata::WaitCursor wait;
    TDBQuery query(this);
    query.SetConnection(qryDB->Connection());
    try {
        query.Open(AutoConfSQL());
        if (query.Eof()) {
            ShowMessageBox(u"postgresql.auto.confファイルを読み込めませんでした。"_s, MB_OK | MB_ICONWARNING);
            return;
        }
        // The read-only state is lifted just while the text is replaced, here and in the error
        // branch, and the user can't edit the page.
        txtAutoConfData->SetReadOnly(false);
        txtAutoConfData->SetText(query.Fields(0)->AsString());
        txtAutoConfData->SetReadOnly(true);
    } catch (const std::exception &) {
        // A user who may not read the server's files sees why there is nothing.
        txtAutoConfData->SetReadOnly(false);
        txtAutoConfData->SetText(u"postgresql.auto.confにアクセスできないため、情報を表示できません。"_s);
        txtAutoConfData->SetReadOnly(true);
    }
}

QTreeWidgetItem *TfrmDB::SelectedParameter() const
{
    const QList<QTreeWidgetItem *> selected = lstParameter->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QString TfrmDB::SelectedName() const
{
    QTreeWidgetItem *item = SelectedParameter();
    return item ? item->text(pcName) : QString();
}

// Double click and Enter arrive here without passing the action's enabled state, so the selection
// and the context are tested again.
void TfrmDB::ChangeSessionParameter()
{
    QTreeWidgetItem *item = SelectedParameter();
    if (!item || !SessionSettable(item->text(pcContext)))
        return;
    const QString name = item->text(pcName);
    // The dialog gets this value to edit and writes the answer back into it. Name and value are
    // copies, so the list item is no longer needed once the dialog is open.
    QString value = SettingOf(item);
    if (!ShowInputDialog(ApplicationTitle, name + u"の値を変更します。"_s, value, {}, false))
        return;
    Connection()->ExecuteSQL(SetConfigSQL(name, value));
    Reload(this);
}

// Builds the statement for Mode, runs it, asks the server to reload its files, and then reports
// values that wait for a restart. Refusing the dialog or the question returns before anything is
// sent. Any Mode other than 0 and 1 resets all settings.
void TfrmDB::AlterSystemParameter(int Mode)
{
    // The version is asked of the present connection; FAlterSystem only records the one the window
    // opened with.
    TfrmObject *conn = Connection();
    if (!conn || !HasAlterSystem(conn->DBVer))
        return;
    QString statement;
    if (Mode == 0 || Mode == 1) {
        QTreeWidgetItem *item = SelectedParameter();
        if (!item)
            return;
        const QString name = item->text(pcName);
        if (Mode == 0) {
            QString value = SettingOf(item);
            if (!ShowInputDialog(ApplicationTitle, name + u"の値を変更します。"_s, value, {}, false))
                return;
            statement = AlterSystemSetSQL(name, value);
        } else {
            if (ShowMessageBox(name + u" の\r\nALTER SYSTEM 設定を削除しますか？"_s, MB_YESNO | MB_ICONQUESTION) != IDYES)
                return;
            statement = AlterSystemDefaultSQL(name);
        }
    } else {
        if (ShowMessageBox(u"全ての ALTER SYSTEM 設定を削除しますか？"_s, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        statement = AlterSystemResetAllSQL();
    }
    // Outside the user's transaction: the server refuses ALTER SYSTEM inside one. The road of
    // the program's own reads never enters it.
    TDBConnection *session = conn->MainConnection();
    // The object lives until the method returns, so the statements, the reload request and the
    // check for waiting values all run under it.
    const TDBConnection::TOwnReads outside(session);
    session->ExecSQL(statement);
    // The load time must be read before the reload is requested. Read afterwards it could already
    // be the new one, and PendingRestart would wait for a change that has happened.
    const QString loaded = session->ExecSQLScalar(ConfigLoadTimeSQL()).toString();
    session->ExecSQL(ReloadConfSQL());
    // Taken before Reload, which clears the list and the selection with it. An empty name stands
    // for all parameters.
    const QString name = Mode == 2 ? QString() : SelectedName();
    const QStringList pending = PendingRestart(*session, loaded, name);
    Reload(this);
    if (pending.isEmpty())
        return;
    ShowMessageBox(Mode == 2 ? u"次のパラメータの値は、サーバの再起動後に有効になります。\n"_s + pending.join(u", "_s)
                             : name + u" の新しい値は、サーバの再起動後に有効になります。"_s,
                   MB_OK | MB_ICONINFORMATION);
}

// Returns the parameters whose new value waits for a restart, limited to Name unless that is
// empty. When there is no SQL for the version it returns an empty list without waiting.
QStringList TfrmDB::PendingRestart(TDBConnection &Session, const QString &Loaded, const QString &Name)
{
    const QString sql = PendingRestartSQL(Connection()->DBVer, Name);
    if (sql.isEmpty())
        return {};
    // The server reads its files again a moment after it is asked to; a session learns of
    // it between two statements. Until then the settings it shows are the old ones.
    WaitUntil([&] { return Session.ExecSQLScalar(ConfigLoadTimeSQL()).toString() != Loaded; });
    QStringList names;
    // The query runs on the session passed in, the same one whose load time was just watched,
    // because another session may learn of the reload at a different moment.
    TDBQuery query(this);
    query.SetConnection(&Session);
    query.Open(sql);
    for (; !query.Eof(); query.Next())
        names << query.Fields(0)->AsString();
    return names;
}

// Resetting all needs no selected row, unlike the other three actions. Enabled state depends on
// the user's rights here, while the constructor decided visibility from the server version alone.
void TfrmDB::UpdateActions()
{
    QTreeWidgetItem *item = SelectedParameter();
    const bool alter = HasSuperUser && Connection() && HasAlterSystem(Connection()->DBVer);
    actChangeParam->setEnabled(item && SessionSettable(item->text(pcContext)));
    actAlterSystem->setEnabled(item && alter);
    actAlterSystemReset->setEnabled(item && alter);
    actAlterSystemResetAll->setEnabled(alter);
}

bool TfrmDB::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_C && Shift == Qt::ControlModifier && pagDB->currentWidget() == tabParam) {
        if (QTreeWidgetItem *item = SelectedParameter()) {
            // Copies the first four columns separated by tabs, for example " 12", "work_mem",
            // "integer" and "4096". The value comes from SettingOf, so the restart mark doesn't
            // reach the clipboard.
            const QString text = QStringList{item->text(pcNo), item->text(pcName), item->text(pcType),
                                             SettingOf(item)}
                                     .join(u'\t');
            QApplication::clipboard()->setText(text);
            return true;
        }
    }
    // The focus test leaves Enter in the find field to start its search. The key counts as handled
    // even when the selected parameter can't be changed in the session.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && lstParameter->hasFocus()) {
        Guarded([this] { ChangeSessionParameter(); });
        return true;
    }
    return TfrmToolForm::FormKeyDown(Key, Shift);
}

void TfrmDB::resizeEvent(QResizeEvent *Event)
{
    TfrmToolForm::resizeEvent(Event);
    // A resize can arrive before the tabs exist, hence the test of pagDB. On other pages the
    // fitting is left to LoadData.
    if (pagDB && pagDB->currentWidget() == tabParam)
        FormResize();
}

// The find field takes what the category box leaves, the last column the rest of the list.
void TfrmDB::FormResize()
{
    int used = 0;
    for (int i = pcNo; i < pcCategory; ++i)
        used += lstParameter->columnWidth(i);
    // With a viewport of 900 and 710 used by the first six columns, the category column gets 900 -
    // 710 - 24 = 166. With a viewport of 740 only 6 would remain, so the column keeps its width
    // and the list scrolls sideways.
    const int rest = lstParameter->viewport()->width() - used - 24;
    if (rest > 10)
        lstParameter->setColumnWidth(pcCategory, rest);
}
