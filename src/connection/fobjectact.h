// The connection window's object-list actions as data: the action list actObject, the
// order of its menus, and the frame actions whose shortcut keys the window takes over.
#pragma once

#include <QList>

// One action of actObject. Image is the frame image shown beside it and, for the
// new-object actions, the object-type code they create (-1: none).
struct TObjectActionDef {
    const char *Name;
    const char *Caption;
    const char *Hint;        // "short|sentence"
    int Image;
    bool Tree;               // category オブジェクトツリー, else オブジェクトリスト
};

const QList<TObjectActionDef> &ObjectActionTable();
// The category an action of the table carries.
const char *ObjectActionCategory(const TObjectActionDef &Def);

// The new-object actions of the submenu mnuNew1, in their order.
const QList<const char *> &NewObjectActionNames();

// A menu's entries: an action name, "-" for a separator, "@name" for a submenu or an
// item that is not an action of actObject (mnuNew1, mnuReport, mnuCommand, the frame's
// column browser actViewField).
const QList<const char *> &ObjectMenuItems();
const QList<const char *> &TreePopupItems();

// A connection-window action and the frame action whose shortcut it takes.
struct TShortCutPair {
    const char *Own;
    const char *Frame;
};
const QList<TShortCutPair> &ObjectShortCutTable();
