// The source editor's texts without a server: the header rewrite of script output, the
// signature that decides whether a compile closes the window, the statements of a text
// with their lines, the DROP statements, a package's headers and the renames of a new
// object's CREATE lines.
#include "support/scopedvalue.h"

#include "core/ktconst.h"
#include "core/ktoptions.h"
#include "programs/sourcesql.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// The prefix replaces the whole qualifier, its dot included, and an empty prefix removes it. With
// an empty prefix s.f(a s.t) becomes f(a s.t): the argument's type keeps its schema. In the quoted
// case the dot and the doubled quote inside the quotes belong to the schema's name and must not
// end it.
TEST(SourceSql, OnlyTheHeadersQualifierFollowsTheScriptOption)
{
    const struct {
        const char *what;
        QString line;
        QString prefix;
        QString expected;
    } cases[] = {
        {"plain schema dropped", u"CREATE OR REPLACE FUNCTION s.f(a s.t)"_s, QString(),
         u"CREATE OR REPLACE FUNCTION f(a s.t)"_s},
        {"plain schema quoted", u"CREATE OR REPLACE FUNCTION s.f(a s.t)"_s, u"\"s\"."_s,
         u"CREATE OR REPLACE FUNCTION \"s\".f(a s.t)"_s},
        {"quoted schema with a dot and a quote", u"CREATE OR REPLACE PROCEDURE \"a.\"\"b\".\"P\"(x text)"_s,
         QString(), u"CREATE OR REPLACE PROCEDURE \"P\"(x text)"_s},
        {"no qualifier", u"CREATE OR REPLACE FUNCTION f(a s.t)"_s, QString(), u"CREATE OR REPLACE FUNCTION f(a s.t)"_s},
        {"a body line is never touched", u"  PERFORM s.f(1);"_s, QString(), u"  PERFORM s.f(1);"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RequalifyRoutineHeader(c.line, c.prefix), c.expected) << c.what;
}

TEST(SourceSql, TheSignatureIsTheNameTheArgumentsAndTheResult)
{
    const QStringList loaded{u"CREATE OR REPLACE FUNCTION public.f(a integer)"_s, u" RETURNS integer"_s,
                             u" LANGUAGE plpgsql"_s, u"AS $function$"_s, u"BEGIN RETURN a; END"_s,
                             u"$function$"_s, u";"_s};
    const QString base = SourceSignature(loaded, u"FUNCTION"_s);
    // The signature is the header's tokens in upper case with one blank between them, up to the
    // end of the result. CREATE OR REPLACE FUNCTION itself is not part of it.
    EXPECT_EQ(base, u"PUBLIC . F ( A INTEGER ) RETURNS INTEGER"_s);
    // The name, the arguments and the result make the routine another one; what it does
    // (its body, language, volatility, cost, settings) does not.
    const struct {
        const char *what;
        // Index into the loaded lines, counted from 0, of the one line the case replaces.
        int line;
        QString text;
        // Whether the signature must still equal the base. The quoted "F" must differ although the
        // unquoted f is folded to F, because PostgreSQL treats them as two names.
        bool same;
    } cases[] = {
        {"body", 4, u"BEGIN RETURN a + 1; END"_s, true},
        {"argument type", 0, u"CREATE OR REPLACE FUNCTION public.f(a bigint)"_s, false},
        {"name", 0, u"CREATE OR REPLACE FUNCTION public.g(a integer)"_s, false},
        {"quoted name", 0, u"CREATE OR REPLACE FUNCTION public.\"F\"(a integer)"_s, false},
        {"blanks, case and a comment in the header", 0, u"create  or replace function PUBLIC.f( a /* x */ INTEGER )"_s, true},
        {"result", 1, u" RETURNS bigint"_s, false},
        {"a set of results", 1, u" RETURNS SETOF integer"_s, false},
        {"a result named like a clause", 1, u" RETURNS public.cost"_s, false},
        {"language", 2, u" LANGUAGE sql"_s, true},
        {"cost", 2, u" LANGUAGE plpgsql COST 5"_s, true},
        {"volatility, strictness and settings", 2,
         u" LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE SET search_path = public"_s, true},
        {"NULL input", 2, u" LANGUAGE plpgsql RETURNS NULL ON NULL INPUT"_s, true},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case, so that one change is measured at a time.
        QStringList lines = loaded;
        lines[c.line] = c.text;
        EXPECT_EQ(SourceSignature(lines, u"FUNCTION"_s) == base, c.same) << c.what;
    }
    // With everything on one line the signature has to stop at LANGUAGE by itself; a procedure has
    // no result to add.
    EXPECT_EQ(SourceSignature({u"CREATE PROCEDURE s.p(a int) LANGUAGE plpgsql AS $$BEGIN END$$;"_s}, u"PROCEDURE"_s),
              u"S . P ( A INT )"_s);
    // A body in the SQL-standard form has no AS before it, so BEGIN ATOMIC must end the result as
    // well.
    EXPECT_EQ(SourceSignature({u"CREATE FUNCTION f(a int) RETURNS int"_s, u"BEGIN ATOMIC SELECT a; END;"_s}, u"FUNCTION"_s),
              u"F ( A INT ) RETURNS INT"_s);
    // For a type the name alone counts, so a changed list of labels leaves the signature as it
    // was.
    EXPECT_EQ(SourceSignature({u"CREATE TYPE s.t AS ENUM ('a');"_s}, u"TYPE"_s), u"S . T"_s);
    EXPECT_EQ(SourceSignature({u"SELECT 1"_s, u"AS x"_s}, u"FUNCTION"_s), QString()) << "no CREATE";
}

TEST(SourceSql, StatementsKeepTheirLinesAndBodies)
{
    // The semicolon in the second line stands inside the $q$ body and must not split the
    // statement, and the $$ pair there is plain text because only $q$ closes the body. The real
    // separator is the line with the lone semicolon. The last statement has none and still counts.
    const QStringList lines{u""_s,
                            u"CREATE FUNCTION f() RETURNS int AS $q$"_s,
                            u"SELECT ';' || $$x$$"_s,
                            u"$q$ LANGUAGE sql"_s,
                            u" ; "_s,
                            u"  "_s,
                            u"COMMENT ON FUNCTION f() IS '日本語'"_s};
    const QList<TSourceStatement> statements = SourceStatements(lines);
    ASSERT_EQ(statements.size(), 2);
    // Neither the separator nor the blank before it belongs to the text; the lines are joined by a
    // single line feed.
    EXPECT_EQ(statements[0].Text, u"CREATE FUNCTION f() RETURNS int AS $q$\nSELECT ';' || $$x$$\n$q$ LANGUAGE sql"_s);
    // Lines are counted from 0 in the list given, and empty lines before a statement are skipped:
    // the first statement starts at 1, the second at 6.
    EXPECT_EQ(statements[0].FirstLine, 1);
    EXPECT_EQ(statements[1].FirstLine, 6);
    const struct {
        int position;
        int line;
    } positions[] = {{0, 1}, {1, 1}, {39, 1}, {40, 2}, {int(statements[0].Text.indexOf(u"LANGUAGE")) + 1, 3}};
    for (const auto &p : positions)
        EXPECT_EQ(StatementLineAt(statements[0], p.position), p.line) << p.position;
}

TEST(SourceSql, DropStatements)
{
    // With the option off, s stays bare while P is quoted for its capital, so the expected texts
    // show both forms.
    const ScopedValue lower(Option.UseLowerName, false);
    // Below 110000 a procedure is dropped by its name alone, and a requested cascade is not
    // written; the same holds for a package. Where arguments are written, a blank follows the
    // closing parenthesis, which is why the cascading function has two blanks before CASCADE.
    const struct {
        const char *what;
        int code;
        int dbVer;
        bool cascade;
        QString expected;
    } cases[] = {
        {"procedure before 11", otProcedure, 100000, true, u"DROP PROCEDURE s.\"P\""_s},
        {"procedure from 11", otProcedure, 110000, false, u"DROP PROCEDURE s.\"P\"(\"my s\".t,int4) "_s},
        {"function", otFunction, 150000, false, u"DROP FUNCTION s.\"P\"(\"my s\".t,int4) "_s},
        {"function cascade", otFunction, 150000, true, u"DROP FUNCTION s.\"P\"(\"my s\".t,int4)  CASCADE"_s},
        {"package never cascades", otPackage, 140000, true, u"DROP PACKAGE s.\"P\""_s},
        {"type cascade", otType, 150000, true, u"DROP TYPE s.\"P\" CASCADE"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SourceDropStatement(c.code, c.dbVer, u"s"_s, u"P"_s, u"\"my s\".t,int4"_s, c.cascade), c.expected)
            << c.what;
}

TEST(SourceSql, PackageHeadersAreFoundByTheirWords)
{
    // With the option on, even the lower-case pk is written in quotes.
    const ScopedValue lower(Option.UseLowerName, true);
    // The body uses CR LF and the head bare line feeds; both must split into clean lines. The head
    // is closed by a semicolon line and an empty line, whereas the end of the body is left without
    // a semicolon.
    const QStringList lines = PackageLines(u"create or replace package s.pk\nis\n  x int;\nend pk"_s,
                                           u"CREATE OR REPLACE PACKAGE BODY s.pk\r\nIS\r\nEND pk"_s, u"\"s\"."_s,
                                           u"pk"_s);
    EXPECT_EQ(lines, QStringList({u"CREATE OR REPLACE PACKAGE \"s\".\"pk\" IS"_s, u"is"_s, u"  x int;"_s,
                                  u"end pk"_s, u";"_s, QString(), u"CREATE OR REPLACE PACKAGE BODY \"s\".\"pk\" IS"_s,
                                  u"IS"_s, u"END pk"_s}));
    // A head without a recognisable header keeps its text; the body is searched after it.
    const QStringList plain = PackageLines(u"package pk is end"_s, u"CREATE OR REPLACE PACKAGE BODY pk IS"_s,
                                           QString(), u"pk"_s);
    EXPECT_EQ(plain.first(), u"package pk is end"_s);
    EXPECT_EQ(plain.last(), u"CREATE OR REPLACE PACKAGE BODY \"pk\" IS"_s);
}

TEST(SourceSql, RenamesOfANewObjectFollowTheCreateLines)
{
    const struct {
        const char *what;
        QStringList lines;
        // Both carry the dot next to the name, so that only a qualified name matches and not the
        // same letters elsewhere in the line.
        QString from, to;
        // When set, the CREATE PACKAGE BODY line is renamed along with the head; both must carry
        // the same name for the package to compile.
        bool package;
        QStringList expected;
    } cases[] = {
        {"function name", SourceTemplate(otFunction, 150000, u"\"s\""_s, u"\"f\""_s).mid(0, 2), u".\"f\""_s,
         u".\"g\""_s, false, {u"CREATE FUNCTION \"s\".\"g\"() /* (引数, 引数...) */"_s, u"RETURNS -- 戻り値のデータ型"_s}},
        {"package head and body", {u"CREATE PACKAGE \"s\".\"p\""_s, u"IS"_s, u"CREATE PACKAGE BODY \"s\".\"p\""_s},
         u".\"p\""_s, u".\"q\""_s, true,
         {u"CREATE PACKAGE \"s\".\"q\""_s, u"IS"_s, u"CREATE PACKAGE BODY \"s\".\"q\""_s}},
        {"old name no longer there", {u"CREATE TYPE x.y"_s}, u"\"s\"."_s, u"\"t\"."_s, false, {u"CREATE TYPE x.y"_s}},
    };
    for (const auto &c : cases) {
        // ReplaceInHeaders changes the list in place, so it works on a copy and the case stays as
        // written.
        QStringList lines = c.lines;
        ReplaceInHeaders(lines, c.from, c.to, c.package);
        EXPECT_EQ(lines, c.expected) << c.what;
    }
    // Below 110000 the procedure template uses the IS form; from 110000 on its second line is a
    // remark on the choice of language, as the next check shows.
    EXPECT_EQ(SourceTemplate(otProcedure, 100000, u"S"_s, u"N"_s),
              QStringList({u"CREATE PROCEDURE S.N() /* (引数, 引数...) */"_s, u"IS"_s, u"BEGIN"_s, u"  NULL;"_s,
                           u"END ;"_s}));
    EXPECT_EQ(SourceTemplate(otProcedure, 110000, u"S"_s, u"N"_s).at(1), u"-- 手続き言語の指定が【PL/pgSQL】の場合"_s);
    // A table has no source template, and the answer is an empty list.
    EXPECT_TRUE(SourceTemplate(otTable, 150000, u"S"_s, u"N"_s).isEmpty());
}

} // namespace
