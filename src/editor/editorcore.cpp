// The non-visual half of the editor control.
#include "editor/editorcore.h"

#include "editor/edtchars.h"
#include "editor/edtstrings.h"

#include <QGuiApplication>
#include <QScreen>

TEditorCore::TEditorCore() : TEditorCore(new TEditorScreenStrings())
{
}

// The list must not be null, as it is used at once. The editor holds it by a plain pointer and
// gives it up through RemoveClient without deleting it.
TEditorCore::TEditorCore(TEditorScreenStrings* list) : TEditorSettingsHolder(this)
{
    FList = list;
    FList->AddClient(this);
    FLines = std::make_unique<TEditorStrings>(this);
    FFont.setFamily(QStringLiteral("FixedSys"));
    FDelimiters = InitDelimiters();
    // The handlers are attached last, so the setup above cannot call ViewChanged on a half-built
    // editor.
    for (TNotifyPersistent* object : std::initializer_list<TNotifyPersistent*>{
             FCaret.get(), FMarks.get(), FMargin.get(), FImagebar.get(), FLeftbar.get(), FRuler.get(), FView.get()})
        object->OnChange = ViewChangedEvent();
}

TEditorCore::~TEditorCore()
{
    // The flag comes first so that SetFountain only detaches the scheme, without rescanning or
    // repainting. Detaching is needed because the scheme is not owned and would otherwise keep
    // handlers to a destroyed editor.
    FDestroying = true;
    SetFountain(nullptr);
    FView.reset();
    FList->RemoveClient(this);
    FList = nullptr;
}

// The ranges include both ends. Digits, letters and the underscore (95) are left out and so count
// as parts of words.
std::bitset<256> TEditorCore::InitDelimiters()
{
    std::bitset<256> set;
    static constexpr std::pair<int, int> kRanges[] = {{0, 47}, {58, 64}, {91, 94}, {96, 96}, {123, 128}, {160, 165}, {253, 255}};
    for (const auto& [lo, hi] : kRanges)
        for (int c = lo; c <= hi; ++c)
            set.set(c);
    return set;
}

void TEditorCore::SetReserveWordList(const TWordList& words)
{
    // An equal list is not assigned, which avoids a needless change. The words always go to the
    // built-in scheme, even while an external one is active.
    if (!(words == ReserveWordList()))
        FView->EditorFountain()->SetReserveWordList(words);
}

void TEditorCore::SetFountain(TFountain* fountain)
{
    if (fountain == FFountain)
        return;
    if (FFountain) {
        // The old scheme's two handlers, for changes and for destruction, are removed before the
        // pointer changes. Null is allowed and makes ActiveFountain fall back on the built-in
        // scheme.
        FFountain->NotifyEventList()->Remove(ViewChangedEvent());
        FFountain->RemoveFreeNotification(FountainFreedEvent());
    }
    FFountain = fountain;
    if (FFountain) {
        FFountain->NotifyEventList()->Add(ViewChangedEvent());
        FFountain->FreeNotification(FountainFreedEvent());
    }
    if (!FDestroying) {
        FList->RescanAll();
        RefreshClient();
    }
}

void TEditorCore::FountainFreed(TPersistent* sender)
{
    if (sender != FFountain)
        return;
    // The scheme is half destroyed: only forget it, never call into it.
    FFountain = nullptr;
    if (!FDestroying) {
        FList->RescanAll();
        RefreshClient();
    }
}

void TEditorCore::SetListRowMarks(int row, TRowMarks marks)
{
    if (row < 0 || row >= ListCount())
        return;
    const TRowMarks old = FList->RowMarks(row);
    if (old == marks)
        return;
    // The store is told only of the differences: going from marks 0011 to 0110 includes 0100 and
    // excludes 0001. The row then receives the full new set.
    FList->IncludeRowMarks(marks & ~old);
    FList->ExcludeRowMarks(old & ~marks);
    FList->SetRowMarks(row, marks);
    RowMarksChanged(row);
}

void TEditorCore::ExchangeList(TEditorCore* source)
{
    if (!source || source->FList == FList)
        return;
    TEditorScreenStrings* old = FList;
    FList = source->FList;
    // The new store is joined before the old one is left, so FList points at a store with this
    // editor as client when the old one lets it go.
    FList->AddClient(this);
    old->RemoveClient(this);
    RefreshClient();
}

void TEditorCore::SetRow(int value)
{
    const int count = ListCount();
    int last = count;
    if (count > 0 && FList->Rows(count - 1) == raEof)
        last = count - 1;
    FRow = std::clamp(value, 0, std::max(last, 0));
}

void TEditorCore::SetCol(int value)
{
    FCol = std::clamp(value, 0, MaxCol);
}

void TEditorCore::SetRowCol(int row, int col)
{
    SetRow(row);
    SetCol(col);
    RefreshCaret();
}

void TEditorCore::SetRowCharIndex(int startRow, int charIndex)
{
    const auto [row, index] = FList->RowAtOffset(std::max(startRow, 0), charIndex);
    // An offset beyond the text puts the caret at the very end: on the end-of-text row at its full
    // width, or at column 0 of the place after a final line break.
    if (row >= ListCount()) {
        SetRow(ListCount());
        SetCol(RowCellCount(Row()));
        return;
    }
    SetRow(row);
    SetCol(IndexToColumn(row, index));
}

bool TEditorCore::AmbiguousIsWide() const
{
    return IsCJKLocale(UserDefaultLCID());
}

QString TEditorCore::ColumnAttributes(QStringView s) const
{
    return ColumnAttributes(s, nullptr);
}

// Builds one attribute for each display column until the text or the column limit is reached. The
// limit is tested before each character, so the last one may run past it: a full-width character
// starting at column 9999 gives 10001 attributes.
QString TEditorCore::ColumnAttributes(QStringView s, qsizetype* read) const
{
    const bool wrap = WordWrap();
    const int wrapByte = WrapOption()->WrapByte();
    const int limit = wrap ? wrapByte + 3 : MaxColumns;
    const int tab = FCaret->TabSpaceCount();
    const bool ambiguousWide = AmbiguousIsWide();
    QString a;
    a.reserve(std::min<qsizetype>(s.size() * 2, limit));
    qsizetype i = 0;
    for (; i < s.size() && a.size() < limit; ++i) {
        const TCharUnits c = CharUnitsAt(s, i);
        if (c.Units == 0)
            continue;
        // Together with the loop's own step this passes over the whole character, so i ends as the
        // number of units read.
        i += c.Units - 1;
        const bool wide = ColumnWidth(c.Code, ambiguousWide) == 2;
        if (wide)
            a += QLatin1String("45");
        else
            a += c.Code <= 255 && FDelimiters.test(c.Code) ? u'2' : u'1';
        if (c.Code == u'\t') {
            const int l = static_cast<int>(a.size());
            // The tab's own column is already in place, and only the fillers up to the next tab
            // stop are added. With a tab width of 4, a tab at column 1 has l = 2 and gets 2
            // fillers; at column 0 it gets 3.
            int n = tab - ((l - 1) % tab) - 1;
            if (wrap)
                n = std::min(n, wrapByte - ((l - 1) % wrapByte) - 1);
            a += QString(n, u'3');
        }
        // The second unit gets columns of its own, "12" for a narrow pair and "4545" for a wide
        // one, so that converting columns to indexes still counts two units.
        if (c.Units == 2)
            a += wide ? QLatin1String("45") : QLatin1String("2");
    }
    if (read)
        *read = i;
    return a;
}

bool TEditorCore::RowsWithinColumns() const
{
    // No character takes more columns than a tab or a full-width pair.
    const qsizetype widest = std::max(FCaret->TabSpaceCount(), 4);
    for (int row = 0; row < ListCount(); ++row) {
        const QStringView text = FList->StringView(row);
        // Short rows are passed without being measured: with a tab width of 8, any row of up to
        // 1250 units must fit.
        if (text.size() * widest <= MaxColumns)
            continue;
        qsizetype read = 0;
        // Both tests are needed: the first finds a last character that crosses the limit, the
        // second finds text that was cut off at it.
        if (ColumnAttributes(text, &read).size() > MaxColumns || read < text.size())
            return false;
    }
    return true;
}

QString TEditorCore::RowAttributes(int row) const
{
    if (row < 0 || row >= ListCount())
        return QString();
    const QStringView text = FList->StringView(row);
    const TAttributeKey key{FCaret->TabSpaceCount(), WordWrap() ? WrapOption()->WrapByte() : 0, AmbiguousIsWide(),
                            FDelimiterStamp};
    for (const TCachedAttributes& entry : FAttributeCache)
        if (entry.Row == row && entry.Key == key && entry.Text == text)
            return entry.Attributes;
    TCachedAttributes& entry = FAttributeCache[FAttributeCacheNext];
    // The four entries are replaced in turn, the oldest first. The text is stored as a copy, since
    // a view could not outlast a change in the store.
    FAttributeCacheNext = (FAttributeCacheNext + 1) % static_cast<int>(FAttributeCache.size());
    entry.Row = row;
    entry.Key = key;
    entry.Text = text.toString();
    entry.Attributes = ColumnAttributes(text);
    return entry.Attributes;
}

// For "a", tab, "b" with the attributes "12331", column 2 gives 2 here, the index after the tab,
// while ColumnToIndexAt gives 1, the tab itself.
int TEditorCore::ColumnToIndexBefore(QStringView attributes, int col)
{
    const QStringView before = attributes.first(std::clamp<qsizetype>(col, 0, attributes.size()));
    return col - static_cast<int>(before.count(u'3') + before.count(u'4'));
}

int TEditorCore::ColumnToIndexAt(QStringView attributes, int col)
{
    const QStringView through = attributes.first(std::clamp<qsizetype>(col + 1, 0, attributes.size()));
    const QStringView before = attributes.first(std::clamp<qsizetype>(col, 0, attributes.size()));
    // Fillers are counted up to and including the column, first halves only before it. In "45"
    // both columns therefore give index 0.
    return col - static_cast<int>(through.count(u'3') + before.count(u'4'));
}

// Measures the text before the index. An index beyond the text gives the row's width, and a row
// outside the store gives 0.
int TEditorCore::IndexToColumn(int row, int index) const
{
    const QStringView text = row >= 0 && row < ListCount() ? FList->StringView(row) : QStringView();
    return std::min(ExpandTabLength(text.first(std::clamp<qsizetype>(index, 0, text.size()))), RowCellCount(row));
}

void TEditorCore::Loaded()
{
    // Loading must end first, because no re-wrap or rescan happens during it. Wrapping comes
    // before the rescan since it changes the rows, and the modified flag is cleared last so that a
    // loaded text starts unmodified.
    FLoading = false;
    if (WordWrap())
        FList->ReWrapAll();
    FList->RescanAll();
    FModified = false;
}

int TEditorCore::ScreenHeight() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().height() : 768;
}

void TEditorCore::EndCaretUpdate()
{
    if (--FCaretUpdateCount == 0)
        RefreshCaret();
}

void TEditorCore::DoChange()
{
    if (FList->DrawInfo().NeedUpdate) {
        FModified = true;
        if (OnChange)
            OnChange(this);
    }
}

void TEditorCore::ViewChanged(TPersistent* sender)
{
    // The underline adds a pixel to RowHeight(), so it is set before LayoutChanged works with the
    // new geometry.
    if (sender == FMarks.get())
        FMargin->Underline = FMarks->Underline()->Visible() ? 1 : 0;
    if (sender == FView.get() || dynamic_cast<TFountain*>(sender))
        FList->RescanAll();
    LayoutChanged(sender);
    // Caret settings can change the caret's shape, so they need the full refresh. For other
    // settings it is enough to scroll to the caret and place it again.
    if (sender == FCaret.get()) {
        FList->UndoObj()->Clear();
        RefreshCaret();
    } else {
        ScrollCaret();
        UpdateCaretPos();
    }
}
