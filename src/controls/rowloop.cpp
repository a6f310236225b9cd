// Walks over selected list rows.
#include "controls/rowloop.h"

#include "controls/selectedrows.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/looptally.h"

#include <QMap>
#include <QScopeGuard>
#include <QTreeWidget>

#include <numeric>

// Returns the index at which Esc was seen, which is also the number of rows handed to Work: Esc
// before the third of five rows gives 2. Rows for which Work said false count as taken too, so the
// result tells a stop from a full walk, not how many succeeded.
qsizetype ForSelectedRows(TSelectedRows &Rows, const std::function<bool(QTreeWidgetItem *Item)> &Work)
{
    TDeselectBatch batch(Rows);
    // Runs on the full walk, on Esc and when Work throws. The batch does not flush on destruction,
    // so without this the last done rows would stay selected.
    const auto done = qScopeGuard([&batch] {
        batch.Flush();
        if (frmMain)
            frmMain->SetDefMessage();
    });
    for (qsizetype i = 0; i < Rows.size(); ++i) {
        if (batch.Due())
            batch.Flush();
        if (IsEscapePressed())
            return i;
        // Null once the list no longer shows the row; the work still goes on with the copy.
        if (QTreeWidgetItem *shown = Rows.Listed(i))
            Rows.List()->scrollToItem(shown);
        if (frmMain)
            frmMain->SetLoopMessage(int(i + 1), int(Rows.size()));
        if (Work(Rows.at(i)))
            batch.Done(i);
    }
    return Rows.size();
}

void OpenSelectedRows(TSelectedRows &Rows, const std::function<bool(QTreeWidgetItem *Item)> &Open)
{
    TLoopTally tally(Rows.size());
    const QTreeWidgetItem *current = nullptr;
    try {
        // An error other than ENotAsChosen leaves the walk, so the first one ends the run and the
        // rows behind it are not opened.
        if (ForSelectedRows(Rows, [&](QTreeWidgetItem *item) {
                // Points to a copy owned by Rows, so it can still name the row after the walk has
                // been unwound.
                current = item;
                try {
                    if (!Open(item))
                        return false;
                } catch (const ENotAsChosen &e) {
                    // Caught inside the callback, so that the walk goes on to the next row.
                    tally.NotAsChosen(e);
                    return false;
                }
                tally.Done();
                return true;
            })
            < Rows.size())
            tally.Stop();
    } catch (const std::exception &e) {
        // The one row chosen shows its error as any single open does.
        if (Rows.size() == 1)
            throw;
        if (EndsLoop(e))
            tally.Stop();
        else
            tally.Failed(current ? current->text(0) : QString(), ExceptionMessage(e));
    }
    if (!tally.Complete())
        ShowMessageBox(tally.Text(OpenWords()), MB_ICONWARNING);
}

bool DropSelectedRows(TSelectedRows &Rows, const std::function<void(QTreeWidgetItem *Item)> &Drop)
{
    const auto done = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    const bool single = Rows.size() == 1;
    TLoopTally tally(Rows.size());
    // The last error of each row that failed, by its place among the chosen.
    QMap<qsizetype, QString> failed;
    // Holds indexes into Rows, at first all of them, later only those that failed. If row 0 fails
    // because row 1 depends on it, the passes are 0, 1, 2 and then 0 alone.
    QList<qsizetype> pass(Rows.size());
    std::iota(pass.begin(), pass.end(), qsizetype(0));
    for (bool ended = false; !ended;) {
        QList<qsizetype> failedNow;
        bool dropped = false;
        for (qsizetype k = 0; k < pass.size(); ++k) {
            if (IsEscapePressed()) {
                tally.Stop();
                ended = true;
                break;
            }
            const qsizetype i = pass.at(k);
            if (QTreeWidgetItem *shown = Rows.Listed(i))
                Rows.List()->scrollToItem(shown);
            if (frmMain)
                frmMain->SetLoopMessage(int(k + 1), int(pass.size()));
            try {
                Drop(Rows.at(i));
            } catch (const ENotAsChosen &e) {
                // Not the object chosen: passed over, named, and not tried again.
                failed.remove(i);
                tally.NotAsChosen(e);
                continue;
            } catch (const std::exception &e) {
                if (single) {
                    ShowException(e);
                    return false;
                }
                // A stop cancels the statement that waited: it ends the run whatever the
                // option says, and that row is not tried again.
                if (EndsLoop(e)) {
                    tally.Stop();
                    ended = true;
                    break;
                }
                // A later failure of the same row replaces its earlier message.
                failed.insert(i, ExceptionMessage(e));
                failedNow << i;
                if (!Option.DelErr) {
                    ended = true;
                    break;
                }
                continue;
            }
            // The row may have failed in an earlier pass; that error must not be reported now.
            failed.remove(i);
            tally.Done();
            // Takes the item out of the list but keeps the copy, so the remaining indexes stay
            // valid.
            Rows.Remove(i);
            dropped = true;
        }
        // What failed may go once its dependants have gone, as long as a pass drops something.
        if (failedNow.isEmpty() || !dropped)
            break;
        // Each new pass is shorter by at least the one row dropped, so the passes come to an end.
        pass = failedNow;
    }
    if (tally.Complete())
        return true;
    // Failures are tallied only here, since a later pass could still have dropped the row; the map
    // gives them in list order.
    for (auto f = failed.cbegin(); f != failed.cend(); ++f)
        tally.Failed(Rows.at(f.key())->text(0), f.value());
    ShowMessageBox(tally.Text(DropWords()),
                   MB_ICONWARNING);
    return false;
}

void ShowScriptOutputEnd(qsizetype Total, qsizetype Taken, const QStringList &Unwritten)
{
    QString text;
    // With Total 5 and Taken 3 the text says that 2 objects were not output; unwritten rows are
    // named in addition.
    if (Taken < Total)
        text = QStringLiteral("処理を中断しました。%1 個のオブジェクトは出力していません。\n").arg(Total - Taken);
    if (!Unwritten.isEmpty())
        text += QStringLiteral("次のオブジェクトのスクリプトは出力されませんでした。\n") + Unwritten.join(QLatin1Char('\n'));
    if (text.isEmpty())
        ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_OK | MB_ICONINFORMATION);
    else
        ShowMessageBox(text.trimmed(), MB_OK | MB_ICONWARNING);
}
