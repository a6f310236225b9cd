// TheStringList: bounds, the error text, notifications and the in-place rows of a block.
#include "editor/edtchars.h"
#include "editor/hestrlist.h"

#include <gtest/gtest.h>

namespace {

const QString kIndexError = QStringLiteral("リストのインデックスが範囲を超えています");

QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EEditorError& e) {
        return e.Message();
    }
    return QString();
}

struct Counter {
    int changes = 0;
    int changings = 0;
    void Change(TPersistent*) { ++changes; }
    void Changing(TPersistent*) { ++changings; }
};

TEST(TheStringList, IndexErrorsLeaveTheListUnchanged)
{
    TheStringList list;
    list.Add(QStringLiteral("a"));
    list.Add(QStringLiteral("b"));
    list.Add(QStringLiteral("c"));
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"get -1", [&] { list.Get(-1); }},
        {"get count", [&] { list.Get(3); }},
        {"put count", [&] { list.Put(3, "x"); }},
        {"insert beyond count", [&] { list.Insert(4, "x"); }},
        {"delete count", [&] { list.Delete(3); }},
        {"exchange 0 and 5", [&] { list.Exchange(0, 5); }},
        {"item of count", [&] { list.GetItem(3); }},
        {"data string of -1", [&] { list.PutDataStr(-1, "x"); }},
    };
    for (const auto& [name, f] : cases)
        EXPECT_EQ(ErrorOf(f), kIndexError) << name;
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(0), QStringLiteral("a"));
    EXPECT_EQ(list.Get(2), QStringLiteral("c"));
}

TEST(TheStringList, InsertAtCountAppendsAndExchangeSwapsWholeItems)
{
    TheStringList list;
    list.Insert(0, QStringLiteral("a"));
    list.Insert(1, QStringLiteral("b"));
    list.PutItem(0, 7);
    list.PutDataStr(0, QStringLiteral("d"));
    list.Exchange(0, 1);
    EXPECT_EQ(list.Get(0), QStringLiteral("b"));
    EXPECT_EQ(list.Get(1), QStringLiteral("a"));
    EXPECT_EQ(list.GetItem(1), 7u);
    EXPECT_EQ(list.GetDataStr(1), QStringLiteral("d"));
    EXPECT_EQ(list.GetItem(0), 0u);
}

TEST(TheStringList, NotifiesAroundChangesButNotForData)
{
    TheStringList list;
    Counter counter;
    list.OnChange = TChangeHandler::Of<&Counter::Change>(&counter);
    list.OnChanging = TChangeHandler::Of<&Counter::Changing>(&counter);
    list.Add(QStringLiteral("a"));
    list.Put(0, QStringLiteral("b"));
    list.PutItem(0, 1);
    list.PutData(0, 2);
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(counter.changings, 2);
    list.BeginUpdate();
    list.Add(QStringLiteral("c"));
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(counter.changes, 3);
    EXPECT_EQ(counter.changings, 3);
}

TEST(TheStringList, EditsAnywhereKeepOrder)
{
    // The gap moves between edits at the top, in the middle and at the end.
    TheStringList list;
    QStringList expected;
    for (int i = 0; i < 200; ++i) {
        const int at = (i * 37) % (list.Count() + 1);
        const QString s = QString::number(i);
        list.Insert(at, s);
        expected.insert(at, s);
        if (i % 7 == 3) {
            const int del = (i * 13) % list.Count();
            list.Delete(del);
            expected.removeAt(del);
        }
    }
    QStringList got;
    for (int i = 0; i < list.Count(); ++i)
        got << list.Get(i);
    EXPECT_EQ(got, expected);
}

TEST(TheStringList, RowsOfALoadedBlockOutliveAClear)
{
    TheStringList list;
    SetTextToStrings(QStringLiteral("first\r\nsecond"), &list);
    const QString kept = list.Get(1);
    list.Clear();
    SetTextToStrings(QStringLiteral("other text"), &list);
    EXPECT_EQ(kept, QStringLiteral("second"));
    EXPECT_EQ(list.Get(0), QStringLiteral("other text"));
    list.Insert(0, QStringLiteral("top"));
    list.Add(QStringLiteral("end"));
    EXPECT_EQ(list.Get(0), QStringLiteral("top"));
    EXPECT_EQ(list.Get(1), QStringLiteral("other text"));
    EXPECT_EQ(list.Get(2), QStringLiteral("end"));
}

} // namespace
