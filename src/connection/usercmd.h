// User commands: the command files of the USERCMD folder as the connection window runs
// them, and the placeholders a per-object command fills from each selected list item.
#pragma once

#include "core/ktusrcmd.h"

#include <QString>
#include <QStringList>

// Reads a command file to run it. False with Reason set when the file is missing, not
// XML, without a version or of one this program does not know, or a flag is not a
// Boolean text.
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
