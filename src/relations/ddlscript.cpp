// The DDL preview's and the script execution window's texts.
#include "relations/ddlscript.h"

#include "connection/fobjectsql.h"
#include "core/ktfiles.h"
#include "core/ktsub.h"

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
    const QString text = TakeStatementLines(Script, Pos, TSeparatorRule::Exact).join(QStringLiteral("\r\n"));
    return TrimText(text).isEmpty() ? QString() : text;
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

