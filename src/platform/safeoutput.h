// Output that replaces its target only once it is complete: a file or a folder written
// under a temporary name beside the target and renamed over it on success, so that a run
// that fails or is stopped leaves the user's earlier file exactly as it was.
#pragma once

#include <QString>

class TSafeOutput {
public:
    enum class TKind { File, Folder };

    // Reserves the temporary name in the target's folder, so the final rename never
    // crosses file systems. A folder output gets an empty folder, a
    // file output an empty file. Throws EFileError when neither can be made.
    explicit TSafeOutput(const QString &Target, TKind Kind = TKind::File);
    // An output never committed is removed, whatever it holds.
    ~TSafeOutput();
    TSafeOutput(const TSafeOutput &) = delete;
    TSafeOutput &operator=(const TSafeOutput &) = delete;

    QString Target() const { return FTarget; }
    // Where the output is written until Commit.
    QString TempName() const { return FTempName; }
    bool Committed() const { return FCommitted; }

    // Seeds a file output with the target's present contents, for an output that adds to
    // the end of an existing file. Throws EFileError.
    void CopyTarget();
    // Puts the finished output in the target's place in one step; a replaced file's
    // permissions stay, a new one gets the usual ones. A folder never replaces anything
    // but an empty folder. Throws EFileError; the target is then as it was, and the
    // finished output stays under its temporary name, which the message names.
    void Commit();

private:
    QString FTarget;
    QString FTempName;
    TKind FKind;
    bool FCommitted = false;
    bool FKept = false;     // a failed commit leaves the finished output for the user
};
