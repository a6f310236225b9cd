// How the object editors put names into SQL. A name the server gave (a catalog row, the
// loaded value of a box, a list item) is the object's exact name and is written through
// QuoteCatalogName; a text the user typed may already be quoted and stands for the name
// UnquoteIdent gives (the same object QuoteIdent names). The SQL builders of the editors
// take exact names only, so that one rule quotes every name they write.
#pragma once

#include "core/ktforms.h"

#include <QString>

class TktComboBox;

// The exact name a box shows: the text itself while it is the server's (FromServer), else
// the name the typed text stands for.
QString ExactName(const QString &Text, bool FromServer);

// SchemaPrefixText's rule for an exact schema name: QuoteCatalogName(Schema) + "." or
// nothing, as the mode and the script option Owner decide.
QString CatalogSchemaPrefix(TSourceMode Mode, int Owner, const QString &Schema, const QString &OtherSchema);

// The exact name an editable pick box names: its text as the server gave it while that is
// the value loaded into the box or an item of its pick list (which the catalog filled),
// else the name the typed text (trimmed) stands for.
QString BoxExactName(const TktComboBox *Box);
