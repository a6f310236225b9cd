// Object-list statements and column layouts per kind, query shape and server.
#include "connection/objlistsql.h"

#include "connection/catalogtext.h"
#include "core/ktcatalog.h"
#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

#include <array>

namespace {

// Placeholders of the SELECT lists: the kind word (as a literal) and the logon database.
const QString KindMark = QStringLiteral("%K");
// MemberSQL replaces both marks with quoted literals once the SELECT list is joined. The
// replacement runs over the whole list, so no column expression may contain "%K" or "%DB" in
// another sense.
const QString DBMark = QStringLiteral("%DB");

// The argument type OIDs and the argument modes of a routine, one per line.
const QString Args = QStringLiteral("CASE WHEN Prc.proallargtypes IS NULL THEN array_to_string(Prc.proargtypes, E'\\r\\n')"
                                    " ELSE array_to_string(Prc.proallargtypes, E'\\r\\n') END");
// proargmodes is NULL when all arguments are IN, and the empty text carries that to the converter.
// Otherwise the modes run parallel to proallargtypes, one letter per OID. The separator must stay
// CR LF in both lists, since the converter splits them on exactly that.
const QString Modes = QStringLiteral("CASE WHEN Prc.proargmodes IS NULL THEN ''"
                                     " ELSE array_to_string(Prc.proargmodes, E'\\r\\n') END");
const QString Null = QStringLiteral("NULL");

using Role = TObjectListRole;

// A SELECT list with the role of each column. Columns are added in order; At puts one at
// a named position, NULL filling the positions before it, so that no one counts them.
class TSelect {
public:
    TSelect &operator<<(const QString &column) { return Add(column, Role::Text); }
    TSelect &operator<<(const char *column) { return Add(QLatin1String(column), Role::Text); }
    TSelect &Add(const QString &column, Role role)
    {
        FColumns << column;
        FRoles << role;
        return *this;
    }
    TSelect &At(TObjectListPos pos, const QString &column, Role role = Role::Text)
    {
        // The columns added so far may reach up to pos but not past it, or the contract column
        // would land behind its position; Q_ASSERT checks this in debug builds only. The general
        // trigger list has 7 columns (0 to 6), so At(lpArgTblName), position 13, first adds NULL
        // at 7 to 12.
        Q_ASSERT(FColumns.size() <= pos);
        while (FColumns.size() < pos)
            Add(Null, Role::Text);
        return Add(column, role);
    }

    const QStringList &Columns() const { return FColumns; }
    const QList<Role> &Roles() const { return FRoles; }

private:
    QStringList FColumns;
    QList<Role> FRoles;
};

// Every single-kind list begins with the kind word, the name, the schema and the kind word.
TSelect Head(const char *name, const char *schema)
{
    TSelect s;
    return s << KindMark << name << schema << KindMark;
}

// An object's comment as obj_description gives it, read by the index of pg_description.
QString Comment(const QString &oid, const char *catalog)
{
    return DescriptionOf(oid, QStringLiteral("0"), catalog);
}

QString Flags(const char *column)
{
    return QStringLiteral("CASE TblInf.%1 WHEN 'TRUE' THEN '○' ELSE '－' END").arg(QLatin1String(column));
}

// What a kind puts at the positions of the all-kinds member that differ between kinds.
struct MemberColumns {
    // Has no default, so a kind has to set it: the all-kinds member selects it at lpOid, and the
    // single-kind query appends it as its hidden last column.
    QString oid;
    QString tableName = Null;   // TABLE_NAME
    QString argTable = Null;    // ARG_TBLNAME: only the kinds whose items name their table
    bool routine = false;       // ARGUMENT, RETURN_VALUE, DEL_ARGUMENT
    QString comment;
    // 0 and not NULL: tables and indexes come first in the UNION without a contract OID, and a
    // column that is NULL in both would be taken for text, which does not match the OIDs of later
    // members.
    QString contractOid = QStringLiteral("0");
    QString typeKind = Null;    // both TYPE_KIND columns
};

// One kind's part in the query shapes. schemaColumn and nameColumn feed the conditions, detailed
// and general are the single-kind SELECT lists, and the last member holds what differs in the
// all-kinds form. The table aliases in these texts must be those of the FROM text that
// GetCatalogFromWhere gives for the same kind.
struct KindDef {
    TObjType code;
    const char *word;
    const char *schemaColumn;
    const char *nameColumn;
    TSelect detailed;
    TSelect general;
    MemberColumns all;
};

// Functions, procedures and aggregates; the detailed form shows the OID as well.
TSelect Routine(bool detailed)
{
    TSelect s = Head("Prc.proname", "Nms.nspname");
    if (detailed)
        s << "Prc.oid";
    // The argument OIDs land at column 4, or at 5 when the OID is shown, while At keeps the
    // contract OID at 10 and the modes at 14 in both forms. The modes must stay behind the OIDs,
    // because the converter needs the OIDs at hand when it reaches the modes.
    return s.Add(Args, Role::ArgumentOids)
        .Add(QStringLiteral("Typ.typname"), Role::Text)
        .Add(QStringLiteral("TblRol.rolname"), Role::Text)
        .Add(Comment(QStringLiteral("Prc.oid"), "pg_proc"), Role::Text)
        .At(lpContractOid, QStringLiteral("Prc.oid"))
        .At(lpDelArgument, Modes, Role::ArgumentModes);
}

TSelect RelationDetailed()
{
    return Head("TblInf.relname", "TblNsp.nspname")
        << "TblInf.oid" << "TblRol.rolname" << Comment(QStringLiteral("TblInf.oid"), "pg_class");
}

TSelect RelationGeneral()
{
    return Head("TblInf.relname", "TblNsp.nspname") << "TblRol.rolname" << Comment(QStringLiteral("TblInf.oid"), "pg_class");
}

MemberColumns RelationAll(const char *alias)
{
    MemberColumns a;
    a.oid = QLatin1String(alias) + QStringLiteral(".oid");
    a.comment = Comment(QLatin1String(alias) + QStringLiteral(".oid"), "pg_class");
    return a;
}

MemberColumns RoutineAll()
{
    MemberColumns a;
    a.oid = a.contractOid = QStringLiteral("Prc.oid");
    a.routine = true;
    a.comment = Comment(QStringLiteral("Prc.oid"), "pg_proc");
    return a;
}

MemberColumns OwnTableAll(const char *oid, const char *table, const char *catalog)
{
    MemberColumns a;
    a.oid = QLatin1String(oid);
    a.tableName = a.argTable = QLatin1String(table);
    a.comment = Comment(QLatin1String(oid), catalog);
    return a;
}

// Built once, on the first call, and constant from then on, so pointers into it stay valid. The
// order of the entries carries no meaning: lookups go by code or word, ObjectListKinds sorts, and
// AllKindsMembers has its own order. A new kind needs an entry here, fitting titles in both column
// functions, and a place in AllKindsMembers if the all-kinds list should show it.
const QList<KindDef> &KindDefs()
{
    static const QList<KindDef> defs = [] {
        QList<KindDef> d;
        // pg_class holds 0 for the database's default tablespace, so spcname is NULL there and the
        // subquery supplies the default of the logon database. The casts to NUMERIC keep the size
        // from overflowing an integer: 300000 pages times 8192 is 2457600000, beyond 2147483647.
        d.append({otTable, "TABLE", "TblNsp.nspname", "TblInf.relname",
                  (Head("TblInf.relname", "TblNsp.nspname")
                   << "TblInf.oid"
                   << "COALESCE(TblSpe.spcname, (SELECT TblSpe.spcname FROM pg_database D"
                      " LEFT JOIN pg_tablespace TblSpe ON D.dattablespace = TblSpe.oid"
                      " WHERE D.datname = %DB))")
                      .Add(QStringLiteral("CAST(TblInf.relpages AS NUMERIC) * CAST(8192 AS NUMERIC)"), Role::Size)
                      << Flags("relhasindex") << Flags("relhastriggers") << Flags("relhasrules")
                      << Flags("relhassubclass") << "TblRol.rolname" << Comment(QStringLiteral("TblInf.oid"), "pg_class"),
                  RelationGeneral(), RelationAll("TblInf")});
        // Inside the subquery, D and T are pg_database and its tablespace and hide the outer
        // aliases of the same name; the D.description at the end is the outer D. C2 and N2 give
        // the table of the index and that table's schema.
        d.append({otIndex, "INDEX", "N.nspname", "C.relname",
                  (Head("C.relname", "N.nspname")
                   << "C.oid"
                   << "COALESCE(T.spcname, (SELECT T.spcname FROM pg_database D"
                      " LEFT JOIN pg_tablespace T ON D.dattablespace = T.oid"
                      " WHERE D.datname = %DB))")
                      .Add(QStringLiteral("CAST(C.relpages AS NUMERIC) * CAST(8192 AS NUMERIC)"), Role::Size)
                      << "C2.relname" << "N2.nspname" << "TblRol.rolname" << "D.description",
                  Head("C.relname", "N.nspname") << "TblRol.rolname" << "D.description", RelationAll("C")});
        d.append({otView, "VIEW", "TblNsp.nspname", "TblInf.relname", RelationDetailed(), RelationGeneral(),
                  RelationAll("TblInf")});
        d.append({otProcedure, "PROCEDURE", "Nms.nspname", "Prc.proname", Routine(true), Routine(false),
                  RoutineAll()});
        d.append({otFunction, "FUNCTION", "Nms.nspname", "Prc.proname", Routine(true), Routine(false),
                  RoutineAll()});
        MemberColumns package;
        package.oid = package.contractOid = QStringLiteral("pac.oid::int8");
        package.comment = Comment(QStringLiteral("pac.oid"), "pg_namespace");
        d.append({otPackage, "PACKAGE", "Nms.nspname", "pac.pkgname",
                  Head("pac.pkgname", "Nms.nspname")
                      << "pac.oid::int8" << "TblRol.rolname" << Comment(QStringLiteral("pac.oid"), "pg_namespace"),
                  Head("pac.pkgname", "Nms.nspname") << "TblRol.rolname" << Comment(QStringLiteral("pac.oid"), "pg_namespace"),
                  package});
        MemberColumns type;
        type.oid = type.contractOid = QStringLiteral("T.oid");
        type.comment = Comment(QStringLiteral("T.oid"), "pg_type");
        // As text: the members before it have NULL there, which the server takes for
        // text, and "char" does not match text in a UNION.
        type.typeKind = QStringLiteral("T.typtype::text");
        d.append({otType, "TYPE", "N.nspname", "T.typname",
                  (Head("T.typname", "N.nspname") << "T.oid" << "T.typtype" << "TblRol.rolname"
                                                  << Comment(QStringLiteral("T.oid"), "pg_type"))
                      .At(lpContractOid, QStringLiteral("T.oid"))
                      .At(lpContractTypeKind, QStringLiteral("T.typtype")),
                  (Head("T.typname", "N.nspname") << "TblRol.rolname" << Comment(QStringLiteral("T.oid"), "pg_type"))
                      .At(lpContractOid, QStringLiteral("T.oid"))
                      .At(lpContractTypeKind, QStringLiteral("T.typtype")),
                  type});
        const QString triggerDef = QStringLiteral("pg_get_triggerdef(TrgInf.oid, True)");
        // The detailed list fills positions 0 to 12 exactly, so lpArgTblName at 13 follows without
        // a filler; one more shown column would move the table off its sub-item. Nms.nspname
        // serves as the trigger's schema and as its table's, because a trigger has no schema of
        // its own.
        d.append({otTrigger, "TRIGGER", "Nms.nspname", "TrgInf.tgname",
                  ((Head("TrgInf.tgname", "Nms.nspname") << "TrgInf.oid" << "TblInf.relname" << "Nms.nspname")
                       .Add(triggerDef, Role::TriggerTiming)
                      .Add(triggerDef, Role::TriggerEvents)
                      << "FncNms.nspname" << "FncInf.proname" << "TblRol.rolname" << "TrgCom.description")
                      .At(lpArgTblName, QStringLiteral("TblInf.relname")),
                  (Head("TrgInf.tgname", "Nms.nspname") << "TblInf.relname" << "TblRol.rolname" << "TrgCom.description")
                      .At(lpArgTblName, QStringLiteral("TblInf.relname")),
                  OwnTableAll("TrgInf.oid", "TblInf.relname", "pg_trigger")});
        // The values of a sequence do not come with this query. The list reserves
        // SequenceValueCount empty columns; the converter puts values read separately at the first
        // and skips the fillers, so owner and comment still fall under their titles. The count has
        // to agree with the six value titles in DetailedColumns and the six columns of
        // SequenceValuesSQL.
        TSelect sequence = Head("C.relname", "N.nspname") << "C.oid";
        sequence.Add(QStringLiteral("''"), Role::SequenceValues);
        for (int i = 1; i < SequenceValueCount; ++i)
            sequence.Add(QStringLiteral("''"), Role::SequenceFiller);
        d.append({otSequence, "SEQUENCE", "N.nspname", "C.relname",
                  sequence << "TblRol.rolname" << Comment(QStringLiteral("C.oid"), "pg_class"),
                  Head("C.relname", "N.nspname") << "TblRol.rolname" << Comment(QStringLiteral("C.oid"), "pg_class"),
                  RelationAll("C")});
        // A synonym's target is shown, but it is no table the synonym belongs to.
        MemberColumns synonym;
        synonym.oid = QStringLiteral("Syn.oid");
        synonym.tableName = QStringLiteral("Syn.synobjname");
        synonym.comment = Comment(QStringLiteral("Syn.oid"), "pg_class");
        d.append({otSynonym, "SYNONYM", "Nms.nspname", "Syn.synname",
                  Head("Syn.synname", "Nms.nspname") << "Syn.oid" << "Syn.synobjname" << "Syn.synobjschema"
                                                     << "Syn.synlink" << "TblRol.rolname"
                                                     << Comment(QStringLiteral("Syn.oid"), "pg_class"),
                  Head("Syn.synname", "Nms.nspname") << "Syn.synobjname" << "TblRol.rolname"
                                                     << Comment(QStringLiteral("Syn.oid"), "pg_class"),
                  synonym});
        d.append({otMView, "MATERIALIZED VIEW", "TblNsp.nspname", "TblInf.relname", RelationDetailed(),
                  RelationGeneral(), RelationAll("TblInf")});
        const QString constraintComment = Comment(QStringLiteral("ConInf.oid"), "pg_constraint");
        d.append({otConstraint, "CONSTRAINT", "ConNsp.nspname", "ConInf.conname",
                  (Head("ConInf.conname", "ConNsp.nspname")
                   << "ConInf.oid" << "UPPER(ConInf.contype)" << "TblInf.relname" << "TblNsp.nspname"
                   << "TblRol.rolname" << constraintComment)
                      .At(lpArgTblName, QStringLiteral("TblInf.relname"))
                      .At(lpDelArgument, constraintComment),
                  (Head("ConInf.conname", "ConNsp.nspname")
                   << "UPPER(ConInf.contype)" << "TblInf.relname" << "TblRol.rolname" << constraintComment)
                      .At(lpArgTblName, QStringLiteral("TblInf.relname")),
                  OwnTableAll("ConInf.oid", "TblInf.relname", "pg_constraint")});
        // ev_type and ev_enabled are codes, and an unlisted one shows as (Unknown) rather than as
        // an empty text. The detailed list takes 12 columns before the table name, so one NULL
        // fills position 12.
        d.append({otRule, "RULE", "ns.nspname", "r.rulename",
                  (Head("r.rulename", "ns.nspname")
                   << "r.oid" << "c.relname" << "ns.nspname"
                   << "CASE ev_type WHEN '1' THEN 'SELECT' WHEN '2' THEN 'UPDATE' WHEN '3' THEN 'INSERT'"
                      " WHEN '4' THEN 'DELETE' ELSE '(Unknown)' END"
                   << "CASE is_instead WHEN true THEN 'INSTEAD' ELSE 'ALSO' END"
                   << "CASE ev_enabled WHEN 'O' THEN 'Origin' WHEN 'D' THEN 'Disable' WHEN 'R' THEN 'Replica'"
                      " WHEN 'A' THEN 'Always' ELSE '(Unknown)' END"
                   << "TblRol.rolname" << "cm.description")
                      .At(lpArgTblName, QStringLiteral("c.relname")),
                  (Head("r.rulename", "ns.nspname") << "c.relname" << "TblRol.rolname" << "cm.description")
                      .At(lpArgTblName, QStringLiteral("c.relname")),
                  OwnTableAll("r.oid", "c.relname", "pg_rewrite")});
        d.append({otAggregate, "AGGREGATE", "Nms.nspname", "Prc.proname", Routine(true), Routine(false),
                  RoutineAll()});
        return d;
    }();
    return defs;
}

const KindDef *FindKind(TObjType code)
{
    for (const KindDef &def : KindDefs())
        if (def.code == code)
            return &def;
    return nullptr;
}

// The all-kinds member of a kind: every position under its column name.
QStringList AllKindsSelect(const KindDef &def)
{
    const MemberColumns &a = def.all;
    std::array<QString, lpCount> values;
    // Starting from NULL lets a kind set just what it has; the routine columns stay NULL for a
    // table, for example. The values are placed by position because UNION ALL matches its members
    // by position, not by name.
    values.fill(Null);
    values[lpKind] = values[lpKindWord] = KindMark;
    values[lpName] = QLatin1String(def.nameColumn);
    values[lpSchema] = QLatin1String(def.schemaColumn);
    values[lpOid] = a.oid;
    values[lpTableName] = a.tableName;
    if (a.routine) {
        values[lpArgument] = Args;
        values[lpReturnValue] = QStringLiteral("Typ.typname");
        values[lpDelArgument] = Modes;
    }
    values[lpOwner] = QStringLiteral("TblRol.rolname");
    values[lpComments] = a.comment;
    values[lpContractOid] = a.contractOid;
    values[lpTypeKind] = values[lpContractTypeKind] = a.typeKind;
    values[lpArgTblName] = a.argTable;
    QStringList columns;
    for (int i = 0; i < lpCount; ++i)
        columns << values[i] + QStringLiteral(" AS ") + QLatin1String(AllKindsAliases[i]);
    return columns;
}

// The roles of the all-kinds columns; the compact layout (no OID column) shifts the
// contract's OID and table so that they keep their sub-items.
QList<Role> AllKindsRoles(bool treeData)
{
    QList<Role> roles(lpCount, Role::Text);
    roles[lpArgument] = Role::ArgumentOids;
    roles[lpDelArgument] = Role::ArgumentModes;
    // With treeData no column is left out and a position maps straight to its sub-item:
    // lpContractOid is 10, less lpSchema 2 gives 8, which is siOid.
    if (!treeData) {
        roles[lpOid] = Role::NotShown;
        roles[lpContractOid] = Role::AfterOidGap;
        roles[lpArgTblName] = Role::AfterTableGap;
    }
    return roles;
}

// Rows of a kind's catalog that are no objects of their own, as conditions that leave them
// out: what a partition inherits from its partitioned parent (the server makes and drops
// it with the parent's, and the parent's script writes it), a domain's constraints, which
// its domain writes, and an identity column's sequence, which its table writes.
QString OwnObjectsOnly(TObjType code, int DBVer)
{
    // A returned condition begins with AND, so it has to stand behind another one; MemberSQL
    // appends it to the name condition. The partition columns are named only where the server has
    // them, since an unknown column would fail the whole statement.
    switch (code) {
    case otIndex:
        return ServerHas(TServerFeature::PartitionedIndexes, DBVer) ? QStringLiteral(" AND NOT C.relispartition")
                                                                    : QString();
    case otTrigger:
        return ServerHas(TServerFeature::TriggerParents, DBVer) ? QStringLiteral(" AND TrgInf.tgparentid = 0")
                                                                : QString();
    // Only an internal dependency, deptype 'i', hides a sequence. The one behind a serial column
    // depends with 'a' and stays in the list.
    case otSequence:
        // The sequence of an identity column, which its table writes.
        return QStringLiteral(" AND NOT EXISTS (SELECT FROM pg_catalog.pg_depend AS SeqDep"
                              " WHERE SeqDep.classid = 'pg_catalog.pg_class'::regclass AND SeqDep.objid = C.oid"
                              " AND SeqDep.deptype = 'i')");
    case otConstraint:
        return QStringLiteral(" AND ConInf.conrelid <> 0")
            + (ServerHas(TServerFeature::ConstraintParents, DBVer) ? QStringLiteral(" AND ConInf.conparentid = 0")
                                                                   : QString());
    default:
        return QString();
    }
}

// SELECT list + the kind's catalog + its schema and name conditions.
QString MemberSQL(const KindDef &def, const QStringList &select, const TObjectListRequest &request)
{
    QString from;
    QString where;
    // Before prokind (11) only protype tells Advanced Server procedures from functions;
    // without it every function would be listed as a procedure too.
    const bool edb = request.PostgresPlus
        && (def.code == otFunction
            || (def.code == otProcedure && !ServerHas(TServerFeature::ProcedureKind, request.DBVer)));
    GetCatalogFromWhere(def.code, from, where, request.DBVer, edb);
    // The triggers the server makes for foreign keys (and, on 11 and 12, its copies on
    // partitions) are no objects of the user's: they cannot be altered or dropped. A view's
    // "_RETURN" rule is listed, as the rule list always showed it.
    if (def.code == otTrigger && where.trimmed().isEmpty())
        if (const QString own = ServerOwnObjectsExcluded(otTrigger, request.DBVer); !own.isEmpty())
            where = QStringLiteral(" WHERE  ") + own;

    const QString filter = SchemaFilterText(request);
    // Read after the trigger exclusion may have filled where. Taken earlier it would still be
    // false, and the last line would drop that exclusion from the statement.
    const bool hasWhere = !where.trimmed().isEmpty();
    QString condition;
    // The OR needs its parentheses: the name condition is appended with AND, which binds tighter
    // and would otherwise restrict only the view branch.
    if (def.code == otTrigger) {
        // A trigger belongs to a table or to a view: its schema is found through either.
        condition = (hasWhere ? QStringLiteral("AND   (") : QStringLiteral("WHERE ("))
            + QStringLiteral(" ") + QStringLiteral("            TblShe.schemaname ") + filter + QStringLiteral(" ")
            + QStringLiteral("        OR  VieShe.schemaname ") + filter + QStringLiteral(" ")
            + QStringLiteral("      )");
    } else {
        condition = (hasWhere ? QStringLiteral("AND   ") : QStringLiteral("WHERE ")) + QLatin1String(def.schemaColumn)
            + QLatin1Char(' ') + filter;
    }
    condition += QStringLiteral(" AND   ") + QLatin1String(def.nameColumn) + QLatin1Char(' ')
        + LikePattern(request.NamePattern) + OwnObjectsOnly(def.code, request.DBVer);
    // ExactName narrows the other conditions and replaces none: an object that no longer fits the
    // schema filter or the name pattern yields no row, just like one that is gone.
    if (!request.ExactName.isEmpty())
        condition += QStringLiteral(" AND   ") + QLatin1String(def.nameColumn) + QStringLiteral(" = ")
            + QuoteLiteral(request.ExactName);

    // The marks are replaced while text holds just the SELECT list. Done after the conditions are
    // appended, a find pattern such as '%DB%' would be changed as well. The database name goes in
    // last, so a "%K" within it is left as it is.
    QString text = QStringLiteral("SELECT ") + select.join(QStringLiteral(", "));
    text.replace(KindMark, QuoteLiteral(QLatin1String(def.word)));
    text.replace(DBMark, QuoteLiteral(request.DBName));
    return text + from + (hasWhere ? where : QString()) + QLatin1Char(' ') + condition;
}

// ---- column layouts

using Cols = QList<TObjectListColumn>;

const Qt::Alignment Right = Qt::AlignRight;
const Qt::Alignment Centre = Qt::AlignHCenter;

TObjectListColumn C(const char *caption, int width, Qt::Alignment alignment = Qt::AlignLeft)
{
    return {QString::fromUtf8(caption), width, alignment};
}

Cols Head()
{
    return {C("オブジェクト名", 200), C("スキーマ", 100), C("タイプ", 140)};
}

Cols HeadWithOid()
{
    return Head() << C("OID", 100, Right);
}

// Titles go by position: title i stands over column i + 1 of the detailed list in KindDefs, since
// column 0, the kind word, becomes the image. For a table, "OID" is title 3 and stands over column
// 4. A column added there needs a title at the same place here; the contract columns behind the
// comment have none and remain readable as sub-items.
Cols DetailedColumns(TObjType code)
{
    switch (code) {
    case otTable:
        return HeadWithOid() << C("テーブルスペース", 140) << C("サイズ(KB)", 140, Right)
                             << C("インデックス", 100, Centre) << C("トリガー", 80, Centre) << C("ルール", 80, Centre)
                             << C("継承", 80, Centre) << C("作成者", 100) << C("コメント", 200);
    case otIndex:
        return HeadWithOid() << C("テーブルスペース", 140) << C("サイズ(KB)", 120, Right) << C("テーブル名", 140)
                             << C("テーブルスキーマ", 140) << C("作成者", 100) << C("コメント", 200);
    case otProcedure:
    case otFunction:
    case otAggregate:
        return HeadWithOid() << C("引数", 100) << C("戻り値", 100) << C("作成者", 100) << C("コメント", 200);
    case otType:
        return HeadWithOid() << C("タイプ種別", 100) << C("作成者", 100) << C("コメント", 200);
    case otTrigger:
        return HeadWithOid() << C("テーブル名", 140) << C("テーブルスキーマ", 140) << C("タイミング", 100)
                             << C("イベント", 100) << C("ﾌｧﾝｸｼｮﾝｽｷｰﾏ", 140) << C("使用ファンクション", 140)
                             << C("作成者", 100) << C("コメント", 200);
    case otRule:
        return HeadWithOid() << C("テーブル名", 140) << C("テーブルスキーマ", 140) << C("イベント", 100)
                             << C("動作種別", 100) << C("制御", 100) << C("作成者", 100) << C("コメント", 140);
    case otSequence:
        return HeadWithOid() << C("現在値", 100, Right) << C("最小値", 100, Right) << C("最大値", 100, Right)
                             << C("増分", 100, Right) << C("サイクル", 100, Right) << C("キャッシュ", 100, Right)
                             << C("作成者", 100) << C("コメント", 200);
    case otConstraint:
        return HeadWithOid() << C("制約種別", 100) << C("テーブル名", 140) << C("テーブルスキーマ", 140)
                             << C("作成者", 100) << C("コメント", 200);
    case otSynonym:
        return HeadWithOid() << C("参照名", 100) << C("参照スキーマ", 200) << C("参照DBリンク", 100)
                             << C("作成者", 100) << C("コメント", 200);
    default:   // views, materialized views, packages
        return HeadWithOid() << C("作成者", 100) << C("コメント", 200);
    }
}

// Matches the general lists in KindDefs in the same way, without an OID title. A constraint has
// two columns titled "タイプ", the kind word at 2 and the constraint type at 3, so a search by title
// finds the kind word.
Cols GeneralColumns(TObjType code)
{
    switch (code) {
    case otProcedure:
    case otFunction:
    case otAggregate:
        return Head() << C("引数", 140) << C("戻り値", 140) << C("作成者", 100) << C("コメント", 200);
    case otTrigger:
    case otRule:
        return Head() << C("テーブル名", 200) << C("作成者", 100) << C("コメント", 200);
    case otConstraint:
        return Head() << C("タイプ", 140) << C("テーブル名", 200) << C("作成者", 100) << C("コメント", 200);
    case otSynonym:
        return Head() << C("参照名", 140) << C("作成者", 100) << C("コメント", 200);
    default:
        return Head() << C("作成者", 100) << C("コメント", 200);
    }
}

// The general layouts set no alignment of their own.
Cols AllKindsColumns(bool treeData)
{
    // Ends at position lpComments: eight titles, or nine with the OID. The positions from
    // lpContractOid on have no title and reach other windows as sub-items.
    Cols columns = Head();
    if (treeData)
        columns << C("OID", 100);
    return columns << C("テーブル名", 140) << C("引数", 140) << C("戻り値", 140) << C("作成者", 100)
                   << C("コメント", 200);
}

} // namespace

const QList<TObjType> &ObjectListKinds()
{
    static const QList<TObjType> kinds = [] {
        QList<TObjType> list;
        for (const KindDef &def : KindDefs())
            list << def.code;
        std::sort(list.begin(), list.end());
        return list;
    }();
    return kinds;
}

// The comparison is exact and case-sensitive. "%" and any unknown word give otUnknown, which leads
// BuildObjectListQuery to the all-kinds form.
TObjType ObjectListKindOf(const QString &Word)
{
    for (const KindDef &def : KindDefs())
        if (Word == QLatin1String(def.word))
            return def.code;
    return otUnknown;
}

// The order here is the order of the UNION members. A member whose catalog the server lacks would
// fail the whole statement, hence the conditions. Each kind returned must have an entry in
// KindDefs, because BuildObjectListQuery dereferences the result of FindKind without a test.
QList<TObjType> AllKindsMembers(int DBVer, bool PostgresPlus)
{
    QList<TObjType> kinds{otTable, otIndex, otView, otFunction};
    if (ServerHas(TServerFeature::Procedures, DBVer, PostgresPlus))
        kinds << otProcedure;
    if (PostgresPlus)
        kinds << otPackage;
    kinds << otType << otTrigger << otRule << otSequence;
    if (PostgresPlus)
        kinds << otSynonym;
    kinds << otConstraint;
    if (ServerHas(TServerFeature::MaterializedViews, DBVer))
        kinds << otMView;
    if (ServerHas(TServerFeature::AggregateObjects, DBVer))
        kinds << otAggregate;
    return kinds;
}

QString SchemaFilterText(const TObjectListRequest &Request)
{
    // A list of schemas wins over AllSchemas and Schema. The text brings its own operator, so a
    // caller puts just the column in front: schemas a and b give IN ('a','b').
    if (!Request.SchemaList.isEmpty()) {
        QStringList quoted;
        for (const QString &schema : Request.SchemaList)
            quoted << QuoteLiteral(schema);
        return QStringLiteral("IN (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    if (Request.AllSchemas)
        return QStringLiteral("LIKE '%'");
    // A schema name is matched as written: its "_" and "%" are no wildcards.
    return LikeName(Request.Schema, Request.SchemaPrefix);
}

// Chooses between two forms: a word with a kind definition gives that kind's own statement and
// layout, any other word the UNION of all kinds. Roles must have one entry per selected column,
// and the titles must follow the shown columns in order, because the rows are read by position.
TObjectListQuery BuildObjectListQuery(const TObjectListRequest &Request)
{
    TObjectListQuery query;
    const TObjType code = ObjectListKindOf(Request.Kind);
    const KindDef *def = FindKind(code);
    if (!def) {
        query.Form = TObjectListForm::AllKinds;
        query.KindWord = QStringLiteral("%");
        query.ViewType = Request.TreeData ? QStringLiteral("SOURCE_ALL_OID") : QStringLiteral("SOURCE_ALL");
        QStringList members;
        for (TObjType member : AllKindsMembers(Request.DBVer, Request.PostgresPlus)) {
            // OnlyKind cuts the UNION down to one member but keeps the all-kinds columns and
            // roles, so a row read for one object fits the items already listed. If the server has
            // no such member, SQL stays empty.
            if (Request.OnlyKind != otUnknown && member != Request.OnlyKind)
                continue;
            const KindDef &memberDef = *FindKind(member);
            query.Members.append({member, AllKindsSelect(memberDef)});
            members << MemberSQL(memberDef, query.Members.last().Columns, Request);
        }
        query.SQL = members.join(QStringLiteral("\r\nUNION ALL\r\n"));
        query.Roles = AllKindsRoles(Request.TreeData);
        query.Columns = AllKindsColumns(Request.TreeData);
        query.OidColumn = lpOid;
        return query;
    }
    query.Kind = code;
    query.KindWord = QLatin1String(def->word);
    query.Form = Request.TreeData ? TObjectListForm::Detailed : TObjectListForm::General;
    // The object's OID last, not shown: what an action checks the object against before it
    // acts, so that one dropped and made anew under the same name is not taken for it.
    TSelect select = Request.TreeData ? def->detailed : def->general;
    // select is a copy, so the shared definition does not grow with each call. Appended last, the
    // OID shifts no other column: the general list of a table has 6 columns, 0 to 5, so the OID
    // becomes column 6 and OidColumn is 7 - 1 = 6.
    select.Add(def->all.oid, Role::NotShown);
    query.OidColumn = int(select.Columns().size()) - 1;
    // The two layouts of a kind get separate keys, TABLE and SOURCE_TABLE for instance, so the
    // widths of one are not applied to the other, whose columns differ.
    query.ViewType = Request.TreeData ? query.KindWord : QStringLiteral("SOURCE_") + query.KindWord;
    query.Members.append({code, select.Columns()});
    query.SQL = MemberSQL(*def, select.Columns(), Request);
    query.Roles = select.Roles();
    query.Columns = Request.TreeData ? DetailedColumns(code) : GeneralColumns(code);
    return query;
}

// All three statements return the same six columns in the same order: last value, minimum,
// maximum, increment, cycle as YES or NO, and cache. The converter adds them by position. In the
// OwnRow form the name is quoted twice, as an identifier for FROM and, as a literal of that
// identifier, for the cast to regclass.
QString SequenceValuesSQL(int DBVer, const QString &Schema, const QString &Name, bool OwnRow)
{
    if (ServerHas(TServerFeature::SequenceCatalog, DBVer)) {
        // Not through pg_sequences with OwnRow: the server reads every row of that view whole,
        // its last value under a lock it keeps until the transaction ends.
        if (OwnRow)
            return QStringLiteral("SELECT ") + SequenceRowLastValue(QStringLiteral("R"))
                + QStringLiteral(", P.seqmin, P.seqmax, P.seqincrement, CASE WHEN P.seqcycle THEN 'YES' ELSE 'NO' END"
                                 " CYCLED, P.seqcache FROM pg_sequence P, ")
                + QuoteCatalogName(Schema, Name) + QStringLiteral(" R WHERE P.seqrelid = ")
                + QuoteLiteral(QuoteCatalogName(Schema, Name)) + QStringLiteral("::regclass");
        return QStringLiteral("SELECT last_value, min_value, max_value, increment_by, CASE WHEN cycle THEN 'YES' ELSE 'NO' END"
                              " CYCLED, cache_size FROM pg_sequences where schemaname = ")
            + QuoteLiteral(Schema) + QStringLiteral(" and sequencename = ") + QuoteLiteral(Name);
    }
    // Without the catalog, the settings are columns of the sequence's own one-row relation, so the
    // sequence is read by its quoted name.
    return QStringLiteral("SELECT last_value, min_value, max_value, increment_by, CASE WHEN is_cycled THEN 'YES' ELSE 'NO' END"
                          " CYCLED, cache_value FROM ")
        + QuoteCatalogName(Schema, Name);
}

QString TypeTableSQL()
{
    // The columns come in the order TTypeTable::Add takes them: OID, name, schema. The LEFT JOIN
    // keeps a type whose schema row is not found, with a NULL schema.
    return QStringLiteral("SELECT TY.oid, TY.typname, NA.nspname FROM pg_type TY LEFT JOIN pg_namespace NA"
                          " ON TY.typnamespace = NA.oid ORDER BY TY.oid");
}
