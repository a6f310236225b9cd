// Deleting the object list's selection: one confirmation, one DROP per object, passes
// that retry the failed objects as long as the previous pass dropped something, and a
// closing message that says what was dropped and what was not.
#include "connection/fobject.h"

#include "connection/objdrop.h"
#include "connection/objlistitem.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktcatalog.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dberror.h"

#include "platform/db/dbquery.h"

#include <QScopeGuard>
#include <QSet>

#include <exception>

void TfrmObject::DeleteObjects()
{
    const int selected = SelectedObjectCount();
    if (selected == 0)
        return;
    bool offerCascade = false;
    for (QTreeWidgetItem *item : SelectedItems())
        offerCascade = offerCascade || DropOffersCascade(ItemImageIndex(item));
    bool cascade = false;
    TCheckList checks;
    if (selected > 1)
        checks.append({QStringLiteral("削除時のエラーを無視する"), &Option.DelErr});
    if (offerCascade)
        checks.append({QStringLiteral("CASCADE オプション"), &cascade});
    if (ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks)
        != IDYES)
        return;

    // The list shows foreign tables among the tables: which of the selected ones are, read
    // once for the selection.
    QSet<QString> foreign;
    const auto tableKey = [](const QString &Schema, const QString &Name) { return Schema + QLatin1Char('\n') + Name; };
    {
        QStringList schemas, names;
        for (QTreeWidgetItem *item : SelectedItems())
            if (ItemImageIndex(item) == otTable) {
                schemas << ItemSubItem(item, siSchema);
                names << item->text(0);
            }
        if (!schemas.isEmpty()) {
            const auto close = qScopeGuard([this] { qryExec->Close(); });
            const QString sql = QStringLiteral(
                "SELECT N.nspname, C.relname FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])) "
                "AS S (nspname, relname) JOIN pg_namespace N ON N.nspname = S.nspname "
                "JOIN pg_class C ON C.relnamespace = N.oid AND C.relname = S.relname WHERE C.relkind = 'f'");
            for (TDBQuery *q = OpenSQL(sql, {TextArrayLiteral(schemas), TextArrayLiteral(names)});
                 !q->Eof(); q->Next())
                foreign.insert(tableKey(q->Fields(0)->AsString(), q->Fields(1)->AsString()));
        }
    }

    TSelectionWork work(this);
    int dropped = 0;
    QSet<QTreeWidgetItem *> failed;
    QString lastError;
    int n = selected, i = 0;
    for (int index = NextSelected(0); index >= 0 && !IsEscapePressed();) {
        QTreeWidgetItem *item = lstObject->topLevelItem(index);
        work.Show(item);
        if (frmMain)
            frmMain->SetLoopMessage(++i, n);
        const QString sql = DropStatement(ItemImageIndex(item), ItemSubItem(item, siSchema), item->text(0),
                                          ItemSubItem(item, siTable), ItemSubItem(item, siDropArgs), cascade, DBVer,
                                          ItemImageIndex(item) == otTable
                                              && foreign.contains(tableKey(ItemSubItem(item, siSchema), item->text(0))));
        std::exception_ptr error;
        try {
            // Inside the user's open transaction each DROP is a savepoint of its own: a
            // failed one does not doom the others, nor the user's work.
            RunOwnUnit([this, &sql] { ExecuteSQL(sql); });
        } catch (const EDBError &e) {
            error = std::current_exception();
            lastError = ExceptionMessage(e);
        }
        const bool ok = !error;
        // A list built anew while the statement waited took the selection with it.
        index = lstObject->indexOfTopLevelItem(item);
        if (index < 0) {
            dropped += ok ? 1 : 0;
            break;
        }
        if (ok) {
            failed.remove(item);
            ++dropped;
            delete item;
        } else {
            failed.insert(item);
            if (SelectedObjectCount() == 1 || !Option.DelErr) {
                if (selected == 1)
                    std::rethrow_exception(error);
                break;
            }
            ++index;
        }
        index = NextSelected(index);
        if (index < 0) {
            const int remaining = SelectedObjectCount();
            if (remaining > 0 && remaining != n) {
                // The last pass dropped something: what failed may go now that its
                // dependants are gone.
                n = remaining;
                i = 0;
                index = NextSelected(0);
            }
        }
    }
    if (failed.isEmpty()) {
        ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
        return;
    }
    ShowMessageBox(QString::number(dropped) + QStringLiteral(" 個のオブジェクトを削除しました。")
                       + QString::number(failed.size()) + QStringLiteral(" 個のオブジェクトは削除できませんでした。\r\n\r\n")
                       + lastError,
                   MB_ICONWARNING);
}
