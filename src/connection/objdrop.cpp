// DROP statements of the object list's kinds.
#include "connection/objdrop.h"

#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

namespace {

// Builds the SQL statement that drops one object of the object list. The table kDropKinds gives
// each kind its keyword, the shape of its statement and whether CASCADE may follow; DropStatement
// finds the row through dropKind and fills the shape with quoted names. A kind without a row gives
// an empty string.
enum TDropForm {
    dfQualified,        // DROP <word> s.n
    dfWithArgs,         // DROP <word> s.n(args)
    dfOnTable,          // DROP <word> n ON s.t
    dfConstraint,       // ALTER TABLE s.t DROP CONSTRAINT n
};

struct TDropKind {
    TObjType Code;
    const char *Word;
    TDropForm Form;
    bool Cascade;
};

// A new kind needs a row here to be droppable. The last column takes effect only in the two forms
// that append CASCADE, dfQualified and dfWithArgs.
const TDropKind kDropKinds[] = {
    {otTable, "TABLE", dfQualified, true},
    {otIndex, "INDEX", dfQualified, false},
    {otView, "VIEW", dfQualified, false},
    {otProcedure, "PROCEDURE", dfWithArgs, true},
    {otFunction, "FUNCTION", dfWithArgs, true},
    {otPackage, "PACKAGE", dfQualified, true},
    {otType, "TYPE", dfQualified, true},
    {otTrigger, "TRIGGER", dfOnTable, false},
    {otSequence, "SEQUENCE", dfQualified, false},
    {otSynonym, "SYNONYM", dfQualified, false},
    {otMView, "MATERIALIZED VIEW", dfQualified, true},
    {otConstraint, "CONSTRAINT", dfConstraint, false},
    {otRule, "RULE", dfOnTable, false},
    {otAggregate, "AGGREGATE", dfWithArgs, true},
};

const TDropKind *dropKind(TObjType Code)
{
    for (const TDropKind &k : kDropKinds)
        if (k.Code == Code)
            return &k;
    return nullptr;
}

} // namespace

// Narrower than the table's Cascade column: routines, packages and aggregates accept the flag in
// DropStatement but are not offered the box. A kind added here needs true in that column, or the
// ticked box has no effect.
bool DropOffersCascade(TObjType Code)
{
    return Code == otTable || Code == otType || Code == otMView;
}

QString DropStatement(TObjType Code, const QString &Schema, const QString &Name, const QString &Table,
                      const QString &Args, bool Cascade, int DBVer, bool ForeignTable)
{
    const TDropKind *kind = dropKind(Code);
    if (!kind)
        return QString();
    const QString word = Code == otTable && ForeignTable ? QStringLiteral("FOREIGN TABLE") : QLatin1String(kind->Word);
    const QString cascade = Cascade && kind->Cascade ? QStringLiteral(" CASCADE") : QString();
    // Every name is a list item's: the object's exact name, even one that looks quoted.
    switch (kind->Form) {
    case dfQualified:
        return QStringLiteral("DROP ") + word + QLatin1Char(' ') + QuoteCatalogName(Schema, Name) + cascade;
    case dfWithArgs: {
        QString text = QStringLiteral("DROP ") + word + QLatin1Char(' ') + QuoteCatalogName(Schema, Name);
        // Empty Args still give "()", as in DROP FUNCTION s.f(). Only a procedure on a server
        // without the feature goes without parentheses: DROP PROCEDURE s.p.
        if (Code != otProcedure || ServerHas(TServerFeature::Procedures, DBVer))
            text += QLatin1Char('(') + (Code == otAggregate ? AggregateSignature(Args) : Args) + QLatin1Char(')');
        return text + cascade;
    }
    case dfOnTable:
        // The trigger or rule name stands without a schema; the schema qualifies the table, as in
        // DROP TRIGGER trg ON s.t.
        return QStringLiteral("DROP ") + word + QLatin1Char(' ') + QuoteCatalogName(Name) + QStringLiteral(" ON ")
               + QuoteCatalogName(Schema, Table);
    case dfConstraint:
        return QStringLiteral("ALTER TABLE ") + QuoteCatalogName(Schema, Table) + QStringLiteral(" DROP CONSTRAINT ")
               + QuoteCatalogName(Name);
    }
    return QString();
}
