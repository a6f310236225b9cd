// User commands: the command files of the USERCMD folder as the connection window runs
// them, and the placeholders a per-object command fills from each selected list item.
#pragma once

#include <QString>
#include <QStringList>

struct TUserCommand {
    bool Dialog = false;      // ask before running
    bool SQLWindow = false;   // run in a new SQL window
    bool Error = false;       // go on after errors
    QString SQL;
};

// The file of a command: the data folder's USERCMD/<name>.cmd.
QString UserCommandFileName(const QString &Name);
// Reads a command file. False with Reason set when the file is missing, not XML, of a
// version this program does not know, or an attribute is missing or not a Boolean text.
bool LoadUserCommand(const QString &FileName, TUserCommand &Command, QString &Reason);

// A command with a placeholder runs once per selected object.
bool IsPerObjectCommand(const QString &SQL);

// Fills the placeholders, without regard to letter case, in one pass (a value is never
// read for placeholders again): &NAME and &0 the object name, &OWNER the schema
// (sub-item 0), &TYPE the kind word (sub-item 1), &1 … &k sub-items 0 … k-1 for k up to
// the number of sub-items minus one (&10 before &1). Each form is also written &Q…
// (&QNAME, &QOWNER, &Q1 …), the value as a quoted identifier, and &L… (&LNAME, &L1 …),
// the value as a quoted literal: only these are safe for any name.
QString ExpandUserCommand(const QString &SQL, const QString &Name, const QStringList &SubItems);
