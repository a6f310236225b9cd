// The cursor of the word-wrap engine: it walks the display columns of one row's column
// attributes and counts the text characters up to its column, so that the engine can cut
// a line at a column and know how many characters go to the row.
#pragma once

#include <QString>
#include <QStringView>

class TEditorAttributeArray {
public:
    TEditorAttributeArray(QStringView source, const QString& attributes) { NewData(source, attributes); }

    // Takes a text and its attributes; the cursor stands on the first column.
    void NewData(QStringView source, const QString& attributes);
    void Next();
    void Prior();
    // One character back: one column, one more when that lands on the first half of a
    // full-width character, never before column 1.
    void PriorChar();
    // One character forward, to the last column of the next character.
    void NextChar();

    // 1-based column; Size() + 1 is the terminator.
    int Position() const { return FPosition; }
    void SetPosition(int value);
    // The attribute at the cursor: '1'..'5', or '0' on the terminator.
    QChar Attribute() const { return AttributeAt(FPosition); }
    bool OnTerminator() const { return Attribute() == u'0'; }
    int Size() const { return static_cast<int>(FAttributes.size()) - 1; }
    // Text characters (UTF-16 units) whose columns lie at or before the cursor.
    int SourcePos() const { return FSourcePos; }
    QStringView Source() const { return FSource; }
    // The character at the cursor (both units of a pair); empty on the terminator.
    QString PositionString() const;
    // The character at the next column; empty when that is the terminator.
    QString NextPositionString() const;

private:
    QChar AttributeAt(int position) const
    {
        return position >= 1 && position <= FAttributes.size() ? FAttributes[position - 1] : QChar(u'0');
    }
    // A column counts one text unit unless it is a tab filler or a second half.
    static bool Counts(QChar attribute) { return attribute != u'3' && attribute != u'5' && attribute != u'0'; }
    QString CharacterAt(int unit) const;

    QStringView FSource;
    QString FAttributes;
    int FPosition = 0;
    int FSourcePos = 0;
};
