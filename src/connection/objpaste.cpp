// The copy list and the rewrite of pasted DDL.
#include "connection/objpaste.h"

#include "core/ktsub.h"

#include <algorithm>

QList<TCopyObjectList> &CopyList()
{
    static QList<TCopyObjectList> list;
    return list;
}

bool CanCopyObject(TObjType Code, const QString &Schema)
{
    return Code != otIndex && Code != otConstraint && !Schema.startsWith(QLatin1String("pg_temp"))
           && !Schema.startsWith(QLatin1String("pg_toast"));
}

QString CopyLeftOutText()
{
    return QStringLiteral("コピーできないオブジェクトが選択されていました。\r\npg_temp / pg_toast / "
                          "pg_toast_tempスキーマに\r\n属するオブジェクト、INDEX / CONSTRAINT オブジェクトは\r\n"
                          "コピーできないため、コピー対象から除外しました。");
}

namespace {

// The longest name the server keeps whole, in bytes of UTF-8.
constexpr int MaxNameBytes = 63;

// Base cut at a character's end until Base and Suffix fit the server's names.
QString fitName(QString Base, const QString &Suffix)
{
    while (!Base.isEmpty() && (Base + Suffix).toUtf8().size() > MaxNameBytes)
        Base.chop(Base.size() > 1 && Base.back().isLowSurrogate() ? 2 : 1);
    return Base + Suffix;
}

} // namespace

QString OfferedIndexName(const QString &Index, const TPasteNames &Names, const QSet<QString> &Taken)
{
    const QString base = Index.startsWith(Names.N0) ? Names.N1 + Index.mid(Names.N0.size()) : Index;
    QString name = fitName(base, QString());
    for (int n = 1; Taken.contains(name); ++n)
        name = fitName(base, QString::number(n));
    return name;
}

namespace {

// Every name here is an exact one: the copied object's from its list item, the new one
// as the user meant it.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// One token of a DDL line: a name (quoted, or a word the server folds to lower case), a
// string literal (never a name) or one other character.
struct TToken {
    qsizetype Start = 0;
    qsizetype Length = 0;
    bool IsName = false;
    QString Name;   // the exact name of a name token; the text of any other
};

QString foldAscii(const QString &Word)
{
    QString folded = Word;
    for (QChar &c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
}

QList<TToken> tokens(const QString &Line)
{
    QList<TToken> list;
    const qsizetype n = Line.size();
    for (qsizetype i = 0; i < n;) {
        TToken t;
        t.Start = i;
        const QChar c = Line[i];
        if (c == u'"' || c == u'\'') {
            // Up to the closing quote; a doubled one stays inside.
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (Line[j] != c)
                    continue;
                if (j + 1 < n && Line[j + 1] == c) {
                    ++j;
                    continue;
                }
                break;
            }
            t.Length = std::min(j + 1, n) - i;
            t.IsName = c == u'"';
            t.Name = t.IsName ? UnquoteIdent(Line.mid(i, t.Length)) : Line.mid(i, t.Length);
        } else if (isNameChar(c)) {
            qsizetype j = i;
            while (j < n && isNameChar(Line[j]))
                ++j;
            t.Length = j - i;
            t.IsName = true;
            t.Name = foldAscii(Line.mid(i, t.Length));
        } else {
            t.Length = 1;
            t.Name = c;
        }
        i += t.Length;
        list << t;
    }
    return list;
}

bool isName(const QList<TToken> &T, qsizetype i, const QString &Name)
{
    return i >= 0 && i < T.size() && T[i].IsName && T[i].Name == Name;
}

bool isChar(const QList<TToken> &T, qsizetype i, QChar C)
{
    return i >= 0 && i < T.size() && !T[i].IsName && T[i].Name == C;
}

// A replacement of the tokens First..Last of a line.
struct TEdit {
    qsizetype First, Last;
    QString Text;
};

void apply(QString &Line, const QList<TToken> &T, QList<TEdit> Edits)
{
    std::sort(Edits.begin(), Edits.end(), [](const TEdit &a, const TEdit &b) { return a.First > b.First; });
    for (const TEdit &e : Edits) {
        const qsizetype start = T[e.First].Start;
        Line.replace(start, T[e.Last].Start + T[e.Last].Length - start, e.Text);
    }
}

// The first reference to Schema.Name (or, without one, to Name alone) after the token
// From becomes To; true when there was one.
bool renameObject(QString &Line, const QString &Schema, const QString &Name, const QString &To, qsizetype From = 0)
{
    const QList<TToken> T = tokens(Line);
    for (qsizetype i = From; i < T.size(); ++i)
        if (isName(T, i, Schema) && isChar(T, i + 1, u'.') && isName(T, i + 2, Name)) {
            apply(Line, T, {{i, i + 2, To}});
            return true;
        }
    for (qsizetype i = From; i < T.size(); ++i)
        if (isName(T, i, Name) && !isChar(T, i - 1, u'.')) {
            apply(Line, T, {{i, i, To}});
            return true;
        }
    return false;
}

bool refersTo(const QString &Line, const QString &Schema, const QString &Name)
{
    const QList<TToken> T = tokens(Line);
    for (qsizetype i = 0; i < T.size(); ++i)
        if (isName(T, i, Schema) && isChar(T, i + 1, u'.') && isName(T, i + 2, Name))
            return true;
    return false;
}

// Every qualifier Schema. of the line becomes To + ".".
void requalify(QString &Line, const QString &Schema, const QString &To)
{
    const QList<TToken> T = tokens(Line);
    QList<TEdit> edits;
    for (qsizetype i = 0; i < T.size(); ++i)
        if (isName(T, i, Schema) && isChar(T, i + 1, u'.') && !isChar(T, i - 1, u'.'))
            edits.append({i, i, To});
    apply(Line, T, edits);
}

// The token after the key word Word (CREATE ... INDEX n, CONSTRAINT n), when it names
// Name, becomes To; true when it did.
bool renameAfter(QString &Line, const QString &Word, const QString &Name, const QString &To)
{
    const QList<TToken> T = tokens(Line);
    for (qsizetype i = 0; i + 2 < T.size(); ++i)
        if (T[i].IsName && T[i].Name == Word && isChar(T, i + 1, u' ') && isName(T, i + 2, Name)) {
            apply(Line, T, {{i + 2, i + 2, To}});
            return true;
        }
    return false;
}

// The index of the token after the kind words of a head line (CREATE [OR REPLACE] kind).
qsizetype afterKindWord(const QString &Line, const char *Kind)
{
    const QList<TToken> T = tokens(Line);
    for (qsizetype i = 0; i < T.size(); ++i)
        if (T[i].IsName && T[i].Name == QLatin1String(Kind))
            return i + 1;
    return 0;
}

// The kinds whose head line names the object after its kind word, and that word as the
// server reads it.
struct THeadWord {
    TObjType Code;
    const char *Word;
};
constexpr THeadWord kHeadWords[] = {
    {otProcedure, "procedure"}, {otFunction, "function"}, {otPackage, "package"},
    {otType, "type"},           {otTrigger, "trigger"},   {otAggregate, "aggregate"},
};

const char *headWord(TObjType Code)
{
    for (const THeadWord &h : kHeadWords)
        if (h.Code == Code)
            return h.Word;
    return nullptr;
}

} // namespace

QStringList PasteScript(QStringList Script, TObjType Code, const TPasteNames &T, const QList<TIndexRename> &Renames,
                        bool IncludeData)
{
    if (Script.isEmpty())
        return Script;
    const QString source = QuoteCatalogName(T.S0) + QLatin1Char('.') + QuoteCatalogName(T.N0);
    const QString target = QuoteCatalogName(T.S1) + QLatin1Char('.') + QuoteCatalogName(T.N1);
    const QString targetSchema = QuoteCatalogName(T.S1);
    if (const char *word = headWord(Code)) {
        // A trigger is named without a schema: it goes with its table.
        renameObject(Script[0], T.S0, T.N0, Code == otTrigger ? QuoteCatalogName(T.N1) : target,
                     afterKindWord(Script[0], word));
        if (Code != otTrigger)
            requalify(Script[0], T.S0, targetSchema);
    } else if (Code == otRule) {
        Script[0] = QStringLiteral("CREATE RULE ") + QuoteCatalogName(T.N1) + QStringLiteral(" AS ");
    } else {
        Script[0] = QStringLiteral("CREATE ") + GetObjTypeName(Code) + QLatin1Char(' ') + target;
    }

    if (Code == otTable) {
        for (qsizetype i = 0; i < Script.size(); ++i) {
            for (const TIndexRename &r : Renames) {
                const QList<TToken> line = tokens(Script[i]);
                const bool key = std::any_of(line.begin(), line.end(), [](const TToken &t) {
                    return t.IsName && (t.Name == QLatin1String("primary") || t.Name == QLatin1String("unique"));
                });
                if (key && renameAfter(Script[i], QStringLiteral("constraint"), r.Old, QuoteCatalogName(r.New)))
                    continue;
                if (!renameAfter(Script[i], QStringLiteral("index"), r.Old, QuoteCatalogName(r.New)))
                    continue;
                // The index's table, on the next line, is the new table.
                if (i + 1 < Script.size() && refersTo(Script[i + 1], T.S0, T.N0))
                    Script[i + 1] = QStringLiteral("ON ") + target;
            }
        }
    }
    if (Code == otProcedure || Code == otFunction || Code == otType || Code == otTrigger || Code == otAggregate) {
        for (qsizetype i = 1; i < Script.size(); ++i)
            requalify(Script[i], T.S0, targetSchema);
    }
    if (Code == otPackage) {
        // The body follows its head into the new schema under the new name.
        for (qsizetype i = 1; i < Script.size(); ++i) {
            if (!Script[i].contains(QLatin1String("PACKAGE BODY")))
                continue;
            if (renameObject(Script[i], T.S0, T.N0, target, afterKindWord(Script[i], "body")))
                requalify(Script[i], T.S0, targetSchema);
        }
    }
    if (Code == otTable && IncludeData)
        Script << QStringLiteral("INSERT INTO ") + target + QStringLiteral(" SELECT * FROM ") + source;
    return Script;
}
