// Filling .xlsx templates over libzip and Qt's DOM: every part of the archive is kept as
// read, and only the parts that change are written back from their XML.
#include "platform/xlsxtemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>

#include <cmath>
#include <utility>

#include <zip.h>

namespace {

// Found among the attribute values of an element, because part() parses without namespace
// processing and a declaration such as xmlns:r is then an ordinary attribute.
const QString RelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString WorksheetType = RelNs + QStringLiteral("/worksheet");
const QString WorksheetContent
    = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
// The sheetData element is already in place for rows to go into, so load() has nothing to add to a
// sheet made from this.
const QByteArray EmptySheet = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheetData/></worksheet>");
// The built-in number format "@".
constexpr int TextNumFmt = 49;
// What SetColumnWidth would store for a width of 8.43: round(59.01) + 5 is 64 pixels, 64 / 7 * 256
// is 2340.57, and 2340 / 256 is 9.140625. colElement gives it to a column that had no entry.
constexpr double DefaultColumnWidth = 9.140625;

// Element names without their prefix: a generator may bind the main namespace to one.
QString localName(const QDomNode &node)
{
    // nodeName() still holds the prefix, since part() parses without namespace processing: "x:row"
    // gives "row", and a name without a colon is returned whole.
    const QString name = node.nodeName();
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// The prefix keeps its colon so that a local name can be put straight behind it: "x:row" gives
// "x:", and "row" gives an empty string.
QString prefixOf(const QDomElement &element)
{
    const QString name = element.tagName();
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? QString() : name.left(colon + 1);
}

// Searches the direct children only and returns the first match. A null parent has no children, so
// calls can be nested: an element missing anywhere on the way ends in a null element.
QDomElement child(const QDomElement &parent, const QString &name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localName(e) == name)
            return e;
    return {};
}

// The list is complete before the caller's loop begins, so the loop may remove or insert siblings.
// Its elements are handles on the nodes of the tree: editing one edits the document.
QList<QDomElement> children(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> list;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localName(e) == name)
            list << e;
    return list;
}

// Takes the prefix from an element already in the part, so that the new one falls into the same
// namespace. It is not in the tree until the caller inserts it.
QDomElement newElement(QDomDocument &doc, const QDomElement &like, const QString &name)
{
    return doc.createElement(prefixOf(like) + name);
}

// The prefix an element binds to the relationships namespace itself, or empty.
QString relPrefix(const QDomElement &element)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        if (a.name().startsWith(QLatin1String("xmlns:")) && a.value() == RelNs)
            return a.name().mid(6);
    }
    return {};
}

// The relationship id of an element, whichever prefix the element or the part's root
// binds to the namespace.
QString relId(const QDomElement &element, const QDomElement &root)
{
    // The nearer declaration wins, as it does in XML. With no binding on either element the usual
    // name "r:id" is tried, and a missing attribute gives an empty string.
    QString prefix = relPrefix(element);
    if (prefix.isEmpty())
        prefix = relPrefix(root);
    return element.attribute((prefix.isEmpty() ? QStringLiteral("r") : prefix) + QStringLiteral(":id"));
}

// Uses the root's binding if there is one. Otherwise the element declares "r" on itself, which
// puts the id into the right namespace without touching the root.
void setRelId(QDomElement &element, const QDomElement &root, const QString &id)
{
    QString prefix = relPrefix(root);
    if (prefix.isEmpty()) {
        prefix = QStringLiteral("r");
        element.setAttribute(QStringLiteral("xmlns:r"), RelNs);
    }
    element.setAttribute(prefix + QStringLiteral(":id"), id);
}

// "AB12" → row 11, column 27; false for anything else.
bool parseCellName(const QString &name, int *row, int *col)
{
    // A damaged file may name any cell: what lies beyond the sheet is no cell.
    qsizetype i = 0;
    int c = 0;
    // Letters are base-26 digits starting at A = 1: "AB" gives 1, then 1 * 26 + 2 = 28, which is
    // column 27 counted from 0. Stopping once the limit is passed keeps a long run of letters from
    // overflowing c.
    while (i < name.size() && name[i] >= u'A' && name[i] <= u'Z' && c <= XlsxMaxColumns)
        c = c * 26 + (name[i++].unicode() - u'A' + 1);
    bool ok = false;
    const int r = name.mid(i).toInt(&ok);
    // Nothing is written to row and col unless the whole name is good. i == 0 is a name without
    // letters; letters left over after an early stop make the row number fail as well.
    if (i == 0 || !ok || r < 1 || r > XlsxMaxRows || c > XlsxMaxColumns)
        return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

// The inverse of parseCellName: both indexes count from 0, so row 11 is written as 12.
QString cellName(int row, int col)
{
    return XlsxColumnName(col) + QString::number(row + 1);
}

// Characters XML cannot carry are written in the format's own escape.
QString escapedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Tab, line feed and carriage return are allowed in XML and stay as they are. Of the
        // others, U+0001 becomes "_x0001_" and U+001F becomes "_x001F_", with four uppercase
        // hexadecimal digits.
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            out += QStringLiteral("_x") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0')
                + u'_';
        else
            out += c;
    }
    return out;
}

// A target of a relationship as a part name of the archive.
QString resolveTarget(const QString &baseDir, const QString &target)
{
    // A leading slash counts from the root of the archive, whose entry names have no slash in
    // front: "/xl/styles.xml" is the part "xl/styles.xml".
    if (target.startsWith(u'/'))
        return target.mid(1);
    // The dots have to be resolved because the result is used as a key of FData: "../media/a.png"
    // seen from "xl/worksheets" becomes "xl/media/a.png".
    return QDir::cleanPath(baseDir.isEmpty() ? target : baseDir + u'/' + target);
}

QString dirOf(const QString &part)
{
    // The folder comes without a trailing slash; a part at the top of the archive has an empty
    // one, which the callers test before they add a slash.
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString &part)
{
    // The relationships of a part stand in a _rels folder beside it: "xl/workbook.xml" has
    // "xl/_rels/workbook.xml.rels".
    const QString dir = dirOf(part);
    const QString file = part.mid(dir.isEmpty() ? 0 : dir.size() + 1);
    return (dir.isEmpty() ? QString() : dir + u'/') + QStringLiteral("_rels/") + file + QStringLiteral(".rels");
}

// The part a relationship of the given type ends at, or empty.
QString relTarget(const QDomDocument &rels, const QString &baseDir, const QString &typeEnd)
{
    // Only the end of the type is compared, so the address in front of it may differ from file to
    // file. The first match is taken.
    for (const QDomElement &r : children(rels.documentElement(), QStringLiteral("Relationship")))
        if (r.attribute(QStringLiteral("Type")).endsWith(typeEnd))
            return resolveTarget(baseDir, r.attribute(QStringLiteral("Target")));
    return {};
}

} // namespace

// ---------------------------------------------------------------- sheet

void TXlsxTemplateSheet::load()
{
    // A sheet is parsed when it is first used, and again when it is used after Store has put it
    // away. Further calls return at once, so methods can simply begin with this one.
    if (FLoaded)
        return;
    // QDomDocument is a handle on a shared tree: FDoc and the book's entry in FParts are the same
    // document, so what is edited through the sheet is what SaveAs writes.
    FDoc = FBook.part(FPart);
    const QDomElement root = FDoc.documentElement();
    FSheetData = child(root, QStringLiteral("sheetData"));
    if (FSheetData.isNull()) {
        FSheetData = newElement(FDoc, root, QStringLiteral("sheetData"));
        FDoc.documentElement().appendChild(FSheetData);
    }
    FLoaded = true;
    reindex();
}

// Builds the maps of rows and cells anew from the XML. Lookups and the insertion points in
// placeRow and placeCell rest on these maps, so they have to agree with the tree whenever its
// structure changes.
void TXlsxTemplateSheet::reindex()
{
    FRows.clear();
    int nextRow = 0;
    for (QDomElement r : children(FSheetData, QStringLiteral("row"))) {
        bool ok = false;
        const int number = r.attribute(QStringLiteral("r")).toInt(&ok);
        // The number of a row is optional in the format; a row without one follows the row before
        // it. A row with r="3" and then one without get the indexes 2 and 3.
        const int row = ok && number >= 1 ? number - 1 : nextRow;
        if (row >= XlsxMaxRows)
            throw EXlsxError(QStringLiteral("シート %1 の %2 行: 行は %3 までです。").arg(FName).arg(qint64(row) + 1).arg(XlsxMaxRows));
        nextRow = row + 1;
        TRowEntry &entry = FRows[row];
        entry.element = r;
        int nextCol = 0;
        for (QDomElement c : children(r, QStringLiteral("c"))) {
            // A cell without a readable name takes the column after the cell before it. The row in
            // a cell's name is not used: the cell belongs to the row element that holds it.
            int cellRow = row;
            int col = nextCol;
            if (!parseCellName(c.attribute(QStringLiteral("r")), &cellRow, &col))
                col = nextCol;
            nextCol = col + 1;
            entry.cells[col] = c;
        }
    }
}

// ---------------------------------------------------------------- blocks

namespace {

QString rangeName(int top, int left, int bottom, int right)
{
    return cellName(top, left) + u':' + cellName(bottom, right);
}

// Both ends belong to a range, hence the <= comparisons: A1:B2 and B2:C3 meet in the single cell
// B2.
bool meets(const TXlsxTemplateSheet::TRange &a, const TXlsxTemplateSheet::TRange &b)
{
    return a.top <= b.bottom && b.top <= a.bottom && a.left <= b.right && b.left <= a.right;
}

// Edges may coincide, so a range is inside itself.
bool inside(const TXlsxTemplateSheet::TRange &inner, const TXlsxTemplateSheet::TRange &outer)
{
    return inner.top >= outer.top && inner.bottom <= outer.bottom && inner.left >= outer.left
        && inner.right <= outer.right;
}

// Elements that come before the merge list in a sheet.
const char *const BeforeMerges[] = {"sheetData", "sheetCalcPr", "sheetProtection", "protectedRanges", "scenarios",
                                    "autoFilter", "sortState", "dataConsolidate", "customSheetViews"};

} // namespace

QList<TXlsxTemplateSheet::TRange> TXlsxTemplateSheet::merges()
{
    load();
    QList<TRange> list;
    const QDomElement mergeCells = child(FDoc.documentElement(), QStringLiteral("mergeCells"));
    for (const QDomElement &m : children(mergeCells, QStringLiteral("mergeCell"))) {
        const QStringList ends = m.attribute(QStringLiteral("ref")).split(u':');
        TRange r{};
        // A reference that is not two good cell names is left out of the list, though its element
        // stays in the sheet.
        if (ends.size() == 2 && parseCellName(ends[0], &r.top, &r.left) && parseCellName(ends[1], &r.bottom, &r.right))
            list << r;
    }
    return list;
}

// Removes the merges that touch the area and then adds the given ones. Merged ranges of a sheet
// must not overlap, so a merge that reaches into the area from outside goes as a whole.
void TXlsxTemplateSheet::replaceMerges(const TRange &area, const QList<TRange> &added)
{
    load();
    FBook.markChanged(FPart);
    QDomElement root = FDoc.documentElement();
    QDomElement mergeCells = child(root, QStringLiteral("mergeCells"));
    if (mergeCells.isNull()) {
        if (added.isEmpty())
            return;
        mergeCells = newElement(FDoc, FSheetData, QStringLiteral("mergeCells"));
        QDomElement after = FSheetData;
        // The format fixes the order of a sheet's elements. "after" ends as the last sibling that
        // must come before the merge list, or stays sheetData if there is none.
        for (QDomElement e = FSheetData.nextSiblingElement(); !e.isNull(); e = e.nextSiblingElement())
            for (const char *name : BeforeMerges)
                if (localName(e) == QLatin1String(name))
                    after = e;
        root.insertAfter(mergeCells, after);
    }
    for (QDomElement m : children(mergeCells, QStringLiteral("mergeCell"))) {
        const QStringList ends = m.attribute(QStringLiteral("ref")).split(u':');
        TRange r{};
        if (ends.size() == 2 && parseCellName(ends[0], &r.top, &r.left) && parseCellName(ends[1], &r.bottom, &r.right)
            && meets(r, area))
            mergeCells.removeChild(m);
    }
    for (const TRange &r : added) {
        QDomElement m = newElement(FDoc, mergeCells, QStringLiteral("mergeCell"));
        m.setAttribute(QStringLiteral("ref"), rangeName(r.top, r.left, r.bottom, r.right));
        mergeCells.appendChild(m);
    }
    // Counted from the tree, since elements were both removed and added. The format wants at least
    // one entry in a merge list, so an empty list is taken out altogether.
    const int count = int(children(mergeCells, QStringLiteral("mergeCell")).size());
    if (count == 0)
        root.removeChild(mergeCells);
    else
        mergeCells.setAttribute(QStringLiteral("count"), count);
}

// Copies whole rows with their cells and the merges among them, replacing what the target rows
// held. For first 0, last 2 and dest 5 the height is 3, rows 5 to 7 are replaced, and source row 1
// lands at 1 - 0 + 5 = 6.
void TXlsxTemplateSheet::CopyRows(int first, int last, int dest)
{
    // dest + (last - first) is the last row to be written. It is worked out in 64 bits, so a large
    // dest cannot overflow into a number that passes.
    if (first < 0 || last < first || dest < 0 || qint64(dest) + (qint64(last) - first) >= XlsxMaxRows)
        throw EXlsxError(QStringLiteral("シート %1: 行 %2 ～ %3 を %4 行目に複写できません。")
                             .arg(FName)
                             .arg(first + 1)
                             .arg(last + 1)
                             .arg(dest + 1));
    load();
    FBook.markChanged(FPart);
    const int height = last - first + 1;
    // Taken before anything changes: the block and its target may overlap.
    std::map<int, QDomElement> copies;
    // The map holds just the rows that have an element. An empty source row yields no copy, and
    // its target row ends up empty too.
    for (auto it = FRows.lower_bound(first); it != FRows.end() && it->first <= last; ++it)
        copies[it->first - first + dest] = it->second.element.cloneNode().toElement();
    const TRange block{first, 0, last, XlsxMaxColumns - 1};
    QList<TRange> moved;
    // A merge that crosses the edge of the block is not copied, since part of it would lie outside
    // the target. The list is taken now, because replaceMerges may remove a source merge that lies
    // in an overlapping target.
    for (const TRange &r : merges())
        if (inside(r, block))
            moved << TRange{r.top - first + dest, r.left, r.bottom - first + dest, r.right};
    // Each target row leaves both the tree and the map. placeRow takes its insertion point from
    // the map, and an element no longer in the tree could not serve as one.
    for (int row = dest; row < dest + height; ++row) {
        const auto found = FRows.find(row);
        if (found != FRows.end())
            FSheetData.removeChild(found->second.element);
        FRows.erase(row);
    }
    for (auto &[row, element] : copies) {
        element.setAttribute(QStringLiteral("r"), row + 1);
        // A cell's name includes its row: B3 copied to row index 6 has to become B7. A cell
        // without a readable name is left alone, and reindex places it by its order in the row.
        for (QDomElement c : children(element, QStringLiteral("c"))) {
            int cellRow = 0;
            int col = 0;
            if (parseCellName(c.attribute(QStringLiteral("r")), &cellRow, &col))
                c.setAttribute(QStringLiteral("r"), cellName(row, col));
        }
        placeRow(row, element);
    }
    // placeRow records only the row elements; the cells of the copies enter the map here.
    reindex();
    replaceMerges({dest, 0, dest + height - 1, XlsxMaxColumns - 1}, moved);
}

// No element holds the cells of a column together, so the copy goes in three parts: the col
// entries with widths and styles, the merges, and the cells row by row. The target columns' old
// cells and merges are replaced.
void TXlsxTemplateSheet::CopyColumns(int first, int last, int dest)
{
    if (first < 0 || last < first || dest < 0 || qint64(dest) + (qint64(last) - first) >= XlsxMaxColumns)
        throw EXlsxError(QStringLiteral("シート %1: 列 %2 ～ %3 を %4 列目に複写できません。")
                             .arg(FName)
                             .arg(XlsxColumnName(first))
                             .arg(XlsxColumnName(last))
                             .arg(XlsxColumnName(dest)));
    load();
    FBook.markChanged(FPart);
    const int width = last - first + 1;
    // Widths and styles of the columns, read before any of them is split.
    QList<QDomElement> columns;
    // min and max count from 1 and include both ends, hence col + 1. A column that no entry covers
    // leaves a null element in the list, which the next loop passes over.
    for (int col = first; col <= last; ++col) {
        QDomElement found;
        for (const QDomElement &c : children(child(FDoc.documentElement(), QStringLiteral("cols")), QStringLiteral("col")))
            if (c.attribute(QStringLiteral("min")).toInt() <= col + 1 && col + 1 <= c.attribute(QStringLiteral("max")).toInt())
                found = c.cloneNode().toElement();
        columns << found;
    }
    for (int k = 0; k < width; ++k) {
        if (columns[k].isNull())
            continue;
        // colElement returns an entry for this one column alone. Its own min and max are kept,
        // because a range copied from the source would make it cover other columns.
        QDomElement target = colElement(dest + k);
        const QDomNamedNodeMap attributes = columns[k].attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr a = attributes.item(i).toAttr();
            if (a.name() != QLatin1String("min") && a.name() != QLatin1String("max"))
                target.setAttribute(a.name(), a.value());
        }
    }
    // The block runs the full height of the sheet, so a merge qualifies by its columns alone.
    const TRange block{0, first, XlsxMaxRows - 1, last};
    QList<TRange> moved;
    for (const TRange &r : merges())
        if (inside(r, block))
            moved << TRange{r.top, r.left - first + dest, r.bottom, r.right - first + dest};
    for (auto &[row, entry] : FRows) {
        std::map<int, QDomElement> copies;
        // Copied before the target cells are removed, as the two may overlap. With first 1, last 2
        // and dest 2, column 2 is both source and target: its cell is held here for column 3
        // before column 2 is cleared.
        for (auto it = entry.cells.lower_bound(first); it != entry.cells.end() && it->first <= last; ++it)
            copies[it->first - first + dest] = it->second.cloneNode().toElement();
        for (int col = dest; col < dest + width; ++col) {
            const auto found = entry.cells.find(col);
            if (found != entry.cells.end()) {
                entry.element.removeChild(found->second);
                entry.cells.erase(found);
            }
        }
        // placeCell looks up a row that is already in FRows, so the map does not grow under the
        // running loop.
        for (auto &[col, cell] : copies) {
            cell.setAttribute(QStringLiteral("r"), cellName(row, col));
            placeCell(row, col, cell);
        }
        // The span tells which columns the row uses and may no longer be true after the copy; it
        // is optional.
        entry.element.removeAttribute(QStringLiteral("spans"));
    }
    replaceMerges({0, dest, XlsxMaxRows - 1, dest + width - 1}, moved);
}

// Finds the row or makes an empty one. The part is marked as changed even when the row exists,
// because the caller gets a handle with which it can edit the tree directly.
QDomElement TXlsxTemplateSheet::rowElement(int row)
{
    if (row < 0 || row >= XlsxMaxRows)
        throw EXlsxError(QStringLiteral("シート %1 の %2 行: 行は %3 までです。").arg(FName).arg(row + 1).arg(XlsxMaxRows));
    load();
    FBook.markChanged(FPart);
    auto found = FRows.find(row);
    if (found != FRows.end())
        return found->second.element;
    QDomElement element = newElement(FDoc, FSheetData, QStringLiteral("row"));
    element.setAttribute(QStringLiteral("r"), row + 1);
    placeRow(row, element);
    return element;
}

// Keeps the row elements in ascending order, which the format asks for: the new one goes before
// the first row with a higher index, or at the end. Any old element of this row must have been
// removed first. The row's cells are not indexed here.
void TXlsxTemplateSheet::placeRow(int row, const QDomElement &element)
{
    const auto after = FRows.upper_bound(row);
    if (after == FRows.end())
        FSheetData.appendChild(element);
    else
        FSheetData.insertBefore(element, after->second.element);
    FRows[row].element = element;
}

// Does for cells what placeRow does for rows, in ascending column order. The row must already have
// its element in FRows, since the cell is inserted into that.
void TXlsxTemplateSheet::placeCell(int row, int col, const QDomElement &cell)
{
    TRowEntry &entry = FRows[row];
    const auto after = entry.cells.upper_bound(col);
    if (after == entry.cells.end())
        entry.element.appendChild(cell);
    else
        entry.element.insertBefore(cell, after->second);
    entry.cells[col] = cell;
}

QDomElement TXlsxTemplateSheet::cellElement(int row, int col)
{
    // Checked before rowElement is called, so that a bad column does not leave a new empty row
    // behind.
    if (col < 0 || col >= XlsxMaxColumns)
        throw EXlsxError(QStringLiteral("シート %1 の %2 列: 列は %3 までです。").arg(FName).arg(col + 1).arg(XlsxMaxColumns));
    QDomElement rowEl = rowElement(row);
    // rowElement has just made sure of this entry, so the lookup finds a row with its element set.
    TRowEntry &entry = FRows[row];
    const auto found = entry.cells.find(col);
    if (found != entry.cells.end())
        return found->second;
    QDomElement cell = newElement(FDoc, FSheetData, QStringLiteral("c"));
    cell.setAttribute(QStringLiteral("r"), cellName(row, col));
    placeCell(row, col, cell);
    // The row's span is only a hint; a stale one is worse than none.
    rowEl.removeAttribute(QStringLiteral("spans"));
    return cell;
}

// The common start of the cell writers: the old value, formula or inline text goes, and so does
// the type, while the cell's style stays. Without the type removed, a number written next would be
// read as the old kind, such as an index of a shared string.
QDomElement TXlsxTemplateSheet::clearedCell(int row, int col)
{
    QDomElement cell = cellElement(row, col);
    while (!cell.firstChild().isNull())
        cell.removeChild(cell.firstChild());
    cell.removeAttribute(QStringLiteral("t"));
    // A cell without a style of its own does not take over that of its row or column, so the text
    // format set by SetRowText or SetColumnText is written into the cell. An existing style wins.
    if (!cell.hasAttribute(QStringLiteral("s")) && (FTextRows.value(row) || FTextColumns.value(col)))
        cell.setAttribute(QStringLiteral("s"), FBook.textStyle());
    return cell;
}

void TXlsxTemplateSheet::SetText(int row, int col, const QString &text)
{
    // Measured in UTF-16 units and before escaping. The check comes first, so a text that is too
    // long leaves the cell as it was.
    if (text.size() > XlsxMaxCellText)
        throw EXlsxError(QStringLiteral("シート %1 の %2 行 %3 列: セルの文字列が %4 文字を超えています。")
                             .arg(FName)
                             .arg(row + 1)
                             .arg(col + 1)
                             .arg(XlsxMaxCellText));
    QDomElement cell = clearedCell(row, col);
    // An empty text leaves a blank cell that still has its style; SetEmptyText is the way to a
    // cell that holds a text of length zero.
    if (text.isEmpty())
        return;
    // The text is stored in the cell itself, so the workbook's table of shared strings, and the
    // indexes other cells hold into it, need no change.
    cell.setAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
    QDomElement is = newElement(FDoc, FSheetData, QStringLiteral("is"));
    QDomElement t = newElement(FDoc, FSheetData, QStringLiteral("t"));
    // Without this, blanks at the start and end of the text could be dropped when the file is
    // read.
    t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    t.appendChild(FDoc.createTextNode(escapedText(text)));
    is.appendChild(t);
    cell.appendChild(is);
}

// Unlike SetText with an empty string, this gives the cell a type and an empty text element, so it
// counts as text and not as blank.
void TXlsxTemplateSheet::SetEmptyText(int row, int col)
{
    QDomElement cell = clearedCell(row, col);
    cell.setAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
    QDomElement is = newElement(FDoc, FSheetData, QStringLiteral("is"));
    is.appendChild(newElement(FDoc, FSheetData, QStringLiteral("t")));
    cell.appendChild(is);
}

void TXlsxTemplateSheet::SetNumber(int row, int col, double value)
{
    QDomElement cell = clearedCell(row, col);
    QDomElement v = newElement(FDoc, FSheetData, QStringLiteral("v"));
    // The shortest digits that read back as the same double: 0.1 is written as "0.1". A cell
    // without a type attribute is a number.
    v.appendChild(FDoc.createTextNode(QString::number(value, 'g', QLocale::FloatingPointShortest)));
    cell.appendChild(v);
}

void TXlsxTemplateSheet::SetFormattedNumber(int row, int col, double value, const QString &format)
{
    if (format.isEmpty()) {
        SetNumber(row, col, value);
        return;
    }
    QDomElement cell = clearedCell(row, col);
    // Read after clearedCell, which may just have given the cell the text style. numberStyle
    // builds on this style, so font, fill and borders survive the new number format; -1 means
    // there is none to build on.
    const int base = cell.hasAttribute(QStringLiteral("s")) ? cell.attribute(QStringLiteral("s")).toInt() : -1;
    cell.setAttribute(QStringLiteral("s"), FBook.numberStyle(format, base));
    QDomElement v = newElement(FDoc, FSheetData, QStringLiteral("v"));
    v.appendChild(FDoc.createTextNode(QString::number(value, 'g', QLocale::FloatingPointShortest)));
    cell.appendChild(v);
}

QDomElement TXlsxTemplateSheet::colsElement()
{
    load();
    FBook.markChanged(FPart);
    QDomElement cols = child(FDoc.documentElement(), QStringLiteral("cols"));
    if (cols.isNull()) {
        cols = newElement(FDoc, FSheetData, QStringLiteral("cols"));
        // The format wants the column entries before sheetData.
        FDoc.documentElement().insertBefore(cols, FSheetData);
    }
    return cols;
}

// Returns an entry that covers exactly this column, splitting a range or adding an entry as
// needed, so the caller can change it without touching its neighbours. The search counts on the
// entries standing in ascending order.
QDomElement TXlsxTemplateSheet::colElement(int col)
{
    if (col < 0 || col >= XlsxMaxColumns)
        throw EXlsxError(QStringLiteral("シート %1 の %2 列: 列は %3 までです。").arg(FName).arg(col + 1).arg(XlsxMaxColumns));
    QDomElement cols = colsElement();
    const int n = col + 1;
    const QString minName = QStringLiteral("min");
    const QString maxName = QStringLiteral("max");
    for (QDomElement c : children(cols, QStringLiteral("col"))) {
        const int lo = c.attribute(minName).toInt();
        const int hi = c.attribute(maxName).toInt();
        if (n < lo || n > hi) {
            // The first range that starts beyond the column shows that the column lies in a gap.
            // Inserting here keeps the entries in order.
            if (lo > n) {
                QDomElement fresh = newElement(FDoc, cols, QStringLiteral("col"));
                fresh.setAttribute(minName, n);
                fresh.setAttribute(maxName, n);
                fresh.setAttribute(QStringLiteral("width"), DefaultColumnWidth);
                cols.insertBefore(fresh, c);
                return fresh;
            }
            continue;
        }
        if (lo == hi)
            return c;
        // A range of columns is split so that this one can differ from the others.
        if (lo < n) {
            // For a range of 2 to 7 and n = 4, this clone keeps 2 to 3, the clone below takes 5 to
            // 7, and c itself shrinks to 4. The clones carry the range's width and style, so the
            // other columns look as before.
            QDomElement before = c.cloneNode().toElement();
            before.setAttribute(maxName, n - 1);
            cols.insertBefore(before, c);
        }
        if (n < hi) {
            QDomElement rest = c.cloneNode().toElement();
            rest.setAttribute(minName, n + 1);
            cols.insertAfter(rest, c);
        }
        // c is narrowed last, since both clones are made from it while it still has the original
        // range; each of them then needs just one end changed.
        c.setAttribute(minName, n);
        c.setAttribute(maxName, n);
        return c;
    }
    // Reached when there are no entries or all of them end before the column, so the end of the
    // list is its place.
    QDomElement fresh = newElement(FDoc, cols, QStringLiteral("col"));
    fresh.setAttribute(minName, n);
    fresh.setAttribute(maxName, n);
    fresh.setAttribute(QStringLiteral("width"), DefaultColumnWidth);
    cols.appendChild(fresh);
    return fresh;
}

void TXlsxTemplateSheet::SetColumnWidth(int col, double width)
{
    QDomElement c = colElement(col);
    // Stored as new workbooks store it: characters of the default font's digit width
    // (7 pixels) with the cell's padding (5 pixels), in 1/256 steps.
    const double pixels = width < 1 ? std::round(width * 12) : std::round(width * 7) + 5;
    // A width of 10 is 75 pixels, 75 / 7 * 256 is 2742.86, and 2742 / 256 gives 10.7109375. Below
    // 1 the padding shrinks with the width: 0.5 is 6 pixels and gives 0.85546875. Both formulas
    // meet at 12 pixels for a width of 1.
    c.setAttribute(QStringLiteral("width"), std::floor(pixels / 7 * 256) / 256);
    c.setAttribute(QStringLiteral("customWidth"), 1);
}

void TXlsxTemplateSheet::SetColumnText(int col)
{
    QDomElement c = colElement(col);
    c.setAttribute(QStringLiteral("style"), FBook.textStyle());
    // The style on the column reaches only cells that have no element. This note lets clearedCell
    // style the cells written later, so the call has to come before the values are written.
    FTextColumns.insert(col, true);
}

void TXlsxTemplateSheet::SetRowText(int row)
{
    QDomElement r = rowElement(row);
    r.setAttribute(QStringLiteral("s"), FBook.textStyle());
    // A row's style takes effect only with this flag. As with columns, cells written afterwards
    // get the style through FTextRows.
    r.setAttribute(QStringLiteral("customFormat"), 1);
    FTextRows.insert(row, true);
}

QString TXlsxTemplateSheet::Text(int row, int col) const
{
    // Loading on demand changes the sheet's members, though not its content, hence the cast in a
    // const method.
    const_cast<TXlsxTemplateSheet *>(this)->load();
    const auto r = FRows.find(row);
    if (r == FRows.end())
        return {};
    const auto c = r->second.cells.find(col);
    if (c == r->second.cells.end())
        return {};
    const QDomElement cell = c->second;
    const QString type = cell.attribute(QStringLiteral("t"));
    if (type == QLatin1String("inlineStr")) {
        QString text;
        const QDomElement is = child(cell, QStringLiteral("is"));
        // An inline string is either one plain text or a series of formatted runs with a text in
        // each. Other children, such as phonetic readings, add nothing.
        for (QDomElement part = is.firstChildElement(); !part.isNull(); part = part.nextSiblingElement()) {
            if (localName(part) == QLatin1String("t"))
                text += part.text();
            else if (localName(part) == QLatin1String("r"))
                text += child(part, QStringLiteral("t")).text();
        }
        return text;
    }
    const QString value = child(cell, QStringLiteral("v")).text();
    // For this type the value is an index into the workbook's shared strings. For the rest the
    // stored text is returned unformatted: a number as its digits, a formula as its last computed
    // result.
    if (type == QLatin1String("s"))
        return FBook.sharedString(value.toInt());
    return value;
}

// ---------------------------------------------------------------- workbook

TXlsxTemplate::TXlsxTemplate(const QString &fileName)
    : FFileName(fileName)
{
    if (fileName.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        throw EXlsxError(fileName + QStringLiteral(" は .xls 形式のため、テンプレートに使えません。")
                         + QStringLiteral(".xlsx 形式で保存したファイルを指定して下さい。"));
    // Tested separately so that a missing file gets its own message and not the one about an
    // unreadable format.
    if (!QFileInfo::exists(fileName))
        throw EXlsxError(fileName + QStringLiteral(" が存在しません。"));
    const QString unreadable = fileName + QStringLiteral(" は .xlsx 形式のファイルとして読めません。");
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
    if (!zip)
        throw EXlsxError(unreadable);
    // The archive is closed on each way out, including the exceptions below. Discarding is enough
    // because nothing is written to it.
    const auto close = qScopeGuard([zip] { zip_discard(zip); });
    // The sizes come from the archive's directory: a damaged one may claim any size, and
    // each part is held in memory whole.
    constexpr zip_uint64_t kMaxTemplateBytes = zip_uint64_t(512) * 1024 * 1024;
    zip_uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw EXlsxError(unreadable);
        // Compared with what is left rather than with a sum: total stays within the limit, so the
        // subtraction cannot wrap, while total + st.size could for a huge claimed size. With 500
        // MiB read, a part may have at most 12 MiB.
        if (st.size > kMaxTemplateBytes - total)
            throw EXlsxError(unreadable);
        total += st.size;
        const QString name = QString::fromUtf8(st.name);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!file)
            throw EXlsxError(unreadable);
        const zip_int64_t got = zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        // The buffer was not initialised, so a short read must fail here; its remainder would hold
        // arbitrary bytes.
        if (got != zip_int64_t(st.size))
            throw EXlsxError(unreadable);
        // FOrder keeps the sequence of the entries, which SaveAs follows when it writes; FData
        // holds their bytes by name.
        FOrder << name;
        FData.insert(name, data);
    }
    if (!FData.contains(QStringLiteral("[Content_Types].xml")) || !FData.contains(QStringLiteral("_rels/.rels")))
        throw EXlsxError(unreadable);
    // The workbook's place is not fixed by the format: the package's own relationships name it.
    // Its folder is then the base for the targets of sheets, styles and shared strings.
    FWorkbookPart = relTarget(part(QStringLiteral("_rels/.rels")), QString(), QStringLiteral("/officeDocument"));
    if (FWorkbookPart.isEmpty() || !FData.contains(FWorkbookPart))
        throw EXlsxError(unreadable);
    FRelsPart = relsOf(FWorkbookPart);
    const QDomDocument &rels = part(FRelsPart);
    const QDomDocument &workbook = part(FWorkbookPart);
    const QDomElement sheets = child(workbook.documentElement(), QStringLiteral("sheets"));
    // The workbook lists sheets by name and relationship id, and the relationships turn the id
    // into a part. FSheets keeps this tab order, which the activeTab index refers to. The sheets'
    // own XML is not parsed yet.
    for (const QDomElement &s : children(sheets, QStringLiteral("sheet"))) {
        const QString id = relId(s, workbook.documentElement());
        QString target;
        for (const QDomElement &r : children(rels.documentElement(), QStringLiteral("Relationship")))
            if (r.attribute(QStringLiteral("Id")) == id)
                target = resolveTarget(dirOf(FWorkbookPart), r.attribute(QStringLiteral("Target")));
        if (target.isEmpty() || !FData.contains(target))
            throw EXlsxError(unreadable);
        FSheets << std::shared_ptr<TXlsxTemplateSheet>(
            new TXlsxTemplateSheet(*this, s.attribute(QStringLiteral("name")), target));
    }
    // ActiveSheet falls back on the first sheet, so a workbook has to have at least one.
    if (FSheets.isEmpty())
        throw EXlsxError(unreadable);
}

TXlsxTemplate::~TXlsxTemplate() = default;

// Parses a part at the first request and keeps the tree, so later calls see earlier edits. An edit
// reaches the saved file only if the part is also marked as changed; otherwise SaveAs writes the
// bytes in FData.
QDomDocument &TXlsxTemplate::part(const QString &name)
{
    auto found = FParts.find(name);
    if (found != FParts.end())
        return *found;
    QDomDocument doc;
    // Namespace processing stays off, so prefixes and xmlns attributes remain visible as plain
    // names, which localName and relPrefix rely on. An unknown part name gives empty data, which
    // does not parse, and so ends in the exception.
    const auto parsed = doc.setContent(FData.value(name), false);
    if (!parsed)
        throw EXlsxError(FFileName + QStringLiteral(" の ") + name + QStringLiteral(" を読めません。"));
    return *FParts.insert(name, doc);
}

QStringList TXlsxTemplate::SheetNames() const
{
    QStringList names;
    for (const auto &s : FSheets)
        names << s->Name();
    return names;
}

TXlsxTemplateSheet *TXlsxTemplate::Sheet(const QString &name)
{
    // Upper and lower case count as equal, because a workbook cannot hold two sheets whose names
    // differ in case alone.
    for (const auto &s : FSheets)
        if (s->Name().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

TXlsxTemplateSheet &TXlsxTemplate::ActiveSheet()
{
    const QDomElement views = child(part(FWorkbookPart).documentElement(), QStringLiteral("bookViews"));
    // A missing view or attribute reads as 0, the first sheet.
    const int active = child(views, QStringLiteral("workbookView")).attribute(QStringLiteral("activeTab")).toInt();
    // An index outside the list also gives the first sheet.
    return *FSheets.value(active, FSheets.constFirst());
}

TXlsxTemplateSheet &TXlsxTemplate::AddSheet(const QString &name)
{
    return addSheetPart(name, EmptySheet);
}

TXlsxTemplateSheet &TXlsxTemplate::CopySheet(TXlsxTemplateSheet &source, const QString &name)
{
    // The copy is taken from the live tree, so changes made to the source and not yet saved are in
    // it.
    source.load();
    QDomDocument copy = source.FDoc.cloneNode(true).toDocument();
    QDomElement root = copy.documentElement();
    // What the sheet links through its own relationships stays with the original.
    for (const char *linked : {"drawing", "legacyDrawing", "legacyDrawingHF", "picture", "oleObjects", "controls",
                               "tableParts"})
        for (const QDomElement &e : children(root, QLatin1String(linked)))
            root.removeChild(e);
    // A link that needs a relationship is dropped, as the new part gets no relationships of its
    // own. Links to a place within the workbook have no id and stay.
    for (QDomElement hyperlink : children(child(root, QStringLiteral("hyperlinks")), QStringLiteral("hyperlink")))
        if (!relId(hyperlink, root).isEmpty())
            hyperlink.parentNode().removeChild(hyperlink);
    // The copy is not selected together with the sheet it came from.
    for (QDomElement view : children(child(root, QStringLiteral("sheetViews")), QStringLiteral("sheetView")))
        view.removeAttribute(QStringLiteral("tabSelected"));
    // An indent of -1 adds no whitespace to the XML.
    return addSheetPart(name, copy.toByteArray(-1));
}

// A new sheet must be known in three places besides its own part: the workbook's relationships,
// the content types and the workbook's sheet list. Each of these parts is marked as changed here.
TXlsxTemplateSheet &TXlsxTemplate::addSheetPart(const QString &name, const QByteArray &xml)
{
    const QString sheetName = XlsxSheetName(name, QStringLiteral("Sheet%1").arg(FSheets.size() + 1));
    // Tested before anything is added, so a name clash leaves the workbook as it was.
    if (Sheet(sheetName))
        throw EXlsxError(QStringLiteral("シート名 ") + sheetName + QStringLiteral(" はすでに使われています。"));
    const QString dir = dirOf(FWorkbookPart);
    int k = FSheets.size() + 1;
    const auto partName = [&](int n) {
        return (dir.isEmpty() ? QString() : dir + u'/') + QStringLiteral("worksheets/sheet%1.xml").arg(n);
    };
    // The number in a part name is independent of the tab order and may be taken: with three
    // sheets the search starts at sheet4.xml and moves on until a name is free.
    while (FData.contains(partName(k)))
        ++k;
    const QString sheetPart = partName(k);
    FOrder << sheetPart;
    FData.insert(sheetPart, xml);

    QDomDocument &rels = part(FRelsPart);
    QDomElement relsRoot = rels.documentElement();
    int id = 1;
    // The identifiers in use, read once: a workbook of many sheets would otherwise be
    // searched once per candidate.
    QSet<QString> taken;
    for (const QDomElement &r : children(relsRoot, QStringLiteral("Relationship")))
        taken.insert(r.attribute(QStringLiteral("Id")));
    while (taken.contains(QStringLiteral("rId%1").arg(id)))
        ++id;
    QDomElement rel = newElement(rels, relsRoot, QStringLiteral("Relationship"));
    rel.setAttribute(QStringLiteral("Id"), QStringLiteral("rId%1").arg(id));
    rel.setAttribute(QStringLiteral("Type"), WorksheetType);
    // Relative to the workbook's folder, which resolveTarget would put in front again; k is the
    // number found for the part name above.
    rel.setAttribute(QStringLiteral("Target"), QStringLiteral("worksheets/sheet%1.xml").arg(k));
    relsRoot.appendChild(rel);
    markChanged(FRelsPart);

    QDomDocument &types = part(QStringLiteral("[Content_Types].xml"));
    QDomElement typesRoot = types.documentElement();
    QDomElement override = newElement(types, typesRoot, QStringLiteral("Override"));
    // Part names in the content types begin with a slash, unlike the archive's entry names.
    override.setAttribute(QStringLiteral("PartName"), u'/' + sheetPart);
    override.setAttribute(QStringLiteral("ContentType"), WorksheetContent);
    typesRoot.appendChild(override);
    markChanged(QStringLiteral("[Content_Types].xml"));

    QDomDocument &workbook = part(FWorkbookPart);
    QDomElement sheets = child(workbook.documentElement(), QStringLiteral("sheets"));
    // Sheet numbers are unsigned 32-bit in the format; the highest must still take one more.
    qint64 sheetId = 0;
    // A missing or unreadable number counts as 0. With the numbers 1, 2 and 7 in use the new sheet
    // gets 8.
    for (const QDomElement &s : children(sheets, QStringLiteral("sheet")))
        sheetId = std::max<qint64>(sheetId, s.attribute(QStringLiteral("sheetId")).toUInt());
    QDomElement entry = newElement(workbook, sheets, QStringLiteral("sheet"));
    entry.setAttribute(QStringLiteral("name"), sheetName);
    entry.setAttribute(QStringLiteral("sheetId"), sheetId + 1);
    setRelId(entry, workbook.documentElement(), QStringLiteral("rId%1").arg(id));
    sheets.appendChild(entry);
    markChanged(FWorkbookPart);

    FSheets << std::shared_ptr<TXlsxTemplateSheet>(new TXlsxTemplateSheet(*this, sheetName, sheetPart));
    return *FSheets.last();
}

void TXlsxTemplate::RenameSheet(TXlsxTemplateSheet &sheet, const QString &name)
{
    const QString sheetName = XlsxSheetName(name, sheet.FName);
    if (sheetName == sheet.FName)
        return;
    // The sheet itself may be the one found, which allows a change of case alone, such as "data"
    // to "Data".
    if (TXlsxTemplateSheet *other = Sheet(sheetName); other && other != &sheet)
        throw EXlsxError(QStringLiteral("シート名 ") + sheetName + QStringLiteral(" はすでに使われています。"));
    QDomDocument &workbook = part(FWorkbookPart);
    // The entry is found by the old name, so FName must not change until this loop is done.
    for (QDomElement s : children(child(workbook.documentElement(), QStringLiteral("sheets")), QStringLiteral("sheet")))
        if (s.attribute(QStringLiteral("name")) == sheet.FName)
            s.setAttribute(QStringLiteral("name"), sheetName);
    markChanged(FWorkbookPart);
    sheet.FName = sheetName;
}

void TXlsxTemplate::Activate(TXlsxTemplateSheet &sheet)
{
    int index = 0;
    while (index < FSheets.size() && FSheets[index].get() != &sheet)
        ++index;
    QDomDocument &workbook = part(FWorkbookPart);
    QDomElement root = workbook.documentElement();
    QDomElement views = child(root, QStringLiteral("bookViews"));
    if (views.isNull()) {
        views = newElement(workbook, root, QStringLiteral("bookViews"));
        // The format wants the views before the sheet list.
        root.insertBefore(views, child(root, QStringLiteral("sheets")));
    }
    QDomElement view = child(views, QStringLiteral("workbookView"));
    if (view.isNull()) {
        view = newElement(workbook, views, QStringLiteral("workbookView"));
        views.appendChild(view);
    }
    view.setAttribute(QStringLiteral("activeTab"), index);
    // firstSheet is the leftmost tab shown. If it stood to the right of the active one, that tab
    // would be scrolled out of sight.
    if (view.attribute(QStringLiteral("firstSheet")).toInt() > index)
        view.setAttribute(QStringLiteral("firstSheet"), index);
    markChanged(FWorkbookPart);
    // Only the active sheet may show as selected, or the workbook opens with a group.
    for (const auto &s : FSheets) {
        // A sheet put away that is not selected stays put away.
        if (!s->FLoaded && s.get() != &sheet && !FData.value(s->FPart).contains("tabSelected"))
            continue;
        // Loads the chosen sheet even if it was put away, and any other whose raw bytes mention
        // the attribute. The remaining unloaded sheets are not parsed, which spares time and
        // memory in a large workbook.
        s->load();
        const QDomElement sheetViews = child(s->FDoc.documentElement(), QStringLiteral("sheetViews"));
        for (QDomElement v : children(sheetViews, QStringLiteral("sheetView"))) {
            if (s.get() == &sheet)
                v.setAttribute(QStringLiteral("tabSelected"), 1);
            else
                v.removeAttribute(QStringLiteral("tabSelected"));
            markChanged(s->FPart);
        }
    }
}

// Frees the parsed tree of a sheet that is done with for now. Its XML goes back into FData, and
// the next use loads it from there. The rows and columns noted as text are kept, so that
// formatting goes on working afterwards.
void TXlsxTemplate::Store(TXlsxTemplateSheet &sheet)
{
    if (!sheet.FLoaded)
        return;
    if (FChanged.value(sheet.FPart)) {
        // As SaveAs would leave it: the used range is optional and would be stale.
        QDomElement root = sheet.FDoc.documentElement();
        const QDomElement dimension = child(root, QStringLiteral("dimension"));
        if (!dimension.isNull())
            root.removeChild(dimension);
        // FChanged stays set. SaveAs then finds the part changed but without a tree in FParts, and
        // writes these bytes.
        FData.insert(sheet.FPart, sheet.FDoc.toByteArray(-1));
    }
    // The book's entry, FDoc, FSheetData and the elements in FRows all hold on to the same tree,
    // so its memory is freed only when each of them has let go.
    FParts.remove(sheet.FPart);
    sheet.FDoc = QDomDocument();
    sheet.FSheetData = QDomElement();
    sheet.FRows.clear();
    sheet.FLoaded = false;
}

QDomDocument &TXlsxTemplate::styles()
{
    const QString stylesPart = relTarget(part(FRelsPart), dirOf(FWorkbookPart), QStringLiteral("/styles"));
    if (stylesPart.isEmpty() || !FData.contains(stylesPart))
        throw EXlsxError(FFileName + QStringLiteral(" に書式の定義がありません。"));
    // Marked at once, because the callers ask for the styles in order to add to them.
    markChanged(stylesPart);
    return part(stylesPart);
}

// Returns the index of a cell style with this number format, otherwise like style base, or plain
// if base is no existing index. The result is kept by format and base, so many cells written alike
// share one style.
int TXlsxTemplate::numberStyle(const QString &format, int base)
{
    const auto key = std::pair(format, base);
    if (const auto found = FNumberStyles.constFind(key); found != FNumberStyles.constEnd())
        return *found;
    QDomDocument &doc = styles();
    QDomElement root = doc.documentElement();
    QDomElement xfs = child(root, QStringLiteral("cellXfs"));
    if (xfs.isNull())
        throw EXlsxError(FFileName + QStringLiteral(" に書式の定義がありません。"));
    // The format's own id: the first free one of the user range (from 164).
    QDomElement numFmts = child(root, QStringLiteral("numFmts"));
    if (numFmts.isNull()) {
        numFmts = newElement(doc, xfs, QStringLiteral("numFmts"));
        root.insertBefore(numFmts, root.firstChildElement());
    }
    // 0 stands for "not found". With the ids 164 and 165 in use nextId ends at 166; a format code
    // that is already listed is used again under its own id.
    int id = 0;
    int nextId = 164;
    for (const QDomElement &f : children(numFmts, QStringLiteral("numFmt"))) {
        const int existing = f.attribute(QStringLiteral("numFmtId")).toInt();
        if (f.attribute(QStringLiteral("formatCode")) == format)
            id = existing;
        nextId = qMax(nextId, existing + 1);
    }
    if (id == 0) {
        id = nextId;
        QDomElement f = newElement(doc, xfs, QStringLiteral("numFmt"));
        f.setAttribute(QStringLiteral("numFmtId"), id);
        f.setAttribute(QStringLiteral("formatCode"), format);
        numFmts.appendChild(f);
        numFmts.setAttribute(QStringLiteral("count"), children(numFmts, QStringLiteral("numFmt")).size());
    }
    // A cell refers to a style by its position in this list, so new ones go at the end and
    // existing indexes stay valid. With 5 styles present, the new one has index 5 and the count
    // becomes 6.
    const QList<QDomElement> existing = children(xfs, QStringLiteral("xf"));
    QDomElement xf = base >= 0 && base < existing.size() ? existing[base].cloneNode().toElement()
                                                         : newElement(doc, xfs, QStringLiteral("xf"));
    if (!xf.hasAttribute(QStringLiteral("fontId"))) {
        for (const char *name : {"fontId", "fillId", "borderId", "xfId"})
            xf.setAttribute(QLatin1String(name), 0);
    }
    xf.setAttribute(QStringLiteral("numFmtId"), id);
    xf.setAttribute(QStringLiteral("applyNumberFormat"), 1);
    xfs.appendChild(xf);
    xfs.setAttribute(QStringLiteral("count"), existing.size() + 1);
    FNumberStyles.insert(key, int(existing.size()));
    return int(existing.size());
}

// Adds the text style at the first call and returns the same index from then on. The format is
// built in, so no entry in numFmts is needed.
int TXlsxTemplate::textStyle()
{
    if (FTextStyle >= 0)
        return FTextStyle;
    QDomDocument &styles = this->styles();
    QDomElement root = styles.documentElement();
    QDomElement xfs = child(root, QStringLiteral("cellXfs"));
    if (xfs.isNull())
        throw EXlsxError(FFileName + QStringLiteral(" に書式の定義がありません。"));
    const QList<QDomElement> existing = children(xfs, QStringLiteral("xf"));
    QDomElement xf = newElement(styles, xfs, QStringLiteral("xf"));
    xf.setAttribute(QStringLiteral("numFmtId"), TextNumFmt);
    xf.setAttribute(QStringLiteral("fontId"), 0);
    xf.setAttribute(QStringLiteral("fillId"), 0);
    xf.setAttribute(QStringLiteral("borderId"), 0);
    xf.setAttribute(QStringLiteral("xfId"), 0);
    xf.setAttribute(QStringLiteral("applyNumberFormat"), 1);
    xfs.appendChild(xf);
    xfs.setAttribute(QStringLiteral("count"), existing.size() + 1);
    FTextStyle = int(existing.size());
    return FTextStyle;
}

// The table is read once, at the first request. Entries are added in file order, even empty ones,
// because cells refer to them by position.
QString TXlsxTemplate::sharedString(int index)
{
    if (!FSharedLoaded) {
        FSharedLoaded = true;
        const QString sharedPart = relTarget(part(FRelsPart), dirOf(FWorkbookPart), QStringLiteral("/sharedStrings"));
        if (!sharedPart.isEmpty() && FData.contains(sharedPart)) {
            const QDomDocument &doc = part(sharedPart);
            for (const QDomElement &si : children(doc.documentElement(), QStringLiteral("si"))) {
                // Runs of rich text count; phonetic readings do not.
                QString text;
                // An entry has either a text of its own or runs; taking both in turn covers the
                // two forms.
                const QDomElement t = child(si, QStringLiteral("t"));
                if (!t.isNull())
                    text = t.text();
                for (const QDomElement &run : children(si, QStringLiteral("r")))
                    text += child(run, QStringLiteral("t")).text();
                FSharedStrings << text;
            }
        }
    }
    // An index outside the table, or a workbook without one, gives an empty string.
    return FSharedStrings.value(index);
}

void TXlsxTemplate::SaveAs(const QString &fileName)
{
    bool sheetChanged = false;
    for (const auto &s : FSheets)
        if (FChanged.value(s->FPart)) {
            sheetChanged = true;
            if (!s->FLoaded)
                continue; // put away by Store, which has done this
            // The used range is optional and would be stale.
            QDomElement root = s->FDoc.documentElement();
            const QDomElement dimension = child(root, QStringLiteral("dimension"));
            if (!dimension.isNull())
                root.removeChild(dimension);
        }
    if (sheetChanged) {
        // The calculation chain lists formula cells; values written over them would make
        // it wrong, so it goes and the workbook computes anew when opened.
        QDomDocument &rels = part(FRelsPart);
        for (QDomElement r : children(rels.documentElement(), QStringLiteral("Relationship")))
            if (r.attribute(QStringLiteral("Type")).endsWith(QLatin1String("/calcChain"))) {
                // The chain has to go from the archive, the relationships and the content types
                // alike; a mention left behind would point to a part that is not there.
                const QString chain = resolveTarget(dirOf(FWorkbookPart), r.attribute(QStringLiteral("Target")));
                FOrder.removeAll(chain);
                FData.remove(chain);
                rels.documentElement().removeChild(r);
                markChanged(FRelsPart);
                QDomDocument &types = part(QStringLiteral("[Content_Types].xml"));
                for (QDomElement o : children(types.documentElement(), QStringLiteral("Override")))
                    if (o.attribute(QStringLiteral("PartName")) == u'/' + chain)
                        types.documentElement().removeChild(o);
                markChanged(QStringLiteral("[Content_Types].xml"));
            }
        QDomElement calc = child(part(FWorkbookPart).documentElement(), QStringLiteral("calcPr"));
        if (!calc.isNull()) {
            // The results stored with formulas may rest on values that have since been replaced,
            // so they are computed again on opening.
            calc.setAttribute(QStringLiteral("fullCalcOnLoad"), 1);
            markChanged(FWorkbookPart);
        }
    }

    TXlsxSaveFile target(fileName);
    int error = 0;
    // Writing goes to a temporary name, and ZIP_TRUNCATE starts from an empty archive even if a
    // file of that name exists.
    zip_t *zip = zip_open(QFile::encodeName(target.TempName()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw EXlsxError(target.FileName() + QStringLiteral(" に書き込めません。"));
    // The archive reads the buffers only when it is closed.
    QList<QByteArray> contents;
    for (const QString &name : std::as_const(FOrder)) {
        // A changed part is written from its tree if it has one. Otherwise the bytes in FData go
        // out: those read from the template, those of a new sheet, or those left by Store.
        QByteArray data = FChanged.value(name) && FParts.contains(name) ? FParts[name].toByteArray(-1)
                                                                        : FData.value(name);
        // The list keeps the bytes alive until zip_close. As it grows the QByteArray objects may
        // move, but the data they point to does not, so the pointers given to the archive stay
        // good.
        contents << data;
        zip_source_t *source = zip_source_buffer(zip, contents.last().constData(), zip_uint64_t(data.size()), 0);
        if (!source || zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // The archive takes over a source only when adding it succeeds; after a failure it is
            // still ours to free.
            if (source)
                zip_source_free(source);
            // Copied before zip_discard, because the message belongs to the archive and goes with
            // it.
            const QString message = QString::fromUtf8(zip_strerror(zip));
            zip_discard(zip);
            throw EXlsxError(target.FileName() + QStringLiteral(" を保存できません: ") + message);
        }
    }
    // The real writing happens here, so errors such as a full disk show up at this point. After a
    // failed close the archive is still open and has to be discarded.
    if (zip_close(zip) != 0) {
        const QString message = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        throw EXlsxError(target.FileName() + QStringLiteral(" を保存できません: ") + message);
    }
    // Reached only when the archive has been written completely.
    target.Commit();
}
