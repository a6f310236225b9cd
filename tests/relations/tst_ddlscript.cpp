// The texts of the DDL preview and the script execution window: captions, the proposed
// file name, the statements a generated script is cut into, and the log lines of a run.
#include "support/qtprint.h"

#include "relations/ddlscript.h"

#include <gtest/gtest.h>

namespace {

TEST(DDLPreviewCaption, WithAndWithoutSchema)
{
    EXPECT_EQ(DDLPreviewCaption(QStringLiteral("public"), QStringLiteral("emp")), QStringLiteral("public.emp のコンパイル"));
    EXPECT_EQ(DDLPreviewCaption(QString(), QStringLiteral("インデックスの再構築")),
              QStringLiteral("インデックスの再構築 のコンパイル"));
}

TEST(DDLScriptFileName, NamesTheObjectAndStaysInTheChosenFolder)
{
    EXPECT_EQ(DDLScriptFileName(QStringLiteral("public"), QStringLiteral("emp")), QStringLiteral("public.emp.sql"));
    EXPECT_EQ(DDLScriptFileName(QString(), QStringLiteral("tbs1")), QStringLiteral("tbs1.sql"));
    EXPECT_EQ(DDLScriptFileName(QStringLiteral("a/b"), QStringLiteral("..\\c*")), QStringLiteral("ab...c.sql"));
}

TEST(TakeScriptStatement, OnlyALineThatIsExactlyASemicolonEndsAStatement)
{
    const struct {
        const char *what;
        QStringList script;
        QStringList statements;   // what successive calls return until the script is used up
    } cases[] = {
        {"two statements", {"CREATE TABLE a (x int)", ";", "DROP TABLE b", ";"},
         {"CREATE TABLE a (x int)", "DROP TABLE b"}},
        {"a last statement without its ; line", {"SELECT 1", ";", "SELECT 2", "  FROM t"}, {"SELECT 1", "SELECT 2\r\n  FROM t"}},
        {"a ; with a blank before it belongs to the statement", {"SELECT 1", " ;", "SELECT 2", ";"},
         {"SELECT 1\r\n ;\r\nSELECT 2"}},
        {"so does ;; and a ; with a blank after it", {"SELECT 1", ";;", "SELECT 2", "; ", "SELECT 3", ";"},
         {"SELECT 1\r\n;;\r\nSELECT 2\r\n; \r\nSELECT 3"}},
        {"two ; lines in a row give an empty statement", {"SELECT 1", ";", ";", "SELECT 2"}, {"SELECT 1", "", "SELECT 2"}},
        {"a statement of blank lines is empty", {"", "  ", ";", "SELECT 1", ";", ""}, {"", "SELECT 1", ""}},
        {"lines keep their blanks", {"  CREATE VIEW v AS", "\tSELECT 1  ", ";"}, {"  CREATE VIEW v AS\r\n\tSELECT 1  "}},
        {"an empty script has no statement", {}, {}},
    };
    for (const auto &c : cases) {
        QStringList taken;
        qsizetype pos = 0;
        while (pos < c.script.size()) {
            const qsizetype before = pos;
            taken.append(TakeScriptStatement(c.script, pos));
            ASSERT_GT(pos, before) << c.what;
        }
        EXPECT_EQ(taken, c.statements) << c.what;
    }
}

// A source page's statements ended with ";" inside a line are cut where psql would cut them,
// each then ended by a line ";"; a ";" in a literal, a quoted name, a comment, a body or
// brackets stays.
TEST(SourcePageScript, StatementsEndedInsideALineAreCutThere)
{
    const struct {
        const char *What;
        const char *Text;
        QStringList Script;
    } cases[] = {
        {"two on two lines", "COMMENT ON INDEX i IS 'a';\nALTER TABLE t REPLICA IDENTITY FULL;",
         {"COMMENT ON INDEX i IS 'a'", ";", "ALTER TABLE t REPLICA IDENTITY FULL", ";"}},
        {"two on one line, then a separator line", "SELECT 1; SELECT 2\n;", {"SELECT 1", ";", " SELECT 2", ";"}},
        {"separator lines as the program writes them", "CREATE INDEX i ON t (a)\n;\nCOMMENT ON INDEX i IS 'x'\n;",
         {"CREATE INDEX i ON t (a)", ";", "COMMENT ON INDEX i IS 'x'", ";"}},
        {"a \";\" in a literal, a quoted name and a comment", "COMMENT ON INDEX \"a;b\" IS 'x;y' -- z;\n;",
         {"COMMENT ON INDEX \"a;b\" IS 'x;y' -- z;", ";"}},
        {"a dollar body", "CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $$BEGIN RETURN 1; END$$;",
         {"CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $$BEGIN RETURN 1; END$$", ";"}},
        {"a rule's actions in brackets", "CREATE RULE r AS ON DELETE TO t DO ALSO (NOTIFY a; NOTIFY b);",
         {"CREATE RULE r AS ON DELETE TO t DO ALSO (NOTIFY a; NOTIFY b)", ";"}},
        {"blank pieces are left out", ";;\n;\n", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SourcePageScript(QString::fromUtf8(c.Text)).join(u'|').toStdString(), c.Script.join(u'|').toStdString())
            << c.What;
}

// Key words are looked for in the code alone: a comment, a literal or a quoted name that
// holds them says nothing.
TEST(ScriptSays, KeyWordsInTheCodeOnly)
{
    const struct {
        const char *What;
        const char *Text;
        bool Says;
    } cases[] = {
        {"the statement", "ALTER TABLE t REPLICA IDENTITY FULL\n;", true},
        {"any case, any blanks", "alter table t replica\n   identity default;", true},
        {"a comment between the words", "ALTER TABLE t REPLICA /* x */ IDENTITY FULL;", true},
        {"a word repeated before", "REPLICA REPLICA IDENTITY", true},
        {"in a line comment", "-- REPLICA IDENTITY\nSELECT 1;", false},
        {"in a literal", "COMMENT ON INDEX i IS 'REPLICA IDENTITY';", false},
        {"a quoted name", "SELECT \"REPLICA\" IDENTITY;", false},
        {"the words apart", "SELECT replica, identity FROM t;", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptSays(TextToLines(QString::fromUtf8(c.Text)), {u"REPLICA", u"IDENTITY"}), c.Says) << c.What;
}

TEST(DDLExecLog, LinesOfARun)
{
    EXPECT_EQ(StatementLogLines(QStringLiteral("CREATE TABLE a (\r\n  x int)")),
              QStringList({"CREATE TABLE a (", "  x int)"}));
    EXPECT_EQ(SuccessLogLines(), QStringList({"《正常終了》", ""}));
    EXPECT_EQ(ErrorLogLines(QStringLiteral("ERROR: relation \"a\" already exists\nHINT: none")),
              QStringList({"《エラー》", "ERROR: relation \"a\" already exists", "HINT: none", ""}));
    // "%.d" prints every digit, also of a zero.
    EXPECT_EQ(CompletionLogLines(0), QStringList({"スクリプト実行が完了しました。", "エラー: 0 件"}));
    EXPECT_EQ(CompletionLogLines(12), QStringList({"スクリプト実行が完了しました。", "エラー: 12 件"}));
}

} // namespace
