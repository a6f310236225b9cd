// The notification ground of the editor library: persistent objects that report their
// changes, collections, the multicast list of change handlers and the component that
// carries a list of file extensions.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

class TPersistent;

// Errors raised by the editor library (list index, assignment, refusals).
class EEditorError : public std::runtime_error {
public:
    explicit EEditorError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// The string-list index error: "リストのインデックスが範囲を超えています", without the index.
[[noreturn]] void RaiseListIndexError();

// A change handler: an object and one of its methods, compared by both like a method
// pointer pair, so that the same handler can be found again and removed.
struct TChangeHandler {
    void* Data = nullptr;
    void (*Code)(void*, TPersistent*) = nullptr;

    explicit operator bool() const { return Code != nullptr; }
    void operator()(TPersistent* sender) const { Code(Data, sender); }
    bool operator==(const TChangeHandler&) const = default;

    template <auto Method, class T>
    static TChangeHandler Of(T* object)
    {
        return {object, [](void* data, TPersistent* sender) { (static_cast<T*>(data)->*Method)(sender); }};
    }
};

// Base of everything that can be copied with Assign; Assign from an unrelated class raises.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual void Assign(const TPersistent& source);
    virtual QString ClassName() const { return QStringLiteral("TPersistent"); }

protected:
    [[noreturn]] void AssignError(const TPersistent& source) const;
};

// A property object that reports changes to its owner through OnChange, once per
// outermost BeginUpdate/EndUpdate.
class TNotifyPersistent : public TPersistent {
public:
    TChangeHandler OnChange;

    virtual void Changed();
    virtual void BeginUpdate();
    virtual void EndUpdate();
    // Installed as the OnChange handler of sub-objects: their change is our change.
    virtual void ChangedProc(TPersistent* sender);
    int UpdateCount() const { return FUpdateCount; }

protected:
    int FUpdateCount = 0;
};

class TCollection;

class TCollectionItem : public TPersistent {
public:
    explicit TCollectionItem(TCollection* collection) : FCollection(collection) {}
    TCollection* Collection() const { return FCollection; }
    int Index() const;
    virtual void Changed();

private:
    TCollection* FCollection;
};

// An owning list of items; Update runs after every change unless inside BeginUpdate.
class TCollection : public TPersistent {
public:
    ~TCollection() override;
    int Count() const { return static_cast<int>(FItems.size()); }
    TCollectionItem* Item(int index) const;
    virtual TCollectionItem* Add();
    void Delete(int index);
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int IndexOf(const TCollectionItem* item) const;

protected:
    virtual std::unique_ptr<TCollectionItem> NewItem() = 0;
    virtual void Update(TCollectionItem* item) {}
    // The collection's own change processing: Update when not inside BeginUpdate.
    void Changed();

    int FUpdateCount = 0;
    std::vector<std::unique_ptr<TCollectionItem>> FItems;

    friend class TCollectionItem;
};

class TNotifyCollection : public TCollection {
public:
    explicit TNotifyCollection(TPersistent* owner) : FOwner(owner) {}
    TChangeHandler OnChange;
    TPersistent* Owner() const { return FOwner; }
    virtual void ChangedProc(TPersistent* sender);

protected:
    void Update(TCollectionItem* item) override;

private:
    TPersistent* FOwner;
};

// A list of change handlers; Remove takes out only the latest registration that matches.
class TMethodList {
public:
    virtual ~TMethodList() { Clear(); }
    virtual void Add(const TChangeHandler& method) { FList.push_back(method); }
    virtual void Remove(const TChangeHandler& method);
    void Clear() { FList.clear(); }
    int Count() const { return static_cast<int>(FList.size()); }
    const TChangeHandler& operator[](int index) const { return FList[index]; }

private:
    std::vector<TChangeHandler> FList;
};

// Broadcasts its changes to every registered handler, with the owner as sender.
class TNotifyEventList : public TNotifyPersistent {
public:
    explicit TNotifyEventList(TPersistent* owner) : FOwner(owner) {}
    void Changed() override;
    virtual void Add(const TChangeHandler& event) { FList.Add(event); }
    virtual void Remove(const TChangeHandler& event) { FList.Remove(event); }
    int Count() const { return FList.Count(); }

private:
    TMethodList FList;
    TPersistent* FOwner;
};

// A component that carries a sorted, duplicate-free list of file extensions.
class TFileExtComponent : public TPersistent {
public:
    const QStringList& FileExtList() const { return FFileExtList; }
    void SetFileExtList(const QStringList& list);
    bool HasExt(const QString& fileExt) const;

private:
    QStringList FFileExtList;
};
