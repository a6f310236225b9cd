// The load test's command texts: script and trace files read into commands, a final
// slash line dropped when a command runs, and the script written back.
#include "monitor/dbtestrun.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Feeds the load test's text functions small lists of lines, without a server. The two readers
// turn lines into commands joined with \r\n, DBTestCommandText prepares one command for running,
// and DBTestScriptLines turns commands back into lines that the script reader can split again.
TEST(DBTestCommands, ScriptFilesSplitAtSlashLines)
{
    const struct {
        QStringList Lines;
        QStringList Commands;
    } cases[] = {
        {{u"SELECT 1"_s, u" / "_s, u"SELECT 2"_s}, {u"SELECT 1"_s, u"SELECT 2"_s}},
        {{u"/"_s, u"/"_s}, {}},
        {{u"UPDATE t"_s, u"SET a = 1"_s, u"/"_s, u"  "_s}, {u"UPDATE t\r\nSET a = 1"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DBTestScriptCommands(c.Lines), c.Commands) << c.Lines.join(u'|').toStdString();
}

TEST(DBTestCommands, TraceFilesGiveTheParsedStatements)
{
    // Only sections opening with PARSING IN CURSOR count, so SELECT 9 is dropped. Cursor 2 still
    // gives an empty command, and cursor 3 ends with the file.
    const QString sep(21, u'=');
    const QStringList lines = {u"header"_s, sep, u"PARSING IN CURSOR #1 len=8"_s, u"SELECT 1"_s, u"FROM dual"_s,
                               u"END OF STMT"_s, sep, u"something else"_s, u"SELECT 9"_s, sep,
                               u"PARSING IN CURSOR #2"_s, u"END OF STMT"_s, sep, u"PARSING IN CURSOR #3"_s,
                               u"DELETE FROM t"_s};
    EXPECT_EQ(DBTestTraceCommands(lines), (QStringList{u"SELECT 1\r\nFROM dual"_s, QString(), u"DELETE FROM t"_s}));
}

TEST(DBTestCommands, FinalSlashLineDroppedAndScriptWrittenBack)
{
    // Only the slash goes; the line break before it stays.
    EXPECT_EQ(DBTestCommandText(u"SELECT 1\r\n/"_s), u"SELECT 1\r\n"_s);
    EXPECT_EQ(DBTestCommandText(u"SELECT 1;"_s), u"SELECT 1;"_s);
    // Entries are trimmed, and empty or slash-only ones vanish.
    EXPECT_EQ(DBTestScriptLines({u" SELECT 1; "_s, u"/"_s, u""_s, u"SELECT 2"_s}),
              (QStringList{u"SELECT 1"_s, u"/"_s, u"SELECT 2"_s, u"/"_s}));
}

TEST(DBTestCommands, ExactlyOneFirstError)
{
    TDBTestRun run;
    EXPECT_TRUE(run.SetFirstError(u"a"_s));
    EXPECT_FALSE(run.SetFirstError(u"b"_s));
    EXPECT_EQ(run.FirstError(), u"a"_s);
}

} // namespace
