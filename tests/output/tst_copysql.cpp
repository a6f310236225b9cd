// The load window's COPY lines: options per format and version, quoting, the server
// folder's separator and the names of unloaded files.
#include "output/copysql.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks how COPY commands are put together as lists of lines: the target, the file, one line per
// option and a closing semicolon. Format is 0 for text, 1 for CSV and 2 for binary, and the server
// version decides which options may appear. The remaining tests cover the parts that go into those
// lines, namely quoted names, file names and folder separators. Nothing is sent to a server or
// written to disk.
TEST(CopySql, UnloadCsvWithTheDefaults)
{
    TCopyFormat f;
    f.Format = 1;
    f.Header = f.Force = true;
    // The empty column list leaves out the parentheses after the table. The backslashes in the
    // path are doubled inside an E'' literal.
    EXPECT_EQ(UnloadTableStatement(f, u"public"_s, u"emp"_s, {}, u"C:\\out\\public.emp.dat"_s, 90600),
              (QStringList{u"COPY \"public\".\"emp\""_s, u"TO E'C:\\\\out\\\\public.emp.dat'"_s, u"CSV"_s, u"HEADER"_s,
                           u"FORCE QUOTE *"_s, u";"_s}));
}

TEST(CopySql, OptionLinesFollowFormatAndVersion)
{
    struct Case {
        const char *name;
        // Filled by position: format, encoding, delimiter, null text, OIDS, header, force, quote
        // and escape. A wrong order of the three flags would still compile.
        TCopyFormat f;
        bool unload;
        bool query;
        QStringList force;
        int version;
        QStringList expected;
    } cases[] = {
        {"text, nothing", {}, true, false, {}, 150000, {}},
        {"binary has no delimiter", {2, {}, u","_s, {}, false, false, false, {}, {}}, true, false, {}, 150000,
         {u"BINARY"_s}},
        {"encoding from 9.1", {0, u"utf8"_s, {}, {}, false, false, false, {}, {}}, true, false, {}, 90000, {}},
        {"encoding, delimiter, null",
         {0, u"utf8"_s, u"|"_s, u"\\N"_s, false, false, false, {}, {}}, true, false, {}, 150000,
         {u"ENCODING 'utf8'"_s, u"DELIMITER '|'"_s, u"NULL E'\\\\N'"_s}},
        {"no OIDS from 12", {0, {}, {}, {}, true, false, false, {}, {}}, true, false, {}, 120000, {}},
        {"OIDS before 12", {0, {}, {}, {}, true, false, false, {}, {}}, true, false, {}, 110000, {u"OIDS"_s}},
        {"no OIDS for a query", {0, {}, {}, {}, true, false, false, {}, {}}, true, true, {}, 110000, {}},
        {"load force not null",
         {1, {}, {}, {}, false, true, true, u"'"_s, u"\\"_s}, false, false, {u"id"_s, u"Note"_s}, 150000,
         {u"CSV"_s, u"HEADER"_s, u"QUOTE ''''"_s, u"ESCAPE E'\\\\'"_s, u"FORCE NOT NULL \"id\",\"Note\""_s}},
    };
    // Version limits are tried from both sides for OIDS, which 110000 writes and 120000 leaves
    // out. The encoding is dropped at 90000, and a query never gets OIDS.
    for (const Case &c : cases)
        EXPECT_EQ(CopyOptionLines(c.f, c.unload, c.query, c.force, c.version), c.expected) << c.name;
}

TEST(CopySql, NamesAndPathsAreQuoted)
{
    EXPECT_EQ(CopyTargetLine(u"s"_s, u"a\";drop table x;--"_s, {u"c\"1"_s, u"b"_s}),
              u"COPY \"s\".\"a\"\";drop table x;--\"(\"c\"\"1\",\"b\")"_s);
    // The loader's names are the catalog's: one that looks quoted is that name, not its twin.
    EXPECT_EQ(CopyTargetLine(u"\"s\""_s, u"\"x\""_s, {u"\"c\""_s}),
              u"COPY \"\"\"s\"\"\".\"\"\"x\"\"\"(\"\"\"c\"\"\")"_s);
    EXPECT_EQ(LoadStatement({}, u"s"_s, u"t"_s, {}, {}, u"/tmp/it's.dat"_s, 150000),
              (QStringList{u"COPY \"s\".\"t\""_s, u"FROM '/tmp/it''s.dat'"_s, u";"_s}));
    // Element 1 is the FROM line. At version 90000 the backslashes of the path become slashes, so
    // no E'' literal is needed.
    EXPECT_EQ(LoadStatement({}, u"s"_s, u"t"_s, {}, {}, u"C:\\in\\a.dat"_s, 90000)[1], u"FROM 'C:/in/a.dat'"_s);
}

TEST(CopySql, FileNamesStayInTheFolder)
{
    // Slashes and backslashes are dropped and each pair of dots becomes one underscore, so
    // ../../etc/passwd ends as __etcpasswd.
    struct Case {
        QString schema, table, expected;
    } cases[] = {
        {u"public"_s, u"emp"_s, u"/srv/public.emp.dat"_s},
        {u"a/b"_s, u"../../etc/passwd"_s, u"/srv/ab.__etcpasswd.dat"_s},
        {u".."_s, u"x\\y"_s, u"/srv/_.xy.dat"_s},
    };
    for (const Case &c : cases) {
        const QString name = UnloadFileName(u"/srv/"_s, c.schema, c.table);
        EXPECT_EQ(name, c.expected);
        // The first five characters are the folder /srv/ itself, whose slashes are allowed.
        EXPECT_FALSE(name.mid(5).contains(u'/'));
        EXPECT_FALSE(name.contains(u".."_s));
    }
}

TEST(CopySql, ServerFolderSeparator)
{
    // Outer blanks are cut and a separator is added only where none stands at the end.
    EXPECT_EQ(ServerFolder(u" /tmp "_s, true, 150000), u"/tmp/"_s);
    EXPECT_EQ(ServerFolder(u"/tmp/"_s, true, 150000), u"/tmp/"_s);
    EXPECT_EQ(ServerFolder(u"C:\\out"_s, false, 90600), u"C:\\out\\"_s);
    EXPECT_EQ(ServerFolder(u"C:\\out"_s, false, 90000), u"C:/out/"_s);
}

TEST(CopySql, FolderSeparatorsAndFileNames)
{
    EXPECT_TRUE(EndsWithFolderSeparator(u"/tmp/out.d/ "_s, true));
    // With true only the slash counts as a separator, so the closing backslash is an ordinary
    // character.
    EXPECT_FALSE(EndsWithFolderSeparator(u"C:\\out\\"_s, true));
    EXPECT_TRUE(EndsWithFolderSeparator(u"C:\\out\\"_s, false));
    EXPECT_FALSE(EndsWithFolderSeparator(u"/tmp/out"_s, false));
    EXPECT_TRUE(NamesAFile(u"/home/u/nokey.txt"_s));
    EXPECT_TRUE(NamesAFile(u"C:\\out\\data.csv"_s));
    EXPECT_FALSE(NamesAFile(u"/srv/export"_s));
    // Only the part after the last separator counts, and a dot at its start does not make an
    // extension.
    EXPECT_FALSE(NamesAFile(u"/srv/.hidden"_s));
    EXPECT_FALSE(NamesAFile(u"/srv.d/export"_s));
}

TEST(CopySql, SingleByteCharacters)
{
    EXPECT_TRUE(IsSingleByteText(u","_s));
    // Empty text passes, so a caller that needs a character must check for that itself.
    EXPECT_TRUE(IsSingleByteText(QString()));
    EXPECT_FALSE(IsSingleByteText(u"，"_s));
}

} // namespace
