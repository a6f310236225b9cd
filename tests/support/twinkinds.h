// Objects of every kind the object list drops, each made under every twin name, so that
// a test can run one action over a kind and its twins and compare the catalog before and
// after it.
#pragma once

#include "connection/objlistitem.h"
#include "connection/objlistpos.h"
#include "core/ktconst.h"
#include "support/testdb.h"
#include "support/twins.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace testdb {

// A name as the test itself writes it into SQL: always in quotes, inner ones doubled, so
// that no routine under test makes the objects the test then looks for.
inline QString exactIdent(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The same as a string literal (standard_conforming_strings may be off: E'' keeps a
// backslash as it is).
inline QString exactLiteral(const QString &text)
{
    return QStringLiteral("E'")
           + QString(text).replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("''"))
           + QLatin1Char('\'');
}

// Every name of twinNames(), each once: the names and their twins.
inline QStringList twinNameSet()
{
    QStringList names;
    for (const TwinName &t : twinNames())
        for (const QString &n : {t.name, t.twin})
            if (!names.contains(n))
                names << n;
    return names;
}

// One kind: Setup runs once in its schema, Prepare once per name before any object is
// made, Create makes the object of one name (and Drop removes it again). In the
// templates %S is the schema, %N the name and %W the name's twin, each as exactIdent
// writes it. Objects of one kind and schema are listed under Caption (%N: the name).
struct TwinKind {
    const char *label;
    TObjType code;
    const char *setup;
    const char *prepare;
    const char *create;
    const char *drop;
    const char *caption;
    const char *signature;   // routines: the argument list that tells the object from its twins
};

inline const QList<TwinKind> &twinKinds()
{
    static const QList<TwinKind> kinds = {
        {"table", otTable, "", "", "CREATE TABLE %S.%N (%N int, %W text, n int PRIMARY KEY)", "DROP TABLE %S.%N",
         "%N", ""},
        {"index", otIndex, "CREATE TABLE %S.tab (c int, d int)", "", "CREATE INDEX %N ON %S.tab (c)",
         "DROP INDEX %S.%N", "%N", ""},
        {"view", otView, "", "", "CREATE VIEW %S.%N AS SELECT 1 AS %N, 2 AS %W", "DROP VIEW %S.%N", "%N", ""},
        {"materialized view", otMView, "", "", "CREATE MATERIALIZED VIEW %S.%N AS SELECT 1 AS %N",
         "DROP MATERIALIZED VIEW %S.%N", "%N", ""},
        {"sequence", otSequence, "", "", "CREATE SEQUENCE %S.%N", "DROP SEQUENCE %S.%N", "%N", ""},
        {"function", otFunction, "", "",
         "CREATE FUNCTION %S.%N(%N int) RETURNS int LANGUAGE sql AS 'SELECT 1'", "DROP FUNCTION %S.%N(int)", "%N",
         "%S.%N(int)"},
        {"function by argument type", otFunction, "", "CREATE DOMAIN %S.%N AS int",
         "CREATE FUNCTION %S.f(a %S.%N) RETURNS int LANGUAGE sql AS 'SELECT 2'", "DROP FUNCTION %S.f(%S.%N)", "f",
         "%S.f(%S.%N)"},
        {"procedure", otProcedure, "", "", "CREATE PROCEDURE %S.%N(a int) LANGUAGE sql AS 'SELECT 1'",
         "DROP PROCEDURE %S.%N(int)", "%N", "%S.%N(int)"},
        {"aggregate", otAggregate, "", "", "CREATE AGGREGATE %S.%N(int) (SFUNC = int4pl, STYPE = int)",
         "DROP AGGREGATE %S.%N(int)", "%N", "%S.%N(int)"},
        {"aggregate of no argument", otAggregate, "", "",
         "CREATE AGGREGATE %S.%N(*) (SFUNC = int8inc, STYPE = int8, INITCOND = '0')", "DROP AGGREGATE %S.%N(*)", "%N",
         "%S.%N()"},
        {"type", otType, "", "", "CREATE TYPE %S.%N AS (%N int, %W text)", "DROP TYPE %S.%N", "%N", ""},
        {"trigger", otTrigger,
         "CREATE TABLE %S.tab (c int); CREATE FUNCTION %S.trg() RETURNS trigger LANGUAGE plpgsql AS "
         "'BEGIN RETURN NEW; END'",
         "", "CREATE TRIGGER %N BEFORE INSERT ON %S.tab FOR EACH ROW EXECUTE FUNCTION %S.trg()",
         "DROP TRIGGER %N ON %S.tab", "%N", ""},
        {"constraint", otConstraint, "CREATE TABLE %S.tab (c int)", "",
         "ALTER TABLE %S.tab ADD CONSTRAINT %N CHECK (c > 0)", "ALTER TABLE %S.tab DROP CONSTRAINT %N", "%N", ""},
        {"rule", otRule, "CREATE TABLE %S.tab (c int)", "", "CREATE RULE %N AS ON UPDATE TO %S.tab DO ALSO NOTHING",
         "DROP RULE %N ON %S.tab", "%N", ""},
    };
    return kinds;
}

// A template with its places filled.
inline QString twinSql(const char *sqlTemplate, const QString &schema, const QString &name, const QString &twin = {})
{
    return QString::fromUtf8(sqlTemplate)
        .replace(QStringLiteral("%S"), exactIdent(schema))
        .replace(QStringLiteral("%N"), exactIdent(name))
        .replace(QStringLiteral("%W"), exactIdent(twin.isEmpty() ? name + QStringLiteral("_w") : twin));
}

// The twin of a name among twinNames(), or the name of which it is the twin.
inline QString twinOf(const QString &name)
{
    for (const TwinName &t : twinNames()) {
        if (t.name == name)
            return t.twin;
        if (t.twin == name)
            return t.name;
    }
    return QString();
}

// Makes the kind's schema with an object of every name in it, and public.victim.
inline bool makeTwinObjects(const FreshDatabase &db, const TwinKind &kind, const QString &schema)
{
    QStringList sql{QStringLiteral("CREATE TABLE IF NOT EXISTS public.victim (v int)"),
                    QStringLiteral("CREATE SCHEMA ") + exactIdent(schema)};
    if (*kind.setup)
        sql << twinSql(kind.setup, schema, QString());
    const QStringList names = twinNameSet();
    if (*kind.prepare)
        for (const QString &n : names)
            sql << twinSql(kind.prepare, schema, n, twinOf(n));
    for (const QString &n : names)
        sql << twinSql(kind.create, schema, n, twinOf(n));
    return db.exec(sql.join(QStringLiteral(";\n")));
}

// One object made anew (dropped first when it is there): the keys of the catalog
// snapshot that it makes, those added with it, and the snapshot after it was made.
struct TwinObject {
    QSet<QString> keys;
    CatalogSnapshot snapshot;
};

inline TwinObject remakeTwinObject(const FreshDatabase &db, const TwinKind &kind, const QString &schema,
                                   const QString &name)
{
    db.exec(QStringLiteral("DO $$ BEGIN EXECUTE ") + exactLiteral(twinSql(kind.drop, schema, name))
            + QStringLiteral("; EXCEPTION WHEN OTHERS THEN NULL; END $$"));
    const CatalogSnapshot before = catalogSnapshot(db);
    db.exec(twinSql(kind.create, schema, name, twinOf(name)));
    TwinObject object{{}, catalogSnapshot(db)};
    for (const QString &change : catalogChanges(before, object.snapshot))
        object.keys.insert(change.mid(2));
    return object;
}

// The pg_proc row of a routine kind's object of the name, as text; empty for other kinds.
inline QString twinRoutineOid(const FreshDatabase &db, const TwinKind &kind, const QString &schema,
                              const QString &name)
{
    if (!*kind.signature)
        return QString();
    return db.scalar(QStringLiteral("SELECT to_regprocedure(") + exactLiteral(twinSql(kind.signature, schema, name))
                     + QStringLiteral(")::oid"));
}

// Selects in an object list the one item of a kind's object of the name (a routine also
// by its pg_proc row), as a click would, and makes it current; null when the list has none.
inline QTreeWidgetItem *chooseTwinItem(QTreeWidget *list, const FreshDatabase &db, const TwinKind &kind,
                                       const QString &schema, const QString &name)
{
    const QString caption = QString::fromUtf8(kind.caption) == QLatin1String("%N") ? name : QString::fromUtf8(kind.caption);
    const QString oid = twinRoutineOid(db, kind, schema, name);
    QTreeWidgetItem *chosen = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        const bool match = ItemImageIndex(item) == kind.code && item->text(0) == caption
                           && (oid.isEmpty() || ItemSubItem(item, siOid) == oid);
        item->setSelected(match);
        if (match)
            chosen = item;
    }
    if (chosen)
        list->setCurrentItem(chosen);
    return chosen;
}

// The same keys as catalogChanges writes them for a removal.
inline QStringList removedKeys(const QSet<QString> &keys)
{
    QStringList list;
    for (const QString &key : keys)
        list << QStringLiteral("- ") + key;
    list.sort();
    return list;
}

} // namespace testdb
