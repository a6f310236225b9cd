// The dependency order of the script output's objects in one file (see scriptorder.h).
#include "connection/scriptorder.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "core/ktcatalog.h"
#include "core/ktconst.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The catalogs a selected object is looked up in, each named by the prefix of the query's
// parameters that hold its objects.
const char16_t *const OrderCatalogs[] = {u"RELATION",   u"ROUTINE", u"TYPE",  u"TRIGGER",
                                         u"CONSTRAINT", u"RULE",    u"POLICY"};

// The index in OrderCatalogs of the catalog of objects of Kind; -1 for a kind looked up in none.
int OrderCatalogOf(TObjType Kind)
{
    switch (Kind) {
    case otTable:
    case otIndex:
    case otView:
    case otSequence:
    case otMView:
    case otTablePartition:
    case otIndexPartition:
        return 0;
    case otFunction:
    case otProcedure:
    case otAggregate:
        return 1;
    case otType:
        return 2;
    case otTrigger:
        return 3;
    case otConstraint:
        return 4;
    case otRule:
        return 5;
    case otPolicy:
        return 6;
    default:
        return -1;
    }
}

} // namespace

QString ScriptOrderQuery(int DBVer)
{
    // Three sets, one row each (its number first), each entry four numbers in one text: a
    // row per entry read one by one cost more than the query. The sets: each selected
    // object's catalog row with its position; the rows of pg_depend between user objects
    // (oids from 16384 on), a constraint's also as its table's (a table's script holds its
    // constraints: what they need, the table needs too, also when a constraint is selected
    // as an object of its own); and each part's whole (a default, a rule, a trigger, a
    // constraint or an index to its table, an array, a multirange or a composite type's
    // relation to its type, a table's row type to the table). The climb from a part to a
    // selected whole is the caller's (ScriptNeeds): done by the server, its recursion over
    // tens of thousands of rows took longer than reading them.
    // The selection comes split by catalog, each part its own arrays: one list of every
    // kind, filtered by kind once per catalog, was read again for each and left the planner
    // guessing its share of rows.
    // Of the automatic dependencies the one of a sequence on the column that owns it is
    // left out: the table's default calls the sequence, which is made first (asked with
    // EXISTS, the planner priced that per row and read pg_depend through two indexes rather
    // than once through). The rows of pg_depend that repeat (one per column an object uses)
    // are left for the caller, which meets each pair once anyway: made one by the server,
    // their hashing cost more than sending them. A constraint's table needing that table
    // itself is no entry. Nor is a partition's index attached to its parent's: the parent's
    // script attaches it, after the partition. Nor are the functions a table's check calls,
    // unless the check is selected as an object of its own: its table's script in a run
    // writes it apart, after every object, as the function may take the table's row.
    QString sql = uR"(WITH RECURSIVE obj AS (
  SELECT s.pos, 'pg_class'::regclass::oid AS classid, c.oid AS objid
    FROM unnest(CAST(:RELATION_AT AS int[]), CAST(:RELATION_SCHEMAS AS text[]),
                CAST(:RELATION_NAMES AS text[])) AS s(pos, nsp, name)
    JOIN pg_namespace n ON n.nspname = s.nsp
    JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.name
  UNION ALL
  SELECT s.pos, 'pg_proc'::regclass::oid, p.oid
    FROM unnest(CAST(:ROUTINE_AT AS int[]), CAST(:ROUTINE_OIDS AS oid[])) AS s(pos, oid)
    JOIN pg_proc p ON p.oid = s.oid
  UNION ALL
  SELECT s.pos, 'pg_type'::regclass::oid, t.oid
    FROM unnest(CAST(:TYPE_AT AS int[]), CAST(:TYPE_SCHEMAS AS text[]), CAST(:TYPE_NAMES AS text[])) AS s(pos, nsp, name)
    JOIN pg_namespace n ON n.nspname = s.nsp
    JOIN pg_type t ON t.typnamespace = n.oid AND t.typname = s.name
  UNION ALL
  SELECT s.pos, 'pg_trigger'::regclass::oid, g.oid
    FROM unnest(CAST(:TRIGGER_AT AS int[]), CAST(:TRIGGER_SCHEMAS AS text[]), CAST(:TRIGGER_TABLES AS text[]),
                CAST(:TRIGGER_NAMES AS text[])) AS s(pos, nsp, tbl, name)
    JOIN pg_namespace n ON n.nspname = s.nsp
    JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.tbl
    JOIN pg_trigger g ON g.tgrelid = c.oid AND g.tgname = s.name
  UNION ALL
  SELECT s.pos, 'pg_constraint'::regclass::oid, k.oid
    FROM unnest(CAST(:CONSTRAINT_AT AS int[]), CAST(:CONSTRAINT_SCHEMAS AS text[]), CAST(:CONSTRAINT_TABLES AS text[]),
                CAST(:CONSTRAINT_NAMES AS text[])) AS s(pos, nsp, tbl, name)
    JOIN pg_namespace n ON n.nspname = s.nsp
    JOIN pg_constraint k ON k.connamespace = n.oid AND k.conname = s.name
    LEFT JOIN pg_class c ON c.oid = k.conrelid
   WHERE c.relname = s.tbl OR (k.conrelid = 0 AND s.tbl = '')
  UNION ALL
  SELECT s.pos, 'pg_rewrite'::regclass::oid, r.oid
    FROM unnest(CAST(:RULE_AT AS int[]), CAST(:RULE_SCHEMAS AS text[]), CAST(:RULE_TABLES AS text[]),
                CAST(:RULE_NAMES AS text[])) AS s(pos, nsp, tbl, name)
    JOIN pg_namespace n ON n.nspname = s.nsp
    JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.tbl
    JOIN pg_rewrite r ON r.ev_class = c.oid AND r.rulename = s.name%1
), dep AS (
  SELECT d.classid, d.objid, d.refclassid, d.refobjid
    FROM pg_depend d
   WHERE d.deptype IN (%2) AND d.objid >= 16384 AND d.refobjid >= 16384
     AND NOT (d.deptype = 'a' AND d.classid = 'pg_class'::regclass AND d.refclassid = 'pg_class'::regclass
              AND d.objid IN (SELECT s.oid FROM pg_class s WHERE s.relkind = 'S'))
     AND NOT (d.deptype = 'P' AND d.classid = 'pg_class'::regclass AND d.refclassid = 'pg_class'::regclass)
), needs AS (
  SELECT classid, objid, refclassid, refobjid FROM dep d
   WHERE NOT (d.classid = 'pg_constraint'::regclass AND d.refclassid = 'pg_proc'::regclass
              AND EXISTS (SELECT FROM pg_constraint k WHERE k.oid = d.objid AND k.contype = 'c' AND k.conrelid <> 0)
              AND NOT EXISTS (SELECT FROM obj o WHERE o.classid = d.classid AND o.objid = d.objid))
  UNION ALL
  SELECT 'pg_class'::regclass::oid, k.conrelid, d.refclassid, d.refobjid
    FROM dep d JOIN pg_constraint k ON k.oid = d.objid
   WHERE d.classid = 'pg_constraint'::regclass AND k.conrelid <> 0
     AND NOT (d.refclassid = 'pg_class'::regclass AND d.refobjid = k.conrelid)
     AND NOT (k.contype = 'c' AND d.refclassid = 'pg_proc'::regclass)%4
), parent(classid, objid, pclassid, pobjid) AS (
  SELECT 'pg_attrdef'::regclass::oid, oid, 'pg_class'::regclass::oid, adrelid FROM pg_attrdef WHERE oid >= 16384
  UNION ALL
  SELECT 'pg_rewrite'::regclass::oid, oid, 'pg_class'::regclass::oid, ev_class FROM pg_rewrite WHERE oid >= 16384
  UNION ALL
  SELECT 'pg_trigger'::regclass::oid, oid, 'pg_class'::regclass::oid, tgrelid FROM pg_trigger WHERE oid >= 16384
  UNION ALL
  SELECT 'pg_constraint'::regclass::oid, oid,
         CASE WHEN conrelid <> 0 THEN 'pg_class'::regclass ELSE 'pg_type'::regclass END::oid,
         CASE WHEN conrelid <> 0 THEN conrelid ELSE contypid END
    FROM pg_constraint WHERE oid >= 16384
  UNION ALL
  SELECT 'pg_class'::regclass::oid, indexrelid, 'pg_class'::regclass::oid, indrelid FROM pg_index
   WHERE indexrelid >= 16384
  UNION ALL
  SELECT 'pg_class'::regclass::oid, oid, 'pg_type'::regclass::oid, reltype FROM pg_class
   WHERE relkind = 'c' AND oid >= 16384
  UNION ALL
  SELECT 'pg_type'::regclass::oid, oid, 'pg_type'::regclass::oid, typelem FROM pg_type
   WHERE typcategory = 'A' AND typelem <> 0 AND oid >= 16384
  UNION ALL
  SELECT 'pg_type'::regclass::oid, t.oid, 'pg_class'::regclass::oid, t.typrelid
    FROM pg_type t JOIN pg_class c ON c.oid = t.typrelid WHERE c.relkind <> 'c' AND t.oid >= 16384%3
)
SELECT 0, string_agg(pos || ' ' || classid || ' ' || objid || ' 0', ' ') FROM obj
UNION ALL
SELECT 1, string_agg(classid || ' ' || objid || ' ' || refclassid || ' ' || refobjid, ' ') FROM needs
UNION ALL
SELECT 2, string_agg(classid || ' ' || objid || ' ' || pclassid || ' ' || pobjid, ' ') FROM parent)"_s;
    // Policies arrived with 9.5, partitions with 11 and multiranges with 14.
    const QString policies = ServerHas(TServerFeature::RowSecurity, DBVer) ? uR"(
  UNION ALL
  SELECT s.pos, 'pg_policy'::regclass::oid, y.oid
    FROM unnest(CAST(:POLICY_AT AS int[]), CAST(:POLICY_SCHEMAS AS text[]), CAST(:POLICY_TABLES AS text[]),
                CAST(:POLICY_NAMES AS text[])) AS s(pos, nsp, tbl, name)
    JOIN pg_namespace n ON n.nspname = s.nsp
    JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.tbl
    JOIN pg_policy y ON y.polrelid = c.oid AND y.polname = s.name)"_s
                                                                           : QString();
    const QString multiranges = ServerHas(TServerFeature::Multiranges, DBVer)
        ? u"\n  UNION ALL\n  SELECT 'pg_type'::regclass::oid, rngmultitypid, "
          "'pg_type'::regclass::oid, rngtypid FROM pg_range"_s
        : QString();
    // A selected partitioned index comes after every partition of its table, which its
    // script attaches to it, and which attached after it would have the server make an
    // index of their own when it was made ON ONLY.
    const QString partitions = ServerHas(TServerFeature::PartitionedIndexes, DBVer) ? uR"-(
  UNION ALL
  SELECT 'pg_class'::regclass::oid, p.idx, 'pg_class'::regclass::oid, p.rel FROM parts p
), parts(idx, rel) AS (
  SELECT x.indexrelid, h.inhrelid
    FROM obj o JOIN pg_index x ON x.indexrelid = o.objid JOIN pg_class i ON i.oid = x.indexrelid AND i.relkind = 'I'
    JOIN pg_inherits h ON h.inhparent = x.indrelid
   WHERE o.classid = 'pg_class'::regclass
  UNION ALL
  SELECT p.idx, h.inhrelid FROM parts p JOIN pg_inherits h ON h.inhparent = p.rel)-"_s
                                                                                     : QString();
    return sql.arg(policies,
                   ServerHas(TServerFeature::PartitionDependencies, DBVer) ? u"'n', 'a', 'P', 'S'"_s : u"'n', 'a'"_s,
                   multiranges, partitions);
}

QList<qsizetype> DependencyOrder(qsizetype Count, const QList<std::pair<qsizetype, qsizetype>> &Needs)
{
    QList<QList<qsizetype>> needed(Count);
    for (const auto &[dependent, referenced] : Needs)
        if (dependent != referenced && dependent >= 0 && referenced >= 0 && dependent < Count && referenced < Count)
            needed[dependent] << referenced;
    for (QList<qsizetype> &list : needed)
        std::sort(list.begin(), list.end());
    // Each object in its turn, after what it needs (first what that needs, and so on); an
    // object met again while its own needs are being placed closes a ring, which the
    // first of it in position leads.
    enum TState : char { Waiting, Placing, Placed };
    QList<TState> state(Count, Waiting);
    QList<qsizetype> order;
    order.reserve(Count);
    const std::function<void(qsizetype)> place = [&](qsizetype at) {
        if (state[at] != Waiting)
            return;
        state[at] = Placing;
        for (const qsizetype before : std::as_const(needed[at]))
            place(before);
        state[at] = Placed;
        order << at;
    };
    for (qsizetype i = 0; i < Count; ++i)
        place(i);
    return order;
}

QList<std::pair<qsizetype, qsizetype>> ScriptNeeds(const QList<TScriptOrderRow> &Rows)
{
    const auto key = [](qint64 Class, qint64 Id) { return (quint64(Class) << 32) | quint64(quint32(Id)); };
    QHash<quint64, qsizetype> selectedAt;
    QMultiHash<quint64, quint64> wholes;
    QList<std::pair<quint64, quint64>> needs;
    selectedAt.reserve(Rows.size() / 4);
    wholes.reserve(Rows.size() / 2);
    needs.reserve(Rows.size() / 2);
    for (const TScriptOrderRow &row : Rows)
        switch (row.Part) {
        case 0: {
            const quint64 object = key(row.B, row.C);
            const qsizetype position = qsizetype(row.A) - 1;
            if (const auto found = selectedAt.constFind(object); found == selectedAt.cend() || *found > position)
                selectedAt.insert(object, position);
            break;
        }
        case 1:
            needs.append({key(row.A, row.B), key(row.C, row.D)});
            break;
        case 2:
            wholes.insert(key(row.A, row.B), key(row.C, row.D));
            break;
        }
    // The selected object an end stands for: itself, else the nearest whole it is part of
    // (at most four steps up); of two as near the first in position; -1 for none.
    QHash<quint64, qsizetype> placed;
    placed.reserve(needs.size());
    const auto placeOf = [&](quint64 End) {
        if (const auto known = placed.constFind(End); known != placed.cend())
            return *known;
        qsizetype at = -1;
        QVarLengthArray<quint64, 8> level{End};
        for (int depth = 0; depth <= 4 && at < 0 && !level.isEmpty(); ++depth) {
            QVarLengthArray<quint64, 8> up;
            for (const quint64 object : std::as_const(level)) {
                if (const auto found = selectedAt.constFind(object); found != selectedAt.cend()) {
                    if (at < 0 || *found < at)
                        at = *found;
                } else if (depth < 4)
                    for (auto whole = wholes.constFind(object); whole != wholes.cend() && whole.key() == object;
                         ++whole)
                        up.append(*whole);
            }
            level = std::move(up);
        }
        placed.insert(End, at);
        return at;
    };
    QSet<std::pair<qsizetype, qsizetype>> seen;
    QList<std::pair<qsizetype, qsizetype>> pairs;
    for (const auto &[dependent, referenced] : std::as_const(needs)) {
        const qsizetype a = placeOf(dependent), b = placeOf(referenced);
        if (a >= 0 && b >= 0 && a != b && !seen.contains({a, b})) {
            seen.insert({a, b});
            pairs.append({a, b});
        }
    }
    return pairs;
}

QList<qsizetype> ScriptOrder(TfrmObject *Owner, const QList<TObjectEditorArgs> &Objects)
{
    // Per catalog the positions, schemas, tables, names and oids of its objects.
    constexpr qsizetype Catalogs = std::size(OrderCatalogs);
    QStringList at[Catalogs], schemas[Catalogs], tables[Catalogs], names[Catalogs], oids[Catalogs];
    for (qsizetype position = 0; position < Objects.size(); ++position) {
        const TObjectEditorArgs &object = Objects[position];
        const int i = OrderCatalogOf(object.ObjectType);
        if (i < 0)
            continue;
        at[i] << QString::number(position + 1);
        schemas[i] << object.Schema;
        tables[i] << object.TableName;
        names[i] << object.ObjectName;
        oids[i] << QString::number(object.OID);
    }
    QList<TScriptOrderRow> rows;
    TDBQuery query(Owner->MainConnection());
    query.SetReadOnly(true);
    query.SetSQL(ScriptOrderQuery(Owner->DBVer));
    // Each catalog's query part asks for only the arrays it matches by.
    for (qsizetype i = 0; i < Catalogs; ++i)
        for (const auto &[suffix, values] : {std::pair {u"_AT"_s, &at[i]}, std::pair {u"_SCHEMAS"_s, &schemas[i]},
                                             std::pair {u"_TABLES"_s, &tables[i]}, std::pair {u"_NAMES"_s, &names[i]},
                                             std::pair {u"_OIDS"_s, &oids[i]}})
            if (TDBParam *param = query.FindParam(QString::fromUtf16(OrderCatalogs[i]) + suffix))
                param->SetAsString(TextArrayLiteral(*values));
    query.Open();
    for (; !query.Eof(); query.Next()) {
        const int part = query.Fields(0)->AsInteger();
        // Digits and blanks only, the same bytes in every client encoding: read as received,
        // not decoded into a text of several megabytes first.
        const QByteArrayView numbers = query.Fields(1)->RawText();
        rows.reserve(rows.size() + numbers.count(' ') / 4 + 1);
        qint64 row[4] = {};
        int at = 0;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            if (numbers[i] == ' ')
                continue;
            qint64 value = 0;
            for (; i < numbers.size() && numbers[i] != ' '; ++i)
                value = value * 10 + (numbers[i] - '0');
            row[at++] = value;
            if (at == 4) {
                rows.append({part, row[0], row[1], row[2], row[3]});
                at = 0;
            }
        }
    }
    return DependencyOrder(Objects.size(), ScriptNeeds(rows));
}
