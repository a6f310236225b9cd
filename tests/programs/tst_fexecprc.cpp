// The stored-program run window on the test server: the argument rows of functions,
// procedures and composite arguments, the exact call texts, runs with their listings,
// values refused before anything is sent, every digit and character kept, one window per
// program and its overloads, and the connection window's execute command.
#include "connection/connfixture.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "connection/objeditors.h"
#include "connection/objlist.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktoptions.h"
#include "programs/execprcsql.h"
#include "programs/fexecprc.h"
#include "programs/programs.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/errors.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {

// Fixture for the run window's tests. Each test gets a fresh connection window in conn, opens run
// windows through open(), fills their argument rows with type() or typeInto(), and reads them back
// with rows() or run(). The schema s is built once in SetUpTestSuite, not per test, so a test that
// counts on an empty s.log or s.marks deletes the rows itself.
class ExecProc : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;

    static void SetUpTestSuite()
    {
        ConnectionTest::SetUpTestSuite();
        // The programs cover the shapes the call builder must tell apart. The two s.twice
        // overloads share a name, so only their argument types separate them. The dropped
        // attribute of s.pair stays in the catalog and must not become a row. s.mark leaves a row
        // in s.marks whenever it runs, which shows whether a typed value was executed. The
        // VARIADIC "any" programs use built-in functions in LANGUAGE internal, because SQL
        // functions cannot take that type.
        db->exec(uR"sql(
            CREATE SCHEMA s;
            CREATE TYPE s.pair AS (x int4, y text, gone int);
            ALTER TYPE s.pair DROP ATTRIBUTE gone;
            CREATE TABLE s.log (a int4, b text, n numeric, d date);
            CREATE PROCEDURE s.p(a int4, b text) LANGUAGE sql AS $$ INSERT INTO s.log (a, b) VALUES (a, b) $$;
            CREATE PROCEDURE s.pio(a int4, INOUT b text) LANGUAGE plpgsql AS $$ BEGIN b := b || a; END $$;
            CREATE PROCEDURE s.pout(a int4, OUT doubled int4) LANGUAGE plpgsql AS $$ BEGIN doubled := a * 2; END $$;
            CREATE FUNCTION s.twice(x int4) RETURNS int4 LANGUAGE sql AS $$ SELECT x * 2 $$;
            CREATE FUNCTION s.twice(x text) RETURNS text LANGUAGE sql AS $$ SELECT x || x $$;
            CREATE FUNCTION s.anon(int4, text) RETURNS text LANGUAGE sql AS $$ SELECT $2 || $1 $$;
            CREATE FUNCTION s.arr(n int4) RETURNS int4[] LANGUAGE sql AS $$ SELECT ARRAY[n, n + 1] $$;
            CREATE FUNCTION s.keep(n numeric, t text, d date) RETURNS text LANGUAGE sql
                AS $$ SELECT n::text || '|' || t || '|' || d::text $$;
            CREATE FUNCTION s.split(p s.pair, OUT px int4, OUT py text) LANGUAGE sql AS $$ SELECT p.x, p.y $$;
            CREATE FUNCTION s.sum3(VARIADIC v int4[]) RETURNS int4 LANGUAGE sql
                AS $$ SELECT sum(x)::int4 FROM unnest(v) x $$;
            CREATE TABLE s.marks (at timestamptz DEFAULT now());
            CREATE FUNCTION s.mark() RETURNS int4 LANGUAGE sql AS $$ INSERT INTO s.marks DEFAULT VALUES RETURNING 1 $$;
            CREATE FUNCTION s.vcat(VARIADIC xs text[]) RETURNS text LANGUAGE sql AS $$ SELECT xs::text $$;
            CREATE FUNCTION s.firsts(xs int4[], VARIADIC ys text[]) RETURNS text LANGUAGE sql
                AS $$ SELECT xs[1] || '/' || ys[1] $$;
            CREATE PROCEDURE s.keepv(VARIADIC xs text[]) LANGUAGE sql AS $$ INSERT INTO s.log (b) VALUES (xs::text) $$;
            CREATE FUNCTION s.vany(VARIADIC "any") RETURNS text LANGUAGE internal STABLE AS 'text_concat';
            CREATE FUNCTION s.vfmt(text, VARIADIC "any") RETURNS text LANGUAGE internal STABLE AS 'text_format';
            CREATE PROCEDURE s.pany(VARIADIC "any") LANGUAGE internal AS 'text_concat';
            CREATE FUNCTION s.srf(n int4, lbl text) RETURNS TABLE (i int4, sq int4, label text) LANGUAGE sql
                AS $$ SELECT g, g * g, lbl || g FROM generate_series(1, n) g $$;
            CREATE FUNCTION s.none(n int4) RETURNS SETOF int4 LANGUAGE sql AS $$ SELECT 1 WHERE n > 0 $$;
            CREATE PROCEDURE s.chatty(t text) LANGUAGE plpgsql AS $$
            BEGIN
              RAISE NOTICE 'said %', t;
              RAISE WARNING 'careful';
            END $$;
            CREATE FUNCTION s.nap(x int4) RETURNS int4 LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(x); RETURN x; END $$;
            CREATE FUNCTION s.loud(x int4) RETURNS int4 LANGUAGE plpgsql AS $$
            BEGIN
              RAISE NOTICE 'about to fail';
              RETURN x / 0;
            END $$;
        )sql"_s);
    }
    void SetUp() override
    {
        // The base class comes first, as logon() needs what it prepares. If the logon fails, the
        // assertion leaves SetUp at once and the editors are not registered.
        ConnectionTest::SetUp();
        conn = logon();
        ASSERT_NE(conn, nullptr);
        RegisterProgramEditors();
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion, or simply ends without Release(), leaves its
        // run windows open. They are released here, before the base class takes down what they
        // work on.
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *w = qobject_cast<TfrmExecProc *>(child))
                w->Release();
        ConnectionTest::TearDown();
    }
    static qint64 oid(const QString &signature)
    {
        // The regprocedure cast finds the program by schema, name and input argument types, which
        // is why s.pout is looked up as s.pout(int4) without its OUT argument. The signature is
        // pasted into a quoted literal, so it may hold double quotes, as in s.vany("any"), but no
        // single quote.
        return db->scalar(u"SELECT '%1'::regprocedure::oid"_s.arg(signature)).toLongLong();
    }
    TfrmExecProc *open(const QString &name, const QString &signature, int code = otFunction)
    {
        // The oid picks the overload; the name alone would not. Create throws EAbort while a
        // window for the same program is open, so a test that opens one program twice has to
        // release the first window in between.
        return TfrmExecProc::Create(conn, u"s"_s, name, code, oid(signature), true);
    }
    static QList<QTreeWidgetItem *> nodes(TfrmExecProc *w)
    {
        // The iterator visits a parent before its children, so the attributes of a composite
        // argument directly follow it. For s.split the indexes are 0 RESULT, 1 p, 2 x, 3 y, 4 px
        // and 5 py; the value lists and the row indexes used in the tests depend on this order.
        QList<QTreeWidgetItem *> list;
        for (QTreeWidgetItemIterator it(w->lstParam); *it; ++it)
            list << *it;
        return list;
    }
    // Types the values into the rows in tree order (an empty entry skips a row).
    static void type(TfrmExecProc *w, const QStringList &values)
    {
        const QList<QTreeWidgetItem *> all = nodes(w);
        // Values beyond the last row are ignored, and rows beyond the last value keep what they
        // hold.
        for (qsizetype i = 0; i < values.size() && i < all.size(); ++i) {
            // Only a null QString() skips the row. An empty but non-null text is set like any
            // other value, so the two are not interchangeable in the tables of cases.
            if (values.at(i).isNull())
                continue;
            // All rows share the one edit box txtParam, so the row has to be current before the
            // text is set; the other way round, the text would belong to the row chosen before.
            w->lstParam->setCurrentItem(all.at(i));
            w->txtParam->setText(values.at(i));
        }
        // Each earlier row stops being current when the next is chosen. Clearing the current item
        // gives the last row the same treatment and leaves no row in the middle of an edit.
        w->lstParam->setCurrentItem(nullptr);
    }
    static QStringList rows(TfrmExecProc *w)
    {
        QStringList list;
        for (QTreeWidgetItem *node : nodes(w)) {
            // Each row becomes one text: name, type, image number, then two flags run together
            // without a separator. "-10" therefore reads as -1 and 0, the composite p of s.split,
            // and "0-1" as 0 and -1, the array result of s.arr. value() gives an empty text for a
            // missing sub item, so a short row shows up as a mismatch instead of a crash.
            const auto *n = static_cast<TktTreeNode *>(node);
            list << n->text(0) + u"|"_s + n->SubItems().value(0) + u"|"_s + QString::number(n->data(0, Qt::UserRole + 1).toInt()) +
                        u"|"_s + n->SubItems().value(2) + n->SubItems().value(3);
        }
        return list;
    }
    // The value cell of a row clicked and Text typed, as the user does.
    static void typeInto(TfrmExecProc *w, QTreeWidgetItem *Node, const QString &Text)
    {
        // Section 2 is the value column, which SubItems() holds at index 1, since its list starts
        // after the tree's first column. The click lands 10 pixels inside that section at the
        // row's middle height, so the row must be laid out and visible; tests that use this
        // activate the window first.
        const QRect rect = w->lstParam->visualItemRect(Node);
        const int x = w->lstParam->header()->sectionViewportPosition(2) + 10;
        testsupport::click(w->lstParam->viewport(), QPoint(x, rect.center().y()));
        if (!Text.isEmpty())
            testsupport::typeTextTo(w, Text);
    }
    QStringList run(TfrmExecProc *w)
    {
        w->btnExecClick();
        return w->txtOutput->toPlainText().split(u'\n');
    }
};

TEST_F(ExecProc, ArgumentRowsOfEveryKind)
{
    // In the expected rows the image follows the argument's role: 79 for RESULT, 80 for an input,
    // 81 for OUT and 82 for INOUT. Procedures have no RESULT row, so their first argument is at
    // index 0, while a function's is at index 1.
    struct Case {
        QString name, signature;
        int code;
        QStringList rows; // name|type|image|composite array
    } cases[] = {
        {u"p"_s, u"s.p(int4,text)"_s, otProcedure, {u"a|int4|80|00"_s, u"b|text|80|00"_s}},
        {u"pio"_s, u"s.pio(int4,text)"_s, otProcedure, {u"a|int4|80|00"_s, u"b|text|82|00"_s}},
        {u"twice"_s, u"s.twice(int4)"_s, otFunction, {u"RESULT|int4|79|00"_s, u"x|int4|80|00"_s}},
        {u"anon"_s, u"s.anon(int4,text)"_s, otFunction, {u"RESULT|text|79|00"_s, u"$1|int4|80|00"_s, u"$2|text|80|00"_s}},
        {u"arr"_s, u"s.arr(int4)"_s, otFunction, {u"RESULT|int4[]|79|0-1"_s, u"n|int4|80|00"_s}},
        // The composite argument has a row per attribute; a dropped attribute is not one.
        {u"split"_s, u"s.split(s.pair)"_s, otFunction,
         {u"RESULT|record|79|00"_s, u"p|pair|80|-10"_s, u"x|int4|80|00"_s, u"y|text|80|00"_s, u"px|int4|81|00"_s,
          u"py|text|81|00"_s}},
        // The columns of RETURNS TABLE are the result's, not arguments to type.
        {u"srf"_s, u"s.srf(int4,text)"_s, otFunction, {u"RESULT|record|79|00"_s, u"n|int4|80|00"_s, u"lbl|text|80|00"_s}},
    };
    for (const Case &c : cases) {
        // The window is only opened and nothing is typed, so the rows show what was read from the
        // catalog for this oid.
        TfrmExecProc *w = open(c.name, c.signature, c.code);
        ASSERT_NE(w, nullptr) << c.name.toStdString();
        EXPECT_EQ(rows(w), c.rows) << c.name.toStdString();
        w->Release();
    }
}

TEST_F(ExecProc, ASetReturningFunctionRunsAndListsEachRowApart)
{
    TfrmExecProc *w = open(u"srf"_s, u"s.srf(int4,text)"_s);
    ASSERT_NE(w, nullptr);
    // The caption names the program by the arguments a call passes.
    EXPECT_TRUE(w->windowTitle().contains(u"srf(int4,text)"_s)) << w->windowTitle().toStdString();
    // The null entry passes over the RESULT row. With n = 3 and lbl = x the function yields (1, 1,
    // x1), (2, 4, x2) and (3, 9, x3); each row gets a RESULT line of its own, with its columns
    // separated by tabs.
    type(w, {QString(), u"3"_s, u"x"_s});
    w->BuildCallSQL();
    EXPECT_EQ(w->qryExec->SQL(), u"SELECT * \n  FROM \"s\".\"srf\"(:n, :lbl);"_s);
    EXPECT_EQ(run(w), (QStringList{u"【 実行後パラメータ値 】"_s, u"RESULT : 1\t1\tx1"_s, u"RESULT : 2\t4\tx2"_s,
                                   u"RESULT : 3\t9\tx3"_s, u"n : 3"_s, u"lbl : x"_s}));
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esComplete);
    w->Release();

    // A set without rows still has its RESULT line.
    w = open(u"none"_s, u"s.none(int4)"_s);
    ASSERT_NE(w, nullptr);
    // With n = 0 the condition n > 0 is false, so the query succeeds without a row. That must
    // still list as a completed run and not look like a failed one.
    type(w, {QString(), u"0"_s});
    EXPECT_EQ(run(w), (QStringList{u"【 実行後パラメータ値 】"_s, u"RESULT : "_s, u"n : 0"_s}));
}

TEST_F(ExecProc, WhatTheProgramSaysIsShownAfterTheRun)
{
    TfrmExecProc *w = open(u"chatty"_s, u"s.chatty(text)"_s, otProcedure);
    ASSERT_NE(w, nullptr);
    // The quotes are part of what is typed. s.chatty gives nothing back, so its value goes into
    // the call as an SQL literal: the listing repeats 'hi' as typed, while the program receives hi
    // and says "said hi".
    type(w, {u"'hi'"_s});
    EXPECT_EQ(run(w), (QStringList{u"【 実行後パラメータ値 】"_s, u"t : 'hi'"_s, QString(), u"【 サーバーからのメッセージ 】"_s,
                                   u"NOTICE:  said hi"_s, u"WARNING:  careful"_s}));
    w->Release();

    // A run that fails lists no values, but how it ended and what the program said before.
    w = open(u"loud"_s, u"s.loud(int4)"_s);
    ASSERT_NE(w, nullptr);
    type(w, {QString(), u"1"_s});
    const QStringList failed = run(w);
    // The lines read below are the first two and the last three, so this guard keeps the indexes
    // in range when the output is shorter than expected.
    ASSERT_GE(failed.size(), 4);
    EXPECT_EQ(failed.first(), u"【 実行はエラーで終了しました 】"_s);
    EXPECT_TRUE(failed.at(1).contains(u"division by zero"_s)) << failed.join(u'\n').toStdString();
    // The tail is compared from the end, because the server's error text may take more than one
    // line. The notice was raised before the division by zero, so it must survive the failure of
    // the statement.
    EXPECT_EQ(failed.mid(failed.size() - 3), (QStringList{QString(), u"【 サーバーからのメッセージ 】"_s, u"NOTICE:  about to fail"_s}));
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esError);
}

TEST_F(ExecProc, CallTextsAsTheServerGetsThem)
{
    // The cases pin down which form of call is built. A procedure without output runs in a DO
    // block with its values as literals, and one with INOUT or OUT arguments is a plain CALL, so
    // that its values come back. A function is selected from, with an array result joined by
    // commas. Arguments without a name are bound as ARG1, ARG2 and so on.
    struct Case {
        QString name, signature;
        int code;
        // One entry per tree row, in the order of nodes(). For functions the first entry is null
        // because it stands for RESULT; s.split has a second null for the row of p itself, whose
        // value comes from its attributes.
        QStringList values;
        QString text;
    } cases[] = {
        {u"p"_s, u"s.p(int4,text)"_s, otProcedure, {u"1"_s, u"'x'"_s},
         u"DO $$\nBEGIN\nCALL \"s\".\"p\"(1::int4, 'x'::text);\nEND\n$$;"_s},
        // A value holding the block's "$$" moves the block to a tag of its own.
        {u"p"_s, u"s.p(int4,text)"_s, otProcedure, {u"1"_s, u"'a$$b$call$'"_s},
         u"DO $call1$\nBEGIN\nCALL \"s\".\"p\"(1::int4, 'a$$b$call$'::text);\nEND\n$call1$;"_s},
        {u"pio"_s, u"s.pio(int4,text)"_s, otProcedure, {u"1"_s, u"x"_s}, u"CALL \"s\".\"pio\"(:a, :b);"_s},
        // OUT arguments of a procedure are part of the call from server 14 on.
        {u"pout"_s, u"s.pout(int4)"_s, otProcedure, {u"4"_s}, u"CALL \"s\".\"pout\"(:a, NULL);"_s},
        {u"twice"_s, u"s.twice(int4)"_s, otFunction, {QString(), u"3"_s}, u"SELECT * \n  FROM \"s\".\"twice\"(:x);"_s},
        {u"anon"_s, u"s.anon(int4,text)"_s, otFunction, {QString(), u"1"_s, u"a"_s},
         u"SELECT * \n  FROM \"s\".\"anon\"(:ARG1, :ARG2);"_s},
        {u"arr"_s, u"s.arr(int4)"_s, otFunction, {QString(), u"5"_s},
         u"SELECT array_to_string(\"arr\",  ',')\n  FROM \"s\".\"arr\"(:n);"_s},
        {u"split"_s, u"s.split(s.pair)"_s, otFunction, {QString(), QString(), u"7"_s, QString()},
         u"SELECT * \n  FROM \"s\".\"split\"((7, NULL));"_s},
        {u"sum3"_s, u"s.sum3(int4[])"_s, otFunction, {QString(), u"1, 2, 3"_s},
         u"SELECT * \n  FROM \"s\".\"sum3\"(VARIADIC :v);"_s},
    };
    for (const Case &c : cases) {
        TfrmExecProc *w = open(c.name, c.signature, c.code);
        ASSERT_NE(w, nullptr);
        type(w, c.values);
        // Only the text is built here and nothing is sent. For the value 'a$$b$call$' the block
        // cannot be quoted with $$ or with $call$, as both occur in the value and would end the
        // block early, so the tag becomes $call1$. In s.split the attribute y is left untouched
        // and goes into the row as NULL: (7, NULL).
        w->BuildCallSQL();
        EXPECT_EQ(w->qryExec->SQL(), c.text) << c.name.toStdString();
        w->Release();
    }
}

TEST_F(ExecProc, RunsAndListsTheValuesAfterwards)
{
    struct Case {
        QString name, signature;
        int code;
        // The listing shows the values as they stand after the run. The INOUT argument b of s.pio
        // goes in as x and is listed as x1, and s.pout fills doubled with 42 for a = 21. A
        // composite argument has no line of its own; its attributes are listed with its name in
        // front, as in p.x.
        QStringList values, listing;
    } cases[] = {
        {u"p"_s, u"s.p(int4,text)"_s, otProcedure, {u"1"_s, u"'x'"_s},
         {u"【 実行後パラメータ値 】"_s, u"a : 1"_s, u"b : 'x'"_s}},
        {u"pio"_s, u"s.pio(int4,text)"_s, otProcedure, {u"1"_s, u"x"_s},
         {u"【 実行後パラメータ値 】"_s, u"a : 1"_s, u"b : x1"_s}},
        {u"pout"_s, u"s.pout(int4)"_s, otProcedure, {u"21"_s}, {u"【 実行後パラメータ値 】"_s, u"a : 21"_s, u"doubled : 42"_s}},
        {u"twice"_s, u"s.twice(int4)"_s, otFunction, {QString(), u"3"_s},
         {u"【 実行後パラメータ値 】"_s, u"RESULT : 6"_s, u"x : 3"_s}},
        {u"arr"_s, u"s.arr(int4)"_s, otFunction, {QString(), u"5"_s},
         {u"【 実行後パラメータ値 】"_s, u"RESULT : 5,6"_s, u"n : 5"_s}},
        {u"split"_s, u"s.split(s.pair)"_s, otFunction, {QString(), QString(), u"7"_s, u"'y'"_s},
         {u"【 実行後パラメータ値 】"_s, u"RESULT : 7\ty"_s, u"p.x : 7"_s, u"p.y : 'y'"_s, u"px : 7"_s, u"py : y"_s}},
    };
    for (const Case &c : cases) {
        TfrmExecProc *w = open(c.name, c.signature, c.code);
        ASSERT_NE(w, nullptr);
        type(w, c.values);
        // The whole output is compared, so an extra line, such as an unexpected server message,
        // fails the case as well.
        EXPECT_EQ(run(w), c.listing) << c.name.toStdString();
        EXPECT_EQ(w->wExecStatus, TfrmExecProc::esComplete) << c.name.toStdString();
        EXPECT_EQ(sink.last().Text, u"プログラムを実行しました。"_s);
        w->Release();
    }
    // Of the programs run here only s.p writes to s.log. The stored text is x without quotes,
    // since 'x' was typed as a literal, and reading it through db, another session, shows that the
    // run was committed.
    EXPECT_EQ(db->scalar(u"SELECT a || b FROM s.log"_s), u"1x"_s);
}

TEST_F(ExecProc, ValuesKeepEveryDigitAndCharacter)
{
    TfrmExecProc *w = open(u"keep"_s, u"s.keep(numeric,text,date)"_s);
    ASSERT_NE(w, nullptr);
    // The number has 35 significant digits, far more than a double can hold, so a conversion to
    // floating point anywhere on the way would change it.
    const QString digits = u"12345678901234567890.123456789012345"_s;
    // The text holds what could break an SQL text built by pasting: both kinds of quotes, a
    // semicolon, a comment start, a dollar quote and a backslash. It does not begin with a quote,
    // so it is taken literally as a whole.
    const QString text = u"日本語 'quoted' \"double\" ; -- not a comment $$ \\ end"_s;
    type(w, {QString(), digits, text, u"2026-12-12"_s});
    const QStringList listing = run(w);
    ASSERT_EQ(listing.size(), 5);
    EXPECT_EQ(listing.at(1), u"RESULT : "_s + digits + u"|"_s + text + u"|2026-12-12"_s);
}

TEST_F(ExecProc, ARefusedValueStopsBeforeTheServer)
{
    TfrmExecProc *w = open(u"pio"_s, u"s.pio(int4,text)"_s, otProcedure);
    ASSERT_NE(w, nullptr);
    type(w, {u"abc"_s, u"x"_s});
    // The status is set to a known value first. If it is still esNone after the click, the refusal
    // came before the run changed any state.
    w->wExecStatus = TfrmExecProc::esNone;
    const QString before = w->txtOutput->toPlainText();
    const QString calls = db->scalar(u"SELECT calls FROM pg_stat_user_functions WHERE funcname = 'pio'"_s);
    // The number of message boxes is taken before the click, so the check for asked + 1 proves
    // that the refusal is reported exactly once.
    const qsizetype asked = sink.requests().size();
    w->btnExecClick();
    ASSERT_EQ(sink.requests().size(), asked + 1);
    EXPECT_EQ(sink.last().Text, u"'abc' は有効な整数値ではありません。"_s);
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esNone);
    EXPECT_EQ(w->txtOutput->toPlainText(), before);
    EXPECT_EQ(db->scalar(u"SELECT calls FROM pg_stat_user_functions WHERE funcname = 'pio'"_s), calls);

    // CheckParamValue returns an empty text for an accepted value and a message for a refused one.
    // Integers are checked against the range of their type: 40000 is beyond int2, whose lowest
    // value -32768 still passes, and 2147483648 is one more than int4 can hold. A date is not
    // checked on the client, so "anything" passes and is left to the server, and an empty value
    // passes even for int4.
    struct Case {
        QString value, type;
        bool refused;
    } cases[] = {
        {u"40000"_s, u"int2"_s, true}, {u"-32768"_s, u"int2"_s, false}, {u"2147483648"_s, u"int4"_s, true},
        {u"9223372036854775807"_s, u"int8"_s, false}, {u"1e3"_s, u"float8"_s, false}, {u"NaN"_s, u"numeric"_s, false},
        {u"1,5x"_s, u"numeric"_s, true}, {u"yes"_s, u"bool"_s, false}, {u"maybe"_s, u"bool"_s, true},
        {u"anything"_s, u"date"_s, false}, {u""_s, u"int4"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(!CheckParamValue(c.value, c.type).isEmpty(), c.refused) << c.value.toStdString() << " " << c.type.toStdString();
}

// A run that ends without its values, by a server error or by Esc, which the server's cancel
// answers, says how it ended in place of the values the run before it listed.
TEST_F(ExecProc, ARunThatFailsOrIsCancelledSaysSoInPlaceOfTheLastValues)
{
    // Each case runs twice in one window: first with values that succeed, then with values that do
    // not. The first run puts a RESULT line into the output, without which the later check that
    // none is left would prove nothing.
    const struct {
        const char *what;
        QString name, signature;
        QStringList done, ended;   // the values of a run that lists, of the one that does not
        bool escape;
        QString said;              // the listing's first line after it
        QString told;              // what the message box says
        TfrmExecProc::TExecStatus status;
    } cases[] = {
        {"a server error", u"keep"_s, u"s.keep(numeric,text,date)"_s, {QString(), u"1"_s, u"t"_s, u"2026-12-12"_s},
         {QString(), u"1"_s, u"t"_s, u"not a date"_s}, false, u"【 実行はエラーで終了しました 】"_s,
         u"invalid input syntax for type date"_s, TfrmExecProc::esError},
        {"Esc while the call runs", u"nap"_s, u"s.nap(int4)"_s, {QString(), u"0"_s}, {QString(), u"30"_s}, true,
         u"【 実行は中断されました 】"_s, u"canceling statement due to user request"_s, TfrmExecProc::esCancel},
    };
    for (const auto &c : cases) {
        TfrmExecProc *w = open(c.name, c.signature);
        ASSERT_NE(w, nullptr) << c.what;
        // This test uses real mouse and key events, so the window has to be active to receive
        // them.
        ASSERT_TRUE(activate(w)) << c.what;
        type(w, c.done);
        testsupport::click(w->btnExec);
        ASSERT_EQ(w->wExecStatus, TfrmExecProc::esComplete) << c.what;
        ASSERT_TRUE(w->txtOutput->toPlainText().contains(u"RESULT : "_s)) << c.what;
        // "not a date" gets past the client, which does not check dates, and is refused by the
        // server. The 30 seconds of s.nap only need to outlast the moment when Esc is sent.
        type(w, c.ended);
        QTimer waiting;
        waiting.setInterval(10);
        // The click on the button returns only after the run has ended, so Esc has to come from a
        // timer that fires while the window waits for the server. Every 10 ms it looks whether the
        // connection is waiting. The timer is stopped before the key is sent, so Esc goes out
        // once.
        QObject::connect(&waiting, &QTimer::timeout, [&] {
            if (c.escape && conn->dbsMain.Waiting()) {
                waiting.stop();
                testsupport::keyTo(w, Qt::Key_Escape);
            }
        });
        waiting.start();
        const qsizetype asked = sink.requests().size();
        testsupport::click(w->btnExec);
        // In the error case the callback never stops the timer, so it is stopped here, before the
        // checks.
        waiting.stop();
        ASSERT_EQ(sink.requests().size(), asked + 1) << c.what;
        EXPECT_TRUE(sink.last().Text.contains(c.told)) << c.what << " " << sink.last().Text.toStdString();
        EXPECT_EQ(w->wExecStatus, c.status) << c.what;
        const QString listed = w->txtOutput->toPlainText();
        EXPECT_EQ(listed.split(u'\n').first(), c.said) << c.what << "\n" << listed.toStdString();
        // Values left from the first run would look like the outcome of this one, so no RESULT
        // line may remain.
        EXPECT_FALSE(listed.contains(u"RESULT"_s)) << c.what << "\n" << listed.toStdString();
        // The server ran no call of it any more.
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%nap(%' AND state = 'active' "
                             "AND pid <> pg_backend_pid()"_s),
                  u"0"_s)
            << c.what;
        w->Release();
    }
}

// With the transaction left to the user, a call right after the transaction ended (a typed
// COMMIT) is kept apart like any other: a call that fails goes back alone and says so, the
// transaction the session began takes the next statement, and a commit stores it.
TEST_F(ExecProc, ACallRightAfterATypedCommitGoesBackAlone)
{
    // s.fails inserts the row 6 before it raises its error, so a 6 in s.log at the end would mean
    // that the failed call was not undone.
    ASSERT_TRUE(db->exec(u"CREATE OR REPLACE PROCEDURE s.fails() LANGUAGE plpgsql"
                         " AS $$BEGIN INSERT INTO s.log (a, b) VALUES (6, 'p'); RAISE EXCEPTION 'no'; END$$;"
                         " DELETE FROM s.log"_s));
    // The option is set first and the frame told afterwards; the switch back at the end keeps the
    // same order. ScopedValue restores the option even when an assertion leaves the test early.
    testsupport::ScopedValue<bool> mode(Option.UpdateToCommit, false);
    frame->UpdateToCommitChanged(true);
    TDBConnection *session = conn->MainConnection();
    conn->ExecuteSQL(u"commit"_s);
    // The session must really be outside a transaction here. Otherwise the call would run in a
    // transaction that is already open, which is a different case from the one under test.
    ASSERT_EQ(session->TransactionStatus(), TDBTxStatus::Idle);
    TfrmExecProc *w = open(u"fails"_s, u"s.fails()"_s, otProcedure);
    ASSERT_NE(w, nullptr);
    w->btnExec->click();
    EXPECT_TRUE(sink.last().Text.contains(u"このストアドプログラムの実行による変更を取り消しました。"_s))
        << sink.last().Text.toStdString();
    // The failed call took back its own changes but did not end the transaction, so the insert
    // that follows joins it and stays uncommitted until CommitWork().
    EXPECT_EQ(session->TransactionStatus(), TDBTxStatus::InTransaction);
    conn->ExecuteSQL(u"insert into s.log (a, b) values (78, 'after')"_s);
    session->CommitWork();
    // Read from another session, only 78 is there: the insert after the failure was stored, and
    // the row 6 of the failed call was not.
    EXPECT_EQ(db->scalar(u"SELECT string_agg(a::text, ',') FROM s.log"_s), u"78"_s);
    w->Release();
    // Whatever transaction the session has open is ended before auto-commit returns, so that no
    // lock or pending change is carried past the switch.
    conn->ExecuteSQL(u"ROLLBACK"_s);
    Option.UpdateToCommit = true;
    frame->UpdateToCommitChanged(false);
    ASSERT_TRUE(db->exec(u"DELETE FROM s.log"_s));
}

// With the transaction left to the user, a procedure that commits inside cannot run in the
// user's open transaction: the runner says why, and the user's earlier work stays pending in
// a transaction that still takes statements. With auto-commit on the same call commits.
TEST_F(ExecProc, AProcedureThatCommitsInsideIsRefusedInTheUsersTransaction)
{
    ASSERT_TRUE(db->exec(u"CREATE OR REPLACE PROCEDURE s.commits() LANGUAGE plpgsql"
                         " AS $$BEGIN INSERT INTO s.log (a, b) VALUES (5, 'p'); COMMIT; END$$; DELETE FROM s.log"_s));
    // In the manual case the row 77 is inserted first and must still be pending after the refusal:
    // the user's session sees it and another session sees nothing. In the auto-commit case the
    // procedure's own COMMIT stores row 5, which both sessions then see.
    const struct {
        const char *name;
        bool autoCommit;
        const char *told;         // a part of the box's text
        const char *pending;      // the rows the user's session sees
        const char *committed;    // the rows another session sees
    } cases[] = {
        {"manual", false,
         "このプロシージャは内部で COMMIT または ROLLBACK を行うため、開いているトランザクションの中では実行できません。"
         "「編集時に自動的に COMMIT する」がオフの間は、接続のトランザクションが常に開いています。\n"
         "このストアドプログラムの実行による変更を取り消しました。それより前の変更はトランザクションに残っています",
         "77", ""},
        {"auto-commit", true, "プログラムを実行しました。", "5", "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedValue<bool> mode(Option.UpdateToCommit, c.autoCommit);
        if (!c.autoCommit)
            frame->UpdateToCommitChanged(true);
        TDBConnection *session = conn->MainConnection();
        if (!c.autoCommit)
            conn->ExecuteSQL(u"insert into s.log (a, b) values (77, 'keep me')"_s);
        TfrmExecProc *w = open(u"commits"_s, u"s.commits()"_s, otProcedure);
        ASSERT_NE(w, nullptr);
        w->btnExec->click();
        EXPECT_TRUE(sink.last().Text.contains(QString::fromUtf8(c.told))) << sink.last().Text.toStdString();
        // The same table is read through two sessions. The window's own connection also sees its
        // uncommitted rows, while db sees only what was committed, so the two results together
        // tell pending from stored.
        EXPECT_EQ(session->ExecSQLScalar(u"SELECT string_agg(a::text, ',' ORDER BY a) FROM s.log"_s).toString(),
                  QString::fromUtf8(c.pending));
        // string_agg over no rows is NULL; coalesce turns it into the empty text that the manual
        // case expects.
        EXPECT_EQ(db->scalar(u"SELECT coalesce(string_agg(a::text, ',' ORDER BY a), '') FROM s.log"_s),
                  QString::fromUtf8(c.committed));
        EXPECT_EQ(session->TransactionStatus(), c.autoCommit ? TDBTxStatus::Idle : TDBTxStatus::InTransaction);
        w->Release();
        if (!c.autoCommit) {
            // The rollback discards the pending row 77, which the DELETE below could not see from
            // its own session, so the next case starts with an empty table.
            conn->ExecuteSQL(u"ROLLBACK"_s);
            // Back to auto-commit as the options dialog takes it: the session no longer
            // begins a transaction of its own.
            Option.UpdateToCommit = true;
            frame->UpdateToCommitChanged(false);
        }
        ASSERT_TRUE(db->exec(u"DELETE FROM s.log"_s));
    }
}

TEST_F(ExecProc, OneWindowPerProgramAndOverload)
{
    TfrmExecProc *first = open(u"twice"_s, u"s.twice(int4)"_s);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->windowTitle().startsWith(u"ストアドプログラム実行 - "_s));
    EXPECT_TRUE(first->windowTitle().contains(u"twice(int4)"_s)) << first->windowTitle().toStdString();
    // The same overload is asked for while its window is open, so Create gives up with EAbort. The
    // overload for text has another oid and gets a window of its own.
    EXPECT_THROW(open(u"twice"_s, u"s.twice(int4)"_s), EAbort);
    TfrmExecProc *other = open(u"twice"_s, u"s.twice(text)"_s);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    int windows = 0;
    // The cast yields null for other kinds of child windows, so each run window adds one. The
    // count of 2 also shows that the aborted open left no window behind.
    for (TktMDIChild *child : frame->MDIChildList())
        windows += qobject_cast<TfrmExecProc *>(child) != nullptr;
    EXPECT_EQ(windows, 2);
}

TEST_F(ExecProc, TheConnectionWindowsExecuteCommandOpensOneWindowPerSelectedProgram)
{
    ASSERT_TRUE(HasProgramRunner());
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"FUNCTION"_s}));
    int selected = 0;
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = conn->lstObject->topLevelItem(i);
        // Every item is set explicitly, so a selection made earlier is cleared. Both overloads
        // carry the same name in column 0, hence the two selected items.
        item->setSelected(item->text(0) == u"twice");
        selected += item->isSelected();
    }
    ASSERT_EQ(selected, 2);
    conn->findChild<QAction *>(u"actExec"_s)->trigger();
    conn->findChild<QAction *>(u"actExec"_s)->trigger(); // the open windows are shown again
    QStringList titles;
    for (TktMDIChild *child : frame->MDIChildList())
        if (qobject_cast<TfrmExecProc *>(child))
            titles << child->windowTitle();
    ASSERT_EQ(titles.size(), 2);
    // Two windows alone could both belong to one overload. The captions include the argument
    // types, so different captions show that each selected item opened its own program.
    EXPECT_NE(titles.at(0), titles.at(1));
}

TEST_F(ExecProc, TheSourceEditorsExecuteCommandOpensIt)
{
    // The editor is opened on the overload for text, and the caption check below expects
    // twice(text). Passing on only the name could just as well open the overload for int4.
    const qint64 twice = oid(u"s.twice(text)"_s);
    QWidget *editor = conn->OpenObject(otFunction, u"s"_s, u"twice"_s, omDefine, false, 0, int(twice), {});
    ASSERT_NE(editor, nullptr);
    QAction *exec = editor->findChild<QAction *>(u"actExec"_s);
    ASSERT_NE(exec, nullptr);
    ASSERT_TRUE(exec->isEnabled());
    exec->trigger();
    // The action returns no window, so the new one is looked up among the frame's children.
    TfrmExecProc *w = nullptr;
    for (TktMDIChild *child : frame->MDIChildList())
        if (auto *found = qobject_cast<TfrmExecProc *>(child))
            w = found;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowTitle().contains(u"twice(text)"_s)) << w->windowTitle().toStdString();
    EXPECT_TRUE(w->btnDebug->isEnabled() == false); // a function in SQL has no debugger
    static_cast<TktForm *>(editor)->SetModified(false);
    static_cast<TktMDIChild *>(editor)->Release();
}

// A VARIADIC or array value is one value the server receives as the array it stands for:
// an array literal as typed, or a comma list whose elements are quoted on the client;
// nothing typed there is ever run as SQL.
TEST_F(ExecProc, ArrayValuesAreSentAsValuesNeverAsCode)
{
    // The quoting rules show in the results. 'it''s' becomes it's, a comma inside quotes or $$
    // does not split an element, a bare NULL is a null element, and double quotes are kept as
    // characters. In s.vany the NULL and the empty text add nothing to the joined result, whereas
    // s.vfmt prints them apart, as NULL and ''.
    const struct {
        const char *what;
        QString name, signature;
        int code;
        QStringList values; // typed into the argument rows after RESULT
        QString result;     // the RESULT line, or the start of the error shown
        bool fails;
    } cases[] = {
        {"a list of numbers", u"sum3"_s, u"s.sum3(int4[])"_s, otFunction, {u"1, 2, 3"_s}, u"RESULT : 6"_s, false},
        {"an array literal", u"sum3"_s, u"s.sum3(int4[])"_s, otFunction, {u"{1,2,3}"_s}, u"RESULT : 6"_s, false},
        {"a subquery is text, refused by the element type", u"sum3"_s, u"s.sum3(int4[])"_s, otFunction,
         {u"1,(select s.mark())"_s}, u"ERROR: invalid input syntax for type integer: \"(select s.mark())\""_s, true},
        {"quoted texts, NULL and a subquery as texts", u"vcat"_s, u"s.vcat(text[])"_s, otFunction,
         {u"'it''s', plain, (select s.mark()), NULL, 'a,b', E'\\\\x', \"dq\""_s},
         u"RESULT : {it's,plain,\"(select s.mark())\",NULL,\"a,b\",\"\\\\x\",\"\\\"dq\\\"\"}"_s, false},
        {"an array beside a variadic", u"firsts"_s, u"s.firsts(int4[],text[])"_s, otFunction,
         {u"{7,8}"_s, u"$$x,y$$"_s}, u"RESULT : 7/x,y"_s, false},
        {"VARIADIC \"any\": the values one by one", u"vany"_s, u"s.vany(\"any\")"_s, otFunction,
         {u"'it''s', plain, NULL, (select s.mark()), '', E'\\\\x', {}"_s}, u"RESULT : it'splain(select s.mark())\\x{}"_s,
         false},
        {"VARIADIC \"any\" after an argument: NULL and an empty text apart", u"vfmt"_s, u"s.vfmt(text,\"any\")"_s,
         otFunction, {u"%L|%L|%L"_s, u"1, NULL, ''"_s}, u"RESULT : '1'|NULL|''"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // s.marks is emptied before each case, so a row found afterwards can only come from this
        // case.
        ASSERT_TRUE(db->exec(u"DELETE FROM s.marks"_s));
        TfrmExecProc *w = open(c.name, c.signature, c.code);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(activate(w));
        const QList<QTreeWidgetItem *> all = nodes(w);
        // Index i + 1 skips the RESULT row, as these value lists start with the first argument.
        for (qsizetype i = 0; i < c.values.size(); ++i)
            typeInto(w, all.at(i + 1), c.values.at(i));
        testsupport::click(w->btnExec);
        if (c.fails) {
            EXPECT_EQ(w->wExecStatus, TfrmExecProc::esError);
            // Only the start is compared, since the server may add further lines to its error,
            // such as the position or context.
            EXPECT_TRUE(sink.last().Text.startsWith(c.result)) << sink.last().Text.toStdString();
        } else {
            EXPECT_EQ(w->wExecStatus, TfrmExecProc::esComplete) << sink.last().Text.toStdString();
            EXPECT_EQ(w->txtOutput->toPlainText().split(u'\n').value(1), c.result);
        }
        // The typed text must not appear in the statement, even in the cases that contain
        // s.mark(): the value travels as a parameter, apart from the SQL.
        EXPECT_FALSE(w->qryExec->SQL().contains(u"mark"_s)) << w->qryExec->SQL().toStdString();
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM s.marks"_s), u"0"_s) << "no code of a value ran";
        w->Release();
    }

    // A procedure without output runs in a DO block: the array is a literal there.
    TfrmExecProc *w = open(u"keepv"_s, u"s.keepv(text[])"_s, otProcedure);
    ASSERT_NE(w, nullptr);
    // The list has two elements, $$ and (select s.mark()). Because the first holds the default
    // quoting of the block, the expected text uses the tag $call$.
    type(w, {u"'$$', (select s.mark())"_s});
    w->BuildCallSQL();
    EXPECT_EQ(w->qryExec->SQL(),
              u"DO $call$\nBEGIN\nCALL \"s\".\"keepv\"(VARIADIC '{\"$$\",\"(select s.mark())\"}');\nEND\n$call$;"_s);
    run(w);
    // s.keepv fills only column b, so a IS NULL picks out its row among any others in the log. The
    // subquery was stored as text, and the count on s.marks confirms that it did not run.
    EXPECT_EQ(db->scalar(u"SELECT b FROM s.log WHERE a IS NULL"_s), u"{$$,\"(select s.mark())\"}"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM s.marks"_s), u"0"_s);
    ASSERT_TRUE(db->exec(u"DELETE FROM s.log WHERE a IS NULL"_s));

    // A procedure's DO block takes the values of VARIADIC "any" as literals, one by one.
    w = open(u"pany"_s, u"s.pany(\"any\")"_s, otProcedure);
    ASSERT_NE(w, nullptr);
    // Here each element becomes an argument of its own. The NULL stays bare while the empty text
    // is written as ''::text, so the two remain different. Only the call text is checked; the
    // procedure is not run.
    type(w, {u"'$$', NULL, ''"_s});
    w->BuildCallSQL();
    EXPECT_EQ(w->qryExec->SQL(), u"DO $call$\nBEGIN\nCALL \"s\".\"pany\"('$$'::text, NULL, ''::text);\nEND\n$call$;"_s);

    // What cannot be read as a list stops before anything is sent.
    for (const QString &bad : {u"1,,2"_s, u"'open, 2"_s, u"E'\\u00', 1"_s})
        EXPECT_THROW(ArrayArgumentText(bad), EktError) << bad.toStdString();
}

// The RESULT and OUT rows are what the run gives back: they take no typed value.
TEST_F(ExecProc, ResultAndOutRowsTakeNoInput)
{
    TfrmExecProc *w = open(u"split"_s, u"s.split(s.pair)"_s);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(activate(w));
    const QList<QTreeWidgetItem *> all = nodes(w);
    // RESULT, p, p.x, p.y, px, py
    typeInto(w, all.at(2), u"7"_s);
    // The edit box has to be seen open on an input row first; otherwise its absence on the RESULT
    // and OUT rows would also fit a box that never opens.
    EXPECT_TRUE(w->txtParam->isVisible());
    // The text 99 is typed right after x was being edited. If the box stayed open or kept the
    // keys, 99 would end up in x, which is why x is compared with 7 further down.
    for (const int i : {0, 4, 5}) {
        typeInto(w, all.at(i), u"99"_s);
        EXPECT_FALSE(w->txtParam->isVisible()) << all.at(i)->text(0).toStdString();
    }
    // An input row must still accept a value after clicks on rows that take none.
    typeInto(w, all.at(3), u"'y'"_s);
    for (const int i : {0, 4, 5})
        EXPECT_TRUE(static_cast<TktTreeNode *>(all.at(i))->SubItems().value(1).isEmpty()) << all.at(i)->text(0).toStdString();
    EXPECT_EQ(static_cast<TktTreeNode *>(all.at(2))->SubItems().value(1), u"7"_s);
    EXPECT_EQ(run(w), (QStringList{u"【 実行後パラメータ値 】"_s, u"RESULT : 7\ty"_s, u"p.x : 7"_s, u"p.y : 'y'"_s,
                                   u"px : 7"_s, u"py : y"_s}));
}

} // namespace
