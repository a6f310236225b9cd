// Template files read into groups and entries, include resolution and the find filter.
#include "sqlwork/tmpldata.h"

#include "core/ktfiles.h"
#include "core/ktsub.h"
#include "platform/regstore.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString GroupMark = QStringLiteral("%%%");
// The blank is part of the mark, so a line such as "【abc】" without it counts as body text.
const QString EntryOpen = QStringLiteral("【 ");
const QString EntryClose = QStringLiteral(" 】");

// Out receives pointers into Nodes itself, so they hold only while that outline lives and its
// lists stay unchanged.
void appendInOrder(const QList<TTemplateNode> &Nodes, QList<const TTemplateNode *> &Out)
{
    for (const TTemplateNode &node : Nodes) {
        Out.append(&node);
        appendInOrder(node.Children, Out);
    }
}

} // namespace

TTemplateLineKind TemplateLineKind(const QString &Line, QString *Name)
{
    // Marks count only at the very start of a line; a leading blank turns a group or entry line
    // into body.
    if (Line.startsWith(GroupMark)) {
        if (Name)
            *Name = Line.mid(GroupMark.size());
        return TTemplateLineKind::Group;
    }
    if (Line.startsWith(EntryOpen)) {
        // The closing mark may share its blank with the opening one ("【 】").
        const qsizetype close = Line.indexOf(EntryClose, 1);
        if (close >= 0) {
            // For "【 】" the close is found at 1, before the name's start at 2, so the length would
            // be -1, which mid takes as "to the end" and would return "】". Clamped to 0, the name
            // is empty.
            if (Name)
                *Name = Line.mid(EntryOpen.size(), std::max<qsizetype>(0, close - EntryOpen.size()));
            return TTemplateLineKind::Entry;
        }
    }
    return TTemplateLineKind::Body;
}

QStringList TemplateIncludes(const QString &Line)
{
    QStringList names;
    qsizetype open = Line.indexOf(u'<');
    while (open >= 0) {
        const qsizetype close = Line.indexOf(u'>', open + 1);
        names.append(close < 0 ? QString() : Line.mid(open + 1, close - open - 1));
        // The search resumes just after the "<", not after its ">", so "<a<b>" yields "a<b" and
        // then "b".
        open = Line.indexOf(u'<', open + 1);
    }
    return names;
}

void TTemplateData::SetLines(const QStringList &Lines)
{
    FTplData = Lines;
    // Entry numbers are positions in this list and Line points into FTplData, so both are replaced
    // together.
    FIndex.clear();
    for (int i = 0; i < FTplData.size(); ++i) {
        QString name;
        if (TemplateLineKind(FTplData.at(i), &name) == TTemplateLineKind::Entry)
            FIndex.append({name, i});
    }
}

void TTemplateData::LoadFromFile(const QString &FileName)
{
    // Without a mark a file that is valid UTF-8 is read so, as a text editor here writes
    // it; anything else in the ANSI code page.
    SetLines(LoadLinesFromFile(FileName, TTextEncoding::UTF8));
}

int TTemplateData::IndexOf(const QString &Name) const
{
    // A header "【 】" has an empty name, and "<>" or an unclosed "<" in a body yields one too;
    // without this test they would match each other.
    if (Name.isEmpty())
        return -1;
    for (int i = 0; i < FIndex.size(); ++i)
        if (FIndex.at(i).Name.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList TTemplateData::Body(int Entry) const
{
    QStringList body;
    if (Entry < 0 || Entry >= FIndex.size())
        return body;
    for (int i = FIndex.at(Entry).Line + 1; i < FTplData.size(); ++i) {
        if (TemplateLineKind(FTplData.at(i)) != TTemplateLineKind::Body)
            break;
        body.append(FTplData.at(i));
    }
    return body;
}

QList<int> TTemplateData::Collect(int Entry) const
{
    QList<int> done;
    if (Entry >= 0 && Entry < FIndex.size())
        collect(Entry, done);
    return done;
}

void TTemplateData::collect(int Entry, QList<int> &Done) const
{
    // Entered before its includes are followed, so an entry that leads back to itself finds itself
    // in Done and the recursion ends.
    Done.append(Entry);
    for (const QString &line : Body(Entry)) {
        for (const QString &name : TemplateIncludes(line)) {
            const int included = IndexOf(name);
            // If A includes B and C, and B includes C, the result is A, B, C: C is taken under B
            // and skipped later.
            if (included >= 0 && !Done.contains(included))
                collect(included, Done);
        }
    }
}

QStringList TTemplateData::ShownLines(int Entry) const
{
    QStringList lines;
    for (int entry : Collect(Entry)) {
        lines.append(FTplData.at(FIndex.at(entry).Line));
        lines.append(Body(entry));
    }
    return lines;
}

QList<TTemplateNode> TemplateOutline(const TTemplateData &Data, const QString &FindText)
{
    QList<TTemplateNode> outline;
    // Kept as an index because appending to outline may move its nodes.
    qsizetype group = -1;
    // Counts entry lines in the same order as SetLines, so each number matches its position in
    // Index().
    int entry = 0;
    for (const QString &line : Data.Lines()) {
        QString name;
        switch (TemplateLineKind(line, &name)) {
        case TTemplateLineKind::Group:
            group = outline.size();
            outline.append({name, -1, {}});
            break;
        case TTemplateLineKind::Entry:
            (group >= 0 ? outline[group].Children : outline).append({name, entry++, {}});
            break;
        case TTemplateLineKind::Body:
            break;
        }
    }
    const QString find = TrimText(FindText);
    if (find.isEmpty())
        return outline;
    // Included entries count too: an entry stays when only a text it pulls in holds the find text.
    // Groups have Entry -1 and are never hidden.
    const auto hidden = [&Data, &find](const TTemplateNode &node) {
        return node.Entry >= 0 && !Data.ShownLines(node.Entry).join(u'\n').contains(find);
    };
    // Removal comes after numbering, so the remaining nodes keep their valid entry numbers.
    outline.removeIf(hidden);
    for (TTemplateNode &node : outline)
        node.Children.removeIf(hidden);
    return outline;
}

QList<const TTemplateNode *> TemplateNodesInOrder(const QList<TTemplateNode> &Outline)
{
    QList<const TTemplateNode *> nodes;
    appendInOrder(Outline, nodes);
    return nodes;
}

int TemplateFirstMatch(const QList<TTemplateNode> &Outline, const QString &FindText)
{
    if (FindText.isEmpty())
        return -1;
    const QList<const TTemplateNode *> nodes = TemplateNodesInOrder(Outline);
    // Only titles and names are searched, so an entry kept by TemplateOutline for its body text
    // may still give -1 here.
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes.at(i)->Text.contains(FindText))
            return i;
    return -1;
}

QString TemplateFindText(const QString &SelectWord)
{
    return TrimText(SelectWord.toUpper());
}

QList<TTemplateVersion> TemplateVersions(const QString &Folder)
{
    QList<TTemplateVersion> versions;
    const QFileInfoList files =
        QDir(Folder).entryInfoList({QStringLiteral("*.tpl")}, QDir::Files | QDir::NoDotAndDotDot);
    // Only the last suffix is cut: "v9.2.tpl" becomes "V9.2".
    for (const QFileInfo &info : files)
        versions.append({info.completeBaseName().toUpper(), info.absoluteFilePath()});
    std::sort(versions.begin(), versions.end(), [](const TTemplateVersion &a, const TTemplateVersion &b) {
        const int names = NaturalCompare(a.Name, b.Name);
        // Names equal after upper-casing are ordered by full path, which keeps the result
        // independent of the listing order.
        return names != 0 ? names < 0 : NaturalCompare(a.FileName, b.FileName) < 0;
    });
    return versions;
}
