// The in-place change of a type: a small reader of the CREATE DOMAIN and CREATE TYPE texts
// the editor writes (and a user edits), and the ALTER statements of their difference.
#include "programs/typealter.h"

#include "connection/carried.h"
#include "core/ktsub.h"
#include "platform/db/dbsqllex.h"
#include "platform/db/serverfeature.h"
#include "programs/sourcesql.h"
#include "relations/ddlscript.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// ---- tokens -------------------------------------------------------------------------------

enum class TTokKind { Word, Quoted, String, Punct };

struct TTok {
    TTokKind Kind = TTokKind::Punct;
    QString Text;
    qsizetype Start = 0;
    qsizetype End = 0;
    std::optional<QString> Value; // a string constant's text, when it can be told
};

// The tokens of Text without blanks and comments, read by the server's lexical rules and
// its reading of string constants under Rules; nothing when a quote or comment is left open
// or a name is written with Unicode escapes (U&"…"), which is not read here.
std::optional<QList<TTok>> tokenize(const QString &Text, const TSQLLiteralRules &Rules)
{
    QList<TTok> toks;
    TSQLLexer lexer(Text);
    TSQLToken t;
    while (lexer.Next(t)) {
        if (!t.Closed)
            return std::nullopt;
        TTok tok;
        tok.Start = t.Pos;
        tok.End = t.End();
        switch (t.Kind) {
        case TSQLTokenKind::Space:
        case TSQLTokenKind::LineComment:
        case TSQLTokenKind::BlockComment:
            continue;
        case TSQLTokenKind::String:
        case TSQLTokenKind::DollarBody: {
            // Read as the session reads it: without standard strings a backslash may carry
            // the literal past the token's end, and U&'…' takes its UESCAPE clause along.
            const TSQLString literal = SQLStringAt(Text, t.Pos, Rules);
            if (!literal.Closed)
                return std::nullopt;
            tok.Kind = TTokKind::String;
            tok.End = literal.End;
            tok.Value = literal.Value;
            lexer.Seek(literal.End);
            break;
        }
        case TSQLTokenKind::QuotedName:
            if (Text[t.Pos] != u'"')
                return std::nullopt;
            tok.Kind = TTokKind::Quoted;
            break;
        case TSQLTokenKind::Name:
        case TSQLTokenKind::Number:
            tok.Kind = TTokKind::Word;
            break;
        default:
            tok.Kind = TTokKind::Punct;
            break;
        }
        tok.Text = Text.mid(tok.Start, tok.End - tok.Start);
        toks.append(tok);
    }
    return toks;
}

// What compares two texts as the server reads them: unquoted words without regard to case.
QString key(const TTok &Tok)
{
    return Tok.Kind == TTokKind::Word ? Tok.Text.toLower() : Tok.Text;
}

// The exact name a name token stands for.
QString exactName(const TTok &Tok)
{
    if (Tok.Kind == TTokKind::Quoted)
        return Tok.Text.mid(1, Tok.Text.size() - 2).replace(u"\"\""_s, u"\""_s);
    QString folded = Tok.Text;
    for (QChar &c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
}

// ---- the reader ---------------------------------------------------------------------------

struct TCheck {
    QString Name;   // exact; empty without CONSTRAINT
    QString Body;   // "CHECK (…)" as written
    QString Key;
};

struct TAttribute {
    QString Name;   // exact
    QString Type;   // as written
    QString Key;
};

struct TTypeText {
    QString Kind;   // "d", "e", "c" or "?" for the kinds read no further
    QStringList Names;
    // domain
    QString BaseKey, CollationKey;
    QString Default;
    QString DefaultKey;
    bool NotNull = false;
    QList<TCheck> Checks;
    // enum
    QStringList Labels;
    // composite
    QList<TAttribute> Attributes;
};

class TReader {
public:
    TReader(const QString &Text, QList<TTok> Toks) : m_text(Text), m_toks(std::move(Toks))
    {
        // The terminator and the blank statements after it belong to no clause.
        while (!m_toks.isEmpty() && m_toks.last().Text == u";")
            m_toks.removeLast();
    }

    std::optional<TTypeText> Read()
    {
        TTypeText type;
        if (!word(u"CREATE"))
            return std::nullopt;
        const bool domain = word(u"DOMAIN");
        if (!domain && !word(u"TYPE"))
            return std::nullopt;
        if (!name(type.Names))
            return std::nullopt;
        if (domain)
            return readDomain(type) ? std::optional(type) : std::nullopt;
        if (!word(u"AS")) {
            type.Kind = u"?"_s;
            return type;
        }
        if (word(u"ENUM"))
            return readEnum(type) ? std::optional(type) : std::nullopt;
        if (at() && at()->Text == u"(")
            return readComposite(type) ? std::optional(type) : std::nullopt;
        type.Kind = u"?"_s;
        return type;
    }

private:
    const TTok *at(qsizetype Offset = 0) const
    {
        return m_pos + Offset < m_toks.size() ? &m_toks[m_pos + Offset] : nullptr;
    }
    bool isWord(qsizetype Offset, QStringView Word) const
    {
        const TTok *tok = at(Offset);
        return tok && tok->Kind == TTokKind::Word && tok->Text.compare(Word, Qt::CaseInsensitive) == 0;
    }
    bool word(QStringView Word)
    {
        if (!isWord(0, Word))
            return false;
        ++m_pos;
        return true;
    }
    bool punct(QStringView Text)
    {
        if (!at() || at()->Kind != TTokKind::Punct || at()->Text != Text)
            return false;
        ++m_pos;
        return true;
    }
    bool isName(const TTok *Tok) const
    {
        return Tok && (Tok->Kind == TTokKind::Word || Tok->Kind == TTokKind::Quoted);
    }
    bool name(QStringList &Names)
    {
        if (!isName(at()))
            return false;
        Names << exactName(m_toks[m_pos++]);
        while (at() && at()->Text == u"." && isName(at(1))) {
            Names << exactName(m_toks[m_pos + 1]);
            m_pos += 2;
        }
        return true;
    }
    QString raw(qsizetype From, qsizetype To) const
    {
        return From < To ? m_text.mid(m_toks[From].Start, m_toks[To - 1].End - m_toks[From].Start) : QString();
    }
    QString keys(qsizetype From, qsizetype To) const
    {
        QStringList list;
        for (qsizetype i = From; i < To; ++i)
            list << key(m_toks[i]);
        return list.join(u' ');
    }
    // Moves past tokens until one of Stops at parenthesis depth 0 (or the end); at least
    // one token is taken. False when a parenthesis does not close.
    bool until(const QList<QStringView> &Stops)
    {
        int depth = 0;
        const qsizetype from = m_pos;
        for (; m_pos < m_toks.size(); ++m_pos) {
            const TTok &tok = m_toks[m_pos];
            if (depth == 0 && m_pos > from)
                for (QStringView stop : Stops)
                    if (isWord(0, stop))
                        return true;
            if (tok.Text == u"(")
                ++depth;
            else if (tok.Text == u")" && --depth < 0)
                return false;
        }
        return depth == 0 && m_pos > from;
    }
    // A parenthesised list from the "(" here to its ")": the ranges of its items.
    std::optional<QList<std::pair<qsizetype, qsizetype>>> items()
    {
        if (!punct(u"("))
            return std::nullopt;
        QList<std::pair<qsizetype, qsizetype>> list;
        int depth = 0;
        qsizetype from = m_pos;
        for (; m_pos < m_toks.size(); ++m_pos) {
            const QString &text = m_toks[m_pos].Text;
            if (m_toks[m_pos].Kind != TTokKind::Punct)
                continue;
            if (text == u"(") {
                ++depth;
            } else if (text == u")" && depth > 0) {
                --depth;
            } else if ((text == u"," || text == u")") && depth == 0) {
                if (m_pos > from)
                    list.append({from, m_pos});
                else if (text == u"," || !list.isEmpty())
                    return std::nullopt;
                if (text == u")") {
                    ++m_pos;
                    return list;
                }
                from = m_pos + 1;
            }
        }
        return std::nullopt;
    }

    bool readDomain(TTypeText &Type)
    {
        static const QList<QStringView> clauses{u"COLLATE", u"DEFAULT", u"CONSTRAINT", u"NOT", u"NULL", u"CHECK"};
        Type.Kind = u"d"_s;
        word(u"AS");
        qsizetype from = m_pos;
        if (!until(clauses))
            return false;
        Type.BaseKey = keys(from, m_pos);
        while (at()) {
            if (word(u"COLLATE")) {
                from = m_pos;
                if (!until(clauses))
                    return false;
                Type.CollationKey = keys(from, m_pos);
            } else if (word(u"DEFAULT")) {
                from = m_pos;
                if (!until(clauses))
                    return false;
                Type.Default = raw(from, m_pos);
                Type.DefaultKey = keys(from, m_pos);
            } else {
                QString constraintName;
                if (word(u"CONSTRAINT")) {
                    if (!isName(at()))
                        return false;
                    constraintName = exactName(m_toks[m_pos++]);
                }
                if (isWord(0, u"NOT") && isWord(1, u"NULL")) {
                    m_pos += 2;
                    Type.NotNull = true;
                } else if (word(u"NULL")) {
                    Type.NotNull = false;
                } else if (isWord(0, u"CHECK")) {
                    from = m_pos++;
                    if (!items())
                        return false;
                    if (isWord(0, u"NOT") && isWord(1, u"VALID"))
                        m_pos += 2;
                    Type.Checks.append({constraintName, raw(from, m_pos), constraintName + u'|' + keys(from, m_pos)});
                } else {
                    return false;
                }
            }
        }
        return true;
    }

    bool readEnum(TTypeText &Type)
    {
        Type.Kind = u"e"_s;
        const auto list = items();
        if (!list || at())
            return false;
        for (const auto &[from, to] : *list) {
            // A label whose text cannot be told for sure is left to the re-creation.
            if (to - from != 1 || m_toks[from].Kind != TTokKind::String || !m_toks[from].Value)
                return false;
            Type.Labels << *m_toks[from].Value;
        }
        return true;
    }

    bool readComposite(TTypeText &Type)
    {
        Type.Kind = u"c"_s;
        const auto list = items();
        if (!list || at())
            return false;
        for (const auto &[from, to] : *list) {
            if (to - from < 2 || !isName(&m_toks[from]))
                return false;
            Type.Attributes.append({exactName(m_toks[from]), raw(from + 1, to), keys(from + 1, to)});
        }
        return true;
    }

    const QString &m_text;
    QList<TTok> m_toks;
    qsizetype m_pos = 0;
};

std::optional<TTypeText> readType(const QStringList &Lines, const TSQLLiteralRules &Rules)
{
    const QString text = Lines.join(u'\n');
    auto toks = tokenize(text, Rules);
    if (!toks)
        return std::nullopt;
    // One statement only: a second one is not an edit of this type.
    for (qsizetype i = 0; i + 1 < toks->size(); ++i)
        if ((*toks)[i].Text == u";" && (*toks)[i + 1].Text != u";")
            return std::nullopt;
    return TReader(text, std::move(*toks)).Read();
}

// ---- the differences ----------------------------------------------------------------------

bool domainAlter(const TTypeText &Old, const TTypeText &New, const QString &Target, QStringList &Script)
{
    if (Old.BaseKey != New.BaseKey || Old.CollationKey != New.CollationKey)
        return false;
    const QString head = u"ALTER DOMAIN "_s + Target;
    QSet<QString> oldKeys, newKeys;
    for (const TCheck &c : Old.Checks)
        oldKeys.insert(c.Key);
    for (const TCheck &c : New.Checks)
        newKeys.insert(c.Key);
    // Dropped first: a constraint given a new condition under its old name is dropped,
    // then added again.
    for (const TCheck &c : Old.Checks)
        if (!newKeys.contains(c.Key)) {
            if (c.Name.isEmpty())
                return false;
            Script << head + u" DROP CONSTRAINT "_s + QuoteCatalogName(c.Name) << u";"_s;
        }
    if (Old.DefaultKey != New.DefaultKey)
        Script << head + (New.Default.isEmpty() ? u" DROP DEFAULT"_s : u" SET DEFAULT "_s + New.Default) << u";"_s;
    if (Old.NotNull != New.NotNull)
        Script << head + (New.NotNull ? u" SET NOT NULL"_s : u" DROP NOT NULL"_s) << u";"_s;
    for (const TCheck &c : New.Checks)
        if (!oldKeys.contains(c.Key))
            Script << head + u" ADD "_s + (c.Name.isEmpty() ? QString() : u"CONSTRAINT "_s + QuoteCatalogName(c.Name) + u' ')
                          + c.Body
                   << u";"_s;
    return true;
}

bool enumAlter(const QStringList &Old, const QStringList &New, const QString &Target, QStringList &Script)
{
    if (QSet<QString>(New.cbegin(), New.cend()).size() != New.size())
        return false;
    const QString head = u"ALTER TYPE "_s + Target;
    if (New.size() == Old.size()) {
        // Labels changed where they stood, none of them moved: renames.
        for (qsizetype i = 0; i < Old.size(); ++i) {
            if (Old[i] == New[i])
                continue;
            if (Old.contains(New[i]))
                return false;
            Script << head + u" RENAME VALUE "_s + LabelLiteral(Old[i]) + u" TO "_s + LabelLiteral(New[i]) << u";"_s;
        }
        return true;
    }
    // Labels can only be added: every old one must still be there, in its order.
    qsizetype next = 0;
    for (const QString &label : New)
        if (next < Old.size() && label == Old[next])
            ++next;
    if (next < Old.size() || New.size() < Old.size())
        return false;
    for (qsizetype i = 0; i < New.size(); ++i) {
        if (Old.contains(New[i]))
            continue;
        QString place;
        if (i > 0) {
            place = u" AFTER "_s + LabelLiteral(New[i - 1]);
        } else {
            for (qsizetype j = 1; j < New.size() && place.isEmpty(); ++j)
                if (Old.contains(New[j]))
                    place = u" BEFORE "_s + LabelLiteral(New[j]);
        }
        Script << head + u" ADD VALUE "_s + LabelLiteral(New[i]) + place << u";"_s;
    }
    return true;
}

// The edits that turn one name into the other, counting a letter put in, taken out or
// written over as one.
qsizetype nameDistance(const QString &A, const QString &B)
{
    QList<qsizetype> row(B.size() + 1);
    for (qsizetype j = 0; j <= B.size(); ++j)
        row[j] = j;
    for (qsizetype i = 1; i <= A.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= B.size(); ++j) {
            const qsizetype above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (A[i - 1] == B[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[B.size()];
}

// The way to take each of New (attributes the old type does not name) for one of Old
// (those the new type does not name) written with the same type, in their order, whose
// new names are the nearest edits of the old ones: the positions in Old of New's
// attributes, or nothing when there is no such way, or when two ways are as near (then the
// text does not tell which attribute the user renamed).
std::optional<QList<qsizetype>> closestEmbedding(const QList<const TAttribute *> &New, const QList<const TAttribute *> &Old)
{
    // best[i][j]: the least distance of taking New from i on out of Old from j on, and how
    // many ways reach it, counted up to two.
    struct TBest {
        qsizetype Cost = -1; // no way
        int Ways = 0;
    };
    const auto better = [](TBest Into, TBest Other) {
        if (Other.Cost < 0 || (Into.Cost >= 0 && Into.Cost < Other.Cost))
            return Into;
        if (Into.Cost < 0 || Other.Cost < Into.Cost)
            return Other;
        return TBest{Into.Cost, std::min(2, Into.Ways + Other.Ways)};
    };
    const qsizetype n = New.size(), m = Old.size();
    QList<QList<TBest>> best(n + 1, QList<TBest>(m + 1));
    for (qsizetype j = 0; j <= m; ++j)
        best[n][j] = {0, 1};
    const auto take = [&](qsizetype i, qsizetype j) {
        const TBest rest = best[i + 1][j + 1];
        if (New[i]->Key != Old[j]->Key || rest.Cost < 0)
            return TBest();
        return TBest{rest.Cost + nameDistance(Old[j]->Name, New[i]->Name), rest.Ways};
    };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            best[i][j] = better(best[i][j + 1], take(i, j));
    if (best[0][0].Cost < 0 || best[0][0].Ways != 1)
        return std::nullopt;
    QList<qsizetype> taken;
    for (qsizetype i = 0, j = 0; i < n; ++j) {
        const TBest here = take(i, j);
        if (here.Cost >= 0 && here.Cost == best[i][j].Cost) {
            taken << j;
            ++i;
        }
    }
    return taken;
}

// The attributes renamed in place, old name to new. The attributes both texts name stand
// where they stood; between two of them (and after the last) an attribute only the new text
// names takes the place of one only the old text names, written with the same type, when
// one way to pair them in order is nearer in names than any other: the others of the old
// text are dropped, and after the last kept one, those of the new text beyond the pairs are
// added. Anything less sure is no rename, so that a value is never carried over to an
// attribute the user did not mean; a dropped attribute is asked about instead, and the
// question names the renames beside it.
QList<std::pair<QString, QString>> attributeRenames(const QList<TAttribute> &Old, const QList<TAttribute> &New)
{
    QSet<QString> oldNames, newNames;
    for (const TAttribute &a : Old)
        oldNames.insert(a.Name);
    for (const TAttribute &a : New)
        newNames.insert(a.Name);
    // The stretches between the attributes both name, in both texts.
    struct TStretch {
        QList<const TAttribute *> Old, New;
    };
    QList<TStretch> stretches(1);
    QStringList oldKept;
    for (const TAttribute &a : Old) {
        if (newNames.contains(a.Name)) {
            oldKept << a.Name;
            stretches.append(TStretch());
        } else {
            stretches.last().Old << &a;
        }
    }
    qsizetype at = 0;
    QStringList newKept;
    for (const TAttribute &a : New) {
        if (oldNames.contains(a.Name)) {
            newKept << a.Name;
            ++at;
        } else {
            stretches[at].New << &a;
        }
    }
    // Kept attributes in another order are no edit made in place.
    if (oldKept != newKept)
        return {};
    QList<std::pair<QString, QString>> renames;
    for (qsizetype k = 0; k < stretches.size(); ++k) {
        const TStretch &s = stretches.at(k);
        // After the last kept attribute the new ones beyond the old are added at the end.
        const bool last = k + 1 == stretches.size();
        const QList<const TAttribute *> renamed = last ? s.New.mid(0, std::min(s.New.size(), s.Old.size())) : s.New;
        if (renamed.isEmpty() || renamed.size() > s.Old.size())
            continue;
        if (const std::optional<QList<qsizetype>> taken = closestEmbedding(renamed, s.Old))
            for (qsizetype i = 0; i < renamed.size(); ++i)
                renames.append({s.Old.at(taken->at(i))->Name, renamed.at(i)->Name});
    }
    return renames;
}

bool compositeAlter(QList<TAttribute> Old, const QList<TAttribute> &New, const QString &Target, TTypeAlter &Alter)
{
    const QString head = u"ALTER TYPE "_s + Target;
    QStringList script;
    // Renamed first, so that the rest compares like with like.
    const QList<std::pair<QString, QString>> renames = attributeRenames(Old, New);
    for (const auto &[from, to] : renames) {
        script << head + u" RENAME ATTRIBUTE "_s + QuoteCatalogName(from) + u" TO "_s + QuoteCatalogName(to) << u";"_s;
        for (TAttribute &a : Old)
            if (a.Name == from)
                a.Name = to;
    }
    QHash<QString, const TAttribute *> oldByName, newByName;
    for (const TAttribute &a : Old)
        oldByName.insert(a.Name, &a);
    for (const TAttribute &a : New)
        newByName.insert(a.Name, &a);
    if (oldByName.size() != Old.size() || newByName.size() != New.size())
        return false;
    // An attribute is added at the end: the kept ones must keep their order, before the new.
    QStringList kept;
    bool added = false;
    for (const TAttribute &a : New) {
        if (!oldByName.contains(a.Name)) {
            added = true;
            continue;
        }
        if (added)
            return false;
        kept << a.Name;
    }
    QStringList oldKept;
    for (const TAttribute &a : Old)
        if (newByName.contains(a.Name))
            oldKept << a.Name;
    if (kept != oldKept)
        return false;
    for (const TAttribute &a : Old)
        if (!newByName.contains(a.Name)) {
            script << head + u" DROP ATTRIBUTE "_s + QuoteCatalogName(a.Name) << u";"_s;
            Alter.DroppedAttributes << a.Name;
        }
    for (const TAttribute &a : New) {
        const auto old = oldByName.constFind(a.Name);
        if (old == oldByName.cend())
            script << head + u" ADD ATTRIBUTE "_s + QuoteCatalogName(a.Name) + u' ' + a.Type << u";"_s;
        else if ((*old)->Key != a.Key)
            script << head + u" ALTER ATTRIBUTE "_s + QuoteCatalogName(a.Name) + u" TYPE "_s + a.Type << u";"_s;
    }
    Alter.Script << script;
    Alter.RenamedAttributes = renames;
    return true;
}

} // namespace

TTypeAlter TypeAlterScript(const QStringList &Loaded, const QStringList &Edited, const QString &Schema,
                           const QString &Name, const TSQLLiteralRules &Rules)
{
    TTypeAlter alter;
    const std::optional<TTypeText> before = readType(Loaded, Rules);
    const std::optional<TTypeText> after = readType(Edited, Rules);
    if (!before || !after || before->Kind != after->Kind || before->Names != after->Names)
        return alter;
    const QString target = QuoteCatalogName(Schema, Name);
    if (after->Kind == u"d")
        alter.InPlace = domainAlter(*before, *after, target, alter.Script);
    else if (after->Kind == u"e")
        alter.InPlace = enumAlter(before->Labels, after->Labels, target, alter.Script);
    else if (after->Kind == u"c")
        alter.InPlace = compositeAlter(before->Attributes, after->Attributes, target, alter);
    if (!alter.InPlace) {
        alter.Script.clear();
        alter.DroppedAttributes.clear();
        alter.RenamedAttributes.clear();
    }
    return alter;
}

QString TypePartCommentsSQL()
{
    const QString type = u"FROM pg_catalog.pg_type T JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace "_s;
    const QString named = u" WHERE N.nspname = :SCHEMA AND T.typname = :NAME"_s;
    return u"SELECT 'a', A.attname::text, D.description, A.attnum "_s + type
           + u"JOIN pg_catalog.pg_attribute A ON A.attrelid = T.typrelid AND A.attnum > 0 AND NOT A.attisdropped "
             "JOIN pg_catalog.pg_description D ON D.classoid = 'pg_catalog.pg_class'::regclass AND D.objoid = T.typrelid "
             "AND D.objsubid = A.attnum"_s
           + named + u" UNION ALL SELECT 'c', K.conname::text, D.description, 0 "_s + type
           + u"JOIN pg_catalog.pg_constraint K ON K.contypid = T.oid "
             "JOIN pg_catalog.pg_description D ON D.classoid = 'pg_catalog.pg_constraint'::regclass AND D.objoid = K.oid "
             "AND D.objsubid = 0"_s
           + named + u" ORDER BY 1, 4, 2"_s;
}

QStringList TypePartCommentLines(const QString &Schema, const QString &Name, const QList<TTypePartComment> &Comments)
{
    const QString target = QuoteCatalogName(Schema, Name);
    QStringList lines;
    for (const TTypePartComment &part : Comments)
        lines << (part.Constraint ? u"COMMENT ON CONSTRAINT "_s + QuoteCatalogName(part.Name) + u" ON DOMAIN "_s + target
                                  : u"COMMENT ON COLUMN "_s + target + u'.' + QuoteCatalogName(part.Name))
                         + u" IS "_s + (part.Comment.isNull() ? u"NULL"_s : QuoteLiteral(part.Comment))
              << u";"_s;
    return lines;
}

QString TypeDependantsSQL()
{
    // Normal dependencies only: the type's own array type, constraints and row type go
    // with it.
    return u"SELECT DISTINCT "_s + DescribedObjectColumn(u"D.classid"_s, u"D.objid"_s, u"D.objsubid"_s)
           + u"::text AS what FROM pg_type T JOIN pg_namespace N ON N.oid = T.typnamespace "
             "JOIN pg_depend D ON D.refclassid = 'pg_type'::regclass AND D.refobjid IN (T.oid, T.typarray) "
             "AND D.deptype = 'n' WHERE N.nspname = :SCHEMA AND T.typname = :NAME ORDER BY 1"_s;
}

QString TypeDependantsText(const QStringList &Dependants)
{
    return u"この変更は型を削除して作り直すことでしか行えませんが、次のオブジェクトがこの型を使っているため削除できません。\n\n"_s
           + ShortList(Dependants);
}

QString TypeStoredColumnsSQL(int ServerVersion)
{
    // Every type that holds the type's values: its array, a domain over it, a row type
    // with an attribute of it, a range over it (and that range's multirange), and so on.
    const QString multiranges = ServerHas(TServerFeature::Multiranges, ServerVersion)
                                    ? u" UNION ALL SELECT R.rngtypid, R.rngmultitypid FROM pg_catalog.pg_range R"_s
                                    : QString();
    return u"WITH RECURSIVE edge(parent, child) AS ("
           "SELECT T.oid, T.typarray FROM pg_catalog.pg_type T WHERE T.typarray <> 0"
           " UNION ALL SELECT T.typbasetype, T.oid FROM pg_catalog.pg_type T WHERE T.typtype = 'd'"
           " UNION ALL SELECT A.atttypid, C.reltype FROM pg_catalog.pg_attribute A"
           " JOIN pg_catalog.pg_class C ON C.oid = A.attrelid"
           " WHERE C.reltype <> 0 AND A.attnum > 0 AND NOT A.attisdropped"
           " UNION ALL SELECT R.rngsubtype, R.rngtypid FROM pg_catalog.pg_range R"_s
           + multiranges
           + u"), holder(oid) AS ("
             "SELECT T.oid FROM pg_catalog.pg_type T JOIN pg_catalog.pg_namespace N ON N.oid = T.typnamespace"
             " WHERE N.nspname = :SCHEMA AND T.typname = :NAME"
             " UNION SELECT E.child FROM edge E JOIN holder H ON E.parent = H.oid) "
             "SELECT N.nspname, C.relname, A.attname FROM pg_catalog.pg_attribute A"
             " JOIN pg_catalog.pg_class C ON C.oid = A.attrelid"
             " JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace"
             " WHERE A.atttypid IN (SELECT oid FROM holder) AND A.attnum > 0 AND NOT A.attisdropped"
             " AND C.relkind IN ('r', 'p', 'm') ORDER BY 1, 2, A.attnum"_s;
}

QString TypeDropAttributesQuestion(const QStringList &Attributes, const QStringList &Columns,
                                   const QList<std::pair<QString, QString>> &Renamed)
{
    QStringList names;
    for (const QString &a : Attributes)
        names << QuoteCatalogName(a);
    QString question = u"この変更は属性 %1 を削除します。次の列に保存されている値のうち、この属性の値はすべて失われます。\n\n"_s
                           .arg(names.join(u", "_s))
                       + ShortList(Columns);
    if (Renamed.isEmpty())
        return question + u"\n\n属性の名前を変えるだけなら、位置と型を変えずに名前だけを書き換えてください。削除を続行しますか？"_s;
    // An edit that renames as well knows the way to rename: it is told which attributes
    // keep their values under a new name.
    QStringList renames;
    for (const auto &[from, to] : Renamed)
        renames << QuoteCatalogName(from) + u" → "_s + QuoteCatalogName(to);
    return question + u"\n\n同じ変更で名前を変える属性（値はそのまま残ります）: "_s + renames.join(u", "_s)
           + u"\n\n削除を続行しますか？"_s;
}
