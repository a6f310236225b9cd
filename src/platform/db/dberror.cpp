// The data-access layer's exception type and its own error texts.
#include "platform/db/dberror.h"

#include <algorithm>
#include <array>

EDBError::EDBError()
    : EktError(QString())
{
}

EDBError::EDBError(TDBErrorKind kind, const QString &message)
    : EktError(message)
    , m_kind(kind)
{
}

EDBError EDBError::client(const QString &message)
{
    return EDBError(TDBErrorKind::Client, message);
}

// `detail` stays out of message() and shows up as the DETAIL line of FullMessage().
EDBError EDBError::connection(const QString &message, const QString &detail)
{
    EDBError e(TDBErrorKind::Connection, message);
    e.m_detail = detail;
    return e;
}

// Builds an error that reads like the server's own answer to a cancel, with SQLSTATE 57014
// (query_canceled), so code that tests the state or the message treats both alike. The kind is
// Client, so RefusedAsText() and IsSessionLost() are false for it.
EDBError EDBError::cancelledByUser()
{
    EDBError e(TDBErrorKind::Client, QString());
    e.setServerFields(QStringLiteral("ERROR"), QStringLiteral("57014"),
                      QStringLiteral("canceling statement due to user request"), {}, {}, {});
    e.setKind(TDBErrorKind::Client);
    return e;
}

// Replaces the message given to the constructor, and any detail set before, but leaves the kind
// alone. The message becomes severity, colon, space and primary text, a form that
// IsHousekeepingNoiseError() relies on for its "ERROR: " prefixes.
void EDBError::setServerFields(const QString &severity, const QString &sqlState,
                               const QString &primary, const QString &detail,
                               const QString &hint, const QString &context)
{
    m_severity = severity;
    m_sqlState = sqlState;
    m_primary = primary;
    m_detail = detail;
    m_hint = hint;
    m_context = context;
    setMessage(severity + QStringLiteral(": ") + primary);
}

// True when the server turned the statement down while reading its text, so none of it ran. It
// rests on the source file and function the server reports; without them the answer is false.
bool EDBError::RefusedAsText() const
{
    if (m_kind != TDBErrorKind::Server)
        return false;
    // The files of the server's raw parser, which reads the text before anything of it runs;
    // what it refuses no later step sees. The extended protocol's parse step then refuses a
    // text of several statements, before it analyses any of them.
    static const QLatin1String kRawParser[] = {QLatin1String("scan.l"), QLatin1String("gram.y"),
                                               QLatin1String("parser.c"), QLatin1String("scansup.c")};
    // File names must match exactly, so one with a directory in front does not count. For
    // exec_parse_message the state 42601 (syntax_error) is needed too, since that function also
    // raises other errors, such as the one for an aborted transaction.
    return std::find(std::begin(kRawParser), std::end(kRawParser), m_sourceFile) != std::end(kRawParser)
        || (m_sourceFunction == QLatin1String("exec_parse_message") && m_sqlState == QLatin1String("42601"));
}

// Leaves message() as it is; the names appear as lines of FullMessage().
void EDBError::setObjectNames(const QString &schema, const QString &table,
                              const QString &column, const QString &constraint)
{
    m_schemaName = schema;
    m_tableName = table;
    m_columnName = column;
    m_constraintName = constraint;
}

QString EDBError::FullMessage() const
{
    // The lines and labels psql prints, so that a text pasted into a search or a
    // report reads the same as the server's other clients show it.
    const std::pair<const char16_t *, const QString *> lines[] = {
        {u"DETAIL:  ", &m_detail},
        {u"HINT:  ", &m_hint},
        {u"QUERY:  ", &m_internalQuery},
        {u"CONTEXT:  ", &m_context},
        {u"SCHEMA NAME:  ", &m_schemaName},
        {u"TABLE NAME:  ", &m_tableName},
        {u"COLUMN NAME:  ", &m_columnName},
        {u"CONSTRAINT NAME:  ", &m_constraintName},
    };
    // Fields follow in the order of the table, and an empty one adds neither a line nor its label.
    QString text = message();
    for (const auto &[label, value] : lines)
        if (!value->isEmpty())
            text += u'\n' + QString::fromUtf16(label) + *value;
    return text;
}

// A Connection error alone is not enough, as a failed logon can be one too: either the text is
// exactly connectionLost() or the severity ends the session. The severity is compared with the
// untranslated words. Once setServerFields() has replaced the message, the severity decides.
bool EDBError::IsSessionLost() const
{
    return m_kind == TDBErrorKind::Connection
        && (message() == dbmsg::connectionLost() || m_severity == QLatin1String("FATAL")
            || m_severity == QLatin1String("PANIC"));
}

namespace dbmsg {

QString notConnected() { return QStringLiteral("データベースに接続されていません。"); }
// IsSessionLost() compares with this text, so an error for a lost connection must carry it
// unchanged, with nothing added.
QString connectionLost() { return QStringLiteral("データベースとの接続が切断されました。"); }
// libpq's own wording, which the logon recognises by "timeout" and "expired".
QString connectTimeout() { return QStringLiteral("timeout expired"); }
QString connectCancelled() { return QStringLiteral("接続を中止しました。"); }
QString sessionBusy() { return QStringLiteral("この接続ではSQLを実行中です。終了してから実行してください。"); }
QString wrongThread()
{
    return QStringLiteral("この接続は別のスレッドで使用されています。接続はスレッドごとに一つずつ使用してください。");
}
QString missingParamValue(const QString &name)
{
    return QStringLiteral("パラメータ :%1 に値が設定されていません。").arg(name);
}
QString paramNameTooLong(const QString &name)
{
    // Quotes the first 32 characters and an ellipsis, which keeps a very long name from flooding
    // the message.
    return QStringLiteral("識別子が長すぎます（255 文字まで）: %1…").arg(name.left(32));
}
QString unknownParam(const QString &name)
{
    return QStringLiteral("パラメータ '%1' が見つかりません。").arg(name);
}
QString unknownField(const QString &name)
{
    return QStringLiteral("フィールド '%1' が見つかりません。").arg(name);
}
QString nulCharacter()
{
    return QStringLiteral("文字列に NUL 文字（U+0000）は使用できません。");
}
QString invalidText(const QString &encoding)
{
    return QStringLiteral("サーバーから受け取った文字列が %1 として正しくありません。").arg(encoding);
}
QString datasetClosed() { return QStringLiteral("データセットが開かれていません。"); }
QString notEditing() { return QStringLiteral("データセットが編集状態ではありません。"); }
QString readOnlyDataset() { return QStringLiteral("このデータセットは更新できません。"); }
QString emptyDataset() { return QStringLiteral("データセットにレコードがありません。"); }
QString recordChanged()
{
    return QStringLiteral("レコードが見つかりません。他のユーザーによって変更または削除された可能性があります。");
}
QString rolledBack()
{
    // Says that the changes are gone, unlike preparedTransactionsOff(), whose text says the
    // transaction is still open.
    return QStringLiteral("トランザクションはエラーのためコミットされず、ロールバックされました。");
}
QString preparedTransactionsOff()
{
    // Promises that nothing was sent and the transaction is unchanged, so it fits only an error
    // raised before the statement goes out. The same holds for programsSavepoint().
    return QStringLiteral("サーバーの max_prepared_transactions が 0 のため、PREPARE TRANSACTION は使用できません。"
                          "文はサーバーに送信していません。トランザクションは元のまま開いていて、変更はまだコミットされていません。");
}
QString programsSavepoint(const QString &name)
{
    return QStringLiteral("セーブポイント名 %1 はこのプログラムがトランザクションの保護に使用するため指定できません。"
                          "別の名前を指定してください。文はサーバーに送信していません。トランザクションは元のままです。")
        .arg(name);
}
QString invalidBookmark() { return QStringLiteral("ブックマークが無効です。"); }
QString copyNotSupported()
{
    return QStringLiteral("COPY の STDIN / STDOUT によるデータ転送はこの接続では実行できません。");
}
QString copyNotSent()
{
    // Extends copyNotSupported() with the statement that nothing was sent; use the shorter text
    // where that is not certain.
    return copyNotSupported() + QStringLiteral("文はサーバーに送信していません。");
}

QString notOneStatement()
{
    return QStringLiteral("確認の文と一緒に送れるのは閉じた 1 つの文だけです。文はサーバーに送信していません。");
}

QString notCopyIn()
{
    return QStringLiteral("COPY ... FROM STDIN の文ではありません。");
}
QString noConnectionObject() { return QStringLiteral("クエリに接続が設定されていません。"); }
QString invalidValue(const QString &text, const QString &kindName)
{
    // Both values go into one arg() call, which fills the places in a single pass: a user's text
    // such as "50%2" stays as typed. With chained calls its "%2" would be replaced by the kind
    // name.
    return QStringLiteral("'%1' は %2 の値として正しくありません。").arg(text, kindName);
}
QString invalidColumnValue(const QString &text, const QString &column, const QString &typeName)
{
    return QStringLiteral("'%1' は列「%2」（%3 型）の値として正しくありません。").arg(text, column, typeName);
}
QString fieldReadOnly(const QString &name)
{
    return QStringLiteral("フィールド '%1' は変更できません。").arg(name);
}
QString fakeNoAnswer(const QString &sql)
{
    return QStringLiteral("fake session: no answer scripted for: %1").arg(sql);
}
QString unsupportedEncoding(const QString &encoding)
{
    return QStringLiteral("文字コード %1 には対応していません。").arg(encoding);
}

} // namespace dbmsg

namespace {

// The two halves surround the part that varies, such as the encoding or cursor name, so no pattern
// matching is needed.
struct NoisePair {
    const char16_t *first;
    const char16_t *second;
};

// Both texts of a pair must occur in the message, anywhere and in any order,
// compared exactly.
constexpr std::array<NoisePair, 5> kNoisePairs = {{
    {u"ERROR: 符号化方式", u"で無効なバイトシーケンスです: 0x00"},
    {u"ERROR: 符号化方式", u"に対する不正なバイト列です: 0x00"},
    {u"ERROR: invalid byte sequence for encoding ", u": 0x00"},
    {u"ERROR: カーソル", u"は存在しません"},
    {u"ERROR: cursor ", u" does not exist"},
}};

} // namespace

// Recognises errors by their wording, in Japanese and English. `ERROR: cursor "c1" does not exist`
// matches the last pair whatever the cursor is called; the same text without "ERROR: " does not
// match, nor does an empty message. A server message in another language gives false.
bool IsHousekeepingNoiseError(const QString &message)
{
    for (const NoisePair &pair : kNoisePairs) {
        if (message.contains(QString::fromUtf16(pair.first))
            && message.contains(QString::fromUtf16(pair.second)))
            return true;
    }
    return false;
}
