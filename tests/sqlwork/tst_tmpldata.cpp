// Template files without a window: line kinds, include names, the depth-first collection
// of included entries (cycles, unknown names, "<>"), the find filter and first match, the
// versions of a folder, the file encodings, and the template files shipped with the program.
#include "sqlwork/tmpldata.h"

#include "core/ktfiles.h"
#include "platform/folders.h"
#include "platform/textcodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The literals hold UTF-8 bytes, so they go through fromUtf8; Latin-1 decoding would break 【 and
// the Japanese names.
QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out << QString::fromUtf8(text);
    return out;
}

// Two groups; A and B include each other; C includes nothing through "<>", an entry
// that exists and one that does not; an entry with an empty name stands at the end.
TTemplateData fixture()
{
    // The entries get the indexes A 0, B 1, C 2, D 3 and 4 for the empty name, and the tests below
    // use these numbers. B asks for <a> in lower case to show that names are found without regard
    // to case. The header's <A> must have no effect, as it stands before the first entry.
    TTemplateData data;
    data.SetLines(lines({
        "header, belongs to no entry <A>",
        "%%%Group one",
        "【 A 】 SELECT",
        "a1 SELECT <B>",
        "【 B 】",
        "b1 <a>",
        "%%%Group two",
        "【 C 】",
        "c1 <> <D> <missing> UPDATE",
        "【 D 】",
        "d1 <C> <B> where",
        "【  】",
        "empty-named entry",
    }));
    return data;
}

TEST(TemplateLines, KindsAndNames)
{
    // The marks include their blanks: "【 " opens and " 】" closes. In "【 】" one blank serves both
    // and the name is empty, while "【A 】" has no opening mark at all. Body lines must leave the
    // name empty.
    const struct {
        const char *Name;
        const char *Line;
        TTemplateLineKind Kind;
        const char *Text;
    } cases[] = {
        {"group title after the marks", "%%%Queries", TTemplateLineKind::Group, "Queries"},
        {"group without title", "%%%", TTemplateLineKind::Group, ""},
        {"group marks win over an entry", "%%%【 A 】", TTemplateLineKind::Group, "【 A 】"},
        {"entry name", "【 SELECT 】", TTemplateLineKind::Entry, "SELECT"},
        {"entry name ends at the first close", "【 a 】 b 】", TTemplateLineKind::Entry, "a"},
        {"entry with blanks in its name", "【 CREATE TABLE 】", TTemplateLineKind::Entry, "CREATE TABLE"},
        {"entry with an empty name", "【  】", TTemplateLineKind::Entry, ""},
        {"open and close share the blank", "【 】", TTemplateLineKind::Entry, ""},
        {"entry without a close is body", "【 open", TTemplateLineKind::Body, ""},
        {"bracket without its blank is body", "【A 】", TTemplateLineKind::Body, ""},
        {"indented entry is body", " 【 A 】", TTemplateLineKind::Body, ""},
        {"two marks are body", "%% x", TTemplateLineKind::Body, ""},
        {"plain text", "SELECT 1;", TTemplateLineKind::Body, ""},
    };
    for (const auto &c : cases) {
        QString name;
        EXPECT_EQ(TemplateLineKind(QString::fromUtf8(c.Line), &name), c.Kind) << c.Name;
        EXPECT_EQ(name, QString::fromUtf8(c.Text)) << c.Name;
    }
}

TEST(TemplateLines, IncludeNames)
{
    // Each "<" starts a name that runs to the next ">", even across another "<". In "<b<c>" the
    // first gives "b<c" and the second gives "c". An open bracket with no close gives an empty
    // name, just as "<>" does, so comparison signs in SQL yield names that match no entry.
    const struct {
        const char *Name;
        const char *Line;
        QStringList Names;
    } cases[] = {
        {"one name", "see <WHERE 句>", {QStringLiteral("WHERE 句")}},
        {"names in turn", "<A> and <B>", {QStringLiteral("A"), QStringLiteral("B")}},
        {"empty brackets", "a <> b", {QString()}},
        {"open without close", "a < b", {QString()}},
        {"a name ends before the next close", "<b<c>", {QStringLiteral("b<c"), QStringLiteral("c")}},
        {"a close before the open is text", "a > b <C>", {QStringLiteral("C")}},
        {"none", "SELECT 1;", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TemplateIncludes(QString::fromUtf8(c.Line)), c.Names) << c.Name;
}

TEST(TemplateData, IndexBodiesAndNames)
{
    const TTemplateData data = fixture();
    ASSERT_EQ(data.Index().size(), 5);
    EXPECT_EQ(data.Index().at(0).Name, QStringLiteral("A"));
    // Line numbers count from 0 over the whole file: the header is 0, the group title 1 and the
    // entry A 2.
    EXPECT_EQ(data.Index().at(0).Line, 2);
    EXPECT_EQ(data.Index().at(4).Name, QString());
    // A body ends at the next entry and at the next group; the header belongs to none.
    EXPECT_EQ(data.Body(0), lines({"a1 SELECT <B>"}));
    // B is the last entry of its group, so its body has to stop before "%%%Group two".
    EXPECT_EQ(data.Body(1), lines({"b1 <a>"}));
    EXPECT_EQ(data.Body(4), lines({"empty-named entry"}));
    // An index outside the list gives an empty body and no failure.
    EXPECT_EQ(data.Body(9), QStringList());
    EXPECT_EQ(data.IndexOf(QStringLiteral("d")), 3);
    EXPECT_EQ(data.IndexOf(QStringLiteral("missing")), -1);
    // Entry 4 does have an empty name, yet a search for one must not find it; otherwise "<>" in a
    // statement would pull that entry in.
    EXPECT_EQ(data.IndexOf(QString()), -1);

    TTemplateData twice;
    twice.SetLines(lines({"【 X 】", "first", "【 x 】", "second <X>"}));
    // Of like-named entries the first wins, so the second can be reached by its index but not by
    // its name.
    EXPECT_EQ(twice.IndexOf(QStringLiteral("X")), 0);
    EXPECT_EQ(twice.ShownLines(1), lines({"【 x 】", "second <X>", "【 X 】", "first"}))
        << "the second of two like-named entries shows itself, then the first by name";
}

TEST(TemplateData, IncludesAreCollectedDepthFirstAndOnce)
{
    const TTemplateData data = fixture();
    // The start entry comes first, and an entry already collected is skipped, which ends the
    // cycles. From C: <> gives nothing, <D> adds 3, D's <C> is already there, D's <B> adds 1, B's
    // <a> adds 0, and <missing> gives nothing, hence {2, 3, 1, 0}.
    const struct {
        const char *Name;
        int Entry;
        QList<int> Collected;
    } cases[] = {
        {"A includes B, B includes A: each once", 0, {0, 1}},
        {"B includes A: B first", 1, {1, 0}},
        {"<> and an unknown name include nothing; D's includes follow D", 2, {2, 3, 1, 0}},
        {"D includes C, then B with its A", 3, {3, 2, 1, 0}},
        {"no such entry", 7, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(data.Collect(c.Entry), c.Collected) << c.Name;
    // The shown text is the header line and body of each collected entry, in the order of Collect.
    EXPECT_EQ(data.ShownLines(0), lines({"【 A 】 SELECT", "a1 SELECT <B>", "【 B 】", "b1 <a>"}));
}

TEST(TemplateData, OutlineAndFindFilter)
{
    const TTemplateData data = fixture();
    // Flattens the tree into one list of strings: "+" marks a group, whose Entry is negative, and
    // "-" an entry.
    const auto texts = [](const QList<TTemplateNode> &outline) {
        QStringList out;
        for (const TTemplateNode *node : TemplateNodesInOrder(outline))
            out << (node->Entry < 0 ? QStringLiteral("+") : QStringLiteral("-")) + node->Text;
        return out;
    };
    // The filter searches what an entry would show, included entries too. "SELECT" stands in A
    // alone, but B includes A, D includes B and C includes D, so all four stay and the empty-named
    // one goes. "UPDATE" stands in C, which D includes, while A and B never reach it. That word
    // ends its line, so " UPDATE " could not match without trimming.
    const struct {
        const char *Name;
        const char *Find;
        QStringList Nodes;
    } cases[] = {
        {"no find text: everything", "", {"+Group one", "-A", "-B", "+Group two", "-C", "-D", "-"}},
        {"blanks only count as none", "  ", {"+Group one", "-A", "-B", "+Group two", "-C", "-D", "-"}},
        {"an included entry's text counts; groups stay when empty", "SELECT",
         {"+Group one", "-A", "-B", "+Group two", "-C", "-D"}},
        {"case-sensitive", "select", {"+Group one", "+Group two"}},
        {"trimmed", " UPDATE ", {"+Group one", "+Group two", "-C", "-D"}},
        {"the entry's own header counts", "【  】", {"+Group one", "+Group two", "-"}},
    };
    for (const auto &c : cases) {
        QStringList expected;
        for (const QString &node : c.Nodes)
            expected << node;
        EXPECT_EQ(texts(TemplateOutline(data, QString::fromUtf8(c.Find))), expected) << c.Name;
    }

    // No group has been opened when First is read, so it becomes a top-level node beside G, and
    // Second goes under G.
    TTemplateData loose;
    loose.SetLines(lines({"【 First 】", "x", "%%%G", "【 Second 】"}));
    const QList<TTemplateNode> outline = TemplateOutline(loose, QString());
    ASSERT_EQ(outline.size(), 2) << "an entry before the first group stands at the top";
    EXPECT_EQ(outline.at(0).Text, QStringLiteral("First"));
    EXPECT_EQ(outline.at(1).Children.size(), 1);
}

TEST(TemplateData, FirstMatchingNode)
{
    const TTemplateData data = fixture();
    const QList<TTemplateNode> outline = TemplateOutline(data, QString());
    // Node is a position in display order with groups counted: Group one 0, A 1, B 2, Group two 3,
    // C 4, D 5. -1 means no match. Unlike the filter, this search looks at the node titles and not
    // at the bodies.
    const struct {
        const char *Name;
        const char *Find;
        int Node;
    } cases[] = {
        {"a group counts", "two", 3},
        {"an entry", "D", 5},
        {"case-sensitive", "d", -1},
        {"as typed, not trimmed", " D", -1},
        {"an empty text matches nothing", "", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TemplateFirstMatch(outline, QString::fromUtf8(c.Find)), c.Node) << c.Name;
    // The find text is trimmed of tabs and line ends as well as blanks, and put in upper case.
    EXPECT_EQ(TemplateFindText(QStringLiteral(" \tselect\r\n")), QStringLiteral("SELECT"));
}

TEST(TemplateData, VersionsOfAFolderSortedWithNumbersAsNumbers)
{
    QTemporaryDir dir;
    // The files stay empty, so the list has to come from the names alone. The mixed case checks
    // that neither the extension nor the order depends on it.
    for (const char *name : {"PostgreSQL15.tpl", "PostgreSQL9.tpl", "postgresql14.TPL", "notes.txt", "old.tpl.bak"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder can carry the extension too and must not be taken for a template file.
    QDir(dir.path()).mkdir(QStringLiteral("folder.tpl"));
    const QList<TTemplateVersion> versions = TemplateVersions(dir.path());
    QStringList names, files;
    for (const TTemplateVersion &v : versions) {
        names << v.Name;
        files << QFileInfo(v.FileName).fileName();
    }
    // Plain text order would put 14 and 15 before 9. The name is in upper case without its
    // extension, while FileName keeps the spelling on disk.
    EXPECT_EQ(names, QStringList({"POSTGRESQL9", "POSTGRESQL14", "POSTGRESQL15"}));
    EXPECT_EQ(files, QStringList({"PostgreSQL9.tpl", "postgresql14.TPL", "PostgreSQL15.tpl"}));
    // A folder that does not exist gives an empty list, the same as one without templates.
    EXPECT_TRUE(TemplateVersions(dir.filePath(QStringLiteral("none"))).isEmpty());
}

TEST(TemplateData, FileEncodingByMarkElseTheAnsiCodePage)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("%%%グループ\n【 項目 】\n本文\n");
    // The same text is stored in five ways. Without a mark the bytes are tried as UTF-8 first, and
    // the code page is the fallback: the Japanese text in CP932 is not valid UTF-8, which is how
    // the last case is told from the second.
    const struct {
        const char *Name;
        QByteArray Bytes;
    } cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + EncodeText(text, TTextEncoding::UTF8)},
        {"UTF-8 without a mark", EncodeText(text, TTextEncoding::UTF8)},
        {"UTF-16 LE with its mark", EncodeTextFile(text, TTextEncoding::UTF16LE)},
        {"UTF-16 BE with its mark", EncodeTextFile(text, TTextEncoding::UTF16BE)},
        {"no mark and not UTF-8: CP932", EncodeText(text, TTextEncoding::Ansi)},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("t.tpl"));
        SaveBinaryFile(path, c.Bytes);
        TTemplateData data;
        data.LoadFromFile(path);
        // A mark left in the text would stand before "%%%" and turn the group into a body line.
        // The final line break must not add a fourth, empty line.
        EXPECT_EQ(data.Lines(), lines({"%%%グループ", "【 項目 】", "本文"})) << c.Name;
    }

    TTemplateData kept = fixture();
    // The file has to be read before the old lines are given up, so that an error leaves the five
    // entries in place.
    EXPECT_THROW(kept.LoadFromFile(dir.filePath(QStringLiteral("missing.tpl"))), EFileError);
    EXPECT_EQ(kept.Index().size(), 5) << "a failed load keeps what was there";
}

// The files beside the program (the build copies them beside the tests too): every
// include names an entry of its own file, and the common statements are there.
TEST(TemplateData, ShippedFilesResolveEveryInclude)
{
    const QList<TTemplateVersion> versions = TemplateVersions(ProgramFolder());
    QStringList names;
    for (const TTemplateVersion &v : versions)
        names << v.Name;
    EXPECT_TRUE(names.contains(QStringLiteral("POSTGRESQL14"))) << names.join(u',').toStdString();
    // An assertion, because versions.last() below needs a list that is not empty.
    ASSERT_TRUE(names.contains(QStringLiteral("POSTGRESQL15"))) << names.join(u',').toStdString();
    EXPECT_EQ(names.last(), QStringLiteral("POSTGRESQL15")) << "the newest version opens first";

    for (const TTemplateVersion &v : versions) {
        const QByteArray bytes = LoadBinaryFile(v.FileName);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << v.Name.toStdString() << ": UTF-8 with its mark";
        TTemplateData data;
        data.LoadFromFile(v.FileName);
        // A file that was read wrongly would have few entries or none, and the loop below would
        // then pass without checking anything.
        ASSERT_GT(data.Index().size(), 40) << v.Name.toStdString();
        // Names are compared in upper case because includes ignore case: a second entry with the
        // same name could never be included.
        QSet<QString> seen;
        for (int entry = 0; entry < data.Index().size(); ++entry) {
            const QString name = data.Index().at(entry).Name;
            EXPECT_FALSE(name.isEmpty()) << v.Name.toStdString() << " entry " << entry;
            EXPECT_FALSE(seen.contains(name.toUpper())) << v.Name.toStdString() << ": twice " << name.toStdString();
            seen.insert(name.toUpper());
            // Asks for at least two lines, so an entry with a single line of text fails as well.
            EXPECT_GT(data.Body(entry).size(), 1) << v.Name.toStdString() << ": " << name.toStdString();
            for (const QString &line : data.Body(entry))
                for (const QString &include : TemplateIncludes(line))
                    EXPECT_TRUE(include.isEmpty() || data.IndexOf(include) >= 0)
                        << v.Name.toStdString() << ": " << name.toStdString() << " includes <"
                        << include.toStdString() << ">, which is no entry";
        }
    }

    TTemplateData pg15;
    // The list is sorted by version, so the last file is the newest one, expected above to be
    // version 15.
    pg15.LoadFromFile(versions.last().FileName);
    for (const char *statement :
         {"SELECT", "WHERE 句", "INSERT", "UPDATE", "DELETE", "MERGE", "COPY", "CREATE TABLE", "ALTER TABLE",
          "DROP TABLE", "CREATE INDEX", "CREATE VIEW", "CREATE MATERIALIZED VIEW", "CREATE SEQUENCE",
          "CREATE FUNCTION", "CREATE PROCEDURE", "CREATE TRIGGER", "CREATE SCHEMA", "CREATE ROLE", "GRANT",
          "REVOKE", "EXPLAIN", "VACUUM", "ANALYZE", "BEGIN", "COMMIT と ROLLBACK", "SAVEPOINT", "集約関数"})
        EXPECT_GE(pg15.IndexOf(QString::fromUtf8(statement)), 0) << statement;
    const QStringList update = pg15.ShownLines(pg15.IndexOf(QStringLiteral("UPDATE")));
    // The header line of WHERE 句 belongs to another entry, so finding it here shows that the
    // include in UPDATE was followed.
    EXPECT_TRUE(update.contains(QStringLiteral("【 WHERE 句 】"))) << "UPDATE shows the shared WHERE clause";
}

} // namespace
