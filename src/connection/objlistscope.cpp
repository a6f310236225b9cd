// What a tree node lists, and the find box's pattern and history.
#include "connection/objlistscope.h"

#include "connection/objtree.h"

// Translates the selected tree node and the find box into what the list should read.
// ObjectListScope settles kind and schemas from the node's level, ObjectListRequest turns that
// scope into the request for the statement builder, and FindPattern and FindHistory serve the find
// box. Listed stays false until a level has been handled to its end, so a hidden or deeper level
// lists nothing.
TObjectListScope ObjectListScope(int Level, const QString &NodeText, const QString &ParentText,
                                 bool SchemaThenKind, int Disp, const QString &LoginSchema,
                                 bool ShowLevel0, bool ShowLevel1)
{
    TObjectListScope scope;
    const auto schemaOfFilter = [&] {
        // Only tdLogin narrows the scope here; the configured schemas still count as all schemas
        // until ObjectListRequest applies them.
        scope.AllSchemas = Disp != tdLogin;
        scope.Schema = scope.AllSchemas ? QString() : LoginSchema;
    };
    switch (Level) {
    case 0:
        if (!ShowLevel0)
            return scope;
        scope.Kind = QStringLiteral("%");
        schemaOfFilter();
        break;
    case 1:
        if (!ShowLevel1)
            return scope;
        if (SchemaThenKind) {
            scope.Kind = QStringLiteral("%");
            scope.AllSchemas = false;
            scope.Schema = NodeText;
        } else {
            scope.Kind = NodeText;
            schemaOfFilter();
        }
        break;
    case 2:
        scope.Kind = SchemaThenKind ? NodeText : ParentText;
        scope.AllSchemas = false;
        scope.Schema = SchemaThenKind ? ParentText : NodeText;
        break;
    default:
        return scope;
    }
    scope.Listed = true;
    return scope;
}

TObjectListRequest ObjectListRequest(const TObjectListScope &Scope, int Disp, const QStringList &Configured)
{
    TObjectListRequest request;
    request.Kind = Scope.Kind;
    if (Scope.AllSchemas) {
        if (Disp == tdConfigured && !Configured.isEmpty())
            request.SchemaList = Configured;
    } else {
        request.AllSchemas = false;
        request.Schema = Scope.Schema;
        // The tree shows every temporary schema under these two names.
        request.SchemaPrefix = Scope.Schema == QLatin1String("pg_temp") || Scope.Schema == QLatin1String("pg_toast_temp");
    }
    return request;
}

QString FindPattern(const QString &Text, bool FindAuto)
{
    const QString text = Text.trimmed();
    // An empty text becomes "%%", which still matches any name, while "a%" stays as typed.
    if (FindAuto && !text.contains(u'%'))
        return QLatin1Char('%') + text + QLatin1Char('%');
    return text;
}

QStringList FindHistory(QStringList Items, const QString &Text)
{
    // Removing the text first moves a repeated search to the top: b applied to a, b gives b, a.
    Items.removeAll(Text);
    Items.prepend(Text);
    return Items;
}
