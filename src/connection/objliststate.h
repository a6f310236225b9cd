// Which object-list actions are offered for the current selection, and which items the
// tree's pop-up menu shows on a node: rules over plain values, applied by the window.
#pragma once

#include "core/ktconst.h"

#include <QList>

// What the enabled states of the list menu depend on.
struct TListSelectionState {
    int Selected = 0;                 // selected items
    TObjType FirstKind = otUnknown;   // the first selected item's kind (otUnknown without one)
    bool PostgresPlus = false;
    bool CopiedObjects = false;       // the copy list holds objects
    int ReportEntries = 0;            // entries of the report submenu
    int CommandEntries = 0;           // entries of the user-command submenu
};

// An action (or a submenu, by its menu's name) and whether it is enabled.
struct TActionEnabled {
    const char *Name;
    bool Enabled;
};

// The enabled state of every action and submenu of the list menu whose state follows
// the selection.
QList<TActionEnabled> ObjectActionStates(const TListSelectionState &State);

// Whether the list menu offers the single new action (of the selected node's kind) in
// place of the new submenu: on a kind node, found on level 2 in schema-then-kind order
// and on levels 1 and 2 in kind-then-schema order (the root is level 0).
bool SingleNewAction(int TreeSort, int NodeLevel);

// The items of the tree's pop-up shown on a node of level NodeLevel whose image is
// NodeImage; separator is the one after the new action.
struct TTreePopupVisible {
    bool New = false;
    bool Logon = false;
    bool Separator = false;
    bool ServerWindows = false;   // users, tablespaces, sessions, locks, server, performance
    bool DBExport = false;
    bool DBLink = false;
};
TTreePopupVisible TreePopupVisibility(int NodeLevel, int NodeImage, bool PostgresPlus);
