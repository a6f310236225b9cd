// The row store behind every editor: one item per screen row with packed attributes,
// the one edit primitive ReplaceRows (one undo step per call), the lazy colouring scan,
// undo and redo, and the editors that share the store (its clients).
#pragma once

#include "editor/edtprop.h"
#include "editor/rowattr.h"

#include <QIODevice>
#include <QStringList>

#include <memory>
#include <vector>

class TEditorCore;
class TEditorScreenStrings;
class TEditorTextMark;

// What the last completed change did to the rows; read by the clients when they repaint.
struct TEditorDrawInfo {
    int Start = 0;
    int Delete = 0;
    int Insert = 0;
    int Invalid = 0;
    bool NeedUpdate = false;
};

struct TUndoData {
    int Row = 0;
    int Col = 0;
    int DataRow = -1;
    int DeleteCount = 0;
    TRowAttribute RowAttribute = raInvalid;
    QString InsertStr;
};

class TUndoDataList {
public:
    int Count() const { return static_cast<int>(FList.size()); }
    TUndoData* operator[](int i) const { return FList[i].get(); }
    TUndoData* Last() const { return FList.back().get(); }
    TUndoData* Add(std::unique_ptr<TUndoData> data);
    void Delete(int index) { FList.erase(FList.begin() + index); }
    void Clear() { FList.clear(); }

private:
    std::vector<std::unique_ptr<TUndoData>> FList;
};

class TEditorUndoObj {
public:
    explicit TEditorUndoObj(TEditorScreenStrings* list) : FList(list) {}
    virtual ~TEditorUndoObj() = default;

    virtual TUndoData* NewUndoData();
    virtual bool CanRedo() const { return FRedoList.Count() > 0; }
    virtual bool CanUndo() const { return FUndoList.Count() > 0; }
    virtual void Redo();
    virtual void Undo();
    virtual void AddRedoData(const TUndoData& data);
    virtual void Clear();

    int ListMax() const { return FListMax; }
    // The depth never falls below 64.
    void SetListMax(int value) { FListMax = std::max(64, value); }
    const TUndoDataList& UndoList() const { return FUndoList; }
    const TUndoDataList& RedoList() const { return FRedoList; }

private:
    // Applies a record: takes out the rows it put in and puts its saved rows back.
    // Returns the inverse record (the rows taken out), with the caret unset.
    TUndoData Apply(const TUndoData& record);

    TEditorScreenStrings* FList;
    int FListMax = 64;
    bool FRedoing = false;
    TUndoDataList FRedoList;
    TUndoDataList FUndoList;
};

class TEditorScreenStrings : public TEditorStringList {
public:
    TEditorScreenStrings();
    ~TEditorScreenStrings() override;
    QString ClassName() const override { return QStringLiteral("TEditorScreenStrings"); }

    // Clients. The store frees itself when its last client leaves.
    void AddClient(TEditorCore* editor);
    void RemoveClient(TEditorCore* editor);
    int ClientCount() const { return static_cast<int>(FClients.size()); }
    TEditorCore* Client(int i) const { return FClients[i]; }
    TEditorCore* ActiveClient() const;
    TEditorCore* FirstClient() const { return FClients.empty() ? nullptr : FClients.front(); }

    // The edit primitive: replaces rows Index .. Index + Count - 1 with their row ends by
    // Str (any number of line breaks). One undo record per call.
    void ReplaceRows(int index, int count, const QString& str);
    // Rows scanned at once to reach a row; further below the scanned prefix the editors
    // paint from provisional states while the scan catches up when idle.
    static constexpr int SyncScanRows = 1000;
    int ScanRows(int index, bool notify);
    // The scanned rows always form a prefix of the store: every scan starts at its end or
    // inside it, and a scan that stops short of convergence unmarks all rows after it.
    // The length of that prefix, or of its part above row end.
    int ScannedCount() const { return ScannedCount(Count()); }
    int ScannedCount(int end) const;
    void RescanAll();
    struct TJoined {
        QString Text;
        TRowAttribute RowEnd = raInvalid;
        int Rows = 0;
    };
    // Count = -1: to the end of Index's logical line.
    TJoined JoinRows(int index, int count) const;
    // Character offsets count UTF-16 units, 2 for the CR LF after a row that ends a line
    // and nothing at a wrap point or after the end-of-text row. This is the one walk
    // between rows and offsets; the caret, the selection and the edit commands share it.
    static int OffsetSize(qsizetype length, TRowAttribute end)
    {
        return static_cast<int>(length) + (end == raCrlf ? 2 : 0);
    }
    int RowOffsetSize(int row) const { return OffsetSize(StringView(row).size(), Rows(row)); }
    // Characters from the start of startRow to the start of row.
    int CharsBefore(int startRow, int row) const;
    // The row in which an offset counted from the start of startRow falls, and the index
    // in it. The walk stops at the end-of-text row (the index may then pass its end) and
    // gives the row count for an offset beyond a final line end.
    std::pair<int, int> RowAtOffset(int startRow, int offset) const;
    int LineStartRow(int row) const;
    int LineEndRow(int row) const;
    void AddRowEnd(int row, QString& s) const;
    TRowMarks DeleteRows(int index, int count);
    void UpdateList(int index, int count, const TEditorStringList& list);
    // Every change of rows reports itself here, to the clients' repaint and to the text
    // marks.
    void SetDrawInfo(int start, int deleteCount, int invalid, int insert);
    void AddTextMark(TEditorTextMark* mark) { FTextMarks.push_back(mark); }
    void RemoveTextMark(TEditorTextMark* mark);
    const TEditorDrawInfo& DrawInfo() const { return FDrawInfo; }
    void ResetDrawInfo() { FDrawInfo = {}; }

    void Undo() { FUndoObj->Undo(); }
    void Redo() { FUndoObj->Redo(); }
    TEditorUndoObj* UndoObj() const { return FUndoObj.get(); }
    void Clear() override;

    virtual void IncludeRowMarks(TRowMarks marks) { FValidRowMarks |= marks; }
    virtual void ExcludeRowMarks(TRowMarks marks) { FValidRowMarks &= ~marks; }
    virtual TRowMarks ValidRowMarks() const { return FValidRowMarks; }

    void NotifyClients();
    void NotifyClientsEvent(TPersistent* sender);
    void CleanClientSelections();
    void ClampClientRows();
    void ResetClientCols();
    void RefreshClients();

    // Word wrap. The cutting of one line into rows is the wrap engine's (WrapLine); the
    // store splits texts into lines, re-wraps and un-wraps.
    virtual void WrapToList(const QString& text, TEditorStringList& list) const;
    virtual int WrapRowCount(const QString& line) const;
    virtual void ReWrapAll();
    virtual void UnWrapAll();
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    TEditorWrapOption* WrapOption() const { return FWrapOption.get(); }
    void WrapOptionChanged(TPersistent* sender);

    // The whole text as logical lines: CR LF after every row that ends a line, nothing
    // at a wrap point or after a last row without a line break. Saving writes this text,
    // so a word-wrapped text is saved as the user typed it.
    QString Text() const;
    void SaveToStream(QIODevice& device) const;
    void SaveToFile(const QString& fileName) const;

    // Sets the rows from a text split at CR LF, CR or LF, all raCrlf, the last raEof when
    // the text does not end with a line break. Not undoable; no rescan. lineEnds: as for
    // SplitLines.
    void LoadText(const QString& text, QStringList* lineEnds = nullptr);

protected:
    virtual std::unique_ptr<TEditorUndoObj> CreateUndoObj();
    virtual std::unique_ptr<TEditorWrapOption> CreateWrapOption();
    // Appends the rows of one line (without its line break) to list: one raCrlf row
    // without word wrap; with word wrap the rows the wrap engine cuts.
    virtual void WrapLine(QStringView line, TEditorStringList& list) const;
    void SetUpdateState(bool updating) override;
    bool Loading() const;

private:
    void ReplaceRowsFromList(int first, int replaced, const TEditorStringList& list);
    // Word wrap cuts the whole text into `rows` other rows: the text marks learn it.
    void RowsCutAnew(int rows);

    std::vector<TEditorCore*> FClients;
    std::vector<TEditorTextMark*> FTextMarks;
    TEditorDrawInfo FDrawInfo;
    TRowMarks FValidRowMarks = 0;
    std::unique_ptr<TEditorUndoObj> FUndoObj;
    bool FWordWrap = false;
    std::unique_ptr<TEditorWrapOption> FWrapOption;

    friend class TEditorUndoObj;
};
