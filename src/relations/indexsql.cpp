// The index editor's catalog statements and DDL text.
#include "relations/indexsql.h"

#include "connection/carried.h"

#include "connection/catalogtext.h"
#include "core/ktcatalog.h"
#include "core/ktsub.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/ddlscript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

// Builds the catalog queries that describe an index and the DDL text that makes, moves or drops
// one, and takes the server's definition text apart so its pieces can be written back. Parsing
// rests on one small scanner that steps over quotes and counts parentheses; SplitIndexDefinition,
// SplitTopLevel and the key list functions sit on it. For a re-creation, ReadIndexTies loads what
// the old index carries, MapIndexStatistics moves the statistics targets to the new key positions,
// and IndexTiesLines writes the statements that restore them. The remaining functions word the
// refusals and losses. No state is kept between calls.
bool IsIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// From may lie past the end of Text: the loop then does not run and From comes back unchanged.
// MapIndexStatistics relies on this when a column's text is longer than the item it is compared
// with.
qsizetype SkipSpaces(const QString &Text, qsizetype From)
{
    while (From < Text.size() && Text[From].isSpace())
        ++From;
    return From;
}

namespace {

// The index after the quoted name or literal that starts at I. A literal right after a
// lone E or e takes backslash escapes.
qsizetype skipQuoted(const QString &t, qsizetype i)
{
    const QChar quote = t[i];
    // The E must stand alone to be an escape prefix. In E'it\'s' the backslash keeps the inner
    // quote from ending the literal, while an E that ends a longer word leaves backslashes as
    // plain characters.
    const bool escapes =
        quote == u'\'' && i > 0 && (t[i - 1] == u'E' || t[i - 1] == u'e') && (i < 2 || !IsIdentifierChar(t[i - 2]));
    for (++i; i < t.size(); ++i) {
        // This increment and the loop's own step over the backslash and the character it escapes,
        // so an escaped quote is never taken for the closing one.
        if (escapes && t[i] == u'\\') {
            ++i;
            continue;
        }
        if (t[i] == quote) {
            // A doubled quote stands for one quote character inside the text: 'it''s' is a single
            // literal, and "a""b" a single name.
            if (i + 1 < t.size() && t[i + 1] == quote) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    // An unclosed quote swallows the rest of the text, which ends the callers' loops as well.
    return t.size();
}

// The first whole word Word (any case) outside quotes and parentheses, from From; -1.
qsizetype findTopLevelWord(const QString &t, QStringView word, qsizetype from)
{
    int depth = 0;
    for (qsizetype i = from; i < t.size();) {
        const QChar c = t[i];
        if (c == u'"' || c == u'\'') {
            i = skipQuoted(t, i);
        } else if (c == u'(') {
            ++depth;
            ++i;
        } else if (c == u')') {
            --depth;
            ++i;
        } else if (IsIdentifierChar(c)) {
            // The whole run of name characters is taken before comparing, and then jumped over.
            // Searching for ON therefore does not stop inside a longer word such as CONSTRAINT.
            qsizetype j = i;
            while (j < t.size() && IsIdentifierChar(t[j]))
                ++j;
            if (depth == 0 && QStringView(t).mid(i, j - i).compare(word, Qt::CaseInsensitive) == 0)
                return i;
            i = j;
        } else {
            ++i;
        }
    }
    return -1;
}

// The parenthesis that closes the one at Open; -1 when it is never closed.
qsizetype matchingParen(const QString &t, qsizetype open)
{
    // Open must be the position of the opening parenthesis itself, which raises the depth to 1.
    // For "(a, (b))" and Open 0, the parenthesis at 6 brings the depth from 2 to 1 and the one at
    // 7 brings it to 0, so 7 is returned.
    int depth = 0;
    for (qsizetype i = open; i < t.size();) {
        const QChar c = t[i];
        if (c == u'"' || c == u'\'') {
            i = skipQuoted(t, i);
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return i;
        ++i;
    }
    return -1;
}

// The end of the word or quoted name at I.
qsizetype skipName(const QString &t, qsizetype i)
{
    if (i < t.size() && t[i] == u'"')
        return skipQuoted(t, i);
    while (i < t.size() && IsIdentifierChar(t[i]))
        ++i;
    return i;
}

// The aliases C (the index), N (its schema) and I (its pg_index row) are used by the statements
// built on this text. The trailing blank lets them append their next clause directly.
const QString IndexFrom = u"FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
                          "LEFT JOIN pg_index I ON C.oid = I.indexrelid "_s;
// Partitioned indexes ('I', from 11) are indexes too.
const QString IndexKinds = u"C.relkind IN ('i', 'I')"_s;

} // namespace

namespace {

// NameCondition is pasted in as SQL, so it has to be a condition on C.relname with a bind
// parameter, not a name. The callers differ only in that condition, which keeps the columns of
// both statements the same.
QString indexDefinitionSQL(const QString &NameCondition)
{
    // The order of the selected columns must stay that of TIndexDefCol. A column added or moved
    // here without the same change in the enum shifts every later one for its reader.
    return u"SELECT C.relname, C2.relname, AM.amname, I.indisunique, pg_get_indexdef(I.indexrelid) as sql, "
           "C.reltablespace, T.spcname, C2.relkind, C.oid, I.indisvalid, "_s
           + DescriptionOf(u"C.oid"_s, u"0"_s) + u", "
           // Only a partitioned index has partitions' indexes under it.
           "CASE WHEN C.relkind = 'I' THEN (WITH RECURSIVE H(parent, child, depth) AS ("
           "SELECT H1.inhparent, H1.inhrelid, 1 FROM pg_inherits H1 WHERE H1.inhparent = C.oid "
           "UNION ALL SELECT H2.inhparent, H2.inhrelid, H.depth + 1 FROM pg_inherits H2 JOIN H ON H2.inhparent = H.child) "
           "SELECT json_agg(json_build_array(QN.nspname, Q.relname, PN.nspname, P.relname, "
           "CASE WHEN P.relkind = 'I' AND NOT PX.indisvalid THEN pg_get_indexdef(P.oid) END) "
           "ORDER BY H.depth, PN.nspname, P.relname) "
           "FROM H JOIN pg_class P ON P.oid = H.child JOIN pg_namespace PN ON PN.oid = P.relnamespace "
           "JOIN pg_class Q ON Q.oid = H.parent JOIN pg_namespace QN ON QN.oid = Q.relnamespace "
           "JOIN pg_index PX ON PX.indexrelid = P.oid) END, "_s
           + IndexStatisticsColumn(u"C.oid"_s) + u", I.indisclustered, I.indisreplident, "_s
           + CarriedExtensionDependencesColumn(u"'pg_catalog.pg_class'::regclass"_s, u"C.oid"_s) + u' ' + IndexFrom
           + u"LEFT JOIN pg_am AM ON C.relam = AM.oid LEFT JOIN pg_tablespace T ON C.reltablespace = T.oid "
             "LEFT JOIN pg_class C2 ON I.indrelid = C2.oid WHERE "_s
           + IndexKinds + u" AND N.nspname = :SCHEMA AND "_s + NameCondition;
}

} // namespace

QString IndexDefinitionSQL()
{
    return indexDefinitionSQL(u"C.relname = :IDXNAME"_s);
}

// The rows come in no fixed order, and a name without an index gives no row. Match them to the
// requested names by idcName, not by position.
QString IndexDefinitionsSQL()
{
    return indexDefinitionSQL(u"C.relname = ANY (CAST(:IDXNAMES AS text[]))"_s);
}

// pg_index.indexprs is null when every key is a plain column, so the presence of a row is the
// answer and the selected name only fills it.
QString IndexExpressionSQL()
{
    return u"SELECT C.relname "_s + IndexFrom + u"WHERE "_s + IndexKinds
           + u" AND N.nspname = :SCHEMA AND C.relname = :IDXNAME AND I.indexprs IS NOT NULL"_s;
}

// The index has pg_attribute rows of its own, numbered from 1 in key order, and pg_get_indexdef
// with a column number gives that column without its options. The indnkeyatts condition can only
// be added where the server has covering indexes, because the catalog column does not exist before
// them.
QString IndexKeyColumnsSQL(int DBVer)
{
    // One statement for all keys: the names come with their positions.
    return u"SELECT A.attnum, pg_get_indexdef(C.oid, A.attnum, false) AS index_colname "_s + IndexFrom
        + u"LEFT JOIN pg_attribute A ON C.oid = A.attrelid WHERE "_s + IndexKinds
        + u" AND A.attnum > 0 AND A.attisdropped = False AND N.nspname = :SCHEMA AND C.relname = :IDXNAME"_s
        + (ServerHas(TServerFeature::CoveringIndexes, DBVer) ? u" AND A.attnum <= I.indnkeyatts"_s : QString())
        + u" ORDER BY A.attnum"_s;
}

// An index with reltablespace 0 lies in its database's default tablespace, and this gives the name
// of that one.
QString DefaultTablespaceSQL()
{
    return u"SELECT T.spcname FROM pg_database D LEFT JOIN pg_tablespace T ON D.dattablespace = T.OID "
           "WHERE D.datname = :DATABASE"_s;
}

// The relation kinds are added to the list by server version. attnum > 0 leaves out system
// columns, and attisdropped leaves out the dropped ones that still keep a row in the catalog.
QString TableColumnsSQL(int DBVer)
{
    QString kinds = u"'r', 't'"_s;
    if (ServerHas(TServerFeature::MaterializedViews, DBVer))
        kinds += u", 'm'"_s;
    if (ServerHas(TServerFeature::PartitionedTables, DBVer))
        kinds += u", 'p'"_s;
    return u"SELECT A.attname FROM pg_attribute A JOIN pg_class C ON C.oid = A.attrelid "
           "JOIN pg_namespace N ON N.oid = C.relnamespace "
           "WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME AND C.relkind IN ("_s
           + kinds + u") AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"_s;
}

// Finds ON, then USING after it, steps over the method name and hands the rest, from the key
// list's parenthesis on, to SplitIndexKeys. "CREATE INDEX i ON ONLY s.t USING btree (a, lower(b))
// WHERE (a > 0)" gives Only true, Keys "a, lower(b)", an empty Tail and Where "WHERE (a > 0)".
TIndexDefParts SplitIndexDefinition(const QString &Definition)
{
    const qsizetype on = findTopLevelWord(Definition, u"ON", 0);
    const qsizetype using_ = findTopLevelWord(Definition, u"USING", on < 0 ? 0 : on);
    if (on < 0 || using_ < 0)
        return {};
    const qsizetype afterOn = SkipSpaces(Definition, on + 2);
    // ONLY counts only when it is the very next word after ON. A hit further along has another
    // position and is not taken.
    const bool only = findTopLevelWord(Definition, u"ONLY", afterOn) == afterOn;
    const qsizetype method = SkipSpaces(Definition, using_ + 5);
    const qsizetype open = SkipSpaces(Definition, skipName(Definition, method));
    if (open >= Definition.size() || Definition[open] != u'(')
        return {};
    // SplitIndexKeys sees nothing before the parenthesis, so Only has to be filled in afterwards.
    TIndexDefParts parts = SplitIndexKeys(Definition.mid(open));
    parts.Only = only;
    return parts;
}

TIndexDefParts SplitIndexKeys(const QString &Text)
{
    const qsizetype open = SkipSpaces(Text, 0);
    if (open >= Text.size() || Text[open] != u'(')
        return {};
    const qsizetype close = matchingParen(Text, open);
    if (close < 0)
        return {};
    TIndexDefParts parts;
    parts.Ok = true;
    parts.Keys = Text.mid(open + 1, close - open - 1);
    // The search for WHERE starts after the key list is closed, so what the keys contain cannot
    // affect it.
    const QString rest = Text.mid(close + 1);
    const qsizetype where = findTopLevelWord(rest, u"WHERE", 0);
    parts.Tail = (where < 0 ? rest : rest.left(where)).trimmed();
    // Where keeps the word WHERE itself, since IndexCreateLines writes the clause out unchanged as
    // a line of its own.
    if (where >= 0)
        parts.Where = rest.mid(where).trimmed();
    return parts;
}

qsizetype FindTopLevelWord(const QString &Text, QStringView Word, qsizetype From)
{
    return findTopLevelWord(Text, Word, From);
}

qsizetype MatchingParen(const QString &Text, qsizetype Open)
{
    return matchingParen(Text, Open);
}

// "a, lower(b, c), 'x,y'" gives three items: the comma inside the parentheses and the one inside
// the literal do not split.
QStringList SplitTopLevel(const QString &Text)
{
    QStringList items;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size();) {
        const QChar c = Text[i];
        if (c == u'"' || c == u'\'') {
            i = skipQuoted(Text, i);
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            items << Text.mid(start, i - start).trimmed();
            start = i + 1;
        }
        ++i;
    }
    // The last item has no comma after it and is added here. Blank text gives an empty list rather
    // than one empty item, but a trailing comma does leave an empty last item.
    if (!Text.trimmed().isEmpty())
        items << Text.mid(start).trimmed();
    return items;
}

// Item and column are paired by position, so both lists must be in key order; the surplus of the
// longer one is ignored. Item "name COLLATE "C" DESC" with column "name" stores " COLLATE "C"
// DESC" under name. The leading blank stays in the option text because ColumnKeyList adds none. A
// column without options gets no entry.
QHash<QString, QString> KeyColumnOptions(const QStringList &KeyItems, const QStringList &ColumnTexts)
{
    QHash<QString, QString> options;
    for (qsizetype i = 0; i < std::min(KeyItems.size(), ColumnTexts.size()); ++i) {
        const QString &item = KeyItems[i];
        const QString &column = ColumnTexts[i];
        if (item.size() > column.size() && item.startsWith(column))
            options.insert(UnquoteIdent(column), item.mid(column.size()));
    }
    return options;
}

QString ColumnKeyList(const QStringList &Columns, const QHash<QString, QString> &Options)
{
    QStringList keys;
    // The lookup uses the unquoted name, as KeyColumnOptions stored it. A column without an entry,
    // such as a newly added one, gets an empty text and so the server's defaults.
    for (const QString &column : Columns)
        keys << QuoteCatalogName(column) + Options.value(column);
    return keys.join(u", "_s);
}

// Lines "lower(a)" and "b" become "lower(a), b", while "a," and "b" become "a,b". Each non-blank
// line counts as a key of its own unless the text before it already ends in a comma, so an
// expression must not be spread over several lines.
QString ExpressionKeyList(const QStringList &Lines)
{
    QString keys;
    for (const QString &line : Lines) {
        const QString item = TrimBlanks(line);
        if (item.isEmpty())
            continue;
        if (!keys.isEmpty() && !keys.endsWith(u','))
            keys += u", "_s;
        keys += item;
    }
    return keys;
}

// Only the index and table names are quoted here. TablePrefix, Method, Keys, Tail, Storage and
// Where go in as they stand and must already be valid SQL. Empty Tail and Where are skipped so
// that they leave no blank line in the script.
QStringList IndexCreateLines(const TIndexCreate &Create)
{
    QStringList lines;
    lines << u"CREATE "_s + (Create.Unique ? u"UNIQUE "_s : QString()) + u"INDEX "_s + QuoteCatalogName(Create.Name);
    lines << u"ON "_s + (Create.Only ? u"ONLY "_s : QString()) + Create.TablePrefix + QuoteCatalogName(Create.Table);
    lines << u"USING "_s + Create.Method;
    lines << u"("_s + Create.Keys + u")"_s;
    if (!Create.Tail.isEmpty())
        lines << Create.Tail;
    lines << Create.Storage;
    // The server takes TABLESPACE only before the WHERE of a partial index.
    if (!Create.Where.isEmpty())
        lines << Create.Where;
    lines << u";"_s;
    return lines;
}

// Prefix is written as it stands, so it must already be quoted and end with its dot, or be empty.
QStringList IndexAlterTablespaceLines(const QString &Prefix, const QString &Name, const QString &Tablespace)
{
    return {u"ALTER INDEX "_s + Prefix + QuoteCatalogName(Name) + u" SET TABLESPACE "_s + QuoteCatalogName(Tablespace), u";"_s};
}

// The statement has no terminator, so it can be used on its own; IndexDropLines adds the ";" as a
// separate line.
QString IndexDropStatement(const QString &Schema, const QString &Name)
{
    return u"DROP INDEX "_s + QuoteCatalogName(Schema) + u"."_s + QuoteCatalogName(Name);
}

QStringList IndexDropLines(const QString &Schema, const QString &Name)
{
    return {IndexDropStatement(Schema, Name), u";"_s};
}

// ---- What an index carries beyond its definition -----------------------------------------

QString IndexTiesSQL()
{
    // Every list comes as a JSON array: one statement, one row, whatever the index holds.
    return u"SELECT "_s + DescriptionOf(u"C.oid"_s, u"0"_s)
           + u", X.indisclustered, X.indisreplident, "_s + IndexStatisticsColumn(u"C.oid"_s)
           + u", "
             // A constraint the index backs ('i'), the partitioned index it is attached to ('P').
             "(SELECT json_agg("_s
           + DescribedObjectColumn(u"D.refclassid"_s, u"D.refobjid"_s, u"0"_s)
           + u"::text ORDER BY D.refobjid) FROM pg_depend D "
             "WHERE D.classid = 'pg_class'::regclass AND D.objid = C.oid AND D.deptype IN ('i', 'P')), "
             "(SELECT json_agg(Q.what ORDER BY Q.what) FROM (SELECT DISTINCT "_s
           + DescribedObjectColumn(u"D.classid"_s, u"D.objid"_s, u"D.objsubid"_s)
           + u"::text AS what FROM pg_depend D WHERE D.refclassid = 'pg_class'::regclass AND D.refobjid = C.oid "
             "AND D.deptype = 'n') Q), "
             "CASE WHEN C.relkind = 'I' THEN (WITH RECURSIVE H(child, depth) AS ("
             "SELECT H1.inhrelid, 1 FROM pg_inherits H1 WHERE H1.inhparent = C.oid "
             "UNION ALL SELECT H2.inhrelid, H.depth + 1 FROM pg_inherits H2 JOIN H ON H2.inhparent = H.child) "
             "SELECT json_agg(json_build_array(PN.nspname, P.relname) ORDER BY H.depth, PN.nspname, P.relname) "
             "FROM H JOIN pg_class P ON P.oid = H.child JOIN pg_namespace PN ON PN.oid = P.relnamespace) END, "
             "(SELECT json_agg(A.attname ORDER BY A.attnum) FROM pg_attribute A WHERE A.attrelid = X.indrelid "
             "AND A.attnum > 0 AND NOT A.attisdropped AND A.attnotnull), "_s
           + CarriedExtensionDependencesColumn(u"'pg_catalog.pg_class'::regclass"_s, u"C.oid"_s) + u' ' + IndexFrom + u"JOIN pg_index X ON X.indexrelid = C.oid WHERE "_s + IndexKinds
           + u" AND N.nspname = :SCHEMA AND C.relname = :IDXNAME"_s;
}

// Oid is pasted into a subquery in which A means pg_attribute, so it must not refer to an outer
// alias A. A column left at the default target (-1, or null) fails attstattarget >= 0 and is not
// listed; a target of 0, which switches statistics off, is.
QString IndexStatisticsColumn(const QString &Oid)
{
    return u"(SELECT json_agg(json_build_array(A.attnum, pg_get_indexdef(%1, A.attnum, false), A.attstattarget) "
           "ORDER BY A.attnum) FROM pg_attribute A WHERE A.attrelid = %1 AND A.attnum > 0 AND A.attstattarget >= 0)"_s
        .arg(Oid);
}

QList<TIndexColumnStatistics> IndexStatisticsOf(const QString &Column)
{
    QList<TIndexColumnStatistics> statistics;
    // The three values of each inner array are read in the order IndexStatisticsColumn builds
    // them: position, text, target. Text that is not a JSON array, such as an empty one, gives an
    // empty list.
    for (const QJsonValue &value : QJsonDocument::fromJson(Column.toUtf8()).array()) {
        const QJsonArray column = value.toArray();
        statistics.append({column.at(0).toInt(), column.at(1).toString(), column.at(2).toInt()});
    }
    return statistics;
}

// Query must already hold the text of IndexTiesSQL: only its parameters are set here. The field
// numbers 0 to 8 below follow the order of that statement's columns, so the two have to change
// together.
TIndexTies ReadIndexTies(TDBQuery &Query, const QString &Schema, const QString &Name)
{
    // The guard closes the query on both ways out, so the fields must be read before the function
    // returns.
    const auto close = qScopeGuard([&Query] { Query.Close(); });
    Query.Close();
    Query.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
    Query.ParamByName(u"IDXNAME"_s).SetAsString(Name);
    Query.Open();
    TIndexTies ties;
    if (Query.Eof())
        return ties;
    const auto array = [&Query](int Column) {
        return QJsonDocument::fromJson(Query.Fields(Column)->AsString().toUtf8()).array();
    };
    const auto texts = [&array](int Column) {
        QStringList list;
        for (const QJsonValue &value : array(Column))
            list << value.toString();
        return list;
    };
    ties.Found = true;
    // Without a comment the field is skipped and Comment stays a null string, which stands for
    // "none".
    if (!Query.Fields(0)->IsNull())
        ties.Comment = Query.Fields(0)->AsString();
    ties.Clustered = Query.Fields(1)->AsBoolean();
    ties.ReplicaIdentity = Query.Fields(2)->AsBoolean();
    ties.Statistics = IndexStatisticsOf(Query.Fields(3)->AsString());
    for (const QString &owner : texts(4))
        ties.Owners << DescribedObject(owner);
    for (const QString &dependant : texts(5))
        ties.Dependants << DescribedObject(dependant);
    // Each entry is [schema, name], and the statement orders them by depth, so the direct
    // partitions' indexes come before those further down.
    for (const QJsonValue &value : array(6)) {
        const QJsonArray partition = value.toArray();
        ties.Partitions << QuoteCatalogName(partition.at(0).toString(), partition.at(1).toString());
    }
    ties.NotNullColumns = texts(7);
    ties.ExtensionDependences = CarriedExtensionDependencesAt(Query, 8);
    return ties;
}

// With the old column 2 "lower(name)" at target 500 and the new items "lower(name) DESC" and "id",
// Kept receives column 1 with target 500. Had the expression been removed or rewritten, the old
// entry would go to Lost.
TIndexStatisticsMap MapIndexStatistics(const QList<TIndexColumnStatistics> &Old, const QStringList &NewKeyItems)
{
    TIndexStatisticsMap map;
    // A new item can receive one target only. Two old columns with the same text therefore go to
    // two different items, in order, and the second is lost if there is just one.
    QList<bool> taken(NewKeyItems.size(), false);
    for (const TIndexColumnStatistics &column : Old) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < NewKeyItems.size() && found < 0; ++i) {
            const QString &item = NewKeyItems.at(i);
            // Options (a collation, an operator class, DESC) follow the column after a blank,
            // each a word or a quoted name.
            const qsizetype next = SkipSpaces(item, column.Text.size());
            // A shared beginning is not enough. For the old text "a", the item "ab" fails because
            // no blank follows, and "a || b" fails because the next character starts neither a
            // word nor a quoted name; "a DESC" passes.
            if (!taken.at(i) && item.startsWith(column.Text)
                && (item.size() == column.Text.size()
                    || (next > column.Text.size() && next < item.size()
                        && (IsIdentifierChar(item.at(next)) || item.at(next) == u'"'))))
                found = i;
        }
        if (found < 0) {
            map.Lost << column;
            continue;
        }
        taken[found] = true;
        // Item indexes start at 0 and index column positions at 1, hence the added one.
        map.Kept.append({int(found) + 1, column.Text, column.Target});
    }
    return map;
}

// The targets come from Kept and not from Ties.Statistics, whose positions are those of the old
// index and may point at other columns of the new one.
QStringList IndexTiesLines(const QString &Schema, const QString &Name, const QString &Table, const TIndexTies &Ties,
                           const QList<TIndexColumnStatistics> &Kept)
{
    TCarried carried;
    carried.Comment = Ties.Comment;
    carried.Clustered = Ties.Clustered;
    carried.ReplicaIdentity = Ties.ReplicaIdentity;
    carried.ExtensionDependences = Ties.ExtensionDependences;
    // The position is passed as text because the columns of an index are addressed by number, not
    // by name, when a statistics target is set.
    for (const TIndexColumnStatistics &column : Kept)
        carried.Statistics.append({QString::number(column.Column), column.Target});
    return CarriedLines({TCarriedKind::Index, Schema, Name, Table, {}}, carried);
}

// Owners are tested first, so an index that has both owners and dependants is refused with the
// owners' message alone.
QString IndexRecreateRefusal(const TIndexTies &Ties)
{
    if (!Ties.Owners.isEmpty())
        return u"この索引は次のオブジェクトのものであるため、削除して作り直すことはできません。"
               "そのオブジェクトの側で変更して下さい。\n\n"_s
               + ShortList(Ties.Owners);
    if (!Ties.Dependants.isEmpty())
        return u"次のオブジェクトがこの索引を使っているため、索引を削除して作り直すことはできません。\n\n"_s
               + ShortList(Ties.Dependants);
    return QString();
}

// Collects each reason that applies. Not unique, with KeyColumns a and b of which only a is in
// NotNullColumns, gives two reasons: not unique, and the nullable column b. The result is a
// sentence fragment that IndexReplicaIdentityRefusal takes as its Why.
QString IndexReplicaIdentityUnfit(bool Moved, bool Unique, bool Expression, const QStringList &KeyColumns,
                                  const QStringList &NotNullColumns)
{
    QStringList why;
    if (Moved)
        why << u"別のテーブルの索引になる"_s;
    if (!Unique)
        why << u"一意でない"_s;
    if (Expression)
        why << u"式を含む"_s;
    QStringList nullable;
    // The comparison is between exact, unquoted names; quoting is applied only to the names shown
    // in the message.
    for (const QString &column : KeyColumns)
        if (!NotNullColumns.contains(column))
            nullable << QuoteCatalogName(column);
    // Nullable columns are reported only for an index without expressions; with one, the
    // expression is already reason enough.
    if (!Expression && !nullable.isEmpty())
        why << u"NULL を許す列 %1 を含む"_s.arg(nullable.join(u", "_s));
    return why.join(u"、"_s);
}

QString IndexReplicaIdentityRefusal(const QString &Table, const QString &Why)
{
    // Both values are given to a single arg call, which replaces the markers in one pass. A name
    // that itself contains "%2" is therefore left as it is, which chained calls would not
    // guarantee.
    return u"この索引はテーブル %1 のレプリカ識別ですが、作り直す索引は%2ため、レプリカ識別になれません。"
           "先にテーブルのレプリカ識別を変更して下さい。"_s.arg(Table, Why);
}

QString IndexLossQuestion(const QStringList &Losses)
{
    return u"索引を作り直すと、次のものは引き継げずに失われます。\n\n"_s + ShortList(Losses)
           + u"\n\n続行しますか？"_s;
}

QString IndexStatisticsLoss(const TIndexColumnStatistics &Lost)
{
    return u"列 %1（%2）の統計情報の目標値 %3"_s.arg(QString::number(Lost.Column), Lost.Text, QString::number(Lost.Target));
}

QString IndexClusterLoss(const QString &Table)
{
    return u"テーブル %1 のクラスタ指定（作り直す索引ではクラスタ化できません）"_s.arg(Table);
}

QString IndexSourceMarkLoss(const QString &Table, bool ReplicaIdentity)
{
    return ReplicaIdentity
               ? u"テーブル %1 のレプリカ識別（ソースにそれを設定する文がないため、NOTHING と同じになります）"_s.arg(Table)
               : u"テーブル %1 のクラスタ指定（ソースにそれを設定する文がありません）"_s.arg(Table);
}

QString IndexCommentLoss(const QString &Index, const QString &Comment)
{
    return u"索引 %1 のコメント「%2」"_s.arg(Index, Comment);
}

QString IndexExtensionLoss(const QString &Index, const QString &Extension)
{
    return u"索引 %1 の拡張 %2 への依存（DEPENDS ON EXTENSION）"_s.arg(Index, QuoteCatalogName(Extension, false));
}

QString IndexPartitionsLoss(const QStringList &Partitions)
{
    // At most ten names are listed, while the count stays complete: 12 partitions show ten names,
    // then "…", and the number 12.
    const QString names = Partitions.mid(0, 10).join(u", "_s) + (Partitions.size() > 10 ? u", …"_s : QString());
    return u"パーティションの索引 %1 件（作り直され、名前はサーバーが付け直します。それぞれのコメント、クラスタ指定、"
           "レプリカ識別、統計情報の目標値は引き継がれません）: %2"_s
        .arg(QString::number(Partitions.size()), names);
}
