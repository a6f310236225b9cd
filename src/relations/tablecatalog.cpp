// Catalog reads of the table form: one statement per kind of fact for all tables asked for.
#include "relations/tablecatalog.h"

#include "connection/catalogtext.h"
#include "core/ktcatalog.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/tablesql.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// One part of the name of an identity column's sequence (A is its pg_attribute row).
QString IdentitySequencePart(const QString &Part)
{
    // PostgreSQL ties an identity column's sequence to the column with an internal dependency
    // (deptype 'i'), and that is the row looked up here. The CASE skips the lookup for ordinary
    // columns, and LIMIT 1 keeps the scalar subquery at one row. The text ends in a comma because
    // it is spliced into the middle of a select list.
    return u"CASE WHEN A.attidentity <> '' THEN (SELECT "_s + Part
           + u" FROM pg_depend D JOIN pg_class S ON S.oid = D.objid JOIN pg_namespace SN ON SN.oid = S.relnamespace "
             "WHERE D.classid = 'pg_class'::regclass AND D.refclassid = 'pg_class'::regclass "
             "AND D.refobjid = A.attrelid AND D.refobjsubid = A.attnum AND D.deptype = 'i' LIMIT 1) ELSE '' END, "_s;
}

// The options Options (a text[] of "name=value", as the server keeps a foreign object's)
// as a JSON array of [name, value]: a value may hold any character.
QString OptionsJson(const QString &Options)
{
    // pg_options_to_table separates name and value, so a value such as "a=b,c" needs no parsing
    // here. Without options json_agg has no rows and the column is NULL rather than an empty
    // array.
    return u"(SELECT json_agg(json_build_array(O.option_name, O.option_value)) FROM pg_options_to_table("_s + Options
           + u") O)"_s;
}

QList<std::pair<QString, QString>> OptionsFromJson(const QString &Json)
{
    // The reading side of OptionsJson, keeping the order of the array. Text that is not a JSON
    // array, empty text included, yields an empty list, because QJsonDocument::array() is then
    // empty.
    QList<std::pair<QString, QString>> Options;
    for (const QJsonValue &Value : QJsonDocument::fromJson(Json.toUtf8()).array())
        Options.append({Value.toArray().at(0).toString(), Value.toArray().at(1).toString()});
    return Options;
}

// The select list of the column facts beyond the grid, in the order of TColumnExtrasCol
// after the name; A is pg_attribute, T its pg_type, CO and CN its collation and schema.
QString ExtrasColumns(int DBVer)
{
    // Both the single-table and the many-tables statement use this list, and ExtrasAt reads it by
    // position. What the server lacks is therefore replaced by '' instead of being left out: two
    // for the identity facts, one for the generated flag, two for the sequence name. Naming a
    // catalog column the server does not have would fail the whole statement.
    const bool Identity = ServerHas(TServerFeature::IdentityColumns, DBVer);
    const bool Generated = ServerHas(TServerFeature::GeneratedColumns, DBVer);
    // A collation is reported only where it differs from the type's own, quoted part by part so
    // that it can go into SQL as it is. The attribute options are joined by a line break, which
    // ExtrasAt splits at again. InheritedOnly is narrower than Inherited: a column that was also
    // declared locally has attislocal set and is not counted.
    return u"CASE WHEN A.attcollation <> 0 AND A.attcollation <> T.typcollation "
           "THEN quote_ident(CN.nspname) || '.' || quote_ident(CO.collname) ELSE '' END, "_s
        + (Identity
               ? u"A.attidentity::text, "
                 "CASE WHEN A.attidentity <> '' THEN (SELECT 'START WITH ' || S.seqstart || ' INCREMENT BY ' || "
                 "S.seqincrement || ' MINVALUE ' || S.seqmin || ' MAXVALUE ' || S.seqmax || ' CACHE ' || S.seqcache || "
                 "CASE WHEN S.seqcycle THEN ' CYCLE' ELSE ' NO CYCLE' END "
                 "FROM pg_depend D JOIN pg_sequence S ON S.seqrelid = D.objid "
                 "WHERE D.classid = 'pg_class'::regclass AND D.refclassid = 'pg_class'::regclass "
                 "AND D.refobjid = A.attrelid AND D.refobjsubid = A.attnum AND D.deptype = 'i' LIMIT 1) "
                 "ELSE '' END, "_s
               : u"'', '', "_s)
        + (Generated ? u"A.attgenerated::text, "_s : u"'', "_s) + u"A.attndims, "_s
        + (Identity ? IdentitySequencePart(u"SN.nspname"_s) + IdentitySequencePart(u"S.relname"_s) : u"'', '', "_s)
        + ColumnCompressionSQL(DBVer) + u", "_s + ColumnStorageSQL()
        + u", A.attinhcount > 0, A.attinhcount > 0 AND NOT A.attislocal, "
          "coalesce(array_to_string(A.attoptions, E'\\n'), ''), "_s
        + OptionsJson(u"A.attfdwoptions"_s) + u' ';
}

// The collation joins must be outer ones: a type without collation, such as integer, has
// attcollation 0, and an inner join would drop its column from the result. The type join can be
// inner because a live column has a type.
const QString ExtrasJoins = u"JOIN pg_type T ON T.oid = A.atttypid "
                            "LEFT JOIN pg_collation CO ON CO.oid = A.attcollation "
                            "LEFT JOIN pg_namespace CN ON CN.oid = CO.collnamespace "_s;

// Turns a one-letter catalog code into a char, with 0 for "not set". The emptiness test comes
// first because at(0) on an empty string is out of range.
char FirstChar(const QString &Text)
{
    return Text.isEmpty() ? char(0) : Text.at(0).toLatin1();
}

// The extras of one row, the columns starting at First.
TTableColumnExtras ExtrasAt(const TDBQuery &Query, int First)
{
    // The cec positions count the column name as 0, so the collation is 1 and the "- 1" makes each
    // position relative to First. ReadColumnExtras passes cecCollation, ReadTableDefs passes
    // cdExtras. A change to the order in ExtrasColumns must be matched in the enum, or the fields
    // read here shift.
    TTableColumnExtras X;
    X.Collation = Query.Fields(First + cecCollation - 1)->AsString();
    X.Identity = FirstChar(Query.Fields(First + cecIdentity - 1)->AsString());
    X.IdentityOptions = Query.Fields(First + cecIdentityOptions - 1)->AsString();
    X.Generated = FirstChar(Query.Fields(First + cecGenerated - 1)->AsString());
    X.ArrayDims = Query.Fields(First + cecArrayDims - 1)->AsInteger();
    X.IdentitySchema = Query.Fields(First + cecIdentitySchema - 1)->AsString();
    X.IdentitySequence = Query.Fields(First + cecIdentitySequence - 1)->AsString();
    X.Compression = Query.Fields(First + cecCompression - 1)->AsString();
    X.Storage = Query.Fields(First + cecStorage - 1)->AsString();
    X.Inherited = Query.Fields(First + cecInherited - 1)->AsBoolean();
    X.InheritedOnly = Query.Fields(First + cecInheritedOnly - 1)->AsBoolean();
    const QString Options = Query.Fields(First + cecOptions - 1)->AsString();
    // Splitting an empty string would give a list with one empty option, hence the test before it.
    X.Options = Options.isEmpty() ? QStringList() : Options.split(u'\n');
    X.FdwOptions = OptionsFromJson(Query.Fields(First + cecFdwOptions - 1)->AsString());
    return X;
}

void OpenReadOnly(TDBQuery &Query, const QString &SQL, const QList<std::pair<QString, QString>> &Params)
{
    // Catalog rows are never edited: read-only spares the layer its look at the source table.
    Query.SetReadOnly(true);
    // The text is set before the parameters are bound by name, and both before the statement is
    // opened. Parameters are given without the colon, and each value is text: lists go in as array
    // literals that the SQL casts itself, as in :OIDS::oid[].
    Query.SetSQL(SQL);
    for (const auto &[Name, Value] : Params)
        Query.ParamByName(Name).SetValue(Value);
    Query.Open();
}

// The partition facts of the pg_class row C, in the order of TablePartitionSQL.
QString PartitionColumns(int DBVer)
{
    // Four empty texts keep the column count where the server has no partitioning, so that the
    // fixed field numbers after these columns in ReadTableDefs stay right.
    if (!ServerHas(TServerFeature::PartitionedTables, DBVer))
        return u"'', '', '', '' "_s;
    return u"CASE WHEN C.relkind = 'p' THEN pg_get_partkeydef(C.oid) ELSE '' END, "
           "COALESCE(PN.nspname, ''), COALESCE(P.relname, ''), "
           "CASE WHEN C.relispartition THEN pg_get_expr(C.relpartbound, C.oid) ELSE '' END "_s;
}

QString PartitionJoins(int DBVer)
{
    // relispartition belongs in the join condition: a table that inherits from two plain parents
    // would otherwise come back as two rows. A partition has a single parent, so C stays one row.
    // The feature test must be the same as in PartitionColumns, which names PN and P only when
    // these joins are present.
    if (!ServerHas(TServerFeature::PartitionedTables, DBVer))
        return {};
    return u"LEFT JOIN pg_inherits PI ON PI.inhrelid = C.oid AND C.relispartition "
           "LEFT JOIN pg_class P ON P.oid = PI.inhparent LEFT JOIN pg_namespace PN ON PN.oid = P.relnamespace "_s;
}

void PartitionAt(const TDBQuery &Query, int First, TTableDef &Def)
{
    // The key is filled for a partitioned table, and the parent and bound for a partition. A
    // partition that is itself partitioned has all four.
    Def.PartitionKey = Query.Fields(First)->AsString();
    Def.PartitionOfSchema = Query.Fields(First + 1)->AsString();
    Def.PartitionOfName = Query.Fields(First + 2)->AsString();
    Def.PartitionBound = Query.Fields(First + 3)->AsString();
}

// What the pg_class row C holds beyond its CREATE TABLE, its typed table's type and the
// constraints it has from elsewhere, as columns of the statement that reads C: owner, row
// security, forced row security, type, then JSON arrays of those constraints' names, of
// the policies, of the serial sequences, of the comments of constraints and their indexes
// (with the extensions a key's index depends on)
// and of a partition's attached indexes; a foreign table's server and its options; what it
// carries on its indexes and columns (carried.h), the columns' statistics targets only with
// Statistics (a statement over many tables reads them with the columns).
QString AttachedColumns(int DBVer, bool Statistics)
{
    // AttachedAt reads these columns by offset, so a feature the server lacks leaves a false or
    // NULL in its place. Each list is aggregated in a scalar subquery, which keeps one row per
    // table. In the policies, role 0 stands for PUBLIC, and OIDs from 16384 on belong to objects
    // created after the cluster was initialised, so dependencies on built-in objects do not count.
    // The sequences hang on the identity feature because pg_sequence arrived in the same server
    // release.
    return u"pg_get_userbyid(C.relowner), "_s
        + (ServerHas(TServerFeature::RowSecurity, DBVer) ? u"C.relrowsecurity, C.relforcerowsecurity, "_s
                                                         : u"false, false, "_s)
        + u"CASE WHEN C.reloftype <> 0 THEN format_type(C.reloftype, NULL) ELSE '' END, "
          // A partition needs its parent's checks of its own to be attached; another
          // inheriting table has them from INHERITS.
          "(SELECT json_agg(K.conname ORDER BY K.conname) FROM pg_constraint K WHERE K.conrelid = C.oid "
          "AND ((K.contype = 'c' AND NOT K.conislocal"_s
        + (ServerHas(TServerFeature::PartitionedTables, DBVer) ? u" AND NOT C.relispartition)"_s : u")"_s)
        + (ServerHas(TServerFeature::ConstraintParents, DBVer) ? u" OR (K.contype = 'f' AND K.conparentid <> 0)"_s
                                                               : QString())
        + u")), "_s
        + (ServerHas(TServerFeature::RowSecurity, DBVer) ? u"(SELECT json_agg(json_build_array(P.polname, "_s
                   + (ServerHas(TServerFeature::PermissivePolicies, DBVer) ? u"NOT P.polpermissive"_s : u"false"_s)
                   + u", P.polcmd, 0 = ANY (P.polroles), (SELECT json_agg(R.rolname ORDER BY R.rolname) "
                     "FROM pg_roles R WHERE R.oid = ANY (P.polroles)), pg_get_expr(P.polqual, P.polrelid), "
                     "pg_get_expr(P.polwithcheck, P.polrelid), EXISTS (SELECT FROM pg_depend D "
                     "WHERE D.classid = 'pg_policy'::regclass AND D.objid = P.oid AND D.refobjid >= 16384 "
                     "AND NOT (D.refclassid = 'pg_class'::regclass AND D.refobjid = P.polrelid)), "
                     "obj_description(P.oid, 'pg_policy')) "
                     "ORDER BY P.polname) "
                     "FROM pg_policy P WHERE P.polrelid = C.oid), "_s
                                                         : u"NULL, "_s)
        + (ServerHas(TServerFeature::IdentityColumns, DBVer)
               ? u"(SELECT json_agg(json_build_array(SN.nspname, S.relname, A.attname, "
                 "'AS ' || format_type(Q.seqtypid, NULL) || ' START WITH ' || Q.seqstart || ' INCREMENT BY ' || "
                 "Q.seqincrement || ' MINVALUE ' || Q.seqmin || ' MAXVALUE ' || Q.seqmax || ' CACHE ' || Q.seqcache || "
                 "CASE WHEN Q.seqcycle THEN ' CYCLE' ELSE ' NO CYCLE' END, S.relpersistence = 'u') "
                 "ORDER BY A.attnum, S.relname) "
                 "FROM pg_depend D JOIN pg_class S ON S.oid = D.objid AND S.relkind = 'S' "
                 "JOIN pg_namespace SN ON SN.oid = S.relnamespace JOIN pg_sequence Q ON Q.seqrelid = S.oid "
                 "JOIN pg_attribute A ON A.attrelid = D.refobjid AND A.attnum = D.refobjsubid "
                 "WHERE D.classid = 'pg_class'::regclass AND D.refclassid = 'pg_class'::regclass AND D.deptype = 'a' "
                 "AND D.refobjid = C.oid), "_s
               : u"NULL, "_s)
        // Few keys or their indexes carry a comment: one probe per table spares the others
        // the sorted aggregate, which cost a third of the statement over thousands of tables.
        // The extensions a key's index depends on come in the same array ('x'), looked for only
        // where some object of the database depends on an extension so (one look for all rows).
        + u"CASE WHEN EXISTS (SELECT FROM pg_constraint K JOIN pg_description D ON D.objoid IN (K.oid, K.conindid) "
          "WHERE K.conrelid = C.oid) OR (SELECT EXISTS (SELECT FROM pg_depend XD "
          "WHERE XD.refclassid = 'pg_extension'::regclass AND XD.deptype = 'x')) THEN "
          "(SELECT json_agg(json_build_array(M.kind, M.name, M.description) ORDER BY M.kind, M.name, M.description) "
          "FROM ("
          "SELECT 'c' AS kind, K.conname AS name, D.description FROM pg_constraint K "
          "JOIN pg_description D ON D.objoid = K.oid AND D.classoid = 'pg_constraint'::regclass WHERE K.conrelid = "
          "C.oid "
          "UNION ALL SELECT 'i', I.relname, D.description FROM pg_constraint K JOIN pg_class I ON I.oid = K.conindid "
          "JOIN pg_description D ON D.objoid = I.oid AND D.classoid = 'pg_class'::regclass AND D.objsubid = 0 "
          "WHERE K.conrelid = C.oid AND K.contype IN ('p', 'u', 'x') "
          "UNION ALL SELECT 'x', I.relname, E.extname FROM pg_constraint K JOIN pg_class I ON I.oid = K.conindid "
          "JOIN pg_depend D ON D.classid = 'pg_class'::regclass AND D.objid = I.oid AND D.deptype = 'x' "
          "AND D.refclassid = 'pg_extension'::regclass JOIN pg_extension E ON E.oid = D.refobjid "
          "WHERE K.conrelid = C.oid AND K.contype IN ('p', 'u', 'x')) M) END, "_s
        // A partition's indexes attached to its parent's that back no constraint: the
        // list shows them as the parent's. Only a partition's index can be attached.
        + (ServerHas(TServerFeature::PartitionedIndexes, DBVer)
               ? u"CASE WHEN C.relispartition THEN (SELECT json_agg(json_build_array(pg_get_indexdef(X.indexrelid), "
                 "I.relkind = 'I' AND NOT X.indisvalid) ORDER BY I.relname) "
                 "FROM pg_index X "
                 "JOIN pg_class I ON I.oid = X.indexrelid WHERE X.indrelid = C.oid AND I.relispartition "
                 "AND NOT EXISTS (SELECT FROM pg_constraint K WHERE K.conindid = X.indexrelid "
                 "AND K.conrelid = X.indrelid AND K.contype IN ('p', 'u', 'x'))) END, "_s
               : u"NULL, "_s)
        + u"(SELECT S.srvname FROM pg_foreign_table FT JOIN pg_foreign_server S ON S.oid = FT.ftserver "
          "WHERE FT.ftrelid = C.oid), (SELECT "_s
        + OptionsJson(u"FT.ftoptions"_s) + u" FROM pg_foreign_table FT WHERE FT.ftrelid = C.oid), "_s
        + CarriedRelationColumns(u"C"_s, DBVer) + u", "_s
        + (Statistics ? CarriedStatisticsColumn(u"C.oid"_s, false) : u"NULL"_s) + u" "_s;
}

// Text without a JSON array gives an empty array, so the loops over such a column simply do not
// run.
QJsonArray JsonArrayAt(const TDBQuery &Query, int Column)
{
    return QJsonDocument::fromJson(Query.Fields(Column)->AsString().toUtf8()).array();
}

// The facts of AttachedColumns, from the column First on.
void AttachedAt(const TDBQuery &Query, int First, TTableDef &Def)
{
    // First is 0 for ReadTableAttached and 13 for ReadTableDefs. The lists are appended to, not
    // replaced, so Def should come in without attached facts; a second call on the same Def would
    // double them.
    TTableAttached &A = Def.Attached;
    // Set as soon as a catalog row was found, even if each list turns out empty, which tells "has
    // none" from "was not read".
    A.Read = true;
    A.Owner = Query.Fields(First)->AsString();
    A.RowSecurity = Query.Fields(First + 1)->AsBoolean();
    A.ForceRowSecurity = Query.Fields(First + 2)->AsBoolean();
    Def.OfType = Query.Fields(First + 3)->AsString();
    for (const QJsonValue &Name : JsonArrayAt(Query, First + 4))
        Def.ForeignConstraints << Name.toString();
    // The positions are those of json_build_array in AttachedColumns: name, restrictive, command,
    // public, roles, USING, WITH CHECK, reads others, comment. The command stays the one-letter
    // code of polcmd.
    for (const QJsonValue &Value : JsonArrayAt(Query, First + 5)) {
        const QJsonArray P = Value.toArray();
        TTablePolicy Policy;
        Policy.Name = P.at(0).toString();
        Policy.Restrictive = P.at(1).toBool();
        Policy.Command = P.at(2).toString();
        // PUBLIC is no row of pg_roles, so a policy for PUBLIC has an empty Roles list and is
        // recognised by this flag.
        Policy.Public = P.at(3).toBool();
        for (const QJsonValue &Role : P.at(4).toArray())
            Policy.Roles << Role.toString();
        Policy.Using = P.at(5).toString();
        Policy.WithCheck = P.at(6).toString();
        // True when the policy depends on a user-created object other than its own table, for
        // example another table in a subquery or a user's function in the expression.
        Policy.ReadsOthers = P.at(7).toBool();
        if (!P.at(8).isNull())
            Policy.Comment = P.at(8).toString();
        A.Policies << Policy;
    }
    // Schema, name, owning column, definition and the unlogged flag, in that order. These are
    // sequences with an automatic dependency (deptype 'a'), as serial columns make them; an
    // identity column's sequence has deptype 'i' and comes with the column extras instead.
    for (const QJsonValue &Value : JsonArrayAt(Query, First + 6)) {
        const QJsonArray S = Value.toArray();
        A.Sequences << TTableSequence{S.at(0).toString(), S.at(1).toString(), S.at(2).toString(), S.at(3).toString(),
                                      S.at(4).toBool()};
    }
    for (const QJsonValue &Value : JsonArrayAt(Query, First + 7)) {
        const QJsonArray C = Value.toArray();
        // Kind 'c' is a constraint's comment and 'i' the comment of a key's index. Whatever is
        // left goes to KeyIndexExtensions, where the third element is an extension's name and not
        // a comment. A further kind added to the SQL would land there too unless it gets its own
        // branch.
        const QString Kind = C.at(0).toString();
        (Kind == u"c" ? A.ConstraintComments : Kind == u"i" ? A.IndexComments : A.KeyIndexExtensions)
            .append({C.at(1).toString(), C.at(2).toString()});
    }
    // The flag is true for a partitioned index (relkind 'I') that is not valid, the state
    // PostgreSQL leaves it in while some partition has no attached index, as after CREATE INDEX
    // ... ON ONLY. These go into a list of their own.
    for (const QJsonValue &Value : JsonArrayAt(Query, First + 8))
        (Value.toArray().at(1).toBool() ? A.PartitionOnlyIndexes : A.PartitionIndexes) << Value.toArray().at(0).toString();
    Def.ForeignServer = Query.Fields(First + 9)->AsString();
    Def.ForeignOptions = OptionsFromJson(Query.Fields(First + 10)->AsString());
    // The carried facts are the tail of the select list, and AttachedColumns is itself last in
    // both statements that use it, so a change in their number moves none of the fields read by a
    // fixed number.
    CarriedRelationAt(Query, First + 11, A.Carried);
}

// Positions of the column statement of ReadTableDefs; the extras follow at cdExtras.
enum TColumnDefCol {
    // The entries must follow the select list of the column statement one for one. Ten columns, 0
    // to 9, precede the extras, so cdExtras is 10 and has to stay last.
    cdRelid,
    cdName,
    cdType,
    cdFullType,
    cdTypMod,
    cdNotNull,
    cdDefault,
    cdComment,
    cdKey,
    cdStatistics,   // the statistics target, what the table carries (carried.h)
    cdExtras
};

} // namespace

namespace {

// The SQL filter and the list filter below both read this array, so a name added here takes effect
// in both.
constexpr const char16_t *SettableColumnOptionNames[] = {u"n_distinct", u"n_distinct_inherited"};

// The options of array Options the column statements can set, as a set of rows.
QString settableOptionsOf(const QString &Options)
{
    // Returns the part after FROM, WHERE included, so a caller can add nothing but a closing
    // bracket or an AND. O names the set and its single text column alike; split_part takes the
    // option's name, "n_distinct" from "n_distinct=-0.5". The names are compared exactly, in the
    // lower case of the list.
    QStringList Names;
    for (const char16_t *Name : SettableColumnOptionNames)
        Names << QuoteLiteral(QString::fromUtf16(Name));
    return u"unnest("_s + Options + u") O WHERE split_part(O, '=', 1) IN ("_s + Names.join(u", "_s) + u')';
}

} // namespace

QString SettableColumnOptionsCondition(const QString &Options)
{
    // False for a NULL array as well, since unnest then gives no rows.
    return u"EXISTS (SELECT FROM "_s + settableOptionsOf(Options) + u')';
}

QString SettableColumnOptionsText(const QString &Options)
{
    // NULL when the array holds none of the settable options. Sorting gives the same text for the
    // same options in whatever order the server stores them.
    return u"(SELECT string_agg(O, ',' ORDER BY O) FROM "_s + settableOptionsOf(Options) + u')';
}

// The counterpart of settableOptionsOf for options already read into a list. Matching entries are
// passed on unchanged, in their order and with duplicates.
QStringList SettableColumnOptions(const QStringList &Options)
{
    QStringList Kept;
    for (const QString &Option : Options)
        if (std::any_of(std::begin(SettableColumnOptionNames), std::end(SettableColumnOptionNames), [&](const char16_t *Name) {
                // More lenient than the SQL filter: "N_Distinct = 5" is cut at "=", trimmed and
                // compared without case, and so it matches.
                return Option.section(u'=', 0, 0).trimmed().compare(QStringView(Name), Qt::CaseInsensitive) == 0;
            }))
            Kept << Option;
    return Kept;
}

QString ColumnStorageSQL()
{
    // Expects A as the pg_attribute row and T as its pg_type row. Empty means the type's default:
    // a text column is 'x' by default and gives nothing, while the same column set to 'e' gives
    // EXTERNAL.
    return u"CASE WHEN A.attstorage <> T.typstorage THEN CASE A.attstorage WHEN 'p' THEN 'PLAIN' "
           "WHEN 'e' THEN 'EXTERNAL' WHEN 'x' THEN 'EXTENDED' WHEN 'm' THEN 'MAIN' END ELSE '' END"_s;
}

QString ColumnCompressionSQL(int DBVer)
{
    // Expects A as the pg_attribute row. A column without a method of its own has an empty
    // attcompression and gives the same '' as a server without the feature.
    return ServerHas(TServerFeature::ColumnCompression, DBVer)
        ? u"CASE A.attcompression WHEN 'p' THEN 'pglz' WHEN 'l' THEN 'lz4' ELSE '' END"_s
        : u"''"_s;
}

QString ColumnExtrasSQL(int DBVer)
{
    // A relation name is unique within its schema, so the subquery yields at most one OID; for a
    // missing table it is NULL and no row matches. Leaving out dropped columns and sorting by
    // attnum is what lets ReadColumnExtras count positions.
    return u"SELECT A.attname, "_s + ExtrasColumns(DBVer) + u"FROM pg_attribute A "_s + ExtrasJoins
           + u"WHERE A.attrelid = (SELECT C.oid FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
             "WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME) "
             "AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"_s;
}

void ReadColumnExtras(TDBConnection &Connection, const QString &Schema, const QString &Table,
                      QList<TTableColumn> &Columns)
{
    // Rows are matched to Columns by position and not by name. Position counts live columns, not
    // attnum: with attnums 1 and 3 left after a drop, the second row is position 2, the same
    // numbering ReadTableDefs gives Ordinal. A column whose Ordinal meets no row keeps the extras
    // it had.
    TDBQuery Query(&Connection);
    OpenReadOnly(Query, ColumnExtrasSQL(Connection.ServerVersion()), {{u"SCHEMA"_s, Schema}, {u"TBLNAME"_s, Table}});
    int Position = 0;
    for (Query.First(); !Query.Eof(); Query.Next()) {
        ++Position;
        for (TTableColumn &Column : Columns)
            if (Column.Ordinal == Position)
                Column.Extras = ExtrasAt(Query, cecCollation);
    }
}

void ReadTableAttached(TDBConnection &Connection, const QString &Schema, const QString &Table, TTableDef &Def)
{
    TDBQuery Query(&Connection);
    // Statistics is true here because no column statement follows that could supply the targets,
    // unlike in ReadTableDefs.
    OpenReadOnly(Query,
                 u"SELECT "_s + AttachedColumns(Connection.ServerVersion(), true)
                     + u"FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                       "WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME AND C.relkind IN ('r', 'p', 't', 'f')"_s,
                 {{u"SCHEMA"_s, Schema}, {u"TBLNAME"_s, Table}});
    // A name that is missing or belongs to another kind of relation, such as a view, gives no row,
    // and Def is left as it was, Attached.Read included.
    if (!Query.Eof())
        AttachedAt(Query, 0, Def);
}

QString TablePartitionSQL(int DBVer)
{
    // The four columns start at field 0, where ReadTablePartition hands them to PartitionAt. There
    // is no filter on the relation kind.
    return u"SELECT "_s + PartitionColumns(DBVer)
           + u"FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "_s + PartitionJoins(DBVer)
           + u"WHERE N.nspname = :SCHEMA AND C.relname = :TBLNAME"_s;
}

void ReadTablePartition(TDBConnection &Connection, const QString &Schema, const QString &Table, TTableDef &Def)
{
    TDBQuery Query(&Connection);
    OpenReadOnly(Query, TablePartitionSQL(Connection.ServerVersion()), {{u"SCHEMA"_s, Schema}, {u"TBLNAME"_s, Table}});
    // On a server without partitioning the row still comes and overwrites the four fields with
    // empty texts; without a matching relation Def stays untouched.
    if (!Query.Eof())
        PartitionAt(Query, 0, Def);
}

// Returns one entry per requested name, in the order of Tables. The first statement finds the
// tables and their OIDs; the parents, columns, constraints and indexes are then each read for all
// OIDs at once and sent to their entry through ByOid. A name that is not found keeps a default
// entry with an empty Name, so the result is never shorter than the request.
QList<TTableDef> ReadTableDefs(TDBConnection &Connection, const QString &Schema, const QStringList &Tables,
                               bool WithStorage)
{
    const int DBVer = Connection.ServerVersion();
    // Held until the function returns, so that the statements below, with their pg_get_expr,
    // pg_get_constraintdef and regclass texts, all run while it exists.
    const TQualifiedCatalogTexts Qualified(&Connection);
    QList<TTableDef> Defs(Tables.size());
    for (TTableDef &Def : Defs)
        Def.SourceMode = smText;
    QHash<QString, qsizetype> ByName;
    ByName.reserve(Tables.size());
    // Walking backwards lets the first of two equal names win, since insert replaces: for {"a",
    // "b", "a"} the entries are a to 2, b to 1, then a to 0. The later duplicate keeps its default
    // entry.
    for (qsizetype i = Tables.size() - 1; i >= 0; --i)
        ByName.insert(Tables.at(i), i);
    QHash<QString, qsizetype> ByOid;
    QStringList Oids;
    TDBQuery Query(&Connection);
    // The storage page's load: the table's own tablespace, else the database's default one
    // (a partitioned table names none), and the autovacuum options of the kinds it reads
    // them for.
    OpenReadOnly(Query,
                 u"SELECT C.oid, C.relname, C.relpersistence, "_s + DescriptionOf(u"C.oid"_s, u"0"_s) + u", TS.spcname, "_s
                     + PartitionColumns(DBVer)
                     + u", C.relkind, CASE WHEN TS.spcname IS NOT NULL THEN TS.spcname WHEN C.relkind = 'p' THEN '' "
                       "ELSE (SELECT DT.spcname FROM pg_database D JOIN pg_tablespace DT ON DT.oid = D.dattablespace "
                       "WHERE D.datname = current_database()) END, "
                       "array_to_string(C.reloptions, ','), array_to_string(TC.reloptions, ','), "_s
                     + AttachedColumns(DBVer, false)
                     + u"FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                       "LEFT JOIN pg_tablespace TS ON TS.oid = C.reltablespace "
                       "LEFT JOIN pg_class TC ON TC.oid = C.reltoastrelid "_s
                     + PartitionJoins(DBVer)
                     + u"WHERE C.relkind IN ('r', 'p', 't', 'f') AND N.nspname = :SCHEMA "
                       "AND C.relname = ANY (:NAMES::text[])"_s,
                 {{u"SCHEMA"_s, Schema}, {u"NAMES"_s, TextArrayLiteral(Tables)}});
    // Field numbers follow the select list: 0 OID, 1 name, 2 persistence, 3 comment, 4 own
    // tablespace, 5 to 8 partition facts, 9 kind, 10 effective tablespace, 11 and 12 the options
    // of the table and its TOAST table, 13 on the attached facts. A column added in between moves
    // the ones after it.
    for (Query.First(); !Query.Eof(); Query.Next()) {
        const qsizetype Index = ByName.value(Query.Fields(1)->AsString(), -1);
        if (Index < 0)
            continue;
        TTableDef &Def = Defs[Index];
        Def.Schema = Schema;
        Def.Name = Tables.at(Index);
        // relpersistence is 't' for temporary and 'u' for unlogged; a permanent table has 'p' and
        // leaves both flags false.
        Def.Temporary = Query.Fields(2)->AsString() == u"t";
        Def.Unlogged = Query.Fields(2)->AsString() == u"u";
        Def.Comment = Def.SavedComment = Query.Fields(3)->AsString();
        // The tablespace the table itself names, with nothing joined when it lies in the
        // database's default. Storage.Tablespace below takes field 10 instead, where the default
        // is filled in.
        Def.Tablespace = Query.Fields(4)->AsString();
        PartitionAt(Query, 5, Def);
        if (WithStorage) {
            TStorageCreate Storage;
            Storage.Table = Storage.Vacuum = Storage.HasTablespace = true;
            Storage.Tablespace = Query.Fields(10)->AsString();
            const QString Kind = Query.Fields(9)->AsString();
            // A foreign table is left out: it gets a CatalogStorage as well, but with the default
            // vacuum state and no kept options.
            if (Kind == u"r" || Kind == u"p" || Kind == u"t") {
                const QString RelOptions = Query.Fields(11)->AsString();
                const QString ToastOptions = Query.Fields(12)->AsString();
                Storage.VacuumState =
                    LoadedVacuumState(VacuumSettingsOf(RelOptions), VacuumSettingsOf(ToastOptions));
                // Must follow the line above: the kept options are those the loaded state does not
                // show, so they are worked out from that state.
                Storage.KeptOptions = StorageKeptOptions(RelOptions, ToastOptions, Storage.VacuumState);
            }
            // The parents loop further down dereferences CatalogStorage without a test. That holds
            // because each OID it can meet was collected in this loop, under the same WithStorage.
            Def.CatalogStorage = Storage;
        }
        AttachedAt(Query, 13, Def);
        ByOid.insert(Query.Fields(0)->AsString(), Index);
        Oids << Query.Fields(0)->AsString();
    }
    Query.Close();
    // None of the names exists, so the remaining statements would have nothing to look for.
    if (Oids.isEmpty())
        return Defs;
    // OIDs are plain digits and need no quoting inside the array literal: 16401 and 16402 become
    // {16401,16402}.
    const QList<std::pair<QString, QString>> OidParam{{u"OIDS"_s, u'{' + Oids.join(u',') + u'}'}};

    if (WithStorage) {
        // The parents the storage page lists: not a partition's partitioned table.
        OpenReadOnly(
            Query,
            u"SELECT I.inhrelid, PN.nspname, P.relname FROM pg_inherits I "
            "JOIN pg_class P ON P.oid = I.inhparent JOIN pg_namespace PN ON PN.oid = P.relnamespace "
            "JOIN pg_class C ON C.oid = I.inhrelid WHERE I.inhrelid = ANY (:OIDS::oid[])"_s
                + (ServerHas(TServerFeature::PartitionedTables, DBVer) ? u" AND NOT C.relispartition"_s : QString())
                + u" ORDER BY I.inhrelid, I.inhseqno"_s,
            OidParam);
        // inhseqno orders the rows, so the parents arrive in the order of the table's INHERITS
        // list, which decides the column order when the table is created again.
        for (Query.First(); !Query.Eof(); Query.Next())
            Defs[ByOid.value(Query.Fields(0)->AsString())].CatalogStorage->Parents
                << StorageParentText(Query.Fields(1)->AsString(), Query.Fields(2)->AsString());
        Query.Close();
    }

    // format_type is asked twice: without the modifier it gives "character varying", with it
    // "character varying(20)", and the type and length cells are made from the pair. The joins to
    // pg_attrdef and pg_constraint are outer ones, so columns without a default and tables without
    // a primary key stay in; a table has at most one primary key, so no column is doubled.
    OpenReadOnly(Query,
                 u"SELECT A.attrelid, A.attname, format_type(A.atttypid, NULL), format_type(A.atttypid, A.atttypmod), "
                 "A.atttypmod, A.attnotnull, pg_get_expr(D.adbin, D.adrelid), "_s + DescriptionOf(u"A.attrelid"_s, u"A.attnum"_s)
                     + u", "
                 "COALESCE(A.attnum = ANY (K.conkey), false), A.attstattarget, "_s
                     // The tables lead, each reaching its columns through the index: a
                     // filter on the list scanned every column of the database.
                     + ExtrasColumns(Connection.ServerVersion())
                     + u"FROM unnest(:OIDS::oid[]) R (oid) JOIN pg_attribute A ON A.attrelid = R.oid "_s + ExtrasJoins
                     + u"LEFT JOIN pg_attrdef D ON D.adrelid = A.attrelid AND D.adnum = A.attnum "
                       "LEFT JOIN pg_constraint K ON K.conrelid = A.attrelid AND K.contype = 'p' "
                       "WHERE A.attnum > 0 AND NOT A.attisdropped "
                       "ORDER BY A.attrelid, A.attnum"_s,
                 OidParam);
    // Each table's columns get their room at once: a column is large, and growing the list
    // row by row moved every column read before it, for every table.
    // The rows come table by table: a table is looked up when the next one begins.
    const auto tableOf = [&](QByteArray &Current, qsizetype &Index) {
        // Works on the raw bytes, so a QString for the hash lookup is made only when the OID
        // changes. Current starts empty, which makes the first row look its table up. The view
        // owns no data, hence the copy that outlasts the row.
        const QByteArrayView Relid = Query.Fields(cdRelid)->RawText();
        if (Relid != Current) {
            Current = Relid.toByteArray();
            Index = ByOid.value(QString::fromLatin1(Current));
        }
        return Index;
    };
    {
        // The result is walked twice, first to count the columns of each table and then, from
        // First() again, to read them. Current and Index live in this block so that the second
        // pass begins with fresh ones.
        QHash<qsizetype, qsizetype> Counts;
        QByteArray Current;
        qsizetype Index = 0;
        for (Query.First(); !Query.Eof(); Query.Next())
            ++Counts[tableOf(Current, Index)];
        for (auto Count = Counts.cbegin(); Count != Counts.cend(); ++Count)
            Defs[Count.key()].Columns.reserve(Count.value());
    }
    QByteArray Current;
    qsizetype Index = 0;
    for (Query.First(); !Query.Eof(); Query.Next()) {
        TTableDef &Def = Defs[tableOf(Current, Index)];
        TTableColumn Column;
        TTableColumnCells &C = Column.Cells;
        C.Name = Query.Fields(cdName)->AsString();
        const QString TypeName = Query.Fields(cdType)->AsString();
        C.Type = ColumnTypeCell(TypeName, Query.Fields(cdTypMod)->AsInteger());
        // The length is taken from the full type only when the type cell is the catalog's name
        // unchanged; otherwise Length stays empty.
        if (C.Type == TypeName)
            C.Length = ColumnSizeCell(C.Type, Query.Fields(cdFullType)->AsString());
        C.NotNull = Query.Fields(cdNotNull)->AsBoolean();
        const QString Default = Query.Fields(cdDefault)->AsString().trimmed();
        // A default that is exactly NULL counts as none. A typed one such as NULL::character
        // varying differs from that text and is kept.
        C.Default = Default == u"NULL" ? QString() : Default;
        C.Comment = Query.Fields(cdComment)->AsString();
        C.Key = Query.Fields(cdKey)->AsBoolean();
        // The copy is taken once the last cell is filled; a cell set after it would differ from
        // its saved value without any edit.
        Column.Saved = C;
        Column.Extras = ExtrasAt(Query, cdExtras);
        // NULL or -1, depending on the server, means the default target and is left out. 0 is a
        // real setting that turns the column's statistics off, so the test is >= 0. This supplies
        // what AttachedColumns leaves out when Statistics is false.
        if (TDBField *Target = Query.Fields(cdStatistics); !Target->IsNull() && Target->AsInteger() >= 0)
            Def.Attached.Carried.Statistics.append({C.Name, Target->AsInteger()});
        // Counts from 1 over the columns already stored, so dropped columns leave no gap and
        // ReadColumnExtras arrives at the same numbers.
        Column.Ordinal = int(Def.Columns.size()) + 1;
        // C refers into Column, so the move has to come after its last use.
        Def.Columns << std::move(Column);
    }
    Query.Close();

    // The primary key first, then the others by name; checks whose expression holds NOT NULL
    // are listed like any other.
    OpenReadOnly(Query,
                 u"SELECT C.conrelid, C.conname, C.contype::text, pg_get_expr(C.conbin, C.conrelid), "
                 "pg_get_constraintdef(C.oid), N.nspname, "
                 // As the definition names it: both qualify a table the search path misses.
                 "CASE WHEN C.contype = 'f' THEN C.confrelid::regclass::text END, C.confrelid = C.conrelid, "
                 "C.contype = 'c' AND EXISTS (SELECT FROM pg_depend D WHERE D.classid = 'pg_constraint'::regclass "
                 "AND D.objid = C.oid AND D.refclassid = 'pg_proc'::regclass AND D.refobjid >= 16384) "
                 "FROM pg_constraint C JOIN pg_namespace N ON N.oid = C.connamespace "
                 "WHERE C.conrelid = ANY (:OIDS::oid[]) AND C.contype IN ('p', 'u', 'f', 'x', 'c') "
                 "ORDER BY C.conrelid, C.contype <> 'p', C.conname"_s,
                 OidParam);
    for (Query.First(); !Query.Eof(); Query.Next()) {
        const QString Definition = Query.Fields(4)->AsString();
        TConstNode Node;
        // Where ConstraintNode returns false the constraint is not listed. Field 7 marks a foreign
        // key to its own table; other kinds have confrelid 0 and never match. Field 8 marks a
        // check that depends on a user-created function.
        if (ConstraintNode(Query.Fields(1)->AsString(), Query.Fields(2)->AsString(), Definition,
                           Query.Fields(3)->AsString(), Query.Fields(5)->AsString(), Node))
            Defs[ByOid.value(Query.Fields(0)->AsString())].Constraints
                << TTableConstraint{Node.Name,  Node.Kind, Node.Parameter, Node.Schema,
                                    Definition, Query.Fields(6)->AsString(), Query.Fields(7)->AsBoolean(),
                                    Query.Fields(8)->AsBoolean()};
    }
    Query.Close();

    // An index behind a primary key, unique or exclusion constraint is skipped, as it is already
    // listed with the constraints. A foreign key also records the index it relies on in conindid,
    // but 'f' is not among the kinds tested, so a unique index that merely serves a foreign key
    // stays in the list.
    OpenReadOnly(
        Query,
        u"SELECT X.indrelid, I.relname, X.indisunique, N.nspname "
        "FROM pg_index X JOIN pg_class I ON I.oid = X.indexrelid JOIN pg_namespace N ON N.oid = I.relnamespace "
        "WHERE X.indrelid = ANY (:OIDS::oid[]) "
        "AND NOT EXISTS (SELECT 1 FROM pg_constraint K WHERE K.conindid = X.indexrelid AND K.conrelid = X.indrelid "
        "AND K.contype IN ('p', 'u', 'x')) "_s
            // A partition's index attached to its parent's index is the parent's.
            + (ServerHas(TServerFeature::PartitionedIndexes, DBVer) ? u"AND NOT I.relispartition "_s : QString())
            + u"ORDER BY X.indrelid, I.relname"_s,
        OidParam);
    for (Query.First(); !Query.Eof(); Query.Next())
        Defs[ByOid.value(Query.Fields(0)->AsString())].Indexes
            << TTableIndex{Query.Fields(1)->AsString(),
                           Query.Fields(2)->AsBoolean() ? u"UNIQUE INDEX"_s : u"NONUNIQUE INDEX"_s, QString(),
                           Query.Fields(3)->AsString()};
    return Defs;
}

TTableDef ReadTableDef(TDBConnection &Connection, const QString &Schema, const QString &Table, bool WithStorage)
{
    // constFirst needs a non-empty list, which holds because ReadTableDefs returns an entry even
    // for a name it did not find. A caller recognises a missing table by the empty Name.
    return ReadTableDefs(Connection, Schema, {Table}, WithStorage).constFirst();
}
