// The comparison's plain rules: removing a side's own schema qualification, the verdict
// on two DDL texts, pairing by key and the kinds a side's catalog statement lists.
#include "monitor/compare.h"

#include "core/ktconst.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the comparison's rules on texts and lists built in memory; the catalog statement is
// inspected as text and not sent to a server. StripSchema takes a side's own schema out of its
// DDL, CompVerdict judges two such texts, PairObjectLists decides which entries of two lists
// belong together, and BuildCompCatalogSQL writes the statement that lists a side's objects. The
// functions share no state, so the tests can run in any order.
TEST(StripSchema, RemovesOnlyQualificationsAtAnIdentifierBoundary)
{
    // A name is cut only where no word character stands before it, so mydev.t, _dev.t and 新開発.表3
    // stay, while an operator is a boundary: a=dev.b+dev.c becomes a=b+c. A quote inside the
    // schema name is doubled in its quoted form, so the name a"b matches "a""b".
    const struct {
        const char *Name;
        QString Schema;
        QString Text;
        QString Expected;
    } cases[] = {
        {"plain qualification", u"dev"_s, u"SELECT * FROM dev.t"_s, u"SELECT * FROM t"_s},
        {"quoted qualification", u"dev"_s, u"SELECT * FROM \"dev\".\"t\""_s, u"SELECT * FROM \"t\""_s},
        {"any letter case unquoted", u"dev"_s, u"FROM DEV.t, Dev.u"_s, u"FROM t, u"_s},
        {"name inside another word", u"dev"_s, u"SELECT device.id FROM mydev.t, device"_s,
         u"SELECT device.id FROM mydev.t, device"_s},
        {"schema word without a dot", u"dev"_s, u"-- dev build\nSET x = dev"_s, u"-- dev build\nSET x = dev"_s},
        {"at the start of the text", u"dev"_s, u"dev.f()"_s, u"f()"_s},
        {"after an operator", u"dev"_s, u"a=dev.b+dev.c"_s, u"a=b+c"_s},
        {"quoted name that merely ends in it", u"dev"_s, u"\"xdev\".t"_s, u"\"xdev\".t"_s},
        {"digits and underscores are part of a word", u"dev"_s, u"_dev.t dev1.t dev.t"_s, u"_dev.t dev1.t t"_s},
        {"schema with a quote", u"a\"b"_s, u"FROM \"a\"\"b\".t"_s, u"FROM t"_s},
        {"Japanese schema", u"開発"_s, u"FROM 開発.表, \"開発\".表2, 新開発.表3"_s, u"FROM 表, 表2, 新開発.表3"_s},
        {"empty schema leaves the text", QString(), u"FROM dev.t"_s, u"FROM dev.t"_s},
        // An unquoted word is folded by the server: it names the schema only when the
        // schema's name reads back unchanged without quotes.
        {"mixed case: only the quoted name is the schema", u"Mixed"_s, u"FROM \"Mixed\".t, Mixed.u, mixed.v"_s,
         u"FROM t, Mixed.u, mixed.v"_s},
        {"a name that looks quoted: only that name", u"\"x\""_s, u"FROM \"\"\"x\"\"\".t, \"x\".u, x.v"_s,
         u"FROM t, \"x\".u, x.v"_s},
        {"the twin of a quoted-looking name is kept", u"x"_s, u"FROM \"\"\"x\"\"\".t, \"x\".u, x.v"_s,
         u"FROM \"\"\"x\"\"\".t, u, v"_s},
        {"a key word only in quotes", u"select"_s, u"FROM \"select\".t"_s, u"FROM t"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StripSchema(c.Schema, c.Text), c.Expected) << c.Name;
}

TEST(CompVerdict, OnlyTwoWrittenEqualNonEmptyTextsAreEqual)
{
    // Equal strings are not enough. Two empty texts, two texts of only a line break, and the same
    // partial text with one side marked false all give 内容不一致, so a failed read cannot pass as a
    // match.
    const struct {
        const char *Name;
        TCompDDL Side1;
        TCompDDL Side2;
        QString Expected;
    } cases[] = {
        {"same text", {u"CREATE TABLE t ()"_s, true}, {u"CREATE TABLE t ()"_s, true}, u"内容一致"_s},
        {"other text", {u"CREATE TABLE t (a int)"_s, true}, {u"CREATE TABLE t ()"_s, true}, u"内容不一致"_s},
        {"both failed", {QString(), false}, {QString(), false}, u"内容不一致"_s},
        {"both empty", {QString(), true}, {QString(), true}, u"内容不一致"_s},
        {"one failed with the same partial text", {u"CREATE"_s, false}, {u"CREATE"_s, true}, u"内容不一致"_s},
        {"blank texts", {u"\r\n"_s, true}, {u"\r\n"_s, true}, u"内容不一致"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompVerdict(c.Side1, c.Side2), c.Expected) << c.Name;
}

// Param and Table are empty unless given. A trigger passes {} for Param to reach Table, since the
// same trigger name may exist on several tables.
RecSelInf entry(const QString &Kind, const QString &Name, const QString &Schema, const QString &Param = {},
                const QString &Table = {})
{
    RecSelInf e;
    e.strObjTyp = Kind;
    e.strObjNm = Name;
    e.strSchemaNm = Schema;
    e.strParam = Param;
    e.strTblNm = Table;
    return e;
}

TEST(PairObjectLists, PairsByKindNameArgumentsTableAndSchema)
{
    // Each entry that stays unpaired differs from its nearest partner in one part of the key: f by
    // its argument type, trg by its table, and the view T by letter case alone.
    const ColSelInf list1 = {
        entry(u"TABLE"_s, u"t"_s, u"dev"_s),
        entry(u"FUNCTION"_s, u"f"_s, u"dev"_s, u"int4"_s),
        entry(u"FUNCTION"_s, u"f"_s, u"dev"_s, u"int8"_s),
        entry(u"TRIGGER"_s, u"trg"_s, u"dev"_s, {}, u"a"_s),
        entry(u"TRIGGER"_s, u"trg"_s, u"dev"_s, {}, u"b"_s),
        entry(u"VIEW"_s, u"T"_s, u"dev"_s),
    };
    const ColSelInf list2 = {
        entry(u"TABLE"_s, u"t"_s, u"prod"_s),
        entry(u"FUNCTION"_s, u"f"_s, u"prod"_s, u"int4"_s),
        entry(u"FUNCTION"_s, u"f"_s, u"prod"_s, u"text"_s),
        entry(u"TRIGGER"_s, u"trg"_s, u"prod"_s, {}, u"a"_s),
        entry(u"VIEW"_s, u"t"_s, u"prod"_s),
        entry(u"INDEX"_s, u"t"_s, u"prod"_s),
    };
    const TCompPairing blind = PairObjectLists(list1, list2, true);
    // Pairs hold an index into list1, then one into list2, and all three results run from the end
    // of the lists to the start. Left over in list1 are view T (5), trigger trg on b (4) and
    // f(int8) (2); in list2 the index (5), view t (4) and f(text) (2).
    EXPECT_EQ(blind.Pairs, (QList<std::pair<int, int>>{{3, 3}, {1, 1}, {0, 0}}));
    EXPECT_EQ(blind.Unpaired1, (QList<int>{5, 4, 2}));
    EXPECT_EQ(blind.Unpaired2, (QList<int>{5, 4, 2}));

    // With the schema in the key nothing of dev pairs with prod.
    const TCompPairing bySchema = PairObjectLists(list1, list2, false);
    EXPECT_TRUE(bySchema.Pairs.isEmpty());
    EXPECT_EQ(bySchema.Unpaired1.size(), list1.size());
    EXPECT_EQ(bySchema.Unpaired2.size(), list2.size());
}

TEST(PairObjectLists, AnEntryTakesTheLastUnpairedEntryOfItsKey)
{
    const ColSelInf list1 = {entry(u"TABLE"_s, u"t"_s, u"a"_s), entry(u"TABLE"_s, u"t"_s, u"b"_s)};
    const ColSelInf list2 = {entry(u"TABLE"_s, u"t"_s, u"c"_s), entry(u"TABLE"_s, u"t"_s, u"d"_s),
                             entry(u"TABLE"_s, u"t"_s, u"e"_s)};
    const TCompPairing p = PairObjectLists(list1, list2, true);
    // list1 is walked from its end: entry 1 takes the last of the three equal entries, 2, then
    // entry 0 takes the last one still free, 1. Entry 0 of list2 remains.
    EXPECT_EQ(p.Pairs, (QList<std::pair<int, int>>{{1, 2}, {0, 1}}));
    EXPECT_EQ(p.Unpaired2, QList<int>{0});
}

TEST(CompCatalog, ListsThePressedKindsTheServerOffers)
{
    // Recognises a kind by the literal that opens its SELECT. The quote before the word keeps VIEW
    // from matching 'MATERIALIZED VIEW'. The result follows the order of CompKinds, not the order
    // in the statement, so Expected must be written in that order.
    const auto words = [](const QString &Sql) {
        QStringList found;
        for (const TCompKind &k : CompKinds())
            if (Sql.contains(u"SELECT '"_s + QString::fromLatin1(k.Word) + u"',"_s))
                found << QString::fromLatin1(k.Word);
        return found;
    };
    // DBVer has libpq's numeric form: 150004 is 15.4 and 90200 is 9.2.0. The old server loses
    // MATERIALIZED VIEW, AGGREGATE and PROCEDURE. Pressing only packages on a server without them
    // leaves no kind, which counts as nothing pressed and lists all.
    const struct {
        const char *Name;
        QSet<int> Pressed;
        int DBVer;
        bool EDB;
        QStringList Expected;
    } cases[] = {
        {"none pressed on PostgreSQL 15", {}, 150004, false,
         {u"TABLE"_s, u"INDEX"_s, u"VIEW"_s, u"FUNCTION"_s, u"TYPE"_s, u"TRIGGER"_s, u"SEQUENCE"_s,
          u"MATERIALIZED VIEW"_s, u"RULE"_s, u"AGGREGATE"_s, u"PROCEDURE"_s}},
        {"only packages on PostgreSQL lists all", {otPackage}, 150004, false,
         {u"TABLE"_s, u"INDEX"_s, u"VIEW"_s, u"FUNCTION"_s, u"TYPE"_s, u"TRIGGER"_s, u"SEQUENCE"_s,
          u"MATERIALIZED VIEW"_s, u"RULE"_s, u"AGGREGATE"_s, u"PROCEDURE"_s}},
        {"tables and views", {otTable, otView}, 150004, false, {u"TABLE"_s, u"VIEW"_s}},
        {"old server", {}, 90200, false,
         {u"TABLE"_s, u"INDEX"_s, u"VIEW"_s, u"FUNCTION"_s, u"TYPE"_s, u"TRIGGER"_s, u"SEQUENCE"_s, u"RULE"_s}},
        {"Advanced Server packages and synonyms", {otPackage, otSynonym}, 150004, true,
         {u"PACKAGE"_s, u"SYNONYM"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(words(BuildCompCatalogSQL(c.Pressed, u"(全て)"_s, c.DBVer, c.EDB)), c.Expected) << c.Name;
}

TEST(CompCatalog, ASchemaIsAConditionOfEveryKindAsALiteral)
{
    // The quote in o'k must arrive doubled in the condition of each of the three kinds, or the
    // literal would end early.
    const QString sql = BuildCompCatalogSQL({otTable, otTrigger, otRule}, u"o'k"_s, 150004, false);
    EXPECT_TRUE(sql.contains(u"TblNsp.nspname = 'o''k'"_s)) << sql.toStdString();
    // A trigger can belong to a table or a view, so a match on either one's schema is enough.
    EXPECT_TRUE(sql.contains(u"(TblShe.schemaname = 'o''k' OR VieShe.schemaname = 'o''k')"_s)) << sql.toStdString();
    // Rules and triggers already have a WHERE of their own, so the schema must join it with AND.
    // _RETURN is the rule behind every view and is not listed as a rule.
    EXPECT_TRUE(sql.contains(u" WHERE r.rulename <> '_RETURN'\n AND   ns.nspname = 'o''k'"_s)) << sql.toStdString();
    EXPECT_TRUE(sql.contains(u" WHERE NOT TrgInf.tgisinternal\n AND   (TblShe.schemaname"_s)) << sql.toStdString();
    EXPECT_TRUE(sql.endsWith(u"ORDER BY 4, 2, 3"_s));
    // (全て) stands for all schemas and must not become a condition on a schema of that name.
    EXPECT_FALSE(BuildCompCatalogSQL({otTable}, u"(全て)"_s, 150004, false).contains(u"nspname ="_s));
}

} // namespace
