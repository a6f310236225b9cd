// Object-list statements (texts, members per server, values quoted) and column layouts;
// every statement run on the test server.
#include "connection/objlistsql.h"

#include "core/ktcatalog.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbtestutil.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// The literals are read as UTF-8 whatever the locale, because Japanese captions and comments are
// compared below.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A request for every schema and every name: AllSchemas and NamePattern keep their defaults, which
// show up in the statements as LIKE '%'. A test that wants one schema must clear AllSchemas as
// well as set Schema. The name "db" comes back as the literal 'db' where a statement asks for the
// database.
TObjectListRequest request(const QString &kind, bool treeData = false, int version = 150000, bool edb = false)
{
    TObjectListRequest r;
    r.Kind = kind;
    r.TreeData = treeData;
    r.DBVer = version;
    r.PostgresPlus = edb;
    r.DBName = q("db");
    return r;
}

// The FROM and WHERE text comes from the same function the builder's expected text relies on, so a
// test using it pins the select list and the added conditions, not the catalog joins themselves.
QString catalog(TObjType code, int version, bool edb)
{
    QString from, where;
    GetCatalogFromWhere(code, from, where, version, edb);
    return from + where;
}

TEST(ObjectListSQL, AllKindsMembersFollowServerKindAndVersion)
{
    // The lists are compared in order, because the order of the kinds is the order of the SELECTs
    // in the union. Versions are in the server's numeric form, 90300 for 9.3 and 100000 for 10.
    // Procedures need 11 on a plain server, but Advanced Server has them at 10 already, and they
    // stand right behind the functions in both cases.
    const struct {
        const char *name;
        int version;
        bool edb;
        QList<TObjType> kinds;
    } cases[] = {
        {"9.2: neither materialized views nor aggregates", 90200, false,
         {otTable, otIndex, otView, otFunction, otType, otTrigger, otRule, otSequence, otConstraint}},
        {"9.3: materialized views", 90300, false,
         {otTable, otIndex, otView, otFunction, otType, otTrigger, otRule, otSequence, otConstraint, otMView}},
        {"10: no procedures", 100000, false,
         {otTable, otIndex, otView, otFunction, otType, otTrigger, otRule, otSequence, otConstraint, otMView,
          otAggregate}},
        {"11: procedures", 110000, false,
         {otTable, otIndex, otView, otFunction, otProcedure, otType, otTrigger, otRule, otSequence, otConstraint,
          otMView, otAggregate}},
        {"Advanced Server 10: procedures, packages, synonyms", 100000, true,
         {otTable, otIndex, otView, otFunction, otProcedure, otPackage, otType, otTrigger, otRule, otSequence,
          otSynonym, otConstraint, otMView, otAggregate}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AllKindsMembers(c.version, c.edb), c.kinds) << c.name;
}

TEST(ObjectListSQL, GeneralStatementIsSelectCatalogAndConditions)
{
    TObjectListRequest r = request(q("TABLE"));
    r.AllSchemas = false;
    r.Schema = q("public");
    r.NamePattern = q("%ab%");
    const TObjectListQuery query = BuildObjectListQuery(r);
    EXPECT_EQ(query.Form, TObjectListForm::General);
    EXPECT_EQ(query.Kind, otTable);
    EXPECT_EQ(query.ViewType, q("SOURCE_TABLE"));
    // The kind word is selected twice, as the leading field and again as the fourth, and the OID
    // comes last. The two filters escape differently: the schema is one exact name with '#' as its
    // escape character, while ESCAPE '' turns escaping off for the name pattern, so its percent
    // signs stay wildcards and a backslash is an ordinary character.
    EXPECT_EQ(query.SQL, q("SELECT 'TABLE', TblInf.relname, TblNsp.nspname, 'TABLE', TblRol.rolname,"
                           " (SELECT Dsc.description FROM pg_catalog.pg_description AS Dsc WHERE Dsc.objoid = TblInf.oid"
                           " AND Dsc.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass AND Dsc.objsubid = 0), TblInf.oid")
                             + catalog(otTable, 150000, false)
                             + q(" AND   TblNsp.nspname LIKE 'public' ESCAPE '#' AND   TblInf.relname LIKE '%ab%' ESCAPE ''"));
}

TEST(ObjectListSQL, ValuesReachTheStatementQuoted)
{
    // The detailed form is asked for because the check below needs the database name in the
    // statement, so that three values from outside are covered at once.
    TObjectListRequest r = request(q("TABLE"), true);
    r.DBName = q("it's");
    r.AllSchemas = false;
    r.Schema = q("o'neil");
    r.NamePattern = q("x'; DROP TABLE t; --");
    const QString sql = BuildObjectListQuery(r).SQL;
    EXPECT_TRUE(sql.contains(q("WHERE D.datname = 'it''s'))"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(q("TblNsp.nspname LIKE 'o''neil' ESCAPE '#'"))) << sql.toStdString();
    // The quote inside the pattern is doubled, so the whole text stays one literal. Comparing the
    // end of the statement shows that nothing of it spills over behind the closing quote.
    EXPECT_TRUE(sql.endsWith(q("TblInf.relname LIKE 'x''; DROP TABLE t; --' ESCAPE ''"))) << sql.toStdString();
}

TEST(ObjectListSQL, SchemaFilterForms)
{
    // A schema name is escaped before it is quoted. In a_b%# each of the last three special
    // characters gets a '#' in front, giving a#_b#%##. For a prefix the name is escaped the same
    // way and one bare percent sign follows, the only wildcard left: pg_temp becomes pg#_temp%. A
    // backslash needs the E'' form with the backslash doubled, so that it reads the same under any
    // server setting for plain literals.
    const struct {
        const char *name;
        bool all;
        const char *schema;
        bool prefix;
        QStringList list;
        const char *filter;
    } cases[] = {
        {"every schema", true, "", false, {}, "LIKE '%'"},
        {"one schema", false, "public", false, {}, "LIKE 'public' ESCAPE '#'"},
        {"a backslash is a character", false, "zqL\\bs", false, {}, "LIKE E'zqL\\\\bs' ESCAPE '#'"},
        {"wildcards of a name stand for themselves", false, "a_b%#", false, {}, "LIKE 'a#_b#%##' ESCAPE '#'"},
        {"the temporary schemas by prefix", false, "pg_temp", true, {}, "LIKE 'pg#_temp%' ESCAPE '#'"},
        {"configured schemas", true, "", false, {q("a"), q("b'c")}, "IN ('a','b''c')"},
    };
    for (const auto &c : cases) {
        TObjectListRequest r;
        r.AllSchemas = c.all;
        r.Schema = q(c.schema);
        r.SchemaPrefix = c.prefix;
        r.SchemaList = c.list;
        // The filter is only the part to the right of the schema column. A trigger's condition
        // uses it twice, behind two different columns.
        EXPECT_EQ(SchemaFilterText(r), q(c.filter)) << c.name;
    }
}

TEST(ObjectListSQL, ConditionFormFollowsTheCatalogsWhereText)
{
    // The added conditions must join whatever the catalog text ends with: AND if it already has a
    // WHERE, and WHERE if it has none. The trigger shows both, since its own WHERE depends on the
    // server version.
    TObjectListRequest r = request(q("TRIGGER"));
    r.AllSchemas = false;
    r.Schema = q("s");
    // A trigger can belong to a table or to a view, so the schema filter is applied to both schema
    // columns, in brackets because of the OR.
    EXPECT_TRUE(BuildObjectListQuery(r).SQL.endsWith(
        q(" WHERE  NOT TrgInf.tgisinternal"
          " AND   (             TblShe.schemaname LIKE 's' ESCAPE '#'         OR  VieShe.schemaname LIKE 's' ESCAPE '#'       )"
          " AND   TrgInf.tgname LIKE '%' ESCAPE ''"
          // A partition's copy of its parent's trigger is no row of its own.
          " AND TrgInf.tgparentid = 0")))
        << BuildObjectListQuery(r).SQL.toStdString();
    // Servers before 9.0 do not mark the internal triggers.
    r.DBVer = 80400;
    // Here the catalog text brings no condition, so the schema filter opens the WHERE. The
    // tgparentid condition is gone too, as that column does not exist on such an old server.
    EXPECT_TRUE(BuildObjectListQuery(r).SQL.endsWith(
        q(" WHERE (             TblShe.schemaname LIKE 's' ESCAPE '#'         OR  VieShe.schemaname LIKE 's' ESCAPE '#'       )"
          " AND   TrgInf.tgname LIKE '%' ESCAPE ''")))
        << BuildObjectListQuery(r).SQL.toStdString();

    // A configured list turns the filter into IN, even though the request still covers all
    // schemas.
    r = request(q("PACKAGE"), false, 150000, true);
    r.SchemaList = {q("a"), q("b")};
    EXPECT_TRUE(BuildObjectListQuery(r).SQL.endsWith(q(" WHERE Nms.nspname IN ('a','b') AND   pac.pkgname LIKE '%' ESCAPE ''")));

    // A filter for every schema has nothing to escape and carries no ESCAPE, unlike the name
    // condition next to it.
    r = request(q("RULE"));
    EXPECT_TRUE(BuildObjectListQuery(r).SQL.endsWith(q(" WHERE ns.nspname LIKE '%' AND   r.rulename LIKE '%' ESCAPE ''")));

    // The type's own WHERE ends in a bracketed condition, so the filters continue with AND.
    r = request(q("TYPE"));
    EXPECT_TRUE(BuildObjectListQuery(r).SQL.endsWith(q(") AND   N.nspname LIKE '%' AND   T.typname LIKE '%' ESCAPE ''")));
}

TEST(ObjectListSQL, AllKindsQueryJoinsMembersLineByLine)
{
    TObjectListRequest r = request(q("%"), false, 100000, false);
    const TObjectListQuery query = BuildObjectListQuery(r);
    EXPECT_EQ(query.Form, TObjectListForm::AllKinds);
    EXPECT_EQ(query.KindWord, q("%"));
    // The separator with its line breaks is fixed text that other checks rely on too; splitting at
    // it gives one SELECT for each member, in the order of AllKindsMembers.
    const QStringList lines = query.SQL.split(q("\r\nUNION ALL\r\n"));
    // Fatal, because the parts are read by index next. Index 3 is the function, behind table,
    // index and view.
    ASSERT_EQ(lines.size(), AllKindsMembers(100000, false).size());
    EXPECT_TRUE(lines[0].startsWith(q("SELECT 'TABLE' AS OBJECT_TYPE, TblInf.relname AS OBJECT_NAME,"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[3].startsWith(q("SELECT 'FUNCTION' AS OBJECT_TYPE"))) << lines[3].toStdString();
    // A plain server at 10 has no procedures, so not even the kind word may occur.
    EXPECT_FALSE(query.SQL.contains(q("'PROCEDURE'")));
    // A node text that is no kind word lists every kind as well.
    EXPECT_EQ(BuildObjectListQuery(request(q("PUBLIC"))).Form, TObjectListForm::AllKinds);
}

TEST(ObjectListSQL, AdvancedServerRoutinesByKind)
{
    // Functions and procedures share one catalog table. At 10 the two statements differ in the
    // value asked of protype, '0' against '1'; if either lost its condition, the routines of the
    // other kind would be listed with it.
    const QString edb = BuildObjectListQuery(request(q("FUNCTION"), false, 100000, true)).SQL;
    EXPECT_TRUE(edb.contains(q("Prc.protype = '0'"))) << edb.toStdString();
    // Before 11 only protype tells procedures from functions; from 11 on prokind does.
    const QString procedures10 = BuildObjectListQuery(request(q("PROCEDURE"), false, 100000, true)).SQL;
    EXPECT_TRUE(procedures10.contains(q("Prc.protype = '1'"))) << procedures10.toStdString();
    const QString procedures14 = BuildObjectListQuery(request(q("PROCEDURE"), false, 140000, true)).SQL;
    EXPECT_FALSE(procedures14.contains(q("protype"))) << procedures14.toStdString();
    EXPECT_TRUE(procedures14.contains(q("Prc.prokind = 'p'"))) << procedures14.toStdString();
}

TEST(ObjectListSQL, ColumnLayouts)
{
    // Only chosen columns of a layout are compared. The index counts the columns shown, which
    // start at the object's name, and not the fields of the statement, which start with the kind
    // word.
    struct ColumnCase {
        int index;
        const char *caption;
        int width;
        Qt::Alignment alignment;
    };
    // The view type names the layout: the detailed form uses the kind word itself, the general
    // form puts SOURCE_ before it, and the all-kinds list has the names SOURCE_ALL and
    // SOURCE_ALL_OID. The count is that of the whole layout, so an added column fails here even if
    // none of the chosen ones moves.
    const struct {
        const char *kind;
        bool treeData;
        const char *viewType;
        int count;
        QList<ColumnCase> columns;
    } cases[] = {
        {"TABLE", true, "TABLE", 12,
         {{0, "オブジェクト名", 200, Qt::AlignLeft}, {3, "OID", 100, Qt::AlignRight},
          {5, "サイズ(KB)", 140, Qt::AlignRight}, {6, "インデックス", 100, Qt::AlignHCenter},
          {9, "継承", 80, Qt::AlignHCenter}, {11, "コメント", 200, Qt::AlignLeft}}},
        {"INDEX", true, "INDEX", 10, {{5, "サイズ(KB)", 120, Qt::AlignRight}, {7, "テーブルスキーマ", 140, Qt::AlignLeft}}},
        {"MATERIALIZED VIEW", true, "MATERIALIZED VIEW", 6, {{4, "作成者", 100, Qt::AlignLeft}}},
        {"FUNCTION", true, "FUNCTION", 8, {{4, "引数", 100, Qt::AlignLeft}, {5, "戻り値", 100, Qt::AlignLeft}}},
        {"TRIGGER", true, "TRIGGER", 12, {{6, "タイミング", 100, Qt::AlignLeft}, {8, "ﾌｧﾝｸｼｮﾝｽｷｰﾏ", 140, Qt::AlignLeft}}},
        {"RULE", true, "RULE", 11, {{10, "コメント", 140, Qt::AlignLeft}}},
        {"SEQUENCE", true, "SEQUENCE", 12, {{4, "現在値", 100, Qt::AlignRight}, {9, "キャッシュ", 100, Qt::AlignRight}}},
        {"CONSTRAINT", true, "CONSTRAINT", 9, {{4, "制約種別", 100, Qt::AlignLeft}}},
        {"SYNONYM", true, "SYNONYM", 9, {{5, "参照スキーマ", 200, Qt::AlignLeft}}},
        {"TYPE", true, "TYPE", 7, {{4, "タイプ種別", 100, Qt::AlignLeft}}},
        {"PACKAGE", true, "PACKAGE", 6, {{3, "OID", 100, Qt::AlignRight}}},
        {"AGGREGATE", false, "SOURCE_AGGREGATE", 7, {{3, "引数", 140, Qt::AlignLeft}}},
        {"TRIGGER", false, "SOURCE_TRIGGER", 6, {{3, "テーブル名", 200, Qt::AlignLeft}}},
        {"CONSTRAINT", false, "SOURCE_CONSTRAINT", 7,
         {{3, "タイプ", 140, Qt::AlignLeft}, {4, "テーブル名", 200, Qt::AlignLeft}}},
        {"SYNONYM", false, "SOURCE_SYNONYM", 6, {{3, "参照名", 140, Qt::AlignLeft}}},
        {"SEQUENCE", false, "SOURCE_SEQUENCE", 5, {{3, "作成者", 100, Qt::AlignLeft}}},
        {"%", false, "SOURCE_ALL", 8, {{3, "テーブル名", 140, Qt::AlignLeft}, {7, "コメント", 200, Qt::AlignLeft}}},
        {"%", true, "SOURCE_ALL_OID", 9, {{3, "OID", 100, Qt::AlignLeft}, {4, "テーブル名", 140, Qt::AlignLeft}}},
    };
    for (const auto &c : cases) {
        // Built for Advanced Server, so that synonyms and packages are among the kinds it knows.
        const TObjectListQuery query = BuildObjectListQuery(request(q(c.kind), c.treeData, 150000, true));
        const std::string name = std::string(c.kind) + (c.treeData ? " detailed" : " general");
        EXPECT_EQ(query.ViewType, q(c.viewType)) << name;
        // Fatal, since the chosen columns are then read by index and a shorter layout would be
        // read past its end.
        ASSERT_EQ(query.Columns.size(), c.count) << name;
        for (const ColumnCase &col : c.columns) {
            EXPECT_EQ(query.Columns[col.index].Caption, q(col.caption)) << name << " " << col.index;
            EXPECT_EQ(query.Columns[col.index].Width, col.width) << name << " " << col.index;
            EXPECT_EQ(query.Columns[col.index].Alignment, col.alignment) << name << " " << col.index;
        }
    }
}

// Every SELECT of every statement, on every kind of server, has a role for each of its
// columns, and every member of the all-kinds statement has exactly the named positions.
TEST(ObjectListSQL, EveryMemberHasItsNamedPositions)
{
    // All the kind words plus "%" go through both server kinds and both forms, at versions on
    // either side of the steps at 9.3, 10 and 11 where the members change. No server is needed, as
    // only the built texts are compared.
    QStringList words{q("%")};
    for (TObjType kind : ObjectListKinds())
        words << GetObjTypeName(kind);
    for (int version : {90200, 90300, 90400, 100000, 110000, 150000})
        for (bool edb : {false, true})
            for (bool treeData : {false, true})
                for (const QString &word : words) {
                    const TObjectListQuery query = BuildObjectListQuery(request(word, treeData, version, edb));
                    const std::string name = word.toStdString() + " " + std::to_string(version) + (edb ? " edb" : "")
                        + (treeData ? " detailed" : " general");
                    // A single kind has one member, and its roles are matched to its columns by
                    // position. One column more or less would shift the meaning of each field
                    // behind it.
                    if (query.Form != TObjectListForm::AllKinds) {
                        ASSERT_EQ(query.Members.size(), 1) << name;
                        EXPECT_EQ(query.Members[0].Columns.size(), query.Roles.size()) << name;
                        // The member keeps its columns as templates: %K stands for the quoted kind
                        // word and %DB for the quoted database name. Filling them in must give the
                        // exact start of the statement, so the column list and the SQL cannot
                        // drift apart.
                        EXPECT_TRUE(query.SQL.startsWith(q("SELECT ") + query.Members[0].Columns.join(q(", "))
                                                             .replace(q("%K"), q("'") + word + q("'"))
                                                             .replace(q("%DB"), q("'db'"))))
                            << name;
                        continue;
                    }
                    // In the all-kinds form one list of roles serves the whole union, so it has
                    // the fixed length lpCount whatever members the server has.
                    EXPECT_EQ(query.Roles.size(), lpCount) << name;
                    ASSERT_EQ(query.Members.size(), AllKindsMembers(version, edb).size()) << name;
                    // The members and the pieces of the statement are compared in parallel, so
                    // both counts are checked first and a mismatch ends the test.
                    const QStringList sql = query.SQL.split(q("\r\nUNION ALL\r\n"));
                    ASSERT_EQ(sql.size(), query.Members.size()) << name;
                    for (qsizetype m = 0; m < query.Members.size(); ++m) {
                        const QStringList &columns = query.Members[m].Columns;
                        const std::string member = name + " " + GetObjTypeName(query.Members[m].Kind).toStdString();
                        ASSERT_EQ(columns.size(), lpCount) << member;
                        // A union takes its column names from the first SELECT alone, and the
                        // server would not notice two columns of the same type swapped in a later
                        // member. The alias checked in each member ties every expression to its
                        // position.
                        for (int pos = 0; pos < lpCount; ++pos)
                            EXPECT_TRUE(columns[pos].endsWith(q(" AS ") + QLatin1String(AllKindsAliases[pos])))
                                << member << " " << columns[pos].toStdString();
                        // The kind word stands at two positions under the same alias, so each
                        // piece holds it twice.
                        EXPECT_EQ(sql[m].count(q(" AS OBJECT_TYPE")), 2) << member;
                    }
                }
}

// The contract columns of the all-kinds members: the table an item belongs to is named
// only by the kinds that belong to a table; a synonym's target is no such table.
TEST(ObjectListSQL, AllKindsContractColumnsByKind)
{
    // The two table columns differ in purpose: TABLE_NAME is what the list shows, ARG_TBLNAME the
    // table the object belongs to. Only the synonym tells them apart, showing synobjname but
    // giving NULL as its table. OBJECT_OID is filled for functions, packages and types, and is 0
    // for the other kinds here.
    const struct {
        TObjType kind;
        const char *tableName;
        const char *argTable;
        const char *contractOid;
    } cases[] = {
        {otTable, "NULL", "NULL", "0"},
        {otFunction, "NULL", "NULL", "Prc.oid"},
        {otPackage, "NULL", "NULL", "pac.oid::int8"},
        {otType, "NULL", "NULL", "T.oid"},
        {otTrigger, "TblInf.relname", "TblInf.relname", "0"},
        {otRule, "c.relname", "c.relname", "0"},
        {otSynonym, "Syn.synobjname", "NULL", "0"},
        {otConstraint, "TblInf.relname", "TblInf.relname", "0"},
    };
    // Packages and synonyms are members only on Advanced Server.
    const TObjectListQuery query = BuildObjectListQuery(request(q("%"), false, 150000, true));
    for (const auto &c : cases) {
        const auto member = std::find_if(query.Members.begin(), query.Members.end(),
                                         [&c](const TObjectListMember &m) { return m.Kind == c.kind; });
        // Fatal, because the iterator is dereferenced next and must not be the end of the list.
        ASSERT_NE(member, query.Members.end()) << c.kind;
        EXPECT_EQ(member->Columns[lpTableName], q(c.tableName) + q(" AS TABLE_NAME")) << c.kind;
        EXPECT_EQ(member->Columns[lpArgTblName], q(c.argTable) + q(" AS ARG_TBLNAME")) << c.kind;
        EXPECT_EQ(member->Columns[lpContractOid], q(c.contractOid) + q(" AS OBJECT_OID")) << c.kind;
    }
}

// The single-kind statements keep the contract's columns at the positions the
// all-kinds statement has them, in the general and in the detailed form.
TEST(ObjectListSQL, SingleKindContractColumnsByKind)
{
    // Only the kinds that use a contract column are named, each with the start of its expression,
    // so that an alias or the rest of a CASE may follow. The argument modes are the one entry
    // whose role is not plain text.
    const struct {
        const char *kind;
        TObjectListPos pos;
        const char *column;
        TObjectListRole role;
    } cases[] = {
        {"FUNCTION", lpContractOid, "Prc.oid", TObjectListRole::Text},
        {"PROCEDURE", lpDelArgument, "CASE WHEN Prc.proargmodes IS NULL", TObjectListRole::ArgumentModes},
        {"AGGREGATE", lpDelArgument, "CASE WHEN Prc.proargmodes IS NULL", TObjectListRole::ArgumentModes},
        {"TYPE", lpContractOid, "T.oid", TObjectListRole::Text},
        {"TYPE", lpContractTypeKind, "T.typtype", TObjectListRole::Text},
        {"TRIGGER", lpArgTblName, "TblInf.relname", TObjectListRole::Text},
        {"RULE", lpArgTblName, "c.relname", TObjectListRole::Text},
        {"CONSTRAINT", lpArgTblName, "TblInf.relname", TObjectListRole::Text},
    };
    for (bool treeData : {false, true})
        for (const auto &c : cases) {
            const TObjectListQuery query = BuildObjectListQuery(request(q(c.kind), treeData));
            ASSERT_EQ(query.Members.size(), 1) << c.kind;
            const QStringList &columns = query.Members[0].Columns;
            // A single-kind statement may be shorter than the all-kinds one, so the position is
            // checked before it is read. The comparison is strict because positions count from 0.
            ASSERT_GT(columns.size(), c.pos) << c.kind << " " << treeData;
            EXPECT_TRUE(columns[c.pos].startsWith(q(c.column))) << c.kind << " " << treeData << " "
                                                                 << columns[c.pos].toStdString();
            EXPECT_EQ(query.Roles[c.pos], c.role) << c.kind << " " << treeData;
        }
}

// The same name is quoted in three ways. As an identifier s'1 only needs double quotes. Inside the
// regclass literal its single quote is doubled on top of that, giving '"s''1"."seq"'. The CASE
// without an ELSE yields NULL for a sequence that has not been called yet, so its start value is
// not shown as a last value.
TEST(ObjectListSQL, SequenceValuesByServerVersion)
{
    // The last value from the sequence's own row, whose lock goes with the read; from
    // pg_sequences only where that row may not be read.
    EXPECT_EQ(SequenceValuesSQL(100000, q("s'1"), q("seq")),
              q("SELECT CASE WHEN R.is_called THEN R.last_value END, P.seqmin, P.seqmax, P.seqincrement,"
                " CASE WHEN P.seqcycle THEN 'YES' ELSE 'NO' END CYCLED, P.seqcache FROM pg_sequence P, \"s'1\".\"seq\" R"
                " WHERE P.seqrelid = '\"s''1\".\"seq\"'::regclass"));
    // The last argument chooses the view. There the schema and the name are compared as plain
    // strings, so they are quoted as literals and get no double quotes.
    EXPECT_EQ(SequenceValuesSQL(100000, q("s'1"), q("seq"), false),
              q("SELECT last_value, min_value, max_value, increment_by, CASE WHEN cycle THEN 'YES' ELSE 'NO' END CYCLED,"
                " cache_size FROM pg_sequences where schemaname = 's''1' and sequencename = 'seq'"));
    // Before 10 a sequence's own relation holds all the values, so one read of it is enough. The
    // double quote in My"Seq is doubled inside the identifier.
    EXPECT_EQ(SequenceValuesSQL(90600, q("s1"), q("My\"Seq")),
              q("SELECT last_value, min_value, max_value, increment_by, CASE WHEN is_cycled THEN 'YES' ELSE 'NO' END"
                " CYCLED, cache_value FROM \"s1\".\"My\"\"Seq\""));
}

// ---- on the test server

class ObjectListSQLServer : public dbtest::DbTest {
protected:
    // One database serves all tests of the suite, so a test that creates objects puts them into
    // schemas of its own and lists only those.
    static void SetUpTestSuite() { createDatabase(q("objlistsql")); }

    // Opens the statement and returns its column count; a failure fails the test.
    int run(const TObjectListQuery &query, QList<QStringList> *rows = nullptr)
    {
        // Without rows only the column count is wanted, which is known once the statement is open,
        // even if it finds nothing.
        TDBQuery qry(&db);
        qry.SetReadOnly(true);
        qry.SetParamCreate(false);
        qry.SetSQL(query.SQL);
        try {
            qry.Open();
        } catch (const EDBError &e) {
            // A non-fatal failure, as Google Test allows fatal ones only in functions returning
            // void. The -1 matches no expected count, and a caller's loop goes on to its next
            // statement.
            ADD_FAILURE() << e.what() << "\n" << query.SQL.toStdString();
            return -1;
        }
        while (rows && !qry.Eof()) {
            QStringList values;
            for (int i = 0; i < qry.FieldCount(); ++i)
                values << qry.Fields(i)->AsString();
            rows->append(values);
            // The loop ends only at Eof, so the cursor has to move after each row that was taken.
            qry.Next();
        }
        return qry.FieldCount();
    }
    // The rows listed for one kind (or "%") in one schema.
    QList<QStringList> listed(const char *kind, const char *schema, bool treeData = false)
    {
        TObjectListRequest r = request(q(kind), treeData);
        // The real database name replaces "db": the detailed table statement looks the database up
        // by name, and with a name that does not exist the default tablespace would be missing.
        r.DBName = s_fresh->name();
        r.AllSchemas = false;
        r.Schema = q(schema);
        QList<QStringList> rows;
        run(BuildObjectListQuery(r), &rows);
        return rows;
    }
};

TEST_F(ObjectListSQLServer, EveryStatementRunsWithItsPositions)
{
    // A plain general statement has 7 fields: the kind word, name, schema, kind again, owner,
    // comment and OID. Kinds with contract columns must reach as far as the last position they
    // use, even in the general form. A function's argument modes are at position 14, which makes
    // 15 fields, and the OID is the sixteenth.
    const struct {
        const char *kind;
        int detailed;
        int general;
    } kinds[] = {
        // Each with the object's OID last.
        {"TABLE", 14, 7},     {"INDEX", 12, 7},     {"VIEW", 8, 7},         {"PROCEDURE", 16, 16},
        {"FUNCTION", 16, 16}, {"TYPE", 17, 17},     {"TRIGGER", 15, 15},    {"SEQUENCE", 14, 7},
        {"MATERIALIZED VIEW", 8, 7}, {"CONSTRAINT", 16, 15}, {"RULE", 15, 15}, {"AGGREGATE", 16, 16},
    };
    for (const auto &k : kinds) {
        // These are built for version 150000 whatever the test server is, so the server must have
        // the catalog columns that version uses.
        EXPECT_EQ(run(BuildObjectListQuery(request(q(k.kind), true))), k.detailed) << k.kind;
        EXPECT_EQ(run(BuildObjectListQuery(request(q(k.kind), false))), k.general) << k.kind;
    }
    // The statements for older versions run on the same server, and the count stays 16 because
    // members come and go as whole SELECTs.
    for (int version : {90300, 100000, 110000, 150000})
        EXPECT_EQ(run(BuildObjectListQuery(request(q("%"), false, version))), 16) << version;
}

TEST_F(ObjectListSQLServer, PartitionedTablesAndIndexesAreListed)
{
    // PostgreSQL marks a partitioned table and its index with relation kinds of their own, 'p' and
    // 'I' instead of 'r' and 'i'. A catalog condition that asks only for the ordinary kinds would
    // lose both, and the list would be empty here.
    db.ExecSQL(q("CREATE SCHEMA part"));
    db.ExecSQL(q("CREATE TABLE part.measure (id int, at date) PARTITION BY RANGE (at)"));
    db.ExecSQL(q("CREATE INDEX measure_at ON part.measure (at)"));
    QStringList found;
    for (const QStringList &row : listed("%", "part"))
        found << row[0] + q(" ") + row[1];
    // A union has no order of its own, so the rows are sorted before they are compared.
    found.sort();
    EXPECT_EQ(found, (QStringList{q("INDEX measure_at"), q("TABLE measure")}));
}

TEST_F(ObjectListSQLServer, TriggersOfForeignKeysAreNotListed)
{
    db.ExecSQL(q("CREATE SCHEMA fk"));
    db.ExecSQL(q("CREATE TABLE fk.parent (id int PRIMARY KEY)"));
    // The reference makes the server create internal triggers on both tables. They are rows of
    // pg_trigger like any other and would be listed under generated names.
    db.ExecSQL(q("CREATE TABLE fk.child (parent_id int REFERENCES fk.parent)"));
    db.ExecSQL(q("CREATE FUNCTION fk.noop() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$"));
    // One ordinary trigger has to remain, so that a filter dropping all triggers fails as well.
    db.ExecSQL(q("CREATE TRIGGER child_noop BEFORE INSERT ON fk.child FOR EACH ROW EXECUTE FUNCTION fk.noop()"));
    // The single kind and the all-kinds list are built by different paths, and both must leave the
    // internal triggers out. The kind word in the first field picks the triggers out of the mixed
    // list.
    for (const char *kind : {"TRIGGER", "%"}) {
        QStringList triggers;
        for (const QStringList &row : listed(kind, "fk"))
            if (row[0] == q("TRIGGER"))
                triggers << row[1];
        EXPECT_EQ(triggers, QStringList{q("child_noop")}) << kind;
    }
}

TEST_F(ObjectListSQLServer, SchemaNamesMatchAsWritten)
{
    db.ExecSQL(q("CREATE SCHEMA a_b"));
    // As a bare LIKE pattern a_b also matches axb, since the underscore stands for any one
    // character. The second schema is there to be found if the escape gets lost: the list would
    // then have two rows.
    db.ExecSQL(q("CREATE SCHEMA axb"));
    db.ExecSQL(q("CREATE TABLE a_b.t1 (id int)"));
    db.ExecSQL(q("CREATE TABLE axb.t2 (id int)"));
    const QList<QStringList> rows = listed("TABLE", "a_b");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1], q("t1"));
}

// One object's row read again: its exact name (no wildcard, no twin), in the all-kinds layout
// only its kind's member, in a single kind's layout that kind.
TEST_F(ObjectListSQLServer, OneObjectsRowByItsExactName)
{
    db.ExecSQL(q("CREATE SCHEMA one"));
    db.ExecSQL(q("CREATE TABLE one.a_b (id int PRIMARY KEY)"));
    // The twins each test one way to go wrong: axb matches a_b as a pattern, "A_b" matches it if
    // case is ignored, and the function below has the very same name but another kind.
    db.ExecSQL(q("CREATE TABLE one.axb (id int)"));
    db.ExecSQL(q("CREATE TABLE one.\"A_b\" (id int)"));
    db.ExecSQL(q("CREATE FUNCTION one.a_b() RETURNS int LANGUAGE sql AS 'SELECT 1'"));
    for (const char *kind : {"%", "TABLE"}) {
        TObjectListRequest r = request(q(kind), false);
        r.DBName = s_fresh->name();
        r.AllSchemas = false;
        r.Schema = q("one");
        r.ExactName = q("a_b");
        // The exact name alone would still let the function through in the all-kinds layout.
        // OnlyKind cuts the union down to the table's SELECT, while the fields keep the positions
        // of the layout asked for.
        r.OnlyKind = otTable;
        const TObjectListQuery query = BuildObjectListQuery(r);
        EXPECT_EQ(query.Members.size(), 1) << kind;
        QList<QStringList> rows;
        // The row must have the field count of its own layout, 16 for "%" and 7 for the table, so
        // that it can stand in for the row the full list gave.
        EXPECT_EQ(run(query, &rows), query.Roles.size()) << kind;
        ASSERT_EQ(rows.size(), 1) << kind;
        EXPECT_EQ(rows[0][0] + q(" ") + rows[0][1], q("TABLE a_b")) << kind;
    }
}

// Every kind's comment comes with its rows, read by the catalog's index and not by a call of
// obj_description per row (a statement of its own each time: in a list of ten thousand
// tables most of the list's time).
TEST_F(ObjectListSQLServer, CommentsComeWithoutAFunctionCallPerRow)
{
    // Each kind that is listed below has one commented object. The table t2 has no comment and
    // must appear without one.
    for (const char *statement :
         {"CREATE SCHEMA said", "CREATE TABLE said.t1 (id int CONSTRAINT t1_pk PRIMARY KEY)", "CREATE TABLE said.t2 (id int)",
          "COMMENT ON TABLE said.t1 IS '表 1'", "COMMENT ON CONSTRAINT t1_pk ON said.t1 IS '鍵'",
          "CREATE VIEW said.v AS SELECT 1 AS x", "COMMENT ON VIEW said.v IS 'ビュー'",
          "CREATE FUNCTION said.f() RETURNS int LANGUAGE sql AS 'SELECT 1'", "COMMENT ON FUNCTION said.f() IS '関数'",
          "CREATE TYPE said.ty AS (a int)", "COMMENT ON TYPE said.ty IS '型'"})
        db.ExecSQL(q(statement));
    // By default the server counts no function calls. The setting 'all' is needed because
    // obj_description is written in SQL, and 'pl' would count only procedural languages.
    db.ExecSQL(q("SET track_functions = 'all'"));
    for (const bool treeData : {false, true})
        for (const char *kind : {"%", "TABLE", "VIEW", "FUNCTION", "TYPE", "CONSTRAINT"}) {
            SCOPED_TRACE(std::string(kind) + (treeData ? " detailed" : " general"));
            // The view read below counts the calls of the current transaction only. The list and
            // the count must therefore share one transaction; otherwise the count would be 0 even
            // if the function had been called for each row.
            db.StartTransaction();
            TObjectListRequest r = request(q(kind), treeData);
            r.DBName = s_fresh->name();
            r.AllSchemas = false;
            r.Schema = q("said");
            QList<QStringList> rows;
            run(BuildObjectListQuery(r), &rows);
            QStringList comments;
            // A field has to equal the comment as a whole, so a text that merely contains it does
            // not count.
            for (const QStringList &row : std::as_const(rows))
                for (const QString &text : {q("表 1"), q("鍵"), q("ビュー"), q("関数"), q("型")})
                    if (row.contains(text))
                        comments << text;
            comments.sort();
            // Without this the check for calls would pass for a statement that leaves comments out
            // altogether.
            EXPECT_FALSE(comments.isEmpty());
            // removeDuplicates returns how many entries it removed. A 0 means that no comment came
            // with two rows, as it would if the description were matched by OID without the
            // catalog it belongs to, or if a join multiplied the rows.
            EXPECT_EQ(comments.removeDuplicates(), 0) << comments.join(q(",")).toStdString();
            TDBQuery calls(&db);
            calls.SetReadOnly(true);
            // The sum over no rows is NULL, and coalesce turns that into the "0" compared below.
            calls.SetSQL(q("SELECT coalesce(sum(calls), 0) FROM pg_stat_xact_user_functions WHERE funcname = 'obj_description'"));
            calls.Open();
            EXPECT_EQ(calls.Fields(0)->AsString(), q("0"));
            calls.Close();
            // Ends the transaction, so the next round counts its calls from zero.
            db.Rollback();
        }
    // The rounds above check that comments arrive; this one checks that each arrives at its own
    // object.
    const QList<QStringList> all = listed("%", "said");
    QStringList comments;
    for (const QStringList &row : all)
        for (const QString &text : {q("表 1"), q("鍵"), q("ビュー"), q("関数"), q("型")})
            if (row.contains(text))
                comments << row[1] + q("=") + text;
    comments.sort();
    // The primary key's index is called t1_pk too and is also in the list, but the comment belongs
    // to the constraint, so the name appears once.
    EXPECT_EQ(comments.join(q(",")), q("f=関数,t1=表 1,t1_pk=鍵,ty=型,v=ビュー"));
    // The setting was made outside the transactions, so their rollbacks did not undo it.
    db.ExecSQL(q("RESET track_functions"));
}

TEST_F(ObjectListSQLServer, DetailedTableShowsTheDefaultTablespaceAndFlags)
{
    db.ExecSQL(q("CREATE SCHEMA flags"));
    // The primary key brings its index along, which is what the index flag below reports. The rule
    // is created by hand and a trigger is left out, so both flag values occur.
    db.ExecSQL(q("CREATE TABLE flags.t (id int PRIMARY KEY)"));
    db.ExecSQL(q("CREATE RULE r AS ON UPDATE TO flags.t DO ALSO NOTIFY t"));
    const QList<QStringList> rows = listed("TABLE", "flags", true);
    ASSERT_EQ(rows.size(), 1);
    // A field of the row is one further than its column in the layout, since the kind word leads:
    // field 7 is the column インデックス at index 6. The server stores 0 and no name for a table in the
    // database's default tablespace, so pg_default has to come from the database's own entry.
    EXPECT_EQ(rows[0][5], q("pg_default"));
    EXPECT_EQ(rows[0][7], q("○"));   // has an index
    EXPECT_EQ(rows[0][8], q("－"));   // no trigger
    EXPECT_EQ(rows[0][9], q("○"));   // has a rule
}

} // namespace
