// The editor's property objects.
#include "editor/edtprop.h"

namespace {

// Copies every field inside one update, so that the owner hears one change.
template <class T, class F>
void AssignInUpdate(T* self, const TPersistent& source, F copy)
{
    // The cast also accepts classes derived from T. A mismatch raises before BeginUpdate, so the
    // target keeps its values and its update count stays balanced.
    const auto* other = dynamic_cast<const T*>(&source);
    if (!other)
        throw EEditorError(QStringLiteral("%1 を %2 に代入できません").arg(source.ClassName(), self->ClassName()));
    // While the count is above zero the setters called by copy store without reporting. EndUpdate
    // then reports once, even when no value differed.
    self->BeginUpdate();
    copy(*other);
    self->EndUpdate();
}

} // namespace

void TEditorCursors::Assign(const TPersistent& source)
{
    // These are plain fields, so the closing EndUpdate is the only notice a listener gets.
    AssignInUpdate(this, source, [this](const TEditorCursors& o) {
        DefaultCursor = o.DefaultCursor;
        DragSelCursor = o.DragSelCursor;
        DragSelCopyCursor = o.DragSelCopyCursor;
        InSelCursor = o.InSelCursor;
        LeftMarginCursor = o.LeftMarginCursor;
        TopMarginCursor = o.TopMarginCursor;
    });
}

void TEditorCaret::SetTabSpaceCount(int value)
{
    // Clamping first means only 3, 5 and 7 can still be odd, so lowering never falls below 2: 1
    // gives 2, 7 gives 6, 12 gives 8.
    value = Clamp(value, 2, 8);
    if (value % 2)
        --value;
    Store(FTabSpaceCount, value);
}

void TEditorCaret::Assign(const TPersistent& source)
{
    AssignInUpdate(this, source, [this](const TEditorCaret& o) {
        AutoCursor = o.AutoCursor;
        AutoIndent = o.AutoIndent;
        BackSpaceUnIndent = o.BackSpaceUnIndent;
        // Copies the contents into the embedded object, so two carets do not share cursors. It
        // runs in an update of the cursor set's own, apart from the caret's.
        FCursors.Assign(o.FCursors);
        FreeCaret = o.FreeCaret;
        FreeRow = o.FreeRow;
        InTab = o.InTab;
        KeepCaret = o.KeepCaret;
        LockScroll = o.LockScroll;
        NextLine = o.NextLine;
        PrevSpaceIndent = o.PrevSpaceIndent;
        RowSelect = o.RowSelect;
        SelDragMode = o.SelDragMode;
        SelMove = o.SelMove;
        SoftTab = o.SoftTab;
        SetStyle(o.FStyle);
        TabIndent = o.TabIndent;
        SetTabSpaceCount(o.FTabSpaceCount);
    });
}

void TEditorMargin::Assign(const TPersistent& source)
{
    AssignInUpdate(this, source, [this](const TEditorMargin& o) {
        // The source went through the same clamps, so its values arrive unchanged.
        SetCharacter(o.FCharacter);
        SetLeft(o.FLeft);
        SetLine(o.FLine);
        SetTop(o.FTop);
        // Has no setter and would report nothing alone; the notice at the end of the update covers
        // it.
        Underline = o.Underline;
    });
}

void TEditorMark::Assign(const TPersistent& source)
{
    AssignInUpdate(this, source, [this](const TEditorMark& o) {
        SetColor(o.FColor);
        SetVisible(o.FVisible);
    });
}

TEditorMarks::TEditorMarks()
{
    // Routes each mark's notice to the set's ChangedProc. The handler keeps the raw address of
    // this set, which therefore has to stay where it is. The cast makes the handler's type match
    // the class that declares ChangedProc.
    for (TEditorMark& mark : FMarks)
        mark.OnChange = TChangeHandler::Of<&TNotifyPersistent::ChangedProc>(static_cast<TNotifyPersistent*>(this));
}

void TEditorMarks::Assign(const TPersistent& source)
{
    AssignInUpdate(this, source, [this](const TEditorMarks& o) {
        // Every mark reports at the end of its own Assign, but the set's open update holds these
        // back, so eight marks make one notice.
        for (int i = 0; i < Count; ++i)
            FMarks[i].Assign(o.FMarks[i]);
    });
}

TEditorViewInfo::TEditorViewInfo(TPersistent* component)
    : FEditorFountain(std::make_unique<TEditorFountain>()), FComponent(component)
{
    // The view listens on the scheme's event list, because its own setters broadcast there instead
    // of calling Changed.
    FEditorFountain->NotifyEventList()->Add(
        TChangeHandler::Of<&TNotifyPersistent::ChangedProc>(static_cast<TNotifyPersistent*>(this)));
}

TEditorViewInfo::~TEditorViewInfo()
{
    // Remove compares object and method, so this handler must be built exactly like the one in the
    // constructor. It runs before the members are destroyed, while the scheme and its list still
    // exist.
    FEditorFountain->NotifyEventList()->Remove(
        TChangeHandler::Of<&TNotifyPersistent::ChangedProc>(static_cast<TNotifyPersistent*>(this)));
}

void TEditorViewInfo::Assign(const TPersistent& source)
{
    AssignInUpdate(this, source, [this](const TEditorViewInfo& o) {
        // Only the view is inside an update here. Its own listener hears one change, but other
        // handlers on the scheme's list hear each text or flag that differs.
        SetBrackets(*o.Brackets());
        SetColors(*o.Colors());
        SetCommenter(o.Commenter());
        SetControlCode(o.ControlCode());
        SetHexPrefix(o.HexPrefix());
        SetMail(o.Mail());
        SetQuotation(o.Quotation());
        SetDoubleQuotation(o.DoubleQuotation());
        SetUrl(o.Url());
    });
}

void TEditorRuler::SetGaugeRange(int v)
{
    // After the clamp only 9 can be odd: 7 gives 8, 9 gives 8, 12 gives 10.
    v = Clamp(v, 8, 10);
    if (v % 2)
        --v;
    Store(FGaugeRange, v);
}

void TEditorRuler::Assign(const TPersistent& source)
{
    AssignInUpdate(this, source, [this](const TEditorRuler& o) {
        SetBkColor(o.FBkColor);
        SetColor(o.FColor);
        SetEdge(o.FEdge);
        SetGaugeRange(o.FGaugeRange);
        SetMarkColor(o.FMarkColor);
        SetVisible(o.FVisible);
    });
}

void TEditorLeftbar::Assign(const TPersistent& source)
{
    AssignInUpdate(this, source, [this](const TEditorLeftbar& o) {
        SetBkColor(o.FBkColor);
        SetColor(o.FColor);
        SetColumn(o.FColumn);
        SetEdge(o.FEdge);
        SetLeftMargin(o.FLeftMargin);
        SetRightMargin(o.FRightMargin);
        SetShowNumber(o.FShowNumber);
        SetShowNumberMode(o.FShowNumberMode);
        SetVisible(o.FVisible);
        SetZeroBase(o.FZeroBase);
        SetZeroLead(o.FZeroLead);
    });
}

void TEditorImagebar::Assign(const TPersistent& source)
{
    AssignInUpdate(this, source, [this](const TEditorImagebar& o) {
        SetDigitWidth(o.FDigitWidth);
        SetLeftMargin(o.FLeftMargin);
        SetMarkWidth(o.FMarkWidth);
        SetRightMargin(o.FRightMargin);
        SetVisible(o.FVisible);
    });
}

void TEditorSpeed::Assign(const TPersistent& source)
{
    // This class has no update count and no OnChange, so the shared helper does not fit and the
    // copy is silent. AssignError does not return, so o is valid below.
    const auto* o = dynamic_cast<const TEditorSpeed*>(&source);
    if (!o)
        AssignError(source);
    CaretVerticalAc = o->CaretVerticalAc;
    PageVerticalRange = o->PageVerticalRange;
    PageVerticalRangeAc = o->PageVerticalRangeAc;
    InitBracketsFull = o->InitBracketsFull;
}

void TEditorWrapOption::Assign(const TPersistent& source)
{
    AssignInUpdate(this, source, [this](const TEditorWrapOption& o) {
        // Each setter compares before it stores, and the open update joins all differences into
        // one notice.
        SetFollowRetMark(o.FFollowRetMark);
        SetFollowPunctuation(o.FFollowPunctuation);
        SetFollowStr(o.FFollowStr);
        SetLeading(o.FLeading);
        SetLeadStr(o.FLeadStr);
        SetPunctuationStr(o.FPunctuationStr);
        SetWordBreak(o.FWordBreak);
        SetWrapByte(o.FWrapByte);
    });
}

// All objects live on the heap and are created here, so pointers handed out stay the same while
// settings are copied in. The owner goes to the view alone, and no OnChange is set here.
TEditorSettingsHolder::TEditorSettingsHolder(TPersistent* owner)
    : FCaret(std::make_unique<TEditorCaret>()),
      FMarks(std::make_unique<TEditorMarks>()),
      FMargin(std::make_unique<TEditorMargin>()),
      FImagebar(std::make_unique<TEditorImagebar>()),
      FLeftbar(std::make_unique<TEditorLeftbar>()),
      FRuler(std::make_unique<TEditorRuler>()),
      FSpeed(std::make_unique<TEditorSpeed>()),
      FView(std::make_unique<TEditorViewInfo>(owner))
{
}

TEditorSettingsHolder::~TEditorSettingsHolder() = default;
