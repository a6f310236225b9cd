// Privilege check lists as lines, and grants set into them.
#include "security/aclcheck.h"

#include "controls/ktchklst.h"

// Moves privileges between a list with two checks per line and the plain lines that GRANT and
// REVOKE statements are written from. A load clears the checks, sets the grants and notes which
// lines hold the option; later the lines are read back with their changes and become a script. The
// caller keeps LoadedRight between load and script, and it is matched to the lines by index alone.
void ClearAclChecks(TktCheckListBox *List, QList<bool> &LoadedRight)
{
    LoadedRight = QList<bool>(List->count(), false);
    for (int i = 0; i < List->count(); ++i) {
        List->SetCheckedL(i, false);
        List->SetCheckedR(i, false);
    }
}

void FollowAclChecks(TktCheckListBox *List, const std::function<void()> &Changed)
{
    List->OnClickCheckL = [Changed](QObject *) { Changed(); };
    List->OnClickCheckR = [Changed](QObject *) { Changed(); };
}

void AddSchemaLines(TktCheckListBox *List, const QStringList &Names)
{
    for (const QString &name : Names) {
        List->addItem(SchemaLineText(name, false));
        List->addItem(SchemaLineText(name, true));
    }
}

// Checks are only added here, so a reload has to clear the list first or earlier ones stay set.
void SetAclGrants(TktCheckListBox *List, const QList<TAclGrant> &Grants,
                  const std::function<int(const TAclGrant &)> &LineOf, QList<bool> &LoadedRight)
{
    for (const TAclGrant &grant : Grants) {
        const int index = LineOf(grant);
        if (index < 0 || index >= List->count())
            continue;
        List->SetCheckedL(index, true);
        // A grantee may hold a privilege from several grantors: the option of any counts.
        if (grant.Grantable)
            List->SetCheckedR(index, true);
    }
    LoadedRight = QList<bool>(List->count(), false);
    for (int i = 0; i < List->count(); ++i)
        LoadedRight[i] = List->CheckedR(i);
}

int AclLineIndex(const TktCheckListBox *List, const QString &Text)
{
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->text() == Text)
            return i;
    return -1;
}

QList<TAclLine> AclLinesOf(const TktCheckListBox *List, const QList<bool> &LoadedRight, TAclListKind Kind)
{
    QList<TAclLine> lines;
    for (int i = 0; i < List->count(); ++i) {
        TAclLine line;
        const QString text = List->item(i)->text();
        if (Kind == TAclListKind::Schema) {
            line.Name = SchemaLineName(text);
            line.Privilege = SchemaLinePrivilege(i);
        } else {
            line.Name = text;
        }
        line.Left = List->CheckedL(i);
        line.Right = List->CheckedR(i);
        line.Changed = List->IsChangedLines(i);
        // value() yields false past the end, so a line appended after the load counts as loaded
        // without its option.
        line.LoadedRight = LoadedRight.value(i);
        lines << line;
    }
    return lines;
}

QStringList AclListChangeScript(const TktCheckListBox *List, const QList<bool> &LoadedRight, TAclListKind Kind,
                                const TAclShape &Shape)
{
    if (!List->IsChanged())
        return {};
    return AclChangeScript(AclLinesOf(List, LoadedRight, Kind), Shape);
}
