// The table editor's list of constraints, indexes and triggers: its load, and opening,
// creating and dropping the sub-objects through their own editors.
#include "relations/ftable.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbquery.h"
#include "relations/tablesql.h"

#include <QScopeGuard>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// Lists a table's constraints, indexes and triggers in a tree and opens, creates or drops them
// from there. Loading makes three root nodes and hangs the query rows under them; each node
// carries its object code, definition and schema, which the menu actions read back to pick an
// editor or a DROP statement. A check constraint that arrives without its expression is marked
// pending, and FillCheckExpressions completes it later. Loading clears the whole tree, so a node
// pointer must not be kept across a load.
const char *const RootTexts[] = {"CONSTRAINT", "INDEX", "TRIGGER"};

// The node is made without a parent so that it can be put at a chosen place; from then on Root
// owns it. A negative Position appends, 0 puts the node first.
TktTreeNode *addNode(QTreeWidgetItem *Root, int Code, const TConstNode &Node, int Position = -1,
                     const QString &Definition = QString())
{
    auto *node = new TktTreeNode(static_cast<QTreeWidgetItem *>(nullptr));
    node->setText(0, Node.Name);
    node->setData(0, TfrmTable::ConstCodeRole, Code);
    node->setIcon(0, ObjectImage(Code));
    // The order matters to the readers of SubItems(): 0 is the kind, 1 the parameter, 2 the
    // schema. In the tree they show one column further right, so the kind is column 1.
    node->SetSubItems({Node.Kind, Node.Parameter, Node.Schema});
    node->setData(0, TfrmTable::ConstDefinitionRole, Definition);
    if (Position < 0)
        Root->addChild(node);
    else
        Root->insertChild(Position, node);
    return node;
}

} // namespace

// Rebuilds the tree from nothing. The old nodes are gone before the first query runs, so an
// exception from a query leaves a partly filled list, and callers outside a full load catch and
// show it.
void TfrmTable::LoadConstraintTree()
{
    lstConst->setUpdatesEnabled(false);
    // Runs on every way out, the early return for a new table and exceptions included; otherwise
    // the list would stay frozen and a query open.
    const auto resume = qScopeGuard([this] {
        for (TDBQuery *q : {qryConst, qryIndex, qryTrigger})
            q->Close();
        lstConst->setUpdatesEnabled(true);
    });
    lstConst->clear();
    QTreeWidgetItem *roots[3] = {};
    // The roots are made even for a new table. TableDef pairs top-level item i with
    // ConstRootCodes[i], so their number and order must stay the same as in that array.
    for (int i = 0; i < 3; ++i) {
        roots[i] = lstConst->AddChild(nullptr, QString::fromLatin1(RootTexts[i]));
        roots[i]->setData(0, TfrmTable::ConstCodeRole, ConstRootCodes[i]);
        roots[i]->setIcon(0, ObjectImage(ConstRootCodes[i]));
    }
    // Reset before the early return and the query, so that a table without a primary key does not
    // keep the key of the previous load.
    FPrimary.clear();
    FPrimaryName.clear();
    if (IsNew())
        return;
    const QString schema = cmbSchema->currentText();
    const QString name = txtName->text();
    // Read again alone, the list is the window's reading of these objects from now on.
    if (!FLoading && FLoadedSnapshot.Read && OwnerForm() && OwnerForm()->MainConnection()) {
        // Only these three kinds are replaced in the snapshot; the others keep what the full load
        // read. During a full load this step is skipped, because LoadTable has just taken the
        // snapshot.
        const QList<TSnapshotKind> listed{TSnapshotKind::Constraint, TSnapshotKind::Index, TSnapshotKind::Trigger};
        FLoadedSnapshot.Replace(listed, ReadTableSnapshot(*OwnerForm()->MainConnection(), schema, name, listed));
    }
    const auto bind = [&](TDBQuery *Query) {
        Query->Close();
        Query->ParamByName(u"SCHEMA"_s).SetAsString(schema);
        Query->ParamByName(u"TBLNAME"_s).SetAsString(name);
        Query->Open();
    };

    bind(qryConst);
    for (; !qryConst->Eof(); qryConst->Next()) {
        TConstNode node;
        const QString type = qryConst->Fields(tcoType)->AsString();
        const QString check = qryConst->Fields(tcoCheck)->AsString();
        // A check constraint's definition is put together from its expression and two flags; the
        // other types use the definition text the query returns.
        const QString definition = type == u"c" ? CheckDefinition(check, qryConst->Fields(tcoNoInherit)->AsBoolean(),
                                                                  qryConst->Fields(tcoValidated)->AsBoolean())
                                                : qryConst->Fields(tcoDefinition)->AsString();
        if (!ConstraintNode(qryConst->Fields(tcoName)->AsString(), type, definition, check,
                            qryConst->Fields(tcoSchema)->AsString(), node))
            continue;
        // The expression is not there yet: the node keeps the constraint's oid as its pending mark
        // and an empty definition until FillCheckExpressions reads it.
        if (type == u"c" && qryConst->Fields(tcoCheck)->IsNull()) {
            addNode(roots[0], otConstraint, node)->setData(0, ConstPendingRole, qryConst->Fields(tcoOid)->AsString());
            continue;
        }
        // The key columns come as one text with a name on each line, so a text of the two lines
        // "a" and "b" gives FPrimary two entries in that order.
        if (type == u"p") {
            // The primary key comes first, whatever its name.
            FPrimary = qryConst->Fields(tcoKeyColumns)->AsString().split(u'\n', Qt::SkipEmptyParts);
            FPrimaryName = node.Name;
            addNode(roots[0], otConstraint, node, 0, definition);
        } else {
            // TableDef passes this text on and also takes a non-empty value as the flag for a
            // self-reference.
            addNode(roots[0], otConstraint, node, -1, definition)
                ->setData(0, ConstSelfReferenceRole, qryConst->Fields(tcoSelfReference)->AsString());
        }
    }
    qryConst->Close();

    bind(qryIndex);
    for (; !qryIndex->Eof(); qryIndex->Next())
        addNode(roots[1], otIndex,
                IndexNode(qryIndex->Fields(tixSchema)->AsString(), qryIndex->Fields(tixName)->AsString(),
                          qryIndex->Fields(tixUnique)->AsBoolean(), qryIndex->Fields(tixExpression)->AsBoolean(),
                          qryIndex->Fields(tixColumns)->AsString(),
                          qryIndex->Fields(tixAttNames)->AsString().split(u'\n', Qt::SkipEmptyParts)));
    qryIndex->Close();

    // Field 1 is the name and field 0 the schema. The parameter stays empty, which keeps the
    // schema at sub-item 2, where opening and dropping look for it.
    bind(qryTrigger);
    for (; !qryTrigger->Eof(); qryTrigger->Next())
        addNode(roots[2], otTrigger,
                {qryTrigger->Fields(1)->AsString(), u"TRIGGER"_s, QString(), qryTrigger->Fields(0)->AsString()});
    qryTrigger->Close();

    for (QTreeWidgetItem *root : roots)
        root->setExpanded(true);
    // The kind column's first width is narrower than "NONUNIQUE INDEX" in most fonts: it grows to show each kind
    // whole, so an index's kind is never read from a cut text. A width the user gave it that is wider stays.
    const int margin = 2 * (lstConst->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lstConst) + 1);
    // Starting from the present width means the column can only grow: with a margin of 6 and a
    // widest text of 110, a width of 100 becomes 116, while 150 stays 150.
    int kindWidth = lstConst->columnWidth(1);
    for (QTreeWidgetItem *root : roots)
        for (int i = 0; i < root->childCount(); ++i)
            kindWidth = qMax(kindWidth, lstConst->fontMetrics().horizontalAdvance(root->child(i)->text(1)) + margin);
    lstConst->setColumnWidth(1, kindWidth);
    lstConst->scrollToTop();
}

// Reads the pending check expressions in a single query. With All false only nodes now visible in
// the list are completed; TableDef passes true because the DDL needs every definition.
void TfrmTable::FillCheckExpressions(bool All)
{
    if (lstConst->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *root = lstConst->topLevelItem(0);
    const QRect view = lstConst->viewport()->rect();
    // Keyed by oid, so the rows can be matched to their nodes in whatever order the server returns
    // them.
    QHash<QString, TktTreeNode *> pending;
    for (int i = 0; i < root->childCount(); ++i) {
        auto *node = static_cast<TktTreeNode *>(root->child(i));
        const QString oid = node->data(0, ConstPendingRole).toString();
        if (oid.isEmpty())
            continue;
        if (All || (root->isExpanded() && lstConst->visualItemRect(node).intersects(view)))
            pending.insert(oid, node);
    }
    if (pending.isEmpty())
        return;
    const rdata::WaitCursor wait;
    const auto close = qScopeGuard([this] { qryCheck->Close(); });
    qryCheck->Close();
    // The oids travel as one array literal: 101 and 102 become {101,102}.
    qryCheck->ParamByName(u"OIDS"_s).SetAsString(u"{"_s + pending.keys().join(u',') + u"}"_s);
    qryCheck->Open();
    for (; !qryCheck->Eof(); qryCheck->Next()) {
        TktTreeNode *node = pending.value(qryCheck->Fields(ckxOid)->AsString());
        if (!node)
            continue;
        const QString expression = qryCheck->Fields(ckxExpression)->AsString();
        node->SetSubItem(1, expression);
        node->setData(0, ConstDefinitionRole,
                      CheckDefinition(expression, qryCheck->Fields(ckxNoInherit)->AsBoolean(),
                                      qryCheck->Fields(ckxValidated)->AsBoolean()));
        // Without clearing the mark the same expression would be read again at each call. A
        // constraint for which no row comes back stays pending.
        node->setData(0, ConstPendingRole, QVariant());
    }
}

// Gives null for a root node, which has no parent, and for a current item that is not selected.
TktTreeNode *TfrmTable::SelectedSubObject() const
{
    QTreeWidgetItem *item = lstConst->currentItem();
    if (!item || !item->parent() || !item->isSelected())
        return nullptr;
    return static_cast<TktTreeNode *>(item);
}

// Reloads the list after a change on the server, except while this window is loading or is itself
// telling others. Errors are shown here and do not reach the caller.
void TfrmTable::ServerObjectsChanged()
{
    if (FTellingOthers || FLoading || IsNew())
        return;
    try {
        LoadConstraintTree();
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

void TfrmTable::popConstPopup()
{
    for (QAction *a : {mnuConstOpen, mnuConstDelete, mnuConstNew})
        a->setEnabled(false);
    mnuConstNew->setIcon(QIcon());
    QTreeWidgetItem *item = lstConst->currentItem();
    if (IsNew() || !item)
        return;
    // Opening and deleting need a real sub-object, while New also works on a root, since the roots
    // carry an object code too.
    const bool level1 = item->parent() != nullptr;
    mnuConstOpen->setEnabled(level1);
    mnuConstDelete->setEnabled(level1 && !ToastObjectOpen);
    mnuConstNew->setEnabled(!ToastObjectOpen);
    mnuConstNew->setIcon(item->icon(0));
}

void TfrmTable::mnuConstOpenClick()
{
    TktTreeNode *node = SelectedSubObject();
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!node || IsNew() || !owner)
        return;
    const int code = node->data(0, TfrmTable::ConstCodeRole).toInt();
    TObjectEditorArgs args;
    args.ObjectType = code;
    args.ObjectName = node->text(0);
    args.OpenMode = Option.OpenMode;
    // Indexes and triggers take the schema stored in their node; a constraint takes the table's
    // schema and opens in define mode whatever the option says.
    switch (code) {
    case otIndex:
        args.Schema = node->SubItems().value(2);
        break;
    case otTrigger:
        args.Schema = node->SubItems().value(2);
        args.TableName = txtName->text();
        break;
    default:
        args.Schema = cmbSchema->currentText();
        args.TableName = txtName->text();
        args.OpenMode = omDefine;
        break;
    }
    OpenSubObjectEditor(owner, args);
}

void TfrmTable::mnuConstNewClick()
{
    QTreeWidgetItem *item = lstConst->currentItem();
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!item || IsNew() || ToastObjectOpen || !owner)
        return;
    TObjectEditorArgs args;
    args.ObjectType = item->data(0, TfrmTable::ConstCodeRole).toInt();
    args.Schema = cmbSchema->currentText();
    args.OpenMode = omDefine;
    args.TableName = txtName->text();
    OpenSubObjectEditor(owner, args);
}

void TfrmTable::OpenSubObjectEditor(TfrmObject *Owner, const TObjectEditorArgs &Args)
{
    TEditorOpener opener = ObjectEditorOpener(Args.ObjectType);
    if (!opener) {
        ShowEditorNotAvailable(Args.ObjectType);
        return;
    }
    try {
        opener(Owner, Args);
    } catch (const EAbort &) {
        // An open window of the object was brought forward, or the editor has said why.
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

void TfrmTable::mnuConstDeleteClick()
{
    TktTreeNode *node = SelectedSubObject();
    if (!node || IsNew() || ToastObjectOpen)
        return;
    const QString name = node->text(0);
    const QString schema = cmbSchema->currentText();
    const QString table = txtName->text();
    QString question, statement, done;
    switch (node->data(0, TfrmTable::ConstCodeRole).toInt()) {
    case otIndex:
        question = u"インデックスを削除しますか？"_s;
        statement = DropIndexStatement(node->SubItems().value(2), name);
        done = u"インデックスが削除されました。"_s;
        break;
    case otTrigger:
        question = u"トリガーを削除しますか？"_s;
        statement = DropTriggerStatement(name, node->SubItems().value(2), table);
        done = u"トリガーが削除されました。"_s;
        break;
    default:
        question = u"制約を削除しますか？"_s;
        statement = DropConstraintStatement(schema, table, name);
        done = u"制約が削除されました。"_s;
        break;
    }
    // No is the default button, and any answer but Yes leaves the object alone.
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    if (node->data(0, TfrmTable::ConstCodeRole).toInt() == otConstraint)
        PKCol.clear();
    try {
        const rdata::WaitCursor wait;
        OwnerForm()->ExecuteSQL(statement);
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
    // The drop has already succeeded here, so a failed reload is reported on its own.
    try {
        LoadConstraintTree();
    } catch (const std::exception &e) {
        ShowException(e);
    }
}
