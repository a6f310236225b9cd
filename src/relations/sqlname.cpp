// Exact names for the editors' SQL builders.
#include "relations/sqlname.h"

#include "controls/ktstdctl.h"
#include "core/ktsub.h"

QString ExactName(const QString &Text, bool FromServer)
{
    return FromServer ? Text : UnquoteIdent(Text);
}

QString CatalogSchemaPrefix(TSourceMode Mode, int Owner, const QString &Schema, const QString &OtherSchema)
{
    // Whether a prefix is written at all is the option's rule, kept in one place.
    if (SchemaPrefixText(Mode, Owner, Schema, OtherSchema).isEmpty())
        return QString();
    return QuoteCatalogName(Schema) + QLatin1Char('.');
}

QString BoxExactName(const TktComboBox *Box)
{
    const QString text = Box->currentText();
    if (text == Box->SaveValue || Box->findText(text) >= 0)
        return text;
    return UnquoteIdent(text.trimmed());
}
