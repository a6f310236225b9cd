// The inheritance page's catalog statements, its family walk and its DDL.
#include "relations/partitionsql.h"

#include "core/ktconst.h"
#include "core/ktsub.h"
#include "relations/tablesql.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// These limits end the walks even when the links form a loop or run very deep; MaxSteps bounds the
// way up, MaxLevel the way down and MaxFamilies the number of trees.
constexpr int MaxSteps = 101;
constexpr int MaxFamilies = 101;
constexpr int MaxLevel = 64;

// The top of Oid's family: its first parent's first parent ... as far as they go.
quint32 rootOf(quint32 Oid, const TInheritLookup &ParentsOf)
{
    // With links that form a loop (A under B, B under A) there is no top; the walk then stops
    // after MaxSteps and returns the table it has reached, which serves as the root.
    for (int step = 0; step < MaxSteps; ++step) {
        const QList<quint32> parents = ParentsOf(Oid);
        if (parents.isEmpty())
            break;
        Oid = parents.first();
    }
    return Oid;
}

// Appends one whole tree to Nodes. A parent is appended before its children, so a node's Parent is
// always a smaller index than its own, and trees added earlier keep their indexes.
void addFamily(QList<TFamilyNode> &Nodes, quint32 Root, const TInheritLookup &ChildrenOf)
{
    Nodes.append({Root, -1, 0});
    // Depth first, so that each child directly follows its parent's earlier children.
    std::function<void(int)> addChildren = [&](int Index) {
        // A node at MaxLevel is itself kept, but its children are not asked for. In a loop of
        // links this is what ends the recursion.
        if (Nodes[Index].Level >= MaxLevel)
            return;
        const QList<quint32> children = ChildrenOf(Nodes[Index].Oid);
        for (quint32 child : children) {
            // Nodes is read by index and no reference to an element is held, because append may
            // move the elements while the callers further up the recursion still work with theirs.
            Nodes.append({child, Index, Nodes[Index].Level + 1});
            addChildren(int(Nodes.size()) - 1);
        }
    };
    // The root is the last node at this point; its index is 0 only for the first family.
    addChildren(int(Nodes.size()) - 1);
}

// A parent of a table in the trees that is not in them itself, or 0.
quint32 missingParent(const QList<TFamilyNode> &Nodes, const TInheritLookup &ParentsOf)
{
    // All oids are collected before any parent is looked up, since a table's second parent may
    // stand later in the list or in another family.
    QSet<quint32> shown;
    for (const TFamilyNode &node : Nodes)
        shown.insert(node.Oid);
    QSet<quint32> asked;
    for (const TFamilyNode &node : Nodes) {
        // A table that appears in several families has its parents looked up once.
        if (asked.contains(node.Oid))
            continue;
        asked.insert(node.Oid);
        for (quint32 parent : ParentsOf(node.Oid))
            if (!shown.contains(parent))
                return parent;
    }
    return 0;
}

} // namespace

QString PartitionTableOidSQL()
{
    // Partitioned tables are tables too: their partitions are their children.
    return u"SELECT c.oid FROM pg_class c, pg_namespace ns WHERE c.relnamespace = ns.oid "
           "AND relkind IN ('r', 'p') AND ns.nspname  = :nspname AND relname  = :relname"_s;
}

// The recursion follows links both up and down, and each link leads back to where it came from, so
// dropping repeated oids is also what ends it. Both ends of a link are in fam, so testing the
// child alone finds them all. Ordering by inhseqno puts a child's first parent first, the one
// rootOf follows if the lookup keeps the row order.
QString PartitionLinksSQL()
{
    // UNION, not UNION ALL: a table reached twice is walked once.
    return u"WITH RECURSIVE fam(oid) AS (SELECT CAST(:MY_OID AS oid) "
           "UNION SELECT CASE WHEN i.inhrelid = f.oid THEN i.inhparent ELSE i.inhrelid END "
           "FROM pg_inherits i JOIN fam f ON i.inhrelid = f.oid OR i.inhparent = f.oid) "
           "SELECT i.inhrelid, i.inhparent FROM pg_inherits i WHERE i.inhrelid IN (SELECT oid FROM fam) "
           "ORDER BY i.inhrelid, i.inhseqno"_s;
}

// The columns stand in the order of TPartTableInfoCol, so a change here needs the same change
// there. A table in the database's default tablespace has reltablespace 0, which joins to no row;
// COALESCE then takes the name from pg_database.
QString PartitionTableInfoSQL()
{
    // An index counts as the table's own unless a constraint of the same table is built
    // on it: a foreign key of another table also names the index it relies on.
    return u"SELECT c.oid, c.relname, ns.nspname, "
           "(SELECT count(*) FROM pg_index i WHERE i.indrelid = c.oid AND NOT EXISTS "
           "(SELECT 1 FROM pg_constraint k WHERE k.conindid = i.indexrelid AND k.conrelid = i.indrelid)) AS hasindex, "
           "EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'p') AS haspkey, "
           "(SELECT count(*) FROM pg_constraint k WHERE k.conrelid = c.oid) AS hascons, "
           "(SELECT count(*) FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal) AS hastrigger, "
           "COALESCE(ts.spcname, (SELECT dts.spcname FROM pg_database d "
           "JOIN pg_tablespace dts ON dts.oid = d.dattablespace WHERE d.datname = current_database())) AS tbs_name, "
           // A table with a partitioned parent is a partition: read so, without relispartition,
           // on every server release.
           "c.relkind <> 'p' AND EXISTS (SELECT 1 FROM pg_inherits pi JOIN pg_class pc ON pc.oid = pi.inhparent "
           "WHERE pi.inhrelid = c.oid AND pc.relkind = 'p') AS leaf_partition "
           "FROM pg_class c JOIN pg_namespace ns ON ns.oid = c.relnamespace "
           "LEFT JOIN pg_tablespace ts ON ts.oid = c.reltablespace "
           "WHERE c.oid = ANY (CAST(:OIDS AS oid[]))"_s;
}

// Oids 1 and 2 give "{1,2}"; an empty list gives "{}", a valid array that matches no table.
QString OidArrayText(const QList<quint32> &Oids)
{
    QStringList items;
    for (quint32 oid : Oids)
        items << QString::number(oid);
    return u'{' + items.join(u',') + u'}';
}

// Example: C inherits from A, then from B. The top of C is A, so the first family is A with C
// below it. B is then a parent not shown, so its family, B with C below it, follows. No parent is
// missing after that and the loop ends with four nodes.
QList<TFamilyNode> BuildInheritanceFamilies(quint32 Oid, const TInheritLookup &ParentsOf,
                                            const TInheritLookup &ChildrenOf)
{
    QList<TFamilyNode> nodes;
    quint32 next = Oid;
    // The limit matters when a missing parent lies more than MaxLevel below its top: the family
    // added for it does not contain it, so it would be reported missing again each round.
    for (int family = 0; family < MaxFamilies && next != 0; ++family) {
        addFamily(nodes, rootOf(next, ParentsOf), ChildrenOf);
        next = missingParent(nodes, ParentsOf);
    }
    return nodes;
}

QString PartitionTableText(const QString &Schema, const QString &Table)
{
    return QuoteCatalogName(Schema) + u'.' + QuoteCatalogName(Table);
}

// The columns follow TPartConstCol. consrc is NULL for a constraint without a check expression.
QString PartitionConstraintsSQL()
{
    return u"SELECT C.conname, C.contype, C.oid, pg_get_constraintdef(C.oid) AS constraintdef, "
           "pg_get_expr(C.conbin, C.conrelid) AS consrc "
           "FROM pg_constraint C JOIN pg_class CL2 ON CL2.oid = C.conrelid "
           "JOIN pg_namespace N ON N.oid = CL2.relnamespace "
           "WHERE N.nspname = :SCHEMA AND CL2.relname = :TABNAME ORDER BY C.conname"_s;
}

// The columns follow TPartIndexCol. The doubled backslashes leave the escapes for the server to
// read, so strindkey comes back with one column number a line, as IndexKeyText splits it. A number
// 0 marks an expression key, whose text is in strindkey2.
QString PartitionIndexesSQL()
{
    return u"SELECT C.relname, I.indisunique, I.indexrelid, C2.oid AS table_oid, "
           "array_to_string(I.indkey::int2[], E'\\r\\n') AS strindkey, "
           "pg_get_expr(I.indexprs, I.indrelid) AS strindkey2 "
           "FROM pg_index I JOIN pg_class C ON C.oid = I.indexrelid "
           "JOIN pg_class C2 ON C2.oid = I.indrelid "
           "JOIN pg_namespace N ON N.oid = C2.relnamespace "
           "WHERE C.relkind IN ('i', 'I') AND N.nspname = :SCHEMA AND C2.relname = :TBLNAME "
           "AND NOT EXISTS (SELECT 1 FROM pg_constraint K WHERE K.conindid = I.indexrelid AND K.conrelid = I.indrelid) "
           "ORDER BY C.relname"_s;
}

// System columns have negative numbers, and a dropped column keeps its row in pg_attribute;
// neither belongs in a key text.
QString PartitionTableColumnsSQL()
{
    return u"SELECT attnum, attname FROM pg_attribute a, pg_class c WHERE a.attrelid = c.oid "
           "AND c.oid = :TABLE_OID AND attnum > 0 AND NOT attisdropped ORDER BY attnum"_s;
}

// Example: with columns 1 to 3, KeyNumbers of "3", "0", "1" and Expressions "lower(a)", the result
// names column 1, column 3, then lower(a). The order of the index itself is not kept.
QString IndexKeyText(const QList<TPartitionColumn> &Columns, const QString &KeyNumbers, const QString &Expressions)
{
    QSet<int> keys;
    bool hasExpression = false;
    for (const QString &number : KeyNumbers.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts)) {
        const int attnum = number.toInt();
        // However many expression keys there are, the flag is enough, because Expressions holds
        // the text of all of them together.
        if (attnum == 0)
            hasExpression = true;
        else
            keys.insert(attnum);
    }
    QStringList parts;
    for (const TPartitionColumn &column : Columns)
        if (keys.contains(column.AttNum))
            parts << QuoteCatalogName(column.Name);
    if (hasExpression && !Expressions.isEmpty())
        parts << Expressions;
    return parts.join(u',');
}

// Internal triggers, such as those behind foreign keys, are left out. procoid tells apart
// functions that share a name and schema but differ in their arguments.
QString PartitionTriggersSQL()
{
    return u"SELECT T.tgname, T.oid, P.oid AS procoid, P.proname, PN.nspname AS proschema "
           "FROM pg_trigger T JOIN pg_class C ON C.oid = T.tgrelid "
           "JOIN pg_namespace N ON N.oid = C.relnamespace "
           "JOIN pg_proc P ON P.oid = T.tgfoid "
           "JOIN pg_namespace PN ON PN.oid = P.pronamespace "
           "WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME AND NOT T.tgisinternal "
           "ORDER BY T.tgname"_s;
}

// LIKE INCLUDING ALL brings what INHERITS alone does not, such as indexes and the primary key. The
// columns named by both are merged by the server into one set, so none is doubled.
QString InheritedTableCreateSQL(const QString &Schema, const QString &Name, const QString &ParentSchema,
                                const QString &ParentTable)
{
    const QString parent = PartitionTableText(ParentSchema, ParentTable);
    return u"CREATE TABLE "_s + PartitionTableText(Schema, Name) + u" (LIKE "_s + parent + u" INCLUDING ALL)"_s
           + u" INHERITS ("_s + parent + u')';
}

QString NoTableBelowPartitionText()
{
    return u"パーティションからは継承テーブルを作成できません。\n"
           "サブパーティションを作成できるのは、\nそれ自身がパーティション化されたパーティション（PARTITION BY）だけです。"_s;
}

QString PartitionedParentSQL()
{
    return u"SELECT PT.partstrat, pg_get_partkeydef(C.oid) FROM pg_partitioned_table PT "
           "JOIN pg_class C ON C.oid = PT.partrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
           "WHERE N.nspname = :SCHEMA AND C.relname = :TABNAME"_s;
}

// A default has no bounds, so it is decided first. Hash partitioning knows no default partition,
// so IsDefault is ignored there and the modulus is written all the same.
QString PartitionBoundClause(const TPartitionBound &Bound)
{
    if (Bound.IsDefault && Bound.Strategy != u'h')
        return u"DEFAULT"_s;
    // Strategy 'r' with From " 1 " and To "10" gives FOR VALUES FROM (1) TO (10).
    if (Bound.Strategy == u'r')
        return u"FOR VALUES FROM ("_s + Bound.From.trimmed() + u") TO ("_s + Bound.To.trimmed() + u')';
    if (Bound.Strategy == u'l')
        return u"FOR VALUES IN ("_s + Bound.Values.trimmed() + u')';
    // Reached for 'h' and for any strategy other than 'r' and 'l'.
    return u"FOR VALUES WITH (MODULUS "_s + Bound.Modulus.trimmed() + u", REMAINDER "_s + Bound.Remainder.trimmed()
           + u')';
}

// Tests in the same order as PartitionBoundClause, so a default passes whatever the other fields
// hold. Range and list texts are tested only for being blank; whether they are valid SQL of the
// key's type is left to the server.
QString PartitionBoundProblem(const TPartitionBound &Bound)
{
    if (Bound.IsDefault && Bound.Strategy != u'h')
        return {};
    const auto blank = [](const QString &Text) { return Text.trimmed().isEmpty(); };
    if (Bound.Strategy == u'r' && (blank(Bound.From) || blank(Bound.To)))
        return u"範囲の開始 (FROM) と終了 (TO) を入力して下さい。"_s;
    if (Bound.Strategy == u'l' && blank(Bound.Values))
        return u"値 (IN) を入力して下さい。"_s;
    if (Bound.Strategy == u'h') {
        bool modulusOk = false, remainderOk = false;
        const int modulus = Bound.Modulus.trimmed().toInt(&modulusOk);
        const int remainder = Bound.Remainder.trimmed().toInt(&remainderOk);
        // The flags are needed because toInt gives 0 for text that is no number, and 0 is a valid
        // remainder. With modulus 4 the remainders 0 to 3 pass and 4 is refused.
        if (!modulusOk || !remainderOk || modulus < 1 || remainder < 0 || remainder >= modulus)
            return u"MODULUS には 1 以上、REMAINDER には 0 以上で MODULUS 未満の整数を入力して下さい。"_s;
    }
    return {};
}

// The bounds are not tested here, so PartitionBoundProblem has to come first: blank range texts
// would give FROM () TO (), which the server rejects.
QString PartitionOfCreateSQL(const QString &Schema, const QString &Name, const QString &ParentSchema,
                             const QString &ParentTable, const TPartitionBound &Bound)
{
    return u"CREATE TABLE "_s + PartitionTableText(Schema, Name) + u" PARTITION OF "_s
           + PartitionTableText(ParentSchema, ParentTable) + u' ' + PartitionBoundClause(Bound);
}

// The identity arguments leave out default values, which DROP FUNCTION does not accept in its
// argument list.
QString FunctionIdentitySQL()
{
    return u"SELECT N.nspname, P.proname, pg_get_function_identity_arguments(P.oid) AS args "
           "FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace WHERE P.oid = :OID"_s;
}

// Each case uses only the fields its statement needs, so a table drop ignores Name and a function
// drop ignores Table.
QString PartitionDropStatement(const TPartitionDrop &Drop)
{
    QString sql;
    switch (Drop.ObjType) {
    case otTable:
        // Returns at once because this helper is given Cascade itself; going on to the end would
        // add the word here as well.
        return DropTableStatement(Drop.Schema, Drop.Table, Drop.Cascade);
    case otIndex:
        sql = DropIndexStatement(Drop.Schema, Drop.Name);
        break;
    case otFunction:
        // By the function's own schema and argument types: a name alone may stand for
        // another function of the same name.
        sql = u"DROP FUNCTION "_s + PartitionTableText(Drop.Schema, Drop.Name) + u'(' + Drop.Arguments + u')';
        break;
    case otTrigger:
        // The name comes first here, unlike in the index and constraint helpers; all are strings,
        // so the compiler would not notice a swap.
        sql = DropTriggerStatement(Drop.Name, Drop.Schema, Drop.Table);
        break;
    case otConstraint:
        sql = DropConstraintStatement(Drop.Schema, Drop.Table, Drop.Name);
        break;
    default:
        // The caller gets an empty text and must not run it as a statement.
        return {};
    }
    // CASCADE is put at the very end, so the statements built above must not carry a closing
    // semicolon.
    return Drop.Cascade ? sql + u" CASCADE"_s : sql;
}
