// Catalog rows turned into item texts: argument lists, sizes, the item contract of the
// compact all-kinds layout, sequence values.
#include "connection/objlistrow.h"

#include "core/ktoptions.h"
#include "platform/db/dberror.h"

#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include <gtest/gtest.h>

using testsupport::ScopedValue;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The statement and roles the list builds for a kind word (or "%").
TObjectListQuery Query(const char *kind, bool treeData)
{
    TObjectListRequest request;
    request.Kind = q(kind);
    request.TreeData = treeData;
    request.DBVer = 150000;
    return BuildObjectListQuery(request);
}

TTypeTable Types()
{
    TTypeTable types;
    types.Add(q("23"), q("int4"), q("pg_catalog"));
    types.Add(q("25"), q("text"), q("pg_catalog"));
    types.Add(q("9001"), q("mood"), q("other"));
    types.Add(q("9002"), q("Pair"), q("me"));
    types.Add(q("9003"), q("\"zq_quoted"), q("me"));
    types.Add(q("9004"), q("zq_quoted"), q("a\"b"));
    types.Add(q("18"), q("char"), q("pg_catalog"));
    types.Add(q("9005"), q("\"zq_quoted\""), q("me"));
    types.Add(q("9006"), q("zq_quoted"), q("\"other\""));
    return types;
}

TEST(ObjectListRules, ArgumentLists)
{
    ScopedValue<bool> lower(Option.UseLowerName, false);
    const TTypeTable types = Types();
    const QStringList oids{q("23"), q("25"), q("9001"), q("9002")};
    EXPECT_EQ(types.ArgumentText(oids, {}, q("me")), q("int4,text,other.mood,Pair"));
    // The column shows what a call passes: OUT arguments and RETURNS TABLE columns are results.
    EXPECT_EQ(types.ArgumentText(oids, {q("i"), q("o"), q("b"), q("v")}, q("me")), q("int4,other.mood,Pair"));
    EXPECT_EQ(types.ArgumentText({q("23"), q("23"), q("25")}, {q("i"), q("t"), q("t")}, q("me")), q("int4"));
    EXPECT_EQ(types.DropArgumentText(oids, {}, q("me")), q("int4,text,other.mood,\"Pair\""));
    EXPECT_EQ(types.DropArgumentText(oids, {q("i"), q("o"), q("b"), q("v")}, q("me")),
              q("int4,other.mood,\"Pair\""));
    // The result columns of RETURNS TABLE are no arguments.
    EXPECT_EQ(types.DropArgumentText({q("23"), q("23"), q("25")}, {q("i"), q("t"), q("t")}, q("me")), q("int4"));
    EXPECT_EQ(types.ArgumentText({q("777")}, {}, q("me")), q("777"));
    // A quote in a type's name or schema, or a type named like a key word, names
    // exactly that type.
    EXPECT_EQ(types.DropArgumentText({q("9003"), q("9004"), q("18")}, {}, q("me")),
              q("\"\"\"zq_quoted\",\"a\"\"b\".zq_quoted,\"char\""));
    // A type or schema whose name looks quoted is that type, never its twin.
    EXPECT_EQ(types.DropArgumentText({q("9005"), q("9006")}, {}, q("me")),
              q("\"\"\"zq_quoted\"\"\",\"\"\"other\"\"\".zq_quoted"));
}

TEST(ObjectListRules, SizeInKilobytes)
{
    EXPECT_EQ(SizeKBText(q("24576")), q("          24"));
    EXPECT_EQ(SizeKBText(q("x")), q("           0"));
    EXPECT_EQ(SizeKBText(q("1536")), q("           2"));
}

// A row of the all-kinds query: the positions 0 to 15.
QStringList AllKindsRow(const char *kind, const char *name, const char *oid, const char *table, const char *args,
                        const char *modes, const char *typeKind)
{
    return {q(kind), q(name), q("me"), q(kind), q(oid), q(table), q(args), q(""), q("owner"), q("note"),
            q(*args || *typeKind ? oid : "0"), q(typeKind), q(""), q(table), q(modes), q(typeKind)};
}

TEST(ObjectListRules, CompactAllKindsRowsKeepTheContract)
{
    ScopedValue<bool> lower(Option.UseLowerName, false);
    const TTypeTable types = Types();
    const TObjectRowConverter compact(Query("%", false), q("me"), types, nullptr);
    const TObjectRowConverter full(Query("%", true), q("me"), types, nullptr);

    const TObjectRow function = compact.Convert(AllKindsRow("FUNCTION", "f", "501", "", "23\r\n25", "i\r\no", ""));
    EXPECT_EQ(function.ImageIndex, otFunction);
    EXPECT_EQ(function.Caption(), q("f"));
    EXPECT_EQ(function.SubItem(siSchema), q("me"));
    EXPECT_EQ(function.SubItem(siKind), q("FUNCTION"));
    EXPECT_EQ(function.SubItem(3), q("int4"));   // the column 引数: the OUT argument is a result
    EXPECT_EQ(function.SubItem(siOid), q("501"));
    EXPECT_EQ(function.SubItem(siDropArgs), q("int4"));

    const TObjectRow trigger = compact.Convert(AllKindsRow("TRIGGER", "t", "601", "items", "", "", ""));
    EXPECT_EQ(trigger.SubItem(2), q("items"));   // the column テーブル名
    EXPECT_EQ(trigger.SubItem(siTable), q("items"));

    const TObjectRow type = compact.Convert(AllKindsRow("TYPE", "p", "701", "", "", "", "c"));
    EXPECT_EQ(type.SubItem(siOid), q("701"));
    EXPECT_EQ(type.SubItem(siTypeKind), q("c"));

    const TObjectRow fullFunction = full.Convert(AllKindsRow("FUNCTION", "f", "501", "", "23", "", ""));
    EXPECT_EQ(fullFunction.SubItem(2), q("501"));   // the column OID
    EXPECT_EQ(fullFunction.SubItem(siOid), q("501"));
    EXPECT_EQ(fullFunction.SubItem(siDropArgs), q("int4"));
}

TEST(ObjectListRules, SequenceValuesOrEmptyColumns)
{
    const TObjectListQuery query = Query("SEQUENCE", true);
    const QStringList row{q("SEQUENCE"), q("seq"), q("me"), q("SEQUENCE"), q("42"), q(""), q(""), q(""), q(""),
                          q(""), q(""), q("owner"), q("note")};
    const TTypeTable types;
    QStringList asked;
    const TObjectRowConverter reads(query, q("me"), types, [&asked](const QString &schema, const QString &name) {
        asked << schema + q(".") + name;
        return QStringList{q("5"), q("1"), q("100"), q("2"), q("YES"), q("3")};
    });
    EXPECT_EQ(reads.Convert(row).SubItems(),
              (QStringList{q("me"), q("SEQUENCE"), q("42"), q("5"), q("1"), q("100"), q("2"), q("YES"), q("3"),
                           q("owner"), q("note")}));
    EXPECT_EQ(asked, QStringList{q("me.seq")});

    const TObjectRowConverter refused(query, q("me"), types, [](const QString &, const QString &) -> QStringList {
        throw EDBError(TDBErrorKind::Server, q("ERROR: permission denied for sequence seq"));
    });
    EXPECT_EQ(refused.Convert(row).SubItems(),
              (QStringList{q("me"), q("SEQUENCE"), q("42"), q(""), q(""), q(""), q(""), q(""), q(""), q("owner"),
                           q("note")}));
}

} // namespace
