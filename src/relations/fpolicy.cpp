// The policy's DDL writer: the load of one policy and its CREATE POLICY text.
#include "relations/fpolicy.h"

#include "connection/fobject.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "editor/edtres.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/policyscript.h"

#include <QListWidget>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Gives the texts of the ticked items in list order; an empty list, or one without ticks, gives an
// empty QStringList.
QStringList checkedItems(const QListWidget *List)
{
    QStringList names;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            names << List->item(i)->text();
    return names;
}

} // namespace

// LoadPage takes its three query parameters from cmbSchema, cmbTableName and txtName, so the names
// put into these controls here decide which policy is read.
TfrmPolicy::TfrmPolicy(QObject *AOwner, const QString &Schema, const QString &ObjectName, const QString &TableName)
    : TfrmObjectEditor(AOwner, u"POLUCY"_s, false)
{
    SetObjType(otPolicy);
    tabDefine = Named(new QWidget, "tabDefine");
    auto *layout = new QVBoxLayout(tabDefine);
    cmbSchema = Named(new TktComboBox(tabDefine), "cmbSchema");
    cmbTableName = Named(new TktComboBox(tabDefine), "cmbTableName");
    txtName = Named(new TktStrEdit(tabDefine), "txtName");
    // An editable combo box takes any text from setCurrentText. A fixed one ignores a name missing
    // from its list, and nothing here fills the lists.
    for (TktComboBox *box : {cmbSchema, cmbTableName})
        box->setEditable(true);
    rdoAll = Named(new TktRadioButton(u"ALL"_s, tabDefine), "rdoAll");
    rdoSelect = Named(new TktRadioButton(u"SELECT"_s, tabDefine), "rdoSelect");
    rdoInsert = Named(new TktRadioButton(u"INSERT"_s, tabDefine), "rdoInsert");
    rdoUpdate = Named(new TktRadioButton(u"UPDATE"_s, tabDefine), "rdoUpdate");
    rdoDelete = Named(new TktRadioButton(u"DELETE"_s, tabDefine), "rdoDelete");
    lstUser = Named(new QListWidget(tabDefine), "lstUser");
    lstRole = Named(new QListWidget(tabDefine), "lstRole");
    txtSecurity = Named(new TktMemo(tabDefine), "txtSecurity");
    txtWithCheck = Named(new TktMemo(tabDefine), "txtWithCheck");
    txtSource = Named(new TktMemo(tabDefine), "txtSource");
    // The element type is spelled out because the controls are of different classes and the loop
    // needs one common pointer type.
    for (QWidget *w : std::initializer_list<QWidget *>{cmbSchema, cmbTableName, txtName, rdoAll, rdoSelect,
                                                        rdoInsert, rdoUpdate, rdoDelete, lstUser, lstRole,
                                                        txtSecurity, txtWithCheck, txtSource})
        layout->addWidget(w);
    pagObject->addTab(tabDefine, u"定義情報"_s);

    // The statement's text depends on the server version; without an owner form it is asked for
    // version 0.
    qryPolicy = NewQuery("qryPolicy", PolicyDefinitionSQL(OwnerForm() ? OwnerForm()->DBVer : 0));
    // Stays without SQL until fillRoles sets it, because that text depends on the role oids of the
    // policy just read.
    qryList = NewQuery("qryList", QString());
    BindQueries();
    cmbSchema->setCurrentText(Schema);
    cmbTableName->setCurrentText(TableName);
    txtName->setText(ObjectName);
    LoadFormLayout();
}

TfrmPolicy::~TfrmPolicy() = default;

void TfrmPolicy::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                           const QString &i_sTableName)
{
    // The editor is built for this one call and handed over to WriteScript, so nothing here keeps
    // a pointer to it.
    WriteScript(std::make_unique<TfrmPolicy>(AOwner, Schema, ObjectName, i_sTableName), Stream);
}

QString TfrmPolicy::CompileSchema() const
{
    return cmbSchema->currentText();
}

QString TfrmPolicy::CompileName() const
{
    return txtName->text();
}

// Turns the checked button back into its command word; ALL is the fallback when no button is
// checked.
QString TfrmPolicy::command() const
{
    const struct {
        const TktRadioButton *Button;
        const char *Word;
    } buttons[] = {{rdoAll, "ALL"}, {rdoSelect, "SELECT"}, {rdoInsert, "INSERT"}, {rdoUpdate, "UPDATE"},
                   {rdoDelete, "DELETE"}};
    for (const auto &b : buttons)
        if (b.Button->isChecked())
            return QString::fromLatin1(b.Word);
    return u"ALL"_s;
}

// Must run before the expressions are loaded: it sets the read-only state by which LoadPage and
// GetSourceCreate decide whether a USING or WITH CHECK text belongs to the policy.
void TfrmPolicy::checkCommand(const QString &Command)
{
    // The comparison is with the button's caption, so Command has to be spelled exactly like one
    // of the five captions, in capitals.
    for (TktRadioButton *b : {rdoAll, rdoSelect, rdoInsert, rdoUpdate, rdoDelete})
        b->setChecked(b->text() == Command);
    const auto editable = [](TktMemo *Editor, bool On) {
        Editor->SetReadOnly(!On);
        Editor->SetColor(On ? clWindow : clBtnFace);
        // An expression the command cannot have is also emptied, so no text of an earlier load
        // stays visible in a locked editor.
        if (!On)
            Editor->SetText(QString());
    };
    // In PostgreSQL an INSERT policy has no USING expression, and a SELECT or DELETE policy has no
    // WITH CHECK expression.
    editable(txtSecurity, PolicyTakesUsing(Command));
    editable(txtWithCheck, PolicyTakesWithCheck(Command));
}

// Rebuilds both lists from one query whose columns are, in order, the role name, whether the
// policy applies to it, and the word USER for those that go into lstUser.
void TfrmPolicy::fillRoles(const QString &RoleOids)
{
    lstUser->clear();
    lstRole->clear();
    // The query is reused on each load, so it is closed before its SQL is replaced.
    qryList->Close();
    qryList->SetSQL(PolicyRolesSQL(RoleOids));
    qryList->Open();
    const QString me = OwnerForm() ? OwnerForm()->ConnectionParam(u"User_Name"_s) : QString();
    for (; !qryList->Eof(); qryList->Next()) {
        const QString name = qryList->Fields(0)->AsString();
        const bool user = qryList->Fields(2)->AsString() == u"USER"_s;
        auto *item = new QListWidgetItem(name, user ? lstUser : lstRole);
        item->setData(Qt::UserRole, user ? (name == me ? 3 : 2) : 68);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(qryList->Fields(1)->AsBoolean() ? Qt::Checked : Qt::Unchecked);
    }
    qryList->Close();
}

// Reads the policy row into the controls and fields, then writes the source text from them. The
// order matters, since each later step reads what an earlier one set.
void TfrmPolicy::LoadPage(int Index)
{
    Q_UNUSED(Index);
    // Closes both queries on every way out, also when a read throws halfway.
    const auto done = qScopeGuard([this] {
        qryPolicy->Close();
        qryList->Close();
    });
    txtSecurity->SetText(QString());
    txtWithCheck->SetText(QString());
    qryPolicy->Close();
    qryPolicy->ParamByName(u"OWNER"_s).SetAsString(cmbSchema->currentText());
    qryPolicy->ParamByName(u"TBLNM"_s).SetAsString(cmbTableName->currentText());
    qryPolicy->ParamByName(u"POLNM"_s).SetAsString(txtName->text());
    qryPolicy->Open();
    // The lines below read the row without another check, so they rely on DefinitionNotFound not
    // returning.
    if (qryPolicy->Eof())
        DefinitionNotFound();
    checkCommand(PolicyCommandWord(qryPolicy->Fields(pdcCommand)->AsString()));
    const QString roles = qryPolicy->Fields(pdcRoles)->AsString();
    FPublic = PolicyForPublic(roles);
    FRestrictive = !qryPolicy->Fields(pdcPermissive)->AsBoolean();
    // Both expressions are kept in locals because qryPolicy is closed before the editors are
    // filled.
    const QString qual = qryPolicy->Fields(pdcQual)->AsString();
    const QString withCheck = qryPolicy->Fields(pdcWithCheck)->AsString();
    // A missing comment stays a null string, which keeps it apart from an empty one.
    FComment = qryPolicy->Fields(pdcComment)->IsNull() ? QString() : qryPolicy->Fields(pdcComment)->AsString();
    qryPolicy->Close();
    fillRoles(roles);
    // Only an editor that checkCommand left writable gets its expression; the other one stays
    // empty.
    if (!txtSecurity->ReadOnly())
        txtSecurity->SetText(qual);
    if (!txtWithCheck->ReadOnly())
        txtWithCheck->SetText(withCheck);
    // Comes last because GetSourceCreate reads the controls, the ticked roles and the fields set
    // above.
    txtSource->SetText(LinesToText(GetSourceCreate()));
}

// Collects the policy from the controls, plus FRestrictive, FPublic and FComment, which have no
// control, and leaves the wording to PolicyCreateLines.
QStringList TfrmPolicy::GetSourceCreate()
{
    TPolicyCreate c;
    c.Schema = cmbSchema->currentText();
    c.Table = cmbTableName->currentText();
    c.Name = txtName->text();
    c.Restrictive = FRestrictive;
    c.Command = command();
    c.Public = FPublic;
    // Users come before the other roles, each group in the order of its list: a and b ticked in
    // lstUser and c in lstRole give a, b, c.
    c.Roles = checkedItems(lstUser) + checkedItems(lstRole);
    // A read-only editor means that the command has no such clause, so c.Using keeps its default.
    if (!txtSecurity->ReadOnly())
        c.Using = TextToLines(txtSecurity->GetText());
    if (!txtWithCheck->ReadOnly())
        c.WithCheck = TextToLines(txtWithCheck->GetText());
    c.Comment = FComment;
    return PolicyCreateLines(c);
}
