// TheStringList: bounds, the error text, notifications, the in-place rows of a block and
// records that stay where they are while the gap moves.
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

// Where a line's record lives, which the list keeps to itself.
class RecordList : public TheStringList {
public:
    const TheStringItem* Record(int index) const { return &Item(index); }
};

TEST(TheStringList, AnEditFarFromTheLastOneMovesNoRecord)
{
    // The first key typed at the end of a large file just opened: the gap stands at the top,
    // and moving it to the end must not carry every line's record along.
    RecordList list;
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QString::number(i);
    SetTextToStrings(lines.join(QStringLiteral("\r\n")), &list);
    const int last = list.Count() - 1;
    list.PutItem(0, 3);
    list.PutDataStr(last, QStringLiteral("kept"));
    const TheStringItem* first = list.Record(0);
    const TheStringItem* end = list.Record(last);
    list.Add(QStringLiteral("typed"));
    list.Insert(0, QStringLiteral("top"));
    list.Delete(2500);
    EXPECT_EQ(list.Record(1), first);
    EXPECT_EQ(list.Record(last), end);
    EXPECT_EQ(list.GetItem(1), 3u);
    EXPECT_EQ(list.GetDataStr(last), QStringLiteral("kept"));
    EXPECT_EQ(list.Get(last), QString::number(4999));
    EXPECT_EQ(list.Get(last + 1), QStringLiteral("typed"));
    // A deleted line's record, given to a new line, carries nothing of the old one.
    list.Delete(1);
    list.Insert(1, QStringLiteral("new"));
    EXPECT_EQ(list.GetItem(1), 0u);
    list.Delete(last);
    list.Insert(last, QStringLiteral("new end"));
    EXPECT_EQ(list.GetDataStr(last), QString());
    EXPECT_EQ(list.Get(last + 1), QStringLiteral("typed"));
}

} // namespace
