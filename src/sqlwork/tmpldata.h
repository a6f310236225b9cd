// The SQL reference templates as their files hold them: groups and entries, entries
// that pull in other entries by name, the versions a folder offers, and the outline the
// reference window shows for a find text. Plain values, so tests need no window.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A template file line starts a group ("%%%" title), starts an entry ("【 " name " 】")
// or belongs to the body of the entry above it.
enum class TTemplateLineKind { Body, Group, Entry };

// The kind of a line; Name (when given) receives a group's title or an entry's name.
TTemplateLineKind TemplateLineKind(const QString &Line, QString *Name = nullptr);

// The names a body line includes, in order: each "<" starts a name that ends before the
// next ">"; a "<" without a ">" after it gives an empty name.
QStringList TemplateIncludes(const QString &Line);

struct TTemplateEntry {
    QString Name;
    int Line = 0;   // the entry's header line in the file
};

// One loaded template file: its lines and the index of its entries in file order.
class TTemplateData {
public:
    void SetLines(const QStringList &Lines);
    // A byte-order mark decides the encoding; without one, UTF-8 when the bytes are valid
    // UTF-8, else the ANSI code page. Throws EFileError and then keeps what was loaded.
    void LoadFromFile(const QString &FileName);

    const QStringList &Lines() const { return FTplData; }
    const QList<TTemplateEntry> &Index() const { return FIndex; }
    // The first entry of that name, compared without regard to case; -1 when there is
    // none. An empty name names no entry.
    int IndexOf(const QString &Name) const;
    // The body lines of an entry: up to the next group or entry line or the file's end.
    QStringList Body(int Entry) const;
    // The entry, then depth first every entry its body includes, each entry once:
    // includes of unknown names and cycles are harmless.
    QList<int> Collect(int Entry) const;
    // Every collected entry's header line and body lines, in collection order.
    QStringList ShownLines(int Entry) const;

private:
    void collect(int Entry, QList<int> &Done) const;

    QStringList FTplData;
    QList<TTemplateEntry> FIndex;
};

// A node of the reference tree: a group (Entry -1) or an entry (its index in Index()).
struct TTemplateNode {
    QString Text;
    int Entry = -1;
    QList<TTemplateNode> Children;
};

// The groups with their entries in file order (entries before the first group stand at
// the top level). With a find text that is not empty once trimmed, only the entries
// whose shown text holds it (case-sensitive) remain; groups stay, even when empty.
QList<TTemplateNode> TemplateOutline(const TTemplateData &Data, const QString &FindText);

// The nodes of an outline in the order the tree shows them, children after their group.
QList<const TTemplateNode *> TemplateNodesInOrder(const QList<TTemplateNode> &Outline);

// The position in TemplateNodesInOrder of the first node whose text holds the find text
// as typed (case-sensitive); -1 when none does or the find text is empty.
int TemplateFirstMatch(const QList<TTemplateNode> &Outline, const QString &FindText);

// The find text a selected word opens the window with: upper case, trimmed.
QString TemplateFindText(const QString &SelectWord);

struct TTemplateVersion {
    QString Name;       // the file name without ".tpl", in upper case
    QString FileName;   // the file's full path
};

// One version per "*.tpl" file of Folder, sorted by name (digit runs as numbers, so a
// version 9 comes before a version 15).
QList<TTemplateVersion> TemplateVersions(const QString &Folder);
