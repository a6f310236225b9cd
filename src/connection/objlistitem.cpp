// The object list's items: texts, image and the sub-items other windows read.
#include "connection/objlistitem.h"

// Gives the object list its items and lets other windows read them through a plain QTreeWidgetItem
// pointer. The free readers answer a null item or list with a neutral value: otUnknown, -1, an
// empty text or 0. The item keeps its texts, image code and icon in members of its own, and data()
// and setData() hand the other roles to the base class, so both must cover the same roles and
// columns.
TObjType ItemImageIndex(const QTreeWidgetItem *Item)
{
    const QVariant v = Item ? Item->data(0, ImageIndexRole) : QVariant();
    return v.isValid() ? v.toInt() : otUnknown;
}

int ListColumnOf(const QTreeWidget *List, const QString &Caption)
{
    const QTreeWidgetItem *header = List ? List->headerItem() : nullptr;
    // Of two columns with the same title the first wins.
    for (int column = 1; header && column < header->columnCount(); ++column)
        if (header->text(column) == Caption)
            return column;
    return -1;
}

QString ItemSubItem(const QTreeWidgetItem *Item, int Index)
{
    // The list's own items hand the text over without a QVariant in between: a run over
    // thousands of listed objects reads several of each.
    if (const auto *own = dynamic_cast<const TObjectListItem *>(Item))
        return own->Text(Index + 1);
    return Item ? Item->text(Index + 1) : QString();
}

qint64 ItemObjectOid(const QTreeWidgetItem *Item)
{
    const auto *own = dynamic_cast<const TObjectListItem *>(Item);
    return own ? own->Oid() : 0;
}

TObjectListItem::TObjectListItem(const QStringList &Texts, TObjType ImageIndex, const QIcon &Icon, qint64 Oid)
    : FTexts(Texts), FImageIndex(ImageIndex), FIcon(Icon), FOid(Oid)
{
}

// Item must not be null. The new item belongs to no list yet, so the caller owns it; a copy made
// from another class of item has the OID 0.
TObjectListItem *TObjectListItem::Copy(const QTreeWidgetItem *Item)
{
    if (const auto *own = dynamic_cast<const TObjectListItem *>(Item))
        return new TObjectListItem(own->FTexts, own->FImageIndex, own->FIcon, own->FOid);
    // Another item keeps its texts per column of its list.
    QStringList texts;
    const int columns = Item->treeWidget() ? Item->treeWidget()->columnCount() : Item->columnCount();
    for (int i = 0; i < columns; ++i)
        texts << Item->text(i);
    return new TObjectListItem(texts, ItemImageIndex(Item), Item->icon(0));
}

QVariant TObjectListItem::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return column >= 0 && column < FTexts.size() ? QVariant(FTexts[column]) : QVariant();
    case Qt::DecorationRole:
        if (column == 0)
            return FIcon;
        break;
    case ImageIndexRole:
        if (column == 0)
            return FImageIndex;
        break;
    default:
        break;
    }
    return QTreeWidgetItem::data(column, role);
}

void TObjectListItem::setData(int column, int role, const QVariant &value)
{
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0) {
        // Grows the list up to the column written: with 3 texts, setting column 5 first appends
        // empty ones for 3, 4 and 5.
        while (FTexts.size() <= column)
            FTexts.append(QString());
        FTexts[column] = value.toString();
    } else if (role == Qt::DecorationRole && column == 0) {
        FIcon = value.value<QIcon>();
    } else if (role == ImageIndexRole && column == 0) {
        FImageIndex = value.toInt();
    } else {
        QTreeWidgetItem::setData(column, role, value);
        // The base class reports its change itself, so the notification below is for the item's
        // own members.
        return;
    }
    emitDataChanged();
}
