// The connection window's object-list actions as data: the action list actObject, the
// order of its menus, and the frame actions whose shortcut keys the window takes over.
#pragma once

#include <QList>
#include <QString>

class QTreeWidgetItem;
struct TChosenObject;
struct TObjectEditorArgs;
struct TktWorkSpace;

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
// item that is not an action of actObject (mnuNew1, mnuReport, mnuCommand, and
// fieldWindow: the frame's command of the table and column browser, TWindowId::Field).
const QList<const char *> &ObjectMenuItems();
const QList<const char *> &TreePopupItems();

// A connection-window action and the frame action whose shortcut it takes.
struct TShortCutPair {
    const char *Own;
    const char *Frame;
};
const QList<TShortCutPair> &ObjectShortCutTable();

// What an item's editor is opened with besides kind, schema and name: the OID of
// procedures, functions and aggregates (-1 for other kinds) and the table of triggers,
// constraints and rules (empty for other kinds).
qint64 ItemEditorOID(const QTreeWidgetItem *Item);
QString ItemEditorTable(const QTreeWidgetItem *Item);
// Kind, schema, name, OID and table of the item's editor together.
TObjectEditorArgs ItemEditorArgs(const QTreeWidgetItem *Item);
// The same as one text: what tells the object apart from every other one a list shows,
// so that a list built anew shows it in the item of the same key.
QString ItemObjectKey(const QTreeWidgetItem *Item);

// How the end message of a loop names the item's object: its schema and name as the
// server reads them, a routine's arguments, the table of a trigger, constraint or rule.
QString ItemCaption(const QTreeWidgetItem *Item);
// The item's object as a statement over it must find it (RunOnChosen, ReadChosen).
TChosenObject ItemChosenObject(const QTreeWidgetItem *Item);

// The workspace entry of a list item of the connection whose key is Connect.
TktWorkSpace ItemWorkSpace(const QTreeWidgetItem *Item, const QString &Connect);
// Whether two entries stand for the same object of the same connection (exact texts;
// routines and aggregates also by OID, triggers, constraints and rules by table).
bool SameWorkSpaceObject(const TktWorkSpace &A, const TktWorkSpace &B);
// Appends to List the entries of the items it does not hold yet; how many were added.
int AddWorkSpaceItems(QList<TktWorkSpace> &List, const QList<QTreeWidgetItem *> &Items, const QString &Connect);

// The lists the backup and load windows take: per item its trimmed schema, or name,
// followed by CR LF.
void ItemNameLists(const QList<QTreeWidgetItem *> &Items, QString &Schemas, QString &Names);
