// The catalog statements of the view and materialized-view editors.
#include "schemaobj/viewsql.h"

#include "connection/carried.h"
#include "connection/catalogtext.h"
#include "core/ktsub.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/tablecatalog.h"

using namespace Qt::StringLiterals;

namespace {

// Opens SQL with :SCHEMA and :NAME (or the parameter NameParam) bound and calls Row for
// each row.
template <class Each>
void eachRow(TDBConnection &Connection, const QString &SQL, const QString &Schema, const QString &Name, Each Row,
             const QString &NameParam = u"NAME"_s)
{
    // The query lives for this one call, and Row sees it standing on the current row. Row must
    // take its values out at once, because Next moves the same object on.
    TDBQuery query(&Connection);
    query.SetReadOnly(true);
    query.SetSQL(SQL);
    query.ParamByName(u"SCHEMA"_s).SetAsString(Schema);
    // Name is either one relation name or, when NameParam is NAMES, the text of an array such as
    // {a,b} that the statement casts to text[].
    query.ParamByName(NameParam).SetAsString(Name);
    query.Open();
    for (; !query.Eof(); query.Next())
        Row(query);
    // Closed before returning, so callers can run the next statement on the same connection.
    query.Close();
}

QString ownRelation()
{
    // A scalar subquery for use after "=". Names are unique within a schema, so it yields at most
    // one oid; for an unknown relation it yields NULL and the comparison matches no row. The
    // statement around it gets the parameters :SCHEMA and :NAME through it.
    return u"(SELECT C.oid FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace "
           "WHERE NS.nspname = :SCHEMA AND C.relname = :NAME)"_s;
}

// Whether the view of the pg_class row C reads itself: its rule's query reads a column of
// the view, which the server records as a normal dependency of the rule on that column.
// Before 16 every view's rule holds the view itself as OLD and NEW, a dependency on the
// whole view: there only a column read tells.
QString readsItself()
{
    // The statement around this must have pg_class under the alias C. The deptype 'n' leaves out
    // the internal dependency by which a view's rule belongs to its view; without that test it
    // could pass for a read.
    return u"EXISTS (SELECT FROM pg_rewrite R JOIN pg_depend D ON D.classid = 'pg_rewrite'::regclass "
           "AND D.objid = R.oid WHERE R.ev_class = C.oid AND D.refclassid = 'pg_class'::regclass "
           "AND D.refobjid = C.oid AND D.deptype = 'n' "
           "AND (D.refobjsubid > 0 OR current_setting('server_version_num')::int >= 160000))"_s;
}

} // namespace

QString ViewDefinitionSQL()
{
    // The second column tells whether the view reads itself. The view pg_views has no oid, so the
    // pg_class row is found again by schema and name.
    return u"SELECT V.definition, (SELECT "_s + readsItself()
           + u" FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace WHERE NS.nspname = V.schemaname "
             "AND C.relname = V.viewname) FROM pg_views V WHERE V.schemaname = :SCHEMA AND V.viewname = :NAME"_s;
}

QString ViewsAheadSQL()
{
    // The options are joined by CR LF, the separator that ReadViewOptions splits at. The doubled
    // backslashes are for C++: the server gets \r\n inside an E'' literal and turns it into the
    // two characters.
    return u"SELECT C.relname::text, pg_get_viewdef(C.oid), obj_description(C.oid, 'pg_class'),"
           " array_to_string(C.reloptions, E'\\r\\n'), "_s
           + OwnerColumns(u"C.relowner"_s) + u", "_s + readsItself()
           + u" FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace WHERE C.relkind = 'v'"
           " AND NS.nspname = :SCHEMA AND C.relname::text = ANY (CAST(:NAMES AS text[]))"_s;
}

QString ViewColumnsAheadSQL(const QString &RelKind)
{
    // RelKind is spliced in as text and must be a relkind letter such as v or m. The LEFT JOINs
    // keep columns that have no default or comment, attnum > 0 leaves out system columns, and the
    // order keeps the columns of one relation together and in their own sequence.
    return u"SELECT CL.relname::text, AT.attname, D.description, pg_get_expr(AD.adbin, AD.adrelid) FROM pg_class CL"
           " JOIN pg_namespace NS ON NS.oid = CL.relnamespace JOIN pg_attribute AT ON AT.attrelid = CL.oid"
           " LEFT JOIN pg_attrdef AD ON AD.adrelid = CL.oid AND AD.adnum = AT.attnum"
           " LEFT JOIN pg_description D ON D.objoid = CL.oid AND D.classoid = 'pg_class'::regclass"
           " AND D.objsubid = AT.attnum WHERE CL.relkind = '"_s
           + RelKind
           + u"' AND AT.attnum > 0 AND NOT AT.attisdropped AND NS.nspname = :SCHEMA"
           " AND CL.relname::text = ANY (CAST(:NAMES AS text[])) ORDER BY CL.oid, AT.attnum"_s;
}

QString ViewCommentSQL()
{
    // The objsubid 0 is the comment on the view itself, not on a column. Since this is tested in
    // WHERE, a view without a comment gives no row at all, unlike MViewCommentSQL, which gives a
    // row with NULL.
    return u"SELECT D.description FROM pg_class C LEFT JOIN pg_namespace NS ON C.relnamespace = NS.oid "
           "LEFT JOIN pg_description D ON C.oid = D.objoid AND D.classoid = 'pg_class'::regclass "
           "WHERE C.relkind IN ('v') AND D.objsubid = 0 "
           "AND NS.nspname = :SCHEMA AND C.relname = :NAME ORDER BY D.objsubid"_s;
}

QString ViewOptionsSQL()
{
    // A view without options still gives a row, and its value is NULL.
    return u"SELECT array_to_string( C.reloptions , E'\\r\\n' ) FROM pg_class C LEFT JOIN pg_namespace NS "
           "ON C.relnamespace = NS.oid WHERE C.relkind IN ('v') AND NS.nspname = :SCHEMA AND C.relname = :NAME "_s;
}

QString ViewColumnSQL(const QString &RelKind)
{
    // The type is read twice: with a null modifier for the plain name and with atttypmod for the
    // full one, for example "character varying" and "character varying(20)". ViewColumnTypeCells
    // takes both, with the modifier itself. The literal 'YES' is read as boolean true, so the CASE
    // tests the flag; AU.rolname is the owner of the column's type, not of the view.
    return u"SELECT AT.attname, format_type(AT.atttypid, null), format_type(AT.atttypid, AT.atttypmod), "
           "AU.rolname, AT.atttypmod, CASE WHEN AT.attnotnull = 'YES' THEN '1' ELSE '' END AS attnotnull, "
           "pg_get_expr(AD.adbin, AD.adrelid) AS dft, D.description "
           "FROM pg_class CL LEFT JOIN pg_namespace NS ON NS.oid = CL.relnamespace "
           "LEFT JOIN pg_attribute AT ON AT.attrelid = CL.oid "
           "LEFT JOIN pg_attrdef AD ON AD.adrelid = CL.oid AND AD.adnum = AT.attnum "
           "LEFT JOIN pg_type TY ON TY.oid = AT.atttypid "
           "LEFT JOIN pg_roles AU ON AU.oid = TY.typowner "
           "LEFT JOIN pg_description D ON D.objoid = CL.oid AND D.classoid = 'pg_class'::regclass "
           "AND D.objsubid = AT.attnum "
           "WHERE CL.relkind = '"_s
           + RelKind
           + u"' AND AT.attnum > 0 AND AT.attisdropped = False AND NS.nspname = :SCHEMA AND CL.relname = :NAME "
             "ORDER BY AT.attnum"_s;
}

QList<TViewStandInColumn> ReadViewStandInColumns(TDBConnection &Connection, const QString &Schema, const QString &Name)
{
    QList<TViewStandInColumn> columns;
    eachRow(Connection,
            u"SELECT A.attname, format_type(A.atttypid, A.atttypmod), CN.nspname, CO.collname FROM pg_attribute A "
            "JOIN pg_type T ON T.oid = A.atttypid LEFT JOIN pg_collation CO ON CO.oid = A.attcollation "
            "AND A.attcollation <> T.typcollation LEFT JOIN pg_namespace CN ON CN.oid = CO.collnamespace "
            "WHERE A.attrelid = "_s + ownRelation()
                + u" AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"_s,
            Schema, Name, [&columns](TDBQuery &Q) {
                columns.append({Q.Fields(0)->AsString(), Q.Fields(1)->AsString(), Q.Fields(2)->AsString(),
                                Q.Fields(3)->AsString()});
            });
    return columns;
}

QString MViewDefinitionSQL()
{
    // The value of reltablespace is 0 for the database's default tablespace, which has no match in
    // pg_tablespace, so the LEFT JOIN gives a NULL name there instead of losing the row.
    return u"SELECT pg_get_viewdef(CL.oid), CL.relispopulated, TS.spcname, CL.reltoastrelid "
           "FROM pg_class CL LEFT JOIN pg_namespace NS ON NS.oid = CL.relnamespace "
           "LEFT JOIN pg_tablespace TS ON TS.oid = CL.reltablespace "
           "WHERE NS.nspname = :SCHEMA AND CL.relname = :NAME"_s;
}

QString MViewCommentSQL()
{
    // The function is called in the select list, so an existing view gives one row even when it
    // has no comment.
    return u"SELECT obj_description(C.oid, 'pg_class') FROM pg_class C LEFT JOIN pg_namespace NS "
           "ON C.relnamespace = NS.oid WHERE C.relkind IN ('m') AND NS.nspname = :SCHEMA AND C.relname = :NAME"_s;
}

namespace {

// The materialized views :NAMES of :SCHEMA, as the FROM and WHERE of each read.
// Joins: what a detail statement joins to each view C, before the filter.
QString aheadViews(const QString &Joins = QString())
{
    // The text ends inside the WHERE clause, so a caller can add another condition with AND, or go
    // on with GROUP BY or ORDER BY.
    return u" FROM pg_class C JOIN pg_namespace NS ON NS.oid = C.relnamespace"_s + Joins
           + u" WHERE C.relkind = 'm' AND NS.nspname = :SCHEMA AND C.relname::text = ANY (CAST(:NAMES AS text[]))"_s;
}

} // namespace

QHash<QString, TMViewFacts> ReadMViews(TDBConnection &Connection, const QString &Schema, const QString &Names)
{
    // One statement reads the main facts of all named views. The detail statements below then cost
    // one round trip each for the whole set, not one for each view.
    QHash<QString, TMViewFacts> found;
    // These three become true when at least one view has options, an ACL or column settings; a
    // detail statement that would find nothing is not sent.
    bool options = false;
    bool acl = false;
    bool settings = false;
    // What a column may have of its own: compression (from 14), storage, options.
    const bool compression = ServerHas(TServerFeature::ColumnCompression, Connection.ServerVersion());
    // The same condition serves the EXISTS test of the main statement and the filter of the detail
    // statement, so the two agree on what a column's own setting is. Both must name pg_attribute A
    // and pg_type T. The column attcompression may be named only where the server has it, or the
    // statement would fail.
    const QString ownSettings = (compression ? u"(A.attcompression <> '' OR "_s : u"("_s)
                                + u"A.attstorage <> T.typstorage OR "_s + SettableColumnOptionsCondition(u"A.attoptions"_s)
                                + u')';
    // The reads below go by position: 0 to 4 are name, definition, populated, tablespace and
    // comment, 5 and 6 the owner, 7 to 9 the three flags, and the carried columns start at 10. A
    // column added in between shifts all that follow.
    eachRow(Connection,
            u"SELECT C.relname::text, pg_get_viewdef(C.oid), C.relispopulated, "
            "(SELECT TS.spcname FROM pg_tablespace TS WHERE TS.oid = C.reltablespace), "
            "obj_description(C.oid, 'pg_class'), "_s
                + OwnerColumns(u"C.relowner"_s)
                + u", C.relacl IS NOT NULL, C.reloptions IS NOT NULL OR EXISTS (SELECT FROM pg_class T "
                  "WHERE T.oid = C.reltoastrelid AND T.reloptions IS NOT NULL), EXISTS (SELECT FROM pg_attribute A "
                  "JOIN pg_type T ON T.oid = A.atttypid WHERE A.attrelid = C.oid AND A.attnum > 0 "
                  "AND NOT A.attisdropped AND "_s
                + ownSettings + u"), "_s + CarriedRelationColumns(u"C"_s, Connection.ServerVersion()) + u", "_s
                + CarriedStatisticsColumn(u"C.oid"_s, false) + u", "_s
                + CarriedExtensionDependencesColumn(u"'pg_catalog.pg_class'::regclass"_s, u"C.oid"_s) + aheadViews(),
            Schema, Names, [&](TDBQuery &Q) {
                // Built afresh for each row, so nothing of one view runs over into the next.
                TMViewFacts facts;
                facts.Definition = Q.Fields(1)->AsString();
                facts.Populated = Q.Fields(2)->AsBoolean();
                facts.Tablespace = Q.Fields(3)->AsString();
                facts.Comment = Q.Fields(4)->AsString();
                facts.Owner = OwnerOf(Q, 5);
                facts.HasAcl = Q.Fields(7)->AsBoolean();
                // The view keeps its own HasAcl, while acl gathers it over all rows to decide on
                // the detail statement.
                acl = acl || facts.HasAcl;
                options = options || Q.Fields(8)->AsBoolean();
                settings = settings || Q.Fields(9)->AsBoolean();
                facts.Carried.Found = true;
                CarriedRelationAt(Q, 10, facts.Carried);
                // The extension dependences stand right behind the carried relation columns, and
                // the statistics column counts as one of those.
                facts.Carried.ExtensionDependences =
                    CarriedExtensionDependencesAt(Q, 10 + CarriedRelationColumnCount);
                found.insert(Q.Fields(0)->AsString(), facts);
            },
            u"NAMES"_s);
    // With no view found the detail statements would have no entry to fill.
    if (found.isEmpty())
        return found;
    // Each row of a detail statement, given to the entry of its view.
    const auto read = [&](const QString &SQL, const auto &Row) {
        eachRow(
            Connection, SQL, Schema, Names,
            [&](TDBQuery &Q) {
                // Each detail statement has the view's name as column 0. A row whose view is not
                // in found, for example one made after the main statement ran, is passed over.
                const auto facts = found.find(Q.Fields(0)->AsString());
                if (facts != found.end())
                    Row(Q, *facts);
            },
            u"NAMES"_s);
    };
    read(ViewColumnsAheadSQL(u"m"_s), [](TDBQuery &Q, TMViewFacts &Facts) {
        const QString comment = Q.Fields(2)->AsString();
        // The comment goes in as both the current and the saved value, so the column counts as
        // unchanged for MViewChangeLines.
        Facts.Columns.append({Q.Fields(1)->AsString(), comment, comment});
    });
    // The server's own text of each index: it names the relation schema-qualified, as it
    // was; the index keeps its comment.
    // An index's statistics are read where a relation's are, after two columns it has none of.
    read(u"SELECT C.relname::text, pg_get_indexdef(I.indexrelid), quote_ident(IC.relname), "
         "obj_description(I.indexrelid, 'pg_class'), quote_ident(INS.nspname), NULL, NULL, "_s
             + CarriedStatisticsColumn(u"I.indexrelid"_s, true) + u", "_s
             + CarriedExtensionDependencesColumn(u"'pg_catalog.pg_class'::regclass"_s, u"I.indexrelid"_s)
             + u", IC.relname::text"_s
             + aheadViews(u" JOIN pg_index I ON I.indrelid = C.oid JOIN pg_class IC ON IC.oid = I.indexrelid"
                          " JOIN pg_namespace INS ON INS.oid = IC.relnamespace"_s)
             + u" ORDER BY C.oid, IC.relname"_s,
         [](TDBQuery &Q, TMViewFacts &Facts) {
             // The columns are 1 definition, 2 quoted name, 3 comment, 4 quoted schema, 5 and 6
             // the two NULLs, 7 statistics, 8 extension dependences and 9 the exact name. The
             // offsets below give these places with a CarriedRelationColumnCount of 3.
             TMViewIndex index;
             index.Definition = Q.Fields(1)->AsString();
             index.Name = Q.Fields(2)->AsString();
             // Left null when the index has no comment; MViewReplayLines asks isNull to decide
             // whether to write one.
             if (!Q.Fields(3)->IsNull())
                 index.Comment = Q.Fields(3)->AsString();
             index.Schema = Q.Fields(4)->AsString();
             index.Carried.Found = true;
             CarriedRelationAt(Q, 5, index.Carried);
             index.Carried.ExtensionDependences = CarriedExtensionDependencesAt(Q, 5 + CarriedRelationColumnCount);
             // The name without quotes, beside Name, which is quoted. MViewReplayLines puts the
             // quoted one straight into its text, while MViewReadCarriedLines hands this one to
             // CarriedLines.
             index.ExactName = Q.Fields(6 + CarriedRelationColumnCount)->AsString();
             Facts.Indexes.append(index);
         });
    if (settings)
        read(u"SELECT C.relname::text, A.attname::text, "_s + ColumnCompressionSQL(Connection.ServerVersion())
             + u", "_s + ColumnStorageSQL()
             + u", coalesce(array_to_string(A.attoptions, E'\\n'), '')"_s
             + aheadViews(u" JOIN pg_attribute A ON A.attrelid = C.oid AND A.attnum > 0 AND NOT A.attisdropped"
                          " JOIN pg_type T ON T.oid = A.atttypid"_s)
             + u" AND "_s + ownSettings + u" ORDER BY C.oid, A.attnum"_s,
         [](TDBQuery &Q, TMViewFacts &Facts) {
             // The options come as one text with a line for each. An empty text must become an
             // empty list, because split would make one empty entry of it.
             const QString options = Q.Fields(4)->AsString();
             TMViewColumnSetting setting{Q.Fields(1)->AsString(), Q.Fields(2)->AsString(), Q.Fields(3)->AsString(),
                                         SettableColumnOptions(options.isEmpty() ? QStringList()
                                                                                 : options.split(u'\n'))};
             // A column may have nothing left to set after its options were filtered, and then no
             // entry is kept.
             if (!setting.Compression.isEmpty() || !setting.Storage.isEmpty() || !setting.Options.isEmpty())
                 Facts.ColumnSettings.append(setting);
         });
    if (options)
        read(u"SELECT C.relname::text, O.prefix || O.option_name, O.option_value"_s
                 + aheadViews(
                     u" CROSS JOIN LATERAL (SELECT '' AS prefix, 0 AS part, P.* FROM pg_options_to_table(C.reloptions) WITH ORDINALITY P "
                     "UNION ALL SELECT 'toast.', 1, P.* FROM pg_options_to_table((SELECT T.reloptions FROM pg_class T "
                     "WHERE T.oid = C.reltoastrelid)) WITH ORDINALITY P) O"_s)
                 + u" ORDER BY C.oid, O.part, O.ordinality"_s,
             [](TDBQuery &Q, TMViewFacts &Facts) {
                 // Gives entries such as fillfactor = '70' and, for the TOAST table,
                 // toast.autovacuum_enabled = 'false'. The view's own options have part 0 and the
                 // TOAST table's part 1, so they come in that order, each group as it was stored.
                 Facts.Options << Q.Fields(1)->AsString() + u" = "_s + QuoteLiteral(Q.Fields(2)->AsString());
             });
    if (acl)
        // In the ACL's own order, so that the replayed ACL reads as the old one.
        read(u"SELECT C.relname::text, A.grantee = 0, coalesce(R.rolname, ''), A.is_grantable, "
             "string_agg(A.privilege_type, ', ' ORDER BY A.privilege_type), pg_get_userbyid(A.grantor)::text"_s
                 + aheadViews(u" CROSS JOIN LATERAL aclexplode(C.relacl) WITH ORDINALITY A"
                            " LEFT JOIN pg_roles R ON R.oid = A.grantee"_s)
                 + u" GROUP BY C.oid, 1, 2, 3, 4, 6 ORDER BY C.oid, min(A.ordinality), 4"_s,
             [](TDBQuery &Q, TMViewFacts &Facts) {
                 // One row is one GRANT. Privileges from the same grantor to the same role are
                 // joined, but those with and without grant option stay apart: SELECT with it and
                 // INSERT without it make two rows. A grantee of 0 in the ACL means PUBLIC, which
                 // has no role name.
                 Facts.Grants.append({Q.Fields(1)->AsBoolean(), Q.Fields(2)->AsString(), Q.Fields(3)->AsBoolean(),
                                      Q.Fields(4)->AsString(), Q.Fields(5)->AsString()});
             });
    return found;
}

QStringList MViewReplayLines(const TMViewFacts &Facts, const QString &Target)
{
    QStringList lines;
    for (const TMViewIndex &index : Facts.Indexes) {
        // The server's text has no closing ";", so it is added here. The comment needs the index
        // to exist and follows it.
        lines << index.Definition << u";"_s;
        if (!index.Comment.isNull())
            lines << u"COMMENT ON INDEX "_s + index.Schema + u"."_s + index.Name + u" IS "_s + QuoteLiteral(index.Comment)
                  << u";"_s;
    }
    const QString &target = Target;
    // Compression, storage and options are separate statements, because each of them may be
    // missing for a column.
    for (const TMViewColumnSetting &setting : Facts.ColumnSettings) {
        const QString column = u"ALTER MATERIALIZED VIEW "_s + target + u" ALTER COLUMN "_s + QuoteCatalogName(setting.Name);
        if (!setting.Compression.isEmpty())
            lines << column + u" SET COMPRESSION "_s + setting.Compression << u";"_s;
        if (!setting.Storage.isEmpty())
            lines << column + u" SET STORAGE "_s + setting.Storage << u";"_s;
        if (!setting.Options.isEmpty())
            lines << column + u" SET ("_s + setting.Options.join(u", "_s) + u')' << u";"_s;
    }
    // Made anew by someone else, it would belong to them.
    lines << CommentAndOwnerLines(u"MATERIALIZED VIEW"_s, target, Facts.Owner);
    // A relation whose privileges were never changed has no ACL: the default comes back
    // by itself. Otherwise the owner's own rights are given back as they were too.
    if (!Facts.HasAcl)
        return lines;
    // A new relation may start with rights from the default privileges in force. They are cleared
    // first, so that the grants below add up to the old ACL and not to more.
    lines << u"REVOKE ALL ON TABLE "_s + target + u" FROM PUBLIC"_s << u";"_s;
    // The owner's rights must go too, since an ACL can give the owner less than everything. An ACL
    // that is present but empty has no grants to follow.
    lines << u"REVOKE ALL ON TABLE "_s + target + u" FROM "_s + QuoteCatalogName(Facts.Owner.Owner) << u";"_s;
    QList<TGrantorStatement> grants;
    // Each grant goes along with its grantor, because the ACL records who gave a right and the
    // owner is not the grantor in every case.
    for (const TMViewGrant &grant : Facts.Grants)
        grants.append({grant.Grantor, u"GRANT "_s + grant.Privileges + u" ON TABLE "_s + target + u" TO "_s
                                          + (grant.Public ? u"PUBLIC"_s : QuoteCatalogName(grant.Grantee))
                                          + (grant.Grantable ? u" WITH GRANT OPTION"_s : QString())});
    return lines + CarriedByGrantors(Facts.Owner.Owner, grants);
}

QStringList MViewScriptLines(const TViewText &View, const TMViewFacts &Facts, const QStringList &TablespaceLines,
                             bool WithClause, bool Replay)
{
    // Without WithClause, or for a view without options, there is no WITH line; otherwise the
    // result is like WITH (fillfactor = '70').
    QStringList storage;
    if (WithClause && !Facts.Options.isEmpty())
        storage << u"WITH ("_s + Facts.Options.join(u", "_s) + u")"_s;
    // In CREATE MATERIALIZED VIEW the TABLESPACE clause must come after WITH.
    storage << TablespaceLines;
    // The replay names the view with the same prefix as the CREATE, so both mean the same
    // relation. Whether WITH NO DATA is written follows the state that ReadMViews found.
    return MViewCreateLines(View, storage, Facts.Populated, Replay ? MViewReplayLines(Facts, View.Prefix + QuoteCatalogName(View.Name)) : QStringList());
}

QStringList MViewCarriedLines(TDBConnection &Connection, const QString &Schema, const QString &Name,
                              TCarriedItems Items, bool Prefixed)
{
    TCarriedObject mview;
    mview.Kind = TCarriedKind::MatView;
    mview.Schema = Schema;
    mview.Name = Name;
    // Read while mview still has its schema, since the lookup needs it; only the texts written
    // afterwards may go without a prefix.
    const TCarried carried = ReadCarried(Connection, mview);
    if (!Prefixed)
        mview.Schema.clear();
    QStringList lines = CarriedLines(mview, carried, Items);
    // The names are gathered first and the loop below starts when that query is closed, so
    // ReadCarried does not run inside an open result.
    QStringList indexes;
    eachRow(Connection,
            u"SELECT IC.relname::text FROM pg_index I JOIN pg_class IC ON IC.oid = I.indexrelid WHERE I.indrelid = "_s
                + ownRelation() + u" ORDER BY 1"_s,
            Schema, Name, [&indexes](TDBQuery &Q) { indexes << Q.Fields(0)->AsString(); });
    for (const QString &name : indexes) {
        TCarriedObject index;
        index.Kind = TCarriedKind::Index;
        index.Schema = Schema;
        index.Name = name;
        index.Table = Name;
        const TCarried indexCarried = ReadCarried(Connection, index);
        // Takes over the view's schema, empty or not, so the index lines are prefixed exactly when
        // the view's are.
        index.Schema = mview.Schema;
        // Items governs the view's lines alone; an index gets its statistics and extension
        // dependences whatever Items says.
        lines << CarriedLines(index, indexCarried, TCarriedItem::Statistics | TCarriedItem::ExtensionDependence);
    }
    return lines;
}

QStringList MViewReadCarriedLines(const TMViewFacts &Facts, const QString &Schema, const QString &Name,
                                  TCarriedItems Items)
{
    // The same kinds of lines as MViewCarriedLines, but from facts that ReadMViews has already
    // collected, so no statement is sent. Schema is written as passed in.
    QStringList lines = CarriedLines({TCarriedKind::MatView, Schema, Name, {}, {}}, Facts.Carried, Items);
    for (const TMViewIndex &index : Facts.Indexes)
        lines << CarriedLines({TCarriedKind::Index, Schema, index.ExactName, Name, {}}, index.Carried,
                              TCarriedItem::Statistics | TCarriedItem::ExtensionDependence);
    return lines;
}

QStringList RelationDependants(TDBConnection &Connection, const QString &Schema, const QString &Name)
{
    QStringList names;
    // A view depends on what it reads through its rule, so the way goes from the dependency to the
    // rule and on to the relation that owns it. A rule can have one dependency for each column it
    // reads, hence DISTINCT. The last condition leaves out the relation itself, whose own rule
    // refers to it. The names are joined by a dot without quoting.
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
