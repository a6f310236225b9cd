// The catalog statements of the view and materialized-view editors.
#include "schemaobj/viewsql.h"

#include "connection/catalogtext.h"
#include "core/ktsub.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

using namespace Qt::StringLiterals;

namespace {

// Opens SQL with :SCHEMA and :NAME bound and calls Row for each row.
template <class Each>
void eachRow(TDBConnection &Connection, const QString &SQL, const QString &Schema, const QString &Name, Each Row)
{
    TDBQuery query(&Connection);
    query.SetSQL(SQL);
    query.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
    query.ParamByName(u"NAME"_s).SetAsString(Name);
    query.Open();
    for (; !query.Eof(); query.Next())
        Row(query);
    query.Close();
}

QString ownRelation()
{
    return u"(SELECT C.oid FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace "
           "WHERE NS.nspname = :SCHEMA AND C.relname = :NAME)"_s;
}

} // namespace

QString ViewDefinitionSQL()
{
    return u"SELECT definition FROM pg_views WHERE schemaname = :SCHEMA AND viewname = :NAME"_s;
}

QString ViewsAheadSQL()
{
    return u"SELECT C.relname::text, pg_get_viewdef(C.oid), obj_description(C.oid, 'pg_class'),"
           " array_to_string(C.reloptions, '\r\n'), "_s
           + OwnerColumns(u"C.relowner"_s)
           + u" FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace WHERE C.relkind = 'v'"
           " AND NS.nspname = :SCHEMA AND C.relname::text = ANY (CAST(:NAMES AS text[]))"_s;
}

QString ViewColumnsAheadSQL()
{
    return u"SELECT CL.relname::text, AT.attname, D.description FROM pg_class CL"
           " JOIN pg_namespace NS ON NS.oid = CL.relnamespace JOIN pg_attribute AT ON AT.attrelid = CL.oid"
           " LEFT JOIN pg_description D ON D.objoid = CL.oid AND D.classoid = 'pg_class'::regclass"
           " AND D.objsubid = AT.attnum WHERE CL.relkind = 'v' AND AT.attnum > 0 AND NOT AT.attisdropped AND NS.nspname = :SCHEMA"
           " AND CL.relname::text = ANY (CAST(:NAMES AS text[])) ORDER BY CL.oid, AT.attnum"_s;
}

QString ViewCommentSQL()
{
    return u"SELECT D.description FROM pg_class C LEFT JOIN pg_namespace NS ON C.relnamespace = NS.oid "
           "LEFT JOIN pg_description D ON C.oid = D.objoid AND D.classoid = 'pg_class'::regclass "
           "WHERE C.relkind IN ('v') AND D.objsubid = 0 "
           "AND NS.nspname = :SCHEMA AND C.relname = :NAME ORDER BY D.objsubid"_s;
}

QString ViewOptionsSQL()
{
    return u"SELECT array_to_string( C.reloptions , '\r\n' ) FROM pg_class C LEFT JOIN pg_namespace NS "
           "ON C.relnamespace = NS.oid WHERE C.relkind IN ('v') AND NS.nspname = :SCHEMA AND C.relname = :NAME "_s;
}

QString ViewColumnSQL(const QString &RelKind)
{
    return u"SELECT AT.attname, format_type(AT.atttypid, null), format_type(AT.atttypid, AT.atttypmod), "
           "AU.rolname, AT.atttypmod, CASE WHEN AT.attnotnull = 'YES' THEN '1' ELSE '' END AS attnotnull, "
           "NULL AS dft, D.description "
           "FROM pg_class CL LEFT JOIN pg_namespace NS ON NS.oid = CL.relnamespace "
           "LEFT JOIN pg_attribute AT ON AT.attrelid = CL.oid "
           "LEFT JOIN pg_type TY ON TY.oid = AT.atttypid "
           "LEFT JOIN pg_roles AU ON AU.oid = TY.typowner "
           "LEFT JOIN pg_description D ON D.objoid = CL.oid AND D.classoid = 'pg_class'::regclass "
           "AND D.objsubid = AT.attnum "
           "WHERE CL.relkind = '"_s
           + RelKind
           + u"' AND AT.attnum > 0 AND AT.attisdropped = False AND NS.nspname = :SCHEMA AND CL.relname = :NAME "
             "ORDER BY AT.attnum"_s;
}

QString MViewDefinitionSQL()
{
    return u"SELECT pg_get_viewdef(CL.oid), CL.relispopulated, TS.spcname, CL.reltoastrelid "
           "FROM pg_class CL LEFT JOIN pg_namespace NS ON NS.oid = CL.relnamespace "
           "LEFT JOIN pg_tablespace TS ON TS.oid = CL.reltablespace "
           "WHERE NS.nspname = :SCHEMA AND CL.relname = :NAME"_s;
}

QString MViewCommentSQL()
{
    return u"SELECT obj_description(C.oid, 'pg_class') FROM pg_class C LEFT JOIN pg_namespace NS "
           "ON C.relnamespace = NS.oid WHERE C.relkind IN ('m') AND NS.nspname = :SCHEMA AND C.relname = :NAME"_s;
}

QStringList MViewReplayLines(TDBConnection &Connection, const QString &Schema, const QString &Name,
                             const QString &Prefix)
{
    const QString target = Prefix + QuoteCatalogName(Name);
    QStringList lines;
    // The server's own text of each index: it names the relation schema-qualified, as it
    // was; the index keeps its comment.
    eachRow(Connection,
            u"SELECT pg_get_indexdef(I.indexrelid), quote_ident(IC.relname), obj_description(I.indexrelid, 'pg_class'), "
            "quote_ident(INS.nspname) FROM pg_index I JOIN pg_class IC ON IC.oid = I.indexrelid "
            "JOIN pg_namespace INS ON INS.oid = IC.relnamespace WHERE I.indrelid = "_s
                + ownRelation() + u" ORDER BY IC.relname"_s,
            Schema, Name, [&lines](TDBQuery &Q) {
                lines << Q.Fields(0)->AsString() << u";"_s;
                if (!Q.Fields(2)->IsNull())
                    lines << u"COMMENT ON INDEX "_s + Q.Fields(3)->AsString() + u"."_s + Q.Fields(1)->AsString()
                                 + u" IS "_s + QuoteLiteral(Q.Fields(2)->AsString())
                          << u";"_s;
            });
    // A relation whose privileges were never changed has no ACL: the default comes back
    // by itself. Otherwise the owner's own rights are given back as they were too.
    TCommentAndOwner owner;
    bool hasAcl = false;
    eachRow(Connection,
            u"SELECT "_s + OwnerColumns(u"C.relowner"_s) + u", C.relacl IS NOT NULL FROM pg_class C WHERE C.oid = "_s
                + ownRelation(),
            Schema, Name, [&](TDBQuery &Q) {
                owner = OwnerOf(Q, 0);
                hasAcl = Q.Fields(2)->AsBoolean();
            });
    // Made anew by someone else, it would belong to them.
    lines << CommentAndOwnerLines(u"MATERIALIZED VIEW"_s, target, owner);
    if (!hasAcl)
        return lines;
    lines << u"REVOKE ALL ON TABLE "_s + target + u" FROM PUBLIC"_s << u";"_s;
    lines << u"REVOKE ALL ON TABLE "_s + target + u" FROM "_s + QuoteCatalogName(owner.Owner) << u";"_s;
    eachRow(Connection,
            // In the ACL's own order, so that the replayed ACL reads as the old one.
            u"SELECT A.grantee = 0, coalesce(R.rolname, ''), A.is_grantable, "
            "string_agg(A.privilege_type, ', ' ORDER BY A.privilege_type) "
            "FROM pg_class C CROSS JOIN LATERAL aclexplode(C.relacl) WITH ORDINALITY A "
            "LEFT JOIN pg_roles R ON R.oid = A.grantee WHERE C.oid = "_s
                + ownRelation() + u" GROUP BY 1, 2, 3 ORDER BY min(A.ordinality), 3"_s,
            Schema, Name, [&](TDBQuery &Q) {
                const QString grantee = Q.Fields(0)->AsBoolean() ? u"PUBLIC"_s : QuoteCatalogName(Q.Fields(1)->AsString());
                lines << u"GRANT "_s + Q.Fields(3)->AsString() + u" ON TABLE "_s + target + u" TO "_s + grantee
                             + (Q.Fields(2)->AsBoolean() ? u" WITH GRANT OPTION"_s : QString())
                      << u";"_s;
            });
    return lines;
}

QStringList RelationWithClause(TDBConnection &Connection, const QString &Schema, const QString &Name)
{
    QStringList options;
    eachRow(Connection,
            u"SELECT O.prefix || O.option_name, O.option_value FROM pg_class C "
            "CROSS JOIN LATERAL (SELECT '' AS prefix, * FROM pg_options_to_table(C.reloptions) UNION ALL "
            "SELECT 'toast.', * FROM pg_options_to_table((SELECT T.reloptions FROM pg_class T WHERE T.oid = C.reltoastrelid))) O "
            "WHERE C.oid = "_s
                + ownRelation(),
            Schema, Name, [&options](TDBQuery &Q) {
                options << Q.Fields(0)->AsString() + u" = "_s + QuoteLiteral(Q.Fields(1)->AsString());
            });
    if (options.isEmpty())
        return {};
    return {u"WITH ("_s + options.join(u", "_s) + u")"_s};
}

QStringList RelationDependants(TDBConnection &Connection, const QString &Schema, const QString &Name)
{
    QStringList names;
    eachRow(Connection,
            u"SELECT DISTINCT DN.nspname || '.' || DC.relname FROM pg_depend D "
            "JOIN pg_rewrite RW ON RW.oid = D.objid JOIN pg_class DC ON DC.oid = RW.ev_class "
            "JOIN pg_namespace DN ON DN.oid = DC.relnamespace "
            "WHERE D.classid = 'pg_rewrite'::regclass AND D.refclassid = 'pg_class'::regclass "
            "AND D.refobjid = "_s
                + ownRelation() + u" AND DC.oid <> D.refobjid ORDER BY 1"_s,
            Schema, Name, [&names](TDBQuery &Q) { names << Q.Fields(0)->AsString(); });
    return names;
}
