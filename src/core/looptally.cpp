// The end message of a loop over chosen objects.
#include "core/looptally.h"

#include "core/ktapp.h"
#include "platform/db/dberror.h"

// Separates failures that end a loop from those that concern one object, and turns the outcomes
// counted along the way into the closing message. Failed and NotAsChosen file each outcome in its
// list; Text reads those lists and takes its count sentences from a set of words such as
// DropWords.
bool EndsLoop(const std::exception &e)
{
    if (dynamic_cast<const EAbort *>(&e))
        return true;
    const auto *db = dynamic_cast<const EDBError *>(&e);
    return db && (db->IsCancelled() || db->IsSessionLost());
}

// The base is built before the members, but Name and Now here mean the parameters, so the message
// never reads unset members.
ENotAsChosen::ENotAsChosen(const QString &Name, const QString &Now)
    : EktError(Now.isEmpty() ? Name + QStringLiteral(" は選択した後に削除されたか作り直されていました。")
                             : Name + QStringLiteral(" は選択した後に移動されたか名前が変更されていました（現在は ") + Now
                                   + QStringLiteral("）。")),
      Name(Name), Now(Now)
{
}

void TLoopTally::NotAsChosen(const ENotAsChosen &Error)
{
    if (Error.Now.isEmpty())
        Renewed(Error.Name);
    else
        Moved(Error.Name, Error.Now);
}

// Both lists must grow together, since Text pairs them by index.
void TLoopTally::Failed(const QString &Name, const QString &Error)
{
    FFailed << Name;
    FErrors << Error;
}

QString TLoopTally::Text(const TWords &Words) const
{
    QString text;
    if (FStopped)
        text += QStringLiteral("処理を中断しました。");
    // Stated even for 0, unlike the counts below.
    text += Words.Done.arg(FDone);
    if (!FFailed.isEmpty())
        text += Words.Failed.arg(FFailed.size());
    if (!FRenewed.isEmpty())
        text += QStringLiteral("%1 個のオブジェクトは選択した後に削除されたか作り直されていたため、処理しませんでした。")
                    .arg(FRenewed.size());
    if (!FMoved.isEmpty())
        text += QStringLiteral("%1 個のオブジェクトは選択した後に移動されたか名前が変更されていたため、処理しませんでした。")
                    .arg(FMoved.size());
    // With 10 chosen, 6 done, 2 failed and 1 renewed, 1 is left. It also appears without Stop,
    // when a failure ended the loop.
    if (const qsizetype left = NotTriedCount(); left > 0)
        text += Words.NotTried.arg(left);
    // Names and errors are appended, not passed through arg, so a "%1" inside them stays as text.
    for (qsizetype i = 0; i < FFailed.size(); ++i)
        text += QStringLiteral("\r\n\r\n") + FFailed.at(i) + QStringLiteral(": ") + FErrors.at(i);
    if (!FRenewed.isEmpty())
        text += QStringLiteral("\r\n\r\n選択した後に削除されたか作り直されていたオブジェクト: ") + FRenewed.join(QStringLiteral(", "));
    if (!FMoved.isEmpty())
        text += QStringLiteral("\r\n\r\n選択した後に移動されたか名前が変更されていたオブジェクト: ") + FMoved.join(QStringLiteral(", "));
    return text;
}

const TLoopTally::TWords &DropWords()
{
    // Built on the first call and shared afterwards; arg returns a new string, so the %1 stays in
    // place.
    static const TLoopTally::TWords words{QStringLiteral("%1 個のオブジェクトを削除しました。"),
                                          QStringLiteral("%1 個のオブジェクトは削除できませんでした。"),
                                          QStringLiteral("%1 個のオブジェクトは削除していません。")};
    return words;
}

const TLoopTally::TWords &OpenWords()
{
    static const TLoopTally::TWords words{QStringLiteral("%1 個のオブジェクトを開きました。"),
                                          QStringLiteral("%1 個のオブジェクトは開けませんでした。"),
                                          QStringLiteral("%1 個のオブジェクトは開いていません。")};
    return words;
}
