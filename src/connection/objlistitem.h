// An item of the object list and the fixed sub-items every window acting on selected
// objects reads.
#pragma once

#include "connection/objlistpos.h"
#include "core/ktconst.h"

#include <QIcon>
#include <QStringList>
#include <QTreeWidgetItem>

// An item's caption is the object name (column 0), sub-item i is column i + 1, and its
// image index, the object-type code, is kept under this role of column 0.
constexpr int ImageIndexRole = Qt::UserRole + 1;

TObjType ItemImageIndex(const QTreeWidgetItem *Item);
QString ItemSubItem(const QTreeWidgetItem *Item, int Index);
// The OID of the object the item showed when the list was read; 0 when unknown.
qint64 ItemObjectOid(const QTreeWidgetItem *Item);
// The first column after the name whose title is Caption, -1 when List has none: the
// list lays its columns out by the kind shown and the layout chosen.
int ListColumnOf(const QTreeWidget *List, const QString &Caption);

// An item of the list: its texts kept in one list rather than one value per column and
// role, so that ten thousand of them are made and freed quickly.
class TObjectListItem : public QTreeWidgetItem {
public:
    TObjectListItem(const QStringList &Texts, TObjType ImageIndex, const QIcon &Icon, qint64 Oid = 0);

    QVariant data(int column, int role) const override;
    // The text of a column, as text(column) gives it.
    QString Text(int column) const { return column >= 0 && column < FTexts.size() ? FTexts[column] : QString(); }
    qint64 Oid() const { return FOid; }
    void SetOid(qint64 Oid) { FOid = Oid; }
    void setData(int column, int role, const QVariant &value) override;

    // A copy of a list item: its texts of every column, its image and its icon.
    static TObjectListItem *Copy(const QTreeWidgetItem *Item);
    QTreeWidgetItem *clone() const override { return Copy(this); }

private:
    QStringList FTexts;
    TObjType FImageIndex;
    QIcon FIcon;
    qint64 FOid;
};
