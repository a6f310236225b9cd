// The object list of a connection window: the objects of the selected tree node, narrowed
// by the schema filter and the find box, one item per catalog row. Every window that acts
// on selected objects reads the items through the fixed sub-item positions below. The
// rules (scope, patterns, row conversions) are plain functions; TObjectList is the pane.
#pragma once

#include "connection/objlistsql.h"
#include "controls/ktcomctrls.h"
#include "core/ktconst.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTreeWidgetItem;
class QToolButton;
class TDBQuery;
class TktComboBox;
class TktDBForm;
class TObjectTree;

// ---- the item contract

// An item's caption is the object name (column 0), sub-item i is column i + 1, and its
// image index, the object-type code, is kept under this role of column 0.
constexpr int ImageIndexRole = Qt::UserRole + 1;

// Sub-items every layout keeps at the same index.
constexpr int siSchema = 0;     // all kinds
constexpr int siKind = 1;       // the kind word
constexpr int siOid = 8;        // procedures, functions, types, aggregates
constexpr int siTable = 11;     // triggers, constraints, rules
constexpr int siDropArgs = 12;  // procedures, functions, aggregates: the DROP argument list
constexpr int siTypeKind = 13;  // types: pg_type.typtype

TObjType ItemImageIndex(const QTreeWidgetItem *Item);
QString ItemSubItem(const QTreeWidgetItem *Item, int Index);

// An item of the list: its texts kept in one list rather than one value per column and
// role, so that ten thousand of them are made and freed quickly.
class TObjectListItem : public QTreeWidgetItem {
public:
    TObjectListItem(const QStringList &Texts, TObjType ImageIndex, const QIcon &Icon);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;

private:
    QStringList FTexts;
    TObjType FImageIndex;
    QIcon FIcon;
};

// ---- what a tree node lists

struct TObjectListScope {
    bool Listed = false;      // false: the list stays empty
    QString Kind;             // a kind word, or "%" for all kinds
    bool AllSchemas = true;
    QString Schema;           // the one schema when not AllSchemas
};

// Level 0 is the database node; ParentText is the text of the node's parent.
TObjectListScope ObjectListScope(int Level, const QString &NodeText, const QString &ParentText,
                                 bool SchemaThenKind, int Disp, const QString &LoginSchema,
                                 bool ShowLevel0, bool ShowLevel1);

// The request for a scope: the temporary schemas stand for every schema of their family,
// and the configured schemas narrow a list of every schema when Disp is 2.
TObjectListRequest ObjectListRequest(const TObjectListScope &Scope, int Disp, const QStringList &Configured);

// The LIKE pattern of a find text: trimmed, and with FindAuto enclosed in "%" unless the
// text has a "%" of its own.
QString FindPattern(const QString &Text, bool FindAuto);
// The find history after applying Text: Text at the top, once (compared exactly).
QStringList FindHistory(QStringList Items, const QString &Text);

// ---- row conversions

// pg_type by OID: name and schema.
class TTypeTable {
public:
    void Clear() { FTypes.clear(); }
    void Add(const QString &Oid, const QString &Name, const QString &Schema) { FTypes.insert(Oid, {Name, Schema}); }
    bool IsEmpty() const { return FTypes.isEmpty(); }
    // The argument column: type names, schema-qualified unless in pg_catalog or the
    // login schema, joined by ",".
    QString ArgumentText(const QStringList &Oids, const QString &LoginSchema) const;
    // The DROP argument list: the same types through QuoteIdent, output-only arguments
    // (modes "o" and "t") left out.
    QString DropArgumentText(const QStringList &Oids, const QStringList &Modes, const QString &LoginSchema) const;

private:
    struct Type {
        QString name;
        QString schema;
    };
    QHash<QString, Type> FTypes;
};

// "BEFORE", "AFTER", "INSTEAD" or empty, and the events joined by ", ", of a trigger
// definition.
QString TriggerTiming(const QString &Definition);
QString TriggerEvents(const QString &Definition);
// Bytes as kilobytes: thousands separators, no decimals, 12 characters wide.
QString SizeKBText(const QString &Bytes);

// An item's texts: the caption, then the sub-items.
struct TObjectRow {
    TObjType ImageIndex = otUnknown;
    QStringList Texts;

    QString Caption() const { return Texts.value(0); }
    QString SubItem(int Index) const { return Texts.value(Index + 1); }
    QStringList SubItems() const { return Texts.mid(1); }
};

// Turns result rows into items for one query.
class TObjectRowConverter {
public:
    // The six current values of a sequence; throws when they cannot be read.
    using TSequenceReader = std::function<QStringList(const QString &Schema, const QString &Name)>;

    TObjectRowConverter(const TObjectListQuery &Query, bool TreeData, const QString &LoginSchema,
                        const TTypeTable &Types, TSequenceReader ReadSequence);
    // Values: the row's columns as text, NULL as an empty text.
    TObjectRow Convert(const QStringList &Values) const;

private:
    TObjectListForm FForm;
    TObjType FKind;
    bool FTreeData;
    QString FLoginSchema;
    const TTypeTable &FTypes;
    TSequenceReader FReadSequence;
};

// ---- the pane

class TObjectList : public QWidget {
    Q_OBJECT
public:
    TObjectList(TktDBForm *Form, TObjectTree *Tree, QWidget *Parent = nullptr);
    ~TObjectList() override;

    QWidget *pnlFind = nullptr;
    TktComboBox *cmbFind = nullptr;
    QToolButton *btnWhere = nullptr;
    TktListView *lstObject = nullptr;

    // The kind word of the current list, "%" for all kinds.
    QString g_TreeDispState;
    // The width key of the current columns: a detailed layout's kind word or "SOURCE".
    QString FViewType;

    // Runs after the selection changed (once the list is built), after the status text.
    std::function<void()> OnChange;

    // Rebuilds columns and items for the selected tree node; IsGrep ignores the find box.
    void ShowObject(bool IsGrep);
    // At logon: the find panel by the option Find, row selection, the find box's letter
    // case and its history.
    void PrepareAtLogon();
    // Writes the width of every column under GUI\OBJECT as FViewType + column index.
    void SaveColumnWidths();
    // Report style shows every column with titles; list style the names only.
    void SetListStyle(bool Report);
    bool ReportStyle() const { return FReport; }

    void btnWhereClick() { ShowObject(false); }

private:
    void lstObjectChange();
    QString ReadNamePattern(bool IsGrep);
    void BuildColumns(const TObjectListQuery &Query);
    void LoadTypeTable(TTypeTable &Types, bool &Escaped);
    QStringList ReadSequence(const QString &Schema, const QString &Name);
    void ApplyListStyle();

    TktDBForm *FForm;
    TObjectTree *FTree;
    TDBQuery *qryObject;
    TDBQuery *qryObject2;
    TDBQuery *qrySequence;
    bool FChangeDetached = false;
    bool FReport = true;
    bool FBuilding = false;
    bool FPendingBuild = false;
    bool FPendingGrep = false;
};
