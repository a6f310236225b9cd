// The word-wrap engine: cuts one logical line into screen rows no wider than the wrap
// width, with the Japanese line-breaking rules (no row starts with a closing bracket or
// small kana, none ends with an opening bracket, punctuation may hang past the edge).
#include "editor/wrapengine.h"

#include "editor/editorcore.h"
#include "editor/rowstore.h"

void TEditorAttributeArray::NewData(QStringView source, const QString& attributes)
{
    FSource = source;
    FAttributes = attributes;
    // The closing '0' gives the cursor a terminator column. Starting at 0 lets Next() count column
    // 1 like any other; an empty text ends on the terminator with SourcePos() 0.
    FAttributes += u'0';
    FPosition = 0;
    FSourcePos = 0;
    Next();
}

void TEditorAttributeArray::Next()
{
    // Position 0 also reads as '0', so without the FPosition test the first step out of NewData
    // would be refused.
    if (FPosition >= 1 && OnTerminator())
        return;
    ++FPosition;
    if (Counts(Attribute()))
        ++FSourcePos;
}

void TEditorAttributeArray::Prior()
{
    if (FPosition <= 1)
        return;
    // The column being left is uncounted before the move, the mirror of Next(), which counts the
    // one it reaches.
    if (Counts(Attribute()))
        --FSourcePos;
    --FPosition;
}

void TEditorAttributeArray::PriorChar()
{
    Prior();
    // From the second half of a full-width character the first step only reaches its own first
    // half; another gets to the character before.
    if (Attribute() == u'4')
        Prior();
}

void TEditorAttributeArray::NextChar()
{
    Next();
    if (Attribute() == u'4')
        Next();
}

void TEditorAttributeArray::SetPosition(int value)
{
    while (FPosition < value && !OnTerminator())
        Next();
    while (FPosition > value && FPosition > 1)
        Prior();
}

QString TEditorAttributeArray::CharacterAt(int unit) const
{
    if (unit < 0 || unit >= FSource.size())
        return QString();
    if (FSource[unit].isLowSurrogate() && unit > 0 && FSource[unit - 1].isHighSurrogate())
        return FSource.mid(unit - 1, 2).toString();
    if (FSource[unit].isHighSurrogate() && unit + 1 < FSource.size() && FSource[unit + 1].isLowSurrogate())
        return FSource.mid(unit, 2).toString();
    return QString(FSource[unit]);
}

QString TEditorAttributeArray::PositionString() const
{
    // The column's character is the last one counted: a filler or a second half belongs
    // to the character before it.
    return OnTerminator() ? QString() : CharacterAt(FSourcePos - 1);
}

QString TEditorAttributeArray::NextPositionString() const
{
    const QChar next = AttributeAt(FPosition + 1);
    if (next == u'0')
        return QString();
    // FSourcePos units lie behind the cursor, so a counting column shows the unit at that index; a
    // filler or second half still shows the last one counted.
    return CharacterAt(Counts(next) ? FSourcePos : FSourcePos - 1);
}

namespace {

bool InSet(const QString& set, const QString& character)
{
    return !character.isEmpty() && set.contains(character);
}

} // namespace

void TEditorScreenStrings::WrapLine(QStringView line, TEditorStringList& list) const
{
    const TEditorCore* editor = FirstClient();
    // Widths come from the first client's column attributes, so a store without clients keeps the
    // line whole.
    if (!FWordWrap || !editor) {
        list.Add(line.toString());
        return;
    }
    const TEditorWrapOption& option = *FWrapOption;
    const int wrapByte = option.WrapByte();
    // The bracket rules below stop pulling the cut back here. The division comes first: widths 80
    // and 83 both give 64.
    const int keepBack = wrapByte / 5 * 4;
    QString attributes = editor->ColumnAttributes(line);
    if (attributes.size() < wrapByte) {
        list.Add(line.toString());
        return;
    }
    QStringView rest = line;
    TEditorAttributeArray cursor(rest, attributes);
    cursor.SetPosition(wrapByte);
    for (;;) {
        if (cursor.OnTerminator()) {
            // An empty rest means the line filled its last row exactly, say 80 narrow characters
            // at width 80. With FollowRetMark that row takes the line end; otherwise an empty row
            // carries it.
            if (!rest.isEmpty())
                list.Add(rest.toString());
            else if (!option.FollowRetMark())
                list.Add(QString());
            else
                list.SetRows(list.Count() - 1, raCrlf);
            return;
        }
        if (cursor.Attribute() == u'4') {
            cursor.Prior();
        } else if (option.WordBreak() && attributes.size() > wrapByte) {
            // The walk back ends at column wrapByte / 3 at the latest, 26 for a width of 80.
            while (!QStringView(u"235").contains(cursor.Attribute()) && cursor.Position() > wrapByte / 3)
                cursor.PriorChar();
        }
        if (option.FollowPunctuation()) {
            // The limit is tested before each step: at width 80 a full-width mark taken from
            // column 81 still ends at 83.
            while (cursor.Position() < wrapByte + 2 && InSet(option.PunctuationStr(), cursor.NextPositionString()))
                cursor.NextChar();
        }
        if (option.Leading() && cursor.Position() < attributes.size()) {
            while (cursor.Position() > keepBack && InSet(option.LeadStr(), cursor.PositionString()))
                cursor.PriorChar();
            if (cursor.Position() + 1 < attributes.size()) {
                QString next = cursor.NextPositionString();
                QString current = cursor.PositionString();
                if (InSet(option.FollowStr(), next)) {
                    // Each step back makes the old current character the next one. With ')' from
                    // FollowStr in column 11 of a longer line and width 10, the cut moves to 9 and
                    // the character before the bracket goes down with it.
                    while (cursor.Position() > keepBack
                           && (InSet(option.LeadStr(), current) || InSet(option.FollowStr(), next))) {
                        cursor.PriorChar();
                        next = current;
                        current = cursor.PositionString();
                    }
                }
            }
        }
        int take = cursor.SourcePos();
        // A cut between the two units of a pair would leave half a character on each
        // row: the whole character goes to the row where it starts.
        if (take > 0 && take < rest.size() && rest[take - 1].isHighSurrogate() && rest[take].isLowSurrogate())
            take += take == 1 ? 1 : -1;
        // Each pass must take at least one unit, or the loop would not end.
        take = std::max(take, 1);
        const int row = list.Add(rest.first(take).toString());
        list.SetRows(row, raWrapped);
        rest = rest.mid(take);
        // The rest is measured afresh, with column 1 at its first character, so wrapByte applies
        // to the new row.
        attributes = editor->ColumnAttributes(rest);
        cursor.NewData(rest, attributes);
        cursor.SetPosition(wrapByte);
    }
}
