// The load window.
#include "output/floader.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "core/ktcatalog.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "output/listpair.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/fddlexec.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Copies table data between the database and files that the database server itself reads or
// writes. The window has an unload page and a load page; btnExecClick checks the page in front,
// asks for confirmation, stores its settings in the shared LoadOption and starts ExecuteUnload or
// ExecuteLoad. Those build the statements from the page's boxes and lists and hand them to
// RunStatements, which waits for the execution window to close. The radio groups decide what the
// lists hold: schema and table pairs, or the columns of one table. Paths are checked by asking the
// server through serverPath.
const QString kColumnSQL = u"SELECT A.attname, T.typname, T.typcategory "
                           u"FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
                           u"LEFT JOIN pg_attribute A   ON C.oid = A.attrelid "
                           u"LEFT JOIN pg_type T        ON A.atttypid = T.oid "
                           u"WHERE  C.relkind IN ('r', 'p') "
                           u"AND    N.nspname = :SCHEMA "
                           u"AND    C.relname = :TABLE "
                           u"AND    A.attnum > 0 "
                           u"AND    A.attisdropped = False "
                           u"ORDER BY A.attnum"_s;

// Takes column 0 of each row from top to bottom, so the order of the rows in the list is the order
// in which the columns reach the statement.
QStringList Captions(const TktListView *List)
{
    QStringList list;
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        list << List->topLevelItem(i)->text(0);
    return list;
}

// The box is made without a parent; the group layout it is added to in NameGroup takes it over.
TktComboBox *NameBox(const char *Name)
{
    auto *box = Named(new TktComboBox, Name);
    box->setEditable(true);
    box->SetCharCase(ecLowerCase);
    box->setMaxVisibleItems(15);
    return box;
}

// The group of a page's schema and table boxes (cmbSchema + Suffix, cmbTable + Suffix).
QGroupBox *NameGroup(const QString &Title, const char *Name, TktComboBox *&Schema, TktComboBox *&Table,
                     const char *Suffix)
{
    auto *group = Named(new QGroupBox(Title), Name);
    auto *layout = new QHBoxLayout(group);
    // The joined name is a temporary that lives only until the end of this statement, so NameBox
    // must not keep the pointer. A suffix of "To" gives cmbSchemaTo.
    Schema = NameBox(("cmbSchema" + QByteArray(Suffix)).constData());
    Table = NameBox(("cmbTable" + QByteArray(Suffix)).constData());
    layout->addWidget(Schema);
    layout->addWidget(Table);
    return group;
}

// The length limit counts characters, not bytes: a full-width character still fits in the box,
// which is why checkSingleByte tests the text again before a run.
TktStrEdit *CharBox(const char *Name)
{
    auto *box = Named(new TktStrEdit, Name);
    box->setMaxLength(1);
    return box;
}

// Runs Lines in the execution window, outside any transaction, and waits until the user
// has closed it; a stop at an error is the window's to show. True when every statement
// ran and none failed.
bool RunStatements(TfrmObject *Conn, const QStringList &Lines)
{
    // Stays true only if neither the start nor the wait below throws.
    bool ended = true;
    try {
        TfrmDDLExec::ShowWindow(Conn, Lines);
    } catch (...) {
        // The execution window stopped at an error (or was closed) and shows it.
        ended = false;
    }
    // The wait has a try block of its own so that it also takes place after ShowWindow has thrown.
    // The caller goes on to report the result and must not do so while the execution window is
    // still open.
    try {
        TfrmDDLExec::WaitProc();
    } catch (...) {
        ShowCurrentException();
        ended = false;
    }
    // Both tests are needed: the window can come to its normal end although single statements
    // failed, and those show only in the error count.
    return ended && TfrmDDLExec::ErrorCount() == 0;
}

} // namespace

QString TfrmLoader::Title()
{
    return u"ロード - "_s;
}

// Builds both pages first and connects the signals last, so the handlers find every box and list
// they touch already made. No catalog is read here; LoadData fills the table list, and the schema
// and table boxes are filled when they are dropped down.
TfrmLoader::TfrmLoader(TfrmObject *AOwner)
    : TfrmToolForm(AOwner, Title(), u"LOADER"_s, 9)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    btnExec = Named(new QAction(u"実行(&E)"_s, this), "btnExec");
    actExit->setObjectName(u"btnExit"_s);
    tolCmd->addActions({btnExec, actExit});
    AddBarPanel(pnlName);
    pagLoader = Named(new QTabWidget(this), "pagLoader");
    layout()->addWidget(pagLoader);
    tabUnload = Named(new QWidget, "tabUnload");
    tabLoad = Named(new QWidget, "tabLoad");
    pagLoader->addTab(tabUnload, u"DB→ファイル"_s);
    pagLoader->addTab(tabLoad, u"ファイル→DB"_s);

    // ---- Unload
    auto *un = new QVBoxLayout(tabUnload);
    txtSaveDir = Named(new TktStrEdit, "txtSaveDir");
    QPushButton *btnExpFile = AddPathRow(un, new QLabel(u"保存先"_s), txtSaveDir, "btnExpFile");
    rdoOutput = new TktRadioGroup(u"rdoOutput"_s, u"出力形式"_s,
                                  {u"テーブル指定"_s, u"カラム指定"_s, u"クエリ作成"_s}, 3, tabUnload);
    un->addWidget(rdoOutput);
    grpColumnTo = NameGroup(u"カラム指定"_s, "grpColumnTo", cmbSchemaTo, cmbTableTo, "To");
    un->addWidget(grpColumnTo);
    pagOutput = Named(new QStackedWidget, "pagOutput");
    auto *listPage = new QWidget;
    lstSelectTo = Named(new TktListView, "lstSelectTo");
    lstAllTo = Named(new TktListView, "lstAllTo");
    // This one pair of lists serves two output forms: rows of schema and table when whole tables
    // are unloaded, rows of columns when one table is. Whoever changes the form has to empty and
    // relabel both lists.
    listPage->setLayout(BuildListPair(this, lstSelectTo, lstAllTo, "To"));
    txtQuery = Named(new TktMemo, "txtQuery");
    // The order of the two pages matters: rdoOutputClick and ApplyServerVersion address the lists
    // as index 0 and the query as index 1.
    pagOutput->addWidget(listPage);
    pagOutput->addWidget(txtQuery);
    un->addWidget(pagOutput, 1);
    un->addWidget(buildFormat(true));

    // ---- Load
    auto *ld = new QVBoxLayout(tabLoad);
    txtDataFile = Named(new TktStrEdit, "txtDataFile");
    QPushButton *btnDataFile = AddPathRow(ld, new QLabel(u"データファイル"_s), txtDataFile, "btnDataFile");
    rdoInput = new TktRadioGroup(u"rdoInput"_s, u"入力形式"_s, {u"テーブル指定"_s, u"カラム指定"_s}, 2, tabLoad);
    ld->addWidget(rdoInput);
    grpColumnFrom = NameGroup(u"テーブル指定"_s, "grpColumnFrom", cmbSchemaFrom, cmbTableFrom, "From");
    ld->addWidget(grpColumnFrom);
    pagInput = Named(new QWidget, "pagInput");
    lstSelectFrom = Named(new TktListView, "lstSelectFrom");
    lstAllFrom = Named(new TktListView, "lstAllFrom");
    pagInput->setLayout(BuildListPair(this, lstSelectFrom, lstAllFrom, "From"));
    for (TktListView *l : {lstSelectFrom, lstAllFrom}) {
        l->setHeaderLabels({u"カラム"_s});
        l->setColumnWidth(0, 400);
    }
    ld->addWidget(pagInput, 1);
    ld->addWidget(buildFormat(false));

    // The names are read each time a box is opened, so a schema or table created in the meantime
    // turns up without reopening the window.
    cmbSchemaTo->OnDropDown = [this](QObject *) { fillSchemas(cmbSchemaTo); };
    cmbSchemaFrom->OnDropDown = [this](QObject *) { fillSchemas(cmbSchemaFrom); };
    cmbTableTo->OnDropDown = [this](QObject *) { fillTables(cmbTableTo, ComboName(cmbSchemaTo)); };
    cmbTableFrom->OnDropDown = [this](QObject *) { fillTables(cmbTableFrom, ComboName(cmbSchemaFrom)); };
    // Tables and columns belong to the schema shown, so a change of schema drops them. Clearing
    // the table box can raise its own change signal with an empty text, which the handler below
    // ignores.
    connect(cmbSchemaTo, &QComboBox::currentTextChanged, this, [this] {
        cmbTableTo->clear();
        lstSelectTo->clear();
        lstAllTo->clear();
    });
    connect(cmbSchemaFrom, &QComboBox::currentTextChanged, this, [this] {
        cmbTableFrom->clear();
        lstSelectFrom->clear();
        lstAllFrom->clear();
    });
    // Only the column form may load columns here: in the table form the same lists hold the tables
    // to unload, which LoadColumnList would wipe. The box is editable, so this also runs while a
    // name is being typed; an unfinished name matches no table and leaves the lists empty.
    ConnectGuarded(cmbTableTo, &QComboBox::currentTextChanged, this, [this] {
        if (rdoOutput->ItemIndex() == 1 && !cmbTableTo->currentText().isEmpty())
            LoadColumnList(false);
    });
    ConnectGuarded(cmbTableFrom, &QComboBox::currentTextChanged, this, [this] {
        if (rdoInput->ItemIndex() == 1 && !cmbTableFrom->currentText().isEmpty())
            LoadColumnList(true);
    });
    ConnectGuarded(rdoOutput, &TktRadioGroup::Clicked, this, &TfrmLoader::rdoOutputClick);
    connect(rdoInput, &TktRadioGroup::Clicked, this, [this] { rdoInputClick(); });
    ConnectGuarded(btnExec, &QAction::triggered, this, &TfrmLoader::btnExecClick);
    connect(btnExpFile, &QPushButton::clicked, this, [this] {
        const QString d = QFileDialog::getExistingDirectory(this, u"出力先を選択して下さい。"_s);
        // A cancelled dialog returns an empty string, and the box then keeps its text.
        if (!d.isEmpty())
            txtSaveDir->setText(d);
    });
    connect(btnDataFile, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), txtDataFile->text(),
                                                       u"データファイル(*.DAT);;すべてのファイル(*.*)"_s);
        if (!f.isEmpty())
            txtDataFile->setText(f);
    });
}

// Makes the same set of format boxes for either page, with object names and some captions chosen
// by Unload, and stores them in that page's members at the end. The constructor calls it once with
// each value, after which formatOf can read both sets.
QWidget *TfrmLoader::buildFormat(bool Unload)
{
    const QString suffix = Unload ? u"To"_s : u"From"_s;
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    auto *format = new TktRadioGroup(u"rdoFormat"_s + suffix, u"フォーマット"_s, {u"TEXT"_s, u"CSV"_s, u"BINARY"_s}, 3, box);
    auto *encoding = Named(new TktComboBox, Unload ? "cmbEncodingTo" : "cmbEncodingFrom");
    encoding->setEditable(true);
    encoding->addItems(EncodingChoices());
    auto *delimiter = CharBox(Unload ? "txtDelimiterTo" : "txtDelimiterFrom");
    // Unlike the delimiter this box has no length limit, because the text that marks a NULL may be
    // several characters long.
    auto *null = Named(new TktStrEdit, Unload ? "txtNullTo" : "txtNullFrom");
    auto *oid = Named(new QCheckBox(u"OIDをコピーする"_s), Unload ? "chkOidTo" : "chkOidFrom");
    auto *form = new QFormLayout;
    form->addRow(u"エンコーディング"_s, encoding);
    form->addRow(u"列の区切り文字"_s, delimiter);
    form->addRow(u"NULL値を表す文字列"_s, null);
    form->addRow(oid);
    auto *csv = Named(new QGroupBox(u"CSVパラメータ"_s), Unload ? "grpCSVTo" : "grpCSVFrom");
    auto *csvForm = new QFormLayout(csv);
    auto *header = Named(new QCheckBox(Unload ? u"ヘッダ行を出力"_s : u"先頭行を無視"_s), Unload ? "chkHeaderTo" : "chkHeaderFrom");
    // One local variable stands for two different options: on the unload page it quotes the values
    // that are not NULL, on the load page it reads unquoted empty fields as empty strings. The
    // branch at the end stores it as chkForceQuote or chkForceNotNull.
    auto *force = Named(new QCheckBox(Unload ? u"非NULL値を引用符で囲む"_s : u"NULL値を空文字として読み込む"_s),
                        Unload ? "chkForceQuote" : "chkForceNotNull");
    force->setToolTip(Unload ? u"NULL以外の値をすべて引用符で囲んで書き出します。NULLは引用符なしの空欄になり、"
                               u"空文字(\"\")と区別されます。"_s
                             : u"チェックすると、引用符で囲まれていない空欄(NULLの印)もNULLではなく空文字として"
                               u"読み込みます(FORCE NOT NULL)。NULLと空文字の区別はなくなります。"
                               u"書き出したときのNULLをNULLのまま戻すにはチェックを外します。"_s);
    force->setWhatsThis(force->toolTip());
    auto *quote = CharBox(Unload ? "txtQuoteTo" : "txtQuoteFrom");
    auto *escape = CharBox(Unload ? "txtEscapeTo" : "txtEscapeFrom");
    csvForm->addRow(header);
    csvForm->addRow(force);
    csvForm->addRow(u"引用符用文字"_s, quote);
    csvForm->addRow(u"引用符の前の文字"_s, escape);
    layout->addWidget(format);
    layout->addLayout(form);
    layout->addWidget(csv);
    // Index 1 is CSV, the only format for which this group is shown. ShowWindow sets the
    // visibility for the stored formats itself when it fills the boxes.
    connect(format, &TktRadioGroup::Clicked, this, [format, csv] { csv->setVisible(format->ItemIndex() == 1); });
    if (Unload) {
        rdoFormatTo = format, cmbEncodingTo = encoding, txtDelimiterTo = delimiter, txtNullTo = null, chkOidTo = oid;
        grpCSVTo = csv, chkHeaderTo = header, chkForceQuote = force, txtQuoteTo = quote, txtEscapeTo = escape;
    } else {
        rdoFormatFrom = format, cmbEncodingFrom = encoding, txtDelimiterFrom = delimiter, txtNullFrom = null;
        chkOidFrom = oid, grpCSVFrom = csv, chkHeaderFrom = header, chkForceNotNull = force, txtQuoteFrom = quote;
        txtEscapeFrom = escape;
    }
    return box;
}

// True for a superuser, or for a user who reaches pg_write_server_files through group roles. If
// joe is in etl and etl is in pg_write_server_files, the recursion collects both roles and the
// count is 1. If etl can log in, the chain ends before it and the count is 0. A server that lacks
// that role also gives 0, so there only superusers pass.
bool TfrmLoader::CanUseLoader(TfrmObject *Conn)
{
    const QString user = Conn->ConnectionParam(u"User_Name"_s);
    bool allowed = false;
    // The result is captured by reference and returned right after the call, so this relies on
    // ReadCatalog running the lambda before it returns.
    Conn->ReadCatalog([&] {
        TDBQuery *q = Conn->OpenSQL(u"SELECT usesuper FROM pg_user WHERE usename = :USER_NAME"_s, {user});
        allowed = !q->Eof() && q->Fields(0)->AsBoolean();
        // Leaves only the lambda. A superuser needs no look at the memberships.
        if (allowed)
            return;
        // Memberships through group roles only; a login role on the way does not count.
        q = Conn->OpenSQL(u"WITH RECURSIVE up(roleid) AS ("
                          u" SELECT m.roleid FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member"
                          u" JOIN pg_roles g ON g.oid = m.roleid AND NOT g.rolcanlogin WHERE r.rolname = :USER_NAME"
                          u" UNION SELECT m.roleid FROM pg_auth_members m JOIN up ON m.member = up.roleid"
                          u" JOIN pg_roles g ON g.oid = m.roleid AND NOT g.rolcanlogin)"
                          u" SELECT count(*) FROM up JOIN pg_roles r ON r.oid = up.roleid"
                          u" WHERE r.rolname = 'pg_write_server_files'"_s,
                          {user});
        allowed = !q->Eof() && q->Fields(0)->AsInteger() > 0;
    });
    return allowed;
}

// Returns null, after telling the user, when the connection's user may not use the loader, so
// callers must test the result. Otherwise the boxes are filled from LoadOption and the tables
// named by the caller are moved to the selected list. Schema and Table are lists separated by CR
// LF and paired by position: "public\r\nsales" with "a\r\nb" selects public.a and sales.b.
TfrmLoader *TfrmLoader::ShowWindow(TfrmObject *AOwner, const QString &Schema, const QString &Table)
{
    if (!CanUseLoader(AOwner)) {
        ShowMessageBox(u"ロードを実行する権限がありません。"_s, 48);
        return nullptr;
    }
    auto *w = TfrmToolForm::Create<TfrmLoader>(AOwner);
    const TLoadOption &o = LoadOption;
    w->txtSaveDir->setText(o.SaveDir);
    w->txtDataFile->setText(o.DataFile);
    w->rdoFormatTo->SetItemIndex(o.FormatTo);
    w->cmbEncodingTo->setCurrentText(o.EncodingTo);
    w->txtDelimiterTo->setText(o.DelimiterTo);
    w->txtNullTo->setText(o.NullTo);
    w->chkOidTo->setChecked(o.OidTo);
    w->chkHeaderTo->setChecked(o.HeaderTo);
    w->chkForceQuote->setChecked(o.ForceQuote);
    w->txtQuoteTo->setText(o.QuoteTo);
    w->txtEscapeTo->setText(o.EscapeTo);
    w->rdoFormatFrom->SetItemIndex(o.FormatFrom);
    w->cmbEncodingFrom->setCurrentText(o.EncodingFrom);
    w->txtDelimiterFrom->setText(o.DelimiterFrom);
    w->txtNullFrom->setText(o.NullFrom);
    w->chkOidFrom->setChecked(o.OidFrom);
    w->chkHeaderFrom->setChecked(o.HeaderFrom);
    w->chkForceNotNull->setChecked(o.ForceNotNull);
    w->txtQuoteFrom->setText(o.QuoteFrom);
    w->txtEscapeFrom->setText(o.EscapeFrom);
    w->grpCSVTo->setVisible(o.FormatTo == 1);
    w->grpCSVFrom->setVisible(o.FormatFrom == 1);
    // Has to follow the assignments above, because a stored setting could tick the OID boxes again
    // on a server whose tables have no OIDs. The boxes are hidden there, so the user could not
    // untick them.
    if (ServerHas(TServerFeature::TableOidsRemoved, AOwner->DBVer))
        for (QCheckBox *b : {w->chkOidTo, w->chkOidFrom})
            b->setChecked(false);
    w->pagLoader->setCurrentWidget(w->tabUnload);
    const QStringList schemas = Schema.split(u"\r\n"_s, Qt::SkipEmptyParts);
    // Empty parts are kept here, so a blank table name does not shift the names after it to
    // another schema.
    const QStringList tables = Table.split(u"\r\n"_s);
    for (qsizetype i = 0; i < schemas.size(); ++i)
        for (int j = 0; j < w->lstAllTo->topLevelItemCount(); ++j) {
            // The search needs lstAllTo to be filled by the time Create has returned. A pair that
            // is not in the list is passed over without a message.
            QTreeWidgetItem *item = w->lstAllTo->topLevelItem(j);
            if (item->text(0) == schemas[i] && i < tables.size() && item->text(1) == tables[i]) {
                // takeTopLevelItem detaches the row without deleting it, and the selected list
                // becomes its owner. The row count has changed by then, so the loop over the rows
                // ends here.
                w->lstSelectTo->addTopLevelItem(w->lstAllTo->takeTopLevelItem(j));
                break;
            }
        }
    return w;
}

// ApplyServerVersion puts both pages back to the table form; the lists are then filled to match
// that form.
void TfrmLoader::LoadData()
{
    ApplyServerVersion();
    LoadTableList();
}

// Enables or hides what depends on the server's version and resets both pages to their first form.
// An OID box that is hidden is also unticked, because formatOf reads it whether or not it can be
// seen.
void TfrmLoader::ApplyServerVersion()
{
    const int v = Connection() ? Connection()->DBVer : 0;
    for (TktComboBox *b : {cmbEncodingTo, cmbEncodingFrom})
        b->setEnabled(ServerHas(TServerFeature::CopyEncoding, v));
    for (QCheckBox *b : {chkOidTo, chkOidFrom}) {
        b->setVisible(!ServerHas(TServerFeature::TableOidsRemoved, v));
        if (ServerHas(TServerFeature::TableOidsRemoved, v))
            b->setChecked(false);
    }
    rdoOutput->SetItemIndex(0);
    rdoInput->SetItemIndex(0);
    // The page is set up directly here. Going through rdoOutputClick would read the table list as
    // well, which LoadData does right after this.
    grpColumnTo->hide();
    pagOutput->setCurrentIndex(0);
    rdoInputClick();
}

// Empties the selected list too, so going back to the table form drops an earlier choice. The
// query filters no schema, and the tables of the system catalog are therefore listed as well.
void TfrmLoader::LoadTableList()
{
    for (TktListView *l : {lstSelectTo, lstAllTo}) {
        // clear() removes the rows but not the headers, which may still be those of the column
        // form.
        l->clear();
        l->setHeaderLabels({u"スキーマ"_s, u"テーブル"_s});
        l->setColumnWidth(0, 200);
    }
    Connection()->ReadCatalog([this] {
        TDBQuery *q = Connection()->OpenSQL(u"SELECT schemaname, tablename FROM pg_tables ORDER BY 1,2"_s);
        for (; !q->Eof(); q->Next()) {
            auto *item = new QTreeWidgetItem(lstAllTo);
            item->setText(0, q->Fields(0)->AsString());
            item->setText(1, q->Fields(1)->AsString());
        }
    });
}

// Gives the names in the order of the table's columns, without dropped ones. A table the catalog
// does not have gives an empty list. LoadStatementLines uses the result to limit the forced empty
// strings to columns that can hold them.
QStringList TfrmLoader::TextColumns(const QString &Schema, const QString &Table) const
{
    QStringList columns;
    Connection()->ReadCatalog([&] {
        TDBQuery *q = Connection()->OpenSQL(kColumnSQL, {Schema, Table});
        for (; !q->Eof(); q->Next()) {
            // The string category holds text, varchar, char, name and the domains over them.
            if (q->Fields(2)->AsString() == u"S"_s)
                columns << q->Fields(0)->AsString();
        }
    });
    return columns;
}

// Finds which of the given tables are partitioned, with one query for all of them. The entries are
// schema and table joined by a line feed, so public.orders becomes "public\norders";
// UnloadStatements builds the same key to look a table up, and the two must stay alike. A dot
// would not do, since schema "a.b" with table "c" and schema "a" with table "b.c" would give one
// key.
QSet<QString> TfrmLoader::PartitionedTables(const QList<std::pair<QString, QString>> &Tables) const
{
    QSet<QString> found;
    if (Tables.isEmpty() || !ServerHas(TServerFeature::PartitionedTables, Connection()->DBVer))
        return found;
    // The two lists are filled in step because unnest pairs the arrays by position: the first
    // schema goes with the first name, and so on.
    QStringList schemas, names;
    for (const auto &[schema, table] : Tables) {
        schemas << schema;
        names << table;
    }
    Connection()->ReadCatalog([&] {
        TDBQuery *q = Connection()->OpenSQL(
            u"SELECT n.nspname, c.relname FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])) AS t(s, r)"
            u" JOIN pg_namespace n ON n.nspname = t.s JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = t.r"
            u" WHERE c.relkind = 'p'"_s,
            {TextArrayLiteral(schemas), TextArrayLiteral(names)});
        for (; !q->Eof(); q->Next())
            found.insert(q->Fields(0)->AsString() + u'\n' + q->Fields(1)->AsString());
    });
    return found;
}

// Refills one page's pair of lists with the columns of the table in its boxes. Every column lands
// in the list of all columns and the selection starts empty, so a choice made for another table
// cannot linger.
void TfrmLoader::LoadColumnList(bool LoadPage)
{
    TktListView *selected = LoadPage ? lstSelectFrom : lstSelectTo;
    TktListView *all = LoadPage ? lstAllFrom : lstAllTo;
    selected->clear();
    all->clear();
    // The values are bound in the order of the query's parameters, schema before table.
    const QStringList names = LoadPage ? QStringList{ComboName(cmbSchemaFrom), ComboName(cmbTableFrom)}
                                       : QStringList{ComboName(cmbSchemaTo), ComboName(cmbTableTo)};
    Connection()->ReadCatalog([&] {
        TDBQuery *q = Connection()->OpenSQL(kColumnSQL, names);
        for (; !q->Eof(); q->Next()) {
            auto *item = new QTreeWidgetItem(all);
            item->setText(0, q->Fields(0)->AsString());
            // The type name goes along for display only; the statements take the column names from
            // text 0 through Captions.
            item->setText(1, q->Fields(1)->AsString());
        }
    });
}

// Index 0 unloads whole tables, 1 chosen columns of one table, 2 the result of a query. Each click
// starts the chosen form afresh, so earlier selections, and in form 2 an earlier query text, are
// dropped.
void TfrmLoader::rdoOutputClick()
{
    const int mode = rdoOutput->ItemIndex();
    grpColumnTo->setVisible(mode == 1);
    // A query result has no table OIDs to copy, so the box is shown only for the two table forms,
    // and only where the server still has such OIDs.
    chkOidTo->setVisible(mode != 2 && Connection()
                         && !ServerHas(TServerFeature::TableOidsRemoved, Connection()->DBVer));
    pagOutput->setCurrentIndex(mode == 2 ? 1 : 0);
    if (mode == 0) {
        LoadTableList();
    } else if (mode == 1) {
        // The boxes are emptied before the lists are relabelled: their change handlers clear the
        // same lists, and no column may be loaded for the old table.
        cmbSchemaTo->clear();
        cmbTableTo->clear();
        for (TktListView *l : {lstSelectTo, lstAllTo}) {
            l->clear();
            l->setHeaderLabels({u"カラム"_s});
            l->setColumnWidth(0, 400);
        }
    } else {
        txtQuery->Lines()->Clear();
    }
}

// The schema and table boxes stay in view in both forms, because a load always needs its target;
// only the column lists come and go. ApplyServerVersion also calls this to reset the page.
void TfrmLoader::rdoInputClick()
{
    cmbSchemaFrom->clear();
    cmbTableFrom->clear();
    const bool columns = rdoInput->ItemIndex() == 1;
    lstSelectFrom->clear();
    lstAllFrom->clear();
    pagInput->setVisible(columns);
    grpColumnFrom->setTitle(columns ? u"カラム指定"_s : u"テーブル指定"_s);
}

void TfrmLoader::fillSchemas(TktComboBox *Box)
{
    QStringList names;
    Connection()->GetSchemaInfo(names, false);
    for (QString &n : names)
        n = n.trimmed();
    FillKeepingText(Box, names);
}

void TfrmLoader::fillTables(TktComboBox *Box, const QString &Schema)
{
    QStringList names;
    // Exact names: a blank at either end belongs to the name.
    Connection()->GetObject(names, Schema, u"TABLE"_s);
    FillKeepingText(Box, names);
}

// Gathers one page's format boxes into the record that the statement builders take. Only the
// encoding is trimmed: a blank or a tab can be a meant delimiter, NULL text or quote character and
// has to survive. The CSV values are read for every format, so code that uses them must look at
// Format first.
TCopyFormat TfrmLoader::formatOf(bool Unload) const
{
    TCopyFormat f;
    f.Format = (Unload ? rdoFormatTo : rdoFormatFrom)->ItemIndex();
    f.Encoding = (Unload ? cmbEncodingTo : cmbEncodingFrom)->currentText().trimmed();
    f.Delimiter = (Unload ? txtDelimiterTo : txtDelimiterFrom)->text();
    f.Null = (Unload ? txtNullTo : txtNullFrom)->text();
    f.Oid = (Unload ? chkOidTo : chkOidFrom)->isChecked();
    f.Header = (Unload ? chkHeaderTo : chkHeaderFrom)->isChecked();
    f.Force = (Unload ? chkForceQuote : chkForceNotNull)->isChecked();
    f.Quote = (Unload ? txtQuoteTo : txtQuoteFrom)->text();
    f.Escape = (Unload ? txtEscapeTo : txtEscapeFrom)->text();
    return f;
}

// Always returns false, so a check can report and refuse in one return statement. The page is
// brought to the front before the focus is set, so that the user sees the box in question. Control
// may be null.
bool TfrmLoader::Fail(const QString &Text, QWidget *Page, QWidget *Control)
{
    ShowMessageBox(Text, 48);
    pagLoader->setCurrentWidget(Page);
    if (Control)
        Control->setFocus();
    return false;
}

bool TfrmLoader::checkSingleByte(bool Unload)
{
    QWidget *page = Unload ? tabUnload : tabLoad;
    TktStrEdit *delimiter = Unload ? txtDelimiterTo : txtDelimiterFrom;
    if (!IsSingleByteText(delimiter->text()))
        return Fail(u"列の区切り文字は1バイト文字を入力して下さい。"_s, page, delimiter);
    // The quote and escape boxes are hidden unless the format is CSV, and a leftover text in them
    // must not hold up a run in another format.
    if ((Unload ? rdoFormatTo : rdoFormatFrom)->ItemIndex() != 1)
        return true;
    TktStrEdit *quote = Unload ? txtQuoteTo : txtQuoteFrom;
    if (!IsSingleByteText(quote->text()))
        return Fail(u"引用符用文字は1バイト文字を入力して下さい。"_s, page, quote);
    TktStrEdit *escape = Unload ? txtEscapeTo : txtEscapeFrom;
    if (!IsSingleByteText(escape->text()))
        return Fail(u"引用符の前の文字は1バイト文字を入力して下さい。"_s, page, escape);
    return true;
}

// The checks run from the cheapest input test to the final question, and the first that fails ends
// the run with the focus on its box. Nothing is written to LoadOption before the user has agreed,
// so a refused run leaves the stored settings as they were.
void TfrmLoader::btnExecClick()
{
    if (pagLoader->currentWidget() == tabUnload) {
        const int mode = rdoOutput->ItemIndex();
        if (txtSaveDir->text().trimmed().isEmpty()) {
            Fail(u"保存先ディレクトリ名を入力して下さい。"_s, tabUnload, txtSaveDir);
            return;
        }
        // Comes after the test for an empty text, as it may put a question to the server about the
        // path.
        if (!checkSaveDir())
            return;
        if (mode == 0 && lstSelectTo->topLevelItemCount() == 0) {
            Fail(u"オブジェクトを選択して下さい。"_s, tabUnload, lstAllTo);
            return;
        }
        if (mode == 1) {
            if (cmbSchemaTo->currentText().trimmed().isEmpty()) {
                Fail(u"スキーマを選択して下さい。"_s, tabUnload, cmbSchemaTo);
                return;
            }
            if (cmbTableTo->currentText().trimmed().isEmpty()) {
                Fail(u"テーブルを選択して下さい。"_s, tabUnload, cmbTableTo);
                return;
            }
            if (lstSelectTo->topLevelItemCount() == 0) {
                Fail(u"カラムを選択して下さい。"_s, tabUnload, lstAllTo);
                return;
            }
        }
        if (mode == 2 && txtQuery->Lines()->Text().trimmed().isEmpty()) {
            Fail(u"クエリを入力して下さい。"_s, tabUnload, txtQuery);
            return;
        }
        if (!checkSingleByte(true))
            return;
        if (ShowMessageBox(u"データベースの内容をファイルに書き込みます。よろしいですか？"_s, 292) != IDYES)
            return;
        // The box itself is rewritten, because UnloadStatements reads the folder from it again and
        // puts file names directly behind the text. "/tmp/out" without its separator would make
        // "/tmp/outquery.dat".
        txtSaveDir->setText(ServerFolder(txtSaveDir->text(), Connection()->g_Linux_Ver, Connection()->DBVer));
        TLoadOption &o = LoadOption;
        const TCopyFormat f = formatOf(true);
        o.SaveDir = txtSaveDir->text();
        o.Output = mode;
        o.FormatTo = f.Format;
        o.EncodingTo = f.Encoding;
        o.DelimiterTo = f.Delimiter;
        o.NullTo = f.Null;
        o.OidTo = f.Oid;
        o.HeaderTo = f.Header;
        o.ForceQuote = f.Force;
        o.QuoteTo = f.Quote;
        o.EscapeTo = f.Escape;
        ExecuteUnload();
        // The checks below belong to the load page alone.
        return;
    }
    if (txtDataFile->text().trimmed().isEmpty()) {
        Fail(u"データファイルを選択して下さい。"_s, tabLoad, txtDataFile);
        return;
    }
    if (!checkDataFile())
        return;
    if (cmbSchemaFrom->currentText().trimmed().isEmpty()) {
        Fail(u"スキーマを選択して下さい。"_s, tabLoad, cmbSchemaFrom);
        return;
    }
    if (cmbTableFrom->currentText().trimmed().isEmpty()) {
        Fail(u"テーブルを選択して下さい。"_s, tabLoad, cmbTableFrom);
        return;
    }
    // Without this test the column form would pass on an empty column list, which is also what the
    // form for whole tables passes.
    if (rdoInput->ItemIndex() == 1 && lstSelectFrom->topLevelItemCount() == 0) {
        Fail(u"カラムを選択して下さい。"_s, tabLoad, lstAllFrom);
        return;
    }
    if (!checkSingleByte(false))
        return;
    if (ShowMessageBox(u"ファイルの内容をデータベースに読み込みます。よろしいですか？"_s, 292) != IDYES)
        return;
    TLoadOption &o = LoadOption;
    const TCopyFormat f = formatOf(false);
    // From here the values are kept in LoadOption, from which ShowWindow fills the boxes of the
    // next window.
    o.DataFile = txtDataFile->text();
    o.Input = rdoInput->ItemIndex();
    o.FormatFrom = f.Format;
    o.EncodingFrom = f.Encoding;
    o.DelimiterFrom = f.Delimiter;
    o.NullFrom = f.Null;
    o.OidFrom = f.Oid;
    o.HeaderFrom = f.Header;
    o.ForceNotNull = f.Force;
    o.QuoteFrom = f.Quote;
    o.EscapeFrom = f.Escape;
    ExecuteLoad();
}

// Builds the load from the boxes as they stand, so it has to run after the checks of btnExecClick.
// It may read the catalog to find the text columns.
QStringList TfrmLoader::LoadStatementLines() const
{
    // The boxes list the server's names; a name typed there is read as typed.
    const QString schema = ComboName(cmbSchemaFrom);
    const QString table = ComboName(cmbTableFrom);
    const bool columns = rdoInput->ItemIndex() == 1;
    const QStringList chosen = columns ? Captions(lstSelectFrom) : QStringList();
    const TCopyFormat f = formatOf(false);
    // An empty field is a value only in a text column: read as '' in a number or a date
    // column it fails the whole load, so the option leaves those columns their NULLs.
    QStringList force;
    if (f.Format == 1 && f.Force) {
        // For a table with id int4, name text and note varchar this gives name and note. If only
        // id and name were chosen, note is dropped again below, since the option may name only
        // columns that are being loaded.
        force = TextColumns(schema, table);
        if (columns)
            force.removeIf([&chosen](const QString &c) { return !chosen.contains(c); });
    }
    return LoadStatement(f, schema, table, chosen, force, txtDataFile->text().trimmed(), Connection()->DBVer);
}

// Returns the statements and puts the files they write into Files, in the same order, so that
// confirmOverwrite can ask about them before anything runs. Earlier contents of Files are dropped.
QStringList TfrmLoader::UnloadStatements(QStringList &Files) const
{
    const TCopyFormat f = formatOf(true);
    const QString dir = txtSaveDir->text();
    const int v = Connection()->DBVer;
    QStringList lines;
    Files.clear();
    QList<std::pair<QString, QString>> tables;
    if (rdoOutput->ItemIndex() == 0)
        for (int i = 0; i < lstSelectTo->topLevelItemCount(); ++i)
            tables << std::pair{lstSelectTo->topLevelItem(i)->text(0), lstSelectTo->topLevelItem(i)->text(1)};
    else if (rdoOutput->ItemIndex() == 1)
        tables << std::pair{ComboName(cmbSchemaTo), ComboName(cmbTableTo)};
    // Asked once for all tables, ahead of the loop. In the query form the list is empty and
    // PartitionedTables returns without a query.
    const QSet<QString> partitioned = PartitionedTables(tables);
    const auto isPartitioned = [&partitioned](const std::pair<QString, QString> &T) {
        return partitioned.contains(T.first + u'\n' + T.second);
    };
    switch (rdoOutput->ItemIndex()) {
    case 0:
        for (const auto &t : std::as_const(tables)) {
            // The file name is added first because the statement takes it from Files.last(); this
            // keeps the name the user is asked about and the name written to the same.
            Files << UnloadFileName(dir, t.first, t.second);
            lines << UnloadTableStatement(f, t.first, t.second, {}, Files.last(), v, isPartitioned(t));
        }
        break;
    case 1:
        // tables[0] exists here, as the same radio index has put exactly one pair into the list
        // above.
        Files << UnloadFileName(dir, tables[0].first, tables[0].second);
        lines << UnloadTableStatement(f, tables[0].first, tables[0].second, Captions(lstSelectTo), Files.last(), v,
                                      isPartitioned(tables[0]));
        break;
    default:
        Files << MakeUniqueFileName(dir + u"query.dat"_s);
        lines << UnloadQueryStatement(f, txtQuery->Lines()->Text(), Files.last(), v);
        break;
    }
    return lines;
}

// The box names a folder on the server, into which the files are written. A text that
// ends in a separator is one; otherwise the server says what the text names, and a file,
// or nothing at all, is refused: the file name would become a folder of that name
// ("…/nokey.txt/query.dat") that the server cannot write into.
bool TfrmLoader::checkSaveDir()
{
    // Trimmed only for the check; the box keeps its text until btnExecClick rewrites it.
    // "/data/out/" passes below without a question to the server, so a folder missing there comes
    // to light when the statements run.
    const QString text = txtSaveDir->text().trimmed();
    if (EndsWithFolderSeparator(text, Connection()->g_Linux_Ver))
        return true;
    switch (serverPath(text)) {
    case TServerPath::Folder:
        return true;
    case TServerPath::File:
        return Fail(u"保存先「%1」はサーバー上のファイルです。\r\n保存先には、ファイルを書き込むサーバー上のフォルダを指定して下さい。"_s
                        .arg(text),
                    tabUnload, txtSaveDir);
    case TServerPath::Missing:
        return Fail(u"保存先のフォルダ「%1」がサーバー上にありません。\r\n"
                    u"ファイルはデータベースサーバーが書き込みます。サーバー上にあるフォルダを指定して下さい。"_s.arg(text),
                    tabUnload, txtSaveDir);
    // No answer is not a refusal: a user may be allowed to write files and yet not to look at
    // them.
    case TServerPath::Unknown:
        break;
    }
    // The server cannot be asked: a name with an extension is taken for a file.
    if (NamesAFile(text))
        return Fail(u"保存先「%1」はファイル名のようです。保存先にはフォルダを指定して下さい。\r\n"
                    u"その名前のフォルダに書き込むときは、末尾に「/」を付けて下さい。"_s.arg(text),
                    tabUnload, txtSaveDir);
    // Reached only without an answer from the server and with a text not taken for a file name,
    // such as "/data/out".
    return true;
}

// The data file is read by the server: a folder or a name the server does not have is
// refused before anything runs. Where the server cannot be asked, the load tells.
bool TfrmLoader::checkDataFile()
{
    const QString text = txtDataFile->text().trimmed();
    switch (serverPath(text)) {
    case TServerPath::Folder:
        return Fail(u"データファイル「%1」はサーバー上のフォルダです。\r\n"
                    u"データファイルには、読み込むサーバー上のファイルを指定して下さい。"_s.arg(text),
                    tabLoad, txtDataFile);
    case TServerPath::Missing:
        return Fail(u"データファイル「%1」がサーバー上にありません。\r\n"
                    u"ファイルはデータベースサーバーが読み込みます。サーバー上にあるファイルを指定して下さい。"_s.arg(text),
                    tabLoad, txtDataFile);
    // An existing file and an unanswered question are treated alike: the load goes ahead and
    // reports any trouble itself.
    case TServerPath::File:
    case TServerPath::Unknown:
        break;
    }
    return true;
}

// Tells whether a path is a folder, a file or absent on the server. A query that fails, for
// instance for want of the right to call pg_stat_file, gives Unknown, and each caller decides what
// that means for it.
TfrmLoader::TServerPath TfrmLoader::serverPath(const QString &Path)
{
    TServerPath kind = TServerPath::Unknown;
    try {
        // pg_stat_file needs a right that writing does not: the program's own read, which
        // begins no transaction of the user's and leaves nothing in one, a refusal neither.
        const TDBConnection::TOwnReads own(Connection()->MainConnection());
        TDBQuery *q = Connection()->OpenSQL(u"SELECT (pg_stat_file(:PATH, true)).isdir"_s, {Path});
        // With true as its second argument pg_stat_file answers a missing file with NULL instead
        // of an error, so NULL here means the path is not there.
        if (q->Eof() || q->Fields(0)->IsNull())
            kind = TServerPath::Missing;
        else
            kind = q->Fields(0)->AsBoolean() ? TServerPath::Folder : TServerPath::File;
        q->Close();
    } catch (const std::exception &) {
        // The error is not shown, since the user asked for no such query; callers see only that
        // the answer is unknown.
        return TServerPath::Unknown;
    }
    return kind;
}

// Returns true at once when the server reports every file missing; otherwise the user's answer
// decides. The files it found are named in the question, and a general warning is shown when none
// was found but some could not be checked.
bool TfrmLoader::confirmOverwrite(const QStringList &Files)
{
    // The files are the server's: it says which of them are there already.
    QStringList existing;
    bool unknown = false;
    for (const QString &file : Files) {
        const TServerPath kind = serverPath(file);
        // Only noted here, so that the loop goes on and the list of existing files is complete. A
        // folder of the same name counts as existing, too.
        if (kind == TServerPath::Unknown)
            unknown = true;
        else if (kind != TServerPath::Missing)
            existing << file;
    }
    if (!existing.isEmpty())
        return ShowMessageBox(u"サーバーに次のファイルが既に存在しています。上書きしますか？\r\n"_s +
                                  existing.join(u"\r\n"_s),
                              292) == IDYES;
    if (unknown)
        return ShowMessageBox(u"サーバー上のファイルの有無を確認できません。既存のファイルは上書きされます。よろしいですか？"_s,
                              292) == IDYES;
    return true;
}

// The statements are built before the question, because only then are the file names known. If the
// user declines, nothing has been sent to the execution window.
void TfrmLoader::ExecuteUnload()
{
    QStringList files;
    const QStringList lines = UnloadStatements(files);
    if (!confirmOverwrite(files))
        return;
    RunStatements(Connection(), lines);
    // Read after RunStatements, which has waited for the window, so the count covers the whole
    // run.
    const int errors = TfrmDDLExec::ErrorCount();
    if (errors == 0)
        ShowMessageBox(u"処理を完了しました。"_s, 64);
    else
        // A folder the server's own account cannot write is the usual cause: the files
        // are written by the server, not by this program's user.
        ShowMessageBox(u"%1 件のエラーが発生しました。書き出されなかったファイルがあります。\r\n"
                       u"ファイルはデータベースサーバーが、サーバーを動かしている OS のユーザー（postgres など）の権限で、"
                       u"サーバー上のフォルダ「%2」に書き込みます。"
                       u"そのフォルダがサーバー上にあり、そのユーザーが書き込めることを確かめて下さい。"_s.arg(errors)
                           .arg(txtSaveDir->text()),
                       48);
}

// The statements are built before the execution window opens, since building them may itself read
// the catalog. The closing message appears only if every statement ran without an error.
void TfrmLoader::ExecuteLoad()
{
    const QStringList lines = LoadStatementLines();
    // A failed load is told by the execution window.
    if (RunStatements(Connection(), lines))
        ShowMessageBox(u"処理を完了しました。"_s, 64);
}
