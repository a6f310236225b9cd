// Script output of the object list's selection: each object's DDL from its editor and
// its GRANT statements, into one file or a file per object in folders by schema and
// kind, as the script output options say; and the grant statements themselves.
#include "connection/fobject.h"

#include "connection/catalogtext.h"
#include "connection/fobjectact.h"
#include "connection/objeditors.h"
#include "connection/objgrant.h"
#include "connection/objlistitem.h"
#include "connection/objscript.h"
#include "connection/scriptorder.h"
#include "controls/ktcomctrls.h"
#include "core/fmainservices.h"
#include "core/ktcatalog.h"
#include "core/ktfiles.h"
#include "core/ktforms.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "core/looptally.h"
#include "platform/db/dbquery.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <memory>
#include <optional>
#include <QToolButton>

void TfrmObject::OutputGrant(const QString &Schema, const QString &ObjectName, QIODevice &Stream, int intMode,
                             const QString &strObjCls, const QString &strOid)
{
    const TGrantMode mode = intMode == 1 ? gmObject : intMode == 2 ? gmRole : gmTablespace;
    const TObjType code = ObjTypeFromName(strObjCls);
    const bool byOid = mode == gmObject && (code == otProcedure || code == otFunction || code == otAggregate);
    qint64 oid = 0;
    if (byOid) {
        bool ok = false;
        oid = strOid.trimmed().toLongLong(&ok);
        if (!ok)
            throw EktError(QStringLiteral("'") + strOid + QStringLiteral("' は有効な整数値ではありません。"));
    }

    std::optional<TGrantsOfObject> ahead;
    if (mode == gmObject)
        ahead = TGrantPrefetch::Take(this, strObjCls, Schema, ObjectName, byOid ? oid : -1);
    QList<TGrantObject> objects;
    if (ahead)
        objects = ahead->Objects;
    else {
        const QString sql =
            GrantQuery(mode, strObjCls, DBVer, g_bPostgresPlus ? GetPackageSelect(DBVer) : QString());
        if (sql.isEmpty())
            return;
        const auto close = qScopeGuard([this] { qryExec->Close(); });
        PrepareExec(sql, {}, true);
        switch (mode) {
        case gmObject:
            if (byOid)
                qryExec->ParamByName(QStringLiteral("FUNCOID")).SetAsLargeInt(oid);
            else {
                qryExec->ParamByName(QStringLiteral("SCHEMA")).SetAsString(Schema);
                qryExec->ParamByName(QStringLiteral("OBJNAME")).SetAsString(ObjectName);
            }
            break;
        case gmRole:
            qryExec->ParamByName(QStringLiteral("UNAME")).SetAsString(Schema);
            break;
        case gmTablespace:
            qryExec->ParamByName(QStringLiteral("TBSNM")).SetAsString(ObjectName);
            break;
        }
        qryExec->Open();
        objects = ReadGrantObjects(*qryExec);
    }

    QStringList lines;
    const QString defaultSchema = ConnectionParam(QStringLiteral("MetaDefSchema"));
    std::optional<TDBQuery> argsQuery;
    for (const TGrantObject &object : std::as_const(objects)) {
        QString args;
        if (object.Kind == QLatin1String("FUNCTION") || object.Kind == QLatin1String("PROCEDURE")) {
            FncArgArray list;
            if (ahead)
                list = ahead->Arguments;
            else {
                if (!argsQuery)
                    argsQuery.emplace(&dbsMain);
                GetFunctionArgs(quint32(object.Oid), *argsQuery, list, DBVer);
            }
            // The argument types of a user schema with their schema, whatever the path of
            // the session that runs the grant.
            args = GetRoutineSignatureText(list, QString());
        }
        const QString target = GrantTargetText(
            object.Kind, SchemaPrefixText(smText, ScriptOption.Owner, object.Schema, defaultSchema), object.Name, args);
        lines += GrantStatements(object, target, mode, Schema);
    }
    if (lines.isEmpty())
        return;
    Stream.write(EncodeText(LinesToText(lines, QStringLiteral("\r\n")),
                            IsMemoryStream(Stream) ? TTextEncoding::UTF16LE : GetFileEncoding()));
}


void TfrmObject::ScriptObjects()
{
    // The objects chosen when the user asked; the work below reads their copies, as the
    // list may be built anew while the options dialog or a statement waits.
    TSelectedObjects chosen(this);
    if (chosen.isEmpty())
        return;
    QString path, nameTable;
    if (!ShowScriptOptionDialog(this, path, nameTable))
        return;
    const TScriptOption &option = ScriptOption;
    const TScriptLayout layout{path, option.OneScript, option.Dir, btnTree1->isChecked(), option.GrantMode};
    TScriptFiles files(option.SameName);
    QStringList unwritten;
    // What the scripters read object by object is read ahead per kind for the whole
    // selection, and so are the objects' grants and their names in the script-name table;
    // so are the names of the indexes that another object writes, in the schemas whose
    // indexes are selected: the index of a key, unique or exclusion constraint is written
    // with its constraint, and that of a selected materialized view with the view.
    QList<TObjectEditorArgs> selected;
    const QList<QTreeWidgetItem *> items = chosen.Items();
    QList<TGrantRequest> grants;
    QHash<QString, QSet<QString>> keyIndexes;
    QHash<QString, QStringList> views;
    // A table's script writes its constraints, and a view's script its rule "_RETURN": a
    // selected constraint of a selected table, or such a rule, has been written already.
    QSet<QString> tables;
    const auto tableKey = [](const QString &Schema, const QString &Table) { return Schema + QLatin1Char('\n') + Table; };
    selected.reserve(items.size());
    for (const QTreeWidgetItem *item : items) {
        selected << ItemEditorArgs(item);
        if (option.Grant)
            grants << TGrantRequest{ItemSubItem(item, siSchema), item->text(0), ItemSubItem(item, siKind),
                                    ItemSubItem(item, siOid)};
        if (selected.last().ObjectType == otIndex)
            keyIndexes.insert(selected.last().Schema, {});
        if (selected.last().ObjectType == otMView)
            views[selected.last().Schema] << selected.last().ObjectName;
        if (selected.last().ObjectType == otTable)
            tables.insert(tableKey(selected.last().Schema, selected.last().ObjectName));
    }
    for (auto schema = keyIndexes.begin(); schema != keyIndexes.end(); ++schema) {
        const auto close = qScopeGuard([this] { qryExec->Close(); });
        for (TDBQuery *q = OpenSQL(
                 QStringLiteral("SELECT IC.relname FROM pg_index AS I JOIN pg_class AS IC ON IC.oid = I.indexrelid "
                                "JOIN pg_namespace AS Nms ON Nms.oid = IC.relnamespace JOIN pg_class AS T "
                                "ON T.oid = I.indrelid WHERE Nms.nspname = :OWNER AND (EXISTS (SELECT FROM "
                                "pg_constraint AS Con WHERE Con.conindid = I.indexrelid AND Con.conrelid = I.indrelid "
                                "AND Con.contype IN ('p', 'u', 'x')) OR (T.relkind = 'm' AND T.relname::text = ANY "
                                "(CAST(:VIEWS AS text[]))))"),
                 {schema.key(), TextArrayLiteral(views.value(schema.key()))});
             !q->Eof(); q->Next())
            schema->insert(q->Fields(0)->AsString());
    }
    // The objects another object's script writes (see above).
    const auto passedOver = [&](const QTreeWidgetItem *item) {
        const QString name = item->text(0), schema = ItemSubItem(item, siSchema);
        if (ItemImageIndex(item) == otIndex && keyIndexes.value(schema).contains(name))
            return true;
        const TObjType code = ObjTypeFromName(ItemSubItem(item, siKind));
        return (code == otConstraint && tables.contains(tableKey(schema, ItemSubItem(item, siTable))))
               || (code == otRule && name == QLatin1String("_RETURN"));
    };
    // By schema, name and kind; the first row of an object counts.
    QHash<QString, QString> scriptNames;
    auto scriptNameKey = [](const QString &Schema, const QString &Name, const QString &Kind) {
        return Schema + QLatin1Char('\n') + Name + QLatin1Char('\n') + Kind;
    };
    if (!nameTable.isEmpty()) {
        QSet<QString> schemas;
        for (const TObjectEditorArgs &object : std::as_const(selected))
            schemas.insert(object.Schema);
        const auto close = qScopeGuard([this] { qryExec->Close(); });
        const QString sql =
            QStringLiteral("SELECT owner::text, object_name::text, object_type::text, script_name FROM ")
            + QuoteQualifiedName(nameTable, false, QStringLiteral("."))
            + QStringLiteral(" WHERE owner = ANY (CAST(:OWNERS AS text[]))");
        for (TDBQuery *q = OpenSQL(sql, {TextArrayLiteral(schemas.values())}); !q->Eof(); q->Next()) {
            const QString key =
                scriptNameKey(q->Fields(0)->AsString(), q->Fields(1)->AsString(), q->Fields(2)->AsString());
            if (!scriptNames.contains(key))
                scriptNames.insert(key, q->Fields(3)->AsString());
        }
    }
    // From here on every catalog read runs in one scope (qualified texts, no JIT): the
    // order's query over thousands of objects costs enough for the planner to compile it,
    // which took longer than the query itself.
    const TQualifiedCatalogTexts catalogTexts(&dbsMain);
    // What the loop below passes over (a constraint of a selected table, a view's rule, the
    // index of a key) is not read ahead.
    // The selection is not needed after this: its entries move over.
    QList<TObjectEditorArgs> written;
    QList<TGrantRequest> writtenGrants;
    QList<qsizetype> writtenItems;   // their positions among the chosen
    written.reserve(selected.size());
    writtenGrants.reserve(grants.size());
    writtenItems.reserve(items.size());
    QSet<const QTreeWidgetItem *> passed;
    // An object dropped, or dropped and made anew, since it was chosen is not written: its
    // file keeps what it held, and the object is named and stays selected.
    QSet<const QTreeWidgetItem *> renewed;
    const QSet<qsizetype> changed = NotAsChosen(chosen);
    for (qsizetype i = 0; i < selected.size(); ++i) {
        if (changed.contains(i)) {
            unwritten << ItemSubItem(items[i], siKind) + QLatin1Char(' ')
                             + QuoteCatalogName(ItemSubItem(items[i], siSchema), items[i]->text(0));
            passed.insert(items[i]);
            renewed.insert(items[i]);
            continue;
        }
        if (passedOver(items[i])) {
            passed.insert(items[i]);
            continue;
        }
        written << std::move(selected[i]);
        writtenItems << i;
        if (option.Grant)
            writtenGrants << std::move(grants[i]);
    }
    selected.clear();
    // A member of an extension is the extension's: its script makes the extension in place
    // of the member's own CREATE, owner, grants and comment, which the extension's script
    // sets and a database that has the extension refuses or takes over.
    QHash<const QTreeWidgetItem *, TExtensionOf> members;
    {
        QSet<QString> schemas;
        for (const TObjectEditorArgs &object : std::as_const(written))
            if (TExtensionMembers::Holdable(object))
                schemas.insert(object.Schema);
        if (!schemas.isEmpty()) {
            QStringList names = schemas.values();
            names.sort();
            TExtensionMembers extensions;
            {
                const auto close = qScopeGuard([this] { qryExec->Close(); });
                extensions.Read(*OpenSQL(TExtensionMembers::Query(), {TextArrayLiteral(names)}));
            }
            for (qsizetype i = 0; i < written.size(); ++i)
                if (const std::optional<TExtensionOf> extension = extensions.Of(written.at(i)))
                    members.insert(items.at(writtenItems.at(i)), *extension);
        }
    }
    // Objects written into one file come in an order that runs: what one needs before it.
    // The order is of the objects written: what a passed-over part needs (the tables a
    // view's rule reads, the function a key's index calls), its whole needs, as the whole
    // writes the part. The parts themselves write nothing and come last.
    QList<qsizetype> order;
    if (option.OneScript && items.size() > 1) {
        order.reserve(items.size());
        for (const qsizetype position : ScriptOrder(this, written))
            order << writtenItems[position];
        for (qsizetype i = 0; i < items.size(); ++i)
            if (passed.contains(items.at(i)))
                order << i;
    }
    // What the members' scripters would read is never asked for.
    QList<TObjectEditorArgs> scripted = written;
    QList<TGrantRequest> scriptedGrants = writtenGrants;
    if (!members.isEmpty()) {
        scripted.clear();
        scriptedGrants.clear();
        for (qsizetype i = 0; i < written.size(); ++i)
            if (!members.contains(items.at(writtenItems.at(i)))) {
                scripted << written.at(i);
                if (option.Grant)
                    scriptedGrants << writtenGrants.at(i);
            }
    }
    const TScriptPrefetch prefetch(this, scripted);
    const TGrantPrefetch grantPrefetch(this, scriptedGrants);
    // The extensions each file makes already: one statement per extension and file.
    QSet<QString> extensionsWritten;
    std::optional<TScriptTail> tail;
    if (items.size() > 1)
        tail.emplace(MainConnection());
    // The server checks a SQL function's body as it is made, and what the body reads is no
    // dependency the order can follow (nor need it be there, in a file of its own): the
    // script turns the check off for its session, as a dump does, ahead of the first
    // object of one file and in each routine's own file.
    bool bodiesUnchecked = false;
    const auto uncheckBodies = [&](QIODevice &Stream) {
        const QByteArray bytes =
            EncodeText(QStringLiteral("SET check_function_bodies = false\r\n;\r\n"), GetFileEncoding());
        if (Stream.write(bytes) != bytes.size())
            throw EFileError(Stream.errorString());
        bodiesUnchecked = true;
    };
    const bool anyRoutine = std::any_of(written.cbegin(), written.cend(), [](const TObjectEditorArgs &Object) {
        return Object.ObjectType == otFunction || Object.ObjectType == otProcedure;
    });
    const qsizetype total = order.isEmpty() ? chosen.size() : order.size();
    // The objects whose script was begun: a stop during an object's read (Esc, the close
    // question) leaves that one unwritten and keeps what was written.
    qsizetype taken = 0;
    try {
        taken = SelectionLoopUntilDone(
        chosen, [&](QTreeWidgetItem *item) {
            ++taken;
            if (passed.contains(item))
                return !renewed.contains(item);
            const QString name = item->text(0), schema = ItemSubItem(item, siSchema), kind = ItemSubItem(item, siKind);
            const QString fileName = scriptNames.value(
                scriptNameKey(schema, name, GetObjTypeName(ItemImageIndex(item))), name + QStringLiteral(".SQL"));
            const TObjType code = ObjTypeFromName(kind);
            const bool routine = code == otFunction || code == otProcedure || code == otAggregate;
            const bool ofTable = code == otTrigger || code == otRule || code == otConstraint;
            const QString oid = routine ? ItemSubItem(item, siOid) : QString();
            const QString scriptFile = ScriptFileOf(layout, schema, kind, fileName);
            if (const auto member = members.constFind(item); member != members.cend()) {
                const QString key = scriptFile + QLatin1Char('\n') + member->Name;
                if (extensionsWritten.contains(key))
                    return true;
                extensionsWritten.insert(key);
                QIODevice &stream = files.Open(scriptFile);
                const QByteArray bytes = EncodeText(ExtensionCreateStatement(*member), GetFileEncoding());
                if (stream.write(bytes) != bytes.size())
                    throw EFileError(stream.errorString());
                return true;
            }
            // The script is made first and its file opened only when there is something to
            // write: an object gone meanwhile must not empty the file it had.
            TScriptText script;
            const bool written = OutputScript(code, schema, name, script, QString(), QString(),
                                              routine ? oid.toLongLong() : -1,
                                              ofTable ? ItemSubItem(item, siTable) : QString());
            // A kind without a writer has no script to miss; a writer that failed or wrote
            // nothing is told, and its object stays selected.
            if (!written || script.data().isEmpty()) {
                if (!ObjectEditorScripter(code))
                    return true;
                unwritten << kind + QLatin1Char(' ') + QuoteCatalogName(schema, name);
                return false;
            }
            QIODevice &stream = files.Open(scriptFile);
            if (option.OneScript ? anyRoutine && !bodiesUnchecked : code == otFunction || code == otProcedure)
                uncheckBodies(stream);
            if (stream.write(script.data()) != script.data().size())
                throw EFileError(stream.errorString());
            if (!option.Grant)
                return true;
            OutputGrant(schema, name, files.Open(GrantFileOf(layout, schema, kind, fileName)), 1, kind, oid);
            return true;
        },
        true, order);
    } catch (const std::exception &e) {
        if (!EndsLoop(e))
            throw;
        --taken;
    }
    for (const TScriptTail::TEntry &entry : tail ? tail->Entries() : QList<TScriptTail::TEntry>()) {
        QStringList lines = entry.Lines;
        RemoveEmptyLines(lines);
        if (lines.isEmpty() || (!option.OneScript && entry.Name.isEmpty()))
            continue;
        const QString kind = GetObjTypeName(entry.Kind);
        QIODevice &stream = files.Open(ScriptFileOf(
            layout, entry.Schema, kind,
            scriptNames.value(scriptNameKey(entry.Schema, entry.Name, kind), entry.Name + QStringLiteral(".SQL"))));
        const QByteArray bytes = EncodeText(LinesToText(lines, QStringLiteral("\r\n")), GetFileEncoding());
        if (stream.write(bytes) != bytes.size())
            throw EFileError(stream.errorString());
    }
    files.Close();
    // A stop says how many objects it left unwritten.
    const QString stopped = taken < total
                                ? QStringLiteral("処理を中断しました。%1 個のオブジェクトは出力していません。\n").arg(total - taken)
                                : QString();
    if (unwritten.isEmpty() && stopped.isEmpty())
        ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
    else if (unwritten.isEmpty())
        ShowMessageBox(stopped.chopped(1), MB_ICONWARNING);
    else
        ShowMessageBox(stopped + QStringLiteral("次のオブジェクトのスクリプトは出力されませんでした。\n")
                           + unwritten.join(QLatin1Char('\n')),
                       MB_ICONWARNING);
}
