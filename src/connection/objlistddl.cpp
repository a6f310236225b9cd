// Rename and index rebuild statements of the object list.
#include "connection/objlistddl.h"

#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

#include <algorithm>
#include <array>

namespace {

// The head of the rename statement of a kind that is renamed by its qualified name.
struct TRenameHead {
    TObjType Kind;
    const char *Head;
    bool WithArguments;
};

constexpr std::array<TRenameHead, 9> kQualifiedRenames{{
    {otTable, "ALTER TABLE ", false},
    // Two blanks after INDEX, as the statement has always been written.
    {otIndex, "ALTER INDEX  ", false},
    {otView, "ALTER VIEW ", false},
    {otProcedure, "ALTER PROCEDURE ", true},
    {otFunction, "ALTER FUNCTION ", true},
    {otType, "ALTER TYPE ", false},
    {otSequence, "ALTER SEQUENCE ", false},
    {otMView, "ALTER MATERIALIZED VIEW ", false},
    {otAggregate, "ALTER AGGREGATE ", true},
}};

constexpr std::array<TObjType, 11> kRenamable{otTable,   otIndex,    otView,  otProcedure, otFunction, otType,
                                              otTrigger, otSequence, otMView, otConstraint, otAggregate};

// A name from the catalog or a caption is the name itself, even one that looks quoted.
QString Q(const QString &Name)
{
    return QuoteCatalogName(Name);
}

} // namespace

bool CanRenameInPlace(TObjType Kind, const QString &Schema, const QString &LoginSchema, int DBVer)
{
    if (std::find(kRenamable.begin(), kRenamable.end(), Kind) == kRenamable.end())
        return false;
    if (Schema != LoginSchema)
        return false;
    return Kind != otConstraint || ServerHas(TServerFeature::RenameConstraint, DBVer);
}

QString RenameStatement(const TRenameTarget &T)
{
    const QString qualified = Q(T.Schema) + QStringLiteral(".") + Q(T.OldName);
    const QString to = QStringLiteral(" RENAME TO ") + Q(T.NewName);
    if (T.Kind == otTrigger)
        // The table is named with its schema: the session's search path need not lead
        // to the login schema, nor is a table of that name elsewhere the trigger's.
        return QStringLiteral("ALTER TRIGGER ") + Q(T.OldName) + QStringLiteral(" ON ") + Q(T.Schema)
               + QStringLiteral(".") + Q(T.TableName) + to;
    if (T.Kind == otConstraint)
        return QStringLiteral("ALTER TABLE ") + Q(T.Schema) + QStringLiteral(".") + Q(T.TableName)
               + QStringLiteral(" RENAME CONSTRAINT ") + Q(T.OldName) + QStringLiteral(" TO ") + Q(T.NewName);
    for (const TRenameHead &h : kQualifiedRenames) {
        if (h.Kind != T.Kind)
            continue;
        // Procedures before server 11 are Advanced Server's, named without arguments.
        const bool arguments =
            h.WithArguments && !(T.Kind == otProcedure && !ServerHas(TServerFeature::Procedures, T.DBVer));
        const QString signature = T.Kind == otAggregate ? AggregateSignature(T.Arguments) : T.Arguments;
        return QString::fromLatin1(h.Head) + qualified
               + (arguments ? QStringLiteral(" (") + signature + QStringLiteral(") ") : QString()) + to;
    }
    return QString();
}

QStringList ReindexLines(const QString &Schema, const QString &Name)
{
    return {QStringLiteral("REINDEX INDEX ") + Q(Schema) + QStringLiteral(".") + Q(Name), QStringLiteral(";")};
}
