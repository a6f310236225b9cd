// Indentation and the SQL line-comment toggle of the editor control: the block commands
// on the lines of a selection (by one blank, by one tab, "--" in or out), each one undo
// step, and the indent width that automatic indentation copies from the lines above.
#include "editor/editor.h"

#include "editor/edtchars.h"

#include <QScopeGuard>

namespace {

const QString kComment = QStringLiteral("--");

bool IsBlankPair(QStringView s, qsizetype i)
{
    return i + 1 < s.size() && s[i] == QChar(0x30FB) && s[i + 1] == u'@';
}

// The text without its leading units up to U+0020.
QStringView TrimControls(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i].unicode() <= 0x20)
        ++i;
    return s.mid(i);
}

} // namespace

int TEditor::IndentWidth(QStringView s) const
{
    if (s.isEmpty())
        return -1;
    const int tab = Caret()->TabSpaceCount();
    const int wrapByte = WrapOption()->WrapByte();
    int width = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u' ') {
            ++width;
        } else if (IsBlankPair(s, i)) {
            width += 2;
            ++i;
        } else if (s[i] == u'\t') {
            int next = (width / tab + 1) * tab;
            if (WordWrap())
                next = std::min(next, (width / wrapByte + 1) * wrapByte);
            width = next;
        } else {
            break;
        }
    }
    return width;
}

int TEditor::PrevLineIndentWidth(int row) const
{
    const TEditorScreenStrings* list = InternalList();
    int r = list->LineStartRow(std::clamp(row, 0, list->Count())) - 1;
    if (r < 0)
        return 0;
    while (r >= 0) {
        const int first = list->LineStartRow(r);
        const int width = IndentWidth(RowView(first));
        if (width != -1)
            return width;
        r = first - 1;
    }
    return -1;
}

QString TEditor::IndentString(int width) const
{
    if (width <= 0)
        return QString();
    if (!Caret()->TabIndent)
        return QString(width, u' ');
    const int tab = Caret()->TabSpaceCount();
    return QString(width / tab, u'\t') + QString(width % tab, u' ');
}

void TEditor::SelIndent()
{
    ChangeSelectedLines(lcIndent);
}

void TEditor::SelUnIndent()
{
    ChangeSelectedLines(lcUnIndent);
}

void TEditor::SelTabIndent()
{
    ChangeSelectedLines(lcTabIndent);
}

void TEditor::SelTabUnIndent()
{
    ChangeSelectedLines(lcTabUnIndent);
}

void TEditor::SelCommentOut()
{
    ChangeSelectedLines(lcComment);
}

void TEditor::ChangeSelectedLines(TLineCommand command)
{
    TEditorScreenStrings* list = InternalList();
    const int count = list->Count();
    const bool selected = Selected();
    if (!selected && command != lcComment)
        return;
    const bool box = selected && FSelectionMode == smBox;
    int first = 0;
    int last = 0;
    if (!selected) {
        first = last = Row();
    } else if (box) {
        first = FSelDraw.Sr;
        last = FSelDraw.Er;
    } else {
        first = FSelStr.Sr;
        last = FSelStr.Er;
        // A selection that ends at the very start of a row leaves that row out.
        if (FSelStr.Ec == -1 && last > first)
            --last;
    }
    last = std::min(last, count - 1);
    if (first > last)
        return;
    if (!selected)
        CleanSelection();
    const int tab = Caret()->TabSpaceCount();
    const int wrapByte = WrapOption()->WrapByte();

    // The box start character: a column inside a tab takes the tab, a second half the
    // character after it; -1 for a row that does not reach the box.
    const auto boxChar = [&](int row) {
        const QString attributes = RowAttributes(row);
        int col = FSelDraw.Sc;
        if (col >= attributes.size())
            return -1;
        while (col > 0 && attributes[col] == u'3')
            --col;
        if (attributes[col] == u'5' && ++col >= attributes.size())
            return -1;
        return CharIndexAt(row, col, true);
    };
    // The toggle is all or nothing: it removes only when every row is commented.
    bool uncomment = command == lcComment;
    for (int row = first; row <= last && uncomment; ++row) {
        QStringView text = RowView(row);
        if (box) {
            const int at = boxChar(row);
            text = at < 0 ? QStringView() : text.mid(at);
        }
        uncomment = TrimControls(text).startsWith(kComment);
    }

    // Where a display column of a changed row stands afterwards (line mode).
    struct TMove {
        int Row;
        int Col;
    };
    TMove caret{Row(), Col()};
    TMove anchor{FSelStartRow, FSelStartCol};
    QString text;
    for (int row = first; row <= last; ++row) {
        const QString old = list->Get(row);
        const int indent = IndentWidth(old);
        const int at = box ? boxChar(row) : 0;
        const QString before = old.first(std::max(at, 0));
        const QString rest = old.mid(std::max(at, 0));
        QString changed = old;
        int width = -1; // what the whole-line test measures, -1 for nothing
        std::function<int(int)> moveCol;
        if (box && at < 0) {
            // The row does not reach the box.
        } else if (command == lcIndent) {
            if (box) {
                changed = before + QString(LeadingBlankWidth(rest) + 1, u' ') + TrimLeadingBlanks(rest);
                width = ExpandTabLength(QString(before + u' ' + rest));
            } else if (indent >= 0) {
                changed = QString(indent + 1, u' ') + TrimLeadingBlanks(old);
                width = ExpandTabLength(QString(u' ' + old));
                moveCol = [&, indent, row](int c) {
                    const QString head = old.first(CharIndexAt(row, c, true));
                    return std::max(indent + 1, ExpandTabLength(QString(indent + 1, u' ') + TrimLeadingBlanks(head)));
                };
            }
        } else if (command == lcUnIndent) {
            const QStringView from = box ? QStringView(rest) : QStringView(old);
            if (!from.isEmpty() && (from[0] == u'\t' || from[0] == u' ' || IsBlankPair(from, 0))) {
                if (box) {
                    changed = before + QString(std::max(LeadingBlankWidth(rest) - 1, 0), u' ') + TrimLeadingBlanks(rest);
                } else {
                    changed = QString(std::max(indent - 1, 0), u' ') + TrimLeadingBlanks(old);
                    moveCol = [&, indent, row](int c) {
                        const QString head = old.first(CharIndexAt(row, c, true));
                        return std::max(indent - 1,
                                        ExpandTabLength(QString(std::max(indent - 1, 0), u' ') + TrimLeadingBlanks(head)));
                    };
                }
            }
        } else if (command == lcTabIndent) {
            changed = before + u'\t' + rest;
            if (box) {
                width = ExpandTabLength(changed);
            } else {
                width = static_cast<int>(RowDisplayString(row).size()) + tab;
                const int blanks = LeadingBlankWidth(RowDisplayString(row));
                moveCol = [blanks, tab](int c) { return std::max(blanks + tab, c + tab); };
            }
        } else if (command == lcTabUnIndent) {
            if (rest.startsWith(u'\t')) {
                changed = before + rest.mid(1);
                if (!box)
                    moveCol = [indent, tab](int c) { return std::max(indent - tab, c - tab); };
            }
        } else if (uncomment) {
            const qsizetype found = old.indexOf(kComment, std::max(at, 0));
            if (found >= 0) {
                changed = old.first(found) + old.mid(found + 2);
                const int removedAt = ExpandTabLength(QStringView(old).first(found));
                moveCol = [removedAt](int c) { return c > removedAt ? std::max(removedAt, c - 2) : c; };
            }
            width = box ? ExpandTabLength(changed) : static_cast<int>(RowDisplayString(row).size()) + tab;
        } else {
            changed = before + kComment + rest;
            width = box ? ExpandTabLength(changed) : static_cast<int>(RowDisplayString(row).size()) + tab;
            moveCol = [](int c) { return c + 2; };
        }
        // Under word wrap only whole lines that stay narrower than the wrap width change.
        if (WordWrap() && (ListRow(row) == raWrapped || (row > 0 && ListRow(row - 1) == raWrapped) || width >= wrapByte))
            changed = old;
        if (changed != old && moveCol && !box) {
            if (caret.Row == row)
                caret.Col = moveCol(caret.Col);
            if (anchor.Row == row)
                anchor.Col = moveCol(anchor.Col);
        }
        text += changed;
        list->AddRowEnd(row, text);
    }
    if (text == list->JoinRows(first, last - first + 1).Text)
        return;

    BeginCaretUpdate();
    const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
    list->ReplaceRows(first, last - first + 1, text);
    if (box) {
        // The box keeps its columns; its character indexes follow the new rows.
        FSelStartSi = CharIndexAt(FSelStartRow, FSelStartCol, true);
        UpdateSelection();
        return;
    }
    SetRowCol(caret.Row, caret.Col);
    if (!selected)
        return;
    // The selection covers the same characters as before.
    FSelStartCol = std::min(anchor.Col, RowCellCount(anchor.Row));
    FSelStartSi = CharIndexAt(anchor.Row, FSelStartCol, true);
    if (first == last && FSelStr.Sc == FSelStr.Ec + 1)
        CleanSelection();
    else
        UpdateSelection();
}
