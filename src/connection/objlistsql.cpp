// Object-list statements and column layouts per kind, query shape and server.
#include "connection/objlistsql.h"

#include "core/ktcatalog.h"
#include "core/ktsub.h"

namespace {

// Placeholders of the SELECT lists: the kind word (as a literal) and the logon database.
const QString KindMark = QStringLiteral("%K");
const QString DBMark = QStringLiteral("%DB");

// The argument type OIDs and the argument modes of a routine, one per line.
const QString Args = QStringLiteral("CASE WHEN Prc.proallargtypes IS NULL THEN array_to_string(Prc.proargtypes, '\r\n')"
                                    " ELSE array_to_string(Prc.proallargtypes, '\r\n') END");
const QString Modes = QStringLiteral("CASE WHEN Prc.proargmodes IS NULL THEN ''"
                                     " ELSE array_to_string(Prc.proargmodes, '\r\n') END");

QString Flags(const char *column)
{
    return QStringLiteral("CASE TblInf.%1 WHEN 'TRUE' THEN '○' ELSE '－' END").arg(QLatin1String(column));
}

QStringList Nulls(int count)
{
    return QStringList(count, QStringLiteral("NULL"));
}

// One member of the all-kinds query: what a kind puts at the positions that differ.
struct AllKindsColumns {
    QString oid;        // 4
    QString table;      // 5 and 13
    bool routine;       // 6, 7 and 14
    QString comment;    // 9
    QString oid10;      // 10
    QString typeKind;   // 11 and 15
};

struct KindDef {
    TObjType code;
    const char *word;
    const char *schemaColumn;
    const char *nameColumn;
    QStringList detailed;    // SELECT list of the detailed query
    QStringList general;     // SELECT list of the general query
    AllKindsColumns all;
};

const QString Null = QStringLiteral("NULL");

QStringList RoutineDetailed()
{
    return QStringList{KindMark, QStringLiteral("Prc.proname"), QStringLiteral("Nms.nspname"), KindMark,
                       QStringLiteral("Prc.oid"), Args, QStringLiteral("Typ.typname"),
                       QStringLiteral("TblRol.rolname"), QStringLiteral("obj_description(Prc.oid, 'pg_proc')"), Null,
                       QStringLiteral("Prc.oid")}
        + Nulls(3) + QStringList{Modes};
}

QStringList RoutineGeneral()
{
    return QStringList{KindMark, QStringLiteral("Prc.proname"), QStringLiteral("Nms.nspname"), KindMark, Args,
                       QStringLiteral("Typ.typname"), QStringLiteral("TblRol.rolname"),
                       QStringLiteral("obj_description(Prc.oid, 'pg_proc')"), Null, Null,
                       QStringLiteral("Prc.oid")}
        + Nulls(3) + QStringList{Modes};
}

QStringList RelationDetailed()
{
    return {KindMark, QStringLiteral("TblInf.relname"), QStringLiteral("TblNsp.nspname"), KindMark,
            QStringLiteral("TblInf.oid"), QStringLiteral("TblRol.rolname"),
            QStringLiteral("obj_description(TblInf.oid, 'pg_class')")};
}

QStringList RelationGeneral()
{
    return {KindMark, QStringLiteral("TblInf.relname"), QStringLiteral("TblNsp.nspname"), KindMark,
            QStringLiteral("TblRol.rolname"), QStringLiteral("obj_description(TblInf.oid, 'pg_class')")};
}

AllKindsColumns RelationAll(const char *alias)
{
    const QString a = QLatin1String(alias);
    return {a + QStringLiteral(".oid"), Null, false,
            QStringLiteral("obj_description(%1.oid, 'pg_class')").arg(a), QStringLiteral("0"), Null};
}

AllKindsColumns RoutineAll()
{
    return {QStringLiteral("Prc.oid"), Null, true, QStringLiteral("obj_description(Prc.oid, 'pg_proc')"),
            QStringLiteral("Prc.oid"), Null};
}

const QList<KindDef> &KindDefs()
{
    static const QList<KindDef> defs = [] {
        QList<KindDef> d;
        d.append({otTable, "TABLE", "TblNsp.nspname", "TblInf.relname",
                  {KindMark, QStringLiteral("TblInf.relname"), QStringLiteral("TblNsp.nspname"), KindMark,
                   QStringLiteral("TblInf.oid"),
                   QStringLiteral("COALESCE(TblSpe.spcname, (SELECT TblSpe.spcname FROM pg_database D"
                                  " LEFT JOIN pg_tablespace TblSpe ON D.dattablespace = TblSpe.oid"
                                  " WHERE D.datname = %DB))"),
                   QStringLiteral("CAST(TblInf.relpages AS NUMERIC) * CAST(8192 AS NUMERIC)"),
                   Flags("relhasindex"), Flags("relhastriggers"), Flags("relhasrules"), Flags("relhassubclass"),
                   QStringLiteral("TblRol.rolname"), QStringLiteral("obj_description(TblInf.oid, 'pg_class')")},
                  RelationGeneral(), RelationAll("TblInf")});
        d.append({otIndex, "INDEX", "N.nspname", "C.relname",
                  {KindMark, QStringLiteral("C.relname"), QStringLiteral("N.nspname"), KindMark, QStringLiteral("C.oid"),
                   QStringLiteral("COALESCE(T.spcname, (SELECT T.spcname FROM pg_database D"
                                  " LEFT JOIN pg_tablespace T ON D.dattablespace = T.oid"
                                  " WHERE D.datname = %DB))"),
                   QStringLiteral("CAST(C.relpages AS NUMERIC) * CAST(8192 AS NUMERIC)"),
                   QStringLiteral("C2.relname"), QStringLiteral("N2.nspname"), QStringLiteral("TblRol.rolname"),
                   QStringLiteral("D.description")},
                  {KindMark, QStringLiteral("C.relname"), QStringLiteral("N.nspname"), KindMark,
                   QStringLiteral("TblRol.rolname"), QStringLiteral("D.description")},
                  RelationAll("C")});
        d.append({otView, "VIEW", "TblNsp.nspname", "TblInf.relname", RelationDetailed(), RelationGeneral(),
                  RelationAll("TblInf")});
        d.append({otProcedure, "PROCEDURE", "Nms.nspname", "Prc.proname", RoutineDetailed(), RoutineGeneral(),
                  RoutineAll()});
        d.append({otFunction, "FUNCTION", "Nms.nspname", "Prc.proname", RoutineDetailed(), RoutineGeneral(),
                  RoutineAll()});
        d.append({otPackage, "PACKAGE", "Nms.nspname", "pac.pkgname",
                  {KindMark, QStringLiteral("pac.pkgname"), QStringLiteral("Nms.nspname"), KindMark,
                   QStringLiteral("pac.oid::int8"), QStringLiteral("TblRol.rolname"),
                   QStringLiteral("obj_description(pac.oid, 'pg_namespace')")},
                  {KindMark, QStringLiteral("pac.pkgname"), QStringLiteral("Nms.nspname"), KindMark,
                   QStringLiteral("TblRol.rolname"), QStringLiteral("obj_description(pac.oid, 'pg_namespace')")},
                  {QStringLiteral("pac.oid::int8"), Null, false,
                   QStringLiteral("obj_description(pac.oid, 'pg_namespace')"), QStringLiteral("pac.oid::int8"), Null}});
        d.append({otType, "TYPE", "N.nspname", "T.typname",
                  QStringList{KindMark, QStringLiteral("T.typname"), QStringLiteral("N.nspname"), KindMark,
                              QStringLiteral("T.oid"), QStringLiteral("T.typtype"), QStringLiteral("TblRol.rolname"),
                              QStringLiteral("obj_description(T.oid, 'pg_type')"), Null, Null, QStringLiteral("T.oid")}
                      + Nulls(4) + QStringList{QStringLiteral("T.typtype")},
                  QStringList{KindMark, QStringLiteral("T.typname"), QStringLiteral("N.nspname"), KindMark,
                              QStringLiteral("TblRol.rolname"), QStringLiteral("obj_description(T.oid, 'pg_type')")}
                      + Nulls(4) + QStringList{QStringLiteral("T.oid")} + Nulls(4)
                      + QStringList{QStringLiteral("T.typtype")},
                  // As text: the members before it have NULL there, which the server
                  // takes for text, and "char" does not match text in a UNION.
                  {QStringLiteral("T.oid"), Null, false, QStringLiteral("obj_description(T.oid, 'pg_type')"),
                   QStringLiteral("T.oid"), QStringLiteral("T.typtype::text")}});
        d.append({otTrigger, "TRIGGER", "Nms.nspname", "TrgInf.tgname",
                  {KindMark, QStringLiteral("TrgInf.tgname"), QStringLiteral("Nms.nspname"), KindMark,
                   QStringLiteral("TrgInf.oid"), QStringLiteral("TblInf.relname"), QStringLiteral("Nms.nspname"),
                   QStringLiteral("pg_get_triggerdef(TrgInf.oid, True)"),
                   QStringLiteral("pg_get_triggerdef(TrgInf.oid, True)"), QStringLiteral("FncNms.nspname"),
                   QStringLiteral("FncInf.proname"), QStringLiteral("TblRol.rolname"),
                   QStringLiteral("TrgCom.description"), QStringLiteral("TblInf.relname")},
                  QStringList{KindMark, QStringLiteral("TrgInf.tgname"), QStringLiteral("Nms.nspname"), KindMark,
                              QStringLiteral("TblInf.relname"), QStringLiteral("TblRol.rolname"),
                              QStringLiteral("TrgCom.description")}
                      + Nulls(6) + QStringList{QStringLiteral("TblInf.relname")},
                  {QStringLiteral("TrgInf.oid"), QStringLiteral("TblInf.relname"), false,
                   QStringLiteral("obj_description(TrgInf.oid, 'pg_trigger')"), QStringLiteral("0"), Null}});
        d.append({otSequence, "SEQUENCE", "N.nspname", "C.relname",
                  QStringList{KindMark, QStringLiteral("C.relname"), QStringLiteral("N.nspname"), KindMark,
                              QStringLiteral("C.oid")}
                      + QStringList(6, QStringLiteral("''"))
                      + QStringList{QStringLiteral("TblRol.rolname"), QStringLiteral("obj_description(C.oid, 'pg_class')")},
                  {KindMark, QStringLiteral("C.relname"), QStringLiteral("N.nspname"), KindMark,
                   QStringLiteral("TblRol.rolname"), QStringLiteral("obj_description(C.oid, 'pg_class')")},
                  RelationAll("C")});
        d.append({otSynonym, "SYNONYM", "Nms.nspname", "Syn.synname",
                  {KindMark, QStringLiteral("Syn.synname"), QStringLiteral("Nms.nspname"), KindMark,
                   QStringLiteral("Syn.oid"), QStringLiteral("Syn.synobjname"), QStringLiteral("Syn.synobjschema"),
                   QStringLiteral("Syn.synlink"), QStringLiteral("TblRol.rolname"),
                   QStringLiteral("obj_description(Syn.oid, 'pg_class')")},
                  {KindMark, QStringLiteral("Syn.synname"), QStringLiteral("Nms.nspname"), KindMark,
                   QStringLiteral("Syn.synobjname"), QStringLiteral("TblRol.rolname"),
                   QStringLiteral("obj_description(Syn.oid, 'pg_class')")},
                  {QStringLiteral("Syn.oid"), QStringLiteral("Syn.synobjname"), false,
                   QStringLiteral("obj_description(Syn.oid, 'pg_class')"), QStringLiteral("0"), Null}});
        d.append({otMView, "MATERIALIZED VIEW", "TblNsp.nspname", "TblInf.relname", RelationDetailed(),
                  RelationGeneral(), RelationAll("TblInf")});
        d.append({otConstraint, "CONSTRAINT", "ConNsp.nspname", "ConInf.conname",
                  QStringList{KindMark, QStringLiteral("ConInf.conname"), QStringLiteral("ConNsp.nspname"), KindMark,
                              QStringLiteral("ConInf.oid"), QStringLiteral("UPPER(ConInf.contype)"),
                              QStringLiteral("TblInf.relname"), QStringLiteral("TblNsp.nspname"),
                              QStringLiteral("TblRol.rolname"),
                              QStringLiteral("obj_description(ConInf.oid, 'pg_constraint')")}
                      + Nulls(3)
                      + QStringList{QStringLiteral("TblInf.relname"),
                                    QStringLiteral("obj_description(ConInf.oid, 'pg_constraint')")},
                  QStringList{KindMark, QStringLiteral("ConInf.conname"), QStringLiteral("ConNsp.nspname"), KindMark,
                              QStringLiteral("UPPER(ConInf.contype)"), QStringLiteral("TblInf.relname"),
                              QStringLiteral("TblRol.rolname"),
                              QStringLiteral("obj_description(ConInf.oid, 'pg_constraint')")}
                      + Nulls(5) + QStringList{QStringLiteral("TblInf.relname")},
                  {QStringLiteral("ConInf.oid"), QStringLiteral("TblInf.relname"), false,
                   QStringLiteral("obj_description(ConInf.oid, 'pg_constraint')"), QStringLiteral("0"), Null}});
        d.append({otRule, "RULE", "ns.nspname", "r.rulename",
                  {KindMark, QStringLiteral("r.rulename"), QStringLiteral("ns.nspname"), KindMark, QStringLiteral("r.oid"),
                   QStringLiteral("c.relname"), QStringLiteral("ns.nspname"),
                   QStringLiteral("CASE ev_type WHEN '1' THEN 'SELECT' WHEN '2' THEN 'UPDATE' WHEN '3' THEN 'INSERT'"
                                  " WHEN '4' THEN 'DELETE' ELSE '(Unknown)' END"),
                   QStringLiteral("CASE is_instead WHEN true THEN 'INSTEAD' ELSE 'ALSO' END"),
                   QStringLiteral("CASE ev_enabled WHEN 'O' THEN 'Origin' WHEN 'D' THEN 'Disable' WHEN 'R' THEN 'Replica'"
                                  " WHEN 'A' THEN 'Always' ELSE '(Unknown)' END"),
                   QStringLiteral("TblRol.rolname"), QStringLiteral("cm.description"), Null, QStringLiteral("c.relname")},
                  QStringList{KindMark, QStringLiteral("r.rulename"), QStringLiteral("ns.nspname"), KindMark,
                              QStringLiteral("c.relname"), QStringLiteral("TblRol.rolname"),
                              QStringLiteral("cm.description")}
                      + Nulls(6) + QStringList{QStringLiteral("c.relname")},
                  {QStringLiteral("r.oid"), QStringLiteral("c.relname"), false,
                   QStringLiteral("obj_description(r.oid, 'pg_rewrite')"), QStringLiteral("0"), Null}});
        d.append({otAggregate, "AGGREGATE", "Nms.nspname", "Prc.proname", RoutineDetailed(), RoutineGeneral(),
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

// The all-kinds member of a kind: sixteen positions under fixed names.
QStringList AllKindsSelect(const KindDef &def)
{
    const AllKindsColumns &a = def.all;
    const QString schema = QLatin1String(def.schemaColumn);
    const QStringList values{KindMark, QLatin1String(def.nameColumn), schema, KindMark, a.oid, a.table,
                             a.routine ? Args : Null, a.routine ? QStringLiteral("Typ.typname") : Null,
                             QStringLiteral("TblRol.rolname"), a.comment, a.oid10, a.typeKind, Null, a.table,
                             a.routine ? Modes : Null, a.typeKind};
    static const char *const aliases[] = {"OBJECT_TYPE", "OBJECT_NAME", "OBJECT_SCHEMA", "OBJECT_TYPE",
                                          "OBJECT_OID", "TABLE_NAME", "ARGUMENT", "RETURN_VALUE", "OWNER",
                                          "COMMENTS", "OBJECT_OID", "TYPE_KIND", "DUMMY_COL1", "ARG_TBLNAME",
                                          "DEL_ARGUMENT", "TYPE_KIND"};
    QStringList columns;
    for (qsizetype i = 0; i < values.size(); ++i)
        columns << values[i] + QStringLiteral(" AS ") + QLatin1String(aliases[i]);
    return columns;
}

// SELECT list + the kind's catalog + its schema and name conditions.
QString MemberSQL(const KindDef &def, const QStringList &select, const TObjectListRequest &request)
{
    QString from;
    QString where;
    // Before prokind (11) only protype tells Advanced Server procedures from functions;
    // without it every function would be listed as a procedure too.
    const bool edb = request.PostgresPlus
        && (def.code == otFunction || (def.code == otProcedure && request.DBVer < 110000));
    GetCatalogFromWhere(def.code, from, where, request.DBVer, edb);
    // The triggers the server makes for foreign keys (and, on 11 and 12, its copies on
    // partitions) are no objects of the user's: they cannot be altered or dropped.
    if (def.code == otTrigger && request.DBVer >= 90000 && where.trimmed().isEmpty())
        where = QStringLiteral(" WHERE  NOT TrgInf.tgisinternal");

    const QString filter = SchemaFilterText(request);
    const bool hasWhere = !where.trimmed().isEmpty();
    QString condition;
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
        + LikePattern(request.NamePattern);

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

TObjType ObjectListKindOf(const QString &Word)
{
    for (const KindDef &def : KindDefs())
        if (Word == QLatin1String(def.word))
            return def.code;
    return otUnknown;
}

QList<TObjType> AllKindsMembers(int DBVer, bool PostgresPlus)
{
    QList<TObjType> kinds{otTable, otIndex, otView, otFunction};
    if (PostgresPlus || DBVer > 109999)
        kinds << otProcedure;
    if (PostgresPlus)
        kinds << otPackage;
    kinds << otType << otTrigger << otRule << otSequence;
    if (PostgresPlus)
        kinds << otSynonym;
    kinds << otConstraint;
    if (DBVer > 90299)
        kinds << otMView;
    if (DBVer > 90399)
        kinds << otAggregate;
    return kinds;
}

QString SchemaFilterText(const TObjectListRequest &Request)
{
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

TObjectListQuery BuildObjectListQuery(const TObjectListRequest &Request)
{
    TObjectListQuery query;
    const TObjType code = ObjectListKindOf(Request.Kind);
    const KindDef *def = FindKind(code);
    if (!def) {
        query.Form = TObjectListForm::AllKinds;
        query.KindWord = QStringLiteral("%");
        query.ViewType = GeneralViewType;
        QStringList members;
        for (TObjType member : AllKindsMembers(Request.DBVer, Request.PostgresPlus)) {
            const KindDef &memberDef = *FindKind(member);
            members << MemberSQL(memberDef, AllKindsSelect(memberDef), Request);
        }
        query.SQL = members.join(QStringLiteral("\r\nUNION ALL\r\n"));
        query.Columns = AllKindsColumns(Request.TreeData);
        return query;
    }
    query.Kind = code;
    query.KindWord = QLatin1String(def->word);
    if (Request.TreeData) {
        query.Form = TObjectListForm::Detailed;
        query.ViewType = query.KindWord;
        query.SQL = MemberSQL(*def, def->detailed, Request);
        query.Columns = DetailedColumns(code);
    } else {
        query.Form = TObjectListForm::General;
        query.ViewType = GeneralViewType;
        query.SQL = MemberSQL(*def, def->general, Request);
        query.Columns = GeneralColumns(code);
    }
    return query;
}

int ArgumentPosition(TObjectListForm Form)
{
    switch (Form) {
    case TObjectListForm::General: return 4;
    case TObjectListForm::Detailed: return 5;
    case TObjectListForm::AllKinds: break;
    }
    return 6;
}

QString SequenceValuesSQL(int DBVer, const QString &Schema, const QString &Name)
{
    if (DBVer >= 100000)
        return QStringLiteral("SELECT last_value, min_value, max_value, increment_by, CASE WHEN cycle THEN 'YES' ELSE 'NO' END"
                              " CYCLED, cache_size FROM pg_sequences where schemaname = ")
            + QuoteLiteral(Schema) + QStringLiteral(" and sequencename = ") + QuoteLiteral(Name);
    return QStringLiteral("SELECT last_value, min_value, max_value, increment_by, CASE WHEN is_cycled THEN 'YES' ELSE 'NO' END"
                          " CYCLED, cache_value FROM ")
        + QuoteIdent(Schema) + QLatin1Char('.') + QuoteIdent(Name);
}

QString TypeTableSQL()
{
    return QStringLiteral("SELECT TY.oid, TY.typname, NA.nspname FROM pg_type TY LEFT JOIN pg_namespace NA"
                          " ON TY.typnamespace = NA.oid ORDER BY TY.oid");
}
