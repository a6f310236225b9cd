// The debugger's statements and the rules for reading the extension's answers.
#include "programs/debugsql.h"

#include "platform/db/dberror.h"

#include <QRegularExpression>

namespace debugsql {

// Any flag other than 2 or 3 ends in continue, so an unlisted value lets the call run on. All
// three statements return the one column linenumber, so their answers can be read the same way.
QString StepStatement(int BreakFlag)
{
    switch (BreakFlag) {
    case 2:
        return QStringLiteral("SELECT p.linenumber FROM pldbg_step_over(:sessionid) p");
    case 3:
        return QStringLiteral("SELECT p.linenumber FROM pldbg_step_into(:sessionid) p");
    default:
        return QStringLiteral("SELECT p.linenumber FROM pldbg_continue(:sessionid) p");
    }
}

int ParseBreakNotice(const QString &Message)
{
    // Anchored at both ends, so a notice that merely mentions the word is not taken for a break.
    // "PLDBGBREAK:12" gives 12; a number too large for int gives 0, the same as no match.
    static const QRegularExpression notice(QStringLiteral("^\\s*PLDBGBREAK:(\\d+)\\s*$"));
    const QRegularExpressionMatch match = notice.match(Message);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool IsTargetGone(const QString &Message)
{
    return Message.contains(QLatin1String("debugger connection terminated"));
}

bool IsWaitInterrupted(const QString &Message)
{
    return Message.contains(QLatin1String("select() failed waiting for target"));
}

bool IsUserCancel(const EDBError &Error)
{
    // The state is asked first because it does not depend on the language of the server's
    // messages, as the texts below do.
    if (Error.IsCancelled())
        return true;
    const QString message = Error.Message();
    return message.contains(QStringLiteral("ユーザからの要求により文をキャンセルしています")) ||
           message.contains(QLatin1String("canceling statement due to conflict with recovery")) ||
           message.contains(QLatin1String("canceling statement due to user request"));
}

QString RegistrationErrorText(const QString &Message)
{
    QString primary = Message;
    // The prefix has 7 characters and must go first: the tests below compare the whole text or its
    // start.
    if (primary.startsWith(QLatin1String("ERROR: ")))
        primary = primary.mid(7);
    // A program dropped (or made anew) since the window read it is "cache lookup failed"
    // on this server; it is no question of privileges either.
    if (primary == QLatin1String("Inaccessible value") || primary.startsWith(QLatin1String("cache lookup failed for function")))
        return QStringLiteral("対象のプログラムが見つかりません。\r\n"
                              "再コンパイルなどによりOIDが変更されている可能性があります。\r\n"
                              "ストアドプログラム実行画面を終了し、ストアドプログラム画面を再表示の上、再実行してください。");
    return QStringLiteral("パッケージの実行権限がありません。");
}

QStringList StackLogLines(const QList<TDebugFrame> &Frames)
{
    QStringList lines;
    const auto frame = [&lines](const TDebugFrame &Frame) {
        lines << QStringLiteral("Name : ") + Frame.TargetName << QStringLiteral("Line : ") + QString::number(Frame.Line)
              << QStringLiteral("Args : ") + Frame.Args;
    };
    lines << QStringLiteral("<プログラム実行情報>");
    if (!Frames.isEmpty())
        frame(Frames.first());
    // Frame 0 is the stopped program, so i is also the caller's number in the heading. Without
    // frames only the first heading is returned.
    for (qsizetype i = 1; i < Frames.size(); ++i) {
        lines << QString() << QStringLiteral("<呼び出し元 %1>").arg(i);
        frame(Frames.at(i));
    }
    return lines;
}

QString BreakKey(qint64 Oid, int Line)
{
    return QString::number(Oid) + QLatin1Char(':') + QString::number(Line);
}

} // namespace debugsql
