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
    // Objects dropped, or dropped and made anew, since they were chosen are left out, as are
    // those whose definition is gone by the time it is read; the end names them.
    TfrmObject::TStillChosen still(&Owner, chosen);
    QStringList missing;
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
                if (still.Changed(item)) {
                    missing << ItemCaption(item);
                    return false;
                }
                const int code = ItemImageIndex(item);
                const QString schema = ItemSubItem(item, siSchema), name = item->text(0);
                // The index of a primary key or unique constraint is printed with its table.
                if (code == otIndex
                    && !Owner
                            .OpenSQL(QStringLiteral("SELECT CS.CONNAME FROM PG_CONSTRAINT CS LEFT JOIN PG_NAMESPACE NS ON "
                                                    "CS.CONNAMESPACE = NS.OID WHERE NS.NSPNAME = :OWNER AND CS.CONNAME = "
                                                    ":NAME AND CS.CONTYPE in ('p', 'u')"),
                                     {schema, name})
                            ->Eof())
                    return true;
                const bool routine = code == otFunction || code == otProcedure || code == otAggregate;
                const bool onTable = code == otTrigger || code == otRule || code == otConstraint;
                QBuffer stream;
                stream.open(QIODevice::ReadWrite);
                Owner.OutputScript(code, schema, name, stream, QString(), QString(),
                                   routine ? ItemSubItem(item, siOid).toLongLong() : -1,
                                   onTable ? ItemSubItem(item, siTable) : QString());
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
    if (!text.isEmpty())
        ShowMessageBox(text, MB_ICONWARNING);
}
