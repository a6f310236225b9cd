// Notification ground of the editor library.
#include "editor/edtnotify.h"

#include <algorithm>

// Carries change notices from settings, items and lists to their listeners. Each notifying object
// counts its open updates and calls out only at a count of zero, so every BeginUpdate needs its
// EndUpdate. Collections send changes through Update, which TNotifyCollection turns into OnChange;
// the event list calls all its handlers instead of one.
void RaiseListIndexError()
{
    throw EEditorError(QStringLiteral("リストのインデックスが範囲を超えています"));
}

void TPersistent::Assign(const TPersistent& source)
{
    // A class that can be copied overrides this; without an override Assign raises.
    AssignError(source);
}

void TPersistent::AssignError(const TPersistent& source) const
{
    throw EEditorError(QStringLiteral("%1 を %2 に代入できません").arg(source.ClassName(), ClassName()));
}

void TNotifyPersistent::Changed()
{
    if (FUpdateCount == 0 && OnChange)
        OnChange(this);
}

void TNotifyPersistent::BeginUpdate()
{
    ++FUpdateCount;
}

void TNotifyPersistent::EndUpdate()
{
    --FUpdateCount;
    // Changed tests the count itself: an inner EndUpdate stays silent, the outermost reports even
    // if nothing changed.
    Changed();
}

void TNotifyPersistent::ChangedProc(TPersistent* sender)
{
    // Stops an endless loop when the object's own OnChange leads back here.
    if (sender != this)
        Changed();
}

int TCollectionItem::Index() const
{
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TCollectionItem::Changed()
{
    // Passes the item, while changes of the collection itself pass null.
    if (FCollection && FCollection->FUpdateCount == 0)
        FCollection->Update(this);
}

TCollection::~TCollection() = default;

TCollectionItem* TCollection::Item(int index) const
{
    if (index < 0 || index >= Count())
        RaiseListIndexError();
    return FItems[index].get();
}

TCollectionItem* TCollection::Add()
{
    FItems.push_back(NewItem());
    // The item is already in the list when Update runs.
    Changed();
    return FItems.back().get();
}

void TCollection::Delete(int index)
{
    // Called only for its range check, which raises before erase can run.
    Item(index);
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TCollection::Clear()
{
    if (FItems.empty())
        return;
    // Listeners hear one notice, with the list already empty.
    BeginUpdate();
    FItems.clear();
    EndUpdate();
}

void TCollection::EndUpdate()
{
    --FUpdateCount;
    Changed();
}

int TCollection::IndexOf(const TCollectionItem* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].get() == item)
            return i;
    return -1;
}

void TCollection::Changed()
{
    if (FUpdateCount == 0)
        Update(nullptr);
}

void TNotifyCollection::ChangedProc(TPersistent* sender)
{
    if (sender != this)
        Changed();
}

void TNotifyCollection::Update(TCollectionItem*)
{
    if (OnChange)
        OnChange(this);
}

void TMethodList::Remove(const TChangeHandler& method)
{
    // Backwards, so that of equal registrations the latest goes.
    for (int i = Count() - 1; i >= 0; --i) {
        if (FList[i] == method) {
            FList.erase(FList.begin() + i);
            return;
        }
    }
}

void TNotifyEventList::Changed()
{
    if (FUpdateCount != 0)
        return;
    // A handler may unregister itself while being called: walk a copy.
    std::vector<TChangeHandler> handlers;
    // A handler removed by an earlier one is still called in this round.
    for (int i = 0; i < FList.Count(); ++i)
        handlers.push_back(FList[i]);
    for (const TChangeHandler& handler : handlers)
        handler(FOwner);
}

void TFileExtComponent::SetFileExtList(const QStringList& list)
{
    FFileExtList.clear();
    // The first spelling wins: "TXT" after "txt" is dropped.
    for (const QString& ext : list)
        if (!HasExt(ext))
            FFileExtList.insert(std::lower_bound(FFileExtList.begin(), FFileExtList.end(), ext,
                                                 [](const QString& a, const QString& b) {
                                                     return a.compare(b, Qt::CaseInsensitive) < 0;
                                                 }),
                                ext);
}

bool TFileExtComponent::HasExt(const QString& fileExt) const
{
    auto it = std::lower_bound(FFileExtList.begin(), FFileExtList.end(), fileExt,
                               [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return it != FFileExtList.end() && it->compare(fileExt, Qt::CaseInsensitive) == 0;
}
