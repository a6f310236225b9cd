// The user-defined command files: one KTDOC file per command in the USERCMD folder of
// the shared data folder, as the frame's command menu, the command editor and the
// connection window read and write them. The folder and the rule for names live here
// only.
#pragma once

#include <QList>
#include <QString>

struct TUserCommand {
    int Seq = 0;              // the command number; orders the commands
    QString Name;             // as typed when saved; the file name is the command's name
    int ShortCut = 0;         // virtual-key code, $2000 Shift, $4000 Ctrl, $8000 Alt
    bool Dialog = false;      // ask before running
    bool SQLWindow = false;   // run in a new SQL window
    bool Error = false;       // go on after errors
    QString SQL;              // lines ended by CR LF
};

// The folder, ending with "/", and the file of a command.
QString UserCommandFolder();
QString UserCommandFileName(const QString &Name);

// Why Name cannot name a command file, or empty when it can: the name must stay a file
// of the folder, so path separators, "." and "..", a leading "." (a hidden file the
// list would never show), control characters and the characters StripFileNameChars
// removes are refused.
QString UserCommandNameError(const QString &Name);

// How a command file was read.
enum class TUserCommandRead {
    Ok,
    Unrecognised,   // missing, unreadable, not XML, not a KTDOC document, or no USERCMD element
    Refused,        // a version this program does not read
    Damaged,        // a flag that is neither a number nor True / False
};
// Reads a command file. A missing or non-numeric version counts as MissingVersion (the
// command editor and the command run refuse such a file, the menu lists it). Missing
// numbers and flags read as 0, a number that is not one as missing. Reason says what
// was wrong; Command is filled for Ok and Damaged.
TUserCommandRead ReadUserCommandFile(const QString &FileName, double MissingVersion, TUserCommand &Command,
                                     QString &Reason);
// The message the user is shown for a file read with Result (empty for Ok).
QString UserCommandReadMessage(TUserCommandRead Result);

// Writes the command's file (version 2, the attributes in their order), creating the
// folder when missing and replacing a file of that name. Throws EFileError, also for a
// name UserCommandNameError refuses.
void WriteUserCommandFile(const QString &Name, const TUserCommand &Command);

// One command of the folder: its name and number (0 for a file that cannot be read).
struct TUserCommandEntry {
    QString Name;
    int Seq = 0;
    int ShortCut = 0;
};
// The commands of the folder (visible *.cmd files): sorted by name without regard to
// case, then by number with the exchange sort the menus have always used, which does
// not keep the name order of equal numbers.
QList<TUserCommandEntry> ListUserCommands(double MissingVersion);
// The same two steps over a list already read.
void SortUserCommands(QList<TUserCommandEntry> &Entries);
