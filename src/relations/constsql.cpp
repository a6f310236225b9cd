// The constraint editor's catalog statements and DDL text.
#include "relations/constsql.h"

#include "core/ktsub.h"
#include "platform/db/serverfeature.h"
#include "relations/indexsql.h"
#include "relations/storagesql.h"

using namespace Qt::StringLiterals;

namespace {

// The position is the constraint's kind number and ties this array to ContypeLetters: kind 2 is
// "FOREIGN KEY" here and 'f' there. A kind added, removed or moved in one array must change in the
// other at the same position.
const char *const KindTexts[] = {"PRIMARY KEY", "UNIQUE KEY", "FOREIGN KEY", "CHECK", "EXCLUDE"};
const char ContypeLetters[] = {'p', 'u', 'f', 'c', 'x'};
// The referential actions by item; their catalog letters in the same order.
const char *const ActionWords[] = {"NO ACTION", "RESTRICT", "CASCADE", "SET NULL", "SET DEFAULT"};
// ForeignKeyBody relies on positions 3 and 4 being SET NULL and SET DEFAULT, so the order cannot
// change without that test.
const char ActionLetters[] = {'a', 'r', 'c', 'n', 'd'};

// Cuts Suffix off the end of Text when Wanted; false when wanted and not there.
bool cutSuffix(QString &Text, bool Wanted, QStringView Suffix)
{
    // A suffix that is not wanted counts as success and leaves Text alone, so that calls can be
    // chained with || and stop at the first mismatch.
    if (!Wanted)
        return true;
    if (!Text.endsWith(Suffix))
        return false;
    Text.chop(Suffix.size());
    return true;
}

} // namespace

// A number outside the array, such as the -1 of ConstKindOfType, gives a null string.
QString ConstKindText(int Kind)
{
    return Kind >= 0 && Kind < int(std::size(KindTexts)) ? QString::fromLatin1(KindTexts[Kind]) : QString();
}

// Other constraint types of the catalog, such as 't' for a constraint trigger, give -1, as does an
// empty string.
int ConstKindOfType(const QString &ConType)
{
    for (int i = 0; i < int(std::size(ContypeLetters)); ++i)
        if (ConType == QLatin1Char(ContypeLetters[i]))
            return i;
    return -1;
}

namespace {

// Condition is pasted into the WHERE clause as SQL, so it must be fixed text whose values are
// placeholders. The SET column list comes back as text such as "(a, b)". It is NULL when the key
// has none, and on servers without confdelsetcols a literal NULL keeps the number and order of the
// result columns the same.
QString constraintDefinitionSQL(int DBVer, const QString &Condition)
{
    // The referenced index of a foreign key is the one the constraint itself uses
    // (conindid), never one of another constraint on the same table.
    const QString deleteSet = ServerHas(TServerFeature::ForeignKeySetColumns, DBVer)
        ? u"(SELECT '(' || string_agg(quote_ident(A.attname), ', ' ORDER BY K.i) || ')' "
          "FROM unnest(CO.confdelsetcols) WITH ORDINALITY K(n, i) "
          "JOIN pg_attribute A ON A.attrelid = CO.conrelid AND A.attnum = K.n)"_s
        : u"NULL"_s;
    // conindid is joined twice under opposite conditions: CI is the constraint's own index (p, u,
    // x), RI the index a foreign key refers to. At most one of them is filled in a row, and a
    // CHECK has neither, hence the outer joins. The tablespace name is also NULL for an index in
    // the database's default tablespace, whose reltablespace is 0.
    return u"SELECT TB.relname, CO.contype, pg_get_expr(CO.conbin, CO.conrelid) AS consrc, RN.nspname, RI.relname, "
           "CO.confdeltype, CO.confupdtype, TS.spcname, RT.relname, TB.oid, RT.oid, CO.oid, "
           "pg_get_constraintdef(CO.oid), CO.condeferrable, CO.condeferred, CO.convalidated, CO.connoinherit, "
           "CO.confmatchtype, "_s
           + deleteSet
           + u", CI.relname, CI.oid, CI.reltablespace, array_to_string(CI.reloptions, ','), AM.amname, TB.relkind, CO.conname "
             "FROM pg_constraint CO JOIN pg_class TB ON TB.oid = CO.conrelid "
             "JOIN pg_namespace TN ON TN.oid = TB.relnamespace "
             "LEFT JOIN pg_class CI ON CI.oid = CO.conindid AND CO.contype IN ('p', 'u', 'x') "
             "LEFT JOIN pg_am AM ON AM.oid = CI.relam "
             "LEFT JOIN pg_tablespace TS ON TS.oid = CI.reltablespace "
             "LEFT JOIN pg_class RI ON RI.oid = CO.conindid AND CO.contype = 'f' "
             "LEFT JOIN pg_namespace RN ON RN.oid = RI.relnamespace "
             "LEFT JOIN pg_class RT ON RT.oid = CO.confrelid "
             "WHERE TN.nspname = :SCHEMA AND "_s
           + Condition;
}

} // namespace

// The table is part of the condition because PostgreSQL keeps constraint names unique only within
// a table.
QString ConstraintDefinitionSQL(int DBVer)
{
    return constraintDefinitionSQL(DBVer, u"TB.relname = :TBLNAME AND CO.conname = :CONNAME"_s);
}

// One name can return several rows, one for each table of the schema that has such a constraint,
// so rows must be told apart by table as well. Their order is not defined.
QString ConstraintDefinitionsSQL(int DBVer)
{
    return constraintDefinitionSQL(DBVer, u"CO.conname = ANY (CAST(:CONNAMES AS text[]))"_s);
}

QString ForeignKeyColumnsSQL()
{
    // Unnesting both arrays in one call pairs them by position: conkey {2,3} with confkey {1,4}
    // gives 2 with 1 and 3 with 4. Sorting by K.i keeps the key's own column order, which the
    // pairing in REFERENCES depends on.
    return u"SELECT A.attname, FA.attname FROM pg_constraint CO "
           "CROSS JOIN LATERAL unnest(CO.conkey, CO.confkey) WITH ORDINALITY K(own, ref, i) "
           "JOIN pg_attribute A ON A.attrelid = CO.conrelid AND A.attnum = K.own "
           "JOIN pg_attribute FA ON FA.attrelid = CO.confrelid AND FA.attnum = K.ref "
           "WHERE CO.oid = CAST(:CONOID AS oid) ORDER BY K.i"_s;
}

QString ExcludeElementsSQL(int DBVer)
{
    // Included (non-key) columns from 11 on are no elements.
    const QString keys = ServerHas(TServerFeature::CoveringIndexes, DBVer) ? u"I.indnkeyatts"_s : u"I.indnatts"_s;
    // indoption, indclass, indkey and indcollation count from 0 and conexclop from 1, hence K.i -
    // 1 beside K.i. In indoption bit 1 means DESC and bit 2 NULLS FIRST, so 3 is both. The last
    // column is true for an expression (indkey 0) or a collation other than the column's own.
    return u"SELECT pg_get_indexdef(I.indexrelid, K.i, false), OPC.opcname, OP.oprname, "
           "(I.indoption[K.i - 1] & 1) <> 0, (I.indoption[K.i - 1] & 2) <> 0, COALESCE(OPC.opcdefault, false), "
           "I.indkey[K.i - 1] = 0 OR I.indcollation[K.i - 1] <> COALESCE(A.attcollation, 0) "
           "FROM pg_index I CROSS JOIN LATERAL generate_series(1, "_s
           + keys
           + u") K(i) "
             "JOIN pg_constraint CO ON CO.conindid = I.indexrelid AND CO.contype = 'x' "
             "LEFT JOIN pg_opclass OPC ON OPC.oid = I.indclass[K.i - 1] "
             "LEFT JOIN pg_operator OP ON OP.oid = CO.conexclop[K.i] "
             "LEFT JOIN pg_attribute A ON A.attrelid = I.indrelid AND A.attnum = I.indkey[K.i - 1] "
             "WHERE I.indexrelid = CAST(:INDOID AS oid) ORDER BY K.i"_s;
}

QString ReferencedIndexesSQL()
{
    // Partial indexes are left out because a foreign key cannot refer to one. The tests on A, N
    // and C2 in the WHERE clause drop rows without a match, so the outer joins act as inner ones.
    return u"SELECT C.relname FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
           "LEFT JOIN pg_index I ON C.oid = I.indexrelid LEFT JOIN pg_am A ON C.relam = A.oid "
           "LEFT JOIN pg_class C2 ON C2.oid = I.indrelid WHERE C.relkind IN ('i', 'I') "
           "AND A.amname IN ('btree', 'hash') AND I.indpred IS NULL AND N.nspname = :SCHEMANAME "
           "AND C2.relname = :TBLNAME ORDER BY 1"_s;
}

QString ExcludeAccessMethodsSQL(int DBVer)
{
    // An exclusion constraint needs an access method that can fetch row by row. The older catalog
    // shows this in amgettuple, which is 0 and so matches no function for the methods that cannot.
    // With handlers that column is gone, and the query below has to exclude such methods by name.
    if (!ServerHas(TServerFeature::AccessMethodHandlers, DBVer))
        return u"SELECT UPPER(amname) FROM pg_am WHERE EXISTS (SELECT 1 FROM pg_proc WHERE oid=amgettuple) "
               "ORDER BY amname"_s;
    // Table access methods (heap) share the catalog from 12 on.
    return u"SELECT UPPER(amname) FROM pg_am WHERE EXISTS (SELECT 1 FROM pg_proc WHERE oid=amhandler) "
           "AND amtype = 'i' AND UPPER(amname) NOT IN ('BRIN', 'GIN') ORDER BY amname"_s;
}

QString OperatorClassesSQL()
{
    // The comparison is exact, so AMNAME must be spelled as in the catalog ("gist"), not in the
    // upper case that ExcludeAccessMethodsSQL returns.
    return u"SELECT OP.opcname FROM pg_opclass OP LEFT JOIN pg_am AM ON AM.oid = OP.opcmethod "
           "WHERE AM.amname = :AMNAME ORDER BY 1"_s;
}

QString OperatorNamesSQL()
{
    // Operators are overloaded by operand type, so without DISTINCT a name such as = would appear
    // many times.
    return u"SELECT DISTINCT oprname FROM pg_operator ORDER BY oprname"_s;
}

QString ReferentialActionText(bool Update, int Item)
{
    // An unknown item, including the -1 of ReferentialActionItem, falls back to NO ACTION, which
    // is also the server's default.
    if (Item < 0 || Item >= int(std::size(ActionWords)))
        Item = 0;
    return (Update ? u" ON UPDATE "_s : u" ON DELETE "_s) + QString::fromLatin1(ActionWords[Item]);
}

int ReferentialActionItem(const QString &Letter)
{
    for (int i = 0; i < int(std::size(ActionLetters)); ++i)
        if (Letter == QLatin1Char(ActionLetters[i]))
            return i;
    return -1;
}

QString MatchClause(const QString &MatchType)
{
    if (MatchType == u"f")
        return u" MATCH FULL"_s;
    if (MatchType == u"p")
        return u" MATCH PARTIAL"_s;
    // The remaining letter 's' is MATCH SIMPLE, the default, which needs no clause.
    return QString();
}

QString CheckBody(const QString &Text)
{
    QString t = Text;
    // The pair is replaced before the single characters, so that a CRLF becomes one space and not
    // two.
    t.replace(u"\r\n"_s, u" "_s);
    t.replace(u'\r', u' ');
    t.replace(u'\n', u' ');
    const QString trimmed = t.trimmed();
    // A text such as "(a > 0) OR (b > 0)" opens and closes with parentheses that are no
    // pair: only one enclosing pair counts as already enclosed.
    if (trimmed.startsWith(u'(') && trimmed.endsWith(u')')) {
        // For "(a > 0) OR (b > 0)" the first pair closes early and leaves a tail, so the text is
        // wrapped as "CHECK ((a > 0) OR (b > 0))"; "(a > 0)" leaves nothing and becomes "CHECK (a
        // > 0)".
        const TIndexDefParts pair = SplitIndexKeys(trimmed);
        if (pair.Ok && pair.Tail.isEmpty() && pair.Where.isEmpty())
            return u"CHECK "_s + t;
    }
    return u"CHECK ("_s + t + u")"_s;
}

QString KeyBody(const QString &Word, const QStringList &Columns)
{
    QStringList quoted;
    for (const QString &c : Columns)
        quoted << QuoteCatalogName(c);
    return Word + u" ("_s + quoted.join(u", "_s) + u")"_s;
}

QString ForeignKeyBody(const TForeignKey &Key)
{
    QStringList own;
    for (const QString &c : Key.Columns)
        own << QuoteCatalogName(c);
    QStringList ref;
    for (const QString &c : Key.RefColumns)
        ref << QuoteCatalogName(c);
    // ON DELETE is written last because the column list added below must directly follow its SET
    // NULL or SET DEFAULT. Own and referenced columns correspond by position, so both lists must
    // have the same order and length.
    QString body = u"FOREIGN KEY ("_s + own.join(u", "_s) + u") REFERENCES "_s + QuoteCatalogName(Key.RefSchema) + u"."_s
                   + QuoteCatalogName(Key.RefTable) + u"("_s + ref.join(u", "_s) + u")"_s + MatchClause(Key.Match)
                   + ReferentialActionText(true, Key.UpdateAction) + ReferentialActionText(false, Key.DeleteAction);
    // The column list belongs to SET NULL and SET DEFAULT only.
    if (!Key.DeleteSetColumns.isEmpty() && Key.DeleteAction >= 3)
        body += u" "_s + Key.DeleteSetColumns;
    return body;
}

QString ExcludeElementText(const QString &Method, const TExcludeElement &Element, bool KeepOpClass)
{
    QStringList parts{QuoteCatalogName(Element.Column)};
    // Only btree indexes are ordered, so sort direction and NULLS placement are dropped for other
    // methods, where the server would refuse them. A btree element can read "c DESC NULLS FIRST
    // WITH =".
    const bool btree = Method.compare(u"BTREE"_s, Qt::CaseInsensitive) == 0;
    if ((btree || KeepOpClass) && !Element.OpClass.trimmed().isEmpty())
        parts << Element.OpClass.trimmed();
    if (btree && !Element.Order.isEmpty())
        parts << Element.Order;
    if (btree && !Element.Nulls.isEmpty())
        parts << u"NULLS "_s + Element.Nulls;
    if (!Element.Operator.trimmed().isEmpty())
        parts << u"WITH "_s + Element.Operator.trimmed();
    return parts.join(u' ');
}

TConstDefParts SplitConstraintDefinition(const QString &Definition, const QString &ConType, bool Deferrable,
                                         bool Deferred, bool NotValid, bool NoInherit)
{
    // Ok stays false until the end, so each early return hands back a result that must not be used
    // in parts; ServerConstraintAdd then writes the whole definition. With both deferral flags
    // set, "UNIQUE (a) DEFERRABLE INITIALLY DEFERRED" is cut to the core "UNIQUE (a)", with head
    // "UNIQUE" and keys "a".
    TConstDefParts parts;
    QString core = Definition;
    // The server appends them in this order; they are cut from the end backwards.
    if (!cutSuffix(core, NotValid, u" NOT VALID") || !cutSuffix(core, Deferred, u" INITIALLY DEFERRED")
        || !cutSuffix(core, Deferrable, u" DEFERRABLE")
        || !cutSuffix(core, NoInherit && ConType == u"c", u" NO INHERIT"))
        return parts;
    parts.Core = core;
    if (ConType == u"p" || ConType == u"u" || ConType == u"x") {
        // The first parenthesis opens the key list, so what precedes it is the head, for example
        // "EXCLUDE USING gist". Foreign keys and checks skip this step and are carried by Core
        // alone.
        const qsizetype open = core.indexOf(u'(');
        if (open < 0)
            return parts;
        const TIndexDefParts keys = SplitIndexKeys(core.mid(open));
        if (!keys.Ok)
            return parts;
        parts.Head = core.left(open).trimmed();
        parts.Keys = keys.Keys;
        parts.Tail = keys.Tail;
        parts.Where = keys.Where;
    }
    parts.Ok = true;
    return parts;
}

QString ConstraintAttributes(bool Deferrable, bool Deferred, bool NotValid)
{
    // The words follow the server's own order, the one SplitConstraintDefinition cuts backwards.
    // With no flag set the result is empty and ConstraintAddLines writes no line for it.
    QStringList words;
    if (Deferrable)
        words << u"DEFERRABLE"_s;
    if (Deferred)
        words << u"INITIALLY DEFERRED"_s;
    if (NotValid)
        words << u"NOT VALID"_s;
    return words.join(u' ');
}

QString IndexWithClause(const QString &JoinedRelOptions)
{
    const QMap<QString, QString> options = ParseRelOptions(JoinedRelOptions);
    if (options.isEmpty())
        return QString();
    QStringList items;
    // QMap iterates in key order, so the options come out sorted by name, whatever order the
    // catalog held them in.
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        items << QuoteIdent(it.key(), false) + u"="_s + QuoteLiteral(it.value());
    return u"WITH ("_s + items.join(u", "_s) + u")"_s;
}

TConstraintAdd ServerConstraintAdd(const TConstraintFacts &Facts, const QString &TablePrefix, const QString &Table,
                                   const QString &Name)
{
    TConstraintAdd add;
    add.TablePrefix = TablePrefix;
    add.Table = Table;
    add.Name = Name;
    const TConstDefParts &parts = Facts.Parts;
    if (!parts.Ok) {
        // A definition this editor cannot take apart is written whole, as it stands.
        add.Body = Facts.Definition;
        // Attributes stay empty here: the whole definition already contains DEFERRABLE, NOT VALID
        // and the like, and adding them would write them twice.
        return add;
    }
    if (Facts.Kind == ckPrimary || Facts.Kind == ckUnique || Facts.Kind == ckExclude) {
        add.Body = parts.Head + u" ("_s + parts.Keys + u")"_s + (parts.Tail.isEmpty() ? QString() : u" "_s + parts.Tail);
        // The server writes an EXCLUDE index's storage parameters itself.
        if (Facts.Kind != ckExclude)
            add.With = Facts.With;
        add.Where = parts.Where;
    } else {
        // NO INHERIT was cut off with the other suffixes and is not among the words of
        // ConstraintAttributes, so a CHECK gets it back here, ahead of them.
        add.Body = parts.Core + (Facts.Kind == ckCheck && Facts.NoInherit ? u" NO INHERIT"_s : QString());
    }
    add.Attributes = ConstraintAttributes(Facts.Deferrable, Facts.Deferred, Facts.NotValid);
    return add;
}

QStringList ConstraintAddLines(const TConstraintAdd &Add)
{
    // The order is fixed by PostgreSQL's grammar: body, WITH, USING INDEX, WHERE, then the
    // attributes. TablePrefix is written as it stands, so it must already be quoted and end in its
    // dot, or be empty.
    QStringList lines;
    lines << u"ALTER TABLE "_s + Add.TablePrefix + QuoteCatalogName(Add.Table) + u" ADD CONSTRAINT "_s
                 + QuoteCatalogName(Add.Name);
    lines << Add.Body;
    if (!Add.With.isEmpty())
        lines << Add.With;
    if (!Add.Storage.isEmpty())
        lines << u"USING INDEX"_s << Add.Storage;
    if (!Add.Where.isEmpty())
        lines << Add.Where;
    if (!Add.Attributes.isEmpty())
        lines << Add.Attributes;
    lines << u";"_s;
    return lines;
}

QString ConstraintStorageText(const TConstraintAdd &Add)
{
    // Unlike the lines above, this leaves out the words USING INDEX; it is empty when Add has no
    // storage.
    return Add.Storage.join(u' ');
}

QString ConstraintDropStatement(const QString &Schema, const QString &Table, const QString &Name)
{
    // Without CASCADE the server refuses to drop a key that a foreign key still depends on. The
    // statement has no terminator; ConstraintDropLines adds the ";" line that scripts need.
    return u"ALTER TABLE "_s + QuoteCatalogName(Schema) + u"."_s + QuoteCatalogName(Table) + u" DROP CONSTRAINT "_s
           + QuoteCatalogName(Name);
}

QStringList ConstraintDropLines(const QString &Schema, const QString &Table, const QString &Name)
{
    return {ConstraintDropStatement(Schema, Table, Name), u";"_s};
}
