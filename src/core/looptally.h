// What a loop over objects the user chose did to them, kept as it goes, for the one
// message the loop ends with: how many were done, which failed and why, which were made
// anew since they were chosen and so left alone, and how many were never tried because
// the user stopped the loop or a failure ended it.
#pragma once

#include "platform/errors.h"

#include <QString>
#include <QStringList>

#include <exception>

// Whether a failure ends the whole loop rather than its one object: the user's stop (Esc,
// the close question, a window's Cancel) cancels the statement that was waiting, and a
// lost session fails every statement after it. Neither is an error to pass over.
bool EndsLoop(const std::exception &e);

// The object under the name the user chose is not the object chosen: nothing was done to it.
// It was dropped, or dropped and made anew (Now empty), or it is found under another name
// now (Now: that name, as the server writes it).
class ENotAsChosen : public EktError {
public:
    ENotAsChosen(const QString &Name, const QString &Now);
    const QString Name;
    const QString Now;
};

class TLoopTally {
public:
    // The loop's own sentences, each with %1 for a count: "%1 個のオブジェクトを削除しました。",
    // "%1 個のオブジェクトは削除できませんでした。", "%1 個のオブジェクトは削除していません。".
    struct TWords {
        QString Done, Failed, NotTried;
    };

    explicit TLoopTally(qsizetype Total) : FTotal(Total) {}

    void Done() { ++FDone; }
    void Failed(const QString &Name, const QString &Error);
    // The object under the chosen name is not the one chosen: it was dropped, or dropped
    // and made anew, since.
    void Renewed(const QString &Name) { FRenewed << Name; }
    // The object is found under another name now: moved to another schema or renamed since.
    void Moved(const QString &Name, const QString &Now) { FMoved << Name + QStringLiteral(" → ") + Now; }
    // Renewed or Moved, as the error says.
    void NotAsChosen(const ENotAsChosen &Error);
    // The user stopped the loop: what is left is never tried.
    void Stop() { FStopped = true; }

    qsizetype DoneCount() const { return FDone; }
    qsizetype FailedCount() const { return FFailed.size(); }
    // The errors of the failures, in the order they came.
    const QStringList &Errors() const { return FErrors; }
    // The objects passed over as not the ones chosen (Renewed and Moved).
    qsizetype NotAsChosenCount() const { return FRenewed.size() + FMoved.size(); }
    qsizetype NotTriedCount() const { return FTotal - FDone - FFailed.size() - NotAsChosenCount(); }
    bool Stopped() const { return FStopped; }
    // Every object done, nothing left out.
    bool Complete() const { return FDone == FTotal; }
    // The end message: the counts and then each failure and each object made anew by name.
    QString Text(const TWords &Words) const;

private:
    qsizetype FTotal;
    qsizetype FDone = 0;
    QStringList FFailed;       // names
    QStringList FErrors;       // their errors, by the same index
    QStringList FRenewed;
    QStringList FMoved;        // "name → now"
    bool FStopped = false;
};

// The sentences of every delete of chosen objects.
const TLoopTally::TWords &DropWords();
// The sentences of every open of chosen objects.
const TLoopTally::TWords &OpenWords();
