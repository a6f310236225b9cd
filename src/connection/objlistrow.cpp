// Catalog rows turned into item texts.
#include "connection/objlistrow.h"

#include "connection/objlisttrigger.h"
#include "core/ktcatalog.h"
#include "core/ktsub.h"
#include "platform/db/dberror.h"

#include <QLocale>

namespace {

// Turns a catalog row, given as texts, into the caption and sub-items of a list item.
// TObjectRowConverter::Convert walks the columns from the schema on, and the role of a column
// decides whether it is copied, reformatted, expanded, padded or dropped. Routine arguments take
// two steps, because their OIDs come before their modes: the OIDs reserve a sub-item that is
// filled after the walk. TTypeTable supplies the type names; the converter holds it by reference,
// so the table must outlive it.
QStringList Lines(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}

} // namespace

bool IsRoutine(TObjType Code)
{
    return Code == otProcedure || Code == otFunction || Code == otAggregate;
}

QString TTypeTable::signatureText(const QStringList &Oids, const QStringList &Modes, const QString &LoginSchema,
                                  bool Quoted) const
{
    QStringList types;
    // Oids and Modes run in parallel. Modes may be empty or shorter, and value(i) then gives an
    // empty mode for the types left over.
    for (qsizetype i = 0; i < Oids.size(); ++i) {
        if (!IsSignatureArgumentMode(Modes.value(i)))
            continue;
        const QString &oid = Oids[i];
        // If 23 is int4 in pg_catalog and 16400 is addr in schema app, with the login schema
        // public, the unquoted result is "int4,app.addr".
        const auto it = FTypes.constFind(oid);
        if (it == FTypes.constEnd())
            types << oid;   // a type created after the table was read
        else if (it->schema == QLatin1String("pg_catalog") || it->schema == LoginSchema)
            types << (Quoted ? QuoteCatalogName(it->name) : it->name);
        else
            types << (Quoted ? QuoteCatalogName(it->schema, it->name) : it->schema + QLatin1Char('.') + it->name);
    }
    return types.join(QLatin1Char(','));
}

QString TTypeTable::ArgumentText(const QStringList &Oids, const QStringList &Modes, const QString &LoginSchema) const
{
    return signatureText(Oids, Modes, LoginSchema, false);
}

QString TTypeTable::DropArgumentText(const QStringList &Oids, const QStringList &Modes,
                                     const QString &LoginSchema) const
{
    return signatureText(Oids, Modes, LoginSchema, true);
}

QString SizeKBText(const QString &Bytes)
{
    bool ok = false;
    qint64 bytes = Bytes.trimmed().toLongLong(&ok);
    // NULL arrives as an empty text and counts as 0 here. A readable value of 24576 bytes becomes
    // 24, padded with ten blanks to 12 characters.
    if (!ok)
        bytes = 0;
    // As "%12.0n" formats it, with the regional format read once: a list of ten
    // thousand tables asks for it ten thousand times.
    static const QLocale regional = QLocale::system();
    return regional.toString(double(bytes) / 1024, 'f', 0).rightJustified(12);
}

TObjectRowConverter::TObjectRowConverter(const TObjectListQuery &Query, const QString &LoginSchema,
                                         const TTypeTable &Types, TSequenceReader ReadSequence)
    : FRoles(Query.Roles),
      FOidColumn(Query.OidColumn),
      FLoginSchema(LoginSchema),
      FTypes(Types),
      FReadSequence(std::move(ReadSequence))
{
}

TObjectRow TObjectRowConverter::Convert(const QStringList &Values) const
{
    TObjectRow row;
    row.ImageIndex = ObjTypeFromName(Values.value(lpKind));
    if (FOidColumn >= 0)
        row.Oid = Values.value(FOidColumn).toLongLong();
    const bool routine = IsRoutine(row.ImageIndex);
    QStringList oids;
    qsizetype argumentColumn = -1;
    QStringList argumentModes;
    QStringList &sub = row.Texts;
    sub.reserve(Values.size() + SequenceValueCount);
    sub << Values.value(lpName);
    for (int pos = lpSchema; pos < Values.size(); ++pos) {
        const QString &text = Values[pos];
        switch (FRoles.value(pos, TObjectListRole::Text)) {
        case TObjectListRole::Text:
            sub << text;
            break;
        case TObjectListRole::Size:
            sub << SizeKBText(text);
            break;
        case TObjectListRole::ArgumentOids:
            if (!routine) {
                sub << text;
                break;
            }
            // Written once the modes (a later column) tell the arguments from the results.
            oids = Lines(text);
            argumentColumn = sub.size();
            sub << QString();
            break;
        case TObjectListRole::ArgumentModes: {
            if (!routine) {
                sub << text;
                break;
            }
            const QStringList modes = Lines(text);
            if (argumentColumn >= 0)
                argumentModes = modes;
            sub << FTypes.DropArgumentText(oids, modes, FLoginSchema);
            break;
        }
        case TObjectListRole::TriggerTiming:
            sub << TriggerTiming(text);
            break;
        case TObjectListRole::TriggerEvents:
            sub << TriggerEvents(text);
            break;
        case TObjectListRole::SequenceValues: {
            QStringList values;
            try {
                if (FReadSequence)
                    values = FReadSequence(Values.value(lpSchema), Values.value(lpName));
            } catch (const EDBError &) {
                values.clear();   // no rights to read it: the values stay empty
            }
            // Adds SequenceValueCount texts even when the reading failed or came back short, so
            // the columns behind them stay under their titles; the filler columns of the query add
            // nothing.
            for (int i = 0; i < SequenceValueCount; ++i)
                sub << values.value(i);
            break;
        }
        case TObjectListRole::SequenceFiller:
        case TObjectListRole::NotShown:
            break;
        case TObjectListRole::AfterOidGap:
            // This role is used where the OID column is not shown, which moves later texts one
            // sub-item to the left. The contract OID would land at 7; the blank before it brings
            // it back to 8, siOid.
            if (routine || row.ImageIndex == otType)
                sub << QString();
            sub << text;
            break;
        case TObjectListRole::AfterTableGap:
            // These kinds got no blank at the contract OID, so the table would land at sub-item
            // 10; the blank restores 11, siTable.
            if (row.ImageIndex == otTrigger || row.ImageIndex == otConstraint || row.ImageIndex == otRule)
                sub << QString();
            sub << text;
            break;
        }
    }
    if (argumentColumn >= 0)
        sub[argumentColumn] = FTypes.ArgumentText(oids, argumentModes, FLoginSchema);
    return row;
}
