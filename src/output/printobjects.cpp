// Printing the definitions of the selected objects.
#include "output/printobjects.h"

#include "connection/fobject.h"
#include "connection/fobjectact.h"
#include "connection/objeditors.h"
#include "connection/objlistitem.h"
#include "connection/objlistpos.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/ktconst.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/looptally.h"
#include "output/printsource.h"
#include "platform/db/dbquery.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QSet>

void PrintSelectedObjects(TfrmObject &Owner)
{
    TfrmObject::TSelectedObjects chosen(&Owner);
    if (chosen.isEmpty())
        return;
    // Objects their names no longer name, before their definition is read or after (dropped,
    // made anew or moved since they were chosen), are left out, as are those whose definition
    // is gone by the time it is read; the end names them.
    QStringList missing, moved;
    // The objects begun: a stop while a read waits (Esc, the close question) leaves that
    // one unprinted and prints what went before.
    qsizetype taken = 0;
    try {
        BeginPrint();
        const auto end = qScopeGuard([] { EndPrint(); });
        taken = Owner.SelectionLoopUntilDone(
            chosen,
            [&](QTreeWidgetItem *item) {
                ++taken;
                const int code = ItemImageIndex(item);
                const QString schema = ItemSubItem(item, siSchema), name = item->text(0);
                // The index of a primary key or unique constraint is printed with its table: the
                // program's own read tells.
                if (code == otIndex) {
                    const TDBConnection::TOwnReads own(Owner.MainConnection());
                    if (!Owner
                             .OpenSQL(QStringLiteral("SELECT CS.CONNAME FROM PG_CONSTRAINT CS LEFT JOIN PG_NAMESPACE NS ON "
                                                     "CS.CONNAMESPACE = NS.OID WHERE NS.NSPNAME = :OWNER AND CS.CONNAME = "
                                                     ":NAME AND CS.CONTYPE in ('p', 'u')"),
                                      {schema, name})
                             ->Eof())
                        return true;
                }
                const bool routine = code == otFunction || code == otProcedure || code == otAggregate;
                const bool onTable = code == otTrigger || code == otRule || code == otConstraint;
                QBuffer stream;
                stream.open(QIODevice::ReadWrite);
                try {
                    Owner.ReadChosen(ItemChosenObject(item), [&] {
                        Owner.OutputScript(code, schema, name, stream, QString(), QString(),
                                           routine ? ItemSubItem(item, siOid).toLongLong() : -1,
                                           onTable ? ItemSubItem(item, siTable) : QString());
                    });
                } catch (const ENotAsChosen &e) {
                    if (e.Now.isEmpty())
                        missing << e.Name;
                    else
                        moved << e.Name + QStringLiteral(" → ") + e.Now;
                    return false;
                }
                if (stream.data().isEmpty() && ObjectEditorScripter(code)) {
                    missing << ItemCaption(item);
                    return false;
                }
                PrintSource(schema + u'.' + name, TextToLines(DecodeText(stream.data(), TTextEncoding::UTF16LE)), true);
                return true;
            },
            true);
    } catch (const std::exception &e) {
        if (!EndsLoop(e))
            throw;
        --taken;
    }
    QString text;
    if (taken < chosen.size())
        text = QStringLiteral("処理を中断しました。%1 個のオブジェクトは印刷していません。").arg(chosen.size() - taken);
    if (!missing.isEmpty())
        text += QStringLiteral("次のオブジェクトは選択した後に削除されたか作り直されていたため、印刷しませんでした。\r\n")
                + missing.join(QStringLiteral("\r\n"));
    if (!moved.isEmpty())
        text += (missing.isEmpty() ? QString() : QStringLiteral("\r\n\r\n"))
                + QStringLiteral("次のオブジェクトは選択した後に移動されたか名前が変更されていたため、印刷しませんでした。\r\n")
                + moved.join(QStringLiteral("\r\n"));
    if (!text.isEmpty())
        ShowMessageBox(text, MB_ICONWARNING);
}
