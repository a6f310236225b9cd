// The aggregate editor on the test server: the exported scripts of plain, moving,
// ordered-set, hypothetical-set, argument-less, variadic and oddly named aggregates, each
// replayed to give back the same catalog row; captions and DROP statements that name
// ordered-set aggregates as their headers do; a compile from the source page that keeps
// owner, privileges and comment; a failing compile that changes nothing; drop with and
// without CASCADE; a new aggregate from its template through the new-object command; the
// privilege page's compile; an aggregate that is gone.
#include "relations/ddlexecfixture.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "connection/objeditors.h"
#include "controls/ktchklst.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "programs/faggregate.h"
#include "programs/programs.h"
#include "relations/fragrant.h"

#include <QBuffer>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// Roles belong to the whole server and not to one database, so the process number keeps two runs
// on the same server from using each other's roles. It has to be defined before the three names
// built from it.
const QString pid = QString::number(QCoreApplication::applicationPid());
const QString kOwner = u"agg_owner_"_s + pid;
const QString kUser = u"agg_user_"_s + pid;
const QString kNew = u"agg_new_"_s + pid;

// Makes an SQL literal by doubling the apostrophes: it's becomes 'it''s'. A signature with quoted
// names can then be passed as text to to_regprocedure.
QString lit(QString text)
{
    return u'\'' + text.replace(u'\'', u"''"_s) + u'\'';
}

// Two routes to the server meet in these tests: db runs the set-up and the checks, while conn is
// the program's own connection window, through which the editors are opened and compiled. The
// roles and the schemas last for the whole suite, so a test that changes a shared aggregate has to
// leave it as it was or work on one of its own.
class AggregateEditor : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        // First, because db, used by the next statement, is ready after the base set-up.
        DDLExecTest::SetUpTestSuite();
        // The drops before the creates clear away roles that an interrupted run with the same
        // process number may have left.
        db->exec(u"DROP ROLE IF EXISTS %1; DROP ROLE IF EXISTS %2; DROP ROLE IF EXISTS %3; CREATE ROLE %1; CREATE ROLE %2; "
                 "CREATE ROLE %3;"_s.arg(kOwner, kUser, kNew));
        // The aggregates differ in what the catalog records. os2 and os3 have the same three
        // argument types, and just the number of direct arguments tells them apart: two and one,
        // against one and two. Their final functions take the state followed by the direct
        // arguments, so os_final2 has three parameters and os_final1 two. The quoted schema and
        // the name with a quote inside test the quoting.
        db->exec(uR"sql(
            CREATE SCHEMA s;
            CREATE SCHEMA "Sch Ä";
            CREATE FUNCTION s.add(bigint, integer) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS 'SELECT $1 + $2';
            CREATE FUNCTION s.sub(bigint, integer) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS 'SELECT $1 - $2';
            CREATE FUNCTION s.fin(bigint) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT $1::text';
            CREATE FUNCTION s.comb(bigint, bigint) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS 'SELECT $1 + $2';
            CREATE FUNCTION s.os_trans(text, text) RETURNS text LANGUAGE sql IMMUTABLE
                AS 'SELECT coalesce($1, '''') || $2';
            CREATE FUNCTION s.os_trans2(text, text, text) RETURNS text LANGUAGE sql IMMUTABLE
                AS 'SELECT coalesce($1, '''') || $2 || $3';
            CREATE FUNCTION s.os_final2(text, integer, text) RETURNS text LANGUAGE sql IMMUTABLE
                AS 'SELECT $1 || $2 || $3';
            CREATE FUNCTION s.os_final1(text, integer) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT $1 || $2';
            CREATE FUNCTION s.catf(text, VARIADIC text[]) RETURNS text LANGUAGE sql IMMUTABLE
                AS 'SELECT coalesce($1, '''') || array_to_string($2, '''')';
            CREATE AGGREGATE s.plain(integer) (SFUNC = s.add, STYPE = bigint, INITCOND = '0');
            CREATE AGGREGATE s.moving(integer) (SFUNC = s.add, STYPE = bigint, INITCOND = '0', FINALFUNC = s.fin,
                MSFUNC = s.add, MINVFUNC = s.sub, MSTYPE = bigint, MINITCOND = '0', MFINALFUNC = s.fin);
            CREATE AGGREGATE s.pct(float8 ORDER BY anyelement) (SFUNC = ordered_set_transition, STYPE = internal,
                FINALFUNC = percentile_disc_final, FINALFUNC_EXTRA);
            CREATE AGGREGATE s.os2(integer, text ORDER BY text) (SFUNC = s.os_trans, STYPE = text,
                FINALFUNC = s.os_final2);
            CREATE AGGREGATE s.os3(integer ORDER BY text, text) (SFUNC = s.os_trans2, STYPE = text,
                FINALFUNC = s.os_final1);
            CREATE AGGREGATE s.hyp(VARIADIC "any" ORDER BY VARIADIC "any") (SFUNC = ordered_set_transition_multi,
                STYPE = internal, FINALFUNC = rank_final, FINALFUNC_EXTRA, HYPOTHETICAL);
            CREATE AGGREGATE s.cnt(*) (SFUNC = int8inc, STYPE = bigint, INITCOND = '0');
            CREATE AGGREGATE s.cat(VARIADIC items text[]) (SFUNC = s.catf, STYPE = text);
            CREATE AGGREGATE s.strcat(text) (SFUNC = textcat, STYPE = text, INITCOND = '');
            CREATE AGGREGATE s.par(integer) (SFUNC = s.add, STYPE = bigint, COMBINEFUNC = s.comb, PARALLEL = SAFE,
                INITCOND = '0');
            CREATE AGGREGATE "Sch Ä"."Agg""x"(text) (SFUNC = textcat, STYPE = text, INITCOND = 'it''s', SORTOP = '>');
            COMMENT ON AGGREGATE "Sch Ä"."Agg""x"(text) IS 'コメント ''引用''';
        )sql"_s);
    }
    static void TearDownTestSuite()
    {
        // PostgreSQL refuses to drop a role that still owns objects or holds privileges, so DROP
        // OWNED clears both first. It must run before the base tear-down, while the test database
        // is still there.
        db->exec(u"DROP OWNED BY %1, %2, %3; DROP ROLE %1; DROP ROLE %2; DROP ROLE %3;"_s.arg(kOwner, kUser, kNew));
        DDLExecTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        // The base set-up comes first, then the editors are registered, because the tests ask conn
        // for a window by object type and not by class.
        DDLExecTest::SetUp();
        RegisterProgramEditors();
    }
    void TearDown() override
    {
        // Loops over a separate list, so releasing a window cannot disturb the iteration. The
        // modified mark is cleared first so that a window a failed test left with edits does not
        // count as unsaved, and the windows go before the base class tears down the rest.
        for (TfrmAggregate *e : editors()) {
            e->SetModified(false);
            e->Release();
        }
        DDLExecTest::TearDown();
    }
    // Picks the aggregate editors out of the frame's child windows, so other open windows do not
    // affect the counts. Tests that expect a window to have closed by itself call settle() first.
    QList<TfrmAggregate *> editors() const
    {
        QList<TfrmAggregate *> list;
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *e = qobject_cast<TfrmAggregate *>(child))
                list.append(e);
        return list;
    }
    // The pg_proc oid of a signature, as the object list passes it; -1 when there is none.
    static int oidOf(const QString &signature)
    {
        // to_regprocedure gives NULL for an unknown signature where a cast to regprocedure would
        // raise an error. The empty text then becomes -1, which the tests use to show that an
        // aggregate is gone.
        const QString oid = db->scalar(u"SELECT to_regprocedure(%1)::oid"_s.arg(lit(signature)));
        return oid.isEmpty() ? -1 : int(oid.toUInt());
    }
    // The column is put into the statement as it stands, so it has to be an expression over p or n
    // such as "p.proname". The name comes back raw, without quotes, which is the form OpenObject
    // and OutputScript are given.
    static QString nameOf(const QString &signature, const char *column)
    {
        return db->scalar(u"SELECT %1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                          "WHERE p.oid = to_regprocedure(%2)"_s.arg(QLatin1String(column), lit(signature)));
    }
    // Gives nullptr when no window opened or when the window is of another class, so callers check
    // it before use.
    TfrmAggregate *open(const QString &signature, TOpenMode mode = omSource)
    {
        return qobject_cast<TfrmAggregate *>(conn->OpenObject(otAggregate, nameOf(signature, "n.nspname"),
                                                              nameOf(signature, "p.proname"), mode, false, 0,
                                                              oidOf(signature), {}));
    }
    // The DDL the connection window writes through the editor, from memory (UTF-16 LE).
    QString exported(const QString &signature)
    {
        // Collects the output in memory. Schema, name and oid are looked up afresh on each call,
        // so this also works after an aggregate has been dropped and made again under a new oid.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otAggregate, nameOf(signature, "n.nspname"), nameOf(signature, "p.proname"), buffer, {},
                           {}, oidOf(signature), {});
        const QByteArray bytes = buffer.data();
        // Two bytes make one UTF-16 unit, hence half the byte count as the length.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    // Everything the catalog holds of an aggregate's definition, oids as names.
    static QString definition(const QString &signature)
    {
        // concat_ws skips NULL parts, which would hide the difference between a missing initial
        // condition and an empty one. The coalesce to '<null>' keeps them apart: s.strcat has ''
        // and s.cat has none. Types and the sort operator are given as names, and the row's own
        // oid is left out, because a recreated aggregate gets a new one.
        return db->scalar(
            u"SELECT concat_ws('|', a.aggkind, a.aggnumdirectargs, a.aggtransfn, a.aggfinalfn, a.aggcombinefn, "
            "a.aggserialfn, a.aggdeserialfn, a.aggmtransfn, a.aggminvtransfn, a.aggmfinalfn, a.aggfinalextra, "
            "a.aggmfinalextra, a.aggfinalmodify, a.aggmfinalmodify, a.aggsortop::regoper, "
            "a.aggtranstype::regtype, a.aggtransspace, a.aggmtranstype::regtype, a.aggmtransspace, "
            "coalesce(a.agginitval, '<null>'), coalesce(a.aggminitval, '<null>'), p.proparallel, "
            "pg_get_function_arguments(p.oid)) FROM pg_aggregate a JOIN pg_proc p ON p.oid = a.aggfnoid "
            "WHERE p.oid = to_regprocedure(%1)"_s.arg(lit(signature)));
    }
    // Owner, access list and comment of an aggregate.
    static QString kept(const QString &signature)
    {
        // The owner comes first and the comment last, so tests can check either end of the text.
        // Access entries are sorted as text, because their order in the array carries no meaning
        // and may differ after a new GRANT. The result is empty when the signature does not exist.
        return db->scalar(u"SELECT concat_ws('|', pg_get_userbyid(p.proowner), "
                          "(SELECT string_agg(x::text, ',' ORDER BY x::text) FROM unnest(p.proacl) x), "
                          "obj_description(p.oid, 'pg_proc')) FROM pg_proc p WHERE p.oid = to_regprocedure(%1)"_s.arg(
            lit(signature)));
    }
    // processEvents does not by itself carry out a deferred deletion, so those events are sent
    // explicitly. The rounds are repeated because handling one event may post another. Pointers to
    // an editor that closed itself must not be used after this.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

// The line break of the exported scripts; lines() below puts it between the lines and after the
// last one.
const char *const Script = "\r\n";

// Joins the texts and ends with a line break as well, so "(" and ")" become "(\r\n)\r\n". The
// comparison with the exported text is exact, the trailing break included.
QString lines(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list << QString::fromUtf8(t);
    return list.join(QLatin1String(Script)) + QLatin1String(Script);
}

TEST_F(AggregateEditor, ExportedScriptsRecreateTheSameAggregate)
{
    // Set in the test itself, since this fixture does not hold it as a member; the expected texts
    // show plain names without quotes.
    const ScopedValue lower(Option.UseLowerName, false);
    // The signature is what to_regprocedure understands: argument types alone, with no ORDER BY
    // and with empty parentheses for s.cnt. The expected header says more, so the place of ORDER
    // BY, VARIADIC and argument names must come from the catalog. Server functions are written
    // with pg_catalog in front.
    const struct {
        const char *signature;
        QString expected;
    } cases[] = {
        {"s.plain(integer)",
         lines({"CREATE AGGREGATE s.plain(integer)", "(", "  SFUNC         = s.add", ", STYPE         = bigint",
                ", INITCOND      = '0'", ")", ";"})},
        {"s.moving(integer)",
         lines({"CREATE AGGREGATE s.moving(integer)", "(", "  SFUNC         = s.add", ", STYPE         = bigint",
                ", FINALFUNC     = s.fin", ", INITCOND      = '0'", ", MSFUNC        = s.add",
                ", MINVFUNC      = s.sub", ", MSTYPE        = bigint", ", MFINALFUNC    = s.fin",
                ", MINITCOND     = '0'", ")", ";"})},
        {"s.pct(float8, anyelement)",
         lines({"CREATE AGGREGATE s.pct(double precision ORDER BY anyelement)", "(",
                "  SFUNC         = pg_catalog.ordered_set_transition", ", STYPE         = internal",
                ", FINALFUNC     = pg_catalog.percentile_disc_final", ", FINALFUNC_EXTRA", ")", ";"})},
        {"s.os2(integer, text, text)",
         lines({"CREATE AGGREGATE s.os2(integer, text ORDER BY text)", "(", "  SFUNC         = s.os_trans",
                ", STYPE         = text", ", FINALFUNC     = s.os_final2", ")", ";"})},
        {"s.os3(integer, text, text)",
         lines({"CREATE AGGREGATE s.os3(integer ORDER BY text, text)", "(", "  SFUNC         = s.os_trans2",
                ", STYPE         = text", ", FINALFUNC     = s.os_final1", ")", ";"})},
        {"s.hyp(\"any\")",
         lines({"CREATE AGGREGATE s.hyp(VARIADIC \"any\" ORDER BY VARIADIC \"any\")", "(",
                "  SFUNC         = pg_catalog.ordered_set_transition_multi", ", STYPE         = internal",
                ", FINALFUNC     = pg_catalog.rank_final", ", FINALFUNC_EXTRA", ", HYPOTHETICAL", ")", ";"})},
        {"s.cnt()",
         lines({"CREATE AGGREGATE s.cnt(*)", "(", "  SFUNC         = pg_catalog.int8inc", ", STYPE         = bigint",
                ", INITCOND      = '0'", ")", ";"})},
        {"s.cat(text[])",
         lines({"CREATE AGGREGATE s.cat(VARIADIC items text[])", "(", "  SFUNC         = s.catf",
                ", STYPE         = text", ")", ";"})},
        {"s.strcat(text)",
         lines({"CREATE AGGREGATE s.strcat(text)", "(", "  SFUNC         = pg_catalog.textcat",
                ", STYPE         = text", ", INITCOND      = ''", ")", ";"})},
        {"s.par(integer)",
         lines({"CREATE AGGREGATE s.par(integer)", "(", "  SFUNC         = s.add", ", STYPE         = bigint",
                ", INITCOND      = '0'", ", COMBINEFUNC   = s.comb", ", PARALLEL      = SAFE", ")", ";"})},
        {"\"Sch Ä\".\"Agg\"\"x\"(text)",
         lines({"CREATE AGGREGATE \"Sch Ä\".\"Agg\"\"x\"(text)", "(", "  SFUNC         = pg_catalog.textcat",
                ", STYPE         = text", ", INITCOND      = 'it''s'", ", SORTOP        = '>'", ")", ";",
                // What CREATE leaves out follows it.
                "COMMENT ON AGGREGATE \"Sch Ä\".\"Agg\"\"x\"(text) IS 'コメント ''引用'''", ";"})},
    };
    for (const auto &c : cases) {
        const QString signature = QString::fromUtf8(c.signature);
        // Stops at a signature that does not resolve, since the comparisons of definitions below
        // would then match empty text with empty text.
        ASSERT_GT(oidOf(signature), 0) << c.signature;
        const QString script = exported(signature);
        EXPECT_EQ(script, c.expected) << c.signature;
        // The script alone makes the aggregate again, to the last catalog column.
        const QString before = definition(signature);
        // Dropping and creating in one transaction means that a script the server rejects does not
        // leave the schema without the aggregate. DROP AGGREGATE wants (*) where to_regprocedure
        // wants (), hence the replacement, which affects s.cnt alone.
        ASSERT_TRUE(db->exec(u"BEGIN; DROP AGGREGATE %1; %2 COMMIT;"_s.arg(
            QString(signature).replace(u"()"_s, u"(*)"_s), script)))
            << c.signature;
        // Looked up again by signature, because the aggregate now has another oid. Exporting it
        // once more then shows that the text is stable over a round trip.
        EXPECT_EQ(definition(signature), before) << c.signature;
        EXPECT_EQ(exported(signature), c.expected) << c.signature;
    }
    // An aggregate that is gone writes nothing.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Passes an oid that belongs to no aggregate together with a name that does not exist. The
    // export has to stay silent: no bytes in the buffer and no message box recorded in the sink.
    conn->OutputScript(otAggregate, u"s"_s, u"gone"_s, buffer, {}, {}, 1, {});
    EXPECT_TRUE(buffer.data().isEmpty());
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(AggregateEditor, CaptionAndDropNameTheArgumentsAsTheHeaderDoes)
{
    const ScopedValue lower(Option.UseLowerName, false);
    // Caption and statement differ on purpose. The caption shows names unquoted and s.cnt without
    // parentheses, while the statement quotes where needed and writes (*). Both use the short type
    // names, int4 and float8, unlike the script header. The hypothetical-set aggregate is named by
    // a single "any", where its header repeats the variadic argument on both sides of ORDER BY.
    const struct {
        const char *signature;
        const char *caption;   // the object part of the window caption
        const char *drop;
    } cases[] = {
        {"s.plain(integer)", "s.plain(int4)", " DROP AGGREGATE s.plain(int4)"},
        {"s.pct(float8, anyelement)", "s.pct(float8 ORDER BY anyelement)",
         " DROP AGGREGATE s.pct(float8 ORDER BY anyelement)"},
        {"s.os2(integer, text, text)", "s.os2(int4,text ORDER BY text)", " DROP AGGREGATE s.os2(int4,text ORDER BY text)"},
        {"s.os3(integer, text, text)", "s.os3(int4 ORDER BY text,text)", " DROP AGGREGATE s.os3(int4 ORDER BY text,text)"},
        {"s.hyp(\"any\")", "s.hyp(\"any\")", " DROP AGGREGATE s.hyp(\"any\")"},
        {"s.cnt()", "s.cnt", " DROP AGGREGATE s.cnt(*)"},
        {"\"Sch Ä\".\"Agg\"\"x\"(text)", "Sch Ä.Agg\"x(text)", " DROP AGGREGATE \"Sch Ä\".\"Agg\"\"x\"(text)"},
    };
    for (const auto &c : cases) {
        const QString signature = QString::fromUtf8(c.signature);
        TfrmAggregate *e = open(signature);
        ASSERT_NE(e, nullptr) << c.signature;
        // Only the start is compared, up to the " @ " that ends the object part of the title.
        EXPECT_TRUE(e->windowTitle().startsWith(u"AGGREGATE - "_s + QString::fromUtf8(c.caption) + u" @ "_s))
            << qPrintable(e->windowTitle());
        EXPECT_EQ(e->GetSourceDrop(), QString::fromUtf8(c.drop));
        // The server takes the statement for exactly this aggregate.
        ASSERT_TRUE(db->exec(u"BEGIN; %1; ROLLBACK;"_s.arg(e->GetSourceDrop()))) << c.signature;
        // Opening a window and asking for its DROP text must not count as an edit.
        EXPECT_FALSE(e->Modified());
        // The name boxes are open for a new aggregate alone; for an existing one the name comes
        // from the catalog.
        EXPECT_FALSE(e->pnlName->isEnabled());
        // The same aggregate opened again brings its window forward.
        EXPECT_EQ(open(signature), e);
        EXPECT_EQ(editors().size(), 1);
        // Closed at the end of the pass, because the next one expects exactly one editor.
        e->Release();
    }
}

TEST_F(AggregateEditor, CompileFromTheSourcePageKeepsOwnerPrivilegesAndComment)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const QString signature = u"s.kept(integer)"_s;
    // Gives the aggregate everything a fresh CREATE would lose: another owner, an access list
    // without PUBLIC, a grant with grant option and a comment containing quotes. The CREATE line
    // alone would bring none of it back.
    ASSERT_TRUE(db->exec(
        u"CREATE AGGREGATE s.kept(integer) (SFUNC = s.add, STYPE = bigint, INITCOND = '0');"
        "ALTER AGGREGATE s.kept(integer) OWNER TO %1;"
        "REVOKE ALL ON FUNCTION s.kept(integer) FROM PUBLIC;"
        "GRANT EXECUTE ON FUNCTION s.kept(integer) TO %2 WITH GRANT OPTION;"
        "COMMENT ON AGGREGATE s.kept(integer) IS 'keep ''me''';"_s.arg(kOwner, kUser)));
    const QString before = kept(signature);
    // Guards the later comparison: if the set-up had failed to take, an empty text before and
    // after would compare equal.
    ASSERT_TRUE(before.startsWith(kOwner + u'|')) << qPrintable(before);
    // A compile drops and creates the aggregate, so a changed oid is the proof that it really ran.
    const int oldOid = oidOf(signature);

    TfrmAggregate *e = open(signature);
    ASSERT_NE(e, nullptr);
    QString text = e->txtSource->GetText();
    ASSERT_TRUE(text.contains(u"INITCOND      = '0'"_s)) << qPrintable(text);
    // Text set by the program is not an edit, so the mark stays off until a key is typed. The new
    // initial condition makes the effect of the compile visible in the catalog.
    e->txtSource->SetText(text.replace(u"INITCOND      = '0'"_s, u"INITCOND      = '5'"_s));
    EXPECT_FALSE(e->Modified());
    // A key typed into the text is an edit.
    ASSERT_TRUE(activate(e));
    testsupport::showPageOf(e->txtSource);
    testsupport::click(e->txtSource->viewport());
    // Moving the caret to the end must not mark the text as changed either. The space typed there
    // does, and it means nothing to the script.
    testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(e->Modified());
    testsupport::keyTo(e, Qt::Key_Space);
    EXPECT_TRUE(e->Modified());
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_NE(oidOf(signature), oldOid);
    EXPECT_EQ(db->scalar(u"SELECT agginitval FROM pg_aggregate WHERE aggfnoid = to_regprocedure('s.kept(integer)')"_s),
              u"5"_s);
    // The aggregate is a new object, yet owner, access list and comment match the text taken
    // before, so the statements on the page restored them.
    EXPECT_EQ(kept(signature), before);
    // A compile from the source page closes the window: the aggregate is another object now.
    settle();
    EXPECT_TRUE(editors().isEmpty());

    // A text that makes the aggregate under another name leaves that one as the script says.
    e = open(signature);
    // A fresh window on the recreated aggregate: the earlier pointer is stale, since settle() has
    // let the closed window be deleted.
    ASSERT_NE(e, nullptr);
    text = e->txtSource->GetText();
    // Replaces each "s.kept(" on the page, so the statements after the CREATE follow the new name
    // too. The old aggregate is still the one dropped, which is why it is gone afterwards while
    // s.kept2 exists.
    e->txtSource->SetText(text.replace(u"s.kept("_s, u"s.kept2("_s));
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_EQ(oidOf(signature), -1);
    EXPECT_GT(oidOf(u"s.kept2(integer)"_s), 0);
    settle();
}

// The source page shows what the aggregate carries after its CREATE, and a compile runs the
// page and nothing after it: an owner the user types last is the owner, and no privilege of
// the old owner comes back over it.
TEST_F(AggregateEditor, TheSourcePageShowsWhatItCarriesAndATypedOwnerWins)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const QString signature = u"s.typed(integer)"_s;
    ASSERT_TRUE(db->exec(
        u"CREATE AGGREGATE s.typed(integer) (SFUNC = s.add, STYPE = bigint, INITCOND = '0');"
        "ALTER AGGREGATE s.typed(integer) OWNER TO %1;"
        "REVOKE ALL ON FUNCTION s.typed(integer) FROM PUBLIC;"
        "GRANT EXECUTE ON FUNCTION s.typed(integer) TO %2;"
        "COMMENT ON AGGREGATE s.typed(integer) IS 'old';"_s.arg(kOwner, kUser)));
    TfrmAggregate *e = open(signature);
    ASSERT_NE(e, nullptr);
    const QString page = e->txtSource->GetText();
    // Comment, owner and grant have to be visible on the page, because the compile sends the page
    // and adds nothing of its own.
    for (const QString &statement :
         {u"COMMENT ON AGGREGATE s.typed(integer) IS 'old'"_s, u"ALTER AGGREGATE s.typed(integer) OWNER TO "_s + kOwner,
          u"GRANT EXECUTE ON FUNCTION s.typed(integer) TO "_s + kUser})
        EXPECT_TRUE(page.contains(statement)) << statement.toStdString() << "\n" << page.toStdString();
    // The menu command below works on the active window, so this editor must be the active one
    // first.
    ASSERT_TRUE(activate(e));
    testsupport::showPageOf(e->txtSource);
    testsupport::click(e->txtSource->viewport());
    testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
    testsupport::keyTo(e, Qt::Key_Return);
    // Typed after the page's own ALTER ... OWNER line, so it runs later and wins. The comment
    // typed next overrides the old one in the same way.
    testsupport::typeTextTo(e, u"ALTER AGGREGATE s.typed(integer) OWNER TO %1;"_s.arg(kUser));
    testsupport::keyTo(e, Qt::Key_Return);
    testsupport::typeTextTo(e, u"COMMENT ON AGGREGATE s.typed(integer) IS 'typed';"_s);
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"mnuCompile"_s));
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    const QString now = kept(signature);
    EXPECT_TRUE(now.startsWith(kUser + u'|')) << now.toStdString();
    EXPECT_TRUE(now.endsWith(u"|typed"_s)) << now.toStdString();
    // Looks through the whole text and not just the owner at its start, so a grant still held or
    // given by the old owner would show up here too.
    EXPECT_FALSE(now.contains(kOwner)) << now.toStdString();
    settle();
}

// The owner line of the page changed: the old owner's rights go to the new one and the
// grants the page makes come from it, as ALTER AGGREGATE ... OWNER TO gives them; the old
// owner keeps nothing.
TEST_F(AggregateEditor, AnOwnerChangedOnThePageTakesTheOldOwnersRightsAlong)
{
    const ScopedValue lower(Option.UseLowerName, false);
    // One template makes two equal aggregates, "moved" and "altered", with the same owner and the
    // same grant, so that they differ only in how the owner is changed afterwards.
    const QString make = u"CREATE AGGREGATE s.%1(integer) (SFUNC = s.add, STYPE = bigint, INITCOND = '0');"
                         "ALTER AGGREGATE s.%1(integer) OWNER TO %2; GRANT EXECUTE ON FUNCTION s.%1(integer) TO %3;"_s;
    // "altered" is the yardstick: the server itself changes its owner, and the page edited below
    // has to end with the same owner and access list.
    ASSERT_TRUE(db->exec(make.arg(u"moved"_s, kOwner, kUser) + make.arg(u"altered"_s, kOwner, kUser)
                         + u"ALTER AGGREGATE s.altered(integer) OWNER TO %1;"_s.arg(kNew)));
    TfrmAggregate *e = open(u"s.moved(integer)"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    testsupport::showPageOf(e->txtSource);
    testsupport::click(e->txtSource->viewport());
    const QString owner = u"OWNER TO "_s + kOwner;
    const qsizetype at = e->txtSource->GetText().indexOf(owner);
    ASSERT_GE(at, 0) << e->txtSource->GetText().toStdString();
    // The old owner's name is selected together with its keyword, so the typed text replaces
    // exactly that part and leaves other places that mention the owner as they are.
    e->txtSource->SetSel(int(at), int(at + owner.size()));
    testsupport::typeTextTo(e, u"OWNER TO "_s + kNew);
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"mnuCompile"_s));
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    const QString moved = kept(u"s.moved(integer)"_s);
    // Comparing with the server's own result avoids spelling out an access list, whose grantor
    // names have to move to the new owner too.
    EXPECT_EQ(moved, kept(u"s.altered(integer)"_s));
    EXPECT_FALSE(moved.contains(kOwner)) << moved.toStdString();
    settle();
}

TEST_F(AggregateEditor, FailingCompileChangesNothing)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const QString signature = u"s.plain(integer)"_s;
    // Kept to show afterwards that the very same object is still there, not one made again under
    // the same signature.
    const int oid = oidOf(signature);
    TfrmAggregate *e = open(signature);
    ASSERT_NE(e, nullptr);
    QString text = e->txtSource->GetText();
    // The new function name does not exist, so the server can reject the CREATE only after the
    // DROP before it has run. This is the order in which an aggregate could get lost without a
    // transaction.
    e->txtSource->SetText(text.replace(u"SFUNC         = s.add"_s, u"SFUNC         = s.no_such_function"_s));
    // Marked by hand, because SetText does not count as an edit. The mark must still be set after
    // the failure so that the user can correct the text and try again.
    e->SetModified(true);
    e->Compile(nullptr);
    // The mask picks the icon bits out of the message box flags, leaving the button bits out of
    // the comparison.
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(sink.last().Text.contains(u"no_such_function"_s)) << qPrintable(sink.last().Text);
    // The DROP before it was rolled back with it.
    EXPECT_EQ(oidOf(signature), oid);
    settle();
    // Also protects the lines below, which use e and need the window to be still open.
    ASSERT_EQ(editors().size(), 1);
    EXPECT_TRUE(e->Modified());
    EXPECT_TRUE(e->txtSource->GetText().contains(u"no_such_function"_s));
}

// An aggregate a view uses cannot be dropped to be made again: the compile names the view
// in the program's words and sends nothing; the aggregate and the view stay.
TEST_F(AggregateEditor, AnAggregateAViewUsesIsRefusedWithTheView)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const QString signature = u"s.\"Used agg\"(integer)"_s;
    // The space in the aggregate's name and the semicolon in the view's name need quotes. The
    // message has to give the view in its quoted form, and a semicolon inside a name must not be
    // taken for the end of a statement.
    ASSERT_TRUE(db->exec(u"CREATE AGGREGATE s.\"Used agg\"(integer) (SFUNC = s.add, STYPE = bigint, INITCOND = '0');"
                         "CREATE VIEW s.\"uses;agg\" AS SELECT s.\"Used agg\"(x) FROM (VALUES (1)) v(x);"_s));
    const int oid = oidOf(signature);
    TfrmAggregate *e = open(signature);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    testsupport::showPageOf(e->txtSource);
    testsupport::click(e->txtSource->viewport());
    testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
    // A harmless edit at the end of the text, so there is something to compile and the mark can be
    // checked after the refusal.
    testsupport::keyTo(e, Qt::Key_Space);
    ASSERT_TRUE(e->Modified());
    // The trace is emptied and switched on just before the compile and off right after it, so it
    // holds none of the statements that opened the window.
    conn->dbsMain.ClearTrace();
    conn->dbsMain.SetTraceEnabled(true);
    // Goes through the toolbar button, the way a user starts it.
    testsupport::click(e->tolCmd->widgetForAction(e->actCompile));
    // Waits for the compile's work to end before the trace is switched off and the message is
    // read.
    TfrmDDLExec::WaitProc();
    conn->dbsMain.SetTraceEnabled(false);
    EXPECT_TRUE(sink.last().Text.contains(u"ビュー s.\"uses;agg\""_s)) << qPrintable(sink.last().Text);
    // The error alone would not show this, since the server also refuses such a drop: the program
    // has to find the view beforehand and send no DROP.
    EXPECT_FALSE(conn->dbsMain.TraceTexts().join(u'\n').contains(u"DROP"_s));
    EXPECT_EQ(oidOf(signature), oid);
    EXPECT_TRUE(e->Modified());
    // The view goes first, since the aggregate cannot be dropped while the view uses it. Both are
    // removed because the schema is shared with the other tests.
    ASSERT_TRUE(db->exec(u"DROP VIEW s.\"uses;agg\"; DROP AGGREGATE s.\"Used agg\"(integer)"_s));
}

TEST_F(AggregateEditor, DropAsksAndCascadesWhenTicked)
{
    // The view depends on the aggregate, so a plain DROP fails and a cascading one takes the view
    // along. That is what tells the two later answers apart.
    ASSERT_TRUE(db->exec(u"CREATE AGGREGATE s.dropme(integer) (SFUNC = s.add, STYPE = bigint, INITCOND = '0');"
                         "CREATE VIEW s.uses AS SELECT s.dropme(x) FROM (VALUES (1)) t(x);"_s));
    const QString signature = u"s.dropme(integer)"_s;
    TfrmAggregate *e = open(signature);
    ASSERT_NE(e, nullptr);

    // No (the default button) keeps it.
    e->actDelete->trigger();
    EXPECT_EQ(sink.last().Text, u"オブジェクトを削除しますか？"_s);
    EXPECT_EQ(sink.last().CheckCaptions, QStringList{u"CASCADE オプション"_s});
    // The default button has to be the harmless one, so that pressing Enter without reading does
    // not delete.
    EXPECT_EQ(sink.last().defaultButton(), IDNO);
    EXPECT_GT(oidOf(signature), 0);

    // Without CASCADE the view holds on to it: the server says so and the window stays.
    sink.answerWith(IDYES);
    // Answered with Yes but with the CASCADE box left alone, so the statement goes to the server
    // and comes back as an error.
    e->actDelete->trigger();
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
    EXPECT_GT(oidOf(signature), 0);
    settle();
    EXPECT_EQ(editors().size(), 1);

    // The last argument gives the states of the check boxes: the single one, CASCADE, is ticked.
    sink.answerWith(IDYES, QString(), {true});
    e->actDelete->trigger();
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    EXPECT_EQ(oidOf(signature), -1);
    // No view of that name is left in the catalog, which shows that CASCADE really reached the
    // server.
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname = 'uses'"_s), u"0"_s);
    settle();
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(AggregateEditor, NewAggregateFromTheTemplate)
{
    const ScopedValue lower(Option.UseLowerName, false);
    QObject button;
    // The command reads the kind of object from this property of its sender, so a bare QObject can
    // take the place of the toolbar button.
    button.setProperty("ImageIndex", int(otAggregate));
    conn->actNewExecute(&button);
    ASSERT_EQ(editors().size(), 1);
    TfrmAggregate *e = editors().first();
    EXPECT_EQ(e->windowTitle(), u"AGGREGATE - 新規"_s);
    EXPECT_TRUE(e->pnlName->isEnabled());
    // A new aggregate has no catalog row yet, so the privilege and cross-reference pages stay
    // hidden and deletion is disabled.
    EXPECT_FALSE(e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabGrant)));
    EXPECT_FALSE(e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabCross)));
    EXPECT_FALSE(e->actDelete->isEnabled());
    // The template waits until the name box has been left with a name in it, as the next steps do.
    EXPECT_TRUE(e->txtSource->GetText().trimmed().isEmpty());

    e->cmbSchema->setCurrentText(u"s"_s);
    // The test plays the part of the focus change: SaveValue holds the name from before the edit,
    // and txtNameExit is then called directly. It is empty the first time and "made" the second,
    // so the second call has an old name to look for.
    e->txtName->SaveValue = QString();
    e->txtName->setText(u"made"_s);
    e->txtNameExit(false);
    QStringList text = TextToLines(e->txtSource->GetText());
    EXPECT_EQ(text.value(1), u"CREATE AGGREGATE s.made() /* (引数, 引数...) */"_s);
    EXPECT_EQ(text.value(21), u"CREATE AGGREGATE s.made() /* (引数, 引数...) */"_s);
    // Leaving the box again renames the CREATE lines, and writes no second template.
    e->txtName->SaveValue = u"made"_s;
    e->txtName->setText(u"Made2"_s);
    e->txtNameExit(false);
    text = TextToLines(e->txtSource->GetText());
    // The capital letter makes quotes necessary, so the renaming has to write the new name in its
    // quoted form.
    EXPECT_EQ(text.value(1), u"CREATE AGGREGATE s.\"Made2\"() /* (引数, 引数...) */"_s);
    EXPECT_EQ(text.value(34), u"CREATE AGGREGATE s.\"Made2\""_s);
    // The heading of the first form occurs once, which would not hold if leaving the box had added
    // a second template.
    EXPECT_EQ(text.count(u"-- ORDER BYなしの場合"_s), 1);

    // Cut down to one statement, it compiles into a new aggregate and the window closes.
    e->txtSource->SetText(u"CREATE AGGREGATE s.\"Made2\"(integer)\n(\n   SFUNC = s.add\n,  STYPE = bigint\n,  INITCOND = '0'\n)\n;"_s);
    // The untouched template is guidance with alternatives and would not run as it stands, so the
    // text was replaced by one complete statement.
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_GT(oidOf(u"s.\"Made2\"(integer)"_s), 0);
    // Read before settle(), while the window object still exists: after the compile it counts as
    // an editor of an existing aggregate.
    EXPECT_FALSE(e->IsNew());
    settle();
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(AggregateEditor, MissingNameOrSchemaIsRefused)
{
    // An empty name and the oid -1 open an editor for a new aggregate, so both boxes can be filled
    // by the test.
    conn->OpenObject(otAggregate, u"s"_s, QString(), omSource, false, 0, -1, {});
    ASSERT_EQ(editors().size(), 1);
    TfrmAggregate *e = editors().first();
    e->cmbSchema->setCurrentText(u"s"_s);
    // The schema is filled and the name missing. The second compile has it the other way round, so
    // each message comes from its own check and not from the order of the two.
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"名前を入力して下さい。"_s);
    e->txtName->setText(u"x"_s);
    e->cmbSchema->setCurrentText(QString());
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"スキーマ名を入力して下さい。"_s);
}

TEST_F(AggregateEditor, PrivilegePageCompileAppliesTheChangedCells)
{
    ASSERT_TRUE(db->exec(u"CREATE AGGREGATE s.granted(integer) (SFUNC = s.add, STYPE = bigint, INITCOND = '0');"_s));
    const QString signature = u"s.granted(integer)"_s;
    // Opened in privilege mode, so the page to compile is the grant page and not the source text.
    TfrmAggregate *e = open(signature, omGrant);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->pagObject->currentWidget(), e->tabGrant);
    TfraGrant *grant = e->fraGrant;
    // The row is found by its text, because the position of PUBLIC among the roles depends on what
    // exists on the server.
    QTreeWidgetItem *publicRow = nullptr;
    for (int i = 0; i < grant->lstGrant->topLevelItemCount(); ++i)
        if (grant->lstGrant->topLevelItem(i)->text(0) == u"public")
            publicRow = grant->lstGrant->topLevelItem(i);
    ASSERT_NE(publicRow, nullptr);
    // Leaves PUBLIC as the one selected row, so the change applies to no other role. The selection
    // handler is then called directly to bring the check box in line with that row.
    grant->lstGrant->clearSelection();
    publicRow->setSelected(true);
    grant->lstGrantSelectItem();
    ASSERT_TRUE(grant->chkGrant->isEnabled());
    // PUBLIC's EXECUTE unticked.
    grant->chkGrant->SetStateL(0, Qt::Unchecked);
    // The handler is called by hand after the state has been set, and this call is what carries
    // the new state into the grid and marks the window as modified.
    grant->chkGrantClick();
    EXPECT_TRUE(e->Modified());
    // On this page the script holds just the difference, one REVOKE for the cell that was changed,
    // and no DROP or CREATE.
    EXPECT_EQ(e->BuildScript(),
              QStringList({u"REVOKE EXECUTE ON FUNCTION \"s\".\"granted\"(\"int4\") FROM \"public\""_s, u";"_s}));
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    // PUBLIC can execute a new function by default, so "f" can only come from the REVOKE.
    EXPECT_EQ(db->scalar(u"SELECT has_function_privilege('public', 's.granted(integer)', 'EXECUTE')"_s), u"f"_s);
    // The aggregate is the same object: the window stays on its privilege page.
    settle();
    ASSERT_EQ(editors().size(), 1);
    EXPECT_EQ(e->pagObject->currentWidget(), e->tabGrant);
    // The mark is cleared although the window stays open, so the same change is not offered for
    // saving again.
    EXPECT_FALSE(e->Modified());
}

TEST_F(AggregateEditor, AnAggregateThatIsGoneOpensNoWindow)
{
    // The name and the oid both lead to nothing, as when another session has dropped the aggregate
    // after the list was read.
    conn->OpenObject(otAggregate, u"s"_s, u"gone"_s, omSource, false, 0, 1, {});
    EXPECT_TRUE(editors().isEmpty());
    // An ASSERT, because last() below needs at least one recorded message.
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_EQ(sink.last().Text, u"定義情報を読み込めませんでした。"_s);
}

// Read ahead for a run over many aggregates (plain, moving, ordered-set, hypothetical-set,
// argument-less, variadic, parallel, oddly named, one that is gone), each aggregate writes
// the text it writes alone, without a statement of its own; the read-ahead takes three
// statements.
TEST_F(AggregateEditor, ReadAheadWritesTheSameTextWithoutStatementsPerAggregate)
{
    const ScopedValue lower(Option.UseLowerName, false);
    const char *const signatures[] = {"s.plain(integer)", "s.moving(integer)", "s.pct(float8, anyelement)",
                                      "s.os2(integer, text, text)", "s.os3(integer, text, text)", "s.hyp(\"any\")",
                                      "s.cnt()", "s.cat(text[])", "s.strcat(text)", "s.par(integer)",
                                      "\"Sch Ä\".\"Agg\"\"x\"(text)"};
    QList<TObjectEditorArgs> objects;
    // The texts exported one by one, before anything is read ahead; they are what the later
    // exports are compared with.
    QStringList alone;
    for (const char *signature : signatures) {
        const QString text = QString::fromUtf8(signature);
        TObjectEditorArgs args;
        args.ObjectType = otAggregate;
        args.Schema = nameOf(text, "n.nspname");
        args.ObjectName = nameOf(text, "p.proname");
        args.OID = oidOf(text);
        // An oid of -1 would put a missing aggregate into the list and spoil the count of
        // statements.
        ASSERT_GT(args.OID, 0) << signature;
        objects << args;
        alone << exported(text);
        // Makes sure that the reference text is a real script, since two empty texts would also be
        // equal.
        EXPECT_TRUE(alone.last().startsWith(u"CREATE AGGREGATE "_s)) << signature;
    }
    // Goes into the list with an oid that matches no aggregate, so the read-ahead itself has to
    // cope with an entry it cannot find.
    TObjectEditorArgs gone;
    gone.ObjectType = otAggregate;
    gone.Schema = u"s"_s;
    gone.ObjectName = u"gone"_s;
    gone.OID = 1;
    objects << gone;
    // Tracing starts after the reference exports, so the count taken below begins with the
    // read-ahead.
    conn->dbsMain.SetTraceEnabled(true);
    conn->dbsMain.ClearTrace();
    {
        // What was read ahead is used by the exports inside this block, so the object has to live
        // until its end.
        const TScriptPrefetch prefetch(conn, objects);
        // The read-ahead, and the run's search path narrowed once (two statements).
        EXPECT_EQ(conn->dbsMain.TraceTexts(true).size(), 5)
            << conn->dbsMain.TraceTexts(true).join(u"\n"_s).toStdString();
        for (qsizetype i = 0; i < alone.size(); ++i) {
            // exported() also looks up names and oids, but through db and not through
            // conn->dbsMain, so those lookups do not show in this count. An unchanged count
            // therefore means that the script came entirely from what had been read ahead.
            const qsizetype before = conn->dbsMain.TraceTexts(true).size();
            EXPECT_EQ(exported(QString::fromUtf8(signatures[i])), alone[i]) << signatures[i];
            EXPECT_EQ(conn->dbsMain.TraceTexts(true).size(), before)
                << signatures[i] << "\n"
                << conn->dbsMain.TraceTexts(true).mid(before).join(u"\n"_s).toStdString();
        }
        // The aggregate that is not there asks the server and writes nothing.
        const qsizetype before = conn->dbsMain.TraceTexts(true).size();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otAggregate, u"s"_s, u"gone"_s, buffer, {}, {}, 1, {});
        EXPECT_TRUE(buffer.data().isEmpty());
        // An entry that was not found is not taken as proof of absence: the export asks the server
        // again, so the count has to grow while the buffer stays empty.
        EXPECT_GT(conn->dbsMain.TraceTexts(true).size(), before);
    }
    // Switched off after the read-ahead object has gone, so the trace covers its whole life and
    // does not run on into other tests.
    conn->dbsMain.SetTraceEnabled(false);
}

} // namespace
