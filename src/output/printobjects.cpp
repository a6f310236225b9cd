// Printing the definitions of the selected objects.
#include "output/printobjects.h"

#include "connection/fobject.h"
#include "connection/objlistitem.h"
#include "connection/objlistpos.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/ktconst.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "output/printsource.h"
#include "platform/db/dbquery.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QScopeGuard>

void PrintSelectedObjects(TfrmObject &Owner)
{
    TfrmObject::TSelectedObjects chosen(&Owner);
    if (chosen.isEmpty())
        return;
    BeginPrint();
    const auto end = qScopeGuard([] { EndPrint(); });
    Owner.SelectionLoop(
        chosen,
        [&Owner](QTreeWidgetItem *item) {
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
                return;
            const bool routine = code == otFunction || code == otProcedure || code == otAggregate;
            const bool onTable = code == otTrigger || code == otRule || code == otConstraint;
            QBuffer stream;
            stream.open(QIODevice::ReadWrite);
            Owner.OutputScript(code, schema, name, stream, QString(), QString(),
                               routine ? ItemSubItem(item, siOid).toLongLong() : -1,
                               onTable ? ItemSubItem(item, siTable) : QString());
            PrintSource(schema + u'.' + name, TextToLines(DecodeText(stream.data(), TTextEncoding::UTF16LE)), true);
        },
        true);
}
