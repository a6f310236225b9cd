// TheStringList: one record per line in a gap array.
#include "editor/hestrlist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A string that reads memory it does not own (a loaded block, or static data).
bool IsForeignView(const QString& s)
{
    return !s.isEmpty() && s.capacity() == 0;
}

} // namespace

TheStringList::~TheStringList()
{
    OnChange = {};
    OnChanging = {};
    ReleaseAll();
}

void TheStringList::ReleaseAll()
{
    FFree.clear();
    FRecords.clear();
    std::free(FList);
    FList = nullptr;
    FCount = FCapacity = FGap = 0;
    FBlocks.clear();
}

void TheStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= FCount)
        RaiseListIndexError();
}

TheStringItem& TheStringList::Item(int index)
{
    CheckIndex(index);
    return *FList[Physical(index)];
}

const TheStringItem& TheStringList::Item(int index) const
{
    CheckIndex(index);
    return *FList[Physical(index)];
}

QString TheStringList::Get(int index) const
{
    const QString& s = Item(index).FString;
    // A row that reads a loaded block in place is handed out as an owned copy, so that
    // no caller keeps a view into a block that a later Clear releases.
    if (IsForeignView(s))
        return QString(s.constData(), s.size());
    return s;
}

QStringView TheStringList::StringView(int index) const
{
    return Item(index).FString;
}

void TheStringList::Put(int index, const QString& s)
{
    CheckIndex(index);
    Changing();
    FList[Physical(index)]->FString = s;
    Changed();
}

int TheStringList::Add(const QString& s)
{
    Insert(FCount, s);
    return FCount - 1;
}

void TheStringList::Insert(int index, const QString& s)
{
    if (index < 0 || index > FCount)
        RaiseListIndexError();
    Changing();
    InsertItems(index, 1);
    FList[Physical(index)]->FString = s;
    Changed();
}

void TheStringList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    DeleteItems(index, 1);
    Changed();
}

void TheStringList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(FList[Physical(index1)], FList[Physical(index2)]);
    Changed();
}

void TheStringList::Clear()
{
    if (FCount == 0) {
        ReleaseAll();
        return;
    }
    Changing();
    ReleaseAll();
    Changed();
}

void TheStringList::BeginUpdate()
{
    if (FBaseUpdateCount++ == 0)
        SetUpdateState(true);
}

void TheStringList::EndUpdate()
{
    if (--FBaseUpdateCount == 0)
        SetUpdateState(false);
}

void TheStringList::SetUpdateState(bool updating)
{
    if (updating) {
        Changing();
        ++FUpdateCount;
    } else {
        --FUpdateCount;
        Changed();
    }
}

void TheStringList::Changed()
{
    if (FUpdateCount == 0 && OnChange)
        OnChange(this);
}

void TheStringList::Changing()
{
    if (FUpdateCount == 0 && OnChanging)
        OnChanging(this);
}

void TheStringList::MoveGap(int index)
{
    const int gap = FCapacity - FCount;
    if (gap == 0 || index == FGap) {
        FGap = index;
        return;
    }
    if (index < FGap)
        std::memmove(FList + index + gap, FList + index, sizeof(TheStringItem*) * (FGap - index));
    else
        std::memmove(FList + FGap, FList + FGap + gap, sizeof(TheStringItem*) * (index - FGap));
    FGap = index;
}

void TheStringList::Grow(int needed)
{
    int capacity = FCapacity;
    if (FCount == 0)
        capacity = needed;
    while (capacity < needed)
        capacity += capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4;
    // Close the gap at the end first, so that the items stay in order when reallocated.
    MoveGap(FCount);
    void* list = std::realloc(static_cast<void*>(FList), sizeof(TheStringItem*) * capacity);
    if (!list)
        throw std::bad_alloc();
    FList = static_cast<TheStringItem**>(list);
    FCapacity = capacity;
}

void TheStringList::ReserveRecords(int count)
{
    const int missing = count - static_cast<int>(FFree.size());
    if (missing <= 0)
        return;
    // Lines added one by one take their records from blocks that grow with the list, up
    // to a thousand: a list of a few rows (an edit's new rows) makes no more than it needs.
    const int block = std::max(missing, std::clamp(FCount / 4, 4, 1024));
    FRecords.push_back(std::make_unique<TheStringItem[]>(block));
    TheStringItem* records = FRecords.back().get();
    FFree.reserve(FFree.size() + block);
    for (int i = block - 1; i >= 0; --i)
        FFree.push_back(records + i);
}

void TheStringList::InsertItems(int index, int count)
{
    if (count <= 0)
        return;
    if (FCount + count > FCapacity)
        Grow(FCount + count);
    ReserveRecords(count);
    MoveGap(index);
    for (int i = 0; i < count; ++i) {
        FList[FGap + i] = FFree.back();
        FFree.pop_back();
    }
    FGap += count;
    FCount += count;
}

void TheStringList::DeleteItems(int index, int count)
{
    if (count <= 0)
        return;
    MoveGap(index);
    const int gap = FCapacity - FCount;
    for (int i = 0; i < count; ++i) {
        TheStringItem* record = FList[FGap + gap + i];
        *record = TheStringItem();
        FFree.push_back(record);
    }
    FCount -= count;
}

void TheStringList::AppendLinesOf(const QString& block, const std::vector<std::pair<int, int>>& lines)
{
    if (lines.empty())
        return;
    Changing();
    // A block that is itself a view of foreign memory is copied once, so that we own it.
    FBlocks.push_back(IsForeignView(block) ? QString(block.constData(), block.size()) : block);
    const QChar* data = FBlocks.back().constData();
    const int first = FCount;
    const int n = static_cast<int>(lines.size());
    if (FCount == 0 && FCapacity < n) {
        // A loaded text is edited from its top first: leave the room for growth in
        // front of the rows, so that the first edits there move nothing.
        std::free(FList);
        const int capacity = n + (n > 64 ? n / 4 : n > 8 ? 16 : 4);
        FList = static_cast<TheStringItem**>(std::malloc(sizeof(TheStringItem*) * capacity));
        if (!FList)
            throw std::bad_alloc();
        FCapacity = capacity;
        FGap = 0;
        FCount = n;
        // Written now, so that the first edit far below does not wait for the gap's pages.
        std::fill(FList, FList + (capacity - n), nullptr);
        FRecords.push_back(std::make_unique<TheStringItem[]>(n));
        TheStringItem* records = FRecords.back().get();
        for (int i = 0; i < n; ++i)
            FList[Physical(i)] = records + i;
    } else {
        InsertItems(first, n);
    }
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].second > 0)
            FList[Physical(first + static_cast<int>(i))]->FString =
                QString::fromRawData(data + lines[i].first, lines[i].second);
    Changed();
}
