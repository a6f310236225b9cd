// Deleting the object list's selection: one confirmation, one DROP per object, passes
// that retry the failed objects as long as the previous pass dropped something, and a
// closing message that says what was dropped and what was not.
#include "connection/fobject.h"

#include "connection/fobjectact.h"
#include "connection/objdrop.h"
#include "connection/objlistitem.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktcatalog.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/looptally.h"
#include "platform/db/dberror.h"

#include "platform/db/dbquery.h"

#include <QMap>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <exception>

namespace {

// How many DROPs go in one exchange at most: one wait for them all, yet a run that a stop
// ends has done what it had done, and the list follows soon.
constexpr qsizetype kDropsAtOnce = 16;

} // namespace


void TfrmObject::DeleteObjects()
{
    // The objects the user chose when asked: the list may be read again while the question
    // or a statement waits, and the drops work from these copies.
    TSelectedObjects chosen(this);
    const qsizetype selected = chosen.size();
    if (selected == 0)
        return;
    bool offerCascade = false;
    for (const QTreeWidgetItem *item : chosen.Items())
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
        for (const QTreeWidgetItem *item : chosen.Items())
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
    TLoopTally tally(selected);
    // The last error of each object that failed, by its place among the chosen.
    QMap<qsizetype, QString> failed;
    // A pass goes over the objects not dropped yet, in list order; the next pass retries
    // those that failed, as long as the pass before dropped something.
    QList<qsizetype> pass;
    for (qsizetype i = 0; i < selected; ++i)
        pass << i;
    bool ended = false;
    while (!pass.isEmpty() && !ended) {
        QList<qsizetype> failedNow;
        bool dropped = false;
        for (qsizetype k = 0; k < pass.size();) {
            if (IsEscapePressed()) {
                tally.Stop();
                ended = true;
                break;
            }
            // Each DROP goes with the checks that it reaches the object chosen and no other,
            // whatever another session did since, also in a pass that tries it again: an
            // object dropped, made anew or moved is passed over and named. Several go in one
            // exchange, each committed on its own, where the session is outside a transaction;
            // inside the user's open transaction each DROP is a savepoint of its own: a failed
            // one does not doom the others, nor the user's work.
            const qsizetype count = std::min(kDropsAtOnce, pass.size() - k);
            QList<TChosenObject> objects;
            QStringList statements;
            for (qsizetype i = k; i < k + count; ++i) {
                const QTreeWidgetItem *item = chosen.at(pass.at(i));
                const TObjType code = ItemImageIndex(item);
                const QString schema = ItemSubItem(item, siSchema), name = item->text(0);
                objects << ItemChosenObject(item);
                statements << DropStatement(code, schema, name, ItemSubItem(item, siTable), ItemSubItem(item, siDropArgs),
                                            cascade, DBVer, code == otTable && foreign.contains(tableKey(schema, name)));
            }
            work.Show(chosen, pass.at(k));
            if (frmMain)
                frmMain->SetLoopMessage(int(k + 1), int(pass.size()));
            std::exception_ptr failure;
            const qsizetype done = RunOnChosenRun(objects, statements, TChosenEffect::Drops, failure);
            for (qsizetype i = k; i < k + done; ++i) {
                failed.remove(pass.at(i));
                tally.Done();
                chosen.Remove(pass.at(i));
                dropped = true;
            }
            k += done;
            if (!failure)
                continue;
            const qsizetype index = pass.at(k++);
            try {
                std::rethrow_exception(failure);
            } catch (const ENotAsChosen &e) {
                failed.remove(index);
                tally.NotAsChosen(e);
            } catch (const EDBError &e) {
                if (pass.size() == 1 && selected == 1)
                    throw;
                failed.insert(index, ExceptionMessage(e));
                failedNow << index;
                // A stop cancels the DROP that waited: the user's stop, whatever the box
                // says about errors, and never tried again. Without the box the first
                // failure ends the run; the failed object stays selected.
                if (EndsLoop(e) || !Option.DelErr) {
                    if (EndsLoop(e)) {
                        failed.remove(index);
                        tally.Stop();
                    }
                    ended = true;
                    break;
                }
            }
        }
        if (ended || !dropped)
            break;
        // The last pass dropped something: what failed may go now that its dependants
        // are gone.
        pass = failedNow;
    }
    if (tally.Complete()) {
        ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
        return;
    }
    for (auto f = failed.cbegin(); f != failed.cend(); ++f)
        tally.Failed(ItemCaption(chosen.at(f.key())), f.value());
    ShowMessageBox(tally.Text(DropWords()),
                   MB_ICONWARNING);
}
