// The object list pane of a connection window: the objects of the selected tree node,
// narrowed by the schema filter and the find box, one item per catalog row, read while
// the window stays responsive.
#pragma once

#include "connection/objlistitem.h"
#include "connection/objlistrow.h"
#include "connection/objlistscope.h"
#include "connection/objlistsql.h"
#include "controls/ktcomctrls.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;
class TDBQuery;
class TktComboBox;
class TktDBForm;
class TObjectTree;

// The settings key of the connection windows' layout and of the list's column widths
// (GUI\OBJECT).
QString ObjectLayoutKey();

class TObjectList : public QWidget {
    Q_OBJECT
public:
    TObjectList(TktDBForm *Form, TObjectTree *Tree, QWidget *Parent = nullptr);
    ~TObjectList() override;

    QWidget *pnlFind = nullptr;
    TktComboBox *cmbFind = nullptr;
    QToolButton *btnWhere = nullptr;
    QToolButton *btnGrep = nullptr;   // the connection window's text search
    TktListView *lstObject = nullptr;

    // The kind word of the current list, "%" for all kinds.
    QString g_TreeDispState;
    // The width key of the current columns (TObjectListQuery::ViewType).
    QString FViewType;

    // Runs after the selection changed (once the list is built), after the status text.
    std::function<void()> OnChange;
    // Runs after every build, also one that failed: the list has no selection now.
    std::function<void()> OnBuilt;

    // Rebuilds columns and items for the selected tree node; IsGrep ignores the find box.
    void ShowObject(bool IsGrep);
    // Reads again the row of one object the list shows (of kind Kind, by its exact schema
    // and name) and puts it in place of the old one, or takes the item away when the object
    // is gone; a list that does not show it, or is about to be rebuilt, is left as it is.
    void RefreshRow(TObjType Kind, const QString &Schema, const QString &Name);
    // At logon: the find panel by the option Find, row selection, the find box's letter
    // case and its history.
    void PrepareAtLogon();
    // Writes the widths the user set since the layout was built under GUI\OBJECT, as
    // FViewType + column index.
    void SaveColumnWidths();
    // The last build ended before its last row (Esc or an error): the list is incomplete.
    bool Stopped() const { return FStopped; }
    // A build runs, or one asked for meanwhile still waits for its turn: the items shown
    // (and a selection made on them) will be replaced.
    bool BuildPending() const { return FBuilding || FPendingBuild || FBuildQueued; }
    // While detached, a change of the selection writes no status text and runs no OnChange
    // (an action working through the selection item by item).
    void SetChangeDetached(bool Value) { FChangeDetached = Value; }
    // Report style shows every column with titles; list style the names only.
    void SetListStyle(bool Report);
    bool ReportStyle() const { return FReport; }

    void btnWhereClick() { ShowObject(false); }

private:
    void lstObjectChange();
    // A build or a row's read is over: a build asked for meanwhile runs from the event loop.
    void EndBuild();
    QString ReadNamePattern(bool IsGrep);
    void BuildColumns(const TObjectListQuery &Query);
    void LoadTypeTable(TTypeTable &Types, bool &Escaped);
    QStringList ReadSequence(const QString &Schema, const QString &Name);
    void ApplyListStyle();
    bool IsStretchedColumn(int Column) const;

    TktDBForm *FForm;
    TObjectTree *FTree;
    // What the items shown were read with: the request, and the login schema of the row
    // conversion; none while no list is shown.
    std::optional<TObjectListRequest> FBuiltRequest;
    QString FBuiltLoginSchema;
    TDBQuery *qryObject;
    TDBQuery *qryObject2;
    TDBQuery *qrySequence;
    QList<int> FBuiltWidths;   // the widths the current layout was built with
    bool FStopped = false;
    bool FChangeDetached = false;
    bool FReport = true;
    bool FBuilding = false;
    bool FPendingBuild = false;
    bool FPendingGrep = false;
    bool FBuildQueued = false; // the pending build is posted to the event loop
};
