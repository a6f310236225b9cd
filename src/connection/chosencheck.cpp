// The checks of statements over chosen objects, one table of kinds for all of them.
#include "connection/chosencheck.h"

#include "core/ktsub.h"
#include "platform/db/dberror.h"
#include "platform/db/serverfeature.h"

namespace {

// How the server lets a check hold what a name names until the transaction ends:
// pg_get_object_address takes a lock on the object it finds and keeps it, one that the
// server's own drop of that object waits for. A relation it lets go again; a relation with
// a row type is held through that type, which goes with it. A table is locked by LOCK TABLE
// in the mode the statement takes, so that a drop of it by another session, which locks the
// table before its type, waits for the check rather than meeting it in a deadlock; the server
// refuses that to a user without the table's privileges and for a foreign table, which are
// held through the type instead. A sequence a statement keeps is held by a read of it; an
// index by nothing that names it.
//
// A drop is held by none of these but the table's: a lock weaker than the drop's, taken before
// it, meets in a deadlock another session that holds one on the object and drops it itself.
// The drop tells what it reached by its own lock instead: the server locks the object a name
// names before it drops it and, when the name came to name another object while it waited,
// gives that lock up as it turns to the other one. The chosen object gone and locked by this
// session is one this session dropped: a lock it held before kept every other session from
// dropping it. The same tells what a REINDEX reached.
enum TPin {
    pnNone,      // nothing: only the name is looked at
    pnLockTable, // LOCK TABLE by its qualified name, else as pnRowType
    pnRead,      // a read of it by its qualified name, else as pnNone
    pnTaken,     // nothing; the lock its statement takes on it shows what the statement reached
    pnRowType, // the relation's row type, by the relation's qualified name
    pnType,    // the type, by its qualified name
    pnRoutine, // by schema and name, with the chosen routine's own argument types
    pnOfTable, // by schema, table and name
    pnGlobal,  // by name alone; nothing where the server's look-up does not know the kind
};

struct TChosenKind {
    TObjType Kind;
    const char *Catalog; // the catalog that keeps its OID
    const char *Rows;    // what any user may read of that catalog
    // "X has these names": %1 the OID, %2 the schema, %3 the name, %4 the table.
    const char *Names;
    // X's OID, schema, name and table now (kRelationWhere).
    const char *Where;
    TPin Pin;
    const char *Address; // pg_get_object_address's word for it
    // For a kind the server's own look-ups do not know (Advanced Server's database links):
    // "X is gone", %1 the OID.
    const char *Gone = nullptr;
};

const char *const kRelationNames =
    "EXISTS (SELECT 1 FROM pg_catalog.pg_class AS X JOIN pg_catalog.pg_namespace AS N ON N.oid = X.relnamespace "
    "WHERE X.oid = %1 AND X.relname = %3 AND N.nspname = %2)";
const char *const kRoutineNames =
    "EXISTS (SELECT 1 FROM pg_catalog.pg_proc AS X JOIN pg_catalog.pg_namespace AS N ON N.oid = X.pronamespace "
    "WHERE X.oid = %1 AND X.proname = %3 AND N.nspname = %2)";
const char *const kTypeNames =
    "EXISTS (SELECT 1 FROM pg_catalog.pg_type AS X JOIN pg_catalog.pg_namespace AS N ON N.oid = X.typnamespace "
    "WHERE X.oid = %1 AND X.typname = %3 AND N.nspname = %2)";
// A trigger, constraint or rule is named by its table.
const char *const kOfTableNames =
    "EXISTS (SELECT 1 FROM pg_catalog.%5 AS X JOIN pg_catalog.pg_class AS C ON C.oid = X.%6 "
    "JOIN pg_catalog.pg_namespace AS N ON N.oid = C.relnamespace "
    "WHERE X.oid = %1 AND X.%7 = %3 AND C.relname = %4 AND N.nspname = %2)";
const char *const kRoleNames = "EXISTS (SELECT 1 FROM pg_catalog.pg_roles AS X WHERE X.oid = %1 AND X.rolname = %3)";
const char *const kSchemaNames =
    "EXISTS (SELECT 1 FROM pg_catalog.pg_namespace AS X WHERE X.oid = %1 AND X.nspname = %3)";
const char *const kTablespaceNames =
    "EXISTS (SELECT 1 FROM pg_catalog.pg_tablespace AS X WHERE X.oid = %1 AND X.spcname = %3)";
// Read as the program's other reads of it read it, by the server's own search.
const char *const kDBLinkNames = "EXISTS (SELECT 1 FROM edb_dblink AS X WHERE X.oid = %1 AND X.lnkname = %3)";
const char *const kDBLinkGone = "NOT EXISTS (SELECT 1 FROM edb_dblink AS X WHERE X.oid = %1)";

// Where X is now: its OID, schema, name and table (null where the kind has none), for the
// rows the caller's condition on X (and N, the schema) picks.
const char *const kRelationWhere =
    "SELECT X.oid, N.nspname, X.relname, NULL FROM pg_catalog.pg_class AS X JOIN pg_catalog.pg_namespace AS N "
    "ON N.oid = X.relnamespace";
const char *const kRoutineWhere =
    "SELECT X.oid, N.nspname, X.proname, NULL FROM pg_catalog.pg_proc AS X JOIN pg_catalog.pg_namespace AS N "
    "ON N.oid = X.pronamespace";
const char *const kTypeWhere =
    "SELECT X.oid, N.nspname, X.typname, NULL FROM pg_catalog.pg_type AS X JOIN pg_catalog.pg_namespace AS N "
    "ON N.oid = X.typnamespace";
const char *const kOfTableWhere =
    "SELECT X.oid, N.nspname, X.%7, C.relname FROM pg_catalog.%5 AS X JOIN pg_catalog.pg_class AS C "
    "ON C.oid = X.%6 JOIN pg_catalog.pg_namespace AS N ON N.oid = C.relnamespace";
const char *const kRoleWhere = "SELECT X.oid, NULL, X.rolname, NULL FROM pg_catalog.pg_roles AS X";
const char *const kSchemaWhere = "SELECT X.oid, NULL, X.nspname, NULL FROM pg_catalog.pg_namespace AS X";
const char *const kTablespaceWhere = "SELECT X.oid, NULL, X.spcname, NULL FROM pg_catalog.pg_tablespace AS X";
const char *const kDBLinkWhere = "SELECT X.oid, NULL, X.lnkname, NULL FROM edb_dblink AS X";

const TChosenKind kChosenKinds[] = {
    {otTable, "pg_class", "pg_class", kRelationNames, kRelationWhere, pnLockTable, "type"},
    {otView, "pg_class", "pg_class", kRelationNames, kRelationWhere, pnRowType, "type"},
    {otMView, "pg_class", "pg_class", kRelationNames, kRelationWhere, pnRowType, "type"},
    {otIndex, "pg_class", "pg_class", kRelationNames, kRelationWhere, pnTaken, nullptr},
    {otSequence, "pg_class", "pg_class", kRelationNames, kRelationWhere, pnRead, nullptr},
    {otFunction, "pg_proc", "pg_proc", kRoutineNames, kRoutineWhere, pnRoutine, nullptr},
    {otProcedure, "pg_proc", "pg_proc", kRoutineNames, kRoutineWhere, pnRoutine, nullptr},
    {otAggregate, "pg_proc", "pg_proc", kRoutineNames, kRoutineWhere, pnRoutine, nullptr},
    {otType, "pg_type", "pg_type", kTypeNames, kTypeWhere, pnType, "type"},
    {otTrigger, "pg_trigger", "pg_trigger", kOfTableNames, kOfTableWhere, pnOfTable, "trigger"},
    {otConstraint, "pg_constraint", "pg_constraint", kOfTableNames, kOfTableWhere, pnOfTable, "table constraint"},
    {otRule, "pg_rewrite", "pg_rewrite", kOfTableNames, kOfTableWhere, pnOfTable, "rule"},
    {otUser, "pg_authid", "pg_roles", kRoleNames, kRoleWhere, pnGlobal, "role"},
    {otOwnUser, "pg_authid", "pg_roles", kRoleNames, kRoleWhere, pnGlobal, "role"},
    {otRole, "pg_authid", "pg_roles", kRoleNames, kRoleWhere, pnGlobal, "role"},
    {otSchema, "pg_namespace", "pg_namespace", kSchemaNames, kSchemaWhere, pnGlobal, "schema"},
    {otTablespace, "pg_tablespace", "pg_tablespace", kTablespaceNames, kTablespaceWhere, pnGlobal, "tablespace"},
    {otDBLink, "edb_dblink", "edb_dblink", kDBLinkNames, kDBLinkWhere, pnGlobal, nullptr, kDBLinkGone},
};

// The table's reference and name column of the kinds named by their table.
struct TOfTable {
    const char *Catalog, *Table, *Name;
};
constexpr TOfTable kOfTables[] = {
    {"pg_trigger", "tgrelid", "tgname"},
    {"pg_constraint", "conrelid", "conname"},
    {"pg_rewrite", "ev_class", "rulename"},
};

const TChosenKind *chosenKind(TObjType Kind)
{
    for (const TChosenKind &k : kChosenKinds)
        if (k.Kind == Kind)
            return &k;
    return nullptr;
}

// The kind of an object that can be checked: one of the table, its OID known, and the
// table of a trigger, constraint or rule known.
const TChosenKind *checkable(const TChosenObject &Object)
{
    const TChosenKind *kind = chosenKind(Object.Kind);
    if (!kind || Object.Oid <= 0 || (kind->Pin == pnOfTable && Object.Table.isEmpty()))
        return nullptr;
    return kind;
}

QString oidLiteral(qint64 Oid)
{
    return QStringLiteral("CAST('%1' AS pg_catalog.oid)").arg(Oid);
}

// A text of a kind's (Names, Where) with its places filled, each %n replaced once, in one
// pass, so that no value is read as a place of another: %1 to %4 by Values, %5 to %7 by the
// catalog, reference and name column of a kind named by its table.
QString filled(const TChosenKind &Kind, const char *Text, QStringList Values)
{
    Values.resize(4);
    if (Kind.Pin == pnOfTable)
        for (const TOfTable &t : kOfTables)
            if (qstrcmp(t.Catalog, Kind.Catalog) == 0)
                Values << QLatin1String(t.Catalog) << QLatin1String(t.Table) << QLatin1String(t.Name);
    const QString text = QString::fromLatin1(Text);
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int place = i + 1 < text.size() && text.at(i) == QLatin1Char('%') ? text.at(i + 1).digitValue() : -1;
        if (place >= 1 && place <= Values.size()) {
            result += Values.at(place - 1);
            ++i;
        } else {
            result += text.at(i);
        }
    }
    return result;
}

// "X has these names" of a kind, on the SQL values given.
QString namesHold(const TChosenKind &Kind, const QString &Oid, const QString &Schema, const QString &Name,
                  const QString &Table)
{
    return filled(Kind, Kind.Names, {Oid, Schema, Name, Table});
}

QString namesHold(const TChosenKind &Kind, const TChosenObject &Object, const QString &Name)
{
    return namesHold(Kind, oidLiteral(Object.Oid), QuoteLiteral(Object.Schema), QuoteLiteral(Name),
                     QuoteLiteral(Object.Table));
}

// A statement that fails (division by zero) unless Condition holds.
QString failUnless(const QString &Condition)
{
    return QStringLiteral("SELECT 1 / CAST(COALESCE(%1, false) AS integer)").arg(Condition);
}

// "This session holds a lock on the object", as the server's lock table shows it.
QString lockHeld(const TChosenKind &Kind, const TChosenObject &Object)
{
    const QString tag = qstrcmp(Kind.Catalog, "pg_class") == 0
                            ? QStringLiteral("L.locktype = 'relation' AND L.relation = %1").arg(oidLiteral(Object.Oid))
                            : QStringLiteral("L.locktype = 'object' AND L.classid = CAST('pg_catalog.%1' AS "
                                             "pg_catalog.regclass) AND L.objid = %2")
                                  .arg(QLatin1String(Kind.Catalog), oidLiteral(Object.Oid));
    return QStringLiteral("EXISTS (SELECT 1 FROM pg_catalog.pg_locks AS L WHERE %1 AND L.pid = "
                          "pg_catalog.pg_backend_pid() AND L.granted)")
        .arg(tag);
}

// What the object's name names now, found as the server's own statements find it, with the
// lock that keeps it: empty where nothing pins.
QString pinnedLookup(const TChosenKind &Kind, TPin Pin, const TChosenObject &Object)
{
    const QString lookup = QStringLiteral("pg_catalog.pg_get_object_address(");
    const QString none = QStringLiteral("CAST('{}' AS pg_catalog.text[])");
    const auto names = [](const QStringList &Parts) {
        QStringList literals;
        for (const QString &part : Parts)
            literals << QuoteLiteral(part);
        return QStringLiteral("ARRAY[") + literals.join(QStringLiteral(", ")) + QStringLiteral("]");
    };
    const QString word = Kind.Address ? QuoteLiteral(QString::fromLatin1(Kind.Address)) : QString();
    switch (Pin) {
    case pnNone:
    case pnRead:
    case pnTaken:
        return {};
    case pnLockTable:
    case pnRowType:
        return QStringLiteral("(SELECT T.typrelid FROM %1%2, %3, %4) AS A JOIN pg_catalog.pg_type AS T ON T.oid = A.objid)")
            .arg(lookup, word, names({QuoteCatalogName(Object.Schema, Object.Name)}), none);
    case pnType:
        return QStringLiteral("(SELECT A.objid FROM %1%2, %3, %4) AS A)")
            .arg(lookup, word, names({QuoteCatalogName(Object.Schema, Object.Name)}), none);
    case pnRoutine:
        // The argument types are the chosen routine's own: they are what the statement names
        // it with, and a routine gone leaves none, so that nothing is found.
        return QStringLiteral("(SELECT A.objid FROM pg_catalog.pg_identify_object_as_address(CAST('pg_catalog.pg_proc' "
                              "AS pg_catalog.regclass), %1, 0) AS I, %2I.type, %3, I.object_args) AS A)")
            .arg(oidLiteral(Object.Oid), lookup, names({Object.Schema, Object.Name}));
    case pnOfTable:
        return QStringLiteral("(SELECT A.objid FROM %1%2, %3, %4) AS A)")
            .arg(lookup, word, names({Object.Schema, Object.Table, Object.Name}), none);
    case pnGlobal:
        if (!Kind.Address)
            return {};
        return QStringLiteral("(SELECT A.objid FROM %1%2, %3, %4) AS A)").arg(lookup, word, names({Object.Name}), none);
    }
    return {};
}

} // namespace

TChosenChecks ChosenChecks(const TChosenObject &Object, TChosenEffect Effect, int DBVer, const QString &NewName,
                           bool LockTable)
{
    const TChosenKind *kind = checkable(Object);
    if (!kind)
        return {};
    TChosenChecks checks;
    TPin pin = kind->Pin;
    if (!LockTable)
        pin = pin == pnLockTable ? pnRowType : pin == pnRead ? pnNone : pin;
    // What the statement's own lock tells: what a drop (other than the table's, held by its
    // LOCK TABLE) or a REINDEX reached.
    const bool toldByLock =
        (Effect == TChosenEffect::Drops && !kind->Gone && pin != pnLockTable) || (Effect == TChosenEffect::Keeps && pin == pnTaken);
    // A rename takes the sequence whole: a read held before it would meet another such in a
    // deadlock, and the name it leaves tells what it reached.
    if ((Effect == TChosenEffect::Drops && pin != pnLockTable) || (Effect == TChosenEffect::Renames && pin == pnRead))
        pin = pnNone;
    if (pin == pnLockTable || pin == pnRead) {
        const QString qualified = QuoteCatalogName(Object.Schema, Object.Name);
        // The mode of the statement: a drop or a rename takes the table whole anyway, and
        // what keeps it takes no more than a read would.
        const bool whole = Effect == TChosenEffect::Drops || Effect == TChosenEffect::Renames;
        checks.Before << (pin == pnLockTable ? QStringLiteral("LOCK TABLE ONLY %1 IN %2 MODE")
                                                   .arg(qualified, whole ? QStringLiteral("ACCESS EXCLUSIVE")
                                                                         : QStringLiteral("ACCESS SHARE"))
                                             : QStringLiteral("SELECT 1 FROM %1 WHERE false").arg(qualified))
                      << QStringLiteral("SELECT 1 / CAST(CAST(%1 AS pg_catalog.regclass) = %2 AS integer)")
                             .arg(QuoteLiteral(qualified), oidLiteral(Object.Oid));
        checks.LocksTable = true;
        // Held so, the table can be neither dropped, renamed nor moved until the statement
        // has run: what it names can change only if its schema is renamed and a namesake of
        // both made meanwhile, between two statements of one text. A look after the
        // statement would cost a drop of a thousand tables a sixth more time again.
        if (pin == pnLockTable)
            return checks;
    } else {
        const QString pinned =
            ServerHas(TServerFeature::ObjectAddresses, DBVer) ? pinnedLookup(*kind, pin, Object) : QString();
        checks.Before << failUnless(pinned.isEmpty() ? namesHold(*kind, Object, Object.Name)
                                                     : pinned + QStringLiteral(" = ") + oidLiteral(Object.Oid));
    }
    const QString held = toldByLock ? QStringLiteral(" AND ") + lockHeld(*kind, Object) : QString();
    switch (Effect) {
    case TChosenEffect::Keeps:
        checks.After << failUnless(namesHold(*kind, Object, Object.Name) + held);
        break;
    case TChosenEffect::Renames:
        checks.After << failUnless(namesHold(*kind, Object, NewName));
        break;
    case TChosenEffect::Drops:
        if (kind->Gone) {
            checks.After << failUnless(filled(*kind, kind->Gone, {oidLiteral(Object.Oid)}));
            break;
        }
        // A look-up by the OID that the server plans in less time than a query of the catalog.
        checks.After << failUnless((ServerHas(TServerFeature::MissingObjectsDescribed, DBVer)
                                        ? QStringLiteral("pg_catalog.pg_describe_object(CAST('pg_catalog.%1' AS "
                                                         "pg_catalog.regclass), %2, 0) IS NULL")
                                              .arg(QLatin1String(kind->Catalog), oidLiteral(Object.Oid))
                                        : QStringLiteral("NOT EXISTS (SELECT 1 FROM pg_catalog.%1 WHERE oid = %2)")
                                              .arg(QLatin1String(kind->Rows), oidLiteral(Object.Oid)))
                                   + held);
        break;
    case TChosenEffect::Unknown:
        break;
    }
    return checks;
}

QString ChosenWhereaboutsQuery(const TChosenObject &Object)
{
    const TChosenKind *kind = chosenKind(Object.Kind);
    if (!kind || Object.Oid <= 0)
        return {};
    return filled(*kind, kind->Where, {}) + QStringLiteral(" WHERE X.oid = ") + oidLiteral(Object.Oid);
}

QString ChosenCaption(const TChosenObject &Object)
{
    const TChosenKind *kind = chosenKind(Object.Kind);
    if (kind && kind->Pin == pnGlobal)
        return QuoteCatalogName(Object.Name);
    QString caption = QuoteCatalogName(Object.Schema, Object.Name);
    if (kind && kind->Pin == pnRoutine)
        caption += QLatin1Char('(') + Object.Args + QLatin1Char(')');
    if (kind && kind->Pin == pnOfTable)
        caption += QStringLiteral(" ON ") + QuoteCatalogName(Object.Table);
    return caption;
}

TChosenLook::TChosenLook(const QList<TChosenObject> &Objects) : FObjects(Objects)
{
    for (qsizetype i = 0; i < Objects.size(); ++i) {
        const TChosenKind *kind = checkable(Objects.at(i));
        if (!kind)
            continue;
        qsizetype branch = 0;
        while (branch < FBranches.size() && qstrcmp(chosenKind(FBranches.at(branch).Kind)->Catalog, kind->Catalog) != 0)
            ++branch;
        if (branch == FBranches.size())
            FBranches.append(TBranch{kind->Kind, {}});
        FBranches[branch].Places << i;
    }
}

QString TChosenLook::Query() const
{
    // Many objects are looked for by their schemas, each catalog read once by its schema
    // column, rather than one probe of its index each: a script output of thousands of
    // objects then pays a few milliseconds for its look. A few are looked for by their OIDs.
    constexpr qsizetype kBySchemaFrom = 100;
    const bool bySchema = FObjects.size() >= kBySchemaFrom;
    QStringList selects;
    for (qsizetype b = 0; b < FBranches.size(); ++b) {
        const TChosenKind &kind = *chosenKind(FBranches.at(b).Kind);
        QStringList oids, schemas;
        for (const qsizetype i : FBranches.at(b).Places) {
            oids << QString::number(FObjects.at(i).Oid);
            if (!schemas.contains(FObjects.at(i).Schema))
                schemas << FObjects.at(i).Schema;
        }
        const QString condition =
            bySchema && kind.Pin != pnGlobal
                ? QStringLiteral("N.nspname = ANY (CAST(%1 AS pg_catalog.text[]))").arg(QuoteLiteral(TextArrayLiteral(schemas)))
                : QStringLiteral("X.oid = ANY (CAST(%1 AS pg_catalog.oid[]))").arg(QuoteLiteral(TextArrayLiteral(oids)));
        // The branch's place goes first, the rest as the whereabouts of one object.
        selects << QStringLiteral("SELECT %1, W.* FROM (%2 WHERE %3) AS W")
                       .arg(QString::number(b), filled(kind, kind.Where, {}), condition);
    }
    return selects.join(QStringLiteral(" UNION ALL "));
}

void TChosenLook::Found(int Branch, qint64 Oid, const QString &Schema, const QString &Name, const QString &Table)
{
    FFound.insert({Branch, Oid}, {Schema, Name, Table});
}

QSet<qsizetype> TChosenLook::NotAsChosen() const
{
    QSet<qsizetype> changed;
    for (qsizetype b = 0; b < FBranches.size(); ++b) {
        const TChosenKind &kind = *chosenKind(FBranches.at(b).Kind);
        for (const qsizetype i : FBranches.at(b).Places) {
            const TChosenObject &o = FObjects.at(i);
            const auto found = FFound.constFind({int(b), o.Oid});
            // The name is compared as well as the OID: an OID is used again once its object
            // is gone.
            if (found == FFound.cend() || found->at(1) != o.Name || (kind.Pin != pnGlobal && found->at(0) != o.Schema)
                || (kind.Pin == pnOfTable && found->at(2) != o.Table))
                changed.insert(i);
        }
    }
    return changed;
}

bool ShowsNotAsChosen(const EDBError &Error)
{
    // The check's own refusal, and the server's words for a name that names nothing now.
    static const QStringList states = {
        QStringLiteral("22012"), // division_by_zero: the name names another object
        QStringLiteral("42P01"), // undefined_table
        QStringLiteral("42704"), // undefined_object
        QStringLiteral("42883"), // undefined_function
        QStringLiteral("3F000"), // invalid_schema_name
    };
    return states.contains(Error.SQLState());
}

bool RefusesTableLock(const EDBError &Error)
{
    // insufficient_privilege, and wrong_object_type for a foreign table.
    return Error.SQLState() == QLatin1String("42501") || Error.SQLState() == QLatin1String("42809");
}
