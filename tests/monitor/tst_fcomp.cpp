// The object comparison window against the test server: two schemas that differ in known
// ways, the verdicts, the scripts that make them equal, the refusals, opening rows on
// either side, the outputs and a connection lost during a run.
#include "monitorfixture.h"

#include "connection/objeditors.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/ktconst.h"
#include "core/ktdbform.h"
#include "core/ktoptions.h"
#include "monitor/fcomp.h"
#include "monitor/gridoutput.h"
#include "platform/db/dbquery.h"
#include "programs/programs.h"
#include "relations/relations.h"
#include "schemaobj/schemaobj.h"
#include "support/activeframe.h"
#include "support/twinkinds.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Objects alike in both schemas, and the few that differ.
const char *const kSchemaSQL = R"SQL(
SET client_min_messages = warning;
DROP SCHEMA IF EXISTS dev CASCADE;
DROP SCHEMA IF EXISTS prod CASCADE;
CREATE SCHEMA dev;
CREATE SCHEMA prod;
CREATE TABLE dev.t_same (id integer NOT NULL, name text);
CREATE TABLE prod.t_same (id integer NOT NULL, name text);
-- A column's options are statistics hints of one database, not its definition: tables
-- alike apart from them are equal (and a server release's own options never differ them).
ALTER TABLE dev.t_same ALTER COLUMN id SET (n_distinct = 5), ALTER COLUMN name SET (n_distinct_inherited = -0.5);
CREATE TABLE dev.device (id integer, dev_note text);
CREATE TABLE prod.device (id integer, dev_note text);
CREATE TABLE dev."顧客""表" ("番号" integer, "名前" text);
CREATE TABLE prod."顧客""表" ("番号" integer, "名前" text);
CREATE TABLE dev.t_type (id integer, amount integer);
CREATE TABLE prod.t_type (id integer, amount bigint);
CREATE TABLE dev.t_idx (a integer, b integer);
CREATE TABLE prod.t_idx (a integer, b integer);
CREATE INDEX t_idx_i ON dev.t_idx (a);
CREATE INDEX t_idx_i ON prod.t_idx (b);
CREATE FUNCTION dev.f_body(x integer) RETURNS integer LANGUAGE sql AS 'SELECT x + 1';
CREATE FUNCTION prod.f_body(x integer) RETURNS integer LANGUAGE sql AS 'SELECT x + 2';
CREATE FUNCTION dev.f_qual() RETURNS bigint LANGUAGE sql AS 'SELECT count(*) FROM dev.t_same';
CREATE FUNCTION prod.f_qual() RETURNS bigint LANGUAGE sql AS 'SELECT count(*) FROM prod.t_same';
CREATE FUNCTION dev.f_ov(x integer) RETURNS integer LANGUAGE sql AS 'SELECT x';
CREATE FUNCTION dev.f_ov(x text) RETURNS text LANGUAGE sql AS 'SELECT x';
CREATE FUNCTION prod.f_ov(x bigint) RETURNS bigint LANGUAGE sql AS 'SELECT x';
CREATE FUNCTION prod.f_ov(x text) RETURNS text LANGUAGE sql AS 'SELECT x';
CREATE VIEW dev.v_same AS SELECT id FROM dev.t_same;
CREATE VIEW prod.v_same AS SELECT id FROM prod.t_same;
CREATE VIEW dev."日本語ビュー" AS SELECT 1 AS "列";
CREATE VIEW prod."日本語ビュー" AS SELECT 1 AS "列";
CREATE VIEW dev.v_missing AS SELECT name FROM dev.t_same;
-- Foreign keys alike: the server's own triggers behind them are named after oids.
CREATE TABLE dev.fk_parent (id integer PRIMARY KEY);
CREATE TABLE prod.fk_parent (id integer PRIMARY KEY);
CREATE TABLE dev.fk_child (parent_id integer REFERENCES dev.fk_parent);
CREATE TABLE prod.fk_child (parent_id integer REFERENCES prod.fk_parent);
CREATE RULE r_same AS ON INSERT TO dev.t_same DO ALSO NOTIFY t_same;
CREATE RULE r_same AS ON INSERT TO prod.t_same DO ALSO NOTIFY t_same;
)SQL";

struct TRow {
    QString Name;
    QString Kind;
    QString Supp1;
    QString Result;
    bool operator==(const TRow &) const = default;
};

std::ostream &operator<<(std::ostream &os, const TRow &r)
{
    return os << r.Name.toStdString() << '|' << r.Kind.toStdString() << '|' << r.Supp1.toStdString() << '|'
              << r.Result.toStdString();
}

class ObjectCompare : public MonitorTest {
protected:
    void SetUp() override
    {
        // Registered before the frame is made: it makes its window commands of what is
        // registered then, and a later logon enables them all.
        RegisterRelationEditors();
        RegisterSchemaObjectEditors();
        RegisterProgramEditors();
        MonitorTest::SetUp();
        ASSERT_TRUE(db->exec(QString::fromUtf8(kSchemaSQL)));
    }
    TfrmComp *openComp()
    {
        frame->findChild<QAction *>(u"actViewComp"_s)->trigger();
        const QList<TfrmComp *> list = windowsOf<TfrmComp>();
        return list.isEmpty() ? nullptr : list.last();
    }
    static void setSchemas(TfrmComp *w, const QString &S1, const QString &S2)
    {
        w->cmbSchema1->setCurrentText(S1);
        w->cmbSchema2->setCurrentText(S2);
    }
    // Runs the comparison with the statements of each session traced.
    static void runTraced(TfrmComp *w, const QList<TfrmObject *> &Sides)
    {
        for (TfrmObject *side : Sides) {
            side->dbsMain.ClearTrace();
            side->dbsMain.SetTraceEnabled(true);
        }
        w->btnExec->trigger();
        for (TfrmObject *side : Sides)
            side->dbsMain.SetTraceEnabled(false);
    }
    static QList<TRow> rows(const TfrmComp *w)
    {
        QList<TRow> list;
        for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = w->lstComp->topLevelItem(i);
            list.append({it->text(TfrmComp::colName), it->text(TfrmComp::colKind), it->text(TfrmComp::colSupp1),
                         it->text(TfrmComp::colResult)});
        }
        std::sort(list.begin(), list.end(), [](const TRow &a, const TRow &b) {
            return std::tie(a.Name, a.Kind, a.Supp1) < std::tie(b.Name, b.Kind, b.Supp1);
        });
        return list;
    }
    static QList<TRow> notEqual(const QList<TRow> &All)
    {
        QList<TRow> list;
        for (const TRow &r : All)
            if (r.Result != u"内容一致")
                list.append(r);
        return list;
    }
    // Side 1's DDL of an object as the comparison writes it (no schema prefix), with the
    // body's own qualifications removed, so that it builds the object anew in any schema.
    QString devScript(const QString &Kind, const QString &Name, const QString &Args)
    {
        const int saved = ScriptOption.Owner;
        ScriptOption.Owner = 2;
        qint64 oid = -1;
        if (Kind == u"FUNCTION")
            oid = db->scalar(u"SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                             "WHERE n.nspname = 'dev' AND p.proname = '%1' AND "
                             "pg_get_function_identity_arguments(p.oid) LIKE '%%%2'"_s
                                 .arg(Name, Args == u"int4" ? u"integer"_s : Args))
                      .toLongLong();
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        EXPECT_TRUE(conn->OutputScript(ObjTypeFromName(Kind), u"dev"_s, Name, stream, {}, {}, oid, {}));
        ScriptOption.Owner = saved;
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(stream.data().constData()),
                                          stream.data().size() / 2);
        text = StripSchema(u"dev"_s, text);
        // A line holding only ";" ends a statement.
        return text.replace(u"\r\n;\r\n"_s, u";\r\n"_s).replace(u"\r\n;"_s, u";"_s);
    }
};

TEST_F(ObjectCompare, ReportsExactlyTheObjectsThatDifferAndTheirScriptsMakeThemEqual)
{
    TfrmComp *w = openComp();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u"オブジェクト比較"_s);
    EXPECT_FALSE(w->actExcel->isEnabled());
    setSchemas(w, u"dev"_s, u"prod"_s);
    ScriptOption.Owner = 1;
    ScriptOption.Index = true;
    ScriptOption.Insert = true;
    w->btnExec->trigger();
    EXPECT_EQ(sink.last().Text, u"オブジェクト比較を終了しました。"_s);
    // The borrowed script options are back.
    EXPECT_EQ(ScriptOption.Owner, 1);
    EXPECT_TRUE(ScriptOption.Index);
    EXPECT_TRUE(ScriptOption.Insert);
    ScriptOption.Index = false;
    ScriptOption.Insert = false;
    const QList<TRow> all = rows(w);
    // The server's own objects are left out as the object list leaves them out: the
    // foreign keys' triggers and the views' "_RETURN" rules (the views are compared).
    for (const TRow &r : all) {
        EXPECT_FALSE(r.Name.startsWith(u"RI_ConstraintTrigger"_s)) << r;
        EXPECT_NE(r.Name, u"_RETURN"_s) << r;
    }
    EXPECT_EQ(notEqual(all), (QList<TRow>{
                                 {u"f_body"_s, u"FUNCTION"_s, u"int4"_s, u"内容不一致"_s},
                                 {u"f_ov"_s, u"FUNCTION"_s, u"int4"_s, u"比較先１にのみ存在"_s},
                                 {u"f_ov"_s, u"FUNCTION"_s, u"int8"_s, u"比較先２にのみ存在"_s},
                                 {u"t_idx_i"_s, u"INDEX"_s, QString(), u"内容不一致"_s},
                                 {u"t_type"_s, u"TABLE"_s, QString(), u"内容不一致"_s},
                                 {u"v_missing"_s, u"VIEW"_s, QString(), u"比較先１にのみ存在"_s},
                             }));
    // A table whose name holds the schema's letters, quoted and Japanese names, an
    // overload alike on both sides and a body qualified by its own schema are equal.
    for (const TRow &r : {TRow{u"device"_s, u"TABLE"_s, {}, u"内容一致"_s},
                          TRow{u"顧客\"表"_s, u"TABLE"_s, {}, u"内容一致"_s},
                          TRow{u"日本語ビュー"_s, u"VIEW"_s, {}, u"内容一致"_s},
                          TRow{u"f_ov"_s, u"FUNCTION"_s, u"text"_s, u"内容一致"_s},
                          TRow{u"f_qual"_s, u"FUNCTION"_s, {}, u"内容一致"_s},
                          TRow{u"t_same"_s, u"TABLE"_s, {}, u"内容一致"_s},
                          TRow{u"v_same"_s, u"VIEW"_s, {}, u"内容一致"_s},
                          TRow{u"r_same"_s, u"RULE"_s, u"t_same"_s, u"内容一致"_s},
                          TRow{u"fk_child"_s, u"TABLE"_s, {}, u"内容一致"_s}})
        EXPECT_TRUE(all.contains(r)) << r;
    EXPECT_TRUE(w->actExcel->isEnabled());

    // Side 1's scripts of the differing rows, run in prod, and the drop of what only
    // prod holds, leave nothing to report.
    PGconn *prod = otherSession(u"comp_apply"_s);
    ASSERT_NE(prod, nullptr);
    ASSERT_TRUE(run(prod, "SET search_path = prod"));
    ASSERT_TRUE(run(prod, "DROP TABLE t_type; DROP INDEX t_idx_i; DROP FUNCTION f_body(integer); "
                          "DROP FUNCTION f_ov(bigint)"));
    for (const TRow &r : notEqual(all)) {
        if (r.Result == u"比較先２にのみ存在" || r.Kind == u"RULE")
            continue;
        const QString script = devScript(r.Kind, r.Name, r.Supp1);
        ASSERT_FALSE(script.isEmpty()) << r;
        EXPECT_TRUE(run(prod, script.toUtf8().constData())) << r;
    }
    w->btnExec->trigger();
    EXPECT_EQ(notEqual(rows(w)), QList<TRow>());
    // The overloads of f_ov now pair: two rows became one.
    EXPECT_EQ(rows(w).size(), all.size() - 1);
    EXPECT_TRUE(rows(w).contains(TRow{u"v_missing"_s, u"VIEW"_s, QString(), u"内容一致"_s}));
}

TEST_F(ObjectCompare, TheFilterBoxesAndTheRefusals)
{
    TfrmComp *w = openComp();
    ASSERT_NE(w, nullptr);
    setSchemas(w, u"dev"_s, u"prod"_s);
    w->chkEqurl->setChecked(false);
    w->chkOnly1->setChecked(false);
    w->chkOnly2->setChecked(false);
    w->btnExec->trigger();
    QStringList results;
    for (const TRow &r : rows(w))
        results << r.Result;
    EXPECT_EQ(results, QStringList(3, u"内容不一致"_s));
    // The boxes are what the next window starts with.
    EXPECT_FALSE(CompOption.Equrl);
    EXPECT_TRUE(CompOption.NotEqurl);

    const struct {
        const char *Name;
        bool AnyBox;
        QString Schema1;
        QString Schema2;
        QString Message;
    } refusals[] = {
        {"no box", false, u"dev"_s, u"prod"_s, u"表示するオブジェクト条件を指定して下さい。"_s},
        {"side 1 empty", true, u" "_s, u"prod"_s, u"比較先１のスキーマを指定して下さい。"_s},
        {"side 2 empty", true, u"dev"_s, QString(), u"比較先２のスキーマを指定して下さい。"_s},
        {"same place", true, u"dev"_s, u"dev"_s, u"比較先が同一の場所を示しています。"_s},
        {"all on one connection", true, u"(全て)"_s, u"(全て)"_s, u"比較先が同一の場所を示しています。"_s},
    };
    for (const auto &c : refusals) {
        w->chkNotEqurl->setChecked(c.AnyBox);
        setSchemas(w, c.Schema1, c.Schema2);
        const qsizetype before = sink.requests().size();
        w->btnExec->trigger();
        ASSERT_EQ(sink.requests().size(), before + 1) << c.Name;
        EXPECT_EQ(sink.last().Text, c.Message) << c.Name;
        EXPECT_EQ(w->lstComp->topLevelItemCount(), 3) << c.Name;
    }
}

TEST_F(ObjectCompare, AllSchemasAgainstOneSchemaPairsByTheSchema)
{
    TfrmComp *w = openComp();
    ASSERT_NE(w, nullptr);
    for (QToolButton *b : w->KindButtons)
        b->setChecked(b->objectName() == u"btnView");
    setSchemas(w, u"(全て)"_s, u"prod"_s);
    w->btnExec->trigger();
    const QList<TRow> all = rows(w);
    // Side 2's views pair with nothing of dev; every view of every schema is listed.
    EXPECT_TRUE(all.contains(TRow{u"v_same"_s, u"VIEW"_s, {}, u"内容一致"_s}));
    EXPECT_TRUE(all.contains(TRow{u"v_missing"_s, u"VIEW"_s, {}, u"比較先１にのみ存在"_s}));
    EXPECT_TRUE(all.contains(TRow{u"pg_tables"_s, u"VIEW"_s, {}, u"比較先１にのみ存在"_s}));
    for (const TRow &r : all)
        EXPECT_EQ(r.Kind, u"VIEW"_s) << r;
    int prodRows = 0;
    for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i)
        prodRows += w->lstComp->topLevelItem(i)->text(TfrmComp::colSchema) == u"prod";
    EXPECT_EQ(prodRows, 2);
}

TEST_F(ObjectCompare, OpeningARowPassesEachSidesUnsignedOid)
{
    struct TOpened {
        int Type;
        QString Schema;
        QString Name;
        qint64 Oid;
        QString Table;
    };
    QList<TOpened> opened;
    const TEditorOpener realFunction = ObjectEditorOpener(otFunction);
    const TEditorScripter realScript = ObjectEditorScripter(otFunction);
    const TEditorOpener realTrigger = ObjectEditorOpener(otTrigger);
    const TEditorScripter realTriggerScript = ObjectEditorScripter(otTrigger);
    const auto record = [&opened](TfrmObject *, const TObjectEditorArgs &A) -> QWidget * {
        opened.append({A.ObjectType, A.Schema, A.ObjectName, A.OID, A.TableName});
        return nullptr;
    };
    RegisterObjectEditor(otFunction, record, realScript);
    RegisterObjectEditor(otTrigger, record, realTriggerScript);
    const auto restore = qScopeGuard([&] {
        RegisterObjectEditor(otFunction, realFunction, realScript);
        RegisterObjectEditor(otTrigger, realTrigger, realTriggerScript);
    });
    TfrmComp *w = openComp();
    ASSERT_NE(w, nullptr);
    setSchemas(w, u"dev"_s, u"prod"_s);
    const auto addRow = [w](const QStringList &Texts, int Image) {
        auto *item = new QTreeWidgetItem(w->lstComp, Texts);
        item->setData(TfrmComp::colName, TfrmComp::ImageRole, Image);
        return item;
    };
    // OIDs above 2^31 as a server past its first two thousand million objects has them.
    QTreeWidgetItem *fn = addRow({u"f_body"_s, u"dev"_s, u"FUNCTION"_s, u"int4"_s, u"int4"_s, u"内容不一致"_s,
                                  u"3000000000"_s, u"4294967295"_s},
                                 otFunction);
    QTreeWidgetItem *trg = addRow({u"trg"_s, u"dev"_s, u"TRIGGER"_s, u"t_same"_s, QString(), u"比較先２にのみ存在"_s,
                                   u"-1"_s, u"-1"_s},
                                  otTrigger);
    w->lstComp->setCurrentItem(fn);
    w->mnuOpen->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].Schema, u"dev"_s);
    EXPECT_EQ(opened[0].Oid, 3000000000LL);
    EXPECT_EQ(opened[1].Schema, u"prod"_s);
    EXPECT_EQ(opened[1].Oid, 4294967295LL);
    EXPECT_FALSE(fn->isSelected());

    // Side 1 of a row only on side 2 opens nothing; side 2 opens the trigger on its table.
    w->lstComp->setCurrentItem(trg);
    w->mnuOpen1->trigger();
    EXPECT_EQ(opened.size(), 2);
    w->lstComp->setCurrentItem(trg);
    w->mnuOpen2->trigger();
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[2].Type, otTrigger);
    EXPECT_EQ(opened[2].Table, u"t_same"_s);
    EXPECT_EQ(opened[2].Oid, -1);

    // After the user turns side 1 to every schema, the row's schema serves both sides.
    w->cmbSchema1->setCurrentText(u"(全て)"_s);
    w->lstComp->setCurrentItem(fn);
    w->mnuOpen->trigger();
    ASSERT_EQ(opened.size(), 5);
    EXPECT_EQ(opened[3].Schema, u"dev"_s);
    EXPECT_EQ(opened[4].Schema, u"dev"_s);

    w->lstComp->clearSelection();
    w->popObjectPopup();
    EXPECT_FALSE(w->mnuOpen->isEnabled());
}

TEST_F(ObjectCompare, TheOutputsLeaveTheOidsOut)
{
    TfrmComp *w = openComp();
    ASSERT_NE(w, nullptr);
    for (QToolButton *b : w->KindButtons)
        b->setChecked(b->objectName() == u"btnFunc");
    setSchemas(w, u"dev"_s, u"prod"_s);
    w->btnExec->trigger();
    const TOutputTable table = w->OutputTable();
    EXPECT_EQ(table.Header, (QStringList{u"オブジェクト名"_s, u"スキーマ"_s, u"タイプ"_s, u"補足①"_s, u"補足②"_s,
                                         u"比較結果"_s}));
    ASSERT_EQ(table.Rows.size(), w->lstComp->topLevelItemCount());
    EXPECT_TRUE(table.Rows.contains(
        QStringList{u"f_body"_s, u"dev"_s, u"FUNCTION"_s, u"int4"_s, u"int4"_s, u"内容不一致"_s}));
}

TEST_F(ObjectCompare, ALostConnectionReportsAndKeepsWhatWasCompared)
{
    TfrmComp *w = openComp();
    ASSERT_NE(w, nullptr);
    TfrmObject *second = logon();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, conn);
    // Side 2 on the second connection window.
    w->cmbDBName2->setCurrentIndex(w->cmbDBName2->count() - 1);
    w->cmbDBName2Change();
    ASSERT_EQ(w->OwnerForm2, second);
    for (QToolButton *b : w->KindButtons)
        b->setChecked(b->objectName() == u"btnView");
    setSchemas(w, u"dev"_s, u"prod"_s);

    // The second view written on side 2 ends its session, then asks it for something, as a
    // writer does for what the run did not read ahead.
    const TEditorOpener realOpen = ObjectEditorOpener(otView);
    const TEditorScripter realScript = ObjectEditorScripter(otView);
    const auto restore = qScopeGuard([&] { RegisterObjectEditor(otView, realOpen, realScript); });
    int written = 0;
    const int pid = second->dbsMain.BackendPID();
    RegisterObjectEditor(otView, realOpen, [&](TfrmObject *Owner, const TObjectEditorArgs &A, QIODevice &S) {
        if (Owner == second && ++written == 2) {
            db->exec(u"SELECT pg_terminate_backend(%1)"_s.arg(pid));
            TDBQuery query(&Owner->dbsMain);
            query.SetSQL(u"SELECT 1"_s);
            query.Open();
        }
        realScript(Owner, A, S);
    });
    const qsizetype before = sink.requests().size();
    w->btnExec->trigger();
    ASSERT_GT(sink.requests().size(), before);
    EXPECT_NE(sink.last().Text, u"オブジェクト比較を終了しました。"_s);
    // The first pair is kept; nothing after the loss is reported as compared.
    EXPECT_EQ(w->lstComp->topLevelItemCount(), 1);
    EXPECT_EQ(ScriptOption.Owner, 1);
}

// Two pairs of schemas alike but for their size: dev2/prod2 hold two objects of every
// kind, dev5/prod5 five.
QString sizedSchemasSQL()
{
    QString sql = u"SET client_min_messages = warning;"_s;
    for (const auto &[schema, count] : {std::pair{u"dev2"_s, 2}, {u"prod2"_s, 2}, {u"dev5"_s, 5}, {u"prod5"_s, 5}}) {
        sql += u"DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1; "
               "CREATE FUNCTION %1.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'; "
               "DO $$ BEGIN FOR i IN 1..%2 LOOP "
               "EXECUTE format('CREATE TABLE %1.t%s (id integer PRIMARY KEY, a text, b serial)', i); "
               "EXECUTE format('COMMENT ON TABLE %1.t%s IS ''表 %s''', i, i); "
               "EXECUTE format('CREATE INDEX t%s_a ON %1.t%s (a)', i, i); "
               "EXECUTE format('CREATE VIEW %1.v%s AS SELECT id, a FROM %1.t%s', i, i); "
               "EXECUTE format('CREATE MATERIALIZED VIEW %1.m%s AS SELECT id FROM %1.t%s', i, i); "
               "EXECUTE format('CREATE FUNCTION %1.f%s(x integer) RETURNS integer LANGUAGE sql AS ''SELECT x''', i); "
               "EXECUTE format('CREATE FUNCTION %1.f%s(x text) RETURNS text LANGUAGE sql AS ''SELECT x''', i); "
               "EXECUTE format('CREATE PROCEDURE %1.p%s(x integer) LANGUAGE sql AS ''SELECT x''', i); "
               "EXECUTE format('CREATE AGGREGATE %1.ag%s(integer) (SFUNC = int4pl, STYPE = integer)', i); "
               "EXECUTE format('CREATE TYPE %1.ty%s AS (a integer, b text)', i); "
               "EXECUTE format('CREATE SEQUENCE %1.s%s', i); "
               "EXECUTE format('CREATE TRIGGER tr%s BEFORE INSERT ON %1.t%s FOR EACH ROW EXECUTE FUNCTION %1.trg()', i, i); "
               "EXECUTE format('CREATE RULE r%s AS ON DELETE TO %1.t%s DO INSTEAD NOTHING', i, i); "
               "END LOOP; END $$;"_s.arg(schema)
                   .arg(count);
    }
    return sql;
}

// Side 2 on the same connection window as side 1, and on a second one: each session's
// statements stay the same however many objects of a kind the schemas hold.
TEST_F(ObjectCompare, TheStatementsOfARunDoNotGrowWithTheObjectsOfAKind)
{
    ASSERT_TRUE(db->exec(sizedSchemasSQL()));
    TfrmComp *w = openComp();
    ASSERT_NE(w, nullptr);
    TfrmObject *second = logon();
    ASSERT_NE(second, nullptr);
    const auto statements = [this, w, second](const QString &Button, const QString &Size, int &Equal) {
        for (QToolButton *b : w->KindButtons)
            b->setChecked(b->objectName() == Button);
        setSchemas(w, u"dev"_s + Size, u"prod"_s + Size);
        runTraced(w, {conn, second});
        Equal = 0;
        for (const TRow &r : rows(w))
            Equal += r.Result == u"内容一致";
        return std::pair{conn->dbsMain.TraceTexts(true), second->dbsMain.TraceTexts(true)};
    };
    for (const bool twoWindows : {false, true}) {
        w->cmbDBName2->setCurrentIndex(twoWindows ? w->cmbDBName2->count() - 1 : 0);
        w->cmbDBName2Change();
        ASSERT_EQ(w->OwnerForm2, twoWindows ? second : conn);
        for (const char *button : {"btnTable", "btnIndex", "btnView", "btnFunc", "btnType", "btnTrigger", "btnSeq",
                                   "btnRule", "btnAgrg", "btnProc"}) {
            int few = 0, many = 0;
            const auto [small1, small2] = statements(QString::fromLatin1(button), u"2"_s, few);
            const auto [large1, large2] = statements(QString::fromLatin1(button), u"5"_s, many);
            // Every pair was written on both sides and compared equal.
            EXPECT_GT(many, few) << button << " " << twoWindows;
            EXPECT_EQ(large1.size(), small1.size())
                << button << " " << twoWindows << "\n" << large1.join(u"\n"_s).toStdString();
            EXPECT_EQ(large2.size(), small2.size())
                << button << " " << twoWindows << "\n" << large2.join(u"\n"_s).toStdString();
        }
    }
}

// Both sides in one connection window are listed by one catalog statement, and the rows
// are the ones each side's own statement gives when side 2 is another window.
TEST_F(ObjectCompare, BothSidesOfOneWindowAreListedByOneStatement)
{
    ASSERT_TRUE(db->exec(sizedSchemasSQL() + u"ALTER TABLE prod2.t1 ADD COLUMN c date; DROP VIEW prod2.v2;"_s));
    TfrmComp *w = openComp();
    ASSERT_NE(w, nullptr);
    TfrmObject *second = logon();
    ASSERT_NE(second, nullptr);
    const auto sentWith = [](TfrmObject *Side, const QString &Part) {
        const QStringList sent = Side->dbsMain.TraceTexts(true);
        return std::count_if(sent.cbegin(), sent.cend(), [&Part](const QString &Sql) { return Sql.contains(Part); });
    };
    const auto listings = [&sentWith](TfrmObject *Side) { return sentWith(Side, u"AS OrdNo"_s); };
    // The routines' argument types (integer and text) are named once per session.
    const auto typeNames = [&sentWith](TfrmObject *Side) { return sentWith(Side, u"FROM pg_type WHERE oid"_s); };
    QList<TRow> seen[2];
    for (const bool twoWindows : {false, true}) {
        w->cmbDBName2->setCurrentIndex(twoWindows ? w->cmbDBName2->count() - 1 : 0);
        w->cmbDBName2Change();
        ASSERT_EQ(w->OwnerForm2, twoWindows ? second : conn);
        setSchemas(w, u"dev2"_s, u"prod2"_s);
        runTraced(w, {conn, second});
        EXPECT_EQ(listings(conn), 1) << twoWindows;
        EXPECT_EQ(listings(second), twoWindows ? 1 : 0) << twoWindows;
        EXPECT_EQ(typeNames(conn), 2) << twoWindows;
        EXPECT_EQ(typeNames(second), twoWindows ? 2 : 0) << twoWindows;
        seen[twoWindows] = rows(w);
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(seen[0].contains(TRow{u"t1"_s, u"TABLE"_s, QString(), u"内容不一致"_s}));
    EXPECT_TRUE(seen[0].contains(TRow{u"v2"_s, u"VIEW"_s, QString(), u"比較先１にのみ存在"_s}));
    EXPECT_TRUE(seen[0].contains(TRow{u"f1"_s, u"FUNCTION"_s, u"text"_s, u"内容一致"_s}));
}

// Tables and views of every twin name on both sides, in two schemas whose names are
// twins as well ("Cmp" with its quotes beside Cmp): each object is compared with its own
// counterpart, so exactly the objects changed on one side differ, never their twins.
// A table and a view share their schema's names, so one kind is there at a time.
TEST_F(ObjectCompare, EachTwinIsComparedAsItself)
{
    struct TKindCase {
        TObjType code;
        QString caption;    // the window's kind column
        const char *change; // makes side 2's object differ (twinSql places)
        const char *undo;   // makes it equal again
    };
    const TKindCase cases[] = {
        {otTable, u"TABLE"_s, "ALTER TABLE %S.%N ADD COLUMN extra int", "ALTER TABLE %S.%N DROP COLUMN extra"},
        {otView, u"VIEW"_s, "CREATE OR REPLACE VIEW %S.%N AS SELECT 1 AS %N, 2 AS %W, 3 AS extra",
         "DROP VIEW %S.%N; CREATE VIEW %S.%N AS SELECT 1 AS %N, 2 AS %W"},
    };
    const QString side1 = u"\"Cmp\""_s, side2 = u"Cmp"_s;
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA "_s + testdb::exactIdent(side1) + u"; CREATE SCHEMA "_s
                         + testdb::exactIdent(side2)));
    TfrmComp *w = openComp();
    ASSERT_NE(w, nullptr);
    setSchemas(w, side1, side2);
    ASSERT_EQ(w->cmbSchema1->currentText(), side1);
    ASSERT_EQ(w->cmbSchema2->currentText(), side2);
    // First the names of the rows, then the twin of the first row, made to differ on side 2.
    QStringList first;
    for (const testdb::TwinName &t : testdb::twinNames())
        if (!first.contains(t.twin))
            first << t.name;
    for (const TKindCase &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        const auto kind = std::find_if(testdb::twinKinds().cbegin(), testdb::twinKinds().cend(),
                                       [&c](const testdb::TwinKind &k) { return k.code == c.code; });
        ASSERT_NE(kind, testdb::twinKinds().cend());
        for (const QString &schema : {side1, side2})
            for (const QString &n : testdb::twinNameSet())
                ASSERT_TRUE(db->exec(testdb::twinSql(kind->create, schema, n, testdb::twinOf(n))));
        for (const QStringList &changed : {first, QStringList{testdb::twinNames().at(1).name}}) {
            SCOPED_TRACE(changed.join(u" | "_s).toStdString());
            for (const QString &n : changed)
                ASSERT_TRUE(db->exec(testdb::twinSql(c.change, side2, n, testdb::twinOf(n))));
            w->btnExec->trigger();
            EXPECT_EQ(sink.last().Text, u"オブジェクト比較を終了しました。"_s);
            const QList<TRow> all = rows(w);
            for (const QString &n : testdb::twinNameSet()) {
                const TRow row{n, c.caption, QString(), changed.contains(n) ? u"内容不一致"_s : u"内容一致"_s};
                EXPECT_TRUE(all.contains(row)) << row;
            }
            for (const QString &n : changed)
                ASSERT_TRUE(db->exec(testdb::twinSql(c.undo, side2, n, testdb::twinOf(n))));
        }
        for (const QString &schema : {side1, side2})
            for (const QString &n : testdb::twinNameSet())
                ASSERT_TRUE(db->exec(testdb::twinSql(kind->drop, schema, n)));
    }
}

// The comparison as the user runs it, between two databases made alike: the frame's menu
// opens the window, the lists of the boxes choose the second database and, on each side,
// the schema whose name has a twin, and the run button starts it. The server's own
// foreign-key triggers (named after oids, so never alike in two databases) and the views'
// rules are no rows of the result; the tables and the view are, each equal to itself.
class ActiveObjectCompare : public ObjectCompare {
protected:
    void SetUp() override
    {
        ObjectCompare::SetUp();
        // The first paint's logon dialog is left out: the connections are made already.
        const TLogonWindowHandler logon = SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
        frame->resize(1200, 900);
        showFrame();
        SetLogonWindowHandler(logon);
        ASSERT_TRUE(testsupport::activateWindow(frame.get()));
    }
    // Opens Box's list as the user does (a click on a list box, F4 in a box one may type
    // into), walks to the entry Text with the arrow keys and takes it with Enter.
    static void choose(QComboBox *Box, const QString &Text)
    {
        testsupport::click(Box);
        if (Box->isEditable())
            testsupport::keyTo(Box, Qt::Key_F4);
        QAbstractItemView *list = Box->view();
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, testsupport::kActiveWaitMs))
            << Box->objectName().toStdString() << " opened no list";
        const int wanted = Box->findText(Text, Qt::MatchExactly);
        ASSERT_GE(wanted, 0) << Text.toStdString() << " is not in " << Box->objectName().toStdString();
        for (int row = list->currentIndex().row(); row != wanted; row = list->currentIndex().row()) {
            const int before = row;
            testsupport::keyTo(list, row < wanted ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(list->currentIndex().row(), before) << "the list of " << Box->objectName().toStdString()
                                                         << " does not move";
        }
        testsupport::keyTo(list, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }, testsupport::kActiveWaitMs));
        ASSERT_EQ(Box->currentText(), Text);
    }
};

TEST_F(ActiveObjectCompare, TwoDatabasesAlikeShowNoInternalObjectOfTheServer)
{
    const testdb::FreshDatabase other(u"fcomp_side2"_s);
    ASSERT_TRUE(other.ok());
    const QString schema = u"\"Cmp\""_s, twinSchema = u"Cmp"_s;
    QString sql = u"SET client_min_messages = warning; CREATE SCHEMA %1; CREATE SCHEMA %2;"_s.arg(
        testdb::exactIdent(schema), testdb::exactIdent(twinSchema));
    // Each table refers to itself: the server adds its four foreign-key triggers.
    for (const QString &n : testdb::twinNameSet())
        sql += testdb::twinSql("CREATE TABLE %S.%N (n int PRIMARY KEY, up int REFERENCES %S.%N (n));", schema, n);
    sql += u"CREATE VIEW %1.v AS SELECT n FROM %1.%2;"_s.arg(testdb::exactIdent(schema), testdb::exactIdent(u"x"_s));
    ASSERT_TRUE(db->exec(sql));
    ASSERT_TRUE(other.exec(sql));
    // The twin schema differs between the databases: the run must never read it for the other.
    ASSERT_TRUE(other.exec(u"CREATE TABLE %1.only_in_twin (a int)"_s.arg(testdb::exactIdent(twinSchema))));
    ASSERT_EQ(db->scalar(u"SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                         "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE t.tgisinternal AND n.nspname = %1"_s
                             .arg(testdb::exactLiteral(schema))),
              QString::number(4 * testdb::twinNameSet().size()));

    TLogonValues side2 = values();
    side2.DBName = other.name();
    TfrmObject *second = logon(side2);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(testsupport::activateChild(*frame, conn));
    ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"actViewComp"_s));
    auto *w = testsupport::waitForActiveChild<TfrmComp>(*frame);
    ASSERT_NE(w, nullptr);
    int secondItem = -1;
    for (int i = 0; i < w->cmbDBName2->count(); ++i)
        if (ConnectionOfBoxItem(w->cmbDBName2, i) == second)
            secondItem = i;
    ASSERT_GE(secondItem, 0);
    ASSERT_NO_FATAL_FAILURE(choose(w->cmbDBName2, w->cmbDBName2->itemText(secondItem)));
    ASSERT_EQ(w->OwnerForm2, second);
    ASSERT_NO_FATAL_FAILURE(choose(w->cmbSchema1, schema));
    ASSERT_NO_FATAL_FAILURE(choose(w->cmbSchema2, schema));
    const qsizetype shown = sink.requests().size();
    testsupport::click(w->tolCmd->widgetForAction(w->btnExec));
    ASSERT_EQ(sink.requests().size(), shown + 1);
    EXPECT_EQ(sink.last().Text, u"オブジェクト比較を終了しました。"_s);

    const QList<TRow> all = rows(w);
    for (const TRow &r : all)
        EXPECT_TRUE(r.Kind != u"TRIGGER" && r.Kind != u"RULE") << r;
    EXPECT_EQ(notEqual(all), QList<TRow>());
    for (const QString &n : testdb::twinNameSet())
        EXPECT_TRUE(all.contains(TRow{n, u"TABLE"_s, {}, u"内容一致"_s})) << n.toStdString();
    EXPECT_TRUE(all.contains(TRow{u"v"_s, u"VIEW"_s, {}, u"内容一致"_s}));
    for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i)
        EXPECT_EQ(w->lstComp->topLevelItem(i)->text(TfrmComp::colSchema), schema);
}

} // namespace
