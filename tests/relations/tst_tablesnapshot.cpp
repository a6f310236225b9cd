// The table's snapshot compared without a server: what changed is named by object and
// property, objects that came or went are said so, and every kind of the statement has a
// source and properties (the statement's rows are read against the test server in
// tst_tablerecreate through the editor).
#include "relations/tablesnapshot.h"

#include "core/ktoptions.h"
#include "support/scopedvalue.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a snapshot by hand and marks it as read, as if the items had come from the server.
TTableSnapshot snapshot(const QList<TTableSnapshotItem> &Items)
{
    TTableSnapshot s;
    s.Read = true;
    s.Items = Items;
    return s;
}

// Items are matched by kind, object name and property, and then their values are compared.
TEST(TableSnapshot, ChangesAreNamedByObjectAndProperty)
{
    // The option is global, so it is set through a scoped object rather than left changed for
    // other tests.
    const testsupport::ScopedValue lower(Option.UseLowerName, false);
    using K = TSnapshotKind;
    // An item holds kind, object name, property and value. The table's own properties have no
    // object name.
    const TTableSnapshot loaded = snapshot({
        {K::Table, {}, u"acl"_s, u""_s},
        {K::Table, {}, u"comment"_s, u"t"_s},
        {K::Column, u"a"_s, u"position"_s, u"1"_s},
        {K::Column, u"a"_s, u"comment"_s, u"old"_s},
        {K::Column, u"a"_s, u"default"_s, u""_s},
        {K::Column, u"Mixed"_s, u"position"_s, u"2"_s},
        {K::Index, u"gone"_s, u"definition"_s, u"CREATE INDEX gone ON s.t USING btree (a)"_s},
        {K::ReferencingKey, uR"(fk ON o."child")"_s, u"definition"_s, u"FOREIGN KEY (tid) REFERENCES s.t(a)"_s},
    });
    const struct {
        const char *what;
        // This is a complete second reading, so an object that was loaded but is absent here
        // counts as dropped.
        QList<TTableSnapshotItem> now;
        // Each changed object gets one line, with its properties joined: comment old to new and
        // default empty to 7 give a single line for column a. Lines follow the kinds, so the added
        // trigger stands before the dropped foreign key. "Mixed" and the reserved word "select"
        // are quoted, while the key's name already contains its quotes and is left as it is.
        QStringList expected;
    } cases[] = {
        {"nothing", loaded.Items, {}},
        {"a comment and a default of one column, the table's privileges",
         {{K::Table, {}, u"acl"_s, u"{a=r/b}"_s},
          {K::Table, {}, u"comment"_s, u"t"_s},
          {K::Column, u"a"_s, u"position"_s, u"1"_s},
          {K::Column, u"a"_s, u"comment"_s, u"new"_s},
          {K::Column, u"a"_s, u"default"_s, u"7"_s},
          {K::Column, u"Mixed"_s, u"position"_s, u"2"_s},
          {K::Index, u"gone"_s, u"definition"_s, u"CREATE INDEX gone ON s.t USING btree (a)"_s},
          {K::ReferencingKey, uR"(fk ON o."child")"_s, u"definition"_s, u"FOREIGN KEY (tid) REFERENCES s.t(a)"_s}},
         {u"テーブル: 権限"_s, u"列 a: コメント、省略時値"_s}},
        {"objects that came and went, names as the server quotes them",
         {{K::Table, {}, u"acl"_s, u""_s},
          {K::Table, {}, u"comment"_s, u"t"_s},
          {K::Column, u"a"_s, u"position"_s, u"1"_s},
          {K::Column, u"a"_s, u"comment"_s, u"old"_s},
          {K::Column, u"a"_s, u"default"_s, u""_s},
          {K::Trigger, u"select"_s, u"definition"_s, u"CREATE TRIGGER ..."_s}},
         {u"列 \"Mixed\": 削除"_s, u"インデックス gone: 削除"_s, u"トリガー \"select\": 追加"_s,
          uR"(参照する外部キー fk ON o."child": 削除)"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TableSnapshotChanges(loaded, snapshot(c.now)), c.expected) << c.what;
}

TEST(TableSnapshot, TheMessageListsTheChangesAndSaysWhatToDo)
{
    EXPECT_EQ(TableChangedMessage({u"列 a: コメント"_s, u"テーブル: 権限"_s}),
              u"テーブルが、この画面に読み込んだ後で変更されています。\n列 a: コメント\nテーブル: 権限\n"
              "再作成すると、これらの変更が失われます。「戻す」で読み込み直してから変更して下さい。"_s);
}

// Old items of the listed kinds are dropped and those of the new reading take their place. The new
// reading also holds a column comment, but Column is not listed, so "old" stays. A listed kind
// without items, here Constraint, is allowed.
TEST(TableSnapshot, ReplaceTakesOnlyTheKindsReadAgain)
{
    using K = TSnapshotKind;
    TTableSnapshot loaded = snapshot({{K::Column, u"a"_s, u"comment"_s, u"old"_s},
                                      {K::Index, u"i"_s, u"definition"_s, u"old"_s}});
    loaded.Replace({K::Index, K::Constraint}, snapshot({{K::Column, u"a"_s, u"comment"_s, u"new"_s},
                                                        {K::Index, u"j"_s, u"definition"_s, u"new"_s}}));
    EXPECT_EQ(loaded.Items, (QList<TTableSnapshotItem>{{K::Column, u"a"_s, u"comment"_s, u"old"_s},
                                                       {K::Index, u"j"_s, u"definition"_s, u"new"_s}}));
}

// Every kind is read, in one statement, and a kind's properties only where the server has them.
TEST(TableSnapshot, TheStatementReadsEveryKindAsTheServerHasIt)
{
    const QString all = TableSnapshotSQL(150000);
    // The loop runs up to Count, so a kind added to the enum without its own SELECT fails here.
    // The comma in the pattern keeps kind 1 from matching 10.
    for (int kind = 0; kind < int(TSnapshotKind::Count); ++kind)
        EXPECT_TRUE(all.contains(u"SELECT %1, "_s.arg(kind))) << kind;
    EXPECT_TRUE(all.contains(u"attcompression"_s));
    // The argument is the server's version number: 130000 is version 13, and attcompression came
    // with 14. In the same way 90400 is 9.4, which does not yet have pg_policy.
    EXPECT_FALSE(TableSnapshotSQL(130000).contains(u"attcompression"_s));
    EXPECT_FALSE(TableSnapshotSQL(90400).contains(u"pg_policy"_s));
    // With a list of kinds only their parts are built, so asking for indexes leaves the column
    // catalog unread.
    const QString listed = TableSnapshotSQL(150000, {TSnapshotKind::Index});
    EXPECT_TRUE(listed.contains(u"indkey"_s));
    EXPECT_FALSE(listed.contains(u"pg_attribute"_s));
}

} // namespace
