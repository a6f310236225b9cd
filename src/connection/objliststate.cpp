// The action states of the object list and the tree's pop-up menu.
#include "connection/objliststate.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool oneOf(TObjType Kind, std::initializer_list<TObjType> Kinds)
{
    return std::find(Kinds.begin(), Kinds.end(), Kind) != Kinds.end();
}

} // namespace

// Every flag follows from S alone. Where the kind matters, only the first selected item's kind is
// tested: with a table first and an index second, actCross is enabled, and with the index first it
// is not. Only actPaste and mnuCommand can be enabled with nothing selected.
QList<TActionEnabled> ObjectActionStates(const TListSelectionState &S)
{
    const bool any = S.Selected > 0;
    // Without a selection FirstKind is ignored, so a kind left in S from earlier cannot count.
    const TObjType k = any ? S.FirstKind : otUnknown;
    return {
        {"actRename", any && !oneOf(k, {otPackage, otSynonym, otRule})},
        {"actOpen", any},
        {"actOpenDefine", any},
        {"actOpenSource", any},
        {"actOpenData", any},
        {"actOpenDataTop", any},
        {"actExec", any && oneOf(k, {otProcedure, otFunction, otPackage})},
        {"actScript", any},
        {"actPrint", any},
        {"actGrant", any},
        {"actAnalyze", any},
        {"actCopy", any},
        {"actDelete", any},
        {"actExport", any},
        {"actLoad", any},
        {"actAddWorkSpace", any},
        {"actMatrix", any},
        {"actSynonym", any && S.PostgresPlus},
        {"actCross", any && !oneOf(k, {otIndex, otSynonym, otConstraint})},
        {"actPaste", S.CopiedObjects},
        {"mnuReport", S.ReportEntries > 0 && any},
        {"mnuCommand", S.CommandEntries > 0},
        {"actComment", any && oneOf(k, {otProcedure, otFunction, otPackage, otPackageBody})},
        {"actIndexFragment", any && k == otIndex},
    };
}

bool SingleNewAction(int TreeSort, int NodeLevel)
{
    if (TreeSort == 0)
        return NodeLevel == 2;
    // In this order level 1 is the kind itself and level 2 a schema below it, so the kind is known
    // on both.
    if (TreeSort == 1)
        return NodeLevel == 1 || NodeLevel == 2;
    return false;
}

TTreePopupVisible TreePopupVisibility(int NodeLevel, int NodeImage, bool PostgresPlus)
{
    TTreePopupVisible v;
    const bool root = NodeLevel == 0;
    // The image number doubles as the node's kind, which is why it is compared with object kinds.
    const bool schema = NodeImage == otSchema || NodeImage == otLoginSchema;
    v.New = !root;
    v.Logon = schema;
    v.Separator = schema;
    v.ServerWindows = root && NodeImage == otDatabase;
    v.DBExport = root || schema;
    v.DBLink = root && PostgresPlus;
    return v;
}
