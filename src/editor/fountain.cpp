// Colouring schemes and colour items.
#include "editor/fountain.h"

#include "editor/fountainparser.h"

#include <algorithm>

// Holds the colour attributes, bracket pairs and reserved words of a scheme, and the chain that
// reports their changes. A colour reports through its OnChange handler: bracket colours pass
// through their collection and the editor's token colours through TEditorColors, while the reserve
// colour goes straight to the scheme's notify list. Construct has to run in a descendant's
// constructor before the scheme is used, because it makes that list and the objects wired to it.
// The Assign methods test the source's class first and rely on AssignError not returning, since
// they dereference the cast result next.
void TFountainColor::Assign(const TPersistent& source)
{
    const auto* other = dynamic_cast<const TFountainColor*>(&source);
    if (!other)
        AssignError(source);
    FBkColor = other->FBkColor;
    FColor = other->FColor;
    FStyle = other->FStyle;
    Changed();
}

void TFountainColor::SetBkColor(TColor value)
{
    // Writing the value already held reports nothing. Assign differs: it reports even when no
    // attribute changes.
    if (FBkColor != value) {
        FBkColor = value;
        Changed();
    }
}

void TFountainColor::SetColor(TColor value)
{
    if (FColor != value) {
        FColor = value;
        Changed();
    }
}

void TFountainColor::SetStyle(TFontStyles value)
{
    if (FStyle != value) {
        FStyle = value;
        Changed();
    }
}

TFountainColorItem::TFountainColorItem(TCollection* collection)
    : TCollectionItem(collection), FItemColor(std::make_unique<TFountainColor>())
{
    // In a collection that is not a TNotifyCollection the colour stays unwired and changes without
    // a report. The handler refers to the collection by pointer, so an item must not outlive it.
    if (auto* notify = dynamic_cast<TNotifyCollection*>(collection))
        FItemColor->OnChange = TChangeHandler::Of<&TNotifyCollection::ChangedProc>(notify);
}

void TFountainColorItem::Assign(const TPersistent& source)
{
    const auto* other = dynamic_cast<const TFountainColorItem*>(&source);
    if (!other)
        AssignError(source);
    FItemColor->Assign(*other->FItemColor);
}

void TFountainBracketItem::Assign(const TPersistent& source)
{
    const auto* other = dynamic_cast<const TFountainBracketItem*>(&source);
    if (!other)
        AssignError(source);
    // The bracket strings are plain fields that report nothing, so they are copied before the
    // colour. The colour's Assign ends in Changed, even for equal colours, and listeners then find
    // the new brackets in place.
    LeftBracket = other->LeftBracket;
    RightBracket = other->RightBracket;
    TFountainColorItem::Assign(source);
}

std::unique_ptr<TCollectionItem> TFountainBracketCollection::NewItem()
{
    return std::make_unique<TFountainBracketItem>(this);
}

TFountainBracketItem* TFountainBracketCollection::Add()
{
    // Checked before the item is made, so a refused call leaves the collection as it was: with 13
    // items present the 14th is accepted, and the next call throws.
    if (Count() >= MaxItems)
        throw EEditorError(QStringLiteral("TFountainBracketCollection\r\nYou can not add item over %1").arg(MaxItems));
    return static_cast<TFountainBracketItem*>(TNotifyCollection::Add());
}

void TFountainBracketCollection::Assign(const TPersistent& source)
{
    const auto* other = dynamic_cast<const TFountainBracketCollection*>(&source);
    if (!other)
        AssignError(source);
    // Without this test, assigning a collection to itself would clear the items before they could
    // be copied.
    if (other == this)
        return;
    BeginUpdate();
    try {
        FItems.clear();
        for (int i = 0; i < other->Count(); ++i)
            Add()->Assign(*other->BracketItems(i));
    } catch (...) {
        // Add or Assign can throw part way, so BeginUpdate is matched on this path too. The items
        // copied up to then stay in the collection.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TEditorBracketCollection::ForAll(const std::function<void(TFountainColor*)>& set)
{
    BeginUpdate();
    for (int i = 0; i < Count(); ++i)
        set(BracketItems(i)->ItemColor());
    EndUpdate();
}

void TEditorBracketCollection::SameBkColor(TColor b)
{
    ForAll([b](TFountainColor* c) { c->SetBkColor(b); });
}

void TEditorBracketCollection::SameColor(TColor color)
{
    ForAll([color](TFountainColor* c) { c->SetColor(color); });
}

void TEditorBracketCollection::SameStyle(TFontStyles style)
{
    ForAll([style](TFountainColor* c) { c->SetStyle(style); });
}

int TWordList::Compare(const QString& a, const QString& b) const
{
    return a.compare(b, CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void TWordList::Assign(const TPersistent& source)
{
    const auto* other = dynamic_cast<const TWordList*>(&source);
    if (!other)
        AssignError(source);
    Sorted = other->Sorted;
    IgnoreDuplicates = other->IgnoreDuplicates;
    CaseSensitive = other->CaseSensitive;
    FWords = other->FWords;
}

// Sorted and CaseSensitive decide where each word goes as it is added, and setting them later does
// not reorder FWords, so they belong before this call.
void TWordList::SetStrings(const QStringList& words)
{
    FWords.clear();
    for (const QString& word : words)
        Add(word);
}

int TWordList::Add(const QString& word)
{
    if (!Sorted) {
        FWords.append(word);
        return Count() - 1;
    }
    int index = 0;
    // Find sets index even when it fails, to the place that keeps the order. With duplicates
    // ignored the first spelling wins: adding "BEGIN" to a case-insensitive list that holds
    // "Begin" returns the old index and stores nothing.
    if (Find(word, &index) && IgnoreDuplicates)
        return index;
    FWords.insert(index, word);
    return index;
}

// Binary search for the first equal word; the list must be sorted under the current Compare. A
// match does not stop the loop but moves hi below it, so lo ends on the leftmost match, or on the
// insertion point if there is none. In a, b, b, c the search for b hits index 1, then rejects
// index 0 and returns index 1.
bool TWordList::Find(const QString& word, int* index) const
{
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(FWords[mid], word);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    if (index)
        *index = lo;
    return found;
}

int TWordList::IndexOf(const QString& word) const
{
    if (Sorted) {
        int index = 0;
        return Find(word, &index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(FWords[i], word) == 0)
            return i;
    return -1;
}

bool TWordList::operator==(const TWordList& other) const
{
    // Order and letter case both count here, even when CaseSensitive is false.
    return FWords == other.FWords && Sorted == other.Sorted && IgnoreDuplicates == other.IgnoreDuplicates
        && CaseSensitive == other.CaseSensitive;
}

TFountain::TFountain() = default;

TFountain::~TFountain()
{
    // The handlers are copied and the list cleared before the first call, so a handler may call
    // RemoveFreeNotification without upsetting the loop. The brackets and the reserve colour still
    // exist now, but the descendant's own members are already destroyed, so a handler must not
    // reach for them.
    std::vector<TChangeHandler> users;
    for (int i = 0; i < FFreeNotifyList.Count(); ++i)
        users.push_back(FFreeNotifyList[i]);
    FFreeNotifyList.Clear();
    for (const TChangeHandler& user : users)
        user(this);
    // Items report to the notify list while they go: take them down first.
    FBrackets.reset();
    FReserve.reset();
}

void TFountain::Construct()
{
    // The notify list comes first because the handlers set below point to it.
    FNotifyEventList = std::make_unique<TNotifyEventList>(this);
    FBrackets = CreateBrackets();
    FBrackets->OnChange = TChangeHandler::Of<&TNotifyEventList::ChangedProc>(FNotifyEventList.get());
    FReserve = std::make_unique<TFountainColor>();
    FReserve->OnChange = TChangeHandler::Of<&TNotifyEventList::ChangedProc>(FNotifyEventList.get());
}

std::unique_ptr<TFountainBracketCollection> TFountain::CreateBrackets()
{
    return std::make_unique<TFountainBracketCollection>(this);
}

void TFountain::SetReserveWordList(const TWordList& value)
{
    FReserveWordList.Assign(value);
    FNotifyEventList->Changed();
}

void TFountain::SetReserveWordList(const QStringList& value)
{
    FReserveWordList.SetStrings(value);
    FNotifyEventList->Changed();
}

std::unique_ptr<TFountainParser> TFountain::CreateParser()
{
    throw EEditorError(QStringLiteral("%1 has no parser class").arg(ClassName()));
}

void TFountain::ForEachColor(const std::function<void(TFountainColor*)>& visit) const
{
    for (int i = 0; i < FBrackets->Count(); ++i)
        visit(FBrackets->BracketItems(i)->ItemColor());
    visit(FReserve.get());
}

bool TFountain::HasItalicFontStyle() const
{
    bool italic = false;
    // The style is a bit set, so bold italic (1 + 2 = 3) counts as italic too.
    ForEachColor([&italic](TFountainColor* c) { italic = italic || (c->Style() & fsItalic); });
    return italic;
}

void TFountain::SameFountainColor(const TFountainColor& fountainColor, TFountainColorOperations operations)
{
    // With operations 5 (coBkColor + coStyle) the background and style are set and the text colour
    // is kept. No update is opened here, so one item can report more than once.
    ForEachColor([&](TFountainColor* c) {
        if (operations & coBkColor)
            c->SetBkColor(fountainColor.BkColor());
        if (operations & coColor)
            c->SetColor(fountainColor.Color());
        if (operations & coStyle)
            c->SetStyle(fountainColor.Style());
    });
}

TEditorColors::TEditorColors(TFountain* fountain) : FFountain(fountain)
{
    for (auto* item : {&FAnk, &FComment, &FDBCS, &FHit, &FInt, &FMail, &FSelect, &FStr, &FSymbol, &FUrl})
        *item = NewColor();
    // The scheme sets this object's OnChange only after construction, so these defaults are not
    // announced to its editors.
    FSelect->SetBkColor(clNavy);
    FSelect->SetColor(clWhite);
}

std::unique_ptr<TEditorColor> TEditorColors::NewColor()
{
    auto color = std::make_unique<TEditorColor>();
    color->OnChange = TChangeHandler::Of<&TNotifyPersistent::ChangedProc>(static_cast<TNotifyPersistent*>(this));
    return color;
}

std::vector<TFountainColor*> TEditorColors::Items() const
{
    return {FAnk.get(), FComment.get(), FDBCS.get(), FHit.get(), FInt.get(), FMail.get(),
            Reserve(),  FSelect.get(),  FStr.get(),  FSymbol.get(), FUrl.get()};
}

void TEditorColors::Assign(const TPersistent& source)
{
    const auto* other = dynamic_cast<const TEditorColors*>(&source);
    if (!other)
        AssignError(source);
    BeginUpdate();
    const auto pairs = {std::pair{Ank(), other->Ank()},       std::pair{Comment(), other->Comment()},
                        std::pair{DBCS(), other->DBCS()},     std::pair{Hit(), other->Hit()},
                        std::pair{Int(), other->Int()},       std::pair{Mail(), other->Mail()},
                        std::pair{Str(), other->Str()},       std::pair{Symbol(), other->Symbol()}};
    for (const auto& [to, from] : pairs)
        to->Assign(*from);
    // Reserve belongs to the scheme and reports to its notify list directly, not through this
    // object.
    Reserve()->Assign(*other->Reserve());
    Url()->Assign(*other->Url());
    Select()->Assign(*other->Select());
    EndUpdate();
}

TEditorFountain::TEditorFountain()
{
    // Construct comes first: it makes the notify list used below and the reserve colour that
    // TEditorColors fetches from the scheme. Called from here, it reaches this class's
    // CreateBrackets.
    Construct();
    FColors = std::make_unique<TEditorColors>(this);
    FColors->OnChange = TChangeHandler::Of<&TNotifyEventList::ChangedProc>(NotifyEventList());
}

std::unique_ptr<TFountainBracketCollection> TEditorFountain::CreateBrackets()
{
    return std::make_unique<TEditorBracketCollection>(this);
}

std::unique_ptr<TFountainParser> TEditorFountain::CreateParser()
{
    return std::make_unique<TEditorParser>(this);
}

void TEditorFountain::ForEachColor(const std::function<void(TFountainColor*)>& visit) const
{
    TFountain::ForEachColor(visit);
    // The base class has already visited Reserve, which Items lists again; skipping it keeps it to
    // one visit.
    for (TFountainColor* c : FColors->Items())
        if (c != Reserve())
            visit(c);
}

void TEditorFountain::SameAttribute(const std::function<void(TFountainColor*)>& set)
{
    NotifyEventList()->BeginUpdate();
    // Select and Hit keep their own attributes when the others take a common one. Bracket items
    // are not in this list; TEditorBracketCollection has its own methods for them.
    for (TFountainColor* c : FColors->Items())
        if (c != FColors->Select() && c != FColors->Hit())
            set(c);
    NotifyEventList()->EndUpdate();
}

void TEditorFountain::SameBkColor(TColor b)
{
    SameAttribute([b](TFountainColor* c) { c->SetBkColor(b); });
}

void TEditorFountain::SameColor(TColor color)
{
    SameAttribute([color](TFountainColor* c) { c->SetColor(color); });
}

void TEditorFountain::SameStyle(TFontStyles style)
{
    SameAttribute([style](TFountainColor* c) { c->SetStyle(style); });
}
