// INSERT statements of a table's rows: each value's text, the line breaks, the data files
// of the script options, and on the server the replay of a script giving the same rows.
#include "platform/db/dbtestutil.h"

#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "relations/tablescript.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The second field of the column picks the form. Text and dates are quoted, numbers and booleans
// go bare, and a cast, when the column has one, follows the literal. A number whose text is not a
// plain numeric literal, such as NaN or a money amount, has to be quoted too.
TEST(InsertValueText, EachKindWritesATextTheServerReadsBackUnchanged)
{
    const struct {
        const char *what;
        TInsertColumn column;
        // These are C++ literals, so "a\\b" is the three characters a\b. The expected E'a\\b'
        // doubles the backslash, and the E prefix makes it read the same whatever
        // standard_conforming_strings says.
        QString text;
        // Null needs a flag of its own, because an empty string and a null both arrive here with
        // the text "".
        bool isNull;
        QString sql;
    } cases[] = {
        {"null", {"a", 'S', "", false, false}, "", true, "null"},
        {"empty text", {"a", 'S', "", false, false}, "", false, "''"},
        {"text with a quote", {"a", 'S', "", false, false}, "it's", false, "'it''s'"},
        {"text with a backslash", {"a", 'S', "", false, false}, "a\\b", false, "E'a\\\\b'"},
        {"integer", {"a", 'N', "", false, false}, "-42", false, "-42"},
        {"numeric", {"a", 'N', "", false, false}, "12.50", false, "12.50"},
        {"float exponent", {"a", 'N', "", false, false}, "1.5e-07", false, "1.5e-07"},
        {"NaN is quoted", {"a", 'N', "", false, false}, "NaN", false, "'NaN'"},
        {"money is quoted", {"a", 'N', "", false, false}, "$1,000.00", false, "'$1,000.00'"},
        {"boolean", {"a", 'B', "", false, false}, "true", false, "true"},
        {"bytea as hex with its type", {"a", 'U', "::bytea", false, false}, "\\x00ff", false, "E'\\\\x00ff'::bytea"},
        {"timestamp with its fraction and zone", {"a", 'D', "::timestamp with time zone", false, false},
         "2024-02-29 13:14:15.123+09", false, "'2024-02-29 13:14:15.123+09'::timestamp with time zone"},
        {"a generated column takes DEFAULT", {"a", 'N', "", true, false}, "3", false, "DEFAULT"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InsertValueText(c.column, c.text, c.isNull), c.sql) << c.what;
}

// A statement comes back as a list of lines whose last entry is a lone semicolon. Breaks fall
// after a comma between values, so a quoted value is not split.
TEST(InsertRowLines, ANewLineAfterALineLongerThanSeventy)
{
    EXPECT_EQ(InsertRowLines("s.t", {"1", "'a'"}, false), QStringList({"INSERT INTO s.t VALUES(1,'a')", ";"}));
    const QString longValue = QString(60, u'x');
    // The start "INSERT INTO s.t VALUES(" has 23 characters and the quoted value 62, so with its
    // comma the line reaches 86 and passes the limit of seventy. The remaining values then start a
    // new line.
    EXPECT_EQ(InsertRowLines("s.t", {"'" + longValue + "'", "2", "3"}, false),
              QStringList({"INSERT INTO s.t VALUES('" + longValue + "',", "2,3)", ";"}));
    EXPECT_EQ(InsertRowLines("t", {"1"}, true), QStringList({"INSERT INTO t OVERRIDING SYSTEM VALUE VALUES(1)", ";"}));
}

// An empty file name means the script stream. Mode 1 gives each table its own file, which is
// written afresh, while mode 2 collects rows in a shared _DATA.SQL and therefore has to append.
TEST(InsertDataTarget, FilesByModeAndTreeOrder)
{
    const struct {
        const char *what;
        int mode;
        // The one-script flag overrides the mode. The schema-first flag decides whether the schema
        // folder stands above or below the DATA folder in mode 1: s/DATA/t.SQL against
        // DATA/s/t.SQL.
        bool oneScript, dir, schemaFirst;
        QString file;
        bool append;
    } cases[] = {
        {"mode 0: the stream", 0, false, false, false, "", false},
        {"one script: the stream whatever the mode", 1, true, false, false, "", false},
        {"mode 1, schema first", 1, false, false, true, "/o/s/DATA/t.SQL", false},
        {"mode 1, type first", 1, false, false, false, "/o/DATA/s/t.SQL", false},
        {"mode 2", 2, false, false, false, "/o/_DATA.SQL", true},
        {"mode 2 in a folder, schema first", 2, false, true, true, "/o/s/_DATA.SQL", true},
        {"mode 2 in a folder, type first", 2, false, true, false, "/o/TABLE/_DATA.SQL", true},
    };
    for (const auto &c : cases) {
        const TInsertTarget t = InsertDataTarget(c.mode, c.oneScript, c.dir, c.schemaFirst, "/o/", "s", "t");
        EXPECT_EQ(t.FileName, c.file) << c.what;
        EXPECT_EQ(t.Append, c.append) << c.what;
    }
    // A name never leads out of the output folder.
    EXPECT_EQ(InsertDataTarget(1, false, false, true, "/o/", "..", "../x").FileName, "/o/_/DATA/..x.SQL");
    // Slashes are taken out of a name, so "a/b" becomes ab, and a name that is only dots becomes
    // an underscore. In the line above, "../x" keeps its dots as "..x", which is harmless as a
    // plain file name.
    EXPECT_EQ(InsertDataTarget(1, false, false, false, "/o/", "a/b", ".").FileName, "/o/DATA/ab/_.SQL");
}

// The tests read the rows through db, while s_fresh creates the tables, replays the script and
// checks the outcome.
class TableScriptDb : public dbtest::DbTest {
protected:
    // GoogleTest runs this once for the suite, so the tests share these tables. The table
    // dst."Rows" starts empty and is filled by the replay test alone; a second replay would
    // collide with the copied primary key.
    static void SetUpTestSuite()
    {
        createDatabase(QStringLiteral("tst_tablescript"));
        // The identity column refuses an explicit id without OVERRIDING SYSTEM VALUE, and the
        // stored column refuses anything but DEFAULT. LIKE with INCLUDING ALL carries both rules
        // to dst. The three rows cover awkward values, nulls in all the columns that can be set,
        // and limits such as infinity, an empty array and a long multibyte text.
        ASSERT_TRUE(s_fresh->exec(QStringLiteral(
            "CREATE SCHEMA src; CREATE SCHEMA dst; "
            "CREATE TABLE src.\"Rows\" ("
            " id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, txt text, vc varchar(20), b boolean,"
            " n numeric(10,2), arr numeric(10,2)[], f float8, r real, by bytea, ts timestamp(3),"
            " tz timestamptz, d date, tm time, iv interval, j jsonb, m money, twice integer GENERATED ALWAYS AS (id * 2) STORED);"
            "CREATE TABLE dst.\"Rows\" (LIKE src.\"Rows\" INCLUDING ALL);"
            "INSERT INTO src.\"Rows\" (txt, vc, b, n, arr, f, r, by, ts, tz, d, tm, iv, j, m) VALUES"
            " ('it''s a \\ back', '', true, 12.5, '{1.25,NULL,-3}', 'NaN', '-Infinity', '\\x00ff0a27', '2024-02-29 13:14:15.123',"
            "  '2024-02-29 13:14:15.123456+09', '0044-03-15 BC', '23:59:59.999999', '1 year 2 mons -3 days 04:05:06.5', '{\"a\": [1, \"x\"]}', 12.34),"
            " (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
            " (repeat('長い', 50), 'x', false, -0.01, '{}', 1.0000000000000002, 3.4028235e38, '', 'infinity', '-infinity',"
            "  '2000-01-01', '00:00', '-00:00:00.000001', 'null', -1);"
            "CREATE TABLE src.empty (a int); CREATE TABLE src.two (a int); INSERT INTO src.two VALUES (1), (2);")));
    }

    // Casting the whole row to text covers all its columns and keeps null apart from an empty
    // string. Ordering by id makes the hash independent of the order in which the rows are stored.
    QString fingerprint(const QString &table)
    {
        return s_fresh->scalar(QStringLiteral("SELECT md5(string_agg(t::text, '|' ORDER BY id)) FROM ") + table + " t");
    }
};

TEST_F(TableScriptDb, ReplayingTheScriptGivesTheSameRowsWhateverTheSessionSettings)
{
    // The writing session's own formats must not reach the script.
    db.ExecSQL("SET DateStyle = 'SQL, DMY'");
    db.ExecSQL("SET IntervalStyle = 'sql_standard'");
    // With this setting a float8 is printed with 15 digits, so 1.0000000000000002 would become 1
    // if the writer kept it.
    db.ExecSQL("SET extra_float_digits = 0");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Small batches: the cursor is read more than once.
    qint64 rows = WriteInsertRows(db, "src", "Rows", "dst.\"Rows\"", [&](const QStringList &lines) {
        buffer.write(EncodeText(LinesToText(lines, "\r\n"), TTextEncoding::UTF16LE));
    }, 2);
    // With a batch size of two the third row comes in a later, partial batch, so the count has to
    // be summed over the batches.
    EXPECT_EQ(rows, 3);
    const QString script = DecodeText(buffer.data(), TTextEncoding::UTF16LE);
    EXPECT_TRUE(script.contains("OVERRIDING SYSTEM VALUE")) << qPrintable(script);
    EXPECT_TRUE(script.contains("'NaN'")) << qPrintable(script);
    EXPECT_TRUE(script.contains("null")) << qPrintable(script);
    EXPECT_EQ(db.ExecSQLScalar("SHOW DateStyle").toString(), "SQL, DMY");   // settings restored
    // With the setting off, a plain literal treats a backslash as an escape, so only E'' strings
    // keep the bytea and the text intact. The comparisons below mean nothing unless the replay
    // succeeds, hence the ASSERT.
    ASSERT_TRUE(s_fresh->exec("SET standard_conforming_strings = off; " + script));
    EXPECT_EQ(fingerprint("dst.\"Rows\""), fingerprint("src.\"Rows\""));
    EXPECT_EQ(s_fresh->scalar("SELECT count(*) FROM dst.\"Rows\" WHERE twice = id * 2"), "3");
    // The other rows hold an empty vc or an empty bytea, so a null written as '' or the reverse
    // would change this count.
    EXPECT_EQ(s_fresh->scalar("SELECT count(*) FROM dst.\"Rows\" WHERE txt IS NULL AND vc IS NULL AND by IS NULL"), "1");
}

TEST_F(TableScriptDb, InsideTheUsersOpenTransactionTheReadLeavesItUsable)
{
    db.ExecSQL("BEGIN");
    db.ExecSQL("CREATE TABLE src.mine (a int)");
    int lines = 0;
    WriteInsertRows(db, "src", "two", "x", [&](const QStringList &l) { lines += int(l.size()); });
    // Two rows give two lines each: the INSERT and its semicolon.
    EXPECT_EQ(lines, 4);
    EXPECT_TRUE(db.InTransaction());
    EXPECT_EQ(db.ExecSQLScalar("SELECT count(*) FROM src.mine").toInt(), 0);
    db.ExecSQL("ROLLBACK");
    // Had the read committed the user's transaction, src.mine would have outlived the ROLLBACK and
    // been counted here.
    EXPECT_EQ(s_fresh->scalar("SELECT count(*) FROM pg_class WHERE relname = 'mine'"), "0");
}

TEST_F(TableScriptDb, DataFilesOnlyForRowsAndModeTwoAppends)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/";
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    const TInsertTarget none = InsertDataTarget(1, false, false, true, path, "src", "empty");
    // A table without rows must not leave an empty file behind, so the count is 0 and the file
    // does not exist.
    EXPECT_EQ(WriteInsertScript(db, "src", "empty", "src.empty", none, stream, true), 0);
    EXPECT_FALSE(QFile::exists(none.FileName));

    const TInsertTarget common = InsertDataTarget(2, false, false, true, path, "src", "two");
    WriteInsertScript(db, "src", "two", "src.two", common, stream, true);
    // The same target is used again under another table name, which shows that the second call
    // adds to the file.
    WriteInsertScript(db, "src", "two", "src.other", common, stream, true);
    EXPECT_EQ(stream.size(), 0);   // nothing went to the stream
    const QString text = LoadTextFile(common.FileName, GetFileEncoding());
    // Each call writes two rows. If the second had overwritten the first, this count would be 0.
    EXPECT_EQ(text.count("INSERT INTO src.two VALUES("), 2);
    EXPECT_EQ(text.count("INSERT INTO src.other VALUES("), 2);

    // Mode 0 writes into the stream: UTF-16 LE without a byte-order mark for memory.
    WriteInsertScript(db, "src", "two", "t", TInsertTarget{}, stream, true);
    // A default target has no file name, so the rows go to the stream. It was still empty above,
    // so its whole content comes from this call, with a line break after the last semicolon too.
    EXPECT_EQ(DecodeText(stream.data(), TTextEncoding::UTF16LE), "INSERT INTO t VALUES(1)\r\n;\r\nINSERT INTO t VALUES(2)\r\n;\r\n");
}

} // namespace
