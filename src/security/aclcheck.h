// A privilege check list (a TktCheckListBox) read as lines for the statement rules, and
// the grants of the server set into it.
#pragma once

#include "security/aclsql.h"

#include <QList>

class TktCheckListBox;

// Schema lines come in pairs "name [CREATE]" / "name [USAGE] "; other lines hold a name.
enum class TAclListKind { Schema, Names };

// Both checks of every line cleared and the loaded options sized to the lines.
void ClearAclChecks(TktCheckListBox *List, QList<bool> &LoadedRight);
// Sets the left check (and the right one for a grantable grant) of the line that Grant
// names; LineOf gives the line's index, -1 when the list has none. Afterwards
// LoadedRight holds every line's right check.
void SetAclGrants(TktCheckListBox *List, const QList<TAclGrant> &Grants,
                  const std::function<int(const TAclGrant &)> &LineOf, QList<bool> &LoadedRight);
// Changed runs after every click on either check of a line.
void FollowAclChecks(TktCheckListBox *List, const std::function<void()> &Changed);
// The two lines (CREATE and USAGE) of each schema or grantee of Names appended.
void AddSchemaLines(TktCheckListBox *List, const QStringList &Names);
// The index of the first line whose text is Text, -1 without one.
int AclLineIndex(const TktCheckListBox *List, const QString &Text);
// The lines of the list with their checks, changes and loaded options.
QList<TAclLine> AclLinesOf(const TktCheckListBox *List, const QList<bool> &LoadedRight, TAclListKind Kind);
// The change script, but only when the list changed at all.
QStringList AclListChangeScript(const TktCheckListBox *List, const QList<bool> &LoadedRight, TAclListKind Kind,
                                const TAclShape &Shape);
