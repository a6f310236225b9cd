// The designer's statement texts: the design written as SQL, JOIN clauses read as joins,
// the texts refused, and alias renames inside expressions.
#include "sqlwork/sqldesign.h"

#include "core/ktsub.h"
#include "platform/db/dbsqltext.h"
#include "sqlwork/sqlformat.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Indexed by a join's ConnectType, so the order here has to match those values and the type must
// lie in 0 to 5. The blanks are part of each text, so callers put it straight between two column
// references.
const QString kOperators[] = {QStringLiteral(" = "), QStringLiteral(" > "), QStringLiteral(" >= "),
                              QStringLiteral(" < "), QStringLiteral(" <= "), QStringLiteral(" != ")};

// The two texts a row's sort cell is compared with or filled with. An empty cell on a row that
// takes part in the sort becomes kAscending.
const QString kAscending = QStringLiteral("昇順");
const QString kDescending = QStringLiteral("降順");

QString cell(const QStringList &row, int col)
{
    // value() gives an empty string past the end of the list, so a row shorter than dgColCount
    // reads as having empty cells there.
    return row.value(col);
}

// An alias worth writing: not empty and not the table's own name, written or unquoted.
bool realAlias(const TDesignTable &t)
{
    // The second comparison catches an alias that differs from the table's name by its quotes
    // alone; writing it would just repeat the name.
    return !t.Alias.isEmpty() && t.Alias != t.Name && UnquoteIdent(t.Alias) != t.Name;
}

// A box's entry in a FROM list or after INSERT INTO, UPDATE and DELETE FROM. A name that starts
// with "(" is a sub-query and goes out as it stands; any other is quoted where needed behind
// Schema, which has to bring its own dot, as none is added here.
QString tableRef(const TDesignTable &t)
{
    const QString name = t.Name.startsWith(u'(') ? t.Name : t.Schema + QuoteCatalogName(t.Name);
    return realAlias(t) ? name + u' ' + t.Alias : name;
}

// RefName is put directly before the column, so it has to hold the qualifier together with its
// dot.
QString columnRef(const TDesignTable &t, const QString &column)
{
    return t.RefName + QuoteCatalogName(column);
}

// Drops the last n characters of the last line (the trailing " AND " or ",").
void chopLast(QStringList &lines, int n)
{
    // On an empty list there is nothing to cut. Callers must know that the last line really ends
    // with the separator, as the characters are dropped unseen.
    if (!lines.isEmpty())
        lines.last().chop(n);
}

// The FROM list with JOIN clauses: each group of joined boxes is one chain, started by
// its first box in box order; a box joins the chain when it has a join to a box already
// in it, with every such join in its ON condition. Groups are separated by commas.
QStringList joinedFromLines(const TDesign &d)
{
    QStringList lines;
    const int n = int(d.Tables.size());
    // placed covers all chains, so a box is written once; inChain below covers the chain being
    // built, as only its boxes can be named in an ON condition there.
    QList<bool> placed(n, false);
    QList<bool> usedJoin(d.Joins.size(), false);
    for (int start = 0; start < n; ++start) {
        if (placed[start])
            continue;
        // The comma belongs to the end of the previous chain's last line, so it is added only when
        // another chain follows.
        if (!lines.isEmpty())
            lines.last() += u',';
        lines.append(QStringLiteral("  ") + tableRef(d.Tables[start]));
        placed[start] = true;
        QList<bool> inChain(n, false);
        inChain[start] = true;
        // Each turn adds one box and then starts again from the lowest index, because the new box
        // may link boxes that were passed over. With joins 0-2 and 2-1 the chain grows as 0, 2, 1.
        // A turn that adds nothing ends the chain.
        for (bool grown = true; grown;) {
            grown = false;
            for (int next = 0; next < n && !grown; ++next) {
                if (placed[next])
                    continue;
                QStringList conditions;
                QString kind = QStringLiteral("JOIN");
                for (int j = 0; j < d.Joins.size(); ++j) {
                    const TDesignJoin &join = d.Joins[j];
                    // The far end of the join must already be in the chain, since an ON condition
                    // can't name a table that is joined later.
                    const bool fromPlaced = join.To == next && inChain[join.From];
                    const bool toPlaced = join.From == next && inChain[join.To];
                    if (usedJoin[j] || (!fromPlaced && !toPlaced))
                        continue;
                    // A join is used up when the second of its two boxes is placed, so its
                    // condition is written once.
                    usedJoin[j] = true;
                    conditions.append(columnRef(d.Tables[join.From], join.FromColumn)
                                      + kOperators[join.ConnectType]
                                      + columnRef(d.Tables[join.To], join.ToColumn));
                    // The first outer join found sets the kind for the box; further joins to the
                    // same box only add conditions to its ON.
                    if (join.JoinType != jtInner && kind == QStringLiteral("JOIN")) {
                        // The side whose rows all stay: From for a left outer join.
                        const bool keepsPlaced = (join.JoinType == jtLeftOuter) == fromPlaced;
                        // A left outer join whose From is in the chain gives LEFT JOIN. The same
                        // join met from its To end gives RIGHT JOIN, as the box being added is
                        // then the one that keeps its rows.
                        kind = keepsPlaced ? QStringLiteral("LEFT JOIN") : QStringLiteral("RIGHT JOIN");
                    }
                }
                // No link to the chain yet; the box is tried again after the chain has grown, or
                // starts a chain of its own.
                if (conditions.isEmpty())
                    continue;
                lines.append(QStringLiteral("  ") + kind + u' ' + tableRef(d.Tables[next]) + QStringLiteral(" ON ")
                             + conditions.join(QStringLiteral(" AND ")));
                placed[next] = inChain[next] = true;
                grown = true;
            }
        }
    }
    return lines;
}

// t holds positions, so text must be the very string it was cut from. Only Word tokens match: a
// quoted name spelled like a keyword doesn't.
bool sameWord(const QString &text, const TSQLCodeToken &t, QStringView word)
{
    return t.Kind == TSQLCodeKind::Word && QStringView(text).mid(t.Pos, t.Len).compare(word, Qt::CaseInsensitive) == 0;
}

QString tokenText(const QString &text, const TSQLCodeToken &t)
{
    return text.mid(t.Pos, t.Len);
}

} // namespace

// Builds the statement line by line: list and condition lines are written with a trailing
// separator, and the last one is cut off again. The design is changed on the way: writing ORDER BY
// pads the rows, renumbers their sort priorities and fills in missing sort directions.
QString DesignStatement(TDesign &d)
{
    QStringList lines;
    const bool selectLike = d.Type == sqltSelect || d.Type == sqltCreateView;
    auto &rows = d.Rows;
    if (d.Type == sqltCreateView)
        // The view's name is typed, qualified or not.
        lines.append(QStringLiteral("CREATE VIEW ") + QuoteQualifiedName(d.ViewName, false, QStringLiteral(".")) + QStringLiteral(" AS "));
    // JOIN clauses are used only when some join is outer and the design doesn't ask for "(+)"
    // marks. With inner joins alone the tables are listed with commas and the joins become WHERE
    // conditions.
    const bool joinClauses = !d.OuterJoinMarks
        && std::any_of(d.Joins.cbegin(), d.Joins.cend(), [](const TDesignJoin &j) { return j.JoinType != jtInner; });

    if (selectLike) {
        // With tables, SELECT is written even if no item is shown. Without tables it waits for the
        // first shown item, so a design with neither gets no SELECT line.
        bool selectWritten = false;
        if (!d.Tables.isEmpty()) {
            lines.append(QStringLiteral("SELECT"));
            selectWritten = true;
        }
        bool anyItem = false;
        for (const QStringList &row : rows) {
            // A row is a select item when it has an expression or an alias and its show cell is
            // "1". Hidden rows can still supply conditions, grouping and sorting below.
            if ((cell(row, dgItem).isEmpty() && cell(row, dgAlias).isEmpty()) || cell(row, dgShow) != QStringLiteral("1"))
                continue;
            if (!selectWritten) {
                lines.append(QStringLiteral("SELECT"));
                selectWritten = true;
            }
            const QString group = cell(row, dgGroup);
            QString expression = cell(row, dgItem);
            // Any other group text is taken as a function name: "SUM" on the item "a.qty" gives
            // "SUM(a.qty)".
            if (!group.isEmpty() && group != QStringLiteral("GROUP BY") && group != QStringLiteral("HAVING"))
                expression = group + u'(' + expression + u')';
            if (!cell(row, dgAlias).isEmpty())
                expression += u' ' + cell(row, dgAlias);
            lines.append(QStringLiteral("  ") + expression + u',');
            anyItem = true;
        }
        // Without an item the last line is "SELECT" itself, which has no comma to lose.
        if (anyItem)
            chopLast(lines, 1);
        if (!d.Tables.isEmpty()) {
            lines.append(QStringLiteral("FROM"));
            if (joinClauses) {
                lines.append(joinedFromLines(d));
            } else {
                for (const TDesignTable &t : d.Tables)
                    lines.append(QStringLiteral("  ") + tableRef(t) + u',');
                chopLast(lines, 1);
            }
        }
    } else if (!d.Tables.isEmpty()) {
        // The statements that change data work on one table, so only the first box counts.
        const QString table = tableRef(d.Tables.first());
        if (d.Type == sqltInsert) {
            lines.append(QStringLiteral("INSERT INTO ") + table);
            QStringList columns, values;
            // In an INSERT the alias cell holds the value for the column in the item cell; a row
            // without a value is left out of both lists, which keeps them equally long.
            for (const QStringList &row : rows)
                if (!cell(row, dgAlias).isEmpty()) {
                    columns.append(cell(row, dgItem));
                    values.append(cell(row, dgAlias));
                }
            // With no values at all, only the INSERT INTO line is written.
            if (!columns.isEmpty()) {
                lines.append(QStringLiteral("  (") + columns.join(QStringLiteral(", ")) + u')');
                lines.append(QStringLiteral("  VALUES(") + values.join(QStringLiteral(", ")) + u')');
            }
        } else if (d.Type == sqltUpdate) {
            lines.append(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET"));
            bool any = false;
            // In an UPDATE the alias cell holds the new value; a row lacking either the column or
            // the value sets nothing.
            for (const QStringList &row : rows)
                if (!cell(row, dgItem).isEmpty() && !cell(row, dgAlias).isEmpty()) {
                    lines.append(QStringLiteral("  ") + cell(row, dgItem) + QStringLiteral(" = ") + cell(row, dgAlias) + u',');
                    any = true;
                }
            if (any)
                chopLast(lines, 1);
        } else if (d.Type == sqltDelete) {
            lines.append(QStringLiteral("DELETE FROM ") + table);
        }
    }

    if (d.Type != sqltInsert && d.Type != sqltNone) {
        bool whereWritten = false;
        // With JOIN clauses the joins already stand in the ON conditions and must not be written
        // twice.
        if (!joinClauses && !d.Joins.isEmpty()) {
            lines.append(QStringLiteral("WHERE"));
            whereWritten = true;
            // The "(+)" goes on the side whose rows may be missing: To for a left outer join, From
            // for a right one. A left outer join gives "a.id = b.id(+)".
            for (const TDesignJoin &join : d.Joins)
                lines.append(QStringLiteral("  ") + columnRef(d.Tables[join.From], join.FromColumn)
                             + (join.JoinType == jtRightOuter ? QStringLiteral("(+)") : QString())
                             + kOperators[join.ConnectType] + columnRef(d.Tables[join.To], join.ToColumn)
                             + (join.JoinType == jtLeftOuter ? QStringLiteral("(+)") : QString())
                             + QStringLiteral(" AND "));
        }
        for (const QStringList &row : rows) {
            const QString group = cell(row, dgGroup);
            // Conditions of GROUP BY and HAVING rows are held back for the HAVING clause further
            // down.
            if (cell(row, dgCondition).isEmpty() || group == QStringLiteral("GROUP BY") || group == QStringLiteral("HAVING"))
                continue;
            if (!whereWritten) {
                lines.append(QStringLiteral("WHERE"));
                whereWritten = true;
            }
            QString condition = cell(row, dgItem) + u' ' + cell(row, dgCondition);
            // AND binds tighter than OR: a condition with its own OR keeps its meaning
            // beside the others only inside parentheses.
            if (HasTopLevelOr(condition))
                condition = u'(' + condition.trimmed() + u')';
            lines.append(QStringLiteral("  ") + condition + QStringLiteral(" AND "));
        }
        // Five characters are the length of " AND ". WHERE is only written together with a
        // condition, so the last line does end with it.
        if (whereWritten)
            chopLast(lines, 5);
    }

    if (selectLike) {
        QStringList groups;
        // The row's item is grouped by whether or not it is shown in the select list.
        for (const QStringList &row : rows)
            if (cell(row, dgGroup) == QStringLiteral("GROUP BY") && !cell(row, dgItem).isEmpty())
                groups.append(cell(row, dgItem));
        if (!groups.isEmpty())
            lines.append(QStringLiteral("GROUP BY ") + groups.join(u','));
    }

    if (d.Type != sqltInsert && d.Type != sqltNone) {
        bool havingWritten = false;
        for (const QStringList &row : rows) {
            const QString group = cell(row, dgGroup);
            // The counterpart of the WHERE test above: a row with a condition goes to one of the
            // two clauses, chosen by its group cell.
            if (cell(row, dgCondition).isEmpty() || (group != QStringLiteral("GROUP BY") && group != QStringLiteral("HAVING")))
                continue;
            if (!havingWritten) {
                lines.append(QStringLiteral("HAVING"));
                havingWritten = true;
            }
            QString condition = cell(row, dgItem) + u' ' + cell(row, dgCondition);
            if (HasTopLevelOr(condition))
                condition = u'(' + condition.trimmed() + u')';
            lines.append(QStringLiteral("  ") + condition + QStringLiteral(" AND "));
        }
        if (havingWritten)
            chopLast(lines, 5);
    }

    if (selectLike) {
        struct Key {
            QString key;
            int row;
        };
        // The rows to sort by, each as a text key and its index in rows. Indexes rather than
        // copies are kept because the sorted order is written back into the rows afterwards.
        QList<Key> keys;
        for (int r = 0; r < rows.size(); ++r) {
            QStringList &row = rows[r];
            // The code below indexes and assigns cells directly, without the bounds check of
            // cell(), so the row must have its full width first.
            while (row.size() < dgColCount)
                row.append(QString());
            if ((row[dgItem].isEmpty() && row[dgAlias].isEmpty()) || (row[dgSort].isEmpty() && row[dgPriority].isEmpty()))
                continue;
            // Digits are all that count in a priority: "2." sorts as 2. The cell is cleared at
            // once, so a priority without digits and without a sort direction disappears from the
            // design.
            QString digits = row[dgPriority].trimmed();
            digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
            row[dgPriority].clear();
            if (digits.isEmpty() && row[dgSort].isEmpty())
                continue;
            bool ok = false;
            const int number = digits.toInt(&ok);
            // Keys are five digits with leading zeros, so comparing them as text orders them as
            // numbers: 12 becomes "00012". Larger numbers, numbers too big for an int and missing
            // ones all become "99999" and sort last.
            keys.append({QStringLiteral("%1").arg(ok ? std::min(number, 99999) : 99999, 5, 10, QLatin1Char('0')), r});
        }
        // Stable, so rows of equal priority keep their order in the grid.
        std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.key < b.key; });
        QStringList order;
        for (int i = 0; i < keys.size(); ++i) {
            QStringList &row = rows[keys[i].row];
            // An item with an alias is sorted by its alias. DesignKeepsStatement allows for this
            // by turning such an alias back into its expression.
            QString entry = row[dgAlias].isEmpty() ? row[dgItem] : row[dgAlias];
            if (row[dgSort] == kDescending)
                entry += QStringLiteral(" DESC");
            else if (row[dgSort].isEmpty())
                row[dgSort] = kAscending;
            // Priorities are renumbered without gaps: 3, blank, 1 become 2, 3, 1. Writing the same
            // design again therefore gives the same order.
            row[dgPriority] = QString::number(i + 1);
            order.append(entry);
        }
        if (!order.isEmpty())
            lines.append(QStringLiteral("ORDER BY ") + order.join(u','));
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Tells callers whether a condition needs brackets before it is joined to others by AND. "a = 1 OR
// b = 2" gives true; "(a = 1 OR b = 2)" gives false, as its OR stands at depth 1.
bool HasTopLevelOr(const QString &Text)
{
    int depth = 0;
    for (const TSQLCodeToken &t : SQLCodeTokens(Text)) {
        if (t.Kind == TSQLCodeKind::Open)
            ++depth;
        else if (t.Kind == TSQLCodeKind::Close)
            --depth;
        else if (depth == 0 && sameWord(Text, t, u"OR"))
            return true;
    }
    return false;
}

// Throws ESQLParseError with Message for a statement the designer doesn't take: one that starts
// with WITH, has a set operation or WINDOW clause outside brackets, or uses a window function.
// Returning normally means none of these was met before the first semicolon.
void CheckDesignable(const QString &Text, const QString &Message)
{
    const QList<TSQLCodeToken> tokens = SQLCodeTokens(Text);
    if (!tokens.isEmpty() && sameWord(Text, tokens.first(), u"WITH"))
        throw ESQLParseError(Message);
    int depth = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        const TSQLCodeToken &t = tokens[i];
        if (t.Kind == TSQLCodeKind::Open) {
            ++depth;
        } else if (t.Kind == TSQLCodeKind::Close) {
            --depth;
        } else if (t.Kind == TSQLCodeKind::Semi) {
            // Text after the first semicolon isn't examined.
            break;
        } else if (depth == 0 && (sameWord(Text, t, u"UNION") || sameWord(Text, t, u"INTERSECT")
                                  || sameWord(Text, t, u"EXCEPT") || sameWord(Text, t, u"WINDOW"))) {
            // Unlike the words above, OVER is looked for at every depth, as a window function may
            // stand inside another expression. It counts only before a bracket or a word, as in
            // "OVER (" or "OVER w"; a name "over" followed by a comma or an operator passes.
            throw ESQLParseError(Message);
        } else if (sameWord(Text, t, u"OVER") && i + 1 < tokens.size()
                   && (tokens[i + 1].Kind == TSQLCodeKind::Open || tokens[i + 1].Kind == TSQLCodeKind::Word)) {
            throw ESQLParseError(Message);
        }
    }
}

namespace {

// One token of code as the statement comparison reads it: its text cut into normalised
// pieces (name parts, dots, literals), its kind and its bracket depth.
struct TShapeToken {
    QStringList Pieces;
    TSQLCodeKind Kind;
    // A bracket carries the depth outside it, so an opening bracket and its partner have the same
    // depth and what they hold is one deeper.
    int Depth;
    // word must be given in lower case, as the pieces of unquoted names are folded. A qualified
    // name such as "t.or" has several pieces and doesn't match.
    bool isWord(QStringView word) const
    {
        return Kind == TSQLCodeKind::Word && Pieces.size() == 1 && Pieces.first() == word;
    }
};

// Changes A to Z and nothing else. QString::toLower would also fold other letters and so make
// names equal that differ in them.
QString asciiLower(QString text)
{
    for (QChar &c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

// The pieces of a word or quoted token: unquoted name parts in lower case (as the server
// folds them), a quoted name that needs no quotes as its plain spelling, literals as
// written, and the dots between.
void namePieces(const QString &Text, QStringList &Out)
{
    // The names that mean the same with and without quotes: "abc" in quotes becomes plain abc,
    // while "Abc" keeps its quotes and stays different from abc.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
    QString word;
    // Ends the name part collected so far. It must run before a dot or a quoted part is added, or
    // the pieces would come out in the wrong order.
    const auto flush = [&] {
        if (!word.isEmpty())
            Out.append(asciiLower(std::exchange(word, QString())));
    };
    for (qsizetype i = 0; i < Text.size();) {
        // The skip moves past i only where something other than plain code starts, such as a
        // quoted name or a literal; that stretch is taken as one piece, dots included. A."b"."C d"
        // becomes a, dot, b, dot, "C d" with its quotes.
        const TSQLSkip skip = SkipNonCode(Text, i);
        if (skip.end > i) {
            flush();
            const QString part = Text.mid(i, skip.end - i);
            if (Text[i] == u'"') {
                const QString name = UnquoteIdent(part);
                Out.append(plain.match(name).hasMatch() ? name : part);
            } else {
                Out.append(part);
            }
            i = skip.end;
        } else if (Text[i] == u'.') {
            flush();
            Out.append(QStringLiteral("."));
            ++i;
        } else {
            word += Text[i++];
        }
    }
    flush();
}

// Turns a statement into tokens that compare equal when only spelling differs: letter case,
// needless quotes, "<>" for "!=", a final semicolon.
QList<TShapeToken> shapeTokens(const QString &Text)
{
    QList<TShapeToken> out;
    int depth = 0;
    const QList<TSQLCodeToken> tokens = SQLCodeTokens(Text);
    for (int i = 0; i < tokens.size(); ++i) {
        const TSQLCodeToken &t = tokens[i];
        const QString text = Text.mid(t.Pos, t.Len);
        TShapeToken shape{{}, t.Kind, depth};
        switch (t.Kind) {
        case TSQLCodeKind::Open:
            ++depth;
            shape.Pieces.append(text);
            break;
        case TSQLCodeKind::Close:
            // Held at 0, so a stray closing bracket can't push the tokens after it to a negative
            // depth, where the depth 0 tests would miss them.
            depth = std::max(0, depth - 1);
            shape.Depth = depth;
            shape.Pieces.append(text);
            break;
        case TSQLCodeKind::Semi:
            // A terminator says nothing; code after it is another statement.
            if (depth == 0 && i + 1 == tokens.size())
                continue;
            shape.Pieces.append(text);
            break;
        case TSQLCodeKind::Op:
            shape.Pieces.append(text == QStringLiteral("<>") ? QStringLiteral("!=") : text);
            break;
        case TSQLCodeKind::Comma:
            shape.Pieces.append(text);
            break;
        case TSQLCodeKind::Word:
        case TSQLCodeKind::Quoted:
            namePieces(text, shape.Pieces);
            break;
        }
        out.append(shape);
    }
    return out;
}

// Pieces are joined by single blanks, so the spacing and line breaks of the source no longer
// matter: "a.b" and "a . b" both read "a . b".
QString joinPieces(const QList<TShapeToken> &Tokens)
{
    QStringList pieces;
    for (const TShapeToken &t : Tokens)
        pieces.append(t.Pieces);
    return pieces.join(u' ');
}

// The tokens split at the commas outside brackets.
QList<QList<TShapeToken>> listItems(const QList<TShapeToken> &Tokens)
{
    // Starts with one item, so an empty list gives one empty item and last() is valid from the
    // start.
    QList<QList<TShapeToken>> items(1);
    for (const TShapeToken &t : Tokens) {
        if (t.Kind == TSQLCodeKind::Comma && t.Depth == 0)
            items.append(QList<TShapeToken>());
        else
            items.last().append(t);
    }
    return items;
}

// AS before a table alias is optional and says nothing. Inside brackets it stays, since it has a
// meaning there, as in CAST(x AS int).
void dropTopLevelAs(QList<TShapeToken> &Item)
{
    Item.removeIf([](const TShapeToken &t) { return t.Depth == 0 && t.isWord(u"as"); });
}

// A table reference in the default schema is the same table without the schema.
void dropDefaultSchema(QList<TShapeToken> &Item, qsizetype At, const QString &Schema)
{
    // At is the index of the token that starts the table name. An opening bracket there is a
    // sub-query, which has no schema.
    if (At >= Item.size() || Schema.isEmpty() || Item[At].Kind == TSQLCodeKind::Open)
        return;
    QStringList &first = Item[At].Pieces;
    const QString dot = QStringLiteral(".");
    // The schema and its dot may share a token with the table, form a token of their own, or be
    // two separate tokens; the three branches handle these in turn. In each of them something must
    // follow the dot, so the table name itself is never removed.
    if (first.size() >= 3 && first[1] == dot && first[0].compare(Schema, Qt::CaseInsensitive) == 0)
        first.remove(0, 2);
    else if (first.size() == 2 && first[1] == dot && first[0].compare(Schema, Qt::CaseInsensitive) == 0
             && At + 1 < Item.size())
        Item.removeAt(At);
    else if (first.size() == 1 && At + 2 < Item.size() && Item[At + 1].Pieces == QStringList(dot)
             && first[0].compare(Schema, Qt::CaseInsensitive) == 0)
        Item.remove(At, 2);
}

// A condition in brackets that hold all of it is the condition.
void stripBrackets(QList<TShapeToken> &Item)
{
    while (Item.size() >= 2 && Item.first().Kind == TSQLCodeKind::Open && Item.last().Kind == TSQLCodeKind::Close
           && Item.first().Depth == 0) {
        // "(a) = (b)" also begins and ends with brackets, but its first one closes midway at depth
        // 0, so removing the outer pair would break it.
        bool whole = true;
        for (qsizetype i = 1; i + 1 < Item.size(); ++i)
            if (Item[i].Kind == TSQLCodeKind::Close && Item[i].Depth == 0)
                whole = false;
        if (!whole)
            return;
        Item = Item.mid(1, Item.size() - 2);
        // The content moves up one level; without this the next turn, which looks for a further
        // pair at depth 0, would not find it.
        for (TShapeToken &t : Item)
            --t.Depth;
    }
}

// The conditions of a WHERE or HAVING clause joined by AND; one condition when an OR
// stands outside brackets, as AND binds tighter.
QStringList conditionTexts(const QList<TShapeToken> &Tokens)
{
    // With such an OR, cutting at AND would tear the condition apart, so the whole clause is
    // compared as one text.
    const bool anyOr = std::any_of(Tokens.cbegin(), Tokens.cend(),
                                   [](const TShapeToken &t) { return t.Depth == 0 && t.isWord(u"or"); });
    QList<QList<TShapeToken>> parts(1);
    // Set from a BETWEEN to its own AND, which belongs to it and doesn't separate conditions: "a
    // between 1 and 2 and b = 3" gives two parts, not three.
    bool between = false;
    for (const TShapeToken &t : Tokens) {
        if (!anyOr && t.Depth == 0 && t.isWord(u"between"))
            between = true;
        if (!anyOr && t.Depth == 0 && t.isWord(u"and")) {
            if (!between) {
                parts.append(QList<TShapeToken>());
                continue;
            }
            between = false;
        }
        parts.last().append(t);
    }
    QStringList texts;
    for (QList<TShapeToken> &part : parts) {
        // DesignStatement puts brackets around a condition with an OR, so they must not count as a
        // difference.
        stripBrackets(part);
        texts.append(joinPieces(part));
    }
    // Conditions joined by AND mean the same in any order.
    texts.sort();
    return texts;
}

// One clause in the form that is compared: its keyword in lower case (empty for text before the
// first clause word) and its normalised items. Items are sorted beforehand where their order means
// nothing, so plain equality is enough.
struct TShapeClause {
    QString Keyword;
    QStringList Items;
    friend bool operator==(const TShapeClause &a, const TShapeClause &b)
    {
        return a.Keyword == b.Keyword && a.Items == b.Items;
    }
};

// A select item cut into its expression and its alias (written with or without AS).
QPair<QString, QString> selectItem(QList<TShapeToken> Item)
{
    // The last AS outside brackets separates the alias.
    qsizetype as = -1;
    for (qsizetype i = 0; i < Item.size(); ++i)
        if (Item[i].Depth == 0 && Item[i].isWord(u"as"))
            as = i;
    if (as >= 0)
        return {joinPieces(Item.mid(0, as)), joinPieces(Item.mid(as + 1))};
    const qsizetype n = Item.size();
    // Without AS, the last token is the alias if it is a single piece and no operator stands
    // before it. "a.x total" and "count(*) n" have one; in "a + b" the b is an operand.
    if (n >= 2 && Item[n - 1].Depth == 0 && Item[n - 1].Kind != TSQLCodeKind::Open
        && Item[n - 1].Kind != TSQLCodeKind::Close && Item[n - 1].Kind != TSQLCodeKind::Op
        && Item[n - 1].Pieces.size() == 1 && Item[n - 2].Kind != TSQLCodeKind::Op)
        return {joinPieces(Item.mid(0, n - 1)), joinPieces(Item.mid(n - 1))};
    return {joinPieces(Item), QString()};
}

// The words that start a clause, in lower case like the pieces they are compared with. GROUP and
// ORDER are missing because they count only when BY follows, which statementShape checks itself.
constexpr const char16_t *kClauseWords[] = {
    u"select", u"from",   u"where",     u"having", u"set",   u"values",    u"limit",  u"offset",
    u"fetch",  u"for",    u"returning", u"window", u"union", u"intersect", u"except", u"using",
    u"on",     u"insert", u"update",    u"delete", u"create",
};

// Cuts a statement into clauses and normalises each one. Joins are first turned into marked
// conditions, so a join written as a JOIN clause and the same one written with "(+)" come out
// alike. No value when the joins can't be turned.
std::optional<QList<TShapeClause>> statementShape(const QString &Text, const QString &Schema)
{
    QList<TShapeToken> tokens;
    try {
        // The message is a mere filler: the exception is caught right below and its text dropped.
        tokens = shapeTokens(JoinsToMarks(Text, QStringLiteral("-")));
    } catch (const ESQLParseError &) {
        return std::nullopt;
    }
    // The tokens of each clause, cut at the clause words outside brackets.
    QList<QPair<QString, QList<TShapeToken>>> clauses{{QString(), {}}};
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TShapeToken &t = tokens[i];
        QString keyword;
        if (t.Depth == 0 && t.Kind == TSQLCodeKind::Word && t.Pieces.size() == 1) {
            const QString &w = t.Pieces.first();
            if ((w == u"group" || w == u"order") && i + 1 < tokens.size() && tokens[i + 1].isWord(u"by")) {
                keyword = w + QStringLiteral(" by");
                // Steps over BY, which would otherwise become the first token of the clause's
                // body.
                ++i;
            } else {
                for (const char16_t *c : kClauseWords)
                    if (w == QStringView(c))
                        keyword = w;
            }
        }
        if (!keyword.isEmpty())
            clauses.append({keyword, {}});
        else
            clauses.last().second.append(t);
    }
    if (clauses.first().second.isEmpty())
        clauses.removeFirst();

    QList<TShapeClause> shape;
    // Filled by the select list and read by ORDER BY further on in the same statement, so sorting
    // by an alias equals sorting by the expression behind it.
    QHash<QString, QString> expressionOfAlias;
    for (auto &[keyword, body] : clauses) {
        TShapeClause clause{keyword, {}};
        if (keyword == u"select") {
            for (const QList<TShapeToken> &item : listItems(body)) {
                const auto [expression, alias] = selectItem(item);
                if (!alias.isEmpty())
                    expressionOfAlias.insert(alias, expression);
                // Select items aren't sorted: their order is the order of the result's columns.
                clause.Items.append(alias.isEmpty() ? expression : expression + u' ' + alias);
            }
        } else if (keyword == u"from") {
            for (QList<TShapeToken> item : listItems(body)) {
                dropTopLevelAs(item);
                dropDefaultSchema(item, 0, Schema);
                clause.Items.append(joinPieces(item));
            }
            // With the join conditions moved to WHERE, the order of the tables is no difference.
            clause.Items.sort();
        } else if (keyword == u"where" || keyword == u"having") {
            clause.Items = conditionTexts(body);
        } else if (keyword == u"group by") {
            for (const QList<TShapeToken> &item : listItems(body))
                clause.Items.append(joinPieces(item));
            clause.Items.sort();
        } else if (keyword == u"order by") {
            for (QList<TShapeToken> item : listItems(body)) {
                bool descending = false;
                // Ascending is the default, so a written ASC is dropped and DESC alone is kept.
                // The order of the sort keys matters and stays.
                if (!item.isEmpty() && item.last().Depth == 0 && (item.last().isWord(u"asc") || item.last().isWord(u"desc"))) {
                    descending = item.last().isWord(u"desc");
                    item.removeLast();
                }
                const QString key = joinPieces(item);
                clause.Items.append(expressionOfAlias.value(key, key) + (descending ? QStringLiteral(" desc") : QString()));
            }
        } else if (keyword == u"update" || keyword == u"insert" || keyword == u"delete") {
            QList<TShapeToken> head = body;
            // After INSERT the table name comes behind INTO, hence index 1. For DELETE FROM the
            // table is found in the "from" clause instead, as FROM starts one.
            dropDefaultSchema(head, !head.isEmpty() && head.first().isWord(u"into") ? 1 : 0, Schema);
            dropTopLevelAs(head);
            clause.Items.append(joinPieces(head));
        } else if (keyword == u"set") {
            for (const QList<TShapeToken> &item : listItems(body))
                clause.Items.append(joinPieces(item));
        } else {
            clause.Items.append(joinPieces(body));
        }
        shape.append(clause);
    }
    return shape;
}

} // namespace

// Whether Written, the statement made from the design, still says what Text says apart from
// spelling and meaningless order. A statement whose joins can't be read gives false, so doubt
// counts as a loss.
bool DesignKeepsStatement(const QString &Text, const QString &Written, const QString &DefaultSchema)
{
    const auto read = statementShape(Text, DefaultSchema);
    const auto written = statementShape(Written, DefaultSchema);
    return read && written && *read == *written;
}

// Puts NewAlias in place of OldAlias where it qualifies a name and copies the rest unchanged. From
// "a" to "b", "a.x + ca.y" becomes "b.x + ca.y". An unquoted alias matches in any letter case, a
// quoted one only exactly, quotes included.
QString RenameQualifier(const QString &Text, const QString &OldAlias, const QString &NewAlias)
{
    // An empty alias would leave "." as the prefix to look for.
    if (OldAlias.isEmpty())
        return Text;
    const QString prefix = OldAlias + u'.';
    QString result;
    // The end of the source text already handled; what lies between it and the next match is
    // copied as it is.
    qsizetype copied = 0;
    const QList<TSQLCodeToken> tokens = SQLCodeTokens(Text);
    for (int i = 0; i < tokens.size(); ++i) {
        const TSQLCodeToken &t = tokens[i];
        qsizetype length = 0;
        // The word token holds the whole "a.x". A dot just before it means the name is itself
        // qualified by something else and isn't the alias.
        if (t.Kind == TSQLCodeKind::Word
            && QStringView(Text).mid(t.Pos, t.Len).startsWith(prefix, Qt::CaseInsensitive)
            && (t.Pos == 0 || Text[t.Pos - 1] != u'.')) {
            // Only the alias is replaced; the dot and the column follow with the next copied
            // stretch.
            length = OldAlias.size();
        } else if (t.Kind == TSQLCodeKind::Quoted && tokenText(Text, t) == OldAlias && i + 1 < tokens.size()
                   && tokens[i + 1].Pos == t.Pos + t.Len && Text.mid(tokens[i + 1].Pos, 1) == QStringLiteral(".")
                   && (t.Pos == 0 || Text[t.Pos - 1] != u'.')) {
            length = t.Len;
        }
        if (length == 0)
            continue;
        result += QStringView(Text).mid(copied, t.Pos - copied);
        result += NewAlias;
        copied = t.Pos + length;
    }
    result += QStringView(Text).mid(copied);
    return result;
}

// Rewrites the JOIN clauses of the top-level FROM as a comma list with conditions in WHERE: "FROM
// a LEFT JOIN b ON a.id = b.id WHERE a.x > 1" becomes "FROM a, b WHERE a.id = b.id(+) AND a.x >
// 1". Text without a FROM or a JOIN there is returned untouched. Throws ESQLParseError with
// Message for joins that can't be put this way, such as FULL, NATURAL or USING.
QString JoinsToMarks(const QString &Text, const QString &Message)
{
    const QList<TSQLCodeToken> tokens = SQLCodeTokens(Text);
    const int n = int(tokens.size());
    // The top-level FROM clause and what ends it.
    int depth = 0, from = -1, end = n;
    bool anyJoin = false;
    for (int i = 0; i < n; ++i) {
        const TSQLCodeToken &t = tokens[i];
        if (t.Kind == TSQLCodeKind::Open) {
            ++depth;
            continue;
        }
        if (t.Kind == TSQLCodeKind::Close) {
            --depth;
            continue;
        }
        // Whatever stands in brackets, such as a sub-query with its own FROM and JOIN, is left
        // alone.
        if (depth != 0)
            continue;
        if (from < 0) {
            if (sameWord(Text, t, u"FROM"))
                from = i;
            continue;
        }
        if (t.Kind == TSQLCodeKind::Semi || sameWord(Text, t, u"WHERE") || sameWord(Text, t, u"GROUP")
            || sameWord(Text, t, u"HAVING") || sameWord(Text, t, u"ORDER") || sameWord(Text, t, u"LIMIT")
            || sameWord(Text, t, u"OFFSET") || sameWord(Text, t, u"FOR")) {
            end = i;
            break;
        }
        if (sameWord(Text, t, u"JOIN"))
            anyJoin = true;
    }
    if (from < 0 || !anyJoin)
        return Text;

    const auto textOf = [&](int a, int b) {
        // Tokens a..b-1 as written.
        return a >= b ? QString() : Text.mid(tokens[a].Pos, tokens[b - 1].Pos + tokens[b - 1].Len - tokens[a].Pos);
    };
    const auto isKeyword = [&](int i, std::initializer_list<const char16_t *> words) {
        for (const char16_t *w : words)
            if (sameWord(Text, tokens[i], w))
                return true;
        return false;
    };

    struct Ref {
        QString text;
        QString qualifier; // the alias, else the table's own name
    };
    // Reads tokens a..b-1 as one table reference. With two or more tokens the last one is the
    // alias, as in "orders o" or "orders AS o"; a single "s.orders" is known by the part behind
    // its last dot.
    const auto refOf = [&](int a, int b) {
        Ref r{textOf(a, b), QString()};
        int last = b - 1;
        if (b - a >= 2 && tokens[last].Kind != TSQLCodeKind::Close)
            r.qualifier = UnquoteIdent(tokenText(Text, tokens[last]));
        else {
            const QString name = tokenText(Text, tokens[a]);
            r.qualifier = UnquoteIdent(name.mid(name.lastIndexOf(u'.') + 1));
        }
        return r;
    };
    // The part before the first dot of a column; empty for an unqualified one, which can't be
    // assigned to a table.
    const auto operandQualifier = [&](const QString &operand) {
        const int dot = operand.indexOf(u'.');
        return dot < 0 ? QString() : UnquoteIdent(operand.left(dot).trimmed());
    };

    QStringList tables, conditions;
    int i = from + 1;
    depth = 0;
    // Walks table references and join clauses at depth 0.
    const auto refEnd = [&](int a) {
        // Returns the index of the comma or join word that ends the reference starting at a, or
        // end. Brackets are counted, so those inside a sub-query don't end it.
        int d = 0;
        int k = a;
        for (; k < end; ++k) {
            if (tokens[k].Kind == TSQLCodeKind::Open)
                ++d;
            else if (tokens[k].Kind == TSQLCodeKind::Close)
                --d;
            else if (d == 0 && (tokens[k].Kind == TSQLCodeKind::Comma
                                || isKeyword(k, {u"JOIN", u"ON", u"USING", u"INNER", u"LEFT", u"RIGHT", u"FULL",
                                                 u"CROSS", u"NATURAL", u"OUTER"})))
                break;
        }
        return k;
    };
    int e = refEnd(i);
    tables.append(textOf(i, e));
    i = e;
    // At the start of each turn, i stands on a comma or a join word, because both refEnd and the
    // scan of the ON condition stop there.
    while (i < end) {
        if (tokens[i].Kind == TSQLCodeKind::Comma) {
            e = refEnd(i + 1);
            tables.append(textOf(i + 1, e));
            i = e;
            continue;
        }
        // [INNER | LEFT [OUTER] | RIGHT [OUTER] | CROSS] JOIN
        TktSQLBuildJoinType kind = jtInner;
        bool cross = false;
        if (isKeyword(i, {u"FULL", u"NATURAL", u"USING"}))
            throw ESQLParseError(Message);
        if (isKeyword(i, {u"LEFT"})) {
            kind = jtLeftOuter;
            ++i;
        } else if (isKeyword(i, {u"RIGHT"})) {
            kind = jtRightOuter;
            ++i;
        } else if (isKeyword(i, {u"INNER"})) {
            ++i;
        } else if (isKeyword(i, {u"CROSS"})) {
            cross = true;
            ++i;
        }
        // OUTER is optional and changes nothing.
        if (i < end && isKeyword(i, {u"OUTER"}))
            ++i;
        if (i >= end || !isKeyword(i, {u"JOIN"}))
            throw ESQLParseError(Message);
        e = refEnd(i + 1);
        const Ref joined = refOf(i + 1, e);
        tables.append(joined.text);
        i = e;
        // A cross join has no condition: the table in the comma list says it all.
        if (cross)
            continue;
        // A join with USING, or with no condition before the next join, ends here.
        if (i >= end || !isKeyword(i, {u"ON"}))
            throw ESQLParseError(Message);
        // The ON condition runs to the next join clause at depth 0.
        int c = i + 1, d = 0;
        for (; c < end; ++c) {
            if (tokens[c].Kind == TSQLCodeKind::Open)
                ++d;
            else if (tokens[c].Kind == TSQLCodeKind::Close)
                --d;
            else if (d == 0 && (tokens[c].Kind == TSQLCodeKind::Comma
                                || isKeyword(c, {u"JOIN", u"INNER", u"LEFT", u"RIGHT", u"FULL", u"CROSS", u"NATURAL"})))
                break;
        }
        // Split at AND outside parentheses.
        int partStart = i + 1;
        d = 0;
        // Runs one step past the condition, so that reaching c closes the last part just as an AND
        // closes the others. The k < c tests keep tokens[c] from being read, as c may be the end
        // of the list.
        for (int k = i + 1; k <= c; ++k) {
            if (k < c && tokens[k].Kind == TSQLCodeKind::Open) {
                ++d;
                continue;
            }
            if (k < c && tokens[k].Kind == TSQLCodeKind::Close) {
                --d;
                continue;
            }
            if (k < c && !(d == 0 && isKeyword(k, {u"AND"})))
                continue;
            const int count = k - partStart;
            // Any condition will do for an inner join. The AND of a BETWEEN splits one too, but
            // the parts stay in order and are joined by AND again below.
            if (kind == jtInner) {
                conditions.append(textOf(partStart, k));
            } else {
                // An outer join keeps its meaning as a design only as comparisons of two columns.
                if (count != 3 || tokens[partStart + 1].Kind != TSQLCodeKind::Op
                    || tokens[partStart].Kind != TSQLCodeKind::Word || tokens[partStart + 2].Kind != TSQLCodeKind::Word)
                    throw ESQLParseError(Message);
                QString left = tokenText(Text, tokens[partStart]);
                const QString op = tokenText(Text, tokens[partStart + 1]);
                QString right = tokenText(Text, tokens[partStart + 2]);
                const bool leftIsJoined = operandQualifier(left).compare(joined.qualifier, Qt::CaseInsensitive) == 0;
                const bool rightIsJoined = operandQualifier(right).compare(joined.qualifier, Qt::CaseInsensitive) == 0;
                // Exactly one side must belong to the table being joined; otherwise it would be
                // unclear which side takes the mark.
                if (leftIsJoined == rightIsJoined || operandQualifier(left).isEmpty() || operandQualifier(right).isEmpty())
                    throw ESQLParseError(Message);
                // The mark goes on the side whose rows may be missing.
                const bool markLeft = (kind == jtLeftOuter) == leftIsJoined;
                (markLeft ? left : right) += QStringLiteral("(+)");
                conditions.append(left + u' ' + op + u' ' + right);
            }
            partStart = k + 1;
        }
        // Goes on at the comma or join word that ended the condition.
        i = c;
    }

    QString result = Text.left(tokens[from].Pos) + QStringLiteral("FROM ") + tables.join(QStringLiteral(", "));
    // Everything from the clause after FROM. With cross joins alone there are no conditions, and
    // an existing WHERE stays in here as written.
    QString rest = end < n ? Text.mid(tokens[end].Pos) : QString();
    if (!conditions.isEmpty()) {
        result += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        // A statement can have only one WHERE, so the old body is joined to the new conditions and
        // rest starts again behind it.
        if (end < n && sameWord(Text, tokens[end], u"WHERE")) {
            // The WHERE body up to the next clause at depth 0.
            int w = end + 1, d = 0;
            for (; w < n; ++w) {
                if (tokens[w].Kind == TSQLCodeKind::Open)
                    ++d;
                else if (tokens[w].Kind == TSQLCodeKind::Close)
                    --d;
                else if (d == 0 && (tokens[w].Kind == TSQLCodeKind::Semi
                                    || isKeyword(w, {u"GROUP", u"HAVING", u"ORDER", u"LIMIT", u"OFFSET", u"FOR"})))
                    break;
            }
            QString body = textOf(end + 1, w);
            // Without brackets, "join AND x OR y" would let rows through on y alone, whatever the
            // join condition says.
            if (HasTopLevelOr(body))
                body = u'(' + body + u')';
            result += QStringLiteral(" AND ") + body;
            rest = w < n ? Text.mid(tokens[w].Pos) : QString();
        }
    }
    if (!rest.isEmpty())
        result += u' ' + rest;
    return result;
}
