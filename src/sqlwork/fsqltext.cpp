// The SQL window's reading of its text: statements, remark lines, the final ";", the
// parameter grid's type names and the error locator's words.
#include "sqlwork/fsqltext.h"

#include "connection/fobjectsql.h"
#include "core/ktparse.h"
#include "core/ktsub.h"
#include "platform/db/dbsqllex.h"

#include <QRegularExpression>

// Turns the text of a run into statements and back, and answers questions about a statement's
// text, names and messages. A text is cut at CR LF into lines, SplitRunStatements groups the lines
// between separator lines, the remark functions drop lines from both ends of such a group, and
// StatementText joins it with the same CR LF. The other functions work on a joined text or a
// single name. Nothing is kept between calls except constant lookup tables built on first use.
QStringList RunLinesOfText(const QString &Text)
{
    return Text.split(QStringLiteral("\r\n"));
}

QList<TRunStatement> SplitRunStatements(const QStringList &RunLines)
{
    QList<TRunStatement> statements;
    TRunStatement current;
    for (int i = 0; i < RunLines.size(); ++i) {
        if (IsStatementSeparator(RunLines.at(i))) {
            // The separator counts as the end of the statement but is not stored in its Lines. The
            // lines "a", ";", "b" give a first statement spanning 0 to 1 and a second spanning 2
            // to 2.
            current.EndLine = i;
            statements.append(current);
            current = TRunStatement();
            current.StartLine = i + 1;
            continue;
        }
        current.Lines.append(RunLines.at(i));
    }
    // After a separator on the last line this statement has no Lines and its EndLine is one below
    // its StartLine: "a", ";" leaves StartLine 2 and EndLine 1. An empty run gives 0 and -1.
    current.EndLine = int(RunLines.size()) - 1;
    statements.append(current);
    return statements;
}

namespace {

bool startsWithWord(const QString &upper, QLatin1String word)
{
    if (!upper.startsWith(word))
        return false;
    if (upper.size() == word.size())
        return true;
    // The two tests above leave only texts longer than the word, so this index exists.
    const QChar next = upper.at(word.size());
    return next == u'\t' || next == u'\n' || next == u'\r' || next == u' ';
}

// The statement's SQL starts with "select" once leading blanks and control characters
// are gone.
bool startsWithSelect(const QString &line)
{
    return TrimText(line).startsWith(QLatin1String("select"), Qt::CaseInsensitive);
}

} // namespace

// "REMARK" needs its own test because the character after "REM" must be a blank or line break; for
// the same reason "REMOTE" is not a remark.
bool IsRemarkLine(const QString &Line)
{
    const QString upper = TrimBlanks(Line).toUpper();
    return upper.isEmpty() || startsWithWord(upper, QLatin1String("REM"))
        || startsWithWord(upper, QLatin1String("REMARK"));
}

void TrimRemarkLines(QStringList &Lines)
{
    while (!Lines.isEmpty() && IsRemarkLine(Lines.first()))
        Lines.removeFirst();
    while (!Lines.isEmpty() && IsRemarkLine(Lines.last()))
        Lines.removeLast();
}

bool StripRemarkLines(QStringList &Lines)
{
    TrimRemarkLines(Lines);
    // Trimming must come first, so that the two ends are SQL lines and not remarks. The last line
    // is tested too, which catches a WITH clause whose closing line starts with SELECT.
    const bool select = !Lines.isEmpty() && (startsWithSelect(Lines.first()) || startsWithSelect(Lines.last()));
    // A tab in a SELECT's text would reach the grid's column titles as it stands.
    if (select)
        for (QString &line : Lines)
            line.replace(u'\t', u' ');
    return select;
}

QString StatementText(const QStringList &Lines)
{
    return Lines.join(QStringLiteral("\r\n"));
}

bool HoldsSeveralStatements(const QString &Text)
{
    // The pattern is anchored to the start of the text only, and a match skips the count, since
    // semicolons inside a routine body would be counted as statement ends.
    static const QRegularExpression routine(
        QStringLiteral("^\\s*CREATE\\s+(OR\\s+REPLACE\\s+)?(FUNCTION|PROCEDURE)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (routine.match(MaskNonCode(Text)).hasMatch())
        return false;
    // Empty statements around it the server skips.
    return StatementCount(Text) > 1;
}

QString SeveralStatementsText()
{
    return QStringLiteral("複数の SQL 文を1つの文として実行することはできません。\n"
                          "SQL 文と SQL 文の間は、「;」だけの行で区切ってください。");
}

// Only one ";" is cut, so "COMMIT;;" becomes "COMMIT;". When something is cut the result is also
// trimmed; otherwise the text comes back exactly as passed in, outer blanks included.
QString TextWithoutFinalSemicolon(const QString &Text, TDBCommandKind Kind)
{
    switch (Kind) {
    case skDelete:
    case skInsert:
    case skUpdate:
    case skCreate:
    case skAlter:
    case skDrop:
    case skCommit:
    case skRollback: {
        const QString trimmed = TrimText(Text);
        // A routine's body ends in ";" of its own language.
        if (trimmed.contains(QLatin1String("CREATE "))) {
            static const char *const bodies[] = {" PROCEDURE ", " FUNCTION ", " PACKAGE ", " TRIGGER ", " TYPE "};
            for (const char *body : bodies)
                if (trimmed.contains(QLatin1String(body)))
                    return Text;
        }
        if (trimmed.endsWith(u';'))
            return trimmed.chopped(1);
        return Text;
    }
    case skSelect:
    case skSelectForLock: {
        const QString trimmed = TrimText(Text);
        return trimmed.endsWith(u';') ? trimmed.chopped(1) : Text;
    }
    default:
        return Text;
    }
}

bool CreatesParams(const QString &Text)
{
    // The text is compared from its very first character without trimming, so the statement has to
    // begin there. A text shorter than six characters can't match and gets its parameters.
    return Text.left(6).compare(QLatin1String("CREATE"), Qt::CaseInsensitive) != 0;
}

const QList<TBindTypeName> &BindTypeNames()
{
    // numeric binds as an exact decimal: a floating-point value would round it.
    static const QList<TBindTypeName> names = {
        {"smallint", ftSmallint},
        {"integer", ftInteger},
        {"bigint", ftLargeint},
        {"numeric", ftBCD},
        {"real", ftFloat},
        {"double precision", ftFloat},
        {"smallserial", ftLongWord},
        {"serial", ftLongWord},
        {"bigserial", ftLongWord},
        {"char", ftString},
        {"varchar", ftString},
        {"character", ftString},
        {"character varying", ftString},
        {"text", ftString},
        {"time(6) without time zone", ftTime},
        {"timestamp(6) without time zone", ftTimeStamp},
        {"date", ftDate},
        {"boolean", ftBoolean},
    };
    return names;
}

// "integer[]" is looked up as "integer" and gives ftInteger. The lookup is exact and
// case-sensitive, so "INTEGER" falls through to ftString with *Known false.
TFieldType FieldTypeOfTypeName(const QString &TypeName, bool *Known)
{
    QString name = TypeName;
    if (name.contains(QLatin1String("[]")))
        name.chop(2);
    for (const TBindTypeName &entry : BindTypeNames()) {
        if (name == QLatin1String(entry.Name)) {
            if (Known)
                *Known = true;
            return entry.Kind;
        }
    }
    if (Known)
        *Known = false;
    return ftString;
}

namespace {

bool isWordDelimiter(QChar c)
{
    // The underscore, letters and digits are not in the list, which keeps "id" from matching
    // inside "user_id".
    static const QString delimiters = QStringLiteral(" ()%;.,+-<>{}[]\"'\r\n\t");
    return delimiters.contains(c);
}

} // namespace

int FindWholeWord(const QString &Text, const QString &Word)
{
    // An empty word would otherwise match between two delimiters.
    if (Word.isEmpty())
        return -1;
    const QString text = Text.toUpper();
    const QString word = Word.toUpper();
    // A hit inside a longer word only moves the search on by one character. For "id" in "user_id,
    // id" the hit at 5 fails because "_" stands before it, and the result is 9.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        const bool before = at == 0 || isWordDelimiter(text.at(at - 1));
        const bool after = end >= text.size() || isWordDelimiter(text.at(end));
        if (before && after)
            return int(at);
    }
    return -1;
}

QString TypedName(const QString &Name, bool &Quoted)
{
    QString name = Name;
    // The ";" goes first, so that a quoted name ends in its closing quote when it is unquoted.
    if (name.endsWith(u';'))
        name.chop(1);
    Quoted = name.startsWith(u'"');
    return Quoted ? UnquoteIdent(name) : name;
}

QString NormaliseTableName(const QString &Name)
{
    bool quoted = false;
    const QString name = TypedName(Name, quoted);
    return quoted ? name : name.toUpper();
}

// Lines is taken by value, so trimming it leaves the caller's list alone. Only ESQLParseError
// becomes false; any other exception reaches the caller.
bool ParseStatementTables(QStringList Lines, bool CutAtTerminator, TktParseList &Tables)
{
    TrimStatementText(Lines, CutAtTerminator);
    try {
        ParseSQLTables(StatementText(Lines), Tables, QString());
    } catch (const ESQLParseError &) {
        return false;
    }
    return true;
}

QString ErrorColumnName(const QString &ErrorText)
{
    const qsizetype first = ErrorText.indexOf(u':');
    if (first < 0)
        return QString();
    const qsizetype next = ErrorText.indexOf(u':', first + 1);
    // 'ERR: "NAME": invalid' has colons at 3 and 11, so the seven characters from 4 are taken and
    // become NAME. Without a second colon the rest of the text is the name.
    QString name = next < 0 ? ErrorText.mid(first + 1) : ErrorText.mid(first + 1, next - first - 1);
    name.remove(u'"');
    return name.trimmed();
}

QString ElapsedTimeText(qint64 Milliseconds)
{
    // A negative time is shown as zero. 3725042 ms gives 01:02:05.042; hours are not wrapped at 24
    // and may take more than two digits.
    const qint64 ms = std::max<qint64>(Milliseconds, 0);
    return QStringLiteral("処理時間(HH:MM:SS.Ms)：%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString RowsAffectedText(qint64 Rows)
{
    return QStringLiteral(" SQLを実行しました。\n(対象：%1 レコード )").arg(Rows);
}
