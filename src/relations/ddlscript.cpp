// The DDL preview's and the script execution window's texts.
#include "relations/ddlscript.h"

#include "connection/fobjectsql.h"
#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "platform/db/dbsqllex.h"
#include "platform/db/dbsqltext.h"

// Turns script text into single statements and a run's outcome into log lines, without keeping any
// state between calls. SourcePageScript cuts free text into the form in which a line ";" closes
// each statement; TakeScriptStatement reads that form one statement at a time, the caller holding
// the position. ScriptSays searches a script's code for key words, and the remaining functions
// word the captions, the file name and the log.
const QString DDLScriptFileFilter = QStringLiteral("SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*");

QString DDLPreviewCaption(const QString &Schema, const QString &ObjName)
{
    return (Schema.isEmpty() ? ObjName : Schema + u'.' + ObjName) + QStringLiteral(" のコンパイル");
}

QString DDLScriptFileName(const QString &Schema, const QString &ObjName)
{
    return StripFileNameChars((Schema.isEmpty() ? ObjName : Schema + u'.' + ObjName) + QStringLiteral(".sql"));
}

QString TakeScriptStatement(const QStringList &Script, qsizetype &Pos)
{
    // Joined by CR LF because StatementLogLines splits a statement at exactly that pair for the
    // log.
    const QString text = TakeStatementLines(Script, Pos, TSeparatorRule::Exact).join(QStringLiteral("\r\n"));
    return TrimText(text).isEmpty() ? QString() : text;
}

QStringList SourcePageScript(const QString &Text)
{
    const QStringList lines = TextToLines(Text);
    QStringList script;
    qsizetype pos = 0;
    while (pos < lines.size()) {
        const QString statement = TakeStatementLines(lines, pos, TSeparatorRule::Exact).join(u'\n');
        qsizetype start = 0;
        QList<qsizetype> ends = StatementTerminators(statement);
        // The text's end counts as a last cut, so a statement without a closing ";" is kept. "A;B"
        // has cuts at 1 and 3: mid(0, 1) gives "A", start moves to 2 and mid(2, 1) gives "B".
        ends << statement.size();
        for (const qsizetype end : std::as_const(ends)) {
            // What follows a ";" on its line starts the next statement there.
            QString piece = statement.mid(start, end - start);
            start = end + 1;
            while (piece.startsWith(u'\n'))
                piece.remove(0, 1);
            // The piece after a final ";" is blank and would otherwise become an empty statement.
            if (TrimText(piece).isEmpty())
                continue;
            script << piece.split(u'\n') << QStringLiteral(";");
        }
    }
    return script;
}

bool ScriptSays(const QStringList &Script, const QList<QStringView> &Words)
{
    const QString text = Script.join(u'\n');
    TSQLLexer lexer(text);
    TSQLToken token;
    qsizetype matched = 0;
    // Without words the loop is not entered, so Words.at(matched) stays in range and the answer is
    // false.
    while (!Words.isEmpty() && lexer.Next(token)) {
        if (token.Kind == TSQLTokenKind::Space || IsNonCode(token.Kind))
            continue;
        const QStringView word = QStringView(text).mid(token.Pos, token.Len);
        if (token.Kind == TSQLTokenKind::Name && word.compare(Words.at(matched), Qt::CaseInsensitive) == 0) {
            if (++matched == Words.size())
                return true;
        } else {
            // The word that broke a sequence may begin a new one. With the words A, B and the code
            // "A A B" the second A sets matched to 1, not 0, and B completes the match.
            matched = token.Kind == TSQLTokenKind::Name && word.compare(Words.first(), Qt::CaseInsensitive) == 0 ? 1 : 0;
        }
    }
    return false;
}

QStringList StatementLogLines(const QString &Statement)
{
    return Statement.split(QStringLiteral("\r\n"));
}

QStringList SuccessLogLines()
{
    return {QStringLiteral("《正常終了》"), QString()};
}

QStringList ErrorLogLines(const QString &Message)
{
    return QStringList{QStringLiteral("《エラー》")} + TextToLines(Message) + QStringList{QString()};
}

QStringList CompletionLogLines(int ErrorCount)
{
    return {QStringLiteral("スクリプト実行が完了しました。"),
            FormatText(QStringLiteral("エラー: %.d 件"), {ErrorCount})};
}

QStringList TransactionAbortedLogLines()
{
    return {QStringLiteral("トランザクション内でエラーが発生したため、残りの文は実行できません。")};
}

QStringList RolledBackLogLines(bool UsersWorkKept)
{
    if (!UsersWorkKept)
        return {QStringLiteral("トランザクションはロールバックされました。")};
    return {QStringLiteral("このスクリプトの変更だけを取り消しました。トランザクション全体はロールバックしていません。"),
            QStringLiteral("それより前の変更はコミットされないまま残っています（ファイル → コミットで確定、"
                           "ロールバックで破棄します）。")};
}

