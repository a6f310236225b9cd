// Copy and paste of the object list's objects: a copy records the selection in the
// program's copy list; a paste asks each copied object's new name, writes its DDL under
// that name into the schema of the tree's node and runs it in the execution window.
#include "connection/fobject.h"

#include "connection/objeditors.h"
#include "connection/objlistitem.h"
#include "connection/objpaste.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QToolButton>

void TfrmObject::InstallObjectActions()
{
    const struct {
        TActionHandler TfrmObject::*Handler;
        void (TfrmObject::*Run)();
    } handlers[] = {
        {&TfrmObject::actCopyExecute, &TfrmObject::CopyObjects},
        {&TfrmObject::actPasteExecute, &TfrmObject::PasteObjects},
        {&TfrmObject::actDeleteExecute, &TfrmObject::DeleteObjects},
        {&TfrmObject::actScriptExecute, &TfrmObject::ScriptObjects},
    };
    actPrintExecute = [this](QObject *) {
        try {
            if (ObjectPrinter())
                ObjectPrinter()(*this);
        } catch (...) {
            ShowCurrentException();
        }
    };
    for (const auto &h : handlers)
        this->*h.Handler = [this, run = h.Run](QObject *) {
            // The user hears of an error here; a silent abort says nothing.
            try {
                (this->*run)();
            } catch (...) {
                ShowCurrentException();
            }
        };
}

std::function<void(TfrmObject &Owner)> &TfrmObject::ObjectPrinter()
{
    static std::function<void(TfrmObject &Owner)> printer;
    return printer;
}

void TfrmObject::CopyObjects()
{
    QList<TCopyObjectList> &list = CopyList();
    list.clear();
    QStringList names;
    bool incomplete = false;
    for (QTreeWidgetItem *item : SelectedItems()) {
        names << item->text(0);
        const TObjType code = ItemImageIndex(item);
        const QString schema = ItemSubItem(item, siSchema);
        if (!CanCopyObject(code, schema)) {
            incomplete = true;
            continue;
        }
        TCopyObjectList object;
        object.Schema = schema;
        object.ObjectName = item->text(0);
        object.ObjectType = code;
        if (code == otProcedure || code == otFunction || code == otAggregate)
            object.ObjectOID = ItemSubItem(item, siOid).toLongLong();
        if (code == otTrigger || code == otRule)
            object.ObjectTable = ItemSubItem(item, siTable);
        list.append(object);
    }
    if (incomplete)
        ShowMessageBox(CopyLeftOutText(), MB_ICONWARNING);
    QGuiApplication::clipboard()->setText(names.join(QStringLiteral("\r\n")));
}

QString TfrmObject::TreeNodeSchema() const
{
    const QTreeWidgetItem *node = lstTree->currentItem();
    if (!node || !node->parent())
        return {};
    const bool schemaFirst = btnTree1->isChecked();
    const bool schemaNode = schemaFirst ? !node->parent()->parent() : node->parent()->parent() != nullptr;
    if (schemaNode)
        return node->text(0);
    return schemaFirst ? node->parent()->text(0) : QString();
}

QString TfrmObject::PasteTargetSchema() const
{
    const QString schema = TreeNodeSchema();
    return schema.isEmpty() ? ConnectionParam(QStringLiteral("User_Name")) : schema;
}

void TfrmObject::PasteObjects()
{
    const QList<TCopyObjectList> objects = CopyList();
    if (objects.isEmpty())
        return;
    const TScriptOption saved = ScriptOption;
    const auto restore = qScopeGuard([saved] { ScriptOption = saved; });
    bool pasted = false;
    ScriptOption.Insert = false;
    ScriptOption.Owner = 0;
    for (const TCopyObjectList &object : objects) {
        TPasteNames names{object.Schema, object.ObjectName, PasteTargetSchema(), object.ObjectName};
        bool withIndexes = object.ObjectType == otTable, withData = object.ObjectType == otTable;
        TCheckList checks;
        if (object.ObjectType == otTable)
            checks = {{QStringLiteral("インデックスも含める"), &withIndexes},
                      {QStringLiteral("テーブルデータも含める"), &withData}};
        QString answer = names.N1;
        if (!ShowInputDialog(ApplicationTitle, QStringLiteral("新規オブジェクト名"), answer, checks, false))
            return;
        // Left as offered, the name is the copied object's own; changed, it is typed.
        names.N1 = EditedName(answer, object.ObjectName);
        ScriptOption.Index = withIndexes;

        QList<TIndexRename> renames;
        if (object.ObjectType == otTable && withIndexes) {
            QStringList indexes;
            {
                const auto close = qScopeGuard([this] { qryExec->Close(); });
                for (TDBQuery *q = OpenSQL(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = :SCHEMA "
                                                          "AND tablename = :TABLE ORDER BY indexname"),
                                           {names.S0, names.N0});
                     !q->Eof(); q->Next())
                    indexes << q->Fields(0)->AsString();
            }
            // Index names are unique in a schema: those of the target are offered only
            // when free there.
            QSet<QString> taken;
            {
                const auto close = qScopeGuard([this] { qryExec->Close(); });
                for (TDBQuery *q = OpenSQL(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON "
                                                          "n.oid = c.relnamespace WHERE n.nspname = :SCHEMA"),
                                           {names.S1});
                     !q->Eof(); q->Next())
                    taken.insert(q->Fields(0)->AsString());
            }
            taken.insert(names.N1);
            for (const QString &index : std::as_const(indexes)) {
                const QString offered = OfferedIndexName(index, names, taken);
                QString value = offered;
                if (!ShowInputDialog(ApplicationTitle, QStringLiteral("新規インデックス名"), value, {}, false))
                    return;
                renames.append({index, EditedName(value, offered)});
                taken.insert(renames.last().New);
            }
        }

        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        OutputScript(object.ObjectType, names.S0, names.N0, stream, names.S1, names.N1, object.ObjectOID,
                     object.ObjectTable);
        QStringList script = TextToLines(DecodeText(stream.data(), TTextEncoding::UTF16LE));
        // An object this database does not have (or a kind without an editor) is passed over.
        if (script.isEmpty())
            continue;
        script = PasteScript(script, object.ObjectType, names, renames, withData);
        try {
            if (!ShowDDLPreview(script, names.S1, names.N1))
                continue;
        } catch (...) {
            continue;
        }
        // One object's script is one unit: a statement that fails leaves nothing of
        // the object behind (a table without its rows, or without an index).
        try {
            RunScriptWindowUnit(this, script);
            pasted = true;
        } catch (...) {
            // The execution window has shown the error; the next object follows.
        }
    }
    if (frmMain)
        if (TktMDIChild *active = frmMain->ActiveMDIChild())
            active->WMKtReload();
    // Said last, after the list the reload refreshed, as an editor's 作成 says it.
    if (pasted && frmMain && dbsMain.Connected() && dbsMain.InTransaction())
        frmMain->stsMain->SetPanelText(2, TransactionCaption() + QStringLiteral(" ") + PendingDDLText());
}
