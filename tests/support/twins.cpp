// Look-alike names and catalog fingerprints for the DDL tests.
#include "twins.h"

#include <QSet>

#include "testdb.h"

namespace testdb {

// Builds the table on the first call and returns the same list ever after, so references into it
// stay good for the whole run. The names are raw: the quotes in "x" are characters of the name
// itself, and callers add SQL quoting. The first two rows are one pair in both directions, so the
// nine rows give 16 distinct names once twinNameSet has removed repeats. twinOf returns the first
// match, so a name that appears in several rows needs the same partner in each.
const QList<TwinName> &twinNames()
{
    // PostgreSQL keeps 63 bytes of a name. The last row fills them with 62 n's and an X or x, so
    // case folding, or cutting off just one character, makes the two names one.
    static const QList<TwinName> names = {
        {"plain x beside quoted", QStringLiteral("x"), QStringLiteral("\"x\"")},
        {"quoted x beside plain", QStringLiteral("\"x\""), QStringLiteral("x")},
        {"leading quote", QStringLiteral("\"lead"), QStringLiteral("lead")},
        {"trailing quote", QStringLiteral("tail\""), QStringLiteral("tail")},
        {"name carrying SQL", QStringLiteral("a;drop table victim;--"), QStringLiteral("a")},
        {"Japanese", QStringLiteral("日本語"), QStringLiteral("\"日本語\"")},
        {"mixed case", QStringLiteral("Mixed"), QStringLiteral("mixed")},
        {"key word", QStringLiteral("select"), QStringLiteral("\"select\"")},
        {"longest name", QString(62, QLatin1Char('n')) + QLatin1Char('X'),
         QString(62, QLatin1Char('n')) + QLatin1Char('x')},
    };
    return names;
}

// One UNION ALL query yields key and value pairs. quote_ident keeps twins apart in the key: x
// stays x, while "x" becomes """x""". Nullable parts go through coalesce, because one NULL would
// turn the whole concatenated value NULL and hide the other parts. Row types of tables and views,
// internal triggers and the _RETURN rules of views are left out, since they come with another
// object. Roles and tablespaces are read for the whole server and filtered later, in
// catalogChanges.
CatalogSnapshot catalogSnapshot(const FreshDatabase &db)
{
    // One row per object: kind and exact name as the key, identity and definition as the
    // value. Schemas of the server's own are left out; everything else the user made is in.
    static const char *const sql = R"SQL(
WITH ns AS (
  SELECT oid, nspname FROM pg_namespace
  WHERE nspname NOT IN ('pg_catalog', 'information_schema')
    AND nspname NOT LIKE 'pg\_toast%' AND nspname NOT LIKE 'pg\_temp%')
SELECT 'schema ' || quote_ident(nspname), oid::text || ' ' || coalesce(array_to_string(n.nspacl, ','), '')
  || ' ' || coalesce(obj_description(n.oid, 'pg_namespace'), '')
FROM pg_namespace n WHERE oid IN (SELECT oid FROM ns)
UNION ALL
SELECT 'relation ' || quote_ident(ns.nspname) || '.' || quote_ident(c.relname),
  c.oid::text || ' ' || c.relkind::text || ' ' || coalesce(array_to_string(c.relacl, ','), '') || ' '
  || coalesce(array_to_string(c.reloptions, ','), '') || ' ' || coalesce(obj_description(c.oid, 'pg_class'), '')
  || ' ' || pg_get_userbyid(c.relowner) || ' ' || c.reltablespace::text
  || CASE WHEN c.relkind IN ('v', 'm') THEN ' ' || md5(pg_get_viewdef(c.oid)) ELSE '' END
  || CASE WHEN c.relkind IN ('i', 'I') THEN ' ' || md5(pg_get_indexdef(c.oid)) ELSE '' END
FROM pg_class c JOIN ns ON ns.oid = c.relnamespace
UNION ALL
SELECT 'column ' || quote_ident(ns.nspname) || '.' || quote_ident(c.relname) || '.' || quote_ident(a.attname),
  a.attnum::text || ' ' || format_type(a.atttypid, a.atttypmod) || ' ' || a.attnotnull::text || ' '
  || coalesce(pg_get_expr(d.adbin, d.adrelid), '') || ' ' || coalesce(col_description(c.oid, a.attnum), '')
  || ' ' || coalesce(array_to_string(a.attacl, ','), '') || ' '
  || coalesce(array_to_string(array(SELECT o FROM unnest(a.attoptions) o WHERE o NOT LIKE 'pg\_%'), ','), '')
FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN ns ON ns.oid = c.relnamespace
LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'c')
UNION ALL
SELECT 'routine ' || quote_ident(ns.nspname) || '.' || quote_ident(p.proname) || '('
  || pg_get_function_identity_arguments(p.oid) || ')',
  p.oid::text || ' ' || p.prokind::text || ' ' || md5(coalesce(p.prosrc, '')) || ' '
  || coalesce(array_to_string(p.proacl, ','), '') || ' ' || coalesce(obj_description(p.oid, 'pg_proc'), '')
  || ' ' || pg_get_userbyid(p.proowner)
FROM pg_proc p JOIN ns ON ns.oid = p.pronamespace
UNION ALL
SELECT 'type ' || quote_ident(ns.nspname) || '.' || quote_ident(t.typname),
  t.oid::text || ' ' || t.typtype::text || ' ' || coalesce(array_to_string(t.typacl, ','), '') || ' '
  || coalesce(obj_description(t.oid, 'pg_type'), '')
FROM pg_type t JOIN ns ON ns.oid = t.typnamespace
WHERE t.typtype IN ('c', 'd', 'e', 'r', 'm') AND NOT EXISTS (
  SELECT FROM pg_class c WHERE c.oid = t.typrelid AND c.relkind <> 'c')
UNION ALL
SELECT 'constraint ' || quote_ident(ns.nspname) || '.' || coalesce(quote_ident(c.relname) || '.', '')
  || quote_ident(k.conname),
  k.oid::text || ' ' || md5(pg_get_constraintdef(k.oid)) || ' ' || coalesce(obj_description(k.oid, 'pg_constraint'), '')
FROM pg_constraint k JOIN ns ON ns.oid = k.connamespace LEFT JOIN pg_class c ON c.oid = k.conrelid
UNION ALL
SELECT 'trigger ' || quote_ident(ns.nspname) || '.' || quote_ident(c.relname) || '.' || quote_ident(t.tgname),
  t.oid::text || ' ' || t.tgenabled::text || ' ' || md5(pg_get_triggerdef(t.oid)) || ' '
  || coalesce(obj_description(t.oid, 'pg_trigger'), '')
FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN ns ON ns.oid = c.relnamespace
WHERE NOT t.tgisinternal
UNION ALL
SELECT 'rule ' || quote_ident(ns.nspname) || '.' || quote_ident(c.relname) || '.' || quote_ident(r.rulename),
  r.oid::text || ' ' || md5(pg_get_ruledef(r.oid)) || ' ' || coalesce(obj_description(r.oid, 'pg_rewrite'), '')
FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class JOIN ns ON ns.oid = c.relnamespace
WHERE r.rulename <> '_RETURN'
UNION ALL
SELECT 'policy ' || quote_ident(ns.nspname) || '.' || quote_ident(c.relname) || '.' || quote_ident(p.polname),
  p.oid::text || ' ' || md5(coalesce(pg_get_expr(p.polqual, p.polrelid), '') || '/'
  || coalesce(pg_get_expr(p.polwithcheck, p.polrelid), '')) || ' ' || p.polroles::text
FROM pg_policy p JOIN pg_class c ON c.oid = p.polrelid JOIN ns ON ns.oid = c.relnamespace
UNION ALL
SELECT 'role ' || quote_ident(rolname),
  oid::text || ' ' || rolcanlogin::text || ' ' || rolsuper::text || ' ' || rolcreatedb::text || ' '
  || rolcreaterole::text || ' ' || rolinherit::text || ' ' || rolconnlimit::text || ' '
  || coalesce(rolvaliduntil::text, '') || ' ' || coalesce(array_to_string(rolconfig, ','), '')
  || ' ' || coalesce(shobj_description(oid, 'pg_authid'), '')
FROM pg_roles WHERE rolname NOT LIKE 'pg\_%'
UNION ALL
SELECT 'tablespace ' || quote_ident(spcname),
  oid::text || ' ' || pg_get_userbyid(spcowner) || ' ' || coalesce(array_to_string(spcoptions, ','), '')
  || ' ' || coalesce(array_to_string(spcacl, ','), '')
FROM pg_tablespace
)SQL";
    CatalogSnapshot snapshot;
    // A repeated key keeps its last row only, so a new SELECT branch needs its own kind word and
    // enough name parts to tell its objects apart. A failed query gives no rows and thus an empty
    // snapshot.
    for (const QStringList &row : db.rows(QString::fromUtf8(sql)))
        snapshot.insert(row.value(0), row.value(1));
    return snapshot;
}

namespace {

// The names that ownServerObject adds and othersServerObject looks up. They stay for the life of
// the program, and carry no kind, so one entry covers both a role and a tablespace of that name.
QSet<QString> &ownServerObjects()
{
    static QSet<QString> names;
    return names;
}

// A role or tablespace another test program may be changing meanwhile.
bool othersServerObject(const QString &key)
{
    // The kind words end in a space, so cutting them off leaves just the quoted name: "role bob"
    // is looked up as "bob".
    for (const QLatin1String kind : {QLatin1String("role "), QLatin1String("tablespace ")})
        if (key.startsWith(kind))
            return !ownServerObjects().contains(key.mid(kind.size()));
    // Keys of other kinds come from the snapshot's own database, so their changes count.
    return false;
}

} // namespace

void ownServerObject(const QString &quotedName)
{
    // The lookup compares exact text: a role named Mixed must be entered with its quotes, as
    // "Mixed", or its changes are dropped from the result. The entry must be there before
    // catalogChanges runs, not before the snapshots.
    ownServerObjects().insert(quotedName);
}

// With A=1, B=2 before and B=3, C=4 after, the result is "- A", "~ B", "+ C": removals and changes
// together in key order, then additions. A renamed object appears as one removal and one addition.
QStringList catalogChanges(const CatalogSnapshot &before, const CatalogSnapshot &after)
{
    QStringList changes;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto found = after.constFind(it.key());
        // Most values hold the oid, so an object dropped and made again with the same definition
        // still counts as changed.
        if (found == after.cend())
            changes << QStringLiteral("- ") + it.key();
        else if (found.value() != it.value())
            changes << QStringLiteral("~ ") + it.key();
    }
    // The first pass walks only the old keys, so new ones need a pass of their own.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            changes << QStringLiteral("+ ") + it.key();
    // Runs after both passes so that it covers all three kinds of change; mid(2) takes off the
    // sign and space to get back the snapshot key.
    changes.removeIf([](const QString &change) { return othersServerObject(change.mid(2)); });
    return changes;
}

} // namespace testdb
