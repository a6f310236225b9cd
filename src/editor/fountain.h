// Colouring schemes ("fountains") and their colour items: the bracket pairs with their
// colours, the reserved words and, for the editor's own scheme, the colour of every
// token kind and the switches of its optional recognisers. A scheme broadcasts every
// change to the editors registered with its notify list.
#pragma once

#include "editor/edtnotify.h"
#include "editor/edtres.h"

#include <QStringList>

#include <functional>
#include <memory>

class TFountainParser;

using TFontStyles = quint8;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

class TFountainColor : public TNotifyPersistent {
public:
    QString ClassName() const override { return QStringLiteral("TFountainColor"); }
    void Assign(const TPersistent& source) override;

    TColor BkColor() const { return FBkColor; }
    TColor Color() const { return FColor; }
    TFontStyles Style() const { return FStyle; }
    void SetBkColor(TColor value);
    void SetColor(TColor value);
    void SetStyle(TFontStyles value);

private:
    TColor FBkColor = clNone;
    TColor FColor = clNone;
    TFontStyles FStyle = 0;
};

class TEditorColor : public TFountainColor {
public:
    QString ClassName() const override { return QStringLiteral("TEditorColor"); }
};

class TFountainColorItem : public TCollectionItem {
public:
    explicit TFountainColorItem(TCollection* collection);
    QString ClassName() const override { return QStringLiteral("TFountainColorItem"); }
    void Assign(const TPersistent& source) override;
    TFountainColor* ItemColor() const { return FItemColor.get(); }
    void SetItemColor(const TFountainColor& value) { FItemColor->Assign(value); }

private:
    std::unique_ptr<TFountainColor> FItemColor;
};

class TFountainBracketItem : public TFountainColorItem {
public:
    using TFountainColorItem::TFountainColorItem;
    QString ClassName() const override { return QStringLiteral("TFountainBracketItem"); }
    void Assign(const TPersistent& source) override;
    QString LeftBracket;
    QString RightBracket;
};

class TFountainBracketCollection : public TNotifyCollection {
public:
    static constexpr int MaxItems = 14;

    using TNotifyCollection::TNotifyCollection;
    QString ClassName() const override { return QStringLiteral("TFountainBracketCollection"); }
    TFountainBracketItem* Add() override;
    void Assign(const TPersistent& source) override;
    TFountainBracketItem* BracketItems(int index) const { return static_cast<TFountainBracketItem*>(Item(index)); }
    void SetBracketItem(int index, const TFountainBracketItem& value) { BracketItems(index)->Assign(value); }

protected:
    std::unique_ptr<TCollectionItem> NewItem() override;
};

class TEditorBracketCollection : public TFountainBracketCollection {
public:
    using TFountainBracketCollection::TFountainBracketCollection;
    QString ClassName() const override { return QStringLiteral("TEditorBracketCollection"); }
    virtual void SameBkColor(TColor b);
    virtual void SameColor(TColor c);
    virtual void SameStyle(TFontStyles style);

private:
    void ForAll(const std::function<void(TFountainColor*)>& set);
};

// A sorted string list that ignores duplicates, by default without regard to case.
class TWordList : public TPersistent {
public:
    QString ClassName() const override { return QStringLiteral("TWordList"); }
    void Assign(const TPersistent& source) override;
    void SetStrings(const QStringList& words);
    const QStringList& Strings() const { return FWords; }
    int Count() const { return static_cast<int>(FWords.size()); }
    QString operator[](int index) const { return FWords.at(index); }
    int Add(const QString& word);
    bool Find(const QString& word, int* index = nullptr) const;
    int IndexOf(const QString& word) const;
    bool operator==(const TWordList& other) const;

    bool Sorted = true;
    bool IgnoreDuplicates = true;
    bool CaseSensitive = false;

private:
    int Compare(const QString& a, const QString& b) const;
    QStringList FWords;
};

enum TFountainColorOperation : quint8 { coBkColor = 1, coColor = 2, coStyle = 4 };
using TFountainColorOperations = quint8;

// A colouring scheme.
class TFountain : public TFileExtComponent {
public:
    ~TFountain() override;
    QString ClassName() const override { return QStringLiteral("TFountain"); }

    TFountainBracketCollection* Brackets() const { return FBrackets.get(); }
    void SetBrackets(const TFountainBracketCollection& value) { FBrackets->Assign(value); }
    TNotifyEventList* NotifyEventList() const { return FNotifyEventList.get(); }
    // Handlers called, with the scheme as sender, when the scheme is destroyed, so that
    // editors using it forget it instead of keeping a dangling reference.
    void FreeNotification(const TChangeHandler& handler) { FFreeNotifyList.Add(handler); }
    void RemoveFreeNotification(const TChangeHandler& handler) { FFreeNotifyList.Remove(handler); }
    TFountainColor* Reserve() const { return FReserve.get(); }
    void SetReserve(const TFountainColor& value) { FReserve->Assign(value); }
    const TWordList& ReserveWordList() const { return FReserveWordList; }
    void SetReserveWordList(const TWordList& value);
    void SetReserveWordList(const QStringList& value);

    // A new parser of this scheme's parser class; the caller owns it.
    virtual std::unique_ptr<TFountainParser> CreateParser();
    bool HasItalicFontStyle() const;
    // Gives every colour item of the scheme the chosen attributes of fountainColor.
    void SameFountainColor(const TFountainColor& fountainColor, TFountainColorOperations operations);
    // Calls visit on every colour item reachable from the scheme.
    virtual void ForEachColor(const std::function<void(TFountainColor*)>& visit) const;

protected:
    // A scheme is made through a descendant that names its parser class; the descendant's
    // constructor calls Construct, so that its own bracket collection is created.
    TFountain();
    void Construct();
    virtual std::unique_ptr<TFountainBracketCollection> CreateBrackets();

private:
    std::unique_ptr<TNotifyEventList> FNotifyEventList;
    TMethodList FFreeNotifyList;
    std::unique_ptr<TFountainBracketCollection> FBrackets;
    std::unique_ptr<TFountainColor> FReserve;
    TWordList FReserveWordList;
};

class TEditorFountain;

class TEditorColors : public TNotifyPersistent {
public:
    explicit TEditorColors(TFountain* fountain);
    QString ClassName() const override { return QStringLiteral("TEditorColors"); }
    void Assign(const TPersistent& source) override;

    TEditorColor* Ank() const { return FAnk.get(); }
    TEditorColor* Comment() const { return FComment.get(); }
    TEditorColor* DBCS() const { return FDBCS.get(); }
    TEditorColor* Hit() const { return FHit.get(); }
    TEditorColor* Int() const { return FInt.get(); }
    TEditorColor* Mail() const { return FMail.get(); }
    TFountainColor* Reserve() const { return FFountain->Reserve(); }
    TEditorColor* Select() const { return FSelect.get(); }
    TEditorColor* Str() const { return FStr.get(); }
    TEditorColor* Symbol() const { return FSymbol.get(); }
    TEditorColor* Url() const { return FUrl.get(); }
    // Every item in published order (Reserve included).
    std::vector<TFountainColor*> Items() const;

private:
    std::unique_ptr<TEditorColor> NewColor();
    TFountain* FFountain;
    std::unique_ptr<TEditorColor> FAnk, FComment, FDBCS, FHit, FInt, FMail, FSelect, FStr, FSymbol, FUrl;
};

// The scheme built into every editor.
class TEditorFountain : public TFountain {
public:
    TEditorFountain();
    QString ClassName() const override { return QStringLiteral("TEditorFountain"); }

    TEditorColors* Colors() const { return FColors.get(); }
    void SetColors(const TEditorColors& value) { FColors->Assign(value); }
    TEditorBracketCollection* EditorBrackets() const { return static_cast<TEditorBracketCollection*>(Brackets()); }

    std::unique_ptr<TFountainParser> CreateParser() override;
    void ForEachColor(const std::function<void(TFountainColor*)>& visit) const override;

    virtual void SameBkColor(TColor b);
    virtual void SameColor(TColor c);
    virtual void SameStyle(TFontStyles style);

    // Written by the view settings, which report the change themselves.
    QString FCommenter;
    bool FControlCode = false;
    QString FHexPrefix;
    bool FMail = false;
    QString FQuotation;
    QString FDoubleQuotation;
    bool FUrl = false;

protected:
    std::unique_ptr<TFountainBracketCollection> CreateBrackets() override;

private:
    void SameAttribute(const std::function<void(TFountainColor*)>& set);
    std::unique_ptr<TEditorColors> FColors;
};
