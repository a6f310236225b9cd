// The test-data generator window.
#include "output/datagen/fdatagen.h"
#include "output/datagen/datagenprm.h"
#include "output/datagen/datagenrun.h"
#include "output/datagen/datagenvalue.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktimages.h"
#include "core/ktenv.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/fobjeditor.h"

#include <QDir>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Registry key that holds the window's width and height between sessions. LoadFormLayout reads it
// and SaveFormLayout writes it; nothing else about the window is kept there.
const QString LayoutKey = RegRoot + u"\\GUI\\DATAGENERATE"_s;

// Column list cells.
enum { colName, colType, colNotNull, colRule, colParam };

// The columns of a table in catalog order with what the rules depend on. A generated
// column's expression is no default; a BY DEFAULT identity's default is its sequence's
// next value, as a serial column's is.
QString ColumnSQL(int DBVer)
{
    // A server without identity or generated columns has no such catalog field, and naming it
    // would make the whole query fail. An empty string literal stands in, so on such a server no
    // column reads as identity or generated.
    const QString identity = ServerHas(TServerFeature::IdentityColumns, DBVer) ? u"A.attidentity"_s : u"''"_s;
    const QString generated = ServerHas(TServerFeature::GeneratedColumns, DBVer) ? u"A.attgenerated"_s : u"''"_s;
    // LoadColumns reads this result by position, so a new field belongs at the end and the order
    // must not change. The lengths are cut out of the formatted type: numeric(10,2) gives len1
    // '10' and len2 '2', varchar(20) gives '20' and NULL, and a type with no modifier gives NULL
    // for both. Being outer joins, pg_roles and pg_attrdef cannot drop a column that has no
    // default.
    return uR"(SELECT A.attname,
       format_type(A.atttypid, NULL) AS typname,
       R.rolname AS typowner,
       substring(format_type(A.atttypid, A.atttypmod) from '\(([0-9]+)[,)]') AS len1,
       substring(format_type(A.atttypid, A.atttypmod) from ',([0-9]+)\)') AS len2,
       CASE WHEN A.attnotnull THEN '1' ELSE '' END AS notnull,
       CASE WHEN %2 <> '' THEN NULL
            WHEN %1 = 'd' THEN 'nextval(' || quote_literal(pg_get_serial_sequence(
                quote_ident(N.nspname) || '.' || quote_ident(C.relname), A.attname)) || '::regclass)'
            ELSE pg_get_expr(D.adbin, D.adrelid) END AS defval,
       col_description(C.oid, A.attnum) AS comment,
       substring(format_type(A.atttypid, A.atttypmod) from '\(([0-9]+)[,)]') AS len3,
       'C' AS charused,
       (SELECT IA.attname FROM pg_constraint PK JOIN pg_attribute IA ON IA.attrelid = PK.conindid
         WHERE PK.conrelid = C.oid AND PK.contype = 'p' AND IA.attname = A.attname LIMIT 1) AS pkname,
       A.atttypmod,
       %1 AS identity,
       %2 <> '' AS generated
FROM pg_attribute A
JOIN pg_class C ON C.oid = A.attrelid
JOIN pg_namespace N ON N.oid = C.relnamespace
JOIN pg_type T ON T.oid = A.atttypid
LEFT JOIN pg_roles R ON R.oid = T.typowner
LEFT JOIN pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum
WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0 AND NOT A.attisdropped
ORDER BY A.attnum)"_s.arg(identity, generated);
}

// readConstraints uses the first two fields, the name and the one-letter type. The order by name
// matters there, because it decides which foreign key is looked at first.
const QString ConstraintSQL =
    u"SELECT C.conname, C.contype, pg_get_expr(C.conbin, C.conrelid) consrc, N.nspname, CL.relname, C.confdeltype "
    u"FROM   pg_constraint C LEFT JOIN pg_namespace N ON C.connamespace = N.oid "
    u"LEFT JOIN pg_class CL    ON C.conindid = CL.oid LEFT JOIN pg_class CL2   ON C.conrelid = CL2.oid "
    u"WHERE  N.nspname = :SCHEMA AND    CL2.relname = :TABNAME ORDER BY C.conname"_s;

// The columns of a key or unique constraint, through its index.
const QString KeyColumnSQL =
    u"SELECT A.attname, pg_get_constraintdef(C.oid) AS constraintdef "
    u"FROM   pg_constraint C LEFT JOIN pg_namespace N ON C.connamespace = N.oid "
    u"LEFT JOIN pg_class CL    ON C.conindid = CL.oid LEFT JOIN pg_attribute A ON CL.oid = A.attrelid "
    u"LEFT JOIN pg_class CL2   ON C.conrelid = CL2.oid "
    u"WHERE  C.contype = :CONTYPE  AND    A.attnum > 0 "
    u"AND N.nspname = :SCHEMA AND CL2.relname = :TBLNAME AND C.conname = :CONST ORDER BY A.attnum"_s;

// A foreign key's referencing columns beside the parent's schema, table and columns.
const QString ForeignSQL =
    u"SELECT A.attname, PN.nspname, PC.relname, PA.attname AS parentcol "
    u"FROM pg_constraint CO JOIN pg_class CL ON CL.oid = CO.conrelid "
    u"JOIN pg_namespace NS ON NS.oid = CL.relnamespace "
    u"CROSS JOIN LATERAL unnest(CO.conkey, CO.confkey) WITH ORDINALITY AS K(attnum, fattnum, ord) "
    u"JOIN pg_attribute A ON A.attrelid = CO.conrelid AND A.attnum = K.attnum "
    u"JOIN pg_class PC ON PC.oid = CO.confrelid JOIN pg_namespace PN ON PN.oid = PC.relnamespace "
    u"JOIN pg_attribute PA ON PA.attrelid = CO.confrelid AND PA.attnum = K.fattnum "
    u"WHERE NS.nspname = :SCHEMA AND CL.relname = :TBLNAME AND CO.conname = :CONNAME ORDER BY K.ord"_s;

// Gives the memo's text as separate lines without line ends: "a\r\nb\r\n" becomes a, b. Settings
// uses it for the WHERE text and StoreColumnRule for the fixed value.
QStringList lines(const TktMemo *Memo)
{
    QStringList list = Memo->Lines()->Text().split(u'\n');
    // The split is on the line feed alone, so text with Windows line ends still carries a carriage
    // return on each line. Left there, it would go on into the SQL and the saved settings.
    for (QString &l : list)
        if (l.endsWith(u'\r'))
            l.chop(1);
    // Drops the one empty piece after a closing line break and keeps blank lines typed before it.
    // An empty memo splits into a single empty string, so it comes back as an empty list.
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

// Blank or unreadable text comes back as 0, so a field left empty and a typed 0 are stored alike.
double numberOf(const TktNumEdit *Edit)
{
    return Edit->text().trimmed().toDouble();
}

// Selects the entry equal to Text. The case-sensitive flag is needed because PostgreSQL can hold
// names that differ in case alone, and a fixed-string match ignores case without it. With no
// match, an editable box shows the text as typed and a fixed list is left with nothing selected,
// which shows that the stored name is not in the list.
void selectText(QComboBox *Box, const QString &Text)
{
    const int i = Box->findText(Text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i >= 0)
        Box->setCurrentIndex(i);
    else if (Box->isEditable())
        Box->setEditText(Text);
    else
        Box->setCurrentIndex(-1);
}

} // namespace

// Builds the controls, connects the handlers and, as the last step, reads the table's columns and
// constraints. Saved or default rules are not applied here: that waits for FormActivate, once the
// window is on screen.
TfrmDataGenerate::TfrmDataGenerate(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName)
    : TktForm(AOwner, false), FOwner(AOwner), FSchema(Schema), FTable(ObjectName)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(u"データ生成ツール"_s);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    if (frmMain && frmMain->imgMain)
        setWindowIcon(frmMain->imgMain->Icon(103));
    resize(860, 720);
    auto *root = new QVBoxLayout(this);

    // Tool bar with the table it works on.
    tolCmd = Named(new QToolBar(this), "tolCmd");
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnExec = Named(tolCmd->addAction(u"実行(&E)"_s), "btnExec");
    btnTest = Named(tolCmd->addAction(u"テスト(&T)"_s), "btnTest");
    btnExit = Named(tolCmd->addAction(u"終了(&X)"_s), "btnExit");
    auto *pnlName = new QWidget;
    auto *nameRow = new QHBoxLayout(pnlName);
    lblOwner = Named(new QLabel(u"スキーマ"_s), "lblOwner");
    cmbSchema = Named(new QComboBox, "cmbSchema");
    cmbSchema->setEditable(true);
    cmbSchema->setEditText(Schema);
    lblName = Named(new QLabel(u"名前"_s), "lblName");
    txtName = Named(new TktStrEdit, "txtName");
    txtName->setText(ObjectName);
    nameRow->addWidget(lblOwner);
    nameRow->addWidget(cmbSchema);
    nameRow->addWidget(lblName);
    nameRow->addWidget(txtName, 1);
    // The schema and name are for display. Queries and runs use FSchema and FTable, so enabling
    // these boxes would not change the table worked on.
    pnlName->setEnabled(false);
    tolCmd->addWidget(pnlName);
    for (QAction *a : {btnExec, btnTest, btnExit})
        if (QWidget *b = tolCmd->widgetForAction(a))
            b->setMinimumWidth(78);
    root->addWidget(tolCmd);

    pagGenerate = Named(new QTabWidget, "pagGenerate");
    tabOption = Named(new QWidget, "tabOption");
    tabLog = Named(new QWidget, "tabLog");
    pagGenerate->addTab(tabOption, u"オプション"_s);
    pagGenerate->addTab(tabLog, u" 結果"_s);
    root->addWidget(pagGenerate, 1);

    // Modes.
    auto *option = new QVBoxLayout(tabOption);
    auto *grpMode = new QGroupBox(u" データ生成方法 "_s);
    auto *mode = new QGridLayout(grpMode);
    rdoNormal = Named(new QRadioButton(u"通常のデータ生成"_s), "rdoNormal");
    rdoNormal->setChecked(true);
    lblCount = Named(new QLabel(u"作成件数"_s), "lblCount");
    txtCount = Named(new TktNumEdit, "txtCount");
    // Nine characters cap the row count at 999999999.
    txtCount->setMaxLength(9);
    mode->addWidget(rdoNormal, 0, 0);
    mode->addWidget(lblCount, 0, 1);
    mode->addWidget(txtCount, 0, 2);
    rdoMaster = Named(new QRadioButton(u"親テーブルのデータに従属するデータを作成"_s), "rdoMaster");
    lblMaster = Named(new QLabel(u"親テーブル名"_s), "lblMaster");
    cmbMasterSchema = Named(new TktComboBox, "cmbMasterSchema");
    cmbMasterSchema->setEditable(true);
    cmbMasterSchema->setEditText(Schema);
    cmbMasterTable = Named(new TktComboBox, "cmbMasterTable");
    cmbMasterTable->setEditable(true);
    lblCount2 = Named(new QLabel(u"親テーブル１件あたりの子テーブルの件数"_s), "lblCount2");
    txtCountFrom = Named(new TktNumEdit, "txtCountFrom");
    txtCountTo = Named(new TktNumEdit, "txtCountTo");
    mode->addWidget(rdoMaster, 1, 0);
    mode->addWidget(lblMaster, 1, 1);
    auto *parentRow = new QHBoxLayout;
    parentRow->addWidget(cmbMasterSchema);
    parentRow->addWidget(cmbMasterTable, 1);
    mode->addLayout(parentRow, 1, 2);
    auto *childRow = new QHBoxLayout;
    childRow->addWidget(lblCount2);
    childRow->addWidget(txtCountFrom);
    childRow->addWidget(new QLabel(u"～"_s));
    childRow->addWidget(txtCountTo);
    mode->addLayout(childRow, 2, 1, 1, 2);
    rdoUpdate = Named(new QRadioButton(u"既存データのUPDATE(※主キーのないテーブルには行えません)"_s), "rdoUpdate");
    Label1 = Named(new QLabel(u"条件指定(WHERE句以降を記述)"_s), "Label1");
    txtWhere = Named(new TktMemo, "txtWhere");
    txtWhere->setMaximumHeight(70);
    mode->addWidget(rdoUpdate, 3, 0, 1, 3);
    mode->addWidget(Label1, 4, 0);
    mode->addWidget(txtWhere, 4, 1, 1, 2);
    mode->addWidget(Named(new QLabel(u"※マスクデータを作成する場合、該当項目の設定値を「固定値」、内容を'*****'などとし、"_s), "Label5"),
                    5, 0, 1, 3);
    mode->addWidget(Named(new QLabel(u"　その他の項目の設定値は「未指定」としてください。"_s), "Label2"), 6, 0, 1, 3);
    option->addWidget(grpMode);

    // Columns and the rule of the selected one.
    lstColumn = Named(new TktListView, "lstColumn");
    lstColumn->setRootIsDecorated(false);
    lstColumn->setHeaderLabels({u"項目名"_s, u"データ型"_s, u"必須"_s, u"設定値"_s, u"パラメータ"_s});
    lstColumn->setSelectionMode(QAbstractItemView::SingleSelection);
    lstColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    option->addWidget(lstColumn, 1);

    auto *ruleRow = new QHBoxLayout;
    lblSetType = Named(new QLabel(u"設定値"_s), "lblSetType");
    cmbSetType = Named(new QComboBox, "cmbSetType");
    // With no column selected there is nothing a rule could belong to. lstColumnSelectItem enables
    // the box together with its label.
    cmbSetType->setEnabled(false);
    lblSetType->setEnabled(false);
    lblNull = Named(new QLabel(u"NULL比率(%)"_s), "lblNull");
    txtNull = Named(new TktNumEdit, "txtNull");
    txtNull->setMaxLength(3);
    // The spin box holds the NULL ratio that StoreColumnRule saves, and its range limits it to 0
    // to 100. txtNull beside it mirrors the value as text, and the two handlers further down keep
    // them equal.
    updNull = Named(new QSpinBox, "updNull");
    updNull->setRange(0, 100);
    ruleRow->addWidget(lblSetType);
    ruleRow->addWidget(cmbSetType, 1);
    ruleRow->addWidget(lblNull);
    ruleRow->addWidget(txtNull);
    ruleRow->addWidget(updNull);
    option->addLayout(ruleRow);
    setNullEnabled(false);

    pagSetType = Named(new QStackedWidget, "pagSetType");
    // Creates a rule page, adds it to the stack and returns its grid for filling. Page is a
    // reference to the member, which is how the member gets set. cmbSetTypeSelect shows pages by
    // pointer, so the order in which they are added does not matter.
    const auto page = [this](QWidget *&Page, const char *Name) {
        Page = Named(new QWidget, Name);
        pagSetType->addWidget(Page);
        return new QGridLayout(Page);
    };
    page(tabNone, "tabNone");

    QGridLayout *num = page(tabNumber, "tabNumber");
    const auto numEdit = [](const char *Name) {
        auto *e = Named(new TktNumEdit, Name);
        e->SetAllowMinus(true);
        e->setMaxLength(18);
        return e;
    };
    txtNumFrom = numEdit("txtNumFrom");
    txtNumTo = numEdit("txtNumTo");
    // One field serves two rules: the step of a sequence and the rounding unit of a random number.
    // cmbSetTypeSelect changes the label to say which is meant.
    txtMarume = numEdit("txtMarume");
    lblMarume = Named(new QLabel(u"丸め単位"_s), "lblMarume");
    chkZeros = Named(new QCheckBox(u"全桁埋める ( 前ゼロを追加 )"_s), "chkZeros");
    chkPrefix = Named(new QCheckBox(u"接頭句をつける"_s), "chkPrefix");
    txtPrefix = Named(new TktStrEdit, "txtPrefix");
    num->addWidget(Named(new QLabel(u"値範囲"_s), "lblFromTo"), 0, 0);
    num->addWidget(txtNumFrom, 0, 1);
    num->addWidget(new QLabel(u"～"_s), 0, 2);
    num->addWidget(txtNumTo, 0, 3);
    num->addWidget(lblMarume, 1, 0);
    num->addWidget(txtMarume, 1, 1);
    num->addWidget(chkZeros, 2, 0, 1, 2);
    num->addWidget(chkPrefix, 3, 0);
    num->addWidget(txtPrefix, 3, 1);

    QGridLayout *str = page(tabStr, "tabStr");
    cmbStrType = Named(new QComboBox, "cmbStrType");
    cmbStrType->addItems(StrTypeCaptions());
    chkStrFull = Named(new QCheckBox(u"全桁埋める"_s), "chkStrFull");
    lblStrDigit = Named(new QLabel(u"最大桁数"_s), "lblStrDigit");
    txtStrDigit = Named(new TktNumEdit, "txtStrDigit");
    str->addWidget(Named(new QLabel(u"設定内容"_s), "lblStrType"), 0, 0);
    str->addWidget(cmbStrType, 0, 1);
    str->addWidget(chkStrFull, 1, 0);
    str->addWidget(lblStrDigit, 2, 0);
    str->addWidget(txtStrDigit, 2, 1);

    // Lays out a "from ～ to" page. The right half, with its separator, sits in a panel of its own
    // handed back through ToPanel, so that cmbSetTypeSelect can hide it in one call for a
    // sequence, which has a start and no end.
    const auto datePair = [&](QWidget *&Page, const char *Name, const char *Label, const QString &Caption,
                              QList<QWidget *> From, QList<QWidget *> To, QWidget *&ToPanel) {
        QGridLayout *g = page(Page, Name);
        g->addWidget(Named(new QLabel(Caption), Label), 0, 0);
        auto *fromRow = new QHBoxLayout;
        for (QWidget *w : From)
            fromRow->addWidget(w);
        g->addLayout(fromRow, 0, 1);
        ToPanel = new QWidget;
        auto *toRow = new QHBoxLayout(ToPanel);
        toRow->setContentsMargins(0, 0, 0, 0);
        toRow->addWidget(new QLabel(u"～"_s));
        for (QWidget *w : To)
            toRow->addWidget(w);
        g->addWidget(ToPanel, 0, 2);
        g->setColumnStretch(3, 1);
    };
    const auto dateEdit = [](const char *Name) {
        auto *e = Named(new QDateEdit, Name);
        e->setCalendarPopup(true);
        e->setDisplayFormat(u"yyyy/MM/dd"_s);
        return e;
    };
    const auto timeEdit = [](const char *Name) {
        auto *e = Named(new QTimeEdit, Name);
        e->setDisplayFormat(u"HH:mm:ss"_s);
        return e;
    };
    // The date, time and date-time pages need their own editors because a widget can have one
    // parent at a time. ShowColumnRule therefore copies a column's range into all three pages.
    dtpFromDate = dateEdit("dtpFromDate");
    dtpToDate = dateEdit("dtpToDate");
    dtpFromTime = timeEdit("dtpFromTime");
    dtpToTime = timeEdit("dtpToTime");
    dtpFromDt = dateEdit("dtpFromDt");
    dtpFromTm = timeEdit("dtpFromTm");
    dtpToDt = dateEdit("dtpToDt");
    dtpToTm = timeEdit("dtpToTm");
    datePair(tabDate, "tabDate", "lblRangeDate", u"値範囲"_s, {dtpFromDate}, {dtpToDate}, pnlToDate);
    datePair(tabTime, "tabTime", "lblRangeTime", u"値範囲"_s, {dtpFromTime}, {dtpToTime}, pnlToTime);
    datePair(tabDtTm, "tabDtTm", "lblRangeDtTm", u"値範囲"_s, {dtpFromDt, dtpFromTm}, {dtpToDt, dtpToTm}, pnlToDtTm);

    QGridLayout *in = page(tabIn, "tabIn");
    grdIn = Named(new TktStringGrid, "grdIn");
    // One column without fixed rows or columns, so Cells(0, n) is the n-th value of the list. The
    // grid starts with a single blank row for typing, and grdInSetEditText adds another when that
    // one is filled.
    grdIn->SetColCount(1);
    grdIn->SetFixedRows(0);
    grdIn->SetFixedCols(0);
    grdIn->SetRowCount(1);
    grdIn->SetOptions(grdIn->Options() | goEditing);
    grdIn->horizontalHeader()->setStretchLastSection(true);
    in->addWidget(Named(new QLabel(u"項目にセットする値の一覧を作成して下さい。"_s), "lblIn"), 0, 0);
    in->addWidget(grdIn, 1, 0);

    QGridLayout *var = page(tabVariable, "tabVariable");
    txtVariable = Named(new TktMemo, "txtVariable");
    var->addWidget(Named(new QLabel(u"固定値・SELECT文・FUNCTION名を入力して下さい。"_s), "lblVariable"), 0, 0);
    var->addWidget(Named(new QLabel(u"※１ 文字型の固定値を指定する場合は、値をシングルクォーテーション(')で囲む必要があります"_s),
                         "lblVariable2"),
                   1, 0);
    var->addWidget(Named(new QLabel(u"※２ SELECT 文を指定する場合は、文を ( ) で囲む必要があります。"_s), "Label4"), 2, 0);
    var->addWidget(txtVariable, 3, 0);

    QGridLayout *tmpl = page(tabTemplate, "tabTemplate");
    cmbTemplate1 = Named(new QComboBox, "cmbTemplate1");
    cmbTemplate2 = Named(new QComboBox, "cmbTemplate2");
    txtTemplateSep = Named(new TktStrEdit, "txtTemplateSep");
    tmpl->addWidget(Named(new QLabel(u"テンプレート1"_s), "lblTemplate1"), 0, 0);
    tmpl->addWidget(cmbTemplate1, 0, 1);
    tmpl->addWidget(Named(new QLabel(u"テンプレート2"_s), "lblTemplate2"), 1, 0);
    tmpl->addWidget(cmbTemplate2, 1, 1);
    tmpl->addWidget(Named(new QLabel(u"区切り文字"_s), "Label3"), 2, 0);
    tmpl->addWidget(txtTemplateSep, 2, 1);

    QGridLayout *link = page(tabLinkColumn, "tabLinkColumn");
    cmbLinkOwner = Named(new TktComboBox, "cmbLinkOwner");
    cmbLinkTable = Named(new TktComboBox, "cmbLinkTable");
    cmbLinkColumn = Named(new TktComboBox, "cmbLinkColumn");
    link->addWidget(Named(new QLabel(u"リンクテーブル名"_s), "lblLinkTable"), 0, 0);
    link->addWidget(cmbLinkOwner, 0, 1);
    link->addWidget(cmbLinkTable, 0, 2);
    link->addWidget(Named(new QLabel(u"項目名"_s), "lblLinkColumn"), 1, 0);
    link->addWidget(cmbLinkColumn, 1, 1, 1, 2);

    QGridLayout *master = page(tabMasterColumn, "tabMasterColumn");
    cmbColumn = Named(new QComboBox, "cmbColumn");
    master->addWidget(Named(new QLabel(u"項目名"_s), "lblColumn"), 0, 0);
    master->addWidget(cmbColumn, 0, 1);
    // The rule pages keep to their height; the column list takes the rest.
    for (QWidget *p : {tabNone, tabNumber, tabStr, tabDate, tabTime, tabDtTm, tabTemplate, tabLinkColumn, tabMasterColumn}) {
        auto *g = static_cast<QGridLayout *>(p->layout());
        // Puts the stretch on the row after the last used one, so spare height collects below the
        // fields. The template page fills rows 0 to 2, rowCount() is 3, and the empty row 3 takes
        // the rest.
        g->setRowStretch(g->rowCount(), 1);
    }
    // On these two pages the list grid and the memo should grow, so their own rows get the
    // stretch.
    in->setRowStretch(1, 1);
    var->setRowStretch(3, 1);
    pagSetType->setFixedHeight(170);
    option->addWidget(pagSetType);

    // The log, or the rows of a test.
    auto *logLayout = new QVBoxLayout(tabLog);
    txtLog = Named(new TktMemo, "txtLog");
    txtLog->SetReadOnly(true);
    fraData = Named(new TfraData, "fraData");
    // The frame works on the same connection object as the generator, so its query runs in the
    // session in which a test makes its copy.
    fraData->SetConnection(&AOwner->dbsMain);
    // The frame is used for viewing test rows, so its editing and export buttons are hidden. The
    // null test allows for a frame that lacks one of them.
    for (QToolButton *b : {fraData->btnUpdate, fraData->btnExcel, fraData->btnCopy, fraData->btnIns, fraData->btnDel})
        if (b)
            b->setVisible(false);
    fraData->hide();
    stbStatus = Named(new QStatusBar, "stbStatus");
    // Said only while a run can be stopped.
    lblEscape = Named(new QLabel(u"[ESC]キーを押すと処理を中断"_s), "lblEscape");
    lblEscape->hide();
    stbStatus->addPermanentWidget(lblEscape);
    logLayout->addWidget(txtLog, 1);
    logLayout->addWidget(fraData, 1);
    logLayout->addWidget(stbStatus);

    // Handlers.
    connect(btnExec, &QAction::triggered, this, [this] { guard([this] { btnExecClick(); }); });
    connect(btnTest, &QAction::triggered, this, [this] { guard([this] { btnTestClick(); }); });
    connect(btnExit, &QAction::triggered, this, [this] { btnExitClick(); });
    for (QRadioButton *r : {rdoNormal, rdoMaster, rdoUpdate})
        connect(r, &QRadioButton::clicked, this, [this] { guard([this] { rdoNormalClick(); }); });
    cmbMasterSchema->OnDropDown = [this](QObject *) { guard([this] { cmbMasterSchemaDropDown(); }); };
    cmbMasterTable->OnDropDown = [this](QObject *) { guard([this] { cmbMasterTableDropDown(); }); };
    // Picking either the schema or the table reloads the parent's columns. The activated signal
    // comes from the user's choice and not from setEditText, so code that fills these boxes with
    // new names has to call cmbMasterTableSelect itself.
    connect(cmbMasterTable, &QComboBox::activated, this, [this] { guard([this] { cmbMasterTableSelect(); }); });
    connect(cmbMasterSchema, &QComboBox::activated, this, [this] { guard([this] { cmbMasterTableSelect(); }); });
    for (TktNumEdit *e : {txtCount, txtCountFrom, txtCountTo})
        connect(e, &QLineEdit::textChanged, this, [this, e] { txtCountChange(e); });
    connect(lstColumn, &QTreeWidget::currentItemChanged, this, [this] { guard([this] { lstColumnSelectItem(); }); });
    connect(cmbSetType, &QComboBox::activated, this, [this] { cmbSetTypeSelect(); });
    // textEdited reports typing alone. With textChanged, the setText calls that mirror the spin
    // box would start this handler again.
    connect(txtNull, &QLineEdit::textEdited, this, [this] { txtNullChange(); });
    // valueChanged fires when the number really changes. The comparison leaves equal text alone,
    // so the cursor does not jump while the user types.
    connect(updNull, &QSpinBox::valueChanged, this, [this](int v) {
        if (txtNull->text() != QString::number(v))
            txtNull->setText(QString::number(v));
        StoreColumnRule();
    });
    // textChanged also fires when code fills these fields. FChanging tells the two apart:
    // ShowColumnRule sets it, and OnChange then returns without storing.
    for (TktNumEdit *e : {txtNumFrom, txtNumTo, txtMarume})
        connect(e, &QLineEdit::textChanged, this, [this] { OnChange(); });
    for (QCheckBox *c : {chkZeros, chkPrefix, chkStrFull})
        connect(c, &QCheckBox::toggled, this, [this] { OnChange(); });
    for (QLineEdit *e : {static_cast<QLineEdit *>(txtPrefix), static_cast<QLineEdit *>(txtTemplateSep)})
        connect(e, &QLineEdit::textChanged, this, [this] { OnChange(); });
    txtVariable->OnChange = [this](TEditorCore *) { OnChange(); };
    for (QDateTimeEdit *d : std::initializer_list<QDateTimeEdit *>{dtpFromDate, dtpToDate, dtpFromTime, dtpToTime,
                                                                    dtpFromDt, dtpToDt, dtpFromTm, dtpToTm})
        connect(d, &QDateTimeEdit::dateTimeChanged, this, [this] { OnChange(); });
    for (QComboBox *c : {cmbTemplate1, cmbTemplate2, cmbColumn, static_cast<QComboBox *>(cmbLinkOwner),
                         static_cast<QComboBox *>(cmbLinkTable), static_cast<QComboBox *>(cmbLinkColumn)})
        connect(c, &QComboBox::currentTextChanged, this, [this] { OnChange(); });
    connect(cmbStrType, &QComboBox::activated, this, [this] { cmbStrTypeSelect(); });
    // A change in the digit field corrects a lone zero and stores nothing. The value reaches the
    // column's rule when the field is left, or at the next store made for another reason.
    connect(txtStrDigit, &QLineEdit::textChanged, this, [this] { txtStrDigitChange(); });
    connect(txtStrDigit, &QLineEdit::editingFinished, this, [this] { txtStrDigitExit(); });
    grdIn->OnSetEditText = [this](TktStringGrid *, int, int ARow, const QString &) { grdInSetEditText(ARow); };
    cmbLinkOwner->OnDropDown = [this](QObject *) { guard([this] { cmbLinkOwnerDropDown(); }); };
    cmbLinkTable->OnDropDown = [this](QObject *) { guard([this] { cmbLinkTableDropDown(); }); };
    cmbLinkColumn->OnDropDown = [this](QObject *) { guard([this] { cmbLinkColumnDropDown(); }); };

    // Every date and time editor starts at today's midnight. The change signals this raises store
    // nothing, because the column list is still empty and StoreColumnRule needs a current item.
    const QDateTime today = QDate::currentDate().startOfDay();
    for (QDateTimeEdit *d : std::initializer_list<QDateTimeEdit *>{dtpFromDate, dtpToDate, dtpFromTime, dtpToTime,
                                                                    dtpFromDt, dtpToDt, dtpFromTm, dtpToTm})
        d->setDateTime(today);
    LoadColumns();
}

TfrmDataGenerate::~TfrmDataGenerate() = default;

// Shows the window modally and frees it afterwards. The window can be destroyed from elsewhere
// while its modal loop runs, so it is held by a QPointer that turns null in that case. The scope
// guard deletes it on all ways out, exceptions included, and deleting a null pointer does nothing.
void TfrmDataGenerate::ShowWindow(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName)
{
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(AOwner, Schema, ObjectName);
    const auto freed = qScopeGuard([w] { delete w.data(); });
    w->LoadFormLayout();
    // A zero timer fires once an event loop runs, here the one ShowModal starts. The question
    // about earlier settings thus appears over the open window and not before it. With w as the
    // context object, the timer is dropped if the window goes first.
    QTimer::singleShot(0, w, [w] {
        if (w)
            w->FormActivate();
    });
    w->ShowModal();
    if (w) {
        w->ColParams.clear();
        w->SaveFormLayout();
    }
}

// A missing key leaves the size set in the constructor, and the current width and height are
// passed as fallbacks for single values. Registry errors are swallowed, since a lost window size
// is no reason to stop the tool from opening.
void TfrmDataGenerate::LoadFormLayout()
{
    try {
        TktRegistry reg;
        if (reg.OpenKey(LayoutKey, false))
            resize(reg.GetInteger(u"Width"_s, width()), reg.GetInteger(u"Height"_s, height()));
    } catch (const std::exception &) {
    }
}

void TfrmDataGenerate::SaveFormLayout()
{
    // The size of a minimized or maximized window is not one the user chose for normal use. Saving
    // it would open the next window at that size in normal state.
    if (isMinimized() || isMaximized())
        return;
    try {
        TktRegistry reg;
        if (!reg.OpenKey(LayoutKey, true))
            return;
        reg.WriteInteger(u"Width"_s, width());
        reg.WriteInteger(u"Height"_s, height());
    } catch (const std::exception &) {
    }
}

// Runs a handler and turns whatever it throws into a message. ShowCurrentException takes no
// argument and relies on the exception being handled, so it has to be called inside the catch
// block.
void TfrmDataGenerate::guard(const std::function<void()> &Handler)
{
    try {
        Handler();
    } catch (...) {
        ShowCurrentException();
    }
}

TfrmObject *TfrmDataGenerate::connection() const
{
    return FOwner;
}

// The index into ColParams that LoadColumns stored with the row, or -1 for no row. Code that uses
// the result with ColParams[] checks the item first, as -1 is no valid index.
int TfrmDataGenerate::EntryOf(const QTreeWidgetItem *Item) const
{
    return Item ? Item->data(colName, Qt::UserRole).toInt() : -1;
}

// ---- Reading the table

QStringList TfrmDataGenerate::columnsOf(const QString &Schema, const QString &Table) const
{
    // Uses the full column query for its first field alone, so names come in catalog order. A
    // schema or table that does not exist gives an empty list and no error.
    TDBQuery q(&FOwner->dbsMain);
    q.SetSQL(ColumnSQL(FOwner->DBVer));
    q.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
    q.ParamByName(u"TBLNAME"_s).SetAsString(Table);
    q.Open();
    QStringList names;
    for (; !q.Eof(); q.Next())
        names << q.Fields(0)->AsString();
    return names;
}

void TfrmDataGenerate::LoadColumns()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The list and ColParams are emptied together and filled together. Each row carries the index
    // of its entry, so clearing one of them alone would leave rows pointing at wrong entries or at
    // none.
    ColParams.clear();
    lstColumn->clear();
    TDBQuery q(&FOwner->dbsMain);
    q.SetSQL(ColumnSQL(FOwner->DBVer));
    q.ParamByName(u"SCHEMA"_s).SetAsString(FSchema);
    q.ParamByName(u"TBLNAME"_s).SetAsString(FTable);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TColParams c;
        c.ColumnName = q.Fields(0)->AsString();
        c.DataType = q.Fields(1)->AsString();
        const TDBField *len1 = q.Fields(3), *len2 = q.Fields(4);
        // The length has three sources. Character types use their own length field and note
        // whether it counts characters, sized types take a precision and perhaps a scale, and
        // other types take a number in parentheses if there is one, as timestamp(3) would give 3.
        // Without a modifier, Length keeps the value a new TColParams has.
        if (IsCharType(c.DataType)) {
            if (!q.Fields(8)->IsNull())
                c.Length = q.Fields(8)->AsString().toInt();
            c.CharUsed = q.Fields(9)->AsString() == u"C"_s;
        } else if (IsSizedType(c.DataType)) {
            if (!len1->IsNull())
                c.Length = len1->AsString().toInt();
            if (!len1->IsNull() && !len2->IsNull())
                c.Scale = len2->AsString().toInt();
        } else if (!len1->AsString().isEmpty()) {
            c.Length = len1->AsString().toInt();
        }
        c.NotNull = q.Fields(5)->AsString() == u"1"_s;
        c.Default = q.Fields(6)->AsString();
        const QString identity = q.Fields(12)->AsString();
        // The catalog gives an empty string for a plain column. It is stored as a null QChar,
        // since taking the first character of an empty string is not allowed.
        c.Identity = identity.isEmpty() ? QChar() : identity[0];
        c.Generated = q.Fields(13)->AsBoolean();
        // Appended before its row is built, because the row stores size() - 1 as its index: the
        // first column gets 0, the second 1.
        ColParams << c;
        auto *item = new QTreeWidgetItem(lstColumn);
        item->setText(colName, c.ColumnName);
        item->setData(colName, Qt::UserRole, int(ColParams.size() - 1));
        // The list shows the type with its modifier, while ColParams keeps the bare name that the
        // type tests compare. PostgreSQL uses a modifier of -1 for "none given".
        item->setText(colType, FormatTypeName(c.DataType, q.Fields(11)->AsString().toInt()));
        item->setText(colNotNull, c.NotNull ? u"Y"_s : QString());
    }
    q.Close();
    readConstraints();

    const QString folder = DataDir + ktdir::DataGen;
    for (QComboBox *box : {cmbTemplate1, cmbTemplate2}) {
        box->clear();
        // The blank first entry lets the user go back to no template after choosing one.
        box->addItem(QString());
        box->addItems(TemplateNames(folder));
    }
}

// Reads which columns form keys into FKeys. Beyond that, a foreign key of one column fills in the
// parent table and switches the window to parent mode as its starting choice, which a settings
// file read later can change.
void TfrmDataGenerate::readConstraints()
{
    TDBQuery q(&FOwner->dbsMain);
    q.SetSQL(ConstraintSQL);
    q.ParamByName(u"SCHEMA"_s).SetAsString(FSchema);
    q.ParamByName(u"TABNAME"_s).SetAsString(FTable);
    q.Open();
    // The constraints are collected and the query closed before the loop, because the loop opens
    // further queries on the same connection for the individual constraints.
    QList<std::pair<QString, QString>> constraints;
    for (; !q.Eof(); q.Next())
        constraints << std::pair{q.Fields(0)->AsString(), q.Fields(1)->AsString()};
    q.Close();
    // Returns the columns of one constraint in index order. It needs the type as well as the name
    // because the query filters on both.
    const auto keyColumns = [&](const QString &Type, const QString &Name) {
        TDBQuery k(&FOwner->dbsMain);
        k.SetSQL(KeyColumnSQL);
        k.ParamByName(u"CONTYPE"_s).SetAsString(Type);
        k.ParamByName(u"SCHEMA"_s).SetAsString(FSchema);
        k.ParamByName(u"TBLNAME"_s).SetAsString(FTable);
        k.ParamByName(u"CONST"_s).SetAsString(Name);
        k.Open();
        QStringList names;
        for (; !k.Eof(); k.Next())
            names << k.Fields(0)->AsString();
        return names;
    };
    // PostgreSQL marks a primary key with p, a unique constraint with u and a foreign key with f.
    // Other kinds, such as check constraints, fall through without effect.
    for (const auto &[name, type] : constraints) {
        if (type == u"p"_s) {
            FKeys.Primary = keyColumns(type, name);
            for (int i = 0; i < lstColumn->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = lstColumn->topLevelItem(i);
                // Rows are matched to key columns by the name shown in the first cell. Without a
                // main window or its images an empty icon is set, so the rows still work.
                if (FKeys.Primary.contains(item->text(colName)))
                    item->setIcon(colName, frmMain && frmMain->imgMain ? frmMain->imgMain->Icon(46) : QIcon());
            }
        } else if (type == u"u"_s) {
            FKeys.Unique = keyColumns(type, name);
        } else if (type == u"f"_s && !rdoMaster->isChecked()) {
            // The first one-column foreign key in name order wins. It checks rdoMaster below, and
            // the condition above then passes over the foreign keys that follow.
            TDBQuery f(&FOwner->dbsMain);
            f.SetSQL(ForeignSQL);
            f.ParamByName(u"SCHEMA"_s).SetAsString(FSchema);
            f.ParamByName(u"TBLNAME"_s).SetAsString(FTable);
            f.ParamByName(u"CONNAME"_s).SetAsString(name);
            f.Open();
            QStringList own, parent;
            QString parentSchema, parentTable;
            for (; !f.Eof(); f.Next()) {
                own << f.Fields(0)->AsString();
                parent << f.Fields(3)->AsString();
                // A foreign key has one parent table, so these two values are the same in all its
                // rows and overwriting them does no harm.
                parentSchema = f.Fields(1)->AsString();
                parentTable = f.Fields(2)->AsString();
            }
            // Only a key of one column links a child row to its parent row.
            if (own.size() == 1) {
                // Foreign1 is the column in this table and Foreign2 the parent column it refers
                // to.
                FKeys.Foreign1 = own;
                FKeys.Foreign2 = parent;
                // The names go in first because cmbMasterTableSelect reads them from the boxes.
                // setChecked does not raise clicked, so the fields of the mode are not enabled
                // here; FormActivate does that through rdoNormalClick.
                cmbMasterSchema->setEditText(parentSchema);
                cmbMasterTable->setEditText(parentTable);
                rdoMaster->setChecked(true);
                cmbMasterTableSelect();
            } else {
                FKeys.Foreign1.clear();
                FKeys.Foreign2.clear();
            }
        }
    }
}

// ---- Settings file

TGenSettings TfrmDataGenerate::Settings() const
{
    // Takes the mode and its fields from the controls as they are now. The check, the run, the
    // test and the settings file all use this one reading. Blank or unreadable numbers become 0,
    // and fields of modes not chosen are filled in too, so they survive in the saved file.
    TGenSettings s;
    s.Mode = rdoMaster->isChecked() ? gmParent : rdoUpdate->isChecked() ? gmUpdate : gmNormal;
    s.Count = txtCount->text().trimmed().toLongLong();
    s.MastOwner = cmbMasterSchema->currentText();
    s.MastTable = cmbMasterTable->currentText();
    s.CountFrom = txtCountFrom->text().trimmed().toInt();
    s.CountTo = txtCountTo->text().trimmed().toInt();
    s.UpdWhere = lines(txtWhere).join(u'\n');
    return s;
}

void TfrmDataGenerate::FormActivate()
{
    // Marks the first activation and lets later ones pass, so that rules the user has edited are
    // not replaced by loaded or default ones.
    if (std::exchange(FActivated, true))
        return;
    guard([this] {
        // Loading may change the checked mode, so the fields are enabled for the mode afterwards.
        LoadGeneratorSettings();
        rdoNormalClick();
    });
}

// Decides where the first rules come from. With a settings file and the user's consent they are
// read from it; with no file, a refusal or a failed read, ApplyDefaultRules makes them from the
// columns and keys. Either way they then pass through the controls column by column.
void TfrmDataGenerate::LoadGeneratorSettings()
{
    const QString file = GeneratorSettingsFile(FTable);
    bool read = false;
    if (QFileInfo::exists(file) && ShowMessageBox(u"前回の設定値を読み込みますか？"_s, 36) == IDYES) {
        TGenSettings s = Settings();
        bool modeRead = false;
        QString problem;
        // A file that cannot be used leaves no half-read rules behind: the defaults follow.
        const TColParamList before = ColParams;
        const TSettingsRead result = ReadGeneratorSettings(file, s, modeRead, ColParams, &problem);
        if (result == TSettingsRead::NotSupported) {
            ColParams = before;
            ShowMessageBox(u"このバージョンのファイルには対応していません。"_s, 48);
        } else if (result == TSettingsRead::Damaged) {
            ColParams = before;
            ShowMessageBox(u"設定ファイル %1 が壊れているため読み込めません。\r\n(%2)\r\n既定の設定を使います。"_s
                               .arg(QDir::toNativeSeparators(file), problem),
                           48);
        } else {
            read = true;
            // If the file gave no mode, the button stays as readConstraints left it.
            if (modeRead)
                (s.Mode == gmParent ? rdoMaster : s.Mode == gmUpdate ? rdoUpdate : rdoNormal)->setChecked(true);
            // A count of 0 is shown as a blank field, matching Settings, which reads a blank field
            // as 0.
            txtCount->setText(s.Count ? QString::number(s.Count) : QString());
            txtCountFrom->setText(s.CountFrom ? QString::number(s.CountFrom) : QString());
            txtCountTo->setText(s.CountTo ? QString::number(s.CountTo) : QString());
            cmbMasterSchema->setEditText(s.MastOwner);
            cmbMasterTable->setEditText(s.MastTable);
            txtWhere->Lines()->SetText(s.UpdWhere);
            // Loads the parent's columns for the names just set. This has to come before the loop
            // below, since a rule that takes a parent value selects its column from that list.
            cmbMasterTableSelect();
        }
    }
    if (!read)
        ApplyDefaultRules(ColParams, FKeys, rdoMaster->isChecked(), QDateTime::currentDateTime());
    // Every rule goes through the controls once: a rule the column is not offered is dropped.
    for (int i = lstColumn->topLevelItemCount() - 1; i >= 0; --i) {
        // Making a row current runs lstColumnSelectItem, which lists the rules the column may
        // have. A caption missing from the list selects nothing, and nothing selected counts as
        // stNone. Going from last to first leaves the first column selected.
        lstColumn->setCurrentItem(lstColumn->topLevelItem(i));
        // Needed because FChanging is set while the controls are being filled, so selecting a row
        // never writes its rule back.
        StoreColumnRule();
    }
}

// Called by both the run and the test once the user has agreed, before any generating starts. The
// leading :: is required, because inside the class the member's name hides the free function.
void TfrmDataGenerate::SaveGeneratorSettings()
{
    ::SaveGeneratorSettings(GeneratorSettingsFile(FTable), Settings(), ColParams);
}

// ---- Modes and pick lists

void TfrmDataGenerate::rdoNormalClick()
{
    // Serves all three mode buttons and the first activation. It enables the fields of the chosen
    // mode, then refreshes what depends on the mode.
    const bool normal = rdoNormal->isChecked(), parent = rdoMaster->isChecked(), update = rdoUpdate->isChecked();
    lblCount->setEnabled(normal);
    txtCount->setEnabled(normal);
    for (QWidget *w : std::initializer_list<QWidget *>{lblMaster, cmbMasterSchema, cmbMasterTable, lblCount2,
                                                        txtCountFrom, txtCountTo})
        w->setEnabled(parent);
    Label1->setEnabled(update);
    txtWhere->setEnabled(update);
    if (normal)
        for (int i = 0; i < lstColumn->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = lstColumn->topLevelItem(i);
            // In normal mode there is no parent row to take a value from, so such a column's cells
            // are blanked. value() gives a default entry for an index out of range, where [] would
            // not be allowed.
            if (ColParams.value(EntryOf(item)).SetType == stMaster) {
                item->setText(colRule, QString());
                item->setText(colParam, QString());
            }
        }
    // The parent's columns come first, because showing the selected column's rule may pick one of
    // them. The column is then shown again since the rules it is offered depend on the mode.
    cmbMasterTableSelect();
    lstColumnSelectItem();
}

void TfrmDataGenerate::cmbMasterSchemaDropDown()
{
    QStringList list;
    FOwner->GetSchemaInfo(list, false);
    // clear() also empties the text of an editable box, so the typed name is saved and put back.
    // FChanging is not needed here, as no handler listens to this box's text changes.
    const QString text = cmbMasterSchema->currentText();
    cmbMasterSchema->clear();
    cmbMasterSchema->addItems(list);
    cmbMasterSchema->setEditText(text);
}

void TfrmDataGenerate::cmbMasterTableDropDown()
{
    QStringList list;
    // Lists the tables of the schema typed or picked beside it, read anew at each opening so that
    // a changed schema takes effect.
    FOwner->GetObject(list, cmbMasterSchema->currentText(), u"TABLE"_s);
    const QString text = cmbMasterTable->currentText();
    cmbMasterTable->clear();
    cmbMasterTable->addItems(list);
    cmbMasterTable->setEditText(text);
}

// Reloads the parent's column names into FKeys and the column box, and keeps the column picked
// before if the new parent has one of that name. With a blank schema or table both are left empty
// and no query runs.
void TfrmDataGenerate::cmbMasterTableSelect()
{
    const QString current = cmbColumn->currentText();
    // FChanging marks changes made by code. Without it, clearing cmbColumn would reach OnChange
    // and store an empty parent column in the current rule. The old value is put back at the end
    // and not simply false, so a caller that had already set the flag still finds it set.
    const bool was = std::exchange(FChanging, true);
    cmbColumn->clear();
    FKeys.ParentColumns.clear();
    if (!cmbMasterSchema->currentText().isEmpty() && !cmbMasterTable->currentText().isEmpty())
        FKeys.ParentColumns = columnsOf(cmbMasterSchema->currentText(), cmbMasterTable->currentText());
    cmbColumn->addItems(FKeys.ParentColumns);
    selectText(cmbColumn, current);
    FChanging = was;
}

void TfrmDataGenerate::cmbLinkOwnerDropDown()
{
    QStringList list;
    FOwner->GetSchemaInfo(list, false);
    const QString text = cmbLinkOwner->currentText();
    // Unlike the parent boxes, the link boxes store the rule on each text change. Without the
    // flag, clear() would save an empty schema before the text is put back.
    const bool was = std::exchange(FChanging, true);
    cmbLinkOwner->clear();
    cmbLinkOwner->addItems(list);
    cmbLinkOwner->setEditText(text);
    FChanging = was;
}

void TfrmDataGenerate::cmbLinkTableDropDown()
{
    QStringList tables, views;
    FOwner->GetObject(tables, cmbLinkOwner->currentText(), u"TABLE"_s);
    // Values can be taken from a view as well as a table, so both are listed, tables first.
    FOwner->GetObject(views, cmbLinkOwner->currentText(), u"VIEW"_s);
    const QString text = cmbLinkTable->currentText();
    const bool was = std::exchange(FChanging, true);
    cmbLinkTable->clear();
    cmbLinkTable->addItems(tables + views);
    cmbLinkTable->setEditText(text);
    FChanging = was;
}

void TfrmDataGenerate::cmbLinkColumnDropDown()
{
    const QString text = cmbLinkColumn->currentText();
    const bool was = std::exchange(FChanging, true);
    cmbLinkColumn->clear();
    cmbLinkColumn->addItems(columnsOf(cmbLinkOwner->currentText(), cmbLinkTable->currentText()));
    cmbLinkColumn->setEditText(text);
    FChanging = was;
    // The refill above was kept from storing, so the rule is saved once here with the final text.
    StoreColumnRule();
}

void TfrmDataGenerate::txtCountChange(TktNumEdit *Edit)
{
    // Removes a leading minus, since counts cannot be negative. setText raises textChanged again,
    // so pasted text is stripped one sign at a time: "--5" becomes "-5", then "5", and there the
    // recursion ends.
    if (Edit->text().startsWith(u'-'))
        Edit->setText(Edit->text().mid(1));
}

// ---- The selected column's rule

void TfrmDataGenerate::setNullEnabled(bool On)
{
    lblNull->setEnabled(On);
    txtNull->setEnabled(On);
    updNull->setEnabled(On);
}

// Prepares the rule box for the column now selected, then has ShowColumnRule fill the rest. It
// runs on selection and on a change of mode, and without a selection it leaves the rule box empty
// and disabled.
void TfrmDataGenerate::lstColumnSelectItem()
{
    QTreeWidgetItem *item = lstColumn->currentItem();
    lblSetType->setEnabled(item);
    cmbSetType->setEnabled(item);
    const bool was = std::exchange(FChanging, true);
    cmbSetType->clear();
    if (item) {
        const TColParams &c = ColParams[EntryOf(item)];
        // What is offered depends on the column, its place in a key or unique constraint, and
        // whether there is a parent row, so the list is rebuilt at each call and not kept.
        for (TSetType t : OfferedRules(c, FKeys.IsKeyOrUnique(c.ColumnName), rdoMaster->isChecked()))
            cmbSetType->addItem(SetTypeCaption(t));
        // A NULL ratio makes sense for a column that may be NULL and has a rule making values row
        // by row. cmbSetTypeSelect settles it again for the rule shown, taking unique columns into
        // account.
        setNullEnabled(!c.NotNull && c.SetType != stNone && c.SetType != stVar);
    }
    FChanging = was;
    ShowColumnRule();
}

// Copies the selected column's rule into the controls. All pages are reset first, including hidden
// ones; otherwise values of the column shown before would turn up, and be stored, when the user
// switches this column to another rule.
void TfrmDataGenerate::ShowColumnRule()
{
    const bool was = std::exchange(FChanging, true);
    // Keeps storing blocked until the method ends, on the early return as well. A store halfway
    // would overwrite the rule that is being shown.
    const auto restore = qScopeGuard([&] { FChanging = was; });
    const QDateTime today = QDate::currentDate().startOfDay();
    for (TktNumEdit *e : {txtNumFrom, txtNumTo, txtMarume, txtStrDigit})
        e->clear();
    for (QCheckBox *c : {chkZeros, chkPrefix, chkStrFull})
        c->setChecked(false);
    txtPrefix->clear();
    txtVariable->Lines()->Clear();
    cmbColumn->setCurrentIndex(-1);
    cmbStrType->setCurrentIndex(0);
    for (QDateTimeEdit *d : std::initializer_list<QDateTimeEdit *>{dtpFromDate, dtpToDate, dtpFromTime, dtpToTime,
                                                                    dtpFromDt, dtpToDt, dtpFromTm, dtpToTm})
        d->setDateTime(today);
    grdIn->SetRowCount(1);
    grdIn->SetCells(0, 0, QString());
    cmbTemplate1->setCurrentIndex(-1);
    cmbTemplate2->setCurrentIndex(-1);
    txtTemplateSep->clear();
    for (TktComboBox *c : {cmbLinkOwner, cmbLinkTable, cmbLinkColumn})
        c->setEditText(QString());

    QTreeWidgetItem *item = lstColumn->currentItem();
    if (!item) {
        cmbSetType->setCurrentIndex(-1);
        updNull->setValue(0);
        txtNull->setText(u"0"_s);
        cmbSetTypeSelect();
        return;
    }
    const TColParams &c = ColParams[EntryOf(item)];
    // A rule that is not among those offered gives -1, which cmbSetTypeSelect treats as stNone.
    cmbSetType->setCurrentIndex(cmbSetType->findText(SetTypeCaption(c.SetType)));
    txtNumFrom->setText(RuleNumberText(c.NumFrom));
    txtNumTo->setText(RuleNumberText(c.NumTo));
    txtMarume->setText(RuleNumberText(c.Marume));
    chkPrefix->setChecked(c.FlgPrefix);
    txtPrefix->setText(c.StrPrefix);
    // StrFull is shared: it means leading zeros for a number rule and full length for a random
    // string. Just the check box of the rule in force is set from it.
    if (c.SetType == stSeqNum || c.SetType == stRandNum)
        chkZeros->setChecked(c.StrFull);
    // A numeric column cannot keep leading zeros, so the choice is open for columns of other
    // types.
    chkZeros->setEnabled(!IsNumericType(c.DataType));
    // StrType can come from a settings file, so it is held within the captions; a value beyond the
    // last one shows the last.
    cmbStrType->setCurrentIndex(qBound(0, c.StrType, int(StrTypeCaptions().size()) - 1));
    if (c.SetType == stRandStr)
        chkStrFull->setChecked(c.StrFull);
    txtStrDigit->setText(c.StrDigit);
    // One row more than there are values, so the user can go on typing: three values give four
    // rows, the last one blank.
    grdIn->SetRowCount(int(c.Variable.size()) + 1);
    for (int i = 0; i < c.Variable.size(); ++i)
        grdIn->SetCells(0, i, c.Variable[i]);
    grdIn->SetCells(0, int(c.Variable.size()), QString());
    // Variable holds the value list of one rule and the lines of the fixed value of another, so
    // the memo is filled for stVar alone.
    if (c.SetType == stVar)
        txtVariable->Lines()->SetText(c.Variable.join(u'\n'));
    selectText(cmbTemplate1, c.TemplateName1);
    selectText(cmbTemplate2, c.TemplateName2);
    txtTemplateSep->setText(c.TemplateSep);
    cmbLinkOwner->setEditText(c.LinkOwner.isEmpty() ? FSchema : c.LinkOwner);
    cmbLinkTable->setEditText(c.LinkTable);
    cmbLinkColumn->setEditText(c.LinkColumn);
    // LinkColumn is shared as well: for this rule it names a column of the parent table, for
    // stLink one of the linked table.
    if (c.SetType == stMaster)
        selectText(cmbColumn, c.LinkColumn);
    // A column without a stored range keeps today's midnight, set above. Otherwise date and time
    // are spread over all three pages, so the range is still there if the user changes the kind of
    // rule.
    if (!c.DateFrom.isNull()) {
        dtpFromDate->setDate(c.DateFrom.date());
        dtpFromTime->setTime(c.DateFrom.time());
        dtpFromDt->setDate(c.DateFrom.date());
        dtpFromTm->setTime(c.DateFrom.time());
    }
    if (!c.DateTo.isNull()) {
        dtpToDate->setDate(c.DateTo.date());
        dtpToTime->setTime(c.DateTo.time());
        dtpToDt->setDate(c.DateTo.date());
        dtpToTm->setTime(c.DateTo.time());
    }
    updNull->setValue(c.NullPar);
    // Set directly because the spin box raises no signal when its value stays the same, and the
    // text would then not be refreshed.
    txtNull->setText(QString::number(c.NullPar));
    // Comes last because it shows the page for the rule and clears or disables fields by what the
    // controls now hold.
    cmbSetTypeSelect();
}

// Shows, enables and clears the length and prefix fields to suit the column and the chosen kind of
// string. The prefix fields are on the number page but are handled here too, so one call brings
// both pages into line.
void TfrmDataGenerate::applyStringPageRules()
{
    const TColParams *c = lstColumn->currentItem() ? &ColParams[EntryOf(lstColumn->currentItem())] : nullptr;
    const bool text = c && c->DataType == u"text"_s;
    // The kinds from strLetters to strFullWidth take a length. For the others the length fields
    // are hidden.
    const bool plainKind = cmbStrType->currentIndex() >= strLetters && cmbStrType->currentIndex() <= strFullWidth;
    chkStrFull->setVisible(plainKind && !text);
    lblStrDigit->setVisible(plainKind);
    txtStrDigit->setVisible(plainKind);
    // Filling to the full length makes a maximum pointless, so the field is closed while the box
    // is ticked. A text column has no declared length to fill and keeps the field open.
    lblStrDigit->setEnabled(!chkStrFull->isChecked() || text);
    txtStrDigit->setEnabled(!chkStrFull->isChecked() || text);
    // A disabled field is emptied so that a number the user can no longer edit is not stored with
    // the rule.
    if (!txtStrDigit->isEnabled())
        txtStrDigit->clear();
    const bool charColumn = c && IsCharType(c->DataType);
    chkPrefix->setVisible(charColumn);
    txtPrefix->setVisible(charColumn);
    txtPrefix->setEnabled(chkPrefix->isChecked());
    // Unticking the prefix box erases the typed prefix, for the same reason.
    if (!txtPrefix->isEnabled())
        txtPrefix->clear();
}

// Turns the chosen caption back into a rule, shows its page, adjusts the fields to it and stores
// it. The user's pick leads here directly, and ShowColumnRule calls it as its last step.
void TfrmDataGenerate::cmbSetTypeSelect()
{
    const TSetType rule = cmbSetType->currentIndex() < 0 ? stNone : SetTypeOfCaption(cmbSetType->currentText());
    const TColParams *c = lstColumn->currentItem() ? &ColParams[EntryOf(lstColumn->currentItem())] : nullptr;
    const bool was = std::exchange(FChanging, true);
    switch (rule) {
    case stNone:
        pagSetType->setCurrentWidget(tabNone);
        // A column without a rule has no NULL ratio, so it goes back to 0 and cannot be edited.
        updNull->setValue(0);
        setNullEnabled(false);
        break;
    case stSeqNum:
        pagSetType->setCurrentWidget(tabNumber);
        // A sequence has a start and a step but no end. The cleared field is stored as 0.
        txtNumTo->clear();
        txtNumTo->setEnabled(false);
        lblMarume->setText(u"増分値"_s);
        // Padding with zeros needs a declared length, which a text column does not have.
        chkZeros->setVisible(!c || c->DataType != u"text"_s);
        break;
    case stRandNum:
        pagSetType->setCurrentWidget(tabNumber);
        txtNumTo->setEnabled(true);
        lblMarume->setText(u"丸め単位"_s);
        break;
    case stRandStr:
        pagSetType->setCurrentWidget(tabStr);
        if (cmbStrType->currentIndex() < 0)
            cmbStrType->setCurrentIndex(0);
        break;
    case stSeqDate:
    case stRandDate:
        pagSetType->setCurrentWidget(tabDate);
        // The two date rules share a page, and the end of the range shows for the random one. The
        // time and date-time pages work in the same way.
        pnlToDate->setVisible(rule == stRandDate);
        break;
    case stSeqTime:
    case stRandTime:
        pagSetType->setCurrentWidget(tabTime);
        pnlToTime->setVisible(rule == stRandTime);
        break;
    case stSeqDtTm:
    case stRandDtTm:
        pagSetType->setCurrentWidget(tabDtTm);
        pnlToDtTm->setVisible(rule == stRandDtTm);
        break;
    case stIn: pagSetType->setCurrentWidget(tabIn); break;
    case stVar:
        pagSetType->setCurrentWidget(tabVariable);
        // The entered expression decides the value by itself, NULL included, so no ratio is
        // applied on top of it.
        updNull->setValue(0);
        setNullEnabled(false);
        break;
    case stTemplate: pagSetType->setCurrentWidget(tabTemplate); break;
    case stLink:
        pagSetType->setCurrentWidget(tabLinkColumn);
        if (cmbLinkOwner->currentText().isEmpty())
            cmbLinkOwner->setEditText(FSchema);
        break;
    case stMaster: pagSetType->setCurrentWidget(tabMasterColumn); break;
    }
    // A nullable column under a unique constraint gets no NULL ratio either. stNone and stVar are
    // left out because their cases above have already closed the field.
    if (c && rule != stNone && rule != stVar)
        setNullEnabled(!c->NotNull && !FKeys.Unique.contains(c->ColumnName));
    applyStringPageRules();
    // The flag goes back before the store, which does nothing while it is set. When the user
    // picked the rule it returns to false and the rule is saved; when called from ShowColumnRule
    // it returns to true and nothing is written.
    FChanging = was;
    StoreColumnRule();
}

void TfrmDataGenerate::showRuleCells(int Entry)
{
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstColumn->topLevelItem(i);
        // Rows are found by the index they carry, so this does not depend on the order in which
        // they are listed.
        if (EntryOf(item) != Entry)
            continue;
        const TColParams &c = ColParams[Entry];
        item->setText(colRule, c.SetType == stNone ? QString() : SetTypeCaption(c.SetType));
        item->setText(colParam, c.SetType == stNone ? QString() : RuleParameterText(c));
    }
}

// The path by which edits in the controls reach ColParams. It writes the fields of the chosen rule
// for the current row and then refreshes that row's cells. It does nothing while code is filling
// the controls or when no row is selected.
void TfrmDataGenerate::StoreColumnRule()
{
    QTreeWidgetItem *item = lstColumn->currentItem();
    if (FChanging || !item)
        return;
    const int entry = EntryOf(item);
    TColParams &c = ColParams[entry];
    // Done before the switch because each case sets just the fields of its own rule; values of the
    // former rule must not stay behind in the others.
    ResetRule(c);
    const TSetType rule = cmbSetType->currentIndex() < 0 ? stNone : SetTypeOfCaption(cmbSetType->currentText());
    c.SetType = rule;
    const QDate today = QDate::currentDate();
    switch (rule) {
    case stSeqNum:
    case stRandNum:
        c.NumFrom = numberOf(txtNumFrom);
        c.NumTo = numberOf(txtNumTo);
        c.Marume = numberOf(txtMarume);
        c.StrFull = chkZeros->isVisible() || !isVisible() ? chkZeros->isChecked() : false;
        c.FlgPrefix = chkPrefix->isChecked();
        c.StrPrefix = txtPrefix->text();
        break;
    case stRandStr:
        c.StrType = cmbStrType->currentIndex();
        c.StrFull = chkStrFull->isChecked() && c.DataType != u"text"_s;
        c.StrDigit = txtStrDigit->text().trimmed();
        // A text column sets no limit of its own, so a blank maximum is stored as 100.
        if (c.DataType == u"text"_s && c.StrDigit.isEmpty())
            c.StrDigit = u"100"_s;
        break;
    case stSeqDate:
    case stRandDate:
        // Date rules are stored at the start of the day, so no time of day slips into the range.
        c.DateFrom = dtpFromDate->date().startOfDay();
        c.DateTo = dtpToDate->date().startOfDay();
        break;
    case stSeqTime:
    case stRandTime:
        // The range fields are date-times, so a time rule needs some date. Both ends get the same
        // one, which keeps them comparable: 09:00 to 17:00 stays a span within one day.
        c.DateFrom = QDateTime(today, dtpFromTime->time());
        c.DateTo = QDateTime(today, dtpToTime->time());
        break;
    case stSeqDtTm:
    case stRandDtTm:
        c.DateFrom = QDateTime(dtpFromDt->date(), dtpFromTm->time());
        c.DateTo = QDateTime(dtpToDt->date(), dtpToTm->time());
        break;
    case stIn: {
        QStringList values;
        for (int i = 0; i < grdIn->RowCount(); ++i)
            values << grdIn->Cells(0, i);
        // The grid ends in a blank row for typing, which is not a value. Blanks between values are
        // kept: a, blank, b, blank, blank is stored as a, blank, b.
        while (!values.isEmpty() && values.last().isEmpty())
            values.removeLast();
        c.Variable = values;
        break;
    }
    case stVar: c.Variable = lines(txtVariable); break;
    case stTemplate:
        c.TemplateName1 = cmbTemplate1->currentText();
        c.TemplateName2 = cmbTemplate2->currentText();
        c.TemplateSep = txtTemplateSep->text();
        break;
    case stMaster: c.LinkColumn = cmbColumn->currentText(); break;
    case stLink:
        c.LinkOwner = cmbLinkOwner->currentText();
        c.LinkTable = cmbLinkTable->currentText();
        c.LinkColumn = cmbLinkColumn->currentText();
        break;
    case stNone: break;
    }
    // Taken from the spin box and not the text field, so the stored ratio lies within 0 to 100.
    // The two rules that take no ratio store 0 whatever the box shows.
    c.NullPar = rule == stNone || rule == stVar ? 0 : updNull->value();
    showRuleCells(entry);
}

// The common handler for most rule fields. It brings the dependent fields into line before
// storing, so the stored rule matches what the page then shows.
void TfrmDataGenerate::OnChange()
{
    if (FChanging)
        return;
    if (chkStrFull->isChecked())
        txtStrDigit->clear();
    applyStringPageRules();
    StoreColumnRule();
}

// Reacts to the user's choice alone, since activated is not raised by setCurrentIndex. That is why
// FChanging needs no test here, though StoreColumnRule still makes one.
void TfrmDataGenerate::cmbStrTypeSelect()
{
    if (chkStrFull->isChecked())
        txtStrDigit->clear();
    applyStringPageRules();
    StoreColumnRule();
}

void TfrmDataGenerate::txtStrDigitChange()
{
    // A maximum of zero digits would leave nothing to generate, so it is treated as not given. The
    // whole text is compared, so 10 is not affected.
    if (txtStrDigit->text() == u"0"_s)
        txtStrDigit->clear();
}

void TfrmDataGenerate::txtStrDigitExit()
{
    StoreColumnRule();
}

void TfrmDataGenerate::txtNullChange()
{
    // The spin box does the limiting: a typed 250 becomes 100, and its valueChanged handler stores
    // that.
    updNull->setValue(txtNull->text().trimmed().toInt());
    // Still needed when the number did not change and no signal came. With the ratio at 5, typing
    // 05 leaves the value at 5, and this line turns the text back into 5.
    txtNull->setText(QString::number(updNull->value()));
}

void TfrmDataGenerate::grdInSetEditText(int ARow)
{
    // Typing into the last row adds a new one below it, so a blank row stays available. Editing an
    // earlier row adds none.
    if (ARow == grdIn->RowCount() - 1 && !grdIn->Cells(0, ARow).isEmpty())
        grdIn->SetRowCount(grdIn->RowCount() + 1);
    StoreColumnRule();
}

// ---- Check, run and test

bool TfrmDataGenerate::InputCheck()
{
    TDBConnection &conn = FOwner->dbsMain;
    // Tells whether PostgreSQL accepts a fixed value. The entered lines become the select list of
    // a statement that is only planned, so a syntax error or an unknown name shows up before the
    // run.
    const TFixedValueTest fixedValueRuns = [&conn](const QStringList &Lines) {
        // Tried inside a unit of its own, which never ends a transaction of the user's;
        // planned, not run: a nextval() run here would use up a value of the sequence.
        conn.StartTransaction();
        bool ok = true;
        try {
            conn.ExecSQL(u"EXPLAIN SELECT "_s + Lines.join(u'\n'));
        } catch (const std::exception &) {
            ok = false;
        }
        // Needed for both results. After a failed statement PostgreSQL refuses further ones until
        // a rollback, and after a good one there is nothing to keep.
        conn.Rollback();
        return ok;
    };
    const TInputError error = CheckGeneratorInput(Settings(), ColParams, FKeys, fixedValueRuns);
    if (!error.Failed())
        return true;
    ShowMessageBox(error.Message, 48);
    // The order of these steps matters. A control on a hidden tab cannot take the focus, and
    // selecting the column is what brings up the rule page with its fields; the focus therefore
    // comes last.
    pagGenerate->setCurrentWidget(tabOption);
    if (error.Column >= 0)
        for (int i = 0; i < lstColumn->topLevelItemCount(); ++i)
            if (EntryOf(lstColumn->topLevelItem(i)) == error.Column)
                lstColumn->setCurrentItem(lstColumn->topLevelItem(i));
    // The check names a control by its object name. One that is not found or not on screen is
    // passed over, and the message alone has to do.
    if (!error.Control.isEmpty())
        if (auto *w = findChild<QWidget *>(error.Control); w && w->isVisible())
            w->setFocus();
    return false;
}

void TfrmDataGenerate::btnExecClick()
{
    // Clicking a tool bar button need not move the focus, and the digit field is stored when it is
    // left. The active field is therefore finished off first, or the check and the run could use
    // its old value.
    ExitActiveControl();
    if (!InputCheck())
        return;
    const bool update = rdoUpdate->isChecked();
    // Sequences start again for every parent row: a key made of them repeats its values,
    // and every parent after the first gets few rows or none. Said before, not found after.
    if (rdoMaster->isChecked()) {
        // With three children for each parent and a sequence from 1 in steps of 1, the first
        // parent gets 1, 2, 3 and so does the second. On a unique column the second set is
        // refused. The question has No as its default button.
        const QStringList repeating = RepeatingKeyColumns(ColParams, FKeys);
        if (!repeating.isEmpty()
            && ShowMessageBox(u"親テーブル値を使う生成では、連番は親の行ごとに開始値から振り直されます。\r\n"
                              u"一意の列 %1 に同じ値が繰り返し作られるため、親の行が2行以上あると"
                              u"一意制約に反する行は登録されません。\r\n"
                              u"このまま実行しますか？"_s.arg(repeating.join(u", "_s)),
                              MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
                   != IDYES)
            return;
    }
    if (ShowMessageBox(update ? u"データを更新します。よろしいですか？"_s : u"データを生成します。よろしいですか？"_s, 36) == IDNO)
        return;
    // Saved before the run, so the settings can be loaded again next time even if the run fails or
    // is stopped.
    SaveGeneratorSettings();
    pagGenerate->setCurrentWidget(tabLog);
    // The log and the test rows share this tab, and an earlier test may have left the log hidden.
    txtLog->show();
    fraData->hide();
    txtLog->Lines()->Clear();

    TDataGenerator generator(FOwner->dbsMain, ColParams, FKeys, Settings(), FSchema, FTable);
    generator.CommitEvery = Option.DataGenCommit;
    generator.TemplateFolder = DataDir + ktdir::DataGen;
    TDataGenHooks hooks;
    hooks.Log = [this](const QString &Line) { txtLog->Lines()->Add(Line); };
    hooks.EscapePressed = [] { return IsEscapePressed(); };
    // IgnoreLater is tied to the check box in the message, so one answer can cover the errors that
    // follow. The error text itself is not used here.
    hooks.AskContinue = [update](const QString &, bool &IgnoreLater) {
        return ShowCheckMessageBox(update ? u"データ更新中にエラーが発生しました。\r\n処理を継続しますか？"_s
                                          : u"データ生成中にエラーが発生しました。\r\n処理を継続しますか？"_s,
                                   52, {{u"以降のエラーを無視する"_s, &IgnoreLater}}) == IDYES;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors form a stack, so the wait cursor has to be taken off exactly once. The
    // guard covers leaving by any other way; where the cursor is restored by hand, the guard is
    // dismissed first.
    auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    lblEscape->show();
    const auto ended = qScopeGuard([this] { lblEscape->hide(); });
    try {
        const TDataGenOutcome outcome = generator.Run(hooks);
        // Hidden, and the cursor restored, before a message can open, so the user is not shown a
        // wait cursor or told to press a key that no longer stops anything.
        lblEscape->hide();
        restore.dismiss();
        QApplication::restoreOverrideCursor();
        if (outcome == TDataGenOutcome::WhereFailed)
            ShowMessageBox(u"エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。"_s, 16);
    } catch (...) {
        // The click handler is already wrapped in guard, but that would report the error only
        // after this method had been left. Catching it here puts the normal cursor back before the
        // message and still shows it from within the handler.
        restore.dismiss();
        QApplication::restoreOverrideCursor();
        ShowCurrentException();
    }
}

void TfrmDataGenerate::btnTestClick()
{
    // Writes the current fields into the rule first, which includes a digit field that has not
    // been left yet.
    StoreColumnRule();
    if (!InputCheck())
        return;
    if (ShowMessageBox(u"データ生成のテストを行い、生成されるデータを表示します。\r\n(実際にテーブルにはデータは生成されません。)よろしいですか？"_s,
                       36) == IDNO)
        return;
    SaveGeneratorSettings();
    // The reverse of a run: the grid takes the log's place on the shared tab. The tab is not
    // opened until there are rows to show.
    txtLog->hide();
    fraData->show();
    TDataGenerator generator(FOwner->dbsMain, ColParams, FKeys, Settings(), FSchema, FTable);
    generator.TemplateFolder = DataDir + ktdir::DataGen;
    TDataGenHooks hooks;
    // Escape is the one hook set here. A test writes no log, and CommitEvery is not set for it
    // either.
    hooks.EscapePressed = [] { return IsEscapePressed(); };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const QString scratch = TDataGenerator::ScratchName(FTable, QDateTime::currentDateTime());
    lblEscape->show();
    const auto ended = qScopeGuard([this] { lblEscape->hide(); });
    try {
        // Test calls this back with the name of the filled copy. The grid must be done with that
        // copy before the function returns.
        generator.Test(hooks, [this](const QString &Scratch) {
            fraData->SetSQL(u"SELECT * FROM "_s + Scratch);
            fraData->SetGridsReadOnly(true);
            fraData->Prepare();
            fraData->Open();
            // Every row is read while the copy still exists.
            fraData->qryData->FetchAll();
            // Reached after all rows have been read. If the query fails, the options stay in view
            // behind the message.
            pagGenerate->setCurrentWidget(tabLog);
        }, scratch);
    } catch (...) {
        restore.dismiss();
        QApplication::restoreOverrideCursor();
        ShowCurrentException();
    }
}

void TfrmDataGenerate::btnExitClick()
{
    // ShowWindow does not look at the result, so closing with this button and closing the window
    // itself both go on to save the layout.
    SetModalResult(2);
    close();
}
