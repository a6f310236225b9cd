// TheStringList: the string list with per-line data on which the row store is built.
// One record per line (text, a second string, a pointer-sized value and two 32-bit
// words). The records stay where they were made; the order of the lines is an array of
// pointers with a gap at the last edited place, so that a run of edits at the same place
// moves nothing and the first edit far from the last one moves a pointer per line, not
// the line's whole record.
#pragma once

#include "editor/edtnotify.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

struct TheStringItem {
    QString FString;
    QString FDataStr;
    qintptr FData = 0;
    quint32 FItem = 0;
    quint32 FItem2 = 0;
};

class TheStringList : public TPersistent {
public:
    TheStringList() = default;
    TheStringList(const TheStringList&) = delete;
    TheStringList& operator=(const TheStringList&) = delete;
    ~TheStringList() override;

    QString ClassName() const override { return QStringLiteral("TheStringList"); }

    TChangeHandler OnChange;
    TChangeHandler OnChanging;

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    // A copy of the line's text; StringView reads it in place (valid until the next change).
    QString Get(int index) const;
    QStringView StringView(int index) const;
    void Put(int index, const QString& s);
    int Add(const QString& s);
    void Insert(int index, const QString& s);
    void Delete(int index);
    void Exchange(int index1, int index2);
    virtual void Clear();

    QString GetDataStr(int index) const { return Item(index).FDataStr; }
    void PutDataStr(int index, const QString& s) { Item(index).FDataStr = s; }
    qintptr GetData(int index) const { return Item(index).FData; }
    void PutData(int index, qintptr value) { Item(index).FData = value; }
    quint32 GetItem(int index) const { return Item(index).FItem; }
    void PutItem(int index, quint32 value) { Item(index).FItem = value; }
    quint32 GetItem2(int index) const { return Item(index).FItem2; }
    void PutItem2(int index, quint32 value) { Item(index).FItem2 = value; }

    // The update bracket of the string-list base: the outermost begin calls Changing,
    // the outermost end calls Changed.
    void BeginUpdate();
    void EndUpdate();

    // Appends the lines of a text block without copying it: the rows read the block in
    // place, and the list keeps the block alive until it is cleared.
    void AppendLinesOf(const QString& block, const std::vector<std::pair<int, int>>& lines);

protected:
    virtual void Changed();
    virtual void Changing();
    virtual void SetUpdateState(bool updating);

    TheStringItem& Item(int index);
    const TheStringItem& Item(int index) const;
    // Inserts count empty items at index without notification.
    void InsertItems(int index, int count);
    // Removes count items at index without notification.
    void DeleteItems(int index, int count);
    void CheckIndex(int index) const;

    int FUpdateCount = 0;

private:
    int Physical(int index) const { return index < FGap ? index : index + (FCapacity - FCount); }
    void MoveGap(int index);
    void Grow(int needed);
    void ReleaseAll();
    // Records for count new lines, empty, taken from the free ones first.
    void ReserveRecords(int count);

    TheStringItem** FList = nullptr;
    // Where the records live, in blocks, and the records of deleted lines (emptied) that
    // new lines take before a new block is made.
    std::vector<std::unique_ptr<TheStringItem[]>> FRecords;
    std::vector<TheStringItem*> FFree;
    int FCount = 0;
    int FCapacity = 0;
    int FGap = 0;
    int FBaseUpdateCount = 0;
    std::vector<QString> FBlocks;
};
